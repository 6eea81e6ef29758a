// QuickTime 7 stand-in: graphics importers ('grip') and graphics exporters ('grex').
//
// Every call takes an instance (or a component, see Components.h) and answers
// badComponentInstance for anything else, and badComponentSelector when the component is not a
// graphics importer (exporter) or does not implement the call.
//
// Importers ('grip', manufacturer 'appl'): 'PICT' (PICT files: a 512-byte header, then version 2
// PICT data), 'JPEG', 'PNGf', 'BMPf', 'GIFf' (every frame an image), 'TIFF' (every directory an
// image), 'qtif' (QuickTime Image files: 'idsc' and 'idat' atoms) and the generic 'grip', which
// stands for all of them: given data, it reads them with the importer their bytes name.
//
// An importer reads its image from a data reference ('hndl': a handle holding a Handle, which may
// be followed by a Pascal file name and 'ftyp' and 'mime' atoms; 'alis'; 'url ' file:// and
// loopback http://), between the offset and the limit set (the whole data by default). The
// bytes are read when something about the image is first asked, and again after the data change.
// Damaged or truncated image bytes answer codecBadDataErr (never more than the data are read);
// an importer without data answers dataNoDataRef.
//
// Drawing: the current image is decoded at its natural size and drawn, through the importer's
// matrix, into its graphics world (the current port when none was set) as the Image Compression
// Manager draws pixels: the source rectangle (the natural bounds by default) through the matrix
// (any matrix: CopyBits for moves and scales, the nearest pixel of the inverse mapping otherwise),
// in the graphics mode with its op colour; the quality is kept but changes nothing.
//
// Exporters ('grex', manufacturer 'appl'): 'PICT' (a 512-byte zero header, then the picture),
// 'JPEG', 'PNGf', 'BMPf', 'TIFF', and the base exporter 'base' (nothing of its own). The input is
// a graphics importer (its current image at natural size), a graphics world, a pixel map, a
// picture or compressed data with their image description; the output a data reference ('hndl',
// 'alis'), a file or a handle, written whole by GraphicsExportDoExport (a file is replaced only
// when the export succeeded).
#pragma once
#include "AtomContainers.h"
#include "Components.h"
#include "Files.h"
#include "ImageCompression.h"
#include "Movies.h"
#include "QDOffscreen.h"

typedef ComponentInstance GraphicsImportComponent;
typedef ComponentInstance GraphicsExportComponent;

enum {
  kQTFileTypeGIF = 'GIFf',
  kQTFileTypeTIFF = 'TIFF',
  kQTFileTypeQuickTimeImage = 'qtif',
};

// The alpha graphics modes are in Movies.h, QuickDraw's transfer modes in QuickDraw.h.

// Importer flags (GraphicsImportSetFlags).
enum {
  kGraphicsImporterDontDoGammaCorrection = 1L << 0,
  kGraphicsImporterTrustResolutionFromFile = 1L << 1,
  kGraphicsImporterEnableSubPixelPositioning = 1L << 2,
  kGraphicsImporterDontUseColorMatching = 1L << 3,
};

// GetGraphicsImporterForFileWithFlags / ...ForDataRefWithFlags.
enum { kDontUseValidateToFindGraphicsImporter = 1L << 0 };

// Metadata items of an image (GraphicsImportGetMetaData): 'nth?' lists four-character codes of
// what the image is in its file.
enum {
  kQTMetaDataImageKindType = 'nth?',
  kQTImageIsThumbnail = 'n=th',
  kQTImageIsLayer = 'n=ly',
  kQTImageIsPage = 'n=pg',
  kQTImageIsReducedResolution = 'n=rs',
};

// The progress procedure of a drawing (ICMProgressProcRecord, ImageCompression.h): message
// codecProgressOpen, then codecProgressUpdatePercent with the part done (Fixed, 0 to 1), then
// codecProgressClose; a non-zero answer to an update stops the drawing with codecAbortErr.

