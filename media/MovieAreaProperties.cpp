// A movie area's options as the form keeps them: the `TLDI` atom container, its defaults, its
// reader and its writer.
#include <stdio.h>
#include <string.h>

#include "MovieArea.h"
#include "QTAtomUtils.h"
#include "FourD.h"
#include "FourDDialog.h"
#include "SXDialog.h"

namespace {

// One table of these drives both directions: PackPropertiesIntoContainer reads the field through
// the member pointer and UnpackPropertiesFromContainer writes it. A long property added to the
// table is therefore saved and loaded without further code.
struct CLongAtom {
  OSType type;
  long TavlinProps::*field;
};

// The single long atoms, in the order the writer inserts them.
const CLongAtom kLongAtoms[] = {
    {'PLAC', &TavlinProps::placement}, {'CVIS', &TavlinProps::controllerVisible},
    {'BADG', &TavlinProps::badge},     {'LOOP', &TavlinProps::looping},
    {'PALL', &TavlinProps::playAllFrames}, {'PSEL', &TavlinProps::playSelection},
    {'KEYS', &TavlinProps::keys},      {'EDIT', &TavlinProps::editing},
    {'DRAG', &TavlinProps::drag},
};

constexpr char kParent[] = "/TLDI:1/";
constexpr char kPropsForm[] = "TL_Area_Props";
constexpr short kPropsStyles = 27000;

// Splits the four-character type from its high byte down, so 'PLAC' gives "/TLDI:1/PLAC:1". That
// is 14 characters and a terminator, well within the 40-byte buffers the callers pass.
void AtomPath(char* out, size_t size, OSType type) {
  snprintf(out, size, "/TLDI:1/%c%c%c%c:1", char(type >> 24), char(type >> 16), char(type >> 8), char(type));
}

}  // namespace

void CTavlinArea::SetDefaultProperties(TavlinProps* props) {
  memset(props, 0, sizeof *props);
  props->controllerVisible = 1;
  // `parts` is indexed by position in kAreaParts, not by part id. The ids 1 and 4 start at 0 and
  // the other positions at -1.
  for (int i = 0; i < 10; ++i) props->parts[i] = (kAreaParts[i] == 1 || kAreaParts[i] == 4) ? 0 : -1;
}

void CTavlinArea::SetStandaloneWindowProperties(TavlinProps* props) { SetDefaultProperties(props); }

// Works on an empty container as well as a filled one, since each atom is first inserted and then
// set. A failed set does not stop the loop: the remaining atoms are still written and the first
// error is returned.
long CTavlinArea::PackPropertiesIntoContainer(const TavlinProps* props, QTAtomContainer container) {
  if (!props || !container) return paramErr;
  // An atom that exists already keeps its place: the insertion fails and the value is set.
  QTAtomUtils::Insert(container, "/", 'TLDI', 1, 1, nullptr, 0);
  char path[40];
  long err = noErr;
  // The result of the insertion is dropped because it fails for an atom already there; only the
  // result of setting the value counts as an error.
  auto put = [&](OSType type, QTAtomID id, long value) {
    QTAtomUtils::InsertLong(container, kParent, type, id, 1, value);
    // The ten part atoms share one type and differ by id, so their path selects by id with `?`.
    // The other atoms have a single instance and are addressed by index 1.
    if (type == 'PART')
      snprintf(path, sizeof path, "/TLDI:1/PART?%ld/", (long)id);
    else
      AtomPath(path, sizeof path, type);
    const long e = QTAtomUtils::SetLong(container, path, value);
    if (err == noErr) err = e;
  };
  for (const CLongAtom& a : kLongAtoms) put(a.type, 1, props->*a.field);
  for (int i = 0; i < 10; ++i) put('PART', (QTAtomID)kAreaParts[i], props->parts[i]);
  put('EVTS', 1, props->eventMask);
  Str31 name;
  // Byte 0 of a Pascal string is its length. Limiting it to 31 keeps the copy inside the Str31: a
  // stored length of 40 copies 31 characters.
  const unsigned char n = props->eventMethod[0] > 31 ? 31 : props->eventMethod[0];
  name[0] = n;
  memcpy(name + 1, props->eventMethod + 1, n);
  QTAtomUtils::InsertString(container, kParent, 'EVME', 1, 1, name);
  const long e = QTAtomUtils::SetString(container, "/TLDI:1/EVME:1", name);
  // A failure among the long atoms takes precedence over one from the method name.
  return err != noErr ? err : e;
}

