#include "DVDevices.h"

#include <string.h>

#include "Events.h"
#include "FixMath.h"
#include "FourD.h"
#include "MacMemory.h"
#include "PStrings.h"
#include "QTAtomUtils.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"
#include "ValueBlock.h"

ComponentInstance gIDHComponent = nullptr;
IDHNotificationID gIDHNotificationID = 0;
IDHNotificationUPP gIDHNotificationProc = nullptr;
EventHandlerUPP gIDHEventHandlerUPP = nullptr;
EventHandlerRef gIDHEventHandler = nullptr;
generic_list* gAVCDeviceEventQ = nullptr;
Str255 gAVCDeviceEventHandlerMethod = {0};
DVSessionRec gDVSessionRec = {nullptr, 0, 0};

namespace {

const IDHEvent kDeviceEvents = kIDHEventDeviceAdded | kIDHEventDeviceRemoved | kIDHEventDeviceChanged;
const unsigned char kHandlerProcessName[] = "\x16$TavlinAVCEventHandler";
const long kHandlerProcessStack = 49152;
const long kIdleTicksBeforeEnd = 900;
const long kHandlerSleepTicks = 60;
const long kQuitEvent = 33;

// The AV/C subunit of a tape recorder/player, and the frames' command types.
const UInt8 kTapeSubunit = 0x20;
const UInt8 kControl = 0x00;
const UInt8 kStatus = 0x01;
enum : UInt8 { kLoadMedium = 0xC1, kRecord = 0xC2, kPlay = 0xC3, kWind = 0xC4, kTimeCode = 0x51 };

struct CEventBlock {
  SInt32 fKind;
  SInt32 fDeviceID;
};
static_assert(sizeof(CEventBlock) == 8, "an event block is two 32-bit values");

bool IsDeviceEvent(UInt32 kind) {
  return kind == kIDHEventDeviceAdded || kind == kIDHEventDeviceRemoved || kind == kIDHEventDeviceChanged;
}

// A 4-byte control frame to the tape subunit, with a 4-byte answer.
long SendControl(UInt8 opcode, UInt8 operand) {
  const UInt8 command[4] = {kControl, kTapeSubunit, opcode, operand};
  UInt8 response[4];
  return AVC_Transaction(command, 4, response, 4);
}

// The 4-byte big-endian value of a child atom (index 1), 0 when there is none.
long ChildLong(QTAtomContainer list, QTAtom parent, QTAtomType type, long index = 0) {
  const QTAtom atom = QTFindChildByIndex(list, parent, type, 1, nullptr);
  if (atom == 0) return 0;
  long size = 0;
  Ptr data = nullptr;
  if (QTGetAtomDataPtr(list, atom, &size, &data) != noErr || size < 4 * (index + 1)) return 0;
  const UInt8* p = (const UInt8*)data + 4 * index;
  return (long)(SInt32)((UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]);
}

bool HasChild(QTAtomContainer list, QTAtom parent, QTAtomType type) {
  return QTFindChildByIndex(list, parent, type, 1, nullptr) != 0;
}

// A child's characters as a Pascal string (empty when there is none).
void ChildString(QTAtomContainer list, QTAtom parent, QTAtomType type, StringPtr s) {
  s[0] = 0;
  const QTAtom atom = QTFindChildByIndex(list, parent, type, 1, nullptr);
  if (atom != 0) QTAtomUtils::GetString(list, atom, s);
}

// The first video configuration of a device atom, 0 when it has none.
QTAtom FirstVideoMode(QTAtomContainer list, QTAtom device) {
  const QTAtom isoc = QTFindChildByIndex(list, device, kIDHIsochServiceAtomType, 1, nullptr);
  if (isoc == 0) return 0;
  const short count = QTCountChildrenOfType(list, isoc, kIDHIsochModeAtomType);
  for (short i = 1; i <= count; i++) {
    const QTAtom mode = QTFindChildByIndex(list, isoc, kIDHIsochModeAtomType, i, nullptr);
    if (IDHDeviceConfigAtomIsVideo(list, mode)) return mode;
  }
  return 0;
}

// Calls f(mode) for every video configuration of a device atom, in order.
template <typename F>
void ForEachVideoMode(QTAtomContainer list, QTAtom device, F f) {
  const QTAtom isoc = QTFindChildByIndex(list, device, kIDHIsochServiceAtomType, 1, nullptr);
  if (isoc == 0) return;
  const short count = QTCountChildrenOfType(list, isoc, kIDHIsochModeAtomType);
  for (short i = 1; i <= count; i++) {
    QTAtomID id = 0;
    const QTAtom mode = QTFindChildByIndex(list, isoc, kIDHIsochModeAtomType, i, &id);
    if (IDHDeviceConfigAtomIsVideo(list, mode)) f(mode, id);
  }
}

// Locks a device list while a search reads it.
class SListLock {
 public:
  explicit SListLock(QTAtomContainer list) : fList(list) { QTLockContainer(fList); }
  ~SListLock() { QTUnlockContainer(fList); }
  SListLock(const SListLock&) = delete;
  SListLock& operator=(const SListLock&) = delete;

