// The text functions that have no slot in the command table: the chapter list of a chapter track
// (ffmpeg's, the plug-in's own, and damaged samples), highlight samples, and the text sample
// whose attributes are all arguments. On the system library, with the movie facility started by
// hand.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "Files.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "MovieTest.h"
#include "Movies.h"
#include "QuickTimeTesting.h"
#include "TavlinPlug.h"
#include "TextBlock.h"
#include "TextCommands.h"
#include "TextMedia.h"
#include "TextSampleBytes.h"

using namespace movietest;
using namespace texttest;

namespace {

// Calls the text functions directly, with a movie passed as a long that is really the address of
// its CMovie. SetUp starts the movie facility and then the CMovie class; a test gets its movie
// from OpenFixture, as a scratch copy, or from NewMovieWithText, as an empty one with a text
// track. Both record the movie in fMovies, and TearDown destroys those movies before it stops the
// two facilities in reverse order. Results are checked by reading the arrays back through Strings
// and Longs, or by reading sample bytes and durations through the Movie Toolbox.
class TextFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    TLQT_Reset();
    ASSERT_EQ(EnterMovies(), noErr);
    gTavlinPlug.fQuickTimeError = 0;
    CMovie::InitCMovie();
  }
  void TearDown() override {
    for (CMovie* m : fMovies) CMovieFactory::DestroyMovie(m);
    CMovie::DeinitCMovie();
    ExitMovies();
  }
  // Opens a copy of a fixture: samples added to a movie of a file go into that file.
  long OpenFixture(const std::string& name) {
    const std::string copy = fScratch.Path(name);
    EXPECT_EQ(system(("cp '" + FixturePath(name) + "' '" + copy + "'").c_str()), 0);
    FSSpec theSpec;
    EXPECT_EQ(TLFS_MakeFSSpecFromPath(copy.c_str(), &theSpec), noErr);
    CMovie* movie = nullptr;
    EXPECT_EQ(CMovieFactory::CreateMovieFromFile(&theSpec, &movie), noErr) << name;
    fMovies.push_back(movie);
    return reinterpret_cast<long>(movie);
  }
  long NewMovieWithText(long* track) {
    CMovie* movie = nullptr;
    EXPECT_EQ(CMovieFactory::CreateMovie(&movie), noErr);
    fMovies.push_back(movie);
    // Track sizes are 16.16 fixed-point, so 100 << 16 is 100 pixels wide and 50 << 16 is 50 high.
    // A text box that covers the whole track must come out as 0, 0, 50, 100.
    Track t = NewMovieTrack(movie->fMovie, 100 << 16, 50 << 16, 0);
    // Samples have 600 units to the second here, the same as a new movie's default time scale, so
    // media and track durations can be compared as plain numbers.
    EXPECT_NE(NewTrackMedia(t, TextMediaType, 600, nullptr, 0), nullptr);
    *track = GetTrackID(t);
    return reinterpret_cast<long>(movie);
  }
  static Movie MovieOf(long movie) { return reinterpret_cast<CMovie*>(movie)->fMovie; }
  static std::vector<std::string> Strings(const CArray& a) {
    std::vector<std::string> out;
    for (long i = 1; i <= a.GetArraySize(); i++) {
      Str255 s;
      a.GetString(i, s);
      out.push_back(Text(s));
    }
    return out;
  }
  static std::vector<long> Longs(const CArray& a) {
    std::vector<long> out;
    for (long i = 1; i <= a.GetArraySize(); i++) {
      long v = 0;
      a.At(i, v);
      out.push_back(v);
    }
    return out;
  }

  CScratchFolder fScratch;
  std::vector<CMovie*> fMovies;
};

