// Media edits: samples added to a media (their bytes appended to its data reference), media
// inserted into tracks as edits, the media time scale, and the track's interesting times.
#include <algorithm>
#include <cstring>

#include "Aliases.h"
#include "BigEndian.h"
#include "Files.h"
#include "MovieModel.h"

using namespace tlqt;

namespace {

constexpr SInt64 kMaxTime = 0x7FFFFFFF;

CQTMedia* Live(Media m) {
  CQTMedia* media = AsMedia(m);
  Result(media ? OSErr(noErr) : OSErr(invalidMedia));
  return media;
}

// ---- where new samples go ----
// The handle a 'hndl' reference holds (null when it is not a live handle).
Handle HeldHandle(const CMediaDataRef& ref) {
  if (ref.fRef.size() != sizeof(Handle)) return nullptr;
  Handle h = nullptr;
  std::memcpy(&h, ref.fRef.data(), sizeof h);
  return TLMem_IsHandle(h) ? h : nullptr;
}

// The file an 'alis' reference names (a reference to the movie's own file uses the movie's
// default data reference).
OSErr FileOfRef(const CQTMedia& media, const CMediaDataRef& ref, FSSpec* theSpec) {
  const CBytes* bytes = &ref.fRef;
  const CQTMovie* movie = media.fTrack->fMovie;
  if (bytes->empty() && movie->fDefaultDataRefType == AliasDataHandlerSubType) bytes = &movie->fDefaultDataRef;
  if (bytes->empty()) return invalidDataRef;
  Handle h = nullptr;
  OSErr err = NewHandleWith(bytes->data(), bytes->size(), &h);
  if (err != noErr) return err;
  Boolean changed = false;
  err = ResolveAlias(nullptr, AliasHandle(h), theSpec, &changed);
  DisposeHandle(h);
  return err;
}

// Checks that the media's first data reference can take new samples.
OSErr WritableRef(const CQTMedia& media) {
  if (media.fDataRefs.empty()) return noDefaultDataRef;
  const CMediaDataRef& ref = media.fDataRefs.front();
  if (ref.fType == HandleDataHandlerSubType) return HeldHandle(ref) ? OSErr(noErr) : OSErr(invalidDataRef);
  if (ref.fType == AliasDataHandlerSubType) {
    FSSpec theSpec;
    return FileOfRef(media, ref, &theSpec);
  }
  return noDataHandler;
}

// Appends bytes to the data fork of a file inside a 'mdat' atom at its end: the last top-level
// atom is extended when it is a 'mdat' that ends the file, else a new 'mdat' is begun. *offset
// receives where the bytes begin.
OSErr AppendToFile(const FSSpec& theSpec, const void* bytes, long count, SInt64* offset) {
  short ref = 0;
  // Shared permission: the caller may hold the file open for writing (CreateMovieFile's refnum).
  OSErr err = FSpOpenDF(&theSpec, fsRdWrShPerm, &ref);
  if (err != noErr) return err;
  long eof = 0;
  err = GetEOF(ref, &eof);
  // Find the last top-level atom.
  long pos = 0, lastStart = -1;
  UInt32 lastSize = 0, lastType = 0;
  while (err == noErr && eof - pos >= 8) {
    UInt8 head[8];
    long n = 8;
    err = SetFPos(ref, fsFromStart, pos);
    if (err == noErr) err = FSRead(ref, &n, head);
    if (err != noErr) break;
    const UInt32 size = Get32(head);
    if (size < 8 || size > UInt32(eof - pos)) {  // 0, 1 (64-bit) or damaged: nothing to extend
      lastStart = -1;
      break;
    }
    lastStart = pos;
    lastSize = size;
    lastType = Get32(head + 4);
    pos += long(size);
  }
  if (err != noErr) {
    FSClose(ref);
    return err;
  }
  const bool extend = lastStart >= 0 && lastType == 'mdat' && lastStart + long(lastSize) == eof &&
                      UInt64(lastSize) + UInt64(count) <= 0x7FFFFFFFull;
  const UInt64 end = UInt64(eof) + UInt64(count) + (extend ? 0 : 8);
  if (end > 0x7FFFFFFFull) {
    FSClose(ref);
    return dskFulErr;
  }
  err = SetFPos(ref, fsFromStart, eof);
  long start = eof;
  if (err == noErr && !extend) {
    UInt8 head[8];
    Put32(head, UInt32(8 + count));
    Put32(head + 4, 'mdat');
    long n = 8;
    err = FSWrite(ref, &n, head);
    start = eof + 8;
  }
  long n = count;
  if (err == noErr && count > 0) err = FSWrite(ref, &n, bytes);
  if (err == noErr && extend) {
    UInt8 head[4];
    Put32(head, UInt32(lastSize + UInt32(count)));
    long four = 4;
    err = SetFPos(ref, fsFromStart, lastStart);
    if (err == noErr) err = FSWrite(ref, &four, head);
  }
  if (err != noErr) SetEOF(ref, eof);  // nothing half written stays
  FSClose(ref);
  if (err == noErr) *offset = start;
  return err;
}

// Writes the bytes to the media's first data reference; *offset: where they begin there.
OSErr WriteSampleBytes(const CQTMedia& media, const void* bytes, long count, SInt64* offset) {
  const CMediaDataRef& ref = media.fDataRefs.front();
  if (ref.fType == HandleDataHandlerSubType) {
    Handle h = HeldHandle(ref);
    if (!h) return invalidDataRef;
    const Size old = GetHandleSize(h);
    if (SInt64(old) + count > 0x7FFFFFFF) return memFullErr;
    SetHandleSize(h, old + count);
    if (MemError() != noErr) return MemError();
    if (GetHandleSize(h) != old + count) return memFullErr;
    if (count) std::memcpy(*h + old, bytes, size_t(count));
    *offset = old;
    return noErr;
  }
  FSSpec theSpec;
  const OSErr err = FileOfRef(media, ref, &theSpec);
  if (err != noErr) return err;
  return AppendToFile(theSpec, bytes, count, offset);
}

// The index (1-based) of the description in the media, added when it is new; it names data
// reference 1.
OSErr DescriptionIndex(CQTMedia* media, SampleDescriptionHandle descH, long* index) {
  if (!descH) {
    if (media->fDescriptions.empty()) return paramErr;
    *index = long(media->fDescriptions.size());
    return noErr;
  }
  Handle h = reinterpret_cast<Handle>(descH);
  if (!TLMem_IsHandle(h) || !*h) return paramErr;
  const Size handleSize = GetHandleSize(h);
  if (handleSize < Size(sizeof(SampleDescription))) return invalidSampleDescription;
  const SInt32 descSize = (*descH)->descSize;
  if (descSize < SInt32(sizeof(SampleDescription)) || descSize > handleSize) return invalidSampleDescription;
  CBytes bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + descSize);
  const SInt16 one = 1;
  std::memcpy(bytes.data() + offsetof(SampleDescription, dataRefIndex), &one, sizeof one);
  for (size_t i = 0; i < media->fDescriptions.size(); i++) {
    Handle d = media->fDescriptions[i];
    if (GetHandleSize(d) == Size(bytes.size()) && std::memcmp(*d, bytes.data(), bytes.size()) == 0) {
      *index = long(i + 1);
      return noErr;
    }
  }
  Handle copy = nullptr;
  const OSErr err = NewHandleWith(bytes.data(), bytes.size(), &copy);
  if (err != noErr) return err;
  media->fDescriptions.push_back(copy);
  *index = long(media->fDescriptions.size());
  return noErr;
}

