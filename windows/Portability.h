// Put in front of every source of the system in the Windows build: the one C library extension
// the system uses that mingw-w64's runtime lacks (defined in windows/Portability.cpp).
#pragma once
#include <stddef.h>
#ifdef __cplusplus
extern "C"
#endif
    void* memrchr(const void* bytes, int c, size_t count);
