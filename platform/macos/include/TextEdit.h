// TextEdit stand-in: edit records that hold a text (no layout or drawing). The host hands such
// records to the plug-in, for the text of a method editor or of a detokenized statement.
#pragma once
#include "MacTypes.h"

#pragma pack(push, 2)
struct TERec {
  Rect destRect;
  Rect viewRect;
  short selStart;
  short selEnd;
  short teLength;  // characters of hText in use
  Handle hText;    // the characters; owned by the record
};
#pragma pack(pop)
typedef TERec* TEPtr;
typedef TEPtr* TEHandle;

TL_API TEHandle TENew(const Rect* destRect, const Rect* viewRect);
TL_API void TEDispose(TEHandle hTE);
// Replaces the record's text with a copy of `length` characters.
TL_API void TESetText(const void* text, long length, TEHandle hTE);
// The record's own text handle (not a copy).
TL_API Handle TEGetText(TEHandle hTE);
TL_API void TESetSelect(long selStart, long selEnd, TEHandle hTE);
