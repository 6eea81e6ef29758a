// The atom-container utilities on the container stand-in: numbers and strings in their stored
// form, inserting by a path that names the new atom, removing, listing types, testing paths, and
// the container header test.
#include "AtomTestSupport.h"
#include "QTAtomUtils.h"

using namespace atomtest;

namespace {

// Returns the bytes stored at a path. The size passed in is the buffer's capacity and comes back
// as the number of bytes copied, so data beyond 512 bytes would be cut. A failed read and an empty
// atom both give an empty vector, so a test that expects no bytes must check the error separately.
Bytes DataAt(QTAtomContainer c, const char* path) {
  UInt8 buffer[512];
  long size = sizeof buffer;
  if (QTAtomUtils::GetData(c, path, buffer, &size) != noErr) return {};
  return Bytes(buffer, buffer + size);
}

std::string PString(ConstStr255Param s) {
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The caller must keep the text to 255 characters: the length goes into one byte, and Str255 has
// room for no more than 255 after it.
void ToPString(const std::string& s, Str255 out) {
  out[0] = UInt8(s.size());
  std::memcpy(out + 1, s.data(), s.size());
}

//   vide/1 { sptl/1000 = 01 02 03, name/1 = "ab" }, text/1 (empty)
Bytes Fixture() {
  return ContainerBytes(
      {Parent('vide', 1, {Leaf('sptl', 1000, {1, 2, 3}), Leaf('name', 1, Text("ab"))}),
       Leaf('text', 1)});
}

}  // namespace

TEST(AtomUtilsNumbers, AreFourBytesBigEndian) {
  CContainer c;
  // The parent has to exist before the two inserts below can name it; it is made without data
  // because an atom holds either data or children.
  ASSERT_EQ(noErr, QTAtomUtils::Insert(c, "/TLDI?1", nullptr, 0));
  ASSERT_EQ(noErr, QTAtomUtils::InsertLong(c, "/TLDI:1/", 'PLAC', 1, 1, 0x01020304));
  ASSERT_EQ(noErr, QTAtomUtils::InsertOSType(c, "/TLDI:1/", 'CODE', 1, 1, 'mp4v'));
  EXPECT_EQ((Bytes{1, 2, 3, 4}), DataAt(c, "/TLDI:1/PLAC:1"));
  EXPECT_EQ(Text("mp4v"), DataAt(c, "/TLDI:1/CODE?1"));
  ASSERT_EQ(noErr, QTAtomUtils::SetLong(c, "/TLDI:1/PLAC:1", -2));
  // -2 is FF FF FF FE in two's complement, so the sign survives the trip through the four stored
  // bytes.
  EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFE}), DataAt(c, "/TLDI:1/PLAC:1"));
  long value = 0;
  EXPECT_EQ(noErr, QTAtomUtils::GetLong(c, "/TLDI:1/PLAC:1", &value));
  EXPECT_EQ(-2, value);
  ASSERT_EQ(noErr, QTAtomUtils::SetOSType(c, "/TLDI:1/CODE:1", 'avc1'));
  OSType code = 0;
  EXPECT_EQ(noErr, QTAtomUtils::GetOSType(c, "/TLDI:1/CODE:1", &code));
  EXPECT_EQ(OSType('avc1'), code);

  // Shorter data fill the top bytes; longer data give their first four.
  struct Case {
    Bytes data;
    UInt32 value;
  } cases[] = {{{0x12, 0x34}, 0x12340000}, {{1, 2, 3, 4, 5, 6}, 0x01020304}, {{}, 0}};
  for (const Case& k : cases) {
    ASSERT_EQ(noErr, QTAtomUtils::SetData(c, "/TLDI:1/PLAC:1", k.data.data(), long(k.data.size())));
    // Reset to 99 on each pass, so that the 0 expected from empty data must have been written by
    // GetLong and is not left over.
    value = 99;
    EXPECT_EQ(noErr, QTAtomUtils::GetLong(c, "/TLDI:1/PLAC:1", &value));
    // Compared as 32 bits, since long may be wider and a stored value with its top bit set would
    // then be sign-extended.
    EXPECT_EQ(k.value, UInt32(value));
  }
  // A missing atom or a malformed path leaves 0.
  for (const char* path : {"/TLDI:1/PLAC:2", "TLDI:1"}) {
    value = 99;
    code = 99;
    EXPECT_EQ(paramErr, QTAtomUtils::GetLong(c, path, &value)) << path;
    EXPECT_EQ(paramErr, QTAtomUtils::GetOSType(c, path, &code)) << path;
    EXPECT_EQ(0, value);
    EXPECT_EQ(0u, code);
  }
}

