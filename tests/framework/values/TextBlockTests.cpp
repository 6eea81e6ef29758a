// Host texts: the 32000-character limit, negative lengths, copies out, replacing, and records
// left untouched when memory runs out.
#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "TextBlock.h"

namespace {

// Fields of packed host records are read by value: a reference to one may be misaligned.
template <typename T>
T Val(T v) {
  return v;
}

// Gives an empty string for a null handle or a length of zero or less; without that test a
// negative length cast to size_t would become an enormous count.
std::string Content(const CTextBlock& t) {
  if (t.fText == nullptr || t.fLength <= 0) return std::string();
  return std::string(*t.fText, (size_t)t.fLength);
}

// A Pascal string built from a std::string (cut at 255).
struct PStr {
  // One length byte and up to 255 characters; there is no terminator, so readers must go by s[0].
  unsigned char s[256];
  explicit PStr(const std::string& text) {
    size_t n = text.size() > 255 ? 255 : text.size();
    s[0] = (unsigned char)n;
    memcpy(s + 1, text.data(), n);
  }
};

// The caller owns the returned handle and must dispose of it, or the count in TearDown no longer
// balances.
Handle HandleOf(const std::string& text) {
  Handle h = nullptr;
  EXPECT_EQ(noErr, PtrToHand(text.data(), &h, (long)text.size()));
  return h;
}

class TextBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { fLive = TLMem_LiveHandles(); }
  void TearDown() override {
    // Disarms the injected failure first, so that a test which stopped early does not pass it on
    // to the next one.
    TLMem_FailAllocation(0);
    EXPECT_EQ(fLive, TLMem_LiveHandles()) << "a handle leaked";
  }
  long fLive = 0;
};

// One operation on a text built from start, with the result code and the content it must leave
// behind.
struct LimitCase {
  const char* name;
  std::string start;
  std::function<short(CTextBlock&)> op;
  short err;
  std::string expected;
  long length = -1;  // when given, only the length is checked (the bytes are not defined)
};

TEST_F(TextBlockTest, OperationsKeepTheLimitAndRefuseNegativeCounts) {
  // 40000 is beyond the limit of 32000 and also beyond 32767, the largest signed 16-bit value, so
  // a length cut too late would show up as a wrong or negative one.
  const std::string big(40000, 'x');
  // Leaves room for exactly 10 characters: of the 40000 appended to it, 10 must arrive and the
  // rest be dropped without an error.
  const std::string nearlyFull(31990, 'a');
  const std::string full(32000, 'f');
  // Going over the limit is not an error here: the text is cut and noErr returned, while a
  // negative count or a null source gives paramErr and keeps the old text. Replace answers with
  // its count instead: 20000 times "a" by "bb" would need 40000 characters, so 32000 are kept, yet
  // 20000 is returned.
  const LimitCase cases[] = {
      {"SetLength 32001 clamps", "", [](CTextBlock& t) { return t.SetLength(32001); }, noErr, "", 32000},
      {"SetLength negative changes nothing", "abc", [](CTextBlock& t) { return t.SetLength(-5); }, noErr, "abc"},
      {"SetLength 0 on empty", "", [](CTextBlock& t) { return t.SetLength(0); }, noErr, ""},
      {"SetLength keeps the first bytes", "abcdef", [](CTextBlock& t) { return t.SetLength(3); }, noErr, "abc"},
      {"SetTo C string of 40000", "old", [&](CTextBlock& t) { return t.SetTo(big.c_str()); }, noErr, big.substr(0, 32000)},
      {"SetTo handle of 40000", "old",
       [&](CTextBlock& t) {
         Handle h = HandleOf(big);
         short e = t.SetTo(h);
         // Disposing of the source before the content is compared shows that the text holds its
         // own copy.
         DisposeHandle(h);
         return e;
       },
       noErr, big.substr(0, 32000)},
      {"SetTo counted negative", "keep", [](CTextBlock& t) { return t.SetTo("zz", (short)-1); }, paramErr, "keep"},
      {"SetTo empty frees", "gone", [](CTextBlock& t) { return t.SetTo(""); }, noErr, ""},
      {"SetTo Pascal", "x", [](CTextBlock& t) { return t.SetTo(PStr("pascal").s); }, noErr, "pascal"},
      {"Append 40000 to 10 short of the limit", nearlyFull, [&](CTextBlock& t) { return t.Append(big.c_str()); }, noErr,
       nearlyFull + std::string(10, 'x')},
      {"Append to a full text", full, [](CTextBlock& t) { return t.Append("more"); }, noErr, full},
      {"Append counted negative", "keep", [](CTextBlock& t) { return t.Append("zz", (short)-1); }, paramErr, "keep"},
      {"Append null", "keep", [](CTextBlock& t) { return t.Append((const char*)nullptr, (short)2); }, paramErr, "keep"},
      {"Append itself", "ab", [](CTextBlock& t) { return t.Append(t); }, noErr, "abab"},
      {"Append handle", "ab",
       [](CTextBlock& t) {
         Handle h = HandleOf("cd");
         short e = t.Append(h);
         DisposeHandle(h);
         return e;
       },
       noErr, "abcd"},
      {"Replace growth is cut", std::string(20000, 'a'), [](CTextBlock& t) { return t.Replace(PStr("a").s, "bb"); },
       20000, std::string(32000, 'b')},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTextBlock t(c.start.c_str());
    short err = c.op(t);
    EXPECT_EQ(c.err, err);
    // A text grown by SetLength has bytes nobody wrote, so comparing them would give chance
    // results.
    if (c.length >= 0) {
      EXPECT_EQ(c.length, t.GetLength());
    } else {
      EXPECT_EQ((short)c.expected.size(), t.GetLength());
      EXPECT_EQ(c.expected, Content(t));
    }
    EXPECT_EQ(t.GetLength() == 0, Val(t.fText) == nullptr) << "length 0 exactly when there is no handle";
    if (t.fText != nullptr) {
      // The handle may be larger than the text but must not be smaller, or reading fLength bytes
      // would run past its end.
      EXPECT_GE(GetHandleSize(Val(t.fText)), t.GetLength());
    }
    // Emptying the text releases its handle, which the leak count in TearDown relies on.
    t.SetLength(0);
  }
}

