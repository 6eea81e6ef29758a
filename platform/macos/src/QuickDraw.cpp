// QuickDraw stand-in: ports, devices, port state, rectangles, regions and cursors (QuickDraw.h).
#include "QuickDraw.h"

#include <cstring>
#include <map>
#include <string>

#include "CallLog.h"
#include "QuickDrawInternal.h"
#include "Resources.h"
#include "MacOSTesting.h"

namespace {

// The widest rectangle 16-bit coordinates can express; as a port's first clip region it cuts off
// next to nothing.
constexpr Rect kWideOpen = {-32768, -32768, 32767, 32767};

struct CScreen {
  // TLQD_Reset passes these same three numbers again, so a change here has to be made there too.
  short fWidth = 1024;
  short fHeight = 768;
  short fMenuBar = 22;
};

CScreen& Screen() {
  static CScreen screen;
  return screen;
}

// The main device: not a Memory Manager block, so that it never counts as a live handle.
GDevice gMainDevice;
// Gives the static record the double indirection of a handle: &gMainDeviceMaster serves as the
// GDHandle. It must never reach DisposeHandle.
GDPtr gMainDeviceMaster = &gMainDevice;
PixMap gScreenPixMap;
PixMapPtr gScreenPixMapMaster = &gScreenPixMap;

struct CState {
  GrafPort fScreenPort{};
  // Kept as given, possibly null or no longer a live port. Code that uses the port's fields goes
  // through Cur(), which checks it.
  GrafPtr fCurrent = nullptr;
  // Never null once the state is built: the setters put the main device in place of null.
  GDHandle fDevice = nullptr;
  short fCursorID = 0;
};

OSErr gQDErr = noErr;  // apart from the state: NewRgn sets it while the state is being built

CState& State();

// Rebuilds the device and its pixel map from the screen size. It runs while State() is still
// constructing its static object, so neither it nor ScreenRect may call State().
void SyncMainDevice() {
  gMainDevice.gdRefNum = 0;
  gMainDevice.gdID = 0;
  gMainDevice.gdType = 2;  // direct colour
  gMainDevice.gdPixelSize = 32;
  gMainDevice.gdFlags = 0;
  gMainDevice.gdRect = tlqd::ScreenRect();
  gMainDevice.gdNextGD = nullptr;
  gMainDevice.gdPMap = &gScreenPixMapMaster;
  const Rect screen = tlqd::ScreenRect();
  // Clears the record first, which leaves baseAddr null: the screen has bounds and a format but no
  // pixels in memory.
  gScreenPixMap = PixMap{};
  // At 1024 pixels a row has 4096 bytes, 0x1000, stored as 0x9000 with the pixel map bit.
  gScreenPixMap.rowBytes = static_cast<SInt16>(0x8000 | ((screen.right * 4) & 0x3FFF));
  gScreenPixMap.bounds = screen;
  gScreenPixMap.hRes = gScreenPixMap.vRes = 72 << 16;
  gScreenPixMap.pixelType = RGBDirect;
  gScreenPixMap.pixelSize = 32;
  gScreenPixMap.cmpCount = 3;
  gScreenPixMap.cmpSize = 8;
  gScreenPixMap.pixelFormat = 32;
}

// The screen port and its regions are made when the library loads, so that they are never
// counted among the handles a test leaves behind.
struct CStateHolder {
  CState fState;
  CStateHolder() {
    SyncMainDevice();
    // Makes the regions through NewRgn and SetRegionRect, which must not use State() either while
    // this constructor runs.
    tlqd::InitPortRecord(&fState.fScreenPort, kTLPortBasic, tlqd::ScreenRect(), Point{0, 0});
    fState.fCurrent = &fState.fScreenPort;
    fState.fDevice = &gMainDeviceMaster;
  }
};

CState& State() {
  static CStateHolder holder;
  return holder.fState;
}

// The value is not used; the initialiser exists to call State() at load time.
[[maybe_unused]] const bool gEarly = (State(), true);

// The gate for region handles: null and anything the Memory Manager does not know give null before
// being dereferenced. Functions here test it before calling RgnBytes.
RgnPtr RgnOf(RgnHandle rgn) { return rgn && TLMem_IsHandle(reinterpret_cast<Handle>(rgn)) ? *rgn : nullptr; }

Size RgnBytes(RgnHandle rgn) { return GetHandleSize(reinterpret_cast<Handle>(rgn)); }

bool IsEmpty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// Classic region data after the 10-byte header: per scanline a v, then h values, then 0x7FFF;
// the data end with 0x7FFF. Calls f(v or h, isV) for every coordinate word.
template <typename F>
void ForEachRegionWord(RgnPtr p, Size bytes, F f) {
  // The word count bounds the walk, so data without an end mark cannot run past the block. A plain
  // rectangle has 10 bytes, hence 0 words and no calls.
  const Size words = (bytes - 10) / 2;
  SInt16* w = reinterpret_cast<SInt16*>(reinterpret_cast<char*>(p) + 10);
  Size i = 0;
  // An end mark where a v is expected closes the region. For the words 10, 5, 20, end, 30, 5, 20,
  // end, end, f gets 10 as v, 5 and 20 as h, then 30 as v and 5 and 20 again. It receives a
  // reference, so it may change the word in place.
  while (i < words && w[i] != 0x7FFF) {
    f(w[i], true);
    ++i;
    while (i < words && w[i] != 0x7FFF) {
      f(w[i], false);
      ++i;
    }
    ++i;  // end of the scanline
  }
}

// The current port if it is live, otherwise null. Setters built on it then do nothing, and getters
// either give a default or leave the output alone.
GrafPtr Cur() { return tlqd::Live(State().fCurrent); }

// Unknown values come out black, just as blackColor does.
RGBColor ClassicColor(long color) {
  switch (color) {
    case whiteColor: return {0xFFFF, 0xFFFF, 0xFFFF};
    case redColor: return {0xDD6B, 0x08C2, 0x06A2};
    case greenColor: return {0x0000, 0x8000, 0x11B0};
    case blueColor: return {0x0000, 0x0000, 0xD400};
    case cyanColor: return {0x0241, 0xAB54, 0xEAFF};
    case magentaColor: return {0xF2D7, 0x0856, 0x84EC};
    case yellowColor: return {0xFC00, 0xF37D, 0x052F};
    default: return {0, 0, 0};
  }
}

struct CCursors {
  Cursor fBuiltIn[5]{};
  CursPtr fMasters[5]{};
  // Keyed by the address of the data, since SetCursor receives a plain pointer and has to find out
  // which id it stands for.
  std::map<const Cursor*, short> fIDs;  // data of the cursors handed out, by id
  CCursors() {
    for (int i = 0; i < 5; ++i) {
      // Must differ for each one, because SetCursor recognises copies by comparing contents.
      fBuiltIn[i].data[0] = static_cast<SInt16>(i);  // tells the built-in cursors apart
      fBuiltIn[i].hotSpot = Point{static_cast<short>(i), static_cast<short>(i)};
      fMasters[i] = &fBuiltIn[i];
      fIDs[&fBuiltIn[i]] = static_cast<short>(i);
    }
  }
};

CCursors& Cursors() {
  static CCursors cursors;
  return cursors;
}

}  // namespace

