// The general progress window.
#include "ProgressDialog.h"

#include "FixMath.h"
#include "PStrings.h"
#include "ScopeGuards.h"
#include "TextUtils.h"

// One value serves all the dialog objects, so ProgressInit has to run before the first of them
// opens.
short CProgressDialog::fResFile = 0;

namespace {

// OpenDialog puts this ID on the cancel button and HandleCommand looks for it; the two must agree.
const OSType kCancelCommandID = 'not!';
// The longest that one poll in Canceled waits for an event: a tenth of a second.
const EventTimeout kCancelPollTimeout = kEventDurationSecond / 10;

}  // namespace

void ProgressInit(short resFile) { CProgressDialog::fResFile = resFile; }

// With a delay of 0 the first Update opens the dialog; a subclass can set fDelay, which counts
// from this moment.
CProgressDialog::CProgressDialog()
    : fDelay(0),
      fStartTick(TickCount()),
      fLastUpdateTick(0),
      fLastCancelCheckTick(0),
      fCanceled(false),
      fDialog(nullptr),
      fEventHandlerProc(NewEventHandlerUPP(HandleCommand)),
      fEventHandler(nullptr) {
  fTitle[0] = 0;
}

// The handler holds a pointer to this object, so it is removed before the window goes. The UPP is
// disposed of last, once nothing can call through it.
CProgressDialog::~CProgressDialog() {
  if (fDialog != nullptr) {
    if (fEventHandler != nullptr) RemoveEventHandler(fEventHandler);
    fEventHandler = nullptr;
    HideWindow(GetDialogWindow(fDialog));
    DisposeDialog(fDialog);
    fDialog = nullptr;
  }
  if (fEventHandlerProc != nullptr) DisposeEventHandlerUPP(fEventHandlerProc);
}

// The title is kept in fTitle as well, so one set before the dialog exists is applied by
// OpenDialog.
void CProgressDialog::SetTitle(const char* title) {
  CopyC2PStr(title != nullptr ? title : "", fTitle);
  if (fDialog != nullptr) SetWTitle(GetDialogWindow(fDialog), fTitle);
}

void CProgressDialog::SetTitle(ConstStr255Param title) {
  if (title != nullptr) CopyPStr(title, fTitle);
  else fTitle[0] = 0;
  if (fDialog != nullptr) SetWTitle(GetDialogWindow(fDialog), fTitle);
}

// Before the dialog opens this asks whether the delay has passed; afterwards, whether 20 ticks (a
// third of a second) have gone by since the last Update. The unsigned differences stay right when
// the tick count wraps.
Boolean CProgressDialog::NeedsUpdate() {
  const UInt32 now = TickCount();
  if (fDialog != nullptr) return fLastUpdateTick != 0 && now - fLastUpdateTick >= kUpdateIntervalTicks;
  return now - fStartTick >= fDelay;
}

