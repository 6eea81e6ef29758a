/*
 * Implements the movie commands: creating, freeing, querying and changing movies that the caller
 * knows by a long reference. A command on an existing movie first turns the reference into a
 * CMovie with LiveMovie and returns invalidMovie when that gives null. Outputs are cleared
 * beforehand, so a failed query leaves zeros or empty values. Volume, rate, selection and current
 * time go through the movie controller when one shows the movie, and straight to the QuickTime
 * movie otherwise. The TL_GLUE lines at the end name the functions that serve as commands.
 */
#include "MovieCommands.h"

#include <string.h>

#include "AreaRouting.h"
#include "BigEndian.h"
#include "Commands.h"
#include "Components.h"
#include "FixMath.h"
#include "GlueBinding.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "Movie.h"
#include "Movies.h"
#include "PStrings.h"
#include "PathConversions.h"
#include "PictureBridge.h"
#include "TextBlock.h"
#include "URLDialog.h"
#include "ValueBlock.h"

using areas::AreaOfMovie;
using areas::ControllerAction;
using areas::ControllerCurrentTime;
using areas::ShowingController;

namespace {

enum {
  kMovieShownInAreaErr = -29100,  // the movie belongs to a movie area: the area frees it
  kControllerTypeUserData = 'ctyp',
  kVRMediaType = 'qtvr',
};

// Actions of the movie controller the playback commands use.
enum {
  kActionGoToTime = 12,
  kActionSetVolume = 14,
  kActionGetVolume = 15,
  kActionSetSelectionBegin = 29,
  kActionSetSelectionDuration = 30,
  kActionGetPlayRate = 42,
  kActionGetSelectionBegin = 53,
  kActionGetSelectionDuration = 54,
};

// The reference handed to callers is the object's address as a long, which LiveMovie later maps
// back to the object. A null pointer becomes 0, so TL_NewMovieFromURL can use it after a failure
// too.
long Reference(CMovie* movie) { return reinterpret_cast<long>(movie); }

// Puts the time in the low half of the 64-bit value and leaves the high half 0. The value counts
// units of `scale`: 1200 at a scale of 600 is two seconds.
TimeRecord MakeTimeRecord(long value, TimeScale scale) {
  TimeRecord record;
  record.value.hi = 0;
  record.value.lo = (UInt32)value;
  record.scale = scale;
  record.base = nullptr;
  return record;
}

// The movie's seconds since 1904 as a 4D date and a time of day.
typedef unsigned long (*MovieSecondsGetter)(Movie);
// Shared by the creation and modification commands, which differ only in the getter they pass. The
// time of day is the remainder after whole days: 90061 seconds is one day and 3661 seconds, so the
// time is 1:01:01 on the second day.
long GetMovieDate(long movie, DateBlock* date, long* time, MovieSecondsGetter getter) {
  *date = DateBlock{0, 0, 0};
  *time = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  const long long seconds = (long long)getter(object->GetMovie());
  // The getter returns only a number, so its failure has to be fetched from the Movie Toolbox
  // before another call replaces the error.
  const OSErr err = GetMoviesError();
  if (err != noErr) return err;
  LongDateTime2Date4D(seconds, date);
  *time = (long)(seconds % 86400);
  return noErr;
}

// ---- track usage ----

long SetTracksUsage(long movie, CArray* trackIDs, long usageBit) {
  if (trackIDs == nullptr || !trackIDs->IsArrayLongint()) return paramErr;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  Movie m = object->GetMovie();
  const long count = trackIDs->GetArraySize();
  // Every id first, so that an unknown one changes nothing.
  for (long i = 1; i <= count; i++) {
    long id = 0;
    trackIDs->At(i, id);
    // Must stay ahead of the clearing loop; stopping there at a bad id would already have lost the
    // old selection.
    if (GetMovieTrack(m, id) == nullptr) return invalidTrack;
  }
  const long tracks = GetMovieTrackCount(m);
  for (long i = 1; i <= tracks; i++) {
    Track track = GetMovieIndTrack(m, i);
    SetTrackUsage(track, GetTrackUsage(track) & ~usageBit);
  }
  for (long i = 1; i <= count; i++) {
    long id = 0;
    trackIDs->At(i, id);
    Track track = GetMovieTrack(m, id);
    SetTrackUsage(track, GetTrackUsage(track) | usageBit);
  }
  return GetMoviesError();
}

// Replaces the array's contents with the ids of the tracks that carry `usageBit`, in track index
// order. No matching track leaves it empty and is not an error.
long GetTracksUsage(long movie, CArray* trackIDs, long usageBit) {
  if (trackIDs == nullptr || !trackIDs->IsArrayLongint()) return paramErr;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  short err = trackIDs->SetArraySize(0);
  if (err != noErr) return err;
  Movie m = object->GetMovie();
  const long tracks = GetMovieTrackCount(m);
  long found = 0;
  for (long i = 1; i <= tracks; i++) {
    Track track = GetMovieIndTrack(m, i);
    if ((GetTrackUsage(track) & usageBit) == 0) continue;
    // The array grows by one before each store, so the new element exists when AtPut writes it. If
    // growing fails, the ids found so far remain in the array.
    err = trackIDs->SetArraySize(found + 1);
    if (err != noErr) return err;
    trackIDs->AtPut(++found, GetTrackID(track));
  }
  return noErr;
}

// The 'ctyp' item of the movie's user data, big-endian.
OSErr ReadControllerType(Movie movie, OSType* type) {
  *type = 0;
  UserData data = GetMovieUserData(movie);
  if (data == nullptr) return MoviesErrorOr(paramErr);
  UInt8 bytes[4] = {0, 0, 0, 0};
  const OSErr err = GetUserDataItem(data, bytes, sizeof bytes, kControllerTypeUserData, 0);
  // Converted only after a successful read, so an absent item leaves the type 0.
  if (err == noErr) *type = CharsToOSType(bytes);
  return err;
}

// A QuickTime VR movie: a QuickTime VR track, shown by the QuickTime VR controller.
bool IsVRMovie(Movie movie) {
  // Both conditions are required. Without a QuickTime VR track the user data is not consulted, and
  // with one the answer is still false if the controller type is absent or is none of the three
  // accepted codes.
  if (GetMovieIndTrackType(movie, 1, kVRMediaType, movieTrackMediaType) == nullptr) return false;
  OSType type = 0;
  if (ReadControllerType(movie, &type) != noErr) return false;
  return type == kQTVRControllerSubType || type == 'STpn' || type == 'stna';
}

}  // namespace

