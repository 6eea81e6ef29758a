// The movie area commands through the host: reference checks, options kept without a controller
// and applied to the next one, rectangles and placement, playback, and the movie commands that
// act through the area's controller.
#include <gtest/gtest.h>

#include <functional>

#include "AreaTest.h"

using namespace areatest;

namespace {

class MovieAreaCommands : public CAreaTest {
 protected:
  long A() const { return fArea; }
};

// Every command on something that is no movie area answers -50 and clears its outputs.
TEST_F(MovieAreaCommands, NoAreaAnswersParamErr) {
  OpenForm("");
  tlhost::CLongint bogus(fArea + 4), out(7), l(1), t(1), r(1), b(1);
  tlhost::CString text("x");
  tlhost::CReal rate(1);
  const long bad = bogus.Long();
  const std::vector<std::pair<std::string, std::function<long()>>> calls = {
      {"TL_SetAreaMovie", [&] { return Call("TL_SetAreaMovie", {bad, 0L}); }},
      {"TL_GetAreaMovie", [&] { return Call("TL_GetAreaMovie", {bad, out}); }},
      {"TL_SetControllerVisible", [&] { return Call("TL_SetControllerVisible", {bad, 1L}); }},
      {"TL_GetControllerVisible", [&] { return Call("TL_GetControllerVisible", {bad, out}); }},
      {"TL_GetKeysEnabled", [&] { return Call("TL_GetKeysEnabled", {bad, out}); }},
      {"TL_GetLooping", [&] { return Call("TL_GetLooping", {bad, out}); }},
      {"TL_GetMoviePlacement", [&] { return Call("TL_GetMoviePlacement", {bad, out}); }},
      {"TL_GetAreaVisible", [&] { return Call("TL_GetAreaVisible", {bad, out}); }},
      {"TL_GetAreaRect", [&] { return Call("TL_GetAreaRect", {bad, l, t, r, b}); }},
      {"TL_Play", [&] { return Call("TL_Play", {bad, rate}); }},
      {"TL_Stop", [&] { return Call("TL_Stop", {bad}); }},
      {"TL_Step", [&] { return Call("TL_Step", {bad, 1L}); }},
      {"TL_Undo", [&] { return Call("TL_Undo", {bad}); }},
      {"TL_GetControllerType", [&] { return Call("TL_GetControllerType", {bad, text}); }},
      {"TL_SetEventHandler", [&] { return Call("TL_SetEventHandler", {bad, "", 0L}); }},
  };
  for (const auto& [name, call] : calls) {
    out.Set(tlhost::CValue::Long(7));
    EXPECT_EQ(-50, call()) << name;
    if (name.find("_Get") != std::string::npos && name != "TL_GetAreaRect" && name != "TL_GetControllerType") {
      EXPECT_EQ(0, out.Long()) << name;
    }
  }
  EXPECT_EQ(0, l.Long() | t.Long() | r.Long() | b.Long());
  EXPECT_EQ("", text.Text());
}

// The commands that need a controller answer -50 on an empty area; the others use the
// properties.
TEST_F(MovieAreaCommands, EmptyAreaNeedsAControllerOrKeepsTheProperty) {
  OpenForm("");
  tlhost::CLongint out(5), l, t, r, b;
  tlhost::CString type;
  EXPECT_EQ(-50, Call("TL_GetEditingEnabled", {A(), out}));
  EXPECT_EQ(-50, Call("TL_GetPlayAllFrames", {A(), out}));
  EXPECT_EQ(-50, Call("TL_GetControllerType", {A(), type}));
  EXPECT_EQ(-50, Call("TL_GetMovieRect", {A(), l, t, r, b}));
  EXPECT_EQ(-50, Call("TL_Play", {A(), double(1)}));
  EXPECT_EQ(0, Call("TL_SetAreaMovie", {A(), long(0)}));  // stays empty
  EXPECT_EQ(0, Call("TL_SetLooping", {A(), long(2)}));
  EXPECT_EQ(-50, Call("TL_SetLooping", {A(), long(3)}));
  EXPECT_EQ(0, Call("TL_GetLooping", {A(), out}));
  EXPECT_EQ(2, out.Long());
  EXPECT_EQ(0, Call("TL_SetKeysEnabled", {A(), long(1)}));
  EXPECT_EQ(0, Call("TL_GetKeysEnabled", {A(), out}));
  EXPECT_EQ(1, out.Long());
  EXPECT_EQ(-50, Call("TL_SetMoviePlacement", {A(), long(3)}));
  EXPECT_EQ(-50, Call("TL_GetControllerPartVisible", {A(), long(5), out}));
  EXPECT_EQ(0, out.Long());
  EXPECT_EQ(-50, Call("TL_SetControllerPartVisible", {A(), long(15), long(1)}));
}

// Options set on an empty area reach the controller of the next movie; mended fault: a part's
// visibility set without a controller is kept for it too (it used to be lost with answer 0).
TEST_F(MovieAreaCommands, OptionsAndPartsReachTheNextController_MendedFaultPartsKept) {
  OpenForm("");
  ASSERT_EQ(0, Call("TL_SetLooping", {A(), long(2)}));
  ASSERT_EQ(0, Call("TL_SetControllerPartVisible", {A(), long(2), long(0)}));
  tlhost::CText path(CommandPath(FixtureMovie("video.mov")));
  ASSERT_EQ(0, Call("TL_NewMovieFromFile", {fMovie, path}));
  ASSERT_EQ(0, Call("TL_SetAreaMovie", {A(), fMovie}));
  tlhost::CLongint out;
  ASSERT_EQ(0, Call("TL_GetLooping", {A(), out}));
  EXPECT_EQ(2, out.Long());
  ASSERT_EQ(0, Call("TL_GetControllerPartVisible", {A(), long(2), out}));
  EXPECT_EQ(0, out.Long());
  // The step buttons are gone from the bar: a click where they were is the slider's.
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 1 << 6));
  Click(kStepH, kStepV);
  EXPECT_TRUE(fCodes.empty());
}

