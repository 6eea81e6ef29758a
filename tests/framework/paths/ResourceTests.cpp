// The plug-in's resource services over the built Tavlin.rsrc and a scratch file of damaged data,
// the host resource-file wrappers and the colours, against a scripted host callback.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "FourD.h"
#include "FourDResources.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Resources.h"
#include "ScriptedHost.h"
#include "ScratchFiles.h"
#include "TestPaths.h"
#include "ValueBlock.h"

// A weak declaration lets the program link where nothing defines GetFNum. Its address is then
// null, so a caller must test it before calling.
extern "C" void GetFNum(ConstStr255Param name, short* familyID) __attribute__((weak));

namespace {

using Bytes = std::vector<unsigned char>;

// The length comes from byte 0, so the text needs no terminator and a length of 0 gives an empty
// string.
std::string P(const unsigned char* s) { return std::string((const char*)s + 1, s[0]); }

// A Pascal string made from a C string (one buffer per call site is enough for the tests).
struct PStr {
  // The text may have at most 255 characters, because the length must fit one byte and the copy
  // starts at the second of 256 bytes. Bytes after the text are left unset.
  explicit PStr(const std::string& text) {
    fBytes[0] = (unsigned char)text.size();
    memcpy(fBytes + 1, text.data(), text.size());
  }
  // The pointer leads into this object, so a temporary PStr passed as an argument is valid only
  // until the end of the full expression that contains the call.
  operator const unsigned char*() const { return fBytes; }
  unsigned char fBytes[256];
};

// Compares every byte, padding included, so a structure passes only when its whole storage was
// cleared and not just its named fields. A size of 0 gives true.
bool AllZero(const void* p, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (((const unsigned char*)p)[i] != 0) return false;
  return true;
}


using tltest::CScratchResFile;

// A style list: an i16 count in machine order, two unused bytes, then records of the size
// given, each with its name and id.
Bytes StyleList(short count, long recordSize, long size, std::vector<std::pair<std::string, short>> records = {}) {
  // The count is written as given and never compared with the records, so a list can announce more
  // than it holds. The size must have room for the records passed: two of 376 bytes need 4 + 2 *
  // 376 = 756.
  Bytes list((size_t)size, 0);
  if (size >= 2) memcpy(list.data(), &count, 2);
  for (size_t i = 0; i < records.size(); i++) {
    // Record i starts after the 4-byte header, at 4 + i * recordSize, so the second 376-byte
    // record starts at byte 380.
    unsigned char* record = list.data() + 4 + i * recordSize;
    record[0] = (unsigned char)records[i].first.size();
    memcpy(record + 1, records[i].first.data(), records[i].first.size());
    UInt16 id = (UInt16)records[i].second;
    // The id lies at byte 32 in both record sizes, which leaves 32 bytes for the name: its length
    // byte and up to 31 characters.
    memcpy(record + 32, &id, 2);
  }
  return list;
}

// The caller owns the handle. An empty vector gives a handle of size 0, and the copy is skipped.
Handle HandleOf(const Bytes& bytes) {
  Handle h = NewHandle((Size)bytes.size());
  if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// The built Tavlin.rsrc as the plug-in's file; the system file is current when a test begins,
// so nothing of the plug-in's file is found unless a service makes it current.
class PluginResources : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only SetUp. Google Test then skips the test body but still runs
  // TearDown.
  void SetUp() override {
    const char* build = getenv("TAVLIN_BUILD");
    ASSERT_NE(build, nullptr) << "TAVLIN_BUILD names the build folder";
    const std::string path = tltest::PluginResourcesPath();
    fFile = TLRes_OpenPath(path.c_str(), fsRdPerm);
    ASSERT_GT(fFile, 0) << path;
    // These statics belong to the whole process, so their values are kept here and put back in
    // TearDown for the tests that run afterwards.
    fSavedFile = FourD::fPackageResFile;
    fSavedProcResId = FourD::fProcResId;
    FourD::fPackageResFile = fFile;
    FourD::fProcResId = 15000;  // the host stand-in's procedure resource id
    UseResFile(kSystemResFile);
  }
  void TearDown() override {
    // Runs after every test of this fixture, so a test that makes another file current itself must
    // return to the system file before it ends.
    EXPECT_EQ(CurResFile(), kSystemResFile) << "a service left another file current";
    // The statics are put back before the file is closed, so fPackageResFile does not go on naming
    // a closed file.
    FourD::fPackageResFile = fSavedFile;
    FourD::fProcResId = fSavedProcResId;
    CloseResFile(fFile);
  }
  short fFile = -1;
  short fSavedFile = 0;
  short fSavedProcResId = 0;
};

}  // namespace

// ---- the plug-in's own file ----

TEST_F(PluginResources, StringsOfThePluginsLists) {
  Str255 item;
  FourD::GetPluginIndString(item, 24101, 1);
  EXPECT_EQ(P(item), "Movie Area Properties");
  FourD::GetPluginIndString(item, 24101, 2);
  EXPECT_EQ(P(item), "Open URL");
  // The list ends after two strings. The buffer still holds "Open URL" from the call before, so an
  // empty result shows that a missing item clears the output.
  FourD::GetPluginIndString(item, 24101, 3);
  EXPECT_EQ(P(item), "");
  // A missing list clears the output in the same way as a missing item.
  FourD::GetPluginIndString(item, 1, 1);
  EXPECT_EQ(P(item), "");
  char c[256];
  FourD::GetPluginIndCString(c, 24101, 2);
  EXPECT_STREQ(c, "Open URL");
  // Items are counted from 1, so index 0 is out of range and gives an empty C string.
  FourD::GetPluginIndCString(c, 24101, 0);
  EXPECT_STREQ(c, "");
  // The number table counts the lists it names.
  EXPECT_EQ(FourD::GetResNum('TNum', 'STR#', 24101), 2);
  // A list that the table does not name counts as 0, and so does a table that does not exist, as
  // the 'none' call below shows.
  EXPECT_EQ(FourD::GetResNum('TNum', 'STR#', 24102), 0);
  EXPECT_EQ(FourD::GetResNum('TNum', 'Stlx', 27000), 3);
  EXPECT_EQ(FourD::GetResNum('none', 'Stlx', 27000), 0);
}

