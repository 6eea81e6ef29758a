// FourDDialog: a dialog built by the 4D host from one of the plug-in's forms. A FourDDialog
// pointer is the host's own dialog (or, before creation, the dialog context the host answered);
// the plug-in never reads into it. Every method is one host call on a fresh parameter block:
// the dialog goes at +272 and the object or variable name, when there is one, at +310 as a
// C string (cut to the 81 characters the field holds). Creation, the dialog contexts and the
// dialog's user data are FourD wrappers (FourD.h, "host-form dialogs").
//
// Getters write their outputs only when the host answers no error; the wrappers that answer a
// value give 0, false, null or an empty string on error.
#pragma once

#include "MacTypes.h"
#include "QuickDraw.h"

struct DateBlock;
struct ValueBlock;
class CXAreaManager;

// The filter the host calls while a modal dialog runs: the dialog, the event, the object's
// name and two bytes of the host's own.
typedef void (*FourDDialogFilterProc)(void* dialog, EventRecord* event, Str255 object, unsigned char,
                                      unsigned char);
// The procedure the host calls with the events of a dialog's plug-in area object.
typedef void (*FourDDialogAreaProc)(long* data, Str255 name, Rect* rect, EventRecord* event);
// The area procedure of SetupPluginArea: `data` is its handler record (the area reference, then
// the manager), freed when the area closes.
void FourDDialogAreaHandler(long* data, Str255 name, Rect* rect, EventRecord* event);

class FourDDialog {
 public:
  // ---- the dialog's life ----
  // Runs the modal loop until the host answers an object; its name (up to 81 characters and a
  // NUL) goes into `object`, the done and cancelled flags into the pointers given. Answers the
  // host's error (the flags are left as they were then and the name is empty).
  long ModalDialog(FourDDialogFilterProc filter, char* object, bool* done, bool* cancelled);
  void Close();
  void Cancel();
  void Validate();
  void* SwitchTo4DContext();                    // null on error
  void SwitchToDlogContext(void* context);
  long CurrentPage();                           // 0 on error
  void GotoPage(long page);
  void GetLastObject(char* object);             // empty on error
  void GotoVariable(const char* name);
  void BeginUpdateVars();
  void EndUpdateVars();
  // The names and points of the last drag; each output only when its pointer is given.
  void GetDragInfo(char* source, Point* sourcePoint, char* target, Point* targetPoint);

  // ---- variables and objects ----
  long GetLongVar(const char* name);            // 0 on error
  long SetLongVar(const char* name, long value);
  double GetNativeRealVar(const char* name);    // 0 on error
  long SetNativeRealVar(const char* name, double value);
  void GetStringVar(const char* name, Str255 value);  // empty on error
  long SetStringVar(const char* name, ConstStr255Param value);
  // Formatted into 256 bytes (at most 255 characters kept).
  long SetStringVar(const char* name, const char* format, ...) __attribute__((format(printf, 3, 4)));
  long SetStringVar(const char* name, short list, short index);  // the plug-in's string-list item
  // A text: the host's answer is the caller's handle (null on error).
  Handle GetTextVar(const char* name);
  // The host takes the handle; a null handle sends a new empty one.
  long SetTextVar(const char* name, Handle text);
  long SetTextVar(const char* name, ConstStr255Param text);
  long SetTextVar(const char* name, const char* text);  // a null text is the empty text
  PicHandle GetPictureVar(const char* name);    // not served: always null
  // A null picture sends the empty picture.
  long SetPictureVar(const char* name, PicHandle picture);
  long GetDateVar(const char* name, DateBlock* date);
  long SetDateVar(const char* name, const DateBlock* date);
  long GetTimeVar(const char* name);            // seconds; 0 on error
  long SetTimeVar(const char* name, long seconds);
  // A value record filled by the host (its handles are the caller's) / sent to it.
  long GetVar(const char* name, ValueBlock* value);
  long SetVar(const char* name, ValueBlock* value);
  bool GetBooleanVar(const char* name);         // false on error
  long SetBooleanVar(const char* name, bool value);
  long SetNumVarMinMax(const char* name, double minimum, double maximum);
  void GetRect(const char* name, Rect* rect);   // left as it was on error
  void Redraw(const char* name);
  void SetThreeStateCheckBox(const char* name, bool on);
  void SetObjVisible(const char* name, bool visible);
  void SetVarVisible(const char* name, bool visible);
  void SetVarEnabled(const char* name, bool enabled);
  void SetEditable(const char* name, bool editable);
  void SetEntryFilter(const char* name, ConstStr255Param filter);
  void SetEntryFormat(const char* name, ConstStr255Param format);
  void SetVarTitle(const char* name, ConstStr255Param title);
  void SetVarTitle(const char* name, const char* title);
  void SetVarTitle(const char* name, short list, short index);
  void SetObjTitle(const char* name, ConstStr255Param title);
  void SetObjTitle(const char* name, const char* title);
  void SetObjTitle(const char* name, short list, short index);
  void UpdateObjTitle(const char* name);
  long SetAreaHandler(const char* name, FourDDialogAreaProc handler, void* data);
  // Hosts a plug-in area of the manager's kind in the dialog's area object `name`, on form page
  // `page`: the area is made (602, then a null event) with the dialog's window current, and the
  // host sends its later events to FourDDialogAreaHandler. Answers the area reference (0: none).
  long SetupPluginArea(const char* name, CXAreaManager* manager, short page);

