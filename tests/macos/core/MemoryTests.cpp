// Memory Manager: relocatable blocks, state bits, errors, failure injection and Munger.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "MacMemory.h"
#include "MacOSTesting.h"

namespace {

// Every test starts with no injected failure and must leave no handle or pointer behind.
class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Injection is switched off before the counts are read. They serve as a baseline, so blocks
    // that already existed are not taken for leaks of this test.
    TLMem_FailAllocation(0);
    fHandles = TLMem_LiveHandles();
    fPtrs = TLMem_LivePtrs();
  }
  // Runs even when an ASSERT left the test early, so an injected failure cannot spill over into
  // the next test. Equality also catches a count that dropped below the baseline.
  void TearDown() override {
    TLMem_FailAllocation(0);
    EXPECT_EQ(TLMem_LiveHandles(), fHandles) << "handles leaked";
    EXPECT_EQ(TLMem_LivePtrs(), fPtrs) << "pointers leaked";
  }
  // The caller owns the result and must dispose of it. An empty string gives a zero-size handle
  // with nothing copied, and a failed allocation gives null.
  static Handle Make(const std::string& bytes) {
    Handle h = NewHandle(static_cast<Size>(bytes.size()));
    if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
    return h;
  }
  // Reads through the master pointer and takes the length from the handle, so embedded zero bytes
  // are kept. The handle must be live.
  static std::string Bytes(Handle h) { return std::string(*h, static_cast<size_t>(GetHandleSize(h))); }
  // A count of zero passes without reading anything. The cast matters where char is signed: 0xA5
  // would read as -91 and never equal 165.
  static bool AllBytesAre(const char* p, long n, unsigned char value) {
    for (long i = 0; i < n; ++i)
      if (static_cast<unsigned char>(p[i]) != value) return false;
    return true;
  }
  long fHandles = 0;
  long fPtrs = 0;
};

