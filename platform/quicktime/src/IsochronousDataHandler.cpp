// The DV isochronous data handler: a bus of scripted devices, the instances that open one of
// them and send it AV/C frames, and the notifications of device events.
#include "IsochronousDataHandler.h"

#include <string.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "BigEndian.h"
#include "ComponentRegistry.h"
#include "IDHTesting.h"
#include "MacMemory.h"
#include "MovieModel.h"

using namespace tlqt;

namespace {

// Plays the part of a DV bus for component callers, while the TLIDH_ calls script its answers and
// read back what it was asked. One static bus object holds the device list, queued responses,
// recorded commands and set failures, and instances register on it so that the test controls can
// walk them. A caller configures an instance, opens it and then sends transactions: opening needs
// a configuration, and a transaction needs an open device. Notifications belong to one instance
// but take their ids from the bus, and an event reaches them only while they are armed.
struct CNotification {
  IDHNotificationID id = 0;
  IDHDeviceID device = 0;
  IDHNotificationUPP proc = nullptr;
  void* userData = nullptr;
  IDHEvent armed = 0;  // 0: not armed
};

class CIDHState;

struct CBus {
  std::vector<char> fList;  // empty: no list
  // Readers test this flag, not the number of bytes, to learn whether a list was set.
  bool fHaveList = false;
  std::deque<CBytes> fResponses;
  std::vector<CBytes> fCommands;
  std::vector<std::pair<long, ComponentResult>> fFailures;
  // Not owned: the constructor adds an instance and the destructor takes it out.
  std::vector<CIDHState*> fInstances;
  IDHNotificationID fNextNotification = 1;
  IDHEvent fLastArmed = 0;

  // The failure set for a call (taken), or noErr.
  ComponentResult Failure(long call) {
    // The oldest entry for the call wins and the others keep their order. With (open, e1), (list,
    // e2), (open, e3) set, two opens give e1 and then e3, while e2 still waits for the list call.
    for (auto it = fFailures.begin(); it != fFailures.end(); ++it) {
      if (it->first != call) continue;
      const ComponentResult err = it->second;
      fFailures.erase(it);
      return err;
    }
    return noErr;
  }
};

// Built on first use and shared by all instances until the program ends.
CBus& Bus() {
  static CBus bus;
  return bus;
}

class CIDHState : public CComponentState {
 public:
  CIDHState(Component component, TraitsPtr traits) : CComponentState(component, std::move(traits)) {
    Bus().fInstances.push_back(this);
  }
  ~CIDHState() override {
    auto& all = Bus().fInstances;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
  }
  // Dropping the notifications keeps later events from calling the procedures of a closed
  // instance, which stays on the bus's list until it is destroyed.
  void Closing() override {
    fNotifications.clear();
    fOpen = false;
  }

  // Stored together with fConfiguration; it has a meaning only while that is not 0.
  IDHDeviceID fConfiguredDevice = 0;
  long fConfiguration = 0;  // 0: not configured
  bool fOpen = false;
  UInt32 fPermissions = 0;
  std::vector<CNotification> fNotifications;

  // The pointer leads into the vector, so it must not be kept across a push_back or an erase. An
  // id that belongs to another instance gives null.
  CNotification* Notification(IDHNotificationID id) {
    for (CNotification& n : fNotifications)
      if (n.id == id) return &n;
    return nullptr;
  }
};

CIDHState* IDH(ComponentInstance ci, ComponentResult* err) { return StateAs<CIDHState>(ci, err); }

// The 4-byte big-endian value of a child atom (false when there is none of that size).
bool ChildLong(QTAtomContainer c, QTAtom parent, QTAtomType type, UInt32* value) {
  QTAtom atom = QTFindChildByIndex(c, parent, type, 1, nullptr);
  if (atom == 0) return false;
  UInt8 b[4];
  long size = 0;
  // The size test refuses an atom shorter than 4 bytes. *value is written only on success, so a
  // caller's initial 0 survives a failure.
  if (QTCopyAtomDataToPtr(c, atom, false, 4, b, &size) != noErr || size != 4) return false;
  *value = Get32(b);
  return true;
}

// Whether the device of that id is in the bus's list.
bool DeviceOnBus(IDHDeviceID device) {
  CBus& bus = Bus();
  if (!bus.fHaveList) return false;
  Handle list = nullptr;
  // The atom calls work on a handle, so the bytes go into a temporary one. If it cannot be made,
  // the device counts as absent and IDHOpenDevice reports it as disconnected.
  if (NewHandleWith(bus.fList.data(), bus.fList.size(), &list) != noErr) return false;
  bool found = false;
  const short count = QTCountChildrenOfType(list, kParentAtomIsContainer, kIDHDeviceAtomType);
  for (short i = 1; i <= count && !found; i++) {
    UInt32 id = 0;
    const QTAtom d = QTFindChildByIndex(list, kParentAtomIsContainer, kIDHDeviceAtomType, i, nullptr);
    found = ChildLong(list, d, kIDHDeviceIDType, &id) && id == device;
  }
  DisposeHandle(list);
  return found;
}

// What a device without a scripted response answers: the command, its first byte the response code.
CBytes DefaultResponse(const CBytes& command) {
  // Needs a command of at least one byte, which the transaction call checks. A command 01 D0 7F
  // comes back as the implemented status followed by D0 7F.
  CBytes r = command;
  r[0] = command[0] == 0x00 ? kAVCAcceptedStatus : command[0] == 0x01 ? kAVCImplementedStatus
                                                                       : kAVCNotImplementedStatus;
  return r;
}

}  // namespace

