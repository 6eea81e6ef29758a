// Reading and writing the classic resource-file layout (see ResourceFormat.h).
#include "ResourceFormat.h"

namespace tlres {

// Returns the first match, or null. The pointer leads into fTypes, so a TypeFor call that appends
// may move the vector's storage and leave it dangling.
CType* CImage::FindType(uint32_t type) {
  for (CType& t : fTypes)
    if (t.fType == type) return &t;
  return nullptr;
}

const CType* CImage::FindType(uint32_t type) const {
  for (const CType& t : fTypes)
    if (t.fType == type) return &t;
  return nullptr;
}

// Parse relies on this to merge: two type list entries with the same type end up in one CType,
// their resources in file order. The reference holds until the next append.
CType& CImage::TypeFor(uint32_t type) {
  if (CType* t = FindType(type)) return *t;
  fTypes.push_back(CType{type, {}});
  return fTypes.back();
}

namespace {

// True when [offset, offset + length) lies inside a block of `size` bytes (no overflow).
inline bool Fits(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

}  // namespace

// The result is built in a local image and moved to *out at the very end, so after kDamaged *out
// is an empty image, not a half-filled one.
EParse Parse(const uint8_t* bytes, size_t size, CImage* out) {
  *out = CImage{};
  if (!bytes || size < kHeaderSize) return EParse::kDamaged;
  const size_t dataOff = Get32(bytes), mapOff = Get32(bytes + 4);
  const size_t dataLen = Get32(bytes + 8), mapLen = Get32(bytes + 12);
  // A map of at least kMapHeaderSize bytes is what lets the fixed fields at 22 to 27 be read
  // without further checks.
  if (!Fits(dataOff, dataLen, size) || !Fits(mapOff, mapLen, size) || mapLen < kMapHeaderSize)
    return EParse::kDamaged;
  const uint8_t* map = bytes + mapOff;
  const uint8_t* data = bytes + dataOff;
  const size_t typeListOff = Get16(map + 24), nameListOff = Get16(map + 26);
  // The type list needs two bytes for its count, but a name list may start right at the map's end
  // when no resource is named.
  if (!Fits(typeListOff, 2, mapLen) || nameListOff > mapLen) return EParse::kDamaged;
  CImage image;
  image.fMapAttrs = Get16(map + 22);
  const uint8_t* typeList = map + typeListOff;
  const size_t typeCount = (Get16(typeList) + 1u) & 0xFFFFu;  // 0xFFFF: no types
  if (!Fits(typeListOff + 2, typeCount * 8, mapLen)) return EParse::kDamaged;
  // Reference lists and data that several entries share would let a small file claim far more
  // resources and bytes than it holds: every entry needs its own 12 bytes of map and its own data.
  size_t totalRefs = 0, totalData = 0;
  for (size_t t = 0; t < typeCount; ++t) {
    const uint8_t* typeEntry = typeList + 2 + t * 8;
    const uint32_t type = Get32(typeEntry);
    const size_t count = (Get16(typeEntry + 4) + 1u) & 0xFFFFu;
    const size_t refOff = typeListOff + Get16(typeEntry + 6);
    if (!Fits(refOff, count * kRefEntrySize, mapLen)) return EParse::kDamaged;
    totalRefs += count;
    // Lists that each fit may still overlap. In a 120-byte map, two types sharing one list of 6
    // references pass the range check, yet 12 * 12 = 144 exceeds 120.
    if (totalRefs * kRefEntrySize > mapLen) return EParse::kDamaged;
    CType& target = image.TypeFor(type);
    for (size_t r = 0; r < count; ++r) {
      const uint8_t* ref = map + refOff + r * kRefEntrySize;
      CEntry entry;
      entry.fID = static_cast<int16_t>(Get16(ref));
      const uint16_t nameOff = Get16(ref + 2);
      entry.fAttrs = static_cast<uint8_t>(ref[4] & ~kAttrChanged);
      const size_t resOff = Get24(ref + 5);
      if (nameOff != 0xFFFF) {
        const size_t at = nameListOff + nameOff;
        // The first test must come before map[at] is read, as that length byte may itself lie past
        // the map.
        if (!Fits(at, 1, mapLen) || !Fits(at + 1, map[at], mapLen)) return EParse::kDamaged;
        // Kept apart from fName so that an empty name differs from no name.
        entry.fHasName = true;
        entry.fName.assign(reinterpret_cast<const char*>(map + at + 1), map[at]);
      }
      if (!Fits(resOff, 4, dataLen)) return EParse::kDamaged;
      const size_t length = Get32(data + resOff);
      if (!Fits(resOff + 4, length, dataLen)) return EParse::kDamaged;
      // The length field counts too, so even empty resources use up 4 bytes of the data each.
      totalData += 4 + length;
      if (totalData > dataLen) return EParse::kDamaged;
      entry.fData.assign(data + resOff + 4, data + resOff + 4 + length);
      target.fEntries.push_back(std::move(entry));
    }
  }
  *out = std::move(image);
  return EParse::kOK;
}

// Sections grow in separate buffers because their offsets depend on sizes known only later. *out
// is first touched after the last check, so a false return leaves it as it was. Types without
// entries are left out.
bool Serialize(const CImage& image, std::vector<uint8_t>* out) {
  std::vector<uint8_t> data, refs, names, typeList;
  size_t typeCount = 0;
  for (const CType& t : image.fTypes)
    if (!t.fEntries.empty()) {
      ++typeCount;
      if (t.fEntries.size() > 0x10000) return false;
    }
  if (typeCount > 0x10000) return false;
  Put16(typeList, static_cast<uint16_t>(typeCount - 1));  // 0xFFFF for no types
  // With two types the first list starts at 2 + 16 = 18; if that type has 3 resources, the second
  // starts at 18 + 36 = 54.
  size_t refListOff = 2 + typeCount * 8;                  // from the start of the type list
  for (const CType& t : image.fTypes) {
    if (t.fEntries.empty()) continue;
    Put32(typeList, t.fType);
    Put16(typeList, static_cast<uint16_t>(t.fEntries.size() - 1));
    if (refListOff > 0xFFFF) return false;
    Put16(typeList, static_cast<uint16_t>(refListOff));
    refListOff += t.fEntries.size() * kRefEntrySize;
    for (const CEntry& e : t.fEntries) {
      // Only the start of a resource must fit 24 bits; the last one's bytes may run beyond that.
      if (data.size() > kMaxData || e.fData.size() > 0xFFFFFFFFu) return false;
      const uint32_t resOff = static_cast<uint32_t>(data.size());
      Put32(data, static_cast<uint32_t>(e.fData.size()));
      data.insert(data.end(), e.fData.begin(), e.fData.end());
      Put16(refs, static_cast<uint16_t>(e.fID));
      if (e.fHasName) {
        // Name offsets are signed 16-bit, with -1 for no name, so a name has to start at 32767 or
        // below.
        if (names.size() > 0x7FFF || e.fName.size() > 255) return false;
        Put16(refs, static_cast<uint16_t>(names.size()));
        names.push_back(static_cast<uint8_t>(e.fName.size()));
        names.insert(names.end(), e.fName.begin(), e.fName.end());
      } else {
        Put16(refs, 0xFFFF);
      }
      refs.push_back(static_cast<uint8_t>(e.fAttrs & ~kAttrChanged));
      // The 24-bit offset goes out high byte first: 0x012345 becomes 01, then 23 45.
      refs.push_back(static_cast<uint8_t>(resOff >> 16));
      Put16(refs, static_cast<uint16_t>(resOff));
      Put32(refs, 0);
    }
  }
  const size_t nameListOff = kMapHeaderSize + typeList.size() + refs.size();
  // This is the tightest limit on resources: with one type, 28 + 10 + 12 * 5458 = 65534 still
  // fits, and one more does not.
  if (nameListOff > 0xFFFF) return false;
  const size_t mapLen = nameListOff + names.size();
  const size_t dataLen = data.size();

  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(kDataStart));
  Put32(header, static_cast<uint32_t>(kDataStart + dataLen));
  Put32(header, static_cast<uint32_t>(dataLen));
  Put32(header, static_cast<uint32_t>(mapLen));

  std::vector<uint8_t>& file = *out;
  file.clear();
  file.reserve(kDataStart + dataLen + mapLen);
  file.insert(file.end(), header.begin(), header.end());
  file.resize(kDataStart, 0);
  file.insert(file.end(), data.begin(), data.end());
  file.insert(file.end(), header.begin(), header.end());  // the map's copy of the header
  Put32(file, 0);                                         // next map
  Put16(file, 0);                                         // file reference
  // Parse keeps every attribute bit it reads, but only these two are written back.
  Put16(file, static_cast<uint16_t>(image.fMapAttrs & (kMapReadOnly | kMapCompact)));
  Put16(file, static_cast<uint16_t>(kMapHeaderSize));
  Put16(file, static_cast<uint16_t>(nameListOff));
  file.insert(file.end(), typeList.begin(), typeList.end());
  file.insert(file.end(), refs.begin(), refs.end());
  file.insert(file.end(), names.begin(), names.end());
  return true;
}

}  // namespace tlres
