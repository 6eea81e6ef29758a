// The movie controller on the fixtures (video.mov: 160x120, 10 frames of 100 in a 1000 scale,
// 1 s; both.mov: 96x64 with sound; sound.mov: sound only; late.mov: 1 s empty, then video.mov).
#include <functional>
#include <vector>

#include "Events.h"
#include "FixMath.h"
#include "MovieController.h"
#include "MovieTestSupport.h"
#include "QuickTimeTesting.h"
#include "Rects.h"

namespace {

using qttest::CMovieTest;

// What the action filter saw, and whether it answers true.
struct CFilterLog {
  // Filled side by side with params, so that the same index belongs to one call. Some tests clear
  // this list alone; after that, params.back() is still the latest one, but equal indexes no
  // longer match.
  std::vector<short> actions;
  std::vector<void*> params;
  MovieController seenController = nullptr;
  short suppress = 0;  // this action is answered true (-1: every action)
  // Idle comes from the test clock, so it is left out of the lists unless a test asks for it. The
  // hook and the suppress answer apply to idle either way.
  bool withIdle = false;
  // Stays 0xFFFF until a key or mouse-down action arrives.
  UInt16 lastWhat = 0xFFFF;  // of the last event record an action carried
  // Called after the action has been recorded, so a hook that disposes of the controller still
  // leaves its action in the log.
  std::function<void(short)> hook;
};

// The filter the tests install. refCon is the address of a CFilterLog, which must outlive the
// calls that can reach the filter. It records first, then runs the hook, then answers; it does not
// touch mc after the hook, because the hook may have disposed of it.
Boolean Recorder(MovieController mc, short action, void* params, long refCon) {
  CFilterLog* log = reinterpret_cast<CFilterLog*>(refCon);
  log->seenController = mc;
  if (action != mcActionIdle || log->withIdle) {
    log->actions.push_back(action);
    log->params.push_back(params);
  }
  // These two actions carry an EventRecord. Others carry a plain number in the pointer, such as
  // fixed1 for a play, so reading through params without this test of the action would follow a
  // false address.
  if (action == mcActionKey || action == mcActionMouseDown) log->lastWhat = static_cast<EventRecord*>(params)->what;
  if (log->hook) log->hook(action);
  return log->suppress == -1 || log->suppress == action;
}

// Packs a number into the params pointer for actions that take their argument by value. The result
// is never an address to read from, and Value(0) is the same as a null pointer.
void* Value(long v) { return reinterpret_cast<void*>(v); }

using tltest::R;

// Gives top,left,bottom,right, the order in which R takes its arguments. Rectangles are compared
// as these strings so that a failed check prints both sets of coordinates.
std::string Show(const Rect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

// Splits a signed 64-bit value into the two halves of a TimeRecord. The high half keeps the sign:
// -50 becomes lo 0xFFFFFFCE and hi -1. The time in seconds is value / scale, so Record(300, 600)
// is half a second.
TimeRecord Record(SInt64 value, TimeScale scale) {
  TimeRecord r;
  r.value.lo = UInt32(UInt64(value) & 0xFFFFFFFFu);
  r.value.hi = SInt32(value >> 32);
  r.scale = scale;
  r.base = nullptr;
  return r;
}

// Disposes of the controllers made through Make when a test ends, and checks that the number of
// live ones is back where it was before the test. Controllers a test creates with
// NewMovieController directly are its own to dispose of.
class ControllerTest : public CMovieTest {
 protected:
  void SetUp() override {
    CMovieTest::SetUp();
    // A baseline rather than an assumed zero, so that the check in TearDown judges this test
    // alone.
    fControllers = TLQT_LiveControllerCount();
  }
  void TearDown() override {
    // The controllers go before the base class's TearDown runs. A test that disposes of its
    // controller itself takes it out of fMade first.
    for (MovieController mc : fMade) DisposeMovieController(mc);
    EXPECT_EQ(TLQT_LiveControllerCount(), fControllers) << "controllers left";
    CMovieTest::TearDown();
  }
  MovieController Make(Movie m, const Rect& r, long flags) {
    MovieController mc = NewMovieController(m, &r, flags);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. A null controller is therefore reported and still handed to the
    // caller.
    EXPECT_NE(mc, nullptr);
    if (mc) fMade.push_back(mc);
    return mc;
  }
  // video.mov with a recording filter.
  MovieController MakeVideo(CFilterLog* log, const std::string& name = "video.mov") {
    // Replaces fMovie on each call, so in a loop it means the movie of the latest controller. The
    // earlier controllers stay in fMade until TearDown.
    fMovie = OpenFixture(name);
    // 136 is the movie's height of 120 plus 16 for the bar, so the movie keeps its own size.
    MovieController mc = Make(fMovie, R(0, 0, 136, 160), mcTopLeftMovie);
    // The filter is set last, so the log holds nothing from the making of the controller.
    if (log) MCSetActionFilterWithRefCon(mc, NewMCActionFilterWithRefConUPP(Recorder), long(log));
    return mc;
  }
  static Rect Bounds(MovieController mc) {
    // Starts out empty, so that a failed call gives an empty rectangle and not stray values.
    Rect r = {0, 0, 0, 0};
    EXPECT_EQ(MCGetControllerBoundsRect(mc, &r), noErr);
    return r;
  }

  Movie fMovie = nullptr;
  std::vector<MovieController> fMade;
  long fControllers = 0;
};

// ---- the action filter ----

// Each action reaches the filter first, with its params and the reference constant; a true answer
// leaves the movie and the controller as they were, a false one lets the default run.
TEST_F(ControllerTest, FilterSeesEveryActionFirstAndTrueSuppressesTheDefault) {
  // The cases share one controller and run in order, each starting from the state the one before
  // left. The stop needs the play before it (rate fixed1), and the step needs the 500 that
  // go-to-time set, from which it reaches 600. Moving a case breaks the before values.
  CFilterLog log;
  MovieController mc = MakeVideo(&log);
  TimeRecord at500 = Record(300, 600);  // 500 in the movie's scale
  TimeRecord begin = Record(200, 1000);
  struct Case {
    short action;
    void* params;
    std::function<long()> probe;  // the state the default changes
    long before, after;
  };
  Movie m = fMovie;
  // Reads a flag through a get action, which passes through the filter as well and so lands in the
  // log.
  auto flag = [mc](short get) {
    Boolean b = false;
    MCDoAction(mc, get, &b);
    return long(b);
  };
  const std::vector<Case> cases = {
      {mcActionPlay, Value(fixed1), [m] { return long(GetMovieRate(m)); }, 0, fixed1},
      {mcActionPlay, Value(0), [m] { return long(GetMovieRate(m)); }, fixed1, 0},
      {mcActionGoToTime, &at500, [m] { return long(GetMovieTime(m, nullptr)); }, 0, 500},
      {mcActionStep, Value(1), [m] { return long(GetMovieTime(m, nullptr)); }, 500, 600},
      {mcActionSetVolume, Value(0x80), [m] { return long(GetMovieVolume(m)); }, 0x100, 0x80},
      {mcActionSetSelectionBegin, &begin, [m] { TimeValue t = 0; GetMovieSelection(m, &t, nullptr); return long(t); }, 0,
       200},
      {mcActionSetLooping, Value(1), [=] { return flag(mcActionGetLooping); }, 0, 1},
      {mcActionSetKeysEnabled, Value(1), [=] { return flag(mcActionGetKeysEnabled); }, 0, 1},
      {mcActionSetUseBadge, Value(1), [=] { return flag(mcActionGetUseBadge); }, 0, 1},
      {mcActionSetFlags, Value(mcFlagSuppressStepButtons), [mc] { long f = 0; MCDoAction(mc, mcActionGetFlags, &f); return f; },
       0, mcFlagSuppressStepButtons},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    ASSERT_EQ(c.probe(), c.before);
    // Cleared after the first probe, since a flag probe is itself an action and would be counted.
    // Both lists are cleared because params[0] is read below.
    log.actions.clear();
    log.params.clear();
    log.suppress = c.action;
    // A suppressed action is no error: the caller gets noErr whether the default ran or not.
    EXPECT_EQ(MCDoAction(mc, c.action, c.params), noErr);
    // ASSERT, because the next line reads params[0], which needs at least one entry.
    ASSERT_EQ(log.actions, std::vector<short>{c.action});
    EXPECT_EQ(log.params[0], c.params);
    EXPECT_EQ(log.seenController, mc);
    EXPECT_EQ(c.probe(), c.before) << "a true answer must suppress the default";
    log.suppress = 0;
    EXPECT_EQ(MCDoAction(mc, c.action, c.params), noErr);
    EXPECT_EQ(c.probe(), c.after);
  }
}

// A null params is an error for actions that read or write through the pointer. It can't be one
// for actions taking a value, where null is simply 0, as in the play with Value(0) that stops the
// movie.
TEST_F(ControllerTest, ActionsWithoutADefaultOrParamsAnswerErrors) {
  CFilterLog log;
  MovieController mc = MakeVideo(&log);
  EXPECT_EQ(MCDoAction(mc, 999, nullptr), badComponentSelector);
  EXPECT_EQ(log.actions, std::vector<short>{999}) << "the filter sees actions it does not know too";
  for (short get : {mcActionGetVolume, mcActionGetLooping, mcActionGetFlags, mcActionGetPlayRate,
                    mcActionGetSelectionBegin, mcActionGoToTime, mcActionSetSelectionDuration})
    EXPECT_EQ(MCDoAction(mc, get, nullptr), paramErr) << get;
  // A URL for a link goes through the filter with its handle.
  Handle url = Keep(NewHandle(4));
  log.actions.clear();
  EXPECT_EQ(MCDoAction(mc, mcActionLinkToURL, url), noErr);
  // The last entry and not the first: params was not cleared above and still holds the entries of
  // the earlier calls.
  EXPECT_EQ(log.params.back(), url);
}

// A filter may dispose of its controller (a 4D method freeing the movie area's movie): the running
// call stops there, and the controller is refused afterwards.
TEST_F(ControllerTest, FilterMayDisposeOfItsController) {
  CFilterLog log;
  MovieController mc = MakeVideo(&log);
  // The hook disposes of the controller, so it is taken out of TearDown's list.
  fMade.clear();
  log.hook = [&](short action) {
    if (action == mcActionMouseDown) DisposeMovieController(mc);
  };
  Rect play;
  ASSERT_EQ(TLQT_GetControllerPartRect(mc, kTLMCPartPlay, &play), noErr);
  // A Point holds the vertical coordinate first. Two pixels in from the corner is well inside the
  // button.
  Point p = {short(play.top + 2), short(play.left + 2)};
  EXPECT_EQ(MCClick(mc, nullptr, p, 0, 0), noErr);
  // Without the disposal a click on play would go on to send mcActionPlay. Its absence here, and
  // the rate of 0, show that the call stopped once the filter returned.
  EXPECT_EQ(log.actions, std::vector<short>{mcActionMouseDown});
  EXPECT_EQ(GetMovieRate(fMovie), 0);
  EXPECT_EQ(MCIdle(mc), badComponentInstance);
  EXPECT_EQ(MCDoAction(mc, mcActionPlay, Value(fixed1)), badComponentInstance);
  // This call returns a movie and not an error code, so a dead controller shows as null.
  EXPECT_EQ(MCGetMovie(mc), nullptr);
}

// ---- playback on the test clock ----
TEST_F(ControllerTest, PlayStopAndGoToTimeOnTheClock) {
  CFilterLog log;
  MovieController mc = MakeVideo(&log);
  EXPECT_EQ(MCDoAction(mc, mcActionPrerollAndPlay, Value(fixed1)), noErr);
  // The clock counts 60 ticks to the second, and the movie has 1000 units to the second: 30 / 60 *
  // 1000 = 500.
  TLQT_AdvanceClock(30);  // half a second
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 500);
  Fixed rate = 0;
  EXPECT_EQ(MCDoAction(mc, mcActionGetPlayRate, &rate), noErr);
  EXPECT_EQ(rate, fixed1);
  long info = 0;
  MCGetControllerInfo(mc, &info);
  EXPECT_TRUE(info & mcInfoIsPlaying);
  TimeScale scale = 0;
  EXPECT_EQ(MCGetCurrentTime(mc, &scale), 500);
  EXPECT_EQ(scale, 1000);

  // Half speed: 0.2 s of movie in 24 ticks (fractions add up over calls).
  MCDoAction(mc, mcActionPlay, Value(fixed1 / 2));
  // One tick at half speed is 8.33 units. Dropping the fraction at each call would give 24 * 8 =
  // 192 and end at 692, so single ticks are needed to show that the remainder is carried.
  for (int i = 0; i < 24; i++) TLQT_AdvanceClock(1);
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 700);

