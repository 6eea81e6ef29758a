// Control drawing, clipboard reading and port tests (the Toolbox-facing half of HandleUtils.h).
#pragma once

#include "MacTypes.h"
#include "Controls.h"
#include "QuickDraw.h"

void DoDraw1Control(ControlRef control);
// Reads one flavor of the current scrap into a handle (*dataHandle cleared first). Without a
// handle variable it only tests the flavor's presence. Answers the first error.
OSStatus GetFromClip(OSType flavorType, Handle* dataHandle);
// port null: the current port.
Boolean IsColorGrafPort(CGrafPtr port);
// The depth of the port's pixel map; 1 for a port that is not a colour port or has none.
short GetPortPixelDepth(CGrafPtr port);
