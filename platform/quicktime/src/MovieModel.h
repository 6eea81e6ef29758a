// The Movie Toolbox's model: movies, tracks, media, user data lists and the data they read their
// samples from. The API's opaque references (Movie, Track, Media, UserData) are tokens, never
// addresses: each object gets a token of its own when it is made, tokens are not given twice, and
// every API call looks its token up among the live objects first. So a reference to an object
// that is gone is refused even when its memory holds another object by now.
#pragma once

#include <stdint.h>

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "MacMemory.h"
#include "Movies.h"

namespace tlqt {

typedef std::vector<UInt8> CBytes;

// What every referenced object has: its token, registered while the object lives.
class CReferenced {
 public:
  enum EKind { kMovie, kTrack, kMedia, kUserData, kKinds };
  explicit CReferenced(EKind kind);
  ~CReferenced();
  CReferenced(const CReferenced&) = delete;
  CReferenced& operator=(const CReferenced&) = delete;

  const EKind fKind;
  const uintptr_t fToken;
};

// ---- data: where samples and movie atoms are read from ----
class CDataSource {
 public:
  virtual ~CDataSource() = default;
  // The size of the data now.
  virtual OSErr GetSize(SInt64* size) = 0;
  // Reads exactly count bytes at offset; endOfDataReached when they are not all inside the data.
  virtual OSErr Read(SInt64 offset, long count, void* into) = 0;
};
typedef std::shared_ptr<CDataSource> CDataSourceRef;

// A file's data fork, opened through the File Manager at the first use and kept open until the
// source is gone (so the file is busy while a movie reads it); small reads go through a buffer
// sized for sequential reading.
CDataSourceRef NewFileSource(const FSSpec& theSpec);
// The bytes of a Memory Manager handle owned by someone else (checked to be alive at each read).
CDataSourceRef NewHandleSource(Handle h);
// Bytes kept by the source itself (the body of a URL).
CDataSourceRef NewMemorySource(CBytes bytes);
// The bytes of a handle the source owns: disposed of when the last reference to the source goes.
CDataSourceRef NewOwnedHandleSource(Handle h);
// Resolves a data reference of type 'alis', 'url ' or 'hndl' to its data. *wasChanged (may be
// null) tells whether the alias had to be resolved by its second path.
OSErr OpenDataRef(Handle dataRef, OSType type, CDataSourceRef* source, Boolean* wasChanged);
// A plain HTTP/1.0 GET of a URL on the loopback; the body goes to *body.
OSErr FetchLoopbackURL(const std::string& url, CBytes* body);

// ---- user data ----
struct CUserDataItem {
  OSType fType;
  CBytes fData;
};

class CQTUserData : public CReferenced {
 public:
  CQTUserData() : CReferenced(kUserData) {}

  std::vector<CUserDataItem> fItems;
};

// ---- edits and samples ----
struct CEdit {
  TimeValue fDuration;   // in the movie's time scale
  TimeValue fMediaTime;  // -1: an empty edit
  Fixed fRate;
};

// One sample of a media.
struct CSample {
  long fNumber;  // from 1
  TimeValue fTime;
  TimeValue fDuration;
  long fSize;
  SInt64 fOffset;     // in its data reference
  long fDescription;  // 1-based
  long fDataRef;      // 1-based index into the media's data references
  bool fSync;
};

// Samples one after another in time and in their data, alike in everything else: what one read
// of several samples takes.
struct CSampleRun {
  TimeValue fTime;      // media time of the first sample
  TimeValue fDuration;  // of each sample
  long fCount;
  long fDescription;  // 1-based
  long fDataRef;      // 1-based index into the media's data references
  SInt64 fOffset;     // of the first sample in its data reference
  long fSize;         // of each sample
  bool fSync;
};

// A media's sample tables as a movie file holds them (MovieAtoms.h): what a CSampleTable is
// built from.
struct CSampleSizeAtom;
struct CTimeToSampleAtom;
struct CSyncSampleAtom;
struct CSampleToChunkAtom;
struct CChunkOffsetAtom;

// The samples of a media, numbered from 1, kept about as compact as a movie file keeps them:
// durations as runs of equal durations, sizes as one size for a stretch of samples or four
// bytes for each sample where they vary, chunks (samples one after another in the data, with
// one description) as rules for ranges of chunks and one offset for each chunk, sync samples as
// ranges. Finding a sample by time or number costs a binary search and a short scan (marks
// every few entries); the runs are found by walking the tables in order.
class CSampleTable {
 public:
  long Count() const { return long(fCount); }
  TimeValue Duration() const { return TimeValue(fDuration); }

