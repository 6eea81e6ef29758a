// The host's hierarchical lists: list objects known by a longint reference, each an ordered set of
// items (reference, text, sublist, expanded state, enterable flag, styles, icon), and the 4D list
// commands over them. Positions count the visible items: those of the list and, recursively,
// those of the sublists of expanded items. A reference that is no list makes a command do
// nothing (and a function answer 0), as in 4D.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HostInternal.h"

namespace tlhost {

namespace {

// The sublist is held as a reference, 0 for none, not as an owned object. Several items may name
// the same list, and the reference can outlast the list it names, so code that follows it goes
// through Find and copes with a null answer.
struct CListItem {
  long ref = 0;
  std::string text;
  long sublist = 0;
  bool expanded = false;
  bool enterable = false;
  long styles = 0;
  long icon = 0;
};

struct CHostList {
  std::vector<CListItem> items;
  long selected = 0;  // a visible position, 0 for none
  long properties[3] = {0, 0, 0};
};

// Names an item by its list and index instead of by pointer. It goes stale as soon as an item is
// inserted or erased before it in the same list.
struct CVisible {
  long list;
  size_t index;
};

// The place where a search ended: the list that directly holds the item, and the reference of the
// item whose sublist that list is. parentRef stays 0 for an item of the list the search started
// from.
struct CFound {
  long list = 0;
  size_t index = 0;
  long parentRef = 0;
};

// Keeps the lists side by side in one map; the tree exists only through the sublist references.
// Since these may form a cycle or share a list, the walks carry a set of the lists already
// entered, and end because of it.
class CListStore {
 public:
  long New() {
    // References count up from 1 and are not given out again after a disposal, so 0 stays free to
    // mean no list and an old reference does not reach a newer list.
    long ref = fNext++;
    fLists[ref] = CHostList();
    return ref;
  }
  // The pointer stays good while other lists are added or removed, since a map does not move its
  // elements, but it dies with the list itself.
  CHostList* Find(long ref) {
    auto it = fLists.find(ref);
    return it == fLists.end() ? nullptr : &it->second;
  }
  // The visible items of a list, in order (a list met twice is not entered again).
  std::vector<CVisible> Visible(long ref) {
    std::vector<CVisible> out;
    std::set<long> seen;
    AddVisible(ref, &out, &seen);
    return out;
  }
  // The item of that reference anywhere in the list's tree.
  bool FindItem(long list, long ref, CFound* found) {
    std::set<long> seen;
    return Search(list, ref, 0, found, &seen);
  }
  // Takes only a place just produced by FindItem or Visible, with no change to the lists in
  // between: the subscript would quietly create an empty list for an unknown reference, and the
  // index is not checked.
  CListItem* Item(const CFound& f) { return &fLists[f.list].items[f.index]; }
  CListItem* Item(const CVisible& v) { return &fLists[v.list].items[v.index]; }
  // Disposes of the list, with the sublists of its items when asked.
  void Dispose(long ref, bool sublists) {
    std::set<long> seen;
    DisposeTree(ref, sublists, &seen);
  }
  // Answers the first visible match, counted from 1. An item inside a collapsed sublist gives 0
  // here, although FindItem does find it.
  long Position(long list, long ref) {
    std::vector<CVisible> visible = Visible(list);
    for (size_t i = 0; i < visible.size(); ++i)
      if (Item(visible[i])->ref == ref) return (long)i + 1;
    return 0;
  }

 private:
  void AddVisible(long ref, std::vector<CVisible>* out, std::set<long>* seen) {
    CHostList* list = Find(ref);
    if (!list || !seen->insert(ref).second) return;
    for (size_t i = 0; i < list->items.size(); ++i) {
      out->push_back({ref, i});
      const CListItem& item = fLists[ref].items[i];
      // Descending right after the item puts its sublist before the next sibling. With items a and
      // b, where a is expanded over a sublist of two, the order is a, its two children, b, so b
      // stands at position 4.
      if (item.expanded && item.sublist) AddVisible(item.sublist, out, seen);
    }
  }
  bool Search(long list, long ref, long parentRef, CFound* found, std::set<long>* seen) {
    CHostList* l = Find(list);
    if (!l || !seen->insert(list).second) return false;
    // One level is compared completely before the second loop goes into sublists, so when a
    // reference occurs twice, the item nearer the starting list wins over one below its siblings.
    for (size_t i = 0; i < l->items.size(); ++i) {
      if (l->items[i].ref == ref) {
        *found = {list, i, parentRef};
        return true;
      }
    }
    for (size_t i = 0; i < fLists[list].items.size(); ++i) {
      const CListItem item = fLists[list].items[i];
      if (item.sublist && Search(item.sublist, ref, item.ref, found, seen)) return true;
    }
    return false;
  }
  void DisposeTree(long ref, bool sublists, std::set<long>* seen) {
    CHostList* list = Find(ref);
    if (!list || !seen->insert(ref).second) return;
    // The child references are copied out first, because erasing the list destroys the items that
    // hold them.
    std::vector<long> children;
    for (const CListItem& item : list->items)
      if (item.sublist) children.push_back(item.sublist);
    fLists.erase(ref);
    // Without this step the sublists stay in the store as lists of their own, still reachable by
    // their references.
    if (sublists)
      for (long child : children) DisposeTree(child, true, seen);
  }

