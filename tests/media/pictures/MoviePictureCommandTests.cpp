// The movie and poster picture commands as 4D code calls them, on the movie fixtures
// (tests/fixtures/movies): the host gets a plain picture of the frame's pixels with the host
// picture trailer, the pixels ffmpeg decodes from the same file.
#include <filesystem>
#include <string>

#include "GWorlds.h"
#include "HostFixture.h"
#include "ImagingTestSupport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

class MoviePictureCommands : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    TLQT_Reset();
  }
  long Open(const std::string& name) {
    CLongint movie;
    CText path(name.empty() ? std::string(1, '\x01') : CommandPath(Fixture(name)));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0) << name;
    return movie.Long();
  }
};

// A host picture's pixels played into a 32-bit world of its frame (the trailer must be zeros).
imtest::Bytes Played(const std::string& host, short width, short height) {
  EXPECT_GT(host.size(), 16u);
  EXPECT_EQ(host.substr(host.size() - 6), std::string(6, '\0')) << "the host picture trailer";
  const std::string pict = host.substr(0, host.size() - 6);
  Handle h = NewHandle(Size(pict.size()));
  memcpy(*h, pict.data(), pict.size());
  imtest::CWorld world(width, height);
  world.Fill(0xFF123456);
  const Rect onto = {0, 0, height, width};
  {
    tltest::SCurrentGWorld current(world.World());
    DrawPicture(reinterpret_cast<PicHandle>(h), &onto);
  }
  DisposeHandle(h);
  return world.ARGB();
}

// Big-endian frame of the PICT data: width and height.
std::pair<int, int> FrameSize(const std::string& pict) {
  auto word = [&](size_t at) { return short(UInt16(UInt8(pict[at]) << 8 | UInt8(pict[at + 1]))); };
  return {word(8) - word(4), word(6) - word(2)};
}

TEST_F(MoviePictureCommands, FramesAndThePosterAreTheFramesFFmpegDecodes) {
  const long movie = Open("video.mov");  // 10 frames a second, time scale 1000
  for (int n : {0, 4, 9}) {
    SCOPED_TRACE(testing::Message() << "frame " << n);
    CPicture picture("stale bytes that go first");
    ASSERT_EQ(Call("TL_GetMoviePict", {movie, long(100 * n + 50), picture}), 0);
    EXPECT_EQ(FrameSize(picture.Bytes()), std::make_pair(160, 120));
    const imtest::Bytes expected =
        imtest::FFmpegARGB(Fixture("video.mov"), "-vf 'select=eq(n\\," + std::to_string(n) + ")'");
    ASSERT_EQ(expected.size(), size_t(4 * 160 * 120)) << "ffmpeg could not decode the frame";
    const imtest::CDifference d = imtest::Difference(Played(picture.Bytes(), 160, 120), expected);
    EXPECT_LE(d.fMax, 3);
    EXPECT_LE(d.fMean, 0.6);
  }
  CPicture poster;
  ASSERT_EQ(Call("TL_GetPosterPict", {movie, poster}), 0);
  const imtest::Bytes first = imtest::FFmpegARGB(Fixture("video.mov"));
  EXPECT_LE(imtest::Difference(Played(poster.Bytes(), 160, 120), first).fMax, 3);
}

TEST_F(MoviePictureCommands, EmptyPostersBadMoviesAndTimesLeaveAnEmptyPicture) {
  const long empty = Open("");
  CPicture picture("stale");
  EXPECT_EQ(Call("TL_GetPosterPict", {empty, picture}), 0);
  EXPECT_EQ(picture.Bytes(), "") << "an empty poster gives an empty picture";
  CPicture frame("stale");
  EXPECT_EQ(Call("TL_GetMoviePict", {empty, 0L, frame}), 0);
  EXPECT_EQ(frame.Bytes(), "");
  for (const char* command : {"TL_GetPosterPict", "TL_GetMoviePict"}) {
    SCOPED_TRACE(command);
    CPicture out("stale");
    const long answer = std::string(command) == "TL_GetPosterPict" ? Call(command, {12345L, out})
                                                                    : Call(command, {12345L, 0L, out});
    EXPECT_EQ(answer, -2010);
    EXPECT_EQ(out.Bytes(), "") << "the output is cleared first";
  }
}

}  // namespace
