// 'FO4D' form resources: the input is a form resource. It takes the place of the plug-in's form
// "TL_Fuzz_Form" (in memory), and a dialog on it is made and closed as the plug-in's dialogs are:
// the plug-in patches its 'FONT' atoms from a style list and reads its 'FLAG' atom, and the host
// stand-in reads its fonts, flags and objects when it builds the dialog.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "FourD.h"
#include "FuzzSupport.h"
#include "MacMemory.h"
#include "Resources.h"
#include "SXDialog.h"
#include "TavlinHost.h"

#ifndef TL_FUZZ_FORMS
#error "TL_FUZZ_FORMS names the compiled FuzzForms.r"
#endif

namespace {

tlhost::CHost* gHost = nullptr;
const unsigned char kFormName[] = "\x0C" "TL_Fuzz_Form";

void ToHost(int32_t selector, ParameterBlock* block) { tlhost::CHost::Current()->ClassicCall(selector, block); }
void ToHost11(int32_t selector, FDEngineBlock* block) { tlhost::CHost::Current()->EngineCall(selector, block); }

long CountAtoms(OSType, unsigned char*, long, void* userData) {
  ++*static_cast<long*>(userData);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gHost = new tlhost::CHost;
  if (!gHost->SetRoot(tlfuzz::ScratchFolder() + "/host")) abort();
  gHost->SetLogging(false);
  // The framework bound to the host directly, with the fuzz forms as the plug-in's resource file.
  FourD::fVersion = gHost->Version();
  FourD::fProgramInfo = gHost->ProgramFlags();
  FourD::fCallBackAddress = &ToHost;
  FourD::fCallBack11Address = &ToHost11;
  FourD::fPackageResFile = TLRes_OpenPath(TL_FUZZ_FORMS, fsRdPerm);
  if (FourD::fPackageResFile == kResFileNotOpened) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  UseResFile(FourD::fPackageResFile);
  Handle form = Get1NamedResource('FO4D', kFormName);
  if (!form) abort();
  SetHandleSize(form, static_cast<Size>(size));
  if (MemError() != noErr) abort();
  if (size) memcpy(*form, data, size);
  long atoms = 0;
  WalkFO4DAtoms(form, &CountAtoms, &atoms);
  {
    // The dialog releases the resource when it closes: the next input loads the form again.
    SXDialog dialog("TL_Fuzz_Form", 200);
    Rect where = {40, 40, 240, 340};
    if (dialog.Open(&where, "Fuzz", true)) dialog.EventLoop();
    dialog.Close();
  }
  tlhost::CForms& forms = tlhost::Forms(*gHost);
  if (forms.CountOpen() != 0) abort();
  forms.ClearSteps();
  forms.fDialogs.clear();  // closed dialogs are kept for inspection: not here
  if (!gHost->Problems().empty()) abort();  // the host noticed something wrong
  return 0;
}
