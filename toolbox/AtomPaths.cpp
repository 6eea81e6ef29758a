// Atom path parser and the two walks.
#include "AtomPaths.h"

#include <cstring>

#include "BigEndian.h"

namespace {

// A segment's characters, NUL-terminated.
typedef char SegmentBuffer[kAtomPathMaxSegmentLength + 1];

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

enum EScan { kNoNumber, kNumber, kOutOfRange };

// Reads a C integer as the "%li" conversion does: leading blanks skipped, an optional sign, then
// 0x hexadecimal, leading-zero octal or decimal. "0x" without a hexadecimal digit is the number 0
// followed by "x". Values that fit 32 bits are taken (those above the signed range as their
// unsigned bit pattern, so "0xFFFFFFFF" is -1); larger ones are out of range.
EScan ScanNumber(const char*& s, SInt32* value) {
  const char* p = s;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  if (DigitValue(*p) >= base) return kNoNumber;
  UInt64 magnitude = 0;
  bool tooLarge = false;
  for (; DigitValue(*p) < base; ++p) {
    magnitude = magnitude * UInt64(base) + UInt64(DigitValue(*p));
    if (magnitude > 0xFFFFFFFFull) {
      tooLarge = true;
      magnitude = 0;  // keeps the product small while the remaining digits are read
    }
  }
  s = p;
  if (tooLarge || (negative && magnitude > 0x80000000ull)) return kOutOfRange;
  UInt32 bits = UInt32(magnitude);
  *value = SInt32(negative ? UInt32(0) - bits : bits);
  return kNumber;
}

// The two scan formats of a segment: four type characters and a separator ("%c" x 5, no blank
// skipped), a number, and in the long form another separator and number. Answers how many of
// the fields matched (5 + 1 or 5 + 3 when all did), or -1 when a number is out of range.
int ScanSegment(const char* s, bool twoNumbers, char chars[6], SInt32 numbers[2]) {
  int matched = 0;
  for (int i = 0; i < 5; ++i) {
    if (!*s) return matched;
    chars[i] = *s++;
    ++matched;
  }
  EScan scan = ScanNumber(s, &numbers[0]);
  if (scan == kOutOfRange) return -1;
  if (scan == kNoNumber) return matched;
  ++matched;
  if (!twoNumbers) return matched;
  if (!*s) return matched;
  chars[5] = *s++;
  ++matched;
  scan = ScanNumber(s, &numbers[1]);
  if (scan == kOutOfRange) return -1;
  if (scan == kNoNumber) return matched;
  return matched + 1;
}

OSErr ParseSegment(const char* segment, AtomSpec* theSpec) {
  char chars[6] = {};
  SInt32 numbers[2] = {};
  int matched = ScanSegment(segment, true, chars, numbers);
  if (matched < 0) return paramErr;
  *theSpec = {};
  theSpec->type = CharsToOSType(chars);
  if (matched == 8) {
    if (chars[4] == ':' && chars[5] == '?') {
      *theSpec = {theSpec->type, numbers[0], numbers[1], kAtomSpecIndexThenID};
    } else if (chars[4] == '?' && chars[5] == ':') {
      *theSpec = {theSpec->type, numbers[1], numbers[0], kAtomSpecIDThenIndex};
    }
    return noErr;
  }
  matched = ScanSegment(segment, false, chars, numbers);
  if (matched < 0) return paramErr;
  if (matched != 6) return paramErr;
  if (chars[4] == ':') {
    *theSpec = {theSpec->type, numbers[0], 0, kAtomSpecIndex};
  } else if (chars[4] == '?') {
    *theSpec = {theSpec->type, 0, numbers[0], kAtomSpecID};
  }
  return noErr;
}

// QuickTime takes indices as 16-bit values: an index outside that range addresses no atom
// (rather than the atom its low 16 bits would name).
bool FitsIndex(SInt32 index) { return index >= 1 && index <= 0x7FFF; }

}  // namespace

OSErr ParseAtomPath(const char* path, long length, AtomSpec* specs, long maxSpecs, long* count) {
  if (!count) return paramErr;
  *count = 0;
  if (length < 0 || (length > 0 && !path) || maxSpecs < 0 || (maxSpecs > 0 && !specs)) {
    return paramErr;
  }
  long cursor = 0;
  while (cursor < length) {
    if (*count >= maxSpecs) return noErr;
    if (path[cursor] != '/') return paramErr;
    ++cursor;
    long start = cursor;
    while (cursor < length && path[cursor] != '/') ++cursor;
    long segmentLength = cursor - start;
    if (segmentLength == 0) return noErr;
    if (segmentLength > kAtomPathMaxSegmentLength) return paramErr;
    SegmentBuffer segment;
    std::memcpy(segment, path + start, size_t(segmentLength));
    segment[segmentLength] = 0;
    if (OSErr err = ParseSegment(segment, &specs[*count])) return err;
    *count += 1;
  }
  return noErr;
}

OSErr ResolveAtomOld(QTAtomContainer container, const AtomSpec* specs, long count, QTAtom* atom) {
  if (!atom || count < 0 || (count > 0 && !specs)) return paramErr;
  QTAtom current = kParentAtomIsContainer;
  for (long i = 0; i < count; ++i) {
    const AtomSpec& theSpec = specs[i];
    QTAtomType type = QTAtomType(theSpec.type);
    if (theSpec.index != 0) {
      current = FitsIndex(theSpec.index)
                    ? QTFindChildByIndex(container, current, type, short(theSpec.index), nullptr)
                    : 0;
    } else {
      current = QTFindChildByID(container, current, type, theSpec.id, nullptr);
    }
    if (current == 0) {
      *atom = 0;
      return paramErr;
    }
  }
  *atom = current;
  return noErr;
}

OSErr ResolveAtom(QTAtomContainer container, const AtomSpec* specs, long count, long* depth,
                  QTAtom* atom) {
  if (!atom || !depth || count < 0 || (count > 0 && !specs)) return paramErr;
  *depth = 0;
  *atom = 0;
  QTAtom current = kParentAtomIsContainer;
  for (long i = 0; i < count; ++i) {
    const AtomSpec& theSpec = specs[i];
    QTAtomType type = QTAtomType(theSpec.type);
    QTAtom child = 0;
    switch (theSpec.flags) {
      case kAtomSpecIDThenIndex: {
        short index = 0;
        child = QTFindChildByID(container, current, type, theSpec.id, &index);
        if (!child) return invalidAtomErr;
        if (index != theSpec.index) {
          *atom = child;
          return atomIndexInvalidErr;
        }
        break;
      }
      case kAtomSpecIndexThenID: {
        QTAtomID id = 0;
        if (FitsIndex(theSpec.index)) {
          child = QTFindChildByIndex(container, current, type, short(theSpec.index), &id);
        }
        if (!child) return atomIndexInvalidErr;
        if (id != theSpec.id) {
          *atom = child;
          return invalidAtomErr;
        }
        break;
      }
      case kAtomSpecIndex:
        if (FitsIndex(theSpec.index)) {
          child = QTFindChildByIndex(container, current, type, short(theSpec.index), nullptr);
        }
        if (!child) return atomIndexInvalidErr;
        break;
      case kAtomSpecID:
        child = QTFindChildByID(container, current, type, theSpec.id, nullptr);
        if (!child) return invalidAtomErr;
        break;
      default:
        return invalidAtomErr;
    }
    current = child;
    *depth += 1;
  }
  *atom = current;
  return noErr;
}
