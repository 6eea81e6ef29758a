// A QuickTime VR movie in a movie area (tlqt-vrgen's two-node panorama: node 1 "Hall", node 2
// "Garden"): the VR commands now reach the area's instance, a node change reports leaving (17)
// then entering (16), a method answering 1 for 17 keeps the viewer on its node, and a pan set by
// a command is not reported.
#include <gtest/gtest.h>

#include <cstdlib>

#include "AreaTest.h"

using namespace areatest;

namespace {

class MovieAreaVR : public CAreaTest {
 protected:
  void OpenPanorama() {
    const std::string path = PathInRoot("panorama.mov");
    ASSERT_EQ(0, std::system((std::string(TLQT_VRGEN) + " panorama '" + path + "'").c_str()));
    OpenForm("");
    tlhost::CText hfs(HFSPath(path));
    ASSERT_EQ(0, Call("TL_NewMovieFromFile", {fMovie, hfs}));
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
