// Host texts: see TextBlock.h.
#include "TextBlock.h"

#include <string.h>

#include "MacMemory.h"
#include "ScopeGuards.h"
#include "TextUtils.h"

namespace {

// The Memory Manager's error after a failed allocation (never 0 for a failure).
OSErr AllocationError() {
  OSErr err = MemError();
  return err != noErr ? err : (OSErr)memFullErr;
}

// Cuts only the upper end: 40000 becomes 32000, while a negative count passes through for the
// caller to deal with. Every result up to 32000 fits the 16-bit length, which is what makes the
// later casts to short harmless.
long ClampLength(long n) { return n > kMaxTextLength ? kMaxTextLength : n; }

long HandleLength(Handle h) { return h != nullptr ? (long)GetHandleSize(h) : 0; }

// Offset of p inside the block of h, or -1 when p lies elsewhere. A source inside the text's
// own block is found again after a resize, which may move the block.
long OffsetInside(Handle h, const char* p) {
  if (h == nullptr || *h == nullptr || p == nullptr) return -1;
  const char* start = *h;
  long size = GetHandleSize(h);
  // The end is exclusive: with a block of 50 bytes at 1000, the address 1010 answers 10 and the
  // address 1050 answers -1.
  if (p >= start && p < start + size) return (long)(p - start);
  return -1;
}

long PascalLength(const unsigned char* s) { return s != nullptr ? s[0] : 0; }

}  // namespace

// ---- construction ----

CTextBlock::CTextBlock() : fLength(0), fText(nullptr) {}

// The record is made empty before SetTo, because SetLength looks at fText to choose between a new
// handle and a resize. A constructor has no result, so when memory runs out the new text is simply
// empty.
CTextBlock::CTextBlock(const CTextBlock& source) : fLength(0), fText(nullptr) { SetTo(source); }

CTextBlock::CTextBlock(const CTextBlock* source) : fLength(0), fText(nullptr) {
  if (source != nullptr) SetTo(*source);
}

CTextBlock::CTextBlock(const unsigned char* pascalString) : fLength(0), fText(nullptr) {
  if (pascalString != nullptr) SetTo(pascalString);
}

CTextBlock::CTextBlock(const char* cString) : fLength(0), fText(nullptr) {
  if (cString != nullptr) SetTo(cString);
}

CTextBlock::CTextBlock(const char* chars, short count) : fLength(0), fText(nullptr) {
  if (chars != nullptr && count > 0) SetTo(chars, count);
}

CTextBlock::CTextBlock(Handle bytes) : fLength(0), fText(nullptr) { SetTo(bytes); }

// ---- length and characters ----

short CTextBlock::SetLength(short newLength) {
  // A negative length is ignored without an error and the text stays as it was.
  if (newLength < 0) return noErr;
  long n = ClampLength(newLength);
  // Length 0 gives up the handle instead of shrinking it, which keeps the rule that an empty text
  // has none. This is also how a local text is freed.
  if (n == 0) {
    if (fText != nullptr) DisposeHandle(fText);
    fText = nullptr;
    fLength = 0;
    return noErr;
  }
  if (fText == nullptr) {
    Handle h = NewHandle(n);
    if (h == nullptr) return AllocationError();
    fText = h;
  } else if (GetHandleSize(fText) != n) {
    // Shrinking drops the tail and growing adds bytes of undefined content, which the caller must
    // fill. On failure the return comes before fLength is touched, so length and handle still
    // agree.
    SetHandleSize(fText, n);
    OSErr err = MemError();
    if (err != noErr) return err;
  }
  fLength = (short)n;
  return noErr;
}

char CTextBlock::GetChar(short index) const {
  // Positions count from 1, so index 1 reads byte 0 of the block and index fLength the last
  // character.
  if (index < 1 || index > fLength || fText == nullptr) return 0;
  return (*fText)[index - 1];
}

void CTextBlock::SetChar(short index, char c) {
  if (index < 1 || index > fLength || fText == nullptr) return;
  (*fText)[index - 1] = c;
}

// ---- setting ----

short CTextBlock::SetToBytes(const char* chars, long count) {
  count = ClampLength(count);
  long inside = OffsetInside(fText, chars);
  short err = SetLength((short)count);
  if (err != noErr || count == 0) return err;
  const char* src = inside >= 0 ? *fText + inside : chars;
  memmove(*fText, src, (size_t)count);
  return noErr;
}

short CTextBlock::SetToHandle(Handle source, long count) {
  count = ClampLength(count);
  // A missing or empty source is a valid way to empty this text, so it is not answered as an
  // error.
  if (source == nullptr || count <= 0) return SetLength(0);
  short err = SetLength((short)count);
  if (err != noErr) return err;
  // Dereferenced after the resize: the source may be the text's own handle.
  memmove(*fText, *source, (size_t)count);
  return noErr;
}

short CTextBlock::SetTo(const CTextBlock& source) {
  // Setting a text to itself has nothing to copy, and returning here also avoids a needless
  // resize.
  if (&source == this) return noErr;
  return SetToHandle(source.fText, source.fLength);
}

