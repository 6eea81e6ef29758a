// Host arrays: see HostArray.h.
#include "HostArray.h"

#include <string.h>

#include <new>

#include "MacMemory.h"
#include "ScopeGuards.h"

namespace {

// The host's array record; also the record of each row of a two-dimensional array.
#pragma pack(push, 2)
struct ArrayRecord {
  UInt8 kind;
  UInt8 unused;
  SInt32 count;
  Handle data;
  SInt16 current;
};
#pragma pack(pop)
static_assert(sizeof(ArrayRecord) == kArrayRowRecordSize, "row record size");

ArrayRecord& RecordOf(CArray* a) { return *reinterpret_cast<ArrayRecord*>(a); }
const ArrayRecord& RecordOf(const CArray* a) { return *reinterpret_cast<const ArrayRecord*>(a); }

const long kMaxHandleSize = 0x7FFFFFFFL;

OSErr AllocationError() {
  OSErr err = MemError();
  return err != noErr ? err : (OSErr)memFullErr;
}

bool HandleIsLocked(Handle h) { return h != nullptr && (HGetState(h) & kHandleLockedMask) != 0; }

// The element size of a kind; a string array's slot size is the 16-bit number at the start of
// its data, so it is only known with the data's bytes (and is 0 without them).
long ElementSizeOf(long kind, const char* bytes, long size) {
  switch (kind) {
    case kValueArray2D: return kArrayRowRecordSize;
    case kValueArrayReal: return 8;
    case kValueArrayInteger: return 2;
    case kValueArrayLongint: return 4;
    case kValueArrayDate: return 6;
    case kValueArrayText: return (long)sizeof(TextBlock);
    case kValueArrayPicture: return 4;
    case kValueArrayString: {
      if (bytes == nullptr || size < 2) return 0;
      UInt16 slot;
      memcpy(&slot, bytes, sizeof slot);
      return slot;
    }
    case kValueArrayBoolean: return 1;
    default: return 0;
  }
}

long HeaderSize(long kind) { return kind == kValueArrayString ? 2 : 0; }

// One look at a record's data handle: the address and the number of its bytes, asked of the
// Memory Manager once for a whole operation. Every element address of the operation is
// computed from the view within the same bounds as ever (elements 0 to the count, every byte
// inside the handle). A view is taken again after anything that may resize or move the handle.
struct DataView {
  long kind;         // how the elements are laid out
  long count;        // the record's count
  char* bytes;       // null without data
  long size;         // the handle's size
  long elementSize;  // 0: no elements
};

DataView ViewOf(long kind, const ArrayRecord& a) {
  DataView v = {kind, a.count, nullptr, 0, 0};
  if (a.data != nullptr && *a.data != nullptr) {
    v.bytes = *a.data;
    v.size = GetHandleSize(a.data);
  }
  v.elementSize = ElementSizeOf(kind, v.bytes, v.size);
  return v;
}

DataView ViewOf(const ArrayRecord& a) { return ViewOf(a.kind, a); }

// Address of element i when `width` bytes from it lie inside the data; null otherwise.
char* Element(const DataView& v, long i, long width) {
  if (v.elementSize <= 0 || i < 0 || i > v.count || v.bytes == nullptr) return nullptr;
  long long offset = HeaderSize(v.kind) + (long long)i * v.elementSize;
  if (offset + width > (long long)v.size) return nullptr;
  return v.bytes + offset;
}

// Row r of a two-dimensional array's view, or null.
ArrayRecord* Row(const DataView& v, long r) {
  if (v.kind != kValueArray2D) return nullptr;
  return reinterpret_cast<ArrayRecord*>(Element(v, r, kArrayRowRecordSize));
}

ArrayRecord* RowRecord(const ArrayRecord& a, long r) { return Row(ViewOf(a), r); }

long ElementSizeOf(long kind, Handle data) {
  ArrayRecord a = {0, 0, 0, data, 0};
  return ViewOf(kind, a).elementSize;
}

long RowKind(const ArrayRecord& a) {
  ArrayRecord* row0 = RowRecord(a, 0);
  return row0 != nullptr ? row0->kind : 0;
}

template <typename T>
void Read(const DataView& v, long i, T& out) {
  memset((void*)&out, 0, sizeof out);
  if (const char* p = Element(v, i, (long)sizeof out)) memcpy((void*)&out, p, sizeof out);
}

template <typename T>
void Write(const DataView& v, long i, const T& value) {
  if (char* p = Element(v, i, (long)sizeof value)) memcpy(p, (const void*)&value, sizeof value);
}

template <typename T>
void Read(const ArrayRecord& a, long i, T& out) {
  Read(ViewOf(a), i, out);
}

template <typename T>
void Write(const ArrayRecord& a, long i, const T& value) {
  Write(ViewOf(a), i, value);
}

void ReadString(const ArrayRecord& a, long i, unsigned char* out) {
  if (out == nullptr) return;
  out[0] = 0;
  const DataView v = ViewOf(a);
  long slot = v.elementSize;
  const unsigned char* p = (const unsigned char*)Element(v, i, slot);
  if (p == nullptr) return;
  long n = p[0];
  long room = slot - 1 < 255 ? slot - 1 : 255;
  if (n > room) n = room;
  memcpy(out + 1, p + 1, (size_t)n);
  out[0] = (unsigned char)n;
}

void WriteString(const ArrayRecord& a, long i, const unsigned char* s) {
  if (s == nullptr) return;
  const DataView v = ViewOf(a);
  long slot = v.elementSize;
  unsigned char* p = (unsigned char*)Element(v, i, slot);
  if (p == nullptr) return;
  long n = s[0];
  if (n > slot - 1) n = slot - 1;
  memmove(p + 1, s + 1, (size_t)n);
  p[0] = (unsigned char)n;
}

// A new data handle of the cleared elements 0 to `last` for an array of that kind; a string
// array takes its slot size from `slotSize`. Null when the kind has no element size or memory
// runs out.
Handle NewElementsHandle(long kind, long last, long slotSize) {
  const long size = kind == kValueArrayString ? slotSize : ElementSizeOf(kind, nullptr, 0);
  const long long bytes = HeaderSize(kind) + ((long long)last + 1) * size;
  if (size <= 0 || bytes > kMaxHandleSize) return nullptr;
  Handle h = NewHandleClear((Size)bytes);
  if (h != nullptr && kind == kValueArrayString) {
    UInt16 slot = (UInt16)slotSize;
    memcpy(*h, &slot, sizeof slot);
  }
  return h;
}

Handle NewOneElementHandle(long kind, long slotSize) { return NewElementsHandle(kind, 0, slotSize); }

// Frees the texts or pictures of elements from..to and clears their slots, so that nothing
// points at a freed handle whatever happens next.
void FreeElements(const ArrayRecord& a, long kind, long from, long to) {
  if (kind != kValueArrayText && kind != kValueArrayPicture) return;
  const DataView v = ViewOf(kind, a);  // disposing of the elements' handles does not move it
  for (long i = from; i <= to; i++) {
    if (kind == kValueArrayText) {
      char* p = Element(v, i, (long)sizeof(TextBlock));
      if (p == nullptr) continue;
      TextBlock t;
      memcpy(&t, p, sizeof t);
      if (t.fText != nullptr) DisposeHandle(t.fText);
      memset(p, 0, sizeof t);
    } else {
      char* p = Element(v, i, (long)sizeof(Handle));
      if (p == nullptr) continue;
      Handle h;
      memcpy(&h, p, sizeof h);
      if (h != nullptr) DisposeHandle(h);
      memset(p, 0, sizeof h);
    }
  }
}

short _SetArraySize(ArrayRecord& a, long kind, long n);

// Empties a row that is about to go away and frees its handle; its record is cleared.
void DisposeRow(ArrayRecord& row) {
  long kind = row.kind;
  if (kind == kValueArray2D) {
    _SetArraySize(row, kind, 0);
    ArrayRecord* inner = Row(ViewOf(kind, row), 0);
    if (inner != nullptr) DisposeRow(*inner);
  } else {
    // The row itself goes: its element 0 goes with it.
    FreeElements(row, kind, 0, row.count);
  }
  if (row.data != nullptr) DisposeHandle(row.data);
  memset(&row, 0, sizeof row);
}

// Resizes the data handle to hold elements 0 to n; creates it when there is none.
OSErr ResizeData(ArrayRecord& a, long kind, long n, long elementSize) {
  long long bytes = HeaderSize(kind) + ((long long)n + 1) * elementSize;
  if (bytes > kMaxHandleSize) return memFullErr;
  if (a.data == nullptr) {
    Handle h = NewHandleClear((Size)bytes);
    if (h == nullptr) return AllocationError();
    a.data = h;
    return noErr;
  }
  long oldBytes = GetHandleSize(a.data);
  SetHandleSize(a.data, (Size)bytes);
  OSErr err = MemError();
  // Bytes beyond what the handle held are cleared, also when a record claimed more elements
  // than its data had.
  if (err == noErr && bytes > oldBytes) memset(*a.data + oldBytes, 0, (size_t)(bytes - oldBytes));
  return err;
}

// Resizing over the record's count, data and current fields, with the elements of `kind`.
short _SetArraySize(ArrayRecord& a, long kind, long n) {
  if (n == a.count) return noErr;
  if (n < 0) return paramErr;
  if (kind < kValueArray2D || kind > kValueArrayBoolean || kind == 20) return noErr;
  if (kind == kValueArrayString && a.data == nullptr) return nilHandleErr;

  // Without data (or with a count below 0) every element is new.
  long oldCount = a.data != nullptr && a.count >= 0 ? a.count : -1;
  long size = ElementSizeOf(kind, a.data);

  if (n < oldCount) {
    // Shrinking: what the removed elements own is freed first.
    if (kind == kValueArray2D) {
      SHandleLocker lock(a.data);
      const DataView v = ViewOf(kind, a);
      for (long i = n + 1; i <= oldCount; i++)
        if (ArrayRecord* row = Row(v, i)) DisposeRow(*row);
    } else {
      FreeElements(a, kind, n + 1, oldCount);
    }
    OSErr err = ResizeData(a, kind, n, size);
    if (err != noErr) return err;
    a.count = n;
    if (n < a.current) a.current = 0;
    return noErr;
  }

  // Growing.
  ArrayRecord* row0 = Row(ViewOf(kind, a), 0);
  long rowKind = row0 != nullptr ? row0->kind : 0;
  long rowSlot = 0;
  if (rowKind == kValueArrayString) {
    rowSlot = row0 != nullptr ? ElementSizeOf(kValueArrayString, row0->data) : 0;
  }
  OSErr err = ResizeData(a, kind, n, size);
  if (err != noErr) return err;
  a.count = n;
  if (n < a.current) a.current = 0;
  long first = oldCount + 1;
  memset(*a.data + HeaderSize(kind) + (long long)first * size, 0, (size_t)((long long)(n - oldCount) * size));
  if (kind == kValueArray2D) {
    SHandleLocker lock(a.data);
    const DataView v = ViewOf(kind, a);
    for (long i = first; i <= n; i++) {
      ArrayRecord* row = Row(v, i);
      if (row == nullptr) continue;
      row->kind = (UInt8)rowKind;
      row->count = 0;
      row->current = 0;
      row->data = NewOneElementHandle(rowKind, rowSlot);  // null when it cannot be made
    }
  }
  return noErr;
}

}  // namespace

