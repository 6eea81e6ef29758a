// The text track commands as 4D code calls them: text samples (and "base64:" texts), the track's
// text styles, chapter lists and the search. Fixtures in tests/fixtures/movies (movie time scale
// 1000: video.mov lasts 1000, chapters.mov has ffmpeg's chapters at 0, 300 and 700).
#include <filesystem>
#include <string>
#include <vector>

#include "HostFixture.h"
#include "MacMemory.h"
#include "Movie.h"
#include "Movies.h"
#include "QuickTimeTesting.h"
#include "TextMedia.h"
#include "TextSampleBytes.h"

using namespace tlhost;
using namespace texttest;

namespace {

// weakly_canonical also accepts a path that does not exist, so a missing fixture shows up where
// the file is copied, not here.
std::string Fixture(const std::string& name) {
  return std::filesystem::weakly_canonical(std::string(TL_MOVIE_FIXTURES) + "/" + name).string();
}

// Packs three bytes into 24 bits and writes them as four characters of 6 bits. "ab" gives
// 0x616200, hence the indexes 24, 22 and 8, and with one '=' for the missing byte the result is
// "YWI=".
std::string Base64(const std::string& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // The cast to UInt8 comes before the shift because char may be signed: 0xC3 would otherwise
    // become negative and fill the higher bits with ones.
    unsigned v = UInt8(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= UInt8(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= UInt8(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
  }
  return out;
}

// The tests write through the plug-in's commands and mostly read the result back through QuickTime
// itself, so a setter and a getter that share a mistake cannot hide it. Commands hand out movies
// as opaque numbers and tracks as indexes from 1, and the helpers here turn both into QuickTime's
// own objects.
class TextCommands : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    // The tests never close their movies, so this checks that the base tear-down has left none
    // alive. It must stand between that tear-down and the reset.
    EXPECT_EQ(TLQT_LiveMovieCount(), 0);
    TLQT_Reset();
  }

  // Opens a copy of a fixture (samples added to a movie of a file go into that file), or a new
  // movie for "".
  long Open(const std::string& name) {
    CLongint movie;
    const std::string copy = PathInRoot(name);
    // overwrite_existing lets a test open the same fixture again, starting from unchanged content.
    if (!name.empty()) std::filesystem::copy_file(Fixture(name), copy, std::filesystem::copy_options::overwrite_existing);
    CText path(name.empty() ? std::string(1, '\x01') : CommandPath(copy));
    // EXPECT and not ASSERT, here and in the helpers below: googletest's ASSERT macros return
    // without a value and do not compile in a function that returns one.
    EXPECT_EQ(Call("TL_NewMovieFromFile", {movie, path}), 0) << name;
    return movie.Long();
  }
  long AddTrack(long movie, const std::string& type) {
    CLongint track;
    EXPECT_EQ(Call("TL_AddTrack", {movie, track, CValue::String(type)}), 0);
    return track.Long();
  }
  // A new movie with a 160x120 text track.
  long NewTextMovie(long* track) {
    const long movie = Open("");
    *track = AddTrack(movie, "text");
    // The size matters to samples whose text box is the whole track.
    EXPECT_EQ(Call("TL_SetTrackDimensions", {movie, *track, 160.0, 120.0}), 0);
    return movie;
  }
  // A time of -1 asks for the end of the track. The time variable goes in and comes back, so
  // "used" receives the place the command chose. The answer is returned unchecked, which lets
  // tests expect a refusal.
  long AddText(long movie, long track, long time, long duration, const std::string& text, long* used = nullptr) {
    CLongint at(time);
    const long answer = Call("TL_AddTextSample", {movie, track, at, duration, CValue::Text(text), 0, 0, 0, 0});
    if (used) *used = at.Long();
    return answer;
  }
  // A movie number is the address of a CMovie, so this is valid only for numbers that Open
  // returned; one like 12345 would be followed as a pointer. The attribute turns off the
  // sanitizer's check of the object's dynamic type for this access.
  __attribute__((no_sanitize("vptr"))) static Movie MovieOf(long movie) {
    return reinterpret_cast<CMovie*>(movie)->fMovie;
  }
  static Media MediaOf(long movie, long track) { return GetTrackMedia(GetMovieTrack(MovieOf(movie), track)); }
  // The bytes of the sample at a media time.
  static bool HasEncoding(const std::string& sample) {
    // Searches for the complete atom with its value 256, not just its four letters, so that a text
    // containing "encd" does not count as marked.
    return sample.find(Atom("encd", Be32(256))) != std::string::npos;
  }
  std::string Flatten(long movie, const std::string& name) {
    const std::string path = PathInRoot(name);
    EXPECT_EQ(Call("TL_FlattenMovie", {movie, CommandPath(path), 0}), 0);
    return path;
  }
};

// ---- text samples ----

TEST_F(TextCommands, Base64TextsAreDecodedToUTF8OnlyWhenWhole) {
  long track = 0;
  const long movie = NewTextMovie(&track);
  const std::string e = "\xC3\xA9";  // é
  // Decoding is all or nothing: a text that fails any check is stored as given, prefix included,
  // and without the encoding mark. Missing padding is accepted: in "VGF2bA" four characters give
  // "Tav" and the last two give "l". A single character left over, as in "VGF2bGluQ", carries 6
  // bits, less than a byte, and is refused.
  const struct {
    std::string text, stored;
    bool decoded;
  } cases[] = {
      {"base64:" + Base64("Tavlin"), "Tavlin", true},
      {"base64:" + Base64("caf" + e + "\tand\r\nmore"), "caf" + e + "\tand\r\nmore", true},
      {"base64:" + Base64("\xE2\x82\xAC \xF0\x9F\x8E\xAC"), "\xE2\x82\xAC \xF0\x9F\x8E\xAC", true},
      {"base64:" + Base64("ab"), "ab", true},
      {"base64:" + Base64(std::string("up to\0here", 10)), "up to", true},  // the decoded text ends at its first zero
      {"base64:VGF2bA", "Tavl", true},                            // without padding
      {"Base64:" + Base64("Tavlin"), "Base64:" + Base64("Tavlin"), false},
      {"base64:Q", "base64:Q", false},
      {"base64:", "base64:", false},
      {"base64:" + Base64("\x07"), "base64:" + Base64("\x07"), false},
      {"base64:" + Base64("\xC0\x80"), "base64:" + Base64("\xC0\x80"), false},      // overlong
      {"base64:" + Base64("\xED\xA0\x80"), "base64:" + Base64("\xED\xA0\x80"), false},  // a surrogate
      {"base64:" + Base64("\xF4\x90\x80\x80"), "base64:" + Base64("\xF4\x90\x80\x80"), false},  // past U+10FFFF
      {"base64:" + Base64("caf\xE9"), "base64:" + Base64("caf\xE9"), false},  // Latin-1, not UTF-8
      {"base64:VGF2=bGlu", "base64:VGF2=bGlu", false},
      {"base64:VGF2bGlu!", "base64:VGF2bGlu!", false},
      {"base64:VGF2bGluQ", "base64:VGF2bGluQ", false},  // a last group of one character
      {"plain text", "plain text", false},
  };
  Media media = MediaOf(movie, track);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    long at = 0;
    // The time written back also serves as the media time in the next line, because the samples
    // follow one another from 0 without a gap.
    ASSERT_EQ(AddText(movie, track, -1, 10, c.text, &at), 0);
    const std::string sample = SampleBytes(media, at);
    EXPECT_EQ(TextOf(sample), c.stored);
    EXPECT_EQ(HasEncoding(sample), c.decoded);
  }

