// Track names: the 'name' item of a track's user data, holding the name's characters (no length
// byte, no terminator).
#pragma once

#include "MacTypes.h"
#include "Movies.h"

// Replaces every 'name' item of the track by one holding the name; the Movie Toolbox's error.
OSErr QTUtils_SetTrackName(Track track, ConstStr255Param name);
// The first 'name' item, cut to 255 characters; empty when there is none.
void QTUtils_GetTrackName(Track track, Str255 name);
