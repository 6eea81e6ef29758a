/*
 * Assembles PICT byte streams field by field and, separately, takes one bits opcode apart again
 * into plain pixel values. The builder methods append to one buffer and return the builder, so
 * call order is byte order and nothing is patched afterwards; lengths are written by hand or from
 * a nested builder that is already finished. The finished pictures are collected once into a
 * shared list and looked up by name. The decoder walks a bounded reader whose failure flag stays
 * set, so most steps read on unchecked and the flag is tested at the end.
 */
#include "PictFixtures.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

// Appends exactly 40 bytes, so the first opcode after it lies at offset 40; callers that slice or
// patch pictures count on this.
CPictBuilder& CPictBuilder::HeaderV2(int height, int width) {
  Word(0).Rect4(0, 0, height, width).Word(0x0011).Word(0x02FF).Word(0x0C00);
  Long(0xFFFE0000).Long(0x00480000).Long(0x00480000).Rect4(0, 0, height, width).Long(0);
  return *this;
}

CPictBuilder& CPictBuilder::HeaderV1(int height, int width) {
  return Word(0).Rect4(0, 0, height, width).Byte(0x11).Byte(0x01);
}

// Writes no base address: direct pixel opcodes must put those four bytes in front themselves, as
// Direct32 does.
CPictBuilder& CPictBuilder::PixMap(int rowBytes, int height, int width, int packType, int pixelType,
                                   int pixelSize, int cmpCount, int cmpSize) {
  Word(rowBytes).Rect4(0, 0, height, width).Word(0).Word(packType).Long(0);
  Long(0x00480000).Long(0x00480000).Word(pixelType).Word(pixelSize).Word(cmpCount).Word(cmpSize);
  return Long(0).Long(0).Long(0);
}

// The stored size is the entry count less one, so 256 entries give 255 and an empty list would
// give 0xFFFF. Each entry needs four numbers: value, red, green, blue.
CPictBuilder& CPictBuilder::ColorTable(UInt32 seed, int flags, const std::vector<std::vector<int>>& entries) {
  Long(seed).Word(flags).Word(int(entries.size()) - 1);
  for (const auto& e : entries) Word(e[0]).Word(e[1]).Word(e[2]).Word(e[3]);
  return *this;
}

