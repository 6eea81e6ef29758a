// Value records: conversions out of and into records, coercion between records, release, the
// string cap, dates in seconds, and the host formatting of values as strings and texts.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FourD.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "ScriptedHost.h"
#include "TextBlock.h"
#include "ValueBlock.h"

namespace {

// Fields of packed host records are read by value: a reference to one may be misaligned.
template <typename T>
T Val(T v) {
  return v;
}

// Builds a Pascal string in place; as a temporary it lives until the end of the full expression,
// long enough for the call it is passed to.
struct PStr {
  unsigned char s[256];
  explicit PStr(const std::string& text) {
    size_t n = text.size() > 255 ? 255 : text.size();
    s[0] = (unsigned char)n;
    memcpy(s + 1, text.data(), n);
  }
};

// Reads as many characters as the length byte says, so zero bytes inside the string are kept.
std::string P(const unsigned char* s) { return std::string((const char*)s + 1, s[0]); }

// Takes the record by reference and checks handle and length first, so a zeroed text record reads
// as empty.
std::string Text(const TextBlock& t) {
  return t.fText && t.fLength > 0 ? std::string(*t.fText, (size_t)t.fLength) : std::string();
}

// A record of one kind; texts are made from `text`.
struct Record {
  ValueBlock v;
  // Zeroes the whole record before setting the kind, so handles start as null and a record can be
  // freed even if nothing was ever put into it.
  Record(UInt8 kind) {
    memset(&v, 0, sizeof v);
    v.fKind = kind;
  }
  static Record Real(double d) { Record r(kValueReal); r.v.fReal.fDouble = d; return r; }
  static Record Long(long n) { Record r(kValueLongint); r.v.fLong = n; return r; }
  static Record Time(long n) { Record r(kValueTime); r.v.fTime = n; return r; }
  static Record Bool(UInt8 b) { Record r(kValueBoolean); r.v.fBoolean = b; return r; }
  static Record Date(short d, short m, short y) { Record r(kValueDate); r.v.fDate = DateBlock{d, m, y}; return r; }
  // The max argument sets the room noted in the record and does not shorten s, which is cut at 255
  // by PStr alone.
  static Record Str(const std::string& s, short max = 255) {
    Record r(kValueString);
    r.v.fString.fMaxLength = max;
    memcpy(r.v.fString.fString, PStr(s).s, 256);
    return r;
  }
  // The record owns the handle made here, so each test must pass it to FreeValueBlock or the leak
  // check fails.
  static Record Txt(const std::string& s) {
    Record r(kValueText);
    AsCTextBlock(&r.v.fText)->SetTo(s.c_str());
    return r;
  }
};

// What the host was sent: the selector, the kind (+272), the style (+276) and the format (+310)
// of a classic call, the picture or characters of an engine call.
struct CSent {
  // One shape for both sorts of call, so that a test can count and compare them in a single list.
  int32_t selector;
  long kind;
  long style;
  std::string format;
  // Null for classic calls. For engine calls it serves to compare addresses, as what it points to
  // may already be released.
  const void* pointer;
};

// Formatting as the host answers it here: a tag of the kind and what the host was given.
void AnswerFormatting(ParameterBlock& b) {
  double real;
  memcpy(&real, b.fReal, sizeof real);
  DateBlock date;
  // The six bytes of the date arrive in two fields: day and month in the first four bytes, the
  // year in the last two.
  memcpy(&date, &b.fDateLong, 4);
  memcpy((char*)&date + 4, &b.fDateShort, 2);
  // The format must be copied out here, because the answer is written over the same field,
  // fString2, further down.
  const std::string string1 = PascalToString(b.fString1), format = PascalToString(b.fString2);
  char text[128];
  switch (b.fLong1) {
    case kValueLongint: snprintf(text, sizeof text, "L%ld", (long)b.fValue); break;
    case kValueBoolean: snprintf(text, sizeof text, "B%d", b.fShort); break;
    case kValueReal: snprintf(text, sizeof text, "R%g", real); break;
    case kValueDate: snprintf(text, sizeof text, "D%d/%d/%d s%ld", date.fDay, date.fMonth, date.fYear, (long)b.fLong2); break;
    case kValueTime: snprintf(text, sizeof text, "T%ld s%ld", (long)b.fValue, (long)b.fLong2); break;
    // Strings and texts to be formatted come with kind 0 and their characters in fString1.
    case 0: snprintf(text, sizeof text, "S%s", string1.c_str()); break;
    default: snprintf(text, sizeof text, "?"); break;
  }
  // The format follows a bar and only when one was sent, so an answer without a bar proves that
  // the format field was empty.
  const std::string answer = std::string(text) + (format.empty() ? "" : "|" + format);
  // Cuts the answer to the 81 characters that the field takes after its length byte.
  const size_t n = answer.size() > 81 ? 81 : answer.size();
  b.fString2[0] = (unsigned char)n;
  memcpy(b.fString2 + 1, answer.data(), n);
  b.fError = 0;
}

class ValueBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counted before the host is installed, so handles made by the host and not given back also
    // show up as a leak.
    fLive = TLMem_LiveHandles();
    Install();
  }
  void TearDown() override {
    // The host has to go before the count is compared, or handles it still holds would look like
    // leaks.
    fHost.reset();
    TLMem_FailAllocation(0);
    EXPECT_EQ(fLive, TLMem_LiveHandles()) << "a handle leaked";
  }
  // A fresh scripted host of that version, which formats values; its engine entry is bound from
  // 0x1100 only, as FourD::Init binds it.
  void Install(UInt32 version = 0x0680) {
    // Starting from a new host also drops recorded calls and scripted failures, which a test can
    // use to return to normal answers.
    fHost.reset();
    fHost.emplace(version);
    // Below 0x1100 there must be no engine entry, so that releasing a record takes the classic
    // path through handles.
    if (version < 0x1100) FourD::fCallBack11Address = nullptr;
    fHost->On(kFDSel_FormatValue, &AnswerFormatting);
  }
  // The calls the host was sent, the classic ones first.
  std::vector<CSent> Calls() const {
    // Built anew on each use and grouped by sort of call, so the order between a classic and an
    // engine call cannot be read from it.
    std::vector<CSent> sent;
    for (const CScriptedCall& c : fHost->fCalls)
      sent.push_back({c.selector, c.block.fLong1, c.block.fLong2, PascalToString(c.block.fString2), nullptr});
    // Engine calls carry no kind, style or format; the pointer is the picture for a picture
    // release and the characters otherwise.
    for (const CScriptedEngineCall& c : fHost->fEngineCalls)
      sent.push_back({c.selector, 0, 0, "",
                      c.selector == kFDEngSel_DisposePicture ? (const void*)c.block.fPicture
                                                             : (const void*)c.block.fString.fChars});
    return sent;
  }
  void ClearCalls() {
    fHost->fCalls.clear();
    fHost->fEngineCalls.clear();
  }

  // Optional so that a test can exchange the host midway and TearDown can destroy it before
  // counting handles.
  std::optional<CScriptedHost> fHost;
  long fLive = 0;
};

