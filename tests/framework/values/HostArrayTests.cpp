// Host arrays: kinds and element sizes, resizing (what it frees and clears, the current
// element), two-dimensional rows, string slots, indexes outside the array, search and guards.
#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HostArray.h"
#include "MacMemory.h"
#include "MacOSTesting.h"

namespace {

// Fields of packed host records are read by value: a reference to one may be misaligned.
template <typename T>
T Val(T v) {
  return v;
}

// Copies everything the handle holds, so two snapshots compare both size and contents. A null
// handle gives an empty string, the same answer as a handle of size zero.
std::string Bytes(Handle h) { return h ? std::string(*h, (size_t)GetHandleSize(h)) : std::string(); }

// A count of zero or less answers true without reading p, so callers check the size of the data
// separately.
bool AllZero(const char* p, long n) {
  for (long i = 0; i < n; i++)
    if (p[i] != 0) return false;
  return true;
}

// A missing block, a missing handle and a zero length all read as "". Tests that must tell an
// empty element from a released one look at fText itself.
std::string Text(const CTextBlock* t) {
  return t && t->fText && t->fLength > 0 ? std::string(*t->fText, (size_t)t->fLength) : std::string();
}

// A Pascal string: the length in s[0], then the characters, so "abc" becomes 3, 'a', 'b', 'c'. The
// text may have at most 255 characters, which is what fits after the length byte. Bytes past the
// text are not set.
struct PStr {
  unsigned char s[256];
  explicit PStr(const std::string& text) {
    s[0] = (unsigned char)text.size();
    memcpy(s + 1, text.data(), text.size());
  }
};

// A row record inside a two-dimensional array's data.
struct Row {
  UInt8 kind;
  UInt8 unused;
  // The packing puts the count at offset 2, right after the two single bytes. With natural
  // alignment it would move to offset 4 and each later field would be read from the wrong place.
  SInt32 count;
  Handle data;
  SInt16 current;
} __attribute__((packed, aligned(2)));

// The result points into the array's own data and is null for a row outside it. Growing the array
// can move that data, so fetch the row again after a resize.
Row* RowOf(CArray& a, long r) { return (Row*)a.ComputeAddress(r); }

// A string array whose elements hold `slot` bytes (the host gives the slot size in the data).
void MakeStringArray(CArray& a, long slot) {
  // The data is the 2-byte slot size followed by element 0, so a slot of 32 gives 34 bytes. Any
  // handle already in fData is overwritten, not disposed of; the caller must release it first.
  a.fKind = kValueArrayString;
  a.fCount = 0;
  a.fData = NewHandleClear(2 + slot);
  UInt16 size = (UInt16)slot;
  memcpy(*a.fData, &size, 2);
}

// A two-dimensional array whose row 0 holds elements of rowKind.
void Make2DArray(CArray& a, long rowKind, long slot = 0) {
  // A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_NE(nullptr, Val(a.fData));
  Row* row0 = RowOf(a, 0);
  ASSERT_NE(nullptr, row0);
  // Row 0 serves as the pattern for the rows added later: they take their kind from it and, for
  // strings, their slot size. It must be filled in before the array is resized.
  row0->kind = (UInt8)rowKind;
  if (rowKind == kValueArrayString) {
    row0->data = NewHandleClear(2 + slot);
    UInt16 size = (UInt16)slot;
    memcpy(*row0->data, &size, 2);
  } else {
    // The constructor allocates data of the right size for one element of this kind. Row 0 takes
    // that handle over, and clearing probe.fData leaves it with a single owner.
    CArray probe(rowKind);
    row0->data = probe.fData;
    probe.fData = nullptr;
  }
}

// Frees every row of a two-dimensional array, row 0 included.
void Free2DArray(CArray& a) {
  // Resizing to zero frees rows 1 and up with their contents but keeps element 0, so the handle of
  // row 0 has to be disposed of separately. Clearing the field afterwards keeps a stale handle out
  // of the record.
  a.SetArraySize(0);
  Row* row0 = RowOf(a, 0);
  if (row0 && row0->data) DisposeHandle(row0->data);
  if (row0) row0->data = nullptr;
}

// Compares the number of live handles before and after each test. The test's local arrays are
// already destroyed when TearDown runs, so anything still counted there was left behind by the
// test or the array code.
class HostArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { fLive = TLMem_LiveHandles(); }
  void TearDown() override {
    // Switches allocation failures off even when a failed ASSERT left the test early; otherwise
    // the setting could carry over into the next test.
    TLMem_FailAllocation(0);
    EXPECT_EQ(fLive, TLMem_LiveHandles()) << "a handle leaked";
  }
  long fLive = 0;
};

