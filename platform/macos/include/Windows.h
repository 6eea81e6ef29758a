// Window Manager stand-in, headless: windows are records with a class, a kind, visibility,
// highlighting, a title, content bounds on the main screen, a port (QuickDraw.h) and a place in
// the window list; nothing is drawn.
//
// The window list runs front to back in layers: document and plain windows at the back, then
// floating and utility windows, then modal dialogs, then alerts. New windows go to the front of
// their layer (NewCWindow with a null `behind` to the back of it). A window record starts with
// its port, so a WindowRef, its port and (for a dialog) its DialogRef are the same address.
//
// Recorded for tests: every InvalWindowRect/InvalWindowRgn rectangle (TLWin_InvalCount,
// TLWin_GetInval), the pending update area (TLWin_UpdateBox; an updateEvt is delivered for it by
// the Event Manager until EndUpdate), drawing calls (TLWin_DrawCount). Calls are logged through
// TLCalls.h ("ShowWindow", "InvalWindowRect 0 0 20 100", ...). Showing a window invalidates its
// content.
#pragma once
#include "MacTypes.h"
#include "QuickDraw.h"

typedef struct OpaqueWindowPtr* WindowRef;
typedef WindowRef WindowPtr;
typedef UInt32 WindowClass;
typedef UInt32 WindowAttributes;
typedef UInt16 WindowRegionCode;
typedef SInt16 WindowPartCode;

enum {
  kAlertWindowClass = 1,
  kMovableAlertWindowClass = 2,
  kModalWindowClass = 3,
  kMovableModalWindowClass = 4,
  kFloatingWindowClass = 5,
  kDocumentWindowClass = 6,
  kUtilityWindowClass = 8,
  kHelpWindowClass = 10,
  kSheetWindowClass = 11,
  kToolbarWindowClass = 12,
  kPlainWindowClass = 13,
  kOverlayWindowClass = 14,
  kSheetAlertWindowClass = 15,
  kAltPlainWindowClass = 16,
};

enum {
  kWindowNoAttributes = 0,
  kWindowCloseBoxAttribute = 1u << 0,
  kWindowHorizontalZoomAttribute = 1u << 1,
  kWindowVerticalZoomAttribute = 1u << 2,
  kWindowCollapseBoxAttribute = 1u << 3,
  kWindowResizableAttribute = 1u << 4,
  kWindowCompositingAttribute = 1u << 19,
  kWindowStandardHandlerAttribute = 1u << 25,
};

// Window definition ids of NewCWindow and 'DLOG' resources
enum {
  documentProc = 0,
  dBoxProc = 1,
  plainDBox = 2,
  altDBoxProc = 3,
  noGrowDocProc = 4,
  movableDBoxProc = 5,
  zoomDocProc = 8,
  zoomNoGrow = 12,
  floatProc = 1985,
  floatGrowProc = 1987,
};

// Window kinds
enum { kDialogWindowKind = 2, kApplicationWindowKind = 8, dialogKind = 2, userKind = 8 };

// Region codes of GetWindowBounds and GetWindowRegion
enum {
  kWindowTitleBarRgn = 0,
  kWindowTitleTextRgn = 1,
  kWindowCloseBoxRgn = 2,
  kWindowDragRgn = 5,
  kWindowStructureRgn = 32,
  kWindowContentRgn = 33,
  kWindowUpdateRgn = 34,
  kWindowGlobalPortRgn = 40,
};

// FindWindow parts
enum { inDesk = 0, inNoWindow = 0, inMenuBar = 1, inContent = 3, inDrag = 4, inGrow = 5, inGoAway = 6 };

enum { errInvalidWindowRef = -5600, errWindowRegionCodeInvalid = -5608 };

// The height of a title bar above the content of windows that have one.
enum { kTLTitleBarHeight = 22 };

// ---- making and disposing ----
// The attributes the window was created with, as changed since.
TL_API OSStatus GetWindowAttributes(WindowRef window, WindowAttributes* attributes);
TL_API OSStatus ChangeWindowAttributes(WindowRef window, WindowAttributes setTheseAttributes,
                                       WindowAttributes clearTheseAttributes);
