// QuickTime VR instances: one per controller of a VR movie, holding the world read from the VR
// track, the current node, the view and the application's procedures.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Events.h"
#include "MovieModel.h"
#include "QTVRState.h"
#include "QTVRWorld.h"
#include "QuickTimeTesting.h"

using namespace tlqt;
using namespace tlqt::vr;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kFullTurn = float(2 * kPi);

// An application's callback with the reference constant handed back on each call. A null fProc
// means none is installed, so callers test it before calling.
template <typename Proc>
struct CProc {
  Proc fProc = nullptr;
  SInt32 fRefCon = 0;
};

// The state of one instance. Angles are held in radians whatever fUnits says; conversion happens
// only where values enter or leave through the public calls. The object is shared so that code in
// the middle of an application procedure keeps it alive even if the instance is dropped from the
// list meanwhile.
struct CInstance {
  uintptr_t fToken = 0;
  MovieController fController = nullptr;
  Movie fMovie = nullptr;
  Track fTrack = nullptr;
  // Set when the instance leaves the list. Code holding a reference across an application
  // procedure must test it afterwards, since the procedure may have disposed of the controller or
  // movie.
  bool fGone = false;
  QTVRAngularUnits fUnits = kQTVRRadians;
  CWorld fWorld;
  UInt32 fCurrent = 0;
  UInt32 fPrevious = 0;
  float fPan = 0, fTilt = 0, fFOV = 0;
  QTVRFloatPoint fCenter = {0, 0};
  // At most one entry per selector, because installing removes the earlier one first.
  std::vector<std::pair<SInt32, CProc<QTVRInterceptUPP>>> fIntercepts;
  CProc<QTVREnteringNodeUPP> fEntering;
  CProc<QTVRLeavingNodeUPP> fLeaving;
  CProc<QTVRMouseOverHotSpotUPP> fMouseOver;
  UInt32 fUnderMouse = 0;  // the hot spot the mouse was last seen over
  // While off, idle reports no hot spots and a controller click triggers none.
  bool fOwnTracking = true;  // off while the application tracks the mouse itself
  // The application's press: where, on which hot spot, and the view then (radians).
  bool fPressed = false;
  Point fPress = {0, 0};
  UInt32 fPressSpot = 0;
  float fPressPan = 0, fPressTilt = 0, fPressFOV = 0;

  QTVRInstance Ref() const { return reinterpret_cast<QTVRInstance>(fToken); }
  // Dereferences the lookup without a check, so fCurrent must be the ID of a node in fWorld. GoTo
  // looks an ID up before storing it for this reason.
  CNode& Node() { return *fWorld.Find(fCurrent); }
};
typedef std::shared_ptr<CInstance> CInstanceRef;

std::vector<CInstanceRef>& Instances() {
  static std::vector<CInstanceRef> instances;
  return instances;
}

// References are these numbers rather than addresses. Each call moves on by 16, so a reference
// kept after its instance is gone doesn't match one created later; it simply fails the lookup in
// Find.
uintptr_t NextToken() {
  static uintptr_t next = 0x51560000;
  return next += 16;
}

// Asks the Component Manager about the controller before using it, so the check for null and the
// information call must come before MCGetMovie. A controller without a movie counts as not live.
bool ControllerLive(MovieController mc) {
  ComponentDescription cd{};
  return mc && GetComponentInfo(reinterpret_cast<Component>(mc), &cd, nullptr, nullptr, nullptr) == noErr &&
         MCGetMovie(mc) != nullptr;
}

// The live instance of a reference; an instance whose controller or movie is gone is forgotten.
CInstanceRef Find(QTVRInstance qtvr) {
  auto& all = Instances();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if ((*it)->Ref() != qtvr) continue;
    if (ControllerLive((*it)->fController) && AsMovie((*it)->fMovie) && AsTrack((*it)->fTrack)) return *it;
    (*it)->fGone = true;
    // The erase invalidates the iterator and the loop's position, so the function returns at once.
    // fGone is set first for anyone still holding the instance.
    all.erase(it);
    return nullptr;
  }
  return nullptr;
}

// Goes through Find to get the same liveness check. Find may erase from the list being walked
// here, which is why the loop is left with its result rather than continued.
CInstanceRef OfController(MovieController mc) {
  for (const CInstanceRef& i : Instances())
    if (i->fController == mc) return Find(i->Ref());
  return nullptr;
}

// Computed in double and narrowed at the end: in degrees, 90 becomes about 1.5708. In radians the
// value passes through unchanged.
float ToRadians(const CInstance& i, float value) {
  return i.fUnits == kQTVRDegrees ? float(double(value) * kPi / 180.0) : value;
}
float FromRadians(const CInstance& i, float value) {
  return i.fUnits == kQTVRDegrees ? float(double(value) * 180.0 / kPi) : value;
}

