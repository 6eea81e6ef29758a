// Media keys: registering and unregistering for the system and for the application, the lists of
// categories and keys, and the list helpers on a container of their own.
#include <string>
#include <vector>

#include "AccessKeys.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "MediaKeys.h"
#include "Movies.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "TavlinPlug.h"
#include "TextBlock.h"
#include "gtest/gtest.h"

namespace {

struct PStr {
  explicit PStr(const std::string& s) {
    p[0] = (unsigned char)s.size();
    s.copy((char*)p + 1, s.size());
  }
  unsigned char p[256];
};

// A local text frees its handle when it goes (a text record owns none of its own).
struct CLocalText : CTextBlock {
  explicit CLocalText(const char* s) : CTextBlock(s) {}
  ~CLocalText() { SetLength(0); }
};

// The elements as strings; the array's texts are freed with its elements.
std::vector<std::string> Texts(CArray& a) {
  std::vector<std::string> out;
  for (long i = 1; i <= a.GetArraySize(); i++) {
    Str255 s;
    a.GetString(i, s);
    out.push_back(std::string((char*)s + 1, s[0]));
  }
  a.SetArraySize(0);
  return out;
}

class MediaKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    TLQT_Reset();
    gTavlinPlug.fQuickTimeError = 0;
    ASSERT_EQ(InitMediaKeys(), noErr);
    ASSERT_NE(gLocalMediaKeys, nullptr);
  }
  void TearDown() override {
    DeinitMediaKeys();
    EXPECT_EQ(gLocalMediaKeys, nullptr);
  }
  long Register(long scope, const std::string& category, const std::string& key) {
    CLocalText k(key.c_str());
    return TL_RegisterMediaKey(scope, PStr(category).p, &k);
  }
  long Unregister(long scope, const std::string& category, const std::string& key) {
    CLocalText k(key.c_str());
    return TL_UnregisterMediaKey(scope, PStr(category).p, &k);
  }
  std::vector<std::string> Categories(long scope) {
    CArray names(kValueArrayString);
    EXPECT_EQ(TL_GetMediaKeyCategories(scope, &names), noErr);
    return Texts(names);
  }
  std::vector<std::string> Keys(long scope, const std::string& category) {
    CArray keys(kValueArrayText);
    EXPECT_EQ(TL_GetMediaKeys(scope, PStr(category).p, &keys), noErr);
    return Texts(keys);
  }
};

typedef std::vector<std::string> Names;

TEST_F(MediaKeys, ApplicationKeysAreRegisteredAndListedByCategoryIgnoringCase) {
  for (long scope : {0L, 1L}) {
    SCOPED_TRACE(scope);
    ASSERT_EQ(Register(scope, "Tavlin", "alpha"), noErr);
    ASSERT_EQ(Register(scope, "tavlin", "beta"), noErr);  // the same category
    ASSERT_EQ(Register(scope, "Other", "gamma"), noErr);
    EXPECT_EQ(Categories(scope), Names({"Tavlin", "Other"}));
    EXPECT_EQ(Keys(scope, "TAVLIN"), Names({"alpha", "beta"}));
    EXPECT_EQ(Keys(scope, "Other"), Names({"gamma"}));
    EXPECT_EQ(Keys(scope, "None"), Names());
    EXPECT_EQ(TLQT_CountAccessKeys(PStr("Tavlin").p, scope == 1 ? kAccessKeySystemFlag : 0), 2);
  }
  // The system's keys are QuickTime's; the application's are its own.
  EXPECT_EQ(TLQT_CountAccessKeys(PStr("Other").p, 0), 1);
}

// Removing one key of a category keeps the category and its other keys; the category goes with
// its last key, and a category made afterwards starts with no keys of another.
TEST_F(MediaKeys, RemovingOneKeyKeepsTheOthersOfItsCategory_MendedFault) {
  ASSERT_EQ(Register(0, "A", "a1"), noErr);
  ASSERT_EQ(Register(0, "A", "a2"), noErr);
  ASSERT_EQ(Register(0, "B", "b1"), noErr);
  ASSERT_EQ(Unregister(0, "a", "a1"), noErr);
  EXPECT_EQ(Categories(0), Names({"A", "B"}));
  EXPECT_EQ(Keys(0, "A"), Names({"a2"}));
  ASSERT_EQ(Unregister(0, "A", "a2"), noErr);
  EXPECT_EQ(Categories(0), Names({"B"}));
  ASSERT_EQ(Register(0, "C", "c1"), noErr);
  EXPECT_EQ(Keys(0, "C"), Names({"c1"}));
  EXPECT_EQ(Keys(0, "B"), Names({"b1"}));
  EXPECT_EQ(Keys(0, "A"), Names());
}

