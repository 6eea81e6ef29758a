// Event Manager stand-in: the tick clock, the event queue, the mouse and the keyboard (Events.h).
#include "Events.h"

#include <cstring>
#include <deque>
#include <string>

#include "CallLog.h"
#include "EventsInternal.h"
#include "MacOSTesting.h"
#include "QuickDrawInternal.h"
#include "WindowsInternal.h"

namespace {

// Simulates the clock, mouse, button and keyboard in one CInput and serves classic events from the
// queue shared with the Carbon side. Input calls append records through Enqueue, each with the
// tick it falls due; GetNextEvent, EventAvail and WaitNextEvent read them through Take. The clock
// is a plain counter that moves when a call advances it, so an event queued for later stays hidden
// until then. Button reads follow their own list of states, apart from the event queue.
struct CInput {
  UInt32 fTicks = 0;
  // Added to the due tick of the next key or click, then zeroed by TakeDelay.
  UInt32 fDelay = 0;
  Point fMouse{0, 0};  // global
  bool fButton = false;
  struct CButtonState {
    bool down = false;
    bool moves = false;  // the mouse goes to `at` as the state is read
    Point at{0, 0};      // global
  };
  // Button takes one state from the front at each read; once the list is empty, fButton keeps the
  // last level.
  std::deque<CButtonState> fButtonStates;
  // One bit for each of 128 key codes, lowest bit first: code 55 is bit 7 of byte 6.
  UInt8 fKeys[16] = {};
};

CInput& In() {
  static CInput input;
  return input;
}

// The range check comes first, since a code of 128 or more would index past the 16 bytes.
bool KeyDown(UInt16 code) { return code < 128 && (In().fKeys[code / 8] >> (code % 8)) & 1; }

UInt16 KeyModifiers() {
  UInt16 m = 0;
  if (KeyDown(kTLKeyCodeCommand)) m |= cmdKey;
  if (KeyDown(kTLKeyCodeShift)) m |= shiftKey;
  if (KeyDown(kTLKeyCodeCapsLock)) m |= alphaLock;
  if (KeyDown(kTLKeyCodeOption)) m |= optionKey;
  if (KeyDown(kTLKeyCodeControl)) m |= controlKey;
  return m;
}

// Event-record modifiers: the keys held and btnState while the button is up.
UInt16 RecordModifiers() { return static_cast<UInt16>(KeyModifiers() | (In().fButton ? 0 : btnState)); }

// Carbon entries never match, so the classic calls pass over them and leave them in the queue.
bool Matches(const tlevt::CQueued& e, EventMask mask) { return e.fClassic && ((1u << e.fRecord.what) & mask) != 0; }

// Stamps the record with the present tick and mouse position, unlike a queued record, which keeps
// those from when it was queued.
void Fill(EventRecord* out, UInt16 what, UInt32 message, UInt16 modifiers) {
  out->what = what;
  out->message = message;
  out->when = In().fTicks;
  out->where = In().fMouse;
  out->modifiers = modifiers;
}

// The first due classic event of the mask, or the queue's end.
std::deque<tlevt::CQueued>::iterator FirstDue(EventMask mask) {
  // The search goes in queue order, not by due tick: at tick 100 an entry due at 130 is passed
  // over and one behind it due at 90 is returned.
  auto& q = tlevt::Queue();
  for (auto it = q.begin(); it != q.end(); ++it)
    if (it->fDue <= In().fTicks && Matches(*it, mask)) return it;
  return q.end();
}

// An update event for the frontmost visible window waiting for one.
bool UpdateEvent(EventRecord* out) {
  for (WindowRef w : tlwin::List())
    if (w->fVisible && TLWin_UpdateBox(w, nullptr)) {
      Fill(out, updateEvt, static_cast<UInt32>(reinterpret_cast<uintptr_t>(w)), RecordModifiers());
      return true;
    }
  return false;
}

// Looks for a queued event, then for a window needing an update, and otherwise fills in a null
// event and returns false. The record is thus filled even on false; a null theEvent goes to a
// dummy.
bool Take(EventMask mask, EventRecord* theEvent, bool remove) {
  EventRecord dummy;
  EventRecord* out = theEvent ? theEvent : &dummy;
  auto it = FirstDue(mask);
  if (it != tlevt::Queue().end()) {
    *out = it->fRecord;
    // The record has been copied out by now, so the entry can go. Release comes before erase,
    // which destroys the entry and ends the iterator.
    if (remove) {
      tlevt::Release(*it);
      tlevt::Queue().erase(it);
    }
    return true;
  }
  // Update events are made on the spot and never queued, so removing has no effect on them: the
  // same window is reported again for as long as TLWin_UpdateBox says it needs one.
  if ((mask & updateMask) && UpdateEvent(out)) return true;
  Fill(out, nullEvent, 0, RecordModifiers());
  return false;
}

// The mouse position is taken now, not at the due tick, so a caller that wants another position
// must set fMouse first.
void Enqueue(UInt16 what, UInt32 message, UInt16 modifiers, UInt32 due) {
  tlevt::CQueued e;
  e.fClassic = true;
  e.fRecord.what = what;
  e.fRecord.message = message;
  e.fRecord.when = due;
  e.fRecord.where = In().fMouse;
  e.fRecord.modifiers = modifiers;
  e.fDue = due;
  tlevt::Queue().push_back(e);
}

}  // namespace

