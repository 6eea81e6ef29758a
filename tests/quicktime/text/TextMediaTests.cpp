// The text media handler of the QuickTime stand-in: text samples and their extension atoms and
// descriptions, the search of a media's and a movie's text, text tracks that ffmpeg wrote
// (chapters.mov, subtitles.mov in tests/fixtures/movies) and text tracks written here, read back
// by ffmpeg.
#include <stddef.h>

#include "Fonts.h"
#include "MovieTestSupport.h"
#include "ScratchFiles.h"
#include "TextMedia.h"
#include "TextSampleBytes.h"

using namespace qttest;
using namespace texttest;

namespace {

// Both programs have to be found for the shell to exit with 0, since && stops at the first that is
// missing. The last test skips itself on false instead of failing.
bool HaveFFmpeg() { return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0; }

// MakeMovie comes first in a test: AddTexts and the tests work on the track, media and handler
// that it leaves in the fields.
class TextMediaTest : public CMovieTest {
 protected:
  // A new movie whose samples go to a handle, with a 160x120 text track of a media scale.
  void MakeMovie(TimeScale mediaScale = 600) {
    fMovie = NewMovie(0);
    fOpened.push_back(fMovie);
    // The default reference is set before the media is made, because NewTrackMedia is given a null
    // reference below and falls back on the movie's default. Without it the samples would have
    // nowhere to go.
    ASSERT_EQ(SetMovieDefaultDataRef(fMovie, HandleRef(Keep(NewHandle(0))), 'hndl'), noErr);
    // Track dimensions are 16.16 fixed point, so 160 << 16 is 160.0 pixels.
    fTrack = NewMovieTrack(fMovie, 160 << 16, 120 << 16, 0);
    fMedia = NewTrackMedia(fTrack, TextMediaType, mediaScale, nullptr, 0);
    ASSERT_NE(fMedia, nullptr);
    fHandler = GetMediaHandler(fMedia);
  }
  // Adds plain samples (font 0, size 12) one after another, each of a duration, and puts them
  // into the track.
  void AddTexts(const std::vector<std::string>& texts, TimeValue duration) {
    // The samples can only be added while the media is open for edits; RefusedCalls shows the
    // dataNotOpenForWrite that comes otherwise.
    ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
    for (const std::string& t : texts) {
      TimeValue at = -1;
      ASSERT_EQ(TextMediaAddTextSample(fHandler, const_cast<char*>(t.data()), t.size(), 0, 12, 0, nullptr, nullptr,
                                       teFlushDefault, nullptr, 0, 0, 0, 0, nullptr, duration, &at),
                noErr);
      // A track start of -1 appends at the track's end, so the texts show in the order given. The
      // sample's place and duration are in media time: 200 units of a 1200 scale fill 100 units of
      // a movie at 600.
      ASSERT_EQ(InsertMediaIntoTrack(fTrack, -1, at, duration, fixed1), noErr);
    }
    ASSERT_EQ(EndMediaEdits(fMedia), noErr);
  }