TEST_F(TextBlockTest, ConstructorsCopyTheirSource) {
  const std::string big(40000, 'q');
  Handle h = HandleOf(big);
  CTextBlock fromHandle(h);
  // The source goes away before fromHandle is looked at, so its length must come from a copy.
  DisposeHandle(h);
  CTextBlock fromPascal(PStr("pascal").s);
  CTextBlock counted("abcdef", (short)3);
  // A constructor cannot return paramErr, so a negative count shows as an empty text without a
  // handle.
  CTextBlock negative("abcdef", (short)-2);
  CTextBlock copy(fromPascal);
  CTextBlock copyPtr(&counted);
  EXPECT_EQ(32000, fromHandle.GetLength());
  EXPECT_EQ("pascal", Content(fromPascal));
  EXPECT_EQ("abc", Content(counted));
  EXPECT_EQ(0, negative.GetLength());
  EXPECT_EQ(nullptr, Val(negative.fText));
  EXPECT_EQ("pascal", Content(copy));
  EXPECT_NE(Val(copy.fText), Val(fromPascal.fText)) << "a copy has its own handle";
  EXPECT_EQ("abc", Content(copyPtr));
  // The text named negative is left out because it was just shown to have no handle.
  for (CTextBlock* t : {&fromHandle, &fromPascal, &counted, &copy, &copyPtr}) t->SetLength(0);
}

TEST_F(TextBlockTest, CharactersAndCopiesOut) {
  // 300 characters are more than a Pascal string can hold, so the copy into p below has to be cut
  // at 255.
  CTextBlock t(std::string(300, 'z').c_str());
  // Positions count from 1, so 1 and 300 are the ends of this text, and 0 and 301 lie just
  // outside.
  t.SetChar(1, 'A');
  t.SetChar(0, 'B');    // outside: nothing
  t.SetChar(301, 'C');  // outside: nothing
  EXPECT_EQ('A', t.GetChar(1));
  EXPECT_EQ(0, t.GetChar(0));
  EXPECT_EQ(0, t.GetChar(301));
  EXPECT_EQ('z', t.GetChar(300));

  Str255 p;
  t.CopyTo(p);
  EXPECT_EQ(255, p[0]);
  EXPECT_EQ('A', p[1]);

  char c[400];
  memset(c, '#', sizeof c);
  // The count leaves out the terminator: 5 characters and a zero byte are written, six bytes in
  // all.
  t.CopyTo(c, (short)5);
  EXPECT_STREQ("Azzzz", c);
  t.CopyTo(c, (short)-1);
  EXPECT_STREQ("", c);
  t.CopyTo(c);
  EXPECT_EQ(300u, strlen(c));
  // Refills the buffer because the C string copy just before left a zero at c[300], which would
  // hide whether the raw copy writes one.
  memset(c, '#', sizeof c);
  t.CopyTo((void*)c);
  EXPECT_EQ('#', c[300]) << "raw copy has no terminator";

  Handle out = nullptr;
  t.CopyTo(&out);
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(300, GetHandleSize(out));
  DisposeHandle(out);

  TLMem_FailAllocation(1);
  // A non-null start value proves that the null found afterwards was written by CopyTo.
  out = (Handle)1;
  t.CopyTo(&out);
  EXPECT_EQ(nullptr, out) << "a handle that cannot be made gives null";
  TLMem_FailAllocation(0);

  // Null destinations are ignored.
  t.CopyTo((unsigned char*)nullptr);
  // The casts pick the overload; a bare nullptr would fit several of them.
  t.CopyTo((char*)nullptr);
  t.CopyTo((char*)nullptr, (short)3);
  t.CopyTo((Handle*)nullptr);
  t.CopyTo((void*)nullptr);
  t.SetLength(0);
}

