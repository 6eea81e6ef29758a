/*
 * Checks flips, quarter turns, inversion, copying and erasing by comparing pixels with the places
 * and colours that the geometry predicts. Image keeps raw pixels in plain memory and lends them
 * out as a PixInfo, so those routines run without a graphics world. World owns a graphics world
 * and moves its pixels to and from an Image, which lets the same comparisons serve pixel maps.
 * Later tests make allocations fail or purge pixels through the TLMem calls. Those settings are
 * global, so a test has to switch a failure off again before it goes on to other work.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "OffscreenUtils.h"
#include "QDOffscreen.h"

namespace {

// A raw image with two padding bytes a row (differing from row to row) so overruns and lost trailing bits
// show; pixel (x, y) holds a value that differs from its neighbours.
struct Image {
  // size is the number of bits in a pixel and used the bytes of a row that hold pixels, rounded
  // up. Ten 1-bit pixels give used = (10 + 7) / 8 = 2 and rowBytes = 4.
  int size, width, height;
  long used, rowBytes;
  std::vector<UInt8> bytes;

  Image(int s, int w, int h) : size(s), width(w), height(h) {
    used = (static_cast<long>(s) * w + 7) / 8;
    rowBytes = used + 2;
    bytes.resize(rowBytes * h);
    // The multiplication is done before the exclusive or: row 0 is filled with 0xA5 and row 1 with
    // 0xA5 ^ 0x3C = 0x99. A flip that carries padding along with the rows changes these bytes.
    for (long i = 0; i < rowBytes * h; ++i) bytes[i] = static_cast<UInt8>(0xA5 ^ (i / rowBytes) * 0x3C);
  }
  // 32 bits need a case of their own, because shifting a 32-bit value by 32 is undefined.
  UInt32 Mask() const { return size >= 32 ? 0xFFFFFFFFu : (1u << size) - 1; }
  // Pixels smaller than a byte are packed with the leftmost in the high bits. At 2 bits, x = 5
  // starts at bit 10, which is byte 1 with a shift of 8 - 2 - 2 = 4. Larger pixels are read with
  // the high byte first.
  UInt32 Get(int x, int y) const {
    const UInt8* row = bytes.data() + y * rowBytes;
    if (size < 8) {
      long bit = static_cast<long>(x) * size;
      return (row[bit / 8] >> (8 - size - bit % 8)) & Mask();
    }
    UInt32 v = 0;
    for (int i = 0; i < size / 8; ++i) v = (v << 8) | row[x * (size / 8) + i];
    return v;
  }
  void Set(int x, int y, UInt32 v) {
    UInt8* row = bytes.data() + y * rowBytes;
    if (size < 8) {
      long bit = static_cast<long>(x) * size;
      int shift = static_cast<int>(8 - size - bit % 8);
      // Clears just this pixel's bits before putting in the new ones, so its neighbours in the
      // same byte are kept.
      row[bit / 8] = static_cast<UInt8>((row[bit / 8] & ~(Mask() << shift)) | ((v & Mask()) << shift));
      return;
    }
    // Goes from the last byte to the first, taking the low byte of v each time, so memory holds
    // the high byte first as Get expects.
    for (int i = size / 8 - 1; i >= 0; --i, v >>= 8) row[x * (size / 8) + i] = static_cast<UInt8>(v);
  }
  void Fill() {
    // The sums may wrap at 32 bits, and the mask keeps the low bits. At 1 bit both factors are
    // odd, so the value is the parity of x + y and the image is a chequerboard.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) Set(x, y, (0x01030507u * (x + 1) + 0x0B0D1113u * (y + 3)) & Mask());
  }
  // The record points into bytes and owns nothing. It must be asked for again once the image has
  // been assigned another one, as Apply does after its turn.
  PixInfo Info() {
    PixInfo p;
    p.baseAddr = bytes.data();
    p.rowBytes = static_cast<SInt32>(rowBytes);
    p.bounds = Rect{0, 0, static_cast<short>(height), static_cast<short>(width)};
    p.pixelFormat = static_cast<OSType>(size);
    return p;
  }
  // The bits outside the pixels: padding bytes and the bits after the last pixel.
  std::vector<UInt8> Outside() const {
    std::vector<UInt8> out;
    long bits = static_cast<long>(size) * width;
    for (int y = 0; y < height; ++y) {
      const UInt8* row = bytes.data() + y * rowBytes;
      // A row of 10 bits uses 2 bits of its last byte, and 0xFF >> 2 = 0x3F keeps the 6 behind
      // them. A row that ends on a byte boundary adds 0, so each row gives three entries.
      out.push_back(bits % 8 ? static_cast<UInt8>(row[used - 1] & (0xFF >> (bits % 8))) : 0);
      out.insert(out.end(), row + used, row + rowBytes);
    }
    return out;
  }
};

struct Shape {
  int size, width, height;
};

// Below 8 bits there are rows that end inside a byte, such as 10 or 17 pixels of 1 bit, and rows
// that fill it, such as 8. The two need different handling at the right edge.
const Shape kShapes[] = {
    {1, 10, 3}, {1, 17, 4}, {1, 8, 9}, {2, 5, 3}, {2, 7, 2}, {4, 3, 5}, {4, 6, 1},
    {8, 3, 2},  {8, 1, 7},  {16, 4, 3}, {24, 3, 2}, {24, 5, 5}, {32, 2, 3}, {32, 1, 1},
    // larger than the quarter turn's tiles, with partial tiles at both edges
    {8, 131, 67}, {16, 70, 129}, {32, 129, 65},
};

class PixelOps : public ::testing::TestWithParam<Shape> {};

TEST_P(PixelOps, FlipsMoveEachPixelAndKeepTheBitsOutside) {
  const Shape s = GetParam();
  struct Case {
    const char* name;
    // The flips work in place, so in keeps the original and out is the copy that gets changed.
    OSErr (*flip)(PixInfo*);
    bool horz, vert;
  } cases[] = {{"horz", COffscreenUtils::FlipPixelsHorz, true, false},
               {"vert", COffscreenUtils::FlipPixelsVert, false, true},
               {"both", COffscreenUtils::FlipPixelsBoth, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image in(s.size, s.width, s.height);
    in.Fill();
    Image out = in;
    PixInfo info = out.Info();
    ASSERT_EQ(c.flip(&info), noErr);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        ASSERT_EQ(out.Get(x, y), in.Get(c.horz ? s.width - 1 - x : x, c.vert ? s.height - 1 - y : y))
            << x << "," << y;
    EXPECT_EQ(out.Outside(), in.Outside());
    // The second flip runs on the pixels the first one left. Here the whole memory is compared,
    // with padding, and not just the pixels.
    ASSERT_EQ(c.flip(&info), noErr);
    EXPECT_EQ(out.bytes, in.bytes) << "twice is the identity";
  }
}

TEST_P(PixelOps, QuarterTurnIsClockwiseAndFourComeBack) {
  const Shape s = GetParam();
  Image src(s.size, s.width, s.height);
  src.Fill();
  // Width and height change places. Source pixel (c, r) lands at (height - 1 - r, c), so in a 3 x
  // 2 image the top left pixel goes to (1, 0), the top right.
  Image dst(s.size, s.height, s.width);
  PixInfo from = src.Info(), to = dst.Info();
  ASSERT_EQ(COffscreenUtils::RotatePixels90(&from, &to), noErr);
  for (int r = 0; r < s.height; ++r)
    for (int c = 0; c < s.width; ++c) ASSERT_EQ(dst.Get(s.height - 1 - r, c), src.Get(c, r)) << r << "," << c;
  // A new image of the turned size has the same starting padding as dst had, so it shows what the
  // bits outside must still be.
  std::vector<UInt8> outside = Image(s.size, s.height, s.width).Outside();
  EXPECT_EQ(dst.Outside(), outside);

  // 180 and 270 degrees, then back to the start.
  Image half(s.size, s.width, s.height), threeQuarters(s.size, s.height, s.width), whole(s.size, s.width, s.height);
  PixInfo h = half.Info(), t = threeQuarters.Info(), w = whole.Info();
  // Each turn reads the result of the one before, so an error in an early turn also shows in the
  // later comparisons.
  ASSERT_EQ(COffscreenUtils::RotatePixels90(&to, &h), noErr);
  ASSERT_EQ(COffscreenUtils::RotatePixels90(&h, &t), noErr);
  ASSERT_EQ(COffscreenUtils::RotatePixels90(&t, &w), noErr);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) ASSERT_EQ(half.Get(x, y), src.Get(s.width - 1 - x, s.height - 1 - y));
  // After three turns the top right corner of the source is at the top left: (0, 0) comes from
  // (width - 1, 0).
  for (int y = 0; y < s.width; ++y)
    for (int x = 0; x < s.height; ++x) ASSERT_EQ(threeQuarters.Get(x, y), src.Get(s.width - 1 - y, x));
  // Even the padding is equal, since both images began with the same pattern and the turns write
  // only pixels.
  EXPECT_EQ(whole.bytes, src.bytes);
}

// The function names each instance by its shape, such as d1_10x3. Names must be unique and made of
// letters, digits and underscores, so two equal shapes in the table would clash.
INSTANTIATE_TEST_SUITE_P(Depths, PixelOps, ::testing::ValuesIn(kShapes), [](const auto& info) {
  return "d" + std::to_string(info.param.size) + "_" + std::to_string(info.param.width) + "x" +
         std::to_string(info.param.height);
});

TEST(PixelOpsRaw, TwentyFourBitRowsSwapWholePixels) {
  UInt8 px[2][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}};
  PixInfo info{&px[0][0], 9, Rect{0, 0, 2, 3}, 24};
  ASSERT_EQ(COffscreenUtils::FlipPixelsHorz(&info), noErr);
  // The pixels change places but the three bytes inside one keep their order: 7, 8, 9 comes first,
  // not 9, 8, 7.
  const UInt8 want[2][9] = {{7, 8, 9, 4, 5, 6, 1, 2, 3}, {16, 17, 18, 13, 14, 15, 10, 11, 12}};
  EXPECT_EQ(std::memcmp(px, want, sizeof px), 0);
}

TEST(PixelOpsRaw, BadRecordsAnswerParamErr) {
  UInt8 buf[64] = {};
  // In order: no base address, no height, no width, top below bottom, a pixel size of 3, and a
  // format that isn't one of the plain depths.
  const PixInfo bad[] = {
      {nullptr, 8, Rect{0, 0, 2, 2}, 8}, {buf, 8, Rect{0, 0, 0, 2}, 8}, {buf, 8, Rect{0, 2, 2, 2}, 8},
      {buf, 8, Rect{3, 0, 2, 2}, 8},     {buf, 8, Rect{0, 0, 2, 2}, 3}, {buf, 8, Rect{0, 0, 2, 2}, 'yuv2'},
  };
  for (const PixInfo& p : bad) {
    // The flips take a pointer to a record they may change, while the table is constant.
    PixInfo copy = p;
    EXPECT_EQ(COffscreenUtils::ValidatePixInfo(&p), paramErr);
    EXPECT_EQ(COffscreenUtils::FlipPixelsHorz(&copy), paramErr);
    EXPECT_EQ(COffscreenUtils::FlipPixelsVert(&copy), paramErr);
    EXPECT_EQ(COffscreenUtils::FlipPixelsBoth(&copy), paramErr);
  }
  EXPECT_EQ(COffscreenUtils::ValidatePixInfo(nullptr), paramErr);
  // A quarter turn needs the turned size and the same pixel size in the destination.
  Image src(8, 3, 2), same(8, 3, 2), deeper(16, 2, 3);
  PixInfo a = src.Info(), b = same.Info(), c = deeper.Info();
  std::vector<UInt8> before = same.bytes;
  EXPECT_EQ(COffscreenUtils::RotatePixels90(&a, &b), paramErr);
  EXPECT_EQ(COffscreenUtils::RotatePixels90(&a, &c), paramErr);
  EXPECT_EQ(same.bytes, before);
}

TEST(PixelOpsRaw, OneBitTurnsAgreeAndVerticalFlipFailsCleanly) {
  Image src(1, 13, 10);
  src.Fill();
  Image a(1, 10, 13), b(1, 10, 13);
  // The two destinations start with different contents, so a pixel that both routines failed to
  // write can still show up as a disagreement.
  std::memset(b.bytes.data(), 0x5A, b.bytes.size());
  PixInfo from = src.Info(), ta = a.Info(), tb = b.Info();
  RotatePixels90_BW(&from, &ta);
  RotatePixels90_BW2(&from, &tb);
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 10; ++x) ASSERT_EQ(a.Get(x, y), b.Get(x, y));

  long ptrs = TLMem_LivePtrs();
  Image img(1, 10, 4);
  img.Fill();
  std::vector<UInt8> before = img.bytes;
  PixInfo info = img.Info();
  // The vertical flip needs working memory. With its first allocation refused it must give up
  // before it touches a row, which the byte comparison below checks.
  TLMem_FailAllocation(1);
  EXPECT_EQ(COffscreenUtils::FlipPixelsVert(&info), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(img.bytes, before);
  EXPECT_EQ(TLMem_LivePtrs(), ptrs);
  // The same record works once memory is back, and the pointer count shows that the working memory
  // was released again.
  ASSERT_EQ(COffscreenUtils::FlipPixelsVert(&info), noErr);
  EXPECT_EQ(TLMem_LivePtrs(), ptrs);
}

// The state machine agrees with the pixels: the image of a state's transformation followed by an
// operation is the image of the answered state.
Image Apply(const Image& in, UInt16 state) {
  Image img = in;
  // A state is read as a quarter turn first, for 0x100, then a horizontal flip for 1 and a
  // vertical one for 2. The order matters, as a flip before the turn gives another image than the
  // same flip after it.
  if (state & 0x100) {
    Image turned(in.size, in.height, in.width);
    PixInfo a = img.Info(), b = turned.Info();
    EXPECT_EQ(COffscreenUtils::RotatePixels90(&a, &b), noErr);
    img = turned;
  }
  // Made after the turn, since that replaced the image's bytes and its size.
  PixInfo p = img.Info();
  if (state & 1) {
    EXPECT_EQ(COffscreenUtils::FlipPixelsHorz(&p), noErr);
  }
  if (state & 2) {
    EXPECT_EQ(COffscreenUtils::FlipPixelsVert(&p), noErr);
  }
  return img;
}

Image Turn(const Image& in, int quarters) {
  Image img = in;
  // Width and height change places with each quarter, so 3 x 2 becomes 2 x 3 after one or three
  // turns and is 3 x 2 again after two.
  for (int i = 0; i < quarters; ++i) {
    Image turned(img.size, img.height, img.width);
    PixInfo a = img.Info(), b = turned.Info();
    EXPECT_EQ(COffscreenUtils::RotatePixels90(&a, &b), noErr);
    img = turned;
  }
  return img;
}

TEST(TransformStates, CompositionsMatchThePixels) {
  EXPECT_EQ(TransformFlip(0x100, 1), 0x101);
  // Two quarter turns equal both flips together, 1 + 2 = 3. The last line reaches the same state
  // from one turn already made.
  EXPECT_EQ(TransformRotate(0, 2), 3);
  EXPECT_EQ(TransformRotate(0, 1), 0x100);
  EXPECT_EQ(TransformRotate(0x100, 1), 3);

  // The sides differ and the six pixel values are distinct, so no two orientations of this image
  // look alike.
  Image base(8, 3, 2);
  base.Fill();
  for (UInt16 state : gDiscreteTransormationStates) {
    Image now = Apply(base, state);
    // kind has two meanings: for flips 1 is horizontal, 2 vertical and 3 both, and for turns it
    // counts the quarters.
    for (short kind = 1; kind <= 3; ++kind) {
      SCOPED_TRACE(::testing::Message() << "state " << state << " kind " << kind);
      Image flipped = now;
      PixInfo p = flipped.Info();
      if (kind & 1) {
    ASSERT_EQ(COffscreenUtils::FlipPixelsHorz(&p), noErr);
  }
      if (kind & 2) {
    ASSERT_EQ(COffscreenUtils::FlipPixelsVert(&p), noErr);
  }
      EXPECT_EQ(Apply(base, TransformFlip(state, kind)).bytes, flipped.bytes);
      Image turned = Turn(now, kind);
      // The flips of a state come after its turn, so a further turn has to be moved in front of
      // them, which changes their axis. From state 1, one more quarter must give the image of
      // 0x102: turn, then flip vertically.
      Image want = Apply(base, TransformRotate(state, kind));
      // The byte vectors don't carry the shape, so the width is compared as well.
      EXPECT_EQ(want.width, turned.width);
      EXPECT_EQ(want.bytes, turned.bytes);
    }
  }
}

// Pixel maps of graphics worlds.
struct World {
  GWorldPtr world = nullptr;
  World(short depth, short width, short height) {
    Rect r{0, 0, height, width};
    // A constructor can't use the ASSERT forms, which return a value-less result. If the world
    // can't be made, world stays null and the destructor has nothing to dispose of.
    EXPECT_EQ(NewGWorld(&world, depth, &r, nullptr, nullptr, 0), noErr);
  }
  ~World() {
    if (world) DisposeGWorld(world);
  }
  PixMapHandle Map() const { return GetGWorldPixMap(world); }
  // A copy of the pixels as an Image (rows of the used bytes plus two).
  Image Read() const {
    PixMapHandle pm = Map();
    EXPECT_TRUE(LockPixels(pm));
    const PixMap& m = **pm;
    Image img(m.pixelSize, m.bounds.right - m.bounds.left, m.bounds.bottom - m.bounds.top);
    // The address is taken after LockPixels because it holds only while the pixels are locked.
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    // The map's rows may be longer than the pixels need, so they are copied one at a time, each
    // side with its own step.
    for (int y = 0; y < img.height; ++y)
      std::memcpy(img.bytes.data() + y * img.rowBytes, base + y * QDGetPixMapRowBytes(pm), img.used);
    UnlockPixels(pm);
    return img;
  }
  // img must have the depth and size of the world, as nothing here compares them. The world's own
  // padding is left as it was.
  void Write(const Image& img) {
    PixMapHandle pm = Map();
    EXPECT_TRUE(LockPixels(pm));
    UInt8* base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    for (int y = 0; y < img.height; ++y)
      std::memcpy(base + y * QDGetPixMapRowBytes(pm), img.bytes.data() + y * img.rowBytes, img.used);
    UnlockPixels(pm);
  }
};

class WorldOps : public ::testing::TestWithParam<short> {};

TEST_P(WorldOps, FlipsAndTurnsOfPixelMaps) {
  const short depth = GetParam();
  World w(depth, 5, 3);
  Image in(depth, 5, 3);
  in.Fill();
  w.Write(in);

  struct Case {
    OSErr (*flip)(GWorldPtr);
    bool horz, vert;
  } cases[] = {{COffscreenUtils::FlipOffscreenHorz, true, false},
               {COffscreenUtils::FlipOffscreenVert, false, true},
               {COffscreenUtils::FlipOffscreenBoth, true, true}};
  for (const Case& c : cases) {
    w.Write(in);
    // Taken before the flip, which has to lock the pixels to work on them. Equal states afterwards
    // show that it undid its own lock.
    GWorldFlags state = GetPixelsState(w.Map());
    ASSERT_EQ(c.flip(w.world), noErr);
    EXPECT_EQ(GetPixelsState(w.Map()), state) << "pixel state put back";
    Image out = w.Read();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        ASSERT_EQ(out.Get(x, y), in.Get(c.horz ? 4 - x : x, c.vert ? 2 - y : y)) << x << "," << y;
  }

  w.Write(in);
  World turned(depth, 3, 5), wrong(depth, 5, 3);
  (**w.Map()).hRes = 0x00480000;
  (**w.Map()).vRes = 0x00960000;
  ASSERT_EQ(COffscreenUtils::RotateOffscreen90(w.world, turned.world), noErr);
  Image out = turned.Read();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c) ASSERT_EQ(out.Get(2 - r, c), in.Get(c, r));
  // The axes change places in a turn, so the resolutions do too: 72 across and 150 down become 150
  // across and 72 down.
  EXPECT_EQ(Fixed{(**turned.Map()).hRes}, 0x00960000);
  EXPECT_EQ(Fixed{(**turned.Map()).vRes}, 0x00480000);
  // The second world has the unturned 5 x 3 size, so it can't take the result.
  EXPECT_EQ(COffscreenUtils::RotateOffscreen90(w.world, wrong.world), paramErr);
}

INSTANTIATE_TEST_SUITE_P(Depths, WorldOps, ::testing::Values(1, 2, 4, 8, 16, 32));

TEST(WorldOpsErrors, NullPackedAndPurgedPixelMaps_MendedFaultPurgedIsParamErrInsteadOfNoErr) {
  // The casts choose between the overloads for a world and for a pixel map, as a bare nullptr fits
  // both.
  EXPECT_EQ(COffscreenUtils::FlipOffscreenHorz(static_cast<GWorldPtr>(nullptr)), paramErr);
  EXPECT_EQ(COffscreenUtils::FlipOffscreenVert(static_cast<PixMapHandle>(nullptr)), paramErr);
  EXPECT_EQ(COffscreenUtils::RotateOffscreen90(static_cast<GWorldPtr>(nullptr), nullptr), paramErr);
  EXPECT_FALSE(COffscreenUtils::PixelsAreInMemory(static_cast<GWorldPtr>(nullptr)));
  EXPECT_FALSE(COffscreenUtils::GetPixelsPurgeable(static_cast<PixMapHandle>(nullptr)));

  // t has the turned size, so the refusals below come from the pack type set on w and not from a
  // wrong destination.
  World w(8, 4, 2), t(8, 2, 4);
  (**w.Map()).packType = 1;
  EXPECT_EQ(COffscreenUtils::FlipOffscreenBoth(w.world), paramErr);
  EXPECT_EQ(COffscreenUtils::RotateOffscreen90(w.world, t.world), paramErr);
  (**w.Map()).packType = 0;

  EXPECT_TRUE(COffscreenUtils::PixelsAreInMemory(w.world));
  EXPECT_FALSE(COffscreenUtils::GetPixelsPurgeable(w.world));
  // Marking the pixels purgeable doesn't remove them by itself; they are lost at the purge that
  // follows.
  COffscreenUtils::SetPixelsPurgeable(w.world, true);
  EXPECT_TRUE(COffscreenUtils::GetPixelsPurgeable(w.world));
  TLMem_PurgeAll();
  EXPECT_FALSE(COffscreenUtils::PixelsAreInMemory(w.world));
  // Purged pixels: nothing is done, and that is not answered as success.
  EXPECT_EQ(COffscreenUtils::FlipOffscreenHorz(w.world), paramErr);
  EXPECT_EQ(COffscreenUtils::RotateOffscreen90(w.world, t.world), paramErr);
  COffscreenUtils::SetPixelsPurgeable(t.world, false);
  EXPECT_FALSE(COffscreenUtils::GetPixelsPurgeable(t.world));
}

}  // namespace

namespace {

// The components wrap at 16 bits: at (5, 3) red is 0xF500 + 0x1500 = 0x10A00 and becomes 0x0A00.
// That does no harm, as the tests compare what was read back from a world and not these values.
RGBColor Colour(int x, int y) {
  return RGBColor{static_cast<unsigned short>(x * 0x3100 + y * 0x0700), static_cast<unsigned short>(0xFFFF - y * 0x2900),
                  static_cast<unsigned short>((x * y) * 0x1300)};
}

struct Current {
  CGrafPtr port;
  GDHandle device;
  explicit Current(GWorldPtr w) {
    // Both the port and the device are saved, since SetGWorld sets the two together. The
    // destructor puts them back on any way out of the block.
    GetGWorld(&port, &device);
    SetGWorld(w, nullptr);
  }
  ~Current() { SetGWorld(port, device); }
};

std::vector<RGBColor> Pixels(GWorldPtr w, int width, int height) {
  Current c(w);
  // The result runs row by row, so pixel (x, y) is at y * width + x. The callers index it that
  // way.
  std::vector<RGBColor> out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      RGBColor p;
      GetCPixel(static_cast<short>(x), static_cast<short>(y), &p);
      out.push_back(p);
    }
  return out;
}

void Paint(GWorldPtr w, int width, int height) {
  Current c(w);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      RGBColor p = Colour(x, y);
      SetCPixel(static_cast<short>(x), static_cast<short>(y), &p);
    }
}

bool Complement(const RGBColor& a, const RGBColor& b, int tolerance) {
  // Each component must be 0xFFFF less the other one: 0x3100 answers to 0xCEFF. The difference is
  // taken as int so that it can be negative before abs.
  auto near = [&](unsigned short u, unsigned short v) { return std::abs(static_cast<int>(u) - (0xFFFF - v)) <= tolerance; };
  return near(a.red, b.red) && near(a.green, b.green) && near(a.blue, b.blue);
}

}  // namespace

TEST(InvertOffscreen, EveryDepthReadsBackComplemented) {
  const struct {
    short depth;
    // With 5 bits a component, neighbouring levels at 16 bits are about 0x0842 apart, so 0x0900
    // allows an error of one level. The other depths must be exact.
    int tolerance;
  } cases[] = {{1, 0}, {2, 0}, {4, 0}, {8, 0}, {16, 0x0900}, {32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    World w(c.depth, 5, 3);
    Paint(w.world, 5, 3);
    // Read back from the world and not taken from Colour, so the rounding done when painting
    // doesn't count as an error.
    std::vector<RGBColor> before = Pixels(w.world, 5, 3);
    ASSERT_EQ(COffscreenUtils::InvertOffscreen(w.world, nullptr, false), noErr);
    std::vector<RGBColor> after = Pixels(w.world, 5, 3);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(Complement(after[i], before[i], c.tolerance)) << i;
  }
  EXPECT_EQ(COffscreenUtils::InvertOffscreen(nullptr, nullptr, false), paramErr);
}

TEST(InvertOffscreen, PartOnlyAndMemoryFailureChangesNothing) {
  // The part can't be inverted through the colour table of the 1-bit world, because that table
  // serves the pixels outside it as well. The 32-bit world has no such table.
  for (short depth : {1, 32}) {
    SCOPED_TRACE(depth);
    World w(depth, 6, 4);
    Paint(w.world, 6, 4);
    std::vector<RGBColor> before = Pixels(w.world, 6, 4);
    const Rect part{1, 2, 3, 9};  // top, left, bottom, right: reaches past the right edge
    long handles = TLMem_LiveHandles(), ptrs = TLMem_LivePtrs();
    TLMem_FailAllocation(1);
    EXPECT_EQ(COffscreenUtils::InvertOffscreen(w.world, &part, false), memFullErr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
    EXPECT_EQ(TLMem_LivePtrs(), ptrs);
    EXPECT_EQ(Pixels(w.world, 6, 4).size(), before.size());
    std::vector<RGBColor> same = Pixels(w.world, 6, 4);
    for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].red, before[i].red) << i;

    // Temporary memory first: when the world's first try fails (the description of the pixels
    // is allocated before it), the second try succeeds.
    TLMem_FailAllocation(2);
    ASSERT_EQ(COffscreenUtils::InvertOffscreen(w.world, &part, true), noErr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
    std::vector<RGBColor> after = Pixels(w.world, 6, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        const RGBColor& a = after[y * 6 + x];
        const RGBColor& b = before[y * 6 + x];
        // The part reaches past the right edge, so x has only a lower limit. Rows 1 and 2 from
        // column 2 on must be inverted, and the rest left as it was.
        if (y >= 1 && y < 3 && x >= 2)
          EXPECT_TRUE(Complement(a, b, 0)) << x << "," << y;
        else
          EXPECT_TRUE(a.red == b.red && a.green == b.green && a.blue == b.blue) << x << "," << y;
      }
  }
}

TEST(CopyOffscreen, DefaultsLockingAndPurgedBuffers_MendedFaultPurgedIsParamErrInsteadOfNoErr) {
  World src(32, 4, 3), dst(32, 4, 3), small(32, 2, 2);
  Paint(src.world, 4, 3);
  // Paints a single pixel, so dst differs from src before the copy and a copy that did nothing
  // would fail.
  Paint(dst.world, 1, 1);
  ASSERT_EQ(COffscreenUtils::CopyOffscreen(src.world, dst.world, nullptr, nullptr, srcCopy, nullptr), noErr);
  std::vector<RGBColor> a = Pixels(src.world, 4, 3), b = Pixels(dst.world, 4, 3);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i].red == b[i].red && a[i].blue == b[i].blue) << i;

  // A source rect alone lands at the same place in the destination.
  const Rect r{1, 1, 3, 3};
  // The rectangle ends at 3 in a world that is 2 x 2, so (1, 1) is the one pixel of small that it
  // covers.
  ASSERT_EQ(COffscreenUtils::CopyOffscreen(src.Map(), small.world, &r, &r, srcCopy, nullptr), noErr);
  RGBColor p;
  {
    Current c(small.world);
    GetCPixel(1, 1, &p);
  }
  EXPECT_EQ(p.red, a[1 * 4 + 1].red);

  EXPECT_EQ(COffscreenUtils::CopyOffscreen(static_cast<PixMapHandle>(nullptr), dst.Map(), nullptr, nullptr, srcCopy,
                                           nullptr),
            paramErr);
  EXPECT_EQ(COffscreenUtils::CopyOffscreen(src.world, dst.world, nullptr, nullptr, 999, nullptr), paramErr)
      << "CopyBits's error is answered";

  GWorldFlags state = GetPixelsState(dst.Map());
  COffscreenUtils::SetPixelsPurgeable(src.world, true);
  TLMem_PurgeAll();
  EXPECT_EQ(COffscreenUtils::CopyOffscreen(src.world, dst.world, nullptr, nullptr, srcCopy, nullptr), paramErr);
  // The refused copy has to leave the destination's pixel state alone as well.
  EXPECT_EQ(GetPixelsState(dst.Map()), state);
  // A part copy of purged pixels is no copy either.
  GWorldPtr copy = reinterpret_cast<GWorldPtr>(1);
  EXPECT_EQ(COffscreenUtils::NewOffscreenCopy(&copy, src.world, &r, false), paramErr);
  EXPECT_EQ(copy, nullptr);
}

TEST(NewTempGWorld, FallsBackToTheCallersFlags) {
  long handles = TLMem_LiveHandles();
  const Rect r{0, 0, 2, 3};
  GWorldPtr w = nullptr;
  TLMem_FailAllocation(1);
  // The flags passed are 0, ordinary memory. The first try is refused and the call still succeeds,
  // so it must have made a second one.
  ASSERT_EQ(COffscreenUtils::NewTempGWorld(&w, 8, &r, nullptr, nullptr, 0), noErr);
  TLMem_FailAllocation(0);
  ASSERT_NE(w, nullptr);
  DisposeGWorld(w);
  TLMem_FailAllAllocations(true);
  w = nullptr;
  EXPECT_EQ(COffscreenUtils::NewTempGWorld(&w, 8, &r, nullptr, nullptr, 0), memFullErr);
  TLMem_FailAllAllocations(false);
  // The count is back at its start after a success, once the world was disposed of, and after a
  // failure, where nothing may remain.
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

TEST(InitOffscreen, ClipsToBoundsAndErasesWhite) {
  for (long fail : {0L, 1L}) {  // 1: no region to set the clip with; the erase still happens
    SCOPED_TRACE(fail);
    World w(32, 3, 2);
    Paint(w.world, 3, 2);
    // A clip of one pixel and a red background would spoil a plain erase. The whole world turns
    // white only if the call replaces both.
    const Rect small{0, 0, 1, 1};
    {
      Current c(w.world);
      ClipRect(&small);
      const RGBColor red{0xFFFF, 0, 0};
      RGBBackColor(&red);
    }
    CGrafPtr port;
    GDHandle device;
    // The call has to draw in w, so it must make it current for a while. The port found afterwards
    // has to be the one noted here.
    GetGWorld(&port, &device);
    GWorldFlags state = GetPixelsState(w.Map());
    long handles = TLMem_LiveHandles();
    // Zero means that no allocation fails, so the same code serves both rounds of the loop.
    TLMem_FailAllocation(fail);
    COffscreenUtils::InitOffscreen(w.world);
    TLMem_FailAllocation(0);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
    EXPECT_EQ(GetPixelsState(w.Map()), state);
    CGrafPtr nowPort;
    GDHandle nowDevice;
    GetGWorld(&nowPort, &nowDevice);
    EXPECT_EQ(nowPort, port);
    if (fail == 0) {
      RgnHandle clip = NewRgn();
      GetPortClipRegion(w.world, clip);
      Rect r;
      GetRegionBounds(clip, &r);
      EXPECT_TRUE(r.top == 0 && r.left == 0 && r.bottom == 2 && r.right == 3);
      DisposeRgn(clip);
    }
    // The erase covers the whole bounds when the clip was set, at least the old clip otherwise.
    std::vector<RGBColor> px = Pixels(w.world, 3, 2);
    // When no region could be made, the old clip still limits the erase to its one pixel, so just
    // the first entry is sure to be white.
    for (size_t i = 0; i < (fail == 0 ? px.size() : 1); ++i)
      EXPECT_TRUE(px[i].red == 0xFFFF && px[i].green == 0xFFFF && px[i].blue == 0xFFFF) << i;
  }
  // A null world is accepted and ignored; the test is that the call returns.
  COffscreenUtils::InitOffscreen(nullptr);
}
