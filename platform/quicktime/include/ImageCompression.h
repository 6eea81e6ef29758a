// QuickTime 7 stand-in: transformation matrices and image descriptions.
#pragma once
#include "MacTypes.h"
#include "QuickDraw.h"

// ---- matrices ----
// A MatrixRecord maps a point (x, y) as the row vector [x y 1] times the matrix:
//   x' = (a x + c y + tx) / (u x + v y + w),  y' = (b x + d y + ty) / (u x + v y + w)
// with matrix[0] = {a, b, u}, matrix[1] = {c, d, v}, matrix[2] = {tx, ty, w}; the first two
// columns are Fixed (16.16), the last Fract (2.30). Every result is computed exactly in 64 bits
// and rounded once to the nearest Fixed (halves away from zero); values that do not fit saturate.
// Angles are in degrees, as Fixed.

enum {
  identityMatrixType = 0x00,
  translateMatrixType = 0x01,
  scaleMatrixType = 0x02,
  scaleTranslateMatrixType = 0x03,
  linearMatrixType = 0x04,
  linearTranslateMatrixType = 0x05,
  perspectiveMatrixType = 0x06,
};

typedef MatrixRecord* MatrixRecordPtr;

TL_API void SetIdentityMatrix(MatrixRecord* matrix);
TL_API short GetMatrixType(const MatrixRecord* m);
TL_API void CopyMatrix(const MatrixRecord* m1, MatrixRecord* m2);
TL_API Boolean EqualMatrix(const MatrixRecord* m1, const MatrixRecord* m2);
// Each of these applies its transformation after the matrix (m = m x T).
TL_API void TranslateMatrix(MatrixRecord* m, Fixed deltaH, Fixed deltaV);
TL_API void RotateMatrix(MatrixRecord* m, Fixed degrees, Fixed aboutX, Fixed aboutY);
TL_API void ScaleMatrix(MatrixRecord* m, Fixed scaleX, Fixed scaleY, Fixed aboutX, Fixed aboutY);
TL_API void SkewMatrix(MatrixRecord* m, Fixed skewX, Fixed skewY, Fixed aboutX, Fixed aboutY);
// b = a x b: the transformation of a, then that of b.
TL_API void ConcatMatrix(const MatrixRecord* a, MatrixRecord* b);
// False (and imatrix unchanged) when m has no inverse.
TL_API Boolean InverseMatrix(const MatrixRecord* m, MatrixRecord* imatrix);
// The matrix that maps srcRect onto dstRect (translation and scale); an empty srcRect (no width
// or no height) gives the translation from its top left to dstRect's.
TL_API void RectMatrix(MatrixRecord* matrix, const Rect* srcRect, const Rect* dstRect);
// The same, applied after the matrix.
TL_API void MapMatrix(MatrixRecord* matrix, const Rect* fromRect, const Rect* toRect);
TL_API OSErr TransformFixedPoints(const MatrixRecord* m, FixedPoint* fpt, long count);
// Points are rounded to the nearest integer after the transformation.
TL_API OSErr TransformPoints(const MatrixRecord* mp, Point* pt1, long count);
// The bounding box of the transformed rectangle replaces r; its four transformed corners go to
// fpp when it is not null (top left, top right, bottom right, bottom left). Answers true when
// the result is still a rectangle (no rotation other than by multiples of 90 degrees, no skew,
// no perspective).
TL_API Boolean TransformFixedRect(const MatrixRecord* m, FixedRect* fr, FixedPoint* fpp);
TL_API Boolean TransformRect(const MatrixRecord* m, Rect* r, FixedPoint* fpp);

// ---- image descriptions ----
typedef OSType CodecType;
typedef UInt32 CodecQ;

enum {
  codecMinQuality = 0x000,
  codecLowQuality = 0x100,
  codecNormalQuality = 0x200,
  codecHighQuality = 0x300,
  codecMaxQuality = 0x3FF,
  codecLosslessQuality = 0x400,
};

