// QuickTime VR over the movies tlqt-vrgen writes. The panorama: node 1 "Hall" (pan 0-360, tilt
// -30-30, field of view 10-90, default view pan 90 tilt 0 fov 60; image 720 x 120, 2 pixels a
// degree) with hot spots 5 (link to node 2, image rect 40,160,80,200), 7 (URL, 40,200,80,240)
// and 9; node 2 "Garden" (pan 0-180, tilt -20-40, fov 20-80, default 45/5/50) with hot spot 3
// linking back. The object movie: node 1 (pan 0-350, tilt -90-90, fov 5-60, default pan 10,
// view centre 80,60), 160 x 120, hot spot 1 at box rect 10,20,30,60.
#include <cmath>
#include <functional>
#include <vector>

#include "Events.h"
#include "MovieController.h"
#include "MovieTestSupport.h"
#include "QuickTimeVR.h"
#include "Rects.h"
#include "ScratchFiles.h"
#include "VRMovieWriter.h"

namespace {

using qttest::CMovieTest;
using tltest::R;

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// What the procedures saw, as text: "leave 1>2", "enter 2", "intercept 8192 1.571", "over 5 0".
struct CLog {
  std::vector<std::string> calls;
  bool cancel = false;
  float replaceWith = NAN;  // an intercept that changes the value
  std::function<void()> hook;
};

std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", v);
  return text;
}

void Intercept(QTVRInstance, QTVRInterceptPtr msg, SInt32 refCon, Boolean* cancel) {
  CLog* log = reinterpret_cast<CLog*>(refCon);
  std::string call = "intercept " + std::to_string(msg->selector);
  if (msg->selector == kQTVRTriggerHotSpotSelector)
    call += " " + std::to_string(long(reinterpret_cast<uintptr_t>(msg->parameter[0])));
  else if (msg->selector == kQTVRSetViewCenterSelector) {
    QTVRFloatPoint* p = static_cast<QTVRFloatPoint*>(msg->parameter[0]);
    call += " " + Num(p->x) + "," + Num(p->y);
  } else {
    float* angle = static_cast<float*>(msg->parameter[0]);
    call += " " + Num(*angle);
    if (!std::isnan(log->replaceWith)) *angle = log->replaceWith;
  }
  log->calls.push_back(call);
  *cancel = log->cancel;
  if (log->hook) log->hook();
}

OSErr Entering(QTVRInstance, UInt32 node, SInt32 refCon) {
  reinterpret_cast<CLog*>(refCon)->calls.push_back("enter " + std::to_string(node));
  return noErr;
}

OSErr Leaving(QTVRInstance, UInt32 from, UInt32 to, Boolean* cancel, SInt32 refCon) {
  CLog* log = reinterpret_cast<CLog*>(refCon);
  log->calls.push_back("leave " + std::to_string(from) + ">" + std::to_string(to));
  *cancel = log->cancel;
  return noErr;
}

OSErr MouseOver(QTVRInstance, UInt32 id, UInt32 flags, SInt32 refCon) {
  reinterpret_cast<CLog*>(refCon)->calls.push_back("over " + std::to_string(id) + " " + std::to_string(flags));
  return noErr;
}

std::string Joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& e : v) s += (s.empty() ? "" : "; ") + e;
  return s;
}

const double kDeg = 3.14159265358979323846 / 180.0;

