// Dialog Manager stand-in: dialogs from 'DLOG' and 'DITL', items, the scripted modal loop, and
// the alerts (Dialogs.h).
#include "Dialogs.h"

#include <cctype>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "CallLog.h"
#include "MacOSTesting.h"
#include "QuickDrawInternal.h"
#include "ResourceFormat.h"
#include "Resources.h"
#include "ResourcesInternal.h"
#include "WindowsInternal.h"

namespace {

using tlwin::PText;
using tlwin::ToPString;

// One item as read from a 'DITL', before AddItems makes its control or text handle. Which of fText
// and fResID is filled depends on the kind.
struct CParsedItem {
  UInt8 fKind = 0;
  Rect fBox{};
  std::string fText;  // text items and control titles
  SInt16 fResID = 0;  // 'CNTL', 'ICON' or 'PICT' id
};

// Reads a 'DITL' list; false when a count or length runs past the bytes.
bool ParseItemList(const uint8_t* p, size_t size, std::vector<CParsedItem>* items) {
  items->clear();
  if (size < 2) return false;
  // The list stores its count less one: 2 means three items, and 0xFFFF wraps to 0 for an empty
  // list.
  const size_t count = (static_cast<size_t>(tlres::Get16(p)) + 1) & 0xFFFF;  // 0xFFFF: no items
  size_t at = 2;
  for (size_t i = 0; i < count; ++i) {
    // An item starts with 14 bytes: four that are skipped, eight of box, one of kind and one of
    // data length. The subtraction cannot wrap, because at never passes size.
    if (size - at < 14) return false;
    CParsedItem item;
    item.fBox = Rect{static_cast<short>(tlres::Get16(p + at + 4)), static_cast<short>(tlres::Get16(p + at + 6)),
                     static_cast<short>(tlres::Get16(p + at + 8)), static_cast<short>(tlres::Get16(p + at + 10))};
    item.fKind = p[at + 12];
    const size_t length = p[at + 13];
    at += 14;
    if (size - at < length) return false;
    // The top bit of the kind is a flag, not part of the type, so it is masked off for comparing
    // but kept in fKind.
    const UInt8 base = item.fKind & 0x7F;
    if (base == kResourceControlDialogItem || base == iconItem || base == picItem) {
      if (length < 2) return false;
      item.fResID = static_cast<SInt16>(tlres::Get16(p + at));
    } else {
      item.fText.assign(reinterpret_cast<const char*>(p + at), length);
    }
    // Item data is padded to an even length: 5 bytes of text advance by 6.
    at += length + (length & 1);
    if (at > size) at = size;  // the pad byte of the last item may be missing
    items->push_back(std::move(item));
  }
  return true;
}

// One scripted step for ModalDialog: either text to put into item fItem, or, with fTyping false,
// the item number to report as hit.
struct CAnswer {
  bool fTyping = false;
  DialogItemIndex fItem = 0;
  std::string fText;
};

// State shared by all dialogs and alerts. Dialog answers and alert answers wait in separate
// queues, and the two reset functions clear separate parts: TLDlg_Reset takes fAnswers, fCancelled
// and fParams, TLAlert_Reset the rest.
struct CDialogState {
  std::deque<CAnswer> fAnswers;
  long fCancelled = 0;
  std::string fParams[4];
  std::deque<SInt16> fAlertAnswers;
  std::vector<TLAlertRecord> fAlerts;
};

CDialogState& S() {
  static CDialogState state;
  return state;
}

// Checks the reference against the live windows before it is used as a dialog. The public calls go
// through here and must test the result for null.
OpaqueDialogPtr* D(DialogRef dialog) { return tlwin::AsDialog(tlwin::Live(reinterpret_cast<WindowRef>(dialog))); }

// Item numbers start at 1, so item 3 is fItems[2]. The pointer goes into the vector and must not
// be kept across AddItems, which can move the elements.
CDialogItem* ItemOf(OpaqueDialogPtr* d, DialogItemIndex itemNo) {
  if (!d || itemNo < 1 || static_cast<size_t>(itemNo) > d->fItems.size()) return nullptr;
  return &d->fItems[static_cast<size_t>(itemNo - 1)];
}

std::string HandleText(Handle h) {
  if (!h || !TLMem_IsHandle(h) || !*h) return std::string();
  const Size n = GetHandleSize(h);
  // Cut to 255 bytes, the most a Str255 can hold.
  return std::string(*h, static_cast<size_t>(n > 255 ? 255 : n));
}

bool SetHandleText(Handle h, const std::string& text) {
  if (!h || !TLMem_IsHandle(h)) return false;
  // Resizing can move the block, so *h is read only afterwards, and only once MemError shows that
  // the new size was granted.
  SetHandleSize(h, static_cast<Size>(text.size()));
  if (MemError() != noErr) return false;
  if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  return true;
}

// Replaces ^0 to ^3 by the ParamText strings: with "Notes" as the first, "Save ^0?" becomes "Save
// Notes?". Inserted text is not scanned again, and a ^ before anything else stays as it is. The
// result is cut to 255 bytes.
std::string WithParams(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
      out += S().fParams[text[i + 1] - '0'];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out.size() > 255 ? out.substr(0, 255) : out;
}

WindowClass ClassOfDialogProc(SInt16 procID) {
  switch (procID) {
    case dBoxProc: return kModalWindowClass;
    case plainDBox:
    case altDBoxProc: return kPlainWindowClass;
    case movableDBoxProc: return kMovableModalWindowClass;
    // 1984 to 1999, both ends included, are floating windows; an ID not matched above is a
    // document window.
    default: return procID >= 1984 && procID <= 1999 ? kFloatingWindowClass : kDocumentWindowClass;
  }
}

// Makes the dialog's items of a parsed list, their boxes moved by (dh, dv), after those it has.
void AddItems(OpaqueDialogPtr* d, const std::vector<CParsedItem>& parsed, short dh, short dv) {
  d->fItems.reserve(d->fItems.size() + parsed.size());  // no item made below is then lost to a list that cannot grow
  for (CParsedItem p : parsed) {
    // p is a copy, so moving its box leaves the caller's parsed list alone. The move comes before
    // the control is made, which takes its bounds from the same box.
    OffsetRect(&p.fBox, dh, dv);
    CDialogItem item;
    item.fKind = p.fKind;
    item.fBox = p.fBox;
    const UInt8 base = p.fKind & 0x7F;
    Str255 text;
    ToPString(p.fText, text);
    if (base >= kButtonDialogItem && base <= kRadioButtonDialogItem) {
      // The kind also gives the control's procID, counted from ctrlItem: a button gives 0, a check
      // box 1 and a radio button 2.
      item.fHandle = reinterpret_cast<Handle>(
          NewControl(d, &p.fBox, text, true, 0, 0, 1, static_cast<SInt16>(base - ctrlItem), 0));
    } else if (base == kResourceControlDialogItem) {
      // If the 'CNTL' cannot be had, the item is still added with a null handle, so that the items
      // after it keep their numbers. Otherwise the box from the item list replaces the control's
      // own bounds.
      ControlRef c = GetNewControl(p.fResID, d);
      if (c) SetControlBounds(c, &p.fBox);
      item.fHandle = reinterpret_cast<Handle>(c);
    } else if (base == statText || base == editText) {
      item.fHandle = NewHandle(static_cast<Size>(p.fText.size()));
      if (item.fHandle) {
        if (!p.fText.empty()) std::memcpy(*item.fHandle, p.fText.data(), p.fText.size());
        // Marks the handle as made here, so that DisposeItems and SetDialogItem know to dispose of
        // it. Control handles never get this mark.
        item.fOwnsText = true;
      }
      // The first editable text takes the keyboard focus, unless an earlier item list already gave
      // it away. The item is not yet in the list, hence size() + 1 for its number.
      if (base == editText && d->fFocus == 0) d->fFocus = static_cast<DialogItemIndex>(d->fItems.size() + 1);
    }
    d->fItems.push_back(item);
  }
}

// Makes the window first and its items second, because controls need a window to belong to. On
// success the dialog owns the items handle; on a null result the handle is still the caller's,
// which GetNewDialog relies on.
DialogRef Create(const Rect& bounds, const std::string& title, bool visible, SInt16 procID, WindowRef behind,
                 SInt32 refCon, Handle items) {
  std::vector<CParsedItem> parsed;
  if (!items || !TLMem_IsHandle(items) || !*items ||
      !ParseItemList(reinterpret_cast<const uint8_t*>(*items), static_cast<size_t>(GetHandleSize(items)), &parsed))
    return nullptr;
  auto made = std::make_unique<OpaqueDialogPtr>();
  OpaqueDialogPtr* d = made.get();
  d->fIsDialog = true;
  d->fKind = kDialogWindowKind;
  d->fClass = ClassOfDialogProc(procID);
  d->fHasTitleBar = d->fClass == kMovableModalWindowClass || d->fClass == kDocumentWindowClass ||
                    d->fClass == kFloatingWindowClass;
  d->fTitle = title;
  d->fRefCon = refCon;
  // Until Insert succeeds, made still owns the object and frees it on this return.
  if (!tlwin::Insert(d, behind == nullptr, bounds)) return nullptr;
  made.release();  // the window list's now
  // A null behind was already passed to Insert as its flag, and -1 asks for no move. Another value
  // is used only if it names a live window.
  if (behind && behind != reinterpret_cast<WindowRef>(-1) && tlwin::Live(behind)) SendBehind(d, behind);
  d->fItemList = items;
  // A dialog that cannot be made whole goes again, leaving the item list to the caller.
  struct SUnmade {
    OpaqueDialogPtr* fDialog;
    ~SUnmade() {
      if (!fDialog) return;
      // Cleared before DisposeWindow so that the caller's item list is not disposed of along with
      // the dialog.
      fDialog->fItemList = nullptr;
      DisposeWindow(fDialog);
    }
  } unmade{d};
  AddItems(d, parsed, 0, 0);
  // Disarms the guard: from here on leaving the function no longer takes the dialog down.
  unmade.fDialog = nullptr;
  if (visible) ShowWindow(d);
  // The cast to WindowRef comes first because D reads a DialogRef back as a WindowRef; both must
  // hold the same address.
  return reinterpret_cast<DialogRef>(static_cast<WindowRef>(d));
}

// The dialog ModalDialog runs: the frontmost visible dialog, else the frontmost dialog.
OpaqueDialogPtr* FrontDialog() {
  OpaqueDialogPtr* hidden = nullptr;
  for (WindowRef w : tlwin::List())
    if (OpaqueDialogPtr* d = tlwin::AsDialog(w)) {
      if (w->fVisible) return d;
      if (!hidden) hidden = d;
    }
  return hidden;
}

// What a cancelled dialog answers.
DialogItemIndex CancelAnswer(OpaqueDialogPtr* d) {
  if (d->fCancel > 0) return d->fCancel;
  for (size_t i = 0; i < d->fItems.size(); ++i) {
    const CDialogItem& item = d->fItems[i];
    if ((item.fKind & 0x7F) == kButtonDialogItem && TLCtl_IsControl(item.fHandle)) {
      Str255 title;
      GetControlTitle(reinterpret_cast<ControlRef>(item.fHandle), title);
      std::string t = PText(title);
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (t == "cancel") return static_cast<DialogItemIndex>(i + 1);
    }
  }
  return 1;
}

EventRecord NullEvent() {
  EventRecord e{};
  e.what = nullEvent;
  e.when = TickCount();
  GetMouse(&e.where);
  // GetMouse answers in the current port's local coordinates, while an event record carries global
  // ones.
  LocalToGlobal(&e.where);
  e.modifiers = static_cast<UInt16>(GetCurrentKeyModifiers());
  return e;
}

// Takes the oldest queued alert answer, or returns fallback when none is queued. The number is not
// checked against the alert's buttons.
SInt16 NextAlertAnswer(SInt16 fallback) {
  if (S().fAlertAnswers.empty()) return fallback;
  const SInt16 item = S().fAlertAnswers.front();
  S().fAlertAnswers.pop_front();
  return item;
}

// Shows nothing: it reads the alert's texts and buttons from its resources, stores them as a
// record for TLAlert_Get and returns the scripted answer. A missing or malformed 'ALRT' or 'DITL'
// gives -1, with the call logged but no record made and no answer used up.
DialogItemIndex RunResourceAlert(SInt16 alertID, AlertType type, const char* call) {
  tlcalls::Record(call, std::to_string(alertID));
  std::vector<uint8_t> alrt, ditl;
  if (!tlresmgr::Peek('ALRT', alertID, &alrt) || alrt.size() < 12) return -1;
  const SInt16 itemsID = static_cast<SInt16>(tlres::Get16(alrt.data() + 8));
  const UInt16 stages = tlres::Get16(alrt.data() + 10);
  std::vector<CParsedItem> items;
  if (!tlresmgr::Peek('DITL', itemsID, &ditl) || !ParseItemList(ditl.data(), ditl.size(), &items)) return -1;
  TLAlertRecord r{};
  r.fAlertType = type;
  r.fAlertID = alertID;
  int texts = 0, buttons = 0;
  for (const CParsedItem& item : items) {
    const UInt8 base = item.fKind & 0x7F;
    if (base == statText || base == editText) {
      ++texts;
      // The first two text items become message and explanation, with ^0 to ^3 filled in; button
      // titles are taken as they stand. Further texts, and buttons after the third, are left out.
      if (texts == 1) ToPString(WithParams(item.fText), r.fMessage);
      if (texts == 2) ToPString(WithParams(item.fText), r.fExplanation);
    } else if (base == kButtonDialogItem) {
      ++buttons;
      if (buttons == 1) ToPString(item.fText, r.fDefaultText);
      if (buttons == 2) ToPString(item.fText, r.fCancelText);
      if (buttons == 3) ToPString(item.fText, r.fOtherText);
    }
  }
  // Bit 3 of the stages word picks the default button: set means item 2, clear means item 1.
  r.fDefaultButton = (stages & 0x8) ? 2 : 1;
  // The position word is optional: a 12-byte 'ALRT' ends before it and counts as position 0.
  r.fPosition = alrt.size() >= 14 ? tlres::Get16(alrt.data() + 12) : 0;
  r.fItemHit = NextAlertAnswer(r.fDefaultButton);
  S().fAlerts.push_back(r);
  return r.fItemHit;
}

}  // namespace

