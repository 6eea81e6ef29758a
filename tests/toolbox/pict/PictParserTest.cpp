// The table-driven reader: results over the fixtures, the byte reader, the opcode table, byte order.
#include <gtest/gtest.h>

#include <string.h>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PictFixtures.h"
#include "PictParser.h"

namespace {

OSErr Parse(const Bytes& b) { return ParsePict(b.data(), UInt32(b.size())); }

Bytes Cut(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); }

TEST(ParsePict, AnswersByPicture) {
  CPictBuilder v2BadFF, v3, notPict;
  v2BadFF.Word(0).Rect4(0, 0, 1, 1).Word(0x0011).Word(0x0200);
  v3.Word(0).Rect4(0, 0, 1, 1).Word(0x0011).Word(0x0300);
  notPict.Word(0).Rect4(0, 0, 1, 1).Word(0x0012).Word(0x02FF);
  CPictBuilder region, negative, polygonTooShort, pattern3;
  region.HeaderV2().Word(0x0001).Word(10).Word(0).Word(0);  // stops inside the region
  negative.HeaderV2().Word(0x00D0).Long(0x80000000).Fill(8);
  polygonTooShort.HeaderV2().Word(0x0070).Word(4).Word(0x00FF);  // under 10: nothing more skipped
  pattern3.HeaderV2().Word(0x0012).Word(3).Fill(8).Word(0x00FF);
  CPictBuilder unknown;  // 0xE5 has no record: a 32-bit length; 0x0C01 24 bytes; 0x80AA nothing
  unknown.HeaderV2().Word(0x00E5).Long(2).Word(0x1234).Word(0x0C01).Fill(24, 0xFF).Word(0x80AA).Word(0x00FF);
  struct Case {
    const char* name;
    Bytes bytes;
    OSErr result;
  } cases[] = {
      {"v1", Fixture("v1-bitmap"), kPictBadVersionErr},
      {"v2 not followed by FF", v2BadFF.fBytes, kPictBadVersionErr},
      {"version 3", v3.fBytes, kPictBadDataErr},
      {"no version opcode", notPict.fBytes, kPictBadDataErr},
      {"under 10 bytes", Bytes(6, 0), eofErr},
      {"only zeros", Bytes(40, 0), kPictBadDataErr},
      {"ends inside a region", region.fBytes, eofErr},
      {"negative 32-bit length", negative.fBytes, kPictNegativeSkipErr},
      {"short polygon size", polygonTooShort.fBytes, noErr},
      {"unknown pattern type", pattern3.fBytes, kPictBadDataErr},
      {"opcodes without records", unknown.fBytes, noErr},
      {"shapes", Fixture("shapes-only"), noErr},
      {"every skip rule", Fixture("skips-packbits8"), noErr},
      {"direct region", Fixture("directrgn-cmp16"), noErr},
      {"compressed image", Fixture("qt-image"), noErr},
      {"ImageMagick", Fixture("imagemagick"), noErr},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.result) << c.name;
}

TEST(ParsePict, ReadsTheFirstPixelMapUpToItsMode) {
  // packbits8: header 40, opcode 2, pixel map 46, table 8 + 256 x 8, rectangles 16, mode 2.
  const Bytes& b = Fixture("packbits8");
  const size_t modeEnd = 40 + 2 + 46 + 8 + 256 * 8 + 16 + 2;
  EXPECT_EQ(Parse(Cut(b, modeEnd)), noErr);
  EXPECT_EQ(Parse(Cut(b, modeEnd - 1)), eofErr);
}

