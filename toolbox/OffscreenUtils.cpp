#include "OffscreenUtils.h"

#include <cstring>

#include "MacMemory.h"
#include "ScopeGuards.h"

const UInt8 gNotNthBitMask[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
const UInt8 g2BitMask1[4] = {6, 4, 2, 0};
const UInt8 g2BitMask2[4] = {0x3F, 0xCF, 0xF3, 0xFC};
const UInt8 g4BitMask1[2] = {4, 0};
const UInt8 g4BitMask2[2] = {0x0F, 0xF0};
const UInt8 gNFirstMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
const UInt8 gNotNFirstMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

const UInt16 gDiscreteTransormationStates[8] = {0x000, 0x001, 0x002, 0x003, 0x100, 0x101, 0x102, 0x103};

namespace {

// State number: flip bits + 4 x quarter turn. A transformation is F o R^q (flips after the turn).
constexpr int StateNumber(UInt16 state) { return (state & 3) + 4 * ((state >> 8) & 1); }

// R^k o F o R^q = F' o R^(k+q), where F' is F with its horizontal and vertical bits swapped when k
// is odd; a half turn is both flips.
constexpr UInt8 RotateNumber(int number, int quarters) {
  int flips = number & 3;
  int turns = number >> 2;
  if (quarters & 1) flips = ((flips & 1) << 1) | ((flips >> 1) & 1);
  turns += quarters;
  if (turns & 2) flips ^= 3;
  return static_cast<UInt8>((flips & 3) + 4 * (turns & 1));
}

struct Tables {
  UInt8 flip[24];
  UInt8 rotate[24];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int n = 0; n < 8; ++n) {
    for (int kind = 1; kind <= 3; ++kind) {
      t.flip[3 * n + kind - 1] = static_cast<UInt8>(n ^ kind);
      t.rotate[3 * n + kind - 1] = RotateNumber(n, kind);
    }
  }
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

const UInt8 gFlipStateTransitions[24] = {
#define T(i) kTables.flip[i]
    T(0),  T(1),  T(2),  T(3),  T(4),  T(5),  T(6),  T(7),  T(8),  T(9),  T(10), T(11),
    T(12), T(13), T(14), T(15), T(16), T(17), T(18), T(19), T(20), T(21), T(22), T(23),
#undef T
};
const UInt8 gRotateStateTransitions[24] = {
#define T(i) kTables.rotate[i]
    T(0),  T(1),  T(2),  T(3),  T(4),  T(5),  T(6),  T(7),  T(8),  T(9),  T(10), T(11),
    T(12), T(13), T(14), T(15), T(16), T(17), T(18), T(19), T(20), T(21), T(22), T(23),
#undef T
};

UInt16 TransformFlip(UInt16 state, short kind) {
  if (kind < 1 || kind > 3) return state;
  return gDiscreteTransormationStates[gFlipStateTransitions[3 * StateNumber(state) + kind - 1]];
}

UInt16 TransformRotate(UInt16 state, short kind) {
  if (kind == 2) return TransformFlip(state, 3);
  if (kind != 1 && kind != 3) return state;
  return gDiscreteTransormationStates[gRotateStateTransitions[3 * StateNumber(state) + kind - 1]];
}

namespace {

// Pixel size of a pixel format: the classic depths are their own codes.
int PixelSizeOf(OSType format) {
  switch (format) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
      return static_cast<int>(format);
    default:
      return 0;
  }
}

int Width(const PixInfo* p) { return p->bounds.right - p->bounds.left; }
int Height(const PixInfo* p) { return p->bounds.bottom - p->bounds.top; }
UInt8* Row(const PixInfo* p, int r) { return p->baseAddr + static_cast<long>(r) * p->rowBytes; }
long UsedRowBytes(const PixInfo* p) { return (static_cast<long>(PixelSizeOf(p->pixelFormat)) * Width(p) + 7) / 8; }

UInt32 GetPixel(const UInt8* row, int x, int size) {
  switch (size) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 2: return (row[x >> 2] >> g2BitMask1[x & 3]) & 3;
    case 4: return (row[x >> 1] >> g4BitMask1[x & 1]) & 0xF;
    default: {
      UInt32 v = 0;
      std::memcpy(&v, row + static_cast<long>(x) * (size / 8), size / 8);
      return v;
    }
  }
}

void SetPixel(UInt8* row, int x, int size, UInt32 v) {
  switch (size) {
    case 1: {
      UInt8& b = row[x >> 3];
      b = static_cast<UInt8>((b & gNotNthBitMask[x & 7]) | ((v & 1) << (7 - (x & 7))));
      break;
    }
    case 2: {
      UInt8& b = row[x >> 2];
      b = static_cast<UInt8>((b & g2BitMask2[x & 3]) | ((v & 3) << g2BitMask1[x & 3]));
      break;
    }
    case 4: {
      UInt8& b = row[x >> 1];
      b = static_cast<UInt8>((b & g4BitMask2[x & 1]) | ((v & 0xF) << g4BitMask1[x & 1]));
      break;
    }
    default:
      std::memcpy(row + static_cast<long>(x) * (size / 8), &v, size / 8);
      break;
  }
}

void ReverseRow(UInt8* row, int width, int size) {
  for (int i = 0, j = width - 1; i < j; ++i, --j) {
    UInt32 a = GetPixel(row, i, size);
    SetPixel(row, i, size, GetPixel(row, j, size));
    SetPixel(row, j, size, a);
  }
}

}  // namespace

