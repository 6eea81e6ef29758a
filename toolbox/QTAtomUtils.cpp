// Atom-container utilities, by atom and by path.
#include "QTAtomUtils.h"

#include <cstring>

#include "BigEndian.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "PStrings.h"

namespace {

// A null path counts as an empty one, which lets the overloads without a length pass null on.
long CLength(const char* path) { return path ? long(std::strlen(path)) : 0; }

// Parses a path and finds its atom with the lenient walk.
long FindAtom(QTAtomContainer container, const char* path, long length, QTAtom* atom) {
  *atom = 0;
  // The array bounds the path: the parser is told its capacity, so the segments need no
  // allocation.
  AtomSpec specs[kAtomPathMaxSegments];
  long count = 0;
  // Null is accepted only with length 0; with a positive length the parser would have bytes to
  // read from nowhere.
  if (!path && length > 0) return paramErr;
  if (OSErr err = ParseAtomPath(path, length, specs, kAtomPathMaxSegments, &count)) return err;
  return ResolveAtomOld(container, specs, count, atom);
}

}  // namespace

// ---- on an atom ----

long QTAtomUtils::GetSize(QTAtomContainer container, QTAtom atom, long* size) {
  // The container is locked because the call also yields a pointer into it, which holds only while
  // nothing moves. Only the size is kept, and the unlock happens on an error too.
  if (!size) return paramErr;
  *size = 0;
  if (OSErr err = QTLockContainer(container)) return err;
  Ptr data = nullptr;
  OSErr err = QTGetAtomDataPtr(container, atom, size, &data);
  QTUnlockContainer(container);
  return err;
}

// The cast only satisfies the Toolbox's parameter type; the bytes are copied into the atom and the
// caller keeps its buffer.
long QTAtomUtils::SetData(QTAtomContainer container, QTAtom atom, const void* data, long size) {
  return QTSetAtomData(container, atom, size, const_cast<void*>(data));
}

// On entry *size is the room in the buffer, on return the number of bytes copied. An atom smaller
// than the buffer is no error.
long QTAtomUtils::GetData(QTAtomContainer container, QTAtom atom, void* buffer, long* size) {
  if (!size) return paramErr;
  // The capacity is saved first, because *size is cleared so that a failure reports 0 bytes.
  long wanted = *size;
  *size = 0;
  return QTCopyAtomDataToPtr(container, atom, true, wanted, buffer, size);
}

// Numbers are stored as four big-endian bytes whatever the machine: 258 becomes 00 00 01 02. Only
// the low 32 bits of the value are kept.
long QTAtomUtils::SetLong(QTAtomContainer container, QTAtom atom, long value) {
  UInt8 bytes[4];
  PutBigEndian32(bytes, UInt32(value));
  return QTSetAtomData(container, atom, 4, bytes);
}

// The length byte is not stored, only the characters, so the atom's size is the string's length.
// An empty string gives an atom with no data.
long QTAtomUtils::SetString(QTAtomContainer container, QTAtom atom, ConstStr255Param string) {
  if (!string) return paramErr;
  return QTSetAtomData(container, atom, string[0], const_cast<unsigned char*>(string + 1));
}

long QTAtomUtils::GetLong(QTAtomContainer container, QTAtom atom, long* value) {
  if (!value) return paramErr;
  *value = 0;
  // Zeroed because a shorter atom is accepted: two bytes 00 05 fill the high half and read as
  // 0x00050000.
  UInt8 bytes[4] = {};
  long copied = 0;
  if (OSErr err = QTCopyAtomDataToPtr(container, atom, true, 4, bytes, &copied)) return err;
  *value = long(GetBigEndian32(bytes));
  return noErr;
}

