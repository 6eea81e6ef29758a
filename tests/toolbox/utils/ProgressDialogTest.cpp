// The progress dialog on the headless dialog stand-in and the test-driven tick clock: opening
// and placement, bar and message updates, the update and cancel-poll rates, and cancelling.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "CarbonEvents.h"
#include "Controls.h"
#include "Dialogs.h"
#include "Events.h"
#include "FixMath.h"
#include "MacOSTesting.h"
#include "ProgressDialog.h"
#include "QuickDraw.h"
#include "Resources.h"
#include "TLCalls.h"
#include "TestPaths.h"
#include "TestStrings.h"
#include "Windows.h"

namespace {

// A progress dialog that waits a while before it opens (the delay is for subclasses to set).
class CDelayedProgress : public CProgressDialog {
 public:
  explicit CDelayedProgress(UInt32 delay) { fDelay = delay; }
};

class ProgressDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string path = tltest::PluginResourcesPath();
    fPluginFile = TLRes_OpenPath(path.c_str(), 1);
    ASSERT_GT(fPluginFile, 0) << "plug-in resources at " << path;
  }
  static void TearDownTestSuite() { CloseResFile(fPluginFile); }

  void SetUp() override {
    ASSERT_GT(fPluginFile, 0);
    TLEvt_Reset();
    TLQD_Reset();
    TLEvt_AdvanceTicks(600);  // well past the start of the clock
    ProgressInit(fPluginFile);
    UseResFile(kSystemResFile);  // the dialog's file is not the current one
    fWindowsBefore = TLWin_Count();
  }
  void TearDown() override {
    EXPECT_EQ(TLWin_Count(), fWindowsBefore);  // every dialog went with its object
    EXPECT_EQ(TLEvt_LiveEventRefs(), 0);
    TLEvt_Reset();
  }

  static DialogRef DialogOf(const CProgressDialog&) {
    WindowRef window = GetWindowList();  // the front window, shown or hidden
    return window != nullptr ? GetDialogFromWindow(window) : nullptr;
  }
  static ControlRef Bar(DialogRef dialog) {
    ControlRef bar = nullptr;
    EXPECT_EQ(GetDialogItemAsControl(dialog, 3, &bar), noErr);
    return bar;
  }
  static std::string Message(DialogRef dialog) {
    Handle item = nullptr;
    GetDialogItem(dialog, 2, nullptr, &item, nullptr);
    Str255 text;
    GetDialogItemText(item, text);
    return Text(text);
  }
  // Invalidations of the message item's rectangle.
  static long MessageInvals(DialogRef dialog) {
    Rect itemRect, r;
    GetDialogItem(dialog, 2, nullptr, nullptr, &itemRect);
    WindowRef window = GetDialogWindow(dialog);
    long count = 0;
    for (long i = 0; i < TLWin_InvalCount(window); ++i) {
      if (TLWin_GetInval(window, i, &r) && EqualRect(&r, &itemRect)) ++count;
    }
    return count;
  }

  static short fPluginFile;
  long fWindowsBefore = 0;
};

short ProgressDialog::fPluginFile = -1;

TEST_F(ProgressDialog, OpensPlacedWithItsTitleAndPutsTheStateBack) {
  GrafPtr portBefore = nullptr;
  GetPort(&portBefore);
  {
    CProgressDialog progress;
    progress.SetTitle("Copying frames");
    EXPECT_EQ(progress.Update(fixed1 / 2, PStr("Half way")), noErr);
    DialogRef dialog = DialogOf(progress);
    ASSERT_NE(dialog, nullptr);
    WindowRef window = GetDialogWindow(dialog);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetControl32BitValue(Bar(dialog)), 50);  // half of 0 to 100
    EXPECT_EQ(Message(dialog), "Half way");
    Str255 title;
    GetWTitle(window, title);
    EXPECT_EQ(Text(title), "Copying frames");
    progress.SetTitle(PStr("Copying sound"));
    GetWTitle(window, title);
    EXPECT_EQ(Text(title), "Copying sound");

    // 1024 x 768 screen, 22-pixel menu bar, 340 x 96 dialog: centred, a fifth of the room below.
    Rect content;
    ASSERT_EQ(GetWindowBounds(window, kWindowContentRgn, &content), noErr);
    EXPECT_EQ(content.left, (1024 - 340) / 2);
    EXPECT_EQ(content.top, 22 + (768 - 22 - 96) / 5);

    // The cancel button carries the cancel command and is the dialog's cancel item.
    ControlRef cancel = nullptr;
    ASSERT_EQ(GetDialogItemAsControl(dialog, 1, &cancel), noErr);
    UInt32 command = 0;
    GetControlCommandID(cancel, &command);
    EXPECT_EQ(command, static_cast<UInt32>('not!'));
    EXPECT_EQ(GetDialogCancelItem(dialog), 1);

    EXPECT_EQ(CurResFile(), kSystemResFile);
    GrafPtr port = nullptr;
    GetPort(&port);
    EXPECT_EQ(port, portBefore);
  }
  EXPECT_EQ(GetWindowList(), nullptr);
}

TEST_F(ProgressDialog, SmallPlacementKeepsTenPixelsBelowTheMenuBar) {
  TLQD_SetMainScreen(640, 120, 22);
  CProgressDialog progress;
  progress.OpenDialog();
  DialogRef dialog = DialogOf(progress);
  ASSERT_NE(dialog, nullptr);
  Rect content;
  GetWindowBounds(GetDialogWindow(dialog), kWindowContentRgn, &content);
  EXPECT_EQ(content.top, 22 + 10);
  EXPECT_EQ(content.left, (640 - 340) / 2);
}

