// The built-in codecs: 'raw ', 'jpeg' and 'png ' (Codecs.h). Sources of other depths than the
// one stored reach it through CopyBits into pixels of that depth; JPEG and PNG bytes are made
// and read by ImageCoding.h.
#include "Codecs.h"

#include <string.h>

#include "ImageCoding.h"
#include "MacMemory.h"
#include "QDOffscreen.h"

namespace tlqt {

// Turns pixel maps into stored image data and back in three formats, behind the one CCodec
// interface. CodecOfType picks a codec; its Compress gets pixels from SourceRows (A R G B) or
// RenderAtDepth (16-bit, indexed or grey) and fills a CCompressed with bytes, depth and, for
// indexed depths, a colour table. Decompress fills a CPixelWorld from 'raw ' rows or through the
// JPEG and PNG decoders. The codecs have no fields, so a call leaves nothing behind in them for
// the next.
int JPEGQuality(CodecQ quality) {
  // Capping the quality first keeps the result at 100 or less: 1024 (lossless) gives 1 + 99 = 100,
  // and 512 gives 1 + 49 = 50.
  const long q = 1 + long(quality > CodecQ(codecLosslessQuality) ? CodecQ(codecLosslessQuality) : quality) * 99 / 1024;
  return int(q);
}

namespace {

const long kSourceDepths =
    codecInfoDoes32 | codecInfoDoes16 | codecInfoDoes8 | codecInfoDoes4 | codecInfoDoes2 | codecInfoDoes1;

long Width(const Rect& r) { return long(r.right) - r.left; }
long Height(const Rect& r) { return long(r.bottom) - r.top; }

// Grey depths are 32 plus their bits: 40 gives 8 and 33 gives 1, while 32 itself is a colour depth
// and stays 32.
short BitsOfDepth(short depth) { return depth > 32 ? short(depth - 32) : depth; }

// The source's part as A R G B rows: the source's own pixels when they are 32-bit, else a copy.
OSErr SourceRows(const CCompression& job, CPixelWorld* scratch, imaging::CConstPixelRows* rows) {
  PixMapHandle src = job.fSource;
  const long width = Width(job.fSrcRect), height = Height(job.fSrcRect);
  // Nothing is copied here: *rows points into the source, whose pixels must stay put while the
  // rows are in use. In the other case *rows points into scratch, which must live as long.
  if ((**src).pixelSize == 32) {
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(src));
    if (base == nullptr) return paramErr;
    const long rowBytes = GetPixRowBytes(src);
    // Rectangles are in the source's coordinates, which need not start at 0: with bounds.top -10
    // and fSrcRect.top 5, the first row wanted is row 15.
    base +=
        (long(job.fSrcRect.top) - (**src).bounds.top) * rowBytes + 4 * (long(job.fSrcRect.left) - (**src).bounds.left);
    *rows = imaging::CConstPixelRows{base, rowBytes, width, height};
    return noErr;
  }
  OSErr err = scratch->MakeARGB(width, height);
  if (err != noErr) return err;
  const Rect to = {0, 0, short(height), short(width)};
  // The two rectangles have the same size, so CopyBits changes the depth without scaling. It
  // returns nothing, hence the test of QDError after it.
  CopyBits(reinterpret_cast<const BitMap*>(*src), reinterpret_cast<const BitMap*>(*scratch->PixMap()), &job.fSrcRect,
           &to, srcCopy, nullptr);
  if ((err = QDError()) != noErr) return err;
  *rows = imaging::CConstPixelRows{scratch->Base(), scratch->RowBytes(), width, height};
  return noErr;
}

// The source's part at a classic depth below 32 (16, or indexed with the job's table, the
// source's own at its own depth, the grey ramp of a grey depth, else the standard table).
OSErr RenderAtDepth(const CCompression& job, short depth, CPixelWorld* scratch) {
  const short bits = BitsOfDepth(depth);
  CTabHandle table = nullptr, made = nullptr;
  if (depth > 32) {
    table = made = GetCTable(depth);
    if (made == nullptr) return memFullErr;
  } else if (bits <= 8) {
    table = job.fTable;
    if (table == nullptr && (**job.fSource).pixelSize == bits) table = (**job.fSource).pmTable;
  }
  OSErr err = scratch->Make(Width(job.fSrcRect), Height(job.fSrcRect), bits, table);
  // Disposed of before err is tested, so that a failed Make does not leak it. The tables of the
  // job and the source are not this function's to free.
  if (made != nullptr) DisposeHandle(reinterpret_cast<Handle>(made));
  if (err != noErr) return err;
  const Rect to = {0, 0, short(Height(job.fSrcRect)), short(Width(job.fSrcRect))};
  CopyBits(reinterpret_cast<const BitMap*>(*job.fSource), reinterpret_cast<const BitMap*>(*scratch->PixMap()),
           &job.fSrcRect, &to, srcCopy, nullptr);
  return QDError();
}

// A depth without a flag gives 0, which makes Stores answer false.
long CommonDepthFlags(short depth) {
  switch (depth) {
    case 1:
      return codecInfoDepth1;
    case 2:
      return codecInfoDepth2;
    case 4:
      return codecInfoDepth4;
    case 8:
      return codecInfoDepth8;
    case 16:
      return codecInfoDepth16;
    case 24:
      return codecInfoDepth24;
    case 32:
      return codecInfoDepth32;
    case 33:
      return codecInfoDepth33;
    case 34:
      return codecInfoDepth34;
    case 36:
      return codecInfoDepth36;
    case 40:
      return codecInfoDepth40;
    default:
      return 0;
  }
}

// The table decides, not the pixels: an image that uses just the grey entries of a colour table is
// not grey here, nor is a 16-bit or 32-bit one.
bool IsGreySource(PixMapHandle source) {
  return (**source).pixelSize <= 8 && (**source).pmTable != nullptr && IsGreyTable((**source).pmTable);
}

// ---- 'raw ' ----

// QuickTime's uncompressed rows: padded to an even number of bytes.
long RawRowBytes(long width, short depth) { return (width * BitsOfDepth(depth) + 15) / 16 * 2; }

class CRawCodec : public CCodec {
 public:
  long FormatFlags() const override {
    return codecInfoDepth1 | codecInfoDepth2 | codecInfoDepth4 | codecInfoDepth8 | codecInfoDepth16 | codecInfoDepth24 |
           codecInfoDepth32 | codecInfoDepth33 | codecInfoDepth34 | codecInfoDepth36 | codecInfoDepth40 |
           codecInfoStoresClut | codecInfoDoesLossless;
  }
  long CompressFlags() const override { return kSourceDepths; }
  short DefaultDepth(PixMapHandle source) const override { return (**source).pixelSize; }
  long MaxSize(long width, long height, short depth) const override { return RawRowBytes(width, depth) * height; }

