// Hierarchical list services over the host's list commands.
#include "HierLists.h"

#include <string.h>

#include <initializer_list>

#include "FourD.h"
#include "MacMemory.h"
#include "Streams.h"
#include "TypedVars.h"
#include "ValueBlock.h"

namespace {

// Drives the host's hierarchical lists by running its own list commands as tokenized statements.
// Apart from the redraw by variable name, a wrapper keeps static statements over fixed parameter
// variables; a call checks the tokens, stores its arguments, runs the statement and copies any
// results out. The variables are shared by the wrappers, so arguments are stored right before the
// run and results are read before another wrapper is called. The composites build on the wrappers,
// reading an item's values into locals and writing them back with a change. Items are read by
// visible position but changed by reference, so composites translate between the two.
enum {
  kNewList = 375,
  kAppendToList = 376,
  kClearList = 377,
  kGetListItem = 378,
  kSelectedListItems = 379,
  kCountListItems = 380,
  kSelectByPosition = 381,
  kRedrawList = 382,
  kSetListItem = 385,
  kSetListItemProperties = 386,
  kSetListProperties = 387,
  kIsAList = 621,
  kDeleteFromList = 624,
  kInsertInList = 625,
  kListItemPosition = 629,
  kSelectByReference = 630,
  kGetListItemProperties = 631,
  kGetListProperties = 632,
  kListItemParent = 633,
};

// The parameter variables, as the statements name them.
const char* const kL1 = "<>__tl_param_01_long";
const char* const kL2 = "<>__tl_param_02_long";
const char* const kL3 = "<>__tl_param_03_long";
const char* const kL4 = "<>__tl_param_04_long";
const char* const kL5 = "<>__tl_param_05_long";
const char* const kS1 = "<>__tl_param_01_string";
const char* const kS2 = "<>__tl_param_02_string";
const char* const kS3 = "<>__tl_param_03_string";
const char* const kS4 = "<>__tl_param_04_string";
const char* const kB3 = "<>__tl_param_03_bool";
const char* const kB5 = "<>__tl_param_05_bool";
const char* const kB6 = "<>__tl_param_06_bool";
const char* const kAll = "*";

CFourDLongVar gL1(kL1), gL2(kL2), gL3(kL3), gL4(kL4), gL5(kL5);
CFourDStringVar gS1(kS1), gS2(kS2), gS3(kS3), gS4(kS4);
CFourDBooleanVar gB3(kB3), gB5(kB5), gB6(kB6);

// One statement's tokens, made on first use (tried again while they cannot be made).
class CListStatement {
 public:
  // The argument strings are kept as pointers, so they must outlive the object, and fArgs has room
  // for six.
  CListStatement(short command, std::initializer_list<const char*> args) : fCommand(command), fCount(0) {
    for (const char* a : args) fArgs[fCount++] = a;
  }
  Handle Tokens() {
    if (!fTokens) Make();
    return fTokens;
  }
  long Run() {
    Handle tokens = Tokens();
    return tokens ? FourD::ExecTokenizedProc(tokens) : (long)noErr;
  }
  // Runs as a function; false when there are no tokens or the host fails. The caller converts and
  // releases the record.
  bool Run(ValueBlock* result) {
    memset(result, 0, sizeof *result);
    result->fKind = kValueUndefined;
    Handle tokens = Tokens();
    return tokens && FourD::ExecTokenizedFunc(tokens, result) == noErr;
  }

 private:
  void Make() {
    Str255 name;
    FourD::GetCommandName(fCommand, name);
    if (name[0] == 0) return;
    // 512 bytes hold the longest case: a 255-byte command name plus the six arguments of
    // HL_InsertListItem, 122 bytes of names and 7 of punctuation, make 384.
    char statement[512];
    size_t n = name[0];
    memcpy(statement, name + 1, n);
    for (int i = 0; i < fCount; ++i) {
      // The first argument follows "(" and later ones ";", which gives for example
      // name(<>__tl_param_01_long;*). Without arguments the bare command name is the whole
      // statement.
      statement[n++] = i == 0 ? '(' : ';';
      size_t length = strlen(fArgs[i]);
      memcpy(statement + n, fArgs[i], length);
      n += length;
    }
    if (fCount > 0) statement[n++] = ')';
    Handle text = NewHandle((Size)n);
    if (!text) return;
    memcpy(*text, statement, n);
    Handle tokens = nullptr;
    // fTokens is set only on success. The object has no destructor, so static statements keep
    // their tokens and a local one needs them disposed by its user.
    if (FourD::TokenizeProc(text, &tokens) == noErr) fTokens = tokens;
    DisposeHandle(text);
  }

