// Host pictures and their trailer, the converters to and from QuickTime pictures and PICT file
// data, handle copies, and what each leaves behind when memory runs out.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PictureBridge.h"

namespace {

using Bytes = std::vector<UInt8>;

// Bytes 1, 8, 15, ...: never zero in the first 36, so padding and trailers show.
Bytes Pattern(long n) {
  Bytes b(n);
  for (long i = 0; i < n; i++) b[i] = static_cast<UInt8>(i * 7 + 1);
  return b;
}

Bytes Zeros(long n) { return Bytes(n, 0); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Prefix(const Bytes& b, long n) { return Bytes(b.begin(), b.begin() + n); }

Bytes Contents(Handle h) {
  if (h == nullptr || *h == nullptr) return {};
  Size n = GetHandleSize(h);
  return Bytes(reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + n);
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { fLiveBefore = TLMem_LiveHandles(); }
  void TearDown() override {
    TLMem_FailAllocation(0);
    for (Handle* h : {&fA, &fB}) {
      if (*h != nullptr) DisposeHandle(*h);
      *h = nullptr;
    }
    EXPECT_EQ(TLMem_LiveHandles(), fLiveBefore) << "handles leaked";
  }
  // A handle of these bytes; size -1 stands for a null handle.
  static Handle Make(const Bytes& bytes) {
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (!bytes.empty()) memcpy(*h, bytes.data(), bytes.size());
    return h;
  }
  static Handle MakeSized(long size) { return size < 0 ? nullptr : Make(Pattern(size)); }
  PicHandle& PicA() { return reinterpret_cast<PicHandle&>(fA); }
  PicHandle& PicB() { return reinterpret_cast<PicHandle&>(fB); }

  Handle fA = nullptr;  // the source
  Handle fB = nullptr;  // the target
  long fLiveBefore = 0;
};

// ---- the size table through the four picture functions ----

struct SizeCase {
  long size;  // -1: null handle
  OSErr addErr;
  OSErr removeErr;
  long toASISize;
  long toQTMLSize;
};

const SizeCase kSizeCases[] = {
    {-1, nilHandleErr, nilHandleErr, 16, 10},
    {5, kPictTooShortErr, kPictTooShortErr, 16, 10},
    {9, kPictTooShortErr, kPictTooShortErr, 16, 10},
    {10, noErr, kPictTooShortErr, 16, 10},
    {15, noErr, kPictTooShortErr, 21, 10},
    {16, noErr, noErr, 22, 10},
    {100, noErr, noErr, 106, 94},
};

TEST_F(Pictures, SizeTable) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    const Bytes data = c.size < 0 ? Bytes() : Pattern(c.size);

    // Appending the trailer in place: six zero bytes after the data, or nothing changes.
    fA = MakeSized(c.size);
    EXPECT_EQ(AddPictTrailer(PicA()), c.addErr);
    EXPECT_EQ(Contents(fA), c.addErr == noErr ? Concat(data, Zeros(6)) : data);
    if (fA) DisposeHandle(fA);

    // Stripping it in place: the trailer comes out, or nothing changes (the out record neither).
    fA = MakeSized(c.size);
    PictEndBlock end = {0x11111111, 0x2222};
    EXPECT_EQ(RemovePictTrailer(PicA(), &end), c.removeErr);
    if (c.removeErr == noErr) {
      EXPECT_EQ(Contents(fA), Prefix(data, c.size - 6));
      EXPECT_EQ(memcmp(&end, data.data() + c.size - 6, 6), 0);
    } else {
      EXPECT_EQ(Contents(fA), data);
      EXPECT_EQ(end.fLong, 0x11111111);
      EXPECT_EQ(end.fShort, 0x2222);
    }
    if (fA) DisposeHandle(fA);

    // The copying converters never refuse; the source stays as it was.
    fA = MakeSized(c.size);
    ASSERT_EQ(QTMLPictToASIPict(PicA(), &PicB()), noErr);
    Bytes expectASI = Concat(data, Zeros(c.toASISize - (c.size < 0 ? 0 : c.size)));
    EXPECT_EQ(Contents(fB), expectASI);
    EXPECT_EQ(Contents(fA), data);
    DisposeHandle(fB);
    fB = nullptr;

    ASSERT_EQ(ASIPictToQTMLPict(PicA(), &PicB()), noErr);
    EXPECT_EQ(Contents(fB), c.size >= 16 ? Prefix(data, c.toQTMLSize) : Zeros(10));
    EXPECT_EQ(Contents(fA), data);
    DisposeHandle(fB);
    fB = nullptr;
    if (fA) DisposeHandle(fA);
    fA = nullptr;
  }
}

