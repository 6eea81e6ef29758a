// Time-code tracks: timer and counter samples read back at movie times, the drop-frame count, the
// reference to the described track, and a saved movie whose time code ffprobe reads.
#include <string>
#include <vector>

#include "DormantMovies.h"
#include "Files.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "Movies.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"
#include "ShellCommands.h"
#include "TavlinPlug.h"
#include "TextBlock.h"
#include "TimeCode.h"
#include "gtest/gtest.h"

namespace {

// A local text frees its handle when it goes (a text record owns none of its own).
struct CLocalText : CTextBlock {
  explicit CLocalText(const char* s = "") : CTextBlock(s) {}
  ~CLocalText() { SetLength(0); }
};

class TimeCode : public tltest::CDormantMovieTest {
 protected:
  long AddTrack(OSType type) {
    Track t = NewMovieTrack(fMovie->fMovie, type == TimeCodeMediaType ? 0 : (160 << 16),
                            type == TimeCodeMediaType ? 0 : (120 << 16), 0);
    EXPECT_NE(NewTrackMedia(t, type, type == TimeCodeMediaType ? 2997 : 600, nullptr, 0), nullptr);
    return GetTrackID(t);
  }
};

TEST_F(TimeCode, TimerRoundTripsItsTimeCodeAndSourceName) {
  const long tc = AddTrack(TimeCodeMediaType);
  struct {
    long seconds, frames, negative;
    const char* text;
  } cases[] = {{3725, 12, 0, "01:02:05;12"}, {3725, 12, 1, "-01:02:05;12"}, {0, 0, 0, "00:00:00;00"},
               {600, 0, 0, "00:10:00;00"}, {61, 2, 0, "00:01:01;02"}};
  long time = 0;
  for (const auto& c : cases) {
    long at = -1;
    CLocalText name("Reel 7");
    ASSERT_EQ(TL_AddTimeCodeMediaTimer(fRef, tc, &at, 600, &name, c.seconds, c.frames, c.negative), noErr);
    EXPECT_EQ(at, time);
    long seconds = -1, frames = -1, negative = -1;
    ASSERT_EQ(TL_GetTimeCodeAtTime(fRef, tc, at, &seconds, &frames, &negative), noErr) << c.text;
    EXPECT_EQ(seconds, c.seconds);
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(negative, c.negative);
    Str255 s;
    ASSERT_EQ(TL_GetTimeCodeAtTimeAsString(fRef, tc, at, s), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), c.text);
    CLocalText source;
    ASSERT_EQ(TL_GetTimeCodeSourceRefAtTime(fRef, tc, at, &source), noErr);
    char got[64];
    source.CopyTo(got);
    EXPECT_STREQ(got, "Reel 7");
    time += 600;
  }
  long flag = 0;
  ASSERT_EQ(TL_GetTimeCodeFlags(fRef, tc, &flag), noErr);
  EXPECT_EQ(flag, 1);  // adding a sample shows the time code
}

TEST_F(TimeCode, DropFrameCountSkipsTwoFramesAMinuteButEveryTenth) {
  const long tc = AddTrack(TimeCodeMediaType);
  long at = 0;
  CLocalText name("");
  // 00:00:59;29 then one second later in the same sample: 00:01:00;02 drops ;00 and ;01.
  ASSERT_EQ(TL_AddTimeCodeMediaTimer(fRef, tc, &at, 6000, &name, 59, 29, 0), noErr);
  long frame = 0;
  ASSERT_EQ(TL_GetTimeCodeFrameAtTime(fRef, tc, 0, &frame), noErr);
  EXPECT_EQ(frame, 59 * 30 + 29);
  long seconds = 0, frames = 0, negative = 0;
  // One frame later (100 of the media's 2997 units; the movie's scale is 600: 20 units).
  ASSERT_EQ(TL_GetTimeCodeAtTime(fRef, tc, 21, &seconds, &frames, &negative), noErr);
  EXPECT_EQ(seconds, 60);
  EXPECT_EQ(frames, 2);
  // A frame that drop frame leaves out cannot be a sample's time code.
  EXPECT_EQ(TL_AddTimeCodeMediaTimer(fRef, tc, &at, 600, &name, 60, 0, 0), paramErr);
}

