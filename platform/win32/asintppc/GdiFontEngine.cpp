// The font engine of QuickDraw's text in the Windows build: GDI (Debian has no FreeType for
// mingw-w64), in GdiFonts.cpp. The families and faces are those of the Linux engine
// (QuickDrawFontFamilies.h).
#include "GdiFonts.h"
#include "MacRoman.h"
#include "QuickDrawFontFamilies.h"
#include "QuickDrawFonts.h"

namespace tlqd {

namespace {

tlasi::CGdiFontKey KeyOf(const CTextStyle& style) {
  tlasi::CGdiFontKey key;
  key.fKind = fonts::KindOf(style.fFont);
  key.fFace = fonts::FaceOf(style);
  key.fSize = fonts::SizeOf(style);
  key.fFile = fonts::kFiles[key.fKind][key.fFace];
  return key;
}

}  // namespace

OSErr FontStatus(const CTextStyle& style) {
  switch (tlasi::GdiFontStatus(KeyOf(style))) {
    case tlasi::EGdiFont::kReady:
      return noErr;
    case tlasi::EGdiFont::kMissing:
      return fnfErr;
    default:
      return memFullErr;
  }
}

bool FontMetrics(const CTextStyle& style, FontInfo* info) {
  tlasi::CGdiMetrics m;
  if (!tlasi::GdiFontMetrics(KeyOf(style), &m)) return false;
  info->ascent = short(m.fAscent);
  info->descent = short(m.fDescent);
  info->widMax = short(m.fMaxWidth);
  info->leading = short(m.fLeading);
  return true;
}

bool FontGlyph(const CTextStyle& style, UInt8 character, CGlyph* glyph) {
  tlasi::CGdiGlyph g;
  // Control characters have no image and no width.
  const UniChar unicode = character >= 0x20 ? macroman::ToUnicode(character) : 0;
  if (!tlasi::GdiFontGlyph(KeyOf(style), character, unicode, &g)) return false;
  glyph->fCoverage = g.fCoverage;
  glyph->fWidth = g.fWidth;
  glyph->fHeight = g.fHeight;
  glyph->fLeft = g.fLeft;
  glyph->fTop = g.fTop;
  glyph->fAdvance = g.fAdvance;
  return true;
}

void SetFontFolder(const char* folder) { tlasi::GdiSetFontFolder(folder); }

}  // namespace tlqd