// ---- construction ----

CArray::CArray() { memset((void*)this, 0, sizeof *this); }

CArray::CArray(long kind) {
  memset((void*)this, 0, sizeof *this);
  fKind = (UInt8)kind;
  // A string array made here holds full Pascal strings.
  fData = NewOneElementHandle(kind, 256);
}

CArray::~CArray() {
  if (fData != nullptr) DisposeHandle(fData);
  memset((void*)this, 0, sizeof *this);
}

// ---- kind and sizes ----

bool CArray::IsArray() const {
  return (fKind >= kValueArray2D && fKind <= kValueArrayPicture) || fKind == kValueArrayString ||
         fKind == kValueArrayBoolean;
}

long CArray::Get2DType() const { return RowKind(RecordOf(this)); }

long CArray::GetArraySize() const { return IsArray() && fCount > 0 ? fCount : 0; }

long CArray::GetElementSize() const { return ElementSizeOf(fKind, fData); }

// ---- locking ----

void CArray::Lock() {
  if (fData != nullptr) HLock(fData);
}

void CArray::Unlock() {
  if (fData != nullptr) HUnlock(fData);
}

bool CArray::IsLocked() const { return HandleIsLocked(fData); }

void CArray::LockRow(long row) {
  ArrayRecord* r = RowRecord(RecordOf(this), row);
  if (r != nullptr && r->data != nullptr) HLock(r->data);
}

