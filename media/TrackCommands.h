// The commands that list, add and delete the tracks of a movie and read or change each track's
// name, offset, duration, dimensions, volume, matrix, layer, enabled state, graphics mode, usage
// and dates.
//
// A track is named by its track id. Every command answers -2010 when the movie reference is not
// a live movie, the Movie Toolbox's error of the track lookup (-2009 for an id the movie does
// not have), and otherwise the Movie Toolbox's error of its call. Outputs are cleared before
// anything else. Changes of the movie's layout are told to the controller of the movie area
// that shows the movie.
#pragma once

#include "MacTypes.h"

class CArray;
struct DateBlock;

long TL_SetTrackName(long movie, long track, unsigned char* name);
long TL_GetTrackName(long movie, long track, unsigned char* name);
// The ids and the media types (4-character strings) of the tracks in index order: -50 unless
// ids is a longint array and types a string or text array.
long TL_GetTracks(long movie, CArray* ids, CArray* types);
// A new empty track of size 0 x 0 whose media (of the type the first four characters name) has
// the movie's time scale; its id goes to *track.
long TL_AddTrack(long movie, long* track, unsigned char* mediaType);
long TL_DeleteTrack(long movie, long track);
long TL_SetTrackOffset(long movie, long track, long offset);
long TL_GetTrackOffset(long movie, long track, long* offset);
long TL_GetTrackDuration(long movie, long track, long* duration);
// -50 for a negative width or height (before anything else).
long TL_SetTrackDimensions(long movie, long track, double width, double height);
long TL_GetTrackDimensions(long movie, long track, double* width, double* height);
// Volumes are 8.8 fixed-point (256 full), layers 16-bit.
long TL_SetTrackVolume(long movie, long track, long volume);
long TL_GetTrackVolume(long movie, long track, long* volume);
// Matrices are matrix arrays (MatrixCommands.h); -50 for any other array.
long TL_SetTrackMatrix(long movie, long track, CArray* matrix);
long TL_GetTrackMatrix(long movie, long track, CArray* matrix);
long TL_SetTrackLayer(long movie, long track, long layer);
long TL_GetTrackLayer(long movie, long track, long* layer);
// 1 enables the track, any other value disables it; when that changes the movie box, the movie
// area that shows the movie is redrawn.
long TL_SetTrackEnabled(long movie, long track, long enabled);
long TL_GetTrackEnabled(long movie, long track, long* enabled);
// Modes 0, 32, 33, 35, 36, 64 and 256 to 261; the colour (a host colour) is the operation
// colour of modes 32, 33, 35, 36 and 260. -50 for any other mode.
long TL_SetTrackGraphicsMode(long movie, long track, long mode, long color);
long TL_GetTrackGraphicsMode(long movie, long track, long* mode, long* color);
// Usage bits: 2 in movie, 4 in preview, 8 in poster.
long TL_SetTrackUsage(long movie, long track, long usage);
long TL_GetTrackUsage(long movie, long track, long* usage);
// The date (day, month, year) and the time of day (seconds since midnight).
long TL_GetTrackCreationTime(long movie, long track, DateBlock* date, long* time);
long TL_GetTrackModificationTime(long movie, long track, DateBlock* date, long* time);