  short fCommand;
  int fCount;
  const char* fArgs[6];
  Handle fTokens = nullptr;
};

long LongResult(CListStatement& statement) {
  ValueBlock result;
  long value = 0;
  // A failed run or conversion gives 0, so callers cannot tell it from a real 0. The record is
  // released on either path.
  if (!statement.Run(&result) || Value2Long(&result, &value) != noErr) value = 0;
  FreeValueBlock(&result);
  return value;
}

bool BooleanResult(CListStatement& statement) {
  ValueBlock result;
  UInt8 value = 0;
  if (!statement.Run(&result) || Value2Boolean(&result, &value) != noErr) value = 0;
  FreeValueBlock(&result);
  return value != 0;
}

const unsigned char kEmptyString[1] = {0};

ConstStr255Param OrEmpty(ConstStr255Param text) { return text ? text : kEmptyString; }

// A variable name that a statement can take as it is: an optional interprocess mark, then
// letters, digits, "_", spaces and accented letters; nothing that could end the name or start
// another expression.
bool IsVariableName(const char* name) {
  if (!name) return false;
  const unsigned char* p = (const unsigned char*)name;
  if (p[0] == '<' && p[1] == '>') p += 2;
  else if (p[0] == 0xD7) p += 1;
  if (*p == 0 || *p == ' ' || (*p >= '0' && *p <= '9')) return false;
  size_t length = 0;
  for (; *p; ++p, ++length) {
    unsigned char c = *p;
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ' ' ||
              (c >= 0x80 && c != 0xD7);
    // The mark is not counted: 31 characters pass and the 32nd fails. A name such as "hList;*"
    // stops at the ";", which would otherwise add a second argument to the statement.
    if (!ok || length >= 31) return false;
  }
  return true;
}

// The position to work on: the given one, or the selected item for a position below 1.
long WorkPosition(long list, long position) { return position >= 1 ? position : HL_SelectedListItem(list); }

}  // namespace

// Comes before the other calls, whose statements name these variables.
void HL_Init() {
  gL1.Declare();
  gL2.Declare();
  gL3.Declare();
  gL4.Declare();
  gL5.Declare();
  gS2.Declare();
  gS3.Declare();
  gS4.Declare();
  gB3.Declare();
  gB5.Declare();
  gB6.Declare();
}

void HL_Deinit() {}

long HL_NewList() {
  static CListStatement sNew(kNewList, {});
  return LongResult(sNew);
}

void HL_ClearList(long list, bool sublists) {
  static CListStatement sClear(kClearList, {kL1});
  // The "*" is part of the statement text and not a value, so each form needs its own tokens.
  static CListStatement sClearAll(kClearList, {kL1, kAll});
  CListStatement& statement = sublists ? sClearAll : sClear;
  if (!statement.Tokens()) return;
  gL1.SetLongValue(list);
  statement.Run();
}

long HL_CountListItems(long list) {
  static CListStatement sCount(kCountListItems, {kL1});
  if (!sCount.Tokens()) return 0;
  gL1.SetLongValue(list);
  return LongResult(sCount);
}

bool HL_IsAList(long list) {
  static CListStatement sIs(kIsAList, {kL1});
  if (!sIs.Tokens()) return false;
  gL1.SetLongValue(list);
  return BooleanResult(sIs);
}

void HL_RedrawList(long list) {
  static CListStatement sRedraw(kRedrawList, {kL1});
  if (!sRedraw.Tokens()) return;
  gL1.SetLongValue(list);
  sRedraw.Run();
}

long HL_RedrawList(const char* name) {
  if (!IsVariableName(name)) return paramErr;
  // The name is part of the text, so this statement is built for each call and its tokens are
  // disposed below; a static one would stay bound to the first name.
  CListStatement redraw(kRedrawList, {name});
  Handle tokens = redraw.Tokens();
  if (!tokens) return -1;
  long err = FourD::ExecTokenizedProc(tokens);
  DisposeHandle(tokens);
  return err;
}

void HL_GetListProperties(long list, long* appearance, long* icon, long* lineHeight) {
  static CListStatement sGet(kGetListProperties, {kL1, kL2, kL3, kL4});
  // Outputs are cleared before the token test, so they are defined even when nothing runs.
  if (appearance) *appearance = 0;
  if (icon) *icon = 0;
  if (lineHeight) *lineHeight = 0;
  if (!sGet.Tokens()) return;
  gL1.SetLongValue(list);
  // The result variables are shared with other wrappers; zeroing them keeps an earlier call's
  // values from being read back if the command sets nothing.
  gL2.SetLongValue(0);
  gL3.SetLongValue(0);
  gL4.SetLongValue(0);
  sGet.Run();
  if (appearance) *appearance = gL2.GetLongValue();
  if (icon) *icon = gL3.GetLongValue();
  if (lineHeight) *lineHeight = gL4.GetLongValue();
}

