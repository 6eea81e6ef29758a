// Atom containers: every call reads the container's bytes into a checked table of its atoms,
// works out what to change on that table, and changes the bytes with one splice that also
// mends the sizes of the enclosing atoms. Nothing is trusted before it has been checked against
// the handle.
#include "AtomContainers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "BigEndian.h"
#include "MacMemory.h"

namespace {

using tlqt::Get16;
using tlqt::Get32;
using tlqt::Put16;
using tlqt::Put32;

constexpr long kRootOffset = kQTAtomContainerHeaderSize;
constexpr long kAtomHeader = kQTAtomHeaderSize;
// These four are offsets from the start of an atom's header, not from the start of the handle.
constexpr long kSizeField = 0;
constexpr long kTypeField = 4;
constexpr long kIDField = 8;
constexpr long kChildCountField = 14;
constexpr long kMaxChildren = 0xFFFF;           // the child count is 16 bits
constexpr long kMaxContainerSize = 0x7FFFFFF0;  // handle sizes are signed 32-bit
constexpr QTAtomID kRootID = 1;

// One atom's header as read at a given moment. The offset and size describe the bytes at that
// time, so after a splice the container has to be read again before nodes are used for another
// change.
struct CAtomNode {
  long offset;  // of the header, in the handle
  long size;    // header included
  QTAtomType type;
  QTAtomID id;
  long childCount;
  long parent;      // node index; -1 for the root
  long firstChild;  // node indices, -1 for none
  long nextSibling;

  long End() const { return offset + size; }
  long ContentOffset() const { return offset + kAtomHeader; }
  long ContentSize() const { return size - kAtomHeader; }
  // False for an atom that has neither children nor data. Such an empty atom can still become
  // either a leaf or a parent, which is why the insert calls test this and not just childCount.
  bool HoldsData() const { return childCount == 0 && size > kAtomHeader; }
};

// The atoms of a container, in the order of their bytes (a parent before its children).
class CAtomTable {
 public:
  // Reads and checks the container. invalidAtomContainerErr for a null or damaged one.
  OSErr Read(QTAtomContainer container);

  // The node of an atom: 0 (the root) for kParentAtomIsContainer, -1 for an offset that starts
  // no atom.
  long Find(QTAtom atom) const {
    if (atom == kParentAtomIsContainer) return 0;
    // Parents are stored before their children and siblings in byte order, so offsets ascend and a
    // binary search works. The search skips node 0: the root is reached only through
    // kParentAtomIsContainer, not through its own offset.
    auto it = std::lower_bound(fNodes.begin() + 1, fNodes.end(), atom,
                               [](const CAtomNode& n, QTAtom a) { return n.offset < a; });
    if (it == fNodes.end() || it->offset != atom) return -1;
    return long(it - fNodes.begin());
  }
  QTAtom AtomOf(long node) const {
    return node == 0 ? QTAtom(kParentAtomIsContainer) : fNodes[node].offset;
  }
  const CAtomNode& operator[](long node) const { return fNodes[node]; }
  long HandleSize() const { return fHandleSize; }
  const UInt8* Bytes() const { return fBytes; }
  // Atoms nest or lie apart but never partly overlap, so comparing the two ends is enough. An atom
  // contains itself.
  bool Contains(long outer, long inner) const {
    const CAtomNode& o = fNodes[outer];
    const CAtomNode& i = fNodes[inner];
    return i.offset >= o.offset && i.End() <= o.End();
  }

  // The children of a node of a type (0: any), in order.
  template <class F>
  void ForChildren(long node, F f) const {
    // The callback returns true to go on and false to stop.
    for (long c = fNodes[node].firstChild; c != -1; c = fNodes[c].nextSibling) {
      if (!f(c)) break;
    }
  }
  long ChildByIndex(long node, QTAtomType type, long index) const;
  long ChildByID(long node, QTAtomType type, QTAtomID id, long* index) const;
  long CountOfType(long node, QTAtomType type) const;

