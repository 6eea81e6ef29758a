// The tick clock, the event queue, the mouse and keyboard a test scripts, and Carbon events with
// their dispatch to window handlers.
#include <cstring>
#include <string>

#include "Fixture.h"
#include "MacOSTesting.h"

namespace {

using tltest::CToolboxTest;
using tltest::PStr;

class EventTest : public CToolboxTest {};

TEST_F(EventTest, TheClockMovesOnlyWhenTold) {
  // All later times are counted from start: 12 by hand, 30 slept makes 42, the delayed key 10
  // later makes 52, and a timeout of 6 ticks makes 58.
  const UInt32 start = TickCount();
  EXPECT_EQ(TickCount(), start);
  TLEvt_AdvanceTicks(12);
  EXPECT_EQ(TickCount(), start + 12);
  EventRecord e;
  EXPECT_FALSE(WaitNextEvent(everyEvent, &e, 30, nullptr));
  EXPECT_EQ(TickCount(), start + 42) << "a sleep with nothing to deliver lets 30 ticks pass";
  EXPECT_EQ(e.what, nullEvent);
  // A delayed key press wakes the sleep early.
  TLEvt_DelayNext(10);
  // The delay set just before applies to the next event queued, so the two calls must stay in this
  // order.
  TLEvt_QueueKey('a', 0, 0);
  EXPECT_FALSE(GetNextEvent(everyEvent, &e)) << "not due yet";
  // GetNextEvent did not move the clock, so the key is still 10 ticks away. The sleep may last 60
  // but ends after those 10, at 42 + 10 = 52.
  ASSERT_TRUE(WaitNextEvent(keyDownMask, &e, 60, nullptr));
  EXPECT_EQ(e.what, keyDown);
  EXPECT_EQ(TickCount(), start + 52);
  EXPECT_EQ(UInt32(e.when), start + 52);
  EventRef ce = nullptr;
  // Queueing a key adds its release as well. It must be taken out here, or the next wait would
  // return it instead of timing out.
  EXPECT_EQ(ReceiveNextEvent(0, nullptr, 0.1, true, &ce), noErr) << "the key up is due";
  ReleaseEvent(ce);
  EXPECT_EQ(ReceiveNextEvent(0, nullptr, 0.1, true, &ce), eventLoopTimedOutErr);
  EXPECT_EQ(TickCount(), start + 58) << "0.1 s is 6 ticks";
  EXPECT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationForever, true, &ce), eventLoopTimedOutErr)
      << "forever with nothing queued does not hang";
  EXPECT_EQ(GetDblTime(), 30u);
}

TEST_F(EventTest, TheQueueHonoursMasksAndOrder) {
  const Point where{200, 300};
  // The click and Command-period each queue a press and a release, and PostEvent adds one more: 5
  // events. The point is vertical first, so v is 200 and h is 300.
  TLEvt_QueueClick(where, shiftKey);
  TLEvt_QueueCommandPeriod();
  PostEvent(keyDown, 'x');
  EXPECT_EQ(TLEvt_PendingEvents(), 5);
  EventRecord e;
  ASSERT_TRUE(EventAvail(keyDownMask, &e));  // looks without taking
  EXPECT_EQ(e.message & charCodeMask, static_cast<UInt32>('.'));
  // The message holds the character in its low byte and the key code in the byte above, hence the
  // shift by 8.
  EXPECT_EQ((e.message & keyCodeMask) >> 8, static_cast<UInt32>(kTLKeyCodePeriod));
  EXPECT_TRUE(e.modifiers & cmdKey);
  EXPECT_EQ(TLEvt_PendingEvents(), 5);
  ASSERT_TRUE(GetNextEvent(everyEvent, &e));
  EXPECT_EQ(e.what, mouseDown);
  EXPECT_EQ(e.where.v, 200);
  EXPECT_TRUE(e.modifiers & shiftKey);
  // This flag works in reverse: it is set while the button is up.
  EXPECT_FALSE(e.modifiers & btnState) << "the button is down in a mouse-down";
  ASSERT_TRUE(GetNextEvent(keyDownMask, &e));  // the mouse-up stays for later
  EXPECT_EQ(e.message & charCodeMask, static_cast<UInt32>('.'));
  // The mouse-up and the release of the period key stand before the posted "x". The second mask
  // names the event to stop at, so those two go and "x" stays.
  FlushEvents(everyEvent, keyDownMask);  // up to the posted key-down
  ASSERT_TRUE(GetNextEvent(everyEvent, &e));
  EXPECT_EQ(e.what, keyDown);
  EXPECT_EQ(UInt32(e.message), static_cast<UInt32>('x'));
  EXPECT_FALSE(GetNextEvent(everyEvent, &e));
  // The record is filled in even though the call returned false, with the place of the last click.
  EXPECT_EQ(e.where.h, 300) << "null events carry the mouse";
  EXPECT_TRUE(e.modifiers & btnState);
  EXPECT_EQ(PostEvent(99, 0), paramErr);
}

