// The movie area's event method: the controller's actions become event codes, the event's
// details go into 22 process variables, and the area's method (or the global one) is called by id
// with the area, the movie and the code; a non-zero result swallows the action.
#include <string.h>

#include "FourD.h"
#include "Events.h"
#include "FourDVar.h"
#include "MacMemory.h"
#include "Movie.h"
#include "MovieArea.h"
#include "ScopeGuards.h"
#include "ValueBlock.h"

namespace {

// Type codes for the variables below. kVarLongint also serves as the kind of the three parameter
// records that CallEventHandler builds.
enum { kVarReal = 1, kVarText = 2, kVarBoolean = 6, kVarLongint = 9 };

CFourDVar gTLEventWhat("gTLEventWhat", kVarLongint);
CFourDVar gTLEventMessage("gTLEventMessage", kVarLongint);
CFourDVar gTLEventWhen("gTLEventWhen", kVarLongint);
CFourDVar gTLEventWhereH("gTLEventWhereH", kVarLongint);
CFourDVar gTLEventWhereV("gTLEventWhereV", kVarLongint);
CFourDVar gTLEventModifiers("gTLEventModifiers", kVarLongint);
// Set only for key events, from the low byte of the event message.
CFourDVar gTLEventChar("gTLEventChar", kVarLongint);
CFourDVar gTLRate("gTLRate", kVarReal);
// Shared by three events: go to time, selection begin and selection duration. The event code tells
// the method which one the value belongs to.
CFourDVar gTLTime("gTLTime", kVarLongint);
CFourDVar gTLVolume("gTLVolume", kVarLongint);
CFourDVar gTLSteps("gTLSteps", kVarLongint);
CFourDVar gTLURL("gTLURL", kVarText);
CFourDVar gTLText("gTLText", kVarText);
CFourDVar gTLNode("gTLNode", kVarLongint);
// Set only when a node is left: gTLNode then holds the node being left and this one the
// destination.
CFourDVar gTLTargetNode("gTLTargetNode", kVarLongint);
// Shared by the enter, leave and trigger hot spot events.
CFourDVar gTLHotSpot("gTLHotSpot", kVarLongint);
CFourDVar gTLPanAngle("gTLPanAngle", kVarReal);
CFourDVar gTLTiltAngle("gTLTiltAngle", kVarReal);
CFourDVar gTLFieldOfView("gTLFieldOfView", kVarReal);
CFourDVar gTLViewCenterX("gTLViewCenterX", kVarReal);
CFourDVar gTLViewCenterY("gTLViewCenterY", kVarReal);
// Runs the other way from the event details: Report clears it before the method runs and reads
// afterwards what the method left in it.
CFourDVar gTLCallScript("gTLCallScript", kVarBoolean);

// CheckInitCallbackVars declares exactly the variables in this list, so a new variable must be
// added here as well as above, and the count in the assertion raised.
CFourDVar* const kAllVars[] = {
    &gTLEventWhat, &gTLEventMessage, &gTLEventWhen, &gTLEventWhereH, &gTLEventWhereV, &gTLEventModifiers,
    &gTLEventChar, &gTLRate,         &gTLTime,      &gTLVolume,      &gTLSteps,       &gTLURL,
    &gTLText,      &gTLNode,         &gTLTargetNode, &gTLHotSpot,    &gTLPanAngle,    &gTLTiltAngle,
    &gTLFieldOfView, &gTLViewCenterX, &gTLViewCenterY, &gTLCallScript,
};
static_assert(sizeof kAllVars / sizeof kAllVars[0] == 22, "22 event variables");

// Keeps the declaration to one pass until ResetGlobalEventHandler clears it.
bool gVarsDeclared = false;

// The global event method.
struct CGlobalMethod {
  Str31 name;
  // Looked up when the name is set, so an event does not need a search by name; 0 means no method.
  long id;
  long mask;
};
CGlobalMethod gGlobalMethod = {{0}, 0, 0};

// The range test comes before the shift, because a shift by a negative or too large count is
// undefined. A mask of 24 has bits 3 and 4 set and so selects play and go to time.
bool MaskHas(long mask, long code) { return code >= 0 && code < 32 && ((unsigned long)mask >> code) & 1; }

// Takes the low 32 bits of the 64-bit time value, in the movie's units; the time scale is not
// passed on. A null record gives 0.
long ReadTime(void* params) {
  const TimeRecord* t = (const TimeRecord*)params;
  return t ? (long)t->value.lo : 0;
}

// Counts the area's event method calls, so that the area is not emptied under the controller
// that called it.
class SCallbackDepthGuard {
 public:
  // A count and not a flag, so that a nested call ending does not clear the state of the outer
  // one.
  explicit SCallbackDepthGuard(long* depth) : fDepth(depth) { ++*fDepth; }
  ~SCallbackDepthGuard() { --*fDepth; }
  SCallbackDepthGuard(const SCallbackDepthGuard&) = delete;
  SCallbackDepthGuard& operator=(const SCallbackDepthGuard&) = delete;

