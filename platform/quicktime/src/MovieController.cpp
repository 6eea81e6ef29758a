// The movie controller's API: making and disposing of controllers (the registry of live ones),
// their movie, port, geometry, visibility, a person's use, state and editing, and the test
// controls. The layout and the actions are in ControllerLayout.cpp and ControllerActions.cpp.
#include <algorithm>
#include <memory>
#include <vector>

#include "ControllerState.h"
#include "Events.h"
#include "QuickTimeTesting.h"
#include "QTVRState.h"
#include "Scrap.h"

using namespace tlqt;
using namespace tlqt::mc;

namespace {

// The live controllers, in the order they were made. A running call keeps its controller alive
// through its own reference, so a filter may dispose of the controller that called it.
std::vector<CControllerRef>& Controllers() {
  // Built on the first call, so the list exists whenever it is asked for, whatever the order in
  // which other statics are set up.
  static std::vector<CControllerRef> controllers;
  return controllers;
}

// Takes a controller out of the registry and marks it, so that a call still holding a reference
// can see from fDisposed that it must stop. The component instance is not closed here:
// DisposeMovieController does that afterwards, and in Find it is already gone.
void Forget(const CControllerRef& c) {
  auto& all = Controllers();
  all.erase(std::remove(all.begin(), all.end(), c), all.end());
  c->fDisposed = true;
  vr::ControllerGone(c->fRef);
}

// The controller of a reference, or null when it is not a live controller (a controller whose
// component instance was closed behind its back is forgotten here).
CControllerRef Find(MovieController mc) {
  if (mc == nullptr) return nullptr;
  for (const CControllerRef& c : Controllers()) {
    if (c->fRef != mc) continue;
    ComponentDescription cd{};
    // Being in the list does not prove that the instance is still open, so the Component Manager
    // is asked. An error here means it was closed without DisposeMovieController.
    if (GetComponentInfo(reinterpret_cast<Component>(mc), &cd, nullptr, nullptr, nullptr) != noErr) {
      // A copy, because c refers to an element of the list that Forget is about to erase. The loop
      // must not go on after that either, since the erase makes its iterators invalid.
      CControllerRef gone = c;
      Forget(gone);
      return nullptr;
    }
    return c;
  }
  return nullptr;
}

// The controller component for a movie: the one its 'ctyp' user data names, else the standard one.
Component ControllerComponent(const CQTMovie& movie) {
  OSType type = kTLQTStandardControllerSubType;
  for (const CUserDataItem& item : movie.fUserData.fItems) {
    // An item too short to hold a type is skipped, and the first one with at least 4 bytes
    // decides. The bytes are put together with the first one highest, so 'S', 'T', 'p', 'n' in the
    // data compares equal to 'STpn'.
    if (item.fType != 'ctyp' || item.fData.size() < 4) continue;
    type = (OSType(item.fData[0]) << 24) | (OSType(item.fData[1]) << 16) | (OSType(item.fData[2]) << 8) |
           item.fData[3];
    break;
  }
  if (type == 'STpn' || type == 'stna') type = kQTVRControllerSubType;
  ComponentDescription cd = {MovieControllerComponentType, type, 0, 0, 0};
  Component found = FindNextComponent(nullptr, &cd);
  // When no component of the named type is registered, the standard controller takes its place.
  // The answer is null only when that one is missing too.
  if (!found) {
    cd.componentSubType = kTLQTStandardControllerSubType;
    found = FindNextComponent(nullptr, &cd);
  }
  return found;
}

// A new region that belongs to the caller, or null when there is no room for it.
RgnHandle RectRegion(const Rect& r) {
  RgnHandle rgn = NewRgn();
  if (rgn) RectRgn(rgn, &r);
  return rgn;
}

// Each side of MCSetClip and MCGetClip keeps its own region, so either may dispose of its own
// without touching the other's. Null gives null, and so does a lack of room.
RgnHandle CopyOf(RgnHandle from) {
  if (!from) return nullptr;
  RgnHandle rgn = NewRgn();
  if (rgn) CopyRgn(from, rgn);
  return rgn;
}

}  // namespace