TEST_F(PluginResources, TheDialogStylesAndTheTrackDefaults) {
  FourDStyleX style;
  // One record carries both a Mac and a Windows description. Both are checked here because the
  // platform calls further down return only one of them.
  ASSERT_EQ(FourD::GetStyleXResByID(27000, 2, &style), noErr);
  EXPECT_EQ(P(style.fName), "Dialog Bold");
  EXPECT_EQ(style.fID, 2);
  EXPECT_EQ(P(style.fMacSpec.fFontName), "Geneva");
  EXPECT_EQ(style.fMacSpec.fSize, 10);
  EXPECT_EQ(style.fMacSpec.fFace, 1);
  EXPECT_EQ(P(style.fWindowsSpec.fFontName), "MS Sans Serif");
  EXPECT_EQ(style.fWindowsSpec.fSize, 8);
  // Names match without regard to case, but the whole name must match: "Dialog Bol" is refused
  // below although it begins a real name.
  ASSERT_EQ(FourD::GetStyleXResByName(27000, PStr("sMaLL"), &style), noErr);
  EXPECT_EQ(style.fID, 3);
  // The output is filled with 0xAA first, so that zeros afterwards can only come from the call.
  // Without this, a call that never touched the structure could pass.
  memset(&style, 0xAA, sizeof style);
  EXPECT_EQ(FourD::GetStyleXResByID(27000, 9, &style), resNotFound);
  EXPECT_TRUE(AllZero(&style, sizeof style));
  // A missing list and a missing style inside an existing list give the same error, so a caller
  // cannot tell them apart by the code.
  EXPECT_EQ(FourD::GetStyleXResByID(27001, 1, &style), resNotFound);
  EXPECT_EQ(FourD::GetStyleXResByName(27000, PStr("Dialog Bol"), &style), resNotFound);

  FourDStyleSpec theSpec;
  ASSERT_EQ(FourD::GetPlatformStyleSpecByID(27000, 1, &theSpec), noErr);
  EXPECT_EQ(P(theSpec.fFontName), "Geneva");
  EXPECT_EQ(theSpec.fSize, 10);
  ASSERT_EQ(FourD::GetPlatformStyleSpecByName(27000, PStr("small"), &theSpec), noErr);
  EXPECT_EQ(theSpec.fSize, 9);

  short geneva = 0;
  // Where GetFNum is absent, geneva stays 0, and 0 is then the font number expected from the
  // service too.
  if (GetFNum) GetFNum(PStr("Geneva"), &geneva);
  // None of the styles read here has -7 as a value, so a output the call failed to write would be
  // noticed.
  short font = -7, size = -7, face = -7;
  ASSERT_EQ(FourD::GetPlatformStyleByID(27000, 2, &font, &size, &face), noErr);
  EXPECT_EQ(font, geneva);
  // Style 2 has size 10 in its Mac description and 8 in its Windows one, so 10 shows that the Mac
  // half was taken.
  EXPECT_EQ(size, 10);
  EXPECT_EQ(face, 1);
  // The lookup by id accepts null for outputs the caller does not want. The lookup by name below
  // answers paramErr when the size pointer is null.
  EXPECT_EQ(FourD::GetPlatformStyleByID(27000, 3, nullptr, &size, nullptr), noErr);
  EXPECT_EQ(size, 9);
  // The size is still 9 from the call before. Unlike the calls that fill a whole style structure,
  // this one does not clear its outputs on failure.
  EXPECT_EQ(FourD::GetPlatformStyleByID(27000, 4, &font, &size, &face), resNotFound);
  EXPECT_EQ(size, 9) << "a missing style leaves the outputs alone";
  EXPECT_EQ(FourD::GetPlatformStyle(27000, PStr("DIALOG"), &font, &size, &face), noErr);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(face, 0);
  EXPECT_EQ(FourD::GetPlatformStyle(27000, PStr("Dialog"), &font, nullptr, &face), paramErr);

  // The text track defaults name a 238-byte style; the video defaults are 20 bytes.
  FourDStyle text;
  Handle ttxa = FourD::GetPluginResource('TTxA', 11566);
  ASSERT_NE(ttxa, nullptr);
  EXPECT_EQ(GetHandleSize(ttxa), 28);
  short styleID;
  // The style id is the first two bytes of the resource. It is copied out before the release,
  // because the handle may not be used afterwards.
  memcpy(&styleID, *ttxa, 2);
  ReleaseResource(ttxa);
  ASSERT_EQ(FourD::GetStyleRes(styleID, &text), noErr);
  EXPECT_EQ(P(text.fName), "Tavlin Text");
  // fID is compared as an unsigned value, so the short is cast to keep an id above 0x7FFF from
  // comparing as negative.
  EXPECT_EQ(text.fID, (UInt16)styleID);
  EXPECT_EQ(P(text.fSpec.fFontName), "Geneva");
  EXPECT_EQ(text.fSpec.fSize, 9);
  Handle tvda = FourD::GetPluginResource('TVdA', 11566);
  ASSERT_NE(tvda, nullptr);
  EXPECT_EQ(GetHandleSize(tvda), 20);
  ReleaseResource(tvda);
  Handle byName = FourD::GetPluginResourceByName('Stlx', PStr("Dialog styles"));
  ASSERT_NE(byName, nullptr);
  // A 4-byte header and three records of 376 bytes make 1132 bytes, which agrees with the count of
  // 3 in the number table.
  EXPECT_EQ(GetHandleSize(byName), 4 + 3 * 376);
  ReleaseResource(byName);
  memset(&text, 0xAA, sizeof text);
  // Resource 1 does not exist in this file. The structure must come back cleared and not with the
  // 0xAA filling.
  EXPECT_EQ(FourD::GetStyleRes(1, &text), resNotFound);
  EXPECT_TRUE(AllZero(&text, sizeof text));
}