// ---- making and freeing movies ----

long TL_NewMovieFromFile(long* movie, CTextBlock* path) {
  *movie = 0;
  CMovie* made = nullptr;
  // A path consisting of the single character 1 is a request for a new movie without a file. It is
  // tested before the path is treated as a file name, and the path is left as passed.
  if (path->GetLength() == 1 && path->GetChar(1) == '\x01') {
    const OSErr err = CMovieFactory::CreateMovie(&made);
    *movie = Reference(made);
    return err;
  }
  FSSpec theSpec;
  memset(&theSpec, 0, sizeof theSpec);
  // An empty path has GetMovieFile supply the file. FSSpecToCTextBlock then reports the file used,
  // so the caller's path variable is filled in for this case as well.
  long err = path->GetLength() == 0 ? GetMovieFile(&theSpec) : CTextBlockToFSSpec(path, &theSpec);
  if (err != noErr) return err;
  err = CMovieFactory::CreateMovieFromFile(&theSpec, &made);
  if (err != noErr) return err;
  // The movie is open: a path that cannot be written back does not undo it.
  FSSpecToCTextBlock(&theSpec, path);
  *movie = Reference(made);
  return noErr;
}

// The URL comes from the caller's text or, if that is empty, from a dialog. Either way it ends up
// in one pointer block that is disposed of at the end. On success the text used is written back to
// `url`.
long TL_NewMovieFromURL(long* movie, CTextBlock* url) {
  *movie = 0;
  long err = noErr;
  long length = 0;
  char* buffer = nullptr;
  if (url->GetLength() < 1) {
    Handle chosen = nullptr;
    // Nothing has been allocated yet at this point, so returning directly leaks nothing. Later
    // failures only set `err` and run on to the common cleanup.
    if (!GetURLDialog(&chosen) || chosen == nullptr) return userCanceledErr;
    length = GetHandleSize(chosen);
    // A dialog confirmed with no text is reported like a cancelled one.
    if (length <= 0) {
      err = userCanceledErr;
    } else {
      buffer = NewPtr(length + 1);
      if (buffer == nullptr) {
        err = MemError() != noErr ? MemError() : (OSErr)memFullErr;
      } else {
        // The handle's size is taken as the text length with no terminator counted, so one is
        // added in the extra byte. The handle is dereferenced right at the copy, after NewPtr,
        // because an allocation may move its block.
        memcpy(buffer, *chosen, (size_t)length);
        buffer[length] = 0;
      }
    }
    DisposeHandle(chosen);
  } else {
    length = url->GetLength();
    buffer = NewPtr(length + 1);
    if (buffer == nullptr)
      err = MemError() != noErr ? MemError() : (OSErr)memFullErr;
    else
      url->CopyTo(buffer);
  }
  CMovie* made = nullptr;
  if (buffer != nullptr && err == noErr) {
    err = CMovieFactory::CreateMovieFromURL(buffer, length, &made);
    // The length is limited before the cast, since SetTo takes a short and a larger length would
    // not survive the conversion.
    if (err == noErr) url->SetTo(buffer, (short)(length < kMaxTextLength ? length : kMaxTextLength));
  }
  if (buffer != nullptr) DisposePtr(buffer);
  *movie = Reference(made);
  return err;
}

