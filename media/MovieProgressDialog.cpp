/*
 * Runs the small window that shows how far a long movie operation has come and lets the person
 * cancel it. The state passed to every dialog call holds the dialog and the fraction last
 * accepted: UpdateProgress records changes and invalidates, and the drawing follows when
 * CheckProgressDialogEvents receives the window's update event. Progress therefore becomes visible
 * only if both are called in turn while the operation runs. Without an open dialog the update,
 * draw and event calls return at once.
 */
#include "MovieProgressDialog.h"

#include "Controls.h"
#include "Events.h"
#include "FourD.h"
#include "QuickDraw.h"
#include "ScopeGuards.h"
#include "TextUtils.h"
#include "Windows.h"

namespace {

enum { kEscapeChar = 27 };

const RGBColor kBarBackColor = {0xCCCC, 0xCCCC, 0xFFFF};
const RGBColor kBarFillColor = {0x4444, 0x4444, 0x4444};

Rect ItemBox(DialogPtr dialog, DialogItemIndex item) {
  Rect box = {0, 0, 0, 0};
  GetDialogItem(dialog, item, nullptr, nullptr, &box);
  return box;
}

// The bar's inside: item 3 less its frame.
Rect BarInside(DialogPtr dialog) {
  Rect inside = ItemBox(dialog, kMovieProgressBarItem);
  InsetRect(&inside, 1, 1);
  return inside;
}

// The width of the filled part for a fraction: inside width x fraction, truncated. Fractions
// outside 0 to 1 fill nothing or the whole bar, never more.
long FilledWidth(const Rect& inside, Fixed fraction) {
  const long width = inside.right > inside.left ? inside.right - inside.left : 0;
  if (fraction <= 0) return 0;
  if (fraction >= fixed1) return width;
  // The product is taken in 64 bits so that it cannot overflow before the shift drops the 16
  // fraction bits. An inside width of 198 at 0x8000 (one half) gives 99.
  return (long)(((SInt64)width * fraction) >> 16);
}

}  // namespace

void OpenProgressDialog(ProgressState* state) {
  if (state == nullptr) return;
  if (state->fDialog != nullptr) CloseProgressDialog(state);  // one dialog per movie at a time
  state->fFraction = 0;
  {
    // The setter lives only for this block, around the one call that reads the dialog from the
    // plug-in's resources.
    SResFileSetter plugInFile(FourD::fPackageResFile);
    state->fDialog = GetNewDialog(kMovieProgressDialogID, nullptr, (WindowRef)-1);
  }
  if (state->fDialog == nullptr) return;

  WindowRef window = GetDialogWindow(state->fDialog);
  Rect bounds;
  GetWindowPortBounds(window, &bounds);
  CenterRectOnScreen(&bounds, true, true, true);
  MoveWindow(window, bounds.left, bounds.top, true);
  ShowWindow(window);
  // Draws at once instead of waiting for an update event, so the window is not blank while the
  // operation starts. The bar is a user item that DrawDialog does not fill in, so it is drawn
  // separately afterwards.
  DrawDialog(state->fDialog);
  DrawProgressBar(state);
}

void UpdateProgress(ProgressState* state, Fixed fraction, ConstStr255Param text) {
  if (state == nullptr || state->fDialog == nullptr) return;
  SQTMLPortSetter port(GetDialogPort(state->fDialog));
  WindowRef window = GetDialogWindow(state->fDialog);

  Handle textItem = nullptr;
  Rect textBox;
  GetDialogItem(state->fDialog, kMovieProgressTextItem, nullptr, &textItem, &textBox);
  if (textItem != nullptr) {
    static const unsigned char kEmpty[1] = {0};
    ConstStr255Param wanted = text != nullptr ? text : kEmpty;
    Str255 shown;
    GetDialogItemText(textItem, shown);
    if (!EqualString(shown, wanted, true, true)) {
      SetDialogItemText(textItem, wanted);
      InvalWindowRect(window, &textBox);
    }
  }

  const Rect inside = BarInside(state->fDialog);
  // The new fraction is stored only when the bar moves by a pixel, so small steps add up instead
  // of being lost. With 100 pixels, 0.004 and 0.008 both give 0 and change nothing; 0.012 gives 1
  // and is compared with the old fraction, not with 0.008.
  if (FilledWidth(inside, fraction) != FilledWidth(inside, state->fFraction)) {
    state->fFraction = fraction;
    const Rect bar = ItemBox(state->fDialog, kMovieProgressBarItem);
    InvalWindowRect(window, &bar);
  }
}

