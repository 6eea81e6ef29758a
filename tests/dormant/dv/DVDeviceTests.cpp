// DV device control against the DV bus of the QuickTime stand-in: the device list and its
// configurations, the one session, the AV/C frames each command sends and the answers it reads,
// and device events from the component's notification through the Carbon queue to the host
// process that calls the developer's method.
#include <string>
#include <vector>

#include "CarbonEvents.h"
#include "DVDevices.h"
#include "FrameworkFixture.h"
#include "IDHTesting.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QuickTimeTesting.h"
#include "ValueBlock.h"

namespace {

typedef std::vector<UInt8> Bytes;

std::string HexOf(const Bytes& b) {
  std::string s;
  char t[4];
  for (UInt8 c : b) {
    snprintf(t, sizeof t, s.empty() ? "%02X" : " %02X", c);
    s += t;
  }
  return s;
}

// The frames the device received since the last look, as hex.
std::vector<std::string> TakeFrames() {
  std::vector<std::string> out;
  for (long i = 0; i < TLIDH_CountCommands(); i++) {
    Bytes b(size_t(TLIDH_GetCommand(i, nullptr, 0)));
    TLIDH_GetCommand(i, b.data(), long(b.size()));
    out.push_back(HexOf(b));
  }
  TLIDH_ClearCommands();
  return out;
}

void Respond(const Bytes& b) { TLIDH_QueueResponse(b.data(), long(b.size())); }

// A device list as the DV component gives it.
class CDeviceList {
 public:
  CDeviceList() { QTNewAtomContainer(&fList); }
  ~CDeviceList() { QTDisposeAtomContainer(fList); }
  QTAtom Device(const char* name, long id, bool uniqueID = true, bool hasID = true) {
    QTAtom d = 0;
    QTInsertChild(fList, kParentAtomIsContainer, kIDHDeviceAtomType, 0, 0, 0, nullptr, &d);
    if (hasID) Long(d, kIDHDeviceIDType, {id});
    if (uniqueID) {
      const UInt8 unid[8] = {0, 0x80, 0x45, 0, 0, 0, 0, UInt8(id)};
      QTInsertChild(fList, d, kIDHUniqueIDType, 1, 0, 8, (void*)unid, nullptr);
    }
    QTInsertChild(fList, d, kIDHNameAtomType, 1, 0, long(strlen(name)), (void*)name, nullptr);
    QTInsertChild(fList, d, kIDHIsochServiceAtomType, 1, 0, 0, nullptr, nullptr);
    return d;
  }
  // A configuration of the device (found again: atoms move as the list grows).
  void Mode(long deviceIndex, long configID, OSType media, const char* name, long w, long h, Fixed* resl,
            Fixed refresh) {
    const QTAtom d = QTFindChildByIndex(fList, kParentAtomIsContainer, kIDHDeviceAtomType, short(deviceIndex), nullptr);
    const QTAtom isoc = QTFindChildByIndex(fList, d, kIDHIsochServiceAtomType, 1, nullptr);
    QTAtom m = 0;
    QTInsertChild(fList, isoc, kIDHIsochModeAtomType, configID, 0, 0, nullptr, &m);
    Long(m, kIDHIsochMediaType, {long(media)});
    m = QTFindChildByID(fList, isoc, kIDHIsochModeAtomType, configID, nullptr);
    QTInsertChild(fList, m, kIDHNameAtomType, 1, 0, long(strlen(name)), (void*)name, nullptr);
    m = QTFindChildByID(fList, isoc, kIDHIsochModeAtomType, configID, nullptr);
    Long(m, kIDHVideoDimensionsAtomType, {w, h});
    m = QTFindChildByID(fList, isoc, kIDHIsochModeAtomType, configID, nullptr);
    if (resl != nullptr) Long(m, kIDHVideoResolutionAtomType, {resl[0], resl[1]});
    m = QTFindChildByID(fList, isoc, kIDHIsochModeAtomType, configID, nullptr);
    Long(m, kIDHVideoRefreshRateAtomType, {refresh});
  }
  QTAtomContainer fList = nullptr;

