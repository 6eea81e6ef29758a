// Pixels to and from JPEG and PNG bytes, through libjpeg-turbo and libpng. The one place where
// the stand-in touches those libraries: the Image Compression Manager's 'jpeg' and 'png ' codecs
// use it, and so can the graphics importers and exporters.
//
// Pixels are 32-bit A R G B bytes (QuickDraw's 32-bit order), rows one after the other, each row
// at least 4 x width bytes. Decoders write opaque alpha (0xFF) unless the image has its own.
//
// Every call checks its input before use and never reads outside the bytes it is given: damaged,
// truncated or unknown data (a JPEG cut short, a PNG chunk with a wrong CRC, sizes out of range)
// answer codecBadDataErr and leave nothing allocated; images wider or higher than kMaxImageSide or
// of more than kMaxImagePixels pixels answer codecSizeErr before any pixel memory is reserved;
// memFullErr when memory runs out. The libraries' own error handlers, which would print and end
// the process, are replaced by ones that return the error.
#pragma once
#include <stddef.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "MacTypes.h"

namespace tlqt {
namespace imaging {

// Errors of the Image Compression Manager (the values of ImageCompression.h).
enum {
  kCodecSizeErr = -8963,
  kCodecBadDataErr = -8969,
};

// QuickDraw rectangles hold 16-bit coordinates; the pixel count keeps one decoded image within
// 256 MB of 32-bit pixels.
const long kMaxImageSide = 16384;
const long kMaxImagePixels = 64L * 1024 * 1024;

// What the header of an image says.
struct CImageInfo {
  long fWidth = 0;
  long fHeight = 0;
  int fComponents = 0;        // JPEG: 1 grey, 3 colour, 4 CMYK; PNG: 1 grey, 2 grey + alpha, 3 colour, 4 colour + alpha
  int fBitDepth = 8;          // bits a component (PNG: 1, 2, 4, 8, 16; palette images: bits an index)
  bool fPalette = false;      // PNG colour type 3 (fComponents is then 3, or 4 with transparency)
  bool fAlpha = false;        // an alpha channel or PNG transparency
  bool fProgressive = false;  // JPEG
  Fixed fHRes = 0x00480000;   // pixels an inch; 72 when the data give none
  Fixed fVRes = 0x00480000;
};

// Pixels in memory: rowBytes at least 4 x width.
struct CPixelRows {
  UInt8* fBase = nullptr;
  long fRowBytes = 0;
  long fWidth = 0;
  long fHeight = 0;
};
struct CConstPixelRows {
  const UInt8* fBase = nullptr;
  long fRowBytes = 0;
  long fWidth = 0;
  long fHeight = 0;
};

// ---- JPEG ----
// The header only (up to the start of the first scan).
OSErr ReadJPEGInfo(const UInt8* data, size_t size, CImageInfo* info);
// The whole image into *pixels (resized to 4 x width x height). Grey and CMYK (Adobe's inverted
// form too) images come out as colour. The data must reach the end of the last scan: a JPEG that
// ends early answers codecBadDataErr.
OSErr DecodeJPEG(const UInt8* data, size_t size, std::vector<UInt8>* pixels, CImageInfo* info);
// Into rows the caller owns, which must be exactly the image's size (codecSizeErr otherwise);
// info (may be null) receives the header.
OSErr DecodeJPEGInto(const UInt8* data, size_t size, const CPixelRows& rows, CImageInfo* info);

struct CJPEGOptions {
  int fQuality = 75;         // 1 to 100, as libjpeg's
  bool fGrey = false;        // one grey component: the pixels' luminance
  bool fFullChroma = false;  // no chroma subsampling (4:4:4); else 4:2:0
  Fixed fHRes = 0x00480000;  // written as the JFIF density in dots an inch
  Fixed fVRes = 0x00480000;
};
// Baseline JFIF data of the pixels (their alpha byte is not kept).
OSErr EncodeJPEG(const CConstPixelRows& pixels, const CJPEGOptions& options, std::vector<UInt8>* out);
// The most bytes EncodeJPEG can give for an image of that size.
size_t MaxJPEGSize(long width, long height);

// ---- PNG ----
OSErr ReadPNGInfo(const UInt8* data, size_t size, CImageInfo* info);
// The whole image into *pixels (4 x width x height): palettes and grey expanded, transparency
// as alpha, 16-bit components cut to 8. Every chunk's CRC and the image data's checksum are
// checked; a wrong one, or data that end early, answer codecBadDataErr.
OSErr DecodePNG(const UInt8* data, size_t size, std::vector<UInt8>* pixels, CImageInfo* info);

enum EPNGFormat {
  kPNGColour,       // 8-bit R G B from the pixels
  kPNGColourAlpha,  // 8-bit R G B A
  kPNGGrey,         // 8-bit grey (the luminance of the pixels)
  kPNGPalette,      // indices (see CPNGPalette)
};
// Indexed pixels for kPNGPalette: rows of 1, 2, 4 or 8 bits a pixel, the leftmost pixel in the
// high bits (QuickDraw's layout, which is PNG's too), and the colours (red, green, blue of 8 bits)
// of up to 2^bits entries.
struct CPNGPalette {
  const UInt8* fIndices = nullptr;
  long fRowBytes = 0;
  int fBits = 8;
  std::vector<UInt8> fColours;  // 3 bytes an entry
};
struct CPNGOptions {
  EPNGFormat fFormat = kPNGColour;
  int fLevel = 6;            // zlib's compression level, 0 to 9
  Fixed fHRes = 0x00480000;  // written as pHYs in pixels a metre
  Fixed fVRes = 0x00480000;
};
// For kPNGPalette, pixels gives only the size and palette the indices.
OSErr EncodePNG(const CConstPixelRows& pixels, const CPNGOptions& options, const CPNGPalette* palette,
                std::vector<UInt8>* out);
// The most bytes EncodePNG can give for an image of that size and format (palette bits for
// kPNGPalette).
size_t MaxPNGSize(long width, long height, EPNGFormat format, int paletteBits);

// Runs body (which allocates with the C++ library), answering memFullErr instead of letting an
// exhausted heap throw.
template <typename Body>
OSErr Guard(Body body) {
  try {
    body();
    return noErr;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  } catch (const std::length_error&) {
    return memFullErr;
  }
}

// Whether the bytes start as a JPEG (FF D8 FF) or as a PNG (its 8-byte signature).
bool LooksLikeJPEG(const UInt8* data, size_t size);
bool LooksLikePNG(const UInt8* data, size_t size);

// Shared by the coders of each platform (ImageCodingCommon.cpp).
// codecBadDataErr for an empty size, codecSizeErr beyond the limits.
OSErr CheckImageSize(long width, long height);
// A JFIF density (unit 1 dots an inch, 2 dots a centimetre) or PNG's pixels a metre as a
// resolution; 72 dpi when there is none.
Fixed JFIFDensityToFixed(unsigned unit, unsigned density);
Fixed PixelsPerMetreToFixed(UInt32 perMetre);
// The grey of an A R G B pixel.
UInt8 Luminance(const UInt8* argb);
// The checks of EncodePNG's arguments (paramErr, or codecSizeErr for too large an image).
OSErr CheckPNGEncoding(const CConstPixelRows& pixels, const CPNGOptions& options, const CPNGPalette* palette);

}  // namespace imaging
}  // namespace tlqt
