// Navigation Services, played by a scripted person (see Navigation.h).
#include "Navigation.h"

#include "Dialogs.h"
#include "MacMemory.h"
#include "MacOSTesting.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// Each value is one turn of the loop in Run. kChoose, kAccept, kSaveAs and kCancel can end the
// dialog; kPopup, kShowFolder and kEvent leave it running for the next step.
enum class StepKind { kChoose, kAccept, kPopup, kShowFolder, kSaveAs, kEvent, kCancel };

// A step defaults to kCancel, so a bare Step{} is a complete cancel step, and the queue functions
// for cancelling rely on that. Which other fields count depends on kind.
struct Step {
  StepKind kind = StepKind::kCancel;
  std::vector<std::string> paths;  // kChoose (POSIX), kShowFolder, kSaveAs (the folder)
  std::vector<FSSpec> specs;       // kChoose given as specs
  long index = 0;                  // kPopup
  std::string name;                // kSaveAs
  // This is the person's consent to overwrite, not the answer the client gets: Run sets
  // reply->replacing from whether the file really exists.
  bool replacing = false;          // kSaveAs
  EventRecord event{};             // kEvent
  DialogItemIndex item = 0;        // kEvent: the item clicked (0: none)
  SInt32 value = 0;                // kEvent: the control value the click leaves (kTLNavKeepValue: none)
  bool setValue = false;
};

// What one dialog was given and did, kept in gShown after the dialog is gone so that the
// TLNav_Shown functions can read it until TLNav_Reset.
struct Shown {
  long kind = 0;
  NavDialogOptionFlags flags = 0;
  std::string title, message, fileName, location;
  OSType fileType = 0, creator = 0;
  std::vector<std::string> popup;
  // Keyed by canonical path, 1 for listed and 0 for hidden. A later question about the same item
  // overwrites the earlier answer.
  std::map<std::string, long> verdicts;
  // filterCalls counts real calls of the client's filter, so it stays 0 without one even though
  // verdicts fills up. refused counts the steps that could not be carried out.
  long filterCalls = 0, previewCalls = 0, previewsShown = 0, refused = 0;
  // Starts as cancelled and is settled only after the terminate callback, so a dialog that is
  // still running also reads as cancelled.
  long end = kTLNavEndCancelled;
  std::vector<NavEventCallbackMessage> selectors;
  std::vector<std::string> selection;
  struct Item {
    bool isControl = false;
    SInt32 value = 0;
    UInt16 hilite = 0;
    std::string text;               // a text item's text, a control's title
    std::vector<std::string> menu;  // a popup's items
  };
  std::vector<Item> customItems;    // the client's items as the dialog ended
};

// The dialog that runs now: its context is its address.
struct Dialog {
  long kind = 0;
  // Borrowed for the length of Run: either the caller's record or the local copy that
  // NavChooseFile makes.
  NavDialogOptions* options = nullptr;
  NavEventUPP eventProc = nullptr;
  NavPreviewUPP previewProc = nullptr;
  NavObjectFilterUPP filterProc = nullptr;
  void* userData = nullptr;
  // One record serves all the callbacks of the dialog, so Run fills in the event fields before a
  // Send.
  NavCBRec cb{};
  std::string location;            // POSIX path of the folder shown
  std::vector<FSSpec> selection;   // the items selected now
  Str255 editName{};               // the save dialog's file name field
  // Send lists the folder again only when both listed and relist are set. A location the client
  // sets before the first listing therefore causes no extra one, and a save dialog, which is never
  // listed, stays unlisted.
  bool listed = false;             // the folder was listed once
  bool relist = false;             // the location changed since
  Shown* shown = nullptr;
  DialogRef window = nullptr;      // the dialog's window, with its own items and the client's
};

// The dialog's own items (the client's custom items come after them).
enum { kOwnItems = 2 };

// A hidden dialog window holding the action and Cancel buttons.
DialogRef MakeWindow(long kind, const NavDialogOptions* options) {
  // Builds a dialog item list in memory byte by byte, then hands it to NewColorDialog. With "Save"
  // it takes 2 bytes for the count, 18 for the action button and 20 for Cancel, 40 in all.
  const bool save = kind == kTLNavPutFile;
  const char* action = save ? "Save" : kind == kTLNavChooseFile ? "Choose" : "Open";
  std::string items;
  // Writes the high byte first whatever the host's byte order, since item lists are big-endian.
  auto put16 = [&items](int v) {
    items += static_cast<char>((v >> 8) & 0xFF);
    items += static_cast<char>(v & 0xFF);
  };
  // An item is a 4-byte placeholder, an 8-byte rectangle, a type byte, a length byte and the
  // title. A title of odd length gets a zero byte so that the next item starts on an even offset.
  auto button = [&](int top, int left, const char* title) {
    put16(0), put16(0), put16(top), put16(left), put16(top + 20), put16(left + 80);
    items += static_cast<char>(kButtonDialogItem);
    items += static_cast<char>(strlen(title));
    items += title;
    if (strlen(title) & 1) items += '\0';
  };
  // An item list stores its count less one, so two items are written as 1.
  put16(kOwnItems - 1);
  // The order fixes the item numbers: the action button is item 1 and Cancel is item 2.
  button(360, 540, action);
  button(360, 450, "Cancel");
  Handle list = nullptr;
  if (PtrToHand(items.data(), &list, static_cast<long>(items.size())) != noErr) return nullptr;
  const Rect bounds{60, 40, 460, 680};
  DialogRef dialog = NewColorDialog(nullptr, &bounds, options->windowTitle, false, 5, reinterpret_cast<WindowRef>(-1),
                                    false, 0, list);
  // The dialog takes over the list when it is created; only on failure is the handle still ours to
  // dispose of.
  if (!dialog) DisposeHandle(list);
  return dialog;
}

