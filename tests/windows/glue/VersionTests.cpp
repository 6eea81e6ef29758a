// QTML_Init's version reads through the bound glue's Gestalt, and the window association of old
// hosts: the parent of the frontmost window's native window goes to entry 0x0008 and is undone
// through 0x000C at shut-down.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdlib.h>

#include "GlueBinding.h"
#include "GlueFolders.h"

namespace {

using tlwintest::CScratchTree;

const char kBundle[] = "App\\Win4DX\\Tavlin.bundle\\Contents\\Windows\\";
constexpr uint32_t kUntouched = 0xDEADBEEF;

// The environment the glue reads when it starts QuickTime, for the life of a scope.
struct SScriptedVersions {
  SScriptedVersions(const char* qt, const char* vr) {
    _putenv_s("TAVLIN_GLUE_QT_VERSION", qt);
    _putenv_s("TAVLIN_GLUE_QTVR_VERSION", vr);
  }
  ~SScriptedVersions() {
    _putenv_s("TAVLIN_GLUE_QT_VERSION", "");
    _putenv_s("TAVLIN_GLUE_QTVR_VERSION", "");
  }
};

struct CVersionCase {
  const char* name;
  const char* qt;  // what QuickTime announces ("" for the stand-in's own, "none" for nothing)
  const char* vr;
  long err;
  uint32_t quickTime;
  uint32_t vrVersion;
};

class VersionReads : public testing::TestWithParam<CVersionCase> {};

TEST_P(VersionReads, GestaltAnswersBecomeTheVersionsAndTheError) {
  const CVersionCase& c = GetParam();
  CScratchTree tree;
  tree.PutGlue(kBundle);
  SScriptedVersions versions(c.qt, c.vr);
  uint32_t qt = kUntouched, vr = kUntouched;
  const long err = tlwin::BindQuickTime(tree.Folder(kBundle).c_str(), 0x1100, nullptr, &qt, &vr);
  EXPECT_EQ(err, c.err);
  EXPECT_EQ(qt, c.quickTime);
  EXPECT_EQ(vr, c.vrVersion);
  tlwin::UnbindQuickTime();
}

INSTANTIATE_TEST_SUITE_P(
    Gestalt, VersionReads,
    testing::Values(CVersionCase{"Both", "07668000", "07608000", 0, 0x07668000, 0x07608000},
                    CVersionCase{"TheStandInsOwn", "", "", 0, 0x07658000, 0x07608000},
                    // No QuickTime version: its Gestalt error, widened, and QuickTime VR not asked.
                    CVersionCase{"NoQuickTime", "none", "07608000", -5551, 0, kUntouched},
                    // QuickTime VR's error is ignored.
                    CVersionCase{"NoQuickTimeVR", "07668000", "none", 0, 0x07668000, 0}),
    [](const testing::TestParamInfo<CVersionCase>& info) { return std::string(info.param.name); });

TEST(VersionReads, UnboundGlueWritesNoVersion) {
  CScratchTree tree;
  uint32_t qt = kUntouched, vr = kUntouched;
  EXPECT_EQ(tlwin::BindQuickTime(tree.Folder(kBundle).c_str(), 0x1000, nullptr, &qt, &vr), tlwin::kNoGlueLibraryErr);
  EXPECT_EQ(qt, kUntouched);
  EXPECT_EQ(vr, kUntouched);
  tlwin::UnbindQuickTime();  // nothing loaded: nothing to do
}

// A frame window and the native window of the host's frontmost window inside it, as an MDI host
// has them.
class WindowAssociation : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TavlinAssociationTest";
    RegisterClassA(&wc);
    fFrame = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr,
                             wc.hInstance, nullptr);
    fChild = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD, 0, 0, 50, 50, fFrame, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(fChild, nullptr);
    gFront = fChild;
    gAsked = 0;
    fTree.PutGlue(kBundle);
  }
  void TearDown() override {
    DestroyWindow(fFrame);
    gFront = nullptr;
  }
  static void* Front() {
    ++gAsked;
    return gFront;
  }
  // Binds for a host of that version and keeps QuickTime's library loaded past the unbinding, so
  // its record of associations can be read afterwards.
  long Bind(unsigned short hostVersion) {
    uint32_t qt = 0, vr = 0;
    const long err = tlwin::BindQuickTime(fTree.Folder(kBundle).c_str(), hostVersion, Front, &qt, &vr);
    fQuickTime = LoadLibraryA((fTree.Folder(kBundle) + "QTMLClient.dll").c_str());
    fIsAssociated = reinterpret_cast<IsAssociatedProc>(
        reinterpret_cast<void*>(GetProcAddress(fQuickTime, "TLQTML_IsWindowAssociated")));
    fCount = reinterpret_cast<CountProc>(
        reinterpret_cast<void*>(GetProcAddress(fQuickTime, "TLQTML_WindowAssociationCount")));
    return err;
  }
  void Release() {
    if (fQuickTime) FreeLibrary(fQuickTime);
  }

  typedef unsigned char (*IsAssociatedProc)(long, void**);
  typedef long (*CountProc)(void);
  CScratchTree fTree;
  HWND fFrame = nullptr;
  HWND fChild = nullptr;
  HMODULE fQuickTime = nullptr;
  IsAssociatedProc fIsAssociated = nullptr;
  CountProc fCount = nullptr;
  static HWND gFront;
  static int gAsked;
};
HWND WindowAssociation::gFront = nullptr;
int WindowAssociation::gAsked = 0;

TEST_F(WindowAssociation, OldHostAssociatesTheParentAndUndoesItAtShutDown) {
  ASSERT_EQ(Bind(0x10FF), 0);
  ASSERT_NE(fIsAssociated, nullptr);
  const long association = tlwin::WindowAssociation();
  ASSERT_NE(association, 0);
  void* window = nullptr;
  EXPECT_TRUE(fIsAssociated(association, &window));
  EXPECT_EQ(window, fFrame);  // the parent, not the host window's own native window
  EXPECT_EQ(gAsked, 1);
  tlwin::UnbindQuickTime();
  EXPECT_FALSE(fIsAssociated(association, &window));
  EXPECT_EQ(tlwin::WindowAssociation(), 0);
  Release();
}

TEST_F(WindowAssociation, HostOf0x1100OrLaterMakesNone) {
  for (unsigned short version : {0x1100, 0x2004}) {
    ASSERT_EQ(Bind(version), 0);
    ASSERT_NE(fCount, nullptr);
    EXPECT_EQ(tlwin::WindowAssociation(), 0) << version;
    EXPECT_EQ(fCount(), 0) << version;
    EXPECT_EQ(gAsked, 0) << version;  // the host is not even asked for its window
    tlwin::UnbindQuickTime();
    Release();
  }
}

TEST_F(WindowAssociation, NoneWhenTheVersionReadFailed) {
  SScriptedVersions versions("none", "");
  EXPECT_EQ(Bind(0x1000), -5551);
  EXPECT_EQ(tlwin::WindowAssociation(), 0);
  EXPECT_EQ(gAsked, 0);
  tlwin::UnbindQuickTime();
  Release();
}

}  // namespace
