// Host-form dialogs: creation, the modal loop, the form's variables, objects and arrays, and the
// lists of tables and fields, each one host call.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "BigEndian.h"
#include "FourD.h"
#include "FourDDialog.h"
#include "MacMemory.h"
#include "Resources.h"
#include "ScopeGuards.h"
#include "Streams.h"
#include "TextUtils.h"
#include "ValueBlock.h"
#include "XAreaManager.h"

namespace {

// These values are tied to the layout of the parameter block or are marks sent to the host as they
// are, so changing one changes what the host receives.
enum {
  // The field runs from +310 to +391, which is 82 bytes: 81 characters and the closing NUL of a C
  // string, or a length byte and 81 characters of a Pascal one.
  kMaxBlockString2 = 81,     // the string at +310 ends before +392
  kCreationMark = 0x36353635,  // sent at +304 of dialog creation
  kAreaHandlerMark = 6642,     // sent at +276 with an area handler
  kHListFlag = 911,            // sent at +284 of the list selectors when their flag is set
  // The comparison is strictly greater: 255 characters still travel as a Pascal string, the most
  // its length byte can count, and 256 go as a handle.
  kLongTextThreshold = 255,    // longer C strings go into arrays as texts
};

const ResType kStringListType = 'STR#';
const ResType kValueListType = 'TLPL';

// The block's fields are 32 bits wide, so an address is narrowed to its low half here. The round
// trip through FromLong holds only where pointers are 32 bits, which the size assertion on
// AreaHandlerRecord also demands.
inline int32_t AsLong(const void* p) { return (int32_t)(uintptr_t)p; }
template <typename T>
inline T FromLong(int32_t value) {
  // The step through UInt32 stops sign extension: an address such as 0x80001000 is a negative
  // int32_t, and it must widen with zeros, not ones.
  return (T)(uintptr_t)(UInt32)value;
}

// A block for an operation on the dialog, with the object's name at +310.
ParameterBlock DialogBlock(const FourDDialog* dialog, const char* name = nullptr) {
  // The block starts zeroed, so a field that a caller does not set reaches the host as 0. Without
  // a name the string at +310 stays empty.
  ParameterBlock pb = {};
  pb.fLong1 = AsLong(dialog);
  if (name) {
    // The length stops at 81, so the NUL lands at index 81 at the latest, the last byte of the
    // field. A name of 100 characters is cut without any error, and may then match no object or
    // the wrong one.
    size_t n = strnlen(name, kMaxBlockString2);
    memcpy(pb.fString2, name, n);
    pb.fString2[n] = 0;
  }
  return pb;
}

// The C string at +310 into the caller's buffer (81 characters and a NUL at most).
void CopyCString2(const ParameterBlock& pb, char* out) {
  // The scan is bounded, so an answer that fills the field without a NUL is still cut at 81
  // characters. The caller's buffer must hold 82 bytes.
  size_t n = strnlen((const char*)pb.fString2, kMaxBlockString2);
  memcpy(out, pb.fString2, n);
  out[n] = 0;
}

// A null text is sent as the empty string. Only the length byte and the characters are written,
// and the rest of the field keeps what it had.
void PutPString1(ParameterBlock& pb, ConstStr255Param text) {
  unsigned char n = text ? text[0] : 0;
  pb.fString1[0] = n;
  if (n) memcpy(pb.fString1 + 1, text + 1, n);
}

// Copies the length byte and the characters it counts, up to 256 bytes in all. Bytes of the output
// beyond the string are not touched.
void CopyPString1(const ParameterBlock& pb, Str255 out) { memcpy(out, pb.fString1, (size_t)pb.fString1[0] + 1); }

// The length must fit one byte, so a text of 300 characters becomes a Pascal string of 255. A null
// text gives length 0.
void CToPString(const char* text, Str255 out) {
  size_t n = text ? strnlen(text, 255) : 0;
  out[0] = (unsigned char)n;
  if (n) memcpy(out + 1, text, n);
}

// The host reports its error inside the block. CallFourD puts unimpErr there when no entry point
// is known, so a missing host looks to the callers like any other failed call.
long Call(short selector, ParameterBlock& pb) {
  FourD::CallFourD(selector, pb);
  return pb.fError;
}

long Simple(const FourDDialog* dialog, short selector, const char* name = nullptr) {
  ParameterBlock pb = DialogBlock(dialog, name);
  return Call(selector, pb);
}

// For selectors whose single argument travels in fLong2. The ones that expect it in fFlag1 go
// through WithFlag, and the two are not interchangeable.
long WithLong2(const FourDDialog* dialog, short selector, const char* name, long value) {
  ParameterBlock pb = DialogBlock(dialog, name);
  pb.fLong2 = value;
  return Call(selector, pb);
}

long WithFlag(const FourDDialog* dialog, short selector, const char* name, bool flag) {
  ParameterBlock pb = DialogBlock(dialog, name);
  pb.fFlag1 = flag ? 1 : 0;
  return Call(selector, pb);
}

long WithString1(const FourDDialog* dialog, short selector, const char* name, ConstStr255Param text) {
  ParameterBlock pb = DialogBlock(dialog, name);
  PutPString1(pb, text);
  return Call(selector, pb);
}

// One selector serves both kinds of title. fFlag1 tells the host how to read the name: 1 for a
// variable, 0 for a form object.
long SetTitle(const FourDDialog* dialog, const char* name, ConstStr255Param title, bool variable) {
  ParameterBlock pb = DialogBlock(dialog, name);
  PutPString1(pb, title);
  pb.fFlag1 = variable ? 1 : 0;
  return Call(kFDSel_DlgSetTitle, pb);
}

// A new handle with the bytes (an empty one for none); null when memory runs out.
Handle NewHandleWith(const void* bytes, long size) {
  // A negative size is treated as 0. The copy is skipped then, so `bytes` may be null whenever the
  // size is not positive.
  Handle h = NewHandle(size > 0 ? size : 0);
  if (h && size > 0) memcpy(*h, bytes, (size_t)size);
  return h;
}

// The host's empty picture: an empty picture record (size and a zero frame) and the 6-byte
// trailer the host keeps after its pictures.
Handle NewEmptyHostPicture() { return NewHandleClear(10 + 6); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// FourD: creation and user data

FourDDialog* FourD::CreateFourDDialogContext() {
  // The context comes back in fLong1 and can be passed on as the last argument of
  // CreateFourDDialog.
  ParameterBlock pb = {};
  CallFourD(kFDSel_DlgCreateContext, pb);
  return pb.fError == noErr ? FromLong<FourDDialog*>(pb.fLong1) : nullptr;
}

// The two strings use different forms: the form name is turned into a C string in fString1, while
// the title stays a Pascal string in fString2. Null for either sends an empty one.
FourDDialog* FourD::CreateFourDDialog(ConstStr255Param form, ConstStr255Param title, short value, long flags,
                                      bool flag, Rect* rect, FourDDialog* context) {
  ParameterBlock pb = {};
  unsigned char n = form ? form[0] : 0;
  if (n) memcpy(pb.fString1, form + 1, n);
  pb.fString1[n] = 0;
  unsigned char t = title ? title[0] : 0;
  // The length byte takes the first of the field's 82 bytes, which leaves 81 for characters. A
  // longer title is cut so that it does not run into the fields after it.
  if (t > kMaxBlockString2) t = kMaxBlockString2;
  pb.fString2[0] = t;
  if (t) memcpy(pb.fString2 + 1, title + 1, t);
  pb.fShort = value;
  pb.fLong3 = flags;
  pb.fFlag1 = flag ? 1 : 0;
  // The host is given the address of a rectangle even when the caller has none. This one is
  // declared at function level because it must still exist while the host call runs.
  Rect none = {0, 0, 0, 0};
  pb.fLong2 = AsLong(rect ? rect : &none);
  pb.fLong4 = AsLong(context);
  pb.fValue = kCreationMark;
  {
    // The plug-in's resource file is current only inside this block, for the creation call; the
    // guard's scope ends before the answer is read.
    SResFileSetter useFile(fPackageResFile);
    CallFourD(kFDSel_DlgCreate, pb);
  }
  return pb.fError == noErr ? FromLong<FourDDialog*>(pb.fLong1) : nullptr;
}

// The pointer is kept by the host as a 32-bit value, and nothing here owns or frees what it points
// to. An error from the host is dropped.
void FourD::FourDDialog_SetUserData(FourDDialog* dialog, void* data) {
  ParameterBlock pb = DialogBlock(dialog);
  pb.fLong2 = AsLong(data);
  CallFourD(kFDSel_DlgSetUserData, pb);
}

// Null can mean either that the host answered an error or that the stored value is null; the
// caller cannot tell them apart.
void* FourD::FourDDialog_GetUserData(FourDDialog* dialog) {
  ParameterBlock pb = DialogBlock(dialog);
  CallFourD(kFDSel_DlgGetUserData, pb);
  return pb.fError == noErr ? FromLong<void*>(pb.fLong2) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// The dialog's life

long FourDDialog::ModalDialog(FourDDialogFilterProc filter, char* object, bool* done, bool* cancelled) {
  ParameterBlock pb = DialogBlock(this);
  pb.fLong2 = AsLong((const void*)filter);
  // Tells the host what kind of code the filter address in fLong2 points to. It is sent even when
  // the filter is null.
  pb.fLong3 = kFDCodeType_Native;
  Call(kFDSel_DlgModal, pb);
  // Emptied before the error test, so the caller gets a terminated string on both paths.
  if (object) object[0] = 0;
  if (pb.fError != noErr) return pb.fError;
  if (object) CopyCString2(pb, object);
  // The flags sit in the opposite order to the parameters: done is fFlag2 and cancelled is fFlag1.
  if (done) *done = pb.fFlag2 != 0;
  if (cancelled) *cancelled = pb.fFlag1 != 0;
  return noErr;
}

void FourDDialog::Close() { Simple(this, kFDSel_DlgClose); }

// Cancel and Validate share one selector, and the value in fLong2 decides: 1 cancels, 0 validates.
void FourDDialog::Cancel() { WithLong2(this, kFDSel_DlgCancelOrValidate, nullptr, 1); }

void FourDDialog::Validate() { WithLong2(this, kFDSel_DlgCancelOrValidate, nullptr, 0); }

// The host answers in fLong2, the same field in which SwitchToDlogContext sends its context.
void* FourDDialog::SwitchTo4DContext() {
  ParameterBlock pb = DialogBlock(this);
  Call(kFDSel_DlgSwitchTo4DContext, pb);
  return pb.fError == noErr ? FromLong<void*>(pb.fLong2) : nullptr;
}

void FourDDialog::SwitchToDlogContext(void* context) {
  WithLong2(this, kFDSel_DlgSwitchToDlogContext, nullptr, AsLong(context));
}

long FourDDialog::CurrentPage() {
  ParameterBlock pb = DialogBlock(this);
  Call(kFDSel_DlgCurrentPage, pb);
  return pb.fError == noErr ? pb.fLong2 : 0;
}

void FourDDialog::GotoPage(long page) { WithLong2(this, kFDSel_DlgGotoPage, nullptr, page); }

void FourDDialog::GetLastObject(char* object) {
  if (!object) return;
  ParameterBlock pb = DialogBlock(this);
  // Set before the call, so a host error leaves an empty string, not the caller's old content.
  object[0] = 0;
  if (Call(kFDSel_DlgGetLastObject, pb) == noErr) CopyCString2(pb, object);
}

void FourDDialog::GotoVariable(const char* name) { Simple(this, kFDSel_DlgGotoVariable, name); }

void FourDDialog::BeginUpdateVars() { Simple(this, kFDSel_DlgBeginUpdateVars); }

void FourDDialog::EndUpdateVars() { Simple(this, kFDSel_DlgEndUpdateVars); }

// On a host error no output is touched, so names are not emptied here as they are in
// GetLastObject. The buffers differ in size: `source` needs 82 bytes and `target` 256.
void FourDDialog::GetDragInfo(char* source, Point* sourcePoint, char* target, Point* targetPoint) {
  ParameterBlock pb = DialogBlock(this);
  if (Call(kFDSel_DlgGetDragInfo, pb) != noErr) return;
  if (source) CopyCString2(pb, source);
  // A Point is two 16-bit halves, so its four bytes are copied as they lie in the field. Splitting
  // the long by shifts would make the order of the halves depend on the machine's byte order.
  if (sourcePoint) memcpy(sourcePoint, &pb.fLong2, sizeof *sourcePoint);
  if (target) {
    // This selector's answer in fString1 is read as a C string, not as a Pascal one, so
    // CopyPString1 would take the first character for a length.
    size_t n = strnlen((const char*)pb.fString1, 255);
    memcpy(target, pb.fString1, n);
    target[n] = 0;
  }
  if (targetPoint) memcpy(targetPoint, &pb.fLong4, sizeof *targetPoint);
}

// ---------------------------------------------------------------------------------------------
// Variables and objects

long FourDDialog::GetLongVar(const char* name) {
  // Form variables carry their number in fValue, whereas array elements carry it in fLong3.
  ParameterBlock pb = DialogBlock(this, name);
  return Call(kFDSel_DlgGetLongVar, pb) == noErr ? pb.fValue : 0;
}

long FourDDialog::SetLongVar(const char* name, long value) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fValue = value;
  return Call(kFDSel_DlgSetLongVar, pb);
}

double FourDDialog::GetNativeRealVar(const char* name) {
  ParameterBlock pb = DialogBlock(this, name);
  if (Call(kFDSel_DlgGetRealVar, pb) != noErr) return 0;
  REAL_U real;
  // The host's real is an 80-bit one. It is copied into the union and converted there in place,
  // after which fDouble can be read. A failed conversion gives 0, just as a host error does.
  memcpy(&real, pb.fReal, sizeof real);
  if (FourD::SwapReal80To64(&real) != noErr) return 0;
  return real.fDouble;
}

long FourDDialog::SetNativeRealVar(const char* name, double value) {
  REAL_U real = {};
  real.fDouble = value;
  // Converted before the block is built: when the value cannot be converted the error is returned,
  // and the host is not called at all.
  long error = FourD::SwapReal64To80(&real);
  if (error != noErr) return error;
  ParameterBlock pb = DialogBlock(this, name);
  memcpy(pb.fReal, &real, sizeof pb.fReal);
  return Call(kFDSel_DlgSetRealVar, pb);
}

void FourDDialog::GetStringVar(const char* name, Str255 value) {
  if (!value) return;
  // The output is emptied first, so a failed call leaves a valid Pascal string of length 0.
  value[0] = 0;
  ParameterBlock pb = DialogBlock(this, name);
  if (Call(kFDSel_DlgGetStringVar, pb) == noErr) CopyPString1(pb, value);
}

long FourDDialog::SetStringVar(const char* name, ConstStr255Param value) {
  return WithString1(this, kFDSel_DlgSetStringVar, name, value);
}

long FourDDialog::SetStringVar(const char* name, const char* format, ...) {
  // The initial empty string is what gets sent when `format` is null. Otherwise vsnprintf keeps at
  // most 255 characters and the NUL, which is just what fits a Str255.
  char work[256] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    vsnprintf(work, sizeof work, format, args);
    va_end(args);
  }
  Str255 text;
  CToPString(work, text);
  return SetStringVar(name, text);
}

long FourDDialog::SetStringVar(const char* name, short list, short index) {
  Str255 item;
  FourD::GetPluginIndString(item, list, index);
  return SetStringVar(name, item);
}

Handle FourDDialog::GetTextVar(const char* name) {
  ParameterBlock pb = DialogBlock(this, name);
  return Call(kFDSel_DlgGetTextVar, pb) == noErr ? (Handle)pb.fHandle : nullptr;
}

long FourDDialog::SetTextVar(const char* name, Handle text) {
  // Two cases are told apart: a null argument becomes a new empty handle, and a handle that is
  // still null after that means the allocation failed.
  if (!text) text = NewHandle(0);
  if (!text) return memFullErr;
  ParameterBlock pb = DialogBlock(this, name);
  pb.fHandle = text;
  return Call(kFDSel_DlgSetTextVar, pb);
}

long FourDDialog::SetTextVar(const char* name, ConstStr255Param text) {
  // The length byte is skipped, so only the characters go into the new handle. That handle passes
  // to the host through the overload below, which is why it is not disposed here.
  Handle h = NewHandleWith(text ? text + 1 : text, text ? text[0] : 0);
  if (!h) return memFullErr;
  return SetTextVar(name, h);
}

long FourDDialog::SetTextVar(const char* name, const char* text) {
  Handle h = NewHandleWith(text, text ? (long)strlen(text) : 0);
  if (!h) return memFullErr;
  return SetTextVar(name, h);
}

PicHandle FourDDialog::GetPictureVar(const char*) { return nullptr; }

long FourDDialog::SetPictureVar(const char* name, PicHandle picture) {
  ParameterBlock pb = DialogBlock(this, name);
  Handle empty = nullptr;
  // Only a null picture makes an allocation. A picture supplied by the caller is passed straight
  // through and is not released here.
  if (!picture) {
    empty = NewEmptyHostPicture();
    if (!empty) return memFullErr;
  }
  pb.fHandle = picture ? (void*)picture : (void*)empty;
  long error = Call(kFDSel_DlgSetPictureVar, pb);
  // The host copies the picture it is given; the empty one made here is ours to release.
  if (empty) DisposeHandle(empty);
  return error;
}

long FourDDialog::GetDateVar(const char* name, DateBlock* date) {
  ParameterBlock pb = DialogBlock(this, name);
  long error = Call(kFDSel_DlgGetDateVar, pb);
  // Six bytes are copied from fDateLong onwards, so a DateBlock must have its whole date in its
  // first six. With a null `date` the call is still made and only its error is answered.
  if (error == noErr && date) memcpy(date, &pb.fDateLong, 6);
  return error;
}

long FourDDialog::SetDateVar(const char* name, const DateBlock* date) {
  ParameterBlock pb = DialogBlock(this, name);
  // With a null date the zeroed field is sent as it is.
  if (date) memcpy(&pb.fDateLong, date, 6);
  return Call(kFDSel_DlgSetDateVar, pb);
}

long FourDDialog::GetTimeVar(const char* name) {
  ParameterBlock pb = DialogBlock(this, name);
  return Call(kFDSel_DlgGetTimeVar, pb) == noErr ? pb.fValue : 0;
}

long FourDDialog::SetTimeVar(const char* name, long seconds) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fValue = seconds;
  return Call(kFDSel_DlgSetTimeVar, pb);
}

