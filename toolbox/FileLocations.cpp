// FSSpecs: folders and their insides, copies and deletions, the temporary folder,
// free temporary names and safe output.
#include "FileLocations.h"

#include <cstdio>
#include <cstring>

#include "Folders.h"
#include "MoreFiles.h"
#include "PStrings.h"
#include "TextUtils.h"

namespace {

// The numbered candidates stop here; 100000 is written in hexadecimal as 186A0, so a number takes
// at most five digits of a name.
constexpr long kLastTempNumber = 100000;
// HFS limits a file name to 31 bytes, although an FSSpec's name field has room for 63.
constexpr size_t kMaxNameBytes = 31;

// Catalog information of the item an FSSpec names.
struct CCatInfo {
  // GetCatInfo points this block's name pointer at fName in the same struct, so a copied CCatInfo
  // would still refer to the original's name.
  CInfoPBRec fBlock;
  Str63 fName;
};

// Looks the item up by volume, parent directory ID and name. The length byte is clamped to 63 so
// that a damaged FSSpec cannot overrun fName.
OSErr GetCatInfo(const FSSpec* theSpec, CCatInfo* info) {
  std::memset(info, 0, sizeof *info);
  const unsigned char length = theSpec->name[0] > 63 ? 63 : theSpec->name[0];
  info->fName[0] = length;
  std::memcpy(info->fName + 1, theSpec->name + 1, length);
  info->fBlock.hFileInfo.ioNamePtr = info->fName;
  info->fBlock.hFileInfo.ioVRefNum = theSpec->vRefNum;
  info->fBlock.hFileInfo.ioDirID = theSpec->parID;
  // Index 0 selects lookup by name; a positive index would enumerate the directory's items
  // instead.
  info->fBlock.hFileInfo.ioFDirIndex = 0;
  return PBGetCatInfoSync(&info->fBlock);
}

unsigned char NameLength(const FSSpec* theSpec) { return theSpec->name[0] > 63 ? 63 : theSpec->name[0]; }

// One candidate name: the base cut so that the whole name fits 31 bytes.
bool FormatCandidate(StringPtr name, const char* base, const char* ext, long n) {
  char number[16] = "";
  if (n > 0) std::snprintf(number, sizeof number, "%lX", n);
  const size_t fixed = (n > 0 ? 1 + std::strlen(number) : 0) + (*ext ? 1 + std::strlen(ext) : 0);
  if (fixed >= kMaxNameBytes) return false;
  size_t baseLength = std::strlen(base);
  if (baseLength + fixed > kMaxNameBytes) baseLength = kMaxNameBytes - fixed;
  const int b = static_cast<int>(baseLength);
  if (n == 0 && *ext)
    FormatPWithCStr(name, "%.*s.%s", b, base, ext);
  else if (n == 0)
    FormatPWithCStr(name, "%.*s", b, base);
  else if (*ext)
    FormatPWithCStr(name, "%.*s.%lX.%s", b, base, n, ext);
  else
    FormatPWithCStr(name, "%.*s.%lX", b, base, n);
  return true;
}

}  // namespace

// The item itself need not exist: fnfErr from the first call still yields a usable volume and
// parent ID. The second call passes an empty name, which makes the File Manager resolve the
// directory ID to the folder's own FSSpec.
OSErr GetParentFolderSpec(const FSSpec* item, FSSpec* folder) {
  if (!item || !folder) return paramErr;
  FSSpec theSpec;
  OSErr err = FSMakeFSSpec(item->vRefNum, item->parID, item->name, &theSpec);
  if (err != noErr && err != fnfErr) {
    std::memset(folder, 0, sizeof *folder);
    return err;
  }
  return FSMakeFSSpec(theSpec.vRefNum, theSpec.parID, reinterpret_cast<const unsigned char*>(""), folder);
}

// Turns an FSSpec that names a folder into one with the folder's own directory ID and an empty
// name, ready for a child's name. The volume stays the same, and on failure the FSSpec is
// unchanged.
OSErr GoInsideFolder(FSSpec* folder) {
  if (!folder) return paramErr;
  CCatInfo info;
  const OSErr err = GetCatInfo(folder, &info);
  if (err != noErr) return err;
  // A file has no inside: entering it would give an FSSpec that names nothing.
  if ((info.fBlock.dirInfo.ioFlAttrib & ioDirMask) == 0) return dirNFErr;
  // The catalog call has replaced the parent ID passed in with the folder's own ID; both share one
  // field of the parameter block.
  folder->parID = info.fBlock.dirInfo.ioDrDirID;
  folder->name[0] = 0;
  return noErr;
}

OSErr GoInsideFolderSpec(FSSpec* folder) { return GoInsideFolder(folder); }

// The flag is cleared before anything can fail, so it reads false on each error. It may be null
// when only the item's existence matters.
OSErr IsFolder(const FSSpec* theSpec, Boolean* isFolder) {
  if (isFolder) *isFolder = false;
  if (!theSpec) return paramErr;
  CCatInfo info;
  const OSErr err = GetCatInfo(theSpec, &info);
  if (err == noErr && isFolder) *isFolder = (info.fBlock.hFileInfo.ioFlAttrib & ioDirMask) != 0;
  return err;
}

