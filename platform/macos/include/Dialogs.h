// Dialog Manager and standard alert stand-ins, headless.
//
// Dialogs are windows (kind kDialogWindowKind) with an item list, made from 'DLOG' and 'DITL'
// resources (GetNewDialog) or from an item list handle (NewColorDialog). Text items hold their
// text in a handle (GetDialogItemText/SetDialogItemText); button, check box, radio and 'CNTL'
// items are controls (Controls.h). A damaged item list makes no dialog.
//
// ModalDialog answers from a queue of what the person does (TLDlg_QueueAnswer, with texts typed
// first by TLDlg_QueueTyping). Before it takes an answer it offers a null event to the filter,
// whose true answer wins. Without a queued answer the dialog is cancelled: the item hit is the
// cancel item (SetDialogCancelItem), else the button titled "Cancel", else item 1.
//
// Alerts show nothing and record what would be shown (TLAlert_Count, TLAlert_Get): StandardAlert
// its type, texts, buttons and options; Alert, StopAlert, NoteAlert and CautionAlert the texts of
// the 'ALRT' resource's items (with ParamText's ^0 to ^3 put in). The answer is the next
// queued one (TLAlert_QueueAnswer), else the default button.
#pragma once
#include "Controls.h"
#include "Events.h"
#include "MacTypes.h"
#include "Windows.h"

typedef struct OpaqueDialogPtr* DialogRef;
typedef DialogRef DialogPtr;
typedef SInt16 DialogItemIndex;
typedef SInt16 DialogItemType;
typedef Boolean (*ModalFilterProcPtr)(DialogRef theDialog, EventRecord* theEvent, DialogItemIndex* itemHit);
typedef ModalFilterProcPtr ModalFilterUPP;

// Item kinds of a 'DITL' list (the kind byte)
enum {
  userItem = 0,
  ctrlItem = 4,
  btnCtrl = 0,
  chkCtrl = 1,
  radCtrl = 2,
  resCtrl = 3,
  statText = 8,
  editText = 16,
  iconItem = 32,
  picItem = 64,
  itemDisable = 128,
  kButtonDialogItem = ctrlItem + btnCtrl,
  kCheckBoxDialogItem = ctrlItem + chkCtrl,
  kRadioButtonDialogItem = ctrlItem + radCtrl,
  kResourceControlDialogItem = ctrlItem + resCtrl,
  kStaticTextDialogItem = statText,
  kEditTextDialogItem = editText,
  kUserDialogItem = userItem,
};

enum { kStdOkItemIndex = 1, kStdCancelItemIndex = 2 };

enum { errItemNotControl = -30596 };

// ---- making and disposing ----
// 'DLOG' dialogID: bounds, procID, visible, goAway, refCon, item list id, title, position
// (0 none, 0x280A centred on the main screen, 0x300A alert position on the main screen).
TL_API DialogRef GetNewDialog(SInt16 dialogID, void* dStorage, WindowRef behind);
// `items` is a 'DITL' list in a handle; the dialog keeps it and disposes of it with itself.
TL_API DialogRef NewColorDialog(void* dStorage, const Rect* boundsRect, ConstStr255Param title, Boolean visible,
                                SInt16 procID, WindowRef behind, Boolean goAwayFlag, SInt32 refCon, Handle items);
TL_API DialogRef NewDialog(void* dStorage, const Rect* boundsRect, ConstStr255Param title, Boolean visible,
                           SInt16 procID, WindowRef behind, Boolean goAwayFlag, SInt32 refCon, Handle items);
TL_API void DisposeDialog(DialogRef theDialog);

TL_API WindowRef GetDialogWindow(DialogRef dialog);
TL_API DialogRef GetDialogFromWindow(WindowRef window);
TL_API CGrafPtr GetDialogPort(DialogRef dialog);
TL_API void SetPortDialogPort(DialogRef dialog);
TL_API Boolean IsDialogWindow(WindowRef window);  // not a Toolbox call: a dialog's window

// ---- items ----
TL_API DialogItemIndex CountDITL(DialogRef theDialog);
// Out arguments may be null; an item that does not exist answers kind 0, a null handle and an
// empty rectangle.
// Adds the items of a 'DITL' list handle (the caller's) after the dialog's own: over them
// (overlayDITL), to the right of the port (appendDITLRight) or below it (appendDITLBottom).
// Nothing is added from a damaged list.
typedef SInt16 DITLMethod;
enum { overlayDITL = 0, appendDITLRight = 1, appendDITLBottom = 2 };
TL_API void AppendDITL(DialogRef theDialog, Handle theHandle, DITLMethod method);
TL_API void GetDialogItem(DialogRef theDialog, DialogItemIndex itemNo, DialogItemType* itemType, Handle* item,
                          Rect* box);