// Selectors of the importer calls (ComponentFunctionImplemented, CallComponentCanDo).
enum {
  kGraphicsImportSetDataReferenceSelect = 0x0001,
  kGraphicsImportGetDataReferenceSelect = 0x0002,
  kGraphicsImportSetDataFileSelect = 0x0003,
  kGraphicsImportGetDataFileSelect = 0x0004,
  kGraphicsImportGetImageDescriptionSelect = 0x0005,
  kGraphicsImportGetDataOffsetAndSizeSelect = 0x0006,
  kGraphicsImportReadDataSelect = 0x0007,
  kGraphicsImportSetSourceRectSelect = 0x000A,
  kGraphicsImportGetSourceRectSelect = 0x000B,
  kGraphicsImportGetNaturalBoundsSelect = 0x000C,
  kGraphicsImportDrawSelect = 0x000D,
  kGraphicsImportSetGWorldSelect = 0x000E,
  kGraphicsImportGetGWorldSelect = 0x000F,
  kGraphicsImportSetMatrixSelect = 0x0010,
  kGraphicsImportValidateSelect = 0x0011,
  kGraphicsImportGetMatrixSelect = 0x0012,
  kGraphicsImportSetBoundsRectSelect = 0x0013,
  kGraphicsImportGetBoundsRectSelect = 0x0014,
  kGraphicsImportSetQualitySelect = 0x0015,
  kGraphicsImportGetQualitySelect = 0x0016,
  kGraphicsImportSetGraphicsModeSelect = 0x0017,
  kGraphicsImportGetGraphicsModeSelect = 0x0018,
  kGraphicsImportSetProgressProcSelect = 0x0019,
  kGraphicsImportGetProgressProcSelect = 0x001A,
  kGraphicsImportGetAsPictureSelect = 0x001B,
  kGraphicsImportSetDataHandleSelect = 0x001C,
  kGraphicsImportGetMetaDataSelect = 0x0021,
  kGraphicsImportGetMIMETypeListSelect = 0x0029,
  kGraphicsImportGetDataHandleSelect = 0x002C,
  kGraphicsImportGetImageCountSelect = 0x002E,
  kGraphicsImportSetImageIndexSelect = 0x002F,
  kGraphicsImportGetImageIndexSelect = 0x0030,
  kGraphicsImportSetDataReferenceOffsetAndLimitSelect = 0x0035,
  kGraphicsImportGetDataReferenceOffsetAndLimitSelect = 0x0036,
  kGraphicsImportGetExportSettingsAsAtomContainerSelect = 0x003F,
  kGraphicsImportSetExportSettingsFromAtomContainerSelect = 0x0040,
  kGraphicsImportGetColorSyncProfileSelect = 0x0045,
  kGraphicsImportSetFlagsSelect = 0x004C,
  kGraphicsImportGetFlagsSelect = 0x004D,
  kGraphicsImportGetDefaultMatrixSelect = 0x0037,
};

// ---- finding an importer ----
// Opens the importer of a file: the one whose format the bytes are (signatures), else the one
// of the file's type, else the one of its name's extension. cantFindHandler when none fits; the
// File Manager's error for a file that cannot be read. The importer reads the file through an
// alias data reference.
TL_API OSErr GetGraphicsImporterForFile(const FSSpec* theFile, ComponentInstance* gi);
// The same; flags are accepted (kDontUseValidateToFindGraphicsImporter: no difference here).
TL_API OSErr GetGraphicsImporterForFileWithFlags(const FSSpec* theFile, ComponentInstance* gi, long flags);
// The same for data a data reference names ('hndl' with its file name, 'ftyp' and 'mime'
// extensions counting like a file's name and type; 'alis'; 'url ', whose name is the text after
// its last '/'). The importer keeps a copy of the reference.
TL_API OSErr GetGraphicsImporterForDataRef(Handle dataRef, OSType dataRefType, ComponentInstance* gi);
TL_API OSErr GetGraphicsImporterForDataRefWithFlags(Handle dataRef, OSType dataRefType, ComponentInstance* gi,
                                                    long flags);

