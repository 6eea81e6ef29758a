// QuickTime 7 stand-in: the Movie Toolbox.
#pragma once
#include "MacTypes.h"

// ---- start-up ----
// Loading the library registers Gestalt 'qtim' (0x07658000, QuickTime 7.6.5 final) and 'qtvv'
// (0x07608000). EnterMovies starts the Movie Toolbox (or answers the start-up error a test set);
// ExitMovies stops it. Tests see how often each ran.

TL_API OSErr EnterMovies(void);
TL_API void ExitMovies(void);
// The last error of the Movie Toolbox.
TL_API OSErr GetMoviesError(void);

// Not part of QuickTime; the stand-in's own files call it.
// Sets the error GetMoviesError answers (the Movie Toolbox records each call's result here) and
// calls the error procedure (SetMoviesErrorProc) with it when it is not 0.
TL_API void TLQT_SetMoviesError(OSErr err);

// ======================================================================================
// ---- the Movie Toolbox ----
// Movies, tracks and media are opaque references to a real model kept by this library:
//   movie: time scale (600 for NewMovie), duration (the end of its longest track), rate,
//     preferred rate and volume, volume, current time, selection, active segment, preview,
//     poster time, creation and modification seconds since 1904, matrix, user data, the
//     ordered tracks (indices 1..n) with unique ids that are never given again (next track id),
//     a default data reference, a progress procedure and its reference constant, play hints,
//     the graphics world and the active state;
//   track: id, enabled state, usage bits, Fixed dimensions, volume (8.8), matrix, layer,
//     creation and modification seconds, user data, references to other tracks by type, one
//     media and an edit list {duration in the movie's scale, media time or -1 for an empty edit,
//     Fixed rate}; its duration is the sum of its edits;
//   media: handler type ('vide', 'soun', 'text', 'moov', 'tmcd'...), time scale, language,
//     quality, creation and modification seconds, user data, sample descriptions (handles), data
//     references and a sample table. Each entry of the table is a run of samples of one size and
//     one duration lying one after another in one data reference: {media time, duration of each
//     sample, count, description index, data reference index, data offset, size of each sample,
//     sync}. The bytes stay where the data reference says (a file, a memory handle, the body of a
//     URL) and are read only when asked for, within the bounds of that data.
// Every call records its result for GetMoviesError (0 on success). The references are tokens
// that are never given twice, not addresses: a reference to a disposed movie, track, media or
// user data list is refused with invalidMovie, invalidTrack, invalidMedia or paramErr, never
// followed.
// Characteristics: 'vide' media are 'eyes' and 'vfrr', 'text' and 'moov' media 'eyes', 'soun'
// media 'ears'.
// ======================================================================================
#include "AtomContainers.h"
#include "ImageCompression.h"
#include "QuickDraw.h"
#include "QuickTimeErrors.h"

typedef struct MovieType* Movie;
typedef struct TrackType* Track;
typedef struct MediaType* Media;
typedef struct UserDataRecord* UserData;
typedef struct TimeBaseRecord* TimeBase;
typedef Movie* PtrToMovie;
typedef wide CompTimeValue;
typedef SInt64 TimeValue64;

#pragma pack(push, 2)
struct TimeRecord {
  CompTimeValue value;  // in units of scale
  TimeScale scale;
  TimeBase base;
};
typedef struct TimeRecord TimeRecord;

// The head every sample description starts with; its first field is the size of the whole
// description. Descriptions are handles in the machine's byte order (see ImageDescription).
struct SampleDescription {
  SInt32 descSize;
  SInt32 dataFormat;
  SInt32 resvd1;
  SInt16 resvd2;
  SInt16 dataRefIndex;  // 1-based index of the media's data reference holding the samples
};
typedef struct SampleDescription SampleDescription;

// The sample description of a sound track (version 0; version 1 adds the four fields of
// SoundDescriptionV1).
struct SoundDescription {
  SInt32 descSize;
  OSType dataFormat;
  SInt32 resvd1;
  SInt16 resvd2;
  SInt16 dataRefIndex;
  SInt16 version;
  SInt16 revlevel;
  SInt32 vendor;
  SInt16 numChannels;
  SInt16 sampleSize;
  SInt16 compressionID;
  SInt16 packetSize;
  UnsignedFixed sampleRate;
};
typedef struct SoundDescription SoundDescription;
struct SoundDescriptionV1 {
  SoundDescription desc;
  UInt32 samplesPerPacket;
  UInt32 bytesPerPacket;
  UInt32 bytesPerFrame;
  UInt32 bytesPerSample;
};
typedef struct SoundDescriptionV1 SoundDescriptionV1;

// A style run of a text description.
struct ScrpSTElement {
  SInt32 scrpStartChar;
  SInt16 scrpHeight;
  SInt16 scrpAscent;
  SInt16 scrpFont;
  Style scrpFace;
  UInt8 filler;
  SInt16 scrpSize;
  RGBColor scrpColor;
};
typedef struct ScrpSTElement ScrpSTElement;

// The sample description of a text track; the font name (a Pascal string) follows.
struct TextDescription {
  SInt32 descSize;
  SInt32 dataFormat;
  SInt32 resvd1;
  SInt16 resvd2;
  SInt16 dataRefIndex;
  SInt32 displayFlags;
  SInt32 textJustification;
  RGBColor bgColor;
  Rect defaultTextBox;
  ScrpSTElement defaultStyle;
  char defaultFontName[1];
};
typedef struct TextDescription TextDescription;
#pragma pack(pop)

static_assert(sizeof(TimeRecord) == 16, "TimeRecord");
static_assert(sizeof(SampleDescription) == 16, "SampleDescription");
static_assert(sizeof(SoundDescription) == 36 && sizeof(SoundDescriptionV1) == 52, "SoundDescription");
static_assert(sizeof(ScrpSTElement) == 20, "ScrpSTElement");
static_assert(offsetof(TextDescription, defaultFontName) == 58, "TextDescription");

typedef SampleDescription* SampleDescriptionPtr;
typedef SampleDescriptionPtr* SampleDescriptionHandle;
typedef SoundDescription* SoundDescriptionPtr;
typedef SoundDescriptionPtr* SoundDescriptionHandle;
typedef TextDescription* TextDescriptionPtr;
typedef TextDescriptionPtr* TextDescriptionHandle;

