// The atom containers of the QuickTime stand-in: the byte layout against hand-built containers,
// QuickTime's insert rules, data and tree operations, locks, memory failures, and damaged
// containers (which answer errors and are never read outside the handle).
#include <functional>

#include "AtomTestSupport.h"
#include "MacOSTesting.h"

using namespace atomtest;

namespace {

// The fixture most tests use, with the byte offset of each atom:
//   32 vide/1 { 52 sptl/1000 = 01 02 03, 75 name/1 = "ab" }, 97 text/1 (empty)
Bytes Fixture() {
  // A header takes 20 bytes and counts in its atom's size. The first atom follows the root's
  // header at 12, so the offsets are 32, 32 + 20 = 52, 52 + 20 + 3 = 75 and 75 + 20 + 2 = 97, and
  // the container ends at 117.
  return ContainerBytes(
      {Parent('vide', 1, {Leaf('sptl', 1000, {1, 2, 3}), Leaf('name', 1, Text("ab"))}),
       Leaf('text', 1)});
}

// Every atom of a container below an atom, depth first, each with its parent.
void Walk(QTAtomContainer c, QTAtom parent, const std::function<void(QTAtom, QTAtom)>& visit) {
  QTAtom child = 0;
  // The last child found is also the place to go on from: 0 asks for the first child and comes
  // back after the last. An error ends the walk without a report.
  while (QTNextChildAnyType(c, parent, child, &child) == noErr && child != 0) {
    visit(parent, child);
    if (QTCountChildrenOfType(c, child, 0) > 0) Walk(c, child, visit);
  }
}

std::vector<std::string> ChildrenOf(QTAtomContainer c, QTAtom parent) {
  std::vector<std::string> names;
  QTAtom child = 0;
  while (QTNextChildAnyType(c, parent, child, &child) == noErr && child != 0) {
    names.push_back(Describe(c, child));
  }
  return names;
}

Bytes DataOf(QTAtomContainer c, QTAtom atom) {
  Handle h = NewHandle(0);
  Bytes b;
  // A failed copy gives no bytes, just like an empty atom, so this helper cannot tell the two
  // apart.
  if (QTCopyAtomDataToHandle(c, atom, h) == noErr) b = BytesOf(h);
  DisposeHandle(h);
  return b;
}

}  // namespace

TEST(AtomContainerLayout, BuiltByTheCallsMatchesTheHandBuiltBytes) {
  CContainer empty;
  EXPECT_EQ(ContainerBytes({}), empty.Contents());

  CContainer c;
  QTAtom vide = 0, sptl = 0, name = 0, text = 0;
  UInt8 three[] = {1, 2, 3};
  char ab[] = "ab";
  // Each insertion lands after the atoms already there, so the offsets handed out earlier still
  // hold at the end. 'name' and 'text' ask for ID 0 and get 1, being the first of their types.
  ASSERT_EQ(noErr, QTInsertChild(c, kParentAtomIsContainer, 'vide', 1, 0, 0, nullptr, &vide));
  ASSERT_EQ(noErr, QTInsertChild(c, vide, 'sptl', 1000, 0, 3, three, &sptl));
  ASSERT_EQ(noErr, QTInsertChild(c, vide, 'name', 0, 0, 2, ab, &name));
  ASSERT_EQ(noErr, QTInsertChild(c, kParentAtomIsContainer, 'text', 0, 0, 0, nullptr, &text));
  EXPECT_EQ(Fixture(), c.Contents());
  // Atoms are the byte offsets of their headers.
  EXPECT_EQ((std::vector<QTAtom>{32, 52, 75, 97}), (std::vector<QTAtom>{vide, sptl, name, text}));

  // And the hand-built bytes read back as the same tree.
  CContainer built(Fixture());
  std::vector<std::string> seen;
  Walk(built, 0, [&](QTAtom parent, QTAtom child) {
    seen.push_back(Describe(built, parent) + ">" + Describe(built, child));
    EXPECT_EQ(parent, QTGetAtomParent(built, child));
  });
  EXPECT_EQ((std::vector<std::string>{"0>vide/1", "vide/1>sptl/1000", "vide/1>name/1", "0>text/1"}),
            seen);
  EXPECT_EQ((Bytes{1, 2, 3}), DataOf(built, 52));
  QTAtomType type = 0;
  QTAtomID id = 0;
  EXPECT_EQ(noErr, QTGetAtomTypeAndID(built, 0, &type, &id));
  EXPECT_EQ(QTAtomType('sean'), type);
  EXPECT_EQ(1, id);
}