// ---- internal ----

void tldlg::DisposeItems(OpaqueDialogPtr* d) {
  for (CDialogItem& item : d->fItems)
    if (item.fOwnsText && item.fHandle) DisposeHandle(item.fHandle);
  d->fItems.clear();
  if (d->fItemList) DisposeHandle(d->fItemList);
  d->fItemList = nullptr;
}

// ---- making and disposing ----

DialogRef GetNewDialog(SInt16 dialogID, void*, WindowRef behind) {
  tlcalls::Record("GetNewDialog", std::to_string(dialogID));
  std::vector<uint8_t> dlog, ditl;
  if (!tlresmgr::Peek('DLOG', dialogID, &dlog)) return nullptr;
  const uint8_t* p = dlog.data();
  const size_t size = dlog.size();
  // size is tested first because size - 21 would wrap on a shorter resource.
  if (size < 21 || p[20] > size - 21) return nullptr;  // bounds ... item list id, then the title
  const Rect bounds{static_cast<short>(tlres::Get16(p)), static_cast<short>(tlres::Get16(p + 2)),
                    static_cast<short>(tlres::Get16(p + 4)), static_cast<short>(tlres::Get16(p + 6))};
  const SInt16 procID = static_cast<SInt16>(tlres::Get16(p + 8));
  const bool visible = p[10] != 0;
  const SInt32 refCon = static_cast<SInt32>(tlres::Get32(p + 14));
  const SInt16 itemsID = static_cast<SInt16>(tlres::Get16(p + 18));
  const std::string title(reinterpret_cast<const char*>(p + 21), p[20]);
  size_t at = 21 + p[20];
  // The position word starts at an even offset: a 4-byte title ends at 25, so the word is read at
  // 26. A resource that ends before it counts as position 0.
  at += at & 1;
  const UInt16 position = size >= at + 2 ? tlres::Get16(p + at) : 0;
  if (!tlresmgr::Peek('DITL', itemsID, &ditl)) return nullptr;
  Handle items = nullptr;
  // The dialog will own and dispose of its item list, so it gets a handle of its own, copied from
  // the resource bytes.
  if (PtrToHand(ditl.data(), &items, static_cast<long>(ditl.size())) != noErr) return nullptr;
  // The dialog's once it is made; disposed of otherwise, also when an exception leaves Create.
  std::unique_ptr<Ptr, void (*)(Handle)> ownItems(items, DisposeHandle);
  // Made hidden whatever the resource says, so that the window is moved to its place before it is
  // first shown.
  DialogRef dialog = Create(bounds, title, false, procID, behind, refCon, items);
  if (!dialog) return nullptr;
  ownItems.release();
  if (position == 0x280A || position == 0x300A) {  // centred, or in alert position, on the main screen
    const Rect screen = tlqd::ScreenRect();
    const short menuBar = tlqd::MenuBarHeight();
    const short w = static_cast<short>(bounds.right - bounds.left), h = static_cast<short>(bounds.bottom - bounds.top);
    const short left = static_cast<short>((screen.right - w) / 2);
    const short room = static_cast<short>(screen.bottom - menuBar - h);
    // With a screen 768 high, a menu bar of 20 and a dialog of 200, room is 548: alert position
    // gives 20 + 109 = 129, centred gives 20 + 274 = 294. The next line keeps an alert at least 10
    // below the menu bar.
    short top = static_cast<short>(position == 0x300A ? menuBar + room / 5 : menuBar + room / 2);
    if (position == 0x300A && top < menuBar + 10) top = static_cast<short>(menuBar + 10);
    MoveWindow(GetDialogWindow(dialog), left, top, false);
  }
  if (visible) ShowWindow(GetDialogWindow(dialog));
  return dialog;
}

