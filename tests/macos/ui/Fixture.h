// Shared by the headless Toolbox tests: a fixture that starts every test from a clean Toolbox
// and checks that it leaves no handle, window or event object behind, and helpers that compile
// resource descriptions with tavlin-rez.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CarbonEvents.h"
#include "Dialogs.h"
#include "Events.h"
#include "LeakGuard.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "QuickDraw.h"
#include "Resources.h"
#include "ScratchFiles.h"
#include "TLCalls.h"
#include "Windows.h"

namespace tltest {

// The build folder: the test programs live in its bin/.
inline std::string BuildDir() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string exe(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  exe = exe.substr(0, exe.find_last_of('/'));   // bin
  return exe.substr(0, exe.find_last_of('/'));  // the build folder
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string P(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A Pascal string for the duration of an expression.
struct PStr {
  explicit PStr(const std::string& s) {
    fBytes[0] = static_cast<unsigned char>(s.size());
    for (size_t i = 0; i < s.size() && i < 255; ++i) fBytes[i + 1] = static_cast<unsigned char>(s[i]);
  }
  operator ConstStr255Param() const { return fBytes; }
  Str255 fBytes{};
};

class CToolboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fDir.empty());
    ResetAll();
    fLeaks.Arm();
  }
  void TearDown() override {
    ResetAll();
    fLeaks.Check();
    EXPECT_EQ(TLEvt_LiveEventRefs(), 0) << "event objects left behind";
    EXPECT_EQ(TLWin_Count(), 0);
  }
  static void ResetAll() {
    TLWin_DisposeAll();
    TLRes_CloseAll();
    TLEvt_Reset();
    TLDlg_Reset();
    TLAlert_Reset();
    TLQD_Reset();
    TLCalls_Reset();
    TLMem_FailAllocation(0);
  }

  // Compiles a description into a file of the test folder; answers tavlin-rez's exit status and
  // puts its messages in `messages`.
  int Compile(const std::string& text, const std::string& name, std::string* messages = nullptr) {
    const std::string source = fDir + "/" + name + ".r";
    WriteFile(source, text);
    const std::string log = fDir + "/" + name + ".log";
    const std::string command = "'" + BuildDir() + "/bin/tavlin-rez' -o '" + Path(name) + "' '" + source +
                                "' 2> '" + log + "'";
    const int status = std::system(command.c_str());
    if (messages) *messages = ReadFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Path(const std::string& name) const { return fDir + "/" + name + ".rsrc"; }

  // Compiles and opens a description; answers the file's reference.
  ResFileRefNum Open(const std::string& text, const std::string& name, SInt8 permission = fsRdPerm) {
    EXPECT_EQ(Compile(text, name), 0);
    const ResFileRefNum ref = TLRes_OpenPath(Path(name).c_str(), permission);
    EXPECT_GT(ref, 0) << "ResError " << ResError();
    return ref;
  }

  static std::string Bytes(Handle h) { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }

  CScratchFolder fScratch;
  const std::string fDir = fScratch.Path();
  SLeakGuard fLeaks;
};

}  // namespace tltest
