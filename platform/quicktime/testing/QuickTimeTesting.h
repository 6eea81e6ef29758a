// Test controls of the QuickTime stand-in that only tests use (not part of QuickTime, and not on
// the include path of the system's code).
#pragma once
#include "MacTypes.h"

// The atom tree of a movie file's bytes as text, one atom a line, depth first: two spaces per
// level of depth, the type (bytes outside printable ASCII as \xNN), the whole size (head
// included), then for the atoms of a fixed layout their fields as name=value (the flags of a
// full atom when they are not 0), for example
//   moov 1234
//     mvhd 108 v=0 flags=0 created=0 modified=0 scale=600 duration=1000 ...
// The entries of 'dref' and 'stsd' and the kinds of 'tref' are lines one level deeper; a 'cmov'
// shows its 'dcom' and 'cmvd', then the movie atom it holds, inflated, at their level. An atom
// whose layout does not hold ends its line with " damaged"; a list of children that does not
// fit ends with a line "damaged". Answers noErr, paramErr (no bytes or no handle) or the
// Memory Manager's error.
TL_API OSErr TLQT_DescribeMovieAtoms(const void* bytes, long size, Handle text);