TEST_F(MovieAreaCommands, ShowingAMovieTwiceAnswersAlreadyShown) {
  OpenForm();
  EXPECT_EQ(-29100, Call("TL_SetAreaMovie", {A(), fMovie}));
  tlhost::CLongint shown;
  ASSERT_EQ(0, Call("TL_GetAreaMovie", {A(), shown}));
  EXPECT_EQ(fMovie.Long(), shown.Long());
  EXPECT_EQ(-50, Call("TL_SetAreaMovie", {A(), long(fMovie.Long() + 4)}));
  tlhost::CString type;
  ASSERT_EQ(0, Call("TL_GetControllerType", {A(), type}));
  EXPECT_EQ("std ", type.Text());
  ASSERT_EQ(0, Call("TL_SetAreaMovie", {A(), long(0)}));
  tlhost::CLongint duration;
  EXPECT_EQ(-2010, Call("TL_GetDuration", {fMovie, duration}));  // the area destroyed it
}

TEST_F(MovieAreaCommands, MovieRectEqualKeepsPlacementOtherMakesItCustom) {
  OpenForm();
  tlhost::CLongint l, t, r, b, placement;
  ASSERT_EQ(0, Call("TL_GetMovieRect", {A(), l, t, r, b}));
  EXPECT_EQ(80, l.Long());
  EXPECT_EQ(62, t.Long());
  EXPECT_EQ(240, r.Long());
  EXPECT_EQ(182, b.Long());
  ASSERT_EQ(0, Call("TL_SetMovieRect", {A(), l, t, r, b}));
  ASSERT_EQ(0, Call("TL_GetMoviePlacement", {A(), placement}));
  EXPECT_EQ(0, placement.Long());
  tlhost::CLongint l2(0), t2(0), r2(160), b2(120);
  ASSERT_EQ(0, Call("TL_SetMovieRect", {A(), l2, t2, r2, b2}));
  ASSERT_EQ(0, Call("TL_GetMoviePlacement", {A(), placement}));
  EXPECT_EQ(-1, placement.Long());
  ASSERT_EQ(0, Call("TL_SetMoviePlacement", {A(), long(1)}));
  ASSERT_EQ(0, Call("TL_GetMovieRect", {A(), l, t, r, b}));
  EXPECT_EQ(0, l.Long());  // proportional at the top left
  EXPECT_EQ(0, t.Long());
  ASSERT_EQ(0, Call("TL_SetMoviePlacement", {A(), long(2)}));
  ASSERT_EQ(0, Call("TL_GetMovieRect", {A(), l, t, r, b}));
  EXPECT_EQ(320, r.Long());  // stretched over the area less the bar
  EXPECT_EQ(244, b.Long());
  ASSERT_EQ(0, Call("TL_SetControllerPartVisible", {A(), long(1), long(1)}));
  ASSERT_EQ(0, Call("TL_GetMovieRect", {A(), l, t, r, b}));
  EXPECT_EQ(1, l.Long());  // inside the frame
  EXPECT_EQ(243, b.Long());
}