  // The end stops the movie; the next play starts it again from the start.
  TLQT_AdvanceClock(600);
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 1000);
  EXPECT_EQ(GetMovieRate(fMovie), 0);
  MCDoAction(mc, mcActionPlay, Value(fixed1));
  // Read before the clock moves, so the jump back to the start is the work of the play action
  // itself.
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 0);
  MCDoAction(mc, mcActionPlay, Value(0));
  TLQT_AdvanceClock(30);
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 0) << "stopped";

  // Go to a time given in another scale; outside the movie it is kept within it.
  TimeRecord t = Record(150, 600);
  MCDoAction(mc, mcActionGoToTime, &t);
  // 150 / 600 is a quarter of a second, which is 250 in the movie's scale.
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 250);
  t = Record(99999, 1000);
  MCDoAction(mc, mcActionGoToTime, &t);
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 1000);
}

// A step goes to the start of a frame, not a fixed distance. From 250 the current frame began at
// 200, so one back is 100 and one forward is 300. Five forward from 800 stops at 900, the start of
// the last frame and not the movie's end. In late.mov the empty first second counts as one frame,
// so 1100 goes back to 1000 and then to 0.
TEST_F(ControllerTest, StepsGoFrameByFrameAndStopTheMovie) {
  struct Case {
    const char* movie;
    TimeValue from;
    short steps;
    TimeValue to;
  };
  const Case cases[] = {
      {"video.mov", 0, 1, 100},   {"video.mov", 0, 3, 300},   {"video.mov", 250, -1, 100},
      {"video.mov", 250, 1, 300}, {"video.mov", 800, 5, 900}, {"video.mov", 100, -5, 0},
      {"both.mov", 0, 2, 400},    {"late.mov", 0, 1, 1000},   {"late.mov", 1100, -2, 0},
      {"sound.mov", 0, 2, 200},  // no frames: tenths of a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.movie) + " " + std::to_string(c.from) + " " + std::to_string(c.steps));
    Movie m = OpenFixture(c.movie);
    MovieController mc = Make(m, R(0, 0, 200, 200), 0);
    SetMovieTimeValue(m, c.from);
    // Started first, so that the rate of 0 after the step shows that stepping stops a running
    // movie.
    MCDoAction(mc, mcActionPlay, Value(fixed1));
    EXPECT_EQ(MCDoAction(mc, mcActionStep, Value(c.steps)), noErr);
    EXPECT_EQ(GetMovieTime(m, nullptr), c.to);
    EXPECT_EQ(GetMovieRate(m), 0);
  }
}

