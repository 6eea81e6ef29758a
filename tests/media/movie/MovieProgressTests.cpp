// The movie progress dialog and the movie progress procedure on the headless dialog stand-in:
// placement, the text and the bar, the events that cancel, update events, the operations'
// titles, and what happens without the dialog resource.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Controls.h"
#include "Dialogs.h"
#include "MacOSTesting.h"
#include "Movie.h"
#include "MovieProgressDialog.h"
#include "MovieTest.h"
#include "QuickDraw.h"
#include "TLCalls.h"
#include "Windows.h"

using namespace movietest;

namespace {

// Keeps the plug-in's resource file open for the whole suite and gives each test a closed dialog
// state. Each test is also checked at its end for leftover windows and for a changed current
// resource file.
class MovieProgress : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fPluginFile = OpenPluginResources(); }
  static void TearDownTestSuite() { CloseResFile(fPluginFile); }

  void SetUp() override {
    ASSERT_GT(fPluginFile, 0) << "the plug-in's resource file is built";
    TLEvt_Reset();
    TLQD_Reset();
    TLCalls_Reset();
    // The dialog is looked up in this file although the system file is made current next, so
    // opening it has to switch files and switch back; the check in TearDown relies on that.
    FourD::fPackageResFile = fPluginFile;
    UseResFile(kSystemResFile);  // the dialog's file is not the current one
    fWindowsBefore = TLWin_Count();
  }
  void TearDown() override {
    // Closing also runs after tests that have closed the dialog already, or never opened one, so
    // it must accept a state without a dialog.
    CloseProgressDialog(&fState);
    EXPECT_EQ(TLWin_Count(), fWindowsBefore);
    EXPECT_EQ(CurResFile(), kSystemResFile);
    TLEvt_Reset();
  }

  WindowRef Window() const { return GetDialogWindow(fState.fDialog); }
  // The rectangle is in the window's local coordinates. The item's type and handle are not wanted,
  // so null is passed for them.
  Rect ItemRect(DialogItemIndex item) const {
    Rect r = {0, 0, 0, 0};
    GetDialogItem(fState.fDialog, item, nullptr, nullptr, &r);
    return r;
  }
  // Reads the text back from the dialog item itself, not from what was passed in, so it shows what
  // a user would see.
  std::string ShownText() const {
    Handle item = nullptr;
    GetDialogItem(fState.fDialog, kMovieProgressTextItem, nullptr, &item, nullptr);
    Str255 text;
    GetDialogItemText(item, text);
    return Text(text);
  }
  // Invalidations of an item's rectangle since the last ClearInval.
  long Invals(DialogItemIndex item) const {
    // Only an invalidation equal to the item's whole rectangle counts; one covering part of it, or
    // several items at once, is not found here.
    const Rect box = ItemRect(item);
    long count = 0;
    Rect r;
    for (long i = 0; i < TLWin_InvalCount(Window()); i++)
      if (TLWin_GetInval(Window(), i, &r) && EqualRect(&r, &box)) count++;
    return count;
  }
  // The global point at the centre of an item.
  Point ItemCentre(DialogItemIndex item) const {
    Rect content;
    GetWindowBounds(Window(), kWindowContentRgn, &content);
    const Rect box = ItemRect(item);
    // Adds the content region's global corner to the local middle: with the content top at 151 and
    // an item from 60 to 80, the result is 221. A Point takes the vertical coordinate first.
    return Point{(short)(content.top + (box.top + box.bottom) / 2), (short)(content.left + (box.left + box.right) / 2)};
  }
  OSErr Progress(short message, short operation, Fixed fraction) {
    // The procedure gets its state as a long reference constant, so the pointer to fState is cast;
    // no movie is needed for what is tested here.
    return CMovie::ProgressProc(nullptr, message, operation, fraction, (long)&fState);
  }

  // Static because SetUpTestSuite opens the file once, before any test object exists.
  static short fPluginFile;
  SEventHost fHost;
  ProgressState fState = {nullptr, 0};
  long fWindowsBefore = 0;
};

short MovieProgress::fPluginFile = -1;