// The storage pointer and the go-away flag are ignored. The items handle passes to the dialog on
// success and stays with the caller when null is returned.
DialogRef NewColorDialog(void*, const Rect* boundsRect, ConstStr255Param title, Boolean visible, SInt16 procID,
                         WindowRef behind, Boolean, SInt32 refCon, Handle items) {
  tlcalls::Record("NewColorDialog", PText(title));
  if (!boundsRect) return nullptr;
  return Create(*boundsRect, PText(title), visible != 0, procID, behind, refCon, items);
}

DialogRef NewDialog(void* dStorage, const Rect* boundsRect, ConstStr255Param title, Boolean visible, SInt16 procID,
                    WindowRef behind, Boolean goAwayFlag, SInt32 refCon, Handle items) {
  return NewColorDialog(dStorage, boundsRect, title, visible, procID, behind, goAwayFlag, refCon, items);
}

void DisposeDialog(DialogRef theDialog) {
  if (OpaqueDialogPtr* d = D(theDialog)) {
    // The title is logged before the window goes, since d must not be used after DisposeWindow.
    tlcalls::Record("DisposeDialog", d->fTitle);
    DisposeWindow(d);
  }
}

WindowRef GetDialogWindow(DialogRef dialog) { return D(dialog); }

DialogRef GetDialogFromWindow(WindowRef window) {
  OpaqueDialogPtr* d = tlwin::AsDialog(tlwin::Live(window));
  return d ? reinterpret_cast<DialogRef>(static_cast<WindowRef>(d)) : nullptr;
}

