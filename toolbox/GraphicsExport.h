// Writing an image through a QuickTime graphics exporter with an export settings container that
// the caller may hand in and get back: the image is a graphics importer, a GWorld, a pixel map or
// a block of compressed data (GraphicInput); the output a data reference, a handle or a file.
// Before the export the settings are adapted to the image (thumbnail, EXIF, metadata, colour
// profile, resolution, depth); after it IPTC data may be put into a JPEG file, and the settings go
// back without the per-image values added. Also the one-line summary of a movie exporter's video
// settings that the export dialog shows.
#pragma once

#include <stddef.h>

#include "AtomContainers.h"
#include "Files.h"
#include "ImageImport.h"
#include "MacTypes.h"
#include "MovieImportExport.h"
#include "Movies.h"

// The kinds of image an export reads.
enum {
  kGraphicInputImporter = 'GRIP',  // source: a graphics importer instance
  kGraphicInputGWorld = 'GWLD',    // source: a GWorldPtr
  kGraphicInputPtr = 'PTR ',       // source: compressed data; size and description
  kGraphicInputPixMap = 'PXMP',    // source: a PixMapHandle
};

// The source of an export (24 bytes).
struct GraphicInput {
  OSType kind;
  void* source;
  long size;                           // 'PTR ': the data's size
  ImageDescriptionHandle description;  // 'PTR ': the data's description
  UserData metadata;                   // metadata to embed, or null
  Handle profile;                      // a ColorSync profile to embed, or null
};
static_assert(sizeof(GraphicInput) == 24, "GraphicInput");
static_assert(offsetof(GraphicInput, source) == 4 && offsetof(GraphicInput, size) == 8 &&
                  offsetof(GraphicInput, description) == 12 && offsetof(GraphicInput, metadata) == 16 &&
                  offsetof(GraphicInput, profile) == 20,
              "GraphicInput");

// Export flags (other bits are passed along).
enum {
  kGraphicExportEmbedProfile = 2,
  kGraphicExportEmbedMetadata = 4,
  kGraphicExportWriteThumbnail = 8,
};

// The EXIF thumbnail's size (160 x 120).
extern long gExportExifThumbWidth;
extern long gExportExifThumbHeight;

// Gives the exporter the input by its kind; -50 for a kind not listed.
ComponentResult QTUtils_SetGraphicsExportInput(GraphicsExportComponent exporter, const GraphicInput* input);

// ---- exports ----
OSErr QTUtils_ExportToDataRef(GraphicInput* input, Handle dataRef, OSType dataRefType, Component exporter,
                              Handle* settings, UInt32 flags);
OSErr QTUtils_ExportToDataRefWithExporter(GraphicInput* input, Handle dataRef, OSType dataRefType,
                                          GraphicsExportComponent exporter, Handle* settings, UInt32 flags);
// *out: a handle the caller passes in is disposed of; the output in a new handle on success.
OSErr QTUtils_ExportToHandle(GraphicInput* input, Handle* out, OSType format, Handle* settings, UInt32 flags);
// The file keeps its previous contents when the export fails (the output is written beside it and
// replaces it when whole); -48 when the input importer reads that very file.
OSErr QTUtils_ExportToFile(GraphicInput* input, const FSSpec* theSpec, OSType format, Handle* settings,
                           UInt32 flags);
// The export dialog chooses the format, file and settings, then the export runs.
OSErr QTUtils_ExportToFileWithPrompt(GraphicInput* input, ConstStr255Param defaultName, ConstStr255Param prompt,
                                     FSSpec* outSpec, OSType* format, Handle* settings, UInt32 flags);

// ---- settings around an export ----
OSErr ApplyExportToDataRefSettings(GraphicInput* input, GraphicsExportComponent exporter, Handle settings,
                                   UInt32 flags);
// Hands the exporter's settings back into *settings without what was added per image.
OSErr RetrieveExportToDataRefSettings(GraphicInput* input, GraphicsExportComponent exporter, Handle* settings,
                                      UInt32 flags, Boolean depthFree);
// Whether EXIF should be written for this export, and whether the format and depth allow it.
Boolean ShouldEnableExif(GraphicInput* input, GraphicsExportComponent exporter, UInt32 flags);
Boolean CanEnableExif(GraphicInput* input, GraphicsExportComponent exporter, QTAtomContainer settings);

// Each finds the child of 'vide' (the first of its type) or inserts it, and sets its data.
OSErr ApplyThumbnailSetting(QTAtomContainer settings, QTAtom vide, Boolean thumbnail);
OSErr ApplyExifSetting(QTAtomContainer settings, QTAtom vide, Boolean exif);
OSErr ApplyResolutionSetting(QTAtomContainer settings, QTAtom vide, Fixed hRes, Fixed vRes);
OSErr ApplyTagSetting(QTAtomContainer settings, QTAtom vide, Handle tags);         // null removes it
OSErr ApplyProfileSetting(QTAtomContainer settings, QTAtom vide, Handle profile);  // null removes it
OSErr RemoveExifSetting(QTAtomContainer settings, QTAtom vide);
OSErr RemoveResolutionSetting(QTAtomContainer settings, QTAtom vide);
Boolean HasResolutionSetting(QTAtomContainer settings, QTAtom vide);
// The depth field of 'vide'/'sptl' (vide 0: looked up); 0 when anything is missing.
short GetExportSettingsDepth(QTAtomContainer settings, QTAtom vide);
OSErr SetExportSettingsDepth(QTAtomContainer settings, QTAtom vide, short depth);

// The depth of the input's image (0 for a kind not listed or a failure), and its resolution
// (72 dpi unless its description gives one).
short GetGraphicInputDepth(GraphicInput* input);
OSErr GetGraphicInputRes(GraphicInput* input, Fixed* hRes, Fixed* vRes);

// Puts the input's IPTC data into the JPEG output as an APP13 segment before its start of scan.
OSErr PostExportToDataRefInjectIPTC(GraphicInput* input, GraphicsExportComponent exporter, unsigned long outputSize);

// "Codec: '<name>', Depth: 24, Normal Quality, Frame Rate: 15.00" from a movie exporter's video
// settings, at most size bytes with the NUL.
OSErr QTUtils_GetMovieExportSettingsAsText(MovieExportComponent exporter, char* text, long size);
