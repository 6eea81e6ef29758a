// The Movie Toolbox's track and media calls: track state, edits seen from outside, references
// between tracks, media, sample descriptions, data references and the samples themselves.
#include <algorithm>
#include <cstring>

#include "MovieModel.h"
#include "QuickTimeTesting.h"

using namespace tlqt;

namespace {

// Resolves a caller's reference and passes the outcome to Result on success as well as failure, so
// calls without an error return still report a bad track. Code that has called it returns
// invalidTrack directly, since the error is already reported.
CQTTrack* Live(Track t) {
  CQTTrack* track = AsTrack(t);
  Result(track ? OSErr(noErr) : OSErr(invalidTrack));
  return track;
}

// The media counterpart, reporting invalidMedia.
CQTMedia* Live(Media m) {
  CQTMedia* media = AsMedia(m);
  Result(media ? OSErr(noErr) : OSErr(invalidMedia));
  return media;
}

// The references of a type, or null.
std::vector<long>* ReferencesOf(CQTTrack* track, OSType type) {
  // The pointer returned leads into fReferences itself and must not be kept across adding or
  // removing a type there.
  for (auto& entry : track->fReferences)
    if (entry.first == type) return &entry.second;
  return nullptr;
}

// The name QuickTime's own handler of a media type has.
const char* HandlerName(OSType type) {
  // A fallback: GetMediaHandlerDescription uses these names only for a media whose own
  // fHandlerName is empty.
  switch (type) {
    case VideoMediaType:
      return "Apple Video Media Handler";
    case SoundMediaType:
      return "Apple Sound Media Handler";
    case TextMediaType:
      return "Apple Text Media Handler";
    case TimeCodeMediaType:
      return "Apple Time Code Media Handler";
    case MovieMediaType:
      return "Apple Movie Media Handler";
    default:
      return "Apple Base Media Handler";
  }
}

// A media data reference made from a caller's data reference (resolved when it can be).
CMediaDataRef MakeDataRef(const CBytes& bytes, OSType type) {
  // The type and bytes are kept even when the reference cannot be opened, so GetMediaDataRef can
  // still hand them out. Reading samples through it then fails with couldNotResolveDataRef.
  CMediaDataRef ref;
  ref.fType = type;
  ref.fRef = bytes;
  Handle h = nullptr;
  if (!bytes.empty() && NewHandleWith(bytes.data(), bytes.size(), &h) == noErr) {
    const std::unique_ptr<Ptr, void (*)(Handle)> dispose(h, DisposeHandle);  // also when an exception leaves
    // The returned error is not looked at; an fSource that is still null is the sign of failure,
    // and it sets the attribute below.
    OpenDataRef(h, type, &ref.fSource, nullptr);
  }
  if (!ref.fSource) ref.fAttributes = dataRefWasNotResolved;
  return ref;
}

// Shared by GetMediaSample and GetMediaSampleReference: which samples, where they are: the
// sample at the time and those after it in its run, as many as the call takes (sound takes the
// rest of the run unless told otherwise, every other kind one sample).
OSErr FindSamples(const CQTMedia& media, TimeValue time, long maxSizeToGrow, long maxNumberOfSamples,
                  CSampleRun* span) {
  CSample first;
  if (!media.fSamples.AtTime(time, &first)) return timeNotInMedia;
  // A count of 0 or less means the default: one sample, or for sound a limit so high that the
  // run's end decides.
  long n = maxNumberOfSamples > 0 ? maxNumberOfSamples : media.fType != SoundMediaType ? 1 : 0x7FFFFFFF;
  // Keeps fCount * fSize within 31 bits for ReportSpan and GetMediaSample, which multiply them:
  // samples of 4 bytes are limited to 536870911. Empty samples skip this, as they would divide by
  // zero.
  if (first.fSize > 0) n = std::min(n, long(0x7FFFFFFF / first.fSize));
  if (maxSizeToGrow > 0 && first.fSize > 0) {
    // Only whole samples count: a limit of 1000 bytes with samples of 300 allows 3. A limit of 200
    // allows none and is an error rather than an empty result.
    n = std::min(n, maxSizeToGrow / first.fSize);
    if (n == 0) return maxSizeToGrowTooSmall;
  }
  *span = media.fSamples.RunFrom(first, n);
  return noErr;
}

OSErr CopyDescription(const CQTMedia& media, long index, SampleDescriptionHandle descH) {
  // Serves both an index from the caller and the one a sample run carries, so the range is checked
  // here for both. Indexes count from 1.
  if (index < 1 || size_t(index) > media.fDescriptions.size()) return invalidSampleDescIndex;
  Handle source = media.fDescriptions[size_t(index - 1)];
  return BytesToHandle(*source, size_t(GetHandleSize(source)), reinterpret_cast<Handle>(descH));
}

void ReportSpan(const CSampleRun& span, long* size, TimeValue* sampleTime, TimeValue* durationPerSample,
                long* sampleDescriptionIndex, long* numberOfSamples, short* sampleFlags) {
  // The size is the total for the span, while the duration is that of one sample: 3 samples of 300
  // bytes report 900. Every pointer may be null.
  if (size) *size = span.fCount * span.fSize;
  if (sampleTime) *sampleTime = span.fTime;
  if (durationPerSample) *durationPerSample = span.fDuration;
  if (sampleDescriptionIndex) *sampleDescriptionIndex = span.fDescription;
  if (numberOfSamples) *numberOfSamples = span.fCount;
  if (sampleFlags) *sampleFlags = span.fSync ? 0 : mediaSampleNotSync;
}

// Run before the arguments are checked, so that each failure leaves defined values. The time
// becomes -1 because 0 is a valid media time.
void ClearOutputs(long* size, TimeValue* sampleTime, TimeValue* durationPerSample, long* sampleDescriptionIndex,
                  long* numberOfSamples, short* sampleFlags) {
  if (size) *size = 0;
  if (sampleTime) *sampleTime = -1;
  if (durationPerSample) *durationPerSample = 0;
  if (sampleDescriptionIndex) *sampleDescriptionIndex = 0;
  if (numberOfSamples) *numberOfSamples = 0;
  if (sampleFlags) *sampleFlags = 0;
}

}  // namespace

