// Worlds made from depths, pixel formats and descriptions; purged pixels made again; copies of
// parts; the depth of a description.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BigEndian.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "GWorlds.h"
#include "LeakGuard.h"
#include "MacOSTesting.h"
#include "OffscreenUtils.h"
#include "PictProbes.h"
#include "QDOffscreen.h"

namespace {

using SLeaks = tltest::SLeakGuard;
using SCurrent = tltest::SCurrentGWorld;

// GetCPixel takes no world argument and reads from the current port, so c has to make w current
// before the call. x and y are the port's own coordinates, with (0, 0) at the top left of the
// worlds used here.
RGBColor PixelAt(GWorldPtr w, short x, short y) {
  SCurrent c(w);
  RGBColor p;
  GetCPixel(x, y, &p);
  return p;
}

// The world stores the nearest colour its depth can hold, so reading the pixel back may not give p
// exactly. At 1 bit it ends up as black or white.
void SetPixel(GWorldPtr w, short x, short y, RGBColor p) {
  SCurrent c(w);
  SetCPixel(x, y, &p);
}

// White must be exact in all three 16-bit components. A value of 0xFFFE in one of them already
// counts as not white.
bool IsWhite(const RGBColor& p) { return p.red == 0xFFFF && p.green == 0xFFFF && p.blue == 0xFFFF; }

// Stops at the first pixel that isn't white. A width or height of zero gives true, as no pixel is
// looked at.
bool AllWhite(GWorldPtr w, short width, short height) {
  for (short y = 0; y < height; ++y)
    for (short x = 0; x < width; ++x)
      if (!IsWhite(PixelAt(w, x, y))) return false;
  return true;
}

// Makes a description without a colour table: the handle has just the 86 bytes that idSize
// declares, so clutID alone tells which table is meant. The caller disposes of the handle.
ImageDescriptionHandle Description(short depth, short clutID) {
  // The cleared block leaves the fields not set below, such as the image's width and height, at
  // zero. The two resolutions are 16.16 fixed-point numbers, 300.0 and 150.0, and they differ so
  // that a swap of the axes would show.
  Handle h = NewHandleClear(86);
  ImageDescriptionHandle d = reinterpret_cast<ImageDescriptionHandle>(h);
  (**d).idSize = 86;
  (**d).depth = depth;
  (**d).clutID = clutID;
  (**d).hRes = 300 << 16;
  (**d).vRes = 150 << 16;
  return d;
}

// Answers whether red equals green in the whole table; blue isn't looked at. A direct pixel map
// may have no table, which gives false, as does a table of a single entry.
bool GreyTable(PixMapHandle pm) {
  CTabHandle t = (**pm).pmTable;
  if (t == nullptr || (**t).ctSize < 1) return false;
  // ctSize is the index of the last entry and not the count, hence <=. A 4-bit table has ctSize 15
  // and 16 entries.
  for (int i = 0; i <= (**t).ctSize; ++i)
    if ((**t).ctTable[i].rgb.red != (**t).ctTable[i].rgb.green) return false;
  return true;
}

}  // namespace

