// Host arrays. A 4D array reaches the plug-in as the host's array record: its kind, its element
// count, one relocatable handle with every element from element 0 (the host's slot for the
// current value) to the last, and the number of the selected element. CArray is laid over that
// record: commands read and write elements in place, resize the array (freeing the texts and
// pictures of removed elements) and work on two-dimensional arrays, whose elements are rows that
// are themselves array records (the first 12 bytes of the record below).
//
// Bad indexes, rows or kinds never fail loudly: reads give 0, empty strings, zero dates or null
// handles, writes do nothing. No access reads or writes outside the data handle.
//
// A CArray that the plug-in makes itself occupies a whole 260-byte value record; it owns its data
// handle (only that: the texts and pictures of its elements stay with whoever put them there).
// A CArray given by the host is the host's: commands change it in place and never destroy it.
#pragma once

#include <stddef.h>

#include "MacTypes.h"
#include "TextBlock.h"
#include "ValueBlock.h"

struct Picture;
typedef Picture** PicHandle;

constexpr long kArrayRowRecordSize = 12;

#pragma pack(push, 2)

class CArray {
 public:
  CArray();
  explicit CArray(long kind);  // one cleared element 0
  ~CArray();
  CArray(const CArray&) = delete;
  CArray& operator=(const CArray&) = delete;

  // ---- kind ----
  long GetType() const { return fKind; }
  bool IsArrayInteger() const { return fKind == kValueArrayInteger; }
  bool IsArrayLongint() const { return fKind == kValueArrayLongint; }
  bool IsArrayReal() const { return fKind == kValueArrayReal; }
  bool IsArrayText() const { return fKind == kValueArrayText; }
  bool IsArrayPicture() const { return fKind == kValueArrayPicture; }
  bool IsArrayDate() const { return fKind == kValueArrayDate; }
  bool IsArrayBoolean() const { return fKind == kValueArrayBoolean; }
  bool IsArrayString() const { return fKind == kValueArrayString; }
  bool IsArrayArray() const { return fKind == kValueArray2D; }
  bool Is2DArray() const { return fKind == kValueArray2D; }
  bool IsUndefined() const { return fKind == kValueUndefined; }
  bool IsArray() const;
  bool IsArrayStringOrText() const { return IsArrayString() || IsArrayText(); }

  long Get2DType() const;  // the kind of row 0
  bool Is2DArrayInteger() const { return Is2DOf(kValueArrayInteger); }
  bool Is2DArrayLongint() const { return Is2DOf(kValueArrayLongint); }
  bool Is2DArrayReal() const { return Is2DOf(kValueArrayReal); }
  bool Is2DArrayText() const { return Is2DOf(kValueArrayText); }
  bool Is2DArrayPicture() const { return Is2DOf(kValueArrayPicture); }
  bool Is2DArrayDate() const { return Is2DOf(kValueArrayDate); }
  bool Is2DArrayBoolean() const { return Is2DOf(kValueArrayBoolean); }
  bool Is2DArrayArray() const { return Is2DArray(); }
  bool Is2DArrayString() const { return Is2DArray(); }

  long GetArraySize() const;
  long GetElementSize() const;
  long GetCurrentIndex() const { return fCurrent; }
  void SetCurrentIndex(long index) { fCurrent = (short)index; }

  // ---- locking ----
  void Lock();
  void Unlock();
  bool IsLocked() const;
  void LockRow(long row);
  void UnlockRow(long row);
  bool IsRowLocked(long row) const;
  long GetRowSize(long row) const;

  // ---- one-dimensional elements ----
  void At(long i, short& out) const;
  void At(long i, long& out) const;
  void At(long i, double& out) const;
  void At(long i, DateBlock& out) const;
  void At(long i, unsigned char& out) const;  // boolean
  void At(long i, PicHandle* out) const;      // the picture handle, null when none
  void At(long i, CTextBlock** out) const;    // the text record inside the array
  void At(long i, unsigned char* out) const;  // a copy of the string (Str255)
  void AtPut(long i, short value);
  void AtPut(long i, long value);
  void AtPut(long i, const double& value);
  void AtPut(long i, const DateBlock& value);
  void AtPut(long i, unsigned char value);
  void AtPut(long i, PicHandle picture);      // stored as it is; the previous one is not freed
  void AtPut(long i, const unsigned char* string);
  void* ComputeAddress(long i) const;

