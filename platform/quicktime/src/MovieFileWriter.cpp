// The movie file writer: the movie atom built from the model, movie files made, the movie atom
// added to (or updated in) a file's data fork, and self-contained copies of a movie. Files that
// replace others are written under another name first and exchanged with the old one only
// when they are whole, so that a failure never leaves half a file where a good one was.
#include <algorithm>
#include <cstring>
#include <string>

#include "Aliases.h"
#include "Files.h"
#include "MovieAtoms.h"
#include "MovieModel.h"

using namespace tlqt;

namespace {

constexpr OSType kMovieFileType = kQTFileTypeMovie;

// ---- what is written ----
// The data reference an entry of a media stands for: a self reference means the data the movie
// itself came from (its default data reference).
struct CRefOut {
  bool self;
  OSType type;
  CBytes bytes;
};

struct CTrackPlan {
  const CQTTrack* track;
  std::vector<SInt64> chunkOffsets;  // one chunk per run
};

struct CMoviePlan {
  // Whether the track of an id is written.
  bool Writes(long id) const {
    for (const CTrackPlan& t : tracks)
      if (t.track->fID == id) return true;
    return false;
  }

  std::vector<CTrackPlan> tracks;
  bool flattened = false;  // every sample in the file itself (one self data reference)
  bool wideOffsets = false;
  std::string targetPath;  // the file written to
};

// The POSIX path of a file a theSpec names (it need not exist).
std::string PathOf(const FSSpec& theSpec) {
  char path[1024];
  const OSErr err = TLFS_PosixPathOfSpec(&theSpec, path, sizeof path);
  return err == noErr || err == fnfErr ? std::string(path) : std::string();
}

// The path of the file an alias record names, or empty.
std::string PathOfAlias(const CBytes& alias) {
  if (alias.empty()) return std::string();
  Handle h = nullptr;
  if (NewHandleWith(alias.data(), alias.size(), &h) != noErr) return std::string();
  FSSpec theSpec;
  Boolean changed = false;
  const OSErr err = ResolveAlias(nullptr, AliasHandle(h), &theSpec, &changed);
  DisposeHandle(h);
  return err == noErr || err == fnfErr ? PathOf(theSpec) : std::string();
}

// A media data reference as the file names it: self when it names the file written to.
CRefOut RefOut(const CQTMovie& movie, const CMediaDataRef& ref, const std::string& target) {
  CRefOut out{false, ref.fType, ref.fRef};
  if ((ref.fAttributes & dataRefSelfReference) && ref.fRef.empty()) {
    out.type = movie.fDefaultDataRefType ? movie.fDefaultDataRefType : OSType(AliasDataHandlerSubType);
    out.bytes = movie.fDefaultDataRef;
  }
  if (out.type == AliasDataHandlerSubType && !target.empty() && PathOfAlias(out.bytes) == target) {
    out.self = true;
    out.bytes.clear();
  }
  return out;
}

// The path of the file a media data reference reads, or empty.
std::string SourcePath(const CQTMovie& movie, const CMediaDataRef& ref) {
  const CRefOut out = RefOut(movie, ref, std::string());
  return out.type == AliasDataHandlerSubType ? PathOfAlias(out.bytes) : std::string();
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

  const auto& runs = media.fRuns;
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

  // One chunk per run; an entry wherever the samples per chunk or the description change.
  CSampleToChunkAtom stsc;
  UInt32 chunk = 0;
  long lastCount = -1, lastDescription = -1;
  for (const CSampleRun& run : runs) {
    chunk++;
    if (run.fCount == lastCount && run.fDescription == lastDescription) continue;
    stsc.fEntries.push_back(CSampleToChunkAtom::CEntry{chunk, UInt32(run.fCount), UInt32(run.fDescription)});
    lastCount = run.fCount;
    lastDescription = run.fDescription;
  }
  stsc.Write(w);

  bool sameSize = true;
  for (const CSampleRun& run : runs) sameSize = sameSize && run.fSize == runs.front().fSize;
  CSampleSizeAtom stsz;
  stsz.fConstantSize = sameSize && !runs.empty() ? UInt32(runs.front().fSize) : 0;
  stsz.fCount = UInt32(media.SampleCount());
  if (!sameSize)
    for (const CSampleRun& run : runs) stsz.fSizes.insert(stsz.fSizes.end(), size_t(run.fCount), UInt32(run.fSize));
  stsz.Write(w);

  CChunkOffsetAtom stco;
  stco.fWide = movie.wideOffsets;
  for (SInt64 offset : plan.chunkOffsets) stco.fOffsets.push_back(UInt64(offset));
  stco.Write(w);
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
    w.End();
  }
}