  // The sample that holds a media time (false outside the samples and in samples of no
  // duration).
  bool AtTime(SInt64 time, CSample* sample) const;
  // The sample with a number (false outside 1 to Count()).
  bool AtNumber(long number, CSample* sample) const;
  // The run that begins with a sample and goes on as far as it can, at most maxCount samples
  // (0: no limit).
  CSampleRun RunFrom(const CSample& first, long maxCount) const;

  // The cursor of a walk through the tables.
  struct CPosition {
    UInt32 fSample = 1;  // the sample at the position (Count() + 1 at the end)
    size_t fTime = 0;    // its duration entry, and the samples of it left from here
    UInt32 fTimeLeft = 0;
    SInt64 fTimeAt = 0;
    size_t fSize = 0;  // its size segment, and the samples of it left from here
    UInt32 fSizeLeft = 0;
    size_t fRule = 0;   // its chunk rule and chunk (0-based), the samples of the chunk left
    UInt32 fChunk = 0;  // from here and the offset of the sample
    UInt32 fChunkLeft = 0;
    SInt64 fOffset = 0;
    size_t fSync = 0;  // the sync ranges before it
  };
  // The runs in order, each as long as it goes.
  class CRunIterator {
   public:
    CRunIterator(const CSampleTable* table, bool atEnd);
    const CSampleRun& operator*() const { return fRun; }
    CRunIterator& operator++();
    bool operator!=(const CRunIterator& other) const { return fDone != other.fDone; }

   private:
    const CSampleTable* fTable;
    CPosition fAt;
    CSampleRun fRun{};
    bool fDone;
  };
  struct CRuns {
    const CSampleTable* fTable;
    CRunIterator begin() const { return CRunIterator(fTable, false); }
    CRunIterator end() const { return CRunIterator(fTable, true); }
  };
  CRuns Runs() const { return CRuns{this}; }

  // Builds an empty table from a file's tables ('stsz' gives its sizes away; no 'stss': every
  // sample is a sync sample), checking that they agree and that every chunk lies inside the
  // data that holds it: descriptionDataRefs gives the data reference of each description,
  // dataRefSizes the size of each data reference (-1: unknown). invalidSampleTable or
  // invalidDuration when they do not (the media is of no use then).
  OSErr Build(CSampleSizeAtom& sizes, const CTimeToSampleAtom& times, const CSyncSampleAtom* sync,
              const CSampleToChunkAtom& chunks, const CChunkOffsetAtom& offsets,
              const std::vector<long>& descriptionDataRefs, const std::vector<SInt64>& dataRefSizes);
  // Adds samples after the last one (the run's time is the end of the table); the caller has
  // checked that the count and the duration stay within 32 bits, and the samples lie in the
  // first 2 GB of their data.
  void Append(const CSampleRun& run);
  // Converts the durations to another time scale, each to at least 1 (none of 0 changes);
  // false, with nothing changed, when the total would not fit 32 bits.
  bool ConvertTimeScale(TimeScale from, TimeScale to);

 private:
  struct CTimeEntry {
    UInt32 fCount;
    TimeValue fDuration;
  };
  struct CTimeMark {  // where an entry begins, for every kMarkEvery-th entry
    SInt64 fTime;
    UInt32 fSample;
  };
  struct CSizeSegment {  // from a sample on, one size, or (kVaries) sizes from fPool on
    UInt32 fFirst;
    UInt32 fSize;
    UInt32 fPool;
    SInt64 fBytesBefore;  // of every sample before fFirst
  };
  struct CChunkRun {  // from a chunk on, chunks of one count of samples and one description
    UInt32 fFirstChunk;
    UInt32 fFirstSample;
    UInt32 fPerChunk;
    UInt32 fDescription;
    UInt32 fDataRef;
  };
  struct CSyncRange {
    UInt32 fFirst;
    UInt32 fCount;
  };
  static constexpr UInt32 kVaries = 0xFFFFFFFFu;
  static constexpr size_t kMarkEvery = 32;

