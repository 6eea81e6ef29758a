// The movie and image export dialogs over Navigation Services' save dialog.
#include "ExportDialogs.h"

#include <string.h>

#include <algorithm>

#include "AEDescLists.h"
#include "AppleEvents.h"
#include "ComponentUtils.h"
#include "Controls.h"
#include "Dialogs.h"
#include "FileLocations.h"
#include "FourD.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "Menus.h"
#include "PStrings.h"
#include "Resources.h"
#include "ScopeGuards.h"
#include "TextUtils.h"

namespace {

constexpr OSType kExportCreator = 'TVOD';
constexpr short kHasMovieExportDialogSelect = 134;  // MovieExportDoUserDialog
constexpr short kMovieExportFromProceduresSelect = 137;
constexpr UInt32 kOldNavServicesVersion = 0x1108000;  // older: the item hit is found from the point
// Room for 255 characters and the terminating null, as many characters as the settings item can be
// given.
constexpr long kSettingsTextSize = 256;

// The extra items, read once from the plug-in's resources and kept for the process.
Handle gExportItems = nullptr;

// The last custom area size tried (the customize callback is called until it is accepted).
short gLastTriedWidth = 0;
short gLastTriedHeight = 0;

Handle ExportItems() {
  if (gExportItems == nullptr) {
    Handle resource = FourD::GetPluginResource('DITL', kNavExportDITLID);
    if (resource != nullptr) {
      // HandToHand swaps this variable for a duplicate that does not belong to the resource file.
      // If copying fails the global stays null, and the next call tries again.
      Handle copy = resource;
      if (HandToHand(&copy) == noErr) gExportItems = copy;
    }
  }
  return gExportItems;
}

DialogRef DialogOf(NavCBRecPtr parms) { return parms ? GetDialogFromWindow(parms->window) : nullptr; }

// The number of the first custom item minus one, or -1 when it cannot be had.
short FirstItem(NavCBRecPtr parms) {
  SInt16 first = 0;
  if (!parms || NavCustomControl(parms->context, kNavCtlGetFirstControlID, &first) != noErr) return -1;
  return first;
}

ControlRef CustomControl(NavCBRecPtr parms, short item) {
  // Items are counted from 1 within the added list: when FirstItem gives 10, item 1 is dialog item
  // 11.
  short first = FirstItem(parms);
  ControlRef control = nullptr;
  if (first < 0 || GetDialogItemAsControl(DialogOf(parms), static_cast<SInt16>(first + item), &control) != noErr)
    return nullptr;
  return control;
}

void CloseExporter(NavExportHandler* handler) {
  // Clearing the instance makes a second call harmless. The format handlers call this before
  // opening another exporter, and RunExportDialog calls it once more at the end.
  if (handler->instance) CloseComponent(handler->instance);
  handler->instance = nullptr;
}

// A C string as a new handle (the caller's), null when it cannot be made.
Handle TextHandle(const char* text) {
  Handle h = nullptr;
  // The terminating null is not copied; the handle's size is the text's length, so an empty string
  // gives an empty handle.
  return PtrToHand(text, &h, static_cast<long>(strlen(text))) == noErr ? h : nullptr;
}

// The settings text, options button and file-name extension of the exporter just opened.
void ShowExporter(NavCBRecPtr parms, Boolean canDialog, OSType extension, Handle text) {
  NavExportSetOptionsButtonEnabled(parms, canDialog);
  NavExportSetFilenameExtension(parms, extension);
  NavExportSetSettingsText(parms, text);
}

// A graphics exporter's settings text (empty when it has none), the caller's; null when it cannot be made.
Handle ImageSettingsText(GraphicsExportComponent exporter) {
  Handle text = nullptr;
  if (exporter && CallComponentCanDo(exporter, kGraphicsExportGetSettingsAsTextSelect) == 1)
    GraphicsExportGetSettingsAsText(exporter, &text);
  // An empty handle stands for no text, so the settings item is cleared instead of keeping the
  // previous exporter's text.
  return text ? text : NewHandle(0);
}

void RefreshImageSettingsText(NavCBRecPtr parms, GraphicsExportComponent exporter) {
  SOwnedHandle text(ImageSettingsText(exporter));
  NavExportSetSettingsText(parms, text);
}

void RefreshMovieSettingsText(NavCBRecPtr parms, MovieExportComponent exporter) {
  char text[kSettingsTextSize] = {0};
  QTUtils_GetMovieExportSettingsAsText(exporter, text, sizeof text);
  SOwnedHandle h(TextHandle(text));
  NavExportSetSettingsText(parms, h);
}

bool PairMatches(const NavExportParamBlock* request, const ComponentDescription& cd) {
  // A request without pairs accepts every exporter. In a pair, manufacturer 0 accepts any maker of
  // that subtype.
  if (!request->pairs || request->pairCount <= 0) return true;
  for (long i = 0; i < request->pairCount; ++i) {
    const NavExportPair& pair = request->pairs[i];
    if (pair.subtype == cd.componentSubType &&
        (pair.manufacturer == 0 || pair.manufacturer == cd.componentManufacturer))
      return true;
  }
  return false;
}

OSType TrackMediaType(Track track) {
  // Stays 0 for a missing track or media, which then matches no exporter that needs a particular
  // media type.
  OSType type = 0;
  Media media = track ? GetTrackMedia(track) : nullptr;
  if (media) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type;
}

bool MovieHasMediaType(Movie movie, OSType type) {
  long count = GetMovieTrackCount(movie);
  // Movie tracks are indexed from 1.
  for (long i = 1; i <= count; ++i)
    if (TrackMediaType(GetMovieIndTrack(movie, i)) == type) return true;
  return false;
}

// Whether an opened movie exporter fits the movie or track and the request.
bool MovieExporterFits(NavExportParamBlock* request, const ComponentDescription& cd, ComponentInstance exporter,
                       Movie movie, Track track) {
  // A movie exporter's manufacturer field names the media type it works on, unless its flags say
  // that the exporter itself must be asked. A type of 0 means no particular media is needed, and
  // the check below is skipped.
  OSType mediaType = cd.componentManufacturer;
  if (cd.componentFlags & movieExportMustGetSourceMediaType) {
    mediaType = 0;
    if (MovieExportGetSourceMediaType(exporter, &mediaType) != noErr) mediaType = 0;
  }
  if (mediaType != 0) {
    // With a track given, that track alone must have the type; otherwise one such track anywhere
    // in the movie is enough.
    if (track) {
      if (TrackMediaType(track) != mediaType) return false;
    } else if (!movie || !MovieHasMediaType(movie, mediaType)) {
      return false;
    }
  }
  // The flag alone is not enough: the opened exporter must also implement the call.
  if ((request->flags & kNavExportFromProcedures) &&
      (!(cd.componentFlags & canMovieExportFromProcedures) ||
       ComponentFunctionImplemented(exporter, kMovieExportFromProceduresSelect) != 1))
    return false;
  // Validation needs both the request's wish and the component's ability. An exporter that cannot
  // validate is kept in the list without this check.
  if ((request->flags & kNavExportValidateMovie) && (cd.componentFlags & canMovieExportValidateMovie)) {
    Boolean valid = false;
    if (MovieExportValidate(exporter, movie, track, &valid) != noErr || !valid) return false;
  }
  return true;
}

// Names compared upper-cased, as C strings.
bool NameBefore(const ExporterInfo& a, const ExporterInfo& b) {
  // 256 bytes hold the longest Pascal string, 255 characters, and its null.
  char an[256], bn[256];
  CopyP2CStr(a.name, an);
  CopyP2CStr(b.name, bn);
  UpperCStr(an);
  UpperCStr(bn);
  // Strictly less, as std::sort requires: equal names are not before each other in either
  // direction.
  return strcmp(an, bn) < 0;
}

// The dialog both forms run over the exporter list (the dialog's to dispose of).
OSErr RunExportDialog(void* input, NavExportParamBlock* request, Handle list, NavExportHandlerProcPtr format,
                      NavExportHandlerProcPtr options, bool image) {
  // Takes over the list at once, so it is freed on every return; a null or empty one ends in
  // kNoExporterErr.
  SOwnedHandle records(list);
  const long count = records ? GetHandleSize(records) / static_cast<long>(sizeof(ExporterInfo)) : 0;
  if (count < 1) return kNoExporterErr;
  // handler.records and handler.selected point straight into this block, so it must stay locked
  // for as long as the dialog runs.
  SHandleLocker lock(records);

  NavExportHandler handler;
  memset(&handler, 0, sizeof handler);
  handler.records = reinterpret_cast<ExporterInfo*>(*records.Get());
  handler.count = count;
  // The first exporter is the default. The loop replaces it when the requested component is in the
  // list, and an unknown request keeps the first.
  handler.selected = &handler.records[0];
  for (long i = 0; i < count; ++i)
    if (request->exporter && handler.records[i].component == request->exporter) handler.selected = &handler.records[i];
  handler.input = input;
  handler.request = request;
  handler.start = NavExportHandlerStart;
  handler.customize = NavExportHandlerCustomize;
  handler.format = format;
  handler.options = options;
  handler.userValue = request->userValue;

  NavDialogOptions options3;
  OSErr err = NavGetDefaultDialogOptions(&options3);
  if (err != noErr) return err;
  // The standard type popup is left out, since the added items bring a format popup of their own.
  options3.dialogOptionFlags |= kNavNoTypePopup | kNavDontAutoTranslate;
  if (request->windowTitle) CopyPStr(request->windowTitle, options3.windowTitle);
  if (request->defaultName) CopyPStr(request->defaultName, options3.savedFileName);

  NavReplyRecord reply;
  memset(&reply, 0, sizeof reply);
  NavEventUPP eventUPP = NewNavEventUPP(NavExportEventProc);
  // A caller may supply its own function in place of NavPutFile; it gets the same arguments, with
  // the handler as the callbacks' data.
  NavPutFileProcPtr put = request->putFileProc ? request->putFileProc : NavPutFile;
  err = put(nullptr, &reply, &options3, eventUPP, 0, kNavGenericSignature, &handler);
  if (err == noErr && reply.validRecord) {
    FSSpec chosen;
    AEKeyword keyword = 0;
    DescType type = 0;
    Size actual = 0;
    err = AEGetNthPtr(&reply.selection, 1, typeFSS, &keyword, &type, &chosen, sizeof chosen, &actual);
    if (err == noErr) {
      // outSpec and exporter are set before the settings are read, so they can hold the user's
      // choice even when an error is returned.
      if (request->outSpec) *request->outSpec = chosen;
      // The exporter is taken from the open instance, not from the popup's record, so it is null
      // when the chosen format could not be opened.
      request->exporter = handler.instance ? QTUtils_GetComponentFromInstance(handler.instance) : nullptr;
      if (handler.instance) {
        QTAtomContainer settings = nullptr;
        ComponentResult result = image ? GraphicsExportGetSettingsAsAtomContainer(handler.instance, &settings)
                                       : MovieExportGetSettingsAsAtomContainer(handler.instance, &settings);
        if (result == noErr) {
          // The request owns its settings: the old container is disposed of only once the new one
          // is in hand, and a failure leaves the old one in place.
          if (request->settings) QTDisposeAtomContainer(request->settings);
          request->settings = settings;
        } else {
          err = static_cast<OSErr>(result);
        }
      }
    }
  } else if (err == noErr) {
    // A clean return without a valid reply means the user cancelled, which callers see as an
    // error.
    err = userCanceledErr;
  }
  // Must come after the settings were read, because the user's changes in the options dialog are
  // held by this open instance.
  CloseExporter(&handler);
  NavDisposeReply(&reply);
  DisposeNavEventUPP(eventUPP);
  return err;
}

// Exports the input with the exporter to the file. The output is written beside an existing file
// and replaces it only when whole, so a failed export leaves the file as it was; *finalSettings
// (may be null) gets the exporter's settings after a successful export.
OSErr ExportToChosenFile(const GraphicInput* input, Component exporter, const FSSpec* target,
                         QTAtomContainer settings, QTAtomContainer* finalSettings) {
  if (!exporter) return cantFindHandler;
  FSSpec temp;
  OSErr err = CreateSafeOutputFileSpec(target, &temp);
  // fnfErr is let through because the chosen file need not exist yet.
  if (err != noErr && err != fnfErr) return err;
  SOwnedComponent instance;
  err = OpenAComponent(exporter, instance.Out());
  if (err != noErr) return err;
  ComponentResult result = QTUtils_SetGraphicsExportInput(instance, input);
  // The first failure makes the later steps fall through, so the export runs only when input,
  // output file and settings were all accepted.
  if (result == noErr) result = GraphicsExportSetOutputFile(instance, &temp);
  if (result == noErr && settings) result = GraphicsExportSetSettingsFromAtomContainer(instance, settings);
  if (result == noErr) result = GraphicsExportDoExport(instance, nullptr);
  // Called for failure as well as success, as it needs the result to deal with the temporary file.
  err = CleanupSafeOutputFileSpec(static_cast<OSErr>(result), target, &temp);
  if (err == noErr && finalSettings) err = static_cast<OSErr>(GraphicsExportGetSettingsAsAtomContainer(instance, finalSettings));
  return err;
}

}  // namespace

