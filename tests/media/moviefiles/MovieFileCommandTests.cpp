// Creating, saving, flattening, testing and deleting movie files, as 4D code calls the
// commands. Durations are those of tests/fixtures/movies/expected.txt (movie time scale 1000).
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Events.h"
#include "Components.h"
#include "Files.h"
#include "HostFixture.h"
#include "MovieFilesTest.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "Navigation.h"
#include "PipeWatchdog.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "Resources.h"

using namespace tlhost;
using namespace moviefiles;

namespace {


TEST_F(MovieFiles, NewMovieFileMakesAnEmptyMovieAndReplacesAnExistingFile) {
  const std::string target = PathInRoot("new.mov");
  std::ofstream(target) << "an old file that is not a movie";
  CText path(HFSPath(target));
  ASSERT_EQ(Call("TL_NewMovieFile", {path}), 0);
  EXPECT_EQ(path.Text(), HFSPath(target));
  const long movie = Open(target);
  ASSERT_NE(movie, 0) << "the replaced file holds a movie";
  EXPECT_EQ(Duration(movie), 0);
  Free(movie);

  // An empty path asks where to save it, and the chosen path is written back.
  TLNav_QueueSaveAs(Root().c_str(), "asked.mov", false);
  CText asked("");
  ASSERT_EQ(Call("TL_NewMovieFile", {asked}), 0);
  EXPECT_EQ(asked.Text(), HFSPath(PathInRoot("asked.mov")));
  EXPECT_TRUE(std::filesystem::exists(PathInRoot("asked.mov")));

  const struct {
    const char* label;
    std::string path;
    long answer;
  } cases[] = {
      {"the save dialog cancelled", "", userCanceledErr},
      {"a missing folder", HFSPath(PathInRoot("nowhere")) + ":x.mov", dirNFErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CText p(c.path);
    EXPECT_EQ(Call("TL_NewMovieFile", {p}), c.answer);
    EXPECT_EQ(p.Text(), c.path);
  }
}

TEST_F(MovieFiles, SaveMovieWritesAChangedMovieBackIntoItsFile) {
  const std::string copy = PathInRoot("late.mov");
  std::filesystem::copy_file(Fixture("late.mov"), copy);
  long movie = Open(copy);
  ASSERT_NE(movie, 0);
  ASSERT_EQ(Duration(movie), 2000);
  ASSERT_EQ(Call("TL_SetPosterTime", {movie, 1500}), 0);
  EXPECT_EQ(Call("TL_SaveMovie", {movie}), 0);
  // Saving again rewrites the movie atom where it is: the file does not grow.
  const auto saved = std::filesystem::file_size(copy);
  for (int i = 0; i < 3; i++) EXPECT_EQ(Call("TL_SaveMovie", {movie}), 0);
  EXPECT_EQ(std::filesystem::file_size(copy), saved);
  Free(movie);

  movie = Open(copy);
  ASSERT_NE(movie, 0);
  CLongint poster(-1);
  EXPECT_EQ(Call("TL_GetPosterTime", {movie, poster}), 0);
  EXPECT_EQ(poster.Long(), 1500) << "the saved movie holds the change";
  EXPECT_EQ(Duration(movie), 2000);
  Free(movie);

  // A new empty movie has no file; references that are not movies are refused.
  CLongint empty;
  ASSERT_EQ(Call("TL_NewMovieFromFile", {empty, std::string(1, '\x01')}), 0);
  EXPECT_EQ(Call("TL_SaveMovie", {empty}), paramErr);
  Free(empty.Long());
  for (long bad : {0L, 1L, -1L}) {
    EXPECT_EQ(Call("TL_SaveMovie", {bad}), invalidMovie) << bad;
    EXPECT_EQ(Call("TL_FlattenMovie", {bad, HFSPath(PathInRoot("f.mov")), 0}),
              invalidMovie)
        << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(PathInRoot("f.mov")));
}

TEST_F(MovieFiles, FlattenedFixturesReopenWithTheirDurations) {
  const struct {
    const char* file;
    long options;
    long duration;
    long tracks;
  } cases[] = {
      {"video.mov", 0, 1000, 1}, {"sound.mov", 0, 500, 1}, {"both.mov", 0, 1000, 2},
      {"late.mov", 0, 2000, 1},  {"co64.mov", 2, 1000, 1}, {"both.mov", 2, 1000, 2},
      {"both.mov", 1, 1000, 2},  {"both.mov", 3, 1000, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " options " + std::to_string(c.options));
    const long movie = Open(Fixture(c.file));
    ASSERT_NE(movie, 0);
    const std::string target = PathInRoot(std::string("flat-") + c.file);
    CText path(HFSPath(target));
    EXPECT_EQ(Call("TL_FlattenMovie", {movie, path, c.options}), 0);
    Free(movie);
    // Options 1 and 3 compress the movie atom, which comes first: 'moov' holding 'cmov'.
    EXPECT_EQ(Bytes(target).substr(4, 12).substr(8), (c.options & 1) ? "cmov" : "mvhd");
    const long flat = Open(target);
    ASSERT_NE(flat, 0);
    EXPECT_EQ(Duration(flat), c.duration);
    EXPECT_EQ(TrackCount(flat), c.tracks);
    Free(flat);
    std::filesystem::remove(target);
  }
}

// Option 2 writes the enabled tracks only; without it a disabled track is written too.
TEST_F(MovieFiles, FlattenOption2KeepsTheActiveTracksOnly) {
  const struct {
    long options, tracks;
  } cases[] = {{0, 2}, {2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const long movie = Open(Fixture("both.mov"));
    ASSERT_NE(movie, 0);
    ASSERT_EQ(Call("TL_SetTrackEnabled", {movie, 1L, 0L}), 0);
    const std::string target = PathInRoot("active.mov");
    EXPECT_EQ(Call("TL_FlattenMovie", {movie, HFSPath(target), c.options}), 0);
    Free(movie);
    const long flat = Open(target);
    ASSERT_NE(flat, 0);
    EXPECT_EQ(TrackCount(flat), c.tracks);
    Free(flat);
    std::filesystem::remove(target);
  }
}

// The save dialogs the file commands show when no path is given: a new movie file asks with
// "Save movie as:" and "Untitled.mov", a flattened movie with an empty prompt and name.
TEST_F(MovieFiles, SaveDialogsAskWithTheirPromptAndName) {
  TLNav_QueueSaveAs(Root().c_str(), "one.mov", false);
  CText first("");
  ASSERT_EQ(Call("TL_NewMovieFile", {first}), 0);
  const long dialog = TLNav_DialogCount() - 1;
  char text[256];
  ASSERT_EQ(TLNav_ShownTitle(dialog, text, sizeof text), noErr);
  EXPECT_STREQ(text, "Save movie as:");
  ASSERT_EQ(TLNav_ShownFileName(dialog, text, sizeof text), noErr);
  EXPECT_STREQ(text, "Untitled.mov");
  EXPECT_EQ(TLNav_ShownFileType(dialog), OSType('MooV'));

  const long movie = Open(Fixture("sound.mov"));
  TLNav_QueueSaveAs(Root().c_str(), "two.mov", false);
  CText second("");
  ASSERT_EQ(Call("TL_FlattenMovie", {movie, second, 0}), 0);
  Free(movie);
  const long flatten = TLNav_DialogCount() - 1;
  ASSERT_EQ(TLNav_ShownTitle(flatten, text, sizeof text), noErr);
  EXPECT_STREQ(text, "");
  ASSERT_EQ(TLNav_ShownFileName(flatten, text, sizeof text), noErr);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(std::filesystem::exists(PathInRoot("two.mov")));
}

TEST_F(MovieFiles, AFlattenCancelledInItsProgressAnswersUserCancelAndKeepsTheOldFile) {
  const std::string target = PathInRoot("kept.mov");
  std::filesystem::copy_file(Fixture("sound.mov"), target);
  const std::string before = Bytes(target);
  const long movie = Open(Fixture("both.mov"));
  ASSERT_NE(movie, 0);
  EventRecord commandPeriod = {};
  commandPeriod.what = keyDown;
  commandPeriod.message = '.';
  commandPeriod.modifiers = cmdKey;
  host.PostEvent(host.CurrentProcess(), commandPeriod);
  CText path(HFSPath(target));
  EXPECT_EQ(Call("TL_FlattenMovie", {movie, path, 0}), userCanceledErr);
  EXPECT_TRUE(Bytes(target) == before) << "the file being replaced is untouched";

  // The save dialog cancelled.
  CText empty("");
  EXPECT_EQ(Call("TL_FlattenMovie", {movie, empty, 0}), userCanceledErr);
  Free(movie);
}

TEST_F(MovieFiles, TestMovieFileTellsTheTypeAndWhetherItMustBeConverted) {
  std::ofstream(PathInRoot("notes.txt")) << "some text";
  std::ofstream(PathInRoot("blob.xyz")) << "no type";
  std::ofstream(PathInRoot("tone.aif")) << "FORM";
  // Files whose names and types say nothing: their first bytes show what they hold.
  std::filesystem::copy_file(Fixture("video.mov"), PathInRoot("clip"));
  std::ofstream(PathInRoot("noise"), std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
  // A PICT file: its 512-byte header, the size word and frame, the version opcode.
  std::ofstream(PathInRoot("drawing"), std::ios::binary)
      << std::string(512, '\0') + std::string("\0\x20\0\0\0\0\0\x10\0\x10\0\x11\x02\xFF\0\xFF", 16);
  // A type that no importer takes: the name's extension finds the importer.
  std::ofstream(PathInRoot("typed.wav")) << "data";
  FSSpec typed;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(PathInRoot("typed.wav").c_str(), &typed), noErr);
  FInfo typedInfo;
  ASSERT_EQ(FSpGetFInfo(&typed, &typedInfo), noErr);
  typedInfo.fdType = 'zzzz';
  ASSERT_EQ(FSpSetFInfo(&typed, &typedInfo), noErr);
  // An AIFF importer that cannot import in place, found before the built-in one.
  const ComponentDescription copying = {MovieImportType, 'AIFF', 'test', canMovieImportFiles, 0};
  ASSERT_NE(TLQT_RegisterTestComponent(&copying, nullptr, nullptr, nullptr, 0), nullptr);
  const struct {
    const char* label;
    std::string path;
    long answer;
    const char* type;
    long mustConvert;
  } cases[] = {
      {"a movie file", HFSPath(Fixture("video.mov")), 0, "MooV", 0},
      {"a text file", HFSPath(PathInRoot("notes.txt")), 0, "TEXT", 0},
      {"a sound file whose importer copies the data", HFSPath(PathInRoot("tone.aif")), 0, "AIFF", 1},
      {"a movie file without an extension", HFSPath(PathInRoot("clip")), 0, "MooV", 0},
      {"a WAVE file without an extension", HFSPath(PathInRoot("noise")), 0, "WAVE", 0},
      {"a PICT file without an extension", HFSPath(PathInRoot("drawing")), 0, "PICT", 0},
      {"a type no importer takes, an extension one does", HFSPath(PathInRoot("typed.wav")), 0, "wav ", 0},
      {"a file of no type", HFSPath(PathInRoot("blob.xyz")), cantFindHandler, "", 0},
      {"an absent file", HFSPath(PathInRoot("absent.mov")), fnfErr, "", 0},
      {"the open dialog cancelled", "", userCanceledErr, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CText path(c.path);
    CString type("old");
    CLongint mustConvert(7);
    EXPECT_EQ(Call("TL_TestMovieFile", {path, type, mustConvert}), c.answer);
    EXPECT_EQ(type.Text(), c.type);
    EXPECT_EQ(mustConvert.Long(), c.mustConvert);
    EXPECT_EQ(path.Text(), c.path);
  }
  // What the test finds a movie, the plug-in opens.
  CLongint movie;
  EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, HFSPath(PathInRoot("clip"))}), 0);
  Free(movie.Long());
  // An empty path asks for the file and writes the chosen one back.
  TLNav_QueueChoosePath(Fixture("sound.mov").c_str());
  CText path("");
  CString type;
  CLongint mustConvert(7);
  EXPECT_EQ(Call("TL_TestMovieFile", {path, type, mustConvert}), 0);
  EXPECT_EQ(path.Text(), HFSPath(Fixture("sound.mov")));
  EXPECT_EQ(type.Text(), "MooV");
}

TEST_F(MovieFiles, FilesWithNamesUpTo31BytesAreReplacedThroughTheirTemporarySibling) {
  const long source = Open(Fixture("video.mov"));
  ASSERT_NE(source, 0);
  for (size_t length : {20u, 21u, 26u, 31u}) {
    const std::string name = std::string(length - 4, 'n') + ".mov";
    SCOPED_TRACE(name);
    const std::string target = PathInRoot(name);
    std::ofstream(target) << "an old file";
    ASSERT_EQ(Call("TL_NewMovieFile", {HFSPath(target)}), 0);
    long movie = Open(target);
    EXPECT_EQ(Duration(movie), 0);
    Free(movie);
    ASSERT_EQ(Call("TL_FlattenMovie", {source, HFSPath(target), 0}), 0);
    movie = Open(target);
    EXPECT_EQ(Duration(movie), 1000);
    Free(movie);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(Root()))
      if (entry.path().filename().string().find(".part") != std::string::npos) left.push_back(entry.path());
    EXPECT_TRUE(left.empty()) << left.front();
  }
  Free(source);
}