TEST_F(HostArrayTest, KindsElementSizesAndElementZero) {
  struct Case {
    long kind;
    long elementSize;
    bool isArray;
  } const cases[] = {
      {kValueArray2D, 12, true},      {kValueArrayReal, 8, true},     {kValueArrayInteger, 2, true},
      {kValueArrayLongint, 4, true},  {kValueArrayDate, 6, true},     {kValueArrayText, 6, true},
      {kValueArrayPicture, 4, true},  {kValueArrayString, 256, true}, {kValueArrayBoolean, 1, true},
      {kValueUndefined, 0, false},    {kValueLongint, 0, false},      {20, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CArray a(c.kind);
    EXPECT_EQ(c.kind, a.GetType());
    EXPECT_EQ(c.elementSize, a.GetElementSize());
    EXPECT_EQ(c.isArray, a.IsArray());
    EXPECT_EQ(0, a.GetArraySize());
    EXPECT_EQ(0, a.GetCurrentIndex());
    if (c.elementSize > 0) {
      ASSERT_NE(nullptr, Val(a.fData));
      // String data starts with the 2-byte slot size, so a new string array holds 2 + 256 = 258
      // bytes. The other kinds hold just element 0, for example 8 bytes for reals, although the
      // count is 0.
      long header = c.kind == kValueArrayString ? 2 : 0;
      EXPECT_EQ(header + c.elementSize, GetHandleSize(Val(a.fData)));
      EXPECT_TRUE(AllZero(*Val(a.fData) + header, c.elementSize)) << "element 0 is cleared";
    } else {
      EXPECT_EQ(nullptr, Val(a.fData));
      // A count planted in a record that is no array shows that the size is answered by kind, not
      // by the field alone.
      a.fCount = 5;
      EXPECT_EQ(0, a.GetArraySize()) << "not an array: no size";
      EXPECT_EQ(noErr, a.SetArraySize(3));
      EXPECT_EQ(5, Val(a.fCount)) << "not an array: nothing changes";
    }
  }
  CArray a;
  EXPECT_TRUE(AllZero((const char*)&a, sizeof a));
  // Pins the size of the record, so a field added or padded by mistake is noticed here.
  EXPECT_EQ(260u, sizeof a);
}

TEST_F(HostArrayTest, ResizingFixedSizeKindsClearsNewElementsAndKeepsElementZero) {
  const long kinds[] = {kValueArrayReal, kValueArrayInteger, kValueArrayLongint, kValueArrayDate,
                        kValueArrayBoolean, kValueArrayString};
  for (long kind : kinds) {
    SCOPED_TRACE(kind);
    CArray a(kind);
    if (kind == kValueArrayString) {
      // The constructor chose slots of 256 bytes. Its handle is released before MakeStringArray
      // puts one with 32-byte slots in its place.
      DisposeHandle(a.fData);
      MakeStringArray(a, 32);
    }
    long size = a.GetElementSize();
    long header = kind == kValueArrayString ? 2 : 0;
    // A non-zero pattern in element 0 reveals a resize that clears too much or shifts the data.
    memset(a.ComputeAddress(0), 0x5C, (size_t)size);
    ASSERT_EQ(noErr, a.SetArraySize(5));
    EXPECT_EQ(5, a.GetArraySize());
    // Five elements plus element 0 make six: 24 bytes for longints, and 2 + 6 * 32 = 194 for these
    // strings.
    ASSERT_EQ(header + 6 * size, GetHandleSize(Val(a.fData)));
    EXPECT_TRUE(AllZero((char*)a.ComputeAddress(1), 5 * size)) << "new elements are cleared";
    EXPECT_EQ((char)0x5C, *(char*)a.ComputeAddress(0)) << "element 0 is kept";

    ASSERT_EQ(noErr, a.SetArraySize(2));
    EXPECT_EQ(header + 3 * size, GetHandleSize(Val(a.fData)));
    EXPECT_EQ((char)0x5C, *(char*)a.ComputeAddress(0));
    EXPECT_EQ(paramErr, a.SetArraySize(-1));
    EXPECT_EQ(2, a.GetArraySize());

    // A growth that cannot be made answers the error and changes nothing.
    std::string before = Bytes(a.fData);
    // Makes the next allocation fail. A thousand elements cannot fit in the present handle, so the
    // resize has to ask for memory.
    TLMem_FailAllocation(1);
    EXPECT_EQ(memFullErr, a.SetArraySize(1000));
    TLMem_FailAllocation(0);
    EXPECT_EQ(2, a.GetArraySize());
    EXPECT_EQ(before, Bytes(Val(a.fData)));
  }
}

TEST_F(HostArrayTest, CurrentElementResetsOnlyWhenShrinkingBelowIt) {
  struct Step {
    long newCount;
    long current;  // after the resize
  } const steps[] = {{10, 4}, {20, 4}, {4, 4}, {3, 0}, {8, 0}};
  CArray a(kValueArrayLongint);
  // Set while the array still has no elements: the index is stored without a range check, and
  // growing to 10 leaves it at 4. Shrinking to 4 keeps it because element 4 still exists,
  // shrinking to 3 resets it to 0, and growing to 8 does not bring it back.
  a.SetCurrentIndex(4);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.newCount);
    EXPECT_EQ(noErr, a.SetArraySize(s.newCount));
    EXPECT_EQ(s.current, a.GetCurrentIndex());
  }
  a.SetCurrentIndex(0x12345);
  EXPECT_EQ(0x2345, a.GetCurrentIndex()) << "kept in 16 bits";
}