  void AddDurations(UInt32 count, TimeValue duration);
  void AddSizes(UInt32 count, UInt32 size);
  void AddChunk(SInt64 offset, UInt32 count, UInt32 description, UInt32 dataRef, SInt64 bytes);
  void AddSync(UInt32 count, bool sync);
  void MarkTimes();
  void PushPool(UInt32 size);
  SInt64 PoolBytes(size_t from, size_t to) const;
  SInt64 BytesBefore(UInt32 sample) const;
  UInt32 SizeAt(const CPosition& p) const;
  SInt64 ChunkOffset(UInt32 chunk) const;
  UInt32 ChunkEnd(size_t rule) const;
  bool SyncAt(const CPosition& p, UInt32* left) const;
  bool Seek(UInt32 sample, CPosition* p) const;
  // The samples alike from the position on (at most max), as a run.
  CSampleRun Stretch(const CPosition& p, UInt32 max) const;
  void Advance(CPosition* p, UInt32 count) const;
  bool NextRun(CPosition* p, UInt32 max, CSampleRun* run) const;

  UInt32 fCount = 0;
  SInt64 fDuration = 0;
  SInt64 fBytes = 0;
  std::vector<CTimeEntry> fTimes;
  std::vector<CTimeMark> fTimeMarks;
  std::vector<CSizeSegment> fSizes;
  std::vector<UInt32> fPool;
  std::vector<SInt64> fPoolMarks;  // the bytes of fPool before every kMarkEvery-th entry
  std::vector<CChunkRun> fRules;
  std::vector<UInt32> fOffsets;      // one for each chunk, or
  std::vector<UInt64> fWideOffsets;  // these once one needs more than 32 bits
  SInt64 fChunkEnd = 0;              // where the last chunk's samples end
  bool fAllSync = true;
  std::vector<CSyncRange> fSync;
};

struct CMediaDataRef {
  OSType fType = 0;
  CBytes fRef;             // the data reference's bytes (for a self reference: as the file had them)
  long fAttributes = 0;    // dataRefSelfReference...
  CDataSourceRef fSource;  // null when it cannot be reached
};

class CQTTrack;
class CQTMovie;

class CQTMedia : public CReferenced {
 public:
  explicit CQTMedia(CQTTrack* track);
  ~CQTMedia();

  TimeValue Duration() const;
  long SampleCount() const;
  bool HasCharacteristic(OSType characteristic) const;

  CQTTrack* fTrack;
  OSType fType = 0;
  TimeScale fTimeScale = kTLQTDefaultMovieTimeScale;
  short fLanguage = 0;
  short fQuality = 0;
  UInt32 fCreation = 0;
  UInt32 fModification = 0;
  std::string fHandlerName;  // empty: "<type> Media Handler"
  OSType fManufacturer = 0;
  std::vector<Handle> fDescriptions;  // owned sample description handles, machine byte order
  std::vector<CMediaDataRef> fDataRefs;
  CSampleTable fSamples;
  CQTUserData fUserData;
  CBytes fInputMap;  // the bytes of the media's input map (an atom container); empty: none
  // Media handler state read from the file: graphics mode and operation colour (video), balance
  // (sound).
  short fGraphicsMode = 0x40;  // ditherCopy
  RGBColor fOpColor = {0x8000, 0x8000, 0x8000};
  short fBalance = 0;
  bool fEditing = false;  // between BeginMediaEdits and EndMediaEdits
  // Text handler state: the sample data for the next text sample (TextMediaSetTextSampleData),
  // and the last highlight asked for (TextMediaHiliteTextSample).
  struct CTextNext {
    bool fHasEncoding = false;
    UInt32 fEncoding = 0;
    bool fHasDropOffset = false;
    Point fDropOffset = {0, 0};
    bool fHasTransparency = false;
    short fTransparency = 0;
  } fTextNext;
  TimeValue fHiliteTime = -1;
  short fHiliteStart = 0;
  short fHiliteEnd = 0;
  RGBColor fHiliteColor = {0, 0, 0};
  // Time-code handler state: the display flags and how the time code is shown.
  long fTimeCodeFlags = 0;
  struct CTimeCodeText {
    short fFont = 0;
    short fFace = 0;
    short fSize = 12;
    RGBColor fFore = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor fBack = {0, 0, 0};
  } fTimeCodeText;
  // Playback: the media's play hints and the sound output its handler plays to (sound media).
  long fPlayHints = 0;
  Component fSoundOutput = nullptr;
};

class CQTTrack : public CReferenced {
 public:
  explicit CQTTrack(CQTMovie* movie);
  ~CQTTrack();

