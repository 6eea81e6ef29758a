// Test control shared by the Toolbox stand-ins: a log of the calls that tests look for
// (UseResFile, InvalWindowRect, ShowWindow, StandardAlert, ...). Each entry is the call's name,
// a blank and its main arguments, e.g. "UseResFile 1000" or "InvalWindowRect 0 0 20 100".
// Counts are exact; the text of only the last 4096 entries is kept.
#pragma once
#include "MacTypes.h"

// Adds an entry (detail may be null or empty).
TL_API void TLCalls_Record(const char* name, const char* detail);
// Number of entries with this name since the last reset.
TL_API long TLCalls_Count(const char* name);
// Number of entries of every name since the last reset.
TL_API long TLCalls_Total(void);
// Entry `index` (0 = the oldest kept) as "name detail", NUL-ended inside size bytes; false when
// there is no such entry.
TL_API Boolean TLCalls_Get(long index, char* out, long size);
// Number of entries whose text is kept (at most 4096).
TL_API long TLCalls_Kept(void);
// Forgets every entry and count.
TL_API void TLCalls_Reset(void);
