// QuickDraw stand-in, the port basics: graphics ports and their state (port rectangle, colours,
// pen, text settings, clip and visible regions), the current port and device, the main screen,
// rectangles, rectangular regions, points and cursors.
//
// Modelled for real: every port field above, GetPort/SetPort (a null port is accepted and
// answered back), GetGWorld/SetGWorld with the device, the coordinate conversions of the current
// port (a window port's local (0, 0) is the top left of the window's content on the screen, moved
// by SetOrigin), rectangle arithmetic, and regions kept in the classic layout (rgnSize, rgnBBox;
// a rectangular region is those 10 bytes) in Memory Manager handles.
//
// The main screen is 1024 x 768 with a 22-pixel menu bar (GetMBarHeight, Windows.h) until a test
// changes it with TLQD_SetMainScreen. Cursors are recorded: TLQD_CursorID tells which is shown.
//
// The port record is kept open for growth: drawing state adds its fields at the end of GrafPort;
// code outside this library uses the accessors. Pixel maps, colour tables and offscreen graphics
// worlds are in QDOffscreen.h. Drawing (shapes, pixels, CopyBits) reaches real pixels in graphics
// worlds; pictures are recorded and played back (see their sections below).
#pragma once
#include "MacMemory.h"
#include "MacTypes.h"

#pragma pack(push, 2)

typedef UInt8 Pattern[8];
typedef SInt16 Bits16[16];

struct MacRegion {
  UInt16 rgnSize;  // bytes of the region, 10 for a rectangle
  Rect rgnBBox;
};
typedef struct MacRegion MacRegion;
typedef MacRegion* RgnPtr;
typedef RgnPtr* RgnHandle;

struct BitMap {
  Ptr baseAddr;
  SInt16 rowBytes;
  Rect bounds;
};
typedef struct BitMap BitMap;
typedef BitMap* BitMapPtr;

struct PenState {
  Point pnLoc;
  Point pnSize;
  SInt16 pnMode;
  Pattern pnPat;
};
typedef struct PenState PenState;

struct Cursor {
  Bits16 data;
  Bits16 mask;
  Point hotSpot;
};
typedef struct Cursor Cursor;
typedef Cursor* CursPtr;
typedef CursPtr* CursHandle;

// Colour tables: ctSize is the number of entries minus one; entry i has value i.
struct ColorSpec {
  SInt16 value;
  RGBColor rgb;
};
typedef struct ColorSpec ColorSpec;

struct ColorTable {
  SInt32 ctSeed;
  SInt16 ctFlags;
  SInt16 ctSize;
  ColorSpec ctTable[1];
};
typedef struct ColorTable ColorTable;
typedef ColorTable* CTabPtr;
typedef CTabPtr* CTabHandle;

// A pixel map. rowBytes keeps QuickDraw's flag bits: 0x8000 marks a pixel map (a BitMap has it
// clear) and 0x4000 is reserved; the row length is the low 14 bits, or GetPixRowBytes for rows
// longer than those bits hold (QDOffscreen.h).
struct PixMap {
  Ptr baseAddr;
  SInt16 rowBytes;
  Rect bounds;
  SInt16 pmVersion;
  SInt16 packType;
  SInt32 packSize;
  Fixed hRes;
  Fixed vRes;
  SInt16 pixelType;  // 0 indexed, 16 (RGBDirect) direct
  SInt16 pixelSize;
  SInt16 cmpCount;
  SInt16 cmpSize;
  OSType pixelFormat;
  CTabHandle pmTable;  // indexed depths; null for direct ones
  void* pmExt;
};
typedef struct PixMap PixMap;
typedef PixMap* PixMapPtr;
typedef PixMapPtr* PixMapHandle;

enum { RGBDirect = 16 };

// A graphics device: the main screen, or the device of an offscreen graphics world.
struct GDevice {
  SInt16 gdRefNum;
  SInt16 gdID;
  SInt16 gdType;         // 0 indexed, 2 direct
  PixMapHandle gdPMap;   // the device's pixel map (the screen's has no pixels kept)
  SInt16 gdPixelSize;
  SInt16 gdFlags;
  Rect gdRect;  // the device's place on the desktop
  struct GDevice** gdNextGD;
};
typedef struct GDevice GDevice;
typedef GDevice* GDPtr;
typedef GDPtr* GDHandle;

