// The version commands and the observer command.
#include <string>

#include "MediaTest.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

typedef MediaTest VersionTest;

TEST_F(VersionTest, PlugInVersionAndFullName) {
  CString version("old"), name("old");
  EXPECT_EQ(host.Call("TL_GetVersion", {version, name}), 0);
  EXPECT_EQ(version.Text(), "F0000155");
  EXPECT_EQ(name.Text(), "Tavlin v.1.5.5");
  EXPECT_EQ(host.Call("TLObs_Register", {"", ""}), 0);
  EXPECT_EQ(host.Call("TLObs_Register", {"Observer", "any text"}), 0);
  EXPECT_EQ(TLQT_EnterCount(), 0);
}

TEST_F(VersionTest, QuickTimeVersionsInTheHostStyle) {
  const struct {
    long qtim, qtvv;
    long answer;
    const char* version;    // after TL_GetQuickTimeVersion (its string is kept when refused)
    const char* vrVersion;  // after TL_GetQuickTimeVRVersion
  } cases[] = {
      {0x07658000, 0x07608000, 0, "F0000765", "F0000760"},
      {0x04008000, 0, 0, "F0000400", "00000000"},         // the oldest QuickTime that starts; no VR
      {0x06016002, 0x02014000, 0, "B0020601", "A0000201"},
      {0x03FF8000, 0x02008000, 0x10005, "kept", nullptr},  // older than 4.0
      {0x03508000, 0, 0x10005, "kept", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "qtim 0x" << c.qtim);
    TLQT_Reset();
    TLQT_SetVersion(c.qtim);
    TLQT_SetVRVersion(c.qtvv);
    host.Shutdown();
    host.Init();
    CString version("kept"), vrVersion("kept");
    EXPECT_EQ(host.Call("TL_GetQuickTimeVersion", {version}), c.answer);
    EXPECT_EQ(version.Text(), c.version);
    EXPECT_EQ(host.Call("TL_GetQuickTimeVRVersion", {vrVersion}), c.answer);
    if (c.vrVersion) {
      EXPECT_EQ(vrVersion.Text(), c.vrVersion);
    }
    // The plug-in's own version never depends on QuickTime.
    CString own, name;
    EXPECT_EQ(host.Call("TL_GetVersion", {own, name}), 0);
    EXPECT_EQ(own.Text(), "F0000155");
  }
}

}  // namespace