 private:
  QTAtomContainer fList;
};

// The component loaded and the device list fetched (the caller disposes of it).
long LoadDeviceList(QTAtomContainer* list) {
  *list = nullptr;
  const long err = CheckLoadIDHComponent();
  if (err != noErr) return err;
  return IDHGetDeviceList(gIDHComponent, list);
}

// What every session command checks first: the component, then the session.
long CheckSession(long session) {
  const long err = CheckLoadIDHComponent();
  if (err != noErr) return err;
  if (session != (long)&gDVSessionRec || !gDVSessionRec.fOpen) return paramErr;
  return noErr;
}

long ToBCD(long value) { return ((value / 10) << 4) | (value % 10); }

// A BCD byte (flag bits above `mask` cleared) to its value; -1 when it is not BCD.
long FromBCD(UInt8 byte, UInt8 mask) {
  const UInt8 b = byte & mask;
  if ((b & 0x0F) > 9 || (b >> 4) > 9) return -1;
  return (b >> 4) * 10 + (b & 0x0F);
}

// The transport state of a status answer (opcode byte 2, operand byte 3); all four start at 0.
void DecodeStatus(const UInt8 status[4], long* mode, long* paused, long* direction, long* speed) {
  *mode = *paused = *direction = *speed = 0;
  const UInt8 op = status[3];
  switch (status[2]) {
    case kPlay:
      *mode = 1;
      if ((op >= 0x31 && op <= 0x37) || (op >= 0x39 && op <= 0x3F)) {
        *direction = 1;
        *speed = op - 0x38;
      } else if ((op >= 0x41 && op <= 0x47) || (op >= 0x49 && op <= 0x4F)) {
        *direction = -1;
        *speed = op - 0x48;
      } else if (op == 0x48 || op == 0x65) {
        *direction = -1;
      } else if (op == 0x6D) {
        *paused = 1;
        *direction = -1;
      } else if (op == 0x75) {
        *direction = 1;
      } else if (op == 0x7D) {
        *paused = 1;
        *direction = 1;
      }
      break;
    case kWind:
      if (op == 0x60) break;  // stopped
      *mode = 2;
      if (op == 0x65) {
        *direction = -1;
      } else if (op == 0x45) {
        *direction = -1;
        *speed = 1;
      } else if (op == 0x75) {
        *direction = 1;
      }
      break;
    case kRecord:
      *mode = 3;
      break;
    case kLoadMedium:
      *mode = 4;
      break;
    default:
      break;
  }
}

void ForgetSessionList() {
  if (gDVSessionRec.fDeviceList != nullptr) QTDisposeAtomContainer(gDVSessionRec.fDeviceList);
  gDVSessionRec.fDeviceList = nullptr;
  gDVSessionRec.fConfigAtom = 0;
}

}  // namespace

// ---- start and end ----

void InitDVDevices() {
  gAVCDeviceEventQ = GenericListCreate();
  gIDHComponent = nullptr;
  static const EventTypeSpec kTypes[] = {{kEventClassIDHDevice, kIDHEventDeviceAdded},
                                         {kEventClassIDHDevice, kIDHEventDeviceRemoved},
                                         {kEventClassIDHDevice, kIDHEventDeviceChanged}};
  gIDHEventHandlerUPP = NewEventHandlerUPP(IDHEventHandlerProc);
  InstallEventHandler(GetApplicationEventTarget(), gIDHEventHandlerUPP, 3, kTypes, nullptr, &gIDHEventHandler);
}

