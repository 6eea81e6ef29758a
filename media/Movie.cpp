// The movie object: its life, its data reference, its progress procedure, its natural size and
// its per-track attribute caches.
#include "Movie.h"

#include <string.h>

#include <new>

#include "Aliases.h"
#include "DynArray.h"
#include "FixMath.h"
#include "FourD.h"
#include "HandleUtils.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "PStrings.h"
#include "Resources.h"
#include "ScopeGuards.h"
#include "TavlinPlug.h"

namespace {

// A cache item: the track id, then the track's record.
template <class Record>
struct CacheItem {
  // The key is the track's ID and not its index, because indexes shift when another track is
  // deleted.
  SInt32 trackID;
  Record record;
};

// Gives both the starting value of the static default and the value LoadDefaultAttributes falls
// back on when the resources cannot be read.
TextTrackAttributes BuiltInTextAttributes() {
  TextTrackAttributes a = {};
#ifdef _WIN32
  CopyC2PStr("MS Sans Serif", a.fontName);
#else
  CopyC2PStr("Geneva", a.fontName);
#endif
  a.size = 9;
  a.face = 0;
  a.justification = 0;
  a.box = Rect{-1, -1, -1, -1};
  a.textColor = 0;
  a.backColor = 0xFFFFFF;
  a.hiliteColor = kSystemHiliteColor;
  a.dropOffsetV = 6;
  a.dropOffsetH = 6;
  a.dropTransparency = 127;
  return a;
}

// The initializer is positional and follows the field order in Movie.h: background, display
// format, codec, quality, depth. Quality 512 is the middle of the range 0 to 1024.
VideoTrackAttributes BuiltInVideoAttributes() { return VideoTrackAttributes{0, 6, 'jpeg', 512, 0}; }

MovieTrackAttributes BuiltInMovieTrackAttributes() {
  return MovieTrackAttributes{'fill', 0x777777, Rect{-1, -1, -1, -1}};
}

// A time scale of 2997 with a frame duration of 100 gives 2997 / 100 = 29.97 frames a second,
// counted as 30 to the second.
TimeCodeTrackAttributes BuiltInTimeCodeTrackAttributes() { return TimeCodeTrackAttributes{3, 2997, 100, 30}; }

// The fields of a 'TTxA' resource (copied as they lie, like the record they came from).
enum {
  // Read as 16 bits, so bytes 2 and 3 are skipped. The last field ends at byte 26 of the 28.
  kTTxAStyleID = 0,
  kTTxAJustification = 4,
  kTTxATextColor = 8,
  kTTxABackColor = 12,
  kTTxAHiliteColor = 16,
  kTTxADropOffsetV = 20,
  kTTxADropOffsetH = 22,
  kTTxATransparency = 24,
};
// The fields of a 'Styl' resource.
enum { kStylFontName = 34, kStylSize = 100, kStylFace = 101 };

template <class T>
T FieldAt(const UInt8* bytes, size_t offset) {
  // Copying the bytes avoids a misaligned read through a cast pointer. Nothing is checked here, so
  // the caller must know that offset plus the size of T lies inside the buffer.
  T value;
  memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// The text defaults of the plug-in's resource file, all or nothing: a 28-byte 'TTxA' and the
// 238-byte 'Styl' it names. The current resource file is the plug-in's.
bool ReadTextDefaults(TextTrackAttributes* out) {
  Handle texts = Get1Resource('TTxA', kTavlinDefaultsResID);
  if (texts == nullptr) return false;
  bool done = false;
  // The exact size is required because the fixed offsets used below are not checked one by one.
  if (GetHandleSize(texts) == kTextDefaultsResSize && *texts != nullptr) {
    UInt8 ttxa[kTextDefaultsResSize];
    // Works on a stack copy because loading the 'Styl' resource next can move memory, which would
    // leave a pointer taken from *texts stale.
    memcpy(ttxa, *texts, sizeof ttxa);
    Handle style = Get1Resource('Styl', FieldAt<SInt16>(ttxa, kTTxAStyleID));
    if (style != nullptr) {
      if (GetHandleSize(style) == kTextStyleResSize && *style != nullptr) {
        // This pointer goes straight into an unlocked handle, so nothing that may allocate or move
        // memory can be called until the last read through it.
        const UInt8* styl = reinterpret_cast<const UInt8*>(*style);
        // Filled in locally and copied to *out when complete, so a missing or wrong-sized resource
        // leaves the caller's built-in defaults whole.
        TextTrackAttributes a = {};
        // Clamped to what a Str63 can hold: a length byte of 70 is stored as 63 and the rest of
        // the name is dropped.
        const UInt8 nameLength = styl[kStylFontName] < 63 ? styl[kStylFontName] : 63;
        a.fontName[0] = nameLength;
        memcpy(a.fontName + 1, styl + kStylFontName + 1, nameLength);
        a.size = styl[kStylSize];
        a.face = styl[kStylFace];
        a.justification = FieldAt<SInt32>(ttxa, kTTxAJustification);
        a.box = Rect{-1, -1, -1, -1};
        a.textColor = FieldAt<SInt32>(ttxa, kTTxATextColor);
        a.backColor = FieldAt<SInt32>(ttxa, kTTxABackColor);
        a.hiliteColor = FieldAt<SInt32>(ttxa, kTTxAHiliteColor);
        a.dropOffsetV = FieldAt<SInt16>(ttxa, kTTxADropOffsetV);
        a.dropOffsetH = FieldAt<SInt16>(ttxa, kTTxADropOffsetH);
        a.dropTransparency = FieldAt<SInt16>(ttxa, kTTxATransparency);
        *out = a;
        done = true;
      }
      ReleaseResource(style);
    }
  }
  ReleaseResource(texts);
  return done;
}

// The video defaults of the plug-in's resource file: a 20-byte 'TVdA'.
bool ReadVideoDefaults(VideoTrackAttributes* out) {
  Handle video = Get1Resource('TVdA', kTavlinDefaultsResID);
  if (video == nullptr) return false;
  bool done = false;
  if (GetHandleSize(video) == kVideoDefaultsResSize && *video != nullptr) {
    // The record and the resource are both 20 bytes, the first by the assertion in Movie.h and the
    // second by the test above, so the copy fills the record exactly.
    memcpy(out, *video, sizeof *out);
    done = true;
  }
  ReleaseResource(video);
  return done;
}

// The built-in values go in first and the resources then overwrite them. The readers' results can
// be ignored, since a failed read leaves its default untouched. Movie and time-code tracks have no
// resource and keep the built-in values.
void LoadDefaultAttributes() {
  CMovie::fDefaultTextTrackAttributes = BuiltInTextAttributes();
  CMovie::fDefaultVideoTrackAttributes = BuiltInVideoAttributes();
  CMovie::fDefaultMovieTrackAttributes = BuiltInMovieTrackAttributes();
  CMovie::fDefaultTimeCodeTrackAttributes = BuiltInTimeCodeTrackAttributes();
  // Must stay in scope for both reads, because Get1Resource looks in the current resource file
  // alone.
  SResFileSetter plugInFile(FourD::fPackageResFile);
  ReadTextDefaults(&CMovie::fDefaultTextTrackAttributes);
  ReadVideoDefaults(&CMovie::fDefaultVideoTrackAttributes);
}

// The index (from 1) of the track's item, 0 when it has none.
template <class Record>
long FindItem(CDynArray* cache, long trackID, CacheItem<Record>* item) {
  // The search is linear and stops at the first index the array refuses. When it answers 0, *item
  // may still hold another track's record, so callers must test the result before using it.
  for (long n = 1; cache->GetNthItem(n, item) == noErr; n++)
    if (item->trackID == trackID) return n;
  return 0;
}

template <class Record>
void GetAttributes(CDynArray* cache, long trackID, const Record& defaults, Record* out) {
  if (out == nullptr) return;
  CacheItem<Record> item;
  // A missing cache, as after Destroy or an Initialize that failed early, is treated like a track
  // without a record.
  if (cache != nullptr && FindItem(cache, trackID, &item) != 0) *out = item.record;
  else *out = defaults;
}

template <class Record>
OSErr SetAttributes(CDynArray* cache, long trackID, const Record* in) {
  // Without a cache there is nowhere to keep the record, and this counts as success. The test
  // comes before the one for null attributes, so those are accepted too in that case.
  if (cache == nullptr) return noErr;
  if (in == nullptr) return paramErr;
  CacheItem<Record> found;
  const long n = FindItem(cache, trackID, &found);
  CacheItem<Record> item = {};
  item.trackID = (SInt32)trackID;
  item.record = *in;
  // Replacing in place keeps the rule that a track has at most one item, which FindItem relies on
  // because it answers the first match.
  return n != 0 ? cache->SetNthItem(n, &item) : cache->AppendItem(&item);
}

template <class Record>
OSErr SynchAttributes(CDynArray* cache, Movie movie, OSType mediaType, const Record& defaults) {
  if (cache == nullptr || movie == nullptr) return noErr;
  CacheItem<Record> item;
  // Runs from the end because removing an item moves the later ones down. Going forward, removing
  // item 2 would make item 3 the new item 2, and the loop would step over it.
  for (long n = cache->GetCount(); n >= 1; n--) {
    if (cache->GetNthItem(n, &item) != noErr) continue;
    Track track = GetMovieTrack(movie, item.trackID);
    if (track == nullptr || MediaTypeOf(track) != mediaType) cache->RemoveItem(n);
  }
  const long tracks = GetMovieTrackCount(movie);
  for (long i = 1; i <= tracks; i++) {
    Track track = GetMovieIndTrack(movie, i);
    if (track == nullptr || MediaTypeOf(track) != mediaType) continue;
    const long trackID = GetTrackID(track);
    // A track that already has a record keeps it, so values stored with SetAttributes survive a
    // synchronization.
    if (FindItem(cache, trackID, &item) != 0) continue;
    CacheItem<Record> added = {};
    added.trackID = (SInt32)trackID;
    // This is a copy of the default as it stands now; a later change of the default does not reach
    // tracks that already have an item.
    added.record = defaults;
    OSErr err = cache->AppendItem(&added);
    // The items added so far stay, and a later call goes on with the tracks still missing.
    if (err != noErr) return err;
  }
  return noErr;
}

void DeleteCache(CDynArray** cache) {
  // Deleting null does nothing, and clearing the pointer afterwards lets Destroy run again on the
  // same object.
  delete *cache;
  *cache = nullptr;
}

const char* ProgressTitle(short operation) {
  switch (operation) {
    case progressOpFlatten: return "Saving Self-Contained Movie";
    case progressOpInsertTrackSegment: return "Pasting Track";
    case progressOpInsertMovieSegment:
    case progressOpPaste: return "Pasting Movie";
    case progressOpAddMovieSelection: return "Adding Movie";
    case progressOpCopy: return "Copying Movie";
    case progressOpCut: return "Cutting Movie";
    case progressOpLoadMovieIntoRam: return "Loading Movie";
    case progressOpLoadTrackIntoRam: return "Loading Track";
    case progressOpLoadMediaIntoRam: return "Loading Media";
    case progressOpImportMovie: return "Importing Movie";
    case progressOpExportMovie: return "Exporting Movie";
    // An operation not listed shows an empty title; the progress itself is still reported.
    default: return "";
  }
}

}  // namespace

MovieProgressUPP CMovie::fProgressProc = nullptr;
ErrorUPP CMovie::fErrorProc = nullptr;
// The four defaults are usable from program start, and they stay at these values when QuickTime
// fails to start and InitCMovie returns early.
TextTrackAttributes CMovie::fDefaultTextTrackAttributes = BuiltInTextAttributes();
VideoTrackAttributes CMovie::fDefaultVideoTrackAttributes = BuiltInVideoAttributes();
MovieTrackAttributes CMovie::fDefaultMovieTrackAttributes = BuiltInMovieTrackAttributes();
TimeCodeTrackAttributes CMovie::fDefaultTimeCodeTrackAttributes = BuiltInTimeCodeTrackAttributes();

// ---- life ----

CMovie::CMovie()
    : fMovie(nullptr),
      fResID(0),
      fDataRefType(0),
      fDataRef(nullptr),
      fArea(nullptr),
      fTextAttributes(nullptr),
      fVideoAttributes(nullptr),
      fMovieTrackAttributes(nullptr),
      fTimeCodeAttributes(nullptr),
      fProgress{nullptr, 0} {}

// Inside a destructor a virtual call reaches this class's own version, so an override of Destroy
// in a derived class is not run from here.
CMovie::~CMovie() { Destroy(); }

// Expects an object whose fields are still empty, since the cache pointers are overwritten without
// being freed. The movie is stored before anything can fail, so after an error Destroy disposes of
// it together with whatever was made up to then.
OSErr CMovie::Initialize(Movie movie, short resID, Handle dataRef, OSType dataRefType) {
  fMovie = movie;
  fResID = resID;
  fDataRefType = dataRefType;
  if (dataRef != nullptr) {
    OSErr err = CopyQTMLHandle(dataRef, &fDataRef);
    if (err != noErr) return err;
  }
  // Both arrays must list the caches in the same order. Each size fixes the item length of its
  // cache, so a mismatch would make FindItem read and write items of the wrong length.
  CDynArray** caches[] = {&fTextAttributes, &fVideoAttributes, &fMovieTrackAttributes, &fTimeCodeAttributes};
  const long sizes[] = {sizeof(CacheItem<TextTrackAttributes>), sizeof(CacheItem<VideoTrackAttributes>),
                        sizeof(CacheItem<MovieTrackAttributes>), sizeof(CacheItem<TimeCodeTrackAttributes>)};
  for (int i = 0; i < 4; i++) {
    *caches[i] = new (std::nothrow) CDynArray(sizes[i]);
    if (*caches[i] == nullptr) return memFullErr;
  }
  fArea = nullptr;
  // QuickTime keeps the address of fProgress and hands it back as the refcon of ProgressProc, so
  // the object must stay in place for as long as the movie exists. InitCMovie has to run first, or
  // the procedure set here is null.
  SetMovieProgressProc(movie, fProgressProc, (long)&fProgress);
  // The same constant is both value and mask, which turns this one hint on and leaves the movie's
  // other hints as they are.
  SetMoviePlayHints(movie, hintsAllowDynamicResize, hintsAllowDynamicResize);
  return noErr;
}

OSErr CMovie::Initialize(Movie movie, short resID) {
  fMovie = movie;  // owned from now on, also when what follows fails
  fResID = resID;
  // The memory that the movie's media will be kept in, and a 'hndl' reference holding it.
  SOwnedHandle storage(NewHandle(0));
  if (storage == nullptr) return MemError() != noErr ? MemError() : (OSErr)memFullErr;
  // PtrToHand needs the address of a plain Handle variable, which the guard object does not offer
  // directly.
  const Handle storageHandle = storage;
  SOwnedHandle dataRef;
  // The content of a 'hndl' reference is the value of another handle. What is copied here is
  // therefore the storage handle itself, sizeof(Handle) bytes, and not the data it holds.
  OSErr err = PtrToHand(&storageHandle, dataRef.Out(), sizeof storageHandle);
  if (err != noErr) return err;
  // This can fail after the reference was copied, for example when a cache cannot be allocated.
  // That is why fDataRef, and not err, decides below who frees the storage.
  err = Initialize(movie, resID, dataRef, HandleDataHandlerSubType);
  // From the moment the object holds its copy of the reference, Destroy disposes of the storage.
  if (fDataRef != nullptr) storage.Release();
  if (err == noErr) err = SetMovieDefaultDataRef(movie, dataRef, HandleDataHandlerSubType);
  return err;
}

// The movie goes before the storage handle because its media may live in that memory. Each pointer
// is cleared once its object is freed, so a second call, such as the destructor's after an
// explicit Destroy, finds nothing left to free.
void CMovie::Destroy() {
  CloseProgressDialog(&fProgress);
  if (fMovie != nullptr) DisposeMovie(fMovie);
  fMovie = nullptr;
  if (fDataRef != nullptr) {
    // The content is taken as a handle for a 'hndl' reference alone; in an alias or URL reference
    // the same bytes are ordinary data. The size test ensures there is a whole handle to read.
    if (fDataRefType == HandleDataHandlerSubType && GetHandleSize(fDataRef) >= (Size)sizeof(Handle) &&
        *fDataRef != nullptr) {
      Handle storage;
      memcpy(&storage, *fDataRef, sizeof storage);
      if (storage != nullptr) DisposeHandle(storage);
    }
    // Comes after the storage handle has been read out, since disposing of the reference first
    // would lose the sole copy held here.
    DisposeHandle(fDataRef);
  }
  fDataRef = nullptr;
  fDataRefType = 0;
  DeleteCache(&fTextAttributes);
  DeleteCache(&fVideoAttributes);
  DeleteCache(&fMovieTrackAttributes);
  DeleteCache(&fTimeCodeAttributes);
}

// ---- start and stop ----

void CMovie::InitCMovie() {
  // The registry is started even when QuickTime is not available, which matches DeinitCMovie,
  // where it is ended without a condition. After a startup error both procedures stay null.
  CMovieFactory::InitFactory();
  if (gTavlinPlug.GetQuickTimeStartupError() != 0) return;
  fProgressProc = NewMovieProgressUPP(&CMovie::ProgressProc);
  fErrorProc = NewErrorUPP(&CMovie::ErrorProc);
  SetMoviesErrorProc(fErrorProc, 0);
  LoadDefaultAttributes();
}

void CMovie::DeinitCMovie() {
  if (fErrorProc != nullptr) {
    // The toolbox must let go of the procedure before its UPP is disposed of, or the next error
    // would call through a freed pointer.
    SetMoviesErrorProc(nullptr, 0);
    DisposeErrorUPP(fErrorProc);
  }
  if (fProgressProc != nullptr) DisposeMovieProgressUPP(fProgressProc);
  fProgressProc = nullptr;
  fErrorProc = nullptr;
  CMovieFactory::DeinitFactory();
}

// ---- procedures given to QuickTime ----

OSErr CMovie::ProgressProc(Movie, short message, short operation, Fixed percentDone, long refcon) {
  // The refcon is the address of the movie's own fProgress, set in Initialize, so each movie
  // drives its own dialog state.
  ProgressState* state = reinterpret_cast<ProgressState*>(refcon);
  if (state == nullptr) return noErr;
  switch (message) {
    case movieProgressOpen:
      OpenProgressDialog(state);
      return noErr;
    case movieProgressUpdatePercent: {
      Str255 title;
      CopyC2PStr(ProgressTitle(operation), title);
      UpdateProgress(state, percentDone, title);
      Boolean cancelled = false;
      CheckProgressDialogEvents(state, &cancelled);
      // A result other than noErr makes the Movie Toolbox abandon the operation. Cancelling is
      // noticed during percent updates, as the other messages do not look at events.
      return cancelled ? (OSErr)userCanceledErr : (OSErr)noErr;
    }
    case movieProgressClose:
      CloseProgressDialog(state);
      return noErr;
    default:
      return noErr;
  }
}

void CMovie::ErrorProc(OSErr, long) {}

// ---- data reference and size ----

OSErr CMovie::GetDataRef(Handle* dataRef, OSType* dataRefType) {
  if (fDataRef == nullptr || fDataRefType == 0) {
    // The type output is cleared but *dataRef is left alone, so the caller must not use the handle
    // after this error.
    if (dataRefType != nullptr) *dataRefType = 0;
    return paramErr;
  }
  if (dataRef != nullptr) {
    // The type is written after the copy succeeds, so a failed copy leaves *dataRefType as the
    // caller had it.
    OSErr err = CopyQTMLHandle(fDataRef, dataRef);
    if (err != noErr) return err;
  }
  if (dataRefType != nullptr) *dataRefType = fDataRefType;
  return noErr;
}

OSErr CMovie::GetFileSpec(FSSpec* theSpec) {
  // The type test is what makes the cast below valid: the content of an 'alis' reference is an
  // alias record.
  if (theSpec == nullptr || fDataRefType != AliasDataHandlerSubType || fDataRef == nullptr) return paramErr;
  Boolean wasChanged = false;
  // With no file to start from, the search is not a relative one. ResolveAlias may update the
  // alias record in place, so fDataRef itself can change here; the flag saying so is not used.
  return ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(fDataRef), theSpec, &wasChanged);
}