enum {
  kTLPortBasic = 0,   // a port of no window and no pixels of its own (the screen port)
  kTLPortWindow = 1,  // the port of a window (Windows.h)
  kTLPortGWorld = 2,  // an offscreen graphics world
};

// A graphics port. Fields after the comment "growth" may be added to; use the accessors.
struct GrafPort {
  UInt32 fMagic;          // kTLPortMagic while the port lives
  SInt16 fKind;           // kTLPort...
  Rect portRect;          // in local coordinates
  Point fGlobalOrigin;    // global position of the port's pixel (0, 0) before SetOrigin
  RGBColor rgbFgColor;    // black by default
  RGBColor rgbBkColor;    // white by default
  PenState fPen;          // at (0, 0), 1 x 1, patCopy, black pattern
  SInt16 txFont;          // 0 (system font)
  Style txFace;           // 0 (plain)
  SInt16 txMode;          // srcOr
  SInt16 txSize;          // 0 (default size)
  RgnHandle clipRgn;      // wide open by default
  RgnHandle visRgn;       // the port rectangle
  void* fWindow;          // the WindowRef of a window port, else null
  GDHandle fDevice;       // the device of a graphics world, else null
  // growth: pixel maps and drawing state
  PixMapHandle portPixMap;  // a graphics world's own pixels; null for the other ports (the screen's)
  void* fExtension;         // a graphics world's private record; null for the other ports
  struct CQDProcs* grafProcs;  // the port's own drawing procedures (SetPortGrafProcs); null: QuickDraw's
  SInt16 pnVis;                // 0 shown, below 0 hidden (HidePen, ShowPen); drawing does not look at it
};
typedef struct GrafPort GrafPort;
typedef GrafPort* GrafPtr;
typedef GrafPtr CGrafPtr;
typedef CGrafPtr GWorldPtr;

#pragma pack(pop)

static_assert(sizeof(MacRegion) == 10, "MacRegion");
static_assert(sizeof(PenState) == 18, "PenState");
static_assert(sizeof(Cursor) == 68, "Cursor");
static_assert(sizeof(BitMap) == 14, "BitMap");
static_assert(sizeof(ColorSpec) == 8, "ColorSpec");
static_assert(sizeof(ColorTable) == 16, "ColorTable");
static_assert(sizeof(PixMap) == 50, "PixMap");
static_assert(offsetof(PixMap, pixelSize) == 32 && offsetof(PixMap, pmTable) == 42, "PixMap layout");

enum { kTLPortMagic = 'port' };

// Transfer modes
enum {
  srcCopy = 0,
  srcOr = 1,
  srcXor = 2,
  srcBic = 3,
  notSrcCopy = 4,
  notSrcOr = 5,
  notSrcXor = 6,
  notSrcBic = 7,
  patCopy = 8,
  patOr = 9,
  patXor = 10,
  patBic = 11,
  blend = 32,
  addPin = 33,
  addOver = 34,
  subPin = 35,
  transparent = 36,
  addMax = 37,
  subOver = 38,
  adMin = 39,
  ditherCopy = 64,
};

// Text faces
enum { normal = 0, bold = 1, italic = 2, underline = 4, outline = 8, shadow = 16, condense = 32, extend = 64 };

// The classic eight colours of ForeColor and BackColor
enum {
  whiteColor = 30,
  blackColor = 33,
  yellowColor = 69,
  magentaColor = 137,
  redColor = 205,
  cyanColor = 273,
  greenColor = 341,
  blueColor = 409,
};

// Cursor ids
enum { iBeamCursor = 1, crossCursor = 2, plusCursor = 3, watchCursor = 4 };