// What AddMediaSample and AddMediaSampleReference share: checks, then the new run.
OSErr CheckSamples(const CQTMedia& media, unsigned long size, TimeValue durationPerSample, long numberOfSamples) {
  if (!media.fEditing) return dataNotOpenForWrite;
  if (numberOfSamples < 1 || durationPerSample < 0 || size > 0x7FFFFFFFul) return paramErr;
  if (size % unsigned(numberOfSamples) != 0) return paramErr;
  if (SInt64(media.Duration()) + SInt64(durationPerSample) * numberOfSamples > kMaxTime) return invalidDuration;
  if (SInt64(media.SampleCount()) + numberOfSamples > kMaxTime) return paramErr;  // samples are numbered in 32 bits
  return noErr;
}

OSErr AddRunOf(CQTMedia* media, SInt64 offset, unsigned long size, TimeValue durationPerSample,
               SampleDescriptionHandle descH, long numberOfSamples, short flags, TimeValue* sampleTime) {
  long description = 0;
  const OSErr err = DescriptionIndex(media, descH, &description);
  if (err != noErr) return err;
  const TimeValue start = media->Duration();
  media->fSamples.Append(CSampleRun{start, durationPerSample, numberOfSamples, description, 1, offset,
                                    long(size / unsigned(numberOfSamples)), (flags & mediaSampleNotSync) == 0});
  media->fModification = NowSeconds();
  if (sampleTime) *sampleTime = start;
  return noErr;
}

