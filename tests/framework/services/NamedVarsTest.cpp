// Host variables known by name (declared once, typed, arrays in place) and the hierarchical-list
// services built on them, all through the host stand-in: the statements the framework tokenizes
// are recorded on the way to the host, so that the exact declarations can be checked.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ScriptedHost.h"
#include "FourD.h"
#include "FourDVar.h"
#include "HierLists.h"
#include "HostArray.h"
#include "FrameworkFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "TypedVars.h"
#include "ValueBlock.h"

namespace {

// A global, because the recorder below is a plain function that the framework calls through a bare
// address and so has no object to keep state in. It outlives a single test, which is why SetUp
// empties it and why tests clear it again before a step whose exact statements they compare.
std::vector<std::string> gStatements;  // every statement tokenized, in order

// Takes the place of the fixture's normal entry. The text is copied before the call is passed on,
// so a statement is recorded even when the host then refuses it; the "C_LONGINT(<>)" check in
// InitDeclaresOnceWithTheKindsStatement depends on that order. The selector and block go on
// unchanged, so recording does not alter what the host sees.
void RecordingToHost(int32_t selector, ParameterBlock* block) {
  if (selector == kFDSel_TokenizeProc && block->fHandle) {
    Handle text = (Handle)block->fHandle;
    gStatements.emplace_back(*text, (size_t)GetHandleSize(text));
  }
  tltest::CFrameworkTest::ToHost(selector, block);
}

// The first byte holds the length and the characters follow it, so no terminator is needed and a
// zero byte inside the text would be kept. It is read as unsigned, which keeps lengths from 128 to
// 255 positive.
std::string Pascal(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }

// Lets a call take a C++ text where a Pascal string is wanted. Used as a temporary in an argument
// list, it lives until the end of the full statement, so the pointer is good for the call itself
// but must not be kept by the test afterwards.
struct SPascal {
  explicit SPascal(const std::string& text) { SetPascal(s, text.c_str()); }
  operator const unsigned char*() const { return s; }
  Str255 s;
};

// The caller owns the handle and has to dispose of it. An empty text gives a handle of size zero,
// with the copy skipped because there is nothing to move.
Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle((Size)bytes.size());
  if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// Copies by the handle's size, so zero bytes inside the data survive. A null handle and an empty
// one both give an empty string; a test that must tell them apart has to check the handle itself.
// The handle is not disposed of.
std::string BytesOf(Handle h) { return h ? std::string(*h, (size_t)GetHandleSize(h)) : std::string(); }

// The framework bound to the host stand-in, through the entry that records the statements.
class NamedVars : public tltest::CFrameworkTest {
 protected:
  // The base class binds the framework first and the recorder is put in afterwards, so whatever
  // entry the base set-up left in place is the one replaced. Doing it the other way round could
  // lose the recorder, and the statement checks would then see an empty list.
  void SetUp() override {
    tltest::CFrameworkTest::SetUp();
    FourD::fCallBackAddress = &RecordingToHost;
    gStatements.clear();
  }
  // Answers kNoKind for a name the host does not know, so a test can state that nothing was
  // declared without following a null pointer.
  tlhost::EKind HostKind(const std::string& name) {
    tlhost::CVar* v = host.Variable(name);
    return v ? v->Kind() : tlhost::kNoKind;
  }
};

}  // namespace

// ---- named variables ----

