// The codec settings dialog as 4D code calls it, and the settings state of the standard image
// compression component that keeps what the dialog chose.
#include <string>
#include <vector>

#include "HostFixture.h"
#include "MacMemory.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "StandardCompression.h"

using namespace tlhost;

namespace {

// Two sides of the codec settings are exercised here: the command, run through the host with
// scripted dialog answers, and the component's own settings, set and read with SCSetInfo and
// SCGetInfo. A dialog test queues an answer, makes the call, then reads the recorded dialog for
// what it started with and the 4D variables for what came back. Queue and record outlive a test
// object, so both fixtures reset them when a test ends.
SCSpatialSettings Spatial(OSType type, short depth, CodecQ quality) { return {type, nullptr, depth, quality}; }

class CodecSettingsDialog : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_ResetCompressionDialogs(); }
  // The base class finishes with the host first; only then are the dialog queue and record
  // cleared, so nothing is left for the next test.
  void TearDown() override {
    tltest::CHostTest::TearDown();
    TLQT_ResetCompressionDialogs();
  }

  // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
  // returns a value. The record is zeroed first, so the caller compares defined values even after
  // that failure.
  TLQT_CompressionDialogShown Shown() {
    TLQT_CompressionDialogShown shown{};
    EXPECT_TRUE(TLQT_LastCompressionDialog(&shown)) << "the dialog ran";
    return shown;
  }

  // gtest builds a new fixture object for each test, so each one starts with these values. The
  // blank in "raw " belongs to the four-character code.
  CString type{"raw ", 255};
  CLongint quality{codecNormalQuality};
  CLongint depth{24};
  CPicture picture;
  CStringArray types{0};
};

TEST_F(CodecSettingsDialog, OkGivesTheChoiceBackAndItStartsTheNextDialog) {
  const SCSpatialSettings chosen = Spatial('jpeg', 32, codecHighQuality);
  // The answer has to be queued before the call, because the dialog runs inside it. The first
  // argument, false, means OK.
  TLQT_QueueCompressionAnswer(false, &chosen, nullptr);
  ASSERT_EQ(Call("TL_DoCodecSettingsDialog", {type, quality, depth, picture, types}), 0);
  TLQT_CompressionDialogShown shown = Shown();
  // The dialog must have started with the variables as they were before the call, not with the
  // queued choice. The unary plus hands EXPECT_EQ a value: gtest takes its arguments by reference,
  // which cannot be bound to a member of a packed record.
  EXPECT_EQ(+shown.spatial.codecType, OSType('raw '));
  EXPECT_EQ(+shown.spatial.depth, 24);
  EXPECT_EQ(+shown.spatial.spatialQuality, CodecQ(codecNormalQuality));
  EXPECT_EQ(shown.codecTypeCount, -1) << "an empty array offers every codec";
  EXPECT_FALSE(shown.hadTestPicture);
  EXPECT_EQ(type.Text(), "jpeg");
  EXPECT_EQ(quality.Long(), long(codecHighQuality));
  EXPECT_EQ(depth.Long(), 32);

  // The person clicks OK without changing anything: the values the first call gave come back.
  TLQT_QueueCompressionAnswer(false, nullptr, nullptr);
  ASSERT_EQ(Call("TL_DoCodecSettingsDialog", {type, quality, depth, picture, types}), 0);
  shown = Shown();
  EXPECT_EQ(+shown.spatial.codecType, OSType('jpeg'));
  EXPECT_EQ(+shown.spatial.depth, 32);
  EXPECT_EQ(+shown.spatial.spatialQuality, CodecQ(codecHighQuality));
  EXPECT_EQ(type.Text(), "jpeg");
  EXPECT_EQ(quality.Long(), long(codecHighQuality));
  EXPECT_EQ(depth.Long(), 32);
}

TEST_F(CodecSettingsDialog, CancelAnswersUserCanceledAndLeavesTheValues) {
  // A queued cancel, then no answer at all (a dialog nobody answers is cancelled).
  TLQT_QueueCompressionAnswer(true, nullptr, nullptr);
  // Round 0 uses up the one queued cancel and round 1 finds the queue empty. The second round also
  // starts with the variables the first one left, so a change made by either would show.
  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(Call("TL_DoCodecSettingsDialog", {type, quality, depth, picture, types}), userCanceledErr) << round;
    EXPECT_EQ(type.Text(), "raw ") << round;
    EXPECT_EQ(quality.Long(), long(codecNormalQuality)) << round;
    EXPECT_EQ(depth.Long(), 24) << round;
  }
}

