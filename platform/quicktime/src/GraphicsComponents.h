// Inside the graphics importers and exporters: what an image file holds (CImageFile), the pixels
// of one decoded image (CImagePixels), one reader per file format (CImageFormat), and the state of
// importer and exporter instances.
#pragma once
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ComponentRegistry.h"
#include "ImageCoding.h"
#include "ImageImport.h"
#include "MovieModel.h"

namespace tlqt {

// The largest image decoded, as the codecs have it (pixels, and pixels a side); bigger ones
// answer codecBadDataErr before anything is reserved.
constexpr long kMaxImagePixels = imaging::kMaxImagePixels;
constexpr long kMaxImageSide = imaging::kMaxImageSide;
// The most bytes an importer reads into memory.
constexpr SInt64 kMaxImageFileBytes = 512LL * 1024 * 1024;

// Rows of width x 4 bytes, A R G B, top row first: the pixels of a 32-bit graphics world.
struct CImagePixels {
  long width = 0;
  long height = 0;
  bool hasAlpha = false;  // alpha bytes other than 0xFF may occur
  CBytes argb;
  // Sizes the pixels (all opaque white); false for sizes out of range.
  bool Reset(long w, long h);
  UInt8* Row(long y) { return argb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4; }
  const UInt8* Row(long y) const { return argb.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4; }
};

// True for sizes an image may have here.
bool ImageSizeAllowed(long width, long height);

// One image of a file as a description tells it, and what the file says about it.
struct CImageInfo {
  long width = 0;
  long height = 0;
  Fixed hRes = 72L << 16;
  Fixed vRes = 72L << 16;
  short depth = 32;            // 1 to 32; 33 to 40 grey
  std::vector<RGBColor> table;  // indexed images
  OSType cType = 0;
  std::string codecName;
  SInt64 dataOffset = 0;  // where its compressed data lie in the file
  SInt64 dataSize = 0;
  // metadata
  std::vector<OSType> kinds;  // 'nth?' codes
  CBytes exif;                // an EXIF block (a TIFF structure)
  bool gps = false;
  CBytes iptc;
  CBytes icc;
  std::vector<std::pair<OSType, std::string>> texts;  // 0xA9 text items
  CBytes description;  // a QuickTime Image's own description, big-endian; empty for the others
};

struct CImageFile {
  std::vector<CImageInfo> images;  // at least one once inspected
};

class CImageFormat {
 public:
  virtual ~CImageFormat() = default;
  // The importer's subtype.
  virtual OSType Subtype() const = 0;
  // True when the first bytes of the data are this format's signature.
  virtual bool Probe(const UInt8* bytes, size_t count) const = 0;
  // Every image of the data with its information; codecBadDataErr for data that do not hold
  // together.
  virtual OSErr Inspect(const CBytes& data, CImageFile* file) const = 0;
  // The pixels of image index (0-based) of an inspected file.
  virtual OSErr Decode(const CBytes& data, const CImageFile& file, long index, CImagePixels* out) const = 0;
};

// The reader of an importer subtype; null for 'grip' and unknown subtypes.
const CImageFormat* ImageFormatOf(OSType subtype);
// The reader whose signature the bytes have; null when none.
const CImageFormat* ImageFormatFor(const UInt8* bytes, size_t count);

const CImageFormat& PictImageFormat();
const CImageFormat& BmpImageFormat();
const CImageFormat& GifImageFormat();
const CImageFormat& TiffImageFormat();
const CImageFormat& JpegImageFormat();
const CImageFormat& PngImageFormat();
const CImageFormat& QuickTimeImageFormat();

// ---- metadata readers shared by the formats ----
// The texts, GPS flag and kinds an EXIF block (a TIFF structure) tells; nothing for a damaged one.
void ReadExifTexts(const CBytes& exif, CImageInfo* info);
// The IPTC records of a Photoshop image resource block (8BIM resources, resource 0x0404).
CBytes IptcOfPhotoshopResources(const UInt8* bytes, size_t count);
// A zlib stream inflated; false when damaged or longer than limit.
bool InflateBytes(const UInt8* bytes, size_t count, size_t limit, CBytes* out);
// The pixels of JPEG and PNG data (the codecs' decoders); codecBadDataErr for damaged data,
// codecSizeErr for images too large.
OSErr DecodeJPEGFile(const UInt8* bytes, size_t count, CImagePixels* out);
OSErr DecodePNGFile(const UInt8* bytes, size_t count, CImagePixels* out);
// The pixels of compressed data that a description names, through the Image Compression
// Manager's codec of its type (noCodecErr when it has none).
OSErr DecodeWithCodec(const UInt8* bytes, size_t count, ImageDescriptionHandle desc, CImagePixels* out);
// A new description of an image (machine byte order; indexed images' colour table after the
// record, big-endian), as GraphicsImportGetImageDescription answers it.
OSErr NewImageDescription(const CImageInfo& image, ImageDescriptionHandle* desc);

// ---- importers and exporters ----
MatrixRecord IdentityMatrixRecord();

class CGraphicsImporterState : public CComponentState {
 public:
  CGraphicsImporterState(Component component, TraitsPtr traits);
  ~CGraphicsImporterState() override;
  bool Implements(short selector) const override;