// Starts from the defaults and overwrites just what the container can supply, so a container
// lacking some atoms still gives a complete set of properties. A null container gives the defaults
// alone.
void CTavlinArea::UnpackPropertiesFromContainer(QTAtomContainer container, TavlinProps* props) {
  TavlinProps defaults;
  SetDefaultProperties(&defaults);
  *props = defaults;
  if (!container) return;
  char path[40];
  for (const CLongAtom& a : kLongAtoms) {
    AtomPath(path, sizeof path, a.type);
    long value = 0;
    // The value goes through a local so that a failed read leaves the default in place, for
    // instance -1 for a part, instead of 0.
    if (QTAtomUtils::GetLong(container, path, &value) == noErr) props->*a.field = value;
  }
  for (int i = 0; i < 10; ++i) {
    snprintf(path, sizeof path, "/TLDI:1/PART?%ld/", kAreaParts[i]);
    long value = 0;
    if (QTAtomUtils::GetLong(container, path, &value) == noErr) props->parts[i] = value;
  }
  long mask = 0;
  if (QTAtomUtils::GetLong(container, "/TLDI:1/EVTS:1", &mask) == noErr) props->eventMask = mask;
  // The name field holds 31 characters: a longer name from the form is cut.
  Str255 name;
  if (QTAtomUtils::GetString(container, "/TLDI:1/EVME:1", name) != noErr) name[0] = 0;
  const unsigned char n = name[0] > 31 ? 31 : name[0];
  props->eventMethod[0] = n;
  memcpy(props->eventMethod + 1, name + 1, n);
}

// On success the caller receives a container it must dispose of. The output stays null until
// packing has succeeded, and a partly filled container is disposed of here.
long CTavlinArea::GetDefaultPropertiesContainer(QTAtomContainer* container) {
  *container = nullptr;
  QTAtomContainer made = nullptr;
  long err = QTNewAtomContainer(&made);
  if (err != noErr) return err;
  TavlinProps props;
  SetDefaultProperties(&props);
  err = PackPropertiesIntoContainer(&props, made);
  if (err != noErr) {
    QTDisposeAtomContainer(made);
    return err;
  }
  *container = made;
  return noErr;
}

