// The commands that create, delete and test movie files, save a movie back into its own file
// and flatten a movie into a self-contained file.
//
// Paths are full native paths. An empty path opens the standard movie dialog (-128 when it is
// cancelled); the creating commands accept a path whose file does not exist yet. The path of the
// file used is written back on success (it reaches the caller where the parameter is in/out).
#pragma once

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
