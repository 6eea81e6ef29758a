// Graphics importers: where and how they draw (matrix, source and bounds rectangles, graphics
// world, mode, quality, flags, progress), drawing itself and pictures of their images.
//
// Drawing goes through QuickDraw's CopyBits from a 32-bit graphics world over the decoded pixels:
// the matrix must keep rectangles rectangles (scales, flips, quarter turns); a flip or turn is
// done by reordering the pixels first, the scaling by CopyBits.
#include <algorithm>
#include <cstring>

#include "GraphicsComponents.h"
#include "MacMemory.h"

using namespace tlqt;

namespace {

CGraphicsImporterState* Importer(GraphicsImportComponent ci, ComponentResult* err) {
  return StateAs<CGraphicsImporterState>(ci, err);
}

constexpr Fract kFractOne = 1L << 30;

bool IsAlphaMode(long mode) {
  return mode == graphicsModeStraightAlpha || mode == graphicsModePreWhiteAlpha ||
         mode == graphicsModePreBlackAlpha || mode == graphicsModeStraightAlphaBlend ||
         mode == graphicsModeComposition || mode == graphicsModePreMulColorAlpha;
}

// The source rectangle's pixels turned and flipped as the matrix turns and flips them; false for
// a matrix that does not keep rectangles rectangles.
bool OrientPixels(const CImagePixels& image, const Rect& src, const MatrixRecord& m, CImagePixels* out) {
  if (m.matrix[0][2] != 0 || m.matrix[1][2] != 0 || m.matrix[2][2] != kFractOne) return false;
  const Fixed a = m.matrix[0][0], b = m.matrix[0][1], c = m.matrix[1][0], d = m.matrix[1][1];
  const long w = src.right - src.left, h = src.bottom - src.top;
  const bool turned = a == 0 && d == 0 && b != 0 && c != 0;
  if (!turned && !(b == 0 && c == 0 && a != 0 && d != 0)) return false;
  if (!out->Reset(turned ? h : w, turned ? w : h)) return false;
  out->hasAlpha = image.hasAlpha;
  for (long oy = 0; oy < out->height; oy++) {
    UInt32* row = reinterpret_cast<UInt32*>(out->Row(oy));
    for (long ox = 0; ox < out->width; ox++) {
      long sx, sy;
      if (turned) {
        sx = b > 0 ? oy : w - 1 - oy;
        sy = c > 0 ? ox : h - 1 - ox;
      } else {
        sx = a > 0 ? ox : w - 1 - ox;
        sy = d > 0 ? oy : h - 1 - oy;
      }
      std::memcpy(row + ox, image.Row(src.top + sy) + 4 * (src.left + sx), 4);
    }
  }
  return true;
}

// A graphics world over the pixels (which it does not own); null when it cannot be made.
GWorldPtr WorldOver(const CImagePixels& pixels) {
  GWorldPtr world = nullptr;
  const Rect bounds{0, 0, short(pixels.height), short(pixels.width)};
  if (NewGWorldFromPtr(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0,
                       reinterpret_cast<Ptr>(const_cast<UInt8*>(pixels.argb.data())), SInt32(pixels.width * 4)) !=
      noErr)
    return nullptr;
  return world;
}

// Draws the pixels over what the port holds inside dst, each by its alpha: the pixels and their
// alpha are scaled onto dst by CopyBits, and the port's own pixels are read back to mix with.
OSErr DrawWithAlpha(const CImagePixels& pixels, CGrafPtr port, const Rect& dst) {
  CImagePixels alpha;
  if (!alpha.Reset(pixels.width, pixels.height)) return codecBadDataErr;
  for (long y = 0; y < pixels.height; y++)
    for (long x = 0; x < pixels.width; x++) {
      const UInt8 a = pixels.Row(y)[4 * x];
      std::memset(alpha.Row(y) + 4 * x + 1, a, 3);
    }
  const long w = dst.right - dst.left, h = dst.bottom - dst.top;
  CImagePixels scaled, scaledAlpha;
  if (!scaled.Reset(w, h) || !scaledAlpha.Reset(w, h)) return codecBadDataErr;
  GWorldPtr from = WorldOver(pixels), fromAlpha = WorldOver(alpha), to = WorldOver(scaled),
            toAlpha = WorldOver(scaledAlpha);
  OSErr err = from && fromAlpha && to && toAlpha ? OSErr(noErr) : OSErr(memFullErr);
  const Rect whole{0, 0, short(pixels.height), short(pixels.width)}, target{0, 0, short(h), short(w)};
  if (err == noErr) {
    CopyBits(GetPortBitMapForCopyBits(from), GetPortBitMapForCopyBits(to), &whole, &target, srcCopy, nullptr);
    err = QDError();
  }
  if (err == noErr) {
    CopyBits(GetPortBitMapForCopyBits(fromAlpha), GetPortBitMapForCopyBits(toAlpha), &whole, &target, srcCopy,
             nullptr);
    err = QDError();
  }
  if (err == noErr) {
    // What the port holds under dst (black outside its pixels), mixed with the scaled pixels.
    for (long y = 0; y < h; y++)
      for (long x = 0; x < w; x++) {
        RGBColor under{};
        GetCPixel(short(dst.left + x), short(dst.top + y), &under);
        UInt8* p = scaled.Row(y) + 4 * x;
        const unsigned a = scaledAlpha.Row(y)[4 * x + 1];
        const unsigned back[3] = {unsigned(under.red >> 8), unsigned(under.green >> 8), unsigned(under.blue >> 8)};
        for (int k = 0; k < 3; k++) p[1 + k] = UInt8((p[1 + k] * a + back[k] * (255 - a) + 127) / 255);
      }
    CopyBits(GetPortBitMapForCopyBits(to), GetPortBitMapForCopyBits(port), &target, &dst, srcCopy, nullptr);
    err = QDError();
  }
  for (GWorldPtr world : {from, fromAlpha, to, toAlpha})
    if (world != nullptr) DisposeGWorld(world);
  return err;
}

OSErr Progress(const ICMProgressProcRecord& progress, short message, Fixed done) {
  if (progress.progressProc == nullptr) return noErr;
  return progress.progressProc(message, done, progress.progressRefCon);
}

// Draws the importer's current image into the port (the current port has been set to it).
OSErr DrawImage(CGraphicsImporterState* state, CGrafPtr port) {
  const CImagePixels* pixels = nullptr;
  OSErr err = state->Pixels(&pixels);
  if (err != noErr) return err;
  Rect src = state->SourceRect();
  const Rect natural{0, 0, short(pixels->height), short(pixels->width)};
  if (!SectRect(&src, &natural, &src)) return noErr;
  CImagePixels oriented;
  if (!OrientPixels(*pixels, src, state->fMatrix, &oriented)) return featureUnsupported;
  Rect dst = src;
  TransformRect(&state->fMatrix, &dst, nullptr);
  if (dst.right <= dst.left || dst.bottom <= dst.top) return noErr;
  if (IsAlphaMode(state->fMode)) return DrawWithAlpha(oriented, port, dst);
  GWorldPtr world = WorldOver(oriented);
  if (world == nullptr) return memFullErr;
  const Rect whole{0, 0, short(oriented.height), short(oriented.width)};
  RGBColor back;
  GetBackColor(&back);
  if ((state->fMode & ~ditherCopy) == transparent) RGBBackColor(&state->fOpColor);
  CopyBits(GetPortBitMapForCopyBits(world), GetPortBitMapForCopyBits(port), &whole, &dst, short(state->fMode),
           nullptr);
  err = QDError();
  RGBBackColor(&back);
  DisposeGWorld(world);
  return err;
}

}  // namespace

