// Window Manager stand-in: window records, the window list, geometry and updates (Windows.h).
#include "Windows.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CallLog.h"
#include "QuickDrawInternal.h"
#include "WindowsInternal.h"
#include "MacOSTesting.h"

namespace {

// The one list of live windows, front to back. It is kept sorted by layer, highest first, and
// Insert, BringToFront and SendBehind all place windows so that this order holds.
std::vector<WindowRef>& Windows() {
  static std::vector<WindowRef> list;
  return list;
}

// A higher layer lies nearer the front: alerts over modal windows and sheets, those over floating
// ones, and everything else at the back.
int LayerOf(WindowClass c) {
  switch (c) {
    case kFloatingWindowClass:
    case kUtilityWindowClass:
    case kToolbarWindowClass: return 1;
    case kModalWindowClass:
    case kMovableModalWindowClass:
    case kSheetWindowClass: return 2;
    case kAlertWindowClass:
    case kMovableAlertWindowClass:
    case kSheetAlertWindowClass: return 3;
    default: return 0;
  }
}

bool IsFloating(WindowRef w) { return LayerOf(w->fClass) == 1; }

bool HasTitleBar(WindowClass c) {
  switch (c) {
    case kDocumentWindowClass:
    case kMovableModalWindowClass:
    case kMovableAlertWindowClass:
    case kFloatingWindowClass:
    case kUtilityWindowClass: return true;
    default: return false;
  }
}

// The floating range is tested first; a procID that matches nothing here becomes a document
// window.
WindowClass ClassOfProcID(short procID) {
  if (procID >= 1984 && procID <= 1999) return kFloatingWindowClass;
  switch (procID) {
    case dBoxProc: return kModalWindowClass;
    case plainDBox:
    case altDBoxProc: return kPlainWindowClass;
    case movableDBoxProc: return kMovableModalWindowClass;
    default: return kDocumentWindowClass;
  }
}

bool Empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// The bar lies directly above the content, in global coordinates. A window without one gets an
// empty rectangle, which contains no point, so FindWindow needs no special case.
Rect TitleBar(WindowRef w) {
  if (!w->fHasTitleBar) return Rect{0, 0, 0, 0};
  return Rect{static_cast<short>(w->fContent.top - kTLTitleBarHeight), w->fContent.left, w->fContent.top,
              w->fContent.right};
}

// The port holds its own copy of the content's top left corner, so this must follow a move of
// fContent. Resizing leaves that corner in place and doesn't need it.
void SyncPort(WindowRef w) {
  w->fPort.fGlobalOrigin = Point{w->fContent.top, w->fContent.left};
}

void RemoveFromList(WindowRef w) {
  auto& list = Windows();
  list.erase(std::remove(list.begin(), list.end(), w), list.end());
}

// Position in the list where a window of this layer goes in front of (or behind) its layer.
size_t SlotFor(int layer, bool atBack) {
  // With layers 2, 1, 1, 0 in the list, a window of layer 1 gets slot 1 for the front and slot 3
  // for the back. A layer with no windows yet gets the same slot either way.
  auto& list = Windows();
  size_t i = 0;
  while (i < list.size() && LayerOf(list[i]->fClass) > layer) ++i;
  if (atBack)
    while (i < list.size() && LayerOf(list[i]->fClass) == layer) ++i;
  return i;
}

// A null behind puts the window at the back of its layer and -1 at the front. Any other value
// first inserts at the front, then moves it behind that window if it is live.
WindowRef NewWindowOfProc(const Rect* boundsRect, ConstStr255Param title, Boolean visible, short procID,
                          WindowRef behind, long refCon, const char* call) {
  if (!boundsRect) return nullptr;
  WindowRef w = new OpaqueWindowPtr;
  w->fClass = ClassOfProcID(procID);
  w->fHasTitleBar = HasTitleBar(w->fClass);
  w->fTitle = tlwin::PText(title);
  w->fRefCon = refCon;
  const bool atBack = behind == nullptr;
  // A failed Insert leaves the list untouched, so the record can simply be deleted.
  if (!tlwin::Insert(w, atBack, *boundsRect)) {
    delete w;
    return nullptr;
  }
  if (behind && behind != reinterpret_cast<WindowRef>(-1) && tlwin::Live(behind)) SendBehind(w, behind);
  tlcalls::Record(call, w->fTitle);
  // Shown last, so the log has the creation before its ShowWindow entry and the update area is set
  // on a finished record.
  if (visible) ShowWindow(w);
  return w;
}

}  // namespace