// The script, first in, first out. Run takes only the steps it needs, so steps left when one
// dialog ends are played by the next, and a test can queue answers for several dialogs in advance.
std::deque<Step> gSteps;
std::vector<Shown> gShown;
// Set only while Run is between its first and last callback. It makes a nested Run fail and lets
// NavCustomControl recognise the context it is given.
Dialog* gDialog = nullptr;
std::string gDefaultFolder;
bool gPreviewShowing = true;
OSErr gFailNext = noErr;

std::string PToString(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Cuts the text at 255 bytes, the most a length byte can hold: 300 characters become 255. The
// destination needs room for the length byte as well as the text.
void SetPStr(unsigned char* dst, const std::string& s) {
  size_t n = s.size() > 255 ? 255 : s.size();
  dst[0] = static_cast<unsigned char>(n);
  memcpy(dst + 1, s.data(), n);
}

// realpath resolves links and relative parts but needs the path to exist. Otherwise the path comes
// back unchanged, so a missing file is compared by its spelling alone.
std::string Canonical(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer)) return buffer;
  return path;
}

// fnfErr is accepted because a spec may name a file that does not exist yet; callers check
// existence themselves. An empty string means that the spec has no path.
std::string PathOfSpec(const FSSpec& theSpec) {
  char buffer[1100];
  OSErr err = TLFS_PosixPathOfSpec(&theSpec, buffer, sizeof buffer);
  if (err != noErr && err != fnfErr) return std::string();
  return buffer;
}

// Copies all or nothing: the buffer must hold the text and its final zero, so "abcd" needs a size
// of 5. A smaller one gets paramErr and is left untouched.
OSErr CopyOut(const std::string& s, char* out, long size) {
  if (!out || size < 1) return paramErr;
  if (static_cast<long>(s.size()) >= size) return paramErr;
  memcpy(out, s.c_str(), s.size() + 1);
  return noErr;
}

// Dialogs are numbered from 0 in the order they were shown, unlike the popup, selection and custom
// items, which are numbered from 1. An unknown number gives null, which each reader turns into a
// neutral answer or an error.
Shown* ShownAt(long dialog) {
  if (dialog < 0 || dialog >= static_cast<long>(gShown.size())) return nullptr;
  return &gShown[static_cast<size_t>(dialog)];
}

// A one-item-per-theSpec list of 'fss ' descriptors.
OSErr MakeSpecList(const std::vector<FSSpec>& specs, AEDescList* list) {
  // An empty vector gives a valid empty list. On success the caller owns the list; if adding an
  // item fails, the half-built list is disposed of here.
  OSErr err = AECreateList(nullptr, 0, false, list);
  if (err != noErr) return err;
  long index = 1;
  for (const FSSpec& theSpec : specs) {
    err = AEPutPtr(list, index++, typeFSS, &theSpec, sizeof(FSSpec));
    if (err != noErr) {
      AEDisposeDesc(list);
      return err;
    }
  }
  return noErr;
}

// Reads the specs of an 'fss ' descriptor or of a list of them.
OSErr ReadSpecs(const AEDesc* desc, std::vector<FSSpec>* specs) {
  // An empty list is a success with no specs, so callers that need an item must test for that too.
  // After an error the vector may hold the items read so far and must not be used.
  specs->clear();
  if (!desc) return paramErr;
  if (desc->descriptorType == typeAEList) {
    long count = 0;
    OSErr err = AECountItems(desc, &count);
    if (err != noErr) return err;
    for (long i = 1; i <= count; ++i) {
      FSSpec theSpec{};
      AEKeyword keyword = 0;
      DescType type = 0;
      Size actual = 0;
      err = AEGetNthPtr(desc, i, typeFSS, &keyword, &type, &theSpec, sizeof theSpec, &actual);
      if (err != noErr) return err;
      specs->push_back(theSpec);
    }
    return noErr;
  }
  AEDesc coerced = {typeNull, nullptr};
  OSErr err = AECoerceDesc(desc, typeFSS, &coerced);
  if (err != noErr) return err;
  FSSpec theSpec{};
  err = AEGetDescData(&coerced, &theSpec, sizeof theSpec);
  // Disposed of before the error is tested, so that both outcomes release the coerced copy.
  AEDisposeDesc(&coerced);
  if (err != noErr) return err;
  specs->push_back(theSpec);
  return noErr;
}

void Send(Dialog& d, NavEventCallbackMessage selector);

