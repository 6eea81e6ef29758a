/*
 * Builds lists of the QuickTime graphics importers, movie importers and graphics exporters as
 * handles of packed records, and answers questions about them: names, MIME types, extensions, and
 * whether an importer can open a file. A build collects the real components first; for importers a
 * second pass then adds their aliases' file types and extensions. Shared lists, plain and sorted,
 * are built on first use and kept in globals until QTUtils_Deinit. An importer record owns its
 * arrays and its open instance, so importer lists need the deep copy and dispose routines here;
 * exporter records are flat.
 */
#include "ComponentCatalogues.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "Aliases.h"
#include "ComponentUtils.h"
#include "MacMemory.h"
#include "MovieImportExport.h"
#include "PStrings.h"
#include "QTAtomUtils.h"
#include "ScopeGuards.h"

namespace {

// The plain and the sorted list of a kind come from separate builds and share no nested handles,
// so each can be disposed on its own. Null means not built yet.
Handle gGraphicImporterInfo = nullptr;
Handle gSortedGraphicImporterInfo = nullptr;
Handle gMovieImporterInfo = nullptr;
Handle gSortedMovieImporterInfo = nullptr;
Handle gGraphicExporterInfo = nullptr;
Handle gSortedGraphicExporterInfo = nullptr;

const OSType kMovieFileSubtypes[] = {'MooV', 'moov', 'MOV '};

bool IsMovieFileSubtype(OSType subtype) {
  for (OSType movie : kMovieFileSubtypes)
    if (subtype == movie) return true;
  return false;
}

// A null handle counts as an empty list, which lets the loops and sort routines below run on a
// failed build without a check of their own.
long RecordCount(Handle h, long recordSize) { return h == nullptr ? 0 : long(GetHandleSize(h) / recordSize); }

// The pointer goes straight into the handle's block, so it is good until the handle is resized or
// moved. The handle must not be null; callers get there through a count above 0 or a found index.
ImporterInfo* Importers(Handle h) { return reinterpret_cast<ImporterInfo*>(*h); }
ExporterInfo* Exporters(Handle h) { return reinterpret_cast<ExporterInfo*>(*h); }

// Appends a record; false (the handle unchanged) when the handle cannot grow.
bool AppendRecord(Handle h, const void* record, long size) { return PtrAndHand(record, h, size) == noErr; }

// The arrays hold 32-bit values side by side with no count stored: the handle's size divided by 4
// is the number of items. A missing array holds nothing.
bool ArrayHolds(Handle array, UInt32 value) {
  if (array == nullptr) return false;
  long count = long(GetHandleSize(array) / 4);
  const UInt32* items = reinterpret_cast<const UInt32*>(*array);
  for (long i = 0; i < count; i++)
    if (items[i] == value) return true;
  return false;
}

// Appends a 32-bit value to an array handle, making it when missing.
OSErr AppendToArray(Handle* array, UInt32 value) {
  if (*array == nullptr) {
    *array = NewHandle(0);
    if (*array == nullptr) return MemError() != noErr ? MemError() : OSErr(memFullErr);
  }
  // If this fails after the array was made above, the empty handle stays in *array and is still
  // the owner's to dispose.
  return PtrAndHand(&value, *array, 4);
}

OSErr AppendUniqueToArray(Handle* array, UInt32 value) {
  return ArrayHolds(*array, value) ? OSErr(noErr) : AppendToArray(array, value);
}

// Appends every item of one array to another (no duplicate check).
OSErr AppendArray(Handle* array, Handle more) {
  if (more == nullptr) return noErr;
  long count = long(GetHandleSize(more) / 4);
  for (long i = 0; i < count; i++) {
    // The source is dereferenced again for each item, since appending allocates memory and a
    // pointer kept across it could go stale. On an error the items appended so far stay.
    OSErr err = AppendToArray(array, reinterpret_cast<const UInt32*>(*more)[i]);
    if (err != noErr) return err;
  }
  return noErr;
}

// A Pascal copy of a handle's bytes; a stored length beyond the handle is cut to what it holds.
void HandleNameToPString(Handle h, StringPtr name) {
  name[0] = 0;
  if (h == nullptr || *h == nullptr) return;
  Size size = GetHandleSize(h);
  if (size <= 0) return;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*h);
  // Up to 4 bare characters; a handle whose first byte counts exactly the bytes after it is a
  // Pascal string (a one-character name would otherwise read as two characters).
  if (size <= 4 && bytes[0] != 2 && bytes[0] != 3 && bytes[0] != size - 1) {
    memcpy(name + 1, bytes, size_t(size));
    name[0] = UInt8(size);
    return;
  }
  size_t length = bytes[0];
  // A handle of 6 bytes whose first byte says 20 gives 5 characters, as the length byte itself
  // takes one of the 6. Without the cut the copy would read past the block.
  if (length > size_t(size - 1)) length = size_t(size - 1);
  memcpy(name + 1, bytes + 1, length);
  name[0] = UInt8(length);
}

// The string of an atom, empty when there is none.
void AtomString(QTAtomContainer container, QTAtom atom, StringPtr text) {
  text[0] = 0;
  if (atom != 0) QTAtomUtils::GetString(container, atom, text);
}

enum class Wanted { kName, kMime };