TEST_F(PluginResources, DamagedStylesAndTablesAreRefused) {
  CScratchResFile scratch;
  ASSERT_GT(scratch.RefNum(), 0);
  // One byte less than the 238 a style needs, so this must be refused with paramErr.
  scratch.Add('Styl', 1, Bytes(237, 1));
  // Exactly 238 bytes, all zero. A single style is accepted for its size alone, so this one gives
  // noErr although it has no name and no id.
  scratch.Add('Styl', 2, StyleList(0, 0, 238, {}));
  scratch.Add('Stlx', 1, StyleList(3, 376, 380, {{"One", 1}}));  // count beyond the handle
  scratch.Add('TNum', 15000, {0, 5, 'a', 'b', 'c', 'd', 0, 1, 0, 9});  // 5 entries announced, 1 there
  // A table that is whole: a two-byte big-endian count of 1, then an 8-byte entry with the type
  // 'abcd', the id 1 and the number 9.
  scratch.Add('TNum', 15001, {0, 1, 'a', 'b', 'c', 'd', 0, 1, 0, 9});
  // The count bytes read as -1 when signed and as 65535 when unsigned. Either way they do not
  // describe the single entry that follows, and the lookup must give 0.
  scratch.Add('TNum', 15002, {0xFF, 0xFF, 'a', 'b', 'c', 'd', 0, 1, 0, 9});
  // String lists hold a big-endian count and then Pascal strings: 14 characters of "%d items in
  // %s", and 4 of "%s%s".
  scratch.Add('STR#', 500, {0, 2, 14, '%', 'd', ' ', 'i', 't', 'e', 'm', 's', ' ', 'i', 'n', ' ', '%', 's', 4, '%', 's', '%', 's'});
  // The system file is made current again, so the scratch data are found only when a service
  // switches to the plug-in's file, which the next line makes the scratch file.
  UseResFile(kSystemResFile);
  FourD::fPackageResFile = scratch.RefNum();

  FourDStyle style;
  memset(&style, 0xAA, sizeof style);
  EXPECT_EQ(FourD::GetStyleRes(1, &style), paramErr);
  EXPECT_TRUE(AllZero(&style, sizeof style));
  EXPECT_EQ(FourD::GetStyleRes(2, &style), noErr);
  FourDStyleX x;
  memset(&x, 0xAA, sizeof x);
  EXPECT_EQ(FourD::GetStyleXResByID(1, 1, &x), paramErr);
  EXPECT_TRUE(AllZero(&x, sizeof x));

  EXPECT_EQ(FourD::GetResNum('TNum', 'abcd', 1), 0);  // the damaged table is not read at all
  // fProcResId is the id of the number table that GetResNum reads, so changing it moves the lookup
  // from one scratch table to the next. TearDown restores it.
  FourD::fProcResId = 15001;
  EXPECT_EQ(FourD::GetResNum('TNum', 'abcd', 1), 9);
  EXPECT_EQ(FourD::GetResNum('TNum', 'abcd', 2), 0);
  FourD::fProcResId = 15002;
  EXPECT_EQ(FourD::GetResNum('TNum', 'abcd', 1), 0);

  Str255 out;
  // The format comes from the list and the arguments fill it as in printf: 3 replaces %d and the
  // text replaces %s.
  FourD::GetPluginSprIndString(out, 500, 1, 3, "the list");
  EXPECT_EQ(P(out), "3 items in the list");
  // Two halves of 150 characters make 300, but a Str255 holds 255, so the result must be cut there
  // and not run past the buffer.
  const std::string half(150, 'x');
  FourD::GetPluginSprIndString(out, 500, 2, half.c_str(), half.c_str());
  EXPECT_EQ(P(out), std::string(255, 'x'));
  // There is no list 501. The output still holds 255 characters from the call before and must come
  // back empty.
  FourD::GetPluginSprIndString(out, 501, 1, 1);
  EXPECT_EQ(P(out), "");
  // Done while the scratch file is still in scope, so the static does not name it afterwards.
  FourD::fPackageResFile = fFile;
}

TEST(StyleLists, CountsAreCheckedAgainstTheHandle) {
  // Each list is searched for id 5. One long record needs 4 + 376 = 380 bytes and one short record
  // 4 + 238 = 242, so 379 and 241 bytes are refused even with a count of 0. Three short records
  // would need 718 bytes, so 480 is refused although the wanted record is there: the count is
  // checked before the search.
  struct Case {
    const char* what;
    long recordSize;
    Bytes list;
    short err;
  } cases[] = {
      {"379 bytes", 376, StyleList(0, 376, 379), paramErr},
      {"one record", 376, StyleList(1, 376, 380, {{"Body", 5}}), noErr},
      {"count beyond the handle", 376, StyleList(2, 376, 380, {{"Body", 5}}), paramErr},
      {"negative count", 376, StyleList(-1, 376, 756, {{"Body", 5}}), paramErr},
      {"huge count", 376, StyleList(0x7FFF, 376, 380, {{"Body", 5}}), paramErr},
      {"no record of that id", 376, StyleList(1, 376, 380, {{"Body", 4}}), resNotFound},
      {"the second record", 376, StyleList(2, 376, 756, {{"Body", 4}, {"Head", 5}}), noErr},
      {"one short record", 238, StyleList(1, 238, 242, {{"Body", 5}}), noErr},
      {"241 bytes", 238, StyleList(0, 238, 241), paramErr},
      {"short count beyond", 238, StyleList(3, 238, 480, {{"Body", 5}}), paramErr},
  };
  for (const Case& c : cases) {
    Handle list = HandleOf(c.list);
    // Large enough for either record. On failure only the first recordSize bytes are checked,
    // since a 238-byte style leaves the rest of the buffer alone.
    unsigned char out[376];
    memset(out, 0xAA, sizeof out);
    short err = c.recordSize == 376 ? FourD::GetStyleXByID(list, 5, (FourDStyleX*)out)
                                    : FourD::GetStyleByID(list, 5, (FourDStyle*)out);
    EXPECT_EQ(err, c.err) << c.what;
    if (err == noErr) {
      UInt16 id;
      // Byte 32 is where both layouts keep the id, so one check serves both sizes.
      memcpy(&id, out + 32, 2);
      EXPECT_EQ(id, 5) << c.what;
    } else {
      EXPECT_TRUE(AllZero(out, (size_t)c.recordSize)) << c.what;
    }
    // The list must come back unlocked from the refusals as well as from the successes, or its
    // block would stay fixed in memory.
    EXPECT_EQ(HGetState(list) & kHandleLockedMask, 0) << c.what;
    DisposeHandle(list);
  }
  // Two short records, 4 + 2 * 238 = 480 bytes. The wanted name is in the second, so the search
  // has to step by 238.
  Handle list = HandleOf(StyleList(2, 238, 480, {{"Body", 4}, {"Heading", 5}}));
  FourDStyle style;
  EXPECT_EQ(FourD::GetStyleByName(list, PStr("HEADING"), &style), noErr);
  EXPECT_EQ(style.fID, 5);
  // "Head" only begins "Heading", and a partial name is not a match.
  EXPECT_EQ(FourD::GetStyleByName(list, PStr("Head"), &style), resNotFound);
  DisposeHandle(list);
  FourDStyleX x;
  // A null list is answered with paramErr before anything is read from it.
  EXPECT_EQ(FourD::GetStyleXByID(nullptr, 1, &x), paramErr);
}

