// The sample table of a media: built from a movie file's tables or added to a few samples at a
// time, searched by time and by number, and walked in runs. A walk keeps a position in each
// table (durations, sizes, chunks, sync ranges), so that going to the next sample or run costs
// nothing but a few comparisons.
#include <algorithm>

#include "MovieAtoms.h"
#include "MovieModel.h"

namespace tlqt {

namespace {

// Holds a media's samples as run-length tables of durations, sizes, chunks and sync ranges. Build
// checks a file's tables and takes them over, while Append adds a run at the end. For reading,
// Seek finds a sample's place in all the tables, Stretch tells how far they stay uniform from
// there, Advance moves on, and NextRun joins stretches that lie end to end; the lookups and the
// iterator rest on these. Samples are numbered from 1, but chunks from 0 once stored.
constexpr SInt64 kMaxTime = 0x7FFFFFFF;             // time values and sample counts are 32-bit
constexpr SInt64 kMaxOffset = 0x3FFFFFFFFFFFFFFFll;  // where sample data may end

}  // namespace

// ---- building ----
void CSampleTable::AddDurations(UInt32 count, TimeValue duration) {
  // A repeated duration lengthens the last entry, so media with a constant frame rate needs a
  // single one.
  if (!fTimes.empty() && fTimes.back().fDuration == duration) {
    fTimes.back().fCount += count;
    return;
  }
  // The mark describes the entry about to be pushed. It relies on fDuration and fCount still being
  // the totals before the new samples, which is why Append raises them last.
  if (fTimes.size() % kMarkEvery == 0) fTimeMarks.push_back(CTimeMark{fDuration, fCount + 1});
  fTimes.push_back(CTimeEntry{count, duration});
}

void CSampleTable::PushPool(UInt32 size) {
  // Mark k holds the sum of the pool entries before index k * kMarkEvery, so it is worked out
  // before the new entry goes in, from the previous mark and the entries since.
  if (fPool.size() % kMarkEvery == 0) {
    const size_t k = fPool.size() / kMarkEvery;
    fPoolMarks.push_back(k == 0 ? 0 : PoolBytes((k - 1) * kMarkEvery, fPool.size()) + fPoolMarks[k - 1]);
  }
  fPool.push_back(size);
}

void CSampleTable::AddSizes(UInt32 count, UInt32 size) {
  const UInt32 first = fCount + 1;
  if (!fSizes.empty()) {
    CSizeSegment& last = fSizes.back();
    if (last.fSize == size) return;  // the segment goes on
    // The entries of a varying segment at the end of the table are also the last in the pool, so
    // pushing one more extends the segment.
    if (count == 1 && last.fSize == kVaries) {
      PushPool(size);
      return;
    }
    if (count == 1 && first - last.fFirst == 1) {
      // A single sample of its own size after another: sizes vary here, kept one by one.
      const UInt32 previous = last.fSize;
      // For example, single samples of 100 and then 250 bytes turn the first segment into a
      // varying one with 100 and 250 in the pool. Its fBytesBefore stays right, as it counts what
      // lies ahead of the segment.
      last.fSize = kVaries;
      last.fPool = UInt32(fPool.size());
      PushPool(previous);
      PushPool(size);
      return;
    }
  }
  fSizes.push_back(CSizeSegment{first, size, 0, fBytes});
}

void CSampleTable::AddChunk(SInt64 offset, UInt32 count, UInt32 description, UInt32 dataRef, SInt64 bytes) {
  const UInt32 chunks = UInt32(fWideOffsets.empty() ? fOffsets.size() : fWideOffsets.size());
  // Samples that start where the last chunk ends, with the same description and data reference,
  // lengthen that chunk instead of opening a new one.
  if (chunks > 0 && offset == fChunkEnd && fRules.back().fDescription == description &&
      fRules.back().fDataRef == dataRef) {
    // The samples continue the last chunk.
    const CChunkRun last = fRules.back();
    // The last rule covers this one chunk alone, so its count can grow in place.
    if (last.fFirstChunk + 1 == chunks) {
      fRules.back().fPerChunk += count;
    } else {
      // Other chunks share the rule, so the last one gets a rule of its own. With three chunks of
      // 10 from sample 1, adding 4 samples makes a rule at chunk 2, first sample 21, with 14 per
      // chunk; the old rule then ends at chunk 1.
      const UInt32 lastChunk = chunks - 1;
      const UInt32 firstSample = last.fFirstSample + (lastChunk - last.fFirstChunk) * last.fPerChunk;
      fRules.push_back(CChunkRun{lastChunk, firstSample, last.fPerChunk + count, description, dataRef});
    }
    fChunkEnd += bytes;
    return;
  }
  // Added samples lie in data of at most 2 GB; a table read with wider offsets keeps them wide.
  if (!fWideOffsets.empty())
    fWideOffsets.push_back(UInt64(offset));
  else
    fOffsets.push_back(UInt32(offset));
  // A rule runs on until the next one begins, so a chunk with the same count, description and data
  // reference needs no entry.
  if (fRules.empty() || fRules.back().fPerChunk != count || fRules.back().fDescription != description ||
      fRules.back().fDataRef != dataRef)
    fRules.push_back(CChunkRun{chunks, fCount + 1, count, description, dataRef});
  fChunkEnd = offset + bytes;
}

void CSampleTable::AddSync(UInt32 count, bool sync) {
  const UInt32 first = fCount + 1;
  if (sync) {
    if (fAllSync) return;
    // A range that ends just before the new samples is lengthened, so neighbouring ranges do not
    // touch.
    if (!fSync.empty() && fSync.back().fFirst + fSync.back().fCount == first)
      fSync.back().fCount += count;
    else
      fSync.push_back(CSyncRange{first, count});
    return;
  }
  // The first sample that is not sync ends the all-sync shorthand. The samples so far become an
  // explicit range, for example 1 to 5 after five of them, and from then on a non-sync sample is
  // known by its absence from fSync.
  if (fAllSync) {
    fAllSync = false;
    if (fCount > 0) fSync.push_back(CSyncRange{1, fCount});
  }
}

void CSampleTable::Append(const CSampleRun& run) {
  if (run.fCount <= 0) return;
  const UInt32 n = UInt32(run.fCount);
  const SInt64 bytes = SInt64(n) * run.fSize;
  // The helpers take fCount, fDuration and fBytes as the totals before this run, so the totals
  // must be raised after all four calls.
  AddDurations(n, run.fDuration);
  AddSizes(n, UInt32(run.fSize));
  AddChunk(run.fOffset, n, UInt32(run.fDescription), UInt32(run.fDataRef), bytes);
  AddSync(n, run.fSync);
  fCount += n;
  fDuration += SInt64(n) * run.fDuration;
  fBytes += bytes;
}

// Recomputes the marks and the total duration from the entries alone. It is needed whenever
// durations change other than through Append.
void CSampleTable::MarkTimes() {
  fTimeMarks.clear();
  SInt64 time = 0;
  UInt32 sample = 1;
  for (size_t i = 0; i < fTimes.size(); i++) {
    if (i % kMarkEvery == 0) fTimeMarks.push_back(CTimeMark{time, sample});
    time += SInt64(fTimes[i].fCount) * fTimes[i].fDuration;
    sample += fTimes[i].fCount;
  }
  fDuration = time;
}

OSErr CSampleTable::Build(CSampleSizeAtom& sizeAtom, const CTimeToSampleAtom& timeAtom, const CSyncSampleAtom* sync,
                          const CSampleToChunkAtom& chunkAtom, const CChunkOffsetAtom& offsetAtom,
                          const std::vector<long>& descriptionDataRefs, const std::vector<SInt64>& dataRefSizes) {
  // The table must be empty at the start, as entries are added without clearing. After an error
  // the chunk tables may be partly filled, so the table should then be discarded.
  const UInt32 sampleCount = sizeAtom.fCount, constantSize = sizeAtom.fConstantSize;
  const std::vector<UInt32>& sizes = sizeAtom.fSizes;
  const std::vector<CTimeToSampleAtom::CEntry>& times = timeAtom.fEntries;
  const std::vector<CSampleToChunkAtom::CEntry>& rules = chunkAtom.fEntries;
  const std::vector<UInt64>& offsets = offsetAtom.fOffsets;
  // Without a sample size table there are no samples, and nothing else may claim some.
  if (sampleCount > 0 && (rules.empty() || times.empty() || offsets.empty()))
    return invalidSampleTable;
  // Chunks without a rule would have no sample count, and the loop below reads a rule for every
  // chunk.
  if (rules.empty() && !offsets.empty()) return invalidSampleTable;
  UInt64 largest = 0;
  for (UInt64 offset : offsets) largest = std::max(largest, offset);
  // One wide offset makes them all 64-bit. Other methods tell which form is in use by whether
  // fWideOffsets is empty.
  const bool wide = largest > 0xFFFFFFFFull;
  if (wide)
    fWideOffsets.reserve(offsets.size());
  else
    fOffsets.reserve(offsets.size());

  // One pass over the chunks in sample order: each one's samples must exist and have
  // durations, and its bytes must lie inside its data. Empty chunks are left out.
  OSErr err = noErr;
  UInt64 sample = 1;  // number of the next sample
  size_t timeIndex = 0;
  UInt64 timeLeft = times.empty() ? 0 : times[0].fCount;
  SInt64 time = 0;
  size_t ruleIndex = 0;
  for (size_t chunk = 1; chunk <= offsets.size() && err == noErr; chunk++) {
    while (ruleIndex + 1 < rules.size() && rules[ruleIndex + 1].fFirstChunk <= chunk) ruleIndex++;
    // A rule holds until the chunk where the next one starts: with rules at chunks 1 and 4, chunks
    // 1 to 3 follow the first. Chunk numbers count from 1 here, as in the file.
    const CSampleToChunkAtom::CEntry& rule = rules[ruleIndex];
    const UInt64 count = rule.fSamplesPerChunk;
    // sample - 1 samples are used up so far, and since that never passes sampleCount the
    // subtraction cannot wrap.
    if (count > UInt64(sampleCount) - (sample - 1)) {
      err = invalidSampleTable;
      break;
    }
    // Each chunk must lie inside the data that holds it (when that size is known), a chunk of
    // no samples too: reading one reads nothing at its offset.
    const long dataRef = descriptionDataRefs[rule.fDescription - 1];
    // Descriptions and data references are numbered from 1. The caller must supply an entry for
    // every number the rules use; a negative size means that it is not known.
    const SInt64 dataSize = dataRefSizes[size_t(dataRef - 1)];
    const SInt64 start = SInt64(offsets[chunk - 1]);
    if (count == 0) {
      if (dataSize >= 0 && start > dataSize) err = invalidSampleTable;
      // Dropping empty chunks keeps fPerChunk above 0, which Seek depends on when it divides by
      // it.
      continue;
    }
    for (UInt64 left = count; left > 0 && err == noErr;) {
      // Moves to the next duration entry and passes over entries with a count of 0. A chunk may
      // span several: for 10 samples with 4 left in the entry, 4 are taken here and 6 from the
      // next.
      while (timeLeft == 0 && err == noErr) {
        if (++timeIndex >= times.size())
          err = invalidSampleTable;
        else
          timeLeft = times[timeIndex].fCount;
      }
      if (err != noErr) break;
      const UInt64 n = std::min(left, timeLeft);
      time += SInt64(n) * SInt64(times[timeIndex].fDuration);  // at most 2^31 * 2^31
      if (time > kMaxTime) err = invalidDuration;
      left -= n;
      timeLeft -= n;
    }
    if (err != noErr) break;
    SInt64 bytes = 0;
    if (constantSize != 0)
      bytes = SInt64(count) * constantSize;
    else
      for (UInt64 i = 0; i < count; i++) bytes += sizes[size_t(sample - 1 + i)];
    // Written as a subtraction so that start + bytes is formed only after the end is known to be
    // within kMaxOffset.
    if (bytes > kMaxOffset - start || (dataSize >= 0 && start + bytes > dataSize)) {
      err = invalidSampleTable;
      break;
    }
    // Stored chunks are numbered by what was kept: if the second of three file chunks is empty,
    // the third becomes chunk 1.
    const UInt32 kept = UInt32(wide ? fWideOffsets.size() : fOffsets.size());
    if (wide)
      fWideOffsets.push_back(UInt64(start));
    else
      fOffsets.push_back(UInt32(start));
    if (fRules.empty() || fRules.back().fPerChunk != count || fRules.back().fDescription != rule.fDescription ||
        fRules.back().fDataRef != UInt32(dataRef))
      fRules.push_back(CChunkRun{kept, UInt32(sample), UInt32(count), rule.fDescription, UInt32(dataRef)});
    // Remembered so that a later Append can continue the last chunk.
    fChunkEnd = start + bytes;
    sample += count;
  }
  // The chunks must use up exactly the samples that the size table counts, and the check after
  // this asks the same of the durations. Trailing duration entries with a count of 0 do no harm.
  if (err == noErr && sample - 1 != sampleCount) err = invalidSampleTable;
  if (err == noErr) {
    UInt64 timesLeft = timeLeft;
    for (size_t i = timeIndex + 1; i < times.size(); i++) timesLeft += times[i].fCount;
    if (timesLeft != 0) err = invalidSampleTable;
  }
  if (err != noErr) return err;

  // Durations, sizes and sync samples as the file gives them.
  for (const CTimeToSampleAtom::CEntry& entry : times) {
    if (entry.fCount == 0) continue;
    AddDurations(entry.fCount, TimeValue(entry.fDuration));
    fCount += entry.fCount;
  }
  // Replaces the marks that AddDurations made, which were taken while fDuration was still 0, and
  // sets the total.
  MarkTimes();
  if (fCount > 0) {
    if (constantSize != 0) {
      fSizes.push_back(CSizeSegment{1, constantSize, 0, 0});
      fBytes = SInt64(fCount) * constantSize;
    } else if (std::all_of(sizes.begin(), sizes.end(), [&](UInt32 s) { return s == sizes.front(); })) {
      fSizes.push_back(CSizeSegment{1, sizes.front(), 0, 0});
      fBytes = SInt64(fCount) * sizes.front();
    } else {
      // The sizes are moved out of the atom rather than copied, so neither the atom nor the local
      // name for them can be used for sizes after this.
      fSizes.push_back(CSizeSegment{1, kVaries, 0, 0});
      fPool = std::move(sizeAtom.fSizes);
      fPoolMarks.reserve(fPool.size() / kMarkEvery + 1);
      for (size_t i = 0; i < fPool.size(); i++) {
        // The mark is taken before the entry is added, so it holds the bytes ahead of it.
        if (i % kMarkEvery == 0) fPoolMarks.push_back(fBytes);
        fBytes += fPool[i];
      }
    }
  }
  // No sync table means that every sample is a sync sample, while a table without entries means
  // that none is.
  fAllSync = sync == nullptr;
  if (sync)
    for (UInt32 s : sync->fSamples) {
      // The numbers are expected in ascending order: the first one past the last sample ends the
      // reading.
      if (s > fCount) break;
      // Consecutive numbers share a range: 1, 2, 3, 10 become one range of three from 1 and one of
      // a single sample at 10.
      if (!fSync.empty() && fSync.back().fFirst + fSync.back().fCount == s)
        fSync.back().fCount++;
      else
        fSync.push_back(CSyncRange{s, 1});
    }
  fRules.shrink_to_fit();
  fSync.shrink_to_fit();
  fTimes.shrink_to_fit();
  return noErr;
}

bool CSampleTable::ConvertTimeScale(TimeScale from, TimeScale to) {
  // The new length is totalled before anything is changed, so a false return leaves the table as
  // it was.
  SInt64 total = 0;
  for (const CTimeEntry& e : fTimes) total += std::max<SInt64>(1, ConvertTime(e.fDuration, from, to)) * e.fCount;
  if (total > kMaxTime) return false;
  // A duration above 0 stays at least 1: one unit at 600 per second would be 0.05 at 30 per second
  // and is kept as 1, so that no sample vanishes from the time line.
  for (CTimeEntry& e : fTimes)
    if (e.fDuration > 0) e.fDuration = TimeValue(std::max<SInt64>(1, ConvertTime(e.fDuration, from, to)));
  MarkTimes();
  return true;
}

// ---- looking up ----
SInt64 CSampleTable::PoolBytes(size_t from, size_t to) const {
  // The bytes of fPool before an index: the mark at or before it, then the entries after that.
  auto before = [&](size_t x) {
    if (fPoolMarks.empty()) return SInt64(0);
    // The index is held to the last mark because PushPool asks for a sum before the mark for that
    // place exists.
    const size_t k = std::min(x / kMarkEvery, fPoolMarks.size() - 1);
    SInt64 sum = fPoolMarks[k];
    for (size_t i = k * kMarkEvery; i < x; i++) sum += fPool[i];
    return sum;
  };
  return before(to) - before(from);
}

// The search finds the first segment that starts after the sample, so the one before it holds the
// sample. With 100-byte samples from number 1, sample 5 has 4 * 100 = 400 bytes before it.
SInt64 CSampleTable::BytesBefore(UInt32 sample) const {
  auto it = std::upper_bound(fSizes.begin(), fSizes.end(), sample,
                             [](UInt32 s, const CSizeSegment& seg) { return s < seg.fFirst; });
  if (it == fSizes.begin()) return 0;
  const CSizeSegment& seg = *(it - 1);
  if (seg.fSize != kVaries) return seg.fBytesBefore + SInt64(sample - seg.fFirst) * seg.fSize;
  return seg.fBytesBefore + PoolBytes(seg.fPool, seg.fPool + (sample - seg.fFirst));
}

UInt32 CSampleTable::SizeAt(const CPosition& p) const {
  const CSizeSegment& seg = fSizes[p.fSize];
  return seg.fSize != kVaries ? seg.fSize : fPool[seg.fPool + (p.fSample - seg.fFirst)];
}

SInt64 CSampleTable::ChunkOffset(UInt32 chunk) const {
  return fWideOffsets.empty() ? SInt64(fOffsets[chunk]) : SInt64(fWideOffsets[chunk]);
}

// fSync in the position counts the ranges that begin at or before the sample, so only the last of
// those can contain it. left receives how many samples from here on share the answer: with single
// sync samples at 1 and 31, sample 10 gives false and 21.
bool CSampleTable::SyncAt(const CPosition& p, UInt32* left) const {
  if (fAllSync) {
    *left = fCount + 1 - p.fSample;
    return true;
  }
  if (p.fSync > 0) {
    const CSyncRange& r = fSync[p.fSync - 1];
    if (p.fSample < r.fFirst + r.fCount) {
      *left = r.fFirst + r.fCount - p.fSample;
      return true;
    }
  }
  *left = (p.fSync < fSync.size() ? fSync[p.fSync].fFirst : fCount + 1) - p.fSample;
  return false;
}

bool CSampleTable::Seek(UInt32 sample, CPosition* p) const {
  if (sample < 1 || sample > fCount) return false;
  p->fSample = sample;
  // The duration entry: from the mark at or before it.
  auto mark = std::upper_bound(fTimeMarks.begin(), fTimeMarks.end(), sample,
                               [](UInt32 s, const CTimeMark& m) { return s < m.fSample; }) -
              1;
  // Mark i stands for entry i * kMarkEvery, so the walk that follows passes fewer entries than lie
  // between two marks.
  size_t e = size_t(mark - fTimeMarks.begin()) * kMarkEvery;
  SInt64 time = mark->fTime;
  UInt32 first = mark->fSample;
  while (sample - first >= fTimes[e].fCount) {
    time += SInt64(fTimes[e].fCount) * fTimes[e].fDuration;
    first += fTimes[e].fCount;
    e++;
  }
  p->fTime = e;
  // With 10 samples of 100 and then 5 of 200, sample 12 is in the second entry, which starts at
  // sample 11 and time 1000: 4 samples are left there, and its time is 1200.
  p->fTimeLeft = fTimes[e].fCount - (sample - first);
  p->fTimeAt = time + SInt64(sample - first) * fTimes[e].fDuration;
  // The size segment.
  const size_t s = size_t(std::upper_bound(fSizes.begin(), fSizes.end(), sample,
                                           [](UInt32 n, const CSizeSegment& seg) { return n < seg.fFirst; }) -
                          fSizes.begin()) -
                   1;
  p->fSize = s;
  p->fSizeLeft = (s + 1 < fSizes.size() ? fSizes[s + 1].fFirst : fCount + 1) - sample;
  // The chunk, and the sample's place in it.
  const size_t r = size_t(std::upper_bound(fRules.begin(), fRules.end(), sample,
                                           [](UInt32 n, const CChunkRun& rule) { return n < rule.fFirstSample; }) -
                          fRules.begin()) -
                   1;
  const CChunkRun& rule = fRules[r];
  // For a rule from sample 21 and chunk 2 with 14 per chunk, sample 40 is 19 further on: chunk 2 +
  // 1 = 3, 5 samples into it, with 9 left.
  const UInt32 into = (sample - rule.fFirstSample) % rule.fPerChunk;
  p->fRule = r;
  p->fChunk = rule.fFirstChunk + (sample - rule.fFirstSample) / rule.fPerChunk;
  p->fChunkLeft = rule.fPerChunk - into;
  // The chunk's start plus the bytes of the samples ahead of this one in the same chunk.
  p->fOffset = ChunkOffset(p->fChunk) + BytesBefore(sample) - BytesBefore(sample - into);
  // The sync ranges that begin at or before it.
  p->fSync = size_t(std::upper_bound(fSync.begin(), fSync.end(), sample,
                                     [](UInt32 n, const CSyncRange& range) { return n < range.fFirst; }) -
                    fSync.begin());
  return true;
}

CSampleRun CSampleTable::Stretch(const CPosition& p, UInt32 max) const {
  // The stretch ends at whichever table changes first: duration, chunk, size, sync state or the
  // caller's limit, where 0 stands for no limit.
  UInt32 n = std::min(p.fTimeLeft, p.fChunkLeft);
  // In a varying segment each sample is a stretch of its own, even beside one of equal size;
  // NextRun joins those again.
  n = std::min(n, fSizes[p.fSize].fSize == kVaries ? 1u : p.fSizeLeft);
  UInt32 syncLeft = 0;
  const bool sync = SyncAt(p, &syncLeft);
  n = std::min(n, syncLeft);
  if (max > 0) n = std::min(n, max);
  const CChunkRun& rule = fRules[p.fRule];
  return CSampleRun{TimeValue(p.fTimeAt), fTimes[p.fTime].fDuration, long(n),    long(rule.fDescription),
                    long(rule.fDataRef),  p.fOffset,                  long(SizeAt(p)), sync};
}

void CSampleTable::Advance(CPosition* p, UInt32 count) const {
  // count is at most the stretch at the position: one size, duration and chunk throughout.
  const SInt64 bytes = SInt64(count) * SizeAt(*p);
  p->fSample += count;
  p->fTimeAt += SInt64(count) * fTimes[p->fTime].fDuration;
  p->fTimeLeft -= count;
  // After the last sample the index goes past the end and nothing is loaded. NextRun checks
  // fSample against fCount before it uses the position again.
  if (p->fTimeLeft == 0 && ++p->fTime < fTimes.size()) p->fTimeLeft = fTimes[p->fTime].fCount;
  p->fSizeLeft -= count;
  if (p->fSizeLeft == 0 && ++p->fSize < fSizes.size())
    p->fSizeLeft = (p->fSize + 1 < fSizes.size() ? fSizes[p->fSize + 1].fFirst : fCount + 1) - p->fSample;
  p->fOffset += bytes;
  p->fChunkLeft -= count;
  const size_t chunks = fWideOffsets.empty() ? fOffsets.size() : fWideOffsets.size();
  if (p->fChunkLeft == 0 && ++p->fChunk < chunks) {
    // The next rule applies as soon as its first chunk is reached. One step is enough, as no two
    // rules start at the same chunk.
    if (p->fRule + 1 < fRules.size() && fRules[p->fRule + 1].fFirstChunk == p->fChunk) p->fRule++;
    p->fChunkLeft = fRules[p->fRule].fPerChunk;
    // A new chunk may lie anywhere in the data, so its own start replaces the offset summed so
    // far.
    p->fOffset = ChunkOffset(p->fChunk);
  }
  while (p->fSync < fSync.size() && fSync[p->fSync].fFirst <= p->fSample) p->fSync++;
}

bool CSampleTable::NextRun(CPosition* p, UInt32 max, CSampleRun* run) const {
  if (p->fSample > fCount) return false;
  *run = Stretch(*p, max);
  Advance(p, UInt32(run->fCount));
  // A run may cross chunks and duration entries as long as nothing in it changes. The limit passed
  // to Stretch is what is left of max, so the total cannot exceed it.
  while (p->fSample <= fCount && (max == 0 || UInt32(run->fCount) < max)) {
    const CSampleRun next = Stretch(*p, max == 0 ? 0 : max - UInt32(run->fCount));
    // The last condition asks that the bytes follow on: 4 samples of 100 bytes at 1000 are
    // continued only by data at 1400. On a break the position has not moved past next, so the
    // following call begins with it.
    if (next.fDescription != run->fDescription || next.fDataRef != run->fDataRef ||
        next.fDuration != run->fDuration || next.fSize != run->fSize || next.fSync != run->fSync ||
        next.fOffset != run->fOffset + SInt64(run->fCount) * run->fSize)
      break;
    run->fCount += next.fCount;
    Advance(p, UInt32(next.fCount));
  }
  return true;
}

bool CSampleTable::AtNumber(long number, CSample* sample) const {
  CPosition p;
  // Seek turns away numbers beyond the last sample, and the caller's sample is then left
  // unchanged.
  if (number < 1 || !Seek(UInt32(number), &p)) return false;
  const CSampleRun one = Stretch(p, 1);
  *sample = CSample{number,      one.fTime,    one.fDuration, one.fSize, one.fOffset, one.fDescription,
                    one.fDataRef, one.fSync};
  return true;
}

bool CSampleTable::AtTime(SInt64 time, CSample* sample) const {
  if (time < 0 || fTimes.empty()) return false;
  // The last entry that begins at or before the time: from the mark at or before it.
  auto mark = std::upper_bound(fTimeMarks.begin(), fTimeMarks.end(), time,
                               [](SInt64 t, const CTimeMark& m) { return t < m.fTime; }) -
              1;
  size_t e = size_t(mark - fTimeMarks.begin()) * kMarkEvery;
  SInt64 start = mark->fTime;
  UInt32 first = mark->fSample;
  // An entry that ends exactly at the time is passed, so a time on a boundary belongs to the later
  // sample. The last entry is never passed, even when the time lies beyond it.
  while (e + 1 < fTimes.size() && start + SInt64(fTimes[e].fCount) * fTimes[e].fDuration <= time) {
    start += SInt64(fTimes[e].fCount) * fTimes[e].fDuration;
    first += fTimes[e].fCount;
    e++;
  }
  const TimeValue duration = fTimes[e].fDuration;
  // Keeps a last entry of duration 0 from being divided by.
  if (duration <= 0) return false;
  const SInt64 index = (time - start) / duration;
  // With 10 samples of 100 and then 5 of 200, time 1450 gives index 2 from sample 11, which is
  // sample 13; time 2000 gives index 5, past the end, and no sample.
  if (index >= fTimes[e].fCount) return false;
  return AtNumber(long(first + UInt32(index)), sample);
}

CSampleRun CSampleTable::RunFrom(const CSample& first, long maxCount) const {
  CPosition p;
  CSampleRun run{};
  // A number that is not in the table leaves the run zeroed, so a count of 0 tells the caller
  // there is none. A maxCount of 0 or less means no limit.
  if (Seek(UInt32(first.fNumber), &p)) NextRun(&p, maxCount > 0 ? UInt32(maxCount) : 0, &run);
  return run;
}

// ---- the runs in order ----
CSampleTable::CRunIterator::CRunIterator(const CSampleTable* table, bool atEnd) : fTable(table), fDone(atEnd) {
  // The first run is loaded at once and fAt already stands behind it. An empty table fails the
  // Seek, so iteration is over before it begins.
  if (!fDone) fDone = !fTable->Seek(1, &fAt) || !fTable->NextRun(&fAt, 0, &fRun);
}

CSampleTable::CRunIterator& CSampleTable::CRunIterator::operator++() {
  fDone = !fTable->NextRun(&fAt, 0, &fRun);
  return *this;
}

}  // namespace tlqt