// ---- internal ----

namespace tlevt {

std::deque<CQueued>& Queue() {
  static std::deque<CQueued> queue;
  return queue;
}

UInt32 Now() { return In().fTicks; }

// A tick in the past is ignored, so this never turns the clock back.
void AdvanceTo(UInt32 tick) {
  if (tick > In().fTicks) In().fTicks = tick;
}

UInt32 TakeDelay() {
  const UInt32 d = In().fDelay;
  In().fDelay = 0;
  return d;
}

Point Mouse() { return In().fMouse; }

}  // namespace tlevt

// ---- the clock ----

UInt32 TickCount(void) { return In().fTicks; }
UInt32 GetDblTime(void) { return 30; }
UInt32 GetCaretTime(void) { return 30; }

void Delay(unsigned long numTicks, unsigned long* finalTicks) {
  // Nobody really waits: the counter jumps ahead, and queued events whose tick is passed become
  // due at once.
  In().fTicks += UInt32(numTicks);
  if (finalTicks != nullptr) *finalTicks = In().fTicks;
}

// ---- the queue ----

Boolean GetNextEvent(EventMask eventMask, EventRecord* theEvent) { return Take(eventMask, theEvent, true); }

Boolean EventAvail(EventMask eventMask, EventRecord* theEvent) { return Take(eventMask, theEvent, false); }

Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle) {
  if (Take(eventMask, theEvent, true)) return true;
  // Nothing now: the clock runs until the first event of the mask comes due, at most `sleep`.
  UInt32 wake = In().fTicks + sleep;
  // At tick 100 with a sleep of 60, wake starts at 160; a matching event due at 130 pulls it down
  // to 130, and the second Take finds that event. Matching events already due were handled by the
  // first Take.
  for (const tlevt::CQueued& e : tlevt::Queue())
    if (Matches(e, eventMask) && e.fDue < wake) wake = e.fDue;
  tlevt::AdvanceTo(wake);
  return Take(eventMask, theEvent, true);
}

void FlushEvents(EventMask whichMask, EventMask stopMask) {
  auto& q = tlevt::Queue();
  for (auto it = q.begin(); it != q.end();) {
    // Carbon entries and events not yet due are kept, and they do not stop the flush either.
    if (!it->fClassic || it->fDue > In().fTicks) {
      ++it;
      continue;
    }
    // The stop mask is tested before the other one, so an event in both masks ends the flush and
    // stays queued.
    if (Matches(*it, stopMask)) break;
    if (Matches(*it, whichMask)) {
      tlevt::Release(*it);
      it = q.erase(it);
    } else {
      ++it;
    }
  }
}

OSErr PostEvent(EventKind eventNum, UInt32 eventMsg) {
  // The mask bit of an event is 1 shifted by its number, so a number above 15 would fall outside a
  // 16-bit mask.
  if (eventNum > 15) return paramErr;
  tlcalls::Record("PostEvent", std::to_string(eventNum));
  Enqueue(eventNum, eventMsg, RecordModifiers(), In().fTicks);
  return noErr;
}

// ---- mouse and keyboard ----

void GetMouse(Point* mouseLoc) {
  if (!mouseLoc) return;
  *mouseLoc = In().fMouse;
  // The stored position is global; the caller gets it in the coordinates of the current port.
  GlobalToLocal(mouseLoc);
}

// Each read uses up one queued state, and StillDown and WaitMouseUp read through here too, so a
// tracking loop advances by one step whichever of the three it calls.
Boolean Button(void) {
  CInput& in = In();
  if (!in.fButtonStates.empty()) {
    const CInput::CButtonState next = in.fButtonStates.front();
    in.fButtonStates.pop_front();
    in.fButton = next.down;
    if (next.moves) in.fMouse = next.at;
  }
  return in.fButton;
}

