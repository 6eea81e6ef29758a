// The movie file reader: the input is the bytes of a movie file, opened through a handle data
// reference, then walked as the plug-in walks a movie: every track with its edits, its media, its
// sample descriptions and samples, its references and user data, and the interesting times of
// each track both ways.
#include <stdlib.h>
#include <string.h>

#include "FuzzSupport.h"
#include "MacMemory.h"
#include "Movies.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"

namespace {

// These limits bound the work per input, since a small damaged file can claim very large counts.
constexpr long kMaxTracks = 16;
constexpr long kMaxEdits = 32;
constexpr long kMaxSteps = 64;     // interesting times visited per direction and flag set
constexpr long kMaxSamples = 64;   // samples read per media
constexpr long kMaxSampleBytes = 1 << 16;

// One handle receives each item in turn and is disposed of once at the end. A null list returns
// before that handle is made.
void WalkUserData(UserData list) {
  if (!list) return;
  Handle item = NewHandle(0);
  for (OSType type = GetNextUserDataType(list, 0); type; type = GetNextUserDataType(list, type)) {
    const short count = CountUserDataType(list, type);
    for (short i = 1; i <= count && i <= 8; ++i) {
      GetUserData(list, item, type, i);
      GetUserDataText(list, item, type, i, 0);
    }
  }
  DisposeHandle(item);
}

// Steps through the track forward from 0 and backward from its end, once for each flag set: at
// most 5 * 2 * 64 = 640 questions per track.
void WalkInterestingTimes(Track track) {
  static const short kFlags[] = {
      nextTimeMediaSample, nextTimeSyncSample, nextTimeMediaEdit, nextTimeTrackEdit,
      nextTimeMediaSample | nextTimeMediaEdit | nextTimeEdgeOK,
  };
  const TimeValue duration = GetTrackDuration(track);
  for (short flags : kFlags) {
    for (Fixed rate : {Fixed(0x10000), Fixed(-0x10000)}) {
      TimeValue time = rate > 0 ? 0 : duration;
      for (long step = 0; step < kMaxSteps; ++step) {
        TimeValue next = -1, length = 0;
        GetTrackNextInterestingTime(track, flags, time, rate, &next, &length);
        // The time must move strictly in the direction of the rate. Going forward from 600, an
        // answer of 700 goes on and 600 stops; nextTimeEdgeOK allows the time asked about as an
        // answer, which would otherwise repeat until kMaxSteps.
        if (next < 0 || (rate > 0 ? next <= time : next >= time)) break;
        time = next;
      }
    }
  }
}

void WalkMedia(Media media) {
  if (!media) return;
  GetMediaTimeScale(media);
  GetMediaDuration(media);
  OSType type = 0;
  Str255 name;
  GetMediaHandlerDescription(media, &type, name, nullptr);
  // The description and sample handles start empty and are reused by the calls below, so both must
  // live until the last run has been read.
  SampleDescriptionHandle description = reinterpret_cast<SampleDescriptionHandle>(NewHandle(0));
  const long descriptions = GetMediaSampleDescriptionCount(media);
  for (long i = 1; i <= descriptions && i <= 8; ++i) GetMediaSampleDescription(media, i, description);
  short refs = 0;
  GetMediaDataRefCount(media, &refs);
  for (short i = 1; i <= refs && i <= 4; ++i) {
    Handle ref = nullptr;
    OSType refType = 0;
    long attributes = 0;
    if (GetMediaDataRef(media, i, &ref, &refType, &attributes) == noErr && ref) DisposeHandle(ref);
  }
  const long samples = GetMediaSampleCount(media);
  Handle bytes = NewHandle(0);
  for (long n = 1; n <= samples && n <= kMaxSamples; ++n) {
    TimeValue time = -1, length = 0;
    SampleNumToMediaTime(media, n, &time, &length);
    // The -1 set above remains if the lookup stores no time, and such a sample is skipped.
    if (time < 0) continue;
    long number = 0;
    MediaTimeToSampleNum(media, time, &number, nullptr, nullptr);
    long size = 0, index = 0, count = 0;
    short flags = 0;
    TimeValue sampleTime = 0, perSample = 0;
    GetMediaSample(media, bytes, kMaxSampleBytes, &size, time, &sampleTime, &perSample, description, &index, 0,
                   &count, &flags);
    // Asks where the data lies instead of reading it, for up to four samples in one answer.
    long offset = 0;
    GetMediaSampleReference(media, &offset, &size, time, nullptr, nullptr, nullptr, nullptr, 4, &count, nullptr);
  }
  // The reader checked that every chunk lies inside its data: the first sample of each run in the
  // movie's own data reads.
  const long runs = TLQT_GetMediaRunCount(media);
  for (long r = 1; r <= runs && r <= kMaxSamples; ++r) {
    TimeValue time = 0, perSample = 0;
    long count = 0, index = 0, dataRef = 0, size = 0;
    SInt64 offset = 0;
    Boolean sync = false;
    if (TLQT_GetMediaRun(media, r, &time, &perSample, &count, &index, &dataRef, &offset, &size, &sync) != noErr ||
        perSample <= 0 || count <= 0)
      continue;
    Handle ref = nullptr;
    OSType refType = 0;
    long attributes = 0;
    if (GetMediaDataRef(media, static_cast<short>(dataRef), &ref, &refType, &attributes) != noErr) continue;
    // The handle is released before the attributes are tested, so that skipping a run does not
    // leak it.
    if (ref) DisposeHandle(ref);
    // Only data inside the input is sure to be there; a reference to another file may fail to read
    // without anything being wrong.
    if (!(attributes & dataRefSelfReference)) continue;
    const OSErr err = GetMediaSample(media, bytes, kMaxSampleBytes, nullptr, time, nullptr, nullptr, nullptr, nullptr,
                                     1, nullptr, nullptr);
    // A sample too large for kMaxSampleBytes is refused with maxSizeToGrowTooSmall, which is a
    // proper answer here.
    if (err != noErr && err != maxSizeToGrowTooSmall) abort();  // a sample of the movie's own data does not read
  }
  DisposeHandle(bytes);
  DisposeHandle(reinterpret_cast<Handle>(description));
  WalkUserData(GetMediaUserData(media));
}

void WalkTrack(Track track) {
  GetTrackID(track);
  GetTrackOffset(track);
  const TimeValue duration = GetTrackDuration(track);
  Fixed width = 0, height = 0;
  GetTrackDimensions(track, &width, &height);
  MatrixRecord matrix;
  GetTrackMatrix(track, &matrix);
  const long edits = TLQT_GetTrackEditCount(track);
  for (long i = 1; i <= edits && i <= kMaxEdits; ++i) {
    TimeValue editDuration = 0, mediaTime = 0;
    Fixed rate = 0;
    TLQT_GetTrackEdit(track, i, &editDuration, &mediaTime, &rate);
  }
  // The start, the middle, the last unit inside the track and its end: 0, 300, 599 and 600 for a
  // duration of 600. An empty track also gets asked about -1.
  for (TimeValue t : {TimeValue(0), duration / 2, duration - 1, duration}) TrackTimeToMediaTime(t, track);
  for (OSType type = GetNextTrackReferenceType(track, 0); type; type = GetNextTrackReferenceType(track, type)) {
    const long count = GetTrackReferenceCount(track, type);
    for (long i = 1; i <= count && i <= 8; ++i) GetTrackReference(track, type, i);
  }
  WalkUserData(GetTrackUserData(track));
  WalkMedia(GetTrackMedia(track));
  WalkInterestingTimes(track);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterMovies();
  return 0;
}

// Wraps the input as a movie data source, opens it and walks up to kMaxTracks tracks. A file that
// does not open is an ordinary outcome: the walk is skipped and both handles are still released.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  Handle bytes = tlfuzz::HandleOf(data, size);
  // A 'hndl' data reference is a handle whose contents are another handle, so the bytes copied
  // here are the value of the variable bytes and not the file.
  Handle ref = tlfuzz::HandleOf(&bytes, sizeof bytes);
  if (!bytes || !ref) abort();
  Movie movie = nullptr;
  short id = 0;
  if (NewMovieFromDataRef(&movie, 0, &id, ref, 'hndl') == noErr && movie) {
    GetMovieTimeScale(movie);
    GetMovieDuration(movie);
    WalkUserData(GetMovieUserData(movie));
    const long tracks = GetMovieTrackCount(movie);
    for (long i = 1; i <= tracks && i <= kMaxTracks; ++i)
      if (Track track = GetMovieIndTrack(movie, i)) WalkTrack(track);
    // The movie goes first, because its samples are read from the handle that is released below.
    DisposeMovie(movie);
  }
  DisposeHandle(ref);
  DisposeHandle(bytes);
  return 0;
}
