// The TIFF reader (libtiff over the bytes in memory): every directory is an image (pages,
// reduced-resolution copies as their subfile type says), with its resolution, colour table,
// ICC profile, IPTC records and texts. Any error libtiff reports (a directory loop, a tag or
// strip outside the data, data cut short) answers codecBadDataErr; libtiff's allocations are
// bounded.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "GraphicsComponents.h"

namespace tlqt {

namespace {

// Reads TIFF files through libtiff, which sees the bytes in memory as a read-only file by way of
// the callbacks below. Inspect first walks the directory chain by hand, then lets libtiff visit
// the directories and adds one CImageInfo for each, so an image's index is also its directory
// number. Decode opens the data afresh, selects that directory and converts libtiff's raster to
// ARGB. Errors reach the callers through a flag in CTiffMemory that the error handler sets, so Ok
// must be asked again after libtiff calls, not just after opening.
constexpr tmsize_t kMaxTiffAllocation = 256 * 1024 * 1024;
// Limits both the chain walk and the number of images listed.
constexpr long kMaxDirectories = 10000;

// The state behind libtiff's client handle. The bytes are borrowed and must outlive it; at may lie
// beyond their end after a seek, and failed is never cleared once set.
struct CTiffMemory {
  const CBytes* data;
  toff_t at = 0;
  bool failed = false;  // libtiff reported an error
};

tmsize_t ReadProc(thandle_t h, void* into, tmsize_t size) {
  CTiffMemory* m = static_cast<CTiffMemory*>(h);
  const toff_t total = m->data->size();
  // Testing the position first keeps total - at from wrapping; at or past the end, a read gives 0
  // bytes. Near the end it gives fewer than asked for, which libtiff sees as a short read.
  if (size <= 0 || m->at >= total) return 0;
  const toff_t n = std::min<toff_t>(toff_t(size), total - m->at);
  std::memcpy(into, m->data->data() + m->at, size_t(n));
  m->at += n;
  return tmsize_t(n);
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return 0; }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  CTiffMemory* m = static_cast<CTiffMemory*>(h);
  const toff_t total = m->data->size();
  toff_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? total : 0;
  // Refuses an offset whose sum with base would wrap around. Positions past the end are accepted
  // here and simply read as empty.
  if (offset > ~toff_t(0) - base) return toff_t(-1);
  m->at = base + offset;
  return m->at;
}
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<CTiffMemory*>(h)->data->size(); }
// Answering 0 says that no mapping is available, so libtiff fetches data through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char*, va_list) {
  static_cast<CTiffMemory*>(user)->failed = true;
  // A nonzero answer tells libtiff that the message is dealt with, so its global handler is not
  // called as well.
  return 1;
}
// Silences warnings without setting failed, so a file that only draws warnings is still accepted.
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Owns the open TIFF handle and the memory state it reads from. libtiff keeps the address of
// fMemory, so a copied object would share a handle tied to the first one; copying is therefore
// deleted.
class CTiff {
 public:
  explicit CTiff(const CBytes& data) {
    fMemory.data = &data;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Leaves fTiff null, which Ok reports as a failure.
    if (options == nullptr) return;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &fMemory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &fMemory);
    fTiff = TIFFClientOpenExt("image", "rm", &fMemory, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                              UnmapProc, options);
    TIFFOpenOptionsFree(options);
  }
  ~CTiff() {
    if (fTiff != nullptr) TIFFClose(fTiff);
  }
  CTiff(const CTiff&) = delete;
  CTiff& operator=(const CTiff&) = delete;

  bool Ok() const { return fTiff != nullptr && !fMemory.failed; }
  TIFF* fTiff = nullptr;

 private:
  CTiffMemory fMemory;
};

// Gives dots per inch in 16.16 fixed point: 118 per centimetre becomes about 299.72. A missing or
// non-positive value, or a file that declares no absolute unit, gives 72, and large values stop at
// 32767 to fit a Fixed.
Fixed ResolutionOf(TIFF* tif, ttag_t tag) {
  float value = 0;
  uint16_t unit = RESUNIT_INCH;
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
  if (!TIFFGetField(tif, tag, &value) || !(value > 0) || unit == RESUNIT_NONE) return 72L << 16;
  double dpi = unit == RESUNIT_CENTIMETER ? value * 2.54 : value;
  if (dpi > 32767) dpi = 32767;
  return Fixed(dpi * 65536 + 0.5);
}