Boolean StillDown(void) { return Button(); }
Boolean WaitMouseUp(void) { return Button(); }

void GetKeys(KeyMap theKeys) {
  if (theKeys) std::memcpy(theKeys, In().fKeys, sizeof In().fKeys);
}

UInt32 GetCurrentKeyModifiers(void) { return KeyModifiers(); }
UInt32 GetCurrentEventKeyModifiers(void) { return KeyModifiers(); }

// Moves the clock by one tick, so a loop that calls this while waiting for a tick count gets
// there.
void SystemTask(void) { TLEvt_AdvanceTicks(1); }

// ---- test controls ----

void TLEvt_AdvanceTicks(UInt32 ticks) { In().fTicks += ticks; }

void TLEvt_QueueKey(unsigned char charCode, UInt16 keyCode, EventModifiers modifiers) {
  const UInt32 due = In().fTicks + tlevt::TakeDelay();
  // The key code goes in bits 8 to 15 and the character in the low byte: code 0x2F with character
  // 0x2E gives 0x2F2E.
  const UInt32 message = (static_cast<UInt32>(keyCode & 0xFF) << 8) | charCode;
  const UInt16 m = static_cast<UInt16>(modifiers | btnState);
  // Both events share one due tick, as the delay is used up by a single TakeDelay; queue order
  // puts the press before the release.
  Enqueue(keyDown, message, m, due);
  Enqueue(keyUp, message, m, due);
}

void TLEvt_QueueCommandPeriod(void) { TLEvt_QueueKey('.', kTLKeyCodePeriod, cmdKey); }

void TLEvt_QueueClick(Point globalPt, EventModifiers modifiers) {
  const UInt32 due = In().fTicks + tlevt::TakeDelay();
  // Set before Enqueue, which copies fMouse into both records. The mouse moves at once even when
  // the click is delayed, and the button level that Button reports does not change.
  In().fMouse = globalPt;
  // btnState means the button is up, so it is cleared for the press and set for the release.
  Enqueue(mouseDown, 0, static_cast<UInt16>(modifiers & ~btnState), due);
  Enqueue(mouseUp, 0, static_cast<UInt16>(modifiers | btnState), due);
}

void TLEvt_DelayNext(UInt32 ticks) { In().fDelay = ticks; }

void TLEvt_SetMouse(Point globalPt) { In().fMouse = globalPt; }

void TLEvt_SetButton(Boolean down) {
  In().fButton = down != 0;
  // States left in the list would override the new level at the next Button read.
  In().fButtonStates.clear();
}

// Appends to the states already waiting. These states leave the mouse where it is, and a null
// array adds nothing.
void TLEvt_QueueButtonStates(const Boolean* states, long count) {
  for (long i = 0; states && i < count; ++i) In().fButtonStates.push_back({states[i] != 0, false, Point{0, 0}});
}

void TLEvt_QueueMousePath(const Point* globalPts, long count) {
  CInput& in = In();
  in.fButtonStates.clear();
  if (!globalPts || count <= 0) {
    in.fButton = false;
    return;
  }
  // The first point applies at once and the others as Button is read. For points A, B, C the mouse
  // starts at A with the button down; three reads give B down, C down, then C up.
  in.fMouse = globalPts[0];
  in.fButton = true;
  for (long i = 1; i < count; ++i) in.fButtonStates.push_back({true, true, globalPts[i]});
  in.fButtonStates.push_back({false, true, globalPts[count - 1]});
}

void TLEvt_SetKey(UInt16 keyCode, Boolean down) {
  if (keyCode >= 128) return;
  UInt8& byte = In().fKeys[keyCode / 8];
  const UInt8 bit = static_cast<UInt8>(1u << (keyCode % 8));
  byte = static_cast<UInt8>(down ? byte | bit : byte & ~bit);
}

void TLEvt_ClearKeys(void) { std::memset(In().fKeys, 0, sizeof In().fKeys); }

// Counts the whole queue: Carbon entries and events not yet due are included.
long TLEvt_PendingEvents(void) { return static_cast<long>(tlevt::Queue().size()); }

void TLEvt_Reset(void) {
  // Entries are released one by one before clear, which by itself would only destroy the records.
  // The tick count is not reset, so time goes on from where it was.
  for (tlevt::CQueued& e : tlevt::Queue()) tlevt::Release(e);
  tlevt::Queue().clear();
  CInput& in = In();
  in.fDelay = 0;
  in.fMouse = Point{0, 0};
  in.fButton = false;
  in.fButtonStates.clear();
  TLEvt_ClearKeys();
}
