// A movie area's options as the form keeps them: the `TLDI` atom container, its defaults, its
// reader and its writer.
#include <stdio.h>
#include <string.h>

#include "MovieArea.h"
#include "QTAtomUtils.h"
#include "SXDialog.h"

namespace {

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

void AtomPath(char* out, size_t size, OSType type) {
  snprintf(out, size, "/TLDI:1/%c%c%c%c:1", char(type >> 24), char(type >> 16), char(type >> 8), char(type));
}

}  // namespace

void CTavlinArea::SetDefaultProperties(TavlinProps* props) {
  memset(props, 0, sizeof *props);
  props->controllerVisible = 1;
  for (int i = 0; i < 10; ++i) props->parts[i] = (kAreaParts[i] == 1 || kAreaParts[i] == 4) ? 0 : -1;
}

void CTavlinArea::SetStandaloneWindowProperties(TavlinProps* props) { SetDefaultProperties(props); }

long CTavlinArea::PackPropertiesIntoContainer(const TavlinProps* props, QTAtomContainer container) {
  if (!props || !container) return paramErr;
  // An atom that exists already keeps its place: the insertion fails and the value is set.
  QTAtomUtils::Insert(container, "/", 'TLDI', 1, 1, nullptr, 0);
  char path[40];
  long err = noErr;
  auto put = [&](OSType type, QTAtomID id, long value) {
    QTAtomUtils::InsertLong(container, kParent, type, id, 1, value);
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
  const unsigned char n = props->eventMethod[0] > 31 ? 31 : props->eventMethod[0];
  name[0] = n;
  memcpy(name + 1, props->eventMethod + 1, n);
  QTAtomUtils::InsertString(container, kParent, 'EVME', 1, 1, name);
  const long e = QTAtomUtils::SetString(container, "/TLDI:1/EVME:1", name);
  return err != noErr ? err : e;
}

void CTavlinArea::UnpackPropertiesFromContainer(QTAtomContainer container, TavlinProps* props) {
  TavlinProps defaults;
  SetDefaultProperties(&defaults);
  *props = defaults;
  if (!container) return;
  char path[40];
  for (const CLongAtom& a : kLongAtoms) {
    AtomPath(path, sizeof path, a.type);
    long value = 0;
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

bool CTavlinArea::DoPropertiesDialog(QTAtomContainer container, ConstStr255Param, const Rect*) {
  if (!container) return false;
  SXDialog dialog(kPropsForm, kPropsStyles);
  if (!dialog.Dialog()) return false;
  return false;
}