// The first non-empty name or MIME type of a component's MIME type list.
void ReadFromMimeList(ComponentDescription* cd, ComponentInstance instance, Wanted wanted, StringPtr out) {
  out[0] = 0;
  if (cd == nullptr || (cd->componentFlags & kComponentHasMIMEListFlag) == 0) return;
  QTAtomContainer container = nullptr;
  ComponentResult result;
  OSType type = cd->componentType;
  if (type == GraphicsImporterComponentType)
    result = GraphicsImportGetMIMETypeList(instance, &container);
  else if (type == GraphicsExporterComponentType)
    result = GraphicsExportGetMIMETypeList(instance, &container);
  else if (type == MovieImportType && cd->componentSubType != GraphicsImporterComponentType)
    result = MovieImportGetMIMETypeList(instance, &container);
  else
    return;
  if (result != noErr || container == nullptr) {
    // A container handed out along with an error is disposed as well; it belongs to this function
    // either way.
    if (container != nullptr) QTDisposeAtomContainer(container);
    return;
  }
  OSType atomType = wanted == Wanted::kName ? 'desc' : 'mime';
  // Exporters nest their texts one level down: each 'expo' atom is a group with its own 'desc' and
  // 'mime' children. The importers' atoms lie directly under the root.
  if (type == GraphicsExporterComponentType) {
    short groups = QTCountChildrenOfType(container, kParentAtomIsContainer, 'expo');
    // The search ends at the first text that is not empty, so a group without the wanted atom is
    // passed over.
    for (short i = 1; i <= groups && out[0] == 0; i++) {
      QTAtom group = QTFindChildByIndex(container, kParentAtomIsContainer, 'expo', i, nullptr);
      if (group != 0) AtomString(container, QTFindChildByIndex(container, group, atomType, 1, nullptr), out);
    }
  } else {
    // Graphics importers count their 'desc' atoms, movie importers their 'mime' atoms.
    OSType counted = type == GraphicsImporterComponentType ? 'desc' : 'mime';
    short count = QTCountChildrenOfType(container, kParentAtomIsContainer, counted);
    for (short id = 1; id <= count && out[0] == 0; id++)
      AtomString(container, QTFindChildByID(container, kParentAtomIsContainer, atomType, id, nullptr), out);
  }
  QTDisposeAtomContainer(container);
}

// A zeroed importer record of a component.
bool MakeImporterRecord(Component c, ImporterInfo* record) {
  // Zeroing makes the array handles and the instance null, which the append and dispose routines
  // read as "none".
  memset(record, 0, sizeof(*record));
  if (GetComponentInfo(c, &record->description, nullptr, nullptr, nullptr) != noErr) return false;
  record->component = c;
  // The component itself is passed where an instance is expected, so no component is opened just
  // to fill the list.
  QTUtils_GetImportExportComponentName(&record->description, reinterpret_cast<ComponentInstance>(c), record->name);
  QTUtils_GetImportExportComponentMime(&record->description, reinterpret_cast<ComponentInstance>(c),
                                       record->mimeType);
  return true;
}

// This and HasSubtype step through the handle in ImporterInfo strides, so they must not be given
// an exporter list.
long FindRecordOf(Handle catalogue, Component c) {
  long count = RecordCount(catalogue, sizeof(ImporterInfo));
  for (long i = 0; i < count; i++)
    if (Importers(catalogue)[i].component == c) return i;
  return -1;
}

bool HasSubtype(Handle catalogue, OSType subtype) {
  long count = RecordCount(catalogue, sizeof(ImporterInfo));
  for (long i = 0; i < count; i++)
    if (Importers(catalogue)[i].description.componentSubType == subtype) return true;
  return false;
}

// Every component of a type, in search order.
std::vector<Component> ComponentsOfType(OSType type) {
  // Zero fields in the description act as wildcards, so the type alone decides. Collecting the
  // components first lets the importer builds go through the same set twice.
  ComponentDescription cd = {type, 0, 0, 0, 0};
  std::vector<Component> found;
  Component c = nullptr;
  while ((c = FindNextComponent(c, &cd)) != nullptr) found.push_back(c);
  return found;
}

int ComparePascalNames(const UInt8* a, const UInt8* b) {
  // The names compared as C strings: by byte value, a prefix first.
  size_t n = a[0] < b[0] ? a[0] : b[0];
  int c = memcmp(a + 1, b + 1, n);
  if (c != 0) return c;
  return int(a[0]) - int(b[0]);
}

int CompareImporterInfo(const void* a, const void* b) {
  return ComparePascalNames(static_cast<const ImporterInfo*>(a)->name, static_cast<const ImporterInfo*>(b)->name);
}

int CompareExporterInfo(const void* a, const void* b) {
  return ComparePascalNames(static_cast<const ExporterInfo*>(a)->name, static_cast<const ExporterInfo*>(b)->name);
}

// Duplicates a handle (null stays null); false when memory runs out.
bool DuplicateHandle(Handle* h) {
  if (*h == nullptr) return true;
  Handle copy = *h;
  if (HandToHand(&copy) != noErr) {
    *h = nullptr;
    return false;
  }
  *h = copy;
  return true;
}

// The fields are nulled after disposal, so a second call on the same record does nothing. The open
// instance is left to QTUtils_DisposeImporterInfoHandle.
void DisposeRecordHandles(ImporterInfo* record) {
  if (record->aliases != nullptr) DisposeHandle(record->aliases);
  if (record->fileTypes != nullptr) DisposeHandle(record->fileTypes);
  if (record->extensions != nullptr) DisposeHandle(record->extensions);
  record->aliases = record->fileTypes = record->extensions = nullptr;
}

