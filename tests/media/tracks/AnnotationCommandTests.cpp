// Movie and track annotations as 4D code calls them. tagged.mov holds the movie text items
// "\xA9nam" (Tavlin tour) and "\xA9cmt" (a tone) and a track name (tests/fixtures/movies).
#include <filesystem>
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

// Runs the annotation commands through the host's Call and checks the results against the user
// data items behind them. Track 0 stands for the movie in Read, Write, Delete and Types, so one
// body of checks covers the movie and its tracks, although the commands have separate movie and
// track forms. AddRaw and TextItem put items in without the commands, and GetUserData and
// CountUserDataType look at what the commands stored. Read and Types fail the test on an error,
// whereas Write and Delete hand the answer back to the caller.
const std::string kTitle = "\xA9nam";
// Split because c is a hex digit: \xA9cmt in one piece would take the c into the escape.
const std::string kComment = "\xA9" "cmt";
const std::string kInfo = "\xA9inf";

std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

class Annotations : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    // The base class shuts the plug-in down first; only after that must no movie be alive,
    // including those the tests never freed.
    tltest::CHostTest::TearDown();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    TLQT_Reset();
  }

  // An empty name sends the one-character path \x01, which makes a new empty movie instead of
  // opening a fixture.
  long Open(const std::string& name) {
    CLongint movie;
    CText path(name.empty() ? std::string(1, '\x01') : CommandPath(Fixture(name)));
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0) << name;
    return movie.Long();
  }
  // The movie object lives in the plug-in, whose type information the test does not link.
  __attribute__((no_sanitize("vptr"))) static Movie MovieOf(long movie) {
    return reinterpret_cast<CMovie*>(movie)->fMovie;
  }
  static UserData MovieData(long movie) { return GetMovieUserData(MovieOf(movie)); }
  static UserData TrackData(long movie, long id) { return GetTrackUserData(GetMovieTrack(MovieOf(movie), id)); }
  // Reads an annotation of the movie (track 0) or of a track; the test fails unless it answers 0.
  std::string Read(long movie, long track, const std::string& type) {
    // The old content makes an empty result meaningful: it shows that the command cleared the
    // text.
    CText text("old");
    const long answer = track == 0 ? Call("TL_GetMovieAnnotation", {movie, CValue::String(type), text})
                                   : Call("TL_GetTrackAnnotation", {movie, track, CValue::String(type), text});
    EXPECT_EQ(answer, 0) << type;
    return text.Text();
  }
  long Write(long movie, long track, const std::string& type, const std::string& text) {
    return track == 0 ? Call("TL_SetMovieAnnotation", {movie, CValue::String(type), CValue::Text(text)})
                      : Call("TL_SetTrackAnnotation", {movie, track, CValue::String(type), CValue::Text(text)});
  }
  long Delete(long movie, long track, const std::string& type) {
    return track == 0 ? Call("TL_DeleteMovieAnnotation", {movie, CValue::String(type)})
                      : Call("TL_DeleteTrackAnnotation", {movie, track, CValue::String(type)});
  }
  std::vector<std::string> Types(long movie, long track, CVar& array) {
    const long answer = track == 0 ? Call("TL_GetMovieAnnTypes", {movie, array})
                                   : Call("TL_GetTrackAnnTypes", {movie, track, array});
    EXPECT_EQ(answer, 0);
    std::vector<std::string> out;
    for (long i = 1; i <= array.Size(); i++) out.push_back(array.At(i).AsText());
    return out;
  }
  std::vector<std::string> Types(long movie, long track) {
    // Four elements beforehand, so a shorter list also shows that the array is resized.
    CStringArray array(4);
    return Types(movie, track, array);
  }
  // Adds a raw item through the Movie Toolbox.
  static void AddRaw(UserData data, OSType type, const std::string& bytes) {
    Handle h = NewHandle((long)bytes.size());
    ASSERT_NE(h, nullptr);
    if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
    // AddUserData copies the bytes into the user data, so the handle still belongs to this
    // function and is disposed of below.
    ASSERT_EQ(AddUserData(data, h, type), 0);
    DisposeHandle(h);
  }
  // Builds the layout of a QuickTime text item: a big-endian 16-bit length, a 16-bit language code
  // of 0, then the characters. "one" becomes 00 03 00 00 6F 6E 65.
  static std::string TextItem(const std::string& text) {
    std::string item;
    item += (char)(text.size() >> 8);
    item += (char)text.size();
    item += std::string(2, '\0');
    return item + text;
  }
};

// Packs the first four characters into a type code, so s needs at least four. The UInt8 casts keep
// a byte such as 0xA9 from being sign-extended over the others: "\xA9nam" gives 0xA96E616D.
constexpr OSType Code(const char* s) {
  return ((OSType)(UInt8)s[0] << 24) | ((OSType)(UInt8)s[1] << 16) | ((OSType)(UInt8)s[2] << 8) | (UInt8)s[3];
}

