// Direct work on offscreen graphics worlds and raw pixels: purge state of the pixels, mirroring
// and quarter turns of raw pixel buffers and of pixel maps, and the composition of the eight
// discrete transformations of a rectangle (flips and quarter turns).
#pragma once
#include "ImageCompression.h"
#include "MacTypes.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"

// Raw pixels: rows of (pixel size x width + 7) / 8 used bytes, rowBytes apart. Pixels narrower
// than a byte are packed with the leftmost pixel in the most significant bits. The classic
// depths 1 to 32 are their own pixel format codes.
struct PixInfo {
  UInt8* baseAddr;
  SInt32 rowBytes;
  Rect bounds;
  OSType pixelFormat;
};

// Bit tables of the sub-byte routines.
extern const UInt8 gNotNthBitMask[8];  // all bits but bit n counted from the left
extern const UInt8 g2BitMask1[4];      // shift of the n-th 2-bit pixel
extern const UInt8 g2BitMask2[4];      // mask that clears the n-th 2-bit pixel
extern const UInt8 g4BitMask1[2];      // shift of the n-th 4-bit pixel
extern const UInt8 g4BitMask2[2];      // mask that clears the n-th 4-bit pixel
extern const UInt8 gNFirstMask[8];     // the n leftmost bits set
extern const UInt8 gNotNFirstMask[8];  // 0xFF shifted right by n

// Discrete transformation state: high byte 1 when turned by a quarter, low byte bit 0 flipped
// horizontally, bit 1 flipped vertically (the flips apply after the quarter turn). A state's
// number is low byte + 4 x high byte.
extern const UInt16 gDiscreteTransormationStates[8];
extern const UInt8 gFlipStateTransitions[24];    // [3 x number + kind - 1]: next state number
extern const UInt8 gRotateStateTransitions[24];  // [3 x number + quarter turns - 1]

// The state of `state` followed by a flip (kind 1 horizontal, 2 vertical, 3 both).
UInt16 TransformFlip(UInt16 state, short kind);
// The state of `state` followed by `kind` (1, 2 or 3) clockwise quarter turns.
UInt16 TransformRotate(UInt16 state, short kind);

// 1-bit quarter turns clockwise: BW sets each destination bit one by one; BW2 clears the
// destination's used bits and ORs the source bits in, eight source pixels at a time. Neither
// checks its records (RotatePixels90 does).
void RotatePixels90_BW(const PixInfo* src, PixInfo* dst);
void RotatePixels90_BW2(const PixInfo* src, PixInfo* dst);

// The geometry every thumbnail shares: the image (imageWidth x imageHeight) or its part is scaled
// by min(1, width / part width, height / part height), never enlarged. With a background the
// thumbnail is the whole box and the scaled part is centred in it; without one it is the scaled
// part's size. *thumb receives (0, 0, thumbnail height, thumbnail width), *dst the place of the
// whole scaled image in it (the part's scaled origin on the centring offset). paramErr for an
// empty part or box.
OSErr CalcThumbnailLayout(long imageWidth, long imageHeight, const Rect* part, long width, long height,
                          Boolean background, Rect* thumb, Rect* dst);
// Whether a thumbnail is made at the depth asked for rather than from the image's description: a
// non-zero depth other than the description's, 24 and 32 counting as the same.
Boolean ThumbnailTakesDepth(short depth, short descDepth);
// The depths a thumbnail may be asked for: 0, 1, 2, 4, 8, 16, 24, 32, 34, 36, 40.
Boolean IsThumbnailDepth(short depth);

// The codec arguments of the Image Compression Manager: any codec of the type, and the most
// faithful one from codecHighQuality on (accuracy below it takes any).
inline ComponentRecord* const kAnyCodec = nullptr;
inline ComponentRecord* CodecOfQuality(CodecQ quality) {
  return quality < codecHighQuality ? kAnyCodec : reinterpret_cast<ComponentRecord*>(bestFidelityCodec);
}

class COffscreenUtils {
 public:
  COffscreenUtils() = delete;