TEST_F(TextBlockTest, ReplaceWithEveryKindOfReplacement) {
  CTextBlock withText("-");
  Handle withHandle = HandleOf("-");
  // Each form replaces "ab" by a single "-"; the counted one passes "-x" with a count of 1, so the
  // x must not appear.
  const std::function<short(CTextBlock&)> forms[] = {
      [&](CTextBlock& t) { return t.Replace(PStr("ab").s, withText); },
      [&](CTextBlock& t) { return t.Replace(PStr("ab").s, &withText); },
      [&](CTextBlock& t) { return t.Replace(PStr("ab").s, PStr("-").s); },
      [&](CTextBlock& t) { return t.Replace(PStr("ab").s, "-"); },
      [&](CTextBlock& t) { return t.Replace(PStr("ab").s, "-x", (short)1); },
      [&](CTextBlock& t) { return t.Replace(PStr("ab").s, withHandle); },
  };
  for (size_t i = 0; i < sizeof forms / sizeof forms[0]; i++) {
    SCOPED_TRACE(i);
    CTextBlock t("ab cab abab");
    Handle before = t.fText;
    // "ab cab abab" holds the key four times: at the start, inside "cab" and twice in "abab".
    EXPECT_EQ(4, forms[i](t));
    EXPECT_EQ("- c- --", Content(t));
    EXPECT_EQ(before, Val(t.fText)) << "the host reads the same handle afterwards";
    t.SetLength(0);
  }

  CTextBlock empty;
  EXPECT_EQ(0, empty.Replace(PStr("").s, "x")) << "an empty text does nothing even with an empty key";
  EXPECT_EQ(nullptr, Val(empty.fText));
  CTextBlock t("abc");
  EXPECT_EQ(0, t.Replace(PStr("").s, "x"));
  EXPECT_EQ("abc", Content(t));
  EXPECT_EQ(1, t.Replace(PStr("abc").s, ""));
  EXPECT_EQ(0, t.GetLength()) << "replacing everything by nothing empties the text";
  EXPECT_EQ(nullptr, Val(t.fText));
  // The text is empty by now, and an empty text otherwise answers 0, so the count must be checked
  // before the emptiness.
  EXPECT_EQ(paramErr, t.Replace(PStr("a").s, "x", (short)-1));
  withText.SetLength(0);
  DisposeHandle(withHandle);
}

// Whatever allocation fails, a failed operation leaves length, handle and bytes as they were.
TEST_F(TextBlockTest, MemoryFailureLeavesTheRecordUnchanged) {
  const std::string big(1000, 'y');
  // The operations cover growing from 11 characters, appending a text to itself, and replacing
  // with longer and with equally long strings.
  const std::function<short(CTextBlock&)> ops[] = {
      [](CTextBlock& t) { return t.SetLength(500); },
      [&](CTextBlock& t) { return t.SetTo(big.c_str()); },
      [&](CTextBlock& t) { return t.Append(big.c_str()); },
      [](CTextBlock& t) { return t.Append(t); },
      [](CTextBlock& t) { return t.Replace(PStr("l").s, "LLLL"); },
      [](CTextBlock& t) { return t.Replace(PStr("o").s, PStr("0").s); },
  };
  for (size_t i = 0; i < sizeof ops / sizeof ops[0]; i++) {
    bool failedOnce = false;
    // Fails the first, second and third allocation in turn; an operation that makes fewer simply
    // succeeds in the later rounds.
    for (long nth = 1; nth <= 3; nth++) {
      SCOPED_TRACE(testing::Message() << "operation " << i << ", allocation " << nth);
      CTextBlock t("hello world");
      Handle handle = t.fText;
      std::string bytes = Content(t);
      // Armed after the text and its snapshot exist, so the count starts with the operation's own
      // allocations.
      TLMem_FailAllocation(nth);
      short err = ops[i](t);
      TLMem_FailAllocation(0);
      // Replace returns a positive count on success, so failure is recognised by the sign and not
      // by a nonzero result.
      if (err < 0) {
        failedOnce = true;
        EXPECT_EQ(memFullErr, err);
        EXPECT_EQ(handle, Val(t.fText));
        EXPECT_EQ((short)bytes.size(), Val(t.fLength));
        EXPECT_EQ(bytes, Content(t));
      }
      t.SetLength(0);
    }
    // Without this, an operation that never failed would skip the checks above and still pass.
    EXPECT_TRUE(failedOnce) << "operation " << i << " never met the injected failure";
  }

  // The same rule for a record that starts without a handle: length and handle must both stay at
  // zero.
  CTextBlock empty;
  TLMem_FailAllocation(1);
  EXPECT_EQ(memFullErr, empty.SetTo("abc"));
  TLMem_FailAllocation(0);
  EXPECT_EQ(0, Val(empty.fLength));
  EXPECT_EQ(nullptr, Val(empty.fText));
}

}  // namespace
