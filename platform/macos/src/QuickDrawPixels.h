// Shared by the pixel code of the QuickDraw stand-in: a plain description of pixels (a graphics
// world's, a caller's pixel map or bitmap, or rows unpacked from a picture), the copy that
// CopyBits and picture playback share, shape filling, and the picture recorder's hooks.
#pragma once
#include <vector>

#include "QuickDraw.h"

namespace tlqd {

struct CPixels {
  UInt8* fBase = nullptr;  // null: no pixels kept (the screen)
  long fRowBytes = 0;
  Rect fBounds{};
  short fDepth = 0;
  const ColorSpec* fTable = nullptr;  // indexed depths: entries by position
  long fTableCount = 0;
};

// Where drawing may land, in destination coordinates: a rectangle and, for regions that are not
// rectangles, the regions themselves.
struct CClip {
  Rect fRect = {-32768, -32768, 32767, 32767};
  std::vector<RgnHandle> fShapes;
  void Add(const Rect& r);
  void Add(RgnHandle rgn);  // null is ignored
  bool Allows(long x, long y) const;
};

// A graphics world's pixels by its pixel map record (QDOffscreen.cpp): false for other pixel
// maps; *base null when the pixels are purged.
bool WorldPixelsOf(const PixMap* pm, UInt8** base, long* rowBytes);

// srcBits/dstBits as CopyBits takes them. paramErr for a bad depth or table, or purged pixels.
OSErr DescribeBits(const BitMap* bits, CPixels* out);
// The current pixels of a port: a world's, else none (fBase null).
CPixels PortPixels(GrafPtr port);
// A port's clip and visible regions and the port rectangle.
CClip PortClip(GrafPtr port);

UInt32 PixelAt(const CPixels& p, long x, long y);  // x, y from the bounds' top left
void SetPixel(const CPixels& p, long x, long y, UInt32 value);
RGBColor ColorOf(const CPixels& p, UInt32 pixel);
UInt32 NearestPixel(const CPixels& p, const RGBColor& c);

// srcCopy and the others that CopyBits knows (ditherCopy added or alone).
bool KnownCopyMode(int mode);
// The copy of CopyBits without recording: rectangles in source and destination coordinates.
OSErr CopyPixels(const CPixels& src, const CPixels& dst, const Rect& srcRect, const Rect& dstRect, short mode,
                 const CClip& clip, const RGBColor& fore, const RGBColor& back);

enum { kShapeFrame = 0x30, kShapePaint = 0x31, kShapeErase = 0x32, kShapeInvert = 0x33 };
// Draws a shape into the port's pixels with the port's colours and pen, inside extra as well.
void DrawShape(GrafPtr port, int shape, const Rect& r, const CClip* extra);

// The open picture records drawing into this port.
bool Recording(GrafPtr port);
void RecordShape(GrafPtr port, int shape, const Rect& r);
void RecordBits(GrafPtr port, const CPixels& src, const Rect& srcRect, const Rect& dstRect, short mode,
                RgnHandle maskRgn);

}  // namespace tlqd