Boolean COffscreenUtils::PixelsAreInMemory(PixMapHandle pm) {
  if (pm == nullptr) return false;
  GWorldFlags state = GetPixelsState(pm);
  Boolean ok = LockPixels(pm);
  SetPixelsState(pm, state);
  return ok;
}

Boolean COffscreenUtils::PixelsAreInMemory(GWorldPtr world) {
  return world != nullptr && PixelsAreInMemory(GetGWorldPixMap(world));
}

Boolean COffscreenUtils::GetPixelsPurgeable(PixMapHandle pm) {
  return pm != nullptr && (GetPixelsState(pm) & pixelsPurgeable) != 0;
}

Boolean COffscreenUtils::GetPixelsPurgeable(GWorldPtr world) {
  return world != nullptr && GetPixelsPurgeable(GetGWorldPixMap(world));
}

void COffscreenUtils::SetPixelsPurgeable(PixMapHandle pm, Boolean purgeable) {
  if (pm == nullptr) return;
  if (purgeable)
    AllowPurgePixels(pm);
  else
    NoPurgePixels(pm);
}

void COffscreenUtils::SetPixelsPurgeable(GWorldPtr world, Boolean purgeable) {
  if (world != nullptr) SetPixelsPurgeable(GetGWorldPixMap(world), purgeable);
}

OSErr COffscreenUtils::ValidatePixInfo(const PixInfo* info) {
  if (info == nullptr || info->baseAddr == nullptr) return paramErr;
  if (info->bounds.bottom <= info->bounds.top || info->bounds.right <= info->bounds.left) return paramErr;
  if (PixelSizeOf(info->pixelFormat) == 0) return paramErr;
  return noErr;
}

OSErr COffscreenUtils::FlipPixelsHorz(PixInfo* info) {
  OSErr err = ValidatePixInfo(info);
  if (err != noErr) return err;
  int size = PixelSizeOf(info->pixelFormat), width = Width(info), height = Height(info);
  for (int r = 0; r < height; ++r) ReverseRow(Row(info, r), width, size);
  return noErr;
}