// Asks the filter about one item; answers its verdict and records it.
bool Filter(Dialog& d, const std::string& path, NavFilterModes mode) {
  // Without a filter, each item that can be turned into a spec counts as listed. An item that
  // cannot is refused with no verdict recorded, so TLNav_ShownVerdict answers -1 for it unless an
  // earlier question left an answer.
  FSSpec theSpec{};
  OSErr err = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
  if (err != noErr) return false;
  bool listed = true;
  if (d.filterProc) {
    struct stat st {};
    bool isFolder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    NavFileOrFolderInfo info{};
    info.version = kNavFileOrFolderVersion;
    info.isFolder = isFolder;
    info.visible = true;
    // Finder info, the invisible flag and the size are filled in for files only; a folder is
    // reported to the filter as visible.
    if (!isFolder) {
      FInfo finfo{};
      if (FSpGetFInfo(&theSpec, &finfo) == noErr) info.fileAndFolder.fileInfo.finderInfo = finfo;
      info.visible = (finfo.fdFlags & kIsInvisible) == 0;
      info.fileAndFolder.fileInfo.dataSize = static_cast<UInt32>(st.st_size);
    }
    AEDesc item = {typeNull, nullptr};
    if (AECreateDesc(typeFSS, &theSpec, sizeof theSpec, &item) != noErr) return false;
    listed = d.filterProc(&item, &info, d.userData, mode) != 0;
    AEDisposeDesc(&item);
    ++d.shown->filterCalls;
  }
  d.shown->verdicts[Canonical(path)] = listed ? 1 : 0;
  return listed;
}

// Lists the folder shown: the filter is asked about every item in it.
void ListFolder(Dialog& d) {
  d.listed = true;
  // Cleared before the filter runs, so if the filter itself changes the location, the flag is set
  // again and the next Send lists the new folder.
  d.relist = false;
  // Recorded before opendir, so the location is known even when the folder cannot be read.
  d.shown->location = d.location;
  DIR* dir = opendir(d.location.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name.rfind("._", 0) == 0) continue;  // AppleDouble files are not items
    names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order, so the names are sorted to make the filter calls come in the same
  // order on each run. Collecting them first also means the directory is closed before client code
  // is called.
  std::sort(names.begin(), names.end());
  // The root becomes an empty base, so that an item in it is "/name" and not "//name".
  std::string base = d.location == "/" ? std::string() : d.location;
  for (const std::string& name : names) Filter(d, base + "/" + name, kNavFilteringBrowserList);
}

void Send(Dialog& d, NavEventCallbackMessage selector) {
  // Recorded before the call, so the log has the message even when there is no event procedure.
  // Only after the client returns is a changed location listed, which keeps its filter from being
  // called inside its own event procedure.
  d.shown->selectors.push_back(selector);
  if (d.eventProc) d.eventProc(selector, &d.cb, d.userData);
  if (d.listed && d.relist) ListFolder(d);
}

// Gathers the given specs first, then the paths. One path that gives no spec fails the whole step,
// and so does a step with nothing in it.
bool SpecsOfStep(const Step& step, std::vector<FSSpec>* specs) {
  *specs = step.specs;
  for (const std::string& path : step.paths) {
    FSSpec theSpec{};
    if (TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec) != noErr) return false;
    specs->push_back(theSpec);
  }
  return !specs->empty();
}

// Ends the dialog with the items chosen; false when the person could not choose them.
bool Choose(Dialog& d, const std::vector<FSSpec>& specs, NavReplyRecord* reply) {
  // Nothing is stored until all items have passed, so a choice refused here leaves the earlier
  // selection as it was. Several items need kNavAllowMultipleFiles.
  if (specs.size() > 1 && !(d.options->dialogOptionFlags & kNavAllowMultipleFiles)) return false;
  for (const FSSpec& theSpec : specs) {
    std::string path = PathOfSpec(theSpec);
    if (path.empty() || access(path.c_str(), F_OK) != 0) return false;
    // The filter is asked again even if the folder was listed, so a choice adds to filterCalls,
    // and an item outside the folder shown is judged as well.
    if (!Filter(d, path, kNavFilteringBrowserList)) return false;
  }
  d.selection = specs;
  d.shown->selection.clear();
  for (const FSSpec& theSpec : specs) d.shown->selection.push_back(Canonical(PathOfSpec(theSpec)));
  // Called once for the whole choice, not once per item. The selection is already set, so the
  // preview procedure can ask for it through NavCustomControl.
  if (d.previewProc && gPreviewShowing && (d.options->dialogOptionFlags & kNavAllowPreviews)) {
    ++d.shown->previewCalls;
    if (d.previewProc(&d.cb, d.userData)) ++d.shown->previewsShown;
  }
  if (MakeSpecList(specs, &reply->selection) != noErr) return false;
  reply->validRecord = true;
  return true;
}

