// The track commands as 4D code calls them, on the movie fixtures (tests/fixtures/movies,
// expected.txt: every fixture's movie time scale is 1000).
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "Movies.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

// Runs the track commands through the host's Call against fixtures and new movies, and reads the
// effect back through the matching get command, the movie's dimensions or, for what the commands
// do not show, the Movie Toolbox by way of TrackOf. A movie is the reference Open answers, and a
// track is its id in that movie. Get, Ids and MovieSize fail the test if their command answers an
// error, so a test that expects an error uses Call itself. The toolbox state is reset in Configure
// and again after the plug-in has shut down, when no movie may be left.
std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

class TrackCommands : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0) << "shutting the plug-in down disposes of every movie";
    TLQT_Reset();
  }

  // An empty name sends the path \x01, for which the command makes a new movie without tracks.
  long Open(const std::string& name) {
    CLongint movie;
    CText path(name.empty() ? std::string(1, '\x01') : CommandPath(Fixture(name)));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0) << name;
    EXPECT_NE(movie.Long(), 0) << name;
    return movie.Long();
  }
  long Get(const char* getter, long movie, long track) {
    // A getter that answered 0 without writing would leave -7, which no test here expects.
    CLongint value(-7);
    EXPECT_EQ(Call(getter, {movie, track, value}), 0) << getter;
    return value.Long();
  }
  std::vector<long> Ids(long movie) {
    CLongintArray ids;
    CStringArray types;
    EXPECT_EQ(Call("TL_GetTracks", {movie, ids, types}), 0);
    std::vector<long> out;
    for (long i = 1; i <= ids.Size(); i++) out.push_back(ids.At(i).AsLong());
    return out;
  }
  std::pair<double, double> MovieSize(long movie) {
    CReal width(-1), height(-1);
    EXPECT_EQ(Call("TL_GetMovieDimensions", {movie, width, height}), 0);
    return {width.Real(), height.Real()};
  }
  // The movie object lives in the plug-in, whose type information the test does not link.
  __attribute__((no_sanitize("vptr"))) static Track TrackOf(long movie, long id) {
    // Goes past the commands to the toolbox track, for media and user data they do not give access
    // to.
    return GetMovieTrack(reinterpret_cast<CMovie*>(movie)->fMovie, id);
  }
};

TEST_F(TrackCommands, TracksOfEveryFixtureWithTheirIdsAndTypesInStringOrTextArrays) {
  // The list of types runs parallel to the list of ids. The row with no file name is a new movie,
  // whose lists must both be empty.
  const struct {
    const char* file;
    std::vector<long> ids;
    std::vector<std::string> types;
  } cases[] = {
      {"video.mov", {1}, {"vide"}},          {"sound.mov", {1}, {"soun"}}, {"both.mov", {1, 2}, {"vide", "soun"}},
      {"rotated.mov", {1}, {"vide"}},        {"late.mov", {1}, {"vide"}},  {"co64.mov", {1}, {"vide"}},
      {"tagged.mov", {1}, {"soun"}},         {"", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.file ? c.file : "a new empty movie");
    const long movie = Open(c.file);
    // The sizes 5, 3 and 7 match no row's track count, so each array has to be resized by the
    // command.
    CLongintArray ids(5);
    CStringArray strings(3);
    CTextArray texts(7);
    ASSERT_EQ(Call("TL_GetTracks", {movie, ids, strings}), 0);
    ASSERT_EQ(ids.Size(), (long)c.ids.size());
    ASSERT_EQ(strings.Size(), (long)c.types.size());
    for (size_t i = 0; i < c.ids.size(); i++) {
      EXPECT_EQ(ids.At((long)i + 1).AsLong(), c.ids[i]);
      EXPECT_EQ(strings.At((long)i + 1).AsText(), c.types[i]);
    }
    ASSERT_EQ(Call("TL_GetTracks", {movie, ids, texts}), 0);
    ASSERT_EQ(texts.Size(), (long)c.types.size());
    for (size_t i = 0; i < c.types.size(); i++) {
      EXPECT_EQ(texts.At((long)i + 1).kind, kText);
      EXPECT_EQ(texts.At((long)i + 1).AsText(), c.types[i]);
    }
  }
}

