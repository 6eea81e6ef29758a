// Big-endian numbers in atoms and data references.
#pragma once
#include <stddef.h>

#include "MacTypes.h"

namespace tlqt {

inline UInt16 Get16(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }
inline UInt32 Get32(const UInt8* p) { return (UInt32(Get16(p)) << 16) | Get16(p + 2); }
inline UInt64 Get64(const UInt8* p) { return (UInt64(Get32(p)) << 32) | Get32(p + 4); }
inline void Put16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}
inline void Put32(UInt8* p, UInt32 v) {
  Put16(p, UInt16(v >> 16));
  Put16(p + 2, UInt16(v));
}
inline void Put64(UInt8* p, UInt64 v) {
  Put32(p, UInt32(v >> 32));
  Put32(p + 4, UInt32(v));
}

// Reads numbers one after another from a span of bytes. A read that would go past the end
// reads zero and marks the reader failed; callers test Ok() before trusting what they read.
class CByteReader {
 public:
  CByteReader(const UInt8* bytes, size_t size) : fBytes(bytes), fLeft(size) {}
  bool Ok() const { return fOk; }
  size_t Left() const { return fLeft; }
  const UInt8* Here() const { return fBytes; }
  bool Skip(size_t n) {
    if (!fOk || n > fLeft) return Fail();
    fBytes += n;
    fLeft -= n;
    return true;
  }
  UInt8 U8() { return Take(1) ? fBytes[-1] : 0; }
  UInt16 U16() { return Take(2) ? Get16(fBytes - 2) : 0; }
  UInt32 U32() { return Take(4) ? Get32(fBytes - 4) : 0; }
  UInt64 U64() { return Take(8) ? Get64(fBytes - 8) : 0; }
  SInt16 S16() { return SInt16(U16()); }
  SInt32 S32() { return SInt32(U32()); }

 private:
  bool Fail() {
    fOk = false;
    fLeft = 0;
    return false;
  }
  bool Take(size_t n) {
    if (!fOk || n > fLeft) return Fail();
    fBytes += n;
    fLeft -= n;
    return true;
  }
  const UInt8* fBytes;
  size_t fLeft;
  bool fOk = true;
};

}  // namespace tlqt
