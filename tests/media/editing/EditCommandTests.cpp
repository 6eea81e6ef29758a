// The editing commands as 4D code calls them, on the movie fixtures (tests/fixtures/movies,
// expected.txt: every fixture's movie time scale is 1000; a new movie's is 600).
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "AllocationFailures.h"
#include "Events.h"
#include "HostFixture.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "Movies.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "Scrap.h"
#include "ShellCommands.h"

using namespace tlhost;
using tltest::Shell;

namespace {

std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

class EditCommands : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override {
    TLQT_Reset();
    ClearCurrentScrap();
  }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0) << "shutting the plug-in down disposes of every movie";
    ClearCurrentScrap();
    TLQT_Reset();
  }

  // A fixture, or a new empty movie for "".
  long Open(const std::string& name) {
    CLongint movie;
    CText path(name.empty() ? std::string(1, '\x01') : CommandPath(Fixture(name)));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0) << name;
    return movie.Long();
  }
  long Get(const char* getter, long movie) {
    CLongint value(-7);
    EXPECT_EQ(Call(getter, {movie, value}), 0) << getter;
    return value.Long();
  }
  long Duration(long movie) { return Get("TL_GetDuration", movie); }
  long TrackDuration(long movie, long track) {
    CLongint value(-7);
    EXPECT_EQ(Call("TL_GetTrackDuration", {movie, track, value}), 0);
    return value.Long();
  }
  void Select(long movie, long start, long duration) {
    EXPECT_EQ(Call("TL_SetSelection", {movie, start, duration}), 0);
  }
  void CancelNextProgress() {
    EventRecord commandPeriod = {};
    commandPeriod.what = keyDown;
    commandPeriod.message = '.';
    commandPeriod.modifiers = cmdKey;
    host.PostEvent(host.CurrentProcess(), commandPeriod);
  }
  // The movie object lives in the plug-in, whose type information the test does not link.
  __attribute__((no_sanitize("vptr"))) static Movie MovieOf(long movie) {
    return reinterpret_cast<CMovie*>(movie)->fMovie;
  }
};

// A segment cut from one movie and pasted into a new one plays for its length in the new
// movie's scale; the flattened file holds its five frames for half a second.
TEST_F(EditCommands, ACutSegmentPastedElsewhereIsAWholeMovie) {
  const long source = Open("video.mov");
  const long pasted = Open("");
  Select(source, 200, 500);
  ASSERT_EQ(Call("TL_Cut", {source}), 0);
  EXPECT_EQ(Duration(source), 500);
  ASSERT_EQ(Call("TL_Paste", {pasted}), 0);
  EXPECT_EQ(Duration(pasted), 300);
  CLongint start, length;
  ASSERT_EQ(Call("TL_GetSelection", {pasted, start, length}), 0);
  EXPECT_EQ(length.Long(), 300) << "what was pasted is selected";
  // The clipboard still holds the segment: pasted again at the end.
  Select(pasted, 300, 0);
  ASSERT_EQ(Call("TL_Paste", {pasted}), 0);
  EXPECT_EQ(Duration(pasted), 600);

  CText path(CommandPath(PathInRoot("pasted.mov")));
  ASSERT_EQ(Call("TL_FlattenMovie", {pasted, path, 0}), 0);
  if (!tltest::HaveFFprobe()) GTEST_SKIP() << "ffprobe is not installed";
  const std::string probe = Shell("ffprobe -v error -count_frames -show_entries stream=nb_read_frames:format=duration "
                                  "-of default=noprint_wrappers=1 '" + PathInRoot("pasted.mov") + "'");
  EXPECT_NE(probe.find("nb_read_frames=10"), std::string::npos) << probe;
  EXPECT_NE(probe.find("duration=1.0"), std::string::npos) << probe;
  EXPECT_EQ(Shell("ffmpeg -v error -i '" + PathInRoot("pasted.mov") + "' -f null - 2>&1"), "");
}

