// The URL dialog on the host form "TL_Open_URL".
#include "URLDialog.h"

#include <string.h>

#include "FourD.h"
#include "FourDDialog.h"
#include "MacMemory.h"
#include "Sound.h"

namespace {

enum { kBeepDuration = 50 };

const char kURLForm[] = "TL_Open_URL";

void Beep() {
  SysBeep(kBeepDuration);
}

}  // namespace

SGetURLDialog::SGetURLDialog()
    : SXDialog(kURLForm, kURLDialogStyles),
      fHistoryName("__tl_url_hist"),
      fEntryName("__tl_url_e"),
      fOKName("__tl_url_ok"),
      fURL(nullptr) {}

SGetURLDialog::~SGetURLDialog() {
  // A URL read by an OK that did not end the dialog (an empty one) or that nobody took.
  if (fURL) DisposeHandle(fURL);
}

void SGetURLDialog::HandleItemHit(char* object, bool* done, bool* cancelled) {
  if (!object || strcmp(object, fOKName) != 0 || !fDialog) return;
  if (fURL) {
    DisposeHandle(fURL);
    fURL = nullptr;
  }
  fURL = fDialog->GetTextVar(fEntryName);
  if (fURL && GetHandleSize(fURL) > 0) {
    if (done) *done = true;
    if (cancelled) *cancelled = false;
  } else {
    Beep();
    if (done) *done = false;
  }
}

void SGetURLDialog::PostLoadData() {}
void SGetURLDialog::UnloadData() {}

Handle SGetURLDialog::TakeURL() {
  Handle url = fURL;
  fURL = nullptr;
  return url;
}

bool GetURLDialog(Handle* url) {
  if (!url) return false;  // nowhere to hand a URL to: nothing is asked
  *url = nullptr;
  SGetURLDialog dialog;
  if (!dialog.Dialog()) return false;
  char title[256];
  FourD::GetPluginIndCString(title, kURLDialogTitles, kURLDialogTitleItem);
  if (!dialog.Open(nullptr, title, false)) return false;
  bool confirmed = dialog.EventLoop();
  // Only an OK with a URL confirms: a dialog the host ends as accepted without a hit on OK has
  // read no URL and answers as cancelled.
  if (confirmed && dialog.URL() && GetHandleSize(dialog.URL()) > 0)
    *url = dialog.TakeURL();
  else
    confirmed = false;
  dialog.Close();
  return confirmed;
}
