// Pixel formats, graphics worlds by pixel format and descriptions of pixel maps.
#include <cstring>

#include "ImageCompression.h"
#include "MacMemory.h"
#include "QDOffscreen.h"

namespace {

constexpr long kRecordSize = static_cast<long>(sizeof(ImageDescription));

bool IsGrey(OSType format) { return format == 33 || format == 34 || format == 36 || format == 40; }

void PutBE16(UInt8* p, UInt16 v) {
  p[0] = static_cast<UInt8>(v >> 8);
  p[1] = static_cast<UInt8>(v);
}
void PutBE32(UInt8* p, UInt32 v) {
  PutBE16(p, static_cast<UInt16>(v >> 16));
  PutBE16(p + 2, static_cast<UInt16>(v));
}
UInt16 GetBE16(const UInt8* p) { return static_cast<UInt16>((p[0] << 8) | p[1]); }
UInt32 GetBE32(const UInt8* p) { return (static_cast<UInt32>(GetBE16(p)) << 16) | GetBE16(p + 2); }

// A grey format's depth with the grey table standing in for a missing caller table; the table
// made here goes to *made (the caller disposes of it).
OSErr ResolveFormat(OSType format, CTabHandle* table, short* depth, CTabHandle* made) {
  *made = nullptr;
  if (IsGrey(format)) {
    *depth = static_cast<short>(format - 32);
    if (*table == nullptr) {
      *made = GetCTable(static_cast<short>(format));
      if (*made == nullptr) return memFullErr;
      *table = *made;
    }
    return noErr;
  }
  if (format != 0 && format != 1 && format != 2 && format != 4 && format != 8 && format != 16 && format != 32)
    return cDepthErr;
  *depth = static_cast<short>(format);
  return noErr;
}

}  // namespace

short QTGetPixelSize(OSType PixelFormat) {
  switch (PixelFormat) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
      return static_cast<short>(PixelFormat);
    case 33: case 34: case 36: case 40:
      return static_cast<short>(PixelFormat - 32);
    default:
      return 0;
  }
}

long QTGetPixMapHandleRowBytes(PixMapHandle pm) {
  if (pm == nullptr || *pm == nullptr) return 0;
  return GetPixRowBytes(pm);
}

OSErr QTNewGWorld(GWorldPtr* offscreenGWorld, OSType PixelFormat, const Rect* boundsRect, CTabHandle cTable,
                  GDHandle aGDevice, GWorldFlags flags) {
  if (offscreenGWorld == nullptr) return paramErr;
  *offscreenGWorld = nullptr;
  short depth = 0;
  CTabHandle made = nullptr;
  OSErr err = ResolveFormat(PixelFormat, &cTable, &depth, &made);
  if (err == noErr) err = NewGWorld(offscreenGWorld, depth, boundsRect, cTable, aGDevice, flags);
  if (made != nullptr) DisposeHandle(reinterpret_cast<Handle>(made));  // the world keeps a copy
  return err;
}

GWorldFlags QTUpdateGWorld(GWorldPtr* offscreenGWorld, OSType PixelFormat, const Rect* boundsRect,
                           CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags) {
  short depth = 0;
  CTabHandle made = nullptr;
  if (ResolveFormat(PixelFormat, &cTable, &depth, &made) != noErr) return gwFlagErr;
  GWorldFlags result = UpdateGWorld(offscreenGWorld, depth, boundsRect, cTable, aGDevice, flags);
  if (made != nullptr) DisposeHandle(reinterpret_cast<Handle>(made));
  return result;
}