// Reads three stored forms: bare characters, text with zero bytes at its end, and a Pascal string
// with its length byte. The string is emptied first, so a failure leaves it empty.
long QTAtomUtils::GetString(QTAtomContainer container, QTAtom atom, StringPtr string) {
  if (!string) return paramErr;
  string[0] = 0;
  // 256 bytes hold the longest Pascal string, its length byte and 255 characters.
  UInt8 buffer[256] = {};
  long length = 0;
  if (OSErr err = QTCopyAtomDataToPtr(container, atom, true, sizeof buffer, buffer, &length)) {
    return err;
  }
  while (length > 0 && buffer[length - 1] == 0) --length;
  // Trailing zeros are gone by now, so a C string has lost its terminator and data of zeros alone
  // reads as an empty string.
  if (length == 0) return noErr;
  // Text stored by SetString is its bare characters; data whose first byte counts the bytes after
  // it are a stored Pascal string, whatever its length.
  if (buffer[0] == length - 1) {
    // The bytes 03 'a' 'b' 'c' have length 4 and first byte 3, so they give "abc". The bare text
    // "abc" starts with 97, not 2, and takes the path below.
    CopyPStr(buffer, string);
    return noErr;
  }
  // Bare text can fill all 256 bytes of the buffer, one more than a Pascal length byte can count.
  if (length > 255) length = 255;
  string[0] = UInt8(length);
  std::memcpy(string + 1, buffer, size_t(length));
  return noErr;
}

// All the other inserts end here. QTInsertChild takes index 0 as the end of the list and ID 0 as a
// request for an unused ID. The new atom is reported only on success; a null newAtom is allowed.
long QTAtomUtils::Insert(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id,
                         short index, const void* data, long size, QTAtom* newAtom) {
  QTAtom atom = 0;
  if (newAtom) *newAtom = 0;
  OSErr err = QTInsertChild(container, parent, QTAtomType(type), id, index, size,
                            const_cast<void*>(data), &atom);
  if (err == noErr && newAtom) *newAtom = atom;
  return err;
}

long QTAtomUtils::Insert(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id,
                         short index, QTAtom* newAtom) {
  // No data and size 0 make an empty atom, ready to receive children.
  return Insert(container, parent, type, id, index, nullptr, 0, newAtom);
}

long QTAtomUtils::InsertString(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id,
                               short index, ConstStr255Param string, QTAtom* newAtom) {
  // Cleared before the string is checked, so this error also leaves no stale atom behind.
  if (newAtom) *newAtom = 0;
  if (!string) return paramErr;
  return Insert(container, parent, type, id, index, string + 1, string[0], newAtom);
}

long QTAtomUtils::InsertLong(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id,
                             short index, long value, QTAtom* newAtom) {
  UInt8 bytes[4];
  PutBigEndian32(bytes, UInt32(value));
  return Insert(container, parent, type, id, index, bytes, 4, newAtom);
}

// ---- by path ----

long QTAtomUtils::GetTypes(QTAtomContainer container, const char* path, long length, Handle* list) {
  // Works in two passes over the child types: the first counts them to size the handle, the second
  // fills in one record per type with the number of its children.
  if (!list) return paramErr;
  // Emptied before the lookup, so a failed path cannot leave the previous list in place.
  if (*list) SetHandleSize(*list, 0);
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  long count = 0;
  // Type 0 both starts the walk and marks its end.
  for (QTAtomType type = QTGetNextChildType(container, atom, 0); type != 0;
       type = QTGetNextChildType(container, atom, type)) {
    ++count;
  }
  if (OSErr err = ResizeOrNewQTMLHandle(list, count * long(sizeof(ChildrenTypeInfo)))) return err;
  long i = 0;
  // The bound on i keeps the writes inside the handle sized from the first pass.
  for (QTAtomType type = QTGetNextChildType(container, atom, 0); type != 0 && i < count;
       type = QTGetNextChildType(container, atom, type), ++i) {
    ChildrenTypeInfo info = {UInt32(type), QTCountChildrenOfType(container, atom, type)};
    // The handle is dereferenced anew for each record, as the Toolbox calls in between may move
    // its block.
    std::memcpy(**list + i * long(sizeof info), &info, sizeof info);
  }
  return noErr;
}

long QTAtomUtils::GetTypes(QTAtomContainer container, const char* path, Handle* list) {
  return GetTypes(container, path, CLength(path), list);
}

