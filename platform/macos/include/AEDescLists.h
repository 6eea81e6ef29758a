// Apple Event Manager stand-in, descriptor lists: a list is a descriptor of type 'list' whose data
// hold its items one after the other (each: type, big-endian 32-bit size, the bytes). Items are
// numbered from 1. Reading an item as another type coerces it (AECoerceDesc).
//
// Errors: paramErr for a null argument, a negative size or a descriptor that is not a list,
// errAEIllegalIndex (-1719) for an index outside 1 to the count (AEPutPtr also takes count + 1 or
// 0 to append), errAECoercionFail, memFullErr.
#pragma once
#include "AEDataModel.h"

enum { typeAEList = 'list' };
enum { errAEIllegalIndex = -1719 };

// A new empty list; factoring and records are not supported (paramErr for isRecord).
TL_API OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* resultList);
TL_API OSErr AECountItems(const AEDescList* theAEDescList, long* theCount);
// Puts the data as item index (replacing it) or appends it (index 0 or count + 1).
TL_API OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize);
TL_API OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc);
// Copies at most maximumSize bytes of item index, coerced to desiredType ('****': as it is);
// actualSize receives its full size.
TL_API OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                         DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
TL_API OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                          AEDesc* result);
