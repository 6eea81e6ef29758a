// Headless windows and controls: the window list and its layers, ports and coordinates,
// recorded invalidations and updates, and control values and parts.
#include <cstring>

#include "Controls.h"
#include "Fixture.h"
#include "MacOSTesting.h"

namespace {

using tltest::CToolboxTest;
using tltest::P;
using tltest::PStr;

// Tests call the Toolbox directly and read the results back through getters and the TLWin_, TLCtl_
// and TLCalls_ helpers, so no case depends on drawn pixels.
class WindowTest : public CToolboxTest {
 protected:
  // The content area is 200 high and 300 wide at the given corner; the port, hit-test and update
  // cases below depend on that size. The behind argument of -1 asks for a place in front of the
  // others, which still leaves the window inside its own layer.
  static WindowRef Make(const char* title, short procID, bool visible = true, short top = 100, short left = 50) {
    const Rect bounds{top, left, static_cast<short>(top + 200), static_cast<short>(left + 300)};
    return NewCWindow(nullptr, &bounds, PStr(title), visible, procID, reinterpret_cast<WindowRef>(-1), false, 0);
  }
};

TEST_F(WindowTest, TheListKeepsLayersFrontToBack) {
  WindowRef doc1 = Make("doc1", documentProc);
  WindowRef palette = Make("palette", floatProc);
  WindowRef doc2 = Make("doc2", documentProc);
  WindowRef hidden = Make("hidden", documentProc, false);
  // This is created last, but so is each window when it is made: a new window goes to the front of
  // its layer only. That is why doc2 ends up ahead of doc1, while palette stays above documents
  // made after it.
  WindowRef modal = Make("modal", movableDBoxProc);
  ASSERT_TRUE(doc1 && palette && doc2 && hidden && modal);
  std::vector<std::string> order;
  for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
    Str255 title;
    GetWTitle(w, title);
    order.push_back(P(title));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"modal", "palette", "hidden", "doc2", "doc1"}));
  EXPECT_EQ(FrontWindow(), modal);
  // Hiding does not unlink a window. The modal one stops being the front window but still heads
  // the list, which the GetWindowList check further down depends on.
  HideWindow(modal);
  EXPECT_EQ(FrontWindow(), palette);
  EXPECT_EQ(FrontNonFloatingWindow(), doc2) << "floating and hidden windows are passed over";
  SelectWindow(doc1);
  EXPECT_EQ(FrontNonFloatingWindow(), doc1);
  EXPECT_TRUE(IsWindowHilited(doc1));
  EXPECT_FALSE(IsWindowHilited(doc2));
  EXPECT_EQ(GetWindowList(), modal) << "a document never goes above the modal layer";
  EXPECT_EQ(GetWindowKind(doc1), kApplicationWindowKind);
  SetWindowKind(doc1, 14);
  EXPECT_EQ(GetWindowKind(doc1), 14);
  WindowClass c = 0;
  EXPECT_EQ(GetWindowClass(palette, &c), noErr);
  EXPECT_EQ(c, static_cast<WindowClass>(kFloatingWindowClass));
  SetWTitle(doc2, PStr("renamed"));
  EXPECT_EQ(TLCalls_Count("SetWTitle"), 1);
  DisposeWindow(doc2);
  EXPECT_FALSE(IsValidWindowPtr(doc2));
  EXPECT_EQ(GetWindowKind(doc2), 0) << "a disposed window answers nothing";
  // Five windows were made and one disposed of; the count includes the hidden ones.
  EXPECT_EQ(TLWin_Count(), 4);
}

