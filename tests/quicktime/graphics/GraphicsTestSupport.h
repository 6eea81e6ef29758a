// Helpers of the graphics importer and exporter tests: the image fixtures and what ImageMagick
// decodes of them, 32-bit graphics worlds to draw into, and reading their pixels back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Files.h"
#include "ImageImport.h"
#include "LeakGuard.h"
#include "MacMemory.h"
#include "QDOffscreen.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"

namespace gitest {

typedef std::vector<UInt8> Bytes;

inline std::string FixturePath(const std::string& name) { return std::string(TLQT_IMAGES) + "/" + name; }

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file's FSSpec; a file that does not exist yet (fnfErr) has one too.
inline FSSpec SpecOf(const std::string& path) {
  FSSpec theSpec{};
  const OSErr err = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
  EXPECT_TRUE(err == noErr || err == fnfErr) << path << ": " << err;
  return theSpec;
}



// A handle holding the bytes (the caller disposes of it).
inline Handle HandleOf(const Bytes& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (h != nullptr && !bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

inline Bytes BytesOf(Handle h) {
  if (h == nullptr || *h == nullptr) return Bytes();
  return Bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
}

// A 'hndl' data reference to the handle.
inline Handle HandleDataRef(Handle h) {
  Handle ref = nullptr;
  PtrToHand(&h, &ref, sizeof h);
  return ref;
}

// R G B A bytes of every pixel, rows top first.
struct CRGBA {
  long width = 0, height = 0;
  Bytes bytes;
  const UInt8* At(long x, long y) const { return bytes.data() + 4 * (size_t(y) * size_t(width) + size_t(x)); }
};

// A 32-bit graphics world erased white, disposed of with the object.
class CWorld {
 public:
  CWorld(long width, long height) {
    const Rect bounds{0, 0, short(height), short(width)};
    EXPECT_EQ(NewGWorld(&fWorld, 32, &bounds, nullptr, nullptr, 0), noErr);
    GetGWorld(&fSavedPort, &fSavedDevice);
    SetGWorld(fWorld, nullptr);
    LockPixels(GetGWorldPixMap(fWorld));
    EraseRect(&bounds);
    SetGWorld(fSavedPort, fSavedDevice);
  }
  ~CWorld() {
    SetGWorld(fSavedPort, fSavedDevice);
    if (fWorld != nullptr) DisposeGWorld(fWorld);
  }
  CWorld(const CWorld&) = delete;
  CWorld& operator=(const CWorld&) = delete;

  GWorldPtr World() const { return fWorld; }
  // The pixels as R G B A (alpha 255).
  CRGBA Pixels() const {
    PixMapHandle pm = GetGWorldPixMap(fWorld);
    Rect bounds;
    GetPixBounds(pm, &bounds);
    CRGBA out;
    out.width = bounds.right - bounds.left;
    out.height = bounds.bottom - bounds.top;
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    for (long y = 0; y < out.height; y++)
      for (long x = 0; x < out.width; x++) {
        const UInt8* p = base + y * rowBytes + 4 * x;
        out.bytes.insert(out.bytes.end(), {p[1], p[2], p[3], 255});
      }
    return out;
  }

 private:
  GWorldPtr fWorld = nullptr;
  CGrafPtr fSavedPort = nullptr;
  GDHandle fSavedDevice = nullptr;
};

// What the importer draws at natural size into a white world in the mode.
inline CRGBA DrawNatural(GraphicsImportComponent gi, long mode = graphicsModeStraightAlpha) {
  Rect natural{};
  EXPECT_EQ(GraphicsImportGetNaturalBounds(gi, &natural), noErr);
  CWorld world(natural.right, natural.bottom);
  EXPECT_EQ(GraphicsImportSetGWorld(gi, world.World(), nullptr), noErr);
  EXPECT_EQ(GraphicsImportSetGraphicsMode(gi, mode, nullptr), noErr);
  EXPECT_EQ(GraphicsImportDraw(gi), noErr);
  GraphicsImportSetGWorld(gi, nullptr, nullptr);
  return world.Pixels();
}

// ImageMagick's decoding of a fixture, put over white by its alpha.
inline CRGBA ExpectedOverWhite(const std::string& rgbaName, long width, long height) {
  CRGBA out;
  out.width = width;
  out.height = height;
  out.bytes = ReadBytes(FixturePath(rgbaName));
  EXPECT_EQ(out.bytes.size(), size_t(width * height * 4)) << rgbaName;
  for (size_t i = 0; i + 3 < out.bytes.size(); i += 4) {
    const unsigned a = out.bytes[i + 3];
    for (int k = 0; k < 3; k++) out.bytes[i + k] = UInt8((out.bytes[i + k] * a + 255 * (255 - a) + 127) / 255);
    out.bytes[i + 3] = 255;
  }
  return out;
}

// The largest difference of a component between two images of one size.
inline int MaxDifference(const CRGBA& a, const CRGBA& b) {
  if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size()) return 256;
  int most = 0;
  for (size_t i = 0; i < a.bytes.size(); i++) most = std::max(most, std::abs(int(a.bytes[i]) - int(b.bytes[i])));
  return most;
}

inline OSType SubtypeOf(ComponentInstance ci) {
  ComponentDescription cd{};
  GetComponentInfo(reinterpret_cast<Component>(ci), &cd, nullptr, nullptr, nullptr);
  return cd.componentSubType;
}

// The handles the test made and the instances it opened are gone at its end; its files go in a
// scratch folder of its own.
class CGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fLeaks.Arm();
    fInstances = TLQT_LiveComponentInstances();
  }
  void TearDown() override {
    EXPECT_EQ(TLQT_LiveComponentInstances(), fInstances) << "instances left open";
    fLeaks.Check();
  }
  // A path in the test's folder (file names of 31 characters at most, as HFS has them).
  std::string TempPath(const std::string& name) const { return fScratch.Path(name); }
  // An importer of the fixture file (closed by the caller).
  GraphicsImportComponent Open(const std::string& name) {
    FSSpec theSpec = SpecOf(FixturePath(name));
    GraphicsImportComponent gi = nullptr;
    EXPECT_EQ(GetGraphicsImporterForFile(&theSpec, &gi), noErr) << name;
    return gi;
  }
  tltest::SLeakGuard fLeaks;
  tltest::CScratchFolder fScratch;
  long fInstances = 0;
};

}  // namespace gitest