TEST(AtomUtilsStrings, ReadStoredCharactersAndPascalStrings) {
  const std::string forty(40, 'p'), max(255, 'm');
  Bytes pascal40 = {40};
  pascal40.insert(pascal40.end(), forty.begin(), forty.end());
  Bytes pascal255 = {255};
  pascal255.insert(pascal255.end(), max.begin(), max.end());
  // The expected strings follow one rule: trailing zeros do not count, and the first byte is
  // dropped only if it equals the number of characters after it. So 3 'a' 'b' 'c' 0 gives "abc",
  // while 2 'a' 'b' 'c' keeps its 2 because three characters follow. What remains is cut to the
  // 255 that a Str255 can hold.
  struct Case {
    Bytes data;
    std::string expected;
  } cases[] = {
      {{3, 'a', 'b', 'c'}, "abc"},
      {Text("abc"), "abc"},
      {{'a', 'b', 'c', 0, 0}, "abc"},
      {{3, 'a', 'b', 'c', 0}, "abc"},
      {{}, ""},
      {{0, 0, 0}, ""},
      {{2, 'a', 'b', 'c'}, "\2abc"},
      {pascal40, forty},   // a stored Pascal string of any length loses its length byte
      {pascal255, max},
      {Bytes(256, 'x'), std::string(255, 'x')},
      {Bytes(300, 'y'), std::string(255, 'y')},
      {Text(("!" + std::string(33, 'z')).c_str()), std::string(33, 'z')},  // '!' counts the 33 others
  };
  CContainer c;
  QTAtom atom = 0;
  ASSERT_EQ(noErr, QTAtomUtils::Insert(c, kParentAtomIsContainer, 'name', 1, 1, &atom));
  for (const Case& k : cases) {
    ASSERT_EQ(noErr, QTAtomUtils::SetData(c, atom, k.data.data(), long(k.data.size())));
    // Starts with a length of 5, so the cases that expect an empty string fail unless GetString
    // sets the length byte itself.
    Str255 s = {5, 'j', 'u', 'n', 'k', '!'};
    EXPECT_EQ(noErr, QTAtomUtils::GetString(c, atom, s));
    EXPECT_EQ(k.expected, PString(s)) << k.data.size() << " bytes";
  }

  // What SetString and InsertString store reads back as it was.
  for (const std::string& text : {std::string("EventMethod"), std::string("A") + std::string(80, 'q'), max}) {
    Str255 in, out;
    ToPString(text, in);
    ASSERT_EQ(noErr, QTAtomUtils::SetString(c, "/name:1", in));
    // The stored form is the characters alone, without the length byte of the Pascal string passed
    // in.
    EXPECT_EQ(Bytes(text.begin(), text.end()), DataAt(c, "/name:1"));
    EXPECT_EQ(noErr, QTAtomUtils::GetString(c, "/name:1", out));
    EXPECT_EQ(text, PString(out));
    QTAtom category = 0;
    // ID 0 and index 0 leave the choice to QuickTime, so each pass can add another 'ackt' without
    // a duplicate ID. The new atom is then read through the returned reference, not through a
    // path.
    ASSERT_EQ(noErr,
              QTAtomUtils::InsertString(c, kParentAtomIsContainer, 'ackt', 0, 0, in, &category));
    EXPECT_EQ(noErr, QTAtomUtils::GetString(c, category, out));
    EXPECT_EQ(text, PString(out));
  }
  Str255 s = {3, 'o', 'l', 'd'};
  EXPECT_EQ(paramErr, QTAtomUtils::GetString(c, "/name:2", s));
  EXPECT_EQ(0, s[0]);
}

