// The Windows body of a click on a movie area's movie or controller bar. An ordinary movie gets
// the controller's click. A QuickTime VR movie does not: the plug-in tracks the mouse itself
// through the host layer (its mouse, its button and its periodic task) and feeds QuickTime VR
// the press, each reading while the button is held, a short tail after the release and the
// release itself, redrawing the controller while the button is held unless the node is a
// panorama.
#include "CursorKeeper.h"
#include "Events.h"
#include "MovieArea.h"
#include "QuickTimeVR.h"
#include "ScopeGuards.h"
#include "SystemUtils.h"
#include "VRCommands.h"

namespace {

// The tail: readings go on with the last point until this many ticks have passed since the press.
constexpr UInt32 kTailTicks = 30;
// A button held for longer than this (ten minutes) is taken as released: a lost button-up ends
// the loop rather than the host.
constexpr UInt32 kMaxHeldTicks = 10 * 60 * 60;

// Switches QuickTime VR's own mouse tracking off for the scope and on again at its end, also
// while an exception unwinds; not on an instance the area no longer holds.
class SVRMouseTrackingOff {
 public:
  SVRMouseTrackingOff(CTavlinArea* area, QTVRInstance qtvr) : fArea(area), fQTVR(qtvr) {
    QTVREnableMouseTracking(qtvr, false);
  }
  ~SVRMouseTrackingOff() {
    if (fArea->GetVRInstance() == fQTVR) QTVREnableMouseTracking(fQTVR, true);
  }
  SVRMouseTrackingOff(const SVRMouseTrackingOff&) = delete;
  SVRMouseTrackingOff& operator=(const SVRMouseTrackingOff&) = delete;

 private:
  CTavlinArea* fArea;
  QTVRInstance fQTVR;
};

void TrackVRMouse(CTavlinArea* area, QTVRInstance qtvr, MovieController mc, WindowRef window) {
  // A node type that cannot be read is not a panorama: the controller is redrawn.
  const OSType nodeType = VRUtils_GetNodeType(qtvr, QTVRGetCurrentNodeID(qtvr));
  SVRMouseTrackingOff tracking(area, qtvr);
  // The area's event method, which QuickTime VR calls back, may empty the area meanwhile: the
  // loop stops feeding an instance and a controller that are gone.
  auto live = [&] { return area->GetVRInstance() == qtvr && area->GetController() == mc; };
  UInt16 modifiers = GetModifiers();
  Point pt = {0, 0};
  GetMouse(&pt);
  UInt32 hotSpot = 0;
  QTVRTrackMouseDown(qtvr, pt, TickCount(), modifiers, &hotSpot, window);
  const UInt32 start = TickCount();
  while (live() && TickCount() - start < kMaxHeldTicks && StillDown()) {
    SystemTask();
    modifiers = GetModifiers();
    GetMouse(&pt);
    QTVRTrackMouseStillDown(qtvr, pt, &hotSpot, window, TickCount(), modifiers);
    if (nodeType != kQTVRPanoramaType && live()) MCDraw(mc, window);
  }
  while (live() && TickCount() - start < kTailTicks) {
    SystemTask();
    modifiers = GetModifiers();
    QTVRTrackMouseStillDown(qtvr, pt, &hotSpot, window, TickCount(), modifiers);
  }
  if (!live()) return;
  modifiers = GetModifiers();
  QTVRTrackMouseUp(qtvr, pt, &hotSpot, window, TickCount(), modifiers);
}

}  // namespace

void TrackMovieAreaClick(CTavlinArea* area, const EventRecord* event) {
  // The host's port, then QuickTime's, are the area's for the click and come back in the other
  // order; the cursor shown before comes back too.
  tlwin::SCursorKeeper cursor(&InitCursor);
  SPortSetter hostPort(area->GetAreaPort());
  SQTMLPortSetter quickTimePort(area->GetAreaPort());
  const MovieController mc = area->GetController();
  WindowRef window = area->GetAreaWindow();
  if (QTVRInstance qtvr = area->GetVRInstance())
    TrackVRMouse(area, qtvr, mc, window);
  else
    MCClick(mc, window, event->where, (long)event->when, event->modifiers);
  // Both rectangles, whether the controller shows or not.
  Rect controller, movie;
  area->GetControllerRect(&controller);
  area->GetMovieRect(&movie);
  area->DoInvalAreaRect(&controller);
  area->DoInvalAreaRect(&movie);
}
