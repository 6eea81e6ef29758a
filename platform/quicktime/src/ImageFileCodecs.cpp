// JPEG and PNG files to and from pixels: libjpeg-turbo for JPEG (its errors end the work through
// a jump back to the call), libpng's simplified interface for PNG, zlib for inflating.
#include "ImageFileCodecs.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <zlib.h>

#include <jpeglib.h>

#include <cstring>

#include "BigEndian.h"

namespace tlqt {

namespace {

struct CJpegError {
  // Has to stay the first member: libjpeg hands the callbacks only a pointer to the manager, and
  // they cast that pointer to the whole CJpegError.
  jpeg_error_mgr manager;
  jmp_buf back;
  bool warned;
};

// libjpeg requires error_exit not to return. The jump lands in the setjmp of the JpegDecode or
// JpegEncode call still running, which destroys the codec object and returns 1.
void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<CJpegError*>(info->err)->back, 1); }
// Warnings (level -1) are damaged or truncated data that libjpeg would paper over: they fail too.
void JpegQuiet(j_common_ptr info, int level) {
  if (level < 0) reinterpret_cast<CJpegError*>(info->err)->warned = true;
}

// Decodes into out, which the caller has emptied; 0 on success. Kept free of objects with
// destructors: a libjpeg error comes back here by longjmp.
int JpegDecode(const UInt8* bytes, size_t count, CImagePixels* out) {
  jpeg_decompress_struct info;
  CJpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegQuiet;
  error.warned = false;
  // Comes after the handlers are set and before the first call that can fail, so that a jump
  // always has a valid target.
  if (setjmp(error.back)) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(count));
  // The header gives the size before any pixel memory is taken, so an oversized picture is turned
  // down here.
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !ImageSizeAllowed(long(info.image_width), long(info.image_height))) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  // libjpeg does not convert CMYK or YCCK to RGB. These come out as four CMYK bytes a pixel, which
  // fill the same row as A R G B and are converted in place below.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
  jpeg_start_decompress(&info);
  if (!out->Reset(long(info.output_width), long(info.output_height))) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->Row(long(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
    if (cmyk) {
      // Adobe's inverted CMYK: each component times the black one.
      for (long x = out->width - 1; x >= 0; x--) {
        // All four components are read before the first is overwritten, as the result goes into
        // the same bytes. With c = 200 and k = 128 red is (25600 + 127) / 255 = 100; k = 0 gives
        // black whatever the others hold.
        const unsigned c = row[4 * x], m = row[4 * x + 1], y = row[4 * x + 2], k = row[4 * x + 3];
        row[4 * x] = 0xFF;
        row[4 * x + 1] = UInt8((c * k + 127) / 255);
        row[4 * x + 2] = UInt8((m * k + 127) / 255);
        row[4 * x + 3] = UInt8((y * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  // A warning does not stop the decoding; it is only looked at here, after all rows and the
  // finish, and then fails the whole picture.
  return error.warned ? 1 : 0;
}

// Returns 0 on success. greyRow holds at least one byte per pixel of width and is used only for
// grey. It comes from the caller because a longjmp out of here would skip the destructor of a
// local vector.
int JpegEncode(const CImagePixels& pixels, const CEncodeOptions& options, JSAMPROW greyRow, unsigned char** buffer,
               unsigned long* size) {
  jpeg_compress_struct info;
  CJpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegQuiet;
  error.warned = false;
  if (setjmp(error.back)) {
    jpeg_destroy_compress(&info);
    return 1;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, buffer, size);
  info.image_width = JDIMENSION(pixels.width);
  info.image_height = JDIMENSION(pixels.height);
  info.input_components = options.grey ? 1 : 4;
  info.in_color_space = options.grey ? JCS_GRAYSCALE : JCS_EXT_ARGB;
  // Reads in_color_space, so that is set first; it also resets quality and sampling factors, so
  // those are set afterwards.
  jpeg_set_defaults(&info);
  // Maps the codec quality to libjpeg's 1 to 100. codecNormalQuality (0x200) gives 1 + 512 * 99 /
  // 1023 = 50, and codecMaxQuality gives 100.
  const unsigned q = options.quality >= codecLosslessQuality ? 100 : 1 + options.quality * 99 / codecMaxQuality;
  jpeg_set_quality(&info, int(q > 100 ? 100 : q), TRUE);
  // High qualities keep every colour sample (no chroma subsampling).
  if (options.quality >= codecHighQuality)
    for (int i = 0; i < info.num_components; i++) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  info.density_unit = 1;
  // Density unit 1 is dots per inch. The 16.16 resolution is rounded to a whole number: 72.5
  // (0x488000) plus 0x8000 is 0x490000, so 73.
  info.X_density = UINT16(((options.hRes + 0x8000) >> 16) & 0xFFFF);
  info.Y_density = UINT16(((options.vRes + 0x8000) >> 16) & 0xFFFF);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.Row(long(info.next_scanline)));
    if (options.grey) {
      // The weights add up to 1000, so white stays 255, and the 500 rounds to nearest. Pure red
      // gives (76245 + 500) / 1000 = 76. Byte 0 of each pixel, alpha, is passed over.
      for (long x = 0; x < pixels.width; x++)
        greyRow[x] = JSAMPLE((row[4 * x + 1] * 299 + row[4 * x + 2] * 587 + row[4 * x + 3] * 114 + 500) / 1000);
      row = greyRow;
    }
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

// The inner call with Z_NULL returns zlib's starting value. PNG chunks use this same CRC.
UInt32 Crc(const UInt8* bytes, size_t count) { return UInt32(crc32(crc32(0, Z_NULL, 0), bytes, uInt(count))); }

}  // namespace

OSErr DecodeJPEGFile(const UInt8* bytes, size_t count, CImagePixels* out) {
  *out = CImagePixels();
  // On failure out is emptied again, so rows decoded before the error never reach the caller.
  if (count < 4 || JpegDecode(bytes, count, out) != 0) {
    *out = CImagePixels();
    return codecBadDataErr;
  }
  return noErr;
}

OSErr DecodePNGFile(const UInt8* bytes, size_t count, CImagePixels* out) {
  *out = CImagePixels();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, count)) return codecBadDataErr;
  // Read before the next line replaces the file's own format with the one asked for.
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_ARGB;
  if (!out->Reset(long(image.width), long(image.height))) {
    png_image_free(&image);
    return codecBadDataErr;
  }
  // No background colour is needed because the output keeps its alpha. This call also releases
  // libpng's state, so the successful path has no png_image_free.
  if (!png_image_finish_read(&image, nullptr, out->argb.data(), png_int_32(out->width * 4), nullptr)) {
    png_image_free(&image);
    *out = CImagePixels();
    return codecBadDataErr;
  }
  out->hasAlpha = alpha;
  return noErr;
}

OSErr EncodeJPEGFile(const CImagePixels& pixels, const CEncodeOptions& options, CBytes* out) {
  out->clear();
  if (!ImageSizeAllowed(pixels.width, pixels.height)) return paramErr;
  // Allocated out here, beyond the reach of the longjmp inside JpegEncode.
  CBytes grey(size_t(pixels.width));
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const int failed = JpegEncode(pixels, options, grey.data(), &buffer, &size);
  if (failed == 0 && buffer != nullptr) out->assign(buffer, buffer + size);
  // libjpeg allocates the buffer with malloc, since it is handed a null pointer, and leaves
  // freeing it to the caller.
  free(buffer);
  return failed == 0 ? OSErr(noErr) : OSErr(codecErr);
}

OSErr EncodePNGFile(const CImagePixels& pixels, const CEncodeOptions& options, CBytes* out) {
  out->clear();
  if (!ImageSizeAllowed(pixels.width, pixels.height)) return paramErr;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(pixels.width);
  image.height = png_uint_32(pixels.height);
  // The simplified writer takes the bytes as they are in the format named: grey from the
  // components' weighted mean, colour from the A R G B bytes.
  CBytes grey;
  const void* source = pixels.argb.data();
  png_int_32 stride = png_int_32(pixels.width * 4);
  // Grey wins over options.alpha: the file then has one component and no alpha.
  if (options.grey) {
    image.format = PNG_FORMAT_GRAY;
    grey.resize(size_t(pixels.width) * size_t(pixels.height));
    for (long y = 0; y < pixels.height; y++)
      for (long x = 0; x < pixels.width; x++) {
        const UInt8* p = pixels.Row(y) + 4 * x;
        grey[size_t(y) * size_t(pixels.width) + size_t(x)] = UInt8((p[1] * 299 + p[2] * 587 + p[3] * 114 + 500) / 1000);
      }
    source = grey.data();
    stride = png_int_32(pixels.width);
  } else {
    image.format = PNG_FORMAT_ARGB;
  }
  CBytes rgb;
  // Colour without alpha is packed to three bytes a pixel, copied from offset 1 to leave out the A
  // byte.
  if (!options.grey && !options.alpha) {
    image.format = PNG_FORMAT_RGB;
    rgb.resize(size_t(pixels.width) * size_t(pixels.height) * 3);
    for (long y = 0; y < pixels.height; y++)
      for (long x = 0; x < pixels.width; x++)
        std::memcpy(rgb.data() + (size_t(y) * size_t(pixels.width) + size_t(x)) * 3, pixels.Row(y) + 4 * x + 1, 3);
    source = rgb.data();
    stride = png_int_32(pixels.width * 3);
  }
  png_alloc_size_t size = 0;
  // With no memory given, libpng only reports the size needed; the second call writes, and sets
  // size to the bytes really used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, source, stride, nullptr)) return codecErr;
  out->resize(size);
  if (!png_image_write_to_memory(&image, out->data(), &size, 0, source, stride, nullptr)) {
    out->clear();
    return codecErr;
  }
  out->resize(size);
  // The resolution as a pHYs chunk (pixels a metre) after IHDR (8 + 25 bytes).
  if (out->size() > 33) {
    // Four bytes of length, four of type, nine of data and four of CRC. The length counts the data
    // alone.
    UInt8 chunk[21];
    Put32(chunk, 9);
    std::memcpy(chunk + 4, "pHYs", 4);
    // Fixed dots per inch to pixels a metre, rounded: 72 dpi gives 2835. The product is about
    // 4.7e10 there, hence the 64-bit arithmetic.
    Put32(chunk + 8, UInt32((SInt64(options.hRes) * 10000 + 254 * 32768) / (254 * 65536)));
    Put32(chunk + 12, UInt32((SInt64(options.vRes) * 10000 + 254 * 32768) / (254 * 65536)));
    chunk[16] = 1;
    // The CRC covers type and data, 13 bytes, but not the length.
    Put32(chunk + 17, Crc(chunk + 4, 13));
    out->insert(out->begin() + 33, chunk, chunk + sizeof chunk);
  }
  return noErr;
}

bool InflateBytes(const UInt8* bytes, size_t count, size_t limit, CBytes* out) {
  out->clear();
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(bytes);
  z.avail_in = uInt(count);
  UInt8 chunk[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    const size_t made = sizeof chunk - z.avail_out;
    // Checked before the chunk is added, so out never grows past limit; exactly limit bytes are
    // accepted. With a limit of 20000, a first full chunk of 16384 fits and a second full one
    // fails.
    if (out->size() + made > limit) {
      result = Z_MEM_ERROR;
      break;
    }
    out->insert(out->end(), chunk, chunk + made);
    // Input that ran out before the stream's end, with nothing produced, counts as damaged.
    if (result == Z_OK && made == 0 && z.avail_in == 0) result = Z_DATA_ERROR;
  }
  inflateEnd(&z);
  if (result != Z_STREAM_END) out->clear();
  return result == Z_STREAM_END;
}

}  // namespace tlqt