void DeinitDVDevices() {
  if (gAVCDeviceEventQ != nullptr) {
    while (void* block = GenericListTakeFirst(gAVCDeviceEventQ)) DisposePtr((Ptr)block);
    GenericListDestroy(gAVCDeviceEventQ);
    gAVCDeviceEventQ = nullptr;
  }
  // A session left open goes with the component (whose close closes the device).
  gDVSessionRec.fOpen = 0;
  ForgetSessionList();
  CheckUnloadIDHComponent();
  if (gIDHEventHandler != nullptr) RemoveEventHandler(gIDHEventHandler);
  gIDHEventHandler = nullptr;
  if (gIDHEventHandlerUPP != nullptr) DisposeEventHandlerUPP(gIDHEventHandlerUPP);
  gIDHEventHandlerUPP = nullptr;
}

// ---- the component ----

long CheckLoadIDHComponent() {
  if (gIDHComponent != nullptr) return noErr;
  ComponentInstance idh = nullptr;
  long err = OpenADefaultComponent(kIDHComponentType, kIDHSubtypeDV, &idh);
  if (err != noErr) return err;
  gIDHComponent = idh;
  gIDHNotificationProc = IDHDeviceCallback;
  err = IDHNewNotification(idh, kIDHDeviceIDEveryDevice, gIDHNotificationProc, nullptr, &gIDHNotificationID);
  if (err == noErr) err = IDHNotifyMeWhen(idh, gIDHNotificationID, kDeviceEvents);
  // Left loaded without its notification, the component would never report a device event:
  // the next call loads it again.
  if (err != noErr) CheckUnloadIDHComponent();
  return err;
}

long CheckUnloadIDHComponent() {
  if (gIDHComponent != nullptr) {
    if (gIDHNotificationID != 0) IDHCancelNotification(gIDHComponent, gIDHNotificationID);
    CloseComponent(gIDHComponent);
  }
  gIDHComponent = nullptr;
  gIDHNotificationID = 0;
  gIDHNotificationProc = nullptr;
  return noErr;
}

// ---- AV/C frames ----

long AVC_Transaction(const UInt8* command, long commandLength, UInt8* response, long responseLength) {
  ComponentInstance control = nullptr;
  long err = IDHGetDeviceControl(gIDHComponent, &control);
  if (err != noErr) return err;
  memset(response, 0, size_t(responseLength));
  DVCTransactionParams params = {(Ptr)command, UInt32(commandLength), (Ptr)response, UInt32(responseLength), nullptr};
  err = DeviceControlDoAVCTransaction(control, &params);
  unsigned long ticks = 0;
  Delay(5, &ticks);
  if (err != noErr) return err;
  // The answer counts only when the deck accepted the command: a rejected frame is an error,
  // and its operands are not the state asked for.
  switch (response[0]) {
    case kAVCAcceptedStatus:
    case kAVCImplementedStatus:
    case kAVCInterimStatus:
      return noErr;
    case kAVCNotImplementedStatus:
      return kAVCCommandNotImplementedErr;
    default:
      return kAVCCommandRejectedErr;
  }
}

long AVC_Status(UInt8 response[4]) {
  const UInt8 command[4] = {kStatus, kTapeSubunit, 0xD0, 0x7F};
  return AVC_Transaction(command, 4, response, 4);
}

long AVC_Play(long direction, long speed) {
  if (speed < -7 || speed > 7) return paramErr;
  UInt8 operand;
  if (direction >= 0) {
    operand = speed == 0 ? 0x75 : UInt8(0x38 + speed);
  } else {
    operand = speed == 0 ? 0x65 : UInt8(0x48 + speed);
  }
  return SendControl(kPlay, operand);
}

long AVC_Record() { return SendControl(kRecord, 0x75); }

long AVC_Stop() { return SendControl(kWind, 0x60); }

// Paused already (play 6D or 7D, record pause 7D): nothing is sent.
long AVC_Pause() {
  UInt8 status[4];
  const long err = AVC_Status(status);
  if (err != noErr) return err;
  if (status[2] == kPlay) {
    if (status[3] == 0x6D || status[3] == 0x7D) return noErr;
    long mode = 0, paused = 0, direction = 0, speed = 0;
    DecodeStatus(status, &mode, &paused, &direction, &speed);
    return SendControl(kPlay, direction < 1 ? 0x6D : 0x7D);
  }
  if (status[2] == kRecord) return status[3] == 0x7D ? long(noErr) : SendControl(kRecord, 0x7D);
  return noErr;
}

