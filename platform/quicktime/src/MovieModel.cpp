// The Movie Toolbox's model objects, the registry of live references and shared helpers.
#include "MovieModel.h"
#include "QuickTimeTesting.h"

#include <math.h>
#include <time.h>

#include <cstring>
#include <unordered_map>

namespace tlqt {

namespace {

// The live objects of each kind by token: a reference is followed only when it is found here.
std::unordered_map<uintptr_t, CReferenced*>& Live(CReferenced::EKind kind) {
  // One map for each kind, made at the first call, so a token of one kind is never found under
  // another.
  static std::unordered_map<uintptr_t, CReferenced*> live[CReferenced::kKinds];
  return live[kind];
}

// Tokens look like addresses (aligned, far from 0) but are only numbers; they wrap after
// a billion objects.
uintptr_t gNextToken = 0x00100000;

// The counter moves on before it is answered, so the first token is 0x00100004. Where uintptr_t
// has 32 bits, 0xFFFFFFFC + 4 gives 0, which is sent back to 0x00100004; null is thus never a
// token.
uintptr_t NewToken() {
  gNextToken += 4;
  if (gNextToken < 0x00100000) gNextToken = 0x00100004;
  return gNextToken;
}

// The reference is only compared as a number, never followed. The cast is unchecked: T has to be
// the class that registers itself under this kind.
template <typename T>
T* Find(const void* ref, CReferenced::EKind kind) {
  auto& live = Live(kind);
  auto it = live.find(reinterpret_cast<uintptr_t>(ref));
  return it == live.end() ? nullptr : static_cast<T*>(it->second);
}

UInt32 gClockSeconds = 0;  // 0: the real clock

// Seconds between 1 January 1904 and 1 January 1970.
constexpr SInt64 kUnixToMacEpoch = 2082844800;

bool Empty(const FixedRect& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

// ---- references ----
CReferenced::CReferenced(EKind kind) : fKind(kind), fToken(NewToken()) { Live(kind)[fToken] = this; }

// Runs after the derived destructor's body and members, so a dying object can still be looked up
// while it takes its parts down. The destructor is not virtual: delete objects through their own
// class.
CReferenced::~CReferenced() { Live(fKind).erase(fToken); }

// ---- media ----
CQTMedia::CQTMedia(CQTTrack* track) : CReferenced(kMedia), fTrack(track) { fCreation = fModification = NowSeconds(); }

CQTMedia::~CQTMedia() {
  for (Handle h : fDescriptions) DisposeHandle(h);
}

TimeValue CQTMedia::Duration() const { return fSamples.Duration(); }

long CQTMedia::SampleCount() const { return fSamples.Count(); }

bool CQTMedia::HasCharacteristic(OSType characteristic) const {
  switch (fType) {
    case VideoMediaType:
      return characteristic == VisualMediaCharacteristic || characteristic == kCharacteristicHasVideoFrameRate;
    case TextMediaType:
    case MovieMediaType:
    case 'qtvr':  // a QuickTime VR track is what a VR movie shows
      return characteristic == VisualMediaCharacteristic;
    case SoundMediaType:
      return characteristic == AudioMediaCharacteristic;
    default:
      return false;
  }
}

// ---- tracks ----
CQTTrack::CQTTrack(CQTMovie* movie) : CReferenced(kTrack), fMovie(movie) {
  SetIdentityMatrix(&fMatrix);
  fCreation = fModification = NowSeconds();
}

// The media goes first, while the track it points back to still has all its members.
CQTTrack::~CQTTrack() { fMedia.reset(); }

TimeValue CQTTrack::Duration() const {
  // Summed in 64 bits and then capped: two edits of 0x50000000 make 0xA0000000, answered as
  // 0x7FFFFFFF.
  SInt64 total = 0;
  for (const CEdit& edit : fEdits) total += edit.fDuration;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : TimeValue(total);
}

// ---- movies ----
CQTMovie::CQTMovie() : CReferenced(kMovie) {
  SetIdentityMatrix(&fMatrix);
  fCreation = fModification = NowSeconds();
}

CQTMovie::~CQTMovie() {
  // Tracks hold a plain pointer to their movie, so they go before its other members do.
  fTracks.clear();
  if (fDisplayClip) DisposeRgn(fDisplayClip);
}

// Disabled tracks count too; a movie without tracks lasts 0.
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
    if (!track->fEnabled || !track->fMedia || !track->fMedia->HasCharacteristic(VisualMediaCharacteristic)) continue;
    if (track->fWidth <= 0 || track->fHeight <= 0) continue;
    FixedRect box = {0, 0, track->fWidth, track->fHeight};
    // Only the track's matrix is applied here; the movie's own fMatrix is left to the caller.
    TransformFixedRect(&track->fMatrix, &box, nullptr);
    if (Empty(box)) continue;
    // The first box replaces the empty start instead of being joined to it: a box from 10 to 50
    // would otherwise give bounds from 0 to 50.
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
CQTMovie* AsMovie(Movie m) { return Find<CQTMovie>(m, CReferenced::kMovie); }
CQTTrack* AsTrack(Track t) { return Find<CQTTrack>(t, CReferenced::kTrack); }
CQTMedia* AsMedia(Media m) { return Find<CQTMedia>(m, CReferenced::kMedia); }
CQTUserData* AsUserData(UserData u) { return Find<CQTUserData>(u, CReferenced::kUserData); }
long LiveMovieCount() { return long(Live(CReferenced::kMovie).size()); }

std::vector<Movie> LiveMovies() {
  std::vector<Movie> movies;
  // The list holds tokens, not pointers, so a movie disposed of during a walk over it is simply no
  // longer found by AsMovie.
  for (const auto& entry : Live(CReferenced::kMovie)) movies.push_back(reinterpret_cast<Movie>(entry.first));
  return movies;
}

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
  // An unusable scale leaves the value as it is, which also keeps a zero divisor out of what
  // follows.
  if (from == to || from <= 0 || to <= 0) return value;
  // |value| * to fits in 64 bits for 32-bit values and scales; larger values divide first.
  const bool negative = value < 0;
  // Adding 1 before negating keeps the lowest 64-bit value from overflowing. Rounding the
  // magnitude sends halves away from zero: -1 from scale 2 to 1 is (1 + 1) / 2 = 1, so -1.
  const UInt64 magnitude = negative ? UInt64(-(value + 1)) + 1 : UInt64(value);
  UInt64 result;
  if (magnitude <= 0xFFFFFFFFull) {
    result = (magnitude * UInt64(to) + UInt64(from) / 2) / UInt64(from);
  } else {
    // Only the rest needs rounding: 6000000301 from 600 to 1000 is 10000000 whole seconds and 301
    // over, giving 10000000000 + 502.
    const UInt64 whole = magnitude / UInt64(from), rest = magnitude % UInt64(from);
    result = whole * UInt64(to) + (rest * UInt64(to) + UInt64(from) / 2) / UInt64(from);
  }
  if (result > 0x7FFFFFFFFFFFFFFFull) result = 0x7FFFFFFFFFFFFFFFull;
  return negative ? -SInt64(result) : SInt64(result);
}

namespace {

// A time scaled by a factor, rounded to the nearest (halves away from zero) and kept within
// 2^40 either way, so that sums of a few of them stay exact.
SInt64 Scaled(long double exact) {
  constexpr long double kFar = 1099511627776.0L;  // 2^40
  if (!(exact > -kFar)) return -SInt64(kFar);  // NaN too
  if (exact >= kFar) return SInt64(kFar);
  return SInt64(exact < 0 ? -floorl(-exact + 0.5L) : floorl(exact + 0.5L));
}

}  // namespace

// Normal rate stays in integers. Otherwise the 16.16 rate scales the time: 300 at rate 2.0 from
// movie scale 600 to media scale 1200 gives 1200.
SInt64 EditTrackToMedia(SInt64 into, Fixed rate, TimeScale movieScale, TimeScale mediaScale) {
  if (rate == fixed1) return ConvertTime(into, movieScale, mediaScale);
  return Scaled((long double)into * rate / 65536.0L * mediaScale / movieScale);
}

SInt64 EditMediaToTrack(SInt64 into, Fixed rate, TimeScale movieScale, TimeScale mediaScale) {
  if (rate == fixed1) return ConvertTime(into, mediaScale, movieScale);
  // Tested before the rate, so that the start of a rate 0 edit still maps to 0 and not to the far
  // limit.
  if (into == 0) return 0;
  // Scaled turns the infinity into 2^40 with the sign of into.
  if (rate == 0) return Scaled(into > 0 ? HUGE_VALL : -HUGE_VALL);  // never reached in the edit
  return Scaled((long double)into * 65536.0L / rate * movieScale / mediaScale);
}

OSErr BytesToHandle(const void* bytes, size_t size, Handle h) {
  if (!h) return nilHandleErr;
  if (size > 0x7FFFFFFF) return memFullErr;
  SetHandleSize(h, Size(size));
  // SetHandleSize returns nothing; its failure shows only in MemError, read before another Memory
  // Manager call can replace it.
  const OSErr err = MemError();
  if (err != noErr) return err;
  if (GetHandleSize(h) != Size(size)) return memFullErr;
  // The master pointer is read after the resize, which may have moved the block.
  if (size) std::memcpy(*h, bytes, size);
  return noErr;
}

OSErr NewHandleWith(const void* bytes, size_t size, Handle* h) {
  *h = nullptr;
  if (size > 0x7FFFFFFF) return memFullErr;
  Handle made = NewHandle(Size(size));
  // A null handle never goes out with noErr, even if MemError reports nothing.
  if (!made) return MemError() != noErr ? MemError() : OSErr(memFullErr);
  if (size) std::memcpy(*made, bytes, size);
  *h = made;
  return noErr;
}

// Answers a copy. A null, purged or empty handle all give an empty vector, so callers that must
// tell them apart check first.
CBytes HandleBytes(Handle h) {
  if (!h || !*h) return CBytes();
  const Size size = GetHandleSize(h);
  if (size <= 0) return CBytes();
  const UInt8* p = reinterpret_cast<const UInt8*>(*h);
  return CBytes(p, p + size);
}

}  // namespace tlqt

using namespace tlqt;

// Holds NowSeconds at one value for objects made from now on; 0 returns to the real clock.
void TLQT_SetClockSeconds(unsigned long secondsSince1904) { gClockSeconds = UInt32(secondsSince1904); }

long TLQT_LiveMovieCount(void) { return LiveMovieCount(); }
