// PICT writers: pixel maps to version 2 pictures.

#include "PictWriters.h"

#include <string.h>

#include "BigEndian.h"
#include "MacMemory.h"
#include "PictProbes.h"
#include "ScopeGuards.h"

namespace {

// The bytes CreatePicture writes for any opcode: 54 up to the end of the clip, 2 for the bits
// opcode, 46 for the pixel map, 16 for two rectangles, 2 for the mode and 2 for the end opcode.
// The handle is sized from this sum, so a field added or dropped there must change it too. The
// base address of a direct pixel map is counted apart.
constexpr UInt32 kPictFixedSize = 122;      // everything but the colour table and the pixel rows
constexpr UInt32 kPictSlackSize = 6;        // zeros after the picture
constexpr UInt64 kMaxPictSize = 0x7FFF0000;  // what a handle can hold here, with room to spare

// Called after an allocation gave null: if the suite reports no error all the same, memFullErr
// stands in, so a caller cannot return noErr without a result.
OSErr SuiteError(long err) { return err != noErr ? OSErr(err) : OSErr(memFullErr); }

// Writes big-endian numbers one after another.
class CPictWriter {
 public:
  // The writer knows no end: the caller must have sized the block for everything it writes, and
  // keep it locked while the writer is in use.
  explicit CPictWriter(UInt8* p) : fP(p) {}
  void Word(UInt16 v) {
    PutBigEndian16(fP, v);
    fP += 2;
  }
  void Long(UInt32 v) {
    PutBigEndian32(fP, v);
    fP += 4;
  }
  void RectOf(const Rect& r) {
    Word(UInt16(r.top));
    Word(UInt16(r.left));
    Word(UInt16(r.bottom));
    Word(UInt16(r.right));
  }
  void Bytes(const void* src, UInt32 n) {
    if (n > 0) memcpy(fP, src, n);
    fP += n;
  }
  UInt8* Here() const { return fP; }