namespace {

// Opcodes of every skip rule, each with data to pass over.
void AddSkippedOpcodes(CPictBuilder& b) {
  b.Word(0x001E);                                                  // default highlight
  b.Word(0x0001).Word(10).Rect4(0, 0, 2, 3);                       // clip region
  b.Word(0x00A0).Word(100);                                        // short comment
  b.Word(0x00A1).Word(200).Word(5).Fill(5, 0x98).Align();          // long comment
  b.Word(0x0022).Word(1).Word(1).Byte(1).Byte(1);                  // short line
  b.Word(0x0028).Word(1).Word(2).Byte(3).Fill(3, 'a').Align();     // long text
  b.Word(0x0029).Byte(4).Byte(2).Fill(2, 'b');                     // DH text
  b.Word(0x002B).Byte(1).Byte(1).Byte(1).Fill(1, 'c');             // DHDV text
  b.Word(0x002C).Word(6).Word(3).Byte(4).Fill(3, 'F');             // font name (length word)
  b.Word(0x0070).Word(18).Rect4(0, 0, 2, 3).Long(0).Long(0x00020003);  // polygon
  b.Word(0x0012).Word(2).Fill(8, 0x90).Word(1).Word(2).Word(3);   // dithered pixel pattern
  b.Word(0x0013).Word(1).Fill(8, 0x9A);                            // full pixel pattern
  b.PixMap(0x8000 | 2, 2, 2, 0, 0, 8, 1, 8).ColorTable(9, 0, {{0, 0, 0, 0}, {1, 5, 5, 5}});
  b.Fill(4, 0x91);                                                 // 2 rows of 2 bytes
  b.Word(0x00A5).Word(4).Fill(4, 0x9B);                            // reserved, 16-bit length
  b.Word(0x00D0).Long(6).Fill(6, 0x99);                            // reserved, 32-bit length
  b.Word(0x0100).Fill(2, 0x9A);                                    // reserved, 2 x high byte
  b.Word(0x8000);                                                  // reserved, no data
  b.Word(0x8100).Long(3).Fill(3, 0x98).Align();                    // reserved, 32-bit length
  b.Word(0x00B5);                                                  // reserved, no data
  b.Word(0x0031).Rect4(0, 0, 1, 1);                                // paint rect
}

// With flags set every value is 7. Without them the value equals the position, except entry 5,
// which holds 300, so position and value can be told apart. Multiplying by 257 spreads 0 to 255
// over 0 to 65535.
std::vector<std::vector<int>> Ramp(int count, int flags) {
  std::vector<std::vector<int>> t;
  for (int i = 0; i < count; ++i) t.push_back({flags ? 7 : (i == 5 ? 300 : i), i * 257, 0, 65535 - i * 257});
  return t;
}

Bytes PackBits8(int flags, bool skips) {
  CPictBuilder b;
  b.HeaderV2();
  if (skips) AddSkippedOpcodes(b);
  b.Word(0x0098).PixMap(0x8000 | 4, 2, 3, 0, 0, 8, 1, 8).ColorTable(77, flags, Ramp(256, flags));
  // Rows of 4 bytes are below the 8-byte packing limit, so the two rows are stored as 8 plain
  // bytes without counts.
  b.Rect4(0, 0, 2, 3).Rect4(0, 0, 2, 3).Word(0).Fill(8, 5).Word(0x00FF);
  return b.fBytes;
}

Bytes Direct32(UInt16 opcode, int cmpSize) {
  CPictBuilder b;
  b.HeaderV2().Word(0x0001).Word(10).Rect4(0, 0, 2, 3);
  b.Word(opcode).Long(0xFF).PixMap(0x8000 | 12, 2, 3, 1, 16, 32, 3, cmpSize);
  b.Rect4(0, 0, 2, 3).Rect4(0, 0, 2, 3).Word(0);
  // Only the region form of the opcode carries a mask region, and it sits between the mode and the
  // rows.
  if (opcode == 0x009B) b.Word(10).Rect4(0, 0, 2, 3);
  b.Fill(24, 0x40).Word(0x00FF);
  return b.fBytes;
}

Bytes QuickTimeImage(int depth, int clutID) {
  CPictBuilder d;  // the image description, with its colour table when clutID is 0
  const int tableSize = clutID == 0 ? 8 + 2 * 8 : 0;
  // The size field covers the 86 fixed bytes plus any table: 110 with two entries (8 + 2 x 8), 86
  // without. It has to agree with what is appended below.
  d.Long(86 + tableSize).Long('raw ').Long(0).Word(0).Word(1).Word(0).Word(0).Long('appl');
  d.Long(0).Long(512).Word(3).Word(2).Long(0x00480000).Long(0x00480000).Long(6).Word(1);
  d.Byte(3).Fill(31, 'r').Word(depth).Word(clutID);
  if (clutID == 0) d.ColorTable(55, 0, {{0, 0xFFFF, 0xFFFF, 0xFFFF}, {1, 0x1111, 0x2222, 0x3333}});
  CPictBuilder body;
  // The version word is followed by an identity matrix of nine longs: 1.0 is 0x00010000 in the
  // first two diagonal places and 0x40000000 in the last, which has 30 fraction bits.
  body.Word(0).Long(0x00010000).Long(0).Long(0).Long(0).Long(0x00010000).Long(0).Long(0).Long(0).Long(0x40000000);
  // The zero matte and mask sizes mean no such data follows, so the description starts 68 bytes
  // into the body. The 6 bytes at the end are the image data, the size the description states.
  body.Long(0).Rect4(0, 0, 0, 0).Word(0).Rect4(0, 0, 2, 3).Long(0).Long(0).Append(d.fBytes).Fill(6, 0x33);
  CPictBuilder b;
  b.HeaderV2().Word(0x00A0).Word(1).Word(0x8200).Long(UInt32(body.Size())).Append(body.fBytes).Align().Word(0x00FF);
  return b.fBytes;
}

Bytes ImageMagickFixture() {
  const char* source = getenv("TAVLIN_SOURCE");
  const std::string path = std::string(source ? source : ".") + "/tests/toolbox/pict/fixtures/gradient.pict";
  std::ifstream in(path, std::ios::binary);
  Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A missing file also reads as empty and ends here, so the caller leaves this picture out
  // instead of failing.
  if (file.size() <= 512) return {};
  return Bytes(file.begin() + 512, file.end());  // the PICT data after the file header
}

std::vector<PictFixture> MakeFixtures() {
  std::vector<PictFixture> all;
  all.push_back({"packbits8", PackBits8(0, false)});
  all.push_back({"skips-packbits8", PackBits8(0, true)});
  all.push_back({"device-table", PackBits8(0x8000, false)});
  all.push_back({"direct32-cmp16", Direct32(0x009A, 16)});
  all.push_back({"direct32-cmp8", Direct32(0x009A, 8)});
  all.push_back({"directrgn-cmp16", Direct32(0x009B, 16)});
  all.push_back({"qt-image", QuickTimeImage(8, 0)});
  all.push_back({"qt-grey", QuickTimeImage(40, 40)});
  {
    CPictBuilder b;
    // Version 1 opcodes are single bytes with no even alignment, hence Byte where the other
    // pictures use Word.
    b.HeaderV1().Byte(0x01).Word(10).Rect4(0, 0, 2, 3).Byte(0xA0).Word(7);
    b.Byte(0x90).Word(2).Rect4(0, 0, 2, 3).Rect4(0, 0, 2, 3).Rect4(0, 0, 2, 3).Word(0).Fill(4, 0xA0).Byte(0xFF);
    all.push_back({"v1-bitmap", b.fBytes});
  }
  {
    CPictBuilder b;  // a 1-bit bitmap, then an indexed pixel map
    b.HeaderV2().Word(0x0090).Word(2).Rect4(0, 0, 2, 3).Rect4(0, 0, 2, 3).Rect4(0, 0, 2, 3).Word(0).Fill(4, 0xC0);
    const Bytes indexed = PackBits8(0, false);
    // Dropping the 40 header bytes leaves the second picture starting at its 0x0098 opcode, which
    // directly follows the bitmap's rows.
    b.Append(Bytes(indexed.begin() + 40, indexed.end()));
    all.push_back({"bitmap-then-pixmap", b.fBytes});
  }
  {
    CPictBuilder b;
    b.HeaderV2().Word(0x0031).Rect4(0, 0, 1, 1).Word(0x0020).Long(0).Long(0x00010001);
    b.Word(0x0081).Word(10).Rect4(0, 0, 2, 3).Word(0x00FF);
    all.push_back({"shapes-only", b.fBytes});
  }
  if (Bytes im = ImageMagickFixture(); !im.empty()) all.push_back({"imagemagick", im});
  return all;
}

}  // namespace

