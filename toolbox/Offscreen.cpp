#include "Offscreen.h"

#include <new>

#include "FixMath.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "OffscreenUtils.h"
#include "ScopeGuards.h"

namespace {

void DisposeDesc(ImageDescriptionHandle* desc) {
  if (*desc != nullptr) DisposeHandle(reinterpret_cast<Handle>(*desc));
  *desc = nullptr;
}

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
  TL_NO_COPY(SDescCopy);
  ~SDescCopy() { DisposeDesc(&desc); }
};

}  // namespace

COffscreen::COffscreen()
    : fWidth(0), fHeight(0), fUseTempMem(false), fGWorld(nullptr), fOrigImageDesc(nullptr), fMadeImageDesc(nullptr) {}

COffscreen::~COffscreen() { COffscreen::Destroy(); }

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
  fWidth = width;
  fHeight = height;
  fUseTempMem = useTempMem;
  OSErr err = noErr;
  if (desc != nullptr) {
    err = CopyDesc(desc, &fOrigImageDesc);
    if (err == noErr) err = MakeImageDescriptionForPixMap(GetGWorldPixMap(fGWorld), &fMadeImageDesc);
  } else {
    err = MakeImageDescriptionForPixMap(GetGWorldPixMap(fGWorld), &fMadeImageDesc);
    if (err == noErr) err = CopyDesc(fMadeImageDesc, &fOrigImageDesc);
  }
  return err;
}

