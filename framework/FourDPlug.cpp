// The plug-in object: dispatch of the host's selectors, the object's life, its folders and its
// version texts.
#include "FourDPlug.h"

#include <stdio.h>
#include <string.h>

#include "CFBundle.h"
#include "CFURL.h"
#include "ClientServer.h"
#include "Files.h"
#include "Folders.h"
#include "FourD.h"
#include "GenericList.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "PStrings.h"
#include "Processes.h"
#include "SystemUtils.h"
#include "TextUtils.h"
#include "FileLocations.h"

// Null until the product object is built; the product object's constructor sets it.
FourDPlug* gFourDPlug = nullptr;
FSSpec gPluginFileSpec = {};

namespace {

// The selector goes to FourDWriteOnServer with the client names. 31 is the capacity of a Str31,
// the type of machineOwner and user in FourDClient.
enum {
  kNamesMessageSelector = -2,
  kMaxShortName = 31,
};

const unsigned char kLogsFolderName[] = "\x06TLLogs";
const unsigned char kOstrelFolderName[] = "\x06Ostrel";
const unsigned char kNoName[] = "";

// Appends a Pascal string cut to maxLength characters.
OSErr AppendPascal(Handle h, const unsigned char* text, unsigned char maxLength) {
  // The length byte that is written is the cut one, so a reader can step from one string to the
  // next. A text of 40 characters with maxLength 31 adds 1 + 31 = 32 bytes.
  unsigned char length = text[0] > maxLength ? maxLength : text[0];
  if (PtrAndHand(&length, h, 1) != noErr) return MemError();
  // An empty text has already added its zero length byte, which keeps its place in the message.
  if (length && PtrAndHand(text + 1, h, length) != noErr) return MemError();
  return noErr;
}

// A native path as a C string that ends inside the buffer. -50 when the buffer cannot hold even
// an empty string or the path does not fit; else the conversion's own answer (0 or -43).
short SpecToCPath(const FSSpec* theSpec, char* buffer, long size) {
  if (!buffer || size < 2) {
    if (buffer && size == 1) buffer[0] = 0;
    return paramErr;
  }
  // In: the room without the terminator. Out: the length of the path, which places the terminator
  // below.
  long length = size - 1;
  short err = (short)FileSpecToNativePath(theSpec, buffer, &length);
  // fnfErr goes on because the path of an item that does not exist yet is still wanted, as for a
  // new temporary file.
  if (err != noErr && err != fnfErr) {
    buffer[0] = 0;
    return err;
  }
  if (length < 0) length = 0;
  // With size 256 a path of 255 bytes still fits; a length of 256 or more means the text was cut.
  if (length > size - 1) {
    buffer[size - 1] = 0;  // cut: the caller must not take it for the folder's path
    return paramErr;
  }
  buffer[length] = 0;
  return err;
}

// Clients send their names: machine owner, machine name and 4D user, back to back.
void SendClientNamesToServer() {
  Handle names = NewHandle(0);
  if (!names) return;
  Str255 owner, machine, user;
  FourD::GetMachineOwner(owner);
  FourD::GetMachineName(machine);
  FourD::CurrentUser(user);
  // The order owner, machine, user is the message format, as nothing but the length bytes
  // separates the names. The chain stops at the first failed append, so an incomplete set is not
  // sent.
  if (AppendPascal(names, owner, kMaxShortName) == noErr && AppendPascal(names, machine, 255) == noErr &&
      AppendPascal(names, user, kMaxShortName) == noErr)
    FourDWriteOnServer(0, kNamesMessageSelector, names);
  // The handle belongs to this function and goes whether or not the message was sent.
  DisposeHandle(names);
}

}  // namespace

// ---- the object ----

FourDPlug::FourDPlug(PlugInfo* info)
    : fPlugInfo(info), fBigInitDone(false), fLastCallID(0), fPendingCalls(nullptr), fClients(nullptr) {}

// Deinit leaves both pointers null, so lists it has destroyed are not destroyed here a second
// time.
FourDPlug::~FourDPlug() {
  GenericListDestroy(fPendingCalls);
  GenericListDestroy(fClients);
}