TEST_F(WindowTest, PortsAndCoordinates) {
  WindowRef w = Make("w", documentProc, true, 100, 50);
  CGrafPtr port = GetWindowPort(w);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(GetWindowFromPort(port), w);
  EXPECT_EQ(reinterpret_cast<void*>(port), reinterpret_cast<void*>(w)) << "a window starts with its port";
  Rect r;
  GetPortBounds(port, &r);
  EXPECT_EQ(r.bottom, 200);
  EXPECT_EQ(r.right, 300);
  GetWindowBounds(w, kWindowStructureRgn, &r);
  // The structure region includes the title bar, which lies above the content top of 100.
  EXPECT_EQ(r.top, 100 - kTLTitleBarHeight);
  // GlobalToLocal and LocalToGlobal work on the current port, so the window's port has to be set
  // before any conversion.
  SetPortWindowPort(w);
  // A Point lists v before h: 110 - 100 gives 10 down and 60 - 50 gives 10 across.
  Point p{110, 60};
  GlobalToLocal(&p);
  EXPECT_EQ(p.v, 10);
  EXPECT_EQ(p.h, 10);
  // The port's top left corner is now called (5, 5), so the same global point converts to 110 -
  // 100 + 5 = 15.
  SetOrigin(5, 5);
  p = Point{110, 60};
  GlobalToLocal(&p);
  EXPECT_EQ(p.v, 15);
  LocalToGlobal(&p);
  EXPECT_EQ(p.v, 110);
  // MoveWindow takes h before v, so the content now starts at v 40, h 0. The origin survives the
  // move, and that corner converts to (5, 5).
  MoveWindow(w, 0, 40, false);
  p = Point{40, 0};
  GlobalToLocal(&p);
  EXPECT_EQ(p.v, 5);
  EXPECT_EQ(p.h, 5);
  WindowRef hit = nullptr;
  EXPECT_EQ(FindWindow(Point{50, 10}, &hit), inContent);
  EXPECT_EQ(hit, w);
  // v 30 is above the content top of 40 but below the menu bar, so it falls in the title bar.
  EXPECT_EQ(FindWindow(Point{30, 10}, &hit), inDrag);
  EXPECT_EQ(FindWindow(Point{10, 10}, &hit), inMenuBar);
  EXPECT_EQ(FindWindow(Point{700, 900}, &hit), inDesk);
  EXPECT_EQ(hit, nullptr);
  RgnHandle content = NewRgn();
  EXPECT_EQ(GetWindowRegion(w, kWindowContentRgn, content), noErr);
  Rect box;
  GetRegionBounds(content, &box);
  EXPECT_EQ(box.top, 40);
  DisposeRgn(content);
  DisposeWindow(w);
  GrafPtr current = nullptr;
  GetPort(&current);
  EXPECT_NE(current, port) << "disposing of the current window's port leaves a valid port current";
}

TEST_F(WindowTest, InvalidationsAreRecordedAndDeliveredAsUpdates) {
  WindowRef w = Make("w", documentProc, false);
  EXPECT_FALSE(TLWin_UpdateBox(w, nullptr));
  const Rect a{1, 2, 3, 4}, b{10, 10, 20, 20}, outside{500, 500, 600, 600};
  EXPECT_EQ(InvalWindowRect(w, &a), noErr);
  EXPECT_EQ(InvalWindowRect(w, &b), noErr);
  // This rectangle lies wholly outside the 200 by 300 content. It is still recorded, but adds
  // nothing to the update box, which stays the union of a and b.
  EXPECT_EQ(InvalWindowRect(w, &outside), noErr);
  ASSERT_EQ(TLWin_InvalCount(w), 3);
  Rect r;
  // Invalidations are indexed from zero in the order they were made, so 1 is b.
  ASSERT_TRUE(TLWin_GetInval(w, 1, &r));
  EXPECT_TRUE(EqualRect(&r, &b));
  EXPECT_EQ(TLCalls_Count("InvalWindowRect"), 3);
  ASSERT_TRUE(TLWin_UpdateBox(w, &r));
  const Rect both{1, 2, 20, 20};
  EXPECT_TRUE(EqualRect(&r, &both)) << "clipped to the content";

  EventRecord e;
  EXPECT_FALSE(GetNextEvent(everyEvent, &e)) << "no update for a hidden window";
  ShowWindow(w);
  ASSERT_TRUE(GetNextEvent(everyEvent, &e));
  EXPECT_EQ(e.what, updateEvt);
  // The event message holds 32 bits, so only the low half of a 64-bit window pointer can be
  // compared.
  EXPECT_EQ(UInt32(e.message), static_cast<UInt32>(reinterpret_cast<uintptr_t>(w)));
  EXPECT_TRUE(GetNextEvent(updateMask, &e)) << "repeated until the window is updated";
  BeginUpdate(w);
  EndUpdate(w);
  EXPECT_FALSE(GetNextEvent(everyEvent, &e));
  EXPECT_EQ(e.what, nullEvent);
  TLWin_ClearInval(w);
  EXPECT_EQ(TLWin_InvalCount(w), 0);
  EXPECT_EQ(InvalWindowRect(reinterpret_cast<WindowRef>(&e), &a), errInvalidWindowRef);
}