// ---- ports and devices ----
TL_API void GetPort(GrafPtr* port);
TL_API void SetPort(GrafPtr port);
TL_API void GetGWorld(CGrafPtr* port, GDHandle* gdh);
// A null device takes the port's own (a graphics world's) or the main screen.
TL_API void SetGWorld(CGrafPtr port, GDHandle gdh);
TL_API GDHandle GetMainDevice(void);
TL_API GDHandle GetGDevice(void);
TL_API void SetGDevice(GDHandle gdh);
TL_API GDHandle GetDeviceList(void);
TL_API GDHandle GetNextDevice(GDHandle curDevice);
TL_API BitMap* GetQDGlobalsScreenBits(BitMap* screenBits);
TL_API Boolean IsValidPort(CGrafPtr port);
TL_API OSErr QDError(void);

// A port of no window (screen coordinates); used by the window and graphics-world code too.
TL_API void InitPort(GrafPtr port);
TL_API void OpenPort(GrafPtr port);
TL_API void ClosePort(GrafPtr port);

// ---- port accessors ----
TL_API Rect* GetPortBounds(CGrafPtr port, Rect* rect);
TL_API void SetPortBounds(CGrafPtr port, const Rect* rect);
TL_API RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
TL_API void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn);
TL_API RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
TL_API void SetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn);
TL_API RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* color);
TL_API RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* color);
TL_API SInt16 GetPortTextFont(CGrafPtr port);
TL_API SInt16 GetPortTextSize(CGrafPtr port);
TL_API Style GetPortTextFace(CGrafPtr port);
TL_API SInt16 GetPortTextMode(CGrafPtr port);
TL_API SInt16 GetPortPenMode(CGrafPtr port);
TL_API Point* GetPortPenSize(CGrafPtr port, Point* penSize);
TL_API Point* GetPortPenLocation(CGrafPtr port, Point* penLocation);

// ---- state of the current port ----
TL_API void RGBForeColor(const RGBColor* color);
TL_API void RGBBackColor(const RGBColor* color);
TL_API void GetForeColor(RGBColor* color);
TL_API void GetBackColor(RGBColor* color);
TL_API void ForeColor(long color);
TL_API void BackColor(long color);
TL_API void GetPenState(PenState* pnState);
TL_API void SetPenState(const PenState* pnState);
TL_API void PenNormal(void);
TL_API void PenSize(short width, short height);
TL_API void PenMode(short mode);
TL_API void PenPat(const Pattern* pat);
TL_API void MoveTo(short h, short v);
TL_API void HidePen(void);
TL_API void ShowPen(void);
TL_API void Move(short dh, short dv);
TL_API void GetPen(Point* pt);
TL_API void TextFont(short font);
TL_API void TextSize(short size);
TL_API void TextFace(short face);
TL_API void TextMode(short mode);
TL_API void GetClip(RgnHandle rgn);
TL_API void SetClip(RgnHandle rgn);
TL_API void ClipRect(const Rect* r);
TL_API void SetOrigin(short h, short v);
TL_API void GlobalToLocal(Point* pt);
TL_API void LocalToGlobal(Point* pt);

// ---- rectangles and points ----
TL_API void SetRect(Rect* r, short left, short top, short right, short bottom);
TL_API void OffsetRect(Rect* r, short dh, short dv);
TL_API void InsetRect(Rect* r, short dh, short dv);
// The intersection; an empty result is (0, 0, 0, 0) and answers false.
TL_API Boolean SectRect(const Rect* src1, const Rect* src2, Rect* dstRect);
TL_API void UnionRect(const Rect* src1, const Rect* src2, Rect* dstRect);
TL_API Boolean EqualRect(const Rect* rect1, const Rect* rect2);
TL_API Boolean EmptyRect(const Rect* r);
TL_API Boolean PtInRect(Point pt, const Rect* r);
TL_API void Pt2Rect(Point pt1, Point pt2, Rect* dstRect);
TL_API void SetPt(Point* pt, short h, short v);
TL_API Boolean EqualPt(Point pt1, Point pt2);
TL_API void AddPt(Point src, Point* dst);
TL_API void SubPt(Point src, Point* dst);