TEST_F(HostArrayTest, ShrinkingTextAndPictureArraysFreesRemovedElements) {
  CArray texts(kValueArrayText);
  ASSERT_EQ(noErr, texts.SetArraySize(4));
  // Starts at 0 so that element 0 owns a text too, which makes five text handles for an array of
  // size 4.
  for (long i = 0; i <= 4; i++) {
    CTextBlock* t = nullptr;
    texts.At(i, &t);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, Val(t->fLength));
    EXPECT_EQ(nullptr, Val(t->fText)) << "new text elements are empty";
    t->SetTo(std::to_string(i).c_str());
  }
  long live = TLMem_LiveHandles();
  // Going from 4 to 1 drops elements 2, 3 and 4, hence three handles fewer. Going on to 0 drops
  // element 1 as well, and the text of element 0 stays.
  ASSERT_EQ(noErr, texts.SetArraySize(1));
  EXPECT_EQ(live - 3, TLMem_LiveHandles());
  ASSERT_EQ(noErr, texts.SetArraySize(0));
  EXPECT_EQ(live - 4, TLMem_LiveHandles());
  CTextBlock* zero = nullptr;
  texts.At(0, &zero);
  EXPECT_EQ("0", Text(zero)) << "element 0 is kept";
  // Growing over places that held texts before: the new elements must come back empty, not with
  // the handles of texts already freed.
  ASSERT_EQ(noErr, texts.SetArraySize(2));
  CTextBlock* grown = nullptr;
  texts.At(2, &grown);
  EXPECT_EQ(0, Val(grown->fLength));
  EXPECT_EQ(nullptr, Val(grown->fText));
  texts.At(0, &zero);  // the data moved when it grew
  // Resizing keeps element 0, so its text is released by hand before the array goes away.
  zero->SetLength(0);

  CArray pictures(kValueArrayPicture);
  ASSERT_EQ(noErr, pictures.SetArraySize(3));
  for (long i = 0; i <= 3; i++) pictures.AtPut(i, (PicHandle)NewHandle(16));
  live = TLMem_LiveHandles();
  Handle kept = nullptr;
  pictures.At(0, (PicHandle*)&kept);
  // Four pictures were stored, in elements 0 to 3, and three are freed.
  ASSERT_EQ(noErr, pictures.SetArraySize(0));
  EXPECT_EQ(live - 3, TLMem_LiveHandles());
  PicHandle stillThere = nullptr;
  pictures.At(0, &stillThere);
  EXPECT_EQ((PicHandle)kept, stillThere);
  ASSERT_EQ(noErr, pictures.SetArraySize(1));
  // Starts as a non-null value, so the check passes only if At really stores null.
  PicHandle none = (PicHandle)1;
  pictures.At(1, &none);
  EXPECT_EQ(nullptr, none) << "new picture elements are null";
  // Element 0 outlived every resize, so its picture is still the test's to dispose of.
  DisposeHandle(kept);
}