  Movie fMovie = nullptr;
  Track fTrack = nullptr;
  Media fMedia = nullptr;
  MediaHandler fHandler = nullptr;
};

// ---- samples and descriptions ----

TEST_F(TextMediaTest, ATextSampleHoldsItsLengthTextAndExtensionAtoms) {
  // The test gives every argument a value of its own, so that two fields stored in each other's
  // place would show in the bytes.
  MakeMovie();
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  RGBColor fore = {0x1111, 0x2222, 0x3333}, back = {0xAAAA, 0xBBBB, 0xCCCC}, hilite = {0xFFFF, 0, 0x8000};
  Rect box = {10, 20, 110, 150};
  UInt32 encoding = 256;
  Point drop = {3, -4};
  short transparency = 77;
  // These calls add no sample. The handler holds the values until the next TextMediaAddTextSample,
  // which writes them as atoms and then forgets them.
  ASSERT_EQ(TextMediaSetTextSampleData(fHandler, &encoding, 'encd'), noErr);
  ASSERT_EQ(TextMediaSetTextSampleData(fHandler, &drop, 'drpo'), noErr);
  ASSERT_EQ(TextMediaSetTextSampleData(fHandler, &transparency, 'drpt'), noErr);
  // An unknown type is refused without harm to the three values already set: the sample below
  // still carries them.
  EXPECT_EQ(TextMediaSetTextSampleData(fHandler, &transparency, 'xxxx'), paramErr);
  TimeValue at = -1;
  char text[] = "Hello";
  ASSERT_EQ(TextMediaAddTextSample(fHandler, text, 5, kFontIDGeneva, 18, bold, &fore, &back, teCenter, &box,
                                   dfClipToTextBox, 30, 1, 4, &hilite, 90, &at),
            noErr);
  EXPECT_EQ(at, 0);
  // The sample data were for that sample only; a drop shadow asks for the offset and
  // transparency, at their defaults.
  ASSERT_EQ(TextMediaAddTextSample(fHandler, text, 2, 0, 12, 0, nullptr, nullptr, teFlushRight, nullptr,
                                   dfDropShadow, 0, 0, 0, nullptr, 10, &at),
            noErr);
  // The second sample follows the first, which lasts 90.
  EXPECT_EQ(at, 90);
  ASSERT_EQ(EndMediaEdits(fMedia), noErr);

  // One style run of 20 bytes after the count: start character 0, line height 22, ascent 15, font,
  // face with a filler byte, size 18 and the three colour words.
  const std::string styl = Atom("styl", Be16(1) + Be32(0) + Be16(22) + Be16(15) + Be16(kFontIDGeneva) +
                                            std::string{char(bold), 0} + Be16(18) + Be16(0x1111) + Be16(0x2222) +
                                            Be16(0x3333));
  // The whole sample is compared, so the order of the atoms counts too. It is the handler's own
  // order: 'encd' was set first but comes after 'drpo' and 'drpt'. The vertical part of the drop
  // offset is 3 and the horizontal one -4, stored as 0xFFFC. The last atom is the scroll delay of
  // 30.
  EXPECT_EQ(SampleBytes(fMedia, 0), Be16(5) + "Hello" + styl + Atom("hlit", Be32(1) + Be32(4)) +
                                   Atom("hclr", Be16(0xFFFF) + Be16(0) + Be16(0x8000)) +
                                   Atom("drpo", Be16(3) + Be16(UInt16(-4))) + Atom("drpt", Be16(77)) +
                                   Atom("encd", Be32(256)) + Atom("dlay", Be32(30)));
  EXPECT_EQ(DescriptionBox(fMedia, 0), std::vector<short>({10, 20, 110, 150})) << "the box is the description's";
  // A null text colour is written as black, the six zero bytes at the end. The two zeros before
  // the size are the plain face and its filler.
  const std::string plainStyle =
      Atom("styl", Be16(1) + Be32(0) + Be16(15) + Be16(10) + Be16(0) + std::string(2, '\0') + Be16(12) + Be32(0) + Be16(0));
  // The highlight range of 0 to 0, the null highlight colour and the zero delay leave no atoms
  // behind, and no 'encd' remains from the first sample.
  EXPECT_EQ(SampleBytes(fMedia, 90), Be16(2) + "He" + plainStyle + Atom("drpo", Be16(2) + Be16(2)) +
                                    Atom("drpt", Be16(0)));
  EXPECT_EQ(DescriptionBox(fMedia, 90), std::vector<short>({0, 0, 0, 0}));

  // The descriptions: flags, justification, back colour, box, default style and font name.
  ASSERT_EQ(GetMediaSampleDescriptionCount(fMedia), 2);
  Handle h = NewHandle(0);
  GetMediaSampleDescription(fMedia, 1, reinterpret_cast<SampleDescriptionHandle>(h));
  // The font name is a Pascal string, so the description ends with a length byte and the 6 letters
  // of "Geneva".
  ASSERT_EQ(GetHandleSize(h), Size(offsetof(TextDescription, defaultFontName) + 1 + 6));
  // This pointer leads into the handle's block, which the next GetMediaSampleDescription may
  // resize and move. After that call the checks go through the handle again.
  const TextDescription* d = reinterpret_cast<TextDescription*>(*h);
  EXPECT_EQ(d->dataFormat, 'text');
  EXPECT_EQ(d->displayFlags, dfClipToTextBox);
  EXPECT_EQ(d->textJustification, teCenter);
  EXPECT_EQ(d->bgColor.red, 0xAAAA);
  EXPECT_EQ(d->defaultTextBox.right, 150);
  EXPECT_EQ(d->defaultStyle.scrpFont, kFontIDGeneva);
  EXPECT_EQ(d->defaultStyle.scrpSize, 18);
  EXPECT_EQ(d->defaultStyle.scrpFace, bold);
  EXPECT_EQ(d->defaultStyle.scrpColor.blue, 0x3333);
  EXPECT_EQ(std::string(d->defaultFontName + 1, size_t(UInt8(d->defaultFontName[0]))), "Geneva");
  GetMediaSampleDescription(fMedia, 2, reinterpret_cast<SampleDescriptionHandle>(h));
  EXPECT_EQ(reinterpret_cast<TextDescription*>(*h)->textJustification, teFlushRight);
  EXPECT_EQ(reinterpret_cast<TextDescription*>(*h)->bgColor.green, 0xFFFF) << "white without a colour";
  DisposeHandle(h);
}

TEST_F(TextMediaTest, AHiliteSampleIsAnEmptyTextWithItsHighlight) {
  MakeMovie();
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  TimeValue at = -1;
  RGBColor red = {0xFFFF, 0, 0};
  // A highlight needs a text sample before it in the media, whose description it can share.
  EXPECT_EQ(TextMediaAddHiliteSample(fHandler, 0, 3, &red, 10, &at), paramErr) << "nothing to highlight yet";
  char text[] = "abcdef";
  ASSERT_EQ(TextMediaAddTextSample(fHandler, text, 6, 0, 12, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, nullptr,
                                   10, &at),
            noErr);
  // The text sample covers 0 to 10, so this highlight begins at 10 and, lasting 20, puts the next
  // one at 30.
  ASSERT_EQ(TextMediaAddHiliteSample(fHandler, 2, 5, &red, 20, &at), noErr);
  EXPECT_EQ(at, 10);
  ASSERT_EQ(TextMediaAddHiliteSample(fHandler, 1, 2, nullptr, 5, &at), noErr);
  ASSERT_EQ(EndMediaEdits(fMedia), noErr);
  // The text length is 0 and the range follows in 'hlit'. Red is one full word and two zero words,
  // here written as a single Be32(0).
  EXPECT_EQ(SampleBytes(fMedia, 10), Be16(0) + Atom("hlit", Be32(2) + Be32(5)) + Atom("hclr", Be16(0xFFFF) + Be32(0)));
  // Without a colour there is no 'hclr' at all, rather than one with a default.
  EXPECT_EQ(SampleBytes(fMedia, 30), Be16(0) + Atom("hlit", Be32(1) + Be32(2)));
  EXPECT_EQ(GetMediaSampleDescriptionCount(fMedia), 1) << "the text's description serves the highlights";
}

TEST_F(TextMediaTest, RefusedCalls) {
  MakeMovie();
  char text[] = "x";
  // Any value but -1 would do here: it shows that the refused call itself sets the time to -1.
  TimeValue at = 5;
  EXPECT_EQ(TextMediaAddTextSample(fHandler, text, 1, 0, 12, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, nullptr,
                                   10, &at),
            dataNotOpenForWrite);
  EXPECT_EQ(at, -1);
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  // 0x8000 is 32768 bytes, one more than a signed 16-bit length can hold.
  std::string longText(0x8000, 'x');
  EXPECT_EQ(TextMediaAddTextSample(fHandler, longText.data(), longText.size(), 0, 12, 0, nullptr, nullptr, 0, nullptr,
                                   0, 0, 0, 0, nullptr, 10, &at),
            paramErr);
  EXPECT_EQ(TextMediaAddTextSample(nullptr, text, 1, 0, 12, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, nullptr, 10,
                                   &at),
            badComponentInstance);
  ASSERT_EQ(EndMediaEdits(fMedia), noErr);
  // None of the refused calls may leave a sample behind, even those made while the media was open
  // for edits.
  EXPECT_EQ(GetMediaSampleCount(fMedia), 0);

  // A video media has a valid handler that does not know the text calls, so the error is about the
  // selector and not about the instance, as it is for a null handler.
  Track video = NewMovieTrack(fMovie, 0, 0, 0);
  Media vmedia = NewTrackMedia(video, VideoMediaType, 600, nullptr, 0);
  long offset = 0;
  EXPECT_EQ(TextMediaFindNextText(GetMediaHandler(vmedia), text, 1, 0, 0, &at, nullptr, &offset),
            badComponentSelector);
  // Clears the error that the refusals left, so that it does not outlast the test.
  TLQT_SetMoviesError(noErr);
}

// ---- the search ----

TEST_F(TextMediaTest, FindNextTextForwardBackwardCaseWrapAndOffset) {
  MakeMovie();
  // Samples at 0, 10, 20, 30.
  AddTexts({"Alpha beta alpha", "gamma ALPHA", "delta", "omega alpha"}, 10);
  // The offset goes in as the start within the first sample and comes out as the match. In "Alpha
  // beta alpha" the word is at 0 and 11: from offset 1 the search finds 11, while from 12 nothing
  // is left there and it goes on to "gamma ALPHA", time 10, offset 6. Backward from 11 the match
  // has to begin before 11, which gives 0.
  const struct {
    const char* text;
    short flags;
    TimeValue start;
    long offset;
    TimeValue time;  // -1: not found
    long foundOffset;
  } cases[] = {
      {"alpha", 0, 0, 0, 10, 6},                                         // the start sample is left out
      {"alpha", findTextEdgeOK, 0, 0, 0, 0},                             // ... unless the edge is OK
      {"alpha", findTextEdgeOK | findTextCaseSensitive, 0, 0, 0, 11},
      {"ALPHA", findTextCaseSensitive, 0, 0, 10, 6},
      {"alpha", findTextUseOffset, 0, 1, 0, 11},                         // from the offset in the start sample
      {"alpha", findTextUseOffset, 0, 12, 10, 6},
      {"alpha", findTextReverseSearch, 30, 0, 10, 6},
      {"alpha", findTextReverseSearch | findTextEdgeOK, 35, 0, 30, 6},
      {"alpha", findTextReverseSearch | findTextUseOffset, 0, 11, 0, 0},  // before the offset
      {"alpha", findTextReverseSearch | findTextUseOffset, 0, 0, -1, 0},
      {"alpha", findTextReverseSearch | findTextUseOffset | findTextWrapAround, 0, 0, 30, 6},
      {"beta", 0, 10, 0, -1, 0},
      {"beta", findTextWrapAround, 10, 0, 0, 6},
      {"delta", findTextWrapAround | findTextEdgeOK, 20, 0, 20, 0},
      {"delta", findTextWrapAround, 20, 0, 20, 0},                       // wrapping comes back to it
      {"alpha", 0, -5, 0, 0, 0},                                         // before the media: from the first
      {"omega", findTextReverseSearch, 500, 0, 30, 0},                   // after it: from the last
      {"zeta", findTextWrapAround | findTextEdgeOK, 0, 0, -1, 0},
      {"alpha beta alpha gamma", findTextEdgeOK, 0, 0, -1, 0},           // longer than any sample
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags) + " from " + std::to_string(c.start));
    // Neither -7 is a possible answer, so a result that the call did not write would show.
    TimeValue time = -7, duration = -7;
    long offset = c.offset;
    // Finding nothing is no error here: the call returns noErr and a time of -1. MovieSearchText
    // returns textNotFoundErr instead.
    EXPECT_EQ(TextMediaFindNextText(fHandler, const_cast<char*>(c.text), long(strlen(c.text)), c.flags, c.start, &time,
                                    &duration, &offset),
              noErr);
    EXPECT_EQ(time, c.time);
    if (c.time >= 0) {
      EXPECT_EQ(offset, c.foundOffset);
      EXPECT_EQ(duration, 10);
    }
  }
}