TEST(NewOffscreen, DepthsFormatsAndFailures) {
  // Declared before the other locals so that it is destroyed after them, at the very end of the
  // test. The same order is kept in the other tests that have it.
  SLeaks leaks;
  // Adding 32 to a depth of 1 to 8 asks for the grey table of that depth, so 36 gives 4-bit pixels
  // with a grey table. Depth 24 gives 32-bit pixels. At depth 32 the QuickTime form has four
  // components, where the QuickDraw form has three.
  const struct {
    long depth;
    bool quickTime;
    short pixelSize;
    bool grey;
    short components;
  } cases[] = {{1, false, 1, false, 1},  {2, false, 2, true, 1} /* the standard 2-bit table is grey */,  {4, false, 4, false, 1},
               {8, false, 8, false, 1},  {16, false, 16, false, 3}, {24, false, 32, false, 3},
               {32, false, 32, false, 3}, {33, false, 1, true, 1},  {36, false, 4, true, 1},
               {40, false, 8, true, 1},  {8, true, 8, false, 1},   {40, true, 8, true, 1},
               {32, true, 32, false, 4}, {16, true, 16, false, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << (c.quickTime ? " QT" : ""));
    // Both memory choices have to give the same world, so the expectations below don't depend on
    // temporary.
    for (Boolean temporary : {false, true}) {
      GWorldPtr w = nullptr;
      // The QuickTime form takes the depth as a pixel format, an OSType, and the QuickDraw form
      // takes it as a short. That is why the table keeps it as a long and casts it here.
      OSErr err = c.quickTime ? COffscreenUtils::NewQTOffscreen(&w, static_cast<OSType>(c.depth), 5, 3, temporary)
                              : COffscreenUtils::NewOffscreen(&w, static_cast<short>(c.depth), 5, 3, temporary);
      ASSERT_EQ(err, noErr);
      PixMapHandle pm = GetGWorldPixMap(w);
      Rect b;
      GetPortBounds(w, &b);
      EXPECT_TRUE(b.top == 0 && b.left == 0 && b.bottom == 3 && b.right == 5);
      EXPECT_EQ((**pm).pixelSize, c.pixelSize);
      EXPECT_EQ((**pm).cmpCount, c.components);
      // One-bit worlds are left out because a table of black and white passes GreyTable too. The
      // first row, which says not grey, would fail here.
      if (c.pixelSize > 1) {
        EXPECT_EQ(GreyTable(pm), c.grey);
      }
      // The unary plus hands EXPECT_EQ a temporary value instead of a reference to the field. 72
      // << 16 is 72.0, the resolution when the caller gives none.
      EXPECT_EQ(+(**pm).hRes, 72 << 16);
      EXPECT_TRUE(AllWhite(w, 5, 3));
      DisposeGWorld(w);
    }
  }
  // The resolution forms.
  GWorldPtr w = nullptr;
  // The resolutions differ, 144 across and 96 down, so that exchanged arguments would be noticed.
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&w, 8, 2, 2, 144 << 16, 96 << 16, false), noErr);
  EXPECT_TRUE((**GetGWorldPixMap(w)).hRes == (144 << 16) && (**GetGWorldPixMap(w)).vRes == (96 << 16));
  DisposeGWorld(w);
  ASSERT_EQ(COffscreenUtils::NewQTOffscreen(&w, 32, 2, 2, 144 << 16, 96 << 16, true), noErr);
  EXPECT_TRUE((**GetGWorldPixMap(w)).hRes == (144 << 16) && (**GetGWorldPixMap(w)).vRes == (96 << 16));
  DisposeGWorld(w);

  // Errors: bad depths, empty sizes, null places, memory running out at each allocation.
  w = reinterpret_cast<GWorldPtr>(1);
  // w holds 1 beforehand, which no call could have answered as a world. The null found afterwards
  // must therefore have been written by the failing call.
  EXPECT_EQ(COffscreenUtils::NewOffscreen(&w, 3, 2, 2, false), cDepthErr);
  EXPECT_EQ(w, nullptr);
  // NewOffscreen takes 24 and makes 32-bit pixels, as in the table above, but the QuickTime form
  // refuses it.
  EXPECT_EQ(COffscreenUtils::NewQTOffscreen(&w, 24, 2, 2, false), cDepthErr);
  EXPECT_EQ(COffscreenUtils::NewOffscreen(&w, 8, 0, 2, false), paramErr);
  EXPECT_EQ(COffscreenUtils::NewOffscreen(nullptr, 8, 2, 2, false), paramErr);
  EXPECT_EQ(COffscreenUtils::NewQTOffscreen(nullptr, 8, 2, 2, false), paramErr);
  // The variable's type selects the overload that takes a description.
  ImageDescriptionHandle none = nullptr;
  EXPECT_EQ(COffscreenUtils::NewOffscreen(&w, none, 2, 2, false), paramErr);
  // Lets the nth allocation fail, for n from 1 to 8. Once n is beyond what the call allocates, or
  // the call recovers by another try, it succeeds and the world has to be disposed of here.
  for (long n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    TLMem_FailAllocation(n);
    OSErr err = COffscreenUtils::NewOffscreen(&w, 40, 4, 4, false);
    // Zero switches the failure off before the checks, which would otherwise run with an
    // allocation still due to fail.
    TLMem_FailAllocation(0);
    if (err == noErr) {
      DisposeGWorld(w);
      continue;
    }
    EXPECT_EQ(err, memFullErr);
    EXPECT_EQ(w, nullptr);
  }
}

