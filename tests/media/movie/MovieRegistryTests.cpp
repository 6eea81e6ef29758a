// The movie registry and the movie object on the Movie Toolbox stand-in, with the plug-in's
// start-up of the facility done by hand: which references are movies, destroying, the three
// kinds of data reference, natural sizes of the fixtures, the attribute caches and their
// defaults from the resource file, QuickTime start-up failure, shut-down and memory failures.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "DynArray.h"
#include "FixMath.h"
#include "GenericList.h"
#include "ImageCompression.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "MovieCommands.h"
#include "MovieTest.h"
#include "Movies.h"
#include "QuickTimeTesting.h"
#include "TavlinPlug.h"
#include "ToolboxGlue.h"

using namespace movietest;

namespace {

// Comparing member by member leaves padding bytes out of the result, which memcmp on the whole
// struct would not.
bool operator==(const Rect& a, const Rect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}
// The font name goes through Text instead of being compared as an array, so bytes past the end of
// the Pascal string do not decide the result.
bool operator==(const TextTrackAttributes& a, const TextTrackAttributes& b) {
  return Text(a.fontName) == Text(b.fontName) && a.size == b.size && a.face == b.face &&
         a.justification == b.justification && a.box == b.box && a.textColor == b.textColor &&
         a.backColor == b.backColor && a.hiliteColor == b.hiliteColor && a.dropOffsetV == b.dropOffsetV &&
         a.dropOffsetH == b.dropOffsetH && a.dropTransparency == b.dropTransparency;
}
bool operator==(const VideoTrackAttributes& a, const VideoTrackAttributes& b) {
  return a.backColor == b.backColor && a.displayFormat == b.displayFormat && a.codecType == b.codecType &&
         a.quality == b.quality && a.depth == b.depth;
}
bool operator==(const MovieTrackAttributes& a, const MovieTrackAttributes& b) {
  return a.placement == b.placement && a.backColor == b.backColor && a.box == b.box;
}
bool operator==(const TimeCodeTrackAttributes& a, const TimeCodeTrackAttributes& b) {
  return a.flags == b.flags && a.timeScale == b.timeScale && a.frameDuration == b.frameDuration &&
         a.framesPerSecond == b.framesPerSecond;
}

// The expected text defaults, to be kept equal to what InitCMovie sets up. Zeroing the record
// first matters: face, justification and textColor are expected to be 0 and are not set below. The
// 7 bytes copied are the length byte and the six letters.
TextTrackAttributes BuiltInText() {
  TextTrackAttributes a = {};
  memcpy(a.fontName, "\x06Geneva", 7);
  a.size = 9;
  a.box = Rect{-1, -1, -1, -1};
  a.backColor = 0xFFFFFF;
  a.hiliteColor = -254;
  a.dropOffsetV = a.dropOffsetH = 6;
  a.dropTransparency = 127;
  return a;
}
const VideoTrackAttributes kBuiltInVideo = {0, 6, 'jpeg', 512, 0};
// This one and the time code record are expected after every start, whatever the resource file
// holds; only the text and video defaults can come from the file.
const MovieTrackAttributes kBuiltInMovieTrack = {'fill', 0x777777, {-1, -1, -1, -1}};
const TimeCodeTrackAttributes kBuiltInTimeCode = {3, 2997, 100, 30};

// The result of the call is not checked, because FailedOpensLeaveNothingBehind also needs the spec
// of a file that does not exist.
FSSpec SpecOf(const std::string& path) {
  FSSpec theSpec = {};
  TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
  return theSpec;
}

// Lets a test compare two specs as paths; sending both sides through here gives them the same
// spelling.
std::string PathOf(const FSSpec& theSpec) {
  char path[1024] = "";
  TLFS_PosixPathOfSpec(&theSpec, path, sizeof path);
  return path;
}

// Gives each test a freshly reset toolbox and a started registry. The plug-in's resource file is
// the exception: it is opened once for the suite and shared, so a test that starts the facility
// with another file has to go back to this one.
class MovieRegistry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fPluginFile = OpenPluginResources(); }
  static void TearDownTestSuite() { CloseResFile(fPluginFile); }

  void SetUp() override {
    ASSERT_GT(fPluginFile, 0) << "the plug-in's resource file is built";
    TLQT_Reset();
    ASSERT_EQ(EnterMovies(), noErr);
    // Has to be 0 before InitCMovie, which installs the progress and error procedures only if
    // QuickTime started without an error.
    gTavlinPlug.fQuickTimeError = 0;
    // InitCMovie reads the text and video defaults from this file, so it is set first. The system
    // file is then made current, so that the defaults are not found merely because the plug-in's
    // file happens to be the current one.
    FourD::fPackageResFile = fPluginFile;
    UseResFile(kSystemResFile);
    CMovie::InitCMovie();
  }
  void TearDown() override {
    // A test that stopped early may have left an allocation failure armed, which would then strike
    // during the shut-down.
    TLMem_FailAllocation(0);
    // The shut-down destroys the movies a test left registered, so the live count is taken after
    // it and must be 0. It also has to come before ExitMovies, while the toolbox is still there to
    // dispose of them.
    CMovie::DeinitCMovie();
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    ExitMovies();
    gTavlinPlug.fQuickTimeError = 0;
  }

  // Restarts the facility with another plug-in resource file.
  void RestartWith(short resFile) {
    // The shut-down comes first, so it still runs with the old file set. Movies that exist at this
    // point are destroyed with the registry, and pointers to them must not be used afterwards.
    CMovie::DeinitCMovie();
    FourD::fPackageResFile = resFile;
    CMovie::InitCMovie();
  }

  // gtest's ASSERT macros return without a value and so cannot be used in a function that returns
  // a pointer. A failure is recorded here and the caller gets whatever was stored, which is why
  // the tests check the pointer for null themselves.
  CMovie* NewEmptyMovie() {
    CMovie* movie = nullptr;
    EXPECT_EQ(CMovieFactory::CreateMovie(&movie), noErr);
    return movie;
  }
  CMovie* OpenFixture(const std::string& name) {
    CMovie* movie = nullptr;
    const FSSpec theSpec = SpecOf(FixturePath(name));
    EXPECT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &movie), noErr) << name;
    return movie;
  }
  // A track of a media type and size on a movie.
  static Track AddTrack(CMovie* movie, OSType mediaType, long width, long height) {
    // Track sizes are Fixed, 16.16 numbers, so 160 becomes 160 * 65536. A media type of 0 leaves
    // the track without media. The null data reference makes the new media use the movie's default
    // one.
    Track track = NewMovieTrack(movie->fMovie, Long2Fix(width), Long2Fix(height), kFullVolume);
    if (track != nullptr && mediaType != 0) NewTrackMedia(track, mediaType, 600, nullptr, 0);
    return track;
  }

  static short fPluginFile;
};

