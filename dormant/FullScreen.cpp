/*
 * Plays a copy of a movie full screen in a modal loop, and separately lets a caller enter and
 * leave full screen by itself. One FullScreenContext on the stack of TL_PlayFullScreen is shared
 * by the event handler, the controller's action filter and the time base callback, which get its
 * address as a parameter or refCon. The loop runs until the handler or the callback sets done,
 * then the cleanup undoes the setup. TL_BeginFullScreen hands its state out as a longint that must
 * come back through TL_EndFullScreen.
 */
#include "FullScreen.h"

#include <string.h>

#include "AreaRouting.h"
#include "Events.h"
#include "FixMath.h"
#include "FourD.h"
#include "HandleUtils.h"
#include "Movie.h"
#include "MovieOptions.h"
#include "QuickDraw.h"
#include "ScopeGuards.h"
#include "VRCommands.h"
#include "VideoOutputSessions.h"

namespace {

// Ticks are sixtieths of a second, so the play loop waits at most about 1/6 second for an event
// before it gets a null event and idles the movie.
enum { kEscapeChar = 0x1B, kPeriodChar = 0x2E, kSleepTicks = 10 };
enum { kApplyFullScreenOptions = kApplyHighQuality | kApplyLooping | kApplyPlaySelection | kApplyAllFrames };

bool SameRect(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Whether the movie is a QuickTime VR movie: its movie area's VR instance when it is shown in
// one, else a VR track.
bool IsVRMovie(CMovie* movie) {
  bool hasVR = false;
  if (areas::AreaOfMovie(movie, &hasVR)) return hasVR;
  return VRUtils_GetFirstVRTrack(movie->GetMovie()) != nullptr;
}

}  // namespace

// Index 0 is the main screen and 1 the first in the device list. An index past the end gives null:
// with two screens, index 3 steps to the second and then to null.
GDHandle GetIndScreen(long index) {
  if (index == 0) return GetMainDevice();
  if (index < 0) return nullptr;
  GDHandle device = GetDeviceList();
  for (long i = 1; i < index && device != nullptr; i++) device = GetNextDevice(device);
  return device;
}

OSErr GetScreenRes(GDHandle screen, long* width, long* height) {
  if (width == nullptr || height == nullptr) return paramErr;
  short w = 0, h = 0;
  // The preflight flag makes QuickTime report the size without changing the screen, so there is no
  // state to restore.
  const OSErr err = BeginFullScreen(nullptr, screen, &w, &h, nullptr, nullptr, fullScreenPreflightSize);
  *width = w;
  *height = h;
  return err;
}

// Mode 0 keeps the natural size, 1 doubles it, 2 halves it, 3 fits it to the screen and 4 takes
// the movie's current box.
void CalcFullScreenMovieSize(FullScreenContext* context, long* width, long* height) {
  long w = 0, h = 0;
  GetMovieNaturalDimensionsLong(context->movie, &w, &h);
  const long sw = context->screenWidth, sh = context->screenHeight;
  switch (context->mode) {
    case 1:
      w *= 2;
      h *= 2;
      break;
    case 2:
      w /= 2;
      h /= 2;
      break;
    case 3:
      if (w > 0 && h > 0 && sw > 0 && sh > 0) {
        // A movie no wider in proportion than the screen gets the full height, else the full
        // width. 640x480 on 1440x900 compares 1.33 with 1.6 and becomes 1200x900; 720x480 on
        // 1024x768 compares 1.5 with 1.33 and becomes 1024x682.
        if (FixRatio(short(w), short(h)) <= FixRatio(short(sw), short(sh))) {
          w = sh * w / h;
          h = sh;
        } else {
          h = sw * h / w;
          w = sw;
        }
      }
      break;
    case 4: {
      Rect box;
      GetMovieBox(context->movie, &box);
      w = box.right - box.left;
      h = box.bottom - box.top;
      break;
    }
    default:
      break;
  }
  *width = w;
  *height = h;
}

void CalcFullScreenMovieBounds(FullScreenContext* context, Rect* bounds) {
  long w = 0, h = 0;
  CalcFullScreenMovieSize(context, &w, &h);
  Rect screen;
  SetRect(&screen, 0, 0, context->screenWidth, context->screenHeight);
  SetRect(bounds, 0, 0, short(w), short(h));
  CenterRectInRect(&screen, bounds);
}

// Puts the movie back to its calculated, centered box after a resize or an edit. It returns false
// throughout, so the controller still carries out its own handling of the action.
Boolean FullScreenActionFilter(MovieController controller, short action, void*, long refCon) {
  FullScreenContext* context = reinterpret_cast<FullScreenContext*>(refCon);
  if (context == nullptr || controller != context->controller) return false;
  if (action != mcActionControllerSizeChanged && action != mcActionMovieEdited) return false;
  Rect bounds, box;
  CalcFullScreenMovieBounds(context, &bounds);
  GetMovieBox(context->movie, &box);
  // Acting only on a difference keeps a size change caused by this very correction from starting
  // another round.
  if (!SameRect(bounds, box)) {
    SetMovieBox(context->movie, &bounds);
    MCMovieChanged(controller, context->movie);
    // Both the old and the new box are invalidated, so that picture remains outside the new box
    // get erased by the next update.
    InvalWindowRect(context->window, &box);
    InvalWindowRect(context->window, &bounds);
  }
  return false;
}

void FullScreenHandleEvent(FullScreenContext* context, EventRecord* event) {
  switch (event->what) {
    case mouseDown:
      // With the cursor hidden, clicks are dropped instead of reaching the controller.
      if (!context->hideCursor) {
        SQTMLPortSetter port(reinterpret_cast<GrafPtr>(GetWindowPort(context->window)));
        Point where = event->where;
        GlobalToLocal(&where);
        MCClick(context->controller, context->window, where, long(event->when), event->modifiers);
      }
      break;
    case keyDown:
    case autoKey: {
      const unsigned char c = UInt8(event->message & charCodeMask);
      // Escape or Command-period ends the playback; other keys, a plain period included, go to the
      // controller.
      if (c == kEscapeChar || (c == kPeriodChar && (event->modifiers & cmdKey)))
        context->done = true;
      else
        MCKey(context->controller, SInt8(c), event->modifiers);
      break;
    }
    case updateEvt:
      if (reinterpret_cast<WindowRef>(event->message) == context->window) {
        // BeginUpdate and EndUpdate clear the window's update region; without them the same update
        // event would keep coming back.
        BeginUpdate(context->window);
        {
          SQTMLPortSetter port(reinterpret_cast<GrafPtr>(GetWindowPort(context->window)));
          SQTMLColorState colors;
          RGBBackColor(&context->backColor);
          Rect bounds;
          GetPortBounds(GetWindowPort(context->window), &bounds);
          EraseRect(&bounds);
        }
        EndUpdate(context->window);
        break;
      }
      MCIdle(context->controller);
      break;
    default:
      // Null events land here too, and this regular idling is what keeps the movie playing.
      MCIdle(context->controller);
      break;
  }
}

void EndFullScreenMovieCallback(QTCallBack callBack, long refCon) {
  FullScreenContext* context = reinterpret_cast<FullScreenContext*>(refCon);
  if (context == nullptr || callBack != context->callBack) return;
  DisposeCallBack(callBack);
  // Clearing the field keeps the cleanup in TL_PlayFullScreen from disposing the callback a second
  // time.
  context->callBack = nullptr;
  context->callBackProc = nullptr;
  context->done = true;
}

long TL_PlayFullScreen(long movie, long mode, long flags, long backColor, long screenIndex) {
  FullScreenContext context;
  memset(&context, 0, sizeof context);
  GDHandle screen = GetIndScreen(screenIndex);
  CMovie* object = LiveMovie(movie);
  if (mode < 0 || mode > 4 || object == nullptr) return paramErr;
  const bool vr = IsVRMovie(object);
  Movie copy = nullptr;
  // Box, graphics world, play hints and options are changed on the clone, so the caller's movie
  // keeps its own.
  long err = CloneMovie(object->GetMovie(), &copy);
  if (err != noErr) return err;
  // The copy goes on every path, a failed start included.
  SOwner<MovieType*, DisposeOwnedMovie> copyOwner(copy);
  SetMoviePlayHints(copy, hintsAllowDynamicResize, hintsAllowDynamicResize);
  FourD::GetRGBColor(backColor, &context.backColor);
  context.doNotStart = (flags & kFullScreenDontStart) != 0;
  context.endAtStop = (flags & kFullScreenEndAtStop) != 0;
  // A VR movie is steered with the mouse, so its cursor stays visible and its clicks are passed
  // on.
  context.hideCursor = (flags & kFullScreenHideCursor) != 0 && !vr;
  context.mode = mode;
  context.movie = copy;
  long screenWidth = 0, screenHeight = 0;
  GetScreenRes(screen, &screenWidth, &screenHeight);
  context.screenWidth = short(screenWidth);
  context.screenHeight = short(screenHeight);
  GrafPtr savedPort = nullptr;
  GetPort(&savedPort);

  Ptr restore = nullptr;
  short width = 0, height = 0;
  err = BeginFullScreen(&restore, screen, &width, &height, &context.window, &context.backColor,
                        fullScreenAllowEvents | (context.hideCursor ? fullScreenHideCursor : 0));
  if (err != noErr) return err;
  HiliteWindow(context.window, true);
  // The size actually obtained replaces the preflight one before the bounds are calculated from
  // it.
  context.screenWidth = width;
  context.screenHeight = height;
  Rect bounds;
  CalcFullScreenMovieBounds(&context, &bounds);
  SetPortWindowPort(context.window);
  CGrafPtr savedWorld = nullptr;
  GDHandle savedDevice = nullptr;
  GetMovieGWorld(copy, &savedWorld, &savedDevice);
  SetMovieGWorld(copy, GetWindowPort(context.window), nullptr);
  context.controller = NewMovieController(copy, &bounds, mcTopLeftMovie | mcNotVisible);
  if (context.controller != nullptr) {
    MCSetControllerAttached(context.controller, false);
    SetMovieBox(copy, &bounds);
    MCDoAction(context.controller, mcActionSetUseBadge, reinterpret_cast<void*>(long(false)));
    MCDoAction(context.controller, mcActionSetKeysEnabled, reinterpret_cast<void*>(long(true)));
    context.filter = NewMCActionFilterWithRefConUPP(FullScreenActionFilter);
    MCSetActionFilterWithRefCon(context.controller, context.filter, reinterpret_cast<long>(&context));
    // The options go first because the looping state read just below depends on them.
    ApplyMovieOptions(copy, context.controller, kApplyFullScreenOptions);
    long info = 0;
    MCGetControllerInfo(context.controller, &info);
    // A looping movie does not stop at its end, so the stop callback is set up only without
    // looping.
    if (context.endAtStop && !(info & mcInfoIsLooping)) {
      context.callBack = NewCallBack(GetMovieTimeBase(copy), callBackAtExtremes);
      context.callBackProc = NewQTCallBackUPP(EndFullScreenMovieCallback);
      if (context.callBack != nullptr)
        CallMeWhen(context.callBack, context.callBackProc, reinterpret_cast<long>(&context), triggerAtStop, 0, 0);
    }
    // The start rate is fixed1, normal forward speed. With doNotStart the movie waits, and the
    // user can start it by key because keys were enabled above.
    if (!context.doNotStart)
      MCDoAction(context.controller, mcActionPrerollAndPlay, reinterpret_cast<void*>(long(fixed1)));
    while (!context.done) {
      EventRecord event;
      WaitNextEvent(everyEvent, &event, kSleepTicks, nullptr);
      FullScreenHandleEvent(&context, &event);
    }
  } else {
    // The fallback to memFullErr ensures that a missing controller is not reported as success.
    err = GetMoviesError() != noErr ? long(GetMoviesError()) : long(memFullErr);
  }
  // The callback and the controller go before the procs they may call, and all of them before the
  // context leaves the stack.
  if (context.callBack != nullptr) DisposeCallBack(context.callBack);
  if (context.callBackProc != nullptr) DisposeQTCallBackUPP(context.callBackProc);
  if (context.controller != nullptr) DisposeMovieController(context.controller);
  if (context.filter != nullptr) DisposeMCActionFilterWithRefConUPP(context.filter);
  // The copy leaves the full screen window's port before EndFullScreen takes that window down.
  SetMovieGWorld(copy, savedWorld, savedDevice);
  const long endErr = EndFullScreen(restore, 0);
  SetPort(savedPort);
  // An earlier playback error takes precedence over one from leaving full screen.
  return err != noErr ? err : endErr;
}

// The state is zeroed first, so after a failed start TL_EndFullScreen refuses it with paramErr.
// Width and height are written only on success.
long TL_BeginFullScreen(long* restoreState, long* width, long* height, long flags, long) {
  if (restoreState == nullptr || width == nullptr || height == nullptr) return paramErr;
  *restoreState = 0;
  // Zero for both asks QuickTime to keep the current screen size; the caller's values are used
  // only with the ask-size flag.
  short w = 0, h = 0;
  if (flags & kBeginFullScreenAskSize) {
    w = short(*width);
    h = short(*height);
  }
  long fullScreenFlags = fullScreenAllowEvents;
  if (flags & kBeginFullScreenHideCursor) fullScreenFlags |= fullScreenHideCursor;
  if (flags & kBeginFullScreenKeepMenuBar) fullScreenFlags |= fullScreenDontChangeMenuBar;
  Ptr state = nullptr;
  WindowRef window = nullptr;
  const OSErr err = BeginFullScreen(&state, GetMainDevice(), &w, &h, &window, nullptr, fullScreenFlags);
  if (err != noErr) return err;
  *restoreState = reinterpret_cast<long>(state);
  *width = w;
  *height = h;
  return noErr;
}

long TL_EndFullScreen(long* restoreState) {
  if (restoreState == nullptr || *restoreState == 0) return paramErr;
  const OSErr err = EndFullScreen(reinterpret_cast<Ptr>(*restoreState), 0);
  // The state is cleared only on success, so a failed end can be tried again, while a second call
  // after a good one gets paramErr.
  if (err == noErr) *restoreState = 0;
  return err;
}
