// The byte stream, the colour-table maker and the three probes of the opcode walk.
#include <gtest/gtest.h>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PictFixtures.h"
#include "PictProbes.h"

namespace {

TEST(BlobStream, TakesAtMostTheBytesLeftAndAnswersAllOnesAtTheEnd) {
  UInt8 bytes[5] = {0x12, 0x34, 0x56, 0x78, 0x9A};
  BlobStream s = {bytes, 0, 5};
  EXPECT_EQ(ReadMSBFirstLongFromBlobStream(&s), 0x12345678u);
  EXPECT_EQ(ReadMSBFirstShortFromBlobStream(&s), 0xFFFF);  // one byte left: all ones, byte taken
  EXPECT_EQ(TellBlobStream(&s), 5u);
  EXPECT_EQ(ReadByteFromBlobStream(&s), -1);
  SeekBlobStream(&s, 0xFFFFFFF0u);  // far past the size: nothing is read or written there
  UInt8 out[4] = {};
  EXPECT_EQ(ReadFromBlobStream(&s, 4, out), 0u);
  WriteMSBFirstLongToBlobStream(&s, 0xDEADBEEF);
  EXPECT_EQ(TellBlobStream(&s), 0xFFFFFFF0u);
  SeekBlobStream(&s, 3);
  WriteMSBFirstLongToBlobStream(&s, 0xAABBCCDD);  // only two bytes fit
  EXPECT_EQ(bytes[3], 0xAA);
  EXPECT_EQ(bytes[4], 0xBB);
  EXPECT_EQ(TellBlobStream(&s), 5u);
  BlobStream none = {nullptr, 0, 100};
  EXPECT_EQ(ReadByteFromBlobStream(&none), -1);
  EXPECT_EQ(ReadMSBFirstLongFromBlobStream(&none), 0xFFFFFFFFu);
  EXPECT_EQ(WriteToBlobStream(&none, 4, out), 0u);
}

TEST(NewQTMLColorTable, ClearedTableWithWhiteFirst) {
  CTabHandle t = NewQTMLColorTable(4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ((**t).ctSize, 3);
  EXPECT_EQ((**t).ctFlags, 0);
  EXPECT_GE((**t).ctSeed, 1024);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ((**t).ctTable[i].value, i);
    const UInt16 c = i == 0 ? 0xFFFF : 0;
    EXPECT_EQ((**t).ctTable[i].rgb.red, c);
    EXPECT_EQ((**t).ctTable[i].rgb.blue, c);
  }
  // The seed is QuickDraw's next one.
  const long next = GetCTSeed() + 1;
  CTabHandle other = NewQTMLColorTable(1);
  EXPECT_EQ((**other).ctSeed, next);
  DisposeHandle(Handle(t));
  DisposeHandle(Handle(other));
  EXPECT_EQ(NewQTMLColorTable(0), nullptr);
  TLMem_FailAllocation(1);
  EXPECT_EQ(NewQTMLColorTable(2), nullptr);
  TLMem_FailAllocation(0);
}

struct ProbeResult {
  SInt32 seed = -1;
  CTabHandle table = nullptr;
  SInt16 depth = -1, clutID = -1;
  CTabHandle qtTable = nullptr;
  Bytes afterFix;
  ~ProbeResult() {
    if (table) DisposeHandle(Handle(table));
    if (qtTable) DisposeHandle(Handle(qtTable));
  }
};

void RunProbes(const Bytes& in, ProbeResult* r) {
  Bytes copy = in;
  HackPictGetColorTableInfo(copy.data(), UInt32(copy.size()), &r->seed, &r->table);
  HackPictGetQTDepth(copy.data(), UInt32(copy.size()), &r->depth, &r->clutID, &r->qtTable);
  EXPECT_EQ(copy, in) << "only the component-size probe changes the data";
  HackPictDirectBitsComponentSize(copy.data(), UInt32(copy.size()));
  r->afterFix = copy;
}

// Offsets of the bytes that differ.
std::vector<size_t> Changed(const Bytes& a, const Bytes& b) {
  std::vector<size_t> at;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) at.push_back(i);
  return at;
}

struct ProbeCase {
  const char* fixture;
  SInt32 seed;         // -1: not written
  int tableEntries;    // 0: no table
  SInt16 depth, clutID;
  int qtEntries;
  bool fixesComponentSize;
};

