// QuickDraw stand-in: pixels of every depth, CopyBits, shapes drawn into graphics worlds and
// single pixels (QuickDraw.h).
#include "QuickDrawPixels.h"

#include <cstring>
#include <vector>
#include <unordered_map>

#include "CallLog.h"
#include "QDOffscreen.h"
#include "QuickDrawInternal.h"

namespace tlqd {

namespace {

// Index 0 is white and index 1 black, so a set bit reads as ink. It serves for plain bit maps and
// for 1-bit pixel maps that carry no colour table.
const ColorSpec kBlackAndWhite[2] = {{0, {0xFFFF, 0xFFFF, 0xFFFF}}, {1, {0, 0, 0}}};

bool ValidDepth(long depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// A rectangle with its edges swapped counts as empty too, not just one of zero size.
bool Empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Rectangles that do not meet give all zeros instead of an inside-out result, so a loop from top
// to bottom over it does nothing.
Rect Intersect(const Rect& a, const Rect& b) {
  Rect r = {a.top > b.top ? a.top : b.top, a.left > b.left ? a.left : b.left,
            a.bottom < b.bottom ? a.bottom : b.bottom, a.right < b.right ? a.right : b.right};
  return Empty(r) ? Rect{0, 0, 0, 0} : r;
}

// Repeats the five bits down the word so that both ends of the range stay exact: 31 gives 0xFFFF,
// 0 gives 0 and 16 gives 0x8421. Its top five bits are the input again, so a 16-bit pixel survives
// ColorOf followed by NearestPixel.
UInt16 Expand5(UInt32 c) { return static_cast<UInt16>((c << 11) | (c << 6) | (c << 1) | (c >> 4)); }

bool IsDirect(const CPixels& p) { return p.fDepth > 8; }

// The colour bits of a direct pixel (the alpha byte and the unused bit are not colour).
UInt32 ColourMask(const CPixels& p) { return p.fDepth == 32 ? 0x00FFFFFFu : p.fDepth == 16 ? 0x7FFFu : 0; }

// Meant for depths up to 8 (depth 4 gives 15). A shift by 32 would be undefined, so callers sort
// out direct pixels first.
UInt32 IndexMask(const CPixels& p) { return (1u << p.fDepth) - 1; }

// An indexed pixel has its index flipped, not its colour: at depth 8, index 0 becomes 255 whatever
// the table holds there. A direct pixel keeps its alpha byte or unused bit. Inverting twice
// restores the pixel in both cases.
UInt32 Invert(const CPixels& p, UInt32 v) { return IsDirect(p) ? v ^ ColourMask(p) : v ^ IndexMask(p); }

// Nearest colours of one destination, remembered for the length of a call.
class CColourMap {
 public:
  // Holds a reference, so the destination description must outlive the map, and its colour table
  // must not change while the cache is in use.
  explicit CColourMap(const CPixels& dst) : fDst(dst) {}
  UInt32 Pixel(const RGBColor& c) {
    // Direct depths need just a few shifts, so caching is kept for indexed ones, where each new
    // colour costs a search of the table.
    if (IsDirect(fDst)) return NearestPixel(fDst, c);
    // The three 16-bit components sit side by side in 48 bits, so two different colours cannot
    // share a key.
    const UInt64 key = static_cast<UInt64>(c.red) << 32 | static_cast<UInt64>(c.green) << 16 | c.blue;
    auto it = fCache.find(key);
    if (it != fCache.end()) return it->second;
    const UInt32 v = NearestPixel(fDst, c);
    fCache.emplace(key, v);
    return v;
  }

 private:
  const CPixels& fDst;
  std::unordered_map<UInt64, UInt32> fCache;
};

// Compares colours position by position and ignores the value field of the entries. When this
// holds, an index means the same colour on both sides and can be copied unchanged.
bool SameTables(const CPixels& a, const CPixels& b) {
  if (a.fTableCount != b.fTableCount) return false;
  for (long i = 0; i < a.fTableCount; ++i) {
    const RGBColor &x = a.fTable[i].rgb, &y = b.fTable[i].rgb;
    if (x.red != y.red || x.green != y.green || x.blue != y.blue) return false;
  }
  return true;
}

// One 8-bit component of an arithmetic mode.
UInt16 Arith(int mode, UInt16 s16, UInt16 d16) {
  // Works on the high bytes and widens the result by 0x101, so 0x40 returns as 0x4040. With source
  // 0xC0 and destination 0x80, addOver wraps 0x140 to 0x40, addPin stops at 0xFF and blend gives
  // 0xA0. An unlisted mode leaves the destination's high byte.
  const int s = s16 >> 8, d = d16 >> 8;
  int r = d;
  switch (mode) {
    case addOver: r = (s + d) & 0xFF; break;
    case addPin: r = s + d > 0xFF ? 0xFF : s + d; break;
    case subOver: r = (d - s) & 0xFF; break;
    case subPin: r = d - s < 0 ? 0 : d - s; break;
    case addMax: r = s > d ? s : d; break;
    case adMin: r = s < d ? s : d; break;
    case blend: r = (s + d) / 2; break;
    default: break;
  }
  return static_cast<UInt16>(r * 0x101);
}

}  // namespace

// The ditherCopy bit may come alone or added to another mode; it is stripped before the range
// tests, so it does not affect acceptance. Pattern modes 8 to 15 fall between the two ranges and
// are refused. CopyPixels strips the bit the same way and relies on this test.
bool KnownCopyMode(int modeIn) {
  const int mode = modeIn == ditherCopy ? srcCopy : modeIn & ~ditherCopy;
  return mode == transparent || (mode >= srcCopy && mode <= notSrcBic) || (mode >= blend && mode <= adMin);
}

// ---- clipping ----

void CClip::Add(const Rect& r) { fRect = Intersect(fRect, r); }

// A null, dead or purged region adds no limit at all. Otherwise its bounding box narrows fRect,
// and the region itself is stored only when the box does not describe it fully. The handle is
// kept, not a copy, so the region must live as long as the clip.
void CClip::Add(RgnHandle rgn) {
  if (!rgn || !TLMem_IsHandle(reinterpret_cast<Handle>(rgn)) || !*rgn) return;
  Add((*rgn)->rgnBBox);
  if (!IsRegionRectangular(rgn)) fShapes.push_back(rgn);
}

// The cheap rectangle test comes first and also guarantees that the casts to short below lose
// nothing. Right and bottom edges are outside. A point must lie in every stored region.
bool CClip::Allows(long x, long y) const {
  if (x < fRect.left || x >= fRect.right || y < fRect.top || y >= fRect.bottom) return false;
  for (RgnHandle rgn : fShapes)
    if (!PtInRgn(Point{static_cast<short>(y), static_cast<short>(x)}, rgn)) return false;
  return true;
}

// ---- pixels ----

OSErr DescribeBits(const BitMap* bits, CPixels* out) {
  *out = CPixels{};
  out->fBounds = bits->bounds;
  // The top bit of rowBytes tells a PixMap from an old BitMap; without it the structure must not
  // be read past the BitMap fields. The low 14 bits are the byte count.
  if (!(static_cast<UInt16>(bits->rowBytes) & 0x8000)) {
    out->fBase = reinterpret_cast<UInt8*>(bits->baseAddr);
    out->fRowBytes = bits->rowBytes & 0x3FFF;
    out->fDepth = 1;
    out->fTable = kBlackAndWhite;
    out->fTableCount = 2;
    return noErr;
  }
  const PixMap* pm = reinterpret_cast<const PixMap*>(bits);
  if (!ValidDepth(pm->pixelSize)) return paramErr;
  out->fDepth = pm->pixelSize;
  UInt8* base = nullptr;
  long rowBytes = 0;
  // Pixels belonging to a graphics world are looked up through WorldPixelsOf, which supplies both
  // base and row length; for other maps the PixMap's own fields are used.
  if (WorldPixelsOf(pm, &base, &rowBytes)) {
    if (!base) return paramErr;  // purged
    out->fBase = base;
    out->fRowBytes = rowBytes;
  } else {
    out->fBase = reinterpret_cast<UInt8*>(pm->baseAddr);
    out->fRowBytes = static_cast<UInt16>(pm->rowBytes) & 0x3FFF;
  }
  // Direct depths need no table. Among indexed ones, just depth 1 may go without, falling back to
  // black and white.
  if (out->fDepth <= 8) {
    Handle table = reinterpret_cast<Handle>(pm->pmTable);
    if (!table) {
      if (out->fDepth != 1) return paramErr;
      out->fTable = kBlackAndWhite;
      out->fTableCount = 2;
    } else {
      // Eight bytes of header come before the entries, so a smaller block cannot even be asked for
      // its ctSize.
      if (!TLMem_IsHandle(table) || !*table || GetHandleSize(table) < 8) return paramErr;
      const CTabPtr t = reinterpret_cast<CTabPtr>(*table);
      // ctSize is the last index, not the count: 255 means 256 entries, which need 8 + 8 * 256 =
      // 2056 bytes. Checking the block size here lets later lookups trust fTableCount.
      const long count = static_cast<long>(t->ctSize) + 1;
      if (count < 1 || GetHandleSize(table) < 8 + 8 * count) return paramErr;
      // Points into the handle's block, so the description is good only while that block stays
      // where it is.
      out->fTable = t->ctTable;
      out->fTableCount = count;
    }
  }
  // Each row must hold the full width of the bounds: 100 pixels at depth 4 take 400 bits, so 50
  // bytes are the least accepted. The pixel loops index rows without checking this again.
  if (out->fBase && out->fRowBytes * 8 < (static_cast<long>(out->fBounds.right) - out->fBounds.left) * out->fDepth)
    return paramErr;
  return noErr;
}

// Failure is reported through the returned description, not an error code: callers test fBase
// before touching pixels. A half-filled result from DescribeBits is cleared for that reason.
CPixels PortPixels(GrafPtr port) {
  CPixels p;
  if (!Live(port) || port->fKind != kTLPortGWorld || !port->portPixMap || !*port->portPixMap) return p;
  if (DescribeBits(reinterpret_cast<const BitMap*>(*port->portPixMap), &p) != noErr) p = CPixels{};
  return p;
}

// Combines the port's rectangle, clip region and visible region, in the port's own coordinates.
// The clip borrows the port's region handles, so it is built afresh for each drawing call.
CClip PortClip(GrafPtr port) {
  CClip clip;
  if (!Live(port)) return clip;
  clip.Add(port->portRect);
  clip.Add(port->clipRgn);
  clip.Add(port->visRgn);
  return clip;
}

// x and y count from the top left of the pixels, not in the coordinates of fBounds, so callers
// subtract the bounds' origin. Nothing is range-checked here; they must clip first.
UInt32 PixelAt(const CPixels& p, long x, long y) {
  const UInt8* row = p.fBase + y * p.fRowBytes;
  switch (p.fDepth) {
    case 32: {
      const UInt8* q = row + 4 * x;
      // Bytes are assembled high byte first, so the value does not depend on the byte order of the
      // host.
      return static_cast<UInt32>(q[0]) << 24 | static_cast<UInt32>(q[1]) << 16 | static_cast<UInt32>(q[2]) << 8 | q[3];
    }
    case 16: return static_cast<UInt32>(row[2 * x] << 8 | row[2 * x + 1]);
    case 8: return row[x];
    default: {
      // The leftmost pixel sits in the high bits. At depth 2, x = 5 starts at bit 10: byte 1,
      // shifted right by 8 - 2 - 2 = 4.
      const long bit = x * p.fDepth;
      return (row[bit / 8] >> (8 - p.fDepth - bit % 8)) & IndexMask(p);
    }
  }
}

// Takes the same zero-based coordinates as PixelAt, with the same duty on the caller to stay in
// range.
void SetPixel(const CPixels& p, long x, long y, UInt32 v) {
  UInt8* row = p.fBase + y * p.fRowBytes;
  switch (p.fDepth) {
    case 32:
      row[4 * x] = static_cast<UInt8>(v >> 24);
      row[4 * x + 1] = static_cast<UInt8>(v >> 16);
      row[4 * x + 2] = static_cast<UInt8>(v >> 8);
      row[4 * x + 3] = static_cast<UInt8>(v);
      break;
    case 16:
      row[2 * x] = static_cast<UInt8>(v >> 8);
      row[2 * x + 1] = static_cast<UInt8>(v);
      break;
    case 8: row[x] = static_cast<UInt8>(v); break;
    default: {
      const long bit = x * p.fDepth;
      const int shift = static_cast<int>(8 - p.fDepth - bit % 8);
      // The mask protects the neighbours sharing the byte. At depth 4, x = 1 gives shift 0 and
      // mask 0x0F, so the pixel in the high half stays.
      const UInt8 mask = static_cast<UInt8>(IndexMask(p) << shift);
      row[bit / 8] = static_cast<UInt8>((row[bit / 8] & ~mask) | ((v << shift) & mask));
      break;
    }
  }
}

RGBColor ColorOf(const CPixels& p, UInt32 v) {
  switch (p.fDepth) {
    case 32:
      return RGBColor{static_cast<UInt16>((v >> 16 & 0xFF) * 0x101), static_cast<UInt16>((v >> 8 & 0xFF) * 0x101),
                      static_cast<UInt16>((v & 0xFF) * 0x101)};
    case 16: return RGBColor{Expand5(v >> 10 & 31), Expand5(v >> 5 & 31), Expand5(v & 31)};
    // An index can exceed a short colour table; it then reads as black instead of running off the
    // end.
    default: return static_cast<long>(v) < p.fTableCount ? p.fTable[v].rgb : RGBColor{0, 0, 0};
  }
}

// Direct depths truncate each component; 32-bit results get a full alpha byte and 16-bit ones a
// clear top bit. Indexed depths search the table for the smallest squared distance.
UInt32 NearestPixel(const CPixels& p, const RGBColor& c) {
  switch (p.fDepth) {
    case 32:
      return 0xFF000000u | static_cast<UInt32>(c.red >> 8) << 16 | static_cast<UInt32>(c.green >> 8) << 8 |
             static_cast<UInt32>(c.blue >> 8);
    case 16:
      return static_cast<UInt32>(c.red >> 11) << 10 | static_cast<UInt32>(c.green >> 11) << 5 |
             static_cast<UInt32>(c.blue >> 11);
    default: {
      UInt32 best = 0;
      long long bestDistance = -1;
      // Entries beyond what the depth can store are left out: with a 256-entry table at depth 4
      // only the first 16 compete, since SetPixel would cut a larger index down to a different
      // colour.
      const long count = p.fTableCount < (1L << p.fDepth) ? p.fTableCount : (1L << p.fDepth);
      for (long i = 0; i < count; ++i) {
        const RGBColor& t = p.fTable[i].rgb;
        // A component difference can reach 65535, and its square already overflows 32 signed bits,
        // hence long long.
        const long long dr = static_cast<long long>(t.red) - c.red, dg = static_cast<long long>(t.green) - c.green,
                        db = static_cast<long long>(t.blue) - c.blue;
        const long long d = dr * dr + dg * dg + db * db;
        // The strict comparison makes the lowest index win among equal distances; an exact match
        // ends the search.
        if (bestDistance < 0 || d < bestDistance) {
          bestDistance = d;
          best = static_cast<UInt32>(i);
          if (d == 0) break;
        }
      }
      return best;
    }
  }
}

// ---- the copy ----

OSErr CopyPixels(const CPixels& srcIn, const CPixels& dst, const Rect& srcRect, const Rect& dstRect, short modeIn,
                 const CClip& clip, const RGBColor& fore, const RGBColor& back) {
  if (!KnownCopyMode(modeIn)) return paramErr;
  int mode = modeIn == ditherCopy ? srcCopy : modeIn & ~ditherCopy;
  // Transparent is a plain copy that skips source pixels of the background colour, so the mode
  // becomes srcCopy and the flag carries the difference.
  const bool transparentMode = mode == transparent;
  if (transparentMode) mode = srcCopy;
  if (!srcIn.fBase || !dst.fBase || Empty(srcRect) || Empty(dstRect)) return noErr;

  // The source's pixels in a copy of their own when they are the destination's too.
  CPixels src = srcIn;
  // Must stay in scope until the function returns, because src.fBase may point into it.
  std::vector<UInt8> snapshot;
  const long srcHeight = static_cast<long>(src.fBounds.bottom) - src.fBounds.top;
  const long dstHeight = static_cast<long>(dst.fBounds.bottom) - dst.fBounds.top;
  const UInt8* srcEnd = src.fBase + src.fRowBytes * srcHeight;
  const UInt8* dstEnd = dst.fBase + dst.fRowBytes * dstHeight;
  // Tests whether the two memory ranges overlap, not whether the rectangles do. Without the copy,
  // scrolling a picture within itself could read pixels already overwritten.
  if (src.fBase < dstEnd && dst.fBase < srcEnd) {
    snapshot.assign(static_cast<const UInt8*>(src.fBase), srcEnd);
    src.fBase = snapshot.data();
  }

  // Worked out in destination coordinates. Being inside dst.fBounds, it keeps each write in range,
  // and being inside dstRect it keeps the scaling offsets below from going negative.
  const Rect area = Intersect(Intersect(dstRect, dst.fBounds), clip.fRect);
  if (Empty(area)) return noErr;
  const long srcW = static_cast<long>(srcRect.right) - srcRect.left, srcH = static_cast<long>(srcRect.bottom) - srcRect.top;
  const long dstW = static_cast<long>(dstRect.right) - dstRect.left, dstH = static_cast<long>(dstRect.bottom) - dstRect.top;
  const bool notSrc = mode >= notSrcCopy && mode <= notSrcBic;
  // The low two bits name the operation for both the plain and the inverted modes: notSrcXor, 6,
  // gives 2 with notSrc set.
  const int op = mode <= notSrcBic ? mode & 3 : -1;  // 0 copy, 1 or, 2 xor, 3 bic; -1 arithmetic
  const bool oneBit = src.fDepth == 1;
  // Pixel values can move across without a trip through RGB, which also preserves the alpha byte
  // or unused bit.
  const bool sameFormat = src.fDepth == dst.fDepth && (IsDirect(src) || SameTables(src, dst));
  CColourMap map(dst);
  const UInt32 forePixel = map.Pixel(fore), backPixel = map.Pixel(back);
  // A one-bit source counts its clear bits as background, whatever the port's background colour
  // is.
  const UInt32 srcBack = oneBit ? 0 : NearestPixel(src, back);
  const UInt32 srcColourMask = IsDirect(src) ? ColourMask(src) : IndexMask(src);

  // Whole pixels of one format copied (no mode arithmetic, no region shapes): rows at a time,
  // the same pixels as the loop below gives.
  if (op == 0 && !notSrc && !transparentMode && sameFormat && dst.fDepth >= 8 && clip.fShapes.empty()) {
    const long bytes = dst.fDepth / 8;
    // Byte offset in the source row for each destination column, worked out once for all rows; -1
    // marks a column whose source lies outside the source bounds.
    std::vector<long> columns(static_cast<size_t>(area.right - area.left));
    bool straight = srcW == dstW;
    for (long x = area.left; x < area.right; ++x) {
      // Scaling picks one source pixel by integer division, with no averaging: going from 4 wide
      // to 8, destination offset 5 reads source offset 5 * 4 / 8 = 2.
      const long sx = srcRect.left + (x - dstRect.left) * srcW / dstW;
      const bool inside = sx >= src.fBounds.left && sx < src.fBounds.right;
      columns[static_cast<size_t>(x - area.left)] = inside ? (sx - src.fBounds.left) * bytes : -1;
      straight = straight && inside;
    }
    for (long y = area.top; y < area.bottom; ++y) {
      const long sy = srcRect.top + (y - dstRect.top) * srcH / dstH;
      if (sy < src.fBounds.top || sy >= src.fBounds.bottom) continue;
      const UInt8* from = src.fBase + (sy - src.fBounds.top) * src.fRowBytes;
      UInt8* to = dst.fBase + (y - dst.fBounds.top) * dst.fRowBytes + (area.left - dst.fBounds.left) * bytes;
      // With equal widths and every column inside, the offsets are consecutive, so the first one
      // locates the whole run.
      if (straight) {
        std::memmove(to, from + columns[0], static_cast<size_t>((area.right - area.left) * bytes));
        continue;
      }
      for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i] >= 0)
          std::memcpy(to + static_cast<long>(i) * bytes, from + columns[i], static_cast<size_t>(bytes));
    }
    return noErr;
  }

