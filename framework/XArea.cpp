// The plug-in area base class: the host's area events turned into virtual operations, the bound
// database field, page switching, double clicks and invalidation in compositing windows.
#include "XArea.h"

#include <string.h>

#include "Events.h"
#include "FourD.h"
#include "FourDDialog.h"
#include "Resources.h"
#include "ScopeGuards.h"
#include "TextUtils.h"
#include "Windows.h"


namespace {

enum {
  kCompositingAttributeBit = 19,
  kStandaloneTitleList = 163,  // 'STR#': item 2 begins the titles of standalone windows
  kStandaloneTitleItem = 2,
  kDoubleClickSlop = 5,        // pixels
  kUpdateLoadsField = 2,       // an update event whose `when` is 2 reloads the bound field
  kNewRecordNumber = -3,       // the record number of a record not saved yet
};

// The leading \x08 is the length byte for the eight characters of __zone__. The hex escape ends
// there because an underscore is not a hex digit.
const unsigned char kZoneName[] = "\x08__zone__";

// A null source gives the empty string, and a source that is too long is cut to capacity - 1
// characters to leave room for the length byte. With a 32-byte Str31 as target, a 40-character
// name keeps its first 31.
void CopyPascal(ConstStr255Param from, unsigned char* to, size_t capacity) {
  size_t n = from ? from[0] : 0;
  if (n > capacity - 1) n = capacity - 1;
  to[0] = (unsigned char)n;
  if (n) memcpy(to + 1, from + 1, n);
}

// Appends to a Pascal string of `capacity` bytes; false (the string unchanged) when it would not fit.
bool AppendPascal(unsigned char* to, size_t capacity, const unsigned char* chars, size_t n) {
  // Tested before any byte is copied, so a refused append changes neither the characters nor the
  // length.
  if ((size_t)to[0] + n > capacity - 1) return false;
  memcpy(to + 1 + to[0], chars, n);
  to[0] = (unsigned char)(to[0] + n);
  return true;
}

// A host colour number into an RGB colour; a colour the host cannot give keeps the old one.
void RefreshColor(long color, RGBColor* rgb) {
  RGBColor value;
  if (FourD::GetRGBColor(color, &value) == noErr) *rgb = value;
}

inline short Distance(short a, short b) { return (short)(a > b ? a - b : b - a); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The bound field

long CheckDatabaseFieldForArea(short table, ConstStr255Param areaName, Str31 tableName, Str31 fieldName,
                               short* field, short* type) {
  tableName[0] = 0;
  fieldName[0] = 0;
  *field = 0;
  *type = (short)0xFFFF;
  if (table <= 0) return paramErr;
  Str255 name;
  long error = FourD::GetFileName(table, name);
  if (error != noErr) return error;
  // "[Table]Area_": a name that does not fit a string, or a field name longer than the 31
  // characters of a field, names no field.
  Str255 lookup = {0};
  Str31 ownName = {0};
  static const unsigned char kOpen = '[', kClose = ']', kMark = '_';
  // For table People and area Photo this builds "[People]Photo_": 1 + 6 + 1 + 5 + 1 = 14
  // characters. The chain stops at the first part that would push it past 255.
  if (!AppendPascal(lookup, sizeof lookup, &kOpen, 1) || !AppendPascal(lookup, sizeof lookup, name + 1, name[0]) ||
      !AppendPascal(lookup, sizeof lookup, &kClose, 1) ||
      !AppendPascal(lookup, sizeof lookup, areaName + 1, areaName[0]) ||
      !AppendPascal(lookup, sizeof lookup, &kMark, 1))
    return paramErr;
  // The mark takes one of the 31 characters, so an area name can have at most 30 to be bound to a
  // field.
  if (!AppendPascal(ownName, sizeof ownName, areaName + 1, areaName[0]) || !AppendPascal(ownName, sizeof ownName, &kMark, 1))
    return paramErr;
  short foundTable = 0, foundField = 0, foundType = 0;
  error = FourD::GetFileFieldNum(lookup, &foundTable, &foundField);
  if (error != noErr) return error;
  error = FourD::GetFieldType(table, foundField, &foundType);
  if (error != noErr) return error;
  *field = foundField;
  *type = foundType;
  // The outputs are filled only once every host call has succeeded. On each error path the field
  // number is therefore still 0, which is what InitArea tests.
  CopyPascal(name, tableName, sizeof(Str31));
  CopyPascal(ownName, fieldName, sizeof(Str31));
  return noErr;
}

// ---------------------------------------------------------------------------------------------
// Life

CXArea::CXArea() { memset(&fParams, 0, sizeof fParams); }

CXArea::~CXArea() {
  fPort = nullptr;
  fWindow = nullptr;
}

// Binding happens here, before any port or window is known. The returned error is not needed: a
// field number above 0 is the sign of success, and without it fField stays 0, which turns
// HandleDataFromField and HandleDataToField into no-ops.
void CXArea::InitArea(AreaParams* params) {
  fParams = *params;
  fFirstEventSeen = false;
  if (fParams.table > 0) {
    Str31 tableName, fieldName;
    short field = 0, type = 0;
    CheckDatabaseFieldForArea(fParams.table, fParams.name, tableName, fieldName, &field, &type);
    if (field > 0) {
      fTable = fParams.table;
      fField = field;
      fFieldType = type;
      CopyPascal(tableName, fTableName, sizeof fTableName);
      CopyPascal(fieldName, fFieldName, sizeof fFieldName);
    }
  }
  fInitProcess = FourD::CurrentProcess();
}

// Window and dialog are derived from the port in turn, so a null port leaves all three null.
// _SetAreaPage then does nothing and IsCompositingMode answers false.
void CXArea::InitAreaPort(GrafPtr port, Rect* rect) {
  fPort = port;
  fWindow = port ? GetWindowFromPort(port) : nullptr;
  fDialog = fWindow ? FourD::GetFourDDialogFromWindow(fWindow) : nullptr;
  SetupAreaRect(rect);

  // An area of the main process that stands for a window of its own.
  fInStandaloneWindow = false;
  // Hosts before 0x1100 are recognised by the external window flag, later ones by the area's
  // reserved name. EqualString ignores case here but respects diacritical marks.
  bool candidate = GetAreaProcess() == 1 &&
                   (FourD::HostVersion() < 0x1100 ? InExternalWindow() : EqualString(fParams.name, kZoneName, false, true));
  if (candidate && fWindow) {
    Str255 prefix, title;
    GetIndString(prefix, kStandaloneTitleList, kStandaloneTitleItem);
    GetWTitle(fWindow, title);
    // Shortening the title to the prefix's length turns the equality test into a "begins with"
    // test: prefix "Cam" against "Camera 1" compares "Cam" with "Cam". An empty prefix would match
    // every title, so it is excluded.
    if (prefix[0] > 0 && title[0] >= prefix[0]) {
      title[0] = prefix[0];
      fInStandaloneWindow = EqualString(title, prefix, false, true);
    }
  }
}

void CXArea::CloseArea() {}

// ---------------------------------------------------------------------------------------------
// The bound field

void CXArea::HandleDataFromField() {
  if (fField <= 0) return;
  long record = -1;
  FourD::RecordNumber(fTable, &record);
  // Loads only when the record has changed, so repeated calls on one record are cheap. Unsaved
  // records all share the number -3, so equality proves nothing for them and they load every time.
  // The initial fLastRecordNum of -1 means that a record number of -1 loads nothing.
  if (record != fLastRecordNum || record == kNewRecordNumber) {
    // Stored before the load so that an override of LoadDataFromField already gets the new number
    // from GetRecordNum.
    fLastRecordNum = record;
    LoadDataFromField();
  }
}

void CXArea::HandleDataToField() {
  if (fField > 0) UnloadDataToField();
}

// Hooks for subclasses; the Handle methods above call them only when a field is bound.
void CXArea::LoadDataFromField() {}
void CXArea::UnloadDataToField() {}
short CXArea::GetTable() { return fTable; }
short CXArea::GetField() { return fField; }
long CXArea::GetRecordNum() { return fLastRecordNum; }

// ---------------------------------------------------------------------------------------------
// Events

void CXArea::DoIdle() {
  // Redraws at idle time only in compositing windows, and only while invalidations are pending.
  if (fPendingInvalidations <= 0 || !IsCompositingMode()) return;
  SPortSetter port(fPort);
  DoDraw();
}

void CXArea::DoCursor(Point*) { InitCursor(); }
bool CXArea::DoMouseDown(EventRecord*) { return false; }
bool CXArea::DoKeyEvent(EventRecord*) { return false; }
bool CXArea::DoScrollWheelEvent(Point, long, UInt16) { return false; }
void CXArea::DoSwitchPageIn() {}
void CXArea::DoSwitchPageOut() {}
void CXArea::DoSelect() {}
void CXArea::DoDeSelect() {}
void CXArea::DoScroll(Rect* rect) { fAreaRect = *rect; }
// Resets the counter that DoIdle tests. An override has to call this or clear the counter itself,
// otherwise a compositing window redraws at every idle event after the first invalidation.
void CXArea::DoDraw() { fPendingInvalidations = 0; }
void CXArea::DoInvalidate() { DoInvalAreaRect(nullptr); }

// A null rectangle means the whole area. Nothing is invalidated or counted before the first event
// has supplied a port, or while the area's page is hidden.
void CXArea::DoInvalAreaRect(Rect* rect) {
  if (!fPort || !fOnPage) return;
  Rect r = rect ? *rect : fAreaRect;
  // Negative insets enlarge the rectangle by one pixel on each side: 10,10,50,50 becomes
  // 9,9,51,51.
  InsetRect(&r, -1, -1);
  {
    SPortSetter port(fPort);
    InvalWindowRect(fWindow, &r);
  }
  ++fPendingInvalidations;
}

void CXArea::DoUndo() {}
void CXArea::DoCut() {}
void CXArea::DoCopy() {}
void CXArea::DoPaste() {}
void CXArea::DoClear() {}
void CXArea::DoSelectAll() {}
void CXArea::InstallMenus() {}
void CXArea::DeInstallMenus() {}
void CXArea::DoMenuCommand(short, short) {}
void CXArea::DoSetupMenus(MenuRef) {}
bool CXArea::CanBeSelected() { return false; }
bool CXArea::CanDeSelect() { return true; }
bool CXArea::PrintVariableFrame() { return false; }
long CXArea::GetPrintSize() { return 0; }
void CXArea::PrintBand(Rect*) {}
void CXArea::DoPrint() {}
bool CXArea::IsDraggable() { return fParams.draggable && !InExternalWindow() && !InStandaloneWindow(); }
bool CXArea::IsDroppable() { return fParams.droppable && !InExternalWindow() && !InStandaloneWindow(); }
bool CXArea::CanAcceptDrag(void*) { return false; }
void CXArea::DoDragOver(void*, Point, Rect*, long* answer) { *answer = 0; }
void CXArea::DoDrop(void*) {}

// Has to be called from within DoMouseDown, while the stored click is still the previous one. Both
// distances must be under 5, so 4 pixels pass and 5 fail.
bool CXArea::IsDoubleClick(EventRecord* event) {
  if (!fHasLastClick) return false;
  // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32 ticks.
  return Distance(event->where.h, fLastClickWhere.h) < kDoubleClickSlop &&
         Distance(event->where.v, fLastClickWhere.v) < kDoubleClickSlop &&
         (UInt32)(event->when - (UInt32)fLastClickWhen) <= GetDblTime();
}

void CXArea::SetupAreaRect(Rect* rect) {
  if (rect && !EqualRect(rect, &fAreaRect)) fAreaRect = *rect;
}

// The answer follows CanBeSelected, so a subclass normally overrides that method instead of this
// one.
void CXArea::TestArea(EventRecord* event) { event->message = CanBeSelected() ? kAreaAnswerSelectable : 0; }

void CXArea::GetAreaName(Str255 name) const { memcpy(name, fParams.name, (size_t)fParams.name[0] + 1); }

bool CXArea::IsCompositingMode() {
  // -1 means not yet known. A missing window or a failed query answers false without being cached,
  // so a later call asks again.
  if (fCompositingMode >= 0) return fCompositingMode != 0;
  WindowAttributes attributes = 0;
  if (!fWindow || GetWindowAttributes(fWindow, &attributes) != noErr) return false;
  fCompositingMode = (attributes >> kCompositingAttributeBit) & 1;
  return fCompositingMode != 0;
}

// The switch operations run only when visibility really changes, and page 0 counts as visible on
// every page.
void CXArea::_SetAreaPage(long page) {
  if (!fDialog) return;
  fParams.page = (short)page;
  if (page == 0 || page == fDialog->CurrentPage()) {
    if (!fOnPage) {
      fOnPage = true;
      DoSwitchPageIn();
    }
  } else if (fOnPage) {
    fOnPage = false;
    DoSwitchPageOut();
  }
}

void CXArea::HandleEvent(EventRecord* event, Rect* rect) {
  // Setup waits for the first event because the area's port is whichever port is current then. The
  // port must be set before the field is loaded, so that an override of LoadDataFromField can use
  // the window and rectangle.
  if (!fFirstEventSeen) {
    GrafPtr port = nullptr;
    GetPort(&port);
    // The form is taken to open on page 1: an area on page 2 starts hidden, one on page 0 starts
    // visible.
    fOnPage = InExternalWindow() ? true : fParams.page > 0 ? fParams.page == 1 : true;
    InitAreaPort(port, rect);
    HandleDataFromField();
    if (fOnPage)
      DoSwitchPageIn();
    else
      DoSwitchPageOut();
    fFirstEventSeen = true;
  }
  fEventHandled = false;
  ++fEventDepth;

  // A refused event is answered "not handled", or "handled" when the area consumed it anyway.
  auto answer = [&](bool accepted) {
    // Consumption wins over refusal. An event that was accepted without setting fEventHandled
    // leaves the message as it came, or as the operation changed it.
    if (fEventHandled)
      event->message = kAreaAnswerHandled;
    else if (!accepted)
      event->message = kAreaAnswerNotHandled;
  };

  switch (event->what) {
    case kAreaIdle:
      DoIdle();
      break;
    case kAreaMouseDown: {
      bool accepted = DoMouseDown(event);
      // Recorded after DoMouseDown, because storing it earlier would make IsDoubleClick compare
      // the click with itself.
      fLastClickWhere = event->where;
      fLastClickWhen = (long)event->when;
      fHasLastClick = true;
      answer(accepted);
      break;
    }
    case kAreaKeyDown:
    case kAreaAutoKey:
      answer(DoKeyEvent(event));
      break;
    case kAreaUpdate:
      SetupAreaRect(rect);
      // Colours are resolved again at each update, since SetBackColor stores only the host's
      // number.
      RefreshColor(fParams.backColor, &fBackColor);
      RefreshColor(fParams.foreColor, &fForeColor);
      // Still subject to the record check in HandleDataFromField, so an unchanged saved record is
      // not loaded again.
      if (event->when == kUpdateLoadsField) HandleDataFromField();
      if (fParams.printFlag)
        DoPrint();
      else
        DoDraw();
      break;
    case kAreaCursor:
      DoCursor(&event->where);
      break;
    case kAreaTest:
      TestArea(event);
      break;
    case kAreaSelect:
      fSelected = true;
      DoSelect();
      event->message = 0;
      break;
    case kAreaDeselect:
      // A refusal leaves fSelected true and tells the host to keep the selection here.
      if (CanDeSelect()) {
        fSelected = false;
        DoDeSelect();
        event->message = 0;
      } else {
        event->message = kAreaAnswerKeepSelected;
      }
      break;
    case kAreaScroll:
      // The new rectangle is stored before the call, so an override of DoScroll need not do it.
      SetupAreaRect(rect);
      DoScroll(rect);
      break;
    case kAreaPrintVariableFrame:
      // Printing can move to another record without an update event, so the field is brought up to
      // date before the area answers.
      HandleDataFromField();
      event->message = PrintVariableFrame() ? kAreaAnswerVariableFrame : 0;
      break;
    case kAreaPrintSize:
      SetupAreaRect(rect);
      event->message = (UInt32)GetPrintSize();
      break;
    case kAreaPrintBand:
      PrintBand(rect);
      break;
    case kAreaUndo: DoUndo(); break;
    case kAreaCut: DoCut(); break;
    case kAreaCopy: DoCopy(); break;
    case kAreaPaste: DoPaste(); break;
    case kAreaClear: DoClear(); break;
    case kAreaSelectAll: DoSelectAll(); break;
    case kAreaScrollWheel:
      answer(DoScrollWheelEvent(event->where, (long)(event->message & 0xFFFF), event->modifiers));
      break;
    case kAreaInstallMenus: InstallMenus(); break;
    case kAreaRemoveMenus: DeInstallMenus(); break;
    case kAreaMenuCommand:
      // The menu is in the high half and the item in the low half: 0x00810003 gives menu 129, item
      // 3.
      DoMenuCommand((short)(event->message >> 16), (short)(event->message & 0xFFFF));
      break;
    case kAreaSetupMenus:
      DoSetupMenus((MenuRef)(uintptr_t)event->message);
      break;
    case kAreaDataToField:
      HandleDataToField();
      break;
    case kAreaPageSwitch:
      // Page 0 areas show on every page and ignore the switch. Unlike _SetAreaPage, this calls the
      // operation even when visibility does not change, so overrides must tolerate repeated calls.
      if (fParams.page != 0) {
        if ((long)event->when == fParams.page) {
          fOnPage = true;
          DoSwitchPageIn();
        } else {
          fOnPage = false;
          DoSwitchPageOut();
        }
      }
      break;
    case kAreaDragAccept:
      // This answer goes into the modifiers, not the message: 0 accepts the drag and 1 refuses it.
      event->modifiers = CanAcceptDrag((void*)(uintptr_t)event->message) ? 0 : 1;
      break;
    case kAreaDrop:
      DoDrop((void*)(uintptr_t)event->message);
      break;
    case kAreaDragOther:
    case kAreaMenuIcon:
      break;
    // Codes with no case above, such as kAreaNew and kAreaClose, are answered as not handled.
    default:
      event->message = kAreaAnswerNotHandled;
      break;
  }

  // Only the outermost event may delete, since outer calls still use the object. Nothing may touch
  // a member after the deletion, and the object must have been created with new.
  --fEventDepth;
  // Closed by a nested event while this one ran: the manager left the deletion to us.
  if (fEventDepth == 0 && fDeleteWhenIdle) delete this;
}