// ---- internal ----

namespace tlqd {

Rect ScreenRect() { return Rect{0, 0, Screen().fHeight, Screen().fWidth}; }
short MenuBarHeight() { return Screen().fMenuBar; }

bool InitPortRecord(GrafPtr port, short kind, const Rect& portRect, Point globalOrigin) {
  // Whatever the record held is wiped without being disposed. The magic stays 0 until both regions
  // exist, so a port that failed here doesn't carry the mark of a live one.
  std::memset(port, 0, sizeof *port);
  // Both regions are tried before the test, so the failure branch has to free whichever one was
  // made.
  RgnHandle clip = NewRgn();
  RgnHandle vis = NewRgn();
  if (!clip || !vis) {
    if (clip) DisposeRgn(clip);
    if (vis) DisposeRgn(vis);
    return false;
  }
  port->fMagic = kTLPortMagic;
  port->fKind = kind;
  port->portRect = portRect;
  port->fGlobalOrigin = globalOrigin;
  port->rgbFgColor = {0, 0, 0};
  port->rgbBkColor = {0xFFFF, 0xFFFF, 0xFFFF};
  port->fPen.pnSize = {1, 1};
  port->fPen.pnMode = patCopy;
  std::memset(port->fPen.pnPat, 0xFF, sizeof port->fPen.pnPat);
  port->txMode = srcOr;
  port->clipRgn = clip;
  port->visRgn = vis;
  SetRegionRect(clip, kWideOpen);
  // Drawing starts out visible in the whole port rectangle; the clip region above is independent
  // of it.
  SetRegionRect(vis, portRect);
  return true;
}

void ClosePortRecord(GrafPtr port) {
  // Makes a second close harmless, since the first one clears the magic.
  if (!Live(port)) return;
  DisposeRgn(port->clipRgn);
  DisposeRgn(port->visRgn);
  port->clipRgn = port->visRgn = nullptr;
  port->fMagic = 0;
  // The current port must not stay on a closed record, so the screen port takes over.
  if (State().fCurrent == port) State().fCurrent = &State().fScreenPort;
}

void PortRectChanged(GrafPtr port) {
  // The visible region becomes the whole port rectangle again, replacing any shape set with
  // SetPortVisibleRegion.
  if (Live(port)) SetRegionRect(port->visRgn, port->portRect);
}

GrafPtr CurrentPort() { return Cur(); }

void SetQDError(OSErr err) { gQDErr = err; }

void ForgetDevice(GDHandle gdh) {
  // A disposed device must not remain the current one; any other current device is left alone.
  if (gdh && State().fDevice == gdh) State().fDevice = &gMainDeviceMaster;
}

PixMapHandle ScreenPixMap() {
  SyncMainDevice();
  return &gScreenPixMapMaster;
}

Rect RegionBounds(RgnHandle rgn) {
  RgnPtr p = RgnOf(rgn);
  return p ? p->rgnBBox : Rect{0, 0, 0, 0};
}

void SetRegionRect(RgnHandle rgn, const Rect& r) {
  if (!RgnOf(rgn)) return;
  // Only a region with scanline data needs shrinking to the bare 10-byte header. If that fails,
  // the region stays as it was. The handle is followed again afterwards, because resizing may move
  // the block.
  if (RgnBytes(rgn) != 10) {
    SetHandleSize(reinterpret_cast<Handle>(rgn), 10);
    if (MemError() != noErr) return;
  }
  (*rgn)->rgnSize = 10;
  (*rgn)->rgnBBox = IsEmpty(r) ? Rect{0, 0, 0, 0} : r;
}

}  // namespace tlqd

