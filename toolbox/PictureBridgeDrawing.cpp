// The host picture bridge's functions that draw: the picture of a graphics world and colour
// icons.
#include "MacMemory.h"
#include "PictureBridge.h"
#include "QDOffscreen.h"
#include "ScopeGuards.h"

OSErr QTMLGWorldToQTMLPict(GWorldPtr world, PicHandle* picture) {
  if (picture == nullptr) return paramErr;
  // The old picture is released before any other check, so every later error return leaves the
  // caller with a null variable.
  if (*picture != nullptr) KillPicture(*picture);
  *picture = nullptr;
  if (world == nullptr) return paramErr;
  SQTMLPixelsState state(world);
  PixMapHandle pm = GetGWorldPixMap(world);
  // Purged pixels give no picture, and that is no success.
  if (!LockPixels(pm)) return paramErr;
  SQTMLGWorldSetter current(world, nullptr);
  Rect bounds;
  GetPortBounds(world, &bounds);
  // A picture records the clip in force, and a wide-open one can overflow when the picture is
  // scaled.
  ClipRect(&bounds);
  // 0x48 is 72, so 0x480000 is 72.0 as a Fixed.
  OpenCPicParams params{bounds, 0x480000, 0x480000, -2, 0, 0};
  PicHandle pic = OpenCPicture(&params);
  if (pic == nullptr) {
    const OSErr err = QDError();
    return err != noErr ? err : OSErr(memFullErr);
  }
  const BitMap* bits = GetPortBitMapForCopyBits(world);
  // Copying the world onto itself leaves its pixels alone; with a picture open the call is
  // recorded.
  CopyBits(bits, bits, &bounds, &bounds, srcCopy, nullptr);
  OSErr err = QDError();
  // The picture is closed after a failed copy too, since KillPicture must not get an open one.
  ClosePicture();
  if (err == noErr) err = QDError();
  if (err != noErr)
    KillPicture(pic);
  else
    *picture = pic;
  return err;
}

OSErr QTMLGWorldToASIPict(GWorldPtr world, PicHandle* picture) {
  OSErr err = QTMLGWorldToQTMLPict(world, picture);
  if (err != noErr || *picture == nullptr) return err;
  err = AddPictTrailer(*picture);
  if (err != noErr) {
    KillPicture(*picture);
    *picture = nullptr;
  }
  return err;
}

void PlotASICIcon(const Rect* rect, CIconHandle icon) { PlotCIcon(rect, icon); }
