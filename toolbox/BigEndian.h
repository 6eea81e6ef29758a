// Numbers stored most significant byte first (PICT data, colour tables and image descriptions
// inside pictures). The one set of byte-order helpers of the imaging code.
#pragma once

#include "MacTypes.h"

inline UInt16 GetBigEndian16(const UInt8* p) { return UInt16((UInt16(p[0]) << 8) | p[1]); }
inline UInt32 GetBigEndian32(const UInt8* p) {
  return (UInt32(GetBigEndian16(p)) << 16) | GetBigEndian16(p + 2);
}
inline void PutBigEndian16(UInt8* p, UInt16 value) {
  p[0] = UInt8(value >> 8);
  p[1] = UInt8(value);
}
inline void PutBigEndian32(UInt8* p, UInt32 value) {
  PutBigEndian16(p, UInt16(value >> 16));
  PutBigEndian16(p + 2, UInt16(value));
}