TEST(MovieProgressPlacement, AlertPositionCentredOrUnchanged) {
  struct Case {
    short screenWidth, screenHeight, menuBar;
    // Rect lists top, left, bottom, right. The plainly centred case expects (768 - 22 - 100) / 2 =
    // 323: the menu bar reduces the free space but is not added to the top as in alert position.
    // In the third case a fifth of the space is 1, so the least gap of 10 applies and 22 + 10 =
    // 32. The last case shows that alert position has no effect unless vertical placement is asked
    // for.
    Rect rect;
    bool horizontally, vertically, alert;
    short left, top;
  } cases[] = {
      {1024, 768, 22, {0, 0, 100, 340}, true, true, true, 342, 151},  // 22 + (768 - 22 - 100) / 5
      {800, 600, 20, {0, 0, 100, 340}, true, true, true, 230, 116},
      {1024, 768, 22, {0, 0, 740, 340}, true, true, true, 342, 32},   // a fifth of 6 is below 10
      {1024, 768, 22, {0, 0, 100, 340}, true, true, false, 342, 323},
      {1024, 768, 22, {7, 5, 107, 345}, false, false, true, 5, 7},    // kept where it was
  };
  for (const Case& c : cases) {
    TLQD_SetMainScreen(c.screenWidth, c.screenHeight, c.menuBar);
    Rect r = c.rect;
    CenterRectOnScreen(&r, c.horizontally, c.vertically, c.alert);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.top, c.top);
    // Placement must move the rectangle and never resize it.
    EXPECT_EQ(r.right - r.left, c.rect.right - c.rect.left);
    EXPECT_EQ(r.bottom - r.top, c.rect.bottom - c.rect.top);
  }
  // This test has no fixture to clean up after it, so it puts the main screen back itself.
  TLQD_Reset();
}

TEST_F(MovieProgress, OpensShownInAlertPositionFromThePluginFile) {
  GrafPtr portBefore = nullptr;
  GetPort(&portBefore);
  // Starts from a full fraction so that the zero expected after opening shows a real reset.
  fState.fFraction = fixed1;
  OpenProgressDialog(&fState);
  ASSERT_NE(fState.fDialog, nullptr);
  EXPECT_EQ(fState.fFraction, 0);
  EXPECT_TRUE(IsWindowVisible(Window()));
  EXPECT_EQ(FrontWindow(), Window());
  Rect content;
  ASSERT_EQ(GetWindowBounds(Window(), kWindowContentRgn, &content), noErr);
  EXPECT_EQ(content.left, (1024 - (content.right - content.left)) / 2);
  EXPECT_EQ(content.top, 22 + (768 - 22 - (content.bottom - content.top)) / 5);
  GrafPtr port = nullptr;
  GetPort(&port);
  // Opening a dialog must leave the caller's drawing port current, or the host would go on drawing
  // into the wrong window.
  EXPECT_EQ(port, portBefore);

  CloseProgressDialog(&fState);
  EXPECT_EQ(fState.fDialog, nullptr);
  EXPECT_EQ(fState.fFraction, 0);
  EXPECT_EQ(TLWin_Count(), fWindowsBefore);
}

TEST_F(MovieProgress, TextAndBarRedrawOnlyWhenTheyChange) {
  OpenProgressDialog(&fState);
  ASSERT_NE(fState.fDialog, nullptr);
  const Rect bar = ItemRect(kMovieProgressBarItem);
  // The frame takes one pixel on each side, so the fill has two pixels less than the bar's width.
  const long inside = bar.right - bar.left - 2;
  ASSERT_GT(inside, 100);
  const Fixed underAPixel = (Fixed)(fixed1 / inside / 2);
  // The extra 1 makes up for the division rounding down. With 200 pixels inside, 3 * 65536 / 200
  // is 983, which fills just short of three pixels; 984 reaches the third.
  const Fixed threePixels = (Fixed)(3 * fixed1 / inside + 1);

  struct Step {
    Fixed fraction;
    const char* text;
    long textInvals, barInvals;
    // The fraction is kept only when the bar moves by a pixel. A step too small to show leaves the
    // old value, so small steps add up against the last drawn one and are not lost.
    Fixed kept;
  } steps[] = {
      {underAPixel, "Loading Movie", 1, 0, 0},    // new text; the bar does not move
      {threePixels, "Loading Movie", 0, 1, threePixels},
      {threePixels + 1, "loading movie", 1, 0, threePixels},  // case counts; still the same pixel
      {fixed1, "loading movie", 0, 1, fixed1},
  };
  for (const Step& s : steps) {
    // Counts start afresh for each step, while the dialog's text and fraction carry over: every
    // step is judged against the state the one before left.
    TLWin_ClearInval(Window());
    GrafPtr before = nullptr;
    GetPort(&before);
    PStr text(s.text);
    UpdateProgress(&fState, s.fraction, text);
    GrafPtr after = nullptr;
    GetPort(&after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(ShownText(), s.text);
    EXPECT_EQ(Invals(kMovieProgressTextItem), s.textInvals) << s.text;
    EXPECT_EQ(Invals(kMovieProgressBarItem), s.barInvals) << s.fraction;
    EXPECT_EQ(fState.fFraction, s.kept);
  }
}

TEST_F(MovieProgress, BarIsFramedAndFilledToTheFraction) {
  OpenProgressDialog(&fState);
  ASSERT_NE(fState.fDialog, nullptr);
  const Rect bar = ItemRect(kMovieProgressBarItem);
  const long inside = bar.right - bar.left - 2;
  // A fraction above one, such as 2 * fixed1, fills the inside and no more, so the paint never
  // runs over the frame.
  const struct {
    Fixed fraction;
    long filled;  // pixels of the inside painted; 0: nothing painted
  } cases[] = {{0, 0}, {fixed1 / 2, inside / 2}, {fixed1, inside}, {2 * fixed1, inside}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fraction);
    fState.fFraction = c.fraction;
    TLCalls_Reset();
    DrawProgressBar(&fState);
    char line[64];
    std::vector<std::string> calls;
    // Keeps only the recorded calls on rectangles, in order. The comparison below therefore also
    // checks that the erase comes first and does not wipe out the frame or the fill.
    for (long i = 0; TLCalls_Get(i, line, sizeof line); i++)
      if (std::string(line).find("Rect ") != std::string::npos) calls.push_back(line);
    char box[48], fill[48];
    std::snprintf(box, sizeof box, "%d %d %d %d", bar.top, bar.left, bar.bottom, bar.right);
    // The fill is inset by a pixel at the top, left and bottom; its right edge is left + 1 +
    // filled, which for a full bar is just inside the frame.
    std::snprintf(fill, sizeof fill, "%d %d %d %ld", bar.top + 1, bar.left + 1, bar.bottom - 1, bar.left + 1 + c.filled);
    std::vector<std::string> expected = {std::string("EraseRect ") + box, std::string("FrameRect ") + box};
    if (c.filled > 0) expected.push_back(std::string("PaintRect ") + fill);
    EXPECT_EQ(calls, expected);
  }
}

