// Making and freeing movies and reading or changing their movie-wide properties, as 4D code
// calls the commands. Fixture values are those of tests/fixtures/movies/expected.txt (every
// fixture's movie time scale is 1000).
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "Movies.h"
#include "Navigation.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

// The fixture's path without links or "..", as the file system gives it back.
std::string Fixture(const std::string& name) {
  // weakly_canonical accepts a path whose last parts do not exist, where canonical would throw. A
  // misspelt fixture name therefore shows up as a wrong answer from the opening command, with the
  // name in the message.
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

class MovieCommands : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  // The order matters. The base class shuts the host down first, then the movies still alive are
  // counted, and only then is the toolbox reset, so that the reset cannot change the count being
  // checked.
  void TearDown() override {
    tltest::CHostTest::TearDown();
    TLMem_FailAllocation(0);
    EXPECT_EQ(TLQT_LiveMovieCount(), 0) << "shutting the plug-in down disposes of every movie";
    TLQT_Reset();
  }

  // Opens a fixture; the test fails unless it opens.
  long Open(const std::string& name) {
    CLongint movie;
    CText path(CommandPath(Fixture(name)));
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failure the
    // caller goes on with whatever reference was written, so later failures of the same test may
    // only be consequences.
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0) << name;
    EXPECT_NE(movie.Long(), 0) << name;
    return movie.Long();
  }
  // Takes the reference by value. TL_FreeMovie writes 0 into its own variable, here the local one,
  // so the caller's long keeps the old number, which the test of dead references needs.
  void Free(long reference) {
    CLongint movie(reference);
    EXPECT_EQ(Call("TL_FreeMovie", {movie}), 0);
  }
  long GetLong(const char* getter, long movie) {
    // No test here expects -7, so a getter that answers 0 without writing its output is noticed by
    // the caller's comparison.
    CLongint value(-7);
    EXPECT_EQ(Call(getter, {movie, value}), 0) << getter;
    return value.Long();
  }
};

// Durations are in units of the time scale: with 1000 units a second, 500 is half a second and
// 2000 two seconds. The three files expected to be 500 long also answer 0 x 0 as their size.
TEST_F(MovieCommands, EveryFixtureOpensWithItsScaleDurationAndSizeAndIsFreed) {
  const struct {
    const char* file;
    long duration;
    double width, height;
  } cases[] = {
      {"video.mov", 1000, 160, 120}, {"sound.mov", 500, 0, 0},    {"both.mov", 1000, 96, 64},
      {"rotated.mov", 1000, 120, 160}, {"late.mov", 2000, 160, 120}, {"co64.mov", 1000, 160, 120},
      {"tagged.mov", 500, 0, 0},     {"dated.mov", 500, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string fullPath = CommandPath(Fixture(c.file));
    CLongint movie(99);
    CText path(fullPath);
    ASSERT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0);
    ASSERT_NE(movie.Long(), 0);
    EXPECT_EQ(path.Text(), fullPath) << "the file's full path is written back";
    EXPECT_EQ(GetLong("TL_GetTimeScale", movie.Long()), 1000);
    EXPECT_EQ(GetLong("TL_GetDuration", movie.Long()), c.duration);
    CReal width(-1), height(-1);
    EXPECT_EQ(Call("TL_GetMovieDimensions", {movie, width, height}), 0);
    EXPECT_DOUBLE_EQ(width.Real(), c.width);
    EXPECT_DOUBLE_EQ(height.Real(), c.height);
    EXPECT_EQ(GetLong("TL_IsVRMovie", movie.Long()), 0);
    // Exactly one live movie in each pass also shows that the pass before left none behind.
    EXPECT_EQ(TLQT_LiveMovieCount(), 1);

    // Called directly and not through Free(), because the test must see the command clear the
    // caller's own variable.
    EXPECT_EQ(Call("TL_FreeMovie", {movie}), 0);
    EXPECT_EQ(movie.Long(), 0);
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    // The first call set the variable to 0, so this second call passes 0, not the old address, and
    // must be refused without changing the variable.
    EXPECT_EQ(Call("TL_FreeMovie", {movie}), -2010) << "freeing twice";
    EXPECT_EQ(movie.Long(), 0);
  }
}