// PlugMain calls this after FourD::Init, whose statics are read here. Old records and lists are
// cleared first, so a repeated initialisation starts with empty lists.
void FourDPlug::Init(PackInitBlock*) {
  if (fPlugInfo) {
    fPlugInfo->resID = (uint16_t)FourD::fProcResId;
    fPlugInfo->resFile = (uint16_t)FourD::fPackageResFile;
  }
  DisposeServerRecords(this);
  GenericListDestroy(fPendingCalls);
  GenericListDestroy(fClients);
  fPendingCalls = GenericListCreate();
  fClients = GenericListCreate();
  // The base TrackClientsOnServer answers false, so names are sent only when a product overrides
  // it and this host is a client, not the server.
  if (TrackClientsOnServer() && !FourD::Is4DServer() && FourD::Is4DClient()) SendClientNamesToServer();
}

void FourDPlug::BigInit() {}

// The records are disposed of while the lists still exist, then the lists go. FourD is closed
// last, the reverse of PlugMain's start, which opens it before Init.
void FourDPlug::Deinit() {
  DisposeServerRecords(this);
  GenericListDestroy(fPendingCalls);
  GenericListDestroy(fClients);
  // HandleProcessEnd tests fClients and the destructor destroys both lists, so neither pointer may
  // be left on freed memory.
  fPendingCalls = nullptr;
  fClients = nullptr;
  FSSpec temp;
  // With create false a missing folder answers an error and is skipped, instead of being made just
  // to be deleted.
  if (GetTempFolderSpec(&temp, false) == noErr) DeleteDirSpec(&temp);
  fBigInitDone = false;
  FourD::Deinit();
}

void FourDPlug::HandleProcessStart(long) {}

void FourDPlug::HandleProcessEnd(long process) {
  // From host 0x1130 on, a client leaves when its process ends (no disconnect message comes).
  if (FourD::HostVersion() <= 0x112F || !fClients) return;
  // The comparison receives the address of this key, so it has the same type as the process field
  // of FourDClient.
  UInt32 key = (UInt32)process;
  FourDClient* client = (FourDClient*)GenericListFind(fClients, CompareClientProcess, &key);
  // A process that ends without having connected has no record, and nothing is done.
  if (client) RemoveClientOnServer(this, client);
}

// These are defaults for a product to override: no command asks for BigInit, commands and clients
// are accepted, and the server-side hooks do nothing.
bool FourDPlug::CommandNeedsBigInit(long, CXParam*, CXResult*) { return false; }

bool FourDPlug::CanCallCommand(long, CXParam*, CXResult*) { return true; }

bool FourDPlug::CanClientConnectOnServer(UInt32) { return true; }

void FourDPlug::DoClientConnectOnServer(FourDClient*) {}

void FourDPlug::DoClientDisconnectOnServer(FourDClient*) {}

void FourDPlug::DoProcOnServer(FourDClient*, short, Handle) {}

// The default leaves *result as the caller set it, so the caller must give it a value beforehand.
void FourDPlug::DoFuncOnServer(FourDClient*, short, Handle, Handle*) {}

bool FourDPlug::TrackClientsOnServer() { return false; }

// ---- dispatch ----