TEST(AtomContainerInsert, FollowsQuickTimesRules) {
  CContainer c;
  auto insert = [&](QTAtomType type, QTAtomID id, short index, QTAtom* atom = nullptr) {
    return QTInsertChild(c, 0, type, id, index, 0, nullptr, atom);
  };
  // The children grow from 5 to 5, 6, then to 2, 5, 6 with 'b'/1 behind them. Index 4 is one past
  // the three 'a' atoms, so 9 goes behind 'b'/1 and not next to 6. Index 3 then puts 7 before 6.
  ASSERT_EQ(noErr, insert('a   ', 5, 0));
  ASSERT_EQ(noErr, insert('a   ', 0, 0));  // one more than the largest ID of its type: 6
  ASSERT_EQ(noErr, insert('b   ', 0, 0));  // the first of its type: 1
  ASSERT_EQ(noErr, insert('a   ', 2, 1));  // before the first 'a'
  ASSERT_EQ(noErr, insert('a   ', 9, 4));  // count + 1 appends after every child
  ASSERT_EQ(noErr, insert('a   ', 7, 3));  // before the third 'a'
  EXPECT_EQ((std::vector<std::string>{"a   /2", "a   /5", "a   /7", "a   /6", "b   /1", "a   /9"}),
            ChildrenOf(c, 0));
  EXPECT_EQ(5, QTCountChildrenOfType(c, 0, 'a   '));
  EXPECT_EQ(6, QTCountChildrenOfType(c, 0, 0));
  EXPECT_EQ(QTAtomType('a   '), QTGetNextChildType(c, 0, 0));
  EXPECT_EQ(QTAtomType('b   '), QTGetNextChildType(c, 0, 'a   '));
  // Another 'a' follows 'b', but a type is reported at its first child, so the list of types ends
  // here.
  EXPECT_EQ(0, QTGetNextChildType(c, 0, 'b   '));
  QTAtomID id = 0;
  short index = 0;
  // An index counts from 1 among the children of one type: ID 9 is the sixth child but the fifth
  // 'a'.
  EXPECT_EQ("a   /6", Describe(c, QTFindChildByIndex(c, 0, 'a   ', 4, &id)));
  EXPECT_EQ(6, id);
  EXPECT_EQ("a   /9", Describe(c, QTFindChildByID(c, 0, 'a   ', 9, &index)));
  EXPECT_EQ(5, index);
  EXPECT_EQ(0, QTFindChildByIndex(c, 0, 'a   ', 6, nullptr));
  EXPECT_EQ(0, QTFindChildByID(c, 0, 'b   ', 2, nullptr));

  // Refusals change nothing and give no atom.
  struct Case {
    QTAtomType type;
    QTAtomID id;
    short index;
    OSErr err;
  } refused[] = {
      {'a   ', 5, 0, duplicateAtomTypeAndIDErr},
      {'a   ', 3, 7, atomIndexInvalidErr},  // five of the type: 1 to 6 are allowed
      {'a   ', 3, -1, atomIndexInvalidErr},
      {'c   ', 1, 2, atomIndexInvalidErr},
  };
  Bytes before = c.Contents();
  for (const Case& k : refused) {
    // Starts at 1, so the 0 checked below shows that the refused call cleared it.
    QTAtom atom = 1;
    EXPECT_EQ(k.err, insert(k.type, k.id, k.index, &atom)) << k.id << " at " << k.index;
    EXPECT_EQ(0, atom);
  }
  EXPECT_EQ(before, c.Contents());

  // When the largest ID is taken, the smallest free one is given.
  ASSERT_EQ(noErr, insert('m   ', 0x7FFFFFFF, 0));
  ASSERT_EQ(noErr, insert('m   ', 1, 0));
  QTAtom atom = 0;
  // One more than 0x7FFFFFFF would overflow a signed 32-bit ID. 1 is taken as well, which leaves
  // 2.
  ASSERT_EQ(noErr, insert('m   ', 0, 0, &atom));
  EXPECT_EQ("m   /2", Describe(c, atom));
}

