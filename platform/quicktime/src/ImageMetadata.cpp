// What image files say about their images besides pixels: the texts and GPS flag of an EXIF
// block, the IPTC records of a Photoshop resource block, and zlib streams inflated (PNG profiles
// and texts). Every offset and count is checked
// against the bytes; damaged parts are left out.
#include <zlib.h>

#include <cstring>

#include "GraphicsComponents.h"

namespace tlqt {

namespace {

// Numbers in the byte order of the TIFF header. U16 and U32 do not check the range; call Has
// first.
struct CTiffBytes {
  const UInt8* p;
  size_t n;
  bool little;
  // Compares by subtraction, so a huge offset or count from the file cannot wrap around and pass.
  bool Has(size_t at, size_t count) const { return at <= n && count <= n - at; }
  UInt16 U16(size_t at) const { return little ? UInt16(p[at] | (p[at + 1] << 8)) : UInt16((p[at] << 8) | p[at + 1]); }
  UInt32 U32(size_t at) const {
    return little ? UInt32(U16(at)) | (UInt32(U16(at + 2)) << 16) : (UInt32(U16(at)) << 16) | U16(at + 2);
  }
};

}  // namespace

// Offsets count from the start of exif, which is the TIFF header itself. Only the first directory
// is read, and texts are appended to those info already holds.
void ReadExifTexts(const CBytes& exif, CImageInfo* info) {
  if (exif.size() < 8) return;
  CTiffBytes t{exif.data(), exif.size(), exif[0] == 'I'};
  if (!((exif[0] == 'I' && exif[1] == 'I') || (exif[0] == 'M' && exif[1] == 'M')) || t.U16(2) != 42) return;
  const UInt32 ifd = t.U32(4);
  if (!t.Has(ifd, 2)) return;
  const UInt16 count = t.U16(ifd);
  // An entry is 12 bytes: tag, type, count, then a four-byte value or offset.
  if (!t.Has(ifd + 2, size_t(count) * 12)) return;
  static const struct {
    UInt16 tag;
    OSType type;
  } kTexts[] = {{270, OSType(0xA9646573)},    // ©des ImageDescription
                {271, OSType(0xA96D616B)},    // ©mak Make
                {272, OSType(0xA96D6F64)},    // ©mod Model
                {305, OSType(0xA9737772)},    // ©swr Software
                {306, OSType(0xA9646179)},    // ©day DateTime
                {315, OSType(0xA9617574)},    // ©aut Artist
                {33432, OSType(0xA9637079)}};  // ©cpy Copyright
  for (UInt16 i = 0; i < count; i++) {
    const size_t entry = ifd + 2 + 12 * size_t(i);
    const UInt16 tag = t.U16(entry), type = t.U16(entry + 2);
    const UInt32 n = t.U32(entry + 4);
    // Comes before the type test, because the GPS entry is a pointer and not text; its presence
    // alone sets the flag.
    if (tag == 34853) info->gps = true;
    if (type != 2 || n == 0) continue;
    // Up to four bytes sit in the entry itself, longer text at the offset stored there. "ab" with
    // its NUL has n = 3 and is read from entry + 8.
    const size_t at = n <= 4 ? entry + 8 : t.U32(entry + 8);
    if (!t.Has(at, n)) continue;
    std::string text(reinterpret_cast<const char*>(t.p + at), n);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.erase(nul);
    if (text.empty()) continue;
    for (const auto& known : kTexts)
      if (known.tag == tag) info->texts.emplace_back(known.type, text);
  }
}

// Walks the blocks until one lacks the signature or runs past the end; what was gathered up to
// there is returned. Several IPTC blocks are joined in order.
CBytes IptcOfPhotoshopResources(const UInt8* p, size_t n) {
  CBytes iptc;
  size_t at = 0;
  while (at + 4 + 2 + 2 + 4 <= n && std::memcmp(p + at, "8BIM", 4) == 0) {
    const UInt16 id = UInt16((p[at + 4] << 8) | p[at + 5]);
    size_t name = size_t(p[at + 6]) + 1;
    // Length byte and name together are padded to an even size: an empty name takes 2 bytes, one
    // of 4 letters takes 6.
    name += name & 1;
    if (at + 6 + name + 4 > n) break;
    const size_t sizeAt = at + 6 + name;
    const UInt32 size = (UInt32(p[sizeAt]) << 24) | (UInt32(p[sizeAt + 1]) << 16) | (UInt32(p[sizeAt + 2]) << 8) |
                        p[sizeAt + 3];
    const size_t data = sizeAt + 4;
    if (size > n - data) break;
    if (id == 0x0404) iptc.insert(iptc.end(), p + data, p + data + size);
    // Data are padded to even as well. This may step one past n, which the loop condition then
    // catches.
    at = data + size + (size & 1);
  }
  return iptc;
}

bool InflateBytes(const UInt8* bytes, size_t count, size_t limit, CBytes* out) {
  out->clear();
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(bytes);
  z.avail_in = uInt(count);
  UInt8 chunk[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    const size_t made = sizeof chunk - z.avail_out;
    if (out->size() + made > limit) {
      result = Z_MEM_ERROR;
      break;
    }
    out->insert(out->end(), chunk, chunk + made);
    // Guards against going round again when the input is used up and nothing came out.
    if (result == Z_OK && made == 0 && z.avail_in == 0) result = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  // Partial output is dropped, so out holds either the complete data or nothing.
  if (result != Z_STREAM_END) out->clear();
  return result == Z_STREAM_END;
}

}  // namespace tlqt