// ---- tracks ----
void DisposeMovieTrack(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  if (!track) return;
  // The movie's list owns its tracks, so erasing the entry destroys the track and theTrack must
  // not be used afterwards. Other tracks refer to it by ID, which leaves no dangling pointer in
  // their references.
  auto& tracks = track->fMovie->fTracks;
  for (auto it = tracks.begin(); it != tracks.end(); ++it)
    if (it->get() == track) {
      // The erase invalidates the loop's iterator, so the function has to leave at once.
      tracks.erase(it);
      return;
    }
}

long GetTrackID(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? track->fID : 0;
}

Movie GetTrackMovie(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? ToRef(track->fMovie) : nullptr;
}

Media GetTrackMedia(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track && track->fMedia ? ToRef(track->fMedia.get()) : nullptr;
}

TimeValue GetTrackDuration(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? track->Duration() : 0;
}

// The offset is not a field of its own: it is the duration of a leading empty edit, one whose
// media time is -1. A track that starts with real media has offset 0.
TimeValue GetTrackOffset(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  if (!track || track->fEdits.empty() || track->fEdits.front().fMediaTime != -1) return 0;
  return track->fEdits.front().fDuration;
}

// Sets the offset by changing, removing or inserting the leading empty edit; the edits behind it
// keep their contents and so move in movie time as a block.
void SetTrackOffset(Track theTrack, TimeValue movieOffsetTime) {
  CQTTrack* track = Live(theTrack);
  if (!track) return;
  if (movieOffsetTime < 0) {
    Result(paramErr);
    return;
  }
  auto& edits = track->fEdits;
  const bool hasOffset = !edits.empty() && edits.front().fMediaTime == -1;
  // The duration without the present offset. A track of 900 with an offset of 300 has a rest of
  // 600, so a new offset of 100 makes it 700 long. The sum is formed in 64 bits so that the limit
  // below can be tested without overflow.
  const SInt64 rest = SInt64(track->Duration()) - (hasOffset ? edits.front().fDuration : 0);
  if (rest + movieOffsetTime > 0x7FFFFFFF) {
    Result(invalidDuration);
    return;
  }
  Result(Guarded([&]() -> OSErr {
    if (hasOffset) {
      // An offset of 0 removes the empty edit instead of leaving one of zero length, and for a
      // track without an offset it changes nothing.
      if (movieOffsetTime == 0)
        edits.erase(edits.begin());
      else
        edits.front().fDuration = movieOffsetTime;
    } else if (movieOffsetTime > 0) {
      edits.insert(edits.begin(), CEdit{movieOffsetTime, -1, fixed1});
    }
    return noErr;
  }));
}

