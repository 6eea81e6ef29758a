// The host's formatting of values as text (numbers with display formats, booleans, dates and
// times in the numbered styles, strings through placeholder formats), and 80-bit reals.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "HostInternal.h"

namespace tlhost {

namespace {

// The list starts with one empty part, so it holds at least one element even for an empty format,
// and callers take parts[0] unchecked. "0;;x" gives three parts, the middle one empty.
std::vector<std::string> Parts(const std::string& format) {
  std::vector<std::string> parts(1);
  for (char c : format) {
    if (c == ';') parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

bool IsPlaceholder(char c) { return c == '#' || c == '0' || c == ',' || c == '.'; }

// One part of a number format ("###,##0.00", "$#,##0", "0.0%"...) applied to a non-negative value.
std::string ApplyNumberFormat(double value, const std::string& format) {
  // The pattern starts at the first digit place and is then widened to the left over commas and
  // dots. In "$.00" the search finds the first 0 and the step back takes in the dot, so 0.5 comes
  // out as "$.50" and the dot does not end up in the prefix.
  size_t first = format.find_first_of("#0");
  if (first == std::string::npos) return format;  // a format with no digits is shown as it stands
  while (first > 0 && IsPlaceholder(format[first - 1])) --first;
  size_t last = first;
  while (last < format.size() && IsPlaceholder(format[last])) ++last;
  std::string prefix = format.substr(0, first), pattern = format.substr(first, last - first), suffix = format.substr(last);
  size_t dot = pattern.find('.');
  std::string intPart = pattern.substr(0, dot), decPart = dot == std::string::npos ? "" : pattern.substr(dot + 1);
  // Scaling comes before rounding, and the sign itself stays in the suffix: 0.125 with "0.0%"
  // becomes 12.5 and is shown as "12.5%".
  if (suffix.find('%') != std::string::npos) value *= 100;
  int decimals = 0, minDecimals = 0;
  // Both signs set how many decimals are rounded to, and the last 0 sets how many must stay.
  // "0.0#" gives 2 and 1, so 1.5 shows as "1.5" and 1 as "1.0".
  for (char c : decPart) {
    if (c == '#' || c == '0') ++decimals;
    if (c == '0') minDecimals = decimals;
  }
  bool grouping = intPart.find(',') != std::string::npos;
  int minIntDigits = 0;
  for (char c : intPart)
    if (c == '0') ++minIntDigits;
  // The largest double has 309 integer digits, so the buffer holds it with up to 201 decimals.
  char buffer[512];
  snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  std::string digits = buffer;
  std::string whole = digits.substr(0, digits.find('.'));
  std::string fraction = digits.find('.') == std::string::npos ? "" : digits.substr(digits.find('.') + 1);
  while ((int)fraction.size() > minDecimals && !fraction.empty() && fraction.back() == '0') fraction.pop_back();
  // Without a 0 before the dot a lone zero is dropped: 0.5 with "#.##" is ".5", and 0 with "###"
  // is empty.
  if (whole == "0" && minIntDigits == 0) whole.clear();
  while ((int)whole.size() < minIntDigits) whole = "0" + whole;
  // Grouping follows the zero padding, so padded zeros are grouped too: 12 with "0,000" is padded
  // to "0012" and shown as "0,012".
  if (grouping) {
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
      if (i > 0 && (whole.size() - i) % 3 == 0) grouped += ',';
      grouped += whole[i];
    }
    whole = grouped;
  }
  std::string r = prefix + whole;
  if (!fraction.empty()) r += "." + fraction;
  return r + suffix;
}

// A second part receives the magnitude and must show the sign itself: -5 with "0;(0)" is "(5)".
// With a single part the minus goes before the prefix, so -5 with "$0" is "-$5". Zero takes the
// third part if there is one, otherwise the first.
std::string FormatNumber(double value, const std::string& format) {
  std::vector<std::string> parts = Parts(format);
  if (value == 0 && parts.size() >= 3) return ApplyNumberFormat(0, parts[2]);
  if (value < 0) {
    if (parts.size() >= 2) return ApplyNumberFormat(-value, parts[1]);
    return "-" + ApplyNumberFormat(-value, parts[0]);
  }
  return ApplyNumberFormat(value, parts[0]);
}

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The month check keeps the index month - 1 inside kMonths here and inside the table in WeekDay.
// The day is held to 31 whatever the month.
bool ValidDate(const HostDateRecord& d) { return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.year > 0; }

int WeekDay(const HostDateRecord& d) {  // 0 = Sunday
  int y = d.year, m = d.month;
  static const int t[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts the leap day at the end of the
  // counted year. For 1 January 2000, y is 1999 and the sum is 1999 + 499 - 19 + 4 + 0 + 1 = 2484,
  // which leaves 6, a Saturday.
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d.day) % 7;
}

std::string Plural(long n, const char* unit) { return std::to_string(n) + " " + unit + (n == 1 ? "" : "s"); }

}  // namespace

std::string FormatReal(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buffer[64];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
  snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

std::string FormatLong(long value, const std::string& format) {
  if (format.empty()) return std::to_string(value);
  return FormatNumber((double)value, format);
}

std::string FormatRealWith(double value, const std::string& format) {
  if (format.empty() || !std::isfinite(value)) return FormatReal(value);
  return FormatNumber(value, format);
}

std::string FormatBoolean(bool value, const std::string& format) {
  if (format.empty()) return value ? "True" : "False";
  std::vector<std::string> parts = Parts(format);
  if (value) return parts[0];
  // A format with one part shows nothing for false.
  return parts.size() > 1 ? parts[1] : "";
}

std::string FormatDate(const HostDateRecord& d, int style) {
  char buffer[96];
  // Returning here also protects the month and weekday lookups below from an index out of range.
  if (!ValidDate(d)) return style == 4 || style == 7 ? "00/00/0000" : "00/00/00";
  const char* month = kMonths[d.month - 1];
  switch (style) {
    case 2:
      // "%.3s" cuts the names to three letters, as in "Sat, Jan 1, 2000".
      snprintf(buffer, sizeof buffer, "%.3s, %.3s %d, %d", kDays[WeekDay(d)], month, d.day, d.year);
      break;
    case 3: snprintf(buffer, sizeof buffer, "%s, %s %d, %d", kDays[WeekDay(d)], month, d.day, d.year); break;
    case 4:
    case 7: snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", d.month, d.day, d.year); break;
    case 5: snprintf(buffer, sizeof buffer, "%s %d, %d", month, d.day, d.year); break;
    case 6: snprintf(buffer, sizeof buffer, "%.3s %d, %d", month, d.day, d.year); break;
    default: snprintf(buffer, sizeof buffer, "%02d/%02d/%02d", d.month, d.day, d.year % 100); break;
  }
  return buffer;
}

std::string FormatTime(long seconds, int style) {
  std::string sign = seconds < 0 ? "-" : "";
  // Adding 1 before the negation keeps the most negative long from overflowing; -1 becomes 0 and
  // then 1.
  unsigned long s = seconds < 0 ? (unsigned long)(-(seconds + 1)) + 1 : (unsigned long)seconds;
  long h = (long)(s / 3600), m = (long)(s / 60 % 60), sec = (long)(s % 60);
  char buffer[96];
  switch (style) {
    case 2: snprintf(buffer, sizeof buffer, "%02ld:%02ld", h, m); break;
    case 3: return sign + Plural(h, "hour") + " " + Plural(m, "minute") + " " + Plural(sec, "second");
    case 4: return sign + Plural(h, "hour") + " " + Plural(m, "minute");
    case 5: {
      // Hours wrap at a day: 0 is 12 AM, 13 is 1 PM and 36 is 12 PM.
      long h12 = h % 24 % 12;
      snprintf(buffer, sizeof buffer, "%ld:%02ld %s", h12 == 0 ? 12 : h12, m, h % 24 < 12 ? "AM" : "PM");
      break;
    }
    default: snprintf(buffer, sizeof buffer, "%02ld:%02ld:%02ld", h, m, sec); break;
  }
  return sign + buffer;
}

// Each # takes the next character and everything else is copied. "5551234567" with "(###)
// ###-####" gives "(555) 123-4567"; when the value runs out its places vanish but the literals
// stay, so "12" with "##-##" gives "12-".
std::string FormatString(const std::string& value, const std::string& format) {
  if (format.empty()) return value;
  std::string r;
  size_t next = 0;
  for (char c : format) {
    if (c == '#') {
      if (next < value.size()) r += value[next++];
    } else {
      r += c;
    }
  }
  if (next < value.size()) r += value.substr(next);  // characters beyond the placeholders are kept
  return r;
}

// Converts in place and clears the two bytes left over. It relies on long double being the 80-bit
// extended type, whose value fills the first 10 bytes.
void Real80To64(unsigned char* bytes) {
  long double x = 0;
  memcpy(&x, bytes, 10);
  double d = (double)x;
  memcpy(bytes, &d, 8);
  bytes[8] = bytes[9] = 0;
}

// Reads 8 bytes but writes 10, so the caller's buffer must have room for 10.
void Real64To80(unsigned char* bytes) {
  double d;
  memcpy(&d, bytes, 8);
  long double x = d;
  memcpy(bytes, &x, 10);
}

}  // namespace tlhost
