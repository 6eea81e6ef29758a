// The Movie Toolbox's model objects, the registry of live references and shared helpers.
#include "MovieModel.h"

#include <time.h>

#include <cstring>
#include <unordered_set>

namespace tlqt {

namespace {

// The live objects of each kind: a reference is followed only when it is found here.
std::unordered_set<const void*>& LiveMovies() {
  static std::unordered_set<const void*> set;
  return set;
}
std::unordered_set<const void*>& LiveTracks() {
  static std::unordered_set<const void*> set;
  return set;
}
std::unordered_set<const void*>& LiveMedia() {
  static std::unordered_set<const void*> set;
  return set;
}
std::unordered_set<const void*>& LiveUserData() {
  static std::unordered_set<const void*> set;
  return set;
}

UInt32 gClockSeconds = 0;  // 0: the real clock

// Seconds between 1 January 1904 and 1 January 1970.
constexpr SInt64 kUnixToMacEpoch = 2082844800;

bool Empty(const FixedRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

// ---- user data ----
CQTUserData::CQTUserData() { LiveUserData().insert(static_cast<UserDataRecord*>(this)); }
CQTUserData::~CQTUserData() { LiveUserData().erase(static_cast<UserDataRecord*>(this)); }

// ---- media ----
CQTMedia::CQTMedia(CQTTrack* track) : fTrack(track) {
  fCreation = fModification = NowSeconds();
  LiveMedia().insert(static_cast<MediaType*>(this));
}

CQTMedia::~CQTMedia() {
  LiveMedia().erase(static_cast<MediaType*>(this));
  for (Handle h : fDescriptions) DisposeHandle(h);
}

TimeValue CQTMedia::Duration() const {
  SInt64 total = 0;
  for (const CSampleRun& run : fRuns) total += SInt64(run.fDuration) * run.fCount;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : TimeValue(total);
}

long CQTMedia::SampleCount() const {
  SInt64 total = 0;
  for (const CSampleRun& run : fRuns) total += run.fCount;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : long(total);
}

bool CQTMedia::HasCharacteristic(OSType characteristic) const {
  switch (fType) {
    case VideoMediaType:
      return characteristic == VisualMediaCharacteristic || characteristic == kCharacteristicHasVideoFrameRate;
    case TextMediaType:
    case MovieMediaType:
      return characteristic == VisualMediaCharacteristic;
    case SoundMediaType:
      return characteristic == AudioMediaCharacteristic;
    default:
      return false;
  }
}

// ---- tracks ----
CQTTrack::CQTTrack(CQTMovie* movie) : fMovie(movie) {
  SetIdentityMatrix(&fMatrix);
  fCreation = fModification = NowSeconds();
  LiveTracks().insert(static_cast<TrackType*>(this));
}

CQTTrack::~CQTTrack() {
  fMedia.reset();
  LiveTracks().erase(static_cast<TrackType*>(this));
}

TimeValue CQTTrack::Duration() const {
  SInt64 total = 0;
  for (const CEdit& edit : fEdits) total += edit.fDuration;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : TimeValue(total);
}

// ---- movies ----
CQTMovie::CQTMovie() {
  SetIdentityMatrix(&fMatrix);
  fCreation = fModification = NowSeconds();
  LiveMovies().insert(static_cast<MovieType*>(this));
}

CQTMovie::~CQTMovie() {
  fTracks.clear();
  LiveMovies().erase(static_cast<MovieType*>(this));
}

TimeValue CQTMovie::Duration() const {
  TimeValue longest = 0;
  for (const auto& track : fTracks) {
    const TimeValue d = track->Duration();
    if (d > longest) longest = d;
  }
  return longest;
}

CQTTrack* CQTMovie::TrackWithID(long id) const {
  for (const auto& track : fTracks)
    if (track->fID == id) return track.get();
  return nullptr;
}

FixedRect CQTMovie::NaturalBounds() const {
  FixedRect bounds = {0, 0, 0, 0};
  for (const auto& track : fTracks) {
    if (!track->fEnabled || !track->fMedia || !track->fMedia->HasCharacteristic(VisualMediaCharacteristic))
      continue;
    if (track->fWidth <= 0 || track->fHeight <= 0) continue;
    FixedRect box = {0, 0, track->fWidth, track->fHeight};
    TransformFixedRect(&track->fMatrix, &box, nullptr);
    if (Empty(box)) continue;
    if (Empty(bounds)) {
      bounds = box;
      continue;
    }
    if (box.left < bounds.left) bounds.left = box.left;
    if (box.top < bounds.top) bounds.top = box.top;
    if (box.right > bounds.right) bounds.right = box.right;
    if (box.bottom > bounds.bottom) bounds.bottom = box.bottom;
  }
  return bounds;
}

// ---- lookups ----
CQTMovie* AsMovie(Movie m) {
  MovieType* p = m;
  return p && LiveMovies().count(p) ? static_cast<CQTMovie*>(p) : nullptr;
}
CQTTrack* AsTrack(Track t) {
  TrackType* p = t;
  return p && LiveTracks().count(p) ? static_cast<CQTTrack*>(p) : nullptr;
}
CQTMedia* AsMedia(Media m) {
  MediaType* p = m;
  return p && LiveMedia().count(p) ? static_cast<CQTMedia*>(p) : nullptr;
}
CQTUserData* AsUserData(UserData u) {
  UserDataRecord* p = u;
  return p && LiveUserData().count(p) ? static_cast<CQTUserData*>(p) : nullptr;
}
long LiveMovieCount() { return long(LiveMovies().size()); }

// ---- helpers ----
OSErr Result(OSErr err) {
  TLQT_SetMoviesError(err);
  return err;
}

UInt32 NowSeconds() {
  if (gClockSeconds != 0) return gClockSeconds;
  return UInt32(SInt64(::time(nullptr)) + kUnixToMacEpoch);
}

SInt64 ConvertTime(SInt64 value, TimeScale from, TimeScale to) {
  if (from == to || from <= 0 || to <= 0) return value;
  // |value| * to fits in 64 bits for 32-bit values and scales; larger values divide first.
  const bool negative = value < 0;
  const UInt64 magnitude = negative ? UInt64(-(value + 1)) + 1 : UInt64(value);
  UInt64 result;
  if (magnitude <= 0xFFFFFFFFull) {
    result = (magnitude * UInt64(to) + UInt64(from) / 2) / UInt64(from);
  } else {
    const UInt64 whole = magnitude / UInt64(from), rest = magnitude % UInt64(from);
    result = whole * UInt64(to) + (rest * UInt64(to) + UInt64(from) / 2) / UInt64(from);
  }
  if (result > 0x7FFFFFFFFFFFFFFFull) result = 0x7FFFFFFFFFFFFFFFull;
  return negative ? -SInt64(result) : SInt64(result);
}

OSErr BytesToHandle(const void* bytes, size_t size, Handle h) {
  if (!h) return nilHandleErr;
  if (size > 0x7FFFFFFF) return memFullErr;
  SetHandleSize(h, Size(size));
  const OSErr err = MemError();
  if (err != noErr) return err;
  if (GetHandleSize(h) != Size(size)) return memFullErr;
  if (size) std::memcpy(*h, bytes, size);
  return noErr;
}

OSErr NewHandleWith(const void* bytes, size_t size, Handle* h) {
  *h = nullptr;
  if (size > 0x7FFFFFFF) return memFullErr;
  Handle made = NewHandle(Size(size));
  if (!made) return MemError() != noErr ? MemError() : OSErr(memFullErr);
  if (size) std::memcpy(*made, bytes, size);
  *h = made;
  return noErr;
}

CBytes HandleBytes(Handle h) {
  if (!h || !*h) return CBytes();
  const Size size = GetHandleSize(h);
  if (size <= 0) return CBytes();
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  return CBytes(p, p + size);
}

}  // namespace tlqt

using namespace tlqt;

void TLQT_SetClockSeconds(unsigned long secondsSince1904) { gClockSeconds = UInt32(secondsSince1904); }

long TLQT_LiveMovieCount(void) { return LiveMovieCount(); }