Handle SharedSorted(Handle* shared, Handle (*build)(void), void (*sort)(Handle)) {
  // A build that answers null leaves the global null, so the next call tries again. The sort
  // routines accept that null.
  if (*shared == nullptr) {
    *shared = build();
    sort(*shared);
  }
  return *shared;
}

bool SamePString(ConstStr255Param a, ConstStr255Param b) { return a[0] == b[0] && memcmp(a + 1, b + 1, a[0]) == 0; }

}  // namespace

// ---- component lookup and names ----

Component QTUtils_GetComponent(OSType type, OSType subtype) {
  // A subtype of 0 matches any. The first match in search order is taken, and an alias is replaced
  // by the component it stands for.
  ComponentDescription cd = {type, subtype, 0, 0, 0};
  Component c = FindNextComponent(nullptr, &cd);
  if (c == nullptr) return nullptr;
  Component target = ResolveComponentAlias(c);
  return target != nullptr ? target : c;
}

Boolean QTUtils_IsComponentAvailable(OSType type, OSType subtype) {
  // A flags value of 0 under this mask asks for components whose missing flag is clear, so one
  // that is registered but marked missing does not count as available.
  ComponentDescription cd = {type, subtype, 0, 0, kComponentIsMissingFlag};
  return CountComponents(&cd) > 0;
}

Component QTUtils_GetComponentFromInstance(ComponentInstance instance) {
  ComponentDescription cd;
  if (GetComponentInfo(reinterpret_cast<Component>(instance), &cd, nullptr, nullptr, nullptr) != noErr) return nullptr;
  // For an open instance the component is read from the flags mask of its description. That field
  // has 32 bits, so a Component must fit in them.
  return reinterpret_cast<Component>(uintptr_t(cd.componentFlagsMask));
}

OSType QTUtils_GetComponentSubType(Component component) {
  ComponentDescription cd;
  return Ost_GetComponentInfo(component, &cd, nullptr, nullptr, nullptr) == noErr ? cd.componentSubType : 0;
}

void QTUtils_GetComponentName(Component component, Str255 name) {
  name[0] = 0;
  Handle h = NewHandle(0);
  if (h == nullptr) return;
  ComponentDescription cd;
  if (Ost_GetComponentInfo(component, &cd, h, nullptr, nullptr) == noErr) HandleNameToPString(h, name);
  DisposeHandle(h);
}

// The buffer must have room for 256 bytes: up to 255 characters and the NUL.
void QTUtils_GetComponentNameC(Component component, char* name) {
  Str255 p;
  QTUtils_GetComponentName(component, p);
  CopyP2CStr(p, name);
}

void QTUtils_GetImportExportComponentName(ComponentDescription* cd, ComponentInstance instance, Str255 name) {
  name[0] = 0;
  // Three sources are tried in turn: the MIME list's description, the component's own name
  // resource, and a text made from the subtype. Each later one is used when the name is still
  // empty; the last also needs a description.
  ReadFromMimeList(cd, instance, Wanted::kName, name);
  if (name[0] == 0) QTUtils_GetComponentName(reinterpret_cast<Component>(instance), name);
  if (name[0] == 0 && cd != nullptr) {
    char text[5];
    GetOSTypeExtention(cd->componentSubType, text);
    OSType type = cd->componentType;
    const char* suffix =
        type == GraphicsImporterComponentType || type == GraphicsExporterComponentType ? " image" : " file";
    // The longest result is 4 subtype characters, the 6 of " image" and the NUL, 11 bytes in all.
    char full[32];
    snprintf(full, sizeof full, "%s%s", text, suffix);
    CopyC2PStr(full, name);
  }
}

void QTUtils_GetImportExportComponentMime(ComponentDescription* cd, ComponentInstance instance, Str255 mime) {
  // Unlike the name there is no substitute here: a component without a MIME list gives an empty
  // string, which the exporter type functions below take as matching nothing.
  ReadFromMimeList(cd, instance, Wanted::kMime, mime);
}

// ---- data references ----

ComponentResult QTUtils_SetGraphicsImporterDataHandleThruDataRef(GraphicsImportComponent importer, Handle data) {
  Handle dataRef = nullptr;
  // A 'hndl' data reference is a handle whose contents are the data's handle, so the handle
  // variable itself is copied, not the bytes it leads to. Just this wrapper is disposed below;
  // data stays the caller's.
  OSErr err = PtrToHand(&data, &dataRef, sizeof(Handle));
  if (err != noErr) return err;
  ComponentResult result = GraphicsImportSetDataReference(importer, dataRef, 'hndl');
  DisposeHandle(dataRef);
  return result;
}

ComponentResult QTUtils_SetGraphicsImporterDataFileThruDataRef(GraphicsImportComponent importer, const FSSpec* file) {
  AliasHandle alias = nullptr;
  OSErr err = QTNewAlias(file, &alias, true);
  if (err != noErr) {
    // An absent file answers -43 with an alias made all the same.
    if (alias != nullptr) DisposeHandle(reinterpret_cast<Handle>(alias));
    return err;
  }
  ComponentResult result = GraphicsImportSetDataReference(importer, reinterpret_cast<Handle>(alias), 'alis');
  DisposeHandle(reinterpret_cast<Handle>(alias));
  return result;
}

