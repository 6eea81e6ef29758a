// Scope guards: what each saves is back after the scope, on a plain exit and while an exception
// from operator new unwinds.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>
#include <string>

#include <gtest/gtest.h>

#include "Components.h"
#include "Files.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QuickDraw.h"
#include "QuickTimeTesting.h"
#include "Resources.h"
#include "ScratchFiles.h"
#include "ScopeGuards.h"
#include "TLCalls.h"
#include "Windows.h"

namespace {

const unsigned char* PStrEmpty() { return reinterpret_cast<const unsigned char*>(""); }

// Runs body inside a scope that ends either normally or by a std::bad_alloc passing through.
template <typename Body>
void LeaveScope(bool throwing, Body body) {
  try {
    body();
    if (throwing) throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
}

class Guards : public ::testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P(Exits, Guards, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Unwinding" : "Returning");
                         });

// Each run covers eight combinations: four pairs of earlier lock state and guarded action, times
// two lockers. The revealing pairs are {true, false}, where the locker has to lock again, and
// {false, true}, where it has to unlock although the guarded code called HLock itself.
TEST_P(Guards, HandleLockersRestoreTheLockBothWays) {
  struct Case {
    bool lockedBefore;
    bool inside;  // what the guarded code does: lock (true) or unlock (false)
  } cases[] = {{true, false}, {true, true}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    for (bool qtml : {false, true}) {
      Handle h = NewHandle(8);
      // A new handle starts out unlocked, so only the locked cases need a call. A fresh handle per
      // combination keeps a wrong lock state from reaching the next one.
      if (c.lockedBefore) HLock(h);
      LeaveScope(GetParam(), [&] {
        if (qtml) {
          SQTMLHandleLocker locker(h);
          EXPECT_TRUE(IsQTMLHandleLocked(h));
          if (c.inside) HLock(h);
          else HUnlock(h);
        } else {
          SHandleLocker locker(h);
          EXPECT_TRUE(IsHandleLocked(h));
          if (c.inside) HLock(h);
          else HUnlock(h);
        }
      });
      // IsHandleLocked is asked for both lockers, which shows that the QTML variant works on the
      // same lock state. The != 0 turns the Toolbox Boolean into a bool before the comparison.
      EXPECT_EQ(IsHandleLocked(h) != 0, c.lockedBefore)
          << "before " << c.lockedBefore << " inside " << c.inside << " qtml " << qtml;
      DisposeHandle(h);
    }
  }
  SHandleLocker inert(nullptr);  // a null handle does nothing
  SQTMLHandleLocker inertToo(nullptr);
}

class ResFileGuard : public ::testing::TestWithParam<bool> {
 protected:
  // A fatal failure here keeps the test body from running with a file number that UseResFile could
  // not work with.
  void SetUp() override { ASSERT_GT(fFile, 0); }
  tltest::CScratchResFile fScratch;  // open and current
  // Members are initialised in declaration order, so fFile has to stay below fScratch: RefNum() is
  // read from the finished scratch file.
  const short fFile = fScratch.RefNum();
};
INSTANTIATE_TEST_SUITE_P(Exits, ResFileGuard, ::testing::Values(false, true));

TEST_P(ResFileGuard, SwitchesOnlyWhenNeeded) {
  // The file is current: no UseResFile at either end.
  ASSERT_EQ(CurResFile(), fFile);
  TLCalls_Reset();
  LeaveScope(GetParam(), [&] {
    SResFileSetter setter(fFile);
    EXPECT_EQ(CurResFile(), fFile);
  });
  // CurResFile alone could not tell a skipped switch from a redundant one, so the calls are
  // counted.
  EXPECT_EQ(TLCalls_Count("UseResFile"), 0);

  // Another file current: one switch in, one back.
  UseResFile(kSystemResFile);
  // The counter is cleared after the test's own UseResFile, so the two calls expected below belong
  // to the setter alone.
  TLCalls_Reset();
  LeaveScope(GetParam(), [&] {
    SResFileSetter setter(fFile);
    EXPECT_EQ(CurResFile(), fFile);
  });
  EXPECT_EQ(CurResFile(), kSystemResFile);
  EXPECT_EQ(TLCalls_Count("UseResFile"), 2);
  // The last part needs the scratch file current again, because that is the file the setter
  // without an argument has to bring back.
  UseResFile(fFile);

  // Without a file: nothing is made current, and whatever the guarded code made current (as
  // opening a resource file does) gives way to the file current before.
  TLCalls_Reset();
  LeaveScope(GetParam(), [&] {
    SResFileSetter keep;
    // Counted before the guarded code makes its own UseResFile call, so the zero speaks for the
    // constructor only.
    EXPECT_EQ(TLCalls_Count("UseResFile"), 0);
    UseResFile(kSystemResFile);
  });
  EXPECT_EQ(CurResFile(), fFile);
}

TEST_P(Guards, PortColourAndTextState) {
  TLQD_Reset();
  GrafPtr screenPort = nullptr;
  GetPort(&screenPort);
  ASSERT_NE(screenPort, nullptr);
  // All six components differ, so swapped colours or mixed-up components show in the checks at the
  // end.
  RGBColor fore = {1000, 2000, 3000}, back = {4000, 5000, 6000};
  RGBForeColor(&fore);
  RGBBackColor(&back);
  TextFont(3);
  TextSize(12);
  TextFace(bold | italic);
  TextMode(srcCopy);

  for (bool qtml : {true, false}) {
    LeaveScope(GetParam(), [&] {
      // A null port is made current and the previous one still restored.
      if (qtml) {
        SQTMLPortSetter portSetter(nullptr);
        // Starting from the screen port makes the check meaningful: current is null afterwards
        // only if GetPort stored null. The check after the scope starts from null for the same
        // reason.
        GrafPtr current = screenPort;
        GetPort(&current);
        EXPECT_EQ(current, nullptr);
      } else {
        SPortSetter portSetter(nullptr);
        GrafPtr current = screenPort;
        GetPort(&current);
        EXPECT_EQ(current, nullptr);
      }
    });
    GrafPtr current = nullptr;
    GetPort(&current);
    EXPECT_EQ(current, screenPort) << "qtml " << qtml;
  }

  // A window's port and the main device made current, then the previous pair back.
  Rect bounds = {50, 50, 150, 250};
  // The window is created invisible, since only its port is wanted.
  WindowRef window = NewCWindow(nullptr, &bounds, PStrEmpty(), false, documentProc, nullptr, false, 0);
  ASSERT_NE(window, nullptr);
  CGrafPtr savedWorld = nullptr;
  GDHandle savedDevice = nullptr;
  // Port and device are saved as a pair because the setter replaces both and has to bring both
  // back.
  GetGWorld(&savedWorld, &savedDevice);
  LeaveScope(GetParam(), [&] {
    SQTMLGWorldSetter setter(GetWindowPort(window), GetMainDevice());
    CGrafPtr world = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&world, &device);
    EXPECT_EQ(world, GetWindowPort(window));
    EXPECT_EQ(device, GetMainDevice());
  });
  CGrafPtr world = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&world, &device);
  EXPECT_EQ(world, savedWorld);
  EXPECT_EQ(device, savedDevice);
  // The window is disposed of only now, when its port is no longer the current one.
  DisposeWindow(window);

  LeaveScope(GetParam(), [&] {
    // The two text guards overlap on the same port. They are destroyed in reverse order, qtmlText
    // before text, and since nothing changes between their constructors both hold the same values,
    // so the second restore agrees with the first.
    SQTMLColorState colors;
    STextState text;
    SQTMLTextState qtmlText;
    RGBColor other = {9, 9, 9};
    // Each value set here differs from the one set at the top, so a setting that is not restored
    // cannot pass by coincidence.
    RGBForeColor(&other);
    RGBBackColor(&other);
    TextFont(20);
    TextSize(48);
    TextFace(underline);
    TextMode(srcXor);
  });
  RGBColor color;
  GetForeColor(&color);
  EXPECT_EQ(color.red, 1000);
  EXPECT_EQ(color.blue, 3000);
  GetBackColor(&color);
  EXPECT_EQ(color.green, 5000);
  EXPECT_EQ(GetPortTextFont(screenPort), 3);
  EXPECT_EQ(GetPortTextSize(screenPort), 12);
  EXPECT_EQ(GetPortTextFace(screenPort), bold | italic);
  EXPECT_EQ(GetPortTextMode(screenPort), srcCopy);
  TLQD_Reset();
}

