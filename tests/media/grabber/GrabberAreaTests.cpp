// The capture area as 4D uses it: the sequence grabber it opens in an input form (and not
// elsewhere), its design-mode drawing, the Edit menu, visibility, page switching and shut-down.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GrabberAreaTest.h"
#include "MacOSTesting.h"
#include "Scrap.h"
#include "TLCalls.h"
#include "Windows.h"

using namespace grabbertest;

namespace {

class GrabberArea : public CGrabberAreaTest {};

// The area's sequence grabber is the 'barg' component (SeqGrabComponentType), opened on the first
// event in an input form: one instance more while the form is open, Copy offered in the Edit menu,
// and none left once the form is closed. Mended fault: opening the default component of type
// 'grab' found nothing, and no capture area ever had a grabber.
TEST_F(GrabberArea, InputFormOpensTheSequenceGrabber_MendedFaultSeqGrabComponentTypeInsteadOfGrab) {
  const long before = TLQT_LiveComponentInstances();
  OpenForm();
  EXPECT_EQ(before + 1, TLQT_LiveComponentInstances());
  EXPECT_TRUE(CopyEnabled());
  for (MenuItemIndex item : {1, 3, 5, 6, 7}) EXPECT_FALSE(IsMenuItemEnabled((MenuRef)fWindow->EditMenu(), item)) << item;
  fWindow->Close();
  EXPECT_EQ(before, TLQT_LiveComponentInstances());
  EXPECT_EQ(0, fWindow->Object("grabArea")->area->Reference());
}

// A grabber that cannot be opened or initialised leaves the area without one, and no error
// reaches 4D: the form opens, the area takes no clicks and offers no Copy.
TEST_F(GrabberArea, FailedOpenOrInitialiseLeavesTheAreaWithoutGrabber) {
  const struct {
    OSErr open, initialise;
  } kCases[] = {{-9405, noErr}, {noErr, -108}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.open) + " " + std::to_string(c.initialise));
    TLQT_SetGrabberFailures(c.open, c.initialise);
    const long before = TLQT_LiveComponentInstances();
    OpenForm();
    EXPECT_EQ(before, TLQT_LiveComponentInstances());
    EXPECT_FALSE(CopyEnabled());
    fWindow->Close();
  }
}

// Outside an input form there is no grabber: in a list form, in a printed form, and in the form
// editor (where no area is made at all and the manager draws the area's structure).
class GrabberAreaForms : public CGrabberAreaTest {
 protected:
  void SetUp() override {
    CGrabberAreaTest::SetUp();
    Rect bounds = {40, 40, 400, 500};
    fFormWindow = NewCWindow(nullptr, &bounds, (ConstStr255Param) "\x04" "Form", true, documentProc, (WindowRef)-1, false, 0);
  }
  void TearDown() override {
    if (fFormWindow) DisposeWindow(fFormWindow);
    CGrabberAreaTest::TearDown();
  }
  WindowRef fFormWindow = nullptr;
};