  TimeValue Duration() const;

  CQTMovie* fMovie;
  long fID = 0;
  bool fEnabled = true;
  long fUsage = trackUsageInMovie | trackUsageInPreview | trackUsageInPoster;
  Fixed fWidth = 0;
  Fixed fHeight = 0;
  short fVolume = 0;
  short fLayer = 0;
  short fAlternateGroup = 0;
  MatrixRecord fMatrix;
  UInt32 fCreation = 0;
  UInt32 fModification = 0;
  CQTUserData fUserData;
  std::vector<std::pair<OSType, std::vector<long>>> fReferences;  // type -> track ids (0: empty slot)
  std::unique_ptr<CQTMedia> fMedia;
  std::vector<CEdit> fEdits;
  // The graphics world MoviesTask draws the track into (SetTrackGWorld); null: the movie's.
  CGrafPtr fGWorld = nullptr;
  GDHandle fGDevice = nullptr;
  // Load settings: preload time and duration, preload flags, default play hints.
  TimeValue fPreloadTime = 0;
  TimeValue fPreloadDuration = 0;
  long fPreloadFlags = 0;
  long fDefaultHints = 0;
};

class CQTMovie : public CReferenced {
 public:
  CQTMovie();
  ~CQTMovie();

  TimeValue Duration() const;
  CQTTrack* TrackWithID(long id) const;
  // The natural bounds as Fixed (left, top, right, bottom).
  FixedRect NaturalBounds() const;