class VRTest : public CMovieTest {
 protected:
  void SetUp() override {
    CMovieTest::SetUp();
    fControllers = TLQT_LiveControllerCount();
  }
  void TearDown() override {
    for (MovieController mc : fMade) DisposeMovieController(mc);
    EXPECT_EQ(TLQT_LiveControllerCount(), fControllers) << "controllers left";
    CMovieTest::TearDown();
  }
  // A movie the tool writes ("panorama" or "object"), opened.
  Movie Written(const std::string& kind) {
    const std::string path = fScratch.Path(kind + ".mov");
    EXPECT_EQ(std::system((std::string(TLQT_VRGEN) + " " + kind + " '" + path + "'").c_str()), 0);
    return OpenPath(path);
  }
  Movie OpenPath(const std::string& path) {
    FSSpec theSpec;
    EXPECT_EQ(TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec), noErr);
    short ref = 0;
    Movie m = nullptr;
    EXPECT_EQ(OpenMovieFile(&theSpec, &ref, fsRdPerm), noErr);
    EXPECT_EQ(NewMovieFromFile(&m, ref, nullptr, nullptr, 0, nullptr), noErr);
    CloseMovieFile(ref);
    if (m) fOpened.push_back(m);
    return m;
  }
  // The instance of a movie's controller (box 0,0 to the movie's size).
  QTVRInstance Instance(Movie m, MovieController* made = nullptr) {
    Rect box;
    GetMovieNaturalBoundsRect(m, &box);
    MovieController mc = NewMovieController(m, &box, mcTopLeftMovie | mcNotVisible);
    EXPECT_NE(mc, nullptr);
    if (!mc) return nullptr;
    fMade.push_back(mc);
    if (made) *made = mc;
    QTVRInstance qtvr = nullptr;
    EXPECT_EQ(QTVRGetQTVRInstance(&qtvr, QTVRGetQTVRTrack(m, 1), mc), noErr);
    return qtvr;
  }
  QTVRInstance Panorama(MovieController* mc = nullptr) { return Instance(Written("panorama"), mc); }
  void Degrees(QTVRInstance qtvr) { ASSERT_EQ(QTVRSetAngularUnits(qtvr, kQTVRDegrees), noErr); }
  void Install(QTVRInstance qtvr, CLog* log) {
    for (SInt32 s : {kQTVRSetPanAngleSelector, kQTVRSetTiltAngleSelector, kQTVRSetFieldOfViewSelector,
                     kQTVRSetViewCenterSelector, kQTVRTriggerHotSpotSelector})
      ASSERT_EQ(QTVRInstallInterceptProc(qtvr, s, NewQTVRInterceptUPP(Intercept), SInt32(log), 0), noErr);
    ASSERT_EQ(QTVRSetEnteringNodeProc(qtvr, NewQTVREnteringNodeUPP(Entering), SInt32(log), 0), noErr);
    ASSERT_EQ(QTVRSetLeavingNodeProc(qtvr, NewQTVRLeavingNodeUPP(Leaving), SInt32(log), 0), noErr);
    ASSERT_EQ(QTVRSetMouseOverHotSpotProc(qtvr, NewQTVRMouseOverHotSpotUPP(MouseOver), SInt32(log), 0), noErr);
  }

  tltest::CScratchFolder fScratch;
  std::vector<MovieController> fMade;
  long fControllers = 0;
};

// ffprobe reads what the tool writes: the VR track, the panorama or object track, and the
// controller type; our reader finds the VR track and the VR controller.
TEST_F(VRTest, ToolWritesFilesFfprobeAndTheReaderTake) {
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ffprobe";
  for (const char* kind : {"panorama", "object"}) {
    Movie m = Written(kind);
    ASSERT_NE(m, nullptr);
    const std::string streams = Shell("ffprobe -v error -show_entries stream=codec_tag_string,nb_frames -of csv '" +
                                      fScratch.Path(std::string(kind) + ".mov") + "'");
    EXPECT_EQ(streams, std::string(kind) == "panorama" ? "stream,qtvr,2\nstream,pano,2\n" : "stream,qtvr,1\nstream,obje,1\n");
    Track vr = QTVRGetQTVRTrack(m, 1);
    ASSERT_NE(vr, nullptr);
    EXPECT_EQ(QTVRGetQTVRTrack(m, 2), nullptr);
    EXPECT_EQ(GetTrackReferenceCount(vr, kQTVRImageTrackRefType), 1);
    Rect box;
    GetMovieBox(m, &box);  // the VR track is what the movie shows
    EXPECT_EQ(box.right - box.left, std::string(kind) == "panorama" ? 320 : 160);
    MovieController mc = NewMovieController(m, &box, 0);
    ASSERT_NE(mc, nullptr);
    fMade.push_back(mc);
    ComponentDescription cd{};
    GetComponentInfo(reinterpret_cast<Component>(mc), &cd, nullptr, nullptr, nullptr);
    EXPECT_EQ(cd.componentSubType, OSType('qtvr'));
  }
  // A movie without a VR track has none.
  EXPECT_EQ(QTVRGetQTVRTrack(OpenFixture("video.mov"), 1), nullptr);
}