 private:
  UInt8* fP;
};

// PackBits: runs of three or more equal bytes as (1 - length, byte), other bytes as
// (count - 1, bytes), at most 128 bytes a group. Answers the bytes written (at most
// count + (count + 127) / 128).
UInt32 PackRow(const UInt8* src, UInt32 count, UInt8* dst) {
  // Traced on 5 5 5 7: the run of three gives FE 05 (1 - 3 = -2), then the single 7 gives 00 07.
  UInt8* const start = dst;
  UInt32 i = 0;
  while (i < count) {
    UInt32 run = 1;
    while (i + run < count && run < 128 && src[i + run] == src[i]) ++run;
    // A run of two stays in a literal group: as a group of its own it would still take two bytes,
    // and it could split the literal and cost another count byte.
    if (run >= 3) {
      *dst++ = UInt8(1 - SInt32(run));
      *dst++ = src[i];
      i += run;
      continue;
    }
    // Literal bytes up to the next run of three.
    UInt32 n = 0;
    while (i + n < count && n < 128) {
      // This cannot stop at n = 0, because a run of three at i was already taken above; so n is at
      // least 1 and the outer loop moves on. The first test keeps the look-ahead inside the row.
      if (i + n + 2 < count && src[i + n] == src[i + n + 1] && src[i + n] == src[i + n + 2]) break;
      ++n;
    }
    *dst++ = UInt8(n - 1);
    memcpy(dst, src + i, n);
    dst += n;
    i += n;
  }
  return UInt32(dst - start);
}

// The source rows of a pixel map; short rows read as zeros past their stride.
struct SourceRows {
  const UInt8* base;
  UInt32 stride;
  SInt32 rows;
  SInt32 width;
};

OSErr CheckPixMap(PixMapHandle pixMap, SourceRows* rows) {
  if (pixMap == nullptr || *pixMap == nullptr) return paramErr;
  const PixMap* pm = *pixMap;
  rows->base = reinterpret_cast<const UInt8*>(pm->baseAddr);
  // The top two bits of rowBytes are flags, not length: 0x8050 means a stride of 80 bytes.
  rows->stride = UInt32(UInt16(pm->rowBytes) & 0x3FFF);
  // The subtraction is done in 32 bits because the difference of two shorts may not fit one:
  // -20000 to 20000 is 40000 rows.
  rows->rows = SInt32(pm->bounds.bottom) - pm->bounds.top;
  rows->width = SInt32(pm->bounds.right) - pm->bounds.left;
  if (rows->base == nullptr || rows->rows <= 0 || rows->width <= 0 || rows->stride == 0) return paramErr;
  return noErr;
}

// Copies n bytes of source row r into dst, zeros where the row is shorter.
void CopySourceRow(const SourceRows& src, SInt32 r, UInt8* dst, UInt32 n) {
  // With 12 bytes wanted and a stride of 10, ten are copied and two cleared; with a stride above
  // n, the padding at the end of the source row is left out.
  const UInt32 have = n < src.stride ? n : src.stride;
  memcpy(dst, src.base + UInt32(r) * src.stride, have);
  if (have < n) memset(dst + have, 0, n - have);
}

// A row's byte count before its packed bytes: one byte for rows under 251 bytes, else a word.
UInt8* PutRowCount(UInt8* p, UInt32 count, UInt32 rowBytes) {
  // The width of the count depends on rowBytes and not on the count itself. A caller can therefore
  // reserve the place with a count of 0, pack behind it, and write the real count over the same
  // bytes.
  if (rowBytes < 251) {
    *p = UInt8(count);
    return p + 1;
  }
  PutBigEndian16(p, UInt16(count));
  return p + 2;
}

// A new pixel-data handle of size bytes and a pad byte, locked; null on failure with the error
// in *err.
Handle NewLockedData(UInt64 size, OSErr* err) {
  const MacHandleMemSuite* hs = gPictHacksHandleMemSuite;
  // The extra byte is the room FinishData needs when the rows fill the handle to an odd length.
  ++size;
  if (size > kMaxPictSize) {
    *err = memFullErr;
    return nullptr;
  }
  Handle h = hs->newHandle(Size(size));
  if (h == nullptr) {
    *err = SuiteError(hs->memError());
    return nullptr;
  }
  // Callers keep raw pointers into the block while they fill it, so it stays locked until
  // FinishData, or until their own error path unlocks and disposes of it.
  hs->hLock(h);
  if (const long e = hs->memError(); e != noErr) {
    hs->hUnlock(h);
    hs->disposeHandle(h);
    *err = OSErr(e);
    return nullptr;
  }
  *err = noErr;
  return h;
}

// Unlocks the data, cuts it to the bytes written rounded up to even (the pad byte is zero).
OSErr FinishData(Handle data, UInt32* written) {
  const MacHandleMemSuite* hs = gPictHacksHandleMemSuite;
  // An odd length such as 27 becomes 28, which puts the end opcode after the pixels at an even
  // offset. The caller's count is raised as well, so CreatePicture copies the pad byte too.
  if ((*written & 1) != 0) (*data)[(*written)++] = 0;
  // Unlocked before the resize, which may move the block: pointers taken into it earlier are no
  // longer valid. On an error the handle still belongs to the caller.
  hs->hUnlock(data);
  hs->setHandleSize(data, Size(*written));
  return OSErr(hs->memError());
}

}  // namespace

