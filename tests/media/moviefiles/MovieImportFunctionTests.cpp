// The movie file functions without a command slot: importing a file into a movie, saving a
// movie into a file named by a path, and the reference movie file that is not made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Files.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "MovieFileCommands.h"
#include "MovieImportExport.h"
#include "MovieRateFunctions.h"
#include "Movies.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"
#include "TavlinPlug.h"
#include "TextBlock.h"

namespace {

// A path as 4D hands it to the functions: HFS-style in the Mac OS X build, native in the Windows
// build (Wine's drive Z: is the Unix root).
std::string CommandPath(const std::string& posix) {
#ifdef _WIN32
  std::string native = "Z:" + posix;
  for (char& c : native)
    if (c == '/') c = '\\';
  return native;
#else
  char out[1024];
  EXPECT_EQ(TLFS_PosixPathToHFSPath(posix.c_str(), out, sizeof out), noErr);
  return out;
#endif
}

// A text of the test's own: a CTextBlock leaves its handle to its owner, which here is the test.
struct CLocalText : CTextBlock {
  explicit CLocalText(const char* text) : CTextBlock(text) {}
  ~CLocalText() { SetLength(0); }
};

class MovieImportFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    TLQT_Reset();
    ASSERT_EQ(EnterMovies(), noErr);
    gTavlinPlug.fQuickTimeError = 0;
    CMovie::InitCMovie();
    ASSERT_EQ(CMovieFactory::CreateMovie(&fMovie), noErr);
  }
  void TearDown() override {
    CMovieFactory::DestroyMovie(fMovie);
    CMovie::DeinitCMovie();
    ExitMovies();
  }
  long Reference() const { return reinterpret_cast<long>(fMovie); }
  long Import(long trackID, long* time, const std::string& posix, long options, long* added,
              Handle settings = nullptr) {
    CLocalText path(CommandPath(posix).c_str());
    return TL_ImportMovieFromFile(Reference(), trackID, time, &path, options, 0, settings, added);
  }

  CMovie* fMovie = nullptr;
  tltest::CScratchFolder fScratch;
};

const std::string kTone = std::string(TL_SOUND_FIXTURES) + "/tone.wav";  // 0.5 s: 300 of 600

// Time -1 is the end of the movie, or of the track: the import goes there and that time is
// given back (instead of importing at -1).
TEST_F(MovieImportFunctions, ImportsAtTheEndForMinusOne_MendedFault) {
  long time = 0, added = -1;
  ASSERT_EQ(Import(0, &time, kTone, 0, &added), noErr);
  EXPECT_EQ(added, 300);
  Movie movie = fMovie->GetMovie();
  ASSERT_EQ(GetMovieTrackCount(movie), 1);
  const long id = GetTrackID(GetMovieIndTrack(movie, 1));
  time = -1;
  ASSERT_EQ(Import(id, &time, kTone, 0, &added), noErr);
  EXPECT_EQ(time, 300) << "the end of the track";
  EXPECT_EQ(GetTrackDuration(GetMovieIndTrack(movie, 1)), 600);
  time = -1;
  ASSERT_EQ(Import(0, &time, kTone, 1, &added), noErr) << "new tracks beside the others";
  EXPECT_EQ(time, 600);
  EXPECT_EQ(GetMovieTrackCount(movie), 2);
  EXPECT_EQ(GetMovieDuration(movie), 900);

  // The importer's settings replace the handle's contents.
  Handle settings = NewHandle(3);
  time = 0;
  ASSERT_EQ(Import(0, &time, kTone, 1, &added, settings), noErr);
  ASSERT_GE(GetHandleSize(settings), 20);
  EXPECT_EQ(std::string(*settings + 16, 4), "sean");
  DisposeHandle(settings);

  const struct {
    long trackID, time;
    std::string path;
    long answer;
  } bad[] = {
      {9999, 0, kTone, invalidTrack},
      {0, -2, kTone, invalidTime},
      {0, 0, std::string(TL_SOUND_FIXTURES) + "/missing.wav", fnfErr},
      {0, 0, std::string(TL_SOUND_FIXTURES) + "/make.sh", paramErr},  // no importer for it
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.path);
    long t = c.time, a = 7;
    EXPECT_EQ(Import(c.trackID, &t, c.path, 0, &a), c.answer);
    EXPECT_EQ(a, 0);
  }
  long t = 0, a = 0;
  CLocalText path(CommandPath(kTone).c_str());
  EXPECT_EQ(TL_ImportMovieFromFile(12345, 0, &t, &path, 0, 0, nullptr, &a), invalidMovie);
  EXPECT_EQ(GetMovieTrackCount(movie), 3);
}

