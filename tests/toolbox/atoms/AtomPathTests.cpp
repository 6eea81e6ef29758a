// The atom path parser, and the lenient and strict walks on one fixture container.
#include <cstdio>

#include "AtomPaths.h"
#include "AtomTestSupport.h"

using namespace atomtest;

namespace {

std::string Show(const AtomSpec& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%c%c%c%c i%ld d%ld f%ld", char(s.type >> 24),
                char(s.type >> 16), char(s.type >> 8), char(s.type), long(s.index), long(s.id),
                long(s.flags));
  return text;
}

struct ParseCase {
  std::string path;
  OSErr err;
  std::vector<std::string> specs;  // the records accepted
};

void ExpectParse(const ParseCase& k, long tableSize = kAtomPathMaxSegments) {
  std::vector<AtomSpec> table(size_t(tableSize) + 1, AtomSpec{0xEEEEEEEE, -7, -7, -7});
  long count = -1;
  EXPECT_EQ(k.err,
            ParseAtomPath(k.path.data(), long(k.path.size()), table.data(), tableSize, &count))
      << k.path;
  std::vector<std::string> got;
  for (long i = 0; i < count; ++i) got.push_back(Show(table[size_t(i)]));
  EXPECT_EQ(k.specs, got) << k.path;
  EXPECT_EQ(0xEEEEEEEE, table[size_t(tableSize)].type) << "written past the table: " << k.path;
}

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

}  // namespace

TEST(AtomPathParser, ReadsEachSegmentForm) {
  const ParseCase cases[] = {
      {"/TLDI?1/PLAC?1", noErr, {"TLDI i0 d1 f4", "PLAC i0 d1 f4"}},
      {"/vide:2/sptl:1?1000", noErr, {"vide i2 d0 f2", "sptl i1 d1000 f6"}},
      {"/abcd?5:3", noErr, {"abcd i3 d5 f14"}},
      {"/ext :2", noErr, {"ext  i2 d0 f2"}},
      {"/a:b?:1", noErr, {"a:b? i1 d0 f2"}},  // any four characters are the type
      // Numbers: C integers with base prefix, sign and leading blanks; the 32-bit range.
      {"/vide:0x10", noErr, {"vide i16 d0 f2"}},
      {"/vide:010", noErr, {"vide i8 d0 f2"}},
      {"/vide:-1", noErr, {"vide i-1 d0 f2"}},
      {"/vide: +7? -0X1f", noErr, {"vide i7 d-31 f6"}},
      {"/vide?0xFFFFFFFF", noErr, {"vide i0 d-1 f4"}},
      {"/vide?-2147483648", noErr, {"vide i0 d-2147483648 f4"}},
      // What follows the last number read is ignored.
      {"/vide:1?", noErr, {"vide i1 d0 f2"}},
      {"/vide:12abc", noErr, {"vide i12 d0 f2"}},
      {"/vide:08", noErr, {"vide i0 d0 f2"}},   // octal 0, then "8"
      {"/vide:0xg", noErr, {"vide i0 d0 f2"}},  // 0, then "xg"
      // Other separators: neither index nor ID.
      {"/vide;5", noErr, {"vide i0 d0 f0"}},
      {"/vide:5:6", noErr, {"vide i0 d0 f0"}},
      {"/vide 1 2", noErr, {"vide i0 d0 f0"}},
  };
  for (const ParseCase& k : cases) ExpectParse(k);
}

TEST(AtomPathParser, EndsOrRefusesAsTheGrammarSays) {
  const std::string longType = "/vide:1" + std::string(249, ' ');  // 255 characters after "/"
  const ParseCase cases[] = {
      {"", noErr, {}},
      {"/", noErr, {}},
      {"/TLDI:1/PART?16/", noErr, {"TLDI i1 d0 f2", "PART i0 d16 f4"}},  // a trailing "/"
      {"/vide:1//sptl:1", noErr, {"vide i1 d0 f2"}},                     // an empty segment ends it
      {longType, noErr, {"vide i1 d0 f2"}},
      {longType + " ", paramErr, {}},  // 256 characters
      {"vide:1", paramErr, {}},
      {"/vide", paramErr, {}},
      {"/vide:", paramErr, {}},
      {"/vide:-", paramErr, {}},
      {"/vide:- 5", paramErr, {}},
      {"/vide:1/sptl", paramErr, {"vide i1 d0 f2"}},  // the count keeps what came before
      {"/vide:1?x:4294967296", noErr, {"vide i1 d0 f2"}},
      {"/vide:4294967296", paramErr, {}},  // beyond 32 bits
      {"/vide?-2147483649", paramErr, {}},
      {"/vide:1?99999999999", paramErr, {}},
  };
  for (const ParseCase& k : cases) ExpectParse(k);
}

