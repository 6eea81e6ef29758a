// Shape drawing and the highlight colour. Every shape leaves its name and rectangle in the call
// log, which is what tests of drawing code read; a graphics world's pixels are drawn as well, and
// an open picture records the shape.
#include "CallLog.h"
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