 private:
  std::vector<CAtomNode> fNodes;
  // Points into the handle's block, so it must not be used once the handle has been resized.
  const UInt8* fBytes = nullptr;
  long fHandleSize = 0;
};

// Walks the atoms with an explicit stack instead of recursion, so deep nesting in the data cannot
// exhaust the call stack. On an error the table may be half filled and must not be used.
OSErr CAtomTable::Read(QTAtomContainer container) {
  fNodes.clear();
  if (!container) return invalidAtomContainerErr;
  Size handleSize = GetHandleSize(container);
  if (MemError() != noErr || !*container) return invalidAtomContainerErr;
  // The root's header must fit before any of its fields is read.
  if (handleSize < kRootOffset + kAtomHeader) return invalidAtomContainerErr;
  fBytes = reinterpret_cast<const UInt8*>(*container);
  fHandleSize = handleSize;

  const UInt8* root = fBytes + kRootOffset;
  UInt32 rootSize = Get32(root + kSizeField);
  if (Get32(root + kTypeField) != UInt32(kQTAtomContainerRootType)) return invalidAtomContainerErr;
  // The sizes are compared unsigned, so one with its top bit set counts as too large rather than
  // negative. The root may end before the handle does; Splice keeps such trailing bytes by moving
  // them with the tail.
  if (rootSize < UInt32(kAtomHeader) || rootSize > UInt32(handleSize - kRootOffset)) {
    return invalidAtomContainerErr;
  }
  fNodes.push_back({kRootOffset, long(rootSize), kQTAtomContainerRootType,
                    QTAtomID(Get32(root + kIDField)), long(Get16(root + kChildCountField)), -1, -1,
                    -1});

  // One open parent per level: where its next child starts, where it ends, how many children
  // are still to come and the last child read.
  struct COpen {
    long node;
    long cursor;
    long end;
    long left;
    long lastChild;
  };
  std::vector<COpen> open;
  open.push_back(
      {0, kRootOffset + kAtomHeader, kRootOffset + long(rootSize), fNodes[0].childCount, -1});
  while (!open.empty()) {
    COpen& top = open.back();
    if (top.left == 0) {
      // A parent's children fill it exactly; an atom without children holds data, which the root
      // never does.
      if (top.cursor != top.end) return invalidAtomContainerErr;
      open.pop_back();
      continue;
    }
    // The count promises another child, but the parent has too few bytes left for a header.
    if (top.end - top.cursor < kAtomHeader) return invalidAtomContainerErr;
    const UInt8* p = fBytes + top.cursor;
    UInt32 size = Get32(p + kSizeField);
    // A size below the header would make the next child overlap this one, and one above the
    // remaining bytes would run past the parent.
    if (size < UInt32(kAtomHeader) || size > UInt32(top.end - top.cursor)) {
      return invalidAtomContainerErr;
    }
    long node = long(fNodes.size());
    fNodes.push_back({top.cursor, long(size), QTAtomType(Get32(p + kTypeField)),
                      QTAtomID(Get32(p + kIDField)), long(Get16(p + kChildCountField)), top.node,
                      -1, -1});
    // The first child is linked from its parent, later ones from the sibling read just before.
    if (top.lastChild == -1) {
      fNodes[top.node].firstChild = node;
    } else {
      fNodes[top.lastChild].nextSibling = node;
    }
    // The parent's cursor and count are brought up to date before the child is opened, since the
    // push below can move the stack's storage. When the child is finished, the loop resumes the
    // parent from these values.
    top.lastChild = node;
    top.cursor += long(size);
    top.left -= 1;
    const CAtomNode& n = fNodes[node];
    if (n.childCount > 0) {
      open.push_back({node, n.ContentOffset(), n.End(), n.childCount, -1});  // invalidates top
    }
  }
  return noErr;
}

// The index starts at 1 and counts only children of the given type. With children of types a, b,
// a, index 2 of type a is the third child.
long CAtomTable::ChildByIndex(long node, QTAtomType type, long index) const {
  if (index < 1) return -1;
  long found = -1;
  long seen = 0;
  ForChildren(node, [&](long c) {
    if (type != 0 && fNodes[c].type != type) return true;
    if (++seen != index) return true;
    found = c;
    return false;
  });
  return found;
}

// The index output is the child's 1-based position among those of the type. When the ID is not
// found it holds the number of children examined, so callers test the returned node first.
long CAtomTable::ChildByID(long node, QTAtomType type, QTAtomID id, long* index) const {
  long found = -1;
  long seen = 0;
  ForChildren(node, [&](long c) {
    if (type != 0 && fNodes[c].type != type) return true;
    ++seen;
    if (fNodes[c].id != id) return true;
    found = c;
    return false;
  });
  if (index) *index = seen;
  return found;
}

long CAtomTable::CountOfType(long node, QTAtomType type) const {
  long count = 0;
  ForChildren(node, [&](long c) {
    if (type == 0 || fNodes[c].type == type) ++count;
    return true;
  });
  return count;
}

// A parent can have up to 65535 children, but the public calls answer a short: 40000 is reported
// as 32767.
short ClampShort(long n) { return short(std::min<long>(n, 0x7FFF)); }

// Replaces `removeLen` bytes at `pos` with `insert`, then adds the change in size to the atom
// `enclosing` and to every atom around it, and gives `countNode` the child count `newCount`
// (when countNode is not -1). The handle is grown before anything moves, so a memory error
// leaves the container as it was.
OSErr Splice(QTAtomContainer container, const CAtomTable& table, long pos, long removeLen,
             const std::vector<UInt8>& insert, long enclosing, long countNode, long newCount) {
  long oldSize = table.HandleSize();
  long insertLen = long(insert.size());
  // Computed in 64 bits, because the sum could overflow where long has 32 bits.
  long long newSizeWide = (long long)oldSize - removeLen + insertLen;
  if (newSizeWide > kMaxContainerSize) return memFullErr;
  long newSize = long(newSizeWide);
  // The bytes after the removed range. With a size of 100, replacing 10 bytes at 40 by 16 leaves a
  // tail of 50, which moves from 50 to 56, and the new size is 106.
  long tail = oldSize - pos - removeLen;
  long delta = insertLen - removeLen;
  if (delta > 0) {
    SetHandleSize(container, newSize);
    if (OSErr err = MemError()) return err;
  }
  // Read only after growing, since SetHandleSize may move the block.
  UInt8* bytes = reinterpret_cast<UInt8*>(*container);
  if (tail > 0 && delta != 0)
    std::memmove(bytes + pos + insertLen, bytes + pos + removeLen, size_t(tail));
  if (insertLen > 0) std::memcpy(bytes + pos, insert.data(), size_t(insertLen));
  // Shrinking waits until the tail has moved down; doing it earlier would cut off the tail's last
  // bytes.
  if (delta < 0) {
    SetHandleSize(container, newSize);
    bytes = reinterpret_cast<UInt8*>(*container);
  }
  // The enclosing atoms start before the splice point, so their headers are still at the offsets
  // in the table. The table holds the old sizes, and each one changes by the same delta up to the
  // root.
  for (long n = enclosing; n != -1; n = table[n].parent) {
    Put32(bytes + table[n].offset + kSizeField, UInt32(table[n].size + delta));
  }
  if (countNode != -1) {
    Put16(bytes + table[countNode].offset + kChildCountField, UInt16(newCount));
  }
  return noErr;
}

// Builds a complete leaf atom. The zero fill leaves the child count at 0, and because the data are
// copied here, they may come from the container that is about to be spliced.
std::vector<UInt8> AtomBytes(QTAtomType type, QTAtomID id, const void* data, long dataSize) {
  std::vector<UInt8> bytes(size_t(kAtomHeader + dataSize), 0);
  Put32(&bytes[kSizeField], UInt32(kAtomHeader + dataSize));
  Put32(&bytes[kTypeField], UInt32(type));
  Put32(&bytes[kIDField], UInt32(id));
  if (dataSize > 0) std::memcpy(&bytes[kAtomHeader], data, size_t(dataSize));
  return bytes;
}

// A container whose root holds `content` (`childCount` children).
OSErr NewContainerWith(const UInt8* content, long contentSize, long childCount, QTAtomID rootID,
                       QTAtomContainer* out) {
  *out = nullptr;
  long long total = (long long)kRootOffset + kAtomHeader + contentSize;
  // Checked before the sum is narrowed to a handle size.
  if (total > kMaxContainerSize) return memFullErr;
  Handle h = NewHandle(Size(total));
  if (!h) return MemError() ? MemError() : OSErr(memFullErr);
  UInt8* bytes = reinterpret_cast<UInt8*>(*h);
  // Only the two headers are cleared; the content is copied over everything after them.
  std::memset(bytes, 0, size_t(kRootOffset + kAtomHeader));
  UInt8* root = bytes + kRootOffset;
  Put32(root + kSizeField, UInt32(kAtomHeader + contentSize));
  Put32(root + kTypeField, UInt32(kQTAtomContainerRootType));
  Put32(root + kIDField, UInt32(rootID));
  Put16(root + kChildCountField, UInt16(childCount));
  if (contentSize > 0) std::memcpy(root + kAtomHeader, content, size_t(contentSize));
  *out = h;
  return noErr;
}

// The contents of an atom (its data, or its children with their count) as bytes of their own.
struct CContents {
  std::vector<UInt8> bytes;
  long childCount;
};
// The copy stays valid when the container's handle is resized. Children can be moved as plain
// bytes because atoms store sizes and counts, not their own positions.
CContents ContentsOf(const CAtomTable& table, long node) {
  const CAtomNode& n = table[node];
  const UInt8* from = table.Bytes() + n.ContentOffset();
  return {std::vector<UInt8>(from, from + n.ContentSize()), n.childCount};
}

// Gives an atom new contents; the root takes only children.
OSErr SetContents(QTAtomContainer container, const CAtomTable& table, long node,
                  const CContents& contents) {
  const CAtomNode& n = table[node];
  // A root without children must be empty, as Read demands, so data alone are refused here.
  // Emptying the root is allowed.
  if (node == 0 && contents.childCount == 0 && !contents.bytes.empty()) return cannotBeLeafAtomErr;
  // The node is both the innermost atom to resize and the one whose count changes; its type and ID
  // are not touched.
  return Splice(container, table, n.ContentOffset(), n.ContentSize(), contents.bytes, node, node,
                contents.childCount);
}

// The node in except is left out, so an atom being renamed does not clash with itself; -1 leaves
// out none.
bool SiblingHas(const CAtomTable& table, long parent, QTAtomType type, QTAtomID id, long except) {
  bool found = false;
  table.ForChildren(parent, [&](long c) {
    if (c != except && table[c].type == type && table[c].id == id) found = true;
    return !found;
  });
  return found;
}

// Answers one more than the largest positive ID of the type: IDs 3 and 7 give 8, and no children
// or only negative IDs give 1. If the largest is already the 32-bit maximum, it takes the first
// free ID from 1 up, which exists because a parent has at most 65535 children.
QTAtomID UniqueID(const CAtomTable& table, long parent, QTAtomType type) {
  QTAtomID largest = 0;
  table.ForChildren(parent, [&](long c) {
    if (table[c].type == type) largest = std::max(largest, table[c].id);
    return true;
  });
  if (largest < 0x7FFFFFFF) return largest + 1;
  for (QTAtomID id = 1;; ++id) {
    if (!SiblingHas(table, parent, type, id, -1)) return id;
  }
}

// Runs a call's body; an allocation failure inside becomes memFullErr (or the fallback value of
// the calls that answer a value).
template <class R, class F>
R Guarded(R onFailure, F body) {
  // Only std::bad_alloc is turned into an answer; other exceptions pass through.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return onFailure;
  }
}

