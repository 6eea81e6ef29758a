// File Manager stand-in over the real file system.
//
// One volume, the boot volume, stands for the real "/" of this machine. Its reference number is
// kTLFSBootVRefNum and its name kTLFSBootVolumeName; FSSpecs name items by volume, parent
// directory id and leaf name. Directory ids come from a table that is stable for the run: the root
// "/" is 2 (fsRtDirID), its parent 1 (fsRtParID), and every other folder (and file, for FSRefs
// and catalog queries) gets the next id the first time it is seen.
//
// Names: the API speaks MacRoman, the disk UTF-8. A "/" in a Mac name is a ":" in the name on
// disk and back, as Mac OS X does. A leaf longer than 31 bytes answers bdNamErr (-37); an item on
// disk whose name does not fit 31 MacRoman bytes (or has characters MacRoman lacks) is shown
// under a mangled name "start#ID.ext" that finds it back. Names with a NUL are refused with
// bdNamErr. "." and ".." are ordinary names, as on HFS: on disk they are written with the one- and
// two-dot leaders (U+2024, U+2025), so that a name never means the folder itself or its parent.
//
// HFS paths: "Macintosh HD:tmp:clip.mov" is /tmp/clip.mov; a leading ":" makes a path partial
// (relative to the given directory), each further ":" in a row goes up one folder (the only
// way up: "." and ".." are names; above the volume's root is dirNFErr), and a
// trailing ":" names a folder. FSMakeFSSpec answers 0 for an existing item, fnfErr (-43) for an
// absent item in an existing folder (the theSpec is filled and valid), dirNFErr (-120) when a folder
// on the way is missing or is a file, bdNamErr (-37) for a bad leaf, nsvErr (-35) for another
// volume. Directory id 0 (on volume 0 or the boot volume) is the process's working directory for
// the names in it; the working directory itself (id 0 with an empty name: the cleared
// FSSpec) answers dirNFErr, so that a cleared FSSpec never names a real folder.
//
// Finder information (type, creator, flags) and resource forks live in an AppleDouble file
// "._name" beside the item (magic 0x00051607, version 2, a Finder-info entry (id 9, 32 bytes)
// and a resource-fork entry (id 2, last in the file)); without one a file's type follows its
// extension (.mov 'MooV', .jpg 'JPEG', .png 'PNGf', .aif 'AIFF', .wav 'WAVE', .txt 'TEXT',
// .pict 'PICT', ...) and its creator is 0; writing a resource fork into a file without Finder
// information gives it none (its type still follows the extension). A side file that is not an
// AppleDouble file, or whose entries lie outside it, in its header or across each other, is
// damaged: its Finder information is not believed (the extension speaks), its resource fork
// answers ioErr, and neither a fork write nor FSpSetFInfo overwrites it (ioErr). "._" files are
// hidden from catalog enumeration and go with their item when it is renamed, exchanged or deleted.
//
// Open forks: a second open with write permission of a fork that is already open for writing
// answers opWrErr (-49). While any fork of a file (data or resource) is open in this process, the
// file is busy: deleting it or exchanging it with another answers fBsyErr (-47), as a non-empty
// folder does for deletion. A file is known by itself, not by the name it was opened under: a
// fork opened through a hard link or a symbolic link makes the file it reads busy (the link
// itself stays free). Only regular files open as forks: a named pipe, a device or a socket (also
// behind a symbolic link, also in the place of a side file) answers notAFileErr at once, never
// waiting for a writer.
#pragma once

#include "MacTypes.h"

// ---- the boot volume ----
enum { kTLFSBootVRefNum = -100 };
#define kTLFSBootVolumeName "Macintosh HD"

enum {
  fsRtParID = 1,  // the parent of a volume's root
  fsRtDirID = 2,  // a volume's root folder
};

// Volume selector that names the boot volume as well (the Folder Manager's domains too).
enum { kOnSystemDisk = -32768 };

// ---- File Manager error codes beyond MacTypes.h ----
enum {
  permErr = -54,
  notAFileErr = -1302,  // a folder where a file is needed
  errFSBadFSRef = -1401,
};

// ---- access permissions and positioning modes ----
enum {
  fsCurPerm = 0,  // read and write when possible, else read only
  fsRdPerm = 1,
  fsWrPerm = 2,
  fsRdWrPerm = 3,
  fsRdWrShPerm = 4,
};
enum {
  fsAtMark = 0,
  fsFromStart = 1,
  fsFromLEOF = 2,
  fsFromMark = 3,
};