namespace tlqt {
std::unique_ptr<CComponentState> NewIDHState(Component component, TraitsPtr traits) {
  return std::make_unique<CIDHState>(component, std::move(traits));
}
}  // namespace tlqt

// The UPP is the procedure pointer itself, so nothing is allocated and disposing of one has
// nothing to release.
IDHNotificationUPP NewIDHNotificationUPP(IDHNotificationProcPtr userRoutine) { return userRoutine; }

void DisposeIDHNotificationUPP(IDHNotificationUPP) {}

ComponentResult IDHGetDeviceList(ComponentInstance idh, QTAtomContainer* deviceList) {
  if (deviceList == nullptr) return paramErr;
  *deviceList = nullptr;
  ComponentResult err;
  if (IDH(idh, &err) == nullptr) return err;
  CBus& bus = Bus();
  // Taken only after the instance is found valid, so a call on a bad instance leaves the failure
  // for the next call.
  err = bus.Failure(kTLIDHGetDeviceList);
  if (err != noErr) return err;
  if (!bus.fHaveList) return kIDHErrDeviceList;
  // The caller receives a new handle, so changing it does not alter the bus's list.
  return NewHandleWith(bus.fList.data(), bus.fList.size(), deviceList);
}

ComponentResult IDHSetDeviceConfiguration(ComponentInstance idh, const QTAtomSpec* configurationID) {
  ComponentResult err;
  CIDHState* state = IDH(idh, &err);
  if (state == nullptr) return err;
  if (configurationID == nullptr) return paramErr;
  err = Bus().Failure(kTLIDHSetDeviceConfiguration);
  if (err != noErr) return err;
  QTAtomContainer c = configurationID->container;
  QTAtomType type = 0;
  QTAtomID id = 0;
  if (QTGetAtomTypeAndID(c, configurationID->atom, &type, &id) != noErr || type != kIDHIsochModeAtomType)
    return kIDHErrInvalidDeviceID;
  // Climbs two levels, from the mode atom to its parent and from there to the device atom, whose
  // child holds the device id. A mode atom at the top of the container has no such parents and is
  // refused.
  const QTAtom isoc = QTGetAtomParent(c, configurationID->atom);
  const QTAtom device = isoc != 0 ? QTGetAtomParent(c, isoc) : 0;
  UInt32 deviceID = 0;
  if (device == 0 || !ChildLong(c, device, kIDHDeviceIDType, &deviceID)) return kIDHErrInvalidDeviceID;
  // Stored only after all checks, so a refused call keeps the earlier configuration. Whether the
  // device is on the bus is not asked until it is opened.
  state->fConfiguredDevice = deviceID;
  state->fConfiguration = id;
  return noErr;
}

ComponentResult IDHOpenDevice(ComponentInstance idh, UInt32 permissions) {
  ComponentResult err;
  CIDHState* state = IDH(idh, &err);
  if (state == nullptr) return err;
  if (state->fConfiguration == 0) return kIDHErrDeviceNotConfigured;
  if (state->fOpen) return kIDHErrDeviceInUse;
  // The two checks above come first, so a call they refuse does not use up a set failure.
  err = Bus().Failure(kTLIDHOpenDevice);
  if (err != noErr) return err;
  if (!DeviceOnBus(state->fConfiguredDevice)) return kIDHErrDeviceDisconnected;
  state->fOpen = true;
  state->fPermissions = permissions;
  return noErr;
}