// The nested QTLockContainer calls on one handle, and whether the handle was already locked before
// the first of them.
struct CLockState {
  long count;
  bool wasLocked;
};
std::map<Handle, CLockState>& Locks() {
  static std::map<Handle, CLockState> locks;
  return locks;
}

}  // namespace

OSErr QTNewAtomContainer(QTAtomContainer* container) {
  if (!container) return paramErr;
  return NewContainerWith(nullptr, 0, 0, kRootID, container);
}

OSErr QTDisposeAtomContainer(QTAtomContainer container) {
  if (!container) return invalidAtomContainerErr;
  // The entry goes before the handle does, so a new handle at the same address does not inherit
  // its count.
  Locks().erase(container);
  DisposeHandle(container);
  return MemError();
}

QTAtomType QTGetNextChildType(QTAtomContainer container, QTAtom parentAtom,
                              QTAtomType currentChildType) {
  // Lists the distinct types in the order they first appear, then answers the one after the
  // current. Children a, b, a, c give a, b, c: type 0 starts with a, b leads to c, and c leads to
  // 0. An unknown type or a damaged container also gives 0.
  return Guarded<QTAtomType>(0, [&]() -> QTAtomType {
    CAtomTable t;
    if (t.Read(container) != noErr) return 0;
    long parent = t.Find(parentAtom);
    if (parent == -1) return 0;
    std::vector<QTAtomType> types;
    t.ForChildren(parent, [&](long c) {
      if (std::find(types.begin(), types.end(), t[c].type) == types.end())
        types.push_back(t[c].type);
      return true;
    });
    if (currentChildType == 0) return types.empty() ? 0 : types.front();
    auto it = std::find(types.begin(), types.end(), currentChildType);
    if (it == types.end() || it + 1 == types.end()) return 0;
    return *(it + 1);
  });
}

short QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom, QTAtomType childType) {
  return Guarded<short>(0, [&]() -> short {
    CAtomTable t;
    if (t.Read(container) != noErr) return 0;
    long parent = t.Find(parentAtom);
    if (parent == -1) return 0;
    return ClampShort(t.CountOfType(parent, childType));
  });
}

QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                          short index, QTAtomID* id) {
  return Guarded<QTAtom>(0, [&]() -> QTAtom {
    CAtomTable t;
    if (t.Read(container) != noErr) return 0;
    long parent = t.Find(parentAtom);
    if (parent == -1) return 0;
    long child = t.ChildByIndex(parent, atomType, index);
    if (child == -1) return 0;
    // The ID is written only when a child is found; on a failure the caller's variable keeps its
    // value.
    if (id) *id = t[child].id;
    return t.AtomOf(child);
  });
}

QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType,
                       QTAtomID id, short* index) {
  return Guarded<QTAtom>(0, [&]() -> QTAtom {
    CAtomTable t;
    if (t.Read(container) != noErr) return 0;
    long parent = t.Find(parentAtom);
    if (parent == -1) return 0;
    long position = 0;
    long child = t.ChildByID(parent, atomType, id, &position);
    if (child == -1) return 0;
    if (index) *index = ClampShort(position);
    return t.AtomOf(child);
  });
}