// Not paused: nothing is sent.
long AVC_Resume() {
  UInt8 status[4];
  const long err = AVC_Status(status);
  if (err != noErr) return err;
  if (status[2] == kPlay && (status[3] == 0x6D || status[3] == 0x7D)) return AVC_Play(status[3] == 0x6D ? -1 : 1, 0);
  if (status[2] == kRecord && status[3] == 0x7D) return SendControl(kRecord, 0x75);
  return noErr;
}

long AVC_Wind(long direction) { return SendControl(kWind, direction < 0 ? 0x65 : 0x75); }

long AVC_StepFrame(long direction) { return SendControl(kPlay, direction < 0 ? 0x40 : 0x30); }

long AVC_StepIndex(long direction) {
  const UInt8 command[8] = {kControl, kTapeSubunit, UInt8(direction < 0 ? 0x56 : 0x55), 0x04, 0x01, 0xFF, 0xFF, 0xFF};
  UInt8 response[8];
  return AVC_Transaction(command, 8, response, 8);
}

long AVC_GetTimecode(long* hours, long* minutes, long* seconds, long* frames) {
  *hours = *minutes = *seconds = *frames = 0;
  const UInt8 command[8] = {kStatus, kTapeSubunit, kTimeCode, 0x71, 0xFF, 0xFF, 0xFF, 0xFF};
  UInt8 r[8];
  const long err = AVC_Transaction(command, 8, r, 8);
  if (err != noErr) return err;
  if (r[4] == 0xFF || r[5] == 0xFF || r[6] == 0xFF || r[7] == 0xFF) return kAVCNoTimeCodeErr;
  // BCD digits; the bits above the tens digit carry the time code's flags (drop frame, colour
  // frame, field and binary-group flags), not the time.
  const long f = FromBCD(r[4], 0x3F), s = FromBCD(r[5], 0x7F), m = FromBCD(r[6], 0x7F), h = FromBCD(r[7], 0x3F);
  if (f < 0 || s < 0 || m < 0 || h < 0) return kAVCNoTimeCodeErr;
  *frames = f;
  *seconds = s;
  *minutes = m;
  *hours = h;
  return noErr;
}

long AVC_SeekTimecode(long hours, long minutes, long seconds, long frames) {
  // Two BCD digits a field: what they cannot hold is refused, not wrapped into another time.
  if (hours < 0 || hours > 99 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || frames < 0 ||
      frames > 99)
    return paramErr;
  const UInt8 command[8] = {kControl,          kTapeSubunit,      kTimeCode,         0x20,
                            UInt8(ToBCD(frames)), UInt8(ToBCD(seconds)), UInt8(ToBCD(minutes)), UInt8(ToBCD(hours))};
  UInt8 response[8];
  return AVC_Transaction(command, 8, response, 8);
}

long AVC_EjectMedia() { return SendControl(kLoadMedium, 0x60); }

long AVC_GetStatus(long* mode, long* paused, long* direction, long* speed) {
  *mode = *paused = *direction = *speed = 0;
  UInt8 status[4];
  const long err = AVC_Status(status);
  if (err == noErr) DecodeStatus(status, mode, paused, direction, speed);
  return err;
}

long AVC_IsPlaying(Boolean* playing, long* direction, long* speed) {
  *playing = false;
  *direction = *speed = 0;
  UInt8 status[4];
  const long err = AVC_Status(status);
  if (err != noErr) return err;
  *playing = status[2] == kPlay;
  const UInt8 op = status[3];
  if ((op >= 0x31 && op <= 0x37) || (op >= 0x39 && op <= 0x3F)) {
    *direction = 1;
    *speed = op - 0x38;
  } else if ((op >= 0x41 && op <= 0x47) || (op >= 0x49 && op <= 0x4F)) {
    *direction = -1;
    *speed = op - 0x48;
  } else if (op == 0x65) {
    *direction = -1;
  } else if (op == 0x75 || op == 0x7D) {
    *direction = 1;
  }
  return noErr;
}

