// Drawing images into pixel maps (ImageDrawing.h).
#include "ImageDrawing.h"

#include <math.h>
#include <string.h>

#include "ImageCoding.h"
#include "MacMemory.h"
#include "Movies.h"
#include "QDOffscreen.h"

namespace tlqt {

// ---- pixel worlds ----

CPixelWorld::~CPixelWorld() { Clear(); }

// The world goes before the pixels because it only points into them. Swapping with an empty vector
// gives the memory back, which clear() would not do.
void CPixelWorld::Clear() {
  if (fWorld != nullptr) DisposeGWorld(fWorld);
  fWorld = nullptr;
  fBase = nullptr;
  fRowBytes = fWidth = fHeight = 0;
  fDepth = 0;
  std::vector<UInt8>().swap(fOwned);
}

// Gives the object pixels of its own and wraps a world around them. New pixels start as zeros, but
// a world kept from an earlier call still holds what was last drawn there.
OSErr CPixelWorld::Make(long width, long height, short depth, CTabHandle table) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return paramErr;
  // Reuse needs the same shape and pixels that are the object's own, not memory taken in through
  // Wrap. A call that passes a table rebuilds, since the table of the present world is not
  // recorded here.
  if (fWorld != nullptr && table == nullptr && fDepth == depth && fWidth == width && fHeight == height &&
      fBase == fOwned.data())
    return noErr;
  Clear();
  // Rows are rounded up to 4 bytes: 5 pixels of 8 bits are 40 bits, (40 + 31) / 32 = 2 longs, so 8
  // bytes.
  const long rowBytes = (width * depth + 31) / 32 * 4;
  const OSErr err = imaging::Guard([&] { fOwned.resize(size_t(rowBytes) * size_t(height)); });
  if (err != noErr) return err;
  const OSErr wrapErr = Wrap(fOwned.data(), rowBytes, width, height, depth, table);
  if (wrapErr != noErr) std::vector<UInt8>().swap(fOwned);
  return wrapErr;
}

// Takes over 32-bit pixels in rows of 4 * width bytes without copying them. Once the size check
// has passed the caller's vector is left empty, also when Wrap then fails.
OSErr CPixelWorld::Adopt(std::vector<UInt8>* pixels, long width, long height) {
  if (pixels == nullptr || width <= 0 || height <= 0 || pixels->size() < size_t(width) * size_t(height) * 4)
    return paramErr;
  Clear();
  fOwned.swap(*pixels);
  const OSErr err = Wrap(fOwned.data(), 4 * width, width, height, 32, nullptr);
  if (err != noErr) std::vector<UInt8>().swap(fOwned);
  return err;
}

// Makes a world over memory that already exists. Unless base is the object's own vector, the
// caller must keep that memory alive for as long as the world is used.
OSErr CPixelWorld::Wrap(const UInt8* base, long rowBytes, long width, long height, short depth, CTabHandle table) {
  if (base == nullptr || width <= 0 || height <= 0 || width > 32767 || height > 32767) return paramErr;
  if (fWorld != nullptr) DisposeGWorld(fWorld);
  fWorld = nullptr;
  // Make and Adopt pass fOwned's own data, which has to survive here; for any other base the old
  // pixels are no longer needed.
  if (base != fOwned.data()) std::vector<UInt8>().swap(fOwned);
  const Rect bounds = {0, 0, short(height), short(width)};
  GWorldPtr world = nullptr;
  const QDErr err = NewGWorldFromPtr(&world, UInt32(depth), &bounds, table, nullptr, noNewDevice,
                                     reinterpret_cast<Ptr>(const_cast<UInt8*>(base)), SInt32(rowBytes));
  // The former world is already gone at this point, so the fields are cleared to match and
  // PixMap() answers null.
  if (err != noErr) {
    fBase = nullptr;
    fRowBytes = fWidth = fHeight = 0;
    fDepth = 0;
    return err;
  }
  fWorld = world;
  fBase = const_cast<UInt8*>(base);
  fRowBytes = rowBytes;
  fWidth = width;
  fHeight = height;
  fDepth = depth;
  return noErr;
}

PixMapHandle CPixelWorld::PixMap() const { return fWorld != nullptr ? GetGWorldPixMap(fWorld) : nullptr; }

namespace {

// Relies on the alpha modes having neighbouring numbers: anything between the two ends counts as
// one of them.
bool IsAlphaMode(short mode) { return mode >= graphicsModeStraightAlpha && mode <= graphicsModePreMulColorAlpha; }

bool Empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r;
  if (!SectRect(&a, &b, &r)) r = Rect{0, 0, 0, 0};
  return r;
}