  for (long y = area.top; y < area.bottom; ++y) {
    const long sy = srcRect.top + (y - dstRect.top) * srcH / dstH;
    if (sy < src.fBounds.top || sy >= src.fBounds.bottom) continue;
    for (long x = area.left; x < area.right; ++x) {
      const long sx = srcRect.left + (x - dstRect.left) * srcW / dstW;
      // Where the source has no pixel, the destination keeps what it had.
      if (sx < src.fBounds.left || sx >= src.fBounds.right || !clip.Allows(x, y)) continue;
      const UInt32 sp = PixelAt(src, sx - src.fBounds.left, sy - src.fBounds.top);
      const long dx = x - dst.fBounds.left, dy = y - dst.fBounds.top;
      if (transparentMode && (sp & srcColourMask) == (srcBack & srcColourMask)) continue;
      UInt32 out;
      if (oneBit) {
        // One-bit sources act as a stencil: ink takes the foreground colour and the rest the
        // background. The inverted modes swap the two here, once, so the branches below need not
        // consider them.
        const bool ink = (sp != 0) != notSrc;
        if (op < 0) {
          const RGBColor s = ink ? fore : back, d = ColorOf(dst, PixelAt(dst, dx, dy));
          out = map.Pixel(RGBColor{Arith(mode, s.red, d.red), Arith(mode, s.green, d.green), Arith(mode, s.blue, d.blue)});
        } else if (op == 0) {
          out = ink ? forePixel : backPixel;
        } else if (!ink) {
          continue;
        } else {
          // For ink, or paints the foreground, bic paints the background and xor inverts the
          // destination. Bits without ink were skipped above.
          out = op == 1 ? forePixel : op == 3 ? backPixel : Invert(dst, PixelAt(dst, dx, dy));
        }
      } else if (op == 0 && !notSrc && sameFormat) {
        out = sp;
      } else {
        RGBColor s = ColorOf(src, sp);
        // The complement is taken in RGB before matching, so an indexed source gives the opposite
        // colour, not the opposite index.
        if (notSrc) s = RGBColor{static_cast<UInt16>(~s.red), static_cast<UInt16>(~s.green), static_cast<UInt16>(~s.blue)};
        if (op < 0) {
          const RGBColor d = ColorOf(dst, PixelAt(dst, dx, dy));
          out = map.Pixel(RGBColor{Arith(mode, s.red, d.red), Arith(mode, s.green, d.green), Arith(mode, s.blue, d.blue)});
        } else {
          const UInt32 v = map.Pixel(s);
          if (op == 0) {
            out = v;
          } else {
            const UInt32 d = PixelAt(dst, dx, dy);
            if (!IsDirect(dst)) {
              // On indexed destinations the operation combines the index bits themselves, so the
              // resulting colour depends on how the table is arranged.
              out = op == 1 ? (d | v) : op == 2 ? (d ^ v) : (d & ~v);
            } else {
              // Ink is the complement of a direct colour: black is all ink.
              const UInt32 m = ColourMask(dst), sInk = ~v & m, dInk = ~d & m;
              // A red source, 0xFF0000, has ink 0x00FFFF. Or-ed onto white, which has none, it
              // leaves ink 0x00FFFF and so red; onto black, whose ink is 0xFFFFFF, it leaves
              // black. The destination's alpha byte or unused bit is put back in the next line.
              const UInt32 ink = op == 1 ? (sInk | dInk) : op == 2 ? (sInk ^ dInk) : (dInk & ~sInk);
              out = (d & ~m) | (~ink & m);
            }
          }
        }
      }
      SetPixel(dst, dx, dy, out);
    }
  }
  return noErr;
}