// ---- catalog attributes (ioFlAttrib) ----
enum {
  kioFlAttribLockedMask = 0x01,
  kioFlAttribResOpenMask = 0x04,
  kioFlAttribDataOpenMask = 0x08,
  kioFlAttribDirMask = 0x10,
  ioDirMask = 0x10,
  kioFlAttribFileOpenMask = 0x80,
};
enum { ioDirFlg = 4 };  // bit number of the directory attribute

// ---- Finder flags (fdFlags) ----
enum {
  kIsOnDesk = 0x0001,
  kHasBeenInited = 0x0100,
  kHasCustomIcon = 0x0400,
  kIsStationery = 0x0800,
  kNameLocked = 0x1000,
  kHasBundle = 0x2000,
  kIsInvisible = 0x4000,
  kIsAlias = 0x8000,
};

#pragma pack(push, 2)

// Finder information of a file (the first 16 bytes of the Finder-info entry).
struct FInfo {
  OSType fdType;
  OSType fdCreator;
  UInt16 fdFlags;
  Point fdLocation;
  SInt16 fdFldr;
};
typedef struct FInfo FInfo;

// Extended Finder information of a file (the second 16 bytes).
struct FXInfo {
  SInt16 fdIconID;
  SInt16 fdReserved[3];
  SInt8 fdScript;
  SInt8 fdXFlags;
  SInt16 fdComment;
  SInt32 fdPutAway;
};
typedef struct FXInfo FXInfo;

// Finder information of a folder.
struct DInfo {
  Rect frRect;
  UInt16 frFlags;
  Point frLocation;
  SInt16 frView;
};
typedef struct DInfo DInfo;

struct DXInfo {
  Point frScroll;
  SInt32 frOpenChain;
  SInt8 frScript;
  SInt8 frXFlags;
  SInt16 frComment;
  SInt32 frPutAway;
};
typedef struct DXInfo DXInfo;

typedef void* QElemPtr;
typedef void* IOCompletionUPP;

// Catalog parameter block, file form. ioNamePtr, ioVRefNum, ioDirID and ioFDirIndex are the
// inputs: index > 0 enumerates the folder (ioVRefNum, ioDirID) by position (ioNamePtr receives
// the name); index 0 looks the item up by ioNamePtr (a name or HFS path; null or empty means
// the folder itself); index < 0 describes the folder ioDirID and puts its name in ioNamePtr.
// On return ioDirID holds the item's own id (a folder's directory id) and ioFlParID its parent.
struct HFileInfo {
  QElemPtr qLink;
  SInt16 qType;
  SInt16 ioTrap;
  Ptr ioCmdAddr;
  IOCompletionUPP ioCompletion;
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioFRefNum;
  SInt8 ioFVersNum;
  SInt8 filler1;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt8 ioACUser;
  FInfo ioFlFndrInfo;
  SInt32 ioDirID;
  UInt16 ioFlStBlk;
  SInt32 ioFlLgLen;  // data fork length
  SInt32 ioFlPyLen;
  UInt16 ioFlRStBlk;
  SInt32 ioFlRLgLen;  // resource fork length
  SInt32 ioFlRPyLen;
  UInt32 ioFlCrDat;  // seconds since 1904
  UInt32 ioFlMdDat;
  UInt32 ioFlBkDat;
  FXInfo ioFlXFndrInfo;
  SInt32 ioFlParID;
  SInt32 ioFlClpSiz;
};
typedef struct HFileInfo HFileInfo;

// Catalog parameter block, folder form (same header and inputs).
struct DirInfo {
  QElemPtr qLink;
  SInt16 qType;
  SInt16 ioTrap;
  Ptr ioCmdAddr;
  IOCompletionUPP ioCompletion;
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioFRefNum;
  SInt8 ioFVersNum;
  SInt8 filler1;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  SInt8 ioACUser;
  DInfo ioDrUsrWds;
  SInt32 ioDrDirID;
  UInt16 ioDrNmFls;  // number of visible items inside
  SInt16 filler3[9];
  UInt32 ioDrCrDat;
  UInt32 ioDrMdDat;
  UInt32 ioDrBkDat;
  DXInfo ioDrFndrInfo;
  SInt32 ioDrParID;
};
typedef struct DirInfo DirInfo;

