// Mac OS X stand-in: Navigation Services, headless.
//
// The open, save and choose dialogs are played by a scripted person. A test queues what the
// person does (choose this file, pick item N of the format popup, look into that folder, save as
// NAME in FOLDER, cancel, type Command-period); a dialog with no queued answer left is cancelled.
// While it runs, a dialog calls the client's callbacks in Navigation Services' order:
//
//   customize (1), start (2), adjust preview (11, when previews are allowed and shown),
//   the filter for every item of the folder shown (again after each popup choice or change of
//   folder), the queued steps (popup selections 8, events 0), the preview callback for the item
//   chosen, accept (9) or cancel (10), terminate (3).
//
// A file the filter does not list cannot be chosen: such a choice is recorded as refused and the
// dialog goes on with the next queued step. A save over an existing file without "replacing"
// declines the confirmation and goes on likewise. The dialogs never create, change or delete
// files. The reply's selection is a list of 'fss ' descriptors.
//
// Everything a dialog showed (kind, title, message, option flags, popup item names, the filter's
// verdict for each item, the previews asked for) is recorded and read back with TLNav_Shown...
#pragma once

#include "AEDescLists.h"
#include "Events.h"
#include "Files.h"
#include "MacTypes.h"
#include "Windows.h"

typedef UInt32 NavDialogOptionFlags;
enum {
  kNavNoTypePopup = 0x00000001,
  kNavDontAutoTranslate = 0x00000002,
  kNavDontAddTranslateItems = 0x00000004,
  kNavAllFilesInPopup = 0x00000010,
  kNavAllowStationery = 0x00000020,
  kNavAllowPreviews = 0x00000040,
  kNavAllowMultipleFiles = 0x00000080,
  kNavAllowInvisibleFiles = 0x00000100,
  kNavDontResolveAliases = 0x00000200,
  kNavSelectDefaultLocation = 0x00000400,
  kNavSelectAllReadableItem = 0x00000800,
  kNavDefaultNavDlogOptions = 0x000000E4,
};

// Callback selectors (the message of the event callback).
typedef SInt32 NavEventCallbackMessage;
enum {
  kNavCBEvent = 0,
  kNavCBCustomize = 1,
  kNavCBStart = 2,
  kNavCBTerminate = 3,
  kNavCBAdjustRect = 4,
  kNavCBNewLocation = 5,
  kNavCBShowDesktop = 6,
  kNavCBSelectEntry = 7,
  kNavCBPopupMenuSelect = 8,
  kNavCBAccept = 9,
  kNavCBCancel = 10,
  kNavCBAdjustPreview = 11,
};

// Filter modes: which list the item is shown in.
typedef SInt16 NavFilterModes;
enum {
  kNavFilteringBrowserList = 0,
  kNavFilteringFavorites = 1,
  kNavFilteringRecents = 2,
  kNavFilteringShortCutVolumes = 3,
  kNavFilteringLocationPopup = 4,
};

// NavCustomControl selectors.
typedef SInt32 NavCustomControlMessage;
enum {
  kNavCtlShowDesktop = 0,
  kNavCtlSortBy = 1,
  kNavCtlSortOrder = 2,
  kNavCtlScrollHome = 3,
  kNavCtlScrollEnd = 4,
  kNavCtlPageUp = 5,
  kNavCtlPageDown = 6,
  kNavCtlGetLocation = 7,       // AEDesc* out ('fss ' of the folder shown)
  kNavCtlSetLocation = 8,       // AEDesc* in (a folder's 'fss ')
  kNavCtlGetSelection = 9,      // AEDescList* out (the caller disposes of it)
  kNavCtlSetSelection = 10,     // AEDescList* in
  kNavCtlShowSelection = 11,
  kNavCtlOpenSelection = 12,
  kNavCtlEjectVolume = 13,
  kNavCtlNewFolder = 14,
  kNavCtlCancel = 15,
  kNavCtlAccept = 16,
  kNavCtlIsPreviewShowing = 17,  // Boolean* out
  kNavCtlAddControl = 18,
  kNavCtlAddControlList = 19,
  kNavCtlGetFirstControlID = 20,
  kNavCtlSelectCustomType = 21,
  kNavCtlSelectAllType = 22,
  kNavCtlGetEditFileName = 23,   // StringPtr out
  kNavCtlSetEditFileName = 24,   // StringPtr in
  kNavCtlSelectEditFileName = 25,
};

