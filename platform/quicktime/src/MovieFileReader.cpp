// The movie file reader: finds the movie atom among the top-level atoms of the data and builds
// the model from it. Nothing is trusted: each atom must lie inside its parent and the data, each
// count is checked against the bytes that hold its table before anything is reserved for it, and
// each chunk of samples must lie inside the data its description names. The samples themselves
// are not read here: the sample table keeps where they are.
#include <algorithm>
#include <cstring>

#include "BigEndian.h"
#include "MovieModel.h"

namespace tlqt {

namespace {

constexpr size_t kMaxMovieAtom = 64 * 1024 * 1024;  // the largest movie atom read into memory
constexpr SInt64 kMaxTime = 0x7FFFFFFF;             // time values are 32-bit

// ---- atoms inside a span of bytes ----
struct CAtom {
  OSType type;
  const UInt8* body;
  size_t size;
};

class CChildAtoms {
 public:
  CChildAtoms(const UInt8* bytes, size_t size) : fBytes(bytes), fLeft(size) {}

  // The next child: true with it, false at the end (*err is badPublicMovieAtom for a child that
  // does not fit). Fewer than 8 bytes left (the 32-bit zero that may end a list, or padding) end
  // the list.
  bool Next(CAtom* atom, OSErr* err) {
    *err = noErr;
    if (fLeft < 8) return false;
    const UInt32 size32 = Get32(fBytes);
    atom->type = Get32(fBytes + 4);
    UInt64 size = size32;
    size_t header = 8;
    if (size32 == 0) {
      size = fLeft;  // to the end of the parent
    } else if (size32 == 1) {
      if (fLeft < 16) return Damaged(err);
      size = Get64(fBytes + 8);
      header = 16;
    }
    if (size < header || size > fLeft) return Damaged(err);
    atom->body = fBytes + header;
    atom->size = size_t(size) - header;
    fBytes += size_t(size);
    fLeft -= size_t(size);
    return true;
  }