// Does nothing when the dialog is already open. If the resource cannot be loaded fDialog stays
// null, and the next Update tries again.
void CProgressDialog::OpenDialog() {
  if (fDialog != nullptr) return;
  GrafPtr savedPort = nullptr;
  GetPort(&savedPort);
  {
    SResFileSetter resFile(fResFile);
    // The window pointer -1 asks for a place in front of all other windows.
    fDialog = GetNewDialog(kProgressDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    if (fDialog != nullptr) {
      WindowRef window = GetDialogWindow(fDialog);
      if (fTitle[0] != 0) SetWTitle(window, fTitle);

      // Centred horizontally; vertically a fifth of the room below the menu bar, at least 10
      // pixels below it.
      BitMap screenBits;
      GetQDGlobalsScreenBits(&screenBits);
      const Rect& screen = screenBits.bounds;
      Rect bounds;
      GetWindowPortBounds(window, &bounds);
      const long width = bounds.right - bounds.left;
      const long height = bounds.bottom - bounds.top;
      const long menuBar = GetMBarHeight();
      // On a 1024 by 768 screen with a 22-pixel menu bar, a 300 by 120 dialog gets left (1024 -
      // 300) / 2 = 362 and top 22 + 626 / 5 = 147.
      const long left = screen.left + (screen.right - screen.left - width) / 2;
      long top = screen.top + menuBar + (screen.bottom - screen.top - menuBar - height) / 5;
      if (top < screen.top + menuBar + 10) top = screen.top + menuBar + 10;
      MoveWindow(window, static_cast<short>(left), static_cast<short>(top), false);

      ControlRef cancel = nullptr;
      if (GetDialogItemAsControl(fDialog, kCancelItem, &cancel) == noErr && cancel != nullptr) {
        SetControlCommandID(cancel, kCancelCommandID);
      }
      SetDialogCancelItem(fDialog, kCancelItem);
      // The standard handler tracks the mouse in the button and turns a press into the command
      // event that HandleCommand receives.
      InstallStandardEventHandler(GetWindowEventTarget(window));
      const EventTypeSpec commandEvent = {kEventClassCommand, kEventCommandProcess};
      InstallEventHandler(GetWindowEventTarget(window), fEventHandlerProc, 1, &commandEvent, this,
                          &fEventHandler);
    }
  }
  SetPort(savedPort);
}

// Until the delay has passed this does nothing and answers noErr. Once open, the dialog is redrawn
// on every call, so callers limit the rate with NeedsUpdate.
OSErr CProgressDialog::Update(Fixed progress, ConstStr255Param message) {
  if (fDialog == nullptr && TickCount() - fStartTick >= fDelay) OpenDialog();
  if (fDialog == nullptr) return noErr;

  GrafPtr savedPort = nullptr;
  GetPort(&savedPort);
  WindowRef window = GetDialogWindow(fDialog);

  // The message, replaced (and redrawn) only when it changed.
  DialogItemType itemType = 0;
  Handle itemHandle = nullptr;
  Rect itemRect;
  GetDialogItem(fDialog, kMessageItem, &itemType, &itemHandle, &itemRect);
  if (itemHandle != nullptr && message != nullptr) {
    Str255 shown;
    GetDialogItemText(itemHandle, shown);
    // Case and diacritical marks count here, so a message that differs only in these is still
    // replaced.
    if (!EqualString(shown, message, true, true)) {
      SetDialogItemText(itemHandle, message);
      InvalWindowRect(window, &itemRect);
    }
  }

  ControlRef bar = nullptr;
  if (GetDialogItemAsControl(fDialog, kProgressBarItem, &bar) == noErr && bar != nullptr) {
    Boolean indeterminate = false;
    (void)GetControlData(bar, kControlEntireControl, kControlProgressBarIndeterminateTag, sizeof(indeterminate),
                         &indeterminate, nullptr);
    // This is the raw value -1, not the Fixed number -1.0, which would be -65536.
    if (progress == -1) {
      if (!indeterminate) {
        indeterminate = true;
        SetControlData(bar, kControlEntireControl, kControlProgressBarIndeterminateTag, sizeof(indeterminate),
                       &indeterminate);
      }
    } else {
      if (indeterminate) {
        // A known fraction shows a determinate bar again.
        indeterminate = false;
        SetControlData(bar, kControlEntireControl, kControlProgressBarIndeterminateTag, sizeof(indeterminate),
                       &indeterminate);
      }
      const SInt32 minimum = GetControl32BitMinimum(bar);
      const SInt32 maximum = GetControl32BitMaximum(bar);
      // With a range of 0 to 100 and progress 0x8000 (0.5) the value is 50. The range must stay
      // below 32768 to fit a Fixed.
      const SInt32 value = minimum + Fix2Long(FixMul(Long2Fix(maximum - minimum), progress));
      if (value != GetControl32BitValue(bar)) SetControl32BitValue(bar, value);
    }
  }

  // Shown only now, so the window first appears with its message and bar already set.
  if (!IsWindowVisible(window)) ShowWindow(window);
  DrawDialog(fDialog);
  SelectWindow(window);
  IdleControls(window);
  fLastUpdateTick = TickCount();
  SetPort(savedPort);
  return noErr;
}

// Once true, the answer stays true. Otherwise at most one event is taken per poll, and polls
// within 12 ticks of the last one answer false at once.
Boolean CProgressDialog::Canceled() {
  if (fCanceled) return true;
  const UInt32 now = TickCount();
  if (now - fLastCancelCheckTick < kCancelPollIntervalTicks) return false;

  if (fDialog != nullptr) IdleControls(GetDialogWindow(fDialog));
  EventRef event = nullptr;
  Boolean answer = false;
  // The event is pulled off the queue, so it must be dispatched here or it is lost, and released
  // afterwards.
  if (ReceiveNextEvent(0, nullptr, kCancelPollTimeout, true, &event) == noErr && event != nullptr) {
    if (fDialog != nullptr) {
      // The dialog's own handler sets the flag when the cancel button was pressed.
      (void)SendEventToEventTarget(event, GetEventDispatcherTarget());
      answer = fCanceled;
    } else if (IsUserCancelEventRef(event)) {
      fCanceled = true;
      answer = true;
    } else {
      (void)SendEventToEventTarget(event, GetEventDispatcherTarget());
    }
    ReleaseEvent(event);
  } else if (fDialog != nullptr) {
    answer = fCanceled;
  }
  // Read again rather than taken from now, so the interval starts after the wait and the dispatch.
  fLastCancelCheckTick = TickCount();
  return answer;
}

// Runs inside the dispatch that Canceled starts. Answering eventNotHandledErr lets other handlers
// see commands that are not the cancel button's.
OSStatus CProgressDialog::HandleCommand(EventHandlerCallRef /*callRef*/, EventRef event, void* userData) {
  CProgressDialog* self = static_cast<CProgressDialog*>(userData);
  if (self == nullptr || GetEventClass(event) != kEventClassCommand || GetEventKind(event) != kEventCommandProcess) {
    return eventNotHandledErr;
  }
  HICommand command;
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command), nullptr,
                        &command) != noErr) {
    return eventNotHandledErr;
  }
  if (command.commandID != kCancelCommandID) return eventNotHandledErr;
  self->fCanceled = true;
  return noErr;
}
