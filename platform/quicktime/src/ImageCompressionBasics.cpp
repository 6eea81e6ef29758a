// Pixel formats, graphics worlds by pixel format and descriptions of pixel maps.
#include <cstring>
#include <exception>
#include <vector>

#include "Codecs.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "QDOffscreen.h"

namespace {

// Turns pixel formats into depths and colour tables for graphics worlds, and builds, reads and
// edits image descriptions. A description is one handle: the ImageDescription record, then a
// colour table when clutID is 0, then extension atoms, with the table and the atom headers stored
// as big-endian bytes. The extension calls and the table setter first have LayoutOf check those
// lengths against the handle, and both kinds of change go through Splice, which keeps idSize in
// step with the contents. Functions that hand back a new description, table or extension clear the
// caller's variable first, so a failure leaves null there.
constexpr long kRecordSize = static_cast<long>(sizeof(ImageDescription));

// Grey formats are 32 plus the depth, so 40 is 8-bit grey and 33 is 1-bit grey.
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
    // A caller's own table wins over the grey one; *made then stays null and there is nothing to
    // dispose of.
    if (*table == nullptr) {
      *made = GetCTable(static_cast<short>(format));
      if (*made == nullptr) return memFullErr;
      *table = *made;
    }
    return noErr;
  }
  // Format 0 passes through as depth 0, which lets NewGWorld choose the depth from the screens. 24
  // is refused here although QTGetPixelSize knows it.
  if (format != 0 && format != 1 && format != 2 && format != 4 && format != 8 && format != 16 && format != 32)
    return cDepthErr;
  *depth = static_cast<short>(format);
  return noErr;
}

// ctSize is the number of entries less one, so -1 means an empty table. The handle must hold the
// 8-byte header and 8 bytes an entry: a ctSize of 255 needs 8 + 8 * 256 = 2056 bytes.
bool ValidTable(CTabHandle table) {
  return table != nullptr && *table != nullptr && (**table).ctSize >= -1 &&
         GetHandleSize(reinterpret_cast<Handle>(table)) >= 8 + 8 * (static_cast<long>((**table).ctSize) + 1);
}

}  // namespace

namespace tlqt {

// Writes the table field by field, so the bytes are big-endian whatever the machine's order. An
// empty result means a bad table or no memory; callers that must tell the two apart run ValidTable
// first. A valid table without entries still gives its 8 header bytes.
std::vector<UInt8> TableBytes(CTabHandle table, long maxEntries) {
  std::vector<UInt8> bytes;
  if (!ValidTable(table)) return bytes;
  const ColorTable& t = **table;
  long entries = long(t.ctSize) + 1;
  if (entries > maxEntries) entries = maxEntries;
  try {
    bytes.resize(size_t(8 + 8 * (entries > 0 ? entries : 0)));
  } catch (const std::exception&) {
    return bytes;
  }
  UInt8* p = bytes.data();
  PutBE32(p, static_cast<UInt32>(t.ctSeed));
  PutBE16(p + 4, static_cast<UInt16>(t.ctFlags));
  // The size written is that of the entries copied, not the table's own, so a table cut by
  // maxEntries still describes itself correctly.
  PutBE16(p + 6, static_cast<UInt16>(entries - 1));
  for (long i = 0; i < entries; ++i) {
    UInt8* e = p + 8 + 8 * i;
    PutBE16(e, static_cast<UInt16>(t.ctTable[i].value));
    PutBE16(e + 2, t.ctTable[i].rgb.red);
    PutBE16(e + 4, t.ctTable[i].rgb.green);
    PutBE16(e + 6, t.ctTable[i].rgb.blue);
  }
  return bytes;
}

}  // namespace tlqt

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
  // cTable is this function's own copy of the argument, so putting the grey table there does not
  // touch the caller's variable.
  OSErr err = ResolveFormat(PixelFormat, &cTable, &depth, &made);
  if (err == noErr) err = NewGWorld(offscreenGWorld, depth, boundsRect, cTable, aGDevice, flags);
  if (made != nullptr) DisposeHandle(reinterpret_cast<Handle>(made));  // the world keeps a copy
  return err;
}

