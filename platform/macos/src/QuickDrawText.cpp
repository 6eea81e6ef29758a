// Text drawing: the current port's font, size, face and text mode choose the glyphs of the font
// engine (QuickDrawFonts.h), which are drawn anti-aliased at the pen into a graphics world's
// pixels (clipped as shapes are) and move the pen on. Every drawn string is also recorded in the
// call log with the pen position it was drawn at ("DrawString 14 2 name", "DrawText 14 2 name").
// Without a font engine or font file the text is measured with fixed fallback widths (6 pixels a
// character) and drawing it answers the engine's error in QDError.
#include <algorithm>
#include <new>
#include <string>

#include "CallLog.h"
#include "MacOSTesting.h"
#include "QuickDraw.h"
#include "QuickDrawFonts.h"
#include "QuickDrawInternal.h"
#include "QuickDrawPixels.h"

namespace {

const short kFallbackCharWidth = 6;

tlqd::CTextStyle StyleOf(GrafPtr port) {
  tlqd::CTextStyle style;
  if (!port) return style;
  style.fFont = port->txFont;
  style.fSize = port->txSize;
  style.fFace = port->txFace;
  return style;
}

// What condense and extend take from or add to every character's advance.
int FaceSpacing(Style face) { return (face & extend ? 1 : 0) - (face & condense ? 1 : 0); }

long Width(const tlqd::CTextStyle& style, const UInt8* text, long count) {
  if (tlqd::FontStatus(style) != noErr) return count * kFallbackCharWidth;
  long width = 0;
  const int spacing = FaceSpacing(style.fFace);
  for (long i = 0; i < count; ++i) {
    tlqd::CGlyph glyph;
    if (tlqd::FontGlyph(style, text[i], &glyph)) width += std::max(0, glyph.fAdvance + spacing);
  }
  return width;
}

short Clamp16(long v) { return short(std::clamp<long>(v, -32768, 32767)); }

// Blends a colour into a pixel by coverage (0 to 255).
void Blend(const tlqd::CPixels& dst, long px, long py, const RGBColor& c, int coverage) {
  if (dst.fDepth == 32) {
    UInt8* q = dst.fBase + py * dst.fRowBytes + 4 * px;
    const int parts[3] = {c.red >> 8, c.green >> 8, c.blue >> 8};
    q[0] = 0xFF;
    for (int i = 0; i < 3; ++i) q[i + 1] = UInt8((parts[i] * coverage + q[i + 1] * (255 - coverage) + 127) / 255);
    return;
  }
  const RGBColor was = tlqd::ColorOf(dst, tlqd::PixelAt(dst, px, py));
  auto mix = [&](UInt16 from, UInt16 to) { return UInt16((long(to) * coverage + long(from) * (255 - coverage) + 127) / 255); };
  const RGBColor now = {mix(was.red, c.red), mix(was.green, c.green), mix(was.blue, c.blue)};
  tlqd::SetPixel(dst, px, py, tlqd::NearestPixel(dst, now));
}

// Draws the characters at the pen of the current port and moves the pen by their width.
void Draw(const UInt8* text, long count) {
  GrafPtr port = tlqd::CurrentPort();
  if (!port) return;
  const tlqd::CTextStyle style = StyleOf(port);
  const OSErr status = tlqd::FontStatus(style);
  if (status != noErr) {
    Move(Clamp16(count * kFallbackCharWidth), 0);
    tlqd::SetQDError(status);
    return;
  }
  FontInfo info{};
  tlqd::FontMetrics(style, &info);
  const Point pen = port->fPen.pnLoc;
  const long width = Width(style, text, count);
  const tlqd::CPixels dst = tlqd::PortPixels(port);
  if (dst.fBase) {
    tlqd::CClip clip = tlqd::PortClip(port);
    clip.Add(dst.fBounds);
    const RGBColor fore = port->rgbFgColor, back = port->rgbBkColor;
    const int mode = port->txMode & ~ditherCopy;
    auto paint = [&](long x, long y, const RGBColor& c, int coverage) {
      if (coverage <= 0 || !clip.Allows(x, y)) return;
      const long px = x - dst.fBounds.left, py = y - dst.fBounds.top;
      if (mode == srcXor || mode == notSrcXor) {
        if (coverage < 128) return;
        const RGBColor was = tlqd::ColorOf(dst, tlqd::PixelAt(dst, px, py));
        const RGBColor inverse = {UInt16(~was.red), UInt16(~was.green), UInt16(~was.blue)};
        tlqd::SetPixel(dst, px, py, tlqd::NearestPixel(dst, inverse));
        return;
      }
      Blend(dst, px, py, c, coverage);
    };
    // srcCopy fills each character's cell with the back colour first; srcBic draws in it.
    const RGBColor& ink = (mode == srcBic || mode == notSrcBic) ? back : fore;
    const int spacing = FaceSpacing(style.fFace);
    long x = pen.h;
    for (long i = 0; i < count; ++i) {
      tlqd::CGlyph glyph;
      if (!tlqd::FontGlyph(style, text[i], &glyph)) continue;
      const long advance = std::max(0, glyph.fAdvance + spacing);
      if (mode == srcCopy || mode == notSrcCopy)
        for (long y = pen.v - info.ascent; y < pen.v + info.descent; ++y)
          for (long cx = x; cx < x + advance; ++cx) paint(cx, y, back, 255);
      for (int gy = 0; gy < glyph.fHeight; ++gy)
        for (int gx = 0; gx < glyph.fWidth; ++gx)
          paint(x + glyph.fLeft + gx, pen.v - glyph.fTop + gy, ink, glyph.fCoverage[gy * glyph.fWidth + gx]);
      x += advance;
    }
    if (port->txFace & underline)
      for (long ux = pen.h; ux < pen.h + width; ++ux) paint(ux, pen.v + 1, ink, 255);
  }
  Move(Clamp16(width), 0);
  tlqd::SetQDError(noErr);
}

std::string PenText() {
  Point pen;
  GetPen(&pen);
  return std::to_string(pen.v) + " " + std::to_string(pen.h) + " ";
}

}  // namespace

