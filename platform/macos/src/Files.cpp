// File Manager stand-in: FSSpecs, creating, deleting, renaming, moving and exchanging
// items, Finder information and catalog queries, over the real file system.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "FilesInternal.h"

using namespace tlfs;

namespace {

// Carries out File Manager calls as operations on paths. A call turns its spec into a CResolved,
// checks it against the rules for that operation, then acts and returns an OSErr. A result of
// fnfErr still comes with a usable path and spec, which is what the creating calls build on.
// Finder information and the resource fork live in a side file next to the item, so calls that
// create, delete, rename, move or exchange items have to deal with that file as well.
constexpr OSErr bdMoveErr = -122;

// The visible entries of a folder in name order (no ".", "..", or AppleDouble side files).
bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.c_str());
  // errno is still that of opendir here, and callers turn it into their own error; the caller's
  // list is left as it was.
  if (!dir) return false;
  names->clear();
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || IsSideFileName(name)) continue;
    names->push_back(name);
  }
  closedir(dir);
  // readdir gives no fixed order. Sorting lets PBGetCatInfoSync number the entries the same way
  // from call to call while the folder does not change.
  std::sort(names->begin(), names->end());
  return true;
}

// Renames an item and its side file; keeps the node ids with the item.
OSErr RenameItem(const std::string& from, const std::string& to) {
  // rename replaces an existing target without asking, so callers first check that the target is
  // free.
  if (rename(from.c_str(), to.c_str()) != 0) return ErrnoToOSErr(errno);
  const std::string sideFrom = SideFilePath(from);
  if (Exists(sideFrom))
    rename(sideFrom.c_str(), SideFilePath(to).c_str());
  else
    unlink(SideFilePath(to).c_str());  // a stale side file must not give the item another's info
  MovePaths(from, to);
  return noErr;
}

// Swaps two directory entries: atomically where the kernel can, else with three renames (at
// every step both contents exist under some name).
OSErr SwapEntries(const std::string& a, const std::string& b) {
#ifdef SYS_renameat2
  constexpr unsigned kRenameExchange = 2;
  // Both names must exist for the exchange flag. When the kernel or the file system refuses, the
  // renames below take over.
  if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kRenameExchange) == 0) return noErr;
#endif
  const std::string middle = a + ".tlfs-exchange";
  if (rename(a.c_str(), middle.c_str()) != 0) return ErrnoToOSErr(errno);
  if (rename(b.c_str(), a.c_str()) != 0) {
    // Saved because the rename that puts the first file back may change errno.
    const int error = errno;
    rename(middle.c_str(), a.c_str());
    return ErrnoToOSErr(error);
  }
  if (rename(middle.c_str(), b.c_str()) != 0) return ErrnoToOSErr(errno);
  return noErr;
}

// The length limit applies to the Mac name, before it becomes a disk name. A name too long and one
// that cannot be converted give the same error.
OSErr CheckNewName(ConstStr255Param newName, std::string* disk) {
  const std::string mac = PStringToStd(newName);
  if (mac.size() > static_cast<size_t>(kMaxLeafBytes) || !MacNameToDiskName(mac, disk)) return bdNamErr;
  return noErr;
}

// On fnfErr the record still tells where the item would be: FSpCreate and FSpDirCreate go on with
// its fPath.
OSErr ResolveExisting(const FSSpec* theSpec, CResolved* r) {
  ResolveSpec(theSpec, r);
  return r->fErr;
}

// FNV-1a: a short fingerprint of a name.
UInt32 NameHash(const std::string& name) {
  UInt32 hash = 2166136261u;
  // The unsigned char keeps bytes above 127 from being sign-extended, and the product wraps modulo
  // 2 to the 32nd, as the hash expects.
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return hash;
}