const std::vector<PictFixture>& AllFixtures() {
  // Built on the first call and kept until the program ends, so references handed out by Fixture
  // stay valid.
  static const std::vector<PictFixture> fixtures = MakeFixtures();
  return fixtures;
}

const Bytes& Fixture(const std::string& name) {
  for (const auto& f : AllFixtures())
    if (f.name == name) return f.bytes;
  throw std::runtime_error("no fixture " + name);
}

// ---- reference decoder ----

namespace {

struct CReader {
  const UInt8* p;
  size_t size, pos = 0;
  bool ok = true;
  // Past the end this returns 0, clears ok and leaves pos alone. Code that moves pos directly
  // needs no check of its own, because the next read catches an overrun.
  UInt32 Byte() { if (pos >= size) { ok = false; return 0; } return p[pos++]; }
  // The high byte is read in its own statement: in a single expression the order of the two Byte
  // calls would not be fixed.
  UInt32 Word() { UInt32 v = Byte() << 8; return v | Byte(); }
  UInt32 Long() { UInt32 v = Word() << 16; return v | Word(); }
};

// Expands PackBits data: a count n from 0 up copies n + 1 bytes, a negative one repeats the next
// byte 1 - n times, and -128 does nothing. For example 0xFE 0x05 is n = -2 and gives three 5s. The
// row passes only if it uses exactly packedSize bytes and yields exactly want.
bool Unpack(CReader& r, size_t packedSize, size_t want, std::vector<UInt8>* out) {
  const size_t end = r.pos + packedSize;
  while (r.pos < end && r.ok) {
    const int n = SInt8(r.Byte());
    if (n >= 0) {
      for (int i = 0; i <= n; ++i) out->push_back(UInt8(r.Byte()));
    } else if (n != -128) {
      const UInt8 v = UInt8(r.Byte());
      out->insert(out->end(), size_t(1 - n), v);
    }
  }
  return r.ok && r.pos == end && out->size() == want;
}

}  // namespace