// Plays one dialog from start to end within the call: the customize and start callbacks, the
// listing, the queued steps, then accept or cancel and terminate. A cancelled dialog also returns
// noErr; the client must look at reply->validRecord.
OSErr Run(long kind, AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* options,
          NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc, OSType fileType,
          OSType creator, void* userData) {
  if (!reply || !options) return paramErr;
  // Tested before the reply is cleared, so a call made from inside a callback leaves the reply it
  // passed untouched.
  if (gDialog) return kNavWrongDialogStateErr;
  memset(reply, 0, sizeof *reply);
  reply->version = kNavReplyRecordVersion;
  reply->selection.descriptorType = typeNull;
  reply->selection.dataHandle = nullptr;
  // The failure is used up once and comes before a record is added, so the failed dialog is not
  // counted and takes no step from the queue.
  if (gFailNext != noErr) {
    OSErr err = gFailNext;
    gFailNext = noErr;
    return err;
  }

  gShown.emplace_back();
  // This reference, and d.shown below, point into the vector. They hold through the callbacks
  // because a nested Run returns before it could add another record.
  Shown& shown = gShown.back();
  shown.kind = kind;
  shown.flags = options->dialogOptionFlags;
  shown.title = PToString(options->windowTitle);
  shown.message = PToString(options->message);
  shown.fileName = PToString(options->savedFileName);
  shown.fileType = fileType;
  shown.creator = creator;
  if (options->popupExtension && *options->popupExtension) {
    // The number of popup items is not stored anywhere; it follows from the size of the handle
    // divided by the size of one record.
    long count = GetHandleSize(reinterpret_cast<Handle>(options->popupExtension)) / sizeof(NavMenuItemSpec);
    for (long i = 0; i < count; ++i) shown.popup.push_back(PToString((*options->popupExtension)[i].menuItemName));
  }

  Dialog d;
  d.kind = kind;
  d.options = options;
  d.eventProc = eventProc;
  d.previewProc = previewProc;
  d.filterProc = filterProc;
  d.userData = userData;
  d.shown = &shown;
  d.cb.version = kNavCBRecVersion;
  d.cb.context = reinterpret_cast<NavContext>(&d);
  d.window = MakeWindow(kind, options);
  // The dialog still runs when no window could be made. Clicks on items are then refused, and
  // kNavCtlAddControlList returns paramErr.
  d.cb.window = d.window ? GetDialogWindow(d.window) : nullptr;
  d.cb.customRect = Rect{0, 0, 0, 0};
  d.cb.previewRect = Rect{40, 420, 240, 620};
  // Copies the length byte and the characters it counts: a name of 4 characters takes 5 bytes.
  memcpy(d.editName, options->savedFileName, options->savedFileName[0] + 1u);
  // The starting folder is the client's default location if it can be read, else the folder set by
  // the test, else the current directory.
  d.location = gDefaultFolder.empty() ? Canonical(".") : gDefaultFolder;
  std::vector<FSSpec> start;
  if (defaultLocation && ReadSpecs(defaultLocation, &start) == noErr && !start.empty()) {
    std::string path = PathOfSpec(start.front());
    if (!path.empty()) d.location = Canonical(path);
  }
  // Must be set before the first Send, because callbacks call NavCustomControl, which refuses
  // while it is null.
  gDialog = &d;

  Send(d, kNavCBCustomize);
  Send(d, kNavCBStart);
  if (gPreviewShowing && (options->dialogOptionFlags & kNavAllowPreviews)) Send(d, kNavCBAdjustPreview);
  // Listed after the customize and start callbacks, so a location the client sets in them is the
  // one shown first.
  if (kind != kTLNavPutFile) ListFolder(d);

  bool done = false, accepted = false;
  while (!done) {
    if (gSteps.empty()) break;  // nobody answers: cancelled
    // Copied and removed before it is played: the client gets a pointer to the event inside this
    // copy, and steps that a callback adds to the queue do not disturb it.
    Step step = gSteps.front();
    gSteps.pop_front();
    switch (step.kind) {
      case StepKind::kCancel:
        done = true;
        break;
      case StepKind::kEvent: {
        if (step.item != 0) {
          ControlRef control = nullptr;
          if (!d.window || step.item > CountDITL(d.window)) {
            ++shown.refused;  // no such item to click
            // Leaves the switch, not the loop: a refused step keeps the dialog open and the next
            // step is tried.
            break;
          }
          // The value changes before the event is sent, so the client's event procedure reads the
          // control as the click left it.
          if (step.setValue && GetDialogItemAsControl(d.window, step.item, &control) == noErr)
            SetControl32BitValue(control, step.value);
          Rect box{};
          DialogItemType type = 0;
          Handle h = nullptr;
          GetDialogItem(d.window, step.item, &type, &h, &box);
          // The click lands in the middle of the item, vertical coordinate first. For the Cancel
          // button, 360 to 380 down and 450 to 530 across, that is 370, 490.
          step.event.where = Point{static_cast<short>((box.top + box.bottom) / 2),
                                   static_cast<short>((box.left + box.right) / 2)};
        }
        d.cb.eventData.eventDataParms.event = &step.event;
        d.cb.eventData.itemHit = step.item;
        Send(d, kNavCBEvent);
        // Cleared so that later callbacks do not see an old hit.
        d.cb.eventData.itemHit = 0;
        break;
      }
      case StepKind::kShowFolder:
        // The location changes before the callback, so a client that asks for it there gets the
        // new folder.
        d.location = Canonical(step.paths.front());
        Send(d, kNavCBNewLocation);
        if (kind != kTLNavPutFile) ListFolder(d);
        break;
      case StepKind::kPopup: {
        NavMenuItemSpecHandle popup = options->popupExtension;
        long count = popup && *popup ? GetHandleSize(reinterpret_cast<Handle>(popup)) / sizeof(NavMenuItemSpec) : 0;
        if (step.index < 1 || step.index > count) {
          ++shown.refused;
          break;
        }
        // A copy, so that the pointer the client receives does not depend on the handle staying in
        // place. The pointer is cleared below before the copy goes out of scope.
        NavMenuItemSpec item = (*popup)[step.index - 1];
        d.cb.eventData.eventDataParms.param = &item;
        Send(d, kNavCBPopupMenuSelect);
        d.cb.eventData.eventDataParms.param = nullptr;
        // The client's filter may answer differently after a popup choice, so the items are asked
        // about again.
        if (kind != kTLNavPutFile) ListFolder(d);
        break;
      }
      case StepKind::kChoose:
      case StepKind::kAccept: {
        std::vector<FSSpec> specs;
        bool ok = kind != kTLNavPutFile;
        if (ok) {
          // Accepts what is selected now, such as items the client set with kNavCtlSetSelection.
          // They go through the same checks in Choose as a named choice, and an empty selection is
          // refused.
          if (step.kind == StepKind::kAccept) specs = d.selection;
          else ok = SpecsOfStep(step, &specs);
        }
        if (ok && !specs.empty() && Choose(d, specs, reply)) {
          done = accepted = true;
        } else {
          ++shown.refused;
        }
        break;
      }
      case StepKind::kSaveAs: {
        if (kind != kTLNavPutFile) {
          ++shown.refused;
          break;
        }
        std::string folder = Canonical(step.paths.front());
        std::string path = (folder == "/" ? std::string() : folder) + "/" + step.name;
        FSSpec theSpec{};
        OSErr err = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
        struct stat st {};
        // fnfErr means that the name is free, noErr that something is already there; other errors
        // are bad names. An existing file passes only with step.replacing, while a free name
        // passes either way and reports replacing as false.
        bool exists = err == noErr;
        if ((err != noErr && err != fnfErr) || (exists && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ||
            (exists && !step.replacing)) {
          ++shown.refused;  // a bad name, a folder, or the person declined to replace the file
          break;
        }
        shown.location = folder;
        // A new file does not exist yet, so Canonical returns this path as it is; its folder part
        // was already resolved above.
        shown.selection.assign(1, Canonical(path));
        // Puts the final name in the edit field, so a client that asks for it in the accept or
        // terminate callback gets the name saved.
        SetPStr(d.editName, step.name);
        if (MakeSpecList({theSpec}, &reply->selection) != noErr) {
          ++shown.refused;
          break;
        }
        reply->validRecord = true;
        reply->replacing = exists;
        done = accepted = true;
        break;
      }
    }
  }

  // Both closing callbacks come while the window and gDialog still exist, so the client can read
  // its controls and use NavCustomControl one last time.
  Send(d, accepted ? kNavCBAccept : kNavCBCancel);
  Send(d, kNavCBTerminate);
  shown.end = accepted ? kTLNavEndAccepted : kTLNavEndCancelled;
  shown.customItems.clear();
  if (d.window) {
    // Item numbers start at 1 and the first 2 are the dialog's own, so the client's start at 3.
    // They are copied now because DisposeDialog takes them away.
    for (DialogItemIndex i = kOwnItems + 1; i <= CountDITL(d.window); ++i) {
      DialogItemType type = 0;
      Handle h = nullptr;
      Rect box{};
      GetDialogItem(d.window, i, &type, &h, &box);
      Shown::Item item;
      ControlRef control = nullptr;
      Str255 text = {0};
      if (GetDialogItemAsControl(d.window, i, &control) == noErr) {
        item.isControl = true;
        item.value = GetControl32BitValue(control);
        item.hilite = GetControlHilite(control);
        if (MenuRef menu = GetControlPopupMenuHandle(control)) {
          for (MenuItemIndex m = 1; m <= CountMenuItems(menu); ++m) {
            GetMenuItemText(menu, m, text);
            item.menu.push_back(PToString(text));
          }
        }
        // Must follow the menu loop, which uses the same buffer; the title would otherwise be
        // overwritten by a menu item's text.
        GetControlTitle(control, text);
      } else if (h) {
        GetDialogItemText(h, text);
      }
      item.text = PToString(text);
      shown.customItems.push_back(item);
    }
    DisposeDialog(d.window);
  }
  // From here on the old context no longer matches, so NavCustomControl answers paramErr to a
  // client that kept it.
  gDialog = nullptr;
  return noErr;
}

void QueueChoose(Step step) {
  step.kind = StepKind::kChoose;
  gSteps.push_back(std::move(step));
}

}  // namespace

