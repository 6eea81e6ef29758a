// JPEG and PNG bytes to and from A R G B pixels through the Windows Imaging Component: the
// headers read as the Linux build reads them, round trips (JPEG close, PNG exactly), damaged data refused, and COM left as it was found.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "ImageCoding.h"
#include "QuickTimeErrors.h"

namespace {

using namespace tlqt::imaging;

// A gradient with a little of everything: smooth colour, a hard edge and varying alpha.
std::vector<UInt8> Pattern(long width, long height) {
  std::vector<UInt8> pixels(size_t(4 * width * height));
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) {
      UInt8* p = pixels.data() + 4 * (y * width + x);
      p[0] = UInt8(255 - 5 * x);
      p[1] = UInt8(x * 255 / width);
      p[2] = UInt8(y * 255 / height);
      p[3] = x < width / 2 ? 40 : 210;
    }
  return pixels;
}

struct CDifference {
  int fMax = 0;
  double fMean = 0;
};

// Over the colour components only (alpha is checked apart).
CDifference Difference(const std::vector<UInt8>& a, const std::vector<UInt8>& b) {
  CDifference d;
  long count = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 == 0) continue;
    const int diff = std::abs(int(a[i]) - int(b[i]));
    d.fMax = diff > d.fMax ? diff : d.fMax;
    d.fMean += diff;
    ++count;
  }
  d.fMean = count ? d.fMean / count : 0;
  return d;
}

const long kWidth = 37, kHeight = 23;

TEST(WicCodingTest, JPEGRoundTripsWithinTheLinuxClosenessAndReadsItsHeader) {
  const std::vector<UInt8> source = Pattern(kWidth, kHeight);
  const CConstPixelRows rows{source.data(), 4 * kWidth, kWidth, kHeight};
  for (bool grey : {false, true}) {
    CJPEGOptions options;
    options.fQuality = 90;
    options.fGrey = grey;
    options.fHRes = options.fVRes = 144 << 16;
    std::vector<UInt8> bytes;
    ASSERT_EQ(EncodeJPEG(rows, options, &bytes), noErr) << grey;
    EXPECT_TRUE(LooksLikeJPEG(bytes.data(), bytes.size()));
    EXPECT_LE(bytes.size(), MaxJPEGSize(kWidth, kHeight));
    CImageInfo info;
    ASSERT_EQ(ReadJPEGInfo(bytes.data(), bytes.size(), &info), noErr);
    EXPECT_EQ(info.fWidth, kWidth);
    EXPECT_EQ(info.fHeight, kHeight);
    EXPECT_EQ(info.fComponents, grey ? 1 : 3);
    EXPECT_EQ(info.fBitDepth, 8);
    EXPECT_FALSE(info.fProgressive);
    EXPECT_EQ(info.fHRes, 144 << 16);
    std::vector<UInt8> back;
    ASSERT_EQ(DecodeJPEG(bytes.data(), bytes.size(), &back, &info), noErr);
    ASSERT_EQ(back.size(), source.size());
    for (size_t i = 0; i < back.size(); i += 4) ASSERT_EQ(back[i], 0xFF) << "opaque";
    if (!grey) {
      // Wine's encoder keeps its own quality (it does not read ImageQuality), lower than the
      // 90 asked: a mean of about 4 of 255 on this pattern with its hard edge.
      const CDifference d = Difference(back, source);
      EXPECT_LE(d.fMean, 5.0) << d.fMax;
    } else {
      for (size_t i = 0; i < back.size(); i += 4) {
        ASSERT_EQ(back[i + 1], back[i + 2]);
        ASSERT_EQ(back[i + 2], back[i + 3]);
      }
    }
  }
}

TEST(WicCodingTest, JPEGIntoRowsOfTheCallerWithWiderRowsOrTheWrongSize) {
  const std::vector<UInt8> source = Pattern(kWidth, kHeight);
  std::vector<UInt8> bytes, whole;
  ASSERT_EQ(EncodeJPEG(CConstPixelRows{source.data(), 4 * kWidth, kWidth, kHeight}, CJPEGOptions{}, &bytes), noErr);
  ASSERT_EQ(DecodeJPEG(bytes.data(), bytes.size(), &whole, nullptr), noErr);
  const long rowBytes = 4 * kWidth + 12;
  std::vector<UInt8> wide(size_t(rowBytes * kHeight), 0x5A);
  ASSERT_EQ(DecodeJPEGInto(bytes.data(), bytes.size(), CPixelRows{wide.data(), rowBytes, kWidth, kHeight}, nullptr),
            noErr);
  for (long y = 0; y < kHeight; ++y) {
    EXPECT_EQ(memcmp(wide.data() + y * rowBytes, whole.data() + 4 * kWidth * y, size_t(4 * kWidth)), 0) << y;
    EXPECT_EQ(wide[size_t(y * rowBytes + 4 * kWidth)], 0x5A) << "the padding stays";
  }
  EXPECT_EQ(DecodeJPEGInto(bytes.data(), bytes.size(), CPixelRows{wide.data(), rowBytes, kWidth - 1, kHeight}, nullptr),
            kCodecSizeErr);
}