  OSErr Compress(const CCompression& job, CCompressed* out) const override {
    const long width = Width(job.fSrcRect), height = Height(job.fSrcRect);
    // Three pixels at 8 bits make (24 + 15) / 16 * 2 = 4 bytes a row, the last one padding.
    const long rowBytes = RawRowBytes(width, job.fDepth);
    // The zero fill gives the padding a defined value, since the loops below write just the bytes
    // that hold pixels.
    OSErr err = imaging::Guard([&] { out->fData.assign(size_t(rowBytes * height), 0); });
    if (err != noErr) return err;
    out->fDepth = job.fDepth;
    CPixelWorld scratch;
    if (job.fDepth == 32 || job.fDepth == 24) {
      imaging::CConstPixelRows rows;
      if ((err = SourceRows(job, &scratch, &rows)) != noErr) return err;
      for (long y = 0; y < height; ++y) {
        const UInt8* from = rows.fBase + y * rows.fRowBytes;
        UInt8* to = out->fData.data() + y * rowBytes;
        if (job.fDepth == 32) {
          memcpy(to, from, size_t(4 * width));
        } else {
          for (long x = 0; x < width; ++x) memcpy(to + 3 * x, from + 4 * x + 1, 3);
        }
      }
      return noErr;
    }
    if ((err = RenderAtDepth(job, job.fDepth, &scratch)) != noErr) return err;
    // The world's rows and the stored rows may differ in length, so each is copied by itself and
    // without padding: 3 pixels at 1 bit take 1 byte of a 2-byte row.
    const size_t used = size_t((width * BitsOfDepth(job.fDepth) + 7) / 8);
    for (long y = 0; y < height; ++y)
      memcpy(out->fData.data() + y * rowBytes, scratch.Base() + y * scratch.RowBytes(), used);
    // Grey depths (33 to 40) fail this test: Decompress gets their table from the depth number, so
    // none is stored and fClutID stays -1.
    if (job.fDepth <= 8) {
      out->fClutID = 0;
      out->fTable = StoredTable((**scratch.PixMap()).pmTable, job.fDepth);
      if (out->fTable.empty()) return memFullErr;
    }
    return noErr;
  }