TEST_F(HostArrayTest, TwoDimensionalRowsResizeAndTypedAccess) {
  CArray a(kValueArray2D);
  Make2DArray(a, kValueArrayReal);
  // The element kind is read from row 0, so it is known before the array has any rows.
  EXPECT_EQ(kValueArrayReal, a.Get2DType());
  EXPECT_TRUE(a.Is2DArrayReal());
  EXPECT_FALSE(a.Is2DArrayText());
  EXPECT_TRUE(a.Is2DArrayString()) << "true for every two-dimensional array";
  EXPECT_TRUE(a.Is2DArrayArray());

  ASSERT_EQ(noErr, a.SetArraySize(3));
  // Each new row has the kind of row 0, no elements yet, and its own data of 8 bytes for its
  // element 0.
  for (long r = 1; r <= 3; r++) {
    Row* row = RowOf(a, r);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(kValueArrayReal, Val(row->kind));
    EXPECT_EQ(0, Val(row->count));
    ASSERT_NE(nullptr, Val(row->data));
    EXPECT_EQ(8, GetHandleSize(Val(row->data)));
    EXPECT_TRUE(AllZero(*Val(row->data), 8));
  }
  ASSERT_EQ(noErr, a.SetRowSize(2, 4));
  EXPECT_EQ(4, a.GetRowSize(2));
  EXPECT_EQ(0, a.GetRowSize(9));
  EXPECT_EQ(noErr, a.SetRowSize(9, 4)) << "a bad row does nothing";
  a.AtPut(2, 4, 2.5);
  // The -1 shows that a failed read stores 0 and does not just leave the variable alone.
  double d = -1;
  a.At(2, 4, d);
  EXPECT_EQ(2.5, d);
  long l = -1;
  // The cell holds the real 2.5. Reading it as a longint gives 0, not some of the bytes of the
  // real.
  a.At(2, 4, l);
  EXPECT_EQ(0, l) << "the type must match row 0";
  d = -1;
  a.At(2, 5, d);
  EXPECT_EQ(0, d);
  d = -1;
  a.At(4, 1, d);
  EXPECT_EQ(0, d);
  Free2DArray(a);

  // Rows of texts: removing rows frees their texts and their handles.
  CArray t(kValueArray2D);
  Make2DArray(t, kValueArrayText);
  // Counted once row 0 has its handle, so removing all other rows must come back to exactly this
  // number.
  long live = TLMem_LiveHandles();
  ASSERT_EQ(noErr, t.SetArraySize(2));
  ASSERT_EQ(noErr, t.SetRowSize(1, 3));
  // Column 0 gets a text as well. When a whole row goes, its element 0 goes with it, unlike
  // element 0 of an array that is merely resized: here four texts and two row handles are freed.
  for (long c = 0; c <= 3; c++) {
    CTextBlock* cell = nullptr;
    t.At(1, c, &cell);
    ASSERT_NE(nullptr, cell);
    cell->SetTo("cell");
  }
  CTextBlock* cell = nullptr;
  t.At(1, 2, &cell);
  EXPECT_EQ("cell", Text(cell));
  double wrong = -1;
  t.At(1, 2, wrong);
  EXPECT_EQ(0, wrong);
  ASSERT_EQ(noErr, t.SetArraySize(0));
  EXPECT_EQ(live, TLMem_LiveHandles()) << "row handles and their texts are freed";
  Free2DArray(t);

  // Rows of strings take the slot size of row 0.
  CArray s(kValueArray2D);
  Make2DArray(s, kValueArrayString, 16);
  ASSERT_EQ(noErr, s.SetArraySize(1));
  ASSERT_EQ(noErr, s.SetRowSize(1, 2));
  Row* row1 = RowOf(s, 1);
  // The slot size, then element 0 and two elements of 16 bytes: 50 in all.
  EXPECT_EQ(2 + 3 * 16, GetHandleSize(Val(row1->data)));
  Str255 out = {3, 'x', 'y', 'z'};
  s.At(1, 2, out);
  EXPECT_EQ(0, out[0]);
  Free2DArray(s);
}

