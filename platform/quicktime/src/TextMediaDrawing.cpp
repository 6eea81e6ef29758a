// The text media handler's drawing: a text sample laid out in its box (lines broken at returns
// and wrapped at spaces to the box's width, each line justified) in the fonts, sizes, faces and
// colours of its style runs, over its description's back colour, through QuickDraw into a 32-bit
// world of the track's size, which is then drawn through the track's matrix into the port.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BigEndian.h"
#include "ImageDrawing.h"
#include "QDOffscreen.h"
#include "TextMediaSamples.h"

namespace tlqt {

namespace {

struct CRun {
  long fStart = 0;  // first character
  short fFont = 0;
  short fSize = 0;
  Style fFace = 0;
  RGBColor fColor = {0, 0, 0};
};

struct CLine {
  long fStart = 0;
  long fEnd = 0;  // past the last character drawn
  long fWidth = 0;
  short fAscent = 0;
  short fBelow = 0;  // descent and leading
};

// The sample's style runs ('styl'), or the description's default style; in character order.
std::vector<CRun> RunsOf(const CTextSampleView& view, const TextDescription& desc) {
  std::vector<CRun> runs;
  const UInt8* data = nullptr;
  size_t size = 0;
  if (FindTextSampleAtom(view, 'styl', &data, &size) && size >= 2) {
    const size_t count = std::min<size_t>(Get16(data), (size - 2) / 20);
    for (size_t i = 0; i < count; ++i) {
      const UInt8* e = data + 2 + 20 * i;
      CRun run;
      run.fStart = long(std::min<UInt32>(Get32(e), 0x7FFFFFFF));
      run.fFont = SInt16(Get16(e + 8));
      run.fFace = e[10];
      run.fSize = SInt16(Get16(e + 12));
      run.fColor = RGBColor{Get16(e + 14), Get16(e + 16), Get16(e + 18)};
      runs.push_back(run);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const CRun& a, const CRun& b) { return a.fStart < b.fStart; });
  }
  if (runs.empty() || runs.front().fStart > 0) {
    const ScrpSTElement& s = desc.defaultStyle;
    CRun run;
    run.fFont = s.scrpFont;
    run.fSize = s.scrpSize;
    run.fFace = s.scrpFace;
    run.fColor = s.scrpColor;
    runs.insert(runs.begin(), run);
  }
  return runs;
}

void UseRun(const CRun& run) {
  TextFont(run.fFont);
  TextSize(run.fSize);
  TextFace(run.fFace);
}

bool IsBreak(UInt8 c) { return c == '\r' || c == '\n'; }

// Lays the text out in lines no wider than the box (unless one word is).
std::vector<CLine> LayOut(const UInt8* text, long length, const std::vector<CRun>& runs, long boxWidth, bool wrap,
                          std::vector<long>* advances) {
  advances->assign(size_t(length), 0);
  std::vector<FontInfo> metrics(runs.size());
  size_t r = 0;
  for (long i = 0; i < length; ++i) {
    while (r + 1 < runs.size() && runs[r + 1].fStart <= i) ++r;
    UseRun(runs[r]);
    if (!IsBreak(text[i])) (*advances)[size_t(i)] = TextWidth(text, short(i), 1);
  }
  for (size_t k = 0; k < runs.size(); ++k) {
    UseRun(runs[k]);
    GetFontInfo(&metrics[k]);
  }
  auto runAt = [&](long i) {
    size_t k = 0;
    while (k + 1 < runs.size() && runs[k + 1].fStart <= i) ++k;
    return k;
  };
  std::vector<CLine> lines;
  auto finish = [&](long start, long end) {
    CLine line;
    line.fStart = start;
    line.fEnd = end;
    for (long i = start; i < end; ++i) line.fWidth += (*advances)[size_t(i)];
    for (long i = start; i <= std::max(start, end - 1); ++i) {
      const FontInfo& f = metrics[runAt(i)];
      line.fAscent = std::max(line.fAscent, f.ascent);
      line.fBelow = std::max<short>(line.fBelow, short(f.descent + f.leading));
    }
    lines.push_back(line);
  };
  long start = 0, width = 0, lastSpace = -1;
  for (long i = 0; i < length; ++i) {
    const UInt8 c = text[i];
    if (IsBreak(c)) {
      finish(start, i);
      if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
      start = i + 1;
      width = 0;
      lastSpace = -1;
      continue;
    }
    const long advance = (*advances)[size_t(i)];
    if (wrap && width + advance > boxWidth && i > start && c != ' ') {
      // Break after the last space of the line (it is not drawn), or before this character.
      const long end = lastSpace > start ? lastSpace : i;
      finish(start, end);
      start = lastSpace > start ? lastSpace + 1 : i;
      width = 0;
      for (long k = start; k < i; ++k) width += (*advances)[size_t(k)];
      lastSpace = -1;
    }
    if (c == ' ') lastSpace = i;
    width += advance;
  }
  finish(start, length);
  return lines;
}

}  // namespace