// ---- regions (rectangular) ----
TL_API RgnHandle NewRgn(void);
TL_API void DisposeRgn(RgnHandle rgn);
TL_API void CopyRgn(RgnHandle srcRgn, RgnHandle dstRgn);
TL_API void SetEmptyRgn(RgnHandle rgn);
TL_API void SetRectRgn(RgnHandle rgn, short left, short top, short right, short bottom);
TL_API void RectRgn(RgnHandle rgn, const Rect* r);
TL_API void OffsetRgn(RgnHandle rgn, short dh, short dv);
TL_API Rect* GetRegionBounds(RgnHandle region, Rect* bounds);
TL_API Boolean EmptyRgn(RgnHandle rgn);
TL_API Boolean EqualRgn(RgnHandle rgnA, RgnHandle rgnB);
TL_API Boolean IsRegionRectangular(RgnHandle region);
TL_API Boolean PtInRgn(Point pt, RgnHandle rgn);

// ---- cursors ----
TL_API CursHandle GetCursor(short cursorID);
TL_API void SetCursor(const Cursor* crsr);
TL_API void InitCursor(void);
TL_API Cursor* GetQDGlobalsArrow(Cursor* arrow);

// ---- shapes ----
// Every call leaves its name and rectangle in the call log ("EraseRect 0 0 20 100"). When the
// current port is a graphics world its pixels are drawn (local coordinates, clipped to the port
// rectangle, the clip and the visible regions): EraseRect in the back colour, PaintRect and
// FrameRect with the pen (pattern, mode patCopy/patOr/patXor/patBic and their not forms; the
// frame is pen-size thick inside the rectangle), InvertRect complements the pixels (indexed:
// the index bits). Other ports keep no pixels. An open picture records them.
TL_API void EraseRect(const Rect* r);
// Puts what was drawn into a window's port on the screen: recorded ("QDFlushPortBuffer"), nothing
// else to do headless.
TL_API void QDFlushPortBuffer(CGrafPtr port, RgnHandle region);
TL_API void FrameRect(const Rect* r);
TL_API void PaintRect(const Rect* r);
TL_API void InvertRect(const Rect* r);

// ---- pixels ----
// A pixel of the current port, a graphics world (local coordinates). GetCPixel answers black
// outside the pixels; SetCPixel takes the nearest colour of an indexed world's table.
TL_API void GetCPixel(short h, short v, RGBColor* cPix);
TL_API void SetCPixel(short h, short v, const RGBColor* cPix);
// The port's pixel map as CopyBits takes it (the screen's, without pixels, for other ports).
TL_API const BitMap* GetPortBitMapForCopyBits(CGrafPtr port);
// Copies srcRect of srcBits into dstRect of dstBits (each a BitMap, or a PixMap when rowBytes
// has the flag 0x8000), scaling by nearest neighbour. Depths 1, 2, 4, 8 (through the colour
// tables, nearest colour), 16 and 32 (bytes A R G B; drawn pixels are opaque). Only destination
// pixels inside maskRgn (destination coordinates; null for none) are drawn, and, when dstBits is
// the current port's, inside its clip and visible regions. Modes: srcCopy, srcOr, srcXor,
// srcBic and their not forms, transparent (source pixels of the back colour are left out),
// ditherCopy (added to a mode, or alone, it copies), and the arithmetic modes addOver, addPin
// (pinned at white), subOver, subPin (pinned at black), addMax, adMin and blend (half and half),
// computed on 8-bit components. A 1-bit source is coloured with the current port's fore colour
// (its 1 bits) and back colour (its 0 bits); the boolean modes work on index bits for indexed
// destinations and on the complemented components for direct ones (black is all ink), so that
// srcOr darkens, srcBic lightens and srcXor inverts under black. Source and destination may be
// the same pixels. QDError: paramErr for a null argument, an unknown mode or depth, or purged
// pixels (nothing is drawn); a destination without pixels (the screen) is left as it is.
TL_API void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect,
                     short mode, RgnHandle maskRgn);

