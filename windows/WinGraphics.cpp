/*
 * Wraps clipboard, region, cursor and blit calls of Win32 behind plain types, so that callers need
 * no Windows header. The functions keep no state in common. What they borrow they give back: the
 * clipboard is closed again, and a device context gets its clip region and stretch mode back.
 */
#include "WinGraphics.h"

#include <windows.h>

#include <string.h>

#include <new>

namespace tlwin {

namespace {

// The registered "QT_PICT" format of the open clipboard, or 0.
UINT QTPictFormat() {
  UINT format = 0;
  // Needs the clipboard open. Passing 0 starts the enumeration, and the 0 that ends it doubles as
  // the answer for a format not found.
  while ((format = EnumClipboardFormats(format)) != 0) {
    char name[512];
    if (GetClipboardFormatNameA(format, name, sizeof name) > 0 && strcmp(name, "QT_PICT") == 0) break;
  }
  return format;
}

}  // namespace

short ReadQTPictClipboard(std::vector<uint8_t>* picture) {
  if (!picture) return -50;
  picture->clear();
  if (!OpenClipboard(nullptr)) return kNoTypeErr;
  short err = kNoTypeErr;
  const UINT format = QTPictFormat();
  if (format != 0) {
    if (HANDLE data = GetClipboardData(format)) {
      const SIZE_T size = GlobalSize(data);
      const uint8_t* bytes = static_cast<const uint8_t*>(GlobalLock(data));
      // Fewer than the five header words is no picture: swapping them would run past the data.
      if (bytes && size >= 10) {
        try {
          picture->assign(bytes, bytes + size);
          // Swaps the two bytes of each of the first five 16-bit words, so 00 0A becomes 0A 00;
          // later bytes stay as they are.
          for (size_t i = 0; i < 10; i += 2) std::swap((*picture)[i], (*picture)[i + 1]);
          picture->insert(picture->end(), 6, 0);
          err = 0;
        } catch (const std::bad_alloc&) {
          picture->clear();
          err = -108;
        }
      }
      // The clipboard owns the data, so it is unlocked but not freed.
      if (bytes) GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return err;
}

bool HasQTPictClipboard() {
  if (!OpenClipboard(nullptr)) return false;
  const UINT format = QTPictFormat();
  CloseClipboard();
  return format != 0;
}

void DeleteGdiObject(void* object) {
  if (object) DeleteObject(static_cast<HGDIOBJ>(object));
}

bool RegionRects(void* hrgn, std::vector<CQDRect>* rects) {
  if (!hrgn || !rects) return false;
  rects->clear();
  const DWORD size = GetRegionData(static_cast<HRGN>(hrgn), 0, nullptr);
  if (size < sizeof(RGNDATAHEADER)) return false;
  try {
    std::vector<uint8_t> buffer(size);
    RGNDATA* data = reinterpret_cast<RGNDATA*>(buffer.data());
    if (GetRegionData(static_cast<HRGN>(hrgn), size, data) != size) return false;
    const DWORD count = data->rdh.nCount;
    // The rectangle count comes from the filled header, so it is checked against the buffer before
    // any rectangle is read.
    if (sizeof(RGNDATAHEADER) + size_t(count) * sizeof(RECT) > size) return false;
    const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
    for (DWORD i = 0; i < count; ++i)
      rects->push_back({int16_t(r[i].top), int16_t(r[i].left), int16_t(r[i].bottom), int16_t(r[i].right)});
    return true;
  } catch (const std::bad_alloc&) {
    rects->clear();
    return false;
  }
}

CBusyCursorScope::CBusyCursorScope(void (*resetCursor)()) : fPrevious(GetCursor()), fReset(resetCursor) {
  SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));  // IDC_WAIT
}

CBusyCursorScope::~CBusyCursorScope() {
  // GetCursor may have answered null; the caller's reset function, if given, then takes the place
  // of the old cursor.
  if (fPrevious)
    SetCursor(static_cast<HCURSOR>(fPrevious));
  else if (fReset)
    fReset();
}

short BlitWithMode(void* dstDC, int left, int top, int width, int height, void* srcDC, int srcLeft, int srcTop,
                   int srcWidth, int srcHeight, short mode, void* clipRgn) {
  if (!dstDC || !srcDC) return -50;
  DWORD rop;
  // The low six bits choose the transfer and bit 64 asks for smooth scaling: 68 is 4 with 64, an
  // inverted copy using HALFTONE.
  switch (mode & 63) {
    case 0: rop = SRCCOPY; break;
    case 4: rop = NOTSRCCOPY; break;
    default: return -50;
  }
  HDC dst = static_cast<HDC>(dstDC);
  const int stretch = GetStretchBltMode(dst);
  if (mode & 64) SetStretchBltMode(dst, HALFTONE);
  HRGN saved = nullptr;
  bool hadClip = false;
  if (clipRgn) {
    saved = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn answers 1 only when a clip region is set. Otherwise null is selected afterwards,
    // which removes the clip.
    hadClip = saved && GetClipRgn(dst, saved) == 1;
    SelectClipRgn(dst, static_cast<HRGN>(clipRgn));
  }
  StretchBlt(dst, left, top, width, height, static_cast<HDC>(srcDC), srcLeft, srcTop, srcWidth, srcHeight, rop);
  if (clipRgn) SelectClipRgn(dst, hadClip ? saved : nullptr);
  // SelectClipRgn works with a copy, so the saved region can be deleted after it is selected.
  if (saved) DeleteObject(saved);
  SetStretchBltMode(dst, stretch);
  return 0;
}

}  // namespace tlwin
