// The fixture of the importer tests: the factory started and stopped around each test, and what a
// test leaves behind (handles, pointers, component instances) checked at its end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "GraphicsTestSupport.h"
#include "Importer.h"
#include "ImporterFactory.h"
#include "PictFixtures.h"
#include "PictureBridge.h"
#include "ComponentCatalogues.h"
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
  // The shut-down's order: the factory, then the component catalogues (which exports build).
  void TearDown() override {
    CImporterFactory::DeinitFactory();
    QTUtils_Deinit();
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

// A PICT of one 2 x 3 PackBitsRect of 8 bits whose colour table carries the seed.
inline Bytes IndexedPict(UInt32 seed, int entries) {
  std::vector<std::vector<int>> table;
  for (int i = 0; i < entries; i++) {
    const int grey = 65535 - i * 65535 / (entries - 1);
    table.push_back({i, grey, grey, grey});
  }
  CPictBuilder b;
  b.HeaderV2();
  b.Word(0x0098).PixMap(0x8000 | 4, 2, 3, 0, 0, 8, 1, 8).ColorTable(seed, 0, table);
  b.Rect4(0, 0, 2, 3).Rect4(0, 0, 2, 3).Word(0).Fill(8, 5).Word(0x00FF);
  return b.fBytes;
}

}  // namespace imptest
