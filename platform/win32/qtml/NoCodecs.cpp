// The Windows QuickTime stand-in without libjpeg, libpng, libtiff and giflib (none has a
// mingw-w64 build in Debian): JPEG and PNG data are never recognised, coding them answers
// codecUnimpErr, and the GIF and TIFF readers refuse every file. Everything else of the stand-in
// (PICT, BMP, raw, movies) is the Linux build's code.
#include "GraphicsComponents.h"
#include "ImageCoding.h"
#include "QuickTimeErrors.h"

namespace tlqt {
namespace imaging {

OSErr ReadJPEGInfo(const UInt8*, size_t, CImageInfo*) { return codecUnimpErr; }
OSErr DecodeJPEG(const UInt8*, size_t, std::vector<UInt8>*, CImageInfo*) { return codecUnimpErr; }
OSErr DecodeJPEGInto(const UInt8*, size_t, const CPixelRows&, CImageInfo*) { return codecUnimpErr; }
OSErr EncodeJPEG(const CConstPixelRows&, const CJPEGOptions&, std::vector<UInt8>*) { return codecUnimpErr; }
size_t MaxJPEGSize(long, long) { return 0; }
OSErr ReadPNGInfo(const UInt8*, size_t, CImageInfo*) { return codecUnimpErr; }
OSErr DecodePNG(const UInt8*, size_t, std::vector<UInt8>*, CImageInfo*) { return codecUnimpErr; }
OSErr EncodePNG(const CConstPixelRows&, const CPNGOptions&, const CPNGPalette*, std::vector<UInt8>*) {
  return codecUnimpErr;
}
size_t MaxPNGSize(long, long, EPNGFormat, int) { return 0; }
bool LooksLikeJPEG(const UInt8*, size_t) { return false; }
bool LooksLikePNG(const UInt8*, size_t) { return false; }

}  // namespace imaging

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