TEST_F(TrackCommands, WrongArrayKindsAnswerMinus50BeforeTheMovieIsChecked) {
  const long movie = Open("both.mov");
  CLongintArray ids(2);
  CStringArray strings(2);
  CRealArray reals(2);
  CTextArray texts(2);
  CLongintArray longints(2);
  // Ids are accepted in a longint array and types in a string or text array. The last row also has
  // reference 0 and still answers -50, not the -2010 of a bad reference, so the array kinds are
  // checked first.
  const struct {
    const char* what;
    CVar* ids;
    CVar* types;
    long movie;
  } cases[] = {
      {"types in a real array", &ids, &reals, movie},
      {"types in a longint array", &ids, &longints, movie},
      {"ids in a real array", &reals, &strings, movie},
      {"ids in a text array", &texts, &strings, movie},
      {"a bad reference with a real array", &ids, &reals, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Call("TL_GetTracks", {c.movie, *c.ids, *c.types}), -50);
    EXPECT_EQ(c.ids->Size(), 2) << "nothing is emptied";
    EXPECT_EQ(c.types->Size(), 2);
  }

  CReal2DArray longMatrix(3, 3);
  // Right shape, wrong element type; flat is the opposite, nine reals in one dimension.
  longMatrix.Retype2D(kLongintArray, 3, 3);
  CRealArray flat(9);
  for (CVar* bad : std::initializer_list<CVar*>{&longMatrix, &flat}) {
    EXPECT_EQ(Call("TL_SetTrackMatrix", {movie, 1L, *bad}), -50);
    EXPECT_EQ(Call("TL_GetTrackMatrix", {movie, 1L, *bad}), -50);
  }
}

