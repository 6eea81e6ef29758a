// Apple Event Manager stand-in, event dispatch: nobody sends this process Apple events, so a
// high-level event handed to AEProcessAppleEvent is only counted (tests read the count).
#pragma once
#include "AEDescLists.h"
#include "Events.h"

enum { errAEEventNotHandled = -1708 };

// Counts a high-level event (kind 23); paramErr for a null event, errAEEventNotHandled for any
// other kind.
TL_API OSErr AEProcessAppleEvent(const EventRecord* theEventRecord);