OSErr COffscreenUtils::FlipPixelsVert(PixInfo* info) {
  OSErr err = ValidatePixInfo(info);
  if (err != noErr) return err;
  int height = Height(info);
  long used = UsedRowBytes(info);
  long bits = static_cast<long>(PixelSizeOf(info->pixelFormat)) * Width(info);
  // Bits after a row's last pixel stay in their own row.
  UInt8 lastMask = (bits % 8) != 0 ? gNFirstMask[bits % 8] : 0xFF;
  if (height < 2) return noErr;
  Ptr buffer = NewPtr(used);
  if (buffer == nullptr) return memFullErr;
  UInt8* tmp = reinterpret_cast<UInt8*>(buffer);
  for (int r = 0; r < height / 2; ++r) {
    UInt8* top = Row(info, r);
    UInt8* bottom = Row(info, height - 1 - r);
    UInt8 topLast = top[used - 1], bottomLast = bottom[used - 1];
    std::memcpy(tmp, top, used);
    std::memcpy(top, bottom, used);
    std::memcpy(bottom, tmp, used);
    top[used - 1] = static_cast<UInt8>((bottomLast & lastMask) | (topLast & ~lastMask));
    bottom[used - 1] = static_cast<UInt8>((topLast & lastMask) | (bottomLast & ~lastMask));
  }
  DisposePtr(buffer);
  return noErr;
}

OSErr COffscreenUtils::FlipPixelsBoth(PixInfo* info) {
  OSErr err = ValidatePixInfo(info);
  if (err != noErr) return err;
  int size = PixelSizeOf(info->pixelFormat), width = Width(info), height = Height(info);
  for (int r = 0; r < height / 2; ++r) {
    UInt8* top = Row(info, r);
    UInt8* bottom = Row(info, height - 1 - r);
    for (int i = 0; i < width; ++i) {
      UInt32 a = GetPixel(top, i, size);
      SetPixel(top, i, size, GetPixel(bottom, width - 1 - i, size));
      SetPixel(bottom, width - 1 - i, size, a);
    }
  }
  if (height & 1) ReverseRow(Row(info, height / 2), width, size);
  return noErr;
}

void RotatePixels90_BW(const PixInfo* src, PixInfo* dst) {
  int width = Width(src), height = Height(src);
  for (int r = 0; r < height; ++r) {
    const UInt8* row = Row(src, r);
    for (int c = 0; c < width; ++c) SetPixel(Row(dst, c), height - 1 - r, 1, GetPixel(row, c, 1));
  }
}

void RotatePixels90_BW2(const PixInfo* src, PixInfo* dst) {
  int width = Width(src), height = Height(src);
  int dstWidth = Width(dst), dstHeight = Height(dst);
  long fullBytes = dstWidth / 8;
  int rest = dstWidth % 8;
  for (int r = 0; r < dstHeight; ++r) {
    UInt8* row = Row(dst, r);
    std::memset(row, 0, fullBytes);
    if (rest != 0) row[fullBytes] &= gNotNFirstMask[rest];
  }
  for (int r = 0; r < height; ++r) {
    const UInt8* row = Row(src, r);
    int column = height - 1 - r;
    UInt8 bit = static_cast<UInt8>(0x80 >> (column & 7));
    long byte = column >> 3;
    for (int c = 0; c < width; c += 8) {
      UInt8 eight = row[c >> 3];
      if (eight == 0) continue;
      int count = width - c < 8 ? width - c : 8;
      for (int k = 0; k < count; ++k)
        if (eight & (0x80 >> k)) Row(dst, c + k)[byte] |= bit;
    }
  }
}

OSErr COffscreenUtils::RotatePixels90(const PixInfo* src, PixInfo* dst) {
  OSErr err = ValidatePixInfo(src);
  if (err == noErr) err = ValidatePixInfo(dst);
  if (err != noErr) return err;
  int size = PixelSizeOf(src->pixelFormat);
  if (PixelSizeOf(dst->pixelFormat) != size || Width(dst) != Height(src) || Height(dst) != Width(src))
    return paramErr;
  if (size == 1) {
    RotatePixels90_BW2(src, dst);
    return noErr;
  }
  int width = Width(src), height = Height(src);
  for (int r = 0; r < height; ++r) {
    const UInt8* row = Row(src, r);
    for (int c = 0; c < width; ++c) SetPixel(Row(dst, c), height - 1 - r, size, GetPixel(row, c, size));
  }
  return noErr;
}

