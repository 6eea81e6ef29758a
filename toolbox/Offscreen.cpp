/*
 * Keeps an image in an offscreen GWorld along with two image descriptions, and draws, copies,
 * scales, crops or transforms it. Create empties the object, has a helper build the GWorld, then
 * lets FinishCreate record the size and make the descriptions. The factory functions wrap that
 * sequence and hand over a finished object or null. Drawing goes either through CopyBits or
 * through a one-frame QuickTime sequence that reads the buffer's raw pixels as its data.
 * Thumbnails and clones are new buffers made by the factory and filled by those same drawing
 * methods, and the caller owns them.
 */
#include "Offscreen.h"

#include <new>

#include "FixMath.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "OffscreenUtils.h"
#include "ScopeGuards.h"

namespace {

// Takes the address of the handle so the caller's variable ends up null; a second call on it then
// does nothing.
void DisposeDesc(ImageDescriptionHandle* desc) {
  if (*desc != nullptr) DisposeHandle(reinterpret_cast<Handle>(*desc));
  *desc = nullptr;
}

// The destination is assigned even when the copy fails, and a handle it held before is overwritten
// without being disposed. Pass a variable that owns nothing.
OSErr CopyDesc(ImageDescriptionHandle src, ImageDescriptionHandle* dst) {
  Handle h = nullptr;
  OSErr err = CopyQTMLHandle(reinterpret_cast<Handle>(src), &h);
  *dst = reinterpret_cast<ImageDescriptionHandle>(h);
  return err;
}

Rect PortBounds(CGrafPtr port) {
  Rect r;
  GetPortBounds(port, &r);
  return r;
}

// Disposes of a description copy on every way out.
struct SDescCopy {
  ImageDescriptionHandle desc = nullptr;
  SDescCopy() = default;
  // Two copies would both dispose the same handle.
  TL_NO_COPY(SDescCopy);
  ~SDescCopy() { DisposeDesc(&desc); }
};

// Disposes of an image sequence on every way out; End answers CDSequenceEnd's error once.
struct SSequence {
  ImageSequence seq = 0;
  SSequence() = default;
  TL_NO_COPY(SSequence);
  ~SSequence() { End(); }
  // Clearing seq makes a second call answer noErr without ending the sequence twice, so the
  // destructor can follow an explicit End.
  OSErr End() {
    const OSErr err = seq != 0 ? CDSequenceEnd(seq) : OSErr(noErr);
    seq = 0;
    return err;
  }
};

// Reversed edges count as empty too: left 10 with right 4 is empty, just as left 10 with right 10
// is.
bool EmptyRect(const Rect& r) { return r.right <= r.left || r.bottom <= r.top; }

// A new plain buffer for a thumbnail of width x height: at the depth asked for when
// ThumbnailTakesDepth says so, else from the description at 72 dpi (the description is changed);
// temporary memory first.
OSErr NewThumbnailOffscreen(COffscreen** out, ImageDescriptionHandle desc, short depth, short width, short height) {
  if (ThumbnailTakesDepth(depth, (**desc).depth))
    return COffscreenFactory::NewCOffscreen(out, static_cast<long>(depth), width, height, true);
  (**desc).hRes = 0x480000;
  (**desc).vRes = 0x480000;
  // Resolutions are 16.16 fixed point, so 72 is 72 x 65536 = 0x480000. They have to be set before
  // this call, because Create copies the description into the new object.
  return COffscreenFactory::NewCOffscreen(out, desc, width, height, true);
}

}  // namespace

COffscreen::COffscreen()
    : fWidth(0), fHeight(0), fUseTempMem(false), fGWorld(nullptr), fOrigImageDesc(nullptr), fMadeImageDesc(nullptr) {}

// A derived object's own part is already gone when this runs, so the base version is named
// explicitly.
COffscreen::~COffscreen() { COffscreen::Destroy(); }

// Brings the object back to its constructed state. Each Create starts with it, so one object can
// be filled again and again, and calling it on an empty object does no harm.
void COffscreen::Destroy() {
  fWidth = 0;
  fHeight = 0;
  fUseTempMem = false;
  if (fGWorld != nullptr) DisposeGWorld(fGWorld);
  fGWorld = nullptr;
  DisposeDesc(&fOrigImageDesc);
  DisposeDesc(&fMadeImageDesc);
}