TEST_F(TrackCommands, BadReferencesAndUnknownTracksClearOutputsAndChangeNothing) {
  const long movie = Open("both.mov");
  // Each call runs one command on the given movie and track id, checks its own outputs, and
  // returns the answer for the caller to compare.
  struct Command {
    const char* name;
    std::function<long(CHost&, long, long)> call;
  };
  // For a getter with one longint output. It starts at 77 so that a 0 afterwards can only come
  // from the command.
  auto withLong = [](const char* name, bool cleared) {
    return [name, cleared](CHost& h, long m, long id) {
      CLongint out(77);
      const long answer = h.Call(name, {m, id, out});
      if (cleared) {
        EXPECT_EQ(out.Long(), 0) << name;
      }
      return answer;
    };
  };
  // The values handed to setters are ones they accept, so it is the reference or the track that
  // gets refused.
  auto setter = [](const char* name, long value) {
    return [name, value](CHost& h, long m, long id) { return h.Call(name, {m, id, value}); };
  };
  const std::vector<Command> commands = {
      {"TL_SetTrackName", [](CHost& h, long m, long id) { return h.Call("TL_SetTrackName", {m, id, CValue::String("x")}); }},
      {"TL_GetTrackName", [](CHost& h, long m, long id) {
         CString name("old");
         const long answer = h.Call("TL_GetTrackName", {m, id, name});
         EXPECT_EQ(name.Text(), "");
         return answer;
       }},
      {"TL_DeleteTrack", [](CHost& h, long m, long id) { return h.Call("TL_DeleteTrack", {m, id}); }},
      {"TL_SetTrackOffset", setter("TL_SetTrackOffset", 100)},
      {"TL_GetTrackOffset", withLong("TL_GetTrackOffset", true)},
      {"TL_GetTrackDuration", withLong("TL_GetTrackDuration", true)},
      {"TL_SetTrackDimensions", [](CHost& h, long m, long id) { return h.Call("TL_SetTrackDimensions", {m, id, 10.0, 10.0}); }},
      {"TL_GetTrackDimensions", [](CHost& h, long m, long id) {
         CReal w(5), ht(5);
         const long answer = h.Call("TL_GetTrackDimensions", {m, id, w, ht});
         EXPECT_EQ(w.Real(), 0.0);
         EXPECT_EQ(ht.Real(), 0.0);
         return answer;
       }},
      {"TL_SetTrackVolume", setter("TL_SetTrackVolume", 10)},
      {"TL_GetTrackVolume", withLong("TL_GetTrackVolume", true)},
      {"TL_SetTrackMatrix", [](CHost& h, long m, long id) {
         // The identity in the right shape: a wrong array would answer -50 and hide the error
         // looked for here.
         CReal2DArray matrix(3, 3);
         for (long r = 1; r <= 3; r++) matrix.AtPut(r, r, CValue::Real(1));
         return h.Call("TL_SetTrackMatrix", {m, id, matrix});
       }},
      {"TL_GetTrackMatrix", [](CHost& h, long m, long id) {
         // Success would reshape the array to 3 by 3, so a size of 2 shows that a refused call
         // does not touch it.
         CReal2DArray matrix(2, 2);
         const long answer = h.Call("TL_GetTrackMatrix", {m, id, matrix});
         EXPECT_EQ(matrix.Size(), 2) << "the array is left as it was";
         return answer;
       }},
      {"TL_SetTrackLayer", setter("TL_SetTrackLayer", 3)},
      {"TL_GetTrackLayer", withLong("TL_GetTrackLayer", true)},
      {"TL_SetTrackEnabled", setter("TL_SetTrackEnabled", 0)},
      {"TL_GetTrackEnabled", withLong("TL_GetTrackEnabled", true)},
      {"TL_SetTrackGraphicsMode", [](CHost& h, long m, long id) { return h.Call("TL_SetTrackGraphicsMode", {m, id, 36L, 0xFF0000L}); }},
      {"TL_GetTrackGraphicsMode", [](CHost& h, long m, long id) {
         CLongint mode(5), color(5);
         const long answer = h.Call("TL_GetTrackGraphicsMode", {m, id, mode, color});
         EXPECT_EQ(mode.Long(), 0);
         EXPECT_EQ(color.Long(), 0);
         return answer;
       }},
      {"TL_SetTrackUsage", setter("TL_SetTrackUsage", 0)},
      {"TL_GetTrackUsage", withLong("TL_GetTrackUsage", true)},
      {"TL_GetTrackCreationTime", [](CHost& h, long m, long id) {
         // A real date and time go in; the failing command must bring them down to zero, which is
         // no valid date.
         CDate date(1, 2, 2003);
         CTime time(99);
         const long answer = h.Call("TL_GetTrackCreationTime", {m, id, date, time});
         EXPECT_EQ(date.Date().year, 0);
         EXPECT_EQ(time.Long(), 0);
         return answer;
       }},
      {"TL_GetTrackModificationTime", [](CHost& h, long m, long id) {
         CDate date(1, 2, 2003);
         CTime time(99);
         const long answer = h.Call("TL_GetTrackModificationTime", {m, id, date, time});
         EXPECT_EQ(date.Date().day, 0);
         EXPECT_EQ(time.Long(), 0);
         return answer;
       }},
  };
  // The -1 under movie is not passed on: the loop replaces it with the reference of the freed
  // movie, which does not exist yet when the table is built.
  const struct {
    const char* what;
    long movie, track, answer;
  } cases[] = {
      {"reference 0", 0, 1, -2010},
      {"a reference that is no movie", 0x1234, 1, -2010},
      {"a freed movie", -1, 1, -2010},
      {"an unknown track id", movie, 99, -2009},
      {"track id 0", movie, 0, -2009},
  };
  const long freed = Open("video.mov");
  // The command gets its own variable, so freed keeps the stale number whatever the command does
  // to its argument.
  CLongint freeing(freed);
  ASSERT_EQ(Call("TL_FreeMovie", {freeing}), 0);
  for (const auto& c : cases) {
    for (const Command& command : commands) {
      SCOPED_TRACE(std::string(c.what) + ": " + command.name);
      // Every row is run against the whole command list. The first three rows ask for track 1, an
      // ordinary id, so it is the reference that has to be refused.
      EXPECT_EQ(command.call(host, c.movie == -1 ? freed : c.movie, c.track), c.answer);
    }
  }
  EXPECT_EQ(Ids(movie), (std::vector<long>{1, 2})) << "nothing was deleted";
  // The table included deleting, an offset of 100 and disabling; these untouched values show that
  // none of it reached the valid movie.
  EXPECT_EQ(Get("TL_GetTrackOffset", movie, 1), 0);
  EXPECT_EQ(Get("TL_GetTrackEnabled", movie, 2), 1);
  EXPECT_EQ(Call("TL_SetTrackDimensions", {0L, 1L, -1.0, 5.0}), -50) << "a negative width, before the movie";
  EXPECT_EQ(Call("TL_SetTrackDimensions", {movie, 1L, 5.0, -0.5}), -50);
}

