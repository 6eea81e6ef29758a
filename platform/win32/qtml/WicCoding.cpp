// JPEG and PNG bytes to and from 32-bit pixels on Windows, through the Windows Imaging Component
// (windowscodecs.dll): the same functions (ImageCoding.h) as the Linux build's libjpeg-turbo and
// libpng code, with the same pixel layout (A R G B bytes), limits and error codes.
//
// The headers (sizes, components, bit depth, progressive, resolution, transparency) are read from
// the bytes here, as the Linux readers report them; WIC decodes and encodes the pixels. Each call
// starts COM on its thread for its own time (a thread where COM already runs in the other
// apartment model keeps it) and makes its own imaging factory. WIC's PNG encoder has no
// compression level: CPNGOptions::fLevel is not used here. The JPEG quality goes to the encoder
// as WIC's ImageQuality option; Wine's encoder does not read it and keeps its own quality.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>
#include <string.h>
#include <zlib.h>

#include "ImageCoding.h"
#include "QuickTimeErrors.h"

namespace tlqt {
namespace imaging {

namespace {

OSErr ErrorOf(HRESULT hr) { return hr == E_OUTOFMEMORY ? OSErr(memFullErr) : OSErr(kCodecBadDataErr); }

// A COM interface pointer released when it goes.
template <typename T>
class SComRef {
 public:
  SComRef() = default;
  SComRef(const SComRef&) = delete;
  SComRef& operator=(const SComRef&) = delete;
  ~SComRef() {
    if (fPointer != nullptr) fPointer->Release();
  }
  T* operator->() const { return fPointer; }
  T* Get() const { return fPointer; }
  T** Out() { return &fPointer; }

 private:
  T* fPointer = nullptr;
};

// COM on this thread for the time of one call, and the imaging factory.
class SImaging {
 public:
  SImaging() {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    fUninitialize = SUCCEEDED(init);  // RPC_E_CHANGED_MODE: COM runs here already
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) return;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(fFactory.Out()))))
      return;
  }
  ~SImaging() {
    if (fFactory.Get() != nullptr) {
      fFactory->Release();
      *fFactory.Out() = nullptr;
    }
    if (fUninitialize) CoUninitialize();
  }
  SImaging(const SImaging&) = delete;
  SImaging& operator=(const SImaging&) = delete;
  IWICImagingFactory* Factory() const { return fFactory.Get(); }

 private:
  bool fUninitialize = false;
  SComRef<IWICImagingFactory> fFactory;
};

// A R G B to and from WIC's B G R A: the four bytes reversed, in place.
void SwapPixels(UInt8* row, long width) {
  for (long x = 0; x < width; ++x) {
    UInt8* p = row + 4 * x;
    UInt8 t = p[0];
    p[0] = p[3];
    p[3] = t;
    t = p[1];
    p[1] = p[2];
    p[2] = t;
  }
}

// Decodes the first frame of data (a JPEG or a PNG) into rows of exactly its size, as A R G B;
// opaque forces alpha to 0xFF.
OSErr DecodeWith(REFGUID container, const UInt8* data, size_t size, const CPixelRows& rows, bool opaque) {
  if (size > 0xFFFFFFFFu) return kCodecSizeErr;
  SImaging imaging;
  IWICImagingFactory* factory = imaging.Factory();
  if (factory == nullptr) return codecUnimpErr;
  SComRef<IWICStream> stream;
  HRESULT hr = factory->CreateStream(stream.Out());
  if (SUCCEEDED(hr)) hr = stream->InitializeFromMemory(const_cast<BYTE*>(data), DWORD(size));
  SComRef<IWICBitmapDecoder> decoder;
  if (SUCCEEDED(hr)) hr = factory->CreateDecoder(container, nullptr, decoder.Out());
  if (SUCCEEDED(hr)) hr = decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand);
  SComRef<IWICBitmapFrameDecode> frame;
  if (SUCCEEDED(hr)) hr = decoder->GetFrame(0, frame.Out());
  UINT width = 0, height = 0;
  if (SUCCEEDED(hr)) hr = frame->GetSize(&width, &height);
  if (FAILED(hr)) return ErrorOf(hr);
  if (long(width) != rows.fWidth || long(height) != rows.fHeight) return kCodecBadDataErr;
  SComRef<IWICFormatConverter> converter;
  hr = factory->CreateFormatConverter(converter.Out());
  if (SUCCEEDED(hr))
    hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                               WICBitmapPaletteTypeCustom);
  const UINT stride = UINT(rows.fRowBytes);
  const UINT bytes = UINT(rows.fRowBytes * (rows.fHeight - 1) + 4 * rows.fWidth);
  if (SUCCEEDED(hr)) hr = converter->CopyPixels(nullptr, stride, bytes, rows.fBase);
  if (FAILED(hr)) return ErrorOf(hr);
  for (long y = 0; y < rows.fHeight; ++y) {
    UInt8* row = rows.fBase + y * rows.fRowBytes;
    SwapPixels(row, rows.fWidth);
    if (opaque)
      for (long x = 0; x < rows.fWidth; ++x) row[4 * x] = 0xFF;
  }
  return noErr;
}