TEST_F(EventTest, MouseButtonAndKeyboardAreScripted) {
  const Boolean states[] = {false, true, true, false};
  TLEvt_QueueButtonStates(states, 4);
  std::string seen;
  for (int i = 0; i < 6; ++i) seen += Button() ? '1' : '0';
  // Four states are queued and six calls made: 0, 1, 1, 0, and then the last 0 twice more.
  EXPECT_EQ(seen, "011000") << "one state per call, then the last one stays";
  TLEvt_SetButton(true);
  EXPECT_TRUE(StillDown());

  TLEvt_SetKey(kTLKeyCodeCommand, true);
  TLEvt_SetKey(kTLKeyCodeShift, true);
  TLEvt_SetKey(0x00, true);  // 'a'
  KeyMap keys;
  GetKeys(keys);
  // A key's bit is in byte key / 8 at position key % 8. Key 55 gives byte 6, bit 7, which is 0x80;
  // key 56 gives byte 7, bit 0. Reading bytes keeps the byte order of the map's larger words out
  // of it.
  const UInt8* bytes = reinterpret_cast<const UInt8*>(keys);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[6], 0x80) << "Command, key 55";
  EXPECT_EQ(bytes[7], 0x01) << "Shift, key 56";
  // The "a" key is still down but is no modifier, so it adds nothing.
  EXPECT_EQ(GetCurrentKeyModifiers(), static_cast<UInt32>(cmdKey | shiftKey));
  TLEvt_ClearKeys();
  EXPECT_EQ(GetCurrentKeyModifiers(), 0u);

  const Rect bounds{100, 50, 300, 350};
  WindowRef w = NewCWindow(nullptr, &bounds, PStr("w"), true, documentProc, reinterpret_cast<WindowRef>(-1), false, 0);
  // GetMouse answers in the coordinates of the current port, so the window's port has to be set
  // first. Its top left corner is at 100, 50, so the global point 110, 70 becomes 10, 20.
  SetPortWindowPort(w);
  TLEvt_SetMouse(Point{110, 70});
  Point local;
  GetMouse(&local);
  EXPECT_EQ(local.v, 10);
  EXPECT_EQ(local.h, 20);
}

