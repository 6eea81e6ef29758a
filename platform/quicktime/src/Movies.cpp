// The Movie Toolbox's movie calls: making movies (new, from data references and movie files),
// disposing of them, and their state.
#include <cstring>

#include "Aliases.h"
#include "FixMath.h"
#include "MovieModel.h"
#include "QuickTimeTesting.h"

using namespace tlqt;

namespace {

// The movie, or null with invalidMovie recorded.
CQTMovie* Live(Movie m) {
  CQTMovie* movie = AsMovie(m);
  // Success is recorded too, so an earlier error does not survive a valid call.
  Result(movie ? OSErr(noErr) : OSErr(invalidMovie));
  return movie;
}

// Rounds each side by itself, so the width can differ from the rounded width: 0.4 to 10.6 becomes
// 0 to 11, although it spans 10.2.
Rect RoundRect(const FixedRect& r) {
  Rect out;
  out.left = FixRound(r.left);
  out.top = FixRound(r.top);
  out.right = FixRound(r.right);
  out.bottom = FixRound(r.bottom);
  return out;
}

// Port and device are taken together, so the movie does not pair one port with another's device.
void TakeCurrentPort(CQTMovie* movie) {
  GrafPtr port = nullptr;
  GetPort(&port);
  movie->fPort = port;
  movie->fDevice = GetGDevice();
}

// Reads the movie in the data, and makes the data reference its default one.
OSErr OpenMovie(const CDataSourceRef& source, short flags, Handle dataRef, OSType dataRefType, Movie* out) {
  // Owns the movie until release below, so a failed read or an exception on the way frees it.
  std::unique_ptr<CQTMovie> movie;
  OSErr err = ReadMovie(source, &movie);
  if (err != noErr) return err;
  movie->fActive = (flags & newMovieActive) != 0;
  movie->fDefaultDataRefType = dataRefType;
  // The movie keeps the reference as bytes of its own, which lets NewMovieFromFile dispose of its
  // alias right after this call.
  movie->fDefaultDataRef = HandleBytes(dataRef);
  movie->fHasDefaultDataRef = true;
  TakeCurrentPort(movie.get());
  *out = ToRef(movie.release());
  return noErr;
}

}  // namespace

// ---- procedures ----
MovieProgressUPP NewMovieProgressUPP(MovieProgressProcPtr userRoutine) { return userRoutine; }

// Nothing to free: the UPP is the caller's procedure pointer.
void DisposeMovieProgressUPP(MovieProgressUPP) {}

// ---- making and disposing ----
Movie NewMovie(long flags) {
  // The toolbox must have been started; otherwise the caller gets null and finds the reason in the
  // recorded error.
  if (!TLQT_IsStarted()) {
    Result(movieToolboxUninitialized);
    return nullptr;
  }
  Movie made = nullptr;
  const OSErr err = Guarded([&]() -> OSErr {
    auto movie = std::make_unique<CQTMovie>();
    movie->fActive = (flags & newMovieActive) != 0;
    TakeCurrentPort(movie.get());
    // Ownership moves from the unique_ptr to the reference, and the caller ends it with
    // DisposeMovie.
    made = ToRef(movie.release());
    return noErr;
  });
  Result(err);
  return made;
}

OSErr NewMovieFromDataRef(Movie* m, short flags, short* id, Handle dataRef, OSType dataRefType) {
  // Outputs are cleared before the checks, so a failing call does not leave old values in them.
  if (id) *id = 0;
  if (!m) return Result(paramErr);
  *m = nullptr;
  if (!TLQT_IsStarted()) return Result(movieToolboxUninitialized);
  const OSErr err = Guarded([&]() -> OSErr {
    CDataSourceRef source;
    OSErr e = OpenDataRef(dataRef, dataRefType, &source, nullptr);
    if (e != noErr) return e;
    return OpenMovie(source, flags, dataRef, dataRefType, m);
  });
  // Set on success alone; after a failure the id stays 0.
  if (err == noErr && id) *id = movieInDataForkResID;
  return Result(err);
}

OSErr OpenMovieFile(const FSSpec* fileSpec, short* resRefNum, SInt8 permission) {
  if (resRefNum) *resRefNum = 0;
  if (!fileSpec || !resRefNum) return Result(paramErr);
  // Opens the data fork. The number it gives is what NewMovieFromFile takes to find the file
  // again.
  return Result(FSpOpenDF(fileSpec, permission, resRefNum));
}

