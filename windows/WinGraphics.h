// The Windows bodies of the clipboard read, the GDI region walk, the busy cursor and the
// offscreen blit, over Win32. Plain types only (see WinState.h).
#pragma once

#include <stdint.h>

#include <vector>

namespace tlwin {

constexpr short kNoTypeErr = -102;

// The picture of the registered "QT_PICT" clipboard format as a host picture: its five header
// words (size and frame) byte-swapped to the host's order, then the 6-byte host trailer. -102
// when the clipboard holds none, or data too short to be a picture (under 10 bytes); -108 when
// memory runs out.
short ReadQTPictClipboard(std::vector<uint8_t>* picture);

// Whether the clipboard holds the registered "QT_PICT" format (its data is not read).
bool HasQTPictClipboard();

// A QuickDraw rectangle (top, left, bottom, right), 16-bit.
struct CQDRect {
  int16_t top, left, bottom, right;
};
// The rectangles of a GDI region, cut to 16 bits, from GetRegionData. False for a null region or
// when its data cannot be read.
bool RegionRects(void* hrgn, std::vector<CQDRect>* rects);

// Deletes a GDI object (a region); nothing for null.
void DeleteGdiObject(void* object);

// Shows the system's busy cursor while it lives and puts the previous cursor back; when there was
// none, `resetCursor` (the host's InitCursor) sets the standard arrow instead.
class CBusyCursorScope {
 public:
  explicit CBusyCursorScope(void (*resetCursor)());
  ~CBusyCursorScope();
  CBusyCursorScope(const CBusyCursorScope&) = delete;
  CBusyCursorScope& operator=(const CBusyCursorScope&) = delete;

 private:
  void* fPrevious;
  void (*fReset)();
};

// StretchBlt of src (srcLeft, srcTop, srcWidth, srcHeight) onto dst at (left, top, width, height)
// in transfer mode `mode`: low six bits 0 copy, 4 inverted copy, any other -50; bit 64 halftone
// stretching. With a clip region the destination is clipped to it; the destination's own clip
// and stretch mode are put back afterwards. 0, or -50.
short BlitWithMode(void* dstDC, int left, int top, int width, int height, void* srcDC, int srcLeft, int srcTop,
                   int srcWidth, int srcHeight, short mode, void* clipRgn);

}  // namespace tlwin
