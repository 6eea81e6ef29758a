// A graphics importer's image decoded into a new graphics world, and the importer viewers, which
// show each image in a window and wait for the person's click.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "ComponentUtils.h"
#include "Files.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QDOffscreen.h"
#include "QuickTimeTesting.h"
#include "TLCalls.h"

namespace {

class ImporterViewers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EnterMovies(), noErr);
    TLEvt_Reset();
    TLCalls_Reset();
    fWindows = TLWin_Count();
    fLive = TLQT_LiveComponentInstances();
  }
  void TearDown() override {
    for (GraphicsImportComponent importer : fImporters) CloseComponent(importer);
    EXPECT_EQ(TLWin_Count(), fWindows);
    EXPECT_EQ(TLQT_LiveComponentInstances(), fLive);
    TLEvt_Reset();
  }
  static std::string Fixture(const char* name) { return std::string(TL_IMAGE_FILES) + "/" + name; }
  GraphicsImportComponent Importer(const char* name) {
    FSSpec theSpec;
    EXPECT_EQ(TLFS_MakeFSSpecFromPath(Fixture(name).c_str(), &theSpec), noErr);
    GraphicsImportComponent importer = nullptr;
    EXPECT_EQ(GetGraphicsImporterForFile(&theSpec, &importer), noErr);
    fImporters.push_back(importer);
    return importer;
  }
  // The person clicks (presses and releases the button) this many times.
  static void QueueClicks(int clicks) {
    std::vector<Boolean> states;
    for (int i = 0; i < clicks; ++i) states.insert(states.end(), {true, false});
    TLEvt_QueueButtonStates(states.data(), long(states.size()));
  }
  std::vector<GraphicsImportComponent> fImporters;
  long fWindows = 0, fLive = 0;
};

// The world has the image's natural bounds and holds its pixels as the codec decodes them; a
// format without a codec answers its error and leaves no world.
TEST_F(ImporterViewers, DecodesIntoANewWorldOfTheNaturalBounds) {
  struct Case {
    const char* file;
    OSErr err;
    int tolerance;  // per channel, against ImageMagick's decoding
  } cases[] = {
      {"rgb.png", noErr, 0},
      {"photo.jpg", noErr, 12},
      {"rgb24.bmp", noCodecErr, 0},  // 'WRLE': no decompressor of that type
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GraphicsImportComponent importer = Importer(c.file);
    GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
    ASSERT_EQ(DrawIntoAndGetGWorldFromGraphicsImporter(importer, &world), c.err);
    if (c.err != noErr) {
      EXPECT_EQ(world, nullptr);
      continue;
    }
    ASSERT_NE(world, nullptr);
    PixMapHandle pm = GetGWorldPixMap(world);
    Rect bounds = (**pm).bounds;
    EXPECT_EQ(bounds.right - bounds.left, 13);
    EXPECT_EQ(bounds.bottom - bounds.top, 9);
    ASSERT_TRUE(LockPixels(pm));
    std::ifstream in(Fixture(c.file) + ".rgba", std::ios::binary);
    std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(expected.size(), 13u * 9u * 4u);
    const long rowBytes = QTGetPixMapHandleRowBytes(pm);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    int worst = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x)
        for (int ch = 0; ch < 3; ++ch) {
          const int got = base[y * rowBytes + x * 4 + 1 + ch];  // A R G B
          const int want = UInt8(expected[size_t((y * 13 + x) * 4 + ch)]);
          worst = std::max(worst, abs(got - want));
        }
    EXPECT_LE(worst, c.tolerance);
    UnlockPixels(pm);
    DisposeGWorld(world);
  }
  GWorldPtr world = nullptr;
  EXPECT_EQ(DrawIntoAndGetGWorldFromGraphicsImporter(nullptr, &world), paramErr);
  EXPECT_EQ(DrawIntoAndGetGWorldFromGraphicsImporter(fImporters.front(), nullptr), paramErr);
}

