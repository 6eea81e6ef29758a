/*
 * Answers sysctl queries for one name, sysctl.proc_native, from a value that TLSys_SetProcNative
 * sets. A caller asks by name through sysctlbyname, or has sysctlnametomib turn the name into a
 * number vector and passes that to sysctl. Both ways end in Answer, so they give the same result.
 * A negative value makes the name unknown, with ENOENT.
 */
#include "MacOSTesting.h"
#include "Sysctl.h"

#include <errno.h>

#include <cstring>

namespace {

const char kProcNative[] = "sysctl.proc_native";
const int kProcNativeTop = 0x7F00;  // the name vector the stand-in hands out: {top, pid}
int gProcNative = 1;

int Answer(void* oldValue, size_t* oldLength) {
  if (gProcNative < 0) {
    errno = ENOENT;
    return -1;
  }
  if (!oldLength) {
    errno = EINVAL;
    return -1;
  }
  // A null oldValue asks for the length alone, so the buffer check applies only when there is a
  // buffer.
  if (oldValue) {
    if (*oldLength < sizeof(int)) {
      errno = ENOMEM;
      return -1;
    }
    std::memcpy(oldValue, &gProcNative, sizeof(int));
  }
  *oldLength = sizeof(int);
  return 0;
}

}  // namespace

int sysctlbyname(const char* name, void* oldValue, size_t* oldLength, void*, size_t) {
  if (!name || std::strcmp(name, kProcNative) != 0) {
    errno = ENOENT;
    return -1;
  }
  return Answer(oldValue, oldLength);
}

int sysctlnametomib(const char* name, int* mib, size_t* mibLength) {
  if (!name || !mib || !mibLength || std::strcmp(name, kProcNative) != 0 || gProcNative < 0) {
    errno = ENOENT;
    return -1;
  }
  if (*mibLength < 1) {
    errno = ENOMEM;
    return -1;
  }
  mib[0] = kProcNativeTop;
  *mibLength = 1;
  return 0;
}

int sysctl(int* mib, unsigned int mibLength, void* oldValue, size_t* oldLength, void*, size_t) {
  // {top} or {top, pid}: every process answers the same.
  if (!mib || mibLength < 1 || mibLength > 2 || mib[0] != kProcNativeTop) {
    errno = ENOENT;
    return -1;
  }
  return Answer(oldValue, oldLength);
}

void TLSys_SetProcNative(int value) { gProcNative = value; }
