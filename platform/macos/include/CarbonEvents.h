// Carbon Event Manager stand-in, the basics: event objects with parameters, handlers on the
// application, dispatcher, window and control targets, ReceiveNextEvent over the Event Manager's
// queue (Events.h) and the user-cancel tests.
//
// The queue is the Event Manager's: a queued key or mouse event is received here as a keyboard
// or mouse event (kEventRawKeyDown with its character, key code and modifiers; kEventMouseDown
// with its location); PostEventToQueue and TLEvt_QueueCommand add events that only this API
// sees. ReceiveNextEvent with nothing due lets the clock run for the timeout (a forever timeout
// runs it to the next delayed event, or answers eventLoopTimedOutErr at once when there is none).
//
// Dispatch: SendEventToEventTarget calls the target's handlers, the last installed first, each
// passing on with eventNotHandledErr or CallNextEventHandler; then the standard handler when one
// is installed on that target; then the target's parent (a control's window, a window's
// application). The dispatcher target sends keyboard and command events to the front window and
// mouse events to the window under the mouse. The standard handler of a dialog window presses
// its cancel item for Command-period or Escape and its default item for Return, and presses a
// button control under a mouse-down; pressing a control sends kEventCommandProcess with its
// command id (when it has one) to the window.
#pragma once
#include "AEDataModel.h"  // the descriptor types of event parameters (typeChar)
#include "CFBase.h"
#include "Controls.h"
#include "Events.h"
#include "MacTypes.h"
#include "Windows.h"

typedef struct OpaqueEventRef* EventRef;
typedef struct OpaqueEventTargetRef* EventTargetRef;
typedef struct OpaqueEventHandlerRef* EventHandlerRef;
typedef struct OpaqueEventHandlerCallRef* EventHandlerCallRef;
typedef struct OpaqueEventQueueRef* EventQueueRef;
typedef struct OpaqueMenuRef* MenuRef;
typedef double EventTime;
typedef EventTime EventTimeout;
typedef UInt32 EventParamName;
typedef UInt32 EventParamType;
typedef UInt32 EventAttributes;
typedef SInt16 EventPriority;

typedef OSStatus (*EventHandlerProcPtr)(EventHandlerCallRef inHandlerCallRef, EventRef inEvent, void* inUserData);
typedef EventHandlerProcPtr EventHandlerUPP;

#define kEventDurationSecond 1.0
#define kEventDurationForever (-1.0)
#define kEventDurationNoWait 0.0

enum {
  eventAlreadyPostedErr = -9860,
  eventClassInvalidErr = -9862,
  eventParameterNotFoundErr = -9870,
  eventNotHandledErr = -9874,
  eventLoopTimedOutErr = -9875,
  eventNotInQueueErr = -9877,
};

enum {
  kEventClassMouse = 'mous',
  kEventClassKeyboard = 'keyb',
  kEventClassCommand = 'cmds',
  kEventClassWindow = 'wind',
  kEventClassControl = 'cntl',
  kEventClassApplication = 'appl',
};

enum { kEventMouseDown = 1, kEventMouseUp = 2 };
enum { kEventRawKeyDown = 1, kEventRawKeyRepeat = 2, kEventRawKeyUp = 3 };
enum { kEventCommandProcess = 1 };
enum { kEventControlHit = 1 };

enum {
  kEventParamDirectObject = '----',
  kEventParamKeyMacCharCodes = 'kchr',
  kEventParamKeyCode = 'kcod',
  kEventParamKeyModifiers = 'kmod',
  kEventParamMouseLocation = 'mloc',
  kEventParamWindowRef = 'wind',
  kEventParamControlRef = 'ctrl',
};

enum {
  typeHICommand = 'hcmd',
  typeUInt32 = 'magn',
  typeQDPoint = 'QDpt',
  typeWindowRef = 'wind',
  typeControlRef = 'ctrl',
};

enum { kEventPriorityLow = 0, kEventPriorityStandard = 1, kEventPriorityHigh = 2 };
enum { kEventAttributeNone = 0, kEventAttributeUserEvent = 1 };