// ---- the exporter list ----

Handle BuildMovieExporterInfoHandle(NavExportParamBlock* request, Movie movie, Track track) {
  if (!request) return nullptr;
  Handle list = NewHandle(0);
  if (!list) return nullptr;
  ComponentDescription looking = {MovieExportType, 0, 0, 0, 0};
  for (Component c = FindNextComponent(nullptr, &looking); c; c = FindNextComponent(c, &looking)) {
    ComponentDescription cd;
    if (GetComponentInfo(c, &cd, nullptr, nullptr, nullptr) != noErr) continue;
    // These tests need only the description, so they come before the cost of opening the
    // component.
    if (cd.componentSubType == kBaseGraphicsExporterSubType || !PairMatches(request, cd) || IsAliasComponent(c))
      continue;
    SOwnedComponent exporter(OpenComponent(c));
    // A component that will not open is left out and does not fail the whole list. The owner
    // closes the opened ones at the end of each pass.
    if (!exporter) continue;
    if (!MovieExporterFits(request, cd, exporter, movie, track)) continue;
    ExporterInfo record;
    // Zeroed because the record is appended byte for byte, and fields not set below must not carry
    // stray memory.
    memset(&record, 0, sizeof record);
    record.component = c;
    record.flags = cd.componentFlags;
    record.subtype = cd.componentSubType;
    record.fileType = cd.componentSubType;
    record.creator = kExportCreator;
    QTUtils_GetImportExportComponentName(&cd, exporter, record.name);
    QTUtils_GetImportExportComponentMime(&cd, exporter, record.mimeType);
    // Appends one record to the handle. When memory runs out, the exporters gathered so far are
    // still returned.
    if (PtrAndHand(&record, list, sizeof record) != noErr) break;
  }
  const long count = GetHandleSize(list) / static_cast<long>(sizeof(ExporterInfo));
  if (count >= 2) {
    // The sort works through raw pointers into the handle, so it must not move. The order made
    // here is also the popup's: record i becomes menu item i + 1.
    SHandleLocker lock(list);
    ExporterInfo* records = reinterpret_cast<ExporterInfo*>(*list);
    std::sort(records, records + count, NameBefore);
  }
  return list;
}

