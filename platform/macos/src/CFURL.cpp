// Core Foundation file URLs over POSIX paths; HFS paths and FSRefs go through the File Manager.
#include <unistd.h>

#include <cstring>
#include <new>
#include <vector>

#include "CFObjects.h"
#include "Files.h"

namespace tlcf {
namespace {

// Absolute, with "." and empty components removed and ".." applied; no trailing "/".
std::string Tidy(const std::string& path) {
  std::string full = path;
  // A relative path is joined to the working directory at the time of the call, so a later chdir
  // does not affect the URL.
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) full = std::string(cwd) + "/" + full;
    else full = "/" + full;
  }
  // Components are handled purely as text, without following symbolic links: "/a/./b//../c/"
  // becomes "/a/c".
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    if (part == "..") {
      // At the root there is nothing left to remove, so "/../a" becomes "/a".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

}  // namespace

CFURLRef NewURL(const std::string& posixPath, bool isDirectory) {
  CURL* url = new (std::nothrow) CURL;
  if (!url) return nullptr;
  try {
    url->fPath = Tidy(posixPath);
  } catch (const std::bad_alloc&) {
    delete url;
    return nullptr;
  }
  // The root counts as a folder whatever the caller says. For other paths the flag is taken as
  // given, without looking at the disk.
  url->fDirectory = isDirectory || url->fPath == "/";
  return reinterpret_cast<CFURLRef>(Register(url));
}

}  // namespace tlcf

using namespace tlcf;

CFTypeID CFURLGetTypeID(void) { return kURLTypeID; }

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen,
                                                 Boolean isDirectory) {
  if (!buffer || bufLen <= 0) return nullptr;
  try {
    std::string path(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
    size_t nul = path.find('\0');
    // The buffer need not be terminated, but if it contains a zero byte the path ends there.
    if (nul != std::string::npos) path.resize(nul);
    if (path.empty()) return nullptr;
    return NewURL(path, isDirectory != 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef, CFStringRef filePath, CFURLPathStyle pathStyle,
                                       Boolean isDirectory) {
  try {
    std::string path;
    // An empty path is refused here because Tidy would turn it into the working directory.
    if (!UTF8Of(filePath, &path) || path.empty()) return nullptr;
    if (pathStyle == kCFURLHFSPathStyle) {
      std::vector<char> posix(path.size() * 2 + 1024);
      if (TLFS_HFSPathToPosixPath(path.c_str(), posix.data(), static_cast<long>(posix.size())) != noErr)
        return nullptr;
      // From here on the path is POSIX in both styles, so NewURL needs to know only one form.
      path = posix.data();
    } else if (pathStyle != kCFURLPOSIXPathStyle) {
      return nullptr;
    }
    return NewURL(path, isDirectory != 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle) {
  CURL* url = FindURL(anURL);
  if (!url) return nullptr;
  try {
    if (pathStyle == kCFURLPOSIXPathStyle) return NewStringUTF8(url->fPath);
    if (pathStyle != kCFURLHFSPathStyle) return nullptr;
    std::vector<char> hfs(url->fPath.size() * 2 + 1024);
    // The HFS form is worked out on each call, as the URL stores only the POSIX path. A failed
    // conversion gives null.
    if (TLFS_PosixPathToHFSPath(url->fPath.c_str(), hfs.data(), static_cast<long>(hfs.size())) != noErr)
      return nullptr;
    return NewStringUTF8(hfs.data());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
  CURL* u = FindURL(url);
  // The path is copied with its terminator, so "/a" needs a buffer of 3. A smaller one is left
  // untouched.
  if (!u || !buffer || maxBufLen < 1 || static_cast<CFIndex>(u->fPath.size()) >= maxBufLen) return 0;
  std::memcpy(buffer, u->fPath.c_str(), u->fPath.size() + 1);
  return 1;
}

CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef, CFURLRef url) {
  CURL* u = FindURL(url);
  if (!u) return nullptr;
  try {
    // The root is its own parent, so repeated calls stop there instead of failing.
    if (u->fPath == "/") return NewURL("/", true);
    size_t slash = u->fPath.rfind('/');
    // "/a/b" gives "/a". For "/a" the only slash is at position 0 and the cut would leave nothing,
    // so the root is named directly.
    return NewURL(slash == 0 ? "/" : u->fPath.substr(0, slash), true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef, CFURLRef url, CFStringRef pathComponent,
                                               Boolean isDirectory) {
  CURL* u = FindURL(url);
  std::string component;
  if (!u || !UTF8Of(pathComponent, &component)) return nullptr;
  try {
    // NewURL tidies the joined path, so appending ".." to "/a/b" gives "/a".
    return NewURL(u->fPath == "/" ? "/" + component : u->fPath + "/" + component, isDirectory != 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFStringRef CFURLCopyLastPathComponent(CFURLRef url) {
  CURL* u = FindURL(url);
  if (!u) return nullptr;
  try {
    // The root has no text after its slash, so it is returned as "/" instead of an empty name.
    if (u->fPath == "/") return NewStringUTF8("/");
    return NewStringUTF8(u->fPath.substr(u->fPath.rfind('/') + 1));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

Boolean CFURLHasDirectoryPath(CFURLRef anURL) {
  CURL* u = FindURL(anURL);
  // Reports the flag stored at creation; the file system is not asked.
  return u && u->fDirectory ? 1 : 0;
}

Boolean CFURLGetFSRef(CFURLRef url, FSRef* fsRef) {
  CURL* u = FindURL(url);
  if (!u || !fsRef) return 0;
  return TLFS_MakeFSRefFromPath(u->fPath.c_str(), fsRef) == noErr ? 1 : 0;
}

CFURLRef CFURLCreateFromFSRef(CFAllocatorRef, const FSRef* fsRef) {
  if (!fsRef) return nullptr;
  char path[1100];
  if (TLFS_PosixPathOfFSRef(fsRef, path, sizeof path) != noErr) return nullptr;
  Boolean isDirectory = 0;
  FSRef probe;
  // This call serves only to learn whether the path is a folder, and the probe is discarded. If it
  // fails, the URL is still made, marked as not a folder.
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(path), &probe, &isDirectory) != noErr) isDirectory = 0;
  return NewURL(path, isDirectory != 0);
}
