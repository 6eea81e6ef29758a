/*
 * Turns, flips, fills, copies and records the pixels of offscreen graphics worlds, and makes or
 * remakes those worlds from image descriptions, depths or pixel formats. The pixel routines work
 * on a PixInfo record of raw rows. The pixel map and world forms above them save the pixel state,
 * lock, fill such a record and put the state back. Worlds come from one path shared by QuickDraw
 * and QuickTime, which ends by clearing them to white. Pictures and thumbnails are built on top: a
 * part is first copied into a world of its own, then drawn while a picture is open. Nearly every
 * step depends on pixels being locked, since purged pixels have no usable address.
 */
#include "OffscreenUtils.h"

#include <cstring>

#include "FixMath.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "ScopeGuards.h"

// Pixels narrower than a byte are packed with the leftmost in the high bits, so entry 0 clears
// 0x80 and entry 7 clears 0x01. The NFirst pair at the end is indexed by a count, not a position:
// for 3, gNFirstMask keeps the first three bits (0xE0) and gNotNFirstMask the other five (0x1F).
const UInt8 gNotNthBitMask[8] = {0x7F, 0xBF, 0xDF, 0xEF, 0xF7, 0xFB, 0xFD, 0xFE};
// These are shift counts, while g2BitMask2 holds the masks that clear a pixel. Pixel 1 of a 2-bit
// byte lies in bits 4 and 5: shift 4, clearing mask 0xCF. The 4-bit pair works the same way.
const UInt8 g2BitMask1[4] = {6, 4, 2, 0};
const UInt8 g2BitMask2[4] = {0x3F, 0xCF, 0xF3, 0xFC};
const UInt8 g4BitMask1[2] = {4, 0};
const UInt8 g4BitMask2[2] = {0x0F, 0xF0};
const UInt8 gNFirstMask[8] = {0x00, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE};
const UInt8 gNotNFirstMask[8] = {0xFF, 0x7F, 0x3F, 0x1F, 0x0F, 0x07, 0x03, 0x01};

// Maps a state number back to its state: the low two bits are the flips and 0x100 is the quarter
// turn, so number 6 is 0x102. The order must match StateNumber, because the transition tables
// store numbers and not states.
const UInt16 gDiscreteTransormationStates[8] = {0x000, 0x001, 0x002, 0x003, 0x100, 0x101, 0x102, 0x103};

namespace {

// State number: flip bits + 4 x quarter turn. A transformation is F o R^q (flips after the turn).
constexpr int StateNumber(UInt16 state) { return (state & 3) + 4 * ((state >> 8) & 1); }

// R^k o F o R^q = F' o R^(k+q), where F' is F with its horizontal and vertical bits swapped when k
// is odd; a half turn is both flips.
constexpr UInt8 RotateNumber(int number, int quarters) {
  // Example: number 1 turned by one quarter. Flip bit 1 becomes bit 2, the turn count becomes 1,
  // and the result is 2 + 4 = 6. Number 4 turned once more reaches two turns, which are replaced
  // by both flips, giving 3.
  int flips = number & 3;
  int turns = number >> 2;
  if (quarters & 1) flips = ((flips & 1) << 1) | ((flips >> 1) & 1);
  turns += quarters;
  if (turns & 2) flips ^= 3;
  return static_cast<UInt8>((flips & 3) + 4 * (turns & 1));
}

// Three entries for each of the eight states, one per kind 1 to 3, at index 3 * number + kind - 1.
// TransformFlip and TransformRotate use the same formula, so the layout may only change in all
// three places together.
struct Tables {
  UInt8 flip[24];
  UInt8 rotate[24];
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int n = 0; n < 8; ++n) {
    for (int kind = 1; kind <= 3; ++kind) {
      // Flips come after the turn in a state, so one more flip only toggles flip bits and leaves
      // the turn bit alone: number 5 with kind 3 gives 5 ^ 3 = 6.
      t.flip[3 * n + kind - 1] = static_cast<UInt8>(n ^ kind);
      t.rotate[3 * n + kind - 1] = RotateNumber(n, kind);
    }
  }
  return t;
}

// Computed at compile time, so the two arrays below are constant-initialised and can be read even
// by static initialisers that run before main.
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

// Kinds outside 1 to 3 return the state as it came, which also keeps the table index in range.
// StateNumber looks only at bits 0, 1 and 8, so a known kind drops any other bits a state carries.
UInt16 TransformFlip(UInt16 state, short kind) {
  if (kind < 1 || kind > 3) return state;
  return gDiscreteTransormationStates[gFlipStateTransitions[3 * StateNumber(state) + kind - 1]];
}

// Kind counts quarter turns. A half turn is the same as both flips, so it goes through
// TransformFlip with kind 3. One quarter from 0x100 is number 4, whose entry is 3, so the result
// is 0x003.
UInt16 TransformRotate(UInt16 state, short kind) {
  if (kind == 2) return TransformFlip(state, 3);
  if (kind != 1 && kind != 3) return state;
  return gDiscreteTransormationStates[gRotateStateTransitions[3 * StateNumber(state) + kind - 1]];
}