TEST(NewOffscreen, FromDescriptions) {
  SLeaks leaks;
  // A world's own description brings back its depth, colour table and resolution.
  GWorldPtr src = nullptr;
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&src, 4, 3, 3, 200 << 16, 100 << 16, false), noErr);
  // Inverting the whole world changes its table, so it no longer equals the standard 4-bit one. A
  // constructor that took the standard table instead of the description's would be caught below.
  ASSERT_EQ(COffscreenUtils::InvertOffscreen(src, nullptr, false), noErr);
  ImageDescriptionHandle d = nullptr;
  ASSERT_EQ(MakeImageDescriptionForPixMap(GetGWorldPixMap(src), &d), noErr);
  for (bool quickTime : {false, true}) {
    GWorldPtr w = nullptr;
    // The size comes from the arguments and not from the description: the source is 3 x 3 and the
    // new world 6 x 2.
    ASSERT_EQ(quickTime ? COffscreenUtils::NewQTOffscreen(&w, d, 6, 2, false)
                        : COffscreenUtils::NewOffscreen(&w, d, 6, 2, false),
              noErr);
    PixMapHandle pm = GetGWorldPixMap(w), spm = GetGWorldPixMap(src);
    EXPECT_EQ((**pm).pixelSize, 4);
    EXPECT_TRUE((**pm).hRes == (200 << 16) && (**pm).vRes == (100 << 16));
    // Entry 0 of the standard table is white, so 0 here can only come from the inverted table.
    // Entry 5 on the next line is compared with the source's own table.
    EXPECT_EQ((**(**pm).pmTable).ctTable[0].rgb.red, 0);  // the inverted table
    EXPECT_EQ((**(**pm).pmTable).ctTable[5].rgb.blue, (**(**spm).pmTable).ctTable[5].rgb.blue);
    DisposeGWorld(w);
  }
  // MakeImageDescriptionForPixMap allocated this handle, so the test disposes of it before d is
  // used again for the cases below.
  DisposeHandle(reinterpret_cast<Handle>(d));
  DisposeGWorld(src);

  // System tables by clut ID and depth.
  const struct {
    // Clut ID -1 takes the standard table of the depth, in colour for 8 and grey for 40. An ID
    // equal to the depth plus 32 also means grey: depth 8 with 40, or 2 with 34.
    short depth, clutID, pixelSize;
    bool grey;
  } cases[] = {{8, -1, 8, false}, {8, 40, 8, true}, {40, -1, 8, true}, {24, -1, 32, false}, {2, 34, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.depth << "/" << c.clutID);
    d = Description(c.depth, c.clutID);
    GWorldPtr w = nullptr;
    ASSERT_EQ(COffscreenUtils::NewOffscreen(&w, d, 2, 2, true), noErr);
    PixMapHandle pm = GetGWorldPixMap(w);
    EXPECT_EQ((**pm).pixelSize, c.pixelSize);
    // Deeper pixels hold their colour directly, so there is no table to judge for the 24-bit case.
    if (c.pixelSize <= 8) {
      EXPECT_EQ(GreyTable(pm), c.grey);
    }
    EXPECT_EQ(+(**pm).hRes, 300 << 16);
    DisposeGWorld(w);
    DisposeHandle(reinterpret_cast<Handle>(d));
  }
}

TEST(GetImageDepth, GreyByIdOrByTable) {
  SLeaks leaks;
  GWorldPtr grey = nullptr, colour = nullptr;
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&grey, 40, 1, 1, false), noErr);
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&colour, 8, 1, 1, false), noErr);
  ImageDescriptionHandle greyDesc = nullptr, colourDesc = nullptr;
  ASSERT_EQ(MakeImageDescriptionForPixMap(GetGWorldPixMap(grey), &greyDesc), noErr);
  ASSERT_EQ(MakeImageDescriptionForPixMap(GetGWorldPixMap(colour), &colourDesc), noErr);
  // Both worlds have 8-bit pixels, so the pixel size can't tell them apart. The description made
  // from the grey one must answer 40, and the one from the colour world plain 8.
  EXPECT_EQ(COffscreenUtils::GetImageDepth(greyDesc), 40);
  EXPECT_EQ(COffscreenUtils::GetImageDepth(colourDesc), 8);
  // An ID of depth plus 32 turns the answer grey for depths 1, 4 and 8. At 16 and 24 bits the same
  // sum, 48 or 56, changes nothing, since pixels of those depths have no table.
  const struct {
    short depth, clutID, expected;
  } cases[] = {{8, 40, 40}, {1, 33, 33}, {4, 36, 36}, {8, -1, 8}, {8, 0, 8}, {32, -1, 32}, {16, 48, 16}, {24, 56, 24}};
  for (const auto& c : cases) {
    ImageDescriptionHandle d = Description(c.depth, c.clutID);  // clut ID 0 with no table: not grey
    EXPECT_EQ(COffscreenUtils::GetImageDepth(d), c.expected) << c.depth << "/" << c.clutID;
    DisposeHandle(reinterpret_cast<Handle>(d));
  }
  // The answer is a depth and not an error code, so a missing description is told by 0.
  EXPECT_EQ(COffscreenUtils::GetImageDepth(nullptr), 0);
  DisposeHandle(reinterpret_cast<Handle>(greyDesc));
  DisposeHandle(reinterpret_cast<Handle>(colourDesc));
  DisposeGWorld(grey);
  DisposeGWorld(colour);
}