  // The decoded text and its mark reach the file: ffmpeg shows the UTF-8.
  const std::string path = Flatten(movie, "decoded.mov");
  const std::string file = Shell("cat '" + path + "'");
  EXPECT_NE(file.find("encd" + Be32(256)), std::string::npos);
  // ffmpeg is a reader independent of the code under test, so finding the accented text in its
  // output shows that the file itself is right.
  EXPECT_NE(Shell("ffmpeg -v error -i '" + path + "' -map 0:s:0 -f srt - 2>&1").find("caf" + e + "\tand"),
            std::string::npos);
}

TEST_F(TextCommands, SamplesGoAtTheEndOfTheTrackOrAtTheirTime) {
  long track = 0;
  const long movie = NewTextMovie(&track);
  long at = 0;
  ASSERT_EQ(AddText(movie, track, -1, 300, "first", &at), 0);
  EXPECT_EQ(at, 0) << "an empty track's end";
  ASSERT_EQ(AddText(movie, track, -1, 200, "second", &at), 0);
  EXPECT_EQ(at, 300);
  ASSERT_EQ(AddText(movie, track, 800, 100, "late", &at), 0);
  EXPECT_EQ(at, 800);
  CLongint duration;
  ASSERT_EQ(Call("TL_GetTrackDuration", {movie, track, duration}), 0);
  // The late sample runs from 800 to 900. The hole from 500 to 800 counts towards the track's
  // duration, although no sample fills it.
  EXPECT_EQ(duration.Long(), 900);

  // Refused: a bad movie, a track the movie does not have, a track of another type.
  const long video = AddTrack(movie, "vide");
  EXPECT_EQ(AddText(12345, track, -1, 10, "x"), invalidMovie);
  EXPECT_EQ(AddText(movie, 99, -1, 10, "x"), invalidTrack);
  EXPECT_EQ(AddText(movie, video, -1, 10, "x"), mediaTypesDontMatch);
  // The refused calls added nothing: these are the three samples from above.
  EXPECT_EQ(GetMediaSampleCount(MediaOf(movie, track)), 3);
}