GWorldFlags QTUpdateGWorld(GWorldPtr* offscreenGWorld, OSType PixelFormat, const Rect* boundsRect,
                           CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags) {
  short depth = 0;
  CTabHandle made = nullptr;
  // The result is a set of flags and not an OSErr, so a refused format and a failed grey table
  // both come back as gwFlagErr, with the world left as it was.
  if (ResolveFormat(PixelFormat, &cTable, &depth, &made) != noErr) return gwFlagErr;
  GWorldFlags result = UpdateGWorld(offscreenGWorld, depth, boundsRect, cTable, aGDevice, flags);
  if (made != nullptr) DisposeHandle(reinterpret_cast<Handle>(made));
  return result;
}

OSErr MakeImageDescriptionForPixMap(PixMapHandle pixmap, ImageDescriptionHandle* idh) {
  if (idh == nullptr) return paramErr;
  *idh = nullptr;
  if (pixmap == nullptr || *pixmap == nullptr) return paramErr;
  // Above 8 bits the pixels hold colours and not indexes, so pmTable is left out of the
  // description.
  CTabHandle table = (**pixmap).pixelSize <= 8 ? (**pixmap).pmTable : nullptr;
  std::vector<UInt8> tableBytes;
  if (table != nullptr) {
    if (!ValidTable(table)) return paramErr;
    // ctSize is a short, so a table has at most 32768 entries and the limit of 0x10000 cuts
    // nothing off.
    tableBytes = tlqt::TableBytes(table, 0x10000);
    if (tableBytes.empty()) return memFullErr;
  }
  const long size = kRecordSize + long(tableBytes.size());
  Handle h = NewHandleClear(size);
  if (h == nullptr) return memFullErr;
  // The pixel map is dereferenced after NewHandleClear, because an allocation may move relocatable
  // blocks and leave an earlier reference pointing at the old place.
  const PixMap& pm = **pixmap;
  ImageDescription& d = *reinterpret_cast<ImageDescriptionPtr>(*h);
  d.idSize = static_cast<SInt32>(size);
  d.cType = 'raw ';
  d.width = static_cast<SInt16>(pm.bounds.right - pm.bounds.left);
  d.height = static_cast<SInt16>(pm.bounds.bottom - pm.bounds.top);
  d.hRes = pm.hRes;
  d.vRes = pm.vRes;
  // The pixel map's own rows: the 'raw ' codec reads them as they are.
  d.dataSize = static_cast<SInt32>(QTGetPixMapHandleRowBytes(pixmap) * d.height);
  d.frameCount = 1;
  d.depth = pm.pixelSize;
  // The two values tell readers what follows the record: 0 for a table stored right behind it, -1
  // for none.
  d.clutID = table != nullptr ? 0 : -1;
  if (!tableBytes.empty()) memcpy(reinterpret_cast<UInt8*>(*h) + kRecordSize, tableBytes.data(), tableBytes.size());
  *idh = reinterpret_cast<ImageDescriptionHandle>(h);
  return noErr;
}