// ---- ports and devices ----

void GetPort(GrafPtr* port) {
  if (port) *port = State().fCurrent;
}

// Stores the port unchecked and leaves the device alone, unlike SetGWorld.
void SetPort(GrafPtr port) { State().fCurrent = port; }

void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
  if (port) *port = State().fCurrent;
  if (gdh) *gdh = State().fDevice;
}

void SetGWorld(CGrafPtr port, GDHandle gdh) {
  State().fCurrent = port;
  GrafPtr live = tlqd::Live(port);
  // A graphics world brings its own device, and gdh is ignored for it. For any other port gdh
  // counts, with null meaning the main device.
  if (live && live->fKind == kTLPortGWorld)
    State().fDevice = live->fDevice ? live->fDevice : &gMainDeviceMaster;
  else
    State().fDevice = gdh ? gdh : &gMainDeviceMaster;
}

GDHandle GetMainDevice(void) {
  // Refreshes the shared record on each request, which also undoes changes a caller made to it.
  SyncMainDevice();
  return &gMainDeviceMaster;
}

GDHandle GetGDevice(void) { return State().fDevice; }
void SetGDevice(GDHandle gdh) { State().fDevice = gdh ? gdh : &gMainDeviceMaster; }
GDHandle GetDeviceList(void) { return GetMainDevice(); }
// The main device has no successor and offscreen devices are not linked, so a walk from
// GetDeviceList visits one device.
GDHandle GetNextDevice(GDHandle curDevice) { return curDevice ? (*curDevice)->gdNextGD : nullptr; }

BitMap* GetQDGlobalsScreenBits(BitMap* screenBits) {
  if (!screenBits) return nullptr;
  // Only the bounds are meaningful, since there is no screen memory to point at.
  screenBits->baseAddr = nullptr;
  screenBits->rowBytes = 0;
  screenBits->bounds = tlqd::ScreenRect();
  return screenBits;
}

