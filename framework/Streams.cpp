// The stream family: typed big-endian values over handles and files.
#include "Streams.h"

#include <stdint.h>
#include <string.h>

#include "BigEndian.h"
#include "Files.h"
#include "MacMemory.h"
#include "ScopeGuards.h"
#include "TextBlock.h"
#include "TextUtils.h"
#include "ValueBlock.h"

namespace {

const unsigned char kZero = 0;

}  // namespace

// ---- primitives of the base: nothing to do ----

long CStream::GetPosition() { return 0; }
short CStream::SetPosition(long) { return noErr; }
long CStream::GetSize() { return 0; }
short CStream::SetSize(long) { return noErr; }
short CStream::WriteData(const void*, long) { return noErr; }
short CStream::ReadData(void*, long) { return noErr; }

// The Read overloads for handles and texts check stored lengths against this before they allocate,
// so it must not go negative.
long CStream::BytesLeft() {
  long left = GetSize() - GetPosition();
  return left > 0 ? left : 0;
}

// Goes by the parity of the stream position, not of the value's length: a 4-character Pascal
// string written at 0 ends at 5, and one zero byte brings it to 6.
short CStream::AlignAfterWrite(bool align) {
  if (!align || (GetPosition() & 1) == 0) return noErr;
  return WriteData(&kZero, 1);
}

short CStream::AlignAfterRead(bool align) { return align ? ReadWordAlign() : (short)noErr; }

// ---- writing ----

short CStream::Write(long value) {
  unsigned char bytes[4];
  PutBigEndian32(bytes, (UInt32)value);
  return WriteData(bytes, 4);
}

short CStream::Write(short value) {
  unsigned char bytes[2];
  PutBigEndian16(bytes, (UInt16)value);
  return WriteData(bytes, 2);
}

short CStream::Write(ConstStr255Param string, bool align) {
  if (!string) return paramErr;
  short err = WriteData(string, (long)string[0] + 1);
  return err != noErr ? err : AlignAfterWrite(align);
}

short CStream::Write(Handle bytes, bool align) {
  // A null handle is stored as length 0, so reading it back gives an empty handle rather than
  // null.
  if (!bytes) return Write((long)0);
  const long size = GetHandleSize(bytes);
  short err = Write(size);
  if (err != noErr) return err;
  if (size > 0) {
    // WriteData may resize the stream's own handle, and that can move unlocked blocks; the lock
    // keeps the source pointer valid meanwhile.
    SHandleLocker lock(bytes);
    err = WriteData(*bytes, size);
  }
  return err != noErr ? err : AlignAfterWrite(align);
}

short CStream::Write(const CTextBlock* text, bool align) {
  if (!text) return paramErr;
  // A text without a handle, or with a negative length, is stored as an empty one.
  short length = text->fText ? text->fLength : 0;
  if (length < 0) length = 0;
  short err = Write(length);
  if (err != noErr) return err;
  if (length > 0) {
    SHandleLocker lock(text->fText);
    err = WriteData(*text->fText, length);
  }
  return err != noErr ? err : AlignAfterWrite(align);
}

short CStream::Write(const DateBlock* date) {
  if (!date) return paramErr;
  // Written as the struct's bytes in memory, without the big-endian conversion of the integers, so
  // the layout of DateBlock is the stored format.
  return WriteData(date, sizeof(DateBlock));
}

short CStream::WriteWordAlign() { return AlignAfterWrite(true); }

// ---- reading ----

short CStream::Read(long* value) {
  unsigned char b[4];
  short err = ReadData(b, 4);
  if (err != noErr) return err;
  // The cast through SInt32 keeps the sign where long is wider than 32 bits: FFFFFFFF reads as -1.
  // A null pointer still consumes the four bytes.
  if (value) *value = (long)(SInt32)GetBigEndian32(b);
  return noErr;
}

short CStream::Read(short* value) {
  unsigned char b[2];
  short err = ReadData(b, 2);
  if (err != noErr) return err;
  if (value) *value = (short)GetBigEndian16(b);
  return noErr;
}