void FourDPlug::PlugMain(long selector, CXParam* params, CXResult* result, long*) {
  FourDPlug* plug = gFourDPlug;
  if (!plug) return;
  // What params holds depends on the selector: the init block, a server message block, the
  // parameters of a command, or a process number stored in the pointer itself.
  ReadWriteBlock* block = (ReadWriteBlock*)params;
  switch (selector) {
    case kFourDPackInit:
    case kFourDPackInitV11:
      if (!params) return;
      // The bundle is looked up first, so the plug-in's Init can already use gPluginFileSpec. Its
      // answer is ignored: a failed lookup does not stop the start-up.
      __InitializeFourDPlugBundle();
      FourD::Init((PackInitBlock*)params);
      plug->Init((PackInitBlock*)params);
      return;
    case kFourDPackDeinit:
    case kFourDPackDeinitV11:
      plug->Deinit();
      return;
    case kFourDPackClientConnect: {
      bool accepted = HandleClientConnectOnServer(block);
      if (result) result->SetLong(accepted ? 1 : 0);
      return;
    }
    case kFourDPackClientDisconnect:
      HandleClientDisconnectOnServer(block);
      return;
    case kFourDPackServerWrite:
      // The data address comes in through the result record here and at cleanup; the read selector
      // below hands its address out through the same field.
      HandleWriteOnServer(block, result ? (char*)result->fAddress : nullptr);
      return;
    case kFourDPackServerRead: {
      char* data = HandleReadOnServer(block);
      if (result) result->fAddress = data;
      return;
    }
    case kFourDPackServerCleanup:
      HandleCleanupOnServer(block, result ? (char*)result->fAddress : nullptr);
      return;
    case kFourDPackProcessStart:
      // The number is the pointer's value; params must not be dereferenced for the two process
      // selectors.
      plug->HandleProcessStart((long)(intptr_t)params);
      return;
    case kFourDPackProcessEnd:
      plug->HandleProcessEnd((long)(intptr_t)params);
      return;
    default:
      break;
  }
  const PlugInfo* info = plug->fPlugInfo;
  // Slots count from 1: with commandCount 3 the selectors 1, 2 and 3 pass, while 0, 4 and unlisted
  // negative ones are dropped. HandleCommand thus gets a number inside the table.
  if (info && info->commandTable && selector >= 1 && selector <= info->commandCount)
    plug->HandleCommand(selector, params, result);
}

// ---- the bundle ----

short __InitializeFourDPlugBundle() {
  CFBundleRef bundle = GetMyBundle();
  if (!bundle) return noErr;
  CFURLRef url = CFBundleCopyBundleURL(bundle);
  // The answer tells how far the lookup came: fnfErr without a URL, dirNFErr without an FSRef,
  // else the result of FSGetCatalogInfo.
  short err = fnfErr;
  if (url) {
    err = dirNFErr;
    FSRef ref;
    if (CFURLGetFSRef(url, &ref)) {
      FSSpec theSpec;
      err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, &theSpec, nullptr);
      // The global is set after success only, so a failed lookup leaves its earlier value whole.
      if (err == noErr) gPluginFileSpec = theSpec;
    }
    // A Copy function of Core Foundation gives its caller a reference, which must be released
    // here.
    CFRelease(url);
  }
  CFRelease(bundle);
  return err;
}

void __TerminateFourDPlugBundle() {}

// ---- folders and files ----

// GetTempFolderSpec: PlugTempFolder.cpp (the Windows build has its own).

short FourDPlug::GetTempFolderPath(char* buffer, long size, bool create) {
  // The buffer is emptied first, so an early error return leaves an empty string and not old text.
  if (buffer && size > 0) buffer[0] = 0;
  FSSpec theSpec;
  short err = GetTempFolderSpec(&theSpec, create);
  if (err != noErr && err != fnfErr) return err;
  err = SpecToCPath(&theSpec, buffer, size);
  // A folder that does not exist yet counts as success: with create false the caller still gets
  // the path it would have.
  return err == fnfErr ? (short)noErr : err;
}

short FourDPlug::GetTempFileSpec(FSSpec* out, const char* prefix, const char* suffix) {
  if (!out) return paramErr;
  *out = FSSpec{};
  FSSpec folder;
  short err = GetTempFolderSpec(&folder, true);
  if (err != noErr) return err;
  return GetTempFileSpecInFolder(out, &folder, prefix, suffix);
}

short FourDPlug::GetTempFilePath(char* buffer, long size, const char* prefix, const char* suffix) {
  if (buffer && size > 0) buffer[0] = 0;
  FSSpec theSpec;
  short err = GetTempFileSpec(&theSpec, prefix, suffix);
  // A free name belongs to no file yet, so fnfErr does not stop the path from being built.
  if (err != noErr && err != fnfErr) return err;
  return SpecToCPath(&theSpec, buffer, size);
}

