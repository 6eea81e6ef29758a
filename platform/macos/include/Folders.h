// Folder Manager stand-in. Every special folder lives under one per-run root folder on the boot
// volume, one subfolder per folder type, whatever the domain or disk asked for:
//   'temp' "Temporary Items"   'flnt' "Cleanup At Startup"   'pref' "Preferences"
//   'desk' "Desktop"           'docs' "Documents"            'fram' "Frameworks"
//   'asup' "Application Support"  'macs' "System"  'extn' "Extensions"  'apps' "Applications"
//   'trsh' "Trash"             'prnt' "Printers" ... (see Folders.cpp)
// A folder that does not exist answers fnfErr unless createFolder is set; an unknown folder type
// answers fnfErr. The host stand-in (or a test) chooses the root with TLFS_SetFolderRoot; by
// default it is a folder "tavlin-folders-<pid>" in $TMPDIR (or /tmp), made on first use and
// removed with everything in it when the process ends.
#pragma once

#include "Files.h"

// Domains (and the appropriate disk, -32767) all name the same folders here.
enum {
  kSystemDomain = -32766,
  kLocalDomain = -32765,
  kNetworkDomain = -32764,
  kUserDomain = -32763,
  kClassicDomain = -32762,
};
enum { kCreateFolder = 1, kDontCreateFolder = 0 };

enum {
  kTemporaryFolderType = 'temp',
  kChewableItemsFolderType = 'flnt',
  kPreferencesFolderType = 'pref',
  kDesktopFolderType = 'desk',
  kDocumentsFolderType = 'docs',
  kFrameworksFolderType = 'fram',
  kApplicationSupportFolderType = 'asup',
  kSystemFolderType = 'macs',
  kExtensionFolderType = 'extn',
  kApplicationsFolderType = 'apps',
  kTrashFolderType = 'trsh',
};

TL_API OSErr FindFolder(short vRefNum, OSType folderType, Boolean createFolder, short* foundVRefNum,
                        long* foundDirID);
TL_API OSErr FSFindFolder(short vRefNum, OSType folderType, Boolean createFolder, FSRef* foundRef);

// Not part of the Toolbox: the host stand-in sets the root for each run.
// Makes posixDir (created when missing) the root of the special folders; null goes back to the
// default. Answers the error of making the folder.
TL_API OSErr TLFS_SetFolderRoot(const char* posixDir);
