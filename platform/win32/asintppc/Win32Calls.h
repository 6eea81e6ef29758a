// The Win32 calls of the host layer's Windows entries, behind plain types: <windows.h> and the
// Mac OS Toolbox headers cannot meet in one source.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace tlasi {

// One byte of Windows-1252 as Unicode (false for the bytes the code page leaves undefined), and
// a Unicode character as one Windows-1252 byte (false when the code page has none).
bool NativeByteToUnicode(unsigned char byte, uint16_t* unicode);
bool UnicodeToNativeByte(uint16_t unicode, unsigned char* byte);

// GetFullPathNameA, then each existing component as the file system spells it (long name, its
// own case); absent items are kept as written. False when the path does not fit `limit` bytes.
bool FullLongPath(const char* path, size_t limit, std::string* out);

// A GDI rectangle (left, top, right, bottom).
struct CGdiRect {
  int32_t left, top, right, bottom;
};
// A GDI region of the rectangles (null when GDI has no room), its rectangles and bounds, the
// union of two into the first, and its deletion.
void* NewGdiRegion(const std::vector<CGdiRect>& rects, const CGdiRect& bounds);
bool GdiRegionRects(void* hrgn, std::vector<CGdiRect>* rects, CGdiRect* bounds);
bool GdiUnion(void* into, void* other);
void DeleteGdiRegion(void* hrgn);

}  // namespace tlasi