// Runs each service from three different current files and expects the same file to be current
// afterwards, on success, on missing data and on damaged data alike. A new service or a new early
// exit belongs in the table.
TEST_F(PluginResources, TheCurrentFileComesBackOnEveryExit) {
  CScratchResFile scratch;
  scratch.Add('Styl', 1, Bytes(10, 0));
  // Nine records would need 4 + 9 * 376 = 3388 bytes and there are 380. The number table below
  // announces nine entries and has none.
  scratch.Add('Stlx', 1, StyleList(9, 376, 380));
  scratch.Add('TNum', 15000, {0, 9});
  const short plugin = fFile;
  Str255 s;
  char c[256];
  short font, size, face;
  FourDStyle style;
  FourDStyleX x;
  FourDStyleSpec theSpec;
  struct Case {
    const char* what;
    // True when the service is to read the damaged scratch data in place of the real plug-in file.
    bool scratchFile;
    std::function<void()> call;
  } cases[] = {
      {"resource", false, [] { ReleaseResource(FourD::GetPluginResource('TTxA', 11566)); }},
      {"missing resource", false, [] { EXPECT_EQ(FourD::GetPluginResource('none', 1), nullptr); }},
      {"named resource", false, [] { EXPECT_EQ(FourD::GetPluginResourceByName('Stlx', PStr("none")), nullptr); }},
      {"string", false, [&] { FourD::GetPluginIndString(s, 24101, 1); }},
      {"C string", false, [&] { FourD::GetPluginIndCString(c, 24101, 9); }},
      {"formatted string", false, [&] { FourD::GetPluginSprIndString(s, 24101, 2, 1); }},
      {"number", false, [] { EXPECT_EQ(FourD::GetResNum('TNum', 'Stlx', 27000), 3); }},
      {"missing number table", false, [] { EXPECT_EQ(FourD::GetResNum('none', 'Stlx', 27000), 0); }},
      {"damaged number table", true, [] { EXPECT_EQ(FourD::GetResNum('TNum', 'Stlx', 27000), 0); }},
      {"style", false, [&] { EXPECT_EQ(FourD::GetStyleRes(11566, &style), noErr); }},
      {"missing style", false, [&] { EXPECT_EQ(FourD::GetStyleRes(2, &style), resNotFound); }},
      {"short style", true, [&] { EXPECT_EQ(FourD::GetStyleRes(1, &style), paramErr); }},
      {"style by id", false, [&] { EXPECT_EQ(FourD::GetStyleXResByID(27000, 1, &x), noErr); }},
      {"style not in the list", false, [&] { EXPECT_EQ(FourD::GetStyleXResByID(27000, 8, &x), resNotFound); }},
      {"missing list", false, [&] { EXPECT_EQ(FourD::GetStyleXResByName(1, PStr("x"), &x), resNotFound); }},
      {"damaged list", true, [&] { EXPECT_EQ(FourD::GetStyleXResByID(1, 1, &x), paramErr); }},
      {"theSpec", false, [&] { EXPECT_EQ(FourD::GetPlatformStyleSpecByName(27000, PStr("Small"), &theSpec), noErr); }},
      {"platform style", false, [&] { EXPECT_EQ(FourD::GetPlatformStyleByID(27000, 9, &font, &size, &face), resNotFound); }},
      {"platform style by name", false, [&] { EXPECT_EQ(FourD::GetPlatformStyle(27000, PStr("Small"), &font, &size, &face), noErr); }},
      {"string reference", false, [&] {
         // The first byte is the length of ":24101,1", which is 8. The string is built anew on
         // each call because it is evaluated in place and the result replaces it.
         Str255 ref = "\x08:24101,1";
         FourD::EvalPluginStringWithResRefs(ref);
         EXPECT_EQ(P(ref), "Movie Area Properties");
       }},
  };
  for (const Case& test : cases) {
    FourD::fPackageResFile = test.scratchFile ? scratch.RefNum() : plugin;
    // The cast gives all elements of the braced list the type short, which the loop needs to
    // deduce its type.
    for (short current : {(short)kSystemResFile, scratch.RefNum(), plugin}) {
      UseResFile(current);
      test.call();
      // Starting from the plug-in's own file matters too: a service that always went back to the
      // system file would pass the first start and fail here.
      EXPECT_EQ(CurResFile(), current) << test.what;
    }
  }
  // Both are put back before the scratch file goes out of scope, and TearDown expects the system
  // file to be current.
  FourD::fPackageResFile = plugin;
  UseResFile(kSystemResFile);
}

TEST_F(PluginResources, StringReferences) {
  CScriptedHost host(FourD::fVersion);
  // Process and interprocess variables have separate stores, so a name asked for with the wrong
  // selector is not found.
  std::map<std::string, ValueBlock> process, interprocess;
  auto longint = [](long v) {
    ValueBlock b = {};
    b.fKind = kValueLongint;
    b.fLong = v;
    return b;
  };
  process["which"] = longint(1);
  // 40000 is above 32767, the largest value of a short, so it cannot be a list id even though the
  // variable is a longint.
  process["big"] = longint(40000);
  ValueBlock textVar = {};
  textVar.fKind = kValueText;
  process["text"] = textVar;
  interprocess["titles"] = longint(24101);
  // Makes a host answer for one store. The store is captured by reference, so the map must live as
  // long as the host may be called.
  auto variables = [](std::map<std::string, ValueBlock>& store) {
    return [&store](ParameterBlock& b) {
      auto found = store.find(P(b.fString1));
      // The request brings the name in fString1 and a pointer to the caller's ValueBlock in
      // fHandle, and the answer is written into that block.
      ValueBlock* record = (ValueBlock*)b.fHandle;
      if (found == store.end()) {
        record->fKind = kValueUndefined;
        return;
      }
      *record = found->second;
    };
  };
  host.On(kFDSel_GetProcessVariable, variables(process));
  host.On(kFDSel_GetIPVariable, variables(interprocess));
  // A reference is a colon, a list, a comma and an item, where list and item are each a number or
  // a variable. A valid reference to a missing item becomes empty. Anything that cannot be
  // resolved stays exactly as it was, so ordinary text passes through unchanged.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {":24101,2", "Open URL"},
      {":24101,which", "Movie Area Properties"},
      {":<>titles,2", "Open URL"},
      {":\xD7titles,1", "Movie Area Properties"},
      {":24101,9", ""},                  // the item does not exist
      {":24101,nothing", ":24101,nothing"},  // no such variable
      {":24101,text", ":24101,text"},    // not a longint
      {":big,1", ":big,1"},              // not a list number
      {":99999,1", ":99999,1"},
      {"24101,2", "24101,2"},
      {":24101", ":24101"},
      {":,2", ":,2"},
      {":24101,", ":24101,"},
      {"", ""},
  };
  for (const Case& c : cases) {
    Str255 s;
    // Copies the full 256 bytes into a buffer that can be changed, because the evaluation writes
    // its result over its input.
    memcpy(s, PStr(c.in), 256);
    FourD::EvalPluginStringWithResRefs(s);
    EXPECT_EQ(P(s), c.out) << c.in;
  }
  auto ip = host.Sent(kFDSel_GetIPVariable);
  // Two rows mark their variable as interprocess, one with <> and one with the byte 0xD7. Each
  // causes one request, and the other rows cause none.
  ASSERT_EQ(ip.size(), 2u);
  EXPECT_EQ(P(ip[0].fString1), "titles");  // the interprocess mark is not sent
  EXPECT_EQ(P(ip[1].fString1), "titles");
  EXPECT_EQ(P(host.Sent(kFDSel_GetProcessVariable)[0].fString1), "which");
}

