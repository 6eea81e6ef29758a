// The older video functions, on a QuickTime graphics importer: placement over the back colour in a
// 32-bit frame, formats without a placement drawing nothing, the depth attribute, host pictures
// without their trailer, and their checks.
#include <gtest/gtest.h>

#include "FixMath.h"
#include "GWorlds.h"
#include "ImagingTestSupport.h"
#include "ImporterFactory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "MovieTest.h"
#include "QuickTimeTesting.h"
#include "ScopeGuards.h"
#include "TavlinPlug.h"
#include "VideoMedia.h"

using namespace movietest;

namespace {

std::string Image(const std::string& name) { return std::string(TLQT_IMAGES) + "/" + name; }

class OlderVideoFunctions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fPluginFile = OpenPluginResources(); }
  static void TearDownTestSuite() { CloseResFile(fPluginFile); }
  void SetUp() override {
    // The file is opened once for the whole suite, where no single test can report a failure, so
    // each test checks it here.
    ASSERT_GT(fPluginFile, 0);
    TLQT_Reset();
    ASSERT_EQ(EnterMovies(), noErr);
    FourD::fPackageResFile = fPluginFile;
    // The plug-in's file is not the current one when a test begins; it is handed over through
    // FourD::fPackageResFile instead.
    UseResFile(kSystemResFile);
    CMovie::InitCMovie();
    ASSERT_EQ(CMovieFactory::CreateMovie(&fMovie), noErr);
    fTrack = NewMovieTrack(fMovie->fMovie, Long2Fix(20), Long2Fix(12), kNoVolume);
    NewTrackMedia(fTrack, VideoMediaType, 600, nullptr, 0);
    fTrackID = GetTrackID(fTrack);
  }
  void TearDown() override {
    // The test movie is not disposed of by hand, so the count of 0 below holds only if this call
    // lets go of it. ExitMovies comes last, after the count.
    CMovie::DeinitCMovie();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    ExitMovies();
  }
  // The video functions take the movie as a long that carries the CMovie pointer. A reference of 0
  // is answered with invalidMovie.
  long Ref() const { return reinterpret_cast<long>(fMovie); }
  // The frame at the time, as A R G B bytes of a 20 x 12 world.
  imtest::Bytes Frame(TimeValue time) {
    PicHandle picture = GetMoviePict(fMovie->fMovie, time);
    EXPECT_NE(picture, nullptr);
    imtest::CWorld world(20, 12);
    // The world starts in a colour that no test expects, so a pixel the picture leaves undrawn
    // can't pass for image or back colour.
    world.Fill(0xFF010203);
    const Rect onto = {0, 0, 12, 20};
    if (picture != nullptr) {
      tltest::SCurrentGWorld current(world.World());
      DrawPicture(picture, &onto);
      KillPicture(picture);
    }
    return world.ARGB();
  }
  // Gives a pixel as 0xRRGGBB without its alpha byte. Rows are 20 pixels wide: (12, 8) starts at
  // byte 4 * (8 * 20 + 12) = 688.
  static UInt32 At(const imtest::Bytes& argb, long x, long y) {
    const UInt8* p = argb.data() + 4 * (y * 20 + x);
    return UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
  }

  static short fPluginFile;
  CMovie* fMovie = nullptr;
  Track fTrack = nullptr;
  long fTrackID = 0;
};

short OlderVideoFunctions::fPluginFile = -1;