// ---- procedures ----
MCActionFilterWithRefConUPP NewMCActionFilterWithRefConUPP(MCActionFilterWithRefConProcPtr userRoutine) {
  // A UPP is the procedure pointer itself here; nothing is allocated, which is why disposing of
  // one does nothing.
  return userRoutine;
}

void DisposeMCActionFilterWithRefConUPP(MCActionFilterWithRefConUPP) {}

// ---- making and disposing ----
namespace {

// What the last controller made was given (for tests).
Rect& LastNewControllerRect() {
  static Rect rect = {0, 0, 0, 0};
  return rect;
}

MovieController& LastNewController() {
  static MovieController mc = nullptr;
  return mc;
}

}  // namespace

// Checks its arguments and finds a component before anything is opened, so the early returns have
// nothing to undo. Every way out records its result for GetMoviesError, success included, because
// a null answer alone does not tell the reason.
MovieController NewMovieController(Movie theMovie, const Rect* movieRect, long someFlags) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) {
    Result(invalidMovie);
    return nullptr;
  }
  if (!movieRect) {
    Result(paramErr);
    return nullptr;
  }
  Component component = ControllerComponent(*movie);
  if (!component) {
    Result(cantFindHandler);
    return nullptr;
  }
  // Kept outside the lambda so that an error after the instance was opened can still close it
  // below.
  ComponentInstance ci = nullptr;
  OSErr err = Guarded([&] {
    OSErr openErr = OpenAComponent(component, &ci);
    if (openErr != noErr) return openErr;
    auto c = std::make_shared<CController>();
    c->fRef = ci;
    c->fMovie = theMovie;
    ComponentDescription cd{};
    GetComponentInfo(component, &cd, nullptr, nullptr, nullptr);
    // Judged by the component that was found, not by the type the movie names: a movie that asks
    // for the VR controller but falls back to the standard one gets fVR false.
    c->fVR = cd.componentSubType == kQTVRControllerSubType;
    c->fVisible = !(someFlags & mcNotVisible);
    c->fBadge = (someFlags & mcWithBadge) != 0;
    c->fFrame = (someFlags & mcWithFrame) != 0;
    c->fPort = movie->fPort;
    // A movie without a port of its own is shown in the port that is current at the time of the
    // call.
    if (!c->fPort) {
      GrafPtr port = nullptr;
      GetPort(&port);
      c->fPort = port;
    }
    PlaceMovie(*c, *movieRect, someFlags, c->fVisible);
    // Registered only once it is filled in and placed, so Find never meets a half-made controller.
    Controllers().push_back(c);
    LastNewControllerRect() = *movieRect;
    LastNewController() = ci;
    return OSErr(noErr);
  });
  if (err != noErr) {
    if (ci) CloseComponent(ci);
    Result(err);
    return nullptr;
  }
  Result(noErr);
  return ci;
}

// Forgets the controller before closing its instance, so that no lookup finds it while it closes.
// A reference that is not live, such as one disposed of before, does nothing.
void DisposeMovieController(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return;
  Forget(c);
  CloseComponent(mc);
}

