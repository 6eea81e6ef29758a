// The movie area commands.
#include "MovieAreaCommands.h"

#include <string.h>

#include "Commands.h"
#include "Components.h"
#include "FixMath.h"
#include "GlueBinding.h"
#include "GrabberArea.h"
#include "Movie.h"
#include "MovieArea.h"
#include "Movies.h"
#include "PStrings.h"
#include "XAreaManager.h"

namespace {

// A live movie area with a controller, or null.
CTavlinArea* WithController(long area) {
  // The reference is tested first, so GetController is called only on a live area.
  CTavlinArea* a = AsMovieArea(area);
  return a && a->GetController() ? a : nullptr;
}

// The call's own error wins. Only after a noErr is the Movie Toolbox's current error read, so a
// failure that the controller did not return still reaches the caller.
long OrMoviesError(long result) {
  if (result != noErr) return result;
  return GetMoviesError();
}

// Turns a rectangle in the area's own coordinate system into offsets from the area's top left
// corner. Right and bottom are measured from that same corner, not from the opposite edges: with
// the area's left at 100, a rectangle from 120 to 260 gives left 20 and right 160.
void WriteRelative(const CTavlinArea* a, const Rect& r, long* left, long* top, long* right, long* bottom) {
  Rect area;
  a->GetAreaRect(&area);
  *left = (short)(r.left - area.left);
  *top = (short)(r.top - area.top);
  *right = (short)(r.right - area.left);
  *bottom = (short)(r.bottom - area.top);
}

// Shared body of TL_SetControllerRect and TL_SetMovieRect. The four numbers come in relative to
// the area, and are written back at the end from the rectangle that was built. On paramErr they
// keep the caller's values.
long SetRect(long area, bool controller, long* left, long* top, long* right, long* bottom) {
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  Rect areaRect;
  a->GetAreaRect(&areaRect);
  Rect r;
  // The inverse of WriteRelative: left 20 in an area whose left is 100 becomes 120. Each sum is
  // cut to the 16 bits of a Rect field.
  r.left = (short)(*left + areaRect.left);
  r.top = (short)(*top + areaRect.top);
  r.right = (short)(*right + areaRect.left);
  r.bottom = (short)(*bottom + areaRect.top);
  Rect current;
  if (controller) {
    // Null stands for the rectangle this command does not set. The area's rectangle is then read
    // back, and only when it differs from the requested one is the request stored as a custom
    // rectangle.
    a->SetMovieControllerRects(nullptr, &r);
    a->GetControllerRect(&current);
    if (!EqualRect(&r, &current)) a->SetCustomControllerRect(r);
  } else {
    // The same steps as for the controller bar, with the arguments changed over.
    a->SetMovieControllerRects(&r, nullptr);
    a->GetMovieRect(&current);
    if (!EqualRect(&r, &current)) a->SetCustomMovieRect(r);
  }
  // Reports the requested rectangle r, not the one read back into current.
  WriteRelative(a, r, left, top, right, bottom);
  // The clip depends on the rectangles, so it is set up after they have changed; the redraw is
  // requested last.
  a->SetupControllerClip();
  a->DoInvalidate();
  return noErr;
}

}  // namespace

// ---- the area entry ----

void TLMovie_Area_Glue(CXParam* params, CXResult*) { DispatchAreaEntry(gTavlinAreaManager, params); }

// ---- the movie ----

long TL_SetAreaMovie(long area, long movie) {
  CTavlinArea* a = AsMovieArea(area);
  if (!a) return paramErr;
  // Zero asks for the area to be emptied, so it is answered before the movie check.
  if (movie == 0) return a->SetMovie(nullptr);
  CMovie* m = (CMovie*)(uintptr_t)movie;
  // The reference arrives as a plain number and must be recognised as a movie before it is used as
  // one.
  if (!CMovieFactory::IsAMovie(m)) return paramErr;
  return a->SetMovie(m);
}

