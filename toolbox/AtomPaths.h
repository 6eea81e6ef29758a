// Atom paths: a text such as "/TLDI:1/PART?16" that addresses an atom in a QuickTime atom
// container, one segment per level. A segment is "/" then four characters of atom type (any
// characters, spaces included) then ":" index, "?" ID, ":" index "?" ID, or "?" ID ":" index.
// Numbers are C integers (decimal, 0x hexadecimal, leading-zero octal, with sign and leading
// blanks); whatever follows the last number read is ignored. Four type characters, any other
// separator and a number give a segment with neither index nor ID.
//
// An empty segment ("//", or a "/" at the end) ends the path; segments beyond the table's size
// are ignored; the empty path addresses the container's root.
#pragma once

#include "AtomContainers.h"
#include "MacTypes.h"

// Which parts a segment gave.
enum {
  kAtomSpecNone = 0,          // a number after another separator
  kAtomSpecIndex = 2,         // ":" index
  kAtomSpecID = 4,            // "?" ID
  kAtomSpecIndexThenID = 6,   // ":" index "?" ID
  kAtomSpecIDThenIndex = 14,  // "?" ID ":" index
};

enum {
  kAtomPathMaxSegments = 64,        // the table every path member parses into
  kAtomPathMaxSegmentLength = 255,  // characters of one segment, its "/" not counted
};

// One parsed segment.
struct AtomSpec {
  UInt32 type;   // first character in the top byte
  SInt32 index;  // 1-based among the siblings of the type; 0 when not given
  SInt32 id;     // 0 when not given
  SInt32 flags;  // kAtomSpec...
};
static_assert(sizeof(AtomSpec) == 16, "AtomSpec is four 32-bit fields");

// Parses length characters of path (no NUL needed) into specs (room for maxSpecs). Answers
// paramErr for a path or segment that does not follow the grammar (a segment not starting with
// "/", a bare type, a separator without a number, more than 255 characters, a number beyond
// the 32-bit range); *count then holds the segments accepted before the faulty one.
OSErr ParseAtomPath(const char* path, long length, AtomSpec* specs, long maxSpecs, long* count);

// The lenient walk: from the root, each segment is looked up by its index when it has one
// (not 0), else by its ID. *atom is the atom found (the root, 0, for no segments), or 0 when one
// is missing; then paramErr is answered.
OSErr ResolveAtomOld(QTAtomContainer container, const AtomSpec* specs, long count, QTAtom* atom);

// The strict walk: each segment is looked up by the form it was written in, and a segment giving
// both an index and an ID must match both. A missing index answers atomIndexInvalidErr, a
// missing ID invalidAtomErr (also for a segment with neither); an atom found by ID whose index
// differs answers atomIndexInvalidErr, one found by index whose ID differs invalidAtomErr, with
// *atom that atom. Elsewhere *atom is the last atom found on success and 0 on error. *depth is the
// number of segments resolved.
OSErr ResolveAtom(QTAtomContainer container, const AtomSpec* specs, long count, long* depth,
                  QTAtom* atom);
