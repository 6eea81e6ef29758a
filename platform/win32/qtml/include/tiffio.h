// libtiff has no mingw-w64 build in Debian: the Windows QuickTime stand-in writes no TIFF. This
// header gives the TIFF exporter what it names, and opening an output always fails (codecErr).
#pragma once
#include <stdarg.h>
#include <stdint.h>
// Inline stubs that let code written for libtiff compile and link without the library. Options can
// be allocated and set up, but the open then yields null, so no TIFF handle ever exists and the
// later calls only report failure.
typedef struct tl_tiff TIFF;
typedef struct tl_tiff_options TIFFOpenOptions;
typedef void* thandle_t;
typedef int64_t tmsize_t;
typedef uint64_t toff_t;
typedef uint32_t ttag_t;
typedef tmsize_t (*TIFFReadWriteProc)(thandle_t, void*, tmsize_t);
typedef toff_t (*TIFFSeekProc)(thandle_t, toff_t, int);
typedef int (*TIFFCloseProc)(thandle_t);
typedef toff_t (*TIFFSizeProc)(thandle_t);
typedef int (*TIFFMapFileProc)(thandle_t, void**, toff_t*);
typedef void (*TIFFUnmapFileProc)(thandle_t, void*, toff_t);
typedef int (*TIFFErrorHandlerExtR)(TIFF*, void*, const char*, const char*, va_list);
// The tags simply count up from 256, so TIFFTAG_SAMPLESPERPIXEL is 259 here but 277 in real TIFF
// files; no stub reads them.
enum {
  TIFFTAG_IMAGEWIDTH = 256, TIFFTAG_IMAGELENGTH, TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL,
  TIFFTAG_PHOTOMETRIC, TIFFTAG_PLANARCONFIG, TIFFTAG_COMPRESSION, TIFFTAG_ROWSPERSTRIP,
  TIFFTAG_RESOLUTIONUNIT, TIFFTAG_XRESOLUTION, TIFFTAG_YRESOLUTION, TIFFTAG_EXTRASAMPLES,
  PHOTOMETRIC_MINISBLACK = 1, PHOTOMETRIC_RGB = 2, PLANARCONFIG_CONTIG = 1, COMPRESSION_LZW = 5,
  RESUNIT_INCH = 2, EXTRASAMPLE_UNASSALPHA = 2,
};
// Non-null so that a caller's allocation check passes; it points at no object and must never be
// dereferenced or freed.
static inline TIFFOpenOptions* TIFFOpenOptionsAlloc(void) { return (TIFFOpenOptions*)1; }
static inline void TIFFOpenOptionsFree(TIFFOpenOptions*) {}
static inline void TIFFOpenOptionsSetErrorHandlerExtR(TIFFOpenOptions*, TIFFErrorHandlerExtR, void*) {}
static inline void TIFFOpenOptionsSetWarningHandlerExtR(TIFFOpenOptions*, TIFFErrorHandlerExtR, void*) {}
// None of the callbacks is called, the close one included, so the client handle stays the caller's
// to close.
static inline TIFF* TIFFClientOpenExt(const char*, const char*, thandle_t, TIFFReadWriteProc, TIFFReadWriteProc,
                                      TIFFSeekProc, TIFFCloseProc, TIFFSizeProc, TIFFMapFileProc,
                                      TIFFUnmapFileProc, TIFFOpenOptions*) {
  return nullptr;
}
// In libtiff 0 means failure here, while TIFFWriteScanline signals it with -1.
static inline int TIFFSetField(TIFF*, ttag_t, ...) { return 0; }
static inline int TIFFWriteScanline(TIFF*, void*, uint32_t, uint16_t) { return -1; }
static inline void TIFFClose(TIFF*) {}