// The name of the temporary sibling of a file (see TLFS_TemporarySiblingSpec).
std::string TemporarySiblingName(const std::string& macName) {
  static const char kPrefix[] = ".tlqt-", kSuffix[] = ".part";
  // Each sizeof counts the closing zero, hence the two subtractions: 6 characters before the name
  // and 5 after it.
  constexpr size_t kAround = sizeof kPrefix - 1 + sizeof kSuffix - 1;  // 11
  constexpr size_t kHashed = 9;                                        // "#" and 8 hex digits
  // Names of up to 19 bytes are kept whole (at most 30 bytes in all); longer ones keep their
  // start and a fingerprint of the whole name (always 31 bytes), so the two forms never meet.
  if (macName.size() + kAround < static_cast<size_t>(kMaxLeafBytes)) return kPrefix + macName + kSuffix;
  char hash[kHashed + 1];
  snprintf(hash, sizeof hash, "#%08X", static_cast<unsigned>(NameHash(macName)));
  // With a limit of 31 bytes the name keeps its first 31 - 11 - 9 = 11 bytes, and 6 + 11 + 9 + 5
  // makes 31 again.
  return kPrefix + macName.substr(0, kMaxLeafBytes - kAround - kHashed) + hash + kSuffix;
}

}  // namespace

// The sibling's name depends only on the target's name, so the same target leads to the same
// sibling each time. The target need not exist, but it must not be a folder.
TL_API OSErr TLFS_TemporarySiblingSpec(const FSSpec* target, FSSpec* sibling) {
  TLFS_LOCKED;
  if (!sibling) return paramErr;
  // Cleared first so that no error leaves old contents behind. The two pointers must therefore not
  // name the same record, as the target is read after this.
  std::memset(sibling, 0, sizeof *sibling);
  CResolved r;
  ResolveSpec(target, &r);
  if (r.fErr != noErr && r.fErr != fnfErr) return r.fErr;
  if (r.fIsFolder) return notAFileErr;
  CResolved s;
  Resolve(kTLFSBootVRefNum, r.fFolderID, TemporarySiblingName(PStringToStd(r.fSpec.name)), &s);
  // fnfErr is the usual outcome for a sibling not yet made; the spec is then good for creating it.
  if (s.fErr == noErr || s.fErr == fnfErr) *sibling = s.fSpec;
  return s.fErr;
}

TL_API OSErr FSMakeFSSpec(short vRefNum, long dirID, ConstStr255Param fileName, FSSpec* theSpec) {
  TLFS_LOCKED;
  if (!theSpec) return paramErr;
  CResolved r;
  Resolve(vRefNum, dirID, PStringToStd(fileName), &r);
  // A spec for a missing item is filled in and returned with fnfErr, so that the caller can pass
  // it to a creating call. After any other error it is zeroed.
  if (r.fErr == noErr || r.fErr == fnfErr)
    *theSpec = r.fSpec;
  else
    std::memset(theSpec, 0, sizeof *theSpec);
  return r.fErr;
}

TL_API OSErr FSpCreate(const FSSpec* theSpec, OSType creator, OSType fileType, ScriptCode) {
  TLFS_LOCKED;
  CResolved r;
  const OSErr err = ResolveExisting(theSpec, &r);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  const std::string side = SideFilePath(r.fPath);  // before the file is made: nothing to undo if it fails
  // O_EXCL makes the call fail, rather than open the file, if one of that name has appeared since
  // the lookup.
  const int fd = open(r.fPath.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) return ErrnoToOSErr(errno);
  close(fd);
  // A side file left by an earlier item of this name would give the new file that item's type and
  // resource fork.
  unlink(side.c_str());
  // With neither code given, no side file is written, and FinderInfoOfFile goes on deriving the
  // type from the extension.
  if (creator != 0 || fileType != 0) {
    CAppleDouble ad;
    FInfo info{};
    info.fdType = fileType;
    info.fdCreator = creator;
    EncodeFInfo(&info, ad.fFinderInfo);
    ad.fHasFinderInfo = true;
    const OSErr adErr = WriteAppleDouble(side, ad);
    if (adErr != noErr) {
      // The new file is removed again, so a failed call does not leave a file without its type and
      // creator.
      unlink(r.fPath.c_str());
      return adErr;
    }
  }
  return noErr;
}

TL_API OSErr FSpDirCreate(const FSSpec* theSpec, ScriptCode, long* createdDirID) {
  TLFS_LOCKED;
  CResolved r;
  const OSErr err = ResolveExisting(theSpec, &r);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  if (mkdir(r.fPath.c_str(), 0755) != 0) return ErrnoToOSErr(errno);
  // As in FSpCreate, a leftover side file must not attach itself to the new folder.
  unlink(SideFilePath(r.fPath).c_str());
  if (createdDirID) *createdDirID = IdOfFolder(r.fPath);
  return noErr;
}