void WriteMedia(CAtomWriter& w, const CQTMovie& movie, const CQTMedia& media, const CTrackPlan& plan,
                const CMoviePlan& moviePlan) {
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
  if (moviePlan.flattened || media.fDataRefs.empty()) {
    dref.fEntries.push_back(CDataReferenceAtom::CEntry{AliasDataHandlerSubType, 1, CBytes()});
  } else {
    for (const CMediaDataRef& ref : media.fDataRefs) {
      CRefOut out = RefOut(movie, ref, moviePlan.targetPath);
      dref.fEntries.push_back(CDataReferenceAtom::CEntry{out.type, out.self ? 1u : 0u, std::move(out.bytes)});
    }
  }
  dref.Write(w);
  w.End();
  WriteSampleTable(w, media, plan, moviePlan);
  w.End();  // minf
  w.End();  // mdia
}

void WriteTrack(CAtomWriter& w, const CQTMovie& movie, const CTrackPlan& plan, const CMoviePlan& moviePlan) {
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
  WriteMedia(w, movie, *track.fMedia, plan, moviePlan);
  WriteUserData(w, track.fUserData);
  w.End();
}

// The movie atom, whole (header included).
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
    for (const CTrackPlan& t : plan.tracks) WriteTrack(w, movie, t, plan);
    WriteUserData(w, movie.fUserData);
    w.End();
    *out = std::move(w.fOut);
    return noErr;
  });
}

// The tracks written: those with a media (the enabled ones only when asked), each chunk where
// its run lies now.
OSErr PlanAsItIs(const CQTMovie& movie, const std::string& target, CMoviePlan* plan) {
  return Guarded([&]() -> OSErr {
    plan->targetPath = target;
    for (const auto& track : movie.fTracks) {
      if (!track->fMedia) continue;
      CTrackPlan t{track.get(), {}};
      for (const CSampleRun& run : track->fMedia->fRuns) {
        t.chunkOffsets.push_back(run.fOffset);
        if (run.fOffset + SInt64(run.fCount) * run.fSize > 0xFFFFFFFFll) plan->wideOffsets = true;
      }
      plan->tracks.push_back(std::move(t));
    }
    return noErr;
  });
}

// ---- files ----
bool Exists(const FSSpec& theSpec) {
  FInfo info;
  return FSpGetFInfo(&theSpec, &info) == noErr;
}

// A name beside the file for writing its replacement.
OSErr SiblingSpec(const FSSpec& theSpec, FSSpec* sibling) {
  std::string name(reinterpret_cast<const char*>(theSpec.name + 1), theSpec.name[0]);
  if (name.size() > 40) name.resize(40);
  const std::string temp = ".tlqt-" + name + ".part";
  Str255 pname;
  pname[0] = UInt8(temp.size());
  std::memcpy(pname + 1, temp.data(), temp.size());
  const OSErr err = FSMakeFSSpec(theSpec.vRefNum, theSpec.parID, pname, sibling);
  return err == fnfErr ? OSErr(noErr) : err;
}

// Makes a new, empty movie file beside the target (an old leftover of that name is removed).
OSErr CreateSibling(const FSSpec& target, OSType creator, ScriptCode script, FSSpec* sibling) {
  OSErr err = SiblingSpec(target, sibling);
  if (err != noErr) return err;
  if (Exists(*sibling)) FSpDelete(sibling);
  err = FSpCreate(sibling, creator, kMovieFileType, script);
  if (err != noErr) return err;
  FInfo info;
  if (FSpGetFInfo(sibling, &info) == noErr) {
    info.fdType = kMovieFileType;
    info.fdCreator = creator;
    err = FSpSetFInfo(sibling, &info);
    if (err != noErr) FSpDelete(sibling);
  }
  return err;
}