// For a bad track both dimensions are set to 0, so the caller never reads stale values; either
// pointer may be null.
void GetTrackDimensions(Track theTrack, Fixed* width, Fixed* height) {
  CQTTrack* track = Live(theTrack);
  if (width) *width = track ? track->fWidth : 0;
  if (height) *height = track ? track->fHeight : 0;
}

void SetTrackDimensions(Track theTrack, Fixed width, Fixed height) {
  if (CQTTrack* track = Live(theTrack)) {
    track->fWidth = width;
    track->fHeight = height;
  }
}

void GetTrackMatrix(Track theTrack, MatrixRecord* matrix) {
  // The track is resolved before the null check, so a bad reference is reported even when no
  // matrix is wanted. With a bad track the caller gets the identity matrix.
  CQTTrack* track = Live(theTrack);
  if (!matrix) return;
  if (track)
    *matrix = track->fMatrix;
  else
    SetIdentityMatrix(matrix);
}

void SetTrackMatrix(Track theTrack, const MatrixRecord* matrix) {
  CQTTrack* track = Live(theTrack);
  if (!track) return;
  // A null matrix is accepted and resets the track to the identity.
  if (matrix)
    track->fMatrix = *matrix;
  else
    SetIdentityMatrix(&track->fMatrix);
}

Boolean GetTrackEnabled(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track && track->fEnabled;
}

void SetTrackEnabled(Track theTrack, Boolean isEnabled) {
  if (CQTTrack* track = Live(theTrack)) track->fEnabled = isEnabled != 0;
}

long GetTrackUsage(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? track->fUsage : 0;
}

void SetTrackUsage(Track theTrack, long usage) {
  // Bits other than these three are dropped without an error, so GetTrackUsage may return less
  // than was passed in.
  if (CQTTrack* track = Live(theTrack))
    track->fUsage = usage & (trackUsageInMovie | trackUsageInPreview | trackUsageInPoster);
}

short GetTrackLayer(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? track->fLayer : 0;
}

void SetTrackLayer(Track theTrack, short layer) {
  if (CQTTrack* track = Live(theTrack)) track->fLayer = layer;
}

short GetTrackVolume(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? track->fVolume : 0;
}

// Stored as given, negative values included; no range is applied here.
void SetTrackVolume(Track theTrack, short volume) {
  if (CQTTrack* track = Live(theTrack)) track->fVolume = volume;
}

unsigned long GetTrackCreationTime(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? track->fCreation : 0;
}

unsigned long GetTrackModificationTime(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? track->fModification : 0;
}

// Refers to the list inside the track, not to a copy, so it is valid only as long as the track is.
UserData GetTrackUserData(Track theTrack) {
  CQTTrack* track = Live(theTrack);
  return track ? ToRef(&track->fUserData) : nullptr;
}