// The world and the nodes' information are atom containers in the file's layout, copies the
// caller disposes of.
TEST_F(VRTest, WorldAndNodeInformationAreContainersOfTheFile) {
  QTVRInstance qtvr = Panorama();
  ASSERT_NE(qtvr, nullptr);
  QTAtomContainer world = nullptr;
  ASSERT_EQ(QTVRGetVRWorld(qtvr, &world), noErr);
  QTAtom header = QTFindChildByIndex(world, 0, kQTVRWorldHeaderAtomType, 1, nullptr);
  long size = 0;
  Ptr data = nullptr;
  ASSERT_EQ(QTGetAtomDataPtr(world, header, &size, &data), noErr);
  ASSERT_EQ(size, kQTVRWorldHeaderSize);
  const UInt8* b = reinterpret_cast<const UInt8*>(data);
  EXPECT_EQ((b[8] << 24) | (b[9] << 16) | (b[10] << 8) | b[11], 1);  // default node
  QTAtom nodes = QTFindChildByIndex(world, 0, kQTVRNodeParentAtomType, 1, nullptr);
  ASSERT_EQ(QTCountChildrenOfType(world, nodes, kQTVRNodeIDAtomType), 2);
  QTAtomID id = 0;
  QTFindChildByIndex(world, nodes, kQTVRNodeIDAtomType, 2, &id);
  EXPECT_EQ(id, 2);
  QTDisposeAtomContainer(world);

  QTAtomContainer info = nullptr;
  ASSERT_EQ(QTVRGetNodeInfo(qtvr, 1, &info), noErr);
  QTAtom hspa = QTFindChildByID(info, 0, kQTVRHotSpotParentAtomType, 1, nullptr);
  std::vector<QTAtomID> spots;
  for (short i = 1; i <= QTCountChildrenOfType(info, hspa, kQTVRHotSpotAtomType); i++) {
    QTFindChildByIndex(info, hspa, kQTVRHotSpotAtomType, i, &id);
    spots.push_back(id);
  }
  EXPECT_EQ(spots, (std::vector<QTAtomID>{5, 7, 9}));
  QTAtom door = QTFindChildByID(info, hspa, kQTVRHotSpotAtomType, 5, nullptr);
  QTAtom link = QTFindChildByIndex(info, door, kQTVRLinkInfoAtomType, 1, nullptr);
  ASSERT_EQ(QTGetAtomDataPtr(info, link, &size, &data), noErr);
  EXPECT_EQ(size, kQTVRLinkHotSpotSize);
  EXPECT_EQ(reinterpret_cast<const UInt8*>(data)[7], 2);  // the target node
  QTDisposeAtomContainer(info);

  EXPECT_EQ(QTVRGetNodeInfo(qtvr, 3, &info), invalidNodeIDErr);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(QTVRGetNodeType(qtvr, 2), OSType(kQTVRPanoramaType));
}

// Angles in radians at first, degrees after QTVRSetAngularUnits(0); every value within the
// node's limits: a full-turn panorama wraps its pan, a partial one and the other angles clamp.
TEST_F(VRTest, AnglesFollowTheUnitsAndStayWithinTheLimits) {
  QTVRInstance qtvr = Panorama();
  ASSERT_NE(qtvr, nullptr);
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 90 * kDeg, 1e-5);
  Degrees(qtvr);
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 90, 1e-4);
  EXPECT_NEAR(QTVRGetFieldOfView(qtvr), 60, 1e-4);
  struct Case {
    UInt32 node;
    OSErr (*set)(QTVRInstance, float);
    float (*get)(QTVRInstance);
    float value, expected;
  } cases[] = {
      {1, QTVRSetPanAngle, QTVRGetPanAngle, 400, 40},    {1, QTVRSetPanAngle, QTVRGetPanAngle, -30, 330},
      {2, QTVRSetPanAngle, QTVRGetPanAngle, 400, 180},   {2, QTVRSetPanAngle, QTVRGetPanAngle, -30, 0},
      {1, QTVRSetTiltAngle, QTVRGetTiltAngle, 45, 30},   {2, QTVRSetTiltAngle, QTVRGetTiltAngle, -45, -20},
      {1, QTVRSetFieldOfView, QTVRGetFieldOfView, 2, 10}, {2, QTVRSetFieldOfView, QTVRGetFieldOfView, 85, 80},
      {2, QTVRSetFieldOfView, QTVRGetFieldOfView, NAN, 50},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QTVRGoToNodeID(qtvr, c.node), noErr);
    EXPECT_EQ(c.set(qtvr, c.value), noErr);
    EXPECT_NEAR(c.get(qtvr), c.expected, 1e-3) << "node " << c.node << " value " << c.value;
  }
  float lo = 0, hi = 0;
  struct Limit {
    UInt16 kind;
    OSErr err;
    float lo, hi;
  } limits[] = {{kQTVRPan, noErr, 0, 180},
                {kQTVRTilt, noErr, -20, 40},
                {kQTVRFieldOfView, noErr, 20, 80},
                {kQTVRViewCenterH, callNotSupportedByNodeErr, 0, 0},
                {kQTVRViewCenterV, callNotSupportedByNodeErr, 0, 0},
                {3, paramErr, 0, 0}};
  for (const Limit& l : limits) {
    lo = hi = 0;
    EXPECT_EQ(QTVRGetViewingLimits(qtvr, l.kind, &lo, &hi), l.err) << l.kind;
    EXPECT_NEAR(lo, l.lo, 1e-4);
    EXPECT_NEAR(hi, l.hi, 1e-4);
  }
  QTVRFloatPoint centre = {1, 1};
  EXPECT_EQ(QTVRSetViewCenter(qtvr, &centre), callNotSupportedByNodeErr);
  EXPECT_EQ(QTVRGetViewCenter(qtvr, &centre), callNotSupportedByNodeErr);
}

