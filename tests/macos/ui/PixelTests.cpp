// Pixels in graphics worlds: CopyBits between every depth with its modes, scaling and masks,
// shapes and single pixels, and pictures recorded and played back.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Fixture.h"
#include "MacOSTesting.h"
#include "QDOffscreen.h"

namespace {

using tltest::CToolboxTest;

constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF}, kBlack = {0, 0, 0};

RGBColor Rgb(UInt32 rgb) {
  return RGBColor{static_cast<UInt16>((rgb >> 16 & 0xFF) * 0x101), static_cast<UInt16>((rgb >> 8 & 0xFF) * 0x101),
                  static_cast<UInt16>((rgb & 0xFF) * 0x101)};
}

class PixelTest : public CToolboxTest {
 protected:
  void TearDown() override {
    SetGWorld(nullptr, nullptr);
    for (GWorldPtr w : fWorlds) DisposeGWorld(w);
    for (PicHandle p : fPictures) KillPicture(p);
    CToolboxTest::TearDown();
  }
  GWorldPtr World(short depth, short width, short height, short left = 0, short top = 0) {
    const Rect bounds = {top, left, static_cast<short>(top + height), static_cast<short>(left + width)};
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
    fWorlds.push_back(w);
    Fill(w, kWhite);
    return w;
  }
  PicHandle Keep(PicHandle p) {
    fPictures.push_back(p);
    return p;
  }
  static const BitMap* Bits(GWorldPtr w) { return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w)); }
  static Rect Bounds(GWorldPtr w) {
    Rect r;
    return *GetPortBounds(w, &r);
  }
  static void Fill(GWorldPtr w, const RGBColor& c) {
    CGrafPtr port;
    GDHandle device;
    GetGWorld(&port, &device);
    SetGWorld(w, nullptr);
    RGBBackColor(&c);
    const Rect r = Bounds(w);
    EraseRect(&r);
    RGBBackColor(&kWhite);
    SetGWorld(port, device);
  }
  // The raw pixel at (x, y) from the top left, read from the rows themselves.
  static UInt32 Raw(GWorldPtr w, long x, long y) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const UInt8* row = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm);
    const short depth = GetPixDepth(pm);
    if (depth == 32) return static_cast<UInt32>(row[4 * x + 1] << 16 | row[4 * x + 2] << 8 | row[4 * x + 3]);
    if (depth == 16) return static_cast<UInt32>(row[2 * x] << 8 | row[2 * x + 1]);
    const long bit = x * depth;
    return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
  }
  static void SetColour(GWorldPtr w, short x, short y, const RGBColor& c) {
    SetGWorld(w, nullptr);
    const Rect b = Bounds(w);
    SetCPixel(static_cast<short>(b.left + x), static_cast<short>(b.top + y), &c);
  }
  static RGBColor Colour(GWorldPtr w, short x, short y) {
    SetGWorld(w, nullptr);
    const Rect b = Bounds(w);
    RGBColor c;
    GetCPixel(static_cast<short>(b.left + x), static_cast<short>(b.top + y), &c);
    return c;
  }
  static bool Same(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
  std::vector<GWorldPtr> fWorlds;
  std::vector<PicHandle> fPictures;
};

const short kDepths[] = {1, 2, 4, 8, 16, 32};

TEST_F(PixelTest, BlackAndWhiteCrossEveryDepthPair) {
  for (short from : kDepths)
    for (short to : kDepths) {
      SCOPED_TRACE(testing::Message() << from << " -> " << to);
      GWorldPtr src = World(from, 11, 2, 5, 3), dst = World(to, 11, 2);
      for (short x = 0; x < 11; ++x) SetColour(src, x, static_cast<short>(x % 2), kBlack);
      const Rect s = Bounds(src), d = Bounds(dst);
      CopyBits(Bits(src), Bits(dst), &s, &d, srcCopy, nullptr);
      EXPECT_EQ(QDError(), noErr);
      for (short y = 0; y < 2; ++y)
        for (short x = 0; x < 11; ++x)
          EXPECT_TRUE(Same(Colour(dst, x, y), x % 2 == y ? kBlack : kWhite)) << x << "," << y;
    }
}

