// QuickTime 7 stand-in: the calls of movie importers ('eat ') and movie exporters ('spit').
//
// As for graphics importers (ImageImport.h): badComponentInstance for a value that is neither an
// instance nor a component, badComponentSelector for a component of another kind or a call it
// does not implement. What the components publish about themselves is answered; importing,
// validating and exporting data are not implemented yet and answer badComponentSelector.
//
// Movie exporters keep export settings (an atom container) and validate a movie by its media:
// an exporter of one media type ('soun', 'text', 'vide') accepts a movie or track that has a track
// of that media, the QuickTime movie exporter every movie. Their settings dialog is headless:
// MovieExportDoUserDialog takes the next answer a test queued (TLQT_QueueExportSettingsAnswer,
// shared with the graphics exporters' settings dialog), cancelled without one.
#pragma once
#include "AtomContainers.h"
#include "Components.h"
#include "MacTypes.h"
#include "Movies.h"

typedef ComponentInstance MovieImportComponent;
typedef ComponentInstance MovieExportComponent;

enum {
  kMovieImportValidateSelect = 0x0012,
  kMovieImportGetMIMETypeListSelect = 0x0014,
  kMovieExportGetSettingsAsAtomContainerSelect = 0x0084,
  kMovieExportSetSettingsFromAtomContainerSelect = 0x0085,
  kMovieExportDoUserDialogSelect = 0x0086,
  kMovieExportValidateSelect = 0x0088,
  kMovieExportFromProceduresToDataRefSelect = 0x0089,  // not implemented by the built-in exporters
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

// The settings: a new container (the caller's). Video exporters (and the QuickTime movie
// exporter) start with 'vide' holding 'sptl' (14 bytes, big-endian: codec type, codec 0, depth,
// spatial quality) and 'tprl' (12 bytes: temporal quality, frame rate (Fixed, 0: best), key frame
// rate); the others with an empty container.
TL_API ComponentResult MovieExportGetSettingsAsAtomContainer(MovieExportComponent ci, QTAtomContainer* settings);
// Keeps a copy of the container; paramErr for a null or damaged one (nothing changes).
TL_API ComponentResult MovieExportSetSettingsFromAtomContainer(MovieExportComponent ci, QTAtomContainer settings);
// Whether the exporter can export the movie (onlyThisTrack null) or the track; paramErr without
// either or without valid.
TL_API ComponentResult MovieExportValidate(MovieExportComponent ci, Movie theMovie, Track onlyThisTrack,
                                           Boolean* valid);
// The settings dialog: *canceled true when the person cancels (settings unchanged), else the
// settings the person chose are kept. noErr either way.
TL_API ComponentResult MovieExportDoUserDialog(MovieExportComponent ci, Movie theMovie, Track onlyThisTrack,
                                               TimeValue startTime, TimeValue duration, Boolean* canceled);