// Copy keeps the movie; a copy or cut of an empty selection answers the Movie Toolbox's error
// and leaves the clipboard as it was; a paste without a movie on the clipboard answers its error.
TEST_F(EditCommands, EmptySelectionsAndAnEmptyClipboardAnswerErrors) {
  const long movie = Open("both.mov");
  const long other = Open("");
  EXPECT_EQ(Call("TL_Paste", {other}), noTypeErr);
  Select(movie, 0, 0);
  EXPECT_EQ(Call("TL_Copy", {movie}), invalidDuration);
  EXPECT_EQ(Call("TL_Cut", {movie}), invalidDuration);
  Select(movie, 100, 250);
  ASSERT_EQ(Call("TL_Copy", {movie}), 0);
  EXPECT_EQ(Duration(movie), 1000);
  Select(movie, 900, 0);
  EXPECT_EQ(Call("TL_Cut", {movie}), invalidDuration);
  ASSERT_EQ(Call("TL_Paste", {other}), 0);
  EXPECT_EQ(Duration(other), 150);  // 250 in 1000ths is 150 in 600ths
  CLongintArray ids;
  CStringArray types;
  ASSERT_EQ(Call("TL_GetTracks", {other, ids, types}), 0);
  EXPECT_EQ(ids.Size(), 2);
  Select(movie, 0, 500);
  ASSERT_EQ(Call("TL_Clear", {movie}), 0);
  EXPECT_EQ(Duration(movie), 500);
  for (const char* command : {"TL_Cut", "TL_Copy", "TL_Paste", "TL_Clear"}) EXPECT_EQ(Call(command, {0}), -2010);
}

TEST_F(EditCommands, SegmentsOfMoviesAndTracks) {
  const long video = Open("video.mov");
  const long both = Open("both.mov");
  EXPECT_EQ(Call("TL_InsertMovieSegment", {0, both, 0, 100, 0}), -2010) << "the source is checked too";
  EXPECT_EQ(Call("TL_InsertMovieSegment", {video, both, 0, 2000, 0}), invalidTime);
  ASSERT_EQ(Call("TL_InsertMovieSegment", {video, both, 0, 400, 500}), 0);
  EXPECT_EQ(Duration(both), 1400);
  EXPECT_EQ(TrackDuration(both, 2), 1400) << "the sound track moves along";
  ASSERT_EQ(Call("TL_InsertEmptyMovieSegment", {both, 0, 100}), 0);
  EXPECT_EQ(Duration(both), 1500);
  ASSERT_EQ(Call("TL_DeleteMovieSegment", {both, 0, 500}), 0);
  EXPECT_EQ(Duration(both), 1000);
  ASSERT_EQ(Call("TL_ScaleMovieSegment", {both, 0, 1000, 2000}), 0);
  EXPECT_EQ(Duration(both), 2000);
  EXPECT_EQ(Call("TL_ScaleMovieSegment", {both, 0, 0, 10}), paramErr);

  ASSERT_EQ(Call("TL_InsertEmptyTrackSegment", {video, 1, 0, 250}), 0);
  EXPECT_EQ(TrackDuration(video, 1), 1250);
  ASSERT_EQ(Call("TL_DeleteTrackSegment", {video, 1, 1000, 250}), 0);
  EXPECT_EQ(TrackDuration(video, 1), 1000);
  ASSERT_EQ(Call("TL_ScaleTrackSegment", {video, 1, 0, 1000, 500}), 0);
  EXPECT_EQ(TrackDuration(video, 1), 500);
  EXPECT_EQ(Call("TL_DeleteTrackSegment", {video, 9, 0, 10}), invalidTrack);
  EXPECT_EQ(Call("TL_ScaleTrackSegment", {0, 1, 0, 10, 20}), -2010);
  EXPECT_EQ(Call("TL_InsertTrackSegment", {video, 1, both, 2, 0, 100, 0, 1}), mediaTypesDontMatch);
  EXPECT_EQ(Call("TL_InsertTrackSegment", {video, 7, both, 1, 0, 100, 0, 0}), invalidTrack);
}

