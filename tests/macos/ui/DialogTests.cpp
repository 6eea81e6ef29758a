// Headless dialogs and alerts: what is recorded, what the scripted person answers, and dialogs
// made from 'DLOG' and 'DITL' resources.
#include <cstring>

#include "Fixture.h"
#include "MacOSTesting.h"

namespace {

using tltest::CToolboxTest;
using tltest::P;
using tltest::PStr;

class DialogTest : public CToolboxTest {};

// The threading-model alert of the plug-in's start-up: caution, movable, "Quit" the default
// (item 1), "Continue" the cancel button (item 2).
AlertStdAlertParamRec QuitContinue(const PStr& quit, const PStr& cont) {
  // Zeroing first gives each field that is not set below a known value.
  AlertStdAlertParamRec p{};
  p.movable = true;
  p.helpButton = false;
  // The record keeps pointers to the texts, not copies, so quit and cont must outlive it. The test
  // holds them in named variables for that reason.
  p.defaultText = quit;
  p.cancelText = cont;
  p.otherText = nullptr;
  p.defaultButton = kAlertStdAlertOKButton;
  p.cancelButton = kAlertStdAlertCancelButton;
  p.position = kWindowDefaultPosition;
  return p;
}

// Runs one alert per row and compares the hit item with the recorded texts. Afterwards the alert
// is called without an item pointer to check the flags of a movable alert.
TEST_F(DialogTest, StandardAlertRecordsAndAnswers) {
  const PStr quit("Quit"), cont("Continue");
  const AlertStdAlertParamRec quitContinue = QuitContinue(quit, cont);
  AlertStdAlertParamRec standard{};
  // These constants are not texts themselves but ask for the standard wording, which the last row
  // expects as "OK", "Cancel" and "Don't Save".
  standard.defaultText = kAlertDefaultOKText;
  standard.cancelText = kAlertDefaultCancelText;
  standard.otherText = kAlertDefaultOtherText;
  standard.cancelButton = kAlertStdAlertCancelButton;
  struct Case {
    const char* fWhat;
    const AlertStdAlertParamRec* fParams;
    SInt16 fQueued;  // 0: nothing queued
    SInt16 fHit;
    const char *fDefault, *fCancel, *fOther;
  };
  const Case cases[] = {
      {"nothing queued: the default button", &quitContinue, 0, 1, "Quit", "Continue", ""},
      {"the person continues", &quitContinue, 2, 2, "Quit", "Continue", ""},
      {"no parameters: OK alone", nullptr, 0, 1, "OK", "", ""},
      {"standard texts; defaultButton 0 means OK", &standard, 3, 3, "OK", "Cancel", "Don't Save"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    // Clears the records so that each row finds exactly one, at index 0.
    TLAlert_Reset();
    if (c.fQueued) TLAlert_QueueAnswer(c.fQueued);
    // No button has the number -1, so a call that leaves hit unset fails the check.
    SInt16 hit = -1;
    EXPECT_EQ(StandardAlert(kAlertCautionAlert, PStr("4D is set to another threading model."),
                            PStr("Edit the Info.plist file."), c.fParams, &hit),
              noErr);
    EXPECT_EQ(hit, c.fHit);
    ASSERT_EQ(TLAlert_Count(), 1);
    TLAlertRecord r;
    ASSERT_TRUE(TLAlert_Get(0, &r));
    EXPECT_EQ(r.fAlertType, kAlertCautionAlert);
    EXPECT_EQ(P(r.fMessage), "4D is set to another threading model.");
    EXPECT_EQ(P(r.fExplanation), "Edit the Info.plist file.");
    EXPECT_EQ(P(r.fDefaultText), c.fDefault);
    EXPECT_EQ(P(r.fCancelText), c.fCancel);
    EXPECT_EQ(P(r.fOtherText), c.fOther);
    EXPECT_EQ(r.fItemHit, c.fHit);
  }
  TLAlertRecord r;
  // Record 0 is that of the last row, made from standard, whose movable flag stayed zero.
  ASSERT_TRUE(TLAlert_Get(0, &r));
  EXPECT_TRUE(r.fCancelButton == kAlertStdAlertCancelButton && !r.fMovable);
  // No reset came after the last row, so this alert becomes record 1.
  StandardAlert(kAlertCautionAlert, PStr("m"), nullptr, &quitContinue, nullptr);  // no item out
  ASSERT_TRUE(TLAlert_Get(1, &r));
  EXPECT_TRUE(r.fMovable && !r.fHelpButton);
  EXPECT_EQ(r.fCancelButton, 2);
  // Four rows and the call above make 5. The count runs on through TLAlert_Reset, which clears
  // only the alert records.
  EXPECT_EQ(TLCalls_Count("StandardAlert"), 5);
}

TEST_F(DialogTest, ResourceAlertsShowTheirItemsWithParamText) {
  Open("resource 'ALRT' 200 { rect 0 0 100 300 int16 200 int16 0x0008 }\n"  // stage 1: item 2 the default
       "resource 'DITL' 200 { items { button 70 200 90 280 \"Save\" button 70 100 90 180 \"Don't\"\n"
       "  static 10 60 40 290 \"Save ^0 before ^1?\" static 40 60 60 290 \"^2\" } }\n"
       "resource 'ALRT' 201 { rect 0 0 100 300 int16 999 int16 0 }",
       "alerts");
  // Fills ^0, ^1 and ^2 in the item texts, so "Save ^0 before ^1?" becomes "Save movie.mov before
  // quitting?". No item uses the fourth text.
  ParamText(PStr("movie.mov"), PStr("quitting"), PStr("Changes are lost otherwise."), nullptr);
  EXPECT_EQ(CautionAlert(200, nullptr), 2);
  TLAlert_QueueAnswer(1);
  EXPECT_EQ(StopAlert(200, nullptr), 1);
  EXPECT_EQ(CautionAlert(201, nullptr), -1) << "its item list is missing";
  EXPECT_EQ(NoteAlert(999, nullptr), -1);
  // Four alerts were called but two are recorded: the one without an item list and the one without
  // a resource returned -1 and left nothing.
  ASSERT_EQ(TLAlert_Count(), 2);
  TLAlertRecord r;
  TLAlert_Get(0, &r);
  EXPECT_EQ(r.fAlertType, kAlertCautionAlert);
  EXPECT_EQ(r.fAlertID, 200);
  // The first static text is recorded as the message and the second as the explanation.
  EXPECT_EQ(P(r.fMessage), "Save movie.mov before quitting?");
  EXPECT_EQ(P(r.fExplanation), "Changes are lost otherwise.");
  // The button texts follow the item order, not the default: "Save" is item 1 and is recorded as
  // the default text although the default button is item 2.
  EXPECT_EQ(P(r.fDefaultText), "Save");
  EXPECT_EQ(P(r.fCancelText), "Don't");
  EXPECT_EQ(r.fDefaultButton, 2);
  TLAlert_Get(1, &r);
  EXPECT_EQ(r.fAlertType, kAlertStopAlert);
  EXPECT_EQ(r.fItemHit, 1);
}

// Dialog 300 starts hidden, with reference value 7 and the alert position; 301 starts visible and
// centred. The other two must fail: the item list of 302 declares 200 bytes of text but supplies
// only "short", and 303 names item list 999, which does not exist.
const char* kDialogs =
    "resource 'DLOG' 300 { rect 0 0 100 300 int16 5 int8 0 int8 0 int8 0 int8 0 int32 7 int16 300\n"
    "  pstring \"Find\" align 2 int16 0x300A }\n"
    "resource 'DLOG' 301 { rect 0 0 100 300 int16 1 int8 1 int8 0 int8 0 int8 0 int32 0 int16 301\n"
    "  pstring \"\" align 2 int16 0x280A }\n"
    "resource 'DITL' 300 { items { button 70 200 90 280 \"OK\" button 70 100 90 180 \"Cancel\"\n"
    "  edit 10 10 26 290 \"first\" static disabled 40 10 56 290 \"Label\" } }\n"
    "resource 'DITL' 301 { items { button 70 200 90 280 \"OK\" } }\n"
    "resource 'DLOG' 302 { rect 0 0 100 300 int16 1 int8 1 int8 0 int8 0 int8 0 int32 0 int16 302 pstring \"\" }\n"
    "resource 'DITL' 302 { int16 1 int32 0 rect 0 0 1 1 int8 8 int8 200 string \"short\" }\n"  // damaged
    "resource 'DLOG' 303 { rect 0 0 100 300 int16 1 int8 1 int8 0 int8 0 int8 0 int32 0 int16 999 pstring \"\" }\n";

TEST_F(DialogTest, DialogsFromResources) {
  Open(kDialogs, "dialogs");
  // Counted after Open, so that only what the dialogs allocate has to balance at the end.
  const long handles = TLMem_LiveHandles();
  // The window value -1 puts the dialog in front of all others.
  DialogRef find = GetNewDialog(300, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(find, nullptr);
  WindowRef w = GetDialogWindow(find);
  // A dialog and its window are one object here, so the two references hold the same pointer.
  EXPECT_EQ(reinterpret_cast<void*>(w), reinterpret_cast<void*>(find));
  EXPECT_EQ(GetDialogFromWindow(w), find);
  EXPECT_EQ(GetWindowKind(w), kDialogWindowKind);
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_EQ(GetWRefCon(w), 7);
  Str255 title;
  GetWTitle(w, title);
  EXPECT_EQ(P(title), "Find");
  // Alert position on the 1024 x 768 screen with its 22-pixel menu bar.
  Rect content;
  GetWindowBounds(w, kWindowContentRgn, &content);
  // The alert position leaves a fifth of the free height above: 768 - 22 - 100 = 646, a fifth is
  // 129, and with the menu bar the top is 151. The left edge is 362.
  EXPECT_EQ(content.top, 22 + (768 - 22 - 100) / 5);
  EXPECT_EQ(content.left, (1024 - 300) / 2);

  ASSERT_EQ(CountDITL(find), 4);
  DialogItemType kind;
  Handle item;
  Rect box;
  // Items count from 1, so 3 is the edit field.
  GetDialogItem(find, 3, &kind, &item, &box);
  EXPECT_EQ(kind, editText);
  EXPECT_EQ(box.right, 290);
  Str255 text;
  GetDialogItemText(item, text);
  EXPECT_EQ(P(text), "first");
  // The new text has 13 characters against 5, so the storage must grow while the item handle
  // fetched earlier stays valid.
  SetDialogItemText(item, PStr("a longer text"));
  GetDialogItemText(item, text);
  EXPECT_EQ(P(text), "a longer text");
  GetDialogItem(find, 4, &kind, &item, &box);
  // The disabled flag is part of the returned type, so code comparing types has to allow for it.
  EXPECT_EQ(kind, statText | itemDisable);
  ControlRef control = nullptr;
  EXPECT_EQ(GetDialogItemAsControl(find, 4, &control), errItemNotControl);
  EXPECT_EQ(GetDialogItemAsControl(find, 2, &control), noErr);
  // The list ends at 4. A number beyond it gives type 0 and a null handle rather than stale
  // values.
  GetDialogItem(find, 9, &kind, &item, &box);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(item, nullptr);
  // Points are vertical first: 80 lies between 70 and 90, and 150 between 100 and 180. That is
  // item 2, answered as index 1. The next point is inside the dialog but on no item.
  EXPECT_EQ(FindDialogItem(find, Point{80, 150}), 1) << "0-based: the Cancel button";
  EXPECT_EQ(FindDialogItem(find, Point{95, 5}), -1);

  DialogRef centred = GetNewDialog(301, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(centred, nullptr);
  EXPECT_TRUE(IsWindowVisible(GetDialogWindow(centred)));
  GetWindowBounds(GetDialogWindow(centred), kWindowContentRgn, &content);
  // Centred, half of the same 646 is above: 323 and the menu bar make 345.
  EXPECT_EQ(content.top, 22 + (768 - 22 - 100) / 2);

  EXPECT_EQ(GetNewDialog(302, nullptr, nullptr), nullptr) << "damaged item list";
  EXPECT_EQ(GetNewDialog(303, nullptr, nullptr), nullptr) << "missing item list";
  EXPECT_EQ(GetNewDialog(399, nullptr, nullptr), nullptr);
  // Only find and centred are left; the failed dialogs must not leave a window behind.
  EXPECT_EQ(TLWin_Count(), 2);
  DisposeDialog(find);
  DisposeDialog(centred);
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

// A filter is a plain function without a data pointer of its own, so the test steers it through
// this variable and has to set it back.
bool gFilterWins = false;
// Returning true ends ModalDialog with the item stored here, 4. Returning false leaves the event
// to the dialog.
Boolean Filter(DialogRef, EventRecord* e, DialogItemIndex* item) {
  if (!gFilterWins || e->what != nullEvent) return false;
  *item = 4;
  return true;
}

TEST_F(DialogTest, ModalDialogAnswersTheScriptElseCancels) {
  Open(kDialogs, "dialogs");
  DialogRef find = GetNewDialog(300, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(find, nullptr);
  ShowWindow(GetDialogWindow(find));
  // The typing goes into item 3 before the first answer ends the dialog. Each ModalDialog call
  // then takes one answer, in the order queued.
  TLDlg_QueueTyping(3, "typed");
  TLDlg_QueueAnswer(1);
  TLDlg_QueueAnswer(3);
  EXPECT_EQ(TLDlg_PendingAnswers(), 2);
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 1);
  Handle item;
  GetDialogItem(find, 3, nullptr, &item, nullptr);
  Str255 text;
  GetDialogItemText(item, text);
  EXPECT_EQ(P(text), "typed");
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 3);
  EXPECT_EQ(TLDlg_CancelledCount(), 0);

  // Nothing queued: cancelled, by the "Cancel" button, then by the cancel item.
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 2);
  // An explicitly set cancel item goes before the button titled "Cancel", so the next answer is 4
  // instead of 2.
  SetDialogCancelItem(find, 4);
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 4);
  EXPECT_EQ(TLDlg_CancelledCount(), 2);

  // A filter that takes the null event wins and leaves the script alone.
  gFilterWins = true;
  TLDlg_QueueAnswer(1);
  ModalDialog(Filter, &hit);
  EXPECT_EQ(hit, 4);
  // The answer 1 is still waiting because the filter ended the dialog first. Once the filter
  // declines, the next call delivers it.
  EXPECT_EQ(TLDlg_PendingAnswers(), 1);
  gFilterWins = false;
  ModalDialog(Filter, &hit);
  EXPECT_EQ(hit, 1);

  // A dialog without a Cancel button answers its first item.
  DialogRef ok = GetNewDialog(301, nullptr, reinterpret_cast<WindowRef>(-1));
  // ModalDialog is not told which dialog to run. The new one was made in front of find, so it is
  // the one that answers.
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, 1);
  DisposeDialog(ok);
  EXPECT_EQ(TLCalls_Count("ModalDialog"), 7);
}

}  // namespace