TEST_F(MovieAreaCommands, PlayStopStepThroughTheController) {
  OpenForm();
  ASSERT_EQ(0, Call("TL_Play", {A(), double(2.0)}));
  EXPECT_EQ(2.0, Rate());
  Wait(15);
  EXPECT_EQ(500, CurrentTime());
  ASSERT_EQ(0, Call("TL_Play", {A(), double(0.0)}));
  EXPECT_EQ(0.0, Rate());
  ASSERT_EQ(0, Call("TL_Step", {A(), long(65537)}));  // the low 16 bits: one step
  EXPECT_EQ(600, CurrentTime());
  ASSERT_EQ(0, Call("TL_Step", {A(), long(-2)}));
  EXPECT_EQ(400, CurrentTime());
  ASSERT_EQ(0, Call("TL_Play", {A(), double(1.0)}));
  ASSERT_EQ(0, Call("TL_Stop", {A()}));
  EXPECT_EQ(0.0, Rate());
}

// The movie commands go through the controller of the area that shows the movie: the current
// time set by a command moves the controller (its slider redraws), the selection and the volume
// are the controller's.
TEST_F(MovieAreaCommands, MovieCommandsActThroughTheAreasController) {
  OpenForm();
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", -1));
  ASSERT_EQ(0, Call("TL_SetCurrentTime", {fMovie, long(700)}));
  EXPECT_EQ(700, CurrentTime());
  ASSERT_EQ(0, Call("TL_SetSelection", {fMovie, long(100), long(300)}));
  tlhost::CLongint start, duration;
  ASSERT_EQ(0, Call("TL_GetSelection", {fMovie, start, duration}));
  EXPECT_EQ(100, start.Long());
  EXPECT_EQ(300, duration.Long());
  EXPECT_TRUE(fCodes.empty());  // the area's callbacks were suspended for those
  ASSERT_EQ(0, Call("TL_Play", {A(), double(1.0)}));
  EXPECT_EQ(1.0, Rate());  // TL_GetRate asks the controller
}

TEST_F(MovieAreaCommands, ControllerAndAreaVisibility) {
  OpenForm();
  tlhost::CLongint out;
  ASSERT_EQ(0, Call("TL_GetControllerVisible", {A(), out}));
  EXPECT_EQ(1, out.Long());
  ASSERT_EQ(0, Call("TL_SetAreaVisible", {A(), long(0)}));
  ASSERT_EQ(0, Call("TL_GetAreaVisible", {A(), out}));
  EXPECT_EQ(0, out.Long());
  fWindow->Update();
  EXPECT_EQ(0xEEEEEEu, fWindow->Pixel(kMovieH, kMovieV));  // nothing drawn while hidden
  ASSERT_EQ(0, Call("TL_SetAreaVisible", {A(), long(1)}));
  fWindow->Update();
  EXPECT_NE(0xEEEEEEu, fWindow->Pixel(kMovieH, kMovieV));
}

// Mended fault: a method name longer than the 31 characters the area keeps is refused.
TEST_F(MovieAreaCommands, EventHandler_MendedFaultLongNameRefused) {
  OpenForm("");
  const std::string longName(32, 'a');
  host.DefineMethod(longName, [](const std::vector<tlhost::CValue>&) { return tlhost::CValue::Long(0); });
  EXPECT_EQ(-50, SetHandler(fArea, longName, 1));
  EXPECT_EQ(-50, SetHandler(fArea, "No_Such_Method", 1));
  ASSERT_EQ(0, SetHandler(fArea, "Area_Events", 6));
  tlhost::CString name;
  tlhost::CLongint mask;
  ASSERT_EQ(0, Call("TL_GetEventHandler", {A(), name, mask}));
  EXPECT_EQ("Area_Events", name.Text());
  EXPECT_EQ(6, mask.Long());
  ASSERT_EQ(0, SetHandler(0, "Area_Events", 9));
  ASSERT_EQ(0, Call("TL_GetEventHandler", {long(0), name, mask}));
  EXPECT_EQ(9, mask.Long());
  ASSERT_EQ(0, SetHandler(0, "", 0));
}

// The form's block names the method and its mask: the area takes them on its first event.
TEST_F(MovieAreaCommands, MethodFromTheFormsBlock) {
  // A TLDI block with EVME "Area_Events" and EVTS bit 3 only (the rest missing: defaults).
  const std::string evme = "0000001F" "45564D45" "00000001" "00000000" "00000000" "417265615F4576656E7473";
  const std::string evts = "00000018" "45565453" "00000001" "00000000" "00000000" "00000008";
  const std::string tldi = "0000004B" "544C4449" "00000001" "0000" "0002" "00000000" + evme + evts;
  const std::string hex = "000000000000000000000000" "0000005F" "7365616E" "00000001" "0000" "0001" "00000000" + tldi;
  OpenForm("video.mov", hex);
  tlhost::CString name;
  tlhost::CLongint mask;
  ASSERT_EQ(0, Call("TL_GetEventHandler", {A(), name, mask}));
  EXPECT_EQ("Area_Events", name.Text());
  EXPECT_EQ(8, mask.Long());
  Click(kPlayH, kPlayV);
  EXPECT_EQ((std::vector<long>{3}), fCodes);
}

}  // namespace
