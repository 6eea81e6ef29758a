// Regions and pictures where the host layer's objects and QuickTime's meet on Windows: regions
// cross through GDI regions, a picture comes from the clipboard or the host's scrap. The host's
// and QuickTime's handles are separate kinds (ASIHostLayer.h): each side refuses the other's.
#pragma once

#include "MacTypes.h"
#include "QuickDraw.h"

namespace tlwin {

// The QuickTime region of a host region: *qtRgn, when set, is disposed of (by QuickTime) first;
// null when the host region gives no GDI region.
void ASIRgnToQTMLRgn(RgnHandle hostRgn, RgnHandle* qtRgn);
// The host region of a QuickTime region, or null.
void QTMLRgnToASIRgn(RgnHandle qtRgn, RgnHandle* hostRgn);
// A new host region equal to a GDI region (its rectangles cut to 16 bits), or null.
RgnHandle HRGNToASIRgn(void* hrgn);

// A picture ('PICT') or other data of the clipboard in a new host handle: for 'PICT' the
// registered "QT_PICT" format when present (its header words in the host's order and the host
// picture trailer added), else the host's scrap, whose picture is drawn and recorded again. With
// a null `data` only whether there is any (0). noTypeErr (-102) when there is none (or a
// "QT_PICT" too short to be a picture); memory and offscreen errors as they come.
OSErr GetFromClip(OSType type, Handle* data);

}  // namespace tlwin
