// The bridge's drawing functions: pictures of graphics worlds (QuickTime and host forms) and
// colour icons.
#include <gtest/gtest.h>

#include <cstring>

#include "GWorlds.h"
#include "LeakGuard.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PictureBridge.h"
#include "QDOffscreen.h"

namespace {

using SLeaks = tltest::SLeakGuard;
using SCurrent = tltest::SCurrentGWorld;

RGBColor PixelAt(GWorldPtr w, short x, short y) {
  SCurrent c(w);
  RGBColor p;
  GetCPixel(x, y, &p);
  return p;
}

GWorldPtr World(short depth, short width, short height) {
  GWorldPtr w = nullptr;
  const Rect r = {0, 0, height, width};
  EXPECT_EQ(NewGWorld(&w, depth, &r, nullptr, nullptr, 0), noErr);
  SCurrent c(w);
  EraseRect(&r);
  return w;
}

void Paint(GWorldPtr w, const Rect& r, RGBColor c) {
  SCurrent current(w);
  RGBForeColor(&c);
  PaintRect(&r);
}

TEST(QTMLGWorldToPict, RecordsThePixelsAt72Dpi) {
  SLeaks leaks;
  for (short depth : {8, 32}) {
    SCOPED_TRACE(depth);
    GWorldPtr w = World(depth, 6, 4);
    (**GetGWorldPixMap(w)).hRes = 144 << 16;
    Paint(w, Rect{1, 2, 3, 5}, RGBColor{0, 0, 0});
    PicHandle qt = reinterpret_cast<PicHandle>(NewHandle(4));  // an old picture is disposed of
    ASSERT_EQ(QTMLGWorldToQTMLPict(w, &qt), noErr);
    ASSERT_NE(qt, nullptr);
    const UInt8* b = reinterpret_cast<const UInt8*>(*qt);
    EXPECT_EQ(b[16 + 4] << 24 | b[16 + 5] << 16, 72 << 16) << "the header's resolution";
    PicHandle host = nullptr;
    ASSERT_EQ(QTMLGWorldToASIPict(w, &host), noErr);
    const Size qtSize = GetHandleSize(Handle(qt));
    ASSERT_EQ(GetHandleSize(Handle(host)), qtSize + kPictTrailerSize);
    EXPECT_EQ(std::memcmp(*host, *qt, size_t(qtSize)), 0);
    for (Size i = qtSize; i < qtSize + kPictTrailerSize; ++i) EXPECT_EQ((*Handle(host))[i], 0);
    // Played back, the picture is the world.
    GWorldPtr out = World(32, 6, 4);
    {
      SCurrent c(out);
      const Rect frame = {0, 0, 4, 6};
      DrawPicture(qt, &frame);
      EXPECT_EQ(QDError(), noErr);
    }
    for (short y = 0; y < 4; ++y)
      for (short x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(out, x, y).red, PixelAt(w, x, y).red) << x << "," << y;
    KillPicture(qt);
    KillPicture(host);
    DisposeGWorld(out);
    DisposeGWorld(w);
  }
}

TEST(QTMLGWorldToPict, NullAndPurgedWorlds_MendedFaultPurgedIsParamErrInsteadOfNoErr) {
  SLeaks leaks;
  PicHandle pic = reinterpret_cast<PicHandle>(NewHandle(4));
  EXPECT_EQ(QTMLGWorldToQTMLPict(nullptr, &pic), paramErr);
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(QTMLGWorldToASIPict(nullptr, &pic), paramErr);
  GWorldPtr w = World(32, 4, 4);
  EXPECT_EQ(QTMLGWorldToQTMLPict(w, nullptr), paramErr);
  AllowPurgePixels(GetGWorldPixMap(w));
  TLMem_PurgeAll();
  EXPECT_EQ(QTMLGWorldToQTMLPict(w, &pic), paramErr);
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(QTMLGWorldToASIPict(w, &pic), paramErr);
  EXPECT_EQ(pic, nullptr);
  DisposeGWorld(w);
  // Memory running out at any allocation leaves no picture behind.
  w = World(32, 4, 4);
  for (long n = 1; n <= 8; ++n) {
    TLMem_FailAllocation(n);
    const OSErr err = QTMLGWorldToASIPict(w, &pic);
    TLMem_FailAllocation(0);
    EXPECT_EQ(err == noErr, pic != nullptr) << n;
    if (pic) KillPicture(pic);
    pic = nullptr;
  }
  DisposeGWorld(w);
}

// A 4 x 2 colour icon of red pixels whose mask leaves out its second column, plotted at twice its
// size: red where the mask is set, the port's pixels elsewhere.
TEST(PlotASICIcon, DrawsThroughTheMaskScaled) {
  SLeaks leaks;
  const long rowBytes = 4, maskRowBytes = 2;
  Handle h = NewHandleClear(Size(sizeof(CIcon) + 2 * maskRowBytes * 2));
  CIconHandle icon = reinterpret_cast<CIconHandle>(h);
  Handle data = NewHandleClear(rowBytes * 2);
  CTabHandle table = GetCTable(8);
  {
    CIcon& c = **icon;
    c.iconPMap.rowBytes = SInt16(0x8000 | rowBytes);
    c.iconPMap.bounds = {0, 0, 2, 4};
    c.iconPMap.pixelSize = 8;
    c.iconPMap.cmpCount = 1;
    c.iconPMap.cmpSize = 8;
    c.iconPMap.pmTable = table;
    c.iconMask.rowBytes = SInt16(maskRowBytes);
    c.iconMask.bounds = {0, 0, 2, 4};
    c.iconData = data;
    UInt8* mask = reinterpret_cast<UInt8*>(c.iconMaskData);
    mask[0] = mask[2] = 0xB0;  // columns 0, 2, 3
  }
  // The index of pure red in the standard 8-bit table.
  int red = -1;
  for (int i = 0; i <= (**table).ctSize && red < 0; ++i)
    if ((**table).ctTable[i].rgb.red == 0xFFFF && (**table).ctTable[i].rgb.green == 0 &&
        (**table).ctTable[i].rgb.blue == 0)
      red = i;
  ASSERT_GE(red, 0);
  std::memset(*data, red, size_t(rowBytes * 2));
  GWorldPtr w = World(32, 10, 6);
  {
    SCurrent c(w);
    const Rect r = {1, 1, 5, 9};
    PlotASICIcon(&r, icon);
    PlotASICIcon(nullptr, icon);
    PlotASICIcon(&r, nullptr);
  }
  EXPECT_EQ(PixelAt(w, 0, 0).green, 0xFFFF) << "outside the rectangle";
  for (short y = 1; y < 5; ++y) {
    EXPECT_EQ(PixelAt(w, 1, y).green, 0) << y;
    EXPECT_EQ(PixelAt(w, 2, y).green, 0);
    EXPECT_EQ(PixelAt(w, 3, y).green, 0xFFFF) << "the masked-out column";
    EXPECT_EQ(PixelAt(w, 4, y).green, 0xFFFF);
    EXPECT_EQ(PixelAt(w, 5, y).red, 0xFFFF);
    EXPECT_EQ(PixelAt(w, 8, y).green, 0);
  }
  EXPECT_EQ(PixelAt(w, 9, 2).green, 0xFFFF);
  DisposeGWorld(w);
  DisposeHandle(data);
  DisposeHandle(Handle(table));
  DisposeHandle(h);
}

}  // namespace
