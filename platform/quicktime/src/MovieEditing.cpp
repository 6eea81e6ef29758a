// Segment editing: edit lists cut, joined and moved within and between tracks and movies (with
// references to the source's samples where the media differ), the selection calls, and the
// settings copied from one movie or track to another.
#include <algorithm>
#include <cstring>
#include <map>

#include "MovieEditing.h"

using namespace tlqt;

namespace tlqt {

namespace {

constexpr SInt64 kMaxTime = 0x7FFFFFFF;

// Splits the edit that holds a point so that an edit begins there; the index of the edit that
// begins at the point (the size of the list at or past its end).
size_t SplitAt(CEdits* edits, SInt64 at, const CScales& scales) {
  SInt64 start = 0;
  for (size_t i = 0; i < edits->size(); i++) {
    if (at <= start) return i;
    const CEdit edit = (*edits)[i];
    const SInt64 end = start + edit.fDuration;
    if (at < end) {
      CEdit first = edit, second = edit;
      first.fDuration = TimeValue(at - start);
      second.fDuration = TimeValue(end - at);
      if (edit.fMediaTime != -1)
        second.fMediaTime =
            TimeValue(edit.fMediaTime + EditTrackToMedia(first.fDuration, edit.fRate, scales.movie, scales.media));
      (*edits)[i] = first;
      edits->insert(edits->begin() + long(i) + 1, second);
      return i + 1;
    }
    start = end;
  }
  return edits->size();
}

// Whether b plays on from a, so that one edit plays both.
bool Continues(const CEdit& a, const CEdit& b, const CScales& scales) {
  if (a.fMediaTime == -1 || b.fMediaTime == -1) return a.fMediaTime == b.fMediaTime;
  if (a.fRate != b.fRate) return false;
  if (a.fRate == 0) return a.fMediaTime == b.fMediaTime;
  const SInt64 spanA = EditTrackToMedia(a.fDuration, a.fRate, scales.movie, scales.media);
  const SInt64 spanB = EditTrackToMedia(b.fDuration, b.fRate, scales.movie, scales.media);
  if (SInt64(a.fMediaTime) + spanA != b.fMediaTime) return false;
  // The joined edit must show the same media as the two did.
  return EditTrackToMedia(SInt64(a.fDuration) + b.fDuration, a.fRate, scales.movie, scales.media) == spanA + spanB;
}

}  // namespace

SInt64 TotalOf(const CEdits& edits) {
  SInt64 total = 0;
  for (const CEdit& e : edits) total += e.fDuration;
  return total;
}

CEdits SliceEdits(const CEdits& edits, SInt64 start, SInt64 duration, const CScales& scales) {
  CEdits copy = edits;
  const SInt64 total = TotalOf(copy);
  const SInt64 from = std::min(start, total), to = std::min(start + duration, total);
  const size_t i = SplitAt(&copy, from, scales);
  const size_t j = SplitAt(&copy, to, scales);
  CEdits slice(copy.begin() + long(i), copy.begin() + long(j));
  if (to - from < duration) slice.push_back(CEdit{TimeValue(duration - (to - from)), -1, fixed1});
  return slice;
}

namespace {

// Joins the neighbours that play on from one another among the edits from..to (indices; the
// seams an edit made), and drops edits of no duration there.
void JoinAround(CEdits* edits, size_t from, size_t to, const CScales& scales) {
  CEdits& e = *edits;
  for (size_t j = std::max<size_t>(from, 1); j <= to && j < e.size();) {
    if (e[j].fDuration <= 0) {
      e.erase(e.begin() + long(j));
      to--;
    } else if (Continues(e[j - 1], e[j], scales)) {
      e[j - 1].fDuration += e[j].fDuration;
      e.erase(e.begin() + long(j));
      to--;
    } else {
      j++;
    }
  }
}

}  // namespace

void RemoveEdits(CEdits* edits, SInt64 start, SInt64 duration, const CScales& scales) {
  const SInt64 total = TotalOf(*edits);
  if (start >= total || duration <= 0) return;
  const size_t i = SplitAt(edits, start, scales);
  const size_t j = SplitAt(edits, std::min(start + duration, total), scales);
  edits->erase(edits->begin() + long(i), edits->begin() + long(j));
  JoinAround(edits, i, i, scales);
}

void InsertEdits(CEdits* edits, SInt64 at, const CEdits& pieces, const CScales& scales) {
  const SInt64 total = TotalOf(*edits);
  size_t i = edits->size();
  if (at > total) {
    edits->push_back(CEdit{TimeValue(at - total), -1, fixed1});
    i = edits->size();
  } else {
    i = SplitAt(edits, at, scales);
  }
  edits->insert(edits->begin() + long(i), pieces.begin(), pieces.end());
  JoinAround(edits, i, i + pieces.size(), scales);
}

OSErr ScaleEdits(CEdits* edits, SInt64 start, SInt64 oldDuration, SInt64 newDuration, const CScales& scales) {
  const SInt64 total = TotalOf(*edits);
  if (start >= total || oldDuration == newDuration) return noErr;
  const SInt64 held = std::min(oldDuration, total - start);
  const SInt64 heldAfter = (held * newDuration * 2 + oldDuration) / (2 * oldDuration);
  if (total - held + heldAfter > kMaxTime) return invalidDuration;
  const CEdits slice = SliceEdits(*edits, start, held, scales);
  CEdits scaled;
  SInt64 at = 0, done = 0;
  for (const CEdit& e : slice) {
    at += e.fDuration;
    const SInt64 end = (at * newDuration * 2 + oldDuration) / (2 * oldDuration);
    CEdit c = e;
    c.fDuration = TimeValue(end - done);
    done = end;
    if (c.fDuration <= 0) continue;
    if (c.fMediaTime != -1 && c.fRate != 0) {
      const SInt64 rate = (SInt64(e.fRate) * e.fDuration * 2 + c.fDuration) / (2 * SInt64(c.fDuration));
      c.fRate = Fixed(std::clamp<SInt64>(rate, 1, 0x7FFFFFFF));
    }
    scaled.push_back(c);
  }
  CEdits result = *edits;
  RemoveEdits(&result, start, held, scales);
  InsertEdits(&result, start, scaled, scales);
  edits->swap(result);
  return noErr;
}

CEdits ConvertEdits(const CEdits& pieces, TimeScale from, TimeScale to) {
  if (from == to) return pieces;
  CEdits out;
  SInt64 at = 0, converted = 0;
  for (const CEdit& e : pieces) {
    at += e.fDuration;
    const SInt64 end = ConvertTime(at, from, to);
    CEdit c = e;
    c.fDuration = TimeValue(end - converted);
    converted = end;
    if (c.fDuration > 0) out.push_back(c);
  }
  return out;
}

CScales ScalesOf(const CQTTrack& track) {
  return CScales{track.fMovie->fTimeScale, track.fMedia ? track.fMedia->fTimeScale : track.fMovie->fTimeScale};
}

// ---- references to another media's samples ----

CSampleCopier::CSampleCopier(const CQTTrack& source, CQTMedia* destination)
    : fSource(source), fDestination(destination) {}

// The destination's data reference that names the same data as a reference of the source
// (added when there is none), by its index.
OSErr CSampleCopier::DataRefIndex(long sourceIndex, long* index) {
  const auto known = fRefs.find(sourceIndex);
  if (known != fRefs.end()) {
    *index = known->second;
    return noErr;
  }
  const CQTMedia& from = *fSource.fMedia;
  if (sourceIndex < 1 || size_t(sourceIndex) > from.fDataRefs.size()) return badDataRefIndex;
  const CMediaDataRef& ref = from.fDataRefs[size_t(sourceIndex - 1)];
  // A self reference names the source movie's own data, which the destination names outright.
  CMediaDataRef named = ref;
  if ((ref.fAttributes & dataRefSelfReference) && ref.fRef.empty()) {
    const CQTMovie& movie = *fSource.fMovie;
    named.fType = movie.fDefaultDataRefType ? movie.fDefaultDataRefType : OSType(AliasDataHandlerSubType);
    named.fRef = movie.fDefaultDataRef;
    named.fAttributes = ref.fAttributes & ~long(dataRefSelfReference);
  }
  const CQTMovie& mine = *fDestination->fTrack->fMovie;
  std::vector<CMediaDataRef>& refs = fDestination->fDataRefs;
  for (size_t i = 0; i < refs.size(); i++) {
    const CMediaDataRef& r = refs[i];
    const bool self = (r.fAttributes & dataRefSelfReference) && r.fRef.empty();
    const OSType type = self ? mine.fDefaultDataRefType : r.fType;
    const CBytes& bytes = self ? mine.fDefaultDataRef : r.fRef;
    if (type == named.fType && bytes == named.fRef && (!bytes.empty() || r.fSource == named.fSource)) {
      *index = long(i + 1);
      fRefs[sourceIndex] = *index;
      return noErr;
    }
  }
  if (refs.size() >= 0x7FFF) return paramErr;  // indices are 16-bit in descriptions
  refs.push_back(named);
  *index = long(refs.size());
  fRefs[sourceIndex] = *index;
  return noErr;
}

// The destination's description for a description of the source whose samples lie in a data
// reference of the destination (added when it is new).
OSErr CSampleCopier::DescriptionIndex(long sourceIndex, long dataRef, long* index) {
  const auto key = std::make_pair(sourceIndex, dataRef);
  const auto known = fDescriptions.find(key);
  if (known != fDescriptions.end()) {
    *index = known->second;
    return noErr;
  }
  const CQTMedia& from = *fSource.fMedia;
  if (sourceIndex < 1 || size_t(sourceIndex) > from.fDescriptions.size()) return invalidSampleDescIndex;
  Handle h = from.fDescriptions[size_t(sourceIndex - 1)];
  CBytes bytes = HandleBytes(h);
  if (bytes.size() < sizeof(SampleDescription)) return invalidSampleDescription;
  const SInt16 refIndex = SInt16(dataRef);
  std::memcpy(bytes.data() + offsetof(SampleDescription, dataRefIndex), &refIndex, sizeof refIndex);
  std::vector<Handle>& mine = fDestination->fDescriptions;
  for (size_t i = 0; i < mine.size(); i++)
    if (HandleBytes(mine[i]) == bytes) {
      *index = long(i + 1);
      fDescriptions[key] = *index;
      return noErr;
    }
  Handle copy = nullptr;
  const OSErr err = NewHandleWith(bytes.data(), bytes.size(), &copy);
  if (err != noErr) return err;
  mine.push_back(copy);
  *index = long(mine.size());
  fDescriptions[key] = *index;
  return noErr;
}

OSErr CSampleCopier::Copy(const CEdit& piece, TimeScale pieceScale, CEdits* out) {
  const CQTMedia& from = *fSource.fMedia;
  const TimeScale fromScale = from.fTimeScale, toScale = fDestination->fTimeScale;
  const SInt64 span = piece.fRate == 0 ? 0 : EditTrackToMedia(piece.fDuration, piece.fRate, pieceScale, fromScale);
  const SInt64 begin = piece.fMediaTime, end = std::max(begin + span, begin + 1);
  CSample sample;
  if (!from.fSamples.AtTime(begin, &sample)) {  // nothing of the media plays there
    out->push_back(CEdit{piece.fDuration, -1, fixed1});
    return noErr;
  }
  const SInt64 startInDestination = fDestination->Duration();
  const SInt64 firstTime = sample.fTime;
  SInt64 added = 0;
  long number = sample.fNumber;
  while (from.fSamples.AtNumber(number, &sample) && sample.fTime < end) {
    CSampleRun run = from.fSamples.RunFrom(sample, 0);
    if (run.fDuration > 0) run.fCount = long(std::min<SInt64>(run.fCount, (end - run.fTime + run.fDuration - 1) / run.fDuration));
    number += run.fCount;
    long dataRef = 0, description = 0;
    OSErr err = DataRefIndex(run.fDataRef, &dataRef);
    if (err == noErr) err = DescriptionIndex(run.fDescription, dataRef, &description);
    if (err != noErr) return err;
    const TimeValue duration =
        run.fDuration == 0 ? 0 : TimeValue(std::max<SInt64>(1, ConvertTime(run.fDuration, fromScale, toScale)));
    const SInt64 more = SInt64(duration) * run.fCount;
    if (startInDestination + added + more > kMaxTime) return invalidDuration;
    if (SInt64(fDestination->SampleCount()) + run.fCount > kMaxTime) return paramErr;
    if (run.fOffset + SInt64(run.fSize) * run.fCount > kMaxTime) return invalidSampleTable;  // tables hold 31 bits here
    fDestination->fSamples.Append(CSampleRun{TimeValue(startInDestination + added), duration, run.fCount, description,
                                             dataRef, run.fOffset, run.fSize, run.fSync});
    added += more;
  }
  // The piece plays the same media from its new place; what the copied samples do not cover
  // (the source's edit went on past its samples) is empty time.
  CEdit moved = piece;
  moved.fMediaTime = TimeValue(startInDestination + ConvertTime(begin - firstTime, fromScale, toScale));
  const SInt64 covered = startInDestination + added - moved.fMediaTime;
  SInt64 playing = piece.fDuration;
  if (piece.fRate != 0 && covered < EditTrackToMedia(piece.fDuration, piece.fRate, pieceScale, toScale))
    playing = std::min<SInt64>(piece.fDuration, std::max<SInt64>(0, EditMediaToTrack(covered, piece.fRate, pieceScale, toScale)));
  if (playing > 0) {
    moved.fDuration = TimeValue(playing);
    out->push_back(moved);
  }
  if (playing < piece.fDuration) out->push_back(CEdit{TimeValue(piece.fDuration - playing), -1, fixed1});
  fDestination->fModification = NowSeconds();
  return noErr;
}

OSErr PiecesFor(const CQTTrack& source, const CEdits& slice, TimeScale sliceScale, CQTTrack* destination, CEdits* out) {
  out->clear();
  if (source.fMedia && destination->fMedia && destination->fMedia->fType != source.fMedia->fType)
    return mediaTypesDontMatch;
  const bool hasContent = std::any_of(slice.begin(), slice.end(), [](const CEdit& e) { return e.fMediaTime != -1; });
  if (!hasContent || destination->fMedia.get() == source.fMedia.get()) {
    *out = ConvertEdits(slice, sliceScale, destination->fMovie->fTimeScale);
    return noErr;
  }
  if (!destination->fMedia) return invalidMedia;
  if (!source.fMedia) return invalidMedia;
  // The pieces in the destination's movie scale first, so that the copied media spans are
  // those the destination's edits play.
  const CEdits converted = ConvertEdits(slice, sliceScale, destination->fMovie->fTimeScale);
  CSampleCopier copier(source, destination->fMedia.get());
  for (const CEdit& piece : converted) {
    if (piece.fMediaTime == -1) {
      out->push_back(piece);
      continue;
    }
    const OSErr err = copier.Copy(piece, destination->fMovie->fTimeScale, out);
    if (err != noErr) return err;
  }
  return noErr;
}

// ---- progress ----
CEditProgress::CEditProgress(CQTMovie* movie, short operation) : fMovie(movie), fOperation(operation) {}

bool CEditProgress::Say(short message, Fixed fraction) {
  if (!fMovie || !fMovie->fProgressProc) return true;
  return fMovie->fProgressProc(ToRef(fMovie), message, fOperation, fraction, fMovie->fProgressRefcon) == 0;
}

bool CEditProgress::Begin() {
  fOpen = true;
  if (Say(movieProgressOpen, 0) && Say(movieProgressUpdatePercent, 0)) return true;
  End(false);
  return false;
}

void CEditProgress::End(bool done) {
  if (!fOpen) return;
  if (done) Say(movieProgressUpdatePercent, fixed1);
  Say(movieProgressClose, fixed1);
  fOpen = false;
}

CEditProgress::~CEditProgress() { End(false); }

// ---- movie segments ----

OSErr PlanMovieSegment(const CQTMovie& source, SInt64 start, SInt64 duration, CMovieSegment* segment) {
  segment->fSource = &source;
  segment->fDuration = duration;
  segment->fTracks.clear();
  for (const auto& track : source.fTracks) {
    if (!track->fMedia) continue;
    segment->fTracks.push_back(CTrackSlice{track.get(), SliceEdits(track->fEdits, start, duration, ScalesOf(*track))});
  }
  return noErr;
}

namespace {

// A new track of the destination for a source track: its settings, a media of its type and
// time scale that reads new samples where the destination's do.
std::unique_ptr<CQTTrack> TrackLike(const CQTTrack& source, CQTMovie* destination, long id) {
  auto track = std::make_unique<CQTTrack>(destination);
  track->fID = id;
  track->fEnabled = source.fEnabled;
  track->fUsage = source.fUsage;
  track->fWidth = source.fWidth;
  track->fHeight = source.fHeight;
  CopySettings(source, track.get());
  auto media = std::make_unique<CQTMedia>(track.get());
  const CQTMedia& from = *source.fMedia;
  media->fType = from.fType;
  media->fTimeScale = from.fTimeScale;
  media->fLanguage = from.fLanguage;
  media->fQuality = from.fQuality;
  media->fHandlerName = from.fHandlerName;
  media->fManufacturer = from.fManufacturer;
  media->fGraphicsMode = from.fGraphicsMode;
  media->fOpColor = from.fOpColor;
  media->fBalance = from.fBalance;
  if (destination->fHasDefaultDataRef) {
    CMediaDataRef own;
    own.fType = destination->fDefaultDataRefType;
    own.fRef = destination->fDefaultDataRef;
    for (const auto& t : destination->fTracks)  // the data the destination's media already read
      if (t->fMedia && !t->fMedia->fDataRefs.empty() && t->fMedia->fDataRefs.front().fRef == own.fRef &&
          t->fMedia->fDataRefs.front().fType == own.fType)
        own.fSource = t->fMedia->fDataRefs.front().fSource;
    media->fDataRefs.push_back(std::move(own));
  }
  track->fMedia = std::move(media);
  return track;
}

}  // namespace

OSErr ApplyMovieSegment(const CMovieSegment& segment, CQTMovie* destination, SInt64 at, SInt64 removeStart,
                        SInt64 removeDuration, SInt64* inserted) {
  const CQTMovie& source = *segment.fSource;
  const SInt64 length = ConvertTime(segment.fDuration, source.fTimeScale, destination->fTimeScale);
  *inserted = length;
  // The new edit lists, and the new tracks, are made apart; the destination changes only once
  // everything is made. Samples referenced on the way stay in the media when a later step
  // fails (nothing plays them).
  std::vector<std::pair<CQTTrack*, CEdits>> plans;
  std::vector<std::unique_ptr<CQTTrack>> made;
  std::vector<CQTTrack*> taken;
  long nextID = destination->fNextTrackID;
  for (const auto& t : destination->fTracks) {
    CEdits edits = t->fEdits;
    if (removeDuration > 0) RemoveEdits(&edits, removeStart, removeDuration, ScalesOf(*t));
    plans.emplace_back(t.get(), std::move(edits));
  }
  const size_t existing = plans.size();
  for (const CTrackSlice& slice : segment.fTracks) {
    const bool hasContent =
        std::any_of(slice.fEdits.begin(), slice.fEdits.end(), [](const CEdit& e) { return e.fMediaTime != -1; });
    CQTTrack* target = nullptr;
    size_t plan = 0;
    for (size_t i = 0; i < existing && !target; i++) {
      CQTTrack* t = plans[i].first;
      if (std::find(taken.begin(), taken.end(), t) != taken.end() || !t->fMedia) continue;
      const bool same = &source == destination ? t == slice.fTrack : t->fMedia->fType == slice.fTrack->fMedia->fType;
      if (same) {
        target = t;
        plan = i;
      }
    }
    if (!target) {
      if (!hasContent) continue;  // nothing to show in a track of its own
      if (nextID >= kMaxTime) return paramErr;
      made.push_back(TrackLike(*slice.fTrack, destination, nextID++));
      target = made.back().get();
      plans.emplace_back(target, CEdits());
      plan = plans.size() - 1;
    }
    taken.push_back(target);
    CEdits pieces;
    OSErr err = PiecesFor(*slice.fTrack, slice.fEdits, source.fTimeScale, target, &pieces);
    if (err != noErr) return err;
    CEdits& edits = plans[plan].second;
    const CScales scales = ScalesOf(*target);
    if (TotalOf(edits) + std::max<SInt64>(0, at - TotalOf(edits)) + TotalOf(pieces) > kMaxTime) return invalidDuration;
    InsertEdits(&edits, at, pieces, scales);
  }
  // Tracks that receive nothing move what comes after the insertion point along.
  for (size_t i = 0; i < existing; i++) {
    CQTTrack* t = plans[i].first;
    if (std::find(taken.begin(), taken.end(), t) != taken.end()) continue;
    CEdits& edits = plans[i].second;
    if (at >= TotalOf(edits)) continue;
    if (TotalOf(edits) + length > kMaxTime) return invalidDuration;
    InsertEdits(&edits, at, CEdits{CEdit{TimeValue(length), -1, fixed1}}, ScalesOf(*t));
  }
  // Everything is made: the destination takes it.
  destination->fTracks.reserve(destination->fTracks.size() + made.size());
  const UInt32 now = NowSeconds();
  for (auto& [track, edits] : plans) {
    if (track->fEdits != edits) track->fModification = now;
    track->fEdits.swap(edits);
  }
  for (auto& track : made) destination->fTracks.push_back(std::move(track));
  destination->fNextTrackID = nextID;
  destination->fModification = now;
  return noErr;
}

}  // namespace tlqt

// ---- settings ----
void tlqt::CopySettings(const CQTTrack& source, CQTTrack* destination) {
  destination->fUserData.fItems = source.fUserData.fItems;  // first: what may fail
  destination->fMatrix = source.fMatrix;
  destination->fVolume = source.fVolume;
  destination->fLayer = source.fLayer;
  destination->fAlternateGroup = source.fAlternateGroup;
  if (source.fMedia && destination->fMedia) {
    destination->fMedia->fGraphicsMode = source.fMedia->fGraphicsMode;
    destination->fMedia->fOpColor = source.fMedia->fOpColor;
    destination->fMedia->fBalance = source.fMedia->fBalance;
  }
  destination->fModification = NowSeconds();
}

void tlqt::CopySettings(const CQTMovie& source, CQTMovie* destination) {
  destination->fUserData.fItems = source.fUserData.fItems;
  destination->fPreferredRate = source.fPreferredRate;
  destination->fPreferredVolume = source.fPreferredVolume;
  destination->fMatrix = source.fMatrix;
  destination->fModification = NowSeconds();
}
