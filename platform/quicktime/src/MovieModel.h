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

// A file's data fork, opened for each read.
CDataSourceRef NewFileSource(const FSSpec& theSpec);
// The bytes of a Memory Manager handle owned by someone else (checked to be alive at each read).
CDataSourceRef NewHandleSource(Handle h);
// Bytes kept by the source itself (the body of a URL).
CDataSourceRef NewMemorySource(CBytes bytes);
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
  std::vector<CSampleRun> fRuns;
  CQTUserData fUserData;
  // Media handler state read from the file: graphics mode and operation colour (video), balance
  // (sound).
  short fGraphicsMode = 0x40;  // ditherCopy
  RGBColor fOpColor = {0x8000, 0x8000, 0x8000};
  short fBalance = 0;
  bool fEditing = false;  // between BeginMediaEdits and EndMediaEdits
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
  // The data the movie was read from (its samples' self references point here); null for a new
  // movie.
  CDataSourceRef fSource;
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

// ---- media edits (MediaEdits.cpp) ----
// Adds samples at the end of a media's table, joining them to its last run when they continue it.
void AppendRun(CQTMedia* media, const CSampleRun& run);

// ---- sample descriptions in the machine's byte order (SampleDescriptions.cpp) ----
// Swaps the fields of a description of a media type between file order (big-endian) and the
// machine's: the common head for every type, the whole record for 'vide', 'soun' and 'text'.
// Fields beyond the bytes given are left alone.
void SwapDescriptionFromFile(OSType mediaType, UInt8* bytes, size_t size);
void SwapDescriptionToFile(OSType mediaType, UInt8* bytes, size_t size);

}  // namespace tlqt