// ---- the dialogs ----

OSErr NavExportMovieParamBlockDialog(MovieInput* input, NavExportParamBlock* request) {
  if (!request || !input || !input->movie) return paramErr;
  Handle list = BuildMovieExporterInfoHandle(request, input->movie, input->track);
  return RunExportDialog(input, request, list, NavExportMovieHandlerFormat, NavExportMovieHandlerOptions, false);
}

OSErr NavExportImageParamBlockDialog(GraphicInput* input, NavExportParamBlock* request) {
  if (!request || !input) return paramErr;
  Handle list = QTUtils_CopySortedGraphicExporterInfoHandle();
  return RunExportDialog(input, request, list, NavExportImageHandlerFormat, NavExportImageHandlerOptions, true);
}

OSErr ExportImageViaNavParamBlockDialog(GraphicInput* input, NavExportParamBlock* request) {
  // outSpec is optional for the dialog alone but required here, since the export reads the chosen
  // file from it.
  if (!input || !request || !request->outSpec) return paramErr;
  OSErr err = NavExportImageParamBlockDialog(input, request);
  if (err != noErr) return err;
  return ExportToChosenFile(input, request->exporter, request->outSpec, request->settings, nullptr);
}

OSErr NavExportImageDialog(GraphicInput* input, ConstStr255Param windowTitle, ConstStr255Param defaultName,
                           OSType* subtype, FSSpec* outSpec, Handle* settings) {
  NavExportParamBlock request;
  memset(&request, 0, sizeof request);
  FSSpec chosen;
  memset(&chosen, 0, sizeof chosen);
  request.windowTitle = windowTitle;
  request.defaultName = defaultName;
  request.outSpec = &chosen;
  request.exporter = subtype ? QTUtils_GetComponent(GraphicsExporterComponentType, *subtype) : nullptr;
  Handle working = settings && *settings ? *settings : nullptr;
  // The dialog works on a duplicate of the caller's settings, or on a new container, so a
  // cancelled or failed dialog leaves the caller's own untouched.
  OSErr err = working ? HandToHand(&working) : QTNewAtomContainer(&working);
  if (err != noErr) return err;
  request.settings = working;
  err = NavExportImageParamBlockDialog(input, &request);
  if (err == noErr) {
    Handle copy = request.settings;
    // The caller gets a separate copy, because request.settings is disposed of below. Making it
    // before any output is written means a failed copy changes nothing for the caller.
    if (settings && copy) err = HandToHand(&copy);
    if (err == noErr) {
      if (subtype) *subtype = QTUtils_GetComponentSubType(request.exporter);
      if (outSpec) *outSpec = chosen;
      if (settings) {
        if (*settings) DisposeHandle(*settings);
        *settings = copy;
      }
    }
  }
  if (request.settings) QTDisposeAtomContainer(request.settings);
  return err;
}

