// The host layer's regions as GDI regions and back, the union of two regions, the kind of a
// handle (host or QuickTime), the classic scrap read and the in-place word swap, on Windows.
#include <string.h>

#include <algorithm>
#include <new>
#include <unordered_set>
#include <vector>

#include "ASIHostLayer.h"
#include "MacMemory.h"
#include "QuickDrawInternal.h"
#include "Scrap.h"
#include "Win32Calls.h"

namespace {

// Ends each scanline's list of points and, standing where the next scanline's position would be,
// the whole region.
constexpr SInt16 kEndOfLine = 0x7FFF;

// Allocated once and never deleted, so the set can still be used by code that runs while the
// process's static objects are destroyed.
std::unordered_set<Handle>& QuickTimeHandles() {
  static auto* handles = new std::unordered_set<Handle>;
  return *handles;
}

// The order matters: the handle is checked before it is dereferenced, and its size is read last.
// 10 bytes are the header, a 2-byte size and an 8-byte bounding box.
bool IsRegion(RgnHandle rgn) {
  return rgn && TLMem_IsHandle(reinterpret_cast<Handle>(rgn)) && *rgn &&
         GetHandleSize(reinterpret_cast<Handle>(rgn)) >= 10;
}

// The rectangles of a classic region: each scanline's inversion points toggle the edges that
// hold from there down to the next scanline.
bool RectsOfRegion(RgnHandle rgn, std::vector<tlasi::CGdiRect>* rects) {
  // Example, with E as the end mark: 0: 0 10 E, 10: 10 20 E, 20: 0 20 E, E. At 0 the edges are {0,
  // 10}, giving a rectangle from 0 to 10 down to 10. At 10 the points turn them into {0, 20},
  // giving one down to 20. At 20 they cancel out.
  const Size bytes = GetHandleSize(reinterpret_cast<Handle>(rgn));
  const Rect box = (*rgn)->rgnBBox;
  if (box.bottom <= box.top || box.right <= box.left) return true;
  // A region of just the header has no scanlines: its bounding box is its whole shape.
  if (bytes <= 10) {
    rects->push_back({box.left, box.top, box.right, box.bottom});
    return true;
  }
  const SInt16* w = reinterpret_cast<const SInt16*>(reinterpret_cast<const char*>(*rgn) + 10);
  const Size words = (bytes - 10) / 2;
  std::vector<SInt16> edges;
  Size i = 0;
  while (i < words && w[i] != kEndOfLine) {
    const SInt16 v = w[i++];
    std::vector<SInt16> line;
    while (i < words && w[i] != kEndOfLine) line.push_back(w[i++]);
    ++i;
    // set_symmetric_difference needs both of its inputs in ascending order.
    std::sort(line.begin(), line.end());
    std::vector<SInt16> next;
    std::set_symmetric_difference(edges.begin(), edges.end(), line.begin(), line.end(), std::back_inserter(next));
    edges.swap(next);
    // The band reaches down to the next scanline's position. After the last scanline it gets no
    // height, so no rectangle is added.
    const SInt16 below = i < words && w[i] != kEndOfLine ? w[i] : v;
    if (edges.size() % 2) return false;  // damaged data
    for (size_t k = 0; k + 1 < edges.size() && below > v; k += 2)
      rects->push_back({edges[k], v, edges[k + 1], below});
  }
  return true;
}

// A classic region of GDI's rectangles (sorted in bands from the top, left to right): a scanline
// wherever the edges change, holding the edges that appear or end there.
OSErr SetRegionOfRects(RgnHandle rgn, const tlasi::CGdiRect* r, size_t count, const tlasi::CGdiRect& box) {
  if (count == 0 || box.right <= box.left || box.bottom <= box.top) {
    tlqd::SetRegionRect(rgn, Rect{0, 0, 0, 0});
    return noErr;
  }
  // Rect is ordered top, left, bottom, right, unlike CGdiRect, which starts with left.
  const Rect bbox = {SInt16(box.top), SInt16(box.left), SInt16(box.bottom), SInt16(box.right)};
  if (count == 1) {
    tlqd::SetRegionRect(rgn, bbox);
    return noErr;
  }
  std::vector<SInt16> data;
  std::vector<SInt16> previous;
  int32_t previousBottom = 0;
  // A scanline where no edge changes is left out, so bands with the same spans run together.
  auto line = [&](int32_t v, const std::vector<SInt16>& hs) {
    if (hs.empty()) return;
    data.push_back(SInt16(v));
    data.insert(data.end(), hs.begin(), hs.end());
    data.push_back(kEndOfLine);
  };
  // The inner loop moves i past every rectangle with the same top, so one turn handles one band.
  for (size_t i = 0; i < count;) {
    const int32_t top = r[i].top, bottom = r[i].bottom;
    std::vector<SInt16> edges;
    for (; i < count && r[i].top == top; ++i) {
      // Spans that touch share an edge, which is no edge at all.
      if (!edges.empty() && edges.back() == SInt16(r[i].left))
        edges.pop_back();
      else
        edges.push_back(SInt16(r[i].left));
      edges.push_back(SInt16(r[i].right));
    }
    // A gap below the previous band: its edges must end at its own bottom. Bands that meet are
    // instead merged into one scanline at the shared position.
    if (!previous.empty() && previousBottom != top) {
      line(previousBottom, previous);
      previous.clear();
    }
    std::vector<SInt16> changed;
    // For edges going from {0, 10} to {0, 20}, only 10 and 20 are written: 0 holds in both bands.
    std::set_symmetric_difference(previous.begin(), previous.end(), edges.begin(), edges.end(),
                                  std::back_inserter(changed));
    line(top, changed);
    previous.swap(edges);
    previousBottom = bottom;
  }
  // Closes the last band; the end mark after it ends the region.
  line(previousBottom, previous);
  data.push_back(kEndOfLine);
  const Size bytes = 10 + Size(data.size()) * 2;
  // rgnSize is a signed 16-bit field. Testing before the resize leaves the old region whole when
  // the new one is too big.
  if (bytes > 0x7FFF) return memFullErr;
  // Resizing can move the block, so *rgn is read again for each write after it.
  SetHandleSize(reinterpret_cast<Handle>(rgn), bytes);
  if (MemError() != noErr) return memFullErr;
  (*rgn)->rgnSize = SInt16(bytes);
  (*rgn)->rgnBBox = bbox;
  memcpy(reinterpret_cast<char*>(*rgn) + 10, data.data(), data.size() * 2);
  return noErr;
}

}  // namespace