TEST_F(MovieProgress, CommandPeriodEscapeAndCancelButtonCancel) {
  OpenProgressDialog(&fState);
  ASSERT_NE(fState.fDialog, nullptr);
  struct Case {
    const char* what;
    // The events are queued by a function and not when the table is built, because the loop
    // empties the queue before each case.
    std::function<void()> queue;
    bool cancels;
  } cases[] = {
      {"Command-period", [] { TLEvt_QueueCommandPeriod(); }, true},
      {"Escape", [] { TLEvt_QueueKey(27, kTLKeyCodeEscape, 0); }, true},
      {"a lone period", [] { TLEvt_QueueKey('.', kTLKeyCodePeriod, 0); }, false},
      {"Command-A", [] { TLEvt_QueueKey('a', 0, cmdKey); }, false},
      {"a click on Cancel", [this] { TLEvt_QueueClick(ItemCentre(kMovieProgressCancelItem), 0); }, true},
      {"a click on the text", [this] { TLEvt_QueueClick(ItemCentre(kMovieProgressTextItem), 0); }, false},
      {"a click outside", [] { TLEvt_QueueClick(Point{700, 20}, 0); }, false},
  };
  for (const Case& c : cases) {
    TLEvt_Reset();
    c.queue();
    // Starts as the opposite of the expected answer, so the call must set the flag in both
    // directions.
    Boolean cancelled = !c.cancels;
    CheckProgressDialogEvents(&fState, &cancelled);
    EXPECT_EQ(cancelled != 0, c.cancels) << c.what;
    // Each case queues two events, and one call takes only the first; the reset at the top of the
    // loop drops the other.
    EXPECT_EQ(TLEvt_PendingEvents(), 1) << c.what << ": one event taken";
  }
}

