#include "WinRegions.h"

#include <string.h>

#include <new>
#include <vector>

#include "ASIHostLayer.h"
#include "MacMemory.h"
#include "PictureBridge.h"
#include "QDOffscreen.h"
#include "QTMLWindows.h"
#include "Scrap.h"
#include "WinGraphics.h"

namespace tlwin {

void ASIRgnToQTMLRgn(RgnHandle hostRgn, RgnHandle* qtRgn) {
  if (!qtRgn) return;
  if (*qtRgn) {
    QTMLWin_DisposeRgn(*qtRgn);
    *qtRgn = nullptr;
  }
  // The GDI region the host layer makes is ours: deleted once QuickTime has its copy (else one
  // GDI object leaks per clip update).
  if (void* hrgn = ASIHostRgnToHRGN(hostRgn)) {
    *qtRgn = QTMLWin_HRGNToRgn(hrgn);
    DeleteGdiObject(hrgn);
  }
}

void QTMLRgnToASIRgn(RgnHandle qtRgn, RgnHandle* hostRgn) {
  if (!hostRgn) return;
  *hostRgn = nullptr;
  if (void* hrgn = QTMLWin_RgnToHRGN(qtRgn)) {
    *hostRgn = HRGNToASIRgn(hrgn);
    DeleteGdiObject(hrgn);
  }
}

RgnHandle HRGNToASIRgn(void* hrgn) {
  try {
    std::vector<CQDRect> rects;
    if (!RegionRects(hrgn, &rects)) return nullptr;
    RgnHandle result = NewRgn();
    RgnHandle work = NewRgn();
    bool ok = result && work;
    for (size_t i = 0; ok && i < rects.size(); ++i) {
      SetRectRgn(work, rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
      UnionRgn(result, work, result);
      ok = QDError() == noErr;
    }
    if (work) DisposeRgn(work);
    if (!ok && result) {
      DisposeRgn(result);
      result = nullptr;
    }
    return result;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

OSErr NewHostHandleOf(const void* bytes, Size size, Handle* out) {
  Handle h = NewHandle(size);
  if (!h) return MemError() != noErr ? MemError() : OSErr(memFullErr);
  memcpy(*h, bytes, static_cast<size_t>(size));
  *out = h;
  return noErr;
}

// The host scrap's picture drawn into an offscreen world of 8 bits a colour component and
// recorded again as a picture of its pixels, with the host picture trailer. The host's offscreen
// worlds have no 24-bit depth: 32 bits hold the same colours.
OSErr RedrawnPicture(PicHandle source, PicHandle* out) {
  // The picture's header is big-endian, as in the data: read through the host's word swap.
  Rect frame = (**source).picFrame;
  for (short* word : {&frame.top, &frame.left, &frame.bottom, &frame.right})
    ASISwapWordInPlace(reinterpret_cast<UInt16*>(word));
  OffsetRect(&frame, static_cast<short>(-frame.left), static_cast<short>(-frame.top));
  CGrafPtr oldPort = nullptr;
  GDHandle oldDevice = nullptr;
  GetGWorld(&oldPort, &oldDevice);
  GWorldPtr world = nullptr;
  OSErr err = NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
  if (err != noErr) return err;
  SetGWorld(world, nullptr);
  BackColor(whiteColor);
  EraseRect(&frame);
  DrawPicture(source, &frame);
  PixMapHandle pixels = GetGWorldPixMap(world);
  LockPixels(pixels);
  ClipRect(&frame);
  OpenCPicParams header = {frame, 72L << 16, 72L << 16, -2, 0, 0};
  PicHandle picture = OpenCPicture(&header);
  const BitMap* bits = GetPortBitMapForCopyBits(world);
  CopyBits(bits, bits, &frame, &frame, srcCopy, nullptr);
  ClosePicture();
  if (!picture || QDError() != noErr) err = QDError() != noErr ? QDError() : OSErr(memFullErr);
  UnlockPixels(pixels);
  if (picture && err != noErr) {
    KillPicture(picture);
    picture = nullptr;
  }
  if (picture && (err = AddPictTrailer(picture)) != noErr) KillPicture(picture);
  SetGWorld(oldPort, oldDevice);
  DisposeGWorld(world);
  if (err == noErr) *out = picture;
  return err;
}

}  // namespace

OSErr GetFromClip(OSType type, Handle* data) {
  if (data) *data = nullptr;
  if (type == 'PICT' && HasQTPictClipboard()) {
    if (!data) return noErr;
    try {
      std::vector<uint8_t> picture;
      const OSErr err = ReadQTPictClipboard(&picture);
      if (err != noErr) return err;
      return NewHostHandleOf(picture.data(), static_cast<Size>(picture.size()), data);
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
  }
  long offset = 0;
  const long size = GetScrap(nullptr, type, &offset);
  if (size < 0) return static_cast<OSErr>(size);
  if (size == 0) return noTypeErr;
  if (!data) return noErr;
  Handle bytes = NewHandle(size);
  if (!bytes) return MemError() != noErr ? MemError() : OSErr(memFullErr);
  const long read = GetScrap(bytes, type, &offset);
  // A second read that fails is an error, never an empty success.
  OSErr err = read < 0 ? static_cast<OSErr>(read) : read == 0 ? OSErr(noTypeErr) : OSErr(noErr);
  if (err == noErr && type == 'PICT') {
    PicHandle picture = nullptr;
    if ((err = RedrawnPicture(reinterpret_cast<PicHandle>(bytes), &picture)) == noErr)
      *data = reinterpret_cast<Handle>(picture);
    DisposeHandle(bytes);
    return err;
  }
  if (err == noErr)
    *data = bytes;
  else
    DisposeHandle(bytes);
  return err;
}

}  // namespace tlwin