short MovieRegistry::fPluginFile = -1;

TEST_F(MovieRegistry, OnlyRegisteredMoviesAreMoviesAndEachIsDestroyedOnce) {
  CMovie* first = NewEmptyMovie();
  CMovie* second = NewEmptyMovie();
  ASSERT_TRUE(first != nullptr && second != nullptr);
  EXPECT_TRUE(CMovieFactory::IsAMovie(first));
  EXPECT_TRUE(CMovieFactory::IsAMovie(second));

  // Stands for a reference from outside that points at something else. It is only as large as a
  // long, so reading it as a CMovie would run past its end; the check has to be made on the
  // address alone. Its value is compared again below to show that nothing wrote to it.
  long foreign = 0x12345678;
  CMovie unregistered;  // never given to the registry
  EXPECT_FALSE(CMovieFactory::IsAMovie(nullptr));
  EXPECT_FALSE(CMovieFactory::IsAMovie(&foreign));
  EXPECT_FALSE(CMovieFactory::IsAMovie(&unregistered));
  CMovieFactory::DestroyMovie(nullptr);
  CMovieFactory::DestroyMovie(reinterpret_cast<CMovie*>(&foreign));  // never followed
  CMovieFactory::DestroyMovie(&unregistered);
  // Still the two registered movies: the three calls above destroyed neither of them, and the
  // unregistered object has no toolbox movie that would be counted.
  EXPECT_EQ(TLQT_LiveMovieCount(), 2);
  EXPECT_EQ(foreign, 0x12345678);

  CMovieFactory::DestroyMovie(first);
  // The pointer is dangling by now and only its address may be looked up. No movie may be made
  // between the destroying and these checks, since it could be given the same address and then
  // rightly count as a movie.
  EXPECT_FALSE(CMovieFactory::IsAMovie(first));
  EXPECT_TRUE(CMovieFactory::IsAMovie(second));
  EXPECT_EQ(TLQT_LiveMovieCount(), 1);
  CMovieFactory::DestroyMovie(first);  // freed: ignored
  EXPECT_EQ(TLQT_LiveMovieCount(), 1);
  EXPECT_EQ(GenericListCount(CMovieFactory::fMovies), 1);
  CMovieFactory::DestroyMovie(second);
  EXPECT_EQ(TLQT_LiveMovieCount(), 0);
}

TEST_F(MovieRegistry, MoviesAreMadeInTheWindowManagersColourPort) {
  CGrafPtr wmgrPort = nullptr;
  GlueGetCWMgrPort(&wmgrPort);
  ASSERT_NE(wmgrPort, nullptr);
  GrafPort other;
  // A port of the test's own is made current so that a factory which switches ports and does not
  // switch back is noticed.
  OpenPort(&other);  // current now
  // The list is built before the first pass, so both movies have been made with the other port
  // current by the time GetPort is first asked.
  for (CMovie* movie : {NewEmptyMovie(), OpenFixture("both.mov")}) {
    ASSERT_NE(movie, nullptr);
    CGrafPtr port = nullptr;
    GetMovieGWorld(movie->fMovie, &port, nullptr);
    EXPECT_EQ(port, wmgrPort);
    GrafPtr current = nullptr;
    GetPort(&current);
    EXPECT_EQ(current, &other);  // put back
    CMovieFactory::DestroyMovie(movie);
  }
  ClosePort(&other);
}

