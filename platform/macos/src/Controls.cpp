// Control Manager stand-in: control records, values, parts and data tags (Controls.h).
#include "Controls.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "CallLog.h"
#include "MacOSTesting.h"
#include "ResourceFormat.h"
#include "Resources.h"
#include "ResourcesInternal.h"
#include "WindowsInternal.h"

namespace {

// Keeps control records alive and answers for their values, looks and clicks. A control made by
// NewControl or GetNewControl is entered both in this set and in its window's list, and
// DisposeControl takes it out of both before freeing it. Calls that are given a control check it
// against the set first, so a stale reference yields a neutral result or an error. FindControl and
// TrackControl work out which part a click hits, and Press turns the control's command ID into a
// command event sent through the event targets. Drawing and idling are merely counted.
std::set<ControlRef>& Controls() {
  static std::set<ControlRef> controls;
  return controls;
}

ControlRef L(ControlRef c) { return tlctl::Live(c); }

// The maximum is applied last, so it wins if the limits are crossed: value 7 with minimum 10 and
// maximum 5 becomes 10, then 5.
void Clamp(ControlRef c) {
  if (c->fValue < c->fMin) c->fValue = c->fMin;
  if (c->fValue > c->fMax) c->fValue = c->fMax;
}

// Saturates instead of wrapping, so the 16-bit getters report a value of 70000 as 32767.
SInt16 To16(SInt32 v) {
  return static_cast<SInt16>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// The part a click on a control of this kind hits.
ControlPartCode PartOfKind(SInt16 procID) {
  if (procID >= kControlPopupButtonProc && procID < kControlPopupButtonProc + 16) return kControlMenuPart;
  if (procID >= 0 && procID < 16) {
    // Clearing bit 3 folds the window-font variants onto the plain kinds: 9 becomes 1, a check
    // box.
    switch (procID & ~8) {  // +8: the window's font
      case pushButProc: return kControlButtonPart;
      case checkBoxProc: return kControlCheckBoxPart;
      case radioButProc: return kControlRadioButtonPart;
      default: return kControlNoPart;
    }
  }
  if (procID >= scrollBarProc && procID < scrollBarProc + 8) return kControlIndicatorPart;
  if (procID >= kControlEditTextProc && procID < kControlEditTextProc + 8) return kControlEditTextPart;
  // Kinds without a part here are passed over by FindControl, so clicks on them go to whatever
  // lies behind.
  return kControlNoPart;
}

ControlRef Make(WindowRef owner, const Rect& bounds, const std::string& title, bool visible, SInt32 value,
                SInt32 min, SInt32 max, SInt16 procID, SInt32 refCon) {
  WindowRef w = tlwin::Live(owner);
  if (!w) return nullptr;
  // The unique_ptr owns the record until both lists hold it, so an exception on the way frees it.
  // After release() the record lives until DisposeControl.
  auto made = std::make_unique<OpaqueControlRef>();
  ControlRef c = made.get();
  c->fOwner = w;
  c->fBounds = bounds;
  c->fTitle = title;
  c->fVisible = visible;
  c->fValue = value;
  c->fMin = min;
  c->fMax = max;
  c->fProcID = procID;
  c->fRefCon = refCon;
  Clamp(c);
  // Integer division groups the variants: 400 / 16 and 415 / 16 are both 25, while 416 / 16 is 26.
  if (procID / 16 == kControlPopupButtonProc / 16) c->fMenu = NewMenu(0, nullptr);  // 400 to 415
  // In both lists or in neither, also when one cannot grow.
  Controls().insert(c);
  try {
    w->fControls.push_back(c);
  } catch (...) {
    // Undoes the entry in the set before the record is freed by the unique_ptr; otherwise Live
    // would find a dangling pointer there.
    Controls().erase(c);
    if (c->fMenu) DisposeMenu(c->fMenu);
    throw;
  }
  return made.release();
}

}  // namespace

// ---- internal ----

namespace tlctl {

// Membership is tested before fMagic is read, so a pointer to a disposed control is not followed.
ControlRef Live(ControlRef control) {
  return control && Controls().count(control) && control->fMagic == kTLControlMagic ? control : nullptr;
}

// DisposeControl removes the control from this very list, which is what ends the loop and why no
// iterator is kept. It relies on the listed controls being live, because DisposeControl returns
// early for others.
void DisposeAll(WindowRef window) {
  while (!window->fControls.empty()) DisposeControl(window->fControls.back());
}

// Sends the command to the control's target, from where it climbs to the window and the
// application if not handled. It does not look at visibility or highlight; callers that care test
// those first, as FindControl does.
void Press(ControlRef control) {
  ControlRef c = Live(control);
  if (!c) return;
  tlcalls::Record("PressControl", c->fTitle);
  // An ID of 0 means no command, so the press is just logged.
  if (c->fCommandID == 0) return;
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, GetCurrentEventTime(), 0, &e) != noErr) return;
  HICommand command{};
  command.attributes = 1;  // from a control
  command.commandID = c->fCommandID;
  SetEventParameter(e, kEventParamDirectObject, typeHICommand, sizeof command, &command);
  SendEventToEventTarget(e, GetControlEventTarget(c));
  // Drops the reference from CreateEvent. The control is not touched after the send, since a
  // handler may have disposed of it.
  ReleaseEvent(e);
}

}  // namespace tlctl