// The track's styles are what its new samples look like.
TEST_F(TextCommands, TheTracksStylesGoIntoItsSamples) {
  long track = 0;
  const long movie = NewTextMovie(&track);
  ASSERT_EQ(Call("TL_SetTextMediaStyle", {movie, track, CValue::String("Geneva"), 18, 1}), 0);
  ASSERT_EQ(Call("TL_SetTextMediaJust", {movie, track, 2}), 0);
  ASSERT_EQ(Call("TL_SetTextMediaColors", {movie, track, 0x112233, 0xFFFFFF, 0xFF0000}), 0);
  // The command takes left, top, right, bottom, while the sample description keeps top, left,
  // bottom, right. The box comes back below as 10, 5, 100, 150.
  ASSERT_EQ(Call("TL_SetTextMediaBox", {movie, track, 5, 10, 150, 100}), 0);
  ASSERT_EQ(Call("TL_SetTextMediaDrop", {movie, track, 3, 4, 128}), 0);

  CString font("x");
  CLongint size, face, just, text, back, hilite, left, top, right, bottom, h, v, transparency;
  ASSERT_EQ(Call("TL_GetTextMediaStyle", {movie, track, font, size, face}), 0);
  EXPECT_EQ(font.Text(), "Geneva");
  EXPECT_EQ(size.Long(), 18);
  EXPECT_EQ(face.Long(), 1);
  ASSERT_EQ(Call("TL_GetTextMediaJust", {movie, track, just}), 0);
  EXPECT_EQ(just.Long(), 2);
  ASSERT_EQ(Call("TL_GetTextMediaColors", {movie, track, text, back, hilite}), 0);
  EXPECT_EQ(text.Long(), 0x112233);
  EXPECT_EQ(hilite.Long(), 0xFF0000);
  ASSERT_EQ(Call("TL_GetTextMediaBox", {movie, track, left, top, right, bottom}), 0);
  EXPECT_EQ(std::vector<long>({left.Long(), top.Long(), right.Long(), bottom.Long()}), std::vector<long>({5, 10, 150, 100}));
  ASSERT_EQ(Call("TL_GetTextMediaDrop", {movie, track, h, v, transparency}), 0);
  EXPECT_EQ(std::vector<long>({h.Long(), v.Long(), transparency.Long()}), std::vector<long>({3, 4, 128}));

  CLongint at(-1);
  // The last four values are the display flags, the scroll delay and the two ends of the
  // highlight. The delay comes back in the 'dlay' atom as 7 and the highlight in 'hlit' as 1 and
  // 3.
  ASSERT_EQ(Call("TL_AddTextSample", {movie, track, at, 100, CValue::Text("Styled"), dfDropShadow, 7, 1, 3}), 0);
  Media media = MediaOf(movie, track);
  // One style run from character 0: line height 22, ascent 15, font 3, face 1, size 18 and the
  // colour. Each colour byte is repeated to fill 16 bits, so 0x11 becomes 0x1111. The braces make
  // a string of two bytes, the face and its filler; parentheses would make a single zero byte.
  const std::string styl = Atom("styl", Be16(1) + Be32(0) + Be16(22) + Be16(15) + Be16(3) + std::string{1, 0} +
                                            Be16(18) + Be16(0x1111) + Be16(0x2222) + Be16(0x3333));
  // The whole sample is compared, so a missing, added or reordered atom fails. It starts with the
  // text's length in 16 bits. The drop offset is stored vertical first, 4 then 3, the reverse of
  // the command's order.
  EXPECT_EQ(SampleBytes(media, 0), Be16(6) + "Styled" + styl + Atom("hlit", Be32(1) + Be32(3)) +
                                  Atom("hclr", Be16(0xFFFF) + Be32(0)) + Atom("drpo", Be16(4) + Be16(3)) +
                                  Atom("drpt", Be16(128)) + Atom("dlay", Be32(7)));
  EXPECT_EQ(DescriptionBox(media, 0), std::vector<short>({10, 5, 100, 150}));
  // An empty handle is enough, as QuickTime resizes it to fit the description. The test owns it,
  // and d points into it, so the checks must come before DisposeHandle.
  Handle h2 = NewHandle(0);
  GetMediaSampleDescription(media, 1, reinterpret_cast<SampleDescriptionHandle>(h2));
  const TextDescription* d = reinterpret_cast<TextDescription*>(*h2);
  EXPECT_EQ(d->textJustification, teFlushRight) << "right justification is QuickTime's -1";
  EXPECT_EQ(d->displayFlags, dfDropShadow);
  EXPECT_EQ(d->bgColor.red, 0xFFFF);
  DisposeHandle(h2);

  // Whole track box (all -1) and the default style: (0, 0, height, width), the system font.
  const long other = AddTrack(movie, "text");
  ASSERT_EQ(Call("TL_SetTrackDimensions", {movie, other, 64.0, 32.0}), 0);
  ASSERT_EQ(Call("TL_SetTextMediaBox", {movie, other, -1, -1, -1, -1}), 0);
  ASSERT_EQ(AddText(movie, other, -1, 10, "whole"), 0);
  // Four times -1 stands for the whole track, and the order is again top, left, bottom, right: a
  // track 64 wide and 32 high gives 0, 0, 32, 64.
  EXPECT_EQ(DescriptionBox(MediaOf(movie, other), 0), std::vector<short>({0, 0, 32, 64}));
}

