#include "HostFixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "Events.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Windows.h"

extern "C" {
// The File Manager stand-in's path bridge, used when the library provides it.
short TLFS_PosixPathToHFSPath(const char* posixPath, char* out, long size) __attribute__((weak));
}

namespace tltest {

namespace {

// Removes a test's folder and all it holds (nothing when it does not exist).
void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

std::string Env(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

}  // namespace

std::string CHostTest::BuildDir() { return Env("TAVLIN_BUILD"); }
std::string CHostTest::SourceDir() { return Env("TAVLIN_SOURCE"); }

std::string CHostTest::HFSPath(const std::string& path) {
  std::string posixPath = path;
#ifdef _WIN32
  // A path of Wine's drive Z: (std::filesystem gives those) is the POSIX path it names.
  if (posixPath.size() >= 2 && (posixPath[0] == 'Z' || posixPath[0] == 'z') && posixPath[1] == ':') {
    posixPath.erase(0, 2);
    for (char& c : posixPath)
      if (c == '\\') c = '/';
  }
#endif
  char buffer[2048];
  // The weak symbol is null when no library defines it, so it is tested before the call. A nonzero
  // answer also falls through to the plain conversion below.
  if (TLFS_PosixPathToHFSPath && TLFS_PosixPathToHFSPath(posixPath.c_str(), buffer, sizeof buffer) == 0)
    return tlhost::UTF8ToMacRoman(buffer);
  std::string hfs = "Macintosh HD";
  // The leading '/' becomes the colon after the volume name: "/tmp/a.mov" gives "Macintosh
  // HD:tmp:a.mov".
  for (size_t i = 0; i < posixPath.size(); ++i) hfs += posixPath[i] == '/' ? ':' : posixPath[i];
  return tlhost::UTF8ToMacRoman(hfs);
}

std::string CHostTest::CommandPath(const std::string& path) {
#ifdef _WIN32
  std::string native = path.size() >= 2 && path[1] == ':' ? path : "Z:" + path;
  for (char& c : native)
    if (c == '/') c = '\\';
  return tlhost::UTF8ToMacRoman(native);
#else
  std::string hfs = HFSPath(path);
  if (!path.empty() && path.back() == '/' && (hfs.empty() || hfs.back() != ':')) hfs += ':';
  return hfs;
#endif
}

bool CHostTest::LoadPlugin(tlhost::CHost& h) {
  std::string build = BuildDir();
  if (build.empty()) {
    ADD_FAILURE() << "TAVLIN_BUILD is not set (run the test through ctest)";
    return false;
  }
  if (!h.Load(build + "/Tavlin.bundle")) {
    ADD_FAILURE() << h.LoadError();
    return false;
  }
  return true;
}

void CHostTest::SetUp() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // The name of a parameterised test holds '/', which would make nested folders, while TearDown
  // takes off just one component to find the run's folder.
  for (char& c : name)
    if (c == '/') c = '_';
  // The machine a test starts on: no windows, no pending events, no injected memory failure.
  TLMem_FailAllocation(0);
  TLMem_FailAllAllocations(false);
  TLEvt_Reset();
  TLWin_DisposeAll();
  fRoot = ::testing::TempDir() + "tavlin-" + std::to_string(getpid()) + "/" + name;
  RemoveTree(fRoot);
  ASSERT_TRUE(host.SetRoot(fRoot)) << "cannot make " << fRoot;
  fRoot = host.Root();
  Configure(host);
  ASSERT_TRUE(LoadPlugin(host));
  if (InitialiseOnSetUp()) host.Init();
}

void CHostTest::TearDown() {
  // gtest runs TearDown even when SetUp stopped at a failed assertion, so the host may not be
  // initialised here.
  if (host.IsInitialised()) host.Shutdown();
  if (!fAllowProblems) {
    for (const std::string& p : host.Problems()) ADD_FAILURE() << "host noticed: " << p;
  }
  RemoveTree(fRoot);
  rmdir(fRoot.substr(0, fRoot.find_last_of('/')).c_str());  // the run's folder, once empty
}

long CHostTest::Call(const std::string& command, std::initializer_list<tlhost::CArg> args) {
  long r = host.Call(command, args);
  if (!host.CallProblem().empty()) ADD_FAILURE() << host.CallProblem();
  return r;
}

void CHostTest::Run4D(const std::string& statements) {
  if (host.Execute(statements) != 0) ADD_FAILURE() << host.StatementError();
}

}  // namespace tltest