TEST_F(MovieRegistry, NewEmptyMovieKeepsItsMediaInItsOwnMemory) {
  CMovie* movie = NewEmptyMovie();
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->fResID, -1);
  EXPECT_EQ(movie->fDataRefType, (OSType)'hndl');
  EXPECT_EQ(movie->fArea, nullptr);
  ASSERT_NE(movie->fDataRef, nullptr);
  // A 'hndl' data reference is a handle whose contents are another handle, the one that owns the
  // media's bytes. Hence the size of one Handle here and the double dereference on the next line.
  ASSERT_EQ(GetHandleSize(movie->fDataRef), (Size)sizeof(Handle));
  Handle storage = *(Handle*)*movie->fDataRef;
  EXPECT_TRUE(TLMem_IsHandle(storage));
  EXPECT_EQ(GetHandleSize(storage), 0) << "the media's memory starts empty";

  // The movie's default data reference and a new media's data reference name that memory.
  Handle ref = nullptr;
  OSType type = 0;
  // The toolbox hands out a new handle for the reference, which the caller disposes of. That frees
  // only the reference, not the storage it names.
  ASSERT_EQ(GetMovieDefaultDataRef(movie->fMovie, &ref, &type), noErr);
  EXPECT_EQ(type, (OSType)'hndl');
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(*(Handle*)*ref, storage);
  DisposeHandle(ref);
  Track track = AddTrack(movie, VideoMediaType, 32, 16);
  ASSERT_NE(track, nullptr);
  ref = nullptr;
  long attributes = 0;
  ASSERT_EQ(GetMediaDataRef(GetTrackMedia(track), 1, &ref, &type, &attributes), noErr);
  EXPECT_EQ(type, (OSType)'hndl');
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(*(Handle*)*ref, storage);
  DisposeHandle(ref);

  // The progress procedure with the movie's progress state, and the play hint.
  MovieProgressUPP proc = nullptr;
  long refcon = 0;
  TLQT_GetMovieProgressProc(movie->fMovie, &proc, &refcon);
  EXPECT_EQ(proc, CMovie::fProgressProc);
  EXPECT_NE(proc, nullptr);
  // The procedure gets the address of a member of the movie object, so the object must stay at the
  // same address as long as the toolbox movie exists.
  EXPECT_EQ(refcon, (long)&movie->fProgress);
  EXPECT_EQ(TLQT_GetMoviePlayHints(movie->fMovie) & hintsAllowDynamicResize, (long)hintsAllowDynamicResize);

  // A copy of the reference; no file.
  Handle copy = nullptr;
  type = 0;
  EXPECT_EQ(movie->GetDataRef(&copy, &type), noErr);
  EXPECT_EQ(type, (OSType)'hndl');
  ASSERT_NE(copy, nullptr);
  // A different handle with the same contents: the caller owns the copy and can dispose of it
  // without touching the movie's own reference.
  EXPECT_NE(copy, movie->fDataRef);
  EXPECT_EQ(*(Handle*)*copy, storage);
  DisposeHandle(copy);
  // Both results are optional; asking for neither is not an error.
  EXPECT_EQ(movie->GetDataRef(nullptr, nullptr), noErr);
  FSSpec theSpec;
  EXPECT_EQ(movie->GetFileSpec(&theSpec), paramErr);
  CMovieFactory::DestroyMovie(movie);
  // The storage belongs to the movie object. Disposing of the copies of the reference above left
  // it alone, and destroying the movie has to free it.
  EXPECT_FALSE(TLMem_IsHandle(storage));
}

TEST_F(MovieRegistry, NaturalSizeOfEachFixture) {
  const struct {
    const char* file;
    long width, height;
  } cases[] = {
      {"video.mov", 160, 120}, {"sound.mov", 0, 0},   {"both.mov", 96, 64},
      {"rotated.mov", 120, 160}, {"late.mov", 160, 120}, {"co64.mov", 160, 120},
  };
  for (const auto& c : cases) {
    CMovie* movie = OpenFixture(c.file);
    ASSERT_NE(movie, nullptr) << c.file;
    // Starting from -1 tells a size of 0, as expected for sound.mov, from a result that was never
    // written.
    Fixed w = -1, h = -1;
    movie->GetDimensions(&w, &h);
    EXPECT_EQ(w, Long2Fix(c.width)) << c.file;
    EXPECT_EQ(h, Long2Fix(c.height)) << c.file;
    long lw = -1, lh = -1;
    // The same size in whole pixels instead of Fixed.
    GetMovieNaturalDimensionsLong(movie->fMovie, &lw, &lh);
    EXPECT_EQ(lw, c.width);
    EXPECT_EQ(lh, c.height);

    EXPECT_EQ(movie->fDataRefType, (OSType)'alis');
    EXPECT_EQ(movie->fResID, -1);
    FSSpec theSpec;
    ASSERT_EQ(movie->GetFileSpec(&theSpec), noErr);
    EXPECT_EQ(PathOf(theSpec), PathOf(SpecOf(FixturePath(c.file))));
    CMovieFactory::DestroyMovie(movie);
  }
}