// Maps a time through the track's edits to media time. The result is -1 for a negative time,
// inside an empty edit, past the last edit, or when the media time leaves the range 0 to
// 0x7FFFFFFF; callers take it to mean that nothing is shown.
TimeValue TrackTimeToMediaTime(TimeValue value, Track theTrack) {
  CQTTrack* track = Live(theTrack);
  if (!track || value < 0) return -1;
  SInt64 start = 0;
  for (const CEdit& edit : track->fEdits) {
    // An edit covers its start but not its end. With an empty edit of 300 followed by one of 600,
    // time 299 is still in the gap, time 450 lies 150 into the second edit, and time 900 is past
    // the end.
    if (value < start + edit.fDuration) {
      if (edit.fMediaTime == -1) return -1;
      // A track without a media has no scale to convert to, so the movie's is used.
      const TimeScale mediaScale = track->fMedia ? track->fMedia->fTimeScale : track->fMovie->fTimeScale;
      const SInt64 t =
          edit.fMediaTime + EditTrackToMedia(SInt64(value) - start, edit.fRate, track->fMovie->fTimeScale, mediaScale);
      return t < 0 || t > 0x7FFFFFFF ? -1 : TimeValue(t);
    }
    // Edits lie end to end in movie scale, so the running sum is the start of the next one.
    start += edit.fDuration;
  }
  return -1;
}

// ---- references ----
OSErr AddTrackReference(Track theTrack, Track refTrack, OSType refType, long* addedIndex) {
  // Cleared before anything can fail, so 0 tells the caller that nothing was added; valid indexes
  // start at 1.
  if (addedIndex) *addedIndex = 0;
  CQTTrack* track = Live(theTrack);
  if (!track) return invalidTrack;
  CQTTrack* target = AsTrack(refTrack);
  if (!target) return Result(invalidTrack);
  // A reference is stored as a track ID and later looked up in this track's own movie, so a target
  // from another movie could not be found again.
  if (target->fMovie != track->fMovie) return Result(trackNotInMovie);
  return Result(Guarded([&]() -> OSErr {
    std::vector<long>* refs = ReferencesOf(track, refType);
    if (!refs) {
      track->fReferences.emplace_back(refType, std::vector<long>());
      // Fetched from the list again after the insertion, since ReferencesOf returned null for the
      // new type.
      refs = &track->fReferences.back().second;
    }
    // Duplicates are not filtered: adding the same target twice gives two entries with their own
    // indexes.
    refs->push_back(target->fID);
    if (addedIndex) *addedIndex = long(refs->size());
    return noErr;
  }));
}

// Deleting must not shift the other indexes, as callers may hold them. An entry in the middle
// becomes 0 and keeps its slot; the last one is really removed, along with any zeros it leaves at
// the end.
OSErr DeleteTrackReference(Track theTrack, OSType refType, long index) {
  CQTTrack* track = Live(theTrack);
  if (!track) return invalidTrack;
  std::vector<long>* refs = ReferencesOf(track, refType);
  if (!refs || index < 1 || size_t(index) > refs->size()) return Result(badTrackIndex);
  // From IDs 3, 4, 5, deleting index 2 leaves 3, 0, 5; deleting index 3 next drops the 5 and then
  // the 0, leaving just 3.
  if (size_t(index) == refs->size()) {
    refs->pop_back();
    while (!refs->empty() && refs->back() == 0) refs->pop_back();
  } else {
    (*refs)[size_t(index - 1)] = 0;
  }
  // A type without entries is removed altogether, so GetNextTrackReferenceType stops listing it.
  // This also ends the life of refs.
  if (refs->empty())
    track->fReferences.erase(std::find_if(track->fReferences.begin(), track->fReferences.end(),
                                          [&](const auto& e) { return e.first == refType; }));
  return noErr;
}

