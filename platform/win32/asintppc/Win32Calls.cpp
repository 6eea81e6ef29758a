/*
 * Wraps Win32 text conversion, path lookup and GDI regions in functions that pass only plain
 * types, with region handles as void*. The functions keep no state between calls. A region travels
 * as a list of rectangles: NewGdiRegion packs one into a handle, GdiUnion merges a second handle
 * into the first, and GdiRegionRects unpacks the result. Handles from NewGdiRegion belong to the
 * caller until DeleteGdiRegion.
 */
#include "Win32Calls.h"

#include <windows.h>

#include <string.h>

namespace tlasi {

namespace {
// Named outright, so the conversions do not follow the system's own ANSI code page.
constexpr UINT kNativeCodePage = 1252;
}

bool NativeByteToUnicode(unsigned char byte, uint16_t* unicode) {
  const char c = static_cast<char>(byte);
  wchar_t u = 0;
  if (MultiByteToWideChar(kNativeCodePage, MB_ERR_INVALID_CHARS, &c, 1, &u, 1) != 1) return false;
  *unicode = static_cast<uint16_t>(u);
  return true;
}

bool UnicodeToNativeByte(uint16_t unicode, unsigned char* byte) {
  const wchar_t u = static_cast<wchar_t>(unicode);
  char out = 0;
  BOOL lossy = FALSE;
  // Without the no-best-fit flag, U+0100 would quietly turn into a plain "A". With it, such a
  // character sets lossy and is refused.
  if (WideCharToMultiByte(kNativeCodePage, WC_NO_BEST_FIT_CHARS, &u, 1, &out, 1, nullptr, &lossy) != 1 || lossy)
    return false;
  *byte = static_cast<unsigned char>(out);
  return true;
}

bool FullLongPath(const char* path, size_t limit, std::string* out) {
  std::string full(limit, '\0');
  const DWORD n = GetFullPathNameA(path, static_cast<DWORD>(limit), &full[0], nullptr);
  // When the buffer is too small, n is the size needed with the zero byte, so one test covers both
  // failure and overflow.
  if (n == 0 || n >= limit) return false;
  full.resize(n);
  // A path without a drive letter, such as a network share, is handed back as it stands.
  if (full.size() < 3 || full[1] != ':' || full[2] != '\\') {
    out->swap(full);
    return true;
  }
  // Each component as the file system spells it (its long name, in its own case), looked up
  // while the items exist; absent ones and any with wildcards are kept as written.
  std::string result = full.substr(0, 3);
  size_t at = 3;
  bool expanding = true;
  while (at < full.size()) {
    size_t end = full.find('\\', at);
    if (end == std::string::npos) end = full.size();
    const std::string component = full.substr(at, end - at);
    WIN32_FIND_DATAA found;
    HANDLE h = INVALID_HANDLE_VALUE;
    // FindFirstFileA would take * or ? as a pattern and answer with some other item's name.
    if (expanding && component.find_first_of("*?") == std::string::npos) {
      std::string probe = result;
      probe.append(component);
      h = FindFirstFileA(probe.c_str(), &found);
    }
    if (h != INVALID_HANDLE_VALUE) {
      FindClose(h);
      result += found.cFileName;
    } else {
      // Nothing can exist below an absent item, so the remaining components are not looked up.
      expanding = false;
      result += component;
    }
    // A separator is put back only where the input had one, so a trailing backslash survives.
    if (end < full.size()) result += '\\';
    at = end + 1;
  }
  // Long names can be longer than the short ones they replace, so the limit is tested again.
  if (result.size() >= limit) return false;
  out->swap(result);
  return true;
}

void* NewGdiRegion(const std::vector<CGdiRect>& rects, const CGdiRect& bounds) {
  // ExtCreateRegion takes one block: the header, then the rectangles directly behind it.
  std::vector<char> buffer(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  RGNDATA* data = reinterpret_cast<RGNDATA*>(buffer.data());
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = static_cast<DWORD>(rects.size());
  data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  data->rdh.rcBound = {bounds.left, bounds.top, bounds.right, bounds.bottom};
  RECT* r = reinterpret_cast<RECT*>(data->Buffer);
  for (size_t i = 0; i < rects.size(); ++i) r[i] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
  return ExtCreateRegion(nullptr, static_cast<DWORD>(buffer.size()), data);
}

bool GdiRegionRects(void* hrgn, std::vector<CGdiRect>* rects, CGdiRect* bounds) {
  rects->clear();
  // Called without a buffer, it answers the size needed, or 0 on failure.
  const DWORD size = GetRegionData(static_cast<HRGN>(hrgn), 0, nullptr);
  if (size < sizeof(RGNDATAHEADER)) return false;
  std::vector<char> buffer(size);
  RGNDATA* data = reinterpret_cast<RGNDATA*>(buffer.data());
  if (GetRegionData(static_cast<HRGN>(hrgn), size, data) != size) return false;
  if (sizeof(RGNDATAHEADER) + size_t(data->rdh.nCount) * sizeof(RECT) > size) return false;
  const RECT* r = reinterpret_cast<const RECT*>(data->Buffer);
  for (DWORD i = 0; i < data->rdh.nCount; ++i) rects->push_back({r[i].left, r[i].top, r[i].right, r[i].bottom});
  RECT box;
  GetRgnBox(static_cast<HRGN>(hrgn), &box);
  *bounds = {box.left, box.top, box.right, box.bottom};
  return true;
}

bool GdiUnion(void* into, void* other) {
  // CombineRgn allows the destination to be a source too. An empty union is still a success; only
  // ERROR is a failure.
  return CombineRgn(static_cast<HRGN>(into), static_cast<HRGN>(into), static_cast<HRGN>(other), RGN_OR) != ERROR;
}

void DeleteGdiRegion(void* hrgn) {
  if (hrgn) DeleteObject(static_cast<HGDIOBJ>(hrgn));
}

}  // namespace tlasi