// Puts the finished sibling in the target's place: exchanged with an old file (then removed),
// or renamed.
OSErr PutInPlace(const FSSpec& sibling, const FSSpec& target) {
  OSErr err;
  if (Exists(target)) {
    err = FSpExchangeFiles(&sibling, &target);
    if (err == noErr) FSpDelete(&sibling);  // now the old contents
  } else {
    err = FSpRename(&sibling, target.name);
  }
  if (err != noErr) FSpDelete(&sibling);
  return err;
}

OSErr WriteAll(short ref, const void* bytes, size_t count) {
  if (count > 0x7FFFFFFF) return dskFulErr;
  long n = long(count);
  const OSErr err = count ? FSWrite(ref, &n, bytes) : OSErr(noErr);
  return err == noErr && n != long(count) ? OSErr(ioErr) : err;
}

// Writes the movie atom at the end of an open data fork and turns movie atoms before it into
// 'free' atoms. A failed write cuts the fork back to what it was.
OSErr PutMovieAtom(short ref, const CBytes& moov) {
  long eof = 0;
  OSErr err = GetEOF(ref, &eof);
  if (err != noErr) return err;
  if (SInt64(eof) + SInt64(moov.size()) > 0x7FFFFFFF) return dskFulErr;
  std::vector<long> old;
  for (long pos = 0; eof - pos >= 8;) {
    UInt8 bytes[16];
    long n = long(std::min<long>(eof - pos, sizeof bytes));
    err = SetFPos(ref, fsFromStart, pos);
    if (err == noErr) err = FSRead(ref, &n, bytes);
    if (err != noErr) return err;
    CAtomHead head;
    if (ReadAtomHead(bytes, size_t(n), UInt64(eof - pos), &head) != EAtomHead::kAtom) break;
    if (head.type == 'moov') old.push_back(pos);
    pos += long(head.size);
  }
  err = SetFPos(ref, fsFromStart, eof);
  if (err == noErr) err = WriteAll(ref, moov.data(), moov.size());
  if (err != noErr) {
    SetEOF(ref, eof);
    return err;
  }
  for (long pos : old) {
    UInt8 type[4];
    Put32(type, 'free');
    err = SetFPos(ref, fsFromStart, pos + 4);
    if (err == noErr) err = WriteAll(ref, type, 4);
    if (err != noErr) return err;
  }
  return noErr;
}

OSErr SaveMovieInFork(CQTMovie* movie, short resRefNum) {
  FSSpec theSpec;
  Boolean resourceFork = false;
  OSErr err = TLFS_SpecOfRefNum(resRefNum, &theSpec, &resourceFork);
  if (err != noErr) return err;
  if (resourceFork) return paramErr;
  CMoviePlan plan;
  err = PlanAsItIs(*movie, PathOf(theSpec), &plan);
  if (err != noErr) return err;
  CBytes moov;
  err = BuildMovieAtom(*movie, plan, &moov);
  if (err != noErr) return err;
  return PutMovieAtom(resRefNum, moov);
}

// ---- flattening ----
class CProgress {
 public:
  CProgress(CQTMovie* movie) : fMovie(movie) {}
  // false when the procedure asks to stop.
  bool Say(short message, Fixed fraction) {
    if (!fMovie->fProgressProc) return true;
    return fMovie->fProgressProc(ToRef(fMovie), message, progressOpFlatten, fraction, fMovie->fProgressRefcon) == 0;
  }

 private:
  CQTMovie* fMovie;
};

Fixed Fraction(SInt64 done, SInt64 total) {
  if (total <= 0 || done >= total) return fixed1;
  return Fixed((done << 16) / total);
}

struct CFlattenJob {
  CQTMovie* movie;
  CMoviePlan plan;
  SInt64 dataBytes = 0;
};

OSErr PlanFlatten(CQTMovie* movie, long flags, const std::string& target, CFlattenJob* job) {
  return Guarded([&]() -> OSErr {
    job->movie = movie;
    job->plan.flattened = true;
    job->plan.targetPath = target;
    for (const auto& track : movie->fTracks) {
      if (!track->fMedia) continue;
      if ((flags & flattenActiveTracksOnly) && !track->fEnabled) continue;
      for (const CMediaDataRef& ref : track->fMedia->fDataRefs)
        if (!target.empty() && SourcePath(*movie, ref) == target) return fBsyErr;  // its samples are read there
      CTrackPlan t{track.get(), {}};
      for (const CSampleRun& run : track->fMedia->fRuns) {
        if (run.fDataRef < 1 || size_t(run.fDataRef) > track->fMedia->fDataRefs.size()) return badDataRefIndex;
        if (!track->fMedia->fDataRefs[size_t(run.fDataRef - 1)].fSource) return couldNotResolveDataRef;
        t.chunkOffsets.push_back(job->dataBytes);  // relative to the data's start for now
        job->dataBytes += SInt64(run.fCount) * run.fSize;
      }
      job->plan.tracks.push_back(std::move(t));
    }
    return noErr;
  });
}

