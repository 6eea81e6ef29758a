// QuickDraw stand-in: offscreen graphics worlds with their pixels, pixel maps, colour tables and
// devices (QDOffscreen.h).
#include "QDOffscreen.h"

#include <cstring>
#include <map>
#include <new>

#include "QuickDrawInternal.h"
#include "QuickDrawPixels.h"

namespace {

// A graphics world. The port comes first: a GWorldPtr is the record's address.
struct CGWorld {
  GrafPort fPort;
  // Owned by the world, together with the colour table in its pmTable. It is also the key in
  // Worlds(), so it stays the same handle for the world's whole life, through UpdateGWorld too.
  PixMapHandle fPixMap = nullptr;
  Handle fPixels = nullptr;       // our pixels, or null for the caller's
  Ptr fBuffer = nullptr;          // the caller's pixels (NewGWorldFromPtr)
  GWorldFlags fBufferState = 0;   // lock and purge bits of the caller's pixels
  // The full row length. The pixel map's own rowBytes has just 14 bits for it: 5000 pixels at
  // depth 32 take 20000 bytes, which would read back from there as 3616. Code that walks rows
  // should take the length from here.
  long fRowBytes = 0;
  GDHandle fDevice = nullptr;
  // True when MakeWorld allocated fDevice. A borrowed device (noNewDevice) is neither filled in by
  // FillPixMap nor disposed by FreeWorld.
  bool fOwnDevice = false;
};

// Live worlds by pixel map; the port of a world is looked up without reading freed memory.
std::map<PixMapHandle, CGWorld*>& Worlds() {
  static std::map<PixMapHandle, CGWorld*> worlds;
  return worlds;
}

// Searches by handle value without dereferencing it, so a disposed handle simply isn't found. The
// screen's pixel map is not in the map either and gives null, which callers treat as "not a
// world".
CGWorld* WorldOfPixMap(PixMapHandle pm) {
  if (!pm) return nullptr;
  auto it = Worlds().find(pm);
  return it == Worlds().end() ? nullptr : it->second;
}

CGWorld* WorldOfPort(CGrafPtr port) {
  if (!port) return nullptr;
  for (const auto& entry : Worlds())
    if (&entry.second->fPort == port) return entry.second;
  return nullptr;
}

bool ValidDepth(long depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

bool EmptyBounds(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Rounds each row up to a multiple of 4 bytes: 5 pixels at depth 8 are 40 bits, (40 + 31) / 32 = 2
// long words, so 8 bytes.
long long RowBytesFor(long width, long depth) { return (static_cast<long long>(width) * depth + 31) / 32 * 4; }

// Sets the QuickDraw error and hands it back, so a caller can return in one step. MakeWorld also
// ends with Fail(noErr), which clears an older error.
OSErr Fail(OSErr err) {
  tlqd::SetQDError(err);
  return err;
}

// UpdateGWorld returns flags rather than an error code, so the reason for gwFlagErr has to be
// fetched with QDError.
GWorldFlags UpdateFailed(OSErr err) {
  tlqd::SetQDError(err);
  return gwFlagErr;
}

// The standard colour table of an indexed depth.
CTabHandle StandardTable(short depth) {
  const int entries = 1 << depth;
  // An 8-byte header and 8 bytes for each entry: 2056 bytes at depth 8.
  Handle h = NewHandleClear(8 + 8 * entries);
  if (!h) return nullptr;
  CTabHandle table = reinterpret_cast<CTabHandle>(h);
  (**table).ctSeed = depth;
  (**table).ctFlags = 0;
  (**table).ctSize = static_cast<SInt16>(entries - 1);
  auto set = [&](int i, UInt16 r, UInt16 g, UInt16 b) {
    (**table).ctTable[i].value = static_cast<SInt16>(i);
    (**table).ctTable[i].rgb = RGBColor{r, g, b};
  };
  static const RGBColor kSixteen[16] = {
      {0xFFFF, 0xFFFF, 0xFFFF}, {0xFC00, 0xF37D, 0x052F}, {0xFFFF, 0x648A, 0x028C}, {0xDD6B, 0x08C2, 0x06A2},
      {0xF2D7, 0x0856, 0x84EC}, {0x46E3, 0x0000, 0xA53E}, {0x0000, 0x0000, 0xD400}, {0x0241, 0xAB54, 0xEAFF},
      {0x1F21, 0xB793, 0x1431}, {0x0000, 0x64AF, 0x11B0}, {0x5600, 0x2C9D, 0x0524}, {0x90D7, 0x7160, 0x3A34},
      {0xC000, 0xC000, 0xC000}, {0x8000, 0x8000, 0x8000}, {0x4000, 0x4000, 0x4000}, {0x0000, 0x0000, 0x0000},
  };
  switch (depth) {
    case 1:
      set(0, 0xFFFF, 0xFFFF, 0xFFFF);
      set(1, 0, 0, 0);
      break;
    case 2:
      for (int i = 0; i < 4; ++i) {
        // Four even steps from white to black: 0xFFFF, 0xAAAA, 0x5555, 0.
        const UInt16 v = static_cast<UInt16>(0xFFFF - i * 0x5555);
        set(i, v, v, v);
      }
      break;
    case 4:
      for (int i = 0; i < 16; ++i) set(i, kSixteen[i].red, kSixteen[i].green, kSixteen[i].blue);
      break;
    default: {
      // The 6 x 6 x 6 cube from white to black, then ramps of red, green, blue and grey of the
      // levels the cube lacks, then black.
      int i = 0;
      // Black is skipped here because it must be the last entry. The cube gives 216 - 1 = 215
      // entries and the four ramps 40, so the closing black lands on index 255.
      for (int r = 5; r >= 0; --r)
        for (int g = 5; g >= 0; --g)
          for (int b = 5; b >= 0; --b)
            if (r + g + b > 0) {
              set(i++, static_cast<UInt16>(r * 0x3333), static_cast<UInt16>(g * 0x3333),
                  static_cast<UInt16>(b * 0x3333));
            }
      static const UInt8 kLevels[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
      for (int ramp = 0; ramp < 4; ++ramp)
        for (UInt8 level : kLevels) {
          // Repeats the byte in both halves of the 16-bit component: 0xEE becomes 0xEEEE.
          const UInt16 v = static_cast<UInt16>(level * 0x101);
          set(i++, ramp == 0 || ramp == 3 ? v : 0, ramp == 1 || ramp == 3 ? v : 0, ramp == 2 || ramp == 3 ? v : 0);
        }
      set(i, 0, 0, 0);
      break;
    }
  }
  return table;
}

// A copy of the caller's table; null with paramErr for a table whose handle is shorter than its
// entries, memFullErr when it cannot be copied.
CTabHandle CopyTable(CTabHandle source, OSErr* err) {
  Handle h = reinterpret_cast<Handle>(source);
  // The order of the tests matters: the handle is checked before it is dereferenced, and its size
  // before ctSize is read. A ctSize of -1 is an empty table, for which the 8-byte header is
  // enough.
  if (!TLMem_IsHandle(h) || !*h || GetHandleSize(h) < 8 || (**source).ctSize < -1 ||
      GetHandleSize(h) < 8 + 8 * (static_cast<long>((**source).ctSize) + 1)) {
    *err = paramErr;
    return nullptr;
  }
  // HandToHand replaces the handle it is given with the copy's, so it works on a local variable
  // and the caller keeps its own table.
  Handle copy = h;
  if (HandToHand(&copy) != noErr) {
    *err = memFullErr;
    return nullptr;
  }
  *err = noErr;
  return reinterpret_cast<CTabHandle>(copy);
}

// The table a world of the depth gets: the caller's copied, or the standard one; null for direct
// depths.
CTabHandle TableFor(short depth, CTabHandle given, OSErr* err) {
  *err = noErr;
  // A table passed for a direct depth is ignored without an error. Null therefore does not mean
  // failure by itself; callers must look at err.
  if (depth > 8) return nullptr;
  if (given) return CopyTable(given, err);
  CTabHandle table = StandardTable(depth);
  if (!table) *err = memFullErr;
  return table;
}

void DisposeTable(CTabHandle table) {
  if (table) DisposeHandle(reinterpret_cast<Handle>(table));
}

// Follows the handle anew on each call, since the block may move. The result is null while the
// world's own pixels are purged.
Ptr PixelsOf(const CGWorld* w) { return w->fPixels ? *w->fPixels : w->fBuffer; }

// The pixel map's fields for the world's depth, bounds, rows and table.
void FillPixMap(CGWorld* w, short depth, const Rect& bounds, CTabHandle table) {
  PixMap& pm = **w->fPixMap;
  pm.baseAddr = PixelsOf(w);
  // The high bit marks the record as a pixel map rather than a bitmap; the low 14 bits carry the
  // row length.
  pm.rowBytes = static_cast<SInt16>(0x8000 | (w->fRowBytes & 0x3FFF));
  pm.bounds = bounds;
  pm.pmVersion = 0;
  pm.packType = 0;
  pm.packSize = 0;
  // 72 dots per inch as a 16.16 fixed-point number.
  pm.hRes = pm.vRes = 72 << 16;
  pm.pixelType = depth > 8 ? RGBDirect : 0;
  pm.pixelSize = depth;
  pm.cmpCount = depth > 8 ? 3 : 1;
  // Bits per component: 5 of the 16-bit pixel, 8 of the 32-bit one, and the whole pixel for an
  // indexed depth.
  pm.cmpSize = depth == 16 ? 5 : depth == 32 ? 8 : depth;
  pm.pixelFormat = static_cast<OSType>(depth);
  // The pixel map owns the table from here on. A table it held before is overwritten, not
  // disposed, so UpdateGWorld keeps a copy of the old record to free it.
  pm.pmTable = table;
  pm.pmExt = nullptr;
  if (w->fOwnDevice) {
    GDevice& dev = **w->fDevice;
    dev.gdType = depth > 8 ? 2 : 0;
    dev.gdPixelSize = depth;
    dev.gdRect = bounds;
  }
}

// Also cleans up worlds that MakeWorld could not finish, hence the null tests. The world must not
// be in Worlds() at this point, because lookups there dereference their entries.
void FreeWorld(CGWorld* w) {
  if (!w) return;
  // If this port is the current one, closing it makes the screen port current, so that the state
  // does not keep a pointer into the deleted record.
  tlqd::ClosePortRecord(&w->fPort);
  if (w->fPixMap) {
    // The table is reached through the pixel map, so it has to go first.
    DisposeTable((**w->fPixMap).pmTable);
    DisposeHandle(reinterpret_cast<Handle>(w->fPixMap));
  }
  if (w->fPixels) DisposeHandle(w->fPixels);
  if (w->fOwnDevice && w->fDevice) {
    // Puts the main device back if this one is current; it must happen before the handle is
    // disposed.
    tlqd::ForgetDevice(w->fDevice);
    DisposeHandle(reinterpret_cast<Handle>(w->fDevice));
  }
  delete w;
}

// Builds a world over its own pixels, or over the caller's when buffer is set. Each step runs
// while err is still noErr, and one block further down undoes whatever was made. The world becomes
// visible to lookups only once all its memory has been obtained.
OSErr MakeWorld(GWorldPtr* out, short depth, const Rect* bounds, CTabHandle cTable, GDHandle aGDevice,
                GWorldFlags flags, Ptr buffer, long bufferRowBytes) {
  if (!out) return Fail(paramErr);
  *out = nullptr;
  if (!bounds || EmptyBounds(*bounds)) return Fail(paramErr);
  if (depth == 0) depth = 32;  // the main screen's
  if (!ValidDepth(depth)) return Fail(cDepthErr);
  const long width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
  const long long rowBytes = RowBytesFor(width, depth);
  // The caller's rows need only hold their pixels (QuickTime's uncompressed rows end on 2 bytes).
  if (buffer && bufferRowBytes < (static_cast<long long>(width) * depth + 7) / 8) return Fail(paramErr);
  // Computed in 64 bits, since bounds of nearly 65535 by 65535 pixels at depth 32 need about 17
  // billion bytes. The limit applies to pixels allocated here, not to a caller's buffer.
  const long long bytes = rowBytes * height;
  if (!buffer && bytes > 0x7FFFFFFFLL) return Fail(memFullErr);

  CGWorld* w = new (std::nothrow) CGWorld();
  if (!w) return Fail(memFullErr);
  // InitPortRecord frees its own regions when it fails, so only the record itself is left to
  // delete.
  if (!tlqd::InitPortRecord(&w->fPort, kTLPortGWorld, *bounds, Point{0, 0})) {
    delete w;
    return Fail(memFullErr);
  }
  w->fRowBytes = buffer ? bufferRowBytes : static_cast<long>(rowBytes);
  w->fBuffer = buffer;
  OSErr err = noErr;
  CTabHandle table = TableFor(depth, cTable, &err);
  w->fPixMap = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
  // An error from the table is kept in preference to this one. The pixel map is allocated even
  // after such an error, and FreeWorld disposes it.
  if (!w->fPixMap && err == noErr) err = memFullErr;
  if (err == noErr && !buffer) {
    // The pixels are not cleared, so a caller has to erase the world before relying on its
    // contents.
    w->fPixels = NewHandle(static_cast<Size>(bytes));
    if (!w->fPixels) err = memFullErr;
  }
  if (err == noErr) {
    if (flags & noNewDevice) {
      w->fDevice = aGDevice ? aGDevice : GetMainDevice();
    } else {
      w->fDevice = reinterpret_cast<GDHandle>(NewHandleClear(sizeof(GDevice)));
      w->fOwnDevice = w->fDevice != nullptr;
      if (!w->fDevice) err = memFullErr;
    }
  }
  if (err == noErr) {
    try {
      // The last step that can fail. If the insertion throws, the map is unchanged and FreeWorld
      // may delete the world directly.
      Worlds()[w->fPixMap] = w;
    } catch (const std::bad_alloc&) {
      err = memFullErr;
    }
  }
  if (err != noErr) {
    // FillPixMap has not run yet, so the pixel map's pmTable is still null and FreeWorld cannot
    // reach this table. It is disposed here, exactly once.
    DisposeTable(table);
    FreeWorld(w);
    return Fail(err);
  }
  if (w->fOwnDevice) {
    GDevice& dev = **w->fDevice;
    dev.gdRefNum = 0;
    dev.gdID = 0;
    dev.gdFlags = 0;
    dev.gdPMap = w->fPixMap;
    dev.gdNextGD = nullptr;  // offscreen devices are not in the device list
  }
  // Only pixels allocated here can become purgeable; with a caller's buffer the flag has no
  // effect.
  if (w->fPixels && (flags & pixPurge)) HPurge(w->fPixels);
  // SetOrigin shifts the bounds of this pixel map along with the port, and SetGWorld takes the
  // device from the port.
  w->fPort.portPixMap = w->fPixMap;
  w->fPort.fDevice = w->fDevice;
  w->fPort.fExtension = w;
  FillPixMap(w, depth, *bounds, table);
  *out = &w->fPort;
  return Fail(noErr);
}

// One pixel of a row, any depth (pixels under a byte have the leftmost in the high bits).
UInt32 PixelAt(const UInt8* row, long x, short depth) {
  switch (depth) {
    case 16: return static_cast<UInt32>(row[2 * x] << 8 | row[2 * x + 1]);
    case 32: {
      UInt32 v;
      // A 32-bit pixel is copied in the machine's byte order, whereas 16-bit ones are stored high
      // byte first. SetPixelAt does the same, so a value survives the round trip.
      std::memcpy(&v, row + 4 * x, 4);
      return v;
    }
    case 8: return row[x];
    default: {
      // At depth 2, pixel 5 starts at bit 10, which is bit 2 of byte 1. Shifting that byte right
      // by 8 - 2 - 2 = 4 brings the pixel to the bottom, where the mask isolates it.
      const long bit = x * depth;
      return (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
    }
  }
}

void SetPixelAt(UInt8* row, long x, short depth, UInt32 v) {
  switch (depth) {
    case 16:
      row[2 * x] = static_cast<UInt8>(v >> 8);
      row[2 * x + 1] = static_cast<UInt8>(v);
      break;
    case 32: std::memcpy(row + 4 * x, &v, 4); break;
    case 8: row[x] = static_cast<UInt8>(v); break;
    default: {
      const long bit = x * depth;
      const int shift = static_cast<int>(8 - depth - bit % 8);
      const UInt8 mask = static_cast<UInt8>(((1u << depth) - 1) << shift);
      // Several pixels share the byte, so the neighbours' bits are kept. At depth 4, pixel 2 has
      // shift 4 and mask 0xF0, and pixel 3 in the low half stays as it was.
      row[bit / 8] = static_cast<UInt8>((row[bit / 8] & ~mask) | ((v << shift) & mask));
      break;
    }
  }
}

// Old pixels into new ones of the same depth: scaled to the new bounds, or the part both bounds
// hold from their top left corners.
void CarryPixels(const UInt8* from, long fromRow, long fromW, long fromH, UInt8* to, long toRow, long toW,
                 long toH, short depth, bool stretch) {
  if (!stretch) {
    const long rows = fromH < toH ? fromH : toH;
    // Whole rows are copied up to the shorter length, padding included. From 8-byte rows to
    // 12-byte rows, the last 4 bytes of each new row are not written, nor are rows below the old
    // height.
    const long bytes = fromRow < toRow ? fromRow : toRow;
    for (long y = 0; y < rows; ++y) std::memcpy(to + y * toRow, from + y * fromRow, static_cast<size_t>(bytes));
    return;
  }
  for (long y = 0; y < toH; ++y) {
    // Picks the nearest source row, rounding down: 2 rows stretched to 4 are read as 0, 0, 1, 1.
    // Columns work the same way. The new size is never zero because UpdateGWorld rejects empty
    // bounds.
    const UInt8* src = from + (y * fromH / toH) * fromRow;
    UInt8* dst = to + y * toRow;
    for (long x = 0; x < toW; ++x) SetPixelAt(dst, x, depth, PixelAt(src, x * fromW / toW, depth));
  }
}

}  // namespace

// The caller owns the new table. The depth must be 1, 2, 4 or 8, because StandardTable fills 256
// entries for any other value.
CTabHandle tlqd::NewStandardTable(short depth) { return StandardTable(depth); }

// Finds the world by comparing record addresses, without reading through pm. On false the outputs
// are untouched; on true the base is still null if the pixels are purged.
bool tlqd::WorldPixelsOf(const PixMap* pm, UInt8** base, long* rowBytes) {
  if (!pm) return false;
  for (const auto& entry : Worlds())
    if (*entry.first == pm) {
      *base = reinterpret_cast<UInt8*>(PixelsOf(entry.second));
      *rowBytes = entry.second->fRowBytes;
      return true;
    }
  return false;
}

QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                GDHandle aGDevice, GWorldFlags flags) {
  return MakeWorld(offscreenGWorld, pixelDepth, boundsRect, cTable, aGDevice, flags, nullptr, 0);
}

QDErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect, CTabHandle cTable,
                       GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer, SInt32 rowBytes) {
  // Cleared here as well, because the checks below return before MakeWorld would do it.
  if (offscreenGWorld) *offscreenGWorld = nullptr;
  if (!newBuffer || rowBytes <= 0) return Fail(paramErr);
  // Tested before the narrowing to short: 65568 would be cut down to 32 and pass. A format of 0 is
  // refused, while NewGWorld takes depth 0 as 32.
  if (!ValidDepth(static_cast<long>(pixelFormat))) return Fail(cDepthErr);
  return MakeWorld(offscreenGWorld, static_cast<short>(pixelFormat), boundsRect, cTable, aGDevice, flags, newBuffer,
                   rowBytes);
}

void DisposeGWorld(GWorldPtr offscreenGWorld) {
  CGWorld* w = WorldOfPort(offscreenGWorld);
  if (!w) return;
  // Reads the key from the world, so it must come before FreeWorld deletes it. A pointer that is
  // not a live world never gets this far.
  Worlds().erase(w->fPixMap);
  FreeWorld(w);
}

// Changes a world in place: the port and the pixel map handle stay the same, while pixels and
// table may be replaced. Everything that can fail happens before the world is altered, so after an
// error it is as it was. The device argument is not used.
GWorldFlags UpdateGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                         GDHandle, GWorldFlags flags) {
  CGWorld* w = offscreenGWorld ? WorldOfPort(*offscreenGWorld) : nullptr;
  if (!w || !boundsRect || EmptyBounds(*boundsRect)) return UpdateFailed(paramErr);
  const short depth = pixelDepth == 0 ? 32 : pixelDepth;
  if (!ValidDepth(depth)) return UpdateFailed(cDepthErr);

  // A copy, since FillPixMap overwrites the record while the old size, depth and table are still
  // needed.
  const PixMap old = **w->fPixMap;
  const long oldW = old.bounds.right - old.bounds.left, oldH = old.bounds.bottom - old.bounds.top;
  const long width = boundsRect->right - boundsRect->left, height = boundsRect->bottom - boundsRect->top;
  const bool depthChanged = depth != old.pixelSize;
  const bool sizeChanged = width != oldW || height != oldH;
  const bool purged = w->fPixels && !*w->fPixels;
  // The caller's pixels cannot be made again.
  if (w->fBuffer && (depthChanged || sizeChanged)) return UpdateFailed(paramErr);

  GWorldFlags result = 0;
  CTabHandle table = old.pmTable;
  bool newTable = false;
  // Without a new table from the caller, a world that keeps its indexed depth keeps its table too.
  if (depth <= 8 && (cTable || depthChanged || !table)) {
    OSErr err = noErr;
    table = TableFor(depth, cTable, &err);
    if (err != noErr) return UpdateFailed(err);
    newTable = true;
    result |= mapPix;
  } else if (depth > 8) {
    table = nullptr;
  }

  const long long rowBytes = w->fBuffer ? w->fRowBytes : RowBytesFor(width, depth);
  // Moving the bounds without resizing, say from 0..10 to 5..15, keeps the same pixels.
  if (w->fPixels && (purged || depthChanged || sizeChanged)) {
    const long long bytes = rowBytes * height;
    Handle pixels = bytes <= 0x7FFFFFFFLL ? NewHandle(static_cast<Size>(bytes)) : nullptr;
    if (!pixels) {
      // Only a table made in this call is dropped; the old one still belongs to the pixel map.
      if (newTable) DisposeTable(table);
      return UpdateFailed(memFullErr);
    }
    // Purged pixels have nothing to carry, and pixels are not converted between depths. In both
    // cases the new block's contents are left for the caller to draw.
    if (!purged && !depthChanged)
      CarryPixels(reinterpret_cast<const UInt8*>(*w->fPixels), w->fRowBytes, oldW, oldH,
                  reinterpret_cast<UInt8*>(*pixels), static_cast<long>(rowBytes), width, height, depth,
                  (flags & stretchPix) != 0);
    // The new block takes over the lock and purge state, which must be read before the old handle
    // is disposed.
    HSetState(pixels, static_cast<SInt8>(HGetState(w->fPixels) & (kHandleLockedMask | kHandlePurgeableMask)));
    DisposeHandle(w->fPixels);
    w->fPixels = pixels;
    result |= reallocPix;
  }
  // Frees the old table when it was replaced or when the world moved to a direct depth, but not
  // when it is still in use.
  if (old.pmTable && old.pmTable != table) DisposeTable(old.pmTable);
  if (depthChanged) result |= newDepth;
  // Must be compared before fRowBytes gets its new value on the next line.
  if (rowBytes != w->fRowBytes) result |= newRowBytes;
  w->fRowBytes = static_cast<long>(rowBytes);
  FillPixMap(w, depth, *boundsRect, table);
  w->fPort.portRect = *boundsRect;
  tlqd::PortRectChanged(&w->fPort);
  tlqd::SetQDError(noErr);
  return result;
}

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) { return GetPortPixMap(offscreenGWorld); }

