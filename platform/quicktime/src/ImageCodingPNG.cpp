// PNG bytes to and from 32-bit pixels through libpng (ImageCoding.h).
//
// libpng's errors jump back to the call (png_jmpbuf) with codecBadDataErr, or memFullErr when it
// ran out of memory; its warnings are not printed. The bytes are read through a cursor that never
// passes their end: running out is an error. Every CRC is checked, of ancillary chunks too, and
// the reading goes on to the IEND chunk, so that a PNG cut short is refused.
#include <png.h>
#include <setjmp.h>
#include <string.h>

#include "ImageCoding.h"
#include "MacMemory.h"

namespace tlqt {
namespace imaging {

namespace {

// Ancillary chunks (text, profiles) that inflate to more than this are refused.
const png_alloc_size_t kMaxChunkMemory = 16L * 1024 * 1024;

// One of these serves both as libpng's error pointer and as its I/O pointer for a single read or
// write, so the callbacks share it. Reading uses the first three fields, writing uses fOut, and
// fErr keeps the reason of a failure until the setjmp branch returns it.
struct CPNGState {
  const UInt8* fData = nullptr;
  size_t fSize = 0;
  // Stays at or below fSize; the subtraction in ReadBytes depends on that, since size_t would
  // wrap.
  size_t fPosition = 0;
  std::vector<UInt8>* fOut = nullptr;
  OSErr fErr = noErr;
};

CPNGState* StateOf(png_structp png) { return static_cast<CPNGState*>(png_get_error_ptr(png)); }

// Must not return to libpng, which would go on with a broken state. A code already in fErr is
// kept, so the memFullErr of WriteBytes survives. Otherwise the word "memory" in libpng's text is
// the one sign that tells a lack of memory from bad data.
[[noreturn]] void Error(png_structp png, png_const_charp message) {
  CPNGState* state = StateOf(png);
  if (state->fErr == noErr)
    state->fErr =
        message != nullptr && strstr(message, "memory") != nullptr ? OSErr(memFullErr) : OSErr(kCodecBadDataErr);
  png_longjmp(png, 1);
}

void Warning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep into, png_size_t count) {
  CPNGState* state = static_cast<CPNGState*>(png_get_io_ptr(png));
  // Compared with what is left rather than by adding to the position, so that a huge count cannot
  // overflow. With 100 bytes and the position at 90, a count of 20 exceeds the 10 left and is an
  // error.
  if (count > state->fSize - state->fPosition) png_error(png, "the data end too early");
  memcpy(into, state->fData + state->fPosition, count);
  state->fPosition += count;
}

void WriteBytes(png_structp png, png_bytep bytes, png_size_t count) {
  CPNGState* state = static_cast<CPNGState*>(png_get_io_ptr(png));
  // Growing the vector can throw, and an exception must not unwind through libpng's C frames. The
  // failure becomes a libpng error instead, with fErr set first so that Error keeps it.
  if (Guard([&] { state->fOut->insert(state->fOut->end(), bytes, bytes + count); }) != noErr) {
    state->fErr = memFullErr;
    png_error(png, "out of memory");
  }
}

// There is nothing to flush, but a function must be given: with null, libpng would use its own
// flush, which takes the I/O pointer for a FILE.
void Flush(png_structp) {}

// Turns 16.16 dots per inch into pixels per metre, rounded to nearest. Zero or negative counts as
// 72 dpi: 72 / 0.0254 is 2834.6, which gives 2835.
png_uint_32 FixedToMetres(Fixed res) {
  const double dpi = res <= 0 ? 72.0 : res / 65536.0;
  return png_uint_32(dpi / 0.0254 + 0.5);
}

// Must run before any transformation is set, because it describes the image as stored and not as
// decoded. A palette image has the colour bit set in its type, so it counts 3 components, or 4
// with a tRNS chunk; plain grey counts 1.
void FillInfo(png_structp png, png_infop info, CImageInfo* out) {
  *out = CImageInfo{};
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  out->fWidth = long(width);
  out->fHeight = long(height);
  out->fBitDepth = bitDepth;
  out->fPalette = colourType == PNG_COLOR_TYPE_PALETTE;
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // A tRNS chunk counts as alpha because png_set_expand later turns it into a real alpha channel.
  // Read chooses between swapping alpha and adding a filler by this flag.
  out->fAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  const int colours = (colourType & PNG_COLOR_MASK_COLOR) ? 3 : 1;
  out->fComponents = colours + (out->fAlpha ? 1 : 0);
  png_uint_32 xRes = 0, yRes = 0;
  int unit = 0;
  // With an unknown unit, pHYs gives only the shape of a pixel, so the resolution keeps its
  // default.
  if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER) {
    out->fHRes = PixelsPerMetreToFixed(xRes);
    out->fVRes = PixelsPerMetreToFixed(yRes);
  }
}

png_structp NewReader(CPNGState* state) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, Error, Warning);
  if (png == nullptr) return nullptr;
  png_set_read_fn(png, state, ReadBytes);
  // By default libpng merely warns about a bad CRC in an ancillary chunk and drops the chunk; the
  // second argument makes that an error too.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_chunk_malloc_max(png, kMaxChunkMemory);
  return png;
}