// The small tolerance lets limits that were rounded to float, such as 0 to 360 degrees converted
// to radians, still count as a whole turn.
bool FullTurn(const CNode& n) { return n.fType == kQTVRPanoramaType && n.fMaxPan - n.fMinPan >= kFullTurn - 1e-4f; }

// A full panorama wraps, anything else stops at its limits. With limits 0 to 6.283, a pan of
// -1.571 gives a remainder of -1.571, is below zero, and becomes 4.712. A value that is not finite
// gives the node's default pan, since neither fmod nor clamp would yield a usable angle.
float ClampPan(const CNode& n, float pan) {
  if (!std::isfinite(pan)) return n.fDefaultPan;
  if (FullTurn(n)) {
    float turned = std::fmod(pan - n.fMinPan, kFullTurn);
    if (turned < 0) turned += kFullTurn;
    return n.fMinPan + turned;
  }
  return std::clamp(pan, n.fMinPan, n.fMaxPan);
}
// The finite test comes first because NaN compares false with both limits and would pass through
// std::clamp unchanged.
float Clamp(float v, float lo, float hi, float otherwise) { return std::isfinite(v) ? std::clamp(v, lo, hi) : otherwise; }

// The view centre's limits: the movie's natural size.
void CenterLimits(const CInstance& i, QTVRFloatPoint* lo, QTVRFloatPoint* hi) {
  Rect r{0, 0, 0, 0};
  GetMovieNaturalBoundsRect(i.fMovie, &r);
  *lo = QTVRFloatPoint{0, 0};
  *hi = QTVRFloatPoint{float(std::max(0, r.right - r.left)), float(std::max(0, r.bottom - r.top))};
}

// Runs the intercept installed for a selector (if any): true when it cancelled the change. The
// procedure may have changed *param.
bool Intercepted(const CInstanceRef& i, SInt32 selector, void* param) {
  // The loop returns straight after the call and doesn't touch the entry again: the procedure may
  // install or remove intercepts, which changes this vector. A vanished instance also reports
  // true, so callers stop before they write to it.
  for (const auto& entry : i->fIntercepts) {
    if (entry.first != selector || !entry.second.fProc) continue;
    QTVRInterceptRecord record{};
    record.selector = selector;
    record.paramCount = 1;
    record.parameter[0] = param;
    Boolean cancel = false;
    entry.second.fProc(i->Ref(), &record, entry.second.fRefCon, &cancel);
    return cancel || i->fGone;
  }
  return i->fGone;
}

// The common path of the three angle setters. The intercept gets a pointer to the angle in
// radians, not in the caller's units, and whatever it leaves there is still clamped. A cancelled
// change returns noErr, so the caller can't tell it from one that was made.
OSErr SetAngle(QTVRInstance qtvr, float value, SInt32 selector) {
  CInstanceRef i = Find(qtvr);
  if (!i) return paramErr;
  float radians = ToRadians(*i, value);
  if (Intercepted(i, selector, &radians)) return noErr;
  // Fetched after the intercept, which may have moved to another node; the limits applied are
  // those of the node now current.
  CNode& n = i->Node();
  if (selector == kQTVRSetPanAngleSelector) i->fPan = ClampPan(n, radians);
  if (selector == kQTVRSetTiltAngleSelector) i->fTilt = Clamp(radians, n.fMinTilt, n.fMaxTilt, n.fDefaultTilt);
  if (selector == kQTVRSetFieldOfViewSelector) i->fFOV = Clamp(radians, n.fMinFOV, n.fMaxFOV, n.fDefaultFOV);
  return noErr;
}

float GetAngle(QTVRInstance qtvr, float CInstance::*angle) {
  CInstanceRef i = Find(qtvr);
  return i ? FromRadians(*i, (*i).*angle) : 0.0f;
}

// Only object nodes have a view centre. The intercept may edit the point through the pointer, and
// clamping follows. A coordinate that is not finite keeps its present value, while the other one
// is still applied.
OSErr SetCenter(const CInstanceRef& i, QTVRFloatPoint point) {
  if (i->Node().fType != kQTVRObjectType) return callNotSupportedByNodeErr;
  if (Intercepted(i, kQTVRSetViewCenterSelector, &point)) return noErr;
  QTVRFloatPoint lo, hi;
  CenterLimits(*i, &lo, &hi);
  i->fCenter = QTVRFloatPoint{Clamp(point.x, lo.x, hi.x, i->fCenter.x), Clamp(point.y, lo.y, hi.y, i->fCenter.y)};
  return noErr;
}