TEST_F(NamedVars, NamesAndInterprocessMarks) {
  // The mark may be the two characters "<>" or the single byte D7, and it is taken off the stored
  // name. A mark with nothing after it is not treated as one: the name stays as given and the
  // variable is not interprocess. The last row is cut to 31 characters, ending in the first letter
  // of "one".
  struct Case {
    const char* given;
    const char* name;
    bool interprocess;
  } cases[] = {
      {"<>vShared", "vShared", true}, {"\xD7vShared", "vShared", true}, {"<>a", "a", true},
      {"<>", "<>", false},            {"\xD7", "\xD7", false},          {"vLocal", "vLocal", false},
      {"a_name_far_longer_than_thirty_one_characters", "a_name_far_longer_than_thirty_o", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    CFourDVar var(c.given, kValueLongint);
    EXPECT_EQ(Pascal(var.Name()), c.name);
    EXPECT_EQ(var.IsInterprocess(), c.interprocess);
    EXPECT_FALSE(var.IsDeclared());
    // The typed class must read the same marks and apply the same length limit as the general one,
    // so both go through the same rows.
    CFourDLongVar typed(c.given);
    EXPECT_EQ(Pascal(typed.Name()), c.name);
    EXPECT_EQ(typed.IsInterprocess(), c.interprocess);
  }
  CFourDVar kept("<>vKept", kValueLongint, false);  // the explicit form keeps the name
  EXPECT_EQ(Pascal(kept.Name()), "<>vKept");
  EXPECT_FALSE(kept.IsInterprocess());
}

TEST_F(NamedVars, InitDeclaresOnceWithTheKindsStatement) {
  // The string and date rows expect no statement from CFourDVar, although the typed classes in
  // DeclarationStatements do have C_STRING and C_DATE. Such a variable stays undeclared after Init
  // and the host does not learn its name.
  struct Case {
    const char* name;
    short kind;
    const char* statement;  // empty: nothing is declared
    tlhost::EKind hostKind;
  } cases[] = {
      {"vReal", kValueReal, "C_REAL(vReal)", tlhost::kReal},
      {"<>vText", kValueText, "C_TEXT(<>vText)", tlhost::kText},
      {"\xD7vFlag", kValueBoolean, "C_BOOLEAN(<>vFlag)", tlhost::kBoolean},
      {"vLong", kValueLongint, "C_LONGINT(vLong)", tlhost::kLongint},
      {"vString", kValueString, "", tlhost::kNoKind},
      {"vDate", kValueDate, "", tlhost::kNoKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row so that the whole list can be compared: a second statement from the
    // repeated Init would make it longer than expected.
    gStatements.clear();
    CFourDVar var(c.name, c.kind);
    var.Init();
    var.Init();  // once only
    std::vector<std::string> expected;
    if (*c.statement) expected.push_back(c.statement);
    EXPECT_EQ(gStatements, expected);
    EXPECT_EQ(var.IsDeclared(), *c.statement != 0);
    // The host knows interprocess variables by the two-character mark, so the D7 form is rewritten
    // before the lookup: the byte is skipped and "<>" put in front, giving "<>vFlag" for the third
    // row.
    std::string hostName = c.name[0] == '\xD7' ? std::string("<>") + (c.name + 1) : c.name;
    EXPECT_EQ(HostKind(hostName), c.hostKind);
  }
  // A declaration the host refuses leaves the variable undeclared.
  CFourDVar marks("<>", kValueLongint);
  marks.Init();
  // The list was empty after the date row, so the last entry can only come from this Init. The
  // statement was sent, yet the variable is not marked as declared: the flag follows the host's
  // answer, not the sending.
  EXPECT_EQ(gStatements.back(), "C_LONGINT(<>)");
  EXPECT_FALSE(marks.IsDeclared());
}

// In compiled mode Init sends nothing and also leaves the declared flag down. That second part
// matters: if the flag were set, the Init after the switch to interpreted mode would take the
// variable as done and the statement expected at the end would be missing.
TEST_F(NamedVars, CompiledDatabaseDeclaresNothingUntilInterpreted) {
  host.SetCompiled(true);
  CFourDVar var("vCount", kValueLongint);
  var.Init();
  var.Init();
  EXPECT_TRUE(gStatements.empty());
  EXPECT_FALSE(var.IsDeclared());
  host.SetCompiled(false);  // each Init asks again
  var.Init();
  EXPECT_EQ(gStatements, std::vector<std::string>{"C_LONGINT(vCount)"});
  EXPECT_TRUE(var.IsDeclared());
}

TEST_F(NamedVars, ValuesRoundTripAndUnconvertibleOnesAreNotSent) {
  CFourDVar real("vReal", kValueReal), flag("<>vFlag", kValueBoolean), text("vText", kValueText), number("vLong", kValueLongint);
  // These variables are declared by an explicit Init before use, unlike the typed ones further
  // down, which declare themselves on first access.
  for (CFourDVar* v : {&real, &flag, &text, &number}) v->Init();
  // The argument types match the variables' kinds here: a double, a bool, a text block and a long.
  // The numbers 2.5 and -42 are held exactly, so they can be compared for equality after the trip.
  EXPECT_EQ(real.SetValue(2.5), noErr);
  EXPECT_EQ(flag.SetValue(true), noErr);
  CTextBlock given("a text");
  EXPECT_EQ(text.SetValue(AsTextBlock(&given)), noErr);
  EXPECT_EQ(number.SetValue(-42L), noErr);
  // Read from the host directly first, so that a setter and getter with matching errors could not
  // hide each other.
  EXPECT_EQ(host.Variable("vReal")->Real(), 2.5);
  EXPECT_TRUE(host.Variable("<>vFlag")->Bool());
  EXPECT_EQ(host.Variable("vText")->Text(), "a text");
  EXPECT_EQ(host.Variable("vLong")->Long(), -42);
  double d = 0;
  bool b = false;
  long l = 0;
  CTextBlock back;
  EXPECT_EQ(real.GetValue(&d), noErr);
  EXPECT_EQ(flag.GetValue(&b), noErr);
  EXPECT_EQ(text.GetValue(AsTextBlock(&back)), noErr);
  EXPECT_EQ(number.GetValue(&l), noErr);
  EXPECT_EQ(d, 2.5);
  EXPECT_TRUE(b);
  EXPECT_EQ(std::string(*back.fText, back.fLength), "a text");
  EXPECT_EQ(l, -42);
  back.SetLength(0);
  given.SetLength(0);

  // A value the kind cannot hold answers -1999 and nothing reaches the host.
  long sets = host.CountCalls(kFDSel_SetVariable) + host.CountCalls(kFDSel_SetVariableIP);
  // The count before this point adds two selectors because process and interprocess variables are
  // sent through different ones. The two refusals below cover both: "vLong" is a process variable
  // and "<>vFlag" an interprocess one.
  CTextBlock words("words");
  // Taken after the text block is built, so its own storage is in both counts. A handle left
  // behind by a refused conversion would make the second count larger.
  long live = TLMem_LiveHandles();
  EXPECT_EQ(number.SetValue(AsTextBlock(&words)), kValueKindsDoNotConvert);
  EXPECT_EQ(flag.SetValue(AsTextBlock(&words)), kValueKindsDoNotConvert);
  EXPECT_EQ(host.CountCalls(kFDSel_SetVariable) + host.CountCalls(kFDSel_SetVariableIP), sets);
  EXPECT_EQ(TLMem_LiveHandles(), live);
  words.SetLength(0);
}

TEST_F(NamedVars, OriginalArrayIsTheHostsRecordAndOnlyForArrays) {
  // Elements are numbered from 1, so the value 20 goes into the middle one of three. The plain
  // number is there for the refusal below.
  host.Execute("ARRAY LONGINT(aFrames;3)\naFrames{2}:=20\nC_LONGINT(vNumber)");
  CFourDVar frames("aFrames", kValueArrayLongint), number("vNumber", kValueLongint);
  CArray array;
  ASSERT_EQ(frames.GetOriginalArray(&array), noErr);
  EXPECT_TRUE(array.IsArrayLongint());
  EXPECT_EQ(array.GetArraySize(), 3);
  long element = 0;
  array.At(2, element);
  EXPECT_EQ(element, 20);
  // The elements still belong to the host, so the pointer is dropped before the record is filled a
  // second time, and again before the object goes out of scope.
  array.fData = nullptr;  // the host's
  // A known pattern in the bytes behind the record; if the second call copied more than the
  // record, the first reserved byte would no longer be 5A.
  memset(array.fReserved, 0x5A, sizeof array.fReserved);
  CArray untouched;
  // A variable that is not an array is refused with paramErr, and the caller's record keeps its
  // fresh state: kind 0 and no data.
  EXPECT_EQ(number.GetOriginalArray(&untouched), paramErr);
  EXPECT_EQ(untouched.fKind, 0);
  EXPECT_TRUE(untouched.fData == nullptr);
  ASSERT_EQ(frames.GetOriginalArray(&array), noErr);
  EXPECT_EQ(array.fReserved[0], 0x5A);  // only the 12-byte array record is written
  array.fData = nullptr;
}

// ---- typed variables ----

TEST_F(NamedVars, DeclarationStatements) {
  CFourDLongVar l("<>vL");
  CFourDRealVar r("vR");
  CFourDBooleanVar b("vB");
  CFourDTextVar t("vT");
  CFourDBlobVar x("vX");
  CFourDPointerVar p("vP");
  CFourDStringVar s("<>vS");
  // The second argument makes the variable interprocess although its name carries no mark, so its
  // declaration below reads "<>vS2". For s the mark in the name does the same work.
  CFourDStringVar s2("vS2", true);
  // The last of these has a kind without a declaration statement; its row expects an empty text,
  // and Declare must then send nothing.
  CFourDBaseVar date("vD", kValueDate), time("vTime", kValueTime), picture("vPict", kValuePicture), none("vN", kValueHostString);
  CFourDLongArrayVar la("aL");
  CFourDRealArrayVar ra("aR");
  CFourDTextArrayVar ta("<>aT");
  // An array of kValueString has a kind of its own, 21, but no statement either.
  CFourDBaseArrayVar da("aD", kValueDate), ba("aB", kValueBoolean), pa("aP", kValuePicture), sa("aS", kValueString);
  CFourDLong2DArrayVar l2("mL");
  CFourDText2DArrayVar t2("<>mT");
  // The rows point at the variables above through their base class, so one loop covers scalars,
  // arrays and grids. Both 2-D arrays answer kind 13 whatever they hold; the element kind shows
  // only in the statement.
  struct Case {
    CFourDBaseVar* var;
    const char* statement;
    short kind;
  } cases[] = {
      {&l, "C_LONGINT(<>vL)", 9},        {&r, "C_REAL(vR)", 1},           {&b, "C_BOOLEAN(vB)", 6},
      {&t, "C_TEXT(vT)", 2},             {&x, "C_BLOB(vX)", 30},          {&p, "C_POINTER(vP)", 23},
      {&s, "C_STRING(255;<>vS)", 24},    {&s2, "C_STRING(255;<>vS2)", 24}, {&date, "C_DATE(vD)", 4},
      {&time, "C_TIME(vTime)", 11},      {&picture, "C_PICTURE(vPict)", 10}, {&none, "", 33},
      {&la, "ARRAY LONGINT(aL;0)", 16},  {&ra, "ARRAY REAL(aR;0)", 14},   {&ta, "ARRAY TEXT(<>aT;0)", 18},
      {&da, "ARRAY DATE(aD;0)", 17},     {&ba, "ARRAY BOOLEAN(aB;0)", 22}, {&pa, "ARRAY PICTURE(aP;0)", 19},
      {&sa, "", 21},                     {&l2, "ARRAY LONGINT(mL;0;0)", 13}, {&t2, "ARRAY TEXT(<>mT;0;0)", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    // The call is given no size, so the buffer has to be large enough for the longest statement.
    char statement[400];
    c.var->GetDeclaration(statement);
    EXPECT_STREQ(statement, c.statement);
    EXPECT_EQ(c.var->Kind(), c.kind);
    gStatements.clear();
    c.var->Declare();
    c.var->Declare();  // the host has the kind now: not again
    std::vector<std::string> expected;
    if (*c.statement) expected.push_back(c.statement);
    EXPECT_EQ(gStatements, expected);
  }
  // Pairs of element kind and array kind: 9 gives 16, the same kind the long array row above
  // answers. Element kinds 0 and 30 have no array kind of their own and both fall back to 5.
  struct Kind {
    short element, variable;
  } kinds[] = {{1, 14}, {2, 18}, {4, 17}, {6, 22}, {9, 16}, {10, 19}, {24, 21}, {0, 5}, {30, 5}};
  for (const Kind& k : kinds) EXPECT_EQ(CFourDBaseArrayVar::ElementTypeToVarType(k.element), k.variable) << k.element;
}

TEST_F(NamedVars, ScalarsRoundTripThroughTheHost) {
  // No Init or Declare appears before the accesses in this part: the typed getters and setters see
  // to the declaration themselves, so a variable unknown to the host reads as 0 instead of
  // failing.
  CFourDLongVar number("<>vNumber");
  CFourDRealVar real("vReal");
  CFourDBooleanVar flag("vFlag");
  CFourDStringVar string("vString");
  EXPECT_EQ(number.GetLongValue(), 0);  // declared on first use
  EXPECT_EQ(number.SetLongValue(600), noErr);
  EXPECT_EQ(host.Variable("<>vNumber")->Long(), 600);
  EXPECT_EQ(number.GetLongValue(), 600);
  EXPECT_EQ(real.SetRealValue(-1.75), noErr);
  EXPECT_EQ(real.GetRealValue(), -1.75);
  EXPECT_EQ(flag.SetBooleanValue(true), noErr);
  EXPECT_TRUE(flag.GetBooleanValue());
  EXPECT_EQ(string.SetStringValue(SPascal("a string")), noErr);
  EXPECT_EQ(host.Variable("vString")->Kind(), tlhost::kString);
  Str255 s;
  string.GetStringValue(s);
  EXPECT_EQ(Pascal(s), "a string");

  // A variable the host holds as another kind is declared again before it is written.
  host.Declare("vWas", tlhost::kText).Set(tlhost::CValue::Text("text"));
  // The host already holds this name as a text. The setter compares kinds before it writes, sends
  // one new declaration and then stores the 5, which costs the old text.
  CFourDLongVar was("vWas");
  gStatements.clear();
  EXPECT_EQ(was.SetLongValue(5), noErr);
  EXPECT_EQ(gStatements, std::vector<std::string>{"C_LONGINT(vWas)"});
  EXPECT_EQ(HostKind("vWas"), tlhost::kLongint);
  EXPECT_EQ(host.Variable("vWas")->Long(), 5);

  // Compiled: scalars are never declared, arrays still are.
  host.SetCompiled(true);
  // In compiled mode the scalar's Declare sends nothing, so the list must hold just the array
  // statement, even though both are called.
  gStatements.clear();
  CFourDLongVar compiled("vCompiled");
  compiled.Declare();
  CFourDLongArrayVar array("aCompiled");
  array.Declare();
  EXPECT_EQ(gStatements, std::vector<std::string>{"ARRAY LONGINT(aCompiled;0)"});
}

TEST_F(NamedVars, TextsAndBlobs) {
  CFourDTextVar text("vText");
  // A text not yet known to the host has length 0, the same as an empty one.
  EXPECT_EQ(text.GetTextLength(), 0);
  EXPECT_EQ(text.SetTextValue("first"), noErr);
  EXPECT_EQ(host.Variable("vText")->Text(), "first");
  Handle h = HandleOf("from a handle");
  EXPECT_EQ(text.SetTextValue(h), noErr);
  DisposeHandle(h);  // the caller's handle stays the caller's
  EXPECT_EQ(text.GetTextLength(), 13);
  // This form hands out a handle holding a copy of the text, which the caller disposes of. The
  // next one fills a plain buffer and ends it with a zero byte; it is told no size, so the 32
  // bytes must hold the 13 characters and the terminator.
  Handle out = nullptr;
  EXPECT_EQ(text.GetTextValue(&out), noErr);
  EXPECT_EQ(BytesOf(out), "from a handle");
  DisposeHandle(out);
  char buffer[32];
  EXPECT_EQ(text.GetTextValue(buffer), noErr);
  EXPECT_STREQ(buffer, "from a handle");
  // The block starts with other content to show that reading replaces it and does not append.
  CTextBlock block("old content");
  CTextBlock replacement("a block");
  EXPECT_EQ(text.SetTextValue(&replacement), noErr);
  EXPECT_EQ(text.GetTextValue(&block), noErr);
  EXPECT_EQ(std::string(*block.fText, block.fLength), "a block");
  block.SetLength(0);
  replacement.SetLength(0);

  CFourDBlobVar blob("vBlob");
  EXPECT_EQ(blob.GetBlobSize(), 0);
  // The length is given explicitly because the data begins with a zero byte; built from the bare
  // literal, the string would be empty.
  Handle data = HandleOf(std::string("\x00\x01\x02\x03", 4));
  EXPECT_EQ(blob.SetBlobValue(data), noErr);
  DisposeHandle(data);
  EXPECT_EQ(host.Variable("vBlob")->Bytes(), std::string("\x00\x01\x02\x03", 4));
  EXPECT_EQ(blob.GetBlobSize(), 4);
  Handle copy = nullptr;
  EXPECT_EQ(blob.GetBlobValue(&copy), noErr);
  EXPECT_EQ(BytesOf(copy), std::string("\x00\x01\x02\x03", 4));
  DisposeHandle(copy);
  // A null handle is a valid value here: it empties the blob and answers noErr, where a caller
  // might expect an error.
  EXPECT_EQ(blob.SetBlobValue(nullptr), noErr);
  EXPECT_EQ(blob.GetBlobSize(), 0);
}

TEST_F(NamedVars, Pointers) {
  host.Execute("C_LONGINT(vTarget)");
  CFourDPointerVar p("vPointer");
  // The setter takes the target's name and the host resolves it, so the value read back is the
  // host's own object for that variable.
  EXPECT_EQ(p.SetPointerToVariable("vTarget"), noErr);
  EXPECT_EQ(p.GetPointerValue(), (void*)host.Variable("vTarget"));
  // The name travels as a literal: a quote cannot end it and run code.
  EXPECT_EQ(p.SetPointerToVariable("x\"); HIDE PROCESS(1); C_LONGINT(\""), noErr);
  EXPECT_TRUE(host.IsProcessVisible(1));

  // Interpreted: the value is a handle to the host's description of the target.
  struct Case {
    std::string data;
    bool nil;
  } cases[] = {
      {std::string("\x00\x00\x05\x00\x00\x00\x00\x00", 8), false}, {std::string("\x00\x00\x00\x00\x07\x00\x00\x00", 8), true},
      {std::string("\x01\x00\x00\x00\x00\x03\x00\x00", 8), false}, {std::string("\x01\x00\x09\x00\x00\x00\x00\x00", 8), true},
      {std::string("\x02\x00\x05\x00\x01\x01\x00\x00", 8), true},  {std::string("\x00\x00\x05", 3), true},
  };
  for (const Case& c : cases) {
    Handle data = HandleOf(c.data);
    EXPECT_EQ(p.SetPointerValue(data), noErr);
    EXPECT_EQ(p.IsNil(), c.nil) << (int)c.data[0] << " size " << c.data.size();
    DisposeHandle(data);
  }
  // One byte longer than the part SetNil clears: the first eight bytes become zero and the ninth
  // stays 9. The clearing is done inside the handle that was passed in, not in a copy, so the test
  // sees it in its own data and may dispose of the handle only after the last IsNil.
  Handle data = HandleOf(std::string("\x01\x00\x00\x00\x00\x03\x09\x09\x09", 9));
  p.SetPointerValue(data);
  p.SetNil();
  EXPECT_EQ(BytesOf(data), std::string(8, '\0') + "\x09");
  EXPECT_TRUE(p.IsNil());
  DisposeHandle(data);
  Handle shortData = HandleOf("\x01\x00\x00\x00\x00\x03");  // too short to clear: left alone
  p.SetPointerValue(shortData);
  p.SetNil();
  EXPECT_EQ(BytesOf(shortData), "\x01\x00\x00\x00\x00\x03");
  DisposeHandle(shortData);

  host.SetCompiled(true);  // compiled: the pointer itself
  // In compiled mode there is no description to look into: the stored address alone decides, so
  // SetNil leaves a null pointer and the target itself is not touched.
  int target = 0;
  p.SetPointerValue(&target);
  EXPECT_FALSE(p.IsNil());
  p.SetNil();
  EXPECT_TRUE(p.IsNil());
  EXPECT_EQ(p.GetPointerValue(), nullptr);
  EXPECT_FALSE(CFourDPointerVar("vNumber").IsNil());  // no pointer, no nil
}

TEST_F(NamedVars, ArraysInPlace) {
  CFourDLongArrayVar longs("aLongs");
  // The first access declares the array, with size 0, before the size is asked.
  EXPECT_EQ(longs.GetNumElements(), 0);
  EXPECT_EQ(longs.SetNumElements(3), noErr);
  longs.SetLongElementValue(2, 20);
  // Resizing and storing show up in the host's own variable at once; no separate step sends the
  // array back.
  EXPECT_EQ(host.Variable("aLongs")->Size(), 3);
  EXPECT_EQ(host.Variable("aLongs")->At(2).AsLong(), 20);
  EXPECT_EQ(longs.GetLongElementValue(2), 20);
  // Index 9 is past the three elements. The getter answers 0, which cannot be told from a stored
  // 0, so callers that care have to check the size first.
  EXPECT_EQ(longs.GetLongElementValue(9), 0);
  EXPECT_EQ(longs.SetCurrentIndex(3), noErr);
  EXPECT_EQ(host.Variable("aLongs")->Current(), 3);
  EXPECT_EQ(longs.GetCurrentIndex(), 3);

  CFourDRealArrayVar reals("<>aReals");
  reals.SetNumElements(2);
  reals.SetRealElementValue(1, 0.5);
  EXPECT_EQ(reals.GetRealElementValue(1), 0.5);
  EXPECT_EQ(host.Variable("<>aReals")->At(1).AsReal(), 0.5);

  CFourDTextArrayVar texts("aTexts");
  texts.SetNumElements(2);
  texts.SetTextElementValue(1, "one");
  Handle h = HandleOf("two");
  // As with the scalar text, the element takes a copy, so the handle can be disposed of right
  // after the call.
  texts.SetTextElementValue(2, h);
  DisposeHandle(h);
  EXPECT_EQ(host.Variable("aTexts")->At(1).AsText(), "one");
  EXPECT_EQ(host.Variable("aTexts")->At(2).AsText(), "two");
  EXPECT_EQ(texts.GetTextElementLength(2), 3);
  char buffer[8];
  EXPECT_EQ(texts.GetTextElementValue(1, buffer), noErr);
  EXPECT_STREQ(buffer, "one");
  Handle out = nullptr;
  EXPECT_EQ(texts.GetTextElementValue(2, &out), noErr);
  EXPECT_EQ(BytesOf(out), "two");
  DisposeHandle(out);
  // The variable still holds the address of the handle just disposed of, so the null check proves
  // that the failed call cleared it. Without that, a caller could dispose of the same handle
  // twice.
  EXPECT_NE(texts.GetTextElementValue(5, &out), noErr);
  EXPECT_EQ(out, nullptr);

  CFourDLong2DArrayVar grid("mGrid");
  // Rows come before columns, because the column count is set for one row at a time and row 1 has
  // to exist first. The index pairs below are row, then column.
  EXPECT_EQ(grid.SetNumRows(2), noErr);
  EXPECT_EQ(grid.SetNumColumns(1, 3), noErr);
  EXPECT_EQ(grid.GetNumRows(), 2);
  EXPECT_EQ(grid.GetNumColumns(1), 3);
  grid.SetLongElementValue(1, 3, 13);
  EXPECT_EQ(grid.GetLongElementValue(1, 3), 13);
  EXPECT_EQ(host.Variable("mGrid")->At(1, 3).AsLong(), 13);

  CFourDText2DArrayVar words("mWords");
  words.SetNumRows(1);
  words.SetNumColumns(1, 2);
  words.SetTextElementValue(1, 2, "word");
  EXPECT_EQ(host.Variable("mWords")->At(1, 2).AsText(), "word");
  EXPECT_EQ(words.GetTextElementLength(1, 2), 4);
  EXPECT_EQ(words.GetTextElementValue(1, 2, buffer), noErr);
  EXPECT_STREQ(buffer, "word");

  // Elements of the wrong kind: reads give 0, writes change nothing (a 2-D array is not
  // declared again for its element kind).
  CFourDLong2DArrayVar wrong("mWords");
  // The variable was made as a grid of texts. Both kinds of grid share the array kind 13, so the
  // mismatch cannot be seen from the variable and is caught only at the element.
  EXPECT_EQ(wrong.GetLongElementValue(1, 2), 0);
  wrong.SetLongElementValue(1, 2, 7);
  EXPECT_EQ(host.Variable("mWords")->At(1, 2).AsText(), "word");
  // The same the other way round: the grid of longs keeps its 13.
  CFourDText2DArrayVar wrongText("mGrid");
  wrongText.SetTextElementValue(1, 3, "x");
  EXPECT_EQ(host.Variable("mGrid")->At(1, 3).AsLong(), 13);
}

// ---- hierarchical lists ----

namespace {

// One line of a list as HL_GetListItem reports it. A sublist of 0 means the item has none, and
// Shape looks at the expanded flag only when there is one.
struct CItem {
  long ref;
  std::string text;
  long sublist;
  bool expanded;
};

// Positions run from 1 to the count. The count covers what is visible: items inside a collapsed
// sublist are left out, which is how CollapseAll shows up in Shape. A reference that is no list
// has count 0 and gives an empty vector.
std::vector<CItem> Items(long list) {
  std::vector<CItem> items;
  for (long i = 1; i <= HL_CountListItems(list); ++i) {
    CItem item = {0, "", 0, false};
    Str255 text;
    HL_GetListItem(list, i, &item.ref, text, &item.sublist, &item.expanded);
    item.text = Pascal(text);
    items.push_back(item);
  }
  return items;
}

// Writes a list as one line that can be compared: the parent's reference and ">" before a child,
// "+" after an expanded item and "-" after a collapsed one. "A+ 1>a1 B" is thus an open A with
// reference 1, its child a1, and a plain B. Parents are looked up by item reference, so references
// have to be unique within a list.
std::string Shape(long list) {
  std::string s;
  for (const CItem& item : Items(list)) {
    if (!s.empty()) s += " ";
    long parent = HL_ListItemParent(list, item.ref);
    s += (parent ? std::to_string(parent) + ">" : "") + item.text + (item.sublist ? (item.expanded ? "+" : "-") : "");
  }
  return s;
}

}  // namespace

TEST_F(NamedVars, ListsBuiltAndReadBack) {
  // Must run before the other list calls: it declares the interprocess variables through which the
  // list statements pass their parameters and results.
  HL_Init();
  EXPECT_EQ(HostKind("<>__tl_param_01_long"), tlhost::kLongint);
  EXPECT_EQ(HostKind("<>__tl_param_04_string"), tlhost::kString);
  EXPECT_EQ(HostKind("<>__tl_param_06_bool"), tlhost::kBoolean);
  EXPECT_EQ(HostKind("<>__tl_param_01_string"), tlhost::kNoKind);  // not used by any statement

  long list = HL_NewList();
  ASSERT_NE(list, 0);
  EXPECT_TRUE(HL_IsAList(list));
  EXPECT_FALSE(HL_IsAList(list + 100));
  HL_AppendToList(list, SPascal("Movies"), 1, 0, false);
  HL_AppendToList(list, SPascal("Sounds"), 3, 0, false);
  // The second argument is a reference, not a position: Pictures, with reference 2, goes in front
  // of the item with reference 3. Afterwards references 1, 2 and 3 stand at the positions of the
  // same number.
  HL_InsertListItem(list, 3, SPascal("Pictures"), 2, 0, false);
  EXPECT_EQ(Shape(list), "Movies Pictures Sounds");
  EXPECT_EQ(HL_ListItemPosition(list, 3), 3);

  HL_SetListItemText(list, 2, SPascal("Stills"));
  Str255 text;
  HL_GetListItemText(list, 2, text);
  EXPECT_EQ(Pascal(text), "Stills");
  HL_SetListItemEnterable(list, 2, true);
  bool enterable = false;
  HL_GetListItemEnterable(list, 2, &enterable);
  EXPECT_TRUE(enterable);
  // Preset to values the list does not hold, so the checks fail if the call leaves them alone.
  long styles = -1, icon = -1;
  HL_SetListItemProperties(list, 3, false, 4, 9);
  HL_GetListItemProperties(list, 3, &enterable, &styles, &icon);
  EXPECT_FALSE(enterable);
  EXPECT_EQ(styles, 4);
  EXPECT_EQ(icon, 9);
  EXPECT_EQ(HL_SetListProperties(list, 1, 2, 18), noErr);
  long appearance = 0, lineHeight = 0;
  HL_GetListProperties(list, &appearance, &icon, &lineHeight);
  EXPECT_EQ(appearance, 1);
  EXPECT_EQ(icon, 2);
  EXPECT_EQ(lineHeight, 18);

  // One call selects by position and the next by reference, while the question answers with a
  // position.
  EXPECT_EQ(HL_SelectListItem(list, 3), noErr);
  EXPECT_EQ(HL_SelectedListItem(list), 3);
  EXPECT_EQ(HL_SelectListItemByRef(list, 1), noErr);
  EXPECT_EQ(HL_SelectedListItem(list), 1);
  // Redrawing takes the name of a host variable that holds the list, not the list reference, so
  // one has to exist first. A name with characters that cannot belong to a name is refused with
  // paramErr, and process 1 being still visible shows that the rest of the text was not run.
  host.Declare("hList", tlhost::kLongint).Set(tlhost::CValue::Long(list));
  EXPECT_EQ(HL_RedrawList("hList"), noErr);
  EXPECT_EQ(HL_RedrawList("<>hNone"), -1);  // the statement fails in the host
  EXPECT_EQ(HL_RedrawList("hList);HIDE PROCESS(1"), paramErr);
  EXPECT_TRUE(host.IsProcessVisible(1));

  // A reference that is no list reads as nothing.
  long ref = 99;
  long sublist = 99;
  bool expanded = true;
  // Filled with old content so that an untouched output would be noticed; all four outputs must be
  // reset.
  SetPascal(text, "stale");
  HL_GetListItem(list + 100, 1, &ref, text, &sublist, &expanded);
  EXPECT_EQ(ref, 0);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(sublist, 0);
  EXPECT_FALSE(expanded);
  EXPECT_EQ(HL_CountListItems(list + 100), 0);

  HL_DeleteListItem(list, 2, false);
  EXPECT_EQ(Shape(list), "Movies Sounds");
  HL_ClearList(list, true);
  EXPECT_FALSE(HL_IsAList(list));
}

TEST_F(NamedVars, SiblingsChildrenAndExpansion) {
  HL_Init();
  long list = HL_NewList();
  HL_AppendToList(list, SPascal("A"), 1, 0, false);
  HL_AppendToList(list, SPascal("B"), 2, 0, false);

  // No selection: position 0 changes nothing.
  HL_AddSibling(list, 0, SPascal("X"), 9);
  EXPECT_EQ(Shape(list), "A B");
  HL_AddSibling(list + 100, 1, SPascal("X"), 9);  // not a list

  // Items are addressed by position here and the last argument is the new item's reference. Once
  // A2 is in, B stands at position 3, so the next call adds C behind B, at the end of the list.
  HL_AddSibling(list, 1, SPascal("A2"), 3);  // between two top-level items
  HL_AddSibling(list, 3, SPascal("C"), 4);   // after the last one
  EXPECT_EQ(Shape(list), "A A2 B C");

  // A child of an item without sublist: a new level whose only item is the child.
  HL_AddChild(list, 1, SPascal("a1"), 11);
  EXPECT_EQ(Shape(list), "A+ 1>a1 A2 B C");
  long sublist = Items(list)[0].sublist;
  EXPECT_NE(sublist, 0);
  EXPECT_EQ(HL_CountListItems(sublist), 1);
  HL_AddChild(list, 1, SPascal("a0"), 10);  // becomes the first child
  EXPECT_EQ(Shape(list), "A+ 1>a0 1>a1 A2 B C");
  // Positions count through open sublists: a0 is 2 and a1 is 3. With a05 placed after a0, a1 moves
  // to 4, and adding after it extends the parent's sublist, not the top level.
  HL_AddSibling(list, 2, SPascal("a05"), 12);  // inside the parent, not the last child
  HL_AddSibling(list, 4, SPascal("a2"), 13);   // after the parent's last child
  EXPECT_EQ(Shape(list), "A+ 1>a0 1>a05 1>a1 1>a2 A2 B C");

  // Position 7 is B: A, its four children and A2 come before it. With position 0 the selected item
  // is used, so b1 goes under B.
  HL_SelectListItem(list, 7);  // the selected item, for a position below 1
  HL_AddChild(list, 0, SPascal("b1"), 21);
  EXPECT_EQ(Shape(list), "A+ 1>a0 1>a05 1>a1 1>a2 A2 B+ 2>b1 C");

  HL_CollapseAll(list);
  EXPECT_EQ(Shape(list), "A- A2 B- C");
  // Collapsing hid the children without deleting them; the same sublists come back with the same
  // order and references.
  HL_ExpandAll(list);
  EXPECT_EQ(Shape(list), "A+ 1>a0 1>a05 1>a1 1>a2 A2 B+ 2>b1 C");
}

TEST_F(NamedVars, BackDoorCalls) {
  HL_Init();
  long list = HL_NewList();
  HL_AppendToList(list, SPascal("A"), 1, 0, false);
  // Writes a number as four bytes, highest first: be(5) gives 00 00 00 05. Only the low 32 bits
  // are kept, so a list reference has to fit in them.
  auto be = [](long v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = (char)((unsigned long)v >> (24 - 8 * i));
    return s;
  };
  // The rows run in order on one list, so each expected shape builds on the one before. The data
  // is a command number, the list and, for the two adding commands, the item, a Pascal text and
  // the new reference. The length byte is a literal of its own because "\x05c" would be read as
  // one longer hex number. The cut-short row lacks the closing reference.
  struct Case {
    std::string data;
    const char* shape;
  } cases[] = {
      {be(5) + be(list), "A"},                                     // unknown: nothing
      {be(2) + be(list) + be(1) + "\x05" "child" + be(7), "A+ 1>child"},
      {be(1) + be(list) + be(1) + "\x01" "B" + be(8), "A+ 1>child B"},  // after A, which keeps its state
      {be(4) + be(list), "A- B"},
      {be(3) + be(list), "A+ 1>child B"},
      {be(1) + be(list) + be(1) + "\x03" "C", "A+ 1>child B"},     // cut short: nothing
      {"", "A+ 1>child B"},
  };
  for (const Case& c : cases) {
    Handle data = HandleOf(c.data);
    HL_BackDoorCall(data);
    EXPECT_EQ(BytesOf(data), c.data);  // the caller's handle is left as it was
    DisposeHandle(data);
    EXPECT_EQ(Shape(list), c.shape) << c.shape;
  }
  // A null handle must be accepted and do nothing; passing means returning at all.
  HL_BackDoorCall(nullptr);
}