Boolean IsValidPort(CGrafPtr port) { return tlqd::Live(port) != nullptr; }
OSErr QDError(void) { return gQDErr; }

void InitPort(GrafPtr port) {
  if (!port) return;
  // On failure the previous port stays current and QDError reports memFullErr.
  if (!tlqd::InitPortRecord(port, kTLPortBasic, tlqd::ScreenRect(), Point{0, 0})) {
    gQDErr = memFullErr;
    return;
  }
  gQDErr = noErr;
  State().fCurrent = port;
}

void OpenPort(GrafPtr port) { InitPort(port); }

void ClosePort(GrafPtr port) {
  // The screen port is the fallback when other ports close, so it stays open.
  if (port == &State().fScreenPort) return;
  tlqd::ClosePortRecord(port);
}

// ---- port accessors ----

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
  if (!rect) return nullptr;
  GrafPtr p = tlqd::Live(port);
  *rect = p ? p->portRect : Rect{0, 0, 0, 0};
  return rect;
}

void SetPortBounds(CGrafPtr port, const Rect* rect) {
  GrafPtr p = tlqd::Live(port);
  if (!p || !rect) return;
  // The visible region follows, but the clip region and a world's pixel map bounds keep their
  // values.
  p->portRect = *rect;
  tlqd::PortRectChanged(p);
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
  // Copies into the caller's region, which must already exist; the port's own handle is not given
  // out. For a port that isn't live the region is returned unchanged.
  if (GrafPtr p = tlqd::Live(port)) CopyRgn(p->clipRgn, clipRgn);
  return clipRgn;
}

void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
  if (GrafPtr p = tlqd::Live(port)) CopyRgn(clipRgn, p->clipRgn);
}

RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
  if (GrafPtr p = tlqd::Live(port)) CopyRgn(p->visRgn, visRgn);
  return visRgn;
}

void SetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
  if (GrafPtr p = tlqd::Live(port)) CopyRgn(visRgn, p->visRgn);
}

RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* color) {
  if (GrafPtr p = tlqd::Live(port); p && color) *color = p->rgbFgColor;
  return color;
}

RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* color) {
  if (GrafPtr p = tlqd::Live(port); p && color) *color = p->rgbBkColor;
  return color;
}

// Zero stands for a port that is not live, though it can also be the real value, as in a fresh
// port. IsValidPort tells the two apart.
SInt16 GetPortTextFont(CGrafPtr port) { return tlqd::Live(port) ? port->txFont : 0; }
SInt16 GetPortTextSize(CGrafPtr port) { return tlqd::Live(port) ? port->txSize : 0; }
Style GetPortTextFace(CGrafPtr port) { return tlqd::Live(port) ? port->txFace : 0; }
SInt16 GetPortTextMode(CGrafPtr port) { return tlqd::Live(port) ? port->txMode : 0; }
SInt16 GetPortPenMode(CGrafPtr port) { return tlqd::Live(port) ? port->fPen.pnMode : 0; }

Point* GetPortPenSize(CGrafPtr port, Point* penSize) {
  if (GrafPtr p = tlqd::Live(port); p && penSize) *penSize = p->fPen.pnSize;
  return penSize;
}

Point* GetPortPenLocation(CGrafPtr port, Point* penLocation) {
  if (GrafPtr p = tlqd::Live(port); p && penLocation) *penLocation = p->fPen.pnLoc;
  return penLocation;
}

// ---- state of the current port ----

void RGBForeColor(const RGBColor* color) {
  if (GrafPtr p = Cur(); p && color) p->rgbFgColor = *color;
}

void RGBBackColor(const RGBColor* color) {
  if (GrafPtr p = Cur(); p && color) p->rgbBkColor = *color;
}

void GetForeColor(RGBColor* color) {
  if (!color) return;
  GrafPtr p = Cur();
  *color = p ? p->rgbFgColor : RGBColor{0, 0, 0};
}