OSErr QTUtils_AddFileNameExtensionToHandleDataRef(Handle dataRef, ConstStr255Param name) {
  static const UInt8 kNoName = 0;
  // The name is a bare Pascal string without an atom header, so it must be the first extension
  // added. A null name adds a single 0 byte, an empty name that keeps the place for extensions
  // that follow.
  if (name == nullptr) return PtrAndHand(&kNoName, dataRef, 1);
  return PtrAndHand(name, dataRef, name[0] + 1);
}

OSErr QTUtils_AddFileTypeExtensionToHandleDataRef(Handle dataRef, OSType fileType) {
  // The atom is a 4-byte size, here 12, the type 'ftyp' and the file type. The shifts store the
  // most significant byte first, so 'MooV' is written as M, o, o, V whatever the machine's order.
  UInt8 atom[12] = {0, 0, 0, 12, 'f', 't', 'y', 'p'};
  for (int i = 0; i < 4; i++) atom[8 + i] = UInt8(fileType >> (24 - 8 * i));
  return PtrAndHand(atom, dataRef, sizeof atom);
}

OSErr QTUTils_AddMIMETypeExtensionToHandleDataRef(Handle dataRef, ConstStr255Param mimeType) {
  if (mimeType == nullptr) return paramErr;
  UInt8 atom[8 + 256];
  // The 9 is the 8-byte atom header plus the string's length byte: "image/png" has 9 characters
  // and gives an atom of 18 bytes. The longest string, 255 characters, makes 264, exactly the
  // buffer.
  UInt32 size = UInt32(mimeType[0]) + 9;
  for (int i = 0; i < 4; i++) atom[i] = UInt8(size >> (24 - 8 * i));
  memcpy(atom + 4, "mime", 4);
  memcpy(atom + 8, mimeType, size_t(mimeType[0]) + 1);
  return PtrAndHand(atom, dataRef, long(size));
}

OSErr QTUtils_GetDataRefFileName(Handle dataRef, OSType dataRefType, Str255 name) {
  name[0] = 0;
  if (dataRef == nullptr || *dataRef == nullptr) return nilHandleErr;
  if (dataRefType == 'alis') {
    FSSpec theSpec;
    Boolean changed = false;
    OSErr err = ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(dataRef), &theSpec, &changed);
    // An alias to a file that no longer exists still resolves to a name, so the name is filled in
    // for fnfErr too while the error is passed on.
    if (err == noErr || err == fnfErr) CopyPStr(theSpec.name, name);
    return err;
  }
  if (dataRefType == 'url ') {
    // The URL is a C string; one without its NUL ends with the handle.
    const char* url = *dataRef;
    size_t length = strnlen(url, size_t(GetHandleSize(dataRef)));
    // The search starts from the end and stays within length, so a slash after the NUL is not
    // seen. "movies/clip.mov" gives "clip.mov"; a URL that ends in a slash gives an empty name.
    const char* slash = static_cast<const char*>(memrchr(url, '/', length));
    const char* start = slash == nullptr ? url : slash + 1;
    size_t count = length - size_t(start - url);
    if (count > 255) count = 255;
    memcpy(name + 1, start, count);
    name[0] = UInt8(count);
  }
  // A reference of any other type also ends here, with an empty name and no error, so callers that
  // need a name must look at its length.
  return noErr;
}

OSErr QTUtils_GetDataRefFileNameC(Handle dataRef, OSType dataRefType, char* name) {
  Str255 p;
  OSErr err = QTUtils_GetDataRefFileName(dataRef, dataRefType, p);
  CopyP2CStr(p, name);
  return err;
}

// ---- catalogues ----

Handle QTUtils_BuildGraphicImporterInfoHandle(void) {
  // Null is answered when not even the empty list can be made. Later failures end the build early
  // and answer the records gathered so far.
  Handle catalogue = NewHandle(0);
  if (catalogue == nullptr) return nullptr;
  std::vector<Component> importers = ComponentsOfType(GraphicsImporterComponentType);
  for (Component c : importers) {
    if (IsAliasComponent(c)) continue;
    ImporterInfo record;
    if (!MakeImporterRecord(c, &record)) continue;
    OSType subtype = record.description.componentSubType;
    // The first component of a subtype in search order is kept and later ones are dropped. The
    // general importer, whose subtype equals the type, is no file format and is left out.
    if (subtype == GraphicsImporterComponentType || HasSubtype(catalogue, subtype)) continue;
    if (!AppendRecord(catalogue, &record, sizeof record)) return catalogue;
  }
  // The aliases wait for a second pass because one may come before its target in search order; by
  // now every record that will exist is in the list.
  for (Component c : importers) {
    ComponentDescription cd;
    if (GetComponentInfo(c, &cd, nullptr, nullptr, nullptr) != noErr) continue;
    if (cd.componentSubType == GraphicsImporterComponentType) continue;
    Component target = ResolveComponentAlias(c);
    if (target == nullptr) continue;
    long index = FindRecordOf(catalogue, target);
    // The target may be absent, for instance when another component of the same subtype took its
    // place. Such an alias is dropped.
    if (index < 0) continue;
    ImporterInfo* record = &Importers(catalogue)[index];
    OSErr err = AppendToArray(&record->aliases, UInt32(uintptr_t(c)));
    if (err == noErr)
      err = (cd.componentFlags & kImporterSubTypeIsExtensionFlag) ? AppendUniqueToArray(&record->extensions, cd.componentSubType)
                                                                   : AppendUniqueToArray(&record->fileTypes, cd.componentSubType);
    if (err != noErr) return catalogue;
  }
  return catalogue;
}