Boolean IsFolderSpec(const FSSpec* theSpec) {
  Boolean folder = false;
  return IsFolder(theSpec, &folder) == noErr && folder;
}

Boolean IsFolderPath(const char* path) {
  if (!path) return false;
  FSSpec theSpec;
  const OSErr err = NativePathToFileSpec(path, static_cast<long>(std::strlen(path)), &theSpec);
  // A path to a missing item passes here and is then turned down by the catalog lookup.
  if (err != noErr && err != fnfErr) return false;
  return IsFolderSpec(&theSpec);
}

// Returns noErr when the name is taken and fnfErr when it is free; in the free case out is filled
// in and can be used to create the file. Since out is cleared before folder is read, the two must
// be different FSSpecs.
OSErr MakeFSSpecInFolder(const FSSpec* folder, ConstStr255Param name, FSSpec* out) {
  if (!out) return paramErr;
  std::memset(out, 0, sizeof *out);
  if (!folder || !name || name[0] == 0) return paramErr;
  // The name stays inside the folder: a ":" would make it a path that leads elsewhere.
  if (std::memchr(name + 1, ':', name[0])) return bdNamErr;
  Boolean isFolder = false;
  OSErr err = IsFolder(folder, &isFolder);
  if (err != noErr) return err;
  if (!isFolder) return dirNFErr;
  FSSpec inside = *folder;
  // An empty name means the FSSpec already points inside the folder, so it must not be entered
  // again.
  if (inside.name[0] != 0 && (err = GoInsideFolder(&inside)) != noErr) return err;
  return FSMakeFSSpec(inside.vRefNum, inside.parID, name, out);
}

OSErr GetFileSpecInfo(const FSSpec* theSpec, FInfo* info) { return FSpGetFInfo(theSpec, info); }

void GetFileSpecName(const FSSpec* theSpec, StringPtr name) {
  if (!name) return;
  name[0] = 0;
  if (!theSpec) return;
  name[0] = NameLength(theSpec);
  std::memcpy(name + 1, theSpec->name + 1, name[0]);
}

void GetQTMLFileSpecName(const FSSpec* theSpec, StringPtr name) { GetFileSpecName(theSpec, name); }

// The caller's buffer needs 64 bytes: up to 63 for the name and one for the terminating zero.
void GetFileSpecNameC(const FSSpec* theSpec, char* name) {
  if (!name) return;
  name[0] = 0;
  if (!theSpec) return;
  const unsigned char length = NameLength(theSpec);
  std::memcpy(name, theSpec->name + 1, length);
  name[length] = 0;
}

void GetQTMLFileSpecNameC(const FSSpec* theSpec, char* name) { GetFileSpecNameC(theSpec, name); }

OSErr CopyFileSpec(const FSSpec* source, const FSSpec* dest, Boolean replace) {
  if (!source || !dest) return paramErr;
  FSSpec folder;
  OSErr err = FSMakeFSSpec(dest->vRefNum, dest->parID, reinterpret_cast<const unsigned char*>(""), &folder);
  if (err != noErr) return err == fnfErr ? OSErr(dirNFErr) : err;
  FSSpec existing;
  err = FSMakeFSSpec(dest->vRefNum, dest->parID, dest->name, &existing);
  if (err != noErr && err != fnfErr) return err;
  // Without an existing destination there is nothing to preserve, so the copy goes straight to its
  // final name.
  if (!replace || err == fnfErr) return FSpFileCopy(source, &folder, dest->name, nullptr, 0, false);

  // Replace: the copy is made complete beside the destination before it takes its place.
  char name[64];
  GetFileSpecNameC(dest, name);
  FSSpec temp;
  // The search starts with the destination's own name, which is taken, so "Movie" normally gives
  // "Movie.1". Here fnfErr is the success result. The temporary file shares the destination's
  // folder because files can only be exchanged within one volume.
  err = GetTempFileSpecInFolder(&temp, &folder, name, "");
  if (err != fnfErr) return err == noErr ? OSErr(dupFNErr) : err;
  if ((err = FSpFileCopy(source, &folder, temp.name, nullptr, 0, false)) != noErr) return err;
  if ((err = FSpExchangeFiles(&temp, &existing)) != noErr) {
    FSpDelete(&temp);
    return err;
  }
  FSpDelete(&temp);  // the previous contents
  return noErr;
}

OSErr DeleteDirSpec(const FSSpec* folder) {
  if (!folder) return paramErr;
  return DeleteDirectory(folder->vRefNum, folder->parID, folder->name);
}

OSErr GetTempFolderSpec(FSSpec* out) {
  if (!out) return paramErr;
  std::memset(out, 0, sizeof *out);
  short vRefNum = 0;
  long dirID = 0;
  OSErr err = FindFolder(kOnSystemDisk, kChewableItemsFolderType, kCreateFolder, &vRefNum, &dirID);
  if (err != noErr) err = FindFolder(kOnSystemDisk, kTemporaryFolderType, kCreateFolder, &vRefNum, &dirID);
  if (err != noErr) return err;
  return FSMakeFSSpec(vRefNum, dirID, reinterpret_cast<const unsigned char*>(""), out);
}