TEST_F(TextCommands, StyleCommandsCheckTheirValuesAndTheTrack) {
  long track = 0;
  const long movie = NewTextMovie(&track);
  const long video = AddTrack(movie, "vide");
  EXPECT_EQ(Call("TL_SetTextMediaStyle", {movie, track, CValue::String("Geneva"), 0, 0}), paramErr);
  const std::string name70(70, 'f');
  // A font name that is too long is shortened, not refused: of the 70 characters, 63 come back.
  ASSERT_EQ(Call("TL_SetTextMediaStyle", {movie, track, CValue::String(name70), 9, 0}), 0);
  CString font;
  // The variables start at 5, so that a 0 read later was written by the command and is not a
  // leftover.
  CLongint size(5), face(5), just(5);
  ASSERT_EQ(Call("TL_GetTextMediaStyle", {movie, track, font, size, face}), 0);
  EXPECT_EQ(font.Text(), std::string(63, 'f'));
  // The two values just outside the accepted range of 0 to 2.
  for (long bad : {-1L, 3L}) EXPECT_EQ(Call("TL_SetTextMediaJust", {movie, track, bad}), paramErr);
  ASSERT_EQ(Call("TL_GetTextMediaJust", {movie, video, just}), 0) << "any track answers its justification";
  EXPECT_EQ(just.Long(), 0);
  EXPECT_EQ(Call("TL_GetTextMediaStyle", {movie, video, font, size, face}), mediaTypesDontMatch);
  EXPECT_EQ(font.Text(), "");
  EXPECT_EQ(size.Long(), 0) << "outputs cleared first";
  EXPECT_EQ(Call("TL_SetTextMediaColors", {movie, video, 0, 0, 0}), mediaTypesDontMatch);
  EXPECT_EQ(Call("TL_SetTextMediaBox", {movie, 77, 0, 0, 1, 1}), invalidTrack);
  EXPECT_EQ(Call("TL_GetTextMediaDrop", {0, track, size, face, just}), invalidMovie);
}

