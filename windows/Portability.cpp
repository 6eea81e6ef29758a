#include "Portability.h"

// The last byte equal to c among the first count bytes, or null.
void* memrchr(const void* bytes, int c, size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    --count;
    if (p[count] == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p + count);
  }
  return nullptr;
}
