// Pictures of movies for the host: the poster picture and the frame at a time. QuickTime's
// pictures may hold compressed image data; they are redrawn into plain pictures of pixels before
// they go to the host, with the host picture trailer.
#pragma once

#include "MacTypes.h"
#include "QuickDraw.h"

// Replaces the picture by a picture of its pixels (drawn through an importer into an offscreen of
// its natural size). paramErr without a picture; a picture with an empty or inverted frame is left
// as it is (noErr). On an error the picture is left as it is.
OSErr DecompressQTMLPict(PicHandle* picture);

long TL_GetPosterPict(long movie, PicHandle* picture);
long TL_GetMoviePict(long movie, long time, PicHandle* picture);