// ---- making and disposing ----

ControlRef NewControl(WindowRef owningWindow, const Rect* boundsRect, ConstStr255Param controlTitle,
                      Boolean initiallyVisible, SInt16 initialValue, SInt16 minimumValue, SInt16 maximumValue,
                      SInt16 procID, SInt32 controlReference) {
  if (!boundsRect) return nullptr;
  ControlRef c = Make(owningWindow, *boundsRect, tlwin::PText(controlTitle), initiallyVisible != 0, initialValue,
                      minimumValue, maximumValue, procID, controlReference);
  if (c) tlcalls::Record("NewControl", c->fTitle);
  return c;
}

ControlRef GetNewControl(SInt16 resourceID, WindowRef owningWindow) {
  if (!tlwin::Live(owningWindow)) return nullptr;
  std::vector<uint8_t> bytes;
  if (!tlresmgr::Peek('CNTL', resourceID, &bytes)) return nullptr;
  const size_t size = bytes.size();
  const uint8_t* p = bytes.data();
  // The size test comes first so that p[22], the title length, can be read. A title of 2
  // characters needs 25 bytes in all.
  if (size < 23 || p[22] > size - 23) return nullptr;  // bounds, value ... reference, then the title
  const Rect bounds{static_cast<short>(tlres::Get16(p)), static_cast<short>(tlres::Get16(p + 2)),
                    static_cast<short>(tlres::Get16(p + 4)), static_cast<short>(tlres::Get16(p + 6))};
  const SInt16 value = static_cast<SInt16>(tlres::Get16(p + 8));
  const bool visible = p[10] != 0;
  // The resource stores the maximum before the minimum, the reverse of Make's argument order.
  const SInt16 max = static_cast<SInt16>(tlres::Get16(p + 12));
  const SInt16 min = static_cast<SInt16>(tlres::Get16(p + 14));
  const SInt16 procID = static_cast<SInt16>(tlres::Get16(p + 16));
  const SInt32 refCon = static_cast<SInt32>(tlres::Get32(p + 18));
  const std::string title(reinterpret_cast<const char*>(p + 23), p[22]);
  ControlRef c = Make(owningWindow, bounds, title, visible, value, min, max, procID, refCon);
  if (c) tlcalls::Record("GetNewControl", std::to_string(resourceID));
  return c;
}