TEST_F(MovieRegistry, NaturalSizeCountsEnabledVisualTracksOfSomeSize) {
  CMovie* movie = NewEmptyMovie();
  ASSERT_NE(movie, nullptr);
  Fixed w = -1, h = -1;
  movie->GetDimensions(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);

  // Neither of these two may affect the size. The sound track is given 300 by 300 on purpose: if
  // it were counted, the results below would be too large.
  AddTrack(movie, VideoMediaType, 0, 40);    // no width: left out
  AddTrack(movie, SoundMediaType, 300, 300);  // not visual
  Track picture = AddTrack(movie, VideoMediaType, 100, 50);
  Track text = AddTrack(movie, TextMediaType, 100, 50);
  MatrixRecord moved;
  SetIdentityMatrix(&moved);
  // The text track's 100 by 50 box now covers 20 to 120 across and 10 to 60 down. Together with
  // the picture's 0 to 100 and 0 to 50 that makes 120 by 60.
  TranslateMatrix(&moved, Long2Fix(20), Long2Fix(10));
  SetTrackMatrix(text, &moved);
  movie->GetDimensions(&w, &h);
  EXPECT_EQ(w, Long2Fix(120));
  EXPECT_EQ(h, Long2Fix(60));

  // With the text track disabled, only the picture's 100 by 50 is left; with both disabled, the
  // size falls back to 0 by 0 although the tracks still exist.
  SetTrackEnabled(text, false);
  movie->GetDimensions(&w, &h);
  EXPECT_EQ(w, Long2Fix(100));
  EXPECT_EQ(h, Long2Fix(50));
  SetTrackEnabled(picture, false);
  movie->GetDimensions(&w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  CMovieFactory::DestroyMovie(movie);
}

// Needs neither the toolbox nor the registry, so it runs without the fixture.
TEST(MovieNaturalSize, UnionOfFixedRectanglesSkipsEmptyOnes) {
  // Members are in the order left, top, right, bottom. In the first row the result takes the
  // smaller left (0) and top (-5) and the larger right (20) and bottom (10). In the last row the
  // first rectangle is inverted, its right of 2 lying before its left of 4, which counts as empty
  // too.
  const struct {
    FixedRect a, b, out;
  } cases[] = {
      {{0, 0, 10, 10}, {5, -5, 20, 8}, {0, -5, 20, 10}},
      {{0, 0, 0, 0}, {5, 5, 20, 8}, {5, 5, 20, 8}},     // the first is empty
      {{1, 2, 3, 4}, {9, 9, 9, 20}, {1, 2, 3, 4}},      // the second has no width
      {{4, 4, 2, 8}, {3, 3, 3, 3}, {3, 3, 3, 3}},       // both empty: the second
  };
  for (const auto& c : cases) {
    FixedRect out = {-1, -1, -1, -1};
    UnionFixedRect(&c.a, &c.b, &out);
    EXPECT_EQ(out.left, c.out.left);
    EXPECT_EQ(out.top, c.out.top);
    EXPECT_EQ(out.right, c.out.right);
    EXPECT_EQ(out.bottom, c.out.bottom);
  }
}

TEST_F(MovieRegistry, MovieFromAFileURL) {
  const std::string path = FixturePath("video.mov");
  const std::string url = "file://" + path + "#tail";
  CMovie* movie = nullptr;
  // The length passed leaves out the five characters of "#tail". The factory has to go by that
  // length and not by the string's terminating zero, or the tail would become part of the file
  // name.
  ASSERT_EQ(CMovieFactory::CreateMovieFromURL(url.c_str(), (long)(url.size() - 5), &movie), noErr);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->fDataRefType, (OSType)'url ');
  Fixed w = 0, h = 0;
  movie->GetDimensions(&w, &h);
  EXPECT_EQ(w, Long2Fix(160));
  EXPECT_EQ(h, Long2Fix(120));
  Handle copy = nullptr;
  OSType type = 0;
  ASSERT_EQ(movie->GetDataRef(&copy, &type), noErr);
  const std::string stored(*copy, (size_t)GetHandleSize(copy));
  EXPECT_EQ(stored, std::string("file://" + path) + '\0');  // the given length, then a zero
  DisposeHandle(copy);
  FSSpec theSpec;
  // A movie opened by URL has no file spec to give, even when the URL names a local file.
  EXPECT_EQ(movie->GetFileSpec(&theSpec), paramErr);
  CMovieFactory::DestroyMovie(movie);

  // Any non-null value does here; it shows that a refused call sets the result to null and does
  // not leave the caller with an old pointer.
  movie = reinterpret_cast<CMovie*>(1);
  EXPECT_EQ(CMovieFactory::CreateMovieFromURL(url.c_str(), -1, &movie), paramErr);
  EXPECT_EQ(movie, nullptr);
}

