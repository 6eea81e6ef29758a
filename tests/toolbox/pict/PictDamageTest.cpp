// Truncated and corrupted copies of every picture: the walk and the reader end with an error or
// with nothing found, never reading outside the bytes they were given (the sanitizer build checks
// that), and the probes never find a value the whole picture does not hold.
#include <gtest/gtest.h>

#include <algorithm>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PictFixtures.h"
#include "PictProbes.h"
#include "PictParser.h"
#include "PictWriters.h"

namespace {

struct Found {
  SInt32 seed = -1;
  int entries = 0;
  SInt16 depth = -1, clutID = -1;
  int qtEntries = 0;
  OSErr parsed = 0;
  OSErr drawn = 0;
};

// Every tool on an exactly sized copy of the bytes.
Found Probe(const Bytes& bytes, Bytes* fixed = nullptr) {
  Found f;
  std::vector<UInt8> copy(bytes);
  UInt8* data = copy.empty() ? nullptr : copy.data();
  const UInt32 size = UInt32(copy.size());
  CTabHandle table = nullptr, qtTable = nullptr;
  HackPictGetColorTableInfo(data, size, &f.seed, &table);
  HackPictGetQTDepth(data, size, &f.depth, &f.clutID, &qtTable);
  f.parsed = ParsePict(data, size);
  // The drawing pass plays the same bytes and ends, with a result or an error.
  if (copy.size() >= 10) {
    Handle h = NewHandle(Size(copy.size()));
    std::copy(copy.begin(), copy.end(), reinterpret_cast<UInt8*>(*h));
    SInt16 depth = 0;
    CTabHandle drawn = nullptr;
    f.drawn = GetPictColorInfo(reinterpret_cast<PicHandle>(h), &depth, &drawn);
    if (drawn) DisposeHandle(Handle(drawn));
    DisposeHandle(h);
  }
  HackPictDirectBitsComponentSize(data, size);
  if (table) f.entries = (**table).ctSize + 1, DisposeHandle(Handle(table));
  if (qtTable) f.qtEntries = (**qtTable).ctSize + 1, DisposeHandle(Handle(qtTable));
  if (fixed) *fixed = copy;
  return f;
}

bool KnownResult(OSErr err) {
  return err == noErr || err == eofErr || err == kPictNegativeSkipErr || err == kPictBadDataErr ||
         err == kPictBadVersionErr;
}

// A place written from damaged data holds what the whole picture gives, or stays untouched.
void ExpectSubsetOf(const Found& part, const Found& whole) {
  EXPECT_TRUE(part.seed == -1 || part.seed == whole.seed);
  EXPECT_TRUE(part.entries == 0 || part.entries == whole.entries);
  EXPECT_TRUE(part.depth == -1 || part.depth == whole.depth);
  EXPECT_TRUE(part.clutID == -1 || part.clutID == whole.clutID);
  EXPECT_TRUE(part.qtEntries == 0 || part.qtEntries == whole.qtEntries);
}

std::vector<PictFixture> WithWrittenPictures() {
  std::vector<PictFixture> all = AllFixtures();
  // A packed 32-bit and an indexed picture from the writers.
  for (int depth : {8, 32}) {
    std::vector<UInt8> pixels(size_t(40 * 3), 0x5A);
    PixMapHandle pm = reinterpret_cast<PixMapHandle>(NewHandleClear(sizeof(PixMap)));
    CTabHandle table = reinterpret_cast<CTabHandle>(NewHandleClear(8 + 8 * 256));
    (**table).ctSize = 255;
    (**pm).baseAddr = reinterpret_cast<Ptr>(pixels.data());
    (**pm).rowBytes = SInt16(0x8000 | (depth == 8 ? 12 : 40));
    (**pm).bounds = {0, 0, 3, SInt16(depth == 8 ? 10 : 10)};
    (**pm).pixelSize = SInt16(depth);
    (**pm).cmpCount = depth == 8 ? 1 : 3;
    (**pm).pmTable = depth == 8 ? table : nullptr;
    PicHandle pic = nullptr;
    EXPECT_EQ(PixMapToPicture(pm, &pic, 1), noErr);
    const UInt8* p = reinterpret_cast<UInt8*>(*pic);
    all.push_back({"written" + std::to_string(depth), Bytes(p, p + GetHandleSize(Handle(pic)) - 6)});
    DisposeHandle(Handle(pic));
    DisposeHandle(Handle(pm));
    DisposeHandle(Handle(table));
  }
  return all;
}

TEST(DamagedPictures, TruncatedAtEveryLength) {
  const long handles = TLMem_LiveHandles();
  for (const PictFixture& f : WithWrittenPictures()) {
    SCOPED_TRACE(f.name);
    const Found whole = Probe(f.bytes);
    EXPECT_EQ(whole.parsed, f.name == "v1-bitmap" ? OSErr(kPictBadVersionErr) : OSErr(noErr));
    for (size_t n = 0; n < f.bytes.size(); ++n) {
      Bytes fixed;
      const Bytes cut(f.bytes.begin(), f.bytes.begin() + long(n));
      const Found part = Probe(cut, &fixed);
      ASSERT_TRUE(KnownResult(part.parsed)) << n << ": " << part.parsed;
      EXPECT_TRUE(part.drawn == noErr || part.drawn == paramErr) << n << ": " << part.drawn;
      ExpectSubsetOf(part, whole);
      // The component-size probe changes at most the one word the whole picture has fixed.
      size_t changes = 0;
      for (size_t i = 0; i < n; ++i) changes += fixed[i] != cut[i];
      EXPECT_LE(changes, 1u) << n;
    }
  }
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

TEST(DamagedPictures, EveryByteCorrupted) {
  const long handles = TLMem_LiveHandles();
  for (const PictFixture& f : WithWrittenPictures()) {
    SCOPED_TRACE(f.name);
    for (size_t at = 0; at < f.bytes.size(); ++at) {
      for (UInt8 value : {0x00, 0x7F, 0x80, 0xFF}) {
        Bytes bad = f.bytes;
        bad[at] = value;
        ASSERT_TRUE(KnownResult(Probe(bad).parsed)) << at;
      }
    }
  }
  EXPECT_EQ(TLMem_LiveHandles(), handles);
}

// Hostile values put where the walk reads lengths, counts and sizes.
TEST(DamagedPictures, HostileLengthsAndCounts) {
  constexpr OSErr kAnyError = 1;  // any of the known answers: the walk reads on misaligned bytes
  constexpr size_t kQuickTime = 40 + 4 + 2;  // the 0x8200 data: length, then the header
  struct Mutation {
    const char* fixture;
    size_t offset;
    Bytes value;
    OSErr parsed;
    int entries;    // table entries the colour-table probe finds
    SInt16 depth;   // depth the depth probe finds
    int qtEntries;  // entries of the compressed image's table
  } cases[] = {
      {"packbits8", 40 + 2 + 46 + 6, {0xFF, 0xFF}, eofErr, 0, -1, 0},            // table size 0xFFFF
      {"packbits8", 40 + 2 + 46 + 6, {0x7F, 0xFF}, eofErr, 0, -1, 0},            // 32768 entries
      {"packbits8", 40 + 2 + 2 + 4, {0x80, 0x00}, noErr, 256, -1, 0},            // negative height
      {"skips-packbits8", 40 + 2 + 2, {0xFF, 0xFF}, eofErr, 0, -1, 0},           // clip region 0xFFFF
      {"skips-packbits8", 40 + 2 + 2, {0x00, 0x01}, kAnyError, 0, -1, 0},        // region size 1
      {"direct32-cmp16", 40 + 12 + 2, {0xFF, 0xFF, 0xFF, 0xF0}, noErr, 0, -1, 0},  // base address
      {"qt-image", kQuickTime, {0xFF, 0xFF, 0xFF, 0xF0}, kPictNegativeSkipErr, 0, 8, 2},  // length
      {"qt-image", kQuickTime, {0x7F, 0xFF, 0xFF, 0xF0}, eofErr, 0, 8, 2},                // length
      {"qt-image", kQuickTime + 42, {0x80, 0, 0, 0}, noErr, 0, -1, 0},            // negative matte
      {"qt-image", kQuickTime + 42, {0x7F, 0xFF, 0xFF, 0xFF}, noErr, 0, -1, 0},   // huge matte
      {"qt-image", kQuickTime + 68, {0x80, 0, 0, 0}, noErr, 0, -1, 0},            // negative mask
      {"qt-image", kQuickTime + 72, {0, 0, 0, 10}, noErr, 0, 8, 0},               // 10-byte description
      {"qt-image", kQuickTime + 72, {0x7F, 0xFF, 0xFF, 0xFF}, noErr, 0, 8, 2},    // past the data: its
                                                                                  // table lies within
      {"qt-image", kQuickTime + 72 + 86 + 6, {0x7F, 0xFF}, noErr, 0, 8, 0},       // its table's size
  };
  for (const Mutation& m : cases) {
    SCOPED_TRACE(::testing::Message() << m.fixture << " at " << m.offset);
    Bytes bad = Fixture(m.fixture);
    ASSERT_LE(m.offset + m.value.size(), bad.size());
    std::copy(m.value.begin(), m.value.end(), bad.begin() + long(m.offset));
    const Found f = Probe(bad);
    if (m.parsed == kAnyError) {
      EXPECT_TRUE(KnownResult(f.parsed));
    } else {
      EXPECT_EQ(f.parsed, m.parsed);
    }
    EXPECT_EQ(f.entries, m.entries);
    EXPECT_EQ(f.depth, m.depth);
    EXPECT_EQ(f.qtEntries, m.qtEntries);
  }
  // Mutations are checked for their effect, not just survival: a 32-bit length that wraps the
  // position must not bring the walk back onto its own opcode.
  CPictBuilder wrap;
  wrap.HeaderV2().Word(0x00D0).Long(0xFFFFFFFA).Word(0x0098);
  EXPECT_EQ(ParsePict(wrap.fBytes.data(), UInt32(wrap.Size())), kPictNegativeSkipErr);
  SInt32 seed = -1;
  HackPictGetColorTableInfo(wrap.fBytes.data(), UInt32(wrap.Size()), &seed, nullptr);
  EXPECT_EQ(seed, -1);
}

}  // namespace