// Writes the flattened file into an open fork.
OSErr WriteFlattened(CFlattenJob& job, short ref, bool moovFirst, CProgress& progress) {
  UInt8 mdatHead[16];
  const size_t mdatHeader = PutAtomHead(mdatHead, 'mdat', UInt64(job.dataBytes));
  CBytes moov;
  // The movie atom's size does not depend on the offsets' values, only on their width.
  OSErr err = BuildMovieAtom(*job.movie, job.plan, &moov);
  if (err != noErr) return err;
  const SInt64 dataStart = (moovFirst ? SInt64(moov.size()) : 0) + SInt64(mdatHeader);
  if (dataStart + job.dataBytes + (moovFirst ? 0 : SInt64(moov.size())) > 0x7FFFFFFF) return dskFulErr;
  job.plan.wideOffsets = dataStart + job.dataBytes > 0xFFFFFFFFll;
  for (CTrackPlan& t : job.plan.tracks)
    for (SInt64& offset : t.chunkOffsets) offset += dataStart;
  err = BuildMovieAtom(*job.movie, job.plan, &moov);
  if (err != noErr) return err;

  if (moovFirst && (err = WriteAll(ref, moov.data(), moov.size())) != noErr) return err;
  if ((err = WriteAll(ref, mdatHead, mdatHeader)) != noErr) return err;

  constexpr long kBlock = 1 << 20;
  CBytes buffer;
  SInt64 done = 0;
  for (const CTrackPlan& t : job.plan.tracks) {
    const CQTMedia& media = *t.track->fMedia;
    for (const CSampleRun& run : media.fRuns) {
      const CDataSourceRef& source = media.fDataRefs[size_t(run.fDataRef - 1)].fSource;
      SInt64 left = SInt64(run.fCount) * run.fSize, at = run.fOffset;
      while (left > 0) {
        const long n = long(std::min<SInt64>(left, kBlock));
        err = Guarded([&]() -> OSErr {
          buffer.resize(size_t(n));
          return noErr;
        });
        if (err == noErr) err = source->Read(at, n, buffer.data());
        if (err == noErr) err = WriteAll(ref, buffer.data(), size_t(n));
        if (err != noErr) return err;
        left -= n;
        at += n;
        done += n;
      }
      if (!progress.Say(movieProgressUpdatePercent, Fraction(done, job.dataBytes))) return progressProcAborted;
    }
  }
  if (job.dataBytes == 0 && !progress.Say(movieProgressUpdatePercent, fixed1)) return progressProcAborted;
  if (!moovFirst) err = WriteAll(ref, moov.data(), moov.size());
  return err;
}

OSErr OpenWrittenMovie(const FSSpec& theSpec, Movie* out) {
  short ref = 0;
  OSErr err = OpenMovieFile(&theSpec, &ref, fsRdPerm);
  if (err != noErr) return err;
  err = NewMovieFromFile(out, ref, nullptr, nullptr, newMovieActive, nullptr);
  CloseMovieFile(ref);
  return err;
}

