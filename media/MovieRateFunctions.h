// Functions without a command slot that measure a movie's frame rate and find the media sample
// at a track time.
#pragma once

#include "MacTypes.h"
#include "Movies.h"

// The frame rate of the movie's first video track: its sample count times its media time scale
// over its media duration (0 without samples); 0 for a null movie or a movie without video
// frames (an error of the lookups is answered).
OSErr GetMovieFPS(Movie movie, Fixed* rate);
// The same as a real: -2010 for a bad reference, else GetMovieFPS's answer.
long TL_GetMovieFrameRate(long movie, double* rate);
// The start and duration (the movie's time scale) of the media sample the track shows at a time:
// start -1 and duration 0 first; -2010 or the track lookup's error; then the Movie Toolbox error.
long TL_GetSampleTime(long movie, long trackID, long time, long* start, long* duration);
