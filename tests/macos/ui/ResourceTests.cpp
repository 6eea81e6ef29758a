// Resource files: the compiler's output layout and fields, the chain and the current file,
// resource handles, writing back, damaged files, File Manager forks and the plug-in's own file.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "Files.h"
#include "Fixture.h"
#include "MacOSTesting.h"

namespace {

using tltest::CToolboxTest;
using tltest::P;
using tltest::PStr;

// Compiles small textual resource descriptions, or builds resource files byte by byte, then opens
// them through the Resource Manager and checks what comes back. The helpers write and patch
// big-endian numbers, which lets a test state the file layout independently of the compiler.
// Lookups depend on shared state: the chain of open files, the current file in it and the last
// ResError, so that error must be read before another resource call replaces it. Loaded handles
// belong to their file until they are detached or removed, and closing the file disposes of the
// rest.
class ResourceTest : public CToolboxTest {};

// Appends the high byte first, as resource files store numbers: 0x0102 gives 01 02. Bits above the
// low 16 are dropped.
void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v >> 8);
  s += static_cast<char>(v);
}
void Put32(std::string& s, unsigned long v) {
  Put16(s, static_cast<unsigned>(v >> 16));
  Put16(s, static_cast<unsigned>(v & 0xFFFF));
}
// Each char goes through unsigned char, because a signed char such as 0xFF would otherwise widen
// to a negative number and fill the upper bits. The caller must keep at + 3 inside the string.
unsigned long Get32(const std::string& s, size_t at) {
  return (static_cast<unsigned long>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<unsigned long>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<unsigned long>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<unsigned char>(s[at + 3]);
}
unsigned Get16(const std::string& s, size_t at) {
  return (static_cast<unsigned>(static_cast<unsigned char>(s[at])) << 8) | static_cast<unsigned char>(s[at + 1]);
}
// Overwrites in place, so the length stays the same and the other offsets in the file remain true.
void Patch16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
}
void Patch32(std::string& s, size_t at, unsigned long v) {
  Patch16(s, at, static_cast<unsigned>(v >> 16));
  Patch16(s, at + 2, static_cast<unsigned>(v & 0xFFFF));
}

// Turns bytes into spaced hex pairs so that a failed comparison stays readable even with zero and
// control bytes. Looping with unsigned char keeps c >> 4 a valid index from 0 to 15.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// ---- the compiler ----

TEST_F(ResourceTest, CompilerWritesTheClassicLayout) {
  ASSERT_EQ(Compile("resource 'ABCD' 5 \"n\" locked { int16 0x0102 string \"xyz\" }\n"
                    "resource 'ABCD' -3 { }\n"
                    "resource 'WXYZ' 1 { hex \"FF\" }\n",
                    "layout"),
            0);
  // Built by hand from the layout: header, 240 reserved bytes, data, map.
  std::string data;
  // Each resource is a four-byte length and its bytes. The first takes 4 + 5 = 9 bytes, the empty
  // one 4, so they start at 0, 9 and 13, the data offsets passed to ref below.
  Put32(data, 5);
  data += "\x01\x02xyz";
  Put32(data, 0);
  Put32(data, 1);
  data += '\xFF';
  std::string typeList, refs, names = std::string("\x01n", 2);
  // Counts in the map are stored minus one, here and in each type entry.
  Put16(typeList, 1);  // two types
  typeList += "ABCD";
  Put16(typeList, 1);  // two resources
  // Reference lists are located from the start of the type list: 2 count bytes and two 8-byte
  // entries put the first at 18, and its two 12-byte references put the next at 42.
  Put16(typeList, 2 + 2 * 8);
  typeList += "WXYZ";
  Put16(typeList, 0);
  Put16(typeList, 2 + 2 * 8 + 2 * 12);
  // Appends one 12-byte reference: ID, name offset, an attribute byte, a three-byte data offset
  // and four zero bytes.
  auto ref = [&](unsigned id, unsigned nameOff, unsigned attrs, unsigned long dataOff) {
    Put16(refs, id);
    Put16(refs, nameOff);
    refs += static_cast<char>(attrs);
    refs += static_cast<char>(dataOff >> 16);
    Put16(refs, static_cast<unsigned>(dataOff & 0xFFFF));
    Put32(refs, 0);
  };
  ref(5, 0, 0x10, 0);
  // 0xFFFD is -3 in 16 bits, and a name offset of 0xFFFF means that the resource has no name.
  ref(0xFFFD, 0xFFFF, 0, 9);
  ref(1, 0xFFFF, 0, 13);
  // The fixed part of the map is 28 bytes: a 16-byte copy of the file header, 6 zero bytes, 2 of
  // attributes and two 2-byte list offsets.
  const unsigned long mapLen = 28 + typeList.size() + refs.size() + names.size();
  std::string header;
  // Data begins at 256, after the 16-byte header and the 240 reserved bytes.
  Put32(header, 256);
  Put32(header, 256 + data.size());
  Put32(header, data.size());
  Put32(header, mapLen);
  std::string map = header + std::string(6, '\0');
  Put16(map, 0);   // attributes
  Put16(map, 28);  // type list
  Put16(map, static_cast<unsigned>(28 + typeList.size() + refs.size()));
  map += typeList + refs + names;
  const std::string expected = header + std::string(240, '\0') + data + map;
  EXPECT_EQ(Hex(tltest::ReadFile(Path("layout"))), Hex(expected));
}