TEST_F(WindowTest, ControlValuesStayInTheirRange) {
  WindowRef w = Make("w", documentProc);
  const Rect bounds{10, 10, 22, 210};
  ControlRef bar = NewControl(w, &bounds, PStr(""), true, 0, 0, 100, kControlProgressBarProc, 0);
  ASSERT_NE(bar, nullptr);
  SetControlValue(bar, 50);
  EXPECT_EQ(GetControlValue(bar), 50);
  SetControlValue(bar, 150);
  EXPECT_EQ(GetControlValue(bar), 100);
  SetControlValue(bar, -5);
  EXPECT_EQ(GetControlValue(bar), 0);
  SetControlValue(bar, 80);
  SetControlMaximum(bar, 60);
  EXPECT_EQ(GetControlValue(bar), 60) << "a lower maximum pulls the value down";
  // The new minimum of 70 is above the maximum of 60, so it pushes the maximum up to 70 and the
  // value with it.
  SetControlMinimum(bar, 70);
  EXPECT_EQ(GetControlMinimum(bar), 70);
  EXPECT_EQ(GetControlMaximum(bar), 70) << "the maximum is never below the minimum";
  EXPECT_EQ(GetControlValue(bar), 70);
  SetControl32BitMaximum(bar, 100000);
  SetControl32BitValue(bar, 99999);
  EXPECT_EQ(GetControl32BitValue(bar), 99999);
  EXPECT_EQ(GetControlValue(bar), 32767) << "the 16-bit view is pinned";

  Boolean indeterminate = false;
  Size size = 0;
  EXPECT_EQ(GetControlData(bar, 0, kControlProgressBarIndeterminateTag, 1, &indeterminate, &size), noErr);
  EXPECT_EQ(size, 1);
  indeterminate = true;
  EXPECT_EQ(SetControlData(bar, 0, kControlProgressBarIndeterminateTag, 1, &indeterminate), noErr);
  // Cleared first so that a true result can only have come from the control.
  indeterminate = false;
  GetControlData(bar, 0, kControlProgressBarIndeterminateTag, 1, &indeterminate, nullptr);
  EXPECT_TRUE(indeterminate);
  EXPECT_EQ(GetControlData(bar, 0, 'none', 4, nullptr, nullptr), errDataNotSupported);
  IdleControls(w);
  IdleControls(w);
  EXPECT_EQ(TLCtl_IdleCount(bar), 2);
}

TEST_F(WindowTest, ClicksFindVisibleActiveControls) {
  WindowRef w = Make("w", documentProc);
  const Rect okBox{10, 10, 30, 80}, checkBox{40, 10, 60, 80};
  ControlRef ok = NewControl(w, &okBox, PStr("OK"), true, 0, 0, 1, pushButProc, 0);
  ControlRef check = NewControl(w, &checkBox, PStr("Loop"), true, 0, 0, 1, checkBoxProc, 0);
  ControlRef found = nullptr;
  EXPECT_EQ(FindControl(Point{20, 20}, w, &found), kControlButtonPart);
  EXPECT_EQ(found, ok);
  EXPECT_EQ(TrackControl(ok, Point{20, 20}, nullptr), kControlButtonPart);
  EXPECT_EQ(FindControl(Point{50, 20}, w, &found), kControlCheckBoxPart);
  EXPECT_EQ(found, check);
  // v 35 falls in the gap between the boxes, which end at 30 and start at 40; a miss also resets
  // the found control to null.
  EXPECT_EQ(FindControl(Point{35, 20}, w, &found), kControlNoPart);
  EXPECT_EQ(found, nullptr);
  DeactivateControl(ok);
  EXPECT_EQ(FindControl(Point{20, 20}, w, &found), kControlNoPart) << "inactive";
  // Made active again first, so that the next miss is due to hiding alone.
  ActivateControl(ok);
  HideControl(ok);
  EXPECT_EQ(FindControl(Point{20, 20}, w, &found), kControlNoPart) << "hidden";
  DisposeControl(check);
  EXPECT_FALSE(TLCtl_IsControl(check));
  DisposeWindow(w);
  EXPECT_FALSE(TLCtl_IsControl(ok)) << "controls go with their window";
}

}  // namespace
