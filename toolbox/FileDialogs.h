// The open and save dialogs on Mac OS X, over Navigation Services: an open-movie dialog that
// lists only files a movie importer can open, an open-image dialog with a format popup of every
// graphics importer, a picture-only open dialog and a save dialog for a file type and creator.
// Every dialog answers userCanceledErr (-128) when the person cancels and leaves its out
// FSSpec untouched then; kNoImporterCatalogueErr when no importer catalogue can be had.
#pragma once

#include <stddef.h>

#include "ComponentCatalogues.h"
#include "Files.h"
#include "ImageImport.h"
#include "MacTypes.h"
#include "Navigation.h"

enum { kNoImporterCatalogueErr = -8961 };

// Bits of an open request's flags (0 is taken as kNavImportByFileType). The first three are also
// the tests of QTUtils_CanImporterOpenFile.
enum {
  kNavImportByFileType = 1,
  kNavImportByExtension = 2,
  kNavImportByValidation = 4,
  kNavImportSortPopup = 8,        // image dialog: the format popup sorted by name
  kNavImportCatalogueOnly = 16,   // movie dialog: only what the importer catalogue accepts
  kNavImportMultipleFiles = 32,
};

// Replacement for NavGetFile that an image request may name (called with the same arguments).
typedef OSErr (*NavGetFileProcPtr)(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                                   NavEventUPP eventProc, NavPreviewUPP previewProc,
                                   NavObjectFilterUPP filterProc, NavTypeListHandle typeList, void* callBackUD);

// The request of an open dialog.
struct NavImportParamBlock {
  Handle fileList;          // receives the chosen files' FSSpecs (70 bytes each, in order)
  const char* windowTitle;  // C strings or null
  const char* message;
  UInt32 flags;
  const OSType* typeList;   // movie dialog: only importers of these file types, or null
  long typeCount;
  const FSSpec* initialItem;  // movie dialog: a folder to open or a file to select, or null
  long userValue;           // carried to the callbacks' block
  NavGetFileProcPtr getFileProc;  // image dialog: replaces NavGetFile, or null
};
static_assert(sizeof(NavImportParamBlock) == 36, "NavImportParamBlock");

// The request of a save dialog.
struct NavPutFileParamBlock {
  long reserved;                // 0
  ConstStr255Param windowTitle;  // Pascal strings or null
  ConstStr255Param defaultName;
  FSSpec* outSpec;              // may be null
  OSType fileType;
  OSType creator;
};
static_assert(sizeof(NavPutFileParamBlock) == 24, "NavPutFileParamBlock");

// What the callbacks of the open dialogs share (cleared before use).
#pragma pack(push, 2)
struct NavImportCallbackBlock {
  ImporterInfo* records;        // the locked catalogue copy
  long count;
  NavMenuItemSpec currentItem;  // the format popup's current item
  ImporterInfo* chosen;         // the importer chosen in the popup, or null
  UInt32 flags;
  const FSSpec* initialItem;
  long userValue;
};
#pragma pack(pop)
static_assert(sizeof(NavImportCallbackBlock) == 536, "NavImportCallbackBlock");
static_assert(offsetof(NavImportCallbackBlock, currentItem) == 8 &&
                  offsetof(NavImportCallbackBlock, chosen) == 520 &&
                  offsetof(NavImportCallbackBlock, userValue) == 532,
              "NavImportCallbackBlock");

// The popup's first two items.
enum { kAllReadableImagesCreator = (OSType)0xFFFFFFFF, kAllReadableImagesType = 'grip', kSeparatorType = 'DASH' };

// Images whose first frame is estimated above this many bytes are not previewed; 0 or a negative
// value turns the limit off.
extern SInt32 gImagePreviewSizeLimit;

OSErr NavGetMovieParamBlockDialog(NavImportParamBlock* request);
OSErr NavGetMovieFile(FSSpec* theSpec, const char* windowTitle, const char* message, UInt32 flags);
OSErr NavImportImageParamBlockDialog(NavImportParamBlock* request);
OSErr NavGetImageFile(FSSpec* theSpec, const char* windowTitle, const char* message, UInt32 flags);
OSErr NavGetPictFile(FSSpec* theSpec);
OSErr NavPutFileParamBlockDialog(NavPutFileParamBlock* request);
OSErr NavPutMovieFile(FSSpec* theSpec, ConstStr255Param windowTitle, ConstStr255Param defaultName);

// Keeps the catalogue's records that handle one of the types (by subtype or further file type).
OSErr RestrictImporters(Handle catalogue, const OSType* types, long count);
// The format popup of a catalogue (a handle of NavMenuItemSpec the caller disposes of), or null.
Handle BuildMenuArrayFromImporterInfoHandle(Handle catalogue, Boolean sortByName);
// Bytes of an importer's first frame: row bytes (a multiple of 16) x height.
OSErr EstimateFirstFrameBytes(GraphicsImportComponent importer, long* bytes);
// The same from an image description (what EstimateFirstFrameBytes reads from the importer).
OSErr EstimateImageDescriptionBytes(const ImageDescription* desc, long* bytes);
OSErr NavSetLocation(NavCBRecPtr callBackParms, const FSSpec* folder);
OSErr NavImportSetSelection(NavCBRecPtr callBackParms, const FSSpec* file);

// The callbacks the dialogs install.
void NavBasicEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* userData);
void NavGetMovieEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* userData);
Boolean NavGetMoviePreviewProc(NavCBRecPtr parms, void* userData);
Boolean NavGetMovieFilterProc(AEDesc* item, void* info, void* userData, NavFilterModes mode);
void NavGetImageEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* userData);
Boolean NavGetImagePreviewProc(NavCBRecPtr parms, void* userData);
Boolean NavGetImageFilterProc(AEDesc* item, void* info, void* userData, NavFilterModes mode);
Boolean NavGetPictFilterProc(AEDesc* item, void* info, void* userData, NavFilterModes mode);
