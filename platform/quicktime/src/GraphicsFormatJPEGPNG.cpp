// The JPEG, PNG and QuickTime Image readers. Their structure (JPEG markers, PNG chunks with
// their CRCs, QuickTime Image atoms) is walked here, with the metadata they carry; their pixels
// come from the codecs' decoders (ImageCoding.h).
#include <zlib.h>

#include <cstring>

#include "BigEndian.h"
#include "Codecs.h"
#include "GraphicsComponents.h"
#include "MacMemory.h"

namespace tlqt {

// Checks and describes three still-image formats and turns their pixels into 32-bit ARGB. For each
// format, Probe looks at the opening bytes, Inspect walks the whole structure into one CImageInfo,
// and Decode produces the pixels. The JPEG and PNG decoders take the complete file again, but the
// QuickTime Image decoder depends on the offset, size and description that Inspect stored, so
// Inspect must have succeeded on the same bytes first. The format objects hold no state; results
// travel through CImageFile and CImagePixels. The decode functions empty their output before
// starting.
OSErr DecodeJPEGFile(const UInt8* bytes, size_t count, CImagePixels* out) {
  *out = CImagePixels();
  imaging::CImageInfo info;
  const OSErr err = imaging::DecodeJPEG(bytes, count, &out->argb, &info);
  if (err != noErr) {
    *out = CImagePixels();
    return err;
  }
  out->width = info.fWidth;
  out->height = info.fHeight;
  return noErr;
}

OSErr DecodeWithCodec(const UInt8* bytes, size_t count, ImageDescriptionHandle desc, CImagePixels* out) {
  *out = CImagePixels();
  // This is a copy of the structure, so it stays valid if the handle's block moves during the
  // calls below.
  const ImageDescription d = **desc;
  const CCodec* codec = CodecOfType(d.cType);
  if (codec == nullptr) return noCodecErr;
  if (!out->Reset(d.width, d.height)) return codecBadDataErr;
  CPixelWorld decoded;
  const Rect whole{0, 0, d.height, d.width};
  OSErr err = codec->Decompress(bytes, long(count), desc, whole, &decoded);
  GWorldPtr target = nullptr;
  // The target world draws straight into out->argb, with rows of exactly width * 4 bytes and no
  // padding. The pixels stay owned by out, so disposing of the world later leaves them in place.
  if (err == noErr)
    err = NewGWorldFromPtr(&target, k32ARGBPixelFormat, &whole, nullptr, nullptr, 0,
                           reinterpret_cast<Ptr>(out->argb.data()), SInt32(out->width * 4));
  if (err == noErr) {
    // A decoded image holds its own alpha only at 32 bits; the copy makes every pixel opaque.
    CopyBits(reinterpret_cast<const BitMap*>(*decoded.PixMap()), GetPortBitMapForCopyBits(target), &whole, &whole,
             srcCopy, nullptr);
    // CopyBits returns nothing, so its failure can only be learned from QDError straight after the
    // call.
    err = QDError();
  }
  // Reached on success and failure alike; target is still null when decompression or the world's
  // creation failed.
  if (target != nullptr) DisposeGWorld(target);
  if (err != noErr) *out = CImagePixels();
  return err;
}

// Works as DecodeJPEGFile does, but also passes on whether the image has alpha. A failed decode
// may have partly filled argb, so the output is emptied again before the error is returned.
OSErr DecodePNGFile(const UInt8* bytes, size_t count, CImagePixels* out) {
  *out = CImagePixels();
  imaging::CImageInfo info;
  const OSErr err = imaging::DecodePNG(bytes, count, &out->argb, &info);
  if (err != noErr) {
    *out = CImagePixels();
    return err;
  }
  out->width = info.fWidth;
  out->height = info.fHeight;
  out->hasAlpha = info.fAlpha;
  return noErr;
}

namespace {

// Upper limit in bytes for an inflated ICC profile, because a short deflate stream can expand to a
// very large size.
constexpr size_t kMaxProfile = 16 * 1024 * 1024;

// Converts to 16.16 fixed point, rounding to nearest: 72.009 dpi gives 4719182. The negated test
// sends NaN, as well as zero and negative values, to 72 dpi, and the cap at 32767 keeps the result
// within a signed 32-bit Fixed.
Fixed DpiFixed(double dpi) {
  if (!(dpi > 0)) return 72L << 16;
  if (dpi > 32767) dpi = 32767;
  return Fixed(dpi * 65536 + 0.5);
}

// ---- JPEG ----

class CJpegFormat : public CImageFormat {
 public:
  OSType Subtype() const override { return kQTFileTypeJPEG; }