ComponentResult IDHCloseDevice(ComponentInstance idh) {
  ComponentResult err;
  CIDHState* state = IDH(idh, &err);
  if (state == nullptr) return err;
  if (!state->fOpen) return kIDHErrDeviceNotOpened;
  // The configuration stays, so the instance can be opened again without configuring it anew.
  state->fOpen = false;
  return noErr;
}

ComponentResult IDHGetDeviceControl(ComponentInstance idh, ComponentInstance* deviceControl) {
  if (deviceControl == nullptr) return paramErr;
  *deviceControl = nullptr;
  ComponentResult err;
  CIDHState* state = IDH(idh, &err);
  if (state == nullptr) return err;
  // Taken before the open check, so unlike in IDHOpenDevice a call in the wrong state uses the
  // failure up.
  err = Bus().Failure(kTLIDHGetDeviceControl);
  if (err != noErr) return err;
  if (!state->fOpen) return kIDHErrDeviceNotOpened;
  *deviceControl = idh;  // the instance answers the device control's calls itself
  return noErr;
}

ComponentResult IDHNewNotification(ComponentInstance idh, IDHDeviceID deviceID, IDHNotificationUPP notificationProc,
                                   void* userData, IDHNotificationID* notificationID) {
  if (notificationID == nullptr || notificationProc == nullptr) return paramErr;
  *notificationID = 0;
  ComponentResult err;
  CIDHState* state = IDH(idh, &err);
  if (state == nullptr) return err;
  err = Bus().Failure(kTLIDHNewNotification);
  if (err != noErr) return err;
  CNotification n;
  // Counted on the bus, so two instances do not share an id. The notification starts unarmed, and
  // no event calls its procedure until IDHNotifyMeWhen sets a mask.
  n.id = Bus().fNextNotification++;
  n.device = deviceID;
  n.proc = notificationProc;
  n.userData = userData;
  state->fNotifications.push_back(n);
  *notificationID = n.id;
  return noErr;
}

ComponentResult IDHNotifyMeWhen(ComponentInstance idh, IDHNotificationID notificationID, IDHEvent events) {
  ComponentResult err;
  CIDHState* state = IDH(idh, &err);
  if (state == nullptr) return err;
  err = Bus().Failure(kTLIDHNotifyMeWhen);
  if (err != noErr) return err;
  CNotification* n = state->Notification(notificationID);
  if (n == nullptr) return kIDHErrInvalidNotificationID;
  // Replaces the earlier mask instead of adding to it; 0 disarms the notification.
  n->armed = events;
  Bus().fLastArmed = events;
  return noErr;
}

ComponentResult IDHCancelNotification(ComponentInstance idh, IDHNotificationID notificationID) {
  ComponentResult err;
  CIDHState* state = IDH(idh, &err);
  if (state == nullptr) return err;
  auto& all = state->fNotifications;
  auto it = std::find_if(all.begin(), all.end(), [&](const CNotification& n) { return n.id == notificationID; });
  if (it == all.end()) return kIDHErrInvalidNotificationID;
  all.erase(it);
  return noErr;
}

ComponentResult DeviceControlDoAVCTransaction(ComponentInstance instance, DVCTransactionParams* params) {
  ComponentResult err;
  CIDHState* state = IDH(instance, &err);
  if (state == nullptr) return err;
  if (params == nullptr || params->commandBufferPtr == nullptr || params->commandLength == 0 ||
      (params->responseBufferPtr == nullptr && params->responseBufferSize > 0))
    return paramErr;
  if (!state->fOpen) return kIDHErrDeviceNotOpened;
  CBus& bus = Bus();
  const UInt8* command = reinterpret_cast<const UInt8*>(params->commandBufferPtr);
  CBytes frame(command, command + params->commandLength);
  // Recorded before the failure is taken, so a failed transaction still counts as sent, while one
  // refused by the checks above does not. The failure also leaves the queued responses untouched.
  bus.fCommands.push_back(frame);
  err = bus.Failure(kTLIDHTransaction);
  if (err != noErr) return err;
  CBytes response;
  if (!bus.fResponses.empty()) {
    response = std::move(bus.fResponses.front());
    bus.fResponses.pop_front();
  } else {
    response = DefaultResponse(frame);
  }
  // The size field is the room on entry and the bytes copied on return: a response of 8 bytes for
  // a buffer of 4 is cut to 4, and the field then says 4.
  const size_t n = std::min(response.size(), size_t(params->responseBufferSize));
  if (n > 0) memcpy(params->responseBufferPtr, response.data(), n);
  params->responseBufferSize = UInt32(n);
  return noErr;
}