long HL_SetListProperties(long list, long appearance, long icon, long lineHeight) {
  static CListStatement sSet(kSetListProperties, {kL1, kL2, kL3, kL4});
  if (!sSet.Tokens()) return 0;
  gL1.SetLongValue(list);
  gL2.SetLongValue(appearance);
  gL3.SetLongValue(icon);
  gL4.SetLongValue(lineHeight);
  return sSet.Run();
}

void HL_AppendToList(long list, ConstStr255Param text, long ref, long sublist, bool expanded) {
  // A parameter variable's number is its argument position, so the boolean in fifth place here is
  // kB5, while HL_InsertListItem has it sixth and uses kB6.
  static CListStatement sAppend(kAppendToList, {kL1, kS2, kL3, kL4, kB5});
  if (!sAppend.Tokens()) return;
  gL1.SetLongValue(list);
  gS2.SetStringValue(OrEmpty(text));
  gL3.SetLongValue(ref);
  gL4.SetLongValue(sublist);
  gB5.SetBooleanValue(expanded);
  sAppend.Run();
}

void HL_InsertListItem(long list, long beforeRef, ConstStr255Param text, long ref, long sublist, bool expanded) {
  static CListStatement sInsert(kInsertInList, {kL1, kL2, kS3, kL4, kL5, kB6});
  if (!sInsert.Tokens()) return;
  gL1.SetLongValue(list);
  gL2.SetLongValue(beforeRef);
  gS3.SetStringValue(OrEmpty(text));
  gL4.SetLongValue(ref);
  gL5.SetLongValue(sublist);
  gB6.SetBooleanValue(expanded);
  sInsert.Run();
}

void HL_SetListItem(long list, long ref, ConstStr255Param text, long newRef, long sublist, bool expanded) {
  static CListStatement sSet(kSetListItem, {kL1, kL2, kS3, kL4, kL5, kB6});
  if (!sSet.Tokens()) return;
  gL1.SetLongValue(list);
  gL2.SetLongValue(ref);
  gS3.SetStringValue(OrEmpty(text));
  gL4.SetLongValue(newRef);
  gL5.SetLongValue(sublist);
  gB6.SetBooleanValue(expanded);
  sSet.Run();
}

void HL_GetListItem(long list, long position, long* ref, Str255 text, long* sublist, bool* expanded) {
  static CListStatement sGet(kGetListItem, {kL1, kL2, kL3, kS4, kL5, kB6});
  if (ref) *ref = 0;
  if (text) text[0] = 0;
  if (sublist) *sublist = 0;
  if (expanded) *expanded = false;
  if (!sGet.Tokens()) return;
  gL1.SetLongValue(list);
  gL2.SetLongValue(position);
  gL3.SetLongValue(0);
  gS4.SetStringValue(kEmptyString);
  gL5.SetLongValue(0);
  gB6.SetBooleanValue(false);
  sGet.Run();
  if (ref) *ref = gL3.GetLongValue();
  if (text) gS4.GetStringValue(text);
  if (sublist) *sublist = gL5.GetLongValue();
  if (expanded) *expanded = gB6.GetBooleanValue();
}

void HL_SetListItemProperties(long list, long ref, bool enterable, long styles, long icon) {
  static CListStatement sSet(kSetListItemProperties, {kL1, kL2, kB3, kL4, kL5});
  if (!sSet.Tokens()) return;
  gL1.SetLongValue(list);
  gL2.SetLongValue(ref);
  gB3.SetBooleanValue(enterable);
  gL4.SetLongValue(styles);
  gL5.SetLongValue(icon);
  sSet.Run();
}

void HL_GetListItemProperties(long list, long ref, bool* enterable, long* styles, long* icon) {
  static CListStatement sGet(kGetListItemProperties, {kL1, kL2, kB3, kL4, kL5});
  if (enterable) *enterable = false;
  if (styles) *styles = 0;
  if (icon) *icon = 0;
  if (!sGet.Tokens()) return;
  gL1.SetLongValue(list);
  gL2.SetLongValue(ref);
  gB3.SetBooleanValue(false);
  gL4.SetLongValue(0);
  gL5.SetLongValue(0);
  sGet.Run();
  if (enterable) *enterable = gB3.GetBooleanValue();
  if (styles) *styles = gL4.GetLongValue();
  if (icon) *icon = gL5.GetLongValue();
}