void CMovie::GetDimensions(Fixed* width, Fixed* height) { GetMovieNaturalDimensionsFixed(fMovie, width, height); }

// ---- attribute caches ----

void CMovie::GetTextAttributes(long trackID, TextTrackAttributes* attributes) {
  GetAttributes(fTextAttributes, trackID, fDefaultTextTrackAttributes, attributes);
}
OSErr CMovie::SetTextAttributes(long trackID, const TextTrackAttributes* attributes) {
  return SetAttributes(fTextAttributes, trackID, attributes);
}
// After Destroy both the cache and fMovie are null, and the call answers noErr without doing
// anything.
OSErr CMovie::SynchTextAttributes() {
  return SynchAttributes(fTextAttributes, fMovie, TextMediaType, fDefaultTextTrackAttributes);
}

void CMovie::GetVideoAttributes(long trackID, VideoTrackAttributes* attributes) {
  GetAttributes(fVideoAttributes, trackID, fDefaultVideoTrackAttributes, attributes);
}
OSErr CMovie::SetVideoAttributes(long trackID, const VideoTrackAttributes* attributes) {
  return SetAttributes(fVideoAttributes, trackID, attributes);
}
OSErr CMovie::SynchVideoAttributes() {
  return SynchAttributes(fVideoAttributes, fMovie, VideoMediaType, fDefaultVideoTrackAttributes);
}