namespace {

// Pixel size of a pixel format (0 for an unknown one).
int PixelSizeOf(OSType format) { return QTGetPixelSize(format); }

int Width(const PixInfo* p) { return p->bounds.right - p->bounds.left; }
int Height(const PixInfo* p) { return p->bounds.bottom - p->bounds.top; }
// The row number counts from the first row in memory, not in bounds coordinates: row 0 is at
// baseAddr whatever bounds.top is.
UInt8* Row(const PixInfo* p, int r) { return p->baseAddr + static_cast<long>(r) * p->rowBytes; }
// Bytes that really hold pixels, rounded up to whole bytes and without the padding that rowBytes
// may include. A 1-bit row 13 pixels wide uses (13 + 7) / 8 = 2 bytes.
long UsedRowBytes(const PixInfo* p) { return (static_cast<long>(PixelSizeOf(p->pixelFormat)) * Width(p) + 7) / 8; }

// For packed sizes the result is the pixel's own value: 1-bit pixel 10 is in byte 1, shifted down
// by 5. Other sizes, such as 24 bits, are copied in memory order, so the number depends on the
// machine's byte order. Use it to move a pixel with SetPixel at the same size, not to read its
// colour.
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

// Packed pixels share a byte, so the old byte is read, only this pixel's bits are cleared, and the
// value is masked before it goes in. Neighbours and the padding bits at the end of a row therefore
// stay as they were.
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

// Whole pixels of 8, 16 or 32 bits, read and written through memcpy: rows need not be aligned.
template <typename T>
T Load(const UInt8* row, long x) {
  T v;
  std::memcpy(&v, row + x * static_cast<long>(sizeof(T)), sizeof(T));
  return v;
}
template <typename T>
void Store(UInt8* row, long x, T v) {
  std::memcpy(row + x * static_cast<long>(sizeof(T)), &v, sizeof(T));
}

template <typename T>
void ReverseRowOf(UInt8* row, int width) {
  // The two ends move inward and stop when they meet: for width 5, pixels 0 and 4 and then 1 and 3
  // change places, and pixel 2 stays.
  for (long i = 0, j = width - 1; i < j; ++i, --j) {
    T a = Load<T>(row, i);
    Store<T>(row, i, Load<T>(row, j));
    Store<T>(row, j, a);
  }
}

// Swaps `top` with `bottom` read backwards: the two rows of a flip both ways.
template <typename T>
void SwapReversedRows(UInt8* top, UInt8* bottom, int width) {
  // This runs over the full width because each step exchanges one pixel of each row. The two rows
  // must differ: with the same row passed twice, the second half of the loop would undo the first.
  for (long i = 0, j = width - 1; i < width; ++i, --j) {
    T a = Load<T>(top, i);
    Store<T>(top, i, Load<T>(bottom, j));
    Store<T>(bottom, j, a);
  }
}

// A quarter turn clockwise of whole pixels, in square tiles so that both sides stay in the cache.
template <typename T>
void RotateTiles(const PixInfo* src, PixInfo* dst, int width, int height) {
  constexpr int kTile = 64;
  for (int r0 = 0; r0 < height; r0 += kTile) {
    // The last tile in each direction is cut to what is left, so a height of 100 gives rows 0 to
    // 63 and then 64 to 99.
    int r1 = r0 + kTile < height ? r0 + kTile : height;
    for (int c0 = 0; c0 < width; c0 += kTile) {
      int c1 = c0 + kTile < width ? c0 + kTile : width;
      for (int c = c0; c < c1; ++c) {
        UInt8* out = Row(dst, c);
        // Source row r becomes destination column height - 1 - r, and source column c becomes
        // destination row c. In an image 3 rows high, the top left pixel lands in row 0, column 2,
        // the top right corner.
        for (int r = r0; r < r1; ++r) Store<T>(out, height - 1 - r, Load<T>(Row(src, r), c));
      }
    }
  }
}

// Runs `routine` with the pixel type of a size that has whole-pixel routines; false for others.
template <typename Routine>
bool WithWholePixels(int size, Routine routine) {
  // The value passed to the routine only carries its type, which the callers recover with
  // decltype. Sizes 1, 2, 4 and 24 get false, and the caller must then do the work itself through
  // GetPixel and SetPixel.
  switch (size) {
    case 8: routine(UInt8{}); return true;
    case 16: routine(UInt16{}); return true;
    case 32: routine(UInt32{}); return true;
    default: return false;
  }
}

void ReverseRow(UInt8* row, int width, int size) {
  if (WithWholePixels(size, [&](auto pixel) { ReverseRowOf<decltype(pixel)>(row, width); })) return;
  for (int i = 0, j = width - 1; i < j; ++i, --j) {
    UInt32 a = GetPixel(row, i, size);
    SetPixel(row, i, size, GetPixel(row, j, size));
    SetPixel(row, j, size, a);
  }
}

}  // namespace

// LockPixels fails for purged pixels, so trying it is the test. The state is saved first and
// restored afterwards, so a lock or purge setting the caller already had survives the question.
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

// The flip and turn routines all pass through this check, so their loops can rely on a positive
// width and height and a known pixel size. Empty or inverted bounds are an error here, not an
// image with nothing to do.
OSErr COffscreenUtils::ValidatePixInfo(const PixInfo* info) {
  if (info == nullptr || info->baseAddr == nullptr) return paramErr;
  if (info->bounds.bottom <= info->bounds.top || info->bounds.right <= info->bounds.left) return paramErr;
  if (PixelSizeOf(info->pixelFormat) == 0) return paramErr;
  return noErr;
}

// Works in place, row by row and without a buffer. Only Width pixels of a row are exchanged, so
// padding after them is not touched.
OSErr COffscreenUtils::FlipPixelsHorz(PixInfo* info) {
  OSErr err = ValidatePixInfo(info);
  if (err != noErr) return err;
  int size = PixelSizeOf(info->pixelFormat), width = Width(info), height = Height(info);
  for (int r = 0; r < height; ++r) ReverseRow(Row(info, r), width, size);
  return noErr;
}