TEST_F(ResourceTest, CompilerFieldsGiveTheirBytes) {
  // Must exist before the compile below, since the last row includes it by its bare name.
  tltest::WriteFile(fDir + "/inc.bin", std::string("\x00\x01\x02", 3));
  struct Case {
    const char* fFields;
    std::string fBytes;
  };
  // Some literals are split because a hex escape swallows every hex digit after it: "\x04Caf"
  // would be read as a single escape. Rows with zero bytes give their length, or the string would
  // end at the first zero. In the items row the four items are counted as 3, "disabled" adds 0x80
  // to the kind, and data of odd length is padded: "abc" takes 4 + 8 + 2 + 3 + 1 = 18 bytes.
  const Case cases[] = {
      {"int8 -1 int8 255 int8 0x7F", "\xFF\xFF\x7F"},
      {"int16 -2 int16 65535 int16 'ab'", "\xFF\xFE\xFF\xFF" "ab"},
      {"int32 'jpeg' int32 -254", "jpeg\xFF\xFF\xFF\x02"},
      {"int16le 0x1234 int32le -254", "\x34\x12\x02\xFF\xFF\xFF"},
      {"string \"ab\" \"c\"", "abc"},
      {"pstring \"Caf\xC3\xA9\"", "\x04" "Caf\x8E"},  // UTF-8 in, MacRoman out
      {"cstring \"x\\\"\\\\\\n\\r\\t\\x01\"", std::string("x\"\\\n\r\t\x01\x00", 8)},
      {"hex \"0a 0B ff\"", "\x0A\x0B\xFF"},
      {"fill 3 0x55 fill 1", std::string("\x55\x55\x55\x00", 4)},
      {"int8 1 align 4 int8 2", std::string("\x01\x00\x00\x00\x02", 5)},
      {"rect -1 2 3 4", std::string("\xFF\xFF\x00\x02\x00\x03\x00\x04", 8)},
      {"strings { \"a\" \"\" \"bc\" }", std::string("\x00\x03\x01" "a\x00\x02" "bc", 8)},
      {"items { button 1 2 3 4 \"OK\" user disabled 0 0 5 5 control 1 1 2 2 300 static 0 0 1 1 \"abc\" }",
       std::string("\x00\x03"
                   "\0\0\0\0\x00\x01\x00\x02\x00\x03\x00\x04\x04\x02OK"
                   "\0\0\0\0\x00\x00\x00\x00\x00\x05\x00\x05\x80\x00"
                   "\0\0\0\0\x00\x01\x00\x01\x00\x02\x00\x02\x07\x02\x01\x2C"
                   "\0\0\0\0\x00\x00\x00\x00\x00\x01\x00\x01\x08\x03" "abc\x00",
                   2 + 16 + 14 + 16 + 18)},
      {"file \"inc.bin\"", std::string("\x00\x01\x02", 3)},
  };
  std::string text;
  // Row i becomes resource ID i + 1. The rows are compiled as one text, so a single refused row
  // makes the Open below fail for the whole table.
  for (size_t i = 0; i < std::size(cases); ++i)
    text += "resource 'TEST' " + std::to_string(i + 1) + " { " + cases[i].fFields + " }  # row\n";
  text += "resource 'ATTR' 7 \"Seven\" purgeable protected { }\n";
  ASSERT_GT(Open(text, "fields"), 0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].fFields);
    Handle h = Get1Resource('TEST', static_cast<ResID>(i + 1));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Hex(Bytes(h)), Hex(cases[i].fBytes));
  }
  Handle attr = Get1Resource('ATTR', 7);
  ASSERT_NE(attr, nullptr);
  // Compared for equality, so an attribute that was not asked for fails the test as well.
  EXPECT_EQ(GetResAttrs(attr), resPurgeable | resProtected);
  Str255 name;
  ResID id = 0;
  ResType type = 0;
  GetResInfo(attr, &id, &type, name);
  EXPECT_EQ(P(name), "Seven");
  EXPECT_EQ(id, 7);
  EXPECT_EQ(type, static_cast<ResType>('ATTR'));
}