long HL_ListItemPosition(long list, long ref) {
  static CListStatement sPosition(kListItemPosition, {kL1, kL2});
  if (!sPosition.Tokens()) return 0;
  gL1.SetLongValue(list);
  gL2.SetLongValue(ref);
  return LongResult(sPosition);
}

long HL_ListItemParent(long list, long ref) {
  static CListStatement sParent(kListItemParent, {kL1, kL2});
  if (!sParent.Tokens()) return 0;
  gL1.SetLongValue(list);
  gL2.SetLongValue(ref);
  return LongResult(sParent);
}

void HL_DeleteListItem(long list, long ref, bool sublists) {
  static CListStatement sDelete(kDeleteFromList, {kL1, kL2});
  static CListStatement sDeleteAll(kDeleteFromList, {kL1, kL2, kAll});
  CListStatement& statement = sublists ? sDeleteAll : sDelete;
  if (!statement.Tokens()) return;
  gL1.SetLongValue(list);
  gL2.SetLongValue(ref);
  statement.Run();
}

long HL_SelectedListItem(long list) {
  static CListStatement sSelected(kSelectedListItems, {kL1});
  if (!sSelected.Tokens()) return 0;
  gL1.SetLongValue(list);
  return LongResult(sSelected);
}

long HL_SelectListItem(long list, long position) {
  static CListStatement sSelect(kSelectByPosition, {kL1, kL2});
  if (!sSelect.Tokens()) return 0;
  gL1.SetLongValue(list);
  gL2.SetLongValue(position);
  return sSelect.Run();
}

long HL_SelectListItemByRef(long list, long ref) {
  static CListStatement sSelect(kSelectByReference, {kL1, kL2});
  if (!sSelect.Tokens()) return 0;
  gL1.SetLongValue(list);
  gL2.SetLongValue(ref);
  return sSelect.Run();
}

// ---- composites ----

void HL_SetListItemText(long list, long position, ConstStr255Param text) {
  long ref = 0, sublist = 0;
  bool expanded = false;
  Str255 old;
  HL_GetListItem(list, position, &ref, old, &sublist, &expanded);
  // The same reference goes in as the key and as the new value, so only the text changes; sublist
  // and expansion go back as read.
  HL_SetListItem(list, ref, text, ref, sublist, expanded);
}

void HL_GetListItemText(long list, long position, Str255 text) {
  long ref = 0;
  HL_GetListItem(list, position, &ref, text, nullptr, nullptr);
}

void HL_SetListItemEnterable(long list, long ref, bool enterable) {
  bool old = false;
  long styles = 0, icon = 0;
  // Styles and icon are read first because the command sets all three properties at once.
  HL_GetListItemProperties(list, ref, &old, &styles, &icon);
  HL_SetListItemProperties(list, ref, enterable, styles, icon);
}

void HL_GetListItemEnterable(long list, long ref, bool* enterable) {
  HL_GetListItemProperties(list, ref, enterable, nullptr, nullptr);
}

// Finds the item after the given one and inserts before it; where the given item is the last of
// its level, it appends to that level's list instead. Children and top-level items take separate
// paths, because a child's level is its parent's sublist.
void HL_AddSibling(long list, long position, ConstStr255Param text, long newRef) {
  if (!HL_IsAList(list)) return;
  position = WorkPosition(list, position);
  // A position below 1 was replaced by the selected item; with none selected it is still below 1
  // and nothing is added.
  if (position < 1) return;
  long ref = 0, sublist = 0;
  bool expanded = false;
  Str255 itemText;
  HL_GetListItem(list, position, &ref, itemText, &sublist, &expanded);
  long parent = HL_ListItemParent(list, ref);
  long nextRef = 0;
  Str255 ignored;
  if (parent != 0) {
    long parentPosition = HL_ListItemPosition(list, parent);
    long parentRef = 0, parentSublist = 0;
    bool parentExpanded = false;
    Str255 parentText;
    HL_GetListItem(list, parentPosition, &parentRef, parentText, &parentSublist, &parentExpanded);
    // The distance from the parent is compared with the size of its sublist. With a parent at 3
    // and four childless children, the item at 5 gives 2, not 4, so the new item goes before
    // position 6; the item at 7 gives 4 and is the last.
    if (position - parentPosition != HL_CountListItems(parentSublist)) {
      HL_GetListItem(list, position + 1, &nextRef, ignored, nullptr, nullptr);
      HL_InsertListItem(list, nextRef, text, newRef, 0, false);
      return;
    }
    HL_AppendToList(parentSublist, text, newRef, 0, false);
    // Writes the parent back with the text, reference and expansion read above, now that its
    // sublist has grown.
    HL_SetListItem(list, parentRef, parentText, parentRef, parentSublist, parentExpanded);
    return;
  }
  // Collapsing the item first makes position + 1 the next top-level item; while it is expanded,
  // that position would hold its first child. The count tested next also leaves its children out.
  HL_SetListItem(list, ref, itemText, ref, sublist, false);
  if (position != HL_CountListItems(list)) {
    HL_GetListItem(list, position + 1, &nextRef, ignored, nullptr, nullptr);
    HL_InsertListItem(list, nextRef, text, newRef, 0, false);
  } else {
    HL_AppendToList(list, text, newRef, 0, false);
  }
  // Restores the expansion the item had on entry.
  HL_SetListItem(list, ref, itemText, ref, sublist, expanded);
}

