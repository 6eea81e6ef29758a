/*
 * Runs the movie-opening dialogs and the settings dialogs of import and export components. Both
 * opening calls go through DoOpenMoviesDialog, which turns importer flags into a list of subtypes
 * and returns a handle of file records that the callers convert to paths. Both settings calls go
 * through DoSettingsDialog with a table of component calls: it opens the component, loads the
 * stored settings, shows the dialog and reads the settings back. Handles and components are held
 * by owner objects, so early returns release them.
 */
#include "MovieDialogs.h"

#include <string.h>

#include "AtomBlobs.h"
#include "ComponentCatalogues.h"
#include "FileLocations.h"
#include "FourD.h"
#include "MacMemory.h"
#include "MovieImportExport.h"
#include "PictureBridge.h"
#include "ScopeGuards.h"

namespace {

// File lists are walked in steps of this size: 2 bytes of volume, 4 of directory and 64 of name.
// Padding in FSSpec would put the records after the first at wrong offsets, hence the assertion.
const long kFileSpecSize = 70;
static_assert(sizeof(FSSpec) == kFileSpecSize, "FSSpec");

// The groups add up: flags 6 choose the MPEG importers as well as the sound and music ones. Flag 1
// alone chooses none.
bool ImporterChosen(const ImporterInfo& info, UInt8 flags) {
  const OSType maker = info.description.componentManufacturer;
  return ((flags & kImporterFlagSound) && (maker == 'soun' || maker == 'musi')) ||
         ((flags & kImporterFlagMPEG) && maker == 'MPEG') ||
         ((flags & kImporterFlagGraphics) && info.description.componentSubType == 'grip') ||
         (flags & kImporterFlagAll);
}

// The calls of an import or an export component that the settings dialogs use.
struct CSettingsCalls {
  ComponentResult (*set)(ComponentInstance, QTAtomContainer);
  ComponentResult (*get)(ComponentInstance, QTAtomContainer*);
  short dialogSelector;
  ComponentResult (*dialog)(ComponentInstance, Boolean*);
};

// This adapter and the next give the two dialogs one signature for the table. No file, data, movie
// or track is passed, so the dialog concerns the component's settings alone.
ComponentResult ImportDialog(ComponentInstance ci, Boolean* canceled) {
  return MovieImportDoUserDialog(ci, nullptr, nullptr, canceled);
}
ComponentResult ExportDialog(ComponentInstance ci, Boolean* canceled) {
  return MovieExportDoUserDialog(ci, nullptr, nullptr, 0, 0, canceled);
}

const CSettingsCalls kImportCalls = {MovieImportSetSettingsFromAtomContainer, MovieImportGetSettingsAsAtomContainer,
                                     kMovieImportDoUserDialogSelect, ImportDialog};
const CSettingsCalls kExportCalls = {MovieExportSetSettingsFromAtomContainer, MovieExportGetSettingsAsAtomContainer,
                                     kMovieExportDoUserDialogSelect, ExportDialog};

// The component's own settings dialog, when it has one, runs while the host is in the native
// environment with the window manager's port current.
long RunComponentDialog(ComponentInstance ci, const CSettingsCalls& calls) {
  SQTMLWMgrPortSetter port;
  FourD::SetupMacOSEnv();
  Boolean canceled = false;
  long err = noErr;
  // A component without a dialog counts as accepted: err is noErr and canceled false, so the
  // caller goes on to read its settings.
  if (ComponentFunctionImplemented(ci, calls.dialogSelector)) err = calls.dialog(ci, &canceled);
  // Runs whether or not the dialog failed, so the host's environment is set up again before any
  // return.
  FourD::Setup4DEnv();
  if (err == noErr && canceled) err = userCanceledErr;
  return err;
}

long DoSettingsDialog(long component, Handle* settings, const CSettingsCalls& calls) {
  ComponentInstance ci = nullptr;
  long err = OpenAComponent((Component)component, &ci);
  if (err != noErr) return err;
  SOwnedComponent owner(ci);
  // An empty container (32 bytes) holds no settings: the component keeps its own.
  if (IsAtomContainerBlob(*settings, 33)) {
    SOwnedHandle copy;
    err = CopyASIHandleToQTMLHandle(*settings, copy.Out());
    if (err == noErr) err = calls.set(ci, copy);
    if (err != noErr) return err;
  }
  err = RunComponentDialog(ci, calls);
  if (err != noErr) return err;
  SOwnedHandle current;
  err = calls.get(ci, current.Out());
  // The caller's BLOB is first written here, after the dialog was accepted and the settings were
  // read.
  if (err == noErr) err = CopyQTMLHandleToASIHandle(current, settings);
  return err;
}

}  // namespace