TEST_F(PixelTest, ColoursMapThroughDepthsAndTables) {
  struct Case {
    short fFrom, fTo;
    RGBColor fColour;
    UInt32 fRaw;  // the destination's pixel
  };
  const Case cases[] = {
      {32, 16, Rgb(0x345678), 6u << 10 | 10u << 5 | 15u},  // components truncated to 5 bits
      {16, 32, Rgb(0xFFFFFF), 0xFFFFFF},
      {32, 8, Rgb(0xFF0000), 35},                          // the cube's pure red
      {32, 8, {0x5555, 0x5555, 0x5555}, 251},              // a grey of the ramp
      {8, 32, Rgb(0x0000FF), 0x0000FF},
      {32, 4, Rgb(0xFF0000), 3},                           // nearest: the table's red
      {32, 2, Rgb(0x808080), 1},                           // nearer 0xAAAA than 0x5555
      {32, 1, Rgb(0xC0C0C0), 0},
      {32, 1, Rgb(0x404040), 1},
      {2, 8, {0x5555, 0x5555, 0x5555}, 251},
      {4, 16, Rgb(0xFFFFFF), 0x7FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fFrom << " -> " << c.fTo << " raw " << c.fRaw);
    GWorldPtr src = World(c.fFrom, 1, 1), dst = World(c.fTo, 1, 1);
    SetColour(src, 0, 0, c.fColour);
    const Rect r = Bounds(src);
    CopyBits(Bits(src), Bits(dst), &r, &r, ditherCopy, nullptr);
    EXPECT_EQ(Raw(dst, 0, 0), c.fRaw);
  }
}

TEST_F(PixelTest, ModesFromOneBitSources) {
  struct Case {
    short fMode;
    UInt32 fInk, fPaper;  // destination (grey before) under a 1 bit and under a 0 bit
  };
  const Case cases[] = {
      {srcCopy, 0x000000, 0xFFFFFF},    {srcOr, 0x000000, 0x808080},   {srcXor, 0x7F7F7F, 0x808080},
      {srcBic, 0xFFFFFF, 0x808080},     {notSrcCopy, 0xFFFFFF, 0x000000}, {notSrcOr, 0x808080, 0x000000},
      {transparent, 0x000000, 0x808080}, {ditherCopy, 0x000000, 0xFFFFFF}, {srcOr + ditherCopy, 0x000000, 0x808080},
      {addPin, 0x808080, 0xFFFFFF},     {adMin, 0x000000, 0x808080},   {blend, 0x404040, 0xBFBFBF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fMode);
    GWorldPtr src = World(1, 2, 1), dst = World(32, 2, 1);
    SetColour(src, 0, 0, kBlack);
    Fill(dst, Rgb(0x808080));
    const Rect r = Bounds(src);
    CopyBits(Bits(src), Bits(dst), &r, &r, c.fMode, nullptr);
    EXPECT_EQ(QDError(), noErr);
    EXPECT_EQ(Raw(dst, 0, 0), c.fInk);
    EXPECT_EQ(Raw(dst, 1, 0), c.fPaper);
  }
  // The fore and back colours of the current port colour a 1-bit source.
  GWorldPtr src = World(1, 2, 1), dst = World(32, 2, 1);
  SetColour(src, 0, 0, kBlack);
  SetGWorld(dst, nullptr);
  ForeColor(redColor);
  BackColor(blueColor);
  const Rect r = Bounds(src);
  CopyBits(Bits(src), Bits(dst), &r, &r, srcCopy, nullptr);
  EXPECT_TRUE(Same(Colour(dst, 0, 0), Rgb(0xDD0806)));  // the classic red, in 8 bits a component
  EXPECT_TRUE(Same(Colour(dst, 1, 0), Rgb(0x0000D4)));
  // Indexed destinations work on the index bits: srcXor turns white (0) into black (255).
  GWorldPtr indexed = World(8, 2, 1);
  BackColor(whiteColor);
  ForeColor(blackColor);
  CopyBits(Bits(src), Bits(indexed), &r, &r, srcXor, nullptr);
  EXPECT_EQ(Raw(indexed, 0, 0), 255u);
  EXPECT_EQ(Raw(indexed, 1, 0), 0u);
}