extern "C" {

TL_API UInt32 NavLibraryVersion(void) { return 0x03008000; }
TL_API Boolean NavServicesAvailable(void) { return true; }

TL_API OSErr NavGetDefaultDialogOptions(NavDialogOptions* dialogOptions) {
  if (!dialogOptions) return paramErr;
  memset(dialogOptions, 0, sizeof *dialogOptions);
  dialogOptions->version = kNavDialogOptionsVersion;
  dialogOptions->dialogOptionFlags = kNavDefaultNavDlogOptions;
  dialogOptions->location = Point{-1, -1};
  return noErr;
}

// The universal procedure pointers here are the plain function pointers, so there is nothing to
// allocate and the dispose functions are empty.
TL_API NavEventUPP NewNavEventUPP(NavEventProcPtr userRoutine) { return userRoutine; }
TL_API NavPreviewUPP NewNavPreviewUPP(NavPreviewProcPtr userRoutine) { return userRoutine; }
TL_API NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr userRoutine) { return userRoutine; }
TL_API void DisposeNavEventUPP(NavEventUPP) {}
TL_API void DisposeNavPreviewUPP(NavPreviewUPP) {}
TL_API void DisposeNavObjectFilterUPP(NavObjectFilterUPP) {}

// The type list is not used: only the client's filter decides which items are listed.
TL_API OSErr NavGetFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                        NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                        NavTypeListHandle, void* callBackUD) {
  return Run(kTLNavGetFile, defaultLocation, reply, dialogOptions, eventProc, previewProc, filterProc, 0, 0,
             callBackUD);
}

