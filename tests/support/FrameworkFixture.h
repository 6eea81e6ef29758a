// The fixture of the framework's own tests against the host stand-in, in one process: no bundle
// is loaded (a test may give the host an entry point of its own), and the framework linked into
// the test binary is bound to the host directly, as FourD::Init binds it: the host's version
// word and program flags, both callback entries. What the test changed of the binding is put
// back at its end. A test that needs a resource file as the plug-in's own (forms, dialogs,
// titles) opens it with UsePluginResFile.
//
// Header only: each test binary links the system library it needs (framework and toolbox, or
// the whole system) and this compiles against it.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "FourD.h"
#include "HostFixture.h"
#include "PluginResFile.h"

namespace tltest {

class CFrameworkTest : public CHostTest {
 public:
  // The callback entries the framework is bound to: each hands the block to the current host.
  static void ToHost(int32_t selector, ParameterBlock* block) {
    tlhost::CHost::Current()->ClassicCall(selector, block);
  }
  static void ToHost11(int32_t selector, FDEngineBlock* block) {
    tlhost::CHost::Current()->EngineCall(selector, block);
  }

 protected:
  bool LoadPlugin(tlhost::CHost&) override { return true; }
  bool InitialiseOnSetUp() const override { return false; }
  void SetUp() override {
    fSavedVersion = FourD::fVersion;
    fSavedProgramInfo = FourD::fProgramInfo;
    CHostTest::SetUp();
    FourD::fVersion = host.Version();
    FourD::fProgramInfo = host.ProgramFlags();
    FourD::fCallBackAddress = &ToHost;
    FourD::fCallBack11Address = &ToHost11;
  }
  void TearDown() override {
    fPluginResFile.reset();
    FourD::fCallBackAddress = nullptr;
    FourD::fCallBack11Address = nullptr;
    FourD::fProgramInfo = fSavedProgramInfo;
    FourD::fVersion = fSavedVersion;
    CHostTest::TearDown();
  }

  // Opens a resource file read-only as the plug-in's own (FourD::fPackageResFile) until the
  // test ends; a file that does not open fails the test.
  void UsePluginResFile(const std::string& path) {
    fPluginResFile.emplace(path);
    ASSERT_GT(fPluginResFile->File(), 0) << path;
  }
  short PluginResFile() const { return fPluginResFile ? fPluginResFile->File() : -1; }

  tlhost::CForms& forms() { return tlhost::Forms(host); }

 private:
  decltype(FourD::fVersion) fSavedVersion = 0;
  decltype(FourD::fProgramInfo) fSavedProgramInfo = 0;
  std::optional<SPluginResFile> fPluginResFile;
};

}  // namespace tltest
