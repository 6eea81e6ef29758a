// Native paths: HFS-style paths in the system encoding <-> FSSpecs, full paths in
// handles and in host texts.
#include <cstring>

#include "Aliases.h"
#include "CFURL.h"
#include "FileLocations.h"
#include "MacMemory.h"
#include "MoreFiles.h"
#include "ScopeGuards.h"
#include "SystemUtils.h"
#include "TextBlock.h"

namespace {

// Paths are built in one work buffer, up to 1026 bytes.
constexpr long kMaxPathBytes = 1026;
char gPathBuffer[kMaxPathBytes + 2];

// Releases a Core Foundation object when the scope ends.
class SCFObject {
 public:
  explicit SCFObject(CFTypeRef object) : fObject(object) {}
  ~SCFObject() {
    if (fObject) CFRelease(fObject);
  }
  SCFObject(const SCFObject&) = delete;
  SCFObject& operator=(const SCFObject&) = delete;

 private:
  CFTypeRef fObject;
};

// Copies a path of n bytes by the length rule: the variable holds the capacity and receives n;
// a capacity below 1 (or no buffer) only measures; a buffer without a variable gets nothing.
OSErr CopyPath(const char* path, long n, char* buffer, long* length) {
  if (!length) return buffer ? OSErr(paramErr) : OSErr(noErr);
  const long capacity = *length;
  *length = n;
  if (buffer && capacity >= 1) std::memcpy(buffer, path, static_cast<size_t>(capacity < n ? capacity : n));
  return noErr;
}

// The FSSpec of a path before Mac OS X: through a minimal alias.
OSErr PathToSpecThroughAlias(const char* path, long length, FSSpec* out) {
  AliasHandle alias = nullptr;
  OSErr err = NewAliasMinimalFromFullPath(static_cast<short>(length > 0x7FFF ? 0x7FFF : length), path, nullptr,
                                          nullptr, &alias);
  if (err != noErr) return err;
  Boolean changed = false;
  err = ResolveAlias(nullptr, alias, out, &changed);
  DisposeHandle(reinterpret_cast<Handle>(alias));
  return err;
}

// The inside of the folder at a URL: dirNFErr when there is none.
OSErr FolderInsideOfURL(CFURLRef url, FSSpec* inside) {
  FSRef ref;
  if (!CFURLGetFSRef(url, &ref)) return dirNFErr;
  OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, inside, nullptr);
  if (err != noErr) return err;
  if (inside->name[0] != 0 && (err = GoInsideFolder(inside)) != noErr) return err;
  return noErr;
}

// The last component of a URL's path as a Mac name: taken from the HFS-style path the URL gives,
// so that the File Manager's conversion of names (":" and "/", "." and "..") is the only one.
// bdNamErr when it is empty or does not fit 31 bytes of the system encoding.
OSErr LeafNameOfURL(CFURLRef url, Str255 name) {
  name[0] = 0;
  CFStringRef hfs = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
  SCFObject releaseHFS(hfs);
  if (!hfs) return memFullErr;
  const CFIndex length = CFStringGetLength(hfs);
  CFIndex from = length;
  while (from > 0 && CFStringGetCharacterAtIndex(hfs, from - 1) != ':') --from;
  const CFIndex count = length - from;
  CFIndex used = 0;
  if (count == 0 ||
      CFStringGetBytes(hfs, CFRangeMake(from, count), CFStringGetSystemEncoding(), 0, false, name + 1, 31, &used) < count)
    return bdNamErr;
  name[0] = static_cast<unsigned char>(used);
  return noErr;
}

// The POSIX path (UTF-8) in the work buffer -> the HFS-style path in the system encoding, in the
// same buffer.
OSErr PosixToHFSInWorkBuffer(Boolean isFolder) {
  CFStringRef posix = CFStringCreateWithFileSystemRepresentation(nullptr, gPathBuffer);
  SCFObject releasePosix(posix);
  if (!posix) return memFullErr;
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, posix, kCFURLPOSIXPathStyle, isFolder);
  SCFObject releaseURL(url);
  if (!url) return memFullErr;
  CFStringRef hfs = CFURLCopyFileSystemPath(url, kCFURLHFSPathStyle);
  SCFObject releaseHFS(hfs);
  if (!hfs) return memFullErr;
  const CFIndex characters = CFStringGetLength(hfs);
  CFIndex bytes = 0;
  const CFStringEncoding encoding = CFStringGetSystemEncoding();
  if (CFStringGetBytes(hfs, CFRangeMake(0, characters), encoding, 0, false, nullptr, 0, &bytes) < characters)
    return bdNamErr;  // a name the system encoding cannot spell
  if (bytes > kMaxPathBytes) return paramErr;
  // The characters were measured above: a copy that falls short has run out of memory.
  if (CFStringGetBytes(hfs, CFRangeMake(0, characters), encoding, 0, false, reinterpret_cast<UInt8*>(gPathBuffer),
                       kMaxPathBytes, &bytes) < characters)
    return memFullErr;
  gPathBuffer[bytes] = 0;
  return noErr;
}

}  // namespace