// What the clock does at the ends: loop, go back and forth, or stop.
TEST_F(ControllerTest, LoopingAndPalindromeAtTheEnds) {
  // Twelve ticks are 200 units, so from 900 the movie would reach 1100. Without looping it stops
  // at 1000, with looping it wraps to 100, and as a palindrome it turns round and is at 900 with
  // its rate negated. 132 ticks are 2200 units: 1000 there, 1000 back, then 200 forward, so the
  // rate is positive again.
  struct Case {
    bool loop, palindrome;
    Fixed rate;
    TimeValue from;
    long ticks;
    TimeValue to;
    Fixed rateAfter;
  };
  const Case cases[] = {
      {false, false, fixed1, 900, 12, 1000, 0},
      {true, false, fixed1, 900, 12, 100, fixed1},
      {true, false, fixed1, 0, 150, 500, fixed1},  // two and a half times round
      {true, false, -fixed1, 100, 12, 900, -fixed1},
      {true, true, fixed1, 900, 12, 900, -fixed1},
      {true, true, fixed1, 0, 132, 200, fixed1},  // there, back, and on again
      {true, true, -fixed1, 100, 12, 100, fixed1},
      {false, true, fixed1, 900, 12, 1000, 0},  // a palindrome without looping stops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.loop) + std::to_string(c.palindrome) + " " + std::to_string(c.rate) + " " +
                 std::to_string(c.from) + " " + std::to_string(c.ticks));
    Movie m = OpenFixture("video.mov");
    MovieController mc = Make(m, R(0, 0, 200, 200), 0);
    MCDoAction(mc, mcActionSetLooping, Value(c.loop));
    MCDoAction(mc, mcActionSetLoopIsPalindrome, Value(c.palindrome));
    SetMovieTimeValue(m, c.from);
    MCDoAction(mc, mcActionPlay, Value(c.rate));
    TLQT_AdvanceClock(c.ticks);
    EXPECT_EQ(GetMovieTime(m, nullptr), c.to);
    EXPECT_EQ(GetMovieRate(m), c.rateAfter);
    long info = 0;
    MCGetControllerInfo(mc, &info);
    EXPECT_EQ((info & mcInfoIsLooping) != 0, c.loop);
    // The palindrome setting is reported while looping is on, and not when it is set alone.
    EXPECT_EQ((info & mcInfoIsInPalindrome) != 0, c.loop && c.palindrome);
    // The looping setting also reaches the movie's own play hints.
    EXPECT_EQ((TLQT_GetMoviePlayHints(m) & hintsLoop) != 0, c.loop);
  }
}