// Sends every key through two checks: once pulled from the queue and tested as an event, once
// found by a search of the queue.
TEST_F(EventTest, UserCancelKeys) {
  struct Case {
    const char* fWhat;
    unsigned char fChar;
    UInt16 fKeyCode, fModifiers;
    bool fCancel;
  };
  const Case cases[] = {{"Command-period", '.', kTLKeyCodePeriod, cmdKey, true},
                        {"Escape", 27, kTLKeyCodeEscape, 0, true},
                        {"a lone period", '.', kTLKeyCodePeriod, 0, false},
                        {"Command-comma", ',', 43, cmdKey, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    TLEvt_QueueKey(c.fChar, c.fKeyCode, c.fModifiers);
    EventRef e = nullptr;
    ASSERT_EQ(ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &e), noErr);
    EXPECT_EQ(GetEventClass(e), static_cast<UInt32>(kEventClassKeyboard));
    EXPECT_EQ(GetEventKind(e), static_cast<UInt32>(kEventRawKeyDown));
    EXPECT_EQ(IsUserCancelEventRef(e), c.fCancel);
    ReleaseEvent(e);
    // Drops the key's release left by the first check, so that the pending count below covers only
    // the second key press.
    TLEvt_Reset();
    TLEvt_QueueKey(c.fChar, c.fKeyCode, c.fModifiers);
    EXPECT_EQ(CheckEventQueueForUserCancel(), c.fCancel);
    // A key press queues two events. The search removes the key-down of a cancel key and leaves 1;
    // another key keeps both.
    EXPECT_EQ(TLEvt_PendingEvents(), c.fCancel ? 1 : 2) << "only the cancel key leaves the queue";
    TLEvt_Reset();
  }
}