long FourDDialog::GetVar(const char* name, ValueBlock* value) {
  if (!value) return paramErr;
  ParameterBlock pb = DialogBlock(this, name);
  // Here fHandle holds the address of the caller's record, not a handle. The host fills the record
  // in place, so it must exist for the whole call.
  pb.fHandle = value;
  return Call(kFDSel_DlgGetVar, pb);
}

long FourDDialog::SetVar(const char* name, ValueBlock* value) {
  if (!value) return paramErr;
  ParameterBlock pb = DialogBlock(this, name);
  pb.fHandle = value;
  return Call(kFDSel_DlgSetVar, pb);
}

bool FourDDialog::GetBooleanVar(const char* name) {
  ValueBlock value;
  // Zeroed so that a field the host does not fill holds a defined value when the record is
  // converted and freed.
  memset(&value, 0, sizeof value);
  if (GetVar(name, &value) != noErr) return false;
  UInt8 flag = 0;
  short error = Value2Boolean(&value, &flag);
  // Runs whether or not the conversion succeeded, because the record may own handles from the
  // host. The error is therefore kept and tested only afterwards.
  FreeValueBlock(&value);
  return error == noErr && flag != 0;
}

long FourDDialog::SetBooleanVar(const char* name, bool value) {
  ValueBlock record;
  memset(&record, 0, sizeof record);
  // The kind must agree with the member that is set. A boolean record holds no handle, so the
  // local one needs no freeing after the call.
  record.fKind = kValueBoolean;
  record.fBoolean = value ? 1 : 0;
  return SetVar(name, &record);
}

