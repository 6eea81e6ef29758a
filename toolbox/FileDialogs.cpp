// The open and save dialogs over Navigation Services (see FileDialogs.h).
#include "FileDialogs.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "AppleEvents.h"
#include "Events.h"
#include "FileLocations.h"
#include "HandleUtils.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "MovieController.h"
#include "Movies.h"
#include "PStrings.h"
#include "QuickDraw.h"
#include "ScopeGuards.h"
#include "SystemUtils.h"

// Runs the open dialogs for movies, images and pictures and the save dialog through Navigation
// Services, and reduces each reply to FSSpecs and an error code. The movie and image dialogs share
// RunOpenDialog, which locks a private importer catalogue and passes it to the event and filter
// callbacks in a NavImportCallbackBlock. The image popup, its event callback and the image filter
// work together through that block: a choice made in the popup decides which files are listed. The
// movie callbacks instead keep their preview in file-level variables, which the terminate event
// releases.
SInt32 gImagePreviewSizeLimit = 0x1000000;

namespace {

constexpr long kSpecSize = sizeof(FSSpec);
constexpr NavDialogOptionFlags kMovieOptions = kNavAllowPreviews | kNavDontAutoTranslate | kNavNoTypePopup;  // 67
constexpr NavDialogOptionFlags kImageOptions = kNavAllowPreviews | kNavAllFilesInPopup | kNavDontAutoTranslate;  // 82
constexpr NavDialogOptionFlags kPictOptions = kNavAllowPreviews | kNavAllFilesInPopup;  // 80
constexpr short kWatchCursor = 4;
constexpr UInt16 kInvisibleFlag = 0x4000;

// The movie preview: one for the process (one open dialog at a time).
Movie gPreviewMovie = nullptr;
// May be null while gPreviewMovie is still loaded: hiding the preview drops only the controller,
// and showing it again builds a new one.
ComponentInstance gPreviewController = nullptr;
// The file ID of the file gPreviewMovie was loaded from, 0 when none is loaded. It lets the
// preview callback recognise the same file and redraw without reopening it.
long gPreviewFileID = 0;

// The catalogue carries no count of its own, so the number of records follows from the handle's
// size. A null or emptied handle counts as 0.
long RecordCount(Handle catalogue) {
  return catalogue && *catalogue ? GetHandleSize(catalogue) / static_cast<long>(sizeof(ImporterInfo)) : 0;
}

// The buffer must be a full Str255. A null text leaves an empty Pascal string rather than stale
// bytes.
void CToTitle(const char* text, Str255 out) {
  out[0] = 0;
  if (text) CopyC2PStr(text, out);  // cut at 255
}

void ShowWatch() {
  CursHandle watch = GetCursor(kWatchCursor);
  if (watch && *watch) SetCursor(*watch);
}

void DisposePreview() {
  // The controller goes before the movie because it refers to it. Clearing all three variables
  // makes a second call harmless, which matters as both loading a new preview and closing the
  // dialog come through here.
  if (gPreviewController) DisposeMovieController(gPreviewController);
  gPreviewController = nullptr;
  if (gPreviewMovie) DisposeMovie(gPreviewMovie);
  gPreviewMovie = nullptr;
  gPreviewFileID = 0;
}

// A controller for the preview movie: its natural size plus the 16-pixel bar, fitted into the
// preview area and centred.
void MakePreviewController(const Rect& previewArea) {
  // The new controller overwrites gPreviewController, so callers must make sure that none is open;
  // both do, by testing for null or by calling DisposePreview first.
  if (!gPreviewMovie) return;
  Rect natural{};
  GetMovieNaturalBoundsRect(gPreviewMovie, &natural);
  // The bar is added before scaling so that it takes part in the fit: a movie of 320 by 240 is
  // fitted as 320 by 256, and the bar does not fall outside the preview area.
  natural.bottom = static_cast<short>(natural.bottom + 16);
  Rect fitted{};
  FitRectScaledProp(&natural, &previewArea, &fitted, true);
  gPreviewController = NewMovieController(gPreviewMovie, &fitted, 0);
}

// The last item of the dialog's selection, as an FSSpec.
OSErr LastSelected(NavCBRecPtr parms, FSSpec* theSpec) {
  AEDescList selection = {typeNull, nullptr};
  OSErr err = NavCustomControl(parms->context, kNavCtlGetSelection, &selection);
  if (err != noErr) return err;
  long count = 0;
  err = AECountItems(&selection, &count);
  // Apple event lists count from 1, so the count is also the index of the last item. An empty
  // selection is turned into paramErr here, as there is no item 0 to fetch.
  if (err == noErr && count < 1) err = paramErr;
  if (err == noErr) {
    AEKeyword keyword = 0;
    DescType type = 0;
    Size actual = 0;
    err = AEGetNthPtr(&selection, count, typeFSS, &keyword, &type, theSpec, kSpecSize, &actual);
  }
  AEDisposeDesc(&selection);
  return err;
}

bool PreviewShowing(NavCBRecPtr parms) {
  Boolean showing = false;
  // A failed query counts as a hidden preview, so callers never draw on an uncertain answer.
  return NavCustomControl(parms->context, kNavCtlIsPreviewShowing, &showing) == noErr && showing;
}

// What the filters share: the item as an FSSpec and its Finder information. Answers
// 1 for a folder, 0 for an item that is never listed, -1 to go on testing the file.
int FilterBasics(AEDesc* item, void* info, FSSpec* theSpec, OSType* fileType) {
  const NavFileOrFolderInfo* fileInfo = static_cast<const NavFileOrFolderInfo*>(info);
  if (!item || !fileInfo) return 0;
  // Folders leave first because the file information read below shares a union with the folder
  // information and means nothing for a folder.
  if (fileInfo->isFolder) return 1;
  if (fileInfo->fileAndFolder.fileInfo.finderInfo.fdFlags & kInvisibleFlag) return 0;
  // The importer tests need an FSSpec, so a file described in another form is left out of the list
  // instead of being converted.
  if (item->descriptorType != typeFSS) return 0;
  if (AEGetDescData(item, theSpec, kSpecSize) != noErr) return 0;
  *fileType = fileInfo->fileAndFolder.fileInfo.finderInfo.fdType;
  return -1;
}

bool AnyImporterOpens(NavImportCallbackBlock* block, const FSSpec* theSpec, OSType fileType) {
  for (long i = 0; i < block->count; ++i) {
    // The search stops at the first importer that accepts the file. The test may leave an importer
    // open in its record, which RunOpenDialog closes after the dialog. Only the low 16 bits of the
    // flags are passed on.
    if (QTUtils_CanImporterOpenFile(&block->records[i], theSpec, fileType, static_cast<short>(block->flags))) return true;
  }
  return false;
}

// Reads the reply's items into the request's file list (emptied first).
OSErr ReadReplyIntoList(NavReplyRecord* reply, Handle fileList) {
  SetHandleSize(fileList, 0);
  // SetHandleSize returns nothing; its result must be taken from MemError before another Memory
  // Manager call replaces it.
  OSErr err = MemError();
  if (err != noErr) return err;
  long count = 0;
  err = AECountItems(&reply->selection, &count);
  for (long i = 1; err == noErr && i <= count; ++i) {
    FSSpec theSpec{};
    AEKeyword keyword = 0;
    DescType type = 0;
    Size actual = 0;
    // Items count from 1. The first failure ends the loop, and the specs appended so far stay in
    // the list, so the list is complete only when noErr is returned.
    err = AEGetNthPtr(&reply->selection, i, typeFSS, &keyword, &type, &theSpec, kSpecSize, &actual);
    if (err == noErr) err = PtrAndHand(&theSpec, fileList, kSpecSize);
  }
  return err;
}

OSErr FirstReplyItem(NavReplyRecord* reply, FSSpec* theSpec) {
  AEKeyword keyword = 0;
  DescType type = 0;
  Size actual = 0;
  return AEGetNthPtr(&reply->selection, 1, typeFSS, &keyword, &type, theSpec, kSpecSize, &actual);
}

void DisposeRecordHandles(ImporterInfo* record) {
  if (record->aliases) DisposeHandle(record->aliases);
  if (record->fileTypes) DisposeHandle(record->fileTypes);
  if (record->extensions) DisposeHandle(record->extensions);
  // The fields are cleared after disposal so that a later pass over the same record cannot dispose
  // of them twice.
  record->aliases = record->fileTypes = record->extensions = nullptr;
  if (record->instance) CloseComponent(record->instance);
  record->instance = nullptr;
}

bool HandleHoldsType(Handle types, OSType type) {
  if (!types || !*types) return false;
  long n = GetHandleSize(types) / static_cast<long>(sizeof(OSType));
  // The raw pointer into the handle is good only while no memory is allocated; the loop merely
  // compares, so the handle need not be locked.
  const OSType* list = reinterpret_cast<const OSType*>(*types);
  for (long i = 0; i < n; ++i) {
    if (list[i] == type) return true;
  }
  return false;
}

// The first file of an open dialog run through a request of our own.
OSErr FirstFileOf(OSErr (*dialog)(NavImportParamBlock*), FSSpec* theSpec, const char* title, const char* message,
                  UInt32 flags) {
  if (!theSpec) return paramErr;
  Handle list = NewHandle(0);
  if (!list) return memFullErr;
  // Clearing the request leaves its type list, initial item and get-file replacement null, which
  // the dialogs read as no restriction, no starting place and plain NavGetFile.
  NavImportParamBlock request{};
  request.fileList = list;
  request.windowTitle = title;
  request.message = message;
  request.flags = flags;
  OSErr err = dialog(&request);
  if (err == noErr) {
    // If several files were chosen, only the first is handed back. A list too short to hold one
    // spec is an error, and theSpec is then left untouched.
    if (GetHandleSize(list) >= kSpecSize) {
      memcpy(theSpec, *list, sizeof(FSSpec));
    } else {
      err = paramErr;
    }
  }
  DisposeHandle(list);
  return err;
}

// What tells the open dialogs apart: their callbacks, their options and their catalogue.
struct OpenDialogKind {
  NavEventProcPtr event;
  NavPreviewProcPtr preview;  // null: Navigation Services previews by itself
  NavObjectFilterProcPtr filter;
  NavDialogOptionFlags options;
  Handle (*copyCatalogue)();  // a private copy of the sorted importer catalogue, or null
  bool restrictToRequest;     // the request's type list and flag 16 restrict the importers offered
  bool formatPopup;           // the format popup of the importers, and the request's get-file call
};

using SOwnedCatalogue = SOwner<Handle, QTUtils_DisposeImporterInfoHandle>;

// The open dialogs over a private copy of an importer catalogue: the request is checked and the
// catalogue copied (and restricted) first, then Navigation Services runs with the catalogue
// locked in the callback block, and the chosen files go into the request's file list. A reply
// that is not valid after no error is the person's cancel.
OSErr RunOpenDialog(NavImportParamBlock* request, const OpenDialogKind& kind) {
  if (!request) return paramErr;
  // The callback descriptors are made before the checks that can fail, so the single exit at the
  // end can dispose of them whatever happened in between.
  NavEventUPP eventUPP = NewNavEventUPP(kind.event);
  NavPreviewUPP previewUPP = kind.preview ? NewNavPreviewUPP(kind.preview) : nullptr;
  NavObjectFilterUPP filterUPP = NewNavObjectFilterUPP(kind.filter);
  // Zero flags would match files by nothing at all, so they stand for matching by file type.
  UInt32 flags = request->flags ? request->flags : static_cast<UInt32>(kNavImportByFileType);

  OSErr err = noErr;
  // Being a private copy, the catalogue can be cut down and have importers opened in its records
  // without disturbing other users; its owner disposes of it on return.
  SOwnedCatalogue catalogue(kind.copyCatalogue());
  if (!catalogue) err = kNoImporterCatalogueErr;
  if (err == noErr && kind.restrictToRequest && request->typeList && request->typeCount >= 1)
    err = RestrictImporters(catalogue, request->typeList, request->typeCount);
  // With this flag the movie filter accepts files only through the catalogue, so an empty
  // catalogue would list no file. The request is refused before a dialog appears.
  if (err == noErr && kind.restrictToRequest && (flags & kNavImportCatalogueOnly) && RecordCount(catalogue) == 0)
    err = paramErr;

  // A cleared reply reads as not valid if the dialog never fills it in. The ran flag separates a
  // cancelled dialog from one that never opened, for which there is no reply to dispose of.
  NavReplyRecord reply{};
  bool ran = false;
  if (err == noErr) {
    NavDialogOptions options;
    NavGetDefaultDialogOptions(&options);
    options.dialogOptionFlags = kind.options | ((flags & kNavImportMultipleFiles) ? kNavAllowMultipleFiles : 0);
    CToTitle(request->windowTitle, options.windowTitle);
    CToTitle(request->message, options.message);

    NavImportCallbackBlock block;
    memset(&block, 0, sizeof block);
    // Declared outside the branch because the options keep this handle for the whole dialog; it
    // must outlive the get-file call.
    SOwnedHandle popup;
    if (kind.formatPopup) {
      popup.Reset(BuildMenuArrayFromImporterInfoHandle(catalogue, (flags & kNavImportSortPopup) != 0));
      options.popupExtension = reinterpret_cast<NavMenuItemSpecArrayHandle>(popup.Get());
      // The filter can run before any popup choice has been reported, so the block starts with the
      // first entry, All Readable Images, as the current one. Sorting does not move that entry.
      if (popup) block.currentItem = **reinterpret_cast<NavMenuItemSpec**>(popup.Get());
    }
    // The block holds a raw pointer into the catalogue, and the dialog allocates memory while it
    // runs. Without the lock the records could move and leave block.records and block.chosen
    // pointing at old memory.
    SQTMLHandleLocker lock(catalogue);
    block.records = reinterpret_cast<ImporterInfo*>(*catalogue.Get());
    block.count = RecordCount(catalogue);
    block.flags = flags;
    block.initialItem = request->initialItem;
    block.userValue = request->userValue;
    // A replacement for NavGetFile is honoured only by the dialog with a format popup; the movie
    // dialog ignores the one in the request.
    NavGetFileProcPtr getFile = kind.formatPopup && request->getFileProc ? request->getFileProc : NavGetFile;
    err = getFile(nullptr, &reply, &options, eventUPP, previewUPP, filterUPP, nullptr, &block);
    ran = true;
    if (err == noErr && reply.validRecord) err = ReadReplyIntoList(&reply, request->fileList);
    // The filter may have opened importers to validate files: close them before the copy goes.
    for (long i = 0; i < block.count; ++i) {
      // The records are reached through block.records, so this must stay within the scope of the
      // lock and before the owner disposes of the catalogue.
      if (block.records[i].instance) CloseComponent(block.records[i].instance);
      block.records[i].instance = nullptr;
    }
  }
  if (ran && err == noErr && !reply.validRecord) err = userCanceledErr;
  DisposeNavEventUPP(eventUPP);
  if (previewUPP) DisposeNavPreviewUPP(previewUPP);
  DisposeNavObjectFilterUPP(filterUPP);
  if (ran) NavDisposeReply(&reply);
  return err;
}

}  // namespace