// Describes whichever directory is current in tif. Pointers obtained from libtiff stay its
// property and last only while that directory is current, so tables, profiles and texts are
// copied.
OSErr ReadDirectory(TIFF* tif, SInt64 fileSize, CImageInfo* image) {
  uint32_t width = 0, height = 0;
  uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
    return codecBadDataErr;
  // The unsigned values are compared before conversion, since a huge one could turn negative in a
  // 32-bit long.
  if (width > uint32_t(kMaxImageSide) || height > uint32_t(kMaxImageSide) || !ImageSizeAllowed(long(width), long(height)))
    return codecBadDataErr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  image->width = long(width);
  image->height = long(height);
  image->hRes = ResolutionOf(tif, TIFFTAG_XRESOLUTION);
  image->vRes = ResolutionOf(tif, TIFFTAG_YRESOLUTION);
  image->cType = 'tiff';
  image->codecName = "TIFF";
  image->dataSize = fileSize;
  if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && samples == 1) {
    // Grey depths are 32 plus 2, 4 or 8 bits, rounded up and capped: 3 bits give 36, 16 bits give
    // 40. One-bit images stay at 1.
    image->depth = bits == 1 ? 1 : short(32 + (bits >= 8 ? 8 : bits <= 2 ? 2 : 4));
  } else if (photometric == PHOTOMETRIC_PALETTE && samples == 1 && bits <= 8) {
    image->depth = bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) && red && green && blue)
      for (unsigned i = 0; i < (1u << bits); i++) image->table.push_back(RGBColor{red[i], green[i], blue[i]});
  } else {
    image->depth = samples >= 4 || photometric == PHOTOMETRIC_SEPARATED ? 32 : 24;
  }
  uint32_t subfile = 0;
  // The subfile type is a set of bits, so one image can be both a reduced copy and a page.
  if (TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &subfile)) {
    if (subfile & FILETYPE_REDUCEDIMAGE) image->kinds.push_back(kQTImageIsReducedResolution);
    if (subfile & FILETYPE_PAGE) image->kinds.push_back(kQTImageIsPage);
  }
  uint32_t count = 0;
  void* bytes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &bytes) && bytes != nullptr && count > 0)
    image->icc.assign(static_cast<UInt8*>(bytes), static_cast<UInt8*>(bytes) + count);
  uint32_t* iptc = nullptr;
  // This tag's count is in 32-bit units, so a count of 25 means 100 bytes.
  if (TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &count, &iptc) && iptc != nullptr && count > 0)
    image->iptc.assign(reinterpret_cast<UInt8*>(iptc), reinterpret_cast<UInt8*>(iptc) + 4 * size_t(count));
  static const struct {
    ttag_t tag;
    OSType type;
  } kTexts[] = {{TIFFTAG_IMAGEDESCRIPTION, OSType(0xA9646573)},  // ©des
                {TIFFTAG_ARTIST, OSType(0xA9617574)},            // ©aut
                {TIFFTAG_COPYRIGHT, OSType(0xA9637079)},         // ©cpy
                {TIFFTAG_MAKE, OSType(0xA96D616B)},              // ©mak
                {TIFFTAG_MODEL, OSType(0xA96D6F64)},             // ©mod
                {TIFFTAG_SOFTWARE, OSType(0xA9737772)},          // ©swr
                {TIFFTAG_DATETIME, OSType(0xA9646179)}};         // ©day
  for (const auto& text : kTexts) {
    char* value = nullptr;
    if (TIFFGetField(tif, text.tag, &value) && value != nullptr && *value != 0)
      image->texts.emplace_back(text.type, std::string(value, strnlen(value, 65535)));
  }
  return noErr;
}

