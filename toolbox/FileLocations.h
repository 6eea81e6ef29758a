// FSSpecs and native paths: FSSpec <-> HFS-style path ("Disk:Docs:clip.mov", a
// folder's path ends in ":"), parent folders and folder insides, the temporary folder and free
// temporary names, copying and deleting, and the safe-output pair by which a file is written
// under a temporary name beside its target and swapped in when the write succeeded.
//
// An FSSpec may name an item that does not exist yet: the functions that make one answer
// fnfErr (-43) to mean "valid, absent", and callers that create files take -43 as success.
// The QTML functions let the QuickTime side use its own kind of FSSpec; here they forward
// to the plain ones.
#pragma once

#include "Files.h"
#include "MacTypes.h"

class CTextBlock;

// ---- FSSpecs and folders ----
// The folder that holds an item (also an absent one).
OSErr GetParentFolderSpec(const FSSpec* item, FSSpec* folder);
// A folder's own FSSpec becomes its inside (its directory id, an empty name). dirNFErr
// for an item that is not a folder; the FSSpec is unchanged on any error.
OSErr GoInsideFolder(FSSpec* folder);
OSErr GoInsideFolderSpec(FSSpec* folder);
OSErr IsFolder(const FSSpec* theSpec, Boolean* isFolder);  // the flag is 0 on error
Boolean IsFolderSpec(const FSSpec* theSpec);
Boolean IsFolderPath(const char* path);                 // false for null or any error
// The FSSpec of name inside a folder: -50 for an empty name, bdNamErr for a name with
// ":", dirNFErr when folder names no folder, else FSMakeFSSpec's answer (fnfErr: absent).
OSErr MakeFSSpecInFolder(const FSSpec* folder, ConstStr255Param name, FSSpec* out);
OSErr GetFileSpecInfo(const FSSpec* theSpec, FInfo* info);
// The FSSpec's name (at most 63 characters); the C forms need 64 bytes.
void GetFileSpecName(const FSSpec* theSpec, StringPtr name);
void GetQTMLFileSpecName(const FSSpec* theSpec, StringPtr name);
void GetFileSpecNameC(const FSSpec* theSpec, char* name);
void GetQTMLFileSpecNameC(const FSSpec* theSpec, char* name);

// ---- copying and deleting ----
// Copies a file into the destination's folder under the destination's name. With replace an
// existing destination is replaced only once the copy is complete (the copy is made under a
// temporary name beside it and exchanged with it): a failure leaves the previous file in place.
OSErr CopyFileSpec(const FSSpec* source, const FSSpec* dest, Boolean replace);
OSErr DeleteDirSpec(const FSSpec* folder);  // the folder and everything in it

// ---- temporary folder and names ----
// The system's chewable-items folder (else the temporary-items folder), made when needed.
OSErr GetTempFolderSpec(FSSpec* out);
// The first free name in a folder: "base.ext" (or "base"), then "base.N.ext" (or "base.N")
// with N = 1, 2, 3 ... in upper-case hexadecimal up to 100000. A candidate longer than 31 bytes
// gets its base name shortened. Answers fnfErr with out naming the absent file, dirNFErr when
// the folder does not exist, -50 when no name is free.
OSErr GetTempFileSpecInFolder(FSSpec* out, const FSSpec* folder, const char* base, const char* ext);
OSErr GetTempFileSpec(FSSpec* out, const char* base, const char* ext);

// ---- paths ----
// An HFS-style path (system encoding) to an FSSpec: 0 existing, fnfErr absent in an
// existing folder, dirNFErr missing folder, bdNamErr leaf longer than 31 bytes, memFullErr when
// the path cannot be made a URL.
OSErr NativePathToFileSpec(const char* path, long length, FSSpec* out);
// The full HFS-style path of an item, also of an absent one (then fnfErr is answered).
// length (may be null) holds the buffer's capacity on entry and receives the path's length n;
// min(capacity, n) bytes are copied and no NUL is added. A capacity of 0 or less, or a null
// buffer, only measures. A buffer without a length variable answers -50 and receives nothing.
// A path longer than 1026 bytes answers -50.
OSErr XFileSpecToNativePath(const FSSpec* theSpec, char* buffer, long* length);
// The same through the MoreFiles full path.
OSErr FileSpecToNativePath(const FSSpec* theSpec, char* buffer, long* length);
// The full path of an existing item in a new handle; both outputs cleared on error.
OSErr zGetFullPath(const FSSpec* theSpec, short* length, Handle* path);
// -50 for an empty text; else the text's characters as a native path.
OSErr CTextBlockToFileSpec(const CTextBlock* text, FSSpec* out);
// The full path into a host text (also of an absent item: fnfErr).
OSErr XFileSpecToCTextBlock(const FSSpec* theSpec, CTextBlock* text);
// The same through FileSpecToNativePath; any error of measuring, fnfErr included, is answered
// and the text left unchanged.
OSErr FileSpecToCTextBlock(const FSSpec* theSpec, CTextBlock* text);

// ---- safe output ----
// The temporary FSSpec to write to: the target itself when it does not exist, else a
// free "name.N" beside it. Answers fnfErr on success.
OSErr CreateSafeOutputFileSpec(const FSSpec* target, FSSpec* temp);
// After the write: a non-zero status deletes the temporary file and is answered; a temporary
// that is the target needs nothing; otherwise the temporary file replaces the target in one
// step (exchanged with it, then the old contents deleted), so that the target keeps its previous
// contents when anything fails.
OSErr CleanupSafeOutputFileSpec(OSErr status, const FSSpec* target, const FSSpec* temp);

// ---- QuickTime-side forwarders ----
OSErr GetParentQTMLFolderSpec(const FSSpec* item, FSSpec* folder);
OSErr GetTempQTMLFileSpecInFolder(FSSpec* out, const FSSpec* folder, const char* base, const char* ext);
OSErr NativePathToQTMLFileSpec(const char* path, long length, FSSpec* out);
OSErr CTextBlockToQTMLFileSpec(const CTextBlock* text, FSSpec* out);
OSErr CopyQTMLFileSpec(const FSSpec* source, const FSSpec* dest, Boolean replace);
OSErr QTMLFileSpecToNativePath(const FSSpec* theSpec, char* buffer, long* length);
OSErr QTMLFileSpecToCTextBlock(const FSSpec* theSpec, CTextBlock* text);
OSErr CreateSafeOutputQTMLFileSpec(const FSSpec* target, FSSpec* temp);
OSErr CleanupSafeOutputQTMLFileSpec(OSErr status, const FSSpec* target, const FSSpec* temp);
// Remade with FSMakeFSSpec from the volume, parent id and name (fnfErr for an absent item).
OSErr FileSpecToQTMLFileSpec(const FSSpec* in, FSSpec* out);
OSErr QTMLFileSpecToFileSpec(const FSSpec* in, FSSpec* out);