void CMovie::GetMovieTrackAttributes(long trackID, MovieTrackAttributes* attributes) {
  GetAttributes(fMovieTrackAttributes, trackID, fDefaultMovieTrackAttributes, attributes);
}
OSErr CMovie::SetMovieTrackAttributes(long trackID, const MovieTrackAttributes* attributes) {
  return SetAttributes(fMovieTrackAttributes, trackID, attributes);
}
OSErr CMovie::SynchMovieTrackAttributes() {
  return SynchAttributes(fMovieTrackAttributes, fMovie, MovieMediaType, fDefaultMovieTrackAttributes);
}

void CMovie::GetTimeCodeTrackAttributes(long trackID, TimeCodeTrackAttributes* attributes) {
  GetAttributes(fTimeCodeAttributes, trackID, fDefaultTimeCodeTrackAttributes, attributes);
}
OSErr CMovie::SetTimeCodeTrackAttributes(long trackID, const TimeCodeTrackAttributes* attributes) {
  return SetAttributes(fTimeCodeAttributes, trackID, attributes);
}
OSErr CMovie::SynchTimeCodeTrackAttributes() {
  return SynchAttributes(fTimeCodeAttributes, fMovie, TimeCodeMediaType, fDefaultTimeCodeTrackAttributes);
}