// ---- movie and port ----
ComponentResult MCSetMovie(MovieController mc, Movie theMovie, WindowRef movieWindow, Point where) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  // A null movie is allowed and leaves the controller without one; only a reference that is not a
  // movie is refused, before anything has changed.
  if (theMovie && !AsMovie(theMovie)) return invalidMovie;
  c->fMovie = theMovie;
  c->fRemainder = 0;
  if (movieWindow) c->fPort = GetWindowPort(movieWindow);
  if (!theMovie) return noErr;
  Rect box = MovieBox(*c);
  if (IsEmpty(box)) box = NaturalSize(*c);
  const long w = long(box.right) - box.left;
  const long h = long(box.bottom) - box.top;
  if (w > 0 && h > 0) {
    // The movie keeps its size and only its top left moves: a box 320 wide and 240 high placed at
    // v 10, h 20 becomes top 10, left 20, bottom 250, right 340. The sums are made in long so that
    // they cannot wrap before Clip16 gets them.
    Rect placed = MakeRect(where.v, where.h, Clip16(long(where.v) + h), Clip16(long(where.h) + w));
    SetMovieBox(theMovie, &placed);
  } else {
    // A movie with no size to show has no box to place, so the bar itself goes to the point and
    // keeps its width.
    const long width = long(c->fBar.right) - c->fBar.left;
    c->fBar = MakeRect(where.v, where.h, Clip16(long(where.v) + kBarHeight), Clip16(long(where.h) + width));
  }
  SyncBar(*c);
  return noErr;
}

Movie MCGetIndMovie(MovieController mc, short index) {
  CControllerRef c = Find(mc);
  return c && index == 0 ? c->fMovie : nullptr;
}

Movie MCGetMovie(MovieController mc) { return MCGetIndMovie(mc, 0); }

ComponentResult MCSetControllerPort(MovieController mc, CGrafPtr gp) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  c->fPort = gp;
  return noErr;
}

CGrafPtr MCGetControllerPort(MovieController mc) {
  CControllerRef c = Find(mc);
  return c ? c->fPort : nullptr;
}

ComponentResult MCMovieChanged(MovieController mc, Movie m) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  // Only the movie the controller already has may be announced as changed; giving it another is
  // the work of MCSetMovie.
  if (m != c->fMovie) return paramErr;
  if (!MovieOf(*c)) return invalidMovie;
  SyncBar(*c);
  return noErr;
}

// ---- actions ----
ComponentResult MCSetActionFilterWithRefCon(MovieController mc, MCActionFilterWithRefConUPP blob, long refCon) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  c->fFilter = blob;
  c->fRefCon = refCon;
  return noErr;
}

ComponentResult MCDoAction(MovieController mc, short action, void* params) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return DoAction(c, action, params);
}

// ---- geometry ----
ComponentResult MCSetControllerAttached(MovieController mc, Boolean attach) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  // Called on both sides of the change: first the bar is brought up to date under the old setting,
  // then under the new one.
  SyncBar(*c);
  c->fAttached = attach != 0;
  SyncBar(*c);
  return noErr;
}

ComponentResult MCIsControllerAttached(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  // The answer itself, not an error code: 1 or 0, which the caller must tell apart from
  // badComponentInstance.
  return c->fAttached ? 1 : 0;
}

ComponentResult MCGetControllerBoundsRect(MovieController mc, Rect* bounds) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!bounds) return paramErr;
  *bounds = Bounds(*c);
  return noErr;
}

ComponentResult MCSetControllerBoundsRect(MovieController mc, const Rect* bounds) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!bounds) return paramErr;
  const Rect r = *bounds;
  const Rect bar = MakeRect(r.top, r.left, Clip16(long(r.top) + kBarHeight), r.right);
  // A detached controller is only its bar, so the movie stays where it is and the bottom of the
  // given rectangle is not used.
  if (!c->fAttached) {
    c->fBar = bar;
    return noErr;
  }
  const Rect natural = NaturalSize(*c);
  if (MovieOf(*c) && !IsEmpty(natural)) {
    Rect box = r;
    // A visible bar takes its height from the bottom of the rectangle: one from 50 to 300 leaves
    // the movie 50 to 300 - kBarHeight. A rectangle lower than the bar gives a box of height 0,
    // not a negative one.
    if (c->fVisible) box.bottom = Clip16(std::max<long>(long(r.bottom) - kBarHeight, r.top));
    SetMovieBox(c->fMovie, &box);
    SyncBar(*c);
  } else {
    c->fBar = bar;
  }
  return noErr;
}

RgnHandle MCGetControllerBoundsRgn(MovieController mc) {
  CControllerRef c = Find(mc);
  return c ? RectRegion(Bounds(*c)) : nullptr;
}

