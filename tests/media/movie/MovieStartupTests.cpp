// The movie facility starts with the plug-in's big start-up and stops at shut-down, on the built
// bundle through the host stand-in (the QuickTime stand-in is one library shared with the test,
// so the test sees the error procedure the bundle gives it).
#include "HostFixture.h"
#include "Movies.h"
#include "QuickTimeTesting.h"

namespace {

class MovieStartup : public tltest::CHostTest {
 protected:
  void Configure(tlhost::CHost&) override { TLQT_Reset(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    TLQT_Reset();
  }
  static ErrorUPP InstalledErrorProc() {
    ErrorUPP proc = nullptr;
    long refcon = 0;
    TLQT_GetMoviesErrorProc(&proc, &refcon);
    return proc;
  }
  long QuickTimeCommand() {
    tlhost::CString version;
    return Call("TL_GetQuickTimeVersion", {version});
  }
};

TEST_F(MovieStartup, BigStartupStartsItAndShutDownStopsIt) {
  tlhost::CString a, b;
  EXPECT_EQ(Call("TL_GetVersion", {a, b}), 0);
  EXPECT_EQ(InstalledErrorProc(), nullptr) << "no big start-up yet";
  EXPECT_EQ(QuickTimeCommand(), 0);
  EXPECT_NE(InstalledErrorProc(), nullptr);
  host.Shutdown();
  EXPECT_EQ(InstalledErrorProc(), nullptr);
  EXPECT_EQ(TLQT_LiveMovieCount(), 0);
}

TEST_F(MovieStartup, NothingIsGivenToQuickTimeWhenItDidNotStart) {
  host.Shutdown();
  TLQT_SetStartupError(-2020);
  host.Init();
  EXPECT_EQ(QuickTimeCommand(), -2020);
  EXPECT_EQ(InstalledErrorProc(), nullptr);
}

}  // namespace