TEST_F(TextMediaTest, MovieSearchTextGoesThroughTheEditsAndTheTracks) {
  MakeMovie(1200);  // media time is twice movie time
  SetTrackOffset(fTrack, 0);
  AddTexts({"first", "needle one", "third"}, 200);
  // "needle one" is at media time 200, which is 100 in the movie's time, and the offset of 300
  // brings it to 400.
  SetTrackOffset(fTrack, 300);  // the samples show at 300, 400 and 500
  // The second track's text shows from 0, earlier than the first track's match, so the searches
  // below tell track order from time order.
  Track second = NewMovieTrack(fMovie, 0, 0, 0);
  Media secondMedia = NewTrackMedia(second, TextMediaType, 600, nullptr, 0);
  ASSERT_EQ(BeginMediaEdits(secondMedia), noErr);
  TimeValue at = -1;
  char needle[] = "a needle two";
  ASSERT_EQ(TextMediaAddTextSample(GetMediaHandler(secondMedia), needle, 12, 0, 12, 0, nullptr, nullptr, 0, nullptr, 0,
                                   0, 0, 0, nullptr, 50, &at),
            noErr);
  ASSERT_EQ(EndMediaEdits(secondMedia), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(second, 0, at, 50, fixed1), noErr);

  Track track = nullptr;
  TimeValue time = 0;
  long offset = 0;
  char text[] = "NEEDLE";
  // A null track starts with the movie's first track. Its match at 400 wins over the second
  // track's at 0, because a track is searched to its end before the next one.
  ASSERT_EQ(MovieSearchText(fMovie, text, 6, 0, &track, &time, &offset), noErr);
  EXPECT_EQ(track, fTrack);
  EXPECT_EQ(time, 400);
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 400) << "the movie goes to the found time";
  // On from there: the next track; backward from the second track: the first one.
  ASSERT_EQ(MovieSearchText(fMovie, text, 6, searchTextDontGoToFoundTime, &track, &time, &offset), noErr);
  // The track, time and offset of one search are the start of the next. The sample at 400 is left
  // out as the start sample, and "third" has no match, so the search moves to the next track.
  EXPECT_EQ(track, second);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(offset, 2);
  time = 0;
  ASSERT_EQ(MovieSearchText(fMovie, text, 6, findTextReverseSearch | findTextWrapAround, &track, &time, &offset),
            noErr);
  EXPECT_EQ(track, fTrack);
  EXPECT_EQ(time, 400);
  // One track only, enabled tracks only, and nothing found.
  track = second;
  // The second track's only sample is the start sample, and without findTextEdgeOK it is left out,
  // so a search kept to this track finds nothing.
  time = 0;
  EXPECT_EQ(MovieSearchText(fMovie, text, 6, searchTextOneTrackOnly, &track, &time, &offset), textNotFoundErr);
  EXPECT_EQ(track, second) << "nothing changes";
  SetTrackEnabled(second, false);
  track = fTrack;
  // 600 is the end of the first track's last sample, so its match at 400 can only be reached by
  // wrapping around.
  time = 600;
  EXPECT_EQ(MovieSearchText(fMovie, text, 6, searchTextEnabledTracksOnly | findTextWrapAround, &track, &time, &offset),
            noErr);
  EXPECT_EQ(track, fTrack) << "the disabled track is passed over";
  char none[] = "haystack";
  EXPECT_EQ(MovieSearchText(fMovie, none, 8, findTextWrapAround, nullptr, &time, &offset), textNotFoundErr);
  EXPECT_EQ(GetMoviesError(), textNotFoundErr);
  // An empty search text is a bad parameter, not a text that was not found.
  EXPECT_EQ(MovieSearchText(fMovie, none, 0, 0, nullptr, &time, &offset), paramErr);
  EXPECT_EQ(MovieSearchText(nullptr, none, 8, 0, nullptr, &time, &offset), invalidMovie);
}