PixMapHandle GetPortPixMap(CGrafPtr port) {
  if (CGWorld* w = WorldOfPort(port)) return w->fPixMap;
  // Any other live port draws on the screen, so it shares the screen's pixel map.
  return tlqd::Live(port) ? tlqd::ScreenPixMap() : nullptr;
}

GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld) {
  if (CGWorld* w = WorldOfPort(offscreenGWorld)) return w->fDevice;
  return tlqd::Live(offscreenGWorld) ? GetMainDevice() : nullptr;
}

Boolean IsPortColor(CGrafPtr port) { return tlqd::Live(port) != nullptr; }

Boolean LockPixels(PixMapHandle pm) {
  CGWorld* w = WorldOfPixMap(pm);
  if (!w) return pm && *pm;  // the screen's pixel map is always there
  if (w->fPixels) {
    if (!*w->fPixels) return false;  // purged: UpdateGWorld makes them again
    // The block may have moved while unlocked, so baseAddr is refreshed after the lock and then
    // holds until UnlockPixels.
    HLock(w->fPixels);
  } else {
    w->fBufferState |= pixelsLocked;
  }
  (**pm).baseAddr = PixelsOf(w);
  return true;
}

void UnlockPixels(PixMapHandle pm) {
  CGWorld* w = WorldOfPixMap(pm);
  if (!w) return;
  if (w->fPixels) HUnlock(w->fPixels);
  else w->fBufferState &= ~static_cast<GWorldFlags>(pixelsLocked);
}