TEST_F(MemoryTest, NewBlocksHaveTheirSizeAndFill) {
  for (Size size : {0L, 1L, 7L, 4096L}) {
    SCOPED_TRACE(size);
    Handle h = NewHandle(size);
    Handle hc = NewHandleClear(size);
    Ptr p = NewPtr(size);
    Ptr pc = NewPtrClear(size);
    // Stops here on a failed allocation, since the checks below dereference the handles.
    ASSERT_TRUE(h && hc && p && pc);
    EXPECT_EQ(MemError(), noErr);
    EXPECT_NE(*h, nullptr);  // a zero-size handle still has a block
    EXPECT_EQ(GetHandleSize(h), size);
    EXPECT_EQ(GetPtrSize(p), size);
    // The plain calls fill new blocks with 0xA5 and only the Clear variants zero them, so code
    // that relies on unset memory being zero shows itself.
    EXPECT_TRUE(AllBytesAre(*h, size, 0xA5));
    EXPECT_TRUE(AllBytesAre(p, size, 0xA5));
    EXPECT_TRUE(AllBytesAre(*hc, size, 0));
    EXPECT_TRUE(AllBytesAre(pc, size, 0));
    // The block address leads back to its handle, which works even for size zero because such a
    // handle still has a block.
    EXPECT_EQ(RecoverHandle(*h), h);
    DisposeHandle(h);
    DisposeHandle(hc);
    DisposePtr(p);
    DisposePtr(pc);
  }
  // A negative size is reported as lack of memory, not as a bad parameter.
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(NewPtr(-1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
}

TEST_F(MemoryTest, ResizingMovesUnlockedBlocksAndKeepsLockedOnes) {
  struct Case {
    bool locked;
    Size shrinkTo;  // applied first, -1 for none
    Size growTo;
    OSErr err;
    bool moves;
  };
  // Each block starts with 10 bytes. The fourth row shrinks to 4 and grows back to exactly 10,
  // which a locked block can do without moving; the fifth asks for 11 and must fail with size and
  // address unchanged.
  const Case cases[] = {
      {false, -1, 20, noErr, true},        // growth always moves an unlocked block
      {false, 4, 8, noErr, true},          // even back within its first size
      {false, 4, -1, noErr, false},        // shrinking stays in place
      {true, 4, 10, noErr, false},         // a locked block grows in place inside its bytes
      {true, -1, 11, memLockedErr, false}, // but not past them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.locked << " " << c.shrinkTo << " " << c.growTo);
    Handle h = Make("0123456789");
    if (c.locked) HLock(h);
    Ptr before = *h;
    Size size = 10;
    if (c.shrinkTo >= 0) {
      SetHandleSize(h, c.shrinkTo);
      ASSERT_EQ(MemError(), noErr);
      // Shrinking never moves the block, locked or not, so the address must hold before any growth
      // is tried.
      EXPECT_EQ(*h, before);
      size = c.shrinkTo;
    }
    if (c.growTo >= 0) {
      SetHandleSize(h, c.growTo);
      EXPECT_EQ(MemError(), c.err);
      if (c.err == noErr) {
        // Bytes gained by growth carry the fill, not their former contents: after 10 to 4 to 8,
        // bytes 4 to 7 are 0xA5 although they once held "4567".
        EXPECT_TRUE(AllBytesAre(*h + size, c.growTo - size, 0xA5));
        size = c.growTo;
      }
    }
    EXPECT_EQ(GetHandleSize(h), size);
    // The old address may belong to a freed block by now, so it is only compared and never read.
    EXPECT_EQ(*h != before, c.moves);
    // Four bytes is the smallest size used in the table, so this prefix must survive in every row.
    EXPECT_EQ(Bytes(h).substr(0, 4), "0123");
    EXPECT_EQ(RecoverHandle(*h), h);
    DisposeHandle(h);
  }
}

TEST_F(MemoryTest, StateBitsRoundTrip) {
  Handle h = NewHandle(4);
  // The lock, purge and resource bits are 0x80, 0x40 and 0x20. HGetState returns a signed byte, so
  // 0x80 would compare as -128 without the cast to UInt8.
  for (int flags : {0x00, 0x80, 0x40, 0x20, 0xE0}) {
    HSetState(h, static_cast<SInt8>(flags));
    EXPECT_EQ(static_cast<UInt8>(HGetState(h)), flags);
  }
  HSetState(h, static_cast<SInt8>(0x1F));  // bits the Memory Manager does not keep
  EXPECT_EQ(HGetState(h), 0);
  HLock(h);
  HPurge(h);
  EXPECT_EQ(static_cast<UInt8>(HGetState(h)), kHandleLockedMask | kHandlePurgeableMask);
  HUnlock(h);
  HNoPurge(h);
  EXPECT_EQ(HGetState(h), 0);
  HSetRBit(h);
  EXPECT_EQ(HGetState(h), kHandleIsResourceMask);
  HClrRBit(h);
  EXPECT_EQ(HGetState(h), 0);
  // HLockHi leaves the same lock bit as HLock, and a block locked this way can no longer be moved
  // by MoveHHi.
  HLockHi(h);
  EXPECT_EQ(static_cast<UInt8>(HGetState(h)), kHandleLockedMask);
  MoveHHi(h);
  EXPECT_EQ(MemError(), memLockedErr);
  DisposeHandle(h);
}

TEST_F(MemoryTest, BadHandlesAreReportedNotTouched) {
  Handle disposed = NewHandle(4);
  DisposeHandle(disposed);
  // The disposed row below holds only while this new handle does not get the address just
  // released; otherwise the stale value would name a live handle again.
  Handle empty = NewEmptyHandle();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(*empty, nullptr);
  // Two error columns are needed because an emptied handle is still valid. Calls that need its
  // bytes report nilHandleErr, while calls that only touch its state bits succeed.
  struct Case {
    Handle h;
    OSErr sizeErr;  // GetHandleSize / SetHandleSize / HandToHand
    OSErr lockErr;  // HLock / HGetState / DisposeHandle-like calls that need no block
  };
  const Case cases[] = {
      {nullptr, nilHandleErr, nilHandleErr},
      {disposed, memWZErr, memWZErr},
      {empty, nilHandleErr, noErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<const void*>(c.h));
    EXPECT_EQ(GetHandleSize(c.h), 0);
    EXPECT_EQ(MemError(), c.sizeErr);
    SetHandleSize(c.h, 8);
    EXPECT_EQ(MemError(), c.sizeErr);
    // HandToHand overwrites its argument on success, so it gets a copy of the variable, which must
    // come back unchanged on failure.
    Handle copy = c.h;
    EXPECT_EQ(HandToHand(&copy), c.sizeErr);
    EXPECT_EQ(copy, c.h);
    EXPECT_EQ(PtrAndHand("x", c.h, 1), c.sizeErr);
    // Munger has no error column: it returns -1 for a null, a disposed and an emptied handle
    // alike.
    EXPECT_EQ(Munger(c.h, 0, nullptr, 0, "x", 1), -1);
    HLock(c.h);
    EXPECT_EQ(MemError(), c.lockErr);
    HUnlock(c.h);
    EXPECT_EQ(MemError(), c.lockErr);
    HGetState(c.h);
    EXPECT_EQ(MemError(), c.lockErr);
  }
  // Disposing twice is reported through MemError and must not disturb the live handles.
  DisposeHandle(disposed);
  EXPECT_EQ(MemError(), memWZErr);
  DisposeHandle(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
  DisposePtr(nullptr);
  EXPECT_EQ(MemError(), nilHandleErr);
  EXPECT_FALSE(TLMem_IsHandle(disposed));
  EXPECT_TRUE(TLMem_IsHandle(empty));
  DisposeHandle(empty);
}

TEST_F(MemoryTest, EmptyReallocateAndPurge) {
  Handle h = Make("abc");
  // While the lock is on, neither emptying nor reallocating is allowed, and both report memPurErr.
  HLock(h);
  EmptyHandle(h);
  EXPECT_EQ(MemError(), memPurErr);
  ReallocateHandle(h, 2);
  EXPECT_EQ(MemError(), memPurErr);
  HUnlock(h);
  EmptyHandle(h);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(*h, nullptr);
  // Emptying frees the block but keeps the handle itself valid, so ReallocateHandle can give it a
  // fresh block. The old text does not return: the new bytes hold only the fill.
  EXPECT_TRUE(TLMem_IsHandle(h));
  ReallocateHandle(h, 5);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetHandleSize(h), 5);
  EXPECT_TRUE(AllBytesAre(*h, 5, 0xA5));

  Handle locked = Make("keep");
  // Both handles are purgeable but only one is locked, so the purges below show that the lock wins
  // over the purge bit.
  HPurge(h);
  HPurge(locked);
  HLock(locked);
  PurgeMem(100);  // there is room: nothing is purged
  EXPECT_EQ(MemError(), noErr);
  EXPECT_NE(*h, nullptr);
  TLMem_FailAllAllocations(true);  // no room: purgeable unlocked blocks go
  PurgeMem(100);
  // Purging h does not help while every allocation is made to fail, so the request still ends in
  // memFullErr.
  EXPECT_EQ(MemError(), memFullErr);
  // A zero count also ends the mode in which every allocation fails.
  TLMem_FailAllocation(0);
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(Bytes(locked), "keep");
  ReallocateHandle(h, 1);
  HPurge(h);
  // The return value counts the blocks purged. The locked handle is purgeable too but is skipped,
  // which leaves one.
  EXPECT_EQ(TLMem_PurgeAll(), 1);
  EXPECT_EQ(*h, nullptr);
  DisposeHandle(h);
  DisposeHandle(locked);
}

TEST_F(MemoryTest, InjectedFailuresLeaveEverythingAsItWas) {
  Handle h = Make("0123456789");
  Ptr before = *h;
  // Taken after h exists and before the injected failures, so it must match again once the
  // short-lived handles are gone.
  const long liveBefore = TLMem_LiveHandles();

  // The setting counts down from this call: with 2, the next allocation succeeds and the one after
  // it fails. One NewHandle counts as a single allocation.
  TLMem_FailAllocation(2);
  Handle first = NewHandle(1);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(NewHandle(1), nullptr);  // the second allocation from the setting fails
  EXPECT_EQ(MemError(), memFullErr);
  Handle third = NewHandle(1);       // the setting fires once
  EXPECT_NE(third, nullptr);
  DisposeHandle(first);
  DisposeHandle(third);

  // Every call that creates or grows a block fails without touching the handle.
  TLMem_FailAllAllocations(true);
  SetHandleSize(h, 100);
  EXPECT_EQ(MemError(), memFullErr);
  EXPECT_EQ(PtrAndHand("xy", h, 2), memFullErr);
  EXPECT_EQ(HandAndHand(h, h), memFullErr);
  // 13 bytes do not fit in the 10 that h holds, so this must allocate. A shorter source might need
  // no new block and would not test the failure.
  EXPECT_EQ(PtrToXHand("0123456789abc", h, 13), memFullErr);
  // Only the sign is checked: a negative result means that nothing was replaced.
  EXPECT_LT(Munger(h, 0, "0", 1, "long replacement", 16), 0);
  Handle copy = h;
  EXPECT_EQ(HandToHand(&copy), memFullErr);
  EXPECT_EQ(copy, h);
  Handle out = nullptr;
  EXPECT_EQ(PtrToHand("ab", &out, 2), memFullErr);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(NewEmptyHandle(), nullptr);
  EXPECT_EQ(NewPtr(4), nullptr);
  // The same address, the same bytes and the same live count together show that no failed call
  // moved, changed or leaked a block.
  EXPECT_EQ(*h, before);
  EXPECT_EQ(Bytes(h), "0123456789");
  EXPECT_EQ(TLMem_LiveHandles(), liveBefore);
  SetHandleSize(h, 3);  // shrinking is no allocation
  EXPECT_EQ(MemError(), noErr);
  TLMem_FailAllocation(0);
  // Grows from 3 to 4 to show that growth works again once the injection is off.
  SetHandleSize(h, 4);
  EXPECT_EQ(MemError(), noErr);
  DisposeHandle(h);
}

TEST_F(MemoryTest, CopiesAndAppends) {
  Handle a = Make("abc");
  // HandToHand replaces the handle in this variable with a new one, so a must be kept separately
  // and both disposed of.
  Handle copy = a;
  ASSERT_EQ(HandToHand(&copy), noErr);
  EXPECT_NE(copy, a);
  EXPECT_EQ(Bytes(copy), "abc");

  // Source and target are one block, and growing it moves it. The source must therefore still be
  // found after the move, or freed bytes would be copied.
  EXPECT_EQ(HandAndHand(a, a), noErr);  // appending a handle to itself
  EXPECT_EQ(Bytes(a), "abcabc");
  // The pointer is computed before the call and goes stale during it. Two bytes from offset 1 of
  // "abcabc" are "bc", which gives "abcabcbc".
  EXPECT_EQ(PtrAndHand(*a + 1, a, 2), noErr);  // source inside the block that moves
  EXPECT_EQ(Bytes(a), "abcabcbc");
  // PtrToXHand replaces the contents instead of appending. The three bytes from offset 2 of
  // "abcabcbc" are "cab", and here source and target share a block.
  EXPECT_EQ(PtrToXHand(*a + 2, a, 3), noErr);
  EXPECT_EQ(Bytes(a), "cab");
  EXPECT_EQ(PtrToXHand("longer text", copy, 11), noErr);
  EXPECT_EQ(Bytes(copy), "longer text");

  Handle made = nullptr;
  EXPECT_EQ(PtrToHand("xyz", &made, 3), noErr);
  EXPECT_EQ(Bytes(made), "xyz");
  // A negative length is refused and made must keep the handle from the call above, because it is
  // disposed of below.
  EXPECT_EQ(PtrToHand("xyz", &made, -1), paramErr);
  DisposeHandle(a);
  DisposeHandle(copy);
  DisposeHandle(made);
}

TEST_F(MemoryTest, MungerCases) {
  struct Case {
    const char* text;
    long offset;
    const char* ptr1;
    long len1;
    const char* ptr2;
    long len2;
    long result;
    const char* after;
  };
  // A successful replacement returns the offset just after the new text, a pure search the offset
  // of the match, and a failure -1. In the first row "world" is found at 6 and five bytes go in,
  // so the result is 11.
  const Case cases[] = {
      {"hello world", 0, "world", 5, "there", 5, 11, "hello there"},    // search and replace
      {"abcabc", 1, "abc", 3, "X", 1, 4, "abcX"},                       // search starts at offset
      {"hello", 0, "zz", 2, "X", 1, -1, "hello"},                       // not found: unchanged
      {"hello", 0, "ll", 2, nullptr, 0, 2, "hello"},                    // ptr2 null: only find
      {"hello", 0, "l", 1, "", 0, 2, "helo"},                           // len2 0: delete
      {"hello", 1, nullptr, 3, "EY", 2, 3, "hEYo"},                     // ptr1 null: no search
      {"hello", 2, nullptr, 0, "--", 2, 4, "he--llo"},                  // len1 0: insert
      {"hello", 0, "h", 0, "<", 1, 1, "<hello"},                        // len1 0 ignores ptr1
      {"hello", 2, nullptr, -1, "!", 1, 3, "he!"},                      // len1 < 0: to the end
      {"hello", 3, nullptr, 10, "P", 1, 4, "helP"},                     // target clipped at end
      {"hello", 5, nullptr, 0, " you", 4, 9, "hello you"},              // append at the end
      {"hello", 6, nullptr, 0, "x", 1, -1, "hello"},                    // offset past the end
      {"", 0, nullptr, 0, "new", 3, 3, "new"},                          // empty handle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " @" << c.offset);
    Handle h = Make(c.text);
    EXPECT_EQ(Munger(h, c.offset, c.ptr1, c.len1, c.ptr2, c.len2), c.result);
    EXPECT_EQ(Bytes(h), c.after);
    DisposeHandle(h);
  }
  // The replacement may come from the handle itself.
  Handle h = Make("abcdef");
  // The source "def" sits at offset 3 of the block that grows from 6 to 9 bytes, so it must be
  // preserved across the move. Inserting it at offset 0 returns 3.
  EXPECT_EQ(Munger(h, 0, nullptr, 0, *h + 3, 3), 3);
  EXPECT_EQ(Bytes(h), "defabcdef");
  DisposeHandle(h);
}

TEST_F(MemoryTest, PointersAndStatus) {
  Ptr p = NewPtr(8);
  SetPtrSize(p, 4);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(GetPtrSize(p), 4);
  // Even the return to the first 8 bytes is refused after the shrink to 4, whereas a locked handle
  // may grow back inside its original bytes.
  SetPtrSize(p, 8);  // a pointer never moves, so it cannot grow past its bytes
  EXPECT_EQ(MemError(), memFullErr);
  // The address of a local variable stands for a pointer that never came from NewPtr.
  Ptr notOurs = reinterpret_cast<Ptr>(&p);
  EXPECT_EQ(GetPtrSize(notOurs), 0);
  EXPECT_EQ(MemError(), memWZErr);
  // The block of a plain pointer is not one that any handle owns.
  EXPECT_EQ(RecoverHandle(p), nullptr);
  EXPECT_EQ(MemError(), memWZErr);
  DisposePtr(p);

  EXPECT_GT(FreeMem(), 1024 * 1024);
  EXPECT_GT(MaxBlock(), 1024 * 1024);
  TLMem_SetStackSpace(12345);
  EXPECT_EQ(StackSpace(), 12345);
  // An installed patch takes precedence over the set value but leaves it intact, so the unpatched
  // call still gives 12345. The lambda captures nothing and so converts to a plain function
  // pointer.
  TLMem_SetStackSpacePatch([]() -> long { return 7; });
  EXPECT_EQ(StackSpace(), 7);
  EXPECT_EQ(TLMem_UnpatchedStackSpace(), 12345);
  TLMem_SetStackSpacePatch(nullptr);
  EXPECT_EQ(StackSpace(), 12345);
  // The stack figure outlives the test and the fixture does not reset it, so later tests get this
  // value.
  TLMem_SetStackSpace(512 * 1024);
}

#if defined(__SANITIZE_ADDRESS__)
// A pointer kept across a growth points at a freed block: the sanitizer must catch its use.
TEST(MemoryDeathTest, StalePointerAfterGrowthIsCaught) {
  // This style runs the test binary again for the child process instead of continuing from a bare
  // fork, which is more reliable when threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The body runs in a child process, so the handle left undisposed goes with it. Growing from 8
  // to 64 bytes frees the old block, and the volatile variable keeps the otherwise unused read
  // from being optimised away. The child's error output must contain the text given last.
  EXPECT_DEATH(
      {
        Handle h = NewHandle(8);
        Ptr stale = *h;
        SetHandleSize(h, 64);
        volatile char c = stale[0];
        (void)c;
      },
      "use-after-free");
}
#endif

}  // namespace
