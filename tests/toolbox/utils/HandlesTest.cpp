// Handle helpers and their failures, memory suites, colours, versions and rectangle geometry.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "FixMath.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Rects.h"
#include "TestStrings.h"

namespace {

// Fixture that doubles as a leak check: the live handle count after each test must equal the count
// taken before it. Handles left in fA and fB are released here; a test that makes others must
// dispose of them itself.
class Handles : public ::testing::Test {
 protected:
  void SetUp() override { fLiveBefore = TLMem_LiveHandles(); }
  void TearDown() override {
    // Failure injection is switched off here too, because a fatal assertion can leave a test
    // before its own reset, and the setting would carry over into later tests.
    TLMem_FailAllocation(0);
    TLMem_FailAllAllocations(false);
    // Disposal has to come before the count below. A test that disposes of fA or fB itself must
    // set it back to null, or it would be disposed of twice.
    for (Handle h : {fA, fB}) {
      if (h != nullptr) DisposeHandle(h);
    }
    EXPECT_EQ(TLMem_LiveHandles(), fLiveBefore);
  }
  // The result of NewHandle is not checked, so call this only while no allocation failure is
  // armed.
  static Handle Make(const std::string& bytes) {
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    memcpy(*h, bytes.data(), bytes.size());
    return h;
  }
  Handle fA = nullptr;
  Handle fB = nullptr;
  long fLiveBefore = 0;
};

TEST_F(Handles, ResizeOrNew) {
  ASSERT_EQ(ResizeOrNewHandle(&fA, 4), noErr);
  ASSERT_NE(fA, nullptr);
  EXPECT_EQ(GetHandleSize(fA), 4);
  memcpy(*fA, "abcd", 4);
  Handle same = fA;
  EXPECT_EQ(ResizeOrNewQTMLHandle(&fA, 64), noErr);
  EXPECT_EQ(fA, same);  // resized in place, contents kept
  EXPECT_EQ(GetHandleSize(fA), 64);
  EXPECT_EQ(memcmp(*fA, "abcd", 4), 0);

  // The armed failure hits the next request, whether that grows an existing handle, as here, or
  // makes a new one, as with fB below. In both cases the caller's variable and the old size stay
  // as they were.
  TLMem_FailAllocation(1);
  EXPECT_EQ(ResizeOrNewHandle(&fA, 1000), memFullErr);
  EXPECT_EQ(GetHandleSize(fA), 64);
  TLMem_FailAllocation(1);
  EXPECT_EQ(ResizeOrNewHandle(&fB, 8), memFullErr);
  EXPECT_EQ(fB, nullptr);
  EXPECT_EQ(ResizeOrNewHandle(nullptr, 8), paramErr);
}

TEST_F(Handles, Copies) {
  // A null source gives an empty target, made when the variable was null.
  EXPECT_EQ(CopyQTMLHandle(nullptr, &fA), noErr);
  ASSERT_NE(fA, nullptr);
  EXPECT_EQ(GetHandleSize(fA), 0);

  fB = Make("movie data");
  EXPECT_EQ(CopyHandle(fB, &fA), noErr);
  EXPECT_EQ(std::string(*fA, GetHandleSize(fA)), "movie data");
  EXPECT_EQ(CopyQTMLHandle(nullptr, &fA), noErr);  // an existing target is emptied
  EXPECT_EQ(GetHandleSize(fA), 0);

  // The target is already empty at this point, so failing to grow it from 0 to 10 bytes leaves it
  // at 0.
  TLMem_FailAllocation(1);
  EXPECT_EQ(CopyQTMLHandle(fB, &fA), memFullErr);
  EXPECT_EQ(GetHandleSize(fA), 0);  // left with the size the sizing reached
}

TEST_F(Handles, NewQTMLHandleAndLockTests) {
  for (Boolean temp : {false, true}) {
    // A bogus non-null start value shows that the call really stores its result.
    Handle h = reinterpret_cast<Handle>(1);
    EXPECT_EQ(NewQTMLHandle(&h, 32, temp), noErr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 32);
    DisposeHandle(h);
  }
  // Temporary memory first; when it fails, the ordinary heap.
  TLMem_FailAllocation(1);
  // One armed failure is used up by the temporary memory attempt, so the second attempt, on the
  // ordinary heap, succeeds.
  Handle fallback = nullptr;
  EXPECT_EQ(NewQTMLHandle(&fallback, 32, true), noErr);
  ASSERT_NE(fallback, nullptr);
  DisposeHandle(fallback);
  // Without temporary memory there is no second attempt, so one failure is enough. The variable
  // still holds the disposed handle from above, so the null check proves that it is cleared on
  // failure.
  TLMem_FailAllocation(1);
  EXPECT_EQ(NewQTMLHandle(&fallback, 32, false), memFullErr);
  EXPECT_EQ(fallback, nullptr);
  TLMem_FailAllocation(0);

  // With every allocation failing, the fallback fails as well, which a single armed failure could
  // not show.
  TLMem_FailAllAllocations(true);
  Handle h = reinterpret_cast<Handle>(1);
  EXPECT_EQ(NewQTMLHandle(&h, 32, true), memFullErr);
  EXPECT_EQ(h, nullptr);
  TLMem_FailAllAllocations(false);

  fA = Make("x");
  EXPECT_FALSE(IsHandleLocked(fA));
  HLock(fA);
  EXPECT_TRUE(IsHandleLocked(fA));
  EXPECT_TRUE(IsQTMLHandleLocked(fA));
  HUnlock(fA);
  EXPECT_FALSE(IsQTMLHandleLocked(fA));
  EXPECT_FALSE(IsHandleLocked(nullptr));
}

TEST_F(Handles, MemorySuitesForwardToTheMemoryManager) {
  const MacHandleMemSuite* hs = &gMacHandleMemSuite;
  fA = hs->newHandleClear(16);
  ASSERT_NE(fA, nullptr);
  EXPECT_EQ(hs->getHandleSize(fA), 16);
  EXPECT_EQ((*fA)[15], 0);
  hs->hLock(fA);
  EXPECT_TRUE(IsHandleLocked(fA));
  hs->hUnlock(fA);
  TLMem_FailAllocation(1);
  // The suite's resize call gives no result here, so the failure is read through memError.
  hs->setHandleSize(fA, 1 << 20);
  EXPECT_EQ(hs->memError(), -108L);  // widened with its sign
  hs->disposeHandle(fA);
  // Keeps TearDown from disposing of the handle a second time.
  fA = nullptr;

  const MacPtrMemSuite* ps = &gMacPtrMemSuite;
  Ptr p = ps->newPtrClear(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ps->getPtrSize(p), 10);
  EXPECT_EQ(ps->memError(), 0L);
  ps->disposePtr(p);

  void* block = gStdCMemSuite.malloc(8);
  block = gStdCMemSuite.realloc(block, 16);
  ASSERT_NE(block, nullptr);
  gStdCMemSuite.free(block);
}

// ---- colours and versions ----

TEST(HostForms, Colours) {
  // The host colour holds red in bits 16 to 23, green in bits 8 to 15 and blue in the low byte. A
  // 16-bit component maps to 8 bits by dividing by 257, since 65535 / 257 = 255.
  struct Case {
    RGBColor color;
    long host;
  } cases[] = {
      {{65535, 0, 65535}, 0x00FF00FF}, {{0, 65535, 0}, 0x0000FF00}, {{0, 0, 0}, 0},
      {{32768, 257, 128}, 0x00800100},  // 127.502 rounds up, 1.0 stays, 0.498 rounds down
      {{65535, 65535, 65535}, 0x00FFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RGB2FourDColor(&c.color), c.host) << c.color.red << "," << c.color.green << "," << c.color.blue;
  }
}

TEST(HostForms, VersionStrings) {
  // The text starts with a letter chosen by bits 12 to 15: 2 gives D, 4 A, 6 B and 8 F, while 0
  // and 5 give the digit 0. The low byte and then the upper 16 bits follow in hex: 0x0A00600F
  // becomes B, 0, 0F, 0A00.
  struct Case {
    UInt32 version;
    const char* text;
  } cases[] = {
      {0x07668000, "F0000766"}, {0x01002003, "D0030100"}, {0x02104001, "A0010210"},
      {0x0A00600F, "B00F0A00"}, {0x01005000, "00000100"}, {0x00000000, "00000000"},
  };
  for (const Case& c : cases) {
    // Room for a length byte, eight characters and a closing zero at index 9. The fill with 'j'
    // makes sure that zero was written by the call.
    unsigned char text[10];
    memset(text, 'j', sizeof(text));
    VersToVesr4D(c.version, text);
    EXPECT_EQ(Text(text), c.text) << std::hex << c.version;
    EXPECT_EQ(text[9], 0);
  }
}

// ---- geometry ----

using tltest::R;

::testing::AssertionResult SameRect(const Rect& a, const Rect& b) {
  // Rectangles are compared and printed as top, left, bottom, right, the same order that R takes.
  if (a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.top << "," << a.left << "," << a.bottom << "," << a.right
                                       << ") != (" << b.top << "," << b.left << "," << b.bottom << ","
                                       << b.right << ")";
}

TEST(Geometry, FitFunctions) {
  // Contain and cover call the same function and differ in its fifth argument. For a source 50
  // high and 100 wide in a 400 square the ratios are 8 and 4: contain takes 4 and gives 200 by
  // 400, cover takes 8 and gives 400 by 800. Centred, the cover result starts at left (400 - 800)
  // / 2 = -200.
  enum Kind { kProp, kContain, kCover, kTruncated };
  struct Case {
    Kind kind;
    Rect src;
    Rect frame;
    bool center;
    Rect result;
    Fixed scale;
  } cases[] = {
      {kProp, R(0, 0, 50, 100), R(0, 0, 400, 400), false, R(0, 0, 50, 100), fixed1},  // never enlarged
      {kProp, R(0, 0, 40, 100), R(0, 0, 50, 50), false, R(0, 0, 20, 50), fixed1 / 2},
      {kProp, R(0, 0, 40, 100), R(0, 0, 50, 50), true, R(15, 0, 35, 50), fixed1 / 2},
      {kProp, R(5, 5, 45, 105), R(10, 20, 60, 70), true, R(25, 20, 45, 70), fixed1 / 2},
      {kProp, R(0, 0, 50, 100), R(0, 0, 400, 400), true, R(175, 150, 225, 250), fixed1},
      {kCover, R(0, 0, 50, 100), R(0, 0, 400, 400), false, R(0, 0, 400, 800), 8 * fixed1},
      {kContain, R(0, 0, 50, 100), R(0, 0, 400, 400), false, R(0, 0, 200, 400), 4 * fixed1},
      {kCover, R(0, 0, 50, 100), R(0, 0, 400, 400), true, R(0, -200, 400, 600), 8 * fixed1},
      {kTruncated, R(0, 0, 300, 500), R(10, 10, 110, 110), false, R(10, 10, 310, 510), fixed1},
      {kTruncated, R(0, 0, 300, 500), R(10, 10, 110, 110), true, R(-90, -190, 210, 310), fixed1},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    Rect result = R(-1, -1, -1, -1);
    Fixed scale = 0;
    switch (c.kind) {
      case kProp: FitRectScaledProp(&c.src, &c.frame, &result, c.center, &scale); break;
      case kContain: XFitRectScaledProp(&c.src, &c.frame, &result, c.center, false, &scale); break;
      case kCover: XFitRectScaledProp(&c.src, &c.frame, &result, c.center, true, &scale); break;
      case kTruncated:
        // The source size is kept even when it exceeds the frame: centred, 300 high in a frame of
        // 100 starting at 10 gives top 10 + (100 - 300) / 2 = -90. No scale is reported, so fixed1
        // is filled in for the shared check below.
        FitRectTruncated(&c.src, &c.frame, &result, c.center);
        scale = fixed1;
        break;
    }
    EXPECT_TRUE(SameRect(result, c.result));
    EXPECT_EQ(scale, c.scale);
  }
  // A source without width: the height decides (no division fault).
  Rect src = R(0, 0, 10, 0), frame = R(0, 0, 5, 5), result;
  Fixed scale = 0;
  FitRectScaledProp(&src, &frame, &result, false, &scale);
  // Height 10 into 5 gives one half, and the zero width stays zero.
  EXPECT_EQ(scale, fixed1 / 2);
  EXPECT_TRUE(SameRect(result, R(0, 0, 5, 0)));
}

TEST(Geometry, ThumbnailSize) {
  // Resolution first turns the source into square pixels: 200 wide at 144 by 72 counts as 100, so
  // 200 by 100 becomes 100 by 100. The scales are relative to the original pixels, hence one half
  // across and one down. A source that already fits, such as 50 by 20, is not enlarged.
  struct Case {
    long width, height;
    Fixed hRes, vRes;
    long maxWidth, maxHeight;
    long outWidth, outHeight;
    Fixed hScale, vScale;
  } cases[] = {
      {200, 100, 144 * fixed1, 72 * fixed1, 100, 100, 100, 100, fixed1 / 2, fixed1},
      {100, 200, 72 * fixed1, 144 * fixed1, 100, 100, 100, 100, fixed1, fixed1 / 2},
      {400, 200, 72 * fixed1, 72 * fixed1, 100, 100, 100, 50, fixed1 / 4, fixed1 / 4},
      {50, 20, 0, 0, 100, 100, 50, 20, fixed1, fixed1},  // no resolution: square pixels
  };
  for (const Case& c : cases) {
    long w = -1, h = -1;
    Fixed hs = 0, vs = 0;
    CalcThumbnailSize(c.width, c.height, c.hRes, c.vRes, c.maxWidth, c.maxHeight, &w, &h, &hs, &vs);
    EXPECT_EQ(w, c.outWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.outHeight) << c.width << "x" << c.height;
    EXPECT_EQ(hs, c.hScale) << c.width << "x" << c.height;
    EXPECT_EQ(vs, c.vScale) << c.width << "x" << c.height;
  }
  long w = 0, h = 0;
  CalcThumbnailSize(200, 100, 144 * fixed1, 72 * fixed1, 100, 100, &w, &h);  // scales optional
  EXPECT_EQ(w, 100);
}

TEST(Geometry, ConstrainAndCenter) {
  // Edges are clipped to the bounds and the rectangle is not shifted inside: left -20 becomes 0
  // while right stays 30.
  struct Case {
    Rect r;
    Rect result;
  } cases[] = {
      {R(0, -20, 50, 30), R(0, 0, 50, 30)},
      {R(10, 150, 20, 200), R(10, 100, 20, 100)},  // wholly right: zero width on the right edge
      {R(-50, -50, 150, 150), R(0, 0, 100, 100)},
      {R(-30, 10, -10, 20), R(0, 10, 0, 20)},      // wholly above: zero height on the top edge
      {R(20, 20, 30, 30), R(20, 20, 30, 30)},
  };
  const Rect bounds = R(0, 0, 100, 100);
  for (const Case& c : cases) {
    Rect r = c.r;
    ConstrainRect(&bounds, &r);
    EXPECT_TRUE(SameRect(r, c.result));
  }
  Rect r = R(0, 0, 20, 31);
  const Rect frame = R(10, 10, 60, 60);
  // The size is kept and only the position changes: top is 10 + (50 - 20) / 2 = 25, left is 10 +
  // 10 = 20, and right is 20 + 31 = 51.
  CenterRectInRect(&frame, &r);
  EXPECT_TRUE(SameRect(r, R(25, 20, 45, 51)));  // 19 / 2 = 9.5 rounds up to 10
  // SetUpRect takes left, top, right, bottom, whereas R takes top first, so the pairs appear
  // swapped in the expected value.
  SetUpRect(&r, 1, 2, 3, 4);
  EXPECT_TRUE(SameRect(r, R(2, 1, 4, 3)));
}

}  // namespace
