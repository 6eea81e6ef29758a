// The PICT opcode walk and its probes, over a big-endian byte stream.

#include "PictProbes.h"

#include <string.h>

#include "BigEndian.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "ScopeGuards.h"

const MacPtrMemSuite* gPictHacksPtrMemSuite = &gMacPtrMemSuite;
const MacHandleMemSuite* gPictHacksHandleMemSuite = &gMacHandleMemSuite;

// ---- byte stream ----

namespace {

UInt32 BytesLeft(const BlobStream* stream) {
  if (stream->data == nullptr || stream->position >= stream->size) return 0;
  return stream->size - stream->position;
}

}  // namespace

UInt32 ReadFromBlobStream(BlobStream* stream, UInt32 count, void* dest) {
  const UInt32 n = count < BytesLeft(stream) ? count : BytesLeft(stream);
  if (n == 0) return 0;
  memcpy(dest, stream->data + stream->position, n);
  stream->position += n;
  return n;
}

UInt32 WriteToBlobStream(BlobStream* stream, UInt32 count, const void* src) {
  const UInt32 n = count < BytesLeft(stream) ? count : BytesLeft(stream);
  if (n == 0) return 0;
  memcpy(stream->data + stream->position, src, n);
  stream->position += n;
  return n;
}

UInt32 TellBlobStream(BlobStream* stream) { return stream->position; }

void SeekBlobStream(BlobStream* stream, UInt32 position) { stream->position = position; }

short ReadByteFromBlobStream(BlobStream* stream) {
  UInt8 byte = 0;
  return ReadFromBlobStream(stream, 1, &byte) == 1 ? short(byte) : short(-1);
}

UInt16 ReadMSBFirstShortFromBlobStream(BlobStream* stream) {
  UInt8 bytes[2];
  return ReadFromBlobStream(stream, 2, bytes) == 2 ? GetBigEndian16(bytes) : UInt16(0xFFFF);
}

UInt32 ReadMSBFirstLongFromBlobStream(BlobStream* stream) {
  UInt8 bytes[4];
  return ReadFromBlobStream(stream, 4, bytes) == 4 ? GetBigEndian32(bytes) : UInt32(0xFFFFFFFF);
}

void WriteMSBFirstShortToBlobStream(BlobStream* stream, UInt16 value) {
  UInt8 bytes[2];
  PutBigEndian16(bytes, value);
  WriteToBlobStream(stream, 2, bytes);
}

void WriteMSBFirstLongToBlobStream(BlobStream* stream, UInt32 value) {
  UInt8 bytes[4];
  PutBigEndian32(bytes, value);
  WriteToBlobStream(stream, 4, bytes);
}

// ---- colour tables ----

CTabHandle NewQTMLColorTable(SInt16 count) {
  if (count < 1) return nullptr;
  Handle h = NewHandleClear(Size(sizeof(ColorTable) - sizeof(ColorSpec) + count * sizeof(ColorSpec)));
  if (h == nullptr) return nullptr;
  CTabHandle table = reinterpret_cast<CTabHandle>(h);
  ColorTable* t = *table;
  t->ctSeed = SInt32(GetCTSeed());
  t->ctFlags = 0;
  t->ctSize = SInt16(count - 1);
  for (SInt16 i = 0; i < count; ++i) t->ctTable[i].value = i;
  t->ctTable[0].rgb.red = t->ctTable[0].rgb.green = t->ctTable[0].rgb.blue = 0xFFFF;
  return table;
}

// ---- the opcode walk ----