// ---- chapters ----

TEST_F(TextCommands, AChapterListIsAReferencedDisabledTextTrackThatFfprobeLists) {
  const long movie = Open("video.mov");
  CStringArray titles(5);
  CLongintArray times(5);
  const std::vector<std::string> names = {"Opening", "End", "Middle", "Never", "base64:" + Base64("Sc\xC3\xA8ne")};
  // The starts are out of order on purpose: the command has to sort them and keep each title with
  // its own time. 1300 lies beyond the movie's 1000, so "Never" is dropped and four samples
  // remain.
  const std::vector<long> starts = {0, 750, 250, 1300, 500};
  for (long i = 1; i <= 5; i++) {
    titles.AtPut(i, CValue::String(names[size_t(i - 1)]));
    times.AtPut(i, CValue::Long(starts[size_t(i - 1)]));
  }
  CLongint chapters(-5);
  ASSERT_EQ(Call("TL_AddChapterList", {movie, chapters, 1, titles, times}), 0);
  ASSERT_EQ(chapters.Long(), 2);
  Movie m = MovieOf(movie);
  Track chapterTrack = GetMovieTrack(m, 2);
  // The 'chap' reference on the video track is what makes the text track a chapter list. The track
  // is disabled so that its titles are not drawn as part of the picture.
  EXPECT_EQ(GetTrackReference(GetMovieTrack(m, 1), 'chap', 1), chapterTrack);
  EXPECT_FALSE(GetTrackEnabled(chapterTrack));
  Fixed w = 0, hgt = 0;
  GetTrackDimensions(chapterTrack, &w, &hgt);
  // Track dimensions are 16.16 fixed-point numbers, so 160 is held as 160 times 65536.
  EXPECT_EQ(w, 160 << 16);
  EXPECT_EQ(GetMediaSampleCount(GetTrackMedia(chapterTrack)), 4) << "1300 lies past the track";

  const std::string path = Flatten(movie, "chapters.mov");
  // A chapter lasts until the next one starts, and the last until the end of the track: "End" runs
  // from 750 to 1000. The accent in the fourth title shows that "base64:" titles are decoded as
  // well.
  EXPECT_EQ(Shell("ffprobe -v error -show_chapters -of compact=p=0 '" + path + "' 2>&1"),
            "id=0|time_base=1/1000|start=0|start_time=0.000000|end=250|end_time=0.250000|tag:title=Opening\n"
            "id=1|time_base=1/1000|start=250|start_time=0.250000|end=500|end_time=0.500000|tag:title=Middle\n"
            "id=2|time_base=1/1000|start=500|start_time=0.500000|end=750|end_time=0.750000|tag:title=Sc\xC3\xA8ne\n"
            "id=3|time_base=1/1000|start=750|start_time=0.750000|end=1000|end_time=1.000000|tag:title=End\n");

  // A new list replaces the track's 'chap' reference.
  titles.Resize(1);
  times.Resize(1);
  ASSERT_EQ(Call("TL_AddChapterList", {movie, chapters, 1, titles, times}), 0);
  // The earlier chapter track stays in the movie as track 2, so the new one is track 3. Only the
  // reference moves.
  EXPECT_EQ(chapters.Long(), 3);
  EXPECT_EQ(GetTrackReferenceCount(GetMovieTrack(m, 1), 'chap'), 1);
  EXPECT_EQ(GetTrackReference(GetMovieTrack(m, 1), 'chap', 1), GetMovieTrack(m, 3));
}