long AVC_IsWinding(Boolean* winding, long* direction) {
  *winding = false;
  *direction = 0;
  UInt8 status[4];
  const long err = AVC_Status(status);
  if (err != noErr) return err;
  *winding = status[2] == kWind;
  if (status[3] == 0x45 || status[3] == 0x65) *direction = -1;
  if (status[3] == 0x75) *direction = 1;
  return noErr;
}

long AVC_IsRecording(Boolean* recording) {
  *recording = false;
  UInt8 status[4];
  const long err = AVC_Status(status);
  if (err != noErr) return err;
  *recording = status[2] == kRecord;
  return noErr;
}

// ---- the device list ----

Boolean IDHDeviceConfigAtomIsVideo(QTAtomContainer list, QTAtom configuration) {
  if (list == nullptr || configuration == 0) return false;
  SListLock lock(list);
  const QTAtom av = QTFindChildByIndex(list, configuration, kIDHIsochMediaType, 1, nullptr);
  if (av == 0) return false;
  long size = 0;
  Ptr data = nullptr;
  if (QTGetAtomDataPtr(list, av, &size, &data) != noErr || size != 4) return false;
  return memcmp(data, "vide", 4) == 0;
}

QTAtom FindIDHDeviceAtomInList(QTAtomContainer list, long deviceID) {
  if (list == nullptr) return 0;
  SListLock lock(list);
  const short count = QTCountChildrenOfType(list, kParentAtomIsContainer, kIDHDeviceAtomType);
  for (short i = 1; i <= count; i++) {
    const QTAtom device = QTFindChildByIndex(list, kParentAtomIsContainer, kIDHDeviceAtomType, i, nullptr);
    if (!HasChild(list, device, kIDHDeviceIDType) || ChildLong(list, device, kIDHDeviceIDType) != deviceID) continue;
    if (FirstVideoMode(list, device) != 0) return device;
  }
  return 0;
}

QTAtom FindIDHDeviceConfigAtomInList(QTAtomContainer list, long deviceID, long configurationID) {
  const QTAtom device = FindIDHDeviceAtomInList(list, deviceID);
  if (device == 0) return 0;
  SListLock lock(list);
  const QTAtom isoc = QTFindChildByIndex(list, device, kIDHIsochServiceAtomType, 1, nullptr);
  const short count = QTCountChildrenOfType(list, isoc, kIDHIsochModeAtomType);
  for (short i = 1; i <= count; i++) {
    QTAtomID id = 0;
    const QTAtom mode = QTFindChildByIndex(list, isoc, kIDHIsochModeAtomType, i, &id);
    if (id != 0 && id == configurationID) return IDHDeviceConfigAtomIsVideo(list, mode) ? mode : 0;
  }
  return 0;
}

QTAtom FirstIDHDeviceConfigAtomInListForDevice(QTAtomContainer list, long deviceID) {
  const QTAtom device = FindIDHDeviceAtomInList(list, deviceID);
  if (device == 0) return 0;
  SListLock lock(list);
  return FirstVideoMode(list, device);
}

QTAtom FirstIDHDeviceConfigAtomInList(QTAtomContainer list) {
  if (list == nullptr) return 0;
  SListLock lock(list);
  const short count = QTCountChildrenOfType(list, kParentAtomIsContainer, kIDHDeviceAtomType);
  for (short i = 1; i <= count; i++) {
    const QTAtom device = QTFindChildByIndex(list, kParentAtomIsContainer, kIDHDeviceAtomType, i, nullptr);
    if (!HasChild(list, device, kIDHDeviceIDType)) continue;
    const QTAtom mode = FirstVideoMode(list, device);
    if (mode != 0) return mode;
  }
  return 0;
}

// ---- the commands ----