TEST_F(HostArrayTest, StringElementsStayInsideTheirSlot) {
  CArray a;
  MakeStringArray(a, 32);
  ASSERT_EQ(noErr, a.SetArraySize(2));
  a.AtPut(1, PStr(std::string(40, 'k')).s);
  unsigned char* slot = (unsigned char*)a.ComputeAddress(1);
  // Forty characters go into a slot of 32 bytes, where one byte is the length and 31 are left for
  // characters.
  EXPECT_EQ(31, slot[0]);
  Str255 out;
  a.At(1, out);
  EXPECT_EQ(std::string(31, 'k'), std::string((char*)out + 1, out[0]));
  EXPECT_EQ(0, *(unsigned char*)a.ComputeAddress(2)) << "the next slot is untouched";

  slot[0] = 200;  // a length byte larger than the slot
  a.At(1, out);
  // The length read from the slot is capped at 31. Believing the 200 would copy bytes of the
  // neighbouring element and run past the end of the data.
  EXPECT_EQ(31, out[0]);

  a.AtPut(2, PStr("abc").s);
  a.At(2, out);
  EXPECT_EQ("abc", std::string((char*)out + 1, out[0]));
}

TEST_F(HostArrayTest, IndexesOutsideTheArrayReadClearedValuesAndWriteNothing) {
  CArray a(kValueArrayLongint);
  ASSERT_EQ(noErr, a.SetArraySize(3));
  for (long i = 0; i <= 3; i++) a.AtPut(i, (long)(100 + i));
  const std::string before = Bytes(a.fData);
  // The extreme values catch an address computed before the range check, since multiplying them by
  // the element size, or adding one, overflows.
  for (long i : {-1L, 4L, 1000000L, (long)LONG_MAX, (long)LONG_MIN}) {
    SCOPED_TRACE(i);
    long v = 77;
    a.At(i, v);
    EXPECT_EQ(0, v);
    EXPECT_EQ(nullptr, a.ComputeAddress(i));
    a.AtPut(i, 5L);
    a.AtPut(i, 5.0);
    CTextBlock* t = (CTextBlock*)1;
    a.At(i, &t);
    EXPECT_EQ(nullptr, t);
  }
  EXPECT_EQ(before, Bytes(Val(a.fData)));
  long zero = 0;
  a.At(0, zero);
  EXPECT_EQ(100, zero) << "element 0 is a valid index";

  // Accessors do not test the kind, but never reach past the data.
  CArray shorts(kValueArrayInteger);
  ASSERT_EQ(noErr, shorts.SetArraySize(2));
  const std::string shortBytes = Bytes(shorts.fData);
  // Three 2-byte elements make 6 bytes of data. A double at element 2 would cover bytes 4 to 11
  // and is refused, while a 4-byte long at element 1 covers bytes 2 to 5 and just fits.
  shorts.AtPut(2, 1.0);  // 8 bytes from the last 2-byte element
  shorts.AtPut(1, 7L);   // 4 bytes from element 1 of 2 to the end: fits
  double d = -1;
  shorts.At(2, d);
  EXPECT_EQ(0, d);
  short s = 0;
  shorts.At(1, s);
  // The long 7 was written across elements 1 and 2. On a little-endian machine its low half lies
  // in element 1, so the short reads 7.
  EXPECT_EQ(7, s);

  // A record that claims more elements than its data holds.
  CArray liar(kValueArrayText);
  // The data has room for element 0 alone, while the count says 50. Index 40 passes a test against
  // the count, so the size of the handle must be checked too.
  liar.fCount = 50;
  CTextBlock* t = (CTextBlock*)1;
  liar.At(40, &t);
  EXPECT_EQ(nullptr, t);
  // Shrinking from 50 to 10 would normally free the texts of elements 11 to 50. None of them exist
  // here, so the code must not read past the data to look for them.
  EXPECT_EQ(noErr, liar.SetArraySize(10));
  EXPECT_EQ(10, liar.GetArraySize());

  // A string array without data knows no slot size.
  CArray noData;
  // The default constructor leaves fData null, and setting the kind by hand does not allocate
  // anything.
  noData.fKind = kValueArrayString;
  EXPECT_EQ(nilHandleErr, noData.SetArraySize(3));
  Str255 out = {1, 'q'};
  noData.At(0, out);
  EXPECT_EQ(0, out[0]);
}