namespace {

enum {
  kTitleList = 24101,
  kTitleItem = 1,
  kTabTexts = 11570,
  kPlacementTexts = 11571,
  kPlacementValues = 11572,
  kPartTexts = 11573,
  kPartValues = 11574,
  kCustomTexts = 11575,
  kCustomValues = 11576,
  kEventNames = 11577,
  kEventCodes = 11578,
};

// A popup of the dialog: its texts array, its values array and the property it edits.
struct CPopup {
  // This name serves twice on the form: as an array it holds the item texts, and as a long
  // variable it holds the number of the selected item.
  const char* texts;
  const char* values;
  int part;  // index in TavlinProps::parts; -1 for the placement
  short textList, valueList;
};

// The popups cover parts[1] to parts[9]. parts[0] is absent because the frame check box edits it.
const CPopup kPopups[] = {
    {"__tl_prop_placement_p", "__tl_prop_placement_vals", -1, kPlacementTexts, kPlacementValues},
    {"__tl_prop_step_p", "__tl_prop_step_val", 1, kPartTexts, kPartValues},
    {"__tl_prop_speaker_p", "__tl_prop_speaker_val", 2, kPartTexts, kPartValues},
    {"__tl_prop_custom_p", "__tl_prop_custom_val", 3, kCustomTexts, kCustomValues},
    {"__tl_prop_back_p", "__tl_prop_back_val", 4, kPartTexts, kPartValues},
    {"__tl_prop_zoom_p", "__tl_prop_zoom_val", 5, kPartTexts, kPartValues},
    {"__tl_prop_hotspot_p", "__tl_prop_hotspot_val", 6, kPartTexts, kPartValues},
    {"__tl_prop_move_p", "__tl_prop_move_val", 7, kPartTexts, kPartValues},
    {"__tl_prop_help_p", "__tl_prop_help_val", 8, kPartTexts, kPartValues},
    {"__tl_prop_hotnames_p", "__tl_prop_hotnames_val", 9, kPartTexts, kPartValues},
};

struct CCheckBox {
  const char* name;
  long TavlinProps::*field;
};

// Plain on/off properties only. `looping` has three states spread over two check boxes, so
// PostLoadData and UnloadData treat it separately.
const CCheckBox kCheckBoxes[] = {
    {"__tl_prop_controller_c", &TavlinProps::controllerVisible}, {"__tl_prop_badge_c", &TavlinProps::badge},
    {"__tl_prop_all_frames_c", &TavlinProps::playAllFrames},     {"__tl_prop_selection_c", &TavlinProps::playSelection},
    {"__tl_prop_keys_c", &TavlinProps::keys},                    {"__tl_prop_drag_c", &TavlinProps::drag},
    {"__tl_prop_edit_c", &TavlinProps::editing},
};

constexpr char kEventValues[] = "__tl_prop_evt_vals";
constexpr char kEventChecks[] = "__tl_prop_evt_check";
constexpr char kEventNamesVar[] = "__tl_prop_evt_names";
constexpr char kEventIds[] = "__tl_prop_evt_ids";

// The range test comes first because shifting by a negative or too large count is undefined. The
// unsigned cast keeps the sign bit from spreading: mask 5 has bits 0 and 2, so id 2 gives true and
// id 1 false.
bool EventBit(long mask, long id) { return id >= 0 && id < 32 && (((unsigned long)mask >> id) & 1); }

}  // namespace

// The dialog on the form "TL_Area_Props": a popup's selected item is the element of its texts
// array whose value equals the property (the array's current element).
class STavlinPropsDialog : public SXDialog {
 public:
  // The parameters are borrowed, not copied, and UnloadData writes the edits back through this
  // pointer. They must outlive the dialog, which is why DoPropertiesDialog declares them first.
  explicit STavlinPropsDialog(TavlinPropsDlogParams* params) : SXDialog(kPropsForm, kPropsStyles), fParams(params) {}

  void HandleItemHit(char* object, bool* done, bool* cancelled) override;
  void PostLoadData() override;
  void UnloadData() override;
  // Selects the first element of `texts` whose value in `values` equals `value`; item 1 when
  // none does, 0 for an empty popup.
  void SetArrayIndexByLookup(const char* texts, const char* values, long value);

 private:
  TavlinPropsDlogParams* fParams;
};

// Array elements count from 1, which leaves 0 free to mean "not found". With values 3, 5, 7,
// looking up 5 selects item 2, while 9 falls back to item 1; UnloadData would then store 3.
void STavlinPropsDialog::SetArrayIndexByLookup(const char* texts, const char* values, long value) {
  const long size = fDialog->GetArraySize(texts);
  long found = 0;
  const long count = fDialog->GetArraySize(values);
  for (long i = 1; i <= count && !found; ++i) {
    long v = 0;
    if (fDialog->GetArrayElement(values, i, &v) == noErr && v == value) found = i;
  }
  fDialog->SetLongVar(texts, found >= 1 ? found : size > 0 ? 1 : 0);
}

