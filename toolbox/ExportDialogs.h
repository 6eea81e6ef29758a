// Save dialogs that choose, with the output file, the format to export to and its settings: a
// movie export dialog listing the movie exporters that fit a movie or track, and an image export
// dialog listing the graphics exporters. Both add the plug-in's extra items ('DITL' 11566: a
// format popup, an options button that opens the exporter's settings dialog, a text of the
// current settings) to Navigation Services' save dialog, driven by a handler block of callbacks.
// Two convenience functions run the image dialog and then the export.
#pragma once

#include <stddef.h>

#include "ComponentCatalogues.h"
#include "Files.h"
#include "GraphicsExport.h"
#include "MacTypes.h"
#include "Movies.h"
#include "Navigation.h"

enum { kNoExporterErr = -8961 };

// Bits of an export request's flags.
enum {
  kNavExportFromProcedures = 0x8000,  // only movie exporters that export from procedures
  kNavExportValidateMovie = 0x10000,  // only movie exporters that accept the movie, when they can tell
};

// The extra items, relative to the first custom item.
enum { kNavExportDITLID = 11566, kNavExportFormatItem = 1, kNavExportOptionsItem = 2, kNavExportSettingsItem = 3 };

// Replacement for NavPutFile that a request may name (called with the same arguments).
typedef OSErr (*NavPutFileProcPtr)(AEDesc* defaultLocation, NavReplyRecord* reply, NavDialogOptions* dialogOptions,
                                   NavEventUPP eventProc, OSType fileType, OSType fileCreator, void* callBackUD);

// A (subtype, manufacturer) pair that admits movie exporters; manufacturer 0: any.
struct NavExportPair {
  OSType subtype;
  OSType manufacturer;
};

// The request of an export dialog.
struct NavExportParamBlock {
  UInt32 flags;
  ConstStr255Param windowTitle;  // Pascal strings or null
  ConstStr255Param defaultName;
  FSSpec* outSpec;               // receives the chosen file; may be null
  Component exporter;            // in: the exporter to preselect (0: the first); out: the one chosen
  QTAtomContainer settings;      // in: given to each exporter opened; out: the chosen one's (old disposed of)
  const NavExportPair* pairs;    // movie exporters: only those of these pairs, or null
  long pairCount;
  long userValue;                // copied into the handler block
  NavPutFileProcPtr putFileProc;  // replaces NavPutFile, or null
};
static_assert(sizeof(NavExportParamBlock) == 40, "NavExportParamBlock");

// The movie (track null: the whole movie) or the part of it to export; duration 0xFFFFFFFF: all.
struct MovieInput {
  Movie movie;
  Track track;
  TimeValue startTime;
  TimeValue duration;
};

struct NavExportHandler;
typedef OSErr (*NavExportHandlerProcPtr)(NavCBRecPtr parms, NavExportHandler* handler);

// What the callbacks share (cleared before use).
struct NavExportHandler {
  ExporterInfo* records;   // the locked exporter list
  long count;
  ExporterInfo* selected;  // the record chosen in the popup, or null
  ComponentInstance instance;  // the open exporter of the selected record, 0 when none
  void* input;             // MovieInput* or GraphicInput*
  NavExportParamBlock* request;
  NavExportHandlerProcPtr start;
  NavExportHandlerProcPtr customize;
  NavExportHandlerProcPtr format;
  NavExportHandlerProcPtr options;
  long userValue;
};
static_assert(sizeof(NavExportHandler) == 44, "NavExportHandler");

// The smallest custom area: this much wider and taller than its origin.
enum { kNavExportMinWidth = 370, kNavExportMinHeight = 73 };

// 0 with the request's outputs set; -50 for a null request or input; -8961 when no exporter
// fits; -128 when the person cancels.
OSErr NavExportMovieParamBlockDialog(MovieInput* input, NavExportParamBlock* request);
OSErr NavExportImageParamBlockDialog(GraphicInput* input, NavExportParamBlock* request);
// The image dialog, then the export to the chosen file (which keeps its previous contents when the
// export fails); -50 for a null input, request or out FSSpec.
OSErr ExportImageViaNavParamBlockDialog(GraphicInput* input, NavExportParamBlock* request);
// The image dialog with the format given as a subtype and the settings as a handle (both in/out;
// *settings replaced by a copy of the chosen settings).
OSErr NavExportImageDialog(GraphicInput* input, ConstStr255Param windowTitle, ConstStr255Param defaultName,
                           OSType* subtype, FSSpec* outSpec, Handle* settings);
// Exports the importer's image to the file the person chooses, offering the default file's name;
// the exporter's final settings are kept in the importer. *outValue (may be null) gets -2.
OSErr NavGraphicsImportDoExportImageFileDialog(GraphicsImportComponent importer, const FSSpec* defaultFile,
                                               ConstStr255Param windowTitle, OSType* subtype, FSSpec* outSpec,
                                               short* outValue);
// The movie exporters that fit the movie or track (a handle of ExporterInfo sorted by name
// ignoring case; the caller disposes of it), null when it cannot be made.
Handle BuildMovieExporterInfoHandle(NavExportParamBlock* request, Movie movie, Track track);

// The callbacks.
void NavExportEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* handlerBlock);
OSErr NavExportHandlerStart(NavCBRecPtr parms, NavExportHandler* handler);
OSErr NavExportHandlerCustomize(NavCBRecPtr parms, NavExportHandler* handler);
OSErr NavExportMovieHandlerFormat(NavCBRecPtr parms, NavExportHandler* handler);
OSErr NavExportMovieHandlerOptions(NavCBRecPtr parms, NavExportHandler* handler);
OSErr NavExportImageHandlerFormat(NavCBRecPtr parms, NavExportHandler* handler);
OSErr NavExportImageHandlerOptions(NavCBRecPtr parms, NavExportHandler* handler);

// The settings text item shows at most 255 characters of the text.
void NavExportSetSettingsFromBuf(NavCBRecPtr parms, const char* text, long length);
// Carriage returns become ", ", a trailing ", " is dropped, then as above.
void NavExportSetSettingsText(NavCBRecPtr parms, Handle text);
void NavExportSetOptionsButtonEnabled(NavCBRecPtr parms, Boolean enabled);
// The edited file name gets the extension (its trailing spaces removed, lower-cased) in place of
// its own; a zero extension only removes it.
void NavExportSetFilenameExtension(NavCBRecPtr parms, OSType extension);
