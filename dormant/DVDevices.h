// DV device control: the DV cameras and decks on FireWire found through QuickTime's isochronous
// data handler (the IDH component 'ihlr' / 'dv  '), one open device session, its tape transport
// driven by AV/C Tape Recorder/Player commands (subunit 0x20) through the component's device
// control, and device arrival, removal and change events delivered to a 4D method.
//
// Device events travel: the component's notification (IDHDeviceCallback) -> a Carbon event of
// class 'HDI4' on the main queue -> IDHEventHandlerProc on the application target -> a block
// {kind, device id} in gAVCDeviceEventQ -> the host process "$TavlinAVCEventHandler"
// (AVCDeviceEventHandlerProcess), which calls the developer's method with the kind and the
// device id, and ends itself 900 ticks after the last event.
//
// Every command answers a longint error: -50 for a bad session, a device or configuration that
// is not found, a configuration without its device, a speed outside -7..7, a method name that is
// no 4D method, a wrong output array, a time code that the tape cannot hold; the component's,
// device control's and transaction's errors unchanged; and the deck's answer when it does not
// accept a command (kAVCCommandRejectedErr, kAVCCommandNotImplementedErr).
#pragma once

#include "CarbonEvents.h"
#include "GenericList.h"
#include "HostArray.h"
#include "IsochronousDataHandler.h"

// Errors of the module.
enum {
  kAVCNoTimeCodeErr = -29401,             // the tape has no time code (an answer byte is FF)
  kAVCCommandRejectedErr = -29402,        // the deck rejected the command (or is in transition)
  kAVCCommandNotImplementedErr = -29403,  // the deck does not implement the command
};

// The Carbon event class of device events (kinds: the IDH events 1, 2 and 4).
enum { kEventClassIDHDevice = 'HDI4' };

// The one device session: the device list it owns, the configuration atom in it, and whether the
// device is open. Callers hold its address as their session reference.
struct DVSessionRec {
  QTAtomContainer fDeviceList;
  QTAtom fConfigAtom;
  UInt8 fOpen;
};

extern ComponentInstance gIDHComponent;
extern IDHNotificationID gIDHNotificationID;
extern IDHNotificationUPP gIDHNotificationProc;
extern EventHandlerUPP gIDHEventHandlerUPP;
extern EventHandlerRef gIDHEventHandler;
extern generic_list* gAVCDeviceEventQ;
extern Str255 gAVCDeviceEventHandlerMethod;
extern DVSessionRec gDVSessionRec;

// Start and end of the module: the event queue and the Carbon handler; the end also frees the
// queued events, closes a session still open and unloads the component.
void InitDVDevices();
void DeinitDVDevices();

// ---- the commands ----
long TL_AVCGetDevices(CArray* devices);
long TL_AVCGetDeviceInfo(long deviceID, unsigned char* name, CArray* configurations);
long TL_AVCGetConfigInfo(long deviceID, long configurationID, unsigned char* name, long* width, long* height,
                         long* hRes, long* vRes, double* refreshRate);
long TL_AVCOpenDevice(long deviceID, long configurationID, long* session);
long TL_AVCCloseDevice(long* session);
long TL_AVCPlay(long session, long direction, long speed);
long TL_AVCPause(long session);
long TL_AVCResume(long session);
long TL_AVCStop(long session);
long TL_AVCRecord(long session);
long TL_AVCEjectMedia(long session, long unused);
long TL_AVCWindTape(long session, long direction);
long TL_AVCStepFrame(long session, long direction);
long TL_AVCStepIndex(long session, long direction);
long TL_AVCGetTimecode(long session, long* seconds, long* frames);
long TL_AVCSeekTimecode(long session, long seconds, long frames);
long TL_AVCGetStatus(long session, long* mode, long* paused, long* direction, long* speed);
long TL_AVCSetEventHandler(unsigned char* methodName);
long TL_AVCGetEventHandler(unsigned char* methodName);

// ---- the component ----
long CheckLoadIDHComponent();
long CheckUnloadIDHComponent();

// ---- AV/C frames to the open device ----
// Sends a frame and reads the answer; an answer whose response code is not accepted (control),
// stable (status) or interim is an error.
long AVC_Transaction(const UInt8* command, long commandLength, UInt8* response, long responseLength);
long AVC_Status(UInt8 response[4]);
long AVC_Play(long direction, long speed);
long AVC_Record();
long AVC_Stop();
long AVC_Pause();
long AVC_Resume();
long AVC_Wind(long direction);
long AVC_StepFrame(long direction);
long AVC_StepIndex(long direction);
// The deck's time code, sent and read in BCD as the tape subunit codes it.
long AVC_GetTimecode(long* hours, long* minutes, long* seconds, long* frames);
long AVC_SeekTimecode(long hours, long minutes, long seconds, long frames);
long AVC_EjectMedia();
long AVC_GetStatus(long* mode, long* paused, long* direction, long* speed);
long AVC_IsPlaying(Boolean* playing, long* direction, long* speed);
long AVC_IsWinding(Boolean* winding, long* direction);
long AVC_IsRecording(Boolean* recording);

// ---- the device list ----
Boolean IDHDeviceConfigAtomIsVideo(QTAtomContainer list, QTAtom configuration);
QTAtom FindIDHDeviceAtomInList(QTAtomContainer list, long deviceID);
QTAtom FindIDHDeviceConfigAtomInList(QTAtomContainer list, long deviceID, long configurationID);
QTAtom FirstIDHDeviceConfigAtomInListForDevice(QTAtomContainer list, long deviceID);
QTAtom FirstIDHDeviceConfigAtomInList(QTAtomContainer list);

// ---- device events ----
OSStatus IDHDeviceCallback(IDHGenericEvent* event, void* refCon);
long IDHPostDeviceEvent(long kind, long deviceID);
OSStatus IDHEventHandlerProc(EventHandlerCallRef callRef, EventRef event, void* userData);
long AVCPostDeviceEventNotification(long kind, long deviceID);
void AVCDeviceEventHandlerProcess();
long AVCCallDeviceEventHandler(long methodID, long kind, long deviceID);
