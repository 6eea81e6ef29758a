// Folder Manager stand-in: the special folders under one per-run root.
#include <errno.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "FilesInternal.h"
#include "Folders.h"
#include "MacOSTesting.h"

using namespace tlfs;

namespace {

constexpr short kAppropriateDisk = -32767;  // the disk that suits the folder type

struct CFolderName {
  OSType fType;
  const char* fName;
};

// The names are plain leaves directly under the root, whatever disk or domain was asked for. A
// type that isn't listed here answers fnfErr.
const CFolderName kFolderNames[] = {
    {kTemporaryFolderType, "Temporary Items"},
    {kChewableItemsFolderType, "Cleanup At Startup"},
    {kPreferencesFolderType, "Preferences"},
    {kDesktopFolderType, "Desktop"},
    {kDocumentsFolderType, "Documents"},
    {kFrameworksFolderType, "Frameworks"},
    {kApplicationSupportFolderType, "Application Support"},
    {kSystemFolderType, "System"},
    {kExtensionFolderType, "Extensions"},
    {kApplicationsFolderType, "Applications"},
    {kTrashFolderType, "Trash"},
    {'prnt', "Printers"},
    {'font', "Fonts"},
    {'libs', "Libraries"},
    {'logs', "Logs"},
    {'usrs', "Users"},
    {'cusr', "Current User"},
    {'mdoc', "Movies"},
    {'pdoc', "Pictures"},
};

// Empty until a folder is first asked for or a root is set. The flag below marks a root made up by
// Root, the one kind that is ever deleted; a directory given by the caller is left on disk.
std::string gRoot;
bool gRootIsDefault = false;
// Keeps the exit handler from being registered again when the default root is made anew after a
// reset.
bool gCleanupRegistered = false;

// Returns 0 even when remove fails, so that the walk goes on and deletes what it can.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void RemoveDefaultRoot() {
  // FTW_DEPTH visits the contents before their folder, which must be empty to be removed. FTW_PHYS
  // doesn't follow symbolic links, so what they point to outside the root stays.
  if (gRootIsDefault && !gRoot.empty()) nftw(gRoot.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// Makes missing parents first, by recursion: for "/a/b/c" with just "/a" present it makes "/a/b",
// then "/a/b/c".
OSErr MakeFolders(const std::string& path) {
  if (IsDirectory(path)) return noErr;
  if (path.empty() || path == "/") return dirNFErr;
  const OSErr err = MakeFolders(ParentOfPath(path));
  if (err != noErr) return err;
  // EEXIST passes because another process may have made the folder in the meantime. The check
  // after it tells that from a file of the same name, which gives dupFNErr.
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return ErrnoToOSErr(errno);
  return IsDirectory(path) ? OSErr(noErr) : OSErr(dupFNErr);
}

// The root, made when needed.
OSErr Root(std::string* root) {
  if (gRoot.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string base = (tmp && *tmp) ? tmp : "/tmp";
    // The process id in the name keeps runs at the same time apart.
    gRoot = JoinPath(base, "tavlin-folders-" + std::to_string(static_cast<long>(getpid())));
    gRootIsDefault = true;
    if (!gCleanupRegistered) {
      gCleanupRegistered = true;
      atexit(RemoveDefaultRoot);
    }
  }
  // Done on every call, so a root deleted during the run comes back.
  const OSErr err = MakeFolders(gRoot);
  if (err != noErr) return err;
  std::string canonical;
  *root = Canonical(gRoot, &canonical) ? canonical : gRoot;
  return noErr;
}

// The domain numbers lie in one run from kSystemDomain to kClassicDomain. All accepted values lead
// to the same root.
bool ValidDisk(short vRefNum) {
  return IsBootVolume(vRefNum) || vRefNum == kAppropriateDisk || (vRefNum >= kSystemDomain && vRefNum <= kClassicDomain);
}

// Without createFolder a missing special folder gives fnfErr, but the root above it is made all
// the same.
OSErr FolderPath(short vRefNum, OSType folderType, Boolean createFolder, std::string* path) {
  if (!ValidDisk(vRefNum)) return nsvErr;
  const char* name = nullptr;
  for (const CFolderName& f : kFolderNames)
    if (f.fType == folderType) name = f.fName;
  if (!name) return fnfErr;
  std::string root;
  const OSErr err = Root(&root);
  if (err != noErr) return err;
  *path = JoinPath(root, name);
  if (IsDirectory(*path)) return noErr;
  if (!createFolder) return fnfErr;
  if (mkdir(path->c_str(), 0755) != 0 && errno != EEXIST) return ErrnoToOSErr(errno);
  return IsDirectory(*path) ? OSErr(noErr) : OSErr(dupFNErr);
}

}  // namespace

TL_API OSErr FindFolder(short vRefNum, OSType folderType, Boolean createFolder, short* foundVRefNum,
                        long* foundDirID) {
  TLFS_LOCKED;
  // Cleared first, so that a failed call leaves 0 in both results.
  if (foundVRefNum) *foundVRefNum = 0;
  if (foundDirID) *foundDirID = 0;
  std::string path;
  const OSErr err = FolderPath(vRefNum, folderType, createFolder, &path);
  if (err != noErr) return err;
  if (foundVRefNum) *foundVRefNum = kTLFSBootVRefNum;
  if (foundDirID) *foundDirID = IdOfFolder(path);
  return noErr;
}

TL_API OSErr FSFindFolder(short vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef) {
  TLFS_LOCKED;
  if (!foundRef) return paramErr;
  std::string path;
  const OSErr err = FolderPath(vRefNum, folderType, createFolder, &path);
  if (err != noErr) return err;
  // This takes the catalog lock a second time, which works because the mutex is recursive.
  return TLFS_MakeFSRefFromPath(path.c_str(), foundRef);
}

TL_API OSErr TLFS_SetFolderRoot(const char* posixDir) {
  TLFS_LOCKED;
  // Null or "" goes back to the default: a default root is deleted with its contents, and the next
  // call that needs a root makes a fresh one.
  if (!posixDir || !*posixDir) {
    RemoveDefaultRoot();
    gRoot.clear();
    gRootIsDefault = false;
    return noErr;
  }
  std::string dir = posixDir;
  if (dir[0] != '/') {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) dir = JoinPath(buffer, dir);
  }
  // The new root is made before the old one is given up, so a failure leaves the old one in use.
  const OSErr err = MakeFolders(dir);
  if (err != noErr) return err;
  if (gRootIsDefault) RemoveDefaultRoot();
  gRoot = dir;
  gRootIsDefault = false;
  return noErr;
}

TL_API const char* TLFS_FolderRoot(void) {
  TLFS_LOCKED;
  // The returned pointer leads into this string, which the next call may overwrite; callers that
  // keep the path must copy it.
  static std::string current;
  if (Root(&current) != noErr) return "";
  return current.c_str();
}
