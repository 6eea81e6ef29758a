// Dialogs on host forms, against the host stand-in: the dialog base class through a scripted
// modal loop, the form's variables and arrays, and the blocks of the dialog wrappers.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "FourD.h"
#include "FourDDialog.h"
#include "FrameworkFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Resources.h"
#include "SXDialog.h"
#include "ValueBlock.h"

namespace {

// The framework bound to the host stand-in, with the test forms as the plug-in's resource file.
class Forms : public tltest::CFrameworkTest {
 protected:
  // The base fixture's SetUp runs before the test forms become the plug-in's resource file.
  // OpenAndEventLoop relies on this file when it checks which resource file is current at
  // creation.
  void SetUp() override {
    tltest::CFrameworkTest::SetUp();
    UsePluginResFile(TL_TEST_FORMS);
  }
};

// Records the order of its operations as the host sees them.
class CTracedDialog : public SXDialog {
 public:
  // Passes the fixed form name and the styles number on to SXDialog. The host is kept by
  // reference, so it must outlive the dialog; the tests meet this by building dialogs as locals on
  // the fixture's host.
  CTracedDialog(tlhost::CHost& host, short styles) : SXDialog("TL_Test_Form", styles), fHost(host) {}
  // Leaves "pre(late) " when the host already has an open dialog at the time of the hook, so a
  // plain "pre " proves that the hook ran before the host's dialog was created. This holds only if
  // no other dialog is open, so a test that checks the trace has to close its earlier dialogs
  // first.
  void PreLoadData() override { fTrace += tlhost::Forms(fHost).CountOpen() ? "pre(late) " : "pre "; }
  // Leaves "post " only if the host's newest dialog is the one stored in fDialog. The trace thus
  // proves that the dialog existed and that the base class had already stored it when the hook
  // ran.
  void PostLoadData() override {
    tlhost::CHostDialog* d = tlhost::Forms(fHost).Last();
    fTrace += d && d == (void*)fDialog ? "post " : "post(none) ";
  }
  // Logs the hit, then may veto the end of the loop: with fKeepOpenOnce set and *done true, it
  // resets both. The loop then has to ask the host again, and the next finishing step goes through
  // because the flag is spent.
  void HandleItemHit(char* object, bool* done, bool*) override {
    fTrace += std::string("hit:") + object + " ";
    if (fKeepOpenOnce && *done) {
      fKeepOpenOnce = false;
      *done = false;
    }
  }
  // The filter value is an unsigned char, which std::to_string promotes to int, so a value of 3 is
  // logged as the digit 3 and not as a control character.
  void EventFilter(EventRecord* event, char* object, unsigned char a, unsigned char) override {
    fTrace += "filter:" + std::string(object) + ":" + std::to_string(event->what) + ":" + std::to_string(a) + " ";
  }
  // In the expected traces "unload " ends the confirmed rows and is absent from the cancelled
  // ones, so this entry shows whether the dialog's data was taken over.
  void UnloadData() override { fTrace += "unload "; }

  tlhost::CHost& fHost;
  std::string fTrace;
  bool fKeepOpenOnce = false;
};

// Copies by the length byte p[0] from p + 1 on, so the Pascal string needs no terminating zero and
// may contain zero bytes.
std::string Pascal(const unsigned char* p) { return std::string((const char*)p + 1, p[0]); }

}  // namespace

