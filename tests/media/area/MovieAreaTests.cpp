// A person's use of a form holding a movie area, through the host's form window: the area events
// in 4D's order, the controller's clicks and keys, the event method with its codes and variables,
// what the window shows, and the area closed or emptied from inside its own method.
#include <algorithm>

#include <gtest/gtest.h>

#include "AreaTest.h"
#include "Menus.h"
#include "Scrap.h"

using namespace areatest;

namespace {

class MovieArea : public CAreaTest {};

constexpr long kAll = 0x7FFFFFFF & ~(1L << 13) & ~(1L << 15);

uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }
uint8_t Green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t Blue(uint32_t p) { return uint8_t(p); }

// Play, some ticks, stop, step: the current time, the method's calls with their codes, and the
// frame and the bar in the window's pixels.
TEST_F(MovieArea, PersonPlaysStopsAndStepsThroughTheForm) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", kAll));
  Click(kPlayH, kPlayV);
  EXPECT_NE(0.0, Rate());
  Wait(30);  // half a second
  EXPECT_EQ(500, CurrentTime());
  Click(kPlayH, kPlayV);
  EXPECT_EQ(0.0, Rate());
  Click(kStepH, kStepV);
  EXPECT_EQ(600, CurrentTime());  // one frame of 100 units on
  // Each click: mouse down (1), then the part's action: play (3) with the rate, play (3) with 0,
  // step (6).
  EXPECT_EQ((std::vector<long>{1, 3, 1, 3, 1, 6}), fCodes);
  for (long area : fAreas) EXPECT_EQ(fArea, area);
  EXPECT_EQ(1, host.Variable("gTLSteps")->Long());
  EXPECT_EQ(0.0, host.Variable("gTLRate")->Real());
  EXPECT_EQ(kStepH - 10, host.Variable("gTLEventWhereH")->Long());  // area-relative
  EXPECT_EQ(kStepV - 10, host.Variable("gTLEventWhereV")->Long());

  // testsrc's frame: its yellow bar lies about a third of the way across; the form around the
  // area and the controller's bar are the host's and the controller's colours.
  uint32_t yellow = fWindow->Pixel(178, 80);
  EXPECT_GT(Red(yellow), 200);
  EXPECT_GT(Green(yellow), 200);
  EXPECT_LT(Blue(yellow), 80);
  EXPECT_EQ(0xEEEEEEu, fWindow->Pixel(5, 5));
  EXPECT_EQ(0xC8C8C8u, fWindow->Pixel(160, 195));  // the bar, above the slider's track
  EXPECT_EQ(0x101010u, fWindow->Pixel(kPlayH - 1, kPlayV));  // the play triangle
  EXPECT_EQ(0xEEEEEEu, fWindow->Pixel(50, 130));   // beside the centred movie
}

TEST_F(MovieArea, WindowIsWrittenToPNG) {
  OpenForm();
  const std::string png = PathInRoot("window.png");
  ASSERT_EQ(0, fWindow->WritePNG(png));
  FILE* f = fopen(png.c_str(), "rb");
  ASSERT_NE(nullptr, f);
  unsigned char head[24] = {0};
  EXPECT_EQ(24u, fread(head, 1, 24, f));
  fclose(f);
  EXPECT_EQ(0, memcmp(head, "\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(340u, (unsigned)(head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]));
  EXPECT_EQ(280u, (unsigned)(head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]));
}

// A result of 1 swallows the action: play does not start; 0 lets it.
TEST_F(MovieArea, NonZeroResultSwallowsTheAction) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1 << 3));
  fAnswer = 1;
  Click(kPlayH, kPlayV);
  EXPECT_EQ(0.0, Rate());
  fAnswer = 0;
  Click(kPlayH, kPlayV);
  EXPECT_NE(0.0, Rate());
  EXPECT_EQ((std::vector<long>{3, 3}), fCodes);
}

