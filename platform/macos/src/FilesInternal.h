// Shared inside the File, Folder and Alias Manager stand-ins: the catalog of node ids, name
// conversion, path resolution and AppleDouble side files.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Files.h"

namespace tlfs {

// One lock for the catalog and the open-fork table; every API call holds it.
std::recursive_mutex& CatalogLock();
#define TLFS_LOCKED std::lock_guard<std::recursive_mutex> tlfsGuard(tlfs::CatalogLock())

constexpr int kMaxLeafBytes = 31;  // an HFS name in MacRoman

// ---- text ----
// MacRoman bytes -> UTF-8.
std::string MacRomanToUTF8(const unsigned char* bytes, size_t length);
// UTF-8 -> MacRoman; false when a character has no MacRoman form or the UTF-8 is malformed.
bool UTF8ToMacRoman(const std::string& utf8, std::string* macRoman);
std::string PStringToStd(ConstStr255Param p);  // the bytes of a Pascal string (null: empty)
void StdToPString(const std::string& s, StringPtr p, size_t maxLength);

// A name (UTF-8) as it is written on disk and back: "/" <-> ":", and "." and ".." (ordinary
// names on HFS) <-> the one- and two-dot leaders U+2024 and U+2025, so that no name ever means
// the folder itself or its parent.
std::string DiskFormOfName(const std::string& name);
std::string NameOfDiskForm(const std::string& diskName);
// A Mac name (MacRoman) as it is written on disk (UTF-8, DiskFormOfName); false for a name that
// can never be a file name ("", a NUL or a ":").
bool MacNameToDiskName(const std::string& macName, std::string* diskName);
// The Mac name of a directory entry: its MacRoman form ("/" for ":") when that fits 31 bytes,
// else a mangled name "start#ID.ext" that LookUpChild finds back.
std::string MacNameOfEntry(const std::string& parentPath, const std::string& diskName);

// ---- node ids ----
// The id of a folder (its path is made canonical first) or of a file; allocated on first sight.
long IdOfFolder(const std::string& path);
long IdOfPath(const std::string& canonicalPath);
// The path of a node id; false for an unknown id (1 has no path).
bool PathOfId(long id, std::string* path);
// Keeps the ids of an item and everything inside it across a rename or move.
void MovePaths(const std::string& from, const std::string& to);

// ---- paths ----
std::string JoinPath(const std::string& folder, const std::string& name);
std::string ParentOfPath(const std::string& path);  // "/" for "/" and top-level items
std::string LeafOfPath(const std::string& path);
bool Canonical(const std::string& path, std::string* out);  // realpath
bool IsDirectory(const std::string& path);
bool Exists(const std::string& path);  // also a dangling symbolic link
OSErr ErrnoToOSErr(int error);
// Opens a regular file (flags as for open; O_CREAT makes a missing one, 0644, and says so in
// *created) without ever waiting: a named pipe, a device or a socket answers notAFileErr and is
// closed again at once.
OSErr OpenRegularFile(const std::string& path, int flags, int* fd, bool* created = nullptr);

// What a (volume, directory, name-or-HFS-path) triple resolves to.
struct CResolved {
  OSErr fErr = noErr;       // 0, fnfErr (absent, theSpec valid), or the error
  FSSpec fSpec{};           // filled for 0 and fnfErr
  std::string fPath;        // POSIX path of the item (also when absent)
  std::string fFolderPath;  // POSIX path of the folder that holds it
  long fFolderID = 0;
  bool fIsFolder = false;
  bool fIsRoot = false;
};
// The rules of FSMakeFSSpec. Any theSpec in the API is resolved again through this.
void Resolve(short vRefNum, long dirID, const std::string& name, CResolved* out);
void ResolveSpec(const FSSpec* theSpec, CResolved* out);
// The folder a (volume, directory id) pair names: nsvErr, dirNFErr or 0.
OSErr FolderOfID(short vRefNum, long dirID, std::string* path);
// The theSpec of an existing or absent item at a POSIX path (its folder must exist).
OSErr SpecOfPath(const std::string& path, FSSpec* theSpec);
bool IsBootVolume(short vRefNum);

// ---- AppleDouble side files ----
std::string SideFilePath(const std::string& path);  // folder/._name
bool IsSideFileName(const std::string& diskName);

struct CAppleDouble {
  bool fHasFinderInfo = false;
  UInt8 fFinderInfo[32] = {};
  std::vector<UInt8> fResourceFork;
  struct Entry {
    UInt32 fID;
    std::vector<UInt8> fData;
  };
  std::vector<Entry> fOthers;  // entries this stand-in does not use, kept as they are
};
// Reads a side file: noErr; fnfErr when there is none (or it is empty); ioErr when it is damaged
// (not an AppleDouble file, or an entry outside the file, in its header or across another) or
// cannot be read whole; notAFileErr when it is no regular file.
OSErr ReadAppleDouble(const std::string& sidePath, CAppleDouble* ad);
// Writes a side file in place (the same inode, so open resource forks keep working), in the
// layout: header, Finder info (when the file has any), other entries, resource fork last. A side
// file made by a write that fails is removed again.
OSErr WriteAppleDouble(const std::string& sidePath, const CAppleDouble& ad);
// Where the resource fork lies in an open side file; rewrites the file first when the fork is
// not its last entry and `forWriting` is set. Offsets are absolute in the file.
OSErr LocateResourceFork(int fd, bool forWriting, long* offset, long* length, long* lengthFieldOffset);
OSErr WriteResourceForkLength(int fd, long lengthFieldOffset, long length);
// The Finder info of a file: from its side file, else guessed from the extension.
void FinderInfoOfFile(const std::string& path, FInfo* info, FXInfo* xinfo);
OSType TypeOfExtension(const std::string& diskName);
// The 16 big-endian bytes of an FInfo, as the Finder-info entry holds them.
void EncodeFInfo(const FInfo* info, UInt8* out);
UInt32 MacDateOf(long long unixSeconds);

// ---- open forks (in this process) ----
// Whether a fork of the file at path is open (for writing, when asked); a data fork is looked
// for in the file a symbolic link leads to, a resource fork in the item itself.
bool IsForkOpen(const std::string& path, bool resourceFork, bool forWriting);
// Whether removing, replacing or exchanging the directory entry at path would pull a file from
// under an open fork (of either kind, opened under any of the file's names).
bool IsBusy(const std::string& path);

}  // namespace tlfs
