// Movie drawing: the frames of the fixtures and of movies the stand-in writes are the frames ffmpeg
// decodes from the same files; tracks composited by matrix, layer and graphics mode; what
// MoviesTask draws and when; the movie, poster and track pictures and how they play back.
#include <sys/stat.h>

#include "FixMath.h"
#include "ImagingTestSupport.h"
#include "MovieTestSupport.h"

using namespace qttest;
using imtest::CDifference;
using imtest::CWorld;
using imtest::Difference;
using imtest::FFmpegARGB;

namespace {

const UInt32 kMarker = 0xFF123456;

class MovieDrawingTest : public CMovieTest {
 protected:
  void TearDown() override {
    EXPECT_EQ(TLQT_LiveImageSequences(), 0) << "sequences left";
    CMovieTest::TearDown();
  }
  tltest::CScratchFolder fScratch;
};

Rect FrameOf(PicHandle picture) {
  const Rect& f = (**picture).picFrame;  // big-endian, as in the data
  auto swap = [](short v) { return short(UInt16(v) >> 8 | UInt16(v) << 8); };
  return Rect{swap(f.top), swap(f.left), swap(f.bottom), swap(f.right)};
}

// The picture played into a 32-bit world of its frame's size (the world's pixels).
imtest::Bytes Played(PicHandle picture) {
  const Rect frame = FrameOf(picture);
  CWorld world(frame.right - frame.left, frame.bottom - frame.top);
  world.Fill(kMarker);
  const Rect onto = {0, 0, world.Height(), world.Width()};
  tltest::SCurrentGWorld current(world.World());
  DrawPicture(picture, &onto);
  EXPECT_EQ(QDError(), noErr);
  return world.ARGB();
}

// ffmpeg's decoding of frame n of a movie file.
imtest::Bytes FFmpegFrame(const std::string& path, int n) {
  return FFmpegARGB(path, "-vf 'select=eq(n\\," + std::to_string(n) + ")'");
}

// The movie time in the middle of frame n of a movie of that many frames a second.
TimeValue FrameTime(Movie movie, int n, int fps, int secondsLate = 0) {
  return TimeValue((long long)GetMovieTimeScale(movie) * (2 * n + 1 + 2 * fps * secondsLate) / (2 * fps));
}

}  // namespace

TEST_F(MovieDrawingTest, FramesOfTheFixturesAreTheFramesFFmpegDecodes) {
  const struct {
    const char* fFile;
    int fFps, fLate;
    std::vector<int> fFrames;
    short fWidth, fHeight;
  } cases[] = {
      {"video.mov", 10, 0, {0, 3, 9}, 160, 120}, {"both.mov", 5, 0, {0, 4}, 96, 64},
      {"rotated.mov", 10, 0, {0, 7}, 120, 160},  // ffmpeg turns the frames by the display matrix too
      {"late.mov", 10, 1, {0, 5}, 160, 120},     {"co64.mov", 10, 0, {2}, 160, 120},
  };
  for (const auto& c : cases) {
    Movie movie = OpenFixture(c.fFile);
    ASSERT_NE(movie, nullptr);
    for (int n : c.fFrames) {
      SCOPED_TRACE(std::string(c.fFile) + " frame " + std::to_string(n));
      const imtest::Bytes expected = FFmpegFrame(FixturePath(c.fFile), n);
      ASSERT_EQ(expected.size(), size_t(4 * c.fWidth * c.fHeight)) << "ffmpeg could not decode the frame";
      PicHandle picture = GetMoviePict(movie, FrameTime(movie, n, c.fFps, c.fLate));
      ASSERT_NE(picture, nullptr) << GetMoviesError();
      const Rect frame = FrameOf(picture);
      EXPECT_EQ(frame.right - frame.left, c.fWidth);
      EXPECT_EQ(frame.bottom - frame.top, c.fHeight);
      const CDifference d = Difference(Played(picture), expected);
      EXPECT_LE(d.fMax, 3);
      EXPECT_LE(d.fMean, 0.6);
      KillPicture(picture);
    }
  }
}

