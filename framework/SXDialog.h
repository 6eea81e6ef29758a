// SXDialog: the base of the plug-in's modal dialogs. It names a host form kept in the plug-in's
// resource file ('FO4D', by the form's name), adapts the form's fonts to one of the plug-in's
// style lists before the host builds it, opens it through FourDDialog, runs the modal loop and
// hands item hits, events and the loading and unloading of the data to its virtual operations.
//
// A form resource is a FORM chunk: 'FORM', a big-endian u32 length L (the form ends at L + 8),
// 'LAYO', then atoms from offset 12: a u32 type, a u32 length n, n bytes of data and one pad byte
// when n is odd. 'FONT' atoms hold the font number (+0), size (+2) and style id (+8, negative for
// none); the first 'FLAG' atom holds two i16 values at +13 and +15.
#pragma once

#include "FourDDialog.h"
#include "MacTypes.h"
#include "QuickDraw.h"
#include "ScopeGuards.h"  // SPortSetter, for the dialogs' drawing

// Called for each atom of a form: its type, data and length, and the caller's data; a non-zero
// answer ends the walk.
typedef long (*FO4DAtomProc)(OSType type, unsigned char* data, long length, void* userData);

enum { kFO4DResourceType = 'FO4D' };

// Walks the atoms of a form resource (see above); nothing happens unless the resource begins with
// 'FORM', its length is not above the handle's size and 'LAYO' follows. The handle is locked for
// the walk. No atom runs past the form's end or the handle's.
void WalkFO4DAtoms(Handle form, FO4DAtomProc proc, void* userData);
// The fonts of the form's 'FONT' atoms from style list `styleList` of the plug-in (when it is 1
// or more): each atom with a style id of 0 or more takes that style's font and size when the list
// has it, and its style id becomes -1 in every case. Atoms too short for their fields are skipped.
void PatchFO4DFONTAtoms(Handle form, short styleList);

class SXDialog {
 public:
  // The form's name (at most 255 characters); the creation values 1 and 5 by default; the style
  // list for the fonts (0 or less leaves them as they are).
  SXDialog(const char* form, short value, long flags, short styleList);
  SXDialog(const char* form, short styleList);
  virtual ~SXDialog();
  SXDialog(const SXDialog&) = delete;
  SXDialog& operator=(const SXDialog&) = delete;

  // Closes the host dialog (or releases the context), forgets the window and releases the form
  // resource.
  virtual void Close();
  // An object was hit; the flags may be changed (clearing done keeps the dialog open).
  virtual void HandleItemHit(char* object, bool* done, bool* cancelled);
  // An event of the modal loop, with the object's name and the host's two bytes.
  virtual void EventFilter(EventRecord* event, char* object, unsigned char a, unsigned char b);
  virtual void PreLoadData();    // before the host builds the dialog
  virtual void PostLoadData();   // once the dialog is built
  virtual void UnloadData();     // when the dialog is confirmed

  // Builds the dialog (the title, or the form's name when there is none); answers whether the
  // host made one.
  bool Open(Rect* rect, const char* title, bool flag);
  bool Open(Rect* rect, ConstStr255Param title, bool flag);
  // Runs the modal loop until an object ends it; answers true unless the dialog was cancelled
  // (false without a dialog, and false when the host fails the loop).
  bool EventLoop(FourDDialogFilterProc filter = nullptr);
  long GetProcess();  // the host process of the dialog's window, 0 without a window

  // Walks the atoms of the loaded form resource (nothing without one).
  void ScanFO4DAtoms(FO4DAtomProc proc, void* userData);
  void PatchFONTAtoms();
  void ReadFLAGAtom();

  // The SXDialog kept as the dialog's user data (null for a null dialog).
  static SXDialog* GetSXDialogFromContext(void* dialog);
  // The filter given to the host when the caller names none: hands the event to the dialog's
  // EventFilter, with the object's name as a C string of at most 126 characters.
  static void DefaultDialogFilter(void* dialog, EventRecord* event, Str255 object, unsigned char a,
                                  unsigned char b);

  FourDDialog* Dialog() const { return fDialog; }
  WindowRef Window() const { return fWindow; }
  Handle FormResource() const { return fFormResource; }
  short Flag1() const { return fFlag1; }
  short Flag2() const { return fFlag2; }

 protected:
  Str255 fFormName;
  short fCreationShort;
  long fCreationLong;
  FourDDialog* fDialog;       // the context until Open, then the dialog; null after Close
  WindowRef fWindow;
  long fProcess;
  Handle fFormResource;       // the loaded 'FO4D', or null
  short fStyleResID;
  short fFlag1;
  short fFlag2;

 private:
  void Init(const char* form, short value, long flags, short styleList);
};
