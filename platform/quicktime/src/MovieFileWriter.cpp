// The movie file writer's first part: what is written (the tracks, their data references and
// chunks) and the movie atom built from it. Plans do everything that can fail but allocation
// (resolving aliases); the movie atom is then built from the plan alone.
#include <algorithm>
#include <cstring>

#include "Aliases.h"
#include "Files.h"
#include "MovieWriting.h"

namespace tlqt {

namespace {

constexpr SInt64 k32Bits = 0xFFFFFFFFll;

// The path of the file an alias record names (empty when it names none); an error only when the
// heap is exhausted.
OSErr PathOfAlias(const CBytes& alias, std::string* path) {
  if (alias.empty()) return noErr;
  Handle h = nullptr;
  OSErr err = NewHandleWith(alias.data(), alias.size(), &h);
  if (err != noErr) return err;
  FSSpec theSpec;
  Boolean changed = false;
  err = ResolveAlias(nullptr, AliasHandle(h), &theSpec, &changed);
  DisposeHandle(h);
  if (err == memFullErr) return err;
  if (err == noErr || err == fnfErr) *path = PathOf(theSpec);
  return noErr;
}

// A media data reference as the file names it: self when it names the file written to.
OSErr RefOut(const CQTMovie& movie, const CMediaDataRef& ref, const std::string& target, CRefOut* out) {
  out->self = false;
  out->type = ref.fType;
  out->bytes = ref.fRef;
  if ((ref.fAttributes & dataRefSelfReference) && ref.fRef.empty()) {
    out->type = movie.fDefaultDataRefType ? movie.fDefaultDataRefType : OSType(AliasDataHandlerSubType);
    out->bytes = movie.fDefaultDataRef;
  }
  if (out->type != AliasDataHandlerSubType || target.empty()) return noErr;
  std::string path;
  const OSErr err = PathOfAlias(out->bytes, &path);
  if (err == noErr && path == target) {
    out->self = true;
    out->bytes.clear();
  }
  return err;
}

// Whether a media data reference reads the file at a path.
OSErr ReadsFile(const CQTMovie& movie, const CMediaDataRef& ref, const std::string& path, bool* reads) {
  CRefOut out;
  OSErr err = RefOut(movie, ref, path, &out);
  *reads = err == noErr && out.self;
  return err;
}

const char* DefaultHandlerName(OSType type) {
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
    case TweenMediaType:
      return "Apple Tween Media Handler";
    default:
      return "Apple Base Media Handler";
  }
}

void WriteUserData(CAtomWriter& w, const CQTUserData& list) {
  if (list.fItems.empty()) return;
  w.Begin('udta');
  for (const CUserDataItem& item : list.fItems) w.Leaf(item.fType, item.fData.data(), item.fData.size());
  w.End();
}

// The description a media without one is written with (in the machine's byte order): the usual
// format of its type, for standard readers refuse a sample table without any description.
CBytes PlaceholderDescription(const CQTMedia& media) {
  CBytes bytes;
  switch (media.fType) {
    case VideoMediaType: {
      ImageDescription d = {};
      d.idSize = sizeof d;
      d.cType = kRawCodecType;
      d.width = short(media.fTrack->fWidth >> 16);
      d.height = short(media.fTrack->fHeight >> 16);
      d.hRes = d.vRes = 72 << 16;
      d.frameCount = 1;
      d.depth = 24;
      d.clutID = -1;
      bytes.assign(reinterpret_cast<const UInt8*>(&d), reinterpret_cast<const UInt8*>(&d) + sizeof d);
      break;
    }
    case SoundMediaType: {
      SoundDescription d = {};
      d.descSize = sizeof d;
      d.dataFormat = kRawCodecType;
      d.numChannels = 1;
      d.sampleSize = 8;
      d.sampleRate = UnsignedFixed(22050) << 16;
      bytes.assign(reinterpret_cast<const UInt8*>(&d), reinterpret_cast<const UInt8*>(&d) + sizeof d);
      break;
    }
    case TextMediaType: {
      TextDescription d = {};
      d.descSize = offsetof(TextDescription, defaultFontName) + 1;  // an empty font name
      d.dataFormat = TextMediaType;
      bytes.assign(reinterpret_cast<const UInt8*>(&d), reinterpret_cast<const UInt8*>(&d) + d.descSize);
      break;
    }
    default: {
      SampleDescription d = {};
      d.descSize = sizeof d;
      d.dataFormat = SInt32(media.fType);
      bytes.assign(reinterpret_cast<const UInt8*>(&d), reinterpret_cast<const UInt8*>(&d) + sizeof d);
      break;
    }
  }
  reinterpret_cast<SampleDescription*>(bytes.data())->dataRefIndex = 1;
  return bytes;
}

// The sample table: descriptions, times, sync samples and sizes from the media's samples; chunks
// from the plan.
void WriteSampleTable(CAtomWriter& w, const CQTMedia& media, const CTrackPlan& plan, const CMoviePlan& movie) {
  w.Begin('stbl');
  CSampleDescriptionAtom stsd;
  std::vector<CBytes> descriptions;
  for (Handle h : media.fDescriptions) descriptions.push_back(HandleBytes(h));
  if (descriptions.empty()) descriptions.push_back(PlaceholderDescription(media));
  for (CBytes& bytes : descriptions) {
    if (bytes.size() < sizeof(SampleDescription)) bytes.resize(sizeof(SampleDescription), 0);
    SampleDescription head;
    std::memcpy(&head, bytes.data(), sizeof head);
    head.descSize = SInt32(bytes.size());
    if (movie.flattened) head.dataRefIndex = 1;
    std::memcpy(bytes.data(), &head, sizeof head);
    SwapDescriptionToFile(media.fType, bytes.data(), bytes.size());
    stsd.fEntries.push_back(std::move(bytes));
  }
  stsd.Write(w);

  const auto runs = media.fSamples.Runs();
  // Times: one entry per change of duration.
  CTimeToSampleAtom stts;
  for (const CSampleRun& run : runs) {
    if (run.fCount <= 0) continue;
    if (!stts.fEntries.empty() && stts.fEntries.back().fDuration == UInt32(run.fDuration))
      stts.fEntries.back().fCount += UInt32(run.fCount);
    else
      stts.fEntries.push_back(CTimeToSampleAtom::CEntry{UInt32(run.fCount), UInt32(run.fDuration)});
  }
  stts.Write(w);

  bool allSync = true;
  for (const CSampleRun& run : runs) allSync = allSync && (run.fSync || run.fCount == 0);
  if (!allSync) {
    CSyncSampleAtom stss;
    UInt32 number = 1;
    for (const CSampleRun& run : runs) {
      if (run.fSync)
        for (long i = 0; i < run.fCount; i++) stss.fSamples.push_back(number + UInt32(i));
      number += UInt32(run.fCount);
    }
    stss.Write(w);
  }

  // An entry wherever the samples per chunk or the description change.
  CSampleToChunkAtom stsc;
  UInt32 number = 0;
  for (const CChunkOut& chunk : plan.chunks) {
    number++;
    if (!stsc.fEntries.empty() && stsc.fEntries.back().fSamplesPerChunk == chunk.samples &&
        stsc.fEntries.back().fDescription == chunk.description)
      continue;
    stsc.fEntries.push_back(CSampleToChunkAtom::CEntry{number, chunk.samples, chunk.description});
  }
  stsc.Write(w);

  bool sameSize = true;
  long firstSize = -1;
  for (const CSampleRun& run : runs) {
    if (firstSize < 0) firstSize = run.fSize;
    sameSize = sameSize && run.fSize == firstSize;
  }
  CSampleSizeAtom stsz;
  stsz.fConstantSize = sameSize && firstSize >= 0 ? UInt32(firstSize) : 0;
  stsz.fCount = UInt32(media.SampleCount());
  if (stsz.fConstantSize == 0)
    for (const CSampleRun& run : runs) stsz.fSizes.insert(stsz.fSizes.end(), size_t(run.fCount), UInt32(run.fSize));
  stsz.Write(w);

  CChunkOffsetAtom stco;
  stco.fWide = movie.wideOffsets;
  for (const CChunkOut& chunk : plan.chunks) stco.fOffsets.push_back(UInt64(chunk.offset));
  stco.Write(w);
  w.End();
}

// A time-code media's display settings, as QuickTime keeps them in its base media header: the
// 'tcmi' full atom {font, face, size, reserved (16-bit each), text and background colours (RGB,
// 3 x 16-bit each), the font's name as a Pascal string (empty)} inside a 'tmcd' atom.
void WriteTimeCodeMediaInfo(CAtomWriter& w, const CQTMedia& media) {
  const CQTMedia::CTimeCodeText& t = media.fTimeCodeText;
  UInt8 tcmi[4 + 8 + 12 + 1] = {};
  const UInt16 fields[] = {UInt16(t.fFont), UInt16(t.fFace), UInt16(t.fSize), 0,
                           t.fFore.red, t.fFore.green, t.fFore.blue, t.fBack.red, t.fBack.green, t.fBack.blue};
  for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) Put16(tcmi + 4 + 2 * i, fields[i]);
  w.Begin('tmcd');
  w.Leaf('tcmi', tcmi, sizeof tcmi);
  w.End();
}

