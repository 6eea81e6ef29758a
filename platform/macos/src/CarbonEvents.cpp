// Carbon Event Manager stand-in: event objects, targets, handlers, dispatch and
// ReceiveNextEvent over the shared queue (CarbonEvents.h).
#include "CarbonEvents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "CallLog.h"
#include "EventsInternal.h"
#include "MacOSTesting.h"
#include "WindowsInternal.h"

// Carries events from a queue or a direct send to installed handlers. Classic queue records become
// event objects when a Carbon call first needs them, and ReceiveNextEvent picks the matching entry
// that is due first. SendEventToEventTarget then offers the event to a target's handlers, newest
// first, and climbs from control to window to application until something other than
// eventNotHandledErr comes back. Sets of live events and live handlers decide whether a pointer
// may still be used, so objects must be entered there when made and removed before they are freed.
// Events are reference counted, and a queue entry holds one reference.
struct OpaqueEventRef {
  long fRefCount = 1;
  UInt32 fClass = 0;
  UInt32 fKind = 0;
  EventTime fWhen = 0;
  std::map<EventParamName, std::pair<EventParamType, std::vector<UInt8>>> fParams;
};

struct OpaqueEventHandlerRef;

// Window and control targets are made on demand and stored in their window or control, while the
// application and dispatcher targets are statics. fKind selects the parent in ParentOf, so it must
// agree with whichever of fWindow and fControl is set.
struct OpaqueEventTargetRef {
  enum EKind { kApplication, kDispatcher, kWindow, kControl } fKind = kApplication;
  WindowRef fWindow = nullptr;
  ControlRef fControl = nullptr;
  std::vector<OpaqueEventHandlerRef*> fHandlers;  // in the order installed
  bool fStandard = false;
};

struct OpaqueEventHandlerRef {
  OpaqueEventTargetRef* fTarget = nullptr;
  EventHandlerUPP fProc = nullptr;
  std::vector<EventTypeSpec> fTypes;
  void* fUserData = nullptr;
};

// The state of one event at one target. fChain is a copy of the matching handlers, so installing
// or removing handlers during the call does not disturb the walk. fNext is shared by Continue and
// nested CallNextEventHandler calls, which keeps a handler from being run twice.
struct OpaqueEventHandlerCallRef {
  OpaqueEventTargetRef* fTarget = nullptr;
  std::vector<OpaqueEventHandlerRef*> fChain;
  size_t fNext = 0;
};

// Only the address of this object matters, as the token that PostEventToQueue checks; the entries
// themselves are in tlevt::Queue().
struct OpaqueEventQueueRef {
  int fUnused = 0;
};

