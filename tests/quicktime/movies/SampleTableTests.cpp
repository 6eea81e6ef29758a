// The sample table of a movie read from a file with many samples: the heap it takes once open,
// and every sample found by number and by time and read back from the file, in order.
#include <stdlib.h>
#include <unistd.h>

#include "MovieTestSupport.h"

using namespace qttest;

namespace {

inline void Put16(Bytes* b, UInt32 v) {
  b->push_back(UInt8(v >> 8));
  b->push_back(UInt8(v));
}
inline void Put32(Bytes* b, UInt32 v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}

CAtomNode Leaf(UInt32 type, Bytes payload) {
  CAtomNode n;
  n.type = type;
  n.payload = std::move(payload);
  return n;
}
CAtomNode Box(UInt32 type, std::vector<CAtomNode> children) {
  CAtomNode n;
  n.type = type;
  n.container = true;
  n.children = std::move(children);
  return n;
}
// A table atom: version and flags, the entry count, then the entries.
CAtomNode Table(UInt32 type, const std::vector<UInt32>& words, size_t perEntry, const Bytes& before = Bytes()) {
  Bytes b(4, 0);
  b.insert(b.end(), before.begin(), before.end());
  Put32(&b, UInt32(words.size() / perEntry));
  for (UInt32 w : words) Put32(&b, w);
  return Leaf(type, std::move(b));
}

// The byte of the movie file at an offset inside its samples.
UInt8 SampleByte(size_t offset) { return UInt8(offset * 131 + 7); }

// What each sample is, as the test made it.
struct CExpected {
  SInt64 time;
  TimeValue duration;
  long size;
  SInt64 offset;
  bool sync;
};

// A video movie of 150 000 samples of 1 to 13 bytes: durations that change every 2 000
// samples (one run of samples of no duration among them), chunks of 1, 3, 2 or 5 samples that
// change every 100 chunks, a sync sample every 30 and a stretch of 100 sync samples in a row.
// The samples come first in the file, in one 'mdat'; the movie atom follows.
struct CManySamples {
  static constexpr long kSamples = 150000;
  Bytes file;
  size_t movieAtomSize = 0;
  std::vector<CExpected> samples;
  SInt64 duration = 0;

