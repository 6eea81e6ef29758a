// The table-driven PICT reader and the byte-order functions.

#include "PictParser.h"

#include <string.h>

#include "BigEndian.h"
#include "HandleUtils.h"
#include "MacMemory.h"

// ---- DataStream ----

UInt32 DataStream::BytesLeft() const {
  // A null block counts as empty. A position past the end gives 0, where the unsigned subtraction
  // would wrap to a huge count.
  if (data == nullptr || position >= size) return 0;
  return size - position;
}

// Reads all of count or nothing: on eofErr the position has not moved. A null dest passes over the
// bytes. The overload with its arguments the other way round reads what is there and answers how
// many bytes it got.
OSErr DataStream::ReadData(void* dest, UInt32 count) {
  if (count > BytesLeft() || (data == nullptr && count > 0)) return eofErr;
  if (dest != nullptr && count > 0) memcpy(dest, data + position, count);
  position += count;
  return noErr;
}

// The value is written only on success; on eofErr the caller's variable keeps what it held.
OSErr DataStream::ReadUInt16(UInt16* value) {
  UInt8 bytes[2];
  const OSErr err = ReadData(bytes, 2);
  if (err == noErr) *value = GetBigEndian16(bytes);
  return err;
}

OSErr DataStream::ReadSInt16(SInt16* value) {
  UInt16 v;
  const OSErr err = ReadUInt16(&v);
  if (err == noErr) *value = SInt16(v);
  return err;
}

OSErr DataStream::ReadUInt32(UInt32* value) {
  UInt8 bytes[4];
  const OSErr err = ReadData(bytes, 4);
  if (err == noErr) *value = GetBigEndian32(bytes);
  return err;
}

OSErr DataStream::ReadSInt32(SInt32* value) {
  UInt32 v;
  const OSErr err = ReadUInt32(&v);
  if (err == noErr) *value = SInt32(v);
  return err;
}

// The length is tested once up front, so the unchecked readers below cannot run into the end, and
// a failure leaves both rectangle and position alone.
OSErr DataStream::ReadRect(Rect* rect) {
  if (BytesLeft() < 8) return eofErr;
  rect->top = ReadSInt16();
  rect->left = ReadSInt16();
  rect->bottom = ReadSInt16();
  rect->right = ReadSInt16();
  return noErr;
}

OSErr DataStream::ReadPoint(Point* point) {
  if (BytesLeft() < 4) return eofErr;
  point->v = ReadSInt16();
  point->h = ReadSInt16();
  return noErr;
}

OSErr DataStream::ReadRGBColor(RGBColor* color) {
  if (BytesLeft() < 6) return eofErr;
  color->red = ReadUInt16();
  color->green = ReadUInt16();
  color->blue = ReadUInt16();
  return noErr;
}

// Reads an 8-byte head, then 8 bytes for each entry. On any failure the position is back at the
// table's start. With a null table the colours are read only to pass over them.
OSErr DataStream::ReadColorTable(CTabHandle* table) {
  if (BytesLeft() < 8) return eofErr;
  const UInt32 start = position;
  const UInt32 seed = ReadUInt32();
  const UInt16 flags = ReadUInt16();
  const UInt16 ctSize = ReadUInt16();
  // The stored size is the last index: 255 means 256 entries, which take 2048 bytes.
  const UInt32 count = UInt32(ctSize) + 1;
  // The count is checked against the bytes left before anything is allocated, so a damaged size
  // cannot ask for memory that the data do not fill.
  if (UInt64(count) * 8 > BytesLeft()) {
    position = start;
    return eofErr;
  }
  // ColorTable already contains one ColorSpec, so that one is taken off before the entries are
  // added.
  Handle h = NewHandleClear(Size(sizeof(ColorTable) - sizeof(ColorSpec) + count * sizeof(ColorSpec)));
  if (h == nullptr) {
    position = start;
    return memFullErr;
  }
  ColorTable* t = reinterpret_cast<ColorTable*>(*h);
  t->ctSeed = SInt32(seed);
  t->ctFlags = SInt16(flags);
  t->ctSize = SInt16(ctSize);
  for (UInt32 i = 0; i < count; ++i) {
    t->ctTable[i].value = ReadSInt16();
    ReadRGBColor(&t->ctTable[i].rgb);
  }
  OSErr err = noErr;
  if (table != nullptr) {
    Handle copy = nullptr;
    err = CopyQTMLHandle(h, &copy);
    if (err == noErr) {
      *table = reinterpret_cast<CTabHandle>(copy);
    } else {
      if (copy != nullptr) DisposeHandle(copy);
      position = start;
    }
  }
  DisposeHandle(h);
  return err;
}