short FourDPlug::GetPluginParentFolderSpec(FSSpec* out) {
  if (!out) return paramErr;
  // parID is the folder that holds the bundle. Callers still apply GoInsideFolder to the result
  // before looking for an item in that folder, as GetLogsFolderSpec does.
  return FSMakeFSSpec(gPluginFileSpec.vRefNum, gPluginFileSpec.parID, kNoName, out);
}

short FourDPlug::GetOstrelFolderSpec(FSSpec* out, bool create) {
  if (!out) return paramErr;
  *out = FSSpec{};
  // GoInsideFolder changes the spec it is given, so it works on a copy and the static stays as it
  // was.
  FSSpec prefs = FourD::fPrefsFolderSpec;
  short err = GoInsideFolder(&prefs);
  if (err != noErr) return err;
  FSSpec folder;
  err = FSMakeFSSpec(prefs.vRefNum, prefs.parID, kOstrelFolderName, &folder);
  if (err == fnfErr && create) {
    long newDirID = 0;
    err = FSpDirCreate(&folder, smSystemScript, &newDirID);
  }
  if (err != noErr) return err;
  // After this step parID stands for the folder itself, and FSMakeFSSpec with vRefNum, parID and a
  // name finds items inside it.
  err = GoInsideFolder(&folder);
  if (err == noErr) *out = folder;
  return err;
}

short FourDPlug::GetLogsFolderSpec(FSSpec* out) {
  if (!out) return paramErr;
  *out = FSSpec{};
  FSSpec logs;
  // 1. Beside the plug-in.
  FSSpec parent;
  // Each test needs the one before it. A plain file with the folder's name fails IsFolderSpec, and
  // the search goes on to the next place.
  if (GetPluginParentFolderSpec(&parent) == noErr && GoInsideFolder(&parent) == noErr &&
      FSMakeFSSpec(parent.vRefNum, parent.parID, kLogsFolderName, &logs) == noErr && IsFolderSpec(&logs)) {
    *out = logs;
    return noErr;
  }
  // 2. Beside the database structure (not on 4D Client).
  if (!FourD::Is4DClient()) {
    FSSpec structure = FourD::fStructureFolderSpec;
    if (GoInsideFolder(&structure) == noErr &&
        FSMakeFSSpec(structure.vRefNum, structure.parID, kLogsFolderName, &logs) == noErr && IsFolderSpec(&logs)) {
      *out = logs;
      return noErr;
    }
  }
  // 3. In the maker's folder.
  FSSpec ostrel;
  // The search creates nothing. As the last place, it is also the one whose error the caller
  // receives.
  short err = GetOstrelFolderSpec(&ostrel, false);
  if (err != noErr) return err;
  err = FSMakeFSSpec(ostrel.vRefNum, ostrel.parID, kLogsFolderName, &logs);
  if (err != noErr) return err;
  if (!IsFolderSpec(&logs)) return dirNFErr;
  *out = logs;
  return noErr;
}

short FourDPlug::GetLogsFolderPath(char* buffer, long size) {
  if (buffer && size > 0) buffer[0] = 0;
  FSSpec theSpec;
  short err = GetLogsFolderSpec(&theSpec);
  if (err != noErr) return err;
  return SpecToCPath(&theSpec, buffer, size);
}

// ---- versions and names ----

void FourDPlug::GetVersionString(UInt32 version, Str255 out) {
  // 0x12346005 gives major 1 * 10 + 2 = 12, minor 3, patch 4, stage 0x60 (beta) and revision 5:
  // "12.3.4b5". With patch 0 it would be "12.3b5".
  unsigned majorBCD = (version >> 24) & 0xFF;
  int major = (int)((majorBCD >> 4) * 10 + (majorBCD & 0x0F));
  int minor = (int)((version >> 20) & 0x0F);
  int patch = (int)((version >> 16) & 0x0F);
  unsigned stage = (version >> 8) & 0xFF;
  // The revision is a plain number, not BCD: 0x10 is shown as 16. Stages without a letter leave it
  // out of the text.
  int revision = (int)(version & 0xFF);
  char letter = 0;
  if (stage == developStage) letter = 'd';
  else if (stage == alphaStage) letter = 'a';
  else if (stage == betaStage) letter = 'b';
  if (letter) {
    if (patch) FormatPWithCStr(out, "%d.%d.%d%c%d", major, minor, patch, letter, revision);
    else FormatPWithCStr(out, "%d.%d%c%d", major, minor, letter, revision);
  } else {
    if (patch) FormatPWithCStr(out, "%d.%d.%d", major, minor, patch);
    else FormatPWithCStr(out, "%d.%d", major, minor);
  }
}

