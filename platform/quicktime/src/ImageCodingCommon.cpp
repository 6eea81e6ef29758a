// The parts of JPEG and PNG coding that do not depend on the library doing the work (libjpeg-turbo
// and libpng on Linux, the Windows Imaging Component on Windows): signatures, limits, bounds,
// resolutions and the checks of the encoders' arguments.
#include <string.h>

#include "ImageCoding.h"

namespace tlqt {
namespace imaging {

namespace {
const UInt8 kPNGSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
}  // namespace

OSErr CheckImageSize(long width, long height) {
  if (width <= 0 || height <= 0) return kCodecBadDataErr;
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) return kCodecSizeErr;
  return noErr;
}

Fixed JFIFDensityToFixed(unsigned unit, unsigned density) {
  if (density == 0 || (unit != 1 && unit != 2)) return 0x00480000;
  const double dpi = unit == 1 ? density : density * 2.54;
  return dpi >= 32767.0 ? Fixed(0x7FFF0000) : Fixed(dpi * 65536.0 + 0.5);
}

Fixed PixelsPerMetreToFixed(UInt32 perMetre) {
  const double dpi = perMetre * 0.0254;
  return dpi <= 0 ? Fixed(0x00480000) : dpi >= 32767.0 ? Fixed(0x7FFF0000) : Fixed(dpi * 65536.0 + 0.5);
}

UInt8 Luminance(const UInt8* argb) { return UInt8((299u * argb[1] + 587u * argb[2] + 114u * argb[3] + 500u) / 1000u); }

OSErr CheckPNGEncoding(const CConstPixelRows& pixels, const CPNGOptions& options, const CPNGPalette* palette) {
  const OSErr sizeErr = CheckImageSize(pixels.fWidth, pixels.fHeight);
  if (sizeErr != noErr) return sizeErr == kCodecBadDataErr ? OSErr(paramErr) : sizeErr;
  if (options.fFormat == kPNGPalette) {
    if (palette == nullptr || palette->fIndices == nullptr) return paramErr;
    const int bits = palette->fBits;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return paramErr;
    const size_t entries = palette->fColours.size() / 3;
    if (entries < 1 || entries > (size_t(1) << bits) || palette->fColours.size() % 3 != 0 ||
        palette->fRowBytes < (pixels.fWidth * bits + 7) / 8)
      return paramErr;
  } else if (pixels.fBase == nullptr || pixels.fRowBytes < 4 * pixels.fWidth) {
    return paramErr;
  }
  return noErr;
}

size_t MaxJPEGSize(long width, long height) {
  if (width <= 0 || height <= 0) return 0;
  // Four bytes a sample of the worst case without subsampling, as TurboJPEG bounds it, plus the
  // headers and tables.
  const size_t w = size_t((width + 15) & ~15L), h = size_t((height + 15) & ~15L);
  return w * h * 6 + 4096;
}

size_t MaxPNGSize(long width, long height, EPNGFormat format, int paletteBits) {
  if (width <= 0 || height <= 0) return 0;
  const size_t bits = format == kPNGColour        ? 24
                      : format == kPNGColourAlpha ? 32
                      : format == kPNGGrey        ? 8
                                                  : size_t(paletteBits);
  // Each row is a filter byte and its pixels; deflate's bound for any window and memory
  // setting; the image data in chunks of at most 8192 bytes (12 bytes each around them);
  // signature, IHDR, pHYs, PLTE and IEND.
  const size_t raw = size_t(height) * (1 + (size_t(width) * bits + 7) / 8);
  const size_t deflated = raw + (raw + 7) / 8 + (raw + 63) / 64 + 11;
  return deflated + (deflated / 8192 + 1) * 12 + 8 + 25 + 21 + 12 + 3 * 256 + 12 + 64;
}

bool LooksLikeJPEG(const UInt8* data, size_t size) {
  return data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool LooksLikePNG(const UInt8* data, size_t size) {
  return data != nullptr && size >= sizeof kPNGSignature && memcmp(data, kPNGSignature, sizeof kPNGSignature) == 0;
}

}  // namespace imaging
}  // namespace tlqt