TEST_F(TextFunctions, FfmpegsChaptersReadBack) {
  const long movie = OpenFixture("chapters.mov");
  CArray titles(kValueArrayText), times(kValueArrayLongint);
  // Seven elements are there beforehand and three chapters come back, so the call must also shrink
  // the array.
  ASSERT_EQ(titles.SetArraySize(7), noErr);
  // Starting at -1 shows that the call writes the reference: the 1 expected below cannot be left
  // over.
  long reference = -1;
  ASSERT_EQ(TL_GetChapterList(movie, 2, &reference, &titles, &times), noErr);
  EXPECT_EQ(reference, 1);
  EXPECT_EQ(Strings(titles), std::vector<std::string>({"Intro", "Middle part", "Fin \xC3\xA9t\xC3\xA9"}));
  EXPECT_EQ(Longs(times), std::vector<long>({0, 300, 700}));

  // Undefined arrays: the reference track only. Other arrays, other tracks: refused.
  CArray undefined1(kValueUndefined), undefined2(kValueUndefined);
  reference = -1;
  ASSERT_EQ(TL_GetChapterList(movie, 2, &reference, &undefined1, &undefined2), noErr);
  EXPECT_EQ(reference, 1);
  CArray reals(kValueArrayReal);
  EXPECT_EQ(TL_GetChapterList(movie, 2, &reference, &titles, &reals), paramErr);
  EXPECT_EQ(reference, 0);
  EXPECT_EQ(TL_GetChapterList(movie, 1, &reference, &titles, &times), mediaTypesDontMatch);
  EXPECT_EQ(TL_GetChapterList(movie, 9, &reference, &titles, &times), invalidTrack);
  EXPECT_EQ(TL_GetChapterList(0, 2, &reference, &titles, &times), invalidMovie);
  titles.SetArraySize(0);  // the texts' handles are the array owner's
}

TEST_F(TextFunctions, TheChapterListsTheCommandMakesReadBack) {
  const long movie = OpenFixture("video.mov");
  CArray titles(kValueArrayString), times(kValueArrayLongint);
  ASSERT_EQ(titles.SetArraySize(3), noErr);
  ASSERT_EQ(times.SetArraySize(3), noErr);
  // Each literal is split after the Pascal length byte, because a hex escape takes in every hex
  // digit that follows: \x01C unsplit would be the single character 0x1C.
  const char* names[] = {"\x01" "C", "\x01" "A", "\x01" "B"};
  // The chapters go in out of time order: C at 600, A at 0 and B at 300 have to read back as A, B,
  // C.
  const long starts[] = {600, 0, 300};
  for (long i = 1; i <= 3; i++) {
    titles.PutString(i, (const unsigned char*)names[i - 1]);
    times.AtPut(i, starts[i - 1]);
  }
  long chapters = 0;
  // chapters receives the id of the new text track; the 1 is the track that is made to refer to
  // it, which is the reference read back below.
  ASSERT_EQ(TL_AddChapterList(movie, &chapters, 1, &titles, &times), noErr);
  CArray outTitles(kValueArrayString), outTimes(kValueArrayLongint);
  long reference = 0;
  ASSERT_EQ(TL_GetChapterList(movie, chapters, &reference, &outTitles, &outTimes), noErr);
  EXPECT_EQ(reference, 1);
  EXPECT_EQ(Strings(outTitles), std::vector<std::string>({"A", "B", "C"}));
  EXPECT_EQ(Longs(outTimes), std::vector<long>({0, 300, 600}));
  // A chapter track nothing refers to has no reference track.
  DeleteTrackReference(GetMovieTrack(MovieOf(movie), 1), 'chap', 1);
  reference = -1;
  ASSERT_EQ(TL_GetChapterList(movie, chapters, &reference, &outTitles, &outTimes), noErr);
  EXPECT_EQ(reference, 0);
}