// The area's method for the events its mask selects, else the global method for its own.
TEST_F(MovieArea, MethodChosenByTheMasks) {
  host.DefineMethod("Global_Events", [this](const std::vector<tlhost::CValue>& p) {
    fCodes.push_back(100 + p[2].AsLong());
    return tlhost::CValue::Long(0);
  });
  OpenForm();
  struct {
    long areaMask, globalMask;
    std::vector<long> codes;
  } const kCases[] = {
      {0, 0, {}},
      {1 << 1, 0, {1}},
      {0, 1 << 1, {101}},
      {1 << 1, 1 << 1, {1}},
      {1 << 3, 1 << 1, {101, 3}},
      {1 << 1, 1 << 3, {1, 103}},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(0, SetHandler(fArea, "Area_Events", c.areaMask));
    ASSERT_EQ(0, SetHandler(0, "Global_Events", c.globalMask));
    fCodes.clear();
    Click(kPlayH, kPlayV);
    EXPECT_EQ(c.codes, fCodes) << c.areaMask << " " << c.globalMask;
    ASSERT_EQ(0, Call("TL_Stop", {long(fArea)}));
  }
  ASSERT_EQ(0, SetHandler(0, "", 0));
}

// Commands on the area's own controller report nothing; a method that plays its own area is
// not called again from inside.
TEST_F(MovieArea, CommandsReportNothingAndTheMethodIsNotReentered) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", kAll));
  ASSERT_EQ(0, Call("TL_Play", {long(fArea), double(1.0)}));
  ASSERT_EQ(0, Call("TL_Step", {long(fArea), long(1)}));
  ASSERT_EQ(0, Call("TL_Stop", {long(fArea)}));
  EXPECT_TRUE(fCodes.empty());
  int depth = 0, deepest = 0;
  fOnEvent = [&](long) {
    ++depth;
    deepest = std::max(deepest, depth);
    EXPECT_EQ(0, Call("TL_Play", {long(fArea), double(1.0)}));
    --depth;
    return tlhost::CValue::Long(0);
  };
  Click(kMovieH, kMovieV);
  EXPECT_EQ(1, deepest);
  // Mouse down, movie click, then the click's own play or stop, each from the controller and
  // none from inside the method.
  EXPECT_EQ((std::vector<long>{1, 8, 3}), fCodes);
}

// gTLCallScript set by the method makes the area answer the host "handled" (301).
TEST_F(MovieArea, CallScriptGivesReplyHandled) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1 << 1));
  fOnEvent = [&](long) {
    host.Variable("gTLCallScript")->Set(tlhost::CValue::Bool(true));
    return tlhost::CValue::Long(1);
  };
  tlhost::CFormAreaObject* o = fWindow->Object("movieArea");
  Point where{kMovieV, kMovieH};
  const uint32_t message = o->area->Send(tlhost::kAreaEvtMouseDown, 0, 0, 0, where).message;  // packed record
  EXPECT_EQ(301u, message);
  fOnEvent = nullptr;
  fAnswer = 0;
  EXPECT_EQ(0.0, Rate());  // the click was swallowed
}

// Keys go to the controller only while keys are enabled; code 200 gives gTLEventChar -56.
TEST_F(MovieArea, KeysWhenEnabled) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1 << 2));
  Click(kMovieH, kMovieV);  // the area takes the keys from now on (the click plays the movie)
  ASSERT_EQ(0, Call("TL_Stop", {fArea}));
  Step(tlhost::CFormAction::kKey, ' ');
  EXPECT_TRUE(fCodes.empty());
  EXPECT_EQ(0.0, Rate());
  ASSERT_EQ(0, Call("TL_SetKeysEnabled", {long(fArea), long(1)}));
  Step(tlhost::CFormAction::kKey, ' ');
  EXPECT_NE(0.0, Rate());
  Step(tlhost::CFormAction::kKey, 200);
  EXPECT_EQ(-56, host.Variable("gTLEventChar")->Long());
  EXPECT_EQ((std::vector<long>{2, 2}), fCodes);
}

