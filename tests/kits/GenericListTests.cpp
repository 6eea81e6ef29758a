// The generic list kit: order, membership, copies, queues and removal while iterating.
#include <gtest/gtest.h>

#include <vector>

#include "GenericList.h"

namespace {

int gItems[6];

std::vector<void*> Items(const generic_list* list) {
  std::vector<void*> out;
  for (long i = 0; i < GenericListCount(list); ++i) out.push_back(GenericListItem(list, i));
  return out;
}

TEST(GenericList, OrderMembershipAndCopies) {
  generic_list* list = GenericListCreate();
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(GenericListAdd(list, &gItems[i]), noErr);
  EXPECT_EQ(GenericListCount(list), 4);
  EXPECT_TRUE(GenericListContains(list, &gItems[2]));
  EXPECT_FALSE(GenericListContains(list, &gItems[5]));
  EXPECT_EQ(GenericListItem(list, -1), nullptr);
  EXPECT_EQ(GenericListItem(list, 4), nullptr);

  generic_list* copy = GenericListCopy(list);
  EXPECT_TRUE(GenericListRemove(list, &gItems[1]));
  EXPECT_FALSE(GenericListRemove(list, &gItems[1]));
  EXPECT_EQ(Items(list), (std::vector<void*>{&gItems[0], &gItems[2], &gItems[3]}));
  EXPECT_EQ(GenericListCount(copy), 4);  // the copy is independent

  auto isThird = [](const void* item, const void*) -> Boolean { return item == &gItems[3]; };
  EXPECT_EQ(GenericListFind(list, isThird, nullptr), &gItems[3]);
  EXPECT_EQ(GenericListTakeFirst(list), &gItems[0]);  // queue order
  EXPECT_EQ(GenericListTakeFirst(list), &gItems[2]);
  GenericListRemoveAll(copy);
  EXPECT_EQ(GenericListCount(copy), 0);
  EXPECT_EQ(GenericListTakeFirst(copy), nullptr);
  GenericListDestroy(list);
  GenericListDestroy(copy);

  // A null list is empty and ignores changes.
  EXPECT_EQ(GenericListCount(nullptr), 0);
  EXPECT_EQ(GenericListAdd(nullptr, &gItems[0]), paramErr);
  EXPECT_FALSE(GenericListContains(nullptr, &gItems[0]));
  EXPECT_EQ(GenericListCopy(nullptr), nullptr);
  GenericListDestroy(nullptr);
}

// Callbacks may remove any item, themselves included; removed items are not visited and items
// added meanwhile are not visited either.
TEST(GenericList, RemovalWhileIterating) {
  struct Walk {
    generic_list* list;
    std::vector<void*> visited;
  };
  generic_list* list = GenericListCreate();
  for (int i = 0; i < 5; ++i) GenericListAdd(list, &gItems[i]);
  Walk walk{list, {}};
  GenericListForEach(
      list,
      [](void* item, void* refCon) {
        Walk* w = static_cast<Walk*>(refCon);
        w->visited.push_back(item);
        GenericListRemove(w->list, item);                      // itself
        if (item == &gItems[1]) GenericListRemove(w->list, &gItems[3]);  // a later one
        GenericListAdd(w->list, &gItems[5]);                   // a new one
      },
      &walk);
  EXPECT_EQ(walk.visited, (std::vector<void*>{&gItems[0], &gItems[1], &gItems[2], &gItems[4]}));
  EXPECT_EQ(GenericListCount(list), 4);  // four additions of the new item
  GenericListDestroy(list);
}

}  // namespace