// ---- the open-movie dialog ----

OSErr NavGetMovieParamBlockDialog(NavImportParamBlock* request) {
  // The movie dialog lets the request narrow the importers but has no format popup, so its filter
  // tests against the whole remaining catalogue.
  const OpenDialogKind movies = {NavGetMovieEventProc,
                                 IsMacOSX() ? nullptr : NavGetMoviePreviewProc,  // Mac OS X previews movies
                                 NavGetMovieFilterProc,
                                 kMovieOptions,
                                 QTUtils_CopySortedMovieImporterInfoHandle,
                                 true,
                                 false};
  return RunOpenDialog(request, movies);
}

OSErr NavGetMovieFile(FSSpec* theSpec, const char* windowTitle, const char* message, UInt32 flags) {
  return FirstFileOf(NavGetMovieParamBlockDialog, theSpec, windowTitle, message, flags);
}

void NavGetMovieEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* userData) {
  if (!parms) return;
  NavImportCallbackBlock* block = static_cast<NavImportCallbackBlock*>(userData);
  switch (selector) {
    case kNavCBStart: {
      if (!block || !block->initialItem) break;
      Boolean isFolder = false;
      if (IsFolder(block->initialItem, &isFolder) != noErr) break;  // absent: nothing to show
      // For a folder the dialog opens inside it. For a file it first goes to the parent folder and
      // then selects the file, in that order because a selection is made within the folder being
      // shown.
      if (isFolder) {
        NavSetLocation(parms, block->initialItem);
      } else {
        FSSpec folder{};
        if (GetParentFolderSpec(block->initialItem, &folder) == noErr) NavSetLocation(parms, &folder);
        NavImportSetSelection(parms, block->initialItem);
      }
      break;
    }
    case kNavCBEvent: {
      EventRecord* event = parms->eventData.eventDataParms.event;
      if (!event) break;
      if (event->what == mouseDown) {
        if (gPreviewController) {
          // GlobalToLocal changes its argument, so it works on a copy and the event keeps its
          // global position for whoever handles it next.
          Point where = event->where;
          GlobalToLocal(&where);
          MCClick(gPreviewController, parms->window, where, static_cast<long>(event->when),
                  static_cast<long>(event->modifiers));
        }
      } else if (event->what == nullEvent) {
        // The controller plays the movie only when it is given time; these null events are what
        // keep the preview running.
        if (gPreviewController) MCIdle(gPreviewController);
      } else if (event->what == kHighLevelEvent) {
        AEProcessAppleEvent(event);
      }
      break;
    }
    case kNavCBTerminate:
      DisposePreview();
      break;
    case kNavCBAdjustPreview:
      // Navigation Services sends this when the preview area is shown, hidden or changed. Hiding
      // stops the movie and drops the controller but keeps the movie, so showing it again needs
      // only a new controller for the current area and no reload.
      if (!gPreviewMovie) break;
      if (PreviewShowing(parms)) {
        if (!gPreviewController) MakePreviewController(parms->previewRect);
        if (gPreviewController) MCDraw(gPreviewController, parms->window);
      } else {
        StopMovie(gPreviewMovie);
        if (gPreviewController) DisposeMovieController(gPreviewController);
        gPreviewController = nullptr;
      }
      break;
    default:
      break;
  }
}