// ---- constants ----
enum {
  newMovieActive = 1 << 0,
  newMovieDontResolveDataRefs = 1 << 1,
  newMovieDontAskUnresolvedDataRefs = 1 << 2,
  newMovieDontAutoAlternates = 1 << 3,
  newMovieDontUpdateForeBackPointers = 1 << 4,
  newMovieDontAutoUpdateClock = 1 << 5,
  newMovieAsyncOK = 1 << 8,
  newMovieIdleImportOK = 1 << 10,
  newMovieDontInteractWithUser = 1 << 11,
};
enum { movieInDataForkResID = -1 };  // the resource id of a movie kept in the data fork

// Media types, data reference types and characteristics
enum {
  VideoMediaType = 'vide',
  SoundMediaType = 'soun',
  TextMediaType = 'text',
  BaseMediaType = 'gnrc',
  MPEGMediaType = 'MPEG',
  MusicMediaType = 'musi',
  TimeCodeMediaType = 'tmcd',
  SpriteMediaType = 'sprt',
  FlashMediaType = 'flsh',
  MovieMediaType = 'moov',
  TweenMediaType = 'twen',
  ThreeDeeMediaType = 'qd3d',
};
enum {
  MediaHandlerType = 'mhlr',
  DataHandlerType = 'dhlr',
  HandleDataHandlerSubType = 'hndl',
  ResourceDataHandlerSubType = 'rsrc',
  URLDataHandlerSubType = 'url ',
  AliasDataHandlerSubType = 'alis',
  NullDataHandlerSubType = 'null',
  kQTFileTypeMovie = 'MooV',
};
enum {
  VisualMediaCharacteristic = 'eyes',
  AudioMediaCharacteristic = 'ears',
  kCharacteristicHasVideoFrameRate = 'vfrr',
  kCharacteristicIsAnMpegTrack = 'mpeg',
};

// GetMovieIndTrackType flags
enum {
  movieTrackMediaType = 1 << 0,
  movieTrackCharacteristic = 1 << 1,
  movieTrackEnabledOnly = 1 << 2,
};

// Track usage
enum {
  trackUsageInMovie = 1 << 1,
  trackUsageInPreview = 1 << 2,
  trackUsageInPoster = 1 << 3,
};

// Play hints
enum {
  hintsScrubMode = 1 << 0,
  hintsLoop = 1 << 1,
  hintsDontPurge = 1 << 2,
  hintsUseScreenBuffer = 1 << 5,
  hintsAllowInterlace = 1 << 6,
  hintsUseSoundInterp = 1 << 7,
  hintsHighQuality = 1 << 8,
  hintsPalindrome = 1 << 9,
  hintsInactive = 1 << 11,
  hintsOffscreen = 1 << 12,
  hintsDontDraw = 1 << 13,
  hintsAllowBlacklining = 1 << 14,
  hintsDontUseVideoOverlaySurface = 1 << 16,
  hintsIgnoreBandwidthRestrictions = 1 << 17,
  hintsPlayingEveryFrame = 1 << 18,
  hintsAllowDynamicResize = 1 << 19,
};

// Progress procedure messages and operations
enum {
  movieProgressOpen = 0,
  movieProgressUpdatePercent = 1,
  movieProgressClose = 2,
};
enum {
  progressOpFlatten = 1,
  progressOpInsertTrackSegment = 2,
  progressOpInsertMovieSegment = 3,
  progressOpPaste = 4,
  progressOpAddMovieSelection = 5,
  progressOpCopy = 6,
  progressOpCut = 7,
  progressOpLoadMovieIntoRam = 8,
  progressOpLoadTrackIntoRam = 9,
  progressOpLoadMediaIntoRam = 10,
  progressOpImportMovie = 11,
  progressOpExportMovie = 12,
};

// Sample flags and data reference attributes
enum { mediaSampleNotSync = 1 << 0, mediaSampleShadowSync = 1 << 1 };
enum { dataRefSelfReference = 1 << 0, dataRefWasNotResolved = 1 << 1 };

// Full volume (8.8) and the standard movie time scale.
enum { kFullVolume = 0x0100, kNoVolume = 0 };
enum { kTLQTDefaultMovieTimeScale = 600 };

// ---- procedures given to the Movie Toolbox ----
typedef OSErr (*MovieProgressProcPtr)(Movie theMovie, short message, short whatOperation, Fixed percentDone,
                                      long refcon);
typedef MovieProgressProcPtr MovieProgressUPP;
typedef void (*ErrorProcPtr)(OSErr theErr, long refcon);
typedef ErrorProcPtr ErrorUPP;

TL_API MovieProgressUPP NewMovieProgressUPP(MovieProgressProcPtr userRoutine);
TL_API void DisposeMovieProgressUPP(MovieProgressUPP userUPP);
TL_API ErrorUPP NewErrorUPP(ErrorProcPtr userRoutine);
TL_API void DisposeErrorUPP(ErrorUPP userUPP);

// The error procedure is called with every non-zero error a call records (null removes it).
TL_API void SetMoviesErrorProc(ErrorUPP errProc, long refcon);

// ---- movies: making and disposing ----
// Before EnterMovies (or after the matching ExitMovies) these answer movieToolboxUninitialized.
// A new movie: time scale 600, no tracks, rate 0, preferred rate 1.0, volumes full, identity
// matrix, selection and preview empty, active segment the whole movie (-1), no default data
// reference, the current port as its graphics world, active when newMovieActive is set.
TL_API Movie NewMovie(long flags);
// Opens the movie in the data a data reference names:
//   'alis' an alias record (Aliases.h): the file it resolves to;
//   'url ' a NUL-terminated URL: "file://" followed by an absolute POSIX path (percent-escapes
//          decoded; the host may be empty or "localhost"), or "http://" with a host on the
//          loopback only (127.0.0.0/8, "localhost", "[::1]"), fetched at once with a plain
//          HTTP/1.0 GET; every other host is refused with couldNotResolveDataRef before anything
//          is sent;
//   'hndl' a handle of 4 bytes holding a Handle: the movie's data are that handle's bytes.
// *id receives movieInDataForkResID. The movie's default data reference is a copy of the
// reference. Errors: noMovieFound (no movie atom), badPublicMovieAtom (a damaged or truncated
// movie atom), invalidSampleTable, invalidSampleDescIndex, badDataRefIndex, badEditList,
// invalidDuration, featureUnsupported (a compressed movie atom of a compressor other than zlib),
// invalidDataRef, couldNotResolveDataRef,
// noDataHandler (another type of data reference), paramErr (no data reference, or an alias of
// another format), urlDataHHTTP... and File Manager errors.
TL_API OSErr NewMovieFromDataRef(Movie* m, short flags, short* id, Handle dataRef, OSType dataRefType);
// Movie files: OpenMovieFile opens the file's data fork (fsRdPerm 1 or fsRdWrPerm 3) and gives
// its reference number; NewMovieFromFile reads the movie of an open movie file (resId may be
// null; it receives movieInDataForkResID; resName receives an empty string), and the movie reads
// its samples from that file later (its default data reference is an alias of the file).
// CloseMovieFile closes it; for a file CreateMovieFile made, it also settles the file (see
// there).
TL_API OSErr OpenMovieFile(const FSSpec* fileSpec, short* resRefNum, SInt8 permission);
TL_API OSErr CloseMovieFile(short resRefNum);
TL_API OSErr NewMovieFromFile(Movie* theMovie, short resRefNum, short* resId, StringPtr resName,
                              short newMovieFlags, Boolean* dataRefWasChanged);
