/*
 * Checks offscreen pixel buffers by painting known colours, running an operation and reading
 * pixels back. The pattern helper encodes each pixel's own coordinates in its colour, so a value
 * found in a copy, a scaled thumbnail or a turned image tells which source pixel landed there.
 * Drawing and reading go through the current port, so the helpers switch to the buffer first.
 * Output pointers are often preset to a non-null value, so that a null afterwards proves a failing
 * call cleared them. The tests own the buffers, pictures and descriptions they are handed and
 * release them under a leak guard declared first.
 */
#include <gtest/gtest.h>

#include "ImageCompression.h"
#include "MacMemory.h"
#include "FixMath.h"
#include "GWorlds.h"
#include "LeakGuard.h"
#include "MacOSTesting.h"
#include "Offscreen.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"

namespace {

using SLeaks = tltest::SLeakGuard;
using SCurrent = tltest::SCurrentGWorld;

RGBColor Rgb(UInt8 r, UInt8 g, UInt8 b) {
  // Multiplying by 257 repeats the byte in both halves of the 16-bit component: 0x10 becomes
  // 0x1010 and 0xFF becomes 0xFFFF. Taking the high byte in PixelAt therefore gives the original
  // value back.
  return RGBColor{static_cast<UInt16>(r * 257), static_cast<UInt16>(g * 257), static_cast<UInt16>(b * 257)};
}

unsigned long PixelAt(COffscreen* o, short x, short y) {
  // GetCPixel reads from the current port, so the buffer has to be made current before the call.
  SCurrent c(o->GetGWorldPtr());
  RGBColor p;
  GetCPixel(x, y, &p);
  // Packs the high byte of each component as 0x00RRGGBB, the same layout that the GetPixelValues
  // checks expect.
  return (static_cast<unsigned long>(p.red >> 8) << 16) | (static_cast<unsigned long>(p.green >> 8) << 8) |
         (p.blue >> 8);
}

void SetPixel(COffscreen* o, short x, short y, RGBColor p) {
  SCurrent c(o->GetGWorldPtr());
  SetCPixel(x, y, &p);
}

// A 32-bit buffer whose pixel (x, y) is 0x00XXYY10.
COffscreen* Pattern(short width, short height) {
  COffscreen* o = nullptr;
  EXPECT_EQ(COffscreenFactory::NewCOffscreen(&o, 32L, width, height, false), noErr);
  for (short y = 0; y < height; ++y)
    for (short x = 0; x < width; ++x) SetPixel(o, x, y, Rgb(static_cast<UInt8>(x), static_cast<UInt8>(y), 0x10));
  // The caller owns the buffer and must delete it. Coordinates are cut to a byte, so colours stay
  // unique only while width and height are at most 256.
  return o;
}

TEST(Offscreen, CreateFormsAndDescriptions) {
  // Declared before the buffer, so it is destroyed after it, once the buffer has let go of its
  // memory.
  SLeaks leaks;
  COffscreen o;
  EXPECT_EQ(o.GetGWorldPtr(), nullptr);
  EXPECT_EQ(o.GetPixMapHandle(), nullptr);
  ImageDescriptionHandle d = nullptr;
  EXPECT_EQ(o.GetOrigImageDesc(&d), paramErr);
  EXPECT_FALSE(o.InMemory());
  EXPECT_FALSE(o.GetPurgeable());

  ASSERT_EQ(o.Create(32L, 20, 10, false), noErr);
  GWorldPtr first = o.GetGWorldPtr();
  ASSERT_NE(first, nullptr);
  // The handle belongs to the test, which edits it, creates from it and disposes of it further
  // down.
  ASSERT_EQ(o.GetMadeImageDesc(&d), noErr);
  EXPECT_EQ((**d).width, 20);
  EXPECT_EQ((**d).height, 10);
  EXPECT_EQ((**d).depth, 32);
  // Re-created in place from a description: the old world goes, the description is copied.
  (**d).hRes = 0x900000;
  // The new size comes from the arguments, 8 x 6, and not from the description, which still says
  // 20 x 10. The resolution 0x900000 is 144 dpi in 16.16 fixed point, a value that shows the
  // description was carried over.
  ASSERT_EQ(o.Create(d, 8, 6, true), noErr);
  ImageDescriptionHandle orig = nullptr;
  ASSERT_EQ(o.GetOrigImageDesc(&orig), noErr);
  // A different handle with equal contents means two owners, which is why orig and d are each
  // disposed of.
  EXPECT_NE(orig, d);
  EXPECT_EQ((**orig).hRes, 0x900000);
  Rect b;
  GetPortBounds(o.GetGWorldPtr(), &b);
  EXPECT_EQ(b.right, 8);
  EXPECT_EQ(b.bottom, 6);
  EXPECT_TRUE(o.InMemory());
  DisposeHandle(reinterpret_cast<Handle>(orig));

  // A null description empties the object.
  EXPECT_EQ(o.Create(static_cast<ImageDescriptionHandle>(nullptr), 8, 6, false), paramErr);
  EXPECT_EQ(o.GetGWorldPtr(), nullptr);
  DisposeHandle(reinterpret_cast<Handle>(d));

  ASSERT_EQ(o.Create(8L, 4, 4, 0x900000, 0x900000, false), noErr);
  // Copied into a local because the field is in a packed structure, and the test macro would
  // otherwise bind a reference to it.
  Fixed hRes = (**o.GetPixMapHandle()).hRes;
  EXPECT_EQ(hRes, 0x900000);
  o.SetPurgeable(true);
  EXPECT_TRUE(o.GetPurgeable());
  o.SetPurgeable(false);
  EXPECT_FALSE(o.GetPurgeable());
}

TEST(Offscreen, FactoryFailuresLeakNothing) {
  SLeaks leaks;
  // Round n makes the nth allocation fail, so successive rounds break the creation at successively
  // later steps. Once n exceeds the number of allocations made, the call simply succeeds.
  for (long n = 1; n <= 12; ++n) {
    SCOPED_TRACE(n);
    // An address that is neither null nor usable: if a failing factory left it untouched, the
    // check below would see a non-null pointer next to an error.
    COffscreen* o = reinterpret_cast<COffscreen*>(1);
    CQTOffscreen* q = reinterpret_cast<CQTOffscreen*>(1);
    TLMem_FailAllocation(n);
    OSErr err = COffscreenFactory::NewCOffscreen(&o, 32L, 16, 16, false);
    // Disarms the failure before anything else allocates, so that the checks and the second
    // factory call start from normal memory.
    TLMem_FailAllocation(0);
    // Holds for both outcomes: success comes with a buffer, failure with null. Deleting a null
    // pointer does nothing, so the delete needs no test.
    EXPECT_EQ(err == noErr, o != nullptr);
    delete o;
    TLMem_FailAllocation(n);
    err = COffscreenFactory::NewCOffscreen(&q, static_cast<long>(k32ARGBPixelFormat), 16, 16, false);
    TLMem_FailAllocation(0);
    EXPECT_EQ(err == noErr, q != nullptr);
    delete q;
  }
  COffscreen* o = nullptr;
  EXPECT_EQ(COffscreenFactory::NewCOffscreen(&o, static_cast<ImageDescriptionHandle>(nullptr), 4, 4, false),
            paramErr);
  EXPECT_EQ(o, nullptr);
}

TEST(Offscreen, PixelValuesAndFill) {
  SLeaks leaks;
  COffscreen* o = Pattern(6, 4);
  unsigned long v[4] = {};
  // Values arrive row by row: v[0] and v[1] are (2, 1) and (3, 1), v[2] and v[3] are (2, 2) and
  // (3, 2).
  ASSERT_EQ(o->GetPixelValues(2, 1, 2, 2, v), noErr);
  EXPECT_EQ(v[0], 0x020110UL);
  EXPECT_EQ(v[1], 0x030110UL);
  EXPECT_EQ(v[2], 0x020210UL);
  EXPECT_EQ(v[3], 0x030210UL);
  struct {
    long x, y, w, h;
  } bad[] = {{-1, 0, 1, 1}, {0, -1, 1, 1}, {0, 0, 0, 1}, {0, 0, 1, 0}, {5, 0, 2, 1}, {0, 3, 1, 2},
             // Sums past the largest long (MendedFault: checked without wrapping).
             {1, 0, 0x7FFFFFFF, 1}, {0, 1, 1, 0x7FFFFFFF}};
  for (auto& c : bad) EXPECT_EQ(o->GetPixelValues(c.x, c.y, c.w, c.h, v), paramErr) << c.x << c.y << c.w << c.h;
  EXPECT_EQ(o->GetPixelValues(0, 0, 1, 1, nullptr), paramErr);

  RGBColor red = Rgb(0xFF, 0, 0);
  o->FillWithColor(&red);
  o->FillWithColor(nullptr);  // ignored
  // Reads the bottom right pixel, so the fill must have reached the far corner; it also shows that
  // the null colour left the red in place.
  ASSERT_EQ(o->GetPixelValues(5, 3, 1, 1, v), noErr);
  EXPECT_EQ(v[0], 0xFF0000UL);
  delete o;

  COffscreen eight;
  ASSERT_EQ(eight.Create(8L, 4, 4, false), noErr);
  // The rectangle is valid, so the refusal comes from the buffer's 8-bit depth alone.
  EXPECT_EQ(eight.GetPixelValues(0, 0, 1, 1, v), paramErr);
}

TEST(Offscreen, CopyCloneAndInvert) {
  SLeaks leaks;
  COffscreen* o = Pattern(6, 4);
  Rect part = {1, 2, 3, 5};  // top, left, bottom, right
  COffscreen* c = nullptr;
  // The part is 5 - 2 = 3 wide and 3 - 1 = 2 high. Its top left, (2, 1), becomes the clone's
  // origin, and clone pixel (2, 1) is source pixel (4, 2).
  ASSERT_EQ(o->Clone(&c, &part, false), noErr);
  ASSERT_NE(c, nullptr);
  Rect b;
  GetPortBounds(c->GetGWorldPtr(), &b);
  EXPECT_EQ(b.right, 3);
  EXPECT_EQ(b.bottom, 2);
  EXPECT_EQ(PixelAt(c, 0, 0), 0x020110UL);
  EXPECT_EQ(PixelAt(c, 2, 1), 0x040210UL);

  // Copy into a pixel map scaled onto its whole bounds.
  COffscreen* big = nullptr;
  ASSERT_EQ(COffscreenFactory::NewCOffscreen(&big, 32L, 6, 4, false), noErr);
  // Null rectangles stand for the whole bounds, so 3 x 2 pixels double to 6 x 4 and the corner (5,
  // 3) comes from clone pixel (2, 1).
  ASSERT_EQ(c->CopyPixelsTo(big->GetPixMapHandle(), nullptr, nullptr, srcCopy, nullptr), noErr);
  EXPECT_EQ(PixelAt(big, 0, 0), 0x020110UL);
  EXPECT_EQ(PixelAt(big, 5, 3), 0x040210UL);
  // The casts choose between the pixel-map and port overloads, since a bare nullptr would fit
  // both.
  EXPECT_EQ(c->CopyPixelsTo(static_cast<PixMapHandle>(nullptr), nullptr, nullptr, srcCopy, nullptr), paramErr);
  EXPECT_EQ(c->CopyPixelsTo(static_cast<CGrafPtr>(nullptr), nullptr, nullptr, srcCopy, nullptr), paramErr);

  ASSERT_EQ(c->Invert(nullptr, false), noErr);
  // Each component is taken from 0xFF: 0x02, 0x01 and 0x10 become 0xFD, 0xFE and 0xEF.
  EXPECT_EQ(PixelAt(c, 0, 0), 0xFDFEEFUL);

  COffscreen empty;
  // Only an alias that makes the pointer non-null; c still owns the clone and deletes it at the
  // end.
  COffscreen* none = c;
  EXPECT_EQ(empty.Clone(&none, nullptr, false), paramErr);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(empty.Invert(nullptr, false), paramErr);
  EXPECT_EQ(empty.CopyPixelsTo(big->GetGWorldPtr(), nullptr, nullptr, srcCopy, nullptr), paramErr);
  delete c;
  delete big;
  delete o;
}

TEST(Offscreen, QTCloneAndCloneSize) {
  SLeaks leaks;
  CQTOffscreen* q = nullptr;
  ASSERT_EQ(COffscreenFactory::NewCOffscreen(&q, static_cast<long>(k32ARGBPixelFormat), 4, 3, false), noErr);
  // Marks the bottom right pixel, the one a clone that was a row or column short would miss.
  SetPixel(q, 3, 2, Rgb(9, 8, 7));
  CQTOffscreen* c = nullptr;
  ASSERT_EQ(q->Clone(&c, nullptr, false), noErr);
  EXPECT_EQ(PixelAt(c, 3, 2), 0x090807UL);
  CQTOffscreen* s = nullptr;
  ASSERT_EQ(q->CloneSize(&s, 10, 7, false), noErr);
  Rect b;
  GetPortBounds(s->GetGWorldPtr(), &b);
  EXPECT_EQ(b.right, 10);
  EXPECT_EQ(b.bottom, 7);
  delete s;
  delete c;
  COffscreen* base = q;
  delete base;  // through the virtual destructor
}

TEST(Offscreen, PurgeAndUnpurge) {
  SLeaks leaks;
  COffscreen o;
  EXPECT_EQ(o.Unpurge(false), paramErr);
  ASSERT_EQ(o.Create(32L, 8, 8, false), noErr);
  o.SetPurgeable(true);
  // Throws out purgeable blocks, so the buffer keeps its world but loses its pixels. Reading must
  // then fail until Unpurge has brought storage back.
  TLMem_PurgeAll();
  EXPECT_FALSE(o.InMemory());
  unsigned long v;
  EXPECT_EQ(o.GetPixelValues(0, 0, 1, 1, &v), paramErr);
  ASSERT_EQ(o.Unpurge(true), noErr);
  EXPECT_TRUE(o.InMemory());
  // Only checks that reading works again, not which value is read, because purging does not
  // preserve the old pixels.
  EXPECT_EQ(o.GetPixelValues(0, 0, 1, 1, &v), noErr);
}

TEST(Offscreen, Pictures) {
  SLeaks leaks;
  COffscreen* o = Pattern(6, 4);
  PicHandle pict = nullptr;
  ASSERT_EQ(o->GetAsPict(&pict, nullptr, false), noErr);
  ASSERT_NE(pict, nullptr);
  // Drawn back into a fresh buffer, the picture gives the pixels back.
  COffscreen* back = nullptr;
  ASSERT_EQ(COffscreenFactory::NewCOffscreen(&back, 32L, 6, 4, false), noErr);
  {
    // DrawPicture draws into the current port; the inner scope limits the switch to this one
    // drawing.
    SCurrent c(back->GetGWorldPtr());
    // Same size as the picture, 6 wide and 4 high, so the pixels come back without scaling.
    Rect r = {0, 0, 4, 6};
    DrawPicture(pict, &r);
  }
  EXPECT_EQ(PixelAt(back, 5, 3), 0x050310UL);
  KillPicture(pict);
  COffscreen empty;
  EXPECT_EQ(empty.GetAsPict(&pict, nullptr, false), paramErr);
  delete back;
  delete o;
}

// A part of the image: the scaled part's top left lands on the thumbnail's origin; the thumbnail
// takes the image's own description at 72 dpi unless another depth (24 and 32 count as one) is
// asked for.
TEST(Offscreen, ThumbnailOfAPartAndItsDepth) {
  SLeaks leaks;
  COffscreen* o = nullptr;
  // Made at 144 dpi so that the 72 dpi checked on the thumbnail cannot simply be inherited from
  // the source.
  ASSERT_EQ(COffscreenFactory::NewCOffscreen(&o, 32L, 100, 50, 144 << 16, 144 << 16, false), noErr);
  for (short y = 0; y < 50; ++y)
    for (short x = 0; x < 100; ++x) SetPixel(o, x, y, Rgb(static_cast<UInt8>(x), static_cast<UInt8>(y), 0x10));
  const Rect part = {10, 20, 30, 60};  // 40 x 20 from (20, 10): half size in a 20 x 20 box
  struct Case {
    short depth;
    short pixelSize;
  } cases[] = {{0, 32}, {24, 32}, {32, 32}, {16, 16}, {8, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    COffscreen* t = nullptr;
    ASSERT_EQ(o->GetThumbnail(&t, 20, 20, c.depth, nullptr, &part), noErr);
    Rect b;
    GetPortBounds(t->GetGWorldPtr(), &b);
    EXPECT_EQ(b.right, 20);
    EXPECT_EQ(b.bottom, 10);
    PixMapHandle pm = GetGWorldPixMap(t->GetGWorldPtr());
    // Fields of the packed pixel map are read by value.
    const short pixelSize = (**pm).pixelSize;
    const Fixed hRes = (**pm).hRes, vRes = (**pm).vRes;
    EXPECT_EQ(pixelSize, c.pixelSize);
    EXPECT_EQ(hRes, Fixed(72 << 16));
    EXPECT_EQ(vRes, Fixed(72 << 16));
    // Exact colours are compared at 32 bits only, as 16-bit and 8-bit pixels cannot hold them all
    // exactly.
    if (c.pixelSize == 32) {
      for (short y : {0, 3, 9})
        for (short x : {0, 7, 19})
          EXPECT_EQ(PixelAt(t, x, y), (static_cast<unsigned long>(20 + 2 * x) << 16) | ((10 + 2 * y) << 8) | 0x10)
              << x << "," << y;
    }
    delete t;
  }
  delete o;
}

TEST(Offscreen, ThumbnailGeometry) {
  SLeaks leaks;
  COffscreen* o = nullptr;
  ASSERT_EQ(COffscreenFactory::NewCOffscreen(&o, 32L, 100, 50, false), noErr);
  RGBColor red = Rgb(0xFF, 0, 0), blue = Rgb(0, 0, 0xFF);
  o->FillWithColor(&red);
  struct {
    short w, h;
    bool background;
    short outW, outH;
  } cases[] = {{40, 40, false, 40, 20}, {40, 40, true, 40, 40}, {200, 200, false, 100, 50}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.w);
    COffscreen* t = nullptr;
    ASSERT_EQ(o->GetThumbnail(&t, c.w, c.h, 0, c.background ? &blue : nullptr, nullptr), noErr);
    Rect b;
    GetPortBounds(t->GetGWorldPtr(), &b);
    EXPECT_EQ(b.right, c.outW);
    EXPECT_EQ(b.bottom, c.outH);
    // The 20 rows are centred in 40, leaving (40 - 20) / 2 = 10 blue rows above and below. Rows 10
    // and 29 are the first and last red ones.
    if (c.background) {  // image 10 pixels from the top
      EXPECT_EQ(PixelAt(t, 20, 9), 0x0000FFUL);
      EXPECT_EQ(PixelAt(t, 20, 10), 0xFF0000UL);
      EXPECT_EQ(PixelAt(t, 20, 29), 0xFF0000UL);
      EXPECT_EQ(PixelAt(t, 20, 30), 0x0000FFUL);
    } else {
      EXPECT_EQ(PixelAt(t, 0, 0), 0xFF0000UL);
    }
    delete t;
  }
  // Top and bottom are both 5, so the part has a width of 4 but no height.
  Rect emptyPart = {5, 5, 5, 9};
  // Borrows a non-null address to see that the refusal clears the output; o keeps ownership.
  COffscreen* t = o;
  EXPECT_EQ(o->GetThumbnail(&t, 40, 40, 0, nullptr, &emptyPart), paramErr);
  EXPECT_EQ(t, nullptr);
  PicHandle pict = nullptr;
  ASSERT_EQ(o->GetThumbnail(&pict, 40, 40, 8, nullptr, nullptr), noErr);
  ASSERT_NE(pict, nullptr);
  KillPicture(pict);
  // Fails a different allocation each round. A thumbnail may come back only with noErr, whatever
  // step was interrupted, and the leak guard covers the pieces already built.
  for (long n = 1; n <= 10; ++n) {
    TLMem_FailAllocation(n);
    t = nullptr;
    OSErr err = o->GetThumbnail(&t, 40, 40, 0, &blue, nullptr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(err == noErr, t != nullptr) << n;
    delete t;
  }
  delete o;
}

// Decompression through the Image Compression Manager: a byte-aligned part goes from its own
// first byte, a part starting inside a byte (1-bit pixels) from the whole buffer; both land where
// the matrix from the source onto the destination rectangle puts them.
TEST(Offscreen, DecompressPixelsToPortsAndPixelMaps) {
  SLeaks leaks;
  COffscreen* o = Pattern(6, 4);
  COffscreen* big = nullptr;
  ASSERT_EQ(COffscreenFactory::NewCOffscreen(&big, 32L, 12, 8, false), noErr);
  ASSERT_EQ(o->DecompressPixelsTo(big->GetGWorldPtr(), nullptr, nullptr, codecNormalQuality, srcCopy, nullptr),
            noErr);
  EXPECT_EQ(PixelAt(big, 0, 0), 0x000010UL);
  EXPECT_EQ(PixelAt(big, 11, 7), 0x050310UL);
  // The image is doubled onto 12 x 8, so (5, 2) falls on source pixel (2, 1).
  EXPECT_EQ(PixelAt(big, 5, 2), 0x020110UL);

  // Both rectangles are 3 x 2, so nothing is scaled: source (2, 1) lands on (6, 4) and source (4,
  // 2) on (8, 5).
  const Rect part = {1, 2, 3, 5}, to = {4, 6, 6, 9};
  ASSERT_EQ(o->DecompressPixelsToCompat(big->GetGWorldPtr(), &part, &to, codecMaxQuality, srcCopy, nullptr), noErr);
  EXPECT_EQ(PixelAt(big, 6, 4), 0x020110UL);
  EXPECT_EQ(PixelAt(big, 8, 5), 0x040210UL);
  {
    // The pixel-map form draws into the current port, whose pixel map it is.
    SCurrent c(big->GetGWorldPtr());
    // Squeezes the 3 x 2 part into one pixel, which takes the part's top left colour.
    const Rect one = {0, 0, 1, 1};
    ASSERT_EQ(o->DecompressPixelsTo(big->GetPixMapHandle(), &part, &one, codecNormalQuality, srcCopy, nullptr),
              noErr);
  }
  EXPECT_EQ(PixelAt(big, 0, 0), 0x020110UL);

  // The first reaches row 5 of a buffer 4 high; the second has no height and is tried both as
  // source and as destination.
  const Rect outside = {0, 0, 5, 6}, empty = {1, 1, 1, 4};
  EXPECT_EQ(o->DecompressPixelsTo(big->GetGWorldPtr(), &outside, nullptr, 0, srcCopy, nullptr), paramErr);
  EXPECT_EQ(o->DecompressPixelsTo(big->GetGWorldPtr(), &empty, nullptr, 0, srcCopy, nullptr), paramErr);
  EXPECT_EQ(o->DecompressPixelsTo(big->GetGWorldPtr(), nullptr, &empty, 0, srcCopy, nullptr), paramErr);
  EXPECT_EQ(o->DecompressPixelsTo(static_cast<CGrafPtr>(nullptr), nullptr, nullptr, 0, srcCopy, nullptr), paramErr);
  EXPECT_EQ(o->DecompressPixelsTo(static_cast<PixMapHandle>(nullptr), nullptr, nullptr, 0, srcCopy, nullptr),
            paramErr);
  COffscreen empty2;
  EXPECT_EQ(empty2.DecompressPixelsTo(big->GetGWorldPtr(), nullptr, nullptr, 0, srcCopy, nullptr), paramErr);
  EXPECT_EQ(empty2.DecompressTo(big->GetGWorldPtr(), nullptr, nullptr, srcCopy, 0, nullptr), paramErr);

  // The whole buffer through DecompressTo, mode before quality.
  RGBColor white = Rgb(0xFF, 0xFF, 0xFF);
  // Wipes the earlier results, since (11, 7) already held the expected colour from the first
  // decompression.
  big->FillWithColor(&white);
  ASSERT_EQ(o->DecompressTo(big->GetGWorldPtr(), nullptr, nullptr, srcCopy, codecNormalQuality, nullptr), noErr);
  EXPECT_EQ(PixelAt(big, 11, 7), 0x050310UL);
  EXPECT_EQ(PixelAt(big, 2, 0), 0x010010UL);

  // 1-bit pixels: a part starting at pixel 3 is inside the first byte.
  COffscreen bw;
  ASSERT_EQ(bw.Create(1L, 16, 2, false), noErr);
  RGBColor black = Rgb(0, 0, 0);
  SetPixel(&bw, 3, 0, black);
  SetPixel(&bw, 4, 1, black);
  big->FillWithColor(&white);
  // Columns 3 to 6 of both rows move to the origin unscaled, so the black pixels (3, 0) and (4, 1)
  // must appear at (0, 0) and (1, 1). A part taken from the byte's start would put them 3 columns
  // further right.
  const Rect bits = {0, 3, 2, 7}, dst = {0, 0, 2, 4};
  ASSERT_EQ(bw.DecompressPixelsTo(big->GetGWorldPtr(), &bits, &dst, codecNormalQuality, srcCopy, nullptr), noErr);
  EXPECT_EQ(PixelAt(big, 0, 0), 0x000000UL);
  EXPECT_EQ(PixelAt(big, 1, 0), 0xFFFFFFUL);
  EXPECT_EQ(PixelAt(big, 1, 1), 0x000000UL);
  EXPECT_EQ(PixelAt(big, 0, 1), 0xFFFFFFUL);
  delete big;
  delete o;
}

TEST(Offscreen, CreateThumbnailFitsAndChecksItsArguments) {
  SLeaks leaks;
  COffscreen* o = nullptr;
  ASSERT_EQ(COffscreenFactory::NewCOffscreen(&o, 32L, 100, 50, false), noErr);
  RGBColor red = Rgb(0xFF, 0, 0), green = Rgb(0, 0xFF, 0);
  o->FillWithColor(&red);
  for (short y = 0; y < 50; ++y)
    for (short x = 50; x < 100; ++x) SetPixel(o, x, y, green);
  COffscreen* t = o;
  ASSERT_EQ(o->CreateThumbnail(&t, 40, 40, 0, 0), noErr);
  ASSERT_NE(t, nullptr);
  Rect b;
  GetPortBounds(t->GetGWorldPtr(), &b);
  EXPECT_EQ(b.right, 40);
  EXPECT_EQ(b.bottom, 20);
  // The seam at column 50 scales to column 20, so columns 5 and 35 lie well inside their own
  // colours.
  EXPECT_EQ(PixelAt(t, 5, 10), 0xFF0000UL);
  EXPECT_EQ(PixelAt(t, 35, 10), 0x00FF00UL);
  delete t;
  // 24 bits asked of a 32-bit image keeps the description (at 72 dpi); 8 bits converts.
  struct {
    short depth;
    short pixelSize;
  } depths[] = {{24, 32}, {8, 8}};
  for (auto& c : depths) {
    ASSERT_EQ(o->CreateThumbnail(&t, 10, 10, c.depth, codecHighQuality), noErr);
    const short pixelSize = (**t->GetPixMapHandle()).pixelSize;
    EXPECT_EQ(pixelSize, c.pixelSize) << c.depth;
    delete t;
  }
  // The last thumbnail was deleted, so the pointer is given a known non-null value before the
  // refusal is checked.
  t = o;
  EXPECT_EQ(o->CreateThumbnail(&t, 40, 40, 3, 0), cDepthErr);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(o->CreateThumbnail(&t, -1, 40, 0, 0), paramErr);
  PicHandle pict = nullptr;
  ASSERT_EQ(o->CreateThumbnail(&pict, 20, 20, 0, 0), noErr);
  ASSERT_NE(pict, nullptr);
  KillPicture(pict);

  // A part: only the green half, fitted into the box.
  const Rect half = {0, 50, 50, 100};
  // The 50 x 50 half fits the box by a scale of 1/5. Green at (0, 0) shows that no red bleeds in
  // from the column left of the part.
  ASSERT_EQ(o->CreateSubThumbnail(&t, &half, 10, 10, 0, 0), noErr);
  GetPortBounds(t->GetGWorldPtr(), &b);
  EXPECT_EQ(b.right, 10);
  EXPECT_EQ(b.bottom, 10);
  EXPECT_EQ(PixelAt(t, 0, 0), 0x00FF00UL);
  EXPECT_EQ(PixelAt(t, 9, 9), 0x00FF00UL);
  delete t;
  ASSERT_EQ(o->CreateSubThumbnail(&pict, &half, 10, 10, 0, 0), noErr);
  KillPicture(pict);
  COffscreen none;
  EXPECT_EQ(none.CreateSubThumbnail(&t, &half, 10, 10, 0, 0), paramErr);
  EXPECT_EQ(t, nullptr);
  delete o;
}

// A quarter turn: pixel (x, y) of a w x h buffer goes to (h - 1 - y, x) of an h x w one, and the
// resolutions follow the turned physical size.
TEST(Offscreen, TransformByMatrixTurnsScalesAndRefusesCollapse_MendedFaultDivisionByZero) {
  SLeaks leaks;
  CQTOffscreen* q = nullptr;
  // Unequal resolutions, 144 across and 72 down, make the turn visible in the description: they
  // have to change places.
  ASSERT_EQ(COffscreenFactory::NewCOffscreen(&q, static_cast<long>(k32ARGBPixelFormat), 6, 4, 144 << 16, 72 << 16,
                                             false),
            noErr);
  for (short y = 0; y < 4; ++y)
    for (short x = 0; x < 6; ++x) SetPixel(q, x, y, Rgb(static_cast<UInt8>(x), static_cast<UInt8>(y), 0x10));
  MatrixRecord m;
  SetIdentityMatrix(&m);
  // A quarter turn about the origin sends the rows to negative x. The pixels are still expected
  // from column 0 on, so the result has to be laid over the turned image's own bounds.
  RotateMatrix(&m, Long2Fix(90), 0, 0);
  CQTOffscreen* t = nullptr;
  ASSERT_EQ(q->TransformByMatrix(&t, &m, codecNormalQuality, nullptr), noErr);
  ASSERT_NE(t, nullptr);
  Rect b;
  GetPortBounds(t->GetGWorldPtr(), &b);
  EXPECT_EQ(b.right, 4);
  EXPECT_EQ(b.bottom, 6);
  for (short y = 0; y < 4; ++y)
    for (short x = 0; x < 6; ++x)
      EXPECT_EQ(PixelAt(t, static_cast<short>(3 - y), x), (static_cast<unsigned long>(x) << 16) | (y << 8) | 0x10)
          << x << "," << y;
  ImageDescriptionHandle d = nullptr;
  ASSERT_EQ(t->GetOrigImageDesc(&d), noErr);
  EXPECT_EQ((**d).hRes, Fixed(72 << 16));   // 4 pixels over the 4 points the 4 rows were
  EXPECT_EQ((**d).vRes, Fixed(144 << 16));  // 6 pixels over the 3 points of 6 columns at 144 dpi
  DisposeHandle(reinterpret_cast<Handle>(d));
  delete t;

  // A scale by 2 with a background: the new buffer is twice the size.
  SetIdentityMatrix(&m);
  ScaleMatrix(&m, Long2Fix(2), Long2Fix(2), 0, 0);
  RGBColor blue = Rgb(0, 0, 0xFF);
  ASSERT_EQ(q->TransformByMatrix(&t, &m, codecNormalQuality, &blue), noErr);
  GetPortBounds(t->GetGWorldPtr(), &b);
  EXPECT_EQ(b.right, 12);
  // Pixel (11, 7) is the far corner of the doubled 12 x 8 image and comes from source (5, 3).
  EXPECT_EQ(PixelAt(t, 11, 7), 0x050310UL);
  delete t;

  // A matrix that collapses the image answers paramErr instead of dividing by zero.
  SetIdentityMatrix(&m);
  // A horizontal scale of 0 leaves the image no width, while the vertical scale stays normal.
  ScaleMatrix(&m, 0, Long2Fix(1), 0, 0);
  t = q;
  EXPECT_EQ(q->TransformByMatrix(&t, &m, codecNormalQuality, nullptr), paramErr);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(q->TransformByMatrix(&t, nullptr, codecNormalQuality, nullptr), paramErr);
  CQTOffscreen none;
  SetIdentityMatrix(&m);
  EXPECT_EQ(none.TransformByMatrix(&t, &m, 0, nullptr), paramErr);

  // Purged pixels: no blank copy passes for the image.
  q->SetPurgeable(true);
  TLMem_PurgeAll();
  // The matrix is still the identity, so the purged pixels are the only reason for the refusal.
  EXPECT_EQ(q->TransformByMatrix(&t, &m, codecNormalQuality, nullptr), paramErr);
  EXPECT_EQ(t, nullptr);
  delete q;
}

}  // namespace