enum {
  kNavMenuItemSpecVersion = 0,
  kNavReplyRecordVersion = 1,
  kNavCBRecVersion = 1,
  kNavDialogOptionsVersion = 0,
  kNavFileOrFolderVersion = 1,
};

enum {
  kNavGenericSignature = '****',
  kNavWrongDialogStateErr = -5694,
  kNavWrongDialogClassErr = -5695,
  kNavInvalidSystemConfigErr = -5696,
  kNavCustomControlMessageFailedErr = -5697,
  kNavInvalidCustomControlMessageErr = -5698,
  kNavMissingKindStringErr = -5699,
};

typedef UInt32 NavCallBackUserData;
typedef struct OpaqueNavContext* NavContext;

#pragma pack(push, 2)

// One item of a popup (format) menu: 512 bytes.
struct NavMenuItemSpec {
  UInt16 version;
  OSType menuCreator;
  OSType menuType;
  Str255 menuItemName;
  char reserved[245];
};
typedef struct NavMenuItemSpec NavMenuItemSpec;
typedef NavMenuItemSpec* NavMenuItemSpecPtr;
typedef NavMenuItemSpec** NavMenuItemSpecHandle;
typedef NavMenuItemSpecHandle NavMenuItemSpecArrayHandle;

struct NavDialogOptions {
  UInt16 version;
  NavDialogOptionFlags dialogOptionFlags;
  Point location;                 // (-1, -1): centred
  Str255 clientName;
  Str255 windowTitle;
  Str255 actionButtonLabel;
  Str255 cancelButtonLabel;
  Str255 savedFileName;
  Str255 message;
  UInt32 preferenceKey;
  NavMenuItemSpecArrayHandle popupExtension;
  char reserved[494];
};
typedef struct NavDialogOptions NavDialogOptions;

struct NavReplyRecord {
  UInt16 version;
  Boolean validRecord;
  Boolean replacing;
  Boolean isStationery;
  Boolean translationNeeded;
  AEDescList selection;
  ScriptCode keyScript;
  Handle fileTranslation;
  UInt32 reserved1;
  char reserved[231];
};
typedef struct NavReplyRecord NavReplyRecord;

struct NavEventData {
  union {
    EventRecord* event;     // kNavCBEvent
    void* param;            // kNavCBPopupMenuSelect: NavMenuItemSpec*
  } eventDataParms;
  SInt16 itemHit;
};
typedef struct NavEventData NavEventData;

// What every callback receives.
struct NavCBRec {
  UInt16 version;
  NavContext context;
  WindowRef window;
  Rect customRect;
  Rect previewRect;
  NavEventData eventData;
  UInt32 userAction;
  char reserved[218];
};
typedef struct NavCBRec NavCBRec;
typedef NavCBRec* NavCBRecPtr;

// What the filter is told of an item.
struct NavFileOrFolderInfo {
  UInt16 version;
  Boolean isFolder;
  Boolean visible;
  UInt32 creationDate;
  UInt32 modificationDate;
  union {
    struct {
      Boolean locked;
      Boolean resourceOpen;
      Boolean dataOpen;
      Boolean reserved1;
      UInt32 dataSize;
      UInt32 resourceSize;
      FInfo finderInfo;
      FXInfo finderXInfo;
    } fileInfo;
    struct {
      Boolean shareable;
      Boolean sharePoint;
      Boolean mounted;
      Boolean readable;
      Boolean writeable;
      Boolean reserved2;
      UInt32 numberOfFiles;
      DInfo finderDInfo;
      DXInfo finderDXInfo;
      OSType folderType;
      OSType folderCreator;
      char reserved3[206];
    } folderInfo;
  } fileAndFolder;
};
typedef struct NavFileOrFolderInfo NavFileOrFolderInfo;
typedef NavFileOrFolderInfo* NavFileOrFolderInfoPtr;

