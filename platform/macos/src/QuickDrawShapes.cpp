// Shape drawing and the highlight colour. Every shape leaves its name and rectangle in the call
// log, which is what tests of drawing code read; a graphics world's pixels are drawn as well, and
// an open picture records the shape.
#include <cstddef>

#include "CallLog.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "QuickDraw.h"
#include "QuickDrawInternal.h"
#include "QuickDrawPixels.h"

namespace {

const RGBColor kDefaultHilite = {0xB5B5, 0xD5D5, 0xFFFF};
RGBColor gHilite = kDefaultHilite;

void Shape(const char* name, int shape, const Rect* r) {
  if (!r) return;
  tlcalls::Record(name, tlcalls::RectText(*r));
  GrafPtr port = tlqd::CurrentPort();
  if (!port) return;
  if (tlqd::Recording(port)) tlqd::RecordShape(port, shape, *r);
  tlqd::DrawShape(port, shape, *r, nullptr);
}

}  // namespace

void EraseRect(const Rect* r) { Shape("EraseRect", tlqd::kShapeErase, r); }

void QDFlushPortBuffer(CGrafPtr, RgnHandle) { tlcalls::Record("QDFlushPortBuffer", std::string()); }
void FrameRect(const Rect* r) { Shape("FrameRect", tlqd::kShapeFrame, r); }
void PaintRect(const Rect* r) { Shape("PaintRect", tlqd::kShapePaint, r); }
void InvertRect(const Rect* r) { Shape("InvertRect", tlqd::kShapeInvert, r); }

void LMGetHiliteRGB(RGBColor* color) {
  if (color) *color = gHilite;
}

void TLQD_SetHiliteRGB(const RGBColor* color) { gHilite = color ? *color : kDefaultHilite; }

// Each run of set mask bits of a row goes through CopyBits onto its place in the scaled rectangle.
void PlotCIcon(const Rect* theRect, CIconHandle theIcon) {
  GrafPtr port = tlqd::CurrentPort();
  Handle h = reinterpret_cast<Handle>(theIcon);
  if (!theRect || !port || !h || !TLMem_IsHandle(h) || !*h || GetHandleSize(h) < Size(sizeof(CIcon))) return;
  CIcon& icon = **theIcon;
  Handle data = icon.iconData;
  if (!data || !TLMem_IsHandle(data) || !*data) return;
  const Rect bounds = icon.iconPMap.bounds;
  const long width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  const long rowBytes = static_cast<UInt16>(icon.iconPMap.rowBytes) & 0x3FFF;
  if (width <= 0 || height <= 0 || GetHandleSize(data) < rowBytes * height) return;
  const long dw = theRect->right - theRect->left, dh = theRect->bottom - theRect->top;
  if (dw <= 0 || dh <= 0) return;
  const SInt8 state = HGetState(data);
  HLock(data);
  PixMap pm = icon.iconPMap;
  pm.baseAddr = *data;
  // The mask's rows lie at the start of iconMaskData, when the record holds them.
  const long maskRowBytes = icon.iconMask.rowBytes & 0x3FFF;
  const UInt8* mask = reinterpret_cast<const UInt8*>(icon.iconMaskData);
  const bool masked = maskRowBytes * 8 >= width &&
                      GetHandleSize(h) >= Size(offsetof(CIcon, iconMaskData) + maskRowBytes * height);
  const BitMap* dst = GetPortBitMapForCopyBits(port);
  auto h2 = [&](long x) { return static_cast<short>(theRect->left + x * dw / width); };
  auto v2 = [&](long y) { return static_cast<short>(theRect->top + y * dh / height); };
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width;) {
      auto set = [&](long at) { return !masked || (mask[y * maskRowBytes + at / 8] >> (7 - at % 8)) & 1; };
      if (!set(x)) {
        ++x;
        continue;
      }
      long end = x;
      while (end < width && set(end)) ++end;
      const Rect from = {static_cast<short>(bounds.top + y), static_cast<short>(bounds.left + x),
                         static_cast<short>(bounds.top + y + 1), static_cast<short>(bounds.left + end)};
      const Rect to = {v2(y), h2(x), v2(y + 1), h2(end)};
      if (to.right > to.left && to.bottom > to.top)
        CopyBits(reinterpret_cast<const BitMap*>(&pm), dst, &from, &to, srcCopy, nullptr);
      x = end;
    }
  HSetState(data, state);
}