// An atom holds either data or children. The refusals run one after another on the same container,
// and a single comparison after them shows that none changed a byte.
TEST(AtomContainerInsert, KeepsDataAndChildrenApart) {
  CContainer c(Fixture());
  UInt8 byte = 7;
  EXPECT_EQ(invalidAtomErr, QTInsertChild(c, 52, 'kid ', 1, 0, 0, nullptr, nullptr));  // holds data
  EXPECT_EQ(cannotBeLeafAtomErr, QTSetAtomData(c, 32, 1, &byte));  // has children
  EXPECT_EQ(cannotBeLeafAtomErr, QTSetAtomData(c, 0, 1, &byte));   // the root
  long size = 0;
  Ptr data = nullptr;
  EXPECT_EQ(notLeafAtomErr, QTGetAtomDataPtr(c, 32, &size, &data));
  EXPECT_EQ(invalidAtomErr,
            QTInsertChild(c, 53, 'kid ', 1, 0, 0, nullptr, nullptr));  // no atom there
  EXPECT_EQ(Fixture(), c.Contents());
  // An empty atom can take either.
  EXPECT_EQ(noErr, QTInsertChild(c, 97, 'kid ', 1, 0, 1, &byte, nullptr));
  EXPECT_EQ(ContainerBytes(
                {Parent('vide', 1, {Leaf('sptl', 1000, {1, 2, 3}), Leaf('name', 1, Text("ab"))}),
                 Parent('text', 1, {Leaf('kid ', 1, {7})})}),
            c.Contents());
}

TEST(AtomContainerData, SetsAndCopiesData) {
  CContainer c(Fixture());
  // Data taken from inside the container itself, growing an atom that has atoms after it.
  long size = 0;
  Ptr name = nullptr;
  ASSERT_EQ(noErr, QTLockContainer(c));
  ASSERT_EQ(noErr, QTGetAtomDataPtr(c, 75, &size, &name));
  ASSERT_EQ(noErr, QTUnlockContainer(c));
  EXPECT_EQ(2, size);
  // The source lies in the block being changed. 'sptl' goes from 3 bytes to 2, so 'name', which
  // holds the source bytes, slides from 75 to 74. Closing the gap first and then copying from the
  // old address would read the wrong bytes.
  ASSERT_EQ(noErr, QTSetAtomData(c, 52, size, name));
  EXPECT_EQ(ContainerBytes(
                {Parent('vide', 1, {Leaf('sptl', 1000, Text("ab")), Leaf('name', 1, Text("ab"))}),
                 Leaf('text', 1)}),
            c.Contents());
  Bytes big(300, 0x5A);
  ASSERT_EQ(noErr, QTSetAtomData(c, 52, long(big.size()), big.data()));
  EXPECT_EQ(big, DataOf(c, 52));
  // 'name' now starts at 52 + 20 + 300 = 372, so it is looked up again instead of reached by an
  // old offset.
  EXPECT_EQ(Text("ab"), DataOf(c, QTFindChildByIndex(c, 32, 'name', 1, nullptr)));  // moved by 299
  ASSERT_EQ(noErr, QTSetAtomData(c, 52, 0, nullptr));
  EXPECT_EQ(ContainerBytes({Parent('vide', 1, {Leaf('sptl', 1000), Leaf('name', 1, Text("ab"))}),
                            Leaf('text', 1)}),
            c.Contents());

  // Copies to a buffer: at most its size; shorter data only when allowed.
  CContainer f(Fixture());
  UInt8 buffer[8] = {};
  long copied = -1;
  // A buffer shorter than the data gets the first 2 of the 3 bytes without an error. One longer
  // than the data needs the flag: with it 3 bytes are copied, without it the call answers
  // paramErr.
  EXPECT_EQ(noErr, QTCopyAtomDataToPtr(f, 52, false, 2, buffer, &copied));
  EXPECT_EQ(2, copied);
  EXPECT_EQ(noErr, QTCopyAtomDataToPtr(f, 52, true, 8, buffer, &copied));
  EXPECT_EQ(3, copied);
  EXPECT_EQ(0, std::memcmp(buffer, "\1\2\3", 3));
  EXPECT_EQ(paramErr, QTCopyAtomDataToPtr(f, 52, false, 8, buffer, &copied));
  EXPECT_EQ(notLeafAtomErr, QTCopyAtomDataToPtr(f, 32, true, 8, buffer, &copied));
  EXPECT_EQ(0, copied);
}