TL_API OSErr FSpDelete(const FSSpec* theSpec) {
  TLFS_LOCKED;
  CResolved r;
  const OSErr err = ResolveExisting(theSpec, &r);
  if (err != noErr) return err;
  if (r.fIsRoot) return fBsyErr;
  struct stat st;
  // lstat does not follow links, so a link to a folder is removed as a link and the folder it
  // points to is left alone.
  const bool isFolder = lstat(r.fPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (isFolder) {
    std::vector<std::string> names;
    if (!ListFolder(r.fPath, &names)) return ErrnoToOSErr(errno);
    // Other dot files count as contents, since ListFolder leaves out only side files and the two
    // dot entries.
    if (!names.empty()) return fBsyErr;
    // Only side files are left (their items are gone): they go with the folder.
    if (DIR* dir = opendir(r.fPath.c_str())) {
      while (dirent* e = readdir(dir))
        if (IsSideFileName(e->d_name)) unlink(JoinPath(r.fPath, e->d_name).c_str());
      closedir(dir);
    }
    // rmdir refuses a folder with anything in it, so an item added since the listing makes the
    // call fail instead of being lost.
    if (rmdir(r.fPath.c_str()) != 0) return ErrnoToOSErr(errno);
  } else {
    if (IsBusy(r.fPath)) return fBsyErr;
    if (unlink(r.fPath.c_str()) != 0) return ErrnoToOSErr(errno);
  }
  // Done last: had removing the item failed, it would still have its Finder information and
  // resource fork.
  unlink(SideFilePath(r.fPath).c_str());
  return noErr;
}

TL_API OSErr FSpRename(const FSSpec* theSpec, ConstStr255Param newName) {
  TLFS_LOCKED;
  CResolved r;
  OSErr err = ResolveExisting(theSpec, &r);
  if (err != noErr) return err;
  if (r.fIsRoot) return wPrErr;
  std::string disk;
  if ((err = CheckNewName(newName, &disk)) != noErr) return err;
  const std::string target = JoinPath(r.fFolderPath, disk);
  // Tested before Exists, which would find the item itself and report a duplicate.
  if (target == r.fPath) return noErr;
  if (Exists(target)) return dupFNErr;
  return RenameItem(r.fPath, target);
}

TL_API OSErr FSpCatMove(const FSSpec* source, const FSSpec* dest) {
  TLFS_LOCKED;
  CResolved from, to;
  OSErr err = ResolveExisting(source, &from);
  if (err != noErr) return err;
  if (from.fIsRoot) return bdMoveErr;
  err = ResolveExisting(dest, &to);
  // A missing destination is reported as a missing folder, so that fnfErr from this call speaks of
  // the source.
  if (err == fnfErr) return dirNFErr;
  if (err != noErr) return err;
  if (!to.fIsFolder) return dirNFErr;
  std::string folder;
  // The tests below compare paths as text, so the destination is first brought to its canonical
  // form.
  if (!Canonical(to.fPath, &folder)) return dirNFErr;
  const std::string target = JoinPath(folder, LeafOfPath(from.fPath));
  if (target == from.fPath) return noErr;
  // A folder cannot go into itself or below itself. The added slash matters: moving /a/b into
  // /a/b/c is refused, while /a/bc merely begins with the same letters and is allowed.
  if (folder == from.fPath || folder.compare(0, from.fPath.size() + 1, from.fPath + "/") == 0) return bdMoveErr;
  if (Exists(target)) return dupFNErr;
  return RenameItem(from.fPath, target);
}

TL_API OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest) {
  TLFS_LOCKED;
  CResolved a, b;
  OSErr err = ResolveExisting(source, &a);
  if (err != noErr) return err;
  if ((err = ResolveExisting(dest, &b)) != noErr) return err;
  if (a.fIsFolder || b.fIsFolder) return notAFileErr;
  // An item exchanged with itself is already done; going on would work on one path under two
  // names.
  if (a.fPath == b.fPath) return noErr;
  // An open file keeps its contents: whoever reads it must not see another file's bytes.
  if (IsBusy(a.fPath) || IsBusy(b.fPath)) return fBsyErr;
  // Whatever takes memory comes first: once the contents are exchanged nothing may stop halfway.
  const std::string sideA = SideFilePath(a.fPath), sideB = SideFilePath(b.fPath);
  if ((err = SwapEntries(a.fPath, b.fPath)) != noErr) return err;
  // The Finder information and resource fork go with the contents.
  const bool hasA = Exists(sideA), hasB = Exists(sideB);
  // Two side files trade places. A single one moves to the other name, which leaves the first item
  // without any, just as the second was before.
  if (hasA && hasB)
    SwapEntries(sideA, sideB);
  else if (hasA)
    rename(sideA.c_str(), sideB.c_str());
  else if (hasB)
    rename(sideB.c_str(), sideA.c_str());
  return noErr;
}