TEST_F(PixelTest, ModesFromColourSources) {
  struct Case {
    short fMode;
    UInt32 fOut[3];  // over grey, from black, white and 0x336699
  };
  const Case cases[] = {
      {srcCopy, {0x000000, 0xFFFFFF, 0x336699}},    {srcOr, {0x000000, 0x808080, 0x000080}},
      {srcXor, {0x7F7F7F, 0x808080, 0x4C19E6}},     {srcBic, {0xFFFFFF, 0x808080, 0xCC99E6}},
      {notSrcCopy, {0xFFFFFF, 0x000000, 0xCC9966}}, {transparent, {0x000000, 0x808080, 0x336699}},
      {addOver, {0x808080, 0x7F7F7F, 0xB3E619}},    {subPin, {0x808080, 0x000000, 0x4D1A00}},
      {addMax, {0x808080, 0xFFFFFF, 0x808099}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fMode);
    GWorldPtr src = World(32, 3, 1), dst = World(32, 3, 1);
    SetColour(src, 0, 0, kBlack);
    SetColour(src, 2, 0, Rgb(0x336699));
    Fill(dst, Rgb(0x808080));
    const Rect r = Bounds(src);
    CopyBits(Bits(src), Bits(dst), &r, &r, c.fMode, nullptr);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Raw(dst, x, 0), c.fOut[x]) << x;
  }
}

TEST_F(PixelTest, ScalingClippingMasksAndOverlap) {
  // 2 x 2 of four colours scaled up to 6 x 4, into a destination whose coordinates start at (10, 20).
  const UInt32 four[4] = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  GWorldPtr src = World(32, 2, 2), big = World(32, 6, 4, 10, 20);
  for (short i = 0; i < 4; ++i) SetColour(src, static_cast<short>(i % 2), static_cast<short>(i / 2), Rgb(four[i]));
  Rect s = Bounds(src), d = Bounds(big);
  CopyBits(Bits(src), Bits(big), &s, &d, srcCopy, nullptr);
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 6; ++x) EXPECT_EQ(Raw(big, x, y), four[(y / 2) * 2 + x / 3]) << x << "," << y;

  // Scaled down: every other pixel.
  GWorldPtr small = World(32, 3, 2);
  s = Bounds(big);
  d = Bounds(small);
  CopyBits(Bits(big), Bits(small), &s, &d, srcCopy, nullptr);
  EXPECT_EQ(Raw(small, 0, 0), four[0]);
  EXPECT_EQ(Raw(small, 2, 1), four[3]);

  // A source rectangle partly outside the source draws only what it covers.
  GWorldPtr part = World(32, 4, 1);
  s = Rect{0, -2, 1, 2};
  d = Bounds(part);
  CopyBits(Bits(src), Bits(part), &s, &d, srcCopy, nullptr);
  EXPECT_EQ(Raw(part, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Raw(part, 1, 0), 0xFFFFFFu);
  EXPECT_EQ(Raw(part, 2, 0), four[0]);
  EXPECT_EQ(Raw(part, 3, 0), four[1]);

  // The mask region, and the clip of the current port when it is the destination.
  GWorldPtr black = World(32, 4, 4), masked = World(32, 4, 4);
  Fill(black, kBlack);
  RgnHandle mask = NewRgn();
  SetRectRgn(mask, 1, 1, 3, 4);
  s = d = Bounds(black);
  CopyBits(Bits(black), Bits(masked), &s, &d, srcCopy, mask);
  SetGWorld(masked, nullptr);
  const Rect clip = {0, 0, 2, 4};  // top, left, bottom, right
  ClipRect(&clip);
  Fill(black, Rgb(0x00FF00));
  CopyBits(Bits(black), Bits(masked), &s, &d, srcCopy, nullptr);
  DisposeRgn(mask);
  const char* expected[4] = {"GGGG", "GGGG", "wbbw", "wbbw"};  // green, black, white
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 4; ++x) {
      const char e = expected[y][x];
      EXPECT_EQ(Raw(masked, x, y), e == 'G' ? 0x00FF00u : e == 'b' ? 0u : 0xFFFFFFu) << x << "," << y;
    }
  const Rect open = {-32768, -32768, 32767, 32767};
  ClipRect(&open);

  // Overlapping source and destination (a shift right by one in 1-bit pixels).
  GWorldPtr row = World(1, 9, 1);
  SetColour(row, 0, 0, kBlack);
  SetColour(row, 8, 0, kBlack);
  s = Rect{0, 0, 1, 8};
  d = Rect{0, 1, 1, 9};
  CopyBits(Bits(row), Bits(row), &s, &d, srcCopy, nullptr);
  for (long x = 0; x < 9; ++x) EXPECT_EQ(Raw(row, x, 0), x == 0 || x == 1 ? 1u : 0u) << x;
}

