#include "TavlinPlug.h"

#include "AudioMetering.h"
#include "Commands.h"
#include "ComponentCatalogues.h"
#include "FourD.h"
#include "GlueTable.h"
#include "GrabberArea.h"
#include "ImporterFactory.h"
#include "Movie.h"
#include "MovieArea.h"
#include "ProgressDialog.h"
#include "SystemUtils.h"

#ifndef _WIN32
#include "APEPatch.h"
#include "CFBundle.h"
#include "Dialogs.h"
#include "MacMemory.h"
#include "PStrings.h"
#endif

namespace {

enum { kTavlinResID = 11566 };

// Version 1.5.5, final stage, non-release revision 0 (0x01558000).
PlugInfo gTavlinPlugInfo = {
    kPlugInfoFormat,
    sizeof(PlugInfo),
    "Tavlin",
    'Tavl',
    {0x01, 0x55, finalStage, 0x00},
    kTavlinResID,
    0,
    0,
    kTavlinCommandCount,
    gTavlin_GlueTable.data(),
};

#ifndef _WIN32

// True when the host application's Info.plist has "ThreadingModel" equal to "longjmp" (exact,
// case-sensitive). The host threads 4D processes with longjmp then, which the plug-in needs.
bool HostThreadingModelIsLongjmp() {
  CFBundleRef host = CFBundleGetMainBundle();
  if (host == nullptr) return false;
  CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(host, CFSTR("ThreadingModel"));
  if (value == nullptr || CFGetTypeID(value) != CFStringGetTypeID()) return false;
  return CFStringCompare((CFStringRef)value, CFSTR("longjmp"), 0) == kCFCompareEqualTo;
}

// Hosts of this range may run 4D processes on threads of their own.
bool HostMayUseNewThreads() {
  const unsigned short version = FourD::HostVersion();
  return version >= 0x1100 && version <= 0x112F;
}

// Tells that the threading model will not work; "Quit" asks the host to quit.
void WarnAboutThreadingModel() {
  Str255 message, explanation, quit, go;
  CopyC2PStr("4D is currently set to use the \"NewThread\" threading model, which is not compatible with "
             "Tavlin and QuickTime.",
             message);
  CopyC2PStr("You must change 4D's threading model to \"longjmp\" by editing the \"ThreadingModel\" key in "
             "4D's Info.plist file.",
             explanation);
  CopyC2PStr("Quit", quit);
  CopyC2PStr("Continue", go);

  AlertStdAlertParamRec params;
  params.movable = true;
  params.helpButton = false;
  params.filterProc = nullptr;
  params.defaultText = quit;
  params.cancelText = go;
  params.otherText = nullptr;
  params.defaultButton = kAlertStdAlertOKButton;
  params.cancelButton = kAlertStdAlertCancelButton;
  params.position = kWindowDefaultPosition;

  SInt16 item = 0;
  if (StandardAlert(kAlertCautionAlert, message, explanation, &params, &item) == noErr &&
      item == kAlertStdAlertOKButton)
    FourD::Quit();
}

#endif

}  // namespace

TavlinPlug gTavlinPlug(&gTavlinPlugInfo);
StackSpaceProcPtr gStackSpace = nullptr;

// The product object is the one plug-in object of the deliverable from the moment it is built.
TavlinPlug::TavlinPlug(PlugInfo* info) : TLPlug(info) { gFourDPlug = this; }

TavlinPlug::~TavlinPlug() {}

void TavlinPlug::Init(PackInitBlock* block) {
  InitXUtils();
  TLPlug::Init(block);
#ifndef _WIN32
  if (!FourD::Is4DServer() && HostMayUseNewThreads() && !HostThreadingModelIsLongjmp())
    WarnAboutThreadingModel();
#endif
}

void TavlinPlug::BigInit() {
  TLPlug::BigInit();  // QuickTime; its error stays in the object
#ifndef _WIN32
  if (FourD::HostVersion() <= 0x10FF || HostThreadingModelIsLongjmp()) {
    void* reentry = nullptr;
    if (APEPatchCreate((const void*)&StackSpace, (const void*)&StackSpacePatch, &reentry) == noErr)
      gStackSpace = (StackSpaceProcPtr)reentry;
  }
#endif
  // The product's subsystems start also when QuickTime did not: each copes with that itself.
  ProgressInit(FourD::fPackageResFile);
  QTUtils_Init();
  CImporterFactory::InitFactory();
  CMovie::InitCMovie();
  InitTavlinArea();
  InitTLGrabberArea();
  InitAudioMetering();
}

void TavlinPlug::Deinit() {
  // The subsystems that the big start-up started stop first, in the reverse order of their start
  // (the progress dialog keeps nothing to stop).
  if (IsBigInitDone()) {
    DeinitAudioMetering();
    DeinitTLGrabberArea();
    DeinitTavlinArea();
    CMovie::DeinitCMovie();
    CImporterFactory::DeinitFactory();
    QTUtils_Deinit();
  }
  DeinitXUtils();
  TLPlug::Deinit();  // QuickTime when it was started, then the framework
  FourDPlug::DeinitDebugLog();
#ifndef _WIN32
  if (gStackSpace != nullptr) {
    APEPatchSetAddress((void*)gStackSpace, nullptr);
    gStackSpace = nullptr;
  }
#endif
}

bool TavlinPlug::CommandNeedsQuickTime(long command, CXParam*, CXResult*) {
  const PlugInfo* info = GetPlugInfo();
  if (info->commandTable == nullptr || command < 1 || command > info->commandCount) return false;
  const GlueFunction glue = info->commandTable[command - 1].glue;
  return glue != nullptr && glue != &TLObs_Register_Glue && glue != &TL_GetVersion_Glue;
}

long StackSpacePatch(void) {
  const long system = gStackSpace != nullptr ? gStackSpace() : 0;
  if (system > 0) return system;
  long freeStack = 0;
  if (FourD::CheckFreeStack(0, &freeStack) != noErr) return system;
  return freeStack;
}