TEST_F(ResourceTest, CompilerRefusesBadDescriptions) {
  struct Case {
    std::string fText;
    const char* fMessage;
  };
  // Several rows sit just past a limit: int8 takes 255 in the test above but not 256, and a
  // pstring of 256 characters no longer fits its length byte. Rows that begin with ":1:" or ":2:"
  // also pin the line the message points to.
  const Case cases[] = {
      {"resource 'AB' 1 {}", ":1: the type must be four characters"},
      {"resource 'ABCD' 40000 {}", ":1: the id is out of range"},
      {"resource 'ABCD' 1 {\n int8 256 }", ":2: int8 is out of range"},
      {"resource 'ABCD' 1 { int16 \"x\" }", "expected a number"},
      {"resource 'ABCD' 1 { }\nresource 'ABCD' 1 { }", ":2: this type and id are given twice"},
      {"resource 'ABCD' 1 { pstring \"" + std::string(256, 'x') + "\" }", "a pstring has at most 255 bytes"},
      {"resource 'ABCD' 1 { hex \"abc\" }", "hex needs an even number of digits"},
      {"resource 'ABCD' 1 { bogus }", "unknown field \"bogus\""},
      {"resource 'ABCD' 1 { string \"open }", "text without its closing quote"},
      {"resource 'ABCD' 1 { string \"\xE2\x9C\x93\" }", "has no MacRoman form"},
      {"resource 'ABCD' 1 { file \"missing.bin\" }", "cannot read"},
      {"resource 'ABCD' 1 { int8 1", "the resource has no closing '}'"},
      {"resource 'ABCD' 1 { items { } }", "a dialog item list needs an item"},
      {"data 'ABCD' 1 { }", "expected \"resource\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fText);
    std::string messages;
    // Clears away any earlier output, so that a file found after the compile can only come from
    // this row.
    std::remove(Path("bad").c_str());
    EXPECT_EQ(Compile(c.fText, "bad", &messages), 1);
    EXPECT_NE(messages.find(c.fMessage), std::string::npos) << messages;
    EXPECT_NE(messages.find("bad.r:"), std::string::npos) << messages;
    struct stat st;
    EXPECT_NE(stat(Path("bad").c_str(), &st), 0) << "no output after an error";
  }
}

// ---- the chain ----

TEST_F(ResourceTest, SearchesRunFromTheCurrentFileDownTheChain) {
  // a is opened first and so lies below b. Both hold 'STR ' 1 with different text, which shows
  // which file answered; 'ONLA' and 'ONLB' exist in one file each.
  const ResFileRefNum a = Open("resource 'STR ' 1 { pstring \"in a\" }\nresource 'ONLA' 1 { }", "a");
  const ResFileRefNum b = Open("resource 'STR ' 1 { pstring \"in b\" }\nresource 'ONLB' 1 { }", "b");
  ASSERT_TRUE(a > 0 && b > 0 && a != b);
  EXPECT_EQ(CurResFile(), b);  // the last opened is current
  EXPECT_EQ(TLRes_OpenFileCount(), 2);

  StringHandle s = GetString(1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(P(*s), "in b");
  EXPECT_EQ(HomeResFile(reinterpret_cast<Handle>(s)), b);
  EXPECT_NE(GetResource('ONLA', 1), nullptr);  // found below the current file
  EXPECT_EQ(Get1Resource('ONLA', 1), nullptr);
  EXPECT_EQ(ResError(), resNotFound);
  // Resources are counted per file, so the two with the same type and ID make 2. Types are counted
  // once over the chain: 'STR ', 'ONLA' and 'ONLB' make 3.
  EXPECT_EQ(CountResources('STR '), 2);
  EXPECT_EQ(Count1Resources('STR '), 1);
  EXPECT_EQ(CountTypes(), 3);
  EXPECT_EQ(Count1Types(), 2);

  TLCalls_Reset();
  UseResFile(a);
  EXPECT_EQ(TLCalls_Count("UseResFile"), 1);
  EXPECT_EQ(CurResFile(), a);
  EXPECT_EQ(P(*GetString(1)), "in a");
  EXPECT_EQ(GetResource('ONLB', 1), nullptr);  // above the current file: not searched
  // From a downwards only 'STR ' and 'ONLA' remain.
  EXPECT_EQ(CountTypes(), 2);

  UseResFile(12345);  // not open: nothing changes
  EXPECT_EQ(ResError(), resFNotFound);
  EXPECT_EQ(CurResFile(), a);

  // Opening an open file again answers it and makes it current.
  EXPECT_EQ(TLRes_OpenPath(Path("b").c_str(), fsRdPerm), b);
  EXPECT_EQ(CurResFile(), b);
  EXPECT_EQ(TLRes_OpenFileCount(), 2);

  // Closing the current file makes the one below it current; the system file stays at the bottom.
  CloseResFile(b);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_EQ(CurResFile(), a);
  CloseResFile(a);
  EXPECT_EQ(CurResFile(), kSystemResFile);
  // The number is stale by now and must give an error instead of closing something else.
  CloseResFile(a);
  EXPECT_EQ(ResError(), resFNotFound);
}

TEST_F(ResourceTest, IndexedAndNamedLookupsAndUniqueIDs) {
  // a leaves a gap at 130, which b fills. This sets the whole-chain answers apart from the
  // one-file answers below.
  Open("resource 'TYPE' 128 \"First\" { int8 1 }\nresource 'TYPE' 129 \"second\" { int8 2 }\n"
       "resource 'TYPE' 131 { int8 3 }",
       "a");
  Open("resource 'TYPE' 130 \"Top\" { int8 4 }", "b");
  // Indexed over the chain: the current file's first.
  const char expected[] = {4, 1, 2, 3};
  // Indexes start at 1. b, opened last, supplies the value 4, then a supplies 1, 2 and 3 in file
  // order.
  for (SInt16 i = 1; i <= 4; ++i) {
    Handle h = GetIndResource('TYPE', i);
    ASSERT_NE(h, nullptr) << i;
    EXPECT_EQ((*h)[0], expected[i - 1]);
  }
  EXPECT_EQ(GetIndResource('TYPE', 5), nullptr);
  EXPECT_EQ(GetIndResource('TYPE', 0), nullptr);
  EXPECT_NE(Get1IndResource('TYPE', 1), nullptr);
  EXPECT_EQ(Get1IndResource('TYPE', 2), nullptr);
  // Names match ignoring case.
  Handle second = GetNamedResource('TYPE', PStr("SECOND"));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ((*second)[0], 2);
  // The current file is b, and this name is in a.
  EXPECT_EQ(Get1NamedResource('TYPE', PStr("second")), nullptr);
  ResType t = 0;
  GetIndType(&t, 1);
  EXPECT_EQ(t, static_cast<ResType>('TYPE'));
  EXPECT_EQ(UniqueID('TYPE'), 132);  // 128 to 131 are taken in the chain
  // b holds just 130, so 128 is free there although a uses it.
  EXPECT_EQ(Unique1ID('TYPE'), 128);
}

TEST_F(ResourceTest, GetIndStringReadsItemsAndNothingPastTheList) {
  // 'STR#' 2 claims three items but holds two.
  Open("resource 'STR#' 1 { strings { \"one\" \"\" \"three\" } }\n"
       "resource 'STR#' 2 { int16 3 pstring \"x\" pstring \"y\" }\n"
       "resource 'STR#' 3 { int16 2 pstring \"ok\" int8 200 string \"short\" }",
       "strings");
  struct Case {
    SInt16 fList, fIndex;
    const char* fText;
  };
  // 2/3 is within the claimed count but past the data, 3/2 has a length byte of 200 with five
  // bytes after it, and list 9 does not exist. All of them must give an empty string.
  const Case cases[] = {{1, 1, "one"}, {1, 2, ""},  {1, 3, "three"}, {1, 4, ""}, {1, 0, ""}, {1, -1, ""},
                        {2, 2, "y"},   {2, 3, ""},  {3, 1, "ok"},    {3, 2, ""}, {9, 1, ""}};
  const long before = TLMem_LiveHandles();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fList) + "/" + std::to_string(c.fIndex));
    Str255 s;
    // Filled beforehand so that a call that leaves the buffer untouched shows up as a string of
    // 122 z's and not as an empty one.
    std::memset(s, 'z', sizeof s);
    GetIndString(s, c.fList, c.fIndex);
    EXPECT_EQ(P(s), c.fText);
  }
  EXPECT_EQ(TLMem_LiveHandles(), before) << "GetIndString loads no resource";
}