TL_API OSErr FSpGetFInfo(const FSSpec* theSpec, FInfo* fndrInfo) {
  TLFS_LOCKED;
  if (!fndrInfo) return paramErr;
  CResolved r;
  const OSErr err = ResolveExisting(theSpec, &r);
  if (err != noErr) return err;
  if (r.fIsFolder) return notAFileErr;
  FinderInfoOfFile(r.fPath, fndrInfo, nullptr);
  return noErr;
}

TL_API OSErr FSpSetFInfo(const FSSpec* theSpec, const FInfo* fndrInfo) {
  TLFS_LOCKED;
  if (!fndrInfo) return paramErr;
  CResolved r;
  const OSErr err = ResolveExisting(theSpec, &r);
  if (err != noErr) return err;
  if (r.fIsFolder) return notAFileErr;
  const std::string side = SideFilePath(r.fPath);
  CAppleDouble ad;
  // The old side file is read first so that the resource fork, the other entries and the extended
  // Finder information survive the rewrite. If there is none, the call starts from an empty
  // record.
  const OSErr readErr = ReadAppleDouble(side, &ad);
  if (readErr != noErr && readErr != fnfErr) return readErr;  // a damaged side file is kept as it is
  EncodeFInfo(fndrInfo, ad.fFinderInfo);
  ad.fHasFinderInfo = true;
  return WriteAppleDouble(side, ad);
}

