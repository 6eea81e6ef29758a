// Leak guard: the handles and pointers of the Memory Manager stand-in that are live when the guard
// is armed (made, or Arm() called) are the ones live when it is checked (Check(), or the end of
// its scope).
// A fixture arms it in SetUp once the machine is clean and checks it at the end of TearDown.
#pragma once

#include <gtest/gtest.h>

#include "MacOSTesting.h"

namespace tltest {

class SLeakGuard {
 public:
  SLeakGuard() { Arm(); }
  ~SLeakGuard() { Check(); }
  SLeakGuard(const SLeakGuard&) = delete;
  SLeakGuard& operator=(const SLeakGuard&) = delete;

  void Arm() {
    fHandles = TLMem_LiveHandles();
    fPtrs = TLMem_LivePtrs();
    fArmed = true;
  }
  // Fails the test when the count moved; then disarmed until armed again.
  void Check() {
    if (!fArmed) return;
    fArmed = false;
    EXPECT_EQ(TLMem_LiveHandles(), fHandles) << "handles left behind";
    EXPECT_EQ(TLMem_LivePtrs(), fPtrs) << "pointers left behind";
  }

 private:
  long fHandles = 0;
  long fPtrs = 0;
  bool fArmed = false;
};

}  // namespace tltest
