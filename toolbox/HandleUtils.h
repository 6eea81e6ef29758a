// Handles on the host side and the QuickTime side, the memory suites, the host's colour and
// version forms, the clipboard, port tests and rectangle fitting in Fixed arithmetic.
//
// Names with QTML work on QuickTime-side handles, unmarked ones on host-side handles. On Mac OS X
// both are the same Memory Manager.
#pragma once

#include <stddef.h>

#include "MacTypes.h"

// ---- handles ----
// A null *h gets a new handle, a non-null one is resized in place; answers MemError.
OSErr ResizeOrNewHandle(Handle* h, Size newSize);
OSErr ResizeOrNewQTMLHandle(Handle* h, Size newSize);
// Sizes *dst to the source's size (0 for a null source), then copies the bytes.
OSErr CopyHandle(Handle src, Handle* dst);
OSErr CopyQTMLHandle(Handle src, Handle* dst);
// *h is cleared; with useTempMem, temporary memory is tried first, then NewHandle.
OSErr NewQTMLHandle(Handle* h, Size size, Boolean useTempMem);
Boolean IsHandleLocked(Handle h);
Boolean IsQTMLHandleLocked(Handle h);

// ---- memory suites: constant records of allocator entry points ----
struct StdCMemSuite {
  void* (*malloc)(size_t size);
  void* (*realloc)(void* block, size_t size);
  void (*free)(void* block);
};
struct MacHandleMemSuite {
  Handle (*newHandle)(Size size);
  Handle (*newHandleClear)(Size size);
  void (*setHandleSize)(Handle h, Size newSize);
  Size (*getHandleSize)(Handle h);
  void (*hLock)(Handle h);
  void (*hUnlock)(Handle h);
  void (*disposeHandle)(Handle h);
  long (*memError)(void);
};
struct MacPtrMemSuite {
  Ptr (*newPtr)(Size size);
  Ptr (*newPtrClear)(Size size);
  Size (*getPtrSize)(Ptr p);
  void (*disposePtr)(Ptr p);
  long (*memError)(void);
};

void* StdCMem_Malloc(size_t size);
void* StdCMem_Realloc(void* block, size_t size);
void StdCMem_Free(void* block);
Handle MacMem_NewHandle(Size size);
Handle MacMem_NewHandleClear(Size size);
void MacMem_SetHandleSize(Handle h, Size newSize);
Size MacMem_GetHandleSize(Handle h);
void MacMem_HLock(Handle h);
void MacMem_HUnlock(Handle h);
void MacMem_DisposeHandle(Handle h);
long MacMem_HandleMemError(void);
Ptr MacMem_NewPtr(Size size);
Ptr MacMem_NewPtrClear(Size size);
Size MacMem_GetPtrSize(Ptr p);
void MacMem_DisposePtr(Ptr p);
long MacMem_PtrMemError(void);

extern const StdCMemSuite gStdCMemSuite;
extern const MacHandleMemSuite gMacHandleMemSuite;
extern const MacPtrMemSuite gMacPtrMemSuite;

// ---- colours and versions ----
// The host colour value 0x00RRGGBB (each channel scaled by 255 / 65535).
long RGB2FourDColor(const RGBColor* color);
// The host version string of a version number read as one 32-bit value (major in the top
// byte): 8 characters, stage letter, '0', then hex of non-release, major and minor.
// dst holds 10 bytes; a NUL follows the eighth character.
void VersToVesr4D(UInt32 version, StringPtr dst);
// The plug-in's own 'vers' resource of that id: its short version string when choice is not 0,
// else a version text built from its numbers. Empty when the resource is missing.
void GetVersionStrings(short versID, StringPtr dst, UInt8 choice);

// ---- rectangles (Fixed arithmetic) ----
void SetUpRect(Rect* r, short left, short top, short right, short bottom);
void CenterRectInRect(const Rect* frame, Rect* r);
void ConstrainRect(const Rect* bounds, Rect* r);
// Fits src into frame keeping proportions and never enlarging.
void FitRectScaledProp(const Rect* src, const Rect* frame, Rect* result, Boolean center,
                       Fixed* scale = nullptr);
// The same, but enlarging is allowed; cover chooses the larger ratio (the result covers frame).
void XFitRectScaledProp(const Rect* src, const Rect* frame, Rect* result, Boolean center,
                        Boolean cover, Fixed* scale = nullptr);
// src's size unscaled at frame's top-left corner, centred in frame with the flag.
void FitRectTruncated(const Rect* src, const Rect* frame, Rect* result, Boolean center);
// The size at which an image is shown within a maximum size, correcting non-square pixels.
void CalcThumbnailSize(long width, long height, Fixed hRes, Fixed vRes, long maxWidth,
                       long maxHeight, long* outWidth, long* outHeight, Fixed* hScale = nullptr,
                       Fixed* vScale = nullptr);