namespace {

std::set<EventRef>& LiveEvents() {
  static std::set<EventRef> events;
  return events;
}

std::set<OpaqueEventHandlerRef*>& LiveHandlers() {
  static std::set<OpaqueEventHandlerRef*> handlers;
  return handlers;
}

OpaqueEventTargetRef& AppTarget() {
  static OpaqueEventTargetRef target;
  return target;
}

OpaqueEventTargetRef& DispatcherTarget() {
  static OpaqueEventTargetRef target{OpaqueEventTargetRef::kDispatcher, nullptr, nullptr, {}, false};
  return target;
}

OpaqueEventQueueRef gMainQueue;

// Looks the pointer up by address without reading through it, so a released event gives null
// instead of an access to freed memory.
EventRef Live(EventRef e) { return e && LiveEvents().count(e) ? e : nullptr; }

// The new event starts with one reference, which belongs to whoever called this.
EventRef NewEvent(UInt32 eventClass, UInt32 kind, EventTime when) {
  EventRef e = new OpaqueEventRef;
  e->fClass = eventClass;
  e->fKind = kind;
  e->fWhen = when;
  LiveEvents().insert(e);
  return e;
}

template <typename T>
void Put(EventRef e, EventParamName name, EventParamType type, const T& value) {
  SetEventParameter(e, name, type, sizeof value, &value);
}

// On failure *value stays as it was, so callers set a default first. A stored value shorter than T
// still counts as found and fills just its leading bytes.
template <typename T>
bool GetParam(EventRef e, EventParamName name, EventParamType type, T* value) {
  return GetEventParameter(e, name, type, nullptr, sizeof(T), nullptr, value) == noErr;
}

// A missing or empty list accepts any event, as ReceiveNextEvent needs. Handles differs: a handler
// installed with no types matches nothing.
bool IsKindOf(EventRef e, const EventTypeSpec* list, UInt32 n) {
  if (!list || n == 0) return true;
  for (UInt32 i = 0; i < n; ++i)
    if (list[i].eventClass == e->fClass && list[i].eventKind == e->fKind) return true;
  return false;
}

bool Handles(const OpaqueEventHandlerRef* h, EventRef e) {
  for (const EventTypeSpec& t : h->fTypes)
    if (t.eventClass == e->fClass && t.eventKind == e->fKind) return true;
  return false;
}

// A control whose owner gives no window falls back to the application. The application and
// dispatcher have no parent, which ends the climb in SendTo.
OpaqueEventTargetRef* ParentOf(OpaqueEventTargetRef* t) {
  switch (t->fKind) {
    case OpaqueEventTargetRef::kControl: {
      WindowRef w = tlctl::Live(t->fControl) ? t->fControl->fOwner : nullptr;
      return w ? GetWindowEventTarget(w) : &AppTarget();
    }
    case OpaqueEventTargetRef::kWindow: return &AppTarget();
    default: return nullptr;
  }
}

// Escape (character 27) or Command-period cancels, on the first press or a repeat. An event
// without the character parameter leaves c at 0 and so does not cancel.
bool CancelKey(EventRef e) {
  if (e->fClass != kEventClassKeyboard || (e->fKind != kEventRawKeyDown && e->fKind != kEventRawKeyRepeat))
    return false;
  char c = 0;
  UInt32 modifiers = 0;
  GetParam(e, kEventParamKeyMacCharCodes, typeChar, &c);
  GetParam(e, kEventParamKeyModifiers, typeUInt32, &modifiers);
  return c == 27 || (c == '.' && (modifiers & cmdKey));
}

// The standard handler: dialog keys and button clicks become presses of their controls.
bool StandardHandle(OpaqueEventTargetRef* t, EventRef e) {
  if (t->fKind != OpaqueEventTargetRef::kWindow) return false;
  WindowRef w = tlwin::Live(t->fWindow);
  if (!w) return false;
  // Auto-repeat is left out here, so holding Return down does not press the default button again
  // and again.
  if (e->fClass == kEventClassKeyboard && e->fKind == kEventRawKeyDown) {
    OpaqueDialogPtr* d = tlwin::AsDialog(w);
    if (!d) return false;
    char c = 0;
    GetParam(e, kEventParamKeyMacCharCodes, typeChar, &c);
    DialogItemIndex item = 0;
    // Cancel is tested before the default keys; '\r' is Return and 3 is Enter. Other keys leave
    // item at 0, which is reported as not handled below.
    if (CancelKey(e))
      item = d->fCancel;
    else if (c == '\r' || c == 3)
      item = d->fDefault;
    ControlRef control = nullptr;
    if (item <= 0 || GetDialogItemAsControl(reinterpret_cast<DialogRef>(w), item, &control) != noErr) return false;
    tlctl::Press(control);
    return true;
  }
  if (e->fClass == kEventClassMouse && e->fKind == kEventMouseDown) {
    Point where{0, 0};
    if (!GetParam(e, kEventParamMouseLocation, typeQDPoint, &where)) return false;
    // Turns the global point into the port's coordinates, which the control bounds use. With the
    // content top at 100 and portRect.top at 0, a click at v = 130 becomes 30.
    Point local{static_cast<short>(where.v - w->fContent.top + w->fPort.portRect.top),
                static_cast<short>(where.h - w->fContent.left + w->fPort.portRect.left)};
    ControlRef control = nullptr;
    if (FindControl(local, w, &control) == kControlNoPart || !control) return false;
    // The press follows whatever TrackControl returns, since FindControl has already found a part
    // under the point.
    TrackControl(control, local, nullptr);
    tlctl::Press(control);
    return true;
  }
  return false;
}

// Runs the rest of the chain from fNext. A result other than eventNotHandledErr stops it, and the
// standard handler gets its turn only after the installed ones have passed.
OSStatus Continue(OpaqueEventHandlerCallRef* call, EventRef e) {
  while (call->fNext < call->fChain.size()) {
    OpaqueEventHandlerRef* h = call->fChain[call->fNext++];
    if (!LiveHandlers().count(h)) continue;  // removed while the event was on its way
    // fNext has already moved on, so a CallNextEventHandler inside this call starts at the
    // following handler. h is not read after the call, which lets a handler remove itself.
    const OSStatus result = h->fProc(call, e, h->fUserData);
    if (result != eventNotHandledErr) return result;
  }
  if (call->fTarget->fStandard && StandardHandle(call->fTarget, e)) return noErr;
  return eventNotHandledErr;
}

// Builds a fresh chain at each level, walking fHandlers backwards so that the handler installed
// last is asked first.
OSStatus SendTo(OpaqueEventTargetRef* t, EventRef e) {
  for (; t; t = ParentOf(t)) {
    OpaqueEventHandlerCallRef call;
    call.fTarget = t;
    for (auto it = t->fHandlers.rbegin(); it != t->fHandlers.rend(); ++it)
      if (Handles(*it, e)) call.fChain.push_back(*it);
    const OSStatus result = Continue(&call, e);
    if (result != eventNotHandledErr) return result;
  }
  return eventNotHandledErr;
}

// Where the dispatcher sends an event.
OpaqueEventTargetRef* Route(EventRef e) {
  if (e->fClass == kEventClassMouse) {
    // An event without a location is routed as if it had happened at (0, 0).
    Point where{0, 0};
    GetParam(e, kEventParamMouseLocation, typeQDPoint, &where);
    WindowRef w = nullptr;
    if (FindWindow(where, &w) == inContent && w) return GetWindowEventTarget(w);
    return &AppTarget();
  }
  // Keys and commands have no position to go by, so the front window gets them, or the application
  // when there is no window.
  if (e->fClass == kEventClassKeyboard || e->fClass == kEventClassCommand) {
    WindowRef w = FrontWindow();
    return w ? GetWindowEventTarget(w) : &AppTarget();
  }
  return &AppTarget();
}

// Ticks are sixtieths of a second: tick 90 is 1.5 seconds.
EventTime TimeOfTick(UInt32 tick) { return tick / 60.0; }

// The Carbon event of a queue entry (made for a classic one on first need), or null.
EventRef EventOf(tlevt::CQueued& entry) {
  // A classic record with no Carbon counterpart stays null here; ReceiveNextEvent steps over it
  // and leaves it in the queue.
  if (!entry.fCarbon && entry.fClassic) entry.fCarbon = tlevt::CarbonOf(entry.fRecord);
  return entry.fCarbon;
}

OSStatus Install(OpaqueEventTargetRef* target, EventHandlerUPP handler, UInt32 n, const EventTypeSpec* list,
                 void* userData, EventHandlerRef* outRef) {
  // Cleared first, so a failed install leaves the caller with null. A null target, as
  // GetWindowEventTarget gives for a dead window, ends in paramErr.
  if (outRef) *outRef = nullptr;
  if (!target || !handler || (n > 0 && !list)) return paramErr;
  // There is no check for duplicates: the same routine installed twice gets two entries and can
  // run twice for one event.
  OpaqueEventHandlerRef* h = new OpaqueEventHandlerRef;
  h->fTarget = target;
  h->fProc = handler;
  h->fTypes.assign(list, list + n);
  h->fUserData = userData;
  target->fHandlers.push_back(h);
  LiveHandlers().insert(h);
  if (outRef) *outRef = h;
  tlcalls::Record("InstallEventHandler", std::to_string(n));
  return noErr;
}

}  // namespace

