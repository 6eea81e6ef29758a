// File Manager stand-in: FSRefs, and the path bridges that the other stand-ins and the tests use.
// An FSRef holds a marker and the node id of an existing item; it stays valid while an item
// exists under that node's path (renames and moves through this API keep it).
#include <errno.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "FilesInternal.h"

using namespace tlfs;

namespace {

// PathOfRef turns away any FSRef without this marker, so a zeroed or foreign one answers
// errFSBadFSRef before its node id is looked at.
constexpr UInt32 kRefMarker = 'TLfr';
constexpr OSErr errFSRefsDifferent = -1420;

// What the hidden bytes of an FSRef hold. It goes in and out by memcpy, so the FSRef needs no
// particular alignment. Reading back uses just the marker and the node id.
struct CRefData {
  UInt32 fMarker;
  SInt16 fVRefNum;
  SInt16 fReserved;
  UInt32 fNodeID;
};
static_assert(sizeof(CRefData) <= sizeof(FSRef), "FSRef room");

// The caller holds the catalog lock and says whether the item is a folder: IdOfFolder makes the
// path canonical itself, while IdOfPath needs it canonical already. Clearing the whole FSRef first
// leaves no stray bytes after the data.
void MakeRef(const std::string& path, bool isFolder, FSRef* ref) {
  std::memset(ref, 0, sizeof *ref);
  CRefData data{kRefMarker, kTLFSBootVRefNum, 0, 0};
  data.fNodeID = static_cast<UInt32>(isFolder ? IdOfFolder(path) : IdOfPath(path));
  std::memcpy(ref->hidden, &data, sizeof data);
}

// Turns a ref back into the path its node has now. A null ref is paramErr, a bad marker or unknown
// id errFSBadFSRef, and a known node whose item is gone fnfErr.
OSErr PathOfRef(const FSRef* ref, std::string* path) {
  if (!ref) return paramErr;
  CRefData data;
  std::memcpy(&data, ref->hidden, sizeof data);
  if (data.fMarker != kRefMarker) return errFSBadFSRef;
  if (!PathOfId(static_cast<long>(data.fNodeID), path)) return errFSBadFSRef;
  if (!Exists(*path)) return fnfErr;
  return noErr;
}

// Copies the whole text or none of it: "/tmp" needs a size of 5 for its terminator, and a smaller
// buffer gets an empty string and paramErr, never a cut path.
OSErr CopyOut(const std::string& text, char* out, long size) {
  if (!out || size <= 0) return paramErr;
  if (text.size() + 1 > static_cast<size_t>(size)) {
    out[0] = '\0';
    return paramErr;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return noErr;
}

// Puts a relative path under the current directory. If that directory can't be read, the path
// comes back unchanged, still relative.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return path;
  return JoinPath(buffer, path);
}

// Decodes the UTF-8 name by hand into at most 255 UTF-16 units, replacing whatever outName held.
void AppendUTF16(HFSUniStr255* out, const std::string& diskName) {
  const std::string utf8 = NameOfDiskForm(diskName);
  out->length = 0;
  size_t i = 0;
  while (i < utf8.size() && out->length < 255) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    UInt32 c = b;
    // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For E2 82 AC
    // two follow: 2, then 0x82, then 0x20AC, a single unit.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
    if (extra) c = b & (0x3F >> extra);
    // The bound on i + k keeps a sequence cut short at the end of the name from reading past the
    // string.
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += extra + 1;
    // Characters beyond 16 bits take a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
    // D83D and DE00.
    if (c >= 0x10000 && out->length < 254) {
      c -= 0x10000;
      out->unicode[out->length++] = static_cast<UniChar>(0xD800 | (c >> 10));
      out->unicode[out->length++] = static_cast<UniChar>(0xDC00 | (c & 0x3FF));
    } else {
      out->unicode[out->length++] = static_cast<UniChar>(c);
    }
  }
}

}  // namespace

// An absent item is refused with fnfErr, although its spec resolves, because a ref stands for an
// existing item. On an error newRef is left as it was.
TL_API OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  TLFS_LOCKED;
  if (!newRef) return paramErr;
  CResolved r;
  ResolveSpec(source, &r);
  if (r.fErr != noErr) return r.fErr;
  MakeRef(r.fPath, r.fIsFolder, newRef);
  return noErr;
}

