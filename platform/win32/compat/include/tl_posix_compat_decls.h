// The replacement calls of tl_posix_compat.h (declared apart, for their definitions).
#pragma once
#include <sys/types.h>
#include <time.h>
struct stat;

#ifdef __cplusplus
extern "C" {
#endif

ssize_t tl_compat_pread(int fd, void* buf, size_t count, off_t offset);
ssize_t tl_compat_pwrite(int fd, const void* buf, size_t count, off_t offset);
// stat with a file identity: the C runtime answers 0 for every st_ino, so two files on one drive
// would look like one file. The index Windows keeps for the file stands in (folded to 16 bits).
int tl_compat_stat(const char* path, struct stat* st);
int tl_compat_fstat(int fd, struct stat* st);
char* tl_compat_realpath(const char* path, char* resolved);
ssize_t tl_compat_readlink(const char* path, char* buf, size_t size);
int tl_compat_mkdir(const char* path, int mode);
int tl_compat_rename(const char* from, const char* to);
char* tl_compat_mkdtemp(char* pattern);
char* tl_compat_getcwd(char* buffer, int size);
struct tm* tl_compat_localtime_r(const time_t* t, struct tm* out);
long tl_compat_gmtoff(const time_t* t);

#ifdef __cplusplus
}
#endif