TEST_F(MovieRegistry, FailedOpensLeaveNothingBehind) {
  CMovie* warm = NewEmptyMovie();  // the window manager's port is made once
  CMovieFactory::DestroyMovie(warm);
  // Counted after a first movie has come and gone, so that handles made once and then kept are
  // already in the number and do not look like a leak.
  const long handles = TLMem_LiveHandles();
  const FSSpec absent = SpecOf(FixturePath("absent.mov"));
  const FSSpec notAMovie = SpecOf(FixturePath("expected.txt"));
  const std::string badURL = "file:///nowhere/at/all.mov";
  const std::vector<std::pair<const char*, std::function<OSErr(CMovie**)>>> opens = {
      {"absent file", [&](CMovie** m) { return CMovieFactory::CreateMovieFromFile(&absent, m); }},
      {"not a movie", [&](CMovie** m) { return CMovieFactory::CreateMovieFromFile(&notAMovie, m); }},
      {"absent URL", [&](CMovie** m) { return CMovieFactory::CreateMovieFromURL(badURL.c_str(), (long)badURL.size(), m); }},
  };
  // The exact error is left open for these three ways to fail. What counts is that the result is
  // null and that handles, toolbox movies and registry entries are back to what they were. The
  // absent file's code is checked separately below.
  for (const auto& [what, open] : opens) {
    CMovie* movie = reinterpret_cast<CMovie*>(1);
    EXPECT_NE(open(&movie), noErr) << what;
    EXPECT_EQ(movie, nullptr) << what;
    EXPECT_EQ(TLMem_LiveHandles(), handles) << what;
    EXPECT_EQ(TLQT_LiveMovieCount(), 0) << what;
    EXPECT_EQ(GenericListCount(CMovieFactory::fMovies), 0) << what;
  }
  CMovie* movie = nullptr;
  EXPECT_EQ(CMovieFactory::CreateMovieFromFile(&absent, &movie), fnfErr);
}

// Makes each allocation of each factory fail in turn. Whichever step fails, the factory must undo
// the steps before it, answer memFullErr and give back no movie.
TEST_F(MovieRegistry, MemoryFailuresWhileMakingAMovieAnswer108AndLeakNothing) {
  const std::string url = "file://" + FixturePath("both.mov");
  const FSSpec file = SpecOf(FixturePath("both.mov"));
  const std::vector<std::pair<const char*, std::function<OSErr(CMovie**)>>> factories = {
      {"empty movie", [](CMovie** m) { return CMovieFactory::CreateMovie(m); }},
      {"file", [&](CMovie** m) { return CMovieFactory::CreateMovieFromFile(&file, m); }},
      {"URL", [&](CMovie** m) { return CMovieFactory::CreateMovieFromURL(url.c_str(), (long)url.size(), m); }},
  };
  for (const auto& [what, make] : factories) {
    CMovie* warm = nullptr;
    ASSERT_EQ(make(&warm), noErr) << what;
    CMovieFactory::DestroyMovie(warm);
    const long handles = TLMem_LiveHandles();
    long failures = 0;
    // Pass n makes the nth allocation fail. If a factory needed 5 allocations, passes 1 to 5 would
    // fail and pass 6 would succeed, because the failure is never reached; that ends the loop with
    // failures at 5. The limit of 500 only keeps the loop finite.
    for (long n = 1; n < 500; n++) {
      CMovie* movie = reinterpret_cast<CMovie*>(1);
      TLMem_FailAllocation(n);
      const OSErr err = make(&movie);
      // Disarmed at once: after a success the failure is still pending and would hit a later
      // allocation of the test.
      TLMem_FailAllocation(0);
      if (err == noErr) {
        EXPECT_TRUE(CMovieFactory::IsAMovie(movie));
        CMovieFactory::DestroyMovie(movie);
        EXPECT_EQ(TLMem_LiveHandles(), handles) << what;
        break;
      }
      failures++;
      EXPECT_EQ(err, memFullErr) << what << ", allocation " << n;
      EXPECT_EQ(movie, nullptr);
      EXPECT_EQ(TLMem_LiveHandles(), handles) << what << ", allocation " << n;
      EXPECT_EQ(TLQT_LiveMovieCount(), 0) << what << ", allocation " << n;
      EXPECT_EQ(GenericListCount(CMovieFactory::fMovies), 0);
    }
    // More than one failure shows that the armed failures did reach the factory; without this the
    // loop could pass by succeeding on its first round.
    EXPECT_GT(failures, 1) << what;
  }
}

// Get gives the defaults until Set adds the track's record; the next Set replaces it.
template <class Record>
void CheckCache(CMovie* movie, CDynArray* cache, void (CMovie::*get)(long, Record*),
                OSErr (CMovie::*set)(long, const Record*), const Record& defaults, Record first, Record second) {
  // Filled with a record other than the defaults, so that a Get which writes nothing fails the
  // next check. The track numbers 7, 8 and 9 belong to no track of the movie; the cache takes a
  // number as it comes.
  Record got = first;
  (movie->*get)(7, &got);
  EXPECT_TRUE(got == defaults);
  EXPECT_EQ((movie->*set)(7, &first), noErr);
  EXPECT_EQ(cache->GetCount(), 1);
  EXPECT_EQ((movie->*set)(7, &second), noErr);
  // Still one record: setting the same track again overwrites its record and does not append
  // another.
  EXPECT_EQ(cache->GetCount(), 1);
  (movie->*get)(7, &got);
  EXPECT_TRUE(got == second);
  EXPECT_EQ((movie->*set)(8, &first), noErr);
  EXPECT_EQ(cache->GetCount(), 2);
  (movie->*get)(8, &got);
  EXPECT_TRUE(got == first);
  (movie->*get)(7, &got);
  EXPECT_TRUE(got == second);
  (movie->*get)(9, &got);
  EXPECT_TRUE(got == defaults);

  // An object without caches answers the defaults and keeps nothing.
  CMovie bare;
  // Set answers noErr although there is no cache to put the record in, so its result does not
  // prove that the record was kept.
  EXPECT_EQ((bare.*set)(7, &first), noErr);
  (bare.*get)(7, &got);
  EXPECT_TRUE(got == defaults);
}