namespace {

// Fills a record from a pixel map whose pixels are locked.
PixInfo InfoOf(PixMapHandle pm) {
  PixInfo info;
  info.baseAddr = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
  info.rowBytes = static_cast<SInt32>(QDGetPixMapRowBytes(pm));
  info.bounds = (**pm).bounds;
  info.pixelFormat = (**pm).pixelFormat != 0 ? (**pm).pixelFormat : static_cast<OSType>((**pm).pixelSize);
  return info;
}

OSErr OnPixMap(PixMapHandle pm, OSErr (*routine)(PixInfo*)) {
  if (pm == nullptr || *pm == nullptr || (**pm).packType != 0) return paramErr;
  GWorldFlags state = GetPixelsState(pm);
  OSErr err = noErr;
  if (LockPixels(pm)) {
    PixInfo info = InfoOf(pm);
    err = COffscreenUtils::ValidatePixInfo(&info);
    if (err == noErr) err = routine(&info);
  }
  SetPixelsState(pm, state);
  return err;
}

PixMapHandle PixMapOf(GWorldPtr world) { return world != nullptr ? GetGWorldPixMap(world) : nullptr; }

}  // namespace

OSErr COffscreenUtils::FlipOffscreenHorz(PixMapHandle pm) { return OnPixMap(pm, FlipPixelsHorz); }
OSErr COffscreenUtils::FlipOffscreenHorz(GWorldPtr world) { return FlipOffscreenHorz(PixMapOf(world)); }
OSErr COffscreenUtils::FlipOffscreenVert(PixMapHandle pm) { return OnPixMap(pm, FlipPixelsVert); }
OSErr COffscreenUtils::FlipOffscreenVert(GWorldPtr world) { return FlipOffscreenVert(PixMapOf(world)); }
OSErr COffscreenUtils::FlipOffscreenBoth(PixMapHandle pm) { return OnPixMap(pm, FlipPixelsBoth); }
OSErr COffscreenUtils::FlipOffscreenBoth(GWorldPtr world) { return FlipOffscreenBoth(PixMapOf(world)); }

OSErr COffscreenUtils::RotateOffscreen90(PixMapHandle src, PixMapHandle dst) {
  if (src == nullptr || dst == nullptr || *src == nullptr || *dst == nullptr) return paramErr;
  if ((**src).packType != 0 || (**dst).packType != 0) return paramErr;
  GWorldFlags srcState = GetPixelsState(src), dstState = GetPixelsState(dst);
  OSErr err = noErr;
  if (LockPixels(src) && LockPixels(dst)) {
    PixInfo from = InfoOf(src), to = InfoOf(dst);
    err = ValidatePixInfo(&from);
    if (err == noErr) err = ValidatePixInfo(&to);
    if (err == noErr && (Width(&to) != Height(&from) || Height(&to) != Width(&from))) err = paramErr;
    if (err == noErr) err = RotatePixels90(&from, &to);
    if (err == noErr) {
      (**dst).hRes = (**src).vRes;
      (**dst).vRes = (**src).hRes;
    }
  }
  SetPixelsState(src, srcState);
  SetPixelsState(dst, dstState);
  return err;
}

OSErr COffscreenUtils::RotateOffscreen90(GWorldPtr src, GWorldPtr dst) {
  return RotateOffscreen90(PixMapOf(src), PixMapOf(dst));
}

OSErr COffscreenUtils::NewTempGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle table,
                                     GDHandle device, GWorldFlags flags) {
  OSErr err = NewGWorld(world, depth, bounds, table, device, flags | useTempMem);
  if (err != noErr) err = NewGWorld(world, depth, bounds, table, device, flags);
  return err;
}

OSErr COffscreenUtils::CopyOffscreen(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                                     short mode, RgnHandle mask) {
  if (src == nullptr || dst == nullptr || *src == nullptr || *dst == nullptr) return paramErr;
  Rect from = srcRect != nullptr ? *srcRect : (**src).bounds;
  Rect to = dstRect != nullptr ? *dstRect : from;
  GWorldFlags srcState = GetPixelsState(src), dstState = GetPixelsState(dst);
  OSErr err = noErr;
  if (LockPixels(src) && LockPixels(dst)) {
    CopyBits(reinterpret_cast<const BitMap*>(*src), reinterpret_cast<const BitMap*>(*dst), &from, &to, mode, mask);
    err = QDError();
  }
  SetPixelsState(src, srcState);
  SetPixelsState(dst, dstState);
  return err;
}