// ioFDirIndex chooses the item: a positive index takes that entry of the folder, zero with a name
// looks the name up, and a negative index or an empty name describes the folder ioDirID itself.
// The first part settles the path, name and parent; the second fills in the block from them.
TL_API OSErr PBGetCatInfoSync(CInfoPBPtr pb) {
  TLFS_LOCKED;
  if (!pb) return paramErr;
  HFileInfo& f = pb->hFileInfo;
  const short index = f.ioFDirIndex;
  std::string path, macName;
  long parID = 0;
  OSErr err = noErr;
  // The name is input only at index 0. For other indexes the buffer is for output and may hold
  // anything, so it is not read.
  const std::string name = (index == 0) ? PStringToStd(f.ioNamePtr) : std::string();
  if (index > 0) {
    std::string folder;
    std::vector<std::string> names;
    if ((err = FolderOfID(f.ioVRefNum, f.ioDirID, &folder)) == noErr) {
      if (!ListFolder(folder, &names))
        err = ErrnoToOSErr(errno);
      else if (static_cast<size_t>(index) > names.size())
        err = fnfErr;
      else {
        // Indexes start at 1. In a folder of three entries, 3 gives the last and 4 gives fnfErr,
        // which ends a caller's loop.
        path = JoinPath(folder, names[index - 1]);
        macName = MacNameOfEntry(folder, names[index - 1]);
        parID = IdOfFolder(folder);
      }
    }
  } else if (index < 0 || name.empty()) {
    std::string folder;
    if (f.ioDirID == 0)
      err = dirNFErr;  // the working directory is never named itself
    else if ((err = FolderOfID(f.ioVRefNum, f.ioDirID, &folder)) == noErr) {
      path = folder;
      // The root has no parent path and no leaf name, so it gets the fixed parent id and the
      // volume's name.
      if (folder == "/") {
        parID = fsRtParID;
        macName = kTLFSBootVolumeName;
      } else {
        parID = IdOfFolder(ParentOfPath(folder));
        macName = MacNameOfEntry(ParentOfPath(folder), LeafOfPath(folder));
      }
    }
  } else {
    CResolved r;
    Resolve(f.ioVRefNum, f.ioDirID, name, &r);
    err = r.fErr;
    path = r.fPath;
    parID = r.fFolderID;
    // The root is its own case here too, so that its parent id is the same whether it is reached
    // by name or by id.
    if (r.fIsRoot) parID = fsRtParID;
  }
  if (err != noErr) {
    // The result goes both into the block and back to the caller, on the failing paths below as
    // well.
    f.ioResult = err;
    return err;
  }

  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    f.ioResult = ErrnoToOSErr(errno);
    return f.ioResult;
  }
  // struct stat has no creation time to offer here, so the modification date serves for both
  // dates.
  const UInt32 modified = MacDateOf(st.st_mtime);
  if (index != 0 && f.ioNamePtr) StdToPString(macName, f.ioNamePtr, 63);
  f.ioFRefNum = 0;
  f.ioACUser = 0;
  if (S_ISDIR(st.st_mode)) {
    // dirInfo and hFileInfo share the same memory, so from here on only the fields of the one that
    // fits the item may be written.
    DirInfo& d = pb->dirInfo;
    std::vector<std::string> names;
    // If the folder cannot be listed, names stays empty and the count is reported as zero.
    ListFolder(path, &names);
    d.ioFlAttrib = kioFlAttribDirMask;
    std::memset(&d.ioDrUsrWds, 0, sizeof d.ioDrUsrWds);
    std::memset(&d.ioDrFndrInfo, 0, sizeof d.ioDrFndrInfo);
    std::memset(d.filler3, 0, sizeof d.filler3);
    d.ioDrDirID = IdOfFolder(path);
    // The field has 16 bits; a larger count is held at 0xFFFF instead of wrapping round to a small
    // number.
    d.ioDrNmFls = static_cast<UInt16>(names.size() > 0xFFFF ? 0xFFFF : names.size());
    d.ioDrCrDat = modified;
    d.ioDrMdDat = modified;
    d.ioDrBkDat = 0;
    d.ioDrParID = parID;
  } else {
    const long id = IdOfPath(path);
    SInt8 attributes = 0;
    // An open fork sets its own bit and the common file-open bit, so a caller can test for either
    // fork with one mask.
    if (IsForkOpen(path, false, false)) attributes |= kioFlAttribDataOpenMask | kioFlAttribFileOpenMask;
    if (IsForkOpen(path, true, false)) attributes |= kioFlAttribResOpenMask | kioFlAttribFileOpenMask;
    f.ioFlAttrib = attributes;
    FinderInfoOfFile(path, &f.ioFlFndrInfo, &f.ioFlXFndrInfo);
    // This replaces the folder id the caller passed in. A caller stepping through a folder by
    // index must set ioDirID again before each call.
    f.ioDirID = id;
    f.ioFlStBlk = 0;
    // Sizes past the 32-bit signed range are held at 0x7FFFFFFF, as the cast alone could make them
    // negative.
    f.ioFlLgLen = st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<SInt32>(st.st_size);
    f.ioFlPyLen = f.ioFlLgLen;
    f.ioFlRStBlk = 0;
    CAppleDouble ad;
    // A missing side file and an unreadable one both count as an empty resource fork; the call
    // still succeeds.
    f.ioFlRLgLen = ReadAppleDouble(SideFilePath(path), &ad) == noErr ? static_cast<SInt32>(ad.fResourceFork.size()) : 0;
    f.ioFlRPyLen = f.ioFlRLgLen;
    f.ioFlCrDat = modified;
    f.ioFlMdDat = modified;
    f.ioFlBkDat = 0;
    f.ioFlParID = parID;
    f.ioFlClpSiz = 0;
  }
  f.ioResult = noErr;
  return noErr;
}

TL_API OSErr PBCreateFileIDRefSync(HParmBlkPtr pb) {
  TLFS_LOCKED;
  if (!pb) return paramErr;
  FIDParam& f = pb->fidParam;
  CResolved r;
  Resolve(f.ioVRefNum, f.ioSrcDirID, PStringToStd(f.ioNamePtr), &r);
  OSErr err = r.fErr;
  if (err == noErr && r.fIsFolder) err = notAFileErr;
  // The id is zero after any error, so a caller does not go on with an old one.
  f.ioFileID = err == noErr ? IdOfPath(r.fPath) : 0;
  f.ioResult = err;
  return err;
}
