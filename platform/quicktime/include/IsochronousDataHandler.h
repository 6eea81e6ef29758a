// QuickTime 7 stand-in: the isochronous data handler for DV (the IDH component, type 'ihlr',
// subtype 'dv  ') and the device control of the device it opens, over a FireWire bus that tests
// script (testing/IDHTesting.h).
//
// No IDH component is registered at load (a Mac without DV support): a test registers one with
// TLQT_RegisterTestComponent('ihlr', 'dv  '), and its instances behave as below.
//
// The bus holds the device list, an atom container: root atoms 'devc', one per device, holding
// 'dvid' (device id, 4 bytes), 'unid' (unique id, 8 bytes), 'name' (the name's characters) and
// 'isoc' with one 'mode' atom per configuration (the atom ID is the configuration id) holding
// 'av  ' (the media type, 'vide' for video), 'name', 'dimn' (width, height), 'resl' (two Fixed
// resolutions) and 'refr' (a Fixed refresh rate); numbers big-endian. IDHGetDeviceList answers a
// new copy of it (the caller disposes of it).
//
// An instance is configured with a 'mode' atom of a device list (IDHSetDeviceConfiguration),
// opens that device (IDHOpenDevice: the device must still be on the bus; one open at a time per
// instance) and then answers its device control, through which AV/C command frames go to the
// device (DeviceControlDoAVCTransaction): the bus records each frame and answers the next
// scripted response, or, with none scripted, the command echoed back with its first byte the
// response code: 0x09 accepted for a control command (first byte 0x00), 0x0C stable for a status
// command (0x01), 0x08 not implemented for anything else.
//
// Notifications: IDHNewNotification makes one for a device (or every device, -1) with a
// procedure and reference; IDHNotifyMeWhen arms it for a set of events. When the bus reports an
// event (TLIDH_PostDeviceEvent), every armed notification of that device whose events include it
// is disarmed and its procedure is called once, with the event. Closing an instance cancels its
// notifications and closes its device.
#pragma once

#include "AtomContainers.h"
#include "Components.h"
#include "MacTypes.h"

enum { kIDHComponentType = 'ihlr', kIDHSubtypeDV = 'dv  ' };

// Atom types of the device list.
enum {
  kIDHDeviceAtomType = 'devc',
  kIDHDeviceIDType = 'dvid',
  kIDHUniqueIDType = 'unid',
  kIDHNameAtomType = 'name',
  kIDHIsochServiceAtomType = 'isoc',
  kIDHIsochModeAtomType = 'mode',
  kIDHIsochMediaType = 'av  ',
  kIDHVideoMediaAtomType = 'vide',
  kIDHSoundMediaAtomType = 'soun',
  kIDHVideoDimensionsAtomType = 'dimn',
  kIDHVideoResolutionAtomType = 'resl',
  kIDHVideoRefreshRateAtomType = 'refr',
};

typedef UInt32 IDHDeviceID;
typedef UInt32 IDHNotificationID;
typedef UInt32 IDHEvent;

enum { kIDHDeviceIDEveryDevice = (IDHDeviceID)0xFFFFFFFF };

// Device events.
enum {
  kIDHEventInvalid = 0,
  kIDHEventDeviceAdded = 1 << 0,
  kIDHEventDeviceRemoved = 1 << 1,
  kIDHEventDeviceChanged = 1 << 2,
  kIDHEventReadEnabled = 1 << 3,
  kIDHEventEveryEvent = (IDHEvent)0xFFFFFFFF,
};

// Open permissions.
enum { kIDHOpenForReadTransactions = 1 << 0, kIDHOpenForWriteTransactions = 1 << 1 };

// Errors.
enum {
  kIDHErrDeviceDisconnected = -14101,
  kIDHErrInvalidDeviceID = -14102,
  kIDHErrDeviceInUse = -14104,
  kIDHErrDeviceNotOpened = -14105,
  kIDHErrDeviceBusy = -14106,
  kIDHErrDeviceNotConfigured = -14109,
  kIDHErrDeviceList = -14110,
  kIDHErrDeviceTimeout = -14112,
  kIDHErrInvalidNotificationID = -14114,
};

