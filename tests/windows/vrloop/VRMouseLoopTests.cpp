// The movie area's own mouse loop for QuickTime VR movies in Tavlin.4DX: a click or drag of the
// host's form window reaches the area, which feeds QuickTime VR the press, each reading while the
// button is held, a tail up to 30 ticks after the press and the release. The host's periodic task
// lets one tick pass per round, so the loop's rounds are counted in ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AreaTest.h"
#include "CursorKeeper.h"
#include "MacOSTesting.h"
#include "QuickTimeVR.h"
#include "TLCalls.h"
#include "VRMovieWriter.h"

using namespace areatest;

namespace {

// The area (10,10 - 330,270) shows the 320 x 240 VR movie above its bar: presses below the
// panorama's hot spots and drags to the right from there; the door to node 2 at the movie's centre.
constexpr short kPressH = 170, kPressV = 200, kDoorH = 170, kDoorV = 132;
// 50% more rounds than the loop caps a held button at (ten minutes of ticks).
constexpr long kCallsRoom = 60000;

class VRMouseLoop : public CAreaTest {
 protected:
  void OpenVRMovie(const vrgen::CWorldSpec& world) {
    const std::string path = PathInRoot("vr.mov");
    // The writer's own start of the Movie Toolbox, matched at the end of the test.
    ASSERT_EQ(0, EnterMovies());
    fEntered = true;
    ASSERT_EQ(0, vrgen::WriteVRMovieFile(path, world));
    OpenForm("");
    tlhost::CText hfs(CommandPath(path));
    ASSERT_EQ(0, Call("TL_NewMovieFromFile", {fMovie, hfs}));
    ASSERT_EQ(0, Call("TL_SetAreaMovie", {fArea, fMovie}));
    fController = TLQT_GetLastNewController();
    ASSERT_NE(nullptr, fController);
    fWindow->Update();
    TLQT_ResetVRTrackingCalls();
  }
  void DragTo(short toH) { Drag(kPressH, kPressV, toH, kPressV); }
  // The calls since the last look, as the stand-in records them.
  std::string TakeCalls() {
    std::string calls(kCallsRoom, '\0');
    calls.resize(TLQT_GetVRTrackingCalls(calls.data(), kCallsRoom));
    TLQT_ResetVRTrackingCalls();
    return calls;
  }
  // Tracking off, the press, `readings` still-down calls, the release, tracking on.
  static std::string Loop(long readings) { return "xd" + std::string(readings, 's') + "uo"; }
  double Pan() {
    tlhost::CReal pan;
    EXPECT_EQ(0, Call("TL_GetPanAngle", {fMovie, pan}));
    return pan.Real();
  }

  void TearDown() override {
    CAreaTest::TearDown();
    if (fEntered) ExitMovies();
  }

  MovieController fController = nullptr;
  bool fEntered = false;
};

// Released at once: still-down calls fill the 30 ticks after the press, then one release. A drag
// of 5 rounds (20 pixels, a reading every 4) gets the rest of the 30 as its tail; one of 32
// rounds (128 pixels and more) none.
TEST_F(VRMouseLoop, TheTailFillsThirtyTicksAfterThePress) {
  OpenVRMovie(vrgen::TwoNodePanorama());
  const struct {
    short toH;  // kPressH: a click
    long readings;
  } kCases[] = {{kPressH, 30}, {kPressH + 20, 30}, {kPressH + 128, 32}, {kPressH + 150, 32}};
  for (const auto& c : kCases) {
    if (c.toH == kPressH)
      Click(kPressH, kPressV);
    else
      DragTo(c.toH);
    EXPECT_EQ(Loop(c.readings), TakeCalls()) << c.toH;
  }
}

// A drag pulls the panorama: 100 pixels to the right at 60 degrees over the box's 240 pixels turn
// the view from its default 90 degrees 25 to the left, and each change is reported to the area's
// method as a pan event (21). A click pans nothing.
TEST_F(VRMouseLoop, ADragPansThePanorama) {
  OpenVRMovie(vrgen::TwoNodePanorama());
  ASSERT_NEAR(90.0, Pan(), 0.001);
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1L << 21));
  Click(kPressH, kPressV);
  EXPECT_NEAR(90.0, Pan(), 0.001);
  EXPECT_TRUE(fCodes.empty());
  DragTo(kPressH + 100);
  EXPECT_NEAR(65.0, Pan(), 0.01);
  EXPECT_FALSE(fCodes.empty());
  EXPECT_NEAR(65.0, host.Variable("gTLPanAngle")->Real(), 0.01);
}

