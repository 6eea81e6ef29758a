// Text drawn into graphics worlds: glyphs at the pen in the port's font, size, face, colours and
// text mode, the widths and line metrics that match them, and the error without a font file.
#include <algorithm>
#include <string>
#include <vector>

#include "Fixture.h"
#include "Fonts.h"
#include "MacOSTesting.h"
#include "QDOffscreen.h"

namespace {

using tltest::CToolboxTest;
using tltest::PStr;

constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

class TextTest : public CToolboxTest {
 protected:
  void TearDown() override {
    TLQD_SetFontFolder(nullptr);
    SetGWorld(nullptr, nullptr);
    for (GWorldPtr w : fWorlds) DisposeGWorld(w);
    CToolboxTest::TearDown();
  }
  // A white 32-bit world of the size, made current.
  GWorldPtr World(short width, short height, short depth = 32) {
    const Rect bounds = {0, 0, height, width};
    GWorldPtr w = nullptr;
    EXPECT_EQ(NewGWorld(&w, depth, &bounds, nullptr, nullptr, 0), noErr);
    fWorlds.push_back(w);
    SetGWorld(w, nullptr);
    RGBBackColor(&kWhite);
    EraseRect(&bounds);
    return w;
  }
  static RGBColor At(short x, short y) {
    RGBColor c;
    GetCPixel(x, y, &c);
    return c;
  }
  static bool White(const RGBColor& c) { return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF; }
  // The box of the pixels that are not white (empty when all are).
  static Rect Inked(GWorldPtr w) {
    Rect b, box = {32767, 32767, -32768, -32768};
    GetPortBounds(w, &b);
    for (short y = b.top; y < b.bottom; ++y)
      for (short x = b.left; x < b.right; ++x)
        if (!White(At(x, y))) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max<short>(box.right, short(x + 1));
          box.bottom = std::max<short>(box.bottom, short(y + 1));
        }
    return box.left > box.right ? Rect{0, 0, 0, 0} : box;
  }
  static bool HasInk(GWorldPtr w) {
    const Rect inked = Inked(w);
    return !EmptyRect(&inked);
  }
  static short Width(const std::string& s) { return StringWidth(PStr(s)); }
  std::vector<GWorldPtr> fWorlds;
};

TEST_F(TextTest, GlyphsAreDrawnAtThePenInsideTheirLine) {
  GWorldPtr w = World(160, 40);
  TextFont(kFontIDHelvetica);
  TextSize(14);
  FontInfo info;
  GetFontInfo(&info);
  EXPECT_GE(info.ascent, 10);
  EXPECT_LE(info.ascent, 16);
  EXPECT_GE(info.descent, 2);
  EXPECT_GT(info.widMax, 0);
  TLCalls_Reset();
  MoveTo(20, 25);
  DrawString(PStr("Hello, text"));
  EXPECT_EQ(QDError(), noErr);
  EXPECT_EQ(TLCalls_Count("DrawString"), 1);
  const short width = Width("Hello, text");
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 20 + width);
  EXPECT_EQ(pen.v, 25);
  // Ink lies between the pen and the width, inside the line's ascent and descent, and fills most
  // of the width.
  const Rect inked = Inked(w);
  EXPECT_GE(inked.left, 20);
  EXPECT_LE(inked.right, 20 + width + 1);
  EXPECT_GE(inked.top, 25 - info.ascent);
  EXPECT_LE(inked.bottom, 25 + info.descent);
  EXPECT_GT(inked.right - inked.left, width * 3 / 4);
  EXPECT_LE(inked.left, 22);
  // The glyphs are black where they are solid, and anti-aliased at their edges.
  bool black = false, grey = false;
  for (short y = inked.top; y < inked.bottom; ++y)
    for (short x = inked.left; x < inked.right; ++x) {
      const RGBColor c = At(x, y);
      black = black || (c.red == 0 && c.green == 0 && c.blue == 0);
      grey = grey || (c.red > 0x2000 && c.red < 0xE000 && c.red == c.green);
    }
  EXPECT_TRUE(black);
  EXPECT_TRUE(grey);
  // DrawText draws a part of a buffer the same way and measures as TextWidth does.
  const char buffer[] = "xxHello, textxx";
  EXPECT_EQ(TextWidth(buffer, 2, 11), width);
  EXPECT_EQ(TextWidth(buffer, 0, 0), 0);
  World(160, 40);
  TextFont(kFontIDHelvetica);
  TextSize(14);
  MoveTo(20, 25);
  DrawText(buffer, 2, 11);
  EXPECT_EQ(TLCalls_Count("DrawText"), 1);
  const Rect again = Inked(fWorlds.back());
  EXPECT_TRUE(EqualRect(&again, &inked));
}

TEST_F(TextTest, WidthsFollowTheFontTheSizeAndTheFace) {
  World(10, 10);
  TextFont(kFontIDHelvetica);
  TextSize(12);
  EXPECT_LT(Width("iiii"), Width("WWWW"));  // proportional
  const short plain = Width("Width");
  TextSize(24);
  EXPECT_NEAR(Width("Width"), 2 * plain, 3);
  FontInfo large;
  GetFontInfo(&large);
  TextSize(0);  // the default size is 12
  EXPECT_EQ(Width("Width"), plain);
  FontInfo regular;
  GetFontInfo(&regular);
  EXPECT_GT(large.ascent, regular.ascent);
  TextFace(bold);
  EXPECT_GT(Width("Width"), plain);
  TextFace(condense);
  EXPECT_EQ(Width("Width"), plain - 5);
  TextFace(extend);
  EXPECT_EQ(Width("Width"), plain + 5);
  TextFace(normal);
  TextFont(kFontIDMonaco);  // monospaced
  EXPECT_EQ(Width("iiii"), Width("WWWW"));
  TextFont(kFontIDTimes);  // another family, other widths
  EXPECT_NE(Width("Width of a line"), plain);
}

