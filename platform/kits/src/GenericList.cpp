// The generic list kit: an ordered vector of pointers.
#include "GenericList.h"

#include <algorithm>
#include <new>
#include <vector>

struct generic_list {
  std::vector<void*> fItems;
};

generic_list* GenericListCreate(void) { return new (std::nothrow) generic_list; }

void GenericListDestroy(generic_list* list) { delete list; }

generic_list* GenericListCopy(const generic_list* list) {
  if (!list) return nullptr;
  generic_list* copy = new (std::nothrow) generic_list;
  if (!copy) return nullptr;
  try {
    copy->fItems = list->fItems;
  } catch (const std::bad_alloc&) {
    delete copy;
    return nullptr;
  }
  return copy;
}

OSErr GenericListAdd(generic_list* list, void* item) {
  if (!list) return paramErr;
  try {
    list->fItems.push_back(item);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

Boolean GenericListRemove(generic_list* list, const void* item) {
  if (!list) return 0;
  auto it = std::find(list->fItems.begin(), list->fItems.end(), item);
  if (it == list->fItems.end()) return 0;
  list->fItems.erase(it);
  return 1;
}

void GenericListRemoveAll(generic_list* list) {
  if (list) list->fItems.clear();
}

void* GenericListTakeFirst(generic_list* list) {
  if (!list || list->fItems.empty()) return nullptr;
  void* item = list->fItems.front();
  list->fItems.erase(list->fItems.begin());
  return item;
}

Boolean GenericListContains(const generic_list* list, const void* item) {
  if (!list) return 0;
  return std::find(list->fItems.begin(), list->fItems.end(), item) != list->fItems.end() ? 1 : 0;
}

long GenericListCount(const generic_list* list) { return list ? static_cast<long>(list->fItems.size()) : 0; }

void* GenericListItem(const generic_list* list, long index) {
  if (!list || index < 0 || static_cast<size_t>(index) >= list->fItems.size()) return nullptr;
  return list->fItems[static_cast<size_t>(index)];
}

void* GenericListFind(const generic_list* list, GenericListPredicate predicate, const void* refCon) {
  if (!list || !predicate) return nullptr;
  for (void* item : list->fItems)
    if (predicate(item, refCon)) return item;
  return nullptr;
}

void GenericListForEach(const generic_list* list, GenericListProc proc, void* refCon) {
  if (!list || !proc) return;
  std::vector<void*> snapshot;
  try {
    snapshot = list->fItems;
  } catch (const std::bad_alloc&) {
    return;  // nothing visited rather than a walk over a list that callbacks change
  }
  // Removals leave the snapshot untouched; each item still in the list when its turn comes is
  // visited. An item added twice and removed once is still visited.
  for (void* item : snapshot)
    if (GenericListContains(list, item)) proc(item, refCon);
}