Boolean NavGetMoviePreviewProc(NavCBRecPtr parms, void*) {
  // False tells Navigation Services that no preview was drawn here. Nothing is opened while the
  // preview area is hidden.
  if (!parms || !PreviewShowing(parms)) return false;
  FSSpec theSpec{};
  OSErr err = LastSelected(parms, &theSpec);
  if (err != noErr) return false;
  ShowWatch();
  HParamBlockRec pb{};
  pb.fidParam.ioNamePtr = theSpec.name;
  pb.fidParam.ioVRefNum = theSpec.vRefNum;
  pb.fidParam.ioSrcDirID = theSpec.parID;
  err = PBCreateFileIDRefSync(&pb);
  if (err == noErr && gPreviewMovie && pb.fidParam.ioFileID == gPreviewFileID) {
    // the same file as last time: redraw what is there
  } else if (err == noErr) {
    // The old movie and controller go before the new movie is loaded, because NewMovieFromFile
    // writes straight into gPreviewMovie and would otherwise lose the old one.
    DisposePreview();
    short refNum = 0;
    err = OpenMovieFile(&theSpec, &refNum, fsRdPerm);
    if (err == noErr) {
      short resID = 0;
      err = NewMovieFromFile(&gPreviewMovie, refNum, &resID, nullptr, newMovieActive, nullptr);
      // The file opened here serves only to read the movie; the Movie Toolbox reaches the media by
      // itself afterwards, so it is closed whether or not loading worked.
      CloseMovieFile(refNum);
    }
    if (err == noErr) {
      // The ID is recorded only once the movie has loaded. After a failure it stays 0 from
      // DisposePreview, so choosing the file again makes a fresh attempt.
      gPreviewFileID = pb.fidParam.ioFileID;
      MakePreviewController(parms->previewRect);
    } else {
      gPreviewMovie = nullptr;
    }
  }
  if (err == noErr && gPreviewController) MCDraw(gPreviewController, parms->window);
  // Every path after ShowWatch comes through here, so the watch cursor cannot outlast the preview.
  InitCursor();
  return err == noErr;
}

