// QuickTime for Windows' own entries (QTMLWindows.cpp), reached through the glue table at the
// slots of glue/Offsets.txt; the TLQTML_ entries are test controls.
#pragma once

#include "Files.h"
#include "MacTypes.h"
#include "QuickDraw.h"

// A native path (absolute or relative to the current folder; short names taken long) -> the file
// FSSpec: 0, fnfErr for an absent item of an existing folder, dirNFErr, nsvErr (a drive other than
// the host's volume), bdNamErr. The flags are not used.
TL_API OSErr NativePathNameToFSSpec(const char* path, FSSpec* theSpec, long flags);
// The native path of an FSSpec (also of an absent item of an existing folder) into `size`
// bytes with its zero byte: 0; paramErr when it does not fit (an empty string is written); the
// FSSpec's error otherwise.
TL_API OSErr FSSpecToNativePathName(const FSSpec* theSpec, char* path, long size, long flags);

// QuickTime's regions: made, disposed of, and converted to and from GDI regions (the HRGN made
// is the caller's). The host's regions are refused: null, or nothing done.
TL_API RgnHandle QTMLWin_NewRgn(void);
TL_API void QTMLWin_DisposeRgn(RgnHandle rgn);
TL_API void* QTMLWin_RgnToHRGN(RgnHandle rgn);
TL_API RgnHandle QTMLWin_HRGNToRgn(void* hrgn);

// Associates a native window (HWND) with QuickTime: answers the association's non-zero id (0 when
// memory runs out); the id undoes it.
TL_API long QTMLWin_AssociateWindow(void* window);
TL_API void QTMLWin_DissociateWindow(long association);

// Whether the association is alive, and the window it was made for.
TL_API Boolean TLQTML_IsWindowAssociated(long association, void** window);
TL_API long TLQTML_WindowAssociationCount(void);