// ---- the JPEG header: the markers up to the frame header ----
unsigned Get16(const UInt8* p) { return unsigned(p[0]) << 8 | p[1]; }
UInt32 Get32(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

OSErr ParseJPEGHeader(const UInt8* data, size_t size, CImageInfo* info) {
  *info = CImageInfo{};
  bool jfif = false;
  unsigned unit = 0, xDensity = 0, yDensity = 0;
  size_t at = 2;
  for (;;) {
    // Fill bytes (FF) may come before a marker.
    while (at < size && data[at] == 0xFF && at + 1 < size && data[at + 1] == 0xFF) ++at;
    if (at + 4 > size || data[at] != 0xFF) return kCodecBadDataErr;
    const UInt8 marker = data[at + 1];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    const size_t length = Get16(data + at + 2);
    if (length < 2 || length > size - at - 2) return kCodecBadDataErr;
    const UInt8* body = data + at + 4;
    const size_t bodySize = length - 2;
    if (marker == 0xE0 && !jfif && bodySize >= 12 && memcmp(body, "JFIF", 5) == 0) {
      jfif = true;
      unit = body[7];
      xDensity = Get16(body + 8);
      yDensity = Get16(body + 10);
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (bodySize < 6) return kCodecBadDataErr;
      info->fBitDepth = body[0];
      info->fHeight = long(Get16(body + 1));
      info->fWidth = long(Get16(body + 3));
      info->fComponents = body[5];
      info->fProgressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      if (jfif) {
        info->fHRes = JFIFDensityToFixed(unit, xDensity);
        info->fVRes = JFIFDensityToFixed(unit, yDensity);
      }
      if (info->fComponents != 1 && info->fComponents != 3 && info->fComponents != 4) return kCodecBadDataErr;
      return CheckImageSize(info->fWidth, info->fHeight);
    } else if (marker == 0xDA || marker == 0xD9) {
      return kCodecBadDataErr;  // a scan or the end before any frame header
    }
    at += 2 + length;
  }
}

// ---- the PNG chunks: IHDR and the chunks up to the image data, or (whole) all of them to IEND,
// each with its CRC checked (WIC's decoder checks none and takes a PNG without its end) ----
OSErr ParsePNG(const UInt8* data, size_t size, bool whole, CImageInfo* info) {
  *info = CImageInfo{};
  size_t at = 8;
  bool header = false, transparency = false;
  int colourType = 0;
  for (;;) {
    if (at + 12 > size) return kCodecBadDataErr;
    const UInt32 length = Get32(data + at);
    if (length > size - at - 12) return kCodecBadDataErr;
    const UInt8* type = data + at + 4;
    const UInt8* body = data + at + 8;
    const bool imageData = memcmp(type, "IDAT", 4) == 0, end = memcmp(type, "IEND", 4) == 0;
    if ((whole || !imageData) && crc32(crc32(0, nullptr, 0), type, uInt(length + 4)) != Get32(body + length))
      return kCodecBadDataErr;
    if (!header) {
      if (memcmp(type, "IHDR", 4) != 0 || length != 13) return kCodecBadDataErr;
      header = true;
      info->fWidth = long(Get32(body) & 0x7FFFFFFF);
      info->fHeight = long(Get32(body + 4) & 0x7FFFFFFF);
      info->fBitDepth = body[8];
      colourType = body[9];
      if (colourType != 0 && colourType != 2 && colourType != 3 && colourType != 4 && colourType != 6)
        return kCodecBadDataErr;
    } else if (memcmp(type, "tRNS", 4) == 0) {
      transparency = true;
    } else if (memcmp(type, "pHYs", 4) == 0 && length == 9 && body[8] == 1) {
      info->fHRes = PixelsPerMetreToFixed(Get32(body));
      info->fVRes = PixelsPerMetreToFixed(Get32(body + 4));
    } else if (end || (imageData && !whole)) {
      break;
    }
    at += 12 + length;
  }
  info->fPalette = colourType == 3;
  info->fAlpha = (colourType & 4) != 0 || transparency;
  info->fComponents = ((colourType & 2) ? 3 : 1) + (info->fAlpha ? 1 : 0);
  return CheckImageSize(info->fWidth, info->fHeight);
}

// Decodes into *pixels (sized from the header) or into rows the caller gave.
OSErr DecodeWhole(REFGUID container, const UInt8* data, size_t size, const CImageInfo& info,
                  std::vector<UInt8>* pixels, bool opaque) {
  const OSErr err = Guard([&] { pixels->resize(size_t(4 * info.fWidth * info.fHeight)); });
  if (err != noErr) return err;
  return DecodeWith(container, data, size, CPixelRows{pixels->data(), 4 * info.fWidth, info.fWidth, info.fHeight},
                    opaque);
}

// ---- encoding ----
struct CFrameSettings {
  GUID fFormat;
  double fHRes;
  double fVRes;
  const char* fQualityName;  // a float option, or null
  float fQuality;
  const char* fSubsamplingName;  // a byte option, or null
  UInt8 fSubsampling;
  IWICPalette* fPalette;
};

double FixedToDpi(Fixed res) { return res <= 0 ? 72.0 : res / 65536.0; }

void WriteOption(IPropertyBag2* bag, const char* name, VARIANT* value) {
  wchar_t wide[64];
  MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 64);
  PROPBAG2 option;
  memset(&option, 0, sizeof option);
  option.pstrName = wide;
  bag->Write(1, &option, value);  // an option this WIC does not know stays at its default
}