void CArray::UnlockRow(long row) {
  ArrayRecord* r = RowRecord(RecordOf(this), row);
  if (r != nullptr && r->data != nullptr) HUnlock(r->data);
}

bool CArray::IsRowLocked(long row) const {
  ArrayRecord* r = RowRecord(RecordOf(this), row);
  return r != nullptr && HandleIsLocked(r->data);
}

long CArray::GetRowSize(long row) const {
  ArrayRecord* r = RowRecord(RecordOf(this), row);
  return r != nullptr && r->count > 0 ? r->count : 0;
}

// ---- one-dimensional elements ----

void CArray::At(long i, short& out) const { Read(RecordOf(this), i, out); }
void CArray::At(long i, long& out) const { Read(RecordOf(this), i, out); }
void CArray::At(long i, double& out) const { Read(RecordOf(this), i, out); }
void CArray::At(long i, DateBlock& out) const { Read(RecordOf(this), i, out); }
void CArray::At(long i, unsigned char& out) const { Read(RecordOf(this), i, out); }

void CArray::At(long i, PicHandle* out) const {
  if (out == nullptr) return;
  Read(RecordOf(this), i, *out);
}

void CArray::At(long i, CTextBlock** out) const {
  if (out == nullptr) return;
  *out = reinterpret_cast<CTextBlock*>(Element(ViewOf(RecordOf(this)), i, (long)sizeof(CTextBlock)));
}