RgnHandle MCGetWindowRgn(MovieController mc, WindowRef) {
  CControllerRef c = Find(mc);
  if (!c) return nullptr;
  Rect box = MovieBox(*c);
  const Rect bar = BarRect(*c);
  // The frame lies one pixel outside the box, so the box grows on each side: 10, 10, 250, 330
  // becomes 9, 9, 251, 331. An empty box must be left alone, since growing it would make it 2 by 2
  // and no longer empty for the test below.
  if (c->fFrame && !(c->fFlags & mcFlagSuppressMovieFrame) && !IsEmpty(box)) InsetRect(&box, -1, -1);
  // Stays the movie's box when the bar is empty; otherwise it becomes the bar alone or the union
  // of both.
  Rect covered = box;
  if (IsEmpty(box))
    covered = bar;
  else if (!IsEmpty(bar))
    UnionRect(&box, &bar, &covered);
  return RectRegion(covered);
}

ComponentResult MCPositionController(MovieController mc, const Rect* movieRect, const Rect* controllerRect,
                                     long someFlags) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (movieRect) {
    const Rect natural = NaturalSize(*c);
    if (MovieOf(*c) && !IsEmpty(natural)) {
      // With either flag PlaceMovie works out the box from the rectangle; without them the movie
      // fills the rectangle exactly. A movie with no natural size ignores movieRect altogether.
      if (someFlags & (mcTopLeftMovie | mcScaleMovieToFit)) {
        PlaceMovie(*c, *movieRect, someFlags, false);
      } else {
        Rect box = *movieRect;
        SetMovieBox(c->fMovie, &box);
      }
    }
  }
  // An attached bar follows the movie, so controllerRect counts only when detached, and its bottom
  // gives way to the bar's fixed height.
  if (controllerRect && !c->fAttached)
    c->fBar = MakeRect(controllerRect->top, controllerRect->left, Clip16(long(controllerRect->top) + kBarHeight),
                       controllerRect->right);
  SyncBar(*c);
  return noErr;
}

ComponentResult MCSetClip(MovieController mc, RgnHandle theClip, RgnHandle movieClip) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  // Null means leave this clip as it is, so a clip cannot be taken away by passing null. The old
  // region goes before the new one is copied, which relies on MCGetClip handing out copies and not
  // fClip itself.
  if (theClip) {
    if (c->fClip) DisposeRgn(c->fClip);
    c->fClip = CopyOf(theClip);
  }
  if (movieClip) {
    if (c->fMovieClip) DisposeRgn(c->fMovieClip);
    c->fMovieClip = CopyOf(movieClip);
  }
  return noErr;
}

ComponentResult MCGetClip(MovieController mc, RgnHandle* theClip, RgnHandle* movieClip) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  // The caller owns these copies. Null comes back when no clip was set.
  if (theClip) *theClip = CopyOf(c->fClip);
  if (movieClip) *movieClip = CopyOf(c->fMovieClip);
  return noErr;
}

ComponentResult MCPtInController(MovieController mc, Point thePt, Boolean* inController) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!inController) return paramErr;
  *inController = PartAt(*c, thePt) != kTLMCPartNone;
  return noErr;
}

// ---- visibility and drawing ----
ComponentResult MCSetVisible(MovieController mc, Boolean visible) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return SetVisible(c, visible != 0);
}

ComponentResult MCGetVisible(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return c->fVisible ? 1 : 0;
}

ComponentResult MCDraw(MovieController mc, WindowRef w) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return DoAction(c, mcActionDraw, w);
}

ComponentResult MCActivate(MovieController mc, WindowRef, Boolean activate) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  return DoAction(c, activate ? mcActionActivate : mcActionDeactivate, nullptr);
}

// ---- a person's use ----
ComponentResult MCIdle(MovieController mc) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  FollowTicks(*c);
  return DoAction(c, mcActionIdle, nullptr);
}

