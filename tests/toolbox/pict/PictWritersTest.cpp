// Pixel maps written as pictures: layout, pixels read back, memory failures.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PictFixtures.h"
#include "PictProbes.h"
#include "PictParser.h"
#include "PictWriters.h"
#include "QDOffscreen.h"

namespace {

// A fixed function of the index, so every run fills the same pixels and a failure can be repeated.
// The unsigned product wraps, and the shift drops the low bits, which follow a simple pattern.
// Index 0 gives 0; index 1 gives 20737779, whose low byte is 0xF3.
UInt32 Noise(UInt32 i) { return (i * 2654435761u) >> 7; }

// A pixel map over caller-owned pixels, of any depth (24 bits included).
struct COwnPixMap {
  // The pixel map is filled in by hand, so a test can have 24-bit pixels, its own row stride or a
  // missing table. A direct depth ignores withTable, and a missing table leaves pmTable null
  // because the handle starts cleared.
  COwnPixMap(int depth, int width, int height, int stride, bool withTable = true) {
    pixels.resize(size_t(stride * height));
    // Padding bytes and the unused first byte of 32-bit pixels get noise too, so a writer that let
    // them into the pixel values would be caught.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = UInt8(Noise(UInt32(i)) & (i % 3 ? 0xFF : 0x0F));
    handle = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    PixMap& pm = **handle;
    // The map points straight into the vector, so pixels must not be resized after this.
    pm.baseAddr = reinterpret_cast<Ptr>(pixels.data());
    // The high bit marks a PixMap rather than a BitMap. Readers of the field must mask it off, as
    // Expected does.
    pm.rowBytes = SInt16(0x8000 | stride);
    pm.bounds = {0, 0, SInt16(height), SInt16(width)};
    // 72 dots per inch as a 16.16 fixed-point number.
    pm.hRes = pm.vRes = 0x00480000;
    pm.pixelType = depth > 8 ? RGBDirect : 0;
    pm.pixelSize = SInt16(depth);
    pm.cmpCount = depth > 8 ? 3 : 1;
    // A 16-bit pixel has three components of 5 bits and one spare bit; 24 and 32 bits both have
    // components of 8. An indexed pixel is a single component as wide as the pixel.
    pm.cmpSize = SInt16(depth == 16 ? 5 : depth > 16 ? 8 : depth);
    if (depth <= 8 && withTable) {
      const int n = 1 << depth;
      // Eight bytes of seed, flags and size come before eight bytes for each entry: 2056 bytes at
      // 8 bits.
      table = reinterpret_cast<CTabHandle>(NewHandleClear(Size(8 + 8 * n)));
      (**table).ctSeed = 4321;
      (**table).ctSize = SInt16(n - 1);
      // The values run backwards, from n down to 1, so they never match what the picture must
      // hold. A writer that copied them instead of numbering the entries would fail the table
      // check.
      for (int i = 0; i < n; ++i) (**table).ctTable[i] = {SInt16(n - i), {UInt16(i * 100), UInt16(i), UInt16(~i)}};
      pm.pmTable = table;
    }
  }
  ~COwnPixMap() {
    // Disposing of the PixMap handle frees only that block, so the table needs its own call. The
    // vector frees the pixels.
    DisposeHandle(Handle(handle));
    if (table) DisposeHandle(Handle(table));
  }
  // The pixel value the picture should hold at (x, y).
  UInt32 Expected(int x, int y) const {
    const PixMap& pm = **handle;
    const UInt8* row = pixels.data() + (pm.rowBytes & 0x3FFF) * y;
    const int d = pm.pixelSize;
    // Pixels fill a byte from its high bits down, and no pixel crosses a byte because these depths
    // divide 8. At 2 bits, x = 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
    if (d <= 8) return (row[x * d / 8] >> (8 - d - x * d % 8)) & ((1 << d) - 1);
    if (d == 16) return UInt32(row[2 * x] << 8 | row[2 * x + 1]);
    if (d == 24) return UInt32(row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]);
    // Byte 0 of the four is skipped, so 24-bit and 32-bit pixels both give red, green and blue in
    // the low 24 bits and compare alike.
    return UInt32(row[4 * x + 1] << 16 | row[4 * x + 2] << 8 | row[4 * x + 3]);
  }
  std::vector<UInt8> pixels;
  PixMapHandle handle = nullptr;
  CTabHandle table = nullptr;
};