  std::map<long, CHostList> fLists;
  long fNext = 1;
};

// The star argument comes as a value without a kind whose text is "*". A text value that happens
// to contain "*" has a kind and is not taken for it.
bool IsStar(CCallContext& c, long index) {
  if (c.Count() < index) return false;
  CValue v = c.Value(index);
  return v.kind == kNoKind && v.text == "*";
}

// An omitted trailing parameter gives the default instead of an error, which is how the commands
// get their optional parameters.
long LongArg(CCallContext& c, long index, long missing = 0) { return c.Count() >= index ? c.Value(index).AsLong() : missing; }
bool BoolArg(CCallContext& c, long index) { return c.Count() >= index ? c.Value(index).AsBool() : false; }

// Output parameters the caller left out are skipped. A string result asks for a text variable, and
// a variable that refuses the value fails the call.
void Put(CCallContext& c, long index, const CValue& value) {
  if (c.Count() < index || c.fFailed) return;
  CVar* v = c.Variable(index, value.kind == kString ? kText : value.kind);
  if (v && !v->Set(value)) c.Fail("parameter " + std::to_string(index) + " cannot take the value");
}

// The sublist and the expanded state are the two optional parameters right after the reference:
// for APPEND TO LIST they are parameters 4 and 5, for INSERT IN LIST 5 and 6.
CListItem NewItem(CCallContext& c, long textArg, long refArg) {
  CListItem item;
  item.text = c.Value(textArg).AsText();
  item.ref = c.Value(refArg).AsLong();
  item.sublist = LongArg(c, refArg + 1);
  item.expanded = BoolArg(c, refArg + 2);
  return item;
}

}  // namespace

void RegisterListCommands(CHost& host) {
  // The command bodies that need the store share its ownership, so it lives as long as they do. A
  // new store is made at each registration, so two hosts do not see each other's lists.
  auto store = std::make_shared<CListStore>();
  host.DefineCommand(375, "New list", [store](CCallContext& c) { c.Return(CValue::Long(store->New())); });
  host.DefineCommand(621, "Is a list", [store](CCallContext& c) {
    long list = LongArg(c, 1);
    // The failure flag is tested after the arguments are read, so that a failure met while reading
    // them also stops the command.
    if (!c.fFailed) c.Return(CValue::Bool(store->Find(list) != nullptr));
  });
  host.DefineCommand(377, "CLEAR LIST", [store](CCallContext& c) {
    long list = LongArg(c, 1);
    bool all = IsStar(c, 2);
    if (!c.fFailed) store->Dispose(list, all);
  });
  host.DefineCommand(380, "Count list items", [store](CCallContext& c) {
    long list = LongArg(c, 1);
    if (!c.fFailed) c.Return(CValue::Long((long)store->Visible(list).size()));
  });
  host.DefineCommand(382, "REDRAW LIST", [](CCallContext& c) { LongArg(c, 1); });
  host.DefineCommand(376, "APPEND TO LIST", [store](CCallContext& c) {
    long list = LongArg(c, 1);
    CListItem item = NewItem(c, 2, 3);
    CHostList* l = store->Find(list);
    if (!c.fFailed && l) l->items.push_back(item);
  });
  host.DefineCommand(625, "INSERT IN LIST", [store](CCallContext& c) {
    long list = LongArg(c, 1), before = LongArg(c, 2);
    CListItem item = NewItem(c, 3, 4);
    CFound f;
    if (c.fFailed || !store->FindItem(list, before, &f)) return;
    auto& items = store->Find(f.list)->items;
    // The search may have ended in a sublist, so the new item goes into the list that holds the
    // item found, not necessarily into the one passed. The item found moves up by one index.
    items.insert(items.begin() + (long)f.index, item);
  });
  host.DefineCommand(385, "SET LIST ITEM", [store](CCallContext& c) {
    long list = LongArg(c, 1), ref = LongArg(c, 2);
    std::string text = c.Value(3).AsText();
    long newRef = LongArg(c, 4);
    CFound f;
    if (c.fFailed || !store->FindItem(list, ref, &f)) return;
    CListItem* item = store->Item(f);
    item->text = text;
    item->ref = newRef;
    // Text and reference are replaced in any case, but an omitted sublist or expanded state keeps
    // its present value.
    if (c.Count() >= 5) item->sublist = LongArg(c, 5);
    if (c.Count() >= 6) item->expanded = BoolArg(c, 6);
  });
  host.DefineCommand(378, "GET LIST ITEM", [store](CCallContext& c) {
    long list = LongArg(c, 1), position = LongArg(c, 2);
    if (c.fFailed) return;
    std::vector<CVisible> visible = store->Visible(list);
    // A position out of range leaves this default item in place, so the caller's variables receive
    // 0, an empty text, 0 and False and do not keep their old contents.
    CListItem item;
    if (position >= 1 && position <= (long)visible.size()) item = *store->Item(visible[(size_t)position - 1]);
    Put(c, 3, CValue::Long(item.ref));
    Put(c, 4, CValue::Text(item.text));
    Put(c, 5, CValue::Long(item.sublist));
    Put(c, 6, CValue::Bool(item.expanded));
  });
  host.DefineCommand(386, "SET LIST ITEM PROPERTIES", [store](CCallContext& c) {
    long list = LongArg(c, 1), ref = LongArg(c, 2);
    bool enterable = BoolArg(c, 3);
    long styles = LongArg(c, 4), icon = LongArg(c, 5);
    CFound f;
    if (c.fFailed || !store->FindItem(list, ref, &f)) return;
    CListItem* item = store->Item(f);
    item->enterable = enterable;
    item->styles = styles;
    item->icon = icon;
  });
  host.DefineCommand(631, "GET LIST ITEM PROPERTIES", [store](CCallContext& c) {
    long list = LongArg(c, 1), ref = LongArg(c, 2);
    CFound f;
    if (c.fFailed) return;
    CListItem item;
    if (store->FindItem(list, ref, &f)) item = *store->Item(f);
    Put(c, 3, CValue::Bool(item.enterable));
    Put(c, 4, CValue::Long(item.styles));
    Put(c, 5, CValue::Long(item.icon));
  });
  host.DefineCommand(387, "SET LIST PROPERTIES", [store](CCallContext& c) {
    long list = LongArg(c, 1);
    long values[3] = {LongArg(c, 2), LongArg(c, 3), LongArg(c, 4)};
    CHostList* l = store->Find(list);
    if (c.fFailed || !l) return;
    for (int i = 0; i < 3; ++i) l->properties[i] = values[i];
  });
  host.DefineCommand(632, "GET LIST PROPERTIES", [store](CCallContext& c) {
    long list = LongArg(c, 1);
    if (c.fFailed) return;
    CHostList* l = store->Find(list);
    // The three properties go to parameters 2 to 4; an unknown list writes zeros.
    for (int i = 0; i < 3; ++i) Put(c, 2 + i, CValue::Long(l ? l->properties[i] : 0));
  });
  host.DefineCommand(629, "List item position", [store](CCallContext& c) {
    long list = LongArg(c, 1), ref = LongArg(c, 2);
    if (!c.fFailed) c.Return(CValue::Long(store->Position(list, ref)));
  });
  host.DefineCommand(633, "List item parent", [store](CCallContext& c) {
    long list = LongArg(c, 1), ref = LongArg(c, 2);
    CFound f;
    if (!c.fFailed) c.Return(CValue::Long(store->FindItem(list, ref, &f) ? f.parentRef : 0));
  });
  host.DefineCommand(624, "DELETE FROM LIST", [store](CCallContext& c) {
    long list = LongArg(c, 1), ref = LongArg(c, 2);
    bool all = IsStar(c, 3);
    CFound f;
    if (c.fFailed || !store->FindItem(list, ref, &f)) return;
    // Read before the erase, after which the same index would name the following item or none.
    long sublist = store->Item(f)->sublist;
    auto& items = store->Find(f.list)->items;
    items.erase(items.begin() + (long)f.index);
    // With the star the whole tree under the item goes too; otherwise its sublist remains a list
    // of its own.
    if (all && sublist) store->Dispose(sublist, true);
  });
  host.DefineCommand(379, "Selected list items", [store](CCallContext& c) {
    long list = LongArg(c, 1);
    if (c.fFailed) return;
    CHostList* l = store->Find(list);
    long selected = l ? l->selected : 0;
    // The selection is stored as a position and items may have been deleted or collapsed since, so
    // it is checked again here: position 5 in a list that now shows 3 items answers 0.
    c.Return(CValue::Long(selected <= (long)store->Visible(list).size() ? selected : 0));
  });
  host.DefineCommand(381, "SELECT LIST ITEMS BY POSITION", [store](CCallContext& c) {
    long list = LongArg(c, 1), position = LongArg(c, 2);
    CHostList* l = store->Find(list);
    if (c.fFailed || !l) return;
    // A position outside the visible items clears the selection.
    l->selected = position >= 1 && position <= (long)store->Visible(list).size() ? position : 0;
  });
  host.DefineCommand(630, "SELECT LIST ITEMS BY REFERENCE", [store](CCallContext& c) {
    long list = LongArg(c, 1), ref = LongArg(c, 2);
    CHostList* l = store->Find(list);
    if (c.fFailed || !l) return;
    // Position answers 0 for an unknown or hidden item, so selecting one of those clears the
    // selection.
    l->selected = store->Position(list, ref);
  });
}

}  // namespace tlhost