// Uses the ordinary setters so that intercepts see each part of the change. The defaults are in
// radians, so they are converted to the caller's units only for SetAngle to convert them back. A
// cancelled part returns noErr and the remaining parts still follow.
OSErr ShowDefault(const CInstanceRef& i) {
  CNode& n = i->Node();
  const QTVRInstance ref = i->Ref();
  OSErr err = SetAngle(ref, FromRadians(*i, n.fDefaultFOV), kQTVRSetFieldOfViewSelector);
  if (err == noErr) err = SetAngle(ref, FromRadians(*i, n.fDefaultPan), kQTVRSetPanAngleSelector);
  if (err == noErr) err = SetAngle(ref, FromRadians(*i, n.fDefaultTilt), kQTVRSetTiltAngleSelector);
  if (err == noErr && !i->fGone && i->Node().fType == kQTVRObjectType) err = SetCenter(i, n.fDefaultCenter);
  // A setter can return noErr although its intercept made the instance disappear, so that case is
  // turned into an error here.
  return i->fGone ? OSErr(paramErr) : err;
}

// Shows a node's default view without the intercepts (entering a node).
void EnterView(CInstance& i) {
  CNode& n = i.Node();
  i.fPan = ClampPan(n, n.fDefaultPan);
  i.fTilt = Clamp(n.fDefaultTilt, n.fMinTilt, n.fMaxTilt, 0);
  i.fFOV = Clamp(n.fDefaultFOV, n.fMinFOV, n.fMaxFOV, n.fMinFOV);
  QTVRFloatPoint lo, hi;
  CenterLimits(i, &lo, &hi);
  i.fCenter = n.fType == kQTVRObjectType ? QTVRFloatPoint{Clamp(n.fDefaultCenter.x, lo.x, hi.x, 0),
                                                          Clamp(n.fDefaultCenter.y, lo.y, hi.y, 0)}
                                         : QTVRFloatPoint{0, 0};
}

// Resolves the special IDs to a real one, asks the leaving procedure, switches, then tells the
// entering procedure. Going to the current node does nothing and runs neither procedure. With no
// previous node yet, the previous one resolves to the current one.
OSErr GoTo(const CInstanceRef& i, UInt32 id) {
  if (id == UInt32(kQTVRCurrentNode)) return noErr;
  if (id == UInt32(kQTVRDefaultNode)) id = i->fWorld.fDefaultNode;
  if (id == UInt32(kQTVRPreviousNode)) id = i->fPrevious ? i->fPrevious : i->fCurrent;
  if (!i->fWorld.Find(id)) return invalidNodeIDErr;
  if (id == i->fCurrent) return noErr;
  // The leaving procedure runs while the old node is still current and can refuse the move by
  // setting cancel or returning an error. A plain cancel returns noErr with the node unchanged.
  if (i->fLeaving.fProc) {
    Boolean cancel = false;
    const OSErr err = i->fLeaving.fProc(i->Ref(), i->fCurrent, id, &cancel, i->fLeaving.fRefCon);
    if (i->fGone) return paramErr;
    if (cancel || err != noErr) return err;
  }
  // The whole state is switched before the entering procedure runs, so calls it makes on the
  // instance see the new node and its default view. Its error is returned, but the move is not
  // undone.
  i->fPrevious = i->fCurrent;
  i->fCurrent = id;
  // Hot spot IDs belong to a node. Without the reset, the next idle could report leaving a spot of
  // the old node or miss entering one with the same ID.
  i->fUnderMouse = 0;
  EnterView(*i);
  if (i->fEntering.fProc) return i->fEntering.fProc(i->Ref(), id, i->fEntering.fRefCon);
  return noErr;
}