// CopyBits takes a BitMap pointer and recognises a pixel map by the flag bits in its rowBytes, so
// the cast is enough. The pointer comes from a dereferenced handle and should go straight into the
// call.
const BitMap* Bits(PixMapHandle pm) { return reinterpret_cast<const BitMap*>(*pm); }

// The current port's colours for the length of a drawing: 1-bit sources are black and white
// (CopyBits colours them with the port's fore and back colours), and transparent leaves out the
// operation colour (the port's back colour).
class SDrawingColours {
 public:
  SDrawingColours(bool oneBit, const RGBColor* transparentColour) {
    GetPort(&fPort);
    // With nothing to change fSaved stays false, and the destructor leaves the port alone.
    if (fPort == nullptr || (!oneBit && transparentColour == nullptr)) return;
    fSaved = true;
    GetForeColor(&fFore);
    GetBackColor(&fBack);
    if (oneBit) {
      const RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
      RGBForeColor(&black);
      RGBBackColor(&white);
    }
    // Set after the black and white pair, so that this back colour would win if both were asked
    // for.
    if (transparentColour != nullptr) RGBBackColor(transparentColour);
  }
  ~SDrawingColours() {
    if (!fSaved) return;
    // The current port may have changed meanwhile. The colours go back into the port they came
    // from, and then the present one is made current again.
    GrafPtr now = nullptr;
    GetPort(&now);
    SetPort(fPort);
    RGBForeColor(&fFore);
    RGBBackColor(&fBack);
    SetPort(now);
  }
  // A copy would restore the colours a second time, perhaps over newer ones.
  SDrawingColours(const SDrawingColours&) = delete;
  SDrawingColours& operator=(const SDrawingColours&) = delete;

 private:
  GrafPtr fPort = nullptr;
  bool fSaved = false;
  RGBColor fFore{}, fBack{};
};

// One 8-bit component of an alpha mode: s over d with alpha a (0 to 255); op is the colour the
// pre-multiplied modes were multiplied against.
UInt8 Blend(short mode, unsigned s, unsigned d, unsigned a, unsigned op) {
  int out;
  switch (mode) {
    case graphicsModePreWhiteAlpha:
    case graphicsModePreBlackAlpha:
    case graphicsModePreMulColorAlpha:
      // A pre-multiplied s already contains its share of op, so just the rest of the way from op
      // to d is added. With s 200, d 100, a 128 and op 0 that is 200 + (127 * 100 + 127) / 255 =
      // 250.
      out = int(s) + ((255 - int(a)) * (int(d) - int(op)) + 127) / 255;
      break;
    default:  // straight alpha
      // Adding 127 before the division rounds to the nearest value: s 200 over d 100 with a 128
      // gives 38427 / 255 = 150.
      out = int((s * a + d * (255 - a) + 127) / 255);
      break;
  }
  // Needed for the pre-multiplied modes, where s may be larger than its alpha allows: s 200 with a
  // 0 over d 100 and op 0 comes to 300 and is held at 255.
  return UInt8(out < 0 ? 0 : out > 255 ? 255 : out);
}

// s over d (both A R G B), into d.
void BlendPixel(const CDrawRequest& request, const UInt8* s, UInt8* d) {
  unsigned a = s[0];
  unsigned op = 0;
  // This mode scales the pixel's alpha by the red of the operation colour, so alpha 255 with red
  // 0x8000 becomes 128. Without an operation colour the alpha stays as it is.
  if (request.fMode == graphicsModeStraightAlphaBlend)
    a = (a * (request.fHasOpColor ? request.fOpColor.red : 0xFFFF) + 32767) / 65535;
  for (int i = 1; i <= 3; ++i) {
    // op is 255 for white and stays 0 for black. The colour mode takes the high byte of the 16-bit
    // component in turn, or 0 when no colour was given.
    if (request.fMode == graphicsModePreWhiteAlpha) op = 255;
    if (request.fMode == graphicsModePreMulColorAlpha && request.fHasOpColor)
      op = (i == 1 ? request.fOpColor.red : i == 2 ? request.fOpColor.green : request.fOpColor.blue) >> 8;
    d[i] = Blend(request.fMode, s[i], d[i], a, op);
  }
  // The result has been laid over the destination and counts as opaque from here on.
  d[0] = 0xFF;
}

