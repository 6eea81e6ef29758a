// QuickTime 7 stand-in: the calls of movie importers ('eat ') and movie exporters ('spit').
//
// As for graphics importers (ImageImport.h): badComponentInstance for a value that is neither an
// instance nor a component, badComponentSelector for a component of another kind or a call it
// does not implement. What the components publish about themselves is answered; importing,
// validating and exporting data are not implemented yet and answer badComponentSelector.
#pragma once
#include "AtomContainers.h"
#include "Components.h"
#include "MacTypes.h"

typedef ComponentInstance MovieImportComponent;
typedef ComponentInstance MovieExportComponent;

enum {
  kMovieImportValidateSelect = 0x0012,
  kMovieImportGetMIMETypeListSelect = 0x0014,
  kMovieExportGetFileNameExtensionSelect = 0x008B,
  kMovieExportGetSourceMediaTypeSelect = 0x008D,
};

// Flags of GetMovieImporterForDataRef.
enum {
  kGetMovieImporterValidateToFind = 1L << 0,
  kGetMovieImporterAllowNewFile = 1L << 1,
};

// The movie importer of a data reference ('alis', 'url ' or 'hndl'): for a file, the importer of
// its Finder type, else of its name's extension ('mov ' ... components); else the importer of the
// format its first bytes show (QuickTime movie atoms, AIFF, WAVE, JPEG, PNG, BMP, PICT after its
// 512-byte header). The flags change nothing here. cantFindHandler when no importer fits; the
// errors of resolving the reference and opening the data as they come.
TL_API OSErr GetMovieImporterForDataRef(OSType dataRefType, Handle dataRef, long flags, Component* importer);

// A new atom container (the caller disposes of it) with 'desc', 'mime' and 'ext ' atoms of ID i
// at the root for each format i (badComponentSelector without hasMovieImportMIMEList).
TL_API ComponentResult MovieImportGetMIMETypeList(MovieImportComponent ci, QTAtomContainer* mimeInfo);
TL_API ComponentResult MovieImportValidate(MovieImportComponent ci, const FSSpec* theFile, Handle theData,
                                           Boolean* valid);
// The extension of the files the exporter writes, as a four-character code padded with spaces.
TL_API ComponentResult MovieExportGetFileNameExtension(MovieExportComponent ci, OSType* extension);
// The media type of the tracks the exporter exports (0 for a whole movie).
TL_API ComponentResult MovieExportGetSourceMediaType(MovieExportComponent ci, OSType* mediaType);
