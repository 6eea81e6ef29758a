/*
 * Finds the live area that shows a movie and passes work to its controller, its VR instance or its
 * redraw. Most functions go from movie to area through LiveArea; ControllerAction starts from a
 * controller and searches the area list instead.
 */
#include "AreaRouting.h"

#include "Movie.h"
#include "MovieArea.h"

namespace areas {

namespace {

// The live area that shows the movie, or null.
CTavlinArea* LiveArea(CMovie* movie) {
  // The manager's answer is used only after AsMovieArea confirms it as a live movie area.
  CTavlinArea* area = CTavlinAreaManager::GetAreaFromMovie(movie);
  return area && AsMovieArea((long)(uintptr_t)area) ? area : nullptr;
}

// The area of a controller (a controller belongs to one area only).
struct CFind {
  ComponentInstance controller;
  CTavlinArea* area;
};

}  // namespace

ComponentInstance ShowingController(CMovie* movie) {
  CTavlinArea* area = LiveArea(movie);
  return area ? area->GetController() : nullptr;
}

long ControllerAction(ComponentInstance controller, short action, void* params) {
  if (!controller || !gTavlinAreaManager) return badComponentInstance;
  CFind find{controller, nullptr};
  // The callback captures nothing, as a plain function pointer requires, so the result comes back
  // through CFind.
  gTavlinAreaManager->DoToAllAreas(
      [](CXArea* a, void* data) {
        CFind* f = (CFind*)data;
        CTavlinArea* area = static_cast<CTavlinArea*>(a);
        if (area->GetController() == f->controller) f->area = area;
      },
      &find);
  // Must outlive the MCDoAction call: the callbacks are suspended as long as this object exists.
  SSuspendCallbacks suspend(find.area);
  return MCDoAction(controller, action, params);
}

long ControllerCurrentTime(ComponentInstance controller, TimeValue* time) {
  *time = 0;
  if (!controller) return badComponentInstance;
  TimeScale scale = 0;
  *time = MCGetCurrentTime(controller, &scale);
  // MCGetCurrentTime returns the time itself, so its error has to be fetched separately.
  return GetMoviesError();
}

bool AreaOfMovie(CMovie* movie, bool* hasVRInstance) {
  CTavlinArea* area = LiveArea(movie);
  *hasVRInstance = area && area->GetVRInstance() != nullptr;
  return area != nullptr;
}

void NotifyMovieChanged(CMovie* movie) {
  CTavlinArea* area = LiveArea(movie);
  if (area && area->GetController()) MCMovieChanged(area->GetController(), movie->GetMovie());
}

void RedrawAreaOfMovie(CMovie* movie) {
  if (CTavlinArea* area = LiveArea(movie)) area->DoInvalidate();
}

QTVRInstance AreaVRInstance(CMovie* movie) {
  CTavlinArea* area = LiveArea(movie);
  return area ? area->GetVRInstance() : nullptr;
}

long WithAreaCallbacksSuspended(CMovie* movie, const std::function<long()>& call) {
  SSuspendCallbacks suspend(LiveArea(movie));
  return call();
}

}  // namespace areas