long QTAtomUtils::CountChildrenOfType(QTAtomContainer container, const char* path, long length,
                                      OSType type, long* count) {
  if (!count) return paramErr;
  *count = 0;
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  *count = QTCountChildrenOfType(container, atom, QTAtomType(type));
  return noErr;
}

long QTAtomUtils::CountChildrenOfType(QTAtomContainer container, const char* path, OSType type,
                                      long* count) {
  return CountChildrenOfType(container, path, CLength(path), type, count);
}

// A path that leads nowhere gives both false and the error of the lookup, so callers who only want
// the answer must not treat that error as fatal.
long QTAtomUtils::TestPath(QTAtomContainer container, const char* path, long length,
                           Boolean* exists) {
  if (!exists) return paramErr;
  *exists = false;
  QTAtom atom = 0;
  long err = FindAtom(container, path, length, &atom);
  if (err == noErr) *exists = true;
  return err;
}

long QTAtomUtils::TestPath(QTAtomContainer container, const char* path, Boolean* exists) {
  return TestPath(container, path, CLength(path), exists);
}

// Uses ResolveAtom instead of FindAtom, since that walk also reports a depth. A path that cannot
// be parsed leaves the depth at 0.
long QTAtomUtils::TestPath(QTAtomContainer container, const char* path, long length, long* depth) {
  if (!depth) return paramErr;
  *depth = 0;
  AtomSpec specs[kAtomPathMaxSegments];
  long count = 0;
  if (OSErr err = ParseAtomPath(path, length, specs, kAtomPathMaxSegments, &count)) return err;
  QTAtom atom = 0;
  return ResolveAtom(container, specs, count, depth, &atom);
}

long QTAtomUtils::TestPath(QTAtomContainer container, const char* path, long* depth) {
  return TestPath(container, path, CLength(path), depth);
}

// Folds errors into the answer: a malformed path reads as false, just like a missing atom.
Boolean QTAtomUtils::TestPath(QTAtomContainer container, const char* path) {
  Boolean exists = false;
  return TestPath(container, path, CLength(path), &exists) == noErr && exists;
}

long QTAtomUtils::SetID(QTAtomContainer container, const char* path, long length, QTAtomID id) {
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  return QTSetAtomID(container, atom, id);
}

long QTAtomUtils::SetID(QTAtomContainer container, const char* path, QTAtomID id) {
  return SetID(container, path, CLength(path), id);
}

long QTAtomUtils::GetID(QTAtomContainer container, const char* path, long length, QTAtomID* id) {
  if (!id) return paramErr;
  *id = 0;
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  // The type is not wanted, so null is passed in its place.
  return QTGetAtomTypeAndID(container, atom, nullptr, id);
}

long QTAtomUtils::GetID(QTAtomContainer container, const char* path, QTAtomID* id) {
  return GetID(container, path, CLength(path), id);
}

long QTAtomUtils::GetSize(QTAtomContainer container, const char* path, long length, long* size) {
  if (!size) return paramErr;
  *size = 0;
  // *size was cleared above because a failed lookup never reaches the atom version, which does its
  // own clearing.
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  return GetSize(container, atom, size);
}

long QTAtomUtils::GetSize(QTAtomContainer container, const char* path, long* size) {
  return GetSize(container, path, CLength(path), size);
}

long QTAtomUtils::SetData(QTAtomContainer container, const char* path, long length,
                          const void* data, long size) {
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  return SetData(container, atom, data, size);
}

long QTAtomUtils::SetData(QTAtomContainer container, const char* path, const void* data,
                          long size) {
  return SetData(container, path, CLength(path), data, size);
}

// A null string is refused by the atom version, so with a bad path as well the path's error is the
// one answered.
long QTAtomUtils::SetString(QTAtomContainer container, const char* path, long length,
                            ConstStr255Param string) {
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  return SetString(container, atom, string);
}

long QTAtomUtils::SetString(QTAtomContainer container, const char* path, ConstStr255Param string) {
  return SetString(container, path, CLength(path), string);
}

long QTAtomUtils::SetLong(QTAtomContainer container, const char* path, long length, long value) {
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  return SetLong(container, atom, value);
}