TL_API OSErr NavChooseFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                           NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                           NavTypeListHandle, void* callBackUD) {
  if (!dialogOptions) return paramErr;
  // Works on a copy so that the caller's own flags stay as they were; with multiple files off,
  // Choose refuses more than one item. The null test has to come first because the copy reads the
  // record.
  NavDialogOptions one = *dialogOptions;
  one.dialogOptionFlags &= ~static_cast<NavDialogOptionFlags>(kNavAllowMultipleFiles);
  return Run(kTLNavChooseFile, defaultLocation, reply, &one, eventProc, previewProc, filterProc, 0, 0,
             callBackUD);
}

TL_API OSErr NavPutFile(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                        NavEventUPP eventProc, OSType fileType, OSType fileCreator, void* callBackUD) {
  return Run(kTLNavPutFile, defaultLocation, reply, dialogOptions, eventProc, nullptr, nullptr, fileType,
             fileCreator, callBackUD);
}

TL_API OSErr NavDisposeReply(NavReplyRecord* reply) {
  if (!reply) return paramErr;
  OSErr err = noErr;
  // The handle is cleared afterwards, so disposing of the same reply again finds nothing to
  // release and returns noErr.
  if (reply->selection.dataHandle) err = AEDisposeDesc(&reply->selection);
  reply->selection.descriptorType = typeNull;
  reply->selection.dataHandle = nullptr;
  reply->validRecord = false;
  return err;
}

TL_API OSErr NavCustomControl(NavContext context, NavCustomControlMessage selector, void* parms) {
  // The context is only compared, not read, before it is known to be the running dialog.
  if (!gDialog || reinterpret_cast<Dialog*>(context) != gDialog) return paramErr;
  Dialog& d = *gDialog;
  switch (selector) {
    case kNavCtlSetLocation: {
      std::vector<FSSpec> specs;
      OSErr err = ReadSpecs(static_cast<const AEDesc*>(parms), &specs);
      if (err != noErr) return err;
      if (specs.empty()) return paramErr;
      std::string path = PathOfSpec(specs.front());
      struct stat st {};
      if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dirNFErr;
      d.location = Canonical(path);
      // Only marks the change. Send does the listing once the client's callback has returned.
      d.relist = true;
      return noErr;
    }
    case kNavCtlGetLocation: {
      if (!parms) return paramErr;
      FSSpec theSpec{};
      OSErr err = TLFS_MakeFSSpecFromPath(d.location.c_str(), &theSpec);
      if (err != noErr) return err;
      return AECreateDesc(typeFSS, &theSpec, sizeof theSpec, static_cast<AEDesc*>(parms));
    }
    case kNavCtlGetSelection:
      if (!parms) return paramErr;
      return MakeSpecList(d.selection, static_cast<AEDescList*>(parms));
    case kNavCtlSetSelection: {
      std::vector<FSSpec> specs;
      OSErr err = ReadSpecs(static_cast<const AEDesc*>(parms), &specs);
      if (err != noErr) return err;
      // Taken without asking the filter or checking that the items exist; that happens when an
      // accept step is played. An empty list clears the selection.
      d.selection = specs;
      d.shown->selection.clear();
      for (const FSSpec& theSpec : specs) d.shown->selection.push_back(Canonical(PathOfSpec(theSpec)));
      return noErr;
    }
    case kNavCtlIsPreviewShowing:
      if (!parms) return paramErr;
      *static_cast<Boolean*>(parms) = gPreviewShowing && (d.options->dialogOptionFlags & kNavAllowPreviews);
      return noErr;
    case kNavCtlGetEditFileName:
      if (!parms || d.kind != kTLNavPutFile) return paramErr;
      // The caller's buffer must have room for a full Str255, since the name may have up to 255
      // characters.
      memcpy(parms, d.editName, d.editName[0] + 1u);
      return noErr;
    case kNavCtlSetEditFileName:
      if (!parms || d.kind != kTLNavPutFile) return paramErr;
      memcpy(d.editName, parms, static_cast<const unsigned char*>(parms)[0] + 1u);
      d.shown->fileName = PToString(d.editName);
      return noErr;
    case kNavCtlAddControlList:
      if (!parms || !d.window) return paramErr;
      AppendDITL(d.window, static_cast<Handle>(parms), overlayDITL);
      return noErr;
    case kNavCtlGetFirstControlID:
      // Gives 2, the number of the dialog's own items, so the client adds its own position to it:
      // its first item is 2 + 1 = 3.
      if (!parms) return paramErr;
      *static_cast<SInt16*>(parms) = kOwnItems;
      return noErr;
    case kNavCtlSelectEditFileName:
      // There is no field to highlight, so this only tells whether the dialog has a file name at
      // all.
      return d.kind == kTLNavPutFile ? OSErr(noErr) : OSErr(paramErr);
    default:
      return kNavInvalidCustomControlMessageErr;
  }
}