TEST_F(MovieFiles, DotDotInAMoviePathIsANameAndOnlyAnEmptyComponentGoesUp) {
  std::filesystem::create_directories(PathInRoot("a/b"));
  std::filesystem::copy_file(Fixture("video.mov"), PathInRoot("a/victim.mov"));
  const std::string a = HFSPath(PathInRoot("a"));
  const std::string before = Bytes(PathInRoot("a/victim.mov"));
  for (const std::string& path : {a + ":b:..:victim.mov", a + ":b:.:..:victim.mov", a + ":.:victim.mov"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Call("TL_DeleteMovieFile", {path}), dirNFErr);
    CLongint movie;
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), dirNFErr);
    EXPECT_EQ(movie.Long(), 0);
    CString type;
    CLongint mustConvert;
    EXPECT_EQ(Call("TL_TestMovieFile", {path, type, mustConvert}), dirNFErr);
  }
  CLongint passwd;
  EXPECT_EQ(Call("TL_NewMovieFromFile", {passwd, "Macintosh HD:tmp:..:etc:passwd"}), dirNFErr);
  EXPECT_TRUE(Bytes(PathInRoot("a/victim.mov")) == before);

  // "::" is the way up; a new file named ".." is made as a name of its own.
  const long movie = Open(PathInRoot("a/b/../victim.mov"));
  EXPECT_EQ(Duration(movie), 1000);
  Free(movie);
  CText made(a + ":b:..");
  ASSERT_EQ(Call("TL_NewMovieFile", {made}), 0);
  EXPECT_EQ(made.Text(), a + ":b:..");
  EXPECT_TRUE(std::filesystem::is_regular_file(PathInRoot("a/b/\xE2\x80\xA5")));
  EXPECT_EQ(Call("TL_DeleteMovieFile", {a + ":b:.."}), 0);
  EXPECT_EQ(Call("TL_DeleteMovieFile", {a + ":b::victim.mov"}), 0);
  EXPECT_FALSE(std::filesystem::exists(PathInRoot("a/victim.mov")));
}

