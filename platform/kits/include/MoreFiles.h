// The subset of the MoreFiles file-system library that the plug-in uses, written over the
// File Manager's public calls.
#pragma once

#include "Files.h"

// The full HFS path of an item in a new handle (no NUL, no length byte): the volume name, each
// folder and the name, separated by ":", with ":" after a folder's name. For an absent item in an
// existing folder the path is still given and fnfErr is answered. On any other error both outputs
// are cleared.
TL_API OSErr FSpGetFullPath(const FSSpec* theSpec, short* fullPathLength, Handle* fullPath);

// Copies a file (data fork, resource fork, type, creator and Finder flags) into the folder that
// dstSpec names (by its own FSSpec or by its inside), under copyName or, when that is null
// or empty, the source's name. dupFNErr when the copy's name is taken; a partial copy is deleted.
// With a null buffer a buffer of its own is used; preflight is accepted (space is not checked).
TL_API OSErr FSpFileCopy(const FSSpec* srcSpec, const FSSpec* dstSpec, ConstStr255Param copyName,
                         void* copyBufferPtr, long copyBufferSize, Boolean preflight);

// Deletes everything inside a folder (named by vRefNum, dirID and name, a null or empty name for
// the folder dirID itself). Items that cannot be deleted are left and the first error answered.
// The root of a volume is refused with fBsyErr. Symbolic links are deleted, never followed.
TL_API OSErr DeleteDirectoryContents(short vRefNum, long dirID, ConstStr255Param name);
// Deletes a folder and everything inside it.
TL_API OSErr DeleteDirectory(short vRefNum, long dirID, ConstStr255Param name);
