// Apple Event Manager stand-in, the descriptors: a type and its data in a Memory Manager handle
// (null for no data). Coercions between the file types go through the File and Alias Managers:
// 'fss ' (FSSpec, 70 bytes), 'alis' (an alias record, Aliases.h) and 'fsrf' (FSRef, 80 bytes);
// a descriptor coerced to its own type (or to '****') is duplicated.
//
// Errors: paramErr for a null argument or a negative size, errAECoercionFail (-1700) for a
// coercion that has no way or whose data are not of their type's size or format, the File or
// Alias Manager's error when the item cannot be found (fnfErr), memFullErr. The result of a
// failed call is the null descriptor.
#pragma once
#include "Files.h"
#include "MacTypes.h"

typedef ResType DescType;
typedef FourCharCode AEKeyword;
typedef Handle AEDataStorage;

#pragma pack(push, 2)
struct AEDesc {
  DescType descriptorType;
  AEDataStorage dataHandle;
};
#pragma pack(pop)
typedef struct AEDesc AEDesc;
typedef AEDesc* AEDescPtr;
typedef AEDesc AEAddressDesc;
typedef AEDesc AEDescList;
typedef AEDesc AERecord;
static_assert(sizeof(AEDesc) == 8, "AEDesc");

enum {
  typeNull = 'null',
  typeWildCard = '****',
  typeFSS = 'fss ',
  typeAlias = 'alis',
  typeFSRef = 'fsrf',
  typeChar = 'TEXT',
  typeBoolean = 'bool',
  typeSInt16 = 'shor',
  typeSInt32 = 'long',
  typeType = 'type',
};

enum {
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
};

// A data size of 0 gives a descriptor without data (a null handle).
TL_API OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
// Disposes of the data and makes the descriptor the null one.
TL_API OSErr AEDisposeDesc(AEDesc* theAEDesc);
TL_API Size AEGetDescDataSize(const AEDesc* theAEDesc);
// Copies at most maximumSize bytes of the data.
TL_API OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize);
TL_API OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result);
TL_API OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result);