// A title is read within its sample, whatever its length says, instead of past the sample's
// bytes; a sample too short to hold a length is an empty title.
TEST_F(TextFunctions, ChapterTitlesAreReadWithinTheirSamples_MendedFault) {
  long track = 0;
  const long movie = NewMovieWithText(&track);
  Movie m = MovieOf(movie);
  Track chapters = GetMovieTrack(m, track);
  Media media = GetTrackMedia(chapters);
  Track owner = NewMovieTrack(m, 0, 0, 0);
  ASSERT_EQ(AddTrackReference(owner, chapters, 'chap', nullptr), noErr);
  SampleDescriptionHandle description = (SampleDescriptionHandle)NewHandleClear(59);
  (*description)->descSize = 59;
  (*description)->dataFormat = TextMediaType;
  ASSERT_EQ(BeginMediaEdits(media), noErr);
  // The first sample claims 60000 characters but holds 5, so the title is those 5. The second has
  // one byte where a length needs two, so it is empty. The third really holds 300, of which a
  // Str255 keeps 255.
  const std::string samples[] = {Be16(60000) + "short", "x", Be16(300) + std::string(300, 't')};
  for (const std::string& s : samples) {
    Handle h = NewHandle((long)s.size());
    memcpy(*h, s.data(), s.size());
    TimeValue at = 0;
    ASSERT_EQ(AddMediaSample(media, h, 0, s.size(), 100, description, 1, 0, &at), noErr);
    // The sample is inserted from the media time AddMediaSample answered, and -1 appends it at the
    // track's end. With 100 units each, the titles start at 0, 100 and 200.
    ASSERT_EQ(InsertMediaIntoTrack(chapters, -1, at, 100, fixed1), noErr);
    DisposeHandle(h);
  }
  ASSERT_EQ(EndMediaEdits(media), noErr);
  DisposeHandle((Handle)description);
  CArray titles(kValueArrayText), times(kValueArrayLongint);
  long reference = 0;
  ASSERT_EQ(TL_GetChapterList(movie, track, &reference, &titles, &times), noErr);
  EXPECT_EQ(Strings(titles), std::vector<std::string>({"short", "", std::string(255, 't')}));
  EXPECT_EQ(Longs(times), std::vector<long>({0, 100, 200}));
  titles.SetArraySize(0);
}