short CStream::Read(Str255 string, bool align) {
  unsigned char length = 0;
  short err = ReadData(&length, 1);
  if (err != noErr) return err;
  // Read into a local buffer first, so the caller's string is untouched if the characters cannot
  // be read, and a null string skips the value. One length byte cannot exceed the 255 places.
  unsigned char chars[255];
  if ((err = ReadData(chars, length)) != noErr) return err;
  if (string) {
    memcpy(string + 1, chars, length);
    string[0] = length;
  }
  return AlignAfterRead(align);
}

short CStream::Read(Handle* bytes, bool align) {
  if (!bytes) return paramErr;
  long stored = 0;
  short err = Read(&stored);
  if (err != noErr) return err;
  // Compared as unsigned, so a stored -1 becomes 4294967295 and ends in eofErr before anything is
  // allocated.
  const uint32_t length = (uint32_t)stored;
  if (length > (uint32_t)BytesLeft()) return eofErr;
  // A handle passed in is resized and reused; otherwise a new one is made, which the caller owns
  // and also keeps when the read below fails.
  if (*bytes) {
    SetHandleSize(*bytes, (Size)length);
    if ((err = MemError()) != noErr) return err;
  } else {
    *bytes = NewHandle((Size)length);
    if (!*bytes) return memFullErr;
  }
  if (length > 0) {
    SHandleLocker lock(*bytes);
    if ((err = ReadData(**bytes, (long)length)) != noErr) return err;
  }
  return AlignAfterRead(align);
}

short CStream::Read(CTextBlock* text, bool align) {
  if (!text) return paramErr;
  short stored = 0;
  short err = Read(&stored);
  if (err != noErr) return err;
  // Taken as unsigned, so the two bytes FFFF mean 65535 and not -1.
  const long length = (uint16_t)stored;
  if (length > BytesLeft()) return eofErr;
  const short kept = (short)(length > kMaxTextLength ? kMaxTextLength : length);
  if ((err = text->SetLength(kept)) != noErr) return err;
  if (kept > 0) {
    SHandleLocker lock(text->fText);
    if ((err = ReadData(*text->fText, kept)) != noErr) return err;
  }
  // Steps over the characters beyond kMaxTextLength, so that the next value is read from its
  // proper place.
  if (length > kept && (err = SetPosition(GetPosition() + (length - kept))) != noErr) return err;
  return AlignAfterRead(align);
}

short CStream::Read(DateBlock* date) {
  DateBlock read;
  short err = ReadData(&read, sizeof read);
  if (err != noErr) return err;
  if (date) *date = read;
  return noErr;
}

short CStream::ReadWordAlign() {
  if ((GetPosition() & 1) == 0) return noErr;
  unsigned char skipped;
  return ReadData(&skipped, 1);
}

// ---- handle streams ----

CHandleStream::CHandleStream(Handle data, long growthStep)
    : fData(data),
      fPosition(0),
      fSize(data ? GetHandleSize(data) : 0),
      fGrowthStep(growthStep),
      fState(data ? HGetState(data) : 0),
      fWrote(false) {
  // Keeps the block from being purged while the stream uses it; the destructor puts back the state
  // saved in fState.
  if (fData) HNoPurge(fData);
}

// The handle is not disposed of: it stays with whoever passed it in. Its state is restored last,
// after the resize.
CHandleStream::~CHandleStream() {
  if (!fData) return;
  // Only a stream that wrote has growth slack to give back; what was read stays whole.
  if (fWrote && GetHandleSize(fData) > fSize) SetHandleSize(fData, fSize);
  HSetState(fData, fState);
}

long CHandleStream::GetPosition() { return fPosition; }

short CHandleStream::SetPosition(long position) {
  if (!fData) return nilHandleErr;
  if (position < 0) return posErr;
  // A position equal to fSize is allowed, since that is where appending starts.
  if (position > fSize) return eofErr;
  fPosition = position;
  return noErr;
}

long CHandleStream::GetSize() { return fSize; }