short StringWidth(ConstStr255Param s) {
  if (!s) return 0;
  try {
    return Clamp16(Width(StyleOf(tlqd::CurrentPort()), s + 1, s[0]));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

short TextWidth(const void* textBuf, short firstByte, short byteCount) {
  if (!textBuf || byteCount <= 0 || firstByte < 0) return 0;
  try {
    return Clamp16(Width(StyleOf(tlqd::CurrentPort()), static_cast<const UInt8*>(textBuf) + firstByte, byteCount));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void GetFontInfo(FontInfo* info) {
  if (!info) return;
  try {
    const tlqd::CTextStyle style = StyleOf(tlqd::CurrentPort());
    if (tlqd::FontMetrics(style, info)) return;
    // The fallback font's lines: three quarters above the baseline, a quarter below.
    const short size = style.fSize > 0 ? style.fSize : 12;
    *info = FontInfo{short(size - size / 4), short(size / 4), kFallbackCharWidth, 0};
  } catch (const std::bad_alloc&) {
    *info = FontInfo{9, 3, kFallbackCharWidth, 0};
  }
}

void DrawString(ConstStr255Param s) {
  if (!s) return;
  try {
    tlcalls::Record("DrawString", PenText() + std::string((const char*)s + 1, s[0]));
    Draw(s + 1, s[0]);
  } catch (const std::bad_alloc&) {
    tlqd::SetQDError(memFullErr);
  }
}

void DrawText(const void* textBuf, short firstByte, short byteCount) {
  if (!textBuf || byteCount <= 0 || firstByte < 0) return;
  const UInt8* text = static_cast<const UInt8*>(textBuf) + firstByte;
  try {
    tlcalls::Record("DrawText", PenText() + std::string((const char*)text, size_t(byteCount)));
    Draw(text, byteCount);
  } catch (const std::bad_alloc&) {
    tlqd::SetQDError(memFullErr);
  }
}

void TLQD_SetFontFolder(const char* folder) {
  try {
    tlqd::SetFontFolder(folder);
  } catch (const std::bad_alloc&) {
  }
}
