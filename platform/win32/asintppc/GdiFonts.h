// The GDI side of the Windows build's font engine (GdiFontEngine.cpp), behind plain types:
// <windows.h> and the Mac OS Toolbox headers cannot meet in one source.
#pragma once

#include <stdint.h>

namespace tlasi {

// Which font: kind 0 sans, 1 serif, 2 mono; face 0 plain, 1 bold, 2 italic, 3 bold italic;
// size in pixels; file: the kind and face's file name in a font folder.
struct CGdiFontKey {
  int fKind = 0;
  int fFace = 0;
  int fSize = 12;
  const char* fFile = "";
};
enum class EGdiFont { kReady, kMissing, kNoRoom };
struct CGdiMetrics {
  int fAscent = 0, fDescent = 0, fMaxWidth = 0, fLeading = 0;
};
// A character's coverage rows (0 to 255) of width bytes, its place and advance, as tlqd::CGlyph.
struct CGdiGlyph {
  const uint8_t* fCoverage = nullptr;
  int fWidth = 0, fHeight = 0, fLeft = 0, fTop = 0, fAdvance = 0;
};

// Whether the key's font can be used (made and kept on first use).
EGdiFont GdiFontStatus(const CGdiFontKey& key);
// Its line metrics; false when it cannot be used.
bool GdiFontMetrics(const CGdiFontKey& key, CGdiMetrics* metrics);
// The image of one of 256 character slots, drawn from a Unicode character on first use; valid
// until the folder changes. False when the font cannot be used.
bool GdiFontGlyph(const CGdiFontKey& key, int slot, uint16_t unicode, CGdiGlyph* glyph);
// Null: the system's fonts; else the folder whose files are used. Forgets every font.
void GdiSetFontFolder(const char* folder);

}  // namespace tlasi