// Growing only reserves room in the handle: with fSize 10, SetSize(100) leaves GetSize at 10 until
// data is written. Shrinking cuts fSize and pulls the position back with it.
short CHandleStream::SetSize(long size) {
  if (!fData) return nilHandleErr;
  if (size < 0) return paramErr;
  SetHandleSize(fData, size);
  OSErr err = MemError();
  if (err != noErr) return err;
  if (fPosition > size) fPosition = size;
  if (fSize > size) fSize = size;
  return noErr;
}

short CHandleStream::WriteData(const void* bytes, long count) {
  if (count < 0) return paramErr;
  if (!fData) return nilHandleErr;
  if (count == 0) return noErr;
  if (!bytes) return paramErr;
  // Added in 64 bits, because the sum could overflow a 32-bit long before the limit is checked.
  const int64_t end = (int64_t)fPosition + count;
  if (end > INT32_MAX) return memFullErr;
  const long handleSize = GetHandleSize(fData);
  if (end > handleSize) {
    // With fSize 100 and a step of 64, writing 10 bytes at the end grows the handle to 164, so the
    // next small writes need no resize; writing 200 bytes grows it to exactly 300.
    int64_t grown = (int64_t)fSize + (fGrowthStep > 0 ? fGrowthStep : 0);
    if (grown < end) grown = end;
    if (grown > INT32_MAX) grown = end;
    SetHandleSize(fData, (Size)grown);
    OSErr err = MemError();
    if (err != noErr) return err;  // nothing is written past the handle
    if (GetHandleSize(fData) < end) return memFullErr;
  }
  // The handle is dereferenced only now, since SetHandleSize may have moved the block.
  memcpy(*fData + fPosition, bytes, (size_t)count);
  fPosition = (long)end;
  if (fPosition > fSize) fSize = fPosition;
  fWrote = true;
  return noErr;
}

// A short read still delivers what there is: with 10 bytes left and 16 asked for, 10 are copied,
// the position moves to the end and eofErr comes back.
short CHandleStream::ReadData(void* buffer, long count) {
  if (count < 0) return paramErr;
  long available = fSize - fPosition;
  if (available < 0) available = 0;
  const long copied = count < available ? count : available;
  if (!fData) return nilHandleErr;
  if (copied > 0) {
    if (!buffer) return paramErr;
    memcpy(buffer, *fData + fPosition, (size_t)copied);
    fPosition += copied;
  }
  return copied < count ? (short)eofErr : (short)noErr;
}

// ---- file streams ----

CFileStream::CFileStream(ConstStr255Param fileName) : fRefNum(kNotOpen) {
  if (!fileName) return;
  FSSpec theSpec;
  OSErr err = FSMakeFSSpec(0, 0, fileName, &theSpec);
  // After fnfErr the FSSpec is still valid and names the absent file, so it can be used to create
  // it.
  if (err == fnfErr) err = FSpCreate(&theSpec, 0, 0, smSystemScript);
  if (err != noErr) return;
  short refNum = kNotOpen;
  // fRefNum changes only on a successful open, so after any failure IsOpen stays false and the
  // destructor closes nothing.
  if (FSpOpenDF(&theSpec, fsRdWrPerm, &refNum) == noErr) fRefNum = refNum;
}

CFileStream::~CFileStream() {
  if (IsOpen()) FSClose(fRefNum);
}

long CFileStream::GetPosition() {
  if (!IsOpen()) return 0;
  long position = 0;
  return GetFPos(fRefNum, &position) == noErr ? position : 0;
}

short CFileStream::SetPosition(long position) { return SetFPos(fRefNum, fsFromStart, position); }

long CFileStream::GetSize() {
  long size = 0;
  return GetEOF(fRefNum, &size) == noErr ? size : 0;
}

short CFileStream::SetSize(long size) { return SetEOF(fRefNum, size); }

short CFileStream::WriteData(const void* bytes, long count) {
  if (count < 0) return paramErr;
  long written = count;
  return FSWrite(fRefNum, &written, bytes);
}

// FSRead puts the number of bytes actually read into its count, which is dropped here; a read cut
// short by the end of the file shows as eofErr, as in CHandleStream.
short CFileStream::ReadData(void* buffer, long count) {
  if (count < 0) return paramErr;
  long read = count;
  return FSRead(fRefNum, &read, buffer);
}
