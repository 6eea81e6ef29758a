// Test controls of the Toolbox stand-in: what only tests call, to script a person (queued
// answers, clicks, keys), set the machine up (screen, clock, processes, bundles) and read back
// what happened (counts, dialogs and alerts shown, live handles for leak tests). Not part of
// the Toolbox: only tests put this folder on their include path; the stand-in itself includes
// it to define them. The log of calls is TLCalls.h, beside this file.
#pragma once

#include "MacTypes.h"
#include "AppleEvents.h"
#include "CFBase.h"
#include "CFBundle.h"
#include "CarbonEvents.h"
#include "Controls.h"
#include "DateTimeUtils.h"
#include "Dialogs.h"
#include "Events.h"
#include "Files.h"
#include "Folders.h"
#include "Gestalt.h"
#include "MacMemory.h"
#include "Navigation.h"
#include "Processes.h"
#include "QuickDraw.h"
#include "Resources.h"
#include "Sysctl.h"
#include "Windows.h"
#include "TLCalls.h"

// ---- Apple Event Manager (AppleEvents.h) ----
TL_API long TLAE_ProcessedEventCount(void);
TL_API void TLAE_ResetProcessedEvents(void);

// ---- Core Foundation (CFBase.h) ----
// Test control: the number of live objects (constant strings from CFSTR are not counted).
TL_API long TLCF_LiveObjects(void);

// ---- Core Foundation bundles (CFBundle.h) ----
// Test control: the folder of the main bundle (a POSIX path); null goes back to the default,
// the folder of the running executable (the .app folder when it lies in X.app/Contents/MacOS).
TL_API void TLCF_SetMainBundlePath(const char* posixPath);

// ---- Carbon events (CarbonEvents.h) ----
// Queues a kEventCommandProcess of this command id (seen by ReceiveNextEvent only).
TL_API void TLEvt_QueueCommand(UInt32 commandID);
// Number of event objects alive (made and not yet released).
TL_API long TLEvt_LiveEventRefs(void);

// ---- Control Manager (Controls.h) ----
TL_API long TLCtl_DrawCount(ControlRef control);
TL_API long TLCtl_IdleCount(ControlRef control);
TL_API Boolean TLCtl_IsControl(void* maybeControl);

// ---- date and time (DateTimeUtils.h) ----
// Test control: the clock answers this many seconds since 1904 from now on (0: the machine's time).
TL_API void TLDate_SetNow(unsigned long secs);

// ---- Dialog Manager and the standard alert (Dialogs.h) ----
// The next ModalDialog answers this item.
TL_API void TLDlg_QueueAnswer(DialogItemIndex item);
// Before the next queued answer is taken, this text (MacRoman, NUL-ended) replaces the text of
// the item.
TL_API void TLDlg_QueueTyping(DialogItemIndex item, const char* text);
TL_API long TLDlg_PendingAnswers(void);
// Number of ModalDialog calls that found no queued answer (and so cancelled).
TL_API long TLDlg_CancelledCount(void);
// Forgets the queued answers and counts and ParamText's texts.
TL_API void TLDlg_Reset(void);

struct TLAlertRecord {
  AlertType fAlertType;     // kAlertStopAlert ... kAlertPlainAlert (Alert: kAlertPlainAlert)
  SInt16 fAlertID;          // the 'ALRT' id; 0 for StandardAlert
  Str255 fMessage;          // StandardAlert's error text; an alert's first static text
  Str255 fExplanation;      // StandardAlert's explanation; an alert's second static text
  Str255 fDefaultText;      // buttons (empty when absent); an alert's buttons 1, 2 and 3
  Str255 fCancelText;
  Str255 fOtherText;
  SInt16 fDefaultButton;    // the item a Return press gives
  SInt16 fCancelButton;     // 0 when none
  Boolean fMovable;
  Boolean fHelpButton;
  UInt16 fPosition;
  SInt16 fItemHit;          // the answer given
};
typedef struct TLAlertRecord TLAlertRecord;

TL_API long TLAlert_Count(void);
// The index-th alert shown (0 = the first since the last reset).
TL_API Boolean TLAlert_Get(long index, TLAlertRecord* record);
TL_API void TLAlert_Reset(void);

