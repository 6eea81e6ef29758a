// Plug-in areas as 4D drives them: the host stand-in sends its area events to an area entry
// (slot 1) linked into this test, whose binding hands them to a test area manager; the areas
// record what the framework asks of them. Dialog area objects get their events through the
// handler the framework sets.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "CommandTable.h"
#include "FourD.h"
#include "FourDDialog.h"
#include "FrameworkFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "QuickDraw.h"
#include "Files.h"
#include "Resources.h"
#include "TLCalls.h"
#include "Windows.h"
#include "XArea.h"
#include "XAreaManager.h"

namespace {

// Shared by the areas, the manager and the tests. SetUp empties it, and tests clear it again just
// before the step they check. Trace() then joins the rest into one string, so a comparison proves
// the order and the number of calls, and a call that should not happen shows up as an extra word.
std::vector<std::string> gTrace;  // what the areas did, in order
// Raised by the CRecordingArea constructor and lowered by its destructor, so an area that is never
// deleted leaves it above zero, which TearDown checks once the manager is gone. Plain CXArea
// objects made through fPlain are not counted.
int gLiveAreas = 0;

// An area that writes one word per operation to gTrace and answers from its public flags, which a
// test sets before sending an event. Four overrides also run the base class (InitArea,
// InitAreaPort, DoIdle and DoDraw), because the tests look at the state or the calls those
// produce; the others replace the base behaviour.
class CRecordingArea : public CXArea {
 public:
  CRecordingArea() { ++gLiveAreas; }
  ~CRecordingArea() override {
    --gLiveAreas;
    gTrace.push_back("deleted");
  }
  void InitArea(AreaParams* params) override {
    CXArea::InitArea(params);
    gTrace.push_back("init");
  }
  void InitAreaPort(GrafPtr port, Rect* rect) override {
    CXArea::InitAreaPort(port, rect);
    gTrace.push_back("port");
  }
  void CloseArea() override { gTrace.push_back("close"); }
  // Logs the record number the area holds at the moment of the call, so a trace such as "load 1"
  // proves that the number was updated before the load was requested.
  void LoadDataFromField() override { gTrace.push_back("load " + std::to_string(fLastRecordNum)); }
  void DoIdle() override {
    // Logged before the base call: the base idle may itself draw, and the trace then reads "idle
    // draw" in that order.
    gTrace.push_back("idle");
    CXArea::DoIdle();
  }
  bool DoMouseDown(EventRecord* event) override {
    // The double-click answer is kept in a field because the event's answer does not carry it; the
    // double-click test reads it after each click.
    fDoubleClick = IsDoubleClick(event);
    // "Handled" is separate from the return value: the table in EventAnswers expects 301 whenever
    // this flag is set, whether or not the click is accepted.
    fEventHandled = fSetHandled;
    gTrace.push_back("down");
    // Sends a close for this very area while its click is still being dispatched. The return below
    // still reads fAccept from this object, so the manager must put off the deletion until the
    // outer event has ended.
    if (fCloseInside && fManager) {
      EventRecord close = {};
      close.what = kAreaClose;
      fManager->DispatchEvent(&close, &fAreaRect, fParams.name, fCell);
    }
    return fAccept;
  }
  bool DoKeyEvent(EventRecord*) override {
    fEventHandled = fSetHandled;
    gTrace.push_back("key");
    return fAccept;
  }
  void DoSwitchPageIn() override { gTrace.push_back("in"); }
  void DoSwitchPageOut() override { gTrace.push_back("out"); }
  void DoSelect() override { gTrace.push_back("select"); }
  void DoDeSelect() override { gTrace.push_back("deselect"); }
  void DoDraw() override {
    gTrace.push_back("draw");
    CXArea::DoDraw();
  }
  void DoPrint() override { gTrace.push_back("print"); }
  bool DoScrollWheelEvent(Point where, long delta, UInt16 modifiers) override {
    fEventHandled = fSetHandled;
    // Logs horizontal before vertical, the reverse of the order in which Point stores them:
    // Point{7, 9} has v = 7 and h = 9 and gives "wheel 9,7".
    gTrace.push_back("wheel " + std::to_string(where.h) + "," + std::to_string(where.v) + " " +
                     std::to_string(delta) + " " + std::to_string(modifiers));
    return fAccept;
  }
  void DoMenuCommand(short menu, short item) override {
    gTrace.push_back("menu " + std::to_string(menu) + " " + std::to_string(item));
  }
  void DoSetupMenus(MenuRef menu) override { gTrace.push_back("setup " + std::to_string((uintptr_t)menu)); }
  void InstallMenus() override { gTrace.push_back("install"); }
  void DeInstallMenus() override { gTrace.push_back("remove"); }
  bool CanAcceptDrag(void* drag) override {
    gTrace.push_back("accept? " + std::to_string((uintptr_t)drag));
    return fAccept;
  }
  void DoDrop(void* drag) override { gTrace.push_back("drop " + std::to_string((uintptr_t)drag)); }
  void UnloadDataToField() override { gTrace.push_back("unload"); }
  void DoUndo() override { gTrace.push_back("undo"); }
  void DoCut() override { gTrace.push_back("cut"); }
  void DoCopy() override { gTrace.push_back("copy"); }
  void DoPaste() override { gTrace.push_back("paste"); }
  void DoClear() override { gTrace.push_back("clear"); }
  void DoSelectAll() override { gTrace.push_back("all"); }
  void DoCursor(Point* where) override {
    gTrace.push_back("cursor " + std::to_string(where->h) + "," + std::to_string(where->v));
  }
  void PrintBand(Rect* band) override { gTrace.push_back("band " + std::to_string(band->top)); }
  bool CanBeSelected() override { return fSelectable; }
  bool CanDeSelect() override { return fDeselectable; }
  bool PrintVariableFrame() override { return fVariableFrame; }
  void DoScroll(Rect*) override { gTrace.push_back("scroll"); }
  // Not zero, so the answer can be told from the base class, for which BaseAreaAnswers expects 0.
  long GetPrintSize() override { return 480; }

  const AreaParams& Params() const { return fParams; }
  std::string BoundNames() const {
    // Both names are Pascal strings: byte 0 holds the length and the text starts at byte 1, with
    // no terminator to rely on.
    return std::string((const char*)fTableName + 1, fTableName[0]) + "/" +
           std::string((const char*)fFieldName + 1, fFieldName[0]);
  }
  GrafPtr Port() const { return fPort; }
  WindowRef Window() const { return fWindow; }
  bool OnPage() const { return fOnPage; }
  bool Selected() const { return fSelected; }
  const RGBColor& BackColor() const { return fBackColor; }
  long PendingInvalidations() const { return fPendingInvalidations; }

