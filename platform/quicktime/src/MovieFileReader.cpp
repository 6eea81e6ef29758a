// The movie file reader: finds the movie atom among the top-level atoms of the data and builds
// the model from it. Nothing is trusted: each atom must lie inside its parent and the data, each
// count is checked against the bytes that hold its table before anything is reserved for it, and
// each chunk of samples must lie inside the data its description names. The samples themselves
// are not read here: the sample table keeps where they are.
#include <algorithm>
#include <cstring>

#include "MovieAtoms.h"
#include "MovieModel.h"

namespace tlqt {

namespace {

// ReadMovie steps over top-level atoms until it meets 'moov', loads that atom's body and lets
// ReadMovieAtom work down through header, tracks and media, each level filling a model object. The
// first error ends the read, and the caller gets the movie only when it is complete. Order
// matters: the movie's time scale must be known before its tracks, the media type before its
// descriptions are swapped, and the descriptions before the chunk table that refers to them.
// Optional header atoms that cannot be read leave the model's defaults.
constexpr size_t kMaxMovieAtom = 64 * 1024 * 1024;  // the largest movie atom read into memory
constexpr SInt64 kMaxTime = 0x7FFFFFFF;             // time values are 32-bit

// A container's children; a damaged child fails the whole container.
OSErr Children(const CAtom& atom, std::vector<CAtom>* children) {
  return ReadChildren(atom, children) ? OSErr(noErr) : OSErr(badPublicMovieAtom);
}

// Seconds of a version-1 time, clamped to 32 bits.
UInt32 Seconds(UInt64 v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : UInt32(v); }

// ---- movie header ----
OSErr ReadMovieHeader(const CAtom& atom, CQTMovie* movie) {
  CMovieHeaderAtom h;
  // A zero time scale would be a divisor of zero in conversions, and one above 0x7FFFFFFF would
  // turn negative as a signed TimeScale.
  if (!h.Read(atom) || h.fTimeScale == 0 || h.fTimeScale > UInt32(kMaxTime)) return badPublicMovieAtom;
  movie->fCreation = Seconds(h.fCreation);
  movie->fModification = Seconds(h.fModification);
  movie->fPreferredRate = h.fPreferredRate;
  movie->fPreferredVolume = h.fPreferredVolume;
  movie->fMatrix = h.fMatrix;
  movie->fPreviewTime = h.fPreviewTime;
  movie->fPreviewDuration = h.fPreviewDuration;
  movie->fPosterTime = h.fPosterTime;
  movie->fSelectionTime = h.fSelectionTime;
  movie->fSelectionDuration = h.fSelectionDuration;
  movie->fCurrentTime = h.fCurrentTime;
  movie->fTimeScale = TimeScale(h.fTimeScale);  // the duration follows from the tracks
  // The playing volume starts out at the preferred one.
  movie->fVolume = movie->fPreferredVolume;
  // An unusable next id becomes 1 for now; ReadMovieAtom raises it above the ids of the tracks it
  // has read.
  movie->fNextTrackID = h.fNextTrackID > 0 && h.fNextTrackID <= UInt32(kMaxTime) ? long(h.fNextTrackID) : 1;
  return noErr;
}

// ---- track header, edits, references ----
OSErr ReadTrackHeader(const CAtom& atom, CQTTrack* track, TimeValue* duration) {
  CTrackHeaderAtom h;
  if (!h.Read(atom) || h.fTrackID == 0 || h.fTrackID > UInt32(kMaxTime)) return badPublicMovieAtom;
  // The header's duration is not stored in the track. It goes back to ReadTrack, which uses it
  // when there is no edit list.
  if (h.fDuration > UInt64(kMaxTime)) return invalidDuration;
  track->fCreation = Seconds(h.fCreation);
  track->fModification = Seconds(h.fModification);
  track->fLayer = h.fLayer;
  track->fAlternateGroup = h.fAlternateGroup;
  track->fVolume = h.fVolume;
  track->fMatrix = h.fMatrix;
  track->fWidth = h.fWidth;
  track->fHeight = h.fHeight;
  track->fID = long(h.fTrackID);
  // Bit 0 of the flags means enabled; the usage bits are masked out separately on the next line.
  track->fEnabled = (h.fFlags & 1) != 0;
  track->fUsage = long(h.fFlags & (trackUsageInMovie | trackUsageInPreview | trackUsageInPoster));
  *duration = TimeValue(h.fDuration);
  return noErr;
}

OSErr ReadEditList(const CAtom& atom, CQTTrack* track) {
  CEditListAtom elst;
  if (!elst.Read(atom)) return badEditList;
  track->fEdits.reserve(elst.fEntries.size());
  SInt64 total = 0;
  for (const CEditListAtom::CEntry& e : elst.fEntries) {
    // A media time of -1 marks an empty edit, during which nothing plays, so it is kept; lower
    // values are damage.
    if (e.fMediaTime < -1) return badEditList;
    if (e.fDuration > UInt64(kMaxTime) || e.fMediaTime > kMaxTime) return invalidDuration;
    // The sum is kept in 64 bits and tested after each entry. Two edits of 0x50000000 each pass
    // alone, but their total 0xA0000000 does not fit a TimeValue and is refused.
    total += SInt64(e.fDuration);
    if (total > kMaxTime) return invalidDuration;
    track->fEdits.push_back(CEdit{TimeValue(e.fDuration), TimeValue(e.fMediaTime), e.fRate});
  }
  return noErr;
}

OSErr ReadTrackReferences(const CAtom& atom, CQTTrack* track) {
  CTrackReferenceAtom tref;
  if (!tref.Read(atom)) return badPublicMovieAtom;
  for (const auto& kind : tref.fKinds) {
    std::vector<long> ids;
    ids.reserve(kind.second.size());
    // The mask clears the top bit, so an id cannot turn negative where long is 32 bits.
    for (UInt32 id : kind.second) ids.push_back(long(id & 0x7FFFFFFF));
    track->fReferences.emplace_back(kind.first, std::move(ids));
  }
  return noErr;
}

// ---- media ----
// The sample tables of a media as the file holds them (absent tables are empty).
struct CSampleTables {
  CSampleSizeAtom sizes;
  CTimeToSampleAtom times;
  // This tells a missing sync table from an empty one: Build is given null for the first and the
  // table for the second.
  bool hasSync = false;
  CSyncSampleAtom sync;
  CSampleToChunkAtom chunks;
  CChunkOffsetAtom offsets;
};

OSErr ReadDescriptions(const CAtom& atom, CQTMedia* media) {
  CSampleDescriptionAtom stsd;
  if (!stsd.Read(atom)) return invalidSampleDescription;
  media->fDescriptions.reserve(stsd.fEntries.size());
  for (CBytes& entry : stsd.fEntries) {
    Handle h = nullptr;
    const OSErr err = NewHandleWith(entry.data(), entry.size(), &h);
    if (err != noErr) return err;
    // The handle joins the media's list before its bytes are swapped, so the media holds it from
    // then on.
    media->fDescriptions.push_back(h);
    // Fields are swapped in place according to the media type, so ReadMedia must set fType before
    // it comes here.
    SwapDescriptionFromFile(media->fType, reinterpret_cast<UInt8*>(*h), entry.size());
  }
  return noErr;
}

OSErr ReadSampleTables(const std::vector<CAtom>& stbl, CQTMedia* media, CSampleTables* t) {
  OSErr err = noErr;
  if (const CAtom* a = FindAtom(stbl, 'stsd')) {
    err = ReadDescriptions(*a, media);
    if (err != noErr) return err;
  }
  if (const CAtom* a = FindAtom(stbl, 'stsz')) {
    // Sizes are limited to 31 bits, so they stay positive when held in signed 32-bit values.
    if (!t->sizes.Read(*a) || t->sizes.fCount > UInt32(kMaxTime) || t->sizes.fConstantSize > UInt32(kMaxTime))
      return invalidSampleTable;
    for (UInt32 s : t->sizes.fSizes)
      if (s > UInt32(kMaxTime)) return invalidSampleTable;
  }
  if (const CAtom* a = FindAtom(stbl, 'stts')) {
    if (!t->times.Read(*a)) return invalidSampleTable;
    for (const CTimeToSampleAtom::CEntry& e : t->times.fEntries)
      if (e.fDuration > UInt32(kMaxTime)) return invalidDuration;
  }
  if (const CAtom* a = FindAtom(stbl, 'stss')) {
    if (!t->sync.Read(*a)) return invalidSampleTable;
    UInt32 previous = 0;
    for (UInt32 s : t->sync.fSamples) {
      if (s <= previous) return invalidSampleTable;  // sample numbers from 1, rising
      previous = s;
    }
    t->hasSync = true;
  }
  if (const CAtom* a = FindAtom(stbl, 'stsc')) {
    if (!t->chunks.Read(*a)) return invalidSampleTable;
    UInt32 previous = 0;
    for (const CSampleToChunkAtom::CEntry& e : t->chunks.fEntries) {
      // The first entry must start at chunk 1 and later ones must rise: 1, 5, 9 passes, while 2, 5
      // and 1, 5, 5 are refused.
      if (e.fFirstChunk <= previous || (previous == 0 && e.fFirstChunk != 1)) return invalidSampleTable;
      // Description numbers count from 1 and are checked against the list read above. Without
      // 'stsd' that list is empty, so the first chunk entry fails.
      if (e.fDescription == 0 || e.fDescription > media->fDescriptions.size()) return invalidSampleDescIndex;
      previous = e.fFirstChunk;
    }
  }
  // The 64-bit offset table is preferred when both are present.
  const CAtom* co = FindAtom(stbl, 'co64');
  if (!co) co = FindAtom(stbl, 'stco');
  if (co) {
    if (!t->offsets.Read(*co)) return invalidSampleTable;
    // Offsets stay below 2 to the 62nd, so they fit a signed 64-bit position with room to spare.
    for (UInt64 offset : t->offsets.fOffsets)
      if (offset > UInt64(0x3FFFFFFFFFFFFFFFull)) return invalidSampleTable;
  }
  return noErr;
}

// The media's data references, from 'dref' (none: the movie's own data).
OSErr ReadDataRefs(const CAtom* dref, const CDataSourceRef& self, CQTMedia* media) {
  // With no table, one self reference is made, so that descriptions naming data reference 1 find
  // the movie's own file.
  if (!dref) {
    CMediaDataRef own;
    own.fType = AliasDataHandlerSubType;
    own.fAttributes = dataRefSelfReference;
    own.fSource = self;
    media->fDataRefs.push_back(std::move(own));
    return noErr;
  }
  CDataReferenceAtom table;
  if (!table.Read(*dref)) return badPublicMovieAtom;
  for (CDataReferenceAtom::CEntry& e : table.fEntries) {
    CMediaDataRef ref;
    ref.fType = e.fType;
    ref.fRef = std::move(e.fData);
    // Bit 0 marks samples that are in the same file as the movie, so the source already open is
    // shared.
    if (e.fFlags & 1) {
      ref.fAttributes = dataRefSelfReference;
      ref.fSource = self;
    } else {
      // Data in another file: resolved now when it can be; otherwise its samples answer
      // couldNotResolveDataRef when read.
      Handle h = nullptr;
      if (!ref.fRef.empty() && NewHandleWith(ref.fRef.data(), ref.fRef.size(), &h) == noErr) {
        // Only aliases and file URLs are opened during the read; other kinds stay unresolved. The
        // length is tested first because the comparison reads seven bytes.
        if (ref.fType == AliasDataHandlerSubType || (ref.fType == URLDataHandlerSubType && ref.fRef.size() >= 7 &&
                                                     std::memcmp(ref.fRef.data(), "file://", 7) == 0))
          OpenDataRef(h, ref.fType, &ref.fSource, nullptr);
        DisposeHandle(h);
      }
      // A source that cannot be opened does not fail the movie; the entry is marked and the read
      // goes on.
      if (!ref.fSource) ref.fAttributes = dataRefWasNotResolved;
    }
    // Unresolved entries are added too, because descriptions refer to data references by position
    // and a gap would shift the later ones.
    media->fDataRefs.push_back(std::move(ref));
  }
  return noErr;
}

// Graphics mode, operation colour and balance, where the media information holds them (a
// header too short for them is passed over).
void ReadMediaInformationHeaders(const std::vector<CAtom>& minf, CQTMedia* media) {
  if (const CAtom* a = FindAtom(minf, 'vmhd')) {
    CVideoMediaHeaderAtom vmhd;
    if (vmhd.Read(*a)) {
      media->fGraphicsMode = vmhd.fGraphicsMode;
      media->fOpColor = vmhd.fOpColor;
    }
  }
  if (const CAtom* a = FindAtom(minf, 'smhd')) {
    CSoundMediaHeaderAtom smhd;
    if (smhd.Read(*a)) media->fBalance = smhd.fBalance;
  }
  // The generic header is read last, so its mode, colour and balance replace those of the other
  // two when several are present. Damage inside it is passed over and does not fail the media.
  if (const CAtom* a = FindAtom(minf, 'gmhd')) {
    std::vector<CAtom> gmhd;
    if (ReadChildren(*a, &gmhd))
      if (const CAtom* g = FindAtom(gmhd, 'gmin')) {
        CBaseMediaInfoAtom gmin;
        if (gmin.Read(*g)) {
          media->fGraphicsMode = gmin.fGraphicsMode;
          media->fOpColor = gmin.fOpColor;
          media->fBalance = gmin.fBalance;
        }
      }
  }
}

OSErr ReadMedia(const CAtom& mdia, const CDataSourceRef& self, CQTMedia* media) {
  std::vector<CAtom> children;
  OSErr err = Children(mdia, &children);
  if (err != noErr) return err;
  const CAtom* mdhdAtom = FindAtom(children, 'mdhd');
  const CAtom* hdlrAtom = FindAtom(children, 'hdlr');
  // The media header and handler are required. The media information is not: without it the tables
  // stay empty and the media has one self reference.
  if (!mdhdAtom || !hdlrAtom) return badPublicMovieAtom;

  CMediaHeaderAtom mdhd;
  if (!mdhd.Read(*mdhdAtom) || mdhd.fTimeScale == 0 || mdhd.fTimeScale > UInt32(kMaxTime)) return badPublicMovieAtom;
  media->fCreation = Seconds(mdhd.fCreation);
  media->fModification = Seconds(mdhd.fModification);
  media->fTimeScale = TimeScale(mdhd.fTimeScale);  // the duration follows from the samples
  media->fLanguage = mdhd.fLanguage;
  media->fQuality = mdhd.fQuality;

  CHandlerAtom hdlr;
  if (!hdlr.Read(*hdlrAtom)) return badPublicMovieAtom;
  media->fType = hdlr.fSubtype;
  media->fManufacturer = hdlr.fManufacturer;
  media->fHandlerName = hdlr.fName;

  std::vector<CAtom> minf, stbl;
  // dref will point into dinfChildren, so that vector is declared out here to outlive the block
  // that fills it.
  const CAtom* dref = nullptr;
  std::vector<CAtom> dinfChildren;  // its atoms' bytes stay in the movie atom
  if (const CAtom* a = FindAtom(children, 'minf')) {
    err = Children(*a, &minf);
    if (err != noErr) return err;
    ReadMediaInformationHeaders(minf, media);
    if (const CAtom* dinf = FindAtom(minf, 'dinf')) {
      err = Children(*dinf, &dinfChildren);
      if (err != noErr) return err;
      dref = FindAtom(dinfChildren, 'dref');
    }
    if (const CAtom* s = FindAtom(minf, 'stbl')) {
      err = Children(*s, &stbl);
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
    // The index in a description counts from 1, so with two data references 1 and 2 are accepted,
    // and 0 and 3 are refused.
    const long index = reinterpret_cast<SampleDescription*>(*h)->dataRefIndex;
    if (index < 1 || size_t(index) > media->fDataRefs.size()) return badDataRefIndex;
    descriptionDataRefs.push_back(index);
  }
  std::vector<SInt64> sizes;
  for (const CMediaDataRef& ref : media->fDataRefs) {
    // A size of -1 stands for unknown: the reference has no source, or the source could not tell
    // its size. sizes[i] belongs to data reference i + 1.
    SInt64 size = -1;
    if (ref.fSource && ref.fSource->GetSize(&size) != noErr) size = -1;
    sizes.push_back(size);
  }
  // Everything Build needs has been gathered by now: the raw tables, the data reference of each
  // description and the size of each source.
  return media->fSamples.Build(tables.sizes, tables.times, tables.hasSync ? &tables.sync : nullptr, tables.chunks,
                               tables.offsets, descriptionDataRefs, sizes);
}

// The track's input map: an atom container, checked whole before the media keeps it.
OSErr ReadInputMap(const CAtom& imap, CQTMedia* media) {
  // The handle serves only to let the atom call examine the bytes; it is disposed of before the
  // verdict is used, and the media keeps its own copy.
  Handle h = nullptr;
  OSErr err = NewHandleWith(imap.body, imap.size, &h);
  if (err != noErr) return err;
  const bool valid = QTGetAtomTypeAndID(h, kParentAtomIsContainer, nullptr, nullptr) == noErr;
  DisposeHandle(h);
  if (!valid) return badPublicMovieAtom;
  media->fInputMap.assign(imap.body, imap.body + imap.size);
  return noErr;
}

OSErr ReadTrack(const CAtom& trak, CQTMovie* movie, const CDataSourceRef& self) {
  std::vector<CAtom> children;
  OSErr err = Children(trak, &children);
  if (err != noErr) return err;
  const CAtom* tkhd = FindAtom(children, 'tkhd');
  const CAtom* mdia = FindAtom(children, 'mdia');
  if (!tkhd || !mdia) return badPublicMovieAtom;

  // The track is built apart and joins the movie in the last step, so an error on the way destroys
  // it and leaves the movie's list unchanged.
  auto track = std::make_unique<CQTTrack>(movie);
  TimeValue headerDuration = 0;
  err = ReadTrackHeader(*tkhd, track.get(), &headerDuration);
  if (err != noErr) return err;
  // The new track is not in the list yet, so a match here is an earlier track.
  if (movie->TrackWithID(track->fID)) return badPublicMovieAtom;  // two tracks with one id

  bool hasEdits = false;
  if (const CAtom* edts = FindAtom(children, 'edts')) {
    std::vector<CAtom> edits;
    err = Children(*edts, &edits);
    if (err != noErr) return err;
    if (const CAtom* elst = FindAtom(edits, 'elst')) {
      err = ReadEditList(*elst, track.get());
      if (err != noErr) return err;
      // This records that a list was present, whatever its length, so an empty list is not
      // replaced by the default edit below.
      hasEdits = true;
    }
  }
  if (const CAtom* tref = FindAtom(children, 'tref')) {
    err = ReadTrackReferences(*tref, track.get());
    if (err != noErr) return err;
  }
  // Load settings too short to hold their four values are left out.
  if (const CAtom* loadAtom = FindAtom(children, 'load')) {
    CTrackLoadAtom load;
    if (load.Read(*loadAtom)) {
      track->fPreloadTime = load.fPreloadTime;
      track->fPreloadDuration = load.fPreloadDuration;
      track->fPreloadFlags = load.fPreloadFlags;
      track->fDefaultHints = load.fDefaultHints;
    }
  }
  if (const CAtom* udta = FindAtom(children, 'udta')) {
    err = ReadUserDataList(udta->body, udta->size, &track->fUserData);
    if (err != noErr) return err;
  }
  // The media must exist before the input map is read, since the map is stored in it.
  track->fMedia = std::make_unique<CQTMedia>(track.get());
  err = ReadMedia(*mdia, self, track->fMedia.get());
  if (err != noErr) return err;
  if (const CAtom* imap = FindAtom(children, 'imap')) {
    err = ReadInputMap(*imap, track->fMedia.get());
    if (err != noErr) return err;
  }

  // Without an edit list the track plays its whole media once from the start.
  if (!hasEdits) {
    // The header's duration is preferred. When it is 0 the media's own length is converted: 88200
    // units at 44100 in a movie of scale 600 give one edit of 1200, from media time 0 at normal
    // rate. A length past 32 bits is clamped, and one of zero makes no edit.
    TimeValue duration = headerDuration;
    if (duration == 0) {
      const SInt64 converted = ConvertTime(track->fMedia->Duration(), track->fMedia->fTimeScale, movie->fTimeScale);
      duration = converted > kMaxTime ? TimeValue(kMaxTime) : TimeValue(converted);
    }
    if (duration > 0) track->fEdits.push_back(CEdit{duration, 0, fixed1});
  }
  movie->fTracks.push_back(std::move(track));
  return noErr;
}

// The movie atom's body (compressed: the movie atom it holds, which cannot be compressed again).
OSErr ReadMovieAtom(const UInt8* body, size_t size, const CDataSourceRef& self, CQTMovie* movie,
                    bool inCompressed = false) {
  std::vector<CAtom> children;
  if (!ReadChildren(body, size, &children)) return badPublicMovieAtom;
  if (const CAtom* cmovAtom = FindAtom(children, 'cmov')) {
    CCompressedMovieAtom cmov;
    // The flag limits the recursion to one level: a compressed movie found inside a compressed
    // movie is refused.
    if (inCompressed || !cmov.Read(*cmovAtom)) return badPublicMovieAtom;
    CBytes moov;
    const OSErr err = DecompressMovieAtom(cmov, kMaxMovieAtom, &moov);
    if (err != noErr) return err;
    // The decompressed bytes are a whole atom with its own head, which must be stepped over. A
    // size field of 1 means that a 64-bit size follows, making the head 16 bytes instead of 8.
    const size_t head = Get32(moov.data()) == 1 ? 16 : 8;
    return ReadMovieAtom(moov.data() + head, moov.size() - head, self, movie, true);
  }
  const CAtom* mvhd = FindAtom(children, 'mvhd');
  if (!mvhd) return badPublicMovieAtom;
  // The header is read first wherever it stands among the children, because tracks convert times
  // with the movie's scale.
  OSErr err = ReadMovieHeader(*mvhd, movie);
  if (err != noErr) return err;
  // Children are taken in file order, which becomes the track order. Types other than these two
  // are passed over, with err still noErr.
  for (const CAtom& child : children) {
    if (child.type == 'trak') {
      err = ReadTrack(child, movie, self);
    } else if (child.type == 'udta') {
      err = ReadUserDataList(child.body, child.size, &movie->fUserData);
    }
    if (err != noErr) return err;
  }
  // The next id must be above those in use: a stored value of 2 with tracks 1 and 3 becomes 4.
  long next = movie->fNextTrackID;
  for (const auto& track : movie->fTracks)
    if (track->fID >= next) next = track->fID + 1;
  movie->fNextTrackID = next;
  // The duration is known only now that the tracks are in; a current time outside it goes back to
  // the start.
  const TimeValue duration = movie->Duration();
  if (movie->fCurrentTime < 0 || movie->fCurrentTime > duration) movie->fCurrentTime = 0;
  return noErr;
}

}  // namespace

OSErr ReadUserDataList(const UInt8* bytes, size_t size, CQTUserData* list) {
  // Items keep their file order, and repeated types stay separate. On damage the items read so far
  // remain in the list, and the error tells the caller to give up.
  CChildAtoms it(bytes, size);
  CAtom atom;
  bool damaged = false;
  while (it.Next(&atom, &damaged))
    list->fItems.push_back(CUserDataItem{atom.type, CBytes(atom.body, atom.body + atom.size)});
  return damaged ? OSErr(badPublicMovieAtom) : OSErr(noErr);
}

OSErr ReadMovie(const CDataSourceRef& source, std::unique_ptr<CQTMovie>* movie) {
  // The caller's pointer is emptied first, so it holds null on each error return.
  movie->reset();
  SInt64 size = 0;
  OSErr err = source->GetSize(&size);
  if (err != noErr) return err;
  SInt64 pos = 0;
  // Fewer than 8 bytes cannot hold an atom head, so a short tail ends the search.
  while (size - pos >= 8) {
    UInt8 bytes[16];
    // Sixteen bytes cover a head with a 64-bit size; near the end of the data fewer are asked for,
    // so the read does not run past it.
    const long have = long(std::min<SInt64>(size - pos, sizeof bytes));
    err = source->Read(pos, have, bytes);
    if (err != noErr) return err;
    CAtomHead head;
    if (ReadAtomHead(bytes, size_t(have), UInt64(size - pos), &head) != EAtomHead::kAtom)
      return head.type == 'moov' ? badPublicMovieAtom : noMovieFound;  // whatever follows was cut off
    if (head.type == 'moov') {
      const SInt64 bodySize = SInt64(head.size) - SInt64(head.headSize);
      // The limit is applied before the buffer is made, so a huge size in the file does not cause
      // a huge allocation.
      if (bodySize > SInt64(kMaxMovieAtom)) return memFullErr;
      CBytes body(static_cast<size_t>(bodySize));
      err = source->Read(pos + SInt64(head.headSize), long(bodySize), body.data());
      if (err != noErr) return err;
      auto made = std::make_unique<CQTMovie>();
      // The movie shares ownership of the source, since its samples are read from there later.
      made->fSource = source;
      err = ReadMovieAtom(body.data(), body.size(), source, made.get());
      if (err != noErr) return err;
      *movie = std::move(made);
      return noErr;
    }
    // Other atoms, such as a large 'mdat' ahead of the movie, are stepped over by size without
    // reading their contents.
    pos += SInt64(head.size);
  }
  return noMovieFound;
}

}  // namespace tlqt