// Mended fault: a BitsRect of a 1-bit bitmap answers 0 so that the walk goes on, but past the
// bitmap's data as the published format lays them out (row bytes, bounds, source and destination
// rectangles, mode, then the rows), instead of stepping back onto its row bytes, which the walk
// would then read as the next opcode.
TEST(ParsePict, BitmapIsPassedOverWithItsRows_MendedFaultInsteadOfSteppingBack) {
  const Bytes& bm = Fixture("bitmap-then-pixmap");
  EXPECT_EQ(Parse(bm), noErr);
  // header 40, opcode 2, row bytes, bounds, rectangles and mode 28, 4 bytes of rows
  EXPECT_EQ(Parse(Cut(bm, 40 + 2 + 28 + 4)), noErr) << "ends after the bitmap";
  EXPECT_EQ(Parse(Cut(bm, 40 + 2 + 28 + 3)), eofErr) << "cut inside its rows";
  EXPECT_EQ(Parse(Cut(bm, 40 + 2 + 28 + 4 + 2 + 46)), eofErr) << "then cut inside the pixel map";
}

// The pixel pattern rows of the opcode table carry no reader; the walk passes over the pattern
// data by the format's rule (type, 1-bit pattern, and a pixel map with its table and rows or an
// RGB colour). Mended fault: rows of fewer than 8 bytes are stored unpacked, rows x row bytes of
// them, and are passed over too instead of being read as opcodes.
TEST(ParsePict, PixelPatternsArePassedOverByTheWalk_MendedFaultShortRowsIncluded) {
  CPictBuilder full, dithered;
  full.HeaderV2().Word(0x0014).Word(1).Fill(8, 0x9A);
  full.PixMap(0x8000 | 2, 2, 2, 0, 0, 8, 1, 8).ColorTable(9, 0, {{0, 0, 0, 0}, {1, 5, 5, 5}});
  full.Word(0x00D0).Word(0x8000).Word(0).Word(0x00FF);  // 2 rows of 2 bytes, here as opcode bytes
  dithered.HeaderV2().Word(0x0012).Word(2).Fill(8, 0x90).Word(0x00D0).Word(0x8000).Word(0).Word(0x00FF);
  EXPECT_EQ(Parse(full.fBytes), noErr);
  EXPECT_EQ(Parse(dithered.fBytes), noErr);
  EXPECT_EQ(Parse(Cut(full.fBytes, full.Size() - 3)), eofErr) << "cut inside the pattern's rows";
}

TEST(DataStream, ReadsBigEndianAndRefusesShortData) {
  const UInt8 bytes[] = {0x81, 0x02, 0x03, 0x04, 0x05};
  DataStream s = {bytes, 0, 5};
  UInt32 u32 = 7;
  SInt16 s16 = 7;
  EXPECT_EQ(s.ReadSInt16(&s16), noErr);
  EXPECT_EQ(s16, SInt16(0x8102));
  EXPECT_EQ(s.ReadUInt32(&u32), eofErr);
  EXPECT_EQ(u32, 7u);  // nothing written on error, position kept
  EXPECT_EQ(s.position, 2u);
  EXPECT_EQ(s.ReadUInt16(), 0x0304);
  EXPECT_EQ(s.ReadUInt16(), 0x0500);  // a missing second byte reads as 0
  EXPECT_EQ(s.ReadUInt16(), 0xFFFF);  // nothing left
  EXPECT_EQ(s.ReadUInt32(), 0xFFFFFFFFu);
  EXPECT_EQ(s.ReadData(nullptr, 1), eofErr);
  EXPECT_EQ(s.Skip(-1), kPictNegativeSkipErr);  // never backwards
  s.position = 0;
  EXPECT_EQ(s.ReadData(nullptr, 5), noErr);  // a null destination only advances
  DataStream none = {nullptr, 0, 10};
  EXPECT_EQ(none.ReadData(nullptr, 1), eofErr);
  EXPECT_EQ(none.ReadData(4, &u32), 0u);
}