TEST_F(TimeCode, CounterAndDefinitions) {
  const long tc = AddTrack(TimeCodeMediaType);
  long flags = 0, scale = 0, duration = 0, frames = 0;
  ASSERT_EQ(TL_GetTimeCodeMediaDefinition(fRef, tc, &flags, &scale, &duration, &frames), noErr);
  EXPECT_EQ(std::vector<long>({flags, scale, duration, frames}), std::vector<long>({3, 2997, 100, 30}));
  ASSERT_EQ(TL_SetTimeCodeMediaDefinition(fRef, tc, 0, 2500, 100, 25), noErr);
  long at = 0;
  CLocalText name("c");
  ASSERT_EQ(TL_AddTimeCodeMediaCounter(fRef, tc, &at, 600, &name, 4242), noErr);
  long frame = 0;
  ASSERT_EQ(TL_GetTimeCodeFrameAtTime(fRef, tc, 0, &frame), noErr);
  EXPECT_EQ(frame, 4242);
  ASSERT_EQ(TL_GetTimeCodeDefAtTime(fRef, tc, 0, &flags, &scale, &duration, &frames), noErr);
  EXPECT_EQ(std::vector<long>({flags, scale, duration, frames}), std::vector<long>({8, 2500, 100, 25}));
}

TEST_F(TimeCode, ErrorsClearOutputs) {
  const long video = AddTrack(VideoMediaType);
  const long tc = AddTrack(TimeCodeMediaType);
  long seconds = 5, frames = 5, negative = 5;
  EXPECT_EQ(TL_GetTimeCodeAtTime(0, tc, 0, &seconds, &frames, &negative), invalidMovie);
  EXPECT_EQ(seconds + frames + negative, 0);
  EXPECT_EQ(TL_GetTimeCodeAtTime(fRef, video, 0, &seconds, &frames, &negative), mediaTypesDontMatch);
  EXPECT_EQ(TL_GetTimeCodeAtTime(fRef, tc, 0, &seconds, &frames, &negative), invalidTime);  // no sample
  long at = 0;
  CLocalText name("");
  EXPECT_EQ(TL_AddTimeCodeMediaTimer(fRef, video, &at, 600, &name, 1, 0, 0), mediaTypesDontMatch);
}

// Hours are one byte: a time of 256 hours or more, or a negative time, is refused instead of being
// wrapped into another time code.
TEST_F(TimeCode, TimerRefusesTimesItsRecordCannotHold_MendedFault) {
  const long tc = AddTrack(TimeCodeMediaType);
  long at = 0;
  CLocalText name("");
  EXPECT_EQ(TL_AddTimeCodeMediaTimer(fRef, tc, &at, 600, &name, 256 * 3600, 0, 0), paramErr);
  EXPECT_EQ(TL_AddTimeCodeMediaTimer(fRef, tc, &at, 600, &name, -1, 0, 0), paramErr);
  EXPECT_EQ(TL_AddTimeCodeMediaTimer(fRef, tc, &at, 600, &name, 0, 30, 0), paramErr);
  EXPECT_EQ(GetTrackDuration(GetMovieTrack(fMovie->fMovie, tc)), 0);
}

