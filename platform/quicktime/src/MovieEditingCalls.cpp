// The Movie Toolbox's editing calls: segments of movies and tracks inserted, deleted and
// scaled, the selection cut, copied, pasted and cleared, and settings copied.
#include <algorithm>

#include "MovieEditing.h"

using namespace tlqt;

namespace {

// The largest signed 32-bit value. Spans and new lengths are added up as SInt64 and compared with
// it before they are narrowed to TimeValue, so a sum that is too large is refused and does not
// wrap to a negative time.
constexpr SInt64 kMaxTime = 0x7FFFFFFF;

// The error is written only while it is still noErr, so a call that looks up two references
// reports the first bad one. The caller must start with noErr; a stale error would survive a good
// lookup.
CQTMovie* LiveMovie(Movie m, OSErr* err) {
  CQTMovie* movie = AsMovie(m);
  if (!movie && *err == noErr) *err = invalidMovie;
  return movie;
}

CQTTrack* LiveTrack(Track t, OSErr* err) {
  CQTTrack* track = AsTrack(t);
  if (!track && *err == noErr) *err = invalidTrack;
  return track;
}

// Expects both values to fit a TimeValue, so that the SInt64 sum cannot overflow: 0x7FFFFFFF and 1
// give 0x80000000, which is refused. A duration of 0 passes, and callers that cannot use it test
// for it themselves.
bool BadSpan(SInt64 start, SInt64 duration) { return start < 0 || duration < 0 || start + duration > kMaxTime; }

// Changes every track's edit list, each on a copy, and takes the copies only when all were made.
template <typename Change>
OSErr ChangeTracks(CQTMovie* movie, Change change) {
  // Two passes: the first makes a new list for each track and returns on the first error, with the
  // movie still untouched; the second swaps the lists in. lists[i] belongs to fTracks[i], so the
  // change passed in must not add, remove or reorder tracks.
  return Guarded([&]() -> OSErr {
    std::vector<CEdits> lists;
    lists.reserve(movie->fTracks.size());
    for (const auto& track : movie->fTracks) {
      CEdits edits = track->fEdits;
      const OSErr err = change(*track, &edits);
      if (err != noErr) return err;
      lists.push_back(std::move(edits));
    }
    const UInt32 now = NowSeconds();
    for (size_t i = 0; i < lists.size(); i++) {
      CQTTrack& track = *movie->fTracks[i];
      // A track whose list came out the same keeps its modification time, and the movie is stamped
      // only if some track changed. Deleting a span beyond the end of every track therefore leaves
      // no mark.
      if (track.fEdits == lists[i]) continue;
      track.fEdits.swap(lists[i]);
      track.fModification = now;
      movie->fModification = now;
    }
    return noErr;
  });
}

OSErr DeleteFrom(const CQTTrack& track, CEdits* edits, SInt64 start, SInt64 duration) {
  RemoveEdits(edits, start, duration, ScalesOf(track));
  return noErr;
}

// A track that has ended by the insertion point stays as it is, unlike in InsertEmptyTrackSegment,
// which lengthens it. With tracks of 600 and 300, inserting 100 at 400 gives 700 and 300. The new
// edit's media time of -1 marks it as empty.
OSErr InsertEmptyInto(const CQTTrack& track, CEdits* edits, SInt64 at, SInt64 duration) {
  if (at >= TotalOf(*edits)) return noErr;  // nothing after it moves
  if (TotalOf(*edits) + duration > kMaxTime) return invalidDuration;
  InsertEdits(edits, at, CEdits{CEdit{TimeValue(duration), -1, fixed1}}, ScalesOf(track));
  return noErr;
}

// The selection of a movie as far as the movie goes (false when nothing of it is there).
bool SelectionSpan(const CQTMovie& movie, SInt64* start, SInt64* duration) {
  *start = movie.fSelectionTime;
  *duration = std::min<SInt64>(movie.fSelectionDuration, SInt64(movie.Duration()) - *start);
  // The duration was cut to the movie's end, the start was not moved. In a movie of 1000, a
  // selection at 900 for 300 yields 100; one at 1000 yields 0 and so false. The outputs are
  // written in either case.
  return *start >= 0 && *duration > 0;
}

// Copy and cut: a new movie holding the selection (cut takes it out of the movie).
Movie CopyOrCut(Movie theMovie, bool cut) {
  OSErr err = noErr;
  CQTMovie* movie = LiveMovie(theMovie, &err);
  if (!movie) {
    Result(err);
    return nullptr;
  }
  SInt64 start = 0, duration = 0;
  if (!SelectionSpan(*movie, &start, &duration)) {
    Result(invalidDuration);
    return nullptr;
  }
  // Opened after the argument checks, so the progress procedure is not called for an edit that is
  // refused outright.
  CEditProgress progress(movie, cut ? progressOpCut : progressOpCopy);
  if (!progress.Begin()) {
    Result(progressProcAborted);
    return nullptr;
  }
  Movie made = nullptr;
  err = Guarded([&]() -> OSErr {
    auto copy = std::make_unique<CQTMovie>();
    // Set before the segment goes in, because ApplyMovieSegment reads the insertion point and
    // writes edits in the destination's scale. With equal scales the selection keeps its length in
    // units.
    copy->fTimeScale = movie->fTimeScale;
    CopySettings(*movie, copy.get());
    CMovieSegment segment;
    OSErr e = PlanMovieSegment(*movie, start, duration, &segment);
    SInt64 inserted = 0;
    if (e == noErr) e = ApplyMovieSegment(segment, copy.get(), 0, 0, 0, &inserted);
    if (e == noErr && cut)
      e = ChangeTracks(movie, [&](const CQTTrack& t, CEdits* edits) { return DeleteFrom(t, edits, start, duration); });
    // Taking the selection out is the last step that reports an error, so a cut whose copy could
    // not be made leaves the source's edits alone. The unfinished copy is freed by its unique_ptr,
    // and the result stays null.
    if (e != noErr) return e;
    // The selection shrinks to a point at its old start, where what followed the cut now begins.
    if (cut) movie->fSelectionDuration = 0;
    copy->fSelectionTime = 0;
    copy->fSelectionDuration = copy->Duration();
    // Ownership passes from the unique_ptr to the returned reference, after everything that can
    // return an error.
    made = ToRef(copy.release());
    return noErr;
  });
  progress.End(err == noErr);
  Result(err);
  return made;
}

}  // namespace