// Stores the size and flag and makes both descriptions: the orig one a copy of `desc`, or of the
// made one when `desc` is null.
OSErr COffscreen::FinishCreate(short width, short height, Boolean useTempMem, ImageDescriptionHandle desc) {
  // Expects fGWorld to exist and both description fields to be null, as Destroy leaves them.
  // Nothing is rolled back on an error: the GWorld and perhaps one description stay in the object
  // until the next Destroy.
  fWidth = width;
  fHeight = height;
  fUseTempMem = useTempMem;
  OSErr err = noErr;
  if (desc != nullptr) {
    err = CopyDesc(desc, &fOrigImageDesc);
    // The two descriptions can differ from here on: the orig one keeps what the caller asked for,
    // while the made one is derived from the pixel map and so matches the raw pixels that the
    // sequence calls read.
    if (err == noErr) err = MakeImageDescriptionForPixMap(GetGWorldPixMap(fGWorld), &fMadeImageDesc);
  } else {
    err = MakeImageDescriptionForPixMap(GetGWorldPixMap(fGWorld), &fMadeImageDesc);
    if (err == noErr) err = CopyDesc(fMadeImageDesc, &fOrigImageDesc);
  }
  return err;
}

OSErr COffscreen::Create(ImageDescriptionHandle desc, short width, short height, Boolean useTempMem) {
  Destroy();
  // The former buffer is already gone when a null description is refused. For the same reason desc
  // must not be this object's own handle, which Destroy has just disposed of.
  if (desc == nullptr) return paramErr;
  OSErr err = COffscreenUtils::NewOffscreen(&fGWorld, desc, width, height, useTempMem);
  if (err == noErr) err = FinishCreate(width, height, useTempMem, desc);
  return err;
}

OSErr COffscreen::Create(long depth, short width, short height, Boolean useTempMem) {
  Destroy();
  OSErr err = COffscreenUtils::NewOffscreen(&fGWorld, static_cast<short>(depth), width, height, useTempMem);
  if (err == noErr) err = FinishCreate(width, height, useTempMem, nullptr);
  return err;
}

// The resolutions go to NewOffscreen alone. FinishCreate gets a null description, so both stored
// descriptions come from the finished pixel map.
OSErr COffscreen::Create(long depth, short width, short height, Fixed hRes, Fixed vRes, Boolean useTempMem) {
  Destroy();
  OSErr err =
      COffscreenUtils::NewOffscreen(&fGWorld, static_cast<short>(depth), width, height, hRes, vRes, useTempMem);
  if (err == noErr) err = FinishCreate(width, height, useTempMem, nullptr);
  return err;
}

OSErr COffscreen::Unpurge(Boolean useTempMem) {
  if (fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  // The helper receives the address of fGWorld and may replace it, so a pointer from GetGWorldPtr
  // should be fetched again afterwards. The original description and stored size tell it what to
  // rebuild.
  OSErr err = COffscreenUtils::UnpurgeOffscreen(&fGWorld, fOrigImageDesc, fWidth, fHeight, useTempMem);
  // The flag changes on success alone, so after a failure it still tells how the buffer was last
  // made.
  if (err == noErr) fUseTempMem = useTempMem;
  return err;
}

// Without a buffer this and GetPurgeable answer false, and SetPurgeable does nothing.
Boolean COffscreen::InMemory() { return fGWorld != nullptr && COffscreenUtils::PixelsAreInMemory(fGWorld); }

Boolean COffscreen::GetPurgeable() { return fGWorld != nullptr && COffscreenUtils::GetPixelsPurgeable(fGWorld); }

void COffscreen::SetPurgeable(Boolean purgeable) {
  if (fGWorld != nullptr) COffscreenUtils::SetPixelsPurgeable(fGWorld, purgeable);
}

void COffscreen::FillWithColor(const RGBColor* color) {
  if (fGWorld == nullptr || color == nullptr) return;
  // RGBBackColor and EraseRect act on the current port, so the world has to be set first. colors
  // is declared after world and is therefore destroyed before it.
  SQTMLGWorldSetter world(fGWorld, nullptr);
  SQTMLColorState colors;
  RGBBackColor(color);
  Rect r = PortBounds(fGWorld);
  EraseRect(&r);
}

// Writes width * height values to the caller's array, row after row without gaps, each as
// 0xRRGGBB. The area must lie wholly inside the image: with a width of 100, x = 90 and width = 10
// pass, while width = 11 is refused.
OSErr COffscreen::GetPixelValues(long x, long y, long width, long height, unsigned long* values) {
  // In 64 bits: a huge width must not wrap past the check.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || values == nullptr ||
      static_cast<long long>(x) + width > fWidth || static_cast<long long>(y) + height > fHeight)
    return paramErr;
  if (fOrigImageDesc == nullptr || fGWorld == nullptr) return paramErr;
  short depth = (**fOrigImageDesc).depth;
  if (depth != 24 && depth != 32) return paramErr;
  SQTMLPixelsState state(fGWorld);
  PixMapHandle pm = GetGWorldPixMap(fGWorld);
  // LockPixels answers false when the pixels have been purged, and then there is nothing to read.
  // The base address is taken after the lock because unlocked pixels may move.
  if (!LockPixels(pm)) return paramErr;
  const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
  long rowBytes = GetPixRowBytes(pm);
  long bytesPerPixel = (**pm).pixelSize / 8;
  // The pixel map may be 32-bit for a 24-bit description; its own pixel size decides.
  if (bytesPerPixel != 3 && bytesPerPixel != 4) return paramErr;
  for (long row = 0; row < height; ++row) {
    // Rows are rowBytes apart, which can be more than width * bytesPerPixel. With 400 bytes a row
    // and 4 bytes a pixel, x = 5 and y = 2 start at 2 * 400 + 4 * 5 = 820.
    const UInt8* p = base + (y + row) * rowBytes + bytesPerPixel * x;
    for (long col = 0; col < width; ++col, p += bytesPerPixel) {
      // A 4-byte pixel has its unused or alpha byte first, so the colour starts one byte later: 00
      // 12 34 56 gives 0x123456, the same as the 3-byte pixel 12 34 56.
      const UInt8* c = bytesPerPixel == 3 ? p : p + 1;
      *values++ = (static_cast<unsigned long>(c[0]) << 16) | (static_cast<unsigned long>(c[1]) << 8) | c[2];
    }
  }
  return noErr;
}

