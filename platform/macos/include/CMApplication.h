// ColorSync stand-in: opening an ICC profile held in memory and reading its description (the
// 'desc' tag: a textDescriptionType's ASCII text, or a multiLocalizedUnicodeType's first record).
//
// A profile is read from a pointer (cmPtrBasedProfile) or a handle (cmHandleBasedProfile); its
// size is the header's first field, and it must lie inside the handle (or inside the handle the
// pointer starts, when it starts one; otherwise at most 16 MB are trusted). The bytes are copied
// when the profile is opened. Damaged profiles answer cmProfileError; a profile without 'desc'
// answers cmElementTagNotFound.
#pragma once
#include "MacMemory.h"
#include "MacTypes.h"

typedef long CMError;
typedef struct OpaqueCMProfileRef* CMProfileRef;

enum {
  cmNoProfileBase = 0,
  cmFileBasedProfile = 1,
  cmHandleBasedProfile = 2,
  cmPtrBasedProfile = 3,
};

enum {
  cmProfileError = -170,         // not an ICC profile, or one whose sizes do not hold together
  cmElementTagNotFound = -4200,  // the profile has no such tag
  cmInvalidProfileLocation = -4203,
};

#pragma pack(push, 2)
struct CMHandleLocation {
  Handle h;
};
struct CMPtrLocation {
  Ptr p;
};
union CMProfLoc {
  CMHandleLocation handleLoc;
  CMPtrLocation ptrLoc;
  char reserved[256];  // the other location kinds are not read here
};
struct CMProfileLocation {
  short locType;
  CMProfLoc u;
};
#pragma pack(pop)
typedef struct CMHandleLocation CMHandleLocation;
typedef struct CMPtrLocation CMPtrLocation;
typedef union CMProfLoc CMProfLoc;
typedef struct CMProfileLocation CMProfileLocation;

TL_API CMError CMOpenProfile(CMProfileRef* prof, const CMProfileLocation* theProfile);
TL_API CMError CMCloseProfile(CMProfileRef prof);
// The description as a Pascal string in MacRoman (characters MacRoman lacks become '?'; at most
// 255); *code (may be null) is smRoman.
TL_API CMError CMGetScriptProfileDescription(CMProfileRef prof, Str255 name, ScriptCode* code);