ComponentResult MCKey(MovieController mc, SInt8 key, long modifiers) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  EventRecord event{};
  event.what = keyDown;
  // Through UInt8 so that a key above 127 is not sign-extended: 0xFF gives a message of
  // 0x000000FF, not 0xFFFFFFFF, which would fill the bits above the character too.
  event.message = UInt8(key);
  event.when = TickCount();
  event.modifiers = UInt16(modifiers);
  // The filter is asked here and not through DoAction, so that the caller gets 1 for a key the
  // filter took and KeyDefault's own answer otherwise.
  if (Filtered(c, mcActionKey, &event)) return 1;  // the filter took the key
  // The filter may have disposed of the controller without taking the key. The object still exists
  // through c, but its instance is closed, so the default must not run.
  if (c->fDisposed) return 1;
  return KeyDefault(c, &event);
}

ComponentResult MCClick(MovieController mc, WindowRef, Point where, long when, long modifiers) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  EventRecord event{};
  event.what = mouseDown;
  event.when = UInt32(when);
  event.where = where;
  event.modifiers = UInt16(modifiers);
  return DoAction(c, mcActionMouseDown, &event);
}

// ---- time, state and editing ----
namespace {

// The controller of an edit and its movie; editingNotAllowed while editing is off (recorded
// for GetMoviesError).
ComponentResult Editable(MovieController mc, CControllerRef* c, Movie* movie) {
  *c = Find(mc);
  // The one failure not recorded for GetMoviesError. *movie is set only on success, while *c is
  // set either way.
  if (!*c) return badComponentInstance;
  if (!MovieOf(**c)) return Result(invalidMovie);
  if (!(*c)->fEditing) return Result(editingNotAllowed);
  *movie = (*c)->fMovie;
  return noErr;
}

// Runs an edit of the movie: on success the state before it is what an undo goes back to, and
// the controller tells its filter that the movie was edited.
template <typename Edit>
OSErr Edited(const CControllerRef& c, Movie movie, Edit edit) {
  // The state has to be taken before the edit runs. If it cannot be, the edit is not run at all,
  // so no edit happens that could not be undone.
  MovieEditState before = NewMovieEditState(movie);
  if (!before) return GetMoviesError();
  const OSErr err = edit();
  if (err != noErr) {
    // A failed edit leaves fUndo as it was, so the edit before it can still be undone.
    DisposeMovieEditState(before);
    return Result(err);
  }
  // One level of undo: the new state replaces the last one, which is disposed of. MCUndo empties
  // fUndo beforehand for this reason.
  if (c->fUndo) DisposeMovieEditState(c->fUndo);
  c->fUndo = before;
  SyncBar(*c);
  // Told last, so a filter that calls MCGetControllerInfo from here already finds the undo
  // available and the bar in step with the movie.
  DoAction(c, mcActionMovieEdited, nullptr);
  return Result(noErr);
}

// Whether the movie's selection holds some of the movie.
bool HasSelection(const CQTMovie& movie) {
  // A selection of no length is an insertion point and does not count, nor does one that starts at
  // or past the end. In a movie of duration 600, 30 units from 590 count and 30 from 600 do not.
  return movie.fSelectionTime >= 0 && movie.fSelectionDuration > 0 && movie.fSelectionTime < movie.Duration();
}

bool ScrapHoldsMovie() {
  ScrapRef scrap = nullptr;
  Size size = 0;
  // Asks only for the flavor's size, which is enough to know it is there without fetching the
  // movie.
  return GetCurrentScrap(&scrap) == noErr && GetScrapFlavorSize(scrap, kScrapFlavorTypeMovie, &size) == noErr;
}

}  // namespace

TimeValue MCGetCurrentTime(MovieController mc, TimeScale* scale) {
  CControllerRef c = Find(mc);
  CQTMovie* movie = c ? MovieOf(*c) : nullptr;
  // Without a movie both the scale and the time are 0, so a caller must check the scale before
  // dividing by it.
  if (scale) *scale = movie ? movie->fTimeScale : 0;
  return movie ? movie->fCurrentTime : 0;
}