// Follows the chain of directories: false when it loops back on itself, leaves the data or is
// longer than kMaxDirectories (libtiff stops quietly at a loop; the file is damaged all the same).
bool DirectoryChainEnds(const CBytes& data) {
  const UInt8* p = data.data();
  const size_t n = data.size();
  if (n < 8) return false;
  const bool little = p[0] == 'I';
  // Reads an unsigned number in the file's byte order: 2A 00 in a little-endian file and 00 2A in
  // a big-endian one both give 42. It checks no bounds, so callers must first make sure the bytes
  // exist.
  auto get = [&](size_t at, int bytes) -> UInt64 {
    UInt64 v = 0;
    for (int i = 0; i < bytes; i++) v |= UInt64(p[at + size_t(little ? i : bytes - 1 - i)]) << (8 * i);
    return v;
  };
  // Version 43 marks BigTIFF, which has 8-byte offsets and counts and 20-byte entries, and keeps
  // its first directory offset at byte 8 instead of 4.
  const bool big = get(2, 2) == 43;
  if (big && n < 16) return false;
  UInt64 at = big ? get(8, 8) : get(4, 4);
  std::vector<UInt64> seen;
  while (at != 0) {
    if (std::find(seen.begin(), seen.end(), at) != seen.end() || long(seen.size()) >= kMaxDirectories) return false;
    seen.push_back(at);
    const size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, nextBytes = big ? 8 : 4;
    if (at > n || n - at < countBytes) return false;
    const UInt64 count = get(size_t(at), int(countBytes));
    // Dividing the space left avoids overflow from a huge count. In a classic file, a directory at
    // 8 with 10 entries puts the next offset at 8 + 2 + 120 = 130.
    if (count > (n - at - countBytes) / entryBytes) return false;
    const size_t next = size_t(at) + countBytes + size_t(count) * entryBytes;
    if (n - next < nextBytes) return false;
    at = get(next, int(nextBytes));
  }
  return true;
}

class CTiffFormat : public CImageFormat {
 public:
  OSType Subtype() const override { return kQTFileTypeTIFF; }

  bool Probe(const UInt8* p, size_t n) const override {
    return n >= 8 && ((p[0] == 'I' && p[1] == 'I' && p[2] == 42 && p[3] == 0) ||
                      (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && p[3] == 42));
  }

  // The chain check comes first because libtiff alone would not report a loop. Images are added as
  // they are read, so on an error those from earlier directories remain in file.
  OSErr Inspect(const CBytes& data, CImageFile* file) const override {
    if (!DirectoryChainEnds(data)) return codecBadDataErr;
    CTiff tiff(data);
    if (!tiff.Ok()) return codecBadDataErr;
    do {
      CImageInfo image;
      OSErr err = ReadDirectory(tiff.fTiff, SInt64(data.size()), &image);
      if (err != noErr) return err;
      if (long(file->images.size()) >= kMaxDirectories) return codecBadDataErr;
      file->images.push_back(std::move(image));
    } while (TIFFReadDirectory(tiff.fTiff));
    // TIFFReadDirectory answers 0 both after the last directory and on failure; the error flag
    // tells the two apart.
    return tiff.Ok() ? OSErr(noErr) : OSErr(codecBadDataErr);
  }

  // Expects the same data that Inspect listed, since the width and height come from file and not
  // from the directory again.
  OSErr Decode(const CBytes& data, const CImageFile& file, long index, CImagePixels* out) const override {
    CTiff tiff(data);
    if (!tiff.Ok() || index < 0 || index >= long(file.images.size())) return codecBadDataErr;
    if (!TIFFSetDirectory(tiff.fTiff, tdir_t(index)) || !tiff.Ok()) return codecBadDataErr;
    const CImageInfo& image = file.images[size_t(index)];
    if (!out->Reset(image.width, image.height)) return codecBadDataErr;
    std::vector<uint32_t> raster(size_t(image.width) * size_t(image.height));
    // Asks for rows from the top down, matching Row(y). The final 0 lets libtiff carry on after a
    // bad strip or tile, so its answer alone is not enough and Ok is tested too.
    if (!TIFFReadRGBAImageOriented(tiff.fTiff, uint32_t(image.width), uint32_t(image.height), raster.data(),
                                   ORIENTATION_TOPLEFT, 0) ||
        !tiff.Ok())
      return codecBadDataErr;
    for (long y = 0; y < image.height; y++) {
      UInt8* px = out->Row(y);
      for (long x = 0; x < image.width; x++, px += 4) {
        const uint32_t p = raster[size_t(y) * size_t(image.width) + size_t(x)];
        // libtiff packs each pixel into one 32-bit word; its macros take out the channels whatever
        // the machine's byte order, and they are stored as A, R, G, B.
        px[0] = UInt8(TIFFGetA(p));
        px[1] = UInt8(TIFFGetR(p));
        px[2] = UInt8(TIFFGetG(p));
        px[3] = UInt8(TIFFGetB(p));
        // One pixel that is not fully opaque is enough to mark the image as having alpha.
        if (px[0] != 0xFF) out->hasAlpha = true;
      }
    }
    return noErr;
  }
};

}  // namespace

const CImageFormat& TiffImageFormat() {
  static const CTiffFormat format;
  return format;
}

}  // namespace tlqt
