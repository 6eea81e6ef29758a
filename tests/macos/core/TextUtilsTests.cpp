// Text Utilities: comparisons over MacRoman, case, ReplaceText, numbers and string conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "TextUtils.h"

namespace {

// A Pascal string from text (bytes above 0x7F are MacRoman).
struct P {
  // The text may hold at most 255 bytes, because its length goes into the single first byte and
  // the characters must fit in the rest.
  explicit P(const std::string& s) {
    bytes[0] = static_cast<unsigned char>(s.size());
    std::memcpy(bytes + 1, s.data(), s.size());
  }
  // Lets a P be passed directly as a Pascal string argument. The pointer is good only while the P
  // exists, so a temporary serves just for the call it appears in.
  operator const unsigned char*() const { return bytes; }
  unsigned char bytes[256];
};

// The length comes from the first byte, so no terminator is needed.
std::string Text(ConstStr255Param p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

TEST(TextUtils, Comparisons) {
  struct Case {
    const char* a;
    const char* b;
    bool caseSens, diacSens;
    bool equal;
    short rel;
  };
  const Case cases[] = {
      {"abc", "ABC", false, false, true, 0},
      {"abc", "ABC", true, true, false, 1},
      {"caf\x8E", "CAFE", false, false, true, 0},   // café, CAFE
      {"caf\x8E", "CAF\x83", false, true, true, 0}, // café, CAFÉ: case only
      {"caf\x8E", "cafe", false, true, false, 1},   // the mark counts
      {"ab", "abc", false, false, false, -1},
      {"abd", "abc", true, true, false, 1},
      {"", "", true, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    // Comparing with 0 turns the Boolean result into a bool that can be checked against the table.
    EXPECT_EQ(EqualString(P(c.a), P(c.b), c.caseSens, c.diacSens) != 0, c.equal);
    EXPECT_EQ(RelString(P(c.a), P(c.b), c.caseSens, c.diacSens), c.rel);
  }
  // The sense is the reverse of EqualString: 0 means equal and 1 means different. IUEqualString
  // works the same way and treats case as a difference.
  EXPECT_EQ(IdenticalString(P("abc"), P("abc"), nullptr), 0);
  EXPECT_EQ(IdenticalString(P("abc"), P("abC"), nullptr), 1);
  EXPECT_EQ(IUEqualString(P("x"), P("X")), 1);
  struct Order {
    const char* a;
    const char* b;
    short result;
  };
  // Letters are compared over the whole string first, and case and marks only break ties. By byte
  // value "Zeta" would come before "alpha", since Z is 0x5A and a is 0x61.
  const Order orders[] = {
      {"Zeta", "alpha", 1},          // letters first, not byte values
      {"apple", "Apple", 1},         // then case: upper case sorts first
      {"r\x8Esum\x8E", "resume", 1}, // then marks
      {"r\x8Esum\x8E", "rfsume", -1},// but letters decide before marks
      {"same", "same", 0},
  };
  for (const Order& o : orders) {
    EXPECT_EQ(CompareString(P(o.a), P(o.b), nullptr), o.result) << o.a << " / " << o.b;
    EXPECT_EQ(IUCompString(P(o.a), P(o.b)), o.result);
  }
}

TEST(TextUtils, CaseAndMarks) {
  // The literal is split because a hex escape takes in every hex digit after it, and the letter a
  // is one.
  P s("\x8E\x8A" "a!");  // é ä a !
  UpperString(const_cast<unsigned char*>(s.bytes), true);
  EXPECT_EQ(Text(s), "\x83\x80" "A!");  // É Ä A !
  // With false the marks are removed as well, here from the text already put in upper case.
  UpperString(const_cast<unsigned char*>(s.bytes), false);
  EXPECT_EQ(Text(s), "EAA!");
  char text[] = "\x80" "BC\xAE";  // Ä B C Æ
  // The length of 4 leaves out the terminator, which is why the result can still be compared as a
  // C string.
  LowercaseText(text, 4, smSystemScript);
  EXPECT_STREQ(text, "\x8A" "bc\xBE");
  UppercaseText(text, 4, smSystemScript);
  EXPECT_STREQ(text, "\x80" "BC\xAE");
  // Æ is a letter of its own rather than a marked A, so it stays.
  StripDiacritics(text, 4, smSystemScript);
  EXPECT_STREQ(text, "ABC\xAE");
}

class ReplaceTextTest : public ::testing::Test {
 protected:
  void TearDown() override {
    TLMem_FailAllocation(0);
    EXPECT_EQ(TLMem_LiveHandles(), fLive);
  }
  // Copies the bytes into a new handle that the caller must dispose of, or returns null if the
  // allocation fails.
  static Handle Make(const std::string& s) {
    Handle h = nullptr;
    PtrToHand(s.data(), &h, static_cast<long>(s.size()));
    return h;
  }
  static std::string Bytes(Handle h) { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }
  // Set when the fixture is constructed, before the test body runs, so it holds the live count
  // from before any handle was made.
  long fLive = TLMem_LiveHandles();
};

TEST_F(ReplaceTextTest, Cases) {
  struct Case {
    const char* base;
    const char* sub;
    const char* key;
    short count;
    const char* after;
  };
  // The count is the number of keys replaced. Substitutes longer, shorter and equal in effect to
  // the key all occur, so the handle has to grow in some rows and shrink in others.
  const Case cases[] = {
      {"a\rb\rc", ", ", "\r", 2, "a, b, c"},
      {"aa", "aa", "a", 2, "aaaa"},      // what was put in is not searched again
      {"x-y-z", "", "-", 2, "xyz"},
      {"hello", "X", "zz", 0, "hello"},
      {"hello", "X", "", 0, "hello"},    // an empty key replaces nothing
      {"abab", "c", "ab", 2, "cc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    Handle base = Make(c.base);
    Handle sub = Make(c.sub);
    EXPECT_EQ(ReplaceText(base, sub, P(c.key)), c.count);
    EXPECT_EQ(Bytes(base), c.after);
    DisposeHandle(base);
    DisposeHandle(sub);
  }
  Handle base = Make("a-b");
  Handle sub = Make("long replacement");
  // The same return value carries the count or a negative error code, so callers must check its
  // sign.
  EXPECT_EQ(ReplaceText(nullptr, sub, P("-")), nilHandleErr);
  EXPECT_EQ(ReplaceText(base, nullptr, P("-")), nilHandleErr);
  TLMem_FailAllAllocations(true);
  // Replacing the dash would grow the text from 3 to 18 bytes. When that fails, the base must keep
  // its old contents.
  EXPECT_EQ(ReplaceText(base, sub, P("-")), memFullErr);
  EXPECT_EQ(Bytes(base), "a-b");
  TLMem_FailAllocation(0);
  DisposeHandle(base);
  DisposeHandle(sub);
}

TEST(TextUtils, NumbersAndStringForms) {
  // The smallest value is written as a subtraction because 2147483648 on its own does not fit a
  // 32-bit long.
  for (long n : {0L, -5L, 123456L, 2147483647L, -2147483647L - 1}) {
    Str255 s;
    NumToString(n, s);
    EXPECT_EQ(Text(s), std::to_string(n));
    // Starts away from 0 so that the zero case passes only if the call really stores a result.
    long back = 1;
    StringToNum(s, &back);
    EXPECT_EQ(back, n);
  }
  struct Parse {
    const char* text;
    long value;
  };
  // After an optional sign, digits are read up to the first other character. A leading space
  // therefore ends the number at once, and text without digits stores 0.
  const Parse parses[] = {{"+12", 12}, {"12abc", 12}, {"", 0}, {"-", 0}, {" 5", 0}};
  for (const Parse& p : parses) {
    long value = 99;
    StringToNum(P(p.text), &value);
    EXPECT_EQ(value, p.value) << p.text;
  }

  char c[300];
  std::string longText(300, 'x');
  Str255 p;
  // 300 characters are cut to 255, the most a length byte can express.
  CopyCStringToPascal(longText.c_str(), p);
  EXPECT_EQ(p[0], 255);
  CopyPascalStringToC(P("abc"), c);
  EXPECT_STREQ(c, "abc");
  std::strcpy(c, "hello");
  // The conversion happens in the same buffer: "hello" takes six bytes either way, as a length
  // byte plus text or as text plus terminator. Once it is done, c must not be read as a C string
  // until p2cstr turns it back.
  StringPtr inPlace = c2pstr(c);
  EXPECT_EQ(Text(inPlace), "hello");
  EXPECT_STREQ(p2cstr(inPlace), "hello");

  char out[16];
  // The result is the byte count without the terminator: three ASCII letters, two bytes for é and
  // three for the euro sign make 8.
  EXPECT_EQ(TLText_MacRomanToUTF8("caf\x8E\xDB", 5, out, sizeof out), 8);
  EXPECT_STREQ(out, "caf\xC3\xA9\xE2\x82\xAC");  // café€
  EXPECT_EQ(TLText_UTF8ToMacRoman("caf\xC3\xA9\xE2\x82\xAC", 8, out, sizeof out), 5);
  EXPECT_STREQ(out, "caf\x8E\xDB");
  EXPECT_EQ(TLText_UTF8ToMacRoman("\xE4\xB8\xAD", 3, out, sizeof out), -1);  // no MacRoman form
  EXPECT_EQ(TLText_UTF8ToMacRoman("\xC3", 1, out, sizeof out), -1);          // malformed
  // The two letters need four bytes in UTF-8, which leaves no room in a buffer of 4 for the
  // terminator.
  EXPECT_EQ(TLText_MacRomanToUTF8("\x8E\x8E", 2, out, 4), -1);              // does not fit
}

}  // namespace
