// System-version tests, QuickTime start-up, keys, bit arrays and the busy cursor.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Gestalt.h"
#include "CFBundle.h"
#include "Events.h"
#include "Folders.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QuickDraw.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"
#include "Sysctl.h"
#include "SystemUtils.h"
#include "TLCalls.h"

namespace {

// The version tests keep their first answer for the life of the process, so each case runs in
// a child process of its own.
TEST(SystemTests, EachVersionTestAgainstItsThreshold) {
  // In this style the child starts the test program anew rather than continuing from a copy of
  // this process, so answers already kept here do not reach it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Each test gets two versions, the last one below its threshold and the threshold itself, for
  // example 0x1039 and 0x1040 for Tiger.
  struct Case {
    long systemVersion;
    Boolean (*test)(void);
    const char* name;
    bool expected;
  } cases[] = {
      {0x1039, IsTigerOrLater, "Tiger", false},  {0x1040, IsTigerOrLater, "Tiger", true},
      {0x0922, IsMacOSX, "X", false},            {0x1000, IsMacOSX, "X", true},
      {0x1019, IsJaguarOrLater, "Jaguar", false}, {0x1020, IsJaguarOrLater, "Jaguar", true},
      {0x1029, IsPantherOrLater, "Panther", false}, {0x1030, IsPantherOrLater, "Panther", true},
      {0x1049, IsLeopardOrLater, "Leopard", false}, {0x1050, IsLeopardOrLater, "Leopard", true},
  };
  for (const Case& c : cases) {
    // The child reports through its exit code, 1 for true and 2 for false. 0 is not used, so an
    // ordinary successful exit cannot pass for an answer.
    EXPECT_EXIT(
        {
          SetGestaltValue(gestaltSystemVersion, c.systemVersion);
          exit(c.test() ? 1 : 2);
        },
        ::testing::ExitedWithCode(c.expected ? 1 : 2), "")
        << c.name << " on " << std::hex << c.systemVersion;
  }
  // A Gestalt failure answers false.
  EXPECT_EXIT(
      {
        DeleteGestaltValue(gestaltSystemVersion);
        exit(IsMacOSX() ? 1 : 2);
      },
      ::testing::ExitedWithCode(2), "");
}

// This test runs in the main process and needs to be the first there to ask IsTigerOrLater: with
// an answer already kept, the Gestalt count would be 0 instead of 1. The false answer then stays
// for the rest of the process.
TEST(SystemTests, ComputedOnce) {
  SetGestaltValue(gestaltSystemVersion, 0x1039);
  TLGestalt_ResetCallCounts();
  EXPECT_FALSE(IsTigerOrLater());
  SetGestaltValue(gestaltSystemVersion, 0x1040);
  EXPECT_FALSE(IsTigerOrLater());  // the first answer stays
  EXPECT_EQ(TLGestalt_CallCount(gestaltSystemVersion), 1);

  // Before 0x1045 the Rosetta test is not kept: it asks again at every call.
  SetGestaltValue(gestaltSystemVersion, 0x1044);
  TLGestalt_ResetCallCounts();
  EXPECT_FALSE(IsRunningUnderRosetta());
  EXPECT_FALSE(IsRunningUnderRosetta());
  EXPECT_EQ(TLGestalt_CallCount(gestaltSystemVersion), 2);
  // From 0x1045 on it is kept; a process that cannot tell counts as native.
  SetGestaltValue(gestaltSystemVersion, 0x1049);
  EXPECT_FALSE(IsRunningUnderRosetta());
  EXPECT_FALSE(IsRunningUnderRosetta());
  // The counter was not reset since the two calls under 0x1044, so it continues from 2. The first
  // call under 0x1049 adds one and the second uses the kept answer, which gives 3.
  EXPECT_EQ(TLGestalt_CallCount(gestaltSystemVersion), 3);
}

TEST(SystemTests, NativeProcessAndRosetta) {
  struct Case {
    int procNative;  // -1: the system cannot tell
    bool native;
  } cases[] = {{1, true}, {0, false}, {-1, true}};
  for (const Case& c : cases) {
    TLSys_SetProcNative(c.procNative);
    // Pid 0 and another pid have to give the same answer. Only an explicit 0 from the system means
    // not native; -1, where it cannot tell, counts as native.
    EXPECT_EQ(is_pid_native(0) != 0, c.native) << c.procNative;
    EXPECT_EQ(is_pid_native(4321) != 0, c.native) << c.procNative;
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A child is needed because this process may already hold a kept answer. There the first call
  // sees a process that is not native, and the second has to repeat true although the setting has
  // changed.
  EXPECT_EXIT(
      {
        SetGestaltValue(gestaltSystemVersion, 0x1049);
        TLSys_SetProcNative(0);
        bool first = IsRunningUnderRosetta();
        TLSys_SetProcNative(1);
        exit(first && IsRunningUnderRosetta() ? 7 : 8);  // kept once known
      },
      ::testing::ExitedWithCode(7), "");
  // The loop ended with -1, so the native setting is put back for later tests.
  TLSys_SetProcNative(1);
}

// ---- QuickTime start-up ----

TEST(QuickTimeStartup, VersionsAndStartError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The start error is returned, yet the version has been recorded by then. The child keeps these
  // settings and globals away from the checks that follow.
  EXPECT_EXIT(
      {
        TLQT_SetVersion(0x07668000);
        TLQT_SetStartupError(-2093);
        long err = QTML_Init();
        exit(err == -2093 && gQuickTimeVersion == 0x07668000 ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
  TLQT_SetStartupError(0);
  SetGestaltValue(gestaltQuickTimeVersion, 0x07608000);
  SetGestaltValue(gestaltQTVRMgrVers, 0x02108000);
  EXPECT_EQ(QTML_Init(), 0);
  EXPECT_EQ(gQuickTimeVersion, 0x07608000u);
  EXPECT_EQ(gQuickTimeVRVersion, 0x02108000u);
  QTML_Deinit();
  ExitMovies();

  // Without QuickTime: the Gestalt error, and the movies are never entered.
  DeleteGestaltValue(gestaltQTVRMgrVers);
  DeleteGestaltValue(gestaltQuickTimeVersion);
  // The start error is armed so that the result tells where QTML_Init stopped:
  // gestaltUndefSelectorErr instead of -2093 means it gave up at the version query.
  TLQT_SetStartupError(-2093);
  EXPECT_EQ(QTML_Init(), gestaltUndefSelectorErr);
  // The earlier call left 0x02108000 here, so 0 shows that a missing version clears the old one.
  EXPECT_EQ(gQuickTimeVRVersion, 0u);
  TLQT_SetStartupError(0);
}

// ---- bits ----

TEST(BitArrays, MostSignificantBitFirst) {
  // Bit n lies in word n / 32 under the mask 0x80000000 >> (n % 32). Bit 33 is in word 1 with 33 %
  // 32 = 1, hence 0x40000000.
  struct Case {
    long bit;
    int word;
    UInt32 mask;
  } cases[] = {{0, 0, 0x80000000u}, {31, 0, 0x00000001u}, {32, 1, 0x80000000u}, {33, 1, 0x40000000u}, {95, 2, 1u}};
  for (const Case& c : cases) {
    UInt32 bits[3] = {0, 0, 0};
    LongBitSet(bits, c.bit);
    EXPECT_EQ(bits[c.word], c.mask) << c.bit;
    EXPECT_TRUE(LongBitTst(bits, c.bit));
    LongBitChange(bits, c.bit);
    EXPECT_FALSE(LongBitTst(bits, c.bit));
    // The first change cleared the bit; this one sets it again, so that LongBitClear has something
    // to clear.
    LongBitChange(bits, c.bit);
    LongBitClear(bits, c.bit);
    EXPECT_EQ(bits[0] | bits[1] | bits[2], 0u) << c.bit;
  }
}

// ---- the plug-in's bundle and frameworks ----

TEST(Bundles, MyPathAndMyBundle) {
  char exe[PATH_MAX];
  // readlink does not end the path with a NUL, so one byte is kept back for the terminator added
  // below.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
  ASSERT_GT(n, 0);
  exe[n] = 0;
  ASSERT_NE(_GetMyPath(), nullptr);
  EXPECT_STREQ(_GetMyPath(), exe);  // this code is linked into the test executable

  // The bundle is the folder three levels above the executable.
  std::string folder = exe;
  // Each round cuts the last part of the path: /x/build/bin/test becomes /x/build/bin, then
  // /x/build, then /x. A program only two folders deep ends with nothing left, which stands for
  // the root.
  for (int i = 0; i < 3; ++i) folder.resize(folder.rfind('/'));
  if (folder.empty()) folder = "/";
  CFBundleRef bundle = GetMyBundle();
  ASSERT_NE(bundle, nullptr);
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  UInt8 path[PATH_MAX];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(url, true, path, sizeof(path)));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), folder);
  CFRelease(url);
  // Both references belong to the test: the URL comes from a Copy function, and GetMyBundle hands
  // over the bundle.
  CFRelease(bundle);
}

class Frameworks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fRoot.empty());
    // The special folders now lie under the scratch folder, so the framework search sees only what
    // a test installs there.
    ASSERT_EQ(TLFS_SetFolderRoot(fRoot.c_str()), noErr);
  }
  void TearDown() override {
    // Undone while the scratch folder still exists, as TearDown runs before the members are
    // destroyed.
    TLFS_SetFolderRoot(nullptr);
  }
  // Puts the fake Carbon executable into the frameworks folder as Name.framework.
  void InstallFramework(const std::string& name) {
    FSRef folder;
    ASSERT_EQ(FSFindFolder(-32767, kFrameworksFolderType, kCreateFolder, &folder), noErr);
    char folderPath[PATH_MAX];
    ASSERT_EQ(TLFS_PosixPathOfFSRef(&folder, folderPath, sizeof(folderPath)), noErr);
    std::string macos = std::string(folderPath) + "/" + name + ".framework/Contents/MacOS";
    // The executable is given the framework's own name inside Contents/MacOS. The single quotes
    // keep paths with spaces in one piece for the shell.
    std::string command = "mkdir -p '" + macos + "' && cp '" TOOLBOX_FAKE_CARBON "' '" + macos + "/" + name + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  tltest::CScratchFolder fScratch;
  // Has to stay below fScratch, since it is initialised from that folder's path.
  const std::string fRoot = fScratch.Path();
};

