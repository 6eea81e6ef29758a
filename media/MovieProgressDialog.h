// The movie progress dialog: the small window that long Movie Toolbox operations on a movie
// (opening, pasting, saving, flattening, converting, exporting) show through the movie's
// progress procedure. It holds the operation's name and a bar, and lets the person cancel with
// its Cancel button, Command-period or Escape. The dialog (11567: 1 Cancel, 2 the operation's
// name, 3 a user item holding the bar) comes from the plug-in's resource file; without it
// nothing is shown and the operation cannot be cancelled.
#pragma once

#include "Dialogs.h"
#include "MacTypes.h"

enum {
  kMovieProgressDialogID = 11567,
  kMovieProgressCancelItem = 1,
  kMovieProgressTextItem = 2,
  kMovieProgressBarItem = 3,
};

// One in every movie object: the open dialog (null while none is open) and the fraction the bar
// shows (Fixed, 0 to 1).
struct ProgressState {
  DialogPtr fDialog;
  Fixed fFraction;
};

// Opens the dialog in front of every window, placed in alert position on the main screen.
void OpenProgressDialog(ProgressState* state);
// Shows the text (when it differs) and the fraction (when the bar's filled part moves by at least
// one pixel); both are invalidated to be drawn by the next update.
void UpdateProgress(ProgressState* state, Fixed fraction, ConstStr255Param text);
// Draws the bar of item 3 in the dialog's port.
void DrawProgressBar(ProgressState* state);
// Takes the next event of the calling host process; *cancelled tells whether it was a request to
// cancel (Command-period, Escape, a click on Cancel).
void CheckProgressDialogEvents(ProgressState* state, Boolean* cancelled);
// Hides and disposes of the dialog; the state is back to closed.
void CloseProgressDialog(ProgressState* state);

// Places a rectangle on the main screen, keeping its size: horizontally centred; vertically in
// alert position (a fifth of the free height below the menu bar, at least 10 pixels below it) or
// at half the free height.
void CenterRectOnScreen(Rect* rect, Boolean horizontally, Boolean vertically, Boolean alertPosition);
