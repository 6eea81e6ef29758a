// The bridges and guards that stand on offscreen graphics worlds, the scrap and Apple Event
// descriptors.
#include <string.h>

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "AEDataModel.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PortAndClipUtils.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"
#include "Scrap.h"
#include "ScopeGuards.h"
#include "ToolboxGlue.h"

namespace {

// Guards declared inside the body are gone when this returns, so the caller can check at once what
// they put back. The bad_alloc ends here and the test goes on.
template <typename Body>
void LeaveScope(bool throwing, Body body) {
  try {
    body();
    if (throwing) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

namespace {

class GWorldGuards : public ::testing::TestWithParam<bool> {};
// Runs the test once per value; GetParam() hands it to LeaveScope as the throwing flag.
INSTANTIATE_TEST_SUITE_P(Exits, GWorldGuards, ::testing::Values(false, true));

TEST_P(GWorldGuards, PixelsAndWindowManagerPort) {
  TLQD_Reset();
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  // The baseline: after each guard's scope the current port, and for the world setter the device
  // too, must equal these again.
  GetGWorld(&savedPort, &savedDevice);

  CGrafPtr wmgrPort = nullptr;
  GlueGetCWMgrPort(&wmgrPort);
  ASSERT_NE(wmgrPort, nullptr);
  CGrafPtr again = nullptr;
  GlueGetCWMgrPort(&again);
  EXPECT_EQ(again, wmgrPort);  // made once
  EXPECT_EQ(GetPixDepth(GetGWorldPixMap(wmgrPort)), 32);
  Rect bounds;
  GetPortBounds(wmgrPort, &bounds);
  EXPECT_EQ(bounds.right, 32);
  EXPECT_EQ(bounds.bottom, 32);

  // The guard takes no port, so it has to find the same one that GlueGetCWMgrPort gave above.
  LeaveScope(GetParam(), [&] {
    SQTMLWMgrPortSetter wmgr;
    GrafPtr current = nullptr;
    GetPort(&current);
    EXPECT_EQ(current, wmgrPort);
  });
  GrafPtr current = nullptr;
  GetPort(&current);
  EXPECT_EQ(current, savedPort);

  GWorldPtr world = nullptr;
  Rect r = {0, 0, 8, 8};
  ASSERT_EQ(NewGWorld(&world, 32, &r, nullptr, nullptr, 0), noErr);
  PixMapHandle pixels = GetGWorldPixMap(world);
  // Both starting states are tried because a guard that simply unlocked at the end would pass the
  // first round. The body flips the lock each time: with lockedBefore true it unlocks, and the
  // guard must lock again.
  for (bool lockedBefore : {false, true}) {
    if (lockedBefore) LockPixels(pixels);
    LeaveScope(GetParam(), [&] {
      SQTMLGWorldSetter setter(world, nullptr);
      SQTMLPixelsState state(world);
      CGrafPtr port = nullptr;
      GDHandle device = nullptr;
      GetGWorld(&port, &device);
      EXPECT_EQ(port, world);
      if (lockedBefore) UnlockPixels(pixels);
      else LockPixels(pixels);
    });
    // The state is a set of flags, so the lock bit is masked out and turned into a bool before it
    // is compared.
    EXPECT_EQ((GetPixelsState(pixels) & pixelsLocked) != 0, lockedBefore);
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    EXPECT_EQ(port, savedPort);
    EXPECT_EQ(device, savedDevice);
  }
  // With no world there are no pixels to keep, so construction and destruction must both do
  // nothing. The guard lives to the end of the test, after the world is disposed of.
  SQTMLPixelsState inert(nullptr);
  DisposeGWorld(world);
}


TEST(PortTests, ColourAndDepth) {
  TLQD_Reset();
  for (short depth : {8, 16, 32}) {
    GWorldPtr world = nullptr;
    Rect r = {0, 0, 4, 4};
    ASSERT_EQ(NewGWorld(&world, depth, &r, nullptr, nullptr, 0), noErr);
    EXPECT_TRUE(IsColorGrafPort(world));
    EXPECT_EQ(GetPortPixelDepth(world), depth);
    GrafPtr saved = nullptr;
    GetPort(&saved);
    SetPort(world);
    EXPECT_EQ(GetPortPixelDepth(nullptr), depth);  // null: the current port
    // The old port comes back before the world is disposed of, or the current port would be left
    // pointing at freed memory.
    SetPort(saved);
    DisposeGWorld(world);
  }
}

}  // namespace

namespace {

TEST(Clipboard, PutAndGet) {
  ASSERT_EQ(ClearCurrentScrap(), noErr);
  // The size 5 leaves out the literal's terminating zero; the scrap holds just the letters.
  EXPECT_EQ(GluePutScrap(5, 'TEXT', "hello"), noErr);
  Handle h = reinterpret_cast<Handle>(1);
  EXPECT_EQ(GetFromClip('TEXT', &h), noErr);
  ASSERT_NE(h, nullptr);
  // The handle's size gives the length, as the data has no terminator. The handle belongs to the
  // caller, who disposes of it.
  EXPECT_EQ(std::string(*h, GetHandleSize(h)), "hello");
  DisposeHandle(h);
  EXPECT_EQ(GetFromClip('TEXT', nullptr), noErr);  // a presence test

  // An absent flavor answers the scrap's error and gives no handle.
  h = reinterpret_cast<Handle>(1);
  // The handle starts as a non-null junk value, so a null afterwards proves that the call cleared
  // it.
  OSStatus absent = GetFromClip('PICT', &h);
  EXPECT_NE(absent, noErr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(GetFromClip('PICT', nullptr), absent);

  // The failure is armed for this one call and switched off with 0 before the test goes on, so no
  // later allocation meets it.
  TLMem_FailAllocation(1);
  EXPECT_EQ(GetFromClip('TEXT', &h), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(h, nullptr);
}

}  // namespace

namespace {

TEST(AppleEventFiles, SpecFromDescriptor) {
  FSSpec theSpec;
  // The whole record is compared with memcmp later, so the name bytes past its five letters need
  // known values too.
  memset(&theSpec, 0, sizeof(theSpec));
  theSpec.vRefNum = -100;
  theSpec.parID = 1234;
  memcpy(theSpec.name, "\x05movie", 6);
  AEDesc desc;
  ASSERT_EQ(AECreateDesc(typeFSS, &theSpec, sizeof(theSpec), &desc), noErr);
  FSSpec out;
  // The fill differs from the expected bytes, so any part the call leaves unwritten makes the
  // comparison fail.
  memset(&out, 0xEE, sizeof(out));
  EXPECT_EQ(GetFSSpecFromAEDesc(&desc, &out), noErr);
  EXPECT_EQ(memcmp(&out, &theSpec, sizeof(theSpec)), 0);
  EXPECT_EQ(GetFSSpecFromAEDesc(nullptr, &out), paramErr);
  EXPECT_EQ(GetFSSpecFromAEDesc(&desc, nullptr), paramErr);

  // Another file type is coerced; the coerced descriptor is disposed of.
  AEDesc alias;
  EXPECT_NE(AECoerceDesc(&desc, typeAlias, &alias), noErr);  // no such folder: nothing to alias
  FSSpec here;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath("/tmp", &here), noErr);
  AEDisposeDesc(&desc);
  ASSERT_EQ(AECreateDesc(typeFSS, &here, sizeof(here), &desc), noErr);
  ASSERT_EQ(AECoerceDesc(&desc, typeAlias, &alias), noErr);
  // Counted once both descriptors exist, so an equal count after the call means that the call left
  // no handle behind.
  const long handles = TLMem_LiveHandles();
  memset(&out, 0xEE, sizeof(out));
  EXPECT_EQ(GetFSSpecFromAEDesc(&alias, &out), noErr);
  EXPECT_EQ(memcmp(&out, &here, sizeof(here)), 0);
  EXPECT_EQ(TLMem_LiveHandles(), handles);
  AEDisposeDesc(&alias);
  AEDisposeDesc(&desc);

  // A short 'fss ' descriptor would leave part of the FSSpec unset.
  ASSERT_EQ(AECreateDesc(typeFSS, &theSpec, 8, &desc), noErr);
  EXPECT_EQ(GetFSSpecFromAEDesc(&desc, &out), paramErr);
  AEDisposeDesc(&desc);

  // A descriptor that does not coerce answers the coercion's error.
  ASSERT_EQ(AECreateDesc(typeChar, "text", 4, &desc), noErr);
  EXPECT_NE(GetFSSpecFromAEDesc(&desc, &out), noErr);
  AEDisposeDesc(&desc);
}

}  // namespace
