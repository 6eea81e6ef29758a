// JPEG bytes to and from 32-bit pixels through libjpeg-turbo (ImageCoding.h).
//
// libjpeg reports a fatal error through error_exit, which by default prints and ends the
// process; here it jumps back to the call with the error instead. The calls that can jump keep
// no C++ object with a destructor between the setjmp and libjpeg's frames, so nothing is skipped.
// Warnings that mean the data are damaged or cut short (the end of the data before the end of the
// image, a premature marker, a bad Huffman code) are errors too: libjpeg would otherwise fill
// the missing part with grey and report success.
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "ImageCoding.h"
#include "MacMemory.h"

// jpeglib.h needs FILE and size_t before it; jerror.h needs its configuration.
#include <jpeglib.h>
// After jpeglib.h, whose configuration decides which of its messages exist.
#include <jerror.h>

namespace tlqt {
namespace imaging {

namespace {

// Scans of a progressive image beyond this are refused: each one walks the whole image again.
const int kMaxScans = 500;
// libjpeg's own working memory (coefficient buffers of progressive images).
const long kMaxLibraryMemory = 384L * 1024 * 1024;

struct CJPEGError {
  jpeg_error_mgr fManager;
  jmp_buf fJump;
  OSErr fErr;
};

[[noreturn]] void Fail(j_common_ptr cinfo, OSErr err) {
  CJPEGError* error = reinterpret_cast<CJPEGError*>(cinfo->err);
  error->fErr = err;
  longjmp(error->fJump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  const int code = cinfo->err->msg_code;
  Fail(cinfo, code == JERR_OUT_OF_MEMORY ? OSErr(memFullErr) : OSErr(kCodecBadDataErr));
}

void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  switch (cinfo->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
#if defined(D_ARITH_CODING_SUPPORTED)
    case JWRN_ARITH_BAD_CODE:
#endif
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
      Fail(cinfo, kCodecBadDataErr);
    default:
      cinfo->err->num_warnings++;  // harmless (extraneous bytes before a marker, an old JFIF)
  }
}

void OutputMessage(j_common_ptr) {}

void ProgressMonitor(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    Fail(cinfo, kCodecBadDataErr);
}

void InstallErrors(CJPEGError* error, jpeg_common_struct* cinfo) {
  cinfo->err = jpeg_std_error(&error->fManager);
  error->fManager.error_exit = ErrorExit;
  error->fManager.emit_message = EmitMessage;
  error->fManager.output_message = OutputMessage;
  error->fErr = noErr;
}

void FillInfo(const jpeg_decompress_struct& d, CImageInfo* info) {
  *info = CImageInfo{};
  info->fWidth = long(d.image_width);
  info->fHeight = long(d.image_height);
  info->fComponents = d.num_components;
  info->fBitDepth = d.data_precision;
  info->fProgressive = d.progressive_mode != 0;
  if (d.saw_JFIF_marker) {
    info->fHRes = JFIFDensityToFixed(d.density_unit, d.X_density);
    info->fVRes = JFIFDensityToFixed(d.density_unit, d.Y_density);
  }
}

// Reads the header into d (whose error manager is set); the caller destroys d.
void StartReading(jpeg_decompress_struct* d, const UInt8* data, size_t size) {
  jpeg_create_decompress(d);
  d->mem->max_memory_to_use = kMaxLibraryMemory;
  jpeg_mem_src(d, data, static_cast<unsigned long>(size));
  jpeg_read_header(d, TRUE);
}

// CMYK as Adobe writes it (inverted) or plain, to A R G B in place: the 4 bytes of each pixel are
// C M Y K on the way in.
void CMYKToARGB(UInt8* row, long width, bool inverted) {
  for (long x = 0; x < width; ++x) {
    UInt8* p = row + 4 * x;
    unsigned c = p[0], m = p[1], y = p[2], k = p[3];
    if (!inverted) {
      c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    }
    p[0] = 0xFF;
    p[1] = UInt8((c * k + 127) / 255);
    p[2] = UInt8((m * k + 127) / 255);
    p[3] = UInt8((y * k + 127) / 255);
  }
}

struct CDecodeJob {
  const UInt8* fData;
  size_t fSize;
  // Either rows the caller gave, or a vector to size once the header is read.
  const CPixelRows* fRows;
  std::vector<UInt8>* fPixels;
  CImageInfo fInfo;
};

// The part of a decode that may jump: no objects with destructors live here.
OSErr Decode(CDecodeJob* job) {
  jpeg_decompress_struct d;
  CJPEGError error;
  jpeg_progress_mgr progress;
  memset(&progress, 0, sizeof progress);
  progress.progress_monitor = ProgressMonitor;
  InstallErrors(&error, reinterpret_cast<jpeg_common_struct*>(&d));
  if (setjmp(error.fJump)) {
    jpeg_destroy_decompress(&d);
    return error.fErr;
  }
  StartReading(&d, job->fData, job->fSize);
  d.progress = &progress;
  FillInfo(d, &job->fInfo);
  OSErr err = CheckImageSize(job->fInfo.fWidth, job->fInfo.fHeight);
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  if (err == noErr && !cmyk && d.num_components != 1 && d.num_components != 3) err = kCodecBadDataErr;
  CPixelRows rows;
  if (err == noErr && job->fRows != nullptr) {
    rows = *job->fRows;
    if (rows.fWidth != job->fInfo.fWidth || rows.fHeight != job->fInfo.fHeight || rows.fRowBytes < 4 * rows.fWidth)
      err = kCodecSizeErr;
  } else if (err == noErr) {
    // Sized here, before any scan is read; a failure to allocate answers memFullErr.
    err = Guard([&] { job->fPixels->resize(size_t(4 * job->fInfo.fWidth * job->fInfo.fHeight)); });
    rows = CPixelRows{job->fPixels->data(), 4 * job->fInfo.fWidth, job->fInfo.fWidth, job->fInfo.fHeight};
  }
  if (err != noErr) {
    jpeg_destroy_decompress(&d);
    return err;
  }
  d.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_ARGB;
  d.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = rows.fBase + long(d.output_scanline) * rows.fRowBytes;
    jpeg_read_scanlines(&d, &row, 1);
    if (cmyk) CMYKToARGB(row, rows.fWidth, d.saw_Adobe_marker != 0);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return noErr;
}

// ---- the memory destination of the encoder ----
struct CVectorDestination {
  jpeg_destination_mgr fManager;
  std::vector<UInt8>* fOut;
  size_t fUsed;
};

const size_t kDestinationStep = 64 * 1024;

void GrowDestination(j_compress_ptr c, size_t used) {
  CVectorDestination* dest = reinterpret_cast<CVectorDestination*>(c->dest);
  dest->fUsed = used;
  if (Guard([&] { dest->fOut->resize(used + kDestinationStep); }) != noErr) ERREXIT(c, JERR_OUT_OF_MEMORY);
  dest->fManager.next_output_byte = dest->fOut->data() + used;
  dest->fManager.free_in_buffer = kDestinationStep;
}

void InitDestination(j_compress_ptr c) { GrowDestination(c, 0); }

boolean EmptyOutputBuffer(j_compress_ptr c) {
  CVectorDestination* dest = reinterpret_cast<CVectorDestination*>(c->dest);
  GrowDestination(c, dest->fOut->size());  // the whole buffer was filled
  return TRUE;
}

void TermDestination(j_compress_ptr c) {
  CVectorDestination* dest = reinterpret_cast<CVectorDestination*>(c->dest);
  dest->fOut->resize(dest->fOut->size() - dest->fManager.free_in_buffer);
}

UInt16 FixedToDensity(Fixed res) {
  const long dpi = (long(res) + 0x8000) >> 16;
  return UInt16(dpi < 1 ? 72 : dpi > 65535 ? 65535 : dpi);
}

OSErr Encode(const CConstPixelRows& pixels, const CJPEGOptions& options, std::vector<UInt8>* out) {
  jpeg_compress_struct c;
  CJPEGError error;
  CVectorDestination dest;
  InstallErrors(&error, reinterpret_cast<jpeg_common_struct*>(&c));
  if (setjmp(error.fJump)) {
    jpeg_destroy_compress(&c);
    return error.fErr;
  }
  jpeg_create_compress(&c);
  dest.fManager.init_destination = InitDestination;
  dest.fManager.empty_output_buffer = EmptyOutputBuffer;
  dest.fManager.term_destination = TermDestination;
  dest.fOut = out;
  dest.fUsed = 0;
  c.dest = &dest.fManager;
  c.image_width = JDIMENSION(pixels.fWidth);
  c.image_height = JDIMENSION(pixels.fHeight);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_ARGB;
  jpeg_set_defaults(&c);
  if (options.fGrey) jpeg_set_colorspace(&c, JCS_GRAYSCALE);
  const int quality = options.fQuality < 1 ? 1 : options.fQuality > 100 ? 100 : options.fQuality;
  jpeg_set_quality(&c, quality, TRUE);
  if (options.fFullChroma && !options.fGrey) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
  c.dct_method = JDCT_ISLOW;
  c.density_unit = 1;
  c.X_density = FixedToDensity(options.fHRes);
  c.Y_density = FixedToDensity(options.fVRes);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<UInt8*>(pixels.fBase) + long(c.next_scanline) * pixels.fRowBytes;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return noErr;
}

}  // namespace

OSErr ReadJPEGInfo(const UInt8* data, size_t size, CImageInfo* info) {
  if (info == nullptr) return paramErr;
  *info = CImageInfo{};
  if (data == nullptr || !LooksLikeJPEG(data, size)) return kCodecBadDataErr;
  jpeg_decompress_struct d;
  CJPEGError error;
  InstallErrors(&error, reinterpret_cast<jpeg_common_struct*>(&d));
  if (setjmp(error.fJump)) {
    jpeg_destroy_decompress(&d);
    return error.fErr;
  }
  StartReading(&d, data, size);
  FillInfo(d, info);
  jpeg_destroy_decompress(&d);
  return CheckImageSize(info->fWidth, info->fHeight);
}

OSErr DecodeJPEG(const UInt8* data, size_t size, std::vector<UInt8>* pixels, CImageInfo* info) {
  if (pixels == nullptr) return paramErr;
  if (data == nullptr || !LooksLikeJPEG(data, size)) return kCodecBadDataErr;
  CDecodeJob job{data, size, nullptr, pixels, {}};
  const OSErr err = Decode(&job);
  if (err != noErr) pixels->clear();
  if (info != nullptr) *info = job.fInfo;
  return err;
}

OSErr DecodeJPEGInto(const UInt8* data, size_t size, const CPixelRows& rows, CImageInfo* info) {
  if (rows.fBase == nullptr) return paramErr;
  if (data == nullptr || !LooksLikeJPEG(data, size)) return kCodecBadDataErr;
  CDecodeJob job{data, size, &rows, nullptr, {}};
  const OSErr err = Decode(&job);
  if (info != nullptr) *info = job.fInfo;
  return err;
}

OSErr EncodeJPEG(const CConstPixelRows& pixels, const CJPEGOptions& options, std::vector<UInt8>* out) {
  if (out == nullptr || pixels.fBase == nullptr || pixels.fRowBytes < 4 * pixels.fWidth) return paramErr;
  const OSErr sizeErr = CheckImageSize(pixels.fWidth, pixels.fHeight);
  if (sizeErr != noErr) return sizeErr == kCodecBadDataErr ? OSErr(paramErr) : sizeErr;
  out->clear();
  const OSErr err = Encode(pixels, options, out);
  if (err != noErr) out->clear();
  return err;
}

}  // namespace imaging
}  // namespace tlqt