long FourDDialog::SetNumVarMinMax(const char* name, double minimum, double maximum) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = 1;
  // The bounds go as plain 8-byte doubles, as they do for real array elements, and not in the
  // 80-bit form used by SetNativeRealVar.
  memcpy(pb.fReal, &minimum, sizeof minimum);
  long error = Call(kFDSel_DlgSetNumVarMin, pb);
  // The maximum goes on the same block.
  memcpy(pb.fReal, &maximum, sizeof maximum);
  // The maximum is sent even when the minimum failed. The second call overwrites fError, so the
  // first result is saved before it, and it wins if both fail. An error may therefore leave one of
  // the two bounds applied.
  long second = Call(kFDSel_DlgSetNumVarMax, pb);
  return error != noErr ? error : second;
}

void FourDDialog::GetRect(const char* name, Rect* rect) {
  // The host writes into this local through its address, and the caller's rectangle is assigned
  // only once the call has succeeded.
  Rect work = {0, 0, 0, 0};
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = AsLong(&work);
  if (Call(kFDSel_DlgGetRect, pb) == noErr && rect) *rect = work;
}

void FourDDialog::Redraw(const char* name) { Simple(this, kFDSel_DlgRedraw, name); }

void FourDDialog::SetThreeStateCheckBox(const char* name, bool on) {
  WithLong2(this, kFDSel_DlgSetThreeStateCheckBox, name, on ? 1 : 0);
}