TEST_F(Pictures, RoundTrips) {
  // The trailer is kept in the machine's byte order, and comes back with the data.
  const PictEndBlock given = {0x12345678, static_cast<SInt16>(0x9ABC)};
  for (long n : {10L, 11L, 100L}) {
    SCOPED_TRACE(n);
    fA = Make(Pattern(n));
    ASSERT_EQ(AddPictTrailer(PicA(), &given), noErr);
    ASSERT_EQ(GetHandleSize(fA), n + 6);
    EXPECT_EQ(memcmp(*fA + n, &given, 6), 0);
    PictEndBlock back = {0, 0};
    ASSERT_EQ(RemovePictTrailer(PicA(), &back), noErr);
    EXPECT_EQ(Contents(fA), Pattern(n));
    EXPECT_EQ(back.fLong, given.fLong);
    EXPECT_EQ(back.fShort, given.fShort);
    EXPECT_EQ(RemovePictTrailer(PicA()), n >= 16 ? OSErr(noErr) : OSErr(kPictTooShortErr));  // no out record
    DisposeHandle(fA);

    // QuickTime picture -> host picture -> QuickTime picture gives the same bytes.
    fA = Make(Pattern(n));
    ASSERT_EQ(QTMLPictToASIPict(PicA(), &PicB()), noErr);
    ASSERT_EQ(RemovePictTrailer(PicB(), &back), noErr);
    EXPECT_EQ(back.fLong, 0);
    EXPECT_EQ(back.fShort, 0);
    ASSERT_EQ(AddPictTrailer(PicB()), noErr);
    Handle qt = nullptr;
    ASSERT_EQ(ASIPictToQTMLPict(PicB(), reinterpret_cast<PicHandle*>(&qt)), noErr);
    EXPECT_EQ(Contents(qt), Pattern(n));
    DisposeHandle(qt);
    DisposeHandle(fA);
    DisposeHandle(fB);
    fA = fB = nullptr;
  }
  // The empty pictures of each side convert into each other.
  ASSERT_EQ(QTMLPictToASIPict(nullptr, &PicA()), noErr);
  EXPECT_EQ(Contents(fA), Zeros(16));
  ASSERT_EQ(ASIPictToQTMLPict(PicA(), &PicB()), noErr);
  EXPECT_EQ(Contents(fB), Zeros(10));
}

// A converter may be given its own source as target: the data grow or shrink in place, and the
// bytes are read after the resize (which moves a growing block).
TEST_F(Pictures, ConvertInPlace) {
  for (long n : {5L, 10L, 16L, 100L}) {
    SCOPED_TRACE(n);
    fA = Make(Pattern(n));
    Handle before = fA;
    ASSERT_EQ(QTMLPictToASIPict(PicA(), &PicA()), noErr);
    EXPECT_EQ(fA, before);
    long asiSize = n >= 10 ? n + 6 : 16;
    EXPECT_EQ(Contents(fA), Concat(Pattern(n), Zeros(asiSize - n)));
    ASSERT_EQ(ASIPictToQTMLPict(PicA(), &PicA()), noErr);
    EXPECT_EQ(Contents(fA), n >= 10 ? Pattern(n) : Concat(Pattern(n), Zeros(10 - n)));
    DisposeHandle(fA);
    fA = nullptr;
  }
}

TEST_F(Pictures, EmptyPictures) {
  ASSERT_EQ(SetEmptyPict(&PicA()), noErr);
  EXPECT_EQ(Contents(fA), Zeros(16));
  ASSERT_EQ(SetEmptyQTMLPict(&PicA()), noErr);  // an existing handle is resized and cleared
  EXPECT_EQ(Contents(fA), Zeros(10));
  fB = Make(Pattern(100));
  ASSERT_EQ(SetEmptyPict(&PicB()), noErr);
  EXPECT_EQ(Contents(fB), Zeros(16));
  EXPECT_EQ(SetEmptyPict(nullptr), paramErr);
  EXPECT_EQ(SetEmptyQTMLPict(nullptr), paramErr);
  EXPECT_EQ(QTMLPictToASIPict(nullptr, nullptr), paramErr);
  EXPECT_EQ(ASIPictToQTMLPict(nullptr, nullptr), paramErr);
}

// ---- PICT file data ----