#pragma pack(push, 2)
// The sample description of a video track. In memory every field is in the machine's byte order
// (the movie file reader and writer swap them); extension atoms after the record stay big-endian.
struct ImageDescription {
  SInt32 idSize;  // the whole description with its extensions
  CodecType cType;
  SInt32 resvd1;
  SInt16 resvd2;
  SInt16 dataRefIndex;
  SInt16 version;
  SInt16 revisionLevel;
  SInt32 vendor;
  CodecQ temporalQuality;
  CodecQ spatialQuality;
  SInt16 width;
  SInt16 height;
  Fixed hRes;
  Fixed vRes;
  SInt32 dataSize;
  SInt16 frameCount;
  Str31 name;  // the compressor's name
  SInt16 depth;
  SInt16 clutID;
};
#pragma pack(pop)
typedef struct ImageDescription ImageDescription;
typedef ImageDescription* ImageDescriptionPtr;
typedef ImageDescriptionPtr* ImageDescriptionHandle;
static_assert(sizeof(ImageDescription) == 86, "ImageDescription");
static_assert(offsetof(ImageDescription, width) == 32 && offsetof(ImageDescription, name) == 50, "ImageDescription");

// ---- lists of the installed codecs ----
// Answered from the Component Manager's registry: the compressors ('imco') in search order.
#include "Components.h"

typedef Component CodecComponent;

enum { anyCodec = 0 };

#pragma pack(push, 2)
struct CodecNameSpec {
  CodecComponent codec;  // the compressor (with showAll 0: the first one of its type)
  CodecType cType;       // its compression type
  Str31 typeName;        // the name of the compression type (the compressor's name, cut to 31)
  Handle name;           // the compressor's name as a Pascal string (owned by the list)
};
typedef struct CodecNameSpec CodecNameSpec;

struct CodecNameSpecList {
  short count;
  CodecNameSpec list[1];  // count entries
};
typedef struct CodecNameSpecList CodecNameSpecList;
typedef CodecNameSpecList* CodecNameSpecListPtr;
#pragma pack(pop)
static_assert(sizeof(CodecNameSpec) == 44, "CodecNameSpec");
static_assert(offsetof(CodecNameSpecList, list) == 2, "CodecNameSpecList");

// A new list (a Memory Manager pointer, freed with DisposeCodecNameList) of the installed
// compressors: with showAll 0 one entry per compression type, else one per compressor. -50 for a
// null list; the Memory Manager's error when the list cannot be made (*list is then null).
TL_API OSErr GetCodecNameList(CodecNameSpecListPtr* list, short showAll);
// Frees the list and the name handles of its entries; a null list does nothing.
TL_API OSErr DisposeCodecNameList(CodecNameSpecListPtr list);

// ---- pixel formats, graphics worlds and descriptions of pixel maps ----
#include "QDOffscreen.h"

enum {
  k24RGBPixelFormat = 24,
  k1IndexedGrayPixelFormat = 33,  // the grey formats are 32 + their depth
  k2IndexedGrayPixelFormat = 34,
  k4IndexedGrayPixelFormat = 36,
  k8IndexedGrayPixelFormat = 40,
};

// Bits a pixel of the format: the classic depths 1 to 32 (24 too) and the grey formats; 0 for
// any other format.
TL_API short QTGetPixelSize(OSType PixelFormat);
// The whole row length of the pixel map, without the flag bits; 0 for a null map.
TL_API long QTGetPixMapHandleRowBytes(PixMapHandle pm);

// NewGWorld and UpdateGWorld by pixel format: the classic depths 1, 2, 4, 8, 16 and 32 are
// QuickDraw's; a grey format makes a world of its depth with the grey table (unless a table is
// given); 0 takes the main screen's depth. Other formats answer cDepthErr.
TL_API OSErr QTNewGWorld(GWorldPtr* offscreenGWorld, OSType PixelFormat, const Rect* boundsRect,
                         CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);
TL_API GWorldFlags QTUpdateGWorld(GWorldPtr* offscreenGWorld, OSType PixelFormat, const Rect* boundsRect,
                                  CTabHandle cTable, GDHandle aGDevice, GWorldFlags flags);

// A new description ('raw ', version 0, no compressor name) of the pixel map's size, depth and
// resolution. An indexed map's colour table follows the record as stored in movie files
// (big-endian: seed, flags, size, then value and red, green, blue of each entry), with clutID 0
// and idSize counting it; direct maps have clutID -1. paramErr for a null map or result,
// memFullErr when the handle cannot be made (*idh is then null).
TL_API OSErr MakeImageDescriptionForPixMap(PixMapHandle pixmap, ImageDescriptionHandle* idh);
// A new colour table of the description: the one following it (clutID 0), else the system table
// of its clutID or of its depth; null for direct depths. paramErr for a null description or
// result or a table cut short, memFullErr when the table cannot be made.
TL_API OSErr GetImageDescriptionCTable(ImageDescriptionHandle desc, CTabHandle* ctab);