// The media information header of a media type: video, sound, or the base header of the others.
void WriteMediaInformationHeader(CAtomWriter& w, const CQTMedia& media) {
  if (media.fType == VideoMediaType) {
    CVideoMediaHeaderAtom vmhd;
    vmhd.fGraphicsMode = media.fGraphicsMode;
    vmhd.fOpColor = media.fOpColor;
    vmhd.Write(w);
  } else if (media.fType == SoundMediaType) {
    CSoundMediaHeaderAtom smhd;
    smhd.fBalance = media.fBalance;
    smhd.Write(w);
  } else {
    w.Begin('gmhd');
    CBaseMediaInfoAtom gmin;
    gmin.fGraphicsMode = media.fGraphicsMode;
    gmin.fOpColor = media.fOpColor;
    gmin.fBalance = media.fBalance;
    gmin.Write(w);
    if (media.fType == TimeCodeMediaType) WriteTimeCodeMediaInfo(w, media);
    w.End();
  }
}

void WriteMedia(CAtomWriter& w, const CQTMedia& media, const CTrackPlan& plan, const CMoviePlan& moviePlan) {
  w.Begin('mdia');
  CMediaHeaderAtom mdhd;
  mdhd.fCreation = media.fCreation;
  mdhd.fModification = media.fModification;
  mdhd.fTimeScale = UInt32(media.fTimeScale);
  mdhd.fDuration = UInt32(media.Duration());
  mdhd.fLanguage = media.fLanguage;
  mdhd.fQuality = media.fQuality;
  mdhd.Write(w);
  CHandlerAtom hdlr;
  hdlr.fComponentType = MediaHandlerType;
  hdlr.fSubtype = media.fType;
  hdlr.fManufacturer = media.fManufacturer;
  hdlr.fName = media.fHandlerName.empty() ? DefaultHandlerName(media.fType) : media.fHandlerName;
  hdlr.Write(w);

  w.Begin('minf');
  WriteMediaInformationHeader(w, media);
  CHandlerAtom dataHandler;
  dataHandler.fComponentType = DataHandlerType;
  dataHandler.fSubtype = AliasDataHandlerSubType;
  dataHandler.fManufacturer = 'appl';
  dataHandler.fName = "Apple Alias Data Handler";
  dataHandler.Write(w);
  w.Begin('dinf');
  CDataReferenceAtom dref;
  if (plan.dataRefs.empty()) {
    dref.fEntries.push_back(CDataReferenceAtom::CEntry{AliasDataHandlerSubType, 1, CBytes()});
  } else {
    for (const CRefOut& out : plan.dataRefs)
      dref.fEntries.push_back(CDataReferenceAtom::CEntry{out.type, out.self ? 1u : 0u, out.bytes});
  }
  dref.Write(w);
  w.End();
  WriteSampleTable(w, media, plan, moviePlan);
  w.End();  // minf
  w.End();  // mdia
}