TEST(AtomUtilsInsert, ByAPathNamingTheNewAtom) {
  CContainer c;
  UInt8 v[4] = {0, 0, 0, 7};
  ASSERT_EQ(noErr, QTAtomUtils::Insert(c, "/TLDI?1", nullptr, 0));
  ASSERT_EQ(noErr, QTAtomUtils::Insert(c, "/TLDI:1/PART?16", v, 4));
  ASSERT_EQ(noErr, QTAtomUtils::Insert(c, "/TLDI:1/PLAC:1", v, 4));  // index 1, a new ID
  // Index 1 puts the new atom ahead of PART 16, which moves to index 2. Only two bytes of v are
  // passed, hence the data 0 0 in the expected container.
  ASSERT_EQ(noErr, QTAtomUtils::Insert(c, "/TLDI:1/PART:1?17", v, 2));
  EXPECT_EQ(ContainerBytes({Parent('TLDI', 1,
                                   {Leaf('PART', 17, {0, 0}), Leaf('PART', 16, {0, 0, 0, 7}),
                                    Leaf('PLAC', 1, {0, 0, 0, 7})})}),
            c.Contents());

  // Taken before the refused inserts, so that the comparison after the loop shows that none of
  // them changed a byte.
  const Bytes before = c.Contents();
  struct Case {
    const char* path;
    long err;
  } refused[] = {
      {"/TLDI:1/PART?16", duplicateAtomTypeAndIDErr},  // QuickTime's error, unchanged
      {"/TLDI:2/PLAC:1", atomIndexInvalidErr},         // the parent by the strict walk
      {"/TLDI?1:2/PLAC:1", atomIndexInvalidErr},
      {"/TLDI:1?2/PLAC:1", invalidAtomErr},
      {"/TLDI:1/PLAC:3", atomIndexInvalidErr},
      {"/TLDI:1/PLAC:70000", paramErr},  // no 16-bit index
      {"", paramErr},
      {"/", paramErr},
      {"TLDI:1", paramErr},
  };
  for (const Case& k : refused) {
    EXPECT_EQ(k.err, QTAtomUtils::Insert(c, k.path, v, 4)) << k.path;
  }
  EXPECT_EQ(before, c.Contents());

  // The other forms name the parent.
  QTAtom atom = 5;
  // The 1 after the type is the ID and the 0 after it the index. TLDI 1 already exists, so the
  // insert is refused and the returned atom is set to 0 in place of the 5.
  EXPECT_EQ(duplicateAtomTypeAndIDErr,
            QTAtomUtils::InsertLong(c, kParentAtomIsContainer, 'TLDI', 1, 0, 1, &atom));
  EXPECT_EQ(0, atom);
  // A missing parent gives paramErr here, whereas Insert above reports which part of the parent's
  // path did not match.
  EXPECT_EQ(paramErr, QTAtomUtils::InsertLong(c, "/TLDI:1/nope:1", 'EVTS', 1, 1, 1));
  ASSERT_EQ(noErr, QTAtomUtils::InsertLong(c, "/TLDI:1", 'EVTS', 1, 1, 0x0A0B0C0D));
  EXPECT_EQ((Bytes{10, 11, 12, 13}), DataAt(c, "/TLDI:1/EVTS?1"));
}

TEST(AtomUtilsRemove, ChildrenOrTheAtom) {
  CContainer c(Fixture());
  EXPECT_EQ(paramErr, QTAtomUtils::Remove(c, "/vide:2", false));
  EXPECT_EQ(Fixture(), c.Contents());
  // With true only the children go: vide 1 stays as an empty atom, and the next call, with false,
  // takes the atom itself.
  ASSERT_EQ(noErr, QTAtomUtils::Remove(c, "/vide:1", true));
  EXPECT_EQ(ContainerBytes({Leaf('vide', 1), Leaf('text', 1)}), c.Contents());
  ASSERT_EQ(noErr, QTAtomUtils::Remove(c, "/vide:1", false));
  EXPECT_EQ(ContainerBytes({Leaf('text', 1)}), c.Contents());
  // The path "/" is the root, so this empties the container but leaves its header and the 'sean'
  // atom.
  ASSERT_EQ(noErr, QTAtomUtils::Remove(c, "/", true));
  EXPECT_EQ(ContainerBytes({}), c.Contents());
}