OSErr SetTrackReference(Track theTrack, Track refTrack, OSType refType, long index) {
  CQTTrack* track = Live(theTrack);
  if (!track) return invalidTrack;
  // A null refTrack is allowed and empties the slot by storing 0. Unlike a deletion this does not
  // shorten the list, even at its end.
  CQTTrack* target = refTrack ? AsTrack(refTrack) : nullptr;
  if (refTrack && !target) return Result(invalidTrack);
  if (target && target->fMovie != track->fMovie) return Result(trackNotInMovie);
  std::vector<long>* refs = ReferencesOf(track, refType);
  // The slot must already exist; new ones are made by AddTrackReference.
  if (!refs || index < 1 || size_t(index) > refs->size()) return Result(badTrackIndex);
  (*refs)[size_t(index - 1)] = target ? target->fID : 0;
  return noErr;
}

Track GetTrackReference(Track theTrack, OSType refType, long index) {
  CQTTrack* track = Live(theTrack);
  if (!track) return nullptr;
  std::vector<long>* refs = ReferencesOf(track, refType);
  if (!refs || index < 1 || size_t(index) > refs->size()) {
    Result(badTrackIndex);
    return nullptr;
  }
  // When no track with the stored ID is found, the result is null with no error reported, which
  // sets this case apart from a bad index.
  CQTTrack* target = track->fMovie->TrackWithID((*refs)[size_t(index - 1)]);
  return target ? ToRef(target) : nullptr;
}

// Steps through the types in stored order: 0 asks for the first, and each result is passed back in
// to get the next. The answer is 0 after the last type and for a type that is not there.
OSType GetNextTrackReferenceType(Track theTrack, OSType refType) {
  CQTTrack* track = Live(theTrack);
  if (!track) return 0;
  auto& all = track->fReferences;
  if (refType == 0) return all.empty() ? 0 : all.front().first;
  // Stops one short of the end, because the last type has no successor. Writing the test as i + 1
  // keeps it from wrapping below zero for an empty list.
  for (size_t i = 0; i + 1 < all.size(); i++)
    if (all[i].first == refType) return all[i + 1].first;
  return 0;
}

// Counts slots, including those emptied to 0, so every index from 1 to this count is accepted by
// GetTrackReference.
long GetTrackReferenceCount(Track theTrack, OSType refType) {
  CQTTrack* track = Live(theTrack);
  if (!track) return 0;
  std::vector<long>* refs = ReferencesOf(track, refType);
  return refs ? long(refs->size()) : 0;
}

// ---- media ----
Media NewTrackMedia(Track theTrack, OSType mediaType, TimeScale timeScale, Handle dataRef, OSType dataRefType) {
  CQTTrack* track = Live(theTrack);
  if (!track) return nullptr;
  // A track holds one media at a time; the old one has to be disposed of before another can be
  // made. A time scale of 0 is allowed and takes the movie's.
  if (track->fMedia || timeScale < 0 || (dataRef && !TLMem_IsHandle(dataRef))) {
    Result(paramErr);
    return nullptr;
  }
  Media made = nullptr;
  Result(Guarded([&]() -> OSErr {
    // Filled in while still separate from the track and moved into it at the end, so an exception
    // on the way leaves the track without a half-built media.
    auto media = std::make_unique<CQTMedia>(track);
    media->fType = mediaType;
    media->fTimeScale = timeScale > 0 ? timeScale : track->fMovie->fTimeScale;
    media->fManufacturer = 'appl';
    // The caller's data reference wins over the movie's default. With neither, the media starts
    // with no data reference, which is not an error here.
    if (dataRef)
      media->fDataRefs.push_back(MakeDataRef(HandleBytes(dataRef), dataRefType));
    else if (track->fMovie->fHasDefaultDataRef)
      media->fDataRefs.push_back(MakeDataRef(track->fMovie->fDefaultDataRef, track->fMovie->fDefaultDataRefType));
    track->fMedia = std::move(media);
    made = ToRef(track->fMedia.get());
    return noErr;
  }));
  return made;
}