// ---- an importer's data ----
// The importer reads its image from the data a data reference names; the reference is copied.
// paramErr for a null handle. Each of these drops what was read before and makes image 1 current.
TL_API ComponentResult GraphicsImportSetDataReference(GraphicsImportComponent ci, Handle dataRef, OSType dataReType);
// A copy of the data reference (the caller disposes of it); null and type 0 when none was given.
TL_API ComponentResult GraphicsImportGetDataReference(GraphicsImportComponent ci, Handle* dataRef, OSType* dataReType);
// Through an alias data reference of the file.
TL_API ComponentResult GraphicsImportSetDataFile(GraphicsImportComponent ci, const FSSpec* theFile);
// The file of an 'alis' reference; paramErr for other data (and a zeroed FSSpec).
TL_API ComponentResult GraphicsImportGetDataFile(GraphicsImportComponent ci, FSSpec* theFile);
// The handle itself is read (not copied): it must outlive its use by the importer.
TL_API ComponentResult GraphicsImportSetDataHandle(GraphicsImportComponent ci, Handle h);
// The handle of a 'hndl' reference; nilHandleErr (-109) for other data or none.
TL_API ComponentResult GraphicsImportGetDataHandle(GraphicsImportComponent ci, Handle* h);
// Only the bytes from offset up to limit are the image (limit 0xFFFFFFFF: to the end).
TL_API ComponentResult GraphicsImportSetDataReferenceOffsetAndLimit(GraphicsImportComponent ci, unsigned long offset,
                                                                    unsigned long limit);
TL_API ComponentResult GraphicsImportGetDataReferenceOffsetAndLimit(GraphicsImportComponent ci, unsigned long* offset,
                                                                    unsigned long* limit);
// Where the image's compressed data lie in the data reference: a PICT importer's start after the
// 512-byte file header; a QuickTime Image's are its 'idat' atom's; other formats' are the whole
// file (the codec of their description reads the file).
TL_API ComponentResult GraphicsImportGetDataOffsetAndSize(GraphicsImportComponent ci, unsigned long* offset,
                                                          unsigned long* size);
// Bytes of the data reference at dataOffset; endOfDataReached past the end of the data (or the
// limit), paramErr for a null pointer.
TL_API ComponentResult GraphicsImportReadData(GraphicsImportComponent ci, void* dataPtr, unsigned long dataOffset,
                                              unsigned long dataSize);
// True when the data are an image of the importer's format (the generic importer: of any format).
TL_API ComponentResult GraphicsImportValidate(GraphicsImportComponent ci, Boolean* valid);

// ---- what the image is ----
// (0, 0, height, width) of the current image.
TL_API ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent ci, Rect* naturalBounds);
// A new description (the caller disposes of it) of the current image: the codec type of its
// data ('jpeg', 'png ', 'PICT', 'WRLE' for BMP, 'gif ', 'tiff', or a QuickTime Image's own), its
// size, resolution, data size and depth (1 to 32; 33 to 40 for grey images; indexed images carry
// their colour table after the record, clutID 0; direct ones clutID -1).
TL_API ComponentResult GraphicsImportGetImageDescription(GraphicsImportComponent ci, ImageDescriptionHandle* desc);
TL_API ComponentResult GraphicsImportGetImageCount(GraphicsImportComponent ci, unsigned long* imageCount);
// 1 to the count (paramErr otherwise); the source rectangle goes back to the image's natural
// bounds.
TL_API ComponentResult GraphicsImportSetImageIndex(GraphicsImportComponent ci, unsigned long imageIndex);
TL_API ComponentResult GraphicsImportGetImageIndex(GraphicsImportComponent ci, unsigned long* imageIndex);
// Adds the current image's metadata to the user data (void*: a UserData): 'nth?' with the kinds
// of the image in its file (TIFF pages and reduced-resolution copies), 'exif' (the EXIF block, a
// TIFF structure), 'gps ' when it has a GPS directory, 'iptc' (IPTC records), and text items
// (region 0) from EXIF's and PNG's texts: 0xA9 'nam' title, 'des' description, 'aut' author or
// artist, 'cpy' copyright, 'mak' make, 'mod' model, 'swr' software, 'day' date, 'cmt' comment.
TL_API ComponentResult GraphicsImportGetMetaData(GraphicsImportComponent ci, void* userData);
// A new handle with the image's ICC profile (JPEG APP2, PNG iCCP, TIFF, QuickTime Image 'iicc');
// null when it has none.
TL_API ComponentResult GraphicsImportGetColorSyncProfile(GraphicsImportComponent ci, Handle* profile);
// A new atom container (the caller disposes of it): for each format i, 'desc' (its description),
// 'mime' (its MIME types, comma-separated) and 'ext ' (its extensions) atoms of ID i at the root.
TL_API ComponentResult GraphicsImportGetMIMETypeList(GraphicsImportComponent ci, void* qtAtomContainerPtr);

