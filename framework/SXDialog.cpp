// The dialog base: opening a host form, the modal loop and the port guard.
#include <string.h>

#include "FourD.h"
#include "MacMemory.h"
#include "Resources.h"
#include "SXDialog.h"

namespace {

enum {
  kDefaultCreationShort = 1,
  kDefaultCreationLong = 5,
  kObjectBuffer = 256,
  kFilterObjectName = 126,  // the object's name handed to EventFilter
};

}  // namespace

SXDialog::SXDialog(const char* form, short value, long flags, short styleList) { Init(form, value, flags, styleList); }

SXDialog::SXDialog(const char* form, short styleList) {
  Init(form, kDefaultCreationShort, kDefaultCreationLong, styleList);
}

// A null name becomes an empty Pascal string, and a longer one is cut at 255 because its length
// has to fit in byte 0.
void SXDialog::Init(const char* form, short value, long flags, short styleList) {
  size_t n = form ? strnlen(form, 255) : 0;
  fFormName[0] = (unsigned char)n;
  if (n) memcpy(fFormName + 1, form, n);
  fCreationShort = value;
  fCreationLong = flags;
  fStyleResID = styleList;
  fFlag1 = 0;
  fFlag2 = 0;
  // Open hands this context to CreateFourDDialog and replaces it with the result; with a null
  // context Open skips PreLoadData.
  fDialog = FourD::CreateFourDDialogContext();
  fWindow = nullptr;
  fProcess = 0;
  fFormResource = FourD::GetPluginResourceByName(kFO4DResourceType, fFormName);
  // Changes the fonts in the loaded handle, so it has to come after the resource is fetched and
  // before Open.
  if (fStyleResID > 0) PatchFONTAtoms();
  ReadFLAGAtom();
}

// The qualified call runs this class's Close, since a derived override is already out of reach
// here. Closing twice is harmless: each pointer is nulled once released.
SXDialog::~SXDialog() { SXDialog::Close(); }

void SXDialog::Close() {
  if (fDialog) {
    fDialog->Close();
    fDialog = nullptr;
  }
  fWindow = nullptr;
  if (fFormResource) {
    ReleaseResource(fFormResource);
    fFormResource = nullptr;
  }
}

void SXDialog::HandleItemHit(char*, bool*, bool*) {}
void SXDialog::EventFilter(EventRecord*, char*, unsigned char, unsigned char) {}
void SXDialog::PreLoadData() {}
void SXDialog::PostLoadData() {}
void SXDialog::UnloadData() {}

bool SXDialog::Open(Rect* rect, const char* title, bool flag) {
  // The cast picks the Pascal overload; a bare nullptr would fit both pointer types and be
  // ambiguous.
  if (!title) return Open(rect, (ConstStr255Param) nullptr, flag);
  Str255 work;
  size_t n = strnlen(title, 255);
  work[0] = (unsigned char)n;
  memcpy(work + 1, title, n);
  return Open(rect, (ConstStr255Param)work, flag);
}

bool SXDialog::Open(Rect* rect, ConstStr255Param title, bool flag) {
  if (!title) title = fFormName;
  if (fDialog) PreLoadData();
  fDialog = FourD::CreateFourDDialog(fFormName, title, fCreationShort, fCreationLong, flag, rect, fDialog);
  if (!fDialog) return false;
  FourD::FourDDialog_SetUserData(fDialog, this);
  // Finds the window by asking each one in the host's list for its dialog. Without a match fWindow
  // stays as it was, and GetProcess answers 0 while it is null.
  for (WindowRef w = FourD::LMGetWindowList(); w; w = FourD::GetNextMacWindow(w)) {
    if (FourD::GetFourDDialogFromWindow(w) == fDialog) {
      fWindow = w;
      break;
    }
  }
  fProcess = FourD::CurrentProcess();
  PostLoadData();
  return true;
}

bool SXDialog::EventLoop(FourDDialogFilterProc filter) {
  if (!fDialog) return false;
  bool done = false;
  bool cancelled = false;
  do {
    char object[kObjectBuffer] = "";
    if (fDialog->ModalDialog(filter ? filter : &DefaultDialogFilter, object, &done, &cancelled) != noErr) {
      // A loop the host cannot run ends as cancelled rather than asking it again forever.
      return false;
    }
    HandleItemHit(object, &done, &cancelled);
    // Tested after HandleItemHit so that its changes count: clearing done keeps the loop going,
    // setting cancelled skips UnloadData.
    if (done && !cancelled) UnloadData();
  } while (!done);
  return !cancelled;
}

long SXDialog::GetProcess() { return fWindow ? FourD::GetWindowProcess(fWindow) : 0; }

SXDialog* SXDialog::GetSXDialogFromContext(void* dialog) {
  return dialog ? (SXDialog*)FourD::FourDDialog_GetUserData((FourDDialog*)dialog) : nullptr;
}

void SXDialog::DefaultDialogFilter(void* dialog, EventRecord* event, Str255 object, unsigned char a, unsigned char b) {
  SXDialog* self = GetSXDialogFromContext(dialog);
  if (!self) return;
  char name[kFilterObjectName + 1];
  // A 200-byte name is cut to 126, which leaves name[126] for the terminator; a null object gives
  // an empty name.
  size_t n = object ? object[0] : 0;
  if (n > kFilterObjectName) n = kFilterObjectName;
  if (n) memcpy(name, object + 1, n);
  name[n] = 0;
  self->EventFilter(event, name, a, b);
}