// ---- pictures ----
// PICT data in a Memory Manager handle. The record's fields are big-endian, as in the data:
// picSize holds the low 16 bits of the picture's length, picFrame its frame (read both with a
// byte swap on this machine).
#pragma pack(push, 2)
struct Picture {
  SInt16 picSize;
  Rect picFrame;
};
typedef struct Picture Picture;
typedef Picture* PicPtr;
typedef PicPtr* PicHandle;

struct OpenCPicParams {
  Rect srcRect;  // the frame
  Fixed hRes;
  Fixed vRes;
  short version;  // -2
  short reserved1;
  long reserved2;
};
typedef struct OpenCPicParams OpenCPicParams;
#pragma pack(pop)
static_assert(sizeof(Picture) == 10, "Picture");
static_assert(sizeof(OpenCPicParams) == 24, "OpenCPicParams");

// Opens a version 2 picture that records what is drawn into the current port until
// ClosePicture: CopyBits into the port's pixels (as DirectBitsRect for 16 and 32 bits, as
// BitsRect or PackBitsRect with the colour table for indexed depths, the Rgn forms with a mask
// region), the four shapes, and the fore and back colours and pen that they use. Drawing still
// reaches the port. One picture is open at a time: null with paramErr while one is open, for a
// null argument or without a current port.
TL_API PicHandle OpenCPicture(const OpenCPicParams* newHeader);
// Ends the open picture. QDError memFullErr when the picture could not be kept whole (it is then
// left empty, of the frame only).
TL_API void ClosePicture(void);
// Plays a version 2 picture into the current port, its frame scaled onto dstRect: the opcodes the
// recorder writes, plus no-ops, comments and the short header. Every length is checked against
// the handle's size; damaged, truncated or unknown data stop the playback with QDError paramErr
// (what was drawn before stays). The port's colours and pen are put back afterwards.
TL_API void DrawPicture(PicHandle myPicture, const Rect* dstRect);
// Disposes of the picture (closing it first when it is open).
TL_API void KillPicture(PicHandle myPicture);

// ---- colour icons ----
// A colour icon: its pixel map (pixels in iconData, its colour table in the pixel map), its mask
// (rows of bits in iconMaskData, rowBytes and bounds in iconMask) and its 1-bit image (after the
// mask's rows in iconMaskData).
#pragma pack(push, 2)
struct CIcon {
  PixMap iconPMap;
  BitMap iconMask;
  BitMap iconBMap;
  Handle iconData;
  SInt16 iconMaskData[1];
};
#pragma pack(pop)
typedef struct CIcon CIcon;
typedef CIcon* CIconPtr;
typedef CIconPtr* CIconHandle;
// Draws the icon's pixels scaled into the rectangle of the current port, where its mask is set
// (every pixel without a mask). Nothing for a null argument or an icon without pixels.
TL_API void PlotCIcon(const Rect* theRect, CIconHandle theIcon);

// ---- drawing procedures of a port ----
// A port may have its own procedures (SetPortGrafProcs), which DrawPicture calls instead of
// QuickDraw's for what a picture holds: getPicProc reads every byte after the picture's size and
// frame (the 10 bytes of the handle); the shape procedures get each line (the pen moved),
// rectangle, rounded rectangle, oval, arc (a verb and the rectangle mapped onto the destination),
// polygon and region (handles that live for the call), text (the characters); bitsProc gets the
// pixels of each bits opcode as a pixel map (rowBytes with 0x8000, its colour table) or a 1-bit
// bitmap; newProc1 (QuickTime's StdPix) gets each compressed QuickTime image as a pixel map that
// GetCompressedPixMapInfo reads. QuickDraw's own procedures draw rectangles and bits and nothing
// of the other shapes. SetStdCProcs fills a record with QuickDraw's own.
typedef SInt16 GrafVerb;
enum { kQDGrafVerbFrame = 0, kQDGrafVerbPaint = 1, kQDGrafVerbErase = 2, kQDGrafVerbInvert = 3, kQDGrafVerbFill = 4 };
struct Polygon {
  SInt16 polySize;  // bytes, this word included
  Rect polyBBox;
  Point polyPoints[1];
};
typedef struct Polygon Polygon;
typedef Polygon* PolyPtr;
typedef PolyPtr* PolyHandle;
typedef void (*QDTextProcPtr)(short byteCount, const void* textBuf, Point numer, Point denom);
typedef void (*QDLineProcPtr)(Point newPt);
typedef void (*QDRectProcPtr)(GrafVerb verb, const Rect* r);
typedef void (*QDRRectProcPtr)(GrafVerb verb, const Rect* r, short ovalWidth, short ovalHeight);
typedef void (*QDOvalProcPtr)(GrafVerb verb, const Rect* r);
typedef void (*QDArcProcPtr)(GrafVerb verb, const Rect* r, short startAngle, short arcAngle);
typedef void (*QDPolyProcPtr)(GrafVerb verb, PolyHandle poly);
typedef void (*QDRgnProcPtr)(GrafVerb verb, RgnHandle rgn);
typedef void (*QDBitsProcPtr)(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, short mode,
                              RgnHandle maskRgn);