// The caller's variable is reset only after the movie is destroyed; after either refusal it still
// holds its old reference.
long TL_FreeMovie(long* movie) {
  CMovie* object = LiveMovie(*movie);
  if (object == nullptr) return invalidMovie;
  if (object->fArea != nullptr) return kMovieShownInAreaErr;
  CMovieFactory::DestroyMovie(object);
  *movie = 0;
  return noErr;
}

// ---- movie information ----

long TL_IsVRMovie(long movie, long* isVR) {
  *isVR = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  // For a movie shown in an area, the area's VR instance decides. Only a movie outside any area is
  // judged by its track and controller type.
  bool hasVRInstance = false;
  if (AreaOfMovie(object, &hasVRInstance))
    *isVR = hasVRInstance ? 1 : 0;
  else
    *isVR = IsVRMovie(object->GetMovie()) ? 1 : 0;
  return noErr;
}

long TL_GetMovieDimensions(long movie, double* width, double* height) {
  *width = 0.0;
  *height = 0.0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  // Fixed numbers carry 16 fraction bits, so a width of 20971520 divided by 65536 comes out as
  // 320.0.
  Fixed w = 0, h = 0;
  object->GetDimensions(&w, &h);
  *width = Fix2X(w);
  *height = Fix2X(h);
  return noErr;
}

long TL_SetSoundVolume(long movie, long volume) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  short level = (short)volume;
  // A controller that shows the movie is given the change itself, so that its own controls stay in
  // step with the movie. The other playback commands choose their route in the same way.
  if (ComponentInstance controller = ShowingController(object))
    return ControllerAction(controller, kActionSetVolume, &level);
  SetMovieVolume(object->GetMovie(), level);
  return GetMoviesError();
}

long TL_GetSoundVolume(long movie, long* volume) {
  *volume = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  if (ComponentInstance controller = ShowingController(object)) {
    // Starts at 0 so that a failed action reports 0 along with its error, not an undefined value.
    short level = 0;
    const long result = ControllerAction(controller, kActionGetVolume, &level);
    *volume = level;
    return result;
  }
  *volume = GetMovieVolume(object->GetMovie());
  return GetMoviesError();
}

long TL_GetRate(long movie, double* rate) {
  *rate = 0.0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  if (ComponentInstance controller = ShowingController(object)) {
    // The rate is a signed Fixed number: 32768 becomes 0.5, and -65536 becomes -1.0, which is
    // backward play.
    Fixed playRate = 0;
    const long result = ControllerAction(controller, kActionGetPlayRate, &playRate);
    *rate = Fix2X(playRate);
    return result;
  }
  *rate = Fix2X(GetMovieRate(object->GetMovie()));
  return noErr;
}

long TL_SetSelection(long movie, long start, long duration) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  Movie m = object->GetMovie();
  if (ComponentInstance controller = ShowingController(object)) {
    // The controller takes time records, which need the scale the caller's units refer to. Failing
    // to get it ends the command before the selection changes.
    const TimeScale scale = GetMovieTimeScale(m);
    const OSErr err = GetMoviesError();
    if (err != noErr) return err;
    TimeRecord begin = MakeTimeRecord(start, scale);
    TimeRecord length = MakeTimeRecord(duration, scale);
    // The order matters: the duration extends from the beginning just set. With a scale of 600,
    // start 600 and duration 1200 select seconds 1 to 3. If setting the beginning fails, the
    // duration is not sent.
    long result = ControllerAction(controller, kActionSetSelectionBegin, &begin);
    if (result == noErr) result = ControllerAction(controller, kActionSetSelectionDuration, &length);
    return result;
  }
  SetMovieSelection(m, start, duration);
  return GetMoviesError();
}

