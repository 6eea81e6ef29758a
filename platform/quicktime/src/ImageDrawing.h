// Inside the Image Compression Manager: pixels the stand-in holds, seen by QuickDraw as graphics
// worlds, and the drawing of an image into a destination pixel map through a matrix, a transfer
// mode and a mask. CopyBits does the copying, the scaling and the depth conversion; this code
// adds the matrices CopyBits cannot express (through the inverse mapping, nearest pixel) and the
// alpha modes (arithmetic on 32-bit pixels CopyBits has fetched).
#pragma once
#include <vector>

#include "ImageCompression.h"

namespace tlqt {

// A port and device current for a scope; the ones current before come back at its end.
class SGWorldSetter {
 public:
  SGWorldSetter(CGrafPtr port, GDHandle device) {
    GetGWorld(&fPort, &fDevice);
    SetGWorld(port, device);
  }
  ~SGWorldSetter() { SetGWorld(fPort, fDevice); }
  SGWorldSetter(const SGWorldSetter&) = delete;
  SGWorldSetter& operator=(const SGWorldSetter&) = delete;

 private:
  CGrafPtr fPort = nullptr;
  GDHandle fDevice = nullptr;
};

// Pixels as a graphics world: 32-bit A R G B pixels held here, or pixels held elsewhere.
class CPixelWorld {
 public:
  CPixelWorld() = default;
  ~CPixelWorld();
  CPixelWorld(const CPixelWorld&) = delete;
  CPixelWorld& operator=(const CPixelWorld&) = delete;

  // Pixels held here, bounds (0, 0, height, width), rows of (width x depth + 31) / 32 x 4 bytes,
  // of a classic depth with the colour table of an indexed one (null: the standard table of the
  // depth). Without a table, the world and its bytes are kept when it already has that size and
  // depth (so a sequence decodes every frame into the same pixels). The bytes of new pixels are
  // not set.
  OSErr Make(long width, long height, short depth, CTabHandle table);
  OSErr MakeARGB(long width, long height) { return Make(width, height, 32, nullptr); }
  // 32-bit A R G B pixels of 4 x width bytes a row, taken over from the vector.
  OSErr Adopt(std::vector<UInt8>* pixels, long width, long height);
  // Pixels at base (not copied; they must outlive the world or its next Make or Wrap): a
  // classic depth (1, 2, 4, 8, 16, 32) with the colour table of an indexed one.
  OSErr Wrap(const UInt8* base, long rowBytes, long width, long height, short depth, CTabHandle table);
  // Disposes of the world (and the pixels held here).
  void Clear();

  PixMapHandle PixMap() const;
  GWorldPtr World() const { return fWorld; }
  UInt8* Base() const { return fBase; }
  long RowBytes() const { return fRowBytes; }
  long Width() const { return fWidth; }
  long Height() const { return fHeight; }
  short Depth() const { return fDepth; }

 private:
  std::vector<UInt8> fOwned;
  GWorldPtr fWorld = nullptr;
  UInt8* fBase = nullptr;
  long fRowBytes = 0;
  long fWidth = 0;
  long fHeight = 0;
  short fDepth = 0;
};

// What to draw where.
struct CDrawRequest {
  PixMapHandle fSource = nullptr;  // bounds (0, 0, height, width)
  Rect fSrcRect{};                 // the part drawn, inside the source's bounds
  MatrixRecord fMatrix{};          // source coordinates to the destination's
  short fMode = srcCopy;           // a QuickDraw transfer mode or an alpha graphics mode
  bool fHasOpColor = false;
  RGBColor fOpColor{};
  RgnHandle fMask = nullptr;  // destination coordinates; null: none
  PixMapHandle fDestination = nullptr;
};

// A matrix that CopyBits' own rectangle mapping is: a move and a scale by positive factors.
bool IsRectangleMapping(const MatrixRecord& m);
// Whether the mode is one DrawPixels knows.
bool KnownDrawMode(short mode);
// Draws; the QuickDraw error of the drawing (paramErr for purged pixels or an unknown mode).
// A matrix without an inverse draws nothing.
OSErr DrawPixels(const CDrawRequest& request);

}  // namespace tlqt