Boolean NavGetMovieFilterProc(AEDesc* item, void* info, void* userData, NavFilterModes mode) {
  NavImportCallbackBlock* block = static_cast<NavImportCallbackBlock*>(userData);
  FSSpec theSpec{};
  OSType fileType = 0;
  int basics = FilterBasics(item, info, &theSpec, &fileType);
  if (basics >= 0) return basics == 1;
  // Files are judged only in the browser list, favourites and recents, whose modes come before
  // this one. Folders have already been admitted above, even without a block.
  if (mode >= kNavFilteringShortCutVolumes || !block) return false;
  // The cheap tests on type and name come first and spare opening importers. The catalogue-only
  // flag skips them, so that even a 'MooV' file must be accepted by one of the importers left
  // after restriction.
  if (!(block->flags & kNavImportCatalogueOnly)) {
    if ((block->flags & kNavImportByFileType) && fileType == 'MooV') return true;
    if (block->flags & kNavImportByExtension) {
      char extension[8];
      GetFileNameExtension(theSpec.name, extension, sizeof extension);
      // Lower-casing makes the comparison ignore case: a file ending in .MOV matches as mov.
      LowerCStr(extension);
      if (strcmp(extension, "mov") == 0 || strcmp(extension, "moov") == 0) return true;
    }
  }
  return AnyImporterOpens(block, &theSpec, fileType);
}