TL_API void DisposeMovie(Movie theMovie);

TL_API OSErr SetMovieDefaultDataRef(Movie theMovie, Handle dataRef, OSType dataRefType);
// *dataRef receives a new handle that the caller disposes of (null and type 0 when the movie
// has none).
TL_API OSErr GetMovieDefaultDataRef(Movie theMovie, Handle* dataRef, OSType* dataRefType);
TL_API void SetMovieProgressProc(Movie theMovie, MovieProgressUPP p, long refcon);
TL_API void SetMoviePlayHints(Movie theMovie, long flags, long flagsMask);
TL_API void SetMovieActive(Movie theMovie, Boolean active);
TL_API Boolean GetMovieActive(Movie theMovie);
// The port (a graphics world, whose pixels the movie is drawn into) and device; a null port takes
// the current one.
TL_API void SetMovieGWorld(Movie theMovie, CGrafPtr port, GDHandle gdh);
TL_API void GetMovieGWorld(Movie theMovie, CGrafPtr* port, GDHandle* gdh);

// ---- movies: drawing ----
// A frame of a movie at a time is drawn from its enabled visual tracks ('vide' and 'text' media;
// other media draw nothing) used in the movie (in the poster for the poster picture; when no track is marked
// for the poster, as in the files ffmpeg writes, those used in the movie): the sample at the
// track's media time (through its edit list; an empty edit or a time past the media draws
// nothing), decompressed by the Image Compression Manager and drawn through the image's size
// scaled to the track's dimensions, the track's matrix and the movie's, with the media's graphics
// mode and operation colour (MediaSetGraphicsMode; a mode the drawing does not know copies),
// back to front: tracks of higher layers first, tracks of one layer in their order. A text sample
// is laid out and drawn by the text media handler (TextMedia.h) into the track's rectangle, then
// drawn the same way. Movie coordinates are the port's local ones.
// MoviesTask (a movie, or every movie for null) draws each active movie when its current time,
// port or box changed since it last drew there, or UpdateMovie, SetTrackGWorld or
// SetMovieDisplayClipRgn asked for it: each track into its own graphics world (SetTrackGWorld)
// or into the movie's, there only inside the movie's display clip; a world without pixels gets
// nothing. Playback time comes from the time base (the controllers' clock), not from MoviesTask. Errors
// of the drawing (a sample that cannot be read or decompressed) go to GetMoviesError.
TL_API void MoviesTask(Movie theMovie, long maxMilliSecToUse);
// The next MoviesTask draws the movie.
TL_API OSErr UpdateMovie(Movie theMovie);
// A new picture (version 2 PICT, the frame's pixels as a 32-bit DirectBitsRect, 72 dpi) of the
// movie's frame at the time, framed by the movie box over white; of the poster tracks at the
// poster time, framed by their box through the movie's matrix; of one track (enabled or not) at
// the time, framed by its box through its matrix and the movie's. Null when the frame is empty
// (no such visual tracks: GetMoviesError 0), and on failure (GetMoviesError says why).
TL_API PicHandle GetMoviePict(Movie theMovie, TimeValue time);
TL_API PicHandle GetMoviePosterPict(Movie theMovie);
TL_API PicHandle GetTrackPict(Track theTrack, TimeValue time);
// The track draws into this graphics world and device (null: the movie's again) when MoviesTask
// draws its movie, through its matrix and the movie's as ever, and outside the movie's display
// clip. The transfer procedure is not called (kept for the signature). Pictures of the movie are
// drawn as before. GetMoviesError: invalidTrack.
typedef void* TrackTransferUPP;
TL_API void SetTrackGWorld(Track theTrack, CGrafPtr port, GDHandle gdh, TrackTransferUPP proc, long refCon);
// The region (movie coordinates, copied) outside which MoviesTask draws nothing of the movie into
// the movie's graphics world; null: no display clip. GetMoviesError: invalidMovie, memFullErr.
TL_API void SetMovieDisplayClipRgn(Movie theMovie, RgnHandle theClip);

