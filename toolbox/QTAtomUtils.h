// Getting, setting, inserting, removing, counting and testing atoms of QuickTime atom
// containers, by atom or by atom path (AtomPaths.h), and the test that tells whether a block of
// memory is an atom container.
//
// Numbers are stored as 4 bytes big-endian; strings as the Pascal string's characters without
// the length byte. Every member answers an OS error (QuickTime's own errors passed on as they
// are). The by-path members parse the path (paramErr when malformed), find the atom with the
// lenient walk (paramErr when it is missing), then act on it; each exists with the path as text
// plus length and as a C string. The path and atom forms differ in their second argument
// (const char* or QTAtom), so pass atoms as QTAtom values or kParentAtomIsContainer, never as a
// literal 0.
#pragma once

#include "AtomContainers.h"
#include "AtomPaths.h"
#include "MacTypes.h"

// One entry of the list GetTypes answers (the handle holds size / 8 entries, no count).
struct ChildrenTypeInfo {
  UInt32 type;
  SInt32 count;
};
static_assert(sizeof(ChildrenTypeInfo) == 8, "ChildrenTypeInfo is 8 bytes");

class QTAtomUtils {
 public:
  // ---- on an atom ----
  // The size of the atom's data (0 first).
  static long GetSize(QTAtomContainer container, QTAtom atom, long* size);
  static long SetData(QTAtomContainer container, QTAtom atom, const void* data, long size);
  // Copies at most *size bytes of the data (shorter data allowed); *size gets the count copied
  // (0 on error).
  static long GetData(QTAtomContainer container, QTAtom atom, void* buffer, long* size);
  static long SetLong(QTAtomContainer container, QTAtom atom, long value);
  static long SetString(QTAtomContainer container, QTAtom atom, ConstStr255Param string);
  // *value is 0 first; up to 4 bytes of data are read as a big-endian number (two bytes 0x12 0x34
  // give 0x12340000).
  static long GetLong(QTAtomContainer container, QTAtom atom, long* value);
  // The atom's data as a Pascal string (empty first): trailing zero bytes are dropped; data
  // whose first byte is a control character (below 0x20) counting exactly the bytes after it
  // are a stored Pascal string and are taken with their length byte; any other data are the
  // characters (at most 255).
  static long GetString(QTAtomContainer container, QTAtom atom, StringPtr string);
  // Inserts a child under parent (QTInsertChild's rules); *newAtom (may be null) is 0 first and
  // the new atom on success.
  static long Insert(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id,
                     short index, const void* data, long size, QTAtom* newAtom = nullptr);
  static long Insert(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id,
                     short index, QTAtom* newAtom = nullptr);
  static long InsertString(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id,
                           short index, ConstStr255Param string, QTAtom* newAtom = nullptr);
  static long InsertLong(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id,
                         short index, long value, QTAtom* newAtom = nullptr);