Handle QTUtils_BuildMovieImporterInfoHandle(void) {
  Handle catalogue = NewHandle(0);
  if (catalogue == nullptr) return nullptr;
  std::vector<Component> importers = ComponentsOfType(MovieImportType);
  for (Component c : importers) {
    if (IsAliasComponent(c)) continue;
    ImporterInfo record;
    if (!MakeImporterRecord(c, &record)) continue;
    OSType subtype = record.description.componentSubType;
    // Importers that cannot import in place are left out, and so are the movie file subtypes,
    // which name movie files themselves rather than a foreign format.
    if ((record.description.componentFlags & kImporterCanImportInPlaceFlag) == 0 || IsMovieFileSubtype(subtype) ||
        HasSubtype(catalogue, subtype))
      continue;
    if (subtype == GraphicsImporterComponentType) {
      // The importer of every graphics format takes over their file types and extensions.
      Handle graphics = QTUtils_BuildGraphicImporterInfoHandle();
      long count = RecordCount(graphics, sizeof(ImporterInfo));
      OSErr err = noErr;
      for (long i = 0; i < count && err == noErr; i++) {
        ImporterInfo* g = &Importers(graphics)[i];
        err = AppendToArray(&record.fileTypes, g->description.componentSubType);
        if (err == noErr) err = AppendArray(&record.fileTypes, g->fileTypes);
        if (err == noErr) err = AppendArray(&record.extensions, g->extensions);
      }
      // The values have been copied into the record's own arrays, so the temporary list goes
      // whether or not the loop succeeded.
      QTUtils_DisposeImporterInfoHandle(graphics);
      if (err != noErr) {
        // The record is not in the list yet, so nothing else would release the arrays collected
        // for it.
        DisposeRecordHandles(&record);
        return catalogue;
      }
    }
    if (!AppendRecord(catalogue, &record, sizeof record)) {
      DisposeRecordHandles(&record);
      return catalogue;
    }
  }
  for (Component c : importers) {
    ComponentDescription cd;
    if (GetComponentInfo(c, &cd, nullptr, nullptr, nullptr) != noErr) continue;
    if ((cd.componentFlags & kImporterCanImportInPlaceFlag) == 0 || IsMovieFileSubtype(cd.componentSubType)) continue;
    Component alias = ResolveComponentAlias(c);
    // An alias is looked up through its target; a component that resolves to null is looked up as
    // itself, so its extension flag is honoured below as well.
    long index = FindRecordOf(catalogue, alias != nullptr ? alias : c);
    if (index < 0) continue;
    ImporterInfo* record = &Importers(catalogue)[index];
    OSErr err = noErr;
    if (alias != nullptr) err = AppendToArray(&record->aliases, UInt32(uintptr_t(c)));
    if (err == noErr) {
      if (cd.componentFlags & kImporterSubTypeIsExtensionFlag)
        err = AppendUniqueToArray(&record->extensions, cd.componentSubType);
      else if (alias != nullptr)
        err = AppendUniqueToArray(&record->fileTypes, cd.componentSubType);
    }
    if (err != noErr) return catalogue;
  }
  return catalogue;
}

Handle QTUtils_BuildGraphicExporterInfoHandle(void) {
  Handle catalogue = NewHandle(0);
  if (catalogue == nullptr) return nullptr;
  for (Component c : ComponentsOfType(GraphicsExporterComponentType)) {
    if (IsAliasComponent(c)) continue;
    ComponentDescription cd;
    if (GetComponentInfo(c, &cd, nullptr, nullptr, nullptr) != noErr) continue;
    if (cd.componentSubType == kBaseGraphicsExporterSubType) continue;
    ExporterInfo record;
    memset(&record, 0, sizeof record);
    record.component = c;
    record.flags = cd.componentFlags;
    record.subtype = cd.componentSubType;
    ComponentInstance asInstance = reinterpret_cast<ComponentInstance>(c);
    QTAtomContainer list = nullptr;
    if (GraphicsExportGetMIMETypeList(asInstance, &list) == noErr && list != nullptr) {
      // The first description and MIME type are read by atom path at the root of the list. A
      // missing text leaves the zeroed field empty, and the name then gets its substitute below.
      QTAtomUtils::GetString(list, "/desc:1", record.name);
      QTAtomUtils::GetString(list, "/mime:1", record.mimeType);
    }
    if (list != nullptr) QTDisposeAtomContainer(list);
    if (record.name[0] == 0) QTUtils_GetImportExportComponentName(&cd, asInstance, record.name);
    // An exporter that does not tell its file type and creator gets its subtype as file type, so
    // the record has usable values in both fields.
    if (GraphicsExportGetDefaultFileTypeAndCreator(asInstance, &record.fileType, &record.creator) != noErr) {
      record.fileType = record.subtype;
      record.creator = 'ogle';
    }
    if (!AppendRecord(catalogue, &record, sizeof record)) return catalogue;
  }
  return catalogue;
}