// ---- test controls ----

void TLIDH_SetDeviceList(QTAtomContainer list) {
  CBus& bus = Bus();
  bus.fHaveList = list != nullptr && *list != nullptr;
  bus.fList.clear();
  if (bus.fHaveList) bus.fList.assign(*list, *list + GetHandleSize(list));
}

// A size of 0 or less queues an empty response, which answers one transaction with 0 bytes in
// place of the default.
void TLIDH_QueueResponse(const UInt8* bytes, long size) {
  Bus().fResponses.push_back(CBytes(bytes, bytes + (size > 0 ? size : 0)));
}

long TLIDH_CountCommands(void) { return long(Bus().fCommands.size()); }

// Indexes start at 0. The result is the whole length of the frame even when the buffer is shorter,
// so a null buffer asks for the length alone; -1 means there is no such command.
long TLIDH_GetCommand(long index, UInt8* buffer, long bufferSize) {
  const auto& all = Bus().fCommands;
  if (index < 0 || size_t(index) >= all.size()) return -1;
  const CBytes& frame = all[size_t(index)];
  if (buffer != nullptr && bufferSize > 0) memcpy(buffer, frame.data(), std::min(frame.size(), size_t(bufferSize)));
  return long(frame.size());
}

void TLIDH_ClearCommands(void) { Bus().fCommands.clear(); }

void TLIDH_FailNext(long call, ComponentResult err) { Bus().fFailures.push_back({call, err}); }

long TLIDH_PostDeviceEvent(IDHEvent event, IDHDeviceID deviceID) {
  // Who is told is decided first: a procedure may arm its notification again, or cancel others.
  struct CCall {
    IDHNotificationID id;
    IDHNotificationUPP proc;
    void* userData;
  };
  std::vector<CCall> calls;
  for (CIDHState* state : Bus().fInstances) {
    for (CNotification& n : state->fNotifications) {
      // Events are bits: a notification armed with 6 matches an event of 2 but not one of 1.
      if ((n.armed & event) == 0) continue;
      if (n.device != kIDHDeviceIDEveryDevice && n.device != deviceID) continue;
      // One match clears the whole mask. It is cleared before the procedures run, so that one
      // which arms its notification again is not undone.
      n.armed = 0;
      calls.push_back({n.id, n.proc, n.userData});
    }
  }
  for (const CCall& c : calls) {
    // Lives only for this call, so a procedure must copy what it wants to keep.
    IDHGenericEvent e = {};
    e.eventHeader.deviceID = deviceID;
    e.eventHeader.notificationID = c.id;
    e.eventHeader.event = event;
    c.proc(&e, c.userData);
  }
  return long(calls.size());
}

// Reports the first open instance in order of creation, or 0 in the result and both outputs when
// none is open.
IDHDeviceID TLIDH_OpenDevice(long* configurationID, UInt32* permissions) {
  if (configurationID != nullptr) *configurationID = 0;
  if (permissions != nullptr) *permissions = 0;
  for (CIDHState* state : Bus().fInstances) {
    if (!state->fOpen) continue;
    if (configurationID != nullptr) *configurationID = state->fConfiguration;
    if (permissions != nullptr) *permissions = state->fPermissions;
    return state->fConfiguredDevice;
  }
  return 0;
}

long TLIDH_CountNotifications(void) {
  long n = 0;
  for (CIDHState* state : Bus().fInstances) n += long(state->fNotifications.size());
  return n;
}

long TLIDH_CountArmedNotifications(IDHEvent* lastEvents) {
  // An event does not clear this mask, so it can be non-zero while the count is 0.
  if (lastEvents != nullptr) *lastEvents = Bus().fLastArmed;
  long n = 0;
  for (CIDHState* state : Bus().fInstances)
    for (const CNotification& c : state->fNotifications) n += c.armed != 0 ? 1 : 0;
  return n;
}

// Live instances keep their open state and notifications, and the id counter runs on, so an id
// still in use is not handed out again.
void TLIDH_Reset(void) {
  CBus& bus = Bus();
  bus.fList.clear();
  bus.fHaveList = false;
  bus.fResponses.clear();
  bus.fCommands.clear();
  bus.fFailures.clear();
  bus.fLastArmed = 0;
}
