// Records of the plug-in's resource services (the FourD wrappers are in FourD.h): the host's
// style records and lists, the number table and the host colour table.
//
// Style lists ('Stlx' of FourDStyleX records, and lists of FourDStyle records) and 'Styl'
// resources are images of the host's own records: they are copied as they lie, so their numbers
// are in the machine's byte order. A list is an i16 count, two unused bytes, then the records
// from +4. The number table is read field by field, most significant byte first: an i16 count,
// then from +2 entries of a u32 tag, an i16 id and an i16 number.
#pragma once

#include <stddef.h>

#include "MacTypes.h"

#pragma pack(push, 2)

// A font for one platform.
struct FourDStyleSpec {
  unsigned char fFontName[66];  // +0 Pascal string
  UInt8 fSize;                  // +66
  UInt8 fFace;                  // +67
};

// A style of a 'Styl' resource or a list of them.
struct FourDStyle {
  unsigned char fName[32];      // +0 Pascal string
  UInt16 fID;                   // +32
  FourDStyleSpec fSpec;         // +34
  unsigned char fReserved[136]; // +102
};

// A style of an 'Stlx' list: one font for each build.
struct FourDStyleX {
  unsigned char fName[32];        // +0 Pascal string
  UInt16 fID;                     // +32
  unsigned char fReserved1[138];  // +34
  FourDStyleSpec fWindowsSpec;    // +172
  FourDStyleSpec fMacSpec;        // +240
  unsigned char fReserved2[68];   // +308
};

// The host's colour table: entry n points to the red, green and blue of host colour n.
struct SysColors4D {
  const UInt16* fColors[4];
};

#pragma pack(pop)

static_assert(sizeof(FourDStyleSpec) == 68, "FourDStyleSpec size");
static_assert(offsetof(FourDStyleSpec, fSize) == 66, "FourDStyleSpec +66");
static_assert(offsetof(FourDStyleSpec, fFace) == 67, "FourDStyleSpec +67");
static_assert(sizeof(FourDStyle) == 238, "FourDStyle size");
static_assert(offsetof(FourDStyle, fID) == 32, "FourDStyle +32");
static_assert(offsetof(FourDStyle, fSpec) == 34, "FourDStyle +34");
static_assert(offsetof(FourDStyle, fSpec.fSize) == 100, "FourDStyle +100");
static_assert(sizeof(FourDStyleX) == 376, "FourDStyleX size");
static_assert(offsetof(FourDStyleX, fID) == 32, "FourDStyleX +32");
static_assert(offsetof(FourDStyleX, fWindowsSpec) == 172, "FourDStyleX +172");
static_assert(offsetof(FourDStyleX, fMacSpec) == 240, "FourDStyleX +240");

enum {
  kFourDStyleListHeader = 4,   // the records start here
  kFourDNumberTableHeader = 2,
  kFourDNumberEntrySize = 8,
};

// Resources of the host's structure file.
enum {
  kFourDFormatListType = 'ST4D',
  kFourDStyleListType = 'Styl',
  kFourDStyleXListType = 'Stlx',
  kFourDPictLibListType = 'PIC#',
  kFourDMethodListType = 'TP4D',
};
