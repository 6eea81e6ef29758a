// The string helpers of the component list commands: component name handles and merging
// comma-separated lists.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "ComponentListCommands.h"
#include "MacMemory.h"

namespace {

// The helpers are called directly, without a host, on tables of inputs and expected results. They
// work on Pascal strings, whose first byte is the length, so Text and ToPString convert to and
// from std::string and the tables stay readable.
std::string Text(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }

// s must not exceed 255 characters: 256 would wrap the length byte to 0 while memcpy wrote past
// the end of p.
void ToPString(const std::string& s, Str255 p) {
  p[0] = (unsigned char)s.size();
  memcpy(p + 1, s.data(), s.size());
}

// The first byte of "JPEG" is 74, more than the handle holds, and all four bytes are the name. The
// 0xFF of the six-byte handle is too large as well, yet there it is dropped and the five bytes
// after it remain.
TEST(ComponentNameHandles, BareCharactersPascalStringsAndShortHandles) {
  // Literals such as "\x02" "AB" are split because A and B are hex digits and would join the
  // escape.
  const struct {
    const char* label;
    std::string bytes;
    std::string expected;
  } cases[] = {
      {"four bare characters", "JPEG", "JPEG"},
      {"one bare character", "A", "A"},
      {"a Pascal string of two in three bytes", std::string("\x02" "AB", 3), "AB"},
      {"a Pascal string of three in four bytes", std::string("\x03" "ABC", 4), "ABC"},
      {"a Pascal string of two in four bytes", std::string("\x02" "ABC", 4), "AB"},
      {"a Pascal string of one character", std::string("\x01" "X", 2), "X"},
      {"the empty Pascal string", std::string("\x00", 1), ""},
      {"a long Pascal string", "\x07QuickTime", "QuickTi"},
      {"a length byte beyond the handle", std::string("\xFF" "abcde", 6), "abcde"},
      {"an empty handle", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Handle h = nullptr;
    ASSERT_EQ(PtrToHand(c.bytes.data(), &h, (long)c.bytes.size()), noErr);
    Str255 out;
    // A helper that wrote nothing would leave a length of 85 here, not an empty string.
    memset(out, 0x55, sizeof out);
    ComponentNameInQTMLHandleToString(h, out);
    EXPECT_EQ(Text(out), c.expected);
    DisposeHandle(h);
  }
  Str255 out = {3, 'o', 'l', 'd'};
  ComponentNameInQTMLHandleToString(nullptr, out);
  EXPECT_EQ(out[0], 0) << "a null handle empties the output";
}

TEST(CommaSeparatedLists, MergingKeepsTheFirstListAndAddsWhatItLacks) {
  const struct {
    const char* list;
    const char* more;
    const char* expected;
  } cases[] = {
      {"mov,qt", "qt,mp4,mov", "mov,qt,mp4"},
      {"", "a,,b,a", "a,b"},
      {",a,,", "", "a"},
      {"A", "a", "A,a"},  // the comparison is exact
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " + " + c.more);
    Str255 list, more;
    ToPString(c.list, list);
    ToPString(c.more, more);
    CheckAppendCommaSeparatedItems(list, more);
    EXPECT_EQ(Text(list), c.expected);
  }

  // At most 31 items, and nothing beyond 255 characters.
  std::string many, expected;
  // The 40 items take only 109 characters, so it is the item limit that ends the list at "30".
  for (int i = 0; i < 40; i++) many += (i ? "," : "") + std::to_string(i);
  for (int i = 0; i < 31; i++) expected += (i ? "," : "") + std::to_string(i);
  Str255 list = {0}, more;
  ToPString(many, more);
  CheckAppendCommaSeparatedItems(list, more);
  EXPECT_EQ(Text(list), expected);

  // 200 x, a comma and 100 y make 301 characters; cut to 255, 54 y remain. The merged list then
  // fills a Str255 exactly.
  std::string longItems = std::string(200, 'x') + "," + std::string(100, 'y');
  longItems.resize(255);
  ToPString(longItems, more);
  list[0] = 0;
  CheckAppendCommaSeparatedItems(list, more);
  EXPECT_EQ(Text(list), std::string(200, 'x') + "," + std::string(54, 'y'));
}

TEST(CommaSeparatedLists, LowerCasing) {
  Str255 s;
  ToPString("Image/JPEG-2000 .MOV", s);
  tolowerp(s);
  EXPECT_EQ(Text(s), "image/jpeg-2000 .mov");
}

}  // namespace