long TL_GetAreaMovie(long area, long* movie) {
  *movie = 0;
  CTavlinArea* a = AsMovieArea(area);
  // Only a bad area reference is an error here. A live area without a movie answers noErr and
  // leaves 0 in the output.
  if (!a) return paramErr;
  *movie = (long)(uintptr_t)a->GetMovie();
  return noErr;
}

// ---- options ----

#define TL_AREA_OPTION(SetName, GetName, Set, Get)      \
  long SetName(long area, long value) {                 \
    CTavlinArea* a = AsMovieArea(area);                 \
    if (!a) return paramErr;                            \
    return a->Set(value == 1);                          \
  }                                                     \
  long GetName(long area, long* value) {                \
    *value = 0;                                         \
    CTavlinArea* a = AsMovieArea(area);                 \
    if (!a) return paramErr;                            \
    *value = a->Get() ? 1 : 0;                          \
    return noErr;                                       \
  }

// Each line makes one setter and one getter. Only the value 1 switches an option on; 0, 2 or -1
// switch it off. Neither function asks for a controller itself, so the request reaches the area
// even while it shows no movie.
TL_AREA_OPTION(TL_SetControllerVisible, TL_GetControllerVisible, SetControllerVisible, GetControllerVisible)
TL_AREA_OPTION(TL_SetKeysEnabled, TL_GetKeysEnabled, SetKeysEnabled, GetKeysEnabled)
TL_AREA_OPTION(TL_SetDragEnabled, TL_GetDragEnabled, SetDragEnabled, GetDragEnabled)
TL_AREA_OPTION(TL_SetPlaySelection, TL_GetPlaySelection, SetPlaySelection, GetPlaySelection)
TL_AREA_OPTION(TL_SetBadgeUsage, TL_GetBadgeUsage, SetUseBadge, GetUseBadge)

#undef TL_AREA_OPTION

long TL_SetEditingEnabled(long area, long enabled) {
  CTavlinArea* a = AsMovieArea(area);
  if (!a) return paramErr;
  // As with the other options, any value but 1 means off.
  return a->SetEditingEnabled(enabled == 1);
}

long TL_GetEditingEnabled(long area, long* enabled) {
  *enabled = 0;
  // Unlike the setter, the getter needs a controller: an area that shows no movie answers paramErr
  // with 0 in the output.
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  *enabled = a->GetEditingEnabled() ? 1 : 0;
  return noErr;
}

// Accepts the ten numbers in kAreaParts and refuses the gap from 5 to 15, so no other part number
// reaches the area.
static bool IsAreaPart(long part) { return (part >= 1 && part <= 4) || (part >= 16 && part <= 21); }

long TL_SetControllerPartVisible(long area, long part, long visible) {
  CTavlinArea* a = AsMovieArea(area);
  if (!a || !IsAreaPart(part)) return paramErr;
  a->SetPartVisible(part, visible == 1);
  return noErr;
}

long TL_GetControllerPartVisible(long area, long part, long* visible) {
  *visible = 0;
  CTavlinArea* a = AsMovieArea(area);
  if (!a || !IsAreaPart(part)) return paramErr;
  *visible = a->GetPartVisible(part) ? 1 : 0;
  return noErr;
}

long TL_SetLooping(long area, long mode) {
  CTavlinArea* a = AsMovieArea(area);
  if (!a) return paramErr;
  // The mode is passed on as it is, without a range check here.
  return a->SetLooping(mode);
}

long TL_GetLooping(long area, long* mode) {
  *mode = 0;
  CTavlinArea* a = AsMovieArea(area);
  if (!a) return paramErr;
  a->GetLooping(mode);
  return noErr;
}

long TL_SetPlayAllFrames(long area, long on) {
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  // Holds the callbacks word at 0 until the function returns. Report calls a method only while
  // that word is 1, so a change made by a command does not come back to the developer as an event.
  SSuspendCallbacks suspend(a);
  // This action takes its value in the pointer argument itself, not through an address.
  return MCDoAction(a->GetController(), mcActionSetPlayEveryFrame, (void*)(uintptr_t)(on == 1));
}

