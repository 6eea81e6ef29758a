// The image importer object: one graphics importer component with what the plug-in needs around
// it: cached image information, an image description corrected for PICT data, drawing into
// offscreen buffers through any matrix, thumbnails, the embedded thumbnail, the JPEG marker walk,
// metadata, the colour profile, pages, and export.
//
// Objects are made only by the importer factory (ImporterFactory.h) and freed through
// CImporterFactory::DestroyImporter or at the factory's shut-down. Every member that needs the
// component answers badComponentInstance when the object has none; out values are cleared first.
//
// The scope guards at the end change one importer setting for a scope and put the saved one
// back (a null importer object makes a guard inert).
#pragma once

#include "Components.h"
#include "Files.h"
#include "ImageCompression.h"
#include "ImageImport.h"
#include "MacTypes.h"
#include "Movies.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"

class COffscreen;
class CQTOffscreen;
class CImporterFactory;

// What LoadImageDesc corrected in the description of PICT data (never cleared).
enum {
  kImporterColorTableFixed = 1,  // a colour table named by the picture replaced the description's
  kImporterDirectDepthFixed = 2,  // direct pixels with components over 8 bits: depth / 4
  kImporterDepthFixed = 4,        // the depth found in the picture replaced the description's
};

// The kinds of an image in a file of several (indexed-image info, one word per image).
enum {
  kImporterImageIsThumbnail = 1,
  kImporterImageIsLayer = 2,
  kImporterImageIsPage = 4,
  kImporterImageIsReducedResolution = 8,
};

// Multi-image calls before QuickTime 4.
static const ComponentResult kImporterNeedsQuickTime4Err = 0x10005;

#pragma pack(push, 2)
// One metadata item: its user-data type and a new handle of its data (text for types whose first
// byte is 0xA9).
struct ImageMeta {
  OSType type;
  Handle data;
};
#pragma pack(pop)
static_assert(sizeof(ImageMeta) == 8, "ImageMeta");

class CImporter {
 public:
  CImporter();
  virtual ~CImporter();
  CImporter(const CImporter&) = delete;
  CImporter& operator=(const CImporter&) = delete;

  // ---- images of a file of several (kImporterNeedsQuickTime4Err before QuickTime 4) ----
  virtual ComponentResult CountImages(long* count);
  // Nothing when index is the current one; else the cached description, metadata and profile go,
  // and the image's matrix is the identity and its source rectangle its natural bounds.
  virtual ComponentResult SetCurrentImage(long index);
  virtual ComponentResult GetCurrentImage(long* index);
  // Fetches the description once and corrects it for PICT data (see Importer.cpp).
  virtual ComponentResult LoadImageDesc();

  ComponentInstance GetImporter() const { return fImporter; }

  // ---- the component, one call each ----
  ComponentResult GetImportComponentInfo(ComponentDescription* cd, Handle name, Handle info, Handle icon);
  Boolean CanDo(short selector);
  ComponentResult GetDataRef(Handle* dataRef, OSType* dataRefType);
  ComponentResult GetDataFile(FSSpec* file);
  ComponentResult GetDataOffsetAndLimit(unsigned long* offset, unsigned long* limit);
  ComponentResult GetDataOffsetAndSize(unsigned long* offset, unsigned long* size);
  ComponentResult ReadData(void* data, unsigned long offset, unsigned long size);
  ComponentResult Validate(Boolean* valid);
  ComponentResult GetMatrix(MatrixRecord* matrix);
  ComponentResult SetMatrix(const MatrixRecord* matrix);
  ComponentResult GetSourceRect(Rect* source);
  ComponentResult SetSourceRect(const Rect* source);
  ComponentResult GetBounds(Rect* bounds);
  ComponentResult SetBounds(const Rect* bounds);
  ComponentResult GetNaturalBounds(Rect* bounds);
  ComponentResult GetGWorld(CGrafPtr* port, GDHandle* device);
  ComponentResult SetGWorld(CGrafPtr port, GDHandle device);
  ComponentResult GetGraphicsMode(long* mode, RGBColor* opColor);
  ComponentResult SetGraphicsMode(long mode, const RGBColor* opColor);
  ComponentResult GetQuality(CodecQ* quality);
  ComponentResult SetQuality(CodecQ quality);
  ComponentResult GetProgress(ICMProgressProcRecordPtr progress);
  ComponentResult SetProgress(ICMProgressProcRecordPtr progress);
  ComponentResult GetAsPicture(PicHandle* picture);
  ComponentResult GetMIMETypeList(QTAtomContainer* list);
  // userCanceledErr when the progress procedure stopped it.
  ComponentResult Draw();

  // ---- data sources (each setter drops the caches) ----
  ComponentResult SetDataFile(const FSSpec* file);
  ComponentResult SetDataHandle(Handle data);
  ComponentResult SetPictDataHandle(PicHandle picture);
  ComponentResult SetASIDataHandle(Handle data);
  ComponentResult SetASIPictDataHandle(PicHandle picture);
  ComponentResult GetDataHandle(Handle* data);
  ComponentResult GetASIDataHandle(Handle* data);
  ComponentResult SetDataOffsetAndLimit(unsigned long offset, unsigned long limit);