// A sample whose length says more than it holds reads as the text it holds.
TEST_F(TextMediaTest, ALengthPastTheSampleReadsAsWhatTheSampleHolds) {
  MakeMovie();
  // AddMediaSample takes its description from the caller, unlike the text calls, which make their
  // own. The handle is cleared, so the fields not set below are zero.
  SampleDescriptionHandle description = reinterpret_cast<SampleDescriptionHandle>(Keep(NewHandleClear(59)));
  (*description)->descSize = 59;
  (*description)->dataFormat = 'text';
  ASSERT_EQ(BeginMediaEdits(fMedia), noErr);
  // The length claims 500 bytes but 10 follow. The match at offset 4 shows that the text is cut to
  // what is there and not dropped.
  const std::string damaged = Be16(500) + "abc needle";
  TimeValue at = -1;
  ASSERT_EQ(AddMediaSample(fMedia, HandleOf(damaged), 0, damaged.size(), 10, description, 1, 0, &at), noErr);
  const std::string tiny = "n";
  ASSERT_EQ(AddMediaSample(fMedia, HandleOf(tiny), 0, 1, 10, description, 1, 0, &at), noErr);
  ASSERT_EQ(EndMediaEdits(fMedia), noErr);
  TimeValue time = -1;
  long offset = 0;
  char text[] = "needle";
  ASSERT_EQ(TextMediaFindNextText(fHandler, text, 6, findTextEdgeOK, 0, &time, nullptr, &offset), noErr);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(offset, 4);
  char n[] = "n";
  // The search begins at 0 without findTextEdgeOK, so the first sample is left out although
  // "needle" has an n. Only the one-byte sample at 10 could match, and its byte must not be taken
  // for text.
  ASSERT_EQ(TextMediaFindNextText(fHandler, n, 1, 0, 0, &time, nullptr, &offset), noErr);
  EXPECT_EQ(time, -1) << "a sample under 2 bytes holds no text";
}