TEST_F(TimeCode, ReferenceTrackMovesToTheNewTrack) {
  const long a = AddTrack(VideoMediaType);
  const long b = AddTrack(VideoMediaType);
  const long tc = AddTrack(TimeCodeMediaType);
  const long other = AddTrack(TimeCodeMediaType);
  long ref = -1;
  ASSERT_EQ(TL_GetTimeCodeRefTrack(fRef, tc, &ref), noErr);
  EXPECT_EQ(ref, 0);
  Movie m = fMovie->fMovie;
  long index = 0;
  // Two tracks already refer to the time-code track; a refers to another one too.
  ASSERT_EQ(AddTrackReference(GetMovieTrack(m, a), GetMovieTrack(m, other), TimeCodeMediaType, &index), noErr);
  ASSERT_EQ(AddTrackReference(GetMovieTrack(m, a), GetMovieTrack(m, tc), TimeCodeMediaType, &index), noErr);
  ASSERT_EQ(AddTrackReference(GetMovieTrack(m, b), GetMovieTrack(m, tc), TimeCodeMediaType, &index), noErr);
  ASSERT_EQ(TL_SetTimeCodeRefTrack(fRef, tc, b), noErr);
  ASSERT_EQ(TL_GetTimeCodeRefTrack(fRef, tc, &ref), noErr);
  EXPECT_EQ(ref, b);
  EXPECT_EQ(GetTrackReference(GetMovieTrack(m, a), TimeCodeMediaType, 1), GetMovieTrack(m, other));
  long toTC = 0;
  for (long t : {a, b})
    for (long r = 1; r <= GetTrackReferenceCount(GetMovieTrack(m, t), TimeCodeMediaType); r++)
      if (GetTrackReference(GetMovieTrack(m, t), TimeCodeMediaType, r) == GetMovieTrack(m, tc)) toTC++;
  EXPECT_EQ(toTC, 1);
}

TEST_F(TimeCode, StyleRoundTrips) {
  const long tc = AddTrack(TimeCodeMediaType);
  ASSERT_EQ(TL_SetTimeCodeMediaStyle(fRef, tc, (unsigned char*)"\x06Geneva", 18, 1, 0xFF0000, 0x0000FF), noErr);
  Str255 font;
  long size = 0, face = 0, fore = 0, back = 0;
  ASSERT_EQ(TL_GetTimeCodeMediaStyle(fRef, tc, font, &size, &face, &fore, &back), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(font + 1), font[0]), "Geneva");
  EXPECT_EQ(std::vector<long>({size, face, fore, back}), std::vector<long>({18, 1, 0xFF0000, 0x0000FF}));
}

// The saved movie holds the time-code track as standard readers expect it: our reader gives the
// same time code and source name back, and ffprobe shows the start time code and the reel name.
TEST_F(TimeCode, SavedMovieKeepsItsTimeCodeForOurReaderAndFFprobe) {
  const long video = AddTrack(VideoMediaType);
  const long tc = AddTrack(TimeCodeMediaType);
  long at = 0;
  CLocalText name("Tape 1");
  ASSERT_EQ(TL_AddTimeCodeMediaTimer(fRef, tc, &at, 1200, &name, 3725, 12, 0), noErr);
  ASSERT_EQ(TL_SetTimeCodeRefTrack(fRef, tc, video), noErr);
  tltest::CScratchFolder scratch;
  FSSpec theSpec;
  const std::string path = Flatten(scratch, "timecode.mov", &theSpec);

  CMovie* read = nullptr;
  ASSERT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &read), noErr);
  const long readRef = reinterpret_cast<long>(read);
  long seconds = 0, frames = 0, negative = 1, ref = 0;
  EXPECT_EQ(TL_GetTimeCodeAtTime(readRef, tc, 0, &seconds, &frames, &negative), noErr);
  EXPECT_EQ(std::vector<long>({seconds, frames, negative}), std::vector<long>({3725, 12, 0}));
  CLocalText source;
  EXPECT_EQ(TL_GetTimeCodeSourceRefAtTime(readRef, tc, 600, &source), noErr);
  char text[32];
  source.CopyTo(text);
  EXPECT_STREQ(text, "Tape 1");
  EXPECT_EQ(TL_GetTimeCodeRefTrack(readRef, tc, &ref), noErr);
  EXPECT_EQ(ref, video);
  CMovieFactory::DestroyMovie(read);

  if (!tltest::HaveFFprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const std::string out = tltest::Shell("ffprobe -v error -show_streams '" + path + "' 2>&1");
  EXPECT_NE(out.find("codec_tag_string=tmcd"), std::string::npos) << out;
  EXPECT_NE(out.find("TAG:timecode=01:02:05;12"), std::string::npos) << out;
  EXPECT_NE(out.find("TAG:reel_name=Tape 1"), std::string::npos) << out;
}

}  // namespace