  // Forgets what was read of the data: after a change of data, offset or limit.
  void DropData();
  // Reads and inspects the data when not done yet; answers the result of that reading.
  OSErr Load();
  // The current image (after Load).
  const CImageInfo& Current() const { return fFile.images[fIndex - 1]; }
  // The current image's pixels, decoded once.
  OSErr Pixels(const CImagePixels** pixels);
  // The source rectangle: the one set, else the natural bounds.
  Rect SourceRect() const;

  Handle fDataRef = nullptr;  // the importer's copy of its data reference
  OSType fDataRefType = 0;
  unsigned long fOffset = 0;
  unsigned long fLimit = 0xFFFFFFFFUL;
  MatrixRecord fMatrix;
  bool fHasSourceRect = false;
  Rect fSourceRect{};
  CGrafPtr fPort = nullptr;
  GDHandle fDevice = nullptr;
  long fMode = ditherCopy;
  RGBColor fOpColor{0x8000, 0x8000, 0x8000};
  CodecQ fQuality = codecNormalQuality;
  long fFlags = 0;
  ICMProgressProcRecord fProgress{nullptr, 0};
  Handle fExportSettings = nullptr;
  unsigned long fIndex = 1;

  const CImageFormat* fFormat = nullptr;  // the format its data are read as (after Load)
  CDataSourceRef fSource;                 // the data (after Load)
  CBytes fBytes;                          // the bytes between offset and limit
  CImageFile fFile;

 private:
  bool fLoaded = false;
  OSErr fLoadErr = noErr;
  unsigned long fDecodedIndex = 0;
  CImagePixels fPixels;
};

class CGraphicsExporterState : public CComponentState {
 public:
  using CComponentState::CComponentState;
  ~CGraphicsExporterState() override;
  bool Implements(short selector) const override;

  enum EInput { kNoInput, kInputImporter, kInputPicture, kInputGWorld, kInputPixMap, kInputPtr };
  enum EOutput { kNoOutput, kOutputDataRef, kOutputFile, kOutputHandle };
  void ClearInput();
  void ClearOutput();

  EInput fInput = kNoInput;
  ComponentInstance fImporter = nullptr;
  PicHandle fPicture = nullptr;
  GWorldPtr fGWorld = nullptr;
  PixMapHandle fPixMap = nullptr;
  Ptr fPtr = nullptr;
  unsigned long fPtrSize = 0;
  Handle fPtrDesc = nullptr;  // a copy of the description

  EOutput fOutput = kNoOutput;
  Handle fOutDataRef = nullptr;  // a copy
  OSType fOutDataRefType = 0;
  FSSpec fOutFile{};
  Handle fOutHandle = nullptr;
  unsigned long fMark = 0;

  long fDepth = 0;
  CodecQ fQuality = codecNormalQuality;
  bool fHasResolution = false;
  Fixed fHRes = 72L << 16;
  Fixed fVRes = 72L << 16;
  Handle fSettings = nullptr;  // the last settings given, for the children of 'vide' kept as they were
};

// The data an importer's data reference names. 'hndl' references may be longer than a Handle
// (a file name and atoms follow); the others go to OpenDataRef.
OSErr OpenImporterDataRef(Handle dataRef, OSType type, CDataSourceRef* source);

}  // namespace tlqt

namespace tlqt {
// Runs an API call's body; memory that runs out inside it (a std::vector, a string) answers
// memFullErr instead of leaving the call as an exception.
template <class F>
ComponentResult GuardedResult(F body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}
}  // namespace tlqt