void GetBackColor(RGBColor* color) {
  if (!color) return;
  GrafPtr p = Cur();
  *color = p ? p->rgbBkColor : RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

void ForeColor(long color) {
  // The classic constants are stored as full RGB values, so after ForeColor(redColor),
  // GetForeColor gives 0xDD6B, 0x08C2, 0x06A2.
  const RGBColor c = ClassicColor(color);
  RGBForeColor(&c);
}

void BackColor(long color) {
  const RGBColor c = ClassicColor(color);
  RGBBackColor(&c);
}

void GetPenState(PenState* pnState) {
  if (GrafPtr p = Cur(); p && pnState) *pnState = p->fPen;
}

void SetPenState(const PenState* pnState) {
  // Replaces the whole pen, its location included, so a state from GetPenState also moves the pen
  // back.
  if (GrafPtr p = Cur(); p && pnState) p->fPen = *pnState;
}

void PenNormal(void) {
  // Resets size, mode and pattern but leaves the pen where it is.
  if (GrafPtr p = Cur()) {
    p->fPen.pnSize = {1, 1};
    p->fPen.pnMode = patCopy;
    std::memset(p->fPen.pnPat, 0xFF, sizeof p->fPen.pnPat);
  }
}

void PenSize(short width, short height) {
  // A Point holds v before h, so the height comes first here, and MoveTo likewise swaps its
  // arguments.
  if (GrafPtr p = Cur()) p->fPen.pnSize = Point{height, width};
}

void PenMode(short mode) {
  if (GrafPtr p = Cur()) p->fPen.pnMode = mode;
}

void PenPat(const Pattern* pat) {
  if (GrafPtr p = Cur(); p && pat) std::memcpy(p->fPen.pnPat, *pat, sizeof(Pattern));
}

void HidePen(void) {
  // A counter, not a flag: after two calls it is 2 lower, and it takes two ShowPen calls to get
  // back.
  if (GrafPtr p = Cur()) --p->pnVis;
}

void ShowPen(void) {
  if (GrafPtr p = Cur()) ++p->pnVis;
}

void MoveTo(short h, short v) {
  if (GrafPtr p = Cur()) p->fPen.pnLoc = Point{v, h};
}

void Move(short dh, short dv) {
  if (GrafPtr p = Cur()) {
    p->fPen.pnLoc.h = static_cast<short>(p->fPen.pnLoc.h + dh);
    p->fPen.pnLoc.v = static_cast<short>(p->fPen.pnLoc.v + dv);
  }
}

void GetPen(Point* pt) {
  if (GrafPtr p = Cur(); p && pt) *pt = p->fPen.pnLoc;
}

void TextFont(short font) {
  if (GrafPtr p = Cur()) p->txFont = font;
}

void TextSize(short size) {
  if (GrafPtr p = Cur()) p->txSize = size;
}

void TextFace(short face) {
  if (GrafPtr p = Cur()) p->txFace = static_cast<Style>(face);
}

void TextMode(short mode) {
  if (GrafPtr p = Cur()) p->txMode = mode;
}

void GetClip(RgnHandle rgn) {
  if (GrafPtr p = Cur()) CopyRgn(p->clipRgn, rgn);
}

void SetClip(RgnHandle rgn) {
  // The port takes a copy, so the caller still owns rgn and may change or dispose it.
  if (GrafPtr p = Cur()) CopyRgn(rgn, p->clipRgn);
}

void ClipRect(const Rect* r) {
  if (GrafPtr p = Cur(); p && r) tlqd::SetRegionRect(p->clipRgn, *r);
}

void SetOrigin(short h, short v) {
  GrafPtr p = Cur();
  if (!p) return;
  // The shift that brings the top left corner to (h, v). For bounds of top 0, left 0, bottom 100,
  // right 200, SetOrigin(10, 20) gives top 20, left 10, bottom 120, right 210. The clip region is
  // not shifted.
  const short dh = static_cast<short>(h - p->portRect.left), dv = static_cast<short>(v - p->portRect.top);
  OffsetRect(&p->portRect, dh, dv);
  OffsetRgn(p->visRgn, dh, dv);
  // A graphics world's pixels keep the port's coordinates.
  if (p->portPixMap && *p->portPixMap) OffsetRect(&(**p->portPixMap).bounds, dh, dv);
}

// Local coordinates of the current port: the port rectangle's top left lies at the global origin.
void GlobalToLocal(Point* pt) {
  GrafPtr p = Cur();
  if (!p || !pt) return;
  // With a global origin of 100 and a left edge of 10, global 130 becomes 130 - 100 + 10 = 40.
  // LocalToGlobal reverses it: 40 + 100 - 10 = 130.
  pt->h = static_cast<short>(pt->h - p->fGlobalOrigin.h + p->portRect.left);
  pt->v = static_cast<short>(pt->v - p->fGlobalOrigin.v + p->portRect.top);
}

void LocalToGlobal(Point* pt) {
  GrafPtr p = Cur();
  if (!p || !pt) return;
  pt->h = static_cast<short>(pt->h + p->fGlobalOrigin.h - p->portRect.left);
  pt->v = static_cast<short>(pt->v + p->fGlobalOrigin.v - p->portRect.top);
}

// ---- rectangles and points ----

void SetRect(Rect* r, short left, short top, short right, short bottom) {
  if (r) *r = Rect{top, left, bottom, right};
}

void OffsetRect(Rect* r, short dh, short dv) {
  if (!r) return;
  r->left = static_cast<short>(r->left + dh);
  r->right = static_cast<short>(r->right + dh);
  r->top = static_cast<short>(r->top + dv);
  r->bottom = static_cast<short>(r->bottom + dv);
}

void InsetRect(Rect* r, short dh, short dv) {
  if (!r) return;
  r->left = static_cast<short>(r->left + dh);
  r->right = static_cast<short>(r->right - dh);
  r->top = static_cast<short>(r->top + dv);
  r->bottom = static_cast<short>(r->bottom - dv);
  // Insetting too far collapses to zeros instead of leaving crossed edges: 0..10 inset by 6 would
  // be 6..4. Negative amounts enlarge the rectangle.
  if (IsEmpty(*r)) *r = Rect{0, 0, 0, 0};
}

Boolean SectRect(const Rect* src1, const Rect* src2, Rect* dstRect) {
  if (!src1 || !src2 || !dstRect) return false;
  // Built in a local so that dstRect may be one of the sources.
  Rect r;
  r.top = src1->top > src2->top ? src1->top : src2->top;
  r.left = src1->left > src2->left ? src1->left : src2->left;
  r.bottom = src1->bottom < src2->bottom ? src1->bottom : src2->bottom;
  r.right = src1->right < src2->right ? src1->right : src2->right;
  // Rectangles that merely touch, one ending at 10 and the other starting at 10, do not intersect.
  if (IsEmpty(r)) {
    *dstRect = Rect{0, 0, 0, 0};
    return false;
  }
  *dstRect = r;
  return true;
}

void UnionRect(const Rect* src1, const Rect* src2, Rect* dstRect) {
  if (!src1 || !src2 || !dstRect) return;
  Rect r;
  // Empty rectangles get no special treatment: joining 50..60 with an all-zero rectangle gives
  // 0..60.
  r.top = src1->top < src2->top ? src1->top : src2->top;
  r.left = src1->left < src2->left ? src1->left : src2->left;
  r.bottom = src1->bottom > src2->bottom ? src1->bottom : src2->bottom;
  r.right = src1->right > src2->right ? src1->right : src2->right;
  *dstRect = r;
}

Boolean EqualRect(const Rect* rect1, const Rect* rect2) {
  return rect1 && rect2 && rect1->top == rect2->top && rect1->left == rect2->left &&
         rect1->bottom == rect2->bottom && rect1->right == rect2->right;
}

// Null counts as empty.
Boolean EmptyRect(const Rect* r) { return !r || IsEmpty(*r); }

Boolean PtInRect(Point pt, const Rect* r) {
  // The right and bottom edges lie outside, so adjoining rectangles never share a point.
  return r && pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

void Pt2Rect(Point pt1, Point pt2, Rect* dstRect) {
  if (!dstRect) return;
  // Accepts the two corners in any order. By the rule in PtInRect, the lower right one is not
  // inside the result.
  dstRect->top = pt1.v < pt2.v ? pt1.v : pt2.v;
  dstRect->bottom = pt1.v < pt2.v ? pt2.v : pt1.v;
  dstRect->left = pt1.h < pt2.h ? pt1.h : pt2.h;
  dstRect->right = pt1.h < pt2.h ? pt2.h : pt1.h;
}

void SetPt(Point* pt, short h, short v) {
  if (pt) *pt = Point{v, h};
}

Boolean EqualPt(Point pt1, Point pt2) { return pt1.h == pt2.h && pt1.v == pt2.v; }

void AddPt(Point src, Point* dst) {
  if (!dst) return;
  dst->h = static_cast<short>(dst->h + src.h);
  dst->v = static_cast<short>(dst->v + src.v);
}

void SubPt(Point src, Point* dst) {
  if (!dst) return;
  dst->h = static_cast<short>(dst->h - src.h);
  dst->v = static_cast<short>(dst->v - src.v);
}

// ---- regions ----

RgnHandle NewRgn(void) {
  // Ten bytes are the size word and the bounding box, which is all an empty or rectangular region
  // needs.
  Handle h = NewHandle(10);
  if (!h) {
    gQDErr = memFullErr;
    return nullptr;
  }
  RgnHandle rgn = reinterpret_cast<RgnHandle>(h);
  (*rgn)->rgnSize = 10;
  (*rgn)->rgnBBox = Rect{0, 0, 0, 0};
  gQDErr = noErr;
  return rgn;
}

void DisposeRgn(RgnHandle rgn) {
  if (rgn) DisposeHandle(reinterpret_cast<Handle>(rgn));
}

void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn) {
  // Both regions must exist already. With a bad handle nothing is copied and QDError keeps its old
  // value.
  if (!RgnOf(srcRgn) || !RgnOf(dstRgn) || srcRgn == dstRgn) return;
  const Size bytes = RgnBytes(srcRgn);
  // The target takes the source's exact size before the copy. Both handles are followed only
  // afterwards, as resizing may move blocks; on failure the target keeps its contents.
  SetHandleSize(reinterpret_cast<Handle>(dstRgn), bytes);
  if (MemError() != noErr) {
    gQDErr = memFullErr;
    return;
  }
  std::memcpy(*dstRgn, *srcRgn, static_cast<size_t>(bytes));
  gQDErr = noErr;
}

void SetEmptyRgn(RgnHandle rgn) { tlqd::SetRegionRect(rgn, Rect{0, 0, 0, 0}); }

void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom) {
  tlqd::SetRegionRect(rgn, Rect{top, left, bottom, right});
}