// ---- files ----

TEST_F(TextMediaTest, FfmpegsChapterAndSubtitleTracksRead) {
  Movie chapters = OpenFixture("chapters.mov");
  ASSERT_EQ(GetMovieTrackCount(chapters), 2);
  Track video = GetMovieIndTrack(chapters, 1), text = GetMovieIndTrack(chapters, 2);
  EXPECT_EQ(GetTrackReference(video, 'chap', 1), text);
  EXPECT_FALSE(GetTrackEnabled(text));
  Media media = GetTrackMedia(text);
  OSType type = 0;
  GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  EXPECT_EQ(type, TextMediaType);
  // The last title is UTF-8 with two bytes for each accented letter, so it is 9 bytes long though
  // it shows 7 characters.
  const std::vector<std::pair<TimeValue, std::string>> expected = {
      {0, "Intro"}, {300, "Middle part"}, {700, "Fin \xC3\xA9t\xC3\xA9"}};
  ASSERT_EQ(GetMediaSampleCount(media), 3);
  for (const auto& e : expected) {
    const std::string sample = SampleBytes(media, e.first);
    EXPECT_EQ(TextOf(sample), e.second);
    // Past the 2 length bytes and the text, the encoding atom has to be all that is left of the
    // sample.
    EXPECT_EQ(sample.substr(2 + e.second.size()), Atom("encd", Be32(256))) << "ffmpeg marks its titles UTF-8";
  }
  TimeValue time = -1;
  long offset = 0;
  Track found = nullptr;
  char middle[] = "PART";
  ASSERT_EQ(MovieSearchText(chapters, middle, 4, findTextEdgeOK, &found, &time, &offset), noErr);
  EXPECT_EQ(found, text);
  EXPECT_EQ(time, 300);
  EXPECT_EQ(offset, 7);
  // The search before this one left 300 in the time, so it is set back to the start. The only text
  // track is disabled, so this search has nothing to look through.
  time = 0;
  EXPECT_EQ(MovieSearchText(chapters, middle, 4, findTextEdgeOK | searchTextEnabledTracksOnly, nullptr, &time, &offset),
            textNotFoundErr);

  Movie subtitles = OpenFixture("subtitles.mov");
  const struct {
    const char* text;
    TimeValue time;
    long offset;
  } lines[] = {{"hello", 100, 0}, {"SECOND", 500, 0}, {"end", 800, 4}};
  for (const auto& l : lines) {
    SCOPED_TRACE(l.text);
    // Both values are input as well as output: each line has to be searched from the start, not
    // from where the last one was found.
    time = 0;
    offset = 0;
    ASSERT_EQ(MovieSearchText(subtitles, const_cast<char*>(l.text), long(strlen(l.text)), findTextEdgeOK, nullptr,
                              &time, &offset),
              noErr);
    EXPECT_EQ(time, l.time);
    EXPECT_EQ(offset, l.offset);
  }
}

