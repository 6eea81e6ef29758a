// QuickTime 7 stand-in: the calls of graphics importers ('grip') and graphics exporters ('grex').
//
// Every call takes an instance (or a component, see Components.h) and answers
// badComponentInstance for anything else and badComponentSelector when the component is not a
// graphics importer (exporter) or does not implement the call. What an importer or exporter
// publishes about itself (its MIME type list, default file type and creator) and the data
// reference it is given are kept; decoding and encoding images are not implemented yet: those
// calls answer badComponentSelector.
#pragma once
#include "AtomContainers.h"
#include "Components.h"
#include "ImageCompression.h"

typedef ComponentInstance GraphicsImportComponent;
typedef ComponentInstance GraphicsExportComponent;

enum {
  kGraphicsImportSetDataReferenceSelect = 0x0001,
  kGraphicsImportGetDataReferenceSelect = 0x0002,
  kGraphicsImportGetImageDescriptionSelect = 0x0005,
  kGraphicsImportGetDataOffsetAndSizeSelect = 0x0006,
  kGraphicsImportReadDataSelect = 0x0007,
  kGraphicsImportValidateSelect = 0x0011,
  kGraphicsImportGetMIMETypeListSelect = 0x0029,
  kGraphicsExportGetDefaultFileTypeAndCreatorSelect = 0x0008,
  kGraphicsExportGetMIMETypeListSelect = 0x000C,
};

// The importer reads its image from the data a data reference names ('hndl', 'alis', 'url ');
// the reference is copied. paramErr for a null handle.
TL_API ComponentResult GraphicsImportSetDataReference(GraphicsImportComponent ci, Handle dataRef, OSType dataReType);
// A copy of the data reference (the caller disposes of it); null and type 0 when none was given.
TL_API ComponentResult GraphicsImportGetDataReference(GraphicsImportComponent ci, Handle* dataRef, OSType* dataReType);
TL_API ComponentResult GraphicsImportValidate(GraphicsImportComponent ci, Boolean* valid);
TL_API ComponentResult GraphicsImportGetImageDescription(GraphicsImportComponent ci, ImageDescriptionHandle* desc);
TL_API ComponentResult GraphicsImportGetDataOffsetAndSize(GraphicsImportComponent ci, unsigned long* offset,
                                                          unsigned long* size);
TL_API ComponentResult GraphicsImportReadData(GraphicsImportComponent ci, void* dataPtr, unsigned long dataOffset,
                                              unsigned long dataSize);
// The image's metadata, added to the given user data.
TL_API ComponentResult GraphicsImportGetMetaData(GraphicsImportComponent ci, void* userData);
// A new atom container (the caller disposes of it): for each format i, 'desc' (its description),
// 'mime' (its MIME types, comma-separated) and 'ext ' (its extensions) atoms of ID i at the root.
TL_API ComponentResult GraphicsImportGetMIMETypeList(GraphicsImportComponent ci, void* qtAtomContainerPtr);

TL_API ComponentResult GraphicsExportGetDefaultFileTypeAndCreator(GraphicsExportComponent ci, OSType* fileType,
                                                                  OSType* fileCreator);
// A new atom container: the root atoms of an importer's list ('desc', 'mime', 'ext ' of ID 1) and
// one 'expo' atom of ID 1 holding the format's 'desc' and 'mime' atoms.
TL_API ComponentResult GraphicsExportGetMIMETypeList(GraphicsExportComponent ci, void* qtAtomContainerPtr);
