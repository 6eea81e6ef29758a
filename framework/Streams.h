// Typed values over a byte store, in one fixed form: numbers most significant byte first,
// Pascal strings as a length byte and the characters, handles as a 32-bit length and the bytes,
// texts as a 16-bit length and the characters, dates as the 6 bytes of the record as they are in
// memory. With word alignment asked, a string, handle or text is followed by one zero byte when
// the position is then odd.
//
// CStream defines the typed operations over six primitives (each answers 0 in the base).
// Every typed operation answers the first error of its primitives; a failed read leaves its
// target as it was.
#pragma once

#include "MacTypes.h"

class CTextBlock;
struct DateBlock;

class CStream {
 public:
  virtual long GetPosition();
  virtual short SetPosition(long position);
  virtual long GetSize();
  virtual short SetSize(long size);
  virtual short WriteData(const void* bytes, long count);
  virtual short ReadData(void* buffer, long count);

  short Write(long value);
  short Write(short value);
  short Write(ConstStr255Param string, bool align);
  short Write(Handle bytes, bool align);  // a null handle writes the length 0 alone
  short Write(const CTextBlock* text, bool align);
  short Write(const DateBlock* date);
  short WriteWordAlign();

  short Read(long* value);
  short Read(short* value);
  short Read(Str255 string, bool align);
  // A given handle is resized to the stored length, a null one is created. A stored length
  // beyond the bytes left answers eofErr (-39) before anything is allocated.
  short Read(Handle* bytes, bool align);
  // A stored length beyond the bytes left answers eofErr. A text holds at most 32000
  // characters: the characters beyond are skipped.
  short Read(CTextBlock* text, bool align);
  short Read(DateBlock* date);
  short ReadWordAlign();

 protected:
  CStream() = default;
  ~CStream() = default;  // streams are destroyed through their own class

 private:
  long BytesLeft();
  short AlignAfterWrite(bool align);
  short AlignAfterRead(bool align);
};

// A stream over a relocatable handle that grows with what is written, by at least the growth
// step at a time. Without a handle the stream is empty and its operations answer nilHandleErr.
// The destructor gives back the growth slack: when the stream wrote, the handle is cut to the
// stream's size (its original bytes and everything written); a stream only read from leaves the
// handle as it was. The handle's state is restored.
class CHandleStream : public CStream {
 public:
  CHandleStream(Handle data, long growthStep);
  virtual ~CHandleStream();
  CHandleStream(const CHandleStream&) = delete;
  CHandleStream& operator=(const CHandleStream&) = delete;

  long GetPosition() override;
  short SetPosition(long position) override;  // posErr (-40) below 0, eofErr (-39) beyond the size
  long GetSize() override;
  // Resizes the handle; position and size are cut to n when they exceed it.
  short SetSize(long size) override;
  short WriteData(const void* bytes, long count) override;
  // Copies at most the bytes left; eofErr when fewer than count were left.
  short ReadData(void* buffer, long count) override;

 private:
  Handle fData;
  long fPosition;
  long fSize;        // the stream's bytes: the handle's bytes at the start, then what was written
  long fGrowthStep;
  SInt8 fState;      // the handle's state at construction
  bool fWrote;
};

// A stream over a file's data fork, open for reading and writing. The name is taken in the
// default folder; a missing file is created (type and creator 0). Any failure leaves the stream
// not open, and its operations then answer the File Manager's error.
class CFileStream : public CStream {
 public:
  explicit CFileStream(ConstStr255Param fileName);
  virtual ~CFileStream();
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  bool IsOpen() const { return fRefNum != kNotOpen; }

  long GetPosition() override;   // 0 when not open
  short SetPosition(long position) override;
  long GetSize() override;       // 0 on error
  short SetSize(long size) override;
  short WriteData(const void* bytes, long count) override;
  short ReadData(void* buffer, long count) override;

 private:
  enum { kNotOpen = 32767 };
  short fRefNum;
};