// ---- Event Manager: keys, clicks and the mouse (Events.h) ----
// A key press (keyDown then keyUp) of the character and key code with the modifiers.
TL_API void TLEvt_QueueKey(unsigned char charCode, UInt16 keyCode, EventModifiers modifiers);
// Command-period: the keyDown and keyUp of "." (key code 47) with cmdKey.
TL_API void TLEvt_QueueCommandPeriod(void);
// A click (mouseDown then mouseUp) at a global point; the mouse is left there.
TL_API void TLEvt_QueueClick(Point globalPt, EventModifiers modifiers);
// The next event queued by a test control becomes due `ticks` after it is queued.
TL_API void TLEvt_DelayNext(UInt32 ticks);
TL_API void TLEvt_SetMouse(Point globalPt);
TL_API void TLEvt_SetButton(Boolean down);
// States read one per Button/StillDown call; after the last, the state stays at the last one.
TL_API void TLEvt_QueueButtonStates(const Boolean* states, long count);
TL_API void TLEvt_SetKey(UInt16 keyCode, Boolean down);
TL_API void TLEvt_ClearKeys(void);
// Number of events waiting in the queue (due or not).
TL_API long TLEvt_PendingEvents(void);
// Empties the queue, releases the keys and the button, puts the mouse at (0, 0); the clock keeps
// its time.
TL_API void TLEvt_Reset(void);

// ---- File Manager (Files.h) ----
// Number of forks open now (for leak tests).
TL_API long TLFS_OpenForkCount(void);

// ---- Folder Manager (Folders.h) ----
// The root in use (made when needed), as a NUL-ended POSIX path.
TL_API const char* TLFS_FolderRoot(void);

// ---- Gestalt (Gestalt.h) ----
TL_API long TLGestalt_CallCount(OSType selector);
TL_API void TLGestalt_ResetCallCounts(void);

// ---- Memory Manager: failure injection and leak counting (MacMemory.h) ----
// TLMem_FailAllocation(n): the n-th allocation from now (1 = the next one) fails with memFullErr.
// An allocation is any call that creates a block or makes one larger. 0 clears the setting.
TL_API void TLMem_FailAllocation(long n);
// True while the failure TLMem_FailAllocation asked for has not happened yet.
TL_API Boolean TLMem_FailurePending(void);
// Every allocation from now fails until cleared with TLMem_FailAllocation(0).
TL_API void TLMem_FailAllAllocations(Boolean fail);
// Number of live handles and live pointers.
TL_API long TLMem_LiveHandles(void);
TL_API long TLMem_LivePtrs(void);

// The stack space StackSpace answers (a large positive number by default).
TL_API void TLMem_SetStackSpace(long bytes);

// Purges every purgeable, unlocked handle (its master pointer becomes null), as the Memory
// Manager does when it needs room. Answers the number of handles purged.
TL_API long TLMem_PurgeAll(void);

// ---- Navigation Services: the scripted person and what the dialogs showed (Navigation.h) ----
// What the scripted person does, in order, in the dialogs that follow.
TL_API void TLNav_Reset(void);                         // forgets the queue and the records
// (TLNav_QueueChoosePath, TLNav_QueueSaveAs and TLNav_QueueCancel are in Navigation.h.)
TL_API void TLNav_QueueChooseSpec(const FSSpec* theSpec);
TL_API void TLNav_QueueAlsoChoosePath(const char* posixPath);  // add to the choice just queued
TL_API void TLNav_QueueAccept(void);                   // click Open with what is selected now
TL_API void TLNav_QueuePopupItem(long index);          // pick item N (1-based) of the popup
TL_API void TLNav_QueueShowFolder(const char* posixPath);  // look into that folder
TL_API void TLNav_QueueEvent(const EventRecord* event);  // an event passed to the event callback
TL_API void TLNav_QueueCommandPeriod(void);            // cancels like the Cancel button
// A click on an item of the dialog's window (the dialog's own items come first, the client's
// custom items after them: kNavCtlGetFirstControlID): a control is first set to the value given
// (a choice in a popup; kTLNavKeepValue: unchanged), then the event callback gets a mouse-down
// with the item in the callback record. A click on an item that does not exist is refused.
enum { kTLNavKeepValue = (SInt32)0x80000000 };
TL_API void TLNav_QueueClickItem(DialogItemIndex item, SInt32 value);
TL_API long TLNav_PendingSteps(void);
// The folder shown when neither the caller nor a callback names one (default: the working
// folder), and whether the preview area is open (default: open).
TL_API void TLNav_SetDefaultFolder(const char* posixPath);
TL_API void TLNav_SetPreviewShowing(Boolean showing);
// The next dialog answers this error at once, calling nothing (0: none).
TL_API void TLNav_FailNextDialog(OSErr err);

// The client's custom items as a dialog ended (index 1 = the first custom item).
struct TLNavShownItem {
  Boolean isControl;
  SInt32 value;     // controls
  UInt16 hilite;    // controls: 0 enabled, 255 dimmed
  long menuCount;   // popup buttons: the items of their menu
  Str255 text;      // a text item's text, a control's title
};
TL_API long TLNav_ShownCustomItemCount(long dialog);
TL_API OSErr TLNav_ShownCustomItem(long dialog, long index, TLNavShownItem* item);
TL_API OSErr TLNav_ShownCustomMenuItem(long dialog, long index, long menuItem, char* out, long size);

