// The host's forms and dialogs: dialogs built from the plug-in's form resources, their variables,
// objects and arrays, pages and user data, and a scripted modal loop that calls the plug-in's
// filter.
#include <string.h>

#include "HostInternal.h"
#include "MacMemory.h"
#include "Resources.h"
#include "Windows.h"

namespace tlhost {

namespace {

using P = ParameterBlock;
// The object name goes to the filter as a Pascal string. The last two bytes come unchanged from
// the scripted step.
typedef void (*FilterProc)(void* dialog, EventRecord* event, unsigned char* object, unsigned char, unsigned char);

// Create refuses a block whose fValue differs from this.
constexpr int32_t kCreationMark = 0x36353635;
// DlgSetAreaHandler refuses a block whose fLong2 differs from this.
constexpr int32_t kAreaHandlerMark = 6642;
// Counts characters without the terminator: SetObjectName may write its zero at index 81, so the
// field needs 82 bytes.
constexpr size_t kObjectNameMax = 81;

std::map<CHost*, std::unique_ptr<CForms>>& AllForms() {
  static std::map<CHost*, std::unique_ptr<CForms>> forms;
  return forms;
}

// Form resources are big-endian. Reading byte by byte gives the right value whatever the machine's
// byte order or the pointer's alignment.
uint32_t Big32(const unsigned char* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
int16_t Big16(const unsigned char* p) { return (int16_t)((p[0] << 8) | p[1]); }

// The C string at +310 (the object or variable name).
std::string ObjectName(const P& b) { return std::string((const char*)b.fString2, strnlen((const char*)b.fString2, kObjectNameMax)); }

// A longer name is cut to 81 characters without an error.
void SetObjectName(P& b, const std::string& name) {
  size_t n = name.size() < kObjectNameMax ? name.size() : kObjectNameMax;
  memcpy(b.fString2, name.data(), n);
  b.fString2[n] = 0;
}

// Reads the form's atoms into the dialog: objects, fonts and the flags.
void ReadForm(Handle form, CHostDialog& d) {
  // Works on a copy of the bytes, so the pointers below do not depend on the handle staying in
  // place.
  std::string bytes = HandleBytes(form);
  const unsigned char* p = (const unsigned char*)bytes.data();
  // The resource is a 'FORM' chunk of type 'LAYO' with its atoms from byte 12. Anything else
  // leaves the dialog without objects and sets no error, so Create still goes on.
  if (bytes.size() < 12 || Big32(p) != 'FORM' || Big32(p + 8) != 'LAYO') return;
  // The stored size leaves out the first 8 bytes. It is then cut to the bytes really there, so a
  // size too large cannot lead the loop past the end.
  size_t end = (size_t)Big32(p + 4) + 8;
  if (end > bytes.size()) end = bytes.size();
  bool flagSeen = false;
  for (size_t at = 12; at + 8 <= end;) {
    uint32_t type = Big32(p + at), n = Big32(p + at + 4);
    const unsigned char* data = p + at + 8;
    // Comparing with the room left, instead of adding n to the position, keeps a huge n from
    // wrapping around.
    if (n > end - at - 8) break;
    if (type == 'FONT' && n >= 10) {
      d.fonts.push_back({Big16(data), Big16(data + 2), Big16(data + 8)});
    } else if (type == 'FLAG' && n >= 17 && !flagSeen) {
      // Only the first FLAG atom long enough counts; later ones are skipped.
      flagSeen = true;
      d.flag1 = Big16(data + 13);
      d.flag2 = Big16(data + 15);
    } else if (type == 'OBJT' && n >= 13 && 13u + data[12] <= n) {
      // An object atom holds the page at 0, the kind at 2, the role at 3, the rectangle at 4 to
      // 11, the name's length at 12 and its characters from 13. The condition above has made sure
      // that the name ends inside the atom.
      CFormObject o;
      o.page = Big16(data);
      o.kind = (EKind)data[2];
      o.role = data[3];
      o.rect = {Big16(data + 4), Big16(data + 6), Big16(data + 8), Big16(data + 10)};
      o.name.assign((const char*)data + 13, data[12]);
      // The highest page used by an object becomes the page count, which is the limit DlgGotoPage
      // checks.
      if (o.page > d.pages) d.pages = o.page;
      // Objects of a kind get a variable of the same name; the others exist only in the object
      // list.
      if (o.kind != kNoKind) d.Declare(o.name, o.kind);
      d.objects.push_back(o);
    }
    // Atoms are padded to an even length: 13 bytes of data move on by 8 + 13 + 1 = 22.
    at += 8 + n + (n & 1);
  }
}

// The dialog at +272, or null with the error set.
CHostDialog* DialogOf(CHost& h, P& b, bool contextToo = false) {
  CHostDialog* d = Forms(h).Find(BPtr(&b, 272));
  // Find answers null for closed dialogs too, so a call on one ends here with kFormBadDialog.
  // Contexts pass only where the caller asks for them: closing and the user data.
  if (!d || (d->isContext && !contextToo)) {
    b.fError = kFormBadDialog;
    return nullptr;
  }
  return d;
}

// The variable named at +310, or null with kFormNoObject.
CVar* VariableOf(CHost& h, P& b) {
  CHostDialog* d = DialogOf(h, b);
  if (!d) return nullptr;
  CVar* v = d->Variable(ObjectName(b));
  if (!v) b.fError = kFormNoObject;
  return v;
}

// The variable named at +310, made of `kind` when the dialog has none of that name.
CVar* VariableForSet(CHost& h, P& b, EKind kind) {
  CHostDialog* d = DialogOf(h, b);
  if (!d) return nullptr;
  std::string name = ObjectName(b);
  // An empty name is refused here so that no nameless variable is made.
  if (name.empty()) {
    b.fError = kFormNoObject;
    return nullptr;
  }
  // An existing variable keeps its own kind, whatever `kind` says; whether the value fits is left
  // to the Set that follows.
  CVar* v = d->Variable(name);
  return v ? v : &d->Declare(name, kind);
}

// A null variable is passed over without a new error, because the lookup before it has already set
// the right one.
void SetValue(CHost&, P& b, CVar* v, const CValue& value) {
  if (v && !v->Set(value)) b.fError = kFormNoObject;
}

// CHostDialog::Object also answers for variables that are not on the form, so kFormNoObject means
// that neither an object nor a variable has the name.
CFormObject* ObjectOf(CHost& h, P& b) {
  CHostDialog* d = DialogOf(h, b);
  if (!d) return nullptr;
  CFormObject* o = d->Object(ObjectName(b));
  if (!o) b.fError = kFormNoObject;
  return o;
}

// An array of the dialog (any array kind), or null with kFormNoObject.
CVar* ArrayOf(CHost& h, P& b) {
  CVar* v = VariableOf(h, b);
  // A null from VariableOf goes through as it is, with its error already set.
  if (v && !v->IsArray()) {
    b.fError = kFormNoObject;
    return nullptr;
  }
  return v;
}

// The element at +276 for a get (0 to the size).
bool GetElement(CHost& h, P& b, CValue* value) {
  CVar* a = ArrayOf(h, b);
  if (!a) return false;
  long i = b.fLong2;
  // Element 0 exists beside 1 to the size, so an array of size 3 answers for 0 to 3.
  if (i < 0 || i > a->Size()) {
    b.fError = kFormBadElement;
    return false;
  }
  *value = a->At(i);
  return true;
}

// Sets the element at +276; an element beyond the array makes it grow to that element.
void SetElement(CHost& h, P& b, const CValue& value) {
  CVar* a = ArrayOf(h, b);
  if (!a) return;
  long i = b.fLong2;
  if (i < 0) {
    b.fError = kFormBadElement;
    return;
  }
  // Setting element 5 of an array of size 2 resizes it to 5 first. If that fails, the block gets
  // -108, the Memory Manager's memFullErr, and no element is set.
  if (i > a->Size() && !a->Resize(i)) {
    b.fError = -108;
    return;
  }
  if (!a->AtPut(i, value)) b.fError = kFormNoObject;
}

void NewArray(CHost& h, P& b, EKind kind) {
  CHostDialog* d = DialogOf(h, b);
  if (!d) return;
  std::string name = ObjectName(b);
  if (name.empty()) {
    b.fError = kFormNoObject;
    return;
  }
  // Declare leaves a variable of the same kind as it is, so Clear is what drops the elements of an
  // array made again under its old name.
  CVar& v = d->Declare(name, kind);
  v.Clear();
}

// Closes a dialog: its window goes, its variables are freed.
void CloseDialog(CHost& h, CHostDialog& d) {
  // Marked first, so Find no longer answers for the dialog while its window goes. The record
  // itself stays in fDialogs, which keeps its address from being given to a new dialog and its
  // counters readable through Last.
  d.closed = true;
  if (d.window) {
    // The host's link from window to dialog is cut before the window is disposed of, while the
    // window pointer is still good.
    h.SetWindowDialog(d.window, nullptr);
    // The window may already have gone another way, and disposing of it twice would be an error.
    if (IsValidWindowPtr((WindowRef)d.window)) DisposeWindow((WindowRef)d.window);
    d.window = nullptr;
  }
  d.variables.clear();
}

// Each call plays one step of the script: it takes the step, runs its action, calls the plug-in's
// filter, applies an end request and reports the object and the flags. The plug-in is expected to
// call again until the done flag is set. Nothing here closes the dialog, which takes a DlgClose.
void Modal(CHost& h, P& b) {
  CHostDialog* d = DialogOf(h, b);
  if (!d) return;
  if (d->closed || b.fLong3 != (int32_t)'MACH') {
    b.fError = kFormBadDialog;
    return;
  }
  d->modalCalls++;
  CForms& forms = Forms(h);
  CDialogStep step;
  bool scripted = !forms.fSteps.empty();
  // An end request already waiting is answered at once: no step is taken from the script and the
  // filter is not called.
  if (d->endRequest == 0) {
    if (scripted) {
      step = std::move(forms.fSteps.front());
      forms.fSteps.pop_front();
    } else {
      step.done = step.cancelled = true;  // nobody answers: the dialog is cancelled
    }
    // The action runs before the filter, so the filter sees what the action changed in the dialog.
    if (step.action) step.action(*d);
    if (FilterProc filter = (FilterProc)BPtr(&b, 276)) {
      unsigned char name[256];
      CopyToPStr(step.object, name);
      d->filterCalls++;
      // Taken before the call because the filter is plug-in code that may close the dialog.
      // Afterwards the address is only compared in Find, which gives the pointer to go on with.
      void* self = BPtr(&b, 272);
      filter(self, &step.event, name, step.filterBytes[0], step.filterBytes[1]);
      // The filter may have closed the dialog.
      d = Forms(h).Find(self);
      // Leaves the block's name and flags as they were, since there is no dialog left to report
      // on.
      if (!d) return;
    }
  }
  // A request made by the action or the filter counts in this same call and overrides the step's
  // own flags: 2 is a cancel, 1 a validation. Resetting it to 0 keeps it from ending the next call
  // as well.
  if (d->endRequest != 0) {
    step.done = true;
    step.cancelled = d->endRequest == 2;
    d->endRequest = 0;
  }
  // The dialog remembers the last object that had a name, while the block gets this step's name
  // even when it is empty.
  if (!step.object.empty()) d->lastObject = step.object;
  SetObjectName(b, step.object);
  b.fFlag2 = step.done ? 1 : 0;
  b.fFlag1 = step.cancelled ? 1 : 0;
}

// Checks the mark and the context, finds the form resource by name, fills a new CHostDialog from
// the block and the form's atoms, and makes its window. The list in CForms owns the dialog; the
// plug-in gets its address at +272 and names the dialog by it in later calls.
void Create(CHost& h, P& b) {
  CForms& forms = Forms(h);
  void* context = BPtr(&b, 284);
  CHostDialog* ctx = context ? forms.Find(context) : nullptr;
  // A context is optional, but one that is given must be open and must come from DlgCreateContext;
  // an ordinary dialog is refused.
  if (b.fValue != kCreationMark || (context && (!ctx || !ctx->isContext))) {
    b.fError = kFormBadDialog;
    return;
  }
  std::string form((const char*)b.fString1, strnlen((const char*)b.fString1, 255));
  unsigned char pname[256];
  CopyToPStr(form, pname);
  // Get1NamedResource looks only in the current resource file, so the plug-in's file must be
  // current when it calls.
  Handle resource = Get1NamedResource('FO4D', pname);
  if (!resource) {
    b.fError = resNotFound;
    return;
  }
  auto d = std::make_unique<CHostDialog>();
  d->form = form;
  d->title = BPStr(&b, 310, 82);
  d->creationShort = b.fShort;
  d->creationLong = b.fLong3;
  d->creationFlag = b.fFlag1 != 0;
  if (const Rect* r = (const Rect*)BPtr(&b, 276)) d->rect = *r;
  d->context = context;
  d->resFile = CurResFile();
  d->process = h.CurrentProcess();
  ReadForm(resource, *d);
  Rect bounds = d->rect;
  // An empty or inverted rectangle gets a default window 300 high and 400 wide. d->rect keeps what
  // the plug-in passed.
  if (bounds.bottom <= bounds.top || bounds.right <= bounds.left) bounds = {60, 60, 360, 460};
  unsigned char title[256];
  CopyToPStr(d->title, title);
  WindowRef w = NewCWindow(nullptr, &bounds, title, true, movableDBoxProc, (WindowRef)-1, false, 0);
  d->window = w;
  // Taken now because the move into fDialogs below leaves d null.
  void* self = d.get();
  // Without a window the dialog is still made and answered; CloseDialog allows for the null.
  if (w) {
    h.AddWindow(w, d->process, d->title);
    h.SetWindowDialog(w, self);
  }
  forms.fDialogs.push_back(std::move(d));
  SetBPtr(&b, 272, self);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CFormObject* CHostDialog::Object(const std::string& name) {
  for (CFormObject& o : objects)
    if (o.name == name) return &o;
  // A variable the plug-in made is an object too (without a place on the form).
  if (!name.empty() && Variable(name)) {
    // Added on the first lookup, with its kind taken from the variable. Later lookups find it in
    // the loop above, so what is set on it is kept.
    CFormObject o;
    o.name = name;
    o.kind = Variable(name)->Kind();
    objects.push_back(o);
    return &objects.back();
  }
  return nullptr;
}

CVar* CHostDialog::Variable(const std::string& name) {
  auto it = variables.find(name);
  return it == variables.end() ? nullptr : it->second.get();
}

// Makes the variable or changes its kind. When the kind already matches, the value stays and
// stringLength is ignored. Each variable sits behind its own pointer, so the reference stays good
// when others are added, until the dialog is closed.
CVar& CHostDialog::Declare(const std::string& name, EKind kind, int stringLength) {
  std::unique_ptr<CVar>& v = variables[name];
  if (!v) {
    v = std::make_unique<CVar>(kind, stringLength);
  } else if (v->Kind() != kind) {
    v->Retype(kind, stringLength);
  }
  return *v;
}

void CForms::QueueStep(CDialogStep step) { fSteps.push_back(std::move(step)); }

// A step with no action of its own: it reports the object and the flags, and the filter is still
// called if the plug-in gave one.
void CForms::QueueHit(const std::string& object, bool done, bool cancelled) {
  CDialogStep step;
  step.object = object;
  step.done = done;
  step.cancelled = cancelled;
  fSteps.push_back(std::move(step));
}

// Searches from the newest back and includes closed dialogs, so a dialog can still be examined
// after the plug-in has closed it.
CHostDialog* CForms::Last() {
  for (auto it = fDialogs.rbegin(); it != fDialogs.rend(); ++it)
    if (!(*it)->isContext) return it->get();
  return nullptr;
}

// Compares addresses without reading through the pointer, so a stale or foreign one from the
// plug-in gives null and does no harm. A closed dialog counts as not found.
CHostDialog* CForms::Find(const void* dialog) {
  if (!dialog) return nullptr;
  for (auto& d : fDialogs)
    if (d.get() == dialog) return d->closed ? nullptr : d.get();
  return nullptr;
}

long CForms::CountOpen() const {
  long n = 0;
  for (auto& d : fDialogs)
    if (!d->isContext && !d->closed) n++;
  return n;
}

// Makes an empty set for a host that has none yet, so the reference is good even before
// RegisterFormServices has run.
CForms& Forms(CHost& host) {
  std::unique_ptr<CForms>& f = AllForms()[&host];
  if (!f) f = std::make_unique<CForms>();
  return *f;
}

// Installs the dialog services on a new host.
void RegisterFormServices(CHost& host) {
  // Replaces whatever was kept under this address, so a host made where an earlier one stood
  // starts without its dialogs and steps. References taken from Forms before this call are no
  // longer good.
  AllForms()[&host] = std::make_unique<CForms>();

  // ---- the dialog's life ----
  host.OnSelector(kFDSel_DlgCreateContext, [](CHost& h, P& b) {
    // A context is a CHostDialog without form or window. Keeping it in the same list lets Find and
    // CloseDialog serve it too.
    auto d = std::make_unique<CHostDialog>();
    d->isContext = true;
    d->process = h.CurrentProcess();
    SetBPtr(&b, 272, d.get());
    Forms(h).fDialogs.push_back(std::move(d));
  });
  host.OnSelector(kFDSel_DlgCreate, &Create);
  host.OnSelector(kFDSel_DlgClose, [](CHost& h, P& b) {
    // The true lets contexts be closed here as well.
    if (CHostDialog* d = DialogOf(h, b, true)) CloseDialog(h, *d);
  });
  host.OnSelector(kFDSel_DlgModal, &Modal);
  host.OnSelector(kFDSel_DlgCancelOrValidate, [](CHost& h, P& b) {
    // Only notes the request, 1 in the block as a cancel and anything else as a validation. The
    // dialog ends when Modal next looks at it: later in the same call if the filter asked,
    // otherwise in the next one.
    if (CHostDialog* d = DialogOf(h, b)) d->endRequest = b.fLong2 == 1 ? 2 : 1;
  });
  host.OnSelector(kFDSel_DlgSwitchTo4DContext, [](CHost& h, P& b) {
    if (CHostDialog* d = DialogOf(h, b)) {
      // Both directions add to the same counter, so switching there and back counts 2.
      d->contextSwitches++;
      SetBPtr(&b, 276, d);
    }
  });
  host.OnSelector(kFDSel_DlgSwitchToDlogContext, [](CHost& h, P& b) {
    if (CHostDialog* d = DialogOf(h, b)) d->contextSwitches++;
  });
  host.OnSelector(kFDSel_DlgSetUserData, [](CHost& h, P& b) {
    // The pointer is kept as given; the host neither copies nor frees what it points to.
    if (CHostDialog* d = DialogOf(h, b, true)) d->userData = BPtr(&b, 276);
  });
  host.OnSelector(kFDSel_DlgGetUserData, [](CHost& h, P& b) {
    if (CHostDialog* d = DialogOf(h, b, true)) SetBPtr(&b, 276, d->userData);
  });
  host.OnSelector(kFDSel_DlgCurrentPage, [](CHost& h, P& b) {
    if (CHostDialog* d = DialogOf(h, b)) b.fLong2 = d->page;
  });
  host.OnSelector(kFDSel_DlgGotoPage, [](CHost& h, P& b) {
    CHostDialog* d = DialogOf(h, b);
    if (!d) return;
    // Pages count from 1. A page out of range sets the error and leaves the current page as it
    // was.
    if (b.fLong2 < 1 || b.fLong2 > d->pages) b.fError = kFormBadElement;
    else d->page = b.fLong2;
  });
  host.OnSelector(kFDSel_DlgGetLastObject, [](CHost& h, P& b) {
    if (CHostDialog* d = DialogOf(h, b)) SetObjectName(b, d->lastObject);
  });
  host.OnSelector(kFDSel_DlgGotoVariable, [](CHost& h, P& b) {
    // The second lookup cannot fail, because ObjectOf has just found the same dialog.
    if (CFormObject* o = ObjectOf(h, b)) DialogOf(h, b)->focus = o->name;
  });
  host.OnSelector(kFDSel_DlgBeginUpdateVars, [](CHost& h, P& b) {
    if (CHostDialog* d = DialogOf(h, b)) {
      // Batches may nest, and only the outermost begin counts: begin, begin, end, end is one
      // batch.
      if (d->updateDepth++ == 0) d->updateBatches++;
    }
  });
  host.OnSelector(kFDSel_DlgEndUpdateVars, [](CHost& h, P& b) {
    CHostDialog* d = DialogOf(h, b);
    if (!d) return;
    // An end too many is noted as a problem of the host and sets no error for the plug-in; the
    // depth stays at 0.
    if (d->updateDepth == 0) h.AddProblem("a batch of dialog updates ended that was never begun");
    else d->updateDepth--;
  });
  host.OnSelector(kFDSel_DlgGetDragInfo, [](CHost& h, P& b) {
    CHostDialog* d = DialogOf(h, b);
    if (!d) return;
    SetObjectName(b, d->dragSource);
    memcpy(&b.fLong2, &d->dragSourcePoint, 4);
    // Cut to 255 characters so that the terminator falls at index 255 at the latest.
    size_t n = d->dragTarget.size() < 255 ? d->dragTarget.size() : 255;
    memcpy(b.fString1, d->dragTarget.data(), n);
    b.fString1[n] = 0;
    memcpy(&b.fLong4, &d->dragTargetPoint, 4);
  });

  // ---- variables ----
  // As in 4D, an array taken as a number is its current element (a popup's or a list's choice).
  host.OnSelector(kFDSel_DlgGetLongVar, [](CHost& h, P& b) {
    if (CVar* v = VariableOf(h, b)) b.fValue = (int32_t)(v->IsArray() ? v->Current() : v->Long());
  });
  host.OnSelector(kFDSel_DlgSetLongVar, [](CHost& h, P& b) {
    CVar* v = VariableForSet(h, b, kLongint);
    // The number becomes the array's choice, written directly into its record so that the elements
    // stay untouched. Two-dimensional arrays go through SetValue like plain variables.
    if (v && v->IsArray() && v->Kind() != kArray2D)
      v->ArrayRecord()->current = (int16_t)b.fValue;
    else
      SetValue(h, b, v, CValue::Long(b.fValue));
  });
  host.OnSelector(kFDSel_DlgGetRealVar, [](CHost& h, P& b) {
    if (CVar* v = VariableOf(h, b)) {
      double value = v->Real();
      memcpy(b.fReal, &value, sizeof value);
      // Widens the 8 bytes just written to the 80-bit form the plug-in reads, using all 10 bytes
      // of the field.
      Real64To80(b.fReal);
    }
  });
  host.OnSelector(kFDSel_DlgSetRealVar, [](CHost& h, P& b) {
    // Works on a copy because Real80To64 converts in place, and the plug-in's block should keep
    // its value.
    unsigned char bytes[10];
    memcpy(bytes, b.fReal, sizeof bytes);
    Real80To64(bytes);
    double value;
    memcpy(&value, bytes, sizeof value);
    SetValue(h, b, VariableForSet(h, b, kReal), CValue::Real(value));
  });
  host.OnSelector(kFDSel_DlgGetStringVar, [](CHost& h, P& b) {
    if (CVar* v = VariableOf(h, b)) SetBPStr(&b, 10, v->Text());
  });
  host.OnSelector(kFDSel_DlgSetStringVar, [](CHost& h, P& b) {
    SetValue(h, b, VariableForSet(h, b, kString), CValue::String(BPStr(&b, 10)));
  });
  host.OnSelector(kFDSel_DlgGetTextVar, [](CHost& h, P& b) {
    if (CVar* v = VariableOf(h, b)) {
      std::string text = v->Text();
      Handle copy = NewHandleWith(text.data(), (long)text.size());
      // On failure the plug-in gets both the error and a null handle.
      if (!copy) b.fError = -108;
      b.fHandle = copy;  // the plug-in's
    }
  });
  host.OnSelector(kFDSel_DlgSetTextVar, [](CHost& h, P& b) {
    // The host takes the handle in every case.
    Handle text = (Handle)b.fHandle;
    // The characters must be copied before the handle is freed. Both happen before the dialog is
    // looked up, so the handle is released even if that fails.
    std::string bytes = HandleBytes(text);
    DisposeOwned(text);
    SetValue(h, b, VariableForSet(h, b, kText), CValue::Text(bytes));
  });
  host.OnSelector(kFDSel_DlgSetPictureVar, [](CHost& h, P& b) {
    if (!b.fHandle) {
      b.fError = -50;
      return;
    }
    // Unlike the text call above, this one copies the bytes and leaves the handle with the
    // plug-in.
    SetValue(h, b, VariableForSet(h, b, kPicture), CValue::Picture(HandleBytes((Handle)b.fHandle)));
  });
  host.OnSelector(kFDSel_DlgGetDateVar, [](CHost& h, P& b) {
    if (CVar* v = VariableOf(h, b)) {
      HostDateRecord date = v->Date();
      memcpy(&b.fDateLong, &date, 6);
    }
  });
  host.OnSelector(kFDSel_DlgSetDateVar, [](CHost& h, P& b) {
    HostDateRecord date;
    memcpy(&date, &b.fDateLong, 6);
    SetValue(h, b, VariableForSet(h, b, kDate), CValue::Date(date.day, date.month, date.year));
  });
  host.OnSelector(kFDSel_DlgGetTimeVar, [](CHost& h, P& b) {
    if (CVar* v = VariableOf(h, b)) b.fValue = (int32_t)v->Long();
  });
  host.OnSelector(kFDSel_DlgSetTimeVar, [](CHost& h, P& b) { SetValue(h, b, VariableForSet(h, b, kTime), CValue::Time(b.fValue)); });
  host.OnSelector(kFDSel_DlgGetVar, [](CHost& h, P& b) {
    HostValueRecord* r = (HostValueRecord*)b.fHandle;
    CVar* v = VariableOf(h, b);
    if (!v) return;
    // The -50 (paramErr) covers both a missing record and an array, which this call does not hand
    // out.
    if (!r || v->IsArray()) {
      b.fError = -50;
      return;
    }
    // A copy of the value whose handles become the plug-in's.
    CVar copy(v->Kind(), v->StringLength());
    copy.Set(v->Get());
    copy.ToRecord(r, &h);
    // Text and blobs get new handles of their own, so the plug-in can dispose of them without
    // touching the host's. Empty ones stay null.
    if (r->kind == kText && r->u.text.text) r->u.text.text = NewHandleWith(*r->u.text.text, GetHandleSize(r->u.text.text));
    else if (r->kind == kBlob && r->u.handle.handle) r->u.handle.handle = NewHandleWith(*r->u.handle.handle, GetHandleSize(r->u.handle.handle));
  });
  host.OnSelector(kFDSel_DlgSetVar, [](CHost& h, P& b) {
    HostValueRecord* r = (HostValueRecord*)b.fHandle;
    if (!r) {
      b.fError = -50;
      return;
    }
    // A variable made here takes its kind from the record.
    CVar* v = VariableForSet(h, b, (EKind)r->kind);
    if (v && !v->AdoptRecord(*r, &h)) b.fError = kFormNoObject;
  });

  // ---- objects ----
  host.OnSelector(kFDSel_DlgSetNumVarMin, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) {
      // One flag serves both bounds, so the later of the two calls decides whether the range
      // applies. The bound is stored in either case.
      o->hasRange = b.fLong2 == 1;
      memcpy(&o->minimum, b.fReal, 8);
    }
  });
  host.OnSelector(kFDSel_DlgSetNumVarMax, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) {
      o->hasRange = b.fLong2 == 1;
      memcpy(&o->maximum, b.fReal, 8);
    }
  });
  host.OnSelector(kFDSel_DlgGetRect, [](CHost& h, P& b) {
    CFormObject* o = ObjectOf(h, b);
    Rect* r = (Rect*)BPtr(&b, 276);
    // Set only when the object was found; otherwise ObjectOf's error would be overwritten.
    if (o && !r) b.fError = -50;
    if (o && r) *r = o->rect;
  });
  host.OnSelector(kFDSel_DlgRedraw, [](CHost& h, P& b) {
    // Without a name the call means the whole dialog: it is checked, and no object's redraws are
    // counted.
    if (ObjectName(b).empty()) {
      DialogOf(h, b);
      return;
    }
    if (CFormObject* o = ObjectOf(h, b)) o->redraws++;
  });
  host.OnSelector(kFDSel_DlgSetThreeStateCheckBox, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->threeState = b.fLong2 != 0;
  });
  host.OnSelector(kFDSel_DlgSetObjVisible, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->visible = b.fLong2 != 0;
  });
  host.OnSelector(kFDSel_DlgSetVarVisible, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->visible = b.fLong2 != 0;
  });
  host.OnSelector(kFDSel_DlgSetVarEnabled, [](CHost& h, P& b) {
    // Enabled and editable arrive in fFlag1, while visible and three-state arrive in fLong2.
    if (CFormObject* o = ObjectOf(h, b)) o->enabled = b.fFlag1 != 0;
  });
  host.OnSelector(kFDSel_DlgSetEditable, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->editable = b.fFlag1 != 0;
  });
  host.OnSelector(kFDSel_DlgSetEntryFilter, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->entryFilter = BPStr(&b, 10);
  });
  host.OnSelector(kFDSel_DlgSetEntryFormat, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->entryFormat = BPStr(&b, 10);
  });
  host.OnSelector(kFDSel_DlgSetTitle, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->title = BPStr(&b, 10);
  });
  host.OnSelector(kFDSel_DlgUpdateObjTitle, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->titleUpdates++;
  });
  host.OnSelector(kFDSel_DlgSetAreaHandler, [](CHost& h, P& b) {
    CFormObject* o = ObjectOf(h, b);
    if (!o) return;
    // The mark, the 'MACH' type and the equal pair fValue and fLong4 must all be right before
    // anything is stored, so a refused call leaves an earlier handler in place.
    if (b.fLong2 != kAreaHandlerMark || b.fLong3 != (int32_t)'MACH' || b.fValue != b.fLong4) {
      b.fError = -50;
      return;
    }
    o->areaHandler = BPtr(&b, 304);
    o->areaData = b.fHandle;
  });

  // ---- arrays ----
  host.OnSelector(kFDSel_DlgNewArrayLong, [](CHost& h, P& b) { NewArray(h, b, kLongintArray); });
  host.OnSelector(kFDSel_DlgNewArrayReal, [](CHost& h, P& b) { NewArray(h, b, kRealArray); });
  host.OnSelector(kFDSel_DlgNewArrayString, [](CHost& h, P& b) { NewArray(h, b, kStringArray); });
  host.OnSelector(kFDSel_DlgNewArrayText, [](CHost& h, P& b) { NewArray(h, b, kTextArray); });
  host.OnSelector(kFDSel_DlgNewArrayPicture, [](CHost& h, P& b) { NewArray(h, b, kPictureArray); });
  host.OnSelector(kFDSel_DlgGetArraySize, [](CHost& h, P& b) {
    if (CVar* a = ArrayOf(h, b)) b.fLong2 = (int32_t)a->Size();
  });
  host.OnSelector(kFDSel_DlgSetArrayLong, [](CHost& h, P& b) { SetElement(h, b, CValue::Long(b.fLong3)); });
  host.OnSelector(kFDSel_DlgGetArrayLong, [](CHost& h, P& b) {
    CValue v;
    if (GetElement(h, b, &v)) b.fLong3 = (int32_t)v.AsLong();
  });
  host.OnSelector(kFDSel_DlgSetArrayReal, [](CHost& h, P& b) {
    double value;
    // Array elements travel as plain 8-byte doubles, without the 80-bit conversion used for single
    // real variables.
    memcpy(&value, b.fReal, sizeof value);
    SetElement(h, b, CValue::Real(value));
  });
  host.OnSelector(kFDSel_DlgGetArrayReal, [](CHost& h, P& b) {
    CValue v;
    if (!GetElement(h, b, &v)) return;
    double value = v.AsReal();
    memcpy(b.fReal, &value, sizeof value);
  });
  host.OnSelector(kFDSel_DlgSetArrayString, [](CHost& h, P& b) { SetElement(h, b, CValue::String(BPStr(&b, 10))); });
  host.OnSelector(kFDSel_DlgGetArrayString, [](CHost& h, P& b) {
    CValue v;
    if (GetElement(h, b, &v)) SetBPStr(&b, 10, v.AsText());
  });
  host.OnSelector(kFDSel_DlgSetArrayText, [](CHost& h, P& b) {
    // The plug-in keeps its handle; the host copies the characters.
    SetElement(h, b, CValue::Text(HandleBytes((Handle)b.fHandle)));
  });
  host.OnSelector(kFDSel_DlgGetArrayText, [](CHost& h, P& b) {
    CValue v;
    if (!GetElement(h, b, &v)) return;
    std::string text = v.AsText();
    Handle copy = NewHandleWith(text.data(), (long)text.size());
    if (!copy) b.fError = -108;
    b.fHandle = copy;  // the plug-in's
  });
  host.OnSelector(kFDSel_DlgSetArrayPicture, [](CHost& h, P& b) {
    SetElement(h, b, CValue::Picture(HandleBytes((Handle)b.fHandle)));
  });
  host.OnSelector(kFDSel_DlgDeleteArrayElements, [](CHost& h, P& b) {
    CVar* a = ArrayOf(h, b);
    if (!a) return;
    long from = b.fLong2, count = b.fLong3, size = a->Size();
    // One past the end is allowed as a start and deletes nothing. Element 0 cannot be deleted.
    if (from < 1 || count < 0 || from > size + 1) {
      b.fError = kFormBadElement;
      return;
    }
    // A count that runs past the end is cut: with size 5, from 4 and count 10, it becomes 2.
    if (from + count > size + 1) count = size + 1 - from;
    // Moves the tail down in rising order, so that no element is overwritten before it is read.
    // With size 5, from 2 and count 2, elements 4 and 5 go to 2 and 3, and the array shrinks to 3.
    for (long i = from; i + count <= size; i++) a->AtPut(i, a->At(i + count));
    a->Resize(size - count);
  });
  host.OnSelector(kFDSel_DlgLoadArrayFromResource, [](CHost& h, P& b) {
    if (b.fLong2 != (int32_t)'STR#') {
      b.fError = -50;
      return;
    }
    // Looked up before the array is made, so a missing list leaves an existing variable unchanged.
    // GetResource also searches the other open resource files, unlike the lookup in Create.
    Handle list = GetResource('STR#', (ResID)b.fLong3);
    if (!list) {
      b.fError = resNotFound;
      return;
    }
    NewArray(h, b, kTextArray);
    CVar* a = ArrayOf(h, b);
    if (!a) return;
    // A 'STR#' resource begins with a big-endian count in two bytes; one too short to hold it
    // counts as empty.
    long count = GetHandleSize(list) >= 2 ? (uint16_t)Big16((const unsigned char*)*list) : 0;
    for (long i = 1; i <= count; i++) {
      unsigned char item[256];
      GetIndString(item, (SInt16)b.fLong3, (SInt16)i);
      // GetIndString counts from 1, as the array's elements do, and the array must reach i before
      // the element is set.
      a->Resize(i);
      a->AtPut(i, CValue::Text(PStr(item)));
    }
  });
  // Names of tables and fields, texts in styled-text form: the arrays are made, empty.
  host.OnSelector(kFDSel_DlgLoadArrayFromTableNames, [](CHost& h, P& b) { NewArray(h, b, kTextArray); });
  host.OnSelector(kFDSel_DlgLoadArrayFromFieldNames, [](CHost& h, P& b) { NewArray(h, b, kTextArray); });
  host.OnSelector(kFDSel_DlgLoadArrayFromTTR, [](CHost& h, P& b) { NewArray(h, b, kTextArray); });

  // ---- hierarchical lists of tables and fields ----
  host.OnSelector(kFDSel_DlgNewTableFieldHList, [](CHost& h, P& b) {
    CHostDialog* d = DialogOf(h, b);
    if (!d) return;
    // The declared variable makes sure that ObjectOf finds something: if the form has no object of
    // this name, one is added for the variable.
    d->Declare(ObjectName(b), kLongint);
    if (CFormObject* o = ObjectOf(h, b)) o->listTable = b.fShort1, o->listField = 0;
  });
  host.OnSelector(kFDSel_DlgSetTableFieldInHList, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) o->listTable = b.fShort1, o->listField = b.fShort2;
  });
  host.OnSelector(kFDSel_DlgGetTableFieldFromHList, [](CHost& h, P& b) {
    if (CFormObject* o = ObjectOf(h, b)) b.fShort1 = o->listTable, b.fShort2 = o->listField;
  });
  host.OnSelector(kFDSel_DlgClearHList, [](CHost& h, P& b) {
    // Sets the table and field back to 0; the object and its variable stay.
    if (CFormObject* o = ObjectOf(h, b)) o->listTable = 0, o->listField = 0;
  });
}

}  // namespace tlhost