TEST_F(VRTest, ObjectNodeHasAViewCentreWithinTheMovie) {
  QTVRInstance qtvr = Instance(Written("object"));
  ASSERT_NE(qtvr, nullptr);
  Degrees(qtvr);
  EXPECT_EQ(QTVRGetNodeType(qtvr, kQTVRCurrentNode), OSType(kQTVRObjectType));
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 10, 1e-4);
  QTVRFloatPoint centre = {0, 0};
  ASSERT_EQ(QTVRGetViewCenter(qtvr, &centre), noErr);
  EXPECT_EQ(centre.x, 80);
  EXPECT_EQ(centre.y, 60);
  centre = QTVRFloatPoint{500, -3};
  ASSERT_EQ(QTVRSetViewCenter(qtvr, &centre), noErr);
  ASSERT_EQ(QTVRGetViewCenter(qtvr, &centre), noErr);
  EXPECT_EQ(centre.x, 160);
  EXPECT_EQ(centre.y, 0);
  float lo = -1, hi = -1;
  ASSERT_EQ(QTVRGetViewingLimits(qtvr, kQTVRViewCenterV, &lo, &hi), noErr);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 120);
  // Not a full turn: the pan clamps.
  EXPECT_EQ(QTVRSetPanAngle(qtvr, 355), noErr);
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 350, 1e-3);
  // A tenth of the limits a step.
  ASSERT_EQ(QTVRSetPanAngle(qtvr, 100), noErr);
  ASSERT_EQ(QTVRNudge(qtvr, kQTVRLeft), noErr);
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 65, 1e-3);
  ASSERT_EQ(QTVRNudge(qtvr, kQTVRUp), noErr);
  EXPECT_NEAR(QTVRGetTiltAngle(qtvr), 18, 1e-3);
  // The hot spot's rectangle is in the box.
  UInt32 id = 99;
  ASSERT_EQ(QTVRPtToHotSpotID(qtvr, Point{15, 30}, &id), noErr);
  EXPECT_EQ(id, 1u);
  ASSERT_EQ(QTVRPtToHotSpotID(qtvr, Point{35, 30}, &id), noErr);
  EXPECT_EQ(id, 0u);
}