// ---- test controls ----

TL_API void TLNav_Reset(void) {
  // Leftover steps and old records both go, so the next dialog is number 0 again and plays only
  // what is queued from now on.
  gSteps.clear();
  gShown.clear();
  gDefaultFolder.clear();
  gPreviewShowing = true;
  gFailNext = noErr;
}

TL_API void TLNav_QueueChoosePath(const char* posixPath) {
  Step step;
  // A null path still queues a step; with nothing in it, it is refused when played.
  if (posixPath) step.paths.push_back(posixPath);
  QueueChoose(std::move(step));
}

TL_API void TLNav_QueueChooseSpec(const FSSpec* theSpec) {
  Step step;
  if (theSpec) step.specs.push_back(*theSpec);
  QueueChoose(std::move(step));
}

TL_API void TLNav_QueueAlsoChoosePath(const char* posixPath) {
  if (!posixPath) return;
  // Adds to the last step only if that is a choice still waiting. Otherwise it starts a new
  // choice, so it also works as the first call.
  if (gSteps.empty() || gSteps.back().kind != StepKind::kChoose) {
    TLNav_QueueChoosePath(posixPath);
    return;
  }
  gSteps.back().paths.push_back(posixPath);
}

TL_API void TLNav_QueueAccept(void) {
  Step step;
  step.kind = StepKind::kAccept;
  gSteps.push_back(step);
}

TL_API void TLNav_QueuePopupItem(long index) {
  Step step;
  step.kind = StepKind::kPopup;
  step.index = index;
  gSteps.push_back(step);
}

TL_API void TLNav_QueueShowFolder(const char* posixPath) {
  Step step;
  step.kind = StepKind::kShowFolder;
  // Run reads paths.front() without a test, so a folder step must hold one path; null stands for
  // the root here and for the current directory in TLNav_QueueSaveAs.
  step.paths.push_back(posixPath ? posixPath : "/");
  gSteps.push_back(step);
}

TL_API void TLNav_QueueSaveAs(const char* folderPosixPath, const char* name, Boolean replacing) {
  Step step;
  step.kind = StepKind::kSaveAs;
  step.paths.push_back(folderPosixPath ? folderPosixPath : ".");
  step.name = name ? name : "";
  step.replacing = replacing;
  gSteps.push_back(step);
}

TL_API void TLNav_QueueEvent(const EventRecord* event) {
  if (!event) return;
  Step step;
  step.kind = StepKind::kEvent;
  step.event = *event;
  gSteps.push_back(step);
}

TL_API void TLNav_QueueCancel(void) { gSteps.push_back(Step{}); }

// Item numbers count the dialog's own buttons, so 3 is the client's first item. With
// kTLNavKeepValue the control keeps the value it has and only the event is sent.
TL_API void TLNav_QueueClickItem(DialogItemIndex item, SInt32 value) {
  Step step;
  step.kind = StepKind::kEvent;
  step.event.what = mouseDown;
  step.item = item;
  step.setValue = value != kTLNavKeepValue;
  step.value = value;
  gSteps.push_back(step);
}

TL_API long TLNav_ShownPreviewsShown(long dialog) {
  Shown* shown = ShownAt(dialog);
  return shown ? shown->previewsShown : 0;
}

TL_API long TLNav_ShownCustomItemCount(long dialog) {
  Shown* shown = ShownAt(dialog);
  return shown ? static_cast<long>(shown->customItems.size()) : 0;
}

TL_API OSErr TLNav_ShownCustomItem(long dialog, long index, TLNavShownItem* item) {
  Shown* shown = ShownAt(dialog);
  if (!shown || !item || index < 1 || index > static_cast<long>(shown->customItems.size())) return paramErr;
  const Shown::Item& it = shown->customItems[static_cast<size_t>(index - 1)];
  memset(item, 0, sizeof *item);
  item->isControl = it.isControl;
  item->value = it.value;
  item->hilite = it.hilite;
  item->menuCount = static_cast<long>(it.menu.size());
  SetPStr(item->text, it.text);
  return noErr;
}

