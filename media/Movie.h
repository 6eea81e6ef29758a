// The movie object and the movie registry.
//
// A 4D caller holds a movie through a movie reference: a longint that is the address of a
// CMovie. A CMovie wraps one QuickTime movie with the data reference it was opened from, the
// movie area that shows it, four per-track attribute caches that the media commands use when
// they add samples, and the state of the movie progress dialog. CMovieFactory makes movie
// objects, keeps every live one in a registry list, tells valid references from stale or
// foreign ones, and destroys movies. CMovie::InitCMovie and CMovie::DeinitCMovie start and stop
// the whole facility with the plug-in.
#pragma once

#include "Files.h"
#include "MacTypes.h"
#include "Movies.h"
#include "MovieProgressDialog.h"

class CDynArray;
class CTavlinArea;
struct generic_list;

// ---- per-track attribute records ----
// They live only in the movie object and are never written into the movie. Colours are host
// colour numbers (0x00RRGGBB, or the host's negative default-colour numbers).

// What a text track's new samples look like.
struct TextTrackAttributes {
  Str63 fontName;        // empty: the system font
  SInt16 size;
  SInt16 face;           // QuickDraw style bits
  SInt32 justification;  // 0 default, 1 centre, 2 right
  Rect box;              // all four -1: the whole track
  SInt32 textColor;
  SInt32 backColor;
  SInt32 hiliteColor;    // -254: the system's highlight colour
  SInt16 dropOffsetV;    // drop shadow offset
  SInt16 dropOffsetH;
  SInt16 dropTransparency;
};

// How pictures become a video track's samples.
struct VideoTrackAttributes {
  SInt32 backColor;
  SInt32 displayFormat;  // 1, 2, 4, 5 or 6; 0 is read as 6
  OSType codecType;
  SInt32 quality;        // 0 to 1024
  SInt32 depth;          // at most 32; 0 the codec's own
};
static_assert(sizeof(VideoTrackAttributes) == 20, "the five 32-bit fields of a 'TVdA' resource");

// How a movie-in-movie track places its child movies.
struct MovieTrackAttributes {
  OSType placement;      // 0 none, 'fill', 'hidd', 'meet' or 'slic'
  SInt32 backColor;
  Rect box;              // a coordinate of -1: not set
};

// How a time-code track counts.
struct TimeCodeTrackAttributes {
  SInt32 flags;          // time-code definition flags
  SInt32 timeScale;
  SInt32 frameDuration;
  UInt8 framesPerSecond;
};

enum {
  kTavlinDefaultsResID = 11566,  // 'TTxA' and 'TVdA' in the plug-in's resource file
  kTextDefaultsResSize = 28,
  kVideoDefaultsResSize = 20,
  kTextStyleResSize = 238,
  kSystemHiliteColor = -254,
};

class CMovie {
 public:
  // Every field zero; the factories then call Initialize.
  CMovie();
  // Both destructors run Destroy.
  virtual ~CMovie();
  CMovie(const CMovie&) = delete;
  CMovie& operator=(const CMovie&) = delete;

  // Takes the movie (owned from now on) and a private copy of its data reference (when given),
  // makes the four caches, and gives the movie the progress procedure. Answers the copy's error
  // or -108 for a cache that cannot be made.
  virtual OSErr Initialize(Movie movie, short resID, Handle dataRef, OSType dataRefType);
  // For a new empty movie: its media are kept in a memory handle that its 'hndl' data reference
  // holds and that becomes its default data reference.
  virtual OSErr Initialize(Movie movie, short resID);
  // Disposes of the movie, the data reference (and the memory handle of a 'hndl' one) and the
  // caches.
  virtual void Destroy();

  static void InitCMovie();
  static void DeinitCMovie();

  // The progress procedure of every movie (refcon: the movie's ProgressState): opens, updates
  // and closes the progress dialog; -128 when the person cancelled.
  static OSErr ProgressProc(Movie movie, short message, short operation, Fixed percentDone, long refcon);
  // The Movie Toolbox error procedure: commands read errors with GetMoviesError themselves.
  static void ErrorProc(OSErr err, long refcon);

  // A copy of the data reference into *dataRef (created or resized) and its type; each output
  // may be null. -50 when the movie has no data reference or no type.
  OSErr GetDataRef(Handle* dataRef, OSType* dataRefType);
  // The file the movie was opened from: -50 unless its data reference is an alias.
  OSErr GetFileSpec(FSSpec* theSpec);
  // The natural size of the movie.
  void GetDimensions(Fixed* width, Fixed* height);