short CTextBlock::SetTo(const CTextBlock* source) {
  if (source == nullptr) return paramErr;
  return SetTo(*source);
}

short CTextBlock::SetTo(const unsigned char* pascalString) {
  if (pascalString == nullptr) return paramErr;
  // The characters start after the length byte, which is passed on as the count (0 to 255).
  return SetToBytes((const char*)pascalString + 1, pascalString[0]);
}

short CTextBlock::SetTo(const char* cString) {
  if (cString == nullptr) return paramErr;
  // The scan stops at 32000, so a longer string is cut there and its terminator is never looked
  // for.
  return SetToBytes(cString, (long)strnlen(cString, kMaxTextLength));
}

short CTextBlock::SetTo(const char* chars, short count) {
  // A null pointer is accepted with count 0 and then empties the text; Append with the same
  // arguments answers paramErr.
  if (count < 0 || (chars == nullptr && count > 0)) return paramErr;
  return SetToBytes(chars, count);
}

short CTextBlock::SetTo(Handle bytes) { return SetToHandle(bytes, HandleLength(bytes)); }

// ---- appending ----

short CTextBlock::AppendBytes(const char* chars, long count) {
  // The old length is kept because SetLength overwrites fLength, and it is also the offset where
  // the new characters go.
  long old = fLength;
  // Only what still fits is appended: at length 31990 a source of 20 characters gives 10, and at
  // 32000 nothing is added and the answer is still noErr.
  if (old + count > kMaxTextLength) count = kMaxTextLength - old;
  if (count <= 0) return noErr;
  // Taken before the resize, which may move the block and leave chars pointing at its old place.
  // Appending 2 characters from offset 1 of the text's own "abc" finds them again at offset 1 and
  // gives "abcbc".
  long inside = OffsetInside(fText, chars);
  short err = SetLength((short)(old + count));
  if (err != noErr) return err;
  const char* src = inside >= 0 ? *fText + inside : chars;
  memmove(*fText + old, src, (size_t)count);
  return noErr;
}

short CTextBlock::AppendHandle(Handle source, long count) {
  long old = fLength;
  if (source == nullptr) return noErr;
  if (old + count > kMaxTextLength) count = kMaxTextLength - old;
  if (count <= 0) return noErr;
  short err = SetLength((short)(old + count));
  if (err != noErr) return err;
  // Dereferenced after the resize: the source may be the text's own handle.
  memmove(*fText + old, *source, (size_t)count);
  return noErr;
}

// The length is passed by value, so a text can be appended to itself: "abc" copies its first 3
// bytes behind themselves and becomes "abcabc", although fLength has changed to 6 by then.
short CTextBlock::Append(const CTextBlock& source) { return AppendHandle(source.fText, source.fLength); }

short CTextBlock::Append(const CTextBlock* source) {
  if (source == nullptr) return paramErr;
  return Append(*source);
}

short CTextBlock::Append(const unsigned char* pascalString) {
  if (pascalString == nullptr) return paramErr;
  return AppendBytes((const char*)pascalString + 1, pascalString[0]);
}

short CTextBlock::Append(const char* cString) {
  if (cString == nullptr) return paramErr;
  return AppendBytes(cString, (long)strnlen(cString, kMaxTextLength));
}

short CTextBlock::Append(const char* chars, short count) {
  if (chars == nullptr || count < 0) return paramErr;
  return AppendBytes(chars, count);
}

short CTextBlock::Append(Handle bytes) { return AppendHandle(bytes, HandleLength(bytes)); }

// ---- replacing ----

// The replacement runs on a copy of the characters, which then goes back into the text's own
// handle in one resize: when memory runs out at any step the text is left as it was.
short CTextBlock::ReplaceWith(const unsigned char* key, Handle replacement) {
  // Expects a text with a handle and a key that is not empty, which the callers check. For "aXbX",
  // key "X" and replacement "--", the copy becomes the 6 bytes "a--b--" and the answer is 2.
  SOwnedHandle work;
  OSErr err = PtrToHand(*fText, work.Out(), fLength);
  if (err != noErr || work == nullptr) return err != noErr ? err : (OSErr)memFullErr;
  // The text's own handle stays unchanged while ReplaceText works on the copy, so the replacement
  // may be that very handle.
  long count = ReplaceText(work, replacement, (unsigned char*)key);
  // 0 means the key was not found and a negative value is an error; both leave the text alone. A
  // positive count fits a short, since a text of at most 32000 characters has no more matches than
  // that.
  if (count <= 0) return (short)count;
  long newLength = ClampLength(GetHandleSize(work));
  // Everything was matched and replaced by nothing, so the handle must go as well as the length.
  if (newLength == 0) {
    SetLength(0);
  } else {
    if (GetHandleSize(fText) != newLength) {
      SetHandleSize(fText, newLength);
      err = MemError();
      if (err != noErr) return err;
    }
    memcpy(*fText, *work.Get(), (size_t)newLength);
    fLength = (short)newLength;
  }
  return (short)count;
}