// ---- movie segments ----
OSErr InsertMovieSegment(Movie srcMovie, Movie dstMovie, TimeValue srcIn, TimeValue srcDuration, TimeValue dstIn) {
  OSErr err = noErr;
  CQTMovie* source = LiveMovie(srcMovie, &err);
  CQTMovie* destination = LiveMovie(dstMovie, &err);
  if (err != noErr) return Result(err);
  if (BadSpan(srcIn, srcDuration) || dstIn < 0) return Result(paramErr);
  // Time past the source's end is refused here, whereas InsertTrackSegment fills it with empty
  // time. For a source of 600, srcIn 500 with srcDuration 200 makes 700 and gives invalidTime.
  if (SInt64(srcIn) + srcDuration > source->Duration()) return Result(invalidTime);
  if (srcDuration == 0) return Result(noErr);
  CEditProgress progress(destination, progressOpInsertMovieSegment);
  if (!progress.Begin()) return Result(progressProcAborted);
  err = Guarded([&]() -> OSErr {
    CMovieSegment segment;
    // The plan holds its edit lists by value but points at the source's tracks, so the source must
    // stay alive until the segment has been applied.
    OSErr e = PlanMovieSegment(*source, srcIn, srcDuration, &segment);
    SInt64 inserted = 0;
    if (e == noErr) e = ApplyMovieSegment(segment, destination, dstIn, 0, 0, &inserted);
    return e;
  });
  progress.End(err == noErr);
  return Result(err);
}

