// FSSpecs of the Windows build: 4D's text paths to and from QuickTime's FSSpecs (through the
// glue table), native paths to and from the host's FSSpecs (through the host layer's
// ordinals), folder removal and the per-process temporary folder. Native paths are Win32 paths.
// Each call works in buffers of its own, so a second call never overwrites a first caller's
// result (no static buffers).
#pragma once

#include "Files.h"
#include "MacTypes.h"

class CTextBlock;

namespace tlwin {

// 4D text (host characters) -> QuickTime FSSpec: nsvErr (-35) for a null or empty text and for
// one of 1024 characters or more; else QuickTime's answer (0, fnfErr for an absent file of an
// existing folder, dirNFErr...).
OSErr CTextBlockToFileSpec(const CTextBlock* text, FSSpec* theSpec);
// QuickTime FSSpec -> 4D text, in the long form of the path. The text is emptied first and
// stays empty on an error.
OSErr FileSpecToCTextBlock(const FSSpec* theSpec, CTextBlock* text);

// The host's FSMakeFSSpec, made canonical through the item's full native path: bdNamErr (-37)
// when that path is longer than 255 characters (a cut path names another item).
OSErr FSMakeFSSpecByFullPath(short vRefNum, long dirID, ConstStr255Param name, FSSpec* theSpec);
// `length` bytes of a full path (host characters) -> host FSSpec: nsvErr above 255 bytes.
OSErr P_FSpLocationFromFullPath(short length, const void* path, FSSpec* theSpec);
// The full native path of a host FSSpec into `size` bytes, a folder's with a trailing
// backslash: paramErr when it does not fit.
OSErr ASIFileSpecToNativePath(const FSSpec* theSpec, char* out, long size);
// Native path bytes -> host FSSpec through the short path name: paramErr for no bytes or a path
// above 255 characters, fnfErr (the FSSpec valid) for an absent item of an existing folder.
OSErr NativePathToFileSpec(const char* path, long length, FSSpec* theSpec);
// The long native path of a host FSSpec, a folder's with a trailing backslash, an absent
// item's as its folder's long path and its name. *length in: the bytes `out` holds; out: the full
// length. Without `out` only the length is answered; `out` without `length` is paramErr. dirNFErr
// (-120) when the folder of an absent item is missing.
OSErr XFileSpecToNativePath(const FSSpec* theSpec, char* out, long* length);
// Deletes a folder with everything in it. paramErr for a cleared FSSpec (0, 0, "") and for a
// drive's root, dirNFErr when the FSSpec names no folder: nothing is deleted then.
OSErr DeleteDirSpec(const FSSpec* theSpec);
// The per-process temporary folder "<product>_%08X" (the main window, or the process id without
// one) in the system's temporary folder, made when `create` is set and it is absent. dirNFErr
// when the system gives no temporary folder.
OSErr GetTempFolderSpec(const char* product, const void* mainWindow, FSSpec* theSpec, bool create);

}  // namespace tlwin