// ---- internal ----

namespace tlwin {

// Looks the pointer up in the list before following it, so a stale pointer that matches no entry
// gives null without being read. The public calls rely on this to ignore or reject windows that
// are gone.
WindowRef Live(WindowRef window) {
  if (!window) return nullptr;
  for (WindowRef w : Windows())
    if (w == window) return w->fMagic == kTLWindowMagic ? w : nullptr;
  return nullptr;
}

const std::vector<WindowRef>& List() { return Windows(); }

bool Insert(WindowRef w, bool atBack, const Rect& content) {
  // The port rectangle is local and starts at 0, 0. Content with top 40, left 60, bottom 240 and
  // right 360 gives a portRect of 0, 0, 200, 300 and a global origin of 40, 60.
  const Rect portRect{0, 0, static_cast<short>(content.bottom - content.top),
                      static_cast<short>(content.right - content.left)};
  // Runs before the list is changed, so on failure the caller still owns a record that nothing
  // refers to.
  if (!tlqd::InitPortRecord(&w->fPort, kTLPortWindow, portRect, Point{content.top, content.left})) return false;
  w->fPort.fWindow = w;
  w->fContent = content;
  auto& list = Windows();
  list.insert(list.begin() + static_cast<long>(SlotFor(LayerOf(w->fClass), atBack)), w);
  return true;
}

Rect StructureBox(WindowRef w) {
  Rect r = w->fContent;
  if (w->fHasTitleBar) r.top = static_cast<short>(r.top - kTLTitleBarHeight);
  return r;
}

}  // namespace tlwin

// ---- making and disposing ----

OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                         WindowRef* outWindow) {
  // The new window goes to the front of its layer but stays hidden and untitled until ShowWindow
  // and SetWTitle. outWindow is cleared first, so it is null after any later error.
  if (!outWindow) return paramErr;
  *outWindow = nullptr;
  if (!contentBounds) return paramErr;
  WindowRef w = new OpaqueWindowPtr;
  w->fClass = windowClass;
  w->fAttributes = attributes;
  w->fHasTitleBar = HasTitleBar(windowClass);
  if (!tlwin::Insert(w, false, *contentBounds)) {
    delete w;
    return memFullErr;
  }
  tlcalls::Record("CreateNewWindow", std::to_string(windowClass));
  *outWindow = w;
  return noErr;
}

WindowRef NewCWindow(void*, const Rect* boundsRect, ConstStr255Param title, Boolean visible, short procID,
                     WindowRef behind, Boolean, long refCon) {
  return NewWindowOfProc(boundsRect, title, visible, procID, behind, refCon, "NewCWindow");
}

WindowRef NewWindow(void*, const Rect* boundsRect, ConstStr255Param title, Boolean visible, short procID,
                    WindowRef behind, Boolean, long refCon) {
  return NewWindowOfProc(boundsRect, title, visible, procID, behind, refCon, "NewWindow");
}