OSErr COffscreen::Create(ImageDescriptionHandle desc, short width, short height, Boolean useTempMem) {
  Destroy();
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

OSErr COffscreen::Create(long depth, short width, short height, Fixed hRes, Fixed vRes, Boolean useTempMem) {
  Destroy();
  OSErr err =
      COffscreenUtils::NewOffscreen(&fGWorld, static_cast<short>(depth), width, height, hRes, vRes, useTempMem);
  if (err == noErr) err = FinishCreate(width, height, useTempMem, nullptr);
  return err;
}

OSErr COffscreen::Unpurge(Boolean useTempMem) {
  if (fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  OSErr err = COffscreenUtils::UnpurgeOffscreen(&fGWorld, fOrigImageDesc, fWidth, fHeight, useTempMem);
  if (err == noErr) fUseTempMem = useTempMem;
  return err;
}

Boolean COffscreen::InMemory() { return fGWorld != nullptr && COffscreenUtils::PixelsAreInMemory(fGWorld); }

Boolean COffscreen::GetPurgeable() { return fGWorld != nullptr && COffscreenUtils::GetPixelsPurgeable(fGWorld); }

void COffscreen::SetPurgeable(Boolean purgeable) {
  if (fGWorld != nullptr) COffscreenUtils::SetPixelsPurgeable(fGWorld, purgeable);
}

void COffscreen::FillWithColor(const RGBColor* color) {
  if (fGWorld == nullptr || color == nullptr) return;
  SQTMLGWorldSetter world(fGWorld, nullptr);
  SQTMLColorState colors;
  RGBBackColor(color);
  Rect r = PortBounds(fGWorld);
  EraseRect(&r);
}

OSErr COffscreen::GetPixelValues(long x, long y, long width, long height, unsigned long* values) {
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || values == nullptr || x + width > fWidth ||
      y + height > fHeight)
    return paramErr;
  if (fOrigImageDesc == nullptr || fGWorld == nullptr) return paramErr;
  short depth = (**fOrigImageDesc).depth;
  if (depth != 24 && depth != 32) return paramErr;
  SQTMLPixelsState state(fGWorld);
  PixMapHandle pm = GetGWorldPixMap(fGWorld);
  if (!LockPixels(pm)) return paramErr;
  const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
  long rowBytes = GetPixRowBytes(pm);
  long bytesPerPixel = (**pm).pixelSize / 8;
  // The pixel map may be 32-bit for a 24-bit description; its own pixel size decides.
  if (bytesPerPixel != 3 && bytesPerPixel != 4) return paramErr;
  for (long row = 0; row < height; ++row) {
    const UInt8* p = base + (y + row) * rowBytes + bytesPerPixel * x;
    for (long col = 0; col < width; ++col, p += bytesPerPixel) {
      const UInt8* c = bytesPerPixel == 3 ? p : p + 1;
      *values++ = (static_cast<unsigned long>(c[0]) << 16) | (static_cast<unsigned long>(c[1]) << 8) | c[2];
    }
  }
  return noErr;
}

OSErr COffscreen::CopyPixelsTo(CGrafPtr port, const Rect* srcRect, const Rect* dstRect, short mode,
                               RgnHandle mask) {
  if (port == nullptr || fGWorld == nullptr) return paramErr;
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
  GWorldFlags targetState = GetPixelsState(pm);
  if (!LockPixels(pm)) return paramErr;
  Rect src = srcRect != nullptr ? *srcRect : PortBounds(fGWorld);
  Rect dst = dstRect != nullptr ? *dstRect : (**pm).bounds;
  CopyBits(reinterpret_cast<const BitMap*>(*own), reinterpret_cast<const BitMap*>(*pm), &src, &dst, mode, mask);
  OSErr err = QDError();
  SetPixelsState(pm, targetState);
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

PixMapHandle COffscreen::GetPixMapHandle() { return fGWorld != nullptr ? GetGWorldPixMap(fGWorld) : nullptr; }

OSErr COffscreen::GetOrigImageDesc(ImageDescriptionHandle* desc) {
  if (desc == nullptr || fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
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
  long imageWidth = (**copy.desc).width;
  long imageHeight = (**copy.desc).height;
  Rect whole = {0, 0, static_cast<short>(imageHeight), static_cast<short>(imageWidth)};
  Rect p = part != nullptr ? *part : whole;
  long partWidth = p.right - p.left;
  long partHeight = p.bottom - p.top;
  // An empty part or box has no scale.
  if (partWidth <= 0 || partHeight <= 0 || width <= 0 || height <= 0) return paramErr;
  Fixed scale = fixed1;
  Fixed hScale = FixDiv(Long2Fix(width), Long2Fix(partWidth));
  Fixed vScale = FixDiv(Long2Fix(height), Long2Fix(partHeight));
  if (hScale < scale) scale = hScale;
  if (vScale < scale) scale = vScale;
  long drawnWidth = partWidth, drawnHeight = partHeight;
  long scaledImageWidth = imageWidth, scaledImageHeight = imageHeight;
  long partLeft = p.left, partTop = p.top;
  if (scale != fixed1) {
    drawnWidth = Fix2Long(FixMul(Long2Fix(partWidth), scale));
    drawnHeight = Fix2Long(FixMul(Long2Fix(partHeight), scale));
    scaledImageWidth = Fix2Long(FixMul(Long2Fix(imageWidth), scale));
    scaledImageHeight = Fix2Long(FixMul(Long2Fix(imageHeight), scale));
    partLeft = Fix2Long(FixMul(Long2Fix(partLeft), scale));
    partTop = Fix2Long(FixMul(Long2Fix(partTop), scale));
  }
  long thumbWidth = drawnWidth, thumbHeight = drawnHeight, hOffset = 0, vOffset = 0;
  if (background != nullptr) {
    thumbWidth = width;
    thumbHeight = height;
    hOffset = Fix2Long(Long2Fix(width - drawnWidth) / 2);
    vOffset = Fix2Long(Long2Fix(height - drawnHeight) / 2);
  }
  Rect dst = {0, 0, static_cast<short>(scaledImageHeight), static_cast<short>(scaledImageWidth)};
  OffsetRect(&dst, static_cast<short>(hOffset - partLeft), static_cast<short>(vOffset - partTop));

  COffscreen* made = new (std::nothrow) COffscreen;
  if (made == nullptr) return memFullErr;
  short descDepth = (**copy.desc).depth;
  bool byDepth = depth != 0 && depth != descDepth && !((depth == 24 && descDepth == 32) || (depth == 32 && descDepth == 24));
  if (byDepth) {
    err = made->Create(static_cast<long>(depth), static_cast<short>(thumbWidth), static_cast<short>(thumbHeight), true);
  } else {
    (**copy.desc).hRes = 0x480000;
    (**copy.desc).vRes = 0x480000;
    err = made->Create(copy.desc, static_cast<short>(thumbWidth), static_cast<short>(thumbHeight), true);
  }
  if (err == noErr) {
    SQTMLPixelsState state(made->fGWorld);
    if (!LockPixels(GetGWorldPixMap(made->fGWorld))) {
      err = paramErr;
    } else {
      {
        SQTMLGWorldSetter world(made->fGWorld, nullptr);
        if (background != nullptr) {
          SQTMLColorState colors;
          RGBBackColor(background);
          Rect all = PortBounds(made->fGWorld);
          EraseRect(&all);
          BackColor(whiteColor);
          EraseRect(&dst);
        }
      }
      err = CopyPixelsTo(made->fGWorld, &whole, &dst, ditherCopy, nullptr);
    }
  }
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
    height = static_cast<short>(part->bottom - part->top);
  }
  COffscreen* made = nullptr;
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

CQTOffscreen::~CQTOffscreen() { CQTOffscreen::Destroy(); }

void CQTOffscreen::Destroy() { COffscreen::Destroy(); }

OSErr CQTOffscreen::Create(ImageDescriptionHandle desc, short width, short height, Boolean useTempMem) {
  Destroy();
  if (desc == nullptr) return paramErr;
  OSErr err = COffscreenUtils::NewQTOffscreen(&fGWorld, desc, width, height, useTempMem);
  if (err == noErr) err = FinishCreate(width, height, useTempMem, desc);
  return err;
}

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

OSErr CQTOffscreen::CloneSize(CQTOffscreen** clone, long width, long height, Boolean useTempMem) {
  if (clone == nullptr) return paramErr;
  *clone = nullptr;
  if (fGWorld == nullptr || fOrigImageDesc == nullptr) return paramErr;
  return COffscreenFactory::NewCOffscreen(clone, fOrigImageDesc, static_cast<short>(width),
                                          static_cast<short>(height), useTempMem);
}

// Factory

namespace {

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
