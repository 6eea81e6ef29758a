// The POSIX calls of tl_posix_compat.h, dlfcn.h and ucontext.h over Win32 and the C runtime.
#include <windows.h>

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

#include "dlfcn.h"
#include "ucontext.h"

#include "tl_posix_compat_decls.h"

namespace {

// Files are bytes: no text-mode translation anywhere in the process (open, fopen and the
// streams take the default mode from here).
struct SBinaryMode {
  // Runs during static initialisation. _fmode only affects files opened later, so stdout and
  // stderr, which are already open, are switched one by one.
  SBinaryMode() {
    _fmode = _O_BINARY;
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
  }
} gBinaryMode;

// "Z:\a\b" (Wine's Unix root) becomes "/a/b"; other drives keep their letter, with '/'.
std::string ToPosix(const char* windowsPath) {
  std::string p = windowsPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  // "Z:\" ends up as "/", while "C:\a" becomes "C:/a".
  if (p.size() >= 2 && p[1] == ':' && (p[0] == 'Z' || p[0] == 'z')) p = p.substr(2);
  if (p.empty()) p = "/";
  return p;
}

void FoldIdentity(HANDLE h, struct stat* st) {
  BY_HANDLE_FILE_INFORMATION info;
  // When Windows gives no information, the values from the C runtime stay in place.
  if (!GetFileInformationByHandle(h, &info)) return;
  const DWORD index = info.nFileIndexLow ^ info.nFileIndexHigh;
  // The upper half is folded into the lower one, as st_ino has 16 bits: index 0x00050012 gives
  // 0x0012 ^ 0x0005 = 0x0017. The lowest bit is set so the result is never 0.
  st->st_ino = static_cast<_ino_t>((index ^ (index >> 16)) | 1);
  st->st_dev = static_cast<_dev_t>(info.dwVolumeSerialNumber);
}

}  // namespace