// Encodes rows already in the frame's pixel format; *out receives the file's bytes.
OSErr EncodeWith(SImaging& imaging, REFGUID container, const CFrameSettings& settings, const UInt8* base,
                 long rowBytes, long width, long height, std::vector<UInt8>* out) {
  IWICImagingFactory* factory = imaging.Factory();
  if (factory == nullptr) return codecUnimpErr;
  SComRef<IStream> stream;
  HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, stream.Out());
  SComRef<IWICBitmapEncoder> encoder;
  if (SUCCEEDED(hr)) hr = factory->CreateEncoder(container, nullptr, encoder.Out());
  if (SUCCEEDED(hr)) hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
  SComRef<IWICBitmapFrameEncode> frame;
  SComRef<IPropertyBag2> options;
  if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(frame.Out(), options.Out());
  if (SUCCEEDED(hr) && options.Get() != nullptr) {
    VARIANT value;
    if (settings.fQualityName != nullptr) {
      VariantInit(&value);
      value.vt = VT_R4;
      value.fltVal = settings.fQuality;
      WriteOption(options.Get(), settings.fQualityName, &value);
    }
    if (settings.fSubsamplingName != nullptr) {
      VariantInit(&value);
      value.vt = VT_UI1;
      value.bVal = settings.fSubsampling;
      WriteOption(options.Get(), settings.fSubsamplingName, &value);
    }
  }
  if (SUCCEEDED(hr)) hr = frame->Initialize(options.Get());
  if (SUCCEEDED(hr)) hr = frame->SetSize(UINT(width), UINT(height));
  if (SUCCEEDED(hr)) hr = frame->SetResolution(settings.fHRes, settings.fVRes);
  WICPixelFormatGUID format = settings.fFormat;
  if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
  if (SUCCEEDED(hr) && !IsEqualGUID(format, settings.fFormat)) hr = WINCODEC_ERR_UNSUPPORTEDPIXELFORMAT;
  if (SUCCEEDED(hr) && settings.fPalette != nullptr) hr = frame->SetPalette(settings.fPalette);
  if (SUCCEEDED(hr))
    hr = frame->WritePixels(UINT(height), UINT(rowBytes), UINT(rowBytes * height), const_cast<BYTE*>(base));
  if (SUCCEEDED(hr)) hr = frame->Commit();
  if (SUCCEEDED(hr)) hr = encoder->Commit();
  HGLOBAL global = nullptr;
  if (SUCCEEDED(hr)) hr = GetHGlobalFromStream(stream.Get(), &global);
  STATSTG stat;
  memset(&stat, 0, sizeof stat);
  if (SUCCEEDED(hr)) hr = stream->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr == E_OUTOFMEMORY ? OSErr(memFullErr) : OSErr(paramErr);
  const size_t count = size_t(stat.cbSize.QuadPart);
  const UInt8* bytes = static_cast<const UInt8*>(GlobalLock(global));
  if (bytes == nullptr) return memFullErr;
  const OSErr err = Guard([&] { out->assign(bytes, bytes + count); });
  GlobalUnlock(global);
  return err;
}