long QTAtomUtils::SetLong(QTAtomContainer container, const char* path, long value) {
  return SetLong(container, path, CLength(path), value);
}

// A four-character code is stored like a number, first character first: 'abcd' becomes 61 62 63
// 64.
long QTAtomUtils::SetOSType(QTAtomContainer container, const char* path, long length,
                            OSType value) {
  return SetLong(container, path, length, long(value));
}

long QTAtomUtils::SetOSType(QTAtomContainer container, const char* path, OSType value) {
  return SetOSType(container, path, CLength(path), value);
}

// *size carries the buffer's capacity into the atom version, so it cannot be cleared at the start
// as in the other getters; only a failed lookup sets it to 0.
long QTAtomUtils::GetData(QTAtomContainer container, const char* path, long length, void* buffer,
                          long* size) {
  if (!size) return paramErr;
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) {
    *size = 0;
    return err;
  }
  return GetData(container, atom, buffer, size);
}

long QTAtomUtils::GetData(QTAtomContainer container, const char* path, void* buffer, long* size) {
  return GetData(container, path, CLength(path), buffer, size);
}

long QTAtomUtils::GetLong(QTAtomContainer container, const char* path, long length, long* value) {
  if (!value) return paramErr;
  *value = 0;
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  return GetLong(container, atom, value);
}

long QTAtomUtils::GetLong(QTAtomContainer container, const char* path, long* value) {
  return GetLong(container, path, CLength(path), value);
}

long QTAtomUtils::GetOSType(QTAtomContainer container, const char* path, long length,
                            OSType* value) {
  if (!value) return paramErr;
  // Stays 0 when the read fails, so *value is 0 alongside any error from the lookup or the copy.
  long number = 0;
  long err = GetLong(container, path, length, &number);
  *value = OSType(number);
  return err;
}

long QTAtomUtils::GetOSType(QTAtomContainer container, const char* path, OSType* value) {
  return GetOSType(container, path, CLength(path), value);
}

long QTAtomUtils::GetString(QTAtomContainer container, const char* path, long length,
                            StringPtr string) {
  if (!string) return paramErr;
  // Emptied here too, because a failed lookup returns before the atom version can do it.
  string[0] = 0;
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  return GetString(container, atom, string);
}

long QTAtomUtils::GetString(QTAtomContainer container, const char* path, StringPtr string) {
  return GetString(container, path, CLength(path), string);
}

// With childrenOnly the atom itself stays and only what is below it goes. Atoms are offsets into
// the container, so ones found earlier should be looked up again after a removal.
long QTAtomUtils::Remove(QTAtomContainer container, const char* path, long length,
                         Boolean childrenOnly) {
  QTAtom atom = 0;
  if (long err = FindAtom(container, path, length, &atom)) return err;
  return childrenOnly ? QTRemoveChildren(container, atom) : QTRemoveAtom(container, atom);
}

long QTAtomUtils::Remove(QTAtomContainer container, const char* path, Boolean childrenOnly) {
  return Remove(container, path, CLength(path), childrenOnly);
}

// The path names the parent, which must exist; type, ID and index describe the new child.
long QTAtomUtils::Insert(QTAtomContainer container, const char* path, long length, OSType type,
                         QTAtomID id, short index, const void* data, long size) {
  QTAtom parent = 0;
  if (long err = FindAtom(container, path, length, &parent)) return err;
  return Insert(container, parent, type, id, index, data, size);
}

long QTAtomUtils::Insert(QTAtomContainer container, const char* path, OSType type, QTAtomID id,
                         short index, const void* data, long size) {
  return Insert(container, path, CLength(path), type, id, index, data, size);
}

long QTAtomUtils::InsertString(QTAtomContainer container, const char* path, long length,
                               OSType type, QTAtomID id, short index, ConstStr255Param string) {
  // Checked before the call below, whose arguments already read the length byte.
  if (!string) return paramErr;
  return Insert(container, path, length, type, id, index, string + 1, string[0]);
}

