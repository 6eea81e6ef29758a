// Looking into PICT data without decoding the image: a big-endian byte stream over caller-owned
// bytes, an opcode walk that stops at the first pixel map (or compressed QuickTime image) and the
// three probes built on it, a drawing pass that plays a picture through procedures that only
// note the deepest pixels it holds, the colour-table maker the walk uses, and the memory suites
// the PICT writers allocate through.
//
// The walk reads outside bytes: every length, count and size is checked against the bytes left
// before it is used; damaged or truncated data only end the walk early, and a place the walk
// does not come to keeps the caller's value.
#pragma once

#include "Components.h"
#include "HandleUtils.h"
#include "MacTypes.h"
#include "QuickDraw.h"

// ---- byte stream ----
// A cursor over bytes it does not own (data may be null). Nothing here allocates or frees.
struct BlobStream {
  UInt8* data;
  UInt32 position;  // offset of the next byte
  UInt32 size;
};

// Every reader and writer takes at most the bytes left (none once the position is at or past the
// size) and advances by what it took.
UInt32 ReadFromBlobStream(BlobStream* stream, UInt32 count, void* dest);
UInt32 WriteToBlobStream(BlobStream* stream, UInt32 count, const void* src);
UInt32 TellBlobStream(BlobStream* stream);
void SeekBlobStream(BlobStream* stream, UInt32 position);  // no check: readers see no bytes past the size
// 0..255, or -1 when no byte is left (or the data are null).
short ReadByteFromBlobStream(BlobStream* stream);
// Big-endian. A number whose bytes are not all there answers all ones (0xFFFF, 0xFFFFFFFF); the
// bytes that were there are still taken.
UInt16 ReadMSBFirstShortFromBlobStream(BlobStream* stream);
UInt32 ReadMSBFirstLongFromBlobStream(BlobStream* stream);
void WriteMSBFirstShortToBlobStream(BlobStream* stream, UInt16 value);
void WriteMSBFirstLongToBlobStream(BlobStream* stream, UInt32 value);

// ---- the opcode walk ----
enum {
  kPictWalkColorTable = 0,     // seed and colour table of the first indexed pixel map
  kPictWalkComponentSize = 1,  // component size of the first direct pixel map cut to 8, in place
  kPictWalkQTDepth = 2,        // depth, clut ID and colour table of the first compressed image
};
// Result places; a null place is not written.
struct PictColorTablePlaces {
  SInt32* seed;
  CTabHandle* table;
};
struct PictQTDepthPlaces {
  SInt16* depth;
  SInt16* clutID;
  CTabHandle* table;
};

// places: a PictColorTablePlaces* in mode 0, a PictQTDepthPlaces* in mode 2, unused in mode 1 (may
// be null in every mode).
void HackPICTImage(BlobStream* stream, short mode, void* places);

// data: the first byte of the PICT data proper (after any 512-byte file header); size: the bytes
// that may be read. A place is written only when the walk finds its value; a colour table handed
// out belongs to the caller.
void HackPictGetColorTableInfo(void* data, UInt32 size, SInt32* seed, CTabHandle* table);
void HackPictDirectBitsComponentSize(void* data, UInt32 size);
void HackPictGetQTDepth(void* data, UInt32 size, SInt16* depth, SInt16* clutID, CTabHandle* table);

// ---- the drawing pass ----
// The buffered reader of an importer's PICT data (a non-relocatable block).
struct BufferInfo {
  ComponentInstance importer;
  SInt32 end;         // data offset + data size
  SInt32 bufferSize;  // 1024
  SInt32 first;       // data offset of the first buffered byte
  SInt32 pastLast;    // data offset just past the last buffered byte
  UInt8* buffer;      // null until first use
};
static_assert(sizeof(void*) != 4 || sizeof(BufferInfo) == 24, "BufferInfo");

// The one record of a drawing pass, cleared outside one.
struct PictColorState {
  GWorldPtr offscreen;
  SInt32 depth;       // deepest depth seen (a description depth: 1-32, 33-40 grey); 0 none yet
  CTabHandle table;   // that depth's colour table, held until handed to the caller
  SInt16 error;       // recorded by the hooks
  // The importer form only:
  SInt32 dataOffset;  // of the importer's PICT data
  SInt32 dataSize;
  SInt32 readPosition;  // relative to dataOffset
  BufferInfo* buffer;
};
extern PictColorState gPictColorState;

// count bytes of the importer's data at offset into dest through the buffer (refills never read
// past the end of the data). codecBadDataErr for a null reader, eofErr when offset + count passes
// the end (the bytes that are there are copied, the rest of dest is left), the importer's error
// when a read fails.
OSErr Read_Buffered_Data(BufferInfo* info, void* dest, SInt32 offset, SInt32 count);

// Play the picture into a 1 x 1 world whose procedures draw nothing: *depth gets the deepest
// depth its pixels have (32 as soon as it draws a shape or text; a grey depth counts deeper than
// 32), *table that depth's colour table (null for direct depths; the caller owns it). The
// importer form plays the PICT data of an open graphics importer and starts with 0 and null in
// both places; a read of those data that fails ends the playback and is answered.
OSErr GetPictColorInfo(PicHandle picture, SInt16* depth, CTabHandle* table);
OSErr GetPictColorInfo(ComponentInstance importer, SInt16* depth, CTabHandle* table);

// The procedures of the pass.
void TextHook(short byteCount, const void* textBuf, Point numer, Point denom);
void LineHook(Point newPt);
void RectHook(GrafVerb verb, const Rect* r);
void RRectHook(GrafVerb verb, const Rect* r, short ovalWidth, short ovalHeight);
void OvalHook(GrafVerb verb, const Rect* r);
void ArcHook(GrafVerb verb, const Rect* r, short startAngle, short arcAngle);
void PolyHook(GrafVerb verb, PolyHandle poly);
void RgnHook(GrafVerb verb, RgnHandle rgn);
void BitsHook(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, short mode, RgnHandle maskRgn);
void StdPixHook(PixMapPtr src, const Rect* srcRect, void* matrix, short mode, RgnHandle mask, PixMapPtr matte,
                const Rect* matteRect, short flags);
void GetPicHook(void* dataPtr, short byteCount);
void GetPicHookStd(void* dataPtr, short byteCount);

// A new cleared colour table of count entries (1..32767; null otherwise or when memory fails): a
// fresh seed, flags 0, entry values 0..count-1, entry 0 white, the others black.
CTabHandle NewQTMLColorTable(SInt16 count);

// ---- memory of the PICT writers ----
extern const MacPtrMemSuite* gPictHacksPtrMemSuite;
extern const MacHandleMemSuite* gPictHacksHandleMemSuite;
