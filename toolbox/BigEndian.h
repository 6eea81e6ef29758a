// Numbers stored most significant byte first, and four-character codes as characters. Atoms,
// resources, pictures, streams and server messages hold their numbers this way whatever the
// machine's own order: every read and write of such bytes in the system goes through these
// helpers, never through shifts of its own or a copy of a number's bytes.
//
// An OSType is a number whose characters are its four bytes, most significant first: 'MooV'
// has 'M' in the high byte.
#pragma once

#include "MacTypes.h"

inline UInt16 GetBigEndian16(const void* at) {
  const UInt8* p = static_cast<const UInt8*>(at);
  return UInt16((UInt16(p[0]) << 8) | p[1]);
}
inline UInt32 GetBigEndian32(const void* at) {
  const UInt8* p = static_cast<const UInt8*>(at);
  return (UInt32(GetBigEndian16(p)) << 16) | GetBigEndian16(p + 2);
}
inline UInt64 GetBigEndian64(const void* at) {
  const UInt8* p = static_cast<const UInt8*>(at);
  return (UInt64(GetBigEndian32(p)) << 32) | GetBigEndian32(p + 4);
}

inline void PutBigEndian16(void* at, UInt16 value) {
  UInt8* p = static_cast<UInt8*>(at);
  p[0] = UInt8(value >> 8);
  p[1] = UInt8(value);
}
inline void PutBigEndian32(void* at, UInt32 value) {
  UInt8* p = static_cast<UInt8*>(at);
  PutBigEndian16(p, UInt16(value >> 16));
  PutBigEndian16(p + 2, UInt16(value));
}
inline void PutBigEndian64(void* at, UInt64 value) {
  UInt8* p = static_cast<UInt8*>(at);
  PutBigEndian32(p, UInt32(value >> 32));
  PutBigEndian32(p + 4, UInt32(value));
}

// The four characters of a code (no terminator), and the code of four characters.
inline void OSTypeToChars(OSType code, void* chars) { PutBigEndian32(chars, code); }
inline OSType CharsToOSType(const void* chars) { return GetBigEndian32(chars); }
