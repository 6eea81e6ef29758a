// Cooperative host processes: coroutines on their own stacks, round-robin turns, freezing,
// sleeping on the host's clock, ending, and the plug-in's view through the selectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeHost.h"
#include "TavlinHost.h"

namespace {

using tlhost::CHost;

TEST(HostProcesses, TakeTurnsInNumberOrderAndEnd) {
  CHost host;
  std::vector<std::string> trace;
  auto worker = [&](const char* name, int turns) {
    return [&host, &trace, name, turns]() {
      for (int i = 0; i < turns; ++i) {
        trace.push_back(std::string(name) + std::to_string(i));
        host.Yield();
      }
    };
  };
  long a = host.NewProcess("A", worker("a", 3));
  long b = host.NewProcess("B", worker("b", 2));
  EXPECT_EQ(2, a);
  EXPECT_EQ(3, b);
  EXPECT_EQ(tlhost::kProcessExecuting, host.ProcessState(a));
  host.Yield();
  EXPECT_EQ((std::vector<std::string>{"a0", "b0"}), trace);
  EXPECT_EQ(3, host.RunUntilIdle());
  EXPECT_EQ((std::vector<std::string>{"a0", "b0", "a1", "b1", "a2"}), trace);
  EXPECT_EQ(tlhost::kProcessGone, host.ProcessState(a));
  EXPECT_EQ(tlhost::kProcessGone, host.ProcessState(b));
  EXPECT_EQ(3, host.CountProcesses());  // numbers are never given again
  EXPECT_EQ(1, host.CountLiveProcesses());
  EXPECT_EQ(1, host.CurrentProcess());
  EXPECT_TRUE(host.Problems().empty());
}

TEST(HostProcesses, FrozenAndSleepingProcessesWaitTheirTurn) {
  CHost host;
  int runs = 0;
  long p = host.NewProcess("Loop", [&]() {
    for (;;) {
      ++runs;
      host.Yield();
    }
  });
  host.Yield();
  EXPECT_EQ(1, runs);
  host.FreezeProcess(p);
  EXPECT_EQ(tlhost::kProcessPaused, host.ProcessState(p));
  host.Yield(3);
  EXPECT_EQ(1, runs);
  host.UnfreezeProcess(p);
  host.Yield();
  EXPECT_EQ(2, runs);
  host.SleepProcess(p, 10);
  EXPECT_EQ(tlhost::kProcessDelayed, host.ProcessState(p));
  host.Yield();
  host.AdvanceTicks(9);
  host.Yield();
  EXPECT_EQ(2, runs);
  host.AdvanceTicks(1);
  host.Yield();
  EXPECT_EQ(3, runs);
}

TEST(HostProcesses, AProcessThatSleepsAloneMovesTheClock) {
  // The main process waits for a sleeper: nothing runs on real time, the clock jumps instead.
  CHost host;
  long start = host.Ticks(), woke = -1;
  host.NewProcess("Sleeper", [&]() {
    host.SleepProcess(host.CurrentProcess(), 120);
    woke = host.Ticks();
  });
  host.SleepProcess(1, 500);
  EXPECT_EQ(start + 120, woke);
  EXPECT_EQ(start + 500, host.Ticks());
}

TEST(HostProcesses, ABackgroundLoopThatYieldsWhileTheMainOneSleepsSpendsATickATurn) {
  // A polling process keeps running while the main process waits: time passes a tick a turn,
  // so the wait ends; with nobody asleep, yielding moves no time.
  CHost host;
  std::vector<long> seen;
  host.NewProcess("Poller", [&]() {
    for (;;) {
      seen.push_back(host.Ticks());
      host.Yield();
    }
  });
  host.Yield();
  host.Yield();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(seen[0], seen[1]);
  const long start = host.Ticks();
  host.SleepProcess(1, 30);
  EXPECT_EQ(start + 30, host.Ticks());
  ASSERT_GE(seen.size(), 32u);
  EXPECT_EQ(start + 1, seen[3]);
  EXPECT_EQ(start + 29, seen.back());
}

TEST(HostProcesses, EveryProcessWaitingResumesTheMainOneAndSaysSo) {
  CHost host;
  host.FreezeProcess(1);
  EXPECT_EQ(1, host.CurrentProcess());
  ASSERT_EQ(1u, host.Problems().size());
  EXPECT_NE(std::string::npos, host.Problems()[0].find("every host process waits"));
}

// Deep recursion shows that each process has a real stack of its own.
long Depth(long n) {
  volatile char frame[1024];
  frame[0] = (char)n;
  return n == 0 ? frame[0] : 1 + Depth(n - 1);
}

TEST(HostProcesses, EachProcessRunsOnItsOwnStack) {
  CHost host;
  long depth = 0;
  host.NewProcess("Deep", [&]() { depth = Depth(200); }, 32768);
  host.NewProcess("Throws", []() { throw 1; });
  host.RunUntilIdle();
  EXPECT_EQ(200, depth);
  ASSERT_EQ(1u, host.Problems().size());
  EXPECT_NE(std::string::npos, host.Problems()[0].find("exception"));
}

// ---- through the plug-in ----

class HostProcessSelectors : public CFakeHostTest {};

TEST_F(HostProcessSelectors, APluginProcessYieldsFreezesAndEndsWhenAsked) {
  tlhost::CString name("$Worker");
  tlhost::CLongint number, starts, ends, last, counter;
  ASSERT_EQ(0, Call("Fake_StartProcess", {name, number}));
  EXPECT_EQ(2, number.Long());
  EXPECT_EQ("$Worker", host.ProcessName(2));
  host.RunUntilIdle();  // five turns, then it freezes itself
  EXPECT_TRUE(host.IsFrozen(2));
  Call("Fake_State", {starts, ends, last, counter});
  EXPECT_EQ(1, starts.Long());
  EXPECT_EQ(0, ends.Long());
  EXPECT_EQ(5, counter.Long());

  // The plug-in sees the process through selectors 94 and 95.
  ParameterBlock b = Block();
  b.fLong1 = 2;
  EXPECT_EQ(0, CallClassic(kFDSel_GetProcessInfo, &b));
  EXPECT_EQ("$Worker", PString(b.fString2));
  EXPECT_EQ(tlhost::kProcessPaused, b.fLong2);
  b = Block();
  CallClassic(kFDSel_GetNumProcesses, &b);
  EXPECT_EQ(2, b.fLong1);
  EXPECT_EQ(2, b.fLong2);

  host.AbortProcess(2);  // the host ends it: it sees IsProcessDying and kills itself
  host.RunUntilIdle();
  Call("Fake_State", {starts, ends, last, counter});
  EXPECT_EQ(1, ends.Long());
  EXPECT_EQ(2, last.Long());
  EXPECT_EQ(tlhost::kProcessAborted, host.ProcessState(2));
  b = Block();
  CallClassic(kFDSel_GetNumProcesses, &b);
  EXPECT_EQ(2, b.fLong1);
  EXPECT_EQ(1, b.fLong2);
}

TEST_F(HostProcessSelectors, ShutdownEndsBackgroundProcessesFirst) {
  tlhost::CString name("$Worker");
  tlhost::CLongint number;
  ASSERT_EQ(0, Call("Fake_StartProcess", {name, number}));
  host.RunUntilIdle();
  host.Shutdown();
  EXPECT_EQ(tlhost::kProcessAborted, host.ProcessState(number.Long()));
  // The process ended (and the plug-in heard -4) before the shut-down selector.
  ASSERT_FALSE(host.Log().empty());
  EXPECT_EQ(kFDSel_KillProcess, host.Log().back().selector);
}

TEST_F(HostProcessSelectors, EventsArePostedAndTakenPerProcess) {
  EventRecord event = {7, 0x1234, 0, {0, 0}, 0};
  ParameterBlock b = Block();
  b.fLong1 = 1;
  b.fHandle = &event;
  EXPECT_EQ(0, CallClassic(kFDSel_PostProcessEvent, &b));
  EXPECT_EQ(1u, host.PendingEvents(1));

  struct {
    uint16_t mask;
    long stored;
    uint16_t what;
  } cases[] = {
      {0x0002, 0, 0},  // a mask without keyDown leaves the event queued
      {0xFFFF, 1, 7},
      {0xFFFF, 0, 0},  // nothing left: a null event
  };
  for (auto& c : cases) {
    EventRecord got;
    memset(&got, 0xEE, sizeof got);
    b = Block();
    b.fLong1 = c.mask;
    b.fLong2 = 3;
    b.fHandle = &got;
    CallClassic(kFDSel_GetNextEvent, &b);
    EXPECT_EQ(c.stored, b.fLong4) << c.mask;
    EXPECT_EQ(c.what, got.what) << c.mask;
    if (c.stored) {
      UInt32 message = got.message;  // (a packed field)
      EXPECT_EQ(0x1234u, message);
    }
  }
  b = Block();
  b.fLong1 = 99;
  b.fHandle = &event;
  EXPECT_EQ(-1, CallClassic(kFDSel_PostProcessEvent, &b));
}

TEST_F(HostProcessSelectors, FreeStackOfTheCallingProcess) {
  struct {
    long set;
    int32_t asked;
    int16_t error;
    int32_t free;
  } cases[] = {{-1, 0, 0, 256 * 1024}, {1000, 0, 0, 1000}, {1000, 2000, -1, 1000}};
  for (auto& c : cases) {
    host.SetFreeStack(c.set);
    ParameterBlock b = Block();
    b.fLong1 = c.asked;
    EXPECT_EQ(c.error, CallClassic(kFDSel_CheckFreeStack, &b)) << c.set;
    EXPECT_EQ(c.free, b.fLong2) << c.set;
  }
}

}  // namespace
