/*
 * Converts between seconds counted from 1 January 1904 and calendar fields, and reports the
 * current local time in the same count. Both directions work on whole days by the Gregorian
 * calendar, with 24107 days lying between 1904 and 1970. A fixed time held in one shared variable
 * replaces the system clock while it is nonzero.
 */
#include "DateTimeUtils.h"
#include "MacOSTesting.h"

#include <time.h>

namespace {

const long long kSecondsFrom1904To1970 = 2082844800LL;
const long kSecondsPerDay = 86400;
// 0 means that the system clock is read, so 0 itself cannot be set as a fixed time.
unsigned long gFixedNow = 0;

// Days from 1 January 1904 to the first day of a month, by the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // January and February count with the year before, so a leap day ends its counted year; 1
  // January 1904 becomes year 1903, day 306, and gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (long long)doe - 719468 + 24107;  // 24107: days from 1904 to 1970
}

}  // namespace

void GetDateTime(unsigned long* secs) {
  if (!secs) return;
  if (gFixedNow != 0) {
    *secs = gFixedNow;
    return;
  }
  const time_t now = time(nullptr);
  struct tm local;
  // Supplies tm_gmtoff, which turns UTC into local wall-clock time below.
  localtime_r(&now, &local);
  *secs = (unsigned long)((long long)now + local.tm_gmtoff + kSecondsFrom1904To1970);
}

void SecondsToDate(unsigned long secs, DateTimeRec* d) {
  if (!d) return;
  long long days = (long long)(secs / kSecondsPerDay) - 24107;  // days since 1970
  const unsigned long rest = secs % kSecondsPerDay;
  // Civil date from days since 1970 (proleptic Gregorian).
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = (unsigned)(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March here: mp 0 is March, 10 is January.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = (long long)yoe + era * 400 + (month <= 2);
  d->year = (short)year;
  d->month = (short)month;
  d->day = (short)day;
  d->hour = (short)(rest / 3600);
  d->minute = (short)(rest / 60 % 60);
  d->second = (short)(rest % 60);
  d->dayOfWeek = (short)((secs / kSecondsPerDay + 5) % 7 + 1);  // 1 January 1904 was a Friday
}

void DateToSeconds(const DateTimeRec* d, unsigned long* secs) {
  if (!d || !secs) return;
  const long long days = DaysFromCivil(d->year, (unsigned)d->month, (unsigned)d->day);
  *secs = (unsigned long)(days * kSecondsPerDay + d->hour * 3600LL + d->minute * 60LL + d->second);
}

void TLDate_SetNow(unsigned long secs) { gFixedNow = secs; }
