// QuickTime 7 stand-in: the calls of movie importers ('eat ') and movie exporters ('spit').
//
// As for graphics importers (ImageImport.h): badComponentInstance for a value that is neither an
// instance nor a component, badComponentSelector for a component of another kind or a call it
// does not implement. What the components publish about themselves is answered.
//
// Importing (MovieImportFile): the WAVE and AIFF importers add a sound track that reads the
// file's samples in place (PCM of 8 or 16 bits); the image importers (PICT, JPEG, PNG, BMP and
// the generic graphics importer) add a video track of one frame lasting one second, decoded
// through the graphics importers and stored as PNG in the movie's default data reference; the
// QuickTime movie importer adds the file's tracks, reading their samples where they are. The
// text importer does not import (badComponentSelector).
//
// Exporting (MovieExportToFile): the QuickTime movie exporter writes a self-contained movie
// (FlattenMovieData), the WAVE and AIFF exporters the samples of the first enabled sound track
// (or the track given) as 16-bit (or 8-bit) PCM, the PICT and BMP exporters the frame at the
// start time through the graphics exporters. The µLaw and text exporters do not export. A file
// is written whole beside its target and takes the target's place only then: a failed or
// cancelled export leaves the file that was there. fBsyErr when the movie reads samples from
// the target file.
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
  kMovieImportFileSelect = 0x0002,
  kMovieImportSetProgressProcSelect = 0x0008,
  kMovieImportDoUserDialogSelect = 0x000B,  // not implemented by the built-in importers
  kMovieImportGetSettingsAsAtomContainerSelect = 0x0015,
  kMovieImportSetSettingsFromAtomContainerSelect = 0x0016,
  kMovieExportToFileSelect = 0x0081,
  kMovieExportSetProgressProcSelect = 0x0082,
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

// Flags of MovieImportFile.
enum {
  movieImportCreateTrack = 1L << 0,   // new tracks (else the file's tracks are inserted into the movie)
  movieImportInParallel = 1L << 1,    // the movie's other tracks do not move
  movieImportMustUseTrack = 1L << 2,  // into targetTrack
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

// ---- importing ----
// Imports the file into theMovie at atTime (its scale; below 0: the end of targetTrack, or of
// the movie). inFlags movieImportMustUseTrack: into targetTrack (paramErr without one, or when
// the file has no track of its media type); movieImportCreateTrack: into new tracks, and
// without movieImportInParallel the movie's tracks that go on past atTime get empty time
// first; neither: the file's tracks are inserted as InsertMovieSegment does. *usedTrack (may
// be null) receives the track that got the first of the file's tracks, *addedDuration (may be
// null) the duration added in the movie's scale. The progress procedure is called with open,
// update 0 and 1, close before the movie changes: a non-zero answer gives progressProcAborted
// and leaves the movie as it was. Errors: paramErr (no file or movie), the file's and the
// decoder's errors (invalidMovie for a file that holds no sound, image or movie of the
// importer's format; featureUnsupported for sound of another sample size or coding, or a rate
// above 65535).
TL_API ComponentResult MovieImportFile(MovieImportComponent ci, const FSSpec* theFile, Movie theMovie,
                                       Track targetTrack, Track* usedTrack, TimeValue atTime,
                                       TimeValue* addedDuration, long inFlags, long* outFlags);
TL_API ComponentResult MovieImportSetProgressProc(MovieImportComponent ci, MovieProgressUPP proc, long refcon);
// The importer's settings: a new container (the caller's); empty until settings are set.
TL_API ComponentResult MovieImportGetSettingsAsAtomContainer(MovieImportComponent ci, QTAtomContainer* settings);
// Keeps a copy of the container; paramErr for a null or damaged one (nothing changes).
TL_API ComponentResult MovieImportSetSettingsFromAtomContainer(MovieImportComponent ci, QTAtomContainer settings);
// badComponentSelector: the built-in importers have no settings dialog.
TL_API ComponentResult MovieImportDoUserDialog(MovieImportComponent ci, const FSSpec* theFile, Handle theData,
                                               Boolean* canceled);

// ---- exporting ----
// Exports [startTime, startTime + duration) of the movie (or only the track) into the file, which
// is made when missing (the exporter's file type, creator 'TVOD'). paramErr without a file or a
// movie, or for a track of another media than the exporter's (invalidTrack when the movie has
// no track of that media); badComponentSelector for an exporter that does not export; fBsyErr
// when the movie reads samples from that file; progressProcAborted after a cancel (nothing
// written). The progress procedure gets open, updates and close.
TL_API ComponentResult MovieExportToFile(MovieExportComponent ci, const FSSpec* theFile, Movie theMovie,
                                         Track onlyThisTrack, TimeValue startTime, TimeValue duration);
TL_API ComponentResult MovieExportSetProgressProc(MovieExportComponent ci, MovieProgressUPP proc, long refcon);

// ---- converting ----
// A new movie file (replacing any file there) holding the input file imported with new tracks
// (movieImportCreateTrack) by userComp, or the importer GetMovieImporterForDataRef finds.
// fBsyErr when the output is the input file (nothing is touched); on any failure the output
// file that was there stays. resID (may be null) receives the movie's resource id.
TL_API OSErr ConvertFileToMovieFile(const FSSpec* inputFile, const FSSpec* outputFile, OSType creator,
                                    ScriptCode scriptTag, short* resID, long flags, ComponentInstance userComp,
                                    MovieProgressUPP proc, long refCon);
// Exports the whole movie (or the track) with userComp, or the movie exporter of fileType.
// cantFindHandler when there is none.
TL_API OSErr ConvertMovieToFile(Movie theMovie, Track onlyTrack, FSSpec* outputFile, OSType fileType, OSType creator,
                                ScriptCode scriptTag, short* resID, long flags, ComponentInstance userComp);