// ---- the open-image dialog ----

OSErr NavImportImageParamBlockDialog(NavImportParamBlock* request) {
  // The image dialog offers the full graphics catalogue, whatever the request's type list says,
  // and leaves the narrowing to the format popup.
  const OpenDialogKind images = {NavGetImageEventProc,
                                 NavGetImagePreviewProc,
                                 NavGetImageFilterProc,
                                 kImageOptions,
                                 QTUtils_CopySortedGraphicImporterInfoHandle,
                                 false,
                                 true};
  return RunOpenDialog(request, images);
}

OSErr NavGetImageFile(FSSpec* theSpec, const char* windowTitle, const char* message, UInt32 flags) {
  return FirstFileOf(NavImportImageParamBlockDialog, theSpec, windowTitle, message, flags);
}

void NavGetImageEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* userData) {
  if (!parms) return;
  if (selector == kNavCBEvent) {
    EventRecord* event = parms->eventData.eventDataParms.event;
    if (event && event->what == kHighLevelEvent) AEProcessAppleEvent(event);
    return;
  }
  if (selector != kNavCBPopupMenuSelect) return;
  // The picture dialog installs this callback without a block: a choice in its Show popup has
  // nowhere to go.
  NavImportCallbackBlock* block = static_cast<NavImportCallbackBlock*>(userData);
  const NavMenuItemSpec* item = static_cast<const NavMenuItemSpec*>(parms->eventData.eventDataParms.param);
  if (!block || !item) return;
  block->currentItem = *item;
  long position = static_cast<long>(item->menuCreator);
  // BuildMenuArrayFromImporterInfoHandle stores each importer's catalogue position, counted from
  // 1, in menuCreator. A value of 3 therefore selects records[2], even when the menu was sorted. A
  // value outside 1 to count belongs to no single importer and clears the choice.
  if (item->menuCreator >= 1 && item->menuCreator <= static_cast<OSType>(block->count) && block->count > 0) {
    block->chosen = &block->records[position - 1];
  } else {
    block->chosen = nullptr;
  }
}