TL_API OSErr TLNav_ShownCustomMenuItem(long dialog, long index, long menuItem, char* out, long size) {
  Shown* shown = ShownAt(dialog);
  if (!shown || index < 1 || index > static_cast<long>(shown->customItems.size())) return paramErr;
  const Shown::Item& it = shown->customItems[static_cast<size_t>(index - 1)];
  if (menuItem < 1 || menuItem > static_cast<long>(it.menu.size())) return paramErr;
  return CopyOut(it.menu[static_cast<size_t>(menuItem - 1)], out, size);
}
TL_API void TLNav_QueueCommandPeriod(void) { gSteps.push_back(Step{}); }
TL_API long TLNav_PendingSteps(void) { return static_cast<long>(gSteps.size()); }

TL_API void TLNav_SetDefaultFolder(const char* posixPath) {
  // Resolved now, so an existing relative folder does not move if the current directory changes
  // before the dialog opens.
  gDefaultFolder = posixPath ? Canonical(posixPath) : std::string();
}
TL_API void TLNav_SetPreviewShowing(Boolean showing) { gPreviewShowing = showing; }
TL_API void TLNav_FailNextDialog(OSErr err) { gFailNext = err; }

TL_API long TLNav_DialogCount(void) { return static_cast<long>(gShown.size()); }
TL_API long TLNav_ShownKind(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? s->kind : 0;
}
TL_API NavDialogOptionFlags TLNav_ShownOptionFlags(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? s->flags : 0;
}
TL_API OSErr TLNav_ShownTitle(long dialog, char* out, long size) {
  Shown* s = ShownAt(dialog);
  return s ? CopyOut(s->title, out, size) : OSErr(paramErr);
}
TL_API OSErr TLNav_ShownMessage(long dialog, char* out, long size) {
  Shown* s = ShownAt(dialog);
  return s ? CopyOut(s->message, out, size) : OSErr(paramErr);
}
TL_API OSErr TLNav_ShownFileName(long dialog, char* out, long size) {
  Shown* s = ShownAt(dialog);
  return s ? CopyOut(s->fileName, out, size) : OSErr(paramErr);
}
TL_API OSErr TLNav_ShownLocation(long dialog, char* out, long size) {
  Shown* s = ShownAt(dialog);
  return s ? CopyOut(s->location, out, size) : OSErr(paramErr);
}
TL_API OSType TLNav_ShownFileType(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? s->fileType : 0;
}
TL_API OSType TLNav_ShownFileCreator(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? s->creator : 0;
}
TL_API long TLNav_ShownPopupCount(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? static_cast<long>(s->popup.size()) : 0;
}
TL_API OSErr TLNav_ShownPopupItem(long dialog, long index, char* out, long size) {
  Shown* s = ShownAt(dialog);
  if (!s || index < 1 || index > static_cast<long>(s->popup.size())) return paramErr;
  return CopyOut(s->popup[static_cast<size_t>(index - 1)], out, size);
}
// Answers 1 for listed, 0 for hidden and -1 when no verdict was recorded. The path is made
// canonical as in Filter, so another spelling of an existing path finds the same entry.
TL_API long TLNav_ShownVerdict(long dialog, const char* posixPath) {
  Shown* s = ShownAt(dialog);
  if (!s || !posixPath) return -1;
  auto it = s->verdicts.find(Canonical(posixPath));
  return it == s->verdicts.end() ? -1 : it->second;
}
TL_API long TLNav_ShownFilterCalls(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? s->filterCalls : 0;
}
TL_API long TLNav_ShownPreviewCalls(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? s->previewCalls : 0;
}
TL_API long TLNav_ShownRefusedChoices(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? s->refused : 0;
}
TL_API long TLNav_ShownEnd(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? s->end : long(kTLNavEndCancelled);
}
TL_API long TLNav_ShownSelectorCount(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? static_cast<long>(s->selectors.size()) : 0;
}
TL_API NavEventCallbackMessage TLNav_ShownSelector(long dialog, long index) {
  Shown* s = ShownAt(dialog);
  // Callbacks are numbered from 0 here, while selection, popup and custom items are numbered from
  // 1.
  if (!s || index < 0 || index >= static_cast<long>(s->selectors.size())) return -1;
  return s->selectors[static_cast<size_t>(index)];
}
TL_API long TLNav_ShownSelectionCount(long dialog) {
  Shown* s = ShownAt(dialog);
  return s ? static_cast<long>(s->selection.size()) : 0;
}
TL_API OSErr TLNav_ShownSelectionItem(long dialog, long index, char* out, long size) {
  Shown* s = ShownAt(dialog);
  if (!s || index < 1 || index > static_cast<long>(s->selection.size())) return paramErr;
  return CopyOut(s->selection[static_cast<size_t>(index - 1)], out, size);
}

}  // extern "C"