// The handle is followed without a check, so callers validate it first; the writers here do so
// through CheckPixMap.
void UsualPixMapForPicture(PixMap* out, PixMapHandle pixMap) {
  const PixMap* pm = *pixMap;
  memset(out, 0, sizeof *out);
  out->baseAddr = reinterpret_cast<Ptr>(0x000000FF);
  const SInt32 width = SInt32(pm->bounds.right) - pm->bounds.left;
  // Rounds the row up to whole 32-bit units: 10 pixels of 8 bits are 80 bits, so 3 units and 12
  // bytes. The direct writers replace this value with their own.
  out->rowBytes = SInt16(((width * pm->pixelSize + 31) / 32) * 4);
  out->bounds = pm->bounds;
  out->hRes = pm->hRes;
  out->vRes = pm->vRes;
  out->pixelType = pm->pixelType;
  out->pixelSize = pm->pixelSize;
  out->cmpCount = pm->cmpCount;
  out->cmpSize = pm->cmpSize;
}

OSErr CreatePicture(PicHandle* picture, UInt8 opcode, Handle pixelData, UInt32 pixelDataSize,
                    const void* colorTable, UInt32 colorTableSize, const PixMap* pixMap) {
  if (picture == nullptr || pixMap == nullptr) return paramErr;
  const bool direct = opcode == kPictDirectBitsRectOp;
  if (!direct && opcode != kPictBitsRectOp && opcode != kPictPackBitsRectOp) return paramErr;
  const ColorTable* table = direct ? nullptr : static_cast<const ColorTable*>(colorTable);
  if (table == nullptr) colorTableSize = 0;
  UInt32 entries = 0;
  if (table != nullptr) {
    // ctSize is one less than the number of entries: 255 means 256 entries and a table of 8 + 8 x
    // 256 = 2056 bytes.
    entries = UInt32(UInt16(table->ctSize)) + 1;
    if (colorTableSize != 8 + 8 * entries) return paramErr;
  }
  if (pixelDataSize > 0 && (pixelData == nullptr || *pixelData == nullptr)) return paramErr;
  // Summed in 64 bits so that large sizes cannot wrap before the limit is tested.
  const UInt64 total = UInt64(kPictFixedSize) + (direct ? 4 : 0) + colorTableSize + pixelDataSize;
  if (total + kPictSlackSize > kMaxPictSize) return memFullErr;

  const MacHandleMemSuite* hs = gPictHacksHandleMemSuite;
  Handle h = reinterpret_cast<Handle>(*picture);
  // Remembers who owns the handle: on a later failure one made here is disposed of, while one
  // passed in stays with the caller.
  const bool made = h == nullptr;
  if (made) {
    h = hs->newHandle(Size(total + kPictSlackSize));
    if (h == nullptr) return SuiteError(hs->memError());
  } else {
    hs->setHandleSize(h, Size(total + kPictSlackSize));
    if (const long e = hs->memError(); e != noErr) return OSErr(e);
  }
  // The writer below holds a raw pointer into the block, so it is locked before the pointer is
  // taken.
  hs->hLock(h);
  if (const long e = hs->memError(); e != noErr) {
    hs->hUnlock(h);
    if (made) hs->disposeHandle(h);
    return OSErr(e);
  }

  const PixMap& pm = *pixMap;
  CPictWriter w(reinterpret_cast<UInt8*>(*h));
  // Only the low 16 bits fit: a picture of 70000 bytes stores 4464. The six zero bytes at the end
  // are not counted.
  w.Word(UInt16(total));
  w.RectOf(pm.bounds);
  w.Long(0x001102FF);  // version opcode, version 2
  w.Word(0x0C00);      // header opcode
  w.Long(0xFFFE0000);  // header version -2
  w.Long(UInt32(pm.hRes));
  w.Long(UInt32(pm.vRes));
  w.RectOf(pm.bounds);
  w.Long(0);
  w.Word(0x001E);  // default highlight
  w.Word(0x0001);  // clip: a rectangular region of the bounds
  // The region's length counts this word itself: 2 bytes plus 8 for the rectangle.
  w.Word(10);
  w.RectOf(pm.bounds);
  w.Word(opcode);
  // Direct pixel maps alone carry a base address; these are the 4 extra bytes in total.
  if (direct) w.Long(UInt32(reinterpret_cast<uintptr_t>(pm.baseAddr)));
  // The high bit marks the data as a pixel map rather than a bitmap.
  w.Word(UInt16(pm.rowBytes) | 0x8000);
  w.RectOf(pm.bounds);
  w.Word(UInt16(pm.pmVersion));
  w.Word(UInt16(pm.packType));
  w.Long(UInt32(pm.packSize));
  w.Long(UInt32(pm.hRes));
  w.Long(UInt32(pm.vRes));
  w.Word(UInt16(pm.pixelType));
  w.Word(UInt16(pm.pixelSize));
  w.Word(UInt16(pm.cmpCount));
  w.Word(UInt16(pm.cmpSize));
  w.Long(0);  // plane bytes
  w.Long(0);  // table
  w.Long(0);  // reserved
  if (table != nullptr) {
    w.Long(UInt32(table->ctSeed));
    // The flags are written as 0 whatever the table held.
    w.Word(0);
    w.Word(UInt16(table->ctSize));
    for (UInt32 i = 0; i < entries; ++i) {
      w.Word(UInt16(i));
      w.Word(table->ctTable[i].rgb.red);
      w.Word(table->ctTable[i].rgb.green);
      w.Word(table->ctTable[i].rgb.blue);
    }
  }
  w.RectOf(pm.bounds);
  w.RectOf(pm.bounds);
  w.Word(0);  // srcCopy
  // The pixel handle is followed only now, after the allocation or resize above, which might have
  // moved its block.
  if (pixelDataSize > 0) w.Bytes(*pixelData, pixelDataSize);
  w.Word(0x00FF);
  memset(w.Here(), 0, kPictSlackSize);
  hs->hUnlock(h);
  *picture = reinterpret_cast<PicHandle>(h);
  return noErr;
}