  bool Probe(const UInt8* p, size_t n) const override { return n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF; }

  // Walks the marker segments up to the start of scan, collecting size, resolution and metadata,
  // and assembles the split metadata afterwards. The compressed scan data is not examined, so
  // success here does not prove that the pixels decode.
  OSErr Inspect(const CBytes& data, CImageFile* file) const override {
    const UInt8* p = data.data();
    const size_t n = data.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return codecBadDataErr;
    CImageInfo image;
    image.cType = 'jpeg';
    image.codecName = "Photo - JPEG";
    image.dataSize = SInt64(n);
    bool haveFrame = false;
    std::vector<CBytes> profile;  // ICC chunks by sequence number
    CBytes photoshop;
    size_t at = 2;
    // Each turn finds an 0xFF, passes over any run of fill 0xFF bytes and takes the next byte as
    // the marker. Running out of data before a scan starts is an error.
    while (true) {
      while (at < n && p[at] != 0xFF) at++;
      while (at < n && p[at] == 0xFF) at++;
      if (at >= n) return codecBadDataErr;
      const UInt8 marker = p[at++];
      // These markers stand alone with no length field, so reading a length after them would
      // misplace the walk.
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
      if (marker == 0xD9) return codecBadDataErr;  // no image before the end
      if (at + 2 > n) return codecBadDataErr;
      // The length counts its own two bytes but not the marker: a stored 16 means 14 bytes of
      // payload. Values below 2 would make size wrap around.
      const size_t length = Get16(p + at);
      if (length < 2 || length > n - at) return codecBadDataErr;
      const UInt8* s = p + at + 2;
      const size_t size = length - 2;
      // Entropy-coded data follows the start-of-scan segment and cannot be walked by lengths, so
      // headers are gathered only up to here.
      if (marker == 0xDA) break;
      // Frame headers use 0xC0 to 0xCF, except 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC
      // (arithmetic conditioning).
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        if (size < 6) return codecBadDataErr;
        image.height = Get16(s + 1);
        image.width = Get16(s + 3);
        // The component count picks the depth: one component is 8-bit grey, written as 32 + 8 =
        // 40; four give 32; other counts give 24.
        image.depth = s[5] == 1 ? 40 : s[5] == 4 ? 32 : 24;
        haveFrame = true;
      } else if (marker == 0xE0 && size >= 12 && std::memcmp(s, "JFIF\0", 5) == 0) {
        const unsigned units = s[7];
        const double x = Get16(s + 8), y = Get16(s + 10);
        // Unit 1 is dots per inch and unit 2 dots per centimetre, so 118 per centimetre becomes
        // 299.72 dpi. With unit 0 the two numbers are only an aspect ratio, and the resolution is
        // left alone.
        if (units == 1 || units == 2) {
          image.hRes = DpiFixed(units == 2 ? x * 2.54 : x);
          image.vRes = DpiFixed(units == 2 ? y * 2.54 : y);
        }
      } else if (marker == 0xE1 && size > 6 && std::memcmp(s, "Exif\0\0", 6) == 0) {
        image.exif.assign(s + 6, s + size);
      } else if (marker == 0xE2 && size > 14 && std::memcmp(s, "ICC_PROFILE\0", 12) == 0) {
        const size_t sequence = s[12];
        // Profile chunks are numbered from 1 and may arrive in any order, so each goes into its
        // own slot. The vector grows to at most 255 slots, and a repeated number replaces the
        // earlier chunk.
        if (sequence >= 1) {
          if (profile.size() < sequence) profile.resize(sequence);
          profile[sequence - 1].assign(s + 14, s + size);
        }
      } else if (marker == 0xED && size > 14 && std::memcmp(s, "Photoshop 3.0\0", 14) == 0) {
        // Resource data can be split over several segments, so the pieces are joined in file order
        // and parsed only after the walk.
        photoshop.insert(photoshop.end(), s + 14, s + size);
      }
      at += length;
    }
    if (!haveFrame || !ImageSizeAllowed(image.width, image.height)) return codecBadDataErr;
    // Stored chunks hold at least one byte, so an empty slot means a number was skipped. A profile
    // with a gap is dropped whole, while the image itself is still accepted.
    for (const CBytes& chunk : profile) {
      if (chunk.empty()) {
        image.icc.clear();
        break;
      }
      image.icc.insert(image.icc.end(), chunk.begin(), chunk.end());
    }
    image.iptc = IptcOfPhotoshopResources(photoshop.data(), photoshop.size());
    ReadExifTexts(image.exif, &image);
    file->images.assign(1, image);
    return noErr;
  }