TEST_P(Guards, OwnersFreeWhatTheyHoldOnEveryWayOut) {
  // Movies are entered before the counts are taken and left after they are compared, so what
  // start-up and shut-down allocate does not enter the comparison.
  ASSERT_EQ(EnterMovies(), noErr);
  const long handles = TLMem_LiveHandles();
  const long ptrs = TLMem_LivePtrs();
  const long instances = TLQT_LiveComponentInstances();
  const long movies = TLQT_LiveMovieCount();
  LeaveScope(GetParam(), [&] {
    SOwnedHandle handle(NewHandle(4));
    // A plain 10-byte handle is enough here: the guard only has to own and free the block under
    // its typed handle, and nothing draws it.
    SOwnedHandleOf<PicHandle> picture(reinterpret_cast<PicHandle>(NewHandle(10)));
    SOwnedPtr ptr(NewPtr(4));
    SOwnedComponent importer(OpenDefaultComponent('grip', 'PNGf'));
    SOwnedMovie movie(NewMovie(0));
    // ASSERT returns from the enclosing function, which is the lambda here. After a failure the
    // comparisons below LeaveScope still run.
    ASSERT_NE(handle.Get(), nullptr);
    ASSERT_NE(importer.Get(), nullptr);
    ASSERT_NE(movie.Get(), nullptr);
    EXPECT_EQ(GetHandleSize(handle), 4) << "the guard lends its handle";
    EXPECT_EQ(TLQT_LiveComponentInstances(), instances + 1);
    EXPECT_EQ(TLQT_LiveMovieCount(), movies + 1);
  });
  EXPECT_EQ(TLMem_LiveHandles(), handles);
  EXPECT_EQ(TLMem_LivePtrs(), ptrs);
  EXPECT_EQ(TLQT_LiveComponentInstances(), instances);
  EXPECT_EQ(TLQT_LiveMovieCount(), movies);
  ExitMovies();
}