// ---- movies: time and state ----
TL_API TimeScale GetMovieTimeScale(Movie theMovie);
// A new time scale (above 0): the tracks' edits and the movie's times are converted to it, the
// edits at their ends so that each track keeps its length (MovieEditing.cpp).
TL_API void SetMovieTimeScale(Movie theMovie, TimeScale timeScale);
TL_API TimeValue GetMovieDuration(Movie theMovie);
TL_API Fixed GetMovieRate(Movie theMovie);
TL_API void SetMovieRate(Movie theMovie, Fixed rate);
// Playing at the preferred rate, and stopping (rate 0).
TL_API void StartMovie(Movie theMovie);
TL_API void StopMovie(Movie theMovie);
TL_API Fixed GetMoviePreferredRate(Movie theMovie);
TL_API void SetMoviePreferredRate(Movie theMovie, Fixed rate);
TL_API short GetMoviePreferredVolume(Movie theMovie);
TL_API void SetMoviePreferredVolume(Movie theMovie, short volume);
TL_API short GetMovieVolume(Movie theMovie);
TL_API void SetMovieVolume(Movie theMovie, short volume);
// The current time, in the movie's scale; with currentTime, also as a record in that scale.
TL_API TimeValue GetMovieTime(Movie theMovie, TimeRecord* currentTime);
// The record's value is converted from its scale (0 means the movie's) and kept within
// 0 ... the movie's duration.
TL_API void SetMovieTime(Movie theMovie, const TimeRecord* newtime);
TL_API void SetMovieTimeValue(Movie theMovie, TimeValue newtime);
TL_API void GetMovieSelection(Movie theMovie, TimeValue* selectionTime, TimeValue* selectionDuration);
TL_API void SetMovieSelection(Movie theMovie, TimeValue selectionTime, TimeValue selectionDuration);
// A start of -1 stands for the whole movie.
TL_API void GetMovieActiveSegment(Movie theMovie, TimeValue* startTime, TimeValue* duration);
TL_API void SetMovieActiveSegment(Movie theMovie, TimeValue startTime, TimeValue duration);
TL_API void GetMoviePreviewTime(Movie theMovie, TimeValue* previewTime, TimeValue* previewDuration);
TL_API void SetMoviePreviewTime(Movie theMovie, TimeValue previewTime, TimeValue previewDuration);
TL_API TimeValue GetMoviePosterTime(Movie theMovie);
TL_API void SetMoviePosterTime(Movie theMovie, TimeValue posterTime);
TL_API unsigned long GetMovieCreationTime(Movie theMovie);
TL_API unsigned long GetMovieModificationTime(Movie theMovie);
TL_API void GetMovieMatrix(Movie theMovie, MatrixRecord* matrix);
TL_API void SetMovieMatrix(Movie theMovie, const MatrixRecord* matrix);
// The natural bounds: the union of the boxes (0, 0, width, height) of the enabled visual
// tracks (characteristic 'eyes', both dimensions above 0), each through its track matrix.
TL_API void GetMovieNaturalBoundsRect(Movie theMovie, Rect* naturalBounds);
// The natural bounds through the movie matrix, rounded to integers.
TL_API void GetMovieBox(Movie theMovie, Rect* boxRect);
// Sets the movie matrix so that the natural bounds map onto the box.
TL_API void SetMovieBox(Movie theMovie, const Rect* boxRect);
TL_API UserData GetMovieUserData(Movie theMovie);
// Converts the record's value to another scale, rounding to the nearest value (halves away
// from zero).
TL_API void ConvertTimeScale(TimeRecord* theTime, TimeScale newScale);

// ---- movies: tracks ----
TL_API long GetMovieTrackCount(Movie theMovie);
// Index 1 ... count; null and badTrackIndex outside.
TL_API Track GetMovieIndTrack(Movie theMovie, long index);
// The index-th track (1-based) among those whose media type (movieTrackMediaType) or
// characteristic (movieTrackCharacteristic) is trackType, enabled ones only with
// movieTrackEnabledOnly; null and badTrackIndex when there is none.
TL_API Track GetMovieIndTrackType(Movie theMovie, long index, OSType trackType, long flags);
// Null and invalidTrack when the movie has no track of that id.
TL_API Track GetMovieTrack(Movie theMovie, long trackID);
// A new track with the next track id, enabled, used in movie, preview and poster, identity
// matrix, layer 0, no media and no edits.
TL_API Track NewMovieTrack(Movie theMovie, Fixed width, Fixed height, short trackVolume);
TL_API void DisposeMovieTrack(Track theTrack);

// ---- tracks ----
TL_API long GetTrackID(Track theTrack);
TL_API Movie GetTrackMovie(Track theTrack);
TL_API Media GetTrackMedia(Track theTrack);
TL_API TimeValue GetTrackDuration(Track theTrack);
// The offset is the duration of an empty edit at the start of the track.
TL_API TimeValue GetTrackOffset(Track theTrack);
TL_API void SetTrackOffset(Track theTrack, TimeValue movieOffsetTime);
TL_API void GetTrackDimensions(Track theTrack, Fixed* width, Fixed* height);
TL_API void SetTrackDimensions(Track theTrack, Fixed width, Fixed height);
TL_API void GetTrackMatrix(Track theTrack, MatrixRecord* matrix);
TL_API void SetTrackMatrix(Track theTrack, const MatrixRecord* matrix);
TL_API Boolean GetTrackEnabled(Track theTrack);
TL_API void SetTrackEnabled(Track theTrack, Boolean isEnabled);
TL_API long GetTrackUsage(Track theTrack);
TL_API void SetTrackUsage(Track theTrack, long usage);
TL_API short GetTrackLayer(Track theTrack);
TL_API void SetTrackLayer(Track theTrack, short layer);
TL_API short GetTrackVolume(Track theTrack);
TL_API void SetTrackVolume(Track theTrack, short volume);
TL_API unsigned long GetTrackCreationTime(Track theTrack);
TL_API unsigned long GetTrackModificationTime(Track theTrack);
TL_API UserData GetTrackUserData(Track theTrack);
// The media time at a track time (movie scale), through the edit list; -1 in an empty edit or
// outside the track.
TL_API TimeValue TrackTimeToMediaTime(TimeValue value, Track theTrack);

// Track references: per type, a list of track ids (index 1...); a deleted reference leaves its
// slot empty (id 0) unless it is the last one.
TL_API OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, long* addedIndex);
TL_API OSErr DeleteTrackReference(Track theTrack, OSType refType, long index);
TL_API OSErr SetTrackReference(Track theTrack, Track refTrack, OSType refType, long index);
// Null when the slot is empty or names a track the movie no longer has.
TL_API Track GetTrackReference(Track theTrack, OSType refType, long index);
// The type after refType (0: the first) in the order the types were added; 0 when none.
TL_API OSType GetNextTrackReferenceType(Track theTrack, OSType refType);
TL_API long GetTrackReferenceCount(Track theTrack, OSType refType);