// Sets the description's colour table: it follows the record (clutID 0), in place of any table
// there, before the description's extensions; a null table removes it (clutID -1). paramErr for
// a null or damaged description or table, memFullErr when the handle cannot grow.
TL_API OSErr SetImageDescriptionCTable(ImageDescriptionHandle desc, CTabHandle ctable);

// ---- image description extensions ----
// Extensions are atoms {32-bit size counting its 8-byte head, type, data}, big-endian, after the
// record (and its colour table) up to idSize. Index 1 is the first one of the type.
// The number of extensions of the type (0: of any type) in *count.
TL_API OSErr CountImageDescriptionExtensionType(ImageDescriptionHandle desc, long idType, long* count);
// A new handle of the data of the index-th extension of the type; codecExtensionNotFoundErr when
// there is none.
TL_API OSErr GetImageDescriptionExtension(ImageDescriptionHandle desc, Handle* extension, long idType, long index);
// Appends an extension holding the handle's bytes and updates idSize.
TL_API OSErr AddImageDescriptionExtension(ImageDescriptionHandle desc, Handle extension, long idType);
enum { codecExtensionNotFoundErr = -8971 };

// ======================================================================================
// ---- the Image Compression Manager ----
// Compresses pixel maps into the bytes of one image and back, alone or as sequences, through the
// codecs registered in the Component Manager: compressors ('imco') and decompressors ('imdc'),
// whose subtype is the compression type. The built-in codecs:
//   'raw '  uncompressed rows, each padded to an even number of bytes (as QuickTime movies hold
//           them), at depths 1, 2, 4, 8 (a colour table follows the description unless it names
//           a system table), 16 (x1555), 24 (R G B), 32 (A R G B) and the grey depths 33, 34, 36
//           and 40 (grey ramps, white first). Reading data of a description whose dataSize is
//           a whole number of rows longer than the padded rows takes that row length (the
//           descriptions of MakeImageDescriptionForPixMap describe a pixel map's own rows).
//   'jpeg'  Photo-JPEG through libjpeg-turbo: baseline JFIF at depth 24, or 40 for grey images;
//           reads baseline and progressive JPEG (and the frames ffmpeg writes as Motion JPEG).
//           Quality q (0 to 1024) is libjpeg's 1 + q x 99 / 1024; at codecLosslessQuality and
//           above codecHighQuality the colour is not subsampled.
//   'png '  PNG through libpng: depth 24, 32 (with the alpha byte), 40 (grey) and the indexed
//           depths 1 to 8 (a palette of the pixel map's colour table); reads every PNG.
// A codec argument chooses a particular component (a Component, or an instance of one): it must
// be a compressor (decompressor) of the compression type, else noCodecErr. anyCodec (0) and the
// best... values take the first one of the type in the Component Manager's search order;
// noCodecErr when there is none. A registered component of a type the stand-in has no codec for
// answers codecUnimpErr.
//
// Drawing: the decompressed image (image coordinates: (0, 0) at its top left) goes into the
// destination pixel map through CopyBits: the part in srcRect (null: the whole image), mapped
// by the matrix (null: identity), with the transfer mode and the mask region (destination
// coordinates). A matrix that only scales (by positive factors) and moves is CopyBits' own
// rectangle mapping; any other (flips, quarter and other turns, skews, perspective) draws the
// image through its inverse mapping, nearest pixel, into a 32-bit buffer that CopyBits then
// copies row by row, with the same mode and mask. Besides the QuickDraw modes, the alpha modes
// of Movies.h blend 32-bit sources by their alpha byte (straight, pre-multiplied with white or
// black, and straight blended by the operation colour's red); transparent leaves out the
// operation colour (the port's back colour when none is given). When the destination is the
// current port's pixel map, CopyBits also keeps to its clip and visible regions, and a picture
// that records the port records what is drawn.
//
// Data: the data given must hold the whole image. The calls without a size take the
// description's dataSize, and when the data start a Memory Manager block (a handle's or a
// pointer's), no more than that block; 'raw ' data of unknown size are taken to be as long as
// the description says; compressed data of no known size answer codecBadDataErr. Damaged or
// truncated data answer codecBadDataErr and draw nothing.
//
// Flush, data-loading and completion procedures: a completion procedure is called before the
// call returns (with codecCompletionSource | codecCompletionDest); flush and data-loading
// procedures are not supported (codecUnimpErr). A progress procedure is called with
// codecProgressOpen, codecProgressUpdatePercent (0 and 1.0) and codecProgressClose; a non-zero
// answer to an update stops the work with codecAbortErr. (ICMProgressUPP)-1 stands for
// QuickTime's default progress procedure, which shows nothing here.
// ======================================================================================

