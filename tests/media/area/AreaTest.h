// The fixture of the movie area tests: a form window holding one movie area, the fixture movie,
// and an event method that records the codes it is called with.
#pragma once

#include <string>
#include <vector>

#include "HostFixture.h"
#include "QuickTimeTesting.h"
#include "TavlinHost.h"

namespace areatest {

// The area fills 10,10 - 330,270 of a 340 x 280 form; video.mov (160 x 120, 1 s at 1000 units a
// second, 10 frames) is centred above its 16-pixel bar: movie 90,72 - 250,192, bar 90,192 -
// 250,208, play button centre 101,200, step forward centre 243,200.
constexpr short kPlayH = 101, kPlayV = 200, kStepH = 243, kStepV = 200, kMovieH = 170, kMovieV = 130;

inline std::string FixtureMovie(const std::string& name) { return std::string(TL_MOVIE_FIXTURES) + "/" + name; }

class CAreaTest : public tltest::CHostTest {
 protected:
  void SetUp() override {
    tltest::CHostTest::SetUp();
    host.DefineMethod("Area_Events", [this](const std::vector<tlhost::CValue>& p) {
      fCodes.push_back(p.size() > 2 ? p[2].AsLong() : -1);
      fAreas.push_back(p.size() > 0 ? p[0].AsLong() : 0);
      if (fOnEvent) return fOnEvent(p.size() > 2 ? p[2].AsLong() : -1);
      return tlhost::CValue::Long(fAnswer);
    });
  }
  void TearDown() override {
    fWindow.reset();
    tltest::CHostTest::TearDown();
  }

  // Opens the form with one movie area (its block: `hex`) and, when `movie` is given, shows it.
  void OpenForm(const std::string& movie = "video.mov", const std::string& hex = "") {
    fWindow = std::make_unique<tlhost::CFormWindow>(host);
    fWindow->fClock = [](long ticks) { TLQT_AdvanceClock(ticks); };
    std::string why;
    ASSERT_TRUE(fWindow->Parse("form 340 280 Test\narea movieArea TLMovie_Area 10 10 330 270 " + hex + "\n", &why)) << why;
    ASSERT_TRUE(fWindow->Open());
    fArea = host.Variable("movieArea")->Long();
    ASSERT_NE(0, fArea);
    if (movie.empty()) return;
    tlhost::CText path(CommandPath(FixtureMovie(movie)));
    ASSERT_EQ(0, Call("TL_NewMovieFromFile", {fMovie, path}));
    ASSERT_EQ(0, Call("TL_SetAreaMovie", {long(fArea), fMovie}));
    fWindow->Update();
  }
  void Step(tlhost::CFormAction::EVerb verb, long a = 0, long b = 0, uint16_t modifiers = 0) {
    tlhost::CFormAction action;
    action.verb = verb;
    action.a = a;
    action.b = b;
    action.modifiers = modifiers;
    fWindow->Run(action);
  }
  void Click(short h, short v, uint16_t modifiers = 0) { Step(tlhost::CFormAction::kClick, h, v, modifiers); }
  // The press at one point, the button held along the line to the other and let go there.
  void Drag(short fromH, short fromV, short toH, short toV) {
    tlhost::CFormAction action;
    action.verb = tlhost::CFormAction::kDrag;
    action.a = fromH;
    action.b = fromV;
    action.c = toH;
    action.d = toV;
    fWindow->Run(action);
  }
  void Wait(long ticks) { Step(tlhost::CFormAction::kWait, ticks); }
  long CurrentTime() {
    tlhost::CLongint time;
    EXPECT_EQ(0, Call("TL_GetCurrentTime", {fMovie, time}));
    return time.Long();
  }
  double Rate() {
    tlhost::CReal rate;
    EXPECT_EQ(0, Call("TL_GetRate", {fMovie, rate}));
    return rate.Real();
  }
  long SetHandler(long area, const std::string& name, long mask) {
    return Call("TL_SetEventHandler", {long(area), std::string(name), long(mask)});
  }

  std::unique_ptr<tlhost::CFormWindow> fWindow;
  long fArea = 0;
  tlhost::CLongint fMovie;
  std::vector<long> fCodes, fAreas;
  long fAnswer = 0;
  std::function<tlhost::CValue(long code)> fOnEvent;
};

}  // namespace areatest
