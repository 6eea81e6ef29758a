// The BSD layer's system variables, as far as the plug-in asks them: "sysctl.proc_native" tells
// whether a process runs natively (1) or translated (0). A test sets the answer.
#pragma once
#include "MacTypes.h"

TL_API int sysctlbyname(const char* name, void* oldValue, size_t* oldLength, void* newValue, size_t newLength);
TL_API int sysctlnametomib(const char* name, int* mib, size_t* mibLength);
TL_API int sysctl(int* mib, unsigned int mibLength, void* oldValue, size_t* oldLength, void* newValue,
                  size_t newLength);