TEST(AtomContainerTree, RemovesCopiesReplacesAndSwaps) {
  const Atom vide = Parent('vide', 1, {Leaf('sptl', 1000, {1, 2, 3}), Leaf('name', 1, Text("ab"))});
  const Atom text = Leaf('text', 1);
  {
    CContainer c(Fixture());
    ASSERT_EQ(noErr, QTRemoveAtom(c, 52));
    EXPECT_EQ(ContainerBytes({Parent('vide', 1, {Leaf('name', 1, Text("ab"))}), text}),
              c.Contents());
    ASSERT_EQ(noErr, QTRemoveChildren(c, 32));
    EXPECT_EQ(ContainerBytes({Leaf('vide', 1), text}), c.Contents());
    EXPECT_EQ(invalidAtomErr, QTRemoveAtom(c, 0));
    ASSERT_EQ(noErr, QTRemoveChildren(c, 0));
    EXPECT_EQ(ContainerBytes({}), c.Contents());
  }
  {
    CContainer c(Fixture());
    QTAtomContainer copy = nullptr;
    // The copy is a container whose root holds 'vide', again at offset 32, and the replacement
    // below relies on that. Copying atom 0 gives the whole tree with no extra level.
    ASSERT_EQ(noErr, QTCopyAtom(c, 32, &copy));
    EXPECT_EQ(ContainerBytes({vide}), BytesOf(copy));
    QTAtomContainer all = nullptr;
    ASSERT_EQ(noErr, QTCopyAtom(c, 0, &all));
    EXPECT_EQ(Fixture(), BytesOf(all));

    // The copy's children go under 'text'; a second time they would duplicate 'vide'/1.
    ASSERT_EQ(noErr, QTInsertChildren(c, 97, copy));
    EXPECT_EQ(ContainerBytes({vide, Parent('text', 1, {vide})}), c.Contents());
    Bytes before = c.Contents();
    EXPECT_EQ(duplicateAtomTypeAndIDErr, QTInsertChildren(c, 97, copy));
    EXPECT_EQ(before, c.Contents());

    // 'sptl' keeps its type and ID and takes the contents of the copy's 'vide'.
    ASSERT_EQ(noErr, QTReplaceAtom(c, 52, copy, 32));
    EXPECT_EQ(
        ContainerBytes(
            {Parent('vide', 1, {Parent('sptl', 1000, vide.children), Leaf('name', 1, Text("ab"))}),
             Parent('text', 1, {vide})}),
        c.Contents());
    QTDisposeAtomContainer(copy);
    QTDisposeAtomContainer(all);
  }
  {
    CContainer c(Fixture());
    // A swap exchanges contents and leaves types and IDs in place. The 3 bytes move from 'sptl' to
    // 'text', whose header slides from 97 to 94, so it is looked up before each later swap.
    ASSERT_EQ(noErr, QTSwapAtoms(c, 97, 52));
    EXPECT_EQ(ContainerBytes({Parent('vide', 1, {Leaf('sptl', 1000), Leaf('name', 1, Text("ab"))}),
                              Leaf('text', 1, {1, 2, 3})}),
              c.Contents());
    ASSERT_EQ(noErr, QTSwapAtoms(c, 32, QTFindChildByIndex(c, 0, 'text', 1, nullptr)));
    EXPECT_EQ(
        ContainerBytes({Leaf('vide', 1, {1, 2, 3}),
                        Parent('text', 1, {Leaf('sptl', 1000), Leaf('name', 1, Text("ab"))})}),
        c.Contents());
    Bytes before = c.Contents();
    EXPECT_EQ(paramErr, QTSwapAtoms(c, QTFindChildByIndex(c, 0, 'text', 1, nullptr), 0));
    EXPECT_EQ(before, c.Contents());
  }
}

