// Hierarchical list services: plug-in code works on the host's hierarchical lists (known by a
// longint list reference) by running the host's own list commands. Each function builds its 4D
// statement once, over a fixed set of interprocess parameter variables, and keeps the tokens;
// a call stores its arguments in those variables, runs the tokens and reads the results back.
// A function whose statement cannot be made does nothing and answers 0 or false.
#pragma once

#include "MacTypes.h"

// Declares the parameter variables in the host.
void HL_Init();
void HL_Deinit();

long HL_NewList();  // 0 on failure
void HL_ClearList(long list, bool sublists);
long HL_CountListItems(long list);
bool HL_IsAList(long list);
void HL_RedrawList(long list);
// A list named by a variable of the caller's ("hList", "<>hList"); paramErr for anything but a
// variable name.
long HL_RedrawList(const char* name);
void HL_GetListProperties(long list, long* appearance, long* icon, long* lineHeight);
long HL_SetListProperties(long list, long appearance, long icon, long lineHeight);
void HL_AppendToList(long list, ConstStr255Param text, long ref, long sublist, bool expanded);
void HL_InsertListItem(long list, long beforeRef, ConstStr255Param text, long ref, long sublist, bool expanded);
void HL_SetListItem(long list, long ref, ConstStr255Param text, long newRef, long sublist, bool expanded);
// The item at a (visible) position; every output is cleared first. sublist and expanded may be
// null.
void HL_GetListItem(long list, long position, long* ref, Str255 text, long* sublist, bool* expanded);
void HL_SetListItemProperties(long list, long ref, bool enterable, long styles, long icon);
void HL_GetListItemProperties(long list, long ref, bool* enterable, long* styles, long* icon);
long HL_ListItemPosition(long list, long ref);  // 0 on failure
long HL_ListItemParent(long list, long ref);    // 0 on failure
void HL_DeleteListItem(long list, long ref, bool sublists);
long HL_SelectedListItem(long list);  // 0 on failure
long HL_SelectListItem(long list, long position);
long HL_SelectListItemByRef(long list, long ref);

void HL_SetListItemText(long list, long position, ConstStr255Param text);
void HL_GetListItemText(long list, long position, Str255 text);
void HL_SetListItemEnterable(long list, long ref, bool enterable);
void HL_GetListItemEnterable(long list, long ref, bool* enterable);
// A new item after the one at the position (below 1: the selected item), in the same level.
void HL_AddSibling(long list, long position, ConstStr255Param text, long newRef);
// A new first child of the item at the position (a sublist is made when it has none).
void HL_AddChild(long list, long position, ConstStr255Param text, long newRef);
void HL_ExpandAll(long list);
void HL_CollapseAll(long list);
// Runs the operation a big-endian handle describes: a 32-bit operation number, then its
// arguments (32-bit, texts as Pascal strings). 1 add sibling (list, position, text, new
// reference), 2 add child (the same), 3 expand all (list), 4 collapse all (list). The handle is
// left as it was.
void HL_BackDoorCall(Handle data);