TEST_F(TrackCommands, TrackSettingsRoundTrip) {
  const long movie = Open("both.mov");
  // The rows run in order on one movie. Volume and layer keep the low 16 bits as a signed number:
  // 0x1FFFF leaves 0xFFFF, which is -1, and 0x12345 leaves 0x2345, still positive. The offset of
  // 250 set first stays in place for the duration check below.
  const struct {
    const char* setter;
    const char* getter;
    long track, value, expected;
  } cases[] = {
      {"TL_SetTrackOffset", "TL_GetTrackOffset", 1, 250, 250},
      {"TL_SetTrackVolume", "TL_GetTrackVolume", 2, 128, 128},
      {"TL_SetTrackVolume", "TL_GetTrackVolume", 2, -256, -256},
      {"TL_SetTrackVolume", "TL_GetTrackVolume", 2, 0x1FFFF, -1},  // 16 bits used, sign-extended
      {"TL_SetTrackLayer", "TL_GetTrackLayer", 1, -3, -3},
      {"TL_SetTrackLayer", "TL_GetTrackLayer", 1, 0x12345, 0x2345},
      {"TL_SetTrackEnabled", "TL_GetTrackEnabled", 2, 0, 0},
      {"TL_SetTrackEnabled", "TL_GetTrackEnabled", 2, 1, 1},
      {"TL_SetTrackEnabled", "TL_GetTrackEnabled", 2, 2, 0},  // only 1 enables
      {"TL_SetTrackEnabled", "TL_GetTrackEnabled", 2, -1, 0},
      {"TL_SetTrackUsage", "TL_GetTrackUsage", 1, 2 | 8, 2 | 8},
      {"TL_SetTrackUsage", "TL_GetTrackUsage", 1, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setter) + " " + std::to_string(c.value));
    EXPECT_EQ(Call(c.setter, {movie, c.track, c.value}), 0);
    EXPECT_EQ(Get(c.getter, movie, c.track), c.expected);
  }
  EXPECT_EQ(Get("TL_GetTrackDuration", movie, 1), 1250) << "the offset of 250 comes before the 1000 of media";
  EXPECT_EQ(Get("TL_GetTrackDuration", movie, 2), 1000);

  CReal width(-1), height(-1);
  EXPECT_EQ(Call("TL_GetTrackDimensions", {movie, 1L, width, height}), 0);
  EXPECT_EQ(width.Real(), 96.0);
  EXPECT_EQ(height.Real(), 64.0);
  // Both numbers are exact in 16.16 fixed point, 40.5 as 0x288000 and 30.25 as 0x1E4000, so they
  // can be compared without a tolerance.
  EXPECT_EQ(Call("TL_SetTrackDimensions", {movie, 1L, 40.5, 30.25}), 0);
  EXPECT_EQ(Call("TL_GetTrackDimensions", {movie, 1L, width, height}), 0);
  EXPECT_EQ(width.Real(), 40.5);
  EXPECT_EQ(height.Real(), 30.25);
  EXPECT_EQ(MovieSize(movie), std::make_pair(40.5, 30.25)) << "the movie follows its track";
}

TEST_F(TrackCommands, EnablingAndDisablingAVideoTrackChangesTheMovieBox) {
  const long movie = Open("video.mov");
  EXPECT_EQ(MovieSize(movie), std::make_pair(160.0, 120.0));
  EXPECT_EQ(Call("TL_SetTrackEnabled", {movie, 1L, 2L}), 0);
  EXPECT_EQ(MovieSize(movie), std::make_pair(0.0, 0.0)) << "value 2 disables";
  EXPECT_EQ(Call("TL_SetTrackEnabled", {movie, 1L, 1L}), 0);
  // The size returns by itself, so disabling hides the track from the movie's box without losing
  // its dimensions.
  EXPECT_EQ(MovieSize(movie), std::make_pair(160.0, 120.0));
}

TEST_F(TrackCommands, TrackMatricesThroughThreeByThreeRealArrays) {
  const long rotated = Open("rotated.mov");
  CReal2DArray matrix(1, 1);
  ASSERT_EQ(Call("TL_GetTrackMatrix", {rotated, 1L, matrix}), 0);
  ASSERT_EQ(matrix.Size(), 3) << "reshaped to 3 rows of 3";
  // Points are row vectors multiplied from the left, so x, y goes to y, -x.
  const double turned[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};  // a quarter turn, as the file has it
  for (long r = 1; r <= 3; r++) {
    ASSERT_EQ(matrix.Columns(r), 3);
    // The matrix is kept in fixed point, so the values are compared with a tolerance rather than
    // exactly.
    for (long c = 1; c <= 3; c++) EXPECT_NEAR(matrix.At(r, c).AsReal(), turned[r - 1][c - 1], 1e-4) << r << "," << c;
  }

  const long movie = Open("video.mov");
  // Translation sits in the third row. The movie box becomes 160 * 2 = 320 wide and 120 * 0.5 = 60
  // high; the shift by 10, 20 does not count in the size.
  const double scaled[3][3] = {{2, 0, 0}, {0, 0.5, 0}, {10, 20, 1}};
  CReal2DArray input(3, 3);
  for (long r = 1; r <= 3; r++)
    for (long c = 1; c <= 3; c++) input.AtPut(r, c, CValue::Real(scaled[r - 1][c - 1]));
  ASSERT_EQ(Call("TL_SetTrackMatrix", {movie, 1L, input}), 0);
  EXPECT_EQ(MovieSize(movie), std::make_pair(320.0, 60.0)) << "the natural size through the new matrix";
  CReal2DArray output(0, 0);
  ASSERT_EQ(Call("TL_GetTrackMatrix", {movie, 1L, output}), 0);
  for (long r = 1; r <= 3; r++)
    for (long c = 1; c <= 3; c++) EXPECT_NEAR(output.At(r, c).AsReal(), scaled[r - 1][c - 1], 1e-4) << r << "," << c;
}

