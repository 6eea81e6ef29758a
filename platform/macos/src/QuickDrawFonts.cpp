// The font engine of QuickDraw's text: FreeType over the DejaVu fonts of Debian's
// fonts-dejavu-core, found at a fixed path, chosen by family and face as QuickDrawFontFamilies.h
// says. Glyphs are rendered anti-aliased with hinting, once per font, size and character, and kept.
#include "QuickDrawFonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MacRoman.h"
#include "QuickDrawFontFamilies.h"

namespace tlqd {

namespace {

using fonts::FaceOf;
using fonts::kFiles;
using fonts::KindOf;
using fonts::SizeOf;

const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu";

struct CGlyphImage {
  std::vector<UInt8> fCoverage;
  CGlyph fGlyph;
};

// Images are indexed by the MacRoman character byte and filled one at a time by FontGlyph, so a
// size costs little until its characters are drawn.
struct CSizedFont {
  FontInfo fInfo{};
  std::unique_ptr<CGlyphImage> fGlyphs[256];
};

// A face that is set or a status other than noErr means that loading was already tried. The sizes
// are keyed by what SizeOf returns, so styles of size 0 and 12 share one entry, as do 512 and 600.
struct CFontFile {
  FT_Face fFace = nullptr;
  OSErr fStatus = noErr;
  std::map<int, std::unique_ptr<CSizedFont>> fSizes;
};

struct CEngine {
  FT_Library fLibrary = nullptr;
  bool fStarted = false;
  std::string fFolder = kFontFolder;
  CFontFile fFiles[3][4];

  ~CEngine() { Forget(); }
  // Faces go before the library that owns them. Resetting the records also clears failed statuses,
  // so files that were missing are looked for again; the folder itself is kept.
  void Forget() {
    for (auto& kind : fFiles)
      for (CFontFile& file : kind) {
        if (file.fFace) FT_Done_Face(file.fFace);
        file = CFontFile();
      }
    if (fLibrary) FT_Done_FreeType(fLibrary);
    fLibrary = nullptr;
    fStarted = false;
  }
};

CEngine& Engine() {
  static CEngine engine;
  return engine;
}

// The style's font file, loaded on first use.
CFontFile& FileOf(const CTextStyle& style) {
  CEngine& engine = Engine();
  CFontFile& file = engine.fFiles[KindOf(style.fFont)][FaceOf(style)];
  // An earlier success or failure answers at once, which keeps a missing file from being probed
  // and reported at each call.
  if (file.fFace || file.fStatus != noErr) return file;
  if (!engine.fStarted) {
    engine.fStarted = true;
    if (FT_Init_FreeType(&engine.fLibrary) != 0) engine.fLibrary = nullptr;
  }
  if (!engine.fLibrary) {
    file.fStatus = memFullErr;
    return file;
  }
  const char* name = kFiles[KindOf(style.fFont)][FaceOf(style)];
  const std::string path = engine.fFolder + "/" + name;
  // Opening the file first tells a missing one (fnfErr) from one that FreeType cannot read
  // (memFullErr).
  std::FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) {
    file.fStatus = fnfErr;
    std::fprintf(stderr, "QuickDraw: no font file %s (scripts/setup installs it with fonts-dejavu-core)\n",
                 path.c_str());
    return file;
  }
  std::fclose(probe);
  if (FT_New_Face(engine.fLibrary, path.c_str(), 0, &file.fFace) != 0) {
    file.fFace = nullptr;
    file.fStatus = memFullErr;
    std::fprintf(stderr, "QuickDraw: the font file %s cannot be read\n", path.c_str());
  }
  return file;
}

// The file's fonts at the style's size; null when the file cannot be used.
CSizedFont* SizedOf(const CTextStyle& style, CFontFile** fileOut) {
  CFontFile& file = FileOf(style);
  *fileOut = &file;
  if (!file.fFace) return nullptr;
  const int size = SizeOf(style);
  // The lookup inserts an empty entry. If setting the size then fails, the entry stays empty and
  // the next call tries again.
  std::unique_ptr<CSizedFont>& sized = file.fSizes[size];
  if (!sized) {
    if (FT_Set_Pixel_Sizes(file.fFace, 0, FT_UInt(size)) != 0) return nullptr;
    auto made = std::make_unique<CSizedFont>();
    const FT_Size_Metrics& m = file.fFace->size->metrics;
    // FreeType gives 64ths of a pixel, and adding 63 before the shift rounds up: 717 (about 11.2)
    // becomes 780 >> 6 = 12. The descender is negative below the baseline, hence the sign change.
    const int ascent = int((m.ascender + 63) >> 6), descent = int((-m.descender + 63) >> 6);
    made->fInfo.ascent = short(ascent);
    made->fInfo.descent = short(descent);
    made->fInfo.widMax = short((m.max_advance + 63) >> 6);
    // Ascent and descent, both rounded up, can together exceed the line height; the leading then
    // stays at 0.
    made->fInfo.leading = short(std::max(0, int((m.height + 63) >> 6) - ascent - descent));
    sized = std::move(made);
  }
  return sized.get();
}

}  // namespace