OSErr NavGraphicsImportDoExportImageFileDialog(GraphicsImportComponent importer, const FSSpec* defaultFile,
                                               ConstStr255Param windowTitle, OSType* subtype, FSSpec* outSpec,
                                               short* outValue) {
  if (!importer) return paramErr;
  NavExportParamBlock request;
  memset(&request, 0, sizeof request);
  FSSpec chosen;
  memset(&chosen, 0, sizeof chosen);
  Str255 noName = {0};
  request.windowTitle = windowTitle;
  // Not null even without a default file, so RunExportDialog replaces the name that came with the
  // Navigation defaults.
  request.defaultName = defaultFile ? defaultFile->name : noName;
  request.outSpec = &chosen;
  request.exporter = subtype ? QTUtils_GetComponent(GraphicsExporterComponentType, *subtype) : nullptr;
  OSErr err = static_cast<OSErr>(GraphicsImportGetExportSettingsAsAtomContainer(importer, &request.settings));
  if (err != noErr) return err;
  GraphicInput input;
  memset(&input, 0, sizeof input);
  input.kind = kGraphicInputImporter;
  input.source = importer;
  err = NavExportImageParamBlockDialog(&input, &request);
  QTAtomContainer finalSettings = nullptr;
  if (err == noErr) err = ExportToChosenFile(&input, request.exporter, &chosen, request.settings, &finalSettings);
  // The importer takes over the settings only after the file was exported.
  if (err == noErr && finalSettings)
    err = static_cast<OSErr>(GraphicsImportSetExportSettingsFromAtomContainer(importer, finalSettings));
  // The outputs are written only when the dialog, the export and the storing of the settings all
  // succeeded.
  if (err == noErr) {
    if (subtype) *subtype = QTUtils_GetComponentSubType(request.exporter);
    if (outSpec) *outSpec = chosen;
    if (outValue) *outValue = -2;
  }
  if (finalSettings) QTDisposeAtomContainer(finalSettings);
  if (request.settings) QTDisposeAtomContainer(request.settings);
  return err;
}