// ---- shapes ----

void DrawShape(GrafPtr port, int shape, const Rect& r, const CClip* extra) {
  const CPixels dst = PortPixels(port);
  if (!dst.fBase || Empty(r)) return;
  CClip clip = PortClip(port);
  clip.Add(dst.fBounds);
  // The caller's extra limits only narrow the port's own clip; they cannot open up pixels the port
  // excludes.
  if (extra) {
    clip.Add(extra->fRect);
    clip.fShapes.insert(clip.fShapes.end(), extra->fShapes.begin(), extra->fShapes.end());
  }
  CColourMap map(dst);
  const UInt32 forePixel = map.Pixel(port->rgbFgColor), backPixel = map.Pixel(port->rgbBkColor);
  const int penMode = port->fPen.pnMode;
  // Pattern modes 8 to 15 share the two-bit layout of the copy modes; a pen mode outside that
  // range draws like patCopy.
  const int op = (penMode >= patCopy && penMode <= 15) ? penMode & 3 : 0;
  const bool notPat = penMode >= 12 && penMode <= 15;

  auto fill = [&](const Rect& box) {
    const Rect area = Intersect(box, clip.fRect);
    for (long y = area.top; y < area.bottom; ++y)
      for (long x = area.left; x < area.right; ++x) {
        if (!clip.Allows(x, y)) continue;
        const long dx = x - dst.fBounds.left, dy = y - dst.fBounds.top;
        UInt32 out;
        if (shape == kShapeErase) {
          out = backPixel;
        } else if (shape == kShapeInvert) {
          out = Invert(dst, PixelAt(dst, dx, dy));
        } else {
          // The pattern is anchored to the port's coordinates, not to the shape, so neighbouring
          // shapes join without a seam. Bit 7 is the left column, and the & 7 also works for
          // negative coordinates: -1 picks column 7.
          const bool ink = ((port->fPen.pnPat[y & 7] >> (7 - (x & 7)) & 1) != 0) != notPat;
          if (op == 0) out = ink ? forePixel : backPixel;
          else if (!ink) continue;
          else out = op == 1 ? forePixel : op == 3 ? backPixel : Invert(dst, PixelAt(dst, dx, dy));
        }
        SetPixel(dst, dx, dy, out);
      }
  };

  if (shape != kShapeFrame) {
    fill(r);
    return;
  }
  const short pw = port->fPen.pnSize.h, ph = port->fPen.pnSize.v;
  if (pw <= 0 || ph <= 0) return;
  // At 10 wide with a pen of 5 the side strips already meet. Any narrower and they would overlap,
  // and an xor pen would undo itself where pixels are drawn twice.
  if (r.right - r.left <= 2 * pw || r.bottom - r.top <= 2 * ph) {
    fill(r);  // the pen covers the whole rectangle
    return;
  }
  // Top and bottom strips run the full width and the side strips fit between them, so no corner is
  // drawn twice.
  fill(Rect{r.top, r.left, static_cast<short>(r.top + ph), r.right});
  fill(Rect{static_cast<short>(r.bottom - ph), r.left, r.bottom, r.right});
  fill(Rect{static_cast<short>(r.top + ph), r.left, static_cast<short>(r.bottom - ph), static_cast<short>(r.left + pw)});
  fill(Rect{static_cast<short>(r.top + ph), static_cast<short>(r.right - pw), static_cast<short>(r.bottom - ph), r.right});
}

}  // namespace tlqd