DecodedPict DecodeWrittenPict(const UInt8* data, size_t size) {
  DecodedPict d;
  CReader r{data, size};
  // The bits opcode is taken from this fixed offset and nothing before it is examined. Pictures
  // with another lead-in do not fit: Direct32, for one, has its opcode at 52.
  r.pos = 54;
  d.opcode = int(r.Word());
  if (d.opcode == 0x9A) r.Long();
  // The top bit marks a pixel map and is not part of the row length, so 0x800C gives 12.
  d.rowBytes = int(r.Word() & 0x7FFF);
  const int top = SInt16(r.Word()), left = SInt16(r.Word()), bottom = SInt16(r.Word()), right = SInt16(r.Word());
  d.height = bottom - top;
  d.width = right - left;
  r.Word();
  d.packType = int(r.Word());
  r.Long(), r.Long(), r.Long(), r.Word();
  d.pixelSize = int(r.Word());
  d.cmpCount = int(r.Word());
  d.cmpSize = int(r.Word());
  r.Long(), r.Long(), r.Long();
  if (d.opcode != 0x9A) {
    r.Long(), r.Word();
    const int n = int(r.Word()) + 1;
    for (int i = 0; i < n; ++i) {
      const int v = int(r.Word()), red = int(r.Word()), green = int(r.Word());
      d.table.push_back({v, red, green, int(r.Word())});
    }
  }
  // Passes over the source and destination rectangles and the mode word, 8 + 8 + 2 bytes.
  r.pos += 18;
  for (int y = 0; y < d.height && r.ok; ++y) {
    std::vector<UInt8> row;
    const bool rawRows = d.rowBytes < 8 || d.packType == 1 || d.opcode == 0x90;
    // Pack type 2 stores three bytes per pixel without the unused one and has no row count. Rows
    // under 8 bytes are stored raw whatever the pack type, so they fall through to the next case.
    if (d.packType == 2 && d.rowBytes >= 8) {
      for (int i = 0; i < 3 * d.width; ++i) row.push_back(UInt8(r.Byte()));
    } else if (rawRows) {
      for (int i = 0; i < d.rowBytes; ++i) row.push_back(UInt8(r.Byte()));
    } else {
      // The packed length is a word when a row exceeds 250 bytes and a byte otherwise. Pack type 4
      // expands to component planes, not to rowBytes: 3 components of 10 pixels give 30 bytes,
      // although rowBytes may be 40.
      const size_t count = d.rowBytes > 250 ? r.Word() : r.Byte();
      const size_t want = d.packType == 4 ? size_t(d.cmpCount * d.width) : size_t(d.rowBytes);
      if (!Unpack(r, count, want, &row)) { d.error = "bad packed row " + std::to_string(y); return d; }
    }
    for (int x = 0; x < d.width; ++x) {
      UInt32 v = 0;
      if (d.pixelSize <= 8) {
        const int bit = x * d.pixelSize;
        // Leftmost pixels sit in the highest bits. With 4-bit pixels, x = 3 starts at bit 12: byte
        // 1, shift 8 - 4 - 4 = 0, so the low half is taken.
        v = (row[bit / 8] >> (8 - d.pixelSize - bit % 8)) & ((1 << d.pixelSize) - 1);
      } else if (d.pixelSize == 16) {
        v = UInt32(row[2 * x] << 8 | row[2 * x + 1]);
      } else if (d.packType == 4) {
        // The row holds all reds, then all greens, then all blues, so one pixel's parts lie a full
        // width apart.
        v = UInt32(row[x] << 16 | row[d.width + x] << 8 | row[2 * d.width + x]);
      } else if (d.packType == 2 && d.rowBytes >= 8) {
        v = UInt32(row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]);
      } else {
        // Unpacked pixels take four bytes, and the first, unused one is left out of the value.
        v = UInt32(row[4 * x + 1] << 16 | row[4 * x + 2] << 8 | row[4 * x + 3]);
      }
      d.pixels.push_back(v);
    }
  }
  // Opcodes start on even offsets, so an odd amount of row data is followed by a pad byte.
  if (r.pos & 1) r.Byte();
  d.endOffset = r.pos;
  // Since ok stays false after a failed read, this also reports data that ran out earlier, where
  // zeros were filled in.
  if (!r.ok || r.Word() != 0x00FF) d.error = "no end opcode";
  return d;
}