void FourDDialog::SetObjVisible(const char* name, bool visible) {
  WithLong2(this, kFDSel_DlgSetObjVisible, name, visible ? 1 : 0);
}

void FourDDialog::SetVarVisible(const char* name, bool visible) {
  WithLong2(this, kFDSel_DlgSetVarVisible, name, visible ? 1 : 0);
}

// Enabling and editability travel in fFlag1, unlike the visibility calls above, which use fLong2.
void FourDDialog::SetVarEnabled(const char* name, bool enabled) { WithFlag(this, kFDSel_DlgSetVarEnabled, name, enabled); }

void FourDDialog::SetEditable(const char* name, bool editable) { WithFlag(this, kFDSel_DlgSetEditable, name, editable); }

void FourDDialog::SetEntryFilter(const char* name, ConstStr255Param filter) {
  WithString1(this, kFDSel_DlgSetEntryFilter, name, filter);
}

void FourDDialog::SetEntryFormat(const char* name, ConstStr255Param format) {
  WithString1(this, kFDSel_DlgSetEntryFormat, name, format);
}

void FourDDialog::SetVarTitle(const char* name, ConstStr255Param title) { SetTitle(this, name, title, true); }

void FourDDialog::SetVarTitle(const char* name, const char* title) {
  Str255 work;
  CToPString(title, work);
  SetTitle(this, name, work, true);
}

