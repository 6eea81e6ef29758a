// The glyphs behind QuickDraw's text: a font engine that gives, for a port's font family, size
// and face, the line metrics and each MacRoman character's advance and anti-aliased coverage.
// On Linux it is FreeType over the DejaVu fonts that scripts/setup installs (QuickDrawFonts.cpp),
// on Windows GDI (platform/win32/asintppc/GdiFontEngine.cpp); a build without a font engine
// would answer unimpErr.
#pragma once
#include "QuickDraw.h"

namespace tlqd {

// The text settings that choose a font: family, size in pixels (0: 12) and face.
struct CTextStyle {
  short fFont = 0;
  short fSize = 0;
  Style fFace = 0;
};

// One character's image: coverage rows (0 none to 255 full) of width bytes, placed with its
// left edge at pen + left and its top row at baseline - top; the pen moves by advance.
struct CGlyph {
  const UInt8* fCoverage = nullptr;
  int fWidth = 0;
  int fHeight = 0;
  int fLeft = 0;
  int fTop = 0;
  int fAdvance = 0;
};

// noErr when the style's font can be drawn; unimpErr without a font engine, fnfErr when its
// font file is missing (said once on stderr with the path), memFullErr when it cannot be loaded.
OSErr FontStatus(const CTextStyle& style);
// The style's line metrics; false (and *info untouched) when FontStatus is not noErr.
bool FontMetrics(const CTextStyle& style, FontInfo* info);
// A character's image, valid until the font folder changes; false when FontStatus is not noErr.
bool FontGlyph(const CTextStyle& style, UInt8 character, CGlyph* glyph);
// Where the font files are looked for (tests point it elsewhere to see the missing-font error);
// null: the fixed folder again. Forgets every loaded font.
void SetFontFolder(const char* folder);

}  // namespace tlqd