 private:
  long* fDepth;
};

}  // namespace

void CTavlinArea::CheckInitCallbackVars() {
  if (gVarsDeclared) return;
  for (CFourDVar* v : kAllVars) v->Init();
  gVarsDeclared = true;
}

// Clears the declared flag too, so the next SetEventHandler declares the variables again.
void CTavlinArea::ResetGlobalEventHandler() {
  gGlobalMethod = CGlobalMethod{{0}, 0, 0};
  gVarsDeclared = false;
}

// Sets the method of one area, or for area 0 the global one. The checks all come before the first
// store, so a refused call leaves the former method and mask in force.
long CTavlinArea::SetEventHandler(long area, ConstStr255Param name, long mask) {
  CTavlinArea* a = AsMovieArea(area);
  if (area != 0 && !a) return paramErr;
  // The name is kept in 31 characters: a longer one would not name the method it names.
  if (!name || name[0] > 31) return paramErr;
  CheckInitCallbackVars();
  long id = 0;
  // An empty name needs no lookup: id 0 is stored, which switches the method off, while the mask
  // is still kept.
  if (name[0] > 0) {
    id = FourD::GetMethodID(name);
    if (id <= 0) return paramErr;
  }
  if (a) {
    // Copies the length byte and the characters. With 31 characters that is 32 bytes, the full
    // size of a Str31, which is why the length is checked above.
    memcpy(a->fProps.eventMethod, name, (size_t)name[0] + 1);
    a->fMethodID = id;
    a->fProps.eventMask = mask;
  } else {
    memcpy(gGlobalMethod.name, name, (size_t)name[0] + 1);
    gGlobalMethod.id = id;
    gGlobalMethod.mask = mask;
  }
  return noErr;
}

long CTavlinArea::GetEventHandler(long area, Str255 name, long* mask) {
  name[0] = 0;
  *mask = 0;
  CTavlinArea* a = AsMovieArea(area);
  if (area != 0 && !a) return paramErr;
  // Returns the stored name, not the id; an empty string means that no method is set.
  const unsigned char* from = a ? a->fProps.eventMethod : gGlobalMethod.name;
  memcpy(name, from, (size_t)from[0] + 1);
  *mask = a ? a->fProps.eventMask : gGlobalMethod.mask;
  return noErr;
}

// The area's own method goes first, and the global one is used only where the area's does not take
// the code; one event never calls both. With area mask 8 and global mask 24, code 3 goes to the
// area's method and code 4 to the global one.
long CTavlinArea::ChooseMethod(long code) const {
  if (fMethodID > 0 && MaskHas(fProps.eventMask, code)) return fMethodID;
  if (gGlobalMethod.id > 0 && MaskHas(gGlobalMethod.mask, code)) return gGlobalMethod.id;
  return 0;
}