// ---- host resource files ----

TEST(HostResourceFiles, EachServiceSendsItsSelectorAndReadsItsAnswer) {
  CScriptedHost host(FourD::fVersion);
  const ResType kType = 'ST4D';
  // Each row scripts the host's answer to one selector, calls the wrapper, and then checks both
  // the block that was sent and the output the wrapper stored.
  struct Case {
    const char* what;
    int32_t selector;
    std::function<void(ParameterBlock&)> answer;
    std::function<long()> call;
    std::function<void(const ParameterBlock& sent)> check;
  };
  // The rows capture these outputs by reference and share them, so each check has to run directly
  // after its own call.
  long ref = 0, count = 0;
  unsigned long type = 0, stamp = 0;
  short id = 0;
  Str255 name;
  // The list rows answer with invented addresses. They are only compared and must never be
  // dereferenced or disposed of.
  Handle list = nullptr;
  static char path[] = "Macintosh HD:tmp:x.4DR";
  Case cases[] = {
      {"open", kFDSel_Open4DResFile, [](ParameterBlock& b) { b.fShort1 = 7; },
       [&] { return FourD::Open4DResFile(path, &ref); },
       [&](const ParameterBlock& b) {
         EXPECT_EQ((void*)b.fHandle, (void*)path);
         // The sent block shows -1 although the host answered 7, so blocks are recorded before the
         // answer is written into them.
         EXPECT_EQ(b.fShort1, -1);
         EXPECT_EQ(ref, 7);
       }},
      {"create", kFDSel_Create4DResFile, [](ParameterBlock& b) { b.fShort1 = 8; },
       [&] { return FourD::Create4DResFile(path, &ref); }, [&](const ParameterBlock&) { EXPECT_EQ(ref, 8); }},
      {"close", kFDSel_Close4DResFile, nullptr, [] { return FourD::Close4DResFile(7); },
       [](const ParameterBlock& b) { EXPECT_EQ(b.fShort1, 7); }},
      {"update", kFDSel_Update4DResFile, nullptr, [] { return FourD::Update4DResFile(7); },
       [](const ParameterBlock& b) { EXPECT_EQ(b.fShort1, 7); }},
      {"count types", kFDSel_Count4DResTypes, [](ParameterBlock& b) { b.fLong3 = 4; },
       [&] { return FourD::Count4DResTypes(7, &count); }, [&](const ParameterBlock&) { EXPECT_EQ(count, 4); }},
      {"type by index", kFDSel_GetInd4DResType, [](ParameterBlock& b) { b.fLong1 = 'PICT'; },
       [&] { return FourD::GetIndResType(7, 3, &type); },
       [&](const ParameterBlock& b) {
         // The index goes out in fLong3 and the type comes back in fLong1.
         EXPECT_EQ(b.fLong3, 3);
         EXPECT_EQ(type, (unsigned long)'PICT');
       }},
      {"count", kFDSel_Count4DRes, [](ParameterBlock& b) { b.fLong3 = 2; },
       [&] { return FourD::Count4DRes(7, kType, &count); },
       [&](const ParameterBlock& b) {
         EXPECT_EQ(b.fLong1, (int32_t)kType);
         EXPECT_EQ(count, 2);
       }},
      {"type list", kFDSel_Get4DResTypeList, [](ParameterBlock& b) { b.fHandle = (void*)0x1234; },
       [&] { return FourD::Get4DResTypeList(7, &list); }, [&](const ParameterBlock&) { EXPECT_EQ(list, (Handle)0x1234); }},
      {"id list", kFDSel_Get4DResIDList, [](ParameterBlock& b) { b.fHandle = (void*)0x5678; },
       [&] { return FourD::Get4DResIDList(7, kType, &list); }, [&](const ParameterBlock&) { EXPECT_EQ(list, (Handle)0x5678); }},
      {"name", kFDSel_Get4DResName, [](ParameterBlock& b) { memcpy(b.fString1, "\x04Main", 5); },
       [&] { return FourD::Get4DResName(7, kType, 12, name); },
       [&](const ParameterBlock& b) {
         EXPECT_EQ(b.fLong2, 12);
         EXPECT_EQ(P(name), "Main");
       }},
      {"set name", kFDSel_Set4DResName, nullptr, [] { return FourD::Set4DResName(7, 'ST4D', 12, PStr("New")); },
       [](const ParameterBlock& b) {
         EXPECT_EQ(P(b.fString1), "New");
         EXPECT_EQ(b.fLong2, 12);
       }},
      {"timestamp", kFDSel_Get4DResTimestamp, [](ParameterBlock& b) { b.fLong1 = 123456; },
       [&] { return FourD::Get4DResTimestamp(7, kType, 12, &stamp); },
       [&](const ParameterBlock& b) {
         // This request carries the type in fValue and the id in fShort, while the other calls
         // that name a resource use fLong1 and fLong2. Here fLong1 goes out as 0 and returns the
         // timestamp.
         EXPECT_EQ(b.fValue, (int32_t)kType);
         EXPECT_EQ(b.fShort, 12);
         EXPECT_EQ(b.fLong1, 0);
         EXPECT_EQ(stamp, 123456u);
       }},
      {"delete", kFDSel_Del4DRes, nullptr, [] { return FourD::Del4DRes(7, 'ST4D', 12); },
       [](const ParameterBlock& b) {
         EXPECT_EQ(b.fLong1, (int32_t)'ST4D');
         EXPECT_EQ(b.fLong2, 12);
       }},
      {"unique id", kFDSel_GetUnique4DResID, [](ParameterBlock& b) { b.fLong2 = 300; },
       [&] { return FourD::GetUnique4DResID(7, kType, &id); }, [&](const ParameterBlock&) { EXPECT_EQ(id, 300); }},
  };
  for (const Case& c : cases) {
    // Clearing the record first makes the counts below belong to this row alone.
    host.fCalls.clear();
    // An empty std::function throws when it is called, so rows without an answer get a function
    // that does nothing.
    host.On(c.selector, c.answer ? c.answer : [](ParameterBlock&) {});
    EXPECT_EQ(c.call(), noErr) << c.what;
    auto sent = host.Sent(c.selector);
    ASSERT_EQ(sent.size(), 1u) << c.what;
    // The total is checked beside the selector's own count, so a wrapper that made an additional
    // host call would fail.
    EXPECT_EQ(host.fCalls.size(), 1u) << c.what;
    // Opening and creating have no file reference yet. All the other calls send theirs, 7, in
    // fShort1.
    if (c.selector != kFDSel_Open4DResFile && c.selector != kFDSel_Create4DResFile) {
      EXPECT_EQ(sent[0].fShort1, 7) << c.what;
    }
    c.check(sent[0]);
  }

  // A host error gives the empty value of each output.
  for (int32_t selector : {kFDSel_Open4DResFile, kFDSel_Count4DResTypes, kFDSel_GetInd4DResType, kFDSel_Get4DResName,
                           kFDSel_Get4DResTimestamp, kFDSel_GetUnique4DResID, kFDSel_Get4DResIDList})
    host.On(selector, [](ParameterBlock& b) {
      // The error comes with every answer field filled, so a wrapper that copied its output
      // without looking at the error would show 5.
      b.fError = -9;
      b.fShort1 = 5;
      b.fLong1 = b.fLong2 = b.fLong3 = 5;
      b.fHandle = (void*)5;
      b.fString1[0] = 3;
    });
  // The outputs start at 5 as well, so the empty values below must have been written by the
  // wrappers.
  ref = count = 5;
  type = stamp = 5;
  id = 5;
  EXPECT_EQ(FourD::Open4DResFile(path, &ref), -9);
  // The empty value of a file reference is -1, whereas counts, types, stamps and ids become 0,
  // names become empty and lists become null.
  EXPECT_EQ(ref, -1);
  EXPECT_EQ(FourD::Count4DResTypes(7, &count), -9);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(FourD::GetIndResType(7, 1, &type), -9);
  EXPECT_EQ(type, 0u);
  EXPECT_EQ(FourD::Get4DResName(7, kType, 1, name), -9);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(FourD::Get4DResTimestamp(7, kType, 1, &stamp), -9);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(FourD::GetUnique4DResID(7, kType, &id), -9);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(FourD::Get4DResIDList(7, kType, &list), -9);
  EXPECT_EQ(list, nullptr);

  host.fCalls.clear();
  // Locking and unlocking are refused with paramErr without asking the host, as the empty call
  // record shows.
  EXPECT_EQ(FourD::Lock4DRes(7, kType, 1), paramErr);
  EXPECT_EQ(FourD::Unlock4DRes(7, kType, 1), paramErr);
  EXPECT_TRUE(host.fCalls.empty());
}