// Each intercept runs before its change with the new value in radians: a cancel keeps the value,
// a changed value is the one applied.
TEST_F(VRTest, InterceptsRunBeforeEachChangeInRadians) {
  QTVRInstance qtvr = Panorama();
  ASSERT_NE(qtvr, nullptr);
  Degrees(qtvr);
  CLog log;
  Install(qtvr, &log);
  ASSERT_EQ(QTVRSetPanAngle(qtvr, 45), noErr);
  ASSERT_EQ(QTVRSetTiltAngle(qtvr, 10), noErr);
  ASSERT_EQ(QTVRSetFieldOfView(qtvr, 30), noErr);
  EXPECT_EQ(Joined(log.calls), "intercept 8192 0.785; intercept 8193 0.175; intercept 8194 0.524");
  log.calls.clear();
  log.cancel = true;
  ASSERT_EQ(QTVRSetPanAngle(qtvr, 100), noErr);
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 45, 1e-4);
  ASSERT_EQ(QTVRNudge(qtvr, kQTVRRight), noErr);  // the nudge goes through the pan setter
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 45, 1e-4);
  EXPECT_EQ(Joined(log.calls), "intercept 8192 1.745; intercept 8192 0.838");
  log.cancel = false;
  log.replaceWith = float(20 * kDeg);
  ASSERT_EQ(QTVRSetPanAngle(qtvr, 100), noErr);
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 20, 1e-4);
  // Removing an intercept: the change goes through untold.
  log.calls.clear();
  ASSERT_EQ(QTVRInstallInterceptProc(qtvr, kQTVRSetPanAngleSelector, nullptr, 0, 0), noErr);
  ASSERT_EQ(QTVRSetPanAngle(qtvr, 100), noErr);
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 100, 1e-4);
  EXPECT_TRUE(log.calls.empty());
  EXPECT_EQ(QTVRInstallInterceptProc(qtvr, 0x3000, NewQTVRInterceptUPP(Intercept), 0, 0), paramErr);
}

// Going to a node: leaving (cancellable), then entering; the new node shows its default view.
TEST_F(VRTest, NodeChangesCallLeavingThenEntering) {
  QTVRInstance qtvr = Panorama();
  ASSERT_NE(qtvr, nullptr);
  Degrees(qtvr);
  CLog log;
  Install(qtvr, &log);
  log.cancel = true;
  EXPECT_EQ(QTVRGoToNodeID(qtvr, 2), noErr);
  EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), 1u);
  EXPECT_EQ(Joined(log.calls), "leave 1>2");
  log.cancel = false;
  log.calls.clear();
  ASSERT_EQ(QTVRGoToNodeID(qtvr, 2), noErr);
  EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), 2u);
  EXPECT_EQ(Joined(log.calls), "leave 1>2; enter 2");
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 45, 1e-4);
  EXPECT_NEAR(QTVRGetTiltAngle(qtvr), 5, 1e-4);
  EXPECT_NEAR(QTVRGetFieldOfView(qtvr), 50, 1e-4);
  log.calls.clear();
  EXPECT_EQ(QTVRGoToNodeID(qtvr, 2), noErr);  // already there
  EXPECT_EQ(QTVRGoToNodeID(qtvr, 77), invalidNodeIDErr);
  EXPECT_EQ(QTVRGoToNodeID(qtvr, UInt32(kQTVRPreviousNode)), noErr);
  EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), 1u);
  EXPECT_EQ(Joined(log.calls), "leave 2>1; enter 1");
  // The default view goes through the intercepts.
  ASSERT_EQ(QTVRSetPanAngle(qtvr, 10), noErr);
  log.calls.clear();
  ASSERT_EQ(QTVRShowDefaultView(qtvr), noErr);
  EXPECT_EQ(Joined(log.calls), "intercept 8194 1.047; intercept 8192 1.571; intercept 8193 0.000");
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 90, 1e-4);
}

// Hot spots under a point: the panorama's image seen through the current view.
TEST_F(VRTest, HotSpotUnderAPointFollowsTheView) {
  QTVRInstance qtvr = Panorama();
  ASSERT_NE(qtvr, nullptr);
  Degrees(qtvr);
  struct Case {
    float pan;
    Point pt;
    UInt32 id;
  } cases[] = {
      {90, {120, 160}, 5},   // the centre looks at pan 90, tilt 0
      {90, {120, 250}, 7},   // pan 112.6
      {90, {120, 10}, 0},    // pan 52.6
      {90, {20, 160}, 0},    // tilt 25
      {130, {120, 160}, 0},  // pan 130
      {130, {120, 40}, 7},   // pan 100.1
      {350, {120, 160}, 0},
      {90, {-1, 160}, 0},  // outside the box
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QTVRSetPanAngle(qtvr, c.pan), noErr);
    UInt32 id = 99;
    ASSERT_EQ(QTVRPtToHotSpotID(qtvr, c.pt, &id), noErr);
    EXPECT_EQ(id, c.id) << c.pan << " " << c.pt.h << "," << c.pt.v;
  }
}