// ---- times through edits ----
SInt64 TrackToMedia(SInt64 into, const CEdit& edit, TimeScale movieScale, TimeScale mediaScale) {
  return EditTrackToMedia(into, edit.fRate, movieScale, mediaScale);
}

SInt64 MediaToTrack(SInt64 into, const CEdit& edit, TimeScale movieScale, TimeScale mediaScale) {
  return EditMediaToTrack(into, edit.fRate, movieScale, mediaScale);
}

// The start and duration of the sample holding a media time (false outside the samples).
bool SampleAt(const CQTMedia& media, SInt64 time, SInt64* start, SInt64* duration, bool* sync) {
  CSample sample;
  if (!media.fSamples.AtTime(time, &sample)) return false;
  *start = sample.fTime;
  *duration = sample.fDuration;
  *sync = sample.fSync;
  return true;
}

// The interesting points of a track, in track time: for each edit that plays media, its start
// and the starts of its samples after it (only sync samples when asked); for edit flags, each
// edit's start. The search walks the edits and the samples one at a time from time.
struct CPoint {
  SInt64 time;
  SInt64 end;  // where what begins there ends
};

class CInteresting {
 public:
  CInteresting(const CQTTrack& track, short flags) : fTrack(track), fFlags(flags) {}

  // The first point after t (at t with edgeOK) going forwards; false when there is none.
  bool Forward(SInt64 t, bool edgeOK, CPoint* found) const {
    SInt64 start = 0;
    for (const CEdit& edit : fTrack.fEdits) {
      const SInt64 end = start + edit.fDuration;
      if (end > t || (edgeOK && start == t)) {
        if (PointInEdit(edit, start, end, t, edgeOK, found)) return true;
      }
      start = end;
    }
    return false;
  }

  // The last point before t (at t with edgeOK) going backwards.
  bool Backward(SInt64 t, bool edgeOK, CPoint* found) const {
    std::vector<SInt64> starts;
    SInt64 start = 0;
    for (const CEdit& edit : fTrack.fEdits) {
      starts.push_back(start);
      start += edit.fDuration;
    }
    const bool edits = (fFlags & (nextTimeMediaEdit | nextTimeTrackEdit)) != 0;
    const bool samples = (fFlags & (nextTimeMediaSample | nextTimeSyncSample)) != 0;
    const CQTMedia* media = Media();
    for (size_t i = fTrack.fEdits.size(); i-- > 0;) {
      const CEdit& edit = fTrack.fEdits[i];
      const SInt64 s = starts[i], e = s + edit.fDuration;
      if (edit.fDuration <= 0 || s > t || (s == t && !edgeOK)) continue;
      SInt64 probe = std::min(t, e - 1);
      if (!edgeOK && probe == t) probe = t - 1;
      if (edit.fMediaTime == -1 || !media || !samples) {
        if (!edits) continue;
        *found = CPoint{s, e};
        return true;
      }
      const TimeScale movieScale = fTrack.fMovie->fTimeScale, mediaScale = media->fTimeScale;
      SInt64 m = edit.fMediaTime + TrackToMedia(probe - s, edit, movieScale, mediaScale);
      SInt64 ms, md;
      bool sync;
      SInt64 at = -1;
      while (m >= edit.fMediaTime && SampleAt(*media, m, &ms, &md, &sync)) {
        at = ms <= edit.fMediaTime ? s : s + MediaToTrack(ms - edit.fMediaTime, edit, movieScale, mediaScale);
        const bool wanted = sync || !(fFlags & nextTimeSyncSample) || (edits && at == s);
        if (at <= probe && wanted) break;
        at = -1;
        if (ms <= edit.fMediaTime) break;
        m = ms - 1;
      }
      if (at < 0 && edits) at = s;
      if (at < 0) continue;
      *found = CPoint{at, EndOf(edit, s, e, at)};
      return true;
    }
    return false;
  }