// Hiding the bar re-places the movie even without a method: it then fills more of the area.
TEST_F(MovieArea, ControllerSizeChangeReplacesWithoutMethod) {
  OpenForm();
  tlhost::CLongint l, t, r, b;
  ASSERT_EQ(0, Call("TL_GetMovieRect", {long(fArea), l, t, r, b}));
  EXPECT_EQ(62, t.Long());
  ASSERT_EQ(0, Call("TL_SetControllerVisible", {long(fArea), long(0)}));
  ASSERT_EQ(0, Call("TL_GetMovieRect", {long(fArea), l, t, r, b}));
  EXPECT_EQ(70, t.Long());  // centred in the whole area now
  EXPECT_EQ(190, b.Long());
}

// Closing the form destroys the movie.
TEST_F(MovieArea, CloseDestroysTheMovie) {
  OpenForm();
  const long movie = fMovie.Long();
  fWindow->Close();
  tlhost::CLongint duration;
  EXPECT_EQ(-2010, Call("TL_GetDuration", {long(movie), duration}));
  EXPECT_EQ(-50, Call("TL_Play", {long(fArea), double(1.0)}));
  EXPECT_EQ(0, TLQT_LiveControllerCount());
}

// Mended fault: the area's method empties its own area while the controller that called it runs.
// The area refuses (-50) and keeps movie and controller; after the method it can be emptied.
TEST_F(MovieArea, SetAreaMovieFromItsOwnMethod_MendedFaultRefusedWhileTheControllerRuns) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1 << 1));
  long answer = 1;
  fOnEvent = [&](long) {
    answer = Call("TL_SetAreaMovie", {long(fArea), long(0)});
    return tlhost::CValue::Long(0);
  };
  Click(kPlayH, kPlayV);
  EXPECT_EQ(-50, answer);
  EXPECT_NE(0.0, Rate());  // the click went on: the controller is still there
  fOnEvent = nullptr;
  EXPECT_EQ(0, Call("TL_SetAreaMovie", {long(fArea), long(0)}));
  EXPECT_EQ(0, TLQT_LiveControllerCount());
}

// An area closed from inside its own method (the method closes the form): the event that called
// the method ends on the live area, which goes when it returns; nothing is left behind.
TEST_F(MovieArea, AreaClosedFromInsideItsOwnMethod) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1 << 1));
  fOnEvent = [&](long) {
    fWindow->Close();
    return tlhost::CValue::Long(0);
  };
  Click(kPlayH, kPlayV);
  EXPECT_FALSE(fWindow->IsOpen());
  EXPECT_EQ(-50, Call("TL_Stop", {long(fArea)}));
  EXPECT_EQ(0, TLQT_LiveControllerCount());
  tlhost::CLongint duration;
  EXPECT_EQ(-2010, Call("TL_GetDuration", {fMovie, duration}));
}

// A movie an area shows cannot be freed under it (-29100); the area goes on playing it.
TEST_F(MovieArea, MovieFreedWhileShownIsRefused) {
  OpenForm();
  tlhost::CLongint movie(fMovie.Long());
  EXPECT_EQ(-29100, Call("TL_FreeMovie", {movie}));
  EXPECT_EQ(fMovie.Long(), movie.Long());
  Click(kPlayH, kPlayV);
  Wait(6);
  EXPECT_EQ(100, CurrentTime());
}

// Resizing and scrolling: custom rectangles move with the area's corner and keep their size.
TEST_F(MovieArea, CustomRectanglesFollowScroll) {
  OpenForm();
  tlhost::CLongint l(0), t(0), r(100), b(80);
  ASSERT_EQ(0, Call("TL_SetMovieRect", {long(fArea), l, t, r, b}));
  tlhost::CLongint placement;
  ASSERT_EQ(0, Call("TL_GetMoviePlacement", {long(fArea), placement}));
  EXPECT_EQ(-1, placement.Long());
  Step(tlhost::CFormAction::kScroll, 5, 7);
  tlhost::CLongint gl, gt, gr, gb;
  ASSERT_EQ(0, Call("TL_GetMovieRect", {long(fArea), gl, gt, gr, gb}));
  EXPECT_EQ(0, gl.Long());  // relative to the moved area: the same place in it
  EXPECT_EQ(0, gt.Long());
  EXPECT_EQ(100, gr.Long());
  EXPECT_EQ(80, gb.Long());
  tlhost::CLongint al, at, ar, ab;
  ASSERT_EQ(0, Call("TL_GetAreaRect", {long(fArea), al, at, ar, ab}));
  EXPECT_EQ(15, al.Long());
  EXPECT_EQ(17, at.Long());
}

}  // namespace