TEST_F(MovieCommands, NewEmptyMovieDialogsAndOpeningErrors) {
  {
    SCOPED_TRACE("the path of the single character of code 1: a new empty movie");
    CLongint movie;
    CText path(std::string(1, '\x01'));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0);
    ASSERT_NE(movie.Long(), 0);
    EXPECT_EQ(path.Text(), std::string(1, '\x01'));
    EXPECT_EQ(GetLong("TL_GetDuration", movie.Long()), 0);
    // An empty movie has no duration but still needs a positive scale, since code that turns a
    // duration into seconds divides by it. The exact value is left open.
    EXPECT_GT(GetLong("TL_GetTimeScale", movie.Long()), 0);
    Free(movie.Long());
  }

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a command opens it. The cut movie below depends on the same thing.
  std::ofstream(PathInRoot("notes.txt")) << "not a movie";
  std::ifstream whole(Fixture("video.mov"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  std::ofstream(PathInRoot("cut.mov"), std::ios::binary) << bytes.substr(0, 40);
  // The negative numbers are Mac OS result codes: -128 is userCanceledErr, -43 fnfErr and -120
  // dirNFErr. The two absent paths differ in one thing: the first one's folder exists, while
  // "nowhere" is not created, so the folder is what cannot be found.
  const struct {
    const char* label;
    std::string path;
    long answer;
  } cases[] = {
      {"empty path: the open dialog, cancelled", "", -128},
      {"absent file", CommandPath(PathInRoot("absent.mov")), -43},
      {"absent folder", CommandPath(PathInRoot("nowhere/absent.mov")), -120},
      {"a text file", CommandPath(PathInRoot("notes.txt")), noMovieFound},
      {"a movie file cut after 40 bytes", CommandPath(PathInRoot("cut.mov")), noMovieFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts at a number other than 0, so that the check below proves the failing command cleared
    // it. The path, in contrast, must come back as it was given.
    CLongint movie(1234);
    CText path(c.path);
    const long answer = Call("TL_NewMovieFromFile", {movie, path});
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(movie.Long(), 0);
    EXPECT_EQ(path.Text(), c.path);
  }
  EXPECT_EQ(TLQT_LiveMovieCount(), 0);
}

// An empty path asks for the movie with the open dialog, and the chosen path is written back.
TEST_F(MovieCommands, EmptyPathAsksForTheMovie) {
  const std::string chosen = PathInRoot("chosen.mov");
  std::ifstream source(Fixture("video.mov"), std::ios::binary);
  std::ofstream(chosen, std::ios::binary) << source.rdbuf();
  // The choice has to be queued before the command is called, because the dialog opens and is
  // answered inside that call.
  TLNav_QueueChoosePath(chosen.c_str());
  CLongint movie(0);
  CText path("");
  ASSERT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0);
  ASSERT_NE(movie.Long(), 0);
  EXPECT_EQ(path.Text(), CommandPath(chosen));
  EXPECT_EQ(GetLong("TL_GetTimeScale", movie.Long()), 1000);
  Free(movie.Long());
}

// An empty URL asks for it with the URL dialog, and the URL typed there is opened and written back.
TEST_F(MovieCommands, EmptyURLAsksForIt) {
  // The fixture's path is absolute and begins with a slash, so the URL gets three slashes: an
  // empty host, then the path.
  const std::string url = "file://" + Fixture("both.mov");
  tlhost::CDialogStep step;
  step.object = "__tl_url_ok";
  step.done = true;
  // The lambda holds its own copy of the URL, so the queued step does not depend on the local
  // variable. A failing ASSERT in it leaves only the lambda; the command below carries on and its
  // own checks report the rest.
  step.action = [url](tlhost::CHostDialog& d) {
    tlhost::CVar* entry = d.Variable("__tl_url_e");
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->Set(tlhost::CValue::Text(url)));
  };
  tlhost::Forms(host).QueueStep(step);
  CLongint movie(0);
  CText text("");
  ASSERT_EQ(Call("TL_NewMovieFromURL", {movie, text}), 0);
  ASSERT_NE(movie.Long(), 0);
  EXPECT_EQ(text.Text(), url);
  Free(movie.Long());
}