// A list whose first chapter starts late keeps every chapter at its own time: the chapter track
// begins with an empty edit, instead of every chapter being shown early by the first one's start.
TEST_F(TextCommands, ChaptersStartAtTheirTimesInsteadOfShiftedToZero_MendedFault) {
  const long movie = Open("video.mov");
  // A text array here, where the test above passes a string array: the command takes both for the
  // titles.
  CTextArray titles(2);
  CLongintArray times(2);
  titles.AtPut(1, CValue::Text("Ten"));
  titles.AtPut(2, CValue::Text("Hundred"));
  times.AtPut(1, CValue::Long(100));
  times.AtPut(2, CValue::Long(600));
  CLongint chapters;
  ASSERT_EQ(Call("TL_AddChapterList", {movie, chapters, 1, titles, times}), 0);
  Track chapterTrack = GetMovieTrack(MovieOf(movie), chapters.Long());
  TimeValue t = -1, d = -1;
  // nextTimeEdgeOK lets a sample that starts exactly at 0 count as a hit. An answer of 100
  // therefore proves that nothing is shown before the first chapter.
  GetTrackNextInterestingTime(chapterTrack, nextTimeMediaSample | nextTimeEdgeOK, 0, fixed1, &t, &d);
  EXPECT_EQ(t, 100);
  EXPECT_EQ(d, 500);
  // Without the edge flag the search leaves the sample at 100 and goes on to the next one. That
  // one lasts 400, from 600 to the end of the video at 1000.
  GetTrackNextInterestingTime(chapterTrack, nextTimeMediaSample, t, fixed1, &t, &d);
  EXPECT_EQ(t, 600);
  EXPECT_EQ(d, 400);
  // ffprobe starts the chapters at their times too; it ends the last one at the end of the
  // chapter media (900), not counting the empty edit that comes before the media.
  const std::string path = Flatten(movie, "late-chapters.mov");
  EXPECT_EQ(Shell("ffprobe -v error -show_chapters -show_entries chapter=start,end:chapter_tags=title -of csv=p=0 '" +
                  path + "' 2>&1"),
            "100,600,Ten\n600,900,Hundred\n");
}

