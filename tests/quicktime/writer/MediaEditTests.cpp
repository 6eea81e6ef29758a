// Media edits: samples added to a new movie's media and read back, media inserted into tracks,
// time scale changes and the interesting times of a track.
#include "MacOSTesting.h"
#include "MovieTestSupport.h"
#include "QuickTimeTesting.h"

using namespace qttest;

namespace {

class MediaEditTest : public CMovieTest {
 protected:
  // A new movie whose samples go to a handle, with one 'vide' track and media of a scale.
  void MakeMovie(TimeScale mediaScale) {
    fMovie = NewMovie(0);
    fOpened.push_back(fMovie);
    fData = Keep(NewHandle(0));
    ASSERT_EQ(SetMovieDefaultDataRef(fMovie, HandleRef(fData), 'hndl'), noErr);
    fTrack = NewMovieTrack(fMovie, 32 << 16, 16 << 16, 0);
    fMedia = NewTrackMedia(fTrack, VideoMediaType, mediaScale, nullptr, 0);
    ASSERT_NE(fMedia, nullptr);
  }
  SampleDescriptionHandle Description(OSType format) { return ImageDescriptionOf(format, 32, 16); }
  OSErr Add(const std::string& bytes, TimeValue duration, long count = 1, short flags = 0, OSType format = 'raw ',
            TimeValue* at = nullptr) {
    TimeValue t = 0;
    const OSErr err = AddMediaSample(fMedia, HandleOf(bytes), 0, bytes.size(), duration, Description(format), count,
                                     flags, &t);
    if (at) *at = t;
    return err;
  }
  std::string Edits() {
    std::ostringstream s;
    for (long e = 1; e <= TLQT_GetTrackEditCount(fTrack); e++) {
      TimeValue d, m;
      Fixed r;
      TLQT_GetTrackEdit(fTrack, e, &d, &m, &r);
      s << "(" << d << "," << m << "," << double(r) / 65536 << ")";
    }
    return s.str();
  }

  // An interesting time asked for and what it must be.
  struct CInteresting {
    TimeValue time;
    Fixed rate;
    short flags;
    TimeValue expected, duration;
  };
  void ExpectInteresting(Track track, const std::vector<CInteresting>& cases) {
    for (const CInteresting& c : cases) {
      TimeValue t = -7, d = -7;
      GetTrackNextInterestingTime(track, c.flags, c.time, c.rate, &t, &d);
      EXPECT_EQ(t, c.expected) << c.time << " rate " << c.rate << " flags " << c.flags;
      EXPECT_EQ(d, c.duration) << c.time << " rate " << c.rate << " flags " << c.flags;
      EXPECT_EQ(GetMoviesError(), noErr);
    }
  }