// Success is fnfErr, meaning a free name was found; noErr is never returned. Nothing is created,
// so the name is not reserved until the caller makes the file. A base containing a colon ends the
// search with bdNamErr.
OSErr GetTempFileSpecInFolder(FSSpec* out, const FSSpec* folder, const char* base, const char* ext) {
  if (!out) return paramErr;
  std::memset(out, 0, sizeof *out);
  if (!folder || !base) return paramErr;
  if (!ext) ext = "";
  FSSpec inside;
  OSErr err = FSMakeFSSpec(folder->vRefNum, folder->parID, folder->name, &inside);
  // An absent folder has no free name in it (fnfErr here would read as success).
  if (err == fnfErr) return dirNFErr;
  if (err != noErr) return err;
  if (inside.name[0] != 0 && (err = GoInsideFolder(&inside)) != noErr) return err;
  for (long n = 0; n <= kLastTempNumber; ++n) {
    Str255 name;
    if (!FormatCandidate(name, base, ext, n)) return bdNamErr;
    FSSpec candidate;
    err = MakeFSSpecInFolder(&inside, name, &candidate);
    if (err == fnfErr) {
      *out = candidate;
      return fnfErr;
    }
    if (err != noErr) return err;
  }
  return paramErr;
}

OSErr GetTempFileSpec(FSSpec* out, const char* base, const char* ext) {
  if (!out) return paramErr;
  std::memset(out, 0, sizeof *out);
  FSSpec folder;
  const OSErr err = GetTempFolderSpec(&folder);
  if (err != noErr) return err;
  return GetTempFileSpecInFolder(out, &folder, base, ext);
}

// Success is again fnfErr. If the target does not exist, temp gets the target's own name and is
// written in place; otherwise it gets a numbered name beside it. Pass both to
// CleanupSafeOutputFileSpec once writing has ended.
OSErr CreateSafeOutputFileSpec(const FSSpec* target, FSSpec* temp) {
  if (!temp) return paramErr;
  std::memset(temp, 0, sizeof *temp);
  if (!target) return paramErr;
  FSSpec folder;
  OSErr err = GetParentFolderSpec(target, &folder);
  if (err != noErr) return err;
  char name[64];
  GetFileSpecNameC(target, name);
  FSSpec theSpec;
  err = GetTempFileSpecInFolder(&theSpec, &folder, name, "");
  if (err != fnfErr) return err;
  *temp = theSpec;
  return fnfErr;
}

// Takes the result of writing as status. A failed write deletes temp and hands that same error
// back, leaving an existing target as it was.
OSErr CleanupSafeOutputFileSpec(OSErr status, const FSSpec* target, const FSSpec* temp) {
  if (!target || !temp) return status != noErr ? status : OSErr(paramErr);
  if (status != noErr) {
    FSpDelete(temp);
    return status;
  }
  // Both files lie in one folder, so comparing names is enough. Case is ignored, as HFS does,
  // while diacritical marks count.
  if (EqualString(temp->name, target->name, false, true)) return noErr;  // written in place
  // The new contents take the target's place in one step; until then the target is untouched.
  OSErr err = FSpExchangeFiles(temp, target);
  if (err == noErr) {
    FSpDelete(temp);  // the previous contents
    return noErr;
  }
  if (err == fnfErr) {
    FSSpec existing;
    // The exchange reports fnfErr for either file, so this lookup tells whether it is the target
    // that is gone.
    if (FSMakeFSSpec(target->vRefNum, target->parID, target->name, &existing) == fnfErr)
      return FSpRename(temp, target->name);  // no target any more: the new file takes the name
  }
  FSpDelete(temp);
  return err;
}

// ---- QuickTime-side forwarders ----

OSErr GetParentQTMLFolderSpec(const FSSpec* item, FSSpec* folder) { return GetParentFolderSpec(item, folder); }

OSErr GetTempQTMLFileSpecInFolder(FSSpec* out, const FSSpec* folder, const char* base, const char* ext) {
  return GetTempFileSpecInFolder(out, folder, base, ext);
}

OSErr CopyQTMLFileSpec(const FSSpec* source, const FSSpec* dest, Boolean replace) {
  return CopyFileSpec(source, dest, replace);
}

OSErr CreateSafeOutputQTMLFileSpec(const FSSpec* target, FSSpec* temp) { return CreateSafeOutputFileSpec(target, temp); }

OSErr CleanupSafeOutputQTMLFileSpec(OSErr status, const FSSpec* target, const FSSpec* temp) {
  return CleanupSafeOutputFileSpec(status, target, temp);
}

// Resolves the FSSpec afresh, so a missing item gives fnfErr with out still filled in.
OSErr FileSpecToQTMLFileSpec(const FSSpec* in, FSSpec* out) {
  if (!in || !out) return paramErr;
  return FSMakeFSSpec(in->vRefNum, in->parID, in->name, out);
}

OSErr QTMLFileSpecToFileSpec(const FSSpec* in, FSSpec* out) { return FileSpecToQTMLFileSpec(in, out); }