CGrafPtr GetDialogPort(DialogRef dialog) {
  OpaqueDialogPtr* d = D(dialog);
  return d ? &d->fPort : nullptr;
}

void SetPortDialogPort(DialogRef dialog) {
  if (OpaqueDialogPtr* d = D(dialog)) SetPort(&d->fPort);
}

Boolean IsDialogWindow(WindowRef window) { return tlwin::AsDialog(tlwin::Live(window)) != nullptr; }

// ---- items ----

DialogItemIndex CountDITL(DialogRef theDialog) {
  OpaqueDialogPtr* d = D(theDialog);
  return d ? static_cast<DialogItemIndex>(d->fItems.size()) : 0;
}

// Adds items after the existing ones, numbered on from them. The handle is only read and stays the
// caller's. A malformed list adds nothing and is not logged.
void AppendDITL(DialogRef theDialog, Handle theHandle, DITLMethod method) {
  OpaqueDialogPtr* d = D(theDialog);
  std::vector<CParsedItem> parsed;
  if (!d || !theHandle || !TLMem_IsHandle(theHandle) || !*theHandle ||
      !ParseItemList(reinterpret_cast<const uint8_t*>(*theHandle), static_cast<size_t>(GetHandleSize(theHandle)),
                     &parsed))
    return;
  tlcalls::Record("AppendDITL", std::to_string(parsed.size()));
  const Rect& port = d->fPort.portRect;
  // Appending to the right moves the new boxes by the port's right edge, and to the bottom by its
  // bottom edge: in a port 300 wide, left 10 becomes 310. Other methods leave the boxes where they
  // are. The window is not enlarged here.
  AddItems(d, parsed, method == appendDITLRight ? port.right : 0, method == appendDITLBottom ? port.bottom : 0);
}

