// Which font stands for a QuickDraw family and face, shared by the font engines: families map
// onto three kinds (serif for Times, New York and Palatino; monospaced for Monaco and Courier;
// sans serif for every other family), bold and italic onto the kind's bold and italic (oblique)
// files of DejaVu (Debian's fonts-dejavu-core).
#pragma once
#include <algorithm>

#include "Fonts.h"
#include "QuickDrawFonts.h"

namespace tlqd::fonts {

enum { kSans = 0, kSerif = 1, kMono = 2 };
// By kind (sans, serif, mono) and face (plain, bold, italic, bold italic).
inline const char* const kFiles[3][4] = {
    {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf", "DejaVuSans-BoldOblique.ttf"},
    {"DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf", "DejaVuSerif-BoldItalic.ttf"},
    {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"},
};
constexpr int kDefaultSize = 12;
constexpr int kLargestSize = 512;  // larger sizes draw at this one (bounded glyph images)

inline int KindOf(short family) {
  switch (family) {
    case 2:   // New York
    case 16:  // Palatino
    case kFontIDTimes:
      return kSerif;
    case kFontIDMonaco:
    case 22:  // Courier
      return kMono;
    default:
      return kSans;
  }
}

// 0 plain, 1 bold, 2 italic, 3 bold italic.
inline int FaceOf(const CTextStyle& style) { return (style.fFace & bold ? 1 : 0) + (style.fFace & italic ? 2 : 0); }

inline int SizeOf(const CTextStyle& style) {
  if (style.fSize <= 0) return kDefaultSize;
  return std::min<int>(style.fSize, kLargestSize);
}

}  // namespace tlqd::fonts
