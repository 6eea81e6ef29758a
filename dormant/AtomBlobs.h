// Atom containers that 4D code holds as BLOBs, and the big-endian numbers stored in their atoms.
#pragma once

#include "AtomContainers.h"
#include "MacTypes.h"

// Whether a host handle holds an atom container: at least minimumSize bytes (a container with
// its header and root takes 32) and a valid container header.
bool IsAtomContainerBlob(Handle h, long minimumSize);
// Inserts a child of 4 bytes holding value big-endian.
long InsertBigEndianChild(QTAtomContainer container, QTAtom parent, QTAtomType type, QTAtomID id, UInt32 value);
// Replaces the data of the child of that type and ID 1 with value big-endian, inserting the child
// when there is none.
long ReplaceBigEndianChild(QTAtomContainer container, QTAtom parent, QTAtomType type, UInt32 value);
// The child of that type and ID 1 as a big-endian number of up to 4 bytes (0 when absent).
UInt32 GetBigEndianChild(QTAtomContainer container, QTAtom parent, QTAtomType type);
