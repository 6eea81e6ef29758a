// Regions between the host layer and QuickTime for Windows through GDI regions, each side
// refusing the other's, and pictures from the "QT_PICT" clipboard format or the host's scrap.
#include <gtest/gtest.h>

#include <string.h>

#include "ASIHostLayer.h"
#include "CrossingFixture.h"
#include "MacMemory.h"
#include "QDOffscreen.h"
#include "QTMLWindows.h"
#include "Scrap.h"
#include "WinRegions.h"

namespace {

using Rects = std::vector<std::array<int, 4>>;

const Rects kThree = {{10, 10, 30, 20}, {25, 15, 60, 40}, {0, 50, 5, 52}};

// A host region equal to a GDI region, checked by GDI itself.
void ExpectSameAsGdi(RgnHandle host, void* gdi) {
  void* back = ASIHostRgnToHRGN(host);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(tlwintest::GdiEqual(back, gdi));
  tlwintest::DeleteGdi(back);
}

TEST(Regions, GdiRegionOfThreeRectanglesBecomesTheirUnion) {
  void* gdi = tlwintest::GdiRegionOf(kThree);
  RgnHandle host = tlwin::HRGNToASIRgn(gdi);
  ASSERT_NE(host, nullptr);
  EXPECT_FALSE(TLWin_IsQuickTimeHandle(reinterpret_cast<Handle>(host)));
  Rect box;
  GetRegionBounds(host, &box);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.top, 10);
  EXPECT_EQ(box.right, 60);
  EXPECT_EQ(box.bottom, 52);
  struct {
    short h, v;
    bool in;
  } const kPoints[] = {{12, 12, true}, {40, 30, true}, {2, 51, true}, {40, 12, false}, {12, 30, false}, {6, 51, false}};
  for (const auto& p : kPoints) EXPECT_EQ(PtInRgn(Point{p.v, p.h}, host), p.in) << p.h << "," << p.v;
  ExpectSameAsGdi(host, gdi);
  DisposeRgn(host);
  tlwintest::DeleteGdi(gdi);
  EXPECT_EQ(tlwin::HRGNToASIRgn(nullptr), nullptr);
}

// Shapes whose scanlines add and drop edges in every way: a ring (a hole), touching spans, bands
// with a gap between them, one rectangle, nothing.
TEST(Regions, ShapesSurviveTheTripThroughAHostRegion) {
  const Rects kShapes[] = {
      {{0, 0, 40, 5}, {0, 5, 5, 25}, {35, 5, 40, 25}, {0, 25, 40, 30}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 5, 30, 15}},
      {{0, 0, 10, 10}, {0, 20, 10, 30}, {-30000, 40, 30000, 41}},
      {{3, 4, 5, 6}},
      {},
  };
  for (const Rects& shape : kShapes) {
    void* gdi = tlwintest::GdiRegionOf(shape);
    RgnHandle host = tlwin::HRGNToASIRgn(gdi);
    ASSERT_NE(host, nullptr) << shape.size();
    ExpectSameAsGdi(host, gdi);
    DisposeRgn(host);
    tlwintest::DeleteGdi(gdi);
  }
}

TEST(Regions, HostRegionCrossesToQuickTimeAndBack) {
  void* gdi = tlwintest::GdiRegionOf(kThree);
  RgnHandle host = tlwin::HRGNToASIRgn(gdi);
  const long before = TLWin_QuickTimeHandleCount();
  RgnHandle qt = nullptr;
  tlwin::ASIRgnToQTMLRgn(host, &qt);
  ASSERT_NE(qt, nullptr);
  EXPECT_TRUE(TLWin_IsQuickTimeHandle(reinterpret_cast<Handle>(qt)));
  // A second conversion disposes of the first QuickTime region through QuickTime.
  RgnHandle first = qt;
  tlwin::ASIRgnToQTMLRgn(host, &qt);
  EXPECT_FALSE(TLMem_IsHandle(reinterpret_cast<Handle>(first)));
  EXPECT_EQ(TLWin_QuickTimeHandleCount(), before + 1);
  RgnHandle back = reinterpret_cast<RgnHandle>(1);
  tlwin::QTMLRgnToASIRgn(qt, &back);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(TLWin_IsQuickTimeHandle(reinterpret_cast<Handle>(back)));
  EXPECT_TRUE(EqualRgn(back, host));
  ExpectSameAsGdi(back, gdi);
  QTMLWin_DisposeRgn(qt);
  EXPECT_EQ(TLWin_QuickTimeHandleCount(), before);
  DisposeRgn(back);
  DisposeRgn(host);
  tlwintest::DeleteGdi(gdi);
}

TEST(Regions, EachSideRefusesTheOthersRegions) {
  RgnHandle host = NewRgn();
  SetRectRgn(host, 0, 0, 10, 10);
  RgnHandle qt = QTMLWin_NewRgn();
  SetRectRgn(qt, 0, 0, 10, 10);
  EXPECT_EQ(ASIHostRgnToHRGN(qt), nullptr);
  EXPECT_EQ(QTMLWin_RgnToHRGN(host), nullptr);
  long offset = 0;
  EXPECT_EQ(GetScrap(reinterpret_cast<Handle>(qt), 'TEXT', &offset), memWZErr);  // no host handle
  QTMLWin_DisposeRgn(host);  // not QuickTime's: left alone
  EXPECT_TRUE(TLMem_IsHandle(reinterpret_cast<Handle>(host)));
  // Converting with the kinds swapped gives nothing, and the caller's region is still cleared.
  RgnHandle out = reinterpret_cast<RgnHandle>(1);
  tlwin::QTMLRgnToASIRgn(host, &out);
  EXPECT_EQ(out, nullptr);
  RgnHandle qtOut = nullptr;
  tlwin::ASIRgnToQTMLRgn(qt, &qtOut);
  EXPECT_EQ(qtOut, nullptr);
  QTMLWin_DisposeRgn(qt);
  DisposeRgn(host);
}