long TL_AVCGetDevices(CArray* devices) {
  // The only output: an array of another kind cannot receive the devices.
  if (!devices->IsArrayLongint()) return paramErr;
  devices->SetArraySize(0);
  QTAtomContainer list = nullptr;
  const long err = LoadDeviceList(&list);
  if (err != noErr) return err;
  {
    SListLock lock(list);
    const short count = QTCountChildrenOfType(list, kParentAtomIsContainer, kIDHDeviceAtomType);
    for (short i = 1; i <= count; i++) {
      const QTAtom device = QTFindChildByIndex(list, kParentAtomIsContainer, kIDHDeviceAtomType, i, nullptr);
      if (!HasChild(list, device, kIDHUniqueIDType)) continue;
      const long id = ChildLong(list, device, kIDHDeviceIDType);
      ForEachVideoMode(list, device, [&](QTAtom, QTAtomID) {
        for (long n = 1; n <= devices->GetArraySize(); n++) {
          long held = 0;
          devices->At(n, held);
          if (held == id) return;
        }
        const long n = devices->GetArraySize() + 1;
        devices->SetArraySize(n);
        devices->AtPut(n, id);
      });
    }
  }
  QTDisposeAtomContainer(list);
  return noErr;
}

long TL_AVCGetDeviceInfo(long deviceID, unsigned char* name, CArray* configurations) {
  name[0] = 0;
  if (configurations->IsArrayLongint()) {
    configurations->SetArraySize(0);
  } else if (!configurations->IsUndefined()) {
    return paramErr;
  }
  QTAtomContainer list = nullptr;
  long err = LoadDeviceList(&list);
  if (err != noErr) return err;
  const QTAtom device = FindIDHDeviceAtomInList(list, deviceID);
  if (device == 0) {
    err = paramErr;
  } else {
    SListLock lock(list);
    ChildString(list, device, kIDHNameAtomType, name);
    if (configurations->IsArrayLongint()) {
      ForEachVideoMode(list, device, [&](QTAtom, QTAtomID id) {
        const long n = configurations->GetArraySize() + 1;
        configurations->SetArraySize(n);
        configurations->AtPut(n, (long)id);
      });
    }
  }
  QTDisposeAtomContainer(list);
  return err;
}

long TL_AVCGetConfigInfo(long deviceID, long configurationID, unsigned char* name, long* width, long* height,
                         long* hRes, long* vRes, double* refreshRate) {
  name[0] = 0;
  *width = *height = *hRes = *vRes = 0;
  *refreshRate = 0;
  QTAtomContainer list = nullptr;
  long err = LoadDeviceList(&list);
  if (err != noErr) return err;
  const QTAtom mode = FindIDHDeviceConfigAtomInList(list, deviceID, configurationID);
  if (mode == 0) {
    err = paramErr;
  } else {
    SListLock lock(list);
    ChildString(list, mode, kIDHNameAtomType, name);
    *width = ChildLong(list, mode, kIDHVideoDimensionsAtomType, 0);
    *height = ChildLong(list, mode, kIDHVideoDimensionsAtomType, 1);
    if (HasChild(list, mode, kIDHVideoResolutionAtomType)) {
      *hRes = Fix2Long(Fixed(ChildLong(list, mode, kIDHVideoResolutionAtomType, 0)));
      *vRes = Fix2Long(Fixed(ChildLong(list, mode, kIDHVideoResolutionAtomType, 1)));
    } else {
      *hRes = *vRes = 72;
    }
    *refreshRate = Fix2X(Fixed(ChildLong(list, mode, kIDHVideoRefreshRateAtomType)));
  }
  QTDisposeAtomContainer(list);
  return err;
}

long TL_AVCOpenDevice(long deviceID, long configurationID, long* session) {
  *session = 0;
  // One session at a time: a second open would lose the first one's list and leave its device
  // open with no way to close it.
  if (gDVSessionRec.fOpen) return paramErr;
  QTAtomContainer list = nullptr;
  long err = LoadDeviceList(&list);
  if (err != noErr) return err;
  QTAtom mode = 0;
  if (deviceID == 0 && configurationID == 0) {
    mode = FirstIDHDeviceConfigAtomInList(list);
  } else if (configurationID == 0) {
    mode = FirstIDHDeviceConfigAtomInListForDevice(list, deviceID);
  } else if (deviceID != 0) {
    mode = FindIDHDeviceConfigAtomInList(list, deviceID, configurationID);
  }
  if (mode == 0) {
    QTDisposeAtomContainer(list);
    return paramErr;
  }
  const QTAtomSpec configuration = {list, mode};
  err = IDHSetDeviceConfiguration(gIDHComponent, &configuration);
  if (err != noErr) {
    QTDisposeAtomContainer(list);
    return err;
  }
  ForgetSessionList();
  gDVSessionRec.fDeviceList = list;
  gDVSessionRec.fConfigAtom = mode;
  err = IDHOpenDevice(gIDHComponent, kIDHOpenForReadTransactions);
  if (err != noErr) {
    CheckUnloadIDHComponent();
    ForgetSessionList();
    gDVSessionRec.fOpen = 0;
    return err;
  }
  gDVSessionRec.fOpen = 1;
  *session = (long)&gDVSessionRec;
  return noErr;
}