ComponentResult MCGetControllerInfo(MovieController mc, long* someFlags) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  if (!someFlags) return paramErr;
  long flags = 0;
  CQTMovie* movie = MovieOf(*c);
  if (HasSound(*c)) flags |= mcInfoHasSound;
  if (movie && movie->fRate != 0) flags |= mcInfoIsPlaying;
  if (c->fLooping) flags |= mcInfoIsLooping;
  // Palindrome is a way of looping, so it is reported only while looping is on, even if
  // fPalindrome is set.
  if (c->fLooping && c->fPalindrome) flags |= mcInfoIsInPalindrome;
  if (c->fEditing) flags |= mcInfoEditingEnabled;
  // With editing off, none of the edit commands is reported as available, whatever the selection,
  // the scrap or the undo state hold.
  if (c->fEditing && movie) {
    if (HasSelection(*movie)) flags |= mcInfoCutAvailable | mcInfoCopyAvailable | mcInfoClearAvailable;
    if (ScrapHoldsMovie()) flags |= mcInfoPasteAvailable;
    if (c->fUndo) flags |= mcInfoUndoAvailable;
  }
  *someFlags = flags;
  return noErr;
}

ComponentResult MCEnableEditing(MovieController mc, Boolean enabled) {
  CControllerRef c = Find(mc);
  if (!c) return badComponentInstance;
  c->fEditing = enabled != 0;
  return noErr;
}

long MCIsEditingEnabled(MovieController mc) {
  CControllerRef c = Find(mc);
  return c && c->fEditing ? 1 : 0;
}


Movie MCCut(MovieController mc) {
  CControllerRef c;
  Movie movie = nullptr;
  if (Editable(mc, &c, &movie) != noErr) return nullptr;
  Movie cut = nullptr;
  // The result of Edited can be dropped because it has been recorded for GetMoviesError; cut stays
  // null when the state before the edit could not be taken.
  Edited(c, movie, [&]() -> OSErr {
    cut = CutMovieSelection(movie);
    return cut ? OSErr(noErr) : GetMoviesError();
  });
  return cut;
}

Movie MCCopy(MovieController mc) {
  CControllerRef c;
  Movie movie = nullptr;
  if (Editable(mc, &c, &movie) != noErr) return nullptr;
  // Copying changes nothing, so it needs no undo state and does not go through Edited; it is still
  // refused while editing is off.
  return CopyMovieSelection(movie);
}

ComponentResult MCPaste(MovieController mc, Movie srcMovie) {
  CControllerRef c;
  Movie movie = nullptr;
  const ComponentResult editable = Editable(mc, &c, &movie);
  if (editable != noErr) return editable;
  Movie source = srcMovie ? srcMovie : NewMovieFromScrap(0);
  if (!source) return GetMoviesError();
  const OSErr err = Edited(c, movie, [&]() -> OSErr {
    // The paste returns nothing, so its error is fetched right after it, before another Movie
    // Toolbox call can replace it.
    PasteMovieSelection(movie, source);
    return GetMoviesError();
  });
  // A movie made from the scrap belongs to this function and is disposed of whether or not the
  // paste worked; one passed in stays the caller's.
  if (!srcMovie) DisposeMovie(source);
  // Recorded again, because disposing of the source may have put its own result in place of the
  // paste's.
  return Result(err);
}

ComponentResult MCClear(MovieController mc) {
  CControllerRef c;
  Movie movie = nullptr;
  const ComponentResult editable = Editable(mc, &c, &movie);
  if (editable != noErr) return editable;
  return Edited(c, movie, [&]() -> OSErr {
    ClearMovieSelection(movie);
    return GetMoviesError();
  });
}

