// A general progress window: a message line, a determinate or indeterminate bar and a cancel
// button. It opens once the operation has lasted the delay, is updated at a limited rate and is
// polled for a cancel request without blocking. Its dialog (11568: 1 cancel button, 2 message
// text, 3 progress bar) comes from the resource file that ProgressInit names.
#pragma once

#include "MacTypes.h"
#include "Dialogs.h"
#include "CarbonEvents.h"
#include "Events.h"

void ProgressInit(short resFile);

class CProgressDialog {
 public:
  CProgressDialog();
  virtual ~CProgressDialog();
  CProgressDialog(const CProgressDialog&) = delete;
  CProgressDialog& operator=(const CProgressDialog&) = delete;

  void SetTitle(const char* title);
  void SetTitle(ConstStr255Param title);
  // progress: a Fixed fraction from 0 to 1.0, or -1 for an indeterminate bar.
  virtual OSErr Update(Fixed progress, ConstStr255Param message);
  virtual Boolean Canceled();
  Boolean NeedsUpdate();
  void OpenDialog();

  enum {
    kProgressDialogID = 11568,
    kCancelItem = 1,
    kMessageItem = 2,
    kProgressBarItem = 3,
    kUpdateIntervalTicks = 20,
    kCancelPollIntervalTicks = 12
  };

 protected:
  Str255 fTitle;
  UInt32 fDelay;
  UInt32 fStartTick;
  UInt32 fLastUpdateTick;
  UInt32 fLastCancelCheckTick;
  Boolean fCanceled;
  DialogRef fDialog;
  EventHandlerUPP fEventHandlerProc;
  EventHandlerRef fEventHandler;

 private:
  friend void ProgressInit(short resFile);
  static OSStatus HandleCommand(EventHandlerCallRef callRef, EventRef event, void* userData);
  static short fResFile;  // the resource file that holds dialog 11568
};