OSErr QTNextChildAnyType(QTAtomContainer container, QTAtom parentAtom, QTAtom currentChild,
                         QTAtom* nextChild) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    if (!nextChild) return paramErr;
    *nextChild = 0;
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long parent = t.Find(parentAtom);
    if (parent == -1) return invalidAtomErr;
    long next;
    if (currentChild == 0) {
      next = t[parent].firstChild;
    } else {
      long current = t.Find(currentChild);
      // Rejects the root, offsets that start no atom, and atoms that are not direct children of
      // this parent.
      if (current <= 0 || t[current].parent != parent) return invalidAtomErr;
      next = t[current].nextSibling;
    }
    // After the last child the call still succeeds and leaves 0 in nextChild, which is how a
    // caller's loop ends.
    if (next != -1) *nextChild = t.AtomOf(next);
    return noErr;
  });
}

OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, long dataSize, void* atomData) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    // A null pointer is accepted with size 0, which empties the atom.
    if (dataSize < 0 || (dataSize > 0 && !atomData)) return paramErr;
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long node = t.Find(atom);
    if (node == -1) return invalidAtomErr;
    // An atom with children has to lose them first, for example through QTRemoveChildren. When the
    // size changes, atoms behind this one move, so offsets the caller holds for them go stale.
    if (node == 0 || t[node].childCount > 0) return cannotBeLeafAtomErr;
    // The data are copied out first: they may lie inside the container.
    const UInt8* from = static_cast<const UInt8*>(atomData);
    return SetContents(container, t, node, {std::vector<UInt8>(from, from + dataSize), 0});
  });
}