TEST(AtomUtilsTypes, ListsEachChildTypeOnce) {
  CContainer c(ContainerBytes(
      {Leaf('a   ', 1), Leaf('b   ', 1), Leaf('a   ', 2), Parent('c   ', 1, {}), Leaf('a   ', 3)}));
  // A null handle makes GetTypes allocate the list; the test then owns it and disposes of it
  // below.
  Handle list = nullptr;
  ASSERT_EQ(noErr, QTAtomUtils::GetTypes(c, "/", &list));
  ASSERT_NE(nullptr, list);
  // Three records of 8 bytes, a type and a count each, in the order in which the types first
  // appear, although the 'a   ' atoms are not adjacent.
  ASSERT_EQ(24, GetHandleSize(list));
  const ChildrenTypeInfo* info = reinterpret_cast<const ChildrenTypeInfo*>(*list);
  EXPECT_EQ(UInt32('a   '), info[0].type);
  EXPECT_EQ(3, info[0].count);
  EXPECT_EQ(UInt32('b   '), info[1].type);
  EXPECT_EQ(1, info[1].count);
  EXPECT_EQ(UInt32('c   '), info[2].type);
  EXPECT_EQ(1, info[2].count);
  // The same handle is reused: empty for an atom without children, emptied on an error.
  Handle same = list;
  ASSERT_EQ(noErr, QTAtomUtils::GetTypes(c, "/c   :1", &list));
  EXPECT_EQ(same, list);
  EXPECT_EQ(0, GetHandleSize(list));
  // Fills the list again, so that the failing call after it has something to empty.
  ASSERT_EQ(noErr, QTAtomUtils::GetTypes(c, "/", &list));
  EXPECT_EQ(paramErr, QTAtomUtils::GetTypes(c, "/d   :1", &list));
  EXPECT_EQ(0, GetHandleSize(list));
  DisposeHandle(list);

  long count = -1;
  EXPECT_EQ(noErr, QTAtomUtils::CountChildrenOfType(c, "/", 'a   ', &count));
  EXPECT_EQ(3, count);
  EXPECT_EQ(paramErr, QTAtomUtils::CountChildrenOfType(c, "/x   :1", 'a   ', &count));
  EXPECT_EQ(0, count);
}