 private:
  bool Damaged(OSErr* err) {
    *err = badPublicMovieAtom;
    fLeft = 0;
    return false;
  }
  const UInt8* fBytes;
  size_t fLeft;
};

// Collects the children of a container; a damaged child fails the whole container.
OSErr Children(const UInt8* bytes, size_t size, std::vector<CAtom>* children) {
  CChildAtoms it(bytes, size);
  CAtom atom;
  OSErr err = noErr;
  while (it.Next(&atom, &err)) children->push_back(atom);
  return err;
}

const CAtom* Find(const std::vector<CAtom>& atoms, OSType type) {
  for (const CAtom& a : atoms)
    if (a.type == type) return &a;
  return nullptr;
}

// Seconds of a version-1 time, clamped to 32 bits.
UInt32 Seconds(UInt64 v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : UInt32(v); }

bool ReadMatrix(CByteReader& r, MatrixRecord* m) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m->matrix[i][j] = r.S32();
  return r.Ok();
}

// ---- movie header ----
OSErr ReadMovieHeader(const CAtom& atom, CQTMovie* movie) {
  CByteReader r(atom.body, atom.size);
  const UInt8 version = r.U8();
  r.Skip(3);
  if (version > 1) return badPublicMovieAtom;
  if (version == 1) {
    movie->fCreation = Seconds(r.U64());
    movie->fModification = Seconds(r.U64());
  } else {
    movie->fCreation = r.U32();
    movie->fModification = r.U32();
  }
  const UInt32 scale = r.U32();
  if (version == 1)
    r.U64();
  else
    r.U32();  // the duration follows from the tracks
  movie->fPreferredRate = r.S32();
  movie->fPreferredVolume = r.S16();
  r.Skip(10);
  ReadMatrix(r, &movie->fMatrix);
  movie->fPreviewTime = r.S32();
  movie->fPreviewDuration = r.S32();
  movie->fPosterTime = r.S32();
  movie->fSelectionTime = r.S32();
  movie->fSelectionDuration = r.S32();
  movie->fCurrentTime = r.S32();
  const UInt32 nextID = r.U32();
  if (!r.Ok() || scale == 0 || scale > UInt32(kMaxTime)) return badPublicMovieAtom;
  movie->fTimeScale = TimeScale(scale);
  movie->fVolume = movie->fPreferredVolume;
  movie->fNextTrackID = nextID > 0 && nextID <= UInt32(kMaxTime) ? long(nextID) : 1;
  return noErr;
}

// ---- track header, edits, references ----
struct CTrackHeader {
  TimeValue duration;
};

OSErr ReadTrackHeader(const CAtom& atom, CQTTrack* track, CTrackHeader* header) {
  CByteReader r(atom.body, atom.size);
  const UInt8 version = r.U8();
  const UInt32 flags = (UInt32(r.U8()) << 16) | r.U16();
  if (version > 1) return badPublicMovieAtom;
  UInt64 duration;
  if (version == 1) {
    track->fCreation = Seconds(r.U64());
    track->fModification = Seconds(r.U64());
  } else {
    track->fCreation = r.U32();
    track->fModification = r.U32();
  }
  const UInt32 id = r.U32();
  r.Skip(4);
  duration = version == 1 ? r.U64() : r.U32();
  r.Skip(8);
  track->fLayer = r.S16();
  track->fAlternateGroup = r.S16();
  track->fVolume = r.S16();
  r.Skip(2);
  ReadMatrix(r, &track->fMatrix);
  track->fWidth = r.S32();
  track->fHeight = r.S32();
  if (!r.Ok() || id == 0 || id > UInt32(kMaxTime)) return badPublicMovieAtom;
  if (duration > UInt64(kMaxTime)) return invalidDuration;
  track->fID = long(id);
  track->fEnabled = (flags & 1) != 0;
  track->fUsage = long(flags & (trackUsageInMovie | trackUsageInPreview | trackUsageInPoster));
  header->duration = TimeValue(duration);
  return noErr;
}

OSErr ReadEditList(const CAtom& atom, CQTTrack* track) {
  CByteReader r(atom.body, atom.size);
  const UInt8 version = r.U8();
  r.Skip(3);
  const UInt32 count = r.U32();
  if (!r.Ok() || version > 1) return badEditList;
  const size_t entrySize = version == 1 ? 20 : 12;
  if (count > r.Left() / entrySize) return badEditList;
  track->fEdits.reserve(count);
  SInt64 total = 0;
  for (UInt32 i = 0; i < count; i++) {
    UInt64 duration;
    SInt64 mediaTime;
    if (version == 1) {
      duration = r.U64();
      mediaTime = SInt64(r.U64());
    } else {
      duration = r.U32();
      mediaTime = SInt32(r.U32());
    }
    const Fixed rate = r.S32();
    if (mediaTime < -1) return badEditList;
    if (duration > UInt64(kMaxTime) || mediaTime > kMaxTime) return invalidDuration;
    total += SInt64(duration);
    if (total > kMaxTime) return invalidDuration;
    track->fEdits.push_back(CEdit{TimeValue(duration), TimeValue(mediaTime), rate});
  }
  return noErr;
}

OSErr ReadTrackReferences(const CAtom& atom, CQTTrack* track) {
  std::vector<CAtom> kinds;
  OSErr err = Children(atom.body, atom.size, &kinds);
  if (err != noErr) return err;
  for (const CAtom& kind : kinds) {
    std::vector<long> ids;
    ids.reserve(kind.size / 4);
    for (size_t i = 0; i + 4 <= kind.size; i += 4) ids.push_back(long(Get32(kind.body + i) & 0x7FFFFFFF));
    track->fReferences.emplace_back(kind.type, std::move(ids));
  }
  return noErr;
}

// ---- media ----
struct CChunkRule {
  UInt32 firstChunk;
  UInt32 samplesPerChunk;
  UInt32 description;
};
struct CTimeRule {
  UInt32 count;
  UInt32 duration;
};

struct CSampleTables {
  bool hasSizes = false;
  UInt32 constantSize = 0;
  UInt32 sampleCount = 0;
  std::vector<UInt32> sizes;
  std::vector<CTimeRule> times;
  bool hasSync = false;
  std::vector<UInt32> sync;
  std::vector<CChunkRule> chunkRules;
  std::vector<UInt64> chunkOffsets;
};

// The version and flags word, then the entry count, with the check that count entries of
// entrySize bytes fit in what is left.
bool TableHead(CByteReader& r, size_t entrySize, UInt32* count) {
  r.Skip(4);
  *count = r.U32();
  return r.Ok() && *count <= r.Left() / entrySize;
}

OSErr ReadDescriptions(const CAtom& atom, CQTMedia* media) {
  CByteReader r(atom.body, atom.size);
  UInt32 count;
  if (!TableHead(r, 16, &count)) return invalidSampleDescription;
  media->fDescriptions.reserve(count);
  for (UInt32 i = 0; i < count; i++) {
    if (r.Left() < 16) return invalidSampleDescription;
    const UInt32 size = Get32(r.Here());
    if (size < 16 || size > r.Left()) return invalidSampleDescription;
    Handle h = nullptr;
    const OSErr err = NewHandleWith(r.Here(), size, &h);
    if (err != noErr) return err;
    media->fDescriptions.push_back(h);
    SwapDescriptionFromFile(media->fType, reinterpret_cast<UInt8*>(*h), size);
    r.Skip(size);
  }
  return noErr;
}

OSErr ReadSampleTables(const std::vector<CAtom>& stbl, CQTMedia* media, CSampleTables* t) {
  OSErr err = noErr;
  if (const CAtom* a = Find(stbl, 'stsd')) {
    err = ReadDescriptions(*a, media);
    if (err != noErr) return err;
  }
  if (const CAtom* a = Find(stbl, 'stsz')) {
    CByteReader r(a->body, a->size);
    r.Skip(4);
    t->constantSize = r.U32();
    t->sampleCount = r.U32();
    if (!r.Ok() || t->sampleCount > UInt32(kMaxTime) || t->constantSize > UInt32(kMaxTime)) return invalidSampleTable;
    if (t->constantSize == 0) {
      if (t->sampleCount > r.Left() / 4) return invalidSampleTable;
      t->sizes.resize(t->sampleCount);
      for (UInt32& s : t->sizes) {
        s = r.U32();
        if (s > UInt32(kMaxTime)) return invalidSampleTable;
      }
    }
    t->hasSizes = true;
  }
  if (const CAtom* a = Find(stbl, 'stts')) {
    CByteReader r(a->body, a->size);
    UInt32 count;
    if (!TableHead(r, 8, &count)) return invalidSampleTable;
    t->times.resize(count);
    for (CTimeRule& rule : t->times) {
      rule.count = r.U32();
      rule.duration = r.U32();
      if (rule.duration > UInt32(kMaxTime)) return invalidDuration;
    }
  }
  if (const CAtom* a = Find(stbl, 'stss')) {
    CByteReader r(a->body, a->size);
    UInt32 count;
    if (!TableHead(r, 4, &count)) return invalidSampleTable;
    t->sync.resize(count);
    UInt32 previous = 0;
    for (UInt32& s : t->sync) {
      s = r.U32();
      if (s <= previous) return invalidSampleTable;  // sample numbers from 1, rising
      previous = s;
    }
    t->hasSync = true;
  }
  if (const CAtom* a = Find(stbl, 'stsc')) {
    CByteReader r(a->body, a->size);
    UInt32 count;
    if (!TableHead(r, 12, &count)) return invalidSampleTable;
    t->chunkRules.resize(count);
    UInt32 previous = 0;
    for (CChunkRule& rule : t->chunkRules) {
      rule.firstChunk = r.U32();
      rule.samplesPerChunk = r.U32();
      rule.description = r.U32();
      if (rule.firstChunk <= previous || (previous == 0 && rule.firstChunk != 1)) return invalidSampleTable;
      if (rule.description == 0 || rule.description > media->fDescriptions.size()) return invalidSampleDescIndex;
      previous = rule.firstChunk;
    }
  }
  const CAtom* co = Find(stbl, 'co64');
  const bool wide = co != nullptr;
  if (!co) co = Find(stbl, 'stco');
  if (co) {
    CByteReader r(co->body, co->size);
    UInt32 count;
    if (!TableHead(r, wide ? 8 : 4, &count)) return invalidSampleTable;
    t->chunkOffsets.resize(count);
    for (UInt64& offset : t->chunkOffsets) {
      offset = wide ? r.U64() : r.U32();
      if (offset > UInt64(0x3FFFFFFFFFFFFFFFull)) return invalidSampleTable;
    }
  }
  return noErr;
}

// Adds samples to the media's runs, joining them to the last run when they continue it.
OSErr AddRun(CQTMedia* media, const CSampleRun& run) {
  if (!media->fRuns.empty()) {
    CSampleRun& last = media->fRuns.back();
    if (last.fDescription == run.fDescription && last.fDataRef == run.fDataRef && last.fDuration == run.fDuration &&
        last.fSize == run.fSize && last.fSync == run.fSync &&
        last.fOffset + SInt64(last.fCount) * last.fSize == run.fOffset &&
        SInt64(last.fTime) + SInt64(last.fCount) * last.fDuration == run.fTime &&
        SInt64(last.fCount) + run.fCount <= kMaxTime) {
      last.fCount += run.fCount;
      return noErr;
    }
  }
  media->fRuns.push_back(run);
  return noErr;
}

// The sample table as runs: one pass over the chunks, cutting wherever the chunk, the time
// rule, the sample size or the sync state changes.
OSErr BuildRuns(const CSampleTables& t, const std::vector<long>& descriptionDataRefs,
                const std::vector<SInt64>& dataRefSizes, CQTMedia* media) {
  // Without a sample size table there are no samples, and nothing else may claim some.
  if (t.sampleCount > 0 && (t.chunkRules.empty() || t.times.empty() || t.chunkOffsets.empty()))
    return invalidSampleTable;
  if (t.chunkRules.empty() && !t.chunkOffsets.empty()) return invalidSampleTable;
  UInt64 sample = 1;  // number of the next sample
  size_t timeIndex = 0;
  UInt64 timeLeft = t.times.empty() ? 0 : t.times[0].count;
  size_t syncIndex = 0;
  SInt64 time = 0;
  size_t ruleIndex = 0;
  for (size_t chunk = 1; chunk <= t.chunkOffsets.size(); chunk++) {
    while (ruleIndex + 1 < t.chunkRules.size() && t.chunkRules[ruleIndex + 1].firstChunk <= chunk) ruleIndex++;
    const CChunkRule& rule = t.chunkRules[ruleIndex];
    UInt64 left = rule.samplesPerChunk;
    if (left > UInt64(t.sampleCount) - (sample - 1)) return invalidSampleTable;
    const long dataRef = descriptionDataRefs[rule.description - 1];
    const SInt64 chunkStart = SInt64(t.chunkOffsets[chunk - 1]);
    SInt64 offset = chunkStart;
    while (left > 0) {
      while (timeLeft == 0) {
        if (++timeIndex >= t.times.size()) return invalidSampleTable;
        timeLeft = t.times[timeIndex].count;
      }
      UInt64 n = std::min(left, timeLeft);
      const UInt32 duration = t.times[timeIndex].duration;
      UInt32 size = t.constantSize;
      if (size == 0) {
        size = t.sizes[sample - 1];
        n = 1;
      }
      bool sync = true;
      if (t.hasSync) {
        while (syncIndex < t.sync.size() && t.sync[syncIndex] < sample) syncIndex++;
        if (syncIndex < t.sync.size() && t.sync[syncIndex] == sample) {
          n = 1;
        } else {
          sync = false;
          if (syncIndex < t.sync.size()) n = std::min<UInt64>(n, t.sync[syncIndex] - sample);
        }
      }
      // Sizes are at most 2^31 and counts 2^31, so n * size fits 64 bits.
      const SInt64 bytes = SInt64(n) * SInt64(size);
      if (bytes > 0x3FFFFFFFFFFFFFFFll - offset) return invalidSampleTable;
      const SInt64 end = time + SInt64(n) * SInt64(duration);
      if (end > kMaxTime) return invalidDuration;
      const OSErr err = AddRun(media, CSampleRun{TimeValue(time), TimeValue(duration), long(n), long(rule.description),
                                                 dataRef, offset, long(size), sync});
      if (err != noErr) return err;
      offset += bytes;
      time = end;
      sample += n;
      left -= n;
      timeLeft -= n;
    }
    // The chunk must lie inside the data that holds it (when that size is known); a chunk of empty
    // samples too, as reading one reads nothing at its offset.
    const SInt64 dataSize = dataRefSizes[size_t(dataRef - 1)];
    if (dataSize >= 0 && (chunkStart > dataSize || offset > dataSize)) return invalidSampleTable;
  }
  if (sample - 1 != t.sampleCount) return invalidSampleTable;
  UInt64 timesLeft = timeLeft;
  for (size_t i = timeIndex + 1; i < t.times.size(); i++) timesLeft += t.times[i].count;
  if (timesLeft != 0) return invalidSampleTable;
  return noErr;
}

// The media's data references, from 'dref' (none: the movie's own data).
OSErr ReadDataRefs(const CAtom* dref, const CDataSourceRef& self, CQTMedia* media) {
  if (!dref) {
    CMediaDataRef own;
    own.fType = AliasDataHandlerSubType;
    own.fAttributes = dataRefSelfReference;
    own.fSource = self;
    media->fDataRefs.push_back(std::move(own));
    return noErr;
  }
  CByteReader r(dref->body, dref->size);
  UInt32 count;
  if (!TableHead(r, 12, &count)) return badPublicMovieAtom;
  std::vector<CAtom> entries;
  OSErr err = Children(r.Here(), r.Left(), &entries);
  if (err != noErr) return err;
  if (entries.size() < count) return badPublicMovieAtom;
  for (UInt32 i = 0; i < count; i++) {
    const CAtom& e = entries[i];
    if (e.size < 4) return badPublicMovieAtom;
    CMediaDataRef ref;
    ref.fType = e.type;
    const UInt32 flags = Get32(e.body) & 0xFFFFFF;
    ref.fRef.assign(e.body + 4, e.body + e.size);
    if (flags & 1) {
      ref.fAttributes = dataRefSelfReference;
      ref.fSource = self;
    } else {
      // Data in another file: resolved now when it can be; otherwise its samples answer
      // couldNotResolveDataRef when read.
      Handle h = nullptr;
      if (!ref.fRef.empty() && NewHandleWith(ref.fRef.data(), ref.fRef.size(), &h) == noErr) {
        if (ref.fType == AliasDataHandlerSubType || (ref.fType == URLDataHandlerSubType && ref.fRef.size() >= 7 &&
                                                     std::memcmp(ref.fRef.data(), "file://", 7) == 0))
          OpenDataRef(h, ref.fType, &ref.fSource, nullptr);
        DisposeHandle(h);
      }
      if (!ref.fSource) ref.fAttributes = dataRefWasNotResolved;
    }
    media->fDataRefs.push_back(std::move(ref));
  }
  return noErr;
}

OSErr ReadHandlerName(const CAtom& hdlr, CQTMedia* media) {
  CByteReader r(hdlr.body, hdlr.size);
  r.Skip(4);
  r.U32();  // component type ('mhlr', or 0)
  media->fType = r.U32();
  media->fManufacturer = r.U32();
  r.Skip(8);
  if (!r.Ok()) return badPublicMovieAtom;
  const UInt8* name = r.Here();
  const size_t left = r.Left();
  std::string text;
  if (left > 0 && size_t(name[0]) <= left - 1 && name[0] > 0 && std::memchr(name + 1, 0, name[0]) == nullptr) {
    text.assign(reinterpret_cast<const char*>(name + 1), name[0]);  // a Pascal string
  } else {
    const void* nul = left ? std::memchr(name, 0, left) : nullptr;
    const size_t n = nul ? size_t(static_cast<const UInt8*>(nul) - name) : left;
    text.assign(reinterpret_cast<const char*>(name), n);  // a C string
  }
  if (text.size() > 255) text.resize(255);
  media->fHandlerName = text;
  return noErr;
}

void ReadMediaInformationHeaders(const std::vector<CAtom>& minf, CQTMedia* media) {
  if (const CAtom* a = Find(minf, 'vmhd')) {
    CByteReader r(a->body, a->size);
    r.Skip(4);
    const SInt16 mode = r.S16();
    RGBColor c;
    c.red = r.U16();
    c.green = r.U16();
    c.blue = r.U16();
    if (r.Ok()) {
      media->fGraphicsMode = mode;
      media->fOpColor = c;
    }
  }
  if (const CAtom* a = Find(minf, 'smhd')) {
    CByteReader r(a->body, a->size);
    r.Skip(4);
    const SInt16 balance = r.S16();
    if (r.Ok()) media->fBalance = balance;
  }
  if (const CAtom* a = Find(minf, 'gmhd')) {
    std::vector<CAtom> gmhd;
    if (Children(a->body, a->size, &gmhd) == noErr)
      if (const CAtom* g = Find(gmhd, 'gmin')) {
        CByteReader r(g->body, g->size);
        r.Skip(4);
        const SInt16 mode = r.S16();
        RGBColor c;
        c.red = r.U16();
        c.green = r.U16();
        c.blue = r.U16();
        const SInt16 balance = r.S16();
        if (r.Ok()) {
          media->fGraphicsMode = mode;
          media->fOpColor = c;
          media->fBalance = balance;
        }
      }
  }
}

OSErr ReadMedia(const CAtom& mdia, const CDataSourceRef& self, CQTMedia* media) {
  std::vector<CAtom> children;
  OSErr err = Children(mdia.body, mdia.size, &children);
  if (err != noErr) return err;
  const CAtom* mdhd = Find(children, 'mdhd');
  const CAtom* hdlr = Find(children, 'hdlr');
  if (!mdhd || !hdlr) return badPublicMovieAtom;

  CByteReader r(mdhd->body, mdhd->size);
  const UInt8 version = r.U8();
  r.Skip(3);
  if (version > 1) return badPublicMovieAtom;
  if (version == 1) {
    media->fCreation = Seconds(r.U64());
    media->fModification = Seconds(r.U64());
  } else {
    media->fCreation = r.U32();
    media->fModification = r.U32();
  }
  const UInt32 scale = r.U32();
  if (version == 1)
    r.U64();
  else
    r.U32();  // the duration follows from the samples
  media->fLanguage = r.S16();
  media->fQuality = r.S16();
  if (!r.Ok() || scale == 0 || scale > UInt32(kMaxTime)) return badPublicMovieAtom;
  media->fTimeScale = TimeScale(scale);

  err = ReadHandlerName(*hdlr, media);
  if (err != noErr) return err;

  std::vector<CAtom> minf, stbl;
  CAtom drefAtom = {0, nullptr, 0};
  const CAtom* dref = nullptr;
  if (const CAtom* a = Find(children, 'minf')) {
    err = Children(a->body, a->size, &minf);
    if (err != noErr) return err;
    ReadMediaInformationHeaders(minf, media);
    if (const CAtom* dinf = Find(minf, 'dinf')) {
      std::vector<CAtom> dinfChildren;
      err = Children(dinf->body, dinf->size, &dinfChildren);
      if (err != noErr) return err;
      if (const CAtom* d = Find(dinfChildren, 'dref')) {
        drefAtom = *d;  // its bytes stay in the movie atom
        dref = &drefAtom;
      }
    }
    if (const CAtom* s = Find(minf, 'stbl')) {
      err = Children(s->body, s->size, &stbl);
      if (err != noErr) return err;
    }
  }
  err = ReadDataRefs(dref, self, media);
  if (err != noErr) return err;

  CSampleTables tables;
  err = ReadSampleTables(stbl, media, &tables);
  if (err != noErr) return err;

  // Each description names the data reference of its samples.
  std::vector<long> descriptionDataRefs;
  for (Handle h : media->fDescriptions) {
    const long index = reinterpret_cast<SampleDescription*>(*h)->dataRefIndex;
    if (index < 1 || size_t(index) > media->fDataRefs.size()) return badDataRefIndex;
    descriptionDataRefs.push_back(index);
  }
  std::vector<SInt64> sizes;
  for (const CMediaDataRef& ref : media->fDataRefs) {
    SInt64 size = -1;
    if (ref.fSource && ref.fSource->GetSize(&size) != noErr) size = -1;
    sizes.push_back(size);
  }
  return BuildRuns(tables, descriptionDataRefs, sizes, media);
}

OSErr ReadTrack(const CAtom& trak, CQTMovie* movie, const CDataSourceRef& self) {
  std::vector<CAtom> children;
  OSErr err = Children(trak.body, trak.size, &children);
  if (err != noErr) return err;
  const CAtom* tkhd = Find(children, 'tkhd');
  const CAtom* mdia = Find(children, 'mdia');
  if (!tkhd || !mdia) return badPublicMovieAtom;

  auto track = std::make_unique<CQTTrack>(movie);
  CTrackHeader header;
  err = ReadTrackHeader(*tkhd, track.get(), &header);
  if (err != noErr) return err;
  if (movie->TrackWithID(track->fID)) return badPublicMovieAtom;  // two tracks with one id

  bool hasEdits = false;
  if (const CAtom* edts = Find(children, 'edts')) {
    std::vector<CAtom> edits;
    err = Children(edts->body, edts->size, &edits);
    if (err != noErr) return err;
    if (const CAtom* elst = Find(edits, 'elst')) {
      err = ReadEditList(*elst, track.get());
      if (err != noErr) return err;
      hasEdits = true;
    }
  }
  if (const CAtom* tref = Find(children, 'tref')) {
    err = ReadTrackReferences(*tref, track.get());
    if (err != noErr) return err;
  }
  if (const CAtom* udta = Find(children, 'udta')) {
    err = ReadUserDataList(udta->body, udta->size, &track->fUserData);
    if (err != noErr) return err;
  }
  track->fMedia = std::make_unique<CQTMedia>(track.get());
  err = ReadMedia(*mdia, self, track->fMedia.get());
  if (err != noErr) return err;

  // Without an edit list the track plays its whole media once from the start.
  if (!hasEdits) {
    TimeValue duration = header.duration;
    if (duration == 0) {
      const SInt64 converted = ConvertTime(track->fMedia->Duration(), track->fMedia->fTimeScale, movie->fTimeScale);
      duration = converted > kMaxTime ? TimeValue(kMaxTime) : TimeValue(converted);
    }
    if (duration > 0) track->fEdits.push_back(CEdit{duration, 0, fixed1});
  }
  movie->fTracks.push_back(std::move(track));
  return noErr;
}

OSErr ReadMovieAtom(const UInt8* body, size_t size, const CDataSourceRef& self, CQTMovie* movie) {
  std::vector<CAtom> children;
  OSErr err = Children(body, size, &children);
  if (err != noErr) return err;
  if (Find(children, 'cmov')) return featureUnsupported;
  const CAtom* mvhd = Find(children, 'mvhd');
  if (!mvhd) return badPublicMovieAtom;
  err = ReadMovieHeader(*mvhd, movie);
  if (err != noErr) return err;
  for (const CAtom& child : children) {
    if (child.type == 'trak') {
      err = ReadTrack(child, movie, self);
    } else if (child.type == 'udta') {
      err = ReadUserDataList(child.body, child.size, &movie->fUserData);
    }
    if (err != noErr) return err;
  }
  long next = movie->fNextTrackID;
  for (const auto& track : movie->fTracks)
    if (track->fID >= next) next = track->fID + 1;
  movie->fNextTrackID = next;
  const TimeValue duration = movie->Duration();
  if (movie->fCurrentTime < 0 || movie->fCurrentTime > duration) movie->fCurrentTime = 0;
  return noErr;
}

}  // namespace