  // NewGWorld asking for temporary memory first, then with the caller's flags.
  static OSErr NewTempGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle table, GDHandle device,
                             GWorldFlags flags);

  // The port's visible and clip regions become its bounds, which are erased in white (back colour
  // white, fore colour black) when the pixels can be locked. Pixel state and current world are
  // put back.
  static void InitOffscreen(GWorldPtr world);

  // The description's depth, or its grey form (depth + 32) when its clut ID names the grey table
  // or the table it carries is grey; 0 for null.
  static short GetImageDepth(ImageDescriptionHandle desc);

  // New worlds of bounds (0, 0, height, width), erased white. The QuickDraw forms take depths (24
  // as 32, 33 to 40 as grey), the QuickTime forms pixel formats; the description forms take the
  // description's depth, colour table and resolution. *world is null after a failure.
  static OSErr NewOffscreen(GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                            Boolean temporary);
  static OSErr NewOffscreen(GWorldPtr* world, short depth, short width, short height, Boolean temporary);
  static OSErr NewOffscreen(GWorldPtr* world, short depth, short width, short height, Fixed hRes, Fixed vRes,
                            Boolean temporary);
  static OSErr NewQTOffscreen(GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                              Boolean temporary);
  static OSErr NewQTOffscreen(GWorldPtr* world, OSType pixelFormat, short width, short height, Boolean temporary);
  static OSErr NewQTOffscreen(GWorldPtr* world, OSType pixelFormat, short width, short height, Fixed hRes,
                              Fixed vRes, Boolean temporary);
  // Makes purged pixels again (noErr without work when they are in memory), freeing memory and
  // retrying up to three times; memFullErr after the fourth failure.
  static OSErr UnpurgeOffscreen(GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                                Boolean temporary);
  static OSErr UnpurgeQTOffscreen(GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                                  Boolean temporary);
  // A new world holding the source's port bounds, narrowed to `part` when given; made from `desc`,
  // or from a description of the source's pixel map.
  static OSErr NewOffscreenCopy(GWorldPtr* world, GWorldPtr src, const Rect* part, Boolean temporary);
  static OSErr NewOffscreenCopy(GWorldPtr* world, ImageDescriptionHandle desc, GWorldPtr src, const Rect* part,
                                Boolean temporary);
  static OSErr NewQTOffscreenCopy(GWorldPtr* world, GWorldPtr src, const Rect* part, Boolean temporary);
  static OSErr NewQTOffscreenCopy(GWorldPtr* world, ImageDescriptionHandle desc, GWorldPtr src, const Rect* part,
                                  Boolean temporary);

  // A picture (version 2, framed by the port bounds or by the part given, at the pixel map's
  // resolution) recording the pixels with CopyBits; rows longer than a picture's row-bytes field
  // holds go in as CompressOffscreenToPict records them. paramErr with no picture when the pixels
  // are purged.
  static OSErr OffscreenToPict(PicHandle* pict, GWorldPtr world, const Rect* part, Boolean temporary);
  // The same picture, with the pixels recorded as a QuickTime image of the pixel map's own
  // description (DecompressImage of the pixel buffer).
  static OSErr CompressOffscreenToPict(PicHandle* pict, GWorldPtr world, const Rect* part, Boolean temporary);
  // The same picture, with the pixels compressed by the codec type at the depth (0: the pixel
  // map's, grey depths as their bit count) and quality; QuickTime's default progress procedure
  // runs when `progress` is set. A picture too short to hold an image answers paramErr.
  static OSErr CompressOffscreenToPict(PicHandle* pict, GWorldPtr world, short depth, CodecQ quality,
                                       CodecType cType, Boolean progress, const Rect* part, Boolean temporary);

  // A thumbnail picture of the world (or of srcRect of it) within width x height, as
  // CalcThumbnailLayout places it, drawn with ditherCopy; background (may be null) fills the box
  // around it. paramErr for negative sizes or purged pixels, cDepthErr (-157) for a depth
  // IsThumbnailDepth refuses.
  static OSErr GetThumbnail(PicHandle* pict, GWorldPtr world, short width, short height, short depth,
                            const RGBColor* background, const Rect* srcRect);

  static Boolean PixelsAreInMemory(GWorldPtr world);
  static Boolean PixelsAreInMemory(PixMapHandle pm);
  static Boolean GetPixelsPurgeable(GWorldPtr world);
  static Boolean GetPixelsPurgeable(PixMapHandle pm);
  static void SetPixelsPurgeable(GWorldPtr world, Boolean purgeable);
  static void SetPixelsPurgeable(PixMapHandle pm, Boolean purgeable);

  // noErr, or paramErr for a null base address, empty bounds or an unknown pixel size.
  static OSErr ValidatePixInfo(const PixInfo* info);

  static OSErr FlipPixelsHorz(PixInfo* info);
  static OSErr FlipPixelsVert(PixInfo* info);  // memFullErr when no row buffer
  static OSErr FlipPixelsBoth(PixInfo* info);
  // Source (row r, column c) goes to destination (row c, column source height - 1 - r). The
  // destination must have the source's pixel size and its turned size, else paramErr.
  static OSErr RotatePixels90(const PixInfo* src, PixInfo* dst);

  // CopyBits with both buffers locked: the source rect defaults to the source bounds, the
  // destination rect to the source rect used. paramErr without work when either cannot be locked.
  static OSErr CopyOffscreen(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                             short mode, RgnHandle mask);
  static OSErr CopyOffscreen(GWorldPtr src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect, short mode,
                             RgnHandle mask);
  static OSErr CopyOffscreen(PixMapHandle src, GWorldPtr dst, const Rect* srcRect, const Rect* dstRect, short mode,
                             RgnHandle mask);
  static OSErr CopyOffscreen(GWorldPtr src, GWorldPtr dst, const Rect* srcRect, const Rect* dstRect, short mode,
                             RgnHandle mask);

  // Inverts the colours of the world, or of `part` of it: the colour table of depths 2 to 15,
  // the pixels otherwise.
  static OSErr InvertOffscreen(GWorldPtr world, const Rect* part, Boolean temporary);

  // Pixel maps: paramErr for a null or packed map, an invalid record, or pixels that cannot be
  // locked (purged; nothing is done).
  static OSErr FlipOffscreenHorz(PixMapHandle pm);
  static OSErr FlipOffscreenHorz(GWorldPtr world);
  static OSErr FlipOffscreenVert(PixMapHandle pm);
  static OSErr FlipOffscreenVert(GWorldPtr world);
  static OSErr FlipOffscreenBoth(PixMapHandle pm);
  static OSErr FlipOffscreenBoth(GWorldPtr world);
  // The destination's width must be the source's height and the other way round; its
  // resolutions become the source's, swapped.
  static OSErr RotateOffscreen90(PixMapHandle src, PixMapHandle dst);
  static OSErr RotateOffscreen90(GWorldPtr src, GWorldPtr dst);
};
