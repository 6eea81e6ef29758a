/*
 * Measures a movie's frame rate from its video media and finds the sample shown at a track time.
 * GetMoviesError is read straight after each lookup because it reports on the latest Movie Toolbox
 * call. The commands preset their outputs and replace them only when every step has succeeded.
 */
#include "MovieRateFunctions.h"

#include "FixMath.h"
#include "Movie.h"
#include "QuickTimeErrors.h"

OSErr GetMovieFPS(Movie movie, Fixed* rate) {
  *rate = 0;
  if (movie == nullptr) return noErr;
  Track track = GetMovieIndTrackType(movie, 1, kCharacteristicHasVideoFrameRate, movieTrackCharacteristic);
  OSErr err = GetMoviesError();
  if (err != noErr || track == nullptr) return err;
  Media media = GetTrackMedia(track);
  err = GetMoviesError();
  if (err != noErr || media == nullptr) return err;
  // Only the error of this call counts; the handler itself is not used.
  GetMediaHandler(media);
  err = GetMoviesError();
  if (err != noErr) return err;
  const long count = GetMediaSampleCount(media);
  if ((err = GetMoviesError()) != noErr) return err;
  if (count == 0) return noErr;
  const TimeValue duration = GetMediaDuration(media);
  if ((err = GetMoviesError()) != noErr) return err;
  const TimeScale scale = GetMediaTimeScale(media);
  if ((err = GetMoviesError()) != noErr) return err;
  // Keeps the division below from dividing by zero. For example, 300 samples at a time scale of
  // 600 over a duration of 6000 give 30 frames per second.
  if (duration <= 0) return noErr;
  *rate = X2Fix(double(count) * double(scale) / double(duration));
  return noErr;
}

long TL_GetMovieFrameRate(long movie, double* rate) {
  *rate = 0.0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  Fixed fps = 0;
  const OSErr err = GetMovieFPS(object->GetMovie(), &fps);
  if (err != noErr) return err;
  *rate = Fix2X(fps);
  return noErr;
}

long TL_GetSampleTime(long movie, long trackID, long time, long* start, long* duration) {
  *start = -1;
  *duration = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long err = FindTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  const short flags = nextTimeMediaSample | nextTimeEdgeOK;
  TimeValue found = -1, length = 0;
  // The first search goes backwards from the time to the start of its sample. The second begins
  // exactly on that start, and nextTimeEdgeOK lets it answer the same time again, now with the
  // duration.
  GetTrackNextInterestingTime(track, flags, time, -fixed1, &found, nullptr);
  OSErr qtErr = GetMoviesError();
  if (qtErr != noErr) return qtErr;
  GetTrackNextInterestingTime(track, flags, found, -fixed1, &found, &length);
  qtErr = GetMoviesError();
  if (qtErr != noErr) return qtErr;
  *start = found;
  *duration = length;
  return noErr;
}
