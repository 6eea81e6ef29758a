/*
 * Fetches the poster or the frame at a time from QuickTime and gives the host a picture of its
 * own. Both commands clear the output, look up the movie and pass QuickTime's picture to
 * HandOutPicture, which has DecompressQTMLPict redraw it and then converts the result to a host
 * picture. The redraw runs through an importer into an offscreen and from there back into a
 * picture. The output is set only at the very end, so after an error it is null.
 */
#include "MoviePictures.h"

#include "Commands.h"
#include "GlueBinding.h"
#include "Importer.h"
#include "ImporterFactory.h"
#include "MacMemory.h"
#include "Movie.h"
#include "Movies.h"
#include "OffscreenUtils.h"
#include "PictureBridge.h"
#include "ScopeGuards.h"

namespace {

const RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

// Reads a big-endian signed value whatever the processor's byte order: 0x01 0x40 gives 320, 0xFF
// 0xF6 gives -10.
short FrameValue(const UInt8* bytes) { return short(UInt16(bytes[0] << 8 | bytes[1])); }

// Draws the picture through a PICT importer into a new offscreen of its natural size.
OSErr DrawPictureIntoOffscreen(PicHandle picture, GWorldPtr* world) {
  *world = nullptr;
  CImporter* importer = nullptr;
  OSErr err = CImporterFactory::NewImporterForPict(picture, &importer);
  Rect natural = {0, 0, 0, 0};
  ImageDescriptionHandle desc = nullptr;
  if (err == noErr) err = OSErr(importer->GetNaturalBounds(&natural));
  if (err == noErr) err = OSErr(importer->GetImageDesc(&desc));
  if (err == noErr) {
    err = COffscreenUtils::NewOffscreen(world, desc, short(natural.right - natural.left),
                                        short(natural.bottom - natural.top), true);
  }
  if (desc != nullptr) DisposeHandle(reinterpret_cast<Handle>(desc));
  if (err == noErr) err = OSErr(importer->DrawOnOffscreen(*world, codecLosslessQuality, srcCopy, &kWhite));
  CImporterFactory::DestroyImporter(importer);
  if (err != noErr && *world != nullptr) {
    DisposeGWorld(*world);
    *world = nullptr;
  }
  return err;
}

// The picture QuickTime made for the movie, redrawn and handed to the host as a host picture.
// The QuickTime picture (the one made, or its redrawing) is disposed of on every path.
long HandOutPicture(PicHandle made, PicHandle* picture) {
  if (made == nullptr) return GetMoviesError();
  PicHandle qtml = made;
  OSErr err = DecompressQTMLPict(&qtml);
  // Ownership starts only after the redraw, because DecompressQTMLPict may have disposed of the
  // old handle and stored a new one in qtml.
  SOwnedHandleOf<PicHandle> owned(qtml);
  if (err != noErr) return err;
  PicHandle host = nullptr;
  err = QTMLPictToASIPict(qtml, &host);
  if (err != noErr) {
    if (host != nullptr) DisposeHandle(reinterpret_cast<Handle>(host));
    return err;
  }
  *picture = host;
  return noErr;
}

// The output must hold null or a valid handle on entry, since an old picture is disposed of here.
void ClearOutput(PicHandle* picture) {
  if (*picture != nullptr) DisposeHandle(reinterpret_cast<Handle>(*picture));
  *picture = nullptr;
}

}  // namespace

OSErr DecompressQTMLPict(PicHandle* picture) {
  if (picture == nullptr || *picture == nullptr) return paramErr;
  Handle h = reinterpret_cast<Handle>(*picture);
  // A picture begins with a 2-byte size and then its frame as top, left, bottom and right, 10
  // bytes in all; anything shorter is left as it is.
  if (GetHandleSize(h) < 10) return noErr;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*h);
  const short top = FrameValue(bytes + 2), left = FrameValue(bytes + 4);
  const short bottom = FrameValue(bytes + 6), right = FrameValue(bytes + 8);
  if (!(left < right && top < bottom)) return noErr;
  GWorldPtr world = nullptr;
  OSErr err = DrawPictureIntoOffscreen(*picture, &world);
  if (err != noErr) return err;
  PicHandle redrawn = nullptr;
  err = COffscreenUtils::OffscreenToPict(&redrawn, world, nullptr, true);
  DisposeGWorld(world);
  // A recording that made no picture is a failure, not a picture to hand on.
  if (err == noErr && redrawn == nullptr) err = memFullErr;
  if (err != noErr) {
    if (redrawn != nullptr) DisposeHandle(reinterpret_cast<Handle>(redrawn));
    return err;
  }
  // The old picture goes only now that its replacement exists, so the error returns above leave
  // the caller's handle valid.
  DisposeHandle(h);
  *picture = redrawn;
  return noErr;
}

long TL_GetPosterPict(long movie, PicHandle* picture) {
  ClearOutput(picture);
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  return HandOutPicture(GetMoviePosterPict(object->GetMovie()), picture);
}

long TL_GetMoviePict(long movie, long time, PicHandle* picture) {
  ClearOutput(picture);
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  return HandOutPicture(GetMoviePict(object->GetMovie(), time), picture);
}

TL_GLUE(TL_GetPosterPict)
TL_GLUE(TL_GetMoviePict)
