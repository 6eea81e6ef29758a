// QuickTime 7 stand-in: atom containers.
//
// A container is a handle holding a tree of atoms in QuickTime's published big-endian layout:
//
//   offset 0   12 header bytes (zero)
//   offset 12  the root atom: size u32 (the rest of the tree), type 'sean', ID u32 (1),
//              reserved u16, child count u16, reserved u32
//   then       the root's children, one after another
//
// Every atom has the same 20-byte header {size, type, ID, reserved, child count, reserved},
// followed either by its data (child count 0: a leaf, data size = size - 20) or by exactly its
// children (no bytes left over). An atom holds data or children, never both.
//
// A QTAtom is the byte offset of an atom's header in the handle, as in QuickTime; the root is
// kParentAtomIsContainer (0). Offsets go stale when the container changes: an insertion or a
// removal moves every atom that follows it, and a change of data moves the atoms after the changed
// one. Find atoms again after changing the container. A stale offset that no longer starts an
// atom is refused with invalidAtomErr; one that now starts another atom addresses that atom.
//
// Every call checks the whole container before it uses it: each size and child count read from
// the handle must fit the handle and its parent exactly. A damaged container (or a null handle)
// answers invalidAtomContainerErr, and the calls that answer an atom, a count or a type answer 0.
// Nothing is ever read or written outside the handle. A failed change leaves the container as it
// was. A locked container cannot grow when its block has no room (memLockedErr, from the
// Memory Manager).
#pragma once
#include "MacTypes.h"

typedef Handle QTAtomContainer;
typedef long QTAtom;
typedef long QTAtomType;
typedef long QTAtomID;

enum { kParentAtomIsContainer = 0 };

enum {
  kQTAtomContainerRootType = 'sean',
  kQTAtomContainerHeaderSize = 12,  // zero bytes before the root atom
  kQTAtomHeaderSize = 20,           // size, type, ID, reserved, child count, reserved
};

// Errors of the atom container calls.
enum {
  cannotFindAtomErr = -2101,
  notLeafAtomErr = -2102,  // the data of an atom that has children
  atomsNotOfSameTypeErr = -2103,
  atomIndexInvalidErr = -2104,        // an insertion index beyond the children of that type + 1
  duplicateAtomTypeAndIDErr = -2105,  // a sibling already has that type and ID
  invalidAtomErr = -2106,             // not an atom of the container (or a stale offset)
  invalidAtomContainerErr = -2107,    // a null handle or damaged container bytes
  invalidAtomTypeErr = -2108,
  cannotBeLeafAtomErr = -2109,  // data given to the root or to an atom with children
};

// A new empty container (the header and a root without children). *container is null on error.
TL_API OSErr QTNewAtomContainer(QTAtomContainer* container);
TL_API OSErr QTDisposeAtomContainer(QTAtomContainer container);

// The next distinct type among the children of parent, in the order the types first appear;
// currentChildType 0 gives the first. 0 after the last one.
TL_API QTAtomType QTGetNextChildType(QTAtomContainer container, QTAtom parentAtom,
                                     QTAtomType currentChildType);
// The number of children of that type (0: of any type).
TL_API short QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom,
                                   QTAtomType childType);
// The index-th (1-based) child of that type (0: of any type); its ID in *id (may be null).
// 0 when there is none.
TL_API QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                                 short index, QTAtomID* id);
// The child of that type and ID; its 1-based index among the children of that type in *index
// (may be null). 0 when there is none.
TL_API QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                              QTAtomID id, short* index);
// The child after currentChild (0: the first child); *nextChild is 0 after the last one.
TL_API OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                                QTAtom* nextChild);

// Replaces the data of a leaf atom (an empty atom becomes a leaf). The data may lie inside the
// container itself.
TL_API OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, long dataSize, void* atomData);
// The atom's data into targetHandle, resized to fit.
TL_API OSErr QTCopyAtomDataToHandle(QTAtomContainer container, QTAtom atom, Handle targetHandle);
// Copies at most size bytes of the atom's data into targetPtr; *actualSize (may be null) gets
// the count copied. Data shorter than size are refused with paramErr unless sizeOrLessOK.
TL_API OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK,
                                 long size, void* targetPtr, long* actualSize);
// The size and the address of the atom's data inside the handle (valid while the container is
// locked and unchanged).
TL_API OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, long* dataSize,
                              Ptr* atomData);
TL_API OSErr QTLockContainer(QTAtomContainer container);  // locks nest
TL_API OSErr QTUnlockContainer(QTAtomContainer container);

// Type and ID of an atom (either pointer may be null); the root answers 'sean' and its ID.
TL_API OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* atomType,
                                QTAtomID* id);
// The parent of an atom; 0 for a child of the root and on any error.
TL_API QTAtom QTGetAtomParent(QTAtomContainer container, QTAtom childAtom);
// A new ID for an atom: paramErr for 0, duplicateAtomTypeAndIDErr when a sibling of the same type
// has it.
TL_API OSErr QTSetAtomID(QTAtomContainer container, QTAtom atom, QTAtomID newID);

// Inserts a child under parentAtom. id 0 gives the child an ID no sibling of its type has (one
// more than the largest in use); index 0 appends it after all the parent's children, index n puts
// it before the current n-th child of its type (n = count + 1 appends). A sibling of the same type
// and ID is refused with duplicateAtomTypeAndIDErr; an index below 0 or above count + 1 with
// atomIndexInvalidErr; a parent holding data with invalidAtomErr. *newAtom (may be null) gets the
// new atom, 0 on error.
TL_API OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                           QTAtomID id, short index, long dataSize, void* data, QTAtom* newAtom);
// Appends copies of every child of childrenContainer's root (with their subtrees) under
// parentAtom; nothing is inserted when one of them would duplicate a sibling's type and ID.
TL_API OSErr QTInsertChildren(QTAtomContainer container, QTAtom parentAtom,
                              QTAtomContainer childrenContainer);
// Removes an atom with its subtree (the root cannot be removed: invalidAtomErr).
TL_API OSErr QTRemoveAtom(QTAtomContainer container, QTAtom atom);
// Removes every child of an atom (0: of the root); an atom without children is left as it is.
TL_API OSErr QTRemoveChildren(QTAtomContainer container, QTAtom atom);
// The target atom keeps its type and ID and takes the contents (data or subtree) of the
// replacement atom (0: the replacement container's root, i.e. all its children).
TL_API OSErr QTReplaceAtom(QTAtomContainer targetContainer, QTAtom targetAtom,
                           QTAtomContainer replacementContainer, QTAtom replacementAtom);
// Exchanges the contents of two atoms; each keeps its type, ID and place. paramErr when one holds
// the other.
TL_API OSErr QTSwapAtoms(QTAtomContainer container, QTAtom atom1, QTAtom atom2);
// A new container holding a copy of the atom and its subtree as a child of its root (atom 0:
// a copy of the whole container). *targetContainer is null on error.
TL_API OSErr QTCopyAtom(QTAtomContainer container, QTAtom atom, QTAtomContainer* targetContainer);