// Each row scripts the host's answers to the modal loop and states the order of hooks they must
// cause. In the first row the vName step has done false, event kind 1 and filter value 3, giving
// "filter:vName:1:3 hit:vName "; the loop goes on, and the bOK step with done true gives
// "filter:bOK:0:0 hit:bOK unload " and a true result.
TEST_F(Forms, OpenAndEventLoop) {
  struct Row {
    const char* what;
    std::vector<tlhost::CDialogStep> steps;
    bool keepOpenOnce;
    bool confirmed;
    std::string trace;  // after "pre post "
  } rows[] = {
      {"typed, then OK", {{"vName", false, false, {1, 0, 0, {0, 0}, 0}, {3, 0}, {}}, {"bOK", true, false, {}, {}, {}}},
       false, true, "filter:vName:1:3 hit:vName filter:bOK:0:0 hit:bOK unload "},
      {"cancelled", {{"bCancel", true, true, {}, {}, {}}}, false, false, "filter:bCancel:0:0 hit:bCancel "},
      {"nobody answers: cancelled", {}, false, false, "filter::0:0 hit: "},
      {"kept open once", {{"bOK", true, false, {}, {}, {}}, {"bOK", true, false, {}, {}, {}}}, true, true,
       "filter:bOK:0:0 hit:bOK filter:bOK:0:0 hit:bOK unload "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Steps left over from an earlier row would be answered first and spoil this row's trace, so
    // the queue is emptied before it is filled.
    forms().ClearSteps();
    for (const tlhost::CDialogStep& step : row.steps) forms().QueueStep(step);
    CTracedDialog dialog(host, 200);
    dialog.fKeepOpenOnce = row.keepOpenOnce;
    ASSERT_NE(dialog.Dialog(), nullptr);  // the context
    Rect where = {50, 50, 250, 350};
    // The null title makes the form's name the title, as checked below. The short 1 and the long 5
    // at creation are supplied by Open itself, since the caller gives only the rectangle, the
    // title and the flag.
    ASSERT_TRUE(dialog.Open(&where, (const char*)nullptr, true));
    tlhost::CHostDialog* d = forms().Last();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->form, "TL_Test_Form");
    EXPECT_EQ(d->title, "TL_Test_Form");
    EXPECT_EQ(d->creationShort, 1);
    EXPECT_EQ(d->creationLong, 5);
    EXPECT_TRUE(d->creationFlag);
    EXPECT_EQ(d->rect.right, 350);
    EXPECT_EQ(d->resFile, PluginResFile()) << "the plug-in's resource file is current at creation";
    EXPECT_EQ(d->userData, (void*)&dialog);
    EXPECT_EQ(d->window, (void*)dialog.Window());
    EXPECT_EQ(dialog.GetProcess(), 1);
    EXPECT_EQ(dialog.Flag1(), 7);
    EXPECT_EQ(dialog.Flag2(), -2);
    EXPECT_EQ(d->pages, 2);
    EXPECT_EQ(dialog.EventLoop(), row.confirmed);
    // The trace covers the whole life of the dialog so far: the two load hooks from Open, then
    // what EventLoop added. It is compared before Close, so "unload " must come from the loop and
    // not from closing.
    EXPECT_EQ(dialog.fTrace, "pre post " + row.trace);
    // Closing here also prepares the next row, whose PreLoadData would log "pre(late) " if this
    // dialog were still open. The host's record d stays readable after Close, which lets the
    // closed flag be checked.
    dialog.Close();
    EXPECT_TRUE(d->closed);
    EXPECT_EQ(dialog.Dialog(), nullptr);
    EXPECT_EQ(forms().CountOpen(), 0);
  }
}

// The same form is opened twice, first with styles 200 and then with 0. With 200 the first font
// goes from 3 at size 12 to 21 at size 14, and the styles 1 and 7 become -1; 4 at 9 and 20 at 10
// keep font and size. The order matters: the second opening must still show the stored values,
// which proves that the patch never reached the resource.
TEST_F(Forms, FontsArePatchedInTheLoadedFormOnly) {
  using Fonts = std::vector<std::pair<short, short>>;  // (font, size) of each FONT atom
  auto fontsOf = [](tlhost::CHostDialog* d) {
    Fonts f;
    std::vector<short> styles;
    // The comma operator makes both push_back calls part of the loop body, so fonts and styles
    // stay parallel, one entry in each per font.
    for (const tlhost::CFormFont& font : d->fonts) f.push_back({font.font, font.size}), styles.push_back(font.style);
    return std::make_pair(f, styles);
  };
  {
    SXDialog patched("TL_Test_Form", 200);
    ASSERT_TRUE(patched.Open(nullptr, (const char*)"Patched", false));
    auto [fonts, styles] = fontsOf(forms().Last());
    EXPECT_EQ(fonts, (Fonts{{21, 14}, {4, 9}, {20, 10}}));
    EXPECT_EQ(styles, (std::vector<short>{-1, -1, -1}));
    EXPECT_EQ(forms().Last()->title, "Patched");
    EXPECT_EQ(forms().Last()->rect.bottom, 0) << "no rectangle: a zeroed one";
  }
  SXDialog stored("TL_Test_Form", 0);
  ASSERT_TRUE(stored.Open(nullptr, (const char*)nullptr, false));
  auto [fonts, styles] = fontsOf(forms().Last());
  EXPECT_EQ(fonts, (Fonts{{3, 12}, {4, 9}, {20, 10}}));
  EXPECT_EQ(styles, (std::vector<short>{1, -1, 7}));
}