// The bitmap is ignored: each output that isn't null is filled in full, so callers may pass null
// for what they don't need.
TL_API OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap, FSCatalogInfo* catalogInfo,
                              HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
  TLFS_LOCKED;
  std::string path;
  const OSErr err = PathOfRef(ref, &path);
  if (err != noErr) return err;
  struct stat st;
  // stat looks through a symbolic link; lstat steps in for a dangling one, which then counts as a
  // file.
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return ErrnoToOSErr(errno);
  const bool isFolder = S_ISDIR(st.st_mode);
  const bool isRoot = (path == "/");
  const std::string parent = ParentOfPath(path);
  if (catalogInfo) {
    std::memset(catalogInfo, 0, sizeof *catalogInfo);
    catalogInfo->nodeFlags = isFolder ? kFSNodeIsDirectoryMask : 0;
    catalogInfo->volume = kTLFSBootVRefNum;
    // ParentOfPath gives "/" for the root itself, so without this case the root would be listed as
    // its own parent.
    catalogInfo->parentDirID = isRoot ? UInt32(fsRtParID) : static_cast<UInt32>(IdOfFolder(parent));
    catalogInfo->nodeID = static_cast<UInt32>(isFolder ? IdOfFolder(path) : IdOfPath(path));
    catalogInfo->contentModDate = MacDateOf(st.st_mtime);
    if (isFolder) {
      CInfoPBRec pb{};
      pb.dirInfo.ioVRefNum = kTLFSBootVRefNum;
      pb.dirInfo.ioDrDirID = static_cast<SInt32>(catalogInfo->nodeID);
      // Index -1 asks for the directory named by ioDrDirID itself, not for an item inside it. If
      // the call fails, valence keeps the 0 from the memset.
      pb.dirInfo.ioFDirIndex = -1;
      if (PBGetCatInfoSync(&pb) == noErr) catalogInfo->valence = pb.dirInfo.ioDrNmFls;
    } else {
      FInfo info;
      FXInfo xinfo;
      FinderInfoOfFile(path, &info, &xinfo);
      std::memcpy(catalogInfo->finderInfo, &info, 16);
      std::memcpy(catalogInfo->extFinderInfo, &xinfo, 16);
      catalogInfo->dataLogicalSize = static_cast<UInt64>(st.st_size);
      CAppleDouble ad;
      // A missing or damaged side file is not an error here; the resource fork then counts as 0
      // bytes long.
      if (ReadAppleDouble(SideFilePath(path), &ad) == noErr) catalogInfo->rsrcLogicalSize = ad.fResourceFork.size();
    }
  }
  // The root has no leaf name of its own, so it goes by the volume's name.
  if (outName) AppendUTF16(outName, isRoot ? std::string(kTLFSBootVolumeName) : LeafOfPath(path));
  if (fsSpec) SpecOfPath(path, fsSpec);
  if (parentRef) {
    // The root has no parent to refer to. The zeroed ref has no marker, so passing it on gives
    // errFSBadFSRef.
    if (isRoot)
      std::memset(parentRef, 0, sizeof *parentRef);
    else
      MakeRef(parent, true, parentRef);
  }
  return noErr;
}

TL_API OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  return TLFS_PosixPathOfFSRef(ref, reinterpret_cast<char*>(path), static_cast<long>(maxPathSize));
}

// The path is made canonical before it gets an id, so different spellings of one path, or a way
// through a symbolic link, lead to the same node.
TL_API OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  TLFS_LOCKED;
  if (!path || !ref) return paramErr;
  std::string canonical;
  const std::string p = Absolute(reinterpret_cast<const char*>(path));
  if (!Canonical(p, &canonical)) {
    if (!Exists(p)) return fnfErr;
    canonical = p;  // a dangling symbolic link is an item of its own
  }
  const bool folder = IsDirectory(canonical);
  MakeRef(canonical, folder, ref);
  if (isDirectory) *isDirectory = folder;
  return noErr;
}

// Compares the current paths, not the ids, so both items must still exist: a ref to a deleted item
// compared with itself gives fnfErr.
TL_API OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  TLFS_LOCKED;
  std::string a, b;
  OSErr err = PathOfRef(ref1, &a);
  if (err == noErr) err = PathOfRef(ref2, &b);
  if (err != noErr) return err;
  return a == b ? OSErr(noErr) : errFSRefsDifferent;
}

TL_API OSErr TLFS_MakeFSRefFromPath(const char* posixPath, FSRef* ref) {
  return FSPathMakeRef(reinterpret_cast<const UInt8*>(posixPath), ref, nullptr);
}

TL_API OSErr TLFS_PosixPathOfFSRef(const FSRef* ref, char* out, long size) {
  TLFS_LOCKED;
  std::string path;
  const OSErr err = PathOfRef(ref, &path);
  if (err != noErr) {
    if (out && size > 0) out[0] = '\0';
    return err;
  }
  return CopyOut(path, out, size);
}