TEST(HostResourceFiles, ResourcesAreCopiedAndReleased) {
  CScriptedHost host(FourD::fVersion);
  Handle hostResource = HandleOf({1, 2, 3});
  host.On(kFDSel_Load4DRes, [&](ParameterBlock& b) {
    // Id 99 stands for a resource the host cannot load. Every other id gives the same host handle.
    if (b.fLong2 == 99) b.fError = -192;
    else b.fHandle = hostResource;
  });
  // Counted after the host's handle was made, so that handle is part of the base value.
  const long live = TLMem_LiveHandles();

  // Get: the old handle goes, a copy comes, the host's handle is released.
  Handle mine = HandleOf({9, 9});
  EXPECT_EQ(FourD::Get4DRes(7, 'TP4D', 0, &mine), noErr);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(mine, hostResource);
  EXPECT_EQ(Bytes((unsigned char*)*mine, (unsigned char*)*mine + GetHandleSize(mine)), (Bytes{1, 2, 3}));
  // One more than the base: the two-byte handle passed in was disposed of and only the new copy
  // was added.
  EXPECT_EQ(TLMem_LiveHandles(), live + 1);
  auto released = host.Sent(kFDSel_Release4DRes);
  ASSERT_EQ(released.size(), 1u);
  // The handle released is the host's and not the copy, which now belongs to the caller.
  EXPECT_EQ((void*)released[0].fHandle, hostResource);
  EXPECT_EQ(released[0].fShort1, 7);
  EXPECT_EQ(released[0].fLong1, 0) << "released in a fresh block";
  EXPECT_EQ(FourD::Get4DRes(7, 'TP4D', 99, &mine), -192);
  EXPECT_EQ(mine, nullptr);  // the old handle is gone and nothing dangles
  EXPECT_EQ(TLMem_LiveHandles(), live);

  // Set: the data go into the loaded resource, which is marked changed, then released.
  host.fCalls.clear();
  Handle data = HandleOf({4, 5, 6, 7});
  EXPECT_EQ(FourD::Set4DRes(7, 'TP4D', 0, data), noErr);
  // The resource grew from three to four bytes, so the host's handle is resized in place and keeps
  // its identity.
  EXPECT_EQ(Bytes((unsigned char*)*hostResource, (unsigned char*)*hostResource + GetHandleSize(hostResource)),
            (Bytes{4, 5, 6, 7}));
  std::vector<int32_t> order;
  for (auto& call : host.fCalls) order.push_back(call.selector);
  // The order matters: the change must be announced while the resource is still loaded, and the
  // release has to come last because the handle belongs to the host again afterwards.
  EXPECT_EQ(order, (std::vector<int32_t>{kFDSel_Load4DRes, kFDSel_Changed4DRes, kFDSel_Release4DRes}));
  EXPECT_EQ((void*)host.Sent(kFDSel_Changed4DRes)[0].fHandle, hostResource);

  // Add: the host keeps the copy it accepts; a refused copy is disposed of.
  Handle accepted = nullptr;
  host.On(kFDSel_Add4DRes, [&](ParameterBlock& b) {
    if (b.fLong2 == 1) b.fError = -194;
    else accepted = (Handle)b.fHandle;
  });
  EXPECT_EQ(FourD::Add4DRes(7, 'TP4D', 1, data), -194);
  // Only data is left above the base, so the refused copy did not leak.
  EXPECT_EQ(TLMem_LiveHandles(), live + 1);
  EXPECT_EQ(FourD::Add4DRes(7, 'TP4D', 2, data), noErr);
  ASSERT_NE(accepted, nullptr);
  // The host gets a copy, and the caller keeps data and must dispose of it.
  EXPECT_NE(accepted, data);
  // Index 1, because the refused call is recorded as index 0.
  EXPECT_EQ(host.Sent(kFDSel_Add4DRes)[1].fLong2, 2);
  // Here the test acts as the host, which owns the copy it accepted.
  DisposeHandle(accepted);
  DisposeHandle(data);
  EXPECT_EQ(TLMem_LiveHandles(), live);
  DisposeHandle(hostResource);
}