OSErr MakeImageDescriptionForPixMap(PixMapHandle pixmap, ImageDescriptionHandle* idh) {
  if (idh == nullptr) return paramErr;
  *idh = nullptr;
  if (pixmap == nullptr || *pixmap == nullptr) return paramErr;
  const PixMap& pm = **pixmap;
  CTabHandle table = pm.pixelSize <= 8 ? pm.pmTable : nullptr;
  long entries = 0;
  if (table != nullptr) {
    if (*table == nullptr || (**table).ctSize < -1 ||
        GetHandleSize(reinterpret_cast<Handle>(table)) < 8 + 8 * (static_cast<long>((**table).ctSize) + 1))
      return paramErr;
    entries = (**table).ctSize + 1;
  }
  const long size = kRecordSize + (table != nullptr ? 8 + 8 * entries : 0);
  Handle h = NewHandleClear(size);
  if (h == nullptr) return memFullErr;
  ImageDescription& d = *reinterpret_cast<ImageDescriptionPtr>(*h);
  d.idSize = static_cast<SInt32>(size);
  d.cType = 'raw ';
  d.width = static_cast<SInt16>(pm.bounds.right - pm.bounds.left);
  d.height = static_cast<SInt16>(pm.bounds.bottom - pm.bounds.top);
  d.hRes = pm.hRes;
  d.vRes = pm.vRes;
  d.frameCount = 1;
  d.depth = pm.pixelSize;
  d.clutID = table != nullptr ? 0 : -1;
  if (table != nullptr) {
    UInt8* p = reinterpret_cast<UInt8*>(*h) + kRecordSize;
    const ColorTable& t = **table;
    PutBE32(p, static_cast<UInt32>(t.ctSeed));
    PutBE16(p + 4, static_cast<UInt16>(t.ctFlags));
    PutBE16(p + 6, static_cast<UInt16>(t.ctSize));
    for (long i = 0; i < entries; ++i) {
      UInt8* e = p + 8 + 8 * i;
      PutBE16(e, static_cast<UInt16>(t.ctTable[i].value));
      PutBE16(e + 2, t.ctTable[i].rgb.red);
      PutBE16(e + 4, t.ctTable[i].rgb.green);
      PutBE16(e + 6, t.ctTable[i].rgb.blue);
    }
  }
  *idh = reinterpret_cast<ImageDescriptionHandle>(h);
  return noErr;
}

OSErr GetImageDescriptionCTable(ImageDescriptionHandle desc, CTabHandle* ctab) {
  if (ctab == nullptr) return paramErr;
  *ctab = nullptr;
  if (desc == nullptr || *desc == nullptr) return paramErr;
  const long handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
  if (handleSize < kRecordSize) return paramErr;
  const ImageDescription& d = **desc;
  if (d.clutID == 0) {
    const long room = (d.idSize < handleSize ? d.idSize : handleSize) - kRecordSize;
    const UInt8* p = reinterpret_cast<const UInt8*>(*desc) + kRecordSize;
    if (room < 8) return paramErr;
    const SInt16 ctSize = static_cast<SInt16>(GetBE16(p + 6));
    if (ctSize < -1 || room < 8 + 8 * (static_cast<long>(ctSize) + 1)) return paramErr;
    const long entries = ctSize + 1;
    Handle h = NewHandleClear(8 + 8 * (entries > 0 ? entries : 1));
    if (h == nullptr) return memFullErr;
    p = reinterpret_cast<const UInt8*>(*desc) + kRecordSize;  // no move here, but stay safe
    ColorTable& t = *reinterpret_cast<CTabPtr>(*h);
    t.ctSeed = static_cast<SInt32>(GetBE32(p));
    t.ctFlags = static_cast<SInt16>(GetBE16(p + 4));
    t.ctSize = ctSize;
    for (long i = 0; i < entries; ++i) {
      const UInt8* e = p + 8 + 8 * i;
      t.ctTable[i].value = static_cast<SInt16>(GetBE16(e));
      t.ctTable[i].rgb = RGBColor{GetBE16(e + 2), GetBE16(e + 4), GetBE16(e + 6)};
    }
    *ctab = reinterpret_cast<CTabHandle>(h);
    return noErr;
  }
  // A system table: the description's clutID when it names one, else its depth's.
  auto isSystem = [](short id) { return id == 1 || id == 2 || id == 4 || id == 8 || (id > 32 && IsGrey(id)); };
  short id = isSystem(d.clutID) ? d.clutID : d.depth;
  if (!isSystem(id)) return noErr;  // a direct depth has no table
  *ctab = GetCTable(id);
  if (*ctab == nullptr) return memFullErr;
  return noErr;
}