// Fills the form from the parameters; UnloadData is its counterpart, so a property added to one
// needs the other. The variable changes are bracketed by BeginUpdateVars and EndUpdateVars, which
// have to stay paired.
void STavlinPropsDialog::PostLoadData() {
  if (!fDialog) return;
  const TavlinProps& p = fParams->props;
  fDialog->BeginUpdateVars();
  fDialog->LoadTextArrayFromResource("__tl_prop_tab", kTabTexts);
  fDialog->SetLongVar("__tl_prop_tab", 1);
  fDialog->GotoPage(1);
  fDialog->SetStringVar("__tl_prop_var_s", fParams->areaName);
  for (const CPopup& popup : kPopups) {
    fDialog->LoadTextArrayFromResource(popup.texts, popup.textList);
    fDialog->LoadLongArrayFromResource(popup.values, popup.valueList);
    // Both arrays must be loaded by now, since the lookup searches the values and takes the size
    // of the texts.
    SetArrayIndexByLookup(popup.texts, popup.values, popup.part < 0 ? p.placement : p.parts[popup.part]);
  }
  fDialog->SetLongVar("__tl_prop_frame_c", p.parts[0] == 1);
  // Looping 0, 1 and 2 become two boxes: 1 checks loop alone, 2 checks loop and palindrome.
  fDialog->SetLongVar("__tl_prop_loop_c", p.looping != 0);
  fDialog->SetLongVar("__tl_prop_palin_c", p.looping == 2);
  for (const CCheckBox& box : kCheckBoxes) fDialog->SetLongVar(box.name, p.*box.field == 1);
  fDialog->SetTextVar("__tl_prop_handler", p.eventMethod);
  fDialog->LoadTextArrayFromResource(kEventNamesVar, kEventNames);
  fDialog->LoadLongArrayFromResource(kEventIds, kEventCodes);
  fDialog->NewArrayLong(kEventValues);
  fDialog->NewArrayText(kEventChecks);
  // The event arrays run in parallel: row i of the ids, names, values and checks describes the
  // same event.
  const long rows = fDialog->GetArraySize(kEventIds);
  for (long i = 1; i <= rows; ++i) {
    // A code that cannot be read stays -1, for which EventBit answers false.
    long id = -1;
    fDialog->GetArrayElement(kEventIds, i, &id);
    const bool on = EventBit(p.eventMask, id);
    fDialog->SetArrayElement(kEventValues, i, (long)on);
    fDialog->SetArrayElement(kEventChecks, i, on ? "+" : "");
  }
  // Row 0 means no selection. HandleItemHit takes the current row of these two arrays as the row
  // that was clicked.
  fDialog->SetLongVar(kEventChecks, 0);
  fDialog->SetLongVar(kEventNamesVar, 0);
  fDialog->EndUpdateVars();
}

// Neither flag is touched here, so this handler itself never ends or cancels the dialog.
void STavlinPropsDialog::HandleItemHit(char* object, bool*, bool*) {
  if (!object || !fDialog) return;
  if (strcmp(object, "__tl_prop_ok") == 0 || strcmp(object, "__tl_prop_enter") == 0) {
    Str255 name;
    fDialog->GetStringVar("__tl_prop_handler", name);
    // An unknown method only brings a warning and the name is kept. An empty name means no handler
    // and is not looked up. The longest name, 255 characters, still fits `text` with its
    // terminator.
    if (name[0] > 0 && FourD::GetMethodID(name) == 0) {
      char text[256];
      memcpy(text, name + 1, name[0]);
      text[name[0]] = 0;
      FourD::AlertV6("Warning: Event handler method \"%s\" does not exist.", text);
    }
    return;
  }
  if (strcmp(object, kEventChecks) == 0 || strcmp(object, kEventNamesVar) == 0) {
    const long row = fDialog->GetLongVar(object);
    // Ignores a hit that leaves no valid row selected, including the 0 set after each toggle.
    if (row < 1 || row > fDialog->GetArraySize(kEventValues)) return;
    fDialog->BeginUpdateVars();
    long on = 0;
    fDialog->GetArrayElement(kEventValues, row, &on);
    on = on ? 0 : 1;
    // The long array holds the state UnloadData reads; the "+" column merely displays it, so the
    // two must change together.
    fDialog->SetArrayElement(kEventValues, row, on);
    fDialog->SetArrayElement(kEventChecks, row, on ? "+" : "");
    fDialog->SetLongVar(kEventChecks, 0);
    fDialog->SetLongVar(kEventNamesVar, 0);
    fDialog->EndUpdateVars();
  }
}