TEST_F(ControllerTest, SelectionAndPlaySelection) {
  CFilterLog log;
  MovieController mc = MakeVideo(&log);
  // 120 / 600 is a fifth of a second, 200 in the movie's scale.
  TimeRecord begin = Record(120, 600);
  TimeRecord length = Record(300, 1000);
  EXPECT_EQ(MCDoAction(mc, mcActionSetSelectionBegin, &begin), noErr);
  EXPECT_EQ(MCDoAction(mc, mcActionSetSelectionDuration, &length), noErr);
  // Given a scale of 1 on purpose: the 1000 checked below must have been written by the call,
  // along with the value.
  TimeRecord got = Record(0, 1);
  EXPECT_EQ(MCDoAction(mc, mcActionGetSelectionBegin, &got), noErr);
  EXPECT_EQ(got.value.lo, 200u);
  EXPECT_EQ(got.scale, 1000);
  MCDoAction(mc, mcActionGetSelectionDuration, &got);
  EXPECT_EQ(got.value.lo, 300u);

  // Play selection: playback jumps into the selection and ends at its end.
  MCDoAction(mc, mcActionSetPlaySelection, Value(1));
  MCDoAction(mc, mcActionPlay, Value(fixed1));
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 200);
  // A full second of clock is 1000 units, far more than the 300 in the selection, so the stop at
  // 200 + 300 = 500 comes from the selection's end.
  TLQT_AdvanceClock(60);
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 500);
  EXPECT_EQ(GetMovieRate(fMovie), 0);
  // Looping stays within it.
  MCDoAction(mc, mcActionSetLooping, Value(1));
  MCDoAction(mc, mcActionPlay, Value(fixed1));
  // The movie stood at the selection's end, so this play begins again at 200 and not at 0. Twelve
  // ticks add 200.
  TLQT_AdvanceClock(12);
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 400);

  // A selection is kept within the movie.
  TimeRecord late = Record(5000, 1000);
  // The begin is held to 1000, the movie's end, which leaves no room for a length; the duration
  // drops from 300 to 0.
  MCDoAction(mc, mcActionSetSelectionBegin, &late);
  TimeValue t = 0, d = 0;
  GetMovieSelection(fMovie, &t, &d);
  EXPECT_EQ(t, 1000);
  EXPECT_EQ(d, 0);
  TimeRecord negative = Record(-50, 1000);
  // The order matters: once the begin is held to 0, the duration of 5000 can be cut to the whole
  // movie, 1000.
  MCDoAction(mc, mcActionSetSelectionBegin, &negative);
  MCDoAction(mc, mcActionSetSelectionDuration, &late);
  GetMovieSelection(fMovie, &t, &d);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(d, 1000);
}

// ---- geometry ----
TEST_F(ControllerTest, PlacementOfANewController) {
  // box is the movie's own rectangle, and bounds is what the controller reports: the box and the
  // bar together, or the box alone when the bar is hidden.
  struct Case {
    const char* movie;
    Rect rect;
    long flags;
    Rect box, bounds;
  };
  // The bar is 16 high. Without mcTopLeftMovie the movie and its bar are centred as one block: 136
  // by 160 in 156 by 200 leaves 10 above and 20 at the left. With mcScaleMovieToFit the bar is
  // taken off first, so 116 leaves a box 100 high. A movie with sound only has an empty box, and
  // its bar takes the full width given; centred in a height of 100 it starts at (100 - 16) / 2 =
  // 42.
  const Case cases[] = {
      {"video.mov", R(10, 20, 210, 320), mcTopLeftMovie, R(10, 20, 130, 180), R(10, 20, 146, 180)},
      {"video.mov", R(0, 0, 156, 200), 0, R(10, 20, 130, 180), R(10, 20, 146, 180)},
      {"video.mov", R(0, 0, 116, 100), mcScaleMovieToFit, R(0, 0, 100, 100), R(0, 0, 116, 100)},
      {"video.mov", R(0, 0, 300, 300), mcTopLeftMovie | mcNotVisible, R(0, 0, 120, 160), R(0, 0, 120, 160)},
      {"rotated.mov", R(0, 0, 300, 300), mcTopLeftMovie, R(0, 0, 160, 120), R(0, 0, 176, 120)},
      {"sound.mov", R(5, 5, 100, 205), mcTopLeftMovie, R(0, 0, 0, 0), R(5, 5, 21, 205)},
      {"sound.mov", R(0, 0, 100, 200), 0, R(0, 0, 0, 0), R(42, 0, 58, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.movie) + " " + Show(c.rect) + " " + std::to_string(c.flags));
    Movie m = OpenFixture(c.movie);
    MovieController mc = Make(m, c.rect, c.flags);
    Rect box;
    GetMovieBox(m, &box);
    EXPECT_EQ(Show(box), Show(c.box));
    EXPECT_EQ(Show(Bounds(mc)), Show(c.bounds));
    EXPECT_EQ(MCGetVisible(mc), (c.flags & mcNotVisible) ? 0 : 1);
    RgnHandle rgn = MCGetControllerBoundsRgn(mc);
    Rect rgnBounds;
    GetRegionBounds(rgn, &rgnBounds);
    EXPECT_EQ(Show(rgnBounds), Show(c.bounds));
    // The region belongs to the caller, who has to dispose of it.
    DisposeRgn(rgn);
  }
}