void DisposeWindow(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  tlcalls::Record("DisposeWindow", w->fTitle);
  // Leaves the list first, so Live already gives null for this window while its items, controls
  // and event target are taken down.
  RemoveFromList(w);
  // Dialog items go before the controls, since an item's handle may be a ControlRef that
  // DisposeAll then disposes of.
  if (OpaqueDialogPtr* d = tlwin::AsDialog(w)) tldlg::DisposeItems(d);
  tlctl::DisposeAll(w);
  tlevt::ForgetTarget(w->fTarget);
  w->fTarget = nullptr;
  tlqd::ClosePortRecord(&w->fPort);
  w->fMagic = 0;
  // OpaqueWindowPtr has no virtual destructor, so a dialog must be deleted through its own type
  // for its item vector to be destroyed.
  if (OpaqueDialogPtr* d = tlwin::AsDialog(w))
    delete d;
  else
    delete w;
}

Boolean IsValidWindowPtr(WindowRef window) { return tlwin::Live(window) != nullptr; }

// ---- the window list ----

WindowRef FrontWindow(void) {
  for (WindowRef w : Windows())
    if (w->fVisible) return w;
  return nullptr;
}

WindowRef FrontNonFloatingWindow(void) {
  for (WindowRef w : Windows())
    if (w->fVisible && !IsFloating(w)) return w;
  return nullptr;
}

// Includes hidden windows, unlike FrontWindow.
WindowRef GetWindowList(void) { return Windows().empty() ? nullptr : Windows().front(); }

// Compares pointers only, and gives null both for the last window and for one not in the list.
WindowRef GetNextWindow(WindowRef window) {
  auto& list = Windows();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == window) return i + 1 < list.size() ? list[i + 1] : nullptr;
  return nullptr;
}

// Moves to the front of its own layer only, so a document window stays behind visible or hidden
// floating ones. The window is taken out first so that SlotFor counts only the others.
void BringToFront(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  RemoveFromList(w);
  auto& list = Windows();
  list.insert(list.begin() + static_cast<long>(SlotFor(LayerOf(w->fClass), false)), w);
}

void SelectWindow(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  tlcalls::Record("SelectWindow", w->fTitle);
  BringToFront(w);
  // At most one window outside the floating layer stays highlighted, the selected one. Floating
  // windows keep the state they have.
  for (WindowRef other : Windows())
    if (!IsFloating(other)) other->fHilited = other == w;
}

void SendBehind(WindowRef window, WindowRef behindWindow) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  RemoveFromList(w);
  auto& list = Windows();
  // The search follows the removal, which would have invalidated the iterator. It also means that
  // a window sent behind itself isn't found and goes to the back of its layer, as with a null
  // behindWindow.
  auto at = std::find(list.begin(), list.end(), behindWindow);
  if (at == list.end() || LayerOf((*at)->fClass) != LayerOf(w->fClass)) {
    list.insert(list.begin() + static_cast<long>(SlotFor(LayerOf(w->fClass), true)), w);
  } else {
    list.insert(at + 1, w);
  }
}

// Changes this window alone; SelectWindow is what takes the highlight from the others.
void HiliteWindow(WindowRef window, Boolean fHilite) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  tlcalls::Record("HiliteWindow", w->fTitle + (fHilite ? " 1" : " 0"));
  w->fHilited = fHilite != 0;
}

Boolean IsWindowHilited(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  return w && w->fHilited;
}

// The menu bar wins over any window beneath it. Then the visible windows are tried front to back,
// each by content and title bar, so the frontmost one at the point is found. For the menu bar and
// the desktop window is set to null.
WindowPartCode FindWindow(Point thePoint, WindowRef* window) {
  if (window) *window = nullptr;
  if (thePoint.v >= 0 && thePoint.v < tlqd::MenuBarHeight()) return inMenuBar;
  for (WindowRef w : Windows()) {
    if (!w->fVisible) continue;
    if (PtInRect(thePoint, &w->fContent)) {
      if (window) *window = w;
      return inContent;
    }
    const Rect bar = TitleBar(w);
    if (PtInRect(thePoint, &bar)) {
      if (window) *window = w;
      return inDrag;
    }
  }
  return inDesk;
}

short GetMBarHeight(void) { return tlqd::MenuBarHeight(); }

