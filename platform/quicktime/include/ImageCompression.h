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

// Draws an image of the description into a pixel map: srcRect of the image (null: all of it)
// into dstRect, with the transfer mode and mask region of CopyBits. Only uncompressed images
// ('raw ', noCodecErr for other codecs): rows of (width x pixel size + 31) / 32 x 4 bytes, the
// colour table of an indexed depth from the description (GetImageDescriptionCTable). When dst is
// the pixel map of a port that records a picture, the picture gets the image as a compressed
// QuickTime image (opcode 0x8200, with the description and the data), which DrawPicture draws
// back through this decompressor. paramErr for missing arguments, badImageDescription for a
// depth or size it cannot draw.
TL_API OSErr DecompressImage(Ptr data, ImageDescriptionHandle desc, PixMapHandle dst, const Rect* srcRect,
                             const Rect* dstRect, short mode, RgnHandle mask);