// Rounds a row up to whole 4-byte units: 100 pixels of 1 bit need 131 / 32 = 4 units, or 16 bytes.
int Stride(int depth, int width) { return ((width * depth + 31) / 32) * 4; }

UInt32 Be16(const UInt8* p) { return UInt32(p[0] << 8 | p[1]); }

// The first four fields are the input, the last four what the picture must say.
struct WriteCase {
  int depth, width, height, pack;
  int opcode, packType, rowBytes, pixelSize;
};

TEST(PixMapToPicture, LayoutAndPixelsReadBack) {
  // Indexed rows of up to 8 bytes here use 0x90 and longer ones 0x98, whatever the pack argument.
  // Direct maps use 0x9A, with rows cut to the width: five 16-bit pixels lie 12 bytes apart in
  // memory but take 10 in the picture. Pack chooses between types 4 and 2 for 32-bit pixels,
  // except that a 4-byte row gets type 1. A 24-bit map is written as 32-bit.
  const WriteCase cases[] = {
      {8, 5, 3, 0, 0x90, 1, 8, 8},       {8, 9, 3, 0, 0x98, 0, 12, 8},
      {8, 300, 2, 1, 0x98, 0, 300, 8},   {1, 5, 4, 0, 0x90, 1, 4, 1},
      {1, 100, 3, 0, 0x98, 0, 16, 1},    {2, 7, 2, 0, 0x90, 1, 4, 2},
      {4, 17, 2, 0, 0x98, 0, 12, 4},     {16, 5, 3, 0, 0x9A, 1, 10, 16},
      {16, 1, 2, 1, 0x9A, 1, 2, 16},     {32, 100, 3, 1, 0x9A, 4, 400, 32},
      {32, 5, 3, 1, 0x9A, 4, 20, 32},    {32, 5, 3, 0, 0x9A, 2, 20, 32},
      {32, 1, 2, 1, 0x9A, 1, 4, 32},     {24, 7, 3, 1, 0x9A, 4, 28, 32},
      {24, 7, 3, 0, 0x9A, 2, 28, 32},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.depth << " bits, " << c.width << " wide, pack " << c.pack);
    // 24-bit rows are padded only to an even length: 7 pixels take 21 bytes, so the stride is 22.
    const int stride = c.depth == 24 ? (3 * c.width + 1) & ~1 : Stride(c.depth, c.width);
    COwnPixMap src(c.depth, c.width, c.height, stride);
    PicHandle pic = nullptr;
    ASSERT_EQ(PixMapToPicture(src.handle, &pic, SInt16(c.pack)), noErr);
    const UInt8* p = reinterpret_cast<const UInt8*>(*pic);
    const size_t size = size_t(GetHandleSize(Handle(pic)));
    // The version opcode and the start of the extended header, up to the horizontal resolution.
    // They follow the 2-byte size and 8-byte frame, hence offset 10.
    const UInt8 fixed[] = {0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x48, 0x00, 0x00};
    EXPECT_EQ(memcmp(p + 10, fixed, sizeof fixed), 0);
    EXPECT_EQ(Be16(p + 6), UInt32(c.height));
    EXPECT_EQ(Be16(p + 8), UInt32(c.width));
    EXPECT_EQ(Be16(p + 40), 0x001Eu);
    EXPECT_EQ(Be16(p + 42), 0x0001u);
    // The clip region is a plain rectangle: 10 bytes from offset 44, which puts the bits opcode at
    // 54.
    EXPECT_EQ(Be16(p + 44), 10u);
    EXPECT_EQ(Be16(p + 54), UInt32(c.opcode));
    // The handle is six bytes longer than the picture data. The size word leaves them out, and so
    // does the length passed to each reader below.
    EXPECT_EQ(Be16(p), (size - 6) & 0xFFFF);
    for (size_t i = size - 6; i < size; ++i) EXPECT_EQ(p[i], 0) << "slack bytes are zero";

    const DecodedPict d = DecodeWrittenPict(p, size - 6);
    ASSERT_EQ(d.error, "");
    // The data must end two bytes after endOffset, so stray bytes behind the picture fail here.
    EXPECT_EQ(d.endOffset + 2, size - 6);
    EXPECT_EQ(d.packType, c.packType);
    EXPECT_EQ(d.rowBytes, c.rowBytes);
    EXPECT_EQ(d.pixelSize, c.pixelSize);
    EXPECT_EQ(d.cmpCount, c.depth > 8 ? 3 : 1);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(d.pixels[size_t(y * c.width + x)], src.Expected(x, y)) << x << "," << y;
    if (c.depth <= 8) {
      ASSERT_EQ(d.table.size(), size_t(1) << c.depth);
      for (size_t i = 0; i < d.table.size(); ++i) {
        EXPECT_EQ(d.table[i][0], int(i)) << "values are the indexes";
        EXPECT_EQ(d.table[i][1], int(i * 100));
      }
      // The walk finds the same table.
      SInt32 seed = 0;
      CTabHandle table = nullptr;
      HackPictGetColorTableInfo(*pic, UInt32(size - 6), &seed, &table);
      EXPECT_EQ(seed, 4321);
      ASSERT_NE(table, nullptr);
      EXPECT_EQ((**table).ctSize + 1, int(d.table.size()));
      DisposeHandle(Handle(table));
    }
    EXPECT_EQ(ParsePict(*pic, UInt32(size - 6)), noErr);
    DisposeHandle(Handle(pic));
  }
}