TEST_F(HostArrayTest, FindComparesTheFirstFourBytesFromElementOne) {
  CArray a(kValueArrayLongint);
  ASSERT_EQ(noErr, a.SetArraySize(3));
  // The value 20 is in element 0 and again in element 2, so an answer of 2 proves that the search
  // starts at element 1.
  const long values[] = {20, 10, 20, 30};
  for (long i = 0; i <= 3; i++) a.AtPut(i, values[i]);
  EXPECT_EQ(1, a.Find(10));
  EXPECT_EQ(2, a.Find(20)) << "element 0 is not searched";
  EXPECT_EQ(-1, a.Find(99));

  CArray texts(kValueArrayText);
  ASSERT_EQ(noErr, texts.SetArraySize(2));
  CTextBlock* t = nullptr;
  texts.At(2, &t);
  t->SetTo("abc");
  long firstBytes;
  memcpy(&firstBytes, t, 4);
  // For texts the comparison is with the raw start of the element's record, not its characters;
  // searching for the bytes just copied from element 2 finds that element.
  EXPECT_EQ(2, texts.Find(firstBytes));
  t->SetLength(0);
}

TEST_F(HostArrayTest, ReshapingATwoDimensionalArray) {
  // Rows beyond go, missing rows come with their elements, rows of another size are resized and
  // their current element reset; rows of the right size are left alone.
  CArray a(kValueArray2D);
  Make2DArray(a, kValueArrayReal);
  ASSERT_EQ(noErr, a.SetArraySize(5));
  for (long r = 1; r <= 5; r++) ASSERT_EQ(noErr, a.SetRowSize(r, r == 2 ? 3 : 1));
  // The current elements are written straight into the row records, and are still within the rows
  // as they stand: 1 of 1 and 2 of 3.
  RowOf(a, 1)->current = 1;
  RowOf(a, 2)->current = 2;
  a.AtPut(2, 3, 7.5);
  const long live = TLMem_LiveHandles();
  // Rows 4 and 5 are freed, rows 1 and 3 grow from one element to three, and row 2 already has
  // three. Row 1 loses its current element although it grew, whereas SetArraySize on a plain array
  // keeps it when growing.
  ASSERT_EQ(noErr, a.SetArraySize2D(3, 3));
  EXPECT_EQ(3, a.GetArraySize());
  EXPECT_EQ(live - 2, TLMem_LiveHandles()) << "the two rows beyond are freed";
  for (long r = 1; r <= 3; r++) EXPECT_EQ(3, a.GetRowSize(r)) << "row " << r;
  EXPECT_EQ(0, Val(RowOf(a, 1)->current)) << "a resized row";
  EXPECT_EQ(2, Val(RowOf(a, 2)->current)) << "a row of the right size";
  double d = 0;
  a.At(2, 3, d);
  EXPECT_EQ(7.5, d);

  ASSERT_EQ(noErr, a.SetArraySize2D(4, 3));
  Row* added = RowOf(a, 4);
  EXPECT_EQ(kValueArrayReal, Val(added->kind));
  EXPECT_EQ(0, Val(added->unused));
  EXPECT_EQ(3, Val(added->count));
  EXPECT_EQ(0, Val(added->current));
  ASSERT_NE(nullptr, Val(added->data));
  // Three elements and element 0, at 8 bytes each.
  EXPECT_EQ(4 * 8, GetHandleSize(Val(added->data)));
  EXPECT_TRUE(AllZero(*Val(added->data), 4 * 8));
  EXPECT_EQ(paramErr, a.SetArraySize2D(-1, 3));
  EXPECT_EQ(paramErr, a.SetArraySize2D(3, -1));
  Free2DArray(a);

  // Rows of strings take the slot size of row 0.
  CArray s(kValueArray2D);
  Make2DArray(s, kValueArrayString, 16);
  ASSERT_EQ(noErr, s.SetArraySize2D(2, 2));
  EXPECT_EQ(2 + 3 * 16, GetHandleSize(Val(RowOf(s, 2)->data)));
  Free2DArray(s);

  CArray notRows(kValueArrayReal);
  // An array without rows is refused and keeps its size.
  EXPECT_EQ(paramErr, notRows.SetArraySize2D(3, 3));
  EXPECT_EQ(0, notRows.GetArraySize());
}