TEST_F(Pictures, PictFileData) {
  struct Case {
    const char* name;
    bool host;
    long size;
    Bytes data;  // the bytes behind the header
  };
  const Bytes p = Pattern(100);
  const Case cases[] = {
      {"QuickTime picture", false, 100, p},
      {"short QuickTime picture", false, 3, Prefix(p, 3)},
      {"host picture", true, 100, Prefix(p, 94)},
      {"empty host picture", true, 16, Prefix(p, 10)},
      {"host picture under 16 bytes", true, 12, Prefix(p, 10)},
      // Never more than the picture holds: its bytes, then zeros.
      {"host picture under 10 bytes", true, 5, Concat(Prefix(p, 5), Zeros(5))},
      {"host picture without bytes", true, 0, Zeros(10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fA = MakeSized(c.size);
    fB = NewHandle(3);  // an old handle in the variable is disposed of
    OSErr err = c.host ? ASIPictToQTMLPictData(PicA(), &fB) : QTMLPictToQTMLPictData(PicA(), &fB);
    ASSERT_EQ(err, noErr);
    ASSERT_NE(fB, nullptr);
    EXPECT_EQ(Contents(fB), Concat(Zeros(512), c.data));
    EXPECT_EQ(HGetState(fB) & kHandlePurgeableMask, 0);
    EXPECT_EQ(Contents(fA), Pattern(c.size));
    DisposeHandle(fA);
    DisposeHandle(fB);
    fA = fB = nullptr;
  }
  // A null picture answers -50 and leaves the variable cleared.
  fB = NewHandle(3);
  EXPECT_EQ(QTMLPictToQTMLPictData(nullptr, &fB), paramErr);
  EXPECT_EQ(fB, nullptr);
  fB = NewHandle(3);
  EXPECT_EQ(ASIPictToQTMLPictData(nullptr, &fB), paramErr);
  EXPECT_EQ(fB, nullptr);
  EXPECT_EQ(QTMLPictToQTMLPictData(nullptr, nullptr), paramErr);
}

// ---- handles across the line ----

TEST_F(Pictures, HandleCopies) {
  using Copy = OSErr (*)(Handle, Handle*);
  for (Copy copy : {CopyASIHandleToQTMLHandle, CopyQTMLHandleToASIHandle}) {
    fA = Make(Pattern(40));
    ASSERT_EQ(copy(fA, &fB), noErr);  // made
    EXPECT_EQ(Contents(fB), Pattern(40));
    Handle made = fB;
    ASSERT_EQ(copy(nullptr, &fB), noErr);  // a null source empties the target
    EXPECT_EQ(fB, made);
    EXPECT_EQ(GetHandleSize(fB), 0);
    DisposeHandle(fA);
    fA = Make(Pattern(7));
    ASSERT_EQ(copy(fA, &fB), noErr);  // resized
    EXPECT_EQ(fB, made);
    EXPECT_EQ(Contents(fB), Pattern(7));
    EXPECT_EQ(copy(fA, nullptr), paramErr);
    DisposeHandle(fA);
    DisposeHandle(fB);
    fA = fB = nullptr;
  }
}

// ---- running out of memory ----

// Each operation is run with the next allocation failing: it answers memFullErr, the source is
// whole, the target is as it was (still null, or its old bytes) and nothing leaks.
TEST_F(Pictures, MemoryFailures) {
  struct Case {
    const char* name;
    long sourceSize;
    long targetSize;  // -1: the variable is null
    std::function<OSErr(Handle, Handle*)> run;
    bool targetCleared;  // the PICT data functions dispose of the old target first
  };
  auto pic = [](Handle* h) { return reinterpret_cast<PicHandle*>(h); };
  const Case cases[] = {
      {"AddPictTrailer", 100, -1, [](Handle s, Handle*) { return AddPictTrailer((PicHandle)s); }, false},
      {"QTMLPictToASIPict new", 100, -1,
       [&](Handle s, Handle* t) { return QTMLPictToASIPict((PicHandle)s, pic(t)); }, false},
      {"QTMLPictToASIPict grow", 100, 4,
       [&](Handle s, Handle* t) { return QTMLPictToASIPict((PicHandle)s, pic(t)); }, false},
      {"QTMLPictToASIPict short", 5, 4,
       [&](Handle s, Handle* t) { return QTMLPictToASIPict((PicHandle)s, pic(t)); }, false},
      {"ASIPictToQTMLPict new", 100, -1,
       [&](Handle s, Handle* t) { return ASIPictToQTMLPict((PicHandle)s, pic(t)); }, false},
      {"ASIPictToQTMLPict grow", 100, 4,
       [&](Handle s, Handle* t) { return ASIPictToQTMLPict((PicHandle)s, pic(t)); }, false},
      {"ASIPictToQTMLPict empty", 3, 4,
       [&](Handle s, Handle* t) { return ASIPictToQTMLPict((PicHandle)s, pic(t)); }, false},
      {"SetEmptyPict", 0, 4, [&](Handle, Handle* t) { return SetEmptyPict(pic(t)); }, false},
      {"SetEmptyQTMLPict", 0, -1, [&](Handle, Handle* t) { return SetEmptyQTMLPict(pic(t)); }, false},
      {"CopyASIHandleToQTMLHandle", 100, 4, CopyASIHandleToQTMLHandle, false},
      {"CopyQTMLHandleToASIHandle", 100, -1, CopyQTMLHandleToASIHandle, false},
      {"QTMLPictToQTMLPictData", 100, 4,
       [](Handle s, Handle* t) { return QTMLPictToQTMLPictData((PicHandle)s, t); }, true},
      {"ASIPictToQTMLPictData", 100, 4,
       [](Handle s, Handle* t) { return ASIPictToQTMLPictData((PicHandle)s, t); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fA = Make(Pattern(c.sourceSize));
    fB = MakeSized(c.targetSize);
    Handle oldTarget = fB;
    const Bytes oldBytes = Contents(fB);
    TLMem_FailAllocation(1);
    EXPECT_EQ(c.run(fA, &fB), memFullErr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(Contents(fA), Pattern(c.sourceSize));
    if (c.targetCleared) {
      EXPECT_EQ(fB, nullptr);
    } else {
      EXPECT_EQ(fB, oldTarget);
      EXPECT_EQ(Contents(fB), oldBytes);
    }
    DisposeHandle(fA);
    if (fB) DisposeHandle(fB);
    fA = fB = nullptr;
    EXPECT_EQ(TLMem_LiveHandles(), fLiveBefore);
  }
  // In place: the picture keeps its bytes when it cannot grow.
  fA = Make(Pattern(12));
  TLMem_FailAllocation(1);
  EXPECT_EQ(QTMLPictToASIPict(PicA(), &PicA()), memFullErr);
  EXPECT_EQ(Contents(fA), Pattern(12));
}

// ---- small helpers ----

TEST(BridgeHelpers, InvertBuffer) {
  // Every length from 0 to 11 at an odd address: the bytes given are inverted, no others.
  for (long length = 0; length <= 11; length++) {
    SCOPED_TRACE(length);
    Bytes buffer = Pattern(16);
    invertBuffer(buffer.data() + 1, length);
    for (long i = 0; i < 16; i++) {
      UInt8 original = Pattern(16)[i];
      bool inside = i >= 1 && i < 1 + length;
      EXPECT_EQ(buffer[i], inside ? static_cast<UInt8>(~original) : original) << "byte " << i;
    }
  }
  invertBuffer(nullptr, 4);  // ignored
}

TEST(BridgeHelpers, SameQTMLFile) {
  auto theSpec = [](short vRefNum, long parID, const char* name) {
    FSSpec s = {};
    s.vRefNum = vRefNum;
    s.parID = parID;
    s.name[0] = static_cast<UInt8>(strlen(name));
    memcpy(s.name + 1, name, s.name[0]);
    return s;
  };
  const FSSpec base = theSpec(-1, 20, "Clip.mov");
  struct Case {
    const char* what;
    FSSpec other;
    Boolean same;
  };
  const Case cases[] = {
      {"identical", theSpec(-1, 20, "Clip.mov"), true},
      {"case differs", theSpec(-1, 20, "cLIP.MOV"), true},
      {"diacritical mark differs", theSpec(-1, 20, "Cl\x92p.mov"), false},  // MacRoman i-acute
      {"other name", theSpec(-1, 20, "Clip.mp4"), false},
      {"other folder", theSpec(-1, 21, "Clip.mov"), false},
      {"other volume", theSpec(-2, 20, "Clip.mov"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameQTMLFile(&base, &c.other), c.same) << c.what;
    EXPECT_EQ(SameQTMLFile(&c.other, &base), c.same) << c.what;
  }
  EXPECT_FALSE(SameQTMLFile(&base, nullptr));
  EXPECT_FALSE(SameQTMLFile(nullptr, &base));
}

}  // namespace