OSErr ReadUserDataList(const UInt8* bytes, size_t size, CQTUserData* list) {
  CChildAtoms it(bytes, size);
  CAtom atom;
  OSErr err = noErr;
  while (it.Next(&atom, &err))
    list->fItems.push_back(CUserDataItem{atom.type, CBytes(atom.body, atom.body + atom.size)});
  return err;
}

OSErr ReadMovie(const CDataSourceRef& source, std::unique_ptr<CQTMovie>* movie) {
  movie->reset();
  SInt64 size = 0;
  OSErr err = source->GetSize(&size);
  if (err != noErr) return err;
  SInt64 pos = 0;
  while (size - pos >= 8) {
    UInt8 head[16];
    err = source->Read(pos, 8, head);
    if (err != noErr) return err;
    const UInt32 size32 = Get32(head);
    const OSType type = Get32(head + 4);
    SInt64 atomSize = size32;
    SInt64 header = 8;
    if (size32 == 0) {
      atomSize = size - pos;
    } else if (size32 == 1) {
      if (size - pos < 16) return type == 'moov' ? badPublicMovieAtom : noMovieFound;
      err = source->Read(pos + 8, 8, head + 8);
      if (err != noErr) return err;
      const UInt64 large = Get64(head + 8);
      atomSize = large > UInt64(0x7FFFFFFFFFFFFFFFull) ? -1 : SInt64(large);
      header = 16;
    }
    if (atomSize < header) return type == 'moov' ? badPublicMovieAtom : noMovieFound;
    const bool truncated = atomSize > size - pos;
    if (type == 'moov') {
      if (truncated) return badPublicMovieAtom;
      const SInt64 bodySize = atomSize - header;
      if (bodySize > SInt64(kMaxMovieAtom)) return memFullErr;
      CBytes body(static_cast<size_t>(bodySize));
      err = source->Read(pos + header, long(bodySize), body.data());
      if (err != noErr) return err;
      auto made = std::make_unique<CQTMovie>();
      made->fSource = source;
      err = ReadMovieAtom(body.data(), body.size(), source, made.get());
      if (err != noErr) return err;
      *movie = std::move(made);
      return noErr;
    }
    if (truncated) return noMovieFound;  // whatever follows was cut off
    pos += atomSize;
  }
  return noMovieFound;
}

}  // namespace tlqt