// ---- how it is drawn ----
TL_API ComponentResult GraphicsImportSetMatrix(GraphicsImportComponent ci, const MatrixRecord* matrix);
TL_API ComponentResult GraphicsImportGetMatrix(GraphicsImportComponent ci, MatrixRecord* matrix);
// The identity: files hold no orientation here.
TL_API ComponentResult GraphicsImportGetDefaultMatrix(GraphicsImportComponent ci, MatrixRecord* defaultMatrix);
// The part of the image drawn (image coordinates); paramErr for an empty one.
TL_API ComponentResult GraphicsImportSetSourceRect(GraphicsImportComponent ci, const Rect* sourceRect);
TL_API ComponentResult GraphicsImportGetSourceRect(GraphicsImportComponent ci, Rect* sourceRect);
// Sets the matrix that maps the source rectangle onto bounds; Get answers the source rectangle
// through the matrix.
TL_API ComponentResult GraphicsImportSetBoundsRect(GraphicsImportComponent ci, const Rect* bounds);
TL_API ComponentResult GraphicsImportGetBoundsRect(GraphicsImportComponent ci, Rect* bounds);
// Where Draw draws (null: the current port at the time of the drawing).
TL_API ComponentResult GraphicsImportSetGWorld(GraphicsImportComponent ci, CGrafPtr port, GDHandle gd);
TL_API ComponentResult GraphicsImportGetGWorld(GraphicsImportComponent ci, CGrafPtr* port, GDHandle* gd);
// A QuickDraw transfer mode CopyBits knows (ditherCopy by default); transparent leaves out
// source pixels of the op colour. The alpha modes draw each pixel by its alpha over what is there.
// An unknown mode makes Draw answer paramErr.
TL_API ComponentResult GraphicsImportSetGraphicsMode(GraphicsImportComponent ci, long graphicsMode,
                                                     const RGBColor* opColor);
TL_API ComponentResult GraphicsImportGetGraphicsMode(GraphicsImportComponent ci, long* graphicsMode,
                                                     RGBColor* opColor);
TL_API ComponentResult GraphicsImportSetQuality(GraphicsImportComponent ci, CodecQ quality);
TL_API ComponentResult GraphicsImportGetQuality(GraphicsImportComponent ci, CodecQ* quality);
TL_API ComponentResult GraphicsImportSetFlags(GraphicsImportComponent ci, long flags);
TL_API ComponentResult GraphicsImportGetFlags(GraphicsImportComponent ci, long* flags);
// The record is copied; a null record or procedure removes it.
TL_API ComponentResult GraphicsImportSetProgressProc(GraphicsImportComponent ci, ICMProgressProcRecordPtr progressProc);
TL_API ComponentResult GraphicsImportGetProgressProc(GraphicsImportComponent ci, ICMProgressProcRecordPtr progressProc);
// Decodes the current image and draws it (see above). codecAbortErr when the progress procedure
// stops it; paramErr when the graphics world's pixels are purged.
TL_API ComponentResult GraphicsImportDraw(GraphicsImportComponent ci);
// A new picture of the current image at natural size (for a PICT file, its own picture): one
// CopyBits of its pixels at the image's resolution.
TL_API ComponentResult GraphicsImportGetAsPicture(GraphicsImportComponent ci, PicHandle* picture);
// The export settings the importer keeps for its image (an atom container, a copy each way);
// an importer that was given none answers an empty container.
TL_API ComponentResult GraphicsImportGetExportSettingsAsAtomContainer(GraphicsImportComponent ci,
                                                                      void* qtAtomContainerPtr);
