// Menu Manager stand-in, headless: menus are lists of item texts (MacRoman, at most 255 bytes
// each) with an enabled state per item. Only what the popup menus of controls and the host's Edit
// menu need is here: a popup button control (kControlPopupButtonProc) owns a menu that
// GetControlPopupMenuHandle answers and that goes with the control.
#pragma once
#include "MacTypes.h"

typedef struct OpaqueMenuRef* MenuRef;
typedef MenuRef MenuHandle;
typedef SInt16 MenuID;
typedef UInt16 MenuItemIndex;

TL_API MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle);
TL_API void DisposeMenu(MenuRef theMenu);
TL_API UInt16 CountMenuItems(MenuRef theMenu);
// Appends one item of that text (no metacharacters are interpreted).
TL_API void AppendMenuItemText(MenuRef menu, ConstStr255Param inString);
TL_API void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item);
// Deletes count items from the first one given (1-based); past the end, what there is.
TL_API OSStatus DeleteMenuItems(MenuRef inMenu, MenuItemIndex inFirstItem, UInt32 inNumItems);
// An empty string for an item that does not exist.
TL_API void GetMenuItemText(MenuRef theMenu, MenuItemIndex item, Str255 itemString);
TL_API void SetMenuItemText(MenuRef theMenu, MenuItemIndex item, ConstStr255Param itemString);
// Items are enabled when appended; an item that does not exist is left alone and reads as
// disabled.
TL_API void EnableMenuItem(MenuRef theMenu, MenuItemIndex item);
TL_API void DisableMenuItem(MenuRef theMenu, MenuItemIndex item);
TL_API Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);