// Two ways for the loop to end without an answer. A form that can't be found makes Open fail and
// leaves Dialog() null, and EventLoop must then return false without a single modal call to the
// host.
TEST_F(Forms, LoopWithoutADialog) {
  SXDialog missing("TL_No_Form", 200);
  EXPECT_EQ(missing.FormResource(), nullptr);
  EXPECT_FALSE(missing.Open(nullptr, (const char*)nullptr, false));
  EXPECT_EQ(missing.Dialog(), nullptr);
  EXPECT_FALSE(missing.EventLoop());
  EXPECT_EQ(host.CountCalls(kFDSel_DlgModal), 0);

  // A modal loop the host fails ends (as cancelled) instead of asking again forever.
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  host.InjectError(kFDSel_DlgModal, -1, tlhost::kInsteadOfService);
  EXPECT_FALSE(dialog.EventLoop());
  EXPECT_EQ(host.CountCalls(kFDSel_DlgModal), 1);
}

TEST_F(Forms, VariablesRoundTrip) {
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  FourDDialog* d = dialog.Dialog();
  tlhost::CHostDialog* hd = forms().Last();

  EXPECT_EQ(d->SetLongVar("vCount", -42), noErr);
  EXPECT_EQ(d->GetLongVar("vCount"), -42);
  EXPECT_EQ(d->SetNativeRealVar("vReal", 2.5e-3), noErr);
  // Reads the value on the host's side too, so that a setter and a getter wrong in the same way
  // could not pass the round trip.
  EXPECT_DOUBLE_EQ(hd->Variable("vReal")->Real(), 2.5e-3);
  EXPECT_DOUBLE_EQ(d->GetNativeRealVar("vReal"), 2.5e-3);
  EXPECT_EQ(d->SetStringVar("vString", "%d items", 3), noErr);
  Str255 s;
  d->GetStringVar("vString", s);
  EXPECT_EQ(Pascal(s), "3 items");
  EXPECT_EQ(d->SetTextVar("vName", "http://example.org/a.mov"), noErr);
  // GetTextVar returns a handle that the caller owns and must dispose. Its length comes from
  // GetHandleSize, not from a terminator.
  Handle text = d->GetTextVar("vName");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(*text, (size_t)GetHandleSize(text)), "http://example.org/a.mov");
  DisposeHandle(text);
  DateBlock date = {19, 12, 2026}, back = {0, 0, 0};
  EXPECT_EQ(d->SetDateVar("vDate", &date), noErr);
  EXPECT_EQ(d->GetDateVar("vDate", &back), noErr);
  EXPECT_EQ(back.fYear, 2026);
  EXPECT_EQ(d->SetBooleanVar("vFlag", true), noErr);
  EXPECT_TRUE(d->GetBooleanVar("vFlag"));
  EXPECT_FALSE(d->GetBooleanVar("vNever"));
  EXPECT_EQ(d->GetLongVar("vNever"), 0);

  // The rectangle starts with ones, so the 80 in right can only have been written by GetRect.
  Rect r = {1, 1, 1, 1};
  d->GetRect("bOK", &r);
  EXPECT_EQ(r.right, 80);
  d->GotoPage(2);
  EXPECT_EQ(d->CurrentPage(), 2);
}

