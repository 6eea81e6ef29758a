/*
 * Reads and changes the tracks of a movie on behalf of 4D commands: name, place in time, size,
 * matrix, layer, volume, graphics mode, usage and dates. A command turns the movie reference and
 * track id into live objects with FindTrack, or uses LiveMovie when no track is named yet, and
 * stops at the first error. It then makes its Movie Toolbox call and picks up the error, mostly
 * through GetMoviesError because many of those calls return none. Setters that alter what the area
 * shows end in Changed, which passes a successful change on to the area. The bindings at the end
 * list the commands for the glue.
 */
#include "TrackCommands.h"

#include "AreaRouting.h"
#include "Commands.h"
#include "FixMath.h"
#include "FourD.h"
#include "GlueBinding.h"
#include "HandleUtils.h"
#include "HostArray.h"
#include "MatrixCommands.h"
#include "Movie.h"
#include "Movies.h"
#include "PStrings.h"
#include "TextBlock.h"
#include "TrackUtilities.h"
#include "ValueBlock.h"

namespace {

// The Movie Toolbox's error of the last call; on success the change is told to the area.
long Changed(CMovie* movie) {
  // GetMoviesError reports on the latest Movie Toolbox call, so Changed has to come straight after
  // the call that made the change. Another Toolbox call in between would replace the error, and a
  // failed change could be announced as a success.
  const OSErr err = GetMoviesError();
  if (err == noErr) areas::NotifyMovieChanged(movie);
  return err;
}

// The track's media handler: the Movie Toolbox's error of each step.
long FindHandler(Track track, MediaHandler* handler) {
  *handler = nullptr;
  // The handler hangs off the media and the media off the track, so each is checked before it is
  // used for the next step. The out parameter stays null when the media is not found.
  Media media = GetTrackMedia(track);
  if (media == nullptr) return MoviesErrorOr(invalidMedia);
  *handler = GetMediaHandler(media);
  if (*handler == nullptr) return MoviesErrorOr(invalidMedia);
  return noErr;
}

// Whether a graphics mode is accepted, and whether it takes the operation colour.
bool GraphicsModeTakesColor(long mode, bool* takesColor) {
  // The colour modes blend or compare against an operation colour, while the others ignore it. A
  // mode that is not listed is refused, so supporting a new one means adding it to the right group
  // here.
  switch (mode) {
    case srcCopy:
    case ditherCopy:
    case graphicsModeStraightAlpha:
    case graphicsModePreWhiteAlpha:
    case graphicsModePreBlackAlpha:
    case graphicsModeComposition:
    case graphicsModePreMulColorAlpha:
      *takesColor = false;
      return true;
    case blend:
    case addPin:
    case subPin:
    case transparent:
    case graphicsModeStraightAlphaBlend:
      *takesColor = true;
      return true;
    default:
      *takesColor = false;
      return false;
  }
}

// The track's seconds since 1904 as a 4D date and a time of day.
typedef unsigned long (*TrackSecondsGetter)(Track);
// Both date commands share this and differ only in the getter they pass. The outputs are cleared
// first and filled only after the error check, so a failure leaves a zero date and time.
long GetTrackDate(long movie, long trackID, DateBlock* date, long* time, TrackSecondsGetter getter) {
  *date = DateBlock{0, 0, 0};
  *time = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  // The getter's unsigned value is widened before any arithmetic, so counts above 2^31, which
  // begin in 1972, stay positive. The remainder of a day's 86400 seconds is the time: 90061
  // seconds is 2 January 1904 and 3661, or 01:01:01.
  const long long seconds = (long long)getter(track);
  const OSErr err = GetMoviesError();
  if (err != noErr) return err;
  LongDateTime2Date4D(seconds, date);
  *time = (long)(seconds % 86400);
  return noErr;
}

}  // namespace

long TL_SetTrackName(long movie, long trackID, unsigned char* name) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  return QTUtils_SetTrackName(track, name);
}

long TL_GetTrackName(long movie, long trackID, unsigned char* name) {
  // An empty Pascal string is set first, so the caller finds no old name when the lookup fails.
  name[0] = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  QTUtils_GetTrackName(track, name);
  return noErr;
}

// Fills two parallel arrays, where element i of both describes the track with index i. The array
// types are checked before the movie, so a wrong array answers paramErr even for a dead movie
// reference.
long TL_GetTracks(long movie, CArray* ids, CArray* types) {
  if (ids == nullptr || !ids->IsArrayLongint()) return paramErr;
  if (types == nullptr || !types->IsArrayStringOrText()) return paramErr;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  // Both arrays are emptied before they are sized to the track count, so a movie without tracks
  // leaves them empty.
  short err = ids->SetArraySize(0);
  if (err == noErr) err = types->SetArraySize(0);
  if (err != noErr) return err;
  Movie m = object->GetMovie();
  const long count = GetMovieTrackCount(m);
  err = ids->SetArraySize(count);
  if (err == noErr) err = types->SetArraySize(count);
  if (err != noErr) return err;
  // Track indexes start at 1, as do the array elements used here. An index is only a position, so
  // the id stored is what the other commands need.
  for (long i = 1; i <= count; i++) {
    Track track = GetMovieIndTrack(m, i);
    ids->AtPut(i, GetTrackID(track));
    Str255 name;
    OSTypeToString(MediaTypeOf(track), name);
    err = types->PutString(i, name);
    if (err != noErr) return err;
  }
  return noErr;
}