// ---- media input maps ----
// A media's input map is an atom container that says which of its track's references feed it:
// an input atom ('in', ID = the index of the track's 'ssrc' reference to the source track)
// holds a 'ty' atom of ID 1 (what the input modifies: 'vide' for an effect's source image) and
// either a 'dtst' atom of ID 1 (the name of the effect source it is) or a 'subi' atom of ID 1
// (the tween it takes, by the tween's ID), with an optional 'name'. The map is kept as its
// bytes and written in the track's 'imap' atom.
enum {
  kTrackReferenceModifier = 'ssrc',
  kTrackModifierInput = 'in',
  kTrackModifierType = 'ty',
  kEffectDataSourceType = 'dtst',
  kInputMapSubInputID = 'subi',
  kTrackModifierName = 'name',
  kTrackModifierTypeImage = 'vide',
  kTrackModifierTypeVolume = 'vlum',
};
// Tween samples ('twen' media) are atom containers: a root 'twen' atom per tween (ID = the
// tween's ID) with a 'twnt' atom of ID 1 (the tween type, big-endian) and a 'data' atom of ID 1.
// Their sample description is 16 bytes: the size, then zero.
enum { kTweenEntry = 'twen', kTweenType = 'twnt', kTweenData = 'data' };
// A new container (the caller's) holding a copy of the media's map; null and noErr when the
// media has none.
TL_API OSErr GetMediaInputMap(Media theMedia, QTAtomContainer* inputMap);
// The media keeps a copy of the container (null: the map is removed); invalidAtomContainerErr
// for a damaged one (the map stays as it was).
TL_API OSErr SetMediaInputMap(Media theMedia, QTAtomContainer inputMap);

// ---- media ----
// A new media of a type for a track that has none: time scale as given, no samples. With no
// data reference (null) the media's data go to the movie's default data reference.
TL_API Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef,
                           OSType dataRefType);
TL_API void DisposeTrackMedia(Media theMedia);
TL_API Track GetMediaTrack(Media theMedia);
// The media type, the handler's name (as the file names it, or "<type> Media Handler") and
// its manufacturer; each output may be null.
TL_API void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName,
                                       OSType* creatorManufacturer);
TL_API TimeScale GetMediaTimeScale(Media theMedia);
// The sum of the durations of its samples.
TL_API TimeValue GetMediaDuration(Media theMedia);
TL_API long GetMediaSampleCount(Media theMedia);
TL_API short GetMediaLanguage(Media theMedia);
TL_API short GetMediaQuality(Media theMedia);
TL_API unsigned long GetMediaCreationTime(Media theMedia);
TL_API unsigned long GetMediaModificationTime(Media theMedia);
TL_API UserData GetMediaUserData(Media theMedia);
TL_API long GetMediaSampleDescriptionCount(Media theMedia);
// Copies the index-th description (1-based) into descH (resized).
TL_API void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH);
TL_API OSErr GetMediaDataRefCount(Media theMedia, short* count);
// *dataRef receives a new handle that the caller disposes of; the attributes have
// dataRefSelfReference when the data lie in the movie's own file or handle.
TL_API OSErr GetMediaDataRef(Media theMedia, short index, Handle* dataRef, OSType* dataRefType,
                             long* dataRefAttributes);
// Sample numbers are 1-based. timeNotInMedia / invalidSampleNum outside the media.
TL_API void MediaTimeToSampleNum(Media theMedia, TimeValue time, long* sampleNum, TimeValue* sampleTime,
                                 TimeValue* sampleDuration);
TL_API void SampleNumToMediaTime(Media theMedia, long logicalSampleNum, TimeValue* sampleTime,
                                 TimeValue* sampleDuration);
// The samples at a media time, from the sample that holds that time, all of one run:
// maxNumberOfSamples of them at most (0: one sample, or for sound media the rest of the run),
// and no more bytes than maxSizeToGrow when it is above 0 (maxSizeToGrowTooSmall when even one
// sample does not fit). dataOut (resized) receives the bytes, read now from the data
// reference; it may be null, and so may every output. sampleFlags gets mediaSampleNotSync for
// a sample that is not a sync sample.
TL_API OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time,
                            TimeValue* sampleTime, TimeValue* durationPerSample,
                            SampleDescriptionHandle sampleDescriptionH, long* sampleDescriptionIndex,
                            long maxNumberOfSamples, long* numberOfSamples, short* sampleFlags);
// The same without reading: where the samples lie in their data reference (dataOffset; an offset
// that does not fit 32 bits answers featureUnsupported).
TL_API OSErr GetMediaSampleReference(Media theMedia, long* dataOffset, long* size, TimeValue time,
                                     TimeValue* sampleTime, TimeValue* durationPerSample,
                                     SampleDescriptionHandle sampleDescriptionH, long* sampleDescriptionIndex,
                                     long maxNumberOfSamples, long* numberOfSamples, short* sampleFlags);

// ---- media edits ----
// Samples are added between BeginMediaEdits and EndMediaEdits (else dataNotOpenForWrite). They
// go to the media's first data reference: 'hndl' appends them to the bytes of the handle it
// holds (the handle grows), 'alis' appends them to the data fork of the file it names, inside a
// 'mdat' atom at its end (the last one is extended, or a new one is begun). A media without a
// data reference answers noDefaultDataRef; another type of data reference answers noDataHandler.
TL_API OSErr BeginMediaEdits(Media theMedia);
TL_API OSErr EndMediaEdits(Media theMedia);
// Adds numberOfSamples samples of size / numberOfSamples bytes each (taken from dataIn at
// inOffset), each lasting durationPerSample in the media's scale, at the end of the media.
// sampleDescriptionH (machine byte order) is kept once: an equal description already in the
// media is used again; null takes the media's last description (paramErr when it has none).
// sampleFlags: mediaSampleNotSync. *sampleTime receives the media time of the first sample.
TL_API OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size,
                            TimeValue durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                            long numberOfSamples, short sampleFlags, TimeValue* sampleTime);
// The same for bytes already in the media's first data reference at dataOffset (nothing is
// written; the bytes must lie inside that data).
TL_API OSErr AddMediaSampleReference(Media theMedia, long dataOffset, unsigned long size,
                                     TimeValue durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                                     long numberOfSamples, short sampleFlags, TimeValue* sampleTime);
// Inserts the media's span [mediaTime, mediaTime + mediaDuration) into the track at trackStart
// (the movie's scale; -1: the end of the track), played at mediaRate (above 0). An edit that
// holds trackStart is split; a trackStart past the end is reached with an empty edit. The span
// must lie inside the media (invalidTime); mediaTime -1 inserts empty time.
TL_API OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime,
                                  TimeValue mediaDuration, Fixed mediaRate);
// A new time scale (above 0). A media that has samples keeps its length in seconds: every
// sample duration (at least 1) and the media times of its track's edits are converted to the
// new scale, rounded to the nearest.
TL_API void SetMediaTimeScale(Media theMedia, TimeScale timeScale);