// Exchanges rows from the outside inward through one spare row; with an odd height the middle row
// stays where it is. If the spare row cannot be had, memFullErr is returned before any row has
// moved.
OSErr COffscreenUtils::FlipPixelsVert(PixInfo* info) {
  OSErr err = ValidatePixInfo(info);
  if (err != noErr) return err;
  int height = Height(info);
  long used = UsedRowBytes(info);
  // Counted in bits to find out whether the last used byte is shared with padding. A 1-bit row 13
  // pixels wide gives 13 % 8 = 5, so lastMask is 0xF8: five bits belong to pixels and three to
  // padding.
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
    // The copies below move whole bytes, padding bits included, so both last bytes are kept
    // beforehand. Afterwards each row takes the pixel bits from the other row's byte and the
    // padding bits from its own. With lastMask 0xF8, the top row ends in (bottomLast & 0xF8) |
    // (topLast & 0x07).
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

// Gives the same result as a horizontal and a vertical flip, a half turn, in one pass and without
// the row buffer FlipPixelsVert needs. Each upper row is exchanged with its lower partner read
// backwards.
OSErr COffscreenUtils::FlipPixelsBoth(PixInfo* info) {
  OSErr err = ValidatePixInfo(info);
  if (err != noErr) return err;
  int size = PixelSizeOf(info->pixelFormat), width = Width(info), height = Height(info);
  for (int r = 0; r < height / 2; ++r) {
    UInt8* top = Row(info, r);
    UInt8* bottom = Row(info, height - 1 - r);
    if (WithWholePixels(size, [&](auto pixel) { SwapReversedRows<decltype(pixel)>(top, bottom, width); })) continue;
    for (int i = 0; i < width; ++i) {
      UInt32 a = GetPixel(top, i, size);
      SetPixel(top, i, size, GetPixel(bottom, width - 1 - i, size));
      SetPixel(bottom, width - 1 - i, size, a);
    }
  }
  // With an odd height the middle row is its own partner. It has to be reversed in itself, since
  // exchanging it with itself would leave it unchanged.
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

// Turns 1-bit pixels by clearing the destination and then setting only the bits that are set in
// the source. This makes it cheap for mostly empty images, because a source byte of zero is passed
// over eight pixels at a time.
void RotatePixels90_BW2(const PixInfo* src, PixInfo* dst) {
  int width = Width(src), height = Height(src);
  int dstWidth = Width(dst), dstHeight = Height(dst);
  long fullBytes = dstWidth / 8;
  int rest = dstWidth % 8;
  for (int r = 0; r < dstHeight; ++r) {
    UInt8* row = Row(dst, r);
    std::memset(row, 0, fullBytes);
    // Clears only the pixel bits of a partly used last byte. For a destination 13 pixels wide, one
    // full byte is zeroed and the next keeps its last three bits (mask 0x07), so padding survives.
    if (rest != 0) row[fullBytes] &= gNotNFirstMask[rest];
  }
  for (int r = 0; r < height; ++r) {
    const UInt8* row = Row(src, r);
    // A whole source row lands in one destination column, so its byte and bit are worked out once
    // per row. For height 13 and row 2 the column is 10: byte 1, bit 0x20.
    int column = height - 1 - r;
    UInt8 bit = static_cast<UInt8>(0x80 >> (column & 7));
    long byte = column >> 3;
    for (int c = 0; c < width; c += 8) {
      UInt8 eight = row[c >> 3];
      if (eight == 0) continue;
      // The last source byte may end in padding bits. With width 13 the second byte has only 5
      // valid pixels; taking all 8 would write to destination rows 13 to 15, which do not exist.
      int count = width - c < 8 ? width - c : 8;
      for (int k = 0; k < count; ++k)
        if (eight & (0x80 >> k)) Row(dst, c + k)[byte] |= bit;
    }
  }
}

// Turns src clockwise into dst, which must already have the swapped width and height and the same
// pixel size; the formats themselves are not compared. The two need separate memory, because
// pixels are written while others are still to be read.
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
  if (WithWholePixels(size, [&](auto pixel) { RotateTiles<decltype(pixel)>(src, dst, width, height); })) return noErr;
  // Left for the sizes without a whole-pixel type, such as 2, 4 and 24 bits. SetPixel keeps the
  // other pixels of a shared byte, so the destination need not be cleared first.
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
  // A pixel map without a format gets its depth as the format instead; QuickTime's classic formats
  // have the same numbers as the depths, such as 8 or 32.
  info.pixelFormat = (**pm).pixelFormat != 0 ? (**pm).pixelFormat : static_cast<OSType>((**pm).pixelSize);
  return info;
}

// Runs one of the in-place flips on a pixel map. Packed pixels are refused because the routines
// compute addresses from rowBytes and a fixed pixel size. The pixel state is put back on failure
// as well as on success.
OSErr OnPixMap(PixMapHandle pm, OSErr (*routine)(PixInfo*)) {
  if (pm == nullptr || *pm == nullptr || (**pm).packType != 0) return paramErr;
  GWorldFlags state = GetPixelsState(pm);
  OSErr err = paramErr;  // purged pixels are not flipped: that is no success
  if (LockPixels(pm)) {
    PixInfo info = InfoOf(pm);
    err = COffscreenUtils::ValidatePixInfo(&info);
    if (err == noErr) err = routine(&info);
  }
  SetPixelsState(pm, state);
  return err;
}

// Lets the world forms pass a null world on as a null pixel map, which the pixel map forms answer
// with paramErr.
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
  OSErr err = paramErr;  // purged pixels are not turned
  // If the first lock succeeds and the second fails, nothing is turned, and restoring both states
  // below also takes back the first lock.
  if (LockPixels(src) && LockPixels(dst)) {
    PixInfo from = InfoOf(src), to = InfoOf(dst);
    err = ValidatePixInfo(&from);
    if (err == noErr) err = ValidatePixInfo(&to);
    if (err == noErr && (Width(&to) != Height(&from) || Height(&to) != Width(&from))) err = paramErr;
    if (err == noErr) err = RotatePixels90(&from, &to);
    // The axes have changed places, so the resolutions do too: 72 across by 144 down becomes 144
    // by 72, and the physical proportions stay right. A failed turn leaves the destination's
    // resolution alone.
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
  // Temporary memory is tried first. Any error there leads to a second try without that flag, and
  // only the second result reaches the caller.
  OSErr err = NewGWorld(world, depth, bounds, table, device, flags | useTempMem);
  if (err != noErr) err = NewGWorld(world, depth, bounds, table, device, flags);
  return err;
}

OSErr COffscreenUtils::CopyOffscreen(PixMapHandle src, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                                     short mode, RgnHandle mask) {
  if (src == nullptr || dst == nullptr || *src == nullptr || *dst == nullptr) return paramErr;
  Rect from = srcRect != nullptr ? *srcRect : (**src).bounds;
  // Without a destination rectangle the pixels go to the same coordinates they came from,
  // unscaled. The default is the chosen source rectangle, not the destination's bounds.
  Rect to = dstRect != nullptr ? *dstRect : from;
  GWorldFlags srcState = GetPixelsState(src), dstState = GetPixelsState(dst);
  OSErr err = paramErr;  // purged pixels copy nothing: no success
  if (LockPixels(src) && LockPixels(dst)) {
    // Both pixel maps are passed as BitMap pointers; CopyBits tells them from real bitmaps by the
    // high bits of rowBytes. If from and to differ in size, it scales.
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

// Inverts the whole world in place. For a smaller part it inverts a copy of that part and copies
// the result back, because the colour table route would otherwise change pixels outside the part
// as well.
OSErr COffscreenUtils::InvertOffscreen(GWorldPtr world, const Rect* part, Boolean temporary) {
  if (world == nullptr) return paramErr;
  Rect bounds;
  GetPortBounds(world, &bounds);
  Rect area = bounds;
  GWorldPtr work = world;
  if (part != nullptr) {
    SectRect(&bounds, part, &area);
    if (!EqualRect(&area, &bounds)) {
      // A world of the source's description (same depth and colour table) holding the part.
      GWorldPtr copy = nullptr;
      OSErr err = NewOffscreenCopy(&copy, world, &area, temporary);
      if (err != noErr) return err;
      if (copy == nullptr) return noErr;
      work = copy;
    }
  }
  PixMapHandle pm = GetGWorldPixMap(work);
  CTabHandle table = (**pm).pmTable;
  short size = (**pm).pixelSize;
  // Indexed pixels are inverted through their colours: the pixel values stay and each table entry
  // is complemented, so (0xFFFF, 0, 0x3333) becomes (0, 0xFFFF, 0xCCCC). Depth 1 and direct pixels
  // take the other branch.
  if (table != nullptr && *table != nullptr && size >= 2 && size <= 15) {
    ColorTable& t = **table;
    // ctSize is the number of entries less one, hence the <=.
    for (int i = 0; i <= t.ctSize; ++i) {
      t.ctTable[i].rgb.red = static_cast<unsigned short>(~t.ctTable[i].rgb.red);
      t.ctTable[i].rgb.green = static_cast<unsigned short>(~t.ctTable[i].rgb.green);
      t.ctTable[i].rgb.blue = static_cast<unsigned short>(~t.ctTable[i].rgb.blue);
    }
    // Tells QuickDraw that the entries changed, so that it does not go on using colour mappings
    // cached for the old table.
    CTabChanged(table);
  } else {
    SQTMLPixelsState pixels(work);
    if (LockPixels(pm)) {
      SQTMLGWorldSetter current(work, nullptr);
      Rect whole;
      GetPortBounds(work, &whole);
      const BitMap* bits = GetPortBitMapForCopyBits(work);
      // Source and destination are the same pixels and the same rectangle, so notSrcCopy inverts
      // them in place.
      CopyBits(bits, bits, &whole, &whole, notSrcCopy, nullptr);
    }
  }
  if (work != world) {
    Rect copyBounds;
    GetPortBounds(work, &copyBounds);
    // The copy starts at (0, 0) while area is in the world's own coordinates, so the two
    // rectangles have the same size but usually a different origin. For an indexed world, CopyBits
    // maps the inverted colours to the entries of the world's unchanged table.
    CopyOffscreen(work, world, &copyBounds, &area, srcCopy, nullptr);
    DisposeGWorld(work);
  }
  return noErr;
}

// Sets the visible and clip regions to the full bounds and erases the world to white. Black and
// white stay behind as its foreground and background colours, which is what CopyBits needs in the
// current port to copy colours without tinting them. If the pixels cannot be locked, only the
// regions are set.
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

// ---- worlds from descriptions, depths and pixel formats ----

namespace {

constexpr GWorldFlags kQTTemporaryMemory = 0x1000;  // temporary memory, then the application's

Boolean IsGreyDepth(short d) { return d >= 33 && d <= 40; }

// The depth QuickDraw takes for a depth or description depth.
short QuickDrawDepth(short d) {
  // Depths 33 to 40 mean grey with 1 to 8 bits, so 40 becomes 8. The greyness is then carried by
  // the colour table alone, which has to be chosen from the depth before this conversion.
  if (IsGreyDepth(d)) return static_cast<short>(d - 32);
  if (d == 24) return 32;
  return d;
}

// The colour table of a world made from a description (null: none); the caller disposes of it.
CTabHandle TableOfDescription(ImageDescriptionHandle desc) {
  // The clutID decides for depths 2 to 8: 0 takes the table stored in the description, a positive
  // number is itself the table's ID, and -1 asks for the standard table at depth + 64, such as 72
  // for depth 8. Any other case, direct depths included, leaves the table null.
  const short d = (**desc).depth, c = (**desc).clutID;
  CTabHandle table = nullptr;
  if (IsGreyDepth(d)) {
    if (c != 0) return GetCTable(d);
    GetImageDescriptionCTable(desc, &table);
  } else if (d >= 2 && d <= 8) {
    if (c == 0)
      GetImageDescriptionCTable(desc, &table);
    else if (c > 0)
      table = GetCTable(c);
    else if (c == -1)
      table = GetCTable(static_cast<short>(d + 64));
  }
  return table;
}

// The colour table of a world made from a depth or pixel format.
CTabHandle TableOfDepth(long d) {
  if (d >= 33 && d <= 40) return GetCTable(static_cast<short>(d));
  // Plain indexed depths get the standard colour table, so depth 4 asks for ID 68. Grey depths use
  // their own number as the ID.
  if (d >= 2 && d <= 8) return GetCTable(static_cast<short>(d + 64));
  return nullptr;
}

void DisposeTable(CTabHandle table) {
  if (table != nullptr) DisposeHandle(reinterpret_cast<Handle>(table));
}

void SetResolution(GWorldPtr world, Fixed hRes, Fixed vRes) {
  PixMapHandle pm = GetGWorldPixMap(world);
  (**pm).hRes = hRes;
  (**pm).vRes = vRes;
}

// A 32-bit QuickTime world has an alpha component.
void FixComponents(GWorldPtr world, OSType format) {
  PixMapHandle pm = GetGWorldPixMap(world);
  if (format == k32ARGBPixelFormat && (**pm).pixelSize == 32 && (**pm).cmpCount == 3 && (**pm).cmpSize == 8)
    (**pm).cmpCount = 4;
}

// Selects which library makes or updates the world. QuickDraw is given a converted depth, while
// QuickTime is given the number unchanged as a pixel format, so a grey 40 reaches it as 40.
enum class EKind { kQuickDraw, kQuickTime };

// Makes the world, disposes of the table, then sets the resolution when asked and erases it.
OSErr MakeWorld(EKind kind, GWorldPtr* world, long depthOrFormat, CTabHandle table, short width, short height,
                const Fixed* hRes, const Fixed* vRes, Boolean temporary) {
  const Rect bounds{0, 0, height, width};
  OSErr err;
  if (kind == EKind::kQuickDraw) {
    const short depth = QuickDrawDepth(static_cast<short>(depthOrFormat));
    err = temporary ? COffscreenUtils::NewTempGWorld(world, depth, &bounds, table, nullptr, 0)
                    : NewGWorld(world, depth, &bounds, table, nullptr, 0);
  } else {
    err = QTNewGWorld(world, static_cast<OSType>(depthOrFormat), &bounds, table, nullptr,
                      temporary ? kQTTemporaryMemory : 0);
  }
  // This function owns the table, so it is released before the error is looked at and a failed
  // creation does not leak it.
  DisposeTable(table);
  if (err != noErr) {
    *world = nullptr;
    return err;
  }
  // The two resolutions come as a pair: only hRes is tested, so a caller that passes it must pass
  // vRes too. With null the new world keeps the resolution it was made with.
  if (hRes != nullptr) SetResolution(*world, *hRes, *vRes);
  if (kind == EKind::kQuickTime) FixComponents(*world, static_cast<OSType>(depthOrFormat));
  COffscreenUtils::InitOffscreen(*world);
  return noErr;
}

OSErr MakeFromDescription(EKind kind, GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                          Boolean temporary) {
  if (world == nullptr) return paramErr;
  *world = nullptr;
  if (desc == nullptr || *desc == nullptr) return paramErr;
  // Copied into locals because a handle's block can move when memory is allocated; the pointers
  // passed on must not point into it.
  const Fixed hRes = (**desc).hRes, vRes = (**desc).vRes;
  return MakeWorld(kind, world, (**desc).depth, TableOfDescription(desc), width, height, &hRes, &vRes, temporary);
}

OSErr MakeFromDepth(EKind kind, GWorldPtr* world, long depth, short width, short height, const Fixed* hRes,
                    const Fixed* vRes, Boolean temporary) {
  if (world == nullptr) return paramErr;
  *world = nullptr;
  return MakeWorld(kind, world, depth, TableOfDepth(depth), width, height, hRes, vRes, temporary);
}

// Remakes purged pixels at the given size. Pixels still in memory are left untouched and answer
// noErr. Otherwise up to four updates are tried, with a stronger memory clean-up after each
// failure. The result is a blank white world, so the caller has to draw the image again.
OSErr Unpurge(EKind kind, GWorldPtr* world, ImageDescriptionHandle desc, short width, short height) {
  if (world == nullptr || *world == nullptr || desc == nullptr || *desc == nullptr) return paramErr;
  if (COffscreenUtils::PixelsAreInMemory(*world)) return noErr;
  const Rect bounds{0, 0, height, width};
  const short d = (**desc).depth;
  for (int attempt = 0;; ++attempt) {
    // Fetched anew on each attempt, because the table is disposed of after every update.
    CTabHandle table = TableOfDescription(desc);
    const GWorldFlags result = kind == EKind::kQuickDraw
                                   ? UpdateGWorld(world, QuickDrawDepth(d), &bounds, table, nullptr, 0)
                                   : QTUpdateGWorld(world, static_cast<OSType>(d), &bounds, table, nullptr, 0);
    DisposeTable(table);
    if ((result & gwFlagErr) == 0) break;
    if (attempt == 3) return memFullErr;
    // The pixels' size plus 64K to spare. For 480 rows of 2560 bytes that is 1228800 + 65536 =
    // 1294336 bytes.
    const Size need = static_cast<Size>(height) * QTGetPixMapHandleRowBytes(GetGWorldPixMap(*world)) + 65536;
    // First purge, then purge and compact, and at last MaxMem, which purges and compacts the whole
    // heap. The fourth failure gives up with memFullErr.
    if (attempt == 0) {
      PurgeMem(need);
    } else if (attempt == 1) {
      PurgeMem(need);
      CompactMem(need);
    } else {
      Size grow = 0;
      MaxMem(&grow);
    }
  }
  SetResolution(*world, (**desc).hRes, (**desc).vRes);
  if (kind == EKind::kQuickTime) FixComponents(*world, static_cast<OSType>(d));
  COffscreenUtils::InitOffscreen(*world);
  return noErr;
}

// Makes a new world the size of the part and copies the pixels in. *world is cleared first and
// again if the copy fails, so after an error the caller has nothing to dispose of. A null desc
// means that one is made from the source's pixel map.
OSErr CopyPart(EKind kind, GWorldPtr* world, ImageDescriptionHandle desc, GWorldPtr src, const Rect* part,
               Boolean temporary) {
  if (world == nullptr) return paramErr;
  *world = nullptr;
  if (src == nullptr) return paramErr;
  Rect area;
  GetPortBounds(src, &area);
  // The part is cut to the source's bounds, so the new world may be smaller than the rectangle
  // asked for.
  if (part != nullptr) SectRect(&area, part, &area);
  ImageDescriptionHandle made = nullptr;
  if (desc == nullptr) {
    OSErr err = MakeImageDescriptionForPixMap(GetGWorldPixMap(src), &made);
    if (err != noErr || made == nullptr) return err;
    desc = made;
  }
  const short width = static_cast<short>(area.right - area.left), height = static_cast<short>(area.bottom - area.top);
  OSErr err = MakeFromDescription(kind, world, desc, width, height, temporary);
  // Only a description made here is disposed of; one passed in still belongs to the caller. This
  // comes before the error check so that both ways out release it.
  if (made != nullptr) DisposeHandle(reinterpret_cast<Handle>(made));
  if (err != noErr) return err;
  const Rect to{0, 0, height, width};
  // A copy without the pixels is no copy.
  err = COffscreenUtils::CopyOffscreen(src, *world, &area, &to, srcCopy, nullptr);
  if (err != noErr) {
    DisposeGWorld(*world);
    *world = nullptr;
  }
  return err;
}

}  // namespace

// Returns the depth in the form where 33 to 40 mean grey. Depth 8 with clutID 40 gives 40 at once.
// Depths 2, 4 and 8 with their own table (clutID 0) are grey only if red, green and blue agree in
// every entry; the first coloured one ends the search. A null description gives 0.
short COffscreenUtils::GetImageDepth(ImageDescriptionHandle desc) {
  if (desc == nullptr || *desc == nullptr) return 0;
  const short d = (**desc).depth, c = (**desc).clutID;
  short depth = d + 32 <= 40 && c == d + 32 ? static_cast<short>(d + 32) : d;
  if ((depth == 2 || depth == 4 || depth == 8) && c == 0) {
    CTabHandle table = nullptr;
    if (GetImageDescriptionCTable(desc, &table) == noErr && table != nullptr) {
      const ColorTable& t = **table;
      bool grey = true;
      for (int i = 0; i <= t.ctSize && grey; ++i)
        grey = t.ctTable[i].rgb.red == t.ctTable[i].rgb.green && t.ctTable[i].rgb.green == t.ctTable[i].rgb.blue;
      if (grey) depth = static_cast<short>(d + 32);
    }
    DisposeTable(table);
  }
  return depth;
}

OSErr COffscreenUtils::NewOffscreen(GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                                    Boolean temporary) {
  return MakeFromDescription(EKind::kQuickDraw, world, desc, width, height, temporary);
}

OSErr COffscreenUtils::NewOffscreen(GWorldPtr* world, short depth, short width, short height, Boolean temporary) {
  return MakeFromDepth(EKind::kQuickDraw, world, depth, width, height, nullptr, nullptr, temporary);
}

OSErr COffscreenUtils::NewOffscreen(GWorldPtr* world, short depth, short width, short height, Fixed hRes,
                                    Fixed vRes, Boolean temporary) {
  return MakeFromDepth(EKind::kQuickDraw, world, depth, width, height, &hRes, &vRes, temporary);
}

OSErr COffscreenUtils::NewQTOffscreen(GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                                      Boolean temporary) {
  return MakeFromDescription(EKind::kQuickTime, world, desc, width, height, temporary);
}

OSErr COffscreenUtils::NewQTOffscreen(GWorldPtr* world, OSType pixelFormat, short width, short height,
                                      Boolean temporary) {
  return MakeFromDepth(EKind::kQuickTime, world, static_cast<long>(pixelFormat), width, height, nullptr, nullptr,
                       temporary);
}

OSErr COffscreenUtils::NewQTOffscreen(GWorldPtr* world, OSType pixelFormat, short width, short height, Fixed hRes,
                                      Fixed vRes, Boolean temporary) {
  return MakeFromDepth(EKind::kQuickTime, world, static_cast<long>(pixelFormat), width, height, &hRes, &vRes,
                       temporary);
}

// The Boolean is ignored: the update passes no flags, so it cannot choose temporary memory here.
// *world may be replaced by the update, which is why its address is passed.
OSErr COffscreenUtils::UnpurgeOffscreen(GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                                        Boolean) {
  return Unpurge(EKind::kQuickDraw, world, desc, width, height);
}

OSErr COffscreenUtils::UnpurgeQTOffscreen(GWorldPtr* world, ImageDescriptionHandle desc, short width, short height,
                                          Boolean) {
  return Unpurge(EKind::kQuickTime, world, desc, width, height);
}

OSErr COffscreenUtils::NewOffscreenCopy(GWorldPtr* world, GWorldPtr src, const Rect* part, Boolean temporary) {
  return CopyPart(EKind::kQuickDraw, world, nullptr, src, part, temporary);
}

OSErr COffscreenUtils::NewOffscreenCopy(GWorldPtr* world, ImageDescriptionHandle desc, GWorldPtr src,
                                        const Rect* part, Boolean temporary) {
  // CopyPart would take a null description as a request to make one. This form promises to use the
  // caller's, so null is refused first, and *world is cleared as on the other failures.
  if (desc == nullptr || *desc == nullptr) {
    if (world != nullptr) *world = nullptr;
    return paramErr;
  }
  return CopyPart(EKind::kQuickDraw, world, desc, src, part, temporary);
}

OSErr COffscreenUtils::NewQTOffscreenCopy(GWorldPtr* world, GWorldPtr src, const Rect* part, Boolean temporary) {
  return CopyPart(EKind::kQuickTime, world, nullptr, src, part, temporary);
}

OSErr COffscreenUtils::NewQTOffscreenCopy(GWorldPtr* world, ImageDescriptionHandle desc, GWorldPtr src,
                                          const Rect* part, Boolean temporary) {
  if (desc == nullptr || *desc == nullptr) {
    if (world != nullptr) *world = nullptr;
    return paramErr;
  }
  return CopyPart(EKind::kQuickTime, world, desc, src, part, temporary);
}

namespace {

// How the pixels enter a picture: onto themselves with CopyBits, as a QuickTime image of their
// own description, or compressed by a codec first.
struct CPictForm {
  // Only kCompressed uses the other fields. There, a depth of 0 means the depth of the image
  // itself.
  enum EKind { kPlain, kOwnImage, kCompressed } fKind;
  short fDepth;
  CodecQ fQuality;
  CodecType fType;
  Boolean fProgress;
};

// Opens a picture framed by bounds at the resolution; the caller closes it.
OSErr OpenPicture(PicHandle* pic, const Rect& bounds, Fixed hRes, Fixed vRes) {
  OpenCPicParams params{bounds, hRes, vRes, -2, 0, 0};
  *pic = OpenCPicture(&params);
  // OpenCPicture reports failure with a null picture. If QuickDraw has no error recorded for it,
  // memFullErr is returned, so a null picture is not taken for success.
  if (*pic != nullptr) return noErr;
  const OSErr err = QDError();
  return err != noErr ? err : OSErr(memFullErr);
}

// Closes the picture; keeps it in *pict when everything went well, else disposes of it.
OSErr FinishPicture(PicHandle pic, OSErr err, PicHandle* pict) {
  ::ClosePicture();
  // The picture has to be closed before it can be judged or disposed of. *pict is written only on
  // success, so the null that RecordOffscreen put there remains after an error.
  if (err == noErr) err = QDError();  // a picture that could not be kept whole
  if (err != noErr)
    KillPicture(pic);
  else
    *pict = pic;
  return err;
}

// The pixels compressed by the form's codec into a picture holding that image.
OSErr RecordCompressed(PicHandle* pict, PixMapHandle pm, const Rect& bounds, ImageDescriptionHandle desc,
                       const CPictForm& form) {
  // Compresses into a buffer before any picture is opened, so a codec error leaves no picture to
  // clean up. Grey depths are turned into plain ones here, 40 into 8.
  short depth = form.fDepth != 0 ? form.fDepth : COffscreenUtils::GetImageDepth(desc);
  if (depth >= 33 && depth <= 40) depth = static_cast<short>(depth - 32);
  long size = 0;
  OSErr err = GetMaxCompressionSize(pm, &bounds, static_cast<short>(depth == 24 ? 32 : depth), form.fQuality,
                                    form.fType, kAnyCodec, &size);
  if (err != noErr) return err;
  // The codec's final size is not known yet, so the buffer has the largest size it may need.
  SOwnedHandle data(NewHandleClear(size));
  if (data.Get() == nullptr) return memFullErr;
  SOwnedHandleOf<ImageDescriptionHandle> compressed(
      reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription))));
  if (compressed.Get() == nullptr) return memFullErr;
  // The code below passes the address of the data itself, so the block must not move during
  // compression or while the image is drawn into the picture.
  SQTMLHandleLocker locked(data);
  ICMProgressProcRecord progress{kICMDefaultProgressProc, 0};
  err = FCompressImage(pm, &bounds, depth, form.fQuality, form.fType, kAnyCodec, nullptr, 0, 0, nullptr,
                       form.fProgress ? &progress : nullptr, compressed, *data.Get());
  if (err != noErr) return err;
  ClipRect(&bounds);
  PicHandle pic = nullptr;
  err = OpenPicture(&pic, bounds, (**desc).hRes, (**desc).vRes);
  if (err != noErr) return err;
  // Drawing a compressed image while a picture is open puts the compressed data into the picture,
  // not the expanded pixels.
  err = DecompressImage(*data.Get(), compressed, pm, &bounds, &bounds, srcCopy, nullptr);
  err = FinishPicture(pic, err, pict);
  // Fewer bytes than a picture's header and end: no image went in.
  if (err == noErr && GetHandleSize(reinterpret_cast<Handle>(*pict)) < 11) {
    KillPicture(*pict);
    *pict = nullptr;
    err = paramErr;
  }
  return err;
}

// Records the locked pixels of the current GWorld into a picture framed by its port bounds at the
// description's resolution. On error no picture is kept.
OSErr RecordWorld(PicHandle* pict, GWorldPtr work, ImageDescriptionHandle desc, const CPictForm& form) {
  PixMapHandle pm = GetGWorldPixMap(work);
  Rect bounds;
  GetPortBounds(work, &bounds);
  if (form.fKind == CPictForm::kCompressed) return RecordCompressed(pict, pm, bounds, desc, form);
  if (form.fKind == CPictForm::kPlain) ClipRect(&bounds);
  PicHandle pic = nullptr;
  OSErr err = OpenPicture(&pic, bounds, (**desc).hRes, (**desc).vRes);
  if (err != noErr) return err;
  if (form.fKind == CPictForm::kPlain) {
    const BitMap* bits = GetPortBitMapForCopyBits(work);
    // Copies the pixels onto themselves, which changes nothing in the world but makes the open
    // picture record them.
    CopyBits(bits, bits, &bounds, &bounds, srcCopy, nullptr);
    err = QDError();
  } else {
    // The pixels' own description: a part copied into a world of its own has its own size.
    SOwnedHandleOf<ImageDescriptionHandle> own;
    err = MakeImageDescriptionForPixMap(pm, own.Out());
    if (err == noErr) err = DecompressImage(GetPixBaseAddr(pm), own, pm, &bounds, &bounds, srcCopy, nullptr);
  }
  return FinishPicture(pic, err, pict);
}

// The steps the picture recorders share: the pixel map described, the part copied into a GWorld
// of its own, the pixels locked and the GWorld current while the form records them. Pixels that
// cannot be locked answer paramErr: no picture passes for them.
OSErr RecordOffscreen(PicHandle* pict, GWorldPtr world, const Rect* part, Boolean temporary, CPictForm form) {
  // The form is passed by value, so it can be changed below without affecting the caller. *pict is
  // cleared before anything can fail.
  if (pict == nullptr) return paramErr;
  *pict = nullptr;
  if (world == nullptr) return paramErr;
  // Describes the whole world even when only a part is recorded. It supplies the resolution and
  // the default depth; the frame comes from the bounds of the world actually recorded.
  SOwnedHandleOf<ImageDescriptionHandle> desc;
  OSErr err = MakeImageDescriptionForPixMap(GetGWorldPixMap(world), desc.Out());
  if (err != noErr) return err;
  GWorldPtr work = world;
  if (part != nullptr) {
    Rect bounds, area;
    GetPortBounds(world, &bounds);
    SectRect(&bounds, part, &area);
    if (!EqualRect(&area, &bounds)) {
      GWorldPtr copy = nullptr;
      err = COffscreenUtils::NewOffscreenCopy(&copy, world, &area, temporary);
      if (err != noErr || copy == nullptr) return err;
      work = copy;
    }
  }
  {
    // This inner scope ends before the copy is disposed of, so both guards are destroyed while
    // their world still exists.
    SQTMLPixelsState pixels(work);
    PixMapHandle pm = GetGWorldPixMap(work);
    if (LockPixels(pm)) {
      SQTMLGWorldSetter current(work, nullptr);
      // Rows too long for a picture's row-bytes field go in as a QuickTime image.
      const bool fits = ((**pm).rowBytes & 0x3FFF) == QTGetPixMapHandleRowBytes(pm);
      // The mask leaves 14 bits, at most 16383. A row of 20000 bytes (0x4E20) would read as 3616,
      // so the comparison fails and the pixels are recorded through DecompressImage instead of
      // CopyBits.
      if (form.fKind == CPictForm::kPlain && !fits) form.fKind = CPictForm::kOwnImage;
      err = RecordWorld(pict, work, desc, form);
    } else {
      err = paramErr;
    }
  }
  if (work != world) DisposeGWorld(work);
  return err;
}

}  // namespace