// The destination media takes the finer time scale of the source media before the insertion,
// with a media edit session or without one.
TEST_F(EditCommands, InsertTrackSegmentRaisesTheDestinationTimeScale) {
  const long video = Open("video.mov");
  for (long noSession : {0, 1}) {
    SCOPED_TRACE(noSession);
    const long fresh = Open("");
    CLongint track;
    CString type("vide");
    ASSERT_EQ(Call("TL_AddTrack", {fresh, track, type}), 0);
    Media media = GetTrackMedia(GetMovieTrack(MovieOf(fresh), track.Long()));
    EXPECT_EQ(GetMediaTimeScale(media), 600);
    ASSERT_EQ(Call("TL_InsertTrackSegment", {video, 1, fresh, track.Long(), 0, 500, 0, noSession}), 0);
    EXPECT_EQ(GetMediaTimeScale(media), 10240);
    EXPECT_EQ(GetMediaSampleCount(media), 5);
    EXPECT_EQ(TrackDuration(fresh, track.Long()), 300);
  }
}

// Cancelling the progress dialog answers -128, not -2019, and changes nothing.
TEST_F(EditCommands, CancellingTheProgressAnswersUserCancel) {
  const long video = Open("video.mov");
  const long both = Open("both.mov");
  CancelNextProgress();
  EXPECT_EQ(Call("TL_InsertMovieSegment", {video, both, 0, 400, 0}), userCanceledErr);
  EXPECT_EQ(Duration(both), 1000);
  Select(video, 0, 500);
  CancelNextProgress();
  EXPECT_EQ(Call("TL_Cut", {video}), userCanceledErr);
  EXPECT_EQ(Duration(video), 1000);
}

TEST_F(EditCommands, SettingsAreCopied) {
  const long a = Open("tagged.mov");
  const long b = Open("video.mov");
  ASSERT_EQ(Call("TL_SetPreferredVolume", {a, 100}), 0);
  ASSERT_EQ(Call("TL_CopyMovieSettings", {a, b}), 0);
  EXPECT_EQ(Get("TL_GetPreferredVolume", b), 100);
  ASSERT_EQ(Call("TL_SetTrackLayer", {a, 1, 4}), 0);
  ASSERT_EQ(Call("TL_CopyTrackSettings", {a, 1, b, 1}), 0);
  CLongint layer;
  ASSERT_EQ(Call("TL_GetTrackLayer", {b, 1, layer}), 0);
  EXPECT_EQ(layer.Long(), 4);
  EXPECT_EQ(Call("TL_CopyMovieSettings", {a, 0}), -2010);
  EXPECT_EQ(Call("TL_CopyTrackSettings", {a, 1, b, 5}), invalidTrack);
}

// A cut whose clipboard cannot be written leaves the movie whole (a plain cut would have lost
// the segment): with the n-th handle or C++ allocation failing inside the command, for n = 1, 2,
// ... until it gets through, it either cuts and fills the clipboard or fails and changes nothing.
TEST_F(EditCommands, ACutThatCannotReachTheClipboardKeepsTheMovie_MendedFault) {
  const long slot = host.Command("TL_Cut")->slot;
  for (bool handles : {true, false}) {
    SCOPED_TRACE(handles ? "handles" : "C++ allocations");
    const long movie = Open("video.mov");
    CLongint argument(movie);
    void* slots[] = {argument.SlotAddress(), nullptr};
    long failures = 0;
    for (long n = 1; n < 2000; n++) {
      Select(movie, 200, 300);
      if (handles) TLMem_FailAllocation(n);
      else tltest::FailCxxAllocation(n);
      const long err = host.CallSlots(slot, slots, 0);
      const bool reached = !(handles ? TLMem_FailurePending() : tltest::CxxFailurePending());
      TLMem_FailAllocation(0);
      tltest::FailCxxAllocation(0);
      if (err == 0) {
        EXPECT_EQ(Duration(movie), 700) << n;
        if (!reached) break;
        EXPECT_EQ(Call("TL_InsertMovieSegment", {movie, movie, 0, 300, 200}), 0);  // put some time back
        continue;
      }
      failures++;
      EXPECT_EQ(err, memFullErr) << n;
      ASSERT_EQ(Duration(movie), 1000) << "failed at allocation " << n;
    }
    EXPECT_GT(failures, 0);
    const long other = Open("");
    ASSERT_EQ(Call("TL_Paste", {other}), 0);
    EXPECT_EQ(Duration(other), 180);
  }
}

}  // namespace
