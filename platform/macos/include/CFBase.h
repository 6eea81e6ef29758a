// Core Foundation basics: reference-counted objects behind opaque references. Every object a
// Create or Copy call answers is owned by the caller and released with CFRelease; Get calls
// answer objects the caller does not own. CFRetain/CFRelease ignore null and foreign pointers.
#pragma once
#include "MacTypes.h"

typedef const void* CFTypeRef;
typedef long CFIndex;
typedef unsigned long CFTypeID;
typedef unsigned long CFOptionFlags;
typedef UInt32 CFStringEncoding;

struct CFRange {
  CFIndex location;
  CFIndex length;
};
typedef struct CFRange CFRange;
#ifdef __cplusplus
inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }
#endif

typedef const struct TLCFAllocator* CFAllocatorRef;
#define kCFAllocatorDefault ((CFAllocatorRef)0)

typedef const struct TLCFString* CFStringRef;
typedef struct TLCFString* CFMutableStringRef;
typedef const struct TLCFURL* CFURLRef;
typedef struct TLCFBundle* CFBundleRef;

typedef CFIndex CFComparisonResult;
enum { kCFCompareLessThan = -1, kCFCompareEqualTo = 0, kCFCompareGreaterThan = 1 };

TL_API CFTypeRef CFRetain(CFTypeRef cf);
TL_API void CFRelease(CFTypeRef cf);
TL_API CFIndex CFGetRetainCount(CFTypeRef cf);
TL_API CFTypeID CFGetTypeID(CFTypeRef cf);
// Strings compare by their characters, URLs by their paths, bundles by identity.
TL_API Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2);