TEST(HostResourceFiles, IdsByIndexAndStructureLists) {
  CScriptedHost host(FourD::fVersion);
  Handle hostResource = HandleOf({1});
  host.On(kFDSel_GetInd4DRes, [&](ParameterBlock& b) {
    // The scripted file has two resources, so index 3 is past the end.
    if (b.fLong3 > 2) b.fError = -192;
    else b.fHandle = hostResource;
  });
  host.On(kFDSel_Get4DResName, [](ParameterBlock& b) { b.fLong2 = 130; });
  short id = -5;
  // The id is found in two steps: the index gives a handle, and the name request for that handle
  // returns the id in fLong2. The handle is released afterwards.
  EXPECT_EQ(FourD::GetInd4DResID(7, 'PIC#', 2, &id), noErr);
  EXPECT_EQ(id, 130);
  auto asked = host.Sent(kFDSel_Get4DResName);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ((void*)asked[0].fHandle, hostResource);
  // Type and id go out as 0, so the handle alone tells the host which resource is meant.
  EXPECT_EQ(asked[0].fLong1, 0);
  EXPECT_EQ(asked[0].fLong2, 0);
  EXPECT_EQ(host.Sent(kFDSel_Release4DRes).size(), 1u);
  id = -5;
  EXPECT_EQ(FourD::GetInd4DResID(7, 'PIC#', 3, &id), -192);
  // A failed lookup leaves the id as it was, unlike GetUnique4DResID, which sets it to 0.
  EXPECT_EQ(id, -5);
  // Still the one request from before, so no name is asked for after a failed index lookup.
  EXPECT_EQ(host.Sent(kFDSel_Get4DResName).size(), 1u);

  // The structure file's lists: an error of -1 still names the file.
  struct Case {
    std::function<long(Handle*)> get;
    ResType type;
    short id;
  } lists[] = {
      {FourD::GetFormatList, 'ST4D', 0},  {FourD::GetStyleList, 'Styl', 128},
      {FourD::GetStyleXList, 'Stlx', 128}, {FourD::GetPictLibList, 'PIC#', 128},
      {FourD::GetMethodList, 'TP4D', 0},
  };
  host.On(kFDSel_GetStruct4DResFileRef, [](ParameterBlock& b) {
    b.fShort1 = 3;
    b.fError = -1;
  });
  host.On(kFDSel_Load4DRes, [&](ParameterBlock& b) { b.fHandle = hostResource; });
  for (const Case& c : lists) {
    host.fCalls.clear();
    Handle list = nullptr;
    EXPECT_EQ(c.get(&list), noErr);
    auto loads = host.Sent(kFDSel_Load4DRes);
    ASSERT_EQ(loads.size(), 1u);
    // The load uses reference 3, which came together with the error -1. That error is therefore
    // not treated as a failure.
    EXPECT_EQ(loads[0].fShort1, 3);
    EXPECT_EQ(loads[0].fLong1, (int32_t)c.type);
    EXPECT_EQ(loads[0].fLong2, c.id);
    ASSERT_NE(list, nullptr);
    // The caller owns each list and disposes of it, while hostResource goes on serving the next
    // pass.
    DisposeHandle(list);
  }
  // Any error is not forgiven: -43 is passed on, and no load is attempted.
  host.Fail(kFDSel_GetStruct4DResFileRef, -43);
  host.fCalls.clear();
  Handle list = (Handle)0x10;  // cleared first, never disposed of
  EXPECT_EQ(FourD::GetStyleXList(&list), -43);
  EXPECT_EQ(list, nullptr);
  EXPECT_TRUE(host.Sent(kFDSel_Load4DRes).empty());
  long ref = 0;
  EXPECT_EQ(FourD::GetStruct4DResFileRef(&ref), -43);
  EXPECT_EQ(ref, -1);
  DisposeHandle(hostResource);
}

// ---- colours ----

namespace {

// Answers the platform interface, or fails when it is negative.
void ScriptInterface(CScriptedHost& host, long platform) {
  host.On(kFDSel_GetPlatformInterface, [platform](ParameterBlock& b) {
    if (platform < 0) b.fError = -1;
    else b.fLong1 = platform;
  });
}

// Any negative value makes the scripted interface request fail.
const long kHostFails = -1;

}  // namespace