OSErr InsertEmptyMovieSegment(Movie dstMovie, TimeValue dstIn, TimeValue dstDuration) {
  OSErr err = noErr;
  CQTMovie* movie = LiveMovie(dstMovie, &err);
  if (err != noErr) return Result(err);
  if (BadSpan(dstIn, dstDuration)) return Result(paramErr);
  if (dstDuration == 0) return Result(noErr);
  return Result(ChangeTracks(
      movie, [&](const CQTTrack& t, CEdits* edits) { return InsertEmptyInto(t, edits, dstIn, dstDuration); }));
}

// Each track loses what it has within the span: with tracks of 600 and 300, deleting 200 at 250
// leaves 400 and 250. The movie's selection and current time are not moved to match.
OSErr DeleteMovieSegment(Movie theMovie, TimeValue startTime, TimeValue duration) {
  OSErr err = noErr;
  CQTMovie* movie = LiveMovie(theMovie, &err);
  if (err != noErr) return Result(err);
  if (BadSpan(startTime, duration)) return Result(paramErr);
  return Result(ChangeTracks(
      movie, [&](const CQTTrack& t, CEdits* edits) { return DeleteFrom(t, edits, startTime, duration); }));
}

OSErr ScaleMovieSegment(Movie theMovie, TimeValue startTime, TimeValue oldDuration, TimeValue newDuration) {
  OSErr err = noErr;
  CQTMovie* movie = LiveMovie(theMovie, &err);
  if (err != noErr) return Result(err);
  // Neither duration may be 0: an empty span has no ratio to scale by, and a new length of 0 would
  // be a deletion. Going from 200 to 400 plays the same media at half the rate.
  if (BadSpan(startTime, oldDuration) || oldDuration == 0 || newDuration <= 0) return Result(paramErr);
  return Result(ChangeTracks(movie, [&](const CQTTrack& t, CEdits* edits) {
    return ScaleEdits(edits, startTime, oldDuration, newDuration, ScalesOf(t));
  }));
}

// ---- track segments ----
OSErr InsertTrackSegment(Track srcTrack, Track dstTrack, TimeValue srcIn, TimeValue srcDuration, TimeValue dstIn) {
  OSErr err = noErr;
  CQTTrack* source = LiveTrack(srcTrack, &err);
  CQTTrack* destination = LiveTrack(dstTrack, &err);
  if (err != noErr) return Result(err);
  if (BadSpan(srcIn, srcDuration) || dstIn < 0) return Result(paramErr);
  if (srcDuration == 0) return Result(noErr);
  CEditProgress progress(destination->fMovie, progressOpInsertTrackSegment);
  if (!progress.Begin()) return Result(progressProcAborted);
  err = Guarded([&]() -> OSErr {
    // The slice is a list of its own, cut before the destination changes, so a track's segment can
    // also be inserted into that same track.
    const CEdits slice = SliceEdits(source->fEdits, srcIn, srcDuration, ScalesOf(*source));
    CEdits pieces;
    // The slice is in the source movie's scale; the pieces come back in the destination movie's
    // scale, which the length check and InsertEdits below rely on.
    OSErr e = PiecesFor(*source, slice, source->fMovie->fTimeScale, destination, &pieces);
    if (e != noErr) return e;
    CEdits edits = destination->fEdits;
    const SInt64 total = TotalOf(edits);
    // The new length is the old one, plus the gap up to a point past the end, plus the pieces. For
    // a track of 300 and pieces of 100, inserting at 500 gives 300 + 200 + 100 = 600, and
    // inserting at 100 gives 400.
    if (total + std::max<SInt64>(0, dstIn - total) + TotalOf(pieces) > kMaxTime) return invalidDuration;
    InsertEdits(&edits, dstIn, pieces, ScalesOf(*destination));
    destination->fEdits.swap(edits);
    destination->fModification = destination->fMovie->fModification = NowSeconds();
    return noErr;
  });
  progress.End(err == noErr);
  return Result(err);
}

