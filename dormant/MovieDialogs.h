// The open-movie dialogs for one file or several (restricted by importer flags), the settings of
// a movie import or export component passed through a settings BLOB, and the save and export
// dialogs, which are not supported (they answer 0).
#pragma once

#include "FileDialogs.h"
#include "HostArray.h"
#include "Movies.h"
#include "TextBlock.h"

// Importer flags: 1 accept files by their type and extension (as without flags); 2 the MPEG
// importers; 4 the sound and music importers; 8 the graphics importer; 16 every importer.
enum {
  kImporterFlagByTypeAndExtension = 1,
  kImporterFlagMPEG = 2,
  kImporterFlagSound = 4,
  kImporterFlagGraphics = 8,
  kImporterFlagAll = 16,
};

// The path of the file chosen (empty first); -50 when the dialog gave no file.
long TL_DoOpenMovieDialog(CTextBlock* path, unsigned char* prompt, CTextBlock* defaultPath, long importerFlags);
// The paths of the files chosen, in order, into a text array (-50 for another array, or when the
// dialog gave no file).
long TL_DoOpenMultipleMoviesDialog(CArray* paths, unsigned char* prompt, CTextBlock* defaultPath, long importerFlags);
long TL_DoSaveMovieDialog(CTextBlock* path, unsigned char* prompt, CTextBlock* defaultPath, unsigned char* fileName,
                          long flags, long* result);
long TL_DoExportMovieDialog(long movie, CTextBlock* path, unsigned char* prompt, CTextBlock* defaultPath,
                            unsigned char* fileName, long flags, long* result, Handle* settings, CArray* array);
// The component's settings dialog over the settings BLOB (given to the component first when it
// holds more than an empty container): the settings the component then has replace the BLOB's;
// -128 when the person cancels the component's own dialog (the BLOB stays as it was).
long TL_DoImportSettingsDialog(CTextBlock* unused, long component, Handle* settings);
long TL_DoExportSettingsDialog(long unused, long component, Handle* settings);

// A new handle of the chosen files' 70-byte FSSpecs in *fileList (null first and on error).
long DoOpenMoviesDialog(Handle* fileList, ConstStr255Param prompt, CTextBlock* defaultPath, long importerFlags,
                        bool several);
// The subtypes of the movie importers the flags choose, in the shared sorted catalogue's order,
// in a new handle (null first, and when none is chosen or on error); -108 without a catalogue.
long BuildImporterTypesArrayForFlags(UInt8 flags, Handle* types);