TEST_F(TrackCommands, GraphicsModesAndTheirOperationColours) {
  const long movie = Open("both.mov");
  CLongint mode(5), color(5);
  ASSERT_EQ(Call("TL_GetTrackGraphicsMode", {movie, 1L, mode, color}), 0);
  EXPECT_EQ(mode.Long(), 0) << "the file's video media header: copy, black";
  EXPECT_EQ(color.Long(), 0);
  CLongint added;
  ASSERT_EQ(Call("TL_AddTrack", {movie, added, CValue::String("vide")}), 0);
  ASSERT_EQ(Call("TL_GetTrackGraphicsMode", {movie, added, mode, color}), 0);
  EXPECT_EQ(mode.Long(), 64) << "a new video media: ditherCopy, mid grey";
  EXPECT_EQ(color.Long(), 0x808080);

  // The rows build on one another, as the colour is kept from the last mode that took one. Mode 0
  // leaves the red of the row before, mode 32 sets 0x0000FF, the two refused modes leave both
  // values alone, and 261 and 64 keep the 0x102030 that came with 260.
  const struct {
    long mode, color, answer, expectedMode, expectedColor;
  } cases[] = {
      {36, 0x00FF0000, 0, 36, 0xFF0000},  // transparent: red is the colour made transparent
      {0, 0x0000FF00, 0, 0, 0xFF0000},    // srcCopy takes no colour: the last one stays
      {32, 0x000000FF, 0, 32, 0x0000FF},
      {34, 0x00FFFFFF, -50, 32, 0x0000FF},  // addOver is refused, nothing changes
      {37, 0, -50, 32, 0x0000FF},
      {260, 0x00102030, 0, 260, 0x102030},
      {261, 0x00FFFFFF, 0, 261, 0x102030},
      {64, 0, 0, 64, 0x102030},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Call("TL_SetTrackGraphicsMode", {movie, 1L, c.mode, c.color}), c.answer);
    // Read back after refusals too, to catch a call that answers -50 but has already changed
    // something.
    ASSERT_EQ(Call("TL_GetTrackGraphicsMode", {movie, 1L, mode, color}), 0);
    EXPECT_EQ(mode.Long(), c.expectedMode);
    EXPECT_EQ(color.Long(), c.expectedColor);
  }
  EXPECT_NE(Call("TL_SetTrackGraphicsMode", {movie, 2L, 36L, 0L}), 0) << "a sound track has no graphics mode";
  EXPECT_NE(Call("TL_GetTrackGraphicsMode", {movie, 2L, mode, color}), 0);
}