// ---- internal ----

namespace tlevt {

// Translates mouse and key records and returns null for the other kinds. The caller receives the
// single reference.
EventRef CarbonOf(const EventRecord& r) {
  UInt32 eventClass = 0, kind = 0;
  switch (r.what) {
    case mouseDown: eventClass = kEventClassMouse, kind = kEventMouseDown; break;
    case mouseUp: eventClass = kEventClassMouse, kind = kEventMouseUp; break;
    case keyDown: eventClass = kEventClassKeyboard, kind = kEventRawKeyDown; break;
    case autoKey: eventClass = kEventClassKeyboard, kind = kEventRawKeyRepeat; break;
    case keyUp: eventClass = kEventClassKeyboard, kind = kEventRawKeyUp; break;
    default: return nullptr;
  }
  EventRef e = NewEvent(eventClass, kind, TimeOfTick(r.when));
  // btnState tells about the mouse button rather than a modifier key, so it is kept out of the key
  // modifiers.
  const UInt32 modifiers = r.modifiers & ~btnState;
  Put(e, kEventParamKeyModifiers, typeUInt32, modifiers);
  if (eventClass == kEventClassMouse) {
    Put(e, kEventParamMouseLocation, typeQDPoint, r.where);
  } else {
    // The low byte of the message is the character and the next byte the key code: 0x351B gives
    // character 27, which CancelKey recognises, and code 0x35.
    const char c = static_cast<char>(r.message & charCodeMask);
    const UInt32 code = (r.message & keyCodeMask) >> 8;
    Put(e, kEventParamKeyMacCharCodes, typeChar, c);
    Put(e, kEventParamKeyCode, typeUInt32, code);
  }
  return e;
}

// Drops the queue's reference. Call it before erasing an entry whose event is not handed on, or
// that event stays in LiveEvents.
void Release(CQueued& entry) {
  if (entry.fCarbon) ReleaseEvent(entry.fCarbon);
  entry.fCarbon = nullptr;
}

// For the heap targets of windows and controls, not the static ones. Handlers leave LiveHandlers
// before they are freed, so a chain still holding their pointers skips them in Continue.
void ForgetTarget(OpaqueEventTargetRef* target) {
  if (!target) return;
  for (OpaqueEventHandlerRef* h : target->fHandlers) {
    LiveHandlers().erase(h);
    delete h;
  }
  delete target;
}

}  // namespace tlevt