// ---- visibility, title, kind ----

void ShowWindow(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  tlcalls::Record("ShowWindow", w->fTitle);
  // A window already visible is logged but keeps its pending update area as it was.
  if (w->fVisible) return;
  w->fVisible = true;
  w->fUpdate = w->fPort.portRect;  // newly shown content needs drawing
}

void HideWindow(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  tlcalls::Record("HideWindow", w->fTitle);
  w->fVisible = false;
}

void ShowHide(WindowRef window, Boolean showFlag) {
  if (showFlag)
    ShowWindow(window);
  else
    HideWindow(window);
}

Boolean IsWindowVisible(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  return w && w->fVisible;
}

// Recorded after the change, so the log shows the new title.
void SetWTitle(WindowRef window, ConstStr255Param title) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  w->fTitle = tlwin::PText(title);
  tlcalls::Record("SetWTitle", w->fTitle);
}

// A window that isn't live yields an empty string, and a title longer than 255 bytes is cut by
// ToPString.
void GetWTitle(WindowRef window, Str255 title) {
  if (!title) return;
  WindowRef w = tlwin::Live(window);
  tlwin::ToPString(w ? w->fTitle : std::string(), title);
}

short GetWindowKind(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  return w ? w->fKind : 0;
}

void SetWindowKind(WindowRef window, short kind) {
  if (WindowRef w = tlwin::Live(window)) w->fKind = kind;
}

OSStatus GetWindowClass(WindowRef window, WindowClass* outClass) {
  WindowRef w = tlwin::Live(window);
  if (!w) return errInvalidWindowRef;
  if (!outClass) return paramErr;
  *outClass = w->fClass;
  return noErr;
}

long GetWRefCon(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  return w ? w->fRefCon : 0;
}

void SetWRefCon(WindowRef window, long data) {
  if (WindowRef w = tlwin::Live(window)) w->fRefCon = data;
}

// ---- ports and geometry ----

CGrafPtr GetWindowPort(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  return w ? &w->fPort : nullptr;
}

// Also maps an offscreen world to the window that TLWin_SetContentWorld tied to it. The stored
// pointer goes through Live, as the window may have been disposed of since.
WindowRef GetWindowFromPort(CGrafPtr port) {
  GrafPtr p = tlqd::Live(port);
  return p && (p->fKind == kTLPortWindow || p->fKind == kTLPortGWorld) ? tlwin::Live(static_cast<WindowRef>(p->fWindow))
                                                                      : nullptr;
}

void TLWin_SetContentWorld(WindowRef window, GWorldPtr world) {
  GrafPtr p = tlqd::Live(world);
  if (!p || p->fKind != kTLPortGWorld) return;
  // A null window undoes the tie.
  p->fWindow = window ? tlwin::Live(window) : nullptr;
}

void SetPortWindowPort(WindowRef window) {
  if (WindowRef w = tlwin::Live(window)) SetPort(&w->fPort);
}

Rect* GetWindowPortBounds(WindowRef window, Rect* bounds) {
  if (!bounds) return nullptr;
  WindowRef w = tlwin::Live(window);
  *bounds = w ? w->fPort.portRect : Rect{0, 0, 0, 0};
  return bounds;
}

OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds) {
  WindowRef w = tlwin::Live(window);
  if (!w) return errInvalidWindowRef;
  if (!globalBounds) return paramErr;
  switch (regionCode) {
    case kWindowContentRgn:
    case kWindowGlobalPortRgn: *globalBounds = w->fContent; return noErr;
    case kWindowStructureRgn: *globalBounds = tlwin::StructureBox(w); return noErr;
    case kWindowTitleBarRgn:
    case kWindowTitleTextRgn:
    case kWindowDragRgn: *globalBounds = TitleBar(w); return noErr;
    case kWindowUpdateRgn: {
      // fUpdate is local, so it is shifted by the distance from port to content. With content at
      // left 100, top 50 and a portRect starting at 0, 0, an update area of 0, 0, 20, 30 becomes
      // 50, 100, 70, 130. An empty area isn't shifted.
      Rect r = w->fUpdate;
      if (!Empty(r)) OffsetRect(&r, static_cast<short>(w->fContent.left - w->fPort.portRect.left),
                                static_cast<short>(w->fContent.top - w->fPort.portRect.top));
      *globalBounds = r;
      return noErr;
    }
    default: return errWindowRegionCodeInvalid;
  }
}

OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds) {
  WindowRef w = tlwin::Live(window);
  if (!w) return errInvalidWindowRef;
  if (!globalBounds) return paramErr;
  Rect content = *globalBounds;
  if (regionCode == kWindowStructureRgn) {
    // Structure bounds include the title bar, so the content starts below it; this reverses
    // StructureBox.
    if (w->fHasTitleBar) content.top = static_cast<short>(content.top + kTLTitleBarHeight);
  } else if (regionCode != kWindowContentRgn) {
    return errWindowRegionCodeInvalid;
  }
  // Goes through the public calls, so one SetWindowBounds leaves a MoveWindow and a SizeWindow
  // entry in the log. The window keeps its place in the list, and its whole port becomes due for
  // drawing.
  MoveWindow(w, content.left, content.top, false);
  SizeWindow(w, static_cast<short>(content.right - content.left), static_cast<short>(content.bottom - content.top),
             true);
  return noErr;
}

OSStatus GetWindowRegion(WindowRef window, WindowRegionCode inRegionCode, RgnHandle ioWinRgn) {
  Rect r;
  const OSStatus err = GetWindowBounds(window, inRegionCode, &r);
  if (err != noErr) return err;
  if (!ioWinRgn) return paramErr;
  RectRgn(ioWinRgn, &r);
  return noErr;
}

void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean front) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  tlcalls::Record("MoveWindow", w->fTitle + " " + std::to_string(hGlobal) + " " + std::to_string(vGlobal));
  // Shifts by the difference, so the size is kept and hGlobal, vGlobal become the new top left
  // corner of the content, not of the title bar.
  OffsetRect(&w->fContent, static_cast<short>(hGlobal - w->fContent.left), static_cast<short>(vGlobal - w->fContent.top));
  SyncPort(w);
  if (front) SelectWindow(w);
}

void SizeWindow(WindowRef window, short width, short height, Boolean fUpdate) {
  WindowRef w = tlwin::Live(window);
  if (!w || width < 0 || height < 0) return;
  tlcalls::Record("SizeWindow", w->fTitle + " " + std::to_string(width) + " " + std::to_string(height));
  // The content and portRect must keep the same size, so both get the new one, each from its own
  // top left corner.
  w->fContent.right = static_cast<short>(w->fContent.left + width);
  w->fContent.bottom = static_cast<short>(w->fContent.top + height);
  w->fPort.portRect.right = static_cast<short>(w->fPort.portRect.left + width);
  w->fPort.portRect.bottom = static_cast<short>(w->fPort.portRect.top + height);
  tlqd::PortRectChanged(&w->fPort);
  // Replaces the pending area rather than adding to it, since the whole port covers it.
  if (fUpdate) w->fUpdate = w->fPort.portRect;
}

// ---- updates ----

OSStatus InvalWindowRect(WindowRef window, const Rect* bounds) {
  WindowRef w = tlwin::Live(window);
  if (!w) return errInvalidWindowRef;
  if (!bounds) return paramErr;
  tlcalls::Record("InvalWindowRect", tlcalls::RectText(*bounds));
  // The list for the tests keeps each rectangle as given, even one wholly outside the port; only
  // the pending area below is clipped.
  w->fInvals.push_back(*bounds);
  Rect r;
  if (SectRect(bounds, &w->fPort.portRect, &r)) {
    // The pending area is a single rectangle, so areas apart from each other grow into their
    // common box: 0, 0, 10, 10 and 50, 50, 60, 60 give 0, 0, 60, 60.
    if (Empty(w->fUpdate))
      w->fUpdate = r;
    else
      UnionRect(&w->fUpdate, &r, &w->fUpdate);
  }
  return noErr;
}