OSErr NativePathToFileSpec(const char* path, long length, FSSpec* out) {
  if (!out) return paramErr;
  std::memset(out, 0, sizeof *out);
  if (!path || length < 0) return paramErr;
  if (!IsMacOSX()) return PathToSpecThroughAlias(path, length, out);

  CFStringRef text = CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8*>(path), length,
                                             CFStringGetSystemEncoding(), false);
  SCFObject releaseText(text);
  if (!text) return memFullErr;
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, text, kCFURLHFSPathStyle, false);
  SCFObject releaseURL(url);
  if (!url) return memFullErr;

  FSRef ref;
  if (CFURLGetFSRef(url, &ref)) {
    const OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, out, nullptr);
    if (err != noErr) std::memset(out, 0, sizeof *out);
    return err;
  }

  // Absent: the parent folder must exist, and the last component must make a file name.
  CFURLRef parentURL = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
  SCFObject releaseParent(parentURL);
  if (!parentURL) return memFullErr;
  FSSpec inside;
  OSErr err = FolderInsideOfURL(parentURL, &inside);
  if (err != noErr) return err;
  Str255 name;
  if ((err = LeafNameOfURL(url, name)) != noErr) return err;
  out->vRefNum = inside.vRefNum;
  out->parID = inside.parID;
  std::memcpy(out->name, name, name[0] + 1);
  return fnfErr;
}

OSErr XFileSpecToNativePath(const FSSpec* theSpec, char* buffer, long* length) {
  const long capacity = length ? *length : 0;
  if (length) *length = 0;
  if (!theSpec) return paramErr;

  // 1. The item, or the folder of an absent item.
  FSSpec item;
  const OSErr result = FSMakeFSSpec(theSpec->vRefNum, theSpec->parID, theSpec->name, &item);
  Boolean isFolder = false;
  FSSpec existing;
  if (result == noErr) {
    isFolder = IsFolderSpec(&item);
    existing = item;
  } else if (result == fnfErr) {
    const OSErr err = GetParentFolderSpec(&item, &existing);
    if (err != noErr) return err;
    isFolder = true;  // the path made is the folder's, the name follows it
  } else {
    return result;
  }

  // 2. Its POSIX path.
  FSRef ref;
  OSErr err = FSpMakeFSRef(&existing, &ref);
  if (err == noErr) err = FSRefMakePath(&ref, reinterpret_cast<UInt8*>(gPathBuffer), kMaxPathBytes + 1);
  if (err != noErr && err != fnfErr) return err;

  // 3. The HFS-style path in the system encoding.
  if ((err = PosixToHFSInWorkBuffer(isFolder)) != noErr) return err;

  // 4. A folder's path ends in ":".
  long n = static_cast<long>(std::strlen(gPathBuffer));
  if (isFolder && (n == 0 || gPathBuffer[n - 1] != ':')) {
    if (n + 1 > kMaxPathBytes) return paramErr;
    gPathBuffer[n++] = ':';
    gPathBuffer[n] = 0;
  }

  // 5. An absent item's name follows its folder's path as it is: a Mac name is already HFS text
  // in the system encoding, and turning it into a POSIX name here would let a name such as ".."
  // stand for the folder's parent.
  if (result == fnfErr) {
    const long nameLength = item.name[0];
    if (n + nameLength > kMaxPathBytes) return paramErr;
    std::memcpy(gPathBuffer + n, item.name + 1, static_cast<size_t>(nameLength));
    n += nameLength;
    gPathBuffer[n] = 0;
  }

  // 6. Copied by the length rule.
  if (length) *length = capacity;
  if ((err = CopyPath(gPathBuffer, n, buffer, length)) != noErr) return err;
  return result;
}

OSErr FileSpecToNativePath(const FSSpec* theSpec, char* buffer, long* length) {
  const long capacity = length ? *length : 0;
  if (length) *length = 0;
  short pathLength = 0;
  Handle path = nullptr;
  const OSErr result = FSpGetFullPath(theSpec, &pathLength, &path);
  if (result != noErr && result != fnfErr) return result;
  if (length) *length = capacity;
  const OSErr err = CopyPath(*path, pathLength, buffer, length);
  DisposeHandle(path);
  return err != noErr ? err : result;
}