TEST_F(TextFunctions, HiliteSamplesAndSamplesOfGivenAttributes) {
  long track = 0;
  const long movie = NewMovieWithText(&track);
  Media media = GetTrackMedia(GetMovieTrack(MovieOf(movie), track));
  CTextBlock text("Given");
  long time = -1;
  EXPECT_EQ(TL_AddTextHiliteSample(movie, track, &time, 10, 0, 2), paramErr) << "nothing to highlight yet";
  ASSERT_EQ(TL_AddTextSample(movie, track, &time, 600, &text, 10, 5, 90, 45, 0xFF0000, 0x0000FF,
                             (unsigned char*)"\x06Monaco", 14, 2, 1, 0, 0, 0, 0, 0x00FF00, 0, 4),
            noErr);
  EXPECT_EQ(time, 0);
  // One style run: start 0, line height 17, ascent 12, font 4, face 2, size 14, then the colour,
  // where 0xFF0000 has become 0xFFFF, 0, 0. The braces in std::string{2, 0} matter: they make the
  // two bytes 2 and 0, not a repeated character.
  const std::string styl = Atom("styl", Be16(1) + Be32(0) + Be16(17) + Be16(12) + Be16(4) + std::string{2, 0} +
                                            Be16(14) + Be16(0xFFFF) + Be32(0));
  EXPECT_EQ(SampleBytes(media, 0), Be16(5) + "Given" + styl + Atom("drpo", Be16(6) + Be16(6)))
      << "one drop offset 0: the default 6, 6; no 'drpt', no 'encd'";
  // The box is stored as top, left, bottom, right, while the call took left, top, right, bottom:
  // 10, 5, 90, 45 becomes 5, 10, 45, 90.
  EXPECT_EQ(DescriptionBox(media, 0), std::vector<short>({5, 10, 45, 90}));
  CTextBlock encoded("base64:VGF2bA==");
  time = -1;
  ASSERT_EQ(TL_AddTextSample(movie, track, &time, 600, &encoded, -1, 0, 0, 0, 0, 0, (unsigned char*)"\x00", 12, 0, 0,
                             0, 0, 0, 0, 0, 3, 4),
            noErr);
  EXPECT_EQ(time, 600);
  const std::string second = SampleBytes(media, 600);
  EXPECT_EQ(second.substr(0, 2 + 15), Be16(15) + "base64:VGF2bA==") << "not decoded";
  // Both offsets are given this time, 3 and 4, and the atom holds them in the reverse of the
  // argument order.
  EXPECT_NE(second.find(Atom("drpo", Be16(4) + Be16(3))), std::string::npos);
  EXPECT_EQ(DescriptionBox(media, 600), std::vector<short>({0, 0, 50, 100})) << "the whole track";

  time = -1;
  ASSERT_EQ(TL_AddTextHiliteSample(movie, track, &time, 300, 1, 3), noErr);
  EXPECT_EQ(time, 1200);
  RGBColor system;
  FourD::LMGetHiliteColor(&system);
  // A highlight sample has a text of length 0 and carries the selection, 1 to 3, in its own atom.
  EXPECT_EQ(SampleBytes(media, 1200), Be16(0) + Atom("hlit", Be32(1) + Be32(3)) +
                                     Atom("hclr", Be16(system.red) + Be16(system.green) + Be16(system.blue)))
      << "the default highlight colour is the system's";
  // 600 + 600 + 300: each sample was appended behind the one before it.
  EXPECT_EQ(GetTrackDuration(GetMovieTrack(MovieOf(movie), track)), 1500);
  // Out of memory for the text's handle: nothing is added.
  TLMem_FailAllocation(1);
  time = -1;
  EXPECT_EQ(TL_AddTextSample(movie, track, &time, 10, &text, 0, 0, 0, 0), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(GetMediaSampleCount(media), 3);
  EXPECT_EQ(TL_SetTextLinkToURL(movie, track, 0, 0, 0, 0, &text), noErr);
  EXPECT_EQ(TL_SetTextDisplayCallback(1, 2, 3), noErr);
  EXPECT_EQ(TL_GetTextDisplayCallback(1, 2, 3), noErr);
  DisposeHandle(text.fText);  // a text record owns no handle of its own
  DisposeHandle(encoded.fText);
}

// Whatever allocation fails while a sample is added, the track gets an edit only for a sample
// that went into the media, and the error is answered.
TEST_F(TextFunctions, AFailedSampleNeverLeavesAnEditInTheTrack) {
  long track = 0;
  const long movie = NewMovieWithText(&track);
  Track t = GetMovieTrack(MovieOf(movie), track);
  Media media = GetTrackMedia(t);
  CTextBlock text("base64:VGF2bA==");
  long failures = 0;
  // Round n lets the nth allocation fail; once n is beyond what the call needs, the call succeeds.
  // The movie is kept between rounds, so each round compares with the count and duration it read
  // at its start.
  for (long n = 1; n <= 40; n++) {
    SCOPED_TRACE(n);
    const long samples = GetMediaSampleCount(media);
    const TimeValue duration = GetTrackDuration(t);
    long time = -1;
    TLMem_FailAllocation(n);
    const long answer = TL_AddTextSample(movie, track, &time, 10, &text, 0, 0, 0, 0);
    TLMem_FailAllocation(0);
    if (answer != noErr) {
      failures++;
      EXPECT_EQ(answer, memFullErr);
      EXPECT_EQ(GetTrackDuration(t), duration) << "no edit without its sample";
      // A sample left in the media without its edit would make the media longer than the track, so
      // this catches the opposite half-finished state.
      EXPECT_EQ(GetTrackDuration(t), GetMediaDuration(media));
    } else {
      EXPECT_EQ(GetMediaSampleCount(media), samples + 1);
      EXPECT_EQ(GetTrackDuration(t), duration + 10);
    }
  }
  EXPECT_GT(failures, 2) << "allocations of the text, the session and the sample failed";
  DisposeHandle(text.fText);
}

}  // namespace