// ---- the callbacks ----

void NavExportEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* handlerBlock) {
  NavExportHandler* handler = static_cast<NavExportHandler*>(handlerBlock);
  // The handler is the pointer RunExportDialog passed to the save dialog, so it is valid only
  // while that call runs.
  if (!parms || !handler) return;
  switch (selector) {
    case kNavCBCustomize:
      if (handler->customize) handler->customize(parms, handler);
      break;
    case kNavCBStart:
      // Start must come first: it adds the items and fills the popup, and the format handler then
      // opens the selected exporter and writes into those items.
      if (handler->start) handler->start(parms, handler);
      if (handler->format) handler->format(parms, handler);
      break;
    case kNavCBEvent: {
      EventRecord* event = parms->eventData.eventDataParms.event;
      if (!event) break;
      // Apple events that arrive while the dialog is up are handled here.
      if (event->what == kHighLevelEvent) {
        AEProcessAppleEvent(event);
        break;
      }
      if (event->what != mouseDown) break;
      const short first = FirstItem(parms);
      if (first < 0) break;
      short item = 0;
      if (NavLibraryVersion() < kOldNavServicesVersion) {
        Point where = event->where;
        SPortSetter port(GetWindowPort(parms->window));
        GlobalToLocal(&where);
        // FindDialogItem counts from 0, hence the 1 added: with first at 10, a found index of 10
        // gives item 1. A point outside all items gives -1, which ends as 0 - first and matches
        // neither item below.
        item = static_cast<short>(FindDialogItem(DialogOf(parms), where) + 1 - first);
      } else {
        item = static_cast<short>(parms->eventData.itemHit - first);
      }
      if (item == kNavExportFormatItem) {
        ControlRef popup = CustomControl(parms, kNavExportFormatItem);
        const SInt32 value = popup ? GetControl32BitValue(popup) : 0;
        // The popup's value counts from 1 and the records from 0. A value out of range selects
        // nothing, and the format handler then closes the exporter and disables the options
        // button.
        handler->selected = value >= 1 && value <= handler->count ? &handler->records[value - 1] : nullptr;
        if (handler->format) handler->format(parms, handler);
      } else if (item == kNavExportOptionsItem) {
        if (handler->options) handler->options(parms, handler);
      }
      break;
    }
    default:
      break;
  }
}