  // ---- by path ----
  // A handle (*list made or resized; emptied first when given) of one ChildrenTypeInfo per
  // distinct child type of the atom, in QTGetNextChildType order.
  static long GetTypes(QTAtomContainer container, const char* path, long length, Handle* list);
  static long GetTypes(QTAtomContainer container, const char* path, Handle* list);
  static long CountChildrenOfType(QTAtomContainer container, const char* path, long length,
                                  OSType type, long* count);
  static long CountChildrenOfType(QTAtomContainer container, const char* path, OSType type,
                                  long* count);
  // *exists is 1 when the path resolves; the parse or walk error is answered.
  static long TestPath(QTAtomContainer container, const char* path, long length, Boolean* exists);
  static long TestPath(QTAtomContainer container, const char* path, Boolean* exists);
  // With the strict walk: its error and the number of segments resolved.
  static long TestPath(QTAtomContainer container, const char* path, long length, long* depth);
  static long TestPath(QTAtomContainer container, const char* path, long* depth);
  // True when the path resolves; false on any error.
  static Boolean TestPath(QTAtomContainer container, const char* path);
  static long SetID(QTAtomContainer container, const char* path, long length, QTAtomID id);
  static long SetID(QTAtomContainer container, const char* path, QTAtomID id);
  static long GetID(QTAtomContainer container, const char* path, long length, QTAtomID* id);
  static long GetID(QTAtomContainer container, const char* path, QTAtomID* id);
  static long GetSize(QTAtomContainer container, const char* path, long length, long* size);
  static long GetSize(QTAtomContainer container, const char* path, long* size);
  static long SetData(QTAtomContainer container, const char* path, long length, const void* data,
                      long size);
  static long SetData(QTAtomContainer container, const char* path, const void* data, long size);
  static long SetString(QTAtomContainer container, const char* path, long length,
                        ConstStr255Param string);
  static long SetString(QTAtomContainer container, const char* path, ConstStr255Param string);
  static long SetLong(QTAtomContainer container, const char* path, long length, long value);
  static long SetLong(QTAtomContainer container, const char* path, long value);
  static long SetOSType(QTAtomContainer container, const char* path, long length, OSType value);
  static long SetOSType(QTAtomContainer container, const char* path, OSType value);
  static long GetData(QTAtomContainer container, const char* path, long length, void* buffer,
                      long* size);
  static long GetData(QTAtomContainer container, const char* path, void* buffer, long* size);
  static long GetLong(QTAtomContainer container, const char* path, long length, long* value);
  static long GetLong(QTAtomContainer container, const char* path, long* value);
  static long GetOSType(QTAtomContainer container, const char* path, long length, OSType* value);
  static long GetOSType(QTAtomContainer container, const char* path, OSType* value);
  static long GetString(QTAtomContainer container, const char* path, long length, StringPtr string);
  static long GetString(QTAtomContainer container, const char* path, StringPtr string);
  // QTRemoveChildren of the atom with childrenOnly, else QTRemoveAtom.
  static long Remove(QTAtomContainer container, const char* path, long length,
                     Boolean childrenOnly);
  static long Remove(QTAtomContainer container, const char* path, Boolean childrenOnly);
  // The path names the parent; the child is inserted under it.
  static long Insert(QTAtomContainer container, const char* path, long length, OSType type,
                     QTAtomID id, short index, const void* data, long size);
  static long Insert(QTAtomContainer container, const char* path, OSType type, QTAtomID id,
                     short index, const void* data, long size);
  static long InsertString(QTAtomContainer container, const char* path, long length, OSType type,
                           QTAtomID id, short index, ConstStr255Param string);
  static long InsertString(QTAtomContainer container, const char* path, OSType type, QTAtomID id,
                           short index, ConstStr255Param string);
  static long InsertLong(QTAtomContainer container, const char* path, long length, OSType type,
                         QTAtomID id, short index, long value);
  static long InsertLong(QTAtomContainer container, const char* path, OSType type, QTAtomID id,
                         short index, long value);
  static long InsertOSType(QTAtomContainer container, const char* path, long length, OSType type,
                           QTAtomID id, short index, OSType value);
  static long InsertOSType(QTAtomContainer container, const char* path, OSType type, QTAtomID id,
                           short index, OSType value);
  // The path names the new atom itself: all segments but the last are found with the strict walk
  // (its error answered) and the last gives the new child's type, ID and index (paramErr for a
  // path without segments or an index beyond 16 bits).
  static long Insert(QTAtomContainer container, const char* path, long length, const void* data,
                     long size);
  static long Insert(QTAtomContainer container, const char* path, const void* data, long size);

  // True when the block's first 12 bytes are zero and bytes 16 to 19 hold the root type 'sean'
  // (the root's size is not examined); false for null. The block must hold at least 20 bytes.
  static Boolean IsValidContainerHeader(const void* block);
  // The same for a block of a known size: also false when the block is shorter than a container
  // header and root atom, or the root's size does not fit the block.
  static Boolean IsValidContainerHeader(const void* block, long size);
};