// The pixels in one of WIC's formats: kPNGGrey / JPEG grey 8 bits of luminance, colour B G R,
// colour and alpha B G R A.
OSErr Repack(const CConstPixelRows& pixels, int bytesPerPixel, std::vector<UInt8>* into, long* rowBytes) {
  *rowBytes = (pixels.fWidth * bytesPerPixel + 3) & ~3L;
  const OSErr err = Guard([&] { into->resize(size_t(*rowBytes * pixels.fHeight)); });
  if (err != noErr) return err;
  for (long y = 0; y < pixels.fHeight; ++y) {
    const UInt8* from = pixels.fBase + y * pixels.fRowBytes;
    UInt8* to = into->data() + y * *rowBytes;
    for (long x = 0; x < pixels.fWidth; ++x, from += 4, to += bytesPerPixel) {
      if (bytesPerPixel == 1) {
        to[0] = Luminance(from);
        continue;
      }
      to[0] = from[3];
      to[1] = from[2];
      to[2] = from[1];
      if (bytesPerPixel == 4) to[3] = from[0];
    }
  }
  return noErr;
}

}  // namespace

// ---- JPEG ----
OSErr ReadJPEGInfo(const UInt8* data, size_t size, CImageInfo* info) {
  if (info == nullptr) return paramErr;
  *info = CImageInfo{};
  if (!LooksLikeJPEG(data, size)) return kCodecBadDataErr;
  return ParseJPEGHeader(data, size, info);
}

OSErr DecodeJPEG(const UInt8* data, size_t size, std::vector<UInt8>* pixels, CImageInfo* info) {
  if (pixels == nullptr) return paramErr;
  if (!LooksLikeJPEG(data, size)) return kCodecBadDataErr;
  CImageInfo header;
  OSErr err = ParseJPEGHeader(data, size, &header);
  if (err == noErr) err = DecodeWhole(GUID_ContainerFormatJpeg, data, size, header, pixels, true);
  if (err != noErr) pixels->clear();
  if (info != nullptr) *info = header;
  return err;
}

OSErr DecodeJPEGInto(const UInt8* data, size_t size, const CPixelRows& rows, CImageInfo* info) {
  if (rows.fBase == nullptr) return paramErr;
  if (!LooksLikeJPEG(data, size)) return kCodecBadDataErr;
  CImageInfo header;
  OSErr err = ParseJPEGHeader(data, size, &header);
  if (err == noErr &&
      (rows.fWidth != header.fWidth || rows.fHeight != header.fHeight || rows.fRowBytes < 4 * rows.fWidth))
    err = kCodecSizeErr;
  if (err == noErr) err = DecodeWith(GUID_ContainerFormatJpeg, data, size, rows, true);
  if (info != nullptr) *info = header;
  return err;
}

OSErr EncodeJPEG(const CConstPixelRows& pixels, const CJPEGOptions& options, std::vector<UInt8>* out) {
  if (out == nullptr || pixels.fBase == nullptr || pixels.fRowBytes < 4 * pixels.fWidth) return paramErr;
  const OSErr sizeErr = CheckImageSize(pixels.fWidth, pixels.fHeight);
  if (sizeErr != noErr) return sizeErr == kCodecBadDataErr ? OSErr(paramErr) : sizeErr;
  out->clear();
  std::vector<UInt8> packed;
  long rowBytes = 0;
  OSErr err = Repack(pixels, options.fGrey ? 1 : 3, &packed, &rowBytes);
  if (err != noErr) return err;
  const int quality = options.fQuality < 1 ? 1 : options.fQuality > 100 ? 100 : options.fQuality;
  // WIC's quality runs from 0 to 1 for libjpeg's 0 to 100; 4:4:4 is WICJpegYCrCbSubsampling444.
  const CFrameSettings settings{options.fGrey ? GUID_WICPixelFormat8bppGray : GUID_WICPixelFormat24bppBGR,
                                FixedToDpi(options.fHRes),
                                FixedToDpi(options.fVRes),
                                "ImageQuality",
                                float(quality) / 100.0f,
                                options.fFullChroma && !options.fGrey ? "JpegYCrCbSubsampling" : nullptr,
                                UInt8(WICJpegYCrCbSubsampling444),
                                nullptr};
  SImaging imaging;
  err = EncodeWith(imaging, GUID_ContainerFormatJpeg, settings, packed.data(), rowBytes, pixels.fWidth,
                   pixels.fHeight, out);
  if (err != noErr) out->clear();
  return err;
}