long CTavlinArea::CallEventHandler(CTavlinArea* area, long method, long code, bool* handled) {
  *handled = false;
  // Having no method to call is not an error: the action goes on as not handled.
  if (method <= 0 || !area || !area->fParamHandle) return noErr;
  // Makes InCallback true while the method runs, which is the state in which SetMovie refuses to
  // change the movie.
  SCallbackDepthGuard depth(&area->fCallbackDepth);
  // Actions that the method itself causes on this area find the callbacks word at 0, so they do
  // not call the method again.
  SSuspendCallbacks suspend(area);
  SQTMLPortSetter port(area->fPort);
  // Room for four records of 260 bytes, 1040 in all: record 0 takes the result and records 1 to 3
  // carry the parameters.
  if (GetHandleSize(area->fParamHandle) < 4 * 260) return paramErr;
  ValueBlock* records = (ValueBlock*)*area->fParamHandle;
  memset(records, 0, 4 * sizeof(ValueBlock));
  records[0].fKind = 5;
  // This order is what the 4D method receives as its three parameters: area, movie, event code.
  const long values[3] = {(long)(uintptr_t)area, (long)(uintptr_t)area->fMovie, code};
  for (int i = 0; i < 3; ++i) {
    records[i + 1].fKind = kVarLongint;
    records[i + 1].fLong = (SInt32)values[i];
  }
  long err = FourD::CallMethodID(method, 3, area->fParamHandle);
  // The handle is dereferenced again because its block may have moved during the call.
  records = (ValueBlock*)*area->fParamHandle;
  if (err == noErr) {
    // The event counts as handled only when the call succeeded and its result converts to a
    // non-zero number.
    long result = 0;
    err = Value2Long(&records[0], &result);
    if (err == noErr) *handled = result != 0;
  }
  // A text, picture or BLOB result holds a handle of its own.
  FreeValueBlock(&records[0]);
  return err;
}

// The common end of every event: chooses the method, calls it and passes back whether it handled
// the event. Callers fill the event's variables beforehand, since the method reads them while it
// runs.
long CTavlinArea::Report(long code, bool* handled) {
  *handled = false;
  const long method = ChooseMethod(code);
  // No chosen method and suspended callbacks both end quietly with noErr and handled false.
  if (method <= 0 || fCallbacks != 1) return noErr;
  // Cleared before each call, so that an answer left by an earlier event is not taken for this
  // one's.
  gTLCallScript.SetValue(false);
  const long err = CallEventHandler(this, method, code, handled);
  bool callScript = false;
  if (gTLCallScript.GetValue(&callScript) == noErr) fEventHandled = callScript;
  return err;
}

void CTavlinArea::SetEventVars(const EventRecord* event) {
  if (!event) return;
  gTLEventWhat.SetValue((long)event->what);
  gTLEventMessage.SetValue((long)event->message);
  gTLEventWhen.SetValue((long)event->when);
  // The position is given relative to the area: a click at 150 in an area whose left is 100 is
  // reported as 50. GetEventVars adds the offset back.
  gTLEventWhereH.SetValue((long)(event->where.h - fAreaRect.left));
  gTLEventWhereV.SetValue((long)(event->where.v - fAreaRect.top));
  gTLEventModifiers.SetValue((long)event->modifiers);
}

// Sets only the fields that matter for a key; the message and position variables keep what an
// earlier event left there.
void CTavlinArea::SetKeyEventVars(const EventRecord* event) {
  if (!event) return;
  gTLEventWhat.SetValue((long)event->what);
  gTLEventWhen.SetValue((long)event->when);
  gTLEventModifiers.SetValue((long)event->modifiers);
  // The character is taken as a signed byte, so codes from 128 up become negative: 0x8E is
  // reported as -114.
  gTLEventChar.SetValue((long)(SInt8)(event->message & 0xFF));
}