  CManySamples() {
    samples.resize(kSamples);
    std::vector<UInt32> stts, stss, stsc, stsz, stco;
    const TimeValue durations[] = {10, 20, 15};
    for (long i = 0; i < kSamples; i++) {
      TimeValue d = durations[(i / 2000) % 3];
      if (i >= 70000 && i < 70005) d = 0;
      if (stts.empty() || stts.back() != UInt32(d)) {
        stts.push_back(0);
        stts.push_back(UInt32(d));
      }
      stts[stts.size() - 2]++;
      const long number = i + 1;
      const bool sync = number % 30 == 1 || (number >= 1000 && number < 1100);
      if (sync) stss.push_back(UInt32(number));
      const long size = 1 + (i * 7919) % 13;
      stsz.push_back(UInt32(size));
      samples[size_t(i)] = CExpected{duration, d, size, 0, sync};
      duration += d;
    }
    const UInt32 perChunk[] = {1, 3, 2, 5};
    SInt64 offset = 8;  // after the 'mdat' header
    for (long i = 0, chunk = 0; i < kSamples; chunk++) {
      const UInt32 per = std::min<UInt32>(perChunk[(chunk / 100) % 4], UInt32(kSamples - i));
      if (stsc.empty() || stsc[stsc.size() - 2] != per) stsc.insert(stsc.end(), {UInt32(chunk + 1), per, 1});
      stco.push_back(UInt32(offset));
      for (UInt32 k = 0; k < per; k++, i++) {
        samples[size_t(i)].offset = offset;
        offset += samples[size_t(i)].size;
      }
    }
    Bytes mdat;
    Put32(&mdat, UInt32(offset));
    Put32(&mdat, 'mdat');
    for (size_t o = 8; o < size_t(offset); o++) mdat.push_back(SampleByte(o));

    Bytes mvhd(100, 0), tkhd(84, 0), mdhd(24, 0), hdlr(25, 0), stsd;
    auto set32 = [](Bytes* b, size_t at, UInt32 v) { qttest::Put32(b->data() + at, v); };
    set32(&mvhd, 12, 600);                            // time scale
    set32(&mvhd, 20, 0x00010000);                     // rate
    set32(&mvhd, 36, 0x00010000);                     // matrix
    set32(&mvhd, 52, 0x00010000);
    set32(&mvhd, 68, 0x40000000);
    set32(&mvhd, 96, 2);                              // next track id
    set32(&tkhd, 0, 3);                               // enabled, in the movie
    set32(&tkhd, 12, 1);                              // track id
    set32(&tkhd, 40, 0x00010000);                     // matrix
    set32(&tkhd, 56, 0x00010000);
    set32(&tkhd, 72, 0x40000000);
    set32(&tkhd, 76, 32 << 16);
    set32(&tkhd, 80, 16 << 16);
    set32(&mdhd, 12, 600);
    set32(&hdlr, 4, 'mhlr');
    set32(&hdlr, 8, 'vide');
    Put32(&stsd, 0);
    Put32(&stsd, 1);
    Put32(&stsd, 16);  // a description of its head only: 'raw ', data reference 1
    Put32(&stsd, 'raw ');
    stsd.insert(stsd.end(), 6, 0);
    Put16(&stsd, 1);
    const Bytes sizeHead = {0, 0, 0, 0};  // no size common to every sample
    const std::vector<CAtomNode> movie = {Box(
        'moov', {Leaf('mvhd', mvhd),
                 Box('trak', {Leaf('tkhd', tkhd),
                              Box('mdia', {Leaf('mdhd', mdhd), Leaf('hdlr', hdlr),
                                           Box('minf', {Box('stbl', {Leaf('stsd', stsd), Table('stts', stts, 2),
                                                                     Table('stss', stss, 1), Table('stsc', stsc, 3),
                                                                     Table('stsz', stsz, 1, sizeHead),
                                                                     Table('stco', stco, 1)})})})})})};
    Bytes moov;
    WriteAtoms(movie, &moov);
    movieAtomSize = moov.size();
    file = mdat;
    file.insert(file.end(), moov.begin(), moov.end());
  }
};

class SampleTables : public CMovieTest {
 protected:
  void SetUp() override {
    CMovieTest::SetUp();
    char dir[] = "/tmp/tlqt-samples-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    fFolder = dir;
  }
  void TearDown() override {
    CMovieTest::TearDown();
    std::system(("rm -rf " + fFolder).c_str());
  }
  std::string fFolder;
};

TEST_F(SampleTables, ManySamplesTakeLittleHeapAndEachIsFoundAndRead) {
  const CManySamples made;
  const std::string path = fFolder + "/many.mov";
  WriteBytes(path, made.file);
  // Once first, so that what the first open of anything sets up is not counted.
  Movie warm = OpenFixture("video.mov");
  DisposeMovie(warm);
  Forget(warm);

  Handle ref = AliasRef(path);
  const size_t before = HeapInUse();
  Movie movie = nullptr;
  ASSERT_EQ(Open(ref, 'alis', &movie), noErr);
  const size_t heap = HeapInUse() - before;
  EXPECT_LE(heap, 3 * made.movieAtomSize + (1 << 20))
      << "heap " << heap << " for a movie atom of " << made.movieAtomSize << " bytes";

  Media media = GetTrackMedia(GetMovieIndTrack(movie, 1));
  ASSERT_EQ(GetMediaSampleCount(media), CManySamples::kSamples);
  ASSERT_EQ(GetMediaDuration(media), made.duration);

  // Every sample by number, and by a time inside it (those of no duration are never found by
  // time: the sample after them begins where they do).
  for (long n = 1; n <= CManySamples::kSamples; n++) {
    const CExpected& e = made.samples[size_t(n - 1)];
    TimeValue start = -7, duration = -7;
    SampleNumToMediaTime(media, n, &start, &duration);
    ASSERT_EQ(start, e.time) << n;
    ASSERT_EQ(duration, e.duration) << n;
    if (e.duration == 0) continue;
    long number = 0;
    MediaTimeToSampleNum(media, TimeValue(e.time + e.duration - 1), &number, &start, &duration);
    ASSERT_EQ(number, n);
    ASSERT_EQ(start, e.time) << n;
    long offset = 0, size = 0, count = 0;
    short flags = -1;
    ASSERT_EQ(GetMediaSampleReference(media, &offset, &size, TimeValue(e.time), nullptr, nullptr, nullptr, nullptr, 1,
                                      &count, &flags),
              noErr)
        << n;
    ASSERT_EQ(offset, e.offset) << n;
    ASSERT_EQ(size, e.size) << n;
    ASSERT_EQ(flags, e.sync ? 0 : mediaSampleNotSync) << n;
  }
  SampleNumToMediaTime(media, CManySamples::kSamples + 1, nullptr, nullptr);
  EXPECT_EQ(GetMoviesError(), invalidSampleNum);
  long number = -1;
  MediaTimeToSampleNum(media, TimeValue(made.duration), &number, nullptr, nullptr);
  EXPECT_EQ(GetMoviesError(), timeNotInMedia);
  EXPECT_EQ(number, 0);

  // The samples read in order from the file, as a player reads them.
  Handle data = Keep(NewHandle(0));
  long wrong = 0;
  for (const CExpected& e : made.samples) {
    if (e.duration == 0) continue;
    long size = 0;
    ASSERT_EQ(GetMediaSample(media, data, 0, &size, TimeValue(e.time), nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                             nullptr),
              noErr);
    ASSERT_EQ(size, e.size);
    for (long k = 0; k < size; k++)
      if (UInt8((*data)[k]) != SampleByte(size_t(e.offset + k))) wrong++;
  }
  EXPECT_EQ(wrong, 0);
}

// sound.mov's 4000 samples of 2 bytes split into four chunks of 1000 that follow each other in
// the file: one run still, read across the chunks as far as asked.
TEST_F(SampleTables, ChunksThatFollowEachOtherReadAsOneRun) {
  const Bytes& original = FixtureBytes("sound.mov");
  std::vector<CAtomNode> atoms = ParseAtoms(original.data(), original.size());
  EachAtom(atoms, 'stsc', [](CAtomNode& a) { a.payload = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3, 0xE8, 0, 0, 0, 1}; });
  EachAtom(atoms, 'stco', [](CAtomNode& a) {
    const UInt32 first = Get32(a.payload.data() + 8);
    Bytes four = {0, 0, 0, 0};
    Put32(&four, 4);
    for (UInt32 k = 0; k < 4; k++) Put32(&four, first + 2000 * k);
    a.payload = four;
  });
  Bytes bytes;
  WriteAtoms(atoms, &bytes);
  Movie movie = nullptr;
  ASSERT_EQ(OpenBytes(bytes, &movie), noErr);
  Media media = GetTrackMedia(GetMovieIndTrack(movie, 1));
  ASSERT_EQ(GetMediaSampleCount(media), 4000);
  EXPECT_EQ(TLQT_GetMediaRunCount(media), 1);
  Media whole = GetTrackMedia(GetMovieIndTrack(OpenFixture("sound.mov"), 1));
  Handle data = Keep(NewHandle(0)), same = Keep(NewHandle(0));
  const struct {
    TimeValue time;
    long max, count;
  } cases[] = {{0, 0, 4000}, {0, 1500, 1500}, {999, 2, 2}, {500, 2600, 2600}, {3999, 0, 1}};
  for (const auto& c : cases) {
    long size = 0, count = 0, wholeSize = 0;
    ASSERT_EQ(GetMediaSample(media, data, 0, &size, c.time, nullptr, nullptr, nullptr, nullptr, c.max, &count, nullptr),
              noErr);
    EXPECT_EQ(count, c.count) << c.time << " at most " << c.max;
    ASSERT_EQ(size, 2 * c.count);
    ASSERT_EQ(GetMediaSample(whole, same, 0, &wholeSize, c.time, nullptr, nullptr, nullptr, nullptr, c.max, nullptr,
                             nullptr),
              noErr);
    ASSERT_EQ(wholeSize, size);
    EXPECT_EQ(std::memcmp(*data, *same, size_t(size)), 0) << c.time;
  }
}