TEST_F(ControllerTest, AttachedAndDetachedBounds) {
  MovieController mc = MakeVideo(nullptr);
  EXPECT_EQ(MCIsControllerAttached(mc), 1);
  // Attached: the bounds set the movie box above the bar.
  Rect r = R(0, 0, 76, 80);
  // The bar's 16 come off the height: 76 leaves 60 for the movie, which is scaled to fill it.
  EXPECT_EQ(MCSetControllerBoundsRect(mc, &r), noErr);
  Rect box;
  GetMovieBox(fMovie, &box);
  EXPECT_EQ(Show(box), Show(R(0, 0, 60, 80)));
  EXPECT_EQ(Show(Bounds(mc)), Show(r));

  // Detached: the bounds are the bar, which keeps its place and its height.
  EXPECT_EQ(MCSetControllerAttached(mc, false), noErr);
  EXPECT_EQ(MCIsControllerAttached(mc), 0);
  EXPECT_EQ(Show(Bounds(mc)), Show(R(60, 0, 76, 80)));
  // 60 high, but the bar takes just its 16 from the top; the width is used in full.
  r = R(200, 10, 260, 310);
  MCSetControllerBoundsRect(mc, &r);
  EXPECT_EQ(Show(Bounds(mc)), Show(R(200, 10, 216, 310)));
  GetMovieBox(fMovie, &box);
  EXPECT_EQ(Show(box), Show(R(0, 0, 60, 80))) << "a detached bar leaves the movie alone";
  MCSetVisible(mc, false);
  r = Bounds(mc);
  // With the bar detached the bounds are the bar alone, so hiding it leaves nothing. An attached
  // controller would still report the movie box.
  EXPECT_TRUE(EmptyRect(&r));
  MCSetVisible(mc, true);
  // The bar height as the movie area measures it: visible and detached.
  r = Bounds(mc);
  EXPECT_EQ(r.bottom - r.top, 16);
  Rect movieRect = R(30, 40, 90, 120);
  Rect barRect = R(100, 40, 116, 120);
  // Sets the movie and the detached bar independently of each other, here with a gap of 10 between
  // them.
  EXPECT_EQ(MCPositionController(mc, &movieRect, &barRect, 0), noErr);
  GetMovieBox(fMovie, &box);
  EXPECT_EQ(Show(box), Show(movieRect));
  EXPECT_EQ(Show(Bounds(mc)), Show(barRect));
  RgnHandle window = MCGetWindowRgn(mc, nullptr);
  Rect covered;
  GetRegionBounds(window, &covered);
  // The bounding box of movie and bar, from the movie's top at 30 to the bar's bottom at 116.
  EXPECT_EQ(Show(covered), Show(R(30, 40, 116, 120)));
  DisposeRgn(window);

  // Attached again: the bar goes back under the movie.
  MCSetControllerAttached(mc, true);
  // The movie stays where it was and the bar comes to it: 90 + 16 = 106.
  EXPECT_EQ(Show(Bounds(mc)), Show(R(30, 40, 106, 120)));
  // A change of the movie box made elsewhere shows after MCMovieChanged.
  Rect moved = R(0, 0, 120, 160);
  // Goes past the controller, which has to be told through MCMovieChanged before its bounds are
  // right again.
  SetMovieBox(fMovie, &moved);
  EXPECT_EQ(MCMovieChanged(mc, fMovie), noErr);
  EXPECT_EQ(Show(Bounds(mc)), Show(R(0, 0, 136, 160)));
  EXPECT_EQ(MCSetControllerBoundsRect(mc, nullptr), paramErr);
  EXPECT_EQ(MCMovieChanged(mc, nullptr), paramErr);
}

TEST_F(ControllerTest, VisibilitySendsSizeChangedAndTheBadgeShowsTheBar) {
  CFilterLog log;
  MovieController mc = MakeVideo(&log);
  MCDoAction(mc, mcActionSetUseBadge, Value(1));
  log.actions.clear();
  EXPECT_EQ(MCSetVisible(mc, false), noErr);
  EXPECT_EQ(MCSetVisible(mc, false), noErr);
  EXPECT_EQ(log.actions, std::vector<short>{mcActionControllerSizeChanged}) << "only a change is told";
  EXPECT_EQ(MCGetVisible(mc), 0);
  // The bar's 16 are gone, and the bounds are the movie box alone.
  EXPECT_EQ(Show(Bounds(mc)), Show(R(0, 0, 120, 160)));
  Rect part;
  EXPECT_EQ(TLQT_GetControllerPartRect(mc, kTLMCPartPlay, &part), paramErr) << "no bar, no buttons";
  ASSERT_EQ(TLQT_GetControllerPartRect(mc, kTLMCPartBadge, &part), noErr);
  // The badge is a square of 16 in the movie's bottom left corner: 120 - 16 = 104.
  EXPECT_EQ(Show(part), Show(R(104, 0, 120, 16)));

  log.actions.clear();
  // The click on the badge shows the bar, which sends the size change last; the badge then gives
  // way to the bar.
  EXPECT_EQ(TLQT_ClickControllerPart(mc, kTLMCPartBadge, 0), noErr);
  EXPECT_EQ(log.actions,
            (std::vector<short>{mcActionMouseDown, mcActionBadgeClick, mcActionControllerSizeChanged}));
  EXPECT_EQ(MCGetVisible(mc), 1);
  EXPECT_EQ(TLQT_GetControllerPartRect(mc, kTLMCPartBadge, &part), paramErr);
}

