// QuickDraw stand-in, offscreen graphics worlds: a GWorld is a port (a CGrafPtr that SetPort,
// SetGWorld and every port accessor take) with a pixel map, real pixels and a device of its own.
//
// Modelled for real:
// - Depths 1, 2, 4 and 8 (indexed: a colour table of 2^depth entries, a copy of the caller's or
//   the standard one of the depth) and 16 and 32 (direct: 5 and 8 bits a component, no table).
//   Depth 0 takes the main screen's, 32. Other depths answer cDepthErr (-157).
// - Rows of (width x depth + 31) / 32 x 4 bytes. The pixel map's rowBytes field holds them with
//   the pixel-map flag 0x8000 (the low 14 bits only, for rows longer than 0x3FFF bytes);
//   GetPixRowBytes and QDGetPixMapRowBytes answer the whole row length.
// - The pixels are a Memory Manager handle (bytes of new pixels are not set: draw or erase
//   first) whose lock and purge bits are the pixels state: pixelsLocked 0x80, pixelsPurgeable
//   0x40. LockPixels answers false once the pixels are purged (TLMem_PurgeAll); UpdateGWorld
//   makes them again. baseAddr is brought up to date by LockPixels and UpdateGWorld; read the
//   address with GetPixBaseAddr.
// - The world's port rectangle and pixel-map bounds are the bounds given; local coordinates are
//   the bounds' and the top left pixel is global (0, 0).
// - Its device (GetGWorldDevice) is made with it, except with noNewDevice, where it is the device
//   given (or the main one). SetGWorld(world, null) makes that device current.
// - NewGWorldFromPtr wraps the caller's pixels (never purged, never freed here).
// - Ports that are not graphics worlds (windows, the screen port) answer the main screen's pixel
//   map, which has no pixels: nothing is drawn on the screen. Every port is a colour port.
//
// Failures set QDError: paramErr for missing or empty arguments, cDepthErr, memFullErr.
#pragma once
#include "MacMemory.h"
#include "MacTypes.h"
#include "QuickDraw.h"

typedef UInt32 GWorldFlags;
typedef SInt16 QDErr;

enum {
  // NewGWorld flags
  pixPurge = 1L << 0,
  noNewDevice = 1L << 1,
  useTempMem = 1L << 2,  // one heap here: accepted, no effect
  keepLocal = 1L << 3,   // accepted, no effect
  // pixels state
  pixelsPurgeable = 1L << 6,
  pixelsLocked = 1L << 7,
  // UpdateGWorld results
  mapPix = 1L << 16,       // the colour table changed
  newDepth = 1L << 17,     // the depth changed
  newRowBytes = 1L << 19,  // the row length changed
  reallocPix = 1L << 20,   // the pixels were made again
  // UpdateGWorld requests
  clipPix = 1L << 28,     // keep the pixels of the old bounds that the new bounds still hold
  stretchPix = 1L << 29,  // scale the old pixels into the new bounds
  ditherPix = 1L << 30,   // accepted, no effect
  gwFlagErr = 1UL << 31,  // UpdateGWorld failed: see QDError
};

enum { cDepthErr = -157 };

// Pixel formats of NewGWorldFromPtr: the classic depths are their own codes.
enum {
  k1MonochromePixelFormat = 1,
  k2IndexedPixelFormat = 2,
  k4IndexedPixelFormat = 4,
  k8IndexedPixelFormat = 8,
  k16BE555PixelFormat = 16,
  k32ARGBPixelFormat = 32,
};

// *offscreenGWorld is null after a failure.
TL_API QDErr NewGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect, CTabHandle cTable,
                       GDHandle aGDevice, GWorldFlags flags);
// The caller's pixels: rowBytes at least the bytes of a row's pixels (no rounding asked for);
// the buffer outlives the world.
TL_API QDErr NewGWorldFromPtr(GWorldPtr* offscreenGWorld, UInt32 pixelFormat, const Rect* boundsRect,
                              CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags, Ptr newBuffer,
                              SInt32 rowBytes);
// A null or unknown world is ignored. A current world stops being current (the screen port and
// the main device take its place).
TL_API void DisposeGWorld(GWorldPtr offscreenGWorld);
// New depth (0: the main screen's), bounds or colour table (null: keep the world's, or the
// standard one of a new indexed depth). Pixels are made again when they were purged or their size
// changes; their bytes are kept (clipPix, or no request) or scaled (stretchPix) when the depth stays
// the same. A failure leaves the world as it was and answers gwFlagErr.
TL_API GWorldFlags UpdateGWorld(GWorldPtr* offscreenGWorld, short pixelDepth, const Rect* boundsRect,
                                CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);

TL_API PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld);
TL_API PixMapHandle GetPortPixMap(CGrafPtr port);
TL_API GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld);
TL_API Boolean IsPortColor(CGrafPtr port);

TL_API Boolean LockPixels(PixMapHandle pm);
TL_API void UnlockPixels(PixMapHandle pm);
TL_API GWorldFlags GetPixelsState(PixMapHandle pm);
TL_API void SetPixelsState(PixMapHandle pm, GWorldFlags state);
TL_API void AllowPurgePixels(PixMapHandle pm);
TL_API void NoPurgePixels(PixMapHandle pm);

// Null for purged pixels.
TL_API Ptr GetPixBaseAddr(PixMapHandle pm);
// The whole row length, without the flag bits.
TL_API long GetPixRowBytes(PixMapHandle pm);
TL_API long QDGetPixMapRowBytes(PixMapHandle pm);
TL_API short GetPixDepth(PixMapHandle pm);
TL_API Rect* GetPixBounds(PixMapHandle pm, Rect* bounds);