// Saving into a path: only the movie's own file is written.
TEST_F(MovieImportFunctions, SaveMovieInFileWritesOnlyTheMoviesOwnFile) {
  const std::string own = fScratch.Path() + "/sound.mov";
  std::filesystem::copy_file(std::string(TL_MOVIE_FIXTURES) + "/sound.mov", own);
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(own.c_str(), &theSpec), noErr);
  CMovie* opened = nullptr;
  ASSERT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &opened), noErr);
  SetMoviePosterTime(opened->GetMovie(), 100);
  CLocalText other(CommandPath(fScratch.Path() + "/other.mov").c_str());
  EXPECT_EQ(TL_SaveMovieInFile(reinterpret_cast<long>(opened), &other, 0), fnfErr);
  std::filesystem::copy_file(own, fScratch.Path() + "/other.mov");
  const auto size = std::filesystem::file_size(fScratch.Path() + "/other.mov");
  EXPECT_EQ(TL_SaveMovieInFile(reinterpret_cast<long>(opened), &other, 0), noErr);
  EXPECT_EQ(std::filesystem::file_size(fScratch.Path() + "/other.mov"), size);
  CLocalText path(CommandPath(own).c_str());
  EXPECT_EQ(TL_SaveMovieInFile(reinterpret_cast<long>(opened), &path, 0), noErr);
  CMovieFactory::DestroyMovie(opened);
  ASSERT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &opened), noErr);
  EXPECT_EQ(GetMoviePosterTime(opened->GetMovie()), 100) << "saved";
  CMovieFactory::DestroyMovie(opened);
  EXPECT_EQ(TL_SaveMovieInFile(12345, &path, 0), invalidMovie);

  long result = 5;
  CArray a(kValueArrayLongint), b(kValueArrayText);
  EXPECT_EQ(TL_CreateRefMovieFile(&result, &a, &b), noErr);
  EXPECT_EQ(result, 5) << "nothing is done";
}

}  // namespace

namespace {

class MovieRateFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    TLQT_Reset();
    ASSERT_EQ(EnterMovies(), noErr);
    CMovie::InitCMovie();
  }
  void TearDown() override {
    for (CMovie* m : fMovies) CMovieFactory::DestroyMovie(m);
    CMovie::DeinitCMovie();
    ExitMovies();
  }
  long Open(const std::string& name) {
    FSSpec theSpec;
    EXPECT_EQ(TLFS_MakeFSSpecFromPath((std::string(TL_MOVIE_FIXTURES) + "/" + name).c_str(), &theSpec), noErr);
    CMovie* m = nullptr;
    EXPECT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &m), noErr);
    fMovies.push_back(m);
    return reinterpret_cast<long>(m);
  }
  std::vector<CMovie*> fMovies;
};

// The frame rate of the first video track.
TEST_F(MovieRateFunctions, FrameRateOfTheFirstVideoTrack) {
  double rate = -1;
  EXPECT_EQ(TL_GetMovieFrameRate(Open("video.mov"), &rate), noErr);
  EXPECT_DOUBLE_EQ(rate, 10.0);
  EXPECT_EQ(TL_GetMovieFrameRate(Open("both.mov"), &rate), noErr);
  EXPECT_DOUBLE_EQ(rate, 5.0);
  // No video track: the lookup's error, and no rate.
  EXPECT_EQ(TL_GetMovieFrameRate(Open("sound.mov"), &rate), badTrackIndex);
  EXPECT_EQ(rate, 0.0);
  rate = -1;
  EXPECT_EQ(TL_GetMovieFrameRate(12345, &rate), invalidMovie);
  EXPECT_EQ(rate, 0.0);
  Fixed fps = 7;
  EXPECT_EQ(GetMovieFPS(nullptr, &fps), noErr);
  EXPECT_EQ(fps, 0);
}

// The sample a track shows at a time: its start and duration in the movie's scale.
TEST_F(MovieRateFunctions, SampleTimeIsTheStartAndDurationOfTheSampleShown) {
  const long movie = Open("video.mov");  // 10 frames of 100 in a scale of 1000
  const long id = GetTrackID(GetMovieIndTrack(reinterpret_cast<CMovie*>(movie)->GetMovie(), 1));
  const struct {
    long time, start, duration;
  } cases[] = {{250, 200, 100}, {200, 200, 100}, {0, 0, 100}, {999, 900, 100}};
  for (const auto& c : cases) {
    long start = 0, duration = 0;
    EXPECT_EQ(TL_GetSampleTime(movie, id, c.time, &start, &duration), noErr) << c.time;
    EXPECT_EQ(start, c.start) << c.time;
    EXPECT_EQ(duration, c.duration) << c.time;
  }
  long start = 0, duration = 5;
  EXPECT_EQ(TL_GetSampleTime(movie, 999, 0, &start, &duration), invalidTrack);
  EXPECT_EQ(start, -1);
  EXPECT_EQ(duration, 0);
  EXPECT_EQ(TL_GetSampleTime(12345, id, 0, &start, &duration), invalidMovie);
}

}  // namespace