TEST_F(PixelTest, CopyBitsErrors) {
  GWorldPtr a = World(8, 2, 2), b = World(8, 2, 2);
  const Rect r = Bounds(a);
  SetColour(a, 0, 0, kBlack);
  struct Case {
    const BitMap *fSrc, *fDst;
    const Rect* fRect;
    short fMode;
    OSErr fErr;
  };
  const Case cases[] = {
      {nullptr, Bits(b), &r, srcCopy, paramErr},
      {Bits(a), nullptr, &r, srcCopy, paramErr},
      {Bits(a), Bits(b), nullptr, srcCopy, paramErr},
      {Bits(a), Bits(b), &r, patXor, paramErr},
      {Bits(a), Bits(b), &r, 50, paramErr},
  };
  for (const Case& c : cases) {
    CopyBits(c.fSrc, c.fDst, c.fRect, c.fRect, c.fMode, nullptr);
    EXPECT_EQ(QDError(), c.fErr);
  }
  EXPECT_EQ(Raw(b, 0, 0), 0u);  // nothing drawn
  // Purged pixels are refused; the screen keeps no pixels and takes the copy silently.
  AllowPurgePixels(GetGWorldPixMap(a));
  TLMem_PurgeAll();
  CopyBits(Bits(a), Bits(b), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), paramErr);
  GrafPtr screen;
  TLQD_Reset();
  GetPort(&screen);
  CopyBits(Bits(b), GetPortBitMapForCopyBits(screen), &r, &r, srcCopy, nullptr);
  EXPECT_EQ(QDError(), noErr);
}

TEST_F(PixelTest, ShapesDrawIntoTheCurrentWorld) {
  GWorldPtr w = World(32, 8, 6);
  SetGWorld(w, nullptr);
  TLCalls_Reset();
  BackColor(blueColor);
  const Rect all = Bounds(w);
  EraseRect(&all);
  ForeColor(redColor);
  const Rect inner = {1, 1, 5, 7};
  PenSize(2, 1);
  FrameRect(&inner);
  const Rect middle = {2, 3, 4, 5};
  PaintRect(&middle);
  const Rect corner = {0, 0, 1, 2};
  InvertRect(&corner);
  EXPECT_EQ(TLCalls_Count("EraseRect"), 1);
  EXPECT_EQ(TLCalls_Count("FrameRect"), 1);
  EXPECT_EQ(TLCalls_Count("PaintRect"), 1);
  EXPECT_EQ(TLCalls_Count("InvertRect"), 1);
  // B blue, R red, Y the inverse of blue
  const char* expected[6] = {"YYBBBBBB", "BRRRRRRB", "BRRRRRRB", "BRRRRRRB", "BRRRRRRB", "BBBBBBBB"};
  for (long y = 0; y < 6; ++y)
    for (long x = 0; x < 8; ++x) {
      const char e = expected[y][x];
      EXPECT_EQ(Raw(w, x, y), e == 'B' ? 0x0000D4u : e == 'R' ? 0xDD0806u : 0xFFFF2Bu) << x << "," << y;
    }
  // The frame is pen-size thick inside the rectangle; patterns and pen modes; the clip.
  GWorldPtr g = World(1, 8, 4);
  SetGWorld(g, nullptr);
  ForeColor(blackColor);
  BackColor(whiteColor);
  const Rect box = {0, 0, 4, 8};
  PenSize(2, 1);
  FrameRect(&box);
  const Pattern checker = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  PenPat(&checker);
  PenMode(patXor);
  const Rect band = {1, 2, 3, 6};
  const Rect clip = {0, 0, 4, 5};
  ClipRect(&clip);
  PaintRect(&band);
  const char* bits[4] = {"11111111", "11010011", "11101011", "11111111"};
  for (long y = 0; y < 4; ++y)
    for (long x = 0; x < 8; ++x) EXPECT_EQ(Raw(g, x, y), static_cast<UInt32>(bits[y][x] - '0')) << x << "," << y;
  // Pixels through the colour table: the nearest entry.
  GWorldPtr four = World(4, 2, 1);
  SetColour(four, 0, 0, {0xF000, 0x0800, 0x0800});
  EXPECT_EQ(Raw(four, 0, 0), 3u);
  EXPECT_TRUE(Same(Colour(four, 0, 0), {0xDD6B, 0x08C2, 0x06A2}));
}