TEST(UnpurgeOffscreen, MakesPurgedPixelsAgainAndRetries) {
  SLeaks leaks;
  for (bool quickTime : {false, true}) {
    SCOPED_TRACE(quickTime);
    // Depth 40 with ID -1 makes an 8-bit grey world at 300 x 150, which differs from the defaults
    // in both table and resolution.
    ImageDescriptionHandle d = Description(40, -1);
    GWorldPtr w = nullptr;
    ASSERT_EQ(COffscreenUtils::NewOffscreen(&w, d, 4, 3, false), noErr);
    // This black pixel marks the old contents. It must survive an unpurge that has nothing to do,
    // and must be gone once the pixels were made anew.
    SetPixel(w, 1, 1, RGBColor{0, 0, 0});
    // w and d are captured by reference, so each call works on the world as it stands at that
    // moment.
    auto unpurge = [&]() {
      return quickTime ? COffscreenUtils::UnpurgeQTOffscreen(&w, d, 4, 3, false)
                       : COffscreenUtils::UnpurgeOffscreen(&w, d, 4, 3, false);
    };
    // Pixels in memory: nothing happens.
    ASSERT_EQ(unpurge(), noErr);
    EXPECT_FALSE(IsWhite(PixelAt(w, 1, 1)));
    // Purged: made again, erased, with the description's resolution and grey table.
    COffscreenUtils::SetPixelsPurgeable(w, true);
    // The purge takes the pixels only because they were marked purgeable just before. The
    // assertion below makes sure that the rest really starts from lost pixels.
    TLMem_PurgeAll();
    ASSERT_FALSE(COffscreenUtils::PixelsAreInMemory(w));
    (**GetGWorldPixMap(w)).hRes = 1;
    // hRes was set to 1 above, so finding 300.0 afterwards shows that the description was applied
    // again, not that the old value had stayed.
    ASSERT_EQ(unpurge(), noErr);
    ASSERT_TRUE(COffscreenUtils::PixelsAreInMemory(w));
    EXPECT_TRUE(AllWhite(w, 4, 3));
    EXPECT_EQ(+(**GetGWorldPixMap(w)).hRes, 300 << 16);
    EXPECT_TRUE(GreyTable(GetGWorldPixMap(w)));
    // Memory that never comes back: four tries, then memFullErr, the world still usable.
    COffscreenUtils::SetPixelsPurgeable(w, true);
    TLMem_PurgeAll();
    TLMem_FailAllAllocations(true);
    EXPECT_EQ(unpurge(), memFullErr);
    // Allocations must work again before the next call, which uses the same w to show that the
    // failed attempt left the world intact.
    TLMem_FailAllAllocations(false);
    ASSERT_EQ(unpurge(), noErr);
    // A failure of the first try only is retried.
    COffscreenUtils::SetPixelsPurgeable(w, true);
    TLMem_PurgeAll();
    // Only the first allocation fails, so the call can succeed only by trying again.
    TLMem_FailAllocation(1);
    EXPECT_EQ(unpurge(), noErr);
    TLMem_FailAllocation(0);
    EXPECT_TRUE(COffscreenUtils::PixelsAreInMemory(w));
    GWorldPtr none = nullptr;
    // A place that holds no world is an error here. The unpurge call doesn't make a first world in
    // it.
    EXPECT_EQ(COffscreenUtils::UnpurgeOffscreen(&none, d, 4, 3, false), paramErr);
    EXPECT_EQ(COffscreenUtils::UnpurgeOffscreen(&w, nullptr, 4, 3, false), paramErr);
    EXPECT_EQ(COffscreenUtils::UnpurgeQTOffscreen(nullptr, d, 4, 3, false), paramErr);
    DisposeGWorld(w);
    DisposeHandle(reinterpret_cast<Handle>(d));
  }
}