 private:
  void Long(QTAtom parent, QTAtomType type, std::initializer_list<long> values) {
    Bytes b;
    for (long v : values)
      for (int s = 24; s >= 0; s -= 8) b.push_back(UInt8(UInt32(v) >> s));
    QTInsertChild(fList, parent, type, 1, 0, long(b.size()), b.data(), nullptr);
  }
};

const long kCamera = 0x1111, kDeck = 0x2222, kNoUniqueID = 0x3333, kSoundOnly = 0x4444;

class DVDevices : public tltest::CFrameworkTest {
 protected:
  void SetUp() override {
    CFrameworkTest::SetUp();
    TLQT_Reset();
    TLIDH_Reset();
    const ComponentDescription cd = {kIDHComponentType, kIDHSubtypeDV, kAppleManufacturer, 0, 0};
    fIDH = TLQT_RegisterTestComponent(&cd, (const unsigned char*)"\x02" "DV", nullptr, nullptr, 0);
    ASSERT_NE(fIDH, nullptr);
    // First a device without an id, then one with sound configurations only: neither is the
    // first video configuration.
    CDeviceList l;
    Fixed resl[2] = {96 << 16, 48 << 16};
    l.Device("Anonymous", 0, false, false);
    l.Mode(1, 9, 'vide', "Ghost", 1, 1, nullptr, 0);
    l.Device("Microphone", kSoundOnly);
    l.Mode(2, 1, 'soun', "48 kHz", 0, 0, nullptr, 0);
    l.Device("Camera", kCamera);
    l.Mode(3, 3, 'soun', "Audio", 0, 0, nullptr, 0);
    l.Mode(3, 5, 'vide', "NTSC", 720, 480, resl, 0x1DF8A);  // 29.97
    l.Mode(3, 6, 'vide', "PAL", 720, 576, nullptr, 25 << 16);
    l.Device("Deck", kDeck);
    l.Mode(4, 1, 'vide', "DV", 720, 480, nullptr, 30 << 16);
    l.Device("Old deck", kNoUniqueID, false);
    l.Mode(5, 2, 'vide', "DV", 720, 480, nullptr, 30 << 16);
    TLIDH_SetDeviceList(l.fList);
    InitDVDevices();
  }
  void TearDown() override {
    DeinitDVDevices();
    EXPECT_EQ(TLIDH_OpenDevice(nullptr, nullptr), 0u);
    EXPECT_EQ(TLQT_LiveComponentInstances(), 0);
    TLIDH_Reset();
    TLQT_ResetComponents();
    CFrameworkTest::TearDown();
  }
  long Open(long device = 0, long config = 0) {
    long session = 0;
    EXPECT_EQ(TL_AVCOpenDevice(device, config, &session), noErr);
    EXPECT_EQ(session, (long)&gDVSessionRec);
    TakeFrames();
    return session;
  }
  std::vector<long> Longs(CArray& a) {
    std::vector<long> out;
    for (long i = 1; i <= a.GetArraySize(); i++) {
      long v = 0;
      a.At(i, v);
      out.push_back(v);
    }
    return out;
  }
  Component fIDH = nullptr;
};

TEST_F(DVDevices, DevicesAreTheOnesWithAUniqueIDAndAVideoConfigurationEachOnce) {
  CArray ids(kValueArrayLongint);
  ids.SetArraySize(2);
  ids.AtPut(1, 77L);
  ASSERT_EQ(TL_AVCGetDevices(&ids), noErr);
  EXPECT_EQ(Longs(ids), std::vector<long>({kCamera, kDeck}));
  EXPECT_NE(gIDHComponent, nullptr);  // loaded by the first call that needs it
}

// The array is the command's only output: one of another kind is an error, not a success that
// lists nothing.
TEST_F(DVDevices, GetDevicesAnswersParamErrForAnArrayOfAnotherKind_MendedFault) {
  for (long kind : {kValueArrayText, kValueArrayReal, kValueUndefined}) {
    CArray a(kind);
    EXPECT_EQ(TL_AVCGetDevices(&a), paramErr) << kind;
  }
}

TEST_F(DVDevices, DeviceAndConfigurationInfo) {
  Str255 name;
  CArray configs(kValueArrayLongint);
  ASSERT_EQ(TL_AVCGetDeviceInfo(kCamera, name, &configs), noErr);
  EXPECT_EQ(std::string((char*)name + 1, name[0]), "Camera");
  EXPECT_EQ(Longs(configs), std::vector<long>({5, 6}));  // the sound configuration left out
  CArray undefined(kValueUndefined);
  ASSERT_EQ(TL_AVCGetDeviceInfo(kNoUniqueID, name, &undefined), noErr);
  EXPECT_EQ(std::string((char*)name + 1, name[0]), "Old deck");
  CArray texts(kValueArrayText);
  EXPECT_EQ(TL_AVCGetDeviceInfo(kCamera, name, &texts), paramErr);
  EXPECT_FALSE(IDHDeviceConfigAtomIsVideo(nullptr, 20));
  EXPECT_EQ(FindIDHDeviceAtomInList(nullptr, kCamera), 0);
  EXPECT_EQ(FirstIDHDeviceConfigAtomInList(nullptr), 0);
  for (long absent : {kSoundOnly, 0x9999L}) {
    name[0] = 3;
    EXPECT_EQ(TL_AVCGetDeviceInfo(absent, name, &configs), paramErr);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(configs.GetArraySize(), 0);
  }

  struct {
    long device, config, result;
    const char* name;
    long width, height, hRes, vRes;
    double refresh;
  } cases[] = {
      {kCamera, 5, noErr, "NTSC", 720, 480, 96, 48, 0x1DF8A / 65536.0},
      {kCamera, 6, noErr, "PAL", 720, 576, 72, 72, 25},  // no resolution: 72 dpi
      {kDeck, 1, noErr, "DV", 720, 480, 72, 72, 30},
      {kCamera, 3, paramErr, "", 0, 0, 0, 0, 0},  // sound
      {kCamera, 0, paramErr, "", 0, 0, 0, 0, 0},
      {kCamera, 1, paramErr, "", 0, 0, 0, 0, 0},  // the deck's
      {kSoundOnly, 1, paramErr, "", 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    long w = 9, h = 9, hr = 9, vr = 9;
    double r = 9;
    name[0] = 1;
    EXPECT_EQ(TL_AVCGetConfigInfo(c.device, c.config, name, &w, &h, &hr, &vr, &r), c.result) << c.config;
    EXPECT_EQ(std::string((char*)name + 1, name[0]), c.name);
    EXPECT_EQ(std::vector<long>({w, h, hr, vr}), std::vector<long>({c.width, c.height, c.hRes, c.vRes})) << c.name;
    EXPECT_DOUBLE_EQ(r, c.refresh);
  }
}

TEST_F(DVDevices, OpenChoosesTheConfigurationAndCloseClearsTheSession) {
  struct {
    long device, config, result, openedDevice, openedConfig;
  } cases[] = {
      {0, 0, noErr, kCamera, 5},   // the first video configuration of the first device with one
      {kDeck, 0, noErr, kDeck, 1},
      {kCamera, 6, noErr, kCamera, 6},
      {kNoUniqueID, 2, noErr, kNoUniqueID, 2},
      {0, 5, paramErr, 0, 0},  // a configuration without its device
      {kCamera, 3, paramErr, 0, 0},
      {0x9999, 0, paramErr, 0, 0},
      {kSoundOnly, 0, paramErr, 0, 0},
  };
  const long handles = TLMem_LiveHandles();
  for (const auto& c : cases) {
    long session = 5;
    EXPECT_EQ(TL_AVCOpenDevice(c.device, c.config, &session), c.result) << c.device << "/" << c.config;
    long config = 0;
    UInt32 permissions = 0;
    EXPECT_EQ(TLIDH_OpenDevice(&config, &permissions), UInt32(c.openedDevice));
    EXPECT_EQ(config, c.openedConfig);
    if (c.result != noErr) {
      EXPECT_EQ(session, 0);
      continue;
    }
    EXPECT_EQ(permissions, UInt32(kIDHOpenForReadTransactions));
    EXPECT_EQ(session, (long)&gDVSessionRec);
    EXPECT_EQ(TL_AVCCloseDevice(&session), noErr);
    EXPECT_EQ(session, 0);
    EXPECT_EQ(TLIDH_OpenDevice(nullptr, nullptr), 0u);
    EXPECT_NE(gIDHComponent, nullptr);  // unloaded and loaded again
    EXPECT_EQ(TLIDH_CountNotifications(), 1);
  }
  EXPECT_EQ(TLMem_LiveHandles(), handles);  // every list disposed of
  long other = 123;
  EXPECT_EQ(TL_AVCCloseDevice(&other), paramErr);
  EXPECT_EQ(other, 123);
}

TEST_F(DVDevices, OpenFailuresLeaveNoSession) {
  const long handles = TLMem_LiveHandles();
  long session = 5;
  TLIDH_FailNext(kTLIDHSetDeviceConfiguration, kIDHErrDeviceBusy);
  EXPECT_EQ(TL_AVCOpenDevice(0, 0, &session), kIDHErrDeviceBusy);
  EXPECT_EQ(session, 0);
  TLIDH_FailNext(kTLIDHOpenDevice, kIDHErrDeviceInUse);
  EXPECT_EQ(TL_AVCOpenDevice(0, 0, &session), kIDHErrDeviceInUse);
  EXPECT_EQ(gIDHComponent, nullptr);  // unloaded
  EXPECT_EQ(gDVSessionRec.fDeviceList, nullptr);
  TLIDH_FailNext(kTLIDHGetDeviceList, kIDHErrDeviceList);
  EXPECT_EQ(TL_AVCOpenDevice(0, 0, &session), kIDHErrDeviceList);
  EXPECT_EQ(TLIDH_OpenDevice(nullptr, nullptr), 0u);
  EXPECT_EQ(TLMem_LiveHandles(), handles);
  EXPECT_EQ(TL_AVCStop((long)&gDVSessionRec), paramErr);
  EXPECT_TRUE(TakeFrames().empty());
}

// A second open while the session is open would take the session's list away and leave the first
// device open with no way to close it: it is refused, and the first session goes on.
TEST_F(DVDevices, SecondOpenIsRefusedWhileTheSessionIsOpen_MendedFault) {
  long session = Open(kCamera, 6);
  long second = 5;
  EXPECT_EQ(TL_AVCOpenDevice(kDeck, 0, &second), paramErr);
  EXPECT_EQ(second, 0);
  long config = 0;
  EXPECT_EQ(TLIDH_OpenDevice(&config, nullptr), UInt32(kCamera));
  EXPECT_EQ(config, 6);
  EXPECT_EQ(TL_AVCStop(session), noErr);
  EXPECT_EQ(TakeFrames(), std::vector<std::string>({"00 20 C4 60"}));
  EXPECT_EQ(TL_AVCCloseDevice(&session), noErr);
  EXPECT_EQ(TL_AVCOpenDevice(kDeck, 0, &second), noErr);
  EXPECT_EQ(TL_AVCCloseDevice(&second), noErr);
}

TEST_F(DVDevices, SessionCommandsCheckTheComponentAndTheSession) {
  long session = Open();
  long s = 9, f = 9, m = 9, p = 9, d = 9, sp = 9;
  for (long bad : {0L, session + 4}) {
    EXPECT_EQ(TL_AVCPlay(bad, 1, 0), paramErr);
    EXPECT_EQ(TL_AVCGetTimecode(bad, &s, &f), paramErr);
    EXPECT_EQ(TL_AVCGetStatus(bad, &m, &p, &d, &sp), paramErr);
    EXPECT_EQ(s + f + m + p + d + sp, 0);
  }
  EXPECT_TRUE(TakeFrames().empty());
  long closed = session;
  ASSERT_EQ(TL_AVCCloseDevice(&closed), noErr);
  EXPECT_EQ(TL_AVCRecord(session), paramErr);
  // Without a DV component at all: the Component Manager's error.
  DeinitDVDevices();
  TLQT_ResetComponents();
  InitDVDevices();
  const long missing = TL_AVCStop(session);
  EXPECT_NE(missing, noErr);
  EXPECT_NE(missing, paramErr);
  CArray ids(kValueArrayLongint);
  EXPECT_EQ(TL_AVCGetDevices(&ids), missing);
  EXPECT_TRUE(TakeFrames().empty());
}

// A component loaded without its notification would never report a device event, and the next
// call would not load it again: the load is undone, and the next call tries again.
TEST_F(DVDevices, LoadThatCannotAskForEventsIsUndoneAndTriedAgain_MendedFault) {
  for (long call : {long(kTLIDHNewNotification), long(kTLIDHNotifyMeWhen)}) {
    TLIDH_FailNext(call, kIDHErrDeviceBusy);
    EXPECT_EQ(CheckLoadIDHComponent(), kIDHErrDeviceBusy);
    EXPECT_EQ(gIDHComponent, nullptr);
    EXPECT_EQ(TLQT_LiveComponentInstances(), 0);
    EXPECT_EQ(TLIDH_CountNotifications(), 0);
  }
  CArray ids(kValueArrayLongint);
  ASSERT_EQ(TL_AVCGetDevices(&ids), noErr);
  EXPECT_EQ(TLIDH_CountArmedNotifications(nullptr), 1);
}

TEST_F(DVDevices, PlayFramesForEveryDirectionAndSpeed) {
  const long session = Open();
  for (long direction : {1L, 0L, -1L}) {
    for (long speed = -7; speed <= 7; speed++) {
      ASSERT_EQ(TL_AVCPlay(session, direction, speed), noErr);
      const int op = direction >= 0 ? (speed == 0 ? 0x75 : 0x38 + int(speed)) : (speed == 0 ? 0x65 : 0x48 + int(speed));
      char expected[16];
      snprintf(expected, sizeof expected, "00 20 C3 %02X", op);
      EXPECT_EQ(TakeFrames(), std::vector<std::string>({expected})) << direction << " " << speed;
    }
  }
  // The edges: 31, 3F, 41, 4F.
  for (auto c : std::vector<std::pair<std::pair<long, long>, const char*>>{
           {{1, -7}, "00 20 C3 31"}, {{1, 7}, "00 20 C3 3F"}, {{-1, -7}, "00 20 C3 41"}, {{-1, 7}, "00 20 C3 4F"}}) {
    ASSERT_EQ(TL_AVCPlay(session, c.first.first, c.first.second), noErr);
    EXPECT_EQ(TakeFrames(), std::vector<std::string>({c.second}));
  }
  for (long speed : {8L, -8L, 100L}) {
    EXPECT_EQ(TL_AVCPlay(session, 1, speed), paramErr);
    EXPECT_TRUE(TakeFrames().empty());
  }
}

TEST_F(DVDevices, TransportFrames) {
  const long session = Open();
  struct {
    const char* name;
    long (*call)(long session);
    const char* frame;
  } cases[] = {
      {"stop", [](long s) { return TL_AVCStop(s); }, "00 20 C4 60"},
      {"record", [](long s) { return TL_AVCRecord(s); }, "00 20 C2 75"},
      {"eject", [](long s) { return TL_AVCEjectMedia(s, 42); }, "00 20 C1 60"},
      {"rewind", [](long s) { return TL_AVCWindTape(s, -1); }, "00 20 C4 65"},
      {"fast forward", [](long s) { return TL_AVCWindTape(s, 0); }, "00 20 C4 75"},
      {"frame back", [](long s) { return TL_AVCStepFrame(s, -3); }, "00 20 C3 40"},
      {"frame on", [](long s) { return TL_AVCStepFrame(s, 1); }, "00 20 C3 30"},
      {"index back", [](long s) { return TL_AVCStepIndex(s, -1); }, "00 20 56 04 01 FF FF FF"},
      {"index on", [](long s) { return TL_AVCStepIndex(s, 0); }, "00 20 55 04 01 FF FF FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(session), noErr) << c.name;
    EXPECT_EQ(TakeFrames(), std::vector<std::string>({c.frame})) << c.name;
  }
}

// Pause and resume read the transport state first, and send nothing when there is nothing to do.
TEST_F(DVDevices, PauseAndResumeFollowTheTransportState) {
  const long session = Open();
  const char* kStatus = "01 20 D0 7F";
  struct {
    UInt8 opcode, operand;
    bool pause;
    const char* sent;  // after the status frame; null: nothing
  } cases[] = {
      {0xC3, 0x75, true, "00 20 C3 7D"},   // playing forwards
      {0xC3, 0x3C, true, "00 20 C3 7D"},
      {0xC3, 0x65, true, "00 20 C3 6D"},   // playing backwards
      {0xC3, 0x44, true, "00 20 C3 6D"},
      {0xC3, 0x6D, true, nullptr},         // paused already
      {0xC3, 0x7D, true, nullptr},
      {0xC2, 0x75, true, "00 20 C2 7D"},   // recording
      {0xC2, 0x7D, true, nullptr},         // record pause
      {0xC4, 0x60, true, nullptr},         // stopped
      {0xC3, 0x6D, false, "00 20 C3 65"},  // paused backwards: play backwards
      {0xC3, 0x7D, false, "00 20 C3 75"},
      {0xC2, 0x7D, false, "00 20 C2 75"},  // record pause: record
      {0xC3, 0x75, false, nullptr},        // not paused
      {0xC2, 0x75, false, nullptr},
      {0xC4, 0x65, false, nullptr},
  };
  for (const auto& c : cases) {
    Respond({0x0C, 0x20, c.opcode, c.operand});
    EXPECT_EQ(c.pause ? TL_AVCPause(session) : TL_AVCResume(session), noErr);
    std::vector<std::string> expected = {kStatus};
    if (c.sent != nullptr) expected.push_back(c.sent);
    EXPECT_EQ(TakeFrames(), expected) << (c.pause ? "pause " : "resume ") << std::hex << int(c.opcode) << " "
                                      << int(c.operand);
  }
}

TEST_F(DVDevices, StatusDecode) {
  const long session = Open();
  struct {
    UInt8 opcode, operand;
    long mode, paused, direction, speed;
  } cases[] = {
      {0xC3, 0x31, 1, 0, 1, -7},  {0xC3, 0x37, 1, 0, 1, -1},  {0xC3, 0x39, 1, 0, 1, 1},   {0xC3, 0x3F, 1, 0, 1, 7},
      {0xC3, 0x41, 1, 0, -1, -7}, {0xC3, 0x47, 1, 0, -1, -1}, {0xC3, 0x49, 1, 0, -1, 1},  {0xC3, 0x4F, 1, 0, -1, 7},
      {0xC3, 0x48, 1, 0, -1, 0},  {0xC3, 0x65, 1, 0, -1, 0},  {0xC3, 0x6D, 1, 1, -1, 0},  {0xC3, 0x75, 1, 0, 1, 0},
      {0xC3, 0x7D, 1, 1, 1, 0},   {0xC3, 0x38, 1, 0, 0, 0},   {0xC3, 0x30, 1, 0, 0, 0},   {0xC4, 0x60, 0, 0, 0, 0},
      {0xC4, 0x65, 2, 0, -1, 0},  {0xC4, 0x45, 2, 0, -1, 1},  {0xC4, 0x75, 2, 0, 1, 0},   {0xC4, 0x10, 2, 0, 0, 0},
      {0xC2, 0x7D, 3, 0, 0, 0},   {0xC2, 0x75, 3, 0, 0, 0},   {0xC1, 0x60, 4, 0, 0, 0},   {0xD0, 0x75, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Respond({0x0C, 0x20, c.opcode, c.operand});
    long mode = 9, paused = 9, direction = 9, speed = 9;
    ASSERT_EQ(TL_AVCGetStatus(session, &mode, &paused, &direction, &speed), noErr);
    EXPECT_EQ(std::vector<long>({mode, paused, direction, speed}),
              std::vector<long>({c.mode, c.paused, c.direction, c.speed}))
        << std::hex << int(c.opcode) << " " << int(c.operand);
  }
  EXPECT_EQ(TakeFrames().front(), "01 20 D0 7F");

  // The other readers of the state.
  Boolean on = false;
  long direction = 0, speed = 0;
  Respond({0x0C, 0x20, 0xC3, 0x48});  // read as a reverse speed by the status, as none here
  ASSERT_EQ(AVC_IsPlaying(&on, &direction, &speed), noErr);
  EXPECT_TRUE(on);
  EXPECT_EQ(direction + speed, 0);
  Respond({0x0C, 0x20, 0xC3, 0x7D});
  ASSERT_EQ(AVC_IsPlaying(&on, &direction, &speed), noErr);
  EXPECT_EQ(std::vector<long>({direction, speed}), std::vector<long>({1, 0}));
  Respond({0x0C, 0x20, 0xC4, 0x45});
  ASSERT_EQ(AVC_IsWinding(&on, &direction), noErr);
  EXPECT_TRUE(on);
  EXPECT_EQ(direction, -1);
  Respond({0x0C, 0x20, 0xC2, 0x75});
  ASSERT_EQ(AVC_IsRecording(&on), noErr);
  EXPECT_TRUE(on);
  ASSERT_EQ(AVC_IsRecording(&on), noErr);  // the default answer echoes the status command
  EXPECT_FALSE(on);
}

// The tape subunit codes time code in BCD: 10 frames are 0x10, not 0x0A.
TEST_F(DVDevices, TimeCodeIsReadAndSentInBCDInsteadOfBinary_MendedFault) {
  const long session = Open();
  long seconds = 0, frames = 0;
  Respond({0x0C, 0x20, 0x51, 0x71, 0x10, 0x05, 0x02, 0x01});
  ASSERT_EQ(TL_AVCGetTimecode(session, &seconds, &frames), noErr);
  EXPECT_EQ(std::vector<long>({seconds, frames}), std::vector<long>({3725, 10}));
  // 23:59:59;29, with the drop-frame flag in the frames byte.
  Respond({0x0C, 0x20, 0x51, 0x71, 0x40 | 0x29, 0x59, 0x59, 0x23});
  ASSERT_EQ(TL_AVCGetTimecode(session, &seconds, &frames), noErr);
  EXPECT_EQ(std::vector<long>({seconds, frames}), std::vector<long>({86399, 29}));
  EXPECT_EQ(TakeFrames(), std::vector<std::string>(2, "01 20 51 71 FF FF FF FF"));

  ASSERT_EQ(TL_AVCSeekTimecode(session, 3725, 10), noErr);
  ASSERT_EQ(TL_AVCSeekTimecode(session, 99 * 3600 + 59 * 60 + 58, 29), noErr);
  EXPECT_EQ(TakeFrames(), std::vector<std::string>({"00 20 51 20 10 05 02 01", "00 20 51 20 29 58 59 99"}));
}

// What two BCD digits cannot hold is refused instead of being wrapped into another time code.
TEST_F(DVDevices, SeekRefusesTimeCodesTheTapeCannotHold_MendedFault) {
  const long session = Open();
  struct {
    long seconds, frames;
  } cases[] = {{100 * 3600, 0}, {-1, 0}, {0, -1}, {0, 100}, {256 * 3600 + 5, 0}};
  for (const auto& c : cases) EXPECT_EQ(TL_AVCSeekTimecode(session, c.seconds, c.frames), paramErr) << c.seconds;
  EXPECT_TRUE(TakeFrames().empty());
}

TEST_F(DVDevices, NoTimeCodeOnTheTape) {
  const long session = Open();
  for (int i = 4; i < 8; i++) {
    Bytes answer = {0x0C, 0x20, 0x51, 0x71, 0x01, 0x02, 0x03, 0x04};
    answer[size_t(i)] = 0xFF;
    Respond(answer);
    long seconds = 9, frames = 9;
    EXPECT_EQ(TL_AVCGetTimecode(session, &seconds, &frames), kAVCNoTimeCodeErr) << i;
    EXPECT_EQ(seconds + frames, 0);
  }
  Respond({0x0C, 0x20, 0x51, 0x71, 0x0A, 0x00, 0x00, 0x00});  // not a BCD digit
  long seconds = 9, frames = 9;
  EXPECT_EQ(TL_AVCGetTimecode(session, &seconds, &frames), kAVCNoTimeCodeErr);
}

// The answer's response code comes first: a rejected or unimplemented command is an error, and
// the operands of such an answer are not read as a state or a time code.
TEST_F(DVDevices, ResponseCodeIsExaminedBeforeTheAnswerIsDecoded_MendedFault) {
  const long session = Open();
  Respond({kAVCRejectedStatus, 0x20, 0xC3, 0x75});
  EXPECT_EQ(TL_AVCPlay(session, 1, 0), kAVCCommandRejectedErr);
  Respond({kAVCNotImplementedStatus, 0x20, 0xC2, 0x75});
  EXPECT_EQ(TL_AVCRecord(session), kAVCCommandNotImplementedErr);
  Respond({kAVCInTransitionStatus, 0x20, 0x51, 0x20, 0, 0, 0, 0});
  EXPECT_EQ(TL_AVCSeekTimecode(session, 10, 0), kAVCCommandRejectedErr);
  Respond({kAVCRejectedStatus, 0x20, 0x51, 0x71, 0x10, 0x05, 0x02, 0x01});
  long seconds = 9, frames = 9;
  EXPECT_EQ(TL_AVCGetTimecode(session, &seconds, &frames), kAVCCommandRejectedErr);
  EXPECT_EQ(seconds + frames, 0);
  Respond({kAVCRejectedStatus, 0x20, 0xC3, 0x3F});
  long mode = 9, paused = 9, direction = 9, speed = 9;
  EXPECT_EQ(TL_AVCGetStatus(session, &mode, &paused, &direction, &speed), kAVCCommandRejectedErr);
  EXPECT_EQ(mode + paused + direction + speed, 0);
  // A pause whose status is rejected sends no pause.
  Respond({kAVCRejectedStatus, 0x20, 0xC3, 0x75});
  EXPECT_EQ(TL_AVCPause(session), kAVCCommandRejectedErr);
  EXPECT_EQ(TakeFrames().size(), 6u);
  // Accepted, stable and interim answers are successes; the transaction's own error passes.
  for (UInt8 code : {kAVCAcceptedStatus, kAVCImplementedStatus, kAVCInterimStatus}) {
    Respond({code, 0x20, 0xC4, 0x60});
    EXPECT_EQ(TL_AVCStop(session), noErr) << int(code);
  }
  TLIDH_FailNext(kTLIDHTransaction, kIDHErrDeviceTimeout);
  EXPECT_EQ(TL_AVCStop(session), kIDHErrDeviceTimeout);
}

TEST_F(DVDevices, EachTransactionWaitsFiveTicks) {
  const long session = Open();
  const UInt32 before = TickCount();
  ASSERT_EQ(TL_AVCStop(session), noErr);
  EXPECT_EQ(TickCount() - before, 5u);
}

// ---- device events ----

struct CCall {
  long kind, device;
};

class DVDeviceEvents : public DVDevices {
 protected:
  void DefineHandler(const std::string& name, long answer = 0) {
    host.DefineMethod(name, [this, answer](const std::vector<tlhost::CValue>& params) {
      EXPECT_EQ(params.size(), 2u);
      fCalls.push_back({params.size() > 0 ? params[0].AsLong() : -1, params.size() > 1 ? params[1].AsLong() : -1});
      return tlhost::CValue::Long(answer);
    });
  }
  // Dispatches the Carbon events queued to the application's handlers, as the application's
  // event loop does; fails after a cap.
  int PumpCarbonEvents() {
    int n = 0;
    EventRef event = nullptr;
    while (ReceiveNextEvent(0, nullptr, kEventDurationNoWait, true, &event) == noErr) {
      SendEventToEventTarget(event, GetApplicationEventTarget());
      ReleaseEvent(event);
      if (++n > 50) {
        ADD_FAILURE() << "the Carbon queue does not empty";
        break;
      }
    }
    return n;
  }
  long HandlerProcess() { return FourD::FindProcess((const unsigned char*)"\x16$TavlinAVCEventHandler"); }
  // Runs the host's processes until the handler process ends, letting the virtual clock pass
  // the 60 ticks it sleeps at a time; fails the test after a cap of rounds.
  void RunHandlerToItsEnd() {
    host.RunUntilIdle(5);
    for (int round = 0; round < 100; round++) {
      if (HandlerProcess() == 0) return;
      host.AdvanceTicks(60);
      host.RunUntilIdle(5);
    }
    ADD_FAILURE() << "the event handler process does not end";
  }
  std::vector<CCall> fCalls;
};

TEST_F(DVDeviceEvents, EventsReachTheMethodThroughTheQueueAndTheProcess) {
  EXPECT_EQ(TL_AVCSetEventHandler((unsigned char*)"\x06NoSuch"), paramErr);
  DefineHandler("OnDV");
  ASSERT_EQ(TL_AVCSetEventHandler((unsigned char*)"\x04OnDV"), noErr);
  Str255 name;
  ASSERT_EQ(TL_AVCGetEventHandler(name), noErr);
  EXPECT_EQ(std::string((char*)name + 1, name[0]), "OnDV");
  IDHEvent armed = 0;
  EXPECT_EQ(TLIDH_CountArmedNotifications(&armed), 1);  // loaded, for every device
  EXPECT_EQ(armed, IDHEvent(7));

  // The component calls back on its own schedule; each call asks again for the next event.
  EXPECT_EQ(TLIDH_PostDeviceEvent(kIDHEventDeviceAdded, kCamera), 1);
  EXPECT_EQ(TLIDH_PostDeviceEvent(kIDHEventDeviceChanged, kDeck), 1);
  EXPECT_EQ(TLIDH_PostDeviceEvent(kIDHEventDeviceRemoved, kCamera), 1);
  EXPECT_EQ(HandlerProcess(), 0);  // nothing runs before the application handles its events
  EXPECT_EQ(PumpCarbonEvents(), 3);
  const long process = HandlerProcess();
  ASSERT_NE(process, 0);
  EXPECT_EQ(TLIDH_CountArmedNotifications(nullptr), 1);

  const long start = host.Ticks();
  RunHandlerToItsEnd();
  ASSERT_EQ(fCalls.size(), 3u);
  EXPECT_EQ(std::vector<long>({fCalls[0].kind, fCalls[0].device, fCalls[1].kind, fCalls[1].device, fCalls[2].kind,
                               fCalls[2].device}),
            std::vector<long>({1, kCamera, 4, kDeck, 2, kCamera}));
  // It ends 900 ticks after the last event (it sleeps 60 ticks at a time).
  EXPECT_GT(host.Ticks() - start, 900);
  EXPECT_LE(host.Ticks() - start, 900 + 60 + 60);
  EXPECT_LT(host.ProcessState(process), 0);
  EXPECT_EQ(GenericListCount(gAVCDeviceEventQ), 0);

  // The next event starts a new process.
  TLIDH_PostDeviceEvent(kIDHEventDeviceAdded, kDeck);
  PumpCarbonEvents();
  EXPECT_NE(HandlerProcess(), 0);
  RunHandlerToItsEnd();
  EXPECT_EQ(fCalls.size(), 4u);
}

TEST_F(DVDeviceEvents, WithoutAMethodEventsAreDroppedAndTheProcessEnds900TicksAfterTheLast) {
  ASSERT_EQ(CheckLoadIDHComponent(), noErr);
  for (long device : {kCamera, kDeck, kCamera}) TLIDH_PostDeviceEvent(kIDHEventDeviceAdded, device);
  EXPECT_EQ(PumpCarbonEvents(), 3);
  EXPECT_EQ(GenericListCount(gAVCDeviceEventQ), 3);
  const long process = HandlerProcess();
  ASSERT_NE(process, 0);
  host.RunUntilIdle(10);
  EXPECT_EQ(GenericListCount(gAVCDeviceEventQ), 0);  // taken and dropped
  const long last = host.Ticks();
  RunHandlerToItsEnd();
  EXPECT_GT(host.Ticks() - last, 900);
  EXPECT_LE(host.Ticks() - last, 900 + 60);
  EXPECT_TRUE(fCalls.empty());
}

TEST_F(DVDeviceEvents, TheProcessEndsWhenTheHostEndsIt) {
  ASSERT_EQ(CheckLoadIDHComponent(), noErr);
  for (int how = 0; how < 2; how++) {
    TLIDH_PostDeviceEvent(kIDHEventDeviceAdded, kCamera);
    PumpCarbonEvents();
    const long process = HandlerProcess();
    ASSERT_NE(process, 0);
    host.RunUntilIdle(10);
    const long ticks = host.Ticks();
    if (how == 0) {
      EventRecord quit = {};
      quit.what = 33;
      host.PostEvent(process, quit);
      host.AdvanceTicks(60);  // read when the process wakes up
    } else {
      host.AbortProcess(process);
    }
    host.RunUntilIdle(5);
    EXPECT_LT(host.ProcessState(process), 0) << how;
    EXPECT_LT(host.Ticks() - ticks, 900) << how;
  }
}

TEST_F(DVDeviceEvents, OnlyDeviceEventsArePostedAndHandled) {
  ASSERT_EQ(CheckLoadIDHComponent(), noErr);
  // Another event of the component: no Carbon event, but the notification is armed again.
  EXPECT_EQ(TLIDH_PostDeviceEvent(kIDHEventReadEnabled, kCamera), 0);  // not armed for it
  IDHGenericEvent other = {};
  other.eventHeader.event = kIDHEventReadEnabled;
  EXPECT_EQ(IDHDeviceCallback(&other, nullptr), noErr);
  EXPECT_EQ(PumpCarbonEvents(), 0);
  EXPECT_EQ(TLIDH_CountArmedNotifications(nullptr), 1);

  EventRef e = nullptr;
  ASSERT_EQ(CreateEvent(nullptr, kEventClassIDHDevice, 8, 0, kEventAttributeNone, &e), noErr);
  EXPECT_EQ(IDHEventHandlerProc(nullptr, e, nullptr), eventNotHandledErr);
  ReleaseEvent(e);
  ASSERT_EQ(CreateEvent(nullptr, kEventClassCommand, 1, 0, kEventAttributeNone, &e), noErr);
  EXPECT_EQ(IDHEventHandlerProc(nullptr, e, nullptr), eventNotHandledErr);
  ReleaseEvent(e);
  // A device event without its device: device 0.
  ASSERT_EQ(CreateEvent(nullptr, kEventClassIDHDevice, kIDHEventDeviceRemoved, 0, kEventAttributeNone, &e), noErr);
  EXPECT_EQ(IDHEventHandlerProc(nullptr, e, nullptr), noErr);
  ReleaseEvent(e);
  ASSERT_EQ(GenericListCount(gAVCDeviceEventQ), 1);
  const SInt32* block = (const SInt32*)GenericListItem(gAVCDeviceEventQ, 0);
  EXPECT_EQ(block[0], kIDHEventDeviceRemoved);
  EXPECT_EQ(block[1], 0);
  EXPECT_EQ(TLEvt_LiveEventRefs(), 0);
}

TEST_F(DVDeviceEvents, MethodCallPassesKindAndDeviceAndAnswersTheResult) {
  DefineHandler("Answer", 42);
  const long id = FourD::GetMethodID((const unsigned char*)"\x06" "Answer");
  ASSERT_NE(id, 0);
  EXPECT_EQ(AVCCallDeviceEventHandler(id, 4, kDeck), 42);
  ASSERT_EQ(fCalls.size(), 1u);
  EXPECT_EQ(std::vector<long>({fCalls[0].kind, fCalls[0].device}), std::vector<long>({4, kDeck}));
  EXPECT_EQ(AVCCallDeviceEventHandler(0, 4, kDeck), 0);

  // On the wire: two parameters after the result record, which starts undefined.
  std::vector<int> kinds;
  host.OnSelector(kFDSel_CallMethodID, [&](tlhost::CHost&, ParameterBlock& b) {
    const ValueBlock* v = (const ValueBlock*)*(Handle)b.fHandle;
    kinds = {int(b.fLong2), v[0].fKind, v[1].fKind, int(v[1].fLong), v[2].fKind, int(v[2].fLong)};
    ValueBlock* result = (ValueBlock*)*(Handle)b.fHandle;
    result->fKind = kValueLongint;
    result->fLong = -7;
  });
  EXPECT_EQ(AVCCallDeviceEventHandler(id, 2, kCamera), -7);
  EXPECT_EQ(kinds, std::vector<int>({2, kValueUndefined, kValueLongint, 2, kValueLongint, int(kCamera)}));
  host.OnSelector(kFDSel_CallMethodID, [](tlhost::CHost&, ParameterBlock& b) { b.fError = -9; });
  EXPECT_EQ(AVCCallDeviceEventHandler(id, 2, kCamera), -9);  // the call's error
  TLMem_FailAllocation(1);
  EXPECT_EQ(AVCCallDeviceEventHandler(id, 4, kDeck), memFullErr);
  EXPECT_EQ(fCalls.size(), 1u);
}

TEST_F(DVDeviceEvents, NoQueueBeforeTheStart) {
  DeinitDVDevices();
  EXPECT_EQ(AVCPostDeviceEventNotification(1, kCamera), noErr);
  EXPECT_EQ(HandlerProcess(), 0);
  InitDVDevices();
}

}  // namespace