// The data of a leaf atom inside the table's bytes.
static OSErr LeafData(const CAtomTable& t, QTAtom atom, long* offset, long* size) {
  // An atom without children counts as a leaf even when it is empty; the size is then 0 and the
  // call succeeds.
  long node = t.Find(atom);
  if (node == -1) return invalidAtomErr;
  if (node == 0 || t[node].childCount > 0) return notLeafAtomErr;
  *offset = t[node].ContentOffset();
  *size = t[node].ContentSize();
  return noErr;
}

OSErr QTCopyAtomDataToHandle(QTAtomContainer container, QTAtom atom, Handle targetHandle) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    if (!targetHandle) return paramErr;
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long offset = 0, size = 0;
    if (OSErr err = LeafData(t, atom, &offset, &size)) return err;
    // Copied before the target is resized: if the target is the container itself, the resize would
    // invalidate the table's pointer.
    std::vector<UInt8> data(t.Bytes() + offset, t.Bytes() + offset + size);
    SetHandleSize(targetHandle, size);
    if (OSErr err = MemError()) return err;
    if (size > 0) std::memcpy(*targetHandle, data.data(), size_t(size));
    return noErr;
  });
}

OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK, long size,
                          void* targetPtr, long* actualSize) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    if (actualSize) *actualSize = 0;
    if (size < 0 || (size > 0 && !targetPtr)) return paramErr;
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long offset = 0, dataSize = 0;
    if (OSErr err = LeafData(t, atom, &offset, &dataSize)) return err;
    // The flag matters only when the atom is shorter than the request. For a 6-byte atom, asking
    // for 10 copies 6 with the flag and fails without it, while asking for 4 copies the first 4
    // either way.
    if (dataSize < size && !sizeOrLessOK) return paramErr;
    long count = std::min(dataSize, size);
    // A move rather than a copy, since the target may overlap the atom's own bytes.
    if (count > 0) std::memmove(targetPtr, t.Bytes() + offset, size_t(count));
    if (actualSize) *actualSize = count;
    return noErr;
  });
}

OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, long* dataSize, Ptr* atomData) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    if (dataSize) *dataSize = 0;
    if (atomData) *atomData = nullptr;
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long offset = 0, size = 0;
    if (OSErr err = LeafData(t, atom, &offset, &size)) return err;
    if (dataSize) *dataSize = size;
    // This points into the container itself, so it holds only until the block moves or the
    // container is edited. QTLockContainer keeps the block in place while the pointer is in use.
    if (atomData) *atomData = *container + offset;
    return noErr;
  });
}

OSErr QTLockContainer(QTAtomContainer container) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    // Taken before this call's own HLock, so that it shows the caller's lock.
    bool locked = (HGetState(container) & kHandleLockedMask) != 0;
    auto it = Locks().find(container);
    // An entry left from a handle that is no longer locked (unlocked behind our back, or a new
    // handle at a disposed one's address) starts over.
    if (it != Locks().end() && !locked) {
      Locks().erase(it);
      it = Locks().end();
    }
    if (it == Locks().end()) {
      // The lock found at the first call is remembered. If the caller used HLock and then two lock
      // and two unlock calls of this pair, the handle is still locked at the end.
      Locks()[container] = {1, locked};
    } else {
      it->second.count += 1;
    }
    HLock(container);
    return noErr;
  });
}

OSErr QTUnlockContainer(QTAtomContainer container) {
  if (!container) return invalidAtomContainerErr;
  auto it = Locks().find(container);
  // Without an entry this is a plain HUnlock. The atoms are not checked here, so even a container
  // that has become damaged can be unlocked.
  if (it == Locks().end()) {
    HUnlock(container);
    return MemError();
  }
  if (--it->second.count > 0) return noErr;
  bool wasLocked = it->second.wasLocked;
  Locks().erase(it);
  if (wasLocked) return noErr;  // the caller's own lock stays
  HUnlock(container);
  return MemError();
}