void DisposeTrackMedia(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  // The track owns its media, so this destroys it; theMedia and the user data reference obtained
  // from it are dead afterwards.
  if (media) media->fTrack->fMedia.reset();
}

Track GetMediaTrack(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? ToRef(media->fTrack) : nullptr;
}

void GetMediaHandlerDescription(Media theMedia, OSType* mediaType, Str255 creatorName, OSType* creatorManufacturer) {
  CQTMedia* media = Live(theMedia);
  if (mediaType) *mediaType = media ? media->fType : 0;
  if (creatorManufacturer) *creatorManufacturer = media ? media->fManufacturer : 0;
  if (creatorName) {
    // A bad media gives an empty name, so the string passed in is defined in every case.
    const std::string name = !media                        ? ""
                             : media->fHandlerName.empty() ? HandlerName(media->fType)
                                                           : media->fHandlerName;
    // A Pascal string holds at most 255 characters after its length byte, so longer names are cut.
    // Bytes beyond the name are left as they were.
    const size_t n = std::min<size_t>(name.size(), 255);
    creatorName[0] = UInt8(n);
    std::memcpy(creatorName + 1, name.data(), n);
  }
}

TimeScale GetMediaTimeScale(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? media->fTimeScale : 0;
}

TimeValue GetMediaDuration(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? media->Duration() : 0;
}

long GetMediaSampleCount(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? media->SampleCount() : 0;
}

short GetMediaLanguage(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? media->fLanguage : 0;
}

short GetMediaQuality(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? media->fQuality : 0;
}

unsigned long GetMediaCreationTime(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? media->fCreation : 0;
}

unsigned long GetMediaModificationTime(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? media->fModification : 0;
}

// As with tracks, this refers to the list inside the media and lasts no longer than the media
// does.
UserData GetMediaUserData(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? ToRef(&media->fUserData) : nullptr;
}

long GetMediaSampleDescriptionCount(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  return media ? long(media->fDescriptions.size()) : 0;
}

void GetMediaSampleDescription(Media theMedia, long index, SampleDescriptionHandle descH) {
  CQTMedia* media = Live(theMedia);
  if (!media) return;
  // With no error return, a null handle and a bad index are both reported through Result alone.
  if (!descH) {
    Result(paramErr);
    return;
  }
  Result(CopyDescription(*media, index, descH));
}

OSErr GetMediaDataRefCount(Media theMedia, short* count) {
  if (count) *count = 0;
  CQTMedia* media = Live(theMedia);
  if (!media) return invalidMedia;
  // Capped at 32767, the largest value of the short result, instead of wrapping to a negative
  // count.
  if (count) *count = short(std::min<size_t>(media->fDataRefs.size(), 32767));
  return noErr;
}

OSErr GetMediaDataRef(Media theMedia, short index, Handle* dataRef, OSType* dataRefType, long* dataRefAttributes) {
  if (dataRef) *dataRef = nullptr;
  if (dataRefType) *dataRefType = 0;
  if (dataRefAttributes) *dataRefAttributes = 0;
  CQTMedia* media = Live(theMedia);
  if (!media) return invalidMedia;
  if (index < 1 || size_t(index) > media->fDataRefs.size()) return Result(badDataRefIndex);
  const CMediaDataRef& ref = media->fDataRefs[size_t(index - 1)];
  if (dataRef) {
    // The caller receives a new handle and has to dispose of it. If it cannot be made, the type
    // and attributes keep the zeros set above.
    const OSErr err = NewHandleWith(ref.fRef.data(), ref.fRef.size(), dataRef);
    if (err != noErr) return Result(err);
  }
  if (dataRefType) *dataRefType = ref.fType;
  // Carries dataRefWasNotResolved when MakeDataRef could not open the reference, so a caller can
  // learn this without trying to read a sample.
  if (dataRefAttributes) *dataRefAttributes = ref.fAttributes;
  return noErr;
}