// Works back from the open file's number to its spec, makes an alias of that, and reads the movie
// through OpenMovie with the alias as its default data reference.
OSErr NewMovieFromFile(Movie* theMovie, short resRefNum, short* resId, StringPtr resName, short newMovieFlags,
                       Boolean* dataRefWasChanged) {
  if (dataRefWasChanged) *dataRefWasChanged = false;
  // Length byte 0: the name comes back as an empty Pascal string.
  if (resName) resName[0] = 0;
  if (!theMovie) return Result(paramErr);
  *theMovie = nullptr;
  if (!TLQT_IsStarted()) return Result(movieToolboxUninitialized);
  FSSpec theSpec;
  Boolean resourceFork = false;
  OSErr err = TLFS_SpecOfRefNum(resRefNum, &theSpec, &resourceFork);
  if (err != noErr) return Result(err);
  AliasHandle alias = nullptr;
  err = QTNewAlias(&theSpec, &alias, true);
  if (err != noErr) return Result(err);
  err = Guarded([&]() -> OSErr {
    return OpenMovie(NewFileSource(theSpec), newMovieFlags, Handle(alias), AliasDataHandlerSubType, theMovie);
  });
  // Reached on success and on failure alike, because the result is held in err instead of being
  // returned at once.
  DisposeHandle(Handle(alias));
  if (err == noErr && resId) *resId = movieInDataForkResID;
  return Result(err);
}

void DisposeMovie(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  // For an invalid movie this deletes null, which does nothing; Live has recorded the error. Other
  // references into the movie, such as its tracks and user data, end with it.
  delete movie;
}

OSErr SetMovieDefaultDataRef(Movie theMovie, Handle dataRef, OSType dataRefType) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return invalidMovie;
  // Checked before HandleBytes reads it: a pointer that is not a handle gives paramErr.
  if (!dataRef || !TLMem_IsHandle(dataRef)) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    movie->fDefaultDataRef = HandleBytes(dataRef);
    movie->fDefaultDataRefType = dataRefType;
    movie->fHasDefaultDataRef = true;
    return noErr;
  }));
}

OSErr GetMovieDefaultDataRef(Movie theMovie, Handle* dataRef, OSType* dataRefType) {
  if (dataRef) *dataRef = nullptr;
  if (dataRefType) *dataRefType = 0;
  CQTMovie* movie = Live(theMovie);
  if (!movie) return invalidMovie;
  // Having no default reference is not an error: the caller gets noErr with a null handle and type
  // 0.
  if (!movie->fHasDefaultDataRef) return noErr;
  if (dataRef) {
    // A new handle with a copy of the bytes, which the caller must dispose of. The type is filled
    // in only after this has worked.
    const OSErr err = NewHandleWith(movie->fDefaultDataRef.data(), movie->fDefaultDataRef.size(), dataRef);
    if (err != noErr) return Result(err);
  }
  if (dataRefType) *dataRefType = movie->fDefaultDataRefType;
  return noErr;
}

void SetMovieProgressProc(Movie theMovie, MovieProgressUPP p, long refcon) {
  if (CQTMovie* movie = Live(theMovie)) {
    movie->fProgressProc = p;
    movie->fProgressRefcon = refcon;
  }
}

void SetMoviePlayHints(Movie theMovie, long flags, long flagsMask) {
  // Bits outside the mask keep their value: hints 5, flags 2 and mask 3 give 4 | 2 = 6.
  if (CQTMovie* movie = Live(theMovie)) movie->fPlayHints = (movie->fPlayHints & ~flagsMask) | (flags & flagsMask);
}

void SetMovieActive(Movie theMovie, Boolean active) {
  if (CQTMovie* movie = Live(theMovie)) movie->fActive = active != 0;
}

Boolean GetMovieActive(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie && movie->fActive;
}

void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh) {
  if (CQTMovie* movie = Live(theMovie)) {
    // Without a port, gdh is ignored and the current port and device are used. With one, gdh is
    // stored as given, even when null.
    if (!port) {
      TakeCurrentPort(movie);
    } else {
      movie->fPort = port;
      movie->fDevice = gdh;
    }
  }
}