TEST(PixMapToPicture, FromGraphicsWorldsAndIntoAGivenHandle) {
  for (short depth : {1, 8, 16, 32}) {
    SCOPED_TRACE(depth);
    GWorldPtr world = nullptr;
    const Rect bounds = {0, 0, 4, 9};
    ASSERT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
    PixMapHandle pm = GetGWorldPixMap(world);
    // The pixels must stay locked while base is in use, since an unlocked block may move.
    ASSERT_TRUE(LockPixels(pm));
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    for (long i = 0; i < rowBytes * 4; ++i) base[i] = UInt8(Noise(UInt32(i)));
    // Three bytes are too few for any picture, so the writer has to resize this handle.
    PicHandle pic = reinterpret_cast<PicHandle>(NewHandle(3));
    PicHandle given = pic;
    ASSERT_EQ(PixMapToPicture(pm, &pic, 1), noErr);
    EXPECT_EQ(pic, given) << "a handle already there is reused";
    const size_t size = size_t(GetHandleSize(Handle(pic))) - 6;
    const DecodedPict d = DecodeWrittenPict(reinterpret_cast<UInt8*>(*pic), size);
    ASSERT_EQ(d.error, "");
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x) {
        const UInt8* row = base + rowBytes * y;
        UInt32 want;
        if (depth == 1) want = (row[x / 8] >> (7 - x % 8)) & 1;
        else if (depth == 8) want = row[x];
        else if (depth == 16) want = Be16(row + 2 * x);
        else want = UInt32(row[4 * x + 1] << 16 | row[4 * x + 2] << 8 | row[4 * x + 3]);
        ASSERT_EQ(d.pixels[size_t(y * 9 + x)], want) << x << "," << y;
      }
    DisposeHandle(Handle(pic));
    UnlockPixels(pm);
    DisposeGWorld(world);
  }
}