TL_API ComponentResult GraphicsImportSetExportSettingsFromAtomContainer(GraphicsImportComponent ci,
                                                                        void* qtAtomContainer);

// ---- graphics exporters ----
enum {
  kGraphicsExportDoExportSelect = 0x0001,
  kGraphicsExportSetSettingsFromAtomContainerSelect = 0x0002,
  kGraphicsExportGetSettingsAsAtomContainerSelect = 0x0003,
  kGraphicsExportSetCompressionQualitySelect = 0x0004,
  kGraphicsExportGetCompressionQualitySelect = 0x0005,
  kGraphicsExportGetOutputMarkSelect = 0x0006,
  kGraphicsExportWriteOutputDataSelect = 0x0007,
  kGraphicsExportGetDefaultFileTypeAndCreatorSelect = 0x0008,
  kGraphicsExportGetDefaultFileNameExtensionSelect = 0x0009,
  kGraphicsExportSetOutputMarkSelect = 0x000A,
  kGraphicsExportRequestSettingsSelect = 0x000B,  // a settings dialog: every exporter's but BMP's and the base one's
  kGraphicsExportGetMIMETypeListSelect = 0x000C,
  kGraphicsExportSetResolutionSelect = 0x000D,
  kGraphicsExportGetSettingsAsTextSelect = 0x000E,
  kGraphicsExportSetDepthSelect = 0x000F,
  kGraphicsExportGetDepthSelect = 0x0010,
  kGraphicsExportGetResolutionSelect = 0x0011,
  kGraphicsExportSetInputPtrSelect = 0x0021,
  kGraphicsExportSetInputGraphicsImporterSelect = 0x0023,
  kGraphicsExportSetInputPictureSelect = 0x0025,
  kGraphicsExportSetInputGWorldSelect = 0x0027,
  kGraphicsExportSetInputPixmapSelect = 0x0029,
  kGraphicsExportSetOutputDataReferenceSelect = 0x0041,
  kGraphicsExportSetOutputFileSelect = 0x0043,
  kGraphicsExportSetOutputHandleSelect = 0x0045,
  kGraphicsExportReadOutputDataSelect = 0x0051,
};
// Settings atoms (GraphicsExportGetSettingsAsAtomContainer): a 'vide' atom at the root holding
// 'sptl' (14 bytes, big-endian: codec type, codec 0, depth, spatial quality) and 'reso' (8 bytes:
// horizontal and vertical resolution, Fixed) once a resolution was set. Other children of 'vide'
// given with the settings are kept as they were and handed back.

// The image to export. Each replaces the input given before. A graphics importer's or picture's
// image is read when the export runs; a graphics world's, a pixel map's or a pointer's pixels too
// (they must live until then).
TL_API ComponentResult GraphicsExportSetInputGraphicsImporter(GraphicsExportComponent ci,
                                                              GraphicsImportComponent grip);
TL_API ComponentResult GraphicsExportSetInputPicture(GraphicsExportComponent ci, PicHandle picture);
TL_API ComponentResult GraphicsExportSetInputGWorld(GraphicsExportComponent ci, GWorldPtr gworld);
TL_API ComponentResult GraphicsExportSetInputPixmap(GraphicsExportComponent ci, PixMapHandle pixmap);
// Compressed data of the type the description names: 'PICT', 'WRLE' (BMP), 'gif ', 'tiff' read as
// those files, any other type through the Image Compression Manager's codec of that type.
TL_API ComponentResult GraphicsExportSetInputPtr(GraphicsExportComponent ci, Ptr p, unsigned long size,
                                                 ImageDescriptionHandle desc);

// Where the export goes. A data reference and a file are written by DoExport (a file replaced
// only when whole); a handle is resized to the output.
TL_API ComponentResult GraphicsExportSetOutputDataReference(GraphicsExportComponent ci, Handle dataRef,
                                                            OSType dataRefType);
TL_API ComponentResult GraphicsExportSetOutputFile(GraphicsExportComponent ci, const FSSpec* theFile);
TL_API ComponentResult GraphicsExportSetOutputHandle(GraphicsExportComponent ci, Handle h);