TEST_F(MovieFiles, AMoviePathNamingANamedPipeAnswersAnErrorWithoutWaiting) {
  const std::string pipe = PathInRoot("pipe.mov");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  tltest::CPipeWatchdog watchdog({pipe});
  CLongint movie;
  EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, HFSPath(pipe)}), notAFileErr);
  EXPECT_EQ(movie.Long(), 0);
  EXPECT_FALSE(watchdog.Fired()) << "the command waited in open on the pipe";
  EXPECT_EQ(TLFS_OpenForkCount(), 0);
}

TEST_F(MovieFiles, AMovieWhoseForksAnotherProgramWroteStaysAMovie) {
  auto testedType = [&](const std::string& posixPath) {
    CString type;
    CLongint mustConvert(7);
    EXPECT_EQ(Call("TL_TestMovieFile", {HFSPath(posixPath), type, mustConvert}), 0) << posixPath;
    return type.Text();
  };
  // A resource fork written into a movie that had no Finder information: its type still
  // follows its extension.
  const std::string forked = PathInRoot("forked.mov");
  std::filesystem::copy_file(Fixture("video.mov"), forked);
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(forked.c_str(), &theSpec), noErr);
  FSpCreateResFile(&theSpec, 'TVOD', 'MooV', 0);
  ASSERT_EQ(ResError(), noErr);
  ASSERT_TRUE(std::filesystem::exists(PathInRoot("._forked.mov")));
  EXPECT_EQ(testedType(forked), "MooV");
  long movie = Open(forked);
  EXPECT_EQ(Duration(movie), 1000);
  Free(movie);

  // A side file whose resource fork lies across its Finder information (which says 'TEXT') is
  // damaged: it is not believed, and the movie opens.
  const std::string damaged = PathInRoot("damaged.mov");
  std::filesystem::copy_file(Fixture("video.mov"), damaged);
  std::string side(86, '\0');
  const unsigned char header[] = {0, 5, 0x16, 7, 0, 2, 0, 0};
  side.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
  const unsigned char entries[] = {0, 2,                                          // two entries:
                                   0, 0, 0, 9, 0, 0, 0, 50, 0, 0, 0, 32,  // Finder info
                                   0, 0, 0, 2, 0, 0, 0, 60, 0, 0, 0, 8};  // resource fork
  side.replace(24, sizeof entries, reinterpret_cast<const char*>(entries), sizeof entries);
  side.replace(50, 8, "TEXTttxt");
  std::ofstream(PathInRoot("._damaged.mov"), std::ios::binary) << side;
  EXPECT_EQ(testedType(damaged), "MooV");
  movie = Open(damaged);
  EXPECT_EQ(Duration(movie), 1000);
  Free(movie);
  EXPECT_TRUE(Bytes(PathInRoot("._damaged.mov")) == side);
}