  OSErr Decompress(const UInt8* data, long size, ImageDescriptionHandle desc, const Rect& part,
                   CPixelWorld* out) const override {
    // A copy, because the calls below may move memory and with it the block the handle leads to.
    const ImageDescription d = **desc;
    const short bits = BitsOfDepth(d.depth);
    if (!Stores(d.depth) || d.width <= 0 || d.height <= 0) return codecBadDataErr;
    long rowBytes = RawRowBytes(d.width, d.depth);
    // Rows may be padded beyond RawRowBytes, so a data size that divides evenly by the height sets
    // their length: 80 bytes for 10 rows of 3 pixels at 8 bits means 8 a row, not 4.
    if (d.dataSize > 0 && d.dataSize % d.height == 0 && d.dataSize / d.height >= rowBytes)
      rowBytes = d.dataSize / d.height;
    // The rows and columns the part needs, and the bytes that hold them.
    Rect image = {0, 0, d.height, d.width}, needed;
    if (!SectRect(&part, &image, &needed)) needed = image;
    // Both count from the image's top left corner, whatever the part's own top and left, because
    // the rows are laid out from there.
    const long rows = needed.bottom, lastRowBytes = (long(needed.right) * bits + 7) / 8;
    // The last row may lack its padding: 10 rows of 4 bytes, with 3 needed in the last, pass with
    // 9 * 4 + 3 = 39 bytes. A negative size skips this check, so the caller must then make sure
    // the rows are all there.
    if (size >= 0 && size < (rows - 1) * rowBytes + lastRowBytes) return codecBadDataErr;
    // Three-byte pixels are widened to A R G B with an opaque alpha; pixels below or to the right
    // of the part are not written.
    if (d.depth == 24) {
      OSErr err = out->MakeARGB(d.width, d.height);
      if (err != noErr) return err;
      for (long y = 0; y < rows; ++y) {
        const UInt8* from = data + y * rowBytes;
        UInt8* to = out->Base() + y * out->RowBytes();
        for (long x = 0; x < needed.right; ++x) {
          to[4 * x] = 0xFF;
          memcpy(to + 4 * x + 1, from + 3 * x, 3);
        }
      }
      return noErr;
    }
    CTabHandle table = nullptr;
    if (d.depth > 32) {
      table = GetCTable(d.depth);
      if (table == nullptr) return memFullErr;
    } else if (d.depth <= 8) {
      const OSErr err = GetImageDescriptionCTable(desc, &table);
      // The table comes from the description, so a paramErr about it is reported as bad data.
      if (err != noErr) return err == paramErr ? OSErr(codecBadDataErr) : err;
    }
    // Only the rows the data hold become the world, so that nothing past them is ever read.
    const OSErr err = out->Wrap(data, rowBytes, d.width, rows, bits, table);
    if (table != nullptr) DisposeHandle(reinterpret_cast<Handle>(table));
    return err;
  }
};

// ---- 'jpeg' ----

Fixed ResolutionOf(Fixed res) { return res > 0 ? res : Fixed(0x00480000); }

// JPEG data carry neither alpha nor a colour table here, so the depths are 24 for colour and 40
// for grey, and fTable stays empty. Decompress goes by the data alone: the image's size comes from
// the JPEG itself, not from the description, and the whole image is decoded whatever part is asked
// for.
class CJPEGCodec : public CCodec {
 public:
  long FormatFlags() const override { return codecInfoDepth24 | codecInfoDepth40; }
  long CompressFlags() const override { return kSourceDepths; }
  short DefaultDepth(PixMapHandle source) const override { return IsGreySource(source) ? 40 : 24; }
  long MaxSize(long width, long height, short) const override { return long(imaging::MaxJPEGSize(width, height)); }