// ---- the calls ----

void GetCPixel(short h, short v, RGBColor* cPix) {
  // The result is set to black before the port is examined, so a port without pixels or a point
  // outside the bounds yields black.
  if (!cPix) return;
  *cPix = RGBColor{0, 0, 0};
  const tlqd::CPixels p = tlqd::PortPixels(tlqd::CurrentPort());
  if (!p.fBase || h < p.fBounds.left || h >= p.fBounds.right || v < p.fBounds.top || v >= p.fBounds.bottom) return;
  *cPix = tlqd::ColorOf(p, tlqd::PixelAt(p, h - p.fBounds.left, v - p.fBounds.top));
}

void SetCPixel(short h, short v, const RGBColor* cPix) {
  if (!cPix) return;
  const tlqd::CPixels p = tlqd::PortPixels(tlqd::CurrentPort());
  if (!p.fBase || h < p.fBounds.left || h >= p.fBounds.right || v < p.fBounds.top || v >= p.fBounds.bottom) return;
  // The stored pixel is the closest the depth allows, so GetCPixel may return a slightly different
  // colour from the one set.
  tlqd::SetPixel(p, h - p.fBounds.left, v - p.fBounds.top, tlqd::NearestPixel(p, *cPix));
}

// Returns the dereferenced PixMap itself. CopyBits compares this address with its destination to
// recognise the current port, so a copy of the structure would not match.
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
  PixMapHandle pm = GetPortPixMap(port);
  return pm && *pm ? reinterpret_cast<const BitMap*>(*pm) : nullptr;
}

