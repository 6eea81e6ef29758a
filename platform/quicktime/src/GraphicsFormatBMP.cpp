// The BMP reader: Windows and OS/2 bitmaps (core, info, V4 and V5 headers), 1, 4 and 8 bits with
// a colour table (uncompressed or run-length coded), 16 and 32 bits with their masks, 24 bits,
// rows bottom-up or top-down, and a V5 header's embedded ICC profile. Every offset and size is
// checked against the data before it is used.
#include <cstring>

#include "GraphicsComponents.h"

namespace tlqt {

namespace {

// Little-endian reads built byte by byte, so unaligned addresses are fine. There is no length
// check here; the caller must have proved that 2 or 4 bytes exist at p.
UInt16 LE16(const UInt8* p) { return UInt16(p[0] | (p[1] << 8)); }
UInt32 LE32(const UInt8* p) { return UInt32(p[0]) | (UInt32(p[1]) << 8) | (UInt32(p[2]) << 16) | (UInt32(p[3]) << 24); }

enum { kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Filled by ReadHeader and then only read by the decoders. The masks matter just for 16 and 32
// bits, the table just for 8 bits and below.
struct CBmpHeader {
  long width = 0, height = 0;
  bool topDown = false;
  unsigned bits = 0;
  UInt32 compression = kRGB;
  UInt32 pixelOffset = 0;
  // A zero alpha mask means the pixels carry no alpha, and Decode then writes 0xFF.
  UInt32 masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  std::vector<RGBColor> table;
  Fixed hRes = 72L << 16, vRes = 72L << 16;
  CBytes icc;
};

// Converts pixels per metre to 16.16 dots per inch: one inch is 254/10000 m, and adding 5000
// rounds to nearest. 2835 gives about 72.01 dpi. Zero or negative values, common when a writer
// left the field blank, fall back to 72.
Fixed DpiOf(SInt32 pixelsPerMetre) {
  if (pixelsPerMetre <= 0) return 72L << 16;
  return Fixed((SInt64(pixelsPerMetre) * 254 * 65536 + 5000) / 10000);
}

// Parses and validates everything ahead of the pixels. Inspect and Decode both go through it, so
// they accept the same headers.
OSErr ReadHeader(const CBytes& data, CBmpHeader* h) {
  const UInt8* p = data.data();
  const size_t n = data.size();
  if (n < 14 + 12 || p[0] != 'B' || p[1] != 'M') return codecBadDataErr;
  h->pixelOffset = LE32(p + 10);
  const UInt32 headerSize = LE32(p + 14);
  // Comparing with n - 14 rather than adding 14 to headerSize keeps a huge size from wrapping; the
  // check above guarantees n is at least 26.
  if (headerSize < 12 || headerSize > n - 14) return codecBadDataErr;
  const UInt8* d = p + 14;
  size_t tableEntry = 4;
  UInt32 colours = 0;
  // The 12-byte core header has 16-bit unsigned sizes, so it cannot be top-down, and its colour
  // table entries take 3 bytes instead of 4.
  if (headerSize == 12) {
    h->width = LE16(d + 4);
    h->height = LE16(d + 6);
    h->bits = LE16(d + 10);
    tableEntry = 3;
  } else {
    if (headerSize < 40) return codecBadDataErr;
    const SInt32 width = SInt32(LE32(d + 4)), height = SInt32(LE32(d + 8));
    // 0x80000000 is refused because its negation does not fit in 32 bits, and a negative height is
    // negated just below.
    if (width <= 0 || height == 0 || height == SInt32(0x80000000)) return codecBadDataErr;
    h->width = width;
    h->topDown = height < 0;
    h->height = height < 0 ? -height : height;
    h->bits = LE16(d + 14);
    h->compression = LE32(d + 16);
    h->hRes = DpiOf(SInt32(LE32(d + 24)));
    h->vRes = DpiOf(SInt32(LE32(d + 28)));
    colours = LE32(d + 32);
    if (h->compression == kBitFields || h->compression == kAlphaBitFields) {
      // Masks inside a larger header, else right after the info header.
      const size_t count = h->compression == kAlphaBitFields ? 4 : 3;
      // Headers of 52 bytes or more hold the masks 40 bytes in. A 40-byte header ends at the same
      // place, so its masks start at file offset 54 too.
      const size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
      if (headerSize < 52 && at + 4 * count > n) return codecBadDataErr;
      for (size_t i = 0; i < count; i++) h->masks[i] = LE32(p + at + 4 * i);
      if (headerSize >= 56) h->masks[3] = LE32(d + 52);
    }
    // A V5 header's embedded profile (LCS 'MBED'), relative to the header.
    if (headerSize >= 124 && LE32(d + 56) == 0x4D424544) {
      const UInt32 at = LE32(d + 112), size = LE32(d + 116);
      // The offset is tested before it is subtracted, so the remaining length cannot wrap. A
      // profile that does not fit is dropped and the image still reads.
      if (size > 0 && at <= n - 14 && size <= n - 14 - at) h->icc.assign(d + at, d + at + size);
    }
  }
  if (!ImageSizeAllowed(h->width, h->height)) return codecBadDataErr;
  const unsigned b = h->bits;
  if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return codecBadDataErr;
  const UInt32 c = h->compression;
  if (!(c == kRGB || (c == kRLE8 && b == 8) || (c == kRLE4 && b == 4) ||
        ((c == kBitFields || c == kAlphaBitFields) && (b == 16 || b == 32))))
    return codecBadDataErr;
  // DecodeRLE counts its rows from the bottom, so coded data with a negative height is refused.
  if ((c == kRLE8 || c == kRLE4) && h->topDown) return codecBadDataErr;
  if (b <= 8) {
    const UInt32 most = 1u << b;
    // Zero stands for a full table, such as 256 entries at 8 bits; larger counts are cut to what
    // the pixel indexes can reach.
    if (colours == 0 || colours > most) colours = most;
    const size_t at = 14 + headerSize + ((c == kBitFields || c == kAlphaBitFields) && headerSize < 52 ? 12 : 0);
    // Dividing the bytes left by the entry size avoids a multiplication and proves every entry
    // read below lies inside the data.
    if (at > n || (n - at) / tableEntry < colours) return codecBadDataErr;
    for (UInt32 i = 0; i < colours; i++) {
      const UInt8* e = p + at + tableEntry * i;
      // Entries are stored blue, green, red. Multiplying by 257 spreads a byte over 16 bits (0x80
      // becomes 0x8080), and the decoders' shift by 8 gets it back exactly.
      h->table.push_back(RGBColor{UInt16(e[2] * 257), UInt16(e[1] * 257), UInt16(e[0] * 257)});
    }
  } else if (c == kRGB && b == 16) {
    // Uncompressed 16-bit pixels are 5-5-5. Setting masks here lets Decode treat them and
    // bit-field images alike.
    h->masks[0] = 0x7C00;
    h->masks[1] = 0x03E0;
    h->masks[2] = 0x001F;
  } else if (c == kRGB && b == 32) {
    h->masks[0] = 0x00FF0000;
    h->masks[1] = 0x0000FF00;
    h->masks[2] = 0x000000FF;
  }
  // Decode subtracts pixelOffset from the data size and would wrap without this.
  if (h->pixelOffset > n) return codecBadDataErr;
  return noErr;
}

// A masked component scaled to 8 bits.
UInt8 Component(UInt32 pixel, UInt32 mask) {
  // An absent mask yields full intensity; it also keeps the search for the lowest set bit below
  // from running forever.
  if (mask == 0) return 0xFF;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) shift++;
  const UInt32 top = mask >> shift;
  const UInt32 value = (pixel & mask) >> shift;
  // Rounded scaling from 0..top to 0..255. With mask 0x7C00 and pixel 0x4000, value is 16 and top
  // 31, so (4080 + 15) / 31 gives 132. The 64-bit product is needed for masks wider than 24 bits.
  return UInt8((UInt64(value) * 255 + top / 2) / top);
}

// Takes y in file order and flips it for bottom-up images. Coordinates outside the image are
// ignored, which lets DecodeRLE run past a row's end without its own checks; an index beyond the
// table paints black.
void PutIndexed(const CBmpHeader& h, CImagePixels* out, long x, long y, unsigned index) {
  if (x < 0 || x >= h.width || y < 0 || y >= h.height) return;
  UInt8* px = out->Row(h.topDown ? y : h.height - 1 - y) + 4 * x;
  const RGBColor c = index < h.table.size() ? h.table[index] : RGBColor{0, 0, 0};
  px[0] = 0xFF;
  px[1] = UInt8(c.red >> 8);
  px[2] = UInt8(c.green >> 8);
  px[3] = UInt8(c.blue >> 8);
}

// Run-length coded rows (bottom-up); pixels never coded stay the first table entry's colour.
OSErr DecodeRLE(const CBytes& data, const CBmpHeader& h, CImagePixels* out) {
  for (long y = 0; y < h.height; y++)
    for (long x = 0; x < h.width; x++) PutIndexed(h, out, x, y, 0);
  const bool four = h.compression == kRLE4;
  size_t i = h.pixelOffset;
  const size_t n = data.size();
  long x = 0, y = 0;
  // Each turn consumes at least two bytes, so the loop ends at an end-of-bitmap code or when the
  // data runs out, which is an error.
  while (true) {
    if (i + 2 > n) return codecBadDataErr;
    const unsigned count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      // At 4 bits a run alternates the two nibbles, high first: count 5 with value 0x12 gives 1,
      // 2, 1, 2, 1.
      for (unsigned k = 0; k < count; k++)
        PutIndexed(h, out, x++, y, four ? (k % 2 == 0 ? value >> 4 : value & 15) : value);
      continue;
    }
    if (value == 0) {
      x = 0;
      y++;
    } else if (value == 1) {
      return noErr;
    } else if (value == 2) {
      // A delta code moves the position right and up by the next two bytes, leaving the skipped
      // pixels at the fill colour.
      if (i + 2 > n) return codecBadDataErr;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {
      // Literal pixels: at 4 bits, 5 pixels take 3 bytes, and the odd length is padded to 4 when i
      // advances.
      const size_t bytes = four ? (value + 1) / 2 : value;
      if (bytes > n - i) return codecBadDataErr;
      for (unsigned k = 0; k < value; k++) {
        const unsigned byte = data[i + (four ? k / 2 : k)];
        PutIndexed(h, out, x++, y, four ? (k % 2 == 0 ? byte >> 4 : byte & 15) : byte);
      }
      i += bytes + (bytes & 1);
    }
    // y equal to the height is allowed, since an end-of-line code may follow the last row before
    // the end-of-bitmap code.
    if (y > h.height) return codecBadDataErr;
  }
}

class CBmpFormat : public CImageFormat {
 public:
  OSType Subtype() const override { return kQTFileTypeBMP; }