OSErr COffscreenUtils::CopyOffscreen(GWorldPtr src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                                     short mode, RgnHandle mask) {
  return CopyOffscreen(PixMapOf(src), dst, srcRect, dstRect, mode, mask);
}

OSErr COffscreenUtils::CopyOffscreen(PixMapHandle src, GWorldPtr dst, const Rect* srcRect, const Rect* dstRect,
                                     short mode, RgnHandle mask) {
  return CopyOffscreen(src, PixMapOf(dst), srcRect, dstRect, mode, mask);
}

OSErr COffscreenUtils::CopyOffscreen(GWorldPtr src, GWorldPtr dst, const Rect* srcRect, const Rect* dstRect,
                                     short mode, RgnHandle mask) {
  return CopyOffscreen(PixMapOf(src), PixMapOf(dst), srcRect, dstRect, mode, mask);
}

OSErr COffscreenUtils::InvertOffscreen(GWorldPtr world, const Rect* part, Boolean temporary) {
  if (world == nullptr) return paramErr;
  Rect bounds;
  GetPortBounds(world, &bounds);
  Rect area = bounds;
  GWorldPtr work = world;
  if (part != nullptr) {
    SectRect(&bounds, part, &area);
    if (!EqualRect(&area, &bounds)) {
      // A world like the source's pixel map (same depth and colour table) holding the part.
      PixMapHandle pm = GetGWorldPixMap(world);
      Rect copyBounds{0, 0, static_cast<short>(area.bottom - area.top), static_cast<short>(area.right - area.left)};
      GWorldPtr copy = nullptr;
      OSErr err = temporary ? NewTempGWorld(&copy, (**pm).pixelSize, &copyBounds, (**pm).pmTable, nullptr, 0)
                            : NewGWorld(&copy, (**pm).pixelSize, &copyBounds, (**pm).pmTable, nullptr, 0);
      if (err != noErr) return err;
      CopyOffscreen(world, copy, &area, &copyBounds, srcCopy, nullptr);
      work = copy;
    }
  }
  PixMapHandle pm = GetGWorldPixMap(work);
  CTabHandle table = (**pm).pmTable;
  short size = (**pm).pixelSize;
  if (table != nullptr && *table != nullptr && size >= 2 && size <= 15) {
    ColorTable& t = **table;
    for (int i = 0; i <= t.ctSize; ++i) {
      t.ctTable[i].rgb.red = static_cast<unsigned short>(~t.ctTable[i].rgb.red);
      t.ctTable[i].rgb.green = static_cast<unsigned short>(~t.ctTable[i].rgb.green);
      t.ctTable[i].rgb.blue = static_cast<unsigned short>(~t.ctTable[i].rgb.blue);
    }
    ++t.ctSeed;  // the table changed
  } else {
    SQTMLPixelsState pixels(work);
    if (LockPixels(pm)) {
      SQTMLGWorldSetter current(work, nullptr);
      Rect whole;
      GetPortBounds(work, &whole);
      const BitMap* bits = GetPortBitMapForCopyBits(work);
      CopyBits(bits, bits, &whole, &whole, notSrcCopy, nullptr);
    }
  }
  if (work != world) {
    Rect copyBounds;
    GetPortBounds(work, &copyBounds);
    CopyOffscreen(work, world, &copyBounds, &area, srcCopy, nullptr);
    DisposeGWorld(work);
  }
  return noErr;
}

void COffscreenUtils::InitOffscreen(GWorldPtr world) {
  if (world == nullptr) return;
  Rect bounds;
  GetPortBounds(world, &bounds);
  RgnHandle region = NewRgn();
  if (region != nullptr) {
    RectRgn(region, &bounds);
    SetPortVisibleRegion(world, region);
    SetPortClipRegion(world, region);
    DisposeRgn(region);
  }
  SQTMLPixelsState pixels(world);
  if (LockPixels(GetGWorldPixMap(world))) {
    SQTMLGWorldSetter current(world, nullptr);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
    RGBBackColor(&white);
    RGBForeColor(&black);
    EraseRect(&bounds);
  }
}