// The reverse of SetEventVars: rebuilds an event record from the variables, including any changes
// the method made to them.
void CTavlinArea::GetEventVars(EventRecord* event) {
  long what = 0, message = 0, when = 0, h = 0, v = 0, modifiers = 0;
  gTLEventWhat.GetValue(&what);
  gTLEventMessage.GetValue(&message);
  gTLEventWhen.GetValue(&when);
  gTLEventWhereH.GetValue(&h);
  gTLEventWhereV.GetValue(&v);
  gTLEventModifiers.GetValue(&modifiers);
  event->what = (EventKind)what;
  event->message = (UInt32)message;
  event->when = (UInt32)when;
  event->where.h = (short)(h + fAreaRect.left);
  event->where.v = (short)(v + fAreaRect.top);
  event->modifiers = (EventModifiers)modifiers;
}

long CTavlinArea::MCAction2TavlinEvent(short action) {
  switch (action) {
    case mcActionMovieEdited: return kTLEventMovieEdited;
    case mcActionMouseDown: return kTLEventMouseDown;
    case mcActionKey: return kTLEventKey;
    // Both ways of starting a movie share one event code.
    case mcActionPlay:
    case mcActionPrerollAndPlay: return kTLEventPlay;
    case mcActionGoToTime: return kTLEventGoToTime;
    case mcActionSetVolume: return kTLEventSetVolume;
    case mcActionStep: return kTLEventStep;
    case mcActionBadgeClick: return kTLEventBadgeClick;
    case mcActionMovieClick: return kTLEventMovieClick;
    case mcActionCustomButtonClick: return kTLEventCustomButtonClick;
    case mcActionSetSelectionBegin: return kTLEventSelectionBegin;
    case mcActionSetSelectionDuration: return kTLEventSelectionDuration;
    case mcActionLinkToURL: return kTLEventLinkToURL;
    case mcActionControllerSizeChanged: return kTLEventControllerSizeChanged;
    // Zero is also the code of kTLEventMovieEdited, so callers must pass only actions that have a
    // case above, as ActionFilter does.
    default: return 0;
  }
}

