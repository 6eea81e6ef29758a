// The catalogues of installed graphics importers, movie importers and graphics exporters, the
// names, MIME types, file types and extensions they publish, whether an importer can open a file,
// component lookup and naming, and the data references given to graphics importers.
//
// Each catalogue is a handle of fixed-size records (its size / record size is the count). The
// shared catalogues are built once on first use, unsorted and sorted by name separately, and kept
// until QTUtils_Deinit; callers never dispose of them and take private copies with the Copy
// functions.
#pragma once

#include "Components.h"
#include "ImageImport.h"
#include "MacTypes.h"

#pragma pack(push, 2)
struct ImporterInfo {
  Component component;
  ComponentDescription description;
  ComponentInstance instance;  // opened by QTUtils_CanImporterValidateFile, closed at disposal; 0 when not open
  Str255 name;
  Str255 mimeType;    // the first MIME type
  Handle aliases;     // Component array: the aliases that stand for this importer, or null
  Handle fileTypes;   // OSType array: further file types, or null
  Handle extensions;  // OSType array: file-name extensions padded with spaces, or null
};
struct ExporterInfo {
  Component component;
  UInt32 flags;
  OSType subtype;  // the export format
  OSType fileType;
  OSType creator;
  Str255 name;
  Str255 mimeType;
};
#pragma pack(pop)
static_assert(sizeof(ImporterInfo) == 552, "ImporterInfo");
static_assert(offsetof(ImporterInfo, description) == 4 && offsetof(ImporterInfo, instance) == 24 &&
                  offsetof(ImporterInfo, name) == 28 && offsetof(ImporterInfo, mimeType) == 284 &&
                  offsetof(ImporterInfo, aliases) == 540 && offsetof(ImporterInfo, fileTypes) == 544 &&
                  offsetof(ImporterInfo, extensions) == 548,
              "ImporterInfo");
static_assert(sizeof(ExporterInfo) == 532, "ExporterInfo");
static_assert(offsetof(ExporterInfo, flags) == 4 && offsetof(ExporterInfo, subtype) == 8 &&
                  offsetof(ExporterInfo, fileType) == 12 && offsetof(ExporterInfo, creator) == 16 &&
                  offsetof(ExporterInfo, name) == 20 && offsetof(ExporterInfo, mimeType) == 276,
              "ExporterInfo");

typedef ImporterInfo* ImporterInfoPtr;
typedef ExporterInfo* ExporterInfoPtr;

// Component flags the catalogues look at.
enum {
  kImporterCanImportInPlaceFlag = 0x0800,
  kImporterSubTypeIsExtensionFlag = 0x1000,
  kImporterCanValidateFileFlag = 0x0200,
  kComponentHasMIMEListFlag = 0x4000,
  kComponentIsMissingFlag = 0x20000000,
};

// How QTUtils_CanImporterOpenFile tests a file (bits, tried in this order).
enum { kCanOpenByFileType = 1, kCanOpenByFileName = 2, kCanOpenByValidation = 4 };

// ---- component lookup and names ----
Component QTUtils_GetComponent(OSType type, OSType subtype);
Boolean QTUtils_IsComponentAvailable(OSType type, OSType subtype);
Component QTUtils_GetComponentFromInstance(ComponentInstance instance);
OSType QTUtils_GetComponentSubType(Component component);
void QTUtils_GetComponentName(Component component, Str255 name);
void QTUtils_GetComponentNameC(Component component, char* name);  // 256 bytes
void QTUtils_GetImportExportComponentName(ComponentDescription* cd, ComponentInstance instance, Str255 name);
void QTUtils_GetImportExportComponentMime(ComponentDescription* cd, ComponentInstance instance, Str255 mime);

// ---- data references ----
ComponentResult QTUtils_SetGraphicsImporterDataHandleThruDataRef(GraphicsImportComponent importer, Handle data);
ComponentResult QTUtils_SetGraphicsImporterDataFileThruDataRef(GraphicsImportComponent importer, const FSSpec* file);
OSErr QTUtils_AddFileNameExtensionToHandleDataRef(Handle dataRef, ConstStr255Param name);
OSErr QTUtils_AddFileTypeExtensionToHandleDataRef(Handle dataRef, OSType fileType);
OSErr QTUTils_AddMIMETypeExtensionToHandleDataRef(Handle dataRef, ConstStr255Param mimeType);
OSErr QTUtils_GetDataRefFileName(Handle dataRef, OSType dataRefType, Str255 name);
OSErr QTUtils_GetDataRefFileNameC(Handle dataRef, OSType dataRefType, char* name);  // 256 bytes

// ---- catalogues ----
Handle QTUtils_BuildGraphicImporterInfoHandle(void);
Handle QTUtils_BuildMovieImporterInfoHandle(void);
Handle QTUtils_BuildGraphicExporterInfoHandle(void);
Handle QTUtils_GetSharedGraphicImporterInfoHandle(void);
Handle QTUtils_GetSharedMovieImporterInfoHandle(void);
Handle QTUtils_GetSharedGraphicExporterInfoHandle(void);
Handle QTUtils_GetSharedSortedGraphicImporterInfoHandle(void);
Handle QTUtils_GetSharedSortedMovieImporterInfoHandle(void);
Handle QTUtils_GetSharedSortedGraphicExporterInfoHandle(void);
Handle QTUtils_CopySortedGraphicImporterInfoHandle(void);
Handle QTUtils_CopySortedMovieImporterInfoHandle(void);
Handle QTUtils_CopySortedGraphicExporterInfoHandle(void);
Handle QTUtils_GetGraphicsImporterInfoHandle(ComponentInstance instance);
long QTUtils_CountGraphicExporters(void);
void QTUtils_SortImporterInfoHandle(Handle catalogue);
void QTUtils_SortExporterInfoHandle(Handle catalogue);
Handle CopyImporterInfoHandle(Handle catalogue);
void QTUtils_DisposeImporterInfoHandle(Handle catalogue);
void QTUtils_DisposeExporterInfoHandle(Handle catalogue);
void QTUtils_Init(void);
void QTUtils_Deinit(void);

// ---- MIME types and extensions ----
void UpdateMimeTypesAndExtensionsWithContainer(QTAtomContainer container, StringPtr mimeList, StringPtr extList);
void QTUtils_GetGraphicsImporterInfoMimeTypesAndExtensions(const ImporterInfo* info, StringPtr mimeList,
                                                           StringPtr extList);

// ---- can an importer open a file ----
Boolean QTUtils_CanImporterOpenFileType(const ImporterInfo* info, OSType fileType);
Boolean QTUtils_CanImporterOpenFileName(const ImporterInfo* info, ConstStr255Param name);
Boolean QTUtils_CanImporterValidateFile(ImporterInfo* info, const FSSpec* file);
Boolean QTUtils_CanImporterOpenFile(ImporterInfo* info, const FSSpec* file, OSType fileType, short how);

// ---- importer and exporter types ----
OSType QTUtils_NormalExporterType_(OSType type);
OSType QTUtils_RealExporterType_(OSType type);