typedef long ImageSequence;
typedef Component CompressorComponent;
typedef Component DecompressorComponent;
typedef long CodecFlags;

enum { bestSpeedCodec = -1, bestFidelityCodec = -2, bestCompressionCodec = -3 };

// Flags of the calls (the others are accepted and have no effect).
enum {
  codecFlagNoScreenUpdate = 1L << 3,   // decompress a frame without drawing it
  codecFlagWasCompressed = 1L << 4,    // (out) the frame was compressed
  codecFlagForceKeyFrame = 1L << 7,    // every frame of these codecs is a key frame
  codecFlagUsedImageBuffer = 1L << 15,
};

// formatFlags of CodecInfo: the depths a codec stores.
enum {
  codecInfoDepth1 = 1L << 0,
  codecInfoDepth2 = 1L << 1,
  codecInfoDepth4 = 1L << 2,
  codecInfoDepth8 = 1L << 3,
  codecInfoDepth16 = 1L << 4,
  codecInfoDepth32 = 1L << 5,
  codecInfoDepth24 = 1L << 6,
  codecInfoDepth33 = 1L << 7,
  codecInfoDepth34 = 1L << 8,
  codecInfoDepth36 = 1L << 9,
  codecInfoDepth40 = 1L << 10,
  codecInfoStoresClut = 1L << 11,
  codecInfoDoesLossless = 1L << 12,
};
// compressFlags and decompressFlags: the source (destination) depths a codec takes, and what
// its drawing does.
enum {
  codecInfoDoes32 = 1L << 0,
  codecInfoDoes16 = 1L << 1,
  codecInfoDoes8 = 1L << 2,
  codecInfoDoes4 = 1L << 3,
  codecInfoDoes2 = 1L << 4,
  codecInfoDoes1 = 1L << 5,
  codecInfoDoesScale = 1L << 6,
  codecInfoDoesMask = 1L << 7,
  codecInfoDoesStretch = 1L << 14,
};

#pragma pack(push, 2)
struct CodecInfo {
  Str31 typeName;  // the codec's name
  short version;
  short revisionLevel;
  long vendor;
  long decompressFlags;
  long compressFlags;
  long formatFlags;
  UInt8 compressionAccuracy;
  UInt8 decompressionAccuracy;
  unsigned short compressionSpeed;
  unsigned short decompressionSpeed;
  UInt8 compressionLevel;
  UInt8 resvd;
  short minimumHeight;
  short minimumWidth;
  short decompressPipelineLatency;
  short compressPipelineLatency;
  long privateData;
};
#pragma pack(pop)
typedef struct CodecInfo CodecInfo;
static_assert(sizeof(CodecInfo) == 72 && offsetof(CodecInfo, formatFlags) == 48, "CodecInfo");

enum {
  codecProgressOpen = 0,
  codecProgressUpdatePercent = 1,
  codecProgressClose = 2,
};
typedef OSErr (*ICMProgressProcPtr)(short message, Fixed completeness, long refcon);
typedef ICMProgressProcPtr ICMProgressUPP;
struct ICMProgressProcRecord {
  ICMProgressUPP progressProc;
  long progressRefCon;
};
typedef struct ICMProgressProcRecord ICMProgressProcRecord;
typedef ICMProgressProcRecord* ICMProgressProcRecordPtr;
// A progress procedure of -1 asks for QuickTime's own, which shows nothing here.
#define kICMDefaultProgressProc (reinterpret_cast<ICMProgressUPP>(-1))

enum { codecCompletionSource = 1 << 0, codecCompletionDest = 1 << 1 };
typedef void (*ICMCompletionProcPtr)(OSErr result, short flags, long refcon);
typedef ICMCompletionProcPtr ICMCompletionUPP;
struct ICMCompletionProcRecord {
  ICMCompletionUPP completionProc;
  long completionRefCon;
};
typedef struct ICMCompletionProcRecord ICMCompletionProcRecord;
typedef ICMCompletionProcRecord* ICMCompletionProcRecordPtr;