namespace {

// Data lengths of the one-byte opcodes 0x00..0xA1. 0: no data, or data read by the opcode's own
// rule in the walk; -1: reserved, a 16-bit length precedes the data.
const SInt32 codes[0xA2] = {
    // 0x00: NOP, clip, background pattern, text font, face, mode, space extra, pen size
    0, 0, 8, 2, 1, 2, 4, 4,
    // 0x08: pen mode, pen pattern, fill pattern, oval size, origin, text size, fore, back colour
    2, 8, 8, 4, 4, 2, 4, 4,
    // 0x10: text ratio, version, three pixel patterns, pen fraction, char extra, reserved
    8, 1, 0, 0, 0, 2, 2, 0,
    // 0x18: reserved, RGB fore and back colours, hilite mode and colour, default hilite, op colour
    0, 0, 6, 6, 0, 6, 0, 6,
    // 0x20: line, line from, short line, short line from, reserved
    8, 4, 6, 2, -1, -1, -1, -1,
    // 0x28: the four texts, font name, line justify, glyph state, reserved
    0, 0, 0, 0, -1, -1, -1, -1,
    // 0x30: rectangles; 0x38: the same rectangle
    8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x40: rounded rectangles; 0x48: the same
    8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x50: ovals; 0x58: the same
    8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x60: arcs (rectangle and two angles); 0x68: the same rectangle, two angles
    12, 12, 12, 12, 12, 12, 12, 12, 4, 4, 4, 4, 4, 4, 4, 4,
    // 0x70: polygons; 0x78: the same
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x80: regions; 0x88: the same
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x90: bits rect and region, reserved; 0x98: packed bits, direct bits, reserved
    0, 0, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1,
    // 0xA0: short comment, long comment
    2, 0,
};
static_assert(sizeof(codes) / sizeof(codes[0]) == 162, "one length a one-byte opcode");

enum : UInt16 {
  kOpClip = 0x0001,
  kOpVersion = 0x0011,
  kOpBitsRect = 0x0090,
  kOpBitsRgn = 0x0091,
  kOpPackBitsRect = 0x0098,
  kOpPackBitsRgn = 0x0099,
  kOpDirectBitsRect = 0x009A,
  kOpDirectBitsRgn = 0x009B,
  kOpLongComment = 0x00A1,
  kOpEndPic = 0x00FF,
  kOpCompressedQuickTime = 0x8200,
};

constexpr UInt32 kPixMapFieldsSize = 36;       // version .. reserved
constexpr UInt32 kImageDescriptionHead = 86;   // the fixed part of an image description
constexpr UInt32 kQuickTimeImageHeader = 72;   // length .. mask size of opcode 0x8200

// Moves on by count bytes; false (position unchanged) when that passes the end.
bool Skip(BlobStream* stream, UInt64 count) {
  if (count > BytesLeft(stream)) return false;
  stream->position += UInt32(count);
  return true;
}

// A self-counting 16-bit size, then the rest (regions and polygons).
bool SkipSized(BlobStream* stream) {
  if (BytesLeft(stream) < 2) return false;
  const UInt16 size = ReadMSBFirstShortFromBlobStream(stream);
  return size >= 2 && Skip(stream, size - 2U);
}

// count bytes of fixed data, a count byte, then that many bytes (texts).
bool SkipText(BlobStream* stream, UInt32 fixed) {
  if (!Skip(stream, fixed)) return false;
  const short count = ReadByteFromBlobStream(stream);
  return count >= 0 && Skip(stream, UInt32(count));
}

// A colour table in PICT form: seed, flags, size, then size + 1 entries of 8 bytes.
bool SkipColorTable(BlobStream* stream) {
  if (!Skip(stream, 6) || BytesLeft(stream) < 2) return false;
  const UInt16 size = ReadMSBFirstShortFromBlobStream(stream);
  return Skip(stream, (UInt64(size) + 1) * 8);
}

// A pixel pattern: type, 1-bit pattern, and for a full pixel pattern its pixel map, colour table
// and pixels; for a dithered one its RGB colour.
bool SkipPixPat(BlobStream* stream) {
  if (BytesLeft(stream) < 10) return false;
  const UInt16 type = ReadMSBFirstShortFromBlobStream(stream);
  Skip(stream, 8);
  if (type == 2) return Skip(stream, 6);
  if (type != 1) return true;
  if (BytesLeft(stream) < 46) return false;
  const UInt16 rowBytes = ReadMSBFirstShortFromBlobStream(stream) & 0x7FFF;
  const SInt16 top = SInt16(ReadMSBFirstShortFromBlobStream(stream));
  ReadMSBFirstShortFromBlobStream(stream);
  const SInt16 bottom = SInt16(ReadMSBFirstShortFromBlobStream(stream));
  ReadMSBFirstShortFromBlobStream(stream);
  Skip(stream, kPixMapFieldsSize);
  if (!SkipColorTable(stream)) return false;
  const SInt32 rows = SInt32(bottom) - top;
  if (rows < 0) return false;
  if (rowBytes < 8) return Skip(stream, UInt64(rows) * rowBytes);
  for (SInt32 row = 0; row < rows; ++row) {
    UInt32 count;
    if (rowBytes > 250) {
      if (BytesLeft(stream) < 2) return false;
      count = ReadMSBFirstShortFromBlobStream(stream);
    } else {
      const short byte = ReadByteFromBlobStream(stream);
      if (byte < 0) return false;
      count = UInt32(byte);
    }
    if (!Skip(stream, count)) return false;
  }
  return true;
}

// Moves over the data of an opcode that is neither a bits opcode nor 0x8200; false when the data
// pass the end of the picture.
bool SkipOpcodeData(BlobStream* stream, UInt16 opcode) {
  if (opcode == kOpClip || (opcode >= 0x80 && opcode <= 0x87) || (opcode >= 0x70 && opcode <= 0x77))
    return SkipSized(stream);
  if (opcode >= 0x12 && opcode <= 0x14) return SkipPixPat(stream);
  if (opcode == 0x28) return SkipText(stream, 4);
  if (opcode == 0x29 || opcode == 0x2A) return SkipText(stream, 1);
  if (opcode == 0x2B) return SkipText(stream, 2);
  if (opcode == kOpLongComment) {
    if (!Skip(stream, 2) || BytesLeft(stream) < 2) return false;
    return Skip(stream, ReadMSBFirstShortFromBlobStream(stream));
  }
  if ((opcode < 0xA2 && codes[opcode] == -1) || (opcode >= 0xA2 && opcode <= 0xAF)) {
    if (BytesLeft(stream) < 2) return false;
    return Skip(stream, ReadMSBFirstShortFromBlobStream(stream));
  }
  if (opcode < 0xA2) return Skip(stream, UInt32(codes[opcode]));
  if (opcode <= 0xCF || (opcode >= 0x8000 && opcode <= 0x80FF)) return true;
  if (opcode <= 0xFE || opcode >= 0x8100) {
    if (BytesLeft(stream) < 4) return false;
    return Skip(stream, ReadMSBFirstLongFromBlobStream(stream));
  }
  return Skip(stream, 2U * (opcode >> 8));  // 0x0100..0x7FFF
}

// The colour table of an indexed pixel map, built from count entries of the data.
CTabHandle ReadColorTableEntries(BlobStream* stream, UInt16 flags, UInt32 count) {
  if (count > 0x7FFF || UInt64(count) * 8 > BytesLeft(stream)) return nullptr;
  CTabHandle table = NewQTMLColorTable(SInt16(count));
  if (table == nullptr) return nullptr;
  SQTMLHandleLocker locker(reinterpret_cast<Handle>(table));
  ColorSpec* entries = (**table).ctTable;
  for (UInt32 i = 0; i < count; ++i) {
    const UInt16 value = ReadMSBFirstShortFromBlobStream(stream);
    entries[i].value = SInt16((flags & 0x8000) != 0 ? i : value % count);
    entries[i].rgb.red = ReadMSBFirstShortFromBlobStream(stream);
    entries[i].rgb.green = ReadMSBFirstShortFromBlobStream(stream);
    entries[i].rgb.blue = ReadMSBFirstShortFromBlobStream(stream);
  }
  return table;
}

// A bits opcode: the pixel map's header, and what the mode looks for in it.
void ExamineBits(BlobStream* stream, UInt16 opcode, short mode, void* places) {
  const bool direct = opcode == kOpDirectBitsRect || opcode == kOpDirectBitsRgn;
  if (direct && !Skip(stream, 4)) return;  // base address field
  if (BytesLeft(stream) < 10 + kPixMapFieldsSize) return;
  const UInt16 rowBytes = ReadMSBFirstShortFromBlobStream(stream);
  Skip(stream, 8);  // bounds
  if (!direct && (rowBytes & 0x8000) == 0) return;  // a 1-bit bitmap

  const UInt32 fieldsStart = TellBlobStream(stream);
  const UInt16 version = ReadMSBFirstShortFromBlobStream(stream);
  const UInt16 packType = ReadMSBFirstShortFromBlobStream(stream);
  const UInt32 packSize = ReadMSBFirstLongFromBlobStream(stream);
  const UInt32 hRes = ReadMSBFirstLongFromBlobStream(stream);
  const UInt32 vRes = ReadMSBFirstLongFromBlobStream(stream);
  const UInt16 pixelType = ReadMSBFirstShortFromBlobStream(stream);
  const UInt16 pixelSize = ReadMSBFirstShortFromBlobStream(stream);
  const UInt16 cmpCount = ReadMSBFirstShortFromBlobStream(stream);
  const UInt16 cmpSize = ReadMSBFirstShortFromBlobStream(stream);
  const UInt32 planeBytes = ReadMSBFirstLongFromBlobStream(stream);
  const UInt32 table = ReadMSBFirstLongFromBlobStream(stream);
  const UInt32 reserved = ReadMSBFirstLongFromBlobStream(stream);

  if (mode == kPictWalkComponentSize && cmpSize > 8 &&
      (pixelSize == 32 || (pixelSize == 24 && (cmpCount == 3 || cmpCount == 4)))) {
    SeekBlobStream(stream, fieldsStart);
    WriteMSBFirstShortToBlobStream(stream, version);
    WriteMSBFirstShortToBlobStream(stream, packType);
    WriteMSBFirstLongToBlobStream(stream, packSize);
    WriteMSBFirstLongToBlobStream(stream, hRes);
    WriteMSBFirstLongToBlobStream(stream, vRes);
    WriteMSBFirstShortToBlobStream(stream, pixelType);
    WriteMSBFirstShortToBlobStream(stream, pixelSize);
    WriteMSBFirstShortToBlobStream(stream, cmpCount);
    WriteMSBFirstShortToBlobStream(stream, 8);
    WriteMSBFirstLongToBlobStream(stream, planeBytes);
    WriteMSBFirstLongToBlobStream(stream, table);
    WriteMSBFirstLongToBlobStream(stream, reserved);
  }
  if (direct) return;

  if (BytesLeft(stream) < 8) return;
  const UInt32 seed = ReadMSBFirstLongFromBlobStream(stream);
  auto* tablePlaces = static_cast<PictColorTablePlaces*>(places);
  if (mode == kPictWalkColorTable && tablePlaces != nullptr && tablePlaces->seed != nullptr)
    *tablePlaces->seed = SInt32(seed);
  const UInt16 flags = ReadMSBFirstShortFromBlobStream(stream);
  const UInt32 count = UInt32(ReadMSBFirstShortFromBlobStream(stream)) + 1;
  if (mode != kPictWalkColorTable || tablePlaces == nullptr || tablePlaces->table == nullptr) return;
  CTabHandle colors = ReadColorTableEntries(stream, flags, count);
  if (colors != nullptr) *tablePlaces->table = colors;
}

// The colour table that travels inside an image description (clut ID 0): the description, as much
// of it as the data hold, goes into a handle whose head is made the record in the machine's byte
// order, and QuickTime reads the table from it.
CTabHandle DescriptionColorTable(const UInt8* description, UInt32 size, UInt32 held) {
  if (size < kImageDescriptionHead) return nullptr;
  // Bytes the data do not hold are not allocated nor read.
  const UInt32 kept = held < size ? held : size;
  Handle h = NewHandleClear(Size(kept));
  if (h == nullptr) return nullptr;
  memcpy(*h, description, kept);
  BlobStream head = {const_cast<UInt8*>(description), 0, kImageDescriptionHead};
  ImageDescription& d = **reinterpret_cast<ImageDescriptionHandle>(h);
  d.idSize = SInt32(ReadMSBFirstLongFromBlobStream(&head));
  d.cType = ReadMSBFirstLongFromBlobStream(&head);
  d.resvd1 = SInt32(ReadMSBFirstLongFromBlobStream(&head));
  d.resvd2 = SInt16(ReadMSBFirstShortFromBlobStream(&head));
  d.dataRefIndex = SInt16(ReadMSBFirstShortFromBlobStream(&head));
  d.version = SInt16(ReadMSBFirstShortFromBlobStream(&head));
  d.revisionLevel = SInt16(ReadMSBFirstShortFromBlobStream(&head));
  d.vendor = SInt32(ReadMSBFirstLongFromBlobStream(&head));
  d.temporalQuality = ReadMSBFirstLongFromBlobStream(&head);
  d.spatialQuality = ReadMSBFirstLongFromBlobStream(&head);
  d.width = SInt16(ReadMSBFirstShortFromBlobStream(&head));
  d.height = SInt16(ReadMSBFirstShortFromBlobStream(&head));
  d.hRes = Fixed(ReadMSBFirstLongFromBlobStream(&head));
  d.vRes = Fixed(ReadMSBFirstLongFromBlobStream(&head));
  d.dataSize = SInt32(ReadMSBFirstLongFromBlobStream(&head));
  d.frameCount = SInt16(ReadMSBFirstShortFromBlobStream(&head));
  ReadFromBlobStream(&head, sizeof d.name, d.name);
  d.depth = SInt16(ReadMSBFirstShortFromBlobStream(&head));
  d.clutID = 0;
  CTabHandle table = nullptr;
  if (GetImageDescriptionCTable(reinterpret_cast<ImageDescriptionHandle>(h), &table) != noErr) table = nullptr;
  DisposeHandle(h);
  return table;
}

// Opcode 0x8200: the image description of the compressed image.
void ExamineQuickTimeImage(BlobStream* stream, PictQTDepthPlaces* places) {
  if (BytesLeft(stream) < kQuickTimeImageHeader) return;
  Skip(stream, 4 + 2 + 36);  // data length, version, matrix
  const SInt32 matteSize = SInt32(ReadMSBFirstLongFromBlobStream(stream));
  Skip(stream, 8 + 2 + 8 + 4);  // matte rectangle, mode, source rectangle, accuracy
  const SInt32 maskSize = SInt32(ReadMSBFirstLongFromBlobStream(stream));
  if (matteSize < 0 || maskSize < 0) return;
  if (!Skip(stream, UInt64(matteSize) + UInt64(maskSize))) return;
  const UInt32 left = BytesLeft(stream);
  if (left < kImageDescriptionHead) return;
  const UInt8* description = stream->data + stream->position;
  const UInt32 idSize = GetBigEndian32(description);
  const SInt16 depth = SInt16(GetBigEndian16(description + 82));
  const SInt16 clutID = SInt16(GetBigEndian16(description + 84));
  if (places->depth != nullptr) *places->depth = depth;
  if (places->clutID != nullptr) *places->clutID = clutID;
  if (places->table == nullptr || clutID != 0) return;
  CTabHandle table = DescriptionColorTable(description, idSize, left);
  if (table != nullptr) *places->table = table;
}

}  // namespace