  bool Probe(const UInt8* p, size_t n) const override {
    // 18 bytes are needed to read the header size at offset 14. Requiring a known size as well
    // keeps other data that starts with "BM" from matching.
    if (n < 18 || p[0] != 'B' || p[1] != 'M') return false;
    const UInt32 header = LE32(p + 14);
    return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
           header == 124;
  }

  OSErr Inspect(const CBytes& data, CImageFile* file) const override {
    CBmpHeader h;
    OSErr err = ReadHeader(data, &h);
    if (err != noErr) return err;
    CImageInfo image;
    image.width = h.width;
    image.height = h.height;
    image.hRes = h.hRes;
    image.vRes = h.vRes;
    image.depth = short(h.bits);
    if (h.bits <= 8) image.table = h.table;
    image.cType = 'WRLE';
    image.codecName = "BMP";
    image.dataSize = SInt64(data.size());
    image.icc = h.icc;
    file->images.assign(1, image);
    return noErr;
  }

  // Parses the header again instead of relying on Inspect's result, so it needs no earlier call.
  OSErr Decode(const CBytes& data, const CImageFile&, long, CImagePixels* out) const override {
    CBmpHeader h;
    OSErr err = ReadHeader(data, &h);
    if (err != noErr) return err;
    if (!out->Reset(h.width, h.height)) return codecBadDataErr;
    if (h.compression == kRLE8 || h.compression == kRLE4) return DecodeRLE(data, h, out);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, hence 16 bytes.
    const size_t rowBytes = ((size_t(h.width) * h.bits + 31) / 32) * 4;
    // Dividing avoids overflow in height times rowBytes and ensures each row pointer below stays
    // inside the data.
    if (size_t(h.height) > (data.size() - h.pixelOffset) / rowBytes) return codecBadDataErr;
    out->hasAlpha = h.masks[3] != 0;
    for (long y = 0; y < h.height; y++) {
      const UInt8* row = data.data() + h.pixelOffset + rowBytes * size_t(y);
      UInt8* px = out->Row(h.topDown ? y : h.height - 1 - y);
      for (long x = 0; x < h.width; x++, px += 4) {
        switch (h.bits) {
          case 1:
          case 4:
          case 8: {
            const unsigned perByte = 8 / h.bits;
            // The leftmost pixel sits in the highest bits: at 4 bits x = 2 shifts by 4 and x = 3
            // by 0.
            const unsigned shift = (perByte - 1 - unsigned(x) % perByte) * h.bits;
            const unsigned index = (row[size_t(x) / perByte] >> shift) & ((1u << h.bits) - 1);
            const RGBColor c = index < h.table.size() ? h.table[index] : RGBColor{0, 0, 0};
            px[1] = UInt8(c.red >> 8);
            px[2] = UInt8(c.green >> 8);
            px[3] = UInt8(c.blue >> 8);
            break;
          }
          case 24:
            px[1] = row[3 * x + 2];
            px[2] = row[3 * x + 1];
            px[3] = row[3 * x];
            break;
          default: {
            const UInt32 pixel = h.bits == 16 ? LE16(row + 2 * x) : LE32(row + 4 * x);
            px[0] = h.masks[3] ? Component(pixel, h.masks[3]) : 0xFF;
            px[1] = Component(pixel, h.masks[0]);
            px[2] = Component(pixel, h.masks[1]);
            px[3] = Component(pixel, h.masks[2]);
            break;
          }
        }
      }
    }
    return noErr;
  }
};

}  // namespace

const CImageFormat& BmpImageFormat() {
  static const CBmpFormat format;
  return format;
}

}  // namespace tlqt
