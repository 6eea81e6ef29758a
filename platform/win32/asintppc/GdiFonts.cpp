// The GDI side of the Windows build's font engine. Each kind of family is found by face name in
// the system's fonts: DejaVu's sans, serif and mono (Wine finds the host's DejaVu through
// fontconfig), or on a system without them Tahoma, Times New Roman and Courier New; a font
// folder set by a test is where the DejaVu files are taken from instead (added privately to
// this process). One font handle per kind, face and size, made on first use and kept with its
// glyph images until the folder changes; GetGlyphOutline renders each character's anti-aliased
// coverage once.
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GdiFonts.h"

namespace tlasi {

namespace {

// By kind, the face names tried in turn in the system's fonts.
const wchar_t* const kFaceNames[3][2] = {
    {L"DejaVu Sans", L"Tahoma"},
    {L"DejaVu Serif", L"Times New Roman"},
    {L"DejaVu Sans Mono", L"Courier New"},
};

constexpr int kProbeSize = 12;

struct CGlyphImage {
  std::vector<uint8_t> fCoverage;
  CGdiGlyph fGlyph;
};

struct CSizedFont {
  HFONT fFont = nullptr;
  CGdiMetrics fInfo;
  std::unique_ptr<CGlyphImage> fGlyphs[256];
};

struct CFontFace {
  bool fLooked = false;
  EGdiFont fStatus = EGdiFont::kReady;
  const wchar_t* fName = nullptr;
  std::string fAddedFile;  // a file of the font folder added to this process (removed on Forget)
  std::map<int, std::unique_ptr<CSizedFont>> fSizes;
};

struct CEngine {
  HDC fDC = nullptr;
  std::string fFolder;  // empty: the system's fonts
  CFontFace fFaces[3][4];

