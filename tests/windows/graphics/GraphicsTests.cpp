/*
 * Checks the clipboard, region, cursor and blit helpers against real Windows objects rather than
 * fakes. The clipboard tests place raw bytes under a registered format name and compare what the
 * reader returns. The blit tests draw between memory surfaces whose pixels can be read directly,
 * then look at the device context to see that its state was put back. The clipboard and the cursor
 * are shared beyond a single test, so each test that depends on them first sets the state it
 * needs.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include "WinGraphics.h"

namespace {

// Returns void because ASSERT_TRUE needs it. A failed open ends this helper only, and the calling
// test goes on.
void PutOnClipboard(const char* formatName, const uint8_t* bytes, size_t size) {
  const UINT format = RegisterClipboardFormatA(formatName);
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Clears what an earlier test or another program left, so only the format set below can be
  // found.
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, size);
  memcpy(GlobalLock(g), bytes, size);
  GlobalUnlock(g);
  // Once this succeeds the system owns the memory block, so it is not freed here.
  SetClipboardData(format, g);
  CloseClipboard();
}

TEST(Clipboard, QTPictComesBackWithSwappedHeaderAndTrailer) {
  uint8_t pict[100];
  // Bytes run from 1 to 100 and none is zero, so the zero trailer cannot be mistaken for copied
  // data.
  for (int i = 0; i < 100; ++i) pict[i] = uint8_t(i + 1);
  PutOnClipboard("QT_PICT", pict, sizeof pict);
  std::vector<uint8_t> out;
  ASSERT_EQ(tlwin::ReadQTPictClipboard(&out), 0);
  // 100 bytes of data plus a trailer of 6 zero bytes.
  ASSERT_EQ(out.size(), 106u);
  // The first five 16-bit words have their bytes exchanged, so 1, 2 becomes 2, 1. From byte 10 on
  // the data is unchanged.
  const uint8_t kHeader[10] = {2, 1, 4, 3, 6, 5, 8, 7, 10, 9};
  EXPECT_EQ(memcmp(out.data(), kHeader, 10), 0);
  EXPECT_EQ(memcmp(out.data() + 10, pict + 10, 90), 0);
  for (int i = 100; i < 106; ++i) EXPECT_EQ(out[i], 0) << i;
}

// Another process may put a few bytes under that name: under the five header words there is no
// picture, and nothing is swapped past the data.
TEST(Clipboard, ShortQTPictIsNoPicture_MendedFault) {
  const uint8_t tiny[3] = {1, 2, 3};
  PutOnClipboard("QT_PICT", tiny, sizeof tiny);
  // Filled beforehand, so an empty vector afterwards proves that the failed read cleared it.
  std::vector<uint8_t> out(5, 0xEE);
  EXPECT_EQ(tlwin::ReadQTPictClipboard(&out), -102);
  EXPECT_TRUE(out.empty());
}

TEST(Clipboard, NoQTPictAnswers102) {
  const uint8_t text[4] = {'a', 'b', 'c', 0};
  PutOnClipboard("Tavlin other format", text, sizeof text);
  std::vector<uint8_t> out;
  EXPECT_EQ(tlwin::ReadQTPictClipboard(&out), -102);
  EXPECT_EQ(tlwin::ReadQTPictClipboard(nullptr), -50);
}

TEST(Regions, ThreeRectanglesComeBackAsTheirUnion) {
  HRGN r = CreateRectRgn(0, 0, 10, 10);
  HRGN b = CreateRectRgn(20, 0, 30, 10);
  HRGN c = CreateRectRgn(0, 40, 5, 50);
  CombineRgn(r, r, b, RGN_OR);
  CombineRgn(r, r, c, RGN_OR);
  std::vector<tlwin::CQDRect> rects;
  ASSERT_TRUE(tlwin::RegionRects(r, &rects));
  // GDI lists a region's rectangles by top and then by left, which is why fixed indices can be
  // checked here.
  ASSERT_EQ(rects.size(), 3u);
  EXPECT_EQ(rects[0].top, 0);
  EXPECT_EQ(rects[0].left, 0);
  EXPECT_EQ(rects[0].bottom, 10);
  EXPECT_EQ(rects[0].right, 10);
  EXPECT_EQ(rects[1].left, 20);
  EXPECT_EQ(rects[2].top, 40);
  EXPECT_EQ(rects[2].right, 5);
  HRGN empty = CreateRectRgn(0, 0, 0, 0);
  // The vector still holds three rectangles at this point. An empty region is a success that
  // clears them, while a null region is a failure.
  EXPECT_TRUE(tlwin::RegionRects(empty, &rects));
  EXPECT_TRUE(rects.empty());
  EXPECT_FALSE(tlwin::RegionRects(nullptr, &rects));
  for (HRGN h : {r, b, c, empty}) DeleteObject(h);
}

int gResets = 0;
void CountReset() { ++gResets; }

TEST(BusyCursor, ShowsTheHourglassAndPutsThePreviousBack) {
  HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
  HCURSOR wait = LoadCursorA(nullptr, MAKEINTRESOURCEA(32514));
  SetCursor(arrow);
  gResets = 0;
  {
    // The inner block ends the object's life, so its destructor has run before the checks that
    // follow.
    tlwin::CBusyCursorScope busy(CountReset);
    EXPECT_EQ(GetCursor(), wait);
  }
  EXPECT_EQ(GetCursor(), arrow);
  // There was a cursor to put back, so the callback is not used.
  EXPECT_EQ(gResets, 0);
  // No cursor before: the host's reset to the arrow instead.
  SetCursor(nullptr);
  {
    tlwin::CBusyCursorScope busy(CountReset);
    EXPECT_EQ(GetCursor(), wait);
  }
  EXPECT_EQ(gResets, 1);
}

// A 32-bit DIB section in its own memory DC, filled with one colour.
struct CSurface {
  // The negative height makes the bitmap top-down, so row y starts at pixels + y * width. Rows of
  // 32-bit pixels need no padding.
  CSurface(int w, int h, uint32_t fill) : width(w) {
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), nullptr, 0);
    old = SelectObject(dc, bitmap);
    for (int i = 0; i < w * h; ++i) pixels[i] = fill;
  }
  ~CSurface() {
    // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  uint32_t At(int x, int y) {
    // GDI may batch drawing calls, so they must be finished before the bitmap's memory is read
    // directly.
    GdiFlush();
    return pixels[y * width + x] & 0xFFFFFF;
  }
  int width;
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
  uint32_t* pixels = nullptr;
};

TEST(Blit, ModesCopyInvertOrRefuse) {
  CSurface src(4, 4, 0x00102030);
  // Modes 0 and 64 copy, 4 and 68 invert: 0xFFFFFF - 0x102030 = 0xEFDFCF. Modes 1 and 36 are
  // refused with -50 and leave the white destination as it was.
  struct {
    short mode;
    short err;
    uint32_t pixel;
  } const kCases[] = {{0, 0, 0x102030}, {4, 0, 0xEFDFCF}, {64, 0, 0x102030}, {68, 0, 0xEFDFCF},
                      {1, -50, 0xFFFFFF}, {36, -50, 0xFFFFFF}};
  for (const auto& c : kCases) {
    // A fresh surface for each mode, so one mode's result cannot pass for the next one's.
    CSurface dst(4, 4, 0x00FFFFFF);
    const int before = GetStretchBltMode(dst.dc);
    EXPECT_EQ(tlwin::BlitWithMode(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, c.mode, nullptr), c.err) << c.mode;
    EXPECT_EQ(dst.At(1, 1), c.pixel) << c.mode;
    EXPECT_EQ(GetStretchBltMode(dst.dc), before) << c.mode;
  }
}

TEST(Blit, ClipLimitsTheCopyAndThePreviousClipIsPutBack) {
  CSurface src(8, 8, 0x00000000);
  // Covers the left four columns: x = 1 is copied and x = 6 stays white.
  HRGN clip = CreateRectRgn(0, 0, 4, 8);
  {
    CSurface dst(8, 8, 0x00FFFFFF);
    ASSERT_EQ(tlwin::BlitWithMode(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 8, 8, 0, clip), 0);
    EXPECT_EQ(dst.At(1, 1), 0u);
    EXPECT_EQ(dst.At(6, 1), 0xFFFFFFu);
    HRGN now = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn answers 0 for no clip and 1 when it has copied the clip into the region given,
    // which must already exist.
    EXPECT_EQ(GetClipRgn(dst.dc, now), 0);  // no clip before, none after
    DeleteObject(now);
  }
  {
    CSurface dst(8, 8, 0x00FFFFFF);
    HRGN own = CreateRectRgn(0, 0, 8, 2);
    SelectClipRgn(dst.dc, own);
    ASSERT_EQ(tlwin::BlitWithMode(dst.dc, 0, 0, 8, 8, src.dc, 0, 0, 8, 8, 0, clip), 0);
    // Row 5 lies outside the DC's own clip, which is two rows high, so black here shows that the
    // given clip replaced it rather than being intersected with it.
    EXPECT_EQ(dst.At(1, 5), 0u);  // the given clip, not the one the DC had
    HRGN now = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetClipRgn(dst.dc, now), 1);
    EXPECT_TRUE(EqualRgn(now, own));
    DeleteObject(now);
    // SelectClipRgn works on a copy, so this region still belongs to the test.
    DeleteObject(own);
  }
  DeleteObject(clip);
  EXPECT_EQ(tlwin::BlitWithMode(nullptr, 0, 0, 1, 1, src.dc, 0, 0, 1, 1, 0, nullptr), -50);
}

}  // namespace