TEST(WicCodingTest, PNGRoundTripsExactlyInEveryFormat) {
  const std::vector<UInt8> source = Pattern(kWidth, kHeight);
  const CConstPixelRows rows{source.data(), 4 * kWidth, kWidth, kHeight};
  struct CCase {
    EPNGFormat fFormat;
    int fComponents;
    bool fAlpha;
  };
  for (const CCase& c : {CCase{kPNGColour, 3, false}, CCase{kPNGColourAlpha, 4, true}, CCase{kPNGGrey, 1, false}}) {
    CPNGOptions options;
    options.fFormat = c.fFormat;
    options.fHRes = options.fVRes = 300 << 16;
    std::vector<UInt8> bytes, back;
    ASSERT_EQ(EncodePNG(rows, options, nullptr, &bytes), noErr) << c.fFormat;
    EXPECT_LE(bytes.size(), MaxPNGSize(kWidth, kHeight, c.fFormat, 0));
    CImageInfo info;
    ASSERT_EQ(DecodePNG(bytes.data(), bytes.size(), &back, &info), noErr);
    EXPECT_EQ(info.fWidth, kWidth);
    EXPECT_EQ(info.fHeight, kHeight);
    EXPECT_EQ(info.fComponents, c.fComponents);
    EXPECT_EQ(info.fAlpha, c.fAlpha);
    EXPECT_FALSE(info.fPalette);
    EXPECT_NEAR(info.fHRes / 65536.0, 300.0, 0.01);
    ASSERT_EQ(back.size(), source.size());
    for (size_t i = 0; i < back.size(); i += 4) {
      const UInt8* s = source.data() + i;
      const UInt8* b = back.data() + i;
      ASSERT_EQ(b[0], c.fAlpha ? s[0] : 0xFF) << i;
      if (c.fFormat == kPNGGrey) {
        const UInt8 luminance = UInt8((299u * s[1] + 587u * s[2] + 114u * s[3] + 500u) / 1000u);
        ASSERT_EQ(b[1], luminance);
        ASSERT_EQ(b[3], luminance);
      } else {
        ASSERT_EQ(memcmp(b + 1, s + 1, 3), 0) << i;
      }
    }
  }
}

TEST(WicCodingTest, PNGOfAPaletteKeepsItsIndicesAndColours) {
  // 4-bit indices, the leftmost pixel in the high bits: index (x + y) % 5.
  const long width = 9, height = 4, rowBytes = 5;
  std::vector<UInt8> indices(size_t(rowBytes * height), 0);
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x)
      indices[size_t(y * rowBytes + x / 2)] |= UInt8(((x + y) % 5) << (x % 2 ? 0 : 4));
  CPNGPalette palette;
  palette.fIndices = indices.data();
  palette.fRowBytes = rowBytes;
  palette.fBits = 4;
  palette.fColours = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 100, 50};
  CPNGOptions options;
  options.fFormat = kPNGPalette;
  std::vector<UInt8> bytes, back;
  ASSERT_EQ(EncodePNG(CConstPixelRows{nullptr, 0, width, height}, options, &palette, &bytes), noErr);
  CImageInfo info;
  ASSERT_EQ(ReadPNGInfo(bytes.data(), bytes.size(), &info), noErr);
  EXPECT_TRUE(info.fPalette);
  EXPECT_EQ(info.fBitDepth, 4);
  ASSERT_EQ(DecodePNG(bytes.data(), bytes.size(), &back, nullptr), noErr);
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) {
      const UInt8* p = back.data() + 4 * (y * width + x);
      const UInt8* colour = palette.fColours.data() + 3 * ((x + y) % 5);
      ASSERT_EQ(p[0], 0xFF);
      ASSERT_EQ(memcmp(p + 1, colour, 3), 0) << x << "," << y;
    }
  palette.fBits = 3;
  EXPECT_EQ(EncodePNG(CConstPixelRows{nullptr, 0, width, height}, options, &palette, &bytes), paramErr);
  EXPECT_TRUE(bytes.empty());
}