  TimeScale fTimeScale = kTLQTDefaultMovieTimeScale;
  Fixed fRate = 0;
  Fixed fPreferredRate = fixed1;
  short fPreferredVolume = kFullVolume;
  short fVolume = kFullVolume;
  TimeValue fCurrentTime = 0;
  TimeValue fSelectionTime = 0;
  TimeValue fSelectionDuration = 0;
  TimeValue fActiveStart = -1;
  TimeValue fActiveDuration = 0;
  TimeValue fPreviewTime = 0;
  TimeValue fPreviewDuration = 0;
  TimeValue fPosterTime = 0;
  UInt32 fCreation = 0;
  UInt32 fModification = 0;
  MatrixRecord fMatrix;
  CQTUserData fUserData;
  std::vector<std::unique_ptr<CQTTrack>> fTracks;
  long fNextTrackID = 1;
  OSType fDefaultDataRefType = 0;
  CBytes fDefaultDataRef;
  bool fHasDefaultDataRef = false;
  MovieProgressUPP fProgressProc = nullptr;
  long fProgressRefcon = 0;
  long fPlayHints = 0;
  bool fActive = false;
  CGrafPtr fPort = nullptr;
  GDHandle fDevice = nullptr;
  RgnHandle fDisplayClip = nullptr;  // the movie's own copy; null: none
  // The data the movie was read from (its samples' self references point here), held as long as
  // the movie lives, so that a movie file stays open while its movie does; null for a new movie.
  CDataSourceRef fSource;
  // Playback outside a controller (MoviePlayback.cpp): the video output it plays on and the
  // clock that times it (null: the screen, its own clock).
  ComponentInstance fVideoOutput = nullptr;
  Component fMasterClock = nullptr;
};

// ---- lookups of the API's references (null when not live) ----
CQTMovie* AsMovie(Movie m);
CQTTrack* AsTrack(Track t);
CQTMedia* AsMedia(Media m);
CQTUserData* AsUserData(UserData u);
inline Movie ToRef(CQTMovie* m) { return reinterpret_cast<Movie>(m->fToken); }
inline Track ToRef(CQTTrack* t) { return reinterpret_cast<Track>(t->fToken); }
inline Media ToRef(CQTMedia* m) { return reinterpret_cast<Media>(m->fToken); }
inline UserData ToRef(CQTUserData* u) { return reinterpret_cast<UserData>(u->fToken); }
long LiveMovieCount();
// Every live movie, in no particular order.
std::vector<Movie> LiveMovies();

// The media of a media handler reference (GetMediaHandler); null for any other value.
CQTMedia* MediaOfHandler(MediaHandler mh);

// ---- playback (MoviePlayback.cpp) ----
// A playing movie stopped at the start (atStop false) or end of what it plays: fires the
// extremes callbacks of its time base armed for that end.
void MovieReachedExtreme(CQTMovie* movie, bool atStop);
// A movie read from data (the scrap, a handle) made live: active as the flags say, in the
// current port.
Movie AdoptReadMovie(std::unique_ptr<CQTMovie> movie, short newMovieFlags);
// Moves playing movies on for a MoviesTask (every live movie for null).
void MoviesTaskTime(Movie theMovie);
// Forgets the configuration dialog answers queued (VideoOutput.cpp).
void ResetVideoOutputConfigurations();
// The ticks a video output's clock moves a movie at each MoviesTask (-1: not a clock).
long ClockTicks(Component clock);

// ---- helpers shared by the calls ----
// Records the call's result for GetMoviesError and answers it.
OSErr Result(OSErr err);
// The clock for creation and modification times (seconds since 1904).
UInt32 NowSeconds();
// value from one time scale to another, rounded to the nearest (halves away from zero) and kept
// within 64 bits.
SInt64 ConvertTime(SInt64 value, TimeScale from, TimeScale to);
// Copies bytes into a caller's handle (resized); the Memory Manager's error.
OSErr BytesToHandle(const void* bytes, size_t size, Handle h);
// A new handle holding the bytes (null and an error when it cannot be made).
OSErr NewHandleWith(const void* bytes, size_t size, Handle* h);
// The bytes of a handle.
CBytes HandleBytes(Handle h);

// Runs body, turning an exhausted heap (or a container asked for more than it can hold) into
// memFullErr, so that no exception leaves a call.
template <typename Body>
OSErr Guarded(Body body) {
  try {
    return body();
  } catch (const std::exception&) {
    return memFullErr;
  }
}

// ---- the movie file reader (MovieFileReader.cpp) ----
// Reads the movie held by the data (a movie file's layout: top-level atoms, one of them the
// movie atom). Every size and count is checked against its atom and the data before use.
OSErr ReadMovie(const CDataSourceRef& source, std::unique_ptr<CQTMovie>* movie);
// Reads a user data atom's contents into a list (sizes checked; a 32-bit zero ends the list).
OSErr ReadUserDataList(const UInt8* bytes, size_t size, CQTUserData* list);

// ---- edits ----
// Time into an edit in the movie's scale to time into its media, and back, at the edit's rate,
// rounded to the nearest and kept within 2^40 either way. An edit of rate 0 shows one instant
// of its media for its whole duration: no media time is reached from it, and any media time
// after its start lies beyond its end.
SInt64 EditTrackToMedia(SInt64 into, Fixed rate, TimeScale movieScale, TimeScale mediaScale);
SInt64 EditMediaToTrack(SInt64 into, Fixed rate, TimeScale movieScale, TimeScale mediaScale);

// ---- sample descriptions in the machine's byte order (SampleDescriptions.cpp) ----
// Swaps the fields of a description of a media type between file order (big-endian) and the
// machine's: the common head for every type, the whole record for 'vide', 'soun' and 'text'.
// Fields beyond the bytes given are left alone.
void SwapDescriptionFromFile(OSType mediaType, UInt8* bytes, size_t size);
void SwapDescriptionToFile(OSType mediaType, UInt8* bytes, size_t size);

}  // namespace tlqt