TEST(NewOffscreenCopy, PartsReadBack) {
  SLeaks leaks;
  GWorldPtr src = nullptr;
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&src, 32, 5, 4, false), noErr);
  // Red follows the column and green the row, so the 20 pixels all differ. Pixel (3, 1) gets red
  // 0x3300 and green 0x2200.
  for (short y = 0; y < 4; ++y)
    for (short x = 0; x < 5; ++x)
      SetPixel(src, x, y, RGBColor{static_cast<UInt16>(x * 0x1100), static_cast<UInt16>(y * 0x2200), 0x4400});
  // The order is top, left, bottom, right. Cut to the 5 x 4 source this leaves columns 2 to 4 and
  // rows 1 to 3, the 3 x 3 size in the cases below.
  const Rect part{1, 2, 9, 9};  // reaches past the bottom and the right
  ImageDescriptionHandle eight = Description(8, -1);
  const struct {
    int form;  // 0 QuickDraw, 1 QuickTime, 2 QuickDraw with description, 3 QuickTime with description
    const Rect* part;
    short width, height, depth;
  } cases[] = {{0, &part, 3, 3, 32}, {1, &part, 3, 3, 32}, {0, nullptr, 5, 4, 32}, {2, &part, 3, 3, 8},
               {3, nullptr, 5, 4, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    GWorldPtr w = nullptr;
    OSErr err = c.form == 0   ? COffscreenUtils::NewOffscreenCopy(&w, src, c.part, false)
                : c.form == 1 ? COffscreenUtils::NewQTOffscreenCopy(&w, src, c.part, true)
                : c.form == 2 ? COffscreenUtils::NewOffscreenCopy(&w, eight, src, c.part, false)
                              : COffscreenUtils::NewQTOffscreenCopy(&w, eight, src, c.part, false);
    ASSERT_EQ(err, noErr);
    Rect b;
    GetPortBounds(w, &b);
    EXPECT_TRUE(b.top == 0 && b.left == 0 && b.right == c.width && b.bottom == c.height);
    EXPECT_EQ((**GetGWorldPixMap(w)).pixelSize, c.depth);
    // The copy starts at (0, 0) while the part started at (2, 1), so pixel (0, 0) of the copy is
    // compared with (2, 1) of the source.
    const short dx = c.part ? 2 : 0, dy = c.part ? 1 : 0;
    for (short y = 0; y < c.height; ++y)
      for (short x = 0; x < c.width; ++x) {
        const RGBColor got = PixelAt(w, x, y), want = PixelAt(src, x + dx, y + dy);
        if (c.depth == 32) {
          EXPECT_TRUE(got.red == want.red && got.green == want.green && got.blue == want.blue) << x << "," << y;
        } else {
          // The cube's levels are 0x3333 apart, so the nearest one is at most 0x1999 away, which
          // is within 0x2000.
          EXPECT_LE(std::abs(got.green - want.green), 0x2000) << x << "," << y;  // nearest colour of the cube
        }
      }
    DisposeGWorld(w);
  }
  // Errors and memory failures leave nothing behind.
  GWorldPtr w = reinterpret_cast<GWorldPtr>(1);
  EXPECT_EQ(COffscreenUtils::NewOffscreenCopy(&w, nullptr, nullptr, false), paramErr);
  EXPECT_EQ(w, nullptr);
  ImageDescriptionHandle none = nullptr;
  EXPECT_EQ(COffscreenUtils::NewOffscreenCopy(&w, none, src, nullptr, false), paramErr);
  EXPECT_EQ(COffscreenUtils::NewOffscreenCopy(nullptr, src, nullptr, false), paramErr);
  // The rectangle shares no pixel with the 5 x 4 source. Cutting it to the bounds leaves nothing,
  // and that is an error and not an empty world.
  const Rect outside{10, 10, 12, 12};
  EXPECT_EQ(COffscreenUtils::NewOffscreenCopy(&w, src, &outside, false), paramErr);
  EXPECT_EQ(w, nullptr);
  // Wherever the failure strikes, w must end up null and not hold a world whose pixels weren't
  // copied.
  for (long n = 1; n <= 8; ++n) {
    TLMem_FailAllocation(n);
    OSErr err = COffscreenUtils::NewQTOffscreenCopy(&w, src, &part, false);
    TLMem_FailAllocation(0);
    if (err == noErr) {
      DisposeGWorld(w);
      continue;
    }
    EXPECT_EQ(err, memFullErr) << n;
    EXPECT_EQ(w, nullptr);
  }
  DisposeHandle(reinterpret_cast<Handle>(eight));
  DisposeGWorld(src);
}

// Played back into a world of the frame's size, the picture gives the pixels of the source from
// (dx, dy) again (compared from column fromX on).
void ExpectPlaysBack(PicHandle pic, GWorldPtr src, short width, short height, short dx, short dy, short fromX) {
  GWorldPtr out = nullptr;
  // A failed assertion returns from this helper only, and the calling test goes on.
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&out, 32, width, height, false), noErr);
  {
    // The block ends the use of out as the current port before pixels are read, because PixelAt
    // sets the port itself.
    SCurrent c(out);
    // A frame of the picture's own size draws it without scaling, so pixels can be compared one to
    // one.
    const Rect frame{0, 0, height, width};
    DrawPicture(pic, &frame);
    EXPECT_EQ(QDError(), noErr);
  }
  // Only white against not white is compared, which works for worlds of differing depths but
  // doesn't notice one dark colour replaced by another.
  for (short y = 0; y < height; ++y)
    for (short x = fromX; x < width; ++x)
      EXPECT_EQ(IsWhite(PixelAt(out, x, y)), IsWhite(PixelAt(src, x + dx, y + dy))) << x << "," << y;
  DisposeGWorld(out);
}

