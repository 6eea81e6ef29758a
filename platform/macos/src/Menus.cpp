// Menu Manager stand-in (Menus.h): menus as lists of item texts.
#include "Menus.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

// fItems and fEnabled run in parallel, so whatever adds or removes an item must change both at the
// same position. Item numbers in the calls below start at 1, vector indexes at 0.
struct OpaqueMenuRef {
  MenuID fID = 0;
  std::string fTitle;
  std::vector<std::string> fItems;
  std::vector<bool> fEnabled;  // one per item
};

namespace {

// The registry of live menus: NewMenu adds to it, DisposeMenu removes, and L consults it.
std::set<MenuRef>& Menus() {
  static std::set<MenuRef> menus;
  return menus;
}

// Compares the pointer with the registry without dereferencing it, so a null or already disposed
// menu yields null instead of being read.
MenuRef L(MenuRef menu) { return menu && Menus().count(menu) ? menu : nullptr; }

// The first byte of a Pascal string is its length, so the result never exceeds 255 bytes; null
// gives an empty string.
std::string PText(ConstStr255Param p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); }

}  // namespace

MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle) {
  MenuRef menu = new OpaqueMenuRef;
  menu->fID = menuID;
  menu->fTitle = PText(menuTitle);
  Menus().insert(menu);
  return menu;
}

void DisposeMenu(MenuRef theMenu) {
  if (!L(theMenu)) return;
  // Unregistered before it is freed, so the registry holds no dangling entry.
  Menus().erase(theMenu);
  delete theMenu;
}

UInt16 CountMenuItems(MenuRef theMenu) {
  return L(theMenu) ? static_cast<UInt16>(theMenu->fItems.size()) : 0;
}

void AppendMenuItemText(MenuRef menu, ConstStr255Param inString) {
  // The cap keeps the count within the UInt16 that CountMenuItems returns.
  if (!L(menu) || menu->fItems.size() >= 0xFFFF) return;
  menu->fItems.push_back(PText(inString));
  menu->fEnabled.push_back(true);
}

void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item) { DeleteMenuItems(theMenu, item, 1); }

OSStatus DeleteMenuItems(MenuRef inMenu, MenuItemIndex inFirstItem, UInt32 inNumItems) {
  if (!L(inMenu)) return paramErr;
  const size_t count = inMenu->fItems.size();
  // A first item out of range deletes nothing and still counts as success.
  if (inFirstItem < 1 || inFirstItem > count) return noErr;
  const size_t first = inFirstItem - 1u;
  // Clamped by comparing with what remains, which avoids an overflowing sum. With 5 items, first
  // item 4 and 10 requested, first is 3 and n is 2.
  const size_t n = inNumItems < count - first ? inNumItems : count - first;
  inMenu->fItems.erase(inMenu->fItems.begin() + static_cast<long>(first),
                       inMenu->fItems.begin() + static_cast<long>(first + n));
  // The same range leaves the flags too, or later items would take on their neighbours' state.
  inMenu->fEnabled.erase(inMenu->fEnabled.begin() + static_cast<long>(first),
                         inMenu->fEnabled.begin() + static_cast<long>(first + n));
  return noErr;
}

void GetMenuItemText(MenuRef theMenu, MenuItemIndex item, Str255 itemString) {
  if (!itemString) return;
  // Cleared before the checks, so a bad menu or item number yields an empty string.
  itemString[0] = 0;
  if (!L(theMenu) || item < 1 || item > theMenu->fItems.size()) return;
  const std::string& text = theMenu->fItems[item - 1u];
  // The length fits in one byte because item texts come from PText.
  itemString[0] = static_cast<unsigned char>(text.size());
  std::memcpy(itemString + 1, text.data(), text.size());
}

void SetMenuItemText(MenuRef theMenu, MenuItemIndex item, ConstStr255Param itemString) {
  if (!L(theMenu) || item < 1 || item > theMenu->fItems.size()) return;
  theMenu->fItems[item - 1u] = PText(itemString);
}

namespace {

void SetEnabled(MenuRef menu, MenuItemIndex item, bool enabled) {
  if (L(menu) && item >= 1 && item <= menu->fEnabled.size()) menu->fEnabled[item - 1u] = enabled;
}

}  // namespace

void EnableMenuItem(MenuRef theMenu, MenuItemIndex item) { SetEnabled(theMenu, item, true); }
void DisableMenuItem(MenuRef theMenu, MenuItemIndex item) { SetEnabled(theMenu, item, false); }

// An unknown menu or item number reads as disabled.
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
  return L(menu) && item >= 1 && item <= menu->fEnabled.size() && menu->fEnabled[item - 1u];
}