OSErr InsertEmptyTrackSegment(Track dstTrack, TimeValue dstIn, TimeValue dstDuration) {
  OSErr err = noErr;
  CQTTrack* track = LiveTrack(dstTrack, &err);
  if (err != noErr) return Result(err);
  if (BadSpan(dstIn, dstDuration)) return Result(paramErr);
  if (dstDuration == 0) return Result(noErr);
  return Result(Guarded([&]() -> OSErr {
    CEdits edits = track->fEdits;
    const SInt64 total = TotalOf(edits);
    // BadSpan has already limited dstIn + dstDuration, so what this adds is the case of a long
    // track pushed past the limit by an insertion before its end.
    if (std::max<SInt64>(total, dstIn) + dstDuration > kMaxTime) return invalidDuration;
    // Past the end the track ends later: empty time up to the point and the segment's.
    InsertEdits(&edits, dstIn, CEdits{CEdit{dstDuration, -1, fixed1}}, ScalesOf(*track));
    track->fEdits.swap(edits);
    track->fModification = NowSeconds();
    return noErr;
  }));
}

OSErr DeleteTrackSegment(Track theTrack, TimeValue startTime, TimeValue duration) {
  OSErr err = noErr;
  CQTTrack* track = LiveTrack(theTrack, &err);
  if (err != noErr) return Result(err);
  if (BadSpan(startTime, duration)) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    CEdits edits = track->fEdits;
    DeleteFrom(*track, &edits, startTime, duration);
    // The time is stamped only when the list differs, so deleting beyond the track's end does not
    // count as a modification.
    if (edits != track->fEdits) track->fModification = NowSeconds();
    track->fEdits.swap(edits);
    return noErr;
  }));
}

OSErr ScaleTrackSegment(Track theTrack, TimeValue startTime, TimeValue oldDuration, TimeValue newDuration) {
  OSErr err = noErr;
  CQTTrack* track = LiveTrack(theTrack, &err);
  if (err != noErr) return Result(err);
  if (BadSpan(startTime, oldDuration) || oldDuration == 0 || newDuration <= 0) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    CEdits edits = track->fEdits;
    // Scaling works on the copy, so an error returns with the track's own list unchanged.
    const OSErr e = ScaleEdits(&edits, startTime, oldDuration, newDuration, ScalesOf(*track));
    if (e != noErr) return e;
    if (edits != track->fEdits) track->fModification = NowSeconds();
    track->fEdits.swap(edits);
    return noErr;
  }));
}

// ---- the selection ----
Movie CutMovieSelection(Movie theMovie) { return CopyOrCut(theMovie, true); }

Movie CopyMovieSelection(Movie theMovie) { return CopyOrCut(theMovie, false); }

void PasteMovieSelection(Movie theMovie, Movie src) {
  OSErr err = noErr;
  CQTMovie* movie = LiveMovie(theMovie, &err);
  CQTMovie* source = LiveMovie(src, &err);
  if (err != noErr) {
    Result(err);
    return;
  }
  // Unlike cut and copy, paste does not limit the selection to the movie's end, and an empty
  // selection is a plain insertion point.
  const SInt64 start = std::max<TimeValue>(0, movie->fSelectionTime);
  const SInt64 selected = std::max<TimeValue>(0, movie->fSelectionDuration);
  CEditProgress progress(movie, progressOpPaste);
  if (!progress.Begin()) {
    Result(progressProcAborted);
    return;
  }
  err = Guarded([&]() -> OSErr {
    CMovieSegment segment;
    OSErr e = PlanMovieSegment(*source, 0, source->Duration(), &segment);
    SInt64 inserted = 0;
    // The insertion point and the start of the removal are the same, so the source replaces the
    // selection in place.
    if (e == noErr) e = ApplyMovieSegment(segment, movie, start, start, selected, &inserted);
    if (e != noErr) return e;
    // The pasted part becomes the selection, measured in this movie's scale: 600 units from a
    // movie of scale 600 are 300 in one of scale 300.
    movie->fSelectionTime = TimeValue(start);
    movie->fSelectionDuration = TimeValue(inserted);
    return noErr;
  });
  progress.End(err == noErr);
  Result(err);
}

