// The generic list kit: ordered lists of pointers, used as registries (live objects), client and
// session tables and small queues. The list never owns or frees its items.
//
// Iteration with GenericListForEach runs over a copy taken when it starts, and an item that a
// callback has removed from the list is skipped when its turn comes, so callbacks may remove
// (and destroy) any item, themselves included. Items added meanwhile are not visited.
#pragma once
#include "MacTypes.h"

typedef struct generic_list generic_list;

typedef void (*GenericListProc)(void* item, void* refCon);
typedef Boolean (*GenericListPredicate)(const void* item, const void* refCon);

// A new empty list; null when there is no memory.
TL_API generic_list* GenericListCreate(void);
// Destroys the list (not its items). Null is ignored.
TL_API void GenericListDestroy(generic_list* list);
// A new list with the same items in the same order; null on a null list or no memory.
TL_API generic_list* GenericListCopy(const generic_list* list);

// Appends the item (duplicates are kept). memFullErr when there is no memory, paramErr for a
// null list; the list is unchanged then.
TL_API OSErr GenericListAdd(generic_list* list, void* item);
// Removes the first occurrence of the item; false when it was not in the list.
TL_API Boolean GenericListRemove(generic_list* list, const void* item);
// Removes every item.
TL_API void GenericListRemoveAll(generic_list* list);
// Removes and answers the first item (the oldest added); null when the list is empty.
TL_API void* GenericListTakeFirst(generic_list* list);

TL_API Boolean GenericListContains(const generic_list* list, const void* item);
TL_API long GenericListCount(const generic_list* list);
// The item at a 0-based index; null outside 0 to count - 1.
TL_API void* GenericListItem(const generic_list* list, long index);
// The first item for which the predicate answers true, or null.
TL_API void* GenericListFind(const generic_list* list, GenericListPredicate predicate, const void* refCon);
// Calls proc for each item in order (see above).
TL_API void GenericListForEach(const generic_list* list, GenericListProc proc, void* refCon);