Boolean NavGetImagePreviewProc(NavCBRecPtr parms, void*) {
  if (!parms || !PreviewShowing(parms)) return false;
  FSSpec theSpec{};
  OSErr err = LastSelected(parms, &theSpec);
  if (err != noErr) return false;
  ShowWatch();
  ComponentInstance importer = nullptr;
  err = GetGraphicsImporterForFile(&theSpec, &importer);
  if (err == noErr && !importer) err = paramErr;
  if (err == noErr && gImagePreviewSizeLimit > 0) {
    long bytes = 0;
    err = EstimateFirstFrameBytes(importer, &bytes);
    // An image over the limit is not drawn, and the callback returns false. A limit of 0 or less
    // turns the test off. With 0x1000000 (16,777,216 bytes), a 32-bit image of 2048 by 2048 comes
    // to exactly the limit and is still drawn.
    if (err == noErr && bytes > gImagePreviewSizeLimit) err = userCanceledErr;
  }
  if (err == noErr) {
    Rect natural{};
    err = static_cast<OSErr>(GraphicsImportGetNaturalBounds(importer, &natural));
    if (err == noErr) {
      // The bounds are set before the drawing so that the importer scales the image into the
      // preview area instead of drawing it at full size over the dialog.
      Rect fitted{};
      FitRectScaledProp(&natural, &parms->previewRect, &fitted, true);
      err = static_cast<OSErr>(GraphicsImportSetBoundsRect(importer, &fitted));
    }
    // Into the dialog's window (the preview area is in its coordinates), else the current port.
    if (err == noErr && parms->window)
      err = static_cast<OSErr>(GraphicsImportSetGWorld(importer, GetWindowPort(parms->window), nullptr));
    if (err == noErr) err = static_cast<OSErr>(GraphicsImportDraw(importer));
  }
  // Unlike the movie preview, nothing is kept between calls, so the importer is closed on success
  // and failure alike.
  if (importer) CloseComponent(importer);
  InitCursor();
  return err == noErr;
}

Boolean NavGetImageFilterProc(AEDesc* item, void* info, void* userData, NavFilterModes mode) {
  NavImportCallbackBlock* block = static_cast<NavImportCallbackBlock*>(userData);
  FSSpec theSpec{};
  OSType fileType = 0;
  int basics = FilterBasics(item, info, &theSpec, &fileType);
  if (basics >= 0) return basics == 1;
  if (!block) return false;
  // Only the browser list follows the popup, in three cases: all readable images asks every
  // importer, all files admits the file untested, and a single format asks just the chosen
  // importer.
  if (mode == kNavFilteringBrowserList) {
    const NavMenuItemSpec& current = block->currentItem;
    if (current.menuCreator == kAllReadableImagesCreator && current.menuType == kAllReadableImagesType)
      return AnyImporterOpens(block, &theSpec, fileType);
    if (current.menuCreator == 0 && current.menuType == (IsMacOSX() ? 0u : 2u)) return true;  // "All Files"
    // With no importer chosen, as after picking an entry outside the catalogue, this answers false
    // and only folders remain listed.
    return block->chosen &&
           QTUtils_CanImporterOpenFile(block->chosen, &theSpec, fileType, static_cast<short>(block->flags));
  }
  // Favourites and recents are not tied to the popup's current format, so a file any importer can
  // open is admitted there.
  if (mode == kNavFilteringFavorites || mode == kNavFilteringRecents) return AnyImporterOpens(block, &theSpec, fileType);
  return false;
}

Boolean NavGetPictFilterProc(AEDesc* item, void* info, void*, NavFilterModes) {
  FSSpec theSpec{};
  OSType fileType = 0;
  int basics = FilterBasics(item, info, &theSpec, &fileType);
  if (basics >= 0) return basics == 1;
  // Only the Finder file type counts: a picture file without the type 'PICT' is not listed,
  // whatever its extension. The rule is the same in every filter mode.
  return fileType == 'PICT';
}

// ---- the picture dialog ----

OSErr NavGetPictFile(FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  NavEventUPP eventUPP = NewNavEventUPP(NavGetImageEventProc);
  NavPreviewUPP previewUPP = NewNavPreviewUPP(NavGetImagePreviewProc);
  NavObjectFilterUPP filterUPP = NewNavObjectFilterUPP(NavGetPictFilterProc);
  NavDialogOptions options;
  NavGetDefaultDialogOptions(&options);
  options.dialogOptionFlags = kPictOptions;
  NavReplyRecord reply{};
  // No catalogue is involved, so the callbacks get null user data; the picture filter and the
  // preview callback do not use it.
  OSErr err = NavGetFile(nullptr, &reply, &options, eventUPP, previewUPP, filterUPP, nullptr, nullptr);
  if (err == noErr && reply.validRecord) {
    FSSpec chosen{};
    err = FirstReplyItem(&reply, &chosen);
    // The reply is read into a local spec first, so the caller's spec changes only on success and
    // keeps its value after a cancel or an error.
    if (err == noErr) *theSpec = chosen;
  } else if (err == noErr) {
    err = userCanceledErr;
  }
  NavDisposeReply(&reply);
  DisposeNavEventUPP(eventUPP);
  DisposeNavPreviewUPP(previewUPP);
  DisposeNavObjectFilterUPP(filterUPP);
  return err;
}