  // Attribute caches. Get copies the track's record, or the default one when the track has
  // none; Set replaces the track's record or adds one; Synch drops the records of tracks that
  // are gone or of another media type and adds the default record for every track of the
  // cache's media type that has none ('text', 'vide', 'moov', 'tmcd').
  void GetTextAttributes(long trackID, TextTrackAttributes* attributes);
  OSErr SetTextAttributes(long trackID, const TextTrackAttributes* attributes);
  OSErr SynchTextAttributes();
  void GetVideoAttributes(long trackID, VideoTrackAttributes* attributes);
  OSErr SetVideoAttributes(long trackID, const VideoTrackAttributes* attributes);
  OSErr SynchVideoAttributes();
  void GetMovieTrackAttributes(long trackID, MovieTrackAttributes* attributes);
  OSErr SetMovieTrackAttributes(long trackID, const MovieTrackAttributes* attributes);
  OSErr SynchMovieTrackAttributes();
  void GetTimeCodeTrackAttributes(long trackID, TimeCodeTrackAttributes* attributes);
  OSErr SetTimeCodeTrackAttributes(long trackID, const TimeCodeTrackAttributes* attributes);
  OSErr SynchTimeCodeTrackAttributes();

  Movie GetMovie() const { return fMovie; }

  Movie fMovie;
  short fResID;          // -1 for a new empty movie
  OSType fDataRefType;   // 'alis', 'url ', 'hndl'; 0 without a data reference
  Handle fDataRef;       // owned copy
  CTavlinArea* fArea;    // the movie area showing the movie; set and cleared by the area only
  CDynArray* fTextAttributes;
  CDynArray* fVideoAttributes;
  CDynArray* fMovieTrackAttributes;
  CDynArray* fTimeCodeAttributes;
  ProgressState fProgress;

  static MovieProgressUPP fProgressProc;  // null until InitCMovie
  static ErrorUPP fErrorProc;
  static TextTrackAttributes fDefaultTextTrackAttributes;
  static VideoTrackAttributes fDefaultVideoTrackAttributes;
  static MovieTrackAttributes fDefaultMovieTrackAttributes;
  static TimeCodeTrackAttributes fDefaultTimeCodeTrackAttributes;
};

class CMovieFactory {
 public:
  static void InitFactory();
  // Destroys every registered movie, then frees the registry.
  static void DeinitFactory();
  static void _DestroyMovie(void* movie, void* refCon);

  // Whether the pointer is a live movie object (false for null).
  static bool IsAMovie(const void* movie);
  static OSErr LinkMovie(CMovie* movie);
  static void UnlinkMovie(CMovie* movie);

  // Each sets *movie to null first and, on success, to a new registered movie object.
  static OSErr CreateMovie(CMovie** movie);
  static OSErr CreateMovieFromDataRef(Handle dataRef, OSType dataRefType, CMovie** movie);
  static OSErr CreateMovieFromURL(const char* url, long length, CMovie** movie);
  static OSErr CreateMovieFromFile(const FSSpec* theSpec, CMovie** movie);
  // Ends the movie's audio-metering sessions, unregisters and deletes it; nothing for a pointer
  // that is not registered.
  static void DestroyMovie(CMovie* movie);

  static generic_list* fMovies;
};

// ---- what a command is given ----
// Every command on a movie reference looks it up here first, and answers invalidMovie (-2010)
// for null; a track of the movie is looked up with FindTrack.

// The live movie a movie reference names; null for 0, a freed movie or any other address, which
// is never dereferenced.
CMovie* LiveMovie(long reference);
// The Movie Toolbox's error of the last call, or `fallback` when the call answered none.
OSErr MoviesErrorOr(OSErr fallback);
// The movie a reference names and its track of an id: invalidMovie (-2010) for a bad reference,
// else the Movie Toolbox's error of the lookup, or invalidTrack (-2009) when it answered none.
// *track is null on every error.
long FindTrack(long movie, long trackID, CMovie** object, Track* track);
// The media type of a track (0 for no track or a track without media).
OSType MediaTypeOf(Track track);
// FindTrack for a track whose media is of the type: mediaTypesDontMatch (-2018) for another
// type, *track null then.
long FindTrackOfType(long movie, long trackID, OSType mediaType, CMovie** object, Track* track);
// A duration or time in the movie's time scale converted into the media's.
TimeValue MovieToMediaTime(long value, Movie movie, Media media);

// The natural size of a movie: the union of the boxes of its enabled visual tracks (each of
// positive size, through its track matrix).
void GetMovieNaturalDimensionsFixed(Movie movie, Fixed* width, Fixed* height);
void GetMovieNaturalDimensionsLong(Movie movie, long* width, long* height);
// The union of two Fixed rectangles; an empty one (left >= right or top >= bottom) adds nothing.
void UnionFixedRect(const FixedRect* a, const FixedRect* b, FixedRect* out);