OSErr FontStatus(const CTextStyle& style) {
  CFontFile* file = nullptr;
  // A size that cannot be set leaves the file's status at noErr, so that case is answered with
  // memFullErr.
  return SizedOf(style, &file) ? OSErr(noErr) : file->fStatus != noErr ? file->fStatus : OSErr(memFullErr);
}

bool FontMetrics(const CTextStyle& style, FontInfo* info) {
  CFontFile* file = nullptr;
  CSizedFont* sized = SizedOf(style, &file);
  if (!sized) return false;
  *info = sized->fInfo;
  return true;
}

bool FontGlyph(const CTextStyle& style, UInt8 character, CGlyph* glyph) {
  CFontFile* file = nullptr;
  CSizedFont* sized = SizedOf(style, &file);
  if (!sized) return false;
  std::unique_ptr<CGlyphImage>& image = sized->fGlyphs[character];
  if (!image) {
    auto made = std::make_unique<CGlyphImage>();
    // Control characters have no image and no width.
    if (character >= 0x20) {
      // One face serves all the sizes of its file, and another size may have been set since this
      // one was made.
      if (FT_Set_Pixel_Sizes(file->fFace, 0, FT_UInt(SizeOf(style))) != 0) return false;
      const FT_UInt index = FT_Get_Char_Index(file->fFace, macroman::ToUnicode(character));
      // A character that cannot be loaded or rendered keeps an empty image with no advance, and
      // the call still succeeds.
      if (FT_Load_Glyph(file->fFace, index, FT_LOAD_DEFAULT) == 0 &&
          FT_Render_Glyph(file->fFace->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot slot = file->fFace->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        CGlyph& g = made->fGlyph;
        // Rounded to the nearest pixel: 480 (7.5) becomes 512 >> 6 = 8.
        g.fAdvance = int((slot->advance.x + 32) >> 6);
        g.fLeft = slot->bitmap_left;
        g.fTop = slot->bitmap_top;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.width > 0 && bitmap.rows > 0) {
          g.fWidth = int(bitmap.width);
          g.fHeight = int(bitmap.rows);
          made->fCoverage.resize(size_t(g.fWidth) * size_t(g.fHeight));
          // Copied row by row, because FreeType's pitch can differ from the width.
          for (int y = 0; y < g.fHeight; ++y)
            std::copy_n(bitmap.buffer + long(y) * bitmap.pitch, g.fWidth, made->fCoverage.begin() + long(y) * g.fWidth);
        }
      }
    }
    // The image stays at one heap address when its owner moves into the table, so this pointer
    // holds until Forget.
    made->fGlyph.fCoverage = made->fCoverage.empty() ? nullptr : made->fCoverage.data();
    image = std::move(made);
  }
  *glyph = image->fGlyph;
  return true;
}

void SetFontFolder(const char* folder) {
  CEngine& engine = Engine();
  engine.Forget();
  engine.fFolder = folder ? folder : kFontFolder;
}

}  // namespace tlqd