// Owned by the caller of Read, as are the vectors it points to: a longjmp skips destructors, so
// they must live outside the frame it leaves.
struct CReadJob {
  CPNGState fState;
  std::vector<UInt8>* fPixels = nullptr;  // null: the header only
  // Must be set whenever fPixels is.
  std::vector<png_bytep>* fRows = nullptr;
  CImageInfo fInfo;
};

// The part of a read that may jump: no objects with destructors live here.
OSErr Read(CReadJob* job) {
  png_structp png = NewReader(&job->fState);
  if (png == nullptr) return memFullErr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return memFullErr;
  }
  // Errors from here on come back to this branch a second time. png and info are not changed after
  // the setjmp, so their values are still defined here and both can be freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return job->fState.fErr != noErr ? job->fState.fErr : OSErr(kCodecBadDataErr);
  }
  png_read_info(png, info);
  FillInfo(png, info, &job->fInfo);
  // The size is checked before it is multiplied and allocated, since the header may claim
  // anything.
  OSErr err = CheckImageSize(job->fInfo.fWidth, job->fInfo.fHeight);
  if (err == noErr && job->fPixels != nullptr) {
    const long width = job->fInfo.fWidth, height = job->fInfo.fHeight;
    err = Guard([&] {
      job->fPixels->resize(size_t(4 * width * height));
      job->fRows->resize(size_t(height));
    });
    if (err == noErr) {
      // Rows are packed without padding: at width 10, row 3 starts at byte 120. The pixels must
      // not be resized after this, or the pointers would dangle.
      for (long y = 0; y < height; ++y) (*job->fRows)[size_t(y)] = job->fPixels->data() + 4 * width * y;
      png_set_expand(png);  // palette to colour, low-bit grey to 8 bits, transparency to alpha
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      // Both ways give four bytes a pixel with alpha first; an image without alpha gets 0xFF
      // there, opaque.
      if (job->fInfo.fAlpha)
        png_set_swap_alpha(png);  // R G B A to A R G B
      else
        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
      // Set before png_read_update_info, so that the passes of an interlaced file are combined
      // into whole rows.
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      // The row pointers allow exactly 4 * width bytes each; a longer row would run into the next
      // one, and past the buffer at the last.
      if (png_get_rowbytes(png, info) != png_size_t(4 * width)) png_error(png, "unexpected row layout");
      png_read_image(png, job->fRows->data());
      png_read_end(png, info);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return err;
}

// Borrows everything from EncodePNG, which keeps it alive for the whole of Write. fPalette is read
// for the palette format alone.
struct CWriteJob {
  CPNGState fState;
  const CConstPixelRows* fPixels = nullptr;
  const CPNGOptions* fOptions = nullptr;
  const CPNGPalette* fPalette = nullptr;
  std::vector<UInt8>* fRow = nullptr;  // one grey row
};

// Like Read, this may be left by a jump, so nothing with a destructor may be declared in it.
OSErr Write(CWriteJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job->fState, Error, Warning);
  if (png == nullptr) return memFullErr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return memFullErr;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return job->fState.fErr != noErr ? job->fState.fErr : OSErr(kCodecBadDataErr);
  }
  png_set_write_fn(png, &job->fState, WriteBytes, Flush);
  const CConstPixelRows& pixels = *job->fPixels;
  const CPNGOptions& options = *job->fOptions;
  // Limits the level to zlib's range: -3 becomes 0 and 12 becomes 9.
  const int level = options.fLevel < 0 ? 0 : options.fLevel > 9 ? 9 : options.fLevel;
  png_set_compression_level(png, level);
  int colourType = PNG_COLOR_TYPE_RGB, bitDepth = 8;
  switch (options.fFormat) {
    case kPNGColourAlpha:
      colourType = PNG_COLOR_TYPE_RGB_ALPHA;
      break;
    case kPNGGrey:
      colourType = PNG_COLOR_TYPE_GRAY;
      break;
    case kPNGPalette:
      colourType = PNG_COLOR_TYPE_PALETTE;
      bitDepth = job->fPalette->fBits;
      break;
    default:
      break;
  }
  png_set_IHDR(png, info, png_uint_32(pixels.fWidth), png_uint_32(pixels.fHeight), bitDepth, colourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, FixedToMetres(options.fHRes), FixedToMetres(options.fVRes), PNG_RESOLUTION_METER);
  if (options.fFormat == kPNGPalette) {
    // Room for the 256 entries PNG allows, so fColours must hold at most 768 bytes, three to an
    // entry.
    png_color colours[256];
    const int count = int(job->fPalette->fColours.size() / 3);
    for (int i = 0; i < count; ++i)
      colours[i] = png_color{job->fPalette->fColours[size_t(3 * i)], job->fPalette->fColours[size_t(3 * i + 1)],
                             job->fPalette->fColours[size_t(3 * i + 2)]};
    png_set_PLTE(png, info, colours, count);
  }
  png_write_info(png, info);
  // Set after png_write_info, when the header already says three channels. On writing, the filler
  // setting drops the unused first byte of each pixel.
  if (options.fFormat == kPNGColour) png_set_filler(png, 0, PNG_FILLER_BEFORE);
  if (options.fFormat == kPNGColourAlpha) png_set_swap_alpha(png);
  for (long y = 0; y < pixels.fHeight; ++y) {
    const UInt8* row = pixels.fBase + y * pixels.fRowBytes;
    if (options.fFormat == kPNGGrey) {
      UInt8* grey = job->fRow->data();
      for (long x = 0; x < pixels.fWidth; ++x) grey[x] = Luminance(row + 4 * x);
      row = grey;
    } else if (options.fFormat == kPNGPalette) {
      // Palette rows come from the ready-made indices, packed at fBits each, and not from the
      // source pixels.
      row = job->fPalette->fIndices + y * job->fPalette->fRowBytes;
    }
    // libpng copies the row before it swaps or strips bytes, so the caller's pixels stay as they
    // were.
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return noErr;
}

}  // namespace

