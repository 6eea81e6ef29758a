// The commands on a movie area: the area entry, showing a movie, the controller's options and
// parts, the event method, placement and rectangles, visibility, and playback through the
// area's controller.
//
// Each first checks its area reference (-50 when it is no live movie area); a command that needs
// a controller answers -50 also when the area shows no movie. Outputs are cleared first.
#pragma once

#include "MacTypes.h"

long TL_SetAreaMovie(long area, long movie);
long TL_GetAreaMovie(long area, long* movie);
long TL_SetControllerVisible(long area, long visible);
long TL_GetControllerVisible(long area, long* visible);
long TL_SetControllerPartVisible(long area, long part, long visible);
long TL_GetControllerPartVisible(long area, long part, long* visible);
long TL_SetKeysEnabled(long area, long enabled);
long TL_GetKeysEnabled(long area, long* enabled);
long TL_SetDragEnabled(long area, long enabled);
long TL_GetDragEnabled(long area, long* enabled);
long TL_SetEditingEnabled(long area, long enabled);
long TL_GetEditingEnabled(long area, long* enabled);
long TL_SetLooping(long area, long mode);
long TL_GetLooping(long area, long* mode);
long TL_SetPlaySelection(long area, long on);
long TL_GetPlaySelection(long area, long* on);
long TL_SetPlayAllFrames(long area, long on);
long TL_GetPlayAllFrames(long area, long* on);
long TL_SetBadgeUsage(long area, long on);
long TL_GetBadgeUsage(long area, long* on);
// Area 0: the global method. A name of more than 31 characters answers -50.
long TL_SetEventHandler(long area, unsigned char* name, long mask);
long TL_GetEventHandler(long area, unsigned char* name, long* mask);
long TL_GetControllerType(long area, unsigned char* type);
long TL_SetMoviePlacement(long area, long placement);
long TL_GetMoviePlacement(long area, long* placement);
long TL_GetAreaRect(long area, long* left, long* top, long* right, long* bottom);
long TL_SetControllerRect(long area, long* left, long* top, long* right, long* bottom);
long TL_GetControllerRect(long area, long* left, long* top, long* right, long* bottom);
long TL_SetMovieRect(long area, long* left, long* top, long* right, long* bottom);
long TL_GetMovieRect(long area, long* left, long* top, long* right, long* bottom);
long TL_SetAreaVisible(long area, long visible);
long TL_GetAreaVisible(long area, long* visible);
long TL_Play(long area, double rate);
long TL_Stop(long area);
long TL_Step(long area, long steps);
long TL_Undo(long area);

// ---- functions no command reaches: each answers 0 ----
long TL_GetControllerInfo(long area, long* info);
long TL_SetMovieScale(long area, double h, double v);
long TL_GetMovieScale(long area, double* h, double* v);
long TL_SetAreaFlags(long area, long flags);
long TL_GetAreaFlags(long area, long* flags);
long TL_AddMovie(long a, long b);