void FourDDialog::SetVarTitle(const char* name, short list, short index) {
  Str255 item;
  FourD::GetPluginIndString(item, list, index);
  SetTitle(this, name, item, true);
}

void FourDDialog::SetObjTitle(const char* name, ConstStr255Param title) { SetTitle(this, name, title, false); }

void FourDDialog::SetObjTitle(const char* name, const char* title) {
  Str255 work;
  CToPString(title, work);
  SetTitle(this, name, work, false);
}

void FourDDialog::SetObjTitle(const char* name, short list, short index) {
  Str255 item;
  FourD::GetPluginIndString(item, list, index);
  SetTitle(this, name, item, false);
}

void FourDDialog::UpdateObjTitle(const char* name) { Simple(this, kFDSel_DlgUpdateObjTitle, name); }

long FourDDialog::SetAreaHandler(const char* name, FourDDialogAreaProc handler, void* data) {
  ParameterBlock pb = DialogBlock(this, name);
  // The handler's address is sent in both fValue and fLong4. The host stores `data` and hands it
  // back as the handler's first argument, so it must outlive this call, and a local variable will
  // not do.
  pb.fValue = AsLong((const void*)handler);
  pb.fLong4 = AsLong((const void*)handler);
  pb.fHandle = data;
  pb.fLong2 = kAreaHandlerMark;
  pb.fLong3 = kFDCodeType_Native;
  return Call(kFDSel_DlgSetAreaHandler, pb);
}

// ---------------------------------------------------------------------------------------------
// Plug-in areas in a dialog's area object

namespace {

// What the host hands back to FourDDialogAreaHandler: the area reference cell, then the manager.
struct AreaHandlerRecord {
  CXArea* reference;
  CXAreaManager* manager;
};
// The record is two 4-byte pointers that the handler recovers by casting a long pointer. A build
// with wider pointers stops here, and would also break the addresses sent through 32-bit fields.
static_assert(sizeof(AreaHandlerRecord) == 8, "area handler record");

enum { kAreaInitSize = 9, kAreaInitForm = 1, kAreaInitCreator = 2 };

}  // namespace