typedef void (*QDCommentProcPtr)(short kind, short dataSize, Handle dataHandle);
typedef short (*QDTxMeasProcPtr)(short byteCount, const void* textAddr, Point* numer, Point* denom, void* info);
typedef void (*QDGetPicProcPtr)(void* dataPtr, short byteCount);
typedef void (*QDPutPicProcPtr)(const void* dataPtr, short byteCount);
typedef void (*QDOpcodeProcPtr)(const Rect* fromRect, const Rect* toRect, UInt16 opcode, SInt16 version);
// QuickTime's compressed-pixels procedure: src is a pixel map of a compressed image.
typedef void (*QDStdPixProcPtr)(PixMapPtr src, const Rect* srcRect, void* matrix, short mode, RgnHandle mask,
                                PixMapPtr matte, const Rect* matteRect, short flags);
struct CQDProcs {
  QDTextProcPtr textProc;
  QDLineProcPtr lineProc;
  QDRectProcPtr rectProc;
  QDRRectProcPtr rRectProc;
  QDOvalProcPtr ovalProc;
  QDArcProcPtr arcProc;
  QDPolyProcPtr polyProc;
  QDRgnProcPtr rgnProc;
  QDBitsProcPtr bitsProc;
  QDCommentProcPtr commentProc;
  QDTxMeasProcPtr txMeasProc;
  QDGetPicProcPtr getPicProc;
  QDPutPicProcPtr putPicProc;
  QDOpcodeProcPtr opcodeProc;
  QDStdPixProcPtr newProc1;
  void* glyphsProc;
  void* printerStatusProc;
  void* newProc4;
  void* newProc5;
  void* newProc6;
};
typedef struct CQDProcs CQDProcs;
typedef CQDProcs* CQDProcsPtr;
TL_API void SetStdCProcs(CQDProcs* procs);
// procs (may be null: QuickDraw's own again) must live while the port uses it.
TL_API void SetPortGrafProcs(CGrafPtr port, CQDProcs* procs);
TL_API CQDProcsPtr GetPortGrafProcs(CGrafPtr port);
// QuickDraw's own procedures. StdGetPic reads the next bytes of the picture being played (past
// its end the end opcode 0x00FF at every even place).
TL_API void StdGetPic(void* dataPtr, short byteCount);
TL_API void StdBits(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, short mode, RgnHandle maskRgn);
TL_API void StdRect(GrafVerb verb, const Rect* r);
TL_API void StdLine(Point newPt);
TL_API void StdText(short byteCount, const void* textBuf, Point numer, Point denom);
TL_API void StdRRect(GrafVerb verb, const Rect* r, short ovalWidth, short ovalHeight);
TL_API void StdOval(GrafVerb verb, const Rect* r);
TL_API void StdArc(GrafVerb verb, const Rect* r, short startAngle, short arcAngle);
TL_API void StdPoly(GrafVerb verb, PolyHandle poly);
TL_API void StdRgn(GrafVerb verb, RgnHandle rgn);
// The compressed image behind a pixel map DrawPicture hands to newProc1: its description (big-endian, as in
// the picture) and data, valid during the call; *keep is a handle slot (null at first) whose handle
// is disposed of when the call returns.
TL_API Boolean TLQD_GetCompressedPixMapImage(PixMapPtr pix, const UInt8** description, long* descriptionSize,
                                             const UInt8** data, long* dataSize, Handle** keep);

