// Host values and variables: CValue (what 4D code computes with) and CVar (a variable whose value
// lives in the host's record layout, so that a parameter slot can hold its address).
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "HostInternal.h"
#include "MacMemory.h"
#include "TavlinHost.h"

namespace tlhost {

// ---------------------------------------------------------------------------------------------
// CValue

CValue CValue::Long(long v) {
  // Each of these makers sets the kind and the field that this kind uses; readers must look at
  // kind before they choose a field.
  CValue r;
  r.kind = kLongint;
  r.longint = v;
  return r;
}
CValue CValue::Real(double v) {
  CValue r;
  r.kind = kReal;
  r.real = v;
  return r;
}
CValue CValue::Text(const std::string& v) {
  CValue r;
  r.kind = kText;
  r.text = v;
  return r;
}
// Shares the text field with Text; only the kind tells the two apart.
CValue CValue::String(const std::string& v) {
  CValue r;
  r.kind = kString;
  r.text = v;
  return r;
}
CValue CValue::Bool(bool v) {
  CValue r;
  r.kind = kBoolean;
  r.boolean = v;
  return r;
}
CValue CValue::Date(int day, int month, int year) {
  CValue r;
  r.kind = kDate;
  r.date = {(int16_t)day, (int16_t)month, (int16_t)year};
  return r;
}
// Seconds are kept in longint, so a time takes part in arithmetic like a Longint.
CValue CValue::Time(long seconds) {
  CValue r;
  r.kind = kTime;
  r.longint = seconds;
  return r;
}
CValue CValue::Picture(const std::string& data) {
  CValue r;
  r.kind = kPicture;
  r.bytes = data;
  return r;
}
CValue CValue::Blob(const std::string& data) {
  CValue r;
  r.kind = kBlob;
  r.bytes = data;
  return r;
}

// Kinds without a numeric meaning (dates, pictures, blobs, pointers, arrays) give 0. Text is read
// up to the first character that is not part of a number: "12abc" gives 12 and "abc" gives 0.
long CValue::AsLong() const {
  switch (kind) {
    case kLongint:
    case kTime: return longint;
    // Infinities and NaN have no integer value, and converting them would be undefined behaviour.
    // Finite values are cut toward zero, so -2.7 gives -2.
    case kReal: return std::isfinite(real) ? (long)real : 0;
    case kBoolean: return boolean ? 1 : 0;
    case kText:
    case kString: return strtol(text.c_str(), nullptr, 10);
    default: return 0;
  }
}

double CValue::AsReal() const {
  switch (kind) {
    case kLongint:
    case kTime: return (double)longint;
    case kReal: return real;
    case kBoolean: return boolean ? 1.0 : 0.0;
    case kText:
    case kString: return strtod(text.c_str(), nullptr);
    default: return 0;
  }
}

bool CValue::AsBool() const {
  switch (kind) {
    case kBoolean: return boolean;
    case kLongint:
    case kTime: return longint != 0;
    case kReal: return real != 0;
    case kText:
    // Text is true when it has any characters at all, so "0" and "False" both count as true.
    case kString: return !text.empty();
    default: return false;
  }
}

std::string CValue::AsText() const {
  char buffer[64];
  switch (kind) {
    case kText:
    case kString: return text;
    case kLongint:
      snprintf(buffer, sizeof buffer, "%ld", longint);
      return buffer;
    case kReal: return FormatReal(real);
    case kBoolean: return boolean ? "True" : "False";
    case kDate:
      // The month comes first: day 5, month 3, year 1999 gives 03/05/1999.
      snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", date.month, date.day, date.year);
      return buffer;
    case kTime: return FormatTime(longint, 1);
    default: return "";
  }
}

// ---------------------------------------------------------------------------------------------
// Handles of the shared heap

Handle NewHandleWith(const void* bytes, long size) {
  // The caller owns the new handle. Null means that the allocation failed, and bytes is not read
  // when size is 0 or less.
  Handle h = NewHandle(size);
  if (!h) return nullptr;
  if (size > 0) memcpy(*h, bytes, (size_t)size);
  return h;
}

// Array storage relies on the zero fill: a zeroed text or picture element is one that owns no
// handle.
Handle NewZeroHandle(long size) {
  Handle h = NewHandle(size);
  if (h && size > 0) memset(*h, 0, (size_t)size);
  return h;
}

// A handle the host holds may have been disposed of by the plug-in (a lent handle freed with a
// value record, say): the host then neither reads nor disposes it, and says so.
bool IsLiveHandle(Handle h) {
  // A null handle is simply "nothing there" and is not reported; only a non-null handle that the
  // heap does not know becomes a problem of the current host.
  if (!h) return false;
  if (TLMem_IsHandle(h)) return true;
  if (CHost* host = CHost::Current()) host->AddProblem("a handle that is no longer alive reached the host (disposed of behind its back)");
  return false;
}

// The host code here releases its handles through this check, so a handle that the plug-in has
// already freed is reported and left alone instead of being disposed of twice.
void DisposeOwned(Handle h) {
  if (h && IsLiveHandle(h)) DisposeHandle(h);
}

// Answers a copy, so the result stays valid when the handle is later resized or freed. Null, dead,
// purged and empty handles all give an empty string.
std::string HandleBytes(Handle h) {
  if (!IsLiveHandle(h) || !*h) return "";
  long size = GetHandleSize(h);
  if (size <= 0) return "";
  return std::string(*h, (size_t)size);
}

// ---------------------------------------------------------------------------------------------
// Array data

namespace {

// The data of a string array starts with a 2-byte slot size, the distance between elements: the
// longest string plus one length byte. The answer 0 makes ElementAddress refuse every index.
long StringSlot(Handle data) {
  if (!IsLiveHandle(data) || !*data || GetHandleSize(data) < 2) return 0;
  int16_t slot;
  memcpy(&slot, *data, 2);
  return slot;
}

// Address of element i of an array record, or null (bad index, or the data too short).
char* ElementAddress(const HostArrayRecord& a, long i) {
  // Index count itself is allowed because arrays have an element 0 besides elements 1 to count: a
  // count of 3 means four elements.
  if (i < 0 || i > a.count || !IsLiveHandle(a.data) || !*a.data) return nullptr;
  long base = 0, size = ArrayElementSize(a.kind);
  if (a.kind == kStringArray) {
    base = 2;
    size = StringSlot(a.data);
  }
  if (size <= 0) return nullptr;
  // With string slots of 11 bytes, element 2 starts at 2 + 2 * 11 = 24 and ends at 35, so the
  // handle must hold at least 35 bytes. The pointer answered goes into the heap block and should
  // be fetched again after the heap has been changed.
  long end = base + (i + 1) * size;
  if (end > GetHandleSize(a.data)) return nullptr;
  return *a.data + base + i * size;
}

CValue ClearedElement(int kind) {
  switch (kind) {
    case kRealArray: return CValue::Real(0);
    case kIntegerArray:
    case kLongintArray: return CValue::Long(0);
    case kDateArray: return CValue::Date(0, 0, 0);
    case kTextArray: return CValue::Text("");
    case kStringArray: return CValue::String("");
    case kPictureArray: return CValue::Picture("");
    case kBooleanArray: return CValue::Bool(false);
    default: return CValue();
  }
}

CValue ReadElement(const HostArrayRecord& a, long i) {
  char* p = ElementAddress(a, i);
  // An element that cannot be reached reads as the empty value of its kind, so the caller gets no
  // sign of a bad index.
  if (!p) return ClearedElement(a.kind);
  switch (a.kind) {
    case kRealArray: {
      double d;
      memcpy(&d, p, 8);
      return CValue::Real(d);
    }
    case kIntegerArray: {
      int16_t s;
      memcpy(&s, p, 2);
      return CValue::Long(s);
    }
    case kLongintArray: {
      int32_t l;
      memcpy(&l, p, 4);
      return CValue::Long(l);
    }
    case kDateArray: {
      HostDateRecord d;
      memcpy(&d, p, 6);
      return CValue::Date(d.day, d.month, d.year);
    }
    case kTextArray: {
      HostTextRecord t;
      // Text records follow each other every 6 bytes (a 2-byte length and a 4-byte handle), so
      // they are copied out rather than read through a cast pointer that might be misaligned.
      memcpy(&t, p, 6);
      if (t.length <= 0 || !IsLiveHandle(t.text) || !*t.text) return CValue::Text("");
      long n = t.length;
      // The stored length may exceed the block; the copy stops at the end of the handle.
      if (n > GetHandleSize(t.text)) n = GetHandleSize(t.text);
      return CValue::Text(std::string(*t.text, (size_t)n));
    }
    case kStringArray: {
      long slot = StringSlot(a.data);
      long n = (unsigned char)p[0];
      // The first byte of a slot is the length. It is limited to the slot, since a larger value
      // would read on into the next element.
      if (n > slot - 1) n = slot - 1;
      return CValue::String(std::string(p + 1, (size_t)(n > 0 ? n : 0)));
    }
    case kPictureArray: {
      Handle h;
      memcpy(&h, p, 4);
      return CValue::Picture(HandleBytes(h));
    }
    case kBooleanArray: return CValue::Bool(p[0] != 0);
    default: return CValue();
  }
}

// Checks the kind before it touches the element, so a refused value leaves the old one in place.
// Numbers and booleans convert into each other; texts, dates and pictures accept only their own
// kind.
bool WriteElement(HostArrayRecord& a, long i, const CValue& v) {
  char* p = ElementAddress(a, i);
  if (!p) return false;
  switch (a.kind) {
    case kRealArray: {
      if (!v.IsNumber() && v.kind != kBoolean) return false;
      double d = v.AsReal();
      memcpy(p, &d, 8);
      return true;
    }
    case kIntegerArray: {
      if (!v.IsNumber() && v.kind != kBoolean) return false;
      // Only the low 16 bits are kept: 70000 is stored as 4464.
      int16_t s = (int16_t)v.AsLong();
      memcpy(p, &s, 2);
      return true;
    }
    case kLongintArray: {
      if (!v.IsNumber() && v.kind != kBoolean) return false;
      int32_t l = (int32_t)v.AsLong();
      memcpy(p, &l, 4);
      return true;
    }
    case kDateArray:
      if (v.kind != kDate) return false;
      memcpy(p, &v.date, 6);
      return true;
    case kTextArray: {
      if (!v.IsText()) return false;
      HostTextRecord t;
      memcpy(&t, p, 6);
      std::string s = v.text.substr(0, kHostMaxTextLength);
      // The new text is allocated before the old one is released, so running out of memory leaves
      // the element as it was. An empty text is stored as length 0 without a handle.
      Handle h = s.empty() ? nullptr : NewHandleWith(s.data(), (long)s.size());
      if (!s.empty() && !h) return false;
      p = ElementAddress(a, i);  // the allocation may not move the array, but be safe
      if (t.text) DisposeOwned(t.text);
      t.length = (int16_t)s.size();
      t.text = h;
      memcpy(p, &t, 6);
      return true;
    }
    case kStringArray: {
      if (!v.IsText()) return false;
      long slot = StringSlot(a.data);
      size_t n = v.text.size();
      // One byte of the slot is the length byte: a slot of 11 holds at most 10 characters, and the
      // rest is cut.
      if ((long)n > slot - 1) n = (size_t)(slot - 1);
      p[0] = (char)n;
      memcpy(p + 1, v.text.data(), n);
      return true;
    }
    case kPictureArray: {
      if (v.kind != kPicture) return false;
      Handle old;
      memcpy(&old, p, 4);
      Handle h = v.bytes.empty() ? nullptr : NewHandleWith(v.bytes.data(), (long)v.bytes.size());
      p = ElementAddress(a, i);
      if (old) DisposeOwned(old);
      memcpy(p, &h, 4);
      return true;
    }
    case kBooleanArray:
      if (v.kind != kBoolean && !v.IsNumber()) return false;
      p[0] = v.AsBool() ? 1 : 0;
      return true;
    default: return false;
  }
}

// Frees what elements `from` to `to` own (texts, pictures, rows).
void FreeElements(HostArrayRecord& a, long from, long to) {
  // Bounds are inclusive, and clearing a whole array starts at 0 so that element 0 is freed too.
  // Elements of other kinds own nothing and are passed over.
  for (long i = from; i <= to; ++i) {
    char* p = ElementAddress(a, i);
    if (!p) continue;
    if (a.kind == kTextArray) {
      HostTextRecord t;
      memcpy(&t, p, 6);
      if (t.text) DisposeOwned(t.text);
      // The emptied record is written back so that a later pass over the same element finds no
      // handle to free again.
      t = {0, nullptr};
      memcpy(p, &t, 6);
    } else if (a.kind == kPictureArray) {
      Handle h;
      memcpy(&h, p, 4);
      if (h) DisposeOwned(h);
      h = nullptr;
      memcpy(p, &h, 4);
    } else if (a.kind == kArray2D) {
      HostArrayRecord row;
      memcpy(&row, p, 12);
      // What the row's elements own goes first, because their handles can only be found through
      // the row's data. A row is itself an array record, so the same function serves.
      FreeElements(row, 0, row.count);
      if (row.data) DisposeOwned(row.data);
      row = {};
      memcpy(ElementAddress(a, i), &row, 12);
    }
  }
}

Handle NewData(int kind, long count, int stringLength) {
  if (count < 0) count = 0;
  if (kind == kStringArray) {
    // One extra byte for the length: strings of 10 with a count of 3 give a slot of 11 and a block
    // of 2 + 4 * 11 = 46 bytes.
    int16_t slot = (int16_t)(stringLength + 1);
    Handle h = NewZeroHandle(2 + (count + 1) * slot);
    if (h) memcpy(*h, &slot, 2);
    return h;
  }
  // One more than count, for element 0; even an array of size 0 has storage for one element.
  return NewZeroHandle((count + 1) * ArrayElementSize(kind));
}

// Resizes a one-dimensional record: frees removed elements, clears new ones.
bool ResizeRecord(HostArrayRecord& a, long n, int stringLength) {
  if (n < 0) return false;
  // A record without data gets a fresh zeroed block, which needs no freeing or clearing.
  if (!a.data) {
    a.data = NewData(a.kind, n, stringLength);
    if (!a.data) return false;
    a.count = n;
    return true;
  }
  long old = a.count;
  // This must come before the count and the handle shrink: ElementAddress refuses indexes above
  // the count, so the handles in the removed elements could no longer be found.
  if (n < old) FreeElements(a, n + 1, old);
  long base = 0, size = ArrayElementSize(a.kind);
  if (a.kind == kStringArray) {
    base = 2;
    size = StringSlot(a.data);
  }
  long oldBytes = GetHandleSize(a.data);
  long bytes = base + (n + 1) * size;
  SetHandleSize(a.data, bytes);
  // The count still has its old value here, so after a failed growth it matches the storage that
  // is really there.
  if (MemError() != noErr) return false;
  // Clears only the added tail. With 4-byte elements, going from 2 to 5 grows the block from 12 to
  // 24 bytes and clears bytes 12 to 23, so new elements never hold stray handles.
  if (bytes > oldBytes) memset(*a.data + oldBytes, 0, (size_t)(bytes - oldBytes));
  a.count = n;
  // A current index past the new end would name a removed element.
  if (a.current > n) a.current = 0;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CVar

CVar::CVar(EKind kind, int stringLength) : fKind(kUndefined), fStringLength(stringLength) { Retype(kind, stringLength); }

CVar::~CVar() { FreeValue(); }

// Empties the storage of every kind, not just the present one, so the next kind starts from zeros.
// Handles held here belong to the variable and are disposed of; fKind and fStringLength stay, and
// the callers set them as needed.
void CVar::FreeValue() {
  if (fText.text) DisposeOwned(fText.text);
  fText = {0, nullptr};
  if (fHandle) DisposeOwned(fHandle);
  fHandle = nullptr;
  if (fArray.data) {
    // Elements first: their own handles are found through fArray.data, which the next line
    // disposes of.
    FreeElements(fArray, 0, fArray.count);
    DisposeOwned(fArray.data);
  }
  fArray = {};
  fLong = 0;
  fReal = {0, 0};
  fBool = 0;
  memset(fString, 0, sizeof fString);
  fDate = {0, 0, 0};
  fPointer = nullptr;
}

Handle CVar::NewArrayData(EKind kind, long count, int stringLength) const { return NewData(kind, count, stringLength); }

// The old value is lost even when the kind stays the same. Array kinds get storage for element 0
// at once, with a count of 0.
void CVar::Retype(EKind kind, int stringLength) {
  FreeValue();
  fKind = kind;
  if (stringLength < 1) stringLength = 1;
  // A string keeps its length in one byte, so 255 is the most it can hold.
  if (stringLength > 255) stringLength = 255;
  fStringLength = stringLength;
  if (IsArrayKind(kind)) {
    fArray.kind = kind;
    if (kind == kArray2D) {
      fArray.data = NewData(kArray2D, 0, stringLength);
      if (fArray.data) {
        // A two-dimensional array has a row 0 from the start. It is the model for later rows:
        // ElementKind and Resize read the kind and the number of columns from it. Reals are the
        // default.
        HostArrayRecord row{};
        row.kind = kRealArray;
        row.data = NewData(kRealArray, 0, stringLength);
        memcpy(*fArray.data, &row, 12);
      }
    } else {
      fArray.data = NewData(kind, 0, stringLength);
    }
  }
}

void CVar::Retype2D(EKind rowKind, long rows, long columns, int stringLength) {
  Retype(kArray2D, stringLength);
  // With a row kind that is not a plain array, the variable stays a two-dimensional array with its
  // default row of reals.
  if (!fArray.data || !IsArrayKind(rowKind) || rowKind == kArray2D) return;
  HostArrayRecord row;
  memcpy(&row, *fArray.data, 12);
  // The default row holds only reals, which own nothing, so releasing its data block is enough.
  if (row.data) DisposeOwned(row.data);
  row.kind = rowKind;
  row.count = 0;
  row.data = NewData(rowKind, 0, fStringLength);
  memcpy(*fArray.data, &row, 12);
  // Row 0 must have its width before rows are added, because Resize copies it: 3 rows of 4 columns
  // first widens row 0 to 4, then makes rows 1 to 3 with 4 columns each.
  ResizeRow(0, columns);
  Resize(rows);
}

void CVar::Clear() {
  EKind kind = fKind;
  int length = fStringLength;
  // Read before Retype, which frees the old rows and puts back a row of reals.
  EKind rowKind = kind == kArray2D ? ElementKind() : kNoKind;
  Retype(kind, length);
  if (kind == kArray2D && fArray.data && rowKind != kNoKind) {
    HostArrayRecord row;
    memcpy(&row, *fArray.data, 12);
    row.kind = rowKind;
    memcpy(*fArray.data, &row, 12);
  }
}

// Answers a copy of the value, except for a pointer, which is passed on as it is. Arrays have no
// single value and give an undefined one; their elements are read with At.
CValue CVar::Get() const {
  switch (fKind) {
    case kLongint: return CValue::Long(fLong);
    case kTime: return CValue::Time(fLong);
    case kReal: return CValue::Real(fReal.value);
    case kBoolean: return CValue::Bool(fBool != 0);
    case kText: {
      long n = fText.length;
      if (n <= 0 || !IsLiveHandle(fText.text) || !*fText.text) return CValue::Text("");
      // A plug-in can change the record directly, so the length is held to what the handle
      // contains.
      if (n > GetHandleSize(fText.text)) n = GetHandleSize(fText.text);
      return CValue::Text(std::string(*fText.text, (size_t)n));
    }
    case kString: return CValue::String(std::string((const char*)fString + 1, fString[0]));
    case kDate: return CValue::Date(fDate.day, fDate.month, fDate.year);
    case kPicture: return CValue::Picture(HandleBytes(fHandle));
    case kBlob: return CValue::Blob(HandleBytes(fHandle));
    case kPointer: {
      CValue v;
      v.kind = kPointer;
      v.pointer = fPointer;
      return v;
    }
    default: return CValue();
  }
}

// Stores a copy, converted to the kind of the variable. False means that the kind does not fit or
// memory ran out, and the old value is then still there.
bool CVar::Set(const CValue& v) {
  if (fKind == kUndefined || fKind == kNoKind) {
    if (v.kind == kUndefined || IsArrayKind(v.kind)) return false;
    // A variable without a kind takes that of the first value it gets; strings then have the full
    // 255 characters.
    Retype(v.kind == kString ? kString : v.kind, 255);
  }
  switch (fKind) {
    case kLongint:
    case kTime:
      if (!v.IsNumber() && v.kind != kBoolean) return false;
      fLong = v.AsLong();
      return true;
    case kReal:
      if (!v.IsNumber() && v.kind != kBoolean) return false;
      fReal.value = v.AsReal();
      return true;
    case kBoolean:
      if (v.kind != kBoolean && !v.IsNumber()) return false;
      fBool = v.AsBool() ? 1 : 0;
      return true;
    case kText: {
      if (!v.IsText()) return false;
      std::string s = v.text.substr(0, kHostMaxTextLength);
      // Allocated before the old text is released, so a failure loses nothing.
      Handle h = s.empty() ? nullptr : NewHandleWith(s.data(), (long)s.size());
      if (!s.empty() && !h) return false;
      if (fText.text) DisposeOwned(fText.text);
      fText = {(int16_t)s.size(), h};
      return true;
    }
    case kString: {
      if (!v.IsText()) return false;
      size_t n = v.text.size();
      // Longer text is cut without an error: 14 characters in a string of 10 keep the first 10.
      if ((int)n > fStringLength) n = (size_t)fStringLength;
      fString[0] = (unsigned char)n;
      memcpy(fString + 1, v.text.data(), n);
      return true;
    }
    case kDate:
      if (v.kind != kDate) return false;
      fDate = v.date;
      return true;
    case kPicture:
    case kBlob: {
      // Pictures and blobs share fHandle but do not convert into each other.
      if (v.kind != fKind) return false;
      Handle h = v.bytes.empty() ? nullptr : NewHandleWith(v.bytes.data(), (long)v.bytes.size());
      if (!v.bytes.empty() && !h) return false;
      if (fHandle) DisposeOwned(fHandle);
      fHandle = h;
      return true;
    }
    case kPointer:
      if (v.kind != kPointer) return false;
      fPointer = v.pointer;
      return true;
    default: return false;
  }
}

std::string CVar::Text() const { return Get().AsText(); }

std::string CVar::Bytes() const { return HandleBytes(fHandle); }

// Element 0 is not counted. For a two-dimensional array this is the number of rows.
long CVar::Size() const { return IsArray() ? fArray.count : 0; }

// For a plain array this is its own kind. For a two-dimensional one, row 0 speaks for all rows,
// with reals as the answer when there is no storage.
EKind CVar::ElementKind() const {
  if (fKind != kArray2D) return fKind;
  if (!fArray.data || !*fArray.data) return kRealArray;
  HostArrayRecord row;
  memcpy(&row, *fArray.data, 12);
  return (EKind)row.kind;
}

bool CVar::Resize(long count) {
  if (!IsArray() || count < 0) return false;
  if (fKind != kArray2D) return ResizeRecord(fArray, count, fStringLength);
  EKind rowKind = ElementKind();
  long columns = Columns(0);
  // Kept because ResizeRecord overwrites the count; it tells which rows are new.
  long old = fArray.count;
  if (!ResizeRecord(fArray, count, fStringLength)) return false;
  // New rows are zeroes after ResizeRecord, without even a kind, so each is built here with the
  // kind and width of row 0. Rows that already existed keep their own widths.
  for (long r = old + 1; r <= count; ++r) {
    HostArrayRecord row{};
    row.kind = rowKind;
    row.data = NewData(rowKind, columns, fStringLength);
    // Without data the row claims no columns, so the count never promises storage that is not
    // there.
    row.count = row.data ? columns : 0;
    char* p = ElementAddress(fArray, r);
    if (p) memcpy(p, &row, 12);
  }
  return true;
}

long CVar::Columns(long row) const {
  if (fKind != kArray2D) return 0;
  char* p = ElementAddress(fArray, row);
  if (!p) return 0;
  HostArrayRecord r;
  memcpy(&r, p, 12);
  return r.count;
}

// Changes one row only, so rows may differ in width. To widen the rows that Resize adds later,
// change row 0.
bool CVar::ResizeRow(long row, long count) {
  if (fKind != kArray2D) return false;
  char* p = ElementAddress(fArray, row);
  if (!p) return false;
  HostArrayRecord r;
  memcpy(&r, p, 12);
  bool ok = ResizeRecord(r, count, fStringLength);
  // The row was changed as a local copy and has to be stored back. Its address is looked up again
  // because resizing works on the heap.
  memcpy(ElementAddress(fArray, row), &r, 12);
  return ok;
}

CValue CVar::At(long index) const {
  if (!IsArray() || fKind == kArray2D) return CValue();
  return ReadElement(fArray, index);
}

bool CVar::AtPut(long index, const CValue& value) {
  if (!IsArray() || fKind == kArray2D) return false;
  return WriteElement(fArray, index, value);
}

CValue CVar::At(long row, long column) const {
  if (fKind != kArray2D) return CValue();
  char* p = ElementAddress(fArray, row);
  // As with plain arrays, a missing row reads as an empty element of the row kind.
  if (!p) return ClearedElement(ElementKind());
  HostArrayRecord r;
  memcpy(&r, p, 12);
  return ReadElement(r, column);
}

bool CVar::AtPut(long row, long column, const CValue& value) {
  if (fKind != kArray2D) return false;
  char* p = ElementAddress(fArray, row);
  if (!p) return false;
  HostArrayRecord r;
  memcpy(&r, p, 12);
  bool ok = WriteElement(r, column, value);
  memcpy(ElementAddress(fArray, row), &r, 12);
  return ok;
}

// The address points into this object, so it is valid only while the variable lives. Writes
// through it bypass the checks of Set; CheckAfterCall examines strings, texts and arrays
// afterwards.
void* CVar::SlotAddress() {
  switch (fKind) {
    case kReal: return &fReal;
    case kBoolean: return &fBool;
    case kText: return &fText;
    case kString: return fString;
    case kDate: return &fDate;
    case kPicture:
    case kBlob: return &fHandle;
    case kPointer: return &fPointer;
    default:
      if (IsArray()) return &fArray;
      return &fLong;
  }
}

// Texts, blobs and arrays go into the record with the variable's own handles, not copies. Record
// and variable then share them, so the receiver must not dispose of the record and leave the
// variable holding them.
void CVar::ToRecord(HostValueRecord* record, CHost* host) const {
  memset(record, 0, sizeof *record);
  record->kind = fKind == kNoKind ? kUndefined : fKind;
  switch (fKind) {
    case kLongint:
    case kTime: record->u.longint = fLong; break;
    case kReal: memcpy(record->u.real, &fReal, 10); break;
    case kBoolean: record->u.boolean = fBool; break;
    case kText: record->u.text = fText; break;
    case kString:
      record->u.string.maxLength = (int16_t)fStringLength;
      // Copies the length byte and the characters in use; the remainder stays zero from the
      // memset.
      memcpy(record->u.string.string, fString, (size_t)fString[0] + 1);
      break;
    case kDate: record->u.date = fDate; break;
    case kPicture:
      // From version 0x1100 on a picture travels as an object that the host makes from the bytes;
      // earlier versions get the size and the handle itself. AdoptRecord makes the same choice and
      // must stay in step.
      if (host && (host->Version() & 0xFFFF) >= 0x1100) {
        record->u.picture = host->NewHostPicture(Bytes());
      } else {
        record->u.handle.size = fHandle ? (int32_t)GetHandleSize(fHandle) : 0;
        record->u.handle.handle = fHandle;
      }
      break;
    case kBlob:
      record->u.handle.size = fHandle ? (int32_t)GetHandleSize(fHandle) : 0;
      record->u.handle.handle = fHandle;
      break;
    case kPointer: record->u.pointer = fPointer; break;
    default:
      // An array record lies over the value record from its first byte, so this replaces the kind
      // written above as well.
      if (IsArray()) memcpy(record, &fArray, 12);
      break;
  }
}

// The way back from ToRecord: the variable takes over the handles in the record, which the caller
// must not dispose of afterwards. The variable may change its kind.
bool CVar::AdoptRecord(const HostValueRecord& record, CHost* host) {
  int kind = record.kind;
  if (IsArrayKind(kind)) {
    HostArrayRecord a;
    memcpy(&a, &record, 12);
    // The data handle is the one already held, so only the record's other fields can differ. Going
    // on to FreeValue would dispose of the very data being adopted.
    if (a.data == fArray.data && fKind == kind) {
      fArray = a;
      return true;
    }
    FreeValue();
    fKind = (EKind)kind;
    fArray = a;
    return true;
  }
  CValue v;
  Handle adopted = nullptr;
  switch (kind) {
    case kLongint: v = CValue::Long(record.u.longint); break;
    case kTime: v = CValue::Time(record.u.longint); break;
    case kReal: {
      double d;
      // The double is in the first 8 of the 10 bytes that ToRecord copies.
      memcpy(&d, record.u.real, 8);
      v = CValue::Real(d);
      break;
    }
    case kBoolean: v = CValue::Bool(record.u.boolean != 0); break;
    case kDate: v = CValue::Date(record.u.date.day, record.u.date.month, record.u.date.year); break;
    case kString: {
      unsigned n = record.u.string.string[0];
      v = CValue::String(std::string((const char*)record.u.string.string + 1, n));
      break;
    }
    case kText: {
      HostTextRecord t = record.u.text;
      if (fKind == kText && t.text == fText.text) {  // the same handle, changed in place
        fText.length = t.length;
        return true;
      }
      // A text variable, or one without a kind, takes the handle itself. Any other kind goes
      // through a copied value, and the handle is disposed of at the end.
      if (fKind == kText || fKind == kUndefined || fKind == kNoKind) {
        FreeValue();
        fKind = kText;
        fText = t;
        return true;
      }
      long n = t.length;
      if (t.text && n > GetHandleSize(t.text)) n = GetHandleSize(t.text);
      v = CValue::Text(n > 0 && t.text ? std::string(*t.text, (size_t)n) : "");
      adopted = t.text;
      break;
    }
    case kPicture:
    case kBlob: {
      if (kind == kPicture && host && (host->Version() & 0xFFFF) >= 0x1100) {
        v = CValue::Picture(host->HostPictureData(record.u.picture));
        break;
      }
      Handle h = record.u.handle.handle;
      // The same handle came back, so there is nothing to take over, and FreeValue must not run on
      // it.
      if (fKind == kind && h == fHandle) return true;
      if (fKind == kind || fKind == kUndefined || fKind == kNoKind) {
        FreeValue();
        fKind = (EKind)kind;
        fHandle = h;
        return true;
      }
      adopted = h;
      v.kind = (EKind)kind;
      v.bytes = HandleBytes(h);
      break;
    }
    case kPointer: v.kind = kPointer; v.pointer = record.u.pointer; break;
    case kUndefined:
      Retype(kUndefined);
      return true;
    default: return false;
  }
  // The variable keeps its kind where the value converts: a Longint 5 arriving in a real variable
  // is stored as 5.0. A text arriving in a Longint is refused, and the variable then becomes a
  // text.
  bool ok = Set(v);
  if (!ok) {
    Retype(v.kind == kString ? kString : v.kind, 255);
    ok = Set(v);
  }
  // Set has stored its own copy of the bytes, so the handle from the record is no longer needed.
  if (adopted) DisposeOwned(adopted);
  return ok;
}

// Brings the storage back within its limits after a callee may have written to it directly. With a
// null problems list the repairs are still made, only without these messages.
void CVar::CheckAfterCall(std::vector<std::string>* problems, const std::string& what) {
  auto report = [&](const std::string& text) {
    if (problems) problems->push_back(what + ": " + text);
  };
  switch (fKind) {
    case kString:
      if (fString[0] > fStringLength) {
        report("string of " + std::to_string(fString[0]) + " characters in a variable of " +
               std::to_string(fStringLength) + "; cut");
        fString[0] = (unsigned char)fStringLength;
      }
      break;
    case kText:
      // A dead handle is dropped before its size is asked for below. IsLiveHandle has told the
      // host about it already.
      if (fText.text && !IsLiveHandle(fText.text)) fText = {0, nullptr};
      // Comes before the comparison with the handle, so that the next test sees either 0 or a
      // length in range.
      if (fText.length < 0 || fText.length > kHostMaxTextLength) {
        report("text length " + std::to_string(fText.length) + " out of range");
        fText.length = 0;
      }
      if (fText.length > 0 && (!fText.text || GetHandleSize(fText.text) < fText.length)) {
        report("text length " + std::to_string(fText.length) + " beyond its handle; cut");
        // A length of 50 over a handle of 20 bytes becomes 20; without a handle it becomes 0.
        fText.length = fText.text ? (int16_t)GetHandleSize(fText.text) : 0;
      }
      break;
    default:
      if (IsArray()) {
        if (fArray.count < 0) {
          report("negative array size");
          fArray.count = 0;
        }
        // Testing the last element is enough, since all the others lie before it. The mismatch is
        // only reported: ElementAddress checks each access and refuses the elements that do not
        // fit.
        if (fArray.data && !ElementAddress(fArray, fArray.count)) report("array data shorter than its size");
      }
      break;
  }
}

// ---------------------------------------------------------------------------------------------
// Typed variables

CLongint::CLongint(long v) : CVar(kLongint) { Set(CValue::Long(v)); }
// The base constructor fixes the kind before Set runs, so the value is stored under this kind
// rather than choosing one.
CReal::CReal(double v) : CVar(kReal) { Set(CValue::Real(v)); }
CText::CText(const std::string& v) : CVar(kText) { Set(CValue::Text(v)); }
// The length goes to the base first, so Set cuts the initial text to it.
CString::CString(const std::string& v, int length) : CVar(kString, length) { Set(CValue::String(v)); }
CBoolean::CBoolean(bool v) : CVar(kBoolean) { Set(CValue::Bool(v)); }
CDate::CDate(int day, int month, int year) : CVar(kDate) { Set(CValue::Date(day, month, year)); }
CTime::CTime(long seconds) : CVar(kTime) { Set(CValue::Time(seconds)); }
CPicture::CPicture(const std::string& data) : CVar(kPicture) { Set(CValue::Picture(data)); }
CBlob::CBlob(const std::string& data) : CVar(kBlob) { Set(CValue::Blob(data)); }
// The base constructor makes an array of size 0 and Resize then grows it with cleared elements. A
// failure is not reported here; Size tells what was reached.
CArrayVar::CArrayVar(EKind arrayKind, long count, int stringLength) : CVar(arrayKind, stringLength) { Resize(count); }
CRealArray::CRealArray(long count) : CArrayVar(kRealArray, count) {}
CIntegerArray::CIntegerArray(long count) : CArrayVar(kIntegerArray, count) {}
CLongintArray::CLongintArray(long count) : CArrayVar(kLongintArray, count) {}
CTextArray::CTextArray(long count) : CArrayVar(kTextArray, count) {}
CStringArray::CStringArray(long count, int length) : CArrayVar(kStringArray, count, length) {}
CPictureArray::CPictureArray(long count) : CArrayVar(kPictureArray, count) {}
CDateArray::CDateArray(long count) : CArrayVar(kDateArray, count) {}
CBooleanArray::CBooleanArray(long count) : CArrayVar(kBooleanArray, count) {}

CReal2DArray::CReal2DArray(long rows, long columns) : CVar(kArray2D) {
  // Row 0 first, as Resize gives the new rows its width.
  ResizeRow(0, columns);
  Resize(rows);
}

}  // namespace tlhost