enum {
  nextTimeMediaSample = 1 << 0,
  nextTimeMediaEdit = 1 << 1,
  nextTimeTrackEdit = 1 << 2,
  nextTimeSyncSample = 1 << 3,
  nextTimeStep = 1 << 4,
  nextTimeEdgeOK = 1 << 14,
  nextTimeIgnoreActiveSegment = 1 << 15,
};
// From time (the movie's scale) in the direction of rate (above 0 forwards, below 0
// backwards), the next time a sample (nextTimeMediaSample, or only sync samples with
// nextTimeSyncSample) or an edit (nextTimeMediaEdit, nextTimeTrackEdit) begins; time itself
// counts only with nextTimeEdgeOK. *interestingDuration: how long what begins there lasts in the
// track. -1 (and duration 0) when there is none.
TL_API void GetTrackNextInterestingTime(Track theTrack, short interestingTimeFlags, TimeValue time, Fixed rate,
                                        TimeValue* interestingTime, TimeValue* interestingDuration);

// ---- segment editing (MovieEditing.cpp) ----
// A segment is a span of a movie (or track) in its movie's time scale. Edits split and join
// exactly: an edit cut at a point goes on at the media time the point shows, and edits that
// play on from one another (the same rate, the second starting where the first's media ends)
// are one edit again; times from another movie are converted to the destination's scale at
// the segment's ends, so the pieces of a segment add up to it.
// Between different movies (or tracks of different media) the destination media gets
// references to the source's samples (its data references and sample descriptions added as
// needed): the bytes stay where they are, and saving or flattening the destination reads them
// there. A source track is inserted into the first destination track of the same media type
// that no other source track took, else into a new track with the source's settings; tracks
// of the destination that receive nothing get empty time, so that everything after the
// insertion point moves together. Long edits call the movie's progress procedure (open, update
// 0 and 1, close; progressOpInsertMovieSegment, progressOpPaste, progressOpCopy or
// progressOpCut) before anything changes: a non-zero answer gives progressProcAborted and
// leaves both movies as they were.
TL_API OSErr InsertMovieSegment(Movie srcMovie, Movie dstMovie, TimeValue srcIn, TimeValue srcDuration,
                                TimeValue dstIn);
// Empty time in every track that goes on past startTime.
TL_API OSErr InsertEmptyMovieSegment(Movie dstMovie, TimeValue dstIn, TimeValue dstDuration);
TL_API OSErr DeleteMovieSegment(Movie theMovie, TimeValue startTime, TimeValue duration);
// The segment plays in newDuration: its edits' durations and rates change, not the media.
TL_API OSErr ScaleMovieSegment(Movie theMovie, TimeValue startTime, TimeValue oldDuration, TimeValue newDuration);
// The track forms; InsertTrackSegment between tracks of different media adds references to the
// source's samples to the destination's media (converted to its time scale when it differs).
TL_API OSErr InsertTrackSegment(Track srcTrack, Track dstTrack, TimeValue srcIn, TimeValue srcDuration,
                                TimeValue dstIn);
TL_API OSErr InsertEmptyTrackSegment(Track dstTrack, TimeValue dstIn, TimeValue dstDuration);
TL_API OSErr DeleteTrackSegment(Track theTrack, TimeValue startTime, TimeValue duration);
TL_API OSErr ScaleTrackSegment(Track theTrack, TimeValue startTime, TimeValue oldDuration, TimeValue newDuration);
// The selection: copy and cut give a new movie (the source's time scale and settings) holding
// the selection, null with invalidDuration for an empty selection; cut and clear take it out of
// the movie and leave an empty selection at its start; paste replaces the selection with the
// whole source movie and selects what was pasted.
TL_API Movie CutMovieSelection(Movie theMovie);
TL_API Movie CopyMovieSelection(Movie theMovie);
TL_API void PasteMovieSelection(Movie theMovie, Movie src);
TL_API void ClearMovieSelection(Movie theMovie);
// Preferred rate and volume, matrix and user data of the movie.
TL_API OSErr CopyMovieSettings(Movie srcMovie, Movie dstMovie);
// Matrix, volume, layer, alternate group and user data of the track, and its media's graphics
// mode, operation colour and sound balance.
TL_API OSErr CopyTrackSettings(Track srcTrack, Track dstTrack);

// Edit states for undo: what the movie's tracks play (their edit lists and their media's
// samples, time scale and descriptions), its tracks and its selection, as they are now.
// UseMovieEditState puts the movie back as the state saw it (tracks made since are disposed
// of); a state of another movie answers nonMatchingEditState, a disposed one
// invalidEditState. A state made from a track likewise.
typedef struct MovieStateRecord* MovieEditState;
typedef struct TrackStateRecord* TrackEditState;
TL_API MovieEditState NewMovieEditState(Movie theMovie);
TL_API OSErr UseMovieEditState(Movie theMovie, MovieEditState toState);
TL_API OSErr DisposeMovieEditState(MovieEditState state);
TL_API TrackEditState NewTrackEditState(Track theTrack);
TL_API OSErr UseTrackEditState(Track theTrack, TrackEditState state);
TL_API OSErr DisposeTrackEditState(TrackEditState state);

// ---- the movie clipboard (MovieEditingScrap.cpp) ----
// The scrap's 'moov' flavour holds a movie atom whose data references name where the samples
// are (files by alias, memory by handle). PutMovieOnScrap empties the scrap first unless
// movieScrapDontZeroScrap; NewMovieFromScrap reads the flavour back (null, with the Scrap
// Manager's noTypeErr, when the scrap holds no movie; badPublicMovieAtom for a damaged one).
enum { movieScrapDontZeroScrap = 1 << 0, movieScrapOnlyPutMovie = 1 << 1 };
TL_API OSErr PutMovieOnScrap(Movie theMovie, long movieScrapFlags);
TL_API Movie NewMovieFromScrap(long newMovieFlags);

