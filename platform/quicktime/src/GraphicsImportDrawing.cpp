// Graphics importers: where and how they draw (matrix, source and bounds rectangles, graphics
// world, mode, quality, flags, progress), drawing itself and pictures of their images.
//
// Drawing goes through the Image Compression Manager's drawing of pixels (ImageDrawing.h): CopyBits
// for moves and scales, the inverse mapping for every other matrix, the alpha modes mixed there.
#include <algorithm>
#include <cstring>

#include "GraphicsComponents.h"
#include "ImageDrawing.h"
#include "MacMemory.h"

using namespace tlqt;

namespace {

// Finds the state behind a component instance. On null the reason is in err, which callers hand
// back as it stands.
CGraphicsImporterState* Importer(GraphicsImportComponent ci, ComponentResult* err) {
  return StateAs<CGraphicsImporterState>(ci, err);
}

// A graphics world over the pixels (which it does not own); null when it cannot be made.
GWorldPtr WorldOver(const CImagePixels& pixels) {
  GWorldPtr world = nullptr;
  // Rect runs top, left, bottom, right, so height comes before width: an image 640 wide and 480
  // high gives {0, 0, 480, 640}.
  const Rect bounds{0, 0, short(pixels.height), short(pixels.width)};
  // Rows are packed at four bytes a pixel, as CImagePixels::Reset lays them out. The world points
  // into that buffer, so it must be disposed before the pixels are decoded again or dropped.
  if (NewGWorldFromPtr(&world, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0,
                       reinterpret_cast<Ptr>(const_cast<UInt8*>(pixels.argb.data())), SInt32(pixels.width * 4)) !=
      noErr)
    return nullptr;
  return world;
}

// With no callback this answers noErr, so drawing goes on as if it had been approved. The amount
// done is a Fixed fraction, where 0x10000 is 1.0.
OSErr Progress(const ICMProgressProcRecord& progress, short message, Fixed done) {
  if (progress.progressProc == nullptr) return noErr;
  return progress.progressProc(message, done, progress.progressRefCon);
}

// Draws the importer's current image into the port (the current port has been set to it): the
// Image Compression Manager's drawing of pixels through a matrix, a mode and its op colour.
OSErr DrawImage(CGraphicsImporterState* state, CGrafPtr port) {
  const CImagePixels* pixels = nullptr;
  // Loads and decodes if that has not happened yet. The pixels stay the state's property and are
  // not released here.
  OSErr err = state->Pixels(&pixels);
  if (err != noErr) return err;
  CPixelWorld source;
  err = source.Wrap(pixels->argb.data(), pixels->width * 4, pixels->width, pixels->height, 32, nullptr);
  if (err != noErr) return err;
  // The mode is kept as a long but the request takes a short. Without this test 65536 would narrow
  // to 0 and silently draw in another mode.
  if (state->fMode < -32768 || state->fMode > 32767) return paramErr;
  CDrawRequest request;
  request.fSource = source.PixMap();
  request.fSrcRect = state->SourceRect();
  request.fMatrix = state->fMatrix;
  request.fMode = short(state->fMode);
  request.fHasOpColor = true;
  request.fOpColor = state->fOpColor;
  request.fDestination = GetPortPixMap(port);
  return DrawPixels(request);
}

}  // namespace

// ---- geometry ----

ComponentResult GraphicsImportSetMatrix(GraphicsImportComponent ci, const MatrixRecord* matrix) {
  // Null puts the identity back. Either way the whole placement is replaced, including one made by
  // GraphicsImportSetBoundsRect, since both write the same matrix.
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

// The default is the identity whatever the image, so no data are loaded and the importer's current
// matrix stays as it is.
ComponentResult GraphicsImportGetDefaultMatrix(GraphicsImportComponent ci, MatrixRecord* defaultMatrix) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (defaultMatrix == nullptr) return paramErr;
  SetIdentityMatrix(defaultMatrix);
  return noErr;
}

// Can be called before any data are loaded, because only the rectangle's own shape is tested. It
// stays in force until another image is chosen or the data reference, offset or limit is set.
ComponentResult GraphicsImportSetSourceRect(GraphicsImportComponent ci, const Rect* sourceRect) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  // An empty or inverted rectangle is refused: SetBoundsRect scales from the source's width and
  // height, so neither may be zero.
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
    // Emptied before the instance is looked up, so a failed call never leaves the caller's old
    // rectangle standing.
    if (sourceRect != nullptr) *sourceRect = Rect{0, 0, 0, 0};
    if (state == nullptr) return err;
    if (sourceRect == nullptr) return paramErr;
    // A rectangle set by the caller needs no data. Only the default, the whole image, needs a load
    // to learn its size.
    if (!state->fHasSourceRect && (err = state->Load()) != noErr) return err;
    *sourceRect = state->SourceRect();
    return noErr;
  });
}