  OSErr Decode(const CBytes& data, const CImageFile&, long, CImagePixels* out) const override {
    return DecodeJPEGFile(data.data(), data.size(), out);
  }
};

// ---- PNG ----

const UInt8 kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

OSType PngTextType(const std::string& keyword) {
  static const struct {
    const char* keyword;
    OSType type;
  } kTexts[] = {{"Title", OSType(0xA96E616D)},       {"Author", OSType(0xA9617574)},
                {"Description", OSType(0xA9646573)}, {"Copyright", OSType(0xA9637079)},
                {"Software", OSType(0xA9737772)},    {"Comment", OSType(0xA9636D74)},
                {"Creation Time", OSType(0xA9646179)}};
  for (const auto& text : kTexts)
    if (keyword == text.keyword) return text.type;
  return 0;
}

class CPngFormat : public CImageFormat {
 public:
  OSType Subtype() const override { return kQTFileTypePNG; }

  bool Probe(const UInt8* p, size_t n) const override { return n >= 8 && std::memcmp(p, kPngSignature, 8) == 0; }

  // Checks and reads chunk after chunk until IEND, then settles depth and colour table, which
  // depend on the header's bit depth and colour type. Bytes after IEND are not looked at, and data
  // that ends before IEND is refused.
  OSErr Inspect(const CBytes& data, CImageFile* file) const override {
    const UInt8* p = data.data();
    const size_t n = data.size();
    if (!Probe(p, n)) return codecBadDataErr;
    CImageInfo image;
    image.cType = 'png ';
    image.codecName = "PNG";
    image.dataSize = SInt64(n);
    unsigned bits = 0, colour = 0;
    bool header = false, ended = false;
    size_t at = 8;
    while (!ended) {
      // A chunk takes 12 bytes besides its data: length, type and CRC. Since at never passes n,
      // comparing by subtraction cannot wrap, whereas adding a huge length to at could.
      if (n - at < 12) return codecBadDataErr;
      const UInt32 length = Get32(p + at);
      if (length > n - at - 12) return codecBadDataErr;
      const UInt8* type = p + at + 4;
      const UInt8* s = p + at + 8;
      // The CRC covers the type and the data but not the length field, hence length + 4 bytes
      // starting at type. It is checked for unknown chunks too.
      if (Get32(s + length) != UInt32(crc32(crc32(0, nullptr, 0), type, uInt(length + 4)))) return codecBadDataErr;
      const std::string name(reinterpret_cast<const char*>(type), 4);
      if (!header && name != "IHDR") return codecBadDataErr;
      if (name == "IHDR") {
        if (length != 13 || header) return codecBadDataErr;
        header = true;
        image.width = long(Get32(s) & 0x7FFFFFFF);
        image.height = long(Get32(s + 4) & 0x7FFFFFFF);
        bits = s[8];
        colour = s[9];
      } else if (name == "PLTE") {
        // Takes whole triples only, and at most 256 of them. Multiplying by 257 spreads 8 bits
        // over 16, so 0xFF becomes 0xFFFF and 0 stays 0.
        for (UInt32 i = 0; i + 3 <= length && i / 3 < 256; i += 3)
          image.table.push_back(RGBColor{UInt16(s[i] * 257), UInt16(s[i + 1] * 257), UInt16(s[i + 2] * 257)});
      } else if (name == "pHYs" && length == 9 && s[8] == 1) {
        image.hRes = DpiFixed(Get32(s) * 0.0254);
        image.vRes = DpiFixed(Get32(s + 4) * 0.0254);
      } else if (name == "iCCP") {
        const UInt8* nul = static_cast<const UInt8*>(std::memchr(s, 0, length));
        // The profile's name ends at the nul, and one compression method byte precedes the deflate
        // stream. The test keeps the remaining length from wrapping; a profile that fails to
        // inflate does not fail the file.
        if (nul != nullptr && size_t(nul - s) + 2 <= length)
          InflateBytes(nul + 2, length - size_t(nul - s) - 2, kMaxProfile, &image.icc);
      } else if (name == "tEXt" || name == "iTXt" || name == "zTXt") {
        ReadText(name, s, length, &image);
      } else if (name == "IEND") {
        ended = true;
      }
      at += 12 + length;
    }
    if (!ImageSizeAllowed(image.width, image.height)) return codecBadDataErr;
    // Grey of more than one bit is 32 plus its bits, with 16 counted as 8: 2 bits give 34, 4 give
    // 36, 8 and 16 give 40. Palette images keep their own bit depth, and the types with alpha come
    // out as 32.
    switch (colour) {
      case 0: image.depth = bits == 1 ? 1 : short(32 + (bits >= 8 ? 8 : bits)); break;
      case 3: image.depth = short(bits); break;
      case 2: image.depth = 24; break;
      default: image.depth = 32; break;
    }
    if (colour == 0 && bits == 1) image.table = {RGBColor{0, 0, 0}, RGBColor{0xFFFF, 0xFFFF, 0xFFFF}};
    // A PLTE chunk in a non-palette image is only a suggestion, so its colours are removed.
    // One-bit grey keeps the two entries just set, because erasing then starts at index 2.
    if (colour != 3) image.table.erase(image.table.begin() + (colour == 0 && bits == 1 ? 2 : 0), image.table.end());
    file->images.assign(1, image);
    return noErr;
  }

