// The handle-backed dynamic array: 1-based indices, clamped insertion, lock depth, memory errors.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "DynArray.h"
#include "MacMemory.h"
#include "MacOSTesting.h"

namespace {

// The short normally follows a padding byte, so the array has to be given sizeof(Item) and not the
// sum of the two members.
struct Item {
  char tag;
  short value;
};

// Goes through GetNthItem for 1 to GetCount, so comparing contents also checks that each index in
// that range can be read. The array must hold items of sizeof(long), because each one is copied
// into a long.
std::vector<long> Longs(CDynArray& array) {
  std::vector<long> values;
  for (long i = 1; i <= array.GetCount(); i++) {
    long v = 0;
    EXPECT_EQ(array.GetNthItem(i, &v), noErr);
    values.push_back(v);
  }
  return values;
}

// The caller owns the returned array; the tests put it in a unique_ptr. A failed append is
// reported but does not stop the filling.
CDynArray* Filled(std::initializer_list<long> values) {
  CDynArray* array = new CDynArray(sizeof(long));
  for (long v : values) EXPECT_EQ(array->AppendItem(&v), noErr);
  return array;
}

}  // namespace

TEST(DynArray, IndicesOutsideOneToCountAreRefused) {
  std::unique_ptr<CDynArray> array(Filled({10, 20, 30}));
  // With three items, 0 is just below the valid range and 4 just above it; -1 and 100 lie further
  // out.
  for (long n : {-1L, 0L, 4L, 100L}) {
    // 77 is in none of the items, so finding it unchanged shows that a refused read leaves the
    // caller's buffer alone.
    long v = 77;
    EXPECT_EQ(array->GetNthItem(n, &v), kDynArrayIndexErr) << n;
    EXPECT_EQ(v, 77) << n;
    EXPECT_EQ(array->SetNthItem(n, &v), kDynArrayIndexErr) << n;
    EXPECT_EQ(array->RemoveItem(n), kDynArrayIndexErr) << n;
    EXPECT_EQ(array->GetItemPtr(n), nullptr) << n;
  }
  EXPECT_EQ(Longs(*array), (std::vector<long>{10, 20, 30}));
  long v = 99;
  EXPECT_EQ(array->SetNthItem(2, &v), noErr);
  EXPECT_EQ(*(long*)array->GetItemPtr(2), 99);
  EXPECT_EQ(*(long*)array->GetItemPtr(1), 10);

  CDynArray empty(4);
  EXPECT_EQ(empty.GetNthItem(1, &v), kDynArrayIndexErr);
  EXPECT_EQ(empty.GetItemPtr(1), nullptr);
}