TEST_F(OlderVideoFunctions, ImportersDrawPlacedOverTheBackColourOrNotAtAll) {
  FSSpec theSpec{};
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(Image("rgb.png").c_str(), &theSpec), noErr);
  ComponentInstance importer = nullptr;
  ASSERT_EQ(GetGraphicsImporterForFile(&theSpec, &importer), noErr);
  // The reference pixels are raw R G B A rows, 13 pixels wide, so the alpha comes last here but
  // first in the frame's bytes.
  const imtest::Bytes rgba = imtest::ReadFile(Image("rgb.png.rgba"));
  const auto imagePixel = [&](long x, long y) {
    const UInt8* p = rgba.data() + 4 * (y * 13 + x);
    return UInt32(p[0]) << 16 | UInt32(p[1]) << 8 | p[2];
  };
  // A Pascal string: the first byte is the length, 4, and the space belongs to the codec's
  // four-character code.
  Str255 png = {4, 'p', 'n', 'g', ' '};
  // -1 asks for the end of the track, and the call writes back where the sample went. It is set
  // again before each add, giving 0, 100 and 200.
  long time = -1;
  ASSERT_EQ(TL_AddVideoSampleImporter(Ref(), fTrackID, importer, &time, 100, 4, 0xFF0000, png, 1024, 24), noErr);
  EXPECT_EQ(time, 0);
  // Time 50 lies inside the first sample, which runs from 0 to 100. The 13 x 9 image ends at pixel
  // (12, 8), so the corner (19, 11) can show only the back colour.
  imtest::Bytes frame = Frame(50);
  EXPECT_EQ(At(frame, 0, 0), imagePixel(0, 0)) << "natural size at the top left";
  EXPECT_EQ(At(frame, 12, 8), imagePixel(12, 8));
  EXPECT_EQ(At(frame, 19, 11), 0xFF0000u) << "the back colour elsewhere";
  // Format 3 places nothing: the frame is the back colour alone.
  time = -1;
  ASSERT_EQ(TL_AddVideoSampleImporter(Ref(), fTrackID, importer, &time, 100, 3, 0x0000FF, png, 1024, 24), noErr);
  EXPECT_EQ(time, 100);
  // The second sample runs from 100 to 200, so 150 shows it and not the first.
  frame = Frame(150);
  EXPECT_EQ(At(frame, 0, 0), 0x0000FFu);
  EXPECT_EQ(At(frame, 6, 4), 0x0000FFu);
  // The track's own attributes.
  time = -1;
  ASSERT_EQ(TL_AddVideoSampleImporter(Ref(), fTrackID, importer, &time, 100), noErr);
  EXPECT_EQ(time, 200);
  EXPECT_EQ(GetTrackDuration(fTrack), 300);
  EXPECT_EQ(TL_AddVideoSampleImporter(Ref(), fTrackID, nullptr, &time, 100), paramErr);
  EXPECT_EQ(TL_AddVideoSampleImporter(0, fTrackID, importer, &time, 100), invalidMovie);
  // The importer serves all the calls above and stays the test's to close.
  CloseComponent(importer);
}

TEST_F(OlderVideoFunctions, HostPicturesLoseTheirTrailerAndTheDepthIsUsed) {
  const imtest::Bytes file = imtest::ReadFile(Image("rgb.pict"));
  // A PICT file begins with a 512-byte header that a picture in memory doesn't have, so the copy
  // starts after it.
  imtest::Bytes host(file.begin() + 512, file.end());
  host.insert(host.end(), 6, 0xEE);  // a trailer that is no PICT data
  Handle picture = NewHandle(Size(host.size()));
  memcpy(*picture, host.data(), host.size());
  Str255 raw = {4, 'r', 'a', 'w', ' '};
  long time = 0;
  ASSERT_EQ(TL_AddVideoSamplePicture(Ref(), fTrackID, &time, 60, reinterpret_cast<PicHandle>(picture), 1, 0,
                                     raw, 1024, 8),
            noErr);
  // The handle starts empty because GetMediaSampleDescription resizes it to fit the description.
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  GetMediaSampleDescription(GetTrackMedia(fTrack), 1, reinterpret_cast<SampleDescriptionHandle>(desc));
  EXPECT_EQ((**desc).cType, OSType('raw '));
  EXPECT_EQ((**desc).depth, 8) << "compressed at the depth asked for";
  DisposeHandle(reinterpret_cast<Handle>(desc));
  time = -1;
  ASSERT_EQ(TL_AddVideoMediaPicture_Old(Ref(), fTrackID, &time, 60, reinterpret_cast<PicHandle>(picture)), noErr);
  // The first picture fills 0 to 60, so -1 puts the second one at 60.
  EXPECT_EQ(time, 60);
  EXPECT_EQ(TL_AddVideoMediaPicture_Old(Ref(), fTrackID, &time, 60, nullptr), nilHandleErr);
  // Both calls leave the picture with the caller: the second add uses the same handle, and it is
  // released only here.
  DisposeHandle(picture);
}

}  // namespace