// Null output pointers are skipped. For a missing dialog or item the others are still written,
// with 0, a null handle and an empty box.
void GetDialogItem(DialogRef theDialog, DialogItemIndex itemNo, DialogItemType* itemType, Handle* item, Rect* box) {
  CDialogItem* it = ItemOf(D(theDialog), itemNo);
  if (itemType) *itemType = it ? it->fKind : 0;
  if (item) *item = it ? it->fHandle : nullptr;
  if (box) *box = it ? it->fBox : Rect{0, 0, 0, 0};
}

void SetDialogItem(DialogRef theDialog, DialogItemIndex itemNo, DialogItemType itemType, Handle item, const Rect* box) {
  CDialogItem* it = ItemOf(D(theDialog), itemNo);
  if (!it) return;
  // The old handle goes only if the dialog made it and the caller is not passing the same one
  // back, which would leave the item with a disposed handle.
  if (it->fOwnsText && it->fHandle && it->fHandle != item) DisposeHandle(it->fHandle);
  it->fKind = static_cast<UInt8>(itemType);
  it->fHandle = item;
  it->fOwnsText = false;
  if (box) it->fBox = *box;
}

OSErr GetDialogItemAsControl(DialogRef inDialog, SInt16 inItemNo, ControlRef* outControl) {
  if (!outControl) return paramErr;
  *outControl = nullptr;
  // A missing dialog, a missing item and an item that is no control all give errItemNotControl,
  // with the output already set to null.
  CDialogItem* it = ItemOf(D(inDialog), inItemNo);
  if (!it || !TLCtl_IsControl(it->fHandle)) return errItemNotControl;
  *outControl = reinterpret_cast<ControlRef>(it->fHandle);
  return noErr;
}