// The list stays the property of this file: callers must not dispose it, and it is valid until
// QTUtils_Deinit. The other shared lists follow the same rule.
Handle QTUtils_GetSharedGraphicImporterInfoHandle(void) {
  if (gGraphicImporterInfo == nullptr) gGraphicImporterInfo = QTUtils_BuildGraphicImporterInfoHandle();
  return gGraphicImporterInfo;
}

Handle QTUtils_GetSharedMovieImporterInfoHandle(void) {
  if (gMovieImporterInfo == nullptr) gMovieImporterInfo = QTUtils_BuildMovieImporterInfoHandle();
  return gMovieImporterInfo;
}

Handle QTUtils_GetSharedGraphicExporterInfoHandle(void) {
  if (gGraphicExporterInfo == nullptr) gGraphicExporterInfo = QTUtils_BuildGraphicExporterInfoHandle();
  return gGraphicExporterInfo;
}

Handle QTUtils_GetSharedSortedGraphicImporterInfoHandle(void) {
  return SharedSorted(&gSortedGraphicImporterInfo, QTUtils_BuildGraphicImporterInfoHandle,
                      QTUtils_SortImporterInfoHandle);
}

Handle QTUtils_GetSharedSortedMovieImporterInfoHandle(void) {
  return SharedSorted(&gSortedMovieImporterInfo, QTUtils_BuildMovieImporterInfoHandle, QTUtils_SortImporterInfoHandle);
}

Handle QTUtils_GetSharedSortedGraphicExporterInfoHandle(void) {
  return SharedSorted(&gSortedGraphicExporterInfo, QTUtils_BuildGraphicExporterInfoHandle,
                      QTUtils_SortExporterInfoHandle);
}

Handle QTUtils_CopySortedGraphicImporterInfoHandle(void) {
  return CopyImporterInfoHandle(QTUtils_GetSharedSortedGraphicImporterInfoHandle());
}

Handle QTUtils_CopySortedMovieImporterInfoHandle(void) {
  return CopyImporterInfoHandle(QTUtils_GetSharedSortedMovieImporterInfoHandle());
}

Handle QTUtils_CopySortedGraphicExporterInfoHandle(void) {
  Handle copy = QTUtils_GetSharedSortedGraphicExporterInfoHandle();
  // HandToHand replaces the local variable with the duplicate, so the shared list is untouched. A
  // flat copy is enough because exporter records hold no handles. The caller disposes the result.
  if (copy == nullptr || HandToHand(&copy) != noErr) return nullptr;
  return copy;
}

// Answers a new list of one record for the component behind an open instance, which may be the
// record's main component or one of its aliases. The caller owns it and disposes it with
// QTUtils_DisposeImporterInfoHandle. Null means no match or no memory.
Handle QTUtils_GetGraphicsImporterInfoHandle(ComponentInstance instance) {
  Component c = QTUtils_GetComponentFromInstance(instance);
  if (c == nullptr) return nullptr;
  Handle catalogue = QTUtils_GetSharedSortedGraphicImporterInfoHandle();
  long count = RecordCount(catalogue, sizeof(ImporterInfo));
  for (long i = 0; i < count; i++) {
    ImporterInfo record = Importers(catalogue)[i];
    if (record.component != c && !ArrayHolds(record.aliases, UInt32(uintptr_t(c)))) continue;
    // An instance opened for the shared record belongs to that record. Were it copied, both lists
    // would close it.
    record.instance = nullptr;
    if (!DuplicateHandle(&record.aliases) || !DuplicateHandle(&record.fileTypes) ||
        !DuplicateHandle(&record.extensions)) {
      DisposeRecordHandles(&record);
      return nullptr;
    }
    Handle one = nullptr;
    if (PtrToHand(&record, &one, sizeof record) != noErr) {
      DisposeRecordHandles(&record);
      return nullptr;
    }
    return one;
  }
  return nullptr;
}

long QTUtils_CountGraphicExporters(void) {
  return RecordCount(QTUtils_GetSharedGraphicExporterInfoHandle(), sizeof(ExporterInfo));
}

void QTUtils_SortImporterInfoHandle(Handle catalogue) {
  long count = RecordCount(catalogue, sizeof(ImporterInfo));
  if (count < 2) return;
  // qsort works with plain pointers into the block, so the handle must stay put until it returns;
  // the locker holds it for this scope.
  SQTMLHandleLocker lock(catalogue);
  qsort(*catalogue, size_t(count), sizeof(ImporterInfo), CompareImporterInfo);
}

void QTUtils_SortExporterInfoHandle(Handle catalogue) {
  long count = RecordCount(catalogue, sizeof(ExporterInfo));
  if (count < 2) return;
  SQTMLHandleLocker lock(catalogue);
  qsort(*catalogue, size_t(count), sizeof(ExporterInfo), CompareExporterInfo);
}

Handle CopyImporterInfoHandle(Handle catalogue) {
  if (catalogue == nullptr) return nullptr;
  long count = RecordCount(catalogue, sizeof(ImporterInfo));
  // The block is cleared so that, if copying stops halfway, the records not yet filled have null
  // handles and the dispose call below can go through all of them.
  Handle copy = NewHandleClear(Size(count * long(sizeof(ImporterInfo))));
  if (copy == nullptr) return nullptr;
  for (long i = 0; i < count; i++) {
    ImporterInfo record = Importers(catalogue)[i];
    record.instance = nullptr;
    // All three duplications run even after one has failed, as the && ok stands last. Each field
    // is then a copy or null, and disposing the copy cannot touch the source's arrays.
    bool ok = DuplicateHandle(&record.aliases);
    ok = DuplicateHandle(&record.fileTypes) && ok;
    ok = DuplicateHandle(&record.extensions) && ok;
    Importers(copy)[i] = record;
    if (!ok) {
      QTUtils_DisposeImporterInfoHandle(copy);
      return nullptr;
    }
  }
  return copy;
}