short CTextBlock::ReplaceWithBytes(const unsigned char* key, const char* chars, long count) {
  // The 0 of noErr also reads as "no replacements". An empty text or an empty or null key ends
  // here, before fText is dereferenced in ReplaceWith.
  if (fLength < 1 || fText == nullptr || PascalLength(key) == 0) return noErr;
  Handle temp = nullptr;
  // ReplaceText takes its replacement as a handle, so the characters go into a temporary one that
  // lives for this call only.
  OSErr err = PtrToHand(chars, &temp, count);
  if (err != noErr || temp == nullptr) return err != noErr ? err : (OSErr)memFullErr;
  short answer = ReplaceWith(key, temp);
  DisposeHandle(temp);
  return answer;
}

short CTextBlock::Replace(const unsigned char* key, const CTextBlock& replacement) {
  // Checked here too, because the direct path below goes to ReplaceWith without passing through
  // ReplaceWithBytes.
  if (fLength < 1 || fText == nullptr || PascalLength(key) == 0) return noErr;
  // The replacement's own handle serves when it holds exactly its characters.
  if (replacement.fText != nullptr && GetHandleSize(replacement.fText) == replacement.fLength)
    return ReplaceWith(key, replacement.fText);
  // A handle larger than its text would bring its spare bytes into the result, so only fLength
  // characters are copied. A replacement without a handle counts as empty and deletes each match.
  const char* chars = replacement.fText != nullptr ? *replacement.fText : "";
  return ReplaceWithBytes(key, chars, replacement.fText != nullptr ? replacement.fLength : 0);
}

short CTextBlock::Replace(const unsigned char* key, const CTextBlock* replacement) {
  if (replacement == nullptr) return paramErr;
  return Replace(key, *replacement);
}

short CTextBlock::Replace(const unsigned char* key, const unsigned char* replacement) {
  if (replacement == nullptr) return paramErr;
  return ReplaceWithBytes(key, (const char*)replacement + 1, replacement[0]);
}

short CTextBlock::Replace(const unsigned char* key, const char* replacement) {
  if (replacement == nullptr) return paramErr;
  return ReplaceWithBytes(key, replacement, (long)strnlen(replacement, kMaxTextLength));
}

short CTextBlock::Replace(const unsigned char* key, const char* chars, short count) {
  if (count < 0 || (chars == nullptr && count > 0)) return paramErr;
  // Null with count 0 becomes an empty string, so the matches are deleted.
  return ReplaceWithBytes(key, chars != nullptr ? chars : "", count);
}

short CTextBlock::Replace(const unsigned char* key, Handle replacement) {
  if (fLength < 1 || fText == nullptr || PascalLength(key) == 0) return noErr;
  if (replacement == nullptr) return ReplaceWithBytes(key, "", 0);
  return ReplaceWith(key, replacement);
}

// ---- copying out ----

void CTextBlock::CopyTo(unsigned char* pascalString) const {
  if (pascalString == nullptr) return;
  long n = (fText != nullptr && fLength > 0) ? fLength : 0;
  // The length byte can count no further than 255; the rest of a longer text is left out. The
  // target needs room for n + 1 bytes.
  if (n > 255) n = 255;
  if (n > 0) memcpy(pascalString + 1, *fText, (size_t)n);
  pascalString[0] = (unsigned char)n;
}

void CTextBlock::CopyTo(char* cString) const {
  if (cString == nullptr) return;
  // The buffer must hold the whole text and the NUL, up to 32001 bytes, as no size is given.
  long n = (fText != nullptr && fLength > 0) ? fLength : 0;
  if (n > 0) memcpy(cString, *fText, (size_t)n);
  cString[n] = 0;
}

void CTextBlock::CopyTo(char* cString, short max) const {
  if (cString == nullptr) return;
  long n = (fText != nullptr && fLength > 0) ? fLength : 0;
  // max does not count the NUL, so the buffer needs max + 1 bytes: 10 characters with max 4 write
  // 4 characters and a NUL at index 4. A negative max writes the NUL alone.
  if (max < 0) max = 0;
  if (n > max) n = max;
  if (n > 0) memcpy(cString, *fText, (size_t)n);
  cString[n] = 0;
}

void CTextBlock::CopyTo(Handle* newHandle) const {
  if (newHandle == nullptr) return;
  *newHandle = nullptr;
  long n = (fText != nullptr && fLength > 0) ? fLength : 0;
  Handle h = nullptr;
  // An empty text gives a new handle of size 0, so a null result tells the caller that memory ran
  // out.
  if (PtrToHand(n > 0 ? *fText : "", &h, n) != noErr) h = nullptr;
  *newHandle = h;
}

void CTextBlock::CopyTo(void* bytes) const {
  // An empty text writes nothing at all, so the caller must take the number of valid bytes from
  // GetLength.
  if (bytes == nullptr || fText == nullptr || fLength <= 0) return;
  memcpy(bytes, *fText, (size_t)fLength);
}
