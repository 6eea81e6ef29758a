// How commands reach the movie area that shows a movie.
//
// A movie shown in a live movie area with a controller has its playback state changed through
// the controller, so that the controller bar stays in step, with the area's 4D callbacks
// suspended for the action; commands that change the movie's layout tell that controller the
// movie changed, and a change of the movie box redraws the area. These functions ask the movie
// area manager for the movie's area (and whether it is live and has a controller) and run the
// controller's calls.
#pragma once

#include <functional>

#include "Components.h"
#include "Movies.h"
#include "QuickTimeVR.h"

class CMovie;

namespace areas {

// The controller of the live movie area that shows the movie; null when it is shown in none or
// the area has no controller.
ComponentInstance ShowingController(CMovie* movie);
// Runs a controller action with the area's callbacks suspended; the action's result.
long ControllerAction(ComponentInstance controller, short action, void* params);
// The controller's current time (0 when it cannot be read) and the call's result.
long ControllerCurrentTime(ComponentInstance controller, TimeValue* time);
// Whether the movie belongs to a live movie area, and whether that area holds a QuickTime VR
// instance.
bool AreaOfMovie(CMovie* movie, bool* hasVRInstance);
// After a successful change of the movie's layout: tells the controller of the area showing the
// movie (when there is one) that the movie changed.
void NotifyMovieChanged(CMovie* movie);
// Redraws the live movie area that shows the movie, when there is one.
void RedrawAreaOfMovie(CMovie* movie);
// The QuickTime VR instance of the live movie area that shows the movie; null when the movie is
// shown in none or the area has no instance.
QTVRInstance AreaVRInstance(CMovie* movie);
// Runs call with the 4D callbacks of the live movie area showing the movie suspended (as it is
// when there is none); the call's result.
long WithAreaCallbacksSuspended(CMovie* movie, const std::function<long()>& call);

}  // namespace areas