OSErr QTGetAtomTypeAndID(QTAtomContainer container, QTAtom atom, QTAtomType* atomType,
                         QTAtomID* id) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long node = t.Find(atom);
    if (node == -1) return invalidAtomErr;
    // The root is allowed here and answers with its own type and ID.
    if (atomType) *atomType = t[node].type;
    if (id) *id = t[node].id;
    return noErr;
  });
}

QTAtom QTGetAtomParent(QTAtomContainer container, QTAtom childAtom) {
  return Guarded<QTAtom>(0, [&]() -> QTAtom {
    CAtomTable t;
    if (t.Read(container) != noErr) return 0;
    long node = t.Find(childAtom);
    if (node <= 0) return 0;
    // For a top-level atom this is kParentAtomIsContainer. The root itself and unknown offsets
    // were answered with 0 above.
    return t.AtomOf(t[node].parent);
  });
}

OSErr QTSetAtomID(QTAtomContainer container, QTAtom atom, QTAtomID newID) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    // In QTInsertChild an ID of 0 asks for a free one, so it is not accepted as a real ID.
    if (newID == 0) return paramErr;
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long node = t.Find(atom);
    if (node <= 0) return invalidAtomErr;
    if (SiblingHas(t, t[node].parent, t[node].type, newID, node)) return duplicateAtomTypeAndIDErr;
    // Overwritten in place: no size changes, so the offsets the caller holds stay valid.
    Put32(reinterpret_cast<UInt8*>(*container) + t[node].offset + kIDField, UInt32(newID));
    return noErr;
  });
}

OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                    short index, long dataSize, void* data, QTAtom* newAtom) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    if (newAtom) *newAtom = 0;
    if (dataSize < 0 || (dataSize > 0 && !data)) return paramErr;
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long parent = t.Find(parentAtom);
    // An atom that holds data cannot take children, but an empty leaf can and becomes a parent.
    if (parent == -1 || t[parent].HoldsData()) return invalidAtomErr;
    if (t[parent].childCount >= kMaxChildren) return paramErr;
    long count = t.CountOfType(parent, atomType);
    // Index 0 and count + 1 both append; 1 to count place the new atom before the present child of
    // that type and index.
    if (index < 0 || index > count + 1) return atomIndexInvalidErr;
    if (id == 0) {
      id = UniqueID(t, parent, atomType);
    } else if (SiblingHas(t, parent, atomType, id, -1)) {
      return duplicateAtomTypeAndIDErr;
    }
    // The end of the parent is after children of all types. With children a, b, a, index 2 of type
    // a goes before the second a, and index 2 of type b goes to the end.
    long pos = t[parent].End();
    if (index >= 1 && index <= count) pos = t[t.ChildByIndex(parent, atomType, index)].offset;
    OSErr err = Splice(container, t, pos, 0, AtomBytes(atomType, id, data, dataSize), parent,
                       parent, t[parent].childCount + 1);
    // The new atom starts where its bytes were spliced in. Atoms that lay at or after this offset
    // have moved up by its size.
    if (err == noErr && newAtom) *newAtom = pos;
    return err;
  });
}

OSErr QTInsertChildren(QTAtomContainer container, QTAtom parentAtom,
                       QTAtomContainer childrenContainer) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    CAtomTable from;
    if (OSErr err = from.Read(childrenContainer)) return err;
    // Copied before the target is read or changed, so both arguments may name the same container.
    CContents children = ContentsOf(from, 0);
    std::vector<std::pair<QTAtomType, QTAtomID>> keys;
    from.ForChildren(0, [&](long c) {
      keys.push_back({from[c].type, from[c].id});
      return true;
    });
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long parent = t.Find(parentAtom);
    if (parent == -1 || t[parent].HoldsData()) return invalidAtomErr;
    if (t[parent].childCount + children.childCount > kMaxChildren) return paramErr;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (SiblingHas(t, parent, keys[i].first, keys[i].second, -1))
        return duplicateAtomTypeAndIDErr;
      // Type and ID pairs must also be distinct within the source, as Read does not check that.
      if (std::find(keys.begin() + long(i) + 1, keys.end(), keys[i]) != keys.end()) {
        return duplicateAtomTypeAndIDErr;
      }
    }
    // The children are appended in their source order, and the source container keeps its own.
    return Splice(container, t, t[parent].End(), 0, children.bytes, parent, parent,
                  t[parent].childCount + children.childCount);
  });
}