TEST_F(TextTest, FacesColoursModesAndTheClip) {
  // Each case draws "Tg" at (4, 20) in a fresh world and looks at what changed.
  struct Case {
    const char* what;
    short face, mode;
    RGBColor fore, back;
    bool clip;
  } cases[] = {
      {"red on white", 0, srcOr, {0xFFFF, 0, 0}, kWhite, false},
      {"underlined", underline, srcOr, {0, 0, 0}, kWhite, false},
      {"srcCopy fills the cell", 0, srcCopy, {0, 0, 0}, {0, 0, 0xFFFF}, false},
      {"srcBic draws in the back colour", 0, srcBic, {0, 0, 0}, {0, 0xFFFF, 0}, false},
      {"clipped", 0, srcOr, {0, 0, 0}, kWhite, true},
      {"italic", italic, srcOr, {0, 0, 0}, kWhite, false},
  };
  Rect plainInk{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GWorldPtr w = World(60, 30);
    TextSize(18);
    TextFace(c.face);
    TextMode(c.mode);
    RGBForeColor(&c.fore);
    RGBBackColor(&c.back);
    const Rect left = {0, 0, 30, 12};
    if (c.clip) ClipRect(&left);
    MoveTo(4, 20);
    DrawString(PStr("Tg"));
    const short width = Width("Tg");
    const Rect inked = Inked(w);
    ASSERT_FALSE(EmptyRect(&inked));
    if (c.clip) {
      EXPECT_LE(inked.right, 12);
      continue;
    }
    if (c.mode == srcCopy) {
      // The whole cell of the two characters is the back colour or ink.
      FontInfo info;
      GetFontInfo(&info);
      for (short y = short(20 - info.ascent); y < 20 + info.descent; ++y)
        for (short x = 4; x < 4 + width; ++x) EXPECT_FALSE(White(At(x, y))) << x << "," << y;
      EXPECT_TRUE(White(At(short(4 + width + 2), 20)));
      EXPECT_TRUE(White(At(4, short(20 + info.descent + 1))));
      EXPECT_EQ(At(4, short(20 - info.ascent)).blue, 0xFFFF);
      continue;
    }
    if (c.face == underline) {
      for (short x = 4; x < 4 + width; ++x) EXPECT_FALSE(White(At(x, 21))) << x;
      continue;
    }
    if (c.face == italic) {
      EXPECT_FALSE(EqualRect(&inked, &plainInk));
      continue;
    }
    // The solid parts are in the ink colour (fore, or back for srcBic).
    const RGBColor& ink = c.mode == srcBic ? c.back : c.fore;
    bool found = false;
    for (short y = inked.top; y < inked.bottom; ++y)
      for (short x = inked.left; x < inked.right; ++x) {
        const RGBColor p = At(x, y);
        found = found || (p.red == ink.red && p.green == ink.green && p.blue == ink.blue);
      }
    EXPECT_TRUE(found);
    if (c.mode == srcOr && c.fore.red == 0xFFFF) plainInk = inked;
  }
  // srcXor inverts what the glyphs cover: drawn twice, the text goes away.
  GWorldPtr w = World(60, 30);
  TextMode(srcXor);
  MoveTo(4, 20);
  DrawString(PStr("Tg"));
  EXPECT_TRUE(HasInk(w));
  MoveTo(4, 20);
  DrawString(PStr("Tg"));
  const Rect none = Inked(w);
  EXPECT_TRUE(EmptyRect(&none));
  // Indexed worlds get the nearest colours of their table.
  GWorldPtr indexed = World(60, 30, 8);
  MoveTo(4, 20);
  DrawString(PStr("Tg"));
  EXPECT_TRUE(HasInk(indexed));
}

TEST_F(TextTest, AMissingFontFileIsAnErrorAndNothingIsDrawn) {
  GWorldPtr w = World(60, 30);
  TLQD_SetFontFolder("/nonexistent/fonts");
  MoveTo(4, 20);
  DrawString(PStr("Tg"));
  EXPECT_EQ(QDError(), fnfErr);
  const Rect none = Inked(w);
  EXPECT_TRUE(EmptyRect(&none));
  // Measuring falls back to 6 pixels a character, and the pen moves by it.
  EXPECT_EQ(Width("Tg"), 12);
  Point pen;
  GetPen(&pen);
  EXPECT_EQ(pen.h, 16);
  FontInfo info;
  TextSize(12);
  GetFontInfo(&info);
  EXPECT_EQ(info.ascent, 9);
  EXPECT_EQ(info.descent, 3);
  TLQD_SetFontFolder(nullptr);
  MoveTo(4, 20);
  DrawString(PStr("Tg"));
  EXPECT_EQ(QDError(), noErr);
  const Rect inked = Inked(w);
  EXPECT_FALSE(EmptyRect(&inked));
}

TEST_F(TextTest, TheFontFilesAreTakenFromTheFontFolder) {
  // The folder of the DejaVu files that scripts/setup installs (on Windows added to the process).
  TLQD_SetFontFolder("/usr/share/fonts/truetype/dejavu");
  for (short face : {short(normal), short(bold | italic)}) {
    SCOPED_TRACE(face);
    GWorldPtr w = World(60, 30);
    TextFont(kFontIDTimes);
    TextSize(18);
    TextFace(face);
    MoveTo(4, 20);
    DrawString(PStr("Tg"));
    EXPECT_EQ(QDError(), noErr);
    EXPECT_TRUE(HasInk(w));
    EXPECT_NE(Width("Tg"), 12) << "measured by the font, not the fallback";
  }
}

}  // namespace
