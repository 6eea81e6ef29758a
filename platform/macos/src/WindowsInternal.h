// Records of the headless Window, Control and Dialog stand-ins, shared by their sources and the
// Carbon Event stand-in.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CarbonEvents.h"
#include "Controls.h"
#include "Dialogs.h"
#include "QuickDraw.h"
#include "Windows.h"

enum : UInt32 { kTLWindowMagic = 'wind', kTLControlMagic = 'cntl' };

struct OpaqueEventTargetRef;

struct OpaqueWindowPtr {
  GrafPort fPort;  // first: the window, its port and its dialog share one address
  UInt32 fMagic = kTLWindowMagic;
  WindowClass fClass = kDocumentWindowClass;
  WindowAttributes fAttributes = 0;
  SInt16 fKind = kApplicationWindowKind;
  bool fVisible = false;
  bool fHilited = false;
  bool fHasTitleBar = true;
  bool fIsDialog = false;
  std::string fTitle;  // MacRoman bytes
  Rect fContent{};     // global
  SInt32 fRefCon = 0;
  Rect fUpdate{};  // local; empty when no update is pending
  std::vector<Rect> fInvals;
  long fDrawCount = 0;
  std::vector<ControlRef> fControls;
  OpaqueEventTargetRef* fTarget = nullptr;  // made on first use
};

struct OpaqueControlRef {
  UInt32 fMagic = kTLControlMagic;
  WindowRef fOwner = nullptr;
  Rect fBounds{};
  SInt32 fValue = 0, fMin = 0, fMax = 0;
  SInt16 fProcID = 0;
  std::string fTitle;
  bool fVisible = true;
  UInt16 fHilite = 0;
  UInt32 fCommandID = 0;
  SInt32 fRefCon = 0;
  std::map<ResType, std::vector<UInt8>> fData;
  long fDrawCount = 0;
  long fIdleCount = 0;
  OpaqueEventTargetRef* fTarget = nullptr;
  MenuRef fMenu = nullptr;  // popup buttons: their menu
};

struct CDialogItem {
  UInt8 fKind = 0;        // with itemDisable
  Rect fBox{};
  Handle fHandle = nullptr;  // a text handle, a ControlRef, or the caller's
  bool fOwnsText = false;    // fHandle is a text handle of the dialog
  bool fHidden = false;
};

struct OpaqueDialogPtr : OpaqueWindowPtr {
  std::vector<CDialogItem> fItems;
  Handle fItemList = nullptr;  // the item list the dialog was made from
  DialogItemIndex fDefault = 1;
  DialogItemIndex fCancel = 0;
  DialogItemIndex fFocus = 0;
};

namespace tlwin {

// The live window or null.
WindowRef Live(WindowRef window);
inline OpaqueDialogPtr* AsDialog(WindowRef window) {
  return window && window->fIsDialog ? static_cast<OpaqueDialogPtr*>(window) : nullptr;
}
// The window list, front to back.
const std::vector<WindowRef>& List();
// Puts a new record into the list (front of its layer, or back with atBack) and sets up its port.
bool Insert(WindowRef window, bool atBack, const Rect& content);
// The window's region boxes in global coordinates.
Rect StructureBox(WindowRef window);
// Text of a Pascal string.
inline std::string PText(ConstStr255Param p) {
  return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}
inline void ToPString(const std::string& s, Str255 out) {
  const size_t n = s.size() > 255 ? 255 : s.size();
  out[0] = static_cast<unsigned char>(n);
  for (size_t i = 0; i < n; ++i) out[i + 1] = static_cast<unsigned char>(s[i]);
}

}  // namespace tlwin

namespace tldlg {

// Disposes of a dialog's items (its controls go with the window).
void DisposeItems(OpaqueDialogPtr* dialog);

}  // namespace tldlg

namespace tlctl {

ControlRef Live(ControlRef control);
// Disposes of every control of a window (when it goes).
void DisposeAll(WindowRef window);
// Press of a control as the standard handler sees it: its command (when it has one) to the
// window's target.
void Press(ControlRef control);

}  // namespace tlctl

namespace tlevt {

// The Carbon event target of a window or control, and their removal when those go.
void ForgetTarget(OpaqueEventTargetRef* target);

}  // namespace tlevt
