// The URL dialog: asks the person for the URL of a movie to open, on the host form
// "TL_Open_URL" of the plug-in's resource file (an entry area and an OK button; the title is
// item 2 of the dialog titles, 'STR#' 24101). OK with an empty entry beeps and keeps the dialog
// open.
#pragma once

#include "FourD.h"  // the host's types the dialog headers use
#include "MacTypes.h"
#include "SXDialog.h"

enum {
  kURLDialogStyles = 27000,  // the plug-in's style list of its dialog forms
  kURLDialogTitles = 24101,  // 'STR#' of the dialog titles
  kURLDialogTitleItem = 2,
};

class SGetURLDialog : public SXDialog {
 public:
  SGetURLDialog();
  ~SGetURLDialog() override;

  // Only OK matters: it reads the entry area; a URL of one character or more closes the dialog
  // as confirmed, an empty (or unreadable) one beeps and keeps the dialog open.
  void HandleItemHit(char* object, bool* done, bool* cancelled) override;
  void PostLoadData() override;
  void UnloadData() override;

  // The URL read by the last OK (null until then); the dialog keeps owning it.
  Handle URL() const { return fURL; }
  // Hands the URL to the caller, who then owns it; the dialog keeps none.
  Handle TakeURL();

 private:
  [[maybe_unused]] const char* fHistoryName;  // a list of earlier URLs; the dialog neither fills nor reads it
  const char* fEntryName;    // the URL entry area
  const char* fOKName;       // the OK button
  Handle fURL;
};

// Asks for a URL. True when the person confirmed one: *url is then a new handle of its
// characters (at least one, no terminating zero), which the caller owns. False when the dialog
// was cancelled or could not be shown; *url is then null.
bool GetURLDialog(Handle* url);