// Does nothing for a control already disposed of. The record leaves the window's list and the set
// first, so that neither can lead to it while its parts are being freed.
void DisposeControl(ControlRef theControl) {
  ControlRef c = L(theControl);
  if (!c) return;
  if (WindowRef w = c->fOwner) w->fControls.erase(std::remove(w->fControls.begin(), w->fControls.end(), c), w->fControls.end());
  Controls().erase(c);
  // Frees the control's event target with its handlers; a dispatch in progress then skips those
  // handlers.
  tlevt::ForgetTarget(c->fTarget);
  if (c->fMenu) DisposeMenu(c->fMenu);
  c->fMagic = 0;
  delete c;
}

WindowRef GetControlOwner(ControlRef control) {
  ControlRef c = L(control);
  return c ? c->fOwner : nullptr;
}

// ---- values ----

SInt16 GetControlValue(ControlRef theControl) { return L(theControl) ? To16(theControl->fValue) : 0; }
SInt16 GetControlMinimum(ControlRef theControl) { return L(theControl) ? To16(theControl->fMin) : 0; }
SInt16 GetControlMaximum(ControlRef theControl) { return L(theControl) ? To16(theControl->fMax) : 0; }
SInt32 GetControl32BitValue(ControlRef theControl) { return L(theControl) ? theControl->fValue : 0; }
SInt32 GetControl32BitMinimum(ControlRef theControl) { return L(theControl) ? theControl->fMin : 0; }
SInt32 GetControl32BitMaximum(ControlRef theControl) { return L(theControl) ? theControl->fMax : 0; }

// Logs the value after clamping: asking for 150 in a range of 0 to 100 records 100.
void SetControl32BitValue(ControlRef theControl, SInt32 newValue) {
  ControlRef c = L(theControl);
  if (!c) return;
  c->fValue = newValue;
  Clamp(c);
  tlcalls::Record("SetControlValue", std::to_string(c->fValue));
}

// A minimum above the maximum pulls the maximum up with it: with range 0 to 10 and value 5, a new
// minimum of 20 makes all three 20.
void SetControl32BitMinimum(ControlRef theControl, SInt32 newMinimum) {
  ControlRef c = L(theControl);
  if (!c) return;
  c->fMin = newMinimum;
  if (c->fMax < c->fMin) c->fMax = c->fMin;
  Clamp(c);
}

// The mirror case: a maximum below the minimum pulls the minimum down, and Clamp then brings the
// value along.
void SetControl32BitMaximum(ControlRef theControl, SInt32 newMaximum) {
  ControlRef c = L(theControl);
  if (!c) return;
  c->fMax = newMaximum;
  if (c->fMin > c->fMax) c->fMin = c->fMax;
  Clamp(c);
}

// The 16-bit setters widen their argument and share the clamping and logging of the 32-bit ones.
void SetControlValue(ControlRef theControl, SInt16 newValue) { SetControl32BitValue(theControl, newValue); }
void SetControlMinimum(ControlRef theControl, SInt16 newMinimum) { SetControl32BitMinimum(theControl, newMinimum); }
void SetControlMaximum(ControlRef theControl, SInt16 newMaximum) { SetControl32BitMaximum(theControl, newMaximum); }

// ---- appearance ----

void SetControlTitle(ControlRef theControl, ConstStr255Param title) {
  if (ControlRef c = L(theControl)) c->fTitle = tlwin::PText(title);
}

// An invalid control gives an empty title, so the buffer is filled in either case.
void GetControlTitle(ControlRef theControl, Str255 title) {
  if (!title) return;
  ControlRef c = L(theControl);
  tlwin::ToPString(c ? c->fTitle : std::string(), title);
}

void ShowControl(ControlRef theControl) {
  if (ControlRef c = L(theControl)) c->fVisible = true;
}

void HideControl(ControlRef theControl) {
  if (ControlRef c = L(theControl)) c->fVisible = false;
}

Boolean IsControlVisible(ControlRef inControl) { return L(inControl) && inControl->fVisible; }

// Keeps the low byte, so -1 is stored as 255, the inactive part, and the control stops taking
// clicks.
void HiliteControl(ControlRef theControl, ControlPartCode hiliteState) {
  if (ControlRef c = L(theControl)) c->fHilite = static_cast<UInt16>(hiliteState & 0xFF);
}

