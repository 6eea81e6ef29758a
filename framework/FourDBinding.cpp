// Binding to the host: the two callback entry points, the host facts cached at initialisation and
// the program information services.
#include <string.h>

#include "FourD.h"
#include "Files.h"
#include "Resources.h"
#include "FileLocations.h"

UInt32 FourD::fVersion = 0;
FourDCallBackProc FourD::fCallBackAddress = nullptr;
FourDCallBack11Proc FourD::fCallBack11Address = nullptr;
short FourD::fProcResId = 0;
short FourD::fPackageResFile = 0;
UInt32 FourD::fProgramInfo = 0;
FSSpec FourD::fStructureFolderSpec = {};
FSSpec FourD::fStructureFileSpec = {};
FSSpec FourD::fPrefsFolderSpec = {};
long FourD::fStartupProcess = 0;
WindowRef FourD::fBuggyStandardWindowCompat = nullptr;
bool FourD::fInMacEnv = false;
long FourD::fAppType = -1;  // not asked yet

namespace {

enum { kPrefsPathBufferSize = 255 };

// An FSSpec from a Pascal path; stays zero when the path is empty or does not resolve.
void SpecFromPascalPath(const unsigned char* path, FSSpec* theSpec) {
  *theSpec = FSSpec{};
  if (path[0] == 0) return;
  FSSpec found = {};
  OSErr err = NativePathToFileSpec((const char*)path + 1, path[0], &found);
  if (err == noErr || err == fnfErr) *theSpec = found;
}

void SetSpecName(FSSpec* theSpec, const unsigned char* name) {
  unsigned char length = name[0];
  if (length > sizeof(theSpec->name) - 1) length = sizeof(theSpec->name) - 1;
  theSpec->name[0] = length;
  memcpy(theSpec->name + 1, name + 1, length);
}

// The frontmost visible non-floating window of the host's main process.
WindowRef FrontmostMainProcessWindow() {
  for (WindowRef window = FourD::LMGetWindowList(); window; window = FourD::GetNextMacWindow(window)) {
    if (IsWindowVisible(window) && !FourD::IsFloatingWindow(window) &&
        FourD::GetWindowProcess(window) == 1)
      return window;
  }
  return nullptr;
}

}  // namespace

void FourD::CallFourD(short selector, ParameterBlock& block) {
  if (!fCallBackAddress) {
    block.fError = unimpErr;
    return;
  }
  fCallBackAddress((int32_t)selector, &block);
}

void FourD::CallFourD11(short selector, FDEngineBlock& block) {
  if (!fCallBack11Address) {
    block.fError = unimpErr;
    return;
  }
  fCallBack11Address((int32_t)selector, &block);
}

void FourD::Init(PackInitBlock* init) {
  // 1-2. Version word and entry points.
  UInt32 version = init->fVersion;
  if ((version & 0xFFFF) > 0x05FF) init->fVersionBack = version;
  fVersion = version;
  fCallBackAddress = init->fCallBack;
  fCallBack11Address = (version & 0xFFFF) > 0x10FF ? init->fCallBack11 : nullptr;

  // 3. The plug-in's procedure resource id.
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetProcResID, pb);
  fProcResId = pb.fError == noErr ? (short)(pb.fLong1 & 0xFFFF) : 0;

  // 4. The plug-in's own resource file is the current one while the host initialises it.
  fPackageResFile = CurResFile();

  // 5. Program flags.
  ParameterBlock program = {};
  CallFourD(kFDSel_GetProgramInfo, program);
  if (program.fError != noErr) program = ParameterBlock{};
  fProgramInfo = (UInt32)program.fLong1;

  // 6. The structure file and its folder (4D Client has none).
  fStructureFolderSpec = FSSpec{};
  fStructureFileSpec = FSSpec{};
  if (!Is4DClient()) {
    if (HostVersion() >= 0x0670) {
      ParameterBlock folder = {};
      CallFourD(kFDSel_GetStructureFolderPath, folder);
      if (folder.fError == noErr) SpecFromPascalPath(folder.fString1, &fStructureFolderSpec);
      ParameterBlock names = {};
      CallFourD(kFDSel_GetProgramInfo, names);
      if (names.fError == noErr && fStructureFolderSpec.parID != 0) {
        FSSpec file = fStructureFolderSpec;
        if (GoInsideFolder(&file) == noErr) {
          SetSpecName(&file, names.fString1);
          fStructureFileSpec = file;
        }
      }
    } else if (program.fString1[0] != 0) {
      FSSpec file = {};
      OSErr err = FSMakeFSSpec((short)program.fLong3, 0, program.fString1, &file);
      if (err == noErr || err == fnfErr) {
        fStructureFileSpec = file;
        FSSpec folder = {};
        err = FSMakeFSSpec(file.vRefNum, file.parID, (const unsigned char*)"", &folder);
        if (err == noErr) fStructureFolderSpec = folder;
      }
    }
  }

  // 7. The host's preferences folder.
  fPrefsFolderSpec = FSSpec{};
  {
    unsigned char path[1 + kPrefsPathBufferSize] = {};
    ParameterBlock prefs = {};
    prefs.fLong2 = 'PATH';
    prefs.fLong3 = (int32_t)(uintptr_t)(path + 1);
    prefs.fLong4 = kPrefsPathBufferSize;
    CallFourD(kFDSel_GetFolderPath, prefs);
    if (prefs.fError == noErr) {
      path[0] = (unsigned char)(prefs.fLong4 & 0xFF);
      SpecFromPascalPath(path, &fPrefsFolderSpec);
    }
  }

  // 8-9. The initialising process and the host's front window.
  fStartupProcess = CurrentProcess();
  fBuggyStandardWindowCompat = FrontmostMainProcessWindow();
}

void FourD::Deinit() {}

bool FourD::Is4DClient() { return (fProgramInfo & kFDProgram_Client) != 0; }

bool FourD::Is4DServer() { return (fProgramInfo & kFDProgram_Server) != 0; }

short FourD::CurProcResID() { return fProcResId; }

long FourD::Get4DProgram() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetProgramInfo, pb);
  return pb.fError == noErr ? pb.fLong1 : 0;
}

long FourD::GetVersion() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetProgramInfo, pb);
  return pb.fError == noErr ? pb.fLong2 : 0;
}

short FourD::Get4DVersionBCD() {
  ParameterBlock pb = {};
  CallFourD(kFDSel_GetProgramInfo, pb);
  return pb.fError == noErr ? (short)(((UInt32)pb.fLong2 >> 16) & 0xFFFF) : 0;
}

void FourD::Get4DVersion(long* major, long* minor, long* fix) {
  UInt32 version = (UInt32)GetVersion();
  // BCD digits are unsigned: a digit of 8 or 9 must not come out negative.
  if (major) *major = (long)((version >> 16) & 0xFF);
  if (minor) *minor = (long)((version >> 24) & 0x0F);
  if (fix) *fix = (long)((version >> 28) & 0x0F);
}