typedef OSErr (*ICMDataProcPtr)(Ptr* dataP, long bytesNeeded, long refcon);
struct ICMDataProcRecord {
  ICMDataProcPtr dataProc;
  long dataRefCon;
};
typedef struct ICMDataProcRecord ICMDataProcRecord;
typedef ICMDataProcRecord* ICMDataProcRecordPtr;

typedef OSErr (*ICMFlushProcPtr)(Ptr data, long bytesAdded, long refcon);
struct ICMFlushProcRecord {
  ICMFlushProcPtr flushProc;
  long flushRefCon;
};
typedef struct ICMFlushProcRecord ICMFlushProcRecord;
typedef ICMFlushProcRecord* ICMFlushProcRecordPtr;

#pragma pack(push, 2)
// When a frame of a sequence is to be shown; the stand-in shows every frame at once.
struct ICMFrameTimeRecord {
  wide value;
  long scale;
  void* base;
  long duration;
  Fixed rate;
  long recordSize;
  long frameNumber;
  long flags;
  wide virtualStartTime;
  long virtualDuration;
};
#pragma pack(pop)
typedef struct ICMFrameTimeRecord ICMFrameTimeRecord;
typedef ICMFrameTimeRecord* ICMFrameTimePtr;

// What the first compressor of the type (codec 0) or the codec given is: its name, the depths it
// stores and takes, its vendor and version. noCodecErr when there is none; paramErr for a null
// info.
TL_API OSErr GetCodecInfo(CodecInfo* info, CodecType cType, CodecComponent codec);

// The most bytes the compression of srcRect of the pixel map at that depth (0: the codec's
// choice for the source) and quality can give, in *size.
TL_API OSErr GetMaxCompressionSize(PixMapHandle src, const Rect* srcRect, short colorDepth, CodecQ quality,
                                   CodecType cType, CompressorComponent codec, long* size);

// Compresses srcRect of the pixel map into data (room for GetMaxCompressionSize's bytes) and
// fills the description (resized: the record, the colour table of an indexed image, no
// extensions): the compression type, the codec's name, vendor 'appl', version 1, revision 1,
// spatial quality, size, the pixel map's resolution, dataSize, frameCount 1, depth and clutID.
// colorDepth 0 takes the codec's choice for the source (24 for 'jpeg', 40 for grey pixel maps;
// the source's depth for 'raw ' and 'png '); a depth the codec does not store answers
// codecUnimpErr; ctable (may be null) is the table of an indexed depth that differs from the
// source's (the standard one of the depth otherwise). bufferSize, when not 0, is the room at
// data: more answers codecSizeErr. paramErr for a null or purged pixel map, an empty srcRect,
// a null description or data. The source pixel map's pixels must be locked or not purgeable.
TL_API OSErr CompressImage(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType,
                           ImageDescriptionHandle desc, Ptr data);
TL_API OSErr FCompressImage(PixMapHandle src, const Rect* srcRect, short colorDepth, CodecQ quality, CodecType cType,
                            CompressorComponent codec, CTabHandle ctable, CodecFlags flags, long bufferSize,
                            ICMFlushProcRecordPtr flushProc, ICMProgressProcRecordPtr progressProc,
                            ImageDescriptionHandle desc, Ptr data);

// Decompresses the image and draws srcRect of it onto dstRect (null: srcRect's own place) of the
// destination pixel map, with the mode and mask (see "Drawing" above).
TL_API OSErr DecompressImage(Ptr data, ImageDescriptionHandle desc, PixMapHandle dst, const Rect* srcRect,
                             const Rect* dstRect, short mode, RgnHandle mask);
// The same through a matrix; matte and matteRect (a pixel map of the image's weights) are not
// supported: a matte answers codecUnimpErr. accuracy is accepted.
TL_API OSErr FDecompressImage(Ptr data, ImageDescriptionHandle desc, PixMapHandle dst, const Rect* srcRect,
                              MatrixRecordPtr matrix, short mode, RgnHandle mask, PixMapHandle matte,
                              const Rect* matteRect, CodecQ accuracy, DecompressorComponent codec, long bufferSize,
                              ICMDataProcRecordPtr dataProc, ICMProgressProcRecordPtr progressProc);

