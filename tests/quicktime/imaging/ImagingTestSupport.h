// Helpers of the Image Compression Manager tests: graphics worlds with known pixels, image
// descriptions, the fixtures, and ffmpeg's own decoding of a file for comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "GWorlds.h"
#include "ImageCompression.h"
#include "LeakGuard.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "QDOffscreen.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"

namespace imtest {

typedef std::vector<UInt8> Bytes;

inline std::string ImagePath(const std::string& name) { return std::string(TLQT_IMAGES) + "/" + name; }

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const void* bytes, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), std::streamsize(size));
}

// What ffmpeg decodes from a file (the first frame, or the filter's choice): A R G B bytes, 4 a
// pixel; empty when ffmpeg fails.
inline Bytes FFmpegARGB(const std::string& path, const std::string& options = "") {
  const std::string command =
      "ffmpeg -v error -i '" + path + "' " + options + " -frames:v 1 -f rawvideo -pix_fmt argb -";
  Bytes out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  UInt8 buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
  if (pclose(pipe) != 0) out.clear();
  return out;
}

// A graphics world of its own, disposed of at the end.
class CWorld {
 public:
  CWorld(short width, short height, short depth = 32, CTabHandle table = nullptr) {
    const Rect bounds = {0, 0, height, width};
    fErr = NewGWorld(&fWorld, depth, &bounds, table, nullptr, 0);
    if (fErr == noErr) LockPixels(GetGWorldPixMap(fWorld));
  }
  ~CWorld() {
    if (fWorld != nullptr) DisposeGWorld(fWorld);
  }
  CWorld(const CWorld&) = delete;
  CWorld& operator=(const CWorld&) = delete;

  GWorldPtr World() const { return fWorld; }
  PixMapHandle PixMap() const { return GetGWorldPixMap(fWorld); }
  UInt8* Base() const { return reinterpret_cast<UInt8*>(GetPixBaseAddr(PixMap())); }
  long RowBytes() const { return GetPixRowBytes(PixMap()); }
  short Width() const { return (**PixMap()).bounds.right - (**PixMap()).bounds.left; }
  short Height() const { return (**PixMap()).bounds.bottom - (**PixMap()).bounds.top; }
  OSErr Error() const { return fErr; }

  // A 32-bit world's pixel as 0xAARRGGBB.
  UInt32 Pixel(long x, long y) const {
    const UInt8* p = Base() + y * RowBytes() + 4 * x;
    return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3];
  }
  void SetPixel(long x, long y, UInt32 argb) const {
    UInt8* p = Base() + y * RowBytes() + 4 * x;
    p[0] = UInt8(argb >> 24), p[1] = UInt8(argb >> 16), p[2] = UInt8(argb >> 8), p[3] = UInt8(argb);
  }
  // Every pixel of a 32-bit world.
  void Fill(UInt32 argb) const {
    for (long y = 0; y < Height(); ++y)
      for (long x = 0; x < Width(); ++x) SetPixel(x, y, argb);
  }
  // A pattern no two neighbours share: red by column, green by row, blue by both.
  void FillPattern() const {
    for (long y = 0; y < Height(); ++y)
      for (long x = 0; x < Width(); ++x)
        SetPixel(
            x, y,
            0xFF000000u | UInt32((x * 37) & 0xFF) << 16 | UInt32((y * 53) & 0xFF) << 8 | UInt32((x * y + 7) & 0xFF));
  }
  // The 32-bit pixels, row after row, as A R G B bytes.
  Bytes ARGB() const {
    Bytes out;
    for (long y = 0; y < Height(); ++y)
      out.insert(out.end(), Base() + y * RowBytes(), Base() + y * RowBytes() + 4 * Width());
    return out;
  }

 private:
  GWorldPtr fWorld = nullptr;
  OSErr fErr = noErr;
};

// A description handle of a compression type and size (no data size), disposed of by the caller.
inline ImageDescriptionHandle NewDescription(CodecType type, short width, short height, short depth = 24) {
  ImageDescriptionHandle d = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**d).idSize = sizeof(ImageDescription);
  (**d).cType = type;
  (**d).width = width;
  (**d).height = height;
  (**d).hRes = (**d).vRes = 0x00480000;
  (**d).depth = depth;
  (**d).clutID = -1;
  (**d).frameCount = 1;
  return d;
}

// How far two A R G B images are apart, colour components only.
struct CDifference {
  int fMax = 0;
  double fMean = 0;
};
inline CDifference Difference(const Bytes& a, const Bytes& b) {
  CDifference d;
  if (a.size() != b.size() || a.empty()) {
    d.fMax = 256;
    return d;
  }
  double sum = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 0) continue;
    const int delta = std::abs(int(a[i]) - int(b[i]));
    d.fMax = delta > d.fMax ? delta : d.fMax;
    sum += delta;
    ++n;
  }
  d.fMean = sum / double(n);
  return d;
}

// The library started, and no handle, pointer or sequence left behind by a test.
class CImagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EnterMovies(), noErr);
    fLeaks.Arm();
  }
  void TearDown() override {
    EXPECT_EQ(TLQT_LiveImageSequences(), 0) << "sequences left";
    fLeaks.Check();
  }
  tltest::SLeakGuard fLeaks;
};

// Bytes in a handle of their own, disposed of at the end.
class CBytesHandle {
 public:
  explicit CBytesHandle(const Bytes& bytes) {
    PtrToHand(bytes.data(), &fHandle, long(bytes.size()));
    HLock(fHandle);
  }
  ~CBytesHandle() { DisposeHandle(fHandle); }
  CBytesHandle(const CBytesHandle&) = delete;
  CBytesHandle& operator=(const CBytesHandle&) = delete;
  Ptr Data() const { return *fHandle; }
  Handle Get() const { return fHandle; }

 private:
  Handle fHandle = nullptr;
};

}  // namespace imtest