// Reads no image data, as fPixels stays null. When the size is refused, info still holds what the
// header said.
OSErr ReadPNGInfo(const UInt8* data, size_t size, CImageInfo* info) {
  if (info == nullptr) return paramErr;
  *info = CImageInfo{};
  if (!LooksLikePNG(data, size)) return kCodecBadDataErr;
  CReadJob job;
  job.fState.fData = data;
  job.fState.fSize = size;
  const OSErr err = Read(&job);
  *info = job.fInfo;
  return err;
}

// A failure partway leaves pixels empty, not half an image. info may be null, and is left alone
// when the signature does not match.
OSErr DecodePNG(const UInt8* data, size_t size, std::vector<UInt8>* pixels, CImageInfo* info) {
  if (pixels == nullptr) return paramErr;
  pixels->clear();
  if (!LooksLikePNG(data, size)) return kCodecBadDataErr;
  std::vector<png_bytep> rows;
  CReadJob job;
  job.fState.fData = data;
  job.fState.fSize = size;
  job.fPixels = pixels;
  job.fRows = &rows;
  const OSErr err = Read(&job);
  if (err != noErr) pixels->clear();
  if (info != nullptr) *info = job.fInfo;
  return err;
}

OSErr EncodePNG(const CConstPixelRows& pixels, const CPNGOptions& options, const CPNGPalette* palette,
                std::vector<UInt8>* out) {
  if (out == nullptr) return paramErr;
  out->clear();
  const OSErr checked = CheckPNGEncoding(pixels, options, palette);
  if (checked != noErr) return checked;
  // Made here and not in Write, because its destructor must run even after a libpng error.
  std::vector<UInt8> greyRow;
  if (options.fFormat == kPNGGrey && Guard([&] { greyRow.resize(size_t(pixels.fWidth)); }) != noErr) return memFullErr;
  CWriteJob job;
  job.fState.fOut = out;
  job.fPixels = &pixels;
  job.fOptions = &options;
  job.fPalette = palette;
  job.fRow = &greyRow;
  const OSErr err = Write(&job);
  // Bytes written before the failure are dropped, so the caller never gets part of a file.
  if (err != noErr) out->clear();
  return err;
}

}  // namespace imaging
}  // namespace tlqt