void RectRgn(RgnHandle rgn, const Rect* r) {
  if (r) tlqd::SetRegionRect(rgn, *r);
}

void OffsetRgn(RgnHandle rgn, short dh, short dv) {
  RgnPtr p = RgnOf(rgn);
  // An empty region stays at zeros and is not moved.
  if (!p || IsEmpty(p->rgnBBox)) return;
  OffsetRect(&p->rgnBBox, dh, dv);
  // The bounding box and the scanline words must shift together, or PtInRgn would test them
  // against different places. No shifted coordinate may become 0x7FFF, which would read as an end
  // mark.
  ForEachRegionWord(p, RgnBytes(rgn), [&](SInt16& word, bool isV) {
    word = static_cast<SInt16>(word + (isV ? dv : dh));
  });
}

Rect* GetRegionBounds(RgnHandle region, Rect* bounds) {
  if (bounds) *bounds = tlqd::RegionBounds(region);
  return bounds;
}

Boolean EmptyRgn(RgnHandle rgn) {
  // A handle that is not a region has zero bounds, so it counts as empty.
  const Rect r = tlqd::RegionBounds(rgn);
  return IsEmpty(r);
}

Boolean EqualRgn(RgnHandle rgnA, RgnHandle rgnB) {
  if (!RgnOf(rgnA) || !RgnOf(rgnB)) return false;
  // Empty regions are equal whatever bytes they hold; all others must match byte for byte.
  if (EmptyRgn(rgnA) && EmptyRgn(rgnB)) return true;
  const Size bytes = RgnBytes(rgnA);
  return bytes == RgnBytes(rgnB) && std::memcmp(*rgnA, *rgnB, static_cast<size_t>(bytes)) == 0;
}