  OSErr Decode(const CBytes& data, const CImageFile&, long, CImagePixels* out) const override {
    return DecodePNGFile(data.data(), data.size(), out);
  }

 private:
  // Adds one text, or leaves the image unchanged if the keyword has no code or the chunk is
  // malformed, so a bad text never fails the file. The chunk data has no closing nul, so searches
  // and copies are bounded by length.
  static void ReadText(const std::string& chunk, const UInt8* s, size_t length, CImageInfo* image) {
    const UInt8* nul = static_cast<const UInt8*>(std::memchr(s, 0, length));
    if (nul == nullptr) return;
    const OSType type = PngTextType(std::string(reinterpret_cast<const char*>(s), size_t(nul - s)));
    if (type == 0) return;
    const UInt8* text = nul + 1;
    size_t left = length - size_t(text - s);
    // Declared outside the branch because text may point into it until the final copy.
    CBytes inflated;
    if (chunk == "zTXt") {
      if (left < 1 || !InflateBytes(text + 1, left - 1, 65536, &inflated)) return;
      text = inflated.data();
      left = inflated.size();
    } else if (chunk == "iTXt") {
      // compression flag and method, language tag, translated keyword
      if (left < 2 || text[0] != 0) return;
      const UInt8* end = text + left;
      const UInt8* language = static_cast<const UInt8*>(std::memchr(text + 2, 0, size_t(end - text - 2)));
      if (language == nullptr) return;
      const UInt8* translated = static_cast<const UInt8*>(std::memchr(language + 1, 0, size_t(end - language - 1)));
      if (translated == nullptr) return;
      text = translated + 1;
      left = size_t(end - text);
    }
    if (left > 0) image->texts.emplace_back(type, std::string(reinterpret_cast<const char*>(text), left));
  }
};

// ---- QuickTime Image ----

class CQuickTimeImageFormat : public CImageFormat {
 public:
  OSType Subtype() const override { return kQTFileTypeQuickTimeImage; }