// The hot spot of the current node under a point local to the controller's port.
UInt32 HotSpotAt(CInstance& i, Point pt) {
  Rect box{0, 0, 0, 0};
  GetMovieBox(i.fMovie, &box);
  const long width = long(box.right) - box.left, height = long(box.bottom) - box.top;
  if (width <= 0 || height <= 0 || pt.h < box.left || pt.h >= box.right || pt.v < box.top || pt.v >= box.bottom)
    return 0;
  // Half a pixel is added to measure from the pixel's centre.
  const double x = double(pt.h - box.left) + 0.5, y = double(pt.v - box.top) + 0.5;
  CNode& n = i.Node();
  double h = x, v = y;  // an object's rectangles are in the box's coordinates
  if (n.fType == kQTVRPanoramaType) {
    // The field of view spans the box's height, and the same scale serves both axes. With a field
    // of view of 1.2 in a box 320 by 240, a pixel is 0.005 radians; a point 260 pixels from the
    // left has x 260.5, so it lies 100.5 * 0.005 = 0.5025 radians to the right of the pan angle.
    // Tilt grows upwards while y grows downwards, hence the minus.
    const double perPixel = double(i.fFOV) / double(height);
    double pan = double(i.fPan) + (x - width / 2.0) * perPixel;
    const double tilt = double(i.fTilt) - (y - height / 2.0) * perPixel;
    const double panSpan = double(n.fMaxPan) - n.fMinPan, tiltSpan = double(n.fMaxTilt) - n.fMinTilt;
    // Both spans are divisors below, so a node without extent has no hot spots to find.
    if (panSpan <= 0 || tiltSpan <= 0) return 0;
    // Near the seam of a full panorama, part of the view lies beyond the pan limits. Wrapping
    // brings such a point back to the image column that shows it.
    if (FullTurn(n)) {
      pan = std::fmod(pan - n.fMinPan, 2 * kPi);
      if (pan < 0) pan += 2 * kPi;
      pan += n.fMinPan;
    }
    // Maps the angles to image pixels: the least pan is the left edge and the greatest tilt the
    // top row.
    h = (pan - n.fMinPan) / panSpan * double(n.fImageWidth);
    v = (double(n.fMaxTilt) - tilt) / tiltSpan * double(n.fImageHeight);
  }
  // Where rectangles overlap, the first ID in the list wins. Right and bottom edges are outside,
  // so rectangles that touch don't share a pixel.
  for (UInt32 id : HotSpotIDs(n.fInfo)) {
    CHotSpot spot;
    if (!HotSpotOf(n.fInfo, id, &spot)) continue;
    const Rect& r = spot.fRect;
    if (h >= r.left && h < r.right && v >= r.top && v < r.bottom) return id;
  }
  return 0;
}

// The ID must be a hot spot of the current node. After the intercept, only a link leads anywhere;
// other kinds return noErr, leaving the action to the application.
OSErr Trigger(const CInstanceRef& i, UInt32 id) {
  CHotSpot spot;
  if (!HotSpotOf(i->Node().fInfo, id, &spot)) return invalidHotSpotIDErr;
  // Here the parameter is the ID itself stored in the pointer, unlike the setters, which pass the
  // address of a value. An intercept must not dereference it.
  if (Intercepted(i, kQTVRTriggerHotSpotSelector, reinterpret_cast<void*>(uintptr_t(id)))) return noErr;
  if (spot.fHasLink && spot.fType == kQTVRHotSpotLinkType) return GoTo(i, spot.fTarget);
  return noErr;
}

// One letter for each accepted tracking call, in order: o and x for tracking switched on and off,
// d, s and u for mouse down, still down and up. The log is shared by all instances.
std::string& TrackingCalls() {
  static std::string calls;
  return calls;
}

void RecordTracking(char call) {
  Guarded([&]() -> OSErr {
    TrackingCalls() += call;
    return noErr;
  });
}

// The view follows a drag from the press (see QuickTimeVR.h), through the setters.
OSErr DragView(const CInstanceRef& i, Point pt) {
  Rect box{0, 0, 0, 0};
  GetMovieBox(i->fMovie, &box);
  const double width = double(box.right) - box.left, height = double(box.bottom) - box.top;
  if (width <= 0 || height <= 0) return noErr;
  // Measured from the press rather than from the last reading, so rounding doesn't build up over a
  // long drag, and returning the mouse to its start restores the angles.
  const double dx = double(pt.h) - i->fPress.h, dy = double(pt.v) - i->fPress.v;
  const CNode& n = i->Node();
  // A panorama moves with the mouse at the scale of the picture, using the field of view at the
  // press so that zooming meanwhile doesn't make it jump. At 1.2 radians over 240 pixels, dragging
  // 40 pixels right lowers the pan by 0.2. An object covers its whole pan or tilt range over one
  // box width or height.
  double perH, perV;
  if (n.fType == kQTVRPanoramaType) {
    perH = perV = double(i->fPressFOV) / height;
  } else {
    perH = (double(n.fMaxPan) - n.fMinPan) / width;
    perV = (double(n.fMaxTilt) - n.fMinTilt) / height;
  }
  const struct {
    double to;
    float CInstance::*now;
    SInt32 selector;
  } kAngles[] = {{i->fPressPan - dx * perH, &CInstance::fPan, kQTVRSetPanAngleSelector},
                 {i->fPressTilt + dy * perV, &CInstance::fTilt, kQTVRSetTiltAngleSelector}};
  for (const auto& a : kAngles) {
    // An angle that hasn't moved is skipped, so its intercept isn't run for nothing on each
    // reading.
    if (std::fabs(a.to - double((*i).*a.now)) < 1e-6) continue;
    const OSErr err = SetAngle(i->Ref(), FromRadians(*i, float(a.to)), a.selector);
    // The pan intercept may have disposed of the instance, so this is tested before tilt is
    // attempted.
    if (err != noErr || i->fGone) return i->fGone ? OSErr(paramErr) : err;
  }
  return noErr;
}