OSErr NavExportHandlerStart(NavCBRecPtr parms, NavExportHandler* handler) {
  if (!parms || !handler) return paramErr;
  Handle items = ExportItems();
  // Without the extra items the dialog still runs, as a plain save dialog.
  if (!items) return noErr;
  {
    // The popup's 'CNTL' is read from the plug-in's file.
    SResFileSetter resFile(FourD::fPackageResFile);
    OSErr err = NavCustomControl(parms->context, kNavCtlAddControlList, items);
    if (err != noErr) return err;
  }
  if (ControlRef popup = CustomControl(parms, kNavExportFormatItem)) {
    MenuRef menu = GetControlPopupMenuHandle(popup);
    if (menu) {
      // Whatever the menu resource contains is replaced by the exporter names, in record order,
      // which is what lets the event handler turn a value into a record.
      DeleteMenuItems(menu, 1, CountMenuItems(menu));
      // AppendMenuItemText takes a name literally, so characters that AppendMenu would read as
      // commands appear as they are.
      for (long i = 0; i < handler->count; ++i) AppendMenuItemText(menu, handler->records[i].name);
    }
    SetControl32BitMinimum(popup, 1);
    // The range is set before the value, as the control holds a value within its limits.
    SetControl32BitMaximum(popup, handler->count);
    // The pointer difference is the record's index: the third record gives 2 + 1 = 3.
    SetControl32BitValue(popup, handler->selected ? static_cast<SInt32>(handler->selected - handler->records) + 1 : 0);
  }
  if (ControlRef text = CustomControl(parms, kNavExportSettingsItem)) {
    ControlFontStyleRec style;
    memset(&style, 0, sizeof style);
    style.flags = kControlUseFontMask | kControlUseSizeMask;
    style.font = kControlFontSmallSystemFont;
    style.size = kControlFontSmallSystemFont;
    SetControlFontStyle(text, &style);
  }
  return noErr;
}

OSErr NavExportHandlerCustomize(NavCBRecPtr parms, NavExportHandler*) {
  if (!parms) return paramErr;
  Rect& r = parms->customRect;
  // No size has been proposed yet, so the minimum is asked for. The answer is given by changing
  // customRect in place, measured from its left and top.
  if (r.right == 0 && r.bottom == 0) {
    r.right = static_cast<short>(r.left + kNavExportMinWidth);
    r.bottom = static_cast<short>(r.top + kNavExportMinHeight);
  } else {
    const short width = static_cast<short>(r.right - r.left);
    const short height = static_cast<short>(r.bottom - r.top);
    if (width != gLastTriedWidth && width < kNavExportMinWidth) r.right = static_cast<short>(r.left + kNavExportMinWidth);
    if (height != gLastTriedHeight && height < kNavExportMinHeight)
      r.bottom = static_cast<short>(r.top + kNavExportMinHeight);
  }
  gLastTriedWidth = static_cast<short>(r.right - r.left);
  gLastTriedHeight = static_cast<short>(r.bottom - r.top);
  return noErr;
}

