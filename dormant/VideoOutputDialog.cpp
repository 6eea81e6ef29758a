// The video output dialog on the host form "TL_Video_Output": the outputs (their names, components
// and an instance of each, opened while the dialog is shown), the modes of the selected output,
// the selected mode's size, resolution and refresh rate, and the output's own options.
#include <string.h>

#include "FourD.h"
#include "FourDDialog.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "VideoOutputSessions.h"

namespace {

const char kForm[] = "TL_Video_Output";
const char kTitle[] = "Select Video Output";
enum { kCreationShort = 1, kCreationLong = 5, kNoStyles = 0 };

}  // namespace

// The strings are names of form variables: each one reads and writes a value through fDialog, and
// HandleItemHit compares it with the object that was hit. The outputs use three parallel arrays
// and the modes two, so one row number must mean the same entry in each.
SVideoOutputSelectionDialog::SVideoOutputSelectionDialog(const char* form, Component component, QTAtomContainer state)
    : SXDialog(form, kCreationShort, kCreationLong, kNoStyles),
      fOutputNames("__tl_vo_output_names"),
      fOutputIDs("__tl_vo_output_ids"),
      fOutputInstances("__tl_vo_output_instances"),
      fModeNames("__tl_vo_mode_names"),
      fModeIDs("__tl_vo_mode_ids"),
      fWidth("__tl_vo_width"),
      fHeight("__tl_vo_height"),
      fHRes("__tl_vo_hres"),
      fVRes("__tl_vo_vres"),
      fFrameRate("__tl_vo_frame_rate"),
      fOptions("__tl_vo_options"),
      fOK("__tl_vo_ok"),
      fCancel("__tl_vo_cancel"),
      fComponent(component),
      fState(nullptr) {
  if (HoldsAtomContainer(state)) {
    fState = state;
    // HandToHand puts a copy in fState, which the destructor disposes. On failure the field is
    // nulled, so that the caller's own container is not disposed there.
    if (HandToHand(&fState) != noErr) fState = nullptr;
  }
}

SVideoOutputSelectionDialog::~SVideoOutputSelectionDialog() {
  if (fState != nullptr) QTDisposeAtomContainer(fState);
}

// The long variable behind an array's name is its selected row, counted from 1. Without a dialog
// the answer is 0, so callers that test for a row below 1 also avoid using a null fDialog.
long SVideoOutputSelectionDialog::Selected(const char* array) { return fDialog ? fDialog->GetLongVar(array) : 0; }

Component SVideoOutputSelectionDialog::SelectedComponent() {
  long value = 0;
  const long i = Selected(fOutputNames);
  if (i < 1 || fDialog->GetArrayElement(fOutputIDs, i, &value) != noErr) return nullptr;
  return reinterpret_cast<Component>(value);
}

// Null when no row is selected, and also when the output could not be opened, because its row then
// holds 0.
ComponentInstance SVideoOutputSelectionDialog::SelectedInstance() {
  long value = 0;
  const long i = Selected(fOutputNames);
  if (i < 1 || fDialog->GetArrayElement(fOutputInstances, i, &value) != noErr) return nullptr;
  return reinterpret_cast<ComponentInstance>(value);
}

// Fills the output arrays, opens an instance per output and selects a row. The instances stay open
// until Close, which finds them through fOutputInstances.
void SVideoOutputSelectionDialog::PostLoadData() {
  if (!fDialog) return;
  fDialog->BeginUpdateVars();
  fDialog->NewArrayString(fOutputNames);
  fDialog->NewArrayLong(fOutputIDs);
  fDialog->NewArrayLong(fOutputInstances);
  fDialog->SetLongVar(fOutputNames, 0);
  CArray outputs(kValueArrayLongint);
  long selection = 0;
  if (TL_GetVideoOutputs(&outputs) == noErr) {
    for (long i = 1; i <= outputs.GetArraySize(); i++) {
      long component = 0;
      outputs.At(i, component);
      Str255 type, name;
      // The result can be ignored: the call empties name before anything can fail, so an output
      // that gives no information still gets a row.
      TL_GetVideoOutputInfo(component, type, name, nullptr);
      // A failed open stores 0 and keeps the row, so the three arrays stay aligned; such an output
      // shows an empty mode list.
      ComponentInstance instance = OpenComponent(reinterpret_cast<Component>(component));
      fDialog->SetArrayElement(fOutputNames, i, static_cast<ConstStr255Param>(name));
      fDialog->SetArrayElement(fOutputIDs, i, component);
      fDialog->SetArrayElement(fOutputInstances, i, reinterpret_cast<long>(instance));
      if (reinterpret_cast<Component>(component) == fComponent) {
        selection = i;
        // The state is restored before BuildModeList asks the instance for its current mode, so
        // the saved mode is the one shown as selected.
        if (fState != nullptr && instance != nullptr) QTVideoOutputRestoreState(instance, fState);
      }
    }
    if (selection == 0 && outputs.GetArraySize() > 0) selection = 1;
  }
  outputs.SetArraySize(0);
  // Must precede BuildModeList, which finds its output through this selection.
  fDialog->SetLongVar(fOutputNames, selection);
  BuildModeList();
  fDialog->EndUpdateVars();
}

