// The Windows-only entries of the host layer (ASINTPPC.dll), which the plug-in imports by
// ordinal (asintppc/Ordinals.txt): text between the host's character set (Mac Roman) and the
// native one (Windows-1252), native paths of host FSSpecs, the host scrap, regions as GDI
// regions, and the kind of a handle (host or QuickTime). Native paths are Win32 paths with
// backslashes; the host's one volume is Wine's drive Z: (the Unix root), so a path on another
// drive answers nsvErr.
#pragma once

#include "Files.h"
#include "MacTypes.h"
#include "QuickDraw.h"

// A native path from the host layer is at most this many bytes with its zero byte; a longer one
// is refused (bdNamErr) and nothing but an empty string is written.
enum { kASINativePathBytes = 1024 };

// Native text -> host text, `length` bytes (one byte each way): answers the bytes written. A
// character the other set has no form for becomes '?'.
TL_API long ASINativeToHostText(const char* source, char* destination, long length);
// Host text -> native text; `flags` 1 is the only value the plug-in passes.
TL_API long ASIHostToNativeText(const char* source, char* destination, long length, long flags);

// The full native path of (folder id, volume, name in the native set) into `path`, which holds
// kASINativePathBytes: 0 also for an absent item of an existing folder (its path is the folder's
// and the name); nsvErr, dirNFErr or bdNamErr with an empty path otherwise. A folder's path has
// no trailing backslash, except a drive's root.
TL_API OSErr ASIFullNativePath(long dirID, short vRefNum, ConstStr255Param name, char* path);
// FSMakeFSSpec, which also takes a native full path as the name of (0, 0, name): 0, fnfErr for an
// absent item of an existing folder, dirNFErr, nsvErr.
TL_API OSErr ASIFSMakeFSSpec(short vRefNum, long dirID, ConstStr255Param name, FSSpec* theSpec);
// Makes the folder `name` in (volume, parent folder id): its id in *createdDirID.
TL_API OSErr DirCreate(short vRefNum, long parentDirID, ConstStr255Param name, long* createdDirID);

// Swaps the two bytes of a 16-bit word in place.
TL_API void ASISwapWordInPlace(UInt16* word);
// The classic scrap read: the size of the scrap's data of `type`, copied into `data` (resized to
// it) when a handle is given; *offset is set to 0. Negative: the error (noTypeErr when the scrap
// holds none of that type).
TL_API long GetScrap(Handle data, ResType type, long* offset);

// A GDI region (HRGN) of a host region, which the caller owns and deletes; null for a null or
// invalid region, for a region of QuickTime's, or when GDI has no room.
TL_API void* ASIHostRgnToHRGN(RgnHandle region);
// The GDI region of any region (the caller deletes it), and a region set from a GDI region
// (its rectangles cut to 16 bits): the halves both sides share, without a check of the kind.
TL_API void* TLWin_RegionToHRGN(RgnHandle region);
TL_API OSErr TLWin_SetRegionFromHRGN(RgnHandle region, void* hrgn);
// dst = a union b (dst may be either); QDError memFullErr when it cannot be made.
TL_API void UnionRgn(RgnHandle srcRgnA, RgnHandle srcRgnB, RgnHandle dstRgn);

// Handle kinds. QuickTime for Windows marks the handles and regions it makes for the glue table's
// memory and region entries; the host's entries where the two kinds cross refuse a QuickTime
// handle, and QuickTime's refuse one of the host's.
TL_API void TLWin_SetQuickTimeHandle(Handle h, Boolean isQuickTime);
TL_API Boolean TLWin_IsQuickTimeHandle(Handle h);
// How many QuickTime handles are alive (marked and not yet disposed of by QuickTime).
TL_API long TLWin_QuickTimeHandleCount(void);

// Native path <-> host FSSpec, shared by the host layer and QuickTime for Windows: the FSSpec of
// an existing item, or of an absent one in an existing folder (fnfErr); dirNFErr, nsvErr
// (another drive), bdNamErr. Short names are taken in their long form.
TL_API OSErr TLWin_SpecOfNativePath(const char* path, FSSpec* theSpec);
// The native path of an FSSpec (also of an absent item of an existing folder) into `size` bytes:
// paramErr when it does not fit (an empty string is written), else the FSSpec's error.
TL_API OSErr TLWin_NativePathOfSpec(const FSSpec* theSpec, char* path, long size);