void WriteTrack(CAtomWriter& w, const CTrackPlan& plan, const CMoviePlan& moviePlan) {
  const CQTTrack& track = *plan.track;
  w.Begin('trak');
  CTrackHeaderAtom tkhd;
  tkhd.fFlags =
      (track.fEnabled ? 1 : 0) | UInt32(track.fUsage & (trackUsageInMovie | trackUsageInPreview | trackUsageInPoster));
  tkhd.fCreation = track.fCreation;
  tkhd.fModification = track.fModification;
  tkhd.fTrackID = UInt32(track.fID);
  tkhd.fDuration = UInt32(track.Duration());
  tkhd.fLayer = track.fLayer;
  tkhd.fAlternateGroup = track.fAlternateGroup;
  tkhd.fVolume = track.fVolume;
  tkhd.fMatrix = track.fMatrix;
  tkhd.fWidth = track.fWidth;
  tkhd.fHeight = track.fHeight;
  tkhd.Write(w);
  // An empty edit list keeps a track that plays nothing of its media as it is.
  if (!track.fEdits.empty() || track.fMedia->SampleCount() > 0) {
    w.Begin('edts');
    CEditListAtom elst;
    for (const CEdit& edit : track.fEdits)
      elst.fEntries.push_back(CEditListAtom::CEntry{UInt32(edit.fDuration), edit.fMediaTime, edit.fRate});
    elst.Write(w);
    w.End();
  }
  // References to tracks that are not written become empty slots; a kind left with none is
  // not written.
  CTrackReferenceAtom tref;
  for (const auto& entry : track.fReferences) {
    std::vector<UInt32> ids;
    for (long id : entry.second) ids.push_back(moviePlan.Writes(id) ? UInt32(id) : 0);
    while (!ids.empty() && ids.back() == 0) ids.pop_back();
    if (!ids.empty()) tref.fKinds.emplace_back(entry.first, std::move(ids));
  }
  if (!tref.fKinds.empty()) tref.Write(w);
  // Load settings only when the track has some.
  if (track.fPreloadTime || track.fPreloadDuration || track.fPreloadFlags || track.fDefaultHints) {
    CTrackLoadAtom load;
    load.fPreloadTime = track.fPreloadTime;
    load.fPreloadDuration = track.fPreloadDuration;
    load.fPreloadFlags = track.fPreloadFlags;
    load.fDefaultHints = track.fDefaultHints;
    load.Write(w);
  }
  if (!track.fMedia->fInputMap.empty()) w.Leaf('imap', track.fMedia->fInputMap.data(), track.fMedia->fInputMap.size());
  WriteMedia(w, *track.fMedia, plan, moviePlan);
  WriteUserData(w, track.fUserData);
  w.End();
}

}  // namespace

