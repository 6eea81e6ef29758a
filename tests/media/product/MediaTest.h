// The fixture of the tests of media/: the host fixture, with QuickTime back in its state at load
// before the plug-in is initialised.
#pragma once

#include "HostFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QuickTimeTesting.h"

class MediaTest : public tltest::CHostTest {
 protected:
  void Configure(tlhost::CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    TLMem_FailAllocation(0);
    TLQT_Reset();
  }
};