long TL_GetPlayAllFrames(long area, long* on) {
  *on = 0;
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  SSuspendCallbacks suspend(a);
  // The get action writes a one-byte Boolean through the pointer, so it needs a variable of that
  // size and not the caller's long.
  Boolean value = false;
  const long err = MCDoAction(a->GetController(), mcActionGetPlayEveryFrame, &value);
  *on = value ? 1 : 0;
  return err;
}

long TL_SetEventHandler(long area, unsigned char* name, long mask) {
  // The area is not checked here because 0 is a valid reference for this call: it selects the
  // global method.
  return CTavlinArea::SetEventHandler(area, name, mask);
}

long TL_GetEventHandler(long area, unsigned char* name, long* mask) {
  return CTavlinArea::GetEventHandler(area, name, mask);
}

long TL_GetControllerType(long area, unsigned char* type) {
  // Setting the length byte to 0 makes an empty Pascal string, which is what the caller gets on
  // either error below.
  type[0] = 0;
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  ComponentDescription cd;
  memset(&cd, 0, sizeof cd);
  // The Component Manager accepts an open component instance in place of a component, hence the
  // cast. The name, info and icon are not wanted and are passed as null.
  const long err = GetComponentInfo((Component)a->GetController(), &cd, nullptr, nullptr, nullptr);
  if (err != noErr) return err;
  // The subtype tells one kind of controller from another; it is returned as text.
  OSTypeToString(cd.componentSubType, type);
  return noErr;
}

// ---- placement and rectangles ----

long TL_SetMoviePlacement(long area, long placement) {
  CTavlinArea* a = AsMovieArea(area);
  if (!a) return paramErr;
  return a->SetMoviePlacement(placement);
}

long TL_GetMoviePlacement(long area, long* placement) {
  *placement = 0;
  CTavlinArea* a = AsMovieArea(area);
  if (!a) return paramErr;
  *placement = a->GetMoviePlacement();
  return noErr;
}

long TL_GetAreaRect(long area, long* left, long* top, long* right, long* bottom) {
  *left = *top = *right = *bottom = 0;
  // Works for both kinds of area through their common base class, trying the movie area first.
  CXArea* a = AsMovieArea(area);
  if (!a) a = AsGrabberArea(area);
  if (!a) return paramErr;
  Rect r;
  // These values are the area's own coordinates, not offsets; the movie and controller rectangles
  // are given relative to this left and top.
  a->GetAreaRect(&r);
  *left = r.left;
  *top = r.top;
  *right = r.right;
  *bottom = r.bottom;
  return noErr;
}

long TL_SetControllerRect(long area, long* left, long* top, long* right, long* bottom) {
  return SetRect(area, true, left, top, right, bottom);
}

long TL_SetMovieRect(long area, long* left, long* top, long* right, long* bottom) {
  return SetRect(area, false, left, top, right, bottom);
}

long TL_GetControllerRect(long area, long* left, long* top, long* right, long* bottom) {
  *left = *top = *right = *bottom = 0;
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  Rect r;
  a->GetControllerRect(&r);
  WriteRelative(a, r, left, top, right, bottom);
  return noErr;
}

long TL_GetMovieRect(long area, long* left, long* top, long* right, long* bottom) {
  *left = *top = *right = *bottom = 0;
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  Rect r;
  a->GetMovieRect(&r);
  WriteRelative(a, r, left, top, right, bottom);
  return noErr;
}

long TL_SetAreaVisible(long area, long visible) {
  // A capture area returns the result of its own SetVisible. For a movie area that call returns
  // nothing, so the command answers noErr.
  if (CTLGrabberArea* grabber = AsGrabberArea(area)) return grabber->SetVisible(visible == 1);
  CTavlinArea* a = AsMovieArea(area);
  if (!a) return paramErr;
  a->SetVisible(visible == 1);
  return noErr;
}

long TL_GetAreaVisible(long area, long* visible) {
  *visible = 0;
  if (CTLGrabberArea* grabber = AsGrabberArea(area)) {
    *visible = grabber->IsVisible() ? 1 : 0;
    return noErr;
  }
  CTavlinArea* a = AsMovieArea(area);
  if (!a) return paramErr;
  *visible = a->IsVisible() ? 1 : 0;
  return noErr;
}