OSErr IndexedPixMapToPicture(PixMapHandle pixMap, PicHandle* picture, SInt16) {
  SourceRows src;
  if (OSErr err = CheckPixMap(pixMap, &src); err != noErr) return err;
  if (picture == nullptr) return paramErr;
  CTabHandle sourceTable = (**pixMap).pmTable;
  if (sourceTable == nullptr || *sourceTable == nullptr) return paramErr;

  PixMap out;
  UsualPixMapForPicture(&out, pixMap);
  out.baseAddr = nullptr;
  // The picture's own row length, which may differ from the source stride; CopySourceRow cuts or
  // fills the rows to fit.
  const UInt32 rowBytes = UInt32(out.rowBytes);
  const bool packed = rowBytes > 8;
  out.packType = packed ? 0 : 1;
  const UInt8 opcode = packed ? kPictPackBitsRectOp : kPictBitsRectOp;

  const MacHandleMemSuite* hs = gPictHacksHandleMemSuite;
  const MacPtrMemSuite* ps = gPictHacksPtrMemSuite;
  OSErr err;
  // Room for the worst case, rows that do not pack at all: 12 bytes need 12 + 1 group count + 2
  // for the row count = 15. PackRow checks no limit, so this must not be made smaller.
  const UInt64 worst = UInt64(src.rows) * (rowBytes + (rowBytes + 126) / 127 + 2);
  Handle data = NewLockedData(worst, &err);
  if (data == nullptr) return err;
  Ptr row = ps->newPtr(Size(rowBytes));
  if (row == nullptr) {
    err = SuiteError(ps->memError());
    hs->hUnlock(data);
    hs->disposeHandle(data);
    return err;
  }
  UInt8* p = reinterpret_cast<UInt8*>(*data);
  for (SInt32 r = 0; r < src.rows; ++r) {
    CopySourceRow(src, r, reinterpret_cast<UInt8*>(row), rowBytes);
    if (packed) {
      // The packed length is known only after packing, so a zero count holds the place and is
      // overwritten below.
      UInt8* countAt = p;
      p = PutRowCount(p, 0, rowBytes);
      const UInt32 n = PackRow(reinterpret_cast<UInt8*>(row), rowBytes, p);
      PutRowCount(countAt, n, rowBytes);
      p += n;
    } else {
      memcpy(p, row, rowBytes);
      p += rowBytes;
    }
  }
  ps->disposePtr(row);
  UInt32 written = UInt32(p - reinterpret_cast<UInt8*>(*data));
  err = FinishData(data, &written);

  Ptr block = nullptr;
  UInt32 blockSize = 0;
  if (err == noErr) {
    // The table is locked before its pointer is taken, because the allocation below could
    // otherwise move it while t is in use.
    SQTMLHandleLocker locker(reinterpret_cast<Handle>(sourceTable));
    const ColorTable* t = *sourceTable;
    const UInt32 entries = UInt32(UInt16(t->ctSize)) + 1;
    blockSize = 8 + 8 * entries;
    block = ps->newPtr(Size(blockSize));
    if (block == nullptr) {
      err = SuiteError(ps->memError());
    } else {
      ColorTable* b = reinterpret_cast<ColorTable*>(block);
      b->ctSeed = t->ctSeed;
      b->ctFlags = 0;
      b->ctSize = t->ctSize;
      for (UInt32 i = 0; i < entries; ++i) {
        b->ctTable[i].value = SInt16(i);
        b->ctTable[i].rgb = t->ctTable[i].rgb;
      }
    }
  }
  // Reached with an error already set when the rows or the table failed; the two releases below
  // run either way.
  if (err == noErr) err = CreatePicture(picture, opcode, data, written, block, blockSize, &out);
  if (block != nullptr) ps->disposePtr(block);
  hs->disposeHandle(data);
  return err;
}

