// The version commands and the observer command.
#pragma once

// Takes two strings and does nothing; answers 0.
long TLObs_Register(unsigned char* first, unsigned char* second);
// The plug-in's version in the host's style ("F0000155") and its full name ("Tavlin v.1.5.5").
long TL_GetVersion(unsigned char* version, unsigned char* fullName);
// QuickTime's version in the host's style; answers the plug-in's QuickTime start-up error.
long TL_GetQuickTimeVersion(unsigned char* version);
// QuickTime VR's version in the host's style ("00000000" without QuickTime VR); answers 0.
long TL_GetQuickTimeVRVersion(unsigned char* version);