// ---- handlers ----

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine) { return userRoutine; }
void DisposeEventHandlerUPP(EventHandlerUPP) {}

OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                             const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef) {
  return Install(inTarget, inHandler, inNumTypes, inList, inUserData, outRef);
}

OSStatus InstallWindowEventHandler(WindowRef window, EventHandlerUPP inHandler, UInt32 inNumTypes,
                                   const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef) {
  return Install(GetWindowEventTarget(window), inHandler, inNumTypes, inList, inUserData, outRef);
}

OSStatus InstallApplicationEventHandler(EventHandlerUPP inHandler, UInt32 inNumTypes, const EventTypeSpec* inList,
                                        void* inUserData, EventHandlerRef* outRef) {
  return Install(&AppTarget(), inHandler, inNumTypes, inList, inUserData, outRef);
}

OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef) {
  if (!inHandlerRef || !LiveHandlers().count(inHandlerRef)) return paramErr;
  // The handler leaves its target's list and the live set before the delete, so neither new chains
  // nor running ones call it.
  auto& list = inHandlerRef->fTarget->fHandlers;
  list.erase(std::remove(list.begin(), list.end(), inHandlerRef), list.end());
  LiveHandlers().erase(inHandlerRef);
  delete inHandlerRef;
  tlcalls::Record("RemoveEventHandler");
  return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
  if (!inCallRef || !Live(inEvent)) return paramErr;
  return Continue(inCallRef, inEvent);
}

OSStatus InstallStandardEventHandler(EventTargetRef inTarget) {
  if (!inTarget) return paramErr;
  inTarget->fStandard = true;
  tlcalls::Record("InstallStandardEventHandler");
  return noErr;
}

// Makes the target on first use and returns the same one afterwards, so handlers installed earlier
// are found again. A window that is not live gives null.
EventTargetRef GetWindowEventTarget(WindowRef inWindow) {
  WindowRef w = tlwin::Live(inWindow);
  if (!w) return nullptr;
  if (!w->fTarget) {
    w->fTarget = new OpaqueEventTargetRef;
    w->fTarget->fKind = OpaqueEventTargetRef::kWindow;
    w->fTarget->fWindow = w;
  }
  return w->fTarget;
}

EventTargetRef GetControlEventTarget(ControlRef inControl) {
  ControlRef c = tlctl::Live(inControl);
  if (!c) return nullptr;
  // fKind must be set because a new target defaults to kApplication, which has no parent; the
  // event would then not climb to the window.
  if (!c->fTarget) {
    c->fTarget = new OpaqueEventTargetRef;
    c->fTarget->fKind = OpaqueEventTargetRef::kControl;
    c->fTarget->fControl = c;
  }
  return c->fTarget;
}

