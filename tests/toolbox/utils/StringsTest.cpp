// Pascal strings, codes, big-endian numbers, file names, formatting, lists, hex text and line
// endings.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BigEndian.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PStrings.h"
#include "TestStrings.h"

namespace {

// ---- copies and joins: every Pascal result is cut at 255 ----

TEST(PStringJoins, CutAt255) {
  PStr dst(std::string(100, 'd'));
  // The result is the number of characters added, not the new length: 255 - 100 = 155 of the 200
  // fit.
  EXPECT_EQ(CatPStr(PStr(std::string(200, 's')), dst), 155);
  EXPECT_EQ(Text(dst), std::string(100, 'd') + std::string(155, 's'));
  EXPECT_EQ(CatPStr(PStr("more"), dst), 0);  // full destination
  EXPECT_EQ(dst.bytes[0], 255);

  PStr p;
  std::string longText(300, 'c');
  EXPECT_EQ(CopyC2PStr(longText.c_str(), p), 255);
  EXPECT_EQ(Text(p), std::string(255, 'c'));
  // The limit counts characters of the source, so "abcdef" with a limit of 3 becomes "abc" with a
  // length byte of 3.
  EXPECT_EQ(CopyC2PStrN("abcdef", p, 3), 3);
  EXPECT_EQ(Text(p), "abc");
  EXPECT_EQ(CopyC2PStrN("ab", p, 0), 0);
  EXPECT_EQ(Text(p), "");

  PStr q(std::string(250, 'q'));
  // 250 characters leave room for five, so "123456789" is cut to "12345".
  EXPECT_EQ(CatC2PStr("123456789", q), 5);
  EXPECT_EQ(Text(q), std::string(250, 'q') + "12345");

  // Joining a string to itself reads the source before it grows.
  PStr self("abc");
  EXPECT_EQ(CatPStr(self, self), 3);
  EXPECT_EQ(Text(self), "abcabc");
}

TEST(PStringJoins, CStringCopies) {
  char c[256];
  // The longest Pascal string needs 255 characters and a NUL, which is exactly the size of c.
  CopyP2CStr(PStr(std::string(255, 'x')), c);
  EXPECT_EQ(strlen(c), 255u);
  strcpy(c, "ab");
  CatP2CStr(PStr("cd"), c);
  EXPECT_STREQ(c, "abcd");
  CatCStr("ef", c);
  EXPECT_STREQ(c, "abcdef");
  // c already holds "abcdef", so the result reads "abcd" only if a NUL is written after the fourth
  // character.
  CopyCStrN("abcdef", c, 4);
  EXPECT_STREQ(c, "abcd");
  // The source starts one byte above the destination, so each byte has to be read before the copy
  // overwrites it.
  CopyCStr(c + 1, c);  // overlapping copy
  EXPECT_STREQ(c, "bcd");

  // A Pascal string converted to C in its own buffer.
  PStr inPlace("hello");
  // The text moves down one byte and 'h' lands on the length byte. The length, 5, therefore has to
  // be read before the first character is stored.
  CopyP2CStr(inPlace, reinterpret_cast<char*>(inPlace.bytes));
  EXPECT_STREQ(reinterpret_cast<char*>(inPlace.bytes), "hello");
}

// _p2c may only use the 256 bytes of a Str255 (the heap buffer lets the sanitizer see overruns).
TEST(PStringJoins, P2CStaysInsideAStr255) {
  std::vector<unsigned char> full(256, 'f');
  full[0] = 255;
  // A length byte and 255 characters fill all 256 bytes and leave no place for a NUL. The last
  // character is given up for it: 254 characters remain, starting at byte 1, with the NUL in byte
  // 255.
  char* c = _p2c(full.data());
  EXPECT_EQ(c, reinterpret_cast<char*>(full.data() + 1));
  EXPECT_EQ(strlen(c), 254u);
  EXPECT_EQ(full[0], 254);  // the Pascal form agrees with the C form

  // The filler 'z' sits right behind "abc", so the comparison succeeds only if _p2c writes the NUL
  // itself. The length byte stays 3 because nothing had to be cut.
  std::vector<unsigned char> shortOne(256, 'z');
  memcpy(shortOne.data(), "\003abc", 4);
  EXPECT_STREQ(_p2c(shortOne.data()), "abc");
  EXPECT_EQ(shortOne[0], 3);
}

// Bytes are compared as unsigned values: 0xE9 sorts after 'z' (0x7A), and 'A' (0x41) before 'a'
// (0x61). When one string is the beginning of the other, as with "ab" and "abc", the shorter comes
// first.
TEST(PStringCompare, OrderAndCase) {
  struct Case {
    const char* a;
    const char* b;
    short order;
  } cases[] = {
      {"abc", "abd", -1}, {"ab", "abc", -1}, {"abc", "abc", 0}, {"abd", "abc", 1},
      {"b", "abc", 1},    {"", "", 0},       {"\xE9", "z", 1},  {"A", "a", -1},
  };
  for (const Case& c : cases) {
    PStr a(c.a), b(c.b);
    // The result has to be exactly -1, 0 or 1, not just a value of the right sign.
    EXPECT_EQ(ComparePStrings(a, b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(PStringsEqual(a, b), c.order == 0) << c.a << " vs " << c.b;
  }
  EXPECT_TRUE(CaseInsensitiveStrMatch("MooV", "moov"));
  // A common beginning is not a match; both strings have to end together. A null argument counts
  // as no match.
  EXPECT_FALSE(CaseInsensitiveStrMatch("moov", "moo"));
  EXPECT_FALSE(CaseInsensitiveStrMatch(nullptr, "a"));

  // An array rather than a pointer to a literal, because the case is changed in place. The digit,
  // space and dot come through unchanged.
  char c[] = "Movie 1.MOV";
  LowerCStr(c);
  EXPECT_STREQ(c, "movie 1.mov");
  UpperCStr(c);
  EXPECT_STREQ(c, "MOVIE 1.MOV");
  UpperCStr(nullptr);
  PStr p("aBc");
  UpperPStr(p);
  EXPECT_EQ(Text(p), "ABC");
  LowerPStr(p);
  EXPECT_EQ(Text(p), "abc");
}

// ---- four-character codes ----

TEST(FourCharCodes, TextForms) {
  // The two extension functions differ on spaces: for 'a b ' GetOSTypeExtention drops only the
  // trailing one and gives "a b", while GetExtentionCStringFromOSType drops them all and gives
  // "ab". The display form writes the control bytes 0x0A and 0x7F as \x0A and \x7F. The literals
  // are split after "\x7F" because A, B and C are hex digits that the escape would take in.
  struct Case {
    OSType code;
    const char* text;       // OSTypeToString / OSTypeToCString
    const char* display;    // OSTypeToDisplayString
    const char* extension;  // GetOSTypeExtention
    // A null here marks a code that GetExtentionCStringFromOSType refuses with paramErr, as it
    // does for 0.
    const char* bare;       // GetExtentionCStringFromOSType, unchanged case
  } cases[] = {
      {'MooV', "MooV", "MooV", "MooV", "MooV"},
      {'jpg ', "jpg ", "jpg ", "jpg", "jpg"},
      {'    ', "    ", "    ", "", ""},
      {0x0A626364, "\nbcd", "\\x0Abcd", "\nbcd", "\nbcd"},
      {'a b ', "a b ", "a b ", "a b", "ab"},
      {0x7F414243, "\x7F" "ABC", "\\x7FABC", "\x7F" "ABC", "\x7F" "ABC"},
      {0, "", "", "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The old text makes a function that writes nothing fail the first comparison.
    PStr p("junk");
    char buffer[32];
    OSTypeToString(c.code, p);
    EXPECT_EQ(Text(p), c.text);
    OSTypeToCString(c.code, buffer);
    EXPECT_STREQ(buffer, c.text);
    OSTypeToDisplayString(c.code, p);
    EXPECT_EQ(Text(p), c.display);
    OSTypeToDisplayCString(c.code, buffer);
    EXPECT_STREQ(buffer, c.display);
    GetOSTypeExtention(c.code, buffer);
    EXPECT_STREQ(buffer, c.extension);
    OSTypeExtentionToPStr(c.code, p);
    EXPECT_EQ(Text(p), c.extension);
    if (c.bare != nullptr) {
      EXPECT_EQ(GetExtentionCStringFromOSType(c.code, buffer, 0), noErr);
      EXPECT_STREQ(buffer, c.bare);
    } else {
      EXPECT_EQ(GetExtentionCStringFromOSType(c.code, buffer, 0), paramErr);
    }
  }
  char buffer[8];
  // The last argument picks the case: 0 keeps it, 1 gives capitals and -1 small letters. 'Jp G'
  // has both cases and an inner space, so one code shows the case change and the dropped space
  // together.
  EXPECT_EQ(GetExtentionCStringFromOSType('Jp G', buffer, 1), noErr);
  EXPECT_STREQ(buffer, "JPG");
  EXPECT_EQ(GetExtentionCStringFromOSType('Jp G', buffer, -1), noErr);
  EXPECT_STREQ(buffer, "jpg");
  EXPECT_EQ(GetExtentionCStringFromOSType('JPEG', nullptr, 0), paramErr);
  EXPECT_EQ(OSType2CStr('MooV', nullptr), paramErr);
  memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(OSType2CStr(0, buffer), noErr);
  // A zero code gives four zero bytes and a NUL. A string comparison would stop at the first of
  // them, so all five are compared as memory against the 'x' filler.
  EXPECT_EQ(memcmp(buffer, "\0\0\0\0\0", 5), 0);
}

TEST(FourCharCodes, FromText) {
  // The first character goes into the most significant byte: 'M' is 0x4D, 'o' 0x6F and 'V' 0x56.
  EXPECT_EQ(StringToOSType(PStr("MooV")), static_cast<OSType>(0x4D6F6F56));
  // Fewer than four characters give 0 rather than a code padded with spaces; characters beyond the
  // fourth are ignored, so "abcde" gives 'abcd'.
  EXPECT_EQ(StringToOSType(PStr("abc")), 0u);
  EXPECT_EQ(StringToOSType(PStr("abcde")), static_cast<OSType>('abcd'));
  EXPECT_EQ(CStringToOSType("TEXTfile"), static_cast<OSType>('TEXT'));
  EXPECT_EQ(CStringToOSType("ab"), 0u);
  EXPECT_EQ(CStringToOSType(nullptr), 0u);
}

TEST(BigEndian, NumbersAndCodesMostSignificantByteFirst) {
  unsigned char bytes[9];
  // The 0xEE filler is compared as well, one byte past each number, so a write that is too wide
  // shows. That is why the array has nine bytes for eight-byte numbers.
  memset(bytes, 0xEE, sizeof bytes);
  PutBigEndian16(bytes, 0x1234);
  EXPECT_EQ(0, memcmp(bytes, "\x12\x34\xEE", 3));
  EXPECT_EQ(GetBigEndian16(bytes), 0x1234);
  PutBigEndian32(bytes, 0x89ABCDEFu);
  EXPECT_EQ(0, memcmp(bytes, "\x89\xAB\xCD\xEF\xEE", 5));
  EXPECT_EQ(GetBigEndian32(bytes), 0x89ABCDEFu);
  PutBigEndian64(bytes, 0x0102030405060708ull);
  EXPECT_EQ(0, memcmp(bytes, "\x01\x02\x03\x04\x05\x06\x07\x08\xEE", 9));
  EXPECT_EQ(GetBigEndian64(bytes), 0x0102030405060708ull);
  PutBigEndian64(bytes + 1, 0xFFFFFFFF00000001ull);  // any alignment
  EXPECT_EQ(GetBigEndian64(bytes + 1), 0xFFFFFFFF00000001ull);
  // The bytes FF FE read as 0xFFFE, or 65534; the cast to a signed 16-bit number makes that -2.
  EXPECT_EQ(static_cast<SInt16>(GetBigEndian16("\xFF\xFE")), -2);

  // The zeroed fifth byte ends the text, so the four characters can be compared as a C string.
  char chars[5] = {};
  OSTypeToChars('MooV', chars);
  EXPECT_STREQ(chars, "MooV");
  EXPECT_EQ(CharsToOSType("url "), static_cast<OSType>(0x75726C20));
  // The literal is split because the 'd' and 'a' of "day" are hex digits and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(CharsToOSType("\xA9" "day"), static_cast<OSType>(0xA9646179));
}

// ---- file names ----

TEST(FileNameExtensions, Family) {
  // The functions do not agree on odd names, and the table holds each to its own answer. For
  // ".mov", GetFileNameExtension finds "mov" while the others take the whole name as the base. For
  // "x.tar.", only GetFileNameExtPtr reports something, "tar." with its dot, and the base loses
  // just the last dot.
  struct Case {
    const char* name;
    const char* extension;   // GetFileNameExtension
    const char* extPStr;     // GetFileNameExtensionPStr
    const char* extPtr;      // GetFileNameExtPtr (null: none)
    const char* base;        // GetBaseFileNamePStr
  } cases[] = {
      {"movie.mov", "mov", "mov", "mov", "movie"},
      {".mov", "mov", "", nullptr, ".mov"},
      {"a.b.c", "c", "c", "c", "a.b"},
      {"abc.", "", "", nullptr, "abc"},
      {"noext", "", "", nullptr, "noext"},
      {"a.b", "b", "b", "b", "a"},
      {"x.tar.", "", "", "tar.", "x.tar"},
      {"", "", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PStr name(c.name), p("junk");
    char buffer[16] = "junk";
    GetFileNameExtension(name, buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, c.extension);
    GetFileNameExtensionPStr(name, p);
    EXPECT_EQ(Text(p), c.extPStr);
    const char* ext = GetFileNameExtPtr(c.name);
    if (c.extPtr == nullptr) {
      EXPECT_EQ(ext, nullptr);
    } else {
      ASSERT_NE(ext, nullptr);
      EXPECT_STREQ(ext, c.extPtr);
    }
    GetBaseFileNamePStr(name, p);
    EXPECT_EQ(Text(p), c.base);
  }
  // The destination size bounds the extension.
  char small[3] = "zz";
  // The size includes the NUL, so three bytes hold two characters of "jpeg".
  GetFileNameExtension(PStr("clip.jpeg"), small, sizeof(small));
  EXPECT_STREQ(small, "jp");
  GetFileNameExtension(PStr("clip.jpeg"), small, 0);  // size < 1 does nothing
  EXPECT_STREQ(small, "jp");

  char name[] = "clip.9.mov";
  // The name is cut in the caller's buffer at its last dot, so "clip.9.mov" keeps "clip.9" and the
  // result reads "mov". A name whose only dot comes first is left whole and gives null.
  EXPECT_STREQ(StripFileNameExtension(name), "mov");
  EXPECT_STREQ(name, "clip.9");
  char dotFile[] = ".profile";
  EXPECT_EQ(StripFileNameExtension(dotFile), nullptr);
  EXPECT_STREQ(dotFile, ".profile");
  EXPECT_EQ(GetFileNameExtPtr(nullptr), nullptr);
}

// ---- formatting ----

TEST(Formatting, ByteSizeAndTrim) {
  // The value is rounded to one decimal and a trailing ".0" dropped: 1049 / 1024 = 1.02 gives "1
  // KB", 1127 / 1024 = 1.10 gives "1.1 KB". The unit is chosen before rounding, so 1048575 reads
  // "1024 KB" and not "1 MB". MB is the largest unit, even for 0xFFFFFFFF.
  struct Case {
    UInt32 bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},           {512, "512 B"},       {1023, "1023 B"},     {1024, "1 KB"},
      {1049, "1 KB"},       {1127, "1.1 KB"},     {1536, "1.5 KB"},     {1048575, "1024 KB"},
      {1048576, "1 MB"},    {1572864, "1.5 MB"},  {0xFFFFFFFF, "4096 MB"},
  };
  for (const Case& c : cases) {
    char text[32] = "junk";
    // The result is the length of the text written.
    EXPECT_EQ(GetByteSizeString(text, c.bytes), static_cast<long>(strlen(c.text)));
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
  // Zeros are dropped only behind a decimal point, and the point goes too if nothing is left after
  // it: "10.00" becomes "10", while "100" keeps its zeros.
  struct Trim {
    const char* in;
    const char* out;
  } trims[] = {{"1.0", "1"}, {"2.5", "2.5"}, {"10.00", "10"}, {"100", "100"}, {"0.050", "0.05"}};
  for (const Trim& t : trims) {
    char text[16];
    strcpy(text, t.in);
    TrimDoubleString(text);
    EXPECT_STREQ(text, t.out) << t.in;
  }
}

TEST(Formatting, PascalFormattersKeep255) {
  PStr p;
  EXPECT_EQ(FormatPWithCStr(p, "%s-%d", "take", 7), 6);
  EXPECT_EQ(Text(p), "take-7");
  // Longer than the work buffer and than a Pascal string: 255 characters, nothing overrun.
  std::string huge(1000, 'h');
  EXPECT_EQ(FormatPWithCStr(p, "%s", huge.c_str()), 255);
  EXPECT_EQ(Text(p), std::string(255, 'h'));
  EXPECT_EQ(_psprintf(p, "%04X", 0xBEEF), 4);
  EXPECT_EQ(Text(p), "BEEF");
  // The format itself is a Pascal string here. The 12L has to stay a long to match %ld, since
  // variable arguments are not converted to fit the format.
  EXPECT_EQ(FormatPWithPStr(p, PStr("%s=%ld"), "n", 12L), 4);
  EXPECT_EQ(Text(p), "n=12");
  EXPECT_EQ(FormatPWithCStr(p, "%s", ""), 0);
  EXPECT_EQ(p.bytes[0], 0);
}

TEST(Formatting, AppendNeverPastTheSize) {
  std::vector<char> buffer(8, 0);
  strcpy(buffer.data(), "ab");
  // The result is the length the new text needs, not what was stored: eight digits are wanted, but
  // after "ab" and the NUL only 8 - 2 - 1 = 5 fit. The next call likewise gives 1 though nothing
  // is added.
  EXPECT_EQ(AppendFormatedText(buffer.data(), 8, "%d", 12345678), 8);
  EXPECT_STREQ(buffer.data(), "ab12345");  // cut at the 8-byte size
  EXPECT_EQ(AppendFormatedText(buffer.data(), 8, "%s", "x"), 1);  // room of one: only the NUL
  EXPECT_STREQ(buffer.data(), "ab12345");
  EXPECT_EQ(AppendFormatedText(nullptr, 8, "x"), 0);
  EXPECT_EQ(AppendFormatedText(buffer.data(), 0, "x"), 0);
  memset(buffer.data(), 'u', 8);  // no terminator inside the size: no room left
  EXPECT_EQ(AppendFormatedText(buffer.data(), 8, "x"), 0);
}

// ---- comma-separated lists ----

TEST(CommaLists, MergeCountAndItems) {
  // Items are appended in their own order when the list does not hold them yet: of "qt,mp4,mov"
  // only mp4 is new to "mov,qt".
  struct Merge {
    const char* list;
    const char* items;
    const char* result;
  } merges[] = {
      {"mov,qt", "qt,mp4,mov", "mov,qt,mp4"},
      {"", "a,,b", "a,b"},
      {",a,,a", "b", "a,a,b"},  // duplicates already present stay, empty items vanish
      {"x", "", "x"},
      {"", "", ""},
      {"Mov", "mov", "Mov,mov"},  // case-sensitive
  };
  for (const Merge& m : merges) {
    PStr list(m.list);
    AppendToCommaSeparatedListIfNotAlreadyIn(list, PStr(m.items));
    EXPECT_EQ(Text(list), m.result) << m.list << " + " << m.items;
  }
  PStr self("a,b");
  // List and items share one buffer, so the items have to be read before the rebuilt list
  // overwrites them.
  AppendToCommaSeparatedListIfNotAlreadyIn(self, self);
  EXPECT_EQ(Text(self), "a,b");

  // The rebuilt list is cut at 255 characters.
  PStr full(std::string(250, 'x'));
  // 250 characters and a comma leave room for four, so the new item is itself cut to "abcd".
  AppendToCommaSeparatedListIfNotAlreadyIn(full, PStr("abcdefgh"));
  EXPECT_EQ(Text(full), std::string(250, 'x') + ",abcd");

  PStr list(",a,,b,");
  // Only items with text count, and the index starts at 0 among those: in ",a,,b," item 0 is "a"
  // and item 1 is "b". Indexes 2 and -1 lie outside the list.
  EXPECT_EQ(CountItemsInCommaSeparatedList(list), 2);
  PStr item("junk");
  char cItem[256];
  struct Item {
    short index;
    const char* text;
  } items[] = {{0, "a"}, {1, "b"}, {2, ""}, {-1, ""}};
  for (const Item& i : items) {
    GetCommaSeparatedListItem(list, i.index, item);
    EXPECT_EQ(Text(item), i.text) << i.index;
    GetCommaSeparatedListCItem(list, i.index, cItem);
    EXPECT_STREQ(cItem, i.text) << i.index;
  }
  EXPECT_EQ(CountItemsInCommaSeparatedList(PStr(",,,")), 0);
}

TEST(CommaLists, MoreItemsThanTheTableKeepsTheList) {
  std::string many;
  // 70 single letters and 69 commas make 139 characters, well below 255, so it is the number of
  // items that stops the append here.
  for (int i = 0; i < 70; ++i) many += (i ? "," : "") + std::string(1, static_cast<char>('A' + i % 26));
  PStr list(many);
  AppendToCommaSeparatedListIfNotAlreadyIn(list, PStr("new"));
  EXPECT_EQ(Text(list), many);  // nothing of the list is lost

  std::string sixtyTwo;
  for (int i = 0; i < 62; ++i) sixtyTwo += (i ? "," : "") + std::string(1, static_cast<char>('a' + i % 26));
  PStr nearlyFull(sixtyTwo);
  // 62 items become 63 and then the table is full, so Y and Z are left out. The capitals cannot be
  // mistaken for items already present, because the comparison respects case.
  AppendToCommaSeparatedListIfNotAlreadyIn(nearlyFull, PStr("X,Y,Z"));
  EXPECT_EQ(Text(nearlyFull), sixtyTwo + ",X");  // room for one more item
}

// ---- hex ----

TEST(HexText, BothWays) {
  // Eight digits, the most that LongToHex writes, and a NUL.
  char text[9];
  CharToHex(0xA7, text);
  EXPECT_STREQ(text, "A7");
  ShortToHex(0x0F3C, text);
  EXPECT_STREQ(text, "0F3C");
  // Leading zeros fill the full width and the digits are capitals: 0x1ABCD gives "0001ABCD".
  LongToHex(0x1ABCD, text);
  EXPECT_STREQ(text, "0001ABCD");
  struct Case {
    const char* digits;
    UInt32 value;
  } cases[] = {{"00000000", 0}, {"ffffFFFF", 0xFFFFFFFF}, {"1aBcDeF0", 0x1ABCDEF0}, {"zz", 0}, {"g1", 1}};
  // The length of the digits chooses the function: eight go to HexToLong, two to HexToChar. A
  // character that is no hex digit counts as 0 but keeps its place, so "g1" is 0 * 16 + 1 = 1.
  for (const Case& c : cases) {
    if (strlen(c.digits) == 8) EXPECT_EQ(HexToLong(c.digits), c.value) << c.digits;
    else EXPECT_EQ(HexToChar(c.digits), c.value) << c.digits;
  }
  EXPECT_EQ(HexToShort("BEEF"), 0xBEEF);
  EXPECT_EQ(HexToNibble("f"), 15);
  EXPECT_EQ(HexToNibble("-"), 0);
}

// ---- line endings ----

class LineEndings : public ::testing::Test {
 protected:
  // The allocation failure is switched off first, in case a test ended with it still armed;
  // otherwise it could hit a later test.
  void TearDown() override {
    TLMem_FailAllocation(0);
    for (Handle h : fHandles) DisposeHandle(h);
  }
  // The handle holds just the characters, with no NUL, so its size is the text length. The fixture
  // keeps ownership and disposes of it in TearDown.
  Handle Make(const std::string& text) {
    Handle h = NewHandle(static_cast<Size>(text.size()));
    memcpy(*h, text.data(), text.size());
    fHandles.push_back(h);
    return h;
  }
  // Built from the handle's size because the text has no terminator.
  static std::string Content(Handle h) { return std::string(*h, GetHandleSize(h)); }
  std::vector<Handle> fHandles;
};

// The mask has one bit per kind found: 1 for a lone CR, 2 for CR LF and 4 for a lone LF. A CR LF
// pair counts as one ending, so "\r\r\n\n" splits into CR, CR LF and LF: mask 7, count 3. In
// "\n\r" the order is wrong for a pair, which makes two endings and mask 5.
TEST_F(LineEndings, Census) {
  struct Case {
    const char* text;
    long mask;
    long count;
  } cases[] = {
      {"", 0, 0},          {"no ends", 0, 0},        {"a\rb", 1, 1},
      {"a\r\nb\r\n", 2, 2}, {"a\nb\n\n", 4, 3},      {"\r\r\n\n", 7, 3},
      {"\n\r", 5, 2},       {"end\r", 1, 1},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that the count is stored even when there are no endings.
    long count = -1;
    EXPECT_EQ(GetHandleLineEndings(Make(c.text), &count), c.mask) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
  }
  long count = -1;
  EXPECT_EQ(GetHandleLineEndings(nullptr, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(LineEndings, ConvertEveryKind) {
  struct Case {
    const char* text;
    long kind;
    const char* result;
    // Exchanging CR for LF keeps the length and needs no second handle. Changing between one-byte
    // and two-byte endings does, even where the text shrinks, as from CR LF to LF.
    bool allocates;  // false: converted in place (or untouched), without a work handle
  } cases[] = {
      {"a\rb\n", kLineEndingCRLF, "a\r\nb\r\n", true},  // one lone CR and one LF: grows by 2
      {"a\nb\n", kLineEndingCR, "a\rb\r", false},
      {"a\rb\r", kLineEndingLF, "a\nb\n", false},
      {"a\r\nb\r\n", kLineEndingLF, "a\nb\n", true},
      {"a\r\nb\nc\rd", kLineEndingCR, "a\rb\rc\rd", true},
      {"a\r\nb\nc\rd", kLineEndingLF, "a\nb\nc\nd", true},
      {"a\r\nb\nc\rd", kLineEndingCRLF, "a\r\nb\r\nc\r\nd", true},
      {"a\r\nb\nc\rd", 0, "abcd", true},  // any other kind drops the line ends
      {"a\r\n", kLineEndingCRLF, "a\r\n", false},
      {"plain", kLineEndingCRLF, "plain", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Handle h = Make(c.text);
    // Armed only after Make, which needs an allocation of its own, and switched off again before
    // the next round makes its handle.
    if (!c.allocates) TLMem_FailAllocation(1);  // any allocation would fail the call
    EXPECT_EQ(SetHandleLineEndings(h, c.kind), noErr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(Content(h), c.result);
  }
  EXPECT_EQ(SetHandleLineEndings(nullptr, kLineEndingCR), paramErr);
}

TEST_F(LineEndings, FailedWorkHandleIsAnErrorAndKeepsTheText) {
  Handle h = Make("a\rb\n");
  TLMem_FailAllocation(1);
  EXPECT_EQ(SetHandleLineEndings(h, kLineEndingCRLF), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(Content(h), "a\rb\n");
  // Counted with the text handle already alive, so an equal count afterwards means that nothing
  // else was left behind. The same handle converts normally after the failed attempt.
  long before = TLMem_LiveHandles();
  EXPECT_EQ(SetHandleLineEndings(h, kLineEndingCRLF), noErr);
  EXPECT_EQ(TLMem_LiveHandles(), before);  // the work handle is gone
}

TEST_F(LineEndings, FailedResizeKeepsTheText) {
  Handle h = Make("a\rb\n");
  TLMem_FailAllocation(2);  // the work handle is made, growing the text fails
  EXPECT_EQ(SetHandleLineEndings(h, kLineEndingCRLF), memFullErr);
  TLMem_FailAllocation(0);
  EXPECT_EQ(Content(h), "a\rb\n");
}

}  // namespace
