// What the movie controller asks of QuickTime VR: a VR controller's idle and its clicks on the
// movie go to the instance of that controller, when one was made.
#pragma once
#include "QuickTimeVR.h"

namespace tlqt {
namespace vr {

// The mouse-over procedure for the hot spot under the mouse (GetMouse in the controller's port).
void ControllerIdle(MovieController mc);
// A click on the movie at a point local to the controller's port: triggers the hot spot there.
// False when the controller has no instance (the click is then the standard controller's).
bool ControllerClick(MovieController mc, Point where);
// The controller is disposed of: its instance goes with it.
void ControllerGone(MovieController mc);

}  // namespace vr
}  // namespace tlqt