TEST_F(MovieDrawingTest, MoviesTaskDrawsTheFrameTheMoviePictureHolds) {
  Movie movie = OpenFixture("video.mov");
  CWorld world(160, 120);
  world.Fill(kMarker);
  SetMovieGWorld(movie, world.World(), nullptr);
  for (int n : {2, 6}) {
    SetMovieTimeValue(movie, FrameTime(movie, n, 10));
    MoviesTask(movie, 0);
    EXPECT_EQ(GetMoviesError(), noErr);
    PicHandle picture = GetMoviePict(movie, FrameTime(movie, n, 10));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(world.ARGB(), Played(picture)) << n;
    KillPicture(picture);
  }
}

TEST_F(MovieDrawingTest, MoviesTaskDrawsOnlyWhatChanged) {
  Movie movie = OpenFixture("video.mov"), other = OpenFixture("both.mov");
  CWorld world(160, 120), second(96, 64);
  SetMovieGWorld(movie, world.World(), nullptr);
  SetMovieGWorld(other, second.World(), nullptr);
  SetMovieTimeValue(movie, FrameTime(movie, 1, 10));
  world.Fill(kMarker);
  second.Fill(kMarker);
  MoviesTask(nullptr, 0);  // every movie
  EXPECT_NE(world.Pixel(80, 60), kMarker);
  EXPECT_NE(second.Pixel(40, 30), kMarker);
  // Nothing changed: nothing drawn.
  world.Fill(kMarker);
  MoviesTask(movie, 0);
  EXPECT_EQ(world.Pixel(80, 60), kMarker);
  // Asked for, or at another time, it draws again.
  ASSERT_EQ(UpdateMovie(movie), noErr);
  MoviesTask(movie, 0);
  EXPECT_NE(world.Pixel(80, 60), kMarker);
  world.Fill(kMarker);
  SetMovieTimeValue(movie, FrameTime(movie, 2, 10));
  MoviesTask(movie, 0);
  EXPECT_NE(world.Pixel(80, 60), kMarker);
  // A movie that is not active is not drawn.
  world.Fill(kMarker);
  SetMovieActive(movie, false);
  UpdateMovie(movie);
  MoviesTask(movie, 0);
  EXPECT_EQ(world.Pixel(80, 60), kMarker);
  EXPECT_EQ(UpdateMovie(nullptr), invalidMovie);
  MoviesTask(reinterpret_cast<Movie>(12345), 0);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

TEST_F(MovieDrawingTest, MoviesTheStandInWritesDrawWhatFFmpegDecodesFromTheirFiles) {
  // One movie a codec: three frames of known pixels compressed, added as samples, written.
  const struct {
    CodecType fType;
    short fDepth;
    int fMaxDifference;
  } cases[] = {{kRawCodecType, 24, 0}, {kRawCodecType, 8, 0},  {kRawCodecType, 32, 0},
               {kRawCodecType, 16, 0}, {kPNGCodecType, 24, 0}, {kJPEGCodecType, 24, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Type(c.fType) + std::to_string(c.fDepth));
    const std::string path = fScratch.Path("made" + std::to_string(c.fDepth) + Type(c.fType).substr(0, 3) + ".mov");
    FSSpec theSpec;
    TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
    short ref = 0;
    Movie movie = nullptr;
    ASSERT_EQ(CreateMovieFile(&theSpec, 'TVOD', -1, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile,
                              &ref, &movie),
              noErr);
    fOpened.push_back(movie);
    Track track = NewMovieTrack(movie, Long2Fix(45), Long2Fix(31), 0);
    Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    ASSERT_EQ(BeginMediaEdits(media), noErr);
    CWorld frame(45, 31);  // odd sizes: padded rows
    const Rect r = {0, 0, 31, 45};
    for (int i = 0; i < 3; ++i) {
      for (long y = 0; y < 31; ++y)
        for (long x = 0; x < 45; ++x)
          frame.SetPixel(x, y, 0xFF000000u | UInt32(x * 5 + i * 40) << 16 | UInt32(y * 8) << 8 | UInt32(100 + i * 50));
      long max = 0;
      ASSERT_EQ(GetMaxCompressionSize(frame.PixMap(), &r, c.fDepth, codecHighQuality, c.fType, nullptr, &max), noErr);
      Handle data = NewHandle(max);
      HLock(data);
      ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
      ASSERT_EQ(FCompressImage(frame.PixMap(), &r, c.fDepth, codecHighQuality, c.fType, nullptr, nullptr, 0, 0, nullptr,
                               nullptr, desc, *data),
                noErr);
      ASSERT_EQ(AddMediaSample(media, data, 0, (**desc).dataSize, 60, reinterpret_cast<SampleDescriptionHandle>(desc),
                               1, 0, nullptr),
                noErr);
      DisposeHandle(data);
      DisposeHandle(reinterpret_cast<Handle>(desc));
    }
    ASSERT_EQ(EndMediaEdits(media), noErr);
    ASSERT_EQ(InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1), noErr);
    short id = movieInDataForkResID;
    ASSERT_EQ(AddMovieResource(movie, ref, &id, nullptr), noErr);
    CloseMovieFile(ref);
    for (int n = 0; n < 3; ++n) {
      SCOPED_TRACE(n);
      const imtest::Bytes expected = FFmpegFrame(path, n);
      ASSERT_EQ(expected.size(), size_t(4 * 45 * 31)) << "ffmpeg could not decode the movie";
      PicHandle picture = GetMoviePict(movie, TimeValue(60 * n + 30));
      ASSERT_NE(picture, nullptr);
      const imtest::Bytes drawn = Played(picture);
      EXPECT_LE(Difference(drawn, expected).fMax, c.fMaxDifference);
      KillPicture(picture);
    }
  }
}