OSErr COffscreenUtils::OffscreenToPict(PicHandle* pict, GWorldPtr world, const Rect* part, Boolean temporary) {
  return RecordOffscreen(pict, world, part, temporary, CPictForm{CPictForm::kPlain, 0, 0, 0, false});
}

OSErr COffscreenUtils::CompressOffscreenToPict(PicHandle* pict, GWorldPtr world, short depth, CodecQ quality,
                                               CodecType cType, Boolean progress, const Rect* part,
                                               Boolean temporary) {
  return RecordOffscreen(pict, world, part, temporary,
                         CPictForm{CPictForm::kCompressed, depth, quality, cType, progress});
}

// No codec is involved in this overload: the pixels go in as a QuickTime image under the
// description of their own pixel map.
OSErr COffscreenUtils::CompressOffscreenToPict(PicHandle* pict, GWorldPtr world, const Rect* part,
                                               Boolean temporary) {
  return RecordOffscreen(pict, world, part, temporary, CPictForm{CPictForm::kOwnImage, 0, 0, 0, false});
}

// ---- thumbnails ----

OSErr CalcThumbnailLayout(long imageWidth, long imageHeight, const Rect* part, long width, long height,
                          Boolean background, Rect* thumb, Rect* dst) {
  // Works out the thumbnail's bounds and the rectangle for the whole image, not just the part.
  // Example: from a 400 x 320 image, the part 200 x 160 starting at left 200 is to fit 100 x 100
  // without background. The scale is 0.5, the thumbnail 100 x 80, and dst runs from left -100 to
  // 100 and top 0 to 160, so the part fills the thumbnail and the rest falls outside.
  const Rect whole = {0, 0, static_cast<short>(imageHeight), static_cast<short>(imageWidth)};
  const Rect p = part != nullptr ? *part : whole;
  const long partWidth = p.right - p.left, partHeight = p.bottom - p.top;
  // An empty part or box has no scale.
  if (partWidth <= 0 || partHeight <= 0 || width <= 0 || height <= 0) return paramErr;
  // Starts at 1 and is only ever lowered, so small images are not enlarged. Taking the smaller of
  // the two scales keeps the proportions and fits both directions.
  Fixed scale = fixed1;
  const Fixed hScale = FixDiv(Long2Fix(width), Long2Fix(partWidth));
  const Fixed vScale = FixDiv(Long2Fix(height), Long2Fix(partHeight));
  if (hScale < scale) scale = hScale;
  if (vScale < scale) scale = vScale;
  long drawnWidth = partWidth, drawnHeight = partHeight;
  long scaledWidth = imageWidth, scaledHeight = imageHeight;
  long partLeft = p.left, partTop = p.top;
  if (scale != fixed1) {
    auto scaled = [scale](long v) { return Fix2Long(FixMul(Long2Fix(v), scale)); };
    drawnWidth = scaled(partWidth);
    drawnHeight = scaled(partHeight);
    scaledWidth = scaled(imageWidth);
    scaledHeight = scaled(imageHeight);
    partLeft = scaled(partLeft);
    partTop = scaled(partTop);
  }
  long thumbWidth = drawnWidth, thumbHeight = drawnHeight, hOffset = 0, vOffset = 0;
  // With a background the thumbnail has the full box size and the margins are split evenly. A 400
  // x 320 image in a 100 x 100 box is drawn 100 x 80, so the vertical offset is (100 - 80) / 2 =
  // 10.
  if (background) {
    thumbWidth = width;
    thumbHeight = height;
    hOffset = Fix2Long(Long2Fix(width - drawnWidth) / 2);
    vOffset = Fix2Long(Long2Fix(height - drawnHeight) / 2);
  }
  *thumb = Rect{0, 0, static_cast<short>(thumbHeight), static_cast<short>(thumbWidth)};
  *dst = Rect{0, 0, static_cast<short>(scaledHeight), static_cast<short>(scaledWidth)};
  OffsetRect(dst, static_cast<short>(hOffset - partLeft), static_cast<short>(vOffset - partTop));
  return noErr;
}

