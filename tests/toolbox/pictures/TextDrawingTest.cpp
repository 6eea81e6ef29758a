// Text drawn through QuickTime: the text appears inside the destination rectangle of the world
// current at the call, in its font and colours, placed by the justification, and the call leaves
// nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Components.h"
#include "Fonts.h"
#include "GWorlds.h"
#include "LeakGuard.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "PictureBridge.h"
#include "QDOffscreen.h"
#include "QuickTimeTesting.h"
#include "TextMedia.h"
#include "ToolboxGlue.h"

namespace {

constexpr RGBColor kGrey = {0x8080, 0x8080, 0x8080}, kWhite = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr short kWidth = 240, kHeight = 80;
const Rect kDest = {20, 30, 60, 210};

class QTDrawTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EnterMovies(), noErr);
    CGrafPtr wmgr = nullptr;
    GlueGetCWMgrPort(&wmgr);  // made once and kept: not a leak of the call
    const Rect all = {0, 0, kHeight, kWidth};
    ASSERT_EQ(NewGWorld(&fWorld, 32, &all, nullptr, nullptr, 0), noErr);
    Fill(kGrey);
    fMovies = TLQT_LiveMovieCount();
    fInstances = TLQT_LiveComponentInstances();
    fLeaks.Arm();
  }
  void TearDown() override {
    if (!fWorld) return;
    fLeaks.Check();
    EXPECT_EQ(TLQT_LiveMovieCount(), fMovies);
    EXPECT_EQ(TLQT_LiveComponentInstances(), fInstances);
    TLQD_SetFontFolder(nullptr);
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(fWorld);
    ExitMovies();
  }
  void Fill(const RGBColor& c) {
    tltest::SCurrentGWorld current(fWorld);
    const Rect all = {0, 0, kHeight, kWidth};
    RGBBackColor(&c);
    EraseRect(&all);
    RGBBackColor(&kWhite);
  }
  RGBColor At(short x, short y) {
    tltest::SCurrentGWorld current(fWorld);
    RGBColor c;
    GetCPixel(x, y, &c);
    return c;
  }
  static bool Is(const RGBColor& a, const RGBColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
  }
  // Draws with the world current; checks that it is current afterwards.
  OSErr Draw(const std::string& text, const Rect& dest, short justification, long flags = 0) {
    tltest::SCurrentGWorld current(fWorld);
    const OSErr err = QTDrawText(text.data(), long(text.size()), &dest, justification, flags);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    EXPECT_EQ(port, fWorld) << "the current world is put back";
    EXPECT_EQ(device, GetGWorldDevice(fWorld));
    return err;
  }
  // The box of the pixels inside dest that are neither the back colour (white) nor grey.
  Rect Inked(const Rect& dest) {
    Rect box = {32767, 32767, -32768, -32768};
    for (short y = dest.top; y < dest.bottom; ++y)
      for (short x = dest.left; x < dest.right; ++x) {
        const RGBColor c = At(x, y);
        if (Is(c, kWhite) || Is(c, kGrey)) continue;
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max<short>(box.right, short(x + 1));
        box.bottom = std::max<short>(box.bottom, short(y + 1));
      }
    return box.left > box.right ? Rect{0, 0, 0, 0} : box;
  }
  bool UnchangedOutside(const Rect& dest) {
    for (short y = 0; y < kHeight; ++y)
      for (short x = 0; x < kWidth; ++x) {
        const Point p = {y, x};
        if (!PtInRect(p, &dest) && !Is(At(x, y), kGrey)) return false;
      }
    return true;
  }
  GWorldPtr fWorld = nullptr;
  long fMovies = 0;
  long fInstances = 0;
  tltest::SLeakGuard fLeaks;
};

TEST_F(QTDrawTextTest, TheTextIsDrawnInsideTheRectangleInThePortsFontAndColours) {
  {
    tltest::SCurrentGWorld current(fWorld);
    const RGBColor red = {0xFFFF, 0, 0};
    RGBForeColor(&red);
    TextFont(kFontIDHelvetica);
    TextSize(18);
    TextFace(bold);
  }
  ASSERT_EQ(Draw("Tavlin text", kDest, teFlushLeft), noErr);
  EXPECT_TRUE(UnchangedOutside(kDest));
  // The box is the back colour; the text is red where it is solid, starting at the left.
  EXPECT_TRUE(Is(At(kDest.left, kDest.top), kWhite));
  EXPECT_TRUE(Is(At(short(kDest.right - 1), short(kDest.bottom - 1)), kWhite));
  const Rect inked = Inked(kDest);
  ASSERT_FALSE(EmptyRect(&inked));
  EXPECT_LE(inked.left, kDest.left + 3);
  EXPECT_GE(inked.bottom - inked.top, 12) << "18-point text";
  bool red = false;
  for (short y = inked.top; y < inked.bottom; ++y)
    for (short x = inked.left; x < inked.right; ++x) red = red || Is(At(x, y), RGBColor{0xFFFF, 0, 0});
  EXPECT_TRUE(red);
  // The port's text settings and colours are as they were.
  tltest::SCurrentGWorld current(fWorld);
  EXPECT_EQ(GetPortTextFont(fWorld), kFontIDHelvetica);
  EXPECT_EQ(GetPortTextSize(fWorld), 18);
  EXPECT_EQ(GetPortTextFace(fWorld), bold);
  RGBColor fore;
  GetForeColor(&fore);
  EXPECT_TRUE(Is(fore, RGBColor{0xFFFF, 0, 0}));
}