void CArray::At(long i, unsigned char* out) const { ReadString(RecordOf(this), i, out); }

void CArray::AtPut(long i, short value) { Write(RecordOf(this), i, value); }
void CArray::AtPut(long i, long value) { Write(RecordOf(this), i, value); }
void CArray::AtPut(long i, const double& value) { Write(RecordOf(this), i, value); }
void CArray::AtPut(long i, const DateBlock& value) { Write(RecordOf(this), i, value); }
void CArray::AtPut(long i, unsigned char value) { Write(RecordOf(this), i, value); }
void CArray::AtPut(long i, PicHandle picture) { Write(RecordOf(this), i, picture); }
void CArray::AtPut(long i, const unsigned char* string) { WriteString(RecordOf(this), i, string); }

void* CArray::ComputeAddress(long i) const {
  const DataView v = ViewOf(RecordOf(this));
  return Element(v, i, v.elementSize);
}

// ---- two-dimensional elements ----

namespace {

// Row r when the array is two-dimensional and its rows hold `rowKind`; null otherwise.
// Row 0's kind and row r come from one view of the array's data.
const ArrayRecord* TypedRow(const CArray* a, long r, long rowKind) {
  if (!a->Is2DArray()) return nullptr;
  const DataView v = ViewOf(RecordOf(a));
  const ArrayRecord* row0 = Row(v, 0);
  if (row0 == nullptr || row0->kind != rowKind) return nullptr;
  return Row(v, r);
}

template <typename T>
void Read2D(const CArray* a, long r, long c, long rowKind, T& out) {
  memset((void*)&out, 0, sizeof out);
  if (const ArrayRecord* row = TypedRow(a, r, rowKind)) Read(*row, c, out);
}

// Elements first to first + count - 1 of row r, each as Read2D reads it, with one view of the
// array's data and one of the row's.
template <typename T>
void ReadRow(const CArray* a, long r, long first, long count, long rowKind, T* out) {
  if (out == nullptr) return;
  for (long k = 0; k < count; k++) memset((void*)&out[k], 0, sizeof out[k]);
  const ArrayRecord* row = TypedRow(a, r, rowKind);
  if (row == nullptr) return;
  const DataView v = ViewOf(*row);
  for (long k = 0; k < count; k++) Read(v, first + k, out[k]);
}

template <typename T>
void WriteRow(const CArray* a, long r, long first, long count, long rowKind, const T* values) {
  if (values == nullptr) return;
  const ArrayRecord* row = TypedRow(a, r, rowKind);
  if (row == nullptr) return;
  const DataView v = ViewOf(*row);
  for (long k = 0; k < count; k++) Write(v, first + k, values[k]);
}

}  // namespace