TEST(WicCodingTest, DamagedOrOversizedDataAnswerErrorsAndLeaveNothing) {
  const std::vector<UInt8> source = Pattern(kWidth, kHeight);
  const CConstPixelRows rows{source.data(), 4 * kWidth, kWidth, kHeight};
  std::vector<UInt8> jpeg, png, pixels(7, 1);
  ASSERT_EQ(EncodeJPEG(rows, CJPEGOptions{}, &jpeg), noErr);
  ASSERT_EQ(EncodePNG(rows, CPNGOptions{}, nullptr, &png), noErr);
  CImageInfo info;
  // Cut inside the header, and (for PNG) inside the image data.
  EXPECT_EQ(ReadJPEGInfo(jpeg.data(), 30, &info), kCodecBadDataErr);
  EXPECT_EQ(DecodeJPEG(jpeg.data(), 30, &pixels, nullptr), kCodecBadDataErr);
  EXPECT_TRUE(pixels.empty());
  EXPECT_EQ(ReadPNGInfo(png.data(), 20, &info), kCodecBadDataErr);
  pixels.assign(7, 1);
  EXPECT_EQ(DecodePNG(png.data(), png.size() / 2, &pixels, nullptr), kCodecBadDataErr);
  EXPECT_TRUE(pixels.empty());
  // A wrong CRC in the image data, and the end chunk missing (WIC itself takes both).
  std::vector<UInt8> flipped = png;
  flipped[png.size() - 20] ^= 0x01;
  EXPECT_EQ(DecodePNG(flipped.data(), flipped.size(), &pixels, nullptr), kCodecBadDataErr);
  EXPECT_EQ(DecodePNG(png.data(), png.size() - 12, &pixels, nullptr), kCodecBadDataErr);
  EXPECT_TRUE(pixels.empty());
  // Neither signature.
  EXPECT_EQ(DecodeJPEG(png.data(), png.size(), &pixels, nullptr), kCodecBadDataErr);
  EXPECT_EQ(DecodePNG(jpeg.data(), jpeg.size(), &pixels, nullptr), kCodecBadDataErr);
  // A header of 20000 x 23 pixels is refused before any pixel memory.
  std::vector<UInt8> wide = png;
  wide[16] = 0, wide[17] = 0, wide[18] = 0x4E, wide[19] = 0x20;
  const uLong crc = crc32(crc32(0, nullptr, 0), wide.data() + 12, 17);  // IHDR's type and body
  for (int i = 0; i < 4; ++i) wide[size_t(29 + i)] = UInt8(crc >> (24 - 8 * i));
  EXPECT_EQ(ReadPNGInfo(wide.data(), wide.size(), &info), kCodecSizeErr);
  EXPECT_EQ(DecodePNG(wide.data(), wide.size(), &pixels, nullptr), kCodecSizeErr);
  EXPECT_TRUE(pixels.empty());
  // Encoding arguments.
  std::vector<UInt8> out;
  EXPECT_EQ(EncodeJPEG(CConstPixelRows{source.data(), 4 * kWidth - 1, kWidth, kHeight}, CJPEGOptions{}, &out),
            paramErr);
  EXPECT_EQ(EncodePNG(CConstPixelRows{source.data(), 4 * kWidth, 0, kHeight}, CPNGOptions{}, nullptr, &out),
            paramErr);
  EXPECT_EQ(EncodeJPEG(CConstPixelRows{source.data(), 4 * 20000, 20000, 1}, CJPEGOptions{}, &out), kCodecSizeErr);
}

// What CoInitializeEx answers on this thread for the apartment model given.
HRESULT ComState(DWORD model) {
  const HRESULT hr = CoInitializeEx(nullptr, model);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr;
}

TEST(WicCodingTest, COMIsStartedForTheCallAndLeftAsItWasFound) {
  const std::vector<UInt8> source = Pattern(kWidth, kHeight);
  const CConstPixelRows rows{source.data(), 4 * kWidth, kWidth, kHeight};
  // A thread without COM: coding works, and COM is not left running.
  std::thread plain([&] {
    std::vector<UInt8> bytes;
    EXPECT_EQ(EncodePNG(rows, CPNGOptions{}, nullptr, &bytes), noErr);
    EXPECT_EQ(ComState(COINIT_APARTMENTTHREADED), S_OK);
  });
  plain.join();
  // A thread where COM runs in the multithreaded apartment keeps it, and coding works there too.
  std::thread multi([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    std::vector<UInt8> bytes, back;
    EXPECT_EQ(EncodeJPEG(rows, CJPEGOptions{}, &bytes), noErr);
    EXPECT_EQ(DecodeJPEG(bytes.data(), bytes.size(), &back, nullptr), noErr);
    EXPECT_EQ(ComState(COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
  });
  multi.join();
}

}  // namespace