TEST(AtomContainerTree, SetsIDsWithinTheSiblingsRules) {
  CContainer c(Fixture());
  EXPECT_EQ(noErr, QTSetAtomID(c, 32, 1));  // its own ID is no duplicate
  // Index 0 adds the new 'sptl' after 'name', so 'sptl'/1000 stays at 52 and the two siblings
  // differ in ID alone.
  ASSERT_EQ(noErr, QTInsertChild(c, 32, 'sptl', 5, 0, 0, nullptr, nullptr));
  EXPECT_EQ(duplicateAtomTypeAndIDErr, QTSetAtomID(c, 52, 5));
  EXPECT_EQ(paramErr, QTSetAtomID(c, 52, 0));
  EXPECT_EQ(invalidAtomErr, QTSetAtomID(c, 0, 9));
  ASSERT_EQ(noErr, QTSetAtomID(c, 52, 0x01020304));
  EXPECT_EQ("sptl/16909060", Describe(c, 52));
  // The ID sits 8 bytes into the header, high byte first: 0x01020304 is 16909060.
  EXPECT_EQ(0, std::memcmp(*c + 52 + 8, "\1\2\3\4", 4));
}

TEST(AtomContainerLocks, NestAndKeepTheCallersLock) {
  CContainer c(Fixture());
  auto locked = [&] { return (HGetState(c) & kHandleLockedMask) != 0; };
  ASSERT_EQ(noErr, QTLockContainer(c));
  ASSERT_EQ(noErr, QTLockContainer(c));
  ASSERT_EQ(noErr, QTUnlockContainer(c));
  EXPECT_TRUE(locked());
  ASSERT_EQ(noErr, QTUnlockContainer(c));
  EXPECT_FALSE(locked());
  // A handle the caller locked first must stay locked after a matched pair of container calls. If
  // the last unlock simply cleared the bit, the block could move under the caller's pointers.
  HLock(c);
  ASSERT_EQ(noErr, QTLockContainer(c));
  ASSERT_EQ(noErr, QTUnlockContainer(c));
  EXPECT_TRUE(locked());
  HUnlock(c);
}

TEST(AtomContainerMemory, AFailedAllocationChangesNothing) {
  long handles = TLMem_LiveHandles();
  QTAtomContainer none = reinterpret_cast<QTAtomContainer>(1);
  // 1 makes the next allocation fail, so it is set again before each call under test. 0 cancels
  // it.
  TLMem_FailAllocation(1);
  EXPECT_EQ(memFullErr, QTNewAtomContainer(&none));
  EXPECT_EQ(nullptr, none);
  {
    CContainer c(Fixture());
    UInt8 byte = 1;
    QTAtom atom = 1;
    TLMem_FailAllocation(1);
    EXPECT_EQ(memFullErr, QTInsertChild(c, 0, 'new ', 0, 0, 1, &byte, &atom));
    EXPECT_EQ(0, atom);
    TLMem_FailAllocation(1);
    // Four bytes in place of three need a larger block, and that is where the failure strikes. The
    // address of atom serves just as a readable source.
    EXPECT_EQ(memFullErr, QTSetAtomData(c, 52, 4, &atom));
    TLMem_FailAllocation(0);
    EXPECT_EQ(Fixture(), c.Contents());
    QTAtomContainer copy = nullptr;
    TLMem_FailAllocation(1);
    EXPECT_EQ(memFullErr, QTCopyAtom(c, 32, &copy));
    EXPECT_EQ(nullptr, copy);
  }
  TLMem_FailAllocation(0);
  // The count was taken before the first call and c is gone by now, so a handle left behind by a
  // failed call would show here.
  EXPECT_EQ(handles, TLMem_LiveHandles());
}