// ---- resource handles ----

TEST_F(ResourceTest, ResourceHandlesAreMarkedSharedAndReleased) {
  Open("resource 'DATA' 1 { string \"abc\" }\nresource 'LOCK' 2 locked { int8 1 }", "a");
  // Taken after the file is open, so that handles made by opening it are not counted as loaded
  // resources.
  const long base = TLMem_LiveHandles();
  Handle h = GetResource('DATA', 1);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(HGetState(h) & kHandleIsResourceMask);
  EXPECT_EQ(GetResource('DATA', 1), h);  // the same handle while loaded
  EXPECT_EQ(GetResourceSizeOnDisk(h), 3);
  EXPECT_EQ(TLMem_LiveHandles(), base + 1);
  Handle locked = GetResource('LOCK', 2);
  EXPECT_TRUE(HGetState(locked) & kHandleLockedMask);
  ReleaseResource(locked);
  EXPECT_EQ(ResError(), noErr);

  // Detached: the caller's plain handle.
  DetachResource(h);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_FALSE(HGetState(h) & kHandleIsResourceMask);
  EXPECT_EQ(HomeResFile(h), kResFileNotOpened);
  // The file no longer knows the detached handle, so it loads a second copy. h is still allocated,
  // which means the two must differ, and the caller now has to dispose of h.
  Handle again = GetResource('DATA', 1);
  EXPECT_NE(again, h);
  DisposeHandle(h);

  // Not loaded, then loaded; purged, then reloaded.
  ReleaseResource(again);
  // With loading off, GetResource answers a handle whose master pointer is null. The switch is
  // global, so it is turned back on at once, before the checks that could leave the test early.
  SetResLoad(false);
  Handle empty = GetResource('DATA', 1);
  SetResLoad(true);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(*empty, nullptr);
  LoadResource(empty);
  ASSERT_NE(*empty, nullptr);
  EXPECT_EQ(Bytes(empty), "abc");
  // Marks the block as purgeable so that the purge may empty it. The handle itself stays valid,
  // and GetResource must refill it instead of making another.
  HPurge(empty);
  TLMem_PurgeAll();
  EXPECT_EQ(*empty, nullptr);
  EXPECT_EQ(GetResource('DATA', 1), empty);
  EXPECT_EQ(Bytes(empty), "abc");

  // Calls on handles that are not resources.
  Handle plain = NewHandle(4);
  ReleaseResource(plain);
  EXPECT_EQ(ResError(), resNotFound);
  // Zero is also the answer for a resource without attributes; ResError is what tells the two
  // apart.
  EXPECT_EQ(GetResAttrs(plain), 0);
  EXPECT_EQ(ResError(), resNotFound);
  DisposeHandle(plain);

  // Closing the file disposes of what it loaded.
  CloseResFile(CurResFile());
  // Of the handles loaded above, the one still held by the file is disposed of by the close, which
  // brings the count back to the start.
  EXPECT_EQ(TLMem_LiveHandles(), base);
}