// ---- natural size ----

void UnionFixedRect(const FixedRect* a, const FixedRect* b, FixedRect* out) {
  if (a == nullptr || b == nullptr || out == nullptr) return;
  auto empty = [](const FixedRect& r) { return r.left >= r.right || r.top >= r.bottom; };
  // Built in a local so that out may be the same rectangle as a or b, as in
  // GetMovieNaturalDimensionsFixed, which accumulates into total.
  FixedRect result;
  if (!empty(*a) && !empty(*b)) {
    result.left = a->left < b->left ? a->left : b->left;
    result.top = a->top < b->top ? a->top : b->top;
    result.right = a->right > b->right ? a->right : b->right;
    result.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
  } else {
    // An empty rectangle must not pull the union towards its corner: {0, 0, 0, 0} joined with a
    // box from 10 to 110 gives 10 to 110, not 0 to 110. When both are empty the answer is b.
    result = !empty(*a) ? *a : *b;
  }
  *out = result;
}

void GetMovieNaturalDimensionsFixed(Movie movie, Fixed* width, Fixed* height) {
  FixedRect total = {0, 0, 0, 0};
  // The index counts within the enabled visual tracks and not all tracks, so the first null track
  // marks the end. A null movie skips the loop and gives a size of 0 by 0.
  for (long index = 1; movie != nullptr; index++) {
    Track track = GetMovieIndTrackType(movie, index, VisualMediaCharacteristic,
                                       movieTrackCharacteristic | movieTrackEnabledOnly);
    if (track == nullptr) break;
    Fixed w = 0, h = 0;
    GetTrackDimensions(track, &w, &h);
    if (w <= 0 || h <= 0) continue;
    FixedRect box = {0, 0, w, h};
    MatrixRecord matrix;
    // Starts from identity so that the box keeps its place if GetTrackMatrix does not fill in the
    // matrix.
    SetIdentityMatrix(&matrix);
    GetTrackMatrix(track, &matrix);
    // The box becomes the upright bounds of the transformed track, so a rotated track counts with
    // the larger area it covers.
    TransformFixedRect(&matrix, &box, nullptr);
    UnionFixedRect(&total, &box, &total);
  }
  // Measures the extent of the union, not its distance from the origin. A 320 by 240 track moved
  // to (100, 50) gives 320 by 240 alone; a 100 by 100 track at (0, 0) added to it makes the result
  // 420 by 290.
  if (width != nullptr) *width = total.right - total.left;
  if (height != nullptr) *height = total.bottom - total.top;
}

void GetMovieNaturalDimensionsLong(Movie movie, long* width, long* height) {
  Fixed w = 0, h = 0;
  GetMovieNaturalDimensionsFixed(movie, &w, &h);
  // Fix2Long rounds to the nearest whole number, so a width of 319.75 is answered as 320.
  if (width != nullptr) *width = Fix2Long(w);
  if (height != nullptr) *height = Fix2Long(h);
}