 private:
  const CQTMedia* Media() const { return fTrack.fMedia.get(); }

  // The end in track time of the sample (or of the edit) that begins at a track time.
  SInt64 EndOf(const CEdit& edit, SInt64 s, SInt64 e, SInt64 at) const {
    const CQTMedia* media = Media();
    if (!media || edit.fMediaTime == -1 || !(fFlags & (nextTimeMediaSample | nextTimeSyncSample))) return e;
    const TimeScale movieScale = fTrack.fMovie->fTimeScale, mediaScale = media->fTimeScale;
    SInt64 ms, md;
    bool sync;
    const SInt64 m = edit.fMediaTime + TrackToMedia(at - s, edit, movieScale, mediaScale);
    if (!SampleAt(*media, m, &ms, &md, &sync)) return e;
    const SInt64 end = s + MediaToTrack(ms + md - edit.fMediaTime, edit, movieScale, mediaScale);
    return std::min(std::max(end, at + 1), e);
  }

  // The first point of one edit [s, e) after t (or at t with edgeOK).
  bool PointInEdit(const CEdit& edit, SInt64 s, SInt64 e, SInt64 t, bool edgeOK, CPoint* found) const {
    const bool edits = (fFlags & (nextTimeMediaEdit | nextTimeTrackEdit)) != 0;
    const bool samples = (fFlags & (nextTimeMediaSample | nextTimeSyncSample)) != 0;
    const CQTMedia* media = Media();
    if (edit.fMediaTime == -1 || !media) {
      if (edits && (s > t || (edgeOK && s == t))) {
        *found = CPoint{s, e};
        return true;
      }
      return false;
    }
    const TimeScale movieScale = fTrack.fMovie->fTimeScale, mediaScale = media->fTimeScale;
    const SInt64 mediaEnd = edit.fMediaTime + TrackToMedia(e - s, edit, movieScale, mediaScale);
    if (s > t || (edgeOK && s == t)) {
      bool sync = true;
      if (samples && (fFlags & nextTimeSyncSample)) {
        SInt64 ms, md;
        if (!SampleAt(*media, edit.fMediaTime, &ms, &md, &sync)) sync = false;
      }
      if (edits || sync) {
        *found = CPoint{s, EndOf(edit, s, e, s)};
        return true;
      }
    }
    if (!samples) return false;
    // The samples that begin inside the edit after t.
    SInt64 ms, md;
    bool sync;
    SInt64 m = edit.fMediaTime + TrackToMedia(std::max(t, s) - s, edit, movieScale, mediaScale);
    if (!SampleAt(*media, m, &ms, &md, &sync)) return false;
    if (edgeOK && ms == m && ms > edit.fMediaTime && (sync || !(fFlags & nextTimeSyncSample))) {
      const SInt64 at = s + MediaToTrack(ms - edit.fMediaTime, edit, movieScale, mediaScale);
      if (at == t) {
        *found = CPoint{at, EndOf(edit, s, e, at)};
        return true;
      }
    }
    for (SInt64 next = ms + md; next < mediaEnd;) {
      if (!SampleAt(*media, next, &ms, &md, &sync)) return false;
      const SInt64 at = s + MediaToTrack(next - edit.fMediaTime, edit, movieScale, mediaScale);
      if (at > t && at < e && (sync || !(fFlags & nextTimeSyncSample))) {
        *found = CPoint{at, EndOf(edit, s, e, at)};
        return true;
      }
      next = ms + md;
    }
    return false;
  }

