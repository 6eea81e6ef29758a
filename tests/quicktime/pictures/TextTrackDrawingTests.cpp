// Text tracks drawn by the movie drawing: a text sample laid out in its box over its back colour
// (or keyed over the tracks behind it), in the movie's picture and by MoviesTask into a track's
// own world and inside the movie's display clip; the data handlers that text media are made with.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "FixMath.h"
#include "Fonts.h"
#include "ImagingTestSupport.h"
#include "MovieTestSupport.h"
#include "TextMedia.h"

using namespace qttest;
using imtest::CWorld;

namespace {

constexpr UInt32 kYellow = 0xFFFFFF00, kRed = 0xFFFF0000, kMarker = 0xFF123456;
constexpr short kWidth = 120, kHeight = 40;

class TextTrackDrawingTest : public CMovieTest {
 protected:
  // A movie (kept in memory) with a text track of one sample that lasts 600 of 600.
  Movie TextMovie(const std::string& text, short justification, long flags, RGBColor back = {0xFFFF, 0xFFFF, 0}) {
    Movie movie = NewMovie(newMovieActive);
    fOpened.push_back(movie);
    SetMovieDefaultDataRef(movie, HandleRef(Keep(NewHandle(0))), 'hndl');
    fTrack = NewMovieTrack(movie, Long2Fix(kWidth), Long2Fix(kHeight), 0);
    Media media = NewTrackMedia(fTrack, TextMediaType, 600, nullptr, 0);
    Rect box = {0, 0, kHeight, kWidth};
    RGBColor black = {0, 0, 0};
    EXPECT_EQ(BeginMediaEdits(media), noErr);
    EXPECT_EQ(TextMediaAddTextSample(GetMediaHandler(media), const_cast<char*>(text.data()), text.size(),
                                     kFontIDHelvetica, 14, 0, &black, &back, justification, &box, flags, 0, 0, 0,
                                     nullptr, 600, nullptr),
              noErr);
    EXPECT_EQ(EndMediaEdits(media), noErr);
    EXPECT_EQ(InsertMediaIntoTrack(fTrack, 0, 0, 600, fixed1), noErr);
    return movie;
  }
  // The movie's frame at the time drawn by MoviesTask into a world filled with the marker.
  void Task(Movie movie, const CWorld& world) {
    world.Fill(kMarker);
    SetMovieGWorld(movie, world.World(), nullptr);
    UpdateMovie(movie);
    MoviesTask(movie, 0);
    EXPECT_EQ(GetMoviesError(), noErr);
  }
  // The columns and rows in which pixels differ from the colour.
  static Rect Inked(const CWorld& world, UInt32 colour) {
    Rect box = {32767, 32767, -32768, -32768};
    for (short y = 0; y < world.Height(); ++y)
      for (short x = 0; x < world.Width(); ++x)
        if (world.Pixel(x, y) != colour) {
          box.left = std::min(box.left, x);
          box.top = std::min(box.top, y);
          box.right = std::max<short>(box.right, short(x + 1));
          box.bottom = std::max<short>(box.bottom, short(y + 1));
        }
    return box.left > box.right ? Rect{0, 0, 0, 0} : box;
  }
  Track fTrack = nullptr;
};

}  // namespace

TEST_F(TextTrackDrawingTest, TheSampleIsLaidOutInItsBoxOverItsBackColour) {
  Rect inked[3];
  const short justifications[3] = {teFlushLeft, teCenter, teFlushRight};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(justifications[i]);
    Movie movie = TextMovie("Text", justifications[i], 0);
    CWorld world(kWidth, kHeight);
    Task(movie, world);
    EXPECT_EQ(world.Pixel(0, 0), kYellow);
    EXPECT_EQ(world.Pixel(kWidth - 1, kHeight - 1), kYellow);
    inked[i] = Inked(world, kYellow);
    ASSERT_FALSE(EmptyRect(&inked[i]));
    EXPECT_LT(inked[i].bottom, kHeight / 2 + 4) << "the first line is at the top of the box";
  }
  EXPECT_LE(inked[0].left, 2);
  EXPECT_NEAR((inked[1].left + inked[1].right) / 2, kWidth / 2, 3);
  EXPECT_GE(inked[2].right, kWidth - 3);
  // A return begins a second line below the first.
  Movie twoLines = TextMovie("One\rTwo", teFlushLeft, 0);
  CWorld world(kWidth, kHeight);
  Task(twoLines, world);
  const Rect both = Inked(world, kYellow);
  EXPECT_GT(both.bottom - both.top, inked[0].bottom - inked[0].top + 8);
  // The movie's picture holds the text too; past the sample nothing is drawn.
  PicHandle picture = GetMoviePict(twoLines, 0);
  ASSERT_NE(picture, nullptr);
  KillPicture(picture);
  Task(twoLines, world);
  SetMovieTimeValue(twoLines, 900);
  world.Fill(kMarker);
  MoviesTask(twoLines, 0);
  EXPECT_EQ(world.Pixel(0, 0), kMarker);
  // A drop shadow: the text again, in black, 2 pixels right and down.
  Movie shadowed = TextMovie("Text", teFlushLeft, dfDropShadow);
  Task(shadowed, world);
  const Rect withShadow = Inked(world, kYellow);
  EXPECT_EQ(withShadow.left, inked[0].left);
  EXPECT_EQ(withShadow.top, inked[0].top);
  EXPECT_EQ(withShadow.right, inked[0].right + 2);
  EXPECT_EQ(withShadow.bottom, inked[0].bottom + 2);
  // Not displayed: nothing.
  Movie hidden = TextMovie("Text", teFlushLeft, dfDontDisplay);
  Task(hidden, world);
  EXPECT_EQ(Inked(world, kMarker).right, 0);
}