void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, short mode,
              RgnHandle maskRgn) {
  if (!srcBits || !dstBits || !srcRect || !dstRect) {
    tlqd::SetQDError(paramErr);
    return;
  }
  tlqd::CPixels src, dst;
  OSErr err = tlqd::DescribeBits(srcBits, &src);
  if (err == noErr) err = tlqd::DescribeBits(dstBits, &dst);
  // The mode is checked before any recording, so a refused copy leaves nothing in the recording.
  if (err == noErr && !tlqd::KnownCopyMode(mode)) err = paramErr;
  if (err != noErr) {
    tlqd::SetQDError(err);
    return;
  }
  GrafPtr port = tlqd::CurrentPort();
  // Black on white stands in when there is no current port. Otherwise that port's colours apply
  // even if the destination is some other map.
  RGBColor fore = {0, 0, 0}, back = {0xFFFF, 0xFFFF, 0xFFFF};
  tlqd::CClip clip;
  clip.Add(maskRgn);
  if (port) {
    fore = port->rgbFgColor;
    back = port->rgbBkColor;
    // The port's clip and recording come into play only when the copy lands in the current port;
    // for other destinations just maskRgn and the bounds limit it.
    if (GetPortBitMapForCopyBits(port) == dstBits) {
      if (tlqd::Recording(port)) tlqd::RecordBits(port, src, *srcRect, *dstRect, mode, maskRgn);
      const tlqd::CClip portClip = tlqd::PortClip(port);
      clip.Add(portClip.fRect);
      clip.fShapes.insert(clip.fShapes.end(), portClip.fShapes.begin(), portClip.fShapes.end());
    }
  }
  // Success is stored too, so the QuickDraw error after this call reflects this copy.
  tlqd::SetQDError(tlqd::CopyPixels(src, dst, *srcRect, *dstRect, mode, clip, fore, back));
}