#pragma pack(push, 2)
// An atom of a container.
struct QTAtomSpec {
  QTAtomContainer container;
  QTAtom atom;
};
typedef struct QTAtomSpec QTAtomSpec;

struct IDHEventHeader {
  IDHDeviceID deviceID;
  IDHNotificationID notificationID;
  IDHEvent event;
};
typedef struct IDHEventHeader IDHEventHeader;

struct IDHGenericEvent {
  IDHEventHeader eventHeader;
  UInt32 pad[4];
};
typedef struct IDHGenericEvent IDHGenericEvent;
#pragma pack(pop)

typedef OSStatus (*IDHNotificationProcPtr)(IDHGenericEvent* event, void* userData);
typedef IDHNotificationProcPtr IDHNotificationUPP;

TL_API IDHNotificationUPP NewIDHNotificationUPP(IDHNotificationProcPtr userRoutine);
TL_API void DisposeIDHNotificationUPP(IDHNotificationUPP userUPP);

// A new copy of the bus's device list; kIDHErrDeviceList (and *deviceList null) without one.
TL_API ComponentResult IDHGetDeviceList(ComponentInstance idh, QTAtomContainer* deviceList);
// The 'mode' atom of a device list the instance is to open: kIDHErrInvalidDeviceID for an atom
// that is not a configuration of a device with an id.
TL_API ComponentResult IDHSetDeviceConfiguration(ComponentInstance idh, const QTAtomSpec* configurationID);
// kIDHErrDeviceNotConfigured before a configuration, kIDHErrDeviceDisconnected when the device
// has left the bus, kIDHErrDeviceInUse when the instance has it open already.
TL_API ComponentResult IDHOpenDevice(ComponentInstance idh, UInt32 permissions);
TL_API ComponentResult IDHCloseDevice(ComponentInstance idh);  // kIDHErrDeviceNotOpened when not open
// The device control of the open device (kIDHErrDeviceNotOpened otherwise).
TL_API ComponentResult IDHGetDeviceControl(ComponentInstance idh, ComponentInstance* deviceControl);
TL_API ComponentResult IDHNewNotification(ComponentInstance idh, IDHDeviceID deviceID,
                                          IDHNotificationUPP notificationProc, void* userData,
                                          IDHNotificationID* notificationID);
TL_API ComponentResult IDHNotifyMeWhen(ComponentInstance idh, IDHNotificationID notificationID, IDHEvent events);
TL_API ComponentResult IDHCancelNotification(ComponentInstance idh, IDHNotificationID notificationID);

// ---- device control ----
typedef void* DCResponseHandler;

#pragma pack(push, 2)
struct DVCTransactionParams {
  Ptr commandBufferPtr;
  UInt32 commandLength;
  Ptr responseBufferPtr;
  UInt32 responseBufferSize;  // in: the buffer's size; out: the bytes of the response written
  DCResponseHandler* responseHandler;
};
typedef struct DVCTransactionParams DVCTransactionParams;
#pragma pack(pop)

// AV/C response codes (the first byte of a response).
enum {
  kAVCNotImplementedStatus = 0x08,
  kAVCAcceptedStatus = 0x09,
  kAVCRejectedStatus = 0x0A,
  kAVCInTransitionStatus = 0x0B,
  kAVCImplementedStatus = 0x0C,  // also "stable"
  kAVCChangedStatus = 0x0D,
  kAVCInterimStatus = 0x0F,
};

// Sends one AV/C command frame and waits for its response: paramErr for a missing buffer or an
// empty command, kIDHErrDeviceNotOpened when the device control's device is closed. The
// response is cut to the buffer's size.
TL_API ComponentResult DeviceControlDoAVCTransaction(ComponentInstance instance, DVCTransactionParams* params);