// What the dialogs showed, the first dialog at index 0.
enum { kTLNavGetFile = 1, kTLNavPutFile = 2, kTLNavChooseFile = 3 };
enum { kTLNavEndCancelled = 0, kTLNavEndAccepted = 1 };
TL_API long TLNav_DialogCount(void);
TL_API long TLNav_ShownKind(long dialog);
TL_API NavDialogOptionFlags TLNav_ShownOptionFlags(long dialog);
TL_API OSErr TLNav_ShownTitle(long dialog, char* out, long size);    // window title, MacRoman C text
TL_API OSErr TLNav_ShownMessage(long dialog, char* out, long size);
TL_API OSErr TLNav_ShownFileName(long dialog, char* out, long size);  // save dialog's default name
TL_API OSErr TLNav_ShownLocation(long dialog, char* out, long size);  // POSIX path of the last folder shown
TL_API OSType TLNav_ShownFileType(long dialog);      // save dialog
TL_API OSType TLNav_ShownFileCreator(long dialog);
TL_API long TLNav_ShownPopupCount(long dialog);
TL_API OSErr TLNav_ShownPopupItem(long dialog, long index, char* out, long size);  // 1-based
// The filter's last verdict on an item (POSIX path): 1 listed, 0 hidden, -1 never asked.
TL_API long TLNav_ShownVerdict(long dialog, const char* posixPath);
TL_API long TLNav_ShownFilterCalls(long dialog);
TL_API long TLNav_ShownPreviewCalls(long dialog);
TL_API long TLNav_ShownPreviewsShown(long dialog);  // preview calls that answered true (a preview drawn)
TL_API long TLNav_ShownRefusedChoices(long dialog);  // choices of unlisted files, declined replaces
TL_API long TLNav_ShownEnd(long dialog);             // kTLNavEnd...
// The items selected when the dialog ended (or last set by the caller), as POSIX paths, 1-based.
TL_API long TLNav_ShownSelectionCount(long dialog);
TL_API OSErr TLNav_ShownSelectionItem(long dialog, long index, char* out, long size);
// The callback selectors in the order they were sent.
TL_API long TLNav_ShownSelectorCount(long dialog);
TL_API NavEventCallbackMessage TLNav_ShownSelector(long dialog, long index);

// ---- Process Manager (Processes.h) ----
TL_API void TLProc_SetCurrentProcess(UInt32 high, UInt32 low);
// The front process; {0, 0} makes it the current process again.
TL_API void TLProc_SetFrontProcess(UInt32 high, UInt32 low);
// The name GetProcessInformation answers (a C string, cut at 31 bytes; "" gives an empty name)
// and the signature (default '4D06').
TL_API void TLProc_SetProcessName(const char* name);
TL_API void TLProc_SetProcessSignature(OSType signature);

// ---- QuickDraw: the screen and the cursor (QuickDraw.h) ----
// Size of the main screen and height of the menu bar.
TL_API void TLQD_SetMainScreen(short width, short height, short menuBarHeight);
// The cursor shown: 0 the arrow, else the id given to GetCursor; -1 a cursor of no id.
TL_API short TLQD_CursorID(void);
// Puts back the screen, the screen port (its defaults, as the current port) and the arrow cursor.
TL_API void TLQD_Reset(void);
// The colour LMGetHiliteRGB answers.
TL_API void TLQD_SetHiliteRGB(const RGBColor* color);
// The folder the font files are looked for in (null: the fixed one, /usr/share/fonts/truetype/dejavu);
// loaded fonts are forgotten.
TL_API void TLQD_SetFontFolder(const char* folder);

// ---- Resource Manager (Resources.h) ----
// Number of open resource files, the system file not counted.
TL_API long TLRes_OpenFileCount(void);
// Closes every open file (as CloseResFile does) and makes the system file current.
TL_API void TLRes_CloseAll(void);

// ---- BSD system variables (Sysctl.h) ----
// Test control: the value of "sysctl.proc_native" (1 by default); -1 makes the variable unknown.
TL_API void TLSys_SetProcNative(int value);

// ---- Window Manager (Windows.h) ----
// Rectangles invalidated in the window (local coordinates) since it was made or last cleared.
TL_API long TLWin_InvalCount(WindowRef window);
TL_API Boolean TLWin_GetInval(WindowRef window, long index, Rect* r);
TL_API void TLWin_ClearInval(WindowRef window);
// The bounding box of the area waiting for an update (local); false when there is none.
TL_API Boolean TLWin_UpdateBox(WindowRef window, Rect* r);
// Drawing calls on the window (DrawDialog, UpdateDialog, DrawControls, Draw1Control).
TL_API long TLWin_DrawCount(WindowRef window);
// Number of windows in the list, visible or not.
TL_API long TLWin_Count(void);
// Disposes of every window and dialog.
TL_API void TLWin_DisposeAll(void);
