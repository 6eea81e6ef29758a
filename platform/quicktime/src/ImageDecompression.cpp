// DecompressImage for uncompressed ('raw ') images, and the images of QuickTime pictures: an image
// drawn into a port that records a picture is recorded as a compressed QuickTime image (opcode
// 0x8200), and DrawPicture draws such images back through the same decompressor.
#include <cstring>
#include <new>
#include <vector>

#include "ImageCompression.h"
#include "MacMemory.h"
#include "MovieModel.h"
#include "Movies.h"
#include "QDOffscreen.h"
#include "QuickTimeErrors.h"

using namespace tlqt;

namespace {

constexpr long kRecordSize = static_cast<long>(sizeof(ImageDescription));

// The pixel size of a description's depth (grey depths 33 to 40 are their depth - 32); 0 for a
// depth the raw decompressor does not take.
short PixelSizeOf(short depth) {
  switch (depth) {
    case 1: case 2: case 4: case 8: case 16: case 32: return depth;
    case 24: return 32;
    case 33: case 34: case 36: case 40: return static_cast<short>(depth - 32);
    default: return 0;
  }
}

// An image of an 0x8200 opcode into the current port's pixel map.
OSErr PlayImage(const UInt8* description, long descriptionSize, const UInt8* data, long dataSize,
                const Rect* dstRect, short mode) {
  if (descriptionSize < kRecordSize) return badImageDescription;
  Handle h = NewHandle(descriptionSize);
  if (h == nullptr) return memFullErr;
  std::memcpy(*h, description, static_cast<size_t>(descriptionSize));
  SwapDescriptionFromFile(VideoMediaType, reinterpret_cast<UInt8*>(*h), static_cast<size_t>(descriptionSize));
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(h);
  OSErr err = noErr;
  const ImageDescription& d = **desc;
  const long rows = (static_cast<long>(d.width) * PixelSizeOf(d.depth) + 31) / 32 * 4 * d.height;
  if (dataSize < rows) err = badImageDescription;
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  // A port without pixels of its own (a window's) shows nothing, as with the bits opcodes.
  if (GetPixBaseAddr(GetPortPixMap(port)) == nullptr) {
    DisposeHandle(h);
    return err;
  }
  if (err == noErr)
    err = DecompressImage(reinterpret_cast<Ptr>(const_cast<UInt8*>(data)), desc, GetPortPixMap(port), nullptr,
                          dstRect, mode, nullptr);
  DisposeHandle(h);
  return err;
}

struct CRegisterPlayer {
  CRegisterPlayer() { TLQD_SetQuickTimeImagePlayer(&PlayImage); }
} gRegisterPlayer;

}  // namespace

OSErr DecompressImage(Ptr data, ImageDescriptionHandle desc, PixMapHandle dst, const Rect* srcRect,
                      const Rect* dstRect, short mode, RgnHandle mask) {
  if (data == nullptr || desc == nullptr || *desc == nullptr || dst == nullptr || *dst == nullptr ||
      dstRect == nullptr)
    return paramErr;
  const long handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
  if (handleSize < kRecordSize) return paramErr;
  const ImageDescription d = **desc;
  if (d.cType != kRawCodecType) return noCodecErr;
  const short pixelSize = PixelSizeOf(d.depth);
  if (pixelSize == 0 || d.width <= 0 || d.height <= 0) return badImageDescription;
  const Rect bounds = {0, 0, d.height, d.width};
  const Rect src = srcRect != nullptr ? *srcRect : bounds;
  const long rowBytes = (static_cast<long>(d.width) * pixelSize + 31) / 32 * 4;

  CTabHandle table = nullptr;
  if (pixelSize <= 8) {
    const OSErr err = GetImageDescriptionCTable(desc, &table);
    if (err != noErr) return err;
  }
  GWorldPtr image = nullptr;
  OSErr err = NewGWorldFromPtr(&image, static_cast<UInt32>(pixelSize), &bounds, table, nullptr, 0, data, rowBytes);
  if (table != nullptr) DisposeHandle(reinterpret_cast<Handle>(table));
  if (err != noErr) return err;

  // Into a picture being recorded, the image goes as it is, with its description as files keep it.
  const long descriptionSize = d.idSize >= kRecordSize && d.idSize < handleSize ? d.idSize : handleSize;
  std::vector<UInt8> stored;
  try {
    stored.assign(reinterpret_cast<const UInt8*>(*desc), reinterpret_cast<const UInt8*>(*desc) + descriptionSize);
  } catch (const std::bad_alloc&) {
    DisposeGWorld(image);
    return memFullErr;
  }
  SwapDescriptionToFile(VideoMediaType, stored.data(), stored.size());
  TLQD_RecordQuickTimeImage(dst, stored.data(), static_cast<long>(stored.size()), data, rowBytes * d.height, &src,
                            dstRect, mode);

  // Drawn with the image's own world current, so that the copy is not recorded once more.
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(image, nullptr);
  CopyBits(GetPortBitMapForCopyBits(image), reinterpret_cast<const BitMap*>(*dst), &src, dstRect, mode, mask);
  err = QDError();
  SetGWorld(savedPort, savedDevice);
  DisposeGWorld(image);
  return err;
}