long TL_GetSelection(long movie, long* start, long* duration) {
  *start = 0;
  *duration = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  if (ComponentInstance controller = ShowingController(object)) {
    // The action results are not reported, so the zeroed records are what yields 0 when the
    // controller fills nothing in.
    TimeRecord begin = MakeTimeRecord(0, 0);
    TimeRecord length = MakeTimeRecord(0, 0);
    ControllerAction(controller, kActionGetSelectionBegin, &begin);
    ControllerAction(controller, kActionGetSelectionDuration, &length);
    *start = (long)begin.value.lo;
    *duration = (long)length.value.lo;
    return noErr;
  }
  TimeValue selectionStart = 0, selectionDuration = 0;
  GetMovieSelection(object->GetMovie(), &selectionStart, &selectionDuration);
  *start = selectionStart;
  *duration = selectionDuration;
  return GetMoviesError();
}

long TL_SetActiveSegment(long movie, long start, long duration) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  // The segment is set on the movie itself even when a controller shows it, unlike the selection.
  SetMovieActiveSegment(object->GetMovie(), start, duration);
  return GetMoviesError();
}

long TL_GetActiveSegment(long movie, long* start, long* duration) {
  *start = 0;
  *duration = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  TimeValue segmentStart = 0, segmentDuration = 0;
  GetMovieActiveSegment(object->GetMovie(), &segmentStart, &segmentDuration);
  *start = segmentStart;
  *duration = segmentDuration;
  return GetMoviesError();
}

long TL_GetMovieCreationTime(long movie, DateBlock* date, long* time) {
  return GetMovieDate(movie, date, time, &GetMovieCreationTime);
}

long TL_GetMovieModificationTime(long movie, DateBlock* date, long* time) {
  return GetMovieDate(movie, date, time, &GetMovieModificationTime);
}

long TL_GetTimeScale(long movie, long* scale) {
  *scale = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  *scale = GetMovieTimeScale(object->GetMovie());
  return GetMoviesError();
}

// Counted in units of the movie's time scale: 3000 at a scale of 600 is five seconds. Callers need
// TL_GetTimeScale to convert it.
long TL_GetDuration(long movie, long* duration) {
  *duration = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  *duration = GetMovieDuration(object->GetMovie());
  return GetMoviesError();
}

long TL_SetCurrentTime(long movie, long time) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  Movie m = object->GetMovie();
  const TimeScale scale = GetMovieTimeScale(m);
  const OSErr err = GetMoviesError();
  // Checked before the record is built, so a movie whose scale could not be read is not sent to a
  // meaningless time.
  if (err != noErr) return err;
  TimeRecord record = MakeTimeRecord(time, scale);
  if (ComponentInstance controller = ShowingController(object))
    return ControllerAction(controller, kActionGoToTime, &record);
  SetMovieTime(m, &record);
  return GetMoviesError();
}

long TL_GetCurrentTime(long movie, long* time) {
  *time = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  if (ComponentInstance controller = ShowingController(object)) {
    // The time is preset to 0 and the controller branch returns noErr whatever the call gives.
    TimeValue current = 0;
    ControllerCurrentTime(controller, &current);
    *time = current;
    return noErr;
  }
  *time = GetMovieTime(object->GetMovie(), nullptr);
  return GetMoviesError();
}

long TL_SetPreferredVolume(long movie, long volume) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  // Changes the movie's preferred volume, a setting separate from the current one that
  // TL_SetSoundVolume changes. No controller is involved.
  SetMoviePreferredVolume(object->GetMovie(), (short)volume);
  return GetMoviesError();
}

long TL_GetPreferredVolume(long movie, long* volume) {
  *volume = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  *volume = GetMoviePreferredVolume(object->GetMovie());
  return GetMoviesError();
}

long TL_SetPreferredRate(long movie, double rate) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  // Converts to 16.16 fixed point, so 1.5 is passed as 98304. Fractions finer than 1/65536 are
  // lost, and reading the rate back may differ slightly from what was set.
  SetMoviePreferredRate(object->GetMovie(), X2Fix(rate));
  return GetMoviesError();
}

long TL_GetPreferredRate(long movie, double* rate) {
  *rate = 0.0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  *rate = Fix2X(GetMoviePreferredRate(object->GetMovie()));
  return GetMoviesError();
}

long TL_SetPreviewTime(long movie, long start, long duration) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  SetMoviePreviewTime(object->GetMovie(), start, duration);
  return GetMoviesError();
}