// The picture's opcodes after the 10-byte header, walked as the recorder lays them out.
UInt16 Word(const UInt8* p) { return static_cast<UInt16>(p[0] << 8 | p[1]); }

TEST_F(PixelTest, PicturesRoundTripEveryDepth) {
  for (short depth : kDepths) {
    SCOPED_TRACE(depth);
    const short width = 37, height = 5;  // rows long enough to be packed
    GWorldPtr src = World(depth, width, height, 3, 4);
    for (short y = 0; y < height; ++y)
      for (short x = 0; x < width; ++x)
        if ((x * 7 + y * 3) % 5 < 2) SetColour(src, x, y, (x + y) % 3 ? kBlack : Rgb(0x555555));
    const Rect frame = Bounds(src);
    SetGWorld(src, nullptr);
    OpenCPicParams params = {frame, 72 << 16, 72 << 16, -2, 0, 0};
    PicHandle pic = Keep(OpenCPicture(&params));
    ASSERT_NE(pic, nullptr);
    CopyBits(Bits(src), Bits(src), &frame, &frame, srcCopy, nullptr);
    ClosePicture();
    ASSERT_EQ(QDError(), noErr);
    const UInt8* p = reinterpret_cast<const UInt8*>(*pic);
    const Size size = GetHandleSize(reinterpret_cast<Handle>(pic));
    EXPECT_EQ(Word(p), static_cast<UInt16>(size));
    EXPECT_EQ(Word(p + 2), 4);
    EXPECT_EQ(Word(p + 4), 3);
    EXPECT_EQ(Word(p + 6), 4 + height);
    EXPECT_EQ(Word(p + 8), 3 + width);
    EXPECT_EQ(Word(p + 10), 0x0011);
    EXPECT_EQ(Word(p + 12), 0x02FF);
    EXPECT_EQ(Word(p + 14), 0x0C00);
    EXPECT_EQ(Word(p + 16), 0xFFFE);
    EXPECT_EQ(Word(p + 54), depth > 8 ? 0x009A : depth * width > 48 ? 0x0098 : 0x0090);
    EXPECT_EQ(Word(p + size - 2), 0x00FF);

    // Played back at the frame's size, and twice as large.
    GWorldPtr same = World(depth, width, height), twice = World(depth, 2 * width, 2 * height);
    SetGWorld(same, nullptr);
    Rect d = Bounds(same);
    DrawPicture(pic, &d);
    EXPECT_EQ(QDError(), noErr);
    SetGWorld(twice, nullptr);
    d = Bounds(twice);
    DrawPicture(pic, &d);
    EXPECT_EQ(QDError(), noErr);
    for (long y = 0; y < height; ++y)
      for (long x = 0; x < width; ++x) {
        ASSERT_EQ(Raw(same, x, y), Raw(src, x, y)) << x << "," << y;
        ASSERT_EQ(Raw(twice, 2 * x + 1, 2 * y + 1), Raw(src, x, y)) << x << "," << y;
      }
  }
}