OSErr zGetFullPath(const FSSpec* theSpec, short* length, Handle* path) {
  if (length) *length = 0;
  if (path) *path = nullptr;
  if (!theSpec || !length || !path) return paramErr;
  Handle h = nullptr;
  OSErr err = noErr;
  const unsigned char nameLength = theSpec->name[0] > 63 ? 63 : theSpec->name[0];
  if (theSpec->parID == fsRtParID) {
    // A volume: its name and ":".
    err = PtrToHand(theSpec->name + 1, &h, nameLength);
    if (err == noErr) err = PtrAndHand(":", h, 1);
  } else {
    Str63 name;
    name[0] = nameLength;
    std::memcpy(name + 1, theSpec->name + 1, nameLength);
    CInfoPBRec pb;
    std::memset(&pb, 0, sizeof pb);
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = theSpec->vRefNum;
    pb.hFileInfo.ioDirID = theSpec->parID;
    err = PBGetCatInfoSync(&pb);
    if (err == noErr) err = PtrToHand(name + 1, &h, name[0]);
    if (err == noErr && (pb.hFileInfo.ioFlAttrib & ioDirMask)) err = PtrAndHand(":", h, 1);
    // Each folder above, by its id, up to and including the root.
    long dirID = theSpec->parID;
    while (err == noErr) {
      Str63 folder = {0};
      std::memset(&pb, 0, sizeof pb);
      pb.dirInfo.ioNamePtr = folder;
      pb.dirInfo.ioVRefNum = theSpec->vRefNum;
      pb.dirInfo.ioDrDirID = dirID;
      pb.dirInfo.ioFDirIndex = -1;
      if ((err = PBGetCatInfoSync(&pb)) != noErr) break;
      folder[++folder[0]] = ':';
      Munger(h, 0, nullptr, 0, folder + 1, folder[0]);
      if ((err = MemError()) != noErr || dirID == fsRtDirID) break;
      dirID = pb.dirInfo.ioDrParID;
    }
  }
  if (err == noErr && GetHandleSize(h) > 0x7FFF) err = paramErr;
  if (err != noErr) {
    if (h) DisposeHandle(h);
    return err;
  }
  *length = static_cast<short>(GetHandleSize(h));
  *path = h;
  return noErr;
}

OSErr CTextBlockToFileSpec(const CTextBlock* text, FSSpec* out) {
  if (!out) return paramErr;
  std::memset(out, 0, sizeof *out);
  if (!text || text->fLength <= 0 || !text->fText) return paramErr;
  SHandleLocker lock(text->fText);
  return NativePathToFileSpec(*text->fText, text->fLength, out);
}

OSErr XFileSpecToCTextBlock(const FSSpec* theSpec, CTextBlock* text) {
  if (!text) return paramErr;
  long n = 0;
  OSErr err = XFileSpecToNativePath(theSpec, nullptr, &n);
  if (err != noErr && err != fnfErr) return err;
  if (n <= 0) return paramErr;  // no path to write: the text stays as it was
  if ((err = text->SetLength(static_cast<short>(n))) != noErr) return err;
  SHandleLocker lock(text->fText);
  long length = text->fLength;
  return XFileSpecToNativePath(theSpec, *text->fText, &length);
}

OSErr FileSpecToCTextBlock(const FSSpec* theSpec, CTextBlock* text) {
  if (!text) return paramErr;
  long n = 0;
  OSErr err = FileSpecToNativePath(theSpec, nullptr, &n);
  if (err != noErr) return err;
  if (n <= 0) return paramErr;  // no path to write: the text stays as it was
  if ((err = text->SetLength(static_cast<short>(n))) != noErr) return err;
  SHandleLocker lock(text->fText);
  long length = text->fLength;
  return FileSpecToNativePath(theSpec, *text->fText, &length);
}

// ---- QuickTime-side forwarders ----

OSErr NativePathToQTMLFileSpec(const char* path, long length, FSSpec* out) {
  return NativePathToFileSpec(path, length, out);
}

OSErr CTextBlockToQTMLFileSpec(const CTextBlock* text, FSSpec* out) { return CTextBlockToFileSpec(text, out); }

OSErr QTMLFileSpecToNativePath(const FSSpec* theSpec, char* buffer, long* length) {
  return FileSpecToNativePath(theSpec, buffer, length);
}

OSErr QTMLFileSpecToCTextBlock(const FSSpec* theSpec, CTextBlock* text) { return FileSpecToCTextBlock(theSpec, text); }