void GetDialogItemText(Handle item, Str255 text) {
  if (!text) return;
  // GetDialogItem hands out controls and text blocks alike as a Handle, so the kind must be found
  // out here: a control gives its title, a text handle its bytes.
  if (TLCtl_IsControl(item))
    GetControlTitle(reinterpret_cast<ControlRef>(item), text);
  else
    ToPString(HandleText(item), text);
}

void SetDialogItemText(Handle item, ConstStr255Param text) {
  const std::string s = PText(text);
  tlcalls::Record("SetDialogItemText", s);
  if (TLCtl_IsControl(item))
    SetControlTitle(reinterpret_cast<ControlRef>(item), text);
  else
    SetHandleText(item, s);
}

// Only moves the keyboard focus, and only to an editable text item; the selection range is
// ignored.
void SelectDialogItemText(DialogRef theDialog, DialogItemIndex itemNo, SInt16, SInt16) {
  OpaqueDialogPtr* d = D(theDialog);
  if (d && ItemOf(d, itemNo) && (ItemOf(d, itemNo)->fKind & 0x7F) == editText) d->fFocus = itemNo;
}

void HideDialogItem(DialogRef theDialog, DialogItemIndex itemNo) {
  CDialogItem* it = ItemOf(D(theDialog), itemNo);
  if (!it) return;
  // The flag is what makes FindDialogItem pass over the item; a control must be hidden as well to
  // stay out of the drawing.
  it->fHidden = true;
  if (TLCtl_IsControl(it->fHandle)) HideControl(reinterpret_cast<ControlRef>(it->fHandle));
}

void ShowDialogItem(DialogRef theDialog, DialogItemIndex itemNo) {
  CDialogItem* it = ItemOf(D(theDialog), itemNo);
  if (!it) return;
  it->fHidden = false;
  if (TLCtl_IsControl(it->fHandle)) ShowControl(reinterpret_cast<ControlRef>(it->fHandle));
}