OSErr DataStream::ReadPixMapNoBaseAddr(PixMap* pixMap) {
  // The stored fields total 46 bytes, 38 kept and 8 passed over. This test is what makes the
  // unchecked reads below valid.
  if (BytesLeft() < 46) return eofErr;
  // Filled in a local, so *pixMap changes only on success. baseAddr stays null; where the data
  // hold that field, the caller passes over it first.
  PixMap pm;
  memset(&pm, 0, sizeof pm);
  pm.rowBytes = ReadSInt16();
  ReadRect(&pm.bounds);
  pm.pmVersion = ReadSInt16();
  pm.packType = ReadSInt16();
  pm.packSize = SInt32(ReadUInt32());
  pm.hRes = Fixed(ReadUInt32());
  pm.vRes = Fixed(ReadUInt32());
  pm.pixelType = ReadSInt16();
  pm.pixelSize = ReadSInt16();
  pm.cmpCount = ReadSInt16();
  pm.cmpSize = ReadSInt16();
  pm.pixelFormat = ReadUInt32();
  // The table and extension fields of stored data are addresses of the machine that wrote them:
  // they are passed over, never kept as handles.
  ReadData(nullptr, 8);
  *pixMap = pm;
  return noErr;
}

OSErr DataStream::Skip(SInt64 count) {
  // A negative length never moves the walk back: it could bring it onto the same opcode again.
  if (count < 0) return kPictNegativeSkipErr;
  // Compared in 64 bits, so the cast below cannot cut a large count short.
  if (count > SInt64(BytesLeft())) return eofErr;
  position += UInt32(count);
  return noErr;
}

// Reads up to count bytes and answers the number read, 0 at the end. dest must not be null while
// there are bytes to copy.
UInt32 DataStream::ReadData(UInt32 count, void* dest) {
  const UInt32 n = count < BytesLeft() ? count : BytesLeft();
  if (n > 0) memcpy(dest, data + position, n);
  position += n;
  return n;
}

// At the end the answer is 0xFFFF, which is also a possible value, so callers that must tell them
// apart check BytesLeft first. A single remaining byte becomes the high byte: 0x12 gives 0x1200.
UInt16 DataStream::ReadUInt16() {
  UInt8 bytes[2] = {0, 0};
  if (ReadData(2, bytes) == 0) return 0xFFFF;
  return GetBigEndian16(bytes);
}

SInt16 DataStream::ReadSInt16() { return SInt16(ReadUInt16()); }

// Remaining bytes fill the value from the top: 0x12 0x34 gives 0x12340000.
UInt32 DataStream::ReadUInt32() {
  UInt8 bytes[4] = {0, 0, 0, 0};
  if (ReadData(4, bytes) == 0) return 0xFFFFFFFF;
  return GetBigEndian32(bytes);
}

// There is no length test here; a field wholly past the end comes out as -1.
Rect DataStream::ReadRect() {
  Rect r;
  r.top = ReadSInt16();
  r.left = ReadSInt16();
  r.bottom = ReadSInt16();
  r.right = ReadSInt16();
  return r;
}

// ---- readers ----