// ---- flags and info ----
TEST_F(ControllerTest, FlagsShapeTheBar) {
  Movie both = OpenFixture("both.mov");
  // Scaling fills the rectangle, so the movie is 64 high and 200 wide and the bar lies from 64 to
  // 80. The part rectangles below rest on these numbers.
  MovieController mc = Make(both, R(0, 0, 80, 200), mcTopLeftMovie | mcScaleMovieToFit);
  Rect r;
  struct Case {
    short part;
    Rect where;
  };
  // 200 wide: speaker and play on the left, the step buttons on the right, the slider between.
  const Case layout[] = {{kTLMCPartSpeaker, R(64, 0, 80, 22)},     {kTLMCPartPlay, R(64, 22, 80, 44)},
                         {kTLMCPartSlider, R(64, 44, 80, 172)},    {kTLMCPartStepBack, R(64, 172, 80, 186)},
                         {kTLMCPartStepForward, R(64, 186, 80, 200)}, {kTLMCPartMovie, R(0, 0, 64, 200)}};
  for (const Case& c : layout) {
    ASSERT_EQ(TLQT_GetControllerPartRect(mc, c.part, &r), noErr) << c.part;
    EXPECT_EQ(Show(r), Show(c.where)) << c.part;
    // Takes the test the other way round, from a point to its part. For the speaker it is (72,
    // 11).
    Point centre = {short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
    EXPECT_EQ(TLQT_ControllerPartAt(mc, centre), c.part);
  }
  MCDoAction(mc, mcActionSetFlags, Value(mcFlagSuppressStepButtons | mcFlagSuppressSpeakerButton | mcFlagsUseCustomButton));
  EXPECT_EQ(TLQT_GetControllerPartRect(mc, kTLMCPartStepBack, &r), paramErr);
  EXPECT_EQ(TLQT_GetControllerPartRect(mc, kTLMCPartSpeaker, &r), paramErr);
  ASSERT_EQ(TLQT_GetControllerPartRect(mc, kTLMCPartCustom, &r), noErr);
  // The custom button is 16 wide and takes the right end of the bar, where the step buttons were.
  EXPECT_EQ(Show(r), Show(R(64, 184, 80, 200)));
  // The explicit flags are a word of their own, read with the marker preset.
  MCDoAction(mc, mcActionSetFlags, Value(mcFlagQTVRExplicitFlagSet | mcFlagSuppressSpeakerButton));
  long flags = mcFlagQTVRExplicitFlagSet;
  MCDoAction(mc, mcActionGetFlags, &flags);
  EXPECT_EQ(flags, long(mcFlagQTVRExplicitFlagSet | mcFlagSuppressSpeakerButton));
  // A get with the marker clear reads the ordinary flags, which the explicit set above must have
  // left as they were.
  flags = 0;
  MCDoAction(mc, mcActionGetFlags, &flags);
  EXPECT_EQ(flags, long(mcFlagSuppressStepButtons | mcFlagSuppressSpeakerButton | mcFlagsUseCustomButton));

  // A movie without sound shows no speaker unless the speaker flag was set explicitly.
  Movie video = OpenFixture("video.mov");
  MovieController silent = Make(video, R(0, 0, 136, 160), mcTopLeftMovie);
  EXPECT_EQ(TLQT_GetControllerPartRect(silent, kTLMCPartSpeaker, &r), paramErr);
  // This marks the speaker flag as given explicitly, while its bit in the ordinary flags is still
  // clear. The button is therefore not suppressed, and it shows although the movie is silent.
  MCDoAction(silent, mcActionSetFlags, Value(mcFlagQTVRExplicitFlagSet | mcFlagSuppressSpeakerButton));
  EXPECT_EQ(TLQT_GetControllerPartRect(silent, kTLMCPartSpeaker, &r), noErr);

  long info = 0;
  MCGetControllerInfo(mc, &info);
  // Whether there is sound depends on the movie: the bit is set even though the speaker button is
  // suppressed on this controller.
  EXPECT_EQ(info, long(mcInfoHasSound));
  MCGetControllerInfo(silent, &info);
  EXPECT_EQ(info, 0);
  MCEnableEditing(silent, true);
  MCDoAction(silent, mcActionPlay, Value(fixed1));
  MCGetControllerInfo(silent, &info);
  // An exact match, so turning editing on with nothing selected must not make cut, copy, clear,
  // paste or undo available.
  EXPECT_EQ(info, long(mcInfoEditingEnabled | mcInfoIsPlaying));
  EXPECT_EQ(MCIsEditingEnabled(silent), 1);
}

// ---- a person's use ----
TEST_F(ControllerTest, ClicksProduceTheActionsOfTheirPart) {
  struct Case {
    short part;
    long modifiers;
    std::vector<short> actions;
    std::function<void(Movie)> check;
  };
  // Step back from 0 stays at 0. The speaker negates the volume, so the level of 0x100 is kept
  // while muted. The slider's centre is half the movie, near 500 and not exactly so, since one
  // pixel covers several units. A shift-click on the slider selects from the current time, 0, to
  // the clicked point and leaves the time alone.
  const std::vector<Case> cases = {
      {kTLMCPartMovie, 0, {mcActionMouseDown, mcActionMovieClick, mcActionPlay},
       [](Movie m) { EXPECT_EQ(GetMovieRate(m), fixed1); }},
      {kTLMCPartPlay, 0, {mcActionMouseDown, mcActionPlay}, [](Movie m) { EXPECT_EQ(GetMovieRate(m), fixed1); }},
      {kTLMCPartStepForward, 0, {mcActionMouseDown, mcActionStep},
       [](Movie m) { EXPECT_EQ(GetMovieTime(m, nullptr), 200); }},  // frames of 200
      {kTLMCPartStepBack, 0, {mcActionMouseDown, mcActionStep},
       [](Movie m) { EXPECT_EQ(GetMovieTime(m, nullptr), 0); }},
      {kTLMCPartSpeaker, 0, {mcActionMouseDown, mcActionSetVolume},
       [](Movie m) { EXPECT_EQ(GetMovieVolume(m), -0x100); }},
      {kTLMCPartSlider, 0, {mcActionMouseDown, mcActionGoToTime},
       [](Movie m) { EXPECT_NEAR(GetMovieTime(m, nullptr), 500, 10); }},
      {kTLMCPartSlider, shiftKey, {mcActionMouseDown, mcActionSetSelectionBegin, mcActionSetSelectionDuration},
       [](Movie m) {
         TimeValue t = -1, d = -1;
         GetMovieSelection(m, &t, &d);
         EXPECT_EQ(t, 0);
         EXPECT_NEAR(d, 500, 10);
         EXPECT_EQ(GetMovieTime(m, nullptr), 0);
       }},
      {kTLMCPartCustom, 0, {mcActionMouseDown, mcActionCustomButtonClick}, [](Movie) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.part) + " " + std::to_string(c.modifiers));
    CFilterLog log;
    Movie m = OpenFixture("both.mov");
    MovieController mc = Make(m, R(0, 0, 80, 200), mcTopLeftMovie | mcScaleMovieToFit);
    MCSetActionFilterWithRefCon(mc, Recorder, long(&log));
    MCEnableEditing(mc, true);
    // Without this flag the bar has no custom button to click. It is set before the log is
    // cleared, as setting it is an action too.
    MCDoAction(mc, mcActionSetFlags, Value(mcFlagsUseCustomButton));
    log.actions.clear();
    EXPECT_EQ(TLQT_ClickControllerPart(mc, c.part, c.modifiers), noErr);
    EXPECT_EQ(log.actions, c.actions);
    c.check(m);
    // Suppressing the mouse-down suppresses everything the click would do.
    log.actions.clear();
    log.suppress = mcActionMouseDown;
    // The first click may have started or moved the movie. It is stopped and put at 300, a time
    // the clicks here would move it from, so that any effect would show. These calls go to the
    // movie directly and are not logged.
    SetMovieRate(m, 0);
    SetMovieTimeValue(m, 300);
    EXPECT_EQ(TLQT_ClickControllerPart(mc, c.part, c.modifiers), noErr);
    EXPECT_EQ(log.actions, std::vector<short>{mcActionMouseDown});
    EXPECT_EQ(GetMovieRate(m), 0);
    EXPECT_EQ(GetMovieTime(m, nullptr), 300);
  }
}

