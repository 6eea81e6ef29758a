/*
 * Asks a track's media for its handler type and rescales movie times through a 64-bit TimeRecord.
 */
#include "MediaTimes.h"

namespace dormant {

OSType MediaTypeOf(Track track) {
  OSType type = 0;
  Media media = GetTrackMedia(track);
  if (media != nullptr) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type;
}

TimeValue ToMediaTime(long value, Movie movie, Media media) {
  TimeRecord r = {};
  r.value.lo = (UInt32)value;
  // Extends the sign: -1 becomes hi -1 and lo 0xFFFFFFFF, still -1.
  r.value.hi = value < 0 ? -1 : 0;
  r.scale = GetMovieTimeScale(movie);
  ConvertTimeScale(&r, GetMediaTimeScale(media));
  return (TimeValue)r.value.lo;
}

}  // namespace dormant
