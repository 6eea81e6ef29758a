/*
 * Wraps Win32 file calls so that callers see only plain types, Mac OS error numbers and buffers
 * they own. A long path comes from the system's own function when kernel32 exports it, otherwise
 * from a walk that looks up one component at a time; both follow the same length convention.
 * Emptying a folder recurses depth first, and the caller removes the emptied folder itself with a
 * separate call. Failures mostly travel through the thread's last error, so it must be read before
 * another Win32 call replaces it.
 */
#include "WinPaths.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

namespace tlwin {

// Several Windows codes share one result, so the mapping cannot be reversed; a code without a case
// becomes -36.
short Win32ErrorToOSErr(unsigned long e) {
  switch (e) {
    case NO_ERROR: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return -43;   // fnfErr
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION: return -54;  // permErr
    case ERROR_INVALID_DRIVE: return -35;    // nsvErr
    case ERROR_HANDLE_DISK_FULL: return -34;  // dskFulErr
    case ERROR_FILE_EXISTS: return -48;      // dupFNErr
    default: return -36;                     // ioErr
  }
}

short LastWin32ErrorToOSErr() { return Win32ErrorToOSErr(GetLastError()); }

bool IsFolderPath(const char* path) {
  if (!path || !*path) return false;
  // With no buffer this returns the size needed, or 0 when the path cannot be resolved.
  if (GetShortPathNameA(path, nullptr, 0) == 0) return false;
  const DWORD a = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a failed query would pass
  // as a folder.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

typedef DWORD(WINAPI* LongPathProc)(LPCSTR, LPSTR, DWORD);

// The zero byte needs room too: a 10-character result with size 10 returns 11 and copies nothing,
// with size 11 it is copied and returns 10.
unsigned long Answer(const std::string& result, char* out, unsigned long size) {
  const unsigned long length = static_cast<unsigned long>(result.size());
  if (!out || size <= length) return length + 1;
  memcpy(out, result.c_str(), length + 1);
  return length;
}

}  // namespace

unsigned long GetLongPathNameCompat(const char* shortPath, char* out, unsigned long size) {
  static bool looked = false;
  static LongPathProc system = nullptr;
  // The lookup is tried once; a failed one is remembered as well, and later calls go straight to
  // the hand-built version.
  if (!looked) {
    looked = true;
    if (HMODULE k = GetModuleHandleA("kernel32"))
      system = reinterpret_cast<LongPathProc>(reinterpret_cast<void*>(GetProcAddress(k, "GetLongPathNameA")));
  }
  if (system) return system(shortPath, out, size);
  return BuildLongPathName(shortPath, out, size);
}

unsigned long BuildLongPathName(const char* shortPath, char* out, unsigned long size) {
  if (!shortPath || GetFileAttributesA(shortPath) == INVALID_FILE_ATTRIBUTES) return 0;
  try {
    std::string source = shortPath;
    for (char& c : source)
      if (c == '/') c = '\\';
    std::string result;
    size_t at = 0;
    const bool drive = source.size() >= 2 && isalpha(static_cast<unsigned char>(source[0])) && source[1] == ':';
    if (drive) {
      // A bare drive or its root has no directory entry for FindFirstFileA to find, so it is
      // returned as it stands.
      if (source.size() == 2 || (source.size() == 3 && source[2] == '\\')) return Answer(source, out, size);
      // A drive-relative path such as "C:dir" is refused.
      if (source[2] != '\\') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
      }
      result = source.substr(0, 3);
      at = 3;
    } else if (source.compare(0, 2, "\\\\") == 0) {
      // A UNC path: the server and share are taken as they are.
      const size_t share = source.find('\\', 2);
      // In "\\server\share\dir" this is the backslash before "dir", where the walk starts.
      const size_t rest = share == std::string::npos ? std::string::npos : source.find('\\', share + 1);
      if (rest == std::string::npos) return Answer(source, out, size);
      result = source.substr(0, rest + 1);
      at = rest + 1;
    } else if (!source.empty() && source[0] == '\\') {
      result = "\\";
      at = 1;
    }
    // For "C:\PROGRA~1\a.txt", "C:\PROGRA~1" is looked up first and its long name joins result,
    // which then prefixes the lookup of "a.txt". A trailing backslash ends the loop and stays in
    // the result.
    while (at < source.size()) {
      const size_t end = source.find('\\', at);
      const std::string component = source.substr(at, end == std::string::npos ? std::string::npos : end - at);
      WIN32_FIND_DATAA found;
      HANDLE h = FindFirstFileA((result + component).c_str(), &found);
      if (h == INVALID_HANDLE_VALUE) return 0;
      FindClose(h);
      // "." and ".." are kept as written.
      result += component == "." || component == ".." ? component : std::string(found.cFileName);
      if (end == std::string::npos) break;
      result += '\\';
      at = end + 1;
    }
    return Answer(result, out, size);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

bool DeleteFolderContents(const char* folder) {
  if (!folder || !*folder) return false;
  std::string base;
  try {
    base = folder;
    if (base.back() != '\\' && base.back() != '/') base += '\\';
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((base + "*.*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    // In a do-while, continue still evaluates the condition, so the listing moves on. Following
    // ".." would empty the parent folder.
    if (strcmp(entry.cFileName, ".") == 0 || strcmp(entry.cFileName, "..") == 0) continue;
    try {
      const std::string path = base + entry.cFileName;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) DeleteFolderContents(path.c_str());
        // RemoveDirectoryA takes only an empty folder, hence the recursion first.
        RemoveDirectoryA(path.c_str());
      } else {
        DeleteFileA(path.c_str());
      }
    } catch (const std::bad_alloc&) {
      // That entry stays; the folder's own removal then fails.
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  // True means the folder was listed; entries that could not be deleted may remain.
  return true;
}

bool TempFolderName(const char* product, const void* mainWindow, unsigned long processID, char* out, size_t size) {
  if (!product || !out || size == 0) return false;
  // Only the low 32 bits of the handle are kept, giving eight hex digits: 0x1A2B ends the name in
  // "_00001A2B".
  const unsigned long id = mainWindow ? static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mainWindow)) : processID;
  const int n = snprintf(out, size, "%s_%08lX", product, id);
  // snprintf returns the full length without the zero byte, so n equal to size already means a cut
  // name.
  return n > 0 && static_cast<size_t>(n) < size;
}

unsigned long ShortPathName(const char* path, char* out, unsigned long size) {
  return path ? GetShortPathNameA(path, out, size) : 0;
}

unsigned long TempPath(char* out, unsigned long size) { return GetTempPathA(size, out); }

bool RemoveFolder(const char* path) { return path && RemoveDirectoryA(path); }

unsigned long CurrentProcessID() { return GetCurrentProcessId(); }

}  // namespace tlwin
