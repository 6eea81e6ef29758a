// Image descriptions: their colour tables and extensions, and the description of a pixel map's
// own rows.
#include "ImagingTestSupport.h"

using namespace imtest;

namespace {

// Edits image descriptions in place and checks both what the calls return and how the bytes lie. A
// description here is a fixed record of 86 bytes, then a colour table if there is one, then the
// extensions, each with an 8-byte header. HandleOf and TextOf carry text into and out of the
// handles that the extension calls take and return. The last test builds a description from a
// pixel map and decodes the map's own memory through it.
class DescriptionTest : public CImagingTest {};

// Returns a new handle that the caller disposes of; empty text gives a handle of size 0.
Handle HandleOf(const std::string& text) {
  Handle h = nullptr;
  PtrToHand(text.data(), &h, long(text.size()));
  return h;
}

// Takes the length from the handle, since extension data have no ending zero. The handle stays the
// caller's.
std::string TextOf(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }

}  // namespace

TEST_F(DescriptionTest, ExtensionsAreAddedCountedAndRead) {
  ImageDescriptionHandle desc = NewDescription(kJPEGCodecType, 4, 4);
  Handle a = HandleOf("field"), b = HandleOf("colour"), c = HandleOf("");
  ASSERT_EQ(AddImageDescriptionExtension(desc, a, 'fiel'), noErr);
  ASSERT_EQ(AddImageDescriptionExtension(desc, b, 'colr'), noErr);
  ASSERT_EQ(AddImageDescriptionExtension(desc, c, 'fiel'), noErr);
  // Each extension adds 8 bytes and its data: 8 + 5 for "field", 8 + 6 for "colour" and a bare 8
  // for the empty one, 121 in all.
  EXPECT_EQ((**desc).idSize, 86 + 13 + 14 + 8);
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(desc)), (**desc).idSize);
  long count = 0;
  ASSERT_EQ(CountImageDescriptionExtensionType(desc, 'fiel', &count), noErr);
  EXPECT_EQ(count, 2);
  // Type 0 counts extensions of every type.
  ASSERT_EQ(CountImageDescriptionExtensionType(desc, 0, &count), noErr);
  EXPECT_EQ(count, 3);
  Handle got = nullptr;
  ASSERT_EQ(GetImageDescriptionExtension(desc, &got, 'colr', 1), noErr);
  EXPECT_EQ(TextOf(got), "colour");
  DisposeHandle(got);
  // The index starts at 1 and counts within the type: the second 'fiel' is the third extension
  // added.
  ASSERT_EQ(GetImageDescriptionExtension(desc, &got, 'fiel', 2), noErr);
  EXPECT_EQ(GetHandleSize(got), 0);
  DisposeHandle(got);
  EXPECT_EQ(GetImageDescriptionExtension(desc, &got, 'fiel', 3), codecExtensionNotFoundErr);
  // The handle disposed of above must not be left in the variable after a failure.
  EXPECT_EQ(got, nullptr);
  // The atoms are big-endian after the record: {size, type, data}.
  const UInt8* p = reinterpret_cast<const UInt8*>(*desc) + 86;
  // The literal is split because the hex escape would otherwise swallow the f that follows it.
  EXPECT_EQ(memcmp(p,
                   "\0\0\0\x0D"
                   "fielfield",
                   13),
            0);
  // An extension whose size runs past the description ends the walk there.
  reinterpret_cast<UInt8*>(*desc)[86 + 13 + 3] = 0xFF;
  // The second extension's size went from 14 to 255, and 99 + 255 lies far beyond the 121 bytes,
  // so only the first is counted.
  ASSERT_EQ(CountImageDescriptionExtensionType(desc, 0, &count), noErr);
  EXPECT_EQ(count, 1);
  DisposeHandle(a);
  DisposeHandle(b);
  DisposeHandle(c);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST_F(DescriptionTest, AColourTableGoesBeforeTheExtensionsAndComesBack) {
  ImageDescriptionHandle desc = NewDescription(kRawCodecType, 4, 4, 4);
  Handle extension = HandleOf("after");
  ASSERT_EQ(AddImageDescriptionExtension(desc, extension, 'test'), noErr);
  CTabHandle table = GetCTable(4);
  ASSERT_EQ(SetImageDescriptionCTable(desc, table), noErr);
  EXPECT_EQ((**desc).clutID, 0);
  // The table takes an 8-byte header and 16 entries of 8 bytes, and the extension 8 + 5: 235 in
  // all.
  EXPECT_EQ((**desc).idSize, 86 + 8 + 16 * 8 + 13);
  CTabHandle back = nullptr;
  ASSERT_EQ(GetImageDescriptionCTable(desc, &back), noErr);
  // ctSize is the number of entries less one.
  EXPECT_EQ((**back).ctSize, 15);
  EXPECT_EQ(memcmp((**back).ctTable, (**table).ctTable, 16 * sizeof(ColorSpec)), 0);
  DisposeHandle(reinterpret_cast<Handle>(back));
  Handle got = nullptr;
  // The extension has moved by the table's 136 bytes; finding it shows that the search skips the
  // table.
  ASSERT_EQ(GetImageDescriptionExtension(desc, &got, 'test', 1), noErr);
  EXPECT_EQ(TextOf(got), "after");
  DisposeHandle(got);
  // Another table replaces it; none removes it.
  CTabHandle grey = GetCTable(34);
  ASSERT_EQ(SetImageDescriptionCTable(desc, grey), noErr);
  // Table 34 has four greys, so the description shrinks to 139 bytes: the old table is replaced,
  // not added to.
  EXPECT_EQ((**desc).idSize, 86 + 8 + 4 * 8 + 13);
  ASSERT_EQ(SetImageDescriptionCTable(desc, nullptr), noErr);
  EXPECT_EQ((**desc).clutID, -1);
  EXPECT_EQ((**desc).idSize, 86 + 13);
  ASSERT_EQ(GetImageDescriptionExtension(desc, &got, 'test', 1), noErr);
  DisposeHandle(got);
  EXPECT_EQ(SetImageDescriptionCTable(nullptr, table), paramErr);
  DisposeHandle(reinterpret_cast<Handle>(grey));
  DisposeHandle(reinterpret_cast<Handle>(table));
  DisposeHandle(extension);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST_F(DescriptionTest, APixelMapsDescriptionReadsItsOwnRows) {
  // Worlds' rows are longer than the even rows of uncompressed data: the data size tells.
  for (short depth : {1, 8, 16, 32}) {
    SCOPED_TRACE(depth);
    CWorld source(13, 5, depth), back(13, 5, depth);
    // Fills the padding too, so rows read at the wrong length would pick up visibly wrong bytes.
    // The values wrap at 256.
    for (long i = 0; i < 5 * source.RowBytes(); ++i) source.Base()[i] = UInt8(i * 7 + 1);
    ImageDescriptionHandle desc = nullptr;
    ASSERT_EQ(MakeImageDescriptionForPixMap(source.PixMap(), &desc), noErr);
    EXPECT_EQ((**desc).dataSize, 5 * source.RowBytes());
    ASSERT_EQ(
        DecompressImage(reinterpret_cast<Ptr>(source.Base()), desc, back.PixMap(), nullptr, nullptr, srcCopy, nullptr),
        noErr);
    // At depth 1 this is 13 / 8 = 1 byte; the five pixels in the next byte are not compared.
    const long used = (13 * depth) / 8;  // whole bytes of each row
    // Goes row by row because the padding after the used bytes is not part of the image.
    for (long y = 0; y < 5; ++y)
      EXPECT_EQ(memcmp(source.Base() + y * source.RowBytes(), back.Base() + y * back.RowBytes(), size_t(used)), 0) << y;
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}
