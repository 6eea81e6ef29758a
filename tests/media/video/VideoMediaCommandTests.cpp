// The video media commands as 4D code calls them: frames from image files and host pictures go
// into a new video track, placed by the display format over the back colour, and the movie made
// is read by ffprobe and decoded by ffmpeg.
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "HostFixture.h"
#include "ImagingTestSupport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

std::string Image(const std::string& name) { return std::string(TLQT_IMAGES) + "/" + name; }

// Runs the command and gives back what it printed. A non-zero exit puts "failed: " in front, so a
// command that fails without a word still differs from the "" a test may expect.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  if (pclose(pipe) != 0) out = "failed: " + out;
  return out;
}

class VideoMediaCommands : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    // The base TearDown comes first, because some tests leave their movie open. Only after it must
    // no movie be alive.
    tltest::CHostTest::TearDown();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    TLQT_Reset();
  }
  // A new movie (time scale 600) with one video track of the size; *track receives its id.
  long NewVideoMovie(double width, double height, long* track) {
    // The commands write their results into these variables, so the movie reference and the track
    // id can be read only after each call.
    CLongint movie, id;
    CText empty(std::string(1, '\x01'));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, empty}), 0);
    CString type("vide");
    EXPECT_EQ(Call("TL_AddTrack", {movie.Long(), id, type}), 0);
    EXPECT_EQ(Call("TL_SetTrackDimensions", {movie.Long(), id.Long(), width, height}), 0);
    *track = id.Long();
    return movie.Long();
  }
  // `time` goes both ways: -1 asks for the end of the track, and the start of the new frame comes
  // back. It is written back whatever the command answers, so callers check the error first.
  long AddImage(long movie, long track, long* time, long duration, const std::string& file) {
    CLongint at(*time);
    CText path(CommandPath(Image(file)));
    const long err = Call("TL_AddVideoMediaImage", {movie, track, at, duration, path});
    *time = at.Long();
    return err;
  }
  // The command gets the path in the form CommandPath makes, while the caller gets the plain path,
  // which ffprobe and ffmpeg can open.
  std::string Flatten(long movie, const std::string& name) {
    const std::string target = PathInRoot(name);
    CText path(CommandPath(target));
    EXPECT_EQ(Call("TL_FlattenMovie", {movie, path, 0L}), 0);
    return target;
  }
  long Get(const char* getter, long movie, long track) {
    // No test expects -7, so a getter that answers 0 but writes nothing is noticed.
    CLongint value(-7);
    EXPECT_EQ(Call(getter, {movie, track, value}), 0) << getter;
    return value.Long();
  }
};

