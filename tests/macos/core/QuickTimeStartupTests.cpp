// QuickTime start-up: the Gestalt selectors registered at load, EnterMovies and ExitMovies, and
// the test controls that make start-up fail.
#include <gtest/gtest.h>

#include "Gestalt.h"
#include "Movies.h"
#include "QuickTimeTesting.h"

namespace {

// Checks that Gestalt reports the QuickTime versions before EnterMovies is called, and that
// EnterMovies and ExitMovies switch the started state on and off. The scripted error, the versions
// and the call counts persist between calls, so the fixture resets them after each test. A test
// can therefore assume default versions and zero counts at its start.
class QuickTimeStartup : public ::testing::Test {
 protected:
  void TearDown() override { TLQT_Reset(); }
};

TEST_F(QuickTimeStartup, AnnouncedAtLoadAndStartedByEnterMovies) {
  long version = 0;
  EXPECT_EQ(Gestalt('qtim', &version), noErr);
  EXPECT_EQ(version, 0x07658000);
  EXPECT_EQ(Gestalt('qtvv', &version), noErr);
  EXPECT_EQ(version, 0x07608000);

  EXPECT_FALSE(TLQT_IsStarted());
  EXPECT_EQ(EnterMovies(), noErr);
  EXPECT_EQ(GetMoviesError(), noErr);
  EXPECT_TRUE(TLQT_IsStarted());
  ExitMovies();
  EXPECT_FALSE(TLQT_IsStarted());
  EXPECT_EQ(TLQT_EnterCount(), 1);
  EXPECT_EQ(TLQT_ExitCount(), 1);
}

TEST_F(QuickTimeStartup, ScriptedFailures) {
  TLQT_SetStartupError(-2093);
  EXPECT_EQ(EnterMovies(), -2093);
  EXPECT_EQ(GetMoviesError(), -2093);
  EXPECT_FALSE(TLQT_IsStarted());
  // A failed start still counts as a call to EnterMovies.
  EXPECT_EQ(TLQT_EnterCount(), 1);

  long version = 0;
  TLQT_SetVersion(0);  // no QuickTime installed
  EXPECT_EQ(Gestalt('qtim', &version), gestaltUndefSelectorErr);
  TLQT_SetVersion(0x03FF0000);
  TLQT_SetVRVersion(0x02008000);
  EXPECT_EQ(Gestalt('qtim', &version), noErr);
  EXPECT_EQ(version, 0x03FF0000);
  EXPECT_EQ(Gestalt('qtvv', &version), noErr);
  EXPECT_EQ(version, 0x02008000);

  // The reset restores the versions, clears the counts and also drops the scripted error, which is
  // why the last EnterMovies succeeds.
  TLQT_Reset();
  EXPECT_EQ(Gestalt('qtim', &version), noErr);
  EXPECT_EQ(version, 0x07658000);
  EXPECT_EQ(TLQT_EnterCount(), 0);
  EXPECT_EQ(EnterMovies(), noErr);
}

}  // namespace