// A reading while the button is held (or at its release): the press on a hot spot keeps it while
// the point stays over it; a press elsewhere drags the view.
OSErr FollowMouse(const CInstanceRef& i, Point pt, UInt32* hotSpotID) {
  if (i->fPressSpot == 0) {
    *hotSpotID = 0;
    return DragView(i, pt);
  }
  *hotSpotID = HotSpotAt(*i, pt) == i->fPressSpot ? i->fPressSpot : 0;
  return noErr;
}

// The caller receives a new handle of its own; changing or disposing of it doesn't affect the
// instance. On failure the result stays null.
OSErr CopyContainer(QTAtomContainer from, QTAtomContainer* to) {
  *to = nullptr;
  const long size = HandleSizeOrZero(from);
  Handle h = NewHandle(size);
  if (!h) return memFullErr;
  BlockMoveData(*from, *h, size);
  *to = h;
  return noErr;
}

}  // namespace

namespace tlqt {
namespace vr {

void ControllerIdle(MovieController mc) {
  CInstanceRef i = OfController(mc);
  // Nothing is tracked without a mouse-over procedure, so the hit test is not paid for on each
  // idle.
  if (!i || !i->fMouseOver.fProc || !i->fOwnTracking) return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  // GetMouse answers in the current port's coordinates, and the hit test needs those of the
  // controller's port. The former port is restored before any application procedure runs.
  if (CGrafPtr port = MCGetControllerPort(mc)) SetPort(reinterpret_cast<GrafPtr>(port));
  Point mouse{0, 0};
  GetMouse(&mouse);
  SetPort(saved);
  const UInt32 now = HotSpotAt(*i, mouse);
  const UInt32 before = i->fUnderMouse;
  // Stored before the calls, so a nested idle from within the procedure doesn't report the same
  // change again.
  i->fUnderMouse = now;
  // A copy, because the procedure may install another one; the leave and the enter then go to the
  // same procedure. Moving from spot 3 to spot 5 gives leave 3, enter 5, and on the next idle
  // within 5.
  const CProc<QTVRMouseOverHotSpotUPP> proc = i->fMouseOver;
  if (now != before && before != 0) proc.fProc(i->Ref(), before, kQTVRHotSpotLeave, proc.fRefCon);
  if (i->fGone) return;
  if (now != 0) proc.fProc(i->Ref(), now, now != before ? kQTVRHotSpotEnter : kQTVRHotSpotWithin, proc.fRefCon);
}

// Marks the instance before dropping it: an application procedure may be what disposed of the
// controller, and the code that called it still holds the instance and checks the mark.
void ControllerGone(MovieController mc) {
  auto& all = Instances();
  for (auto it = all.begin(); it != all.end(); ++it)
    if ((*it)->fController == mc) {
      (*it)->fGone = true;
      all.erase(it);
      return;
    }
}

// True means the controller shows VR and the click is taken, whether or not it hit a hot spot.
// With the application tracking the mouse the click is still taken, but triggers nothing here.
bool ControllerClick(MovieController mc, Point where) {
  CInstanceRef i = OfController(mc);
  if (!i) return false;
  if (!i->fOwnTracking) return true;
  const UInt32 id = HotSpotAt(*i, where);
  if (id != 0) Trigger(i, id);
  return true;
}

}  // namespace vr
}  // namespace tlqt

// ---- procedures ----
QTVRInterceptUPP NewQTVRInterceptUPP(QTVRInterceptProcPtr userRoutine) { return userRoutine; }
QTVREnteringNodeUPP NewQTVREnteringNodeUPP(QTVREnteringNodeProcPtr userRoutine) { return userRoutine; }
QTVRLeavingNodeUPP NewQTVRLeavingNodeUPP(QTVRLeavingNodeProcPtr userRoutine) { return userRoutine; }
QTVRMouseOverHotSpotUPP NewQTVRMouseOverHotSpotUPP(QTVRMouseOverHotSpotProcPtr userRoutine) { return userRoutine; }
// The UPPs are the plain procedure pointers returned above, so disposing has nothing to free and
// an installed procedure goes on working.
void DisposeQTVRInterceptUPP(QTVRInterceptUPP) {}
void DisposeQTVREnteringNodeUPP(QTVREnteringNodeUPP) {}
void DisposeQTVRLeavingNodeUPP(QTVRLeavingNodeUPP) {}
void DisposeQTVRMouseOverHotSpotUPP(QTVRMouseOverHotSpotUPP) {}

// ---- tracks and instances ----
Track QTVRGetQTVRTrack(Movie theMovie, long index) {
  if (!AsMovie(theMovie) || index < 1) return nullptr;
  return GetMovieIndTrackType(theMovie, index, kQTVRQTVRType, movieTrackMediaType);
}