TEST(PictProbes, FindWhatEachPictureHolds) {
  const ProbeCase cases[] = {
      {"packbits8", 77, 256, -1, -1, 0, false},
      {"skips-packbits8", 77, 256, -1, -1, 0, false},
      {"device-table", 77, 256, -1, -1, 0, false},
      {"bitmap-then-pixmap", -1, 0, -1, -1, 0, false},  // the walk ends at the first bits opcode
      {"v1-bitmap", -1, 0, -1, -1, 0, false},
      {"shapes-only", -1, 0, -1, -1, 0, false},
      {"direct32-cmp16", -1, 0, -1, -1, 0, true},
      {"direct32-cmp8", -1, 0, -1, -1, 0, false},
      {"qt-image", -1, 0, 8, 0, 2, false},
      {"qt-grey", -1, 0, 40, 40, 0, false},
      {"imagemagick", 0, 3, -1, -1, 0, false},
  };
  const long handles = TLMem_LiveHandles();
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Bytes& in = Fixture(c.fixture);
    {
      ProbeResult r;
      RunProbes(in, &r);
      EXPECT_EQ(r.seed, c.seed);
      EXPECT_EQ(r.table ? (**r.table).ctSize + 1 : 0, c.tableEntries);
      EXPECT_EQ(r.depth, c.depth);
      EXPECT_EQ(r.clutID, c.clutID);
      EXPECT_EQ(r.qtTable ? (**r.qtTable).ctSize + 1 : 0, c.qtEntries);
      const std::vector<size_t> changed = Changed(in, r.afterFix);
      if (c.fixesComponentSize) {
        // Only the low byte of the component size word (16 -> 8) changes, and a second run
        // changes nothing.
        ASSERT_EQ(changed.size(), 1u);
        EXPECT_EQ(r.afterFix[changed[0]], 8);
        EXPECT_EQ(r.afterFix[changed[0] - 1], 0);
        Bytes again = r.afterFix;
        HackPictDirectBitsComponentSize(again.data(), UInt32(again.size()));
        EXPECT_EQ(again, r.afterFix);
      } else {
        EXPECT_TRUE(changed.empty());
      }
    }
  }
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

// Mended fault: the published PICT format gives opcode 0x9B (DirectBitsRgn) the data of a
// DirectBitsRect followed by a mask region, not a 16-bit length as a reserved opcode. The walk
// examines it as a bits opcode, so a direct pixel map drawn through a mask region gets its
// component size corrected like one drawn without.
TEST(PictProbes, DirectBitsRgnIsABitsOpcode_MendedFaultInsteadOfAReservedLength) {
  const Bytes& in = Fixture("directrgn-cmp16");
  ProbeResult r;
  RunProbes(in, &r);
  EXPECT_EQ(r.seed, -1);
  EXPECT_EQ(r.table, nullptr);
  EXPECT_EQ(r.depth, -1);
  const std::vector<size_t> changed = Changed(in, r.afterFix);
  ASSERT_EQ(changed.size(), 1u);
  // header 40, clip 12, opcode 2, base address 4, row bytes 2, bounds 8, fields 22, high byte 1
  EXPECT_EQ(changed[0], 40u + 12 + 2 + 4 + 2 + 8 + 22 + 1) << "the low byte of the component size";
  EXPECT_EQ(r.afterFix[changed[0]], 8);
}

TEST(PictProbes, ColorTableValuesAndColours) {
  struct Case {
    const char* fixture;
    int entry, value, red, blue;
  } cases[] = {
      {"packbits8", 5, 300 % 256, 5 * 257, 65535 - 5 * 257},  // stored value modulo the count
      {"packbits8", 200, 200, 200 * 257, 65535 - 200 * 257},
      {"device-table", 5, 5, 5 * 257, 65535 - 5 * 257},  // device table: values are the indexes
      {"device-table", 255, 255, 255 * 257, 0},
      {"imagemagick", 2, 2, 0x8000, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Bytes in = Fixture(c.fixture);
    SInt32 seed = -1;
    CTabHandle table = nullptr;
    HackPictGetColorTableInfo(in.data(), UInt32(in.size()), &seed, &table);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ((**table).ctTable[c.entry].value, c.value);
    EXPECT_EQ((**table).ctTable[c.entry].rgb.red, c.red);
    EXPECT_EQ((**table).ctTable[c.entry].rgb.blue, c.blue);
    DisposeHandle(Handle(table));
  }
  // Null places are not written; a missing table place builds no table.
  Bytes in = Fixture("packbits8");
  const long handles = TLMem_LiveHandles();
  SInt32 seed = 0;
  HackPictGetColorTableInfo(in.data(), UInt32(in.size()), &seed, nullptr);
  EXPECT_EQ(seed, 77);
  HackPictGetColorTableInfo(in.data(), UInt32(in.size()), nullptr, nullptr);
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

TEST(PictProbes, QuickTimeImageTable) {
  Bytes in = Fixture("qt-image");
  SInt16 depth = -1;
  CTabHandle table = nullptr;
  HackPictGetQTDepth(in.data(), UInt32(in.size()), &depth, nullptr, &table);
  EXPECT_EQ(depth, 8);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ((**table).ctSeed, 55);
  EXPECT_EQ((**table).ctTable[1].rgb.red, 0x1111);
  EXPECT_EQ((**table).ctTable[1].rgb.green, 0x2222);
  EXPECT_EQ((**table).ctTable[1].rgb.blue, 0x3333);
  DisposeHandle(Handle(table));
  // A table that cannot be made leaves the place alone; the depth is still found.
  TLMem_FailAllocation(1);
  table = nullptr;
  depth = -1;
  HackPictGetQTDepth(in.data(), UInt32(in.size()), &depth, nullptr, &table);
  TLMem_FailAllocation(0);
  EXPECT_EQ(depth, 8);
  EXPECT_EQ(table, nullptr);
}

}  // namespace