// ---- damaged containers ----

namespace {

// Every call on a container that is not one: refused, and the bytes left alone.
void ExpectRefused(QTAtomContainer c, const std::string& what) {
  SCOPED_TRACE(what);
  Bytes before = BytesOf(c);
  QTAtom atom = 1;
  UInt8 buffer[8] = {};
  long size = 0;
  // The counting and finding calls return no error code, so their refusal is a 0. The bytes are
  // compared at the end because several of the calls below would change a sound container.
  EXPECT_EQ(0, QTCountChildrenOfType(c, 0, 0));
  EXPECT_EQ(0, QTFindChildByIndex(c, 0, 'vide', 1, nullptr));
  EXPECT_EQ(0, QTFindChildByID(c, 0, 'vide', 1, nullptr));
  EXPECT_EQ(0, QTGetNextChildType(c, 0, 0));
  EXPECT_EQ(invalidAtomContainerErr, QTNextChildAnyType(c, 0, 0, &atom));
  EXPECT_EQ(0, atom);
  EXPECT_EQ(invalidAtomContainerErr, QTInsertChild(c, 0, 'new ', 0, 0, 0, nullptr, nullptr));
  EXPECT_EQ(invalidAtomContainerErr, QTCopyAtomDataToPtr(c, 52, true, 8, buffer, &size));
  EXPECT_EQ(invalidAtomContainerErr, QTSetAtomData(c, 52, 1, buffer));
  EXPECT_EQ(invalidAtomContainerErr, QTRemoveChildren(c, 0));
  EXPECT_EQ(invalidAtomContainerErr, QTLockContainer(c));
  QTAtomContainer copy = nullptr;
  EXPECT_EQ(invalidAtomContainerErr, QTCopyAtom(c, 0, &copy));
  EXPECT_EQ(before, BytesOf(c));
}

// Writes the high byte first, as the container stores its numbers: 105 goes in as 00 00 00 69. The
// caller must keep all four bytes inside b, since the index is not checked.
void Patch32(Bytes& b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = UInt8(v >> (24 - 8 * i));
}
void Patch16(Bytes& b, size_t at, UInt16 v) {
  b[at] = UInt8(v >> 8);
  b[at + 1] = UInt8(v);
}

// What a sound header says: where it starts, its size with data and children included, and its
// number of children. The root's 105 is 20 + 65 + 20, and the 65 of 'vide' is 20 + 23 + 22. The
// table below must follow any change to Fixture().
struct CHeader {
  size_t offset;
  UInt32 size;
  UInt16 count;
};
// The root (12) and every atom of the fixture.
const std::vector<CHeader> kFixtureHeaders = {
    {12, 105, 2}, {32, 65, 2}, {52, 23, 0}, {75, 22, 0}, {97, 20, 0}};

}  // namespace

TEST(AtomContainerDamage, NullAndForeignHandlesAreRefused) {
  ExpectRefused(nullptr, "null handle");
  Handle empty = NewEmptyHandle();
  ExpectRefused(empty, "empty handle");
  DisposeHandle(empty);
  Bytes wrongRoot = Fixture();
  // Byte 16 is the first letter of the root's type, 4 bytes into the header at 12: 'sean' becomes
  // 'Sean'.
  wrongRoot[16] = 'S';
  CContainer c(wrongRoot);
  ExpectRefused(c, "root type");
  EXPECT_EQ(invalidAtomContainerErr, QTDisposeAtomContainer(nullptr));
}