TEST(Colours, HostColoursBecomeRGBColours) {
  // A colour from 0 up is read as red, green and blue bytes, each repeated to fill 16 bits: 0x12
  // becomes 0x1212. The values -1 to -4 are default colours whose result depends on the host's
  // interface, and lower values are refused.
  struct Case {
    long color;
    long platform;
    UInt16 red, green, blue;
    short err;
  } cases[] = {
      {0x00123456, 0, 0x1212, 0x3434, 0x5656, noErr},
      {0x00FFFFFF, 0, 0xFFFF, 0xFFFF, 0xFFFF, noErr},
      {0x7F000080, 0, 0x0000, 0x0000, 0x8080, noErr},  // the top byte is not a colour
      {-1, 0, 0, 0, 0, noErr},
      {-1, 1, 0, 0, 0, noErr},
      {-1, 2, 0, 0, 0, noErr},
      {-1, 3, 0, 0, 0, noErr},
      {-1, 7, 0, 0, 0, noErr},
      {-2, 0, 0xFFFF, 0xFFFF, 0xFFFF, noErr},
      {-2, 2, 0xC0C0, 0xC0C0, 0xC0C0, noErr},
      {-2, 3, 0xDDDD, 0xDDDD, 0xDDDD, noErr},
      {-2, 9, 0xDDDD, 0xDDDD, 0xDDDD, noErr},  // another interface uses the last row
      {-3, 0, 0x7F7F, 0x7F7F, 0x7F7F, noErr},
      {-3, 1, 0x4040, 0x4040, 0x4040, noErr},
      {-3, 2, 0x4040, 0x4040, 0x4040, noErr},
      {-3, 3, 0x8888, 0x8888, 0x8888, noErr},
      {-4, 2, 0xFFFF, 0xFFFF, 0xFFFF, noErr},
      {-1, kHostFails, 0xFFFF, 0xFFFF, 0xFFFF, noErr},  // white when the host cannot say
      {-5, 0, 0, 0, 0, paramErr},
      {-254, 0, 0, 0, 0, paramErr},
  };
  for (const Case& c : cases) {
    CScriptedHost host(FourD::fVersion);
    ScriptInterface(host, c.platform);
    // Starting from 1, 2, 3 shows that a refused colour is set to black and not left alone.
    RGBColor rgb = {1, 2, 3};
    EXPECT_EQ(FourD::GetRGBColor(c.color, &rgb), c.err) << c.color << " on " << c.platform;
    EXPECT_EQ(rgb.red, c.red) << c.color << " on " << c.platform;
    EXPECT_EQ(rgb.green, c.green) << c.color << " on " << c.platform;
    EXPECT_EQ(rgb.blue, c.blue) << c.color << " on " << c.platform;
    // The host is asked for its interface once for a default colour and not at all for the others.
    EXPECT_EQ(host.fCalls.size(), c.color >= -4 && c.color <= -1 ? 1u : 0u) << c.color;
  }
}

TEST(Colours, DefaultColoursAndTheirTableEntries) {
  struct Case {
    long color;
    long platform;
    // The colour packed as 0xRRGGBB. White is the answer when the host fails and also for a value
    // that is not a default colour, so 0x123456 gives 0xFFFFFF and not itself.
    long standard;  // Hack4DStdColor
    // An index into the host's colour table, or -1 when there is none. Interface 4 gives -1 here
    // although its standard colour still comes from the last row, 0xDDDDDD.
    long entry;     // MapDefaultColorToSysColors4DSelector
  } cases[] = {
      {-1, 0, 0x000000, 3},         {-2, 0, 0xFFFFFF, 0},         {-2, 3, 0xDDDDDD, 1},
      {-3, 0, 0x7F7F7F, 2},         {-3, 1, 0x404040, 2},         {-4, 2, 0xFFFFFF, 1},
      {-2, 4, 0xDDDDDD, -1},        {-3, kHostFails, 0xFFFFFF, -1}, {0x123456, 0, 0xFFFFFF, -1},
      {-5, 0, 0xFFFFFF, -1},
  };
  for (const Case& c : cases) {
    CScriptedHost host(FourD::fVersion);
    ScriptInterface(host, c.platform);
    EXPECT_EQ(FourD::Hack4DStdColor(c.color), c.standard) << c.color << " on " << c.platform;
    EXPECT_EQ(FourD::MapDefaultColorToSysColors4DSelector(c.color), c.entry) << c.color << " on " << c.platform;
  }
}

TEST(Colours, DrawingColoursComeFromTheHostTable) {
  CScriptedHost host(FourD::fVersion);
  static const UInt16 kColors[4][3] = {{1, 2, 3}, {0x1000, 0x2000, 0x3000}, {0xFFFF, 0, 0x8000}, {7, 8, 9}};
  // The table holds pointers to the colour triples and not the values, which is why an entry can
  // be null further down.
  SysColors4D table = {{kColors[0], kColors[1], kColors[2], kColors[3]}};
  host.On(kFDSel_GetColorTable, [&](ParameterBlock& b) { b.fHandle = &table; });
  SysColors4D* got = nullptr;
  EXPECT_EQ(FourD::GetColors(&got), noErr);
  EXPECT_EQ(got, &table);
  for (short n = 0; n < 4; n++) {
    long r = -1, g = -1, b = -1;
    EXPECT_EQ(FourD::GetDrawingColor(n, &r, &g, &b), noErr) << n;
    // The components are unsigned 16-bit values widened to long, so 0xFFFF must arrive as 65535
    // and not as -1.
    EXPECT_EQ(r, kColors[n][0]) << n;
    EXPECT_EQ(g, kColors[n][1]) << n;
    EXPECT_EQ(b, kColors[n][2]) << n;
  }
  host.fCalls.clear();
  // One below the range, the lowest short, and one past the last of the four entries.
  for (short n : {(short)-1, (short)-32768, (short)4}) {
    long r = -1, g = -1, b = -1;
    EXPECT_EQ(FourD::GetDrawingColor(n, &r, &g, &b), paramErr) << n;
    EXPECT_EQ(r, -1) << n;
  }
  EXPECT_TRUE(host.fCalls.empty()) << "refused before asking the host";
  // The host hands out the address of this table, so the next call sees the change at once.
  table.fColors[1] = nullptr;
  long r = -1;
  EXPECT_EQ(FourD::GetDrawingColor(1, &r, nullptr, nullptr), paramErr);
  host.Fail(kFDSel_GetColorTable, -5);
  EXPECT_EQ(FourD::GetDrawingColor(0, &r, nullptr, nullptr), -5);
  // Neither the missing entry nor the host error wrote to r. GetColors below does set its pointer
  // to null on failure.
  EXPECT_EQ(r, -1);
  EXPECT_EQ(FourD::GetColors(&got), -5);
  EXPECT_EQ(got, nullptr);
  long platform = 77;
  host.Fail(kFDSel_GetPlatformInterface, -5);
  EXPECT_EQ(FourD::GetPlatformInterface(&platform), -5);
  EXPECT_EQ(platform, 77);
}