namespace {

// A self-counting 16-bit size, then the rest; sizes below the 10 bytes of a bounding box skip
// nothing more.
OSErr SkipSized(DataStream* stream) {
  UInt16 size;
  if (stream->ReadUInt16(&size) != noErr) return kPictBadDataErr;
  if (size < 10) return noErr;
  // The size counts its own two bytes, so a size of 10 leaves 8 to skip.
  const OSErr err = stream->Skip(size - 2);
  // A failed Skip has not moved, so two bytes back is the size word again.
  if (err != noErr) stream->position -= 2;
  return err;
}

// fixed bytes, a count byte, then that many bytes.
OSErr SkipCounted(DataStream* stream, UInt32 fixed) {
  // With fixed 4 and a count byte of 5, 4 + 1 + 5 bytes are passed over.
  const UInt32 start = stream->position;
  UInt8 count = 0;
  OSErr err = stream->Skip(fixed);
  if (err == noErr) err = stream->ReadData(&count, 1);
  if (err == noErr) err = stream->Skip(count);
  if (err != noErr) stream->position = start;
  return err;
}

// Pixel rows of a bitmap, pixel map or pattern: rows x rowBytes bytes as they are, or for packed
// rows (row bytes 8 or more) a byte count before each row, 16-bit when rows exceed 250 bytes.
OSErr SkipPixelRows(DataStream* stream, const Rect& bounds, UInt16 rowBytes, bool packed) {
  // The difference can need more than 16 bits: from -32768 to 32767 there are 65535 rows.
  const SInt32 rows = SInt32(bounds.bottom) - bounds.top;
  if (rows < 0) return kPictBadDataErr;
  const UInt32 start = stream->position;
  OSErr err = noErr;
  if (!packed || rowBytes < 8) {
    err = stream->Skip(SInt64(rows) * rowBytes);
  } else {
    for (SInt32 row = 0; row < rows && err == noErr; ++row) {
      UInt16 count = 0;
      // Row bytes of 250 still take a one-byte count; 251 takes two.
      if (rowBytes > 250) {
        err = stream->ReadUInt16(&count);
      } else {
        UInt8 byte = 0;
        err = stream->ReadData(&byte, 1);
        count = byte;
      }
      if (err == noErr) err = stream->Skip(count);
    }
  }
  if (err != noErr) stream->position = start;
  return err;
}

// Source and destination rectangles, transfer mode, and the mask region of the region forms.
OSErr SkipBitsTail(DataStream* stream, bool region) {
  // One variable takes both rectangles in turn, since their bytes only have to be passed over.
  Rect r;
  SInt16 mode;
  OSErr err = stream->ReadRect(&r);
  if (err == noErr) err = stream->ReadRect(&r);
  if (err == noErr) err = stream->ReadSInt16(&mode);
  if (err == noErr && region) err = SkipSized(stream);
  return err;
}

// A 1-bit bitmap with its pixels, which the walk passes over.
OSErr ReadBitMap(DataStream* stream, bool packed, bool region) {
  const UInt32 start = stream->position;
  UInt16 rowBytes;
  Rect bounds;
  OSErr err = stream->ReadUInt16(&rowBytes);
  if (err == noErr) err = stream->ReadRect(&bounds);
  if (err == noErr) err = SkipBitsTail(stream, region);
  // The pixels come after the rectangles, mode and region, so bounds and rowBytes are kept from
  // the head until here.
  if (err == noErr) err = SkipPixelRows(stream, bounds, rowBytes & 0x7FFF, packed);
  if (err != noErr) stream->position = start;
  return err;
}

// The bits opcodes: a pixel map is read up to its mode (and mask region) and ends the walk.
OSErr ReadBits(DataStream* stream, bool packed, bool region, bool direct) {
  if (direct) {
    const OSErr err = stream->ReadData(nullptr, 4);  // base address field
    if (err != noErr) return err;
  } else {
    UInt16 rowBytes;
    const OSErr err = stream->ReadUInt16(&rowBytes);
    if (err != noErr) return err;
    // This was only a look ahead: ReadBitMap and ReadPixMapNoBaseAddr both start at the row bytes.
    // The high bit tells a pixel map from a bitmap.
    stream->position -= 2;
    if ((rowBytes & 0x8000) == 0) return ReadBitMap(stream, packed, region);
  }
  PixMap pm;
  OSErr err = stream->ReadPixMapNoBaseAddr(&pm);
  if (err == noErr && !direct) err = stream->ReadColorTable(nullptr);
  if (err == noErr) err = SkipBitsTail(stream, region);
  // userCanceledErr is a signal to stop, not a failure, and ParsePict turns it into noErr. The
  // pixels and the opcodes after them are not examined.
  return err == noErr ? OSErr(userCanceledErr) : err;
}

}  // namespace

