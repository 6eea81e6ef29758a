// The fixture of command tests: every test gets a fresh host with the built bundle loaded and
// initialised, and a fresh root folder of its own, so a test reads like the 4D code it stands for:
//
//   tlhost::CString version, build;
//   EXPECT_EQ(0, Call("TL_GetVersion", {version, build}));
//   EXPECT_EQ("1.5.5", version.Text());
//
// The bundle is ${TAVLIN_BUILD}/Tavlin.bundle (tavlin_test sets TAVLIN_BUILD). A test that must
// set the host up differently (version word, server, compiled...) overrides Configure(); it runs
// before the plug-in is initialised. Problems the host notices in the plug-in's use of it fail
// the test at its end, unless the test allows them with AllowHostProblems().
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TavlinHost.h"

namespace tltest {

class CHostTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Before Init: settings of the host for this test (the default sets nothing).
  virtual void Configure(tlhost::CHost&) {}
  // Loads the plug-in; the default loads the built bundle.
  virtual bool LoadPlugin(tlhost::CHost& host);
  // False: the fixture loads but does not initialise the plug-in (the test calls host.Init).
  virtual bool InitialiseOnSetUp() const { return true; }

  // Calls a command by name; a call the host refuses (unknown command, wrong arguments) fails
  // the test and answers kHostCallRefused.
  long Call(const std::string& command, std::initializer_list<tlhost::CArg> args = {});
  // Runs 4D statements in the current process; a failure fails the test.
  void Run4D(const std::string& statements);

  void AllowHostProblems() { fAllowProblems = true; }
  // The per-test root folder (POSIX, no trailing '/') and a path inside it.
  const std::string& Root() const { return fRoot; }
  std::string PathInRoot(const std::string& relative) const { return fRoot + "/" + relative; }
  // The HFS path ("Macintosh HD:...") of a POSIX path, as 4D code passes paths on Mac OS X.
  static std::string HFSPath(const std::string& posixPath);
  // A POSIX path as 4D hands paths to commands and takes them back: the HFS path in the Mac OS X
  // build, the native path ("Z:\\tmp\\clip.mov", Wine's drive Z: being the Unix root) in the
  // Windows build. A folder's path ends in the separator when the POSIX path ends in "/".
  static std::string CommandPath(const std::string& posixPath);

  static std::string BuildDir();   // ${TAVLIN_BUILD}
  static std::string SourceDir();  // ${TAVLIN_SOURCE}

  tlhost::CHost host;

 private:
  std::string fRoot;
  bool fAllowProblems = false;
};

}  // namespace tltest