// A progress window as the plug-in builds one: a dialog whose item 1 is the cancel item with
// command 'not!', the standard handler, and the object's own handler for command events.
struct CCancelHandler {
  int fCalls = 0;
  UInt32 fCommand = 0;
  // Handlers are plain functions, so the object arrives through the data pointer given at
  // installation. An event without a command record is passed on uncounted. Any command is counted
  // and remembered, but only 'not!' is answered with noErr, which ends the dispatch.
  static OSStatus Proc(EventHandlerCallRef, EventRef e, void* data) {
    auto* self = static_cast<CCancelHandler*>(data);
    HICommand command{};
    if (GetEventParameter(e, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
        noErr)
      return eventNotHandledErr;
    ++self->fCalls;
    self->fCommand = command.commandID;
    return command.commandID == 'not!' ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
  }
};

TEST_F(EventTest, DispatchPressesTheCancelItemOfAProgressWindow) {
  Open("resource 'DLOG' 1 { rect 100 100 196 440 int16 5 int8 1 int8 0 int8 0 int8 0 int32 0 int16 1 pstring \"\" }\n"
       "resource 'DITL' 1 { items { button 62 256 82 326 \"Cancel\" static disabled 12 16 28 326 \"\" } }",
       "progress");
  DialogRef dialog = GetNewDialog(1, nullptr, reinterpret_cast<WindowRef>(-1));
  ASSERT_NE(dialog, nullptr);
  WindowRef w = GetDialogWindow(dialog);
  ControlRef cancel = nullptr;
  ASSERT_EQ(GetDialogItemAsControl(dialog, 1, &cancel), noErr);
  // Links the button to the handler: pressing it sends this command, which Proc waits for.
  // SetDialogCancelItem then lets the cancel keys press the same button, and the standard handler
  // turns raw clicks and keys into presses.
  SetControlCommandID(cancel, 'not!');
  SetDialogCancelItem(dialog, 1);
  InstallStandardEventHandler(GetWindowEventTarget(w));
  // The installed handler keeps a pointer to this local object, so it must be removed before the
  // test returns.
  CCancelHandler handler;
  const EventTypeSpec commands[] = {{kEventClassCommand, kEventCommandProcess}};
  EventHandlerRef ref = nullptr;
  EventHandlerUPP upp = NewEventHandlerUPP(CCancelHandler::Proc);
  ASSERT_EQ(InstallWindowEventHandler(w, upp, 1, commands, &handler, &ref), noErr);

  // Takes one event from the queue and dispatches it as an event loop would. The event was pulled,
  // so it has to be released here after sending. With an empty queue the answer is the timeout
  // error.
  auto pump = [&]() {
    EventRef e = nullptr;
    if (ReceiveNextEvent(0, nullptr, 0.1, true, &e) != noErr) return static_cast<OSStatus>(eventLoopTimedOutErr);
    const OSStatus result = SendEventToEventTarget(e, GetEventDispatcherTarget());
    ReleaseEvent(e);
    return result;
  };
  struct Case {
    const char* fWhat;
    void (*fQueue)(WindowRef);
    int fCalls;
  };
  // The window's content starts at 100, 100 and the button covers 62 to 82 down and 256 to 326
  // across. The click at 70, 290 within the window hits it; the one at 40, 290 is above it.
  const Case cases[] = {
      {"Command-period", [](WindowRef) { TLEvt_QueueCommandPeriod(); }, 1},
      {"Escape", [](WindowRef) { TLEvt_QueueKey(27, kTLKeyCodeEscape, 0); }, 1},
      {"a click on the Cancel button", [](WindowRef) { TLEvt_QueueClick(Point{100 + 70, 100 + 290}, 0); }, 1},
      {"a click beside it", [](WindowRef) { TLEvt_QueueClick(Point{100 + 40, 100 + 290}, 0); }, 0},
      {"the command itself", [](WindowRef) { TLEvt_QueueCommand('not!'); }, 1},
      {"a lone period", [](WindowRef) { TLEvt_QueueKey('.', kTLKeyCodePeriod, 0); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    // The object is reset in place, so the pointer held by the installed handler stays good.
    handler = CCancelHandler{};
    c.fQueue(w);
    // The result is kept for the first event only, the press or the command; the releases that
    // follow are pumped without looking at their results.
    const OSStatus first = pump();
    while (TLEvt_PendingEvents() > 0) pump();  // the key-up or mouse-up
    EXPECT_EQ(handler.fCalls, c.fCalls);
    if (c.fCalls) {
      EXPECT_EQ(first, noErr);
      EXPECT_EQ(handler.fCommand, static_cast<UInt32>('not!'));
    }
  }
  EXPECT_EQ(RemoveEventHandler(ref), noErr);
  // The reference is used up by the first removal, and a second one is reported as an error.
  EXPECT_EQ(RemoveEventHandler(ref), paramErr);
  TLEvt_QueueCommandPeriod();
  handler = CCancelHandler{};
  pump();
  EXPECT_EQ(handler.fCalls, 0) << "removed";
  DisposeEventHandlerUPP(upp);
  DisposeDialog(dialog);
}

struct CChain {
  std::string fLog;
};
// Logs itself and hands the event on, returning whatever the rest of the chain answers. Second and
// App answer noErr without handing on, so the chain ends at them.
OSStatus First(EventHandlerCallRef call, EventRef e, void* data) {
  static_cast<CChain*>(data)->fLog += "first ";
  return CallNextEventHandler(call, e);
}
OSStatus Second(EventHandlerCallRef, EventRef, void* data) {
  static_cast<CChain*>(data)->fLog += "second ";
  return noErr;
}
OSStatus App(EventHandlerCallRef, EventRef, void* data) {
  static_cast<CChain*>(data)->fLog += "app ";
  return noErr;
}

TEST_F(EventTest, HandlersRunLastInstalledFirstThenTheParent) {
  const Rect bounds{100, 50, 300, 350};
  WindowRef w = NewCWindow(nullptr, &bounds, PStr("w"), true, documentProc, reinterpret_cast<WindowRef>(-1), false, 0);
  CChain chain;
  const EventTypeSpec custom[] = {{'test', 1}};
  EventHandlerRef second = nullptr, first = nullptr, app = nullptr;
  // Second is installed before First on purpose: the later one runs first, so the log must read
  // "first second ".
  InstallWindowEventHandler(w, Second, 1, custom, &chain, &second);
  InstallWindowEventHandler(w, First, 1, custom, &chain, &first);
  InstallApplicationEventHandler(App, 1, custom, &chain, &app);
  EventRef e = nullptr;
  ASSERT_EQ(CreateEvent(nullptr, 'test', 1, 0, kEventAttributeNone, &e), noErr);
  const UInt32 value = 42;
  SetEventParameter(e, 'valu', typeUInt32, sizeof value, &value);
  UInt32 out = 0, size = 0;
  EventParamType type = 0;
  // The type '****' accepts any type and reports the real one. Asking for typeChar below finds
  // nothing, as the value is not converted.
  EXPECT_EQ(GetEventParameter(e, 'valu', '****', &type, sizeof out, &size, &out), noErr);
  EXPECT_EQ(out, 42u);
  EXPECT_EQ(type, static_cast<EventParamType>(typeUInt32));
  EXPECT_EQ(GetEventParameter(e, 'valu', typeChar, nullptr, sizeof out, nullptr, &out), eventParameterNotFoundErr);

  // Sending does not use the event up, so the same one is sent again after each change to the
  // handlers. App is not reached here because Second has already answered.
  EXPECT_EQ(SendEventToEventTarget(e, GetWindowEventTarget(w)), noErr);
  EXPECT_EQ(chain.fLog, "first second ");
  RemoveEventHandler(second);
  chain.fLog.clear();
  EXPECT_EQ(SendEventToEventTarget(e, GetWindowEventTarget(w)), noErr);
  EXPECT_EQ(chain.fLog, "first app ") << "the application takes what the window passes on";
  RemoveEventHandler(app);
  chain.fLog.clear();
  // First is still installed and runs, but nothing is left after it to answer, so its call to the
  // next handler brings back the error.
  EXPECT_EQ(SendEventToEventTarget(e, GetWindowEventTarget(w)), eventNotHandledErr);

  // Queued without pulling: the queue keeps it.
  ASSERT_EQ(PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard), noErr);
  EXPECT_EQ(PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard), eventAlreadyPostedErr);
  // The queue holds its own reference, so the event outlives this release and can still be peeked
  // at below.
  ReleaseEvent(e);
  EventRef peeked = nullptr;
  // Without pulling, the event stays the queue's, so peeked must not be released.
  ASSERT_EQ(ReceiveNextEvent(0, nullptr, 0, false, &peeked), noErr);
  EXPECT_EQ(GetEventClass(peeked), static_cast<UInt32>('test'));
  EXPECT_EQ(TLEvt_PendingEvents(), 1);
  const EventTypeSpec other[] = {{'othr', 1}};
  // Only the listed types count. The waiting 'test' event does not match, so the call times out
  // and leaves it in the queue.
  EXPECT_EQ(ReceiveNextEvent(1, other, 0, true, &peeked), eventLoopTimedOutErr);
  EXPECT_EQ(TLEvt_LiveEventRefs(), 1);
  DisposeWindow(w);  // its handlers go with it
  TLEvt_Reset();
}

// High-priority events go ahead of the others, and keep the order they were posted in.
TEST(CarbonEvents, HighPriorityEventsGoFirstInTheOrderPosted) {
  // There is no fixture here, so the test clears the shared event state itself, before and after.
  TLEvt_Reset();
  // The kinds number the events in the order posted. The high ones, 2, 4 and 5, come out first and
  // then 1 and 3, which reads "24513".
  const struct {
    UInt32 kind;
    EventPriority priority;
  } posts[] = {{1, kEventPriorityStandard}, {2, kEventPriorityHigh}, {3, kEventPriorityStandard},
               {4, kEventPriorityHigh}, {5, kEventPriorityHigh}};
  for (const auto& p : posts) {
    EventRef e = nullptr;
    ASSERT_EQ(CreateEvent(nullptr, 'test', p.kind, 0, kEventAttributeNone, &e), noErr);
    ASSERT_EQ(PostEventToQueue(GetMainEventQueue(), e, p.priority), noErr);
    ReleaseEvent(e);
  }
  std::string order;
  EventRef e = nullptr;
  while (ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &e) == noErr) {
    order += std::to_string(GetEventKind(e));
    ReleaseEvent(e);
  }
  EXPECT_EQ(order, "24513");
  TLEvt_Reset();
}

}  // namespace
