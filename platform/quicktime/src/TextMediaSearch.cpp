// MovieSearchText: the search of a movie's text tracks, each through its edits.
#include <vector>

#include "MovieModel.h"
#include "TextMediaSamples.h"

using namespace tlqt;

namespace {

bool IsSearchable(const CQTTrack& track, long searchFlags) {
  if (!track.fMedia || track.fMedia->fType != TextMediaType) return false;
  return track.fEnabled || (searchFlags & searchTextEnabledTracksOnly) == 0;
}

// The movie time at which an edit of the track shows a media time; -1 when none does.
SInt64 MediaToMovieTime(const CQTTrack& track, TimeValue mediaTime) {
  SInt64 start = 0;
  const TimeScale movieScale = track.fMovie->fTimeScale;
  const TimeScale mediaScale = track.fMedia->fTimeScale;
  for (const CEdit& edit : track.fEdits) {
    if (edit.fMediaTime != -1 && mediaTime >= edit.fMediaTime) {
      const SInt64 span = EditTrackToMedia(edit.fDuration, edit.fRate, movieScale, mediaScale);
      if (mediaTime < edit.fMediaTime + span)
        return start + EditMediaToTrack(mediaTime - edit.fMediaTime, edit.fRate, movieScale, mediaScale);
    }
    start += edit.fDuration;
  }
  return -1;
}

// The media time a search from a movie time starts at: the one shown then, else before every
// sample or after them all.
TimeValue SearchStart(CQTTrack& track, TimeValue movieTime, bool backward) {
  const TimeValue mapped = TrackTimeToMediaTime(movieTime, ToRef(&track));
  if (mapped >= 0) return mapped;
  const bool pastEnd = movieTime >= track.Duration();
  if (backward) return pastEnd ? track.fMedia->Duration() : -1;
  return movieTime < 0 ? -1 : (pastEnd ? track.fMedia->Duration() : -1);
}

struct CHit {
  CQTTrack* fTrack = nullptr;
  TimeValue fMediaTime = -1;
  SInt64 fMovieTime = -1;
  long fOffset = 0;
};

// Searches one track from a media time on; samples that no edit shows are passed over.
OSErr SearchTrack(CQTTrack& track, const UInt8* text, size_t size, short findFlags, TimeValue from, long offset,
                  CHit* hit) {
  for (;;) {
    CFoundText found;
    const OSErr err = FindTextInMedia(*track.fMedia, text, size, findFlags, from, offset, &found);
    if (err != noErr || !found.fFound) return err;
    const SInt64 movieTime = MediaToMovieTime(track, found.fTime);
    if (movieTime >= 0) {
      *hit = CHit{&track, found.fTime, movieTime, found.fOffset};
      return noErr;
    }
    // Not shown: go on after (before) that sample.
    from = found.fTime;
    findFlags = short(findFlags & ~(findTextEdgeOK | findTextUseOffset | findTextWrapAround));
  }
}

}  // namespace

OSErr MovieSearchText(Movie theMovie, Ptr text, long size, long searchFlags, Track* searchTrack, TimeValue* searchTime,
                      long* searchOffset) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) return Result(invalidMovie);
  if (!text || size <= 0 || !searchTime || !searchOffset) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    size_t startIndex = 0;
    if (searchTrack && *searchTrack) {
      CQTTrack* given = AsTrack(*searchTrack);
      if (!given || given->fMovie != movie) return invalidTrack;
      while (movie->fTracks[startIndex].get() != given) startIndex++;
    }
    const short findFlags = short(searchFlags & 0xFFFF);
    const bool backward = (findFlags & findTextReverseSearch) != 0;
    const bool wrap = (findFlags & findTextWrapAround) != 0;
    const bool oneTrack = (searchFlags & searchTextOneTrackOnly) != 0 && searchTrack && *searchTrack;
    const short ownFlags = short(findFlags & ~findTextWrapAround);
    const short wholeFlags = short(ownFlags & ~(findTextUseOffset | findTextEdgeOK));

    // The tracks in the order of the search: the first from the given time, the others whole;
    // wrapping comes back to the first one and searches it whole.
    const size_t n = movie->fTracks.size();
    std::vector<size_t> order;
    for (size_t i = 0; i < (oneTrack ? 1 : n); i++)
      order.push_back(backward ? (startIndex + n - i) % n : (startIndex + i) % n);
    if (wrap && n > 0) order.push_back(startIndex);

    const UInt8* bytes = reinterpret_cast<const UInt8*>(text);
    CHit hit;
    bool fromTime = true;  // the first track searched starts at the time
    for (size_t k = 0; k < order.size() && !hit.fTrack; k++) {
      CQTTrack& track = *movie->fTracks[order[k]];
      if (!IsSearchable(track, searchFlags)) continue;
      const TimeValue from = fromTime ? SearchStart(track, *searchTime, backward)
                                      : (backward ? track.fMedia->Duration() : TimeValue(-1));
      const OSErr err = SearchTrack(track, bytes, size_t(size), fromTime ? ownFlags : wholeFlags, from,
                                    fromTime ? *searchOffset : 0, &hit);
      if (err != noErr) return err;
      fromTime = false;
    }
    if (!hit.fTrack || hit.fMovieTime > 0x7FFFFFFF) return textNotFoundErr;
    if (searchTrack) *searchTrack = ToRef(hit.fTrack);
    *searchTime = TimeValue(hit.fMovieTime);
    *searchOffset = hit.fOffset;
    if ((searchFlags & searchTextDontGoToFoundTime) == 0) SetMovieTimeValue(theMovie, TimeValue(hit.fMovieTime));
    if ((searchFlags & searchTextDontHiliteFoundText) == 0)
      TextMediaHiliteTextSample(GetMediaHandler(ToRef(hit.fTrack->fMedia.get())), hit.fMediaTime,
                                short(hit.fOffset), short(hit.fOffset + size), nullptr);
    return noErr;
  }));
}
