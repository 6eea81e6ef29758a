// Resource Manager stand-in: classic resource files (header, data, map with type list, reference
// lists, name list and attributes; see src/ResourceFormat.h) and the chain of open files.
//
// Files. FSpOpenResFile opens a file's resource fork (kept by the File Manager in an AppleDouble
// "._name" file); when that fork is empty and the data fork is not, the data fork is read as the
// resource file instead (a flat ".rsrc" file such as the plug-in's own). TLRes_OpenPath opens the
// data fork of a POSIX path. A file is read whole when it opens: every size, count and offset of
// its map is checked against the file's size, and a damaged file answers mapReadErr (-199) and is
// not opened. Changes are written back, the whole file at once, by UpdateResFile and CloseResFile
// when the file was opened with write permission (fsRdPerm files keep changes in memory only).
//
// The chain. Every open file is in the chain, the last opened on top, above the system file
// (reference 0, kept in memory only). Opening a file makes it current; opening an open file again
// answers its reference and makes it current. Searches (GetResource, GetNamedResource, Count...,
// GetInd..., UniqueID) start at the current file and go down the chain; the "1" forms look only
// at the current file. Closing the current file makes the file below it current.
//
// Handles. A resource is loaded into a Memory Manager handle whose state has the resource bit
// (kHandleIsResourceMask of HGetState). GetResource answers the same handle while it is loaded;
// a purged or not yet loaded handle (SetResLoad(false)) is filled again by GetResource or
// LoadResource. ReleaseResource disposes of it; DetachResource hands it to the caller; both refuse
// a changed, unwritten resource (resAttrErr). CloseResFile disposes of every handle it loaded.
//
// Test controls: TLRes_OpenPath, TLRes_OpenFileCount, TLRes_CloseAll. Calls are logged through
// TLCalls.h ("UseResFile 1000", "GetResource 'STR#' 128", ...).
#pragma once
#include "Files.h"
#include "MacMemory.h"
#include "MacTypes.h"

typedef SInt16 ResFileRefNum;
typedef SInt16 ResAttributes;
typedef SInt16 ResFileAttributes;

enum { kResFileNotOpened = -1, kSystemResFile = 0 };

// Resource attributes
enum {
  resSysHeap = 64,
  resPurgeable = 32,
  resLocked = 16,
  resProtected = 8,
  resPreload = 4,
  resChanged = 2,
};

// Resource file (map) attributes
enum { mapReadOnly = 128, mapCompact = 64, mapChanged = 32 };

// ---- files and the chain ----
TL_API ResFileRefNum FSpOpenResFile(const FSSpec* theSpec, SInt8 permission);
// Creates the file when it does not exist (FSpCreate with creator, type and script) and gives it
// an empty resource map; dupFNErr (-48) in ResError when its resource fork is not empty.
TL_API void FSpCreateResFile(const FSSpec* theSpec, OSType creator, OSType fileType, ScriptCode scriptTag);
TL_API void CloseResFile(ResFileRefNum refNum);
TL_API void UpdateResFile(ResFileRefNum refNum);
TL_API void UseResFile(ResFileRefNum refNum);
TL_API ResFileRefNum CurResFile(void);
TL_API OSErr ResError(void);
// The low-memory accessor of the error ResError answers.
TL_API void LMSetResErr(OSErr value);
TL_API ResFileAttributes GetResFileAttrs(ResFileRefNum refNum);
TL_API void SetResFileAttrs(ResFileRefNum refNum, ResFileAttributes attrs);
TL_API void SetResLoad(Boolean load);

// ---- finding resources ----
TL_API Handle GetResource(ResType theType, ResID theID);
TL_API Handle Get1Resource(ResType theType, ResID theID);
TL_API Handle GetNamedResource(ResType theType, ConstStr255Param name);
TL_API Handle Get1NamedResource(ResType theType, ConstStr255Param name);
TL_API Handle GetIndResource(ResType theType, SInt16 index);
TL_API Handle Get1IndResource(ResType theType, SInt16 index);
TL_API SInt16 CountResources(ResType theType);
TL_API SInt16 Count1Resources(ResType theType);
TL_API SInt16 CountTypes(void);
TL_API SInt16 Count1Types(void);
TL_API void GetIndType(ResType* theType, SInt16 index);
TL_API void Get1IndType(ResType* theType, SInt16 index);
// An id of 128 or more that no file of the chain (UniqueID) or the current file (Unique1ID)
// uses for the type: the smallest such id.
TL_API ResID UniqueID(ResType theType);
TL_API ResID Unique1ID(ResType theType);

// ---- resource handles ----
TL_API void LoadResource(Handle theResource);
TL_API void ReleaseResource(Handle theResource);
TL_API void DetachResource(Handle theResource);
TL_API ResFileRefNum HomeResFile(Handle theResource);
// Any out argument may be null. SetResInfo: a null name keeps the name, an empty one removes it.
TL_API void GetResInfo(Handle theResource, ResID* theID, ResType* theType, Str255 name);
TL_API void SetResInfo(Handle theResource, ResID theID, ConstStr255Param name);
TL_API ResAttributes GetResAttrs(Handle theResource);
TL_API void SetResAttrs(Handle theResource, ResAttributes attrs);
// The size of the resource's data in its file (for a resource not yet written: its handle's).
TL_API long GetResourceSizeOnDisk(Handle theResource);
TL_API long GetMaxResourceSize(Handle theResource);

// ---- changing files ----
// Adds a handle that is not a resource to the current file (a null or empty name: no name).
TL_API void AddResource(Handle theData, ResType theType, ResID theID, ConstStr255Param name);
// Takes the resource out of its file's map; the handle stays the caller's to dispose of.
TL_API void RemoveResource(Handle theResource);
TL_API void ChangedResource(Handle theResource);
// Commits the handle's data of a changed resource; the file is written by UpdateResFile.
TL_API void WriteResource(Handle theResource);

// ---- strings ----
// Item `index` (from 1) of 'STR#' strListID in the chain; empty when the list or item is missing
// or the list is damaged.
TL_API void GetIndString(Str255 theString, SInt16 strListID, SInt16 index);
// The 'STR ' resource (a Pascal string) as a resource handle, or null.
TL_API StringHandle GetString(SInt16 stringID);

// ---- not part of the Toolbox: for the host stand-in and tools ----
// Opens the data fork of a POSIX path as a resource file (fsRdPerm: changes stay in memory).
// Answers the reference or -1 with the error in ResError.
TL_API ResFileRefNum TLRes_OpenPath(const char* posixPath, SInt8 permission);
