// What movie importers and exporters share: progress, settings containers and writing a file
// that takes another's place only when it is whole.
#pragma once
#include <vector>

#include "AtomContainers.h"
#include "Files.h"
#include "Movies.h"

namespace tlqt {

// One call of a progress procedure (none: noErr); a non-zero answer gives progressProcAborted.
OSErr CallProgress(MovieProgressUPP proc, long refcon, Movie movie, short operation, Fixed percent, short message);
// Open, update 0, update 1 and close (close also after a cancel).
OSErr RunProgress(MovieProgressUPP proc, long refcon, Movie movie, short operation);

// A whole atom container: its atom calls answer without error.
bool IsWholeAtomContainer(QTAtomContainer container);

// Whether two FSSpec records name the same file (neither need exist).
OSErr SameFile(const FSSpec& a, const FSSpec& b, bool* same);

// Whether the movie reads samples from the file.
OSErr MovieReadsFileSpec(Movie movie, const FSSpec& theFile, bool* reads);

// Writes the bytes into the file: into a new file beside it first (with that type and creator,
// or the old file's), then exchanged with the old file (or renamed to its name). On failure
// the file that was there is untouched and the sibling is gone.
OSErr WriteWholeFile(const FSSpec& target, const std::vector<char>& bytes, OSType fileType, OSType creator);
// Puts a finished sibling in the target's place (exchanged with an old file, which then goes,
// or renamed); on failure the sibling is removed and the target is as it was.
OSErr PutSiblingInPlace(const FSSpec& sibling, const FSSpec& target);

}  // namespace tlqt