// Takes the table from the bytes behind the record when clutID is 0, else from the system. The
// caller owns the handle it gets, and must expect null together with noErr for depths that have no
// table.
OSErr GetImageDescriptionCTable(ImageDescriptionHandle desc, CTabHandle* ctab) {
  if (ctab == nullptr) return paramErr;
  *ctab = nullptr;
  if (desc == nullptr || *desc == nullptr) return paramErr;
  const long handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
  if (handleSize < kRecordSize) return paramErr;
  const ImageDescription& d = **desc;
  if (d.clutID == 0) {
    // The table has to fit within both idSize and the real handle, whichever ends first, so an
    // overstated idSize cannot lead the reads past the block.
    const long room = (d.idSize < handleSize ? d.idSize : handleSize) - kRecordSize;
    const UInt8* p = reinterpret_cast<const UInt8*>(*desc) + kRecordSize;
    if (room < 8) return paramErr;
    const SInt16 ctSize = static_cast<SInt16>(GetBE16(p + 6));
    if (ctSize < -1 || room < 8 + 8 * (static_cast<long>(ctSize) + 1)) return paramErr;
    const long entries = ctSize + 1;
    // An empty table still gets room for one entry, since the ColorTable type itself declares one.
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
  // A clutID of -1 with depth 40 gives id 40, the 8-bit grey table; with depth 8 it gives the
  // standard 8-bit colours.
  short id = isSystem(d.clutID) ? d.clutID : d.depth;
  if (!isSystem(id)) return noErr;  // a direct depth has no table
  *ctab = GetCTable(id);
  if (*ctab == nullptr) return memFullErr;
  return noErr;
}

// ---- colour tables and extensions of descriptions ----

namespace {

// Where the parts of a description lie: its record, its colour table (clutID 0) and its
// extensions up to idSize (or the handle's end when that is shorter). False for a description
// that does not hold together.
struct CDescriptionLayout {
  long fTableStart = kRecordSize;
  long fTableLength = 0;
  long fEnd = kRecordSize;  // of the extensions
};

// Fills the offsets that the walks and splices below rely on, so none of them may run after a
// false result. The offsets go stale as soon as the description changes size.
bool LayoutOf(ImageDescriptionHandle desc, CDescriptionLayout* layout) {
  if (desc == nullptr || *desc == nullptr) return false;
  const long handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
  if (handleSize < kRecordSize) return false;
  const ImageDescription& d = **desc;
  // An idSize smaller than the record counts as a record with nothing behind it. With clutID 0
  // that then fails, since the table header has no room.
  layout->fEnd = d.idSize < kRecordSize ? kRecordSize : (d.idSize < handleSize ? d.idSize : handleSize);
  layout->fTableLength = 0;
  if (d.clutID == 0) {
    const UInt8* p = reinterpret_cast<const UInt8*>(*desc) + kRecordSize;
    if (layout->fEnd - kRecordSize < 8) return false;
    // A stored size of -1 gives 0 entries and a table of just its 8 header bytes.
    const long entries = static_cast<SInt16>(GetBE16(p + 6)) + 1L;
    if (entries < 0 || layout->fEnd - kRecordSize < 8 + 8 * entries) return false;
    layout->fTableLength = 8 + 8 * entries;
  }
  return true;
}

// Calls visit(offset of the atom, its size, its type) for each whole extension; stops at the
// first one that does not fit (or when visit answers false).
template <typename Visit>
void ForEachExtension(ImageDescriptionHandle desc, const CDescriptionLayout& layout, Visit visit) {
  long at = layout.fTableStart + layout.fTableLength;
  // Fewer than 8 bytes cannot hold an atom header, so a short remainder, such as a closing zero
  // long, ends the walk.
  while (layout.fEnd - at >= 8) {
    const UInt8* p = reinterpret_cast<const UInt8*>(*desc) + at;
    const UInt32 size = GetBE32(p);
    // The size includes the 8-byte header. A smaller one is refused because a size of 0 would keep
    // the walk at the same place for ever.
    if (size < 8 || size > UInt32(layout.fEnd - at)) return;
    if (!visit(at, long(size), OSType(GetBE32(p + 4)))) return;
    at += long(size);
  }
}

// Replaces the bytes [from, from + length) of the description by the given ones and updates
// idSize; the bytes after the description's end are dropped.
OSErr Splice(ImageDescriptionHandle desc, const CDescriptionLayout& layout, long from, long length,
             const std::vector<UInt8>& with) {
  Handle h = reinterpret_cast<Handle>(desc);
  std::vector<UInt8> tail;
  try {
    // The bytes behind the replaced range are copied out before the resize: shrinking would cut
    // them off, and growing may move the block.
    tail.assign(reinterpret_cast<UInt8*>(*h) + from + length, reinterpret_cast<UInt8*>(*h) + layout.fEnd);
  } catch (const std::exception&) {
    return memFullErr;
  }
  // Taking out a 2056-byte table shortens the description by 2056; putting one where there was
  // none passes a length of 0 and lengthens it by as much.
  const long newSize = from + long(with.size()) + long(tail.size());
  SetHandleSize(h, newSize);
  const OSErr err = MemError();
  // Nothing has been written yet, so on a failed resize the contents and idSize still agree.
  if (err != noErr) return err;
  if (!with.empty()) memcpy(*h + from, with.data(), with.size());
  if (!tail.empty()) memcpy(*h + from + long(with.size()), tail.data(), tail.size());
  (**desc).idSize = static_cast<SInt32>(newSize);
  return noErr;
}

}  // namespace

OSErr SetImageDescriptionCTable(ImageDescriptionHandle desc, CTabHandle ctable) {
  CDescriptionLayout layout;
  if (!LayoutOf(desc, &layout)) return paramErr;
  std::vector<UInt8> table;
  if (ctable != nullptr) {
    if (!ValidTable(ctable)) return paramErr;
    table = tlqt::TableBytes(ctable, 0x10000);
    if (table.empty()) return memFullErr;
  }
  // The extensions lie behind the table and move along with the splice. A null ctable passes no
  // bytes and so removes the stored table.
  const OSErr err = Splice(desc, layout, layout.fTableStart, layout.fTableLength, table);
  // clutID changes only after the splice has succeeded; otherwise LayoutOf would look for a table
  // that is not there, or take a table for extensions.
  if (err == noErr) (**desc).clutID = ctable != nullptr ? 0 : -1;
  return err;
}

OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, long idType, long* count) {
  if (count == nullptr) return paramErr;
  *count = 0;
  CDescriptionLayout layout;
  if (!LayoutOf(desc, &layout)) return paramErr;
  ForEachExtension(desc, layout, [&](long, long, OSType type) {
    // An idType of 0 matches atoms of any type.
    if (idType == 0 || type == OSType(idType)) ++*count;
    return true;
  });
  return noErr;
}

OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle* extension, long idType, long index) {
  if (extension == nullptr) return paramErr;
  *extension = nullptr;
  CDescriptionLayout layout;
  if (!LayoutOf(desc, &layout)) return paramErr;
  long found = -1, foundSize = 0, seen = 0;
  ForEachExtension(desc, layout, [&](long at, long size, OSType type) {
    // index counts from 1 among the matching atoms, as seen goes up before it is compared and does
    // so for matches alone. An index of 0 or less therefore ends in codecExtensionNotFoundErr.
    if ((idType == 0 || type == OSType(idType)) && ++seen == index) {
      found = at;
      foundSize = size;
      return false;
    }
    return true;
  });
  if (found < 0) return codecExtensionNotFoundErr;
  // The caller gets the atom's contents without the 8-byte header, in a handle of its own, with
  // the bytes in the order they were stored.
  Handle h = NewHandle(foundSize - 8);
  if (h == nullptr) return memFullErr;
  memcpy(*h, reinterpret_cast<const UInt8*>(*desc) + found + 8, size_t(foundSize - 8));
  *extension = h;
  return noErr;
}

// Copies the extension's bytes, so the caller keeps its handle. An atom of the same type is not
// replaced: the new one goes behind it and is found under the next index.
OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, long idType) {
  CDescriptionLayout layout;
  if (!LayoutOf(desc, &layout) || extension == nullptr || *extension == nullptr) return paramErr;
  const long length = GetHandleSize(extension);
  std::vector<UInt8> atom;
  try {
    atom.resize(size_t(8 + length));
  } catch (const std::exception&) {
    return memFullErr;
  }
  PutBE32(atom.data(), static_cast<UInt32>(8 + length));
  PutBE32(atom.data() + 4, static_cast<UInt32>(idType));
  memcpy(atom.data() + 8, *extension, size_t(length));
  // Replacing 0 bytes at fEnd appends the atom; whatever the handle held past that end is dropped.
  return Splice(desc, layout, layout.fEnd, 0, atom);
}