// The controller's idle tells the mouse-over procedure where the mouse is; a click on the movie
// triggers the hot spot under it, and a link goes to its node unless the trigger is cancelled.
TEST_F(VRTest, IdleReportsTheMouseAndAClickFollowsALink) {
  MovieController mc = nullptr;
  QTVRInstance qtvr = Panorama(&mc);
  ASSERT_NE(qtvr, nullptr);
  CLog log;
  Install(qtvr, &log);
  for (Point p : {Point{120, 160}, Point{120, 161}, Point{120, 250}, Point{0, 0}, Point{0, 0}}) {
    TLEvt_SetMouse(p);
    MCIdle(mc);
  }
  EXPECT_EQ(Joined(log.calls), "over 5 0; over 5 1; over 5 2; over 7 0; over 7 2");
  log.calls.clear();
  log.cancel = true;
  MCClick(mc, nullptr, Point{120, 160}, 0, 0);
  EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), 1u);
  log.cancel = false;
  MCClick(mc, nullptr, Point{120, 160}, 0, 0);
  EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), 2u);
  EXPECT_EQ(Joined(log.calls), "intercept 8202 5; intercept 8202 5; leave 1>2; enter 2");
  // A URL hot spot goes nowhere; a hot spot the node lacks is refused.
  ASSERT_EQ(QTVRGoToNodeID(qtvr, 1), noErr);
  EXPECT_EQ(QTVRTriggerHotSpot(qtvr, 7, nullptr, 0), noErr);
  EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), 1u);
  EXPECT_EQ(QTVRTriggerHotSpot(qtvr, 3, nullptr, 0), invalidHotSpotIDErr);
  // A click on the movie of a VR controller does not play it.
  EXPECT_EQ(GetMovieRate(MCGetMovie(mc)), 0);
}

// An instance is its controller's: the same one each time, and gone with it.
TEST_F(VRTest, InstanceLivesWithItsController) {
  MovieController mc = nullptr;
  Movie m = Written("panorama");
  QTVRInstance qtvr = Instance(m, &mc);
  ASSERT_NE(qtvr, nullptr);
  QTVRInstance again = nullptr;
  ASSERT_EQ(QTVRGetQTVRInstance(&again, QTVRGetQTVRTrack(m, 1), mc), noErr);
  EXPECT_EQ(again, qtvr);
  EXPECT_EQ(QTVRGetQTVRInstance(&again, GetMovieIndTrack(m, 2), mc), paramErr);  // not its track
  fMade.erase(std::find(fMade.begin(), fMade.end(), mc));
  DisposeMovieController(mc);
  EXPECT_EQ(QTVRSetPanAngle(qtvr, 1), paramErr);
  EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), 0u);
  QTAtomContainer world = nullptr;
  EXPECT_EQ(QTVRGetVRWorld(qtvr, &world), paramErr);
  EXPECT_EQ(world, nullptr);
}

// A VR track whose description does not hold a world, or whose node sample is damaged, gives no
// instance.
TEST_F(VRTest, DamagedWorldsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(vrgen::CWorldSpec*)> change;
    bool damageNode;
    OSErr err;
  } cases[] = {
      {"no nodes", [](vrgen::CWorldSpec* w) { w->fNodes.clear(); }, false, notAQTVRMovieErr},
      {"a node of another kind", [](vrgen::CWorldSpec* w) { w->fNodes[0].fType = 'abcd'; }, false,
       invalidNodeFormatErr},
      {"a damaged node sample", [](vrgen::CWorldSpec*) {}, true, invalidNodeFormatErr},
  };
  for (const Case& c : cases) {
    vrgen::CWorldSpec w = vrgen::TwoNodePanorama();
    c.change(&w);
    Movie m = NewMovie(0);
    fOpened.push_back(m);
    Handle data = Keep(NewHandle(0));
    ASSERT_EQ(SetMovieDefaultDataRef(m, HandleRef(data), 'hndl'), noErr);
    ASSERT_EQ(vrgen::AddVRTracks(m, w), noErr) << c.what;
    if (c.damageNode) {
      // Node 1's sample is read from the movie's data handle: spoil its root atom's size.
      Media media = GetTrackMedia(QTVRGetQTVRTrack(m, 1));
      long offset = 0, size = 0;
      ASSERT_EQ(GetMediaSampleReference(media, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                                        nullptr),
                noErr);
      (*data)[offset + 12] = 0x7F;
    }
    Rect box = R(0, 0, 240, 320);
    MovieController mc = NewMovieController(m, &box, 0);
    ASSERT_NE(mc, nullptr);
    fMade.push_back(mc);
    QTVRInstance qtvr = reinterpret_cast<QTVRInstance>(1);
    EXPECT_EQ(QTVRGetQTVRInstance(&qtvr, QTVRGetQTVRTrack(m, 1), mc), c.err) << c.what;
    EXPECT_EQ(qtvr, nullptr);
  }
}

}  // namespace