// The source's pixels of srcRect as A R G B bytes: the source's own when they are 32-bit, else a
// copy made by CopyBits. *origin is where srcRect's top left lies in *rows.
OSErr SourceARGB(const CDrawRequest& request, CPixelWorld* copy, imaging::CConstPixelRows* rows, Point* origin) {
  PixMapHandle src = request.fSource;
  // Pixels that are already 32-bit are read in place. *rows then points into the source, and in
  // the other case into *copy, so both must outlive its use.
  if ((**src).pixelSize == 32) {
    Ptr base = GetPixBaseAddr(src);
    if (base == nullptr) return paramErr;
    *rows = imaging::CConstPixelRows{reinterpret_cast<const UInt8*>(base), GetPixRowBytes(src),
                                     long((**src).bounds.right - (**src).bounds.left),
                                     long((**src).bounds.bottom - (**src).bounds.top)};
    *origin = Point{request.fSrcRect.top, request.fSrcRect.left};
    return noErr;
  }
  const Rect& r = request.fSrcRect;
  OSErr err = copy->MakeARGB(r.right - r.left, r.bottom - r.top);
  if (err != noErr) return err;
  // Same size as srcRect, so CopyBits changes the depth and looks up colours but does not scale.
  const Rect to = {0, 0, short(r.bottom - r.top), short(r.right - r.left)};
  CopyBits(Bits(src), Bits(copy->PixMap()), &r, &to, srcCopy, nullptr);
  err = QDError();
  if (err != noErr) return err;
  *rows = imaging::CConstPixelRows{copy->Base(), copy->RowBytes(), copy->Width(), copy->Height()};
  *origin = Point{0, 0};
  return noErr;
}

// The destination's pixels of area as A R G B bytes in *into.
OSErr ReadDestination(PixMapHandle dst, const Rect& area, CPixelWorld* into) {
  OSErr err = into->MakeARGB(area.right - area.left, area.bottom - area.top);
  if (err != noErr) return err;
  const Rect to = {0, 0, short(area.bottom - area.top), short(area.right - area.left)};
  CopyBits(Bits(dst), Bits(into->PixMap()), &area, &to, srcCopy, nullptr);
  return QDError();
}

// Draws through a matrix that keeps the rectangle upright, letting CopyBits do the scaling. For
// the alpha modes the scaled source and the destination's present pixels are brought to 32 bits,
// blended here and written back.
OSErr DrawByRectangle(const CDrawRequest& request) {
  Rect dstRect = request.fSrcRect;
  TransformRect(&request.fMatrix, &dstRect, nullptr);
  if (Empty(dstRect)) return noErr;
  if (!IsAlphaMode(request.fMode)) {
    CopyBits(Bits(request.fSource), Bits(request.fDestination), &request.fSrcRect, &dstRect, request.fMode,
             request.fMask);
    return QDError();
  }
  // Blending is limited to the part inside the destination, since that is all there is to read and
  // write.
  const Rect area = Intersect(dstRect, (**request.fDestination).bounds);
  if (Empty(area)) return noErr;
  CPixelWorld scaled, under;
  OSErr err = scaled.MakeARGB(area.right - area.left, area.bottom - area.top);
  if (err == noErr) err = ReadDestination(request.fDestination, area, &under);
  if (err != noErr) return err;
  // The full rectangle is moved into area's coordinates and not cut down to it, which would change
  // the scale. With dstRect from 20 to 120 and area from 20 to 100, to runs from 0 to 100 in a
  // world 80 wide, and CopyBits clips the rest.
  Rect to = dstRect;
  OffsetRect(&to, short(-area.left), short(-area.top));
  CopyBits(Bits(request.fSource), Bits(scaled.PixMap()), &request.fSrcRect, &to, srcCopy, nullptr);
  if ((err = QDError()) != noErr) return err;
  for (long y = 0; y < under.Height(); ++y)
    for (long x = 0; x < under.Width(); ++x)
      BlendPixel(request, scaled.Base() + y * scaled.RowBytes() + 4 * x, under.Base() + y * under.RowBytes() + 4 * x);
  const Rect whole = {0, 0, short(under.Height()), short(under.Width())};
  // The mask comes in at this last step because it is given in the destination's coordinates,
  // which the two helper worlds do not share.
  CopyBits(Bits(under.PixMap()), Bits(request.fDestination), &whole, &area, srcCopy, request.fMask);
  return QDError();
}

// The matrix as doubles and its inverse, for the mapping of destination pixels back into the
// source: [x y 1] M = [X' Y' W'], the point (X'/W', Y'/W').
struct CMapping {
  double fM[3][3];
  double fInverse[3][3];
};