long FourDDialog::SetupPluginArea(const char* name, CXAreaManager* manager, short page) {
  if (!manager) return 0;
  // The record is allocated before any area exists, so running out of memory needs no area to be
  // undone. From here on each path that answers 0 disposes it; on success it lives until the close
  // event.
  AreaHandlerRecord* record = (AreaHandlerRecord*)NewPtrClear(sizeof(AreaHandlerRecord));
  if (!record) return 0;
  WindowRef window = nullptr;
  for (WindowRef w = FourD::LMGetWindowList(); w; w = FourD::GetNextMacWindow(w)) {
    // The dialog cannot be asked for its window, so the host's window list is searched for the one
    // that belongs to this dialog. The dialog must therefore already have a window, or 0 is
    // answered.
    if (FourD::GetFourDDialogFromWindow(w) == this) {
      window = w;
      break;
    }
  }
  if (!window) {
    DisposePtr((Ptr)record);
    return 0;
  }

  InitXStruct init;
  memset(&init, 0, sizeof init);
  init.size = kAreaInitSize;
  init.backColor = 0x00FFFFFF;
  init.formKind = kAreaInitForm;
  init.page = page;
  Rect rect = {0, 0, 0, 0};
  // If the host cannot give the object's rectangle, the zero one above stays and the area is
  // created with it.
  GetRect(name, &rect);
  Str255 areaName;
  CToPString(name, areaName);

  CXArea* area = nullptr;
  {
    // The dialog's port stays current for creation, for the null event and for the close on
    // failure, since the area may draw or measure in any of them.
    SPortSetter port(GetWindowPort(window));
    EventRecord event = {};
    event.what = kAreaNewFromEditor;
    // The event's message carries the address of `init`, so that structure must stay alive until
    // the dispatch returns.
    event.message = (UInt32)(uintptr_t)&init;
    event.modifiers = kAreaInitCreator;
    manager->DispatchEvent(&event, &rect, areaName, &area);
    // The creation event answers through `area`, and null means none was made. The null event gets
    // the same address and could clear it, hence the second test below.
    if (area) {
      EventRecord idle = {};
      manager->DispatchEvent(&idle, &rect, areaName, &area);
    }
    if (area) {
      // Both members are filled before the record is handed over, because FourDDialogAreaHandler
      // ignores events while the manager is null.
      record->reference = area;
      record->manager = manager;
      if (SetAreaHandler(name, &FourDDialogAreaHandler, record) == noErr) return (long)(uintptr_t)area;
      // The host will never send this area its events, nor its close: close it now.
      EventRecord close = {};
      close.what = kAreaClose;
      // After the close the code falls through to the shared disposal, so a record the host
      // refused is freed exactly once.
      manager->DispatchEvent(&close, &rect, areaName, &record->reference);
      area = nullptr;
    }
  }
  DisposePtr((Ptr)record);
  return 0;
}

void FourDDialogAreaHandler(long* data, Str255 name, Rect* rect, EventRecord* event) {
  AreaHandlerRecord* record = (AreaHandlerRecord*)data;
  if (!record || !event || !record->manager) return;
  // Read before the dispatch, which receives the event by pointer and could change it. The record
  // is freed only afterwards, because the dispatch still writes to its reference.
  bool closing = event->what == kAreaClose;
  record->manager->DispatchEvent(event, rect, name, &record->reference);
  if (closing) DisposePtr((Ptr)record);
}

// ---------------------------------------------------------------------------------------------
// Arrays

long FourDDialog::NewArrayLong(const char* name) { return Simple(this, kFDSel_DlgNewArrayLong, name); }
long FourDDialog::NewArrayReal(const char* name) { return Simple(this, kFDSel_DlgNewArrayReal, name); }
long FourDDialog::NewArrayString(const char* name) { return Simple(this, kFDSel_DlgNewArrayString, name); }
long FourDDialog::NewArrayText(const char* name) { return Simple(this, kFDSel_DlgNewArrayText, name); }
long FourDDialog::NewArrayPicture(const char* name) { return Simple(this, kFDSel_DlgNewArrayPicture, name); }

// The answer does not count element 0, so the elements run from 0 through this value. An empty
// array and a host error both give 0.
long FourDDialog::GetArraySize(const char* name) {
  ParameterBlock pb = DialogBlock(this, name);
  return Call(kFDSel_DlgGetArraySize, pb) == noErr ? pb.fLong2 : 0;
}

long FourDDialog::SetArrayElement(const char* name, long element, long value) {
  // The array selectors put the element number in fLong2. The value goes where its type belongs:
  // fLong3, fReal, fString1 or fHandle.
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  pb.fLong3 = value;
  return Call(kFDSel_DlgSetArrayLong, pb);
}

long FourDDialog::SetArrayElement(const char* name, long element, double value) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  memcpy(pb.fReal, &value, sizeof value);
  return Call(kFDSel_DlgSetArrayReal, pb);
}

long FourDDialog::SetArrayElement(const char* name, long element, ConstStr255Param value) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  PutPString1(pb, value);
  return Call(kFDSel_DlgSetArrayString, pb);
}

// The handle remains the caller's after the call, as the C string overload shows by disposing its
// own. This differs from SetTextVar, where the host takes it.
long FourDDialog::SetArrayElement(const char* name, long element, Handle text) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  pb.fHandle = text;
  return Call(kFDSel_DlgSetArrayText, pb);
}

long FourDDialog::SetArrayElement(const char* name, long element, const char* value) {
  size_t length = value ? strlen(value) : 0;
  if (length > kLongTextThreshold) {
    Handle text = NewHandleWith(value, (long)length);
    if (!text) return memFullErr;
    long error = SetArrayElement(name, element, text);
    // Disposed after success and failure alike, so the temporary text does not outlive the call.
    DisposeHandle(text);
    return error;
  }
  Str255 work;
  CToPString(value, work);
  return SetArrayElement(name, element, (ConstStr255Param)work);
}

