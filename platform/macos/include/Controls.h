// Control Manager stand-in, headless: controls are records with an owner window, bounds, a
// 32-bit value, minimum and maximum (the value always kept between them), a title, visibility,
// highlighting, a command id, a reference constant and tagged data ('inde' for an indeterminate
// progress bar). FindControl and TrackControl answer the part under a point of a visible, active
// control; a track always ends where it started (the person releases the button inside).
// Recorded: drawing and idle calls (TLCtl_DrawCount, TLCtl_IdleCount).
#pragma once
#include "MacTypes.h"
#include "Menus.h"
#include "QuickDraw.h"
#include "Windows.h"

typedef struct OpaqueControlRef* ControlRef;
typedef ControlRef ControlHandle;
typedef SInt16 ControlPartCode;
typedef void* ControlActionUPP;

// Control definition ids
enum {
  pushButProc = 0,
  checkBoxProc = 1,
  radioButProc = 2,
  scrollBarProc = 16,
  kControlProgressBarProc = 80,
  kControlPopupButtonProc = 400,
  kControlStaticTextProc = 288,
  kControlEditTextProc = 272,
  kControlUserPaneProc = 256,
};

// Part codes
enum {
  kControlNoPart = 0,
  kControlLabelPart = 1,
  kControlMenuPart = 2,
  kControlButtonPart = 10,
  kControlCheckBoxPart = 11,
  kControlRadioButtonPart = 12,
  kControlUpButtonPart = 20,
  kControlDownButtonPart = 21,
  kControlPageUpPart = 22,
  kControlPageDownPart = 23,
  kControlIndicatorPart = 129,
  kControlEditTextPart = 5,
  kControlInactivePart = 255,
};

// Data tags
enum {
  kControlEntireControl = 0,
  kControlProgressBarIndeterminateTag = 'inde',
  kControlProgressBarAnimatingTag = 'anim',
  kControlFontStyleTag = 'font',  // ControlFontStyleRec, as SetControlFontStyle last set it
};

// SetControlFontStyle: which fields apply (flags), and the fields.
enum {
  kControlUseFontMask = 0x0001,
  kControlUseFaceMask = 0x0002,
  kControlUseSizeMask = 0x0004,
  kControlUseForeColorMask = 0x0008,
  kControlUseBackColorMask = 0x0010,
  kControlUseModeMask = 0x0020,
  kControlUseJustMask = 0x0040,
  kControlUseAllMask = 0x00FF,
  kControlAddFontSizeMask = 0x0100,
};
enum { kControlFontBigSystemFont = -1, kControlFontSmallSystemFont = -2, kControlFontSmallBoldSystemFont = -3 };
#pragma pack(push, 2)
struct ControlFontStyleRec {
  SInt16 flags;
  SInt16 font;
  SInt16 size;
  SInt16 style;
  SInt16 mode;
  SInt16 just;
  RGBColor foreColor;
  RGBColor backColor;
};
#pragma pack(pop)
typedef ControlFontStyleRec* ControlFontStylePtr;

enum { errDataNotSupported = -30581, errUnknownControl = -30584 };

TL_API ControlRef NewControl(WindowRef owningWindow, const Rect* boundsRect, ConstStr255Param controlTitle,
                             Boolean initiallyVisible, SInt16 initialValue, SInt16 minimumValue, SInt16 maximumValue,
                             SInt16 procID, SInt32 controlReference);
// From a 'CNTL' resource: bounds, value, visible, maximum, minimum, procID, reference, title.
TL_API ControlRef GetNewControl(SInt16 resourceID, WindowRef owningWindow);
TL_API void DisposeControl(ControlRef theControl);
TL_API WindowRef GetControlOwner(ControlRef control);

TL_API SInt16 GetControlValue(ControlRef theControl);
TL_API void SetControlValue(ControlRef theControl, SInt16 newValue);
TL_API SInt16 GetControlMinimum(ControlRef theControl);
TL_API void SetControlMinimum(ControlRef theControl, SInt16 newMinimum);
TL_API SInt16 GetControlMaximum(ControlRef theControl);
TL_API void SetControlMaximum(ControlRef theControl, SInt16 newMaximum);
TL_API SInt32 GetControl32BitValue(ControlRef theControl);
TL_API void SetControl32BitValue(ControlRef theControl, SInt32 newValue);
TL_API SInt32 GetControl32BitMinimum(ControlRef theControl);
TL_API void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum);
TL_API SInt32 GetControl32BitMaximum(ControlRef theControl);
TL_API void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum);

TL_API void SetControlTitle(ControlRef theControl, ConstStr255Param title);
TL_API void GetControlTitle(ControlRef theControl, Str255 title);
TL_API void ShowControl(ControlRef theControl);
TL_API void HideControl(ControlRef theControl);
TL_API Boolean IsControlVisible(ControlRef inControl);
// 0 active, 255 inactive, any other value highlights that part.
TL_API void HiliteControl(ControlRef theControl, ControlPartCode hiliteState);
TL_API UInt16 GetControlHilite(ControlRef inControl);
TL_API Boolean IsControlActive(ControlRef inControl);
TL_API OSErr ActivateControl(ControlRef inControl);
TL_API OSErr DeactivateControl(ControlRef inControl);
TL_API Rect* GetControlBounds(ControlRef control, Rect* bounds);
TL_API void SetControlBounds(ControlRef control, const Rect* bounds);
TL_API void MoveControl(ControlRef theControl, SInt16 h, SInt16 v);
TL_API void SizeControl(ControlRef theControl, SInt16 w, SInt16 h);
TL_API SInt32 GetControlReference(ControlRef theControl);
TL_API void SetControlReference(ControlRef theControl, SInt32 data);
TL_API OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID);
TL_API OSStatus GetControlCommandID(ControlRef inControl, UInt32* outCommandID);

TL_API OSErr SetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inSize,
                            const void* inData);
TL_API OSErr GetControlData(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size inBufferSize,
                            void* inBuffer, Size* outActualSize);
TL_API OSErr GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size* outMaxSize);

// The font style of the control's text (kept; headless controls draw nothing). paramErr for a
// null record.
TL_API OSErr SetControlFontStyle(ControlRef inControl, const ControlFontStyleRec* inStyle);
// The menu of a popup button control (kControlPopupButtonProc), made empty with the control and
// disposed of with it; null for other controls.
TL_API MenuRef GetControlPopupMenuHandle(ControlRef control);

// Local point in the window's port.
TL_API ControlPartCode FindControl(Point testPoint, WindowRef theWindow, ControlRef* theControl);
TL_API ControlPartCode TrackControl(ControlRef theControl, Point startPoint, ControlActionUPP actionProc);
TL_API ControlPartCode TestControl(ControlRef theControl, Point testPoint);
TL_API void Draw1Control(ControlRef theControl);
TL_API void DrawControls(WindowRef theWindow);
TL_API void IdleControls(WindowRef inWindow);