void CArray::At(long r, long c, DateBlock& out) const { Read2D(this, r, c, kValueArrayDate, out); }
void CArray::At(long r, long c, double& out) const { Read2D(this, r, c, kValueArrayReal, out); }
void CArray::At(long r, long c, long& out) const { Read2D(this, r, c, kValueArrayLongint, out); }
void CArray::At(long r, long c, short& out) const { Read2D(this, r, c, kValueArrayInteger, out); }
void CArray::At(long r, long c, unsigned char& out) const { Read2D(this, r, c, kValueArrayBoolean, out); }

void CArray::At(long r, long c, CTextBlock** out) const {
  if (out == nullptr) return;
  *out = nullptr;
  if (const ArrayRecord* row = TypedRow(this, r, kValueArrayText))
    *out = reinterpret_cast<CTextBlock*>(Element(ViewOf(*row), c, (long)sizeof(CTextBlock)));
}

void CArray::At(long r, long c, unsigned char* out) const {
  if (out == nullptr) return;
  out[0] = 0;
  if (const ArrayRecord* row = TypedRow(this, r, kValueArrayString)) ReadString(*row, c, out);
}

void CArray::AtPut(long r, long c, double value) {
  if (const ArrayRecord* row = TypedRow(this, r, kValueArrayReal)) Write(*row, c, value);
}

void CArray::AtPut(long r, long c, long value) {
  if (const ArrayRecord* row = TypedRow(this, r, kValueArrayLongint)) Write(*row, c, value);
}

void CArray::AtRow(long r, long first, long count, double* out) const {
  ReadRow(this, r, first, count, kValueArrayReal, out);
}

void CArray::AtPutRow(long r, long first, long count, const double* values) {
  WriteRow(this, r, first, count, kValueArrayReal, values);
}

// ---- sizes and search ----

short CArray::SetArraySize(long newCount) { return _SetArraySize(RecordOf(this), fKind, newCount); }

short CArray::SetArraySize2D(long rows, long columns) {
  if (!Is2DArray() || rows < 0 || columns < 0) return paramErr;
  const long rowKind = Get2DType();
  short err = noErr;
  if (GetArraySize() > rows) {
    err = SetArraySize(rows);  // frees the rows beyond
    if (err != noErr) return err;
  }
  const long have = GetArraySize();
  if (have < rows) {
    // Every new row's handle is made before the array grows, so that a failure leaves the array
    // with the rows it had.
    const ArrayRecord* row0 = RowRecord(RecordOf(this), 0);
    const long slot = rowKind == kValueArrayString && row0 != nullptr ? ElementSizeOf(kValueArrayString, row0->data) : 0;
    const long added = rows - have;
    if (((long long)rows + 1) * kArrayRowRecordSize > kMaxHandleSize) return memFullErr;
    Handle* made = new (std::nothrow) Handle[(size_t)added]();
    if (made == nullptr) return memFullErr;
    for (long r = 0; r < added && err == noErr; r++) {
      made[r] = NewElementsHandle(rowKind, columns, slot);
      if (made[r] == nullptr) err = AllocationError();
    }
    if (err == noErr) err = ResizeData(RecordOf(this), fKind, rows, kArrayRowRecordSize);
    if (err != noErr) {
      for (long r = 0; r < added; r++)
        if (made[r] != nullptr) DisposeHandle(made[r]);
      delete[] made;
      return err;
    }
    fCount = rows;
    for (long r = 0; r < added; r++) {
      ArrayRecord* row = RowRecord(RecordOf(this), have + 1 + r);
      row->kind = (UInt8)rowKind;
      row->unused = 0;
      row->count = columns;
      row->data = made[r];
      row->current = 0;
    }
    delete[] made;
  }
  // The row records lie in the array's own data, which resizing a row neither resizes nor
  // moves: one view serves the whole loop.
  const DataView v = ViewOf(RecordOf(this));
  for (long r = 1; r <= rows; r++) {
    ArrayRecord* row = Row(v, r);
    if (row == nullptr || (row->count > 0 ? row->count : 0) == columns) continue;
    err = SetRowSize(r, columns);
    if (err != noErr) return err;
    row->current = 0;
  }
  return noErr;
}