OSErr COffscreen::CopyPixelsTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, short mode,
                               RgnHandle mask) {
  if (port == nullptr || fGWorld == nullptr) return paramErr;
  // CopyBits takes its foreground and background colours from the current port, so the destination
  // is made current before the other overload does the copying.
  SQTMLGWorldSetter world(port, nullptr);
  SQTMLPixelsState state(port);
  PixMapHandle pm = GetPortPixMap(port);
  if (!LockPixels(pm)) return paramErr;
  return CopyPixelsTo(pm, srcRect, dstRect, mode, mask);
}

OSErr COffscreen::CopyPixelsTo(PixMapHandle pm, const Rect* srcRect, const Rect* dstRect, short mode,
                               RgnHandle mask) {
  if (pm == nullptr || fGWorld == nullptr) return paramErr;
  SQTMLPixelsState state(fGWorld);
  PixMapHandle own = GetGWorldPixMap(fGWorld);
  if (!LockPixels(own)) return paramErr;
  // The target comes as a bare pixel map, not as a port, so its state is saved by hand here and
  // put back by hand after the copy. A new return placed in between would have to restore it too.
  GWorldFlags targetState = GetPixelsState(pm);
  if (!LockPixels(pm)) return paramErr;
  // A null rectangle stands for the whole of its side. When the two sizes differ, CopyBits scales.
  Rect src = srcRect != nullptr ? *srcRect : PortBounds(fGWorld);
  Rect dst = dstRect != nullptr ? *dstRect : (**pm).bounds;
  CopyBits(reinterpret_cast<const BitMap*>(*own), reinterpret_cast<const BitMap*>(*pm), &src, &dst, mode, mask);
  // CopyBits returns nothing, so its error has to be fetched at once, before another QuickDraw
  // call replaces it.
  OSErr err = QDError();
  SetPixelsState(pm, targetState);
  return err;
}

OSErr COffscreen::DecompressPixelsTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, CodecQ quality,
                                     short mode, RgnHandle mask) {
  // Works like the port form of CopyPixelsTo, but here making the port current also decides where
  // the image lands, since the pixel map overload hands no port to QuickTime.
  if (port == nullptr || fGWorld == nullptr) return paramErr;
  SQTMLGWorldSetter world(port, nullptr);
  SQTMLPixelsState state(port);
  PixMapHandle pm = GetPortPixMap(port);
  if (!LockPixels(pm)) return paramErr;
  return DecompressPixelsTo(pm, srcRect, dstRect, quality, mode, mask);
}

