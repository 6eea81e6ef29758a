// The image importer's thumbnails: a picture of the image scaled into a box (centred on a
// background when one is given), and thumbnail buffers, drawn straight at their size by the
// importers that decode at any size (JPEG, JPEG 2000) and through a full-size buffer by the others.
#include <optional>

#include "HandleUtils.h"
#include "Importer.h"
#include "MacMemory.h"
#include "Offscreen.h"
#include "OffscreenUtils.h"
#include "ScopeGuards.h"

namespace {

// An abort reported while drawing reaches callers as userCanceledErr, so they have one code to
// test for a cancel; other results pass through unchanged.
ComponentResult CancelledAsUser(ComponentResult result) {
  return result == codecAbortErr ? ComponentResult(userCanceledErr) : result;
}

// A new buffer of the size: of the depth asked for when it differs from the image's (24 and 32
// count as the same), else of the image's description at 72 dpi.
OSErr NewThumbnailBuffer(COffscreen** out, ImageDescriptionHandle desc, short depth, short width, short height) {
  // Only the path below this one writes to desc: it sets both resolutions in the caller's own
  // description. A caller that needs the original values has to read them first, as
  // CreateThumbnail does for CalcThumbnailSize.
  if (ThumbnailTakesDepth(depth, (**desc).depth))
    return COffscreenFactory::NewCOffscreen(out, long(depth), width, height, true);
  (**desc).hRes = 0x00480000;
  (**desc).vRes = 0x00480000;
  return COffscreenFactory::NewCOffscreen(out, desc, width, height, true);
}

// Depths above 32 are QuickTime's grayscale depths, so 40 gives 8 and compares equal to an 8-bit
// colour depth.
short BaseDepth(short depth) { return depth > 32 ? short(depth - 32) : depth; }

}  // namespace

// A null bounds, quality or mode leaves that importer setting as it is.
ComponentResult CImporter::DrawInto(COffscreen* target, const Rect* bounds, const CodecQ* quality, const long* mode) {
  if (fImporter == nullptr) return badComponentInstance;
  GWorldPtr world = target->GetGWorldPtr();
  SQTMLPixelsState pixels(world);
  // The pixels have to stay locked while the importer draws into them. LockPixels gives false when
  // the buffer's memory has been purged, and then there is nothing to draw into.
  if (!LockPixels(GetGWorldPixMap(world))) return paramErr;
  Rect natural;
  ComponentResult result = GetNaturalBounds(&natural);
  if (result != noErr) return result;
  SImporterGWorldSetter gworld(this, world, nullptr);
  // The setters live in optionals at function scope: declared inside the if, they would be
  // destroyed before GraphicsImportDraw runs.
  std::optional<SImporterQualitySetter> qualitySetter;
  if (quality != nullptr) qualitySetter.emplace(this, *quality);
  std::optional<SImporterGraphicsModeSetter> modeSetter;
  if (mode != nullptr) modeSetter.emplace(this, *mode);
  std::optional<SImporterGeometrySetter> geometry;
  if (bounds != nullptr) geometry.emplace(this, bounds, &natural);
  return CancelledAsUser(GraphicsImportDraw(fImporter));
}

ComponentResult CImporter::GetThumbnail(PicHandle* pict, short width, short height, short depth,
                                        const RGBColor* background, const Rect* part) {
  *pict = nullptr;
  if (width < 0 || height < 0) return paramErr;
  if (!IsThumbnailDepth(depth)) return cDepthErr;
  SOwnedHandleOf<ImageDescriptionHandle> desc;
  ComponentResult result = GetImageDesc(desc.Out());
  if (result != noErr) return result;
  Rect box, dst;
  // The layout gives two rectangles: box, whose right and bottom become the buffer's width and
  // height, and dst, where the image is drawn.
  OSErr err = CalcThumbnailLayout((**desc.Get()).width, (**desc.Get()).height, part, width, height,
                                  background != nullptr, &box, &dst);
  if (err != noErr) return err;
  COffscreen* thumb = nullptr;
  err = NewThumbnailBuffer(&thumb, desc, depth, box.right, box.bottom);
  if (err != noErr) return err;
  if (background != nullptr) {
    // EraseRect paints in the current port with its background colour, so the thumbnail must be
    // made current first.
    SQTMLGWorldSetter current(thumb->GetGWorldPtr(), nullptr);
    SQTMLColorState colors;
    RGBBackColor(background);
    EraseRect(&box);
    // The image's own area goes back to white, so pixels the draw leaves untouched show white, and
    // the background appears only around the image.
    BackColor(whiteColor);
    EraseRect(&dst);
  }
  result = DrawInto(thumb, &dst, nullptr, nullptr);
  if (result == noErr) result = thumb->GetAsPict(pict, nullptr, true);
  delete thumb;
  return result;
}