TEST_F(TextTrackDrawingTest, KeyedTextLeavesWhatIsBehindItsGlyphs) {
  Movie movie = TextMovie("Keyed", teCenter, dfKeyedText);
  CWorld world(kWidth, kHeight);
  world.Fill(kRed);
  SetMovieGWorld(movie, world.World(), nullptr);
  MoviesTask(movie, 0);
  EXPECT_EQ(GetMoviesError(), noErr);
  EXPECT_EQ(world.Pixel(0, 0), kRed);
  const Rect inked = Inked(world, kRed);
  ASSERT_FALSE(EmptyRect(&inked));
  EXPECT_GT(inked.left, 10);
  bool dark = false;
  for (short y = inked.top; y < inked.bottom; ++y)
    for (short x = inked.left; x < inked.right; ++x) {
      const UInt32 p = world.Pixel(x, y);
      EXPECT_EQ(p & 0xFFFF, 0u) << "only darker red, never the back colour";
      dark = dark || (p >> 16 & 0xFF) < 0x20;
    }
  EXPECT_TRUE(dark);
}

TEST_F(TextTrackDrawingTest, TracksDrawIntoTheirOwnWorldsAndInsideTheDisplayClip) {
  Movie movie = TextMovie("Text", teFlushLeft, 0);
  CWorld movieWorld(kWidth, kHeight), trackWorld(kWidth, kHeight);
  trackWorld.Fill(kMarker);
  SetTrackGWorld(fTrack, trackWorld.World(), nullptr, nullptr, 0);
  EXPECT_EQ(GetMoviesError(), noErr);
  Task(movie, movieWorld);
  EXPECT_EQ(Inked(movieWorld, kMarker).right, 0) << "nothing in the movie's world";
  EXPECT_EQ(trackWorld.Pixel(0, 0), kYellow);
  // Back in the movie's world, inside the display clip only.
  SetTrackGWorld(fTrack, nullptr, nullptr, nullptr, 0);
  RgnHandle clip = NewRgn();
  SetRectRgn(clip, 0, 0, 10, 10);
  SetMovieDisplayClipRgn(movie, clip);
  EXPECT_EQ(GetMoviesError(), noErr);
  Task(movie, movieWorld);
  const Rect drawn = Inked(movieWorld, kMarker);
  EXPECT_TRUE(drawn.left == 0 && drawn.top == 0 && drawn.right == 10 && drawn.bottom == 10);
  SetEmptyRgn(clip);
  SetMovieDisplayClipRgn(movie, clip);
  DisposeRgn(clip);  // the movie keeps its own copy
  Task(movie, movieWorld);
  EXPECT_EQ(Inked(movieWorld, kMarker).right, 0);
  SetMovieDisplayClipRgn(movie, nullptr);
  Task(movie, movieWorld);
  EXPECT_EQ(movieWorld.Pixel(kWidth - 1, kHeight - 1), kYellow);
  // Errors.
  SetTrackGWorld(nullptr, movieWorld.World(), nullptr, nullptr, 0);
  EXPECT_EQ(GetMoviesError(), invalidTrack);
  SetMovieDisplayClipRgn(nullptr, nullptr);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
}