TEST_F(GrabberAreaForms, ListAndPrintedFormsHaveNoGrabber) {
  const struct {
    const char* what;
    int formKind;
    bool printing;
  } kCases[] = {{"list form", 0, false}, {"printed input form", 1, true}, {"printed list form", 0, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const long before = TLQT_LiveComponentInstances();
    tlhost::CHostArea area(host, kGrabberSlot, "grabArea", Rect{10, 10, 310, 410}, fFormWindow);
    area.New(c.formKind, 0, false, c.printing);
    ASSERT_NE(0, area.Reference());
    area.Update();
    area.Idle();
    EXPECT_EQ(before, TLQT_LiveComponentInstances());
    // Without a grabber a click is not the area's.
    const uint32_t answer = area.Click(20, 20, 1).message;  // a packed record: read by value
    EXPECT_EQ(112u, answer);
    area.Close();
    EXPECT_EQ(0, area.Reference());
  }
}

TEST_F(GrabberAreaForms, FormEditorDrawsTheStructureWithoutArea) {
  const long before = TLQT_LiveComponentInstances();
  tlhost::CHostArea area(host, kGrabberSlot, "grabArea", Rect{10, 20, 130, 340}, fFormWindow);
  TLCalls_Reset();
  const uint32_t answer = area.Send(26).message;
  EXPECT_EQ(102u, answer);
  EXPECT_EQ(0, area.Reference());
  EXPECT_EQ(before, TLQT_LiveComponentInstances());
  std::vector<std::string> drawn;
  char entry[512];
  for (long i = 0; i < TLCalls_Kept(); ++i)
    if (TLCalls_Get(i, entry, sizeof entry) && strncmp(entry, "DrawString ", 11) == 0) drawn.push_back(entry + 11);
  // "DrawString V H text": the lines at left + 4, at top + 14, 62, 74 and 86.
  ASSERT_EQ(4u, drawn.size());
  EXPECT_EQ("24 24 Tavlin v.1.5.5", drawn[0]);
  EXPECT_EQ("72 24 TLGrabber plug-in area", drawn[1]);
  EXPECT_EQ("84 24 Variable: grabArea", drawn[2]);
  EXPECT_EQ("96 24 Width x Height = 320 x 120", drawn[3]);
  EXPECT_EQ(1, TLCalls_Count("FrameRect"));
}

// An area on the second page of its form: hidden while another page shows, visible on its own
// page, where the area is redrawn.
TEST_F(GrabberAreaForms, PageSwitchShowsAndHidesTheArea) {
  tlhost::CHostArea area(host, kGrabberSlot, "grabArea", Rect{10, 10, 310, 410}, fFormWindow);
  tlhost::CAreaInit init;
  init.page = 2;
  area.NewFromEditor(init);
  area.Update();
  tlhost::CLongint visible;
  const long reference = area.Reference();
  auto visibleNow = [&]() {
    EXPECT_EQ(0, Call("TL_GetAreaVisible", {reference, visible}));
    return visible.Long();
  };
  EXPECT_EQ(0, visibleNow());
  TLCalls_Reset();
  area.SwitchPage(2);
  EXPECT_EQ(1, visibleNow());
  EXPECT_EQ(1, TLCalls_Count("InvalWindowRect"));
  area.SwitchPage(1);
  EXPECT_EQ(0, visibleNow());
  area.Close();
}

// TL_SetAreaVisible answers 0 for a capture area whether or not the visibility changes;
// TL_GetAreaVisible and TL_GetAreaRect read the area; a hidden area draws nothing of its own.
TEST_F(GrabberArea, VisibilityAndRectThroughTheAreaCommands) {
  OpenForm();
  tlhost::CLongint visible, left, top, right, bottom;
  ASSERT_EQ(0, Call("TL_GetAreaVisible", {fArea, visible}));
  EXPECT_EQ(1, visible.Long());
  for (long v : {0L, 0L, 1L, 1L}) {
    TLCalls_Reset();
    EXPECT_EQ(0, Call("TL_SetAreaVisible", {fArea, v}));
    ASSERT_EQ(0, Call("TL_GetAreaVisible", {fArea, visible}));
    EXPECT_EQ(v, visible.Long());
  }
  ASSERT_EQ(0, Call("TL_GetAreaRect", {fArea, left, top, right, bottom}));
  EXPECT_EQ((std::vector<long>{10, 10, 410, 310}),
            (std::vector<long>{left.Long(), top.Long(), right.Long(), bottom.Long()}));
  EXPECT_EQ(-50, Call("TL_SetAreaVisible", {fArea + 4, 1L}));
  EXPECT_EQ(-50, Call("TL_GetAreaVisible", {fArea + 4, visible}));
  EXPECT_EQ(0, visible.Long());
}

// The shut-down of the plug-in closes the capture areas still open (between the metering
// sessions and the movie areas, while QuickTime still runs): their grabbers go with them. The
// form's close afterwards names an area of the earlier start in its cell; it is not followed.
TEST_F(GrabberArea, ShutDownClosesOpenAreas) {
  const long before = TLQT_LiveComponentInstances();
  OpenForm(400, 300, "area movieArea TLMovie_Area 0 0 8 8\n");
  ASSERT_EQ(before + 1, TLQT_LiveComponentInstances());
  host.Shutdown();
  EXPECT_EQ(before, TLQT_LiveComponentInstances());
  fWindow->Close();
  EXPECT_EQ(0, fWindow->Object("grabArea")->area->Reference());
}

}  // namespace