namespace {

// Mended fault: a method answering a text leaves a handle in the result record, which the area
// releases after reading it (the sanitizer build's leak check sees any left behind). A text "1"
// reads as 1 and swallows the play.
TEST_F(MovieArea, TextResultIsReleased_MendedFault) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1 << 3));
  fOnEvent = [](long) { return tlhost::CValue::Text("1"); };
  for (int i = 0; i < 3; ++i) Click(kPlayH, kPlayV);
  EXPECT_EQ(0.0, Rate());
  EXPECT_EQ(3u, fCodes.size());
}

}  // namespace

namespace {

// The plug-in's shut-down closes the areas still open (after the metering sessions end, before
// the movies go): their controllers and movies go with them. Mended fault: the form's close
// afterwards (the host starts the plug-in again for it) names an area of the earlier start in
// its cell; it is not followed.
TEST_F(MovieArea, ShutDownClosesOpenAreas_MendedFaultStaleCellNotFollowed) {
  OpenForm();
  Click(kPlayH, kPlayV);
  ASSERT_EQ(1, TLQT_LiveControllerCount());
  const long moviesBefore = TLQT_LiveMovieCount();
  host.Shutdown();
  EXPECT_EQ(0, TLQT_LiveControllerCount());
  EXPECT_EQ(moviesBefore - 1, TLQT_LiveMovieCount());
  EXPECT_EQ(0, TLQT_LiveMovieCount());
  fWindow->Close();
  EXPECT_EQ(0, fWindow->Object("movieArea")->area->Reference());
}

}  // namespace

namespace {

// The Edit menu for the area: select all takes the whole movie, copy puts it on the scrap, clear
// removes it through the controller, which reports the edit (0) after placing the movie again,
// and paste brings the scrap's movie back.
TEST_F(MovieArea, EditMenuSelectAllCopyClearPaste) {
  OpenForm();
  ASSERT_EQ(0, Call("TL_SetEditingEnabled", {fArea, 1L}));
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1L << 0));
  Click(kMovieH, kMovieV);  // the area takes the menu (the click plays the movie)
  ASSERT_EQ(0, Call("TL_Stop", {fArea}));
  Step(tlhost::CFormAction::kEdit, 35);
  tlhost::CLongint start, duration;
  ASSERT_EQ(0, Call("TL_GetSelection", {fMovie, start, duration}));
  EXPECT_EQ(0, start.Long());
  EXPECT_EQ(1000, duration.Long());
  Step(tlhost::CFormAction::kEdit, 32);
  Step(tlhost::CFormAction::kEdit, 34);
  tlhost::CLongint length;
  ASSERT_EQ(0, Call("TL_GetDuration", {fMovie, length}));
  EXPECT_EQ(0, length.Long());
  EXPECT_EQ((std::vector<long>{0}), fCodes);
  Step(tlhost::CFormAction::kEdit, 33);
  ASSERT_EQ(0, Call("TL_GetDuration", {fMovie, length}));
  EXPECT_EQ(1000, length.Long());
}

}  // namespace

namespace {

// The window goes behind and comes to the front again: the area's controller follows on the next
// idle event, and a second deactivation changes nothing.
TEST_F(MovieArea, ControllerActiveStateFollowsTheWindow) {
  OpenForm();
  MovieController mc = TLQT_GetLastNewController();
  ASSERT_NE(nullptr, mc);
  EXPECT_EQ(1, TLQT_GetControllerActive(mc));
  Step(tlhost::CFormAction::kDeactivate);
  EXPECT_EQ(0, TLQT_GetControllerActive(mc));
  Step(tlhost::CFormAction::kActivate);
  EXPECT_EQ(1, TLQT_GetControllerActive(mc));
  Step(tlhost::CFormAction::kDeactivate);
  Step(tlhost::CFormAction::kDeactivate);
  EXPECT_EQ(0, TLQT_GetControllerActive(mc));
}

}  // namespace