// Mode 1 shows every page in turn, one click each, and puts the importer's image back; the option
// key held stops after the first page; any other mode shows the current image once.
TEST_F(ImporterViewers, ViewerShowsEveryImageAndPutsTheIndexBack) {
  GraphicsImportComponent importer = Importer("pages.tif");
  ASSERT_EQ(GraphicsImportSetImageIndex(importer, 2), noErr);
  MatrixRecord matrix;
  SetIdentityMatrix(&matrix);
  ScaleMatrix(&matrix, 2L << 16, 2L << 16, 0, 0);
  ASSERT_EQ(GraphicsImportSetMatrix(importer, &matrix), noErr);
  struct Case {
    short mode;
    bool option;
    int clicks;
  } cases[] = {{1, false, 3}, {1, true, 1}, {0, false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TLCalls_Reset();
    TLEvt_ClearKeys();
    if (c.option) TLEvt_SetKey(58, true);
    QueueClicks(c.clicks);
    ViewGraphicsImportDraw(importer, c.mode);
    EXPECT_EQ(TLCalls_Count("QDFlushPortBuffer"), c.clicks);
    EXPECT_EQ(Button(), false);  // every click queued was waited for, and no more
    unsigned long index = 0;
    EXPECT_EQ(GraphicsImportGetImageIndex(importer, &index), noErr);
    EXPECT_EQ(index, 2u);
    MatrixRecord after;
    EXPECT_EQ(GraphicsImportGetMatrix(importer, &after), noErr);
    EXPECT_EQ(memcmp(&after, &matrix, sizeof matrix), 0);
  }
  TLEvt_ClearKeys();
}

// ShowOneFrame sizes the window to the image, shows it when asked, and draws; CheckImageFile
// shows a valid image once.
TEST_F(ImporterViewers, OneFrameSizesTheWindow) {
  GraphicsImportComponent importer = Importer("pages.tif");
  Rect bounds = {100, 100, 130, 130};
  WindowRef window = NewCWindow(nullptr, &bounds, nullptr, false, 0, reinterpret_cast<WindowRef>(-1), false, 0);
  ASSERT_NE(window, nullptr);
  for (unsigned long page = 1; page <= 3; ++page) {
    EXPECT_EQ(ShowOneFrame(importer, window, page, page == 3), noErr);
    Rect natural, port;
    GraphicsImportGetNaturalBounds(importer, &natural);
    GetWindowPortBounds(window, &port);
    EXPECT_EQ(port.right - port.left, natural.right - natural.left);
    EXPECT_EQ(port.bottom - port.top, natural.bottom - natural.top);
    EXPECT_EQ(IsWindowVisible(window), page == 3);
  }
  EXPECT_NE(ShowOneFrame(importer, window, 9, true), noErr);  // no such page
  EXPECT_EQ(ShowOneFrame(nullptr, window, 1, true), paramErr);
  DisposeWindow(window);

  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(Fixture("rgb.png").c_str(), &theSpec), noErr);
  TLCalls_Reset();
  QueueClicks(1);
  CheckImageFile(&theSpec, 0);
  EXPECT_EQ(TLCalls_Count("QDFlushPortBuffer"), 1);
  EXPECT_EQ(Button(), false);
}

// The decompressor viewer: every image through the codec in either mode; other modes refused.
TEST_F(ImporterViewers, DecompressorViewerDecodesEachImage) {
  GraphicsImportComponent importer = Importer("photo.jpg");
  for (short mode = 0; mode <= 1; ++mode) {
    SCOPED_TRACE(mode);
    TLCalls_Reset();
    QueueClicks(1);
    EXPECT_EQ(ViewImageUsingDecompressor(importer, nullptr, mode), noErr);
    EXPECT_EQ(TLCalls_Count("QDFlushPortBuffer"), 1);
    EXPECT_EQ(Button(), false);
  }
  EXPECT_EQ(ViewImageUsingDecompressor(importer, nullptr, 2), paramErr);
  EXPECT_EQ(ViewImageUsingDecompressor(Importer("rgb24.bmp"), nullptr, 0), noCodecErr);
  EXPECT_EQ(ViewImageUsingDecompressor(nullptr, nullptr, 0), paramErr);
}

}  // namespace