TEST_F(MovieDrawingTest, TracksAreCompositedByMatrixLayerAndGraphicsMode) {
  // Two tracks of one colour each over one movie: a 40 x 30 red one and a 10 x 10 blue one moved
  // by (5, 4). The front track is the one of the lower layer.
  Movie movie = NewMovie(newMovieActive);
  fOpened.push_back(movie);
  Handle storage = Keep(NewHandle(0));
  SetMovieDefaultDataRef(movie, HandleRef(storage), 'hndl');
  auto addTrack = [&](short width, short height, UInt32 colour) {
    Track track = NewMovieTrack(movie, Long2Fix(width), Long2Fix(height), 0);
    Media media = NewTrackMedia(track, VideoMediaType, 600, nullptr, 0);
    CWorld pixels(width, height);
    pixels.Fill(colour);
    const Rect r = {0, 0, height, width};
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    Handle data = NewHandle(65536);
    HLock(data);
    EXPECT_EQ(FCompressImage(pixels.PixMap(), &r, 32, 0, kPNGCodecType, nullptr, nullptr, 0, 0, nullptr, nullptr, desc,
                             *data),
              noErr);
    BeginMediaEdits(media);
    EXPECT_EQ(AddMediaSample(media, data, 0, (**desc).dataSize, 600, reinterpret_cast<SampleDescriptionHandle>(desc), 1,
                             0, nullptr),
              noErr);
    EndMediaEdits(media);
    InsertMediaIntoTrack(track, 0, 0, 600, fixed1);
    DisposeHandle(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    return track;
  };
  addTrack(40, 30, 0xFFFF0000);
  Track blue = addTrack(10, 10, 0x800000FF);  // half transparent
  MatrixRecord moved;
  SetIdentityMatrix(&moved);
  TranslateMatrix(&moved, Long2Fix(5), Long2Fix(4));
  SetTrackMatrix(blue, &moved);
  auto pixelAt = [&](long x, long y) {
    PicHandle picture = GetMoviePict(movie, 300);
    EXPECT_NE(picture, nullptr);
    if (picture == nullptr) return UInt32(0);
    const imtest::Bytes p = Played(picture);
    KillPicture(picture);
    const UInt8* q = &p[size_t(4 * (y * 40 + x))];
    return UInt32(q[0]) << 24 | UInt32(q[1]) << 16 | UInt32(q[2]) << 8 | q[3];
  };
  EXPECT_EQ(pixelAt(7, 6), 0xFF0000FFu);  // equal layers: the later track in front, copied
  EXPECT_EQ(pixelAt(2, 2), 0xFFFF0000u);
  SetTrackLayer(blue, 1);  // behind the red one now
  EXPECT_EQ(pixelAt(7, 6), 0xFFFF0000u);
  SetTrackLayer(blue, -1);
  // Straight alpha: half blue over red.
  MediaSetGraphicsMode(GetMediaHandler(GetTrackMedia(blue)), graphicsModeStraightAlpha, nullptr);
  const UInt32 blended = pixelAt(7, 6);
  EXPECT_NEAR(int(blended >> 16 & 0xFF), 0x7F, 1);
  EXPECT_NEAR(int(blended & 0xFF), 0x80, 1);
  // The movie's matrix moves and scales everything; a disabled track is not drawn.
  MatrixRecord twice;
  SetIdentityMatrix(&twice);
  ScaleMatrix(&twice, Long2Fix(2), Long2Fix(2), 0, 0);
  SetMovieMatrix(movie, &twice);
  SetTrackEnabled(blue, false);
  PicHandle picture = GetMoviePict(movie, 300);
  ASSERT_NE(picture, nullptr);
  const Rect frame = FrameOf(picture);
  EXPECT_EQ(frame.right - frame.left, 80);
  EXPECT_EQ(frame.bottom - frame.top, 60);
  const imtest::Bytes p = Played(picture);
  for (size_t i = 0; i < p.size(); i += 4) ASSERT_EQ(p[i + 1], 0xFF) << i;  // all red
  KillPicture(picture);
  // The track's own picture, though the track is disabled.
  picture = GetTrackPict(blue, 300);
  ASSERT_NE(picture, nullptr);
  const Rect trackFrame = FrameOf(picture);
  EXPECT_TRUE(trackFrame.left == 10 && trackFrame.top == 8 && trackFrame.right == 30 && trackFrame.bottom == 28);
  KillPicture(picture);
}

TEST_F(MovieDrawingTest, PosterAndEmptyFramesAndErrors) {
  Movie movie = OpenFixture("video.mov");
  // The poster is the frame at the poster time, of the tracks used in the poster.
  SetMoviePosterTime(movie, FrameTime(movie, 4, 10));
  PicHandle poster = GetMoviePosterPict(movie);
  PicHandle frame = GetMoviePict(movie, FrameTime(movie, 4, 10));
  ASSERT_NE(poster, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(Played(poster), Played(frame));
  KillPicture(poster);
  KillPicture(frame);
  // ffmpeg marks the track "in movie" only: the tracks of the movie stand in. Once a track is
  // marked for the poster, only the marked ones are in it.
  Track track = GetMovieIndTrack(movie, 1);
  EXPECT_EQ(GetTrackUsage(track), long(trackUsageInMovie));
  Track marked = NewMovieTrack(movie, Long2Fix(10), Long2Fix(10), 0);
  NewTrackMedia(marked, SoundMediaType, 600, nullptr, 0);
  SetTrackUsage(marked, trackUsageInPoster);
  EXPECT_EQ(GetMoviePosterPict(movie), nullptr);
  EXPECT_EQ(GetMoviesError(), noErr);
  DisposeMovieTrack(marked);
  // Past the end the frame is empty (white); a movie without visual tracks has no picture.
  frame = GetMoviePict(movie, GetMovieDuration(movie) + 10);
  ASSERT_NE(frame, nullptr);
  const imtest::Bytes white = Played(frame);
  for (UInt8 b : white) ASSERT_EQ(b, 0xFF);
  KillPicture(frame);
  Movie sound = OpenFixture("sound.mov");
  EXPECT_EQ(GetMoviePict(sound, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(GetMoviePict(reinterpret_cast<Movie>(12345), 0), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
  EXPECT_EQ(GetTrackPict(nullptr, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidTrack);
}

TEST_F(MovieDrawingTest, SamplesThatCannotBeReadOrDecodedAnswerTheirError) {
  // video.mov in memory, then cut after its movie atom's samples start: the samples are gone.
  Bytes bytes = FixtureBytes("video.mov");
  Handle h = HandleOf(bytes);
  Movie movie = nullptr;
  ASSERT_EQ(Open(HandleRef(h), 'hndl', &movie), noErr);
  PicHandle picture = GetMoviePict(movie, 0);
  ASSERT_NE(picture, nullptr);
  KillPicture(picture);
  // Damaged JPEG data: every sample's bytes overwritten after its first ones.
  Media media = GetTrackMedia(GetMovieIndTrack(movie, 1));
  long offset = 0, size = 0;
  ASSERT_EQ(GetMediaSampleReference(media, &offset, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
            noErr);
  memset(*h + offset + 20, 0, size_t(size - 20));
  EXPECT_EQ(GetMoviePict(movie, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), codecBadDataErr);
  CWorld world(160, 120);
  SetMovieGWorld(movie, world.World(), nullptr);
  MoviesTask(movie, 0);
  EXPECT_EQ(GetMoviesError(), codecBadDataErr);
  // Data that end before the samples do.
  SetHandleSize(h, offset + 10);
  EXPECT_EQ(GetMoviePict(movie, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), endOfDataReached);
}