TEST_F(ResourceTest, LoadFailsCleanlyWhenMemoryRunsOut) {
  Open("resource 'DATA' 1 { string \"abc\" }", "a");
  // Makes a single allocation fail. The second GetResource must then succeed, which shows that the
  // failed load left no broken entry behind.
  TLMem_FailAllocation(1);
  EXPECT_EQ(GetResource('DATA', 1), nullptr);
  EXPECT_EQ(ResError(), memFullErr);
  Handle h = GetResource('DATA', 1);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Bytes(h), "abc");
}

// ---- changes and writing ----

TEST_F(ResourceTest, ChangesAreWrittenBackWithWritePermission) {
  ASSERT_EQ(Compile("resource 'STR#' 11579 \"list\" { strings { \"x\" } }\n"
                    "resource 'DATA' 1 { string \"old\" }\nresource 'GONE' 1 { }\n"
                    "resource 'KEEP' 1 protected { }",
                    "rw"),
            0);
  ResFileRefNum ref = TLRes_OpenPath(Path("rw").c_str(), fsRdWrPerm);
  ASSERT_GT(ref, 0);
  // Changed data.
  Handle data = GetResource('DATA', 1);
  // Three bytes become five, so the new length has to reach the file too. The block may move when
  // it grows, hence the dereference after this call.
  SetHandleSize(data, 5);
  std::memcpy(*data, "newer", 5);
  // Sets resChanged, the mark that makes the later update write this data.
  ChangedResource(data);
  EXPECT_TRUE(GetResAttrs(data) & resChanged);
  ReleaseResource(data);
  EXPECT_EQ(ResError(), resAttrErr) << "a changed resource is not released before it is written";
  // Renumbered with an empty name, as an export does for its string list.
  Handle list = GetResource('STR#', 11579);
  SetResInfo(list, 128, PStr(""));
  // The ID changes in the map at once, before anything is written, and the loaded handle stays the
  // same.
  EXPECT_EQ(GetResource('STR#', 11579), nullptr);
  EXPECT_EQ(GetResource('STR#', 128), list);
  // Added and removed.
  Handle added = NewHandle(2);
  std::memcpy(*added, "hi", 2);
  // From here the handle belongs to the file, so the test does not dispose of it. Adding it again
  // under another ID must fail.
  AddResource(added, 'NEW ', 42, PStr("Added"));
  EXPECT_EQ(ResError(), noErr);
  AddResource(added, 'NEW ', 43, nullptr);
  EXPECT_EQ(ResError(), addResFailed) << "already a resource";
  Handle gone = GetResource('GONE', 1);
  RemoveResource(gone);
  EXPECT_EQ(ResError(), noErr);
  // RemoveResource takes the entry out of the map and leaves the handle to the caller.
  DisposeHandle(gone);
  // Protected resources keep their place.
  Handle keep = GetResource('KEEP', 1);
  RemoveResource(keep);
  EXPECT_EQ(ResError(), rmvResFailed);
  SetResInfo(keep, 2, nullptr);
  EXPECT_EQ(ResError(), resAttrErr);
  UpdateResFile(ref);
  EXPECT_EQ(ResError(), noErr);
  // Writing clears the mark but keeps the handle loaded. This must be checked before the close,
  // which disposes of data.
  EXPECT_FALSE(GetResAttrs(data) & resChanged);
  CloseResFile(ref);

  // Opened afresh, so the checks below read what reached the disk and not the handles used above.
  ref = TLRes_OpenPath(Path("rw").c_str(), fsRdPerm);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(Bytes(GetResource('DATA', 1)), "newer");
  EXPECT_EQ(GetResource('STR#', 11579), nullptr);
  Handle renamed = GetResource('STR#', 128);
  ASSERT_NE(renamed, nullptr);
  Str255 name;
  GetResInfo(renamed, nullptr, nullptr, name);
  EXPECT_EQ(P(name), "") << "the empty name removed it";
  Handle found = GetNamedResource('NEW ', PStr("Added"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(Bytes(found), "hi");
  EXPECT_EQ(GetResource('GONE', 1), nullptr);
  EXPECT_NE(GetResource('KEEP', 1), nullptr);
}

TEST_F(ResourceTest, ReadOnlyFilesKeepChangesInMemory) {
  ASSERT_EQ(Compile("resource 'DATA' 1 { string \"old\" }", "ro"), 0);
  // Taken before the file is opened, for the byte comparison at the end.
  const std::string before = tltest::ReadFile(Path("ro"));
  const ResFileRefNum ref = TLRes_OpenPath(Path("ro").c_str(), fsRdPerm);
  Handle h = GetResource('DATA', 1);
  // Renumbering is accepted without write permission because it touches the map in memory; the
  // error comes when something is to be written.
  SetResInfo(h, 2, nullptr);
  EXPECT_EQ(ResError(), noErr);
  EXPECT_NE(GetResource('DATA', 2), nullptr);
  Handle added = NewHandle(1);
  AddResource(added, 'MORE', 1, nullptr);
  WriteResource(added);
  EXPECT_EQ(ResError(), wrPermErr);
  UpdateResFile(ref);
  EXPECT_EQ(ResError(), wrPermErr);
  CloseResFile(ref);  // disposes of the added handle with the rest
  EXPECT_EQ(tltest::ReadFile(Path("ro")), before);
}

// ---- damaged files ----

TEST_F(ResourceTest, DamagedMapsAnswerMapReadErr) {
  ASSERT_EQ(Compile("resource 'STR ' 1 \"name\" { pstring \"abc\" }\nresource 'OTHR' 2 { int32 1 }", "good"), 0);
  const std::string good = tltest::ReadFile(Path("good"));
  // The header holds the data offset, map offset, data length and map length, four bytes each.
  // Within the map, 24 and 26 hold the offsets of the type list and the name list, counted from
  // the start of the map.
  const size_t dataOff = Get32(good, 0), mapOff = Get32(good, 4), mapLen = Get32(good, 12);
  const size_t typeList = mapOff + Get16(good, mapOff + 24), nameList = mapOff + Get16(good, mapOff + 26);
  // Skips the 2-byte type count and 6 bytes into the first entry, past its type and count, to the
  // offset of its reference list.
  const size_t firstRef = typeList + Get16(good, typeList + 2 + 6);
  // fAt is a position in the whole file, and fWidth is the size in bits of the number written
  // there.
  struct Case {
    const char* fWhat;
    size_t fAt;
    unsigned long fValue;
    int fWidth;
  };
  // 0xFFFFFFF0 plus a length would wrap round in 32 bits and look small. The name list row uses
  // mapLen + 1 because an offset of exactly mapLen is a valid, empty list. Counts are stored minus
  // one, so 0x00FF claims 256 types.
  const Case cases[] = {
      {"map offset past the end", 4, good.size(), 32},
      {"map length past the end", 12, 0x7FFFFFFF, 32},
      {"data length past the end", 8, good.size(), 32},
      {"data offset past the end", 0, 0xFFFFFFF0, 32},
      {"map shorter than its header", 12, 20, 32},
      {"type list offset past the map", mapOff + 24, mapLen, 16},
      {"name list offset past the map", mapOff + 26, mapLen + 1, 16},
      {"more types than the map holds", typeList, 0x00FF, 16},
      {"more resources than the map holds", typeList + 2 + 4, 0x0FFF, 16},
      {"reference list past the map", typeList + 2 + 6, 0xFFF0, 16},
      {"name past the map", firstRef + 2, 0x7FF0, 16},
      {"data offset past the data", firstRef + 5, 0xFFFF, 16},
      {"data length past the data", dataOff, 0x00FFFFFF, 32},
      {"name length past the map", nameList, 0xFF00, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    // A fresh copy for each row, so that a refusal is due to this one change.
    std::string bad = good;
    if (c.fWidth == 32)
      Patch32(bad, c.fAt, c.fValue);
    else
      Patch16(bad, c.fAt, static_cast<unsigned>(c.fValue));
    tltest::WriteFile(fDir + "/bad.rsrc", bad);
    EXPECT_EQ(TLRes_OpenPath((fDir + "/bad.rsrc").c_str(), fsRdPerm), kResFileNotOpened);
    EXPECT_EQ(ResError(), mapReadErr);
    // A refused file must not stay in the chain.
    EXPECT_EQ(TLRes_OpenFileCount(), 0);
  }
}

TEST_F(ResourceTest, SharedReferencesCannotMultiplyAFile) {
  // 1000 types whose reference lists are all the same one entry, on one 1000-byte resource: a
  // 9 KB file that would otherwise unpack to a megabyte.
  const unsigned types = 1000;
  std::string data;
  Put32(data, 1000);
  data += std::string(1000, 'x');
  std::string typeList;
  Put16(typeList, types - 1);
  // 2 + 1000 * 8 = 8002, which still fits the 16-bit offset field.
  const unsigned refList = 2 + types * 8;
  for (unsigned t = 0; t < types; ++t) {
    // Gives every entry a type of its own, so the file is not refused for repeating a type.
    Put32(typeList, 0x54000000u + t);
    Put16(typeList, 0);
    Put16(typeList, refList);  // from the start of the type list: all to one place
  }
  std::string refs;
  // The one shared reference: ID 1, no name, no attributes, data offset 0.
  Put16(refs, 1);
  Put16(refs, 0xFFFF);
  refs += '\0';
  refs += std::string(3, '\0');
  Put32(refs, 0);
  const unsigned long mapLen = 28 + typeList.size() + refs.size();
  std::string header;
  Put32(header, 256);
  Put32(header, 256 + data.size());
  Put32(header, data.size());
  Put32(header, mapLen);
  // Eight zero bytes: the six after the header copy and the two of attributes.
  std::string map = header + std::string(8, '\0');
  Put16(map, 28);
  // The name list starts where the map ends, so it is empty.
  Put16(map, static_cast<unsigned>(mapLen));
  map += typeList + refs;
  const std::string file = header + std::string(240, '\0') + data + map;
  tltest::WriteFile(fDir + "/shared.rsrc", file);
  EXPECT_EQ(TLRes_OpenPath((fDir + "/shared.rsrc").c_str(), fsRdPerm), kResFileNotOpened);
  EXPECT_EQ(ResError(), mapReadErr);
  // The same file with one type is sound.
  Patch16(map, 28, 0);
  // The count word at 28 in the map now says one type. The other 999 entries remain as unused
  // bytes, so the reference list offset of 8002 still holds. The file is put together again
  // because the earlier string was made before the patch.
  tltest::WriteFile(fDir + "/one.rsrc", header + std::string(240, '\0') + data + map);
  EXPECT_GT(TLRes_OpenPath((fDir + "/one.rsrc").c_str(), fsRdPerm), 0);
  EXPECT_EQ(GetHandleSize(GetResource(0x54000000, 1)), 1000);
}

TEST_F(ResourceTest, EveryTruncatedCopyIsRefused) {
  ASSERT_EQ(Compile("resource 'STR#' 1 \"n\" { strings { \"a\" \"b\" } }\nresource 'DATA' 9 { fill 40 7 }", "good"), 0);
  const std::string good = tltest::ReadFile(Path("good"));
  const std::string path = fDir + "/cut.rsrc";
  // Tries every length short of the whole. The map lies at the end of the file, so any cut loses
  // part of it; length 0 answers eofErr, as a file without resources does.
  for (size_t n = 0; n < good.size(); ++n) {
    tltest::WriteFile(path, good.substr(0, n));
    ASSERT_EQ(TLRes_OpenPath(path.c_str(), fsRdPerm), kResFileNotOpened) << n;
    ASSERT_EQ(ResError(), n == 0 ? eofErr : mapReadErr) << n;
  }
  tltest::WriteFile(path, good);
  EXPECT_GT(TLRes_OpenPath(path.c_str(), fsRdPerm), 0);
}

// ---- forks through the File Manager ----

TEST_F(ResourceTest, ResourceForksThroughTheFileManager) {
  FSSpec theSpec;
  const std::string path = fDir + "/movie.mov";
  // fnfErr is expected for a name that does not exist yet. The spec is filled in all the same, and
  // the create call needs it.
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec), fnfErr);
  FSpCreateResFile(&theSpec, 'TVOD', 'MooV', 0);
  ASSERT_EQ(ResError(), noErr);
  FSpCreateResFile(&theSpec, 'TVOD', 'MooV', 0);
  EXPECT_EQ(ResError(), dupFNErr);
  FInfo info;
  ASSERT_EQ(FSpGetFInfo(&theSpec, &info), noErr);
  EXPECT_EQ(info.fdCreator, static_cast<OSType>('TVOD'));

  ResFileRefNum ref = FSpOpenResFile(&theSpec, fsRdWrPerm);
  ASSERT_GT(ref, 0) << ResError();
  // A newly created fork already holds a valid map with no types, so it opens without an error.
  EXPECT_EQ(Count1Types(), 0);
  Handle h = NewHandle(3);
  std::memcpy(*h, "rsc", 3);
  AddResource(h, 'moov', 128, nullptr);
  // No UpdateResFile comes first: closing has to write the added resource by itself. It also
  // disposes of h.
  CloseResFile(ref);
  EXPECT_EQ(TLFS_OpenForkCount(), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0) << "the data fork is untouched";
  EXPECT_EQ(stat((fDir + "/._movie.mov").c_str(), &st), 0) << "the fork lives in the AppleDouble file";

  ref = FSpOpenResFile(&theSpec, fsRdPerm);
  ASSERT_GT(ref, 0);
  Handle back = Get1Resource('moov', 128);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Bytes(back), "rsc");
  CloseResFile(ref);

  // A damaged fork.
  short fork = 0;
  ASSERT_EQ(FSpOpenRF(&theSpec, fsRdWrPerm, &fork), noErr);
  long count = 20;
  // The 20 characters overwrite the start of the fork, header included. "not " is then read as the
  // data offset 0x6E6F7420, far past the end.
  ASSERT_EQ(FSWrite(fork, &count, "not a resource map!!"), noErr);
  FSClose(fork);
  EXPECT_EQ(FSpOpenResFile(&theSpec, fsRdPerm), kResFileNotOpened);
  EXPECT_EQ(ResError(), mapReadErr);

  // A file with no resources at all, and a missing one.
  FSSpec plain;
  tltest::WriteFile(fDir + "/plain.txt", "");
  ASSERT_EQ(TLFS_MakeFSSpecFromPath((fDir + "/plain.txt").c_str(), &plain), noErr);
  EXPECT_EQ(FSpOpenResFile(&plain, fsRdPerm), kResFileNotOpened);
  EXPECT_EQ(ResError(), eofErr);
  FSSpec missing;
  // The result is not checked; the open below is what must report that the file is missing.
  TLFS_MakeFSSpecFromPath((fDir + "/none.rsrc").c_str(), &missing);
  EXPECT_EQ(FSpOpenResFile(&missing, fsRdPerm), kResFileNotOpened);
  EXPECT_EQ(ResError(), fnfErr);
  EXPECT_EQ(TLFS_OpenForkCount(), 0);
}

