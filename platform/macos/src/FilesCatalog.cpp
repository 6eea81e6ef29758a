// The catalog behind the File Manager stand-in: MacRoman <-> UTF-8 names, the table of node ids,
// and the resolution of (volume, directory id, name or HFS path) triples to POSIX paths.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <unordered_map>

#include "FilesInternal.h"
#include "MacRoman.h"

namespace tlfs {

// Recursive because a thread holding it may reach code that takes it again. It is made on first
// use and never deleted, so code that runs while the process exits can still lock it. The
// functions of this catalog do not take it themselves, though the node table below is shared,
// unguarded state: a caller must hold it.
std::recursive_mutex& CatalogLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

// ---------------------------------------------------------------------------------------------
// Text

namespace {

// Handles code points up to 0xFFFF, enough for the 16-bit values the MacRoman table gives. U+2024,
// for instance, takes the last branch: 0xE0 | 2, 0x80 | 0, 0x80 | 0x24, that is E2 80 A4.
void AppendUTF8(std::string* out, UInt32 c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Next code point of a UTF-8 text; false when malformed.
bool NextCodePoint(const std::string& s, size_t* i, UInt32* c) {
  // The caller must ensure that *i is inside the text. On failure neither *i nor *c is changed, so
  // the caller decides how far to skip.
  const unsigned char b = static_cast<unsigned char>(s[*i]);
  int extra = 0;
  UInt32 value = 0;
  if (b < 0x80) {
    *c = b;
    ++*i;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1;
    value = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    value = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    value = b & 0x07;
  } else {
    return false;
  }
  // The last continuation byte sits at *i + extra and must exist. For E2 80 at the end of a
  // two-byte text, 0 + 2 >= 2 rejects the cut-off sequence before anything past the end is read.
  if (*i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    const unsigned char n = static_cast<unsigned char>(s[*i + k]);
    if ((n & 0xC0) != 0x80) return false;
    value = (value << 6) | (n & 0x3F);
  }
  *i += extra + 1;
  *c = value;
  return true;
}

// Returns the MacRoman byte, or -1 when there is none. The range test comes before the cast
// because a larger value would be cut to 16 bits and could match an unrelated character: U+1F600
// would become U+F600.
int MacRomanOf(UInt32 c) {
  unsigned char m;
  if (c <= 0xFFFF && macroman::FromUnicode(static_cast<UniChar>(c), &m)) return m;
  // Characters that Unicode has twice and MacRoman once.
  switch (c) {
    case 0x0394: return 0xC6;  // Greek capital delta
    case 0x2126: return 0xBD;  // ohm sign
    case 0x03BC: return 0xB5;  // Greek small mu
    default: return -1;
  }
}

}  // namespace

std::string MacRomanToUTF8(const unsigned char* bytes, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char b = bytes[i];
    AppendUTF8(&out, macroman::ToUnicode(b));
  }
  return out;
}

// All or nothing: one malformed or unmappable character fails the whole text and leaves *macRoman
// untouched. MacNameOfEntry takes that failure as the sign that a name must be mangled.
bool UTF8ToMacRoman(const std::string& utf8, std::string* macRoman) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    UInt32 c;
    if (!NextCodePoint(utf8, &i, &c)) return false;
    const int m = MacRomanOf(c);
    if (m < 0) return false;
    out.push_back(static_cast<char>(m));
  }
  *macRoman = out;
  return true;
}