// ---- low memory ----
// The system highlight colour (a light blue unless a test sets another).
TL_API void LMGetHiliteRGB(RGBColor* color);

// ---- text ----
// The current port's font (TextFont: a family of Fonts.h), size in pixels (TextSize; 0 is 12),
// face (TextFace: bold and italic choose the font's bold and italic forms, underline draws a line
// under the baseline, condense and extend take 1 pixel from or add 1 to every character's
// advance; outline and shadow draw as plain) and mode (TextMode) choose the glyphs. Drawing puts
// them anti-aliased at the pen (the baseline's left end) into a graphics world's pixels in the
// fore colour, clipped as shapes are: srcOr (and the modes not named here) over the pixels,
// srcCopy over each character's cell filled with the back colour, srcBic in the back colour,
// srcXor inverting the pixels the glyphs cover. The pen moves on by the text's width; other ports
// draw nothing; an open picture does not record text. The characters are MacRoman. Each call is
// recorded in the call log with the pen position ("DrawString 14 2 name", "DrawText 14 2 name").
// QDError: noErr, or (nothing drawn, the pen moved by the fallback width) unimpErr when the build
// has no font engine, fnfErr when the font file is missing (see the platform README).
struct FontInfo {
  short ascent;
  short descent;
  short widMax;
  short leading;
};
typedef struct FontInfo FontInfo;
TL_API void DrawString(ConstStr255Param s);
TL_API void DrawText(const void* textBuf, short firstByte, short byteCount);
// Widths in pixels as drawn; without a font engine or font, 6 pixels a character.
TL_API short StringWidth(ConstStr255Param s);
TL_API short TextWidth(const void* textBuf, short firstByte, short byteCount);
// The current port's font's lines: ascent and descent from the baseline, the widest advance and
// the leading between lines (without a font: three quarters and a quarter of the size, 6, 0).
TL_API void GetFontInfo(FontInfo* info);

// ---- system colour tables ----
// A new colour table (a handle the caller disposes of): ids 1, 2, 4 and 8 the standard table of
// that depth (65, 66, 68 and 72 the same tables for depth id - 64), 33, 34, 36 and 40 the grey
// ramp of depth id - 32 (white first, black last). ctSeed is
// the id. Null for other ids (QDError resNotFound) or when memory runs out (QDError memFullErr).
TL_API CTabHandle GetCTable(short ctID);
// A seed for a new colour table: unique, and never one of a system table (above 1023).
TL_API long GetCTSeed(void);
// The table's entries changed: it gets a new seed (GetCTSeed), never one of a system table. A null table or
// one with no master pointer is ignored.
TL_API void CTabChanged(CTabHandle ctab);

// ---- QuickTime images in pictures (the QuickTime stand-in's side of opcode 0x8200) ----
// Records a compressed QuickTime image (opcode 0x8200) into the picture being recorded in the
// current port, when dst is that port's pixel map: the image description (big-endian, as stored
// in files) and the image data, drawn from srcRect of the image into dstRect with mode (no matte,
// no mask). Answers whether it recorded (nothing otherwise).
TL_API Boolean TLQD_RecordQuickTimeImage(PixMapHandle dst, const void* description, long descriptionSize,
                                         const void* data, long dataSize, const Rect* srcRect, const Rect* dstRect,
                                         short mode);
// Draws the image of an 0x8200 opcode while DrawPicture plays a picture: its description
// (big-endian) and data, srcRect of the image into dstRect of the current port. QuickTime
// installs one when it loads; without one the opcode is passed over. A non-zero answer fails the
// picture.
typedef OSErr (*TLQDQuickTimeImagePlayer)(const UInt8* description, long descriptionSize, const UInt8* data,
                                          long dataSize, const Rect* srcRect, const Rect* dstRect, short mode);
TL_API void TLQD_SetQuickTimeImagePlayer(TLQDQuickTimeImagePlayer player);