UInt16 GetControlHilite(ControlRef inControl) { return L(inControl) ? inControl->fHilite : 0; }
Boolean IsControlActive(ControlRef inControl) { return L(inControl) && inControl->fHilite != kControlInactivePart; }

// Clears whatever highlight was set, including that of a single part.
OSErr ActivateControl(ControlRef inControl) {
  ControlRef c = L(inControl);
  if (!c) return errUnknownControl;
  c->fHilite = 0;
  return noErr;
}

OSErr DeactivateControl(ControlRef inControl) {
  ControlRef c = L(inControl);
  if (!c) return errUnknownControl;
  c->fHilite = kControlInactivePart;
  return noErr;
}

// Returns the caller's own buffer, set to an empty rectangle if the control is not live.
Rect* GetControlBounds(ControlRef control, Rect* bounds) {
  if (!bounds) return nullptr;
  ControlRef c = L(control);
  *bounds = c ? c->fBounds : Rect{0, 0, 0, 0};
  return bounds;
}

void SetControlBounds(ControlRef control, const Rect* bounds) {
  if (ControlRef c = L(control); c && bounds) c->fBounds = *bounds;
}

// Shifts by the difference to the new corner, so the size is kept: from left 10 to h = 30 moves
// both sides by 20.
void MoveControl(ControlRef theControl, SInt16 h, SInt16 v) {
  if (ControlRef c = L(theControl))
    OffsetRect(&c->fBounds, static_cast<short>(h - c->fBounds.left), static_cast<short>(v - c->fBounds.top));
}

// The top left corner stays put; only the right and bottom edges change.
void SizeControl(ControlRef theControl, SInt16 w, SInt16 h) {
  if (ControlRef c = L(theControl)) {
    c->fBounds.right = static_cast<short>(c->fBounds.left + w);
    c->fBounds.bottom = static_cast<short>(c->fBounds.top + h);
  }
}

SInt32 GetControlReference(ControlRef theControl) { return L(theControl) ? theControl->fRefCon : 0; }

void SetControlReference(ControlRef theControl, SInt32 data) {
  if (ControlRef c = L(theControl)) c->fRefCon = data;
}

OSStatus SetControlCommandID(ControlRef inControl, UInt32 inCommandID) {
  ControlRef c = L(inControl);
  if (!c) return errUnknownControl;
  c->fCommandID = inCommandID;
  return noErr;
}

OSStatus GetControlCommandID(ControlRef inControl, UInt32* outCommandID) {
  ControlRef c = L(inControl);
  if (!c) return errUnknownControl;
  if (!outCommandID) return paramErr;
  *outCommandID = c->fCommandID;
  return noErr;
}

// ---- data tags ----

OSErr SetControlData(ControlRef inControl, ControlPartCode, ResType inTagName, Size inSize, const void* inData) {
  ControlRef c = L(inControl);
  if (!c) return errUnknownControl;
  // Checked before the size is used for pointer arithmetic. A null pointer is accepted when the
  // size is 0.
  if (inSize < 0 || (inSize > 0 && !inData)) return paramErr;
  const UInt8* p = static_cast<const UInt8*>(inData);
  // Data is kept per tag for the whole control, as the part code is ignored. A new value replaces
  // the old one completely.
  c->fData[inTagName].assign(p, p + inSize);
  tlcalls::Record("SetControlData", tlcalls::TypeText(inTagName));
  return noErr;
}

OSErr SetControlFontStyle(ControlRef inControl, const ControlFontStyleRec* inStyle) {
  if (!inStyle) return paramErr;
  return SetControlData(inControl, kControlEntireControl, kControlFontStyleTag, sizeof *inStyle, inStyle);
}

MenuRef GetControlPopupMenuHandle(ControlRef control) {
  ControlRef c = L(control);
  return c ? c->fMenu : nullptr;
}