// Goes by size alone, so an empty region is rectangular too.
Boolean IsRegionRectangular(RgnHandle region) { return RgnOf(region) && RgnBytes(region) <= 10; }

Boolean PtInRgn(Point pt, RgnHandle rgn) {
  RgnPtr p = RgnOf(rgn);
  // Cheap rejection first; for a plain rectangle the bounding box is already the full answer.
  if (!p || !PtInRect(pt, &p->rgnBBox)) return false;
  if (RgnBytes(rgn) <= 10) return true;
  // Inside when an odd number of inversion points lie at or above and at or left of pt.
  bool inside = false, lineApplies = false;
  // Take lines at v 10 and v 30, each with h 5 and 20. For the point h 10, v 15 only the line at
  // 10 applies, and only its 5 lies at or left of the point, so there is one toggle and the point
  // is inside.
  ForEachRegionWord(p, RgnBytes(rgn), [&](SInt16& word, bool isV) {
    if (isV)
      lineApplies = word <= pt.v;
    else if (lineApplies && word <= pt.h)
      inside = !inside;
  });
  return inside;
}

// ---- cursors ----

CursHandle GetCursor(short cursorID) {
  CCursors& c = Cursors();
  // A resource takes precedence over a built-in cursor of the same id. One too small to hold a
  // Cursor is passed over.
  Handle h = GetResource('CURS', cursorID);
  if (h && GetHandleSize(h) >= static_cast<Size>(sizeof(Cursor))) {
    // Remembers the data's present address so that SetCursor can name the cursor when it is given
    // *handle.
    c.fIDs[reinterpret_cast<const Cursor*>(*h)] = cursorID;
    return reinterpret_cast<CursHandle>(h);
  }
  // These handles point at static records and must not be disposed. The arrow is obtained through
  // GetQDGlobalsArrow instead.
  if (cursorID >= iBeamCursor && cursorID <= watchCursor) return &c.fMasters[cursorID];
  return nullptr;
}

