// The Windows QuickTime stand-in without libtiff and giflib (neither has a mingw-w64 build in
// Debian): the GIF and TIFF readers refuse every file. JPEG and PNG go through the Windows
// Imaging Component (WicCoding.cpp); everything else of the stand-in (PICT, BMP, raw, movies) is
// the Linux build's code.
#include "GraphicsComponents.h"
#include "QuickTimeErrors.h"

namespace tlqt {
namespace {

class CUnavailableFormat : public CImageFormat {
 public:
  explicit CUnavailableFormat(OSType subtype) : fSubtype(subtype) {}
  OSType Subtype() const override { return fSubtype; }
  bool Probe(const UInt8*, size_t) const override { return false; }
  OSErr Inspect(const CBytes&, CImageFile*) const override { return codecUnimpErr; }
  OSErr Decode(const CBytes&, const CImageFile&, long, CImagePixels*) const override { return codecUnimpErr; }

 private:
  OSType fSubtype;
};

}  // namespace

const CImageFormat& GifImageFormat() {
  static const CUnavailableFormat format(kQTFileTypeGIF);
  return format;
}

const CImageFormat& TiffImageFormat() {
  static const CUnavailableFormat format(kQTFileTypeTIFF);
  return format;
}

}  // namespace tlqt