EventTargetRef GetApplicationEventTarget(void) { return &AppTarget(); }
EventTargetRef GetEventDispatcherTarget(void) { return &DispatcherTarget(); }

// ---- events ----

OSStatus CreateEvent(CFAllocatorRef, UInt32 inClassID, UInt32 inKind, EventTime inWhen, EventAttributes,
                     EventRef* outEvent) {
  // A time of 0 or less is replaced by the current time.
  if (!outEvent) return paramErr;
  *outEvent = NewEvent(inClassID, inKind, inWhen > 0 ? inWhen : GetCurrentEventTime());
  return noErr;
}

EventRef RetainEvent(EventRef inEvent) {
  if (Live(inEvent)) ++inEvent->fRefCount;
  return inEvent;
}

// Stale and null references are ignored. The last release takes the event out of LiveEvents before
// freeing it.
void ReleaseEvent(EventRef inEvent) {
  if (!Live(inEvent)) return;
  if (--inEvent->fRefCount > 0) return;
  LiveEvents().erase(inEvent);
  delete inEvent;
}

UInt32 GetEventClass(EventRef inEvent) { return Live(inEvent) ? inEvent->fClass : 0; }
UInt32 GetEventKind(EventRef inEvent) { return Live(inEvent) ? inEvent->fKind : 0; }
EventTime GetEventTime(EventRef inEvent) { return Live(inEvent) ? inEvent->fWhen : 0; }
EventTime GetCurrentEventTime(void) { return TimeOfTick(tlevt::Now()); }

OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, UInt32 inSize,
                           const void* inDataPtr) {
  if (!Live(inEvent) || (inSize > 0 && !inDataPtr)) return paramErr;
  const UInt8* p = static_cast<const UInt8*>(inDataPtr);
  // Copies the bytes and replaces an earlier value of the same name, type included. A size of 0
  // stores an empty value.
  inEvent->fParams[inName] = {inType, std::vector<UInt8>(p, p + inSize)};
  return noErr;
}

OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                           EventParamType* outActualType, UInt32 inBufferSize, UInt32* outActualSize, void* outData) {
  if (!Live(inEvent)) return paramErr;
  auto it = inEvent->fParams.find(inName);
  // The type must match exactly, or be the wildcard '****'; values are not converted between
  // types.
  if (it == inEvent->fParams.end() || (inDesiredType != '****' && inDesiredType != it->second.first))
    return eventParameterNotFoundErr;
  const std::vector<UInt8>& data = it->second.second;
  if (outActualType) *outActualType = it->second.first;
  if (outActualSize) *outActualSize = static_cast<UInt32>(data.size());
  // A small buffer gets a truncated copy and still noErr: for 8 stored bytes and room for 4, 4 are
  // copied while outActualSize says 8. Passing null for outData asks for the size alone.
  if (outData && inBufferSize > 0) std::memcpy(outData, data.data(), std::min<size_t>(data.size(), inBufferSize));
  return noErr;
}

EventQueueRef GetMainEventQueue(void) { return &gMainQueue; }
EventQueueRef GetCurrentEventQueue(void) { return &gMainQueue; }

OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority) {
  if (inQueue != &gMainQueue || !Live(inEvent)) return paramErr;
  // An event may be in the queue once at a time; it can be posted again after it has been pulled.
  for (const tlevt::CQueued& e : tlevt::Queue())
    if (e.fCarbon == inEvent) return eventAlreadyPostedErr;
  tlevt::CQueued entry;
  entry.fClassic = false;
  // The queue takes its own reference, so the poster still has to release the one it holds.
  entry.fCarbon = RetainEvent(inEvent);
  entry.fDue = tlevt::Now() + tlevt::TakeDelay();
  auto& q = tlevt::Queue();
  if (inPriority == kEventPriorityHigh) {
    // Ahead of the events of lower priority, after the high ones posted before it.
    entry.fHigh = true;
    // High entries form a run at the front: posting H3 to H1 H2 N1 gives H1 H2 H3 N1.
    auto at = q.begin();
    while (at != q.end() && at->fHigh) ++at;
    q.insert(at, entry);
  } else {
    q.push_back(entry);
  }
  return noErr;
}