// ---- sequences ----
// A sequence is a token (never 0, never given twice) that CDSequenceEnd ends; calls with a
// sequence that is not live answer paramErr.
//
// Compression: every frame is a key frame of the codec's (these codecs are spatial only); the
// description (the caller's handle, kept by the sequence) is filled at the beginning and at each
// frame; prev and prevRect are not used. *similarity is 0.
TL_API OSErr CompressSequenceBegin(ImageSequence* seqID, PixMapHandle src, PixMapHandle prev, const Rect* srcRect,
                                   const Rect* prevRect, short colorDepth, CodecType cType, CompressorComponent codec,
                                   CodecQ spatialQuality, CodecQ temporalQuality, long keyFrameRate, CTabHandle ctable,
                                   CodecFlags flags, ImageDescriptionHandle desc);
// src null: the pixel map given to CompressSequenceBegin; srcRect null: its rectangle. *dataSize
// receives the bytes written at data (room for GetMaxCompressionSize's).
TL_API OSErr CompressSequenceFrame(ImageSequence seqID, PixMapHandle src, const Rect* srcRect, CodecFlags flags,
                                   Ptr data, long* dataSize, UInt8* similarity,
                                   ICMCompletionProcRecordPtr asyncCompletionProc);
TL_API OSErr SetCSequenceQuality(ImageSequence seqID, CodecQ spatialQuality, CodecQ temporalQuality);

// Decompression onto a port (null: the current port when the sequence begins), through srcRect
// (null: the whole image) and the matrix (null: identity), with the mode and a copy of the mask
// (null: none). The description is copied. The S form's first data are not used (they may be
// null). accuracy is accepted.
TL_API OSErr DecompressSequenceBegin(ImageSequence* seqID, ImageDescriptionHandle desc, CGrafPtr port, GDHandle gdh,
                                     const Rect* srcRect, MatrixRecordPtr matrix, short mode, RgnHandle mask,
                                     CodecFlags flags, CodecQ accuracy, DecompressorComponent codec);
TL_API OSErr DecompressSequenceBeginS(ImageSequence* seqID, ImageDescriptionHandle desc, Ptr data, long dataSize,
                                      CGrafPtr port, GDHandle gdh, const Rect* srcRect, MatrixRecordPtr matrix,
                                      short mode, RgnHandle mask, CodecFlags flags, CodecQ accuracy,
                                      DecompressorComponent codec);
// Decompresses one frame and draws it (not with codecFlagNoScreenUpdate) into the sequence's
// port; *outFlags (may be null) receives codecFlagUsedImageBuffer. The frame is drawn now, also
// by the When form (frameTime is accepted).
TL_API OSErr DecompressSequenceFrame(ImageSequence seqID, Ptr data, CodecFlags inFlags, CodecFlags* outFlags,
                                     ICMCompletionProcRecordPtr asyncCompletionProc);
TL_API OSErr DecompressSequenceFrameS(ImageSequence seqID, Ptr data, long dataSize, CodecFlags inFlags,
                                      CodecFlags* outFlags, ICMCompletionProcRecordPtr asyncCompletionProc);
TL_API OSErr DecompressSequenceFrameWhen(ImageSequence seqID, Ptr data, long dataSize, CodecFlags inFlags,
                                         CodecFlags* outFlags, ICMCompletionProcRecordPtr asyncCompletionProc,
                                         const ICMFrameTimeRecord* frameTime);
// Change a decompression sequence for its next frames (null matrix: identity; null srcRect: the
// whole image; null mask: none).
TL_API OSErr SetDSequenceMatrix(ImageSequence seqID, MatrixRecordPtr matrix);
TL_API OSErr GetDSequenceMatrix(ImageSequence seqID, MatrixRecordPtr matrix);
TL_API OSErr SetDSequenceSrcRect(ImageSequence seqID, const Rect* srcRect);
TL_API OSErr SetDSequenceTransferMode(ImageSequence seqID, short mode, const RGBColor* opColor);
TL_API OSErr SetDSequenceMask(ImageSequence seqID, RgnHandle mask);
TL_API OSErr SetDSequenceAccuracy(ImageSequence seqID, CodecQ accuracy);
// Ends a sequence of either kind (its copies disposed of).
TL_API OSErr CDSequenceEnd(ImageSequence seqID);

// The QuickTime image behind a pixel map that a picture's playback hands to a port's compressed-pixels
// procedure (CQDProcs newProc1, QuickDraw.h): its description (QuickTime's, valid while the procedure
// runs; the caller does not dispose of it), data and size. paramErr for any other pixel map.
TL_API OSErr GetCompressedPixMapInfo(PixMapPtr pix, ImageDescriptionHandle* desc, Ptr* data, long* bufferSize,
                                     ICMDataProcRecord* dataProc, ICMProgressProcRecord* progressProc);