OSErr QTRemoveAtom(QTAtomContainer container, QTAtom atom) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long node = t.Find(atom);
    if (node <= 0) return invalidAtomErr;
    long parent = t[node].parent;
    // The atom goes with everything inside it. A parent that loses its last child shrinks to a
    // bare header and may then take data or new children.
    return Splice(container, t, t[node].offset, t[node].size, {}, parent, parent,
                  t[parent].childCount - 1);
  });
}

OSErr QTRemoveChildren(QTAtomContainer container, QTAtom atom) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long node = t.Find(atom);
    if (node == -1) return invalidAtomErr;
    // This also covers a leaf, whose data stay untouched.
    if (t[node].childCount == 0) return noErr;
    return SetContents(container, t, node, {{}, 0});
  });
}

OSErr QTReplaceAtom(QTAtomContainer targetContainer, QTAtom targetAtom,
                    QTAtomContainer replacementContainer, QTAtom replacementAtom) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    CAtomTable from;
    if (OSErr err = from.Read(replacementContainer)) return err;
    long source = from.Find(replacementAtom);
    if (source == -1) return invalidAtomErr;
    // Taken before the target changes, so the replacement may lie in the same container, even
    // inside the target atom.
    CContents contents = ContentsOf(from, source);
    CAtomTable t;
    if (OSErr err = t.Read(targetContainer)) return err;
    long node = t.Find(targetAtom);
    if (node == -1) return invalidAtomErr;
    // Only the contents are replaced; the target atom keeps its type and ID.
    return SetContents(targetContainer, t, node, contents);
  });
}

OSErr QTSwapAtoms(QTAtomContainer container, QTAtom atom1, QTAtom atom2) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long a = t.Find(atom1);
    long b = t.Find(atom2);
    if (a == -1 || b == -1) return invalidAtomErr;
    if (a == b) return noErr;
    // Of two nested atoms, filling the outer one would overwrite the inner one. This also refuses
    // the root, which contains every other atom.
    if (t.Contains(a, b) || t.Contains(b, a)) return paramErr;
    if (t[a].offset > t[b].offset) std::swap(a, b);
    // The later atom first: the earlier one keeps its offset while the later one changes.
    CContents first = ContentsOf(t, a);
    CContents second = ContentsOf(t, b);
    QTAtom earlier = t.AtomOf(a);
    if (OSErr err = SetContents(container, t, b, first)) return err;
    // The first write changed the sizes of the enclosing atoms and perhaps the block's address, so
    // the table is read again. With atoms at 100 and 200, rewriting the one at 200 leaves the
    // other at 100, where its offset still finds it.
    if (OSErr err = t.Read(container)) return err;
    return SetContents(container, t, t.Find(earlier), second);
  });
}

OSErr QTCopyAtom(QTAtomContainer container, QTAtom atom, QTAtomContainer* targetContainer) {
  return Guarded<OSErr>(memFullErr, [&]() -> OSErr {
    if (!targetContainer) return paramErr;
    *targetContainer = nullptr;
    CAtomTable t;
    if (OSErr err = t.Read(container)) return err;
    long node = t.Find(atom);
    if (node == -1) return invalidAtomErr;
    if (node == 0) {
      CContents all = ContentsOf(t, 0);
      // Copying the root duplicates the whole container, including the root's ID.
      return NewContainerWith(all.bytes.data(), long(all.bytes.size()), all.childCount, t[0].id,
                              targetContainer);
    }
    // Any other atom is copied with its header and everything inside it, and becomes the single
    // child of a new root.
    std::vector<UInt8> bytes(t.Bytes() + t[node].offset, t.Bytes() + t[node].End());
    return NewContainerWith(bytes.data(), long(bytes.size()), 1, kRootID, targetContainer);
  });
}