// ---- geometry ----

ComponentResult GraphicsImportSetMatrix(GraphicsImportComponent ci, const MatrixRecord* matrix) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (matrix == nullptr)
    SetIdentityMatrix(&state->fMatrix);
  else
    state->fMatrix = *matrix;
  return noErr;
}

ComponentResult GraphicsImportGetMatrix(GraphicsImportComponent ci, MatrixRecord* matrix) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (matrix == nullptr) return paramErr;
  *matrix = state->fMatrix;
  return noErr;
}

ComponentResult GraphicsImportGetDefaultMatrix(GraphicsImportComponent ci, MatrixRecord* defaultMatrix) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (defaultMatrix == nullptr) return paramErr;
  SetIdentityMatrix(defaultMatrix);
  return noErr;
}

ComponentResult GraphicsImportSetSourceRect(GraphicsImportComponent ci, const Rect* sourceRect) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (sourceRect == nullptr || sourceRect->right <= sourceRect->left || sourceRect->bottom <= sourceRect->top)
    return paramErr;
  state->fSourceRect = *sourceRect;
  state->fHasSourceRect = true;
  return noErr;
}

ComponentResult GraphicsImportGetSourceRect(GraphicsImportComponent ci, Rect* sourceRect) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (sourceRect != nullptr) *sourceRect = Rect{0, 0, 0, 0};
    if (state == nullptr) return err;
    if (sourceRect == nullptr) return paramErr;
    if (!state->fHasSourceRect && (err = state->Load()) != noErr) return err;
    *sourceRect = state->SourceRect();
    return noErr;
  });
}

ComponentResult GraphicsImportSetBoundsRect(GraphicsImportComponent ci, const Rect* bounds) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (bounds == nullptr) return paramErr;
    if (!state->fHasSourceRect && (err = state->Load()) != noErr) return err;
    const Rect src = state->SourceRect();
    RectMatrix(&state->fMatrix, &src, bounds);
    return noErr;
  });
}

ComponentResult GraphicsImportGetBoundsRect(GraphicsImportComponent ci, Rect* bounds) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (bounds != nullptr) *bounds = Rect{0, 0, 0, 0};
    if (state == nullptr) return err;
    if (bounds == nullptr) return paramErr;
    if (!state->fHasSourceRect && (err = state->Load()) != noErr) return err;
    Rect r = state->SourceRect();
    TransformRect(&state->fMatrix, &r, nullptr);
    *bounds = r;
    return noErr;
  });
}