TEST_F(CodecSettingsDialog, TheTypeStringStartsTheDialogWithItsFirstFourCharacters) {
  // Fewer than four characters give code 0 and are not padded: "jpe" does not become 'jpe '. From
  // "jpegXYZ" only "jpeg" counts.
  const struct {
    const char* type;
    OSType shown;
  } cases[] = {{"", 0}, {"jpe", 0}, {"png ", 'png '}, {"jpegXYZ", 'jpeg'}};
  for (const auto& c : cases) {
    CString start(c.type);
    TLQT_QueueCompressionAnswer(true, nullptr, nullptr);
    EXPECT_EQ(Call("TL_DoCodecSettingsDialog", {start, quality, depth, picture, types}), userCanceledErr);
    // A cancelled dialog is recorded as well, so its starting codec can still be read here.
    EXPECT_EQ(+Shown().spatial.codecType, c.shown) << c.type;
    EXPECT_EQ(start.Text(), c.type) << "a cancel leaves the string";
  }
}

TEST_F(CodecSettingsDialog, StringAndTextArraysListTheOfferedCodecsOtherArraysAreIgnored) {
  CStringArray strings(3);
  // 4D arrays count from 1. An element that is too short keeps its place as code 0, so these three
  // strings must give a list of three codes, not two.
  strings.AtPut(1, CValue::String("jpeg"));
  strings.AtPut(2, CValue::String("png extra"));
  strings.AtPut(3, CValue::String("ra"));  // too short: code 0
  CTextArray texts(1);
  texts.AtPut(1, CValue::Text("raw "));
  CLongintArray longints(2);
  longints.AtPut(1, CValue::Long(1));
  const struct {
    const char* what;
    CVar* array;
    std::vector<OSType> offered;  // empty: every codec
  } cases[] = {
      {"string array", &strings, {'jpeg', 'png ', 0}},
      {"text array", &texts, {'raw '}},
      {"longint array", &longints, {}},
      {"empty string array", &types, {}},
  };
  for (const auto& c : cases) {
    TLQT_QueueCompressionAnswer(false, nullptr, nullptr);
    EXPECT_EQ(Call("TL_DoCodecSettingsDialog", {type, quality, depth, picture, c.array}), 0) << c.what;
    const TLQT_CompressionDialogShown shown = Shown();
    if (c.offered.empty()) {
      EXPECT_EQ(shown.codecTypeCount, -1) << c.what;
      continue;
    }
    // ASSERT, because the loop below indexes codecTypes by the expected count; with a shorter list
    // it would compare entries the dialog never got.
    ASSERT_EQ(shown.codecTypeCount, long(c.offered.size())) << c.what;
    for (size_t i = 0; i < c.offered.size(); i++) EXPECT_EQ(shown.codecTypes[i], c.offered[i]) << c.what << i;
  }
}

TEST_F(CodecSettingsDialog, ATestPictureIsPreviewedCropped) {
  CPicture test(std::string(64, '\x11'));
  TLQT_QueueCompressionAnswer(false, nullptr, nullptr);
  ASSERT_EQ(Call("TL_DoCodecSettingsDialog", {type, quality, depth, test, types}), 0);
  const TLQT_CompressionDialogShown shown = Shown();
  EXPECT_TRUE(shown.hadTestPicture);
  EXPECT_GT(shown.testPictureSize, 0);
  EXPECT_EQ(shown.testFlags, scPreferCropping);
  EXPECT_EQ(test.Bytes(), std::string(64, '\x11')) << "the caller's picture is not changed";
}

// ---- the component's settings state ----

class StandardCompressionState : public ::testing::Test {
 protected:
  void SetUp() override {
    ci = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
    ASSERT_NE(ci, nullptr);
  }
  // A failed ASSERT in SetUp skips the test body, but gtest still calls TearDown, so ci can be
  // null here.
  void TearDown() override {
    if (ci != nullptr) CloseComponent(ci);
    TLQT_ResetCompressionDialogs();
  }
  ComponentInstance ci = nullptr;
};