TEST_F(Annotations, TheTaggedFixturesTitleAndCommentAreRead) {
  const long movie = Open("tagged.mov");
  const std::vector<std::string> types = Types(movie, 0);
  EXPECT_NE(std::find(types.begin(), types.end(), kTitle), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), kComment), types.end());
  EXPECT_EQ(Read(movie, 0, kTitle), "Tavlin tour");
  EXPECT_EQ(Read(movie, 0, kComment), "a tone");
  EXPECT_EQ(Read(movie, 0, kInfo), "") << "a missing annotation is an empty text";
  EXPECT_EQ(Types(movie, 1), std::vector<std::string>{}) << "the track's name item is a plain item";
  // A plain item is left out of the type list, yet it can still be read by its type.
  EXPECT_EQ(Read(movie, 1, "name"), "Left");
}

// A read that runs out of memory answers memFullErr instead of success with an empty text, which
// would stand for a missing annotation (the item is read into a handle that cannot grow).
TEST_F(Annotations, AReadOutOfMemoryAnswersMemFullInsteadOfAnEmptyText_MendedFault) {
  const long movie = Open("tagged.mov");
  CText text("old");
  TLMem_FailAllocation(2);  // the first makes the item's handle, the second fills it
  EXPECT_EQ(Call("TL_GetMovieAnnotation", {movie, CValue::String(kTitle), text}), memFullErr);
  TLMem_FailAllocation(0);
  // The same read succeeds once allocations work again, so the failure left the item intact.
  EXPECT_EQ(Read(movie, 0, kTitle), "Tavlin tour");
  EXPECT_EQ(Read(movie, 0, "none"), "") << "a missing item is still an empty text";
}

TEST_F(Annotations, SetGetAndDeleteOnMoviesAndTracks) {
  const long movie = Open("both.mov");
  for (long track : {0L, 1L, 2L}) {
    SCOPED_TRACE(track == 0 ? "the movie" : "track " + std::to_string(track));
    // Two text types, whose code starts with 0xA9, and two plain ones. The values include 300
    // characters, more than a Pascal string holds, a control character and an empty text.
    const struct {
      std::string type, text;
    } cases[] = {
        {kInfo, "information"}, {"\xA9" "des", std::string(300, 'd')}, {"TLxx", "plain \x01 bytes"}, {"abcd", ""},
    };
    const UserData data = track == 0 ? MovieData(movie) : TrackData(movie, track);
    const std::vector<std::string> before = Types(movie, track);
    std::vector<std::string> after = before;
    // New types are listed after the fixture's own and in the order they were first written; TLxx
    // and abcd are plain and do not appear.
    after.push_back(kInfo);
    after.push_back("\xA9" "des");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.type);
      // Writing twice shows that the second text replaces the first instead of adding a second
      // item.
      EXPECT_EQ(Write(movie, track, c.type, "first"), 0);
      EXPECT_EQ(Write(movie, track, c.type, c.text), 0);
      EXPECT_EQ(Read(movie, track, c.type), c.text);
      EXPECT_EQ(CountUserDataType(data, Code(c.type.c_str())), 1) << "one item of the type, also for an empty text";
    }
    EXPECT_EQ(Types(movie, track), after) << "only text annotations are listed";
    CTextArray texts(2);
    EXPECT_EQ(Types(movie, track, texts), after);
    EXPECT_EQ(texts.At(1).kind, kText);

    // GetUserData resizes the handle to fit the item, so one empty handle serves both reads; index
    // 1 is the first item of the type.
    Handle raw = NewHandle(0);
    ASSERT_EQ(GetUserData(data, raw, Code("TLxx"), 1), 0);
    EXPECT_EQ(std::string(*raw, (size_t)GetHandleSize(raw)), "plain \x01 bytes") << "plain items hold the raw characters";
    ASSERT_EQ(GetUserData(data, raw, Code(kInfo.c_str()), 1), 0);
    EXPECT_EQ(std::string(*raw, (size_t)GetHandleSize(raw)), TextItem("information")) << "a QuickTime text item";
    DisposeHandle(raw);

    for (const auto& c : cases) {
      EXPECT_EQ(Delete(movie, track, c.type), 0);
      EXPECT_EQ(CountUserDataType(data, Code(c.type.c_str())), 0);
      EXPECT_EQ(Read(movie, track, c.type), "");
      EXPECT_EQ(Delete(movie, track, c.type), 0) << "deleting what is not there";
    }
    EXPECT_EQ(Types(movie, track), before);
  }
  EXPECT_EQ(Types(movie, 0), std::vector<std::string>{"\xA9swr"}) << "the fixture's encoder item stays";
}