TEST_F(MovieFiles, DeleteMovieFileRemovesTheFile) {
  const std::string target = PathInRoot("gone.mov");
  ASSERT_EQ(Call("TL_NewMovieFile", {HFSPath(target)}), 0);
  ASSERT_TRUE(std::filesystem::exists(target));
  CText path(HFSPath(target));
  EXPECT_EQ(Call("TL_DeleteMovieFile", {path}), 0);
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(path.Text(), HFSPath(target));
  EXPECT_EQ(Call("TL_DeleteMovieFile", {HFSPath(target)}), fnfErr);
  EXPECT_EQ(Call("TL_DeleteMovieFile", {""}), nsvErr) << "an empty path asks nothing";
}

// A movie file that a live movie reads is busy: while movie A is open from X, flattening another
// movie onto X, making a new movie file at X and deleting X answer -47 (fBsyErr) and leave X
// byte for byte as it was, and A still reads its samples (the tone's level); once A is freed,
// each of them succeeds.
TEST_F(MovieFiles, AFileAMovieReadsCannotBeReplacedOrDeletedUntilTheMovieIsFreed) {
  const std::string x = PathInRoot("x.mov");
  std::filesystem::copy_file(Fixture("sound.mov"), x);
  const std::string before = Bytes(x);
  const long a = Open(x);
  const long other = Open(Fixture("video.mov"));
  ASSERT_NE(a, 0);
  ASSERT_NE(other, 0);
  auto level = [&]() {
    EXPECT_EQ(Call("TL_SetCurrentTime", {a, 100}), 0);
    CLongint session;
    CString mix("momx");
    EXPECT_EQ(Call("TL_StartVolumeMeteringSession", {session, a, mix}), 0);
    CRealArray levels, peaks;
    EXPECT_EQ(Call("TL_GetVolumeLevels", {session.Long(), levels, peaks}), 0);
    EXPECT_EQ(Call("TL_EndVolumeMeteringSession", {session}), 0);
    return levels.Size() > 0 ? levels.At(1).AsReal() : -1;
  };
  const double heard = level();
  ASSERT_GT(heard, 0) << "the tone is heard";
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Root())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> files = listing();
  const struct {
    const char* label;
    std::function<long()> call;
  } attempts[] = {
      {"flattening another movie onto it", [&] { return Call("TL_FlattenMovie", {other, HFSPath(x), 0}); }},
      {"a new movie file in its place", [&] { return Call("TL_NewMovieFile", {HFSPath(x)}); }},
      {"deleting it", [&] { return Call("TL_DeleteMovieFile", {HFSPath(x)}); }},
  };
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(attempt.label);
    EXPECT_EQ(attempt.call(), fBsyErr);
    EXPECT_TRUE(Bytes(x) == before) << "the file is as it was";
    EXPECT_EQ(level(), heard) << "the movie still reads its samples";
  }
  EXPECT_EQ(listing(), files) << "nothing left beside it";

  // Once the movie is freed, the file is free too.
  Free(a);
  for (const auto& attempt : attempts) {
    SCOPED_TRACE(attempt.label);
    EXPECT_EQ(attempt.call(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(x));
  Free(other);
  EXPECT_EQ(TLFS_OpenForkCount(), 0) << "every file a movie read is closed with it";
}

}  // namespace