void SetCursor(const Cursor* crsr) {
  if (!crsr) return;
  CCursors& c = Cursors();
  auto it = c.fIDs.find(crsr);
  // -1 marks an unknown cursor. The address is tried first and the contents only after that.
  short id = it == c.fIDs.end() ? static_cast<short>(-1) : it->second;
  for (int i = 0; id < 0 && i < 5; ++i)  // a copy of a built-in cursor, as GetQDGlobalsArrow gives
    if (std::memcmp(crsr, &c.fBuiltIn[i], sizeof(Cursor)) == 0) id = static_cast<short>(i);
  State().fCursorID = id;
  tlcalls::Record("SetCursor", std::to_string(State().fCursorID));
}

void InitCursor(void) {
  State().fCursorID = 0;
  tlcalls::Record("InitCursor");
}

Cursor* GetQDGlobalsArrow(Cursor* arrow) {
  // A copy has an address of its own, so SetCursor identifies it by its contents as id 0.
  if (arrow) *arrow = Cursors().fBuiltIn[0];
  return arrow;
}

// ---- test controls ----

void TLQD_SetMainScreen(short width, short height, short menuBarHeight) {
  Screen().fWidth = width;
  Screen().fHeight = height;
  Screen().fMenuBar = menuBarHeight;
  // Must follow the new size, which it reads. The screen port's rectangle and visible region are
  // then brought into line.
  SyncMainDevice();
  GrafPtr screen = &State().fScreenPort;
  screen->portRect = tlqd::ScreenRect();
  tlqd::PortRectChanged(screen);
}

short TLQD_CursorID(void) { return State().fCursorID; }

void TLQD_Reset(void) {
  TLQD_SetMainScreen(1024, 768, 22);
  // The screen port's own state back to its defaults (its regions stay the same handles).
  GrafPtr screen = &State().fScreenPort;
  screen->rgbFgColor = {0, 0, 0};
  screen->rgbBkColor = {0xFFFF, 0xFFFF, 0xFFFF};
  // Also returns the pen location to zero, which PenNormal would not do.
  screen->fPen = PenState{};
  screen->fPen.pnSize = {1, 1};
  screen->fPen.pnMode = patCopy;
  std::memset(screen->fPen.pnPat, 0xFF, sizeof screen->fPen.pnPat);
  screen->txFont = 0;
  screen->txFace = 0;
  screen->txMode = srcOr;
  screen->txSize = 0;
  tlqd::SetRegionRect(screen->clipRgn, kWideOpen);
  // Ports and worlds that are still open are not closed here; they merely stop being current.
  State().fCurrent = &State().fScreenPort;
  State().fDevice = &gMainDeviceMaster;
  State().fCursorID = 0;
  gQDErr = noErr;
}