TEST_F(QTDrawTextTest, TheJustificationPlacesTheText) {
  struct Case {
    short justification;
    const char* what;
  } cases[] = {{teFlushLeft, "left"}, {teFlushDefault, "default"}, {teCenter, "centre"}, {teFlushRight, "right"}};
  Rect inked[4];
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].what);
    Fill(kGrey);
    ASSERT_EQ(Draw("Hi", kDest, cases[i].justification), noErr);
    EXPECT_TRUE(UnchangedOutside(kDest));
    inked[i] = Inked(kDest);
    ASSERT_FALSE(EmptyRect(&inked[i]));
  }
  EXPECT_LE(inked[0].left, kDest.left + 3);
  EXPECT_EQ(inked[1].left, inked[0].left);
  EXPECT_NEAR((inked[2].left + inked[2].right) / 2, (kDest.left + kDest.right) / 2, 3);
  EXPECT_GE(inked[3].right, kDest.right - 3);
  EXPECT_LT(inked[0].left, inked[2].left);
  EXPECT_LT(inked[2].left, inked[3].left);
  // A long text wraps onto lines below inside the rectangle.
  Fill(kGrey);
  ASSERT_EQ(Draw("one two three four five six seven eight nine", kDest, teFlushLeft), noErr);
  const Rect lines = Inked(kDest);
  EXPECT_GT(lines.bottom - lines.top, inked[0].bottom - inked[0].top + 8);
  EXPECT_TRUE(UnchangedOutside(kDest));
}

TEST_F(QTDrawTextTest, EmptyTextsAndBadArgumentsAreErrorsAndDrawNothing) {
  const std::string text = "text";
  const std::string tooLong(40000, 'x');
  const Rect empty = {20, 30, 20, 210};
  struct Case {
    const char* what;
    const void* text;
    long length;
    const Rect* dest;
    OSErr err;
  } cases[] = {
      {"no text", nullptr, 4, &kDest, paramErr},
      {"an empty text", text.data(), 0, &kDest, paramErr},
      {"a negative length", text.data(), -1, &kDest, paramErr},
      {"no rectangle", text.data(), 4, nullptr, paramErr},
      {"an empty rectangle", text.data(), 4, &empty, paramErr},
      {"a text too long for a sample", tooLong.data(), long(tooLong.size()), &kDest, paramErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tltest::SCurrentGWorld current(fWorld);
    EXPECT_EQ(QTDrawText(c.text, c.length, c.dest, teFlushLeft, 0), c.err);
    const Rect all = {0, 0, kHeight, kWidth};
    EXPECT_TRUE(UnchangedOutside(all) && Is(At(0, 0), kGrey));
  }
}

TEST_F(QTDrawTextTest, WithoutItsFontFileTheCallAnswersTheErrorAndDrawsNothing) {
  TLQD_SetFontFolder("/nonexistent/fonts");
  EXPECT_EQ(Draw("text", kDest, teFlushLeft), fnfErr);
  const Rect all = {0, 0, kHeight, kWidth};
  EXPECT_TRUE(UnchangedOutside(all) && Is(At(kDest.left, kDest.top), kGrey));
}

TEST_F(QTDrawTextTest, TheInkGrowsWithTheTextInEachFamilyAndFace) {
  // The font engine (FreeType on Linux, GDI on Windows) measures each character: longer texts
  // ink wider boxes, and wide letters wider than narrow ones except in the monospaced family.
  struct Case {
    short font;
    Style face;
    bool monospaced;
  } cases[] = {{kFontIDHelvetica, normal, false}, {kFontIDTimes, bold, false}, {kFontIDHelvetica, italic, false},
               {kFontIDMonaco, bold | italic, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "font " << c.font << " face " << int(c.face));
    auto inkedWidth = [&](const std::string& text) {
      Fill(kGrey);
      {
        tltest::SCurrentGWorld current(fWorld);
        TextFont(c.font);
        TextSize(14);
        TextFace(c.face);
      }
      EXPECT_EQ(Draw(text, kDest, teFlushLeft), noErr);
      EXPECT_TRUE(UnchangedOutside(kDest));
      const Rect inked = Inked(kDest);
      return inked.right - inked.left;
    };
    const int one = inkedWidth("W"), three = inkedWidth("WWW"), narrow = inkedWidth("iiiiii"),
              wide = inkedWidth("WWWWWW");
    EXPECT_GT(one, 0);
    EXPECT_GT(three, 2 * one);
    if (c.monospaced)
      EXPECT_NEAR(narrow, wide, wide / 3);
    else
      EXPECT_LT(2 * narrow, wide);
  }
}

}  // namespace
