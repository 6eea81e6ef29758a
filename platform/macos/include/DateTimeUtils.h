// Date and Time Utilities stand-in: seconds since midnight, 1 January 1904 (local time), and the
// calendar record. The clock reads the machine's time unless a test sets it.
#pragma once
#include "MacTypes.h"

#pragma pack(push, 2)
struct DateTimeRec {
  short year;
  short month;
  short day;
  short hour;
  short minute;
  short second;
  short dayOfWeek;  // 1 = Sunday
};
#pragma pack(pop)
static_assert(sizeof(DateTimeRec) == 14, "DateTimeRec");

TL_API void GetDateTime(unsigned long* secs);
TL_API void SecondsToDate(unsigned long secs, DateTimeRec* d);
TL_API void DateToSeconds(const DateTimeRec* d, unsigned long* secs);
