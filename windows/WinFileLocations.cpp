/*
 * Converts between text blocks, FSSpecs and native Windows paths, and builds folder deletion and
 * the temporary folder on those conversions. An FSSpec's name goes from host to native characters
 * before a native path is made from it, and a native path goes back to host characters before the
 * host resolves it. Host FSSpecs pass through the ASI calls, QuickTime's through
 * NativePathNameToFSSpec and FSSpecToNativePathName, and the two kinds are kept apart. Failed
 * Windows calls are mapped by LastWin32ErrorToOSErr, which has to run before another call can
 * change the last error.
 */
#include "WinFileLocations.h"

#include <string.h>

#include <new>
#include <string>

#include "ASIHostLayer.h"
#include "FileLocations.h"
#include "MacMemory.h"
#include "QTMLWindows.h"
#include "ScopeGuards.h"
#include "TextBlock.h"
#include "WinPaths.h"

namespace tlwin {

namespace {

constexpr long kTextPathBytes = 1024;  // a text path and its zero byte
constexpr unsigned long kShortPathBytes = 260;

// A Pascal string of `n` bytes, converted with `convert` (ordinal 115 or 116).
template <typename F>
void ConvertedPascal(const char* bytes, size_t n, unsigned char* out, F convert) {
  // The length byte is set from the input count, so the conversion has to keep the number of
  // bytes. Callers pass at most 255, which fits a Str255.
  out[0] = static_cast<unsigned char>(n);
  if (n) convert(bytes, reinterpret_cast<char*>(out + 1), static_cast<long>(n));
}

void NativeName(ConstStr255Param hostName, Str255 out) {
  ConvertedPascal(reinterpret_cast<const char*>(hostName + 1), hostName[0], out,
                  [](const char* s, char* d, long n) { ASIHostToNativeText(s, d, n, 1); });
}

// A native path of at most 255 bytes as a host Pascal string, resolved by the host.
OSErr ResolveNativePath(const char* path, FSSpec* theSpec) {
  const size_t n = strlen(path);
  // A Pascal string's length is one byte: 256 would wrap to 0 and name nothing.
  if (n > 255) return paramErr;
  Str255 name;
  ConvertedPascal(path, n, name, ASINativeToHostText);
  // Volume and directory are 0, so the path itself has to be a full one.
  return ASIFSMakeFSSpec(0, 0, name, theSpec);
}

bool EndsWithBackslash(const std::string& s) { return !s.empty() && s.back() == '\\'; }

// The long form of an existing path, or a mapped Windows error.
OSErr LongPath(const char* path, std::string* out) {
  // The first call, without a buffer, only asks for the size; the second fills the string, which
  // is then cut to the characters written.
  const unsigned long size = GetLongPathNameCompat(path, nullptr, 0);
  if (size == 0) return LastWin32ErrorToOSErr();
  out->assign(size + 4, '\0');
  const unsigned long n = GetLongPathNameCompat(path, &(*out)[0], size + 4);
  if (n == 0 || n >= size + 4) return LastWin32ErrorToOSErr();
  out->resize(n);
  return noErr;
}

// Gives an existing item its long path and builds an absent item's path from its folder, so a file
// about to be created can be named too.
OSErr XFileSpecPath(const FSSpec* theSpec, std::string* result) {
  Str255 name;
  NativeName(theSpec->name, name);
  char path[kASINativePathBytes];
  ASIFullNativePath(theSpec->parID, theSpec->vRefNum, name, path);
  if (!path[0]) return nsvErr;
  // Called without a buffer, this only tests whether the item is there; the mapped error separates
  // an absent item from other failures.
  OSErr err = ShortPathName(path, nullptr, 0) == 0 ? LastWin32ErrorToOSErr() : OSErr(noErr);
  if (err == noErr) {
    if ((err = LongPath(path, result)) != noErr) return err;
    if (IsFolderPath(result->c_str()) && !EndsWithBackslash(*result)) *result += '\\';
    return noErr;
  }
  if (err != fnfErr) return err;
  // Absent: its folder's long path and the name. A folder that is not there is an error, never
  // a path of nothing.
  const Str255 none = {0};
  // With an empty name the answer is the path of the parent folder alone.
  ASIFullNativePath(theSpec->parID, theSpec->vRefNum, none, path);
  if (!IsFolderPath(path) || LongPath(path, result) != noErr) return dirNFErr;
  if (!EndsWithBackslash(*result)) *result += '\\';
  // The name is a Pascal string without a zero byte, so its length byte gives the count.
  result->append(reinterpret_cast<const char*>(name + 1), name[0]);
  return noErr;
}

}  // namespace

OSErr CTextBlockToFileSpec(const CTextBlock* text, FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  // Cleared ahead of the checks, so a refused text leaves a zeroed FSSpec rather than old
  // contents.
  memset(theSpec, 0, sizeof *theSpec);
  if (!text || !text->fText || text->fLength <= 0 || text->fLength >= kTextPathBytes) return nsvErr;
  char native[kTextPathBytes];
  {
    // The text is reached through a handle, so its block is locked while the conversion uses the
    // bare pointer, and released before QuickTime is called.
    SHandleLocker lock(text->fText);
    ASIHostToNativeText(*text->fText, native, text->fLength, 1);
  }
  // The conversion gets a byte count and no terminator. The length check above keeps this index at
  // 1023 or less.
  native[text->fLength] = 0;
  return NativePathNameToFSSpec(native, theSpec, 0);
}

OSErr FileSpecToCTextBlock(const FSSpec* theSpec, CTextBlock* text) {
  if (!text) return paramErr;
  text->SetLength(0);
  char native[kTextPathBytes] = {};
  const OSErr err = FSSpecToNativePathName(theSpec, native, kTextPathBytes, 0);
  if (err != noErr) return err;
  char longer[kTextPathBytes];
  const unsigned long n = GetLongPathNameCompat(native, longer, sizeof longer);
  // n leaves out the zero byte, hence n + 1. When no long form can be had, the path QuickTime gave
  // is used as it is.
  if (n > 0 && n < sizeof longer) memcpy(native, longer, n + 1);
  const size_t length = strlen(native);
  char host[kTextPathBytes];
  ASINativeToHostText(native, host, static_cast<long>(length));
  return text->SetTo(host, static_cast<short>(length));
}

// Resolves twice: the host first interprets the volume, directory and name, then the full path
// made from that answer is resolved again. Any error of the first lookup, fnfErr included, is
// returned at once.
OSErr FSMakeFSSpecByFullPath(short vRefNum, long dirID, ConstStr255Param name, FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  OSErr err = ASIFSMakeFSSpec(vRefNum, dirID, name, theSpec);
  if (err != noErr) return err;
  Str255 nativeName;
  NativeName(theSpec->name, nativeName);
  char path[kASINativePathBytes];
  if ((err = ASIFullNativePath(theSpec->parID, theSpec->vRefNum, nativeName, path)) != noErr) return err;
  return strlen(path) > 255 ? OSErr(bdNamErr) : ResolveNativePath(path, theSpec);
}

OSErr P_FSpLocationFromFullPath(short length, const void* path, FSSpec* theSpec) {
  if (!theSpec || !path || length < 0) return paramErr;
  if (length > 255) return nsvErr;
  Str255 name;
  name[0] = static_cast<unsigned char>(length);
  memcpy(name + 1, path, static_cast<size_t>(length));
  return FSMakeFSSpecByFullPath(0, 0, name, theSpec);
}

OSErr ASIFileSpecToNativePath(const FSSpec* theSpec, char* out, long size) {
  if (!theSpec || !out || size <= 0) return paramErr;
  out[0] = 0;
  Str255 name;
  NativeName(theSpec->name, name);
  // The extra byte leaves room for the backslash that a folder's path may gain.
  char path[kASINativePathBytes + 1];
  OSErr err = ASIFullNativePath(theSpec->parID, theSpec->vRefNum, name, path);
  if (err != noErr) return err;
  Boolean folder = false;
  size_t n = strlen(path);
  if (IsFolder(theSpec, &folder) == noErr && folder && (n == 0 || path[n - 1] != '\\')) {
    path[n++] = '\\';
    path[n] = 0;
  }
  // A length equal to size is refused as well, since the zero byte needs a place: 10 characters
  // need 11 bytes.
  if (static_cast<long>(n) >= size) return paramErr;
  memcpy(out, path, n + 1);
  return noErr;
}

OSErr NativePathToFileSpec(const char* path, long length, FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  memset(theSpec, 0, sizeof *theSpec);
  if (!path || length <= 0) return paramErr;
  // The input is counted bytes that need not end in zero, so a terminated copy is made for the
  // path calls.
  Ptr copy = NewPtr(length + 1);
  if (!copy) return memFullErr;
  BlockMove(path, copy, length);
  copy[length] = 0;
  char shortPath[kShortPathBytes + 1];
  const unsigned long n = ShortPathName(copy, shortPath, kShortPathBytes);
  // An answer of the buffer's size or more is the size it would need: nothing was written.
  OSErr err = n == 0 ? LastWin32ErrorToOSErr() : n >= kShortPathBytes ? OSErr(paramErr) : OSErr(noErr);
  if (err == noErr) {
    // "C:" alone means the current folder of that drive; the backslash makes it the root.
    if (n == 2 && shortPath[1] == ':') strcpy(shortPath + 2, "\\");
    err = ResolveNativePath(shortPath, theSpec);
  } else if (err == fnfErr) {
    // An absent item has no short form, so the path is resolved as given and the host's answer is
    // returned.
    err = ResolveNativePath(copy, theSpec);
  }
  DisposePtr(copy);
  return err;
}

OSErr XFileSpecToNativePath(const FSSpec* theSpec, char* out, long* length) {
  // Read first, because *length is later overwritten with the full length.
  const long capacity = length ? *length : 0;
  if (!theSpec || (out && !length)) return paramErr;
  try {
    std::string result;
    const OSErr err = XFileSpecPath(theSpec, &result);
    if (err != noErr) return err;
    const long n = static_cast<long>(result.size());
    if (length) *length = n;
    // Copies what fits and adds no zero byte. With room for 4, "C:\Data\" gives "C:\D" and a
    // length of 8, by which the caller can tell it was cut.
    if (out && capacity > 0) memcpy(out, result.data(), static_cast<size_t>(capacity < n ? capacity : n));
    return noErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

OSErr DeleteDirSpec(const FSSpec* theSpec) {
  if (!theSpec || (theSpec->vRefNum == 0 && theSpec->parID == 0 && theSpec->name[0] == 0)) return paramErr;
  try {
    // The first call answers the length, the second fills a string of exactly that size.
    long n = 0;
    OSErr err = tlwin::XFileSpecToNativePath(theSpec, nullptr, &n);
    if (err != noErr) return err;
    std::string path(static_cast<size_t>(n), '\0');
    if ((err = tlwin::XFileSpecToNativePath(theSpec, &path[0], &n)) != noErr) return err;
    if (!IsFolderPath(path.c_str())) return dirNFErr;
    if (path.size() <= 3) return paramErr;  // a drive's root
    // The contents go first, and the folder is tried only if that succeeded. If just the second
    // step fails, the contents are already gone.
    if (!DeleteFolderContents(path.c_str()) || !RemoveFolder(path.c_str())) return LastWin32ErrorToOSErr();
    return noErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

OSErr GetTempFolderSpec(const char* product, const void* mainWindow, FSSpec* theSpec, bool create) {
  if (!theSpec) return paramErr;
  memset(theSpec, 0, sizeof *theSpec);
  char temp[262];
  const unsigned long n = TempPath(temp, sizeof temp);
  // No temporary folder, or one too long for the buffer (left unfilled): there is none to use.
  if (n == 0 || n >= sizeof temp) return dirNFErr;
  char name[300];
  if (!TempFolderName(product, mainWindow, CurrentProcessID(), name, sizeof name)) return paramErr;
  try {
    std::string path;
    OSErr err = LongPath(temp, &path);
    if (err != noErr) return err;
    if (!EndsWithBackslash(path)) path += '\\';
    path += name;
    err = tlwin::NativePathToFileSpec(path.c_str(), static_cast<long>(path.size()), theSpec);
    // With fnfErr the FSSpec already names the absent folder, so its fields can be used to create
    // it. Without create, the caller gets fnfErr and that FSSpec.
    if (err == fnfErr && create) {
      long created = 0;
      err = DirCreate(theSpec->vRefNum, theSpec->parID, theSpec->name, &created);
    }
    return err;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

}  // namespace tlwin