OSErr COffscreen::DecompressPixelsTo(PixMapHandle pm, const Rect* srcRect, const Rect* dstRect, CodecQ quality,
                                     short mode, RgnHandle mask) {
  // The buffer's raw pixels are played as the single frame of an image sequence, with a copy of
  // the made description telling QuickTime their format. A missing GWorld shows up here as a null
  // own.
  PixMapHandle own = GetPixMapHandle();
  if (own == nullptr || pm == nullptr) return paramErr;
  const Rect bounds = (**own).bounds;
  Rect src = bounds;
  // A source rectangle is checked strictly because it is turned into an address below; one outside
  // the bounds would point outside the pixels.
  if (srcRect != nullptr) {
    src = *srcRect;
    if (EmptyRect(src) || src.left < bounds.left || src.top < bounds.top || src.right > bounds.right ||
        src.bottom > bounds.bottom)
      return paramErr;
  }
  Rect dst = (**pm).bounds;
  if (dstRect != nullptr) {
    dst = *dstRect;
    if (EmptyRect(dst)) return paramErr;
  }
  SDescCopy copy;
  OSErr err = CopyDesc(fMadeImageDesc, &copy.desc);
  if (err != noErr) return err;
  SQTMLPixelsState ownState(fGWorld);
  if (!LockPixels(own)) return paramErr;
  const GWorldFlags targetState = GetPixelsState(pm);
  if (!LockPixels(pm)) return paramErr;
  Ptr data = GetPixBaseAddr(own);
  long size = (**copy.desc).dataSize;
  const long rowBytes = QTGetPixMapHandleRowBytes(own);
  // Measured in bits because a pixel can be smaller than a byte. At 1 bit a pixel, a left edge of
  // 3 falls inside a byte; then data and size stay those of the whole image and src alone does the
  // cropping.
  const long bitOffset = static_cast<long>(src.left - bounds.left) * (**own).pixelSize;
  if (bitOffset % 8 == 0) {
    // The part's first byte is the data: its rows, with the part at the top left.
    data += bitOffset / 8 + static_cast<long>(src.top - bounds.top) * rowBytes;
    // Example with 32-bit pixels, 400 bytes a row, bounds at 0,0 and a part from 10,5 to 60,25:
    // the data moves on by 40 + 5 * 400 = 2040 bytes, size is 20 * 400 = 8000, and src becomes 0,0
    // to 50,20.
    size = static_cast<long>(src.bottom - src.top) * rowBytes;
    OffsetRect(&src, static_cast<short>(bounds.left - src.left), static_cast<short>(bounds.top - src.top));
  }
  MatrixRecord matrix;
  // Has to follow the shift of src, since the matrix maps src as it now stands onto dst.
  RectMatrix(&matrix, &src, &dst);
  {
    SSequence sequence;
    // The port argument is null, which means the current port. pm gives the default destination
    // rectangle and is locked, but a caller of this overload must already have made its port
    // current.
    err = DecompressSequenceBeginS(&sequence.seq, copy.desc, data, size, nullptr, nullptr, &src, &matrix, mode, mask,
                                   0, quality, CodecOfQuality(quality));
    if (err == noErr) err = DecompressSequenceFrameS(sequence.seq, data, size, 0, nullptr, nullptr);
    // Ended by hand so that its error can be reported; an earlier error from starting or drawing
    // takes precedence.
    const OSErr endErr = sequence.End();
    if (err == noErr) err = endErr;
  }
  SetPixelsState(pm, targetState);
  return err;
}

OSErr COffscreen::DecompressPixelsToCompat(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, CodecQ quality,
                                           short mode, RgnHandle mask) {
  return DecompressPixelsTo(port, srcRect, dstRect, quality, mode, mask);
}

// mode comes before quality here, while DecompressPixelsTo has quality before mode. Both are
// integers, so a swapped pair compiles without complaint.
OSErr COffscreen::DecompressTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, short mode, CodecQ quality,
                               RgnHandle mask) {
  if (port == nullptr || fGWorld == nullptr) return paramErr;
  SQTMLGWorldSetter world(port, nullptr);
  SQTMLPixelsState state(port);
  if (!LockPixels(GetPortPixMap(port))) return paramErr;
  SQTMLPixelsState ownState(fGWorld);
  PixMapHandle own = GetGWorldPixMap(fGWorld);
  if (!LockPixels(own)) return paramErr;
  // The source rectangle is not checked against the bounds. The whole image is passed as data and
  // QuickTime picks the part through src.
  const Rect src = srcRect != nullptr ? *srcRect : PortBounds(fGWorld);
  const Rect dst = dstRect != nullptr ? *dstRect : PortBounds(port);
  MatrixRecord matrix;
  RectMatrix(&matrix, &src, &dst);
  // Declared last, so it is ended before the pixel state guards and the world setter are undone.
  // Its destructor drops the ending error, so callers see errors from starting and drawing.
  SSequence sequence;
  OSErr err = DecompressSequenceBegin(&sequence.seq, fMadeImageDesc, port, nullptr, &src, &matrix, mode, mask, 0,
                                      quality, kAnyCodec);
  if (err == noErr)
    err = DecompressSequenceFrameS(sequence.seq, GetPixBaseAddr(own), (**fMadeImageDesc).dataSize, 0, nullptr,
                                   nullptr);
  return err;
}

