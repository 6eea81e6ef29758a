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
  struct Case {
    TimeValue time;
    Fixed rate;
    short flags;
    TimeValue expected, duration;
  } cases[] = {
      {0, fixed1, sample, 100, 10},     {100, fixed1, sample, 110, 10}, {100, fixed1, edge, 100, 10},
      {105, fixed1, sample, 110, 10},   {115, fixed1, sample, 120, 20}, {120, fixed1, sample, -1, 0},
      {125, -fixed1, sample, 120, 20},  {120, -fixed1, sample, 110, 10}, {120, -fixed1, edge, 120, 20},
      {200, -fixed1, sample, 120, 20},  {100, -fixed1, sample, -1, 0},  {100, -fixed1, edge, 100, 10},
      {0, fixed1, nextTimeSyncSample, 100, 10}, {105, fixed1, nextTimeSyncSample, 110, 10},
      {111, fixed1, nextTimeSyncSample, -1, 0}, {130, -fixed1, nextTimeSyncSample, 110, 10},
      {50, fixed1, nextTimeTrackEdit, 100, 40}, {50, -fixed1, nextTimeTrackEdit, 0, 100},
      {50, 0, sample, -1, 0},
  };
  for (const Case& c : cases) {
    TimeValue t = -7, d = -7;
    GetTrackNextInterestingTime(fTrack, c.flags, c.time, c.rate, &t, &d);
    EXPECT_EQ(t, c.expected) << c.time << " rate " << c.rate << " flags " << c.flags;
    EXPECT_EQ(d, c.duration) << c.time << " rate " << c.rate << " flags " << c.flags;
  }
  TimeValue t = 0;
  GetTrackNextInterestingTime(nullptr, sample, 0, fixed1, &t, nullptr);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(GetMoviesError(), invalidTrack);
}

}  // namespace