TEST(PixMapToPicture, SizeWordHoldsTheLowSixteenBits) {
  COwnPixMap src(8, 300, 240, 300);
  PicHandle pic = nullptr;
  ASSERT_EQ(PixMapToPicture(src.handle, &pic, 0), noErr);
  const long total = GetHandleSize(Handle(pic)) - 6;
  // Guards the test itself: a total that fitted in 16 bits would prove nothing. A total of 70000,
  // for example, would be stored as 4464.
  ASSERT_GT(total, 65536);
  EXPECT_EQ(Be16(reinterpret_cast<UInt8*>(*pic)), UInt32(total % 65536));
  DisposeHandle(Handle(pic));
}

TEST(PixMapToPicture, BadPixelMapsAndMemoryFailures) {
  PicHandle pic = nullptr;
  EXPECT_EQ(PixMapToPicture(nullptr, &pic, 0), paramErr);
  // Built at a valid depth and spoiled afterwards, so the pixel size is the only thing wrong.
  COwnPixMap three(8, 4, 2, 4);
  (**three.handle).pixelSize = 3;
  EXPECT_EQ(PixMapToPicture(three.handle, &pic, 0), paramErr);
  COwnPixMap noTable(8, 4, 2, 4, false);
  EXPECT_EQ(PixMapToPicture(noTable.handle, &pic, 0), paramErr);
  COwnPixMap empty(32, 4, 2, 16);
  (**empty.handle).bounds.right = 0;
  EXPECT_EQ(PixMapToPicture(empty.handle, &pic, 0), paramErr);
  EXPECT_EQ(pic, nullptr);

  // Every allocation of every writer fails in turn: memFullErr, nothing leaked, no picture.
  for (int depth : {8, 16, 32}) {
    COwnPixMap src(depth, 20, 3, Stride(depth, 20));
    // Each round makes a later allocation fail. Once n exceeds the number the writer makes, the
    // call succeeds and the loop ends.
    for (long n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << depth << " bits, allocation " << n);
      const long handles = TLMem_LiveHandles(), ptrs = TLMem_LivePtrs();
      TLMem_FailAllocation(n);
      const OSErr err = PixMapToPicture(src.handle, &pic, 1);
      // Switched off at once, so that no allocation outside the writer can be the one that fails.
      TLMem_FailAllocation(0);
      if (err == noErr) {
        DisposeHandle(Handle(pic));
        pic = nullptr;
        break;
      }
      EXPECT_EQ(err, memFullErr);
      EXPECT_EQ(pic, nullptr);
      EXPECT_EQ(TLMem_LiveHandles(), handles);
      EXPECT_EQ(TLMem_LivePtrs(), ptrs);
      // Stops the loop if the writer still reports failure at the tenth round, which could
      // otherwise go on without end.
      ASSERT_LT(n, 10);
    }
  }
}

}  // namespace