// ---- the save dialog ----

void NavBasicEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void*) {
  if (selector != kNavCBEvent || !parms) return;
  EventRecord* event = parms->eventData.eventDataParms.event;
  if (event && event->what == kHighLevelEvent) AEProcessAppleEvent(event);
}

OSErr NavPutFileParamBlockDialog(NavPutFileParamBlock* request) {
  if (!request) return paramErr;
  NavEventUPP eventUPP = NewNavEventUPP(NavBasicEventProc);
  NavDialogOptions options;
  NavGetDefaultDialogOptions(&options);
  // These options are added to Navigation Services' defaults, whereas the open dialogs replace the
  // defaults entirely.
  options.dialogOptionFlags |= kNavNoTypePopup | kNavDontAutoTranslate;
  // A null title or name leaves the text that the default options supplied.
  if (request->windowTitle) CopyPStr(request->windowTitle, options.windowTitle);
  if (request->defaultName) CopyPStr(request->defaultName, options.savedFileName);
  NavReplyRecord reply{};
  OSErr err = NavPutFile(nullptr, &reply, &options, eventUPP, request->fileType, request->creator, nullptr);
  // Whether the person chose to replace an existing file is not looked at: the file is only
  // replaced when the caller writes it.
  if (err == noErr && reply.validRecord) {
    // A caller that passes no outSpec still gets noErr for a confirmed dialog and userCanceledErr
    // for a cancelled one.
    if (request->outSpec) {
      FSSpec chosen{};
      err = FirstReplyItem(&reply, &chosen);
      if (err == noErr) *request->outSpec = chosen;
    }
  } else if (err == noErr) {
    err = userCanceledErr;
  }
  NavDisposeReply(&reply);
  DisposeNavEventUPP(eventUPP);
  return err;
}

OSErr NavPutMovieFile(FSSpec* theSpec, ConstStr255Param windowTitle, ConstStr255Param defaultName) {
  NavPutFileParamBlock request{0, windowTitle, defaultName, theSpec, 'MooV', 'TVOD'};
  return NavPutFileParamBlockDialog(&request);
}

// ---- catalogue helpers ----

OSErr RestrictImporters(Handle catalogue, const OSType* types, long count) {
  if (!catalogue || !*catalogue) return paramErr;
  // An empty type list means no restriction, not that every importer should go.
  if (!types || count < 1) return noErr;
  long records = RecordCount(catalogue);
  // The survivors are gathered in a second handle, and the catalogue keeps its records until all
  // of them have been copied. Running out of memory on the way thus leaves it whole.
  Handle kept = NewHandle(0);
  OSErr err = kept ? OSErr(noErr) : OSErr(memFullErr);
  ImporterInfo* all = reinterpret_cast<ImporterInfo*>(*catalogue);
  std::vector<bool> keep(static_cast<size_t>(records), false);
  for (long i = 0; err == noErr && i < records; ++i) {
    const ImporterInfo& record = all[i];
    // A record stays if its subtype is one of the requested types or, failing that, if its list of
    // file types contains one. This importer is the exception: it stays only when 'grip' itself is
    // requested, because its file type list is not consulted.
    bool stays = std::find(types, types + count, record.description.componentSubType) != types + count;
    bool graphicsMovieImporter =
        record.description.componentType == 'eat ' && record.description.componentSubType == 'grip';
    for (long t = 0; !stays && !graphicsMovieImporter && t < count; ++t) stays = HandleHoldsType(record.fileTypes, types[t]);
    if (!stays) continue;
    keep[static_cast<size_t>(i)] = true;
    // This copies the record's bytes, including its handles and open instance, so the copy and the
    // original share them until the originals are dropped.
    err = PtrAndHand(&all[i], kept, sizeof(ImporterInfo));
  }
  if (err == noErr) {
    // The records that go take their handles and open instance with them.
    all = reinterpret_cast<ImporterInfo*>(*catalogue);
    for (long i = 0; i < records; ++i) {
      // Only dropped records are released. Disposing of a kept one would leave its copy holding
      // dead handles.
      if (!keep[static_cast<size_t>(i)]) DisposeRecordHandles(&all[i]);
    }
    Handle target = catalogue;
    err = CopyQTMLHandle(kept, &target);
  }
  // This frees only the temporary array; the handles inside the kept records now belong to the
  // catalogue.
  if (kept) DisposeHandle(kept);
  return err;
}