void STavlinPropsDialog::UnloadData() {
  if (!fDialog) return;
  TavlinProps& p = fParams->props;
  for (const CPopup& popup : kPopups) {
    long value = 0;
    const long item = fDialog->GetLongVar(popup.texts);
    // An empty popup has item 0. It, or a value that cannot be read, leaves the property as it was
    // before the dialog.
    if (item >= 1 && fDialog->GetArrayElement(popup.values, item, &value) == noErr) {
      if (popup.part < 0)
        p.placement = value;
      else
        p.parts[popup.part] = value;
    }
  }
  p.parts[0] = fDialog->GetLongVar("__tl_prop_frame_c") == 1;
  const bool loop = fDialog->GetLongVar("__tl_prop_loop_c") == 1;
  const bool palindrome = fDialog->GetLongVar("__tl_prop_palin_c") == 1;
  // Palindrome counts only together with loop: both boxes give 2, loop alone 1, and palindrome
  // alone 0.
  p.looping = loop && palindrome ? 2 : loop ? 1 : 0;
  for (const CCheckBox& box : kCheckBoxes) p.*box.field = fDialog->GetLongVar(box.name) == 1;
  Str255 name;
  fDialog->GetStringVar("__tl_prop_handler", name);
  const unsigned char n = name[0] > 31 ? 31 : name[0];  // the field holds 31 characters
  p.eventMethod[0] = n;
  memcpy(p.eventMethod + 1, name + 1, n);
  // Codes outside 0 to 31 have no bit.
  p.eventMask = 0;
  const long rows = fDialog->GetArraySize(kEventIds);
  for (long i = 1; i <= rows; ++i) {
    long id = -1, on = 0;
    fDialog->GetArrayElement(kEventIds, i, &id);
    fDialog->GetArrayElement(kEventValues, i, &on);
    // The mask is rebuilt from zero, one bit for each checked row: codes 0 and 3 give 1 + 8 = 9.
    // The unsigned 1UL lets code 31 reach the top bit without signed overflow.
    if (on && id >= 0 && id < 32) p.eventMask = (long)((unsigned long)p.eventMask | (1UL << id));
  }
}

// The edits happen in a local copy, so cancelling or failing to open leaves the container
// untouched. True means that the user confirmed and that every property was written.
bool CTavlinArea::DoPropertiesDialog(QTAtomContainer container, ConstStr255Param areaName, const Rect* areaRect) {
  if (!container) return false;
  TavlinPropsDlogParams params;
  // Zeroing first gives an empty name and an empty rectangle when the caller passes null for
  // either.
  memset(&params, 0, sizeof params);
  if (areaName) {
    const unsigned char n = areaName[0] > 31 ? 31 : areaName[0];
    params.areaName[0] = n;
    memcpy(params.areaName + 1, areaName + 1, n);
  }
  if (areaRect) params.areaRect = *areaRect;
  UnpackPropertiesFromContainer(container, &params.props);
  STavlinPropsDialog dialog(&params);
  if (!dialog.Dialog()) return false;
  char title[256];
  FourD::GetPluginIndCString(title, kTitleList, kTitleItem);
  if (!dialog.Open(nullptr, title, false)) return false;
  const bool confirmed = dialog.EventLoop();
  dialog.Close();
  if (!confirmed) return false;
  return PackPropertiesIntoContainer(&params.props, container) == noErr;
}