// ---- movie files ----
enum {
  createMovieFileDeleteCurFile = (long)0x80000000,
  createMovieFileDontCreateMovie = 0x40000000,
  createMovieFileDontOpenFile = 0x20000000,
  createMovieFileDontCreateResFile = 0x10000000,
};
enum {
  flattenAddMovieToDataFork = 1 << 0,
  flattenActiveTracksOnly = 1 << 2,
  flattenDontInterleaveFlatten = 1 << 3,
  flattenCompressMovieResource = 1 << 5,
  flattenForceMovieResourceBeforeMovieData = 1 << 6,
};
// Creates a movie file (Finder type 'MooV', the creator given) and, unless the flags say not,
// opens its data fork for reading and writing (*resRefNum) and makes a new movie whose default
// data reference is an alias of the file (*newmovie). An existing file is replaced only with
// createMovieFileDeleteCurFile (else dupFNErr); it is replaced once the new file is made, and
// its contents are kept beside it until the new file is settled: at once when the file is not
// opened, else by CloseMovieFile. When writing the movie atom into the open file failed (and
// none was written), CloseMovieFile gives the old file back, or removes a file that is new; so
// a failure leaves the old file as it was and no new file behind.
TL_API OSErr CreateMovieFile(const FSSpec* fileSpec, OSType creator, ScriptCode scriptTag,
                             long createMovieFileFlags, short* resRefNum, Movie* newmovie);
// Writes the movie atom into the data fork of an open movie file (opened for writing); *resId
// receives movieInDataForkResID. Data references naming that file are written as references to
// the file itself. The movie atom goes where the last one is when it fits there with the free
// space after it (else where the free space before it begins), the room left over a 'free'
// atom; a larger one goes to the end and the old one becomes 'free'. Other movie atoms there
// become 'free' atoms too. A track without samples is written with a description of its media
// type; a track reference to a track that is not written becomes an empty slot.
TL_API OSErr AddMovieResource(Movie theMovie, short resRefNum, short* resId, ConstStr255Param resName);
// The same for a movie already in the file (resId movieInDataForkResID, or 0 for the first).
TL_API OSErr UpdateMovieResource(Movie theMovie, short resRefNum, short resId, ConstStr255Param resName);
TL_API OSErr DeleteMovieFile(const FSSpec* fileSpec);
// Writes a self-contained copy of the movie to a file: every sample of its tracks (the enabled
// ones with flattenActiveTracksOnly) copied into one 'mdat', the tracks interleaved in chunks of
// about half a second in the order of their movie time, the movie atom after it or, with
// flattenForceMovieResourceBeforeMovieData, before it (a 'free' atom may follow it). The movie
// atom always goes to the data fork; flattenCompressMovieResource compresses it ('cmov' with
// 'dcom' 'zlib' and 'cmvd'). The progress procedure of the movie sees open, updates
// (progressOpFlatten, the Fixed fraction done; one every 256 MB of work, counting 4 KB for each
// sample besides the bytes copied, and the last one 1.0) and close; a non-zero answer to open
// or an update stops the work with progressProcAborted. The file is written under another name
// and put in place only when it is whole, and the old file comes back when the new one cannot
// be read back, so a failure leaves an existing file as it was and no new file behind. Answers
// the movie read back from the new file (null on failure; GetMoviesError tells why).
TL_API Movie FlattenMovieData(Movie theMovie, long movieFlattenFlags, const FSSpec* theFile, OSType creator,
                              ScriptCode scriptTag, long createMovieFileFlags);

// ---- user data ----
// A list of items, each a type and its bytes, in the order they were added (or read). Text items
// (types whose first byte is 0xA9 in files) hold entries {16-bit length, 16-bit language, text}
// one after another. Indices are 1-based; index 0 is taken as 1.
TL_API OSErr NewUserData(UserData* theUserData);
TL_API OSErr DisposeUserData(UserData theUserData);
// The type after udType (0: the first), in the order of first appearance; 0 when there is none.
TL_API OSType GetNextUserDataType(UserData theUserData, OSType udType);
TL_API short CountUserDataType(UserData theUserData, OSType udType);
// Copies the item's bytes into data (resized); userDataItemNotFound when there is none.
TL_API OSErr GetUserData(UserData theUserData, Handle data, OSType udType, long index);
// Appends an item holding the handle's bytes.
TL_API OSErr AddUserData(UserData theUserData, Handle data, OSType udType);
TL_API OSErr RemoveUserData(UserData theUserData, OSType udType, long index);
// The same with pointers. SetUserDataItem replaces the item, or appends one when index is one
// past the last (or 0 when there is none).
TL_API OSErr GetUserDataItem(UserData theUserData, void* data, long size, OSType udType, long index);
TL_API OSErr SetUserDataItem(UserData theUserData, void* data, long size, OSType udType, long index);
// Text entries of the index-th item of a type. Get and Remove take the entry of the language
// itlRegionTag, or, when the item has none in that language, its first entry; an item that is
// not a well-formed list of entries has no text (userDataItemNotFound). Add replaces the entry
// of that language or appends one, making the item when index is one past the last; removing
// an item's last entry removes the item.
TL_API OSErr GetUserDataText(UserData theUserData, Handle text, OSType udType, long index, short itlRegionTag);
TL_API OSErr AddUserDataText(UserData theUserData, Handle data, OSType udType, long index, short itlRegionTag);
TL_API OSErr RemoveUserDataText(UserData theUserData, OSType udType, long index, short itlRegionTag);
// The list in the layout of a user data atom's contents (one atom per item, big-endian sizes).
TL_API OSErr PutUserDataIntoHandle(UserData theUserData, Handle h);
TL_API OSErr NewUserDataFromHandle(Handle h, UserData* theUserData);

// ======================================================================================
// ---- media handlers ----
// Every media has one media handler, reached with GetMediaHandler; its reference is valid while
// the media lives (badComponentInstance afterwards, and for any other value). The handler keeps
// the media's graphics mode and operation colour: ditherCopy and mid grey (0x8000 each) for a new
// media, what the file's media information header says for a media read from a file. Every
// visual media has them; sound media have none (badComponentSelector).
// ======================================================================================
#include "Components.h"

typedef ComponentInstance MediaHandler;

// The alpha graphics modes (the QuickDraw transfer modes are in QuickDraw.h).
enum {
  graphicsModeStraightAlpha = 256,
  graphicsModePreWhiteAlpha = 257,
  graphicsModePreBlackAlpha = 258,
  graphicsModeComposition = 259,
  graphicsModeStraightAlphaBlend = 260,
  graphicsModePreMulColorAlpha = 261,
};

// Null and invalidMedia (GetMoviesError) for a media that is not live.
TL_API MediaHandler GetMediaHandler(Media theMedia);
// Sets the mode (kept as 16 bits) and, when opColor is given, the operation colour.
TL_API ComponentResult MediaSetGraphicsMode(MediaHandler mh, long mode, const RGBColor* opColor);
// Each output may be null.
TL_API ComponentResult MediaGetGraphicsMode(MediaHandler mh, long* mode, RGBColor* opColor);

