// Event Manager stand-in, headless, on a clock that only tests move.
//
// TickCount counts ticks (1/60 s) that pass only through TLEvt_AdvanceTicks, Delay, a WaitNextEvent or
// ReceiveNextEvent that sleeps with nothing to deliver (the clock moves on by the sleep), an
// event queued with a delay coming due, or SystemTask (one tick).
//
// One queue holds what the person does: events posted by PostEvent and by the test controls
// (keys, Command-period, clicks) and the Carbon events of CarbonEvents.h. GetNextEvent and
// WaitNextEvent take the first due event of the mask, then an updateEvt for the frontmost visible
// window waiting for an update (Windows.h), else a null event. The mouse position, the button and
// the keyboard map are set by tests; a queued sequence of button states (TLEvt_QueueButtonStates)
// is read one state per Button or StillDown call, so a polling loop sees the person press and
// release.
#pragma once
#include "MacTypes.h"
#include "QuickDraw.h"

typedef UInt16 EventKind;
typedef UInt16 EventMask;
typedef UInt16 EventModifiers;
typedef UInt32 KeyMap[4];  // bit (code mod 8) of byte (code / 8) is set while key `code` is down
typedef UInt8 KeyMapByteArray[16];

enum {
  nullEvent = 0,
  mouseDown = 1,
  mouseUp = 2,
  keyDown = 3,
  keyUp = 4,
  autoKey = 5,
  updateEvt = 6,
  diskEvt = 7,
  activateEvt = 8,
  osEvt = 15,
  kHighLevelEvent = 23,
};

enum {
  mDownMask = 1 << mouseDown,
  mUpMask = 1 << mouseUp,
  keyDownMask = 1 << keyDown,
  keyUpMask = 1 << keyUp,
  autoKeyMask = 1 << autoKey,
  updateMask = 1 << updateEvt,
  diskMask = 1 << diskEvt,
  activMask = 1 << activateEvt,
  highLevelEventMask = 0x0400,
  osMask = 1 << osEvt,
  everyEvent = 0xFFFF,
};

enum { charCodeMask = 0x000000FF, keyCodeMask = 0x0000FF00 };

enum {
  activeFlag = 0x0001,
  btnState = 0x0080,
  cmdKey = 0x0100,
  shiftKey = 0x0200,
  alphaLock = 0x0400,
  optionKey = 0x0800,
  controlKey = 0x1000,
};

// Virtual key codes used by the stand-in
enum {
  kTLKeyCodePeriod = 47,
  kTLKeyCodeEscape = 53,
  kTLKeyCodeReturn = 36,
  kTLKeyCodeCommand = 55,
  kTLKeyCodeShift = 56,
  kTLKeyCodeCapsLock = 57,
  kTLKeyCodeOption = 58,
  kTLKeyCodeControl = 59,
};

TL_API UInt32 TickCount(void);
TL_API UInt32 GetDblTime(void);    // 30 ticks
TL_API UInt32 GetCaretTime(void);  // 30 ticks
// Waits numTicks: the clock moves on by them at once; finalTicks (may be null) gets TickCount.
TL_API void Delay(unsigned long numTicks, unsigned long* finalTicks);

TL_API Boolean GetNextEvent(EventMask eventMask, EventRecord* theEvent);
TL_API Boolean WaitNextEvent(EventMask eventMask, EventRecord* theEvent, UInt32 sleep, RgnHandle mouseRgn);
TL_API Boolean EventAvail(EventMask eventMask, EventRecord* theEvent);
// Removes the events of whichMask up to the first event of stopMask.
TL_API void FlushEvents(EventMask whichMask, EventMask stopMask);
TL_API OSErr PostEvent(EventKind eventNum, UInt32 eventMsg);

// The mouse in local coordinates of the current port.
TL_API void GetMouse(Point* mouseLoc);
TL_API Boolean Button(void);
TL_API Boolean StillDown(void);
TL_API Boolean WaitMouseUp(void);
TL_API void GetKeys(KeyMap theKeys);
// The modifiers held now, in event-record form (cmdKey ... controlKey, btnState).
TL_API UInt32 GetCurrentKeyModifiers(void);
TL_API UInt32 GetCurrentEventKeyModifiers(void);
// The system's periodic work between two readings of a loop that polls the mouse: one tick
// passes (the time such a round takes), so that a loop waiting on the clock comes to its end.
TL_API void SystemTask(void);

// ---- the clock (not part of the Toolbox) ----
// Moves the tick count on; the host stand-in and tests move it, nothing waits on real time.
TL_API void TLEvt_AdvanceTicks(UInt32 ticks);
// A person holding the button down along a path of global points, as the host's form windows
// play a drag: the mouse goes to the first point, then each Button/StillDown call moves it to the
// next one with the button down; after the last point the button comes up there. The states
// queued before are dropped; no points (count 0): the button is up and nothing is queued.
TL_API void TLEvt_QueueMousePath(const Point* globalPts, long count);