long QTAtomUtils::InsertString(QTAtomContainer container, const char* path, OSType type,
                               QTAtomID id, short index, ConstStr255Param string) {
  return InsertString(container, path, CLength(path), type, id, index, string);
}

long QTAtomUtils::InsertLong(QTAtomContainer container, const char* path, long length, OSType type,
                             QTAtomID id, short index, long value) {
  // The bytes can live on the stack, since the insert copies them before it returns.
  UInt8 bytes[4];
  PutBigEndian32(bytes, UInt32(value));
  return Insert(container, path, length, type, id, index, bytes, 4);
}

long QTAtomUtils::InsertLong(QTAtomContainer container, const char* path, OSType type, QTAtomID id,
                             short index, long value) {
  return InsertLong(container, path, CLength(path), type, id, index, value);
}

// Goes through InsertLong, so the code gets the byte order that GetOSType reads back.
long QTAtomUtils::InsertOSType(QTAtomContainer container, const char* path, long length,
                               OSType type, QTAtomID id, short index, OSType value) {
  return InsertLong(container, path, length, type, id, index, long(value));
}

long QTAtomUtils::InsertOSType(QTAtomContainer container, const char* path, OSType type,
                               QTAtomID id, short index, OSType value) {
  return InsertOSType(container, path, CLength(path), type, id, index, value);
}

// Here the path names the new atom itself: its last segment supplies type, ID and index, and the
// segments before it lead to the parent. With three segments the first two are resolved and the
// third is inserted.
long QTAtomUtils::Insert(QTAtomContainer container, const char* path, long length, const void* data,
                         long size) {
  AtomSpec specs[kAtomPathMaxSegments];
  long count = 0;
  if (OSErr err = ParseAtomPath(path, length, specs, kAtomPathMaxSegments, &count)) return err;
  // An empty path has no last segment to describe the new atom, and count - 1 below would be
  // negative.
  if (count == 0) return paramErr;
  long depth = 0;
  QTAtom parent = 0;
  // The parents are found with ResolveAtom, not the lenient walk that FindAtom uses. None of them
  // is created on the way.
  if (OSErr err = ResolveAtom(container, specs, count - 1, &depth, &parent)) return err;
  const AtomSpec& last = specs[count - 1];
  // The index is checked before it is narrowed to a short; 0x10001 would otherwise turn into 1 and
  // insert at the wrong place.
  if (last.index < -0x8000 || last.index > 0x7FFF) return paramErr;
  return Insert(container, parent, last.type, last.id, short(last.index), data, size);
}

long QTAtomUtils::Insert(QTAtomContainer container, const char* path, const void* data, long size) {
  return Insert(container, path, CLength(path), data, size);
}

// ---- the container header ----

Boolean QTAtomUtils::IsValidContainerHeader(const void* block) {
  // This form has no size to check against, so the caller must supply at least 20 readable bytes:
  // the root type is read from offsets 16 to 19.
  if (!block) return false;
  const UInt8* bytes = static_cast<const UInt8*>(block);
  // A container in memory starts with a header of zeros; any other byte there rules the block out.
  for (int i = 0; i < kQTAtomContainerHeaderSize; ++i) {
    if (bytes[i] != 0) return false;
  }
  return GetBigEndian32(bytes + 16) == UInt32(kQTAtomContainerRootType);
}

Boolean QTAtomUtils::IsValidContainerHeader(const void* block, long size) {
  // Tested before anything is read, so a short block is never read past its end. It also keeps the
  // subtraction in the last test from going negative.
  if (!block || size < kQTAtomContainerHeaderSize + kQTAtomHeaderSize) return false;
  if (!IsValidContainerHeader(block)) return false;
  UInt32 rootSize = GetBigEndian32(static_cast<const UInt8*>(block) + kQTAtomContainerHeaderSize);
  // An atom's size includes its own header, which sets the lower limit; the upper one is what
  // remains after the container header. With 100 bytes remaining, a root size of 101 fails. A
  // smaller root is accepted, so extra bytes may follow it.
  return rootSize >= UInt32(kQTAtomHeaderSize) &&
         rootSize <= UInt32(size - kQTAtomContainerHeaderSize);
}
