// Movie options in a movie's user data and the load settings of its tracks, applied to a
// controller; full-screen sizes, the full-screen event handling and the full-screen loop (every
// loop with a scripted end and a cap: an Escape queued far later, which must still be waiting).
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "Events.h"
#include "FrameworkFixture.h"
#include "FullScreen.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "MovieOptions.h"
#include "PStrings.h"
#include "PlaybackTesting.h"
#include "QuickTimeTesting.h"
#include "TLCalls.h"
#include "TavlinPlug.h"
#include "VRMovieWriter.h"
#include "VideoOutputSessions.h"

namespace {

// The fixture makes movies in memory, keeps them until TearDown, and passes them to the commands
// as plain numbers that are addresses of CMovie objects. Option tests set a value by name, then
// compare the raw user data item as well as the value read back. Full-screen tests go from the
// arithmetic of sizes, through single events given to the handler, to whole runs of
// TL_PlayFullScreen on a simulated tick count. In those runs the keys are queued before the call,
// which returns only when its loop has ended. Names reach the commands as Pascal strings of at
// most 255 characters.
struct PStr {
  explicit PStr(const std::string& s) {
    p[0] = (unsigned char)s.size();
    s.copy((char*)p + 1, s.size());
  }
  unsigned char p[256];
};

// The actions a controller's filter saw, with their Boolean or Fixed parameter.
struct CActions {
  // In order of arrival. The second value is the parameter pointer read as a number, which fits
  // actions that pass a Boolean or Fixed in place of an address.
  std::vector<std::pair<short, long>> seen;
  // The refCon carries the CActions object, since a filter is a plain function. Returning false
  // lets the controller go on and carry out the action itself.
  static Boolean Record(MovieController, short action, void* params, long refCon) {
    if (action != mcActionIdle || reinterpret_cast<CActions*>(refCon)->idles)
      reinterpret_cast<CActions*>(refCon)->seen.push_back({action, reinterpret_cast<long>(params)});
    return false;
  }
  // Set to false to drop idle actions, which would otherwise get into a list that is compared
  // exactly.
  bool idles = true;
  long Count(short action) const {
    long n = 0;
    for (const auto& a : seen) n += a.first == action;
    return n;
  }
};

// Movies made with NewMovie belong to the fixture, so the tests do not destroy them.
class MovieOptions : public tltest::CFrameworkTest {
 protected:
  void SetUp() override {
    tltest::CFrameworkTest::SetUp();
    TLQT_Reset();
    TLQD_SetMainScreen(1024, 768, 22);
    TLCalls_Reset();
    TLQT_ResetPlaybackLog();
    ASSERT_EQ(EnterMovies(), noErr);
    gTavlinPlug.fQuickTimeError = 0;
    CMovie::InitCMovie();
    InitVideoOutput();
  }
  // Movies go first, while the services they use are still running; then those services are shut
  // down in the reverse of the order in which SetUp started them.
  void TearDown() override {
    for (CMovie* m : fMovies) CMovieFactory::DestroyMovie(m);
    DeinitVideoOutput();
    CMovie::DeinitCMovie();
    ExitMovies();
    // Some tests tie playback to the ticks; switched off here so that the next test starts without
    // it.
    TLQT_SetPlaybackFollowsTicks(false);
    TLEvt_Reset();
    TLQD_Reset();
    tltest::CFrameworkTest::TearDown();
  }
  // A movie with a video track of that size (none for 0) and, when asked, a second of sound.
  long NewMovie(long width = 320, long height = 240, bool sound = true) {
    CMovie* movie = nullptr;
    EXPECT_EQ(CMovieFactory::CreateMovie(&movie), noErr);
    fMovies.push_back(movie);
    Movie m = movie->GetMovie();
    // Track sizes are Fixed numbers, with the whole part in the upper 16 bits, so 320 becomes 320
    // << 16. The track has media but no samples, so the sound alone gives the movie its length.
    if (width > 0) NewTrackMedia(NewMovieTrack(m, width << 16, height << 16, 0), VideoMediaType, 600, nullptr, 0);
    if (sound) {
      Track t = NewMovieTrack(m, 0, 0, kFullVolume);
      Media tone = NewTrackMedia(t, SoundMediaType, 8000, nullptr, 0);
      Handle description = NewHandleClear(sizeof(SoundDescription));
      reinterpret_cast<SoundDescription*>(*description)->descSize = sizeof(SoundDescription);
      // 8000 zero bytes as 8000 samples at a time scale of 8000 make one second of silence.
      Handle data = NewHandleClear(8000);
      EXPECT_EQ(BeginMediaEdits(tone), noErr);
      EXPECT_EQ(AddMediaSample(tone, data, 0, 8000, 1, reinterpret_cast<SampleDescriptionHandle>(description), 8000,
                               0, nullptr),
                noErr);
      EXPECT_EQ(EndMediaEdits(tone), noErr);
      // Samples belong to the media until they are inserted; this puts all 8000 at the start of
      // the track at normal speed.
      EXPECT_EQ(InsertMediaIntoTrack(t, 0, 0, 8000, fixed1), noErr);
      // AddMediaSample has copied the data and the description, so both handles can go.
      DisposeHandle(data);
      DisposeHandle(description);
    }
    return reinterpret_cast<long>(movie);
  }
  static Movie M(long ref) { return reinterpret_cast<CMovie*>(ref)->GetMovie(); }
  static std::string Item(long ref, OSType type) {
    Handle h = NewHandle(0);
    std::string out = "<none>";
    if (GetUserData(GetMovieUserData(M(ref)), h, type, 0) == noErr) out.assign(*h, size_t(GetHandleSize(h)));
    DisposeHandle(h);
    return out;
  }
  long Set(long ref, const char* name, long value) { return TL_SetMovieOption(ref, PStr(name).p, value); }
  long Get(long ref, const char* name, long* value) { return TL_GetMovieOption(ref, PStr(name).p, value); }