GWorldFlags GetPixelsState(PixMapHandle pm) {
  CGWorld* w = WorldOfPixMap(pm);
  if (!w) return 0;
  if (!w->fPixels) return w->fBufferState;
  // The Memory Manager's state byte and the pixel flags use the same bits for locked and
  // purgeable, so a mask is enough. The unsigned cast stops the top bit from being sign-extended.
  return static_cast<UInt8>(HGetState(w->fPixels)) & (pixelsLocked | pixelsPurgeable);
}

void SetPixelsState(PixMapHandle pm, GWorldFlags state) {
  CGWorld* w = WorldOfPixMap(pm);
  if (!w) return;
  // A flag missing from state is switched off, so a result of GetPixelsState can be passed back to
  // restore it. Locking pixels that are already purged fails silently here.
  if (state & pixelsPurgeable) AllowPurgePixels(pm);
  else NoPurgePixels(pm);
  if (state & pixelsLocked) (void)LockPixels(pm);
  else UnlockPixels(pm);
}

void AllowPurgePixels(PixMapHandle pm) {
  CGWorld* w = WorldOfPixMap(pm);
  if (!w) return;
  if (w->fPixels) HPurge(w->fPixels);
  else w->fBufferState |= pixelsPurgeable;  // recorded; the caller's pixels are never purged
}

