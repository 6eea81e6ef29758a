// Complete version 2 PICT data made from a pixel map without QuickDraw's picture recording: an
// indexed pixel map becomes a BitsRect or PackBitsRect picture, a 16-bit or 24/32-bit one a
// DirectBitsRect picture. The pixels are read from the pixel map's base address and row bytes
// (lock a graphics world's pixels first). Memory comes from the PICT memory suites.
//
// Picture layout (big-endian): size word (low 16 bits of the length), frame = bounds, version 2
// opcode, header opcode 0x0C00 (version -2, the pixel map's resolutions, bounds), default
// highlight, a rectangular clip of the bounds, the bits opcode with its pixel map (and colour
// table), source and destination rectangles = bounds, mode srcCopy, the pixel rows, the end
// opcode. The handle holds six zero bytes after that, room for a host picture trailer.
#pragma once

#include "MacTypes.h"
#include "PictureBridge.h"
#include "QuickDraw.h"

enum : UInt8 { kPictBitsRectOp = 0x90, kPictPackBitsRectOp = 0x98, kPictDirectBitsRectOp = 0x9A };

// paramErr for a null handle or pixel map, a pixel size other than 1, 2, 4, 8, 16, 24, 32, empty
// bounds or no pixels; memFullErr (or the suite's error) when memory runs out. The out place is
// untouched on failure; a handle already there is resized and reused. The caller owns the picture.
// Indexed depths: BitsRect when the picture's rows hold 8 bytes or fewer, else PackBitsRect (the
// pack flag is not used); the pixel map must have a colour table. 16 bits: unpacked rows.
// 24 and 32 bits: 32-bit pixels of 3 components, packed by component planes when pack is set.
OSErr PixMapToPicture(PixMapHandle pixMap, PicHandle* picture, SInt16 pack);
OSErr IndexedPixMapToPicture(PixMapHandle pixMap, PicHandle* picture, SInt16 pack);
OSErr PixMap16BitToPicture(PixMapHandle pixMap, PicHandle* picture, SInt16 pack);
OSErr PixMap3X8BitToPicture(PixMapHandle pixMap, PicHandle* picture, SInt16 pack);

// Builds the picture around pixel rows already in PICT form. colorTable (indexed opcodes only) is
// a ColorTable in the machine's order of colorTableSize = 8 + 8 x entries bytes; its entries are
// written with values equal to their index. pixMap is the pixel map as written
// (UsualPixMapForPicture, adjusted).
OSErr CreatePicture(PicHandle* picture, UInt8 opcode, Handle pixelData, UInt32 pixelDataSize,
                    const void* colorTable, UInt32 colorTableSize, const PixMap* pixMap);

// The pixel map as written into a picture: base address 0x000000FF, row bytes a multiple of 4
// (without the pixel-map flag), bounds, resolutions, pixel type and size, component count and
// size of the pixel map; everything else 0.
void UsualPixMapForPicture(PixMap* out, PixMapHandle pixMap);