OSErr BuildMovieAtom(const CQTMovie& movie, const CMoviePlan& plan, CBytes* out) {
  return Guarded([&]() -> OSErr {
    CAtomWriter w;
    w.Begin('moov');
    CMovieHeaderAtom mvhd;
    mvhd.fCreation = movie.fCreation;
    mvhd.fModification = movie.fModification;
    mvhd.fTimeScale = UInt32(movie.fTimeScale);
    TimeValue duration = 0;
    for (const CTrackPlan& t : plan.tracks) duration = std::max(duration, t.track->Duration());
    mvhd.fDuration = UInt32(duration);
    mvhd.fPreferredRate = movie.fPreferredRate;
    mvhd.fPreferredVolume = movie.fPreferredVolume;
    mvhd.fMatrix = movie.fMatrix;
    mvhd.fPreviewTime = movie.fPreviewTime;
    mvhd.fPreviewDuration = movie.fPreviewDuration;
    mvhd.fPosterTime = movie.fPosterTime;
    mvhd.fSelectionTime = movie.fSelectionTime;
    mvhd.fSelectionDuration = movie.fSelectionDuration;
    mvhd.fCurrentTime = movie.fCurrentTime;
    mvhd.fNextTrackID = UInt32(movie.fNextTrackID);
    mvhd.Write(w);
    for (const CTrackPlan& t : plan.tracks) WriteTrack(w, t, plan);
    WriteUserData(w, movie.fUserData);
    w.End();
    *out = std::move(w.fOut);
    return noErr;
  });
}