  // ---- strings in a string or a text array (the outputs of most commands) ----
  // Element i as a string (a text's first 255 characters); empty for another kind or a bad index.
  void GetString(long i, unsigned char* out) const;
  // Puts a string into element i: a string element keeps what fits in its slot, a text element
  // gets the whole string (the text's error answered). Nothing for another kind or a bad index.
  short PutString(long i, const unsigned char* value);

  // ---- two-dimensional elements (row r, column c) ----
  void At(long r, long c, DateBlock& out) const;
  void At(long r, long c, CTextBlock** out) const;
  void At(long r, long c, double& out) const;
  void At(long r, long c, long& out) const;
  void At(long r, long c, short& out) const;
  void At(long r, long c, unsigned char& out) const;
  void At(long r, long c, unsigned char* out) const;
  void AtPut(long r, long c, double value);
  void AtPut(long r, long c, long value);
  // Columns first to first + count - 1 of row r of a two-dimensional real array, each read or
  // written as At (r, c) and AtPut (r, c) do (bad columns read 0 and are not written), with
  // the array's data and the row's looked up once for the whole row.
  void AtRow(long r, long first, long count, double* out) const;
  void AtPutRow(long r, long first, long count, const double* values);

  // ---- sizes and search ----
  short SetArraySize(long newCount);
  short SetRowSize(long row, long newCount);
  // Gives a two-dimensional array `rows` rows of `columns` elements (of the kind of row 0): the
  // rows beyond are freed; the missing rows are all made before the array grows (cleared,
  // current element 0), so that a failure answers the Memory Manager's error with the array
  // keeping the rows it had; every other row of another size is resized and its current element
  // reset to 0. -50 for another kind of array or a negative size.
  short SetArraySize2D(long rows, long columns);
  long Find(long value) const;

  // The record, as the host lays it out (the first 12 bytes are also a row's record).
  UInt8 fKind;     // +0 ValueKind of the array
  UInt8 fUnused;   // +1
  SInt32 fCount;   // +2 number of elements; elements are numbered 0 to fCount
  Handle fData;    // +6 elements 0 to fCount
  SInt16 fCurrent; // +10 the selected element
  unsigned char fReserved[260 - kArrayRowRecordSize];  // the rest of the value record

 private:
  bool Is2DOf(long rowKind) const { return Is2DArray() && Get2DType() == rowKind; }
};

#pragma pack(pop)

static_assert(sizeof(CArray) == 260, "a CArray made by the plug-in fills a value record");
static_assert(offsetof(CArray, fKind) == 0, "array record +0");
static_assert(offsetof(CArray, fCount) == 2, "array record +2");
static_assert(offsetof(CArray, fData) == 6, "array record +6");
static_assert(offsetof(CArray, fCurrent) == 10, "array record +10");

// Empties an output array of any kind (element 0 stays); nothing for null or what is not an
// array. The Memory Manager's error of the resize.
short EmptyArray(CArray* array);

// Keeps the array's data handle locked for its lifetime and puts the lock state back after:
// unlocks a handle that it locked, locks again one that was locked before and has been unlocked
// meanwhile. A null array (or one without data) makes it inert.
class SArrayLocker {
 public:
  explicit SArrayLocker(CArray* array);
  ~SArrayLocker();
  SArrayLocker(const SArrayLocker&) = delete;
  SArrayLocker& operator=(const SArrayLocker&) = delete;

 private:
  CArray* fArray;
  Handle fHandle;
  bool fWasLocked;
};

// The same for the handle of one row of a two-dimensional array; inert unless the array is a
// two-dimensional array and the row lies in 0 to its size.
class SArrayRowLocker {
 public:
  SArrayRowLocker(CArray* array, long row);
  ~SArrayRowLocker();
  SArrayRowLocker(const SArrayRowLocker&) = delete;
  SArrayRowLocker& operator=(const SArrayRowLocker&) = delete;

 private:
  CArray* fArray;
  long fRow;
  Handle fHandle;
  bool fWasLocked;
};