// A press and release on a link hot spot triggers it at the release: the viewer goes to node 2.
TEST_F(VRMouseLoop, AReleaseOnTheHotSpotPressedTriggersIt) {
  OpenVRMovie(vrgen::TwoNodePanorama());
  tlhost::CLongint node;
  ASSERT_EQ(0, Call("TL_GetCurrentNode", {fMovie, node}));
  ASSERT_EQ(1, node.Long());
  Click(kDoorH, kDoorV);
  ASSERT_EQ(0, Call("TL_GetCurrentNode", {fMovie, node}));
  EXPECT_EQ(2, node.Long());
}

// The controller is redrawn every round the button is held on an object node, never during the
// drag on a panorama: the 32 rounds of a long drag against a click, which has none.
TEST_F(VRMouseLoop, TheControllerIsRedrawnDuringTheDragOnlyOffAPanorama) {
  const struct {
    const char* name;
    vrgen::CWorldSpec world;
    long extraDraws;
  } kCases[] = {{"panorama", vrgen::TwoNodePanorama(), 0}, {"object", vrgen::ObjectMovie(), 32}};
  for (const auto& c : kCases) {
    OpenVRMovie(c.world);
    long before = TLQT_GetControllerDrawCount(fController);
    Click(kPressH, kPressV);
    const long click = TLQT_GetControllerDrawCount(fController) - before;
    before = TLQT_GetControllerDrawCount(fController);
    DragTo(kPressH + 140);
    const long drag = TLQT_GetControllerDrawCount(fController) - before;
    EXPECT_EQ(c.extraDraws, drag - click) << c.name;
    EXPECT_EQ(Loop(30) + Loop(32), TakeCalls()) << c.name;
    fWindow.reset();
  }
}

// A button that never comes up (a lost release: from the first pan of a drag on) ends the loop
// after ten minutes of ticks.
TEST_F(VRMouseLoop, AButtonThatStaysDownEndsAfterTenMinutes) {
  OpenVRMovie(vrgen::TwoNodePanorama());
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1L << 21));
  fOnEvent = [](long) {
    TLEvt_SetButton(true);
    return tlhost::CValue::Long(0);
  };
  DragTo(kPressH + 40);
  fOnEvent = nullptr;
  TLEvt_SetButton(false);
  const std::string calls = TakeCalls();
  EXPECT_EQ(36000, std::count(calls.begin(), calls.end(), 's'));
  EXPECT_EQ(36004u, calls.size());
  EXPECT_EQ("xd", calls.substr(0, 2));
  EXPECT_EQ("uo", calls.substr(calls.size() - 2));
}

// The port and the cursor of before the click are current again after it, also when the area's
// method showed another cursor during the drag. A click outside the movie and its bar (the row
// above the movie) is not the area's loop.
TEST_F(VRMouseLoop, PortAndCursorArePutBack) {
  OpenVRMovie(vrgen::TwoNodePanorama());
  tlwin::ShowStandardCursor(32515);  // the cross
  void* const cross = tlwin::CurrentCursor();
  ASSERT_NE(nullptr, cross);
  GrafPtr before = nullptr, during = nullptr;
  GetPort(&before);
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1L << 21));
  fOnEvent = [&](long) {
    GetPort(&during);
    tlwin::ShowStandardCursor(32514);  // busy
    return tlhost::CValue::Long(0);
  };
  DragTo(kPressH + 60);
  ASSERT_NE(nullptr, during);
  GrafPtr after = nullptr;
  GetPort(&after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(cross, tlwin::CurrentCursor());
  TakeCalls();
  Click(kPressH, 11);
  EXPECT_EQ("", TakeCalls());
}

// The Windows body invalidates the controller's rectangle and then the movie's after every click,
// whether the controller shows or not; an ordinary movie's click goes to its controller (the play
// button, or the movie itself with the bar hidden, starts it).
TEST_F(VRMouseLoop, BothRectanglesAreInvalidatedAfterAnOrdinaryClick) {
  const struct {
    long visible;
    short h, v;
    const char* movie;  // the movie's rectangle, one pixel out (centred without the bar)
  } kCases[] = {{1, kPlayH, kPlayV, "InvalWindowRect 71 89 193 251"},
                {0, kMovieH, kMovieV, "InvalWindowRect 79 89 201 251"}};
  for (const auto& c : kCases) {
    OpenForm("video.mov");
    ASSERT_EQ(0, Call("TL_SetControllerVisible", {fArea, c.visible}));
    TLCalls_Reset();
    Click(c.h, c.v);
    EXPECT_GT(Rate(), 0.0) << c.visible;
    std::vector<std::string> invals;
    char entry[128];
    for (long i = 0; TLCalls_Get(i, entry, sizeof entry); ++i)
      if (std::string(entry).rfind("InvalWindowRect ", 0) == 0) invals.push_back(entry);
    ASSERT_EQ(2u, invals.size()) << c.visible;
    EXPECT_EQ(c.movie, invals[1]) << c.visible;
    EXPECT_EQ("", TakeCalls());
    fWindow.reset();
  }
}

}  // namespace
