// The plug-in object: its description record, the host's entry point and the dispatcher, the
// lazy big start-up and command gate, the per-process temporary folder, the plug-in's folders and
// its version texts.
//
// The host calls FourDPack with a selector: initialise, shut down, a host process starts or ends,
// a server-side client message, or the number of a command. FourDPlug::PlugMain hands each one
// to the one plug-in object of the deliverable, gFourDPlug.
#pragma once

#include <stdint.h>

#include "MacTypes.h"
#include "HostBlocks.h"
#include "CommandTable.h"

struct generic_list;

#pragma pack(push, 2)

// Description of a plug-in; the plug-in object keeps a pointer to it.
struct PlugInfo {
  uint32_t format;                    // +0  kPlugInfoFormat
  uint32_t size;                      // +4  sizeof (PlugInfo)
  const char* productName;            // +8  used in the temporary folder name and the full name
  OSType productCode;                 // +12
  NumVersion version;                 // +16 major (BCD), minor and patch (BCD nibbles), stage, revision
  uint16_t resID;                     // +20 the plug-in's resource id; replaced at Init by the host's
  uint16_t resFile;                   // +22 the plug-in's resource file, set at Init
  uint16_t reserved;                  // +24 0
  uint16_t commandCount;              // +26 slots of the command table
  const GlueTableEntry* commandTable; // +28 slot 1 first
};

// Server side: one record per connected client. The names stay empty until the client sends them.
struct FourDClient {
  UInt32 cookie;
  UInt32 process;
  Str31 machineOwner;
  Str255 machineName;
  Str31 user;
};

#pragma pack(pop)

static_assert(offsetof(PlugInfo, productName) == 8, "PlugInfo +8");
static_assert(offsetof(PlugInfo, productCode) == 12, "PlugInfo +12");
static_assert(offsetof(PlugInfo, version) == 16, "PlugInfo +16");
static_assert(offsetof(PlugInfo, resID) == 20, "PlugInfo +20");
static_assert(offsetof(PlugInfo, resFile) == 22, "PlugInfo +22");
static_assert(offsetof(PlugInfo, reserved) == 24, "PlugInfo +24");
static_assert(offsetof(PlugInfo, commandCount) == 26, "PlugInfo +26");
static_assert(offsetof(PlugInfo, commandTable) == 28, "PlugInfo +28");
static_assert(sizeof(PlugInfo) == 32, "PlugInfo size");
static_assert(sizeof(FourDClient) == 328, "FourDClient size");

enum { kPlugInfoFormat = 0x00010000 };

// The selectors the host sends to FourDPack; 1 to the command count name commands.
enum FourDPackSelector {
  kFourDPackInit = -1,
  kFourDPackDeinit = -2,
  kFourDPackProcessStart = -3,
  kFourDPackProcessEnd = -4,
  kFourDPackInitV11 = -200,
  kFourDPackClientConnect = -201,
  kFourDPackClientDisconnect = -202,
  kFourDPackServerRead = -205,
  kFourDPackServerWrite = -206,
  kFourDPackServerCleanup = -207,
  kFourDPackDeinitV11 = -220,
};

class FourDPlug {
 public:
  explicit FourDPlug(PlugInfo* info);
  virtual ~FourDPlug();
  FourDPlug(const FourDPlug&) = delete;
  FourDPlug& operator=(const FourDPlug&) = delete;

  // Virtual slots 2 to 15, in order.
  virtual void Init(PackInitBlock* block);
  virtual void BigInit();
  virtual void Deinit();
  virtual void HandleProcessStart(long process);
  virtual void HandleProcessEnd(long process);
  virtual bool CommandNeedsBigInit(long command, CXParam* params, CXResult* result);
  virtual bool CanCallCommand(long command, CXParam* params, CXResult* result);
  virtual void HandleCommand(long command, CXParam* params, CXResult* result);
  virtual bool CanClientConnectOnServer(UInt32 cookie);
  virtual void DoClientConnectOnServer(FourDClient* client);
  virtual void DoClientDisconnectOnServer(FourDClient* client);
  virtual void DoProcOnServer(FourDClient* client, short selector, Handle data);
  virtual void DoFuncOnServer(FourDClient* client, short selector, Handle data, Handle* result);
  virtual bool TrackClientsOnServer();

  // The dispatcher behind FourDPack; does nothing while gFourDPlug is null.
  static void PlugMain(long selector, CXParam* params, CXResult* result, long* data);

  // ---- folders and files (each answers an OSErr) ----
  // The per-process temporary folder "<product>_<serial number in hex>" in the system's
  // chewable-items folder (or its temporary-items folder); -43 when it does not exist and create
  // is false.
  static short GetTempFolderSpec(FSSpec* out, bool create);
  // Its native path as a C string; the string always ends inside the buffer (size bytes).
  static short GetTempFolderPath(char* buffer, long size, bool create);
  // A free file name inside the per-process temporary folder (created when missing).
  static short GetTempFileSpec(FSSpec* out, const char* prefix, const char* suffix);
  static short GetTempFilePath(char* buffer, long size, const char* prefix, const char* suffix);
  // The folder that holds the plug-in's bundle.
  static short GetPluginParentFolderSpec(FSSpec* out);
  // The maker's folder "Ostrel" inside the host's preferences folder (its inside).
  static short GetOstrelFolderSpec(FSSpec* out, bool create);
  // The logs folder "TLLogs": beside the plug-in, else beside the structure, else in "Ostrel".
  static short GetLogsFolderSpec(FSSpec* out);
  static short GetLogsFolderPath(char* buffer, long size);

  // ---- versions and names ----
  // Version text of a version number read as one 32-bit value (major revision in the top byte).
  static void GetVersionString(UInt32 version, Str255 out);
  static void GetVersionCString(UInt32 version, char* out);
  void GetProductVersionString(Str255 out) const;
  void GetProductVersionCString(char* out) const;
  void Get4DStyleVersion(Str255 out) const;
  void Get4DStyleVersionC(char* out) const;
  void GetProductFullName(Str255 out) const;
  void GetProductFullNameC(char* out) const;
  void zGetProductName(Str255 out) const;
  // With "<cookie in hex>:user", ":mach" or ":mach-user" in first, second receives that name of
  // the connected client; otherwise first receives the host-style version and second the full name.
  void GetVersion(Str255 first, Str255 second);

  static long InitDebugLog(long level);
  static void DeinitDebugLog();

  // The PlugInfo version as one 32-bit value.
  UInt32 GetProductVersion() const;
  PlugInfo* GetPlugInfo() const { return fPlugInfo; }
  bool IsBigInitDone() const { return fBigInitDone; }

  PlugInfo* fPlugInfo;
  bool fBigInitDone;
  UInt32 fLastCallID;           // last call id handed out by the server side
  generic_list* fPendingCalls;  // pending server calls, between Init and Deinit
  generic_list* fClients;       // FourDClient records, between Init and Deinit
};

// The one plug-in object: the product object, whose constructor sets it when the deliverable is
// loaded; null until then.
extern FourDPlug* gFourDPlug;
// The plug-in's own bundle; all zero until found at initialisation.
extern FSSpec gPluginFileSpec;

// Finds the plug-in's bundle and keeps its FSSpec in gPluginFileSpec.
short __InitializeFourDPlugBundle();
void __TerminateFourDPlugBundle();

// The host's entry point.
TL_EXTERN_C __attribute__((visibility("default"))) void FourDPack(long selector, void* params,
                                                                  void* data, void* result);