// Bounds are not stored but turned into the matrix. A 100 by 50 source put into a 200 by 100
// rectangle at (10, 10) gives a scale of 2 and an offset of 10 both ways.
ComponentResult GraphicsImportSetBoundsRect(GraphicsImportComponent ci, const Rect* bounds) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (bounds == nullptr) return paramErr;
    if (!state->fHasSourceRect && (err = state->Load()) != noErr) return err;
    const Rect src = state->SourceRect();
    // Overwrites any rotation or skew set before. A source rectangle set later does not recompute
    // this matrix, so the source should be set first.
    RectMatrix(&state->fMatrix, &src, bounds);
    return noErr;
  });
}

// Works the bounds out from the source rectangle and the matrix at each call, so they follow a
// change to either.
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

// Reports what was set, so null comes back when drawing goes to the current port. Either output
// may be null.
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

// Any long is accepted here; the range is tested when drawing. A null opColor keeps the colour set
// before.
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

// The record is copied, so the caller's own may go away after the call. Null removes the callback.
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
    // Loading comes before the port is touched or the callback is told anything, so unreadable
    // data fail without side effects on either.
    err = state->Load();
    if (err != noErr) return err;
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    // Saved both to be restored afterwards and to serve as the destination when the importer has
    // no port of its own.
    GetGWorld(&savedPort, &savedDevice);
    CGrafPtr port = state->fPort != nullptr ? state->fPort : savedPort;
    if (port == nullptr || !IsValidPort(port)) return paramErr;
    // Works from a copy, so the open and close messages reach the same callback even if it sets
    // another one on this importer while running.
    const ICMProgressProcRecord progress = state->fProgress;
    Progress(progress, codecProgressOpen, 0);
    // Any error from this first update cancels the drawing. The close message is still sent, to
    // pair with the open already given.
    if (Progress(progress, codecProgressUpdatePercent, 0) != noErr) {
      Progress(progress, codecProgressClose, 0);
      return codecAbortErr;
    }
    // The device must go with its port: the importer's own with its own port, the saved one with
    // the current port.
    SetGWorld(port, state->fPort != nullptr ? state->fDevice : savedDevice);
    err = DrawImage(state, port);
    // Put back before the result is looked at, so a failed drawing also leaves the caller's port
    // current.
    SetGWorld(savedPort, savedDevice);
    // Completion is reported only after success, while the close message follows in both cases.
    if (err == noErr) Progress(progress, codecProgressUpdatePercent, 0x10000);
    Progress(progress, codecProgressClose, 0x10000);
    return err;
  });
}

// Hands the caller a new picture by one of two ways: a PICT's own bytes are copied, and any other
// image is decoded and recorded as a single CopyBits.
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
      // Load made dataOffset relative to the whole source, but fBytes begins at fOffset. With
      // fOffset 1000 and dataOffset 1512 the picture starts at byte 512 of the buffer.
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
    // If the source world was made but the target was not, the source must be freed here, since
    // the clean-up at the end is not reached.
    if (source == nullptr || NewGWorld(&target, 32, &bounds, nullptr, nullptr, 0) != noErr) {
      if (source != nullptr) DisposeGWorld(source);
      return memFullErr;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    // A picture records what is drawn in the current port, so the target must be current before it
    // is opened.
    SetGWorld(target, nullptr);
    LockPixels(GetGWorldPixMap(target));
    // Version -2 asks for the extended picture header, which carries the image's resolutions.
    const OpenCPicParams params{bounds, image.hRes, image.vRes, -2, 0, 0};
    PicHandle made = OpenCPicture(&params);
    // QDError tells of the latest QuickDraw call, so it is read after each step before the next
    // can replace it.
    err = QDError();
    if (made != nullptr) {
      CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(target), &bounds, &bounds, srcCopy,
               nullptr);
      err = QDError();
      // Closing is needed even after a failed CopyBits, because recording would otherwise go on in
      // the port. An error from either step kills the picture.
      ClosePicture();
      if (err == noErr) err = QDError();
      if (err != noErr) KillPicture(made);
    } else if (err == noErr) {
      // No picture and no reported error still has to be a failure, or the caller would get noErr
      // with a null picture.
      err = memFullErr;
    }
    // The caller's port returns before the target is disposed, so the current port never points at
    // a world that is gone.
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(target);
    DisposeGWorld(source);
    if (err == noErr) *picture = made;
    return err;
  });
}