// ---- where and how ----

ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent ci, CGrafPtr port, GDHandle gd) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  state->fPort = port;
  state->fDevice = gd;
  return noErr;
}

ComponentResult GraphicsImportGetGWorld(GraphicsImportComponent ci, CGrafPtr* port, GDHandle* gd) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (port != nullptr) *port = nullptr;
  if (gd != nullptr) *gd = nullptr;
  if (state == nullptr) return err;
  if (port != nullptr) *port = state->fPort;
  if (gd != nullptr) *gd = state->fDevice;
  return noErr;
}

ComponentResult GraphicsImportSetGraphicsMode(GraphicsImportComponent ci, long graphicsMode, const RGBColor* opColor) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  state->fMode = graphicsMode;
  if (opColor != nullptr) state->fOpColor = *opColor;
  return noErr;
}

ComponentResult GraphicsImportGetGraphicsMode(GraphicsImportComponent ci, long* graphicsMode, RGBColor* opColor) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (graphicsMode != nullptr) *graphicsMode = state->fMode;
  if (opColor != nullptr) *opColor = state->fOpColor;
  return noErr;
}

ComponentResult GraphicsImportSetQuality(GraphicsImportComponent ci, CodecQ quality) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  state->fQuality = quality;
  return noErr;
}

ComponentResult GraphicsImportGetQuality(GraphicsImportComponent ci, CodecQ* quality) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (quality == nullptr) return paramErr;
  *quality = state->fQuality;
  return noErr;
}

ComponentResult GraphicsImportSetFlags(GraphicsImportComponent ci, long flags) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  state->fFlags = flags;
  return noErr;
}

ComponentResult GraphicsImportGetFlags(GraphicsImportComponent ci, long* flags) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (flags == nullptr) return paramErr;
  *flags = state->fFlags;
  return noErr;
}

ComponentResult GraphicsImportSetProgressProc(GraphicsImportComponent ci, ICMProgressProcRecordPtr progressProc) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  state->fProgress = progressProc != nullptr ? *progressProc : ICMProgressProcRecord{nullptr, 0};
  return noErr;
}

ComponentResult GraphicsImportGetProgressProc(GraphicsImportComponent ci, ICMProgressProcRecordPtr progressProc) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (progressProc == nullptr) return paramErr;
  *progressProc = state->fProgress;
  return noErr;
}

// ---- drawing ----

ComponentResult GraphicsImportDraw(GraphicsImportComponent ci) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    err = state->Load();
    if (err != noErr) return err;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    CGrafPtr port = state->fPort != nullptr ? state->fPort : savedPort;
    if (port == nullptr || !IsValidPort(port)) return paramErr;
    const ICMProgressProcRecord progress = state->fProgress;
    Progress(progress, codecProgressOpen, 0);
    if (Progress(progress, codecProgressUpdatePercent, 0) != noErr) {
      Progress(progress, codecProgressClose, 0);
      return codecAbortErr;
    }
    SetGWorld(port, state->fPort != nullptr ? state->fDevice : savedDevice);
    err = DrawImage(state, port);
    SetGWorld(savedPort, savedDevice);
    if (err == noErr) Progress(progress, codecProgressUpdatePercent, 0x10000);
    Progress(progress, codecProgressClose, 0x10000);
    return err;
  });
}

ComponentResult GraphicsImportGetAsPicture(GraphicsImportComponent ci, PicHandle* picture) {
  return GuardedResult([&]() -> ComponentResult {
    if (picture != nullptr) *picture = nullptr;
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (picture == nullptr) return paramErr;
    err = state->Load();
    if (err != noErr) return err;
    const CImageInfo& image = state->Current();
    if (state->fFormat == &PictImageFormat()) {
      // The file's own picture: its bytes after the 512-byte header.
      Handle h = nullptr;
      const SInt64 start = image.dataOffset - SInt64(state->fOffset);
      err = PtrToHand(state->fBytes.data() + start, &h, long(image.dataSize));
      if (err == noErr) *picture = reinterpret_cast<PicHandle>(h);
      return err;
    }
    const CImagePixels* pixels = nullptr;
    err = state->Pixels(&pixels);
    if (err != noErr) return err;
    GWorldPtr source = WorldOver(*pixels);
    GWorldPtr target = nullptr;
    const Rect bounds{0, 0, short(pixels->height), short(pixels->width)};
    if (source == nullptr || NewGWorld(&target, 32, &bounds, nullptr, nullptr, 0) != noErr) {
      if (source != nullptr) DisposeGWorld(source);
      return memFullErr;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(target, nullptr);
    LockPixels(GetGWorldPixMap(target));
    const OpenCPicParams params{bounds, image.hRes, image.vRes, -2, 0, 0};
    PicHandle made = OpenCPicture(&params);
    err = QDError();
    if (made != nullptr) {
      CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(target), &bounds, &bounds, srcCopy,
               nullptr);
      err = QDError();
      ClosePicture();
      if (err == noErr) err = QDError();
      if (err != noErr) KillPicture(made);
    } else if (err == noErr) {
      err = memFullErr;
    }
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(target);
    DisposeGWorld(source);
    if (err == noErr) *picture = made;
    return err;
  });
}
