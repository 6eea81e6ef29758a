/*
 * Each command resolves its longint references to live movies or tracks, makes one edit and
 * answers a longint error. Cut, copy, paste and clear take one of two routes: through the
 * controller when ShowingController finds one, otherwise on the movie's own selection. Segment and
 * settings edits go to the Movie Toolbox directly and pass their result to Changed, which is why
 * they must hand it the movie that was edited and not the source.
 */
#include "EditCommands.h"

#include "AreaRouting.h"
#include "Commands.h"
#include "GlueBinding.h"
#include "Movie.h"
#include "MovieController.h"
#include "Movies.h"

using areas::NotifyMovieChanged;
using areas::ShowingController;

namespace {

// Zero and all errors other than progressProcAborted pass through untouched, so this can wrap any
// final result.
long CancelledAsUserCancel(long err) { return err == progressProcAborted ? (long)userCanceledErr : err; }

// The result of a structural edit: the Movie Toolbox's error, or 0 after telling the area.
long Changed(CMovie* movie, long err) {
  if (err == noErr) NotifyMovieChanged(movie);
  return err;
}

// An edit of one track of a movie: the track looked up, then the edit's error.
template <typename Edit>
long OnTrack(long movie, long trackID, Edit edit) {
  CMovie* object = nullptr;
  Track track = nullptr;
  // The lookup also yields the movie object, which Changed needs. The edit runs only once a track
  // has been found.
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  return Changed(object, edit(track));
}

// A track of a source movie and one of a destination movie: -2010 unless both movies are live,
// then the source's lookup error, then the destination's.
long FindTracks(long srcMovie, long srcTrack, long dstMovie, long dstTrack, CMovie** destination, Track* from,
                Track* to) {
  // Both movies are checked before either track is looked up, so a dead destination combined with
  // an unknown source track id answers -2010 and not -2009.
  if (LiveMovie(srcMovie) == nullptr || LiveMovie(dstMovie) == nullptr) return invalidMovie;
  CMovie* source = nullptr;
  const long err = FindTrack(srcMovie, srcTrack, &source, from);
  // Only the destination object is handed out, because it is the one that changes.
  return err != noErr ? err : FindTrack(dstMovie, dstTrack, destination, to);
}

// Cut and copy: the selection as a movie, put on the clipboard and disposed of.
long ToClipboard(long movie, bool cut) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  ComponentInstance controller = ShowingController(object);
  Movie m = object->GetMovie();
  // A cut keeps what the movie was until the clipboard holds the segment: a clipboard that
  // cannot be written must not lose it.
  MovieEditState before = nullptr;
  // Only a cut without a controller needs this snapshot: a copy changes nothing, and a controller
  // can take its own cut back with MCUndo.
  if (cut && controller == nullptr) {
    before = NewMovieEditState(m);
    // Without a snapshot the cut is refused while the movie is still whole.
    if (before == nullptr) return MoviesErrorOr(memFullErr);
  }
  // Whichever of the four calls runs, the movie it returns belongs to this function and is
  // disposed of below, whether or not the scrap accepted it.
  Movie taken = controller != nullptr ? (cut ? MCCut(controller) : MCCopy(controller))
                                      : (cut ? CutMovieSelection(m) : CopyMovieSelection(m));
  long err;
  if (taken != nullptr) {
    err = PutMovieOnScrap(taken, 0);
    DisposeMovie(taken);
    // The error of PutMovieOnScrap stays the answer; the restoring calls do not replace it, so the
    // caller learns why the cut failed.
    if (err != noErr && cut) {
      if (controller != nullptr)
        MCUndo(controller);
      else
        UseMovieEditState(m, before);
    }
  } else {
    err = MoviesErrorOr(paramErr);
  }
  // Reached on success, on a failed scrap write and when nothing was taken, so the snapshot is
  // released in all three cases.
  if (before != nullptr) DisposeMovieEditState(before);
  return CancelledAsUserCancel(err);
}

}  // namespace

long TL_Cut(long movie) { return ToClipboard(movie, true); }

long TL_Copy(long movie) { return ToClipboard(movie, false); }

long TL_Paste(long movie) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  if (ComponentInstance controller = ShowingController(object)) {
    // A null source movie makes the controller paste from the scrap. The controller's own result
    // comes first, and the Movie Toolbox error is asked for only when that result is 0.
    const long result = MCPaste(controller, nullptr);
    return CancelledAsUserCancel(result != noErr ? result : (long)GetMoviesError());
  }
  Movie clipboard = NewMovieFromScrap(newMovieActive);
  if (clipboard == nullptr) return CancelledAsUserCancel(MoviesErrorOr(paramErr));
  PasteMovieSelection(object->GetMovie(), clipboard);
  // PasteMovieSelection returns nothing, so its error is read here, before DisposeMovie can
  // replace it.
  const long err = GetMoviesError();
  DisposeMovie(clipboard);
  return CancelledAsUserCancel(err);
}

// The clipboard is not touched, and a -2019 would come back as it is.
long TL_Clear(long movie) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  if (ComponentInstance controller = ShowingController(object)) {
    const long result = MCClear(controller);
    return result != noErr ? result : (long)GetMoviesError();
  }
  ClearMovieSelection(object->GetMovie());
  return GetMoviesError();
}