TEST_F(ControllerTest, KeysProduceTheirActionsWhenEnabled) {
  // used is what MCKey answers: 1 when the key was taken, 0 when keys are off or the key means
  // nothing. The filter gets mcActionKey in each case, even with keys off.
  struct Case {
    bool enabled;
    char key;
    long used;
    std::vector<short> actions;
  };
  const Case cases[] = {
      {false, ' ', 0, {mcActionKey}},
      {true, ' ', 1, {mcActionKey, mcActionPlay}},
      {true, 0x1D, 1, {mcActionKey, mcActionStep}},
      {true, 0x1C, 1, {mcActionKey, mcActionStep}},
      {true, 0x1F, 1, {mcActionKey, mcActionSetVolume}},
      {true, 'a', 0, {mcActionKey}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.enabled) + " " + std::to_string(int(c.key)));
    CFilterLog log;
    MovieController mc = MakeVideo(&log);
    MCDoAction(mc, mcActionSetKeysEnabled, Value(c.enabled));
    // In the middle of the movie, so a step has room in both directions.
    SetMovieTimeValue(fMovie, 500);
    log.actions.clear();
    EXPECT_EQ(MCKey(mc, SInt8(c.key), 0), c.used);
    EXPECT_EQ(log.actions, c.actions);
    EXPECT_EQ(log.lastWhat, UInt16(keyDown));
  }
  CFilterLog log;
  MovieController mc = MakeVideo(&log);
  MCDoAction(mc, mcActionSetKeysEnabled, Value(1));
  SetMovieTimeValue(fMovie, 500);
  MCKey(mc, 0x1D, 0);
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 600);
  MCKey(mc, 0x1F, 0);
  // One press takes 0x20 off the full volume of 0x100.
  EXPECT_EQ(GetMovieVolume(fMovie), 0xE0);
  log.suppress = mcActionKey;
  // A true answer from the filter counts as use of the key, so MCKey returns 1 although nothing
  // plays.
  EXPECT_EQ(MCKey(mc, ' ', 0), 1) << "the filter took the key";
  EXPECT_EQ(GetMovieRate(fMovie), 0);
}

TEST_F(ControllerTest, TheClockIdlesEveryControllerAndDrawActivateGoThroughTheFilter) {
  CFilterLog first, second;
  first.withIdle = second.withIdle = true;
  MovieController a = MakeVideo(&first);
  Movie other = OpenFixture("video.mov");
  MovieController b = Make(other, R(0, 0, 136, 160), 0);
  MCSetActionFilterWithRefCon(b, Recorder, long(&second));
  // Two controllers of one movie move it once.
  MovieController twin = Make(fMovie, R(0, 0, 136, 160), 0);
  MCDoAction(a, mcActionPlay, Value(fixed1));
  TLQT_AdvanceClock(6);
  // Six ticks are 100 units. If each of the two controllers moved the movie, it would be at 200.
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 100);
  // One idle for the whole advance, not one for each of its six ticks.
  EXPECT_EQ(first.actions, (std::vector<short>{mcActionPlay, mcActionIdle}));
  // Its movie is not playing, but its controller is idled all the same.
  EXPECT_EQ(second.actions, std::vector<short>{mcActionIdle});
  EXPECT_EQ(MCGetCurrentTime(twin, nullptr), 100);
  // A suppressed idle leaves a movie at its end playing.
  first.suppress = mcActionIdle;
  TLQT_AdvanceClock(120);
  // The time is held at the end even while the filter suppresses idle.
  EXPECT_EQ(GetMovieTime(fMovie, nullptr), 1000);
  first.suppress = 0;
  // No time passes here. What matters is that the filter no longer suppresses idle when the end is
  // dealt with.
  TLQT_AdvanceClock(0);
  EXPECT_EQ(GetMovieRate(fMovie), 0);

  first.actions.clear();
  EXPECT_EQ(MCDraw(a, nullptr), noErr);
  MCActivate(a, nullptr, false);
  MCActivate(a, nullptr, true);
  EXPECT_EQ(first.actions, (std::vector<short>{mcActionDraw, mcActionDeactivate, mcActionActivate}));
  // The deactivate and activate above do not add to the count, only MCDraw does.
  EXPECT_EQ(TLQT_GetControllerDrawCount(a), 1);
}

