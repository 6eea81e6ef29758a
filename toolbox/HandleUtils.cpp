// Handles, memory suites, colour and version conversion and rectangle fitting.
#include "HandleUtils.h"

#include <stdlib.h>
#include <string.h>

#include "FixMath.h"
#include "MacMemory.h"

// ---- handles ----

OSErr ResizeOrNewHandle(Handle* h, Size newSize) {
  // Resizing may move the block, so pointers taken from *h before the call are stale afterwards.
  if (h == nullptr) return paramErr;
  if (*h == nullptr) *h = NewHandle(newSize);
  else SetHandleSize(*h, newSize);
  // MemError tells of the latest Memory Manager call, so no other such call may come between.
  return MemError();
}

// On Mac OS X the QuickTime side shares the Toolbox's Memory Manager.
OSErr ResizeOrNewQTMLHandle(Handle* h, Size newSize) { return ResizeOrNewHandle(h, newSize); }

OSErr CopyHandle(Handle src, Handle* dst) {
  if (dst == nullptr) return paramErr;
  // A null source empties *dst to 0 bytes; it does not dispose of it.
  Size size = src != nullptr ? GetHandleSize(src) : 0;
  OSErr err = ResizeOrNewHandle(dst, size);
  if (err == noErr && src != nullptr && *src != nullptr && *dst != nullptr && size >= 1) {
    // Both handles are dereferenced after the resize, which may have moved their blocks. Copying a
    // handle onto itself works too.
    memmove(**dst, *src, size);
  }
  return err;
}

OSErr CopyQTMLHandle(Handle src, Handle* dst) { return CopyHandle(src, dst); }

OSErr NewQTMLHandle(Handle* h, Size size, Boolean useTempMem) {
  if (h == nullptr) return paramErr;
  *h = nullptr;
  // A failed temporary allocation is not reported: tempErr is dropped and the result comes from
  // the NewHandle attempt below.
  if (useTempMem) {
    OSErr tempErr = noErr;
    *h = TempNewHandle(size, &tempErr);
    if (*h != nullptr) return noErr;
  }
  *h = NewHandle(size);
  return MemError();
}

Boolean IsHandleLocked(Handle h) {
  if (h == nullptr) return false;
  // HGetState returns several flags in one byte; the mask keeps the lock bit.
  return (HGetState(h) & kHandleLockedMask) != 0;
}

Boolean IsQTMLHandleLocked(Handle h) { return IsHandleLocked(h); }

// ---- memory suites ----

void* StdCMem_Malloc(size_t size) { return malloc(size); }
void* StdCMem_Realloc(void* block, size_t size) { return realloc(block, size); }
void StdCMem_Free(void* block) { free(block); }

Handle MacMem_NewHandle(Size size) { return NewHandle(size); }
Handle MacMem_NewHandleClear(Size size) { return NewHandleClear(size); }
void MacMem_SetHandleSize(Handle h, Size newSize) { SetHandleSize(h, newSize); }
Size MacMem_GetHandleSize(Handle h) { return GetHandleSize(h); }
void MacMem_HLock(Handle h) { HLock(h); }
void MacMem_HUnlock(Handle h) { HUnlock(h); }
void MacMem_DisposeHandle(Handle h) { DisposeHandle(h); }
// Handles and pointers share one MemError, so this must follow the call it asks about directly, as
// must MacMem_PtrMemError.
long MacMem_HandleMemError(void) { return static_cast<long>(MemError()); }

Ptr MacMem_NewPtr(Size size) { return NewPtr(size); }
Ptr MacMem_NewPtrClear(Size size) { return NewPtrClear(size); }
Size MacMem_GetPtrSize(Ptr p) { return GetPtrSize(p); }
void MacMem_DisposePtr(Ptr p) { DisposePtr(p); }
long MacMem_PtrMemError(void) { return static_cast<long>(MemError()); }

const StdCMemSuite gStdCMemSuite = {StdCMem_Malloc, StdCMem_Realloc, StdCMem_Free};

// The entries are matched to the struct by position. MacMem_NewHandle and MacMem_NewHandleClear
// have the same signature, so the compiler would accept them swapped.
const MacHandleMemSuite gMacHandleMemSuite = {
    MacMem_NewHandle, MacMem_NewHandleClear, MacMem_SetHandleSize, MacMem_GetHandleSize,
    MacMem_HLock,     MacMem_HUnlock,        MacMem_DisposeHandle, MacMem_HandleMemError};

