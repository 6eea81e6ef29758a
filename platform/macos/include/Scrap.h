// Scrap Manager stand-in, headless: one scrap (the clipboard) holding flavours, each a type, its
// flags and its bytes, in the order they were put. Nothing crosses to another application; a
// test fills the scrap and reads it back through the calls below.
//
// Errors: paramErr for a null argument or a negative size, noScrapErr (-100) for a ScrapRef that
// is not the scrap, noTypeErr (-102) for a flavour the scrap does not hold,
// duplicateScrapFlavorErr (-4989) for a flavour put twice without ClearCurrentScrap, memFullErr.
// Promised flavours (null data) are not kept: they answer paramErr.
#pragma once
#include "MacTypes.h"

typedef struct OpaqueScrapRef* ScrapRef;
typedef FourCharCode ScrapFlavorType;
typedef UInt32 ScrapFlavorFlags;

enum {
  kScrapFlavorMaskNone = 0,
  kScrapFlavorMaskSenderOnly = 1,
  kScrapFlavorMaskTranslated = 2,
};

enum { kScrapFlavorTypePicture = 'PICT', kScrapFlavorTypeText = 'TEXT', kScrapFlavorTypeMovie = 'moov' };

enum {
  noScrapErr = -100,
  noTypeErr = -102,
  duplicateScrapFlavorErr = -4989,
};

TL_API OSStatus GetCurrentScrap(ScrapRef* scrap);
// Empties the scrap.
TL_API OSStatus ClearCurrentScrap(void);
TL_API OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType flavorType, ScrapFlavorFlags flavorFlags,
                               Size flavorSize, const void* flavorData);
TL_API OSStatus GetScrapFlavorFlags(ScrapRef scrap, ScrapFlavorType flavorType, ScrapFlavorFlags* flavorFlags);
TL_API OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType flavorType, Size* byteCount);
// Copies at most *byteCount bytes; *byteCount becomes the number copied.
TL_API OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType flavorType, Size* byteCount, void* destination);
