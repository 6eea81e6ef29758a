// Shape drawing and the highlight colour. Ports keep no pixels yet, so drawing a shape only
// leaves its name and rectangle in the call log, which is what tests of drawing code read.
#include "CallLog.h"
#include "QuickDraw.h"

namespace {

const RGBColor kDefaultHilite = {0xB5B5, 0xD5D5, 0xFFFF};
RGBColor gHilite = kDefaultHilite;

void Shape(const char* name, const Rect* r) {
  if (r) tlcalls::Record(name, tlcalls::RectText(*r));
}

}  // namespace

void EraseRect(const Rect* r) { Shape("EraseRect", r); }
void FrameRect(const Rect* r) { Shape("FrameRect", r); }
void PaintRect(const Rect* r) { Shape("PaintRect", r); }
void InvertRect(const Rect* r) { Shape("InvertRect", r); }

void LMGetHiliteRGB(RGBColor* color) {
  if (color) *color = gHilite;
}

void TLQD_SetHiliteRGB(const RGBColor* color) { gHilite = color ? *color : kDefaultHilite; }