// The first two columns are 16.16 fixed point and the third is 2.30, so 0x00010000 and 0x40000000
// both become 1.0. On false fInverse is not filled in.
bool MakeMapping(const MatrixRecord& m, CMapping* out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out->fM[i][j] = m.matrix[i][j] / (j < 2 ? 65536.0 : 1073741824.0);
  const double(&a)[3][3] = out->fM;
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  // A determinant near 0 means the matrix flattens the image to a line or a point, and dividing by
  // it would be useless. The negated test would catch a NaN as well.
  if (!(fabs(det) > 1e-12)) return false;
  double(&r)[3][3] = out->fInverse;
  r[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
  r[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
  r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
  r[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
  r[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
  r[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
  r[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
  r[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
  r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
  return true;
}

// The destination pixels the source's part covers: the bounding box of its transformed corners
// within the destination (all of it when a corner lies behind a perspective's horizon).
Rect CoveredBox(const CMapping& map, const Rect& part, const Rect& bounds) {
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  const double xs[2] = {double(part.left), double(part.right)}, ys[2] = {double(part.top), double(part.bottom)};
  for (double x : xs)
    for (double y : ys) {
      const double w = x * map.fM[0][2] + y * map.fM[1][2] + map.fM[2][2];
      // Dividing by a w of 0 or less would put the corner on the wrong side, so the box would be
      // meaningless.
      if (!(w > 0)) return bounds;
      const double X = (x * map.fM[0][0] + y * map.fM[1][0] + map.fM[2][0]) / w;
      const double Y = (x * map.fM[0][1] + y * map.fM[1][1] + map.fM[2][1]) / w;
      left = X < left ? X : left, right = X > right ? X : right;
      top = Y < top ? Y : top, bottom = Y > bottom ? Y : bottom;
    }
  // Converting a double outside short's range is undefined, and a strong perspective can send
  // corners far out, so the clamp comes first.
  auto clampShort = [](double v) { return short(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
  // Rounded outwards so that partly covered pixels are still visited: 10.2 to 19.5 becomes 10 to
  // 20. DrawByInverse then tests them one by one.
  const Rect box = {clampShort(floor(top)), clampShort(floor(left)), clampShort(ceil(bottom)), clampShort(ceil(right))};
  return Intersect(box, bounds);
}

// Walks the destination's pixels and looks up the source pixel behind each, so rotation, skew and
// perspective leave no holes. The result is gathered in drawn and sent on by CopyBits, which
// handles the destination's depth, the mask and the non-alpha modes.
OSErr DrawByInverse(const CDrawRequest& request) {
  CMapping map;
  if (!MakeMapping(request.fMatrix, &map)) return noErr;  // the image collapses to nothing
  const Rect& part = request.fSrcRect;
  const Rect area = CoveredBox(map, part, (**request.fDestination).bounds);
  if (Empty(area)) return noErr;
  CPixelWorld sourceCopy, drawn, under;
  imaging::CConstPixelRows source;
  Point origin;
  OSErr err = SourceARGB(request, &sourceCopy, &source, &origin);
  if (err == noErr) err = drawn.MakeARGB(area.right - area.left, area.bottom - area.top);
  const bool alpha = IsAlphaMode(request.fMode);
  if (err == noErr && alpha) err = ReadDestination(request.fDestination, area, &under);
  if (err != noErr) return err;

  // Each row's covered pixels, then one CopyBits a run (or one for the whole area when every
  // row is covered from end to end, as under flips and quarter turns).
  struct CRun {
    short y, left, right;
  };
  std::vector<CRun> runs;
  // Stays true until a row turns out not to be covered from one edge of area to the other.
  bool whole = true;
  const double(&r)[3][3] = map.fInverse;
  for (long y = area.top; y < area.bottom; ++y) {
    UInt8* row = drawn.Base() + (y - area.top) * drawn.RowBytes();
    long runStart = -1;
    // Goes one step past the right edge, where covered stays false, so that a run reaching the
    // edge is closed like any other.
    for (long x = area.left; x <= area.right; ++x) {
      bool covered = false;
      if (x < area.right) {
        // Pixels are mapped by their centres. In a flip of 10 pixels x 0 goes to 9.5 and so to
        // source pixel 9; without the half it would go to 10, outside the part.
        const double X = x + 0.5, Y = y + 0.5;
        const double w = X * r[0][2] + Y * r[1][2] + r[2][2];
        if (w != 0) {
          const double sx = (X * r[0][0] + Y * r[1][0] + r[2][0]) / w, sy = (X * r[0][1] + Y * r[1][1] + r[2][1]) / w;
          // Inside the part, and in front of a perspective's horizon.
          covered = sx >= part.left && sx < part.right && sy >= part.top && sy < part.bottom &&
                    sx * map.fM[0][2] + sy * map.fM[1][2] + map.fM[2][2] > 0;
          if (covered) {
            // Rounded down, sx and sy still lie in the part because the test above leaves out its
            // right and bottom edges. origin then moves them to where the part starts in the rows.
            const long px = long(floor(sx)) - part.left + origin.h, py = long(floor(sy)) - part.top + origin.v;
            const UInt8* s = source.fBase + py * source.fRowBytes + 4 * px;
            UInt8* d = row + 4 * (x - area.left);
            if (alpha) {
              // BlendPixel works in place on its destination, so the pixel underneath has to be
              // there first.
              memcpy(d, under.Base() + (y - area.top) * under.RowBytes() + 4 * (x - area.left), 4);
              BlendPixel(request, s, d);
            } else {
              memcpy(d, s, 4);
            }
          }
        }
      }
      if (covered && runStart < 0) runStart = x;
      if (!covered && runStart >= 0) {
        // x is the end of the run and not part of it, hence the comparison with area.right itself.
        if (runStart != area.left || x != area.right) whole = false;
        if (imaging::Guard([&] { runs.push_back(CRun{short(y), short(runStart), short(x)}); }) != noErr)
          return memFullErr;
        runStart = -1;
      }
    }
    // Catches a row with no covered pixels, for which no run was added and the test above did not
    // happen.
    if (runs.empty() || runs.back().y != y) whole = false;
  }
  // Alpha pixels are finished by now and go over as they are; in other modes CopyBits still has to
  // apply the mode.
  const short mode = alpha ? short(srcCopy) : request.fMode;
  if (whole) {
    const Rect from = {0, 0, short(drawn.Height()), short(drawn.Width())};
    CopyBits(Bits(drawn.PixMap()), Bits(request.fDestination), &from, &area, mode, request.fMask);
    return QDError();
  }
  // Copying run by run keeps the untouched pixels of drawn, which are zeros, out of the
  // destination. An error ends the loop with the earlier runs already drawn.
  for (const CRun& run : runs) {
    const Rect to = {run.y, run.left, short(run.y + 1), run.right};
    const Rect from = {short(run.y - area.top), short(run.left - area.left), short(run.y - area.top + 1),
                       short(run.right - area.left)};
    CopyBits(Bits(drawn.PixMap()), Bits(request.fDestination), &from, &to, mode, request.fMask);
    if ((err = QDError()) != noErr) return err;
  }
  return noErr;
}

}  // namespace

// Decides between the two ways of drawing. Scales of 0 or less are sent to DrawByInverse, as a
// rectangle cannot express a flip.
bool IsRectangleMapping(const MatrixRecord& m) {
  const short type = GetMatrixType(&m);
  if (type == identityMatrixType || type == translateMatrixType) return true;
  if (type != scaleMatrixType && type != scaleTranslateMatrixType) return false;
  return m.matrix[0][0] > 0 && m.matrix[1][1] > 0;
}

bool KnownDrawMode(short mode) {
  if (IsAlphaMode(mode)) return true;
  // The dither flag is taken off before the ranges are tested, so blend with dithering, 32 + 64 =
  // 96, is judged as blend.
  const int m = mode == ditherCopy ? srcCopy : mode & ~ditherCopy;
  return m == transparent || (m >= srcCopy && m <= notSrcBic) || (m >= blend && m <= adMin);
}

OSErr DrawPixels(const CDrawRequest& request) {
  if (request.fSource == nullptr || *request.fSource == nullptr || request.fDestination == nullptr ||
      *request.fDestination == nullptr)
    return paramErr;
  if (!KnownDrawMode(request.fMode)) return paramErr;
  CDrawRequest clipped = request;
  // Cropping the source does not shift the image, because the matrix works on source coordinates
  // and the remaining part lands where it would have been anyway.
  clipped.fSrcRect = Intersect(request.fSrcRect, (**request.fSource).bounds);
  if (Empty(clipped.fSrcRect)) return noErr;
  const bool transparentMode = (request.fMode & ~ditherCopy) == transparent;
  // The two conditions exclude each other: a 1-bit source drawn in transparent mode keeps the
  // port's fore colour. The object lives until the drawing in the return statement is done, and
  // then puts the colours back.
  SDrawingColours colours((**request.fSource).pixelSize == 1 && !transparentMode,
                          transparentMode && request.fHasOpColor ? &request.fOpColor : nullptr);
  return IsRectangleMapping(request.fMatrix) ? DrawByRectangle(clipped) : DrawByInverse(clipped);
}

}  // namespace tlqt