// An absent item still yields the path where it would be, together with fnfErr, so a caller can go
// on to create it. A buffer that is too small outranks that and gives paramErr.
TL_API OSErr TLFS_PosixPathOfSpec(const FSSpec* theSpec, char* out, long size) {
  TLFS_LOCKED;
  CResolved r;
  ResolveSpec(theSpec, &r);
  if (r.fErr != noErr && r.fErr != fnfErr) {
    if (out && size > 0) out[0] = '\0';
    return r.fErr;
  }
  const OSErr err = CopyOut(r.fPath, out, size);
  return err != noErr ? err : r.fErr;
}

TL_API OSErr TLFS_MakeFSSpecFromPath(const char* posixPath, FSSpec* theSpec) {
  TLFS_LOCKED;
  if (!posixPath || !theSpec) return paramErr;
  return SpecOfPath(Absolute(posixPath), theSpec);
}

// Works on the text alone and never looks at the disk, so it takes no lock. With a volume "Data"
// that isn't the boot volume, "Data:a:b" becomes "/Volumes/Data/a/b", and the partial path ":a::b"
// becomes "a/../b".
TL_API OSErr TLFS_HFSPathToPosixPath(const char* hfsPath, char* out, long size) {
  if (!hfsPath) return paramErr;
  const std::string hfs = hfsPath;
  std::string posix;
  std::string rest = hfs;
  const size_t colon = hfs.find(':');
  // A name before the first colon is a volume. A leading colon, or no colon at all, makes the path
  // a partial one.
  const bool absolute = colon != std::string::npos && colon > 0;
  if (absolute) {
    const std::string volume = hfs.substr(0, colon);
    posix = (strcasecmp(volume.c_str(), kTLFSBootVolumeName) == 0) ? "/" : "/Volumes/" + DiskFormOfName(volume) + "/";
    rest = hfs.substr(colon + 1);
  } else if (colon == 0) {
    rest = hfs.substr(1);
  }
  // As FSMakeFSSpec reads it: every component but the last is a folder on the way, an empty one
  // going up (never above the volume's root); the last is the item, or the folder itself when
  // empty. Each name is written as it is on disk, so "." and ".." stay names.
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t next = rest.find(':', from);
    parts.push_back(rest.substr(from, next == std::string::npos ? std::string::npos : next - from));
    if (next == std::string::npos) break;
    from = next + 1;
  }
  // A trailing colon leaves an empty last part, which means the folder itself and not a step up.
  // It is dropped here and comes back as a trailing slash.
  const bool folder = parts.back().empty();
  if (folder) parts.pop_back();
  long depth = 0;
  for (size_t k = 0; k < parts.size(); ++k) {
    const bool up = parts[k].empty();
    // In "Data:a:::b" the depth goes 1, 0, and the next step up would leave the volume, so the
    // answer is dirNFErr and out stays untouched. Partial paths have no known top and aren't
    // checked.
    if (up && absolute && depth == 0) return dirNFErr;
    depth += up ? -1 : 1;
    if (k > 0) posix += '/';
    posix += up ? std::string("..") : DiskFormOfName(parts[k]);
  }
  if (folder && !parts.empty()) posix += '/';
  if (posix.empty()) posix = ".";
  return CopyOut(posix, out, size);
}

// The reverse, also on text alone: "/Volumes/Data/a/../b" becomes "Data:a::b", and the relative
// "a/b" becomes ":a:b".
TL_API OSErr TLFS_PosixPathToHFSPath(const char* posixPath, char* out, long size) {
  if (!posixPath) return paramErr;
  std::string posix = posixPath;
  std::string hfs;
  const bool absolute = !posix.empty() && posix[0] == '/';
  const bool folder = posix.size() > 1 && posix.back() == '/';
  std::vector<std::string> parts;
  size_t start = absolute ? 1 : 0;
  while (start < posix.size()) {
    size_t next = posix.find('/', start);
    std::string part = posix.substr(start, next == std::string::npos ? std::string::npos : next - start);
    // Empty parts must go, since "a//b" would otherwise turn into ":a::b", where the double colon
    // means going up.
    if (!part.empty() && part != ".") parts.push_back(part);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  size_t first = 0;
  if (absolute) {
    if (parts.size() >= 2 && parts[0] == "Volumes") {
      hfs = NameOfDiskForm(parts[1]);
      first = 2;
    } else {
      hfs = kTLFSBootVolumeName;
    }
  }
  for (size_t k = first; k < parts.size(); ++k) {
    // The colon comes before each part, so a relative path starts with one and its first name
    // isn't taken for a volume.
    hfs += ':';
    if (parts[k] == "..") continue;  // "::" goes up one folder
    hfs += NameOfDiskForm(parts[k]);
  }
  if (folder && (parts.size() > first || !absolute)) hfs += ':';
  return CopyOut(hfs, out, size);
}