TEST_F(StandardCompressionState, TheStateRoundTripsIntoAFreshInstance) {
  SCSpatialSettings spatial = Spatial('png ', 16, codecLowQuality);
  // The frame rate is a 16.16 fixed-point number: 15 << 16 is 983040, or 15.0 frames a second. The
  // key frame rate is a plain count.
  SCTemporalSettings temporal{codecMaxQuality, 15 << 16, 30};
  ASSERT_EQ(SCSetInfo(ci, scSpatialSettingsType, &spatial), noErr);
  ASSERT_EQ(SCSetInfo(ci, scTemporalSettingsType, &temporal), noErr);
  QTAtomContainer state = nullptr;
  // The state comes back as a container that belongs to the caller. Loading it into the second
  // instance does not take it over, which is why it is disposed of once, at the end.
  ASSERT_EQ(SCGetInfo(ci, scSettingsStateType, &state), noErr);
  ASSERT_NE(state, nullptr);

  ComponentInstance other = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(SCSetInfo(other, scSettingsStateType, &state), noErr);
  SCSpatialSettings gotSpatial{};
  SCTemporalSettings gotTemporal{};
  EXPECT_EQ(SCGetInfo(other, scSpatialSettingsType, &gotSpatial), noErr);
  EXPECT_EQ(SCGetInfo(other, scTemporalSettingsType, &gotTemporal), noErr);
  EXPECT_EQ(+gotSpatial.codecType, OSType('png '));
  EXPECT_EQ(+gotSpatial.depth, 16);
  EXPECT_EQ(+gotSpatial.spatialQuality, CodecQ(codecLowQuality));
  EXPECT_EQ(+gotTemporal.temporalQuality, CodecQ(codecMaxQuality));
  EXPECT_EQ(+gotTemporal.frameRate, Fixed(15 << 16));
  EXPECT_EQ(+gotTemporal.keyFrameRate, 30);
  CloseComponent(other);
  QTDisposeAtomContainer(state);

  // No instance is opened between the close and this call, so the old value cannot name a newer
  // instance by chance.
  EXPECT_EQ(SCGetInfo(other, scSpatialSettingsType, &gotSpatial), badComponentInstance) << "a closed instance";
}

TEST_F(StandardCompressionState, ADamagedStateIsRefusedAndChangesNothing) {
  SCSpatialSettings spatial = Spatial('jpeg', 24, codecNormalQuality);
  ASSERT_EQ(SCSetInfo(ci, scSpatialSettingsType, &spatial), noErr);
  QTAtomContainer good = nullptr;
  ASSERT_EQ(SCGetInfo(ci, scSettingsStateType, &good), noErr);
  const std::string bytes(*good, *good + GetHandleSize(good));
  QTDisposeAtomContainer(good);

  // A short spatial atom, a container without the temporal atom, cut containers and garbage.
  QTAtomContainer shortAtom = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&shortAtom), noErr);
  char four[4] = {'p', 'n', 'g', ' '};
  // The four bytes are a valid codec type on purpose. A loader that copied them before checking
  // the atom's size would turn the codec into 'png ', and the 'jpeg' check below would fail.
  ASSERT_EQ(QTInsertChild(shortAtom, kParentAtomIsContainer, scSpatialSettingsType, 1, 0, 4, four, nullptr), noErr);
  const std::string shortBytes(*shortAtom, *shortAtom + GetHandleSize(shortAtom));
  QTDisposeAtomContainer(shortAtom);
  std::string lying = bytes;
  lying[lying.size() > 12 ? 12 : 0] = '\x7F';  // an atom size far past the end
  const std::string cases[] = {shortBytes, bytes.substr(0, bytes.size() - 3), bytes.substr(0, 9), lying,
                               std::string(40, '\xFF'), std::string()};
  for (const std::string& damaged : cases) {
    Handle h = NewHandle(Size(damaged.size()));
    ASSERT_NE(h, nullptr);
    // The last case is empty: its handle has size 0 and there is nothing to copy.
    if (!damaged.empty()) memcpy(*h, damaged.data(), damaged.size());
    EXPECT_NE(SCSetInfo(ci, scSettingsStateType, &h), noErr) << damaged.size();
    // The handle is gone before the settings are read back, so the values compared next must be
    // the component's own.
    DisposeHandle(h);
    SCSpatialSettings now{};
    EXPECT_EQ(SCGetInfo(ci, scSpatialSettingsType, &now), noErr);
    EXPECT_EQ(+now.codecType, OSType('jpeg')) << damaged.size();
    EXPECT_EQ(+now.depth, 24) << damaged.size();
  }
}

}  // namespace