union CInfoPBRec {
  HFileInfo hFileInfo;
  DirInfo dirInfo;
};
typedef union CInfoPBRec CInfoPBRec;
typedef CInfoPBRec* CInfoPBPtr;

// File-id parameter block (PBCreateFileIDRefSync): ioNamePtr, ioVRefNum and ioSrcDirID name a
// file; ioFileID receives its id.
struct FIDParam {
  QElemPtr qLink;
  SInt16 qType;
  SInt16 ioTrap;
  Ptr ioCmdAddr;
  IOCompletionUPP ioCompletion;
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt32 filler14;
  StringPtr ioDestNamePtr;
  SInt32 filler15;
  SInt32 ioDestDirID;
  SInt32 filler16;
  SInt32 filler17;
  SInt32 ioSrcDirID;
  SInt16 filler18;
  SInt32 ioFileID;
};
typedef struct FIDParam FIDParam;

union HParamBlockRec {
  FIDParam fidParam;
};
typedef union HParamBlockRec HParamBlockRec;
typedef HParamBlockRec* HParmBlkPtr;

// An opaque reference to an existing item.
struct FSRef {
  UInt8 hidden[80];
};
typedef struct FSRef FSRef;
typedef FSRef* FSRefPtr;

struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};
typedef struct HFSUniStr255 HFSUniStr255;

#pragma pack(pop)

static_assert(sizeof(FInfo) == 16 && sizeof(FXInfo) == 16, "FInfo, FXInfo");
static_assert(sizeof(DInfo) == 16 && sizeof(DXInfo) == 16, "DInfo, DXInfo");
static_assert(sizeof(HFileInfo) == 108 && sizeof(DirInfo) == 104, "catalog blocks");
static_assert(offsetof(HFileInfo, ioDirID) == offsetof(DirInfo, ioDrDirID), "ioDirID");
static_assert(offsetof(HFileInfo, ioFlAttrib) == 30, "ioFlAttrib");
static_assert(sizeof(FSRef) == 80, "FSRef");

// Catalog information of an FSRef (the fields this stand-in fills).
typedef UInt32 FSCatalogInfoBitmap;
enum {
  kFSCatInfoNone = 0,
  kFSCatInfoTextEncoding = 0x00000001,
  kFSCatInfoNodeFlags = 0x00000002,
  kFSCatInfoVolume = 0x00000004,
  kFSCatInfoParentDirID = 0x00000008,
  kFSCatInfoNodeID = 0x00000010,
  kFSCatInfoContentMod = 0x00000040,
  kFSCatInfoFinderInfo = 0x00000800,
  kFSCatInfoFinderXInfo = 0x00001000,
  kFSCatInfoValence = 0x00002000,
  kFSCatInfoDataSizes = 0x00004000,
  kFSCatInfoRsrcSizes = 0x00008000,
  kFSCatInfoGettableInfo = 0x0003FFFF,
};
enum { kFSNodeLockedMask = 0x0001, kFSNodeIsDirectoryMask = 0x0010 };

struct FSCatalogInfo {
  UInt16 nodeFlags;
  SInt16 volume;
  UInt32 parentDirID;
  UInt32 nodeID;
  UInt32 contentModDate;  // seconds since 1904
  UInt8 finderInfo[16];   // FInfo or DInfo
  UInt8 extFinderInfo[16];
  UInt32 valence;  // items inside a folder
  UInt64 dataLogicalSize;
  UInt64 rsrcLogicalSize;
};
typedef struct FSCatalogInfo FSCatalogInfo;

// ---- FSSpecs, files and folders ----
TL_API OSErr FSMakeFSSpec(short vRefNum, long dirID, ConstStr255Param fileName, FSSpec* theSpec);
TL_API OSErr FSpCreate(const FSSpec* theSpec, OSType creator, OSType fileType, ScriptCode scriptTag);
TL_API OSErr FSpDirCreate(const FSSpec* theSpec, ScriptCode scriptTag, long* createdDirID);
TL_API OSErr FSpDelete(const FSSpec* theSpec);
TL_API OSErr FSpRename(const FSSpec* theSpec, ConstStr255Param newName);
// Moves an item into another folder of the same volume (dest names the folder).
TL_API OSErr FSpCatMove(const FSSpec* source, const FSSpec* dest);
// Swaps the contents of two files (both forks and the Finder information); names and ids stay.
// fBsyErr while either file has an open fork.
TL_API OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest);
TL_API OSErr FSpGetFInfo(const FSSpec* theSpec, FInfo* fndrInfo);
TL_API OSErr FSpSetFInfo(const FSSpec* theSpec, const FInfo* fndrInfo);
TL_API OSErr PBGetCatInfoSync(CInfoPBPtr paramBlock);
// The id of a file: its node id, stable for the run and kept across renames; 0 is answered also
// when the id was asked before. notAFileErr for a folder.
TL_API OSErr PBCreateFileIDRefSync(HParmBlkPtr paramBlock);

