// Test controls of the DV bus behind the IDH component (IsochronousDataHandler.h): the devices on
// the bus, the AV/C responses the device gives, the frames it was sent, failures of the calls,
// and device events. Not part of QuickTime.
#pragma once

#include "IsochronousDataHandler.h"
#include "MacTypes.h"

// The bus's device list (a copy is kept; null: no list, IDHGetDeviceList fails).
TL_API void TLIDH_SetDeviceList(QTAtomContainer list);
// Queues the response to the next command frame the device receives (bytes copied).
TL_API void TLIDH_QueueResponse(const UInt8* bytes, long size);
// The command frames received since the last reset, in order: the count, and a copy of one
// (index from 0) into buffer (at most bufferSize bytes); answers the frame's size (-1: none).
TL_API long TLIDH_CountCommands(void);
TL_API long TLIDH_GetCommand(long index, UInt8* buffer, long bufferSize);
TL_API void TLIDH_ClearCommands(void);

// The calls whose next use fails with an error.
enum {
  kTLIDHGetDeviceList = 1,
  kTLIDHSetDeviceConfiguration,
  kTLIDHOpenDevice,
  kTLIDHGetDeviceControl,
  kTLIDHNewNotification,
  kTLIDHNotifyMeWhen,
  kTLIDHTransaction,
};
TL_API void TLIDH_FailNext(long call, ComponentResult err);

// The bus reports an event of a device: the procedures of the armed notifications are called
// before this returns. Answers how many were called.
TL_API long TLIDH_PostDeviceEvent(IDHEvent event, IDHDeviceID deviceID);

// What the instances did: the device open now (0: none), its configuration id and the
// permissions it was opened with; how many notifications exist and how many are armed (with
// the events of the last one armed).
TL_API IDHDeviceID TLIDH_OpenDevice(long* configurationID, UInt32* permissions);
TL_API long TLIDH_CountNotifications(void);
TL_API long TLIDH_CountArmedNotifications(IDHEvent* lastEvents);

// Back to an empty bus: no list, no responses, no frames, no failures (instances stay).
TL_API void TLIDH_Reset(void);