  OSErr Compress(const CCompression& job, CCompressed* out) const override {
    CPixelWorld scratch;
    imaging::CConstPixelRows rows;
    OSErr err = SourceRows(job, &scratch, &rows);
    if (err != noErr) return err;
    imaging::CJPEGOptions options;
    options.fQuality = JPEGQuality(job.fQuality);
    options.fGrey = job.fDepth == 40;
    options.fFullChroma = job.fQuality >= codecHighQuality;
    // A resolution of 0 or less becomes 0x00480000, which is 72 in 16.16 fixed point.
    options.fHRes = ResolutionOf((**job.fSource).hRes);
    options.fVRes = ResolutionOf((**job.fSource).vRes);
    out->fDepth = job.fDepth;
    return imaging::EncodeJPEG(rows, options, &out->fData);
  }

  OSErr Decompress(const UInt8* data, long size, ImageDescriptionHandle, const Rect&, CPixelWorld* out) const override {
    // The decoder has to be told where the data end, so the unknown size that 'raw ' accepts is
    // refused.
    if (size < 0) return codecBadDataErr;
    imaging::CImageInfo info;
    OSErr err = imaging::ReadJPEGInfo(data, size_t(size), &info);
    // The world must have the image's size before the decoder writes into it, so the header is
    // read first.
    if (err == noErr) err = out->MakeARGB(info.fWidth, info.fHeight);
    if (err != noErr) return err;
    const imaging::CPixelRows rows{out->Base(), out->RowBytes(), out->Width(), out->Height()};
    return imaging::DecodeJPEGInto(data, size_t(size), rows, nullptr);
  }
};

// ---- 'png ' ----

imaging::EPNGFormat PNGFormat(short depth) {
  // The palette is what remains, meant for 1, 2, 4 and 8. A depth the codec does not store, such
  // as 16, would land there too, so test Stores first.
  return depth == 32   ? imaging::kPNGColourAlpha
         : depth == 40 ? imaging::kPNGGrey
         : depth == 24 ? imaging::kPNGColour
                       : imaging::kPNGPalette;
}

class CPNGCodec : public CCodec {
 public:
  long FormatFlags() const override {
    return codecInfoDepth1 | codecInfoDepth2 | codecInfoDepth4 | codecInfoDepth8 | codecInfoDepth24 | codecInfoDepth32 |
           codecInfoDepth40 | codecInfoStoresClut | codecInfoDoesLossless;
  }
  long CompressFlags() const override { return kSourceDepths; }
  short DefaultDepth(PixMapHandle source) const override {
    const short depth = (**source).pixelSize;
    if (depth == 32) return 32;
    // 16-bit pixels are not among the stored formats; 24 has room for their 5 bits a channel.
    if (depth == 16) return 24;
    // Greys of 1, 2 and 4 bits keep their depth and table, because 33, 34 and 36 are not stored by
    // this codec.
    return depth == 8 && IsGreySource(source) ? 40 : depth;
  }
  long MaxSize(long width, long height, short depth) const override {
    return long(imaging::MaxPNGSize(width, height, PNGFormat(depth), depth));
  }

