// Host variables in the host's record layouts: what a parameter slot points to, value records
// of every kind, arrays with their element layouts, and the handles they own.
#include <gtest/gtest.h>
#include <string.h>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "TavlinHost.h"

namespace {

using namespace tlhost;

TEST(HostValues, SlotsPointAtTheValueInTheHostLayout) {
  CLongint l(-7);
  EXPECT_EQ(-7, *(int32_t*)l.SlotAddress());
  CReal r(2.5);
  EXPECT_EQ(2.5, *(double*)r.SlotAddress());
  CText t("abc");
  auto* text = (HostTextRecord*)t.SlotAddress();
  ASSERT_EQ(3, text->length);
  EXPECT_EQ(0, memcmp(*text->text, "abc", 3));
  CText empty;
  EXPECT_EQ(0, ((HostTextRecord*)empty.SlotAddress())->length);
  Handle none = ((HostTextRecord*)empty.SlotAddress())->text;
  EXPECT_EQ(nullptr, none);  // no handle for no text
  CString s("hello", 10);
  EXPECT_EQ(0, memcmp(s.SlotAddress(), "\x05hello", 6));
  CDate d(31, 12, 2004);
  auto* date = (HostDateRecord*)d.SlotAddress();
  EXPECT_EQ(31, date->day);
  EXPECT_EQ(12, date->month);
  EXPECT_EQ(2004, date->year);
  CBlob blob(std::string("\x01\0\x02", 3)), noBlob;
  EXPECT_EQ(3, GetHandleSize(*(Handle*)blob.SlotAddress()));
  EXPECT_EQ(nullptr, *(Handle*)noBlob.SlotAddress());
}

TEST(HostValues, ChangesMadeInPlaceAreReadBackAndChecked) {
  // A command changes a text in place: the variable reads the new length of its own handle.
  CText t("abcdef");
  auto* text = (HostTextRecord*)t.SlotAddress();
  SetHandleSize(text->text, 3);
  text->length = 3;
  EXPECT_EQ("abc", t.Text());
  std::vector<std::string> problems;
  t.CheckAfterCall(&problems, "p1");
  EXPECT_TRUE(problems.empty());
  text->length = 9;  // a length beyond the handle is repaired and reported
  t.CheckAfterCall(&problems, "p1");
  ASSERT_EQ(1u, problems.size());
  EXPECT_EQ("abc", t.Text());
  CString s("", 5);
  memcpy(s.SlotAddress(), "\x08" "abcdefgh", 9);  // longer than the declared 5
  s.CheckAfterCall(&problems, "p2");
  EXPECT_EQ("abcde", s.Text());
  EXPECT_EQ(2u, problems.size());
}

TEST(HostValues, ValueRecordsOfEachKind) {
  struct {
    CVar* var;
    uint8_t kind;
    size_t offset;    // where the value sits in the record
    std::string bytes;
  } cases[] = {
      {new CLongint(0x01020304), kLongint, 2, std::string("\x04\x03\x02\x01", 4)},
      {new CTime(61), kTime, 2, std::string("\x3D\0\0\0", 4)},
      {new CBoolean(true), kBoolean, 2, "\x01"},
      {new CDate(2, 3, 2000), kDate, 2, std::string("\x02\0\x03\0\xD0\x07", 6)},
      {new CString("xy", 30), kString, 2, std::string("\x1E\0\x02xy", 5)},
  };
  for (auto& c : cases) {
    HostValueRecord r;
    c.var->ToRecord(&r);
    EXPECT_EQ(c.kind, r.kind);
    EXPECT_EQ(c.bytes, std::string((const char*)&r + c.offset, c.bytes.size())) << (int)c.kind;
    CVar back;
    ASSERT_TRUE(back.AdoptRecord(r));
    EXPECT_EQ(c.var->Text(), back.Text()) << (int)c.kind;
    EXPECT_EQ(c.kind, back.Kind());
    delete c.var;
  }
  CReal real(-1.25);
  HostValueRecord r;
  real.ToRecord(&r);
  double d;
  memcpy(&d, (const char*)&r + 2, 8);
  EXPECT_EQ(-1.25, d);
}

TEST(HostValues, TextRecordsLendAndAdoptHandles) {
  long before = TLMem_LiveHandles();
  {
    CText t("shared");
    HostValueRecord r;
    t.ToRecord(&r);
    EXPECT_EQ(6, r.u.text.length);
    Handle lent = r.u.text.text, own = t.TextRecord()->text;
    EXPECT_EQ(own, lent);  // lent, not copied
    // Written back with the same handle (changed in place): the variable keeps its handle.
    SetHandleSize(r.u.text.text, 2);
    r.u.text.length = 2;
    ASSERT_TRUE(t.AdoptRecord(r));
    EXPECT_EQ("sh", t.Text());
    // A new handle replaces the old one, which the variable disposes of.
    HostValueRecord n;
    memset(&n, 0, sizeof n);
    n.kind = kText;
    n.u.text.length = 3;
    PtrToHand("new", &n.u.text.text, 3);
    ASSERT_TRUE(t.AdoptRecord(n));
    EXPECT_EQ("new", t.Text());
    // A text record into a longint variable converts and disposes of the handle it was given.
    CLongint l;
    HostValueRecord x;
    memset(&x, 0, sizeof x);
    x.kind = kText;
    x.u.text.length = 2;
    PtrToHand("42", &x.u.text.text, 2);
    ASSERT_TRUE(l.AdoptRecord(x));
    EXPECT_EQ(kText, l.Kind());  // a variable takes the kind it is given
    EXPECT_EQ("42", l.Text());
  }
  EXPECT_EQ(before, TLMem_LiveHandles());
}

TEST(HostValues, AHandleDisposedBehindTheHostsBackIsNoticedNotReused) {
  CHost host;
  {
    CText t("lent");
    DisposeHandle(t.TextRecord()->text);  // as a plug-in that frees a record it was only lent
    EXPECT_EQ("", t.Text());
  }  // and the variable does not dispose of it again
  ASSERT_FALSE(host.Problems().empty());
  EXPECT_NE(std::string::npos, host.Problems()[0].find("no longer alive"));
}

TEST(HostValues, ArraysInTheHostLayout) {
  long before = TLMem_LiveHandles();
  {
    CStringArray s(2, 31);
    HostArrayRecord* a = s.ArrayRecord();
    EXPECT_EQ(kStringArray, a->kind);
    int32_t count = a->count;
    EXPECT_EQ(2, count);
    int16_t slot;
    memcpy(&slot, *a->data, 2);
    EXPECT_EQ(32, slot);  // length byte and 31 characters
    EXPECT_EQ(2 + 3 * 32, GetHandleSize(a->data));
    s.AtPut(1, CValue::String(std::string(40, 'x')));
    EXPECT_EQ(std::string(31, 'x'), s.At(1).text);

    CTextArray t(3);
    for (long i = 0; i <= 3; ++i) t.AtPut(i, CValue::Text("t" + std::to_string(i)));
    EXPECT_EQ(6, ArrayElementSize(kTextArray));
    HostTextRecord e2;
    memcpy(&e2, *t.ArrayRecord()->data + 2 * 6, 6);
    EXPECT_EQ(2, e2.length);
    EXPECT_EQ(0, memcmp(*e2.text, "t2", 2));
    t.Resize(1);  // removed elements give their handles back
    EXPECT_EQ(1, t.Size());
    EXPECT_EQ("t1", t.At(1).text);
    EXPECT_EQ("", t.At(2).text);  // outside the array: the cleared value

    CReal2DArray m(3, 3);
    HostArrayRecord* rec = m.ArrayRecord();
    EXPECT_EQ(kArray2D, rec->kind);
    int32_t rows = rec->count;
    EXPECT_EQ(3, rows);
    for (long r = 0; r <= 3; ++r) EXPECT_EQ(3, m.Columns(r)) << r;
    m.AtPut(2, 3, CValue::Real(4.5));
    HostArrayRecord row2;
    memcpy(&row2, *rec->data + 12 * 2, 12);
    EXPECT_EQ(kRealArray, row2.kind);
    double d;
    memcpy(&d, *row2.data + 3 * 8, 8);
    EXPECT_EQ(4.5, d);
    EXPECT_EQ(4.5, m.At(2, 3).real);

    CVar l2;
    l2.Retype2D(kLongintArray, 2, 4);
    EXPECT_EQ(kLongintArray, l2.ElementKind());
    EXPECT_EQ(4, l2.Columns(2));
  }
  EXPECT_EQ(before, TLMem_LiveHandles());
}

TEST(HostValues, ConversionsOfScriptValues) {
  struct {
    CValue value;
    long asLong;
    std::string asText;
  } cases[] = {
      {CValue::Real(2.9), 2, "2.9"},    {CValue::Real(-2.9), -2, "-2.9"},    {CValue::Text("12ab"), 12, "12ab"},
      {CValue::Bool(true), 1, "True"}, {CValue::Date(5, 1, 2004), 0, "01/05/2004"}, {CValue::Time(3723), 3723, "01:02:03"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.asLong, c.value.AsLong()) << c.asText;
    EXPECT_EQ(c.asText, c.value.AsText());
  }
  CLongint l(1);
  EXPECT_FALSE(l.Set(CValue::Text("x")));  // a longint takes no text
  EXPECT_EQ(1, l.Long());
  CString s("", 3);
  EXPECT_TRUE(s.Set(CValue::Text("abcdef")));
  EXPECT_EQ("abc", s.Text());
}

}  // namespace