  // With these defaults an area refuses clicks and keys, is not selectable, and lets itself be
  // deselected. Tests change the flags after the area exists, since the manager creates it without
  // arguments.
  bool fAccept = false, fSetHandled = false, fSelectable = false, fDeselectable = true;
  bool fDoubleClick = false, fCloseInside = false, fVariableFrame = true;
  CXAreaManager* fManager = nullptr;
  CXArea** fCell = nullptr;
};

// A manager whose flags choose what the framework meets: no area at all (fRefuse, tested first), a
// bare CXArea (fPlain), or a recording area. Its other overrides return values that the tests can
// recognise in the event record.
class CTestManager : public CXAreaManager {
 public:
  CXArea* CreateArea() override {
    if (fRefuse) return nullptr;
    if (fPlain) return new CXArea;  // the base class's own behaviour
    return new CRecordingArea;
  }
  void DoDrawStructure(Rect* rect, Str255 name, long modifiers) override {
    gTrace.push_back("structure " + std::string((const char*)name + 1, name[0]) + " " + std::to_string(modifiers));
    // The base still draws after the call is logged, because ManagerEvents counts the EraseRect
    // and DrawString calls that this drawing makes.
    CXAreaManager::DoDrawStructure(rect, name, modifiers);
  }
  bool SupportsAdvancedProperties() override { return fAdvanced; }
  // The answer is built from the record, so it proves the right one arrived: page 2 gives 42. A
  // null record gives -1.
  long DoAdvancedProperties(InitXStruct* init, Str255, Rect*) override { return init ? init->page + 40 : -1; }
  long DisposeAdvancedProperties(void*) override { return 41; }
  long GetMenuIconID() override { return fIcon; }
  bool fRefuse = false, fAdvanced = false, fPlain = false;
  long fIcon = 0;
};

// Not an owner: the fixture's unique_ptr holds the manager. The entry point is a free function and
// can reach it only through a global. It must be set to null when the manager is deleted, as
// TestPack relies on that to drop later events.
CTestManager* gManager = nullptr;

// The plug-in's entry as the host sees it: slot 1 is the area entry, whose binding passes the
// event record, the rectangle, the name and the reference cell on to the manager.
void TestAreaEntry(CXParam* params, CXResult*) {
  // The fourth parameter is the address of the host's reference cell, not the area itself. That
  // lets the manager store a new area there and empty the cell again on close, which the tests see
  // through Reference().
  gManager->DispatchEvent(params[0].GetEventPtr(), params[1].GetRectPtr(), params[2].GetStringPtr(),
                          (CXArea**)params[3].GetLongPtr());
}

void TestPack(long selector, void* params, void*, void* result) {
  // Calls for other slots, and calls that arrive while there is no manager, are ignored without
  // touching the result.
  if (selector == 1 && gManager) TestAreaEntry((CXParam*)params, (CXResult*)result);
}

std::string Trace() {
  std::string s;
  for (const std::string& t : gTrace) s += (s.empty() ? "" : " ") + t;
  return s;
}

// Rect lists top, left, bottom, right: the area starts 20 down and 30 across, and is 100 high and
// 200 wide. Later expectations are worked out from these numbers.
const Rect kAreaRect = {20, 30, 120, 230};

// The framework bound to the host stand-in, whose plug-in entry is the test's area entry.
class Areas : public tltest::CFrameworkTest {
 protected:
  // Replaces the entry the fixture would otherwise load, so that every call the host makes to the
  // plug-in ends in TestPack.
  bool LoadPlugin(tlhost::CHost& h) override {
    h.UseEntryPoint(&TestPack);
    return true;
  }
  void SetUp() override {
    tltest::CFrameworkTest::SetUp();
    gTrace.clear();
    manager = std::make_unique<CTestManager>();
    gManager = manager.get();
    Rect bounds = {40, 40, 400, 600};
    // The title is split into two literals on purpose. A hexadecimal escape takes in as many hex
    // digits as follow, so "\x04Form" would be read as the escape \x04F followed by "orm".
    window = NewCWindow(nullptr, &bounds, (ConstStr255Param) "\x04" "Form", true, documentProc, (WindowRef)-1, false, 0);
  }
  void TearDown() override {
    // The order matters: deleting the manager closes the areas still open, after which the live
    // count can be checked, and the window goes last because areas keep its port and reference.
    manager.reset();
    gManager = nullptr;
    EXPECT_EQ(gLiveAreas, 0);
    if (window) DisposeWindow(window);
    tltest::CFrameworkTest::TearDown();
  }
  std::unique_ptr<tlhost::CHostArea> MakeArea(const std::string& name = "Photo") {
    return std::make_unique<tlhost::CHostArea>(host, 1, name, kAreaRect, window);
  }
  // Reads the reference cell's value as an area pointer, null when the cell is empty. The cast is
  // unchecked, so it holds only while the manager makes recording areas; with fPlain set, cast to
  // CXArea instead.
  CRecordingArea* AreaOf(const tlhost::CHostArea& a) { return (CRecordingArea*)(uintptr_t)a.Reference(); }
  // An area made on the new-area event and initialised by a first idle event.
  std::unique_ptr<tlhost::CHostArea> ReadyArea() {
    auto area = MakeArea();
    area->New();
    // Uses up the one-time initialisation here, so that "port" and "in" do not appear in front of
    // the event a test wants to examine.
    area->Idle();
    return area;
  }