TEST_F(MovieProgress, UpdatesItsOwnWindowAndLeavesOthersPending) {
  Rect otherBounds = {500, 600, 600, 800};
  WindowRef other = NewCWindow(nullptr, &otherBounds, PStr("Other"), true, documentProc, (WindowRef)-1, false, 0);
  ASSERT_NE(other, nullptr);
  OpenProgressDialog(&fState);
  ASSERT_NE(fState.fDialog, nullptr);
  // An empty update pair clears the update regions left by showing the windows, so the counts
  // below come from the invalidations made here alone.
  for (WindowRef w : {Window(), other}) {  // nothing pending from showing them
    BeginUpdate(w);
    EndUpdate(w);
  }
  // Starts true, so that the false expected below shows that an update event clears the flag.
  Boolean cancelled = true;

  // The dialog's own update is drawn and validated.
  Rect bar = ItemRect(kMovieProgressBarItem);
  InvalWindowRect(Window(), &bar);
  TLCalls_Reset();
  CheckProgressDialogEvents(&fState, &cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_FALSE(TLWin_UpdateBox(Window(), nullptr));
  EXPECT_EQ(TLCalls_Count("BeginUpdate"), 1);
  EXPECT_EQ(TLCalls_Count("EndUpdate"), 1);

  // Another window's update stays pending, to be drawn once the dialog has gone.
  Rect part = {0, 0, 10, 10};
  InvalWindowRect(other, &part);
  TLCalls_Reset();
  CheckProgressDialogEvents(&fState, &cancelled);
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(TLWin_UpdateBox(other, nullptr));
  EXPECT_EQ(TLCalls_Count("BeginUpdate"), 0);
  // Must go before TearDown, which compares the number of windows with the number before the test.
  DisposeWindow(other);
}

TEST_F(MovieProgress, ProgressProcedureOpensTitlesCancelsAndCloses) {
  EXPECT_EQ(CMovie::ProgressProc(nullptr, movieProgressOpen, 1, 0, 0), noErr);  // no state: nothing
  EXPECT_EQ(TLWin_Count(), fWindowsBefore);

  EXPECT_EQ(Progress(movieProgressOpen, progressOpFlatten, 0), noErr);
  ASSERT_NE(fState.fDialog, nullptr);
  // Operations 3 and 4 share a title. Numbers outside 1 to 12, on either side, give an empty text
  // rather than reading past the titles.
  const std::vector<std::pair<short, std::string>> titles = {
      {1, "Saving Self-Contained Movie"}, {2, "Pasting Track"}, {3, "Pasting Movie"},
      {4, "Pasting Movie"}, {5, "Adding Movie"}, {6, "Copying Movie"}, {7, "Cutting Movie"},
      {8, "Loading Movie"}, {9, "Loading Track"}, {10, "Loading Media"}, {11, "Importing Movie"},
      {12, "Exporting Movie"}, {0, ""}, {13, ""}, {-1, ""},
  };
  for (const auto& [operation, title] : titles) {
    TLEvt_Reset();
    EXPECT_EQ(Progress(movieProgressUpdatePercent, operation, fixed1 / 4), noErr);
    EXPECT_EQ(ShownText(), title) << operation;
  }
  // Only the first of these calls moved the bar; the later ones changed the title alone and left
  // the fraction in place.
  EXPECT_EQ(fState.fFraction, fixed1 / 4);

  TLEvt_Reset();
  TLEvt_QueueCommandPeriod();
  // The cancel reaches the caller as the procedure's result, which is how QuickTime learns that it
  // has to stop the operation.
  EXPECT_EQ(Progress(movieProgressUpdatePercent, progressOpFlatten, fixed1 / 2), userCanceledErr);
  EXPECT_EQ(Progress(99, progressOpFlatten, fixed1 / 2), noErr);  // other messages: nothing

  EXPECT_EQ(Progress(movieProgressClose, progressOpFlatten, fixed1), noErr);
  EXPECT_EQ(fState.fDialog, nullptr);
  EXPECT_EQ(TLWin_Count(), fWindowsBefore);
}

TEST_F(MovieProgress, WithoutTheDialogNothingShowsAndNothingCancels) {
  // The suite's file has to be closed, because resource lookups go on through the other open files
  // and would still find the dialog there.
  CloseResFile(fPluginFile);  // no dialog anywhere in the chain
  // Marks the file as closed, so that an assertion ending the test early does not leave the suite
  // closing an old reference number.
  fPluginFile = -1;
  CScratchFolder folder;
  const short empty = MakeResourceFile(folder.Path("empty.rsrc"), {});
  ASSERT_GT(empty, 0);
  UseResFile(kSystemResFile);
  FourD::fPackageResFile = empty;

  EXPECT_EQ(Progress(movieProgressOpen, progressOpExportMovie, 0), noErr);
  EXPECT_EQ(fState.fDialog, nullptr);
  EXPECT_EQ(CurResFile(), kSystemResFile);
  TLEvt_QueueCommandPeriod();
  // With no dialog the events are left alone: a waiting Command-period neither cancels the
  // operation nor is taken from the host.
  EXPECT_EQ(Progress(movieProgressUpdatePercent, progressOpExportMovie, fixed1 / 2), noErr);
  EXPECT_EQ(TLEvt_PendingEvents(), 2);  // not taken
  EXPECT_EQ(fState.fFraction, 0);
  EXPECT_EQ(Progress(movieProgressClose, progressOpExportMovie, fixed1), noErr);
  EXPECT_EQ(TLWin_Count(), fWindowsBefore);
  CloseResFile(empty);
  // Opens the shared file again for the tests that follow, since their SetUp requires it. Opening
  // makes it the current file, so the system file is selected again for the check in TearDown.
  fPluginFile = OpenPluginResources();
  UseResFile(kSystemResFile);
}

}  // namespace