TEST_F(MovieCommands, MoviesFromURLs) {
  const std::string url = "file://" + Fixture("both.mov");
  CLongint movie(5);
  CText text(url);
  ASSERT_EQ(Call("TL_NewMovieFromURL", {movie, text}), 0);
  ASSERT_NE(movie.Long(), 0);
  EXPECT_EQ(text.Text(), url);
  EXPECT_EQ(GetLong("TL_GetDuration", movie.Long()), 1000);
  Free(movie.Long());

  // The first two rows match the answers for paths: -128 for a cancelled dialog and -43 for an
  // absent file. A text without a scheme gets a URL error instead of being tried as a file name.
  const struct {
    const char* label;
    std::string url;
    long answer;
  } cases[] = {
      {"empty URL: the URL dialog, cancelled", "", -128},
      {"absent file", "file://" + PathInRoot("absent.mov"), -43},
      {"no scheme", "nothing", urlDataHHTTPURLErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CLongint made(5);
    CText given(c.url);
    EXPECT_EQ(Call("TL_NewMovieFromURL", {made, given}), c.answer);
    EXPECT_EQ(made.Long(), 0);
    EXPECT_EQ(given.Text(), c.url);
  }
  {
    SCOPED_TRACE("no memory for the URL's buffer");
    CLongint made(5);
    CText given(url);
    // Both variables are made before allocations start to fail, and the answer is kept in a local
    // so that allocations work again before any expectation runs. The URL is the one that opened
    // above, so the lack of memory is the only reason left for an error.
    TLMem_FailAllAllocations(true);
    const long answer = Call("TL_NewMovieFromURL", {made, given});
    TLMem_FailAllAllocations(false);
    EXPECT_EQ(answer, memFullErr);
    EXPECT_EQ(made.Long(), 0);
  }
  EXPECT_EQ(TLQT_LiveMovieCount(), 0);
}

// The area field of a movie object in the plug-in, set as a movie area that shows the movie would
// (the object's class is the plug-in's: its type is not checked here).
__attribute__((no_sanitize("vptr"))) void SetArea(long reference, CTavlinArea* area) {
  // A movie reference is the address of the plug-in's object, so a cast is enough to reach it.
  // Nothing is checked here: the reference must be that of a live movie.
  reinterpret_cast<CMovie*>(reference)->fArea = area;
}

// The Movie Toolbox movie of a movie object in the plug-in.
__attribute__((no_sanitize("vptr"))) Movie ToolboxMovie(long reference) {
  return reinterpret_cast<CMovie*>(reference)->fMovie;
}

// A QuickTime VR movie has a QuickTime VR track and names a QuickTime VR controller in its
// 'ctyp' user data item; either alone is not enough.
TEST_F(MovieCommands, IsVRMovieNeedsAVRTrackAndAVRController) {
  const struct {
    const char* what;
    bool vrTrack;
    OSType controller;  // 0: no 'ctyp' item
    long isVR;
  } cases[] = {
      {"VR track and controller", true, 'qtvr', 1}, {"panorama controller", true, 'STpn', 1},
      {"object controller", true, 'stna', 1},       {"no controller named", true, 0, 0},
      {"the standard controller", true, 'std ', 0}, {"no VR track", false, 'qtvr', 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLongint movie;
    ASSERT_EQ(Call("TL_NewMovieFromFile", {movie, std::string(1, '\x01')}), 0);
    CLongint track;
    // The row without a VR track still gets a video track, so its movie is not empty and differs
    // from the first row only in the kind of track.
    CString type(c.vrTrack ? "qtvr" : "vide");
    ASSERT_EQ(Call("TL_AddTrack", {movie, track, type}), 0);
    if (c.controller != 0) {
      Handle item = NewHandle(4);
      // Stores the code with its highest byte first, whatever the machine's byte order. For
      // 'qtvr', 0x71747672, the shifts 24, 16, 8 and 0 give q, t, v and r.
      for (int i = 0; i < 4; ++i) (*item)[i] = char(c.controller >> (24 - 8 * i));
      ASSERT_EQ(AddUserData(GetMovieUserData(ToolboxMovie(movie.Long())), item, 'ctyp'), noErr);
      DisposeHandle(item);
    }
    EXPECT_EQ(GetLong("TL_IsVRMovie", movie.Long()), c.isVR);
    Free(movie.Long());
  }
}

// A movie object whose Movie Toolbox movie is gone: the commands answer the Movie Toolbox's error
// (-2010 from the toolbox itself) and write their cleared outputs.
TEST_F(MovieCommands, MovieToolboxErrorsAreAnswered) {
  const long reference = Open("video.mov");
  // Gives the movie a rate other than 0, so that the 0.0 read after the disposal is a cleared
  // output and not the value set here.
  ASSERT_EQ(Call("TL_SetPreferredRate", {reference, 1.5}), 0);
  // Disposes of the toolbox's movie behind the plug-in's back. The plug-in's object stays alive,
  // so its reference still counts as valid and the error has to come from the toolbox call.
  DisposeMovie(ToolboxMovie(reference));
  CReal rate(-1);
  EXPECT_EQ(Call("TL_GetPreferredRate", {reference, rate}), invalidMovie);
  EXPECT_EQ(rate.Real(), 0.0);
  CLongint volume(-1);
  EXPECT_EQ(Call("TL_GetPreferredVolume", {reference, volume}), invalidMovie);
  EXPECT_EQ(volume.Long(), 0);
  EXPECT_EQ(Call("TL_SetPreferredRate", {reference, 2.0}), invalidMovie);
  CLongint scale(-1);
  EXPECT_EQ(Call("TL_GetTimeScale", {reference, scale}), invalidMovie);
  // Freeing must still answer 0 although the toolbox movie has already gone; otherwise the object
  // could not be got rid of.
  Free(reference);
}

TEST_F(MovieCommands, AMovieShownInAnAreaIsNotFreed) {
  const long reference = Open("video.mov");
  // Any pointer other than null marks the movie as shown. The object's own address is used and is
  // no real area, so the command has to refuse without treating it as one.
  SetArea(reference, reinterpret_cast<CTavlinArea*>(reference));
  CLongint movie(reference);
  EXPECT_EQ(Call("TL_FreeMovie", {movie}), -29100);
  EXPECT_EQ(movie.Long(), reference);
  EXPECT_EQ(TLQT_LiveMovieCount(), 1);
  // Without this the next TL_FreeMovie would be refused as well, and the movie would stay alive.
  SetArea(reference, nullptr);
  EXPECT_EQ(Call("TL_FreeMovie", {movie}), 0);
  EXPECT_EQ(movie.Long(), 0);
}

// Every command on a movie refuses a reference that is not a live movie and clears its outputs.
TEST_F(MovieCommands, EveryMovieCommandRefusesReferencesThatAreNotLiveMovies) {
  // One letter per parameter after the movie: i longint in, r real in, L longint out, R real
  // out, D date out, T time out.
  const struct {
    const char* command;
    const char* params;
  } commands[] = {
      {"TL_IsVRMovie", "L"},           {"TL_GetMovieDimensions", "RR"},   {"TL_SetSoundVolume", "i"},
      {"TL_GetSoundVolume", "L"},      {"TL_GetRate", "R"},               {"TL_SetSelection", "ii"},
      {"TL_GetSelection", "LL"},       {"TL_SetActiveSegment", "ii"},     {"TL_GetActiveSegment", "LL"},
      {"TL_GetMovieCreationTime", "DT"}, {"TL_GetMovieModificationTime", "DT"}, {"TL_GetTimeScale", "L"},
      {"TL_GetDuration", "L"},         {"TL_SetCurrentTime", "i"},        {"TL_GetCurrentTime", "L"},
      {"TL_SetPreferredVolume", "i"},  {"TL_GetPreferredVolume", "L"},    {"TL_SetPreferredRate", "r"},
      {"TL_GetPreferredRate", "R"},    {"TL_SetPreviewTime", "ii"},       {"TL_GetPreviewTime", "LL"},
      {"TL_SetPosterTime", "i"},       {"TL_GetPosterTime", "L"},
  };
  // Both open at once, so that the freed object's address is not the live one's.
  const long freed = Open("sound.mov");
  const long live = Open("video.mov");
  Free(freed);
  // Its address is readable memory that holds no movie, so a reference has to be recognised by
  // more than being other than 0 or pointing at something.
  CLongint hostVariable;
  const struct {
    const char* label;
    long reference;
  } references[] = {
      {"0", 0},
      {"freed", freed},
      {"a number", 12345},
      {"another object's address", reinterpret_cast<long>(&hostVariable)},
  };
  // Four references times 23 commands make 92 calls. The trace names the command and the
  // reference, since the expectations are the same for all of them.
  for (const auto& r : references) {
    for (const auto& c : commands) {
      SCOPED_TRACE(testing::Message() << c.command << " on " << r.label);
      // The arguments refer to these variables, which are read again after the call. Holding each
      // through a pointer keeps its address fixed while the vector grows.
      std::vector<std::unique_ptr<CVar>> outputs;
      std::vector<CArg> args = {CArg(r.reference)};
      // Builds the argument list from the letters: "ii" gives the reference, 256 and 256, while
      // "DT" gives the reference, a date and a time. Each output starts at a value other than
      // zero, so one left untouched is noticed.
      for (const char* p = c.params; *p; p++) {
        switch (*p) {
          case 'i': args.emplace_back(256L); break;
          case 'r': args.emplace_back(2.0); break;
          case 'L': outputs.emplace_back(new CLongint(77)); break;
          case 'R': outputs.emplace_back(new CReal(7.5)); break;
          case 'D': outputs.emplace_back(new CDate(2, 3, 2004)); break;
          case 'T': outputs.emplace_back(new CTime(3600)); break;
        }
        // Capital letters are outputs: the switch has just made the variable, and here it joins
        // the arguments in the same order.
        if (*p >= 'A' && *p <= 'Z') args.emplace_back(*outputs.back());
      }
      EXPECT_EQ(host.Call(c.command, args), -2010);
      for (const auto& out : outputs) {
        // Both questions are put to every output, whatever its type. The number shows a 77, 7.5 or
        // 3600 left behind; the sum shows a date left behind, which would give 2009.
        EXPECT_EQ(out->Get().AsReal(), 0.0);
        EXPECT_EQ(out->Date().day + out->Date().month + out->Date().year, 0);
      }
    }
  }
  // The live movie was left alone by all that.
  EXPECT_EQ(GetLong("TL_GetCurrentTime", live), 0);
  EXPECT_EQ(GetLong("TL_GetPreferredVolume", live), 256);
  Free(live);
}

TEST_F(MovieCommands, SettersAndGettersRoundTrip) {
  const long movie = Open("video.mov");  // duration 1000
  // The rows run in order on one movie, each setter followed at once by its getter. Volumes keep
  // their low 16 bits, read as a signed number: 0x10100 becomes 0x0100, which is 256; 0x20040
  // becomes 0x0040, which is 64; and -256 is 0xFF00, which reads back as -256.
  const struct {
    const char* setter;
    std::vector<double> given;
    const char* getter;
    std::vector<double> read;  // the getter's outputs
  } cases[] = {
      {"TL_SetCurrentTime", {500}, "TL_GetCurrentTime", {500}},
      {"TL_SetCurrentTime", {5000}, "TL_GetCurrentTime", {1000}},  // clamped to the duration
      {"TL_SetCurrentTime", {0}, "TL_GetCurrentTime", {0}},
      {"TL_SetSoundVolume", {128}, "TL_GetSoundVolume", {128}},
      {"TL_SetSoundVolume", {-256}, "TL_GetSoundVolume", {-256}},      // muted: sign-extended
      {"TL_SetSoundVolume", {0x10100}, "TL_GetSoundVolume", {256}},    // 16 bits used
      {"TL_SetPreferredVolume", {-128}, "TL_GetPreferredVolume", {-128}},
      {"TL_SetPreferredVolume", {0x20040}, "TL_GetPreferredVolume", {64}},
      {"TL_SetPreferredRate", {1.5}, "TL_GetPreferredRate", {1.5}},
      {"TL_SetPreferredRate", {-0.25}, "TL_GetPreferredRate", {-0.25}},
      {"TL_SetSelection", {100, 200}, "TL_GetSelection", {100, 200}},
      {"TL_SetActiveSegment", {100, 300}, "TL_GetActiveSegment", {100, 300}},
      {"TL_SetActiveSegment", {-1, 0}, "TL_GetActiveSegment", {-1, 0}},  // the whole movie
      {"TL_SetPreviewTime", {200, 300}, "TL_GetPreviewTime", {200, 300}},
      {"TL_SetPosterTime", {400}, "TL_GetPosterTime", {400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setter << " " << c.given[0]);
    std::vector<CArg> args = {CArg(movie)};
    for (double v : c.given) {
      // The table holds every number as a double, but only the rate is a real parameter. The
      // others are passed as longints, as 4D code would pass them.
      if (std::string(c.setter) == "TL_SetPreferredRate")
        args.emplace_back(v);
      else
        args.emplace_back(long(v));
    }
    EXPECT_EQ(host.Call(c.setter, args), 0);
    std::vector<std::unique_ptr<CVar>> outputs;
    std::vector<CArg> out = {CArg(movie)};
    const bool real = std::string(c.getter) == "TL_GetPreferredRate";
    for (size_t i = 0; i < c.read.size(); i++) {
      // The cast gives both branches one type, since pointers to two sibling classes have no
      // common type of their own. No row expects the starting 99.
      outputs.emplace_back(real ? static_cast<CVar*>(new CReal(99)) : new CLongint(99));
      out.emplace_back(*outputs.back());
    }
    EXPECT_EQ(host.Call(c.getter, out), 0);
    // Exact comparison works for the rates too: 1.5 and -0.25 have exact values in the toolbox's
    // 16.16 fixed point numbers, 0x18000 and -0x4000.
    for (size_t i = 0; i < c.read.size(); i++) EXPECT_DOUBLE_EQ(outputs[i]->Get().AsReal(), c.read[i]);
  }
  CReal rate(9);
  // The preferred rate is still -0.25 from the table, so the 0 shows that this command reads the
  // current rate and not the preferred one.
  EXPECT_EQ(Call("TL_GetRate", {movie, rate}), 0);
  EXPECT_EQ(rate.Real(), 0.0) << "not playing";
  Free(movie);
}

TEST_F(MovieCommands, CreationAndModificationTimesAreADateAndATimeOfDay) {
  // The time is in seconds since midnight: 15:09:26 is 54000 + 540 + 26 = 54566. A header time of
  // 0 gives 1 January 1904 at midnight, where the Mac OS clock begins.
  const struct {
    const char* file;
    int day, month, year;
    long time;
  } cases[] = {
      {"dated.mov", 14, 3, 2007, 15 * 3600 + 9 * 60 + 26},
      {"video.mov", 1, 1, 1904, 0},  // no time in the movie header
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const long movie = Open(c.file);
    for (const char* command : {"TL_GetMovieCreationTime", "TL_GetMovieModificationTime"}) {
      SCOPED_TRACE(command);
      // Both variables start at values that no row expects, so a command that wrote only one of
      // them would fail.
      CDate date(9, 9, 1999);
      CTime time(99);
      EXPECT_EQ(Call(command, {movie, date, time}), 0);
      EXPECT_EQ(date.Date().day, c.day);
      EXPECT_EQ(date.Date().month, c.month);
      EXPECT_EQ(date.Date().year, c.year);
      EXPECT_EQ(time.Long(), c.time);
    }
    Free(movie);
  }
}

}  // namespace