  const CQTTrack& fTrack;
  short fFlags;
};

}  // namespace

// ---- media edits ----
OSErr BeginMediaEdits(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  if (!media) return invalidMedia;
  const OSErr err = WritableRef(*media);
  if (err != noErr) return Result(err);
  media->fEditing = true;
  return noErr;
}

OSErr EndMediaEdits(Media theMedia) {
  CQTMedia* media = Live(theMedia);
  if (!media) return invalidMedia;
  media->fEditing = false;
  return noErr;
}

OSErr AddMediaSample(Media theMedia, Handle dataIn, long inOffset, unsigned long size, TimeValue durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long numberOfSamples, short sampleFlags,
                     TimeValue* sampleTime) {
  if (sampleTime) *sampleTime = -1;
  CQTMedia* media = Live(theMedia);
  if (!media) return invalidMedia;
  OSErr err = CheckSamples(*media, size, durationPerSample, numberOfSamples);
  if (err != noErr) return Result(err);
  if (!dataIn || !TLMem_IsHandle(dataIn)) return Result(nilHandleErr);
  const Size have = *dataIn ? GetHandleSize(dataIn) : 0;
  if (inOffset < 0 || inOffset > have || SInt64(size) > SInt64(have) - inOffset) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    // The description first: nothing is written for a sample that cannot be described.
    long description = 0;
    const size_t before = media->fDescriptions.size();
    OSErr e = DescriptionIndex(media, sampleDescriptionH, &description);
    if (e != noErr) return e;
    // A copy of the bytes: the handle may move while the data reference grows.
    CBytes bytes(reinterpret_cast<UInt8*>(*dataIn) + inOffset, reinterpret_cast<UInt8*>(*dataIn) + inOffset + size);
    SInt64 offset = 0;
    e = WriteSampleBytes(*media, bytes.data(), long(bytes.size()), &offset);
    if (e != noErr) {
      while (media->fDescriptions.size() > before) {
        DisposeHandle(media->fDescriptions.back());
        media->fDescriptions.pop_back();
      }
      return e;
    }
    SampleDescriptionHandle same = reinterpret_cast<SampleDescriptionHandle>(media->fDescriptions[size_t(description - 1)]);
    return AddRunOf(media, offset, size, durationPerSample, same, numberOfSamples, sampleFlags, sampleTime);
  }));
}

OSErr AddMediaSampleReference(Media theMedia, long dataOffset, unsigned long size, TimeValue durationPerSample,
                              SampleDescriptionHandle sampleDescriptionH, long numberOfSamples, short sampleFlags,
                              TimeValue* sampleTime) {
  if (sampleTime) *sampleTime = -1;
  CQTMedia* media = Live(theMedia);
  if (!media) return invalidMedia;
  OSErr err = CheckSamples(*media, size, durationPerSample, numberOfSamples);
  if (err != noErr) return Result(err);
  if (dataOffset < 0) return Result(paramErr);
  const CMediaDataRef& ref = media->fDataRefs.front();
  SInt64 dataSize = -1;
  if (!ref.fSource || ref.fSource->GetSize(&dataSize) != noErr) return Result(couldNotResolveDataRef);
  if (SInt64(dataOffset) + SInt64(size) > dataSize) return Result(endOfDataReached);
  return Result(Guarded([&]() -> OSErr {
    return AddRunOf(media, dataOffset, size, durationPerSample, sampleDescriptionH, numberOfSamples, sampleFlags,
                    sampleTime);
  }));
}

