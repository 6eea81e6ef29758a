// Inside the Image Compression Manager: the work of the built-in codecs, chosen by compression
// type. A codec component of the Component Manager ('imco' or 'imdc') finds its behaviour here
// by its subtype (an alias by the subtype of the component it stands for).
#pragma once
#include <vector>

#include "ImageDrawing.h"

namespace tlqt {

struct CCompression {
  PixMapHandle fSource = nullptr;  // pixels locked or not purgeable
  Rect fSrcRect{};                 // inside the source's bounds
  short fDepth = 0;                // a depth the codec stores (see Stores)
  CodecQ fQuality = codecNormalQuality;
  CTabHandle fTable = nullptr;  // for an indexed depth other than the source's; may be null
};

struct CCompressed {
  std::vector<UInt8> fData;
  short fDepth = 0;
  short fClutID = -1;
  std::vector<UInt8> fTable;  // a colour table to follow the description (clutID 0), big-endian
};

class CCodec {
 public:
  virtual ~CCodec() = default;
  // CodecInfo's flags.
  virtual long FormatFlags() const = 0;
  virtual long CompressFlags() const = 0;
  bool Stores(short depth) const;
  bool Lossless() const { return (FormatFlags() & codecInfoDoesLossless) != 0; }
  // The depth a compression of depth 0 makes of the source.
  virtual short DefaultDepth(PixMapHandle source) const = 0;
  // The most bytes of an image of that size and depth.
  virtual long MaxSize(long width, long height, short depth) const = 0;
  virtual OSErr Compress(const CCompression& job, CCompressed* out) const = 0;
  // Decompresses the image of the description into *out, whose bounds are then the image's
  // (0, 0, height, width). size < 0: the data's size is not known. Of 'raw ' data only the rows
  // and columns of part are needed (its other pixels are then not defined).
  virtual OSErr Decompress(const UInt8* data, long size, ImageDescriptionHandle desc, const Rect& part,
                           CPixelWorld* out) const = 0;
};

// libjpeg's quality (1 to 100) of a codec quality (0 to codecLosslessQuality).
int JPEGQuality(CodecQ quality);

// The stand-in's codec of that compression type, or null.
const CCodec* CodecOfType(OSType cType);

// The table as it follows an image description (big-endian seed, flags, size, then value, red,
// green and blue of each entry), of at most maxEntries entries; empty for a damaged table or
// when memory runs out. Defined with the descriptions (ImageCompressionBasics.cpp).
std::vector<UInt8> TableBytes(CTabHandle table, long maxEntries);

// The table of a compressed image's description: of the depth's entries, seed 0 (readers of movie
// files take the seed as the first entry's index).
std::vector<UInt8> StoredTable(CTabHandle table, short depth);

// Whether every entry of the table is a grey (equal red, green and blue).
bool IsGreyTable(CTabHandle table);

}  // namespace tlqt
