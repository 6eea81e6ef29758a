// The classic resource-file layout, read and written as bytes. Shared by the Resource Manager
// stand-in and the resource compiler (tools/rez.cpp), so it depends on nothing but the C++
// library.
//
// A resource file is, all numbers big-endian:
//   header (16 bytes): data offset, map offset, data length, map length (u32 each);
//   data: for each resource a u32 length and its bytes, at the data offset;
//   map, at the map offset: a copy of the header (16), 4 bytes of next-map handle, a u16 file
//     reference, u16 map attributes, u16 offset of the type list and u16 offset of the name
//     list, both from the start of the map;
//   type list: u16 number of types minus one, then per type: the type (4), u16 number of
//     resources minus one, u16 offset of its reference list from the start of the type list;
//   reference lists, 12 bytes per resource: i16 id, i16 offset of its name from the start of
//     the name list (-1 for none), u8 attributes, u24 offset of its data from the data offset,
//     4 bytes of handle;
//   name list: Pascal strings.
// The data start at offset 256 (the 240 bytes after the header are reserved), the map follows
// the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tlres {

enum : uint8_t {
  kAttrSysHeap = 0x40,
  kAttrPurgeable = 0x20,
  kAttrLocked = 0x10,
  kAttrProtected = 0x08,
  kAttrPreload = 0x04,
  kAttrChanged = 0x02,
};
enum : uint16_t { kMapReadOnly = 0x80, kMapCompact = 0x40, kMapChanged = 0x20 };

constexpr size_t kHeaderSize = 16;
constexpr size_t kDataStart = 256;
constexpr size_t kMapHeaderSize = 28;  // up to the type list
constexpr size_t kRefEntrySize = 12;
constexpr size_t kMaxData = 0xFFFFFF;  // data offsets are 24-bit

struct CEntry {
  int16_t fID = 0;
  bool fHasName = false;
  std::string fName;  // bytes of the name (at most 255)
  uint8_t fAttrs = 0;
  std::vector<uint8_t> fData;
};

struct CType {
  uint32_t fType = 0;
  std::vector<CEntry> fEntries;
};

struct CImage {
  uint16_t fMapAttrs = 0;
  std::vector<CType> fTypes;

  CType* FindType(uint32_t type);
  const CType* FindType(uint32_t type) const;
  CType& TypeFor(uint32_t type);  // found or appended
};

enum class EParse {
  kOK,
  kDamaged,  // a size, count or offset does not fit the bytes
};

// Reads a whole file image; every count and offset is checked against `size`, nothing is read
// outside [bytes, bytes + size). Entries may not share map or data bytes (all of them together
// fit the map and the data), so a file never unpacks to more than it holds.
EParse Parse(const uint8_t* bytes, size_t size, CImage* out);

// Writes a whole file image (the changed attribute is not stored). False when the image does
// not fit the format (more than 65536 types or resources of a type, data over 16 MiB, a name
// list over 32 KiB).
bool Serialize(const CImage& image, std::vector<uint8_t>* out);

// Big-endian helpers.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Get24(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
}
inline uint32_t Get32(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) << 24) | Get24(p + 1); }
inline void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, static_cast<uint16_t>(x >> 16));
  Put16(v, static_cast<uint16_t>(x));
}

}  // namespace tlres
