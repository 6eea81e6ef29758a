// The commands that create and free movies and that read or change the movie-wide properties of
// a movie held by a movie reference: dimensions, dates, time scale, duration, current time,
// volumes, rates, selection, active segment, preview and poster time.
//
// Every command answers 0 on success, -2010 when the reference is not a live movie, and
// otherwise the Movie Toolbox's error of its call. Outputs are cleared before anything else.
// Times, durations and starts are in the movie's time scale; volumes are 8.8 fixed-point (256
// full, negative muted).
#pragma once

#include "MacTypes.h"

class CArray;
class CTextBlock;
struct DateBlock;

// ---- making and freeing movies ----
// The path of one character of code 1 makes a new empty movie (the path is left as it is); an
// empty path asks for a movie file; any other path is a full path. On success the file's full
// path is written back.
long TL_NewMovieFromFile(long* movie, CTextBlock* path);
// An empty URL asks for one; on success the URL used is written back.
long TL_NewMovieFromURL(long* movie, CTextBlock* url);
// -29100 while a movie area shows the movie; the reference is 0 afterwards on success.
long TL_FreeMovie(long* movie);

// ---- movie information ----
long TL_IsVRMovie(long movie, long* isVR);
long TL_GetMovieDimensions(long movie, double* width, double* height);
long TL_SetSoundVolume(long movie, long volume);
long TL_GetSoundVolume(long movie, long* volume);
long TL_GetRate(long movie, double* rate);
long TL_SetSelection(long movie, long start, long duration);
long TL_GetSelection(long movie, long* start, long* duration);
long TL_SetActiveSegment(long movie, long start, long duration);
long TL_GetActiveSegment(long movie, long* start, long* duration);
// The date (day, month, year) and the time of day (seconds since midnight).
long TL_GetMovieCreationTime(long movie, DateBlock* date, long* time);
long TL_GetMovieModificationTime(long movie, DateBlock* date, long* time);
long TL_GetTimeScale(long movie, long* scale);
long TL_GetDuration(long movie, long* duration);
long TL_SetCurrentTime(long movie, long time);
long TL_GetCurrentTime(long movie, long* time);
long TL_SetPreferredVolume(long movie, long volume);
long TL_GetPreferredVolume(long movie, long* volume);
long TL_SetPreferredRate(long movie, double rate);
long TL_GetPreferredRate(long movie, double* rate);
long TL_SetPreviewTime(long movie, long start, long duration);
long TL_GetPreviewTime(long movie, long* start, long* duration);
long TL_SetPosterTime(long movie, long time);
long TL_GetPosterTime(long movie, long* time);

// ---- functions no command reaches ----
long TL_NewMovieFromBLOB(long* movie, Handle blob, unsigned char* first, unsigned char* second,
                         unsigned char* third);  // does nothing
long TL_NewMovieFromScrap(long* movie);          // does nothing
long TL_SetTimeScale(long movie, long scale);    // does nothing
// The movie's 'ctyp' user data item as a 4-character string.
long TL_GetMovieControllerType(long movie, unsigned char* type);
// Replaces every 'ctyp' item by one holding the string's first four characters (none for a
// string shorter than four characters).
long TL_SetMovieControllerType(long movie, unsigned char* type);
// The tracks used in the preview or the poster: -50 unless a longint array; -2009 for an id
// that is not a track of the movie (then nothing changes).
long TL_SetPreviewTracks(long movie, CArray* trackIDs);
long TL_GetPreviewTracks(long movie, CArray* trackIDs);
long TL_SetPosterTracks(long movie, CArray* trackIDs);
long TL_GetPosterTracks(long movie, CArray* trackIDs);