TEST(Owners, ReleaseResetAndOut) {
  const long handles = TLMem_LiveHandles();
  Handle kept = nullptr;
  {
    SOwnedHandle handle(NewHandle(1));
    // Release gives up ownership and leaves null in the guard, so its destructor has nothing to
    // free and the handle outlives the block.
    kept = handle.Release();
    EXPECT_EQ(handle.Get(), nullptr);
  }
  EXPECT_EQ(TLMem_LiveHandles(), handles + 1) << "a released handle is the caller's";
  {
    // Ownership of the released handle passes to this guard; the test must not dispose of kept
    // itself from here on.
    SOwnedHandle handle(kept);
    handle.Reset(NewHandle(2));
    // The 1-byte handle goes and the 2-byte one stays, so the total is still one above the start.
    EXPECT_EQ(TLMem_LiveHandles(), handles + 1) << "Reset frees what was held";
    EXPECT_EQ(GetHandleSize(handle), 2);
    Handle* slot = handle.Out();
    EXPECT_EQ(TLMem_LiveHandles(), handles) << "Out frees what was held";
    EXPECT_EQ(*slot, nullptr);
    *slot = NewHandle(3);  // as a call with an out parameter makes one
    // The slot is the guard's own storage: what was written through it is now owned, and the end
    // of the block frees it.
    EXPECT_EQ(GetHandleSize(handle), 3);
  }
  EXPECT_EQ(TLMem_LiveHandles(), handles);
  // These three hold nothing and are only built and destroyed, which checks that the destructors
  // cope with that.
  SOwnedHandle empty;
  SOwnedMovie noMovie(nullptr);
  SOwnedComponent noInstance(nullptr);
}

}  // namespace