// ---- forks ----
TL_API OSErr FSpOpenDF(const FSSpec* theSpec, SInt8 permission, short* refNum);
TL_API OSErr FSpOpenRF(const FSSpec* theSpec, SInt8 permission, short* refNum);
TL_API OSErr FSRead(short refNum, long* count, void* buffPtr);
TL_API OSErr FSWrite(short refNum, long* count, const void* buffPtr);
TL_API OSErr FSClose(short refNum);
TL_API OSErr GetEOF(short refNum, long* logEOF);
TL_API OSErr SetEOF(short refNum, long logEOF);
TL_API OSErr GetFPos(short refNum, long* filePos);
TL_API OSErr SetFPos(short refNum, short posMode, long posOff);

// ---- FSRefs ----
TL_API OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef);
TL_API OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                              HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);
// The POSIX path (UTF-8, NUL-ended) of the item; -50 when it does not fit maxPathSize bytes.
TL_API OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// A reference to the existing item at a POSIX path (UTF-8); fnfErr when there is none.
TL_API OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
TL_API OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

// ---- bridges for the other stand-ins and tools (not part of the Toolbox) ----
// FSPathMakeRef with a plain C string; the Core Foundation stand-in's CFURLGetFSRef calls it.
TL_API OSErr TLFS_MakeFSRefFromPath(const char* posixPath, FSRef* ref);
// The POSIX path of an FSRef (UTF-8, NUL-ended inside size bytes); -50 when it does not fit.
TL_API OSErr TLFS_PosixPathOfFSRef(const FSRef* ref, char* out, long size);
// The POSIX path of the item a theSpec names, also of an absent item in an existing folder (then
// fnfErr is answered with the path). The path is NUL-ended inside size bytes; -50 when it does
// not fit.
TL_API OSErr TLFS_PosixPathOfSpec(const FSSpec* theSpec, char* out, long size);
// The theSpec of a POSIX path: 0 for an existing item, fnfErr for an absent item in an existing
// folder, dirNFErr when the folder is missing, bdNamErr for a leaf that cannot be a Mac name.
TL_API OSErr TLFS_MakeFSSpecFromPath(const char* posixPath, FSSpec* theSpec);
// HFS path <-> POSIX path, both in UTF-8 ("Macintosh HD:tmp:a/b" <-> "/tmp/a:b"). Another
// volume name maps to /Volumes/<name>; a leading ":" gives a relative POSIX path; a trailing
// ":" gives a trailing "/" and back. The root "/" is "Macintosh HD". Each name is written as it is
// on disk ("." and ".." as U+2024 and U+2025); only an empty component becomes "..", and one that
// would go above the volume's root answers dirNFErr. -50 when it does not fit.
TL_API OSErr TLFS_HFSPathToPosixPath(const char* hfsPath, char* out, long size);
TL_API OSErr TLFS_PosixPathToHFSPath(const char* posixPath, char* out, long size);
// Where a file is written before it takes the place of the target: a hidden name beside the
// target, at most 31 bytes, one per target name. ".tlqt-<name>.part" for names up to 19 bytes;
// a longer name keeps its first 11 bytes, then "#" and 8 hexadecimal digits of a hash of the whole
// name (".tlqt-a-rather-long#1A2B3C4D.part"). Answers like FSMakeFSSpec: 0 when a leftover of
// that name exists, fnfErr when it is absent (sibling valid for both), else the target's error;
// notAFileErr for a folder.
TL_API OSErr TLFS_TemporarySiblingSpec(const FSSpec* target, FSSpec* sibling);
// The theSpec of the file an open fork belongs to; rfNumErr for an unknown reference number.
TL_API OSErr TLFS_SpecOfRefNum(short refNum, FSSpec* theSpec, Boolean* isResourceFork);