// A key array of another kind is refused, as every wrong output array is, and left as it was.
TEST_F(MediaKeys, KeysIntoAWrongArrayAnswerParamErrInsteadOfSuccess_MendedFault) {
  ASSERT_EQ(Register(0, "A", "a1"), noErr);
  CArray strings(kValueArrayString);
  ASSERT_EQ(strings.SetArraySize(2), noErr);
  EXPECT_EQ(TL_GetMediaKeys(0, PStr("A").p, &strings), paramErr);
  EXPECT_EQ(strings.GetArraySize(), 2);
  CArray longs(kValueArrayLongint);
  EXPECT_EQ(TL_GetMediaKeyCategories(0, &longs), paramErr);
  CArray texts(kValueArrayText);
  EXPECT_EQ(TL_GetMediaKeys(0, PStr("").p, &texts), paramErr);
}

TEST_F(MediaKeys, FailedOrBadRegistrationsLeaveTheListAsItWas) {
  ASSERT_EQ(Register(0, "A", "a1"), noErr);
  TLQT_FailNextAccessKeyCall(-108);
  EXPECT_EQ(Register(0, "A", "a2"), -108);
  TLQT_FailNextAccessKeyCall(-108);
  EXPECT_EQ(Unregister(0, "A", "a1"), -108);
  EXPECT_EQ(Register(0, "", "a3"), paramErr);
  EXPECT_EQ(Register(0, "A", ""), paramErr);
  EXPECT_EQ(Unregister(0, "A", "never"), paramErr);  // QuickTime does not know it
  EXPECT_EQ(Keys(0, "A"), Names({"a1"}));
  EXPECT_EQ(TLQT_CountAccessKeys(PStr("A").p, 0), 1);
}

TEST_F(MediaKeys, StartUpErrorIsAnsweredAndLeavesNoList) {
  DeinitMediaKeys();
  gTavlinPlug.fQuickTimeError = -2093;
  EXPECT_EQ(InitMediaKeys(), -2093);
  EXPECT_EQ(gLocalMediaKeys, nullptr);
  EXPECT_EQ(Register(0, "A", "a1"), paramErr);  // QuickTime has it, the missing list refuses it
  CArray names(kValueArrayText);
  EXPECT_EQ(TL_GetMediaKeyCategories(0, &names), paramErr);
  gTavlinPlug.fQuickTimeError = 0;
}

// The helpers on a container of the test's own: a key list found by its category's id, keys
// compared by size and bytes.
TEST(MediaKeyAtoms, KeysAreFoundByTheirCategorysIdAndBytes) {
  QTAtomContainer c = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&c), noErr);
  Handle k1 = nullptr, k2 = nullptr;
  ASSERT_EQ(PtrToHand("key", &k1, 3), noErr);
  ASSERT_EQ(PtrToHand("key!", &k2, 4), noErr);
  QTAtom a = 0, b = 0;
  EXPECT_EQ(GetMediaKeyAtom(c, 0, PStr("Cat").p, k1, false, &a), noErr);
  EXPECT_EQ(a, 0);
  ASSERT_EQ(GetMediaKeyAtom(c, 0, PStr("Dog").p, k1, true, &a), noErr);
  ASSERT_EQ(GetMediaKeyAtom(c, 0, PStr("Cat").p, k1, true, &a), noErr);
  ASSERT_NE(a, 0);
  ASSERT_EQ(GetMediaKeyAtom(c, 0, PStr("CAT").p, k2, true, &b), noErr);
  EXPECT_NE(b, a);  // a key with more bytes is another key
  ASSERT_EQ(GetMediaKeyAtom(c, 0, PStr("cat").p, k1, false, &a), noErr);
  EXPECT_NE(a, 0);
  QTAtom cat = 0;
  ASSERT_EQ(GetMediaCategoryAtom(c, 0, PStr("Cat").p, false, &cat), noErr);
  QTAtomType type = 0;
  QTAtomID id = 0;
  ASSERT_EQ(QTGetAtomTypeAndID(c, cat, &type, &id), noErr);
  EXPECT_EQ(QTCountChildrenOfType(c, QTFindChildByID(c, 0, kAccessKeysAtomType, id, nullptr), kAccessKeyAtomType), 2);
  EXPECT_EQ(GetMediaKeyAtom(nullptr, 0, PStr("Cat").p, k1, true, &a), paramErr);
  EXPECT_EQ(GetMediaKeyAtom(c, 0, PStr("Cat").p, nullptr, true, &a), paramErr);
  EXPECT_EQ(GetMediaCategoryAtom(c, 0, PStr("").p, true, &a), paramErr);
  DisposeHandle(k1);
  DisposeHandle(k2);
  QTDisposeAtomContainer(c);
}

}  // namespace