  // Looks only at the first atom, whose size must at least cover its own 8-byte header. The atoms
  // may come in any order, so any of the three types can open the file.
  bool Probe(const UInt8* p, size_t n) const override {
    if (n < 8 || Get32(p) < 8) return false;
    const OSType type = Get32(p + 4);
    return type == 'idsc' || type == 'idat' || type == 'iicc';
  }

  OSErr Inspect(const CBytes& data, CImageFile* file) const override {
    const UInt8* p = data.data();
    const size_t n = data.size();
    CImageInfo image;
    bool haveData = false;
    size_t at = 0;
    while (at < n) {
      if (n - at < 8) return codecBadDataErr;
      const UInt32 size = Get32(p + at);
      const OSType type = Get32(p + at + 4);
      // The size includes the header, so anything under 8 is invalid; refusing it also ensures
      // that the walk moves forward on each turn.
      if (size < 8 || size > n - at) return codecBadDataErr;
      const UInt8* s = p + at + 8;
      const size_t length = size - 8;
      if (type == 'idsc') {
        if (length < sizeof(ImageDescription)) return codecBadDataErr;
        image.description.assign(s, s + length);
        // Rewrites the description's own size field to match the bytes kept, whatever value the
        // file held there.
        Put32(image.description.data(), UInt32(length));
        image.cType = Get32(s + 4);
        image.width = SInt16(Get16(s + 32));
        image.height = SInt16(Get16(s + 34));
        if (Fixed(Get32(s + 36)) > 0) image.hRes = Fixed(Get32(s + 36));
        if (Fixed(Get32(s + 40)) > 0) image.vRes = Fixed(Get32(s + 40));
        image.depth = SInt16(Get16(s + 82));
        // A colour table ID of 0 means that the table itself follows the fixed part of the
        // description, starting with an 8-byte header.
        if (SInt16(Get16(s + 84)) == 0 && length >= sizeof(ImageDescription) + 8) {
          const UInt8* t = s + sizeof(ImageDescription);
          // The table stores its entry count minus one, so 255 means 256 entries. Dividing the
          // remaining bytes by 8 checks that they all fit; a table that is too large or cut short
          // is left out without failing the file.
          const size_t count = size_t(Get16(t + 6)) + 1;
          if (count <= 256 && (length - sizeof(ImageDescription) - 8) / 8 >= count)
            for (size_t i = 0; i < count; i++)
              image.table.push_back(RGBColor{Get16(t + 8 + 8 * i + 2), Get16(t + 8 + 8 * i + 4), Get16(t + 8 + 8 * i + 6)});
        }
      } else if (type == 'idat') {
        // Counted from the start of the file, as Decode adds it to the start of the same data.
        image.dataOffset = SInt64(at + 8);
        image.dataSize = SInt64(length);
        haveData = true;
      } else if (type == 'iicc') {
        image.icc.assign(s, s + length);
      }
      at += size;
    }
    if (image.description.empty() || !haveData || !ImageSizeAllowed(image.width, image.height)) return codecBadDataErr;
    file->images.assign(1, image);
    return noErr;
  }

  // Uses the range that Inspect checked against the data, without checking it again. The
  // description handle belongs to this method and is disposed of whether or not decoding works.
  OSErr Decode(const CBytes& data, const CImageFile& file, long, CImagePixels* out) const override {
    const CImageInfo& image = file.images.front();
    ImageDescriptionHandle desc = nullptr;
    OSErr err = NewImageDescription(image, &desc);
    if (err != noErr) return err;
    err = DecodeWithCodec(data.data() + image.dataOffset, size_t(image.dataSize), desc, out);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    return err;
  }
};

}  // namespace

// The format object is built on the first call and shared by later callers, which works because
// its methods are const and it has no fields.
const CImageFormat& JpegImageFormat() {
  static const CJpegFormat format;
  return format;
}
const CImageFormat& PngImageFormat() {
  static const CPngFormat format;
  return format;
}
const CImageFormat& QuickTimeImageFormat() {
  static const CQuickTimeImageFormat format;
  return format;
}

}  // namespace tlqt