OSErr NavExportMovieHandlerFormat(NavCBRecPtr parms, NavExportHandler* handler) {
  if (!parms || !handler) return paramErr;
  // The previous exporter goes before the new one is opened, and option changes held in it go too.
  // The next one starts from the request's settings.
  CloseExporter(handler);
  Boolean canDialog = false;
  OSType extension = 0;
  char text[kSettingsTextSize] = {0};
  OSErr err = noErr;
  if (handler->selected) {
    handler->instance = OpenComponent(handler->selected->component);
    if (!handler->instance) err = cantFindHandler;
  }
  if (handler->instance) {
    // The result is not used: settings an exporter does not accept leave it with its defaults, and
    // the dialog carries on.
    if (handler->request->settings)
      MovieExportSetSettingsFromAtomContainer(handler->instance, handler->request->settings);
    canDialog = CallComponentCanDo(handler->instance, kHasMovieExportDialogSelect) == 1;
    if (MovieExportGetFileNameExtension(handler->instance, &extension) != noErr) extension = 0;
    QTUtils_GetMovieExportSettingsAsText(handler->instance, text, sizeof text);
  }
  SOwnedHandle h(TextHandle(text));
  // Reached without an exporter too, so the button, extension and text do not keep showing the
  // previous format.
  ShowExporter(parms, canDialog, extension, h);
  return err;
}

OSErr NavExportMovieHandlerOptions(NavCBRecPtr parms, NavExportHandler* handler) {
  if (!parms || !handler) return paramErr;
  if (!handler->instance || CallComponentCanDo(handler->instance, kHasMovieExportDialogSelect) != 1) return noErr;
  const MovieInput* input = static_cast<const MovieInput*>(handler->input);
  TimeValue duration = input->duration;
  // A duration of -1 stands for the whole length of the track when there is one, else of the
  // movie.
  if (static_cast<UInt32>(duration) == 0xFFFFFFFF)
    duration = input->track ? GetTrackDuration(input->track) : GetMovieDuration(input->movie);
  Boolean canceled = false;
  OSErr err = static_cast<OSErr>(
      MovieExportDoUserDialog(handler->instance, input->movie, input->track, input->startTime, duration, &canceled));
  // Cancelling leaves the settings text alone. The changes themselves stay in the open instance
  // until RunExportDialog reads them.
  if (err == noErr && canceled) return userCanceledErr;
  if (err == noErr) RefreshMovieSettingsText(parms, handler->instance);
  return err;
}

OSErr NavExportImageHandlerFormat(NavCBRecPtr parms, NavExportHandler* handler) {
  if (!parms || !handler) return paramErr;
  CloseExporter(handler);
  OSErr err = noErr;
  if (handler->selected) {
    // Opened by subtype, not by the record's component as in the movie handler.
    err = OpenADefaultComponent(GraphicsExporterComponentType, handler->selected->subtype, &handler->instance);
    GraphicInput* input = static_cast<GraphicInput*>(handler->input);
    // The input is set before the settings and the dialog. An exporter that refuses it is closed,
    // and the lines below then treat the format as having no exporter.
    if (err == noErr) err = static_cast<OSErr>(QTUtils_SetGraphicsExportInput(handler->instance, input));
    if (err != noErr) CloseExporter(handler);
  }
  GraphicsExportComponent exporter = handler->instance;
  OSType extension = 0;
  if (exporter && handler->request->settings)
    GraphicsExportSetSettingsFromAtomContainer(exporter, handler->request->settings);
  if (exporter && GraphicsExportGetDefaultFileNameExtension(exporter, &extension) != noErr) extension = 0;
  const Boolean canDialog = exporter && CallComponentCanDo(exporter, kGraphicsExportRequestSettingsSelect) == 1;
  SOwnedHandle text(ImageSettingsText(exporter));
  ShowExporter(parms, canDialog, extension, text);
  return err;
}