void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh) {
  CQTMovie* movie = Live(theMovie);
  if (port) *port = movie ? movie->fPort : nullptr;
  if (gdh) *gdh = movie ? movie->fDevice : nullptr;
}

// ---- time and state ----
TimeScale GetMovieTimeScale(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->fTimeScale : 0;
}

TimeValue GetMovieDuration(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->Duration() : 0;
}

Fixed GetMovieRate(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->fRate : 0;
}

void SetMovieRate(Movie theMovie, Fixed rate) {
  // Sets the speed only. The time moves later, when MoviesTaskTime or FollowTicks passes ticks on;
  // a negative rate plays backwards.
  if (CQTMovie* movie = Live(theMovie)) movie->fRate = rate;
}

Fixed GetMoviePreferredRate(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->fPreferredRate : 0;
}

void StartMovie(Movie theMovie) {
  // Plays from the current time at the preferred rate, so a movie whose preferred rate is 0 stays
  // still.
  if (CQTMovie* movie = Live(theMovie)) movie->fRate = movie->fPreferredRate;
}

void StopMovie(Movie theMovie) {
  if (CQTMovie* movie = Live(theMovie)) movie->fRate = 0;
}

void SetMoviePreferredRate(Movie theMovie, Fixed rate) {
  if (CQTMovie* movie = Live(theMovie)) movie->fPreferredRate = rate;
}

short GetMoviePreferredVolume(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->fPreferredVolume : 0;
}

void SetMoviePreferredVolume(Movie theMovie, short volume) {
  if (CQTMovie* movie = Live(theMovie)) movie->fPreferredVolume = volume;
}

short GetMovieVolume(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->fVolume : 0;
}

void SetMovieVolume(Movie theMovie, short volume) {
  if (CQTMovie* movie = Live(theMovie)) movie->fVolume = volume;
}

TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime) {
  CQTMovie* movie = Live(theMovie);
  const TimeValue t = movie ? movie->fCurrentTime : 0;
  if (currentTime) {
    // Splits the time into a 64-bit value with its sign carried into hi: -5 gives lo 0xFFFFFFFB
    // and hi -1.
    currentTime->value.lo = UInt32(t);
    currentTime->value.hi = t < 0 ? -1 : 0;
    currentTime->scale = movie ? movie->fTimeScale : 0;
    // The record stands for a plain time, not one tied to a running time base.
    currentTime->base = nullptr;
  }
  return t;
}

void SetMovieTime(Movie theMovie, const TimeRecord* newtime) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return;
  if (!newtime) {
    Result(paramErr);
    return;
  }
  // Joins the halves as unsigned numbers, so that neither the shift nor a set top bit in lo spoils
  // the other half; the sign returns with the final cast.
  const SInt64 value = SInt64((UInt64(UInt32(newtime->value.hi)) << 32) | newtime->value.lo);
  // A scale of 0 or less is taken to mean the movie's own.
  const TimeScale scale = newtime->scale > 0 ? newtime->scale : movie->fTimeScale;
  // With a movie scale of 600, 45 at a scale of 30 becomes 900.
  SInt64 t = ConvertTime(value, scale, movie->fTimeScale);
  const TimeValue duration = movie->Duration();
  // Limited to the whole movie, not to the active segment. The limit is applied before the cast,
  // so the 64-bit value fits TimeValue.
  if (t < 0) t = 0;
  if (t > duration) t = duration;
  movie->fCurrentTime = TimeValue(t);
}

void SetMovieTimeValue(Movie theMovie, TimeValue newtime) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return;
  // Packs the value in the movie's own scale with its sign in hi, so that SetMovieTime sees a
  // negative time as negative and sets it to 0.
  TimeRecord r = {{UInt32(newtime), newtime < 0 ? -1 : 0}, movie->fTimeScale, nullptr};
  SetMovieTime(theMovie, &r);
}

void GetMovieSelection(Movie theMovie, TimeValue* selectionTime, TimeValue* selectionDuration) {
  CQTMovie* movie = Live(theMovie);
  if (selectionTime) *selectionTime = movie ? movie->fSelectionTime : 0;
  if (selectionDuration) *selectionDuration = movie ? movie->fSelectionDuration : 0;
}