// ---- controller type, editing and bad references ----
TEST_F(ControllerTest, TheMoviesControllerTypeChoosesTheComponent) {
  struct Case {
    OSType ctyp;  // 0: no item
    OSType subtype;
  };
  const Case cases[] = {{0, 'std '}, {'qtvr', 'qtvr'}, {'STpn', 'qtvr'}, {'stna', 'qtvr'}, {'none', 'std '}};
  for (const Case& c : cases) {
    SCOPED_TRACE(qttest::Type(c.ctyp));
    Movie m = NewMovie(0);
    ASSERT_NE(m, nullptr);
    // Made here and not by OpenFixture, so it has to be entered in the fixture's list by hand.
    fOpened.push_back(m);
    if (c.ctyp) {
      // The user data holds the type with its first character first, whatever the byte order of
      // the machine; copying the OSType itself would turn it round on a little-endian one.
      UInt8 be[4] = {UInt8(c.ctyp >> 24), UInt8(c.ctyp >> 16), UInt8(c.ctyp >> 8), UInt8(c.ctyp)};
      Handle h = Keep(NewHandle(4));
      std::memcpy(*h, be, 4);
      ASSERT_EQ(AddUserData(GetMovieUserData(m), h, 'ctyp'), noErr);
    }
    MovieController mc = Make(m, R(0, 0, 50, 100), 0);
    ComponentDescription cd{};
    // The call takes a component, but an instance is accepted in its place, hence the cast.
    ASSERT_EQ(GetComponentInfo(reinterpret_cast<Component>(mc), &cd, nullptr, nullptr, nullptr), noErr);
    EXPECT_EQ(cd.componentType, OSType('play'));
    EXPECT_EQ(cd.componentSubType, c.subtype);
    Rect r;
    // The standard controller has a play button and the 'qtvr' one has none, so the parts must
    // agree with the subtype. A type of 'none' still gives the standard bar.
    EXPECT_EQ(TLQT_GetControllerPartRect(mc, kTLMCPartPlay, &r) == noErr, c.subtype == 'std ');
  }
}

// Editing itself is tested in tests/quicktime/editing; while it is off, nothing edits.
TEST_F(ControllerTest, EditingIsRefusedWhileOff) {
  CFilterLog log;
  MovieController mc = MakeVideo(&log);
  // Gives cut, copy and clear something to work on, so that the refusals come from editing being
  // off and not from an empty selection.
  SetMovieSelection(fMovie, 100, 200);
  log.actions.clear();
  // Calls that return a movie answer null and leave the reason in GetMoviesError; the others below
  // return the error themselves.
  EXPECT_EQ(MCCut(mc), nullptr);
  EXPECT_EQ(GetMoviesError(), editingNotAllowed);
  EXPECT_EQ(MCCopy(mc), nullptr);
  EXPECT_EQ(GetMoviesError(), editingNotAllowed);
  EXPECT_EQ(MCPaste(mc, nullptr), editingNotAllowed);
  EXPECT_EQ(MCClear(mc), editingNotAllowed);
  EXPECT_EQ(MCUndo(mc), editingNotAllowed);
  long info = 0;
  MCGetControllerInfo(mc, &info);
  EXPECT_EQ(info & (mcInfoUndoAvailable | mcInfoCutAvailable | mcInfoCopyAvailable | mcInfoPasteAvailable |
                    mcInfoClearAvailable | mcInfoEditingEnabled),
            0);
  EXPECT_TRUE(log.actions.empty()) << "nothing was edited";
  EXPECT_EQ(GetMovieDuration(fMovie), 1000);
}

TEST_F(ControllerTest, BadReferencesAreRefused) {
  Rect r = R(0, 0, 10, 10);
  EXPECT_EQ(NewMovieController(nullptr, &r, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
  Movie m = OpenFixture("video.mov");
  EXPECT_EQ(NewMovieController(m, nullptr, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), paramErr);
  // Not through Make, because this test disposes of the controller itself.
  MovieController mc = NewMovieController(m, &r, 0);
  ASSERT_NE(mc, nullptr);
  DisposeMovieController(mc);
  DisposeMovieController(mc);  // twice: nothing happens
  EXPECT_EQ(MCIdle(mc), badComponentInstance);
  EXPECT_EQ(MCSetVisible(mc, true), badComponentInstance);
  EXPECT_EQ(MCGetControllerBoundsRect(mc, &r), badComponentInstance);
  EXPECT_EQ(MCGetControllerBoundsRgn(mc), nullptr);
  EXPECT_EQ(MCIdle(nullptr), badComponentInstance);
  // Closed as a component behind the controller's back.
  mc = NewMovieController(m, &r, 0);
  // Closing the instance ends the controller as well, so it needs no disposal; the count in
  // TearDown would show one left over.
  ASSERT_EQ(CloseComponent(mc), noErr);
  EXPECT_EQ(MCDoAction(mc, mcActionPlay, Value(fixed1)), badComponentInstance);
  EXPECT_EQ(GetMovieRate(m), 0);
  // A controller whose movie went answers invalidMovie for what needs the movie.
  Movie gone = OpenFixture("video.mov");
  MovieController orphan = Make(gone, r, 0);
  // Takes the movie off the fixture's list, since it is disposed of here and must not be disposed
  // of again at the end.
  Forget(gone);
  DisposeMovie(gone);
  EXPECT_EQ(MCDoAction(orphan, mcActionPlay, Value(fixed1)), invalidMovie);
  EXPECT_EQ(MCCut(orphan), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
  // The clock also reaches a controller without its movie and has to pass over it without harm;
  // its time then reads 0.
  TLQT_AdvanceClock(10);
  EXPECT_EQ(MCGetCurrentTime(orphan, nullptr), 0);
}

}  // namespace