OSErr NavExportImageHandlerOptions(NavCBRecPtr parms, NavExportHandler* handler) {
  if (!parms || !handler) return paramErr;
  if (!handler->instance || CallComponentCanDo(handler->instance, kGraphicsExportRequestSettingsSelect) != 1)
    return noErr;
  OSErr err = static_cast<OSErr>(GraphicsExportRequestSettings(handler->instance, nullptr, nullptr));
  // Refreshed whatever the result, unlike the movie handler, so the text shows what the exporter
  // now holds.
  RefreshImageSettingsText(parms, handler->instance);
  return err;
}

// ---- the extra items ----

void NavExportSetSettingsFromBuf(NavCBRecPtr parms, const char* text, long length) {
  const short first = FirstItem(parms);
  DialogRef dialog = DialogOf(parms);
  if (first < 0 || !dialog) return;
  const DialogItemIndex item = static_cast<DialogItemIndex>(first + kNavExportSettingsItem);
  DialogItemType type = 0;
  Handle h = nullptr;
  Rect box;
  GetDialogItem(dialog, item, &type, &h, &box);
  if (!h) return;
  Str255 s;
  // Clamped to what a Pascal string can hold: 300 becomes 255, a negative length becomes 0, and a
  // null text counts as empty.
  const long n = text ? std::min<long>(std::max<long>(length, 0), 255) : 0;
  s[0] = static_cast<unsigned char>(n);
  if (n > 0) memcpy(s + 1, text, static_cast<size_t>(n));
  // Hidden while the text changes and then shown again, so that the item is redrawn with the new
  // text in place of the old.
  HideDialogItem(dialog, item);
  SetDialogItemText(h, s);
  ShowDialogItem(dialog, item);
}

void NavExportSetSettingsText(NavCBRecPtr parms, Handle text) {
  if (!text) {
    NavExportSetSettingsFromBuf(parms, "", 0);
    return;
  }
  SOwnedHandle comma(TextHandle(", "));
  if (comma) {
    // A Pascal string with the carriage return as its one character. Each line end becomes ", " in
    // the caller's own handle, whose contents and size therefore change.
    const unsigned char key[] = {1, '\r'};
    ReplaceText(text, comma, key);
  }
  long size = GetHandleSize(text);
  // Removes the separator left by a final line end: two lines "A" and "B" become "A, B, " with 6
  // characters, of which 4 are shown. A text that is nothing but the separator is left as it is.
  if (size >= 3 && (*text)[size - 2] == ',' && (*text)[size - 1] == ' ') size -= 2;
  // Locked only now, because the replacing above has to be able to resize the handle.
  SHandleLocker lock(text);
  NavExportSetSettingsFromBuf(parms, *text, size);
}

void NavExportSetOptionsButtonEnabled(NavCBRecPtr parms, Boolean enabled) {
  // Does nothing when the items could not be added to the dialog.
  if (ControlRef button = CustomControl(parms, kNavExportOptionsItem))
    HiliteControl(button, enabled ? kControlNoPart : kControlInactivePart);
}

void NavExportSetFilenameExtension(NavCBRecPtr parms, OSType extension) {
  if (!parms) return;
  // Four characters of the type and a null.
  char ext[5] = {0};
  GetOSTypeExtention(extension, ext);
  Str255 name;
  if (NavCustomControl(parms->context, kNavCtlGetEditFileName, name) != noErr) return;
  // Searches from the end, so only the last extension goes: "trip.old.mov" becomes "trip.old".
  for (short i = name[0]; i >= 1; --i) {
    if (name[i] != '.') continue;
    if (i > 1) name[0] = static_cast<unsigned char>(i - 1);  // a name made only of the extension stays
    break;
  }
  const short length = static_cast<short>(strlen(ext));
  // The dot and the extension must fit in 255 characters: a name of 251 can take ".mov", one of
  // 252 cannot and stays without an extension.
  if (length > 0 && name[0] + 1 + length <= 255) {
    LowercaseText(ext, length, 0);
    // For "picture" and "png" the dot goes to index 8, the letters to 9 to 11, and the length byte
    // ends at 11.
    name[++name[0]] = '.';
    memcpy(name + name[0] + 1, ext, static_cast<size_t>(length));
    name[0] = static_cast<unsigned char>(name[0] + length);
  }
  NavCustomControl(parms->context, kNavCtlSetEditFileName, name);
  struct {
    SInt16 start, end;
  } range = {0, 32767};
  NavCustomControl(parms->context, kNavCtlSelectEditFileName, &range);
}
