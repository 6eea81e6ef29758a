// The one event queue of the Event Manager and Carbon Event stand-ins.
#pragma once
#include <deque>

#include "CarbonEvents.h"
#include "Events.h"
#include "MacOSTesting.h"

namespace tlevt {

struct CQueued {
  bool fClassic = true;        // an EventRecord (also seen by ReceiveNextEvent) or a Carbon event
  EventRecord fRecord{};       // for classic events
  EventRef fCarbon = nullptr;  // a Carbon event, or the Carbon form of a classic one once asked for
  UInt32 fDue = 0;             // tick from which the event can be taken
  bool fHigh = false;          // posted with kEventPriorityHigh: ahead of the others, in order
};

std::deque<CQueued>& Queue();
UInt32 Now();
void AdvanceTo(UInt32 tick);
// The delay the next queued event gets (TLEvt_DelayNext), used up by the call.
UInt32 TakeDelay();
// The Carbon form of a classic event (new, retained once), or null when it has none.
EventRef CarbonOf(const EventRecord& record);
void Release(CQueued& entry);
// The global mouse position.
Point Mouse();

}  // namespace tlevt