  // ---- the image (each loads the description first) ----
  ComponentResult GetImageDesc(ImageDescriptionHandle* desc);  // a new copy
  ComponentResult GetSize(Point* size);
  ComponentResult GetDepth(short* depth);
  ComponentResult GetColors(CTabHandle* table);  // only a table carried by the description (clut ID 0)
  ComponentResult GetRes(Fixed* hRes, Fixed* vRes);
  ComponentResult LoadComponentDescription();
  // The image's compressed bytes in a new handle (a handle passed in is disposed of first).
  ComponentResult GetCompressedData(Handle* data);
  UInt32 GetDescriptionFixups() const { return fDescFixups; }

  // ---- drawing ----
  // Draws the image through the importer's matrix into the target (a null target: noErr, nothing
  // drawn). The target keeps what it held where the image does not cover it.
  ComponentResult DrawOnOffscreen(COffscreen* target, CodecQ quality, long mode, const RGBColor* opColor);
  ComponentResult DrawOnOffscreen(GWorldPtr target, CodecQ quality, long mode, const RGBColor* opColor);
  // A new buffer of the natural size holding the image: of the description's depth for 0, else of
  // depth (pixel format) at the image's resolution.
  ComponentResult GetAsOffscreen(COffscreen** out, long depth);
  ComponentResult GetAsQTOffscreen(CQTOffscreen** out, long pixelFormat);
  // Decompresses the importer's compressed data into the buffer through its matrix (the cached
  // description when desc is null).
  ComponentResult DecompressOnOffscreen(COffscreen* target, ImageDescriptionHandle desc, CodecQ quality, short mode,
                                        DecompressorComponent codec);

  // The picture of the file's thumbnail image (GetThumbnailIndex); the current image stays.
  ComponentResult GetEmbeddedThumbnail(PicHandle* picture);

  // ---- thumbnails ----
  // The image (or its part) scaled down into width x height, never enlarged, as a picture; with a
  // background the picture is the whole box with the image centred on it. Depth 0 keeps the
  // image's (24 and 32 count as the same). paramErr for a negative or empty size, cDepthErr for a
  // depth other than 0, 1, 2, 4, 8, 16, 24, 32, 34, 36, 40.
  ComponentResult GetThumbnail(PicHandle* pict, short width, short height, short depth, const RGBColor* background,
                               const Rect* part);
  // A buffer of the image fitted into width x height (non-square pixels corrected; quality 0:
  // codecNormalQuality): JPEG and JPEG 2000 importers draw straight at that size, the others draw
  // the image at full size and take that buffer's thumbnail. CreateThumbnailPict records it.
  ComponentResult CreateThumbnail(COffscreen** out, short width, short height, short depth, CodecQ quality);
  ComponentResult CreateThumbnailPict(PicHandle* pict, short width, short height, short depth, CodecQ quality);

  // ---- JPEG markers ----
  // Every APP13 segment's payload joined in a new handle (null when there is none).
  ComponentResult GetAPP13Marker(Handle* out);

  // ---- metadata ----
  ComponentResult LoadMetaData();
  ComponentResult GetMetaDataItem(OSType type, Handle* data);
  ComponentResult GetImageMeta(ImageMeta*** out);
  ComponentResult GetMetaData(Handle flattened);
  ComponentResult GetTagContainer(Handle* out);

  // ---- what importer it is ----
  Boolean IsJP2Importer();
  Boolean IsPDFImporter();
  Boolean IsTIFFImporter();
  Boolean IsFlashPixImporter();
  Boolean IsJPEGImporter();
  Boolean IsPICTImporter();

  // ---- colour ----
  ComponentResult LoadProfile();
  ComponentResult GetProfile(Handle* out);
  ComponentResult GetProfileName(Str255 name);
  ComponentResult GetColorSpace(long* space);

  // ---- file names ----
  ComponentResult GetFileName(Str255 name);
  ComponentResult GetBaseFileName(Str255 name);
  ComponentResult GetFileNameC(char* name);  // 256 bytes

  // ---- images and pages ----
  ComponentResult LoadIndexedImageInfo();
  ComponentResult LoadPageImageInfo();
  ComponentResult GetIndexedImageType(long index, long* type);
  ComponentResult CountPages(long* count);
  ComponentResult GetCurrentPage(long* page);
  ComponentResult SetCurrentPage(long page);
  ComponentResult CountPagesStrict(long* count);
  ComponentResult GetCurrentPageStrict(long* page);
  ComponentResult SetCurrentPageStrict(long page);
  ComponentResult GetThumbnailIndex(long* index);