  ~CEngine() { Forget(); }
  void Forget() {
    // A font selected into the DC cannot be deleted: the stock font goes in first.
    if (fDC) SelectObject(fDC, GetStockObject(SYSTEM_FONT));
    for (auto& kind : fFaces)
      for (CFontFace& face : kind) {
        for (auto& sized : face.fSizes)
          if (sized.second->fFont) DeleteObject(sized.second->fFont);
        if (!face.fAddedFile.empty()) RemoveFontResourceExA(face.fAddedFile.c_str(), FR_PRIVATE, nullptr);
        face = CFontFace();
      }
    if (fDC) DeleteDC(fDC);
    fDC = nullptr;
  }
};

CEngine& Engine() {
  static CEngine engine;
  return engine;
}

HFONT MakeFont(const wchar_t* name, int face, int size) {
  return CreateFontW(-size, 0, 0, 0, face & 1 ? FW_BOLD : FW_NORMAL, face & 2 ? TRUE : FALSE, FALSE, FALSE,
                     DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                     DEFAULT_PITCH, name);
}

// Whether GDI gives the named face itself rather than a substitute.
bool HasFace(HDC dc, const wchar_t* name, int face) {
  const HFONT font = MakeFont(name, face, kProbeSize);
  if (!font) return false;
  const HGDIOBJ was = SelectObject(dc, font);
  wchar_t got[LF_FACESIZE] = {};
  const bool same = GetTextFaceW(dc, LF_FACESIZE, got) > 0 && lstrcmpiW(got, name) == 0;
  SelectObject(dc, was);
  DeleteObject(font);
  return same;
}

// The folder's file for a kind and face as a Windows path (a POSIX path is on drive Z:).
std::string WindowsPath(const std::string& folder, const char* file) {
  std::string path = (folder.size() > 0 && folder[0] == '/' ? "Z:" : "") + folder + "/" + file;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// The style's face, looked for on first use.
CFontFace& FaceFor(const CGdiFontKey& key) {
  CEngine& engine = Engine();
  const int kind = key.fKind, faceIndex = key.fFace;
  CFontFace& face = engine.fFaces[kind][faceIndex];
  if (face.fLooked) return face;
  face.fLooked = true;
  if (!engine.fDC) engine.fDC = CreateCompatibleDC(nullptr);
  if (!engine.fDC) {
    face.fStatus = EGdiFont::kNoRoom;
    return face;
  }
  if (!engine.fFolder.empty()) {
    const char* file = key.fFile;
    const std::string path = engine.fFolder + "/" + file;
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe) {
      face.fStatus = EGdiFont::kMissing;
      std::fprintf(stderr, "QuickDraw: no font file %s\n", path.c_str());
      return face;
    }
    std::fclose(probe);
    const std::string windowsPath = WindowsPath(engine.fFolder, file);
    if (AddFontResourceExA(windowsPath.c_str(), FR_PRIVATE, nullptr) == 0) {
      face.fStatus = EGdiFont::kNoRoom;
      std::fprintf(stderr, "QuickDraw: the font file %s cannot be read\n", path.c_str());
      return face;
    }
    face.fAddedFile = windowsPath;
    face.fName = kFaceNames[kind][0];
    return face;
  }
  for (const wchar_t* name : kFaceNames[kind])
    if (HasFace(engine.fDC, name, faceIndex)) {
      face.fName = name;
      return face;
    }
  face.fStatus = EGdiFont::kMissing;
  std::fprintf(stderr, "QuickDraw: the system has none of the fonts %ls, %ls\n", kFaceNames[kind][0],
               kFaceNames[kind][1]);
  return face;
}

// The face at the style's size, selected into the engine's DC; null when it cannot be used.
CSizedFont* SizedOf(const CGdiFontKey& key, CFontFace** faceOut) {
  CFontFace& face = FaceFor(key);
  *faceOut = &face;
  if (!face.fName) return nullptr;
  const HDC dc = Engine().fDC;
  const int size = key.fSize;
  std::unique_ptr<CSizedFont>& sized = face.fSizes[size];
  if (!sized) {
    auto made = std::make_unique<CSizedFont>();
    made->fFont = MakeFont(face.fName, key.fFace, size);
    if (!made->fFont) {
      face.fSizes.erase(size);
      return nullptr;
    }
    TEXTMETRICW tm;
    SelectObject(dc, made->fFont);
    if (!GetTextMetricsW(dc, &tm)) {
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
      DeleteObject(made->fFont);
      face.fSizes.erase(size);
      return nullptr;
    }
    made->fInfo.fAscent = int(tm.tmAscent);
    made->fInfo.fDescent = int(tm.tmDescent);
    made->fInfo.fMaxWidth = int(tm.tmMaxCharWidth);
    made->fInfo.fLeading = int(tm.tmExternalLeading);
    sized = std::move(made);
  }
  SelectObject(dc, sized->fFont);
  return sized.get();
}

// A character's image from GDI: an empty one (no coverage) when it has no outline.
void Render(HDC dc, uint16_t unicode, CGlyphImage* image) {
  static const MAT2 kIdentity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const UINT code = unicode;
  GLYPHMETRICS gm{};
  const DWORD bytes = GetGlyphOutlineW(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity);
  if (bytes == GDI_ERROR) return;
  CGdiGlyph& g = image->fGlyph;
  g.fAdvance = gm.gmCellIncX;
  g.fLeft = gm.gmptGlyphOrigin.x;
  g.fTop = gm.gmptGlyphOrigin.y;
  if (bytes == 0 || gm.gmBlackBoxX == 0 || gm.gmBlackBoxY == 0) return;
  std::vector<uint8_t> levels(bytes);
  if (GetGlyphOutlineW(dc, code, GGO_GRAY8_BITMAP, &gm, bytes, levels.data(), &kIdentity) == GDI_ERROR) return;
  // Rows are DWORD-aligned, levels 0 to 64.
  const size_t pitch = (size_t(gm.gmBlackBoxX) + 3) & ~size_t(3);
  if (pitch * gm.gmBlackBoxY > bytes) return;
  g.fWidth = int(gm.gmBlackBoxX);
  g.fHeight = int(gm.gmBlackBoxY);
  image->fCoverage.resize(size_t(g.fWidth) * size_t(g.fHeight));
  for (int y = 0; y < g.fHeight; ++y)
    for (int x = 0; x < g.fWidth; ++x) {
      const int level = levels[size_t(y) * pitch + size_t(x)];
      image->fCoverage[size_t(y) * size_t(g.fWidth) + size_t(x)] = uint8_t(level >= 64 ? 255 : level * 255 / 64);
    }
}

}  // namespace

EGdiFont GdiFontStatus(const CGdiFontKey& key) {
  CFontFace* face = nullptr;
  if (SizedOf(key, &face)) return EGdiFont::kReady;
  return face->fStatus != EGdiFont::kReady ? face->fStatus : EGdiFont::kNoRoom;
}

bool GdiFontMetrics(const CGdiFontKey& key, CGdiMetrics* metrics) {
  CFontFace* face = nullptr;
  CSizedFont* sized = SizedOf(key, &face);
  if (!sized) return false;
  *metrics = sized->fInfo;
  return true;
}

bool GdiFontGlyph(const CGdiFontKey& key, int slot, uint16_t unicode, CGdiGlyph* glyph) {
  CFontFace* face = nullptr;
  CSizedFont* sized = SizedOf(key, &face);
  if (!sized || slot < 0 || slot > 255) return false;
  std::unique_ptr<CGlyphImage>& image = sized->fGlyphs[slot];
  if (!image) {
    auto made = std::make_unique<CGlyphImage>();
    if (unicode != 0) Render(Engine().fDC, unicode, made.get());
    made->fGlyph.fCoverage = made->fCoverage.empty() ? nullptr : made->fCoverage.data();
    image = std::move(made);
  }
  *glyph = image->fGlyph;
  return true;
}

void GdiSetFontFolder(const char* folder) {
  CEngine& engine = Engine();
  engine.Forget();
  engine.fFolder = folder ? folder : "";
}

}  // namespace tlasi