TL_API void SetDialogItem(DialogRef theDialog, DialogItemIndex itemNo, DialogItemType itemType, Handle item,
                          const Rect* box);
TL_API OSErr GetDialogItemAsControl(DialogRef inDialog, SInt16 inItemNo, ControlRef* outControl);
TL_API void GetDialogItemText(Handle item, Str255 text);
TL_API void SetDialogItemText(Handle item, ConstStr255Param text);
TL_API void SelectDialogItemText(DialogRef theDialog, DialogItemIndex itemNo, SInt16 strtSel, SInt16 endSel);
TL_API void HideDialogItem(DialogRef theDialog, DialogItemIndex itemNo);
TL_API void ShowDialogItem(DialogRef theDialog, DialogItemIndex itemNo);
// The 0-based index of the item whose rectangle holds the local point, or -1.
TL_API DialogItemIndex FindDialogItem(DialogRef theDialog, Point thePt);
TL_API OSErr SetDialogDefaultItem(DialogRef theDialog, DialogItemIndex newItem);
TL_API OSErr SetDialogCancelItem(DialogRef theDialog, DialogItemIndex newItem);
TL_API DialogItemIndex GetDialogDefaultItem(DialogRef dialog);
TL_API DialogItemIndex GetDialogCancelItem(DialogRef dialog);
TL_API DialogItemIndex GetDialogKeyboardFocusItem(DialogRef dialog);
TL_API OSErr SetDialogTracksCursor(DialogRef theDialog, Boolean tracks);
TL_API void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
                      ConstStr255Param param3);

// ---- drawing and the modal loop ----
TL_API void DrawDialog(DialogRef theDialog);
TL_API void UpdateDialog(DialogRef theDialog, RgnHandle updateRgn);
// The front dialog (the first dialog of the window list) runs; itemHit gets the person's choice.
TL_API void ModalDialog(ModalFilterUPP modalFilter, DialogItemIndex* itemHit);

// ---- alerts from 'ALRT' resources (bounds, item list id, stages: item 2 is the default when
// bit 3 of stage 1, the low nibble, is set) ----
TL_API DialogItemIndex Alert(SInt16 alertID, ModalFilterUPP modalFilter);
TL_API DialogItemIndex StopAlert(SInt16 alertID, ModalFilterUPP modalFilter);
TL_API DialogItemIndex NoteAlert(SInt16 alertID, ModalFilterUPP modalFilter);
TL_API DialogItemIndex CautionAlert(SInt16 alertID, ModalFilterUPP modalFilter);

// ---- the standard alert ----
typedef SInt16 AlertType;
enum { kAlertStopAlert = 0, kAlertNoteAlert = 1, kAlertCautionAlert = 2, kAlertPlainAlert = 3 };
enum {
  kAlertStdAlertOKButton = 1,
  kAlertStdAlertCancelButton = 2,
  kAlertStdAlertOtherButton = 3,
  kAlertStdAlertHelpButton = 4,
};
enum { kWindowDefaultPosition = 0, kWindowAlertPositionOnMainScreen = 0x300A };
// Button texts: a null text means no such button; this value the standard text ("OK", "Cancel",
// "Don't Save").
#define kAlertDefaultOKText ((ConstStringPtr)-1)
#define kAlertDefaultCancelText ((ConstStringPtr)-1)
#define kAlertDefaultOtherText ((ConstStringPtr)-1)

#pragma pack(push, 2)
struct AlertStdAlertParamRec {
  Boolean movable;
  Boolean helpButton;
  ModalFilterUPP filterProc;
  ConstStringPtr defaultText;
  ConstStringPtr cancelText;
  ConstStringPtr otherText;
  SInt16 defaultButton;
  SInt16 cancelButton;
  UInt16 position;
};
typedef struct AlertStdAlertParamRec AlertStdAlertParamRec;
typedef AlertStdAlertParamRec* AlertStdAlertParamPtr;
#pragma pack(pop)
static_assert(sizeof(AlertStdAlertParamRec) == 24, "AlertStdAlertParamRec");

// Without params: one "OK" button, the default. outItemHit may be null.
TL_API OSErr StandardAlert(AlertType inAlertType, ConstStr255Param inError, ConstStr255Param inExplanation,
                           const AlertStdAlertParamRec* inAlertParam, SInt16* outItemHit);

// ---- a person's answer (not part of the Toolbox): the host runner's actions and tests queue it ----
// The next alert answers this item.
TL_API void TLAlert_QueueAnswer(SInt16 item);