void MediaTimeToSampleNum(Media theMedia, TimeValue time, long* sampleNum, TimeValue* sampleTime,
                          TimeValue* sampleDuration) {
  // Defined values for every failure; -1 marks the time as missing, since 0 is where a media
  // starts.
  if (sampleNum) *sampleNum = 0;
  if (sampleTime) *sampleTime = -1;
  if (sampleDuration) *sampleDuration = 0;
  CQTMedia* media = Live(theMedia);
  if (!media) return;
  CSample sample;
  if (!media->fSamples.AtTime(time, &sample)) {
    Result(timeNotInMedia);
    return;
  }
  if (sampleNum) *sampleNum = sample.fNumber;
  if (sampleTime) *sampleTime = sample.fTime;
  if (sampleDuration) *sampleDuration = sample.fDuration;
}

// The reverse of MediaTimeToSampleNum, with the same values on failure but invalidSampleNum as the
// error.
void SampleNumToMediaTime(Media theMedia, long logicalSampleNum, TimeValue* sampleTime, TimeValue* sampleDuration) {
  if (sampleTime) *sampleTime = -1;
  if (sampleDuration) *sampleDuration = 0;
  CQTMedia* media = Live(theMedia);
  if (!media) return;
  CSample sample;
  if (!media->fSamples.AtNumber(logicalSampleNum, &sample)) {
    Result(invalidSampleNum);
    return;
  }
  if (sampleTime) *sampleTime = sample.fTime;
  if (sampleDuration) *sampleDuration = sample.fDuration;
}

// Chooses the samples with FindSamples, then copies the description and the data if asked, and
// fills in the plain outputs last. After an error those still hold the cleared values, though
// sampleDescriptionH may already have been replaced.
OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size, TimeValue time,
                     TimeValue* sampleTime, TimeValue* durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                     long* sampleDescriptionIndex, long maxNumberOfSamples, long* numberOfSamples, short* sampleFlags) {
  ClearOutputs(size, sampleTime, durationPerSample, sampleDescriptionIndex, numberOfSamples, sampleFlags);
  CQTMedia* media = Live(theMedia);
  if (!media) return invalidMedia;
  if (dataOut && !TLMem_IsHandle(dataOut)) return Result(nilHandleErr);
  CSampleRun span;
  OSErr err = FindSamples(*media, time, maxSizeToGrow, maxNumberOfSamples, &span);
  if (err != noErr) return Result(err);
  if (sampleDescriptionH) {
    err = CopyDescription(*media, span.fDescription, sampleDescriptionH);
    if (err != noErr) return Result(err);
  }
  if (dataOut) {
    const CMediaDataRef& ref = media->fDataRefs[size_t(span.fDataRef - 1)];
    // An unresolved reference matters only when data is wanted; with a null dataOut the call still
    // reports sizes, times and counts.
    if (!ref.fSource) return Result(couldNotResolveDataRef);
    const long bytes = span.fCount * span.fSize;
    // Sets the handle to exactly the span's size, growing or shrinking it. The product cannot
    // overflow, because FindSamples has limited the count.
    SetHandleSize(dataOut, bytes);
    err = MemError();
    if (err != noErr) return Result(err);
    // The master pointer is read only after the resize, which may have moved the block.
    err = ref.fSource->Read(span.fOffset, bytes, *dataOut);
    if (err != noErr) return Result(err);
  }
  ReportSpan(span, size, sampleTime, durationPerSample, sampleDescriptionIndex, numberOfSamples, sampleFlags);
  return noErr;
}