bool CMoviePlan::Writes(long id) const {
  for (const CTrackPlan& t : tracks)
    if (t.track->fID == id) return true;
  return false;
}

std::string PathOf(const FSSpec& theSpec) {
  char path[1024];
  const OSErr err = TLFS_PosixPathOfSpec(&theSpec, path, sizeof path);
  return err == noErr || err == fnfErr ? std::string(path) : std::string();
}

OSErr PlanAsItIs(const CQTMovie& movie, const std::string& target, CMoviePlan* plan) {
  return Guarded([&]() -> OSErr {
    plan->targetPath = target;
    for (const auto& track : movie.fTracks) {
      if (!track->fMedia) continue;
      CTrackPlan t;
      t.track = track.get();
      for (const CMediaDataRef& ref : track->fMedia->fDataRefs) {
        CRefOut out;
        const OSErr err = RefOut(movie, ref, target, &out);
        if (err != noErr) return err;
        t.dataRefs.push_back(std::move(out));
      }
      for (const CSampleRun& run : track->fMedia->fSamples.Runs()) {
        if (run.fCount <= 0) continue;
        CChunkOut chunk;
        chunk.samples = UInt32(run.fCount);
        chunk.description = UInt32(run.fDescription);
        chunk.offset = run.fOffset;
        t.chunks.push_back(chunk);
        if (run.fOffset + SInt64(run.fCount) * run.fSize > k32Bits) plan->wideOffsets = true;
      }
      plan->tracks.push_back(std::move(t));
    }
    return noErr;
  });
}

namespace {

// The movie time at which a media time of a track first plays, through its edits (the time of
// the media itself when no edit plays it).
SInt64 MovieTimeOf(const CQTTrack& track, SInt64 mediaTime) {
  const TimeScale movieScale = track.fMovie->fTimeScale;
  const TimeScale mediaScale = track.fMedia->fTimeScale;
  SInt64 editStart = 0;
  for (const CEdit& edit : track.fEdits) {
    if (edit.fMediaTime >= 0) {
      const SInt64 length = ConvertTime(edit.fDuration, movieScale, mediaScale);
      if (mediaTime >= edit.fMediaTime && mediaTime < edit.fMediaTime + length)
        return editStart + ConvertTime(mediaTime - edit.fMediaTime, mediaScale, movieScale);
    }
    editStart += edit.fDuration;
  }
  return ConvertTime(mediaTime, mediaScale, movieScale);
}

// Cuts a track's samples into chunks of about half a second of media time (never two
// descriptions in one chunk), each with the pieces of data it copies. Sound stored as single
// frames (samples of duration 1) is read by standard tools in packets of 1024 frames counted
// from the start of each chunk: its chunks hold whole packets of its source (they go on past
// the end of a run only when the frames so far make whole packets), at most the multiple of
// 1024 frames that fits in half a second, which keeps the packets of a copy those of its source.
OSErr ChunkTrack(const CQTTrack& track, CTrackPlan* t, SInt64* dataBytes) {
  constexpr long kFramesPerPacket = 1024;
  const CQTMedia& media = *track.fMedia;
  const SInt64 window = std::max<SInt64>(1, media.fTimeScale / 2);
  const long framesPerChunk = long(std::max<SInt64>(1, window / kFramesPerPacket) * kFramesPerPacket);
  SInt64 chunkWindow = -1;  // the half second of the last chunk (-1: a chunk of frames)
  for (const CSampleRun& run : media.fSamples.Runs()) {
    if (run.fCount <= 0) continue;
    if (run.fDataRef < 1 || size_t(run.fDataRef) > media.fDataRefs.size()) return badDataRefIndex;
    CDataSource* source = media.fDataRefs[size_t(run.fDataRef - 1)].fSource.get();
    if (!source) return couldNotResolveDataRef;
    const bool frames = media.fType == SoundMediaType && run.fDuration == 1;
    for (long k = 0; k < run.fCount;) {
      const SInt64 time = SInt64(run.fTime) + SInt64(k) * run.fDuration;
      const CChunkOut* last =
          t->chunks.empty() || t->chunks.back().description != UInt32(run.fDescription) ? nullptr : &t->chunks.back();
      long n = run.fCount - k;
      bool joins;
      SInt64 w = -1;
      if (frames) {
        joins =
            last && chunkWindow < 0 && last->samples % kFramesPerPacket == 0 && last->samples < UInt32(framesPerChunk);
        n = std::min<long>(n, framesPerChunk - (joins ? long(last->samples) : 0));
      } else if (run.fDuration > 0) {
        w = time / window;
        joins = last && w == chunkWindow;
        n = long(std::min<SInt64>(n, ((w + 1) * window - time + run.fDuration - 1) / run.fDuration));
      } else {
        w = chunkWindow;  // samples of no duration join the chunk of their time
        joins = last && chunkWindow >= 0;
      }
      if (!joins) {
        CChunkOut chunk;
        chunk.description = UInt32(run.fDescription);
        chunk.firstPiece = t->pieces.size();
        chunk.movieTime = MovieTimeOf(track, time);
        t->chunks.push_back(chunk);
        chunkWindow = w;
      }
      CChunkOut& chunk = t->chunks.back();
      const SInt64 offset = run.fOffset + SInt64(k) * run.fSize;
      const SInt64 bytes = SInt64(n) * run.fSize;
      if (chunk.pieces > 0 && t->pieces.back().source == source &&
          t->pieces.back().offset + t->pieces.back().size == offset) {
        t->pieces.back().size += bytes;
      } else {
        t->pieces.push_back(CPiece{source, offset, bytes});
        chunk.pieces++;
      }
      chunk.samples += UInt32(n);
      chunk.bytes += bytes;
      *dataBytes += bytes;
      k += n;
    }
  }
  return noErr;
}

}  // namespace