OSErr QTVRGetQTVRInstance(QTVRInstance* qtvr, Track qtvrTrack, MovieController mc) {
  if (!qtvr) return paramErr;
  *qtvr = nullptr;
  CQTTrack* track = AsTrack(qtvrTrack);
  if (!track || !ControllerLive(mc) || MCGetMovie(mc) != GetTrackMovie(qtvrTrack)) return paramErr;
  // Asking again for the same controller and track returns the same reference with its view and
  // procedures intact. A different track for that controller is refused.
  if (CInstanceRef existing = OfController(mc)) {
    if (existing->fTrack != qtvrTrack) return paramErr;
    *qtvr = existing->Ref();
    return noErr;
  }
  return Guarded([&]() -> OSErr {
    auto i = std::make_shared<CInstance>();
    // The world is read before the instance is listed, so a failure leaves nothing behind and the
    // caller's reference stays null.
    const OSErr err = ReadWorld(qtvrTrack, &i->fWorld);
    if (err != noErr) return err;
    i->fToken = NextToken();
    i->fController = mc;
    i->fMovie = MCGetMovie(mc);
    i->fTrack = qtvrTrack;
    i->fCurrent = i->fWorld.fDefaultNode;
    // Must follow the assignments of movie and current node, which it reads. No entering procedure
    // can run for this first node, as none can be installed yet.
    EnterView(*i);
    Instances().push_back(i);
    *qtvr = i->Ref();
    return noErr;
  });
}

// Affects only how angles are passed from now on. The stored view is in radians and doesn't move;
// an intercept's parameter stays in radians as well.
OSErr QTVRSetAngularUnits(QTVRInstance qtvr, QTVRAngularUnits units) {
  CInstanceRef i = Find(qtvr);
  if (!i || (units != kQTVRDegrees && units != kQTVRRadians)) return paramErr;
  i->fUnits = units;
  return noErr;
}

QTVRAngularUnits QTVRGetAngularUnits(QTVRInstance qtvr) {
  CInstanceRef i = Find(qtvr);
  return i ? i->fUnits : QTVRAngularUnits(kQTVRRadians);
}

// ---- nodes ----
UInt32 QTVRGetCurrentNodeID(QTVRInstance qtvr) {
  CInstanceRef i = Find(qtvr);
  return i ? i->fCurrent : 0;
}

// Gives 0 for an unknown node as well as for an unknown instance.
OSType QTVRGetNodeType(QTVRInstance qtvr, UInt32 nodeID) {
  CInstanceRef i = Find(qtvr);
  if (!i) return 0;
  CNode* n = i->fWorld.Find(nodeID == UInt32(kQTVRCurrentNode) ? i->fCurrent : nodeID);
  return n ? n->fType : 0;
}

OSErr QTVRGoToNodeID(QTVRInstance qtvr, UInt32 nodeID) {
  CInstanceRef i = Find(qtvr);
  return i ? GoTo(i, nodeID) : OSErr(paramErr);
}

OSErr QTVRShowDefaultView(QTVRInstance qtvr) {
  CInstanceRef i = Find(qtvr);
  return i ? ShowDefault(i) : OSErr(paramErr);
}

// ---- the view ----
OSErr QTVRSetPanAngle(QTVRInstance qtvr, float panAngle) { return SetAngle(qtvr, panAngle, kQTVRSetPanAngleSelector); }
float QTVRGetPanAngle(QTVRInstance qtvr) { return GetAngle(qtvr, &CInstance::fPan); }
OSErr QTVRSetTiltAngle(QTVRInstance qtvr, float tiltAngle) {
  return SetAngle(qtvr, tiltAngle, kQTVRSetTiltAngleSelector);
}
float QTVRGetTiltAngle(QTVRInstance qtvr) { return GetAngle(qtvr, &CInstance::fTilt); }
OSErr QTVRSetFieldOfView(QTVRInstance qtvr, float fieldOfView) {
  return SetAngle(qtvr, fieldOfView, kQTVRSetFieldOfViewSelector);
}
float QTVRGetFieldOfView(QTVRInstance qtvr) { return GetAngle(qtvr, &CInstance::fFOV); }

OSErr QTVRSetViewCenter(QTVRInstance qtvr, const QTVRFloatPoint* viewCenter) {
  CInstanceRef i = Find(qtvr);
  if (!i || !viewCenter) return paramErr;
  return SetCenter(i, *viewCenter);
}

OSErr QTVRGetViewCenter(QTVRInstance qtvr, QTVRFloatPoint* viewCenter) {
  CInstanceRef i = Find(qtvr);
  if (!i || !viewCenter) return paramErr;
  if (i->Node().fType != kQTVRObjectType) return callNotSupportedByNodeErr;
  *viewCenter = i->fCenter;
  return noErr;
}

