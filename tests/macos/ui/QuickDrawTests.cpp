// QuickDraw port basics: rectangle arithmetic, port state, the current port and device, regions
// and cursors.
#include <cstring>

#include "Fixture.h"
#include "MacOSTesting.h"
#include "Rects.h"

namespace {

using tltest::CToolboxTest;

// Drives the QuickDraw port through its public calls and reads the outcome back with the matching
// getters. Drawing state lives in ports, and most setters act on whichever port is current, so the
// order of SetPort, setter and getter calls decides what a check means. Ports must be opened
// before use and closed before their stack storage goes away; regions are handles that are
// allocated first and disposed of last. Points and rectangles list the vertical coordinate first,
// while the calls that move or size them take the horizontal one first.
class QuickDrawTest : public CToolboxTest {};

using tltest::R;

std::string S(const Rect& r) {
  return std::to_string(r.top) + "," + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," +
         std::to_string(r.right);
}

TEST_F(QuickDrawTest, RectangleArithmetic) {
  // fMeet is the expected answer of SectRect; fSect is all zeros where the rectangles do not meet.
  struct Case {
    Rect fA, fB;
    bool fMeet;
    Rect fSect, fUnion;
  };
  // In the last row the intersection takes the larger top and left (-5, -2) and the smaller bottom
  // and right (-3, 0); the union takes the opposite extremes.
  const Case cases[] = {
      {R(0, 0, 10, 10), R(5, 5, 20, 20), true, R(5, 5, 10, 10), R(0, 0, 20, 20)},
      {R(0, 0, 10, 10), R(10, 0, 20, 10), false, R(0, 0, 0, 0), R(0, 0, 20, 10)},  // touching edges
      {R(0, 0, 10, 10), R(2, 2, 4, 4), true, R(2, 2, 4, 4), R(0, 0, 10, 10)},
      {R(-5, -5, 0, 0), R(-10, -2, -3, 7), true, R(-5, -2, -3, 0), R(-10, -5, 0, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(S(c.fA) + " / " + S(c.fB));
    // Left unset, so the zeros expected for touching rectangles must have been written by SectRect
    // itself.
    Rect sect, uni;
    EXPECT_EQ(SectRect(&c.fA, &c.fB, &sect), c.fMeet);
    EXPECT_TRUE(EqualRect(&sect, &c.fSect)) << S(sect);
    UnionRect(&c.fA, &c.fB, &uni);
    EXPECT_TRUE(EqualRect(&uni, &c.fUnion)) << S(uni);
  }
  Rect r;
  SetRect(&r, 10, 20, 30, 40);  // left, top, right, bottom
  EXPECT_EQ(S(r), "20,10,40,30");
  // Horizontal first: left 10 + 5 = 15, top 20 - 5 = 15.
  OffsetRect(&r, 5, -5);
  EXPECT_EQ(S(r), "15,15,35,35");
  InsetRect(&r, 2, 3);
  EXPECT_EQ(S(r), "18,17,32,33");
  // The rectangle is 16 wide and 14 high, and 10 off each side takes 20 from both: top 28 ends up
  // below bottom 22.
  InsetRect(&r, 10, 10);  // turned inside out: empty
  EXPECT_TRUE(EmptyRect(&r));
  const Rect box = R(0, 0, 10, 20);
  EXPECT_TRUE(PtInRect(Point{0, 0}, &box));
  EXPECT_TRUE(PtInRect(Point{9, 19}, &box));
  EXPECT_FALSE(PtInRect(Point{10, 5}, &box));  // bottom and right edges are outside
  EXPECT_FALSE(PtInRect(Point{5, 20}, &box));
}

TEST_F(QuickDrawTest, PortStateBelongsToEachPort) {
  GrafPort a, b;
  OpenPort(&a);
  OpenPort(&b);  // the current port now
  GrafPtr current = nullptr;
  GetPort(&current);
  EXPECT_EQ(current, &b);
  const RGBColor red{0xFFFF, 0, 0}, grey{0x8000, 0x8000, 0x8000};
  // None of these setters names a port; they change b because it is current.
  RGBForeColor(&red);
  RGBBackColor(&grey);
  TextFont(3);
  TextSize(12);
  TextFace(bold | italic);
  TextMode(srcCopy);
  PenSize(2, 3);
  MoveTo(7, 8);
  SetPort(&a);  // a keeps its defaults
  // Read while a is current: black on white here shows that the red and grey set above stayed in
  // b.
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  EXPECT_EQ(fore.red, 0);
  EXPECT_EQ(back.blue, 0xFFFF);
  EXPECT_EQ(GetPortTextFont(&a), 0);
  EXPECT_EQ(GetPortTextFont(&b), 3);
  EXPECT_EQ(GetPortTextSize(&b), 12);
  EXPECT_EQ(GetPortTextFace(&b), bold | italic);
  EXPECT_EQ(GetPortTextMode(&b), srcCopy);
  PenState pen;
  SetPort(&b);
  GetPenState(&pen);
  EXPECT_EQ(pen.pnSize.h, 2);
  EXPECT_EQ(pen.pnSize.v, 3);
  EXPECT_EQ(pen.pnLoc.h, 7);
  PenNormal();
  GetPenState(&pen);
  EXPECT_EQ(pen.pnSize.h, 1);
  EXPECT_EQ(pen.pnMode, patCopy);
  ForeColor(blackColor);
  GetForeColor(&fore);
  EXPECT_EQ(fore.red, 0);
  BackColor(whiteColor);
  GetBackColor(&back);
  EXPECT_EQ(back.green, 0xFFFF);

  // A null port is accepted and answered back; nothing else happens with it.
  SetPort(nullptr);
  GetPort(&current);
  EXPECT_EQ(current, nullptr);
  // With no current port there is nowhere to store the font, so b must still answer 3 and not 9
  // below.
  TextFont(9);
  GetForeColor(&fore);
  SetPort(&b);
  EXPECT_EQ(GetPortTextFont(&b), 3);

  // The device follows SetGWorld.
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  // A null device asks for the main device, which GetGWorld then reports.
  SetGWorld(&a, nullptr);
  GetGWorld(&port, &device);
  EXPECT_EQ(port, &a);
  EXPECT_EQ(device, GetMainDevice());
  EXPECT_EQ((*GetMainDevice())->gdRect.right, 1024);
  ClosePort(&a);
  ClosePort(&b);
  GetPort(&current);
  EXPECT_NE(current, &b) << "a closed port is no longer current";
  EXPECT_FALSE(IsValidPort(&b));
}

TEST_F(QuickDrawTest, RegionsKeepTheClassicLayout) {
  RgnHandle a = NewRgn(), b = NewRgn();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(EmptyRgn(a));
  const Rect r = R(10, 20, 30, 60);
  RectRgn(a, &r);
  // Two bytes of size and eight of bounding box; a rectangular region stores nothing more.
  EXPECT_EQ((*a)->rgnSize, 10);
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(a)), 10);
  CopyRgn(a, b);
  EXPECT_TRUE(EqualRgn(a, b));
  // Moving the copy must leave a alone. The box goes from 10,20,30,60 to 5,25,25,65.
  OffsetRgn(b, 5, -5);
  Rect bounds;
  GetRegionBounds(b, &bounds);
  EXPECT_EQ(S(bounds), "5,25,25,65");
  EXPECT_FALSE(EqualRgn(a, b));
  EXPECT_TRUE(PtInRgn(Point{10, 20}, a));
  EXPECT_FALSE(PtInRgn(Point{30, 20}, a));

  // An L-shaped region in the classic layout: rows 0-10 span 0-10, rows 10-20 span 0-5.
  const SInt16 data[] = {0, 0, 10, 0x7FFF, 10, 5, 10, 0x7FFF, 20, 0, 5, 0x7FFF, 0x7FFF};
  // Each row is a vertical position, the horizontal positions where inside and outside swap, and
  // 0x7FFF; one more 0x7FFF ends the list. Row 10 swaps 5 to 10, which cuts 0-10 down to 0-5. The
  // 13 words make 26 bytes, 36 with the header. Resizing may move the block, so the handle is
  // dereferenced again afterwards.
  SetHandleSize(reinterpret_cast<Handle>(a), 10 + sizeof data);
  (*a)->rgnSize = static_cast<UInt16>(10 + sizeof data);
  (*a)->rgnBBox = R(0, 0, 20, 10);
  std::memcpy(reinterpret_cast<char*>(*a) + 10, data, sizeof data);
  EXPECT_FALSE(IsRegionRectangular(a));
  struct Case {
    short v, h;
    bool fInside;
  };
  // 15,7 lies in the bounding box but in the notch of the L, so a test of the box alone would get
  // it wrong.
  for (const Case& c : {Case{5, 7, true}, Case{15, 2, true}, Case{15, 7, false}, Case{19, 4, true},
                        Case{20, 2, false}, Case{0, 9, true}}) {
    EXPECT_EQ(PtInRgn(Point{c.v, c.h}, a), c.fInside) << c.v << "," << c.h;
  }
  // The stored rows must move along with the box: 15,2 becomes 65,102 and 15,7 becomes 65,107.
  OffsetRgn(a, 100, 50);
  EXPECT_TRUE(PtInRgn(Point{65, 102}, a));
  EXPECT_FALSE(PtInRgn(Point{65, 107}, a));
  // b holds 10 bytes at this point, so the copy has to grow it to 36.
  CopyRgn(a, b);
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(b)), static_cast<Size>(10 + sizeof data));
  EXPECT_TRUE(EqualRgn(a, b));
  SetEmptyRgn(b);
  EXPECT_TRUE(EmptyRgn(b));
  EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(b)), 10);

  // The clip region of the current port.
  GrafPort port;
  OpenPort(&port);
  const Rect clip = R(1, 2, 3, 4);
  ClipRect(&clip);
  GetClip(b);
  GetRegionBounds(b, &bounds);
  EXPECT_EQ(S(bounds), "1,2,3,4");
  ClosePort(&port);
  DisposeRgn(a);
  DisposeRgn(b);
}

TEST_F(QuickDrawTest, CursorsAreRecorded) {
  CursHandle watch = GetCursor(watchCursor);
  ASSERT_NE(watch, nullptr);
  // SetCursor is given the cursor without its ID, yet the recorded ID must be that of the resource
  // it came from.
  SetCursor(*watch);
  EXPECT_EQ(TLQD_CursorID(), watchCursor);
  InitCursor();
  EXPECT_EQ(TLQD_CursorID(), 0);
  Cursor arrow;
  SetCursor(GetQDGlobalsArrow(&arrow));
  EXPECT_EQ(TLQD_CursorID(), 0);
  // The two direct calls; InitCursor must not be counted as a third.
  EXPECT_EQ(TLCalls_Count("SetCursor"), 2);
}

}  // namespace