#pragma pack(push, 2)
struct EventTypeSpec {
  UInt32 eventClass;
  UInt32 eventKind;
};
typedef struct EventTypeSpec EventTypeSpec;

struct HICommand {
  UInt32 attributes;
  UInt32 commandID;
  struct {
    MenuRef menuRef;
    UInt16 menuItemIndex;
  } menu;
};
typedef struct HICommand HICommand;
#pragma pack(pop)
static_assert(sizeof(HICommand) == 14, "HICommand");

// Command ids
enum { kHICommandOK = 'ok  ', kHICommandCancel = 'not!' };

// ---- handlers ----
TL_API EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr userRoutine);
TL_API void DisposeEventHandlerUPP(EventHandlerUPP userUPP);
TL_API OSStatus InstallEventHandler(EventTargetRef inTarget, EventHandlerUPP inHandler, UInt32 inNumTypes,
                                    const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef);
TL_API OSStatus InstallWindowEventHandler(WindowRef window, EventHandlerUPP inHandler, UInt32 inNumTypes,
                                          const EventTypeSpec* inList, void* inUserData, EventHandlerRef* outRef);
TL_API OSStatus InstallApplicationEventHandler(EventHandlerUPP inHandler, UInt32 inNumTypes,
                                               const EventTypeSpec* inList, void* inUserData,
                                               EventHandlerRef* outRef);
TL_API OSStatus RemoveEventHandler(EventHandlerRef inHandlerRef);
TL_API OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent);
TL_API OSStatus InstallStandardEventHandler(EventTargetRef inTarget);

TL_API EventTargetRef GetWindowEventTarget(WindowRef inWindow);
TL_API EventTargetRef GetControlEventTarget(ControlRef inControl);
TL_API EventTargetRef GetApplicationEventTarget(void);
TL_API EventTargetRef GetEventDispatcherTarget(void);

// ---- events ----
TL_API OSStatus CreateEvent(CFAllocatorRef inAllocator, UInt32 inClassID, UInt32 inKind, EventTime inWhen,
                            EventAttributes inAttributes, EventRef* outEvent);
TL_API EventRef RetainEvent(EventRef inEvent);
TL_API void ReleaseEvent(EventRef inEvent);
TL_API UInt32 GetEventClass(EventRef inEvent);
TL_API UInt32 GetEventKind(EventRef inEvent);
TL_API EventTime GetEventTime(EventRef inEvent);
TL_API EventTime GetCurrentEventTime(void);
TL_API OSStatus SetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inType, UInt32 inSize,
                                  const void* inDataPtr);
// outActualType and outActualSize may be null; inType must be the stored type (typeWildCard
// '****' takes any).
TL_API OSStatus GetEventParameter(EventRef inEvent, EventParamName inName, EventParamType inDesiredType,
                                  EventParamType* outActualType, UInt32 inBufferSize, UInt32* outActualSize,
                                  void* outData);

TL_API EventQueueRef GetMainEventQueue(void);
TL_API EventQueueRef GetCurrentEventQueue(void);
// kEventPriorityHigh puts the event ahead of the others, after the high ones posted before it.
TL_API OSStatus PostEventToQueue(EventQueueRef inQueue, EventRef inEvent, EventPriority inPriority);
// inList null (or inNumTypes 0) takes any event. With inPullEvent the event leaves the queue and
// the caller releases it; without, the event stays and must not be released.
TL_API OSStatus ReceiveNextEvent(UInt32 inNumTypes, const EventTypeSpec* inList, EventTimeout inTimeout,
                                 Boolean inPullEvent, EventRef* outEvent);
TL_API OSStatus SendEventToEventTarget(EventRef inEvent, EventTargetRef inTarget);

// Command-period or Escape, pressed.
TL_API Boolean IsUserCancelEventRef(EventRef event);
// Takes the first user-cancel key event out of the queue and answers true; false when none.
TL_API Boolean CheckEventQueueForUserCancel(void);