long TL_InsertMovieSegment(long srcMovie, long dstMovie, long srcStart, long srcDuration, long dstStart) {
  CMovie* source = LiveMovie(srcMovie);
  CMovie* destination = LiveMovie(dstMovie);
  if (source == nullptr || destination == nullptr) return invalidMovie;
  const OSErr err = InsertMovieSegment(source->GetMovie(), destination->GetMovie(), srcStart, srcDuration, dstStart);
  // Changed sees the raw error first: -2019 skips the notification and only then becomes -128.
  return CancelledAsUserCancel(Changed(destination, err));
}

long TL_InsertEmptyMovieSegment(long movie, long start, long duration) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  return CancelledAsUserCancel(Changed(object, InsertEmptyMovieSegment(object->GetMovie(), start, duration)));
}

long TL_DeleteMovieSegment(long movie, long start, long duration) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  return Changed(object, DeleteMovieSegment(object->GetMovie(), start, duration));
}

long TL_InsertTrackSegment(long srcMovie, long srcTrack, long dstMovie, long dstTrack, long srcStart,
                           long srcDuration, long dstStart, long noEditSession) {
  CMovie* destination = nullptr;
  Track from = nullptr, to = nullptr;
  long err = FindTracks(srcMovie, srcTrack, dstMovie, dstTrack, &destination, &from, &to);
  if (err != noErr) return CancelledAsUserCancel(err);
  Media fromMedia = GetTrackMedia(from);
  Media toMedia = GetTrackMedia(to);
  // Both media are needed before their time scales can be compared.
  if (fromMedia == nullptr || toMedia == nullptr) return CancelledAsUserCancel(MoviesErrorOr(invalidMedia));
  // The scale is only ever raised, so that source sample times can be expressed in the
  // destination: 44100 into 600 makes the destination 44100, while 600 into 44100 leaves it alone.
  if (GetMediaTimeScale(fromMedia) > GetMediaTimeScale(toMedia)) {
    SetMediaTimeScale(toMedia, GetMediaTimeScale(fromMedia));
    err = GetMoviesError();
    if (err != noErr) return CancelledAsUserCancel(err);
  }
  if (noEditSession == 0) {
    err = BeginMediaEdits(toMedia);
    if (err != noErr) return CancelledAsUserCancel(err);
    err = InsertTrackSegment(from, to, srcStart, srcDuration, dstStart);
    // The session is closed even when the insertion failed, so a successful begin has its end. The
    // insertion's error wins: 0 followed by -36 from the end answers -36, but -50 followed by -36
    // answers -50.
    const OSErr ended = EndMediaEdits(toMedia);
    if (err == noErr) err = ended;
  } else {
    err = InsertTrackSegment(from, to, srcStart, srcDuration, dstStart);
  }
  // The area is told only after the media edit session has closed.
  return CancelledAsUserCancel(Changed(destination, err));
}

long TL_InsertEmptyTrackSegment(long movie, long track, long start, long duration) {
  // Capturing by reference is fine because OnTrack runs the edit before it returns.
  return OnTrack(movie, track, [&](Track t) { return InsertEmptyTrackSegment(t, start, duration); });
}

long TL_DeleteTrackSegment(long movie, long track, long start, long duration) {
  return OnTrack(movie, track, [&](Track t) { return DeleteTrackSegment(t, start, duration); });
}

long TL_ScaleMovieSegment(long movie, long start, long oldDuration, long newDuration) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  // An oldDuration of 600 and a newDuration of 300 make the segment play twice as fast; a larger
  // newDuration slows it down.
  return Changed(object, ScaleMovieSegment(object->GetMovie(), start, oldDuration, newDuration));
}

long TL_ScaleTrackSegment(long movie, long track, long start, long oldDuration, long newDuration) {
  return OnTrack(movie, track, [&](Track t) { return ScaleTrackSegment(t, start, oldDuration, newDuration); });
}

long TL_CopyMovieSettings(long srcMovie, long dstMovie) {
  CMovie* source = LiveMovie(srcMovie);
  CMovie* destination = LiveMovie(dstMovie);
  if (source == nullptr || destination == nullptr) return invalidMovie;
  return Changed(destination, CopyMovieSettings(source->GetMovie(), destination->GetMovie()));
}

long TL_CopyTrackSettings(long srcMovie, long srcTrack, long dstMovie, long dstTrack) {
  CMovie* destination = nullptr;
  Track from = nullptr, to = nullptr;
  const long err = FindTracks(srcMovie, srcTrack, dstMovie, dstTrack, &destination, &from, &to);
  if (err != noErr) return err;
  return Changed(destination, CopyTrackSettings(from, to));
}

// Each name must be listed in CommandList.h, since the macro uses its Codes_ type, and the
// resulting _Glue function is what the command table points to.
TL_GLUE(TL_Cut)
TL_GLUE(TL_Copy)
TL_GLUE(TL_Paste)
TL_GLUE(TL_Clear)
TL_GLUE(TL_InsertMovieSegment)
TL_GLUE(TL_InsertEmptyMovieSegment)
TL_GLUE(TL_DeleteMovieSegment)
TL_GLUE(TL_InsertTrackSegment)
TL_GLUE(TL_InsertEmptyTrackSegment)
TL_GLUE(TL_DeleteTrackSegment)
TL_GLUE(TL_ScaleMovieSegment)
TL_GLUE(TL_ScaleTrackSegment)
TL_GLUE(TL_CopyMovieSettings)
TL_GLUE(TL_CopyTrackSettings)