OSErr PixMap16BitToPicture(PixMapHandle pixMap, PicHandle* picture, SInt16) {
  SourceRows src;
  if (OSErr err = CheckPixMap(pixMap, &src); err != noErr) return err;
  if (picture == nullptr) return paramErr;
  PixMap out;
  UsualPixMapForPicture(&out, pixMap);
  // The rows are not rounded up to 4 bytes here: 5 pixels take 10 bytes, and source padding is
  // dropped.
  const UInt32 rowBytes = 2 * UInt32(src.width);
  out.rowBytes = SInt16(rowBytes);
  out.packType = 1;

  OSErr err;
  Handle data = NewLockedData(UInt64(src.rows) * rowBytes, &err);
  if (data == nullptr) return err;
  UInt8* p = reinterpret_cast<UInt8*>(*data);
  // The pixels are big-endian in memory, as in the picture.
  for (SInt32 r = 0; r < src.rows; ++r, p += rowBytes) CopySourceRow(src, r, p, rowBytes);
  UInt32 written = UInt32(src.rows) * rowBytes;
  err = FinishData(data, &written);
  if (err == noErr) err = CreatePicture(picture, kPictDirectBitsRectOp, data, written, nullptr, 0, &out);
  gPictHacksHandleMemSuite->disposeHandle(data);
  return err;
}