TEST_F(Frameworks, LoadFrameworkBundle) {
  CFStringRef name = CFStringCreateWithCString(nullptr, "Fake.framework", kCFStringEncodingMacRoman);
  EXPECT_EQ(LoadFrameworkBundle(name, nullptr), -1);
  // A value that is not null shows that the failed call stores null itself. It is never used as a
  // bundle.
  CFBundleRef bundle = reinterpret_cast<CFBundleRef>(1);
  EXPECT_EQ(LoadFrameworkBundle(name, &bundle), -4960);  // not there
  EXPECT_EQ(bundle, nullptr);
  InstallFramework("Fake");
  EXPECT_EQ(LoadFrameworkBundle(name, &bundle), noErr);
  ASSERT_NE(bundle, nullptr);
  EXPECT_TRUE(CFBundleIsExecutableLoaded(bundle));
  CFRelease(bundle);
  CFRelease(name);
}

TEST_F(Frameworks, DebugPrintersAreLookedUpOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process: without Carbon.framework nothing is called, and it is not looked for
  // again once it has been missed.
  EXPECT_EXIT(
      {
        InitXUtils();
        xDebugPrintControl(nullptr);
        InstallFramework("Carbon");
        xDebugPrintControl(nullptr);
        std::string path = fRoot + "/Frameworks/Carbon.framework/Contents/MacOS/Carbon";
        bool loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
        bool clean = gCarbonBundle == nullptr;
        TearDown();
        exit(!loaded && clean ? 5 : 6);
      },
      ::testing::ExitedWithCode(5), "");
  // Carbon has to be in place before the first print, because a miss would be remembered.
  InstallFramework("Carbon");
  InitXUtils();
  xDebugPrintControl(nullptr);
  xDebugPrintControl(nullptr);
  xDebugPrintControlHierarchy(nullptr);
  ASSERT_NE(gCarbonBundle, nullptr);
  std::string path = fRoot + "/Frameworks/Carbon.framework/Contents/MacOS/Carbon";
  // RTLD_NOLOAD reaches the copy that the printers loaded, so the counters read below are the ones
  // their calls increased: two for the control and one for the hierarchy.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(*static_cast<long*>(dlsym(module, "gFakeCarbonControlCalls")), 2);
  EXPECT_EQ(*static_cast<long*>(dlsym(module, "gFakeCarbonHierarchyCalls")), 1);
  // Gives back the reference taken by the dlopen above, so that DeinitXUtils is left with only its
  // own.
  dlclose(module);
  DeinitXUtils();
  EXPECT_EQ(gCarbonBundle, nullptr);
}

