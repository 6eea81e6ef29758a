// Movie-in-movie tracks ('moov' media): other movies played inside a movie, each child movie one
// sample naming the child's data reference, and per-track placement, box and back colour for
// the samples to come (the track's MovieTrackAttributes in the movie object).
//
// A command on a track answers invalidMovie (-2010) when a movie reference is not a live movie,
// the Movie Toolbox's error of the track lookup, and mediaTypesDontMatch (-2018) when the track
// is not a movie-in-movie track.
#pragma once

#include "AtomContainers.h"
#include "Movie.h"
#include "Movies.h"
#include "TextBlock.h"

// A clip time of a child movie: a 64-bit time value in a time scale.
struct MovieMediaTimeRecord {
  SInt64 time;
  SInt32 scale;
};

// Flag bits of a movie-in-movie sample.
enum {
  kMovieMediaSlaveTime = 1 << 0,
  kMovieMediaSlaveAudio = 1 << 1,
  kMovieMediaSlaveGraphicsMode = 1 << 2,
  kMovieMediaSlaveTrackDuration = 1 << 3,
  kMovieMediaAutoPlay = 1 << 4,
  kMovieMediaEnableFrameStepping = 1 << 5,
};

long TL_GetMovieMediaBox(long movie, long trackID, long* left, long* top, long* right, long* bottom);
// A coordinate of -1 leaves the box unset.
long TL_SetMovieMediaBox(long movie, long trackID, long left, long top, long right, long bottom);
long TL_GetMovieMediaPlacement(long movie, long trackID, unsigned char* placement);
// The first four characters: "fill", "hidd", "meet", "slic", or fewer than four (none); -50
// otherwise.
long TL_SetMovieMediaPlacement(long movie, long trackID, unsigned char* placement);
long TL_GetMovieMediaBackColor(long movie, long trackID, long* color);
long TL_SetMovieMediaBackColor(long movie, long trackID, long color);

// Adds a movie the plug-in holds as one sample at a movie time (-1: the end of the track,
// written back) lasting a movie duration. Clip begin and duration above 0 are in the source
// movie's time scale. The sample names the source's data reference, so a source that is not
// held in a file or at a URL (a new movie in memory) is refused with paramErr: the reference
// would be a memory address. The title is accepted and not used.
long TL_AddMovieMedia(long movie, long trackID, long* time, long duration, long sourceMovie, long flags,
                      long clipBegin, long clipDuration, long loop, CTextBlock* title);
// The same for a movie file (an empty path shows the open dialog; the chosen path is written
// back): the sample names the file through a minimal alias.
long TL_AddMovieMediaFile(long movie, long trackID, long* time, long duration, CTextBlock* path, long flags,
                          long clipBegin, long clipDuration, long loop, CTextBlock* title);

// A new sample container (the caller's) for a data reference, from flags, clip records (null:
// none), loop, and the track's box and placement. memFullErr when the reference cannot be
// copied; the first atom error otherwise.
long TL_CreateMovieSampleDataForDataRef(QTAtomContainer* sample, Handle dataRef, OSType dataRefType, long flags,
                                        MovieMediaTimeRecord* clipBegin, MovieMediaTimeRecord* clipDuration,
                                        long loop, CTextBlock* title, MovieTrackAttributes* attributes);
// The same for the file at a path, through a minimal alias ('alis').
long TL_CreateMovieSampleData(QTAtomContainer* sample, CTextBlock* path, long flags,
                              MovieMediaTimeRecord* clipBegin, MovieMediaTimeRecord* clipDuration, long loop,
                              CTextBlock* title, MovieTrackAttributes* attributes);