long TL_GetPreviewTime(long movie, long* start, long* duration) {
  *start = 0;
  *duration = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  // The toolbox writes into locals of its own time type, which are then copied to the caller's
  // longs.
  TimeValue previewStart = 0, previewDuration = 0;
  GetMoviePreviewTime(object->GetMovie(), &previewStart, &previewDuration);
  *start = previewStart;
  *duration = previewDuration;
  return GetMoviesError();
}

long TL_SetPosterTime(long movie, long time) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  SetMoviePosterTime(object->GetMovie(), time);
  return GetMoviesError();
}

long TL_GetPosterTime(long movie, long* time) {
  *time = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  *time = GetMoviePosterTime(object->GetMovie());
  return GetMoviesError();
}

// ---- functions no command reaches ----

long TL_NewMovieFromBLOB(long*, Handle, unsigned char*, unsigned char*, unsigned char*) { return noErr; }
long TL_NewMovieFromScrap(long*) { return noErr; }
long TL_SetTimeScale(long, long) { return noErr; }

long TL_GetMovieControllerType(long movie, unsigned char* type) {
  // A length byte of 0 makes the Pascal string empty, which is what the caller sees if any later
  // step fails.
  type[0] = 0;
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  OSType code = 0;
  const OSErr err = ReadControllerType(object->GetMovie(), &code);
  if (err != noErr) return err;
  OSTypeToString(code, type);
  return noErr;
}

// Replaces the stored controller type: existing items are removed first, so at most the new one
// remains for ReadControllerType to find.
long TL_SetMovieControllerType(long movie, unsigned char* type) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  const OSType code = StringToOSType(type);
  UserData data = GetMovieUserData(object->GetMovie());
  if (data == nullptr) return MoviesErrorOr(paramErr);
  // Items are renumbered after a removal, so index 1 is always the next one to go. Leaving the
  // loop on an error matters because the count would then never reach 0.
  while (CountUserDataType(data, kControllerTypeUserData) > 0)
    if (RemoveUserData(data, kControllerTypeUserData, 1) != noErr) break;
  // A code of 0 means no controller type, so the command ends with the items removed and none
  // added.
  if (code == 0) return noErr;
  UInt8 bytes[4];
  // Stored as four characters in order, matching the way ReadControllerType reads them, so the
  // item does not depend on the processor's byte order.
  OSTypeToChars(code, bytes);
  return SetUserDataItem(data, bytes, sizeof bytes, kControllerTypeUserData, 0);
}

// Preview and poster tracks share the same two helpers and differ only in the usage bit, so
// setting one group leaves the other unchanged.
long TL_SetPreviewTracks(long movie, CArray* trackIDs) { return SetTracksUsage(movie, trackIDs, trackUsageInPreview); }
long TL_GetPreviewTracks(long movie, CArray* trackIDs) { return GetTracksUsage(movie, trackIDs, trackUsageInPreview); }
long TL_SetPosterTracks(long movie, CArray* trackIDs) { return SetTracksUsage(movie, trackIDs, trackUsageInPoster); }
long TL_GetPosterTracks(long movie, CArray* trackIDs) { return GetTracksUsage(movie, trackIDs, trackUsageInPoster); }

// The functions under the "no command reaches" heading are left out of this list. A new command
// needs a line of its own here.
TL_GLUE(TL_NewMovieFromFile)
TL_GLUE(TL_NewMovieFromURL)
TL_GLUE(TL_FreeMovie)
TL_GLUE(TL_IsVRMovie)
TL_GLUE(TL_GetMovieDimensions)
TL_GLUE(TL_SetSoundVolume)
TL_GLUE(TL_GetSoundVolume)
TL_GLUE(TL_GetRate)
TL_GLUE(TL_SetSelection)
TL_GLUE(TL_GetSelection)
TL_GLUE(TL_SetActiveSegment)
TL_GLUE(TL_GetActiveSegment)
TL_GLUE(TL_GetMovieCreationTime)
TL_GLUE(TL_GetMovieModificationTime)
TL_GLUE(TL_GetTimeScale)
TL_GLUE(TL_GetDuration)
TL_GLUE(TL_SetCurrentTime)
TL_GLUE(TL_GetCurrentTime)
TL_GLUE(TL_SetPreferredVolume)
TL_GLUE(TL_GetPreferredVolume)
TL_GLUE(TL_SetPreferredRate)
TL_GLUE(TL_GetPreferredRate)
TL_GLUE(TL_SetPreviewTime)
TL_GLUE(TL_GetPreviewTime)
TL_GLUE(TL_SetPosterTime)
TL_GLUE(TL_GetPosterTime)
