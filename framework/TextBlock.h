// Host texts. A 4D text crosses between the host and the plug-in as a small record: a 16-bit
// length and a relocatable handle with the characters (no terminator, one byte per character).
// CTextBlock is laid exactly over that record, so a pointer to a host text (a parameter, an
// element of a text array, the text of a value record) is used as a CTextBlock and changed in
// place: the host reads the new length and the bytes of the same handle afterwards.
//
// Rules every operation keeps:
// - a text holds 0 to 32000 characters; longer sources are cut at 32000;
// - the length is 0 exactly when there is no handle, and the handle holds at least `length` bytes;
// - when memory runs out the record is left as it was (length, handle and bytes) and the Memory
//   Manager's error is answered.
// A CTextBlock has no destructor: whoever owns the record owns the handle. A text of the host
// stays the host's; a local CTextBlock is freed by SetLength (0).
#pragma once

#include <stddef.h>

#include "MacTypes.h"

constexpr short kMaxTextLength = 32000;

#pragma pack(push, 2)

// The host's plain text record (the same bytes as a CTextBlock, usable inside unions).
struct TextBlock {
  short fLength;  // +0 number of characters
  Handle fText;   // +2 the characters; null when the length is 0
};

class CTextBlock {
 public:
  CTextBlock();
  CTextBlock(const CTextBlock& source);
  CTextBlock(const CTextBlock* source);
  CTextBlock(const unsigned char* pascalString);
  CTextBlock(const char* cString);
  CTextBlock(const char* chars, short count);
  CTextBlock(Handle bytes);
  // Assigning would share the handle between two records: use SetTo.
  CTextBlock& operator=(const CTextBlock&) = delete;

  short SetLength(short newLength);
  short GetLength() const { return fLength; }

  char GetChar(short index) const;               // 1-based; 0 outside 1 to length
  void SetChar(short index, char c);             // nothing outside 1 to length

  short SetTo(const CTextBlock& source);
  short SetTo(const CTextBlock* source);
  short SetTo(const unsigned char* pascalString);
  short SetTo(const char* cString);
  short SetTo(const char* chars, short count);   // a negative count answers -50
  short SetTo(Handle bytes);

  short Append(const CTextBlock& source);
  short Append(const CTextBlock* source);
  short Append(const unsigned char* pascalString);
  short Append(const char* cString);
  short Append(const char* chars, short count);  // null or a negative count answers -50
  short Append(Handle bytes);

  // Replaces every occurrence of the key; answers the number of replacements or an error.
  short Replace(const unsigned char* key, const CTextBlock& replacement);
  short Replace(const unsigned char* key, const CTextBlock* replacement);
  short Replace(const unsigned char* key, const unsigned char* replacement);
  short Replace(const unsigned char* key, const char* replacement);
  short Replace(const unsigned char* key, const char* chars, short count);
  short Replace(const unsigned char* key, Handle replacement);

  void CopyTo(unsigned char* pascalString) const;  // at most 255 characters
  void CopyTo(char* cString) const;                // every character and a NUL
  void CopyTo(char* cString, short max) const;     // at most max characters and a NUL
  void CopyTo(Handle* newHandle) const;            // a new handle owned by the caller, or null
  void CopyTo(void* bytes) const;                  // the raw characters, no terminator

  // The record, as the host lays it out.
  short fLength;  // +0
  Handle fText;   // +2

 private:
  short SetToBytes(const char* chars, long count);
  short SetToHandle(Handle source, long count);
  short AppendBytes(const char* chars, long count);
  short AppendHandle(Handle source, long count);
  short ReplaceWith(const unsigned char* key, Handle replacement);
  short ReplaceWithBytes(const unsigned char* key, const char* chars, long count);
};

#pragma pack(pop)

static_assert(sizeof(TextBlock) == 6, "text record size");
static_assert(offsetof(TextBlock, fLength) == 0, "text record +0");
static_assert(offsetof(TextBlock, fText) == 2, "text record +2");
static_assert(sizeof(CTextBlock) == 6, "CTextBlock is the host's text record");
static_assert(offsetof(CTextBlock, fLength) == 0, "CTextBlock +0");
static_assert(offsetof(CTextBlock, fText) == 2, "CTextBlock +2");

// The same record seen either way.
inline CTextBlock* AsCTextBlock(TextBlock* t) { return reinterpret_cast<CTextBlock*>(t); }
inline TextBlock* AsTextBlock(CTextBlock* t) { return reinterpret_cast<TextBlock*>(t); }