void SetMovieSelection(Movie theMovie, TimeValue selectionTime, TimeValue selectionDuration) {
  if (CQTMovie* movie = Live(theMovie)) {
    // Stored as given, with no check against the duration.
    movie->fSelectionTime = selectionTime;
    movie->fSelectionDuration = selectionDuration;
  }
}

void GetMovieActiveSegment(Movie theMovie, TimeValue* startTime, TimeValue* duration) {
  CQTMovie* movie = Live(theMovie);
  if (startTime) *startTime = movie ? movie->fActiveStart : 0;
  if (duration) *duration = movie ? movie->fActiveDuration : 0;
}

void SetMovieActiveSegment(Movie theMovie, TimeValue startTime, TimeValue duration) {
  if (CQTMovie* movie = Live(theMovie)) {
    // Any negative start means no segment and is stored as -1 with duration 0; ActiveRange then
    // plays the whole movie. Start 0 is a real segment.
    movie->fActiveStart = startTime < 0 ? -1 : startTime;
    movie->fActiveDuration = startTime < 0 ? 0 : duration;
  }
}

void GetMoviePreviewTime(Movie theMovie, TimeValue* previewTime, TimeValue* previewDuration) {
  CQTMovie* movie = Live(theMovie);
  if (previewTime) *previewTime = movie ? movie->fPreviewTime : 0;
  if (previewDuration) *previewDuration = movie ? movie->fPreviewDuration : 0;
}

void SetMoviePreviewTime(Movie theMovie, TimeValue previewTime, TimeValue previewDuration) {
  if (CQTMovie* movie = Live(theMovie)) {
    movie->fPreviewTime = previewTime;
    movie->fPreviewDuration = previewDuration;
  }
}

TimeValue GetMoviePosterTime(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->fPosterTime : 0;
}

void SetMoviePosterTime(Movie theMovie, TimeValue posterTime) {
  if (CQTMovie* movie = Live(theMovie)) movie->fPosterTime = posterTime;
}

unsigned long GetMovieCreationTime(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->fCreation : 0;
}

unsigned long GetMovieModificationTime(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? movie->fModification : 0;
}

void GetMovieMatrix(Movie theMovie, MatrixRecord* matrix) {
  CQTMovie* movie = Live(theMovie);
  if (!matrix) return;
  // An invalid movie gives the identity matrix, so the caller does not go on with an unset one.
  if (movie)
    *matrix = movie->fMatrix;
  else
    SetIdentityMatrix(matrix);
}

void SetMovieMatrix(Movie theMovie, const MatrixRecord* matrix) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return;
  // Null resets the movie to the identity matrix.
  if (matrix)
    movie->fMatrix = *matrix;
  else
    SetIdentityMatrix(&movie->fMatrix);
}

void GetMovieNaturalBoundsRect(Movie theMovie, Rect* naturalBounds) {
  CQTMovie* movie = Live(theMovie);
  if (!naturalBounds) return;
  *naturalBounds = movie ? RoundRect(movie->NaturalBounds()) : Rect{0, 0, 0, 0};
}

void GetMovieBox(Movie theMovie, Rect* boxRect) {
  CQTMovie* movie = Live(theMovie);
  if (!boxRect) return;
  if (!movie) {
    *boxRect = Rect{0, 0, 0, 0};
    return;
  }
  // The box is worked out on each call from the natural bounds and the matrix, and rounded only
  // after the transform. Bounds of 320 by 240, doubled and moved by 10, 20, give left 10, top 20,
  // right 650, bottom 500.
  FixedRect bounds = movie->NaturalBounds();
  TransformFixedRect(&movie->fMatrix, &bounds, nullptr);
  *boxRect = RoundRect(bounds);
}

void SetMovieBox(Movie theMovie, const Rect* boxRect) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return;
  if (!boxRect) {
    Result(paramErr);
    return;
  }
  const Rect natural = RoundRect(movie->NaturalBounds());
  // Replaces the whole matrix, so a rotation or skew set before is lost. Natural bounds of 320 by
  // 240 and a box of 640 by 480 give a scale of 2 both ways.
  RectMatrix(&movie->fMatrix, &natural, boxRect);
}

UserData GetMovieUserData(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  // Points into the movie itself, so it must not be used after DisposeMovie.
  return movie ? ToRef(&movie->fUserData) : nullptr;
}

