// JPEG and PNG files to and from pixels (libjpeg-turbo, libpng): what the graphics importers
// decode and the exporters write. Damaged data answer codecBadDataErr.
#pragma once
#include "GraphicsComponents.h"

namespace tlqt {

OSErr DecodeJPEGFile(const UInt8* bytes, size_t count, CImagePixels* out);
OSErr DecodePNGFile(const UInt8* bytes, size_t count, CImagePixels* out);

struct CEncodeOptions {
  CodecQ quality = codecNormalQuality;
  bool grey = false;   // one grey component
  bool alpha = false;  // PNG: keep the alpha bytes
  Fixed hRes = 72L << 16;
  Fixed vRes = 72L << 16;
};
OSErr EncodeJPEGFile(const CImagePixels& pixels, const CEncodeOptions& options, CBytes* out);
OSErr EncodePNGFile(const CImagePixels& pixels, const CEncodeOptions& options, CBytes* out);

// A zlib stream inflated; false when damaged or longer than limit.
bool InflateBytes(const UInt8* bytes, size_t count, size_t limit, CBytes* out);

}  // namespace tlqt