OSErr GetControlData(ControlRef inControl, ControlPartCode, ResType inTagName, Size inBufferSize, void* inBuffer,
                     Size* outActualSize) {
  ControlRef c = L(inControl);
  if (!c) return errUnknownControl;
  auto it = c->fData.find(inTagName);
  // A stored value comes first, then the built-in default for progress bars; other unset tags are
  // an error.
  std::vector<UInt8> value;
  if (it != c->fData.end())
    value = it->second;
  else if (inTagName == kControlProgressBarIndeterminateTag && c->fProcID == kControlProgressBarProc)
    value.assign(1, 0);  // a progress bar starts determinate
  else
    return errDataNotSupported;
  // Reports the full size even if the buffer is smaller: with 10 bytes stored and room for 4, 4
  // are copied and 10 reported.
  if (outActualSize) *outActualSize = static_cast<Size>(value.size());
  if (inBuffer && inBufferSize > 0)
    std::memcpy(inBuffer, value.data(), std::min(value.size(), static_cast<size_t>(inBufferSize)));
  return noErr;
}

OSErr GetControlDataSize(ControlRef inControl, ControlPartCode inPart, ResType inTagName, Size* outMaxSize) {
  // A null buffer skips the copy, so this shares the tag lookup and its errors.
  return GetControlData(inControl, inPart, inTagName, 0, nullptr, outMaxSize);
}

// ---- clicks, drawing, idling ----

ControlPartCode TestControl(ControlRef theControl, Point testPoint) {
  // Hidden and inactive controls are not hit. The point must be in the same port coordinates as
  // fBounds, as StandardHandle prepares it.
  ControlRef c = L(theControl);
  if (!c || !c->fVisible || c->fHilite == kControlInactivePart || !PtInRect(testPoint, &c->fBounds)) return kControlNoPart;
  return PartOfKind(c->fProcID);
}

ControlPartCode FindControl(Point testPoint, WindowRef theWindow, ControlRef* theControl) {
  if (theControl) *theControl = nullptr;
  WindowRef w = tlwin::Live(theWindow);
  if (!w) return kControlNoPart;
  // Goes from the newest control to the oldest, so where two overlap the one added last gets the
  // click.
  for (auto it = w->fControls.rbegin(); it != w->fControls.rend(); ++it) {
    const ControlPartCode part = TestControl(*it, testPoint);
    if (part != kControlNoPart) {
      if (theControl) *theControl = *it;
      return part;
    }
  }
  return kControlNoPart;
}

// There is no mouse loop: the part under the start point is the answer, and the action routine is
// not called. A miss is logged too, as part 0.
ControlPartCode TrackControl(ControlRef theControl, Point startPoint, ControlActionUPP) {
  const ControlPartCode part = TestControl(theControl, startPoint);
  tlcalls::Record("TrackControl", std::to_string(part));
  return part;
}

void Draw1Control(ControlRef theControl) {
  ControlRef c = L(theControl);
  if (!c) return;
  ++c->fDrawCount;
  // Drawing one control also counts as a drawing of its window.
  ++c->fOwner->fDrawCount;
}

void DrawControls(WindowRef theWindow) {
  WindowRef w = tlwin::Live(theWindow);
  if (!w) return;
  // Hidden controls are counted as well. The window's count rises by one per call, however many
  // controls it has.
  for (ControlRef c : w->fControls) ++c->fDrawCount;
  ++w->fDrawCount;
}

void IdleControls(WindowRef inWindow) {
  WindowRef w = tlwin::Live(inWindow);
  if (!w) return;
  for (ControlRef c : w->fControls) ++c->fIdleCount;
  tlcalls::Record("IdleControls", w->fTitle);
}

long TLCtl_DrawCount(ControlRef control) { return L(control) ? control->fDrawCount : 0; }
long TLCtl_IdleCount(ControlRef control) { return L(control) ? control->fIdleCount : 0; }
// Accepts an arbitrary pointer, since it is looked up by address and read only if found in the
// set.
Boolean TLCtl_IsControl(void* maybeControl) { return L(static_cast<ControlRef>(maybeControl)) != nullptr; }
