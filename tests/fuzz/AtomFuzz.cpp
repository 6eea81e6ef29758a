// Atom containers and atom paths: the input is an atom path (a length byte, then the path's
// characters) followed by the bytes of an atom container. The container is walked whole, the path
// is parsed and resolved both ways and read through the atom utilities, then the container is
// changed through the path: a container that was whole before a change must be whole after it,
// and what a change wrote reads back through the same path.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "AtomContainers.h"
#include "AtomPaths.h"
#include "FuzzSupport.h"
#include "MacMemory.h"
#include "QTAtomUtils.h"

namespace {

// The root is walked at depth 0 and a call returns once depth passes 12, so at most thirteen
// levels are visited and deep nesting cannot use up the stack.
constexpr int kMaxDepth = 12;
constexpr long kMaxAtoms = 512;

// Whether the container is whole: the root's children can be walked.
bool IsWhole(QTAtomContainer container) {
  QTAtom child = 0;
  return QTNextChildAnyType(container, kParentAtomIsContainer, 0, &child) == noErr;
}

// Visits the children of parent by type and index and goes into each one found. The counter behind
// visited is shared by the whole recursion, so kMaxAtoms limits the total and not one level; the
// caller sets it to 0 first.
void Walk(QTAtomContainer container, QTAtom parent, int depth, long* visited) {
  if (depth > kMaxDepth) return;
  for (QTAtomType type = QTGetNextChildType(container, parent, 0); type && *visited < kMaxAtoms;
       type = QTGetNextChildType(container, parent, type)) {
    const short count = QTCountChildrenOfType(container, parent, type);
    for (short i = 1; i <= count && *visited < kMaxAtoms; ++i) {
      QTAtomID id = 0;
      const QTAtom atom = QTFindChildByIndex(container, parent, type, i, &id);
      if (!atom) continue;
      ++*visited;
      short index = 0;
      QTFindChildByID(container, parent, type, id, &index);
      QTGetAtomParent(container, atom);
      QTAtomType atomType = 0;
      QTGetAtomTypeAndID(container, atom, &atomType, &id);
      long size = 0;
      Ptr data = nullptr;
      QTLockContainer(container);
      // The pointer leads into the container's own block, so the container stays locked while it
      // is used. Reading the first and last byte touches both ends of the reported range, and
      // volatile keeps the compiler from dropping the reads. Size 0 is left out because data[size
      // - 1] would lie before the data.
      if (QTGetAtomDataPtr(container, atom, &size, &data) == noErr && size > 0) {
        volatile UInt8 first = static_cast<UInt8>(data[0]), last = static_cast<UInt8>(data[size - 1]);
        (void)first;
        (void)last;
      }
      QTUnlockContainer(container);
      char buffer[8];
      long copied = 0;
      QTCopyAtomDataToPtr(container, atom, true, sizeof buffer, buffer, &copied);
      Walk(container, atom, depth + 1, visited);
    }
  }
  // The same children again, in sibling order and with no type given. n ends the loop after 512
  // steps even if the chain never answers 0.
  QTAtom child = 0;
  for (long n = 0; n < kMaxAtoms && QTNextChildAnyType(container, parent, child, &child) == noErr && child; ++n) {
  }
}

void ReadThroughPath(QTAtomContainer container, const std::string& path) {
  const char* p = path.data();
  const long length = static_cast<long>(path.size());
  AtomSpec specs[kAtomPathMaxSegments];
  long count = 0;
  // The specs are used only when the parse succeeds. The utilities below get the raw path in
  // either case, so malformed paths reach them too.
  if (ParseAtomPath(p, length, specs, kAtomPathMaxSegments, &count) == noErr) {
    QTAtom atom = 0;
    long depth = 0;
    ResolveAtomOld(container, specs, count, &atom);
    ResolveAtom(container, specs, count, &depth, &atom);
  }
  Boolean exists = false;
  QTAtomUtils::TestPath(container, p, length, &exists);
  long depth = 0, size = 0, value = 0, children = 0;
  QTAtomUtils::TestPath(container, p, length, &depth);
  QTAtomID id = 0;
  QTAtomUtils::GetID(container, p, length, &id);
  QTAtomUtils::GetSize(container, p, length, &size);
  char buffer[64];
  // GetData takes the buffer's capacity in size, which GetSize was given to fill just before.
  size = sizeof buffer;
  QTAtomUtils::GetData(container, p, length, buffer, &size);
  QTAtomUtils::GetLong(container, p, length, &value);
  OSType osType = 0;
  QTAtomUtils::GetOSType(container, p, length, &osType);
  Str255 text;
  QTAtomUtils::GetString(container, p, length, text);
  QTAtomUtils::CountChildrenOfType(container, p, length, 0, &children);
  Handle types = nullptr;
  QTAtomUtils::GetTypes(container, p, length, &types);
  if (types) DisposeHandle(types);
}

// Each change on a copy of the container; the copy must stay whole.
void ChangeThroughPath(QTAtomContainer container, const std::string& path, uint8_t which) {
  const bool whole = IsWhole(container);
  Handle copy = container;
  // HandToHand puts a new handle in copy. On failure there is no duplicate to change or dispose
  // of, and the container still belongs to the caller.
  if (HandToHand(&copy) != noErr) return;
  const char* p = path.data();
  const long length = static_cast<long>(path.size());
  static const unsigned char kText[] = "\x05Tavln";
  switch (which % 8) {
    case 0:
      // A failed change is accepted, since the path may name nothing; only one that reports
      // success is read back.
      if (QTAtomUtils::SetLong(copy, p, length, 0x12345678) == noErr) {
        long value = 0;
        if (QTAtomUtils::GetLong(copy, p, length, &value) != noErr || value != 0x12345678) abort();
      }
      break;
    case 1:
      if (QTAtomUtils::SetString(copy, p, length, kText) == noErr) {
        Str255 text;
        if (QTAtomUtils::GetString(copy, p, length, text) != noErr || memcmp(text, kText, kText[0] + 1u) != 0)
          abort();
      }
      break;
    case 2: {
      long before = 0, after = 0;
      QTAtomUtils::CountChildrenOfType(copy, p, length, 'fuzz', &before);
      if (QTAtomUtils::InsertLong(copy, p, length, 'fuzz', 0, 0, 7) == noErr &&
          (QTAtomUtils::CountChildrenOfType(copy, p, length, 'fuzz', &after) != noErr || after != before + 1))
        abort();
      break;
    }
    case 3: QTAtomUtils::Insert(copy, p, length, "abc", 3); break;
    // which picks both the case and the flag: 4 and 12 both give 4 here, but only 12 has the bit 8
    // set and passes true.
    case 4: QTAtomUtils::Remove(copy, p, length, (which & 8) != 0); break;
    case 5: QTAtomUtils::SetID(copy, p, length, which); break;
    case 6: QTInsertChildren(copy, kParentAtomIsContainer, container); break;
    case 7: {
      QTAtom first = 0, second = 0;
      QTNextChildAnyType(copy, kParentAtomIsContainer, 0, &first);
      if (first) QTNextChildAnyType(copy, kParentAtomIsContainer, first, &second);
      if (second) QTSwapAtoms(copy, first, second);
      QTAtomContainer part = nullptr;
      if (first && QTCopyAtom(copy, first, &part) == noErr) {
        // The copied atom must be a whole container even if its source was not, which is stricter
        // than the check after the switch.
        if (!IsWhole(part)) abort();
        if (second) QTReplaceAtom(copy, second, part, 0);
        QTDisposeAtomContainer(part);
      }
      break;
    }
  }
  if (whole && !IsWhole(copy)) abort();  // a change broke a whole container
  long visited = 0;
  Walk(copy, kParentAtomIsContainer, 0, &visited);
  DisposeHandle(copy);
}

}  // namespace

// One byte ahead of the path's length byte chooses the change. For 02 04 and twenty more bytes,
// which is 2, the path takes four bytes and the container sixteen. A length beyond the input gives
// a shorter path and an empty container.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  tlfuzz::CInput input(data, size);
  const uint8_t which = input.Byte();
  const std::string path = input.Take(input.Byte());
  QTAtomUtils::IsValidContainerHeader(input.Rest(), static_cast<long>(input.RestSize()));
  QTAtomContainer container = tlfuzz::HandleOf(input.Rest(), input.RestSize());
  if (!container) abort();
  long visited = 0;
  Walk(container, kParentAtomIsContainer, 0, &visited);
  ReadThroughPath(container, path);
  ChangeThroughPath(container, path, which);
  DisposeHandle(container);
  return 0;
}