TEST_F(HostArrayTest, WholeRowsReadAndWriteAsTheirElementsDo) {
  CArray a(kValueArray2D);
  Make2DArray(a, kValueArrayReal);
  ASSERT_EQ(noErr, a.SetArraySize2D(2, 3));
  const double written[] = {1.5, 2.5, 3.5, 4.5, 5.5};
  a.AtPutRow(1, 0, 5, written);  // columns 0 to 3 are elements, column 4 lies outside
  const std::string row2 = Bytes(Val(RowOf(a, 2)->data));
  double out[6] = {-1, -1, -1, -1, -1, -1};
  // Reads six columns starting at -1, so out[i] holds column i - 1. The first and last lie outside
  // the row and are filled with 0, and the four between are the values written to columns 0 to 3.
  a.AtRow(1, -1, 6, out);
  EXPECT_EQ(0, out[0]) << "column -1";
  EXPECT_EQ(1.5, out[1]) << "column 0";
  EXPECT_EQ(4.5, out[4]) << "column 3";
  EXPECT_EQ(0, out[5]) << "column 4";
  EXPECT_EQ(row2, Bytes(Val(RowOf(a, 2)->data))) << "nothing spills into the next row";
  for (long c = 0; c <= 3; c++) {
    double one = -1;
    a.At(1, c, one);
    EXPECT_EQ(written[c], one) << "column " << c;
  }
  // With two rows, -1 and 3 lie just outside on either side. Every value asked for still has to be
  // set to 0.
  for (long badRow : {-1L, 3L}) {
    double row[2] = {-1, -1};
    a.AtRow(badRow, 1, 2, row);
    EXPECT_EQ(0, row[0]);
    EXPECT_EQ(0, row[1]);
    a.AtPutRow(badRow, 1, 2, written);
  }
  Free2DArray(a);

  // Rows of another kind are neither read nor written.
  CArray l(kValueArray2D);
  Make2DArray(l, kValueArrayLongint);
  ASSERT_EQ(noErr, l.SetArraySize2D(1, 2));
  l.AtPut(1, 1, 7L);
  const std::string before = Bytes(Val(RowOf(l, 1)->data));
  // The row and columns are valid, so it is the kind of the row that must stop this write of
  // doubles over 4-byte elements.
  l.AtPutRow(1, 1, 2, written);
  EXPECT_EQ(before, Bytes(Val(RowOf(l, 1)->data)));
  double row[2] = {-1, -1};
  l.AtRow(1, 1, 2, row);
  EXPECT_EQ(0, row[0]);
  EXPECT_EQ(0, row[1]);
  Free2DArray(l);
}

TEST_F(HostArrayTest, ReshapingFailsWithTheRowsItHad) {
  // Each new row's handle and the array's own growth are allocations; any of them failing gives
  // the Memory Manager's error with the array as it was, and nothing leaks.
  for (long failing = 1; failing <= 3; failing++) {
    SCOPED_TRACE(failing);
    CArray a(kValueArray2D);
    Make2DArray(a, kValueArrayLongint);
    const std::string before = Bytes(a.fData);
    const long live = TLMem_LiveHandles();
    TLMem_FailAllocation(failing);
    EXPECT_EQ(memFullErr, a.SetArraySize2D(2, 4));
    TLMem_FailAllocation(0);
    EXPECT_EQ(0, a.GetArraySize());
    // Covers the record of row 0 too, including its handle, which Free2DArray still needs.
    EXPECT_EQ(before, Bytes(a.fData));
    EXPECT_EQ(live, TLMem_LiveHandles());
    Free2DArray(a);
  }
}

