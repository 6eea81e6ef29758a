/*
 * Lists the installed movie importers, movie exporters and codecs, and describes a single importer
 * or exporter. The list commands store component references as longints, and the info commands
 * cast such a longint back to a component. Descriptions come from the component manager;
 * extensions and MIME types come from the importer's MIME atom container or its subtype, and pass
 * through the comma-separated list helpers, which lowercase them and leave out duplicates. Output
 * strings and arrays are emptied before the work starts, so an early error doesn't leave old
 * contents in them.
 */
#include "ComponentListCommands.h"

#include <string.h>

#include "Commands.h"
#include "Components.h"
#include "GlueBinding.h"
#include "HostArray.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "MovieImportExport.h"
#include "PStrings.h"

namespace {

// Limits for CheckAppendCommaSeparatedItems: the first caps the items in the merged result, the
// second the items looked at in the added list, duplicates included.
enum { kMaxMergedItems = 31, kMaxMoreItems = 53 };

bool IsStringOrTextArray(const CArray* array) { return array != nullptr && array->IsArrayStringOrText(); }

// A four-character code such as 'mp3 ' becomes "mp3"; a string of only spaces and NULs becomes
// empty.
void DropTrailingSpacesAndNuls(Str255 string) {
  while (string[0] > 0 && (string[string[0]] == ' ' || string[string[0]] == 0)) string[0]--;
}

// Appends a string as the new last element of a string or text array.
void AppendElement(CArray* array, ConstStr255Param item) {
  // The size is read back after the resize, and the item is dropped silently if the array did not
  // grow.
  const long n = array->GetArraySize() + 1;
  if (array->SetArraySize(n) != noErr || array->GetArraySize() != n) return;
  array->PutString(n, item);
}

// Calls f(start, length) for each non-empty item of a comma-separated Pascal string.
template <typename F>
void ForEachItem(ConstStr255Param list, F f) {
  // The end lies one past the last character, so the final item is closed without a trailing
  // comma. For "mp3,,wav" (length 8) end is 9: items are passed at 1 and 6, each of length 3, and
  // the empty one at 5 is skipped. A false from f stops the walk.
  const int end = list[0] + 1;
  int start = 1;
  for (int i = 1; i <= end; i++) {
    if (i == end || list[i] == ',') {
      if (i > start && !f(list + start, i - start)) return;
      start = i + 1;
    }
  }
}

bool ItemIn(ConstStr255Param list, const unsigned char* item, int length) {
  bool found = false;
  ForEachItem(list, [&](const unsigned char* p, int n) {
    found = n == length && memcmp(p, item, (size_t)length) == 0;
    return !found;
  });
  return found;
}

// Appends an item to a comma-separated list; false when it does not fit in 255 characters.
bool AppendItem(Str255 list, const unsigned char* item, int length) {
  const int separator = list[0] > 0 ? 1 : 0;
  // Checked before anything is written, so a refused item leaves the list unchanged, without a
  // dangling comma.
  if (list[0] + separator + length > 255) return false;
  if (separator) list[++list[0]] = ',';
  memcpy(list + list[0] + 1, item, (size_t)length);
  list[0] = (unsigned char)(list[0] + length);
  return true;
}

// The root atom of that type and ID as a string; empty when there is none.
void RootAtomString(QTAtomContainer container, QTAtomType type, QTAtomID id, Str255 string) {
  string[0] = 0;
  QTAtom atom = QTFindChildByID(container, kParentAtomIsContainer, type, id, nullptr);
  if (atom != 0) QTUtils_AtomToString(container, atom, string);
}

// Subtype, name and information of a component; GetComponentInfo's error (outputs untouched).
OSErr DescribeComponent(Component component, ComponentDescription* desc, unsigned char* subtype,
                        unsigned char* name, unsigned char* info) {
  // Both handles start empty for GetComponentInfo to fill, and both are disposed on every path.
  Handle nameHandle = NewHandle(0);
  Handle infoHandle = NewHandle(0);
  OSErr err = nameHandle != nullptr && infoHandle != nullptr ? (OSErr)noErr : (OSErr)memFullErr;
  if (err == noErr) err = GetComponentInfo(component, desc, nameHandle, infoHandle, nullptr);
  if (err == noErr) {
    if (subtype != nullptr) OSTypeToString(desc->componentSubType, subtype);
    if (name != nullptr) ComponentNameInQTMLHandleToString(nameHandle, name);
    if (info != nullptr) ComponentNameInQTMLHandleToString(infoHandle, info);
  }
  if (nameHandle != nullptr) DisposeHandle(nameHandle);
  if (infoHandle != nullptr) DisposeHandle(infoHandle);
  return err;
}

void EmptyString(unsigned char* string) {
  if (string != nullptr) string[0] = 0;
}

long ListComponents(OSType type, CArray* array) {
  if (array == nullptr) return paramErr;
  // Emptied before the kind check, so an array of the wrong kind is passed to EmptyArray too
  // before paramErr is returned.
  EmptyArray(array);
  if (!array->IsArrayLongint()) return paramErr;
  ComponentDescription looking = {type, 0, 0, 0, 0};
  const long count = CountComponents(&looking);
  short err = array->SetArraySize(count);
  if (err != noErr) return err;
  long i = 0;
  // The bound on i keeps the writes inside the array if the walk finds more components than were
  // counted.
  for (Component c = FindNextComponent(nullptr, &looking); c != nullptr && i < count;
       c = FindNextComponent(c, &looking))
    array->AtPut(++i, (long)(uintptr_t)c);
  return noErr;
}

}  // namespace

