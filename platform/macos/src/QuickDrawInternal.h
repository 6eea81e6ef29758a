// Shared inside the QuickDraw, Window, Dialog, Control and Event stand-ins.
#pragma once
#include "QuickDraw.h"

namespace tlqd {

// The main screen's rectangle (0, 0, height, width) and the menu bar's height.
Rect ScreenRect();
short MenuBarHeight();

// Sets up a port record of the given kind: default state, fresh regions (false when they cannot
// be allocated, the port is then left closed).
bool InitPortRecord(GrafPtr port, short kind, const Rect& portRect, Point globalOrigin);
// Disposes of the port's regions; a port that is current is replaced by the screen port.
void ClosePortRecord(GrafPtr port);
// The port rectangle changed: the visible region follows it.
void PortRectChanged(GrafPtr port);

// The live port or null (a null or closed port).
inline GrafPtr Live(GrafPtr port) { return port && port->fMagic == kTLPortMagic ? port : nullptr; }
GrafPtr CurrentPort();  // may be null (SetPort(NULL))

// The error QDError answers.
void SetQDError(OSErr err);
// A device going away (a graphics world's): when it is current, the main device takes its place.
void ForgetDevice(GDHandle gdh);
// The main screen's pixel map (its bounds follow the screen; no pixels are kept). Not a Memory
// Manager block, so that it never counts as a live handle.
PixMapHandle ScreenPixMap();

// Region helpers that never fail on a null handle.
Rect RegionBounds(RgnHandle rgn);
void SetRegionRect(RgnHandle rgn, const Rect& r);

// A new handle holding the standard colour table of an indexed depth (1, 2, 4 or 8); null when
// memory runs out.
CTabHandle NewStandardTable(short depth);

}  // namespace tlqd