OSErr COffscreen::CreateThumbnail(COffscreen** thumb, short width, short height, short depth, CodecQ quality) {
  if (thumb == nullptr) return paramErr;
  *thumb = nullptr;
  if (width < 0 || height < 0) return paramErr;
  if (!IsThumbnailDepth(depth)) return cDepthErr;
  if (fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  // NewThumbnailOffscreen may rewrite the resolutions in the description it is given, so it gets a
  // copy. CalcThumbnailSize reads them before that happens.
  SDescCopy copy;
  OSErr err = CopyDesc(fOrigImageDesc, &copy.desc);
  if (err != noErr) return err;
  long thumbWidth = 0, thumbHeight = 0;
  CalcThumbnailSize(fWidth, fHeight, (**copy.desc).hRes, (**copy.desc).vRes, width, height, &thumbWidth,
                    &thumbHeight);
  COffscreen* made = nullptr;
  err = NewThumbnailOffscreen(&made, copy.desc, depth, static_cast<short>(thumbWidth),
                              static_cast<short>(thumbHeight));
  if (err != noErr) return err;
  {
    // The guards refer to the new buffer's GWorld, so this block must close before made can be
    // deleted below.
    SQTMLPixelsState state(made->fGWorld);
    if (!LockPixels(GetGWorldPixMap(made->fGWorld))) {
      err = paramErr;
    } else {
      SQTMLGWorldSetter world(made->fGWorld, nullptr);
      // A quality of 0 is taken as not given and becomes codecNormalQuality. The null rectangles
      // scale the whole image to the whole thumbnail.
      err = DecompressPixelsToCompat(made->fGWorld, nullptr, nullptr, quality != 0 ? quality : CodecQ(codecNormalQuality),
                                     ditherCopy, nullptr);
    }
  }
  if (err != noErr) {
    delete made;
    return err;
  }
  *thumb = made;
  return noErr;
}

OSErr COffscreen::CreateThumbnail(PicHandle* pict, short width, short height, short depth, CodecQ quality) {
  if (pict == nullptr) return paramErr;
  *pict = nullptr;
  COffscreen* thumb = nullptr;
  OSErr err = CreateThumbnail(&thumb, width, height, depth, quality);
  if (err != noErr) return err;
  // The thumbnail is a stepping stone to the picture and is deleted whether or not the conversion
  // works.
  err = thumb->GetAsPict(pict, nullptr, false);
  delete thumb;
  return err;
}

OSErr COffscreen::CreateSubThumbnail(COffscreen** thumb, const Rect* part, short width, short height, short depth,
                                     CodecQ quality) {
  if (thumb == nullptr) return paramErr;
  *thumb = nullptr;
  COffscreen* clone = nullptr;
  // The part is first cut out into a buffer of its own, so the thumbnail's size is worked out from
  // the part and not from the whole image. A null part clones everything.
  OSErr err = COffscreen::Clone(&clone, part, true);
  if (err != noErr) return err;
  err = clone->CreateThumbnail(thumb, width, height, depth, quality);
  // The thumbnail has its own GWorld and descriptions, so the clone can go.
  delete clone;
  return err;
}

OSErr COffscreen::CreateSubThumbnail(PicHandle* pict, const Rect* part, short width, short height, short depth,
                                     CodecQ quality) {
  if (pict == nullptr) return paramErr;
  *pict = nullptr;
  COffscreen* thumb = nullptr;
  OSErr err = CreateSubThumbnail(&thumb, part, width, height, depth, quality);
  if (err != noErr) return err;
  err = thumb->GetAsPict(pict, nullptr, false);
  delete thumb;
  return err;
}

OSErr COffscreen::GetAsPict(PicHandle* pict, const Rect* part, Boolean useTempMem) {
  if (fGWorld == nullptr) return paramErr;
  return COffscreenUtils::OffscreenToPict(pict, fGWorld, part, useTempMem);
}

OSErr COffscreen::Invert(const Rect* part, Boolean useTempMem) {
  if (fGWorld == nullptr) return paramErr;
  return COffscreenUtils::InvertOffscreen(fGWorld, part, useTempMem);
}

GWorldPtr COffscreen::GetGWorldPtr() { return fGWorld; }

// The handle belongs to the GWorld: callers must not dispose of it, and it is no longer valid
// after Destroy.
PixMapHandle COffscreen::GetPixMapHandle() { return fGWorld != nullptr ? GetGWorldPixMap(fGWorld) : nullptr; }

OSErr COffscreen::GetOrigImageDesc(ImageDescriptionHandle* desc) {
  if (desc == nullptr || fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  // The caller receives a copy and has to dispose of it. GetMadeImageDesc follows the same rule.
  return CopyDesc(fOrigImageDesc, desc);
}

OSErr COffscreen::GetMadeImageDesc(ImageDescriptionHandle* desc) {
  if (desc == nullptr || fGWorld == nullptr || fMadeImageDesc == nullptr) return paramErr;
  return CopyDesc(fMadeImageDesc, desc);
}

OSErr COffscreen::GetThumbnail(COffscreen** thumb, short width, short height, short depth,
                               const RGBColor* background, const Rect* part) {
  if (thumb == nullptr) return paramErr;
  *thumb = nullptr;
  if (fGWorld == nullptr) return paramErr;
  SDescCopy copy;
  OSErr err = CopyDesc(fMadeImageDesc, &copy.desc);
  if (err != noErr) return err;
  const short imageWidth = (**copy.desc).width, imageHeight = (**copy.desc).height;
  // A Rect lists top, left, bottom, right, hence height before width.
  const Rect whole = {0, 0, imageHeight, imageWidth};
  Rect box, dst;
  // part influences the layout alone. The copy below takes the whole image, so the position and
  // size of dst decide what falls inside box.
  err = CalcThumbnailLayout(imageWidth, imageHeight, part, width, height, background != nullptr, &box, &dst);
  if (err != noErr) return err;
  COffscreen* made = nullptr;
  // The right and bottom edges of box serve as width and height, so the layout has to start box at
  // 0,0.
  err = NewThumbnailOffscreen(&made, copy.desc, depth, box.right, box.bottom);
  if (err == noErr) {
    SQTMLPixelsState state(made->fGWorld);
    if (!LockPixels(GetGWorldPixMap(made->fGWorld))) {
      err = paramErr;
    } else {
      {
        // This scope closes before CopyPixelsTo, which sets the world for itself.
        SQTMLGWorldSetter world(made->fGWorld, nullptr);
        if (background != nullptr) {
          SQTMLColorState colors;
          RGBBackColor(background);
          // The colour fills the whole box and dst is then cleared to white, so the colour remains
          // just around the image.
          EraseRect(&box);
          BackColor(whiteColor);
          EraseRect(&dst);
        }
      }
      err = CopyPixelsTo(made->fGWorld, &whole, &dst, ditherCopy, nullptr);
    }
  }
  // If the buffer could not be created, made is still null and deleting it does nothing.
  if (err != noErr) {
    delete made;
    return err;
  }
  *thumb = made;
  return noErr;
}

OSErr COffscreen::GetThumbnail(PicHandle* pict, short width, short height, short depth, const RGBColor* background,
                               const Rect* part) {
  if (pict == nullptr) return paramErr;
  *pict = nullptr;
  COffscreen* thumb = nullptr;
  OSErr err = GetThumbnail(&thumb, width, height, depth, background, part);
  if (err != noErr) return err;
  err = thumb->GetAsPict(pict, nullptr, true);
  delete thumb;
  return err;
}

OSErr COffscreen::Clone(COffscreen** clone, const Rect* part, Boolean useTempMem) {
  if (clone == nullptr) return paramErr;
  *clone = nullptr;
  if (fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  short width = fWidth, height = fHeight;
  if (part != nullptr) {
    width = static_cast<short>(part->right - part->left);
    // The new buffer is as large as the part, so the copy below does not scale: a part from 10,20
    // to 110,70 gives 100 x 50.
    height = static_cast<short>(part->bottom - part->top);
  }
  COffscreen* made = nullptr;
  // Built from the original description, so the clone inherits what the first caller asked for and
  // not what was derived from the pixel map.
  OSErr err = COffscreenFactory::NewCOffscreen(&made, fOrigImageDesc, width, height, useTempMem);
  if (err == noErr) {
    Rect dst = PortBounds(made->fGWorld);
    err = CopyPixelsTo(made->fGWorld, part, &dst, srcCopy, nullptr);
    if (err != noErr) {
      delete made;
      made = nullptr;
    }
  }
  *clone = made;
  return err;
}

// QuickTime-made buffers

CQTOffscreen::CQTOffscreen() = default;

// The base destructor runs Destroy once more afterwards, which finds the fields already cleared.
CQTOffscreen::~CQTOffscreen() { CQTOffscreen::Destroy(); }

void CQTOffscreen::Destroy() { COffscreen::Destroy(); }

OSErr CQTOffscreen::Create(ImageDescriptionHandle desc, short width, short height, Boolean useTempMem) {
  Destroy();
  if (desc == nullptr) return paramErr;
  OSErr err = COffscreenUtils::NewQTOffscreen(&fGWorld, desc, width, height, useTempMem);
  if (err == noErr) err = FinishCreate(width, height, useTempMem, desc);
  return err;
}

// The first number is a pixel format code here, whereas the base class overload of the same shape
// reads it as a depth.
OSErr CQTOffscreen::Create(long pixelFormat, short width, short height, Boolean useTempMem) {
  Destroy();
  OSErr err =
      COffscreenUtils::NewQTOffscreen(&fGWorld, static_cast<OSType>(pixelFormat), width, height, useTempMem);
  if (err == noErr) err = FinishCreate(width, height, useTempMem, nullptr);
  return err;
}

OSErr CQTOffscreen::Create(long pixelFormat, short width, short height, Fixed hRes, Fixed vRes,
                           Boolean useTempMem) {
  Destroy();
  OSErr err = COffscreenUtils::NewQTOffscreen(&fGWorld, static_cast<OSType>(pixelFormat), width, height, hRes,
                                              vRes, useTempMem);
  if (err == noErr) err = FinishCreate(width, height, useTempMem, nullptr);
  return err;
}

OSErr CQTOffscreen::Unpurge(Boolean useTempMem) {
  if (fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  // Has to be the QuickTime counterpart of the helper used in Create; the base version would go
  // through UnpurgeOffscreen instead.
  OSErr err = COffscreenUtils::UnpurgeQTOffscreen(&fGWorld, fOrigImageDesc, fWidth, fHeight, useTempMem);
  if (err == noErr) fUseTempMem = useTempMem;
  return err;
}

OSErr CQTOffscreen::CopyPixelsTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, short mode,
                                 RgnHandle mask) {
  return COffscreen::CopyPixelsTo(port, srcRect, dstRect, mode, mask);
}

OSErr CQTOffscreen::CopyPixelsTo(PixMapHandle pm, const Rect* srcRect, const Rect* dstRect, short mode,
                                 RgnHandle mask) {
  return COffscreen::CopyPixelsTo(pm, srcRect, dstRect, mode, mask);
}

OSErr CQTOffscreen::GetAsPict(PicHandle* pict, const Rect* part, Boolean useTempMem) {
  return COffscreen::GetAsPict(pict, part, useTempMem);
}

OSErr CQTOffscreen::Invert(const Rect* part, Boolean useTempMem) { return COffscreen::Invert(part, useTempMem); }

OSErr CQTOffscreen::TransformByMatrix(CQTOffscreen** out, const MatrixRecord* matrix, CodecQ quality,
                                      const RGBColor* background) {
  if (out == nullptr) return paramErr;
  *out = nullptr;
  if (matrix == nullptr || fGWorld == nullptr) return paramErr;
  const Rect pixels = {0, 0, fHeight, fWidth};
  Rect moved = pixels;
  TransformRect(matrix, &moved, nullptr);
  MatrixRecord shifted = *matrix;
  // Moves the result to the origin so it fits the new buffer. If the matrix doubles the size and
  // shifts by 30,10, a 100 x 50 image lands at 30,10 to 230,110; the shifted matrix puts it at 0,0
  // to 200,100.
  TranslateMatrix(&shifted, -Long2Fix(moved.left), -Long2Fix(moved.top));
  Rect target = pixels;
  TransformRect(&shifted, &target, nullptr);
  const long newWidth = target.right - target.left, newHeight = target.bottom - target.top;
  SDescCopy orig, made;
  OSErr err = GetOrigImageDesc(&orig.desc);
  if (err == noErr) err = GetMadeImageDesc(&made.desc);
  if (err != noErr) return err;
  // The physical size through the matrix keeps its inches: a description without a resolution
  // counts as 72 dpi.
  const Fixed hRes = (**orig.desc).hRes != 0 ? (**orig.desc).hRes : 0x480000;
  const Fixed vRes = (**orig.desc).vRes != 0 ? (**orig.desc).vRes : 0x480000;
  // Converts pixels to points, rounded to nearest: 300 pixels at 150 dpi give 300 * 72 / 150 =
  // 144. The product needs 64 bits, as 1000 pixels already reach about 4.7 billion.
  auto inPoints = [](long pixels, Fixed res) {
    return static_cast<short>((static_cast<long long>(pixels) * (72LL << 16) + res / 2) / res);
  };
  Rect physical = {0, 0, inPoints(fHeight, vRes), inPoints(fWidth, hRes)};
  TransformRect(matrix, &physical, nullptr);
  // New resolution is 72 * new pixels / new points. Take 300 x 300 pixels at 150 dpi across and
  // 300 down, so 144 x 72 points: a quarter turn gives 72 x 144 points, and hRes becomes 72 * 300
  // / 72 = 300 and vRes 150.
  const long physicalWidth = physical.right - physical.left, physicalHeight = physical.bottom - physical.top;
  // Also keeps the two divisions below from dividing by zero.
  if (newWidth <= 0 || newHeight <= 0 || physicalWidth <= 0 || physicalHeight <= 0) return paramErr;
  (**orig.desc).hRes = static_cast<Fixed>((72LL << 16) * newWidth / physicalWidth);
  (**orig.desc).vRes = static_cast<Fixed>((72LL << 16) * newHeight / physicalHeight);
  CQTOffscreen* result = nullptr;
  err = COffscreenFactory::NewCOffscreen(&result, orig.desc, static_cast<short>(newWidth),
                                         static_cast<short>(newHeight), false);
  if (err != noErr) return err;
  // Filled before drawing, so the colour shows where the transformed image leaves the buffer
  // uncovered, such as the corners after a rotation.
  if (background != nullptr) result->FillWithColor(background);
  {
    SQTMLPixelsState ownState(fGWorld), newState(result->fGWorld);
    PixMapHandle own = GetGWorldPixMap(fGWorld);
    if (!LockPixels(own) || !LockPixels(GetGWorldPixMap(result->fGWorld))) {
      err = paramErr;  // nothing could be drawn: no blank copy passes for the image
    } else {
      SQTMLGWorldSetter world(result->fGWorld, nullptr);
      SSequence sequence;
      // The made description is used for the source pixels, since the copy of the original one now
      // carries the result's resolution. The shifted matrix matches the new buffer's origin.
      err = DecompressSequenceBegin(&sequence.seq, made.desc, result->fGWorld, nullptr, nullptr, &shifted, ditherCopy,
                                    nullptr, 0, quality, kAnyCodec);
      if (err == noErr)
        err = DecompressSequenceFrameS(sequence.seq, GetPixBaseAddr(own), (**made.desc).dataSize, 0, nullptr,
                                       nullptr);
    }
  }
  if (err != noErr) {
    delete result;
    return err;
  }
  *out = result;
  return noErr;
}

OSErr CQTOffscreen::Clone(CQTOffscreen** clone, const Rect* part, Boolean useTempMem) {
  if (clone == nullptr) return paramErr;
  *clone = nullptr;
  if (fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  short width = fWidth, height = fHeight;
  if (part != nullptr) {
    width = static_cast<short>(part->right - part->left);
    height = static_cast<short>(part->bottom - part->top);
  }
  CQTOffscreen* made = nullptr;
  // The CQTOffscreen pointer selects the factory overload that builds a QuickTime buffer, so the
  // clone is of the same kind as its source.
  OSErr err = COffscreenFactory::NewCOffscreen(&made, fOrigImageDesc, width, height, useTempMem);
  if (err == noErr) {
    Rect dst = PortBounds(made->GetGWorldPtr());
    err = CopyPixelsTo(made->GetGWorldPtr(), part, &dst, srcCopy, nullptr);
    if (err != noErr) {
      delete made;
      made = nullptr;
    }
  }
  *clone = made;
  return err;
}

// Takes over the description but copies no pixels: the result is a new buffer of the given size
// for the caller to fill.
OSErr CQTOffscreen::CloneSize(CQTOffscreen** clone, long width, long height, Boolean useTempMem) {
  if (clone == nullptr) return paramErr;
  *clone = nullptr;
  if (fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  return COffscreenFactory::NewCOffscreen(clone, fOrigImageDesc, static_cast<short>(width),
                                          static_cast<short>(height), useTempMem);
}

// Factory

namespace {

// T is deduced from out and the argument types select the Create overload. A failed allocation
// becomes memFullErr instead of an exception. If Create fails halfway, deleting the object
// releases whatever it had already made, and out stays null.
template <class T, class... Args>
OSErr MakeOffscreen(T** out, Args... args) {
  if (out == nullptr) return paramErr;
  *out = nullptr;
  T* made = new (std::nothrow) T;
  if (made == nullptr) return memFullErr;
  OSErr err = made->Create(args...);
  if (err != noErr) {
    delete made;
    return err;
  }
  *out = made;
  return noErr;
}

}  // namespace

OSErr COffscreenFactory::NewCOffscreen(COffscreen** out, ImageDescriptionHandle desc, short width, short height,
                                       Boolean useTempMem) {
  return MakeOffscreen(out, desc, width, height, useTempMem);
}

OSErr COffscreenFactory::NewCOffscreen(COffscreen** out, long depth, short width, short height,
                                       Boolean useTempMem) {
  return MakeOffscreen(out, depth, width, height, useTempMem);
}

OSErr COffscreenFactory::NewCOffscreen(COffscreen** out, long depth, short width, short height, Fixed hRes,
                                       Fixed vRes, Boolean useTempMem) {
  return MakeOffscreen(out, depth, width, height, hRes, vRes, useTempMem);
}

// The type of out alone decides which class is built, so with a CQTOffscreen pointer the overloads
// taking a number pass it on as a pixel format, not as a depth.
OSErr COffscreenFactory::NewCOffscreen(CQTOffscreen** out, ImageDescriptionHandle desc, short width, short height,
                                       Boolean useTempMem) {
  return MakeOffscreen(out, desc, width, height, useTempMem);
}

OSErr COffscreenFactory::NewCOffscreen(CQTOffscreen** out, long pixelFormat, short width, short height,
                                       Boolean useTempMem) {
  return MakeOffscreen(out, pixelFormat, width, height, useTempMem);
}

OSErr COffscreenFactory::NewCOffscreen(CQTOffscreen** out, long pixelFormat, short width, short height, Fixed hRes,
                                       Fixed vRes, Boolean useTempMem) {
  return MakeOffscreen(out, pixelFormat, width, height, hRes, vRes, useTempMem);
}
