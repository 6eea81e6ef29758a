// dlopen and its kin over LoadLibrary, for the stand-ins' Windows build.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
// Filled by tl_compat_dladdr. dli_fname points to a buffer that the same thread's next call
// overwrites.
typedef struct {
  const char* dli_fname;
  void* dli_fbase;
  // Left null with dli_saddr: the lookup finds the module, not the symbol.
  const char* dli_sname;
  void* dli_saddr;
} Dl_info;
void* tl_compat_dlopen(const char* path, int flags);
void* tl_compat_dlsym(void* module, const char* name);
int tl_compat_dlclose(void* module);
char* tl_compat_dlerror(void);
int tl_compat_dladdr(const void* address, Dl_info* info);
#ifdef __cplusplus
}
#endif
#define RTLD_NOW 2
#define RTLD_LAZY 1
#define RTLD_LOCAL 0
#define RTLD_GLOBAL 0x100
#define RTLD_NODELETE 0x1000
#define RTLD_NOLOAD 4
// These follow the declarations, so callers can keep the POSIX names.
#define dlopen tl_compat_dlopen
#define dlsym tl_compat_dlsym
#define dlclose tl_compat_dlclose
#define dlerror tl_compat_dlerror
#define dladdr tl_compat_dladdr