extern "C" {

// The two halves shared with QuickTime for Windows, which checks the kinds itself.
TL_API void* TLWin_RegionToHRGN(RgnHandle rgn) {
  // Null also stands for scanline data that does not pair up into spans.
  if (!IsRegion(rgn)) return nullptr;
  try {
    std::vector<tlasi::CGdiRect> rects;
    if (!RectsOfRegion(rgn, &rects)) return nullptr;
    const Rect box = (*rgn)->rgnBBox;
    return tlasi::NewGdiRegion(rects, {box.left, box.top, box.right, box.bottom});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The GDI region stays the caller's: it is read here, not deleted.
TL_API OSErr TLWin_SetRegionFromHRGN(RgnHandle rgn, void* hrgn) {
  if (!IsRegion(rgn) || !hrgn) return paramErr;
  try {
    std::vector<tlasi::CGdiRect> rects;
    tlasi::CGdiRect box;
    if (!tlasi::GdiRegionRects(hrgn, &rects, &box)) return paramErr;
    return SetRegionOfRects(rgn, rects.data(), rects.size(), box);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

TL_API void* ASIHostRgnToHRGN(RgnHandle region) {
  // The kind is checked here because the shared half below takes regions of both kinds.
  if (TLWin_IsQuickTimeHandle(reinterpret_cast<Handle>(region))) return nullptr;
  return TLWin_RegionToHRGN(region);
}

TL_API void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn) {
  // Both sources are copied into GDI regions before dstRgn is written, which is what lets dstRgn
  // be one of them. The union ends up in a.
  void* a = TLWin_RegionToHRGN(srcRgnA);
  void* b = TLWin_RegionToHRGN(srcRgnB);
  OSErr err = memFullErr;
  if (a && b && IsRegion(dstRgn) && tlasi::GdiUnion(a, b)) err = TLWin_SetRegionFromHRGN(dstRgn, a);
  // Tells a bad argument from a lack of room: a null from the conversion alone could mean either.
  if (!IsRegion(srcRgnA) || !IsRegion(srcRgnB) || !IsRegion(dstRgn)) err = paramErr;
  tlasi::DeleteGdiRegion(a);
  tlasi::DeleteGdiRegion(b);
  tlqd::SetQDError(err);
}

// The marks form a set, so marking a handle twice counts once and clearing an unmarked one changes
// nothing.
TL_API void TLWin_SetQuickTimeHandle(Handle h, Boolean isQuickTime) {
  if (!h) return;
  try {
    if (isQuickTime)
      QuickTimeHandles().insert(h);
    else
      QuickTimeHandles().erase(h);
  } catch (const std::bad_alloc&) {
  }
}

TL_API Boolean TLWin_IsQuickTimeHandle(Handle h) { return h && QuickTimeHandles().count(h) != 0; }

TL_API long TLWin_QuickTimeHandleCount(void) { return long(QuickTimeHandles().size()); }

TL_API void ASISwapWordInPlace(UInt16* word) {
  // 0x1234 gives 0x12 from the right shift and 0x3400 from the left one once cut to 16 bits:
  // 0x3412.
  if (word) *word = UInt16((*word >> 8) | (*word << 8));
}

TL_API long GetScrap(Handle data, ResType type, long* offset) {
  if (offset) *offset = 0;
  if (data && TLWin_IsQuickTimeHandle(data)) return memWZErr;
  ScrapRef scrap = nullptr;
  OSStatus err = GetCurrentScrap(&scrap);
  Size size = 0;
  if (err == noErr) err = GetScrapFlavorSize(scrap, type, &size);
  if (err != noErr) return err;
  // Without a handle this is only a question about the size; nothing is copied.
  if (!data) return size;
  SetHandleSize(data, size);
  if ((err = MemError()) != noErr) return err;
  // The copy gets the bare pointer *data, so the block must not move during the call.
  HLock(data);
  err = GetScrapFlavorData(scrap, type, &size, *data);
  HUnlock(data);
  // One result carries both outcomes: a negative error or the number of bytes.
  return err != noErr ? long(err) : long(size);
}

}  // extern "C"