OSErr SkipRegion(const PictOpDef*, DataStream* stream, void*) { return SkipSized(stream); }
OSErr SkipPolygon(const PictOpDef*, DataStream* stream, void*) { return SkipSized(stream); }
// The number is the count of position bytes before the length byte: 4 for a point, 1 for one
// offset, 2 for a pair.
OSErr SkipLongText(const PictOpDef*, DataStream* stream, void*) { return SkipCounted(stream, 4); }
OSErr SkipDHText(const PictOpDef*, DataStream* stream, void*) { return SkipCounted(stream, 1); }
OSErr SkipDVText(const PictOpDef*, DataStream* stream, void*) { return SkipCounted(stream, 1); }
OSErr SkipDHDVText(const PictOpDef*, DataStream* stream, void*) { return SkipCounted(stream, 2); }

// The size counts the data alone, unlike a region's size: a stored 6 passes over 4 + 6 bytes.
OSErr SkipLongComment(const PictOpDef*, DataStream* stream, void*) {
  const UInt32 start = stream->position;
  UInt16 kind, size;
  OSErr err = stream->ReadUInt16(&kind);
  if (err == noErr) err = stream->ReadUInt16(&size);
  if (err == noErr) err = stream->Skip(size);
  if (err != noErr) stream->position = start;
  return err;
}

OSErr SkipPattern(const PictOpDef*, DataStream* stream, void*) {
  const UInt32 start = stream->position;
  UInt16 type;
  OSErr err = stream->ReadUInt16(&type);
  if (err != noErr) return err;
  // Type 1 holds an 8-byte pattern, a pixel map, a colour table and the pixel rows. The rows use
  // the packed form, so with 8 row bytes each row has a count byte before it.
  if (type == 1) {
    PixMap pm;
    err = stream->Skip(8);
    if (err == noErr) err = stream->ReadPixMapNoBaseAddr(&pm);
    if (err == noErr) err = stream->ReadColorTable(nullptr);
    // The high bit of rowBytes is a flag and must be masked off: 0x8008 means rows of 8 bytes.
    if (err == noErr) err = SkipPixelRows(stream, pm.bounds, UInt16(pm.rowBytes) & 0x7FFF, true);
  } else if (type == 2) {
    err = stream->Skip(8 + 6);  // 1-bit pattern, RGB colour
  } else {
    err = kPictBadDataErr;
  }
  if (err != noErr) stream->position = start;
  return err;
}

// The flags are packed, region and direct, in that order. For the direct opcodes packed has no
// effect, because ReadBits stops before the pixels.
OSErr ReadBitsRect(const PictOpDef*, DataStream* stream, void*) { return ReadBits(stream, false, false, false); }
OSErr ReadBitsRgn(const PictOpDef*, DataStream* stream, void*) { return ReadBits(stream, false, true, false); }
OSErr ReadPackBitsRect(const PictOpDef*, DataStream* stream, void*) { return ReadBits(stream, true, false, false); }
OSErr ReadPackBitsRgn(const PictOpDef*, DataStream* stream, void*) { return ReadBits(stream, true, true, false); }
OSErr ReadDirectBitsRect(const PictOpDef*, DataStream* stream, void*) { return ReadBits(stream, true, false, true); }
OSErr ReadDirectBitsRgn(const PictOpDef*, DataStream* stream, void*) { return ReadBits(stream, true, true, true); }

// ---- the opcode table ----