OSErr DrawTextSample(const UInt8* sample, size_t size, const UInt8* description, size_t descriptionSize,
                     Fixed trackWidth, Fixed trackHeight, const MatrixRecord& toPort, short mode,
                     const RGBColor& opColor, CGrafPtr port, RgnHandle mask) {
  if (!description || descriptionSize < offsetof(TextDescription, defaultFontName)) return invalidSampleDescription;
  TextDescription desc;
  std::memcpy(&desc, description, offsetof(TextDescription, defaultFontName));
  const long flags = desc.displayFlags;
  if (flags & dfDontDisplay) return noErr;
  const CTextSampleView view = ViewTextSample(sample, size);
  Rect box = desc.defaultTextBox;
  const UInt8* data = nullptr;
  size_t atomSize = 0;
  if (FindTextSampleAtom(view, 'tbox', &data, &atomSize) && atomSize >= 8)
    box = Rect{SInt16(Get16(data)), SInt16(Get16(data + 2)), SInt16(Get16(data + 4)), SInt16(Get16(data + 6))};
  long width = (trackWidth + 0x8000) >> 16, height = (trackHeight + 0x8000) >> 16;
  if (width <= 0 || height <= 0) {
    width = box.right;
    height = box.bottom;
  }
  if (width <= 0 || height <= 0) return noErr;
  if (box.bottom <= box.top || box.right <= box.left) box = Rect{0, 0, short(height), short(width)};
  const bool keyed = (flags & dfKeyedText) != 0;
  Point shadow = {0, 0};
  if (flags & dfDropShadow) {
    shadow = Point{2, 2};
    if (FindTextSampleAtom(view, 'drpo', &data, &atomSize) && atomSize >= 4)
      shadow = Point{SInt16(Get16(data)), SInt16(Get16(data + 2))};
  }

  CPixelWorld world;
  OSErr err = world.MakeARGB(width, height);
  if (err != noErr) return err;
  const std::vector<CRun> runs = RunsOf(view, desc);
  const long length = long(std::min<size_t>(view.fLength, 0x7FFF));
  const Rect all = {0, 0, short(height), short(width)};
  OSErr drawErr = noErr;
  // Draws the text over the back colour: in its colours, or (for the alpha of keyed text) white
  // over black.
  auto render = [&](bool coverage) {
    const RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(keyed ? &black : &desc.bgColor);
    ClipRect(&all);
    EraseRect(&all);
    if (flags & dfClipToTextBox) ClipRect(&box);
    TextMode(srcOr);
    std::vector<long> advances;
    const std::vector<CLine> lines =
        LayOut(view.fText, length, runs, box.right - box.left, (flags & dfFlowHoriz) == 0, &advances);
    long top = box.top;
    for (const CLine& line : lines) {
      const long baseline = top + line.fAscent;
      long x = box.left;
      if (desc.textJustification == teCenter) x += (box.right - box.left - line.fWidth) / 2;
      else if (desc.textJustification == teFlushRight) x = box.right - line.fWidth;
      for (int pass = (shadow.h || shadow.v) ? 0 : 1; pass < 2; ++pass) {
        size_t r = 0;
        long at = x;
        for (long i = line.fStart; i < line.fEnd; ++i) {
          while (r + 1 < runs.size() && runs[r + 1].fStart <= i) ++r;
          UseRun(runs[r]);
          const RGBColor& ink = coverage ? white : pass == 0 ? black : runs[r].fColor;
          RGBForeColor(&ink);
          MoveTo(short(pass == 0 ? at + shadow.h : at), short(pass == 0 ? baseline + shadow.v : baseline));
          DrawText(view.fText, short(i), 1);
          if (drawErr == noErr) drawErr = QDError();
          at += advances[size_t(i)];
        }
      }
      top = baseline + line.fBelow;
    }
  };
  {
    SGWorldSetter current(world.World(), nullptr);
    render(false);
    if (keyed && drawErr == noErr) {
      // The alpha of each pixel is the text's coverage; the colours are premultiplied on black.
      CPixelWorld alpha;
      err = alpha.MakeARGB(width, height);
      if (err != noErr) return err;
      SGWorldSetter inAlpha(alpha.World(), nullptr);
      render(true);
      for (long y = 0; y < height; ++y) {
        UInt8* to = world.Base() + y * world.RowBytes();
        const UInt8* from = alpha.Base() + y * alpha.RowBytes();
        for (long x = 0; x < width; ++x) to[4 * x] = from[4 * x + 1];
      }
    }
  }
  if (drawErr != noErr) return drawErr;
  CDrawRequest request;
  request.fSource = world.PixMap();
  request.fSrcRect = all;
  request.fMatrix = toPort;
  request.fMode = keyed ? short(graphicsModePreBlackAlpha) : mode;
  request.fHasOpColor = !keyed;
  request.fOpColor = opColor;
  request.fMask = mask;
  request.fDestination = GetPortPixMap(port);
  return DrawPixels(request);
}

}  // namespace tlqt