Boolean ThumbnailTakesDepth(short depth, short descDepth) {
  // Tells whether the thumbnail needs a world of another depth. Zero means keep the depth, and 24
  // and 32 count as the same, since QuickDraw makes a 32-bit world for both. When false, the world
  // is made from the source's description and keeps its colour table.
  return depth != 0 && depth != descDepth && !((depth == 24 && descDepth == 32) || (depth == 32 && descDepth == 24));
}

Boolean IsThumbnailDepth(short depth) {
  switch (depth) {
    case 0: case 1: case 2: case 4: case 8: case 16: case 24: case 32: case 34: case 36: case 40: return true;
    default: return false;
  }
}

OSErr COffscreenUtils::GetThumbnail(PicHandle* pict, GWorldPtr world, short width, short height, short depth,
                                    const RGBColor* background, const Rect* srcRect) {
  if (pict == nullptr) return paramErr;
  *pict = nullptr;
  if (world == nullptr || width < 0 || height < 0) return paramErr;
  if (!IsThumbnailDepth(depth)) return cDepthErr;
  SQTMLPixelsState pixels(world);
  PixMapHandle pm = GetGWorldPixMap(world);
  // The source must stay locked from here through the copy. Purged pixels answer paramErr, so no
  // blank thumbnail is handed out.
  if (!LockPixels(pm)) return paramErr;
  SOwnedHandleOf<ImageDescriptionHandle> desc;
  OSErr err = MakeImageDescriptionForPixMap(pm, desc.Out());
  if (err != noErr) return err;
  const Rect whole = {0, 0, (**desc).height, (**desc).width};
  Rect box, dst;
  err = CalcThumbnailLayout((**desc).width, (**desc).height, srcRect, width, height, background != nullptr, &box,
                            &dst);
  if (err != noErr) return err;
  GWorldPtr thumb = nullptr;
  // box starts at (0, 0), so its right and bottom are the width and height. In the other branch
  // the description's resolution is first set to 72 per inch (0x480000 in 16.16 fixed point),
  // because the thumbnail should not take over the source's resolution.
  if (ThumbnailTakesDepth(depth, (**desc).depth)) {
    err = NewOffscreen(&thumb, depth, box.right, box.bottom, true);
  } else {
    (**desc).hRes = 0x480000;
    (**desc).vRes = 0x480000;
    err = NewOffscreen(&thumb, desc, box.right, box.bottom, true);
  }
  if (err != noErr) return err;
  if (background != nullptr) {
    SQTMLGWorldSetter current(thumb, nullptr);
    SQTMLColorState colors;
    RGBBackColor(background);
    // The whole thumbnail gets the background colour, then the image's place is erased to white,
    // so the colour remains only in the margins.
    EraseRect(&box);
    BackColor(whiteColor);
    EraseRect(&dst);
  }
  // The whole image is drawn at dst, and whatever lies outside the thumbnail's pixels is cut off;
  // that is how a part is selected. ditherCopy softens the loss of colours at lower depths.
  err = CopyOffscreen(world, thumb, &whole, &dst, ditherCopy, nullptr);
  if (err == noErr) err = OffscreenToPict(pict, thumb, nullptr, true);
  // The world was only a stage for the picture, so it is disposed of whether or not the copy and
  // the recording succeeded.
  DisposeGWorld(thumb);
  return err;
}