OSErr PlanFlatten(const CQTMovie& movie, long flags, const std::string& target, CMoviePlan* plan) {
  return Guarded([&]() -> OSErr {
    plan->flattened = true;
    plan->targetPath = target;
    for (const auto& track : movie.fTracks) {
      if (!track->fMedia) continue;
      if ((flags & flattenActiveTracksOnly) && !track->fEnabled) continue;
      for (const CMediaDataRef& ref : track->fMedia->fDataRefs) {
        bool reads = false;
        const OSErr err = ReadsFile(movie, ref, target, &reads);
        if (err != noErr) return err;
        if (reads) return fBsyErr;  // its samples are read there
      }
      CTrackPlan t;
      t.track = track.get();
      const OSErr err = ChunkTrack(*track, &t, &plan->dataBytes);
      if (err != noErr) return err;
      plan->tracks.push_back(std::move(t));
    }
    // The chunks of all tracks in the order of their movie time (a track's own chunks keep their
    // order, and at the same time the first track comes first).
    for (size_t i = 0; i < plan->tracks.size(); i++)
      for (size_t c = 0; c < plan->tracks[i].chunks.size(); c++) plan->order.push_back(CChunkPlace{i, c});
    std::stable_sort(plan->order.begin(), plan->order.end(), [&](const CChunkPlace& a, const CChunkPlace& b) {
      return plan->tracks[a.track].chunks[a.chunk].movieTime < plan->tracks[b.track].chunks[b.chunk].movieTime;
    });
    return noErr;
  });
}

void PlaceChunks(CMoviePlan* plan, SInt64 dataStart) {
  SInt64 at = dataStart;
  for (const CChunkPlace& place : plan->order) {
    CChunkOut& chunk = plan->tracks[place.track].chunks[place.chunk];
    chunk.offset = at;
    at += chunk.bytes;
  }
  plan->wideOffsets = at > k32Bits;
}

OSErr MovieReadsFile(const CQTMovie& movie, const std::string& target, bool* reads) {
  *reads = false;
  for (const auto& track : movie.fTracks) {
    if (!track->fMedia) continue;
    for (const CMediaDataRef& ref : track->fMedia->fDataRefs) {
      const OSErr err = ReadsFile(movie, ref, target, reads);
      if (err != noErr || *reads) return err;
    }
  }
  return noErr;
}

}  // namespace tlqt