TEST(OffscreenToPict, RecordsThePixelsOrThePart_MendedFaultPurgedIsParamErrInsteadOfNoErr) {
  SLeaks leaks;
  for (short depth : {1, 8, 16, 32}) {
    SCOPED_TRACE(depth);
    GWorldPtr src = nullptr;
    ASSERT_EQ(COffscreenUtils::NewOffscreen(&src, depth, 6, 4, 144 << 16, 144 << 16, false), noErr);
    // Blackens every third pixel and shifts the pattern by one column a row: columns 0 and 3 in
    // row 0, 1 and 4 in row 1. A picture displaced by one row or one column would not match.
    for (short y = 0; y < 4; ++y)
      for (short x = 0; x < 6; ++x)
        if ((x + 2 * y) % 3 == 0) SetPixel(src, x, y, RGBColor{0, 0, 0});
    // Right is 20 in a world 6 wide, so the part is cut to columns 1 to 5 and rows 1 to 2. That
    // gives the 5 x 2 passed to ExpectPlaysBack below.
    const Rect part{1, 1, 3, 20};
    // The cast gives both list elements the same type, which the braced list needs.
    for (const Rect* p : {static_cast<const Rect*>(nullptr), &part}) {
      PicHandle pic = nullptr;
      ASSERT_EQ(COffscreenUtils::OffscreenToPict(&pic, src, p, false), noErr);
      ASSERT_NE(pic, nullptr);
      ExpectPlaysBack(pic, src, p ? 5 : 6, p ? 2 : 4, p ? 1 : 0, p ? 1 : 0, 0);
      KillPicture(pic);
    }
    DisposeGWorld(src);
  }
  // Purged pixels: no picture, and an error (not success); null arguments; memory failures keep
  // nothing.
  GWorldPtr w = nullptr;
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&w, 8, 4, 4, false), noErr);
  PicHandle pic = reinterpret_cast<PicHandle>(1);
  EXPECT_EQ(COffscreenUtils::OffscreenToPict(&pic, nullptr, nullptr, false), paramErr);
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(COffscreenUtils::OffscreenToPict(nullptr, w, nullptr, false), paramErr);
  const Rect part{0, 0, 2, 2};
  int failures = 0;
  for (long n = 1; n <= 12; ++n) {
    TLMem_FailAllocation(n);
    OSErr err = COffscreenUtils::OffscreenToPict(&pic, w, &part, false);
    TLMem_FailAllocation(0);
    if (err == noErr) {
      ASSERT_NE(pic, nullptr);
      // A picture answered as made holds the pixels, not only its frame.
      EXPECT_GT(GetHandleSize(reinterpret_cast<Handle>(pic)), 60) << n;
      KillPicture(pic);
      continue;
    }
    ++failures;
    EXPECT_EQ(err, memFullErr) << n;
    EXPECT_EQ(pic, nullptr);
  }
  // Guards the loop above against passing for nothing. If the call never reported a failed
  // allocation, the checks for an error would not have run at all.
  EXPECT_GE(failures, 3);
  COffscreenUtils::SetPixelsPurgeable(w, true);
  TLMem_PurgeAll();
  EXPECT_EQ(COffscreenUtils::OffscreenToPict(&pic, w, nullptr, false), paramErr);
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(COffscreenUtils::CompressOffscreenToPict(&pic, w, 0, codecNormalQuality, 'jpeg', false, nullptr, false),
            paramErr);
  EXPECT_EQ(pic, nullptr);
  DisposeGWorld(w);
}

// Rows longer than a picture's row-bytes field holds (16383 bytes) go into the picture as a
// QuickTime image of the pixels' own description, which plays back as the same pixels; the
// compressing recorder does so for any world.
TEST(OffscreenToPict, LongRowsGoInAsAQuickTimeImage) {
  SLeaks leaks;
  struct Case {
    const char* what;
    short depth, width, height;
    bool compress;  // CompressOffscreenToPict, else OffscreenToPict
    const Rect* part;
  };
  // Cut out of the 12 x 4 world this is 7 wide and 2 high, starting at column 2, row 1. The sizes
  // and offsets further down repeat these numbers.
  const Rect part{1, 2, 3, 9};
  const Case cases[] = {
      {"32-bit rows of 20000 bytes", 32, 5000, 3, false, nullptr},
      {"8-bit rows of 17000 bytes", 8, 17000, 2, false, nullptr},
      {"a small world compressed", 32, 12, 4, true, nullptr},
      {"a part of it compressed", 8, 12, 4, true, &part},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GWorldPtr src = nullptr;
    ASSERT_EQ(COffscreenUtils::NewOffscreen(&src, c.depth, c.width, c.height, 144 << 16, 144 << 16, false), noErr);
    COffscreenUtils::InitOffscreen(src);
    // Marks just the last 12 columns. In the 5000-wide world they start at byte 4988 * 4 = 19952,
    // beyond the 16383 that the field can hold, so a cut row would lose them.
    for (short y = 0; y < c.height; ++y)
      for (short x = short(c.width - 12); x < c.width; ++x)
        if ((x + 2 * y) % 3 == 0) SetPixel(src, x, y, RGBColor{0, 0, 0});
    PicHandle pic = nullptr;
    ASSERT_EQ(c.compress ? COffscreenUtils::CompressOffscreenToPict(&pic, src, c.part, false)
                         : COffscreenUtils::OffscreenToPict(&pic, src, c.part, false),
              noErr);
    ASSERT_NE(pic, nullptr);
    // The image opcode follows the 40-byte head and the clip opcode at its even position.
    const UInt8* bytes = reinterpret_cast<const UInt8*>(*pic);
    // bytes points into a handle that isn't locked, so it is read before ExpectPlaysBack allocates
    // memory and might move the block.
    const long size = GetHandleSize(reinterpret_cast<Handle>(pic));
    bool quickTimeImage = false;
    // Opcodes start at even offsets, so the scan goes in steps of two from the end of the head. It
    // looks for the bytes 0x82 0x00 and stops at the first pair.
    for (long at = 40; at + 1 < size && !quickTimeImage; at += 2) quickTimeImage = bytes[at] == 0x82 && bytes[at + 1] == 0;
    EXPECT_TRUE(quickTimeImage);
    SInt16 depth = -1;
    HackPictGetQTDepth(const_cast<UInt8*>(bytes), UInt32(size), &depth, nullptr, nullptr);
    EXPECT_EQ(depth, c.depth);
    // The size and frame take 10 bytes, the version 4 and the header's opcode 2, so the header
    // data start at 16. The horizontal resolution lies 4 bytes further on.
    EXPECT_EQ(GetBigEndian32(bytes + 16 + 4), 144u << 16) << "the pixels' resolution";

    const short width = c.part ? 7 : c.width;
    // The last argument leaves out the unmarked columns: 4988 for the 5000-wide world, and 0 for a
    // width of 12 or less.
    ExpectPlaysBack(pic, src, width, c.part ? 2 : c.height, c.part ? 2 : 0, c.part ? 1 : 0,
                    short(width > 12 ? width - 12 : 0));
    KillPicture(pic);
    DisposeGWorld(src);
  }
}