// Angle limits come back in the instance's units; those of the view centre are movie coordinates
// and are not converted. On an error neither output is written.
OSErr QTVRGetViewingLimits(QTVRInstance qtvr, UInt16 kind, float* minValue, float* maxValue) {
  CInstanceRef i = Find(qtvr);
  if (!i || !minValue || !maxValue) return paramErr;
  const CNode& n = i->Node();
  switch (kind) {
    case kQTVRPan:
      *minValue = FromRadians(*i, n.fMinPan);
      *maxValue = FromRadians(*i, n.fMaxPan);
      return noErr;
    case kQTVRTilt:
      *minValue = FromRadians(*i, n.fMinTilt);
      *maxValue = FromRadians(*i, n.fMaxTilt);
      return noErr;
    case kQTVRFieldOfView:
      *minValue = FromRadians(*i, n.fMinFOV);
      *maxValue = FromRadians(*i, n.fMaxFOV);
      return noErr;
    case kQTVRViewCenterH:
    case kQTVRViewCenterV: {
      if (n.fType != kQTVRObjectType) return callNotSupportedByNodeErr;
      QTVRFloatPoint lo, hi;
      CenterLimits(*i, &lo, &hi);
      *minValue = kind == kQTVRViewCenterH ? lo.x : lo.y;
      *maxValue = kind == kQTVRViewCenterH ? hi.x : hi.y;
      return noErr;
    }
    default:
      return paramErr;
  }
}

// Takes multiples of 45 degrees up to 315, with 0 towards greater pan and 90 towards greater tilt.
OSErr QTVRNudge(QTVRInstance qtvr, QTVRNudgeControl direction) {
  CInstanceRef i = Find(qtvr);
  if (!i || direction % 45 != 0 || direction > 315) return paramErr;
  const CNode& n = i->Node();
  const double radians = double(direction) * kPi / 180.0;
  // Rounding turns the direction into whole steps of -1, 0 or 1, so a diagonal moves a full step
  // on both axes. For 135 the cosine -0.707 becomes -1 and the sine 0.707 becomes 1: pan goes
  // down, tilt up.
  const double dx = std::round(std::cos(radians)), dy = std::round(std::sin(radians));
  // An object steps by a tenth of its range, a panorama by a tenth of the current field of view,
  // so a zoomed-in view moves less. At 60 degrees a step is 6.
  const double panStep = n.fType == kQTVRObjectType ? (double(n.fMaxPan) - n.fMinPan) / 10 : double(i->fFOV) / 10;
  const double tiltStep = n.fType == kQTVRObjectType ? (double(n.fMaxTilt) - n.fMinTilt) / 10 : double(i->fFOV) / 10;
  // Both targets are worked out before either setter runs, so a pan intercept that changes the
  // view doesn't shift the tilt target.
  const float pan = float(i->fPan + dx * panStep), tilt = float(i->fTilt + dy * tiltStep);
  OSErr err = noErr;
  if (dx != 0) err = SetAngle(qtvr, FromRadians(*i, pan), kQTVRSetPanAngleSelector);
  if (err == noErr && dy != 0) err = SetAngle(qtvr, FromRadians(*i, tilt), kQTVRSetTiltAngleSelector);
  return err;
}

// ---- world and nodes ----
OSErr QTVRGetVRWorld(QTVRInstance qtvr, QTAtomContainer* VRWorld) {
  if (!VRWorld) return paramErr;
  *VRWorld = nullptr;
  CInstanceRef i = Find(qtvr);
  return i ? CopyContainer(i->fWorld.fWorld, VRWorld) : OSErr(paramErr);
}

OSErr QTVRGetNodeInfo(QTVRInstance qtvr, UInt32 nodeID, QTAtomContainer* nodeInfo) {
  if (!nodeInfo) return paramErr;
  *nodeInfo = nullptr;
  CInstanceRef i = Find(qtvr);
  if (!i) return paramErr;
  CNode* n = i->fWorld.Find(nodeID == UInt32(kQTVRCurrentNode) ? i->fCurrent : nodeID);
  return n ? CopyContainer(n->fInfo, nodeInfo) : OSErr(invalidNodeIDErr);
}

// ---- hot spots ----
OSErr QTVRPtToHotSpotID(QTVRInstance qtvr, Point pt, UInt32* hotSpotID) {
  if (!hotSpotID) return paramErr;
  *hotSpotID = 0;
  CInstanceRef i = Find(qtvr);
  if (!i) return paramErr;
  *hotSpotID = HotSpotAt(*i, pt);
  return noErr;
}

// The two unnamed arguments are ignored; the hot spot is looked up in the current node.
OSErr QTVRTriggerHotSpot(QTVRInstance qtvr, UInt32 hotSpotID, QTAtomContainer, QTAtom) {
  CInstanceRef i = Find(qtvr);
  return i ? Trigger(i, hotSpotID) : OSErr(paramErr);
}