OSStatus InvalWindowRgn(WindowRef window, RgnHandle region) {
  if (!region) return paramErr;
  // A region counts as its bounding box, so more than its exact shape may become pending.
  const Rect r = tlqd::RegionBounds(region);
  return InvalWindowRect(window, &r);
}

OSStatus ValidWindowRect(WindowRef window, const Rect* bounds) {
  WindowRef w = tlwin::Live(window);
  if (!w) return errInvalidWindowRef;
  if (!bounds) return paramErr;
  tlcalls::Record("ValidWindowRect", tlcalls::RectText(*bounds));
  Rect both;
  UnionRect(&w->fUpdate, bounds, &both);
  // The union equals bounds only when bounds covers the whole pending area. Partial cover changes
  // nothing: with 0, 0, 20, 20 pending, validating 0, 0, 10, 20 leaves all of it.
  if (EqualRect(&both, bounds)) w->fUpdate = Rect{0, 0, 0, 0};  // the whole pending area is valid now
  return noErr;
}

OSStatus ValidWindowRgn(WindowRef window, RgnHandle region) {
  if (!region) return paramErr;
  const Rect r = tlqd::RegionBounds(region);
  return ValidWindowRect(window, &r);
}

// Only logs. The pending area stays readable during drawing and is cleared by EndUpdate.
void BeginUpdate(WindowRef window) {
  if (WindowRef w = tlwin::Live(window)) tlcalls::Record("BeginUpdate", w->fTitle);
}

void EndUpdate(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  if (!w) return;
  tlcalls::Record("EndUpdate", w->fTitle);
  w->fUpdate = Rect{0, 0, 0, 0};
}

// ---- test controls ----

long TLWin_InvalCount(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  return w ? static_cast<long>(w->fInvals.size()) : 0;
}

Boolean TLWin_GetInval(WindowRef window, long index, Rect* r) {
  WindowRef w = tlwin::Live(window);
  if (!w || !r || index < 0 || static_cast<size_t>(index) >= w->fInvals.size()) return false;
  *r = w->fInvals[static_cast<size_t>(index)];
  return true;
}

void TLWin_ClearInval(WindowRef window) {
  if (WindowRef w = tlwin::Live(window)) w->fInvals.clear();
}

// Gives the pending area in local coordinates, and false when nothing is pending. A null r merely
// asks whether there is any.
Boolean TLWin_UpdateBox(WindowRef window, Rect* r) {
  WindowRef w = tlwin::Live(window);
  if (!w || Empty(w->fUpdate)) return false;
  if (r) *r = w->fUpdate;
  return true;
}

long TLWin_DrawCount(WindowRef window) {
  WindowRef w = tlwin::Live(window);
  return w ? w->fDrawCount : 0;
}

long TLWin_Count(void) { return static_cast<long>(Windows().size()); }

// Ends because each DisposeWindow takes the front window off the list.
void TLWin_DisposeAll(void) {
  while (!Windows().empty()) DisposeWindow(Windows().front());
}

OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* attributes) {
  WindowRef w = tlwin::Live(window);
  if (!w) return errInvalidWindowRef;
  if (!attributes) return paramErr;
  *attributes = w->fAttributes;
  return noErr;
}

OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setTheseAttributes,
                                WindowAttributes clearTheseAttributes) {
  WindowRef w = tlwin::Live(window);
  if (!w) return errInvalidWindowRef;
  // Clearing comes after setting, so a bit in both masks ends up clear: 1 with 6 set and 2 cleared
  // gives 5.
  w->fAttributes = (w->fAttributes | setTheseAttributes) & ~clearTheseAttributes;
  return noErr;
}
