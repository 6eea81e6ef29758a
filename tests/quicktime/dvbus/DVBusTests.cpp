// The IDH component's instances on a scripted DV bus.
#include <vector>

#include "IDHTesting.h"
#include "MacMemory.h"
#include "QuickTimeTesting.h"
#include "gtest/gtest.h"

namespace {

// Runs a DV device-control component against a simulated bus and checks its configuration, AV/C
// transactions and notifications. SetUp builds an atom tree for one device and hands it to the
// bus. The tests then drive the component through fIDH and read what the bus recorded through the
// TLIDH_ calls. A device has to be configured with a mode atom, then opened, before it takes
// commands. Bus and component registry are global state, so they are reset around each test.
class DVBus : public ::testing::Test {
 protected:
  void SetUp() override {
    TLIDH_Reset();
    const ComponentDescription cd = {kIDHComponentType, kIDHSubtypeDV, kAppleManufacturer, 0, 0};
    // Registration has to come before the open below, which finds the component by type and
    // subtype.
    ASSERT_NE(TLQT_RegisterTestComponent(&cd, nullptr, nullptr, nullptr, 0), nullptr);
    ASSERT_EQ(OpenADefaultComponent(kIDHComponentType, kIDHSubtypeDV, &fIDH), noErr);
    // One device, id 7, with the configuration 3.
    QTNewAtomContainer(&fList);
    QTAtom device = 0, isoc = 0;
    QTInsertChild(fList, 0, kIDHDeviceAtomType, 1, 0, 0, nullptr, &device);
    const UInt8 id[4] = {0, 0, 0, 7};
    QTInsertChild(fList, device, kIDHDeviceIDType, 1, 0, 4, (void*)id, nullptr);
    // Inserting the ID child can move atoms inside the container, so the device's offset is looked
    // up again before it serves as a parent.
    device = QTFindChildByIndex(fList, 0, kIDHDeviceAtomType, 1, nullptr);
    QTInsertChild(fList, device, kIDHIsochServiceAtomType, 1, 0, 0, nullptr, &isoc);
    // The atom ID 3 is what the bus later reports as the open configuration.
    QTInsertChild(fList, isoc, kIDHIsochModeAtomType, 3, 0, 0, nullptr, nullptr);
    TLIDH_SetDeviceList(fList);
  }
  void TearDown() override {
    CloseComponent(fIDH);
    QTDisposeAtomContainer(fList);
    TLIDH_Reset();
    TLQT_ResetComponents();
  }
  // Walks device, isochronous service, mode, taking the first of each. The offsets are found
  // afresh on each call, and the returned spec borrows fList, which the fixture disposes.
  QTAtomSpec Mode() {
    const QTAtom d = QTFindChildByIndex(fList, 0, kIDHDeviceAtomType, 1, nullptr);
    const QTAtom isoc = QTFindChildByIndex(fList, d, kIDHIsochServiceAtomType, 1, nullptr);
    return QTAtomSpec{fList, QTFindChildByIndex(fList, isoc, kIDHIsochModeAtomType, 1, nullptr)};
  }
  ComponentInstance fIDH = nullptr;
  QTAtomContainer fList = nullptr;
};

TEST_F(DVBus, ConfigureOpenAndClose) {
  QTAtomContainer copy = nullptr;
  ASSERT_EQ(IDHGetDeviceList(fIDH, &copy), noErr);
  EXPECT_EQ(GetHandleSize(copy), GetHandleSize(fList));
  QTDisposeAtomContainer(copy);
  ComponentInstance control = nullptr;
  // Opening is refused until a configuration is set, and device control until the device is open.
  EXPECT_EQ(IDHOpenDevice(fIDH, 1), kIDHErrDeviceNotConfigured);
  EXPECT_EQ(IDHGetDeviceControl(fIDH, &control), kIDHErrDeviceNotOpened);
  const QTAtomSpec root = {fList, QTFindChildByIndex(fList, 0, kIDHDeviceAtomType, 1, nullptr)};
  EXPECT_EQ(IDHSetDeviceConfiguration(fIDH, &root), kIDHErrInvalidDeviceID);  // not a 'mode'
  const QTAtomSpec mode = Mode();
  ASSERT_EQ(IDHSetDeviceConfiguration(fIDH, &mode), noErr);
  ASSERT_EQ(IDHOpenDevice(fIDH, 3), noErr);
  EXPECT_EQ(IDHOpenDevice(fIDH, 3), kIDHErrDeviceInUse);
  long config = 0;
  UInt32 permissions = 0;
  // The ID bytes 0, 0, 0, 7 read big-endian give 7; the permissions are the 3 passed to
  // IDHOpenDevice.
  EXPECT_EQ(TLIDH_OpenDevice(&config, &permissions), 7u);
  EXPECT_EQ(config, 3);
  EXPECT_EQ(permissions, 3u);
  EXPECT_EQ(IDHGetDeviceControl(fIDH, &control), noErr);
  EXPECT_NE(control, nullptr);
  ASSERT_EQ(IDHCloseDevice(fIDH), noErr);
  EXPECT_EQ(IDHCloseDevice(fIDH), kIDHErrDeviceNotOpened);
  // A device that left the bus cannot be opened.
  TLIDH_SetDeviceList(nullptr);
  EXPECT_EQ(IDHOpenDevice(fIDH, 1), kIDHErrDeviceDisconnected);
  EXPECT_EQ(IDHGetDeviceList(fIDH, &copy), kIDHErrDeviceList);
  // copy still held the handle disposed above, so this checks that the failing call clears its
  // output.
  EXPECT_EQ(copy, nullptr);
}

TEST_F(DVBus, FramesAreRecordedAndAnswered) {
  const QTAtomSpec mode = Mode();
  ASSERT_EQ(IDHSetDeviceConfiguration(fIDH, &mode), noErr);
  UInt8 command[4] = {0x00, 0x20, 0xC4, 0x60}, response[8] = {};
  DVCTransactionParams p = {(Ptr)command, 4, (Ptr)response, 8, nullptr};
  // Being configured is not enough for a transaction.
  EXPECT_EQ(DeviceControlDoAVCTransaction(fIDH, &p), kIDHErrDeviceNotOpened);
  ASSERT_EQ(IDHOpenDevice(fIDH, 1), noErr);
  // Starts the record at zero, so that the count below covers just the transactions from here on.
  TLIDH_ClearCommands();
  // Without a scripted answer: the command with its response code.
  struct {
    UInt8 ctype, code;
  } defaults[] = {{0x00, kAVCAcceptedStatus}, {0x01, kAVCImplementedStatus}, {0x03, kAVCNotImplementedStatus}};
  for (const auto& d : defaults) {
    command[0] = d.ctype;
    // The size goes in as capacity and comes back as the answer's length, here 4, so it is
    // restored for each pass.
    p.responseBufferSize = 8;
    ASSERT_EQ(DeviceControlDoAVCTransaction(fIDH, &p), noErr);
    EXPECT_EQ(p.responseBufferSize, 4u);
    EXPECT_EQ(std::vector<UInt8>(response, response + 4), std::vector<UInt8>({d.code, 0x20, 0xC4, 0x60}));
  }
  // A scripted answer, cut to the buffer.
  const UInt8 answer[6] = {0x0A, 0x20, 0xC4, 0x60, 1, 2};
  TLIDH_QueueResponse(answer, 6);
  // Of the six queued bytes, five fit: indexes 0 to 4 are written and index 5 keeps its initial
  // zero.
  p.responseBufferSize = 5;
  ASSERT_EQ(DeviceControlDoAVCTransaction(fIDH, &p), noErr);
  EXPECT_EQ(p.responseBufferSize, 5u);
  EXPECT_EQ(response[0], 0x0A);
  EXPECT_EQ(response[4], 1);
  EXPECT_EQ(response[5], 0x00);  // left as it was
  TLIDH_FailNext(kTLIDHTransaction, kIDHErrDeviceTimeout);
  EXPECT_EQ(DeviceControlDoAVCTransaction(fIDH, &p), kIDHErrDeviceTimeout);
  // Three default answers, one scripted answer and the forced timeout: a failed transaction is
  // recorded too.
  EXPECT_EQ(TLIDH_CountCommands(), 5);
  UInt8 frame[4] = {};
  // Indexes start at 0, so 2 is the third default command, with ctype 0x03, and 5 lies past the
  // end.
  EXPECT_EQ(TLIDH_GetCommand(2, frame, 4), 4);
  EXPECT_EQ(frame[0], 0x03);
  EXPECT_EQ(TLIDH_GetCommand(5, frame, 4), -1);
  DVCTransactionParams empty = {(Ptr)command, 0, (Ptr)response, 8, nullptr};
  EXPECT_EQ(DeviceControlDoAVCTransaction(fIDH, &empty), paramErr);
}

struct CHeard {
  std::vector<IDHEventHeader> events;
};

// userData is the CHeard given at registration, which must outlive the notification. The header is
// copied, so the event itself is not kept.
OSStatus Heard(IDHGenericEvent* event, void* userData) {
  static_cast<CHeard*>(userData)->events.push_back(event->eventHeader);
  return noErr;
}

TEST_F(DVBus, NotificationsFireOnceForTheirDeviceAndEvents) {
  CHeard all, seven;
  IDHNotificationID a = 0, b = 0;
  ASSERT_EQ(IDHNewNotification(fIDH, kIDHDeviceIDEveryDevice, Heard, &all, &a), noErr);
  ASSERT_EQ(IDHNewNotification(fIDH, 7, Heard, &seven, &b), noErr);
  // The result is the number of callbacks that ran; a new notification stays silent until
  // IDHNotifyMeWhen arms it.
  EXPECT_EQ(TLIDH_PostDeviceEvent(kIDHEventDeviceAdded, 7), 0);  // nothing armed
  ASSERT_EQ(IDHNotifyMeWhen(fIDH, a, kIDHEventDeviceAdded | kIDHEventDeviceRemoved), noErr);
  ASSERT_EQ(IDHNotifyMeWhen(fIDH, b, kIDHEventDeviceAdded), noErr);
  EXPECT_EQ(TLIDH_PostDeviceEvent(kIDHEventDeviceChanged, 7), 0);
  EXPECT_EQ(TLIDH_PostDeviceEvent(kIDHEventDeviceAdded, 8), 1);  // every device only
  // The event for device 8 used up a's arming, although its mask also named removal, so just b
  // answers here.
  EXPECT_EQ(TLIDH_PostDeviceEvent(kIDHEventDeviceAdded, 7), 1);  // a fired already
  ASSERT_EQ(all.events.size(), 1u);
  EXPECT_EQ(all.events[0].deviceID, 8u);
  EXPECT_EQ(all.events[0].notificationID, a);
  EXPECT_EQ(all.events[0].event, IDHEvent(kIDHEventDeviceAdded));
  ASSERT_EQ(seven.events.size(), 1u);
  EXPECT_EQ(TLIDH_CountArmedNotifications(nullptr), 0);
  ASSERT_EQ(IDHCancelNotification(fIDH, b), noErr);
  EXPECT_EQ(IDHCancelNotification(fIDH, b), kIDHErrInvalidNotificationID);
  EXPECT_EQ(IDHNotifyMeWhen(fIDH, b, 1), kIDHErrInvalidNotificationID);
  // Firing disarms a notification but leaves it registered: a still counts, while the cancelled b
  // is gone.
  EXPECT_EQ(TLIDH_CountNotifications(), 1);
  // Closing the instance cancels its notifications and closes its device.
  const QTAtomSpec mode = Mode();
  ASSERT_EQ(IDHSetDeviceConfiguration(fIDH, &mode), noErr);
  ASSERT_EQ(IDHOpenDevice(fIDH, 1), noErr);
  ASSERT_EQ(CloseComponent(fIDH), noErr);
  EXPECT_EQ(TLIDH_CountNotifications(), 0);
  EXPECT_EQ(TLIDH_OpenDevice(nullptr, nullptr), 0u);
  // The null output pointer is reported ahead of the closed instance, which the next call does
  // report.
  EXPECT_EQ(IDHGetDeviceList(fIDH, nullptr), paramErr);
  ComponentResult closed = IDHCloseDevice(fIDH);
  EXPECT_EQ(closed, badComponentInstance);
  // TearDown closes fIDH, so it needs an open instance again.
  ASSERT_EQ(OpenADefaultComponent(kIDHComponentType, kIDHSubtypeDV, &fIDH), noErr);
}

}  // namespace