// Called by the controller before it carries out an action; true tells it to skip the action.
// Errors from Report are not passed on, and a failed call leaves handled false, so the controller
// then goes on as usual.
Boolean CTavlinArea::ActionFilter(MovieController, short action, void* params, long refCon) {
  CTavlinArea* area = (CTavlinArea*)(uintptr_t)refCon;
  if (!area) return false;
  bool handled = false;
  switch (action) {
    case mcActionMouseDown:
    case mcActionMovieClick:
    case mcActionCustomButtonClick: {
      const long code = MCAction2TavlinEvent(action);
      // The same conditions under which Report calls a method, so the variables change only when a
      // method is about to read them.
      if (area->ChooseMethod(code) && area->fCallbacks == 1) area->SetEventVars((const EventRecord*)params);
      area->Report(code, &handled);
      break;
    }
    case mcActionKey:
      if (area->ChooseMethod(kTLEventKey) && area->fCallbacks == 1) area->SetKeyEventVars((const EventRecord*)params);
      area->Report(kTLEventKey, &handled);
      break;
    case mcActionPlay:
      // The event details live in process variables, so the action is reported only while the
      // area's own process is current; elsewhere it simply goes on.
      if (FourD::CurrentProcess() != area->GetAreaProcess()) break;
      // The rate arrives in the pointer argument itself as a 16.16 number: 32768 divided by 65536
      // gives 0.5.
      if (area->ChooseMethod(kTLEventPlay) && area->fCallbacks == 1)
        gTLRate.SetValue((double)(Fixed)(intptr_t)params / 65536.0);
      area->Report(kTLEventPlay, &handled);
      break;
    case mcActionGoToTime:
      if (FourD::CurrentProcess() != area->GetAreaProcess()) break;
      // Here the argument is a real pointer, to a time record, unlike the rate, volume and step
      // count.
      if (area->ChooseMethod(kTLEventGoToTime) && area->fCallbacks == 1) gTLTime.SetValue(ReadTime(params));
      area->Report(kTLEventGoToTime, &handled);
      break;
    case mcActionSetVolume:
      if (area->ChooseMethod(kTLEventSetVolume) && area->fCallbacks == 1)
        gTLVolume.SetValue((long)(short)(intptr_t)params);
      area->Report(kTLEventSetVolume, &handled);
      break;
    case mcActionStep:
      if (area->ChooseMethod(kTLEventStep) && area->fCallbacks == 1) gTLSteps.SetValue((long)(short)(intptr_t)params);
      area->Report(kTLEventStep, &handled);
      break;
    case mcActionSetSelectionBegin:
    case mcActionSetSelectionDuration: {
      const long code = MCAction2TavlinEvent(action);
      if (area->ChooseMethod(code) && area->fCallbacks == 1) gTLTime.SetValue(ReadTime(params));
      area->Report(code, &handled);
      break;
    }
    case mcActionControllerSizeChanged:
    case mcActionMovieEdited:
      // The layout is updated first and whether or not a method is chosen; the report comes after
      // it.
      area->ReplaceAfterChange();
      area->Report(MCAction2TavlinEvent(action), &handled);
      break;
    case mcActionBadgeClick:
      area->Report(kTLEventBadgeClick, &handled);
      {
        // Works on a copy, so the stored rectangle cannot be altered through the pointer. The bar
        // is invalidated even when the method handled the click.
        Rect r = area->fControllerRect;
        area->DoInvalAreaRect(&r);
      }
      break;
    case mcActionLinkToURL: {
      Handle url = (Handle)params;
      if (area->ChooseMethod(kTLEventLinkToURL) && area->fCallbacks == 1 && url) {
        long size = GetHandleSize(url);
        // The text length is passed as a short, whose limit is 32767; longer addresses are cut to
        // 32000 bytes.
        if (size > 32000) size = 32000;
        CTextBlock text((const char*)*url, (short)size);
        gTLURL.SetValue(AsTextBlock(&text));
        text.SetLength(0);
      }
      area->Report(kTLEventLinkToURL, &handled);
      break;
    }
    default:
      break;
  }
  return handled;
}

// ---- QuickTime VR ----

OSErr CTavlinArea::VREnterNode(QTVRInstance, UInt32 node, SInt32 refCon) {
  CTavlinArea* area = (CTavlinArea*)(uintptr_t)refCon;
  if (!area) return paramErr;
  bool handled = false;
  if (area->ChooseMethod(kTLEventEnterNode) && area->fCallbacks == 1) gTLNode.SetValue((long)node);
  // Entering a node cannot be cancelled, so handled is not used; only the error goes back.
  return (OSErr)area->Report(kTLEventEnterNode, &handled);
}

OSErr CTavlinArea::VRLeaveNode(QTVRInstance, UInt32 from, UInt32 to, Boolean* cancel, SInt32 refCon) {
  // Cleared before the checks, so that each early or failed return lets the move go ahead.
  if (cancel) *cancel = false;
  CTavlinArea* area = (CTavlinArea*)(uintptr_t)refCon;
  if (!area) return paramErr;
  if (area->ChooseMethod(kTLEventLeaveNode) && area->fCallbacks == 1) {
    gTLNode.SetValue((long)from);
    gTLTargetNode.SetValue((long)to);
  }
  bool handled = false;
  const long err = area->Report(kTLEventLeaveNode, &handled);
  // Only a call that succeeded may keep the viewer in the present node.
  if (err == noErr && cancel) *cancel = handled;
  return (OSErr)err;
}

