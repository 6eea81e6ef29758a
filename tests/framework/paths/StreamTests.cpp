// Streams: the big-endian encodings byte for byte, alignment, positions, what a stream leaves of
// its handle, memory failures, lengths taken from the data, and file streams.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Files.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Streams.h"
#include "TextBlock.h"
#include "ValueBlock.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A null handle gives the same empty result as a handle of size 0.
Bytes BytesOf(Handle h) {
  return h ? Bytes((unsigned char*)*h, (unsigned char*)*h + GetHandleSize(h)) : Bytes();
}

// The caller owns the handle and disposes of it.
Handle HandleOf(const Bytes& bytes) {
  Handle h = NewHandle((Size)bytes.size());
  if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
  return h;
}

// The literal is split because a, b and c are hexadecimal digits and would otherwise be taken into
// the \x escape.
const unsigned char kABC[] = "\x03" "abc";
const unsigned char kAB[] = "\x02" "ab";

}  // namespace

TEST(HandleStream, TypedValuesAreWrittenBigEndianWithTheirAlignment) {
  DateBlock date = {0x0102, 0x0304, 0x0506};
  // The pad byte depends on the stream position and not on the length of the item. "abc" with its
  // length byte takes 4 bytes: from position 0 it ends even and needs no pad, from position 1 it
  // ends at 5 and gets one. A null handle writes only a zero length, without a pad.
  struct Case {
    const char* what;
    bool oddStart;  // one byte written before
    std::function<short(CStream&)> write;
    Bytes bytes;    // after the leading byte, when there is one
  } cases[] = {
      {"long", false, [](CStream& s) { return s.Write((long)0x01020304); }, {1, 2, 3, 4}},
      {"negative long", false, [](CStream& s) { return s.Write((long)-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"short", false, [](CStream& s) { return s.Write((short)-32767); }, {0x80, 0x01}},
      {"string, even end", false, [](CStream& s) { return s.Write(kABC, true); }, {3, 'a', 'b', 'c'}},
      {"string, odd end", false, [](CStream& s) { return s.Write(kAB, true); }, {2, 'a', 'b', 0}},
      {"string from odd", true, [](CStream& s) { return s.Write(kABC, true); }, {3, 'a', 'b', 'c', 0}},
      {"string unaligned", false, [](CStream& s) { return s.Write(kAB, false); }, {2, 'a', 'b'}},
      {"handle", false,
       [](CStream& s) {
         Handle h = HandleOf({'x', 'y', 'z'});
         short err = s.Write(h, true);
         DisposeHandle(h);
         return err;
       },
       {0, 0, 0, 3, 'x', 'y', 'z', 0}},
      {"null handle", true, [](CStream& s) { return s.Write((Handle) nullptr, true); }, {0, 0, 0, 0}},
      {"text", false,
       [](CStream& s) {
         CTextBlock text("hi!");
         short err = s.Write(&text, true);
         text.SetLength(0);
         return err;
       },
       {0, 3, 'h', 'i', '!', 0}},
      {"empty text", true,
       [](CStream& s) {
         CTextBlock text;
         return s.Write(&text, true);
       },
       {0, 0, 0}},
      {"date as in memory", false, [&](CStream& s) { return s.Write(&date); },
       Bytes((unsigned char*)&date, (unsigned char*)&date + 6)},
      {"word align at odd", true, [](CStream& s) { return s.WriteWordAlign(); }, {0}},
      {"word align at even", false, [](CStream& s) { return s.WriteWordAlign(); }, {}},
  };
  for (const Case& c : cases) {
    Handle h = NewHandle(0);
    {
      // The inner scope ends the stream before the bytes are compared. The handle grows in steps
      // of 16, and the destructor cuts off what was not used.
      CHandleStream stream(h, 16);
      if (c.oddStart) {
        ASSERT_EQ(stream.WriteData("\xEE", 1), noErr);
      }
      EXPECT_EQ(c.write(stream), noErr) << c.what;
    }
    Bytes expected = c.bytes;
    // The marker byte goes in front of the expected bytes, so the comparison also shows that it
    // was not overwritten.
    if (c.oddStart) expected.insert(expected.begin(), 0xEE);
    EXPECT_EQ(BytesOf(h), expected) << c.what;
    DisposeHandle(h);
  }
}

TEST(HandleStream, WhatWasWrittenReadsBack) {
  Handle h = NewHandle(0);
  DateBlock date = {19, 12, 2004};
  {
    // The layout that follows: long at 0, string at 4 with a pad to 8, blob at 8 with its 4-byte
    // length and a pad to 18, text at 18, short at 24, date at 26, and the last string from 32 to
    // 36.
    CHandleStream out(h, 4);
    Handle blob = HandleOf({9, 8, 7, 6, 5});
    CTextBlock text("text");
    ASSERT_EQ(out.Write((long)-123456), noErr);
    ASSERT_EQ(out.Write(kAB, true), noErr);
    ASSERT_EQ(out.Write(blob, true), noErr);
    ASSERT_EQ(out.Write(&text, false), noErr);
    ASSERT_EQ(out.Write((short)-5), noErr);
    ASSERT_EQ(out.Write(&date), noErr);
    ASSERT_EQ(out.Write(kABC, false), noErr);
    DisposeHandle(blob);
    text.SetLength(0);
  }
  {
    CHandleStream in(h, 0);
    long l = 0;
    short s = 0;
    Str255 string;
    // Starting from null makes the stream allocate the handle, which the caller then disposes of.
    Handle blob = nullptr;
    CTextBlock text;
    DateBlock d = {};
    EXPECT_EQ(in.Read(&l), noErr);
    EXPECT_EQ(l, -123456);
    // The alignment flag must be the same as when writing, or every later value would be read one
    // byte off.
    EXPECT_EQ(in.Read(string, true), noErr);
    EXPECT_EQ(std::string((char*)string + 1, string[0]), "ab");
    EXPECT_EQ(in.Read(&blob, true), noErr);
    EXPECT_EQ(BytesOf(blob), (Bytes{9, 8, 7, 6, 5}));
    EXPECT_EQ(in.Read(&text, false), noErr);
    // The text is taken by its length, because the handle's bytes carry no terminator.
    EXPECT_EQ(std::string(*text.fText, text.fLength), "text");
    EXPECT_EQ(in.Read(&s), noErr);
    EXPECT_EQ(s, -5);
    EXPECT_EQ(in.Read(&d), noErr);
    EXPECT_EQ(memcmp(&d, &date, sizeof d), 0);
    EXPECT_EQ(in.Read(string, false), noErr);
    EXPECT_EQ(std::string((char*)string + 1, string[0]), "abc");
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // A given handle is resized to the stored length.
    EXPECT_EQ(in.SetPosition(8), noErr);
    Handle given = HandleOf(Bytes(50, 1));
    EXPECT_EQ(in.Read(&given, true), noErr);
    EXPECT_EQ(BytesOf(given), (Bytes{9, 8, 7, 6, 5}));
    DisposeHandle(given);
    DisposeHandle(blob);
    text.SetLength(0);
  }
  DisposeHandle(h);
}

TEST(HandleStream, PositionsAndShortReads) {
  Handle h = HandleOf({1, 2, 3, 4, 5, 6});
  {
    CHandleStream stream(h, 8);
    EXPECT_EQ(stream.GetSize(), 6);
    // A negative position and one past the end have different errors, posErr and eofErr.
    EXPECT_EQ(stream.SetPosition(-1), posErr);
    EXPECT_EQ(stream.SetPosition(7), eofErr);
    EXPECT_EQ(stream.SetPosition(6), noErr);  // the size itself is a position
    EXPECT_EQ(stream.SetPosition(2), noErr);
    unsigned char buffer[10];
    memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(stream.ReadData(buffer, 10), eofErr);  // 4 of 10 were left
    // The four bytes that were left are delivered in spite of the error, and the fifth byte of the
    // buffer stays 0.
    EXPECT_EQ(Bytes(buffer, buffer + 5), (Bytes{3, 4, 5, 6, 0}));
    EXPECT_EQ(stream.GetPosition(), 6);
    EXPECT_EQ(stream.ReadData(buffer, -1), paramErr);
    EXPECT_EQ(stream.WriteData(buffer, -1), paramErr);
    EXPECT_EQ(stream.SetPosition(3), noErr);
    EXPECT_EQ(stream.ReadWordAlign(), noErr);  // skips one byte at an odd position
    EXPECT_EQ(stream.GetPosition(), 4);
    EXPECT_EQ(stream.ReadWordAlign(), noErr);
    EXPECT_EQ(stream.GetPosition(), 4);
    EXPECT_EQ(stream.SetSize(3), noErr);  // position and size are cut
    EXPECT_EQ(stream.GetPosition(), 3);
    EXPECT_EQ(stream.GetSize(), 3);
  }
  // The cut made through the stream reaches the handle itself.
  EXPECT_EQ(BytesOf(h), (Bytes{1, 2, 3}));
  DisposeHandle(h);

  // A stream over no handle can be made. It has size 0, and each operation on it answers
  // nilHandleErr.
  CHandleStream none(nullptr, 8);
  long l = 0;
  EXPECT_EQ(none.GetSize(), 0);
  EXPECT_EQ(none.WriteData("x", 1), nilHandleErr);
  EXPECT_EQ(none.ReadData(&l, 4), nilHandleErr);
  EXPECT_EQ(none.SetPosition(0), nilHandleErr);
  EXPECT_EQ(none.SetSize(4), nilHandleErr);
  EXPECT_EQ(none.Write((long)1), nilHandleErr);
}

TEST(HandleStream, FailedReadsLeaveTheirTargetsAsTheyWere) {
  struct Case {
    const char* what;
    Bytes data;
    std::function<short(CStream&)> read;
  };
  long l = 42;
  short s = 42;
  // The stored string announces 5 characters and has 2. The old text can only survive if nothing,
  // not even the length byte, is written before the data are known to be there.
  Str255 string = "\x03old";
  DateBlock date = {1, 2, 3};
  Case cases[] = {
      {"long", {1, 2}, [&](CStream& st) { return st.Read(&l); }},
      {"short", {1}, [&](CStream& st) { return st.Read(&s); }},
      {"string", {5, 'a', 'b'}, [&](CStream& st) { return st.Read(string, false); }},
      {"date", {1, 2, 3, 4}, [&](CStream& st) { return st.Read(&date); }},
  };
  for (const Case& c : cases) {
    Handle h = HandleOf(c.data);
    {
      CHandleStream stream(h, 0);
      EXPECT_EQ(c.read(stream), eofErr) << c.what;
    }
    DisposeHandle(h);
  }
  EXPECT_EQ(l, 42);
  EXPECT_EQ(s, 42);
  EXPECT_EQ(std::string((char*)string + 1, string[0]), "old");
  // The date needs 6 bytes and finds 4, so its last field would be the one without data.
  EXPECT_EQ(date.fYear, 3);
}

TEST(HandleStream, LengthsFromTheDataAreCheckedBeforeAnythingIsAllocated) {
  struct Case {
    const char* what;
    Bytes data;
  } cases[] = {
      {"length beyond the bytes", {0, 0, 0, 9, 1, 2, 3}},
      {"huge length", {0x7F, 0xFF, 0xFF, 0xFF, 1}},
      {"length with the top bit", {0xFF, 0xFF, 0xFF, 0xF0}},
  };
  for (const Case& c : cases) {
    Handle h = HandleOf(c.data);
    // Taken after the data handle was made, so an equal count below means that the failed read
    // left no handle behind.
    const long live = TLMem_LiveHandles();
    Handle blob = nullptr;
    {
      CHandleStream stream(h, 0);
      // The length is compared with the bytes that remain. 0xFFFFFFF0 is -16 as a signed 32-bit
      // number, so it needs to be refused as well as the lengths that are merely too large.
      EXPECT_EQ(stream.Read(&blob, false), eofErr) << c.what;
    }
    EXPECT_EQ(blob, nullptr) << c.what;
    EXPECT_EQ(TLMem_LiveHandles(), live) << c.what;
    EXPECT_EQ(BytesOf(h), c.data) << c.what;
    DisposeHandle(h);
  }

  // A text: its length beyond the bytes left answers eofErr and leaves the text unchanged.
  Handle h = HandleOf({0, 10, 'a', 'b'});
  CTextBlock text("keep");
  {
    CHandleStream stream(h, 0);
    EXPECT_EQ(stream.Read(&text, false), eofErr);
  }
  EXPECT_EQ(std::string(*text.fText, text.fLength), "keep");
  DisposeHandle(h);

  // A stored text longer than a host text holds: 32000 characters kept, the rest skipped.
  Bytes big = {0x9C, 0x40};  // 40000
  for (int i = 0; i < 40000; i++) big.push_back((unsigned char)('a' + i % 26));  // ends even: no pad
  big.insert(big.end(), {0, 0, 0, 7});
  h = HandleOf(big);
  {
    CHandleStream stream(h, 0);
    EXPECT_EQ(stream.Read(&text, true), noErr);
    EXPECT_EQ(text.fLength, kMaxTextLength);
    EXPECT_EQ(GetHandleSize(text.fText), kMaxTextLength);
    // Index 31999 is the last character kept. 31999 % 26 is 19, so it is a 't'.
    EXPECT_EQ((*text.fText)[31999], (char)('a' + 31999 % 26));
    long after = 0;
    EXPECT_EQ(stream.Read(&after), noErr);
    // The 7 follows directly after the 40000 characters, so reading it shows that the 8000 dropped
    // ones were skipped.
    EXPECT_EQ(after, 7);
  }
  text.SetLength(0);
  DisposeHandle(h);
}

TEST(HandleStream, TheHandleKeepsItsBytesAndState) {
  // Read only, from a locked handle: nothing is cut and the state comes back.
  Handle h = HandleOf({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  HLock(h);
  HPurge(h);
  // Locked and purgeable are both set, so the stream has to restore the whole state and not just
  // one flag.
  const SInt8 state = HGetState(h);
  {
    CHandleStream stream(h, 64);
    long l;
    EXPECT_EQ(stream.Read(&l), noErr);
    EXPECT_EQ(HGetState(h) & kHandlePurgeableMask, 0);  // not purgeable while streamed
  }
  EXPECT_EQ(BytesOf(h), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(HGetState(h), state);
  DisposeHandle(h);

  // Write, seek back and patch: everything written stays, the growth slack goes.
  h = NewHandle(0);
  {
    CHandleStream stream(h, 100);
    EXPECT_EQ(stream.Write((long)0), noErr);
    EXPECT_EQ(GetHandleSize(h), 100);  // grown by the step
    EXPECT_EQ(stream.Write((long)0x0A0B0C0D), noErr);
    EXPECT_EQ(GetHandleSize(h), 100);  // within the slack: no new growth
    EXPECT_EQ(stream.SetPosition(0), noErr);
    // The stream ends at position 2 with 8 bytes written. The handle must be cut to the furthest
    // byte written and not to the current position, or the second long would be lost.
    EXPECT_EQ(stream.Write((short)8), noErr);
  }
  EXPECT_EQ(BytesOf(h), (Bytes{0, 8, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D}));

  // Patching bytes of an existing handle keeps the bytes after them.
  {
    CHandleStream stream(h, 100);
    EXPECT_EQ(stream.SetPosition(1), noErr);
    // Only byte 1 changes. The stream ends at position 2, and the six bytes after it must stay.
    EXPECT_EQ(stream.WriteData("\x09", 1), noErr);
  }
  EXPECT_EQ(BytesOf(h), (Bytes{0, 9, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D}));
  DisposeHandle(h);
}

TEST(HandleStream, FailedGrowthWritesNothing) {
  Handle h = HandleOf({1, 2});
  {
    CHandleStream stream(h, 4);
    ASSERT_EQ(stream.SetPosition(2), noErr);
    Bytes payload(100, 0x55);
    // Makes the next allocation fail, and it is set again for the second write. The 0 below
    // switches the failures off before other code allocates.
    TLMem_FailAllocation(1);
    EXPECT_EQ(stream.WriteData(payload.data(), 100), memFullErr);
    TLMem_FailAllocation(1);
    EXPECT_EQ(stream.Write(kABC, true), memFullErr);
    TLMem_FailAllocation(0);
    // Position, stream size and handle size are all unchanged, so a caller can go on with the
    // stream after a failed write.
    EXPECT_EQ(stream.GetPosition(), 2);
    EXPECT_EQ(stream.GetSize(), 2);
    EXPECT_EQ(GetHandleSize(h), 2);
  }
  EXPECT_EQ(BytesOf(h), (Bytes{1, 2}));
  DisposeHandle(h);
}

TEST(FileStream, WritesAndReadsAFileCreatedWhenMissing) {
  // The process id keeps runs that happen at the same time in separate folders.
  const std::string dir = "/tmp/tavlin-stream-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  char hfs[1024];
  ASSERT_EQ(TLFS_PosixPathToHFSPath((dir + "/data.bin").c_str(), hfs, sizeof hfs), noErr);
  Str255 name;
  // The path has to fit a Pascal string, so its length must not exceed 255.
  name[0] = (unsigned char)strlen(hfs);
  memcpy(name + 1, hfs, name[0]);
  const long forks = TLFS_OpenForkCount();
  {
    CFileStream stream(name);
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_EQ(stream.Write((long)0x11223344), noErr);
    EXPECT_EQ(stream.Write(kAB, true), noErr);
    // Four bytes for the long, three for the string and one pad byte make 8.
    EXPECT_EQ(stream.GetPosition(), 8);
    EXPECT_EQ(stream.GetSize(), 8);
    EXPECT_EQ(stream.SetPosition(0), noErr);
    long l = 0;
    Str255 s;
    EXPECT_EQ(stream.Read(&l), noErr);
    EXPECT_EQ(l, 0x11223344);
    EXPECT_EQ(stream.Read(s, true), noErr);
    EXPECT_EQ(s[0], 2);
    // The stream is at its end after the string, so a further read answers eofErr.
    EXPECT_EQ(stream.Read(&l), eofErr);
    EXPECT_EQ(stream.SetSize(4), noErr);
    EXPECT_EQ(stream.GetSize(), 4);
  }
  EXPECT_EQ(TLFS_OpenForkCount(), forks);  // closed by the destructor
  // Checked after the stream is closed: the cut to 4 bytes reached the file on disk.
  EXPECT_EQ(std::filesystem::file_size(dir + "/data.bin"), 4u);
  {
    CFileStream again(name);  // an existing file is opened, not replaced
    long l = 0;
    EXPECT_EQ(again.Read(&l), noErr);
    EXPECT_EQ(l, 0x11223344);
  }

  // The folder "none" does not exist. A missing file is created, but a missing folder is not.
  ASSERT_EQ(TLFS_PosixPathToHFSPath((dir + "/none/data.bin").c_str(), hfs, sizeof hfs), noErr);
  name[0] = (unsigned char)strlen(hfs);
  memcpy(name + 1, hfs, name[0]);
  CFileStream missing(name);
  EXPECT_FALSE(missing.IsOpen());
  // A stream that failed to open can still be asked for its position and size, which are 0, while
  // writing answers an error.
  EXPECT_EQ(missing.GetPosition(), 0);
  EXPECT_EQ(missing.GetSize(), 0);
  EXPECT_NE(missing.Write((long)1), noErr);
  std::filesystem::remove_all(dir);
}