// ---- helpers ----

void ComponentNameInQTMLHandleToString(Handle handle, Str255 string) {
  string[0] = 0;
  if (handle == nullptr || *handle == nullptr) return;
  const Size size = GetHandleSize(handle);
  if (size <= 0) return;
  const unsigned char first = (unsigned char)(*handle)[0];
  // The handle may hold a Pascal string or up to four bare characters. A short block counts as
  // bare unless its first byte is 2, 3 or size - 1: the four bytes "ABCD" start with 65 and are
  // taken whole, while 3,'a','b','c' is read as the Pascal string "abc".
  if (size <= 4 && first != 2 && first != 3 && first != size - 1) {
    string[0] = (unsigned char)size;
    memcpy(string + 1, *handle, (size_t)size);
    return;
  }
  // The length byte is clipped to the bytes that follow it, so the copy can't read past the block.
  const Size length = first < size - 1 ? first : size - 1;
  string[0] = (unsigned char)length;
  memcpy(string + 1, *handle + 1, (size_t)length);
}

// Copies the atom's data as raw characters, cut to the 255 a Pascal string can hold. The string
// stays empty when the copy fails.
OSErr QTUtils_AtomToString(QTAtomContainer container, QTAtom atom, Str255 string) {
  string[0] = 0;
  Handle data = NewHandle(0);
  if (data == nullptr) return memFullErr;
  OSErr err = QTCopyAtomDataToHandle(container, atom, data);
  if (err == noErr) {
    const Size size = GetHandleSize(data);
    const Size length = size < 255 ? size : 255;
    string[0] = (unsigned char)length;
    if (length > 0) memcpy(string + 1, *data, (size_t)length);
  }
  DisposeHandle(data);
  return err;
}

// Changes ASCII capitals only, in place; bytes above 127 keep their value.
void tolowerp(Str255 string) {
  for (int i = 1; i <= string[0]; i++)
    if (string[i] >= 'A' && string[i] <= 'Z') string[i] = (unsigned char)(string[i] + ('a' - 'A'));
}

// Lowercases the caller's list in place, then adds each item the array lacks. The array's existing
// elements are compared as they stand, so an "MP3" already there does not match "mp3". The size is
// read again for each item, so ".mp3,MP3" adds "mp3" only once.
void CheckAppendCommaSeparatedItemsToArray(CArray* array, Str255 list) {
  if (!IsStringOrTextArray(array)) return;
  tolowerp(list);
  ForEachItem(list, [&](const unsigned char* p, int n) {
    // One leading period is removed; an item that was only a period is then skipped.
    if (*p == '.') {
      p++;
      n--;
    }
    if (n == 0) return true;
    Str255 item;
    item[0] = (unsigned char)n;
    memcpy(item + 1, p, (size_t)n);
    const long count = array->GetArraySize();
    for (long i = 1; i <= count; i++) {
      Str255 element;
      array->GetString(i, element);
      if (element[0] == item[0] && memcmp(element + 1, item + 1, item[0]) == 0) return true;
    }
    AppendElement(array, item);
    return true;
  });
}

// Appends to the list the items of the second one that it lacks, comparing with case. The result
// is built in a separate buffer, which also drops empty items. The first item that exceeds the
// item limit or the 255 characters ends its pass, even if a later, shorter one would fit.
void CheckAppendCommaSeparatedItems(Str255 list, ConstStr255Param more) {
  Str255 merged;
  merged[0] = 0;
  int items = 0;
  ForEachItem(list, [&](const unsigned char* p, int n) {
    if (items == kMaxMergedItems || !AppendItem(merged, p, n)) return false;
    items++;
    return true;
  });
  int read = 0;
  ForEachItem(more, [&](const unsigned char* p, int n) {
    if (read++ == kMaxMoreItems) return false;
    if (ItemIn(merged, p, n)) return true;
    if (items == kMaxMergedItems || !AppendItem(merged, p, n)) return false;
    items++;
    return true;
  });
  memcpy(list, merged, (size_t)merged[0] + 1);
}

// ---- commands ----

long TL_GetMovieImporters(CArray* importers) { return ListComponents(MovieImportType, importers); }

long TL_GetMovieExporters(CArray* exporters) { return ListComponents(MovieExportType, exporters); }