#pragma pack(pop)

static_assert(sizeof(NavMenuItemSpec) == 512, "NavMenuItemSpec");
static_assert(offsetof(NavMenuItemSpec, menuItemName) == 10, "NavMenuItemSpec");

typedef void (*NavEventProcPtr)(NavEventCallbackMessage callBackSelector, NavCBRecPtr callBackParms,
                                void* callBackUD);
typedef Boolean (*NavPreviewProcPtr)(NavCBRecPtr callBackParms, void* callBackUD);
typedef Boolean (*NavObjectFilterProcPtr)(AEDesc* theItem, void* info, void* callBackUD,
                                          NavFilterModes filterMode);
typedef NavEventProcPtr NavEventUPP;
typedef NavPreviewProcPtr NavPreviewUPP;
typedef NavObjectFilterProcPtr NavObjectFilterUPP;

// A type list (unused by the dialogs here beyond being accepted).
struct NavTypeList {
  OSType componentSignature;
  short reserved;
  short osTypeCount;
  OSType osType[1];
};
typedef struct NavTypeList NavTypeList;
typedef NavTypeList** NavTypeListHandle;

TL_API UInt32 NavLibraryVersion(void);  // 0x03008000
TL_API Boolean NavServicesAvailable(void);
TL_API OSErr NavGetDefaultDialogOptions(NavDialogOptions* dialogOptions);

TL_API NavEventUPP NewNavEventUPP(NavEventProcPtr userRoutine);
TL_API NavPreviewUPP NewNavPreviewUPP(NavPreviewProcPtr userRoutine);
TL_API NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr userRoutine);
TL_API void DisposeNavEventUPP(NavEventUPP userUPP);
TL_API void DisposeNavPreviewUPP(NavPreviewUPP userUPP);
TL_API void DisposeNavObjectFilterUPP(NavObjectFilterUPP userUPP);

// The open dialog. paramErr for a null reply or options; noErr with an invalid reply when the
// person cancels; the reply's selection holds the chosen files, in order.
TL_API OSErr NavGetFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                        NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                        NavTypeListHandle typeList, void* callBackUD);
// The choose-a-file dialog: as NavGetFile, one file.
TL_API OSErr NavChooseFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                           NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                           NavTypeListHandle typeList, void* callBackUD);
// The save dialog: the reply holds the file to write (it may not exist yet) and whether the
// person agreed to replace an existing one. Nothing is written or deleted.
TL_API OSErr NavPutFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                        NavEventUPP eventProc, OSType fileType, OSType fileCreator, void* callBackUD);
// Disposes of the reply's selection; the record may then be reused.
TL_API OSErr NavDisposeReply(NavReplyRecord* reply);
// Controls the dialog that is running (the context of the callback record). paramErr when no
// dialog runs; kNavInvalidCustomControlMessageErr for a selector the stand-in does not know.
TL_API OSErr NavCustomControl(NavContext context, NavCustomControlMessage selector, void* parms);

// ---- a person's answers (not part of Navigation Services) ----
// What the scripted person does, in order, in the dialogs that follow; the host runner's actions
// and tests queue them (the rest of the script is in testing/MacOSTesting.h, for tests only).
TL_API void TLNav_QueueChoosePath(const char* posixPath);  // choose this file (or folder)
TL_API void TLNav_QueueSaveAs(const char* folderPosixPath, const char* name, Boolean replacing);
TL_API void TLNav_QueueCancel(void);