namespace {

// The application's own tracking: with it on, the instance's own is off (no mouse-over from the
// idle, a click triggers nothing). A press on no hot spot drags the view through the setters (the
// image follows the mouse: 24 pixels right and 8 down at 60 degrees over 240 turn the pan 6
// degrees left and the tilt 2 up); a press on a hot spot triggers it at a release over it only.
TEST_F(VRTest, TheApplicationsOwnTrackingDragsTheViewAndTriggersAtTheRelease) {
  MovieController mc = nullptr;
  QTVRInstance qtvr = Panorama(&mc);
  ASSERT_NE(qtvr, nullptr);
  Degrees(qtvr);
  CLog log;
  Install(qtvr, &log);
  TLQT_ResetVRTrackingCalls();
  UInt32 id = 99;
  EXPECT_EQ(QTVRTrackMouseStillDown(qtvr, Point{20, 160}, &id, nullptr, 0, 0), paramErr);  // no press
  EXPECT_EQ(QTVRTrackMouseDown(qtvr, Point{20, 160}, 0, 0, nullptr, nullptr), paramErr);
  ASSERT_EQ(QTVREnableMouseTracking(qtvr, false), noErr);
  TLEvt_SetMouse(Point{120, 160});
  MCIdle(mc);
  MCClick(mc, nullptr, Point{120, 160}, 0, 0);
  EXPECT_EQ(Joined(log.calls), "");
  EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), 1u);

  ASSERT_EQ(QTVRTrackMouseDown(qtvr, Point{20, 160}, 0, 0, &id, nullptr), noErr);  // tilt 25: no hot spot
  EXPECT_EQ(id, 0u);
  ASSERT_EQ(QTVRTrackMouseStillDown(qtvr, Point{20, 160}, &id, nullptr, 0, 0), noErr);  // not moved
  EXPECT_EQ(Joined(log.calls), "");
  ASSERT_EQ(QTVRTrackMouseUp(qtvr, Point{28, 184}, &id, nullptr, 0, 0), noErr);
  EXPECT_NEAR(QTVRGetPanAngle(qtvr), 84, 1e-3);
  EXPECT_NEAR(QTVRGetTiltAngle(qtvr), 2, 1e-3);
  EXPECT_EQ(Joined(log.calls), "intercept 8192 1.466; intercept 8193 0.035");
  EXPECT_EQ(QTVRTrackMouseUp(qtvr, Point{28, 184}, &id, nullptr, 0, 0), paramErr);  // released already

  ASSERT_EQ(QTVRSetPanAngle(qtvr, 90), noErr);
  ASSERT_EQ(QTVRSetTiltAngle(qtvr, 0), noErr);
  log.calls.clear();
  const struct {
    Point release;
    UInt32 node;
  } kReleases[] = {{{120, 250}, 1}, {{120, 161}, 2}};  // over hot spot 7, then back over the door
  for (const auto& r : kReleases) {
    ASSERT_EQ(QTVRTrackMouseDown(qtvr, Point{120, 160}, 0, 0, &id, nullptr), noErr);
    EXPECT_EQ(id, 5u);
    ASSERT_EQ(QTVRTrackMouseStillDown(qtvr, Point{120, 250}, &id, nullptr, 0, 0), noErr);
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(QTVRTrackMouseUp(qtvr, r.release, &id, nullptr, 0, 0), noErr);
    EXPECT_EQ(QTVRGetCurrentNodeID(qtvr), r.node) << r.release.h;
  }
  EXPECT_EQ(Joined(log.calls), "intercept 8202 5; leave 1>2; enter 2");
  ASSERT_EQ(QTVREnableMouseTracking(qtvr, true), noErr);
  char calls[32];
  EXPECT_EQ(TLQT_GetVRTrackingCalls(calls, sizeof calls), 11);  // refused calls are not made
  EXPECT_STREQ(calls, "xdsudsudsuo");
  EXPECT_EQ(TLQT_GetVRTrackingCalls(nullptr, sizeof calls), 11);  // only counted
}

}  // namespace