namespace {

// The codec form: the pixels go in compressed by the codec, as a QuickTime image of that type and
// depth, and play back as the same pixels (exactly for the lossless codecs, near for JPEG).
TEST(CompressOffscreenToPict, CodecsDepthsAndParts) {
  SLeaks leaks;
  struct Case {
    const char* what;
    // A requested depth of 0 leaves the choice to the call: raw and PNG keep the world's depth,
    // while JPEG comes out at 24. Asking for 40 is recorded as plain 8.
    short worldDepth, depth;
    CodecType type;
    short wantDepth;
    int tolerance;
    bool part;
  };
  const Case cases[] = {
      {"raw at the world's depth", 32, 0, 'raw ', 32, 0, false},
      {"PNG of an 8-bit world", 8, 0, 'png ', 8, 0, false},
      {"JPEG at 24 bits", 32, 24, 'jpeg', 24, 24, false},
      {"JPEG of a part", 32, 0, 'jpeg', 24, 24, true},
      {"grey depth given as its bits", 8, 40, 'raw ', 8, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GWorldPtr src = nullptr;
    ASSERT_EQ(COffscreenUtils::NewOffscreen(&src, c.worldDepth, 16, 8, false), noErr);
    // The right half is black and the left stays white, so there is one sharp edge, at column 8.
    for (short y = 0; y < 8; ++y)
      for (short x = 8; x < 16; ++x) SetPixel(src, x, y, RGBColor{0, 0, 0});
    // Columns 4 to 11 of the source, so the edge falls at column 4 of the picture, inside a JPEG
    // block and not between two. The loss there has to stay within the tolerance.
    const Rect part{0, 4, 8, 12};
    PicHandle pic = nullptr;
    ASSERT_EQ(COffscreenUtils::CompressOffscreenToPict(&pic, src, c.depth, codecNormalQuality, c.type, true,
                                                       c.part ? &part : nullptr, false),
              noErr);
    ASSERT_NE(pic, nullptr);
    const UInt8* bytes = reinterpret_cast<const UInt8*>(*pic);
    const long size = GetHandleSize(reinterpret_cast<Handle>(pic));
    SInt16 depth = -1;
    HackPictGetQTDepth(const_cast<UInt8*>(bytes), UInt32(size), &depth, nullptr, nullptr);
    EXPECT_EQ(depth, c.wantDepth);
    const short width = c.part ? 8 : 16;
    GWorldPtr out = nullptr;
    ASSERT_EQ(COffscreenUtils::NewOffscreen(&out, 32, width, 8, false), noErr);
    {
      SCurrent current(out);
      const Rect frame{0, 0, 8, width};
      DrawPicture(pic, &frame);
      EXPECT_EQ(QDError(), noErr);
    }
    for (short y = 0; y < 8; ++y)
      for (short x = 0; x < width; ++x) {
        const RGBColor got = PixelAt(out, x, y), want = PixelAt(src, short(x + (c.part ? 4 : 0)), y);
        // Compares the upper byte of red alone, so the tolerance of 24 is in steps of 0 to 255.
        // Black and white pixels have equal components, and one is enough.
        EXPECT_LE(std::abs((got.red >> 8) - (want.red >> 8)), c.tolerance) << x << "," << y;
      }
    DisposeGWorld(out);
    KillPicture(pic);
    DisposeGWorld(src);
  }
  PicHandle pic = nullptr;
  EXPECT_EQ(COffscreenUtils::CompressOffscreenToPict(&pic, nullptr, 0, 0, 'raw ', false, nullptr, false), paramErr);
  GWorldPtr w = nullptr;
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&w, 32, 4, 4, false), noErr);
  // No codec has this type, so the codec's error is passed on, in contrast to the paramErr for a
  // missing world above.
  EXPECT_EQ(COffscreenUtils::CompressOffscreenToPict(&pic, w, 0, 0, 'none', false, nullptr, false), noCodecErr);
  EXPECT_EQ(pic, nullptr);
  DisposeGWorld(w);
}

