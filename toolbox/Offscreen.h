// Offscreen buffers: an object owning one offscreen graphics world and two image descriptions
// (the one it stands for and one made from its pixel map), with creation, purge state, pixel
// reads, copies, pictures, inversion, thumbnails and clones.
#pragma once
#include "ImageCompression.h"
#include "MacTypes.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"

class COffscreen {
 public:
  COffscreen();
  virtual ~COffscreen();
  COffscreen(const COffscreen&) = delete;
  COffscreen& operator=(const COffscreen&) = delete;

  // Each form disposes of what the object held first. The description form copies `desc`.
  virtual OSErr Create(ImageDescriptionHandle desc, short width, short height, Boolean useTempMem);
  virtual OSErr Create(long depth, short width, short height, Boolean useTempMem);
  virtual OSErr Create(long depth, short width, short height, Fixed hRes, Fixed vRes, Boolean useTempMem);
  virtual OSErr Unpurge(Boolean useTempMem);
  virtual Boolean InMemory();
  virtual Boolean GetPurgeable();
  virtual void SetPurgeable(Boolean purgeable);
  virtual void FillWithColor(const RGBColor* color);
  // 0x00RRGGBB values of a rectangle, row-major; 24- and 32-bit buffers only.
  virtual OSErr GetPixelValues(long x, long y, long width, long height, unsigned long* values);
  virtual OSErr CopyPixelsTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, short mode, RgnHandle mask);
  virtual OSErr CopyPixelsTo(PixMapHandle pm, const Rect* srcRect, const Rect* dstRect, short mode,
                             RgnHandle mask);
  // The pixels drawn through the Image Compression Manager (a decompression sequence over the made
  // description, so that any matrix mapping srcRect onto dstRect, mode and mask apply) into the
  // port, or into the pixel map of the current port. Rectangles default to the whole source and
  // the whole target; an empty one, or a source outside the pixels, answers paramErr. Quality
  // codecHighQuality and above asks for the most faithful codec.
  virtual OSErr DecompressPixelsTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, CodecQ quality,
                                   short mode, RgnHandle mask);
  virtual OSErr DecompressPixelsTo(PixMapHandle pm, const Rect* srcRect, const Rect* dstRect, CodecQ quality,
                                   short mode, RgnHandle mask);
  // The port form of DecompressPixelsTo, as every platform but Windows draws it.
  virtual OSErr DecompressPixelsToCompat(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, CodecQ quality,
                                         short mode, RgnHandle mask);
  // The whole pixel buffer decompressed into the port (mode before quality); the end of the
  // sequence is not looked at.
  virtual OSErr DecompressTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, short mode, CodecQ quality,
                             RgnHandle mask);
  virtual OSErr GetAsPict(PicHandle* pict, const Rect* part, Boolean useTempMem);
  // Scaled-down copies (never enlarged) within width x height; with a background colour the
  // thumbnail has the whole size and the image is centred in it. Depth 0 keeps the depth.
  virtual OSErr GetThumbnail(PicHandle* pict, short width, short height, short depth, const RGBColor* background,
                             const Rect* part);
  virtual OSErr GetThumbnail(COffscreen** thumb, short width, short height, short depth,
                             const RGBColor* background, const Rect* part);
  // Thumbnails by decompression: the buffer's size fitted into width x height (non-square pixels
  // corrected), drawn with ditherCopy at quality (0: codecNormalQuality). cDepthErr for a depth
  // IsThumbnailDepth refuses, paramErr for a negative size.
  virtual OSErr CreateThumbnail(PicHandle* pict, short width, short height, short depth, CodecQ quality);
  virtual OSErr CreateThumbnail(COffscreen** thumb, short width, short height, short depth, CodecQ quality);
  // The same of a part of the buffer.
  virtual OSErr CreateSubThumbnail(PicHandle* pict, const Rect* part, short width, short height, short depth,
                                   CodecQ quality);
  virtual OSErr CreateSubThumbnail(COffscreen** thumb, const Rect* part, short width, short height, short depth,
                                   CodecQ quality);
  virtual OSErr Invert(const Rect* part, Boolean useTempMem);
  virtual GWorldPtr GetGWorldPtr();
  virtual PixMapHandle GetPixMapHandle();
  virtual OSErr GetOrigImageDesc(ImageDescriptionHandle* desc);
  virtual OSErr GetMadeImageDesc(ImageDescriptionHandle* desc);
  virtual void Destroy();

  // A new buffer of the whole or of `part`, holding those pixels.
  OSErr Clone(COffscreen** clone, const Rect* part, Boolean useTempMem);

 protected:
  OSErr FinishCreate(short width, short height, Boolean useTempMem, ImageDescriptionHandle desc);

  short fWidth;
  short fHeight;
  Boolean fUseTempMem;
  GWorldPtr fGWorld;
  ImageDescriptionHandle fOrigImageDesc;
  ImageDescriptionHandle fMadeImageDesc;
};

// A buffer whose world is made by QuickTime; the depths of Create are pixel formats.
class CQTOffscreen : public COffscreen {
 public:
  CQTOffscreen();
  ~CQTOffscreen() override;

  OSErr Create(ImageDescriptionHandle desc, short width, short height, Boolean useTempMem) override;
  OSErr Create(long pixelFormat, short width, short height, Boolean useTempMem) override;
  OSErr Create(long pixelFormat, short width, short height, Fixed hRes, Fixed vRes, Boolean useTempMem) override;
  OSErr Unpurge(Boolean useTempMem) override;
  OSErr CopyPixelsTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, short mode, RgnHandle mask) override;
  OSErr CopyPixelsTo(PixMapHandle pm, const Rect* srcRect, const Rect* dstRect, short mode,
                     RgnHandle mask) override;
  OSErr GetAsPict(PicHandle* pict, const Rect* part, Boolean useTempMem) override;
  OSErr Invert(const Rect* part, Boolean useTempMem) override;
  void Destroy() override;
  // A new buffer holding the pixels through the matrix, moved so that they start at (0, 0), with
  // the resolutions that keep the image's physical size through the matrix; background (may be
  // null) fills what the pixels do not cover. paramErr for a matrix that collapses the image or
  // for pixels that cannot be locked.
  virtual OSErr TransformByMatrix(CQTOffscreen** out, const MatrixRecord* matrix, CodecQ quality,
                                  const RGBColor* background);

  OSErr Clone(CQTOffscreen** clone, const Rect* part, Boolean useTempMem);
  // A new, blank buffer of another size made from the same description.
  OSErr CloneSize(CQTOffscreen** clone, long width, long height, Boolean useTempMem);
};

class COffscreenFactory {
 public:
  COffscreenFactory() = delete;
  // *out is null after a failure; the result is Create's error (memFullErr without memory).
  static OSErr NewCOffscreen(COffscreen** out, ImageDescriptionHandle desc, short width, short height,
                             Boolean useTempMem);
  static OSErr NewCOffscreen(COffscreen** out, long depth, short width, short height, Boolean useTempMem);
  static OSErr NewCOffscreen(COffscreen** out, long depth, short width, short height, Fixed hRes, Fixed vRes,
                             Boolean useTempMem);
  static OSErr NewCOffscreen(CQTOffscreen** out, ImageDescriptionHandle desc, short width, short height,
                             Boolean useTempMem);
  static OSErr NewCOffscreen(CQTOffscreen** out, long pixelFormat, short width, short height,
                             Boolean useTempMem);
  static OSErr NewCOffscreen(CQTOffscreen** out, long pixelFormat, short width, short height, Fixed hRes,
                             Fixed vRes, Boolean useTempMem);
};