// A text track written into a file reads in ffmpeg as subtitles at their times, and a disabled
// text track that another track refers to with 'chap' as the movie's chapters.
TEST_F(TextMediaTest, WrittenTextTracksAreSubtitlesAndChaptersForFfmpeg) {
  if (!HaveFFmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  MakeMovie(600);
  // At 600 units a second each text lasts one second, which gives the subtitle times expected
  // below.
  AddTexts({"One", "Two \xC3\xA9"}, 600);
  Track chapters = NewMovieTrack(fMovie, 160 << 16, 120 << 16, 0);
  Media chapterMedia = NewTrackMedia(chapters, TextMediaType, 600, nullptr, 0);
  ASSERT_EQ(BeginMediaEdits(chapterMedia), noErr);
  TimeValue at = -1;
  char title[] = "Start";
  // 1200 units are two seconds, so the one chapter spans both texts.
  ASSERT_EQ(TextMediaAddTextSample(GetMediaHandler(chapterMedia), title, 5, 0, 12, 0, nullptr, nullptr, teCenter,
                                   nullptr, 0, 0, 0, 0, nullptr, 1200, &at),
            noErr);
  ASSERT_EQ(EndMediaEdits(chapterMedia), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(chapters, 0, at, 1200, fixed1), noErr);
  SetTrackEnabled(chapters, false);
  ASSERT_EQ(AddTrackReference(fTrack, chapters, 'chap', nullptr), noErr);

  tltest::CScratchFolder scratch;
  FSSpec theSpec;
  const std::string path = scratch.Path("text.mov");
  // fnfErr is the good result here: the file does not exist yet, and the specification is still
  // filled in for the flattening to create it.
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec), fnfErr);
  // The movie goes into the data fork, with no resource file, since that is the part ffmpeg reads.
  Movie flat = FlattenMovieData(fMovie, flattenAddMovieToDataFork | flattenForceMovieResourceBeforeMovieData,
                                &theSpec, 'TVOD', -1, createMovieFileDeleteCurFile | createMovieFileDontCreateResFile);
  ASSERT_NE(flat, nullptr);
  fOpened.push_back(flat);
  // ffmpeg reads QuickTime text as 3GPP text: it takes the 20-byte style runs of 'styl' for its own
  // 12-byte ones and writes markup of its own around the text, which is left out here.
  EXPECT_EQ(Shell("ffmpeg -v error -i '" + path + "' -map 0:s:0 -f srt - 2>&1 | sed -e 's/<[^>]*>//g' -e 's/{[^}]*}//g'"),
            "1\n00:00:00,000 --> 00:00:01,000\nOne\n\n2\n00:00:01,000 --> 00:00:02,000\nTwo \xC3\xA9\n\n");
  EXPECT_EQ(Shell("ffprobe -v error -show_chapters -of compact=p=0 '" + path + "' 2>&1"),
            "id=0|time_base=1/600|start=0|start_time=0.000000|end=1200|end_time=2.000000|tag:title=Start\n");
}

}  // namespace
