// The drawing pass: pictures played through procedures that only note the deepest pixels, from a
// picture handle and from a graphics importer's PICT data.
#include <gtest/gtest.h>

#include <cstring>

#include "Components.h"
#include "ImageCompression.h"
#include "ImageImport.h"
#include "LeakGuard.h"
#include "MacMemory.h"
#include "PictFixtures.h"
#include "PictProbes.h"
#include "QDOffscreen.h"
#include "QuickTimeErrors.h"

namespace {

using SLeaks = tltest::SLeakGuard;

// Copies raw picture bytes, without a file header, into a new handle. The caller owns it and
// releases it with KillPicture.
PicHandle PictureOf(const Bytes& bytes) {
  Handle h = NewHandle(static_cast<Size>(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return reinterpret_cast<PicHandle>(h);
}

// An 8-bit image (3 x 2, a 256-entry table) after other opcodes, or before them.
Bytes WithOpcodes(const Bytes& before, const Bytes& after) {
  const Bytes indexed = Fixture("packbits8");
  CPictBuilder b;
  // The fixture gives up its 40-byte header and its two-byte end opcode, so that a fresh header
  // and end can enclose the extra opcodes. Without the cut, the fixture's own end opcode would
  // stop playback before anything in after.
  b.HeaderV2().Append(before).Append(Bytes(indexed.begin() + 40, indexed.end() - 2)).Append(after).Word(0x00FF);
  return b.fBytes;
}

// A line opcode with its start point (0, 0) and its end point (1, 1), each packed into one long.
Bytes Line() { return CPictBuilder().Word(0x0020).Long(0).Long(0x00010001).fBytes; }

// One picture with the answer expected for it. A table is expected for indexed pixels, and only
// where no other drawing raises the depth to 32.
struct Case {
  const char* what;
  Bytes picture;
  SInt16 depth;
  int tableEntries;  // 0: no table
};

std::vector<Case> Cases() {
  CPictBuilder empty;
  empty.HeaderV2().Word(0x00FF);
  CPictBuilder oval, text;
  oval.HeaderV2().Word(0x000B).Word(4).Word(4).Word(0x0051).Rect4(0, 0, 2, 2).Word(0x0058).Word(0x00FF);
  // One count byte and two letters leave the data at an odd length, so Align pads it before the
  // next opcode, which must start on a word.
  text.HeaderV2().Word(0x0028).Word(1).Word(1).Byte(2).Fill(2, 'a').Align().Word(0x00FF);
  return {
      {"an indexed pixel map", Fixture("packbits8"), 8, 256},
      {"a 32-bit pixel map", Fixture("direct32-cmp8"), 32, 0},
      {"a bitmap, then a pixel map", Fixture("bitmap-then-pixmap"), 8, 256},
      {"shapes only", Fixture("shapes-only"), 32, 0},
      {"a line, then an 8-bit image", WithOpcodes(Line(), {}), 32, 0},
      {"an 8-bit image, then a line", WithOpcodes({}, Line()), 32, 0},
      {"an oval", oval.fBytes, 32, 0},
      {"text", text.fBytes, 32, 0},
      {"an empty picture", empty.fBytes, 0, 0},
  };
}

TEST(GetPictColorInfo, PictureFormNotesTheDeepestPixels) {
  SLeaks leaks;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    PicHandle pic = PictureOf(c.picture);
    SInt16 depth = -1;
    // Neither output starts with a plausible answer, so values left unwritten would fail the
    // checks, including the null expected when there is no table.
    CTabHandle table = reinterpret_cast<CTabHandle>(1);
    ASSERT_EQ(GetPictColorInfo(pic, &depth, &table), noErr);
    EXPECT_EQ(depth, c.depth);
    if (c.tableEntries == 0) {
      EXPECT_EQ(table, nullptr);
    } else {
      ASSERT_NE(table, nullptr);
      // ctSize holds the last index, not the count, so 256 entries are stored as 255.
      EXPECT_EQ((**table).ctSize + 1, c.tableEntries);
      EXPECT_EQ((**table).ctTable[1].rgb.red, 257);  // the picture's own entries
      DisposeHandle(reinterpret_cast<Handle>(table));
    }
    KillPicture(pic);
  }
  // The pass keeps its working state in a global, which has to be empty again once the calls are
  // done or the next pass would start from old data.
  EXPECT_EQ(gPictColorState.offscreen, nullptr);
  EXPECT_EQ(gPictColorState.table, nullptr);
}

// Compressed images reach the compressed-pixels hook: their description's depth and table.
TEST(GetPictColorInfo, PictureFormReadsCompressedImages) {
  SLeaks leaks;
  struct {
    const char* name;
    SInt16 depth;
    bool table;
  } cases[] = {{"qt-image", 8, true}, {"qt-grey", 40, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PicHandle pic = PictureOf(Fixture(c.name));
    SInt16 depth = -1;
    CTabHandle table = nullptr;
    ASSERT_EQ(GetPictColorInfo(pic, &depth, &table), noErr);
    EXPECT_EQ(depth, c.depth);
    EXPECT_EQ(table != nullptr, c.table);
    if (table) DisposeHandle(reinterpret_cast<Handle>(table));
    KillPicture(pic);
  }
  EXPECT_EQ(GetPictColorInfo(static_cast<PicHandle>(nullptr), nullptr, nullptr), paramErr);
}

// A PICT file in memory (512 zero bytes, then the picture) through the PICT importer.
class CImporter {
 public:
  explicit CImporter(const Bytes& picture) {
    // Cleared memory supplies the 512 zero bytes of the file header, so only the picture after
    // them has to be copied.
    fData = NewHandleClear(static_cast<Size>(512 + picture.size()));
    std::memcpy(*fData + 512, picture.data(), picture.size());
    EXPECT_EQ(OpenADefaultComponent(GraphicsImporterComponentType, 'PICT', &fImporter), noErr);
    EXPECT_EQ(GraphicsImportSetDataHandle(fImporter, fData), noErr);
  }
  ~CImporter() {
    // The importer is closed before its data goes, because it works from the handle it was given
    // and does not own it.
    CloseComponent(fImporter);
    DisposeHandle(fData);
  }
  ComponentInstance fImporter = nullptr;
  Handle fData = nullptr;
};

// An 8-bit picture of width x 40 rows of varied bytes: longer than the reader's 1024-byte buffer,
// and not a multiple of it.
Bytes BigIndexed(int width) {
  CPictBuilder b;
  // The high bit of the row bytes marks a pixel map rather than a bitmap. Rows are as wide as the
  // picture, one byte for each pixel.
  b.HeaderV2(40, width).Word(0x0098).PixMap(0x8000 | width, 40, width, 1, 0, 8, 1, 8);
  std::vector<std::vector<int>> table;
  for (int i = 0; i < 256; ++i) table.push_back({i, i * 257, i * 257, i * 257});
  b.ColorTable(0, 0, table).Rect4(0, 0, 40, width).Rect4(0, 0, 40, width).Word(0);
  // The byte wraps at 256, and since 7 is odd the values run through all 256 table indexes before
  // they repeat.
  for (int i = 0; i < 40 * width; ++i) b.Byte(UInt8(i * 7));
  b.Align().Word(0x00FF);
  return b.fBytes;
}

TEST(GetPictColorInfo, ImporterFormReadsThroughTheBuffer) {
  SLeaks leaks;
  const Bytes big = BigIndexed(99);
  // Guards the test's own data: the picture needs more than two buffers and must end partway
  // through one, or the last, shorter refill would go untested.
  ASSERT_GT(big.size() % 1024, 0u);
  ASSERT_GT(big.size(), 2048u);
  const struct {
    Bytes picture;
    SInt16 depth;
  } cases[] = {{big, 8}, {Fixture("packbits8"), 8}, {Fixture("shapes-only"), 32}, {Fixture("direct32-cmp8"), 32}};
  for (const auto& c : cases) {
    CImporter importer(c.picture);
    SInt16 depth = -1;
    CTabHandle table = nullptr;
    ASSERT_EQ(GetPictColorInfo(importer.fImporter, &depth, &table), noErr);
    EXPECT_EQ(depth, c.depth);
    // Only the indexed pictures answer a table, and the caller has to dispose of it.
    if (depth == 8) {
      ASSERT_NE(table, nullptr);
      EXPECT_EQ((**table).ctSize, 255);
      DisposeHandle(reinterpret_cast<Handle>(table));
    }
  }
}

// A picture cut short (no end opcode, its pixels incomplete): the pass ends and answers the read
// error instead of noting the stale or zero bytes as the picture.
// Compressed images in an importer's data reach the same hook as in a picture handle (they went
// to the default image player, which answered paramErr).
TEST(GetPictColorInfo, ImporterFormReadsCompressedImages_MendedFault) {
  SLeaks leaks;
  struct {
    const char* name;
    SInt16 depth;
  } cases[] = {{"qt-image", 8}, {"qt-grey", 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImporter importer(Fixture(c.name));
    SInt16 depth = -1;
    CTabHandle table = nullptr;
    ASSERT_EQ(GetPictColorInfo(importer.fImporter, &depth, &table), noErr);
    EXPECT_EQ(depth, c.depth);
    EXPECT_NE(table, nullptr);
    if (table) DisposeHandle(reinterpret_cast<Handle>(table));
  }
}

TEST(GetPictColorInfo, ImporterFormAnswersCutData_MendedFaultReadErrorsInsteadOfStaleBytes) {
  SLeaks leaks;
  const Bytes big = BigIndexed(99);
  // The first cut falls inside the pixel map's record, the second among the pixels, and the last
  // removes just the two-byte end opcode. Even that one is an error, though the pixels are
  // complete.
  for (size_t cut : {size_t(60), big.size() / 2, big.size() - 2}) {
    SCOPED_TRACE(cut);
    CImporter importer(Bytes(big.begin(), big.begin() + long(cut)));
    SInt16 depth = -1;
    CTabHandle table = reinterpret_cast<CTabHandle>(1);
    EXPECT_EQ(GetPictColorInfo(importer.fImporter, &depth, &table), eofErr);
    // A failed pass resets both outputs, so no depth or table noted before the cut is handed out.
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(table, nullptr);
  }
  // Six bytes are too few even for a picture's size and frame, which take ten.
  CImporter tiny(Bytes(6, 0));
  SInt16 depth = -1;
  EXPECT_NE(GetPictColorInfo(tiny.fImporter, &depth, nullptr), noErr);
  ComponentInstance none = nullptr;
  ASSERT_EQ(OpenADefaultComponent(GraphicsImporterComponentType, 'PICT', &none), noErr);
  EXPECT_NE(GetPictColorInfo(none, &depth, nullptr), noErr);  // no data
  CloseComponent(none);
}

TEST(Read_Buffered_Data, RefillsWithinTheDataAndAnswersTheEnd) {
  SLeaks leaks;
  Bytes bytes(3000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = UInt8(i * 13);
  CPictBuilder pict;
  pict.HeaderV2().Append(bytes);
  CImporter importer(pict.fBytes);
  unsigned long offset = 0, size = 0;
  ASSERT_EQ(GraphicsImportGetDataOffsetAndSize(importer.fImporter, &offset, &size), noErr);
  // Reading ends at offset + size, an absolute position in the importer's data. The buffer starts
  // out null; the reads provide it, and the test disposes of it afterwards.
  BufferInfo info{importer.fImporter, SInt32(offset + size), 1024, 0, 0, nullptr};
  UInt8 out[2000];
  struct {
    SInt32 at, count;
    OSErr err;
  } reads[] = {{40, 10, noErr}, {1000, 100, noErr}, {2000, 2000, eofErr}, {100, 1500, noErr}, {3030, 20, eofErr},
               {5000, 1, eofErr}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.at);
    // Overwrites the previous result so that leftover bytes cannot pass for freshly read ones.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(Read_Buffered_Data(&info, out, SInt32(offset) + r.at, r.count), r.err);
    // Counts the bytes that exist: reading 2000 at 2000 leaves 1040, which must arrive despite
    // eofErr. For the start at 5000 the count is negative and the loop does not run.
    const long there = std::min<long>(r.count, long(pict.Size()) - r.at);
    for (long i = 0; i < there; ++i) ASSERT_EQ(out[i], pict.fBytes[size_t(r.at + i)]) << i;
    // A refill near the end has to stop at the end of the data instead of claiming a full buffer.
    EXPECT_LE(info.pastLast, info.end);
  }
  DisposePtr(reinterpret_cast<Ptr>(info.buffer));
  EXPECT_EQ(Read_Buffered_Data(nullptr, out, 0, 1), codecBadDataErr);
}

}  // namespace
