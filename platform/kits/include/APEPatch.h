// The function-patching kit. A patch makes calls of a system routine run a replacement; the
// reference a patch answers is callable as the original routine (it bypasses the replacement).
// In this stand-in the patchable routines are the ones whose stand-ins consult a patch:
// StackSpace of the Memory Manager.
#pragma once
#include "MacTypes.h"

// Installs replacement for original. reentry receives the reference (callable as the original,
// and the handle of the patch). paramErr for a null argument, for a routine that cannot be
// patched or one that is patched already; reentry is then null.
TL_API OSStatus APEPatchCreate(const void* original, const void* replacement, void** reentry);
// Gives the patch another replacement; a null address switches the patch off (calls of the
// routine run the original again). paramErr for an unknown patch.
TL_API OSStatus APEPatchSetAddress(void* patch, const void* replacement);
