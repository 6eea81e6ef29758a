// The few POSIX calls the stand-ins use that mingw-w64's C runtime lacks or answers differently,
// put in front of every stand-in source of the Windows build (-include). Paths stay in the POSIX
// form the stand-ins use: under Wine the Unix root is drive Z:, so "/a/b" names the same file in
// both worlds, and a Windows path of drive Z: comes back as "/a/b".
#pragma once
#ifdef _WIN32

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "tl_posix_compat_decls.h"

#define pread tl_compat_pread
#define pwrite tl_compat_pwrite
#define stat(p, s) tl_compat_stat(p, s)
#define fstat(f, s) tl_compat_fstat(f, s)
#define lstat(p, s) tl_compat_stat(p, s)
#define realpath tl_compat_realpath
#define readlink tl_compat_readlink
#define mkdir(p, m) tl_compat_mkdir(p, m)
#define localtime_r tl_compat_localtime_r
#define mkdtemp tl_compat_mkdtemp
#define getcwd tl_compat_getcwd
// rename replaces an existing target, as on POSIX (the C runtime's refuses).
#ifdef __cplusplus
#include <cstdio>
namespace std {
using ::tl_compat_rename;
}
#endif
#define rename tl_compat_rename
// DateTimeUtils reads `local.tm_gmtoff` of the time `now`; the runtime's struct tm has no such
// field, so the read becomes the offset computed for `now`.
#define tm_gmtoff tm_isdst * 0 + tl_compat_gmtoff(&now)

#ifndef S_ISLNK
#define S_ISLNK(m) 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef EDQUOT
#define EDQUOT 122
#endif
#ifndef ELOOP
#define ELOOP 114
#endif

#endif