long FourDDialog::SetArrayElement(const char* name, long element, PicHandle picture) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  pb.fHandle = picture;
  return Call(kFDSel_DlgSetArrayPicture, pb);
}

long FourDDialog::GetArrayElement(const char* name, long element, long* value) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  long error = Call(kFDSel_DlgGetArrayLong, pb);
  if (error == noErr && value) *value = pb.fLong3;
  return error;
}

long FourDDialog::GetArrayElement(const char* name, long element, double* value) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  long error = Call(kFDSel_DlgGetArrayReal, pb);
  if (error == noErr && value) memcpy(value, pb.fReal, sizeof *value);
  return error;
}

long FourDDialog::GetArrayElement(const char* name, long element, Str255 value) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  long error = Call(kFDSel_DlgGetArrayString, pb);
  if (error == noErr && value) CopyPString1(pb, value);
  return error;
}

long FourDDialog::GetArrayElement(const char* name, long element, char* value) {
  Str255 work;
  long error = GetArrayElement(name, element, work);
  if (error == noErr && value) {
    // A full string of 255 characters takes all 256 bytes of the buffer, the last for the NUL. On
    // error neither `work` nor the buffer is used.
    memcpy(value, work + 1, work[0]);
    value[work[0]] = 0;
  }
  return error;
}

long FourDDialog::GetArrayElement(const char* name, long element, Handle* text) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = element;
  long error = Call(kFDSel_DlgGetArrayText, pb);
  if (error == noErr && text) *text = (Handle)pb.fHandle;
  return error;
}

long FourDDialog::GetArrayElement(const char*, long, PicHandle* picture) {
  // Pictures are not read back from dialog arrays; the output is cleared.
  if (picture) *picture = nullptr;
  // The answer is success without any host call, so a caller must test the picture and not the
  // error.
  return noErr;
}

long FourDDialog::DeleteArrayElements(const char* name, long from, long count) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = from;
  pb.fLong3 = count;
  return Call(kFDSel_DlgDeleteArrayElements, pb);
}

long FourDDialog::FindInArray(const char* name, long value) {
  const long size = GetArraySize(name);
  // The search includes element 0, so an answer of 0 is a find and only -1 is a miss. With size 3
  // and elements 0, 5, 7, 7 a search for 7 answers 2, the first match. Elements that cannot be
  // read are passed over, and each step costs a host call.
  for (long i = 0; i <= size; i++) {
    long element = 0;
    if (GetArrayElement(name, i, &element) == noErr && element == value) return i;
  }
  return -1;
}

long FourDDialog::FindInArray(const char* name, double value) {
  const long size = GetArraySize(name);
  for (long i = 0; i <= size; i++) {
    double element = 0;
    // The comparison is exact, with no tolerance: a computed 0.1 + 0.2 does not find a stored 0.3,
    // and a NaN finds nothing.
    if (GetArrayElement(name, i, &element) == noErr && element == value) return i;
  }
  return -1;
}

long FourDDialog::FindInArray(const char* name, ConstStr255Param value) {
  if (!value) return -1;
  const long size = GetArraySize(name);
  for (long i = 0; i <= size; i++) {
    Str255 element;
    // Lengths are compared first, so the byte comparison stays inside both strings. It is
    // case-sensitive and follows no language rules.
    if (GetArrayElement(name, i, element) == noErr && element[0] == value[0] &&
        memcmp(element + 1, value + 1, value[0]) == 0)
      return i;
  }
  return -1;
}

long FourDDialog::FindInArray(const char* name, Handle text) {
  // A null text searches for an empty element, unlike the string search, which answers -1 for
  // null.
  const long wantedSize = text ? GetHandleSize(text) : 0;
  const long size = GetArraySize(name);
  for (long i = 0; i <= size; i++) {
    Handle element = nullptr;
    if (GetArrayElement(name, i, &element) != noErr) continue;
    const long elementSize = element ? GetHandleSize(element) : 0;
    // Two empty texts are equal without a comparison, which matters because either handle may be
    // null and must not be dereferenced then.
    bool equal = elementSize == wantedSize && (wantedSize == 0 || memcmp(*element, *text, (size_t)wantedSize) == 0);
    // Each element read is a new handle owned here, so it is released before the match is
    // returned, or every pass would leak one.
    if (element) DisposeHandle(element);
    if (equal) return i;
  }
  return -1;
}

long FourDDialog::LoadTextArrayFromTableNames(const char* name, bool flag) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong4 = flag ? kHListFlag : 0;
  return Call(kFDSel_DlgLoadArrayFromTableNames, pb);
}

long FourDDialog::LoadTextArrayFromFieldNames(const char* name, long table, bool flag) {
  ParameterBlock pb = DialogBlock(this, name);
  // The table number is narrowed to 16 bits.
  pb.fShort1 = (int16_t)table;
  pb.fLong4 = flag ? kHListFlag : 0;
  return Call(kFDSel_DlgLoadArrayFromFieldNames, pb);
}

long FourDDialog::LoadTextArrayFromResource(const char* name, short id) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong2 = (int32_t)kStringListType;
  pb.fLong3 = id;
  // The guard lasts until the function returns, so the plug-in's file is current while the host
  // looks up the list by the type in fLong2 and the id in fLong3.
  SResFileSetter useFile(FourD::fPackageResFile);
  return Call(kFDSel_DlgLoadArrayFromResource, pb);
}