long BuildImporterTypesArrayForFlags(UInt8 flags, Handle* types) {
  *types = nullptr;
  // The catalogue is shared, so it is not disposed of here.
  Handle catalogue = QTUtils_GetSharedSortedMovieImporterInfoHandle();
  if (catalogue == nullptr) return memFullErr;
  const long count = GetHandleSize(catalogue) / (long)sizeof(ImporterInfo);
  for (long i = 0; i < count; i++) {
    const ImporterInfo& info = ((const ImporterInfo*)*catalogue)[i];
    if (!ImporterChosen(info, flags)) continue;
    // Copied to a local because the handle calls below can move memory, and info refers into the
    // unlocked catalogue.
    const OSType subtype = info.description.componentSubType;
    // The first match creates the handle and later ones append 4 bytes each, so three matches give
    // 12 bytes and no match leaves null.
    const OSErr err = *types == nullptr ? PtrToHand(&subtype, types, 4) : PtrAndHand(&subtype, *types, 4);
    if (err != noErr) {
      if (*types != nullptr) DisposeHandle(*types);
      *types = nullptr;
      return err;
    }
  }
  return noErr;
}

long DoOpenMoviesDialog(Handle* fileList, ConstStr255Param prompt, CTextBlock* defaultPath, long importerFlags,
                        bool several) {
  *fileList = nullptr;
  // Holds the longest Pascal string, 255 characters, and its closing zero. A null or empty prompt
  // keeps this default.
  char message[256] = "Open...";
  if (prompt != nullptr && prompt[0] > 0) {
    memcpy(message, prompt + 1, prompt[0]);
    message[prompt[0]] = 0;
  }
  SOwnedHandle types;
  long typeCount = 0;
  if (importerFlags != 0) {
    long err = BuildImporterTypesArrayForFlags((UInt8)importerFlags, types.Out());
    if (err != noErr) return err;
    if (types.Get() != nullptr) {
      // The request carries a bare pointer into this handle, so it must stay put until the dialog
      // returns.
      HLock(types);
      typeCount = GetHandleSize(types) / 4;
    }
  }
  Handle list = NewHandle(0);
  if (list == nullptr) return memFullErr;
  SOwnedHandle listOwner(list);

  NavImportParamBlock request = {};
  request.fileList = list;
  request.message = message;
  // Flags 2 limit the dialog to the catalogue's types; flags 3 pass the same type list without
  // that limit.
  request.flags = importerFlags == 0 || (importerFlags & kImporterFlagByTypeAndExtension)
                      ? kNavImportByFileType | kNavImportByExtension
                      : kNavImportByFileType | kNavImportByExtension | kNavImportCatalogueOnly;
  if (several) request.flags |= kNavImportMultipleFiles;
  request.typeList = types.Get() != nullptr ? (const OSType*)*types.Get() : nullptr;
  request.typeCount = typeCount;
  FSSpec initial;
  // A default path that cannot be converted is no error: the dialog opens without an initial item.
  if (defaultPath != nullptr && defaultPath->GetLength() > 0 && CTextBlockToQTMLFileSpec(defaultPath, &initial) == noErr)
    request.initialItem = &initial;
  const long err = NavGetMovieParamBlockDialog(&request);
  if (err != noErr) return err;
  *fileList = listOwner.Release();
  return noErr;
}

long TL_DoOpenMovieDialog(CTextBlock* path, unsigned char* prompt, CTextBlock* defaultPath, long importerFlags) {
  path->SetTo("");
  SOwnedHandle list;
  long err = DoOpenMoviesDialog(list.Out(), prompt, defaultPath, importerFlags, false);
  if (err != noErr) return err;
  if (GetHandleSize(list) < kFileSpecSize) return paramErr;
  FSSpec first;
  memcpy(&first, *list.Get(), sizeof first);
  return QTMLFileSpecToCTextBlock(&first, path);
}

long TL_DoOpenMultipleMoviesDialog(CArray* paths, unsigned char* prompt, CTextBlock* defaultPath,
                                   long importerFlags) {
  if (!paths->IsArrayText()) return paramErr;
  paths->SetArraySize(0);
  SOwnedHandle list;
  long err = DoOpenMoviesDialog(list.Out(), prompt, defaultPath, importerFlags, true);
  if (err != noErr) return err;
  const long count = GetHandleSize(list) / kFileSpecSize;
  if (count == 0) return paramErr;
  paths->SetArraySize(count);
  for (long i = 1; i <= count && err == noErr; i++) {
    FSSpec theSpec;
    // The third record starts at byte 140. Copying it out avoids reading an FSSpec at an unaligned
    // address, and keeps it valid if the list moves during the conversion.
    memcpy(&theSpec, *list.Get() + (i - 1) * kFileSpecSize, sizeof theSpec);
    CTextBlock* text = nullptr;
    paths->At(i, &text);
    // The first failure ends the loop; paths already converted stay in the array, which keeps its
    // full size.
    err = text != nullptr ? QTMLFileSpecToCTextBlock(&theSpec, text) : (long)memFullErr;
  }
  return err;
}

long TL_DoSaveMovieDialog(CTextBlock*, unsigned char*, CTextBlock*, unsigned char*, long, long*) { return noErr; }

long TL_DoExportMovieDialog(long, CTextBlock*, unsigned char*, CTextBlock*, unsigned char*, long, long*, Handle*,
                            CArray*) {
  return noErr;
}

long TL_DoImportSettingsDialog(CTextBlock*, long component, Handle* settings) {
  return DoSettingsDialog(component, settings, kImportCalls);
}

long TL_DoExportSettingsDialog(long, long component, Handle* settings) {
  return DoSettingsDialog(component, settings, kExportCalls);
}