  // ---- export (flags: kGraphicExportEmbedProfile, kGraphicExportEmbedMetadata, ...) ----
  // Through the exporter component given. The image goes as the importer itself, or, when its
  // description was corrected, as its compressed data with the corrected description.
  ComponentResult ExportToDataRef(Handle dataRef, OSType dataRefType, Component exporter, Handle* settings,
                                  UInt32 flags);
  // Through the exporter of the format (cantFindHandler when none): into a new handle (a handle
  // passed in is disposed of), or into a file (dupFNErr when it is the importer's own file; the
  // file keeps its contents when the export fails).
  ComponentResult ExportToHandle(Handle* out, OSType format, Handle* settings, UInt32 flags);
  ComponentResult ExportToFile(const FSSpec* file, OSType format, Handle* settings, UInt32 flags);
  // The export dialog chooses the format, the file and the settings (offering the settings' file
  // name, else the image's), then ExportToFile; the choices go to the non-null out values.
  ComponentResult ExportToFileWithPrompt(ConstStr255Param prompt, FSSpec* outSpec, OSType* format, Handle* settings,
                                         UInt32 flags);
  // The image as a picture at its own resolution: a PICT file's own picture (without a host
  // trailer), else the image exported as PICT without the file header.
  ComponentResult GetAsPictureOfSameResolution(PicHandle* out);

 protected:
  void DropCaches();
  Boolean HasSubtype(OSType subtype);
  ComponentResult DrawDirect(GWorldPtr target, CodecQ quality, long mode, const RGBColor* opColor, Boolean erase);
  ComponentResult ReadJPEGBytes(unsigned long* position, void* data, unsigned long size);
  ComponentResult FirstMarker(unsigned long* position);
  ComponentResult NextMarker(unsigned long* position, UInt8* marker);
  ComponentResult SkipSegment(unsigned long* position);
  ComponentResult ReadSegment(unsigned long* position, Handle* payload, Boolean extend);
  void CorrectPictDescription();
  // Draws into the buffer with its pixels locked; bounds (the whole image goes onto them), quality
  // and mode are set for the draw when given.
  ComponentResult DrawInto(COffscreen* target, const Rect* bounds, const CodecQ* quality, const long* mode);
  template <class Export>
  ComponentResult WithExportInput(UInt32 flags, Export run);

  ComponentInstance fImporter;
  ImageDescriptionHandle fImageDesc;
  UserData fMetaData;
  Handle fProfile;
  ComponentDescription fComponentDesc;
  Handle fIndexedImageInfo;
  Handle fPageInfo;
  UInt32 fDescFixups;

  friend class CImporterFactory;
};

// ---- scope guards ----

// Sets the source rectangle and the bounds rectangle it is drawn onto (null: unchanged), and
// puts both back (the source first, so that the matrix is the saved one again).
class SImporterGeometrySetter {
 public:
  SImporterGeometrySetter(CImporter* importer, const Rect* bounds, const Rect* source);
  ~SImporterGeometrySetter();
  SImporterGeometrySetter(const SImporterGeometrySetter&) = delete;
  SImporterGeometrySetter& operator=(const SImporterGeometrySetter&) = delete;

 private:
  CImporter* fImporter;
  Rect fSavedBounds;
  Rect fSavedSource;
};

class SImporterQualitySetter {
 public:
  SImporterQualitySetter(CImporter* importer, CodecQ quality);
  ~SImporterQualitySetter();
  SImporterQualitySetter(const SImporterQualitySetter&) = delete;
  SImporterQualitySetter& operator=(const SImporterQualitySetter&) = delete;

 private:
  CImporter* fImporter;
  CodecQ fSavedQuality;
};

class SImporterGWorldSetter {
 public:
  SImporterGWorldSetter(CImporter* importer, CGrafPtr port, GDHandle device);
  ~SImporterGWorldSetter();
  SImporterGWorldSetter(const SImporterGWorldSetter&) = delete;
  SImporterGWorldSetter& operator=(const SImporterGWorldSetter&) = delete;

 private:
  CImporter* fImporter;
  CGrafPtr fSavedPort;
  GDHandle fSavedDevice;
};

// Sets the graphics mode and op colour (the second form keeps the op colour).
class SImporterGraphicsModeSetter {
 public:
  SImporterGraphicsModeSetter(CImporter* importer, long mode, const RGBColor* opColor);
  SImporterGraphicsModeSetter(CImporter* importer, long mode);
  ~SImporterGraphicsModeSetter();
  SImporterGraphicsModeSetter(const SImporterGraphicsModeSetter&) = delete;
  SImporterGraphicsModeSetter& operator=(const SImporterGraphicsModeSetter&) = delete;

 private:
  CImporter* fImporter;
  long fSavedMode;
  RGBColor fSavedOpColor;
};

// ---- profiles and row bytes ----
// The name of an ICC profile (its description); paramErr for a null handle.
OSErr QTUtils_GetProfileName(Handle profile, Str255 name);
OSErr QTUtils_GetProfileNameC(Handle profile, char* name);  // 256 bytes
// CalcRowBytes with the pixel-map flag (0x8000) of a row-bytes field set.
short CalcPixmapRowBytes(long width, long depth);