TL_API OSStatus CreateNewWindow(WindowClass windowClass, WindowAttributes attributes, const Rect* contentBounds,
                                WindowRef* outWindow);
// `wStorage` is ignored (the record is always allocated); `behind` (WindowRef)-1 puts the window
// in front of its layer, null at its back.
TL_API WindowRef NewCWindow(void* wStorage, const Rect* boundsRect, ConstStr255Param title, Boolean visible,
                            short procID, WindowRef behind, Boolean goAwayFlag, long refCon);
TL_API WindowRef NewWindow(void* wStorage, const Rect* boundsRect, ConstStr255Param title, Boolean visible,
                           short procID, WindowRef behind, Boolean goAwayFlag, long refCon);
TL_API void DisposeWindow(WindowRef window);
TL_API Boolean IsValidWindowPtr(WindowRef window);

// ---- the window list ----
TL_API WindowRef FrontWindow(void);
TL_API WindowRef FrontNonFloatingWindow(void);
TL_API WindowRef GetWindowList(void);
TL_API WindowRef GetNextWindow(WindowRef window);
TL_API void SelectWindow(WindowRef window);
TL_API void BringToFront(WindowRef window);
TL_API void SendBehind(WindowRef window, WindowRef behindWindow);
TL_API void HiliteWindow(WindowRef window, Boolean fHilite);
TL_API Boolean IsWindowHilited(WindowRef window);
TL_API WindowPartCode FindWindow(Point thePoint, WindowRef* window);
TL_API short GetMBarHeight(void);

// ---- visibility, title, kind ----
TL_API void ShowWindow(WindowRef window);
TL_API void HideWindow(WindowRef window);
TL_API void ShowHide(WindowRef window, Boolean showFlag);
TL_API Boolean IsWindowVisible(WindowRef window);
TL_API void SetWTitle(WindowRef window, ConstStr255Param title);
TL_API void GetWTitle(WindowRef window, Str255 title);
TL_API short GetWindowKind(WindowRef window);
TL_API void SetWindowKind(WindowRef window, short kind);
TL_API OSStatus GetWindowClass(WindowRef window, WindowClass* outClass);
TL_API long GetWRefCon(WindowRef window);
TL_API void SetWRefCon(WindowRef window, long data);

// ---- ports and geometry ----
TL_API CGrafPtr GetWindowPort(WindowRef window);
// The window of a window port, or of a graphics world that holds a window's content
// (TLWin_SetContentWorld); null for any other port.
TL_API WindowRef GetWindowFromPort(CGrafPtr port);
// Not part of the Toolbox: the window's content is drawn in that graphics world (the host's form
// windows), so GetWindowFromPort of the world answers the window; null undoes it.
TL_API void TLWin_SetContentWorld(WindowRef window, GWorldPtr world);
TL_API void SetPortWindowPort(WindowRef window);
TL_API Rect* GetWindowPortBounds(WindowRef window, Rect* bounds);
TL_API OSStatus GetWindowBounds(WindowRef window, WindowRegionCode regionCode, Rect* globalBounds);
TL_API OSStatus SetWindowBounds(WindowRef window, WindowRegionCode regionCode, const Rect* globalBounds);
TL_API OSStatus GetWindowRegion(WindowRef window, WindowRegionCode inRegionCode, RgnHandle ioWinRgn);
// Moves the content's top left to (hGlobal, vGlobal).
TL_API void MoveWindow(WindowRef window, short hGlobal, short vGlobal, Boolean front);
TL_API void SizeWindow(WindowRef window, short w, short h, Boolean fUpdate);

// ---- updates ----
TL_API OSStatus InvalWindowRect(WindowRef window, const Rect* bounds);
TL_API OSStatus InvalWindowRgn(WindowRef window, RgnHandle region);
TL_API OSStatus ValidWindowRect(WindowRef window, const Rect* bounds);
TL_API OSStatus ValidWindowRgn(WindowRef window, RgnHandle region);
TL_API void BeginUpdate(WindowRef window);
TL_API void EndUpdate(WindowRef window);