TEST(AtomPathParser, KeepsToTheTable) {
  std::vector<std::string> sixtyFour(64, "abcd i1 d0 f2");
  ExpectParse({Repeat("/abcd:1", 70), noErr, sixtyFour});
  ExpectParse({"/abcd:1/efgh?2/ijkl:3", noErr, {"abcd i1 d0 f2"}}, 1);
  ExpectParse({"/abcd:1", noErr, {}}, 0);
  // The text is read to its length only: no NUL is needed, and none is looked for.
  AtomSpec theSpec[2];
  long count = 0;
  EXPECT_EQ(noErr, ParseAtomPath("/abcd:12/efgh:3", 7, theSpec, 2, &count));
  ASSERT_EQ(1, count);
  EXPECT_EQ("abcd i1 d0 f2", Show(theSpec[0]));
  EXPECT_EQ(paramErr, ParseAtomPath(nullptr, 3, theSpec, 2, &count));
  EXPECT_EQ(paramErr, ParseAtomPath("/a:1", 4, theSpec, 2, nullptr));
}

// ---- the walks ----

namespace {

//   vide/1 { sptl/1000, sptl/7 }, vide/5 { name/1 }, zero/0
Bytes WalkFixture() {
  return ContainerBytes({Parent('vide', 1, {Leaf('sptl', 1000, {1}), Leaf('sptl', 7, {2})}),
                         Parent('vide', 5, {Leaf('name', 1, Text("x"))}), Leaf('zero', 0, {0})});
}

struct WalkCase {
  const char* path;
  OSErr err;
  const char* atom;  // Describe() of the answer
  long depth;        // strict walk only
};

void Parse(const char* path, AtomSpec* specs, long* count) {
  ASSERT_EQ(noErr, ParseAtomPath(path, long(std::strlen(path)), specs, kAtomPathMaxSegments, count))
      << path;
}

}  // namespace

TEST(AtomPathWalk, LenientFindsByIndexElseByID) {
  CContainer c(WalkFixture());
  const WalkCase cases[] = {
      {"", noErr, "0", 0},
      {"/", noErr, "0", 0},
      {"/vide:1/sptl:2", noErr, "sptl/7", 0},
      {"/vide?5/name:1", noErr, "name/1", 0},
      {"/vide:2?1", noErr, "vide/5", 0},  // the index alone
      {"/vide?1:2", noErr, "vide/5", 0},  // the index, not the ID
      {"/vide?5:0", noErr, "vide/5", 0},  // no index: the ID
      {"/zero:0", noErr, "zero/0", 0},    // index 0 looks up ID 0
      {"/zero;9", noErr, "zero/0", 0},    // so does a segment with neither
      {"/vide:0", paramErr, "0", 0},
      {"/vide:3", paramErr, "0", 0},
      {"/vide:1/sptl:3/name:1", paramErr, "0", 0},
      {"/vide:65537", paramErr, "0", 0},  // not vide:1 through a 16-bit cut
  };
  for (const WalkCase& k : cases) {
    AtomSpec specs[kAtomPathMaxSegments];
    long count = 0;
    Parse(k.path, specs, &count);
    QTAtom atom = 1;
    EXPECT_EQ(k.err, ResolveAtomOld(c, specs, count, &atom)) << k.path;
    EXPECT_EQ(k.atom, Describe(c, atom)) << k.path;
  }
}

TEST(AtomPathWalk, StrictMatchesEveryPartGiven) {
  CContainer c(WalkFixture());
  const WalkCase cases[] = {
      {"", noErr, "0", 0},
      {"/vide:1/sptl:1?1000", noErr, "sptl/1000", 2},
      {"/vide?5:2/name?1", noErr, "name/1", 2},
      {"/vide:1/sptl:1?7", invalidAtomErr, "sptl/1000", 1},    // found by index, other ID
      {"/vide:1/sptl?7:1", atomIndexInvalidErr, "sptl/7", 1},  // found by ID, other index
      {"/vide:1/sptl?99:1", invalidAtomErr, "0", 1},
      {"/vide:1/sptl:9?1", atomIndexInvalidErr, "0", 1},
      {"/vide:3", atomIndexInvalidErr, "0", 0},
      {"/vide?9", invalidAtomErr, "0", 0},
      {"/zero;9", invalidAtomErr, "0", 0},
      {"/vide:65537", atomIndexInvalidErr, "0", 0},
  };
  for (const WalkCase& k : cases) {
    AtomSpec specs[kAtomPathMaxSegments];
    long count = 0;
    Parse(k.path, specs, &count);
    QTAtom atom = 1;
    long depth = -1;
    EXPECT_EQ(k.err, ResolveAtom(c, specs, count, &depth, &atom)) << k.path;
    EXPECT_EQ(k.atom, Describe(c, atom)) << k.path;
    EXPECT_EQ(k.depth, depth) << k.path;
  }
}