// Reports where the samples lie instead of reading them, so it also works when the data reference
// was not resolved. Selection goes through FindSamples, as in GetMediaSample.
OSErr GetMediaSampleReference(Media theMedia, long* dataOffset, long* size, TimeValue time, TimeValue* sampleTime,
                              TimeValue* durationPerSample, SampleDescriptionHandle sampleDescriptionH,
                              long* sampleDescriptionIndex, long maxNumberOfSamples, long* numberOfSamples,
                              short* sampleFlags) {
  if (dataOffset) *dataOffset = 0;
  ClearOutputs(size, sampleTime, durationPerSample, sampleDescriptionIndex, numberOfSamples, sampleFlags);
  CQTMedia* media = Live(theMedia);
  if (!media) return invalidMedia;
  CSampleRun span;
  // The 0 means no size limit, so maxSizeToGrowTooSmall cannot occur here.
  OSErr err = FindSamples(*media, time, 0, maxNumberOfSamples, &span);
  if (err != noErr) return Result(err);
  const SInt64 offset = span.fOffset;
  // The model keeps offsets in 64 bits but this call returns a long, so a sample starting beyond
  // 0x7FFFFFFF is refused rather than given a cut offset.
  if (offset > 0x7FFFFFFF) return Result(featureUnsupported);
  if (sampleDescriptionH) {
    err = CopyDescription(*media, span.fDescription, sampleDescriptionH);
    if (err != noErr) return Result(err);
  }
  if (dataOffset) *dataOffset = long(offset);
  ReportSpan(span, size, sampleTime, durationPerSample, sampleDescriptionIndex, numberOfSamples, sampleFlags);
  return noErr;
}

// ---- test controls ----
long TLQT_GetTrackEditCount(Track theTrack) {
  // The test controls resolve references with AsTrack and AsMedia instead of Live, so inspecting
  // the model reports nothing to Result and leaves the outcome of the call under test alone.
  CQTTrack* track = AsTrack(theTrack);
  return track ? long(track->fEdits.size()) : 0;
}

OSErr TLQT_GetTrackEdit(Track theTrack, long index, TimeValue* trackDuration, TimeValue* mediaTime, Fixed* rate) {
  CQTTrack* track = AsTrack(theTrack);
  if (!track || index < 1 || size_t(index) > track->fEdits.size()) return paramErr;
  const CEdit& edit = track->fEdits[size_t(index - 1)];
  // Duration in movie scale and start in media scale; a media time of -1 marks an empty edit.
  if (trackDuration) *trackDuration = edit.fDuration;
  if (mediaTime) *mediaTime = edit.fMediaTime;
  if (rate) *rate = edit.fRate;
  return noErr;
}

long TLQT_GetMediaRunCount(Media theMedia) {
  CQTMedia* media = AsMedia(theMedia);
  long count = 0;
  if (media)
    for (auto it = media->fSamples.Runs().begin(); it != media->fSamples.Runs().end(); ++it) count++;
  return count;
}

OSErr TLQT_GetMediaRun(Media theMedia, long index, TimeValue* mediaTime, TimeValue* durationPerSample, long* count,
                       long* descriptionIndex, long* dataRefIndex, SInt64* offset, long* sizePerSample, Boolean* sync) {
  CQTMedia* media = AsMedia(theMedia);
  if (!media || index < 1) return paramErr;
  long at = 0;
  for (const CSampleRun& run : media->fSamples.Runs()) {
    // Incremented before the comparison, so index 1 is the first run. An index past the last run
    // ends the loop and returns paramErr with the outputs untouched.
    if (++at < index) continue;
    if (mediaTime) *mediaTime = run.fTime;
    if (durationPerSample) *durationPerSample = run.fDuration;
    if (count) *count = run.fCount;
    if (descriptionIndex) *descriptionIndex = run.fDescription;
    if (dataRefIndex) *dataRefIndex = run.fDataRef;
    if (offset) *offset = run.fOffset;
    // The size of one sample, not of the whole run as GetMediaSample reports it; multiply by the
    // count for the total.
    if (sizePerSample) *sizePerSample = run.fSize;
    if (sync) *sync = run.fSync;
    return noErr;
  }
  return paramErr;
}
