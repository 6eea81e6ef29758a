// The commands that create, delete and test movie files, save a movie back into its own file
// and flatten a movie into a self-contained file.
//
// Paths are full native paths. An empty path opens the standard movie dialog (-128 when it is
// cancelled); the creating commands accept a path whose file does not exist yet. The path of the
// file used is written back on success (it reaches the caller where the parameter is in/out).
#pragma once

#include "MacTypes.h"

class CArray;
class CTextBlock;


// Writes the movie back into the file it was opened from: -2010 for a bad reference, -50 for a
// movie that was not opened from a file.
long TL_SaveMovie(long movie);
// Creates an empty movie file (an existing file is replaced).
long TL_NewMovieFile(CTextBlock* path);
// -35 for an empty path.
long TL_DeleteMovieFile(CTextBlock* path);
// The file's type ("MooV" for a movie file, else the subtype of the movie importer that reads
// it) and 1 in mustConvert when that importer cannot import in place.
long TL_TestMovieFile(CTextBlock* path, unsigned char* type, long* mustConvert);
// Writes a self-contained copy of the movie. Options: 1 compresses the movie resource, 2 keeps
// only the enabled tracks. A cancelled progress dialog answers -128 and leaves an existing file.
long TL_FlattenMovie(long movie, CTextBlock* path, long options);
// Converts a file of another format into a new movie file through a movie importer (0: the
// one QuickTime finds); option 1 shows the importer's settings dialog. -2003 when the source
// already opens as a movie; -47 when the destination is the source. A failed or cancelled
// conversion leaves the file that was at the destination.
long TL_ConvertFileToMovieFile(CTextBlock* source, CTextBlock* destination, long options, long importer);
// Exports the movie, or the track of a non-zero id, through a movie exporter (-50 for 0), its
// settings taken from and given back in the BLOB (a flattened atom container). Options: 1 the
// exporter's settings dialog, 4 the progress dialog. -47 for the movie's own file; a failed or
// cancelled export leaves the file that was there.
long TL_ExportMovieToFile(long movie, long trackID, CTextBlock* path, long options, long exporter, Handle* settings);

// Functions without a command slot.
// Answers 0 and does nothing.
long TL_CreateRefMovieFile(long* result, CArray* first, CArray* second);
// Imports a file into the movie at *time (-1: the end of the track, or of the movie), into the
// track of a non-zero id or new tracks; *time receives the time imported at, *addedDuration the
// duration added, settings the importer's settings.
long TL_ImportMovieFromFile(long movie, long trackID, long* time, CTextBlock* path, long options, long importer,
                            Handle settings, long* addedDuration);
// Saves the movie when the path names its own file (as TL_SaveMovie); any other file: 0,
// nothing written.
long TL_SaveMovieInFile(long movie, CTextBlock* path, long unused);