void QTUtils_DisposeImporterInfoHandle(Handle catalogue) {
  if (catalogue == nullptr) return;
  long count = RecordCount(catalogue, sizeof(ImporterInfo));
  for (long i = 0; i < count; i++) {
    ImporterInfo* record = &Importers(catalogue)[i];
    DisposeRecordHandles(record);
    // The instance was opened by QTUtils_CanImporterValidateFile and kept in the record, so it is
    // closed together with the list.
    if (record->instance != nullptr) CloseComponent(record->instance);
    record->instance = nullptr;
  }
  DisposeHandle(catalogue);
}

void QTUtils_DisposeExporterInfoHandle(Handle catalogue) {
  if (catalogue != nullptr) DisposeHandle(catalogue);
}

// The globals are forgotten, not disposed, so this belongs before the first use of a shared list.
// Releasing built lists is the work of QTUtils_Deinit.
void QTUtils_Init(void) {
  gGraphicImporterInfo = gSortedGraphicImporterInfo = nullptr;
  gMovieImporterInfo = gSortedMovieImporterInfo = nullptr;
  gGraphicExporterInfo = gSortedGraphicExporterInfo = nullptr;
}

void QTUtils_Deinit(void) {
  // Importer lists need the deep dispose for their arrays and instances. Setting each global to
  // null lets a later request build the list anew.
  for (Handle* importers : {&gGraphicImporterInfo, &gSortedGraphicImporterInfo, &gMovieImporterInfo,
                            &gSortedMovieImporterInfo}) {
    QTUtils_DisposeImporterInfoHandle(*importers);
    *importers = nullptr;
  }
  for (Handle* exporters : {&gGraphicExporterInfo, &gSortedGraphicExporterInfo}) {
    QTUtils_DisposeExporterInfoHandle(*exporters);
    *exporters = nullptr;
  }
}

// ---- MIME types and extensions ----

void UpdateMimeTypesAndExtensionsWithContainer(QTAtomContainer container, StringPtr mimeList, StringPtr extList) {
  short count = QTCountChildrenOfType(container, kParentAtomIsContainer, 'mime');
  for (long i = 1; i <= count; i++) {
    char path[32];
    Str255 item;
    if (mimeList != nullptr) {
      snprintf(path, sizeof path, "/mime:%ld", i);
      item[0] = 0;
      QTAtomUtils::GetString(container, path, item);
      if (item[0] != 0) AppendToCommaSeparatedListIfNotAlreadyIn(mimeList, item);
    }
    if (extList != nullptr) {
      snprintf(path, sizeof path, "/ext :%ld", i);
      item[0] = 0;
      QTAtomUtils::GetString(container, path, item);
      if (item[0] != 0) AppendToCommaSeparatedListIfNotAlreadyIn(extList, item);
    }
  }
}

void QTUtils_GetGraphicsImporterInfoMimeTypesAndExtensions(const ImporterInfo* info, StringPtr mimeList,
                                                           StringPtr extList) {
  if (mimeList != nullptr) mimeList[0] = 0;
  if (extList != nullptr) extList[0] = 0;
  if (info == nullptr) return;
  // The extensions taken from alias subtypes go in first, in lower case. The extensions found in
  // the MIME lists follow and are checked against these.
  if (extList != nullptr && info->extensions != nullptr) {
    long count = long(GetHandleSize(info->extensions) / 4);
    for (long i = 0; i < count; i++) {
      char text[5];
      GetOSTypeExtention(reinterpret_cast<const OSType*>(*info->extensions)[i], text);
      LowerCStr(text);
      if (text[0] == 0) continue;
      if (extList[0] != 0) CatC2PStr(",", extList);
      CatC2PStr(text, extList);
    }
  }
  if (mimeList == nullptr && extList == nullptr) return;
  // The importer's own list, then that of each alias (asked with the component as instance).
  std::vector<Component> asked = {info->component};
  if (info->aliases != nullptr) {
    // Components are stored as 32-bit values and read back as Component, so the count by 4 and the
    // pointer type agree where pointers have 4 bytes.
    long count = long(GetHandleSize(info->aliases) / 4);
    for (long i = 0; i < count; i++) asked.push_back(reinterpret_cast<const Component*>(*info->aliases)[i]);
  }
  for (Component c : asked) {
    QTAtomContainer list = nullptr;
    if (GraphicsImportGetMIMETypeList(reinterpret_cast<ComponentInstance>(c), &list) == noErr && list != nullptr)
      UpdateMimeTypesAndExtensionsWithContainer(list, mimeList, extList);
    if (list != nullptr) QTDisposeAtomContainer(list);
  }
}

// ---- can an importer open a file ----

Boolean QTUtils_CanImporterOpenFileType(const ImporterInfo* info, OSType fileType) {
  if (info == nullptr) return false;
  // The record's own subtype is compared apart from the array, as the graphics build puts just the
  // alias subtypes in fileTypes.
  return info->description.componentSubType == fileType || ArrayHolds(info->fileTypes, fileType);
}