TEST_F(HostArrayTest, StringsInStringAndTextArrays) {
  CArray strings;
  MakeStringArray(strings, 8);
  ASSERT_EQ(noErr, strings.SetArraySize(2));
  CArray texts(kValueArrayText);
  ASSERT_EQ(noErr, texts.SetArraySize(2));
  CArray longs(kValueArrayLongint);
  ASSERT_EQ(noErr, longs.SetArraySize(2));
  EXPECT_TRUE(strings.IsArrayStringOrText());
  EXPECT_TRUE(texts.IsArrayStringOrText());
  EXPECT_FALSE(longs.IsArrayStringOrText());

  const PStr value("twelve chars");
  // A slot of 8 bytes has room for the length and seven characters, so "twelve chars" is cut to
  // "twelve " with its trailing space.
  EXPECT_EQ(noErr, strings.PutString(1, value.s));
  EXPECT_EQ(noErr, texts.PutString(1, value.s));
  EXPECT_EQ(noErr, longs.PutString(1, value.s));
  const std::string longsBefore = Bytes(longs.fData);
  Str255 out = {3, 'x', 'y', 'z'};
  strings.GetString(1, out);
  EXPECT_EQ("twelve ", std::string((char*)out + 1, out[0])) << "what fits in the slot";
  texts.GetString(1, out);
  EXPECT_EQ("twelve chars", std::string((char*)out + 1, out[0])) << "the whole string";
  longs.GetString(1, out);
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(longsBefore, Bytes(longs.fData)) << "another kind is not written";
  for (long bad : {-1L, 3L}) {
    EXPECT_EQ(noErr, texts.PutString(bad, value.s));
    // Reset on each pass, so an empty answer must come from this call and not from the one before.
    out[0] = 3;
    texts.GetString(bad, out);
    EXPECT_EQ(0, out[0]);
  }

  // A text that cannot grow answers the Memory Manager's error and keeps what it held.
  TLMem_FailAllocation(1);
  // Element 2 is still empty and needs memory to take the string. It must not be left with a
  // length but no characters.
  EXPECT_EQ(memFullErr, texts.PutString(2, value.s));
  TLMem_FailAllocation(0);
  texts.GetString(2, out);
  EXPECT_EQ(0, out[0]);

  // Removing the elements also frees the text put in element 1. A null pointer and a record that
  // is no array are accepted and answer noErr as well.
  EXPECT_EQ(noErr, EmptyArray(&texts));
  EXPECT_EQ(0, texts.GetArraySize());
  EXPECT_EQ(noErr, EmptyArray(nullptr));
  CArray undefined;
  undefined.fKind = kValueUndefined;
  EXPECT_EQ(noErr, EmptyArray(&undefined));
  strings.SetArraySize(0);
  DisposeHandle(strings.fData);
  // Clears the field so that the handle just disposed of is not used or released again through the
  // array.
  strings.fData = nullptr;
}

TEST_F(HostArrayTest, GuardsPutTheLockStateBack) {
  CArray a(kValueArrayLongint);
  EXPECT_FALSE(a.IsLocked());
  {
    // A guard remembers the state it finds and puts that back when it is destroyed. If it simply
    // unlocked, the inner guard would take the lock away from the outer one.
    SArrayLocker outer(&a);
    EXPECT_TRUE(a.IsLocked());
    {
      SArrayLocker inner(&a);
      EXPECT_TRUE(a.IsLocked());
    }
    EXPECT_TRUE(a.IsLocked()) << "the inner guard found it locked";
  }
  EXPECT_FALSE(a.IsLocked());

  a.Lock();
  {
    SArrayLocker guard(&a);
    // The guard found the array locked, so leaving the block locks it again even though it was
    // unlocked in between.
    a.Unlock();
  }
  EXPECT_TRUE(a.IsLocked()) << "locked again: it was locked before";
  a.Unlock();
  { SArrayLocker inert(nullptr); }

  CArray b(kValueArray2D);
  Make2DArray(b, kValueArrayLongint);
  ASSERT_EQ(noErr, b.SetArraySize(2));
  {
    // Locks the data of row 1 alone; row 2 stays as it was.
    SArrayRowLocker row(&b, 1);
    EXPECT_TRUE(b.IsRowLocked(1));
    EXPECT_FALSE(b.IsRowLocked(2));
    // Row 3 lies beyond the two rows, and the array of the next guard has no rows at all. Both
    // guards must do nothing, when created and again when destroyed.
    SArrayRowLocker bad(&b, 3);
    SArrayRowLocker notRows(&a, 0);
    EXPECT_FALSE(a.IsLocked());
  }
  EXPECT_FALSE(b.IsRowLocked(1));
  // Locking by hand without a guard lasts until the matching UnlockRow.
  b.LockRow(2);
  EXPECT_TRUE(b.IsRowLocked(2));
  b.UnlockRow(2);
  EXPECT_FALSE(b.IsRowLocked(2));
  Free2DArray(b);
}

}  // namespace