namespace {

// The written pictures played by QuickDraw give the source world's colours back, packed or not,
// at widths whose rows end inside a byte, a word and a long.
TEST(PixMapToPicture, PicturesDrawBackTheWorldsPixels) {
  for (short depth : {1, 2, 4, 8, 16, 32})
    for (short width : {5, 9, 100})
      for (SInt16 pack : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << depth << " bits, " << width << " wide, pack " << pack);
        GWorldPtr world = nullptr, out = nullptr;
        const Rect bounds = {0, 0, 3, width};
        ASSERT_EQ(NewGWorld(&world, depth, &bounds, nullptr, nullptr, 0), noErr);
        ASSERT_EQ(NewGWorld(&out, 32, &bounds, nullptr, nullptr, 0), noErr);
        PixMapHandle pm = GetGWorldPixMap(world);
        ASSERT_TRUE(LockPixels(pm));
        UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
        const long rowBytes = GetPixRowBytes(pm);
        for (long i = 0; i < rowBytes * 3; ++i) base[i] = UInt8(Noise(UInt32(i)) >> (i % 2 ? 0 : 4));
        PicHandle pic = nullptr;
        ASSERT_EQ(PixMapToPicture(pm, &pic, pack), noErr);
        CGrafPtr savedPort = nullptr;
        GDHandle savedDevice = nullptr;
        // DrawPicture and GetCPixel work on the current port, so the old one is saved here. It is
        // restored before the worlds are disposed of, or the current port would be left pointing
        // at a freed world.
        GetGWorld(&savedPort, &savedDevice);
        SetGWorld(out, nullptr);
        // Drawn into a rectangle of the picture's own size, so nothing is scaled and pixels can be
        // compared one to one.
        DrawPicture(pic, &bounds);
        EXPECT_EQ(QDError(), noErr);
        for (short y = 0; y < 3; ++y)
          for (short x = 0; x < width; ++x) {
            RGBColor want, got;
            SetGWorld(world, nullptr);
            GetCPixel(x, y, &want);
            SetGWorld(out, nullptr);
            GetCPixel(x, y, &got);
            // The target world keeps 8 bits of each component, so only the high bytes can be
            // compared: 0x1234 and 0x1212 count as equal.
            ASSERT_TRUE(want.red >> 8 == got.red >> 8 && want.green >> 8 == got.green >> 8 &&
                        want.blue >> 8 == got.blue >> 8)
                << x << "," << y;
          }
        SetGWorld(savedPort, savedDevice);
        DisposeHandle(Handle(pic));
        UnlockPixels(pm);
        DisposeGWorld(world);
        DisposeGWorld(out);
      }
}

// ImageMagick (when installed) reads a written picture, behind a file's 512-byte header, with
// the size and colours of the pixel map.
TEST(PixMapToPicture, ImageMagickReadsThem) {
  const char* convert = "/usr/bin/convert-im6";
  if (access(convert, X_OK) != 0) GTEST_SKIP() << "no ImageMagick";
  COwnPixMap src(32, 7, 3, 28);
  PicHandle pic = nullptr;
  ASSERT_EQ(PixMapToPicture(src.handle, &pic, 1), noErr);
  // A writable array, because mkdtemp replaces the six X characters in place.
  char dir[] = "/tmp/tlpictXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string pict = std::string(dir) + "/w.pict", ppm = std::string(dir) + "/w.ppm";
  {
    FILE* f = fopen(pict.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<UInt8> header(512, 0);
    fwrite(header.data(), 1, header.size(), f);
    fwrite(*pic, 1, size_t(GetHandleSize(Handle(pic))) - 6, f);
    fclose(f);
  }
  DisposeHandle(Handle(pic));
  // The PICT: prefix names the input format, and -compress none asks for a plain text PPM, which
  // fscanf can read below.
  const std::string command = std::string(convert) + " PICT:" + pict + " -compress none " + ppm + " 2>/dev/null";
  ASSERT_EQ(system(command.c_str()), 0);
  FILE* f = fopen(ppm.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char magic[3] = {};
  int w = 0, h = 0, max = 0;
  ASSERT_EQ(fscanf(f, "%2s %d %d %d", magic, &w, &h, &max), 4);
  EXPECT_STREQ(magic, "P3");
  EXPECT_EQ(w, 7);
  EXPECT_EQ(h, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      int r = 0, g = 0, b = 0;
      ASSERT_EQ(fscanf(f, "%d %d %d", &r, &g, &b), 3);
      const UInt32 want = src.Expected(x, y);
      // Samples are scaled from the file's own maximum to 0 to 255, so 16-bit output works too:
      // 43947 of 65535 gives 171.
      EXPECT_EQ(UInt32(r * 255 / max), want >> 16) << x << "," << y;
      EXPECT_EQ(UInt32(g * 255 / max), (want >> 8) & 0xFF);
      EXPECT_EQ(UInt32(b * 255 / max), want & 0xFF);
    }
  fclose(f);
  remove(pict.c_str());
  remove(ppm.c_str());
  // The directory must be empty before rmdir can remove it, so both files go first.
  rmdir(dir);
}

}  // namespace