TEST(DataStream, ColorTables) {
  CPictBuilder b;
  b.ColorTable(99, 0x8000, {{3, 1, 2, 3}, {9, 4, 5, 6}});
  DataStream s = {b.fBytes.data(), 0, UInt32(b.Size())};
  CTabHandle table = nullptr;
  ASSERT_EQ(s.ReadColorTable(&table), noErr);
  EXPECT_EQ(s.position, b.Size());
  EXPECT_EQ((**table).ctSeed, 99);
  EXPECT_EQ((**table).ctSize, 1);
  EXPECT_EQ((**table).ctTable[1].value, 9);
  EXPECT_EQ((**table).ctTable[1].rgb.blue, 6);
  DisposeHandle(Handle(table));

  // A size of 0xFFFF with two entries of data: short data, nothing allocated.
  CPictBuilder huge;
  huge.Long(1).Word(0).Word(0xFFFF).Fill(16);
  s = {huge.fBytes.data(), 0, UInt32(huge.Size())};
  const long handles = TLMem_LiveHandles();
  table = nullptr;
  EXPECT_EQ(s.ReadColorTable(&table), eofErr);
  EXPECT_EQ(table, nullptr);
  EXPECT_EQ(s.position, 0u);
  s = {b.fBytes.data(), 0, UInt32(b.Size())};
  for (long n : {1L, 2L}) {  // the table itself, then its copy
    TLMem_FailAllocation(n);
    EXPECT_EQ(s.ReadColorTable(&table), memFullErr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(s.position, 0u);
  }
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

TEST(DataStream, PixMapWithoutBaseAddress) {
  CPictBuilder b;
  b.PixMap(0x8000 | 12, 2, 3, 4, 16, 32, 3, 8);
  b.fBytes[42] = 0x12;  // a stored table address
  DataStream s = {b.fBytes.data(), 0, UInt32(b.Size())};
  PixMap pm;
  memset(&pm, 0x55, sizeof pm);
  ASSERT_EQ(s.ReadPixMapNoBaseAddr(&pm), noErr);
  EXPECT_EQ(s.position, 46u);
  EXPECT_EQ(pm.baseAddr, nullptr);
  EXPECT_EQ(UInt16(pm.rowBytes), 0x800C);
  EXPECT_EQ(pm.bounds.bottom, 2);
  EXPECT_EQ(pm.bounds.right, 3);
  EXPECT_EQ(pm.packType, 4);
  EXPECT_EQ(Fixed(pm.hRes), 0x00480000);
  EXPECT_EQ(pm.pixelType, 16);
  EXPECT_EQ(pm.pixelSize, 32);
  EXPECT_EQ(pm.cmpCount, 3);
  EXPECT_EQ(pm.cmpSize, 8);
  EXPECT_EQ(CTabHandle(pm.pmTable), nullptr);
  s = {b.fBytes.data(), 0, 45};
  EXPECT_EQ(s.ReadPixMapNoBaseAddr(&pm), eofErr);
}

TEST(LowPictOpcodes, RecordsInOrderWithTheirLengths) {
  for (int i = 0; i < kLowPictOpcodeCount; ++i)
    EXPECT_EQ(gLowPictOpcodes[i].opcode, UInt32(i < 0xE0 ? i : i - 0xE0 + 0xF0));
  EXPECT_EQ(FindLowPictOpcode(0xE7), nullptr);
  struct Case {
    UInt16 opcode;
    const char* name;
    SInt32 length;
    bool reader;
  } cases[] = {
      {0x00, "NOP", 0, false},          {0x01, "Clip", -1, true},         {0x04, "TxFace", 1, false},
      {0x12, "BkPixPat", -1, false},    {0x17, "Reserved", -4, false},    {0x24, "Reserved", -2, false},
      {0x2C, "fontName", -2, false},    {0x2D, "lineJustify", 10, false}, {0x2E, "glyphState", 8, false},
      {0x2F, "Reserved", -2, false},    {0x34, "fillRect", 8, false},     {0x3C, "fillSameRect", 0, false},
      {0x61, "paintArc", 12, false},    {0x69, "paintSameArc", 4, false}, {0x71, "paintPoly", -1, true},
      {0x83, "invertRgn", -1, true},    {0x90, "BitsRect", -1, true},     {0x95, "Reserved", -2, false},
      {0x9B, "DirectBitsRgn", -1, true}, {0xA0, "ShortComment", 2, false}, {0xA1, "LongComment", -1, true},
      {0x14, "FillPixPat", -1, false},  {0x19, "Reserved", -4, false},    {0x9C, "Reserved", -2, false},
      {0xA2, "Reserved", -2, false},    {0xAF, "Reserved", -2, false},    {0xB0, "Reserved", 0, false},
      {0xB1, "Reserved", -4, false},    {0xC0, "Reserved", -4, false},    {0xCE, "Reserved", -4, false},
      {0xCF, "Reserved", 0, false},     {0xD0, "Reserved", -3, false},    {0xFE, "Reserved", -3, false},
      {0xFF, "OpEndPic", 2, false},
  };
  for (const Case& c : cases) {
    const PictOpDef* def = FindLowPictOpcode(c.opcode);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->name, c.name) << std::hex << c.opcode;
    EXPECT_EQ(def->length, c.length) << std::hex << c.opcode;
    EXPECT_EQ(def->reader != nullptr, c.reader) << std::hex << c.opcode;
  }
}

// Mended fault: the published PICT format gives the reserved opcodes 0xA3-0xAE a 16-bit data
// length and 0xD1-0xDF and 0xF0-0xFD a 32-bit one, so that a reader passes over them. Their rows
// carry those lengths instead of "undefined, no data", which would make the walk read the length
// and the data as opcodes.
TEST(LowPictOpcodes, ReservedRangesCarryTheirLengths_MendedFaultInsteadOfUndefined) {
  struct Case {
    UInt16 opcode;
    SInt32 length;
  } cases[] = {{0xA3, -2}, {0xA8, -2}, {0xAE, -2}, {0xD1, -3}, {0xD8, -3}, {0xDF, -3}, {0xF0, -3}, {0xFD, -3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.opcode);
    const PictOpDef* def = FindLowPictOpcode(c.opcode);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->length, c.length);
    EXPECT_EQ(def->reader, nullptr);
    // Data that, read as opcodes, give a negative length (0x00D0 0x80000000).
    CPictBuilder b;
    b.HeaderV2().Word(c.opcode);
    if (c.length == -2) {
      b.Word(0x00D0).Long(0x80000000).Fill(0xD0 - 4);
    } else {
      b.Long(8).Word(0).Word(0x00D0).Long(0x80000000);
    }
    b.Word(0x00FF);
    EXPECT_EQ(Parse(b.fBytes), noErr);
  }
}

TEST(Swappe, EachFieldByItsWidth) {
  PixMap pm;
  UInt8* raw = reinterpret_cast<UInt8*>(&pm);
  for (size_t i = 0; i < sizeof pm; ++i) raw[i] = UInt8(i);
  SwappePixMap(&pm);
  // Field widths in order: 4, 2, 2 x 4, 2, 2, 4, 4, 4, 2, 2, 2, 2, 4, 4, 4.
  const int widths[] = {4, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 2, 2, 2, 2, 4, 4, 4};
  size_t at = 0;
  for (int w : widths) {
    for (int k = 0; k < w; ++k) EXPECT_EQ(raw[at + size_t(k)], UInt8(at + size_t(w - 1 - k))) << at;
    at += size_t(w);
  }
  EXPECT_EQ(at, sizeof pm);
  ColorTable t = {0x01020304, 0x0506, 0x0708, {}};
  SwappePalette(&t);
  EXPECT_EQ(UInt32(t.ctSeed), 0x04030201u);
  EXPECT_EQ(t.ctFlags, 0x0605);
  EXPECT_EQ(t.ctSize, 0x0807);
}

}  // namespace