short CArray::SetRowSize(long row, long newCount) {
  if (!Is2DArray()) return noErr;
  long rowKind = Get2DType();
  SArrayLocker lock(this);
  ArrayRecord* r = RowRecord(RecordOf(this), row);
  if (r == nullptr) return noErr;
  return _SetArraySize(*r, rowKind, newCount);
}

long CArray::Find(long value) const {
  long n = GetArraySize();
  const DataView v = ViewOf(RecordOf(this));
  for (long i = 1; i <= n; i++) {
    const char* p = Element(v, i, (long)sizeof value);
    if (p != nullptr && memcmp(p, &value, sizeof value) == 0) return i;
  }
  return -1;
}

// ---- strings in string or text arrays ----

void CArray::GetString(long i, unsigned char* out) const {
  if (out == nullptr) return;
  out[0] = 0;
  if (IsArrayString()) {
    At(i, out);
  } else if (IsArrayText()) {
    CTextBlock* text = nullptr;
    At(i, &text);
    if (text != nullptr) text->CopyTo(out);
  }
}

short CArray::PutString(long i, const unsigned char* value) {
  if (value == nullptr) return noErr;
  if (IsArrayString()) {
    AtPut(i, value);
  } else if (IsArrayText()) {
    CTextBlock* text = nullptr;
    At(i, &text);
    if (text != nullptr) return text->SetTo(value);
  }
  return noErr;
}

short EmptyArray(CArray* array) { return array != nullptr && array->IsArray() ? array->SetArraySize(0) : (short)noErr; }

// ---- guards ----

SArrayLocker::SArrayLocker(CArray* array)
    : fArray(array), fHandle(array != nullptr ? array->fData : nullptr), fWasLocked(HandleIsLocked(fHandle)) {
  if (fHandle != nullptr && !fWasLocked) HLock(fHandle);
}

SArrayLocker::~SArrayLocker() {
  if (fHandle == nullptr || fArray->fData != fHandle) return;
  if (!fWasLocked)
    HUnlock(fHandle);
  else if (!HandleIsLocked(fHandle))
    HLock(fHandle);
}

SArrayRowLocker::SArrayRowLocker(CArray* array, long row)
    : fArray(array), fRow(row), fHandle(nullptr), fWasLocked(false) {
  if (array == nullptr || !array->Is2DArray() || row < 0 || row > array->GetArraySize()) return;
  ArrayRecord* r = RowRecord(RecordOf(array), row);
  if (r == nullptr || r->data == nullptr) return;
  fHandle = r->data;
  fWasLocked = HandleIsLocked(fHandle);
  if (!fWasLocked) HLock(fHandle);
}

SArrayRowLocker::~SArrayRowLocker() {
  if (fHandle == nullptr) return;
  // The row's record lives in the array's data, which may have moved: look it up again.
  ArrayRecord* r = RowRecord(RecordOf(fArray), fRow);
  if (r == nullptr || r->data != fHandle) return;
  if (!fWasLocked)
    HUnlock(fHandle);
  else if (!HandleIsLocked(fHandle))
    HLock(fHandle);
}
