// The fixture of the importer tests: the factory started and stopped around each test, and what a
// test leaves behind (handles, pointers, component instances) checked at its end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GraphicsTestSupport.h"
#include "Importer.h"
#include "ImporterFactory.h"
#include "PictureBridge.h"
#include "ScopeGuards.h"
#include "Gestalt.h"
#include "SystemUtils.h"

namespace imptest {

using namespace gitest;

class CImporterTest : public CGraphicsTest {
 protected:
  // The colour window-manager port the openers make current is made once, on first use.
  static void SetUpTestSuite() { SQTMLWMgrPortSetter port; }

  void SetUp() override {
    CGraphicsTest::SetUp();
    // The QuickTime version the start-up would have read.
    long version = 0;
    if (Gestalt('qtim', &version) == noErr) gQuickTimeVersion = UInt32(version);
    CImporterFactory::InitFactory();
  }
  void TearDown() override {
    CImporterFactory::DeinitFactory();
    CGraphicsTest::TearDown();
  }

  // An importer object for a fixture file (destroyed by the factory at the latest).
  CImporter* OpenObject(const std::string& name) {
    FSSpec theSpec = SpecOf(FixturePath(name));
    CImporter* importer = nullptr;
    EXPECT_EQ(CImporterFactory::NewImporterForFile(&theSpec, &importer), noErr) << name;
    return importer;
  }

  // The fixture's bytes after its 512-byte PICT file header, as a picture handle.
  static PicHandle PictureOf(const std::string& name) {
    Bytes bytes = ReadBytes(FixturePath(name));
    bytes.erase(bytes.begin(), bytes.begin() + kPictFileHeaderSize);
    return reinterpret_cast<PicHandle>(HandleOf(bytes));
  }
};

}  // namespace imptest
