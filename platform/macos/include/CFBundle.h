// Core Foundation bundles: a folder with Contents/Info.plist (top-level key/string pairs are
// read), Contents/MacOS/<executable> and Contents/Resources. The main bundle is the host
// application's; a test or the host stand-in names its folder with TLCF_SetMainBundlePath.
#pragma once
#include "CFBase.h"
#include "CFString.h"
#include "CFURL.h"

// Null when the URL names no existing folder.
TL_API CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef bundleURL);
TL_API CFBundleRef CFBundleGetMainBundle(void);
TL_API CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle);
TL_API CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle);
TL_API CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// The string value of a top-level key of the bundle's Info.plist (owned by the bundle), or null.
TL_API CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key);
TL_API CFStringRef CFBundleGetIdentifier(CFBundleRef bundle);
TL_API Boolean CFBundleLoadExecutable(CFBundleRef bundle);
TL_API Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle);
TL_API void CFBundleUnloadExecutable(CFBundleRef bundle);
// Loads the executable when needed; null when it or the symbol is missing.
TL_API void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName);
TL_API CFTypeID CFBundleGetTypeID(void);
