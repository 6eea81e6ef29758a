// What the dormant features ask of a track's media: samples added to it and its input maps.
#pragma once

#include "Movie.h"  // MediaTypeOf, MovieToMediaTime
#include "Movies.h"

// One sample of the data with the description, made inside media edits and inserted into the
// track at *time (-1: the end of the track, written back) for a movie-scale duration at rate 1.
long AddSampleToTrack(Movie movie, Track track, long* time, long duration, Handle data, Handle description);

// ---- media input maps ----
// The input atom ('in') of a reference index (0 when none).
QTAtom InputAtom(QTAtomContainer map, long index);
// The same, inserted at the root when the map has none.
long FindOrInsertInput(QTAtomContainer map, long index, QTAtom* input);
// Makes the source track an input of the track's map: the track's 'ssrc' reference to it (reused
// when there is one), that reference's input atom, its 'ty' child of ID 1 set to the input type
// and its keyType child of ID 1 set to key (both big-endian).
long SetTrackInput(QTAtomContainer map, Track track, Track source, OSType inputType, OSType keyType, UInt32 key);
// The media's input map (a new container, the caller's), or a new empty one when it has none.
long GetOrMakeInputMap(Media media, QTAtomContainer* map);