TEST_F(Annotations, ItemsOfOneTypeAreReplacedByOneAndShortTypesAddressTypeZero) {
  const long movie = Open("");
  const UserData data = MovieData(movie);
  // Two items of one type cannot be made with the set command, which leaves just one, so they are
  // added directly.
  AddRaw(data, Code(kTitle.c_str()), TextItem("one"));
  AddRaw(data, Code(kTitle.c_str()), TextItem("two"));
  AddRaw(data, Code("TLpl"), "plain");
  AddRaw(data, Code("TLpl"), "again");
  EXPECT_EQ(Types(movie, 0), std::vector<std::string>{kTitle}) << "only the text type, once";
  EXPECT_EQ(Write(movie, 0, kTitle, "three"), 0);
  EXPECT_EQ(CountUserDataType(data, Code(kTitle.c_str())), 1);
  EXPECT_EQ(Read(movie, 0, kTitle), "three");
  EXPECT_EQ(Delete(movie, 0, "TLpl"), 0);
  EXPECT_EQ(CountUserDataType(data, Code("TLpl")), 0) << "every item of the type";

  EXPECT_EQ(Write(movie, 0, "ab", "short"), 0);
  EXPECT_EQ(CountUserDataType(data, 0), 1);
  EXPECT_EQ(Read(movie, 0, "xyz"), "short") << "every type under four characters is type 0";
  EXPECT_EQ(Read(movie, 0, ""), "short");
}

TEST_F(Annotations, LongItemsAreCutOrReadAsEmptyTexts) {
  const long movie = Open("");
  const UserData data = MovieData(movie);
  // These are plain items, so the size is the whole text. From 32001 to 32767 the text is cut to
  // 32000 characters; from 32768 on, it reads as empty. 65540 matters because its low 16 bits are
  // only 4, and a length cut to 16 bits would give four characters.
  const struct {
    const char* type;
    size_t size;
    size_t expected;
  } cases[] = {
      {"TL01", 32000, 32000}, {"TL02", 32001, 32000}, {"TL03", 32767, 32000},
      {"TL04", 32768, 0},     {"TL05", 65540, 0},     {"TL06", 70000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    AddRaw(data, Code(c.type), std::string(c.size, 'x'));
    EXPECT_EQ(Read(movie, 0, c.type), std::string(c.expected, 'x'));
  }
}

TEST_F(Annotations, BadReferencesUnknownTracksAndWrongArrays) {
  const long movie = Open("tagged.mov");
  const struct {
    const char* what;
    long movie, track, answer;
  } cases[] = {
      {"reference 0", 0, 1, -2010},
      {"a reference that is no movie", 0x4321, 1, -2010},
      {"an unknown track", movie, 42, -2009},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CText text("old");
    // The array has a kind the type list refuses, yet the bad reference or track decides the
    // answer; with a valid movie and track the wrong kind gets -50, as the end of the test shows.
    CRealArray reals(3);
    EXPECT_EQ(Call("TL_GetTrackAnnotation", {c.movie, c.track, CValue::String(kTitle), text}), c.answer);
    EXPECT_EQ(text.Text(), "");
    EXPECT_EQ(Call("TL_SetTrackAnnotation", {c.movie, c.track, CValue::String(kTitle), CValue::Text("x")}), c.answer);
    EXPECT_EQ(Call("TL_DeleteTrackAnnotation", {c.movie, c.track, CValue::String("name")}), c.answer);
    EXPECT_EQ(Call("TL_GetTrackAnnTypes", {c.movie, c.track, reals}), c.answer);
    EXPECT_EQ(reals.Size(), 0) << "an output array of any kind is emptied";
    // The movie commands take no track, so the row with the valid movie would simply succeed here.
    if (c.movie != movie) {
      CText movieText("old");
      CStringArray strings(2);
      EXPECT_EQ(Call("TL_GetMovieAnnotation", {c.movie, CValue::String(kTitle), movieText}), c.answer);
      EXPECT_EQ(movieText.Text(), "");
      EXPECT_EQ(Call("TL_SetMovieAnnotation", {c.movie, CValue::String(kTitle), CValue::Text("x")}), c.answer);
      EXPECT_EQ(Call("TL_DeleteMovieAnnotation", {c.movie, CValue::String(kTitle)}), c.answer);
      EXPECT_EQ(Call("TL_GetMovieAnnTypes", {c.movie, strings}), c.answer);
      EXPECT_EQ(strings.Size(), 0);
    }
  }
  EXPECT_EQ(Read(movie, 0, kTitle), "Tavlin tour") << "nothing changed";
  EXPECT_EQ(Read(movie, 1, "name"), "Left");

  CRealArray reals(2);
  CLongintArray longints(2);
  EXPECT_EQ(Call("TL_GetMovieAnnTypes", {movie, reals}), -50);
  EXPECT_EQ(reals.Size(), 0);
  EXPECT_EQ(Call("TL_GetTrackAnnTypes", {movie, 1L, longints}), -50);
}

}  // namespace