// A media may last up to the largest time value, not one unit more.
TEST_F(SampleTables, DurationsUpToTheLargestTimeOpen) {
  const Bytes& original = FixtureBytes("sound.mov");
  for (UInt32 over : {0u, 1u}) {
    std::vector<CAtomNode> atoms = ParseAtoms(original.data(), original.size());
    EachAtom(atoms, 'stts', [&](CAtomNode& a) {
      Bytes stts = {0, 0, 0, 0};
      Put32(&stts, 2);
      Put32(&stts, 3999);  // 3999 samples of 536 870 and the last of the rest, 2^31 - 1 in all
      Put32(&stts, 536870);
      Put32(&stts, 1);
      Put32(&stts, 0x7FFFFFFFu - 3999u * 536870u + over);
      a.payload = stts;
    });
    Bytes bytes;
    WriteAtoms(atoms, &bytes);
    Movie movie = nullptr;
    ASSERT_EQ(OpenBytes(bytes, &movie), over ? OSErr(invalidDuration) : OSErr(noErr)) << over;
    if (!over) {
      EXPECT_EQ(GetMediaDuration(GetTrackMedia(GetMovieIndTrack(movie, 1))), 0x7FFFFFFF);
    }
  }
}

// Chunks past 4 GB in data whose size is not known (a file named by an alias that is not
// there): the offsets are kept whole, and a sample there cannot be given as a 32-bit offset.
TEST_F(SampleTables, ChunksPastFourGigabytesKeepTheirOffsets) {
  const Bytes& original = FixtureBytes("video.mov");
  std::vector<CAtomNode> atoms = ParseAtoms(original.data(), original.size());
  std::vector<UInt32> offsets;
  EachAtom(atoms, 'stco', [&](CAtomNode& a) {
    const UInt32 count = Get32(a.payload.data() + 4);
    Bytes co64(a.payload.begin(), a.payload.begin() + 8);
    for (UInt32 i = 0; i < count; i++) {
      offsets.push_back(Get32(a.payload.data() + 8 + 4 * i));
      Put32(&co64, 1);  // 2^32 further on
      Put32(&co64, offsets.back());
    }
    a.type = 'co64';
    a.payload = co64;
  });
  ASSERT_FALSE(offsets.empty());
  Handle alias = AliasRef(fFolder + "/gone.mov");
  EachAtom(atoms, 'dinf', [&](CAtomNode& dinf) {
    Bytes dref = {0, 0, 0, 0, 0, 0, 0, 1};
    Put32(&dref, UInt32(12 + GetHandleSize(alias)));
    Put32(&dref, 'alis');
    Put32(&dref, 0);  // not this file
    dref.insert(dref.end(), *alias, *alias + GetHandleSize(alias));
    dinf.children = {Leaf('dref', dref)};
  });
  Bytes bytes;
  WriteAtoms(atoms, &bytes);
  Movie movie = nullptr;
  ASSERT_EQ(OpenBytes(bytes, &movie), noErr);
  Media media = GetTrackMedia(GetMovieIndTrack(movie, 1));
  Media direct = GetTrackMedia(GetMovieIndTrack(OpenFixture("video.mov"), 1));
  ASSERT_EQ(GetMediaSampleCount(media), 10);
  ASSERT_EQ(TLQT_GetMediaRunCount(media), TLQT_GetMediaRunCount(direct));
  for (long n = 1; n <= 10; n++) {
    TimeValue time = -1;
    SampleNumToMediaTime(media, n, &time, nullptr);
    long offset = -1;
    EXPECT_EQ(GetMediaSampleReference(media, &offset, nullptr, time, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                                      nullptr),
              featureUnsupported);
  }
  for (long r = 1; r <= TLQT_GetMediaRunCount(direct); r++) {
    SInt64 wide = 0, narrow = 0;
    ASSERT_EQ(TLQT_GetMediaRun(media, r, nullptr, nullptr, nullptr, nullptr, nullptr, &wide, nullptr, nullptr), noErr);
    ASSERT_EQ(TLQT_GetMediaRun(direct, r, nullptr, nullptr, nullptr, nullptr, nullptr, &narrow, nullptr, nullptr),
              noErr);
    EXPECT_EQ(wide, (SInt64(1) << 32) + narrow) << r;
  }
  // Read from nowhere: the file is not there.
  EXPECT_EQ(GetMediaSample(media, Keep(NewHandle(0)), 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr,
                           nullptr),
            couldNotResolveDataRef);
}

}  // namespace