Boolean QTUtils_CanImporterOpenFileName(const ImporterInfo* info, ConstStr255Param name) {
  if (info == nullptr || name == nullptr) return false;
  char extension[8];
  GetFileNameExtension(name, extension, sizeof extension);
  // Both sides are put in upper case before the comparison, so "Photo.PNG" matches a listed "png".
  // A name without an extension matches no importer.
  UpperCStr(extension);
  if (extension[0] == 0) return false;
  Str255 list;
  QTUtils_GetGraphicsImporterInfoMimeTypesAndExtensions(info, nullptr, list);
  short count = CountItemsInCommaSeparatedList(list);
  for (short i = 0; i < count; i++) {
    char item[256];
    GetCommaSeparatedListCItem(list, i, item);
    UpperCStr(item);
    if (strcmp(item, extension) == 0) return true;
  }
  return false;
}

Boolean QTUtils_CanImporterValidateFile(ImporterInfo* info, const FSSpec* file) {
  if (info == nullptr || file == nullptr) return false;
  if (info->instance == nullptr) {
    ComponentInstance instance = OpenComponent(info->component);
    if (instance == nullptr) return false;
    // The opened instance stays in the record for later calls, so info must be writable, and its
    // list has to be released with QTUtils_DisposeImporterInfoHandle to close it.
    info->instance = instance;
  }
  Boolean valid = false;
  ComponentResult result;
  if (info->description.componentType == GraphicsImporterComponentType) {
    // A graphics importer validates the data reference it has been given, so the file is set first
    // and a failure there skips the validation. A movie importer receives the file in the
    // validation call itself.
    result = QTUtils_SetGraphicsImporterDataFileThruDataRef(info->instance, file);
    if (result == noErr) result = GraphicsImportValidate(info->instance, &valid);
  } else if (info->description.componentType == MovieImportType &&
             (info->description.componentFlags & kImporterCanValidateFileFlag) != 0) {
    result = MovieImportValidate(info->instance, file, nullptr, &valid);
  } else {
    return false;
  }
  return result == noErr && valid;
}

Boolean QTUtils_CanImporterOpenFile(ImporterInfo* info, const FSSpec* file, OSType fileType, short how) {
  // The tests run from cheap to costly: comparing types, then gathering and comparing extensions,
  // then opening the component on the file. The bits of how choose the tests, and one success is
  // enough; with no bit set the answer is false.
  if ((how & kCanOpenByFileType) && QTUtils_CanImporterOpenFileType(info, fileType)) return true;
  if ((how & kCanOpenByFileName) && file != nullptr && QTUtils_CanImporterOpenFileName(info, file->name)) return true;
  if ((how & kCanOpenByValidation) && QTUtils_CanImporterValidateFile(info, file)) return true;
  return false;
}

// ---- importer and exporter types ----

OSType QTUtils_NormalExporterType_(OSType type) {
  Handle importers = QTUtils_GetSharedGraphicImporterInfoHandle();
  Handle exporters = QTUtils_GetSharedGraphicExporterInfoHandle();
  // A type that some graphics importer has as its subtype is already normal and is returned as it
  // is.
  if (HasSubtype(importers, type)) return type;
  long exporterCount = RecordCount(exporters, sizeof(ExporterInfo));
  long importerCount = RecordCount(importers, sizeof(ImporterInfo));
  for (long e = 0; e < exporterCount; e++) {
    const ExporterInfo& exporter = Exporters(exporters)[e];
    if (exporter.subtype != type) continue;
    // The MIME type links the two lists. If exporter 'AAAA' and importer 'BBBB' both say
    // "image/x", then 'AAAA' becomes 'BBBB'. An empty MIME type is skipped, since it would match
    // each importer that has none.
    for (long i = 0; exporter.mimeType[0] != 0 && i < importerCount; i++)
      if (SamePString(Importers(importers)[i].mimeType, exporter.mimeType))
        return Importers(importers)[i].description.componentSubType;
    // The first exporter of the subtype settles the matter; without a matching importer the type
    // comes back unchanged.
    break;
  }
  return type;
}

OSType QTUtils_RealExporterType_(OSType type) {
  Handle importers = QTUtils_GetSharedGraphicImporterInfoHandle();
  Handle exporters = QTUtils_GetSharedGraphicExporterInfoHandle();
  long exporterCount = RecordCount(exporters, sizeof(ExporterInfo));
  long importerCount = RecordCount(importers, sizeof(ImporterInfo));
  // The reverse of QTUtils_NormalExporterType_: a subtype that an exporter has is kept, and
  // otherwise the importer's MIME type leads to the first exporter with the same one. In the
  // example there, 'BBBB' becomes 'AAAA'. An unknown type is returned unchanged.
  for (long e = 0; e < exporterCount; e++)
    if (Exporters(exporters)[e].subtype == type) return type;
  for (long i = 0; i < importerCount; i++) {
    const ImporterInfo& importer = Importers(importers)[i];
    if (importer.description.componentSubType != type) continue;
    for (long e = 0; importer.mimeType[0] != 0 && e < exporterCount; e++)
      if (SamePString(Exporters(exporters)[e].mimeType, importer.mimeType)) return Exporters(exporters)[e].subtype;
    break;
  }
  return type;
}