// Refills the mode arrays for the selected output, and leaves them empty when there is none or it
// has no instance.
void SVideoOutputSelectionDialog::BuildModeList() {
  fDialog->NewArrayString(fModeNames);
  fDialog->NewArrayLong(fModeIDs);
  fDialog->SetLongVar(fModeNames, 0);
  Component component = SelectedComponent();
  ComponentInstance instance = SelectedInstance();
  if (component != nullptr && instance != nullptr) {
    long current = 0;
    QTVideoOutputGetDisplayMode(instance, &current);
    CArray modes(kValueArrayLongint);
    long selection = 0;
    if (TL_GetVideoOutputInfo(reinterpret_cast<long>(component), nullptr, nullptr, &modes) == noErr) {
      for (long i = 1; i <= modes.GetArraySize(); i++) {
        long id = 0;
        modes.At(i, id);
        Str255 name;
        long w, h, hr, vr;
        double rate;
        TL_GetVideoOutputModeInfo(reinterpret_cast<long>(component), id, name, &w, &h, &hr, &vr, &rate);
        fDialog->SetArrayElement(fModeNames, i, static_cast<ConstStr255Param>(name));
        fDialog->SetArrayElement(fModeIDs, i, id);
        if (id == current) selection = i;
      }
      // A current mode that is not listed is replaced by the first one, on the instance too, so
      // that the list and the instance agree. With modes 3, 5 and 9, a current mode of 5 selects
      // row 2, while 7 selects row 1 and sets mode 3.
      if (selection == 0 && modes.GetArraySize() > 0) {
        selection = 1;
        long first = 0;
        modes.At(1, first);
        QTVideoOutputSetDisplayMode(instance, first);
      }
    }
    modes.SetArraySize(0);
    fDialog->SetLongVar(fModeNames, selection);
  }
  // Runs without an output as well, to reset the figures to 0 and disable the options button.
  ShowModeInfo();
}

// Takes the mode from the instance, not from the selected row, so whoever changes the mode must
// set it on the instance before calling this.
void SVideoOutputSelectionDialog::ShowModeInfo() {
  long width = 0, height = 0, hRes = 0, vRes = 0;
  double rate = 0.0;
  bool options = false;
  Component component = SelectedComponent();
  ComponentInstance instance = SelectedInstance();
  if (component != nullptr && instance != nullptr) {
    long mode = 0;
    QTVideoOutputGetDisplayMode(instance, &mode);
    if (mode != 0)
      TL_GetVideoOutputModeInfo(reinterpret_cast<long>(component), mode, nullptr, &width, &height, &hRes, &vRes,
                                &rate);
    options = ComponentFunctionImplemented(instance, kQTVideoOutputCustomConfigureDisplaySelect) != 0;
  }
  fDialog->SetLongVar(fWidth, width);
  fDialog->SetLongVar(fHeight, height);
  fDialog->SetLongVar(fHRes, hRes);
  fDialog->SetLongVar(fVRes, vRes);
  fDialog->SetNativeRealVar(fFrameRate, rate);
  fDialog->SetVarEnabled(fOptions, options);
}

void SVideoOutputSelectionDialog::HandleItemHit(char* object, bool* done, bool* cancelled) {
  if (object == nullptr || !fDialog) return;
  if (strcmp(object, fOK) == 0) {
    *done = true;
    *cancelled = false;
  } else if (strcmp(object, fCancel) == 0) {
    *done = true;
    *cancelled = true;
  } else if (strcmp(object, fOutputNames) == 0) {
    // Each output keeps its own instance, so going back to an earlier output shows the mode last
    // set there.
    if (Selected(fOutputNames) >= 1) BuildModeList();
  } else if (strcmp(object, fModeNames) == 0) {
    const long i = Selected(fModeNames);
    if (i < 1) return;
    ComponentInstance instance = SelectedInstance();
    long id = 0;
    // A click applies the mode to the instance at once. Confirming needs no further step, since
    // the saved state is read from that instance.
    if (SelectedComponent() != nullptr && instance != nullptr && fDialog->GetArrayElement(fModeIDs, i, &id) == noErr)
      QTVideoOutputSetDisplayMode(instance, id);
    ShowModeInfo();
  } else if (strcmp(object, fOptions) == 0) {
    ComponentInstance instance = SelectedInstance();
    if (instance != nullptr && ComponentFunctionImplemented(instance, kQTVideoOutputCustomConfigureDisplaySelect))
      QTVideoOutputCustomConfigureDisplay(instance, nullptr);
  }
}

// Closes the instances opened by PostLoadData. Each closed row is set to 0, so a repeated call
// skips it.
void SVideoOutputSelectionDialog::Close() {
  if (fDialog) {
    const long count = fDialog->GetArraySize(fOutputInstances);
    for (long i = 1; i <= count; i++) {
      long instance = 0;
      if (fDialog->GetArrayElement(fOutputInstances, i, &instance) != noErr || instance == 0) continue;
      CloseComponent(reinterpret_cast<ComponentInstance>(instance));
      fDialog->SetArrayElement(fOutputInstances, i, 0L);
    }
  }
  // The base class closes last, because the instances to close are known only from the dialog's
  // arrays.
  SXDialog::Close();
}

bool DoVideoOutputSelectionDialog(Component component, QTAtomContainer state, Component* chosen,
                                  QTAtomContainer* chosenState) {
  *chosen = nullptr;
  *chosenState = nullptr;
  SVideoOutputSelectionDialog* dialog = new SVideoOutputSelectionDialog(kForm, component, state);
  bool confirmed = false;
  if (dialog->Dialog() != nullptr && dialog->Open(nullptr, kTitle, false) && dialog->EventLoop()) {
    // The selection and state must be read before Close, which closes the instances and clears
    // their rows.
    Component selected = dialog->SelectedComponent();
    ComponentInstance instance = dialog->SelectedInstance();
    // Confirming without a usable output answers false, the same as cancelling.
    if (selected != nullptr && instance != nullptr) {
      *chosen = selected;
      QTVideoOutputSaveState(instance, chosenState);
      confirmed = true;
    }
  }
  dialog->Close();
  delete dialog;
  return confirmed;
}