void DrawProgressBar(ProgressState* state) {
  if (state == nullptr || state->fDialog == nullptr) return;
  SQTMLPortSetter port(GetDialogPort(state->fDialog));
  SQTMLColorState colors;

  const Rect bar = ItemBox(state->fDialog, kMovieProgressBarItem);
  RGBBackColor(&kBarBackColor);
  EraseRect(&bar);
  FrameRect(&bar);

  Rect filled = BarInside(state->fDialog);
  // The fill starts inside the one-pixel frame drawn above, so it never paints over the frame.
  filled.right = (short)(filled.left + FilledWidth(filled, state->fFraction));
  if (filled.right > filled.left) {
    RGBForeColor(&kBarFillColor);
    PaintRect(&filled);
  }
}

void CheckProgressDialogEvents(ProgressState* state, Boolean* cancelled) {
  if (cancelled != nullptr) *cancelled = false;
  if (state == nullptr || state->fDialog == nullptr) return;

  EventRecord event = {};
  // The event is taken from the queue here, even when the caller passes no cancelled flag.
  if (FourD::GetNextEvent(everyEvent, &event) == 0) return;

  DialogPtr dialog = state->fDialog;
  WindowRef window = GetDialogWindow(dialog);
  bool cancel = false;
  switch (event.what) {
    case keyDown: {
      const unsigned char c = (unsigned char)(event.message & charCodeMask);
      cancel = (c == '.' && (event.modifiers & cmdKey) != 0) || c == kEscapeChar;
      break;
    }
    case updateEvt:
      // Only the dialog's own update is ours; another window keeps its update pending so that
      // it is redrawn once the dialog is gone.
      if ((WindowRef)(uintptr_t)event.message == window) {
        SQTMLPortSetter port(GetDialogPort(dialog));
        BeginUpdate(window);
        DrawDialog(dialog);
        DrawProgressBar(state);
        EndUpdate(window);
      }
      break;
    case mouseDown: {
      WindowRef hit = nullptr;
      if (FindWindow(event.where, &hit) != inContent || hit != window) break;
      SQTMLPortSetter port(GetDialogPort(dialog));
      Point where = event.where;
      // FindWindow works in global coordinates, FindControl and TrackControl in those of the
      // window, so the port must be set before this conversion.
      GlobalToLocal(&where);
      ControlRef control = nullptr;
      if (FindControl(where, window, &control) == kControlNoPart || control == nullptr) break;
      // TrackControl answers no part when the mouse is released outside the control, so a press on
      // Cancel can still be taken back.
      if (TrackControl(control, where, nullptr) == kControlNoPart) break;
      ControlRef cancelButton = nullptr;
      cancel = GetDialogItemAsControl(dialog, kMovieProgressCancelItem, &cancelButton) == noErr &&
               control == cancelButton;
      break;
    }
    default:
      break;  // consumed and ignored
  }
  if (cancelled != nullptr) *cancelled = cancel;
}

void CloseProgressDialog(ProgressState* state) {
  if (state == nullptr) return;
  if (state->fDialog != nullptr) {
    HideWindow(GetDialogWindow(state->fDialog));
    DisposeDialog(state->fDialog);
  }
  state->fDialog = nullptr;
  state->fFraction = 0;
}

void CenterRectOnScreen(Rect* rect, Boolean horizontally, Boolean vertically, Boolean alertPosition) {
  if (rect == nullptr) return;
  BitMap screen;
  GetQDGlobalsScreenBits(&screen);
  const long screenWidth = screen.bounds.right - screen.bounds.left;
  const long screenHeight = screen.bounds.bottom - screen.bounds.top;
  const long menuBar = GetMBarHeight();
  const long width = rect->right - rect->left;
  const long height = rect->bottom - rect->top;

  long left = rect->left;
  long top = rect->top;
  if (horizontally) left = screen.bounds.left + (screenWidth - width) / 2;
  if (vertically) {
    const long free = screenHeight - menuBar - height;
    if (alertPosition) {
      // On a screen 768 high with a menu bar of 22, a window 200 high leaves 546 free and gets its
      // top at 22 + 109 = 131. When the window leaves less than 50 free, or does not fit, the
      // 10-pixel minimum applies.
      top = menuBar + free / 5;
      if (top < menuBar + 10) top = menuBar + 10;
    } else {
      top = free / 2;
    }
    top += screen.bounds.top;
  }
  rect->left = (short)left;
  rect->top = (short)top;
  rect->right = (short)(left + width);
  rect->bottom = (short)(top + height);
}
