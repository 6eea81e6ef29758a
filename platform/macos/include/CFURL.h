// Core Foundation URLs of files: each holds an absolute POSIX path. HFS-style paths convert
// through the File Manager's volume table.
#pragma once
#include "CFString.h"

// Defined by the File Manager (Files.h).
struct FSRef;

typedef CFIndex CFURLPathStyle;
enum { kCFURLPOSIXPathStyle = 0, kCFURLHFSPathStyle = 1, kCFURLWindowsPathStyle = 2 };

// A relative path is taken from the current directory.
TL_API CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                        CFIndex bufLen, Boolean isDirectory);
TL_API CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                              CFURLPathStyle pathStyle, Boolean isDirectory);
TL_API CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
TL_API Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                                CFIndex maxBufLen);
TL_API CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
TL_API CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                                      CFStringRef pathComponent, Boolean isDirectory);
TL_API CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
TL_API Boolean CFURLHasDirectoryPath(CFURLRef anURL);
// True when the item exists; the reference comes from the File Manager.
TL_API Boolean CFURLGetFSRef(CFURLRef url, struct FSRef* fsRef);
TL_API CFURLRef CFURLCreateFromFSRef(CFAllocatorRef allocator, const struct FSRef* fsRef);
TL_API CFTypeID CFURLGetTypeID(void);