namespace {

// Gives the 16 names of one shape's range, so six uses cover 0x30 to 0x8F. Another number of names
// would shift all that follow.
#define TL_PICT_SHAPE_NAMES(s)                                                                    \
  "frame" #s, "paint" #s, "erase" #s, "invert" #s, "fill" #s, "Reserved", "Reserved", "Reserved", \
      "frameSame" #s, "paintSame" #s, "eraseSame" #s, "invertSame" #s, "fillSame" #s, "Reserved",  \
      "Reserved", "Reserved"

// Indexed by opcode up to 0xA1; MakeLowPictOpcodes names the higher ones itself.
constexpr const char* kLowOpNames[0xA2] = {
    "NOP", "Clip", "BkPat", "TxFont", "TxFace", "TxMode", "SpExtra", "PnSize",
    "PnMode", "PnPat", "FillPat", "OvSize", "Origin", "TxSize", "FgColor", "BkColor",
    "TxRatio", "VersionOp", "BkPixPat", "PnPixPat", "FillPixPat", "PnLocHFrac", "ChExtra", "Reserved",
    "Reserved", "Reserved", "RGBFgCol", "RGBBkCol", "HiliteMode", "HiliteColor", "DefHilite", "OpColor",
    "Line", "LineFrom", "ShortLine", "ShortLineFrom", "Reserved", "Reserved", "Reserved", "Reserved",
    "LongText", "DHText", "DVText", "DHDVText", "fontName", "lineJustify", "glyphState", "Reserved",
    TL_PICT_SHAPE_NAMES(Rect), TL_PICT_SHAPE_NAMES(RRect), TL_PICT_SHAPE_NAMES(Oval),
    TL_PICT_SHAPE_NAMES(Arc), TL_PICT_SHAPE_NAMES(Poly), TL_PICT_SHAPE_NAMES(Rgn),
    "BitsRect", "BitsRgn", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved", "Reserved",
    "PackBitsRect", "PackBitsRgn", "DirectBitsRect", "DirectBitsRgn", "Reserved", "Reserved", "Reserved", "Reserved",
    "ShortComment", "LongComment",
};
#undef TL_PICT_SHAPE_NAMES

// Data bytes of opcodes 0x00 to 0x2F: 0x07 has 4 and 0x22 has 6. Negative entries are length
// codes, not byte counts.
constexpr SInt32 kFixedLengths[0x30] = {
    0, -1, 8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4,    // 0x00
    8, 1, -1, -1, -1, 2, 2, -4, -4, -4, 6, 6, 0, 6, 0, 6,  // 0x10
    8, 4, 6, 2, -2, -2, -2, -2, -1, -1, -1, -1, -2, 10, 8, -2,  // 0x20
};

struct LowOp {
  SInt32 length;
  PictOpReader reader;
};

// Each range test relies on the lower ranges having been answered already, so the order of the
// tests matters.
constexpr LowOp LowOpRule(UInt32 op) {
  if (op < 0x30) {
    PictOpReader reader = nullptr;
    switch (op) {
      case 0x01: reader = SkipRegion; break;
      case 0x28: reader = SkipLongText; break;
      case 0x29: reader = SkipDHText; break;
      case 0x2A: reader = SkipDVText; break;
      case 0x2B: reader = SkipDHDVText; break;
      default: break;
    }
    return {kFixedLengths[op], reader};
  }
  // Bit 3 marks the Same forms, which reuse the last shape and store no data: 0x31 has an 8-byte
  // rectangle and 0x39 has nothing.
  if (op < 0x60) return {(op & 8) != 0 ? 0 : 8, nullptr};  // rectangles, rounded ones, ovals
  // The two angles take 4 bytes and are stored in the Same forms too: 0x61 has 8 + 4 bytes, 0x69
  // only 4.
  if (op < 0x70) return {(op & 8) != 0 ? 4 : 12, nullptr};  // arcs
  if (op < 0x78) return {kPictLengthByReader, SkipPolygon};
  if (op < 0x80) return {0, nullptr};
  if (op < 0x88) return {kPictLengthByReader, SkipRegion};
  if (op < 0x90) return {0, nullptr};
  switch (op) {
    case 0x90: return {kPictLengthByReader, ReadBitsRect};
    case 0x91: return {kPictLengthByReader, ReadBitsRgn};
    case 0x98: return {kPictLengthByReader, ReadPackBitsRect};
    case 0x99: return {kPictLengthByReader, ReadPackBitsRgn};
    case 0x9A: return {kPictLengthByReader, ReadDirectBitsRect};
    case 0x9B: return {kPictLengthByReader, ReadDirectBitsRgn};
    case 0xA0: return {2, nullptr};
    case 0xA1: return {kPictLengthByReader, SkipLongComment};
    case 0xB0: case 0xCF: return {0, nullptr};
    case 0xFF: return {2, nullptr};
    default: break;
  }
  if (op < 0xB0) return {kPictLength16, nullptr};  // reserved, 0x92..0x97, 0x9C..0x9F, 0xA2..0xAF
  // 0xB0 and 0xCF were answered above, so this leaves 0xB1 to 0xCE.
  if (op < 0xD0) return {kPictUndefinedOp, nullptr};
  return {kPictLength32, nullptr};  // reserved, 0xD0..0xFE
}

constexpr std::array<PictOpDef, kLowPictOpcodeCount> MakeLowPictOpcodes() {
  std::array<PictOpDef, kLowPictOpcodeCount> table{};
  for (int i = 0; i < kLowPictOpcodeCount; ++i) {
    // The table has no slots for 0xE0 to 0xEF: slot 0xE0 holds opcode 0xF0, and slot 0xEF holds
    // 0xFF.
    const UInt32 op = i < 0xE0 ? UInt32(i) : UInt32(i - 0xE0 + 0xF0);
    const LowOp rule = LowOpRule(op);
    const char* name = op < 0xA2 ? kLowOpNames[op] : op == 0xFF ? "OpEndPic" : "Reserved";
    table[i] = PictOpDef{op, name, rule.length, rule.reader};
  }
  return table;
}

}  // namespace

