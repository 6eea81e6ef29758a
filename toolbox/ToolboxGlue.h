// Small bridges to the Toolbox: the colour window-manager port, putting data on the scrap, and
// taking an FSSpec out of an Apple Event descriptor.
#pragma once

#include "MacTypes.h"
#include "QuickDraw.h"

struct AEDesc;

// The colour window-manager port: one 32x32, 32-bit offscreen world made on the first call and
// kept for the life of the plug-in. A failed creation gives null and is tried again next time.
void GlueGetCWMgrPort(CGrafPtr* port);
// GetCurrentScrap, then PutScrapFlavor without flavor flags; answers the first error.
OSStatus GluePutScrap(long size, OSType flavorType, const void* data);
// -50 for a null argument; an 'fss ' descriptor gives its 70 bytes (-50 when it holds fewer), any
// other is coerced first.
OSErr GetFSSpecFromAEDesc(const struct AEDesc* desc, FSSpec* theSpec);