// ---- edits ----
OSErr InsertMediaIntoTrack(Track theTrack, TimeValue trackStart, TimeValue mediaTime, TimeValue mediaDuration,
                           Fixed mediaRate) {
  CQTTrack* track = AsTrack(theTrack);
  if (!track) return Result(invalidTrack);
  CQTMedia* media = track->fMedia.get();
  if (!media) return Result(invalidMedia);
  if (mediaRate <= 0 || mediaDuration < 0 || trackStart < -1 || mediaTime < -1) return Result(paramErr);
  if (mediaTime >= 0 && SInt64(mediaTime) + mediaDuration > media->Duration()) return Result(invalidTime);
  if (mediaDuration == 0) return Result(noErr);
  const TimeScale movieScale = track->fMovie->fTimeScale;
  const CEdit probe{0, mediaTime, mediaRate};
  const SInt64 duration = MediaToTrack(mediaDuration, probe, movieScale, media->fTimeScale);
  const SInt64 trackDuration = track->Duration();
  const SInt64 at = trackStart == -1 ? trackDuration : trackStart;
  const SInt64 gap = at > trackDuration ? at - trackDuration : 0;
  if (duration <= 0) return Result(noErr);
  if (trackDuration + gap + duration > kMaxTime) return Result(invalidDuration);
  return Result(Guarded([&]() -> OSErr {
    std::vector<CEdit> edits = track->fEdits;
    const CEdit inserted{TimeValue(duration), mediaTime, mediaRate};
    if (gap > 0) {
      edits.push_back(CEdit{TimeValue(gap), -1, fixed1});
      edits.push_back(inserted);
    } else {
      SInt64 start = 0;
      size_t i = 0;
      for (; i < edits.size(); i++) {
        const SInt64 end = start + edits[i].fDuration;
        if (at < end) break;
        start = end;
      }
      if (i < edits.size() && at > start) {  // split the edit that holds the point
        CEdit first = edits[i], second = edits[i];
        first.fDuration = TimeValue(at - start);
        second.fDuration = TimeValue(edits[i].fDuration - first.fDuration);
        if (second.fMediaTime != -1)
          second.fMediaTime = TimeValue(edits[i].fMediaTime +
                                        TrackToMedia(first.fDuration, edits[i], movieScale, media->fTimeScale));
        edits[i] = first;
        edits.insert(edits.begin() + long(i) + 1, second);
        i++;
      }
      edits.insert(edits.begin() + long(i), inserted);
    }
    // Neighbouring empty edits are one.
    for (size_t i = 1; i < edits.size();)
      if (edits[i].fMediaTime == -1 && edits[i - 1].fMediaTime == -1) {
        edits[i - 1].fDuration += edits[i].fDuration;
        edits.erase(edits.begin() + long(i));
      } else {
        i++;
      }
    track->fEdits = std::move(edits);
    track->fModification = NowSeconds();
    return noErr;
  }));
}

void SetMediaTimeScale(Media theMedia, TimeScale timeScale) {
  CQTMedia* media = Live(theMedia);
  if (!media) return;
  if (timeScale <= 0) {
    Result(paramErr);
    return;
  }
  const TimeScale old = media->fTimeScale;
  if (old == timeScale) return;
  // Nothing changes when a converted time would not fit.
  if (!media->fSamples.ConvertTimeScale(old, timeScale)) {
    Result(invalidDuration);
    return;
  }
  for (CEdit& edit : media->fTrack->fEdits)
    if (edit.fMediaTime > 0) edit.fMediaTime = TimeValue(std::min(kMaxTime, ConvertTime(edit.fMediaTime, old, timeScale)));
  media->fTimeScale = timeScale;
  media->fModification = NowSeconds();
}

// ---- interesting times ----
void GetTrackNextInterestingTime(Track theTrack, short interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration) {
  if (interestingTime) *interestingTime = -1;
  if (interestingDuration) *interestingDuration = 0;
  CQTTrack* track = AsTrack(theTrack);
  if (!track) {
    Result(invalidTrack);
    return;
  }
  Result(noErr);
  if (rate == 0) return;
  const CInteresting search(*track, interestingTimeFlags);
  const bool edgeOK = (interestingTimeFlags & nextTimeEdgeOK) != 0;
  CPoint p;
  const bool found = rate > 0 ? search.Forward(time, edgeOK, &p) : search.Backward(time, edgeOK, &p);
  if (!found) return;
  if (interestingTime) *interestingTime = TimeValue(p.time);
  if (interestingDuration) *interestingDuration = TimeValue(p.end - p.time);
}
