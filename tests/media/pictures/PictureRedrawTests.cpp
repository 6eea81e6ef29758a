// The redrawing of QuickTime pictures into plain pictures of pixels, on the system library.
#include <gtest/gtest.h>

#include "GWorlds.h"
#include "ImagingTestSupport.h"
#include "ImporterFactory.h"
#include "LeakGuard.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "MoviePictures.h"
#include "ScopeGuards.h"

namespace {

// A picture recording the JPEG fixture drawn as a compressed image (opcode 0x8200).
PicHandle CompressedPicture() {
  const imtest::Bytes jpeg = imtest::ReadFile(imtest::ImagePath("colour.jpg"));
  ImageDescriptionHandle desc = imtest::NewDescription('jpeg', 64, 48);
  (**desc).dataSize = long(jpeg.size());
  // The JPEG bytes go into a handle of their own, sized to the file, and dataSize in the
  // description holds the same count.
  Handle data = NewHandle(Size(jpeg.size()));
  memcpy(*data, jpeg.data(), jpeg.size());
  // DecompressImage is given a bare pointer into this block, so the block is locked: allocations
  // made while recording could otherwise move it.
  HLock(data);
  imtest::CWorld world(64, 48);
  tltest::SCurrentGWorld current(world.World());
  // The frame is in the order top, left, bottom, right, so 48 high and 64 wide. The two
  // resolutions are Fixed: 0x0048 in the upper half is 72, giving 72 dpi.
  OpenCPicParams params = {{0, 0, 48, 64}, 0x00480000, 0x00480000, -2, 0, 0};
  PicHandle picture = OpenCPicture(&params);
  const Rect all = {0, 0, 48, 64};
  // Recording captures what is drawn into the current port, so the destination is the pixel map of
  // the world made current above.
  EXPECT_EQ(DecompressImage(*data, desc, world.PixMap(), nullptr, &all, srcCopy, nullptr), noErr);
  ClosePicture();
  DisposeHandle(data);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  return picture;
}

imtest::Bytes Played(PicHandle picture) {
  imtest::CWorld world(64, 48);
  // The background is the same for every call, so pixels the picture leaves uncovered compare
  // equal between two pictures.
  world.Fill(0xFF123456);
  const Rect onto = {0, 0, 48, 64};
  tltest::SCurrentGWorld current(world.World());
  DrawPicture(picture, &onto);
  return world.ARGB();
}

bool HoldsOpcode(PicHandle picture, UInt16 opcode) {
  const UInt8* b = reinterpret_cast<const UInt8*>(*picture);
  const Size size = GetHandleSize(reinterpret_cast<Handle>(picture));
  // The scan starts at 10, past the 2-byte size and the 8-byte frame, and goes by whole words, as
  // opcodes are word-aligned. For 0x8200 it looks for the bytes 82 and 00.
  for (Size i = 10; i + 1 < size; i += 2)
    if (b[i] == (opcode >> 8) && b[i + 1] == (opcode & 0xFF)) return true;
  return false;
}

class PictureRedraw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SQTMLWMgrPortSetter port; }
  void SetUp() override {
    // The factory is set up before the guard is armed and taken down after its check, so what the
    // factory itself holds does not count as a leak.
    CImporterFactory::InitFactory();
    fLeaks.Arm();
  }
  void TearDown() override {
    fLeaks.Check();
    CImporterFactory::DeinitFactory();
  }
  tltest::SLeakGuard fLeaks;
};

TEST_F(PictureRedraw, CompressedImagesBecomePixelsThatLookTheSame) {
  PicHandle picture = CompressedPicture();
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(HoldsOpcode(picture, 0x8200));
  // The pixels are taken now because a successful redraw disposes of the old picture; only the new
  // one is left to free at the end.
  const imtest::Bytes before = Played(picture);
  PicHandle redrawn = picture;
  ASSERT_EQ(DecompressQTMLPict(&redrawn), noErr);
  EXPECT_NE(redrawn, picture) << "a new picture replaces the old one";
  EXPECT_FALSE(HoldsOpcode(redrawn, 0x8200));
  EXPECT_LE(imtest::Difference(Played(redrawn), before).fMax, 2);
  DisposeHandle(reinterpret_cast<Handle>(redrawn));
}

TEST_F(PictureRedraw, NoPictureOrAnEmptyFrame) {
  EXPECT_EQ(DecompressQTMLPict(nullptr), paramErr);
  PicHandle none = nullptr;
  EXPECT_EQ(DecompressQTMLPict(&none), paramErr);
  // Frames (top, left, bottom, right) that are empty or inverted are handed on as they are.
  const short frames[][4] = {{0, 0, 0, 5}, {0, 5, 5, 5}, {9, 0, 3, 5}, {0, 7, 5, 2}};
  for (const auto& f : frames) {
    PicHandle picture = reinterpret_cast<PicHandle>(NewHandleClear(12));
    UInt8* b = reinterpret_cast<UInt8*>(*picture);
    // The frame is written big-endian from byte 2 on: top at 2, left at 4, bottom at 6, right at
    // 8. A top of 9 becomes the bytes 0 and 9.
    for (int i = 0; i < 4; i++) b[2 + 2 * i] = UInt8(f[i] >> 8), b[3 + 2 * i] = UInt8(f[i]);
    PicHandle same = picture;
    EXPECT_EQ(DecompressQTMLPict(&same), noErr);
    EXPECT_EQ(same, picture);
    DisposeHandle(reinterpret_cast<Handle>(picture));
  }
}

TEST_F(PictureRedraw, UnderFailingAllocationsThePictureIsKeptOrReplacedWhole) {
  PicHandle original = CompressedPicture();
  const imtest::Bytes before = Played(original);
  // Each round lets a later allocation fail, until the redraw gets through and the loop ends.
  for (long n = 1; n < 60; n++) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    const long handles = TLMem_LiveHandles();
    PicHandle picture = original;
    TLMem_FailAllocation(n);
    const OSErr err = DecompressQTMLPict(&picture);
    // Failing is switched off before the checks, which allocate worlds of their own.
    TLMem_FailAllocation(0);
    if (err != noErr) {
      EXPECT_EQ(picture, original) << "kept on an error";
      EXPECT_EQ(TLMem_LiveHandles(), handles);
      continue;
    }
    EXPECT_LE(imtest::Difference(Played(picture), before).fMax, 2);
    // The count is unchanged on success too: one picture went and one came.
    EXPECT_EQ(TLMem_LiveHandles(), handles);
    DisposeHandle(reinterpret_cast<Handle>(picture));
    // The successful call used up the old picture, so a fresh one is made for the disposal after
    // the loop.
    original = CompressedPicture();
    break;
  }
  DisposeHandle(reinterpret_cast<Handle>(original));
}

}  // namespace