OSErr Flatten(CQTMovie* movie, long flags, const FSSpec& target, OSType creator, ScriptCode script, long createFlags,
              Movie* out) {
  if (flags & flattenCompressMovieResource) return featureUnsupported;
  const bool existed = Exists(target);
  if (existed && !(createFlags & createMovieFileDeleteCurFile)) return dupFNErr;
  const std::string path = PathOf(target);
  if (path.empty()) return dirNFErr;
  CFlattenJob job;
  OSErr err = PlanFlatten(movie, flags, path, &job);
  if (err != noErr) return err;

  CProgress progress(movie);
  if (!progress.Say(movieProgressOpen, 0)) {
    progress.Say(movieProgressClose, fixed1);
    return progressProcAborted;
  }
  FSSpec sibling;
  err = CreateSibling(target, creator, script, &sibling);
  if (err == noErr) {
    short ref = 0;
    err = FSpOpenDF(&sibling, fsRdWrPerm, &ref);
    if (err == noErr) {
      err = WriteFlattened(job, ref, (flags & flattenForceMovieResourceBeforeMovieData) != 0, progress);
      const OSErr closed = FSClose(ref);
      if (err == noErr) err = closed;
    }
    if (err == noErr)
      err = PutInPlace(sibling, target);
    else
      FSpDelete(&sibling);
  }
  progress.Say(movieProgressClose, fixed1);
  if (err != noErr) return err;
  return OpenWrittenMovie(target, out);
}

}  // namespace

// ---- movie files ----
OSErr CreateMovieFile(const FSSpec* fileSpec, OSType creator, ScriptCode scriptTag, long createMovieFileFlags,
                      short* resRefNum, Movie* newmovie) {
  if (resRefNum) *resRefNum = 0;
  if (newmovie) *newmovie = nullptr;
  if (!fileSpec) return Result(paramErr);
  if (!TLQT_IsStarted()) return Result(movieToolboxUninitialized);
  const bool wantMovie = !(createMovieFileFlags & createMovieFileDontCreateMovie);
  const bool open = !(createMovieFileFlags & createMovieFileDontOpenFile);
  if ((wantMovie && !newmovie) || (open && !resRefNum)) return Result(paramErr);
  const bool existed = Exists(*fileSpec);
  if (existed && !(createMovieFileFlags & createMovieFileDeleteCurFile)) return Result(dupFNErr);

  // The movie first: nothing is touched when it cannot be made.
  Movie movie = nullptr;
  if (wantMovie) {
    movie = NewMovie(newMovieActive);
    if (!movie) return Result(GetMoviesError());
  }
  auto fail = [&](OSErr err) {
    if (movie) DisposeMovie(movie);
    return Result(err);
  };
  OSErr err;
  if (existed) {
    FSSpec sibling;
    err = CreateSibling(*fileSpec, creator, scriptTag, &sibling);
    if (err == noErr) err = PutInPlace(sibling, *fileSpec);
  } else {
    err = FSpCreate(fileSpec, creator, kMovieFileType, scriptTag);
  }
  if (err != noErr) return fail(err);
  if (movie) {
    AliasHandle alias = nullptr;
    err = QTNewAlias(fileSpec, &alias, true);
    if (err == noErr) {
      err = SetMovieDefaultDataRef(movie, Handle(alias), AliasDataHandlerSubType);
      DisposeHandle(Handle(alias));
    }
    if (err != noErr) return fail(err);
  }
  if (open) {
    err = FSpOpenDF(fileSpec, fsRdWrPerm, resRefNum);
    if (err != noErr) return fail(err);
  }
  if (newmovie) *newmovie = movie;
  return Result(noErr);
}

OSErr AddMovieResource(Movie theMovie, short resRefNum, short* resId, ConstStr255Param) {
  if (resId) *resId = 0;
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) return Result(invalidMovie);
  const OSErr err = SaveMovieInFork(movie, resRefNum);
  if (err == noErr && resId) *resId = movieInDataForkResID;
  return Result(err);
}

OSErr UpdateMovieResource(Movie theMovie, short resRefNum, short resId, ConstStr255Param) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) return Result(invalidMovie);
  if (resId != movieInDataForkResID && resId != 0) return Result(resNotFound);
  return Result(SaveMovieInFork(movie, resRefNum));
}

OSErr DeleteMovieFile(const FSSpec* fileSpec) {
  if (!fileSpec) return Result(paramErr);
  return Result(FSpDelete(fileSpec));
}

Movie FlattenMovieData(Movie theMovie, long movieFlattenFlags, const FSSpec* theFile, OSType creator,
                       ScriptCode scriptTag, long createMovieFileFlags) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) {
    Result(invalidMovie);
    return nullptr;
  }
  if (!theFile) {
    Result(paramErr);
    return nullptr;
  }
  Movie made = nullptr;
  const OSErr err = Flatten(movie, movieFlattenFlags, *theFile, creator, scriptTag, createMovieFileFlags, &made);
  Result(err);
  return err == noErr ? made : nullptr;
}
