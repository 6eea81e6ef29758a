// What the dormant features ask of a track's media: its type and movie times in its time scale.
#pragma once

#include "Movies.h"

// The handler type of the track's media (0 without media).
OSType MediaTypeOf(Track track);
// A movie-scale time or duration in the media's time scale (ConvertTimeScale's rounding).
TimeValue ToMediaTime(long value, Movie movie, Media media);