// The item ends up expanded, whatever its state was before, because the insertion needs its
// children at visible positions.
void HL_AddChild(long list, long position, ConstStr255Param text, long newRef) {
  if (!HL_IsAList(list)) return;
  position = WorkPosition(list, position);
  if (position < 1) return;
  long ref = 0, sublist = 0;
  bool expanded = false;
  Str255 itemText;
  HL_GetListItem(list, position, &ref, itemText, &sublist, &expanded);
  if (sublist == 0) sublist = HL_NewList();
  if (sublist == 0) return;  // no list could be made: the item stays as it was
  HL_SetListItem(list, ref, itemText, ref, sublist, true);
  HL_RedrawList(list);
  HL_RedrawList(sublist);
  // An empty sublist has no first child to insert before, and position + 1 would belong to another
  // item, so the text is appended.
  if (HL_CountListItems(sublist) == 0) {
    HL_AppendToList(sublist, text, newRef, 0, false);
    HL_SetListItem(list, ref, itemText, ref, sublist, true);
    return;
  }
  long firstRef = 0;
  Str255 ignored;
  // With the item expanded at position 4, its first child is at 5; that child's reference marks
  // where the new one goes.
  HL_GetListItem(list, position + 1, &firstRef, ignored, nullptr, nullptr);
  HL_InsertListItem(list, firstRef, text, newRef, 0, false);
}

namespace {

void SetAllExpanded(long list, bool expand) {
  if (!HL_IsAList(list)) return;
  // The count is taken anew on each pass because changing an item changes how many are visible.
  // Expanding item 1 of 3 with two children raises it to 5, so the children are visited and nested
  // sublists open too; after a collapse, i + 1 is the next item outside the collapsed one.
  for (long i = 1; i <= HL_CountListItems(list); ++i) {
    long ref = 0, sublist = 0;
    bool expanded = false;
    Str255 text;
    HL_GetListItem(list, i, &ref, text, &sublist, &expanded);
    // Items without a sublist or already in the wanted state are left alone, which spares a
    // rewrite and a redraw.
    if (sublist != 0 && expanded != expand) {
      HL_SetListItem(list, ref, text, ref, sublist, expand);
      HL_RedrawList(list);
    }
  }
}

}  // namespace

void HL_ExpandAll(long list) { SetAllExpanded(list, true); }

void HL_CollapseAll(long list) { SetAllExpanded(list, false); }

void HL_BackDoorCall(Handle data) {
  if (!data) return;
  CHandleStream stream(data, 0);
  long operation = 0;
  // A failed read of the operation number ends the call with no list touched.
  if (stream.Read(&operation) != noErr) return;
  long list = 0, position = 0, newRef = 0;
  Str255 text;
  switch (operation) {
    case 1:
    case 2:
      // The || operands run left to right, which fixes the read order as list, position, text,
      // reference; a failure at any of them returns before a list is changed.
      if (stream.Read(&list) != noErr || stream.Read(&position) != noErr || stream.Read(text, false) != noErr ||
          stream.Read(&newRef) != noErr)
        return;
      if (operation == 1) HL_AddSibling(list, position, text, newRef);
      else HL_AddChild(list, position, text, newRef);
      break;
    case 3:
    case 4:
      if (stream.Read(&list) != noErr) return;
      if (operation == 3) HL_ExpandAll(list);
      else HL_CollapseAll(list);
      break;
    default: break;
  }
}