TEST_F(PixelTest, PicturesRecordShapesColoursAndMasks) {
  GWorldPtr w = World(32, 10, 8), bits = World(32, 10, 8);
  Fill(bits, Rgb(0x102030));
  SetGWorld(w, nullptr);
  const Rect frame = Bounds(w);
  OpenCPicParams params = {frame, 72 << 16, 72 << 16, -2, 0, 0};
  PicHandle pic = Keep(OpenCPicture(&params));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(OpenCPicture(&params), nullptr);  // one at a time
  BackColor(yellowColor);
  EraseRect(&frame);
  ForeColor(greenColor);
  PenSize(1, 2);
  const Rect box = {1, 1, 7, 9};
  FrameRect(&box);
  const Rect dot = {3, 3, 5, 5};
  PaintRect(&dot);
  RgnHandle mask = NewRgn();
  SetRectRgn(mask, 6, 3, 8, 5);
  CopyBits(Bits(bits), Bits(w), &frame, &frame, srcCopy, mask);
  DisposeRgn(mask);
  const Rect flip = {0, 0, 1, 1};
  InvertRect(&flip);
  ClosePicture();
  ASSERT_EQ(QDError(), noErr);

  GWorldPtr copy = World(32, 20, 16);
  SetGWorld(copy, nullptr);
  ForeColor(magentaColor);
  const Rect d = Bounds(copy);
  DrawPicture(pic, &d);
  EXPECT_EQ(QDError(), noErr);
  for (long y = 0; y < 16; ++y)
    for (long x = 0; x < 20; ++x) ASSERT_EQ(Raw(copy, x, y), Raw(w, x / 2, y / 2)) << x << "," << y;
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_TRUE(Same(fore, {0xF2D7, 0x0856, 0x84EC}));  // the port's own state is put back

  // The opcodes of the recording, in order.
  const UInt8* p = reinterpret_cast<const UInt8*>(*pic);
  std::vector<UInt16> ops;
  for (Size i = 40; i + 1 < GetHandleSize(reinterpret_cast<Handle>(pic)); i += 2) ops.push_back(Word(p + i));
  auto find = [&](UInt16 op) { return std::find(ops.begin(), ops.end(), op) != ops.end(); };
  for (UInt16 op : {0x001B, 0x0032, 0x001A, 0x0007, 0x0030, 0x0031, 0x009B, 0x0033}) EXPECT_TRUE(find(op)) << op;
}

TEST_F(PixelTest, DamagedPicturesAreRefused) {
  GWorldPtr src = World(8, 40, 3);
  for (short x = 0; x < 40; x += 3) SetColour(src, x, 1, Rgb(0x3366FF));
  const Rect frame = Bounds(src);
  SetGWorld(src, nullptr);
  OpenCPicParams params = {frame, 72 << 16, 72 << 16, -2, 0, 0};
  PicHandle pic = Keep(OpenCPicture(&params));
  CopyBits(Bits(src), Bits(src), &frame, &frame, srcCopy, nullptr);
  ForeColor(redColor);
  PaintRect(&frame);
  ClosePicture();
  const std::string whole(*reinterpret_cast<Handle>(pic), static_cast<size_t>(GetHandleSize(reinterpret_cast<Handle>(pic))));
  GWorldPtr dst = World(8, 40, 3);
  SetGWorld(dst, nullptr);
  // Every truncation stops with an error and reads nothing past the handle's end (ASan).
  for (size_t length = 10; length < whole.size(); ++length) {
    Handle h = NewHandle(static_cast<Size>(length));
    std::memcpy(*h, whole.data(), length);
    DrawPicture(reinterpret_cast<PicHandle>(h), &frame);
    EXPECT_EQ(QDError(), paramErr) << length;
    DisposeHandle(h);
  }
  // Damaged fields: a colour table of too many (or fewer than no) entries, a packed row longer than
  // its pixels, an unknown opcode. The first opcode is at 54, its colour table's size at 108 and
  // the first row's byte count at 2176 (after 256 entries, the rectangles and the mode).
  struct Damage {
    size_t fOffset;
    UInt8 fByte;
  };
  const Damage damages[] = {{108, 0x7F}, {108, 0xFF}, {2176, 0xFF}, {54, 0x7E}};
  for (const Damage& damage : damages) {
    std::string bytes = whole;
    bytes[damage.fOffset] = static_cast<char>(damage.fByte);
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    DrawPicture(reinterpret_cast<PicHandle>(h), &frame);
    EXPECT_EQ(QDError(), paramErr) << damage.fOffset;
    DisposeHandle(h);
  }
  // The empty picture (ten zero bytes) draws nothing; the open picture can be killed.
  Handle empty = NewHandleClear(10);
  DrawPicture(reinterpret_cast<PicHandle>(empty), &frame);
  EXPECT_EQ(QDError(), noErr);
  DisposeHandle(empty);
  PicHandle open = OpenCPicture(&params);
  ASSERT_NE(open, nullptr);
  KillPicture(open);
  ClosePicture();  // nothing open any more
  PicHandle next = Keep(OpenCPicture(&params));
  EXPECT_NE(next, nullptr);
  ClosePicture();
}

}  // namespace
