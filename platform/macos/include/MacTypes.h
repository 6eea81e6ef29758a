// Basic Mac OS types shared by every Toolbox stand-in and by the plug-in.
// Layouts are the classic ones (32-bit build, records packed on 2-byte boundaries).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define TL_EXTERN_C extern "C"
#define TL_BEGIN_C extern "C" {
#define TL_END_C }
#else
#define TL_EXTERN_C
#define TL_BEGIN_C
#define TL_END_C
#endif

// Every Toolbox stand-in entry point is exported with C linkage from its shared library.
#define TL_API TL_EXTERN_C __attribute__((visibility("default")))

typedef uint8_t UInt8;
typedef int8_t SInt8;
typedef uint16_t UInt16;
typedef int16_t SInt16;
typedef uint32_t UInt32;
typedef int32_t SInt32;
typedef uint64_t UInt64;
typedef int64_t SInt64;

typedef unsigned char Boolean;
typedef char* Ptr;
typedef Ptr* Handle;
typedef long Size;
typedef SInt16 OSErr;
typedef SInt32 OSStatus;
typedef UInt32 FourCharCode;
typedef FourCharCode OSType;
typedef FourCharCode ResType;
typedef SInt16 ScriptCode;
typedef SInt16 LangCode;
typedef UInt16 UniChar;
typedef SInt32 Fixed;
typedef SInt32 Fract;
typedef UInt32 UnsignedFixed;
typedef SInt16 ShortFixed;
typedef UInt8 Style;
typedef SInt32 TimeValue;
typedef SInt32 TimeScale;
typedef SInt16 ResID;

typedef unsigned char Str255[256];
typedef unsigned char Str63[64];
typedef unsigned char Str32[33];
typedef unsigned char Str31[32];
typedef unsigned char Str27[28];
typedef unsigned char Str15[16];
typedef unsigned char* StringPtr;
typedef StringPtr* StringHandle;
typedef const unsigned char* ConstStringPtr;
typedef const unsigned char* ConstStr255Param;
typedef const unsigned char* ConstStr63Param;
typedef const unsigned char* ConstStr31Param;

static_assert(sizeof(long) == 4 && sizeof(void*) == 4, "Tavlin is a 32-bit build (-m32)");

enum { noErr = 0 };

// Error codes used across the stand-ins and the plug-in.
enum {
  paramErr = -50,
  memFullErr = -108,
  nilHandleErr = -109,
  memWZErr = -111,
  memLockedErr = -117,
  resNotFound = -192,
  resFNotFound = -193,
  addResFailed = -194,
  rmvResFailed = -196,
  resAttrErr = -198,
  mapReadErr = -199,
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,
  eofErr = -39,
  posErr = -40,
  mFulErr = -41,
  tmfoErr = -42,
  fnfErr = -43,
  wPrErr = -44,
  fLckdErr = -45,
  vLckdErr = -46,
  fBsyErr = -47,
  dupFNErr = -48,
  opWrErr = -49,
  rfNumErr = -51,
  gfpErr = -52,
  wrPermErr = -61,
  dirNFErr = -120,
  afpAccessDenied = -5000,
  userCanceledErr = -128,
  unimpErr = -4,
  gestaltUndefSelectorErr = -5551,
  procNotFound = -600,
  badExtResource = -185,
  errAENoUserInteraction = -1713,
};

#pragma pack(push, 2)

struct Point {
  short v;
  short h;
};
typedef struct Point Point;

struct Rect {
  short top;
  short left;
  short bottom;
  short right;
};
typedef struct Rect Rect;

struct FixedPoint {
  Fixed x;
  Fixed y;
};
typedef struct FixedPoint FixedPoint;

struct FixedRect {
  Fixed left;
  Fixed top;
  Fixed right;
  Fixed bottom;
};
typedef struct FixedRect FixedRect;

struct RGBColor {
  unsigned short red;
  unsigned short green;
  unsigned short blue;
};
typedef struct RGBColor RGBColor;

// Version record as kept in 'vers' resources and plug-in descriptions.
struct NumVersion {
  UInt8 majorRev;        // BCD
  UInt8 minorAndBugRev;  // BCD nibbles
  UInt8 stage;           // developStage 0x20, alphaStage 0x40, betaStage 0x60, finalStage 0x80
  UInt8 nonRelRev;
};
typedef struct NumVersion NumVersion;
enum { developStage = 0x20, alphaStage = 0x40, betaStage = 0x60, finalStage = 0x80 };

struct ProcessSerialNumber {
  UInt32 highLongOfPSN;
  UInt32 lowLongOfPSN;
};
typedef struct ProcessSerialNumber ProcessSerialNumber;

struct EventRecord {
  UInt16 what;
  UInt32 message;
  UInt32 when;
  Point where;
  UInt16 modifiers;
};
typedef struct EventRecord EventRecord;

// FSSpec: volume, parent directory id, leaf name (Pascal, up to 63 bytes).
struct FSSpec {
  short vRefNum;
  long parID;
  Str63 name;
};
typedef struct FSSpec FSSpec;
typedef FSSpec* FSSpecPtr;

struct MatrixRecord {
  Fixed matrix[3][3];
};

// 64-bit values as two 32-bit halves, low half first (the Intel layout).
struct wide {
  UInt32 lo;
  SInt32 hi;
};
typedef struct wide wide;
struct UnsignedWide {
  UInt32 lo;
  UInt32 hi;
};
typedef struct UnsignedWide UnsignedWide;
typedef struct MatrixRecord MatrixRecord;

#pragma pack(pop)

static_assert(sizeof(Rect) == 8, "Rect");
static_assert(sizeof(Point) == 4, "Point");
static_assert(sizeof(RGBColor) == 6, "RGBColor");
static_assert(sizeof(NumVersion) == 4, "NumVersion");
static_assert(sizeof(EventRecord) == 16, "EventRecord");
static_assert(sizeof(FSSpec) == 70, "FSSpec");
static_assert(sizeof(MatrixRecord) == 36, "MatrixRecord");
static_assert(sizeof(wide) == 8 && sizeof(UnsignedWide) == 8, "wide");

typedef Rect* RectPtr;
typedef RGBColor* RGBColorPtr;
typedef MatrixRecord* MatrixRecordPtr;

// Fixed-point constants
enum { fixed1 = 0x00010000, fract1 = 0x40000000 };
#define FixedToInt(a) ((short)(((Fixed)(a) + fixed1 / 2) >> 16))
#define IntToFixed(a) ((Fixed)(a) << 16)
#define FixedToFloat(a) ((float)(a) / fixed1)
#define FloatToFixed(a) ((Fixed)((float)(a) * fixed1))
