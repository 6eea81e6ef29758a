// The image importer's thumbnails: pictures scaled into a box (with and without a background),
// buffers fitted straight by JPEG importers and through a full-size buffer by the others.
#include <gtest/gtest.h>

#include "ImporterTestSupport.h"
#include "Offscreen.h"

namespace {

using namespace imptest;

class ImporterThumbnails : public CImporterTest {};

// Width and height of a picture's frame.
std::pair<int, int> FrameSize(PicHandle picture) {
  // A picture starts with a two-byte size, then its frame as top, left, bottom and right, so these
  // words sit at offsets 2, 4, 6 and 8.
  const Bytes b = BytesOf(reinterpret_cast<Handle>(picture));
  // Joins two bytes, high one first, and narrows to short so that a negative coordinate keeps its
  // sign.
  auto word = [&](size_t at) { return short(UInt16(b[at] << 8 | b[at + 1])); };
  return {word(8) - word(4), word(6) - word(2)};
}

std::pair<int, int> SizeOf(COffscreen* o) {
  Rect r;
  GetPortBounds(o->GetGWorldPtr(), &r);
  return {r.right - r.left, r.bottom - r.top};
}

TEST_F(ImporterThumbnails, PicturesScaledIntoTheBoxNeverEnlarged) {
  CImporter* importer = OpenObject("rgb.png");  // 13 x 9
  const RGBColor grey = {0x8000, 0x8000, 0x8000};
  const struct {
    short width, height;
    bool background;
    // The 13 x 9 image in a 6 x 6 box scales by 6/13, and 9 * 6/13 = 4.15 gives a height of 4.
    // With a background the frame is the whole box, even when the image is smaller than it.
    std::pair<int, int> size;
  } cases[] = {{6, 6, false, {6, 4}}, {6, 6, true, {6, 6}}, {100, 100, false, {13, 9}}, {100, 50, true, {100, 50}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.background ? " on a background" : ""));
    PicHandle picture = nullptr;
    ASSERT_EQ(importer->GetThumbnail(&picture, c.width, c.height, 0, c.background ? &grey : nullptr, nullptr), noErr);
    EXPECT_EQ(FrameSize(picture), c.size);
    DisposeHandle(reinterpret_cast<Handle>(picture));
  }
  PicHandle picture = nullptr;
  EXPECT_EQ(importer->GetThumbnail(&picture, -1, 5, 0, nullptr, nullptr), paramErr);
  EXPECT_EQ(importer->GetThumbnail(&picture, 0, 5, 0, nullptr, nullptr), paramErr) << "an empty box";
  EXPECT_EQ(importer->GetThumbnail(&picture, 5, 5, 3, nullptr, nullptr), cDepthErr);
  EXPECT_EQ(picture, nullptr);
  // The importer's geometry is as it was.
  Rect bounds{};
  EXPECT_EQ(importer->GetBounds(&bounds), noErr);
  EXPECT_EQ(bounds.right, 13);
  EXPECT_EQ(bounds.bottom, 9);
  CImporterFactory::DestroyImporter(importer);
}

TEST_F(ImporterThumbnails, BuffersFittedStraightOrThroughTheFullImage) {
  const struct {
    const char* file;
    short width, height;
    std::pair<int, int> size;
  } cases[] = {{"photo.jpg", 6, 6, {6, 4}}, {"pages.tif", 5, 5, {5, 4}}, {"rgb.png", 26, 18, {13, 9}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CImporter* importer = OpenObject(c.file);
    COffscreen* thumb = nullptr;
    ASSERT_EQ(importer->CreateThumbnail(&thumb, c.width, c.height, 0, 0), noErr);
    EXPECT_EQ(SizeOf(thumb), c.size);
    delete thumb;
    PicHandle picture = nullptr;
    ASSERT_EQ(importer->CreateThumbnailPict(&picture, c.width, c.height, 32, codecHighQuality), noErr);
    EXPECT_EQ(FrameSize(picture), c.size);
    DisposeHandle(reinterpret_cast<Handle>(picture));
    // The pointer still holds the address of the buffer deleted above, so the null check two lines
    // on proves that a refused call clears it.
    EXPECT_EQ(importer->CreateThumbnail(&thumb, -1, 4, 0, 0), paramErr);
    EXPECT_EQ(importer->CreateThumbnail(&thumb, 4, 4, 41, 0), cDepthErr);
    EXPECT_EQ(thumb, nullptr);
    CImporterFactory::DestroyImporter(importer);
  }
  // The colours survive the fitting: a thumbnail of a red image is red.
  CImporter* tiff = OpenObject("pages.tif");  // page 1: red
  COffscreen* thumb = nullptr;
  // Asks for 32 bits because GetPixelValues reads the result, and it refuses an 8-bit buffer.
  ASSERT_EQ(tiff->CreateThumbnail(&thumb, 3, 3, 32, 0), noErr);
  unsigned long value = 0;
  // Samples one pixel at (1, 1), the middle column of a thumbnail at most 3 pixels wide.
  ASSERT_EQ(thumb->GetPixelValues(1, 1, 1, 1, &value), noErr);
  EXPECT_EQ(value, 0xFF0000u);
  delete thumb;
  CImporterFactory::DestroyImporter(tiff);
}

}  // namespace
