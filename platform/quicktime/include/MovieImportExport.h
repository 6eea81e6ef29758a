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

// A new atom container (the caller disposes of it) with 'desc', 'mime' and 'ext ' atoms of ID i
// at the root for each format i (badComponentSelector without hasMovieImportMIMEList).
TL_API ComponentResult MovieImportGetMIMETypeList(MovieImportComponent ci, QTAtomContainer* mimeInfo);
TL_API ComponentResult MovieImportValidate(MovieImportComponent ci, const FSSpec* theFile, Handle theData,
                                           Boolean* valid);
// The extension of the files the exporter writes, as a four-character code padded with spaces.
TL_API ComponentResult MovieExportGetFileNameExtension(MovieExportComponent ci, OSType* extension);
// The media type of the tracks the exporter exports (0 for a whole movie).
TL_API ComponentResult MovieExportGetSourceMediaType(MovieExportComponent ci, OSType* mediaType);