  std::unique_ptr<CTestManager> manager;
  WindowRef window = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TEST_F(Areas, NewAreaEventFillsParametersAndReferenceCell) {
  // The first columns are what the host sends, the expect columns what the area must hold.
  // Printing gives 255 in an input form but 254 in a list form, an unknown form kind such as 7
  // falls back to 0, and an external window turns the table into -1 although 0 was sent.
  struct Row {
    const char* what;
    int formKind;
    short table;
    bool external, printing;
    int expectFormKind, expectPrint, expectTable, expectExternal;
  } rows[] = {
      {"input form 1", 1, 3, false, false, 1, 0, 3, 0},
      {"input form 2, printed", 2, 0, false, true, 2, 255, 0, 0},
      {"list form, printed", 0, 5, false, true, 0, 254, 5, 0},
      {"other modifiers: list form", 7, 0, false, false, 0, 0, 0, 0},
      {"external window", 1, 0, true, false, 1, 0, -1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto area = MakeArea();
    area->New(row.formKind, row.table, row.external, row.printing);
    CRecordingArea* a = AreaOf(*area);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(manager->IsAnArea(a));
    const AreaParams& p = a->Params();
    EXPECT_EQ(std::string((const char*)p.name + 1, p.name[0]), "Photo");
    EXPECT_EQ(p.process, 1);
    EXPECT_EQ(p.font, 3);
    EXPECT_EQ(p.size, 9);
    EXPECT_EQ(p.foreColor, 0);
    EXPECT_EQ(p.backColor, 0xFFFFFF);
    EXPECT_EQ(p.formKind, row.expectFormKind);
    EXPECT_EQ(p.printFlag, row.expectPrint);
    EXPECT_EQ(p.table, row.expectTable);
    EXPECT_EQ(p.externalWindow, row.expectExternal);
    EXPECT_EQ(p.page, 0);
    EXPECT_EQ(p.advancedProperties, nullptr);
    EXPECT_EQ(a->InInputForm(), row.expectFormKind != 0);
    area->Close();
  }
  EXPECT_EQ(manager->CountAreas(), 0);
}

TEST_F(Areas, NewFromFormEditorReadsInitialisationRecord) {
  // The initialisation record is the same in all rows, so droppable depends on the host version
  // alone: 0x0800 gives 0 and the next value, 0x0801, gives 1. The version is static and must be
  // set before the event is sent.
  struct Row {
    uint32_t version;
    int droppable;
  } rows[] = {{0x0800, 0}, {0x0801, 1}, {0x1130, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    FourD::fVersion = row.version;
    char props[4] = {1, 2, 3, 4};
    tlhost::CAreaInit init;
    init.font = 21;
    init.textField4 = 6;
    init.size = 12;
    init.style = 2;
    init.foreColor = 0x112233;
    init.backColor = -2;
    init.advancedProperties = props;
    init.advancedPropertiesSize = 4;
    init.formKind = 2;
    init.printFlag = 1;
    init.page = 3;
    init.table = 7;
    init.draggable = 1;
    auto area = MakeArea();
    EventRecord answered = area->NewFromEditor(init);
    // The unary plus turns the field into a temporary value, so the macro, which takes its
    // arguments by reference, does not bind to the record's field itself.
    EXPECT_EQ(+answered.modifiers, 1536);
    CRecordingArea* a = AreaOf(*area);
    ASSERT_NE(a, nullptr);
    const AreaParams& p = a->Params();
    EXPECT_EQ(p.font, 21);
    EXPECT_EQ(p.textField4, 6);
    EXPECT_EQ(p.size, 12);
    EXPECT_EQ(p.style, 2);
    EXPECT_EQ(p.foreColor, 0x112233);
    EXPECT_EQ(p.backColor, -2);
    // Compares addresses, not contents: the area holds the pointer it was given, so the bytes must
    // stay valid for as long as the area may use them.
    EXPECT_EQ(p.advancedProperties, (void*)props);
    EXPECT_EQ(p.advancedPropertiesSize, 4);
    EXPECT_EQ(p.formKind, 2);
    EXPECT_EQ(p.printFlag, 1);
    EXPECT_EQ(p.page, 3);
    EXPECT_EQ(p.table, 7);
    EXPECT_EQ(p.draggable, 1);
    EXPECT_EQ(p.droppable, row.droppable);
    EXPECT_EQ(p.externalWindow, 0);
    area->Close();
  }
}

TEST_F(Areas, AreaThatCannotBeMadeLeavesCellEmpty) {
  // Set before the new-area event, since that is when the manager is asked for an area. With no
  // area made, neither the click nor the close below may leave anything in the trace.
  manager->fRefuse = true;
  auto area = MakeArea();
  area->New();
  EXPECT_EQ(area->Reference(), 0);
  EventRecord e = area->Send(kAreaMouseDown, 7);
  EXPECT_EQ(+e.message, 7u) << "an event for an empty cell is ignored";
  area->Close();
  EXPECT_EQ(Trace(), "");
  // 602 without a record makes no area either.
  manager->fRefuse = false;
  // The manager is willing to create again, so the empty cell can only come from the zero message,
  // which stands for a missing record.
  area->Send(kAreaNewFromEditor, 0);
  EXPECT_EQ(area->Reference(), 0);
}

// ---------------------------------------------------------------------------------------------
// The first event and the answers

TEST_F(Areas, FirstEventOfAnyKindRunsInitialisation) {
  // The expected trace shows the steps of a first event: the port is set, the area is told whether
  // its page is shown, then the event itself runs. An area on page 2 gets "out" but still receives
  // its click, while in an external window the same page counts as shown.
  struct Row {
    const char* what;
    short page;
    bool external;
    uint16_t event;
    const char* trace;
    bool onPage;
  } rows[] = {
      {"idle on page 0", 0, false, kAreaIdle, "port in idle", true},
      {"update on page 1", 1, false, kAreaUpdate, "port in draw", true},
      {"click on page 2", 2, false, kAreaMouseDown, "port out down", false},
      {"page 2 in an external window", 2, true, kAreaIdle, "port in idle", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    tlhost::CAreaInit init;
    init.page = row.page;
    auto area = MakeArea();
    area->NewFromEditor(init, row.external);
    CRecordingArea* a = AreaOf(*area);
    ASSERT_NE(a, nullptr);
    // Drops the "init" logged at creation, so the trace starts with the first event after it.
    gTrace.clear();
    area->Send(row.event);
    EXPECT_EQ(Trace(), row.trace);
    EXPECT_EQ(a->OnPage(), row.onPage);
    EXPECT_EQ(a->Port(), GetWindowPort(window)) << "the port current at the first event";
    EXPECT_EQ(a->Window(), window);
    Rect r;
    a->GetAreaRect(&r);
    EXPECT_TRUE(EqualRect(&r, &kAreaRect));
    gTrace.clear();
    area->Idle();
    EXPECT_EQ(Trace(), "idle") << "initialisation runs once";
    area->Close();
  }
}

TEST_F(Areas, EventAnswers) {
  // Every event is sent with message 7, so an expected 7 means the message was left alone, as for
  // a click that is taken. A refused click becomes 112, and a handled one 301, which wins over
  // both. An unknown event is answered 112, like a refusal.
  struct Row {
    const char* what;
    uint16_t event;
    bool accept, handled, selectable, deselectable;
    uint32_t expect;
  } rows[] = {
      {"click refused", kAreaMouseDown, false, false, false, true, 112},
      {"click taken", kAreaMouseDown, true, false, false, true, 7},
      {"click refused but handled", kAreaMouseDown, false, true, false, true, 301},
      {"click taken and handled", kAreaMouseDown, true, true, false, true, 301},
      {"key refused", kAreaKeyDown, false, false, false, true, 112},
      {"auto-key handled", kAreaAutoKey, false, true, false, true, 301},
      {"test, selectable", kAreaTest, false, false, true, true, 101},
      {"test, not selectable", kAreaTest, false, false, false, true, 0},
      {"select", kAreaSelect, false, false, false, true, 0},
      {"deselect", kAreaDeselect, false, false, false, true, 0},
      {"deselect refused", kAreaDeselect, false, false, false, false, 103},
      {"print variable frame", kAreaPrintVariableFrame, false, false, false, true, 104},
      {"print fixed frame", kAreaPrintVariableFrame, false, false, true, true, 0},
      {"print size", kAreaPrintSize, false, false, false, true, 480},
      {"drag over: nothing", kAreaDragOther, false, false, false, true, 7},
      {"unknown event", 99, false, false, false, true, 112},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto area = ReadyArea();
    CRecordingArea* a = AreaOf(*area);
    ASSERT_NE(a, nullptr);
    // Selects first, with the area still willing, so that a refused deselect has a selected state
    // to keep.
    if (row.event == kAreaDeselect) area->Send(kAreaSelect);
    a->fAccept = row.accept;
    a->fSetHandled = row.handled;
    a->fSelectable = row.selectable;
    a->fDeselectable = row.deselectable;
    // The table has no column of its own for the frame, so the selectable column is used inverted:
    // "print fixed frame" sets it to true, which makes the frame fixed and the answer 0.
    a->fVariableFrame = !row.selectable;  // the fixed-frame row
    gTrace.clear();
    EventRecord e = area->Send(row.event, 7);
    EXPECT_EQ(+e.message, row.expect);
    if (row.event == kAreaSelect) {
      EXPECT_EQ(Trace(), "select");
      EXPECT_TRUE(a->Selected());
    }
    if (row.event == kAreaDeselect) {
      // A refusal must be found out before the operation runs: Selected() stays true and
      // DoDeSelect is not called, hence the empty trace.
      EXPECT_EQ(a->Selected(), !row.deselectable) << "a refused deselect keeps it";
      EXPECT_EQ(Trace(), row.deselectable ? "deselect" : "");
    }
    area->Close();
  }
}

// The events that become one operation each, with what the operation is given and what the
// event record answers.
TEST_F(Areas, EventRowsCallTheirOperations) {
  // The message is unpacked differently for each event. A menu command 0x00810005 splits into menu
  // 0x81 = 129 and item 5; the wheel takes its delta from the low half, so 0x00050003 gives 3;
  // menu setup passes the whole value, 0x1234 = 4660. A drag answers in the modifiers, 0 for
  // accepted and 1 for refused, and leaves the message alone.
  struct Row {
    const char* what;
    uint16_t event;
    uint32_t message;
    uint16_t modifiers;
    bool accept, handled;
    const char* trace;
    uint32_t expectMessage;
    uint16_t expectModifiers;
  } rows[] = {
      {"wheel refused", kAreaScrollWheel, 0x00050003, 0x0800, false, false, "wheel 9,7 3 2048", 112, 0x0800},
      {"wheel taken", kAreaScrollWheel, 0x00050003, 0x0100, true, false, "wheel 9,7 3 256", 0x00050003, 0x0100},
      {"wheel handled", kAreaScrollWheel, 0x00000010, 0, false, true, "wheel 9,7 16 0", 301, 0},
      {"menu command", kAreaMenuCommand, 0x00810005, 0, false, false, "menu 129 5", 0x00810005, 0},
      {"set up menus", kAreaSetupMenus, 0x1234, 0, false, false, "setup 4660", 0x1234, 0},
      {"install menus", kAreaInstallMenus, 7, 0, false, false, "install", 7, 0},
      {"remove menus", kAreaRemoveMenus, 7, 0, false, false, "remove", 7, 0},
      {"drag accepted", kAreaDragAccept, 77, 9, true, false, "accept? 77", 77, 0},
      {"drag refused", kAreaDragAccept, 77, 9, false, false, "accept? 77", 77, 1},
      {"drop", kAreaDrop, 78, 9, false, false, "drop 78", 78, 9},
      {"undo", kAreaUndo, 7, 0, false, false, "undo", 7, 0},
      {"cut", kAreaCut, 7, 0, false, false, "cut", 7, 0},
      {"copy", kAreaCopy, 7, 0, false, false, "copy", 7, 0},
      {"paste", kAreaPaste, 7, 0, false, false, "paste", 7, 0},
      {"clear", kAreaClear, 7, 0, false, false, "clear", 7, 0},
      {"select all", kAreaSelectAll, 7, 0, false, false, "all", 7, 0},
      {"cursor", kAreaCursor, 7, 0, false, false, "cursor 9,7", 7, 0},
      {"print band", kAreaPrintBand, 7, 0, false, false, "band 20", 7, 0},
      {"data to an unbound area's field", kAreaDataToField, 7, 0, false, false, "", 7, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto area = ReadyArea();
    CRecordingArea* a = AreaOf(*area);
    ASSERT_NE(a, nullptr);
    a->fAccept = row.accept;
    a->fSetHandled = row.handled;
    gTrace.clear();
    // Point takes the vertical value first, so this is 9 across and 7 down, which the wheel and
    // cursor rows log as "9,7".
    EventRecord e = area->Send(row.event, row.message, 0, row.modifiers, Point{7, 9});
    EXPECT_EQ(Trace(), row.trace);
    EXPECT_EQ(+e.message, row.expectMessage);
    EXPECT_EQ(+e.modifiers, row.expectModifiers);
    area->Close();
  }
}

// What the base class answers for the operations a subclass has not taken over.
TEST_F(Areas, BaseAreaAnswers) {
  // From here on the manager makes bare CXArea objects, which log nothing, so the checks can look
  // only at the event record and at direct calls.
  manager->fPlain = true;
  struct Row {
    const char* what;
    uint16_t event;
    uint32_t expectMessage;
    uint16_t expectModifiers;
  } rows[] = {
      {"click", kAreaMouseDown, 112, 9},        {"key", kAreaKeyDown, 112, 9},
      {"wheel", kAreaScrollWheel, 112, 9},      {"test: not selectable", kAreaTest, 0, 9},
      {"deselect", kAreaDeselect, 0, 9},         {"print size", kAreaPrintSize, 0, 9},
      {"fixed frame", kAreaPrintVariableFrame, 0, 9}, {"drag refused", kAreaDragAccept, 7, 1},
      {"update", kAreaUpdate, 7, 9},             {"menu", kAreaMenuCommand, 7, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto area = MakeArea();
    area->New();
    // No idle is sent beforehand, so each of these is the area's first event and must give its
    // proper answer even though initialisation runs in the same dispatch.
    EventRecord e = area->Send(row.event, 7, 0, 9);
    EXPECT_EQ(+e.message, row.expectMessage);
    EXPECT_EQ(+e.modifiers, row.expectModifiers);
    area->Close();
  }
  auto area = MakeArea();
  area->New();
  area->Idle();
  // Cast to the base type, as no CRecordingArea exists here and AreaOf would give the wrong type.
  CXArea* a = (CXArea*)(uintptr_t)area->Reference();
  EXPECT_FALSE(a->IsDraggable());
  EXPECT_FALSE(a->IsDroppable());
  // Starts at a value other than the expected one, so the 0 below shows that the call wrote its
  // answer.
  long answer = 5;
  a->DoDragOver(nullptr, Point{0, 0}, nullptr, &answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(a->GetRecordNum(), -1);
  area->Close();
}

// A scroll event moves the area to the rectangle it comes with.
TEST_F(Areas, ScrollTakesTheEventsRectangle) {
  auto area = MakeArea();
  area->New();
  area->Idle();
  const Rect moved = {5, 6, 105, 206};
  // Changes just the rectangle the host will send; the area learns of it when the next event
  // arrives.
  area->SetRect(moved);
  gTrace.clear();
  area->Send(kAreaScroll);
  EXPECT_EQ(Trace(), "scroll");
  Rect r;
  AreaOf(*area)->GetAreaRect(&r);
  EXPECT_TRUE(EqualRect(&r, &moved)) << "taken before DoScroll is told";
  area->Close();
}

TEST_F(Areas, UpdateRefreshesColoursAndPrints) {
  tlhost::CAreaInit init;
  init.backColor = 0x00FF8000;
  init.printFlag = 1;
  auto area = MakeArea();
  area->NewFromEditor(init);
  CRecordingArea* a = AreaOf(*area);
  ASSERT_NE(a, nullptr);
  // Done before the first update, so the background is still white there: the record's colour must
  // not show, and the negative value must not replace white with anything.
  a->SetBackColor(-100);  // no colour: the old one stays
  gTrace.clear();
  area->Update();
  // The print flag in the record turns the update into a print, so no "draw" appears.
  EXPECT_EQ(Trace(), "port in print");
  EXPECT_EQ(a->BackColor().red, 0xFFFF);
  EXPECT_EQ(a->BackColor().blue, 0xFFFF);
  a->SetBackColor(0x00FF8000);
  area->Update();
  EXPECT_EQ(a->BackColor().red, 0xFFFF);
  // Each 8-bit part is widened to 16 bits by repeating the byte: 0x00FF8000 gives red 0xFFFF,
  // green 0x8080 and blue 0.
  EXPECT_EQ(a->BackColor().green, 0x8080);
  EXPECT_EQ(a->BackColor().blue, 0);
  area->Close();
}

// ---------------------------------------------------------------------------------------------
// The bound field

TEST_F(Areas, BoundFieldReloadsOnNewRecordEvenWhenUnchanged) {
  long people = host.DefineTable("People");
  host.DefineField(people, "Name", tlhost::CHost::kAlphaField, 20);
  // The area "Photo" binds to the field named like it with an underscore added. Both the table
  // number given to New and this name are needed to find the field.
  long photo = host.DefineField(people, "Photo_", tlhost::CHost::kPictureField);
  host.AddRecord(people, {tlhost::CValue::String("Ada")});
  host.AddRecord(people, {tlhost::CValue::String("Bob")});
  host.SetSelection(people, {0, 1});

  auto area = MakeArea("Photo");
  area->New(1, (short)people);
  CRecordingArea* a = AreaOf(*area);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetTable(), people);
  EXPECT_EQ(a->GetField(), photo);
  EXPECT_EQ(a->BoundNames(), "People/Photo_");
  // Creating the area finds the field but does not load from it; the load waits for the first
  // event, checked next.
  EXPECT_EQ(Trace(), "init");
  gTrace.clear();
  area->Idle();
  EXPECT_EQ(Trace(), "port load 0 in idle") << "the first event loads the field";

  // The rows build on each other and must keep their order. The first stays on record 0, already
  // loaded by the idle event, so nothing is reloaded. The third moves back to record 0 but does
  // not ask for a reload. The last two both report -3, so comparing numbers would miss the second
  // new record; it has to reload all the same.
  struct Row {
    const char* what;
    long record;  // -3: a new record
    bool reloadEvent;
    const char* trace;
  } rows[] = {
      {"same record: nothing", 0, true, "draw"},
      {"another record", 1, true, "load 1 draw"},
      {"update without reload request", 0, false, "draw"},
      {"a new record", -3, true, "load -3 draw"},
      {"the new record again: reloads", -3, true, "load -3 draw"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Record numbers in the table count from 0, while the position in the selection counts from 1,
    // so the other branch adds one: record 1 is selected position 2.
    if (row.record == -3)
      FourD::NewRecord((short)people);
    else
      FourD::GotoSelectedRecord((short)people, row.record + 1, false, false);
    gTrace.clear();
    area->Update(row.reloadEvent);
    EXPECT_EQ(Trace(), row.trace);
  }
  // The host asks the area to write its data into the field.
  gTrace.clear();
  area->Send(kAreaDataToField);
  EXPECT_EQ(Trace(), "unload");
  area->Close();

  // Areas whose name gives no field of the table stay unbound.
  for (const char* name : {"Picture", "AreaNameOfThirtyOneCharactersXY"}) {
    SCOPED_TRACE(name);
    // "Picture" has no matching field. The other name has 31 characters, so its field name needs
    // 32; the area must stay unbound even though that field is defined here.
    if (strlen(name) == 31) host.DefineField(people, std::string(name) + "_", tlhost::CHost::kTextField);
    auto other = MakeArea(name);
    other->New(1, (short)people);
    EXPECT_EQ(AreaOf(*other)->GetField(), 0);
    other->Close();
  }
}

// ---------------------------------------------------------------------------------------------
// Pages, clicks, invalidation

TEST_F(Areas, PageSwitches) {
  // Page 0 belongs to every page, so switching tells the area nothing. An area on page 2 is told
  // "in" at each switch to page 2, even when it is already shown, and "out" on the switch to page
  // 1.
  struct Row {
    short page;
    const char* trace;  // after the first event, switching to 2, 2, 1
    bool onPage;
  } rows[] = {
      {0, "", true},
      {2, "in in out", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    tlhost::CAreaInit init;
    init.page = row.page;
    auto area = MakeArea();
    area->NewFromEditor(init);
    area->Idle();
    gTrace.clear();
    area->SwitchPage(2);
    area->SwitchPage(2);
    area->SwitchPage(1);
    EXPECT_EQ(Trace(), row.trace);
    EXPECT_EQ(AreaOf(*area)->OnPage(), row.onPage);
    area->Close();
  }
}

TEST_F(Areas, DoubleClickNeedsLessThanFivePixelsWithinTheDoubleClickTime) {
  // Each axis is judged alone: (-4, 4) is still a double click although the straight distance is
  // over 5. The limits are strict for distance, where 4 passes and 5 fails, and inclusive for
  // time, where 30 passes and 31 fails.
  struct Row {
    short dh, dv;
    uint32_t dt;
    bool dbl;
  } rows[] = {
      {4, 0, 10, true},  {5, 0, 10, false}, {0, -4, 10, true}, {0, -5, 10, false},
      {-4, 4, 30, true}, {0, 0, 31, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.dh << "," << row.dv << " after " << row.dt);
    // A new area for each row, so that no earlier click can pair with the first one.
    auto area = MakeArea();
    area->New();
    CRecordingArea* a = AreaOf(*area);
    area->Click(50, 60, 3);
    EXPECT_FALSE(a->fDoubleClick) << "a first click is never a double click";
    area->Click((short)(50 + row.dh), (short)(60 + row.dv), 3 + row.dt);
    EXPECT_EQ(a->fDoubleClick, row.dbl);
    area->Close();
  }
}

// In a compositing window an invalidated area draws on the next idle event; the window's answer
// is asked once.
TEST_F(Areas, CompositingWindowDrawsPendingInvalidationsOnIdle) {
  struct Row {
    WindowAttributes attributes;
    const char* trace;
    long pending;
  } rows[] = {{kWindowCompositingAttribute, "idle draw", 0}, {0, "idle", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.attributes);
    WindowRef composited = nullptr;
    const Rect bounds = {40, 40, 400, 600};
    ASSERT_EQ(CreateNewWindow(kDocumentWindowClass, row.attributes, &bounds, &composited), noErr);
    auto area = std::make_unique<tlhost::CHostArea>(host, 1, "Photo", kAreaRect, composited);
    area->New();
    area->Idle();
    CRecordingArea* a = AreaOf(*area);
    EXPECT_EQ(a->IsCompositingMode(), row.attributes != 0);
    // Leaves one invalidation pending. The compositing window draws it on the idle event and
    // brings the count to 0; the plain window keeps it at 1 until an update event comes.
    a->DoInvalidate();
    gTrace.clear();
    area->Idle();
    EXPECT_EQ(Trace(), row.trace);
    EXPECT_EQ(a->PendingInvalidations(), row.pending);
    // The answer is kept: the window's attributes are not asked again.
    ChangeWindowAttributes(composited, row.attributes ? 0 : kWindowCompositingAttribute, row.attributes);
    // The window's attribute has just been turned round, so an area that asked again would give
    // the opposite answer here.
    EXPECT_EQ(a->IsCompositingMode(), row.attributes != 0);
    area->Close();
    DisposeWindow(composited);
  }
}

// An area outside any dialog keeps its page.
TEST_F(Areas, SetAreaPageNeedsADialog) {
  auto area = MakeArea();
  area->New();
  area->Idle();
  gTrace.clear();
  AreaOf(*area)->_SetAreaPage(3);
  EXPECT_EQ(Trace(), "");
  EXPECT_EQ(AreaOf(*area)->Params().page, 0);
  EXPECT_TRUE(AreaOf(*area)->OnPage());
  area->Close();
}

// An area of the main process stands for a window of its own when its window's title begins with
// item 2 of 'STR#' 163 (case ignored, diacritical marks not): on hosts from 0x1100 on when it is
// named "__zone__", before them when it is in an external window. Such an area cannot be dragged.
TEST_F(Areas, StandaloneWindowsAreToldByTheirTitle) {
  // mkstemp reserves a unique name, but the file it makes is removed at once, because the resource
  // file has to be created fresh at that path.
  char path[] = "/tmp/tavlin-areas-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  unlink(path);
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(path, &theSpec), fnfErr);  // a valid FSSpec of a file not made yet
  FSpCreateResFile(&theSpec, 'TAVL', 'rsrc', 0);
  const short file = FSpOpenResFile(&theSpec, fsRdWrPerm);
  ASSERT_GT(file, 0);
  const short saved = CurResFile();
  // The new file becomes the current one, so AddResource writes into it. The previous file is
  // restored at the end, before this one is closed.
  UseResFile(file);
  // A string list: a two-byte count of 2, then Pascal strings, first "X" with length 1, then
  // "Tavlin Frame" with length 0x0C = 12. The size below is one less than the array's, to leave
  // out the terminating zero the compiler adds.
  const unsigned char list[] = "\0\2\1X\x0CTavlin Frame";
  Handle h = NewHandle(sizeof list - 1);
  memcpy(*h, list, sizeof list - 1);
  // From here the handle belongs to the resource file, which releases it when closed, so the test
  // must not dispose of it.
  AddResource(h, 'STR#', 163, nullptr);

  // 0x1100 and 0x10FF stand on either side of the version limit. On the newer side the area's name
  // decides, whatever its case, and an external window does not prevent a match; on the older side
  // "Photo" in an external window counts, while "__zone__" in an ordinary one does not.
  struct Row {
    uint32_t version;
    const char* name;
    bool external;
    const char* title;
    bool standalone;
  } rows[] = {
      {0x1130, "__zone__", false, "Tavlin Frame 2", true},
      {0x1130, "__ZONE__", false, "TAVLIN FRAME", true},
      {0x1130, "__zone__", false, "T\x87vlin Frame", false},  // a with acute accent
      {0x1130, "__zone__", false, "Tavlin", false},             // shorter than the item
      {0x1130, "__zone__", false, "Other window", false},
      {0x1130, "Photo", false, "Tavlin Frame", false},
      {0x1100, "__zone__", true, "Tavlin Frame", true},
      {0x10FF, "Photo", true, "Tavlin Frame", true},
      {0x10FF, "__zone__", false, "Tavlin Frame", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.name << " in \"" << row.title << "\" on " << std::hex << row.version);
    FourD::fVersion = row.version;
    Str255 title;
    title[0] = (unsigned char)strlen(row.title);
    memcpy(title + 1, row.title, title[0]);
    SetWTitle(window, title);
    tlhost::CAreaInit init;
    // Asks for dragging in every row, so a false answer from IsDraggable comes from the kind of
    // window and not from the record. The versions used are also high enough for dropping to be
    // allowed.
    init.draggable = 1;
    auto area = MakeArea(row.name);
    area->NewFromEditor(init, row.external);
    area->Idle();
    CRecordingArea* a = AreaOf(*area);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->InStandaloneWindow(), row.standalone);
    EXPECT_EQ(a->IsDraggable(), !row.standalone && !row.external);
    EXPECT_EQ(a->IsDroppable(), !row.standalone && !row.external);
    area->Close();
  }
  UseResFile(saved);
  CloseResFile(file);
  unlink(path);
  // A companion file named "._" plus the base name may lie beside the resource file and is removed
  // with it; unlink just returns an error if there is none.
  const std::string side = std::string("/tmp/._") + (strrchr(path, '/') + 1);
  unlink(side.c_str());
}

TEST_F(Areas, InvalidationOnlyOnPage) {
  struct Row {
    short page;
    long invalidated;
  } rows[] = {{1, 1}, {2, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.page);
    tlhost::CAreaInit init;
    init.page = row.page;
    auto area = MakeArea();
    area->NewFromEditor(init);
    area->Idle();
    // Creating and initialising the area may already have marked parts of the window, so the count
    // starts again from zero here.
    TLWin_ClearInval(window);
    CRecordingArea* a = AreaOf(*area);
    Rect otherBounds = {10, 10, 50, 50};
    WindowRef other = NewCWindow(nullptr, &otherBounds, (ConstStr255Param) "\x05" "Other", true, documentProc,
                                 (WindowRef)-1, false, 0);
    // Makes another window's port current, so the check after DoInvalidate can tell a restored
    // port from one that was left on the area's window.
    SetPort(GetWindowPort(other));
    a->DoInvalidate();
    GrafPtr current = nullptr;
    GetPort(&current);
    EXPECT_EQ(current, GetWindowPort(other)) << "the previous port is current again";
    DisposeWindow(other);
    ASSERT_EQ(TLWin_InvalCount(window), row.invalidated);
    EXPECT_EQ(a->PendingInvalidations(), row.invalidated);
    if (row.invalidated) {
      Rect r;
      TLWin_GetInval(window, 0, &r);
      // The invalid rectangle is one pixel larger on each side than the area: (20, 30, 120, 230)
      // becomes (19, 29, 121, 231).
      EXPECT_EQ(r.top, kAreaRect.top - 1);
      EXPECT_EQ(r.left, kAreaRect.left - 1);
      EXPECT_EQ(r.bottom, kAreaRect.bottom + 1);
      EXPECT_EQ(r.right, kAreaRect.right + 1);
      gTrace.clear();
      area->Idle();
      EXPECT_EQ(Trace(), "idle") << "only a compositing window draws on idle";
      area->Update();
      EXPECT_EQ(a->PendingInvalidations(), 0);
    }
    area->Close();
  }
}

// ---------------------------------------------------------------------------------------------
// Closing

TEST_F(Areas, CloseDeletesAreaAndEmptiesCell) {
  auto area = MakeArea();
  area->New();
  CXArea* a = AreaOf(*area);
  area->Idle();
  gTrace.clear();
  area->Close();
  EXPECT_EQ(Trace(), "close deleted");
  EXPECT_EQ(area->Reference(), 0);
  // The object is already deleted; the old pointer serves only as a value to ask about and must
  // not be followed.
  EXPECT_FALSE(manager->IsAnArea(a)) << "commands given the old reference refuse it";
  gTrace.clear();
  // The cell is empty now, so a second close and a later click must both do nothing, and the
  // click's message comes back as 7.
  area->Close();
  EventRecord e = area->Send(kAreaMouseDown, 7);
  EXPECT_EQ(+e.message, 7u);
  EXPECT_EQ(Trace(), "");
}

TEST_F(Areas, CloseFromInsideTheAreasOwnEventWaitsForItsEnd) {
  auto area = MakeArea();
  area->New();
  CRecordingArea* a = AreaOf(*area);
  a->fCloseInside = true;
  a->fManager = manager.get();
  // Must be the host's own cell, the same address the entry receives, so that the nested close
  // empties the cell this test reads afterwards.
  a->fCell = (CXArea**)area->ReferenceCell();
  gTrace.clear();
  EventRecord e = area->Click(10, 10, 1);
  // The click still gets its ordinary refusal, 112, although the area was closed while handling
  // it.
  EXPECT_EQ(+e.message, 112u);
  // "close deleted" comes after "down", and the live count of 0 below shows the deletion is done
  // by the time the outer event returns, not left for a later one.
  EXPECT_EQ(Trace(), "port in down close deleted");
  EXPECT_EQ(area->Reference(), 0);
  EXPECT_EQ(gLiveAreas, 0);
}

TEST_F(Areas, DeletingManagerClosesEveryArea) {
  auto first = MakeArea("One"), second = MakeArea("Two");
  first->New();
  second->New();
  EXPECT_EQ(gLiveAreas, 2);
  gTrace.clear();
  manager.reset();
  // Set by hand because the manager is deleted before TearDown; until then the global would point
  // to freed memory.
  gManager = nullptr;
  EXPECT_EQ(Trace(), "close deleted close deleted");
  EXPECT_EQ(gLiveAreas, 0);
}

// ---------------------------------------------------------------------------------------------
// Events of the area kind

TEST_F(Areas, ManagerEvents) {
  // These events are answered by the manager without any area. Message 7, time 5 and modifiers 9
  // are sent each time, so a differing value is an answer: icon 130 comes back in the time field
  // with message 604, and releasing the properties puts 41, the override's result, in the
  // modifiers.
  struct Row {
    const char* what;
    uint16_t event;
    bool advanced;
    long icon;
    uint32_t message, when;
    uint16_t modifiers;
  } rows[] = {
      {"603 without advanced properties", kAreaAskAdvancedProperties, false, 0, 0, 5, 9},
      {"603 with advanced properties", kAreaAskAdvancedProperties, true, 0, 603, 5, 9},
      {"604 icon 0: unchanged", kAreaMenuIcon, false, 0, 7, 5, 9},
      {"604 icon 130", kAreaMenuIcon, false, 130, 604, 130, 9},
      {"600 without advanced properties", kAreaOpenAdvancedProperties, false, 0, 7, 5, 9},
      {"601 with advanced properties", kAreaReleaseAdvancedProperties, true, 0, 7, 5, 41},
      {"26 design drawing", kAreaDesignDraw, false, 0, 102, 5, 9},
  };
  // Starts the call log afresh, so that the counts after the loop cover just these events.
  TLCalls_Reset();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    manager->fAdvanced = row.advanced;
    manager->fIcon = row.icon;
    auto area = MakeArea();
    EventRecord e = area->Send(row.event, 7, 5, 9);
    EXPECT_EQ(+e.message, row.message);
    EXPECT_EQ(+e.when, row.when);
    EXPECT_EQ(+e.modifiers, row.modifiers);
    EXPECT_EQ(area->Reference(), 0);
  }
  // One drawing among seven events: the other rows must not reach DoDrawStructure.
  EXPECT_EQ(Trace(), "structure Photo 9");
  // The design drawing erases the area and writes its name inside it.
  EXPECT_EQ(TLCalls_Count("EraseRect"), 1);
  ASSERT_EQ(TLCalls_Count("DrawString"), 1);
  for (long i = 0; i < TLCalls_Kept(); i++) {
    char entry[128];
    ASSERT_TRUE(TLCalls_Get(i, entry, sizeof entry));
    const std::string text = entry;
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    if (text.rfind("DrawString ", 0) == 0) {
      // The pen (vertical, horizontal): 14 below the area's top (20), 2 right of its left (30).
      EXPECT_EQ(text, "DrawString 34 32 Photo");
    }
  }

  // 600 hands the initialisation record to the manager.
  manager->fAdvanced = true;
  InitXStruct init = {};
  init.page = 2;
  auto area = MakeArea();
  // The record travels as its address in the 32-bit message, so that address has to fit into 32
  // bits. The expected 42 is page 2 plus the 40 added by the test manager.
  EventRecord e = area->Send(kAreaOpenAdvancedProperties, (uint32_t)(uintptr_t)&init);
  EXPECT_EQ(+e.modifiers, 42);
}

// ---------------------------------------------------------------------------------------------
// Areas in dialogs

class DialogAreas : public Areas {
 protected:
  void SetUp() override {
    Areas::SetUp();
    auto d = std::make_unique<tlhost::CHostDialog>();
    d->form = "TL_Test";
    d->window = window;
    d->process = 1;
    tlhost::CFormObject o;
    o.name = "__tl_area";
    o.rect = {10, 12, 90, 160};
    d->objects.push_back(o);
    // The plain pointer is taken before the dialog is moved into the host's list, which owns it
    // from then on; the fixture must not delete it.
    dialog = d.get();
    tlhost::Forms(host).fDialogs.push_back(std::move(d));
    host.AddWindow(window, 1, "Form");
    // Links the window to the dialog. Without this link SetupPluginArea finds no window and
    // returns 0, as the first failure row shows.
    host.SetWindowDialog(window, dialog);
  }
  // The framework treats a dialog as an opaque reference, so the host's dialog is passed under
  // that type. No FourDDialog object lies behind the pointer.
  FourDDialog* Dialog() { return (FourDDialog*)(void*)dialog; }
  tlhost::CHostDialog* dialog = nullptr;
};

TEST_F(DialogAreas, SetupPluginAreaCreatesAreaAndHandlerFreesRecordOnClose) {
  long livePtrs = TLMem_LivePtrs();
  GrafPtr before = nullptr;
  GetPort(&before);
  long reference = Dialog()->SetupPluginArea("__tl_area", manager.get(), 2);
  CRecordingArea* a = (CRecordingArea*)(uintptr_t)reference;
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(manager->IsAnArea(a));
  GrafPtr after = nullptr;
  GetPort(&after);
  EXPECT_EQ(after, before) << "the previous port is back";
  EXPECT_EQ(Trace(), "init port out idle") << "602, then a null event (page 2 is not shown)";
  const AreaParams& p = a->Params();
  EXPECT_EQ(std::string((const char*)p.name + 1, p.name[0]), "__tl_area");
  EXPECT_EQ(p.size, 9);
  EXPECT_EQ(p.backColor, 0xFFFFFF);
  EXPECT_EQ(p.formKind, 1);
  EXPECT_EQ(p.page, 2);
  EXPECT_EQ(p.font, 0);
  EXPECT_EQ(a->Port(), GetWindowPort(window));
  Rect r;
  a->GetAreaRect(&r);
  EXPECT_EQ(r.left, 12);
  EXPECT_EQ(r.bottom, 90);
  EXPECT_EQ(TLMem_LivePtrs(), livePtrs + 1) << "the handler record";

  tlhost::CFormObject* o = dialog->Object("__tl_area");
  ASSERT_NE(o->areaHandler, nullptr);
  ASSERT_NE(o->areaData, nullptr);
  // The handler's record starts with the area reference, so its address can serve as the reference
  // cell for events the dialog sends.
  EXPECT_EQ(*(long*)o->areaData, reference);
  EventRecord click = {};
  click.what = kAreaMouseDown;
  a->fAccept = false;
  gTrace.clear();
  // Goes through the handler the framework installed instead of TestPack, so the answer and trace
  // prove that path on its own.
  ASSERT_TRUE(tlhost::SendDialogAreaEvent(host, *dialog, "__tl_area", &click));
  EXPECT_EQ(+click.message, 112u);
  EXPECT_EQ(Trace(), "down");

  EventRecord close = {};
  close.what = kAreaClose;
  gTrace.clear();
  ASSERT_TRUE(tlhost::SendDialogAreaEvent(host, *dialog, "__tl_area", &close));
  EXPECT_EQ(Trace(), "close deleted");
  EXPECT_FALSE(manager->IsAnArea(a));
  EXPECT_EQ(TLMem_LivePtrs(), livePtrs) << "the handler record is freed on close";
}

// Moving an area to another page of its dialog: page 0 and the page shown bring it on, any other
// page takes it off; each change of state is told once.
TEST_F(DialogAreas, SetAreaPageFollowsTheDialogsPage) {
  long reference = Dialog()->SetupPluginArea("__tl_area", manager.get(), 2);
  CRecordingArea* a = (CRecordingArea*)(uintptr_t)reference;
  ASSERT_NE(a, nullptr);
  ASSERT_FALSE(a->OnPage());
  // The area keeps its state from row to row, so the order counts. It starts off the page; a
  // repeated row adds nothing to the trace, and the row {1, 1} is silent too because the area was
  // already on.
  struct Row {
    long dialogPage, page;
    const char* trace;
    bool onPage;
  } rows[] = {
      {1, 0, "in", true}, {1, 0, "", true}, {1, 3, "out", false}, {1, 3, "", false},
      {3, 3, "in", true}, {1, 1, "", true}, {2, 1, "out", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "page " << row.page << " while " << row.dialogPage << " is shown");
    // Changes the page number alone and sends no page event, so each "in" or "out" comes from
    // _SetAreaPage comparing the two pages.
    dialog->page = row.dialogPage;
    gTrace.clear();
    a->_SetAreaPage(row.page);
    EXPECT_EQ(Trace(), row.trace);
    EXPECT_EQ(a->OnPage(), row.onPage);
    EXPECT_EQ(a->Params().page, row.page);
  }
  // Closing through the handler frees its record as well as the area.
  EventRecord close = {};
  close.what = kAreaClose;
  ASSERT_TRUE(tlhost::SendDialogAreaEvent(host, *dialog, "__tl_area", &close));
}

TEST_F(DialogAreas, SetupPluginAreaFailures) {
  long livePtrs = TLMem_LivePtrs();
  // The failures come at successively later points. When the handler is refused, the area has
  // already been made, initialised and idled, so it must be closed and deleted again, which the
  // longer trace shows.
  struct Row {
    const char* what;
    int setup;  // 0 no window for the dialog, 1 no area made, 2 the host refuses the handler
    const char* trace;
  } rows[] = {
      {"dialog shown in no window", 0, ""},
      {"no area made", 1, ""},
      {"handler refused", 2, "init port out idle close deleted"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    gTrace.clear();
    // Set in every row, so the link removed for the first one is back for the others.
    host.SetWindowDialog(window, row.setup == 0 ? nullptr : dialog);
    manager->fRefuse = row.setup == 1;
    // Fails the next such call once, instead of carrying it out, so the object's handler stays
    // null.
    if (row.setup == 2) host.InjectError(kFDSel_DlgSetAreaHandler, -108, tlhost::kInsteadOfService, 1);
    EXPECT_EQ(Dialog()->SetupPluginArea("__tl_area", manager.get(), 2), 0);
    EXPECT_EQ(Trace(), row.trace);
    EXPECT_EQ(manager->CountAreas(), 0);
    EXPECT_EQ(TLMem_LivePtrs(), livePtrs) << "the handler record is freed";
    EXPECT_EQ(dialog->Object("__tl_area")->areaHandler, nullptr);
  }
}