TEST_F(ResourceTest, DataForkResourceFilesOpenBySpec) {
  ASSERT_EQ(Compile("resource 'STR ' 5 { pstring \"flat\" }", "flat"), 0);
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path("flat").c_str(), &theSpec), noErr);
  const ResFileRefNum ref = FSpOpenResFile(&theSpec, fsRdPerm);
  ASSERT_GT(ref, 0);
  EXPECT_EQ(P(*GetString(5)), "flat");
  // A file opened through a spec and then by path must be recognised as one file, or two maps in
  // memory could drift apart.
  EXPECT_EQ(TLRes_OpenPath(Path("flat").c_str(), fsRdPerm), ref) << "the same file either way";
  struct stat st;
  EXPECT_NE(stat((fDir + "/._flat.rsrc").c_str(), &st), 0) << "no AppleDouble file made";
}

// ---- the plug-in's own resource file ----

TEST_F(ResourceTest, ThePluginFileHoldsWhatThePluginReads) {
  // Reads the bundle from the build directory, so the plug-in's resources must be built before
  // this test runs.
  const std::string path = tltest::BuildDir() + "/Tavlin.bundle/Contents/Resources/Tavlin.rsrc";
  const ResFileRefNum ref = TLRes_OpenPath(path.c_str(), fsRdPerm);
  ASSERT_GT(ref, 0) << path;
  Str255 s;
  for (SInt16 i = 1; i <= 2; ++i) {
    GetIndString(s, 24101, i);
    EXPECT_GT(s[0], 0) << "dialog title " << i;
  }
  // Name and value lists pair up, and the values are numbers.
  const SInt16 pairs[][2] = {{11571, 11572}, {11573, 11574}, {11575, 11576}, {11577, 11578}};
  for (const auto& pair : pairs) {
    Handle names = GetResource('STR#', pair[0]);
    Handle values = GetResource('STR#', pair[1]);
    ASSERT_TRUE(names && values) << pair[0];
    // The first two bytes of a string list are its count. Both sides are read in the same byte
    // order, so comparing them needs no swap.
    EXPECT_EQ(**reinterpret_cast<short**>(names), **reinterpret_cast<short**>(values)) << pair[0];
    GetIndString(s, pair[1], 1);
    // strtol answers 0 both for "0" and for text that is no number, so "0" is accepted separately.
    EXPECT_EQ(std::strtol(P(s).c_str(), nullptr, 10) != 0 || P(s) == "0", true) << P(s);
  }
  GetIndString(s, 11578, 14);
  EXPECT_EQ(P(s), "14");
  EXPECT_NE(GetResource('STR#', 11570), nullptr);
  EXPECT_NE(GetResource('STR#', 11579), nullptr);
  // Track defaults of the sizes the movie object checks.
  Handle text = GetResource('TTxA', 11566), video = GetResource('TVdA', 11566);
  ASSERT_TRUE(text && video);
  EXPECT_EQ(GetHandleSize(text), 28);
  EXPECT_EQ(GetHandleSize(video), 20);
  // Links the two resources: the ID of the style is the first word of the text defaults, read
  // without swapping bytes.
  const short styleID = *reinterpret_cast<short*>(*text);  // as it lies in memory
  Handle style = GetResource('Styl', styleID);
  ASSERT_NE(style, nullptr);
  ASSERT_EQ(GetHandleSize(style), 238);
  // The name is a Pascal string, so the pointer must be at its length byte, 34 bytes into the
  // style.
  EXPECT_EQ(P(reinterpret_cast<unsigned char*>(*style) + 34), "Geneva");
  EXPECT_EQ((*style)[100], 9);
  EXPECT_EQ(std::memcmp(*video + 8, "gepj", 4), 0) << "'jpeg' as a little-endian OSType";
  // The two progress dialogs and the export items.
  struct Dialog {
    SInt16 fID;
    DialogItemType fKinds[3];
  };
  const Dialog dialogs[] = {{11567, {kButtonDialogItem, statText | itemDisable, userItem | itemDisable}},
                            {11568, {kButtonDialogItem, statText | itemDisable,
                                     kResourceControlDialogItem | itemDisable}}};
  for (const Dialog& d : dialogs) {
    // A window reference of -1 asks for the dialog in front of all other windows.
    DialogRef dialog = GetNewDialog(d.fID, nullptr, reinterpret_cast<WindowRef>(-1));
    ASSERT_NE(dialog, nullptr) << d.fID;
    EXPECT_FALSE(IsWindowVisible(GetDialogWindow(dialog)));
    // Checked first, because the loop and the control lookups below rely on there being three
    // items.
    ASSERT_EQ(CountDITL(dialog), 3);
    // Dialog items count from 1 and the array from 0.
    for (DialogItemIndex i = 1; i <= 3; ++i) {
      DialogItemType kind = 0;
      GetDialogItem(dialog, i, &kind, nullptr, nullptr);
      EXPECT_EQ(kind, d.fKinds[i - 1]) << d.fID << " item " << i;
    }
    ControlRef cancel = nullptr;
    ASSERT_EQ(GetDialogItemAsControl(dialog, 1, &cancel), noErr);
    Str255 title;
    GetControlTitle(cancel, title);
    EXPECT_EQ(P(title), "Cancel");
    // Just this dialog has a control as its third item; in 11567 that place is a user item.
    if (d.fID == 11568) {
      ControlRef bar = nullptr;
      ASSERT_EQ(GetDialogItemAsControl(dialog, 3, &bar), noErr);
      EXPECT_EQ(GetControlMaximum(bar), 100);
      // Starts as true, so the false expected below must have been written by the call.
      Boolean indeterminate = true;
      EXPECT_EQ(GetControlData(bar, 0, kControlProgressBarIndeterminateTag, 1, &indeterminate, nullptr), noErr);
      EXPECT_FALSE(indeterminate);
    }
    DisposeDialog(dialog);
  }
  // Looked at as a plain resource, without making a dialog from it.
  Handle extra = GetResource('DITL', 11566);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(**reinterpret_cast<short**>(extra), 0x0200) << "three items";  // count minus one, big-endian
}

}  // namespace