// On success the caller owns *out and must delete it; on failure it stays null.
ComponentResult CImporter::CreateThumbnail(COffscreen** out, short width, short height, short depth, CodecQ quality) {
  *out = nullptr;
  if (width < 0 || height < 0) return paramErr;
  // Zero stands for "no choice" and becomes normal quality.
  if (quality == 0) quality = codecNormalQuality;
  SOwnedHandleOf<ImageDescriptionHandle> desc;
  ComponentResult result = GetImageDesc(desc.Out());
  if (result != noErr) return result;
  const short imageWidth = (**desc.Get()).width, imageHeight = (**desc.Get()).height;
  COffscreen* made = nullptr;
  if (IsJPEGImporter() || IsJP2Importer()) {
    // These decode at any size: straight into the thumbnail.
    if (!IsThumbnailDepth(depth)) return cDepthErr;
    long fittedWidth = 0, fittedHeight = 0;
    // This must come before NewThumbnailBuffer, which may overwrite the resolutions read here.
    CalcThumbnailSize(imageWidth, imageHeight, (**desc.Get()).hRes, (**desc.Get()).vRes, width, height,
                      &fittedWidth, &fittedHeight);
    OSErr err = NewThumbnailBuffer(&made, desc, depth, short(fittedWidth), short(fittedHeight));
    if (err != noErr) return err;
    // A Rect lists top, left, bottom, right, hence the height before the width.
    const Rect bounds = {0, 0, short(fittedHeight), short(fittedWidth)};
    result = DrawInto(made, &bounds, &quality, nullptr);
  } else {
    // The others: the image at full size, then the buffer's own thumbnail.
    if (depth < 0 || depth > 40) return cDepthErr;
    COffscreen* full = nullptr;
    // The full-size buffer takes the image's own format unless the thumbnail asks for more depth.
    // An 8-bit image with depth 32 gets a 32-bit buffer; with depth 0 or 40 (base 8) it keeps its
    // own.
    OSErr err = BaseDepth((**desc.Get()).depth) >= BaseDepth(depth)
                    ? COffscreenFactory::NewCOffscreen(&full, desc, imageWidth, imageHeight, true)
                    : COffscreenFactory::NewCOffscreen(&full, long(depth), imageWidth, imageHeight, true);
    if (err != noErr) return err;
    const long mode = srcCopy;
    // The full-size draw uses the best quality; the caller's quality applies only to the reduction
    // that follows.
    const CodecQ best = codecMaxQuality;
    const Rect whole = {0, 0, imageHeight, imageWidth};
    result = DrawInto(full, &whole, &best, &mode);
    if (result == noErr) result = full->CreateThumbnail(&made, width, height, depth, quality);
    delete full;
  }
  if (result != noErr) {
    // After a failed draw this frees the partly made thumbnail; when none was made the pointer is
    // null and delete does nothing.
    delete made;
    return result;
  }
  *out = made;
  return noErr;
}

ComponentResult CImporter::CreateThumbnailPict(PicHandle* pict, short width, short height, short depth,
                                               CodecQ quality) {
  *pict = nullptr;
  COffscreen* thumb = nullptr;
  ComponentResult result = CreateThumbnail(&thumb, width, height, depth, quality);
  if (result != noErr) return result;
  result = thumb->GetAsPict(pict, nullptr, true);
  // The buffer is only a step towards the picture, so it goes whether or not GetAsPict succeeded.
  delete thumb;
  return result;
}