TEST_F(TextCommands, ChapterListsThatAreRefusedOrEmpty) {
  const long movie = Open("video.mov");
  CStringArray titles(2);
  CLongintArray times(3);
  // Starts at 9, so that the 0 expected after the refusal shows that the output is cleared even
  // when the command fails.
  CLongint chapters(9);
  EXPECT_EQ(Call("TL_AddChapterList", {movie, chapters, 1, titles, times}), paramErr) << "sizes differ";
  EXPECT_EQ(chapters.Long(), 0);
  CRealArray reals(2);
  EXPECT_EQ(Call("TL_AddChapterList", {movie, chapters, 1, titles, reals}), paramErr);
  times.Resize(2);
  // Both times fall just outside the movie, one before 0 and one after 1000, so no chapter is
  // left. That is not an error: the command answers 0, and so is the track number.
  times.AtPut(1, CValue::Long(-1));
  times.AtPut(2, CValue::Long(1001));
  EXPECT_EQ(Call("TL_AddChapterList", {0, chapters, 1, titles, times}), invalidMovie);
  EXPECT_EQ(Call("TL_AddChapterList", {movie, chapters, 8, titles, times}), invalidTrack);
  EXPECT_EQ(Call("TL_AddChapterList", {movie, chapters, 1, titles, times}), 0);
  EXPECT_EQ(chapters.Long(), 0);
  EXPECT_EQ(GetMovieTrackCount(MovieOf(movie)), 1) << "nothing was made";
}

// ---- the search ----

TEST_F(TextCommands, SearchTextFindsTheSampleAndOffset) {
  long track = 0;
  const long movie = NewTextMovie(&track);
  // The samples start at 0, 100, 200 and 300. "alpha" in lower case stands only in the last, and
  // in the second the word begins at offset 5.
  for (const char* t : {"Alpha one", "beta ALPHA", "gamma", "alpha end"}) ASSERT_EQ(AddText(movie, track, -1, 100, t), 0);
  // Without findTextEdgeOK a search from 0 passes over the sample that starts there, so the third
  // row finds the one at 100. Going back from 200 with case minded, nothing before it matches;
  // with wrap-around added, the search continues from the end and finds 300.
  const struct {
    long flags, time, offset, track;
    long foundTime, foundOffset, foundTrack;  // foundTime -1: not found
  } cases[] = {
      {findTextEdgeOK, 0, 0, 0, 0, 0, 0},  // no track given: the track is written back as 0
      {findTextEdgeOK, 0, 0, 1, 0, 0, 1},
      {0, 0, 0, 1, 100, 5, 1},
      {findTextCaseSensitive, 0, 0, 1, 300, 0, 1},
      {findTextUseOffset, 0, 1, 1, 100, 5, 1},
      {findTextReverseSearch, 300, 0, 1, 100, 5, 1},
      {findTextReverseSearch | findTextUseOffset, 100, 5, 1, 0, 0, 1},
      {findTextCaseSensitive | findTextReverseSearch, 200, 0, 1, -1, 0, 0},
      {findTextCaseSensitive | findTextReverseSearch | findTextWrapAround, 200, 0, 1, 300, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("flags " + std::to_string(c.flags) + " from " + std::to_string(c.time));
    // Time, offset and track go in as the starting point and come back as the place found.
    CLongint time(c.time), offset(c.offset), found(c.track);
    const long answer = Call("TL_SearchText", {movie, CValue::String("alpha"), c.flags, time, offset, found});
    if (c.foundTime < 0) {
      EXPECT_EQ(answer, textNotFoundErr);
      EXPECT_EQ(time.Long(), c.time) << "unchanged";
      continue;
    }
    ASSERT_EQ(answer, 0);
    EXPECT_EQ(time.Long(), c.foundTime);
    EXPECT_EQ(offset.Long(), c.foundOffset);
    EXPECT_EQ(found.Long(), c.foundTrack);
  }
  // Starting from track 42, which the movie does not have, is refused as a bad track and not
  // reported as text not found.
  CLongint time, offset, found(42);
  EXPECT_EQ(Call("TL_SearchText", {movie, CValue::String("alpha"), 0, time, offset, found}), invalidTrack);
  EXPECT_EQ(Call("TL_SearchText", {7, CValue::String("alpha"), 0, time, offset, found}), invalidMovie);
}

}  // namespace