void ClearMovieSelection(Movie theMovie) {
  OSErr err = noErr;
  CQTMovie* movie = LiveMovie(theMovie, &err);
  if (err != noErr) {
    Result(err);
    return;
  }
  // Having nothing to clear counts as success, while cut and copy report invalidDuration for it.
  const SInt64 start = movie->fSelectionTime, duration = movie->fSelectionDuration;
  if (start < 0 || duration <= 0) {
    Result(noErr);
    return;
  }
  err = ChangeTracks(movie, [&](const CQTTrack& t, CEdits* edits) { return DeleteFrom(t, edits, start, duration); });
  if (err == noErr) movie->fSelectionDuration = 0;
  Result(err);
}

// ---- the movie's time scale ----
void SetMovieTimeScale(Movie theMovie, TimeScale timeScale) {
  OSErr err = noErr;
  CQTMovie* movie = LiveMovie(theMovie, &err);
  if (err != noErr || timeScale <= 0) {
    Result(err != noErr ? err : OSErr(paramErr));
    return;
  }
  const TimeScale old = movie->fTimeScale;
  if (old == timeScale) {
    Result(noErr);
    return;
  }
  // Single times are pinned to the limit instead of failing the call: 2000000000 going from scale
  // 600 to 1200 would be 4000000000 and becomes 2147483647. Track lengths are refused by the loop
  // below, since pinning would lose part of an edit list.
  auto convert = [&](TimeValue v) { return TimeValue(std::clamp<SInt64>(ConvertTime(v, old, timeScale), -kMaxTime, kMaxTime)); };
  for (const auto& track : movie->fTracks)
    if (ConvertTime(TotalOf(track->fEdits), old, timeScale) > kMaxTime) {
      Result(invalidDuration);
      return;
    }
  Result(Guarded([&]() -> OSErr {
    std::vector<CEdits> lists;
    // Every list is converted before the first is swapped in, so that the tracks and fTimeScale do
    // not end up in different scales if a conversion cannot be completed.
    for (const auto& track : movie->fTracks) lists.push_back(ConvertEdits(track->fEdits, old, timeScale));
    for (size_t i = 0; i < lists.size(); i++) movie->fTracks[i]->fEdits.swap(lists[i]);
    movie->fTimeScale = timeScale;
    movie->fCurrentTime = convert(movie->fCurrentTime);
    movie->fSelectionTime = convert(movie->fSelectionTime);
    movie->fSelectionDuration = convert(movie->fSelectionDuration);
    // A start of -1 is a marker and not a time, so it must survive unchanged; doubling the scale
    // would turn it into -2. The active duration is then left alone as well.
    if (movie->fActiveStart != -1) {
      movie->fActiveStart = convert(movie->fActiveStart);
      movie->fActiveDuration = convert(movie->fActiveDuration);
    }
    movie->fPreviewTime = convert(movie->fPreviewTime);
    movie->fPreviewDuration = convert(movie->fPreviewDuration);
    movie->fPosterTime = convert(movie->fPosterTime);
    movie->fModification = NowSeconds();
    return noErr;
  }));
}

// ---- settings ----
OSErr CopyMovieSettings(Movie srcMovie, Movie dstMovie) {
  OSErr err = noErr;
  CQTMovie* source = LiveMovie(srcMovie, &err);
  CQTMovie* destination = LiveMovie(dstMovie, &err);
  if (err != noErr) return Result(err);
  return Result(Guarded([&]() -> OSErr {
    CopySettings(*source, destination);
    return noErr;
  }));
}

OSErr CopyTrackSettings(Track srcTrack, Track dstTrack) {
  OSErr err = noErr;
  CQTTrack* source = LiveTrack(srcTrack, &err);
  CQTTrack* destination = LiveTrack(dstTrack, &err);
  if (err != noErr) return Result(err);
  return Result(Guarded([&]() -> OSErr {
    // The argument types pick the track overload. The two tracks may belong to different movies,
    // as nothing here compares their owners.
    CopySettings(*source, destination);
    return noErr;
  }));
}