// ---- data handlers ----
// The data handlers are components of type DataHandlerType: 'hndl' (memory handles: reads and
// writes), 'alis' (files: reads and writes) and 'url ' (reads); their component flags are the
// capabilities below.
enum {
  kDataHCanRead = 1L << 0,
  kDataHSpecialRead = 1L << 1,
  kDataHSpecialReadFile = 1L << 2,
  kDataHCanWrite = 1L << 3,
  kDataHSpecialWrite = 1L << 4,
  kDataHSpecialWriteFile = 1L << 5,
  kDataHCanStreamingWrite = 1L << 6,
};
typedef Component DataHandlerComponent;
// The data handler of the subtype that can do everything flags asks for; null when none can
// (GetMoviesError noDataHandler). The data reference itself is not looked at.
TL_API Component GetDataHandler(Handle dataRef, OSType dataHandlerSubType, long flags);
// The data handler serves the media's data reference of that index (1-based): badDataRefIndex
// outside them, badComponentType for a component that is not a data handler of the reference's
// type, invalidMedia. A handle data handler given an empty 'hndl' reference (a zero-length handle
// passed to NewTrackMedia) keeps the media's data in a handle of its own, which lives as long as
// the media's data do.
TL_API OSErr SetMediaDataHandler(Media theMedia, short index, DataHandlerComponent dataHandler);

// ---- audio metering and audio properties ----
// Levels are computed from the movie's first enabled sound track around the movie's current
// time (uncompressed PCM: 'twos', 's16b', 'sowt', 'raw '); a time outside the sound meters
// silence. Mixes: 'momx' (1 channel), 'stmx' (2) and 'dcly' (the device's layout, stereo here).
typedef float Float32;
enum {
  kQTAudioMeter_MonoMix = 'momx',
  kQTAudioMeter_StereoMix = 'stmx',
  kQTAudioMeter_DeviceMix = 'dcly',
  kQTPropertyClass_Audio = 'audi',
  kQTAudioPropertyID_DeviceChannelLayout = 'dcly',
};
struct QTAudioVolumeLevels {
  UInt32 numChannels;
  Float32 level[1];  // numChannels levels
};
typedef struct QTAudioVolumeLevels QTAudioVolumeLevels;
struct QTAudioFrequencyLevels {
  UInt32 numChannels;
  UInt32 numFrequencyBands;
  Float32 level[1];  // numChannels * numFrequencyBands levels, channel after channel
};
typedef struct QTAudioFrequencyLevels QTAudioFrequencyLevels;
struct AudioChannelDescription {
  UInt32 mChannelLabel;
  UInt32 mChannelFlags;
  Float32 mCoordinates[3];
};
typedef struct AudioChannelDescription AudioChannelDescription;
struct AudioChannelLayout {
  UInt32 mChannelLayoutTag;
  UInt32 mChannelBitmap;
  UInt32 mNumberChannelDescriptions;
  AudioChannelDescription mChannelDescriptions[1];
};
typedef struct AudioChannelLayout AudioChannelLayout;
static_assert(sizeof(AudioChannelDescription) == 20 && sizeof(AudioChannelLayout) == 32, "layout");

// paramErr for a null movie or an unknown mix.
TL_API OSStatus SetMovieAudioVolumeMeteringEnabled(Movie m, OSType whatMixToMeter, Boolean enabled);
// Each record's numChannels must be the mix's channel count (paramErr otherwise); the peak
// record may be null. Average: RMS of the window; peak: its largest magnitude (0...1).
TL_API OSStatus GetMovieAudioVolumeLevels(Movie m, OSType whatMixToMeter, QTAudioVolumeLevels* averageLevels,
                                          QTAudioVolumeLevels* peakHoldLevels);
// *ioNumBands in: the bands asked for (0 switches frequency metering off); out: the bands
// granted (at most 32).
TL_API OSStatus SetMovieAudioFrequencyMeteringNumBands(Movie m, OSType whatMixToMeter, UInt32* ioNumBands);
// The centre frequency of each band (equal bands from 0 Hz to half the sample rate).
TL_API OSStatus GetMovieAudioFrequencyMeteringBandFrequencies(Movie m, OSType whatMixToMeter, UInt32 numBands,
                                                              Float32* outBandFrequencies);
// The record's counts must be the mix's channels and the granted bands (paramErr otherwise).
TL_API OSStatus GetMovieAudioFrequencyLevels(Movie m, OSType whatMixToMeter, QTAudioFrequencyLevels* levels);
// Movie properties: class 'audi', property 'dcly' (an AudioChannelLayout) only;
// kQTPropertyNotSupportedErr for others.
enum { kQTPropertyNotSupportedErr = -2195 };
TL_API OSStatus QTGetMoviePropertyInfo(Movie m, OSType propClass, OSType propID, OSType* propType,
                                       UInt32* propValueSize, UInt32* propertyFlags);
TL_API OSStatus QTGetMovieProperty(Movie m, OSType propClass, OSType propID, UInt32 propValueSize,
                                   void* propValueAddress, UInt32* propValueSizeUsed);

// Sound description properties: class 'sdes', property 'asbd' (an AudioStreamBasicDescription
// of the description's format) and 'clay' (an AudioChannelLayout, the mono or stereo layout tag
// for 1 or 2 channels); kQTPropertyNotSupportedErr for others.
enum {
  kQTPropertyClass_SoundDescription = 'sdes',
  kQTSoundDescriptionPropertyID_AudioStreamBasicDescription = 'asbd',
  kQTSoundDescriptionPropertyID_AudioChannelLayout = 'clay',
};
#pragma pack(push, 4)
struct AudioStreamBasicDescription {
  double mSampleRate;
  UInt32 mFormatID;
  UInt32 mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};
#pragma pack(pop)
typedef struct AudioStreamBasicDescription AudioStreamBasicDescription;
static_assert(sizeof(AudioStreamBasicDescription) == 40, "AudioStreamBasicDescription");
TL_API OSStatus QTSoundDescriptionGetPropertyInfo(SoundDescriptionHandle desc, OSType propClass, OSType propID,
                                                  OSType* propType, UInt32* propValueSize, UInt32* propertyFlags);
TL_API OSStatus QTSoundDescriptionGetProperty(SoundDescriptionHandle desc, OSType propClass, OSType propID,
                                              UInt32 propValueSize, void* propValueAddress, UInt32* propValueSizeUsed);