void HackPICTImage(BlobStream* stream, short mode, void* places) {
  if (stream == nullptr || stream->data == nullptr) return;
  // Picture size and frame.
  if (!Skip(stream, 10)) return;
  short byte;
  do {
    byte = ReadByteFromBlobStream(stream);
  } while (byte == 0);
  if (byte != kOpVersion) return;
  const short version = ReadByteFromBlobStream(stream);
  bool version2;
  if (version == 2) {
    if (ReadByteFromBlobStream(stream) != 0xFF) return;
    version2 = true;
  } else if (version == 1) {
    version2 = false;
  } else {
    return;
  }

  while (TellBlobStream(stream) < stream->size) {
    UInt16 opcode;
    if (version2) {
      if ((TellBlobStream(stream) & 1) != 0) Skip(stream, 1);
      opcode = ReadMSBFirstShortFromBlobStream(stream);
    } else {
      const short b = ReadByteFromBlobStream(stream);
      opcode = b < 0 ? UInt16(0xFFFF) : UInt16(b);
    }
    if (opcode == kOpEndPic || opcode == 0xFFFF) return;
    switch (opcode) {
      case kOpBitsRect:
      case kOpBitsRgn:
      case kOpPackBitsRect:
      case kOpPackBitsRgn:
      case kOpDirectBitsRect:
      case kOpDirectBitsRgn:
        ExamineBits(stream, opcode, mode, places);
        return;
      case kOpCompressedQuickTime:
        if (mode == kPictWalkQTDepth && places != nullptr)
          ExamineQuickTimeImage(stream, static_cast<PictQTDepthPlaces*>(places));
        return;
      default:
        if (!SkipOpcodeData(stream, opcode)) return;
    }
  }
}

void HackPictGetColorTableInfo(void* data, UInt32 size, SInt32* seed, CTabHandle* table) {
  BlobStream stream = {static_cast<UInt8*>(data), 0, size};
  PictColorTablePlaces places = {seed, table};
  HackPICTImage(&stream, kPictWalkColorTable, &places);
}

void HackPictDirectBitsComponentSize(void* data, UInt32 size) {
  BlobStream stream = {static_cast<UInt8*>(data), 0, size};
  HackPICTImage(&stream, kPictWalkComponentSize, nullptr);
}

void HackPictGetQTDepth(void* data, UInt32 size, SInt16* depth, SInt16* clutID, CTabHandle* table) {
  BlobStream stream = {static_cast<UInt8*>(data), 0, size};
  PictQTDepthPlaces places = {depth, clutID, table};
  HackPICTImage(&stream, kPictWalkQTDepth, &places);
}