// Returns the index counted from 0, one less than the item number: a point in item 3 gives 2.
// Hidden items are skipped, the lowest item wins where boxes overlap, and -1 means no hit.
DialogItemIndex FindDialogItem(DialogRef theDialog, Point thePt) {
  OpaqueDialogPtr* d = D(theDialog);
  if (!d) return -1;
  for (size_t i = 0; i < d->fItems.size(); ++i)
    if (!d->fItems[i].fHidden && PtInRect(thePt, &d->fItems[i].fBox)) return static_cast<DialogItemIndex>(i);
  return -1;
}

OSErr SetDialogDefaultItem(DialogRef theDialog, DialogItemIndex newItem) {
  OpaqueDialogPtr* d = D(theDialog);
  if (!d) return paramErr;
  d->fDefault = newItem;
  return noErr;
}

OSErr SetDialogCancelItem(DialogRef theDialog, DialogItemIndex newItem) {
  OpaqueDialogPtr* d = D(theDialog);
  if (!d) return paramErr;
  // Stored without a check against the items. With 0 or less, CancelAnswer goes back to looking
  // for a button by its title.
  d->fCancel = newItem;
  return noErr;
}

DialogItemIndex GetDialogDefaultItem(DialogRef dialog) {
  OpaqueDialogPtr* d = D(dialog);
  return d ? d->fDefault : 0;
}

DialogItemIndex GetDialogCancelItem(DialogRef dialog) {
  OpaqueDialogPtr* d = D(dialog);
  return d ? d->fCancel : 0;
}

DialogItemIndex GetDialogKeyboardFocusItem(DialogRef dialog) {
  OpaqueDialogPtr* d = D(dialog);
  return d ? d->fFocus : 0;
}

OSErr SetDialogTracksCursor(DialogRef theDialog, Boolean) {
  return D(theDialog) ? static_cast<OSErr>(noErr) : static_cast<OSErr>(paramErr);
}

void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2, ConstStr255Param param3) {
  ConstStr255Param params[4] = {param0, param1, param2, param3};
  // A null parameter keeps the string set before, while an empty one clears it. The strings last
  // until they are replaced or TLDlg_Reset runs.
  for (int i = 0; i < 4; ++i)
    if (params[i]) S().fParams[i] = PText(params[i]);
}

// ---- drawing and the modal loop ----

void DrawDialog(DialogRef theDialog) {
  OpaqueDialogPtr* d = D(theDialog);
  if (!d) return;
  tlcalls::Record("DrawDialog", d->fTitle);
  DrawControls(d);
}

// The region is ignored: the controls are all drawn again, just as in DrawDialog.
void UpdateDialog(DialogRef theDialog, RgnHandle) {
  OpaqueDialogPtr* d = D(theDialog);
  if (!d) return;
  tlcalls::Record("UpdateDialog", d->fTitle);
  DrawControls(d);
}

// Returns at once instead of waiting for the user. The filter is asked first, then the queued
// typing is applied, then one queued answer is taken. With no answer left, the dialog counts as
// cancelled, so a loop that ends on its cancel item can still finish.
void ModalDialog(ModalFilterUPP modalFilter, DialogItemIndex* itemHit) {
  OpaqueDialogPtr* d = FrontDialog();
  tlcalls::Record("ModalDialog", d ? d->fTitle : std::string());
  DialogItemIndex hit = 0;
  if (d && modalFilter) {
    EventRecord e = NullEvent();
    DialogItemIndex item = 0;
    // The filter sees one null event. If it returns true, its item is the result and the queued
    // typing and answers stay for a later call.
    if (modalFilter(reinterpret_cast<DialogRef>(static_cast<WindowRef>(d)), &e, &item)) {
      if (itemHit) *itemHit = item;
      return;
    }
  }
  auto& answers = S().fAnswers;
  // Applies typing only up to the next answer; typing queued after that answer waits for the next
  // call. Typing for an item that does not exist is dropped.
  while (!answers.empty() && answers.front().fTyping) {
    const CAnswer& typing = answers.front();
    if (CDialogItem* it = ItemOf(d, typing.fItem)) {
      Str255 text;
      ToPString(typing.fText, text);
      SetDialogItemText(it->fHandle, text);
    }
    answers.pop_front();
  }
  if (!answers.empty()) {
    hit = answers.front().fItem;
    answers.pop_front();
  } else {
    ++S().fCancelled;
    // With no dialog open the hit is 0, though the call still counts as cancelled.
    hit = d ? CancelAnswer(d) : 0;
  }
  if (itemHit) *itemHit = hit;
}