const std::array<PictOpDef, kLowPictOpcodeCount> gLowPictOpcodes = MakeLowPictOpcodes();

// Undoes the slot numbering of MakeLowPictOpcodes, so the two must change together: 0xFF is found
// at slot 0xEF. Null is the answer for 0xE0 to 0xEF and for everything above 0xFF.
const PictOpDef* FindLowPictOpcode(UInt16 opcode) {
  if (opcode < 0xE0) return &gLowPictOpcodes[opcode];
  if (opcode >= 0xF0 && opcode <= 0xFF) return &gLowPictOpcodes[opcode - 0xF0 + 0xE0];
  return nullptr;
}

// ---- the walk ----

namespace {

enum : UInt16 { kOpVersion = 0x0011, kOpEndPic = 0x00FF };

// Skips the data of an opcode by a length code.
OSErr SkipByLength(DataStream* stream, SInt32 length) {
  const UInt32 start = stream->position;
  SInt64 count = length;
  OSErr err = noErr;
  if (length == kPictLength16) {
    UInt16 n;
    err = stream->ReadUInt16(&n);
    // The length word does not count itself: a stored 6 passes over 2 + 6 bytes.
    count = n;
  } else if (length == kPictLength32) {
    SInt32 n;
    err = stream->ReadSInt32(&n);
    // The length is signed, so a stored 0x80000000 or more is negative and Skip refuses it.
    count = n;
  } else if (length < 0) {
    return noErr;  // by reader (without one) or undefined: no data
  }
  if (err == noErr) err = stream->Skip(count);
  if (err != noErr) stream->position = start;
  return err;
}

OSErr SkipOpcode(DataStream* stream, UInt16 opcode) {
  // The pixel pattern rows of the table have no reader: their data are passed over here.
  if (opcode >= 0x12 && opcode <= 0x14) return SkipPattern(FindLowPictOpcode(opcode), stream, nullptr);
  if (const PictOpDef* def = FindLowPictOpcode(opcode)) {
    // A reader goes before the length, which is then not looked at.
    if (def->reader != nullptr) return def->reader(def, stream, nullptr);
    return SkipByLength(stream, def->length);
  }
  if (opcode < 0x0100 || opcode >= 0x8100) return SkipByLength(stream, kPictLength32);  // 0xE0..0xEF too
  if (opcode >= 0x8000) return noErr;
  // From 0x0100 to 0x7FFF the high byte is the number of data words: 0x0C00 has 2 x 12 = 24 bytes.
  return stream->Skip(2 * (opcode >> 8));
}

}  // namespace