TEST_F(ProgressDialog, BarAndMessageChangeOnlyWhenTheyDiffer) {
  CProgressDialog progress;
  progress.Update(0, PStr("Reading"));
  DialogRef dialog = DialogOf(progress);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(MessageInvals(dialog), 1);
  progress.Update(fixed1 / 4, PStr("Reading"));
  EXPECT_EQ(MessageInvals(dialog), 1);  // the same message is not redrawn
  EXPECT_EQ(GetControl32BitValue(Bar(dialog)), 25);
  progress.Update(fixed1 / 4, PStr("reading"));
  EXPECT_EQ(MessageInvals(dialog), 2);  // case counts
  EXPECT_EQ(Message(dialog), "reading");

  struct Step {
    Fixed progress;
    Boolean indeterminate;
    SInt32 value;
  } steps[] = {{-1, true, 25}, {-1, true, 25}, {fixed1, false, 100}, {0, false, 0}};
  for (const Step& s : steps) {
    progress.Update(s.progress, PStr("reading"));
    Boolean indeterminate = 2;
    ASSERT_EQ(GetControlData(Bar(dialog), kControlEntireControl, kControlProgressBarIndeterminateTag,
                             sizeof(indeterminate), &indeterminate, nullptr),
              noErr);
    EXPECT_EQ(indeterminate, s.indeterminate) << s.progress;
    EXPECT_EQ(GetControl32BitValue(Bar(dialog)), s.value) << s.progress;
  }
}

TEST_F(ProgressDialog, DelayAndUpdateRate) {
  CDelayedProgress progress(60);
  EXPECT_FALSE(progress.NeedsUpdate());
  EXPECT_EQ(progress.Update(fixed1 / 2, PStr("Working")), noErr);
  EXPECT_EQ(DialogOf(progress), nullptr);  // too early: nothing opens
  TLEvt_AdvanceTicks(59);
  EXPECT_FALSE(progress.NeedsUpdate());
  TLEvt_AdvanceTicks(1);
  EXPECT_TRUE(progress.NeedsUpdate());
  progress.Update(fixed1 / 2, PStr("Working"));
  ASSERT_NE(DialogOf(progress), nullptr);

  // Open: at most every 20 ticks.
  EXPECT_FALSE(progress.NeedsUpdate());
  TLEvt_AdvanceTicks(19);
  EXPECT_FALSE(progress.NeedsUpdate());
  TLEvt_AdvanceTicks(1);
  EXPECT_TRUE(progress.NeedsUpdate());

  // Opened directly, before any update: not yet due.
  CDelayedProgress other(1000);
  other.OpenDialog();
  EXPECT_FALSE(other.NeedsUpdate());
  TLEvt_AdvanceTicks(100);
  EXPECT_FALSE(other.NeedsUpdate());
}

TEST_F(ProgressDialog, CancelPollsAreThrottledAndCancelIsSticky) {
  CProgressDialog progress;
  progress.Update(0, PStr("Copying"));
  ASSERT_NE(DialogOf(progress), nullptr);

  TLEvt_QueueCommand('none');
  TLEvt_QueueCommand('none');
  EXPECT_FALSE(progress.Canceled());
  EXPECT_EQ(TLEvt_PendingEvents(), 1);
  TLEvt_AdvanceTicks(11);
  EXPECT_FALSE(progress.Canceled());  // within 12 ticks: the queue is not read
  EXPECT_EQ(TLEvt_PendingEvents(), 1);
  TLEvt_AdvanceTicks(1);
  EXPECT_FALSE(progress.Canceled());
  EXPECT_EQ(TLEvt_PendingEvents(), 0);

  // Command-period reaches the dialog's cancel button, whose command cancels.
  TLEvt_AdvanceTicks(12);
  TLEvt_QueueCommandPeriod();
  bool canceled = false;
  for (int i = 0; i < 4 && !canceled; ++i) {
    canceled = progress.Canceled();
    TLEvt_AdvanceTicks(12);
  }
  EXPECT_TRUE(canceled);

  // From now on every answer is true, without reading the queue.
  TLEvt_QueueCommand('none');
  const long pending = TLEvt_PendingEvents();
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(progress.Canceled());
    TLEvt_AdvanceTicks(12);
  }
  EXPECT_EQ(TLEvt_PendingEvents(), pending);
  TLEvt_Reset();
}

TEST_F(ProgressDialog, CancelButtonCommand) {
  CProgressDialog progress;
  progress.Update(0, PStr("Copying"));
  ASSERT_NE(DialogOf(progress), nullptr);
  TLEvt_QueueCommand('ok  ');  // another command is passed on
  EXPECT_FALSE(progress.Canceled());
  TLEvt_AdvanceTicks(12);
  TLEvt_QueueCommand('not!');
  EXPECT_TRUE(progress.Canceled());
}

TEST_F(ProgressDialog, WithoutItsDialogCancelKeysStillCount) {
  ProgressInit(kSystemResFile);  // a file without the dialog: none can be made
  CProgressDialog progress;
  EXPECT_EQ(progress.Update(fixed1 / 2, PStr("Working")), noErr);
  EXPECT_EQ(DialogOf(progress), nullptr);
  TLEvt_QueueKey('a', 0, 0);
  EXPECT_FALSE(progress.Canceled());
  TLEvt_AdvanceTicks(12);
  TLEvt_Reset();
  TLEvt_QueueCommandPeriod();
  EXPECT_TRUE(progress.Canceled());
  EXPECT_TRUE(progress.Canceled());
  TLEvt_Reset();
}

}  // namespace