long TL_AVCCloseDevice(long* session) {
  long err = CheckLoadIDHComponent();
  if (err != noErr) return err;
  if (gIDHComponent == nullptr || *session != (long)&gDVSessionRec) return paramErr;
  if (gDVSessionRec.fOpen) {
    IDHCloseDevice(gIDHComponent);
    gDVSessionRec.fOpen = 0;
  }
  ForgetSessionList();
  *session = 0;
  CheckUnloadIDHComponent();
  CheckLoadIDHComponent();
  return noErr;
}

#define TL_SESSION_COMMAND(name, call)       \
  long name(long session) {                  \
    const long err = CheckSession(session);  \
    return err != noErr ? err : call;        \
  }

TL_SESSION_COMMAND(TL_AVCPause, AVC_Pause())
TL_SESSION_COMMAND(TL_AVCResume, AVC_Resume())
TL_SESSION_COMMAND(TL_AVCStop, AVC_Stop())
TL_SESSION_COMMAND(TL_AVCRecord, AVC_Record())

long TL_AVCPlay(long session, long direction, long speed) {
  const long err = CheckSession(session);
  return err != noErr ? err : AVC_Play(direction, speed);
}

long TL_AVCEjectMedia(long session, long) {
  const long err = CheckSession(session);
  return err != noErr ? err : AVC_EjectMedia();
}

long TL_AVCWindTape(long session, long direction) {
  const long err = CheckSession(session);
  return err != noErr ? err : AVC_Wind(direction);
}

long TL_AVCStepFrame(long session, long direction) {
  const long err = CheckSession(session);
  return err != noErr ? err : AVC_StepFrame(direction);
}

long TL_AVCStepIndex(long session, long direction) {
  const long err = CheckSession(session);
  return err != noErr ? err : AVC_StepIndex(direction);
}

long TL_AVCGetTimecode(long session, long* seconds, long* frames) {
  *seconds = *frames = 0;
  long err = CheckSession(session);
  if (err != noErr) return err;
  long h = 0, m = 0, s = 0, f = 0;
  err = AVC_GetTimecode(&h, &m, &s, &f);
  if (err != noErr) return err;
  *seconds = h * 3600 + m * 60 + s;
  *frames = f;
  return noErr;
}

long TL_AVCSeekTimecode(long session, long seconds, long frames) {
  const long err = CheckSession(session);
  if (err != noErr) return err;
  if (seconds < 0) return paramErr;
  return AVC_SeekTimecode(seconds / 3600, (seconds % 3600) / 60, seconds % 60, frames);
}

long TL_AVCGetStatus(long session, long* mode, long* paused, long* direction, long* speed) {
  *mode = *paused = *direction = *speed = 0;
  const long err = CheckSession(session);
  return err != noErr ? err : AVC_GetStatus(mode, paused, direction, speed);
}

long TL_AVCSetEventHandler(unsigned char* methodName) {
  if (methodName[0] == 0) {
    gAVCDeviceEventHandlerMethod[0] = 0;
    return noErr;
  }
  if (FourD::GetMethodID(methodName) == 0) return paramErr;
  CopyPStr(methodName, gAVCDeviceEventHandlerMethod);
  return CheckLoadIDHComponent();
}

long TL_AVCGetEventHandler(unsigned char* methodName) {
  CopyPStr(gAVCDeviceEventHandlerMethod, methodName);
  return noErr;
}

// ---- device events ----

OSStatus IDHDeviceCallback(IDHGenericEvent* event, void*) {
  const IDHEvent kind = event->eventHeader.event;
  if (IsDeviceEvent(kind)) IDHPostDeviceEvent(long(kind), long(event->eventHeader.deviceID));
  // A notification reports one event: ask again for the next one.
  IDHNotifyMeWhen(gIDHComponent, gIDHNotificationID, kDeviceEvents);
  return noErr;
}