// FindInArray goes through the elements from 0 up to and including the array size, stops at the
// first match and answers its index, or -1 if there is none. The rows check both the answer and
// which elements were read on the way.
TEST_F(Forms, FindInArrayReadsElementsZeroToSize) {
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  FourDDialog* d = dialog.Dialog();
  d->NewArrayLong("aLong");
  d->NewArrayReal("aReal");
  d->NewArrayString("aString");
  d->NewArrayText("aText");
  const long longs[] = {99, 10, 20, 30};
  const char* strings[] = {"zero", "one", "", "three"};
  // Setting elements 0 to 3 gives an array of size 3, as element 0 is not counted. The reals are
  // the longs divided by 4: 24.75, 2.5, 5 and 7.5. These are exact in binary, so the search for
  // 7.5 can compare for equality and hits element 3.
  for (long i = 0; i <= 3; i++) {
    d->SetArrayElement("aLong", i, longs[i]);
    d->SetArrayElement("aReal", i, longs[i] / 4.0);
    Str255 p;
    p[0] = (unsigned char)strlen(strings[i]);
    memcpy(p + 1, strings[i], p[0]);
    d->SetArrayElement("aString", i, (ConstStr255Param)p);
    d->SetArrayElement("aText", i, strings[i]);
  }
  EXPECT_EQ(d->GetArraySize("aLong"), 3);
  // Builds a Pascal string in the caller's buffer and returns that buffer. The rows share one
  // buffer, which is safe to reuse because each lambda fills it only when it is called.
  auto pascal = [](const char* text, Str255 out) {
    out[0] = (unsigned char)strlen(text);
    memcpy(out + 1, text, out[0]);
    return (ConstStr255Param)out;
  };
  Str255 work;
  // Counted before the two search handles are made and compared after they are disposed, so any
  // difference at the end comes from handles left behind by the searches.
  const long liveBefore = TLMem_LiveHandles();
  Handle three = NewHandle(5);
  memcpy(*three, "three", 5);
  Handle thre = NewHandle(4);
  memcpy(*thre, "thre", 4);
  struct Row {
    const char* what;
    short getSelector;
    std::function<long()> find;
    long expected;
  } rows[] = {
      {"long in element 0", kFDSel_DlgGetArrayLong, [&] { return d->FindInArray("aLong", 99L); }, 0},
      {"long in the last element", kFDSel_DlgGetArrayLong, [&] { return d->FindInArray("aLong", 30L); }, 3},
      {"long absent", kFDSel_DlgGetArrayLong, [&] { return d->FindInArray("aLong", 5L); }, -1},
      {"real", kFDSel_DlgGetArrayReal, [&] { return d->FindInArray("aReal", 7.5); }, 3},
      {"real absent", kFDSel_DlgGetArrayReal, [&] { return d->FindInArray("aReal", 1.0); }, -1},
      {"string in element 0", kFDSel_DlgGetArrayString, [&] { return d->FindInArray("aString", pascal("zero", work)); }, 0},
      {"string, length counts", kFDSel_DlgGetArrayString, [&] { return d->FindInArray("aString", pascal("thre", work)); }, -1},
      {"text", kFDSel_DlgGetArrayText, [&] { return d->FindInArray("aText", three); }, 3},
      {"text, size counts", kFDSel_DlgGetArrayText, [&] { return d->FindInArray("aText", thre); }, -1},
      {"null text: the first empty element", kFDSel_DlgGetArrayText, [&] { return d->FindInArray("aText", (Handle) nullptr); }, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Clearing the log per row leaves only this search's reads in it.
    host.ClearLog();
    EXPECT_EQ(row.find(), row.expected);
    std::vector<long> elements;
    // Each logged read carries its element index at +276. A hit at 3 must give 0, 1, 2, 3 and a
    // hit at 0 just 0, while a miss must also read up to element 3, the last one.
    for (const tlhost::CCallRecord& call : host.Log())
      if (call.selector == row.getSelector) elements.push_back(call.InI32(276));
    std::vector<long> expected;
    for (long i = 0; i <= (row.expected < 0 ? 3 : row.expected); i++) expected.push_back(i);
    EXPECT_EQ(elements, expected);
  }
  DisposeHandle(three);
  DisposeHandle(thre);
  EXPECT_EQ(TLMem_LiveHandles(), liveBefore) << "the element handles read are disposed";
}

TEST_F(Forms, LongCStringsGoAsTexts) {
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  FourDDialog* d = dialog.Dialog();
  d->NewArrayText("aText");
  d->SetArrayElement("aText", 1, "x");  // the host's element exists before the handles are counted
  // The limit is the 255 characters that a Pascal string's length byte can count. At 255 the value
  // goes out through the string selector; at 256 it goes through the text selector in a temporary
  // handle. Either way the host must hold the full text.
  for (size_t length : {255u, 256u, 1000u}) {
    SCOPED_TRACE(length);
    const std::string value(length, 'u');
    host.ClearLog();
    const long liveBefore = TLMem_LiveHandles();
    EXPECT_EQ(d->SetArrayElement("aText", 1, value.c_str()), noErr);
    EXPECT_EQ(TLMem_LiveHandles(), liveBefore) << "the temporary handle is disposed";
    EXPECT_EQ(host.CountCalls(kFDSel_DlgSetArrayString), length <= 255 ? 1 : 0);
    EXPECT_EQ(host.CountCalls(kFDSel_DlgSetArrayText), length <= 255 ? 0 : 1);
    EXPECT_EQ(forms().Last()->Variable("aText")->At(1).AsText(), value);
    // The buffer takes 255 characters and a terminator. Reading the 1000-character element back
    // must therefore cut it to 255 and still answer noErr.
    char back[256];
    EXPECT_EQ(d->GetArrayElement("aText", 1, back), noErr);
    EXPECT_EQ(strlen(back), 255u);
  }
}

TEST_F(Forms, BlocksOfTheDialogWrappers) {
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  FourDDialog* d = dialog.Dialog();
  const tlhost::CCallRecord* create = host.LastCall(kFDSel_DlgCreate);
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->InI32(304), 0x36353635);
  // Since Open was given no title, the form's name is expected twice: as the title, a Pascal
  // string at +310, and as the form name, a C string at +10.
  EXPECT_EQ(create->InPStr(310), "TL_Test_Form");
  EXPECT_EQ(std::string((const char*)create->in.data() + 10), "TL_Test_Form");

  // Names and titles longer than the 81 characters of the field at +310 are cut there.
  const std::string longName(100, 'n');
  d->SetLongVar(longName.c_str(), 1);
  const tlhost::CCallRecord* set = host.LastCall(kFDSel_DlgSetLongVar);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(std::string((const char*)set->in.data() + 310), std::string(81, 'n'));
  // The block holds the dialog in a 32-bit field, so only the low 32 bits of the pointer are
  // compared.
  EXPECT_EQ(set->InI32(272), (int32_t)(uintptr_t)d);
  Str255 title;
  title[0] = 200;
  memset(title + 1, 't', 200);
  // \x0c is the length byte, 12, of "TL_Test_Form" written as a Pascal string. The title has 200
  // characters, of which 81 must arrive.
  FourDDialog* untitled =
      FourD::CreateFourDDialog((ConstStr255Param) "\x0cTL_Test_Form", title, 1, 5, false, nullptr, nullptr);
  ASSERT_NE(untitled, nullptr);
  untitled->Close();
  EXPECT_EQ(host.LastCall(kFDSel_DlgCreate)->InPStr(310).size(), 81u);
  EXPECT_EQ(host.LastCall(kFDSel_DlgCreate)->InI16(392), 0);

  d->SetNumVarMinMax("vCount", -1.5, 9.25);
  EXPECT_EQ(host.LastCall(kFDSel_DlgSetNumVarMax)->InI32(276), 1);
  tlhost::CFormObject* count = forms().Find(d)->Object("vCount");
  EXPECT_EQ(count->minimum, -1.5);
  EXPECT_EQ(count->maximum, 9.25);
  short table = 7, field = 7;
  // The error is meant for one call only. The first call thus answers -1, with null outputs
  // accepted, and the second succeeds and overwrites the 7 in table with 0.
  host.InjectError(kFDSel_DlgGetTableFieldFromHList, -1, tlhost::kAfterService, 1);
  EXPECT_EQ(d->GetTableFieldFromHList("aList", nullptr, nullptr, true), -1);
  EXPECT_EQ(host.LastCall(kFDSel_DlgGetTableFieldFromHList)->InI32(284), 911);
  EXPECT_EQ(d->GetTableFieldFromHList("aList", &table, &field, false), noErr);
  EXPECT_EQ(table, 0);
  AllowHostProblems();
}