// ---- PNG ----
OSErr ReadPNGInfo(const UInt8* data, size_t size, CImageInfo* info) {
  if (info == nullptr) return paramErr;
  *info = CImageInfo{};
  if (!LooksLikePNG(data, size)) return kCodecBadDataErr;
  return ParsePNG(data, size, false, info);
}

OSErr DecodePNG(const UInt8* data, size_t size, std::vector<UInt8>* pixels, CImageInfo* info) {
  if (pixels == nullptr) return paramErr;
  pixels->clear();
  if (!LooksLikePNG(data, size)) return kCodecBadDataErr;
  CImageInfo header;
  OSErr err = ParsePNG(data, size, true, &header);
  if (err == noErr) err = DecodeWhole(GUID_ContainerFormatPng, data, size, header, pixels, !header.fAlpha);
  if (err != noErr) pixels->clear();
  if (info != nullptr) *info = header;
  return err;
}

OSErr EncodePNG(const CConstPixelRows& pixels, const CPNGOptions& options, const CPNGPalette* palette,
                std::vector<UInt8>* out) {
  if (out == nullptr) return paramErr;
  out->clear();
  const OSErr checked = CheckPNGEncoding(pixels, options, palette);
  if (checked != noErr) return checked;
  SImaging imaging;
  if (imaging.Factory() == nullptr) return codecUnimpErr;
  CFrameSettings settings{GUID_WICPixelFormat24bppBGR,
                          FixedToDpi(options.fHRes),
                          FixedToDpi(options.fVRes),
                          nullptr,
                          0.0f,
                          nullptr,
                          0,
                          nullptr};
  std::vector<UInt8> packed;
  long rowBytes = 0;
  const UInt8* base = nullptr;
  OSErr err = noErr;
  SComRef<IWICPalette> colours;
  switch (options.fFormat) {
    case kPNGColourAlpha:
      settings.fFormat = GUID_WICPixelFormat32bppBGRA;
      err = Repack(pixels, 4, &packed, &rowBytes);
      break;
    case kPNGGrey:
      settings.fFormat = GUID_WICPixelFormat8bppGray;
      err = Repack(pixels, 1, &packed, &rowBytes);
      break;
    case kPNGPalette: {
      const int bits = palette->fBits;
      settings.fFormat = bits == 1   ? GUID_WICPixelFormat1bppIndexed
                         : bits == 2 ? GUID_WICPixelFormat2bppIndexed
                         : bits == 4 ? GUID_WICPixelFormat4bppIndexed
                                     : GUID_WICPixelFormat8bppIndexed;
      WICColor table[256];
      const UINT count = UINT(palette->fColours.size() / 3);
      for (UINT i = 0; i < count; ++i)
        table[i] = 0xFF000000u | UInt32(palette->fColours[3 * i]) << 16 | UInt32(palette->fColours[3 * i + 1]) << 8 |
                   palette->fColours[3 * i + 2];
      HRESULT hr = imaging.Factory()->CreatePalette(colours.Out());
      if (SUCCEEDED(hr)) hr = colours->InitializeCustom(table, count);
      if (FAILED(hr)) return hr == E_OUTOFMEMORY ? OSErr(memFullErr) : OSErr(paramErr);
      settings.fPalette = colours.Get();
      base = palette->fIndices;
      rowBytes = palette->fRowBytes;
      break;
    }
    default:
      err = Repack(pixels, 3, &packed, &rowBytes);
      break;
  }
  if (err != noErr) return err;
  if (base == nullptr) base = packed.data();
  err = EncodeWith(imaging, GUID_ContainerFormatPng, settings, base, rowBytes, pixels.fWidth, pixels.fHeight, out);
  if (err != noErr) out->clear();
  return err;
}

}  // namespace imaging
}  // namespace tlqt