TEST(DynArray, InsertClampsThePositionAndWritesItBack) {
  // With three items the valid positions run from 1 to 4, where 4 means after the last item. So -5
  // and 0 become 1, and 40 becomes 4.
  struct Case {
    long position;
    long writtenBack;
    std::vector<long> after;
  } cases[] = {
      {-5, 1, {9, 1, 2, 3}}, {0, 1, {9, 1, 2, 3}}, {1, 1, {9, 1, 2, 3}}, {2, 2, {1, 9, 2, 3}},
      {3, 3, {1, 2, 9, 3}},  {4, 4, {1, 2, 3, 9}}, {40, 4, {1, 2, 3, 9}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CDynArray> array(Filled({1, 2, 3}));
    // InsertItem takes the position by address and overwrites it with the clamped one, so it needs
    // a variable of its own; the case is const.
    long position = c.position;
    long item = 9;
    EXPECT_EQ(array->InsertItem(&position, &item), noErr) << c.position;
    EXPECT_EQ(position, c.writtenBack) << c.position;
    EXPECT_EQ(Longs(*array), c.after) << c.position;
  }
}

TEST(DynArray, RemoveMovesLaterItemsDownAndTheLastLeavesItEmpty) {
  std::unique_ptr<CDynArray> array(Filled({1, 2, 3, 4}));
  EXPECT_EQ(array->RemoveItem(2), noErr);
  EXPECT_EQ(Longs(*array), (std::vector<long>{1, 3, 4}));
  // Only three items are left here, so 3 is the last index: 1, 3, 4 becomes 1, 3, and removing
  // index 1 then leaves 3.
  EXPECT_EQ(array->RemoveItem(3), noErr);
  EXPECT_EQ(array->RemoveItem(1), noErr);
  EXPECT_EQ(Longs(*array), (std::vector<long>{3}));
  EXPECT_EQ(array->RemoveItem(1), noErr);
  EXPECT_EQ(array->GetCount(), 0);
  EXPECT_EQ(array->GetItemPtr(1), nullptr);
  long v = 5;
  EXPECT_EQ(array->AppendItem(&v), noErr);  // the empty handle is reused
  EXPECT_EQ(Longs(*array), (std::vector<long>{5}));
  EXPECT_EQ(array->DeleteAll(), noErr);
  EXPECT_EQ(array->GetCount(), 0);
}

TEST(DynArray, ItemsOfAnySizeKeepTheirBytes) {
  CDynArray array(sizeof(Item));
  for (short i = 1; i <= 5; i++) {
    Item item = {(char)('a' + i), (short)(i * 100)};
    ASSERT_EQ(array.AppendItem(&item), noErr);
  }
  // Position 0 is clamped to 1, which puts the new item first and moves the other five up by one.
  // Index 2 then holds the item made with i = 1, that is 'b' and 100, hence the n - 1 in the
  // checks below.
  long front = 0;
  Item first = {'z', -1};
  ASSERT_EQ(array.InsertItem(&front, &first), noErr);
  Item got;
  for (long n = 1; n <= 6; n++) {
    ASSERT_EQ(array.GetNthItem(n, &got), noErr);
    EXPECT_EQ(got.tag, n == 1 ? 'z' : (char)('a' + n - 1));
    EXPECT_EQ(got.value, n == 1 ? -1 : (short)((n - 1) * 100));
  }
  CDynArray negative(-8);  // a negative item size counts as 0
  EXPECT_EQ(negative.GetItemSize(), 0);
  // An item without bytes is still counted.
  EXPECT_EQ(negative.AppendItem(&got), noErr);
  EXPECT_EQ(negative.GetCount(), 1);
}

TEST(DynArray, SetSizeGrowsAndShrinksOnlyForNewCounts) {
  CDynArray array(4);
  // A negative count is answered with noErr and changes nothing.
  EXPECT_EQ(array.SetSize(-1), noErr);
  EXPECT_EQ(array.GetCount(), 0);
  EXPECT_EQ(array.SetSize(3), noErr);
  EXPECT_EQ(array.GetCount(), 3);
  // Item 1 starts at the beginning of the block, which is what RecoverHandle needs to find the
  // handle. Three items of 4 bytes make 12; after shrinking to one item the handle itself is down
  // to 4.
  EXPECT_EQ(GetHandleSize(RecoverHandle((Ptr)array.GetItemPtr(1))), 12);
  EXPECT_EQ(array.SetSize(1), noErr);
  EXPECT_EQ(GetHandleSize(RecoverHandle((Ptr)array.GetItemPtr(1))), 4);
}

TEST(DynArray, FailedGrowthLeavesTheArrayWhole) {
  // Taken before the inner scope opens, so that both arrays are destroyed by the time the count is
  // compared.
  const long live = TLMem_LiveHandles();
  {
    CDynArray first(4);
    long v = 1;
    TLMem_FailAllocation(1);  // the very first item cannot get a handle
    EXPECT_EQ(first.AppendItem(&v), memFullErr);
    EXPECT_EQ(first.GetCount(), 0);

    std::unique_ptr<CDynArray> array(Filled({1, 2, 3}));
    // A position in the middle would reveal items that had been moved before the growth failed.
    long position = 2;
    v = 9;
    // The failure is armed again ahead of each call that has to grow the handle, so that
    // insertion, appending and resizing each meet one.
    TLMem_FailAllocation(1);
    EXPECT_EQ(array->InsertItem(&position, &v), memFullErr);
    TLMem_FailAllocation(1);
    EXPECT_EQ(array->AppendItem(&v), memFullErr);
    TLMem_FailAllocation(1);
    EXPECT_EQ(array->SetSize(10), memFullErr);
    // Disarmed before the contents are read back.
    TLMem_FailAllocation(0);
    EXPECT_EQ(array->GetCount(), 3);
    EXPECT_EQ(Longs(*array), (std::vector<long>{1, 2, 3}));
  }
  EXPECT_EQ(TLMem_LiveHandles(), live);  // the destructor disposes of the handle
}

TEST(DynArray, TheHandleStaysLockedWhileTheDepthIsAboveZero) {
  CDynArray array(4);
  array.Lock();  // before the handle exists: it is locked when made
  long v = 1;
  ASSERT_EQ(array.AppendItem(&v), noErr);
  // The handle is fetched once and watched from outside the array; nothing is added later that
  // would need another one.
  Handle h = RecoverHandle((Ptr)array.GetItemPtr(1));
  ASSERT_NE(h, nullptr);
  auto locked = [&] { return (HGetState(h) & kHandleLockedMask) != 0; };
  EXPECT_TRUE(locked());
  // The depth goes from 1 to 2 and back to 1, so the handle has to stay locked.
  array.Lock();
  array.Unlock();
  EXPECT_TRUE(locked());  // still one user
  EXPECT_EQ(array.GetNthItem(1, &v), noErr);
  EXPECT_TRUE(locked());  // the copy's own lock does not end the user's
  array.Unlock();
  EXPECT_FALSE(locked());
  array.Unlock();  // unbalanced: no effect
  // Had the extra Unlock taken the depth below zero, this Lock would only bring it back to zero
  // and the handle would stay unlocked.
  array.Lock();
  EXPECT_TRUE(locked());
  array.Unlock();
}
