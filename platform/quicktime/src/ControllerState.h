// The movie controller's state, shared by its three parts: the layout of the bar and its parts
// (ControllerLayout.cpp), the actions with their defaults and the clock (ControllerActions.cpp),
// and the API calls with the registry of live controllers (MovieController.cpp).
#pragma once

#include <memory>
#include <vector>

#include "MovieController.h"
#include "MovieModel.h"

namespace tlqt {
namespace mc {

constexpr short kBarHeight = 16;

class CController {
 public:
  ~CController() {
    if (fUndo) DisposeMovieEditState(fUndo);
    if (fClip) DisposeRgn(fClip);
    if (fMovieClip) DisposeRgn(fMovieClip);
  }

  MovieController fRef = nullptr;
  Movie fMovie = nullptr;
  bool fVR = false;
  bool fAttached = true;
  bool fVisible = true;
  bool fBadge = false;
  bool fFrame = false;
  bool fKeys = false;
  bool fDrag = false;
  bool fLooping = false;
  bool fPalindrome = false;
  bool fPlaySelection = false;
  bool fEveryFrame = false;
  bool fEditing = false;
  bool fActive = true;
  bool fDisposed = false;
  long fFlags = 0;     // control flags
  long fExplicit = 0;  // flags the application set explicitly (without the marker bit)
  Rect fBar = {0, 0, 0, 0};  // the bar's place (attached: kept under the movie box)
  MCActionFilterWithRefConUPP fFilter = nullptr;
  long fRefCon = 0;
  CGrafPtr fPort = nullptr;
  RgnHandle fClip = nullptr;
  RgnHandle fMovieClip = nullptr;
  long fDraws = 0;
  MovieEditState fUndo = nullptr;  // the movie before the last edit (after an undo: before the undo)
  SInt64 fRemainder = 0;  // of the clock, in 1/kUnitDivisor of the movie's time unit
  bool fIdled = false;     // the tick count of the last idle, once there was one
  UInt32 fLastIdleTicks = 0;
};
typedef std::shared_ptr<CController> CControllerRef;

// The movie of a controller, or null when it has none (or it is gone).
inline CQTMovie* MovieOf(const CController& c) { return c.fMovie ? AsMovie(c.fMovie) : nullptr; }

// ---- layout (ControllerLayout.cpp) ----
bool IsEmpty(const Rect& r);
Rect MakeRect(short top, short left, short bottom, short right);
short Clip16(long v);
Rect MovieBox(const CController& c);
Rect NaturalSize(const CController& c);
// An attached bar follows the movie box (a movie without a visual size keeps its bar's place).
void SyncBar(CController& c);
Rect BarRect(CController& c);
Rect Bounds(CController& c);
bool HasSound(const CController& c);
// Where each part is now (empty when the controller does not show it).
Rect PartRect(CController& c, short part);
short PartAt(CController& c, Point where);
// Places the movie in a rectangle (centred unless mcTopLeftMovie, or scaled to fit), with room
// for the bar under it when reserveBar.
void PlaceMovie(CController& c, const Rect& rect, long flags, bool reserveBar);

// ---- drawing (ControllerDrawing.cpp) ----
// The movie's frame and the bar into the controller's port (nothing for a port without pixels).
void DrawController(CController& c);

// ---- actions and the clock (ControllerActions.cpp) ----
// An action through the filter, then its default unless the filter took it.
ComponentResult DoAction(const CControllerRef& c, short action, void* params);
// True when the controller's filter took the action.
bool Filtered(const CControllerRef& c, short action, void* params);
ComponentResult SetVisible(const CControllerRef& c, bool visible);
// What a key does by default: 1 when the key was used.
ComponentResult KeyDefault(const CControllerRef& c, const EventRecord* event);
// Moves a playing movie on by ticks: within its range, looping or back and forth, or pinned at
// the end it runs into (the controller's idle stops it there).
void Advance(CController& c, CQTMovie& movie, long ticks);
// With playback following the ticks (TLQT_SetPlaybackFollowsTicks): moves the controller's
// playing movie by the ticks since its last idle.
void FollowTicks(CController& c);

}  // namespace mc
}  // namespace tlqt