  Movie fMovie = nullptr;
  Track fTrack = nullptr;
  Media fMedia = nullptr;
  Handle fData = nullptr;
};

TEST_F(MediaEditTest, SamplesGoToTheHandleAndReadBack) {
  MakeMovie(600);
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  TimeValue at[4];
  ASSERT_EQ(Add("frame-one", 20, 1, 0, 'raw ', &at[0]), noErr);
  ASSERT_EQ(Add("frame-two", 20, 1, mediaSampleNotSync, 'raw ', &at[1]), noErr);
  ASSERT_EQ(Add("aabbcc", 10, 3, 0, 'raw ', &at[2]), noErr);  // three samples of two bytes
  ASSERT_EQ(Add("jpeg", 5, 1, 0, 'jpeg', &at[3]), noErr);      // another description
  ASSERT_EQ(EndMediaEdits(fMedia), noErr);
  EXPECT_EQ(at[0], 0);
  EXPECT_EQ(at[1], 20);
  EXPECT_EQ(at[2], 40);
  EXPECT_EQ(at[3], 70);
  EXPECT_EQ(GetHandleSize(fData), 9 + 9 + 6 + 4);
  EXPECT_EQ(GetMediaDuration(fMedia), 75);
  EXPECT_EQ(GetMediaSampleCount(fMedia), 6);
  EXPECT_EQ(GetMediaSampleDescriptionCount(fMedia), 2);  // the equal one is used again

  struct Case {
    TimeValue time;
    std::string bytes;
    TimeValue start;
    long description;
    short flags;
  } cases[] = {{0, "frame-one", 0, 1, 0},       {39, "frame-two", 20, 1, mediaSampleNotSync},
               {50, "bb", 50, 1, 0},            {74, "jpeg", 70, 2, 0}};
  Handle out = Keep(NewHandle(0));
  Handle desc = Keep(NewHandle(0));
  for (const Case& c : cases) {
    long size = 0, index = 0, n = 0;
    TimeValue start = 0;
    short flags = -1;
    ASSERT_EQ(GetMediaSample(fMedia, out, 0, &size, c.time, &start, nullptr,
                             reinterpret_cast<SampleDescriptionHandle>(desc), &index, 1, &n, &flags),
              noErr)
        << c.time;
    EXPECT_EQ(std::string(*out, size_t(size)), c.bytes) << c.time;
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(index, c.description);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(reinterpret_cast<SampleDescription*>(*desc)->dataRefIndex, 1);
  }
  EXPECT_EQ(GetMediaSample(fMedia, out, 0, nullptr, 75, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr),
            timeNotInMedia);

  // A reference to bytes already in the data: nothing is written.
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  TimeValue t = 0;
  ASSERT_EQ(AddMediaSampleReference(fMedia, 0, 5, 7, nullptr, 1, 0, &t), noErr);
  EXPECT_EQ(t, 75);
  EXPECT_EQ(GetHandleSize(fData), 28);
  long size = 0;
  ASSERT_EQ(GetMediaSample(fMedia, out, 0, &size, 75, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr), noErr);
  EXPECT_EQ(std::string(*out, size_t(size)), "frame");
  EXPECT_EQ(AddMediaSampleReference(fMedia, 25, 5, 7, nullptr, 1, 0, nullptr), endOfDataReached);
}

// Samples added in every pattern the sample table keeps apart: single samples of changing
// sizes, several of one size, references to bytes elsewhere in the data (one continuing the
// chunk before it), changes of description, duration and sync. Each is found by number and by
// time where it was put, and the runs are the samples that follow each other in time and data
// alike in everything else.
TEST_F(MediaEditTest, SamplesAddedInEveryPatternAreFoundWhereTheyWerePut) {
  MakeMovie(600);
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  struct CAdded {
    std::string bytes;
    TimeValue duration;
    long count;
    short flags;
    OSType format;
    long reference;  // >= 0: a reference to the bytes at that offset of the data instead
  };
  std::vector<CAdded> added = {
      {"a", 10, 1, 0, 'raw ', -1},
      {"bb", 10, 1, mediaSampleNotSync, 'raw ', -1},
      {"ccc", 10, 1, 0, 'raw ', -1},
      {"dddddddd", 5, 4, 0, 'raw ', -1},
      {"ee", 5, 1, 0, 'raw ', -1},
      {"fff", 5, 1, 0, 'raw ', -1},
      {"gggg", 0, 1, 0, 'raw ', -1},
      {"h", 5, 1, 0, 'jpeg', -1},
      {"ab", 7, 1, 0, 'raw ', 0},
      {"cc", 7, 1, 0, 'raw ', 4},
      {"cd", 7, 1, 0, 'raw ', 6},
      {"ddde", 7, 2, mediaSampleNotSync, 'raw ', 8},
  };
  for (int i = 0; i < 40; i++)
    added.push_back(CAdded{std::string(size_t(1 + i % 5), char('k' + i % 7)), TimeValue(1 + i % 3), 1,
                           short(i % 4 == 3 ? mediaSampleNotSync : 0), 'raw ', -1});
  struct CSampleAt {
    TimeValue time, duration;
    long size, offset, description;
    bool sync;
  };
  std::vector<CSampleAt> expected;
  TimeValue time = 0;
  for (const CAdded& a : added) {
    TimeValue at = -1;
    const long size = long(a.bytes.size()) / a.count;
    const long offset = a.reference >= 0 ? a.reference : long(GetHandleSize(fData));
    if (a.reference >= 0)
      ASSERT_EQ(AddMediaSampleReference(fMedia, a.reference, a.bytes.size(), a.duration, Description(a.format), a.count,
                                        a.flags, &at),
                noErr);
    else
      ASSERT_EQ(Add(a.bytes, a.duration, a.count, a.flags, a.format, &at), noErr);
    EXPECT_EQ(at, time);
    for (long k = 0; k < a.count; k++) {
      expected.push_back(CSampleAt{time, a.duration, size, offset + k * size, a.format == 'jpeg' ? 2 : 1,
                                   (a.flags & mediaSampleNotSync) == 0});
      time += a.duration;
    }
  }
  ASSERT_EQ(GetMediaSampleCount(fMedia), long(expected.size()));
  ASSERT_EQ(GetMediaDuration(fMedia), time);
  Handle out = Keep(NewHandle(0));
  for (size_t i = 0; i < expected.size(); i++) {
    const CSampleAt& e = expected[i];
    SCOPED_TRACE("sample " + std::to_string(i + 1));
    TimeValue start = -7, duration = -7;
    SampleNumToMediaTime(fMedia, long(i + 1), &start, &duration);
    EXPECT_EQ(start, e.time);
    EXPECT_EQ(duration, e.duration);
    if (e.duration == 0) continue;  // found by number only
    long offset = 0, size = 0, index = 0;
    short flags = -1;
    ASSERT_EQ(GetMediaSampleReference(fMedia, &offset, &size, e.time, nullptr, nullptr, nullptr, &index, 1, nullptr,
                                      &flags),
              noErr);
    EXPECT_EQ(offset, e.offset);
    EXPECT_EQ(size, e.size);
    EXPECT_EQ(index, e.description);
    EXPECT_EQ(flags, e.sync ? 0 : mediaSampleNotSync);
    ASSERT_EQ(GetMediaSample(fMedia, out, 0, &size, e.time, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
              noErr);
    EXPECT_EQ(std::string(*out, size_t(size)), std::string(*fData + e.offset, size_t(e.size)));
  }
  // The runs: each sample joins the one before when it follows it in time and in the data and
  // is alike in everything else.
  std::vector<std::pair<size_t, long>> runs;  // first sample, count
  for (size_t i = 0; i < expected.size(); i++) {
    const CSampleAt& e = expected[i];
    if (!runs.empty()) {
      const CSampleAt& p = expected[i - 1];
      if (p.duration == e.duration && p.size == e.size && p.description == e.description && p.sync == e.sync &&
          p.offset + p.size == e.offset) {
        runs.back().second++;
        continue;
      }
    }
    runs.emplace_back(i, 1);
  }
  ASSERT_EQ(TLQT_GetMediaRunCount(fMedia), long(runs.size()));
  for (size_t r = 0; r < runs.size(); r++) {
    TimeValue t = -1;
    long count = 0;
    SInt64 offset = -1;
    ASSERT_EQ(TLQT_GetMediaRun(fMedia, long(r + 1), &t, nullptr, &count, nullptr, nullptr, &offset, nullptr, nullptr),
              noErr);
    EXPECT_EQ(t, expected[runs[r].first].time) << "run " << r + 1;
    EXPECT_EQ(count, runs[r].second) << "run " << r + 1;
    EXPECT_EQ(offset, expected[runs[r].first].offset) << "run " << r + 1;
  }
  EXPECT_EQ(TLQT_GetMediaRun(fMedia, long(runs.size() + 1), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            paramErr);
  // Several samples at once: the rest of the run ("dddddddd" then "ee": five samples of 2 bytes).
  long size = 0, count = 0;
  ASSERT_EQ(GetMediaSample(fMedia, out, 0, &size, 30, nullptr, nullptr, nullptr, nullptr, 100, &count, nullptr), noErr);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(*out, size_t(size)), "ddddddddee");
}

// Samples added one at a time, as a recording adds its frames, each of its own size: the table
// takes a few bytes for each (its size), not a record of its own.
TEST_F(MediaEditTest, SamplesAddedOneAtATimeTakeAFewBytesEach) {
  MakeMovie(600);
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  SampleDescriptionHandle desc = Description('raw ');
  Handle bytes = HandleOf(std::string(8, 'x'));
  ASSERT_EQ(AddMediaSample(fMedia, bytes, 0, 1, 10, desc, 1, 0, nullptr), noErr);  // the first of its kind
  constexpr long kSamples = 20000;
  const size_t before = HeapInUse() - size_t(GetHandleSize(fData));
  for (long i = 1; i < kSamples; i++)
    ASSERT_EQ(AddMediaSample(fMedia, bytes, 0, 1 + i % 7, 10, desc, 1, 0, nullptr), noErr);
  const size_t table = HeapInUse() - before - size_t(GetHandleSize(fData));  // the samples' bytes apart
  EXPECT_LE(table, size_t(kSamples) * 16) << table << " bytes for " << kSamples << " samples";
  EXPECT_EQ(GetMediaSampleCount(fMedia), kSamples);
  long offset = 0, size = 0;
  ASSERT_EQ(GetMediaSampleReference(fMedia, &offset, &size, (kSamples - 1) * 10, nullptr, nullptr, nullptr, nullptr, 1,
                                    nullptr, nullptr),
            noErr);
  EXPECT_EQ(size, 1 + (kSamples - 1) % 7);
  EXPECT_EQ(offset + size, GetHandleSize(fData));
}

// A new time scale converts each duration to at least 1, and leaves those of 0 as they are.
TEST_F(MediaEditTest, SetMediaTimeScaleKeepsDurationsOfOneAndZero) {
  MakeMovie(600);
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  ASSERT_EQ(Add("a", 1), noErr);
  ASSERT_EQ(Add("b", 0), noErr);
  ASSERT_EQ(Add("c", 3), noErr);
  auto durations = [&]() {
    std::string s;
    for (long n = 1; n <= 3; n++) {
      TimeValue duration = -1;
      SampleNumToMediaTime(fMedia, n, nullptr, &duration);
      s += std::to_string(duration) + " ";
    }
    return s;
  };
  SetMediaTimeScale(fMedia, 1200);
  EXPECT_EQ(durations(), "2 0 6 ");
  SetMediaTimeScale(fMedia, 100);  // 2/12 and 6/12: to the nearest, and at least 1
  EXPECT_EQ(durations(), "1 0 1 ");
  EXPECT_EQ(GetMediaDuration(fMedia), 2);
}

TEST_F(MediaEditTest, BadSamplesAreRefusedAndChangeNothing) {
  MakeMovie(600);
  EXPECT_EQ(Add("x", 1), dataNotOpenForWrite);  // no edit session
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  Handle bytes = HandleOf(std::string("abcdef"));
  struct Case {
    const char* what;
    long offset;
    unsigned long size;
    TimeValue duration;
    long count;
    bool description;
    OSErr expected;
  } cases[] = {
      {"no description yet", 0, 6, 1, 1, false, paramErr}, {"no samples", 0, 6, 1, 0, true, paramErr},
      {"size not a multiple", 0, 5, 1, 2, true, paramErr},   {"past the handle", 2, 6, 1, 1, true, paramErr},
      {"negative offset", -1, 1, 1, 1, true, paramErr},     {"negative duration", 0, 6, -1, 1, true, paramErr},
      {"too long", 0, 6, 0x40000000, 3, true, invalidDuration},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddMediaSample(fMedia, bytes, c.offset, c.size, c.duration, c.description ? Description('raw ') : nullptr,
                             c.count, 0, nullptr),
              c.expected)
        << c.what;
    EXPECT_EQ(GetMediaSampleCount(fMedia), 0) << c.what;
    EXPECT_EQ(GetHandleSize(fData), 0) << c.what;
  }
  EXPECT_EQ(AddMediaSample(fMedia, nullptr, 0, 1, 1, Description('raw '), 1, 0, nullptr), nilHandleErr);
  EXPECT_EQ(AddMediaSample(nullptr, bytes, 0, 1, 1, Description('raw '), 1, 0, nullptr), invalidMedia);

  // The data handle cannot grow: nothing is added.
  SampleDescriptionHandle desc = Description('raw ');
  TLMem_FailAllAllocations(true);
  const OSErr failed = AddMediaSample(fMedia, bytes, 0, 6, 1, desc, 1, 0, nullptr);
  TLMem_FailAllAllocations(false);
  EXPECT_EQ(failed, memFullErr);
  EXPECT_EQ(GetMediaSampleCount(fMedia), 0);
  EXPECT_EQ(GetMediaSampleDescriptionCount(fMedia), 0);
  EXPECT_EQ(GetHandleSize(fData), 0);

  // A movie without a default data reference has nowhere to put samples.
  Movie bare = NewMovie(0);
  fOpened.push_back(bare);
  Media media = NewTrackMedia(NewMovieTrack(bare, 0, 0, 0), VideoMediaType, 600, nullptr, 0);
  EXPECT_EQ(BeginMediaEdits(media), noDefaultDataRef);
}

TEST_F(MediaEditTest, InsertMediaIntoTrackBuildsTheEditList) {
  MakeMovie(1200);  // twice the movie's scale
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  ASSERT_EQ(Add("abcd", 300, 4), noErr);  // 1200 media units: one second
  struct Step {
    TimeValue trackStart, mediaTime, mediaDuration;
    Fixed rate;
    OSErr expected;
    const char* edits;
  } steps[] = {
      {-1, 0, 1200, fixed1, noErr, "(600,0,1)"},
      {300, 600, 600, fixed1, noErr, "(300,0,1)(300,600,1)(300,600,1)"},  // splits the edit
      {1500, 0, 1200, 2 * fixed1, noErr, "(300,0,1)(300,600,1)(300,600,1)(600,-1,1)(300,0,2)"},
      {0, -1, 120, fixed1, noErr, "(60,-1,1)(300,0,1)(300,600,1)(300,600,1)(600,-1,1)(300,0,2)"},
      {-1, 600, 601, fixed1, invalidTime, nullptr},
      {-1, 0, 600, 0, paramErr, nullptr},
      {-2, 0, 600, fixed1, paramErr, nullptr},
  };
  std::string expected;
  for (const Step& s : steps) {
    EXPECT_EQ(InsertMediaIntoTrack(fTrack, s.trackStart, s.mediaTime, s.mediaDuration, s.rate), s.expected)
        << s.trackStart;
    if (s.edits) expected = s.edits;
    EXPECT_EQ(Edits(), expected) << s.trackStart;
  }
  EXPECT_EQ(GetTrackDuration(fTrack), 60 + 900 + 600 + 300);
  EXPECT_EQ(GetMovieDuration(fMovie), 1860);
  EXPECT_EQ(TrackTimeToMediaTime(60 + 450, fTrack), 900);  // in the second part of the split edit
}

TEST_F(MediaEditTest, SetMediaTimeScaleKeepsTheLengthInSeconds) {
  MakeMovie(600);
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  ASSERT_EQ(Add("abc", 20, 3), noErr);
  ASSERT_EQ(Add("de", 15, 2), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(fTrack, 0, 20, 70, fixed1), noErr);
  SetMediaTimeScale(fMedia, 1200);
  EXPECT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(GetMediaTimeScale(fMedia), 1200);
  EXPECT_EQ(GetMediaDuration(fMedia), 180);
  EXPECT_EQ(Edits(), "(70,40,1)");
  EXPECT_EQ(TrackTimeToMediaTime(10, fTrack), 60);
  TimeValue start = 0;
  long size = 0;
  Handle out = Keep(NewHandle(0));
  ASSERT_EQ(GetMediaSample(fMedia, out, 0, &size, 125, &start, nullptr, nullptr, nullptr, 1, nullptr, nullptr), noErr);
  EXPECT_EQ(start, 120);
  EXPECT_EQ((*out)[0], 'd');
  SetMediaTimeScale(fMedia, 0);
  EXPECT_EQ(GetMoviesError(), paramErr);
}

TEST_F(MediaEditTest, NextInterestingTimeBothWays) {
  MakeMovie(600);
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  ASSERT_EQ(Add("ab", 10, 2), noErr);
  ASSERT_EQ(Add("c", 20, 1, mediaSampleNotSync), noErr);
  SetTrackOffset(fTrack, 0);
  ASSERT_EQ(InsertMediaIntoTrack(fTrack, 100, 0, 40, fixed1), noErr);  // an empty edit of 100 first
  ASSERT_EQ(Edits(), "(100,-1,1)(40,0,1)");
  const short sample = nextTimeMediaSample, edge = nextTimeMediaSample | nextTimeEdgeOK;
  ExpectInteresting(fTrack, {
      {0, fixed1, sample, 100, 10},     {100, fixed1, sample, 110, 10}, {100, fixed1, edge, 100, 10},
      {105, fixed1, sample, 110, 10},   {115, fixed1, sample, 120, 20}, {120, fixed1, sample, -1, 0},
      {125, -fixed1, sample, 120, 20},  {120, -fixed1, sample, 110, 10}, {120, -fixed1, edge, 120, 20},
      {200, -fixed1, sample, 120, 20},  {100, -fixed1, sample, -1, 0},  {100, -fixed1, edge, 100, 10},
      {0, fixed1, nextTimeSyncSample, 100, 10}, {105, fixed1, nextTimeSyncSample, 110, 10},
      {111, fixed1, nextTimeSyncSample, -1, 0}, {130, -fixed1, nextTimeSyncSample, 110, 10},
      {50, fixed1, nextTimeTrackEdit, 100, 40}, {50, -fixed1, nextTimeTrackEdit, 0, 100},
      {50, 0, sample, -1, 0},
  });
  TimeValue t = 0;
  GetTrackNextInterestingTime(nullptr, sample, 0, fixed1, &t, nullptr);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(GetMoviesError(), invalidTrack);
}

// Edits of unusual rates read from a file: an edit of rate 0 shows the instant its media
// time names for its whole duration (one interesting time at its start, lasting to its end),
// and rates at the ends of the Fixed range answer times inside the edit.
TEST_F(MediaEditTest, NextInterestingTimeThroughEditsOfRateZeroAndExtremeRates) {
  auto withRate = [&](Fixed rate) {
    std::vector<CAtomNode> atoms = ParseAtoms(FixtureBytes("video.mov").data(), FixtureBytes("video.mov").size());
    EachAtom(atoms, 'elst', [&](CAtomNode& a) { qttest::Put32(a.payload.data() + 16, UInt32(rate)); });
    Bytes bytes;
    WriteAtoms(atoms, &bytes);
    Movie m = nullptr;
    EXPECT_EQ(OpenBytes(bytes, &m), noErr);
    return m ? GetMovieIndTrack(m, 1) : nullptr;
  };
  const short sample = nextTimeMediaSample, edge = nextTimeMediaSample | nextTimeEdgeOK;
  Track dwell = withRate(0);
  ASSERT_NE(dwell, nullptr);
  ASSERT_EQ(GetTrackDuration(dwell), 1000);
  ExpectInteresting(dwell, {
      {0, fixed1, edge, 0, 1000},     {0, fixed1, sample, -1, 0},     {500, fixed1, sample, -1, 0},
      {500, -fixed1, sample, 0, 1000}, {999, -fixed1, edge, 0, 1000}, {0, -fixed1, sample, -1, 0},
      {0, fixed1, short(nextTimeSyncSample | nextTimeEdgeOK), 0, 1000},
  });
  EXPECT_EQ(TrackTimeToMediaTime(700, dwell), 0) << "the whole edit shows its first instant";

  for (Fixed rate : {Fixed(1), Fixed(0x7FFFFFFF), Fixed(-fixed1), Fixed(-0x7FFFFFFF - 1)}) {
    Track track = withRate(rate);
    ASSERT_NE(track, nullptr);
    for (TimeValue from : {-1, 0, 1, 500, 999, 1000})
      for (Fixed direction : {Fixed(fixed1), Fixed(-fixed1)})
        for (short flags : {sample, edge, short(nextTimeSyncSample)}) {
          TimeValue t = -7, d = -7;
          GetTrackNextInterestingTime(track, flags, from, direction, &t, &d);
          if (t == -1) continue;
          EXPECT_TRUE(t >= 0 && t < 1000 && d > 0 && t + d <= 1000)
              << "rate " << rate << " from " << from << ": " << t << " for " << d;
        }
    const TimeValue media = TrackTimeToMediaTime(500, track);
    EXPECT_TRUE(media >= -1) << rate;
  }
}

}  // namespace