// Puts the movie back as it was before the last edit; undoing again redoes it.
ComponentResult MCUndo(MovieController mc) {
  CControllerRef c;
  Movie movie = nullptr;
  const ComponentResult editable = Editable(mc, &c, &movie);
  if (editable != noErr) return editable;
  if (!c->fUndo) return Result(invalidEditState);
  // Taken out of fUndo first, since Edited disposes of what it finds there and this state is still
  // in use. After an edit from A to B, fUndo holds A; undoing saves B in fUndo and brings back A,
  // so the next undo brings back B.
  MovieEditState undo = c->fUndo;
  c->fUndo = nullptr;
  const OSErr undone = Edited(c, movie, [&]() -> OSErr { return UseMovieEditState(movie, undo); });
  // Edited stored nothing on failure, so the state is put back and must not be disposed of.
  if (undone != noErr && !c->fUndo) {
    c->fUndo = undo;  // still there to undo
    return undone;
  }
  DisposeMovieEditState(undo);
  return undone;
}

// ---- test controls ----
void TLQT_AdvanceClock(long ticks) {
  // A copy of the list, because a filter called along the way may make or dispose of controllers.
  // Its references also keep each controller in memory until the end, so fDisposed can still be
  // read.
  const std::vector<CControllerRef> all = Controllers();
  std::vector<CQTMovie*> moved;
  if (ticks > 0) {
    for (const CControllerRef& c : all) {
      CQTMovie* movie = MovieOf(*c);
      if (!movie || movie->fRate == 0 || c->fDisposed) continue;
      // Two controllers of one movie would otherwise move it twice, by 20 ticks instead of 10.
      if (std::find(moved.begin(), moved.end(), movie) != moved.end()) continue;  // one clock per movie
      moved.push_back(movie);
      Advance(*c, *movie, ticks);
    }
  }
  // A second pass, so every movie has moved before any controller idles. Stopped ones idle too,
  // even for 0 ticks, and fDisposed is read again each time because an earlier idle may have
  // disposed of a later controller.
  for (const CControllerRef& c : all)
    if (!c->fDisposed) MCIdle(c->fRef);
}

OSErr TLQT_GetControllerPartRect(MovieController mc, short part, Rect* r) {
  CControllerRef c = Find(mc);
  if (!c || !r) return paramErr;
  const Rect where = PartRect(*c, part);
  // An empty rectangle means the part is not there to be clicked; *r is then left untouched.
  if (IsEmpty(where)) return paramErr;
  *r = where;
  return noErr;
}

short TLQT_ControllerPartAt(MovieController mc, Point where) {
  CControllerRef c = Find(mc);
  return c ? PartAt(*c, where) : short(kTLMCPartNone);
}

ComponentResult TLQT_ClickControllerPart(MovieController mc, short part, long modifiers) {
  Rect r;
  if (TLQT_GetControllerPartRect(mc, part, &r) != noErr) return paramErr;
  Point centre;
  // The middle, rounded down for positive coordinates: left 10 and right 31 give 20.
  centre.h = short((long(r.left) + r.right) / 2);
  centre.v = short((long(r.top) + r.bottom) / 2);
  CGrafPtr port = MCGetControllerPort(mc);
  // Goes in through MCClick, so the filter and the default action see it as they would a person's
  // click.
  return MCClick(mc, port ? GetWindowFromPort(port) : nullptr, centre, long(TickCount()), modifiers);
}

long TLQT_GetControllerDrawCount(MovieController mc) {
  CControllerRef c = Find(mc);
  return c ? c->fDraws : 0;
}

// Counts what is registered: a controller whose instance was closed directly is still counted
// until Find is asked for it.
long TLQT_LiveControllerCount(void) { return long(Controllers().size()); }

void TLQT_GetLastNewControllerRect(Rect* r) {
  if (r != nullptr) *r = LastNewControllerRect();
}

// Not cleared when that controller is disposed of, so the reference may no longer be live.
MovieController TLQT_GetLastNewController(void) { return LastNewController(); }

short TLQT_GetControllerActive(MovieController mc) {
  CControllerRef c = Find(mc);
  // -1 sets a controller that is not live apart from one that is merely inactive.
  return c ? short(c->fActive) : short(-1);
}