// The id is written only once the track has its media, so on any error the caller gets 0. The new
// track has no width, height or volume; those are set by the other commands.
long TL_AddTrack(long movie, long* trackID, unsigned char* mediaType) {
  *trackID = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  const OSType type = StringToOSType(mediaType);
  Movie m = object->GetMovie();
  Track track = NewMovieTrack(m, 0, 0, 0);
  if (track == nullptr) return MoviesErrorOr(invalidTrack);
  // The media takes the movie's time scale, so a duration is the same number in both: 600 units at
  // a scale of 600 is one second either way.
  const TimeScale scale = GetMovieTimeScale(m);
  Media media = NewTrackMedia(track, type, scale, nullptr, 0);
  if (media == nullptr) {
    // The error is saved before the half-made track is removed, because DisposeMovieTrack is a
    // Toolbox call too and would overwrite it. If the Toolbox reports no error in spite of the
    // null media, invalidMedia is answered.
    const OSErr err = GetMoviesError();
    DisposeMovieTrack(track);
    return err != noErr ? err : (OSErr)invalidMedia;
  }
  *trackID = GetTrackID(track);
  areas::NotifyMovieChanged(object);
  return noErr;
}

long TL_DeleteTrack(long movie, long trackID) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  // The track identifier is dead after this call, so only the movie object is used from here on.
  DisposeMovieTrack(track);
  return Changed(object);
}

long TL_SetTrackOffset(long movie, long trackID, long offset) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  // The offset is in the movie's time scale, not the media's.
  SetTrackOffset(track, offset);
  return Changed(object);
}

long TL_GetTrackOffset(long movie, long trackID, long* offset) {
  *offset = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  *offset = GetTrackOffset(track);
  return GetMoviesError();
}

// The duration is in the movie's time scale and runs from the movie's start to the track's end, so
// it includes the offset: 1200 units of media at an offset of 600 give 1800.
long TL_GetTrackDuration(long movie, long trackID, long* duration) {
  *duration = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  *duration = GetTrackDuration(track);
  return GetMoviesError();
}

long TL_SetTrackDimensions(long movie, long trackID, double width, double height) {
  // Negative sizes are refused before the track is looked up; zero is allowed.
  if (width < 0 || height < 0) return paramErr;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  // Fixed holds 16 bits of whole number and 16 of fraction, so 320.5 becomes 0x01408000. Sizes
  // must stay below 32768.
  SetTrackDimensions(track, X2Fix(width), X2Fix(height));
  return Changed(object);
}

long TL_GetTrackDimensions(long movie, long trackID, double* width, double* height) {
  *width = 0.0;
  *height = 0.0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  Fixed w = 0, h = 0;
  GetTrackDimensions(track, &w, &h);
  const OSErr err = GetMoviesError();
  if (err != noErr) return err;
  *width = Fix2X(w);
  *height = Fix2X(h);
  return noErr;
}

long TL_SetTrackVolume(long movie, long trackID, long volume) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  // The volume is a fixed-point number with 8 fraction bits: 256 is full volume and 128 is half.
  // The area is not notified, as nothing visible changes.
  SetTrackVolume(track, (short)volume);
  return GetMoviesError();
}

long TL_GetTrackVolume(long movie, long trackID, long* volume) {
  *volume = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  *volume = GetTrackVolume(track);
  return GetMoviesError();
}

long TL_SetTrackMatrix(long movie, long trackID, CArray* matrix) {
  MatrixRecord record;
  // The array is read before the track lookup, so an array that cannot be read as a matrix gives
  // its own error and the movie is not touched.
  const short read = ArrayRealToMatrix(matrix, &record);
  if (read != noErr) return read;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  SetTrackMatrix(track, &record);
  return Changed(object);
}

long TL_GetTrackMatrix(long movie, long trackID, CArray* matrix) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  MatrixRecord record;
  GetTrackMatrix(track, &record);
  // The error is checked before the array is written, so a failed read leaves the caller's array
  // as it was.
  const OSErr err = GetMoviesError();
  if (err != noErr) return err;
  return MatrixToArrayReal(&record, matrix);
}

long TL_SetTrackLayer(long movie, long trackID, long layer) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  // Layers order the tracks from front to back, and lower numbers, negative ones included, lie in
  // front.
  SetTrackLayer(track, (short)layer);
  return Changed(object);
}

