// The Windows build has no font engine (Debian has no FreeType for mingw-w64): text is measured
// with QuickDraw's fixed fallback widths and drawing it answers unimpErr.
#include "QuickDrawFonts.h"

namespace tlqd {

OSErr FontStatus(const CTextStyle&) { return unimpErr; }
bool FontMetrics(const CTextStyle&, FontInfo*) { return false; }
bool FontGlyph(const CTextStyle&, UInt8, CGlyph*) { return false; }
void SetFontFolder(const char*) {}

}  // namespace tlqd