// 0 (the input's own depth), 1 to 32 or 33 to 40 (grey). Formats write what they can of it:
// PNG, BMP and TIFF grey for 33 to 40, PNG and TIFF alpha for 32, colour otherwise; JPEG grey
// for 33 to 40, else colour; PICT the depth itself (1, 2, 4, 8, 16 or 32).
TL_API ComponentResult GraphicsExportSetDepth(GraphicsExportComponent ci, long depth);
TL_API ComponentResult GraphicsExportGetDepth(GraphicsExportComponent ci, long* depth);
// codecMinQuality to codecLosslessQuality (JPEG's quality: 0 to 1024 mapped to 1 to 100).
TL_API ComponentResult GraphicsExportSetCompressionQuality(GraphicsExportComponent ci, CodecQ spatialQuality);
TL_API ComponentResult GraphicsExportGetCompressionQuality(GraphicsExportComponent ci, CodecQ* spatialQuality);
// Written into the file (72 dpi by default: the input's when it has one).
TL_API ComponentResult GraphicsExportSetResolution(GraphicsExportComponent ci, Fixed horizontalResolution,
                                                   Fixed verticalResolution);
TL_API ComponentResult GraphicsExportGetResolution(GraphicsExportComponent ci, Fixed* horizontalResolution,
                                                   Fixed* verticalResolution);
TL_API ComponentResult GraphicsExportGetSettingsAsAtomContainer(GraphicsExportComponent ci, void* qtAtomContainerPtr);
// Takes depth, quality and resolution from 'vide'; paramErr for a container that is not whole.
TL_API ComponentResult GraphicsExportSetSettingsFromAtomContainer(GraphicsExportComponent ci, void* qtAtomContainer);
// The exporter's settings dialog, headless: the next answer a test queued
// (TLQT_QueueExportSettingsAnswer), taken with GraphicsExportSetSettingsFromAtomContainer;
// userCanceledErr (settings unchanged) when the person cancels or nobody answers. The filter and
// its data are not called.
TL_API ComponentResult GraphicsExportRequestSettings(GraphicsExportComponent ci, void* filterProc, void* yourDataProc);
// A new handle of text lines (carriage returns between them): depth and quality.
TL_API ComponentResult GraphicsExportGetSettingsAsText(GraphicsExportComponent ci, Handle* theText);

// Exports the input to the output. The bytes written in *actualSizeWritten (may be null).
// paramErr without input or output; the input's errors (codecBadDataErr...), the File
// Manager's.
TL_API ComponentResult GraphicsExportDoExport(GraphicsExportComponent ci, unsigned long* actualSizeWritten);

// After an export: the output read and rewritten in place, from a mark (0 at the start of the
// output). Reads past the output's end answer eofErr; writes extend it.
TL_API ComponentResult GraphicsExportSetOutputMark(GraphicsExportComponent ci, unsigned long mark);
TL_API ComponentResult GraphicsExportGetOutputMark(GraphicsExportComponent ci, unsigned long* mark);
TL_API ComponentResult GraphicsExportReadOutputData(GraphicsExportComponent ci, void* dataPtr, unsigned long dataOffset,
                                                    long dataSize);
TL_API ComponentResult GraphicsExportWriteOutputData(GraphicsExportComponent ci, const void* dataPtr, long dataSize);

TL_API ComponentResult GraphicsExportGetDefaultFileTypeAndCreator(GraphicsExportComponent ci, OSType* fileType,
                                                                  OSType* fileCreator);
// The extension of the files it writes, four characters padded with spaces ('jpg ').
TL_API ComponentResult GraphicsExportGetDefaultFileNameExtension(GraphicsExportComponent ci, OSType* fileNameExtension);
// A new atom container: the root atoms of an importer's list ('desc', 'mime', 'ext ' of ID 1) and
// one 'expo' atom of ID 1 holding the format's 'desc' and 'mime' atoms.
TL_API ComponentResult GraphicsExportGetMIMETypeList(GraphicsExportComponent ci, void* qtAtomContainerPtr);