long TL_GetTrackLayer(long movie, long trackID, long* layer) {
  *layer = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  *layer = GetTrackLayer(track);
  return GetMoviesError();
}

long TL_SetTrackEnabled(long movie, long trackID, long enabled) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  Movie m = object->GetMovie();
  // Enabling or disabling a track can change the movie's box. The box is therefore taken on both
  // sides of the change, and the area is redrawn only when the two differ.
  Rect before, after;
  GetMovieBox(m, &before);
  // Only 1 enables the track; any other value disables it.
  SetTrackEnabled(track, enabled == 1);
  // The error is picked up before the second GetMovieBox, which would otherwise replace it.
  const OSErr err = GetMoviesError();
  GetMovieBox(m, &after);
  if (!EqualRect(&before, &after)) areas::RedrawAreaOfMovie(object);
  return err;
}

long TL_GetTrackEnabled(long movie, long trackID, long* enabled) {
  *enabled = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  *enabled = GetTrackEnabled(track) ? 1 : 0;
  return GetMoviesError();
}

long TL_SetTrackGraphicsMode(long movie, long trackID, long mode, long color) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  MediaHandler handler = nullptr;
  err = FindHandler(track, &handler);
  if (err != noErr) return err;
  RGBColor rgb = {0, 0, 0};
  FourD::GetRGBColor(color, &rgb);
  bool takesColor = false;
  // The mode is checked after the track and its handler, so their errors win over paramErr. An
  // unlisted mode never reaches the handler.
  if (!GraphicsModeTakesColor(mode, &takesColor)) return paramErr;
  // A mode without an operation colour gets a null pointer, and the caller's colour is then
  // ignored. The handler call returns its own error, so the notification is made here rather than
  // through Changed.
  err = MediaSetGraphicsMode(handler, mode, takesColor ? &rgb : nullptr);
  if (err == noErr) areas::NotifyMovieChanged(object);
  return err;
}

long TL_GetTrackGraphicsMode(long movie, long trackID, long* mode, long* color) {
  *mode = 0;
  *color = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  MediaHandler handler = nullptr;
  err = FindHandler(track, &handler);
  if (err != noErr) return err;
  // The locals start at mode 0 and black and are copied out whatever the handler answers, so the
  // caller must look at the error before using them.
  long graphicsMode = 0;
  RGBColor rgb = {0, 0, 0};
  err = MediaGetGraphicsMode(handler, &graphicsMode, &rgb);
  *mode = graphicsMode;
  *color = RGB2FourDColor(&rgb);
  return err;
}

long TL_SetTrackUsage(long movie, long trackID, long usage) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  // The usage is a sum of flags: 2 for the movie, 4 for the preview and 8 for the poster, so 6
  // means movie and preview.
  SetTrackUsage(track, usage);
  return Changed(object);
}

long TL_GetTrackUsage(long movie, long trackID, long* usage) {
  *usage = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  *usage = GetTrackUsage(track);
  return GetMoviesError();
}

// The getter's address picks the date to read; the conversion and the error handling are those of
// GetTrackDate.
long TL_GetTrackCreationTime(long movie, long trackID, DateBlock* date, long* time) {
  return GetTrackDate(movie, trackID, date, time, &GetTrackCreationTime);
}

long TL_GetTrackModificationTime(long movie, long trackID, DateBlock* date, long* time) {
  return GetTrackDate(movie, trackID, date, time, &GetTrackModificationTime);
}

// The list has one line per command, in the order of the definitions above. A command added to
// this file needs its own line here as well.
TL_GLUE(TL_SetTrackName)
TL_GLUE(TL_GetTrackName)
TL_GLUE(TL_GetTracks)
TL_GLUE(TL_AddTrack)
TL_GLUE(TL_DeleteTrack)
TL_GLUE(TL_SetTrackOffset)
TL_GLUE(TL_GetTrackOffset)
TL_GLUE(TL_GetTrackDuration)
TL_GLUE(TL_SetTrackDimensions)
TL_GLUE(TL_GetTrackDimensions)
TL_GLUE(TL_SetTrackVolume)
TL_GLUE(TL_GetTrackVolume)
TL_GLUE(TL_SetTrackMatrix)
TL_GLUE(TL_GetTrackMatrix)
TL_GLUE(TL_SetTrackLayer)
TL_GLUE(TL_GetTrackLayer)
TL_GLUE(TL_SetTrackEnabled)
TL_GLUE(TL_GetTrackEnabled)
TL_GLUE(TL_SetTrackGraphicsMode)
TL_GLUE(TL_GetTrackGraphicsMode)
TL_GLUE(TL_SetTrackUsage)
TL_GLUE(TL_GetTrackUsage)
TL_GLUE(TL_GetTrackCreationTime)
TL_GLUE(TL_GetTrackModificationTime)