// The controller type lives in the movie's user data as one 'ctyp' item of four bytes, first
// character first.
TEST_F(MovieRegistry, ControllerTypeIsOneBigEndianUserDataItem) {
  CMovie* movie = NewEmptyMovie();
  ASSERT_NE(movie, nullptr);
  // The TL_ calls take a movie reference as a long, which is the address of the CMovie object.
  const long reference = (long)movie;
  UserData data = GetMovieUserData(movie->fMovie);
  ASSERT_NE(data, nullptr);
  PStr type("????");
  EXPECT_NE(TL_GetMovieControllerType(reference, type), noErr) << "none yet";

  EXPECT_EQ(TL_SetMovieControllerType(reference, PStr("qtvr")), noErr);
  EXPECT_EQ(TL_SetMovieControllerType(reference, PStr("STpn")), noErr);  // replaces the first
  EXPECT_EQ(CountUserDataType(data, 'ctyp'), 1);
  unsigned char bytes[4] = {};
  ASSERT_EQ(GetUserDataItem(data, bytes, sizeof bytes, 'ctyp', 0), noErr);
  // Compared byte by byte in memory. Read as a 32-bit number, the item would look reversed on a
  // little-endian machine, and a wrong order could go unnoticed.
  EXPECT_EQ(0, memcmp(bytes, "STpn", 4));
  EXPECT_EQ(TL_GetMovieControllerType(reference, type), noErr);
  EXPECT_EQ(Text(type), "STpn");

  // Removing the item this way is a success, not an error; only a reference that is no movie is
  // refused, as with the 0 below.
  EXPECT_EQ(TL_SetMovieControllerType(reference, PStr("abc")), noErr);  // too short: removes it
  EXPECT_EQ(CountUserDataType(data, 'ctyp'), 0);
  EXPECT_EQ(TL_GetMovieControllerType(0, type), invalidMovie);
  EXPECT_EQ(TL_SetMovieControllerType(0, type), invalidMovie);
  CMovieFactory::DestroyMovie(movie);
}

TEST_F(MovieRegistry, AttributeCachesPerTrack) {
  CMovie* movie = NewEmptyMovie();
  ASSERT_NE(movie, nullptr);
  TextTrackAttributes text1 = BuiltInText(), text2 = BuiltInText();
  text1.size = 24;
  // The literal is split because C is a hexadecimal digit: written in one piece, the escape would
  // swallow it. "\x06Geneva" needs no split, as G is not one.
  memcpy(text2.fontName, "\x07" "Courier", 8);
  text2.box = Rect{1, 2, 3, 4};
  CheckCache<TextTrackAttributes>(movie, movie->fTextAttributes, &CMovie::GetTextAttributes,
                                  &CMovie::SetTextAttributes, BuiltInText(), text1, text2);
  CheckCache<VideoTrackAttributes>(movie, movie->fVideoAttributes, &CMovie::GetVideoAttributes,
                                   &CMovie::SetVideoAttributes, kBuiltInVideo, {0xFF, 1, 'png ', 100, 24},
                                   {0xFF00, 2, 'raw ', 1024, 32});
  CheckCache<MovieTrackAttributes>(movie, movie->fMovieTrackAttributes, &CMovie::GetMovieTrackAttributes,
                                   &CMovie::SetMovieTrackAttributes, kBuiltInMovieTrack,
                                   {'meet', 1, {0, 0, 10, 10}}, {'slic', 2, {-1, 5, -1, 5}});
  CheckCache<TimeCodeTrackAttributes>(movie, movie->fTimeCodeAttributes, &CMovie::GetTimeCodeTrackAttributes,
                                      &CMovie::SetTimeCodeTrackAttributes, kBuiltInTimeCode, {0, 600, 20, 30},
                                      {1, 2500, 100, 25});
  CMovieFactory::DestroyMovie(movie);
}