TEST(AtomContainerDamage, EveryTruncationIsRefused) {
  const Bytes whole = Fixture();
  for (size_t length = 0; length < whole.size(); ++length) {
    Bytes cut(whole.begin(), whole.begin() + long(length));
    CContainer c(cut);
    ExpectRefused(c, "cut at " + std::to_string(length));
    if (length >= 32) {
      // The root's size mended to fit: the damage is inside.
      Patch32(cut, 12, UInt32(length - 12));
      // Cut at 97, the root's size becomes 85, which fits 'vide' exactly, yet the root still
      // counts two children. The count must therefore be checked against the atoms found.
      CContainer inner(cut);
      ExpectRefused(inner, "cut at " + std::to_string(length) + ", root mended");
    }
  }
}

TEST(AtomContainerDamage, FlippedSizesAndCountsAreRefused) {
  for (const CHeader& h : kFixtureHeaders) {
    // 0 and 19 are smaller than a header, one less or one more disagrees with the contents, and
    // the last three run past the end or turn negative as signed 32-bit numbers.
    for (UInt32 size : {0u, 19u, h.size - 1, h.size + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
      Bytes b = Fixture();
      Patch32(b, h.offset, size);
      CContainer c(b);
      ExpectRefused(c, "size " + std::to_string(size) + " at " + std::to_string(h.offset));
    }
    std::vector<UInt16> counts = {UInt16(h.count + 1), 0xFFFF};
    // A count of 0 on an atom below the root would turn its children into plain data and leave a
    // valid container: 'vide' would hold 45 bytes. So the lower count is tried just where at least
    // one child remains.
    if (h.count >= 2) counts.push_back(UInt16(h.count - 1));
    if (h.offset == 12) counts.push_back(0);  // the root never holds data
    for (UInt16 count : counts) {
      Bytes b = Fixture();
      Patch16(b, h.offset + 14, count);
      CContainer c(b);
      ExpectRefused(c, "count " + std::to_string(count) + " at " + std::to_string(h.offset));
    }
  }
}

TEST(AtomContainerDamage, AnyFlippedByteIsEitherRefusedOrConsistent) {
  // Under the sanitizers this proves that no call reads or writes outside the handle, whatever
  // the bytes say; an accepted container stays acceptable through every change.
  const Bytes whole = Fixture();
  for (size_t at = 0; at < whole.size(); ++at) {
    for (UInt8 mask : {UInt8(0x01), UInt8(0x80), UInt8(0xFF)}) {
      Bytes b = whole;
      b[at] ^= mask;
      CContainer c(b);
      QTAtom first = 0;
      // This call decides the case. Changing a data byte, such as the one at 72, leaves a sound
      // container. If the container is refused here, the other calls must refuse it too.
      if (QTNextChildAnyType(c, 0, 0, &first) != noErr) {
        ExpectRefused(c, "byte " + std::to_string(at));
        continue;
      }
      std::vector<QTAtom> atoms;
      Walk(c, 0, [&](QTAtom, QTAtom child) { atoms.push_back(child); });
      for (QTAtom atom : atoms) {
        UInt8 buffer[64];
        long size = 0;
        Ptr data = nullptr;
        // The answers of these reads are ignored, since an atom with children rightly refuses the
        // data calls. What matters is which memory they touch.
        QTCopyAtomDataToPtr(c, atom, true, sizeof buffer, buffer, &size);
        QTGetAtomDataPtr(c, atom, &size, &data);
        QTCountChildrenOfType(c, atom, 0);
        QTGetNextChildType(c, atom, 0);
      }
      UInt8 four[4] = {9, 9, 9, 9};
      // The changes may be refused, for example when the last atom holds data. An insertion there
      // lands behind the first atom's header, so the offset in atoms.front() still holds for the
      // next call.
      QTInsertChild(c, atoms.empty() ? 0 : atoms.back(), 'new ', 0, 0, 4, four, nullptr);
      if (!atoms.empty()) QTSetAtomData(c, atoms.front(), 4, four);
      if (atoms.size() > 1) QTRemoveAtom(c, QTFindChildByIndex(c, 0, 0, 1, nullptr));
      QTAtom next = 0;
      // Whether the changes were made or refused, the container must still be accepted.
      EXPECT_EQ(noErr, QTNextChildAnyType(c, 0, 0, &next)) << "byte " << at;
    }
  }
}