// ---- the application's procedures ----
OSErr QTVRInstallInterceptProc(QTVRInstance qtvr, SInt32 selector, QTVRInterceptUPP interceptProc, SInt32 refCon,
                               UInt32) {
  CInstanceRef i = Find(qtvr);
  if (!i) return paramErr;
  if (selector < kQTVRSetPanAngleSelector || selector > kQTVRTriggerHotSpotSelector) return paramErr;
  return Guarded([&]() -> OSErr {
    auto& all = i->fIntercepts;
    // Removing the old entry first makes this a replacement, and passing a null procedure an
    // uninstall.
    all.erase(std::remove_if(all.begin(), all.end(), [&](const auto& e) { return e.first == selector; }), all.end());
    if (interceptProc) all.push_back({selector, CProc<QTVRInterceptUPP>{interceptProc, refCon}});
    return noErr;
  });
}

OSErr QTVRSetEnteringNodeProc(QTVRInstance qtvr, QTVREnteringNodeUPP enteringNodeProc, SInt32 refCon, UInt32) {
  CInstanceRef i = Find(qtvr);
  if (!i) return paramErr;
  i->fEntering = {enteringNodeProc, refCon};
  return noErr;
}

OSErr QTVRSetLeavingNodeProc(QTVRInstance qtvr, QTVRLeavingNodeUPP leavingNodeProc, SInt32 refCon, UInt32) {
  CInstanceRef i = Find(qtvr);
  if (!i) return paramErr;
  i->fLeaving = {leavingNodeProc, refCon};
  return noErr;
}

OSErr QTVRSetMouseOverHotSpotProc(QTVRInstance qtvr, QTVRMouseOverHotSpotUPP mouseOverHotSpotProc, SInt32 refCon,
                                  UInt32) {
  CInstanceRef i = Find(qtvr);
  if (!i) return paramErr;
  i->fMouseOver = {mouseOverHotSpotProc, refCon};
  // Forgets the last spot so that a new procedure hears an enter first, even if the mouse is
  // already resting on a hot spot.
  i->fUnderMouse = 0;
  return noErr;
}

// ---- the application's own mouse tracking ----
OSErr QTVREnableMouseTracking(QTVRInstance qtvr, Boolean enable) {
  CInstanceRef i = Find(qtvr);
  if (!i) return paramErr;
  RecordTracking(enable ? 'o' : 'x');
  i->fOwnTracking = enable != 0;
  return noErr;
}

// Records the press and the view at that moment, which later readings are measured against.
// Nothing is triggered yet; that waits for the release.
OSErr QTVRTrackMouseDown(QTVRInstance qtvr, Point pt, UInt32, UInt16, UInt32* hotSpotID, WindowRef) {
  CInstanceRef i = Find(qtvr);
  if (!i || !hotSpotID) return paramErr;
  RecordTracking('d');
  i->fPressed = true;
  i->fPress = pt;
  i->fPressSpot = *hotSpotID = HotSpotAt(*i, pt);
  i->fPressPan = i->fPan;
  i->fPressTilt = i->fTilt;
  i->fPressFOV = i->fFOV;
  return noErr;
}

// Needs a press recorded by QTVRTrackMouseDown that has not yet been released.
OSErr QTVRTrackMouseStillDown(QTVRInstance qtvr, Point pt, UInt32* hotSpotID, WindowRef, UInt32, UInt16) {
  CInstanceRef i = Find(qtvr);
  if (!i || !hotSpotID || !i->fPressed) return paramErr;
  RecordTracking('s');
  return FollowMouse(i, pt, hotSpotID);
}

OSErr QTVRTrackMouseUp(QTVRInstance qtvr, Point pt, UInt32* hotSpotID, WindowRef, UInt32, UInt16) {
  CInstanceRef i = Find(qtvr);
  if (!i || !hotSpotID || !i->fPressed) return paramErr;
  RecordTracking('u');
  // Cleared before anything that may run application procedures, so a nested or repeated release
  // is refused instead of triggering twice.
  i->fPressed = false;
  const OSErr err = FollowMouse(i, pt, hotSpotID);
  // Zero means the press was a drag or the point has slid off the pressed hot spot, so releasing
  // elsewhere is a way to back out of a click.
  if (err != noErr || *hotSpotID == 0) return err;
  return Trigger(i, *hotSpotID);
}

// ---- test controls ----
long TLQT_GetVRTrackingCalls(char* out, long size) {
  const std::string& calls = TrackingCalls();
  if (out && size > 0) {
    const size_t n = std::min(calls.size(), size_t(size - 1));
    std::memcpy(out, calls.data(), n);
    out[n] = 0;
  }
  return long(calls.size());
}

void TLQT_ResetVRTrackingCalls(void) { TrackingCalls().clear(); }