OSErr PixMap3X8BitToPicture(PixMapHandle pixMap, PicHandle* picture, SInt16 pack) {
  SourceRows src;
  if (OSErr err = CheckPixMap(pixMap, &src); err != noErr) return err;
  if (picture == nullptr) return paramErr;
  // A 24-bit source holds three bytes a pixel, a 32-bit one four with an unused byte first, which
  // is skipped. Both come out as 32-bit pixels of three components.
  const UInt32 pixelBytes = (**pixMap).pixelSize == 24 ? 3 : 4;
  const UInt32 first = pixelBytes == 4 ? 1 : 0;  // red's byte in a source pixel
  const UInt32 width = UInt32(src.width);
  PixMap out;
  UsualPixMapForPicture(&out, pixMap);
  out.pixelSize = 32;
  out.cmpCount = 3;
  // Describes 4 bytes a pixel even when the stored rows hold 3; it also decides the width of the
  // row count, so it must be passed to PutRowCount instead of planeBytes.
  const UInt32 rowBytes = 4 * width;
  out.rowBytes = SInt16(rowBytes);
  // Rows under 8 bytes are never packed: they hold whole 32-bit pixels. Otherwise packed rows
  // are component planes, unpacked ones red, green, blue bytes a pixel (pack type 2).
  const bool whole = rowBytes < 8;
  const bool packed = !whole && pack != 0;
  out.packType = whole ? 1 : packed ? 4 : 2;
  const UInt32 planeBytes = 3 * width;

  const MacHandleMemSuite* hs = gPictHacksHandleMemSuite;
  const MacPtrMemSuite* ps = gPictHacksPtrMemSuite;
  const UInt64 perRow = whole ? rowBytes : packed ? planeBytes + (planeBytes + 126) / 127 + 2 : planeBytes;
  OSErr err;
  Handle data = NewLockedData(UInt64(src.rows) * perRow, &err);
  if (data == nullptr) return err;
  // One block serves two buffers: the source row first, the rearranged components behind it.
  Ptr line = ps->newPtr(Size(width * pixelBytes + planeBytes));
  if (line == nullptr) {
    err = SuiteError(ps->memError());
    hs->hUnlock(data);
    hs->disposeHandle(data);
    return err;
  }
  UInt8* pixels = reinterpret_cast<UInt8*>(line);
  UInt8* planes = pixels + width * pixelBytes;
  UInt8* p = reinterpret_cast<UInt8*>(*data);
  for (SInt32 r = 0; r < src.rows; ++r) {
    CopySourceRow(src, r, pixels, width * pixelBytes);
    if (whole) {
      // Under 8 bytes means a width of 1, so a row here is one pixel: a zero byte, then red,
      // green, blue.
      for (UInt32 x = 0; x < width; ++x) {
        *p++ = 0;
        for (UInt32 c = 0; c < 3; ++c) *p++ = pixels[x * pixelBytes + first + c];
      }
      continue;
    }
    // For two pixels, the packed form is R0 R1 G0 G1 B0 B1 and the unpacked one R0 G0 B0 R1 G1 B1.
    // Grouping a component's bytes tends to give PackRow longer runs.
    for (UInt32 x = 0; x < width; ++x)
      for (UInt32 c = 0; c < 3; ++c) planes[packed ? c * width + x : x * 3 + c] = pixels[x * pixelBytes + first + c];
    if (packed) {
      UInt8* countAt = p;
      p = PutRowCount(p, 0, rowBytes);
      // The three planes are packed as one stretch, so a run may cross from one plane into the
      // next.
      const UInt32 n = PackRow(planes, planeBytes, p);
      PutRowCount(countAt, n, rowBytes);
      p += n;
    } else {
      memcpy(p, planes, planeBytes);
      p += planeBytes;
    }
  }
  ps->disposePtr(line);
  UInt32 written = UInt32(p - reinterpret_cast<UInt8*>(*data));
  err = FinishData(data, &written);
  if (err == noErr) err = CreatePicture(picture, kPictDirectBitsRectOp, data, written, nullptr, 0, &out);
  hs->disposeHandle(data);
  return err;
}

OSErr PixMapToPicture(PixMapHandle pixMap, PicHandle* picture, SInt16 pack) {
  if (pixMap == nullptr || *pixMap == nullptr) return paramErr;
  // Chooses the writer by depth; each one repeats the handle check, so it can also be called
  // directly.
  switch ((**pixMap).pixelSize) {
    case 1:
    case 2:
    case 4:
    case 8: return IndexedPixMapToPicture(pixMap, picture, pack);
    case 16: return PixMap16BitToPicture(pixMap, picture, pack);
    case 24:
    case 32: return PixMap3X8BitToPicture(pixMap, picture, pack);
    default: return paramErr;
  }
}