TEST_F(VideoMediaCommands, FramesFromImageFilesMakeAMovieFFmpegPlays) {
  long track = 0;
  const long movie = NewVideoMovie(26, 18, &track);
  long time = -1;
  ASSERT_EQ(AddImage(movie, track, &time, 100, "photo.jpg"), 0);
  EXPECT_EQ(time, 0) << "the first frame of an empty track is at 0";
  time = -1;
  ASSERT_EQ(AddImage(movie, track, &time, 100, "rgb.png"), 0);
  EXPECT_EQ(time, 100) << "then at the track's end";
  time = -1;
  ASSERT_EQ(AddImage(movie, track, &time, 200, "pal8.bmp"), 0);
  EXPECT_EQ(time, 200);
  // 100 + 100 + 200 = 400 units. At 600 units a second that is the 0.666667 seconds ffprobe has to
  // report below.
  CLongint duration;
  EXPECT_EQ(Call("TL_GetDuration", {movie, duration}), 0);
  EXPECT_EQ(duration.Long(), 400);
  const std::string file = Flatten(movie, "frames.mov");
  // -count_frames makes ffprobe decode the track, so nb_read_frames counts frames that were really
  // read and not just an entry in the file.
  const std::string probe = Shell("ffprobe -v error -select_streams v -count_frames -show_entries "
                                "stream=codec_name,width,height,nb_read_frames:format=duration -of default=nw=1 '" +
                                file + "'");
  // ffprobe says mjpeg for the codec "jpeg", which a new track uses when no compression has been
  // set.
  EXPECT_NE(probe.find("codec_name=mjpeg"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=26"), std::string::npos) << probe;
  EXPECT_NE(probe.find("height=18"), std::string::npos) << probe;
  EXPECT_NE(probe.find("nb_read_frames=3"), std::string::npos) << probe;
  EXPECT_NE(probe.find("duration=0.666667"), std::string::npos) << probe;
  // With -v error ffmpeg prints nothing but errors, and 2>&1 brings them into the output that
  // Shell reads. The frames themselves are thrown away by -f null.
  EXPECT_EQ(Shell("ffmpeg -v error -i '" + file + "' -f null - 2>&1"), "") << "decoded without error";
}

TEST_F(VideoMediaCommands, DisplayFormatsPlaceTheImageOverTheBackColour_MendedFault) {
  // rgb.png is 13 x 9; the track 27 x 15; lossless frames, so ffmpeg's pixels are exact.
  const imtest::Bytes rgba = imtest::ReadFile(Image("rgb.png.rgba"));
  const auto imagePixel = [&](long x, long y) {
    const UInt8* p = rgba.data() + 4 * (y * 13 + x);
    return UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2];
  };
  // Format 1 centres the image: (27 - 13) / 2 = 7 from the left and (15 - 9) / 2 = 3 from the top.
  const struct {
    long format;
    long left, top, width, height;  // where the image lands
  } cases[] = {
      {1, 7, 3, 13, 9},    // natural size, centred: the back colour shows around it
      {4, 0, 0, 13, 9},    // natural size, top left
      {2, 0, 0, 27, 15},   // stretched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format);
    long track = 0;
    const long movie = NewVideoMovie(27, 15, &track);
    ASSERT_EQ(Call("TL_SetVideoMediaBackColor", {movie, track, 0x00FF0000L}), 0);
    ASSERT_EQ(Call("TL_SetVideoMediaDisplayFormat", {movie, track, c.format}), 0);
    // The track's default codec is "jpeg", which would change the pixel values. With png they can
    // be compared for equality.
    CString png("png ");
    ASSERT_EQ(Call("TL_SetVideoMediaCompression", {movie, track, png, 1024L, 0L}), 0);
    long time = -1;
    ASSERT_EQ(AddImage(movie, track, &time, 60, "rgb.png"), 0);
    const std::string file = Flatten(movie, "format" + std::to_string(c.format) + ".mov");
    const imtest::Bytes frame = imtest::FFmpegARGB(file);
    // One 27 x 15 frame of four bytes a pixel is 1620 bytes. Any other size would make the offsets
    // in `at` wrong, so the test stops here.
    ASSERT_EQ(frame.size(), size_t(4 * 27 * 15)) << "ffmpeg could not decode the frame";
    const auto at = [&](long x, long y) {
      const UInt8* p = frame.data() + 4 * (y * 27 + x);
      return UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
    };
    // A width of 13 marks the rows at natural size, where image and frame pixels match one to one.
    // The stretched row takes the other branch.
    if (c.width == 13) {
      EXPECT_EQ(at(c.left, c.top), imagePixel(0, 0));
      // First, last and middle pixel of the 13 x 9 image, moved by the row's offset. In format 1
      // the last one, (12, 8), lands at (19, 11).
      EXPECT_EQ(at(c.left + 12, c.top + 8), imagePixel(12, 8));
      EXPECT_EQ(at(c.left + 6, c.top + 4), imagePixel(6, 4));
      EXPECT_EQ(at(26, 14), 0xFF0000u) << "the back colour where the image is not";
      // In format 4 the image itself covers (0, 0), so the back colour can be looked for there
      // only when the image is centred.
      if (c.left > 0) {
        EXPECT_EQ(at(0, 0), 0xFF0000u);
      }
    } else {
      // Stretching mixes or repeats pixels, so only the outer corners are compared, where the
      // source pixel is sure.
      EXPECT_EQ(at(0, 0), imagePixel(0, 0));
      EXPECT_EQ(at(26, 14), imagePixel(12, 8));
    }
    // TL_FreeMovie is given a variable, not the plain number, so the reference is copied into one.
    CLongint free(movie);
    Call("TL_FreeMovie", {free});
  }
}

TEST_F(VideoMediaCommands, LargerPicturesAreFittedOrCut) {
  // A host picture of rgb.pict (13 x 9) into a 10 x 10 track: fitted to 10 x 7 and centred (format
  // 6), or cut at the right and bottom (format 4).
  std::ifstream in(Image("rgb.pict"), std::ios::binary);
  std::string pict((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file's 512-byte header is dropped, and six bytes are put at the end in place of the
  // trailer that host pictures carry.
  CPicture picture(pict.substr(512) + std::string(6, '\0'));
  const imtest::Bytes rgba = imtest::ReadFile(Image("rgb.pict.rgba"));
  const auto imagePixel = [&](long x, long y) {
    const UInt8* p = rgba.data() + 4 * (y * 13 + x);
    return UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2];
  };
  // Both formats start from the same picture, which is wider than the track, 13 against 10, but
  // less high, 9 against 10.
  for (long format : {6L, 4L}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    long track = 0;
    const long movie = NewVideoMovie(10, 10, &track);
    ASSERT_EQ(Call("TL_SetVideoMediaBackColor", {movie, track, 0x000000FFL}), 0);
    ASSERT_EQ(Call("TL_SetVideoMediaDisplayFormat", {movie, track, format}), 0);
    CString png("png ");
    ASSERT_EQ(Call("TL_SetVideoMediaCompression", {movie, track, png, 1024L, 0L}), 0);
    CLongint time(-1);
    ASSERT_EQ(Call("TL_AddVideoMediaPicture", {movie, track, time, 60L, picture}), 0);
    EXPECT_EQ(time.Long(), 0);
    const imtest::Bytes frame = imtest::FFmpegARGB(Flatten(movie, "fit" + std::to_string(format) + ".mov"));
    ASSERT_EQ(frame.size(), size_t(4 * 10 * 10));
    const auto at = [&](long x, long y) {
      const UInt8* p = frame.data() + 4 * (y * 10 + x);
      return UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
    };
    if (format == 4) {
      EXPECT_EQ(at(0, 0), imagePixel(0, 0));
      // Column 9 is the last one that fits, so image columns 10 to 12 are cut. The image's last
      // row is 8, which leaves row 9 to the back colour.
      EXPECT_EQ(at(9, 8), imagePixel(9, 8)) << "the image's own pixels, not scaled";
      EXPECT_EQ(at(5, 9), 0x0000FFu) << "below the image, the back colour";
    } else {
      // The fitted height is 9 * 10 / 13, about 7, which leaves 3 of the 10 rows free. Centred,
      // that is at least one row above and one below, so rows 0 and 9 show the back colour.
      EXPECT_EQ(at(5, 0), 0x0000FFu) << "above the fitted image, the back colour";
      EXPECT_EQ(at(5, 9), 0x0000FFu);
      // A scaled pixel has no exact source to compare with, so the test asks only that the image
      // covers the middle.
      EXPECT_NE(at(5, 5), 0x0000FFu);
    }
    CLongint free(movie);
    Call("TL_FreeMovie", {free});
  }
}

TEST_F(VideoMediaCommands, AttributesTheirDefaultsAndTheirChecks) {
  long track = 0;
  const long movie = NewVideoMovie(20, 10, &track);
  // Nothing has been set on the track yet, so these are the values a new track answers with.
  EXPECT_EQ(Get("TL_GetVideoMediaBackColor", movie, track), 0);
  EXPECT_EQ(Get("TL_GetVideoMediaDisplayFormat", movie, track), 6);
  CString codec;
  CLongint quality(-7), depth(-7);
  ASSERT_EQ(Call("TL_GetVideoMediaCompression", {movie, track, codec, quality, depth}), 0);
  EXPECT_EQ(codec.Text(), "jpeg");
  EXPECT_EQ(quality.Long(), 512);
  EXPECT_EQ(depth.Long(), 0);

  // The accepted formats are not one unbroken range: 3 is refused although 2 and 4 are used above.
  // A check for 1 to 6 alone would let it through.
  for (long format : {0L, 3L, 7L, -1L}) EXPECT_EQ(Call("TL_SetVideoMediaDisplayFormat", {movie, track, format}), -50);
  EXPECT_EQ(Call("TL_SetVideoMediaDisplayFormat", {movie, track, 5L}), 0);
  EXPECT_EQ(Get("TL_GetVideoMediaDisplayFormat", movie, track), 5);
  EXPECT_EQ(Call("TL_SetVideoMediaBackColor", {movie, track, 0x123456L}), 0);
  EXPECT_EQ(Get("TL_GetVideoMediaBackColor", movie, track), 0x123456);

  // Each refused row has a single bad value, so its answer belongs to that value: codec, quality
  // and depth each have their own. The one accepted row comes last, because the getter below must
  // read back exactly its values.
  const struct {
    const char* codec;
    long quality, depth, answer;
  } checks[] = {{"xxxx", 512, 0, -8961}, {"raw ", 2000, 0, -50}, {"raw ", -1, 0, -50},
                {"raw ", 512, 40, -157}, {"raw ", 512, -1, -157}, {"raw ", 1024, 32, 0}};
  for (const auto& c : checks) {
    SCOPED_TRACE(c.codec);
    CString name(c.codec);
    EXPECT_EQ(Call("TL_SetVideoMediaCompression", {movie, track, name, c.quality, c.depth}), c.answer);
  }
  ASSERT_EQ(Call("TL_GetVideoMediaCompression", {movie, track, codec, quality, depth}), 0);
  EXPECT_EQ(codec.Text(), "raw ");
  EXPECT_EQ(quality.Long(), 1024);
  EXPECT_EQ(depth.Long(), 32);

  // Other tracks, movies and track ids.
  CLongint sound;
  CString soun("soun");
  ASSERT_EQ(Call("TL_AddTrack", {movie, sound, soun}), 0);
  // The sound track exists in this movie, so -2018 is about the kind of track. An unknown movie
  // answers -2010 and an unknown track id -2009.
  EXPECT_EQ(Call("TL_SetVideoMediaDisplayFormat", {movie, sound.Long(), 5L}), -2018);
  // Starts at 9 so that the 0 below must have been written by the failing call. The three outputs
  // of the compression getter are checked in the same way.
  CLongint out(9);
  EXPECT_EQ(Call("TL_GetVideoMediaBackColor", {movie, sound.Long(), out}), -2018);
  EXPECT_EQ(out.Long(), 0) << "the output is cleared first";
  CString kept("keep");
  CLongint q(3), d(4);
  EXPECT_EQ(Call("TL_GetVideoMediaCompression", {movie, sound.Long(), kept, q, d}), -2018);
  EXPECT_EQ(kept.Text(), "");
  EXPECT_EQ(q.Long(), 0);
  EXPECT_EQ(d.Long(), 0);
  EXPECT_EQ(Call("TL_GetVideoMediaBackColor", {12345L, track, out}), -2010);
  EXPECT_EQ(Call("TL_GetVideoMediaBackColor", {movie, 99L, out}), -2009);
  CLongint time(-1);
  CPicture some("x");
  // The picture is a single byte and holds no image, yet the answer is the one for the wrong kind
  // of track.
  EXPECT_EQ(Call("TL_AddVideoMediaPicture", {movie, sound.Long(), time, 60L, some}), -2018);
}

TEST_F(VideoMediaCommands, ImagesThatCannotBeReadAddNothing) {
  long track = 0;
  const long movie = NewVideoMovie(20, 10, &track);
  CLongint time(-1);
  // An empty path makes the command ask for a file. The test queues no answer, so the dialog
  // counts as cancelled.
  CText empty("");
  EXPECT_EQ(Call("TL_AddVideoMediaImage", {movie, track, time, 60L, empty}), -128) << "the dialog was cancelled";
  const std::string text = PathInRoot("not-an-image.txt");
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // command opens the file.
  std::ofstream(text) << "hello";
  CText path(CommandPath(text));
  EXPECT_NE(Call("TL_AddVideoMediaImage", {movie, track, time, 60L, path}), 0);
  // Forty bytes that form no picture. As with the text file, the test asks for some error but not
  // for a certain code.
  CPicture junk(std::string(40, '\x07'));
  EXPECT_NE(Call("TL_AddVideoMediaPicture", {movie, track, time, 60L, junk}), 0);
  // Starts at -1, so a 0 has to come from the command. It also shows that none of the three failed
  // calls lengthened the track.
  CLongint duration(-1);
  EXPECT_EQ(Call("TL_GetDuration", {movie, duration}), 0);
  EXPECT_EQ(duration.Long(), 0) << "nothing was added";
}

}  // namespace