  std::vector<CMovie*> fMovies;
};

TEST_F(MovieOptions, OptionsAreUserDataItemsReadAndSetByName) {
  const long ref = NewMovie();
  long v = -7;
  // The rows run in order on one movie, so each starts from what the row before it left: LOOP 3 is
  // refused and the item still holds 1. A value of 0 removes the item.
  struct {
    const char* name;
    long value;
    long err;
    // Numbers are stored with the high byte first, and the on/off options as a single byte, so 7
    // for "play" is stored as 1. In "ptvc" each colour byte is doubled to 16 bits: FF, 80, 00
    // become FFFF, 8080, 0000. The lengths are given because the bytes contain zeros.
    std::string item;  // "<none>": no item
    // A missing item reads as 0 together with the error, so a caller that ignores the error sees
    // the option as off.
    long read, readErr;
  } cases[] = {
      {"LOOP", 2, noErr, std::string("\0\0\0\2", 4), 2, noErr},
      {"LOOP", 1, noErr, std::string("\0\0\0\1", 4), 1, noErr},
      {"LOOP", 3, paramErr, std::string("\0\0\0\1", 4), 1, noErr},  // left as it was
      {"LOOP", -1, paramErr, std::string("\0\0\0\1", 4), 1, noErr},
      {"LOOP", 0, noErr, "<none>", 0, userDataItemNotFound},
      {"nsav", 5, noErr, std::string("\0\0\0\5", 4), 5, noErr},
      {"nsav", 0, noErr, "<none>", 0, userDataItemNotFound},
      {"play", 7, noErr, "\1", 1, noErr},
      {"play", 0, noErr, "<none>", 0, userDataItemNotFound},
      {"SelO", 1, noErr, "\1", 1, noErr},
      {"AllF", 1, noErr, "\1", 1, noErr},
      {"ptvc", 0x00FF8000, noErr, std::string("\xFF\xFF\x80\x80\0\0", 6), 0x00FF8000, noErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    EXPECT_EQ(Set(ref, c.name, c.value), c.err);
    EXPECT_EQ(Item(ref, StringToOSType(PStr(c.name).p)), c.item);
    EXPECT_EQ(Get(ref, c.name, &v), c.readErr);
    EXPECT_EQ(v, c.read);
  }
  EXPECT_EQ(Set(ref, "what", 1), paramErr);
  // The item's own type is not an option name; its parts are reached as "ptvS" and "ptvF".
  EXPECT_EQ(Get(ref, "ptv ", &v), paramErr);
  EXPECT_EQ(Set(0, "LOOP", 1), invalidMovie);
  v = 5;
  // An address just beside a live movie: the reference is looked up, not merely checked for zero.
  // The output is cleared on this error.
  EXPECT_EQ(Get(ref + 1, "ptvS", &v), invalidMovie);
  EXPECT_EQ(v, 0);
}

// The full-screen size and slide-show flag share the 'ptv ' item. A movie without one gets one
// (zeroed, play-on-open set) instead of answering that there is none and writing nothing.
TEST_F(MovieOptions, FullScreenSizeAndFlagsMakeTheItemWhenThereIsNone_MendedFault) {
  const long ref = NewMovie();
  long v = 0;
  EXPECT_EQ(Get(ref, "ptvS", &v), userDataItemNotFound);
  // -1 here, not 0, because 0 is itself a valid size.
  EXPECT_EQ(v, -1);
  EXPECT_EQ(Get(ref, "ptvF", &v), userDataItemNotFound);
  EXPECT_EQ(v, -1);
  ASSERT_EQ(Set(ref, "ptvS", 3), noErr);
  // Two bytes of size, four zero bytes, the slide-show byte, then the play-on-open byte, which is
  // 1 in a newly made item.
  EXPECT_EQ(Item(ref, 'ptv '), std::string("\0\3\0\0\0\0\0\1", 8));
  ASSERT_EQ(Set(ref, "ptvF", 3), noErr);  // bit 0 only
  // Setting the flag changes its own byte and keeps the size of 3 stored before.
  EXPECT_EQ(Item(ref, 'ptv '), std::string("\0\3\0\0\0\0\1\1", 8));
  EXPECT_EQ(Get(ref, "ptvS", &v), noErr);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(Get(ref, "ptvF", &v), noErr);
  EXPECT_EQ(v, 1);
  // -1 takes away the whole item, so the slide-show flag goes with the size.
  ASSERT_EQ(Set(ref, "ptvS", -1), noErr);
  EXPECT_EQ(Item(ref, 'ptv '), "<none>");
  FullScreenAtom atom = {2, {0, 0, 0, 0}, 0, 1};
  // The functions beneath the options read and write the same eight bytes.
  ASSERT_EQ(SetFullScreenAtom(M(ref), &atom), noErr);
  FullScreenAtom back;
  ASSERT_EQ(GetFullScreenAtom(M(ref), &back), noErr);
  EXPECT_EQ(back.size, 2);
  EXPECT_EQ(Item(ref, 'ptv '), std::string("\0\2\0\0\0\0\0\1", 8));
  EXPECT_EQ(RemoveFullScreenAtom(M(ref)), noErr);
  EXPECT_EQ(GetFullScreenAtom(M(ref), &back), userDataItemNotFound);
}

TEST_F(MovieOptions, HighQualityIsAHintOfTheVisualTracksOnly) {
  const long ref = NewMovie();
  Track video = GetMovieIndTrack(M(ref), 1);
  Track sound = GetMovieIndTrack(M(ref), 2);
  // Another hint is set first, to show that switching the option on and off leaves it alone.
  SetTrackLoadSettings(video, 0, 0, 0, hintsLoop);
  long v = -1;
  EXPECT_EQ(Get(ref, "HIQU", &v), noErr);
  // Unlike the other options, this one is worked out from the tracks, so an unset one reads as 0
  // without an error.
  EXPECT_EQ(v, 0);
  ASSERT_EQ(Set(ref, "HIQU", 1), noErr);
  long hints = 0;
  GetTrackLoadSettings(video, nullptr, nullptr, nullptr, &hints);
  EXPECT_EQ(hints, hintsLoop | hintsHighQuality);
  GetTrackLoadSettings(sound, nullptr, nullptr, nullptr, &hints);
  EXPECT_EQ(hints, 0);
  GetMediaPlayHints(GetTrackMedia(video), &hints);
  // The media gets the quality hint alone: the loop hint was put only in the track's load
  // settings.
  EXPECT_EQ(hints, hintsHighQuality);
  EXPECT_EQ(Get(ref, "HIQU", &v), noErr);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(Set(ref, "HIQU", 0), noErr);
  GetTrackLoadSettings(video, nullptr, nullptr, nullptr, &hints);
  EXPECT_EQ(hints, hintsLoop);
  // A disabled visual track is not one of them.
  SetTrackEnabled(video, false);
  // Succeeds although no track was there to take the hint.
  ASSERT_EQ(Set(ref, "HIQU", 1), noErr);
  GetTrackLoadSettings(video, nullptr, nullptr, nullptr, &hints);
  EXPECT_EQ(hints, hintsLoop);
}

TEST_F(MovieOptions, AppliedToAControllerInOrder) {
  const long ref = NewMovie();
  ASSERT_EQ(Set(ref, "LOOP", 2), noErr);
  ASSERT_EQ(Set(ref, "SelO", 1), noErr);
  ASSERT_EQ(Set(ref, "HIQU", 1), noErr);
  Rect r = {0, 0, 240, 320};
  MovieController mc = NewMovieController(M(ref), &r, mcTopLeftMovie);
  ASSERT_NE(mc, nullptr);
  CActions actions;
  // Idle actions would make the exact list below depend on timing.
  actions.idles = false;
  MCSetActionFilterWithRefCon(mc, CActions::Record, reinterpret_cast<long>(&actions));
  ASSERT_EQ(ApplyMovieOptions(M(ref), mc, 0x330000), noErr);
  // In this order: looping on (21), palindrome on (23), since LOOP is 2, play selection on (34),
  // and play every frame off (40), since that option was not set. Options that are off are sent
  // too.
  EXPECT_EQ(actions.seen, (std::vector<std::pair<short, long>>{{21, 1}, {23, 1}, {34, 1}, {40, 0}}));
  EXPECT_EQ(TLQT_GetMoviePlayHints(M(ref)) & hintsHighQuality, hintsHighQuality);
  long info = 0;
  MCGetControllerInfo(mc, &info);
  EXPECT_TRUE(info & mcInfoIsLooping);
  actions.seen.clear();
  // One of the bits in 0x330000 alone: only part of the options is applied, and two actions are
  // sent.
  ASSERT_EQ(ApplyMovieOptions(M(ref), mc, 0x20000), noErr);
  EXPECT_EQ(actions.seen.size(), 2u);
  DisposeMovieController(mc);
}

// ---- full screen ----

TEST_F(MovieOptions, FullScreenSizesAndBoundsByMode) {
  // On a screen of 1024 by 768 the bounds are the size placed in the middle: 320 by 240 leaves
  // (1024 - 320) / 2 = 352 at the left and (768 - 240) / 2 = 264 at the top.
  struct {
    // Mode 0 keeps the size, 1 doubles it and 2 halves it, dropping the fraction: 321 gives 160.
    // An unknown mode such as 9 counts as 0.
    long width, height, mode;
    // Mode 3 fits the screen and keeps the shape, using the smaller of the two ratios: 120 by 320
    // can grow 768 / 320 = 2.4 times, to 288 by 768. A movie without a size stays 0 by 0, with no
    // division by zero, and its bounds shrink to the middle of the screen.
    long w, h;
    Rect bounds;  // top, left, bottom, right
  } cases[] = {
      {320, 240, 0, 320, 240, {264, 352, 504, 672}},
      {320, 240, 1, 640, 480, {144, 192, 624, 832}},
      {320, 240, 2, 160, 120, {324, 432, 444, 592}},
      {321, 241, 2, 160, 120, {324, 432, 444, 592}},
      {320, 240, 3, 1024, 768, {0, 0, 768, 1024}},
      {320, 120, 3, 1024, 384, {192, 0, 576, 1024}},
      {120, 320, 3, 288, 768, {0, 368, 768, 656}},
      {0, 0, 3, 0, 0, {384, 512, 384, 512}},
      {320, 240, 9, 320, 240, {264, 352, 504, 672}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " + std::to_string(c.mode));
    FullScreenContext context;
    memset(&context, 0, sizeof context);
    context.movie = M(NewMovie(c.width, c.height, false));
    context.mode = c.mode;
    context.screenWidth = 1024;
    context.screenHeight = 768;
    long w = -1, h = -1;
    CalcFullScreenMovieSize(&context, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    Rect b;
    CalcFullScreenMovieBounds(&context, &b);
    EXPECT_EQ(b.top, c.bounds.top);
    EXPECT_EQ(b.left, c.bounds.left);
    EXPECT_EQ(b.bottom, c.bounds.bottom);
    EXPECT_EQ(b.right, c.bounds.right);
  }
  // Mode 4: the movie's box as it is now.
  FullScreenContext context;
  memset(&context, 0, sizeof context);
  context.movie = M(NewMovie());
  context.mode = 4;
  // The box is 200 wide and 100 high; its offset of 10 does not count towards the size.
  Rect box = {10, 10, 110, 210};
  SetMovieBox(context.movie, &box);
  long w = 0, h = 0;
  CalcFullScreenMovieSize(&context, &w, &h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 100);
  EXPECT_EQ(GetIndScreen(0), GetMainDevice());
  // 0 stands for the main screen, and numbers from 1 follow the device list. There is one screen
  // here, so 2 gives null.
  EXPECT_EQ(GetIndScreen(1), GetDeviceList());
  EXPECT_EQ(GetIndScreen(2), nullptr);
  EXPECT_EQ(GetScreenRes(GetMainDevice(), &w, &h), noErr);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(GetScreenRes(GetMainDevice(), nullptr, &h), paramErr);
}

// Fills a context by hand and gives the handler one event at a time, without the loop, so each
// answer can be checked alone.
class FullScreenEvents : public MovieOptions {
 protected:
  void SetUp() override {
    MovieOptions::SetUp();
    memset(&fContext, 0, sizeof fContext);
    fContext.movie = M(NewMovie());
    fWindow = NewCWindow(nullptr, &fScreen, reinterpret_cast<ConstStr255Param>("\0"), true, 2, (WindowRef)-1, false, 0);
    fContext.window = fWindow;
    fContext.controller = NewMovieController(fContext.movie, &fScreen, mcTopLeftMovie | mcNotVisible);
    ASSERT_NE(fContext.controller, nullptr);
    // Records what reaches the controller; a test sees from this whether the handler passed an
    // event on.
    MCSetActionFilterWithRefCon(fContext.controller, CActions::Record, reinterpret_cast<long>(&fActions));
  }
  // The controller goes before the window and before the base class destroys the movie, because it
  // still refers to both.
  void TearDown() override {
    DisposeMovieController(fContext.controller);
    DisposeWindow(fWindow);
    MovieOptions::TearDown();
  }
  // Clears the recorded actions and the done flag first, so what a test sees afterwards comes from
  // this event alone.
  void Send(EventKind what, UInt32 message = 0, EventModifiers modifiers = 0) {
    EventRecord e{};
    e.what = what;
    e.message = message;
    e.modifiers = modifiers;
    fActions.seen.clear();
    fContext.done = false;
    FullScreenHandleEvent(&fContext, &e);
  }
  FullScreenContext fContext;
  Rect fScreen = {0, 0, 768, 1024};
  WindowRef fWindow = nullptr;
  CActions fActions;
};

TEST_F(FullScreenEvents, EscapeAndCommandPeriodEndOtherKeysGoToTheController) {
  struct {
    const char* what;
    // A key event has the character in the low byte and the key code in the next one: '.' with
    // code 47 gives 0x2F2E. The handler has to look at the character alone.
    UInt32 message;
    EventModifiers modifiers;
    EventKind kind;
    bool done;
  } cases[] = {
      {"Escape", 0x1B, 0, keyDown, true},
      {"Escape held", 0x1B, 0, autoKey, true},
      {"Command-period", '.' | (47 << 8), cmdKey, keyDown, true},
      {"a period alone", '.', 0, keyDown, false},
      {"a letter", 'a', 0, keyDown, false},
      {"Command-a", 'a', cmdKey, autoKey, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Send(c.kind, c.message, c.modifiers);
    EXPECT_EQ(fContext.done, c.done);
    // A key that ends the full screen is not passed on as well; any other reaches the controller
    // exactly once.
    EXPECT_EQ(fActions.Count(mcActionKey), c.done ? 0 : 1);
  }
}

TEST_F(FullScreenEvents, ClicksOnlyWithTheCursorShownOtherEventsIdle) {
  Send(mouseDown);
  EXPECT_EQ(fActions.Count(mcActionMouseDown), 1);
  // Stays set for the rest of the test, so the idle and update checks also run with the cursor
  // hidden.
  fContext.hideCursor = true;
  Send(mouseDown);
  EXPECT_TRUE(fActions.seen.empty()) << "a hidden cursor clicks nothing";
  Send(nullEvent);
  EXPECT_EQ(fActions.Count(mcActionIdle), 1);
  TLCalls_Reset();
  fContext.backColor = RGBColor{0xFFFF, 0, 0};
  // An update event names its window in the message, which has 32 bits, hence the cast.
  Send(updateEvt, UInt32(reinterpret_cast<uintptr_t>(fWindow)));
  EXPECT_TRUE(fActions.seen.empty());
  EXPECT_EQ(TLCalls_Count("EraseRect"), 1);
  // An update for some other window is treated like any event without a special meaning and gives
  // the controller its time.
  Send(updateEvt, 12345);  // another window's update
  EXPECT_EQ(fActions.Count(mcActionIdle), 1);
}

TEST_F(FullScreenEvents, ASizeChangeRecentresTheMovie) {
  fContext.screenWidth = 1024;
  fContext.screenHeight = 768;
  // Mode 1 doubles 320 by 240 to 640 by 480. In the middle of the screen its top is at 144 and its
  // right edge at 192 + 640 = 832.
  fContext.mode = 1;
  // Making the window and the controller may have invalidated it already, so the count starts
  // again from zero.
  TLWin_ClearInval(fWindow);
  // False lets the controller finish its own work on the change.
  EXPECT_FALSE(FullScreenActionFilter(fContext.controller, mcActionControllerSizeChanged, nullptr,
                                      reinterpret_cast<long>(&fContext)));
  Rect box;
  GetMovieBox(fContext.movie, &box);
  EXPECT_EQ(box.top, 144);
  EXPECT_EQ(box.right, 832);
  EXPECT_EQ(TLWin_InvalCount(fWindow), 2);
  EXPECT_FALSE(FullScreenActionFilter(fContext.controller, mcActionMovieEdited, nullptr,
                                      reinterpret_cast<long>(&fContext)));
  EXPECT_EQ(TLWin_InvalCount(fWindow), 2) << "nothing changed";
}

// ---- the full-screen loop ----

class FullScreenPlay : public MovieOptions {
 protected:
  // Types Escape after `ticks`, and queues the cap: an Escape 3000 ticks on, which the loop must
  // never reach.
  void EscapeAfter(UInt32 ticks) {
    // Taken before the keys are queued, so it is the start of the time that the tests measure.
    fStart = TickCount();
    TLEvt_DelayNext(ticks);
    TLEvt_QueueKey(0x1B, 53, 0);
    // This delay counts from the Escape before it. Without the second key, a loop that missed the
    // first would have no event to end it, and the test would hang instead of failing.
    TLEvt_DelayNext(3000);
    TLEvt_QueueKey(0x1B, 53, 0);
  }
  // Checks both the ticks and the queue: either alone could miss a loop that took the second
  // Escape.
  void ExpectCapNotReached() {
    EXPECT_LT(TickCount() - fStart, 3000u) << "the loop ran to the cap";
    EXPECT_GE(TLEvt_PendingEvents(), 1) << "the cap's Escape is still waiting";
  }
  UInt32 fStart = 0;
};

TEST_F(FullScreenPlay, PlaysACopyFullScreenUntilEscape) {
  const long ref = NewMovie();
  // The copy, its window, its controller and its callback exist only during the call, so the
  // counts must return to where they started.
  const long movies = TLQT_LiveMovieCount();
  const long windows = TLWin_Count();
  EscapeAfter(50);
  EXPECT_EQ(TL_PlayFullScreen(ref, 3, 2, 0x000000FF, 0), noErr);
  ExpectCapNotReached();
  EXPECT_GE(TickCount() - fStart, 50u);
  ASSERT_EQ(TLQT_PlaybackLogCount(), 2);  // the screen's size was only asked for before
  char entry[128] = "";
  TLQT_GetPlaybackLogEntry(0, entry, sizeof entry);
  EXPECT_STREQ(entry, "BeginFullScreen 1024 768 3");  // events allowed, cursor hidden
  TLQT_GetPlaybackLogEntry(1, entry, sizeof entry);
  EXPECT_STREQ(entry, "EndFullScreen");
  EXPECT_FALSE(TLQT_InFullScreen(nullptr));
  EXPECT_EQ(TLQT_LiveMovieCount(), movies) << "the copy is gone";
  EXPECT_EQ(TLWin_Count(), windows);
  EXPECT_EQ(TLQT_LiveControllerCount(), 0);
  EXPECT_EQ(TLQT_LiveCallBacks(), 0);
  // The time of the original is still 0, which shows that a copy was played.
  EXPECT_EQ(GetMovieTime(M(ref), nullptr), 0) << "the movie itself did not play";

  // The screen taken already: the error, and the copy still goes.
  long state = 0, w = 0, h = 0;
  // Holds the screen so that the next call fails after its copy was made. It is given back below
  // before the other checks.
  ASSERT_EQ(TL_BeginFullScreen(&state, &w, &h, 0, 0), noErr);
  EXPECT_EQ(TL_PlayFullScreen(ref, 0, 0, 0, 0), paramErr);
  EXPECT_EQ(TLQT_LiveMovieCount(), movies);
  EXPECT_EQ(TL_EndFullScreen(&state), noErr);

  // Modes run from 0 to 4; one step outside at either end is refused, and so is a movie that is
  // not there.
  EXPECT_EQ(TL_PlayFullScreen(ref, 5, 0, 0, 0), paramErr);
  EXPECT_EQ(TL_PlayFullScreen(ref, -1, 0, 0, 0), paramErr);
  EXPECT_EQ(TL_PlayFullScreen(0, 0, 0, 0, 0), paramErr);
}

// A QuickTime VR movie keeps its cursor: the person drags it to look around.
TEST_F(FullScreenPlay, AVRMovieKeepsTheCursor) {
  // No video and no sound track, so the tracks added below are the movie's only ones.
  const long ref = NewMovie(0, 0, false);
  ASSERT_EQ(vrgen::AddVRTracks(M(ref), vrgen::ObjectMovie()), noErr);
  EscapeAfter(20);
  // The same flag, 2, as in the test above, which began with 3. Here the logged value is 2, so the
  // cursor bit is left out because of the movie.
  EXPECT_EQ(TL_PlayFullScreen(ref, 0, 2, 0, 0), noErr);
  ExpectCapNotReached();
  char entry[128] = "";
  ASSERT_TRUE(TLQT_GetPlaybackLogEntry(0, entry, sizeof entry));
  EXPECT_STREQ(entry, "BeginFullScreen 1024 768 2");  // events allowed, the cursor not hidden
}

// Asked to end at the stop, a movie that does not loop ends the loop when it reaches its end
// (the time base's callback), with the playback following the ticks the loop sleeps.
TEST_F(FullScreenPlay, EndsWhenTheMovieStopsWhenAsked) {
  const long ref = NewMovie();
  // Without this the movie's time would stand still while the loop sleeps, and its end would not
  // come before the Escape.
  TLQT_SetPlaybackFollowsTicks(true);
  EscapeAfter(2000);  // the scripted end comes far later; the movie's end must come first
  EXPECT_EQ(TL_PlayFullScreen(ref, 0, 4, 0, 0), noErr);
  const UInt32 used = TickCount() - fStart;
  // The sound lasts one second, which is 60 ticks. The upper bound leaves room for the loop's own
  // pace but is far below the Escape at 2000.
  EXPECT_GE(used, 60u);
  EXPECT_LT(used, 200u);
  EXPECT_EQ(TLEvt_PendingEvents(), 4) << "no Escape was needed (each press is a key down and up)";
  EXPECT_EQ(TLQT_LiveCallBacks(), 0);
}

// A looping movie has no stop: with flag 4 it still runs until the person types Escape.
TEST_F(FullScreenPlay, ALoopingMovieRunsUntilEscapeEvenWhenAskedToEndAtTheStop) {
  const long ref = NewMovie();
  // Set before playing, since the option has to be in the movie when the copy is made from it.
  ASSERT_EQ(TL_SetMovieOption(ref, PStr("LOOP").p, 1), noErr);
  TLQT_SetPlaybackFollowsTicks(true);
  // More than six times the movie's one second, so the loop has passed its end several times
  // before the key comes.
  EscapeAfter(400);
  EXPECT_EQ(TL_PlayFullScreen(ref, 0, 4, 0, 0), noErr);
  ExpectCapNotReached();
  EXPECT_GE(TickCount() - fStart, 400u);
}

TEST_F(FullScreenPlay, BeginAndEndForFourDCode) {
  // The size starts with other numbers, so the checks show that the screen's size is written over
  // it.
  long state = -1, width = 640, height = 480;
  ASSERT_EQ(TL_BeginFullScreen(&state, &width, &height, 0x2 | 0x10, 0), noErr);
  ASSERT_NE(state, 0);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 768);
  long flags = 0;
  EXPECT_TRUE(TLQT_InFullScreen(&flags));
  EXPECT_EQ(flags, fullScreenAllowEvents | fullScreenHideCursor | fullScreenDontChangeMenuBar);
  long again = -1;
  EXPECT_EQ(TL_BeginFullScreen(&again, &width, &height, 0, 0), paramErr) << "one at a time";
  // A failed begin clears the state, so the caller has nothing that could end the full screen of
  // someone else.
  EXPECT_EQ(again, 0);
  EXPECT_EQ(TL_EndFullScreen(&state), noErr);
  // Cleared by the successful end, which is why a second end with the same variable is refused.
  EXPECT_EQ(state, 0);
  EXPECT_EQ(TL_EndFullScreen(&state), paramErr);
  EXPECT_FALSE(TLQT_InFullScreen(nullptr));
  // A full screen a test left open ends with the stand-in's reset.
  ASSERT_EQ(TL_BeginFullScreen(&state, &width, &height, 0, 0), noErr);
  TLQT_Reset();
  EXPECT_FALSE(TLQT_InFullScreen(nullptr));
  // The variable still holds its old value, but the full screen behind it is gone, so ending it is
  // an error and not a second release.
  EXPECT_EQ(TL_EndFullScreen(&state), paramErr);
}

}  // namespace