TEST_F(TextTrackDrawingTest, DataHandlersByUseAndAnEmptyHandleReferenceGetsStorage) {
  Handle empty = Keep(NewHandle(0));
  struct Case {
    OSType subtype;
    long flags;
    bool found;
  } cases[] = {
      {HandleDataHandlerSubType, kDataHCanWrite, true}, {HandleDataHandlerSubType, kDataHCanRead | kDataHCanWrite, true},
      {AliasDataHandlerSubType, kDataHCanWrite, true},  {URLDataHandlerSubType, kDataHCanRead, true},
      {URLDataHandlerSubType, kDataHCanWrite, false},   {'none', kDataHCanRead, false},
  };
  for (const Case& c : cases) {
    Component handler = GetDataHandler(empty, c.subtype, c.flags);
    EXPECT_EQ(handler != nullptr, c.found) << c.subtype << " " << c.flags;
    EXPECT_EQ(GetMoviesError(), c.found ? OSErr(noErr) : OSErr(noDataHandler));
  }
  Component handleHandler = GetDataHandler(empty, HandleDataHandlerSubType, kDataHCanWrite);
  Component aliasHandler = GetDataHandler(empty, AliasDataHandlerSubType, kDataHCanWrite);

  // A media on an empty 'hndl' reference has nowhere to write until a handle data handler serves it.
  Movie movie = NewMovie(newMovieActive);
  fOpened.push_back(movie);
  Track track = NewMovieTrack(movie, Long2Fix(kWidth), Long2Fix(kHeight), 0);
  Media media = NewTrackMedia(track, TextMediaType, 600, empty, HandleDataHandlerSubType);
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(BeginMediaEdits(media), invalidDataRef);
  EXPECT_EQ(SetMediaDataHandler(media, 0, handleHandler), badDataRefIndex);
  EXPECT_EQ(SetMediaDataHandler(media, 2, handleHandler), badDataRefIndex);
  EXPECT_EQ(SetMediaDataHandler(media, 1, aliasHandler), badComponentType);
  EXPECT_EQ(SetMediaDataHandler(media, 1, nullptr), badComponentType);
  EXPECT_EQ(SetMediaDataHandler(nullptr, 1, handleHandler), invalidMedia);
  EXPECT_EQ(SetMediaDataHandler(media, 1, handleHandler), noErr);
  ASSERT_EQ(BeginMediaEdits(media), noErr);
  char text[] = "stored";
  Rect box = {0, 0, kHeight, kWidth};
  EXPECT_EQ(TextMediaAddTextSample(GetMediaHandler(media), text, 6, 0, 12, 0, nullptr, nullptr, teFlushLeft, &box, 0, 0,
                                   0, 0, nullptr, 600, nullptr),
            noErr);
  EXPECT_EQ(EndMediaEdits(media), noErr);
  EXPECT_EQ(GetHandleSize(empty), 0) << "the reference's handle is not the storage";
  Handle data = Keep(NewHandle(0));
  long size = 0;
  ASSERT_EQ(GetMediaSample(media, data, 0, &size, 0, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr), noErr);
  ASSERT_GE(size, 8);
  EXPECT_EQ(std::memcmp(*data + 2, "stored", 6), 0);
  // The storage goes with the movie (the fixture's leak check).
}

TEST_F(TextTrackDrawingTest, EachStyleRunOfASampleHasItsOwnColour) {
  // A first sample gives the media its description (black text); a second one, written as files
  // hold it, has two style runs: "AA" red, then "BB" blue, 24 pixels.
  Movie movie = TextMovie("x", teFlushLeft, 0);
  Media media = GetTrackMedia(fTrack);
  std::vector<UInt8> sample = {0, 4, 'A', 'A', 'B', 'B', 0, 0, 0, 2 + 2 * 20 + 8, 's', 't', 'y', 'l', 0, 2};
  auto run = [&](UInt8 first, UInt8 red, UInt8 blue) {
    const UInt8 entry[20] = {0, 0, 0, first, 0, 28, 0, 22, 0, kFontIDHelvetica, 0, 0, 0, 24, red, red, 0, 0, blue, blue};
    sample.insert(sample.end(), entry, entry + 20);
  };
  run(0, 0xFF, 0);
  run(2, 0, 0xFF);
  Handle data = Keep(NewHandle(Size(sample.size())));
  std::memcpy(*data, sample.data(), sample.size());
  ASSERT_EQ(BeginMediaEdits(media), noErr);
  ASSERT_EQ(AddMediaSample(media, data, 0, sample.size(), 600, nullptr, 1, 0, nullptr), noErr);
  ASSERT_EQ(EndMediaEdits(media), noErr);
  ASSERT_EQ(InsertMediaIntoTrack(fTrack, 600, 600, 600, fixed1), noErr);
  SetMovieTimeValue(movie, 900);
  CWorld world(kWidth, kHeight);
  Task(movie, world);
  const Rect inked = Inked(world, kYellow);
  ASSERT_FALSE(EmptyRect(&inked));
  const short middle = short((inked.left + inked.right) / 2);
  bool red = false, blue = false, leftBlue = false, rightRed = false;
  for (short y = inked.top; y < inked.bottom; ++y)
    for (short x = inked.left; x < inked.right; ++x) {
      const UInt32 p = world.Pixel(x, y);
      const bool isRed = p == 0xFFFF0000, isBlue = p == 0xFF0000FF;
      if (x < middle) {
        red = red || isRed;
        leftBlue = leftBlue || isBlue;
      } else {
        blue = blue || isBlue;
        rightRed = rightRed || isRed;
      }
    }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
  EXPECT_FALSE(leftBlue);
  EXPECT_FALSE(rightRed);
  EXPECT_GT(inked.bottom - inked.top, 16) << "the runs' 24-pixel size";
}