void CTavlinArea::VRIntercept(QTVRInstance, QTVRInterceptPtr message, SInt32 refCon, Boolean* cancel) {
  if (cancel) *cancel = false;
  CTavlinArea* area = (CTavlinArea*)(uintptr_t)refCon;
  if (!area || !message) return;
  long code = -1;
  const bool vars = true;
  switch (message->selector) {
    case kQTVRSetPanAngleSelector:
    case kQTVRSetTiltAngleSelector:
    case kQTVRSetFieldOfViewSelector: {
      static const long kCodes[] = {kTLEventPanAngle, kTLEventTiltAngle, kTLEventFieldOfView};
      CFourDVar* const kVars[] = {&gTLPanAngle, &gTLTiltAngle, &gTLFieldOfView};
      // Pan, tilt and field of view have consecutive selectors in this order, so the difference is
      // 0, 1 or 2 and indexes both tables. The tables and the case labels must change together.
      const int i = (int)(message->selector - kQTVRSetPanAngleSelector);
      code = kCodes[i];
      const float* radians = (const float*)message->parameter[0];
      if (vars && radians && area->ChooseMethod(code) && area->fCallbacks == 1) {
        // QuickTime VR passes radians and the method gets degrees: 1.5708 becomes about 90.
        const float degrees = (float)(*radians * 180.0 / 3.1415926535898);
        kVars[i]->SetValue((double)degrees);
      }
      break;
    }
    case kQTVRSetViewCenterSelector: {
      code = kTLEventViewCenter;
      // The view centre is passed on as it comes, with no conversion to degrees.
      const QTVRFloatPoint* p = (const QTVRFloatPoint*)message->parameter[0];
      if (p && area->ChooseMethod(code) && area->fCallbacks == 1) {
        gTLViewCenterX.SetValue((double)p->x);
        gTLViewCenterY.SetValue((double)p->y);
      }
      break;
    }
    case kQTVRTriggerHotSpotSelector:
      code = kTLEventTriggerHotSpot;
      // The hot spot's number is held in the parameter itself, not behind a pointer.
      if (area->ChooseMethod(code) && area->fCallbacks == 1) gTLHotSpot.SetValue((long)(uintptr_t)message->parameter[0]);
      break;
    default:
      // Other intercepted calls are neither reported nor cancelled.
      return;
  }
  bool handled = false;
  if (area->Report(code, &handled) == noErr && cancel) *cancel = handled;
}

long CTavlinArea::VRMouseEnterHotSpot(UInt32 hotSpot) {
  bool handled = false;
  // The variable is set before Report, which runs the method at once.
  if (ChooseMethod(kTLEventEnterHotSpot) && fCallbacks == 1) gTLHotSpot.SetValue((long)hotSpot);
  return Report(kTLEventEnterHotSpot, &handled);
}

long CTavlinArea::VRMouseLeaveHotSpot(UInt32 hotSpot) {
  bool handled = false;
  if (ChooseMethod(kTLEventLeaveHotSpot) && fCallbacks == 1) gTLHotSpot.SetValue((long)hotSpot);
  return Report(kTLEventLeaveHotSpot, &handled);
}

// The hot spot under the mouse now, against the last one: leave the last, enter the new. The
// last hot spot is the area's own, so that two VR areas do not report each other's.
OSErr CTavlinArea::VRMouseOverHotSpot(QTVRInstance qtvr, UInt32, UInt32, SInt32 refCon) {
  CTavlinArea* area = (CTavlinArea*)(uintptr_t)refCon;
  if (!area) return paramErr;
  Point mouse;
  // Uses the mouse position in the current port, not the hot spot that QuickTime VR passes in.
  GetMouse(&mouse);
  UInt32 now = 0;
  const OSErr err = QTVRPtToHotSpotID(qtvr, mouse, &now);
  const UInt32 last = area->fLastHotSpot;
  // Zero means no hot spot. Going from 5 to 7 reports leaving 5 and then entering 7; going from 5
  // to 0 reports only the leave; staying on 5 reports nothing.
  if (last != 0 && last != now) area->VRMouseLeaveHotSpot(last);
  if (now != 0 && now != last) area->VRMouseEnterHotSpot(now);
  // Remembered even when no method took the events, so a later report starts from the true
  // position.
  area->fLastHotSpot = now;
  return err;
}