TEST_F(MovieRegistry, SynchKeepsTheRecordsOfTracksOfTheCachesType) {
  CMovie* movie = NewEmptyMovie();
  ASSERT_NE(movie, nullptr);
  Track video = AddTrack(movie, VideoMediaType, 64, 48);
  Track text = AddTrack(movie, TextMediaType, 64, 16);
  Track gone = AddTrack(movie, VideoMediaType, 64, 48);
  AddTrack(movie, 0, 10, 10);  // no media: no type
  // The numbers are read while all three tracks exist. After the disposal, goneID is a number that
  // no longer belongs to a track.
  const long videoID = GetTrackID(video), textID = GetTrackID(text), goneID = GetTrackID(gone);
  DisposeMovieTrack(gone);

  const VideoTrackAttributes kept = {0x123456, 2, 'png ', 300, 24};
  // Of the four records only the last but one belongs to an existing video track: goneID's track
  // is disposed of, textID's has another media type and 999 was never a track. Synch must drop
  // those three and leave the fourth unchanged.
  for (long id : {goneID, textID, videoID, 999L}) movie->SetVideoAttributes(id, &kept);
  ASSERT_EQ(movie->fVideoAttributes->GetCount(), 4);
  EXPECT_EQ(movie->SynchVideoAttributes(), noErr);
  EXPECT_EQ(movie->fVideoAttributes->GetCount(), 1);
  VideoTrackAttributes got;
  movie->GetVideoAttributes(videoID, &got);
  EXPECT_TRUE(got == kept);

  EXPECT_EQ(movie->SynchTextAttributes(), noErr);  // the text track gets the default record
  EXPECT_EQ(movie->fTextAttributes->GetCount(), 1);
  // The movie has no track of this type or of the time code type, so nothing is added to either
  // cache.
  EXPECT_EQ(movie->SynchMovieTrackAttributes(), noErr);
  EXPECT_EQ(movie->fMovieTrackAttributes->GetCount(), 0);
  EXPECT_EQ(movie->SynchTimeCodeTrackAttributes(), noErr);
  EXPECT_EQ(movie->fTimeCodeAttributes->GetCount(), 0);
  CMovieFactory::DestroyMovie(movie);
}

// The bytes of a record as the resource file holds it: copied as it lies in memory.
template <class T>
void Put(std::vector<UInt8>& bytes, size_t offset, T value) {
  // Grows the buffer when needed and fills the gap with zeros. Passing the current size as the
  // offset therefore appends a value, which is how 'TVdA' is built below.
  if (bytes.size() < offset + sizeof value) bytes.resize(offset + sizeof value);
  memcpy(bytes.data() + offset, &value, sizeof value);
}

TEST_F(MovieRegistry, TextAndVideoDefaultsFromThePluginResourceFile) {
  // The plug-in's own file holds what is built in.
  EXPECT_TRUE(CMovie::fDefaultTextTrackAttributes == BuiltInText());
  EXPECT_TRUE(CMovie::fDefaultVideoTrackAttributes == kBuiltInVideo);

  std::vector<UInt8> ttxa(28, 0);
  // This 200 is the number of the 'Styl' resource that supplies the font; the case with 'Styl' 201
  // shows that no other number is taken instead.
  Put<SInt16>(ttxa, 0, 200);
  Put<SInt32>(ttxa, 4, 1);
  Put<SInt32>(ttxa, 8, 0x112233);
  Put<SInt32>(ttxa, 12, 0x445566);
  Put<SInt32>(ttxa, 16, 0x778899);
  Put<SInt16>(ttxa, 20, 2);
  Put<SInt16>(ttxa, 22, 3);
  Put<SInt16>(ttxa, 24, 50);
  std::vector<UInt8> styl(238, 0);
  // The font name is a Pascal string at offset 34, and the size is the byte at offset 100.
  memcpy(styl.data() + 34, "\x07" "Courier", 8);
  styl[100] = 12;
  styl[101] = 1;
  std::vector<UInt8> tvda;
  // Five values of four bytes make 20 bytes, in the order of the record's members, so the case of
  // 21 bytes is one too long.
  for (SInt32 v : {0x00FF00, 2, (SInt32)'png ', 300, 24}) Put<SInt32>(tvda, tvda.size(), v);

  // Starts from the built-in record because the box is not taken from the resources and keeps its
  // -1 values.
  TextTrackAttributes fromFile = BuiltInText();
  memcpy(fromFile.fontName, "\x07" "Courier", 8);
  fromFile.size = 12;
  fromFile.face = 1;
  fromFile.justification = 1;
  fromFile.textColor = 0x112233;
  fromFile.backColor = 0x445566;
  fromFile.hiliteColor = 0x778899;
  fromFile.dropOffsetV = 2;
  fromFile.dropOffsetH = 3;
  fromFile.dropTransparency = 50;
  const VideoTrackAttributes videoFromFile = {0x00FF00, 2, 'png ', 300, 24};

  // Takes the bytes by value, so the valid resource stays as it is for the other cases. Growing
  // adds zeros.
  auto resized = [](std::vector<UInt8> bytes, size_t size) {
    bytes.resize(size, 0);
    return bytes;
  };
  // Sizes have to match exactly; one byte more or less rejects the resource. The text defaults
  // need both 'TTxA' and 'Styl': if either is unusable, the whole record stays built in and no
  // values are mixed. The video defaults do not depend on them, as the last row shows.
  const struct {
    const char* what;
    std::vector<CResource> resources;
    bool textFromFile, videoFromFile;
  } cases[] = {
      {"all three", {{'TTxA', 11566, ttxa}, {'Styl', 200, styl}, {'TVdA', 11566, tvda}}, true, true},
      {"'TTxA' of 27 bytes", {{'TTxA', 11566, resized(ttxa, 27)}, {'Styl', 200, styl}}, false, false},
      {"'TTxA' of 29 bytes", {{'TTxA', 11566, resized(ttxa, 29)}, {'Styl', 200, styl}}, false, false},
      {"'Styl' of 237 bytes", {{'TTxA', 11566, ttxa}, {'Styl', 200, resized(styl, 237)}}, false, false},
      {"no 'Styl'", {{'TTxA', 11566, ttxa}, {'Styl', 201, styl}}, false, false},
      {"'TVdA' of 21 bytes", {{'TVdA', 11566, resized(tvda, 21)}}, false, false},
      {"only 'TVdA'", {{'TVdA', 11566, tvda}}, false, true},
  };
  for (const auto& c : cases) {
    CScratchFolder folder;
    const short file = MakeResourceFile(folder.Path("defaults.rsrc"), c.resources);
    ASSERT_GT(file, 0) << c.what;
    UseResFile(kSystemResFile);
    RestartWith(file);
    // Reading the defaults must leave the caller's current resource file as it was.
    EXPECT_EQ(CurResFile(), kSystemResFile) << c.what;
    EXPECT_TRUE(CMovie::fDefaultTextTrackAttributes == (c.textFromFile ? fromFile : BuiltInText())) << c.what;
    EXPECT_TRUE(CMovie::fDefaultVideoTrackAttributes == (c.videoFromFile ? videoFromFile : kBuiltInVideo)) << c.what;
    EXPECT_TRUE(CMovie::fDefaultMovieTrackAttributes == kBuiltInMovieTrack) << c.what;
    EXPECT_TRUE(CMovie::fDefaultTimeCodeTrackAttributes == kBuiltInTimeCode) << c.what;

    CMovie* movie = NewEmptyMovie();  // what a track without its own record gets
    ASSERT_NE(movie, nullptr);
    TextTrackAttributes text;
    movie->GetTextAttributes(1, &text);
    EXPECT_TRUE(text == CMovie::fDefaultTextTrackAttributes);
    CMovieFactory::DestroyMovie(movie);
    // Back to the shared file before this one is closed, so that fPackageResFile does not keep the
    // number of a closed file.
    RestartWith(fPluginFile);
    CloseResFile(file);
  }
}