namespace {

// A drag on the slider: the controller follows the mouse along the path while the button is
// held, so the method hears the times in between, and the current time ends where it was let go.
TEST_F(MovieArea, DragOnTheSliderMovesTheTimeAlongThePath) {
  OpenForm();
  Rect slider;
  ASSERT_EQ(0, TLQT_GetControllerPartRect(TLQT_GetLastNewController(), kTLMCPartSlider, &slider));
  const short v = short((slider.top + slider.bottom) / 2);
  std::vector<long> times;
  fOnEvent = [&](long code) {
    if (code == 4) times.push_back(host.Variable("gTLTime")->Long());
    return tlhost::CValue::Long(0);
  };
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", kAll));
  auto drag = [&](short fromH, short toH) {
    times.clear();
    Drag(fromH, v, toH, v);
  };
  drag(slider.left, short(slider.right - 1));
  EXPECT_EQ(1000, CurrentTime());
  ASSERT_GE(times.size(), 4u);
  EXPECT_EQ(0, times.front());
  EXPECT_EQ(1000, times.back());
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(times.end(), std::adjacent_find(times.begin(), times.end()));  // only changes are reported

  drag(short(slider.right - 1), short(slider.left - 20));  // past the slider's start: its start
  EXPECT_EQ(0, CurrentTime());
  ASSERT_GE(times.size(), 4u);
  EXPECT_EQ(1000, times.front());
  EXPECT_TRUE(std::is_sorted(times.rbegin(), times.rend()));

  Click(kPlayH, kPlayV);  // a click after a drag does not track
  EXPECT_NE(0.0, Rate());
}

}  // namespace

namespace {

// Before each Edit step the area sets up the host's Edit menu from the controller's editing
// state (items 1 undo, 3 cut, 4 copy, 5 paste, 6 clear, 7 select all; "1" enabled), and a
// disabled item is not chosen.
TEST_F(MovieArea, EditMenuFollowsTheControllersEditingState) {
  OpenForm();
  ASSERT_EQ(noErr, ClearCurrentScrap());
  MenuRef menu = (MenuRef)fWindow->EditMenu();
  ASSERT_NE(nullptr, menu);
  auto enabled = [&] {
    std::string s;
    for (MenuItemIndex i : {1, 3, 4, 5, 6, 7}) s += IsMenuItemEnabled(menu, i) ? '1' : '0';
    return s;
  };
  auto edit = [&](long event) { Step(tlhost::CFormAction::kEdit, event); };
  tlhost::CLongint start, duration, length;
  Click(kMovieH, kMovieV);  // the area takes the menu (the click plays the movie)
  ASSERT_EQ(0, Call("TL_Stop", {fArea}));

  edit(35);  // editing is off: nothing, and select all is not chosen
  EXPECT_EQ("000000", enabled());
  ASSERT_EQ(0, Call("TL_GetSelection", {fMovie, start, duration}));
  EXPECT_EQ(0, duration.Long());

  ASSERT_EQ(0, Call("TL_SetEditingEnabled", {fArea, 1L}));
  edit(32);  // no selection: only select all; copy is not chosen
  EXPECT_EQ("000001", enabled());
  edit(35);
  ASSERT_EQ(0, Call("TL_GetSelection", {fMovie, start, duration}));
  EXPECT_EQ(1000, duration.Long());
  edit(32);  // a selection: cut, copy, clear; the scrap is empty
  EXPECT_EQ("011011", enabled());
  edit(34);  // the scrap holds the copy
  EXPECT_EQ("011111", enabled());
  ASSERT_EQ(0, Call("TL_GetDuration", {fMovie, length}));
  EXPECT_EQ(0, length.Long());
  edit(30);  // the clear can be undone
  EXPECT_EQ('1', enabled()[0]);
  ASSERT_EQ(0, Call("TL_GetDuration", {fMovie, length}));
  EXPECT_EQ(1000, length.Long());
}

}  // namespace
