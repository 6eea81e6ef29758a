// A QuickTime VR movie in a movie area (tlqt-vrgen's two-node panorama: node 1 "Hall", node 2
// "Garden"): the VR commands now reach the area's instance, a node change reports leaving (17)
// then entering (16), a method answering 1 for 17 keeps the viewer on its node, and a pan set by
// a command is not reported.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AreaTest.h"
#include "MacOSTesting.h"

using namespace areatest;

namespace {

class MovieAreaVR : public CAreaTest {
 protected:
  void OpenPanorama() {
    const std::string path = PathInRoot("panorama.mov");
    ASSERT_EQ(0, std::system((std::string(TLQT_VRGEN) + " panorama \"" + path + "\"").c_str()));
    OpenForm("");
    tlhost::CText fullPath(CommandPath(path));
    ASSERT_EQ(0, Call("TL_NewMovieFromFile", {fMovie, fullPath}));
    ASSERT_EQ(0, Call("TL_SetAreaMovie", {fArea, fMovie}));
  }
  long Node() {
    tlhost::CLongint node;
    EXPECT_EQ(0, Call("TL_GetCurrentNode", {fMovie, node}));
    return node.Long();
  }
};

TEST_F(MovieAreaVR, NodeChangeReportsLeaveThenEnterAndCanBeCancelled) {
  OpenPanorama();
  ASSERT_EQ(1, Node());
  tlhost::CLongint visible;
  ASSERT_EQ(0, Call("TL_GetControllerPartVisible", {fArea, 16L, visible}));  // VR parts now apply
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", (1L << 16) | (1L << 17)));
  ASSERT_EQ(0, Call("TL_SetCurrentNode", {fMovie, 2L}));
  EXPECT_EQ(2, Node());
  EXPECT_EQ((std::vector<long>{17, 16}), fCodes);
  EXPECT_EQ(2, host.Variable("gTLNode")->Long());
  EXPECT_EQ(2, host.Variable("gTLTargetNode")->Long());
  fCodes.clear();
  fOnEvent = [](long code) { return tlhost::CValue::Long(code == 17 ? 1 : 0); };
  ASSERT_EQ(0, Call("TL_SetCurrentNode", {fMovie, 1L}));
  EXPECT_EQ(2, Node());  // the method kept the viewer where it was
  EXPECT_EQ((std::vector<long>{17}), fCodes);
}

// A command on the area's own instance reports nothing: the pan is set, no method is called.
TEST_F(MovieAreaVR, PanSetByACommandReportsNothing) {
  OpenPanorama();
  ASSERT_EQ(0, SetHandler(0, "Area_Events", 1L << 21));
  fAnswer = 1;
  ASSERT_EQ(0, Call("TL_SetPanAngle", {fMovie, 90.0}));
  tlhost::CReal after;
  ASSERT_EQ(0, Call("TL_GetPanAngle", {fMovie, after}));
  EXPECT_NEAR(90.0, after.Real(), 0.001);
  EXPECT_TRUE(fCodes.empty());
  ASSERT_EQ(0, SetHandler(0, "", 0));
}

}  // namespace

namespace {

// Two VR areas side by side; the mouse moves over their panoramas. Hot spots are found by
// moving over a grid of points of the left one.
class MovieAreaHotSpots : public CAreaTest {
 protected:
  void SetUp() override {
    CAreaTest::SetUp();
    const std::string path = PathInRoot("panorama.mov");
    ASSERT_EQ(0, std::system((std::string(TLQT_VRGEN) + " panorama \"" + path + "\"").c_str()));
    fWindow = std::make_unique<tlhost::CFormWindow>(host);
    std::string why;
    ASSERT_TRUE(fWindow->Parse("form 680 280 Two\narea left TLMovie_Area 10 10 330 270\n"
                               "area right TLMovie_Area 350 10 670 270\n", &why)) << why;
    ASSERT_TRUE(fWindow->Open());
    for (const char* name : {"left", "right"}) {
      const long area = host.Variable(name)->Long();
      tlhost::CLongint movie;
      tlhost::CText fullPath(CommandPath(path));
      ASSERT_EQ(0, Call("TL_NewMovieFromFile", {movie, fullPath}));
      ASSERT_EQ(0, Call("TL_SetAreaMovie", {area, movie}));
      ASSERT_EQ(0, SetHandler(area, "Area_Events", (1L << 18) | (1L << 19)));
    }
    fOnEvent = [this](long code) {
      fSeen.push_back({code, host.Variable("gTLHotSpot")->Long(), fAreas.back()});
      return tlhost::CValue::Long(0);
    };
  }
  void MoveTo(short h, short v) {
    TLEvt_SetMouse(Point{v, h});
    Step(tlhost::CFormAction::kWait, 1);
  }
  struct CSeen {
    long code, hotSpot, area;
    bool operator==(const CSeen&) const = default;
  };
  std::vector<CSeen> fSeen;
};

TEST_F(MovieAreaHotSpots, FromOneHotSpotToAnotherThenIntoTheOtherArea_MendedFaultLastHotSpotPerArea) {
  const long left = host.Variable("left")->Long();
  Point p5{0, 0}, p7{0, 0};
  for (short v = 20; v < 250 && (!p5.h || !p7.h); v += 8)
    for (short h = 20; h < 320 && (!p5.h || !p7.h); h += 8) {
      fSeen.clear();
      MoveTo(h, v);
      for (const CSeen& s : fSeen) {
        if (s.code == 18 && s.hotSpot == 5 && !p5.h) p5 = Point{v, h};
        if (s.code == 18 && s.hotSpot == 7 && !p7.h) p7 = Point{v, h};
      }
    }
  ASSERT_TRUE(p5.h && p7.h) << "hot spots 5 and 7 of node 1 are shown";
  MoveTo(15, 15);  // off every hot spot
  fSeen.clear();
  MoveTo(p5.h, p5.v);
  MoveTo(p7.h, p7.v);
  EXPECT_EQ((std::vector<CSeen>{{18, 5, left}, {19, 5, left}, {18, 7, left}}), fSeen);
  // Into the right area, over no hot spot of it: the left area's hot spot is not the right's.
  fSeen.clear();
  MoveTo(355, 15);
  const long right = host.Variable("right")->Long();
  for (const CSeen& s : fSeen)
    if (s.area == right) {
      EXPECT_NE(7, s.hotSpot) << "the right area reported the left one's hot spot";
    }
  EXPECT_EQ((std::vector<CSeen>{{19, 7, left}}), fSeen);  // only the left area's own leave
}

}  // namespace