// ---- pictures ----

std::string Picture100() {
  std::string bytes(100, '\0');
  const unsigned char header[10] = {0x00, 0x64, 0x00, 0x01, 0x00, 0x02, 0x00, 0x30, 0x00, 0x40};
  memcpy(&bytes[0], header, 10);
  for (size_t i = 10; i < bytes.size(); ++i) bytes[i] = char(i);
  return bytes;
}

TEST(Clip, QTPictBecomesAHostPictureWithSwappedHeaderAndTrailer) {
  const std::string bytes = Picture100();
  tlwintest::PutQTPict(bytes);
  EXPECT_EQ(tlwin::GetFromClip('PICT', nullptr), noErr);  // there is one; nothing is read
  Handle h = nullptr;
  ASSERT_EQ(tlwin::GetFromClip('PICT', &h), noErr);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(TLWin_IsQuickTimeHandle(h));  // a host handle
  ASSERT_EQ(GetHandleSize(h), 106);
  std::string expected = bytes;
  for (size_t i = 0; i < 10; i += 2) std::swap(expected[i], expected[i + 1]);
  expected.append(6, '\0');
  EXPECT_EQ(std::string(*h, 106), expected);
  DisposeHandle(h);
  // Data too short to hold the header is no picture (never a swap past its end).
  tlwintest::PutQTPict("abc");
  h = reinterpret_cast<Handle>(1);
  EXPECT_EQ(tlwin::GetFromClip('PICT', &h), noTypeErr);
  EXPECT_EQ(h, nullptr);
  tlwintest::EmptyClip();
}

TEST(Clip, HostScrapPictureIsDrawnAndRecordedAgain) {
  tlwintest::EmptyClip();
  // A host picture of a 20x10 frame away from the origin.
  GWorldPtr world = nullptr;
  Rect frame = {5, 7, 15, 27};
  ASSERT_EQ(NewGWorld(&world, 32, &frame, nullptr, nullptr, 0), noErr);
  CGrafPtr oldPort;
  GDHandle oldDevice;
  GetGWorld(&oldPort, &oldDevice);
  SetGWorld(world, nullptr);
  OpenCPicParams header = {frame, 72L << 16, 72L << 16, -2, 0, 0};
  PicHandle source = OpenCPicture(&header);
  PaintRect(&frame);
  ClosePicture();
  SetGWorld(oldPort, oldDevice);
  DisposeGWorld(world);
  ASSERT_NE(source, nullptr);
  ScrapRef scrap;
  ClearCurrentScrap();
  GetCurrentScrap(&scrap);
  HLock(reinterpret_cast<Handle>(source));
  ASSERT_EQ(PutScrapFlavor(scrap, 'PICT', 0, GetHandleSize(reinterpret_cast<Handle>(source)), *source), noErr);
  ASSERT_EQ(PutScrapFlavor(scrap, 'TEXT', 0, 5, "hello"), noErr);
  KillPicture(source);

  Handle h = nullptr;
  ASSERT_EQ(tlwin::GetFromClip('PICT', &h), noErr);
  ASSERT_NE(h, nullptr);
  PicHandle picture = reinterpret_cast<PicHandle>(h);
  Rect got = (**picture).picFrame;  // big-endian, as in the data
  for (short* word : {&got.top, &got.left, &got.bottom, &got.right}) ASISwapWordInPlace(reinterpret_cast<UInt16*>(word));
  EXPECT_EQ(got.left, 0);
  EXPECT_EQ(got.top, 0);
  EXPECT_EQ(got.right, 20);
  EXPECT_EQ(got.bottom, 10);
  // Played back, it holds the source's pixels: black where the source painted.
  Rect local = {0, 0, 10, 20};
  ASSERT_EQ(NewGWorld(&world, 32, &local, nullptr, nullptr, 0), noErr);
  SetGWorld(world, nullptr);
  EraseRect(&local);
  DrawPicture(picture, &local);
  SetGWorld(oldPort, oldDevice);
  PixMapHandle pixels = GetGWorldPixMap(world);
  LockPixels(pixels);
  const unsigned char* pixel =
      reinterpret_cast<const unsigned char*>(GetPixBaseAddr(pixels)) + 5 * GetPixRowBytes(pixels) + 5 * 4;
  EXPECT_EQ(pixel[1] | pixel[2] | pixel[3], 0);
  UnlockPixels(pixels);
  DisposeGWorld(world);
  const Size size = GetHandleSize(h);
  ASSERT_GT(size, 16);
  EXPECT_EQ(std::string(*h + size - 6, 6), std::string(6, '\0'));  // the host picture trailer
  DisposeHandle(h);

  ASSERT_EQ(tlwin::GetFromClip('TEXT', &h), noErr);
  EXPECT_EQ(std::string(*h, GetHandleSize(h)), "hello");
  DisposeHandle(h);
  EXPECT_EQ(tlwin::GetFromClip('TEXT', nullptr), noErr);
  EXPECT_EQ(tlwin::GetFromClip('snd ', &h), noTypeErr);
  EXPECT_EQ(h, nullptr);
  ClearCurrentScrap();
  EXPECT_EQ(tlwin::GetFromClip('PICT', &h), noTypeErr);
}

}  // namespace