// Checks that the opcodes can be walked, keeping and drawing nothing. The walk succeeds at the end
// opcode, at the first pixel map, or when the data run out between opcodes.
OSErr ParsePict(const void* data, UInt32 size) {
  DataStream stream = {static_cast<const UInt8*>(data), 0, size};
  OSErr err = stream.ReadData(nullptr, 10);  // picture size and frame
  if (err != noErr) return err;
  UInt8 byte = 0;
  // Passing over zero bytes also takes the high byte of the version opcode: 00 11 02 FF is read as
  // 0x11, 2 and 0xFF. Data holding only zeros end in kPictBadDataErr.
  do {
    if (stream.ReadData(&byte, 1) != noErr) return kPictBadDataErr;
  } while (byte == 0);
  if (byte != kOpVersion) return kPictBadDataErr;
  if (stream.ReadData(&byte, 1) != noErr) return kPictBadDataErr;
  // Version 1 pictures have one-byte opcodes, which the loop below does not read, so they get an
  // error of their own.
  if (byte == 1) return kPictBadVersionErr;
  if (byte != 2) return kPictBadDataErr;
  if (stream.ReadData(&byte, 1) != noErr || byte != 0xFF) return kPictBadVersionErr;

  while (err == noErr && stream.BytesLeft() > 0) {
    // Opcodes start at even offsets, with a pad byte after odd-sized data: an opcode at 14 with
    // one data byte ends at 17, and the next is read at 18.
    if ((stream.position & 1) != 0) {
      stream.Skip(1);
      if (stream.BytesLeft() == 0) break;
    }
    UInt16 opcode;
    err = stream.ReadUInt16(&opcode);
    if (err != noErr || opcode == kOpEndPic) break;
    err = SkipOpcode(&stream, opcode);
  }
  return err == userCanceledErr ? OSErr(noErr) : err;
}

// ---- byte order ----

void SwappeShort(void* value) {
  // Working on bytes needs no alignment, and a second call restores the value.
  UInt8* p = static_cast<UInt8*>(value);
  const UInt8 t = p[0];
  p[0] = p[1];
  p[1] = t;
}

// Swaps the outer pair, then the inner one: 12 34 56 78 becomes 78 56 34 12.
void SwappeLong(void* value) {
  UInt8* p = static_cast<UInt8*>(value);
  UInt8 t = p[0];
  p[0] = p[3];
  p[3] = t;
  t = p[1];
  p[1] = p[2];
  p[2] = t;
}

// Each field is swapped alone; one SwappeLong over two of them would also exchange top and left.
void SwappeRect(Rect* rect) {
  SwappeShort(&rect->top);
  SwappeShort(&rect->left);
  SwappeShort(&rect->bottom);
  SwappeShort(&rect->right);
}

void SwappePalette(ColorTable* table) {
  SwappeLong(&table->ctSeed);
  SwappeShort(&table->ctFlags);
  SwappeShort(&table->ctSize);
}

// The order of the calls is free, but each field needs the function of its own width.
void SwappePixMap(PixMap* pm) {
  SwappeLong(&pm->baseAddr);
  SwappeShort(&pm->rowBytes);
  SwappeRect(&pm->bounds);
  SwappeShort(&pm->pmVersion);
  SwappeShort(&pm->packType);
  SwappeLong(&pm->packSize);
  SwappeLong(&pm->hRes);
  SwappeLong(&pm->vRes);
  SwappeShort(&pm->pixelType);
  SwappeShort(&pm->pixelSize);
  SwappeShort(&pm->cmpCount);
  SwappeShort(&pm->cmpSize);
  SwappeLong(&pm->pixelFormat);
  SwappeLong(&pm->pmTable);
  SwappeLong(&pm->pmExt);
}