const MacPtrMemSuite gMacPtrMemSuite = {MacMem_NewPtr, MacMem_NewPtrClear, MacMem_GetPtrSize,
                                        MacMem_DisposePtr, MacMem_PtrMemError};

// ---- colours and versions ----

namespace {

long ChannelToByte(unsigned short channel) {
  // Scales and rounds to the nearest value: 0xFFFF gives 255, and 0x0081 gives 1 where dropping
  // the low byte would give 0.
  return Fix2Long(X2Fix(channel * 255.0 / 65535.0)) & 0xFF;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Writes two digits, high one first, and no NUL: 0x2F becomes "2F".
void PutHexByte(unsigned char* out, UInt32 value) {
  out[0] = static_cast<unsigned char>(kHexDigits[(value >> 4) & 0x0F]);
  out[1] = static_cast<unsigned char>(kHexDigits[value & 0x0F]);
}

}  // namespace

// Red 0xFFFF, green 0x8000, blue 0 gives 0x00FF8000. A null colour gives 0, the same as black.
long RGB2FourDColor(const RGBColor* color) {
  if (color == nullptr) return 0;
  return (ChannelToByte(color->red) << 16) | (ChannelToByte(color->green) << 8) |
         ChannelToByte(color->blue);
}

// For example 0x07126003 (major 07, minor and fix 12, beta, non-release 03) becomes "B0030712". An
// unlisted stage gets '0' as its letter.
void VersToVesr4D(UInt32 version, StringPtr dst) {
  if (dst == nullptr) return;
  unsigned char stageLetter;
  switch ((version >> 8) & 0xFF) {
    case developStage: stageLetter = 'D'; break;
    case alphaStage: stageLetter = 'A'; break;
    case betaStage: stageLetter = 'B'; break;
    case finalStage: stageLetter = 'F'; break;
    default: stageLetter = '0'; break;
  }
  // The length byte makes dst a Pascal string; with the closing NUL, dst + 1 also reads as a C
  // string.
  dst[0] = 8;
  dst[1] = stageLetter;
  dst[2] = '0';
  PutHexByte(dst + 3, version & 0xFF);           // non-release revision
  PutHexByte(dst + 5, (version >> 24) & 0xFF);   // major revision
  PutHexByte(dst + 7, (version >> 16) & 0xFF);   // minor and fix revisions
  dst[9] = 0;
}

// ---- rectangles ----

void SetUpRect(Rect* r, short left, short top, short right, short bottom) {
  if (r == nullptr) return;
  r->left = left;
  r->top = top;
  r->right = right;
  r->bottom = bottom;
}

// Moves r and keeps its size. In a frame 100 wide, a width of 40 starts 30 in; a width of 140
// starts at -20 and overhangs both sides equally.
void CenterRectInRect(const Rect* frame, Rect* r) {
  if (frame == nullptr || r == nullptr) return;
  const long width = r->right - r->left;
  const long height = r->bottom - r->top;
  const long left = frame->left + Fix2Long(FixDiv(Long2Fix(frame->right - frame->left - width), Long2Fix(2)));
  const long top = frame->top + Fix2Long(FixDiv(Long2Fix(frame->bottom - frame->top - height), Long2Fix(2)));
  r->left = static_cast<short>(left);
  r->top = static_cast<short>(top);
  r->right = static_cast<short>(left + width);
  r->bottom = static_cast<short>(top + height);
}

void ConstrainRect(const Rect* bounds, Rect* r) {
  if (bounds == nullptr || r == nullptr) return;
  // Each edge is clamped by itself, so a rectangle wholly outside collapses onto the nearest edge:
  // 120..150 against bounds 0..100 becomes 100..100.
  if (r->left < bounds->left) r->left = bounds->left;
  else if (r->left > bounds->right) r->left = bounds->right;
  if (r->top < bounds->top) r->top = bounds->top;
  else if (r->top > bounds->bottom) r->top = bounds->bottom;
  if (r->right > bounds->right) r->right = bounds->right;
  else if (r->right < bounds->left) r->right = bounds->left;
  if (r->bottom > bounds->bottom) r->bottom = bounds->bottom;
  else if (r->bottom < bounds->top) r->bottom = bounds->top;
  // An inverted rectangle ends up empty: left 80 and right 20 become 20 and 20.
  if (r->left > r->right) r->left = r->right;
  if (r->top > r->bottom) r->top = r->bottom;
}

namespace {

// Places a width x height rectangle at the frame's top-left corner, centred with the flag.
void PlaceInFrame(const Rect* frame, long width, long height, Boolean center, Rect* result) {
  // Built in a local, so result may be the same rectangle as frame, which the centring still
  // reads.
  Rect placed;
  placed.left = frame->left;
  placed.top = frame->top;
  placed.right = static_cast<short>(frame->left + width);
  placed.bottom = static_cast<short>(frame->top + height);
  if (center) CenterRectInRect(frame, &placed);
  *result = placed;
}

void FitScaled(const Rect* src, const Rect* frame, Rect* result, Boolean center, Fixed scale,
               Fixed* outScale) {
  long width = src->right - src->left;
  long height = src->bottom - src->top;
  if (scale != fixed1) {
    width = Fix2Long(FixMul(scale, Long2Fix(width)));
    height = Fix2Long(FixMul(scale, Long2Fix(height)));
  }
  PlaceInFrame(frame, width, height, center, result);
  if (outScale != nullptr) *outScale = scale;
}

}  // namespace

// Takes the smallest of 1, the width ratio and the height ratio. A 400 x 300 src in a 200 x 200
// frame has ratios 0.5 and 0.67, so it becomes 200 x 150.
void FitRectScaledProp(const Rect* src, const Rect* frame, Rect* result, Boolean center, Fixed* scale) {
  if (src == nullptr || frame == nullptr || result == nullptr) return;
  Fixed hRatio = FixRatio(frame->right - frame->left, src->right - src->left);
  Fixed vRatio = FixRatio(frame->bottom - frame->top, src->bottom - src->top);
  Fixed fit = fixed1;
  if (hRatio < fit) fit = hRatio;
  if (vRatio < fit) fit = vRatio;
  FitScaled(src, frame, result, center, fit, scale);
}

void XFitRectScaledProp(const Rect* src, const Rect* frame, Rect* result, Boolean center, Boolean cover,
                        Fixed* scale) {
  if (src == nullptr || frame == nullptr || result == nullptr) return;
  Fixed hRatio = FixRatio(frame->right - frame->left, src->right - src->left);
  Fixed vRatio = FixRatio(frame->bottom - frame->top, src->bottom - src->top);
  // For 400 x 300 in 200 x 200 the ratios are 0.5 and 0.67: without cover the result is 200 x 150,
  // with it 267 x 200, overhanging the frame's width.
  Fixed fit = cover ? (hRatio > vRatio ? hRatio : vRatio) : (hRatio < vRatio ? hRatio : vRatio);
  FitScaled(src, frame, result, center, fit, scale);
}

// The size is not cut to the frame: a src 300 wide in a frame 200 wide stays 300 wide, and
// centring puts 50 outside on each side.
void FitRectTruncated(const Rect* src, const Rect* frame, Rect* result, Boolean center) {
  if (src == nullptr || frame == nullptr || result == nullptr) return;
  PlaceInFrame(frame, src->right - src->left, src->bottom - src->top, center, result);
}

void CalcThumbnailSize(long width, long height, Fixed hRes, Fixed vRes, long maxWidth, long maxHeight,
                       long* outWidth, long* outHeight, Fixed* hScale, Fixed* vScale) {
  Fixed hFactor = fixed1;
  Fixed vFactor = fixed1;
  // The axis with the higher resolution has the smaller pixels, so its length is shrunk to the
  // other's scale. An 800 x 300 image at 144 by 72 dpi counts as 400 x 300.
  if (hRes != vRes) {
    if (Fix2X(hRes) > Fix2X(vRes)) {
      hFactor = FixDiv(vRes, hRes);
      width = Fix2Long(FixMul(hFactor, Long2Fix(width)));
    } else {
      vFactor = FixDiv(hRes, vRes);
      height = Fix2Long(FixMul(vFactor, Long2Fix(height)));
    }
  }
  Rect image;
  Rect frame;
  Rect fitted;
  SetUpRect(&image, 0, 0, static_cast<short>(width), static_cast<short>(height));
  SetUpRect(&frame, 0, 0, static_cast<short>(maxWidth), static_cast<short>(maxHeight));
  Fixed scale = fixed1;
  FitRectScaledProp(&image, &frame, &fitted, false, &scale);
  if (outWidth != nullptr) *outWidth = fitted.right - fitted.left;
  if (outHeight != nullptr) *outHeight = fitted.bottom - fitted.top;
  // The scales apply to the uncorrected pixels. For that 400 x 300 image within 200 x 200 the fit
  // is 0.5, so hScale is 0.25 and vScale 0.5: 800 and 300 pixels become 200 and 150.
  if (hScale != nullptr) *hScale = FixMul(scale, hFactor);
  if (vScale != nullptr) *vScale = FixMul(scale, vFactor);
}