  OSErr Compress(const CCompression& job, CCompressed* out) const override {
    imaging::CPNGOptions options;
    options.fFormat = PNGFormat(job.fDepth);
    options.fHRes = ResolutionOf((**job.fSource).hRes);
    options.fVRes = ResolutionOf((**job.fSource).vRes);
    out->fDepth = job.fDepth;
    CPixelWorld scratch;
    imaging::CConstPixelRows rows;
    OSErr err;
    if (options.fFormat == imaging::kPNGGrey) {
      // Grey as QuickDraw makes it (the nearest grey), as the 'raw ' codec stores it.
      CPixelWorld grey;
      // The grey world has 8-bit indices, so SourceRows does not use it directly but spreads it
      // into A R G B rows in scratch, the form EncodePNG is given for formats without a palette.
      if ((err = RenderAtDepth(job, job.fDepth, &grey)) != noErr) return err;
      CCompression fromGrey = job;
      fromGrey.fSource = grey.PixMap();
      fromGrey.fSrcRect = Rect{0, 0, short(grey.Height()), short(grey.Width())};
      if ((err = SourceRows(fromGrey, &scratch, &rows)) != noErr) return err;
      return imaging::EncodePNG(rows, options, nullptr, &out->fData);
    }
    if (options.fFormat != imaging::kPNGPalette) {
      if ((err = SourceRows(job, &scratch, &rows)) != noErr) return err;
      return imaging::EncodePNG(rows, options, nullptr, &out->fData);
    }
    if ((err = RenderAtDepth(job, job.fDepth, &scratch)) != noErr) return err;
    imaging::CPNGPalette palette;
    palette.fIndices = scratch.Base();
    palette.fRowBytes = scratch.RowBytes();
    palette.fBits = job.fDepth;
    const ColorTable& t = **(**scratch.PixMap()).pmTable;
    // ctSize is the last index, not the count. The depth caps the entries: a table of 256 at depth
    // 4 gives 16.
    const long entries = t.ctSize + 1 < (1L << job.fDepth) ? t.ctSize + 1 : (1L << job.fDepth);
    err = imaging::Guard([&] {
      for (long i = 0; i < entries; ++i) {
        palette.fColours.push_back(UInt8(t.ctTable[i].rgb.red >> 8));
        palette.fColours.push_back(UInt8(t.ctTable[i].rgb.green >> 8));
        palette.fColours.push_back(UInt8(t.ctTable[i].rgb.blue >> 8));
      }
    });
    if (err != noErr) return err;
    // These rows give just the width and height. The pixels are the indices in palette, which
    // point into scratch, so scratch must outlive the EncodePNG call.
    rows = imaging::CConstPixelRows{nullptr, 0, scratch.Width(), scratch.Height()};
    out->fClutID = 0;
    out->fTable = StoredTable((**scratch.PixMap()).pmTable, job.fDepth);
    if (out->fTable.empty()) return memFullErr;
    return imaging::EncodePNG(rows, options, &palette, &out->fData);
  }

  OSErr Decompress(const UInt8* data, long size, ImageDescriptionHandle, const Rect&, CPixelWorld* out) const override {
    if (size < 0) return codecBadDataErr;
    std::vector<UInt8> pixels;
    imaging::CImageInfo info;
    const OSErr err = imaging::DecodePNG(data, size_t(size), &pixels, &info);
    return err != noErr ? err : out->Adopt(&pixels, info.fWidth, info.fHeight);
  }
};

}  // namespace

std::vector<UInt8> StoredTable(CTabHandle table, short depth) {
  // The depth must be a plain one of 1 to 8 bits, not a grey number such as 40: depth 8 allows 256
  // entries. The first four bytes of the result are the seed.
  std::vector<UInt8> bytes = TableBytes(table, 1L << depth);
  if (!bytes.empty()) memset(bytes.data(), 0, 4);
  return bytes;
}

bool CCodec::Stores(short depth) const { return depth > 0 && (FormatFlags() & CommonDepthFlags(depth)) != 0; }

const CCodec* CodecOfType(OSType cType) {
  // One shared object of each codec lasts for the whole program; callers must not delete what they
  // get.
  static const CRawCodec raw;
  static const CJPEGCodec jpeg;
  static const CPNGCodec png;
  switch (cType) {
    case kRawCodecType:
      return &raw;
    case kJPEGCodecType:
      return &jpeg;
    case kPNGCodecType:
      return &png;
    default:
      return nullptr;
  }
}

bool IsGreyTable(CTabHandle table) {
  if (table == nullptr || *table == nullptr) return false;
  const ColorTable& t = **table;
  const long count = long(t.ctSize) + 1;
  // Keeps the loop inside the handle when ctSize claims too much: 8 bytes of seed, flags and size,
  // then 8 an entry, so 256 entries need 2056 bytes. A shorter handle counts as not grey.
  if (count < 1 || GetHandleSize(reinterpret_cast<Handle>(table)) < 8 + 8 * count) return false;
  for (long i = 0; i < count; ++i) {
    const RGBColor& c = t.ctTable[i].rgb;
    if (c.red != c.green || c.green != c.blue) return false;
  }
  return true;
}

}  // namespace tlqt
