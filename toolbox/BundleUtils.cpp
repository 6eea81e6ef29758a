// The plug-in's own bundle, framework bundles and the control-printing debug calls.
#include <string.h>

#include "Dyld.h"
#include "Folders.h"
#include "SystemUtils.h"

CFBundleRef gCarbonBundle = nullptr;

namespace {

const OSStatus kBundleLoadErr = -4960;  // coreFoundationUnknownErr
const short kOnAppropriateDisk = -32767;

typedef void (*DebugPrintControlProc)(ControlRef control);
typedef void (*DebugPrintControlHierarchyProc)(WindowRef window);

// Looks up a function of Carbon.framework once; null when it is not there.
void* CarbonFunction(const char* name, bool* looked, void** cached) {
  // The flag is set before the search, so a failure is remembered as well: later calls answer the
  // null in the cache and neither load the framework nor look for the name again.
  if (!*looked) {
    *looked = true;
    // The lookups of both debug functions share this bundle. The first one that manages to load it
    // keeps it for the other, until DeinitXUtils releases it.
    if (gCarbonBundle == nullptr) {
      CFStringRef frameworkName = CFStringCreateWithCString(nullptr, "Carbon.framework", kCFStringEncodingMacRoman);
      if (frameworkName != nullptr) {
        (void)LoadFrameworkBundle(frameworkName, &gCarbonBundle);
        CFRelease(frameworkName);
      }
    }
    if (gCarbonBundle != nullptr) {
      CFStringRef functionName = CFStringCreateWithCString(nullptr, name, kCFStringEncodingMacRoman);
      if (functionName != nullptr) {
        *cached = CFBundleGetFunctionPointerForName(gCarbonBundle, functionName);
        CFRelease(functionName);
      }
    }
  }
  return *cached;
}

bool gLookedForPrintControl = false;
void* gPrintControl = nullptr;
bool gLookedForPrintHierarchy = false;
void* gPrintHierarchy = nullptr;

}  // namespace

// The address of this function picks the image that contains it, which gives the plug-in's own
// file rather than the host's. _dyld_get_image_name takes an index, hence the search for the index
// with the same header. The string belongs to dyld and must not be freed.
const char* _GetMyPath(void) {
  const struct mach_header* myImage =
      _dyld_get_image_header_containing_address(reinterpret_cast<const void*>(&_GetMyPath));
  if (myImage == nullptr) return nullptr;
  const UInt32 count = _dyld_image_count();
  for (UInt32 i = 0; i < count; ++i) {
    if (_dyld_get_image_header(i) == myImage) return _dyld_get_image_name(i);
  }
  return nullptr;
}

// The caller owns the bundle and has to release it. Null is answered when the path is unknown or a
// URL or the bundle cannot be made.
CFBundleRef GetMyBundle(void) {
  const char* path = _GetMyPath();
  if (path == nullptr) return nullptr;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                         static_cast<CFIndex>(strlen(path)), false);
  // Up from Name.bundle/Contents/MacOS/executable to Name.bundle.
  for (int level = 0; level < 3 && url != nullptr; ++level) {
    CFURLRef parent = CFURLCreateCopyDeletingLastPathComponent(nullptr, url);
    CFRelease(url);
    url = parent;
  }
  if (url == nullptr) return nullptr;
  CFBundleRef bundle = CFBundleCreate(nullptr, url);
  CFRelease(url);
  return bundle;
}

// On success the caller owns *bundle and its executable is loaded. On an error past the null check
// *bundle is null, so there is nothing to release.
OSStatus LoadFrameworkBundle(CFStringRef frameworkName, CFBundleRef* bundle) {
  if (bundle == nullptr) return -1;
  *bundle = nullptr;
  FSRef frameworksFolder;
  OSErr folderErr = FSFindFolder(kOnAppropriateDisk, kFrameworksFolderType, kCreateFolder, &frameworksFolder);
  if (folderErr != noErr) return folderErr;
  // This error stands until the executable has loaded, so the failing steps below need no error
  // code of their own.
  OSStatus err = kBundleLoadErr;
  CFURLRef folderURL = CFURLCreateFromFSRef(nullptr, &frameworksFolder);
  if (folderURL != nullptr) {
    CFURLRef bundleURL = CFURLCreateCopyAppendingPathComponent(nullptr, folderURL, frameworkName, false);
    if (bundleURL != nullptr) {
      *bundle = CFBundleCreate(nullptr, bundleURL);
      if (*bundle != nullptr && CFBundleLoadExecutable(*bundle)) err = noErr;
      CFRelease(bundleURL);
    }
    CFRelease(folderURL);
  }
  // A bundle that was made but whose executable did not load is given up here, which keeps the
  // error answer and the null bundle together.
  if (err != noErr && *bundle != nullptr) {
    CFRelease(*bundle);
    *bundle = nullptr;
  }
  return err;
}

void xDebugPrintControl(ControlRef control) {
  void* proc = CarbonFunction("DebugPrintControl", &gLookedForPrintControl, &gPrintControl);
  if (proc != nullptr) reinterpret_cast<DebugPrintControlProc>(proc)(control);
}

void xDebugPrintControlHierarchy(WindowRef window) {
  void* proc = CarbonFunction("DebugPrintControlHierarchy", &gLookedForPrintHierarchy, &gPrintHierarchy);
  if (proc != nullptr) reinterpret_cast<DebugPrintControlHierarchyProc>(proc)(window);
}

void InitXUtils(void) { gCarbonBundle = nullptr; }

void DeinitXUtils(void) {
  if (gCarbonBundle != nullptr) CFRelease(gCarbonBundle);
  gCarbonBundle = nullptr;
}