// ---- alerts ----

DialogItemIndex Alert(SInt16 alertID, ModalFilterUPP) { return RunResourceAlert(alertID, kAlertPlainAlert, "Alert"); }
DialogItemIndex StopAlert(SInt16 alertID, ModalFilterUPP) {
  return RunResourceAlert(alertID, kAlertStopAlert, "StopAlert");
}
DialogItemIndex NoteAlert(SInt16 alertID, ModalFilterUPP) {
  return RunResourceAlert(alertID, kAlertNoteAlert, "NoteAlert");
}
DialogItemIndex CautionAlert(SInt16 alertID, ModalFilterUPP) {
  return RunResourceAlert(alertID, kAlertCautionAlert, "CautionAlert");
}

OSErr StandardAlert(AlertType inAlertType, ConstStr255Param inError, ConstStr255Param inExplanation,
                    const AlertStdAlertParamRec* inAlertParam, SInt16* outItemHit) {
  TLAlertRecord r{};
  r.fAlertType = inAlertType;
  ToPString(PText(inError), r.fMessage);
  ToPString(PText(inExplanation), r.fExplanation);
  auto text = [](ConstStringPtr given, const char* standard, Str255 out) {
    // A pointer value of -1 asks for the standard button title, so it must be compared before
    // anything reads through it.
    if (given == reinterpret_cast<ConstStringPtr>(-1))
      ToPString(standard, out);
    else
      ToPString(PText(given), out);
  };
  if (inAlertParam) {
    text(inAlertParam->defaultText, "OK", r.fDefaultText);
    text(inAlertParam->cancelText, "Cancel", r.fCancelText);
    text(inAlertParam->otherText, "Don't Save", r.fOtherText);
    r.fDefaultButton =
        inAlertParam->defaultButton > 0 ? inAlertParam->defaultButton : static_cast<SInt16>(kAlertStdAlertOKButton);
    r.fCancelButton = inAlertParam->cancelButton;
    r.fMovable = inAlertParam->movable;
    r.fHelpButton = inAlertParam->helpButton;
    r.fPosition = inAlertParam->position;
  } else {
    // Without parameters there is only an OK button; the other titles keep the empty value from
    // r{}.
    ToPString("OK", r.fDefaultText);
    r.fDefaultButton = kAlertStdAlertOKButton;
  }
  r.fItemHit = NextAlertAnswer(r.fDefaultButton);
  tlcalls::Record("StandardAlert", std::to_string(inAlertType) + " " + PText(r.fMessage));
  S().fAlerts.push_back(r);
  if (outItemHit) *outItemHit = r.fItemHit;
  return noErr;
}

// ---- test controls ----

void TLDlg_QueueAnswer(DialogItemIndex item) { S().fAnswers.push_back(CAnswer{false, item, std::string()}); }

void TLDlg_QueueTyping(DialogItemIndex item, const char* text) {
  S().fAnswers.push_back(CAnswer{true, item, text ? std::string(text) : std::string()});
}

long TLDlg_PendingAnswers(void) {
  long n = 0;
  // Typing steps are not counted: after one typing and two answers this gives 2, the number of
  // ModalDialog calls that can still be answered from the queue.
  for (const CAnswer& a : S().fAnswers) n += a.fTyping ? 0 : 1;
  return n;
}

long TLDlg_CancelledCount(void) { return S().fCancelled; }

// Queued alert answers and recorded alerts are kept; TLAlert_Reset clears those.
void TLDlg_Reset(void) {
  S().fAnswers.clear();
  S().fCancelled = 0;
  for (std::string& p : S().fParams) p.clear();
}

void TLAlert_QueueAnswer(SInt16 item) { S().fAlertAnswers.push_back(item); }
long TLAlert_Count(void) { return static_cast<long>(S().fAlerts.size()); }

// Index 0 is the oldest alert since the last reset. On false the record is left untouched.
Boolean TLAlert_Get(long index, TLAlertRecord* record) {
  if (index < 0 || static_cast<size_t>(index) >= S().fAlerts.size() || !record) return false;
  *record = S().fAlerts[static_cast<size_t>(index)];
  return true;
}

void TLAlert_Reset(void) {
  S().fAlertAnswers.clear();
  S().fAlerts.clear();
}