namespace {

// One transfer at an offset, leaving the descriptor's own position alone.
ssize_t TransferAt(int fd, void* buf, size_t count, off_t offset, bool write) {
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  DWORD done = 0;
  const BOOL ok = write ? WriteFile(h, buf, static_cast<DWORD>(count), &done, &at)
                        : ReadFile(h, buf, static_cast<DWORD>(count), &done, &at);
  if (!ok) {
    const DWORD e = GetLastError();
    // Windows reports a read at or past the end as an error; pread's callers expect 0 bytes there.
    if (!write && e == ERROR_HANDLE_EOF) return 0;
    errno = e == ERROR_DISK_FULL ? ENOSPC : EIO;
    return -1;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

ssize_t tl_compat_pread(int fd, void* buf, size_t count, off_t offset) { return TransferAt(fd, buf, count, offset, false); }

ssize_t tl_compat_pwrite(int fd, const void* buf, size_t count, off_t offset) {
  // The cast only suits the shared signature: with write set, the buffer is read and not changed.
  return TransferAt(fd, const_cast<void*>(buf), count, offset, true);
}

int tl_compat_stat(const char* path, struct stat* st) {
  if (::stat(path, st) != 0) return -1;
  // Access 0 asks for attributes only, and the backup flag is what lets a directory be opened. If
  // the open fails, the call still succeeds with the runtime's own identity values.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    FoldIdentity(h, st);
    CloseHandle(h);
  }
  return 0;
}

int tl_compat_fstat(int fd, struct stat* st) {
  if (::fstat(fd, st) != 0) return -1;
  // This handle belongs to the descriptor, so unlike the one in tl_compat_stat it is not closed.
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  if (h != INVALID_HANDLE_VALUE) FoldIdentity(h, st);
  return 0;
}

char* tl_compat_realpath(const char* path, char* resolved) {
  char full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  // GetFullPathNameA works on the text alone and accepts absent files, but realpath must fail for
  // them.
  if (GetFileAttributesA(full) == INVALID_FILE_ATTRIBUTES) {
    errno = ENOENT;
    return nullptr;
  }
  const std::string p = ToPosix(full);
  if (p.size() >= 4096) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  // A buffer from the caller must hold 4096 bytes, the limit tested above. With null, the result
  // is allocated and the caller frees it.
  char* out = resolved ? resolved : static_cast<char*>(malloc(4096));
  if (!out) return nullptr;
  memcpy(out, p.c_str(), p.size() + 1);
  return out;
}

ssize_t tl_compat_readlink(const char* path, char* buf, size_t size) {
  // Only the running program's own path is asked for.
  if (strcmp(path, "/proc/self/exe") != 0) {
    errno = EINVAL;
    return -1;
  }
  char exe[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
  if (n == 0 || n >= sizeof exe) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const std::string p = ToPosix(exe);
  // As with POSIX readlink, a longer path is cut to the buffer and no zero byte is added; the
  // caller goes by the returned length.
  const size_t copied = p.size() < size ? p.size() : size;
  memcpy(buf, p.data(), copied);
  return static_cast<ssize_t>(copied);
}

int tl_compat_mkdir(const char* path, int) { return _mkdir(path); }

char* tl_compat_mkdtemp(char* pattern) {
  const size_t n = strlen(pattern);
  if (n < 6 || strcmp(pattern + n - 6, "XXXXXX") != 0) {
    errno = EINVAL;
    return nullptr;
  }
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    // The mask leaves 24 bits, at most six hex digits, which fill the six X places, and the
    // seventh byte is the zero. Adding attempt changes the name on each try.
    snprintf(pattern + n - 6, 7, "%06lX", (GetTickCount() * 2654435761u + GetCurrentProcessId() + attempt) & 0xFFFFFF);
    if (CreateDirectoryA(pattern, nullptr)) return pattern;
    // Only a name already taken is worth another try; other errors would come back every time.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  errno = EEXIST;
  return nullptr;
}

char* tl_compat_getcwd(char* buffer, int size) {
  char cwd[MAX_PATH * 4];
  const DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
  if (n == 0 || n >= sizeof cwd) return nullptr;
  const std::string p = ToPosix(cwd);
  // The length leaves out the zero byte, so a path exactly as long as the buffer is refused. A
  // null buffer is refused too, not allocated.
  if (!buffer || size <= 0 || p.size() >= size_t(size)) {
    errno = ERANGE;
    return nullptr;
  }
  memcpy(buffer, p.c_str(), p.size() + 1);
  return buffer;
}

int tl_compat_rename(const char* from, const char* to) {
  // Without the flag, an existing target would make the move fail.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return 0;
  const DWORD e = GetLastError();
  errno = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? ENOENT
          : e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION ? EACCES
          : e == ERROR_ALREADY_EXISTS ? EEXIST : EIO;
  return -1;
}

// localtime_s takes its arguments in the opposite order and answers 0 for success.
struct tm* tl_compat_localtime_r(const time_t* t, struct tm* out) { return localtime_s(out, t) == 0 ? out : nullptr; }

// Both broken-down times are read back as local time, so their difference is the offset in
// seconds: 14:00 local against 12:00 UTC gives 7200.
long tl_compat_gmtoff(const time_t* t) {
  struct tm local, utc;
  if (localtime_s(&local, t) != 0 || gmtime_s(&utc, t) != 0) return 0;
  // With the same daylight flag on both sides, mktime does not shift just one of them by an hour.
  utc.tm_isdst = local.tm_isdst;
  return static_cast<long>(difftime(mktime(&local), mktime(&utc)));
}

// ---- dlfcn ----

namespace {
// The last failure's text, shared by the calls below; an empty string means none is waiting.
char gDlError[128];
}

void* tl_compat_dlopen(const char* path, int) {
  // With a full path, this flag makes the search for the library's own dependencies start in its
  // folder instead of the program's.
  HMODULE m = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // The path is cut to 80 characters so the error number still fits in the buffer.
  if (!m) snprintf(gDlError, sizeof gDlError, "cannot load %.80s (error %lu)", path, GetLastError());
  return reinterpret_cast<void*>(m);
}

void* tl_compat_dlsym(void* module, const char* name) {
  FARPROC p = GetProcAddress(reinterpret_cast<HMODULE>(module), name);
  if (!p) snprintf(gDlError, sizeof gDlError, "no symbol %.80s", name);
  return reinterpret_cast<void*>(p);
}

int tl_compat_dlclose(void* module) { return FreeLibrary(reinterpret_cast<HMODULE>(module)) ? 0 : -1; }

char* tl_compat_dlerror(void) {
  if (!gDlError[0]) return nullptr;
  static char last[sizeof gDlError];
  // Copied out before the original is cleared, so the caller's text stays readable while a second
  // call answers null.
  memcpy(last, gDlError, sizeof last);
  gDlError[0] = 0;
  return last;
}

int tl_compat_dladdr(const void* address, Dl_info* info) {
  HMODULE m = nullptr;
  // The module's reference count is left alone, so there is nothing to release afterwards. As with
  // POSIX dladdr, 0 means failure and 1 success.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCSTR>(address), &m))
    return 0;
  // One buffer per thread, so a result holds until that thread asks again.
  static thread_local char name[MAX_PATH * 4];
  char exe[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(m, exe, sizeof exe);
  if (n == 0 || n >= sizeof exe) return 0;
  const std::string p = ToPosix(exe);
  snprintf(name, sizeof name, "%s", p.c_str());
  info->dli_fname = name;
  info->dli_fbase = reinterpret_cast<void*>(m);
  info->dli_sname = nullptr;
  info->dli_saddr = nullptr;
  return 1;
}

// ---- ucontext over fibers ----

namespace {
void CALLBACK FiberStart(void* parameter) {
  ucontext_t* context = static_cast<ucontext_t*>(parameter);
  // The entry is called as a function of one int, the way makecontext stored it; argument is 0
  // when none was given.
  reinterpret_cast<void (*)(int)>(context->entry)(context->argument);
  // A body never returns here: the host switches away from an ended process for good.
  for (;;) Sleep(INFINITE);
}
}  // namespace

int tl_compat_getcontext(ucontext_t* context) {
  // No registers are saved here: a null fiber just marks a context that has not yet run or been
  // set up.
  context->fiber = nullptr;
  context->entry = nullptr;
  return 0;
}

void tl_compat_makecontext(ucontext_t* context, void (*entry)(void), int argc, ...) {
  context->entry = entry;
  context->argument = 0;
  if (argc > 0) {
    va_list args;
    va_start(args, argc);
    // Only the first argument is kept, and it must be an int.
    context->argument = va_arg(args, int);
    va_end(args);
  }
  // The system allocates the fiber's stack, so ss_size is passed on and ss_sp is not used. The
  // fiber keeps the context's address, so the context must stay in place until its body has
  // started. A failure leaves fiber null, which tl_compat_swapcontext reports.
  context->fiber = CreateFiber(context->uc_stack.ss_size, FiberStart, context);
}

// GetCurrentFiber reads the thread block through a zero-length array that GCC takes for an
// out-of-bounds read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
void* CurrentFiber() { return IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiber(nullptr); }
#pragma GCC diagnostic pop

int tl_compat_swapcontext(ucontext_t* from, const ucontext_t* to) {
  // Only a fiber can switch to another, so a thread's first switch turns it into one and records
  // it as the place to come back to.
  if (!from->fiber) from->fiber = CurrentFiber();
  if (!to->fiber) return -1;
  SwitchToFiber(to->fiber);
  // Reached only once something switches back to from.
  return 0;
}