long TL_GetMovieImporterInfo(long component, unsigned char* subtype, unsigned char* name, unsigned char* info,
                             CArray* extensions, CArray* mimeTypes) {
  EmptyString(subtype);
  EmptyString(name);
  EmptyString(info);
  bool wrongKind = false;
  // The loop goes over the parameters' addresses so that it can null them: below, a null array
  // means its values aren't wanted. An undefined value is accepted that way, while another kind
  // gives paramErr once both arrays were handled.
  for (CArray** array : {&extensions, &mimeTypes}) {
    if (IsStringOrTextArray(*array)) {
      (*array)->SetArraySize(0);
    } else {
      if (*array != nullptr && !(*array)->IsUndefined()) wrongKind = true;
      *array = nullptr;  // receives nothing
    }
  }
  if (wrongKind) return paramErr;

  Component c = (Component)(uintptr_t)component;
  ComponentDescription desc;
  OSErr err = DescribeComponent(c, &desc, subtype, name, info);
  if (err != noErr) return err;

  // The MIME list takes precedence; the subtype serves as the extension only for importers without
  // that flag.
  if (desc.componentFlags & hasMovieImportMIMEList) {
    QTAtomContainer list = nullptr;
    if (MovieImportGetMIMETypeList((MovieImportComponent)c, &list) == noErr && list != nullptr) {
      const short formats = QTCountChildrenOfType(list, kParentAtomIsContainer, 'mime');
      // The index doubles as atom ID, so the 'desc', 'ext ' and 'mime' atoms of one format are
      // matched by equal ID.
      for (short i = 1; i <= formats; i++) {
        Str255 text;
        // Fills in a name only if the component gave none, from the first description that isn't
        // empty.
        if (name != nullptr && name[0] == 0) RootAtomString(list, 'desc', i, name);
        if (extensions != nullptr) {
          RootAtomString(list, 'ext ', i, text);
          CheckAppendCommaSeparatedItemsToArray(extensions, text);
        }
        if (mimeTypes != nullptr) {
          RootAtomString(list, 'mime', i, text);
          CheckAppendCommaSeparatedItemsToArray(mimeTypes, text);
        }
      }
    }
    if (list != nullptr) QTDisposeAtomContainer(list);
  } else if ((desc.componentFlags & movieImportSubTypeIsFileExtension) && extensions != nullptr) {
    Str255 extension;
    OSTypeToString(desc.componentSubType, extension);
    DropTrailingSpacesAndNuls(extension);
    CheckAppendCommaSeparatedItemsToArray(extensions, extension);
  }
  return noErr;
}

long TL_GetMovieExporterInfo(long component, unsigned char* subtype, unsigned char* name, unsigned char* info,
                             unsigned char* extension, unsigned char* mediaType) {
  for (unsigned char* string : {subtype, name, info, extension, mediaType}) EmptyString(string);
  Component c = (Component)(uintptr_t)component;
  ComponentDescription desc;
  OSErr err = DescribeComponent(c, &desc, subtype, name, info);
  if (err != noErr) return err;

  ComponentInstance exporter = OpenComponent(c);
  // An exporter that can't be opened still counts as success: its description is returned, with
  // extension and media type left empty.
  if (exporter == nullptr) return noErr;
  // The manufacturer code stands for the source media type unless the flag says the exporter must
  // be asked.
  OSType source = desc.componentManufacturer;
  if (desc.componentFlags & movieExportMustGetSourceMediaType) {
    source = 0;
    if (MovieExportGetSourceMediaType(exporter, &source) != noErr) source = 0;
  }
  OSType fileExtension = 0;
  if (MovieExportGetFileNameExtension(exporter, &fileExtension) != noErr) fileExtension = 0;
  CloseComponent(exporter);

  if (mediaType != nullptr) OSTypeToString(source, mediaType);
  if (extension != nullptr) {
    OSTypeToString(fileExtension, extension);
    DropTrailingSpacesAndNuls(extension);
  }
  return noErr;
}

long TL_GetCodecs(CArray* types, CArray* names) {
  EmptyArray(types);
  EmptyArray(names);
  // Both arrays are required, because element i of one belongs to element i of the other.
  if (!IsStringOrTextArray(types) || !IsStringOrTextArray(names)) return paramErr;

  CodecNameSpecListPtr list = nullptr;
  OSErr err = GetCodecNameList(&list, 0);
  if (err != noErr) return err;
  if (list == nullptr) return noErr;
  const long count = list->count;
  err = types->SetArraySize(count);
  if (err == noErr) err = names->SetArraySize(count);
  if (err == noErr) {
    for (long i = 1; i <= count; i++) {
      Str255 type;
      OSTypeToString(list->list[i - 1].cType, type);
      types->PutString(i, type);
      names->PutString(i, list->list[i - 1].typeName);
    }
  } else {
    // If either resize fails both arrays are emptied, so they don't end up with different lengths.
    types->SetArraySize(0);
    names->SetArraySize(0);
  }
  DisposeCodecNameList(list);
  return err;
}

// Each name here must match its line in CommandList.h, from which the binding functions are
// declared.
TL_GLUE(TL_GetMovieImporters)
TL_GLUE(TL_GetMovieImporterInfo)
TL_GLUE(TL_GetMovieExporters)
TL_GLUE(TL_GetMovieExporterInfo)
TL_GLUE(TL_GetCodecs)