// Runs one record through all five conversions. Texts and strings are read as numbers from their
// start, as "42.5abc" gives 42.5, and a text's 256th character is no longer seen: 255 spaces
// followed by 7 give 0.
TEST_F(ValueBlockTest, ValuesOutOfRecordsOfEveryKind) {
  struct Case {
    const char* name;
    std::function<Record()> make;
    short err;  // of every conversion but Value2Date
    // Reals lose their fraction towards zero, so -2.9 gives -2, and 1e30 is held at 2147483647,
    // the largest 32-bit value.
    long asLong;
    double asReal;
    // For reals this follows the truncated number: 0.5 gives 0 and -2.9 gives 1. For texts and
    // strings it tells whether there are characters, so "abc" gives 1 although its number is 0. A
    // date is true when its year is not zero.
    UInt8 asBoolean;
    // Kept apart from err, though both are the same in these rows: a longint has no date, yet
    // Value2Date answers 0 and writes the empty one.
    short dateErr;
  } const cases[] = {
      {"real 2.9", [] { return Record::Real(2.9); }, 0, 2, 2.9, 1, 0},
      {"real -2.9", [] { return Record::Real(-2.9); }, 0, -2, -2.9, 1, 0},
      {"real 0.5", [] { return Record::Real(0.5); }, 0, 0, 0.5, 0, 0},
      {"real too large", [] { return Record::Real(1e30); }, 0, 2147483647L, 1e30, 1, 0},
      {"text number", [] { return Record::Txt("42.5abc"); }, 0, 42, 42.5, 1, 0},
      {"text no number", [] { return Record::Txt("abc"); }, 0, 0, 0.0, 1, 0},
      {"text empty", [] { return Record::Txt(""); }, 0, 0, 0.0, 0, 0},
      {"text number after 255", [] { return Record::Txt(std::string(255, ' ') + "7"); }, 0, 0, 0.0, 1, 0},
      {"date", [] { return Record::Date(1, 2, 2000); }, 0, 0, 0.0, 1, 0},
      {"date zero year", [] { return Record::Date(1, 2, 0); }, 0, 0, 0.0, 0, 0},
      {"boolean", [] { return Record::Bool(1); }, 0, 1, 1.0, 1, 0},
      {"longint", [] { return Record::Long(-7); }, 0, -7, -7.0, 1, 0},
      {"time", [] { return Record::Time(3600); }, 0, 3600, 3600.0, 1, 0},
      {"string", [] { return Record::Str("3.5"); }, 0, 3, 3.5, 1, 0},
      {"string empty", [] { return Record::Str(""); }, 0, 0, 0.0, 0, 0},
      {"picture", [] { return Record(kValuePicture); }, -1999, 0, 0.0, 0, -1999},
      {"BLOB", [] { return Record(kValueBLOB); }, -1999, 0, 0.0, 0, -1999},
      {"undefined", [] { return Record(kValueUndefined); }, -1999, 0, 0.0, 0, -1999},
      {"host string", [] { return Record(kValueHostString); }, -1999, 0, 0.0, 0, -1999},
      {"array", [] { return Record(kValueArrayLongint); }, -1999, 0, 0.0, 0, -1999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r = c.make();
    // The outputs start at 99 or 9 so that an unwritten one is noticed: a refused kind must still
    // set them to zero, not leave the old value.
    long l = 99;
    double d = 99;
    REAL_U real = {99.0, {0, 0}};
    UInt8 b = 99;
    DateBlock date = {9, 9, 9};
    EXPECT_EQ(c.err, Value2Long(&r.v, &l));
    EXPECT_EQ(c.err, Value2NativeReal(&r.v, &d));
    EXPECT_EQ(c.err, Value2REAL(&r.v, &real));
    EXPECT_EQ(c.err, Value2Boolean(&r.v, &b));
    EXPECT_EQ(c.dateErr, Value2Date(&r.v, &date));
    EXPECT_EQ(c.asLong, l);
    EXPECT_DOUBLE_EQ(c.asReal, d);
    EXPECT_DOUBLE_EQ(c.asReal, Val(real.fDouble));
    EXPECT_EQ(c.asBoolean, b);
    const bool isDate = r.v.fKind == kValueDate;
    EXPECT_EQ(isDate ? Val(r.v.fDate.fYear) : 0, Val(date.fYear)) << "other kinds give the empty date";
    // Releases the handle of the text rows; the other rows own nothing.
    FreeValueBlock(&r.v);
  }
  long l;
  // A missing record is a parameter error, told apart from the -1999 of a kind that does not
  // convert.
  EXPECT_EQ(paramErr, Value2Long(nullptr, &l));
}

// Here the kind already set in the record is an input: it decides how the value is stored, and the
// call does not change it to suit the value.
TEST_F(ValueBlockTest, ValuesIntoRecordsOfAPresetKind) {
  struct Case {
    const char* name;
    std::function<short(ValueBlock*)> put;
    double real;  // into kind 1
    // Follows the truncated number, as in reading: 0.4 is stored as 0, -2.9 and -5 as 1.
    UInt8 boolean;
    // Truncated towards zero: -2.9 is stored as -2 in both kinds, not as -3.
    long longint;  // into kinds 9 and 11
  } const cases[] = {
      {"native real -2.9", [](ValueBlock* v) { return NativeReal2ValueBlock(-2.9, v); }, -2.9, 1, -2},
      {"native real 0.4", [](ValueBlock* v) { return NativeReal2ValueBlock(0.4, v); }, 0.4, 0, 0},
      {"REAL 7.75", [](ValueBlock* v) { return REAL2ValueBlock(LongToREAL(7), v); }, 7.0, 1, 7},
      {"long -5", [](ValueBlock* v) { return Long2ValueBlock(-5, v); }, -5.0, 1, -5},
      {"time 0", [](ValueBlock* v) { return Time2ValueBlock(0, v); }, 0.0, 0, 0},
      {"boolean 1", [](ValueBlock* v) { return Boolean2ValueBlock(1, v); }, 1.0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so a value left by the previous one cannot pass for a result.
    Record real(kValueReal), boolean(kValueBoolean), longint(kValueLongint), time(kValueTime);
    Record text(kValueText), date(kValueDate);
    EXPECT_EQ(0, c.put(&real.v));
    EXPECT_EQ(0, c.put(&boolean.v));
    EXPECT_EQ(0, c.put(&longint.v));
    EXPECT_EQ(0, c.put(&time.v));
    EXPECT_EQ(-1999, c.put(&text.v));
    EXPECT_EQ(-1999, c.put(&date.v));
    EXPECT_DOUBLE_EQ(c.real, Val(real.v.fReal.fDouble));
    EXPECT_EQ(c.boolean, Val(boolean.v.fBoolean));
    EXPECT_EQ(c.longint, Val(longint.v.fLong));
    EXPECT_EQ(c.longint, Val(time.v.fTime));
    // A refused number must not have given the text record a handle, which nobody here would
    // release.
    EXPECT_EQ(nullptr, Val(text.v.fText.fText));
  }
  EXPECT_EQ(2, REALToLong(ShortToREAL(2)));
  // -3.99 tells truncation from rounding down or to the nearest, both of which would give -4.
  REAL_U r = {-3.99, {0, 0}};
  EXPECT_EQ(-3, REALToShort(r));
  Record d(kValueDate), s(kValueString);
  // The order is day, month, year, so this is 3 April 1999.
  DateBlock when = {3, 4, 1999};
  EXPECT_EQ(0, Date2ValueBlock(&when, &d.v));
  EXPECT_EQ(1999, Val(d.v.fDate.fYear));
  // A date does not go into a string record by itself; making it readable takes the host's
  // formatting through Value2String.
  EXPECT_EQ(-1999, Date2ValueBlock(&when, &s.v));
}

// A factory and not a ready record, so a text's handle is made when its case runs and freed in the
// same round.
struct CoercionCase {
  const char* name;
  std::function<Record()> from;
  UInt8 toKind;
  short err;
  std::string expected;  // the target's value written out, "-" when refused
};

// Runs each case; a refused coercion leaves a longint target as it was.
void CheckCoercions(const std::vector<CoercionCase>& cases) {
  for (const CoercionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Record from = c.from();
    Record to(c.toKind);
    // A text going into a string record is cut at this room, which the constructor left at zero.
    to.v.fString.fMaxLength = 255;  // for string targets; harmless for others
    to.v.fKind = c.toKind;
    // 4242 is the result of none of the cases, so finding it afterwards means that nothing was
    // written.
    if (c.toKind == kValueLongint || c.toKind == kValueTime) to.v.fLong = 4242;
    EXPECT_EQ(c.err, CoerseValueBlock(&from.v, &to.v));
    // Large enough for the longest string record, 255 characters, and its terminator.
    char out[300];
    switch (c.toKind) {
      case kValueLongint: snprintf(out, sizeof out, "%ld", (long)to.v.fLong); break;
      case kValueTime: snprintf(out, sizeof out, "%ld", (long)to.v.fTime); break;
      case kValueBoolean: snprintf(out, sizeof out, "%d", to.v.fBoolean); break;
      case kValueReal: snprintf(out, sizeof out, "%g", to.v.fReal.fDouble); break;
      case kValueText: snprintf(out, sizeof out, "%s", Text(to.v.fText).c_str()); break;
      case kValueString: snprintf(out, sizeof out, "%s", P(to.v.fString.fString).c_str()); break;
      case kValueDate: snprintf(out, sizeof out, "%d/%d/%d", to.v.fDate.fDay, to.v.fDate.fMonth, to.v.fDate.fYear); break;
      // Pictures and BLOBs have no written form here, so their cases rest on the error code alone.
      default: out[0] = 0;
    }
    if (c.err == 0) {
      EXPECT_EQ(c.expected, out);
    } else if (c.toKind == kValueLongint) {
      EXPECT_STREQ("4242", out) << "refused: the target is untouched";
    }
    // Source and target are both freed, so a coerced text needs a handle of its own; a shared one
    // would be released twice.
    FreeValueBlock(&from.v);
    FreeValueBlock(&to.v);
  }
}

// Reals, booleans and longints convert into the numeric kinds and refuse every other kind.
TEST_F(ValueBlockTest, CoercionOfNumbersConvertsOrRefuses) {
  // Numbers change as they do in the conversions above: 59.9 becomes the time 59, 0.2 the boolean
  // 0 and -3 the boolean 1. Equal kinds are no guarantee of success: a BLOB into a BLOB is
  // refused.
  CheckCoercions({
      {"real to longint", [] { return Record::Real(-2.9); }, kValueLongint, 0, "-2"},
      {"real to boolean", [] { return Record::Real(0.2); }, kValueBoolean, 0, "0"},
      {"real to time", [] { return Record::Real(59.9); }, kValueTime, 0, "59"},
      {"real to real", [] { return Record::Real(1.25); }, kValueReal, 0, "1.25"},
      {"boolean to real", [] { return Record::Bool(1); }, kValueReal, 0, "1"},
      {"boolean to longint", [] { return Record::Bool(1); }, kValueLongint, 0, "1"},
      {"boolean to time", [] { return Record::Bool(1); }, kValueTime, 0, "1"},
      {"boolean to boolean", [] { return Record::Bool(1); }, kValueBoolean, 0, "1"},
      {"longint to time", [] { return Record::Long(60); }, kValueTime, 0, "60"},
      {"longint to longint", [] { return Record::Long(-7); }, kValueLongint, 0, "-7"},
      {"longint to boolean", [] { return Record::Long(-3); }, kValueBoolean, 0, "1"},
      {"longint to real", [] { return Record::Long(5); }, kValueReal, 0, "5"},
      {"longint to text", [] { return Record::Long(5); }, kValueText, -1999, "-"},
      {"boolean to string", [] { return Record::Bool(1); }, kValueString, -1999, "-"},
      {"real to date", [] { return Record::Real(1); }, kValueDate, -1999, "-"},
      {"longint to picture", [] { return Record::Long(1); }, kValuePicture, -1999, "-"},
      {"picture to longint", [] { return Record(kValuePicture); }, kValueLongint, -1999, "-"},
      {"BLOB to BLOB", [] { return Record(kValueBLOB); }, kValueBLOB, -1999, "-"},
  });
}

// Mended fault: from a text, date, time or string the coercion converts where the kinds convert
// and answers -1999 otherwise, instead of answering 0 with nothing written (a failure reported
// as success: the caller would read the target's old value as the converted one).
TEST_F(ValueBlockTest, CoercionFromTextDateTimeAndString_MendedFaultConvertsInsteadOfAnsweringSuccessUnwritten) {
  // Coercion is stricter than Value2Long: that reads 42 out of the text "42.5abc", while here a
  // text "12" into a longint is refused. Texts and strings convert among themselves, times go into
  // numbers, and a date goes into a date.
  CheckCoercions({
      {"time to longint", [] { return Record::Time(3600); }, kValueLongint, 0, "3600"},
      {"time to real", [] { return Record::Time(90); }, kValueReal, 0, "90"},
      {"text to string", [] { return Record::Txt("hello"); }, kValueString, 0, "hello"},
      {"text to text", [] { return Record::Txt("copy"); }, kValueText, 0, "copy"},
      {"string to text", [] { return Record::Str("str"); }, kValueText, 0, "str"},
      {"string to string", [] { return Record::Str("same"); }, kValueString, 0, "same"},
      {"date to date", [] { return Record::Date(5, 6, 2007); }, kValueDate, 0, "5/6/2007"},
      {"text to longint", [] { return Record::Txt("12"); }, kValueLongint, -1999, "-"},
      {"string to real", [] { return Record::Str("1.5"); }, kValueReal, -1999, "-"},
      {"date to longint", [] { return Record::Date(1, 1, 2000); }, kValueLongint, -1999, "-"},
      {"time to date", [] { return Record::Time(5); }, kValueDate, -1999, "-"},
  });
}

// What is kept is the smallest of the text's length, the record's room and 255, the most a length
// byte can express. A room of 300 with 300 characters therefore keeps 255, and a negative room
// keeps none.
TEST_F(ValueBlockTest, TextIntoStringRecordsIsCutAtTheRecordsRoom) {
  struct Case {
    short maxLength;
    size_t textLength;
    size_t kept;
  } const cases[] = {{10, 20, 10}, {30, 20, 20}, {300, 300, 255}, {-4, 20, 0}, {255, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    Record to(kValueString);
    to.v.fString.fMaxLength = c.maxLength;
    // Fills the string with a false length of 119 (0x77), so that even an empty result has to
    // write its length byte.
    memset(to.v.fString.fString, 0x77, sizeof to.v.fString.fString);
    CTextBlock text(std::string(c.textLength, 'c').c_str());
    EXPECT_EQ(0, Text2ValueBlock(AsTextBlock(&text), &to.v));
    EXPECT_EQ(std::string(c.kept, 'c'), P(to.v.fString.fString));
    text.SetLength(0);
  }
  // The same call by target kind: a text record takes the whole text, a longint record refuses it.
  Record t(kValueText), l(kValueLongint);
  CTextBlock text("abc");
  EXPECT_EQ(0, Text2ValueBlock(AsTextBlock(&text), &t.v));
  EXPECT_EQ("abc", Text(Val(t.v.fText)));
  EXPECT_NE(Val(text.fText), Val(t.v.fText.fText)) << "the record gets its own copy";
  EXPECT_EQ(-1999, Text2ValueBlock(AsTextBlock(&text), &l.v));
  // Source and copy have separate handles, so each of them is released separately.
  text.SetLength(0);
  FreeValueBlock(&t.v);
}

TEST_F(ValueBlockTest, FreeingReleasesWhatTheRecordOwnsOnce) {
  // Classic hosts: texts, pictures and BLOBs are handles.
  Record text = Record::Txt("owned");
  // With the 0x0680 host of the fixture a picture is a size and a handle, like a BLOB, which is
  // why both are filled through fBlob.
  Record picture(kValuePicture), blob(kValueBLOB);
  picture.v.fBlob = HandleValue{8, NewHandle(8)};
  blob.v.fBlob = HandleValue{4, NewHandle(4)};
  for (Record* r : {&text, &picture, &blob}) {
    FreeValueBlock(&r->v);
    // FreeValueBlock clears the handle it released; if it did not, this call would dispose of the
    // same handle again.
    FreeValueBlock(&r->v);  // the second time there is nothing left
  }
  EXPECT_EQ(nullptr, Val(text.v.fText.fText));
  EXPECT_EQ(0, Val(text.v.fText.fLength));
  for (Record* r : {&picture, &blob}) {
    EXPECT_EQ(nullptr, Val(r->v.fBlob.fHandle));
    EXPECT_EQ(0, Val(r->v.fBlob.fSize));
  }
  // Classic records are released through the memory manager alone, without asking the host.
  EXPECT_TRUE(Calls().empty());
  // A null record is accepted and does nothing.
  FreeValueBlock(nullptr);

  // Hosts from 0x1100: pictures and host strings go back to the host, once each.
  Install(0x1100);
  // Stands in for a picture of the host: its address is what gets passed and compared.
  int hostPicture = 0;
  UniChar chars[] = {'h', 'i', 0};
  Record v11(kValuePicture), host(kValueHostString), undefined(kValueUndefined);
  v11.v.fPicture = (FDPictureBlock*)&hostPicture;
  host.v.fHostString.fLength = 2;
  host.v.fHostString.fChars = chars;
  // A nonzero value in the host's part of the string, so that the comparison with zeros below can
  // show it was cleared too.
  host.v.fHostString.fHost[0] = 0xABCD;
  // Two passes but two calls in all: after the first pass the records are empty and the host must
  // not hear of them again.
  for (int pass = 0; pass < 2; pass++) {
    FreeValueBlock(&v11.v);
    FreeValueBlock(&host.v);
    FreeValueBlock(&undefined.v);
  }
  // Stops the test here if the count is wrong, since the lines below index into the list.
  ASSERT_EQ(2u, Calls().size());
  EXPECT_EQ(kFDEngSel_DisposePicture, Calls()[0].selector);
  EXPECT_EQ(&hostPicture, Calls()[0].pointer);
  EXPECT_EQ(kFDEngSel_DisposeFDString, Calls()[1].selector);
  EXPECT_EQ(chars, Calls()[1].pointer);
  EXPECT_EQ(nullptr, Val(v11.v.fPicture));
  // The first 16 bytes of the host string must be zero, not just its pointer, or a later use could
  // meet a stale length or host value.
  const unsigned char zeros[16] = {};
  EXPECT_EQ(0, memcmp(zeros, &host.v.fHostString, 16));
}

// Seconds are whole days since 1 January 1904 times 86400: from there to 1 January 2000 are 96
// years with 24 leap days, 35064 days, which gives 3029529600.
TEST_F(ValueBlockTest, DatesInSecondsSince1904) {
  struct Case {
    DateBlock date;
    // Needs more than 32 signed bits, as dates from 2000 on exceed 2147483647 here, and a sign for
    // dates before 1904.
    long long seconds;
  } const cases[] = {
      {{1, 1, 1904}, 0LL},
      {{2, 1, 1904}, 86400LL},
      {{1, 1, 2000}, 3029529600LL},
      {{29, 2, 2024}, 3792009600LL},
      {{31, 12, 1903}, -86400LL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    long long s = -1;
    Date4D2LongDateTime(&c.date, &s);
    EXPECT_EQ(c.seconds, s);
    DateBlock back = {};
    // For 31 December 1903 this is -82800 seconds, less than a day before the start. The division
    // into days must round down to -1; cutting towards zero would give 1 January 1904.
    LongDateTime2Date4D(c.seconds + 3600, &back);  // the time of day is dropped
    EXPECT_EQ(Val(c.date.fDay), Val(back.fDay));
    EXPECT_EQ(Val(c.date.fMonth), Val(back.fMonth));
    EXPECT_EQ(Val(c.date.fYear), Val(back.fYear));
  }
}

TEST_F(ValueBlockTest, FormatNamesIgnoreCaseAndDiacriticalMarks) {
  // 0 means equal and 1 different; the first string is Pascal, the second C.
  EXPECT_EQ(0, IUEqualStringPC(PStr("short").s, "Short"));
  EXPECT_EQ(0, IUEqualStringPC(PStr("L\x97ng").s, "Long")) << "o with acute accent in MacRoman";
  // A matching beginning is not enough: "Long" and "Longer" differ.
  EXPECT_EQ(1, IUEqualStringPC(PStr("Long").s, "Longer"));

  struct Case {
    std::function<Record()> make;
    const char* format;  // null: none given
    // A format may be a known name or the style number itself, as "2" and "abbreviated" both give
    // 2. Anything else falls back to 0: no format, an empty one, a number out of range such as
    // "9", or a text such as a tab before the digit.
    long style;
  } const cases[] = {
      {[] { return Record::Date(1, 2, 2003); }, nullptr, 0},
      {[] { return Record::Date(1, 2, 2003); }, "", 0},
      {[] { return Record::Date(1, 2, 2003); }, "abbreviated", 2},
      {[] { return Record::Date(1, 2, 2003); }, "2", 2},
      {[] { return Record::Date(1, 2, 2003); }, "\t9", 0},
      {[] { return Record::Date(1, 2, 2003); }, "9", 0},
      {[] { return Record::Date(1, 2, 2003); }, "ABBR: MONTH DATE, YEAR", 6},
      {[] { return Record::Date(1, 2, 2003); }, "mm/dd/yyyy forced", 7},
      {[] { return Record::Date(1, 2, 2003); }, "L\x97NG", 3},
      {[] { return Record::Time(61); }, "hh:mm am/pm", 5},
      {[] { return Record::Time(61); }, "1", 1},
      {[] { return Record::Time(61); }, "Hour Min", 4},
      {[] { return Record::Time(61); }, "Short", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format ? c.format : "(none)");
    Record r = c.make();
    // Calls pile up in the host, so each case starts from an empty list to be able to ask for
    // exactly one.
    ClearCalls();
    Str255 out;
    EXPECT_EQ(0, Value2String(&r.v, out, c.format ? PStr(c.format).s : nullptr));
    ASSERT_EQ(1u, Calls().size());
    EXPECT_EQ(kFDSel_FormatValue, Calls()[0].selector);
    EXPECT_EQ(c.style, Calls()[0].style);
    EXPECT_EQ(Val(r.v.fKind), Calls()[0].kind);
    // The expected answer has no bar, which shows that dates and times send the style number alone
    // and leave the format field empty.
    EXPECT_EQ(Val(r.v.fKind) == kValueDate ? "D1/2/2003 s" + std::to_string(c.style) : "T61 s" + std::to_string(c.style),
              P(out));
  }
}

// Each record goes through Value2String and Value2Text with the same format. Numbers and booleans
// need the host even without a format, while strings and texts reach it when a format is given.
TEST_F(ValueBlockTest, StringsAndTextsThroughTheHostsFormatting) {
  struct Case {
    const char* name;
    std::function<Record()> make;
    const char* format;
    short err;
    std::string expected;
    bool callsHost;
  } const cases[] = {
      {"longint", [] { return Record::Long(-12); }, "###", 0, "L-12|###", true},
      {"longint without format", [] { return Record::Long(3); }, nullptr, 0, "L3", true},
      {"boolean", [] { return Record::Bool(1); }, "Yes;No", 0, "B1|Yes;No", true},
      {"real", [] { return Record::Real(2.5); }, "", 0, "R2.5", true},
      {"string plain", [] { return Record::Str("as is"); }, nullptr, 0, "as is", false},
      {"string formatted", [] { return Record::Str("abc"); }, "(f)", 0, "Sabc|(f)", true},
      {"text cut at 255", [] { return Record::Txt(std::string(300, 't')); }, nullptr, 0, std::string(255, 't'), false},
      {"text formatted", [] { return Record::Txt("tx"); }, "(f)", 0, "Stx|(f)", true},
      {"picture", [] { return Record(kValuePicture); }, nullptr, -1999, "", false},
      {"array", [] { return Record(kValueArrayText); }, nullptr, -1999, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r = c.make();
    PStr fmt(c.format ? c.format : "");
    // Keeps no format (null) apart from an empty one; the real row passes an empty string and must
    // get the plain "R2.5".
    const unsigned char* format = c.format ? fmt.s : nullptr;
    ClearCalls();
    // Starts with old content, so a refused kind must empty the string and not just return -1999.
    Str255 out = {3, 'o', 'l', 'd'};
    EXPECT_EQ(c.err, Value2String(&r.v, out, format));
    EXPECT_EQ(c.expected, P(out));
    EXPECT_EQ(c.callsHost, !Calls().empty());

    ClearCalls();
    // Value2Text must replace this even for refused kinds: a picture leaves an empty text, unlike
    // a failed StringToText, which keeps the old one.
    CTextBlock text("previous");
    EXPECT_EQ(c.err, Value2Text(&r.v, AsTextBlock(&text), format));
    // A text record is copied whole, without formatting.
    std::string expectedText = r.v.fKind == kValueText ? Text(r.v.fText) : c.expected;
    // So the text "tx" with "(f)" stays "tx" here, although Value2String gave "Stx|(f)", and the
    // 300 characters that were cut to 255 there arrive whole.
    EXPECT_EQ(expectedText, Text(*AsTextBlock(&text)));
    text.SetLength(0);
    FreeValueBlock(&r.v);
  }

  // A host error is answered, with an empty result.
  fHost->Fail(kFDSel_FormatValue, -9);
  Record l = Record::Long(5), s = Record::Str("abc");
  Str255 out = {1, 'x'};
  EXPECT_EQ(-9, Value2String(&l.v, out, nullptr));
  EXPECT_EQ(0, out[0]);
  // A plain string is copied without the host, so a format is given here to make it meet the
  // scripted error.
  EXPECT_EQ(-9, Value2String(&s.v, out, PStr("f").s));
  CTextBlock text("keep");
  EXPECT_EQ(-9, StringToText(PStr("abc").s, AsTextBlock(&text), PStr("f").s));
  EXPECT_EQ("keep", Text(*AsTextBlock(&text))) << "a failed formatting leaves the text";
  // A new host answers normally again; the scripted -9 would otherwise spoil the checks that
  // follow.
  Install();

  // A memory failure leaves the text as it was.
  TLMem_FailAllocation(1);
  // This text is longer than "keep", so storing it needs memory, and the one allocation that fails
  // must not cost the old content.
  EXPECT_EQ(memFullErr, StringToText(PStr("a longer string").s, AsTextBlock(&text), nullptr));
  TLMem_FailAllocation(0);
  EXPECT_EQ("keep", Text(*AsTextBlock(&text)));
  // The text kept its handle through both failures, so it still has to be released.
  text.SetLength(0);

  // The host's answer never exceeds its 81-character field.
  Record longFormat = Record::Long(1);
  // Even a format already cut to 81 characters would make 84 with "L1|" in front, so the answer
  // fills the field to its limit.
  EXPECT_EQ(0, Value2String(&longFormat.v, out, PStr(std::string(200, 'f')).s));
  EXPECT_EQ(81u, Calls().back().format.size());
  EXPECT_EQ(81, out[0]);
}

}  // namespace