long IDHPostDeviceEvent(long kind, long deviceID) {
  EventRef event = nullptr;
  long err = CreateEvent(nullptr, kEventClassIDHDevice, UInt32(kind), 0, kEventAttributeUserEvent, &event);
  if (err != noErr) return err;
  const SInt32 id = SInt32(deviceID);
  err = SetEventParameter(event, kEventParamDirectObject, typeSInt32, 4, &id);
  if (err == noErr) err = PostEventToQueue(GetMainEventQueue(), event, kEventPriorityHigh);
  ReleaseEvent(event);
  return err;
}

OSStatus IDHEventHandlerProc(EventHandlerCallRef, EventRef event, void*) {
  if (GetEventClass(event) != kEventClassIDHDevice || !IsDeviceEvent(GetEventKind(event))) return eventNotHandledErr;
  SInt32 deviceID = 0;
  if (GetEventParameter(event, kEventParamDirectObject, typeSInt32, nullptr, 4, nullptr, &deviceID) != noErr)
    deviceID = 0;
  AVCPostDeviceEventNotification(long(GetEventKind(event)), deviceID);
  return noErr;
}

long AVCPostDeviceEventNotification(long kind, long deviceID) {
  if (gAVCDeviceEventQ == nullptr) return noErr;
  CEventBlock* block = (CEventBlock*)NewPtr(sizeof(CEventBlock));
  if (block == nullptr) return noErr;
  block->fKind = SInt32(kind);
  block->fDeviceID = SInt32(deviceID);
  if (GenericListAdd(gAVCDeviceEventQ, block) != noErr) {
    DisposePtr((Ptr)block);
    return noErr;
  }
  long process = FourD::FindProcess(kHandlerProcessName);
  if (process == 0) FourD::NewXProcess(AVCDeviceEventHandlerProcess, kHandlerProcessName, kHandlerProcessStack, &process);
  if (process != 0) FourD::WakeupProcess(process);
  return noErr;
}

void AVCDeviceEventHandlerProcess() {
  for (int i = 0; i < 3; i++) FourD::YieldToOthers();
  {
    SResFileSetter plugInFile(FourD::fPackageResFile);
    UInt32 last = TickCount();
    for (;;) {
      FourD::YieldToOthers();
      if (FourD::IsProcessDying()) break;
      EventRecord event = {};
      FourD::GetNextEvent(everyEvent, &event);
      if (event.what == kQuitEvent) break;
      if (gAVCDeviceEventQ == nullptr) break;
      while (CEventBlock* block = (CEventBlock*)GenericListTakeFirst(gAVCDeviceEventQ)) {
        if (gAVCDeviceEventHandlerMethod[0] != 0) {
          const long method = FourD::GetMethodID(gAVCDeviceEventHandlerMethod);
          if (method != 0) AVCCallDeviceEventHandler(method, block->fKind, block->fDeviceID);
        }
        DisposePtr((Ptr)block);
        last = TickCount();
      }
      if (long(TickCount() - last) > kIdleTicksBeforeEnd) break;
      FourD::PutProcessToSleep(FourD::CurrentProcess(), kHandlerSleepTicks);
    }
  }
  FourD::KillXProcess();
}

long AVCCallDeviceEventHandler(long methodID, long kind, long deviceID) {
  if (methodID == 0) return noErr;
  Handle values = NewHandleClear(3 * sizeof(ValueBlock));
  if (values == nullptr) return memFullErr;
  {
    ValueBlock* v = (ValueBlock*)*values;
    v[0].fKind = kValueUndefined;
    v[1].fKind = kValueLongint;
    v[1].fLong = SInt32(kind);
    v[2].fKind = kValueLongint;
    v[2].fLong = SInt32(deviceID);
  }
  long err = FourD::CallMethodID(methodID, 2, values);
  long result = err;
  if (err == noErr) {
    HLock(values);
    ValueBlock* v = (ValueBlock*)*values;
    long converted = 0;
    err = Value2Long(&v[0], &converted);
    result = err == noErr ? converted : err;
    FreeValueBlock(&v[0]);
    HUnlock(values);
  }
  DisposeHandle(values);
  return result;
}
