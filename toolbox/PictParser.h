// A table-driven reader of version 2 PICT data in memory, walking opcode by opcode up to the first
// pixel map, over a big-endian byte reader; and the byte-order functions that turn QuickDraw
// records into the big-endian order of PICT data.
//
// The reader checks every length and count against the bytes left before using it: damaged data
// answer an error (eofErr for data that end early, -80 for negative lengths), never more.
#pragma once

#include <array>

#include "MacTypes.h"
#include "QuickDraw.h"

enum {
  kPictBadDataErr = -8969,     // not PICT data, or data the walk cannot make sense of
  kPictBadVersionErr = -8970,  // a version 1 picture, or a version 2 header that is not one
  kPictNegativeSkipErr = -80,  // a negative length
};

// A cursor over bytes it does not own. The members that answer an OSErr write through their
// pointer only on success, and leave the position where it was on failure.
struct DataStream {
  const UInt8* data;
  UInt32 position;
  UInt32 size;

  UInt32 BytesLeft() const;

  // eofErr when fewer than count bytes are left (also with null data); a null dest only advances.
  OSErr ReadData(void* dest, UInt32 count);
  OSErr ReadUInt16(UInt16* value);
  OSErr ReadSInt16(SInt16* value);
  OSErr ReadUInt32(UInt32* value);
  OSErr ReadSInt32(SInt32* value);
  OSErr ReadRect(Rect* rect);  // top, left, bottom, right
  OSErr ReadPoint(Point* point);  // vertical, horizontal
  OSErr ReadRGBColor(RGBColor* color);
  // Seed, flags, size, then size + 1 entries of value and colour, read into a new handle (memFullErr
  // when it cannot be made); a copy goes to *table when table is not null.
  OSErr ReadColorTable(CTabHandle* table);
  // The 46 bytes of a pixel map from its row bytes on; base address, table and extension are null.
  OSErr ReadPixMapNoBaseAddr(PixMap* pixMap);
  // Moves on by count bytes: eofErr past the end, kPictNegativeSkipErr for a negative count.
  OSErr Skip(SInt64 count);

  // Value forms: they take what is left.
  // Copies at most count bytes and answers how many (0 with null data).
  UInt32 ReadData(UInt32 count, void* dest);
  // 0xFFFF when nothing was read; a missing second byte reads as 0.
  UInt16 ReadUInt16();
  SInt16 ReadSInt16();
  // 0xFFFFFFFF when nothing was read; missing later bytes read as 0.
  UInt32 ReadUInt32();
  Rect ReadRect();
};

struct PictOpDef;
typedef OSErr (*PictOpReader)(const PictOpDef* def, DataStream* stream, void* context);

enum {
  kPictLengthByReader = -1,  // the reader decides
  kPictLength16 = -2,        // a 16-bit length precedes the data
  kPictLength32 = -3,        // a 32-bit length precedes the data
  kPictUndefinedOp = -4,     // reserved opcode without data
};

struct PictOpDef {
  UInt32 opcode;
  const char* name;
  SInt32 length;  // 0 or more: the data's length; else one of the codes above
  PictOpReader reader;
};

// The one-byte opcodes 0x00..0xDF, then 0xF0..0xFF.
constexpr int kLowPictOpcodeCount = 240;
extern const std::array<PictOpDef, kLowPictOpcodeCount> gLowPictOpcodes;
// The record of a one-byte opcode (null for 0xE0..0xEF, which have none).
const PictOpDef* FindLowPictOpcode(UInt16 opcode);

// kPictBadDataErr / kPictBadVersionErr for a bad header, eofErr for data that end early,
// kPictNegativeSkipErr for a negative length, memFullErr when a colour table cannot be made;
// 0 at the end of the data, at the end-of-picture opcode or at the first pixel map.
OSErr ParsePict(const void* data, UInt32 size);

// Opcode readers (context is not used).
OSErr SkipRegion(const PictOpDef* def, DataStream* stream, void* context);
OSErr SkipPolygon(const PictOpDef* def, DataStream* stream, void* context);
OSErr SkipLongText(const PictOpDef* def, DataStream* stream, void* context);
OSErr SkipDHText(const PictOpDef* def, DataStream* stream, void* context);
OSErr SkipDVText(const PictOpDef* def, DataStream* stream, void* context);
OSErr SkipDHDVText(const PictOpDef* def, DataStream* stream, void* context);
OSErr SkipLongComment(const PictOpDef* def, DataStream* stream, void* context);
OSErr SkipPattern(const PictOpDef* def, DataStream* stream, void* context);
// A pixel map ends the walk (userCanceledErr, which ParsePict answers as 0); a 1-bit bitmap is
// passed over with its pixels (0).
OSErr ReadBitsRect(const PictOpDef* def, DataStream* stream, void* context);
OSErr ReadBitsRgn(const PictOpDef* def, DataStream* stream, void* context);
OSErr ReadPackBitsRect(const PictOpDef* def, DataStream* stream, void* context);
OSErr ReadPackBitsRgn(const PictOpDef* def, DataStream* stream, void* context);
OSErr ReadDirectBitsRect(const PictOpDef* def, DataStream* stream, void* context);
OSErr ReadDirectBitsRgn(const PictOpDef* def, DataStream* stream, void* context);

// ---- byte order ----
// Each reverses the bytes of every field by the field's own width.
void SwappeShort(void* value);
void SwappeLong(void* value);
void SwappeRect(Rect* rect);
void SwappePalette(ColorTable* table);  // seed, flags and size only
void SwappePixMap(PixMap* pixMap);