void ConvertTimeScale(TimeRecord* theTime, TimeScale newScale) {
  if (!theTime || newScale <= 0) {
    Result(paramErr);
    return;
  }
  const SInt64 value = SInt64((UInt64(UInt32(theTime->value.hi)) << 32) | theTime->value.lo);
  // 300 at a scale of 600 becomes 15 at a scale of 30. A record without a positive scale keeps its
  // number and just takes on the new scale.
  const SInt64 converted = theTime->scale > 0 ? ConvertTime(value, theTime->scale, newScale) : value;
  theTime->value.lo = UInt32(UInt64(converted));
  // Shifted as unsigned, then cast, so that a negative time gets its sign back in hi.
  theTime->value.hi = SInt32(UInt64(converted) >> 32);
  theTime->scale = newScale;
  Result(noErr);
}

// ---- tracks of a movie ----
long GetMovieTrackCount(Movie theMovie) {
  CQTMovie* movie = Live(theMovie);
  return movie ? long(movie->fTracks.size()) : 0;
}

Track GetMovieIndTrack(Movie theMovie, long index) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return nullptr;
  // Indexes count from 1. The test against 1 comes first because the cast would turn a negative
  // index into a huge number.
  if (index < 1 || size_t(index) > movie->fTracks.size()) {
    Result(badTrackIndex);
    return nullptr;
  }
  return ToRef(movie->fTracks[size_t(index - 1)].get());
}

Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return nullptr;
  // Counts the matching tracks only: with video, sound, video, index 2 of video is the third
  // track. An index below 1 is not reached and ends in badTrackIndex.
  long found = 0;
  for (const auto& track : movie->fTracks) {
    // Disabled tracks are passed over before counting, so this flag shifts the indexes of those
    // behind them.
    if ((flags & movieTrackEnabledOnly) && !track->fEnabled) continue;
    const CQTMedia* media = track->fMedia.get();
    bool match;
    // The flag decides how trackType is read: as a characteristic the media must have, or as the
    // media's exact type. A track without media matches neither way.
    if (flags & movieTrackCharacteristic)
      match = media && media->HasCharacteristic(trackType);
    else
      match = media && media->fType == trackType;
    if (match && ++found == index) return ToRef(track.get());
  }
  Result(badTrackIndex);
  return nullptr;
}

Track GetMovieTrack(Movie theMovie, long trackID) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return nullptr;
  // Looks for the track's ID, which is not its place in the list used by GetMovieIndTrack.
  CQTTrack* track = movie->TrackWithID(trackID);
  if (!track) Result(invalidTrack);
  return track ? ToRef(track) : nullptr;
}

Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, short trackVolume) {
  CQTMovie* movie = Live(theMovie);
  if (!movie) return nullptr;
  Track made = nullptr;
  Result(Guarded([&]() -> OSErr {
    auto track = std::make_unique<CQTTrack>(movie);
    track->fID = movie->fNextTrackID;
    track->fWidth = width;
    track->fHeight = height;
    track->fVolume = trackVolume;
    movie->fTracks.push_back(std::move(track));
    // Raised after the track is in the list, so that a failed allocation uses up no ID.
    movie->fNextTrackID++;
    // Taken from the list because the local pointer was emptied by the move. The movie owns the
    // track.
    made = ToRef(movie->fTracks.back().get());
    return noErr;
  }));
  return made;
}

// ---- test controls ----
void TLQT_GetMovieProgressProc(Movie theMovie, MovieProgressUPP* proc, long* refcon) {
  // AsMovie instead of Live: these controls look at the movie without recording a result, so a
  // test can still check the last one.
  CQTMovie* movie = AsMovie(theMovie);
  if (proc) *proc = movie ? movie->fProgressProc : nullptr;
  if (refcon) *refcon = movie ? movie->fProgressRefcon : 0;
}

long TLQT_GetMoviePlayHints(Movie theMovie) {
  CQTMovie* movie = AsMovie(theMovie);
  return movie ? movie->fPlayHints : 0;
}

long TLQT_GetMovieNextTrackID(Movie theMovie) {
  CQTMovie* movie = AsMovie(theMovie);
  return movie ? movie->fNextTrackID : 0;
}
