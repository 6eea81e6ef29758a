#include "AreaRouting.h"

#include "Movie.h"

namespace areas {

ComponentInstance ShowingController(CMovie*) { return nullptr; }

long ControllerAction(ComponentInstance, short, void*) { return badComponentInstance; }

long ControllerCurrentTime(ComponentInstance, TimeValue* time) {
  *time = 0;
  return badComponentInstance;
}

bool AreaOfMovie(CMovie*, bool* hasVRInstance) {
  *hasVRInstance = false;
  return false;
}

void NotifyMovieChanged(CMovie*) {}

void RedrawAreaOfMovie(CMovie*) {}

QTVRInstance AreaVRInstance(CMovie*) { return nullptr; }

long WithAreaCallbacksSuspended(CMovie*, const std::function<long()>& call) { return call(); }

}  // namespace areas