TEST_F(TrackCommands, AddingAndDeletingTracks) {
  const long movie = Open("");
  const long scale = [&] {
    CLongint s;
    EXPECT_EQ(Call("TL_GetTimeScale", {movie, s}), 0);
    return s.Long();
  }();
  CLongint video(55), sound(55);
  ASSERT_EQ(Call("TL_AddTrack", {movie, video, CValue::String("vide")}), 0);
  // Only the first four characters of the type count, so this is a sound track.
  ASSERT_EQ(Call("TL_AddTrack", {movie, sound, CValue::String("soun and more")}), 0);
  EXPECT_EQ(Ids(movie), (std::vector<long>{video.Long(), sound.Long()}));
  CLongintArray ids;
  CStringArray types;
  ASSERT_EQ(Call("TL_GetTracks", {movie, ids, types}), 0);
  EXPECT_EQ(types.At(1).AsText(), "vide");
  EXPECT_EQ(types.At(2).AsText(), "soun");
  // A new track is empty for both types: no samples, no duration, no size, and volume 0 even for
  // sound.
  for (long id : {video.Long(), sound.Long()}) {
    Track track = TrackOf(movie, id);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(GetMediaTimeScale(GetTrackMedia(track)), scale) << "the media has the movie's time scale";
    EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(track)), 0);
    EXPECT_EQ(Get("TL_GetTrackVolume", movie, id), 0);
    EXPECT_EQ(Get("TL_GetTrackDuration", movie, id), 0);
    CReal width(-1), height(-1);
    EXPECT_EQ(Call("TL_GetTrackDimensions", {movie, id, width, height}), 0);
    EXPECT_EQ(width.Real(), 0.0);
    EXPECT_EQ(height.Real(), 0.0);
  }

  EXPECT_EQ(Call("TL_DeleteTrack", {movie, video}), 0);
  EXPECT_EQ(Ids(movie), (std::vector<long>{sound.Long()}));
  EXPECT_EQ(Call("TL_DeleteTrack", {movie, video}), -2009) << "deleting twice";
  // The refused call must set the id to 0, so that no stale id is taken for a new track.
  CLongint refused(55);
  EXPECT_EQ(Call("TL_AddTrack", {0L, refused, CValue::String("vide")}), -2010);
  EXPECT_EQ(refused.Long(), 0);

  const long fixture = Open("video.mov");
  CLongint added;
  ASSERT_EQ(Call("TL_AddTrack", {fixture, added, CValue::String("text")}), 0);
  EXPECT_EQ(added.Long(), 2) << "the fixture's next track id";
  EXPECT_EQ(Call("TL_DeleteTrack", {fixture, 1L}), 0);
  EXPECT_EQ(MovieSize(fixture), std::make_pair(0.0, 0.0)) << "the video track is gone";
}

TEST_F(TrackCommands, TrackNamesAndDates) {
  const long movie = Open("tagged.mov");
  CString name("old");
  ASSERT_EQ(Call("TL_GetTrackName", {movie, 1L, name}), 0);
  EXPECT_EQ(name.Text(), "Left");
  EXPECT_EQ(Call("TL_SetTrackName", {movie, 1L, CValue::String("Right side")}), 0);
  ASSERT_EQ(Call("TL_GetTrackName", {movie, 1L, name}), 0);
  EXPECT_EQ(name.Text(), "Right side");
  EXPECT_EQ(CountUserDataType(GetTrackUserData(TrackOf(movie, 1)), 'name'), 1) << "one name item, replaced";
  // Built before the failure is armed, so that making the string cannot use it up.
  CString next("Next");
  TLMem_FailAllocation(1);
  EXPECT_EQ(Call("TL_SetTrackName", {movie, 1L, next}), -108) << "a name that cannot be stored is an error";
  TLMem_FailAllocation(0);
  EXPECT_EQ(Call("TL_SetTrackName", {movie, 1L, CValue::String("")}), 0);
  ASSERT_EQ(Call("TL_GetTrackName", {movie, 1L, name}), 0);
  EXPECT_EQ(name.Text(), "");

  // 2007-03-14 15:09:26 as seconds since 1904.
  TLQT_SetClockSeconds(3256729766UL);
  const long empty = Open("");
  CLongint added;
  ASSERT_EQ(Call("TL_AddTrack", {empty, added, CValue::String("vide")}), 0);
  TLQT_SetClockSeconds(0);
  for (const char* getter : {"TL_GetTrackCreationTime", "TL_GetTrackModificationTime"}) {
    SCOPED_TRACE(getter);
    CDate date;
    CTime time;
    ASSERT_EQ(Call(getter, {empty, added, date, time}), 0);
    EXPECT_EQ(date.Date().day, 14);
    EXPECT_EQ(date.Date().month, 3);
    EXPECT_EQ(date.Date().year, 2007);
    // Seconds since midnight: 15 * 3600 + 9 * 60 + 26 = 54566.
    EXPECT_EQ(time.Long(), 54566);
  }
  CDate date(1, 1, 2000);
  CTime time(5);
  // Date 0 is the start of the Mac epoch, midnight on 1 January 1904; the year 2000 and the time 5
  // put in before must be overwritten.
  ASSERT_EQ(Call("TL_GetTrackCreationTime", {movie, 1L, date, time}), 0);
  EXPECT_EQ(date.Date().year, 1904) << "the fixture's tracks are dated 0";
  EXPECT_EQ(time.Long(), 0);
}

}  // namespace