// A 400 x 200 world at 100 x 100 with a background: scale 0.25, the 100 x 50 image centred with
// 25-pixel bands of background above and below; without one the picture is 100 x 50.
TEST(GetThumbnail, ScalesCentresAndChecksDepth) {
  SLeaks leaks;
  GWorldPtr src = nullptr;
  // The source is at 144 dpi, so the 72 checked below can't have been carried over from it.
  ASSERT_EQ(COffscreenUtils::NewOffscreen(&src, 32, 400, 200, 144 << 16, 144 << 16, false), noErr);
  {
    SCurrent current(src);
    const RGBColor red{0xFFFF, 0, 0};
    RGBForeColor(&red);
    const Rect all{0, 0, 200, 400};
    PaintRect(&all);
  }
  const RGBColor blue{0, 0, 0xFFFF};
  struct Case {
    const RGBColor* background;
    short depth;
    // The frame is the full box when a background fills it, and otherwise just the scaled image.
    short frameW, frameH;
  } cases[] = {{&blue, 0, 100, 100}, {nullptr, 0, 100, 50}, {&blue, 8, 100, 100}, {nullptr, 24, 100, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    PicHandle pic = nullptr;
    ASSERT_EQ(COffscreenUtils::GetThumbnail(&pic, src, 100, 100, c.depth, c.background, nullptr), noErr);
    ASSERT_NE(pic, nullptr);
    const UInt8* b = reinterpret_cast<const UInt8*>(*pic);
    // The frame follows the 2-byte size as top, left, bottom and right, two bytes each. Bottom at
    // 6 less top at 2 gives the height.
    EXPECT_EQ(GetBigEndian16(b + 6) - GetBigEndian16(b + 2), c.frameH);
    EXPECT_EQ(GetBigEndian16(b + 8) - GetBigEndian16(b + 4), c.frameW);
    EXPECT_EQ(GetBigEndian32(b + 16 + 4), 72u << 16) << "thumbnails are at 72 dpi";
    GWorldPtr out = nullptr;
    ASSERT_EQ(COffscreenUtils::NewOffscreen(&out, 32, c.frameW, c.frameH, false), noErr);
    {
      SCurrent current(out);
      const Rect frame{0, 0, c.frameH, c.frameW};
      DrawPicture(pic, &frame);
    }
    if (c.background) {
      // The bands are (100 - 50) / 2 = 25 rows, so the image covers rows 25 to 74. The checks take
      // the rows on both sides of each edge: 24 and 25, then 74 and 75.
      EXPECT_EQ(PixelAt(out, 50, 24).blue, 0xFFFF);
      EXPECT_EQ(PixelAt(out, 50, 24).red, 0);
      EXPECT_EQ(PixelAt(out, 50, 25).red, 0xFFFF);
      EXPECT_EQ(PixelAt(out, 50, 74).red, 0xFFFF);
      EXPECT_EQ(PixelAt(out, 50, 75).red, 0);
    } else {
      // The bottom right pixel is red only if the image reaches the far corner of its 100 x 50
      // frame.
      EXPECT_EQ(PixelAt(out, 99, 49).red, 0xFFFF);
    }
    DisposeGWorld(out);
    KillPicture(pic);
  }
  PicHandle pic = reinterpret_cast<PicHandle>(1);
  EXPECT_EQ(COffscreenUtils::GetThumbnail(&pic, src, 100, 100, 3, nullptr, nullptr), cDepthErr);
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(COffscreenUtils::GetThumbnail(&pic, src, -1, 100, 0, nullptr, nullptr), paramErr);
  EXPECT_EQ(COffscreenUtils::GetThumbnail(&pic, nullptr, 10, 10, 0, nullptr, nullptr), paramErr);
  const Rect part{0, 0, 100, 100};  // the top-left quarter square, at half size in 50 x 50
  // A part replaces the whole world as the source: 100 x 100 into 50 x 50 is a scale of 0.5 and
  // fills the box without bands.
  ASSERT_EQ(COffscreenUtils::GetThumbnail(&pic, src, 50, 50, 0, nullptr, &part), noErr);
  const UInt8* b = reinterpret_cast<const UInt8*>(*pic);
  EXPECT_EQ(GetBigEndian16(b + 8) - GetBigEndian16(b + 4), 50);
  KillPicture(pic);
  COffscreenUtils::SetPixelsPurgeable(src, true);
  TLMem_PurgeAll();
  EXPECT_EQ(COffscreenUtils::GetThumbnail(&pic, src, 10, 10, 0, nullptr, nullptr), paramErr);
  DisposeGWorld(src);
}

}  // namespace