// The dialog filter gives the object's name to the dialog cut to 126 characters.
TEST_F(Forms, FilterCutsTheObjectName) {
  // The lengths lie at the limit, one past it and far past it: 126 arrives whole, while 127 and
  // 200 both arrive as 126 characters.
  for (size_t length : {126u, 127u, 200u}) {
    SCOPED_TRACE(length);
    forms().ClearSteps();
    tlhost::CDialogStep step;
    step.object = std::string(length, 'o');
    step.done = step.cancelled = true;
    forms().QueueStep(step);
    CTracedDialog dialog(host, 0);
    ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
    EXPECT_FALSE(dialog.EventLoop());
    // Cuts the trace after the filter entry. "pre post " takes positions 0 to 8, so a search from
    // 12 starts inside "filter:" and finds the space that ends this entry, leaving out the hit
    // that follows.
    EXPECT_EQ(dialog.fTrace.substr(0, dialog.fTrace.find(' ', 12)),
              "pre post filter:" + std::string(126, 'o') + ":0:0");
  }
}

// The array loaders of the plug-in's resources: numbers and texts of a string list, and the
// value-text pairs of a 'TLPL' list whose texts may name items of string lists.
TEST_F(Forms, ArraysLoadedFromResources) {
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  FourDDialog* d = dialog.Dialog();
  tlhost::CHostDialog* hd = forms().Last();
  // Joins elements 1 to the size with commas and leaves out element 0. A variable that doesn't
  // exist gives "none", which keeps it apart from an array that exists but has no elements.
  auto contents = [&](const char* name) {
    std::string s;
    tlhost::CVar* v = hd->Variable(name);
    if (!v) return std::string("none");
    for (long i = 1; i <= v->Size(); i++) s += (i > 1 ? "," : "") + v->At(i).AsText();
    return s;
  };
  d->LoadLongArrayFromResource("aNumbers", 300);
  d->LoadStringArrayFromResource("aTexts", 300);
  d->LoadLongAndStringArraysFromTLPLResource("aValues", "aLabels", 300);
  d->LoadLongAndStringArraysFromTLPLResource("", "aOnlyLabels", 300);
  d->LoadStringArrayFromResource("aMissing", 301);
  // Lists 1 to 3 are the same strings as in aTexts below, read as numbers: "x" has no digits and
  // becomes 0.
  EXPECT_EQ(contents("aNumbers"), "12,-7,0");
  EXPECT_EQ(contents("aTexts"), "12,-7,x");
  EXPECT_EQ(contents("aValues"), "5,-9");
  EXPECT_EQ(contents("aLabels"), "five,x");
  EXPECT_EQ(contents("aOnlyLabels"), "five,x");
  EXPECT_EQ(contents("aMissing"), "") << "made, and left empty";
}