// ---- keys, mouse and cursor ----

TEST(Keys, PressedKeysAndModifiers) {
  TLEvt_Reset();
  EXPECT_EQ(GetModifiers(), 0);
  TLEvt_SetKey(kTLKeyCodeShift, true);
  TLEvt_SetKey(kTLKeyCodeCommand, true);
  // The modifiers add up as in an event record: 0x0100 for Command and 0x0200 for Shift.
  EXPECT_EQ(GetModifiers(), 0x0300);
  EXPECT_TRUE(KeyPressed(kTLKeyCodeShift));
  EXPECT_FALSE(KeyPressed(kTLKeyCodeOption));
  struct Case {
    UInt16 key;
    UInt16 modifier;
  } cases[] = {{kTLKeyCodeCapsLock, 0x0400}, {kTLKeyCodeOption, 0x0800}, {kTLKeyCodeControl, 0x1000}};
  for (const Case& c : cases) {
    // Cleared each round so that the exact comparison sees a single modifier.
    TLEvt_ClearKeys();
    TLEvt_SetKey(c.key, true);
    EXPECT_EQ(GetModifiers(), c.modifier) << c.key;
  }
  TLEvt_ClearKeys();
  TLEvt_SetKey(0, true);   // bit 0 of byte 0
  TLEvt_SetKey(127, true);  // bit 7 of byte 15
  EXPECT_TRUE(KeyPressed(0));
  EXPECT_TRUE(KeyPressed(127));
  // Key 1 shares its byte with key 0, so testing the whole byte instead of one bit would fail
  // here.
  EXPECT_FALSE(KeyPressed(1));
  TLEvt_Reset();
}

TEST(Keys, WaitsForThePressAndTheRelease) {
  TLEvt_Reset();
  // The wait uses up five states: two with the button up, two down and the release. The sixth,
  // true, is left for the Button call below. The count passed with the array has to match its
  // length.
  const Boolean states[] = {false, false, true, true, false, true};
  TLEvt_QueueButtonStates(states, 6);
  WaitUntilButtonIsPressedAndReleased();
  EXPECT_TRUE(Button());  // the wait read up to the release and no further
  TLEvt_Reset();
}

TEST(BusyCursor, EachShowsTheWatchAndRestoresTheArrow) {
  TLQD_Reset();
  // The second round shows that a cursor can be made busy again after the first object has
  // restored it.
  for (int i = 0; i < 2; ++i) {
    {
      CBusyCursor busy(0, 20, 10);
      EXPECT_EQ(TLQD_CursorID(), watchCursor);
      // With these arguments no current task is recorded, even while the object is alive.
      EXPECT_EQ(CBusyCursor::fCurrentTask, nullptr);
    }
    EXPECT_EQ(TLQD_CursorID(), 0);
  }
}

}  // namespace