// ---- playback ----

long TL_Play(long area, double rate) {
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  SSuspendCallbacks suspend(a);
  // Fixed has 16 fraction bits: 1.0 becomes 65536, 0.5 becomes 32768 and -1.0 becomes -65536. A
  // rate too small for that format becomes 0 and takes the stopping branch.
  const Fixed fixed = X2Fix(rate);
  const long result = fixed != 0 ? MCDoAction(a->GetController(), mcActionPrerollAndPlay, (void*)(intptr_t)fixed)
                                 : MCDoAction(a->GetController(), mcActionPlay, (void*)0);
  return OrMoviesError(result);
}

long TL_Stop(long area) {
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  SSuspendCallbacks suspend(a);
  // A controller has no separate stop action; playing at rate 0 stops the movie.
  return OrMoviesError(MCDoAction(a->GetController(), mcActionPlay, (void*)0));
}

long TL_Step(long area, long steps) {
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  SSuspendCallbacks suspend(a);
  // The count is cut to 16 bits with its sign kept, so -1 steps one frame back.
  return MCDoAction(a->GetController(), mcActionStep, (void*)(intptr_t)(short)steps);
}

long TL_Undo(long area) {
  CTavlinArea* a = WithController(area);
  if (!a) return paramErr;
  // Callbacks are not suspended here, unlike in the playback commands above, so actions the
  // controller raises during the undo can reach the event method.
  return OrMoviesError(MCUndo(a->GetController()));
}

// ---- functions no command reaches ----

long TL_GetControllerInfo(long, long*) { return noErr; }
long TL_SetMovieScale(long, double, double) { return noErr; }
// The getters of this group do not write their outputs: the caller's variables keep their values
// although the answer is 0.
long TL_GetMovieScale(long, double*, double*) { return noErr; }
long TL_SetAreaFlags(long, long) { return noErr; }
long TL_GetAreaFlags(long, long*) { return noErr; }
long TL_AddMovie(long, long) { return noErr; }

// The area entry is not in this list because its glue is written out above, and the functions that
// only answer 0 have no line here.
TL_GLUE(TL_SetAreaMovie)
TL_GLUE(TL_GetAreaMovie)
TL_GLUE(TL_SetControllerVisible)
TL_GLUE(TL_GetControllerVisible)
TL_GLUE(TL_SetControllerPartVisible)
TL_GLUE(TL_GetControllerPartVisible)
TL_GLUE(TL_SetKeysEnabled)
TL_GLUE(TL_GetKeysEnabled)
TL_GLUE(TL_SetDragEnabled)
TL_GLUE(TL_GetDragEnabled)
TL_GLUE(TL_SetEditingEnabled)
TL_GLUE(TL_GetEditingEnabled)
TL_GLUE(TL_SetLooping)
TL_GLUE(TL_GetLooping)
TL_GLUE(TL_SetPlaySelection)
TL_GLUE(TL_GetPlaySelection)
TL_GLUE(TL_SetPlayAllFrames)
TL_GLUE(TL_GetPlayAllFrames)
TL_GLUE(TL_SetBadgeUsage)
TL_GLUE(TL_GetBadgeUsage)
TL_GLUE(TL_SetEventHandler)
TL_GLUE(TL_GetEventHandler)
TL_GLUE(TL_GetControllerType)
TL_GLUE(TL_SetMoviePlacement)
TL_GLUE(TL_GetMoviePlacement)
TL_GLUE(TL_GetAreaRect)
TL_GLUE(TL_SetControllerRect)
TL_GLUE(TL_GetControllerRect)
TL_GLUE(TL_SetMovieRect)
TL_GLUE(TL_GetMovieRect)
TL_GLUE(TL_SetAreaVisible)
TL_GLUE(TL_GetAreaVisible)
TL_GLUE(TL_Play)
TL_GLUE(TL_Stop)
TL_GLUE(TL_Step)
TL_GLUE(TL_Undo)