// Each wrapper sends its selector with the dialog at +272, the name at +310 and its values where
// the host reads them.
TEST_F(Forms, WrappersSendTheirSelectorsAndFields) {
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  FourDDialog* d = dialog.Dialog();
  struct Field {
    size_t offset;
    int width;  // 1, 2 or 4 bytes
    long value;
  };
  Handle text = NewHandle(3);
  memcpy(*text, "abc", 3);
  // The rows run in order on one dialog, so the rows that make aL and aT must stay ahead of those
  // that use them. Some wrappers share a selector and differ in a field: Cancel and Validate both
  // send -425 with 1 or 0 at +276, and the variable and object titles both send 340 with 1 or 0 at
  // +8.
  struct Row {
    const char* what;
    long selector;
    std::function<void()> call;
    const char* name;  // expected at +310; null: not checked
    std::vector<Field> fields;
  } rows[] = {
      {"go to page", 233, [&] { d->GotoPage(2); }, nullptr, {{276, 4, 2}}},
      {"current page", 234, [&] { d->CurrentPage(); }, nullptr, {}},
      {"go to variable", -416, [&] { d->GotoVariable("vCount"); }, "vCount", {}},
      {"begin updates", 226, [&] { d->BeginUpdateVars(); }, nullptr, {}},
      {"end updates", 227, [&] { d->EndUpdateVars(); }, nullptr, {}},
      {"last object", -405, [&] { char o[256]; d->GetLastObject(o); }, nullptr, {}},
      {"set long", 208, [&] { d->SetLongVar("vCount", -5); }, "vCount", {{304, 4, -5}}},
      {"get long", -207, [&] { d->GetLongVar("vCount"); }, "vCount", {}},
      {"set time", 338, [&] { d->SetTimeVar("vTime", 3600); }, "vTime", {{304, 4, 3600}}},
      {"get time", 339, [&] { d->GetTimeVar("vTime"); }, "vTime", {}},
      {"redraw", 244, [&] { d->Redraw("vCount"); }, "vCount", {}},
      {"three-state box", 260, [&] { d->SetThreeStateCheckBox("vFlag", true); }, "vFlag", {{276, 4, 1}}},
      {"object visible", 337, [&] { d->SetObjVisible("bOK", true); }, "bOK", {{276, 4, 1}}},
      {"variable hidden", 232, [&] { d->SetVarVisible("vName", false); }, "vName", {{276, 4, 0}}},
      {"variable enabled", 204, [&] { d->SetVarEnabled("vName", true); }, "vName", {{8, 1, 1}}},
      {"not editable", 251, [&] { d->SetEditable("vName", false); }, "vName", {{8, 1, 0}}},
      {"variable title", 340, [&] { d->SetVarTitle("vName", "Name"); }, "vName", {{8, 1, 1}}},
      {"object title", 340, [&] { d->SetObjTitle("bOK", "Open"); }, "bOK", {{8, 1, 0}}},
      {"update title", 341, [&] { d->UpdateObjTitle("bOK"); }, "bOK", {}},
      {"long array", 239, [&] { d->NewArrayLong("aL"); }, "aL", {}},
      {"real array", 327, [&] { d->NewArrayReal("aR"); }, "aR", {}},
      {"string array", 228, [&] { d->NewArrayString("aS"); }, "aS", {}},
      {"text array", 331, [&] { d->NewArrayText("aT"); }, "aT", {}},
      {"picture array", 245, [&] { d->NewArrayPicture("aP"); }, "aP", {}},
      {"array size", 242, [&] { d->GetArraySize("aL"); }, "aL", {}},
      {"set long element", 240, [&] { d->SetArrayElement("aL", 2, 77L); }, "aL", {{276, 4, 2}, {280, 4, 77}}},
      {"get long element", 219, [&] { long v; d->GetArrayElement("aL", 2, &v); }, "aL", {{276, 4, 2}}},
      {"set text element", 332, [&] { d->SetArrayElement("aT", 1, text); }, "aT", {{276, 4, 1}}},
      {"delete elements", 243, [&] { d->DeleteArrayElements("aL", 1, 2); }, "aL", {{276, 4, 1}, {280, 4, 2}}},
      {"table names", 224, [&] { d->LoadTextArrayFromTableNames("aT", true); }, "aT", {{284, 4, 911}}},
      {"field names", 225, [&] { d->LoadTextArrayFromFieldNames("aT", 3, false); }, "aT", {{0, 2, 3}, {284, 4, 0}}},
      {"strings of a list", 223, [&] { d->LoadTextArrayFromResource("aT", 300); }, "aT",
       {{276, 4, 'STR#'}, {280, 4, 300}}},
      {"hierarchical list", -235, [&] { d->NewTableFieldHList("aList", 4, true, true, true, false, true); }, "aList",
       {{0, 2, 4}, {2, 2, 1}, {8, 1, 1}, {9, 1, 0}, {276, 4, 0}, {280, 4, 1}, {284, 4, 911}}},
      {"list without options", -235, [&] { d->NewTableFieldHList("aList", 4, false, false, false, true, false); },
       "aList", {{2, 2, 0}, {8, 1, 0}, {9, 1, 1}, {280, 4, 0}, {284, 4, 0}}},
      {"field in the list", -263, [&] { d->SetTableFieldInHList("aList", 4, 6, true); }, "aList",
       {{0, 2, 4}, {2, 2, 6}, {284, 4, 911}}},
      {"clear the list", -236, [&] { d->ClearHList("aList"); }, "aList", {}},
      {"cancel", -425, [&] { d->Cancel(); }, nullptr, {{276, 4, 1}}},
      {"validate", -425, [&] { d->Validate(); }, nullptr, {{276, 4, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    host.ClearLog();
    row.call();
    // Looks up the last call of this selector, not the last call of all, so a wrapper may make
    // other host calls as well. The log was cleared before the call, so an earlier row can't
    // supply the match.
    const tlhost::CCallRecord* call = host.LastCall(row.selector);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->InI32(272), (int32_t)(uintptr_t)d);
    if (row.name) {
      EXPECT_EQ(std::string((const char*)call->in.data() + 310), row.name);
    }
    for (const Field& f : row.fields) {
      // Reads the field at its declared width. A 1-byte field read as 4 bytes would take in its
      // neighbours, such as the separate flags at +8 and +9 of the hierarchical list.
      const long got = f.width == 1 ? call->InU8(f.offset) : f.width == 2 ? call->InI16(f.offset) : call->InI32(f.offset);
      EXPECT_EQ(got, f.value) << "at +" << f.offset;
    }
  }
  // SetArrayElement leaves the text handle with its caller, so the test disposes it once the rows
  // are done.
  DisposeHandle(text);
  AllowHostProblems();
}

// Errors of the host come back from the wrappers that answer one, and leave their outputs alone.
TEST_F(Forms, WrappersAnswerTheHostsErrors) {
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  FourDDialog* d = dialog.Dialog();
  d->NewArrayString("aS");
  d->NewArrayPicture("aP");
  // Each row makes one wrapper call whose host service is set to fail with -108, and that number
  // must come back unchanged. In the Pascal literal the length "\x03" stands apart from "abc"
  // because a, b and c are hex digits and would otherwise be read as part of the escape.
  struct Row {
    const char* what;
    long selector;
    std::function<long()> call;
    // The text setters hand their new handle to the host, which takes it in every case: the
    // error comes after the service, else the handle would be nobody's.
    tlhost::EInject mode = tlhost::kInsteadOfService;
  } rows[] = {
      {"string element", kFDSel_DlgGetArrayString,
       [&] {
         // Preset to the Pascal string "old", so the check after the failed read shows that the
         // output was not touched.
         Str255 v = {3, 'o', 'l', 'd'};
         const long err = d->GetArrayElement("aS", 1, v);
         EXPECT_EQ(Pascal(v), "old");
         return err;
       }},
      {"picture element", kFDSel_DlgSetArrayPicture, [&] { return d->SetArrayElement("aP", 1, (PicHandle) nullptr); }},
      {"text from a string", kFDSel_DlgSetTextVar,
       [&] { return d->SetTextVar("vName", (ConstStr255Param) "\x03" "abc"); }, tlhost::kAfterService},
      {"text from C text", kFDSel_DlgSetTextVar, [&] { return d->SetTextVar("vName", "abc"); }, tlhost::kAfterService},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The final 1 limits the error to a single call, so it can't carry over into the next row.
    host.InjectError(row.selector, -108, row.mode, 1);
    EXPECT_EQ(row.call(), -108);
  }
  // A modal loop the host refuses clears the object name.
  host.InjectError(kFDSel_DlgModal, -1, tlhost::kInsteadOfService, 1);
  char object[256] = "old";
  bool done = false, cancelled = false;
  d->ModalDialog(nullptr, object, &done, &cancelled);
  EXPECT_STREQ(object, "");
  AllowHostProblems();
}

// Titles from the plug-in's string lists.
TEST_F(Forms, TitlesFromStringLists) {
  SXDialog dialog("TL_Test_Form", 0);
  ASSERT_TRUE(dialog.Open(nullptr, (const char*)nullptr, false));
  FourDDialog* d = dialog.Dialog();
  host.ClearLog();
  d->SetVarTitle("vName", 300, 3);
  EXPECT_EQ(host.LastCall(340)->InPStr(10), "x");
  d->SetObjTitle("bOK", 300, 1);
  EXPECT_EQ(host.LastCall(340)->InPStr(10), "12");
  d->SetStringVar("vName", 300, 2);
  EXPECT_EQ(host.LastCall(212)->InPStr(10), "-7");
  AllowHostProblems();
}