std::string PStringToStd(ConstStr255Param p) {
  if (!p) return std::string();
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Cuts longer text silently. The length must fit the first byte, so maxLength may be at most 255,
// and p needs room for maxLength + 1 bytes. Bytes after the text keep their old contents.
void StdToPString(const std::string& s, StringPtr p, size_t maxLength) {
  const size_t n = s.size() < maxLength ? s.size() : maxLength;
  p[0] = static_cast<unsigned char>(n);
  std::memcpy(p + 1, s.data(), n);
}

// ---------------------------------------------------------------------------------------------
// Names

namespace {

// "." and ".." are names like any other on HFS, but on disk they would be the folder itself and
// its parent. There they are written with the one- and two-dot leaders (U+2024, U+2025), which
// MacRoman lacks: no other Mac name is ever written so.
constexpr char kDiskDot[] = "\xE2\x80\xA4";
constexpr char kDiskDotDot[] = "\xE2\x80\xA5";

}  // namespace

// The two systems use each other's separator: a slash is legal in a Mac name and a colon in a
// POSIX one, so "a/b" is stored as "a:b". Replacing single bytes is correct in UTF-8, where
// neither character occurs inside a multibyte sequence.
std::string DiskFormOfName(const std::string& name) {
  if (name == ".") return kDiskDot;
  if (name == "..") return kDiskDotDot;
  std::string disk = name;
  for (char& c : disk)
    if (c == '/') c = ':';
  return disk;
}

std::string NameOfDiskForm(const std::string& diskName) {
  if (diskName == kDiskDot) return ".";
  if (diskName == kDiskDotDot) return "..";
  std::string name = diskName;
  for (char& c : name)
    if (c == ':') c = '/';
  return name;
}

// A colon would be read as an HFS path separator, and a NUL would end the C string handed to the
// system early. Length is not checked here; Resolve does that before it calls.
bool MacNameToDiskName(const std::string& macName, std::string* diskName) {
  if (macName.empty()) return false;
  for (char c : macName)
    if (c == '\0' || c == ':') return false;
  *diskName = DiskFormOfName(MacRomanToUTF8(reinterpret_cast<const unsigned char*>(macName.data()), macName.size()));
  return true;
}

// The name shown for a disk entry, plain if it converts and fits, otherwise mangled. Mangling
// gives the entry a node id if it has none, so parentPath must be the canonical folder path, or
// LookUpChild will not match the id to its folder. A file "日本.txt" with id 16 becomes "__#10.txt".
std::string MacNameOfEntry(const std::string& parentPath, const std::string& diskName) {
  std::string mac;
  if (UTF8ToMacRoman(NameOfDiskForm(diskName), &mac) && mac.size() <= static_cast<size_t>(kMaxLeafBytes))
    return mac;
  // Mangled: the start of the name, "#", the node id in hex, and a short extension.
  const long id = IdOfPath(JoinPath(parentPath, diskName));
  char idText[16];
  snprintf(idText, sizeof idText, "#%lX", id);
  std::string ext;
  const size_t dot = diskName.rfind('.');
  // The limit of 6 counts the dot, so ".html" is kept and ".numbers" is not. A leading dot starts
  // no extension, and one that MacRoman cannot express is dropped; in both cases the whole name
  // serves as the base.
  if (dot != std::string::npos && dot > 0 && diskName.size() - dot <= 6) {
    std::string e;
    if (UTF8ToMacRoman(diskName.substr(dot), &e)) ext = e;
  }
  std::string start;
  size_t i = 0;
  const std::string base = diskName.substr(0, dot == std::string::npos || ext.empty() ? diskName.size() : dot);
  // The id and extension get their space first and the start of the name is cut to fit, since
  // LookUpChild needs the id intact to find the item again.
  const size_t room = kMaxLeafBytes - strlen(idText) - ext.size();
  while (i < base.size() && start.size() < room) {
    UInt32 c;
    // The failed call did not advance i, so one byte is skipped here; without that the loop would
    // not move on.
    if (!NextCodePoint(base, &i, &c)) {
      ++i;
      c = '_';
    }
    int m = MacRomanOf(c);
    // The base is still in disk form, so its colon stands for a Mac slash. A colon must not appear
    // in the result, where it would split the name in a path.
    if (m < 0 || m == ':') m = (c == ':') ? '/' : '_';
    start.push_back(static_cast<char>(m));
  }
  return start + idText + ext;
}

// The disk name of a Mac name inside a folder, when the item exists: its direct form, or the
// item a mangled name designates.
static bool LookUpChild(const std::string& folder, const std::string& macName, std::string* diskName) {
  // The direct form goes first, so a real file whose own name contains "#" is found before its
  // name is tried as a mangled one.
  std::string direct;
  if (MacNameToDiskName(macName, &direct) && Exists(JoinPath(folder, direct))) {
    *diskName = direct;
    return true;
  }
  const size_t hash = macName.rfind('#');
  if (hash == std::string::npos) return false;
  char* end = nullptr;
  const std::string digits = macName.substr(hash + 1);
  // Parsing stops at the extension: "10.txt" gives 16 with end at the dot. Other trailing
  // characters mean this is not a mangled name.
  const long id = strtol(digits.c_str(), &end, 16);
  if (end == digits.c_str() || (*end != '\0' && *end != '.')) return false;
  std::string path;
  // Ids are shared by all folders and may outlast their items, so the path must lie directly in
  // this folder and still exist.
  if (!PathOfId(id, &path) || ParentOfPath(path) != folder || !Exists(path)) return false;
  const std::string leaf = LeafOfPath(path);
  // The id alone is not enough: the name is built again and must match in full. Otherwise any text
  // followed by "#10" would open item 16.
  if (MacNameOfEntry(folder, leaf) != macName) return false;
  *diskName = leaf;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Node ids

namespace {

// Both directions of one mapping: for each path in fByPath, fByID at its id holds that same path.
// Code that changes one must change the other. The vector only grows, so an id is not handed out
// twice.
struct CNodeTable {
  std::unordered_map<std::string, long> fByPath;
  std::vector<std::string> fByID;  // "" for an unused id
  CNodeTable() {
    // Sets aside ids 0 to 15, of which only the root's is used; the first id given to another item
    // is 16.
    fByID.resize(16);
    fByID[fsRtDirID] = "/";
    fByPath["/"] = fsRtDirID;
  }
};

CNodeTable& Nodes() {
  static CNodeTable* table = new CNodeTable;
  return *table;
}

}  // namespace

// Finds or assigns an id by the text of the path, without looking at the disk. Two spellings of
// one path would get two ids, hence the need for canonical paths.
long IdOfPath(const std::string& canonicalPath) {
  CNodeTable& t = Nodes();
  auto it = t.fByPath.find(canonicalPath);
  if (it != t.fByPath.end()) return it->second;
  const long id = static_cast<long>(t.fByID.size());
  t.fByID.push_back(canonicalPath);
  t.fByPath[canonicalPath] = id;
  return id;
}

// If the path cannot be resolved, for example because the folder is gone, the text as given serves
// as the key.
long IdOfFolder(const std::string& path) {
  std::string canonical;
  return IdOfPath(Canonical(path, &canonical) ? canonical : path);
}

// Success means only that the id is known. The item may have vanished since, so callers that need
// it on disk test for that themselves.
bool PathOfId(long id, std::string* path) {
  CNodeTable& t = Nodes();
  if (id < 2 || static_cast<size_t>(id) >= t.fByID.size() || t.fByID[id].empty()) return false;
  *path = t.fByID[id];
  return true;
}

// Keeps ids valid across a rename by changing the table, not the disk. Moving "/a" to "/b" turns
// "/a/x" into "/b/x" under its old id. The slash in the prefix keeps "/ab" from being taken for
// something inside "/a".
void MovePaths(const std::string& from, const std::string& to) {
  CNodeTable& t = Nodes();
  const std::string prefix = from + "/";
  std::vector<std::pair<std::string, long>> moved;
  for (auto it = t.fByPath.begin(); it != t.fByPath.end();) {
    if (it->first == from || it->first.compare(0, prefix.size(), prefix) == 0) {
      moved.emplace_back(to + it->first.substr(from.size()), it->second);
      it = t.fByPath.erase(it);
    } else {
      ++it;
    }
  }
  // New entries go in after the scan, because inserting into the map can rehash it and invalidate
  // the iterator of the loop above.
  for (auto& [path, id] : moved) {
    auto old = t.fByPath.find(path);
    // Without this, two ids would lead to the same path. The cleared one now fails in PathOfId.
    if (old != t.fByPath.end()) t.fByID[old->second].clear();  // an id of a vanished item
    t.fByPath[path] = id;
    t.fByID[id] = path;
  }
}

// ---------------------------------------------------------------------------------------------
// Paths

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // The root already ends in a slash; "//name" would be a different key in the node table.
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Works on the text alone. The root is its own parent, so code that climbs must test for "/"
// itself, as Resolve does.
std::string ParentOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LeafOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves symbolic links, "." and "..", and needs the whole path to exist. *out is unchanged on
// failure.
bool Canonical(const std::string& path, std::string* out) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return false;
  *out = buffer;
  return true;
}

// Follows symbolic links, whereas Exists looks at the entry itself. A link to a folder passes both
// tests; a dangling link passes only Exists.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Callers branch on some of these results: OpenFork treats fnfErr as an empty resource fork and
// afpAccessDenied as a reason to retry read only. Changing those mappings changes how forks open.
OSErr ErrnoToOSErr(int error) {
  switch (error) {
    case 0: return noErr;
    case ENOENT: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case ENOTEMPTY: return fBsyErr;
    case EBUSY: return fBsyErr;
    case EACCES:
    case EPERM: return afpAccessDenied;
    case EROFS: return wPrErr;
    case ENOSPC:
    case EDQUOT: return dskFulErr;
    case ENAMETOOLONG: return bdNamErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    case EISDIR: return notAFileErr;
    case EFBIG: return dskFulErr;
    default: return ioErr;
  }
}

OSErr OpenRegularFile(const std::string& path, int flags, int* fd, bool* created) {
  if (created) *created = false;
  // Without O_NONBLOCK, opening a named pipe waits for a writer.
  const int always = O_NONBLOCK | O_CLOEXEC;
  *fd = open(path.c_str(), (flags & ~O_CREAT) | always);
  // The first open leaves out O_CREAT, so reaching this point shows the file was missing. If
  // another process makes it in between, O_EXCL fails with EEXIST and the caller gets dupFNErr.
  if (*fd < 0 && errno == ENOENT && (flags & O_CREAT)) {
    // Made here, and known to be: a caller that fails removes it again. O_EXCL also refuses a
    // dangling symbolic link, which would make a file wherever it points.
    *fd = open(path.c_str(), flags | O_EXCL | always, 0644);
    if (*fd >= 0 && created) *created = true;
  }
  if (*fd < 0) return ErrnoToOSErr(errno);
  // The type is checked on the open descriptor, not the path, so the answer concerns the very file
  // that was opened.
  struct stat st;
  OSErr err = noErr;
  // O_NONBLOCK changes nothing for a regular file: the descriptor is used as it is.
  if (fstat(*fd, &st) != 0)
    err = ErrnoToOSErr(errno);
  else if (!S_ISREG(st.st_mode))
    err = notAFileErr;
  if (err != noErr) {
    close(*fd);
    *fd = -1;
  }
  return err;
}

bool IsBootVolume(short vRefNum) {
  return vRefNum == 0 || vRefNum == kTLFSBootVRefNum || vRefNum == kOnSystemDisk;
}

// Directory id 0 means the working directory of the process. Other ids are checked on disk again,
// since ids are also given to files and a folder may have gone.
OSErr FolderOfID(short vRefNum, long dirID, std::string* path) {
  if (!IsBootVolume(vRefNum)) return nsvErr;
  if (dirID == 0) {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return dirNFErr;
    *path = buffer;
    return noErr;
  }
  std::string p;
  if (!PathOfId(dirID, &p) || !IsDirectory(p)) return dirNFErr;
  *path = p;
  return noErr;
}

static void SpecOfFolderPath(const std::string& folder, FSSpec* theSpec) {
  theSpec->vRefNum = kTLFSBootVRefNum;
  // The root has no parent on disk, so its spec is the volume name inside the reserved parent id.
  // Resolve turns that pair back into "/".
  if (folder == "/") {
    theSpec->parID = fsRtParID;
    StdToPString(kTLFSBootVolumeName, theSpec->name, 63);
  } else {
    const std::string parent = ParentOfPath(folder);
    theSpec->parID = IdOfFolder(parent);
    StdToPString(MacNameOfEntry(parent, LeafOfPath(folder)), theSpec->name, 63);
  }
}

static bool IsVolumeName(const std::string& name) { return strcasecmp(name.c_str(), kTLFSBootVolumeName) == 0; }

// On fnfErr the path, folder and spec are filled in all the same, so a caller can create the
// missing item. Other errors leave those fields at their defaults.
void Resolve(short vRefNum, long dirID, const std::string& name, CResolved* out) {
  *out = CResolved();
  if (!IsBootVolume(vRefNum)) {
    out->fErr = nsvErr;
    return;
  }
  std::string folder;
  std::string rest;
  const size_t colon = name.find(':');
  // A colon after the first character makes a full path, which ignores dirID. A leading colon
  // makes a partial path from dirID and is dropped below.
  if (colon != std::string::npos && colon > 0) {
    // A full path: the volume, then the folders from the root.
    if (!IsVolumeName(name.substr(0, colon))) {
      out->fErr = nsvErr;
      return;
    }
    folder = "/";
    rest = name.substr(colon + 1);
  } else if (dirID == fsRtParID) {
    // The parent of the root holds only the volume itself.
    if (!IsVolumeName(name)) {
      out->fErr = name.empty() ? dirNFErr : nsvErr;
      return;
    }
    folder = "/";
  } else {
    const OSErr err = FolderOfID(vRefNum, dirID, &folder);
    if (err != noErr) {
      out->fErr = err;
      return;
    }
    rest = (colon == 0) ? name.substr(1) : name;
    // The working directory holds names but is never named itself: a cleared FSSpec
    // (0, 0, "") must not stand for a real folder.
    if (dirID == 0 && rest.empty()) {
      out->fErr = dirNFErr;
      return;
    }
  }

  // Folders on the way: every component but the last. An empty component goes up one folder.
  std::vector<std::string> parts;
  // Splits at each colon and keeps empty components. "a::b" gives "a", "", "b": into a, back up,
  // then the item b beside a. A trailing colon leaves an empty last part, which names the folder
  // itself.
  size_t start = 0;
  for (;;) {
    const size_t next = rest.find(':', start);
    parts.push_back(rest.substr(start, next == std::string::npos ? std::string::npos : next - start));
    if (next == std::string::npos) break;
    start = next + 1;
  }
  for (size_t k = 0; k + 1 < parts.size(); ++k) {
    const std::string& part = parts[k];
    if (part.empty()) {
      if (folder == "/") {
        out->fErr = dirNFErr;
        return;
      }
      folder = ParentOfPath(folder);
      continue;
    }
    if (part.size() > static_cast<size_t>(kMaxLeafBytes)) {
      out->fErr = bdNamErr;
      return;
    }
    std::string disk;
    if (!LookUpChild(folder, part, &disk) || !IsDirectory(JoinPath(folder, disk))) {
      out->fErr = dirNFErr;
      return;
    }
    // Following links here keeps folder canonical, which the parent comparison in LookUpChild
    // relies on. It also means that going up from a linked folder leads to the parent of its
    // target.
    std::string canonical;
    folder = Canonical(JoinPath(folder, disk), &canonical) ? canonical : JoinPath(folder, disk);
  }

  const std::string& leaf = parts.back();
  if (leaf.empty()) {
    // The path names the folder itself.
    SpecOfFolderPath(folder, &out->fSpec);
    out->fPath = folder;
    out->fIsFolder = true;
    out->fIsRoot = (folder == "/");
    out->fFolderPath = ParentOfPath(folder);
    // The root reports the reserved parent id, although its fFolderPath is "/" again.
    out->fFolderID = out->fIsRoot ? long(fsRtParID) : out->fSpec.parID;
    return;
  }
  if (leaf.size() > static_cast<size_t>(kMaxLeafBytes)) {
    out->fErr = bdNamErr;
    return;
  }
  std::string disk;
  const bool exists = LookUpChild(folder, leaf, &disk);
  // LookUpChild sets disk only on success, so a missing item gets its direct form here. Colons
  // were split off above, which leaves a NUL as the reason for refusal.
  if (!exists && !MacNameToDiskName(leaf, &disk)) {
    out->fErr = bdNamErr;
    return;
  }
  out->fFolderPath = folder;
  out->fFolderID = IdOfFolder(folder);
  out->fPath = JoinPath(folder, disk);
  out->fSpec.vRefNum = kTLFSBootVRefNum;
  out->fSpec.parID = out->fFolderID;
  StdToPString(exists ? MacNameOfEntry(folder, disk) : leaf, out->fSpec.name, 63);
  // A symbolic link is a file of its own (as Mac OS X shows it), also when it points to a folder.
  struct stat st;
  out->fIsFolder = exists && lstat(out->fPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  out->fErr = exists ? OSErr(noErr) : OSErr(fnfErr);
}

void ResolveSpec(const FSSpec* theSpec, CResolved* out) {
  if (!theSpec) {
    *out = CResolved();
    out->fErr = paramErr;
    return;
  }
  const std::string name = PStringToStd(theSpec->name);
  // An empty name under any other nonzero parID goes on to Resolve and stands for that folder
  // itself.
  if (name.empty() && theSpec->parID == fsRtParID) {
    *out = CResolved();
    out->fErr = dirNFErr;
    return;
  }
  Resolve(theSpec->vRefNum, theSpec->parID, name, out);
}

// Gives noErr for an existing item and fnfErr with a complete spec for a missing one in an
// existing folder. Other errors leave the spec zeroed.
OSErr SpecOfPath(const std::string& path, FSSpec* theSpec) {
  std::memset(theSpec, 0, sizeof *theSpec);
  if (path.empty() || path[0] != '/') return paramErr;
  std::string canonical;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // An existing path is resolved to its end, so a working symbolic link yields the spec of its
  // target, unlike in Resolve, where the last component stays the link.
  if (Canonical(trimmed, &canonical)) {
    if (canonical == "/") {
      SpecOfFolderPath("/", theSpec);
      return noErr;
    }
    const std::string parent = ParentOfPath(canonical);
    theSpec->vRefNum = kTLFSBootVRefNum;
    theSpec->parID = IdOfFolder(parent);
    StdToPString(MacNameOfEntry(parent, LeafOfPath(canonical)), theSpec->name, 63);
    return noErr;
  }
  std::string parent;
  if (!Canonical(ParentOfPath(trimmed), &parent) || !IsDirectory(parent)) return dirNFErr;
  const std::string leaf = LeafOfPath(trimmed);
  if (Exists(JoinPath(parent, leaf))) {  // a dangling symbolic link
    theSpec->vRefNum = kTLFSBootVRefNum;
    theSpec->parID = IdOfFolder(parent);
    StdToPString(MacNameOfEntry(parent, leaf), theSpec->name, 63);
    return noErr;
  }
  std::string mac;
  // A missing item gets no mangled name, because LookUpChild accepts those only for items that
  // exist. Its name must therefore convert and fit as it is.
  if (leaf.empty() || leaf == "." || leaf == ".." || !UTF8ToMacRoman(NameOfDiskForm(leaf), &mac) ||
      mac.size() > static_cast<size_t>(kMaxLeafBytes))
    return bdNamErr;
  theSpec->vRefNum = kTLFSBootVRefNum;
  theSpec->parID = IdOfFolder(parent);
  StdToPString(mac, theSpec->name, 63);
  return fnfErr;
}

}  // namespace tlfs
