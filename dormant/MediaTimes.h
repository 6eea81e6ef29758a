// What the media tracks of the dormant features share: a track's media type, and a movie time
// in the media's time scale.
#pragma once

#include "Movies.h"

namespace dormant {

// The handler type of the track's media (0 without one).
OSType MediaTypeOf(Track track);
// A movie time or duration in the media's time scale (the Movie Toolbox's rounding).
TimeValue ToMediaTime(long value, Movie movie, Media media);

}  // namespace dormant