// out has no size argument. The longest text, such as "165.15.15d255", takes 14 bytes with its
// terminator.
void FourDPlug::GetVersionCString(UInt32 version, char* out) {
  Str255 text;
  GetVersionString(version, text);
  CopyP2CStr(text, out);
}

UInt32 FourDPlug::GetProductVersion() const {
  if (!fPlugInfo) return 0;
  const NumVersion& v = fPlugInfo->version;
  // Built field by field, so the value does not depend on byte order: 0x12, 0x34, 0x60 and 5 give
  // 0x12346005, the layout GetVersionString reads.
  return ((UInt32)v.majorRev << 24) | ((UInt32)v.minorAndBugRev << 16) | ((UInt32)v.stage << 8) | v.nonRelRev;
}

void FourDPlug::GetProductVersionString(Str255 out) const { GetVersionString(GetProductVersion(), out); }

void FourDPlug::GetProductVersionCString(char* out) const { GetVersionCString(GetProductVersion(), out); }

void FourDPlug::Get4DStyleVersion(Str255 out) const { VersToVesr4D(GetProductVersion(), out); }

void FourDPlug::Get4DStyleVersionC(char* out) const {
  Str255 text;
  Get4DStyleVersion(text);
  CopyP2CStr(text, out);
}

void FourDPlug::GetProductFullName(Str255 out) const {
  char version[256];
  GetProductVersionCString(version);
  const char* product = fPlugInfo && fPlugInfo->productName ? fPlugInfo->productName : "";
  FormatPWithCStr(out, "%s v.%s", product, version);
}

// The full name can fill a Str255, so out needs 256 bytes.
void FourDPlug::GetProductFullNameC(char* out) const {
  Str255 text;
  GetProductFullName(text);
  CopyP2CStr(text, out);
}

void FourDPlug::zGetProductName(Str255 out) const {
  CopyC2PStr(fPlugInfo && fPlugInfo->productName ? fPlugInfo->productName : "", out);
}

void FourDPlug::GetVersion(Str255 first, Str255 second) {
  char request[256];
  CopyP2CStr(first, request);
  unsigned int cookie = 0;
  char keyword[256];
  // "<1A>:mach" gives cookie 26 and keyword "mach". Both parts must be read and the cookie must
  // not be 0; other text is treated as a plain version question.
  if (sscanf(request, "<%X>:%255s", &cookie, keyword) == 2 && cookie != 0) {
    // A name of a connected client that is still empty takes the text of second; first and
    // second stay as they are.
    FourDClient* client = GetClientWithCookie(cookie);
    if (!client) return;
    unsigned char* field = nullptr;
    size_t room = 0;
    if (strcmp(keyword, "user") == 0) {
      field = client->user;
      // One byte of the field is the length byte, so a Str31 has room for 31 characters.
      room = sizeof client->user - 1;
    } else if (strcmp(keyword, "mach") == 0) {
      field = client->machineName;
      room = sizeof client->machineName - 1;
    } else if (strcmp(keyword, "mach-user") == 0) {
      field = client->machineOwner;
      room = sizeof client->machineOwner - 1;
    }
    // field is null for an unknown keyword. A name that is already set is kept.
    if (field && field[0] == 0) {
      const size_t n = second[0] < room ? second[0] : room;
      field[0] = (unsigned char)n;
      memcpy(field + 1, second + 1, n);
    }
    return;
  }
  Get4DStyleVersion(first);
  GetProductFullName(second);
}

long FourDPlug::InitDebugLog(long) { return 0; }

void FourDPlug::DeinitDebugLog() {}