Handle BuildMenuArrayFromImporterInfoHandle(Handle catalogue, Boolean sortByName) {
  long records = RecordCount(catalogue);
  // With no importers there is no menu, and the caller then runs the dialog without a format
  // popup.
  if (records < 1) return nullptr;
  // Two fixed entries, All Readable Images and a separator, precede the importers: 3 importers
  // make 5 items. The cleared memory leaves every field not set below at zero.
  Handle menu = NewHandleClear(static_cast<Size>((records + 2) * sizeof(NavMenuItemSpec)));
  if (!menu) return nullptr;
  NavMenuItemSpec* items = reinterpret_cast<NavMenuItemSpec*>(*menu);
  const ImporterInfo* all = reinterpret_cast<const ImporterInfo*>(*catalogue);
  items[0].version = kNavMenuItemSpecVersion;
  items[0].menuCreator = kAllReadableImagesCreator;
  items[0].menuType = kAllReadableImagesType;
  CopyC2PStr("All Readable Images", items[0].menuItemName);
  items[1].menuCreator = 0;
  items[1].menuType = kSeparatorType;
  CopyC2PStr("-", items[1].menuItemName);
  for (long i = 0; i < records; ++i) {
    NavMenuItemSpec& item = items[i + 2];
    // The position is recorded before sorting and travels with the item: the importer in
    // records[4] keeps 5 wherever its name lands. The event callback depends on this to find the
    // record again.
    item.menuCreator = static_cast<OSType>(i + 1);
    item.menuType = all[i].description.componentSubType;
    CopyPStr(all[i].name, item.menuItemName);
  }
  if (sortByName) {
    // Sorting starts after the two fixed entries, so they stay on top. Being stable, it keeps
    // importers of equal name in catalogue order.
    std::stable_sort(items + 2, items + 2 + records, [](const NavMenuItemSpec& a, const NavMenuItemSpec& b) {
      return ComparePStrings(a.menuItemName, b.menuItemName) < 0;
    });
  }
  return menu;
}

OSErr EstimateImageDescriptionBytes(const ImageDescription* desc, long* bytes) {
  if (!desc || !bytes) return paramErr;
  *bytes = 0;
  // The depth is not always a plain bit count, as grayscale depths such as 40 show, so it is
  // converted to a pixel size first.
  long bits = QTGetPixelSize(static_cast<OSType>(desc->depth));
  // Pixels of 24 bits are counted as taking 32, the size they occupy in an offscreen pixel map.
  if (bits == 24) bits = 32;
  // In 64 bits: a large image must not wrap round to a small estimate.
  long long rowBits = static_cast<long long>(desc->width) * bits;
  // Each row is rounded up to a multiple of 16 bytes. A width of 100 at 32 bits is 3200 bits,
  // giving 25 units or 400 bytes; a width of 101 gives 26 units or 416 bytes.
  long long rowBytes = (rowBits + 127) / 128 * 16;
  long long estimate = rowBytes * desc->height;
  // A zero or negative size is refused, with *bytes left at 0. An estimate too large for a long is
  // capped at 0x7FFFFFFF, so it still compares as larger than a smaller limit.
  if (rowBits < 1 || estimate < 1) return paramErr;
  *bytes = estimate > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<long>(estimate);
  return noErr;
}

OSErr EstimateFirstFrameBytes(GraphicsImportComponent importer, long* bytes) {
  if (!importer || !bytes) return paramErr;
  ImageDescriptionHandle desc = nullptr;
  OSErr err = static_cast<OSErr>(GraphicsImportGetImageDescription(importer, &desc));
  if (err == noErr && (!desc || !*desc)) err = paramErr;
  if (err == noErr) err = EstimateImageDescriptionBytes(*desc, bytes);
  // The importer hands over a description that the caller owns, so it is disposed of even when the
  // estimate failed.
  if (desc) DisposeHandle(reinterpret_cast<Handle>(desc));
  return err;
}

OSErr NavSetLocation(NavCBRecPtr callBackParms, const FSSpec* folder) {
  if (!callBackParms || !folder) return paramErr;
  // Starting from a null descriptor lets the disposal at the end run even if creating the
  // descriptor failed.
  AEDesc location = {typeNull, nullptr};
  OSErr err = AECreateDesc(typeFSS, folder, kSpecSize, &location);
  if (err == noErr) err = NavCustomControl(callBackParms->context, kNavCtlSetLocation, &location);
  AEDisposeDesc(&location);
  return err;
}

OSErr NavImportSetSelection(NavCBRecPtr callBackParms, const FSSpec* file) {
  if (!callBackParms || !file) return paramErr;
  AEDescList selection = {typeNull, nullptr};
  OSErr err = AECreateList(nullptr, 0, false, &selection);
  // The selection is passed as a list even for one file, and index 1 is its first place. The
  // file's folder should already be showing, which is why the start event sets the location first.
  if (err == noErr) err = AEPutPtr(&selection, 1, typeFSS, file, kSpecSize);
  if (err == noErr) err = NavCustomControl(callBackParms->context, kNavCtlSetSelection, &selection);
  AEDisposeDesc(&selection);
  return err;
}