  // ---- arrays (elements numbered from 1; element 0 is the host's own) ----
  long NewArrayLong(const char* name);
  long NewArrayReal(const char* name);
  long NewArrayString(const char* name);
  long NewArrayText(const char* name);
  long NewArrayPicture(const char* name);
  long GetArraySize(const char* name);          // 0 on error
  long SetArrayElement(const char* name, long element, long value);
  long SetArrayElement(const char* name, long element, double value);
  long SetArrayElement(const char* name, long element, ConstStr255Param value);
  long SetArrayElement(const char* name, long element, Handle text);
  // More than 255 characters go as a text, others as a string.
  long SetArrayElement(const char* name, long element, const char* value);
  long SetArrayElement(const char* name, long element, PicHandle picture);
  long GetArrayElement(const char* name, long element, long* value);
  long GetArrayElement(const char* name, long element, double* value);
  long GetArrayElement(const char* name, long element, Str255 value);
  long GetArrayElement(const char* name, long element, char* value);  // 256 bytes
  long GetArrayElement(const char* name, long element, Handle* text);  // the caller's handle
  long GetArrayElement(const char* name, long element, PicHandle* picture);  // not served: null
  long DeleteArrayElements(const char* name, long from, long count);
  // The number of the first element (from 0) equal to the value, -1 when none is.
  long FindInArray(const char* name, long value);
  long FindInArray(const char* name, double value);
  long FindInArray(const char* name, ConstStr255Param value);
  long FindInArray(const char* name, Handle text);
  long LoadTextArrayFromTableNames(const char* name, bool flag);
  long LoadTextArrayFromFieldNames(const char* name, long table, bool flag);
  long LoadTextArrayFromResource(const char* name, short id);  // the plug-in's 'STR#'
  long LoadTextArrayFromTTR(const char* name, Handle text, short value);
  // A long (string) array from the items of the plug-in's 'STR#' (each read as a number).
  void LoadLongArrayFromResource(const char* name, short id);
  void LoadStringArrayFromResource(const char* name, short id);
  // Both arrays from the plug-in's 'TLPL' list of values and strings; an empty name skips its
  // array.
  void LoadLongAndStringArraysFromTLPLResource(const char* longName, const char* stringName, short id);

  // ---- hierarchical lists of tables and fields ----
  long NewTableFieldHList(const char* name, short table, bool a, bool b, bool c, bool d, bool e);
  long SetTableFieldInHList(const char* name, short table, short field, bool flag);
  long GetTableFieldFromHList(const char* name, short* table, short* field, bool flag);
  long ClearHList(const char* name);

 private:
  FourDDialog() = delete;  // only the host makes dialogs
};