void NoPurgePixels(PixMapHandle pm) {
  CGWorld* w = WorldOfPixMap(pm);
  if (!w) return;
  if (w->fPixels) HNoPurge(w->fPixels);
  else w->fBufferState &= ~static_cast<GWorldFlags>(pixelsPurgeable);
}

Ptr GetPixBaseAddr(PixMapHandle pm) {
  // Taken from the pixels themselves, because the baseAddr in the record is refreshed only by
  // LockPixels and FillPixMap.
  if (CGWorld* w = WorldOfPixMap(pm)) return PixelsOf(w);
  return pm && *pm ? (**pm).baseAddr : nullptr;
}

long GetPixRowBytes(PixMapHandle pm) {
  if (CGWorld* w = WorldOfPixMap(pm)) return w->fRowBytes;
  // For a pixel map that isn't a world's, the mask strips the flag bits from the stored row
  // length.
  return pm && *pm ? ((**pm).rowBytes & 0x3FFF) : 0;
}

long QDGetPixMapRowBytes(PixMapHandle pm) { return GetPixRowBytes(pm); }

short GetPixDepth(PixMapHandle pm) { return pm && *pm ? (**pm).pixelSize : 0; }

Rect* GetPixBounds(PixMapHandle pm, Rect* bounds) {
  // A null pixel map, in contrast, still writes an empty rectangle.
  if (!bounds) return nullptr;
  *bounds = pm && *pm ? (**pm).bounds : Rect{0, 0, 0, 0};
  return bounds;
}