TEST_F(MovieRegistry, ProceduresAreInstalledOnlyWhenQuickTimeStarted) {
  ErrorUPP proc = nullptr;
  long refcon = -1;
  TLQT_GetMoviesErrorProc(&proc, &refcon);
  EXPECT_EQ(proc, CMovie::fErrorProc);
  EXPECT_NE(proc, nullptr);
  EXPECT_EQ(refcon, 0);
  EXPECT_NE(CMovie::fProgressProc, nullptr);

  CMovie::DeinitCMovie();
  TLQT_GetMoviesErrorProc(&proc, &refcon);
  EXPECT_EQ(proc, nullptr);
  EXPECT_EQ(CMovie::fProgressProc, nullptr);
  EXPECT_EQ(CMovie::fErrorProc, nullptr);
  EXPECT_EQ(CMovieFactory::fMovies, nullptr);

  // A failed QuickTime start: the registry exists, and nothing is given to QuickTime.
  gTavlinPlug.fQuickTimeError = movieToolboxUninitialized;
  // The error has to be set before this call, since the start-up decides by it whether to install
  // the procedures. The registry is made either way, so lookups in it work without QuickTime.
  CMovie::InitCMovie();
  EXPECT_NE(CMovieFactory::fMovies, nullptr);
  EXPECT_EQ(CMovie::fProgressProc, nullptr);
  EXPECT_EQ(CMovie::fErrorProc, nullptr);
  TLQT_GetMoviesErrorProc(&proc, &refcon);
  EXPECT_EQ(proc, nullptr);
  CMovie::DeinitCMovie();
  gTavlinPlug.fQuickTimeError = 0;
  // Started again without the error, so that TearDown finds a running facility to shut down.
  CMovie::InitCMovie();
}

TEST_F(MovieRegistry, ShutDownDestroysEveryMovieLeft) {
  CMovie* warm = NewEmptyMovie();
  CMovieFactory::DestroyMovie(warm);
  const long handles = TLMem_LiveHandles();
  const std::string url = "file://" + FixturePath("video.mov");
  // One movie for each kind of data reference. The third slot starts as null and is filled by the
  // next call, whose result can then be asserted.
  std::vector<CMovie*> movies = {NewEmptyMovie(), OpenFixture("both.mov"), nullptr};
  ASSERT_EQ(CMovieFactory::CreateMovieFromURL(url.c_str(), (long)url.size(), &movies[2]), noErr);
  EXPECT_EQ(TLQT_LiveMovieCount(), 3);

  CMovie::DeinitCMovie();
  EXPECT_EQ(TLQT_LiveMovieCount(), 0);
  EXPECT_EQ(TLMem_LiveHandles(), handles);
  EXPECT_EQ(CMovieFactory::fMovies, nullptr);
  // All three pointers are dangling and the list itself is gone, so the answer has to be false
  // without following either.
  for (CMovie* movie : movies) EXPECT_FALSE(CMovieFactory::IsAMovie(movie));
  CMovieFactory::DestroyMovie(movies[0]);  // after shut-down: ignored
  CMovie::InitCMovie();
}

}  // namespace