long FourDDialog::LoadTextArrayFromTTR(const char* name, Handle text, short value) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fHandle = text;
  pb.fLong2 = value;
  return Call(kFDSel_DlgLoadArrayFromTTR, pb);
}

void FourDDialog::LoadLongArrayFromResource(const char* name, short id) {
  // The array is created before the list is looked up, so a missing or too short resource leaves a
  // new array with nothing loaded.
  NewArrayLong(name);
  short count = 0;
  {
    SResFileSetter useFile(FourD::fPackageResFile);
    Handle list = GetResource(kStringListType, id);
    if (!list || GetHandleSize(list) < 2) return;
    // An 'STR#' begins with a big-endian 16-bit count: the bytes 00 03 mean three items. The size
    // test above guarantees that both bytes exist, and a count with its top bit set turns negative
    // and loads nothing.
    count = (short)GetBigEndian16(*list);
  }
  // Items and array elements are both numbered from 1, so the same index serves both and element 0
  // is left alone.
  for (short i = 1; i <= count; i++) {
    Str255 item;
    FourD::GetPluginIndString(item, id, i);
    long number = 0;
    StringToNum(item, &number);
    SetArrayElement(name, (long)i, number);
  }
}

void FourDDialog::LoadStringArrayFromResource(const char* name, short id) {
  // As with the long array, creation comes first, and an unreadable list leaves the new array
  // unfilled.
  NewArrayString(name);
  short count = 0;
  {
    SResFileSetter useFile(FourD::fPackageResFile);
    Handle list = GetResource(kStringListType, id);
    if (!list || GetHandleSize(list) < 2) return;
    count = (short)GetBigEndian16(*list);
  }
  for (short i = 1; i <= count; i++) {
    Str255 item;
    FourD::GetPluginIndString(item, id, i);
    SetArrayElement(name, (long)i, (ConstStr255Param)item);
  }
}

void FourDDialog::LoadLongAndStringArraysFromTLPLResource(const char* longName, const char* stringName, short id) {
  const bool withLongs = longName && longName[0];
  const bool withStrings = stringName && stringName[0];
  // Both arrays are created before the resource is read, so they exist even when the list is
  // missing.
  if (withLongs) NewArrayLong(longName);
  if (withStrings) NewArrayString(stringName);
  Handle list = FourD::GetPluginResource(kValueListType, id);
  if (!list) return;
  {
    // The stream works on the resource's handle, so this block ends it before ReleaseResource
    // gives the handle up.
    CHandleStream stream(list, 0);
    short count = 0;
    if (stream.Read(&count) == noErr) {
      for (short i = 1; i <= count; i++) {
        long value = 0;
        Str255 text;
        // Each entry is a value followed by its string. Both are read even when one array is
        // skipped, since the stream must advance to the next entry. If the data ends early, the
        // entries already stored remain.
        if (stream.Read(&value) != noErr || stream.Read(text, false) != noErr) break;
        // References in the text are resolved in place, before it is stored, so the array receives
        // the final wording.
        FourD::EvalPluginStringWithResRefs(text);
        if (withLongs) SetArrayElement(longName, (long)i, value);
        if (withStrings) SetArrayElement(stringName, (long)i, (ConstStr255Param)text);
      }
    }
  }
  ReleaseResource(list);
}

// ---------------------------------------------------------------------------------------------
// Hierarchical lists of tables and fields

long FourDDialog::NewTableFieldHList(const char* name, short table, bool a, bool b, bool c, bool d, bool e) {
  ParameterBlock pb = DialogBlock(this, name);
  // The flags do not follow the parameter order: `a` goes to fShort2, `b` to fFlag1, `c` to fLong4
  // as 911 or 0, `d` to fFlag2 and `e` to fLong3.
  pb.fShort1 = table;
  pb.fShort2 = a ? 1 : 0;
  pb.fFlag1 = b ? 1 : 0;
  pb.fFlag2 = d ? 1 : 0;
  pb.fLong2 = 0;
  pb.fLong3 = e ? 1 : 0;
  pb.fLong4 = c ? kHListFlag : 0;
  return Call(kFDSel_DlgNewTableFieldHList, pb);
}

long FourDDialog::SetTableFieldInHList(const char* name, short table, short field, bool flag) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fShort1 = table;
  pb.fShort2 = field;
  pb.fLong4 = flag ? kHListFlag : 0;
  return Call(kFDSel_DlgSetTableFieldInHList, pb);
}

long FourDDialog::GetTableFieldFromHList(const char* name, short* table, short* field, bool flag) {
  ParameterBlock pb = DialogBlock(this, name);
  pb.fLong4 = flag ? kHListFlag : 0;
  long error = Call(kFDSel_DlgGetTableFieldFromHList, pb);
  // The numbers come back in the two fields in which SetTableFieldInHList sends them. On error
  // neither output is written, so the caller should set them beforehand or test the answer.
  if (error == noErr) {
    if (table) *table = pb.fShort1;
    if (field) *field = pb.fShort2;
  }
  return error;
}

long FourDDialog::ClearHList(const char* name) { return Simple(this, kFDSel_DlgClearHList, name); }