OSStatus ReceiveNextEvent(UInt32 inNumTypes, const EventTypeSpec* inList, EventTimeout inTimeout, Boolean inPullEvent,
                          EventRef* outEvent) {
  if (outEvent) *outEvent = nullptr;
  auto& q = tlevt::Queue();
  // The earliest matching entry: due now, or the first to come due.
  auto best = q.end();
  for (auto it = q.begin(); it != q.end(); ++it) {
    EventRef e = EventOf(*it);
    if (!e || !IsKindOf(e, inList, inNumTypes)) continue;
    // The strict comparison keeps queue order among equal due times. With now at 100 and entries
    // due at 130 and 120, the second is chosen; an entry already due ends the search.
    if (best == q.end() || it->fDue < best->fDue) best = it;
    if (it->fDue <= tlevt::Now()) break;
  }
  const UInt32 now = tlevt::Now();
  const bool forever = inTimeout < 0;
  // Seconds become ticks: a timeout of 0.5 is 30, so at tick 100 an entry due at 130 is delivered
  // and one due at 131 times out. A negative timeout has no limit.
  const UInt32 wait = forever ? 0 : static_cast<UInt32>(std::lround(inTimeout * 60.0));
  if (best == q.end() || (!forever && best->fDue > now + wait)) {
    // Waiting means moving to the end of the timeout with AdvanceTo. An endless wait with no match
    // returns the timeout error at once, since there is no time to advance to.
    if (!forever) tlevt::AdvanceTo(now + wait);
    return eventLoopTimedOutErr;
  }
  tlevt::AdvanceTo(best->fDue);
  EventRef e = best->fCarbon;
  // Pulling passes the queue's reference to the caller, who must release it. Without pulling, the
  // entry stays and the caller merely borrows the event.
  if (inPullEvent) {
    if (outEvent)
      *outEvent = e;  // the caller's reference now
    else
      ReleaseEvent(e);
    q.erase(best);
  } else if (outEvent) {
    *outEvent = e;
  }
  return noErr;
}

OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget) {
  if (!Live(inEvent) || !inTarget) return paramErr;
  RetainEvent(inEvent);  // handlers may release what they were given
  OSStatus result;
  // The dispatcher's own handlers see the event first. Its target has no parent, so an event they
  // pass on must be sent through Route explicitly.
  if (inTarget == &DispatcherTarget()) {
    OpaqueEventHandlerCallRef call;
    call.fTarget = inTarget;
    for (auto it = inTarget->fHandlers.rbegin(); it != inTarget->fHandlers.rend(); ++it)
      if (Handles(*it, inEvent)) call.fChain.push_back(*it);
    result = Continue(&call, inEvent);
    if (result == eventNotHandledErr) result = SendTo(Route(inEvent), inEvent);
  } else {
    result = SendTo(inTarget, inEvent);
  }
  ReleaseEvent(inEvent);
  return result;
}

Boolean IsUserCancelEventRef(EventRef event) { return Live(event) && CancelKey(event); }

Boolean CheckEventQueueForUserCancel(void) {
  auto& q = tlevt::Queue();
  for (auto it = q.begin(); it != q.end(); ++it) {
    // Keys that are not due yet do not count as typed.
    if (it->fDue > tlevt::Now()) continue;
    EventRef e = EventOf(*it);
    if (e && CancelKey(e)) {
      // Removes just the first cancelling key and leaves other entries in place. Returning right
      // after the erase matters, because the iterator is no longer valid.
      tlevt::Release(*it);
      q.erase(it);
      return true;
    }
  }
  return false;
}

// ---- test controls ----

void TLEvt_QueueCommand(UInt32 commandID) {
  EventRef e = NewEvent(kEventClassCommand, kEventCommandProcess, GetCurrentEventTime());
  HICommand command{};
  command.commandID = commandID;
  Put(e, kEventParamDirectObject, typeHICommand, command);
  tlevt::CQueued entry;
  entry.fClassic = false;
  // The reference from NewEvent becomes the queue's, so there is no retain or release here.
  entry.fCarbon = e;
  entry.fDue = tlevt::Now() + tlevt::TakeDelay();
  tlevt::Queue().push_back(entry);
}

long TLEvt_LiveEventRefs(void) { return static_cast<long>(LiveEvents().size()); }