TEST(AtomUtilsPaths, TestSizesAndIDs) {
  CContainer c(Fixture());
  EXPECT_TRUE(QTAtomUtils::TestPath(c, "/vide:1/name?1"));
  EXPECT_TRUE(QTAtomUtils::TestPath(c, ""));
  EXPECT_FALSE(QTAtomUtils::TestPath(c, "/vide:1/name?2"));
  EXPECT_FALSE(QTAtomUtils::TestPath(c, "vide:1"));
  EXPECT_FALSE(QTAtomUtils::TestPath(nullptr, "/vide:1"));
  Boolean exists = true;
  EXPECT_EQ(paramErr, QTAtomUtils::TestPath(c, "/vide:1/name:2", &exists));
  EXPECT_FALSE(exists);
  // The length form of the call: 14 is the whole of "/vide:1/name:1".
  EXPECT_EQ(noErr, QTAtomUtils::TestPath(c, "/vide:1/name:1", 14, &exists));
  EXPECT_TRUE(exists);
  long depth = -1;
  // The depth counts the segments that matched in full: vide:1 did, but the name at index 1 has ID
  // 1, not 2, so it stays at 1.
  EXPECT_EQ(invalidAtomErr, QTAtomUtils::TestPath(c, "/vide:1/name:1?2", &depth));
  EXPECT_EQ(1, depth);
  EXPECT_EQ(noErr, QTAtomUtils::TestPath(c, "/vide:1/name:1?1", &depth));
  EXPECT_EQ(2, depth);

  long size = -1;
  EXPECT_EQ(noErr, QTAtomUtils::GetSize(c, "/vide:1/sptl:1", &size));
  EXPECT_EQ(3, size);
  EXPECT_EQ(notLeafAtomErr, QTAtomUtils::GetSize(c, "/vide:1", &size));
  EXPECT_EQ(0, size);
  EXPECT_FALSE(HGetState(c) & kHandleLockedMask);  // unlocked again

  UInt8 buffer[8] = {};
  // A buffer smaller than the atom is no error: the three bytes are cut to two and the size
  // reports what was copied.
  size = 2;
  EXPECT_EQ(noErr, QTAtomUtils::GetData(c, "/vide:1/sptl:1", buffer, &size));
  EXPECT_EQ(2, size);
  size = 8;
  EXPECT_EQ(noErr, QTAtomUtils::GetData(c, "/vide:1/sptl:1", buffer, &size));
  EXPECT_EQ(3, size);
  EXPECT_EQ(0, std::memcmp(buffer, "\1\2\3", 3));

  QTAtomID id = 0;
  EXPECT_EQ(noErr, QTAtomUtils::GetID(c, "/vide:1/sptl:1", &id));
  EXPECT_EQ(1000, id);
  EXPECT_EQ(noErr, QTAtomUtils::SetID(c, "/vide:1/sptl:1", 2000));
  EXPECT_TRUE(QTAtomUtils::TestPath(c, "/vide:1/sptl?2000"));
  // Adds a second sptl with ID 5, so that renumbering 2000 to 5 below collides within the same
  // type and parent.
  ASSERT_EQ(noErr, QTAtomUtils::Insert(c, "/vide:1/sptl?5", nullptr, 0));
  EXPECT_EQ(duplicateAtomTypeAndIDErr, QTAtomUtils::SetID(c, "/vide:1/sptl?2000", 5));
}

TEST(AtomUtilsHeader, TellsAContainerFromOtherBlocks) {
  // Takes the block by value, so each altered case starts from an unchanged copy of good.
  auto with = [](Bytes b, size_t at, UInt8 v) {
    b[at] = v;
    return b;
  };
  const Bytes good = Fixture();
  Bytes anyRootSize = good;
  // Bytes 12 to 15 hold the root atom's size. The header test ignores it, but the sized test must
  // find that it fits the block.
  for (size_t i = 12; i < 16; ++i) anyRootSize[i] = 0xFF;
  // Exactly the 20 bytes that the header test reads: 12 zeros, the root's size and its type. The
  // root claims 20 bytes of its own, which would need a block of 32, so the sized test refuses it.
  Bytes bare(12, 0);
  Append32(bare, 20);
  Append32(bare, 'sean');
  struct Case {
    const char* what;
    Bytes block;
    bool header;  // the test of the first 20 bytes
    bool sized;   // with the block's size
  } cases[] = {
      {"a container", good, true, true},
      {"any root size", anyRootSize, true, false},
      {"header byte 3", with(good, 3, 1), false, false},
      {"header byte 11", with(good, 11, 0x80), false, false},
      {"root type", with(good, 19, 'm'), false, false},
      {"20 bytes", bare, true, false},
      {"empty container", ContainerBytes({}), true, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.header, bool(QTAtomUtils::IsValidContainerHeader(k.block.data()))) << k.what;
    EXPECT_EQ(k.sized,
              bool(QTAtomUtils::IsValidContainerHeader(k.block.data(), long(k.block.size()))))
        << k.what;
  }
  EXPECT_FALSE(QTAtomUtils::IsValidContainerHeader(good.data(), 19));
  // One byte short of the smallest container, 12 header bytes and a 20-byte root atom without
  // children.
  EXPECT_FALSE(QTAtomUtils::IsValidContainerHeader(good.data(), 31));
  EXPECT_FALSE(QTAtomUtils::IsValidContainerHeader(nullptr));
  EXPECT_FALSE(QTAtomUtils::IsValidContainerHeader(nullptr, 64));
}
