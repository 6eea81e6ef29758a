// Graphics exporters (ImageImport.h): their input, output and settings, and the writers of PICT,
// JPEG, PNG, BMP and TIFF files. The input becomes 32-bit pixels (through CopyBits or
// DrawPicture, or the importers' readers); the whole file is made in memory, then written out.
#include <tiffio.h>

#include <cstring>

#include "Aliases.h"
#include "BigEndian.h"
#include "GraphicsComponents.h"
#include "Codecs.h"
#include "MacMemory.h"

namespace tlqt {

// Frees what the exporter owns: the copies of the description and data reference, and the last
// settings. Importer, picture, graphics world, pixel map, data pointer and output handle remain
// the caller's.
CGraphicsExporterState::~CGraphicsExporterState() {
  ClearInput();
  ClearOutput();
  if (fSettings != nullptr) DisposeHandle(fSettings);
}

// Forgets every kind of input, so at most one is set at a time. The setters call it only once the
// new input has passed its checks, which keeps the old input after a refusal.
void CGraphicsExporterState::ClearInput() {
  fInput = kNoInput;
  fImporter = nullptr;
  fPicture = nullptr;
  fGWorld = nullptr;
  fPixMap = nullptr;
  fPtr = nullptr;
  fPtrSize = 0;
  if (fPtrDesc != nullptr) DisposeHandle(fPtrDesc);
  fPtrDesc = nullptr;
}

void CGraphicsExporterState::ClearOutput() {
  fOutput = kNoOutput;
  if (fOutDataRef != nullptr) DisposeHandle(fOutDataRef);
  fOutDataRef = nullptr;
  fOutDataRefType = 0;
  std::memset(&fOutFile, 0, sizeof fOutFile);
  // Only forgotten, not disposed of: this handle is the caller's, while fOutDataRef above is a
  // copy.
  fOutHandle = nullptr;
  // A mark belongs to one output, so a new output starts at its beginning.
  fMark = 0;
}

bool CGraphicsExporterState::Implements(short selector) const {
  // The base exporter does no exporting. It answers the selectors its traits provide data for and
  // those of CComponentState.
  const bool base = Traits().desc.componentSubType == kBaseGraphicsExporterSubType;
  switch (selector) {
    case kGraphicsExportGetDefaultFileTypeAndCreatorSelect:
      return Traits().fileType != 0;
    case kGraphicsExportGetDefaultFileNameExtensionSelect:
      return Traits().extension != 0;
    case kGraphicsExportGetMIMETypeListSelect:
      return (Traits().desc.componentFlags & hasMovieImportMIMEList) != 0 && !Traits().mimeList.empty();
    case kGraphicsExportRequestSettingsSelect:
      // BMP has no settings dialog, though the other settings calls work for it.
      return !base && Traits().desc.componentSubType != kQTFileTypeBMP;
    case kGraphicsExportDoExportSelect:
    case kGraphicsExportSetSettingsFromAtomContainerSelect:
    case kGraphicsExportGetSettingsAsAtomContainerSelect:
    case kGraphicsExportSetCompressionQualitySelect:
    case kGraphicsExportGetCompressionQualitySelect:
    case kGraphicsExportGetOutputMarkSelect:
    case kGraphicsExportWriteOutputDataSelect:
    case kGraphicsExportSetOutputMarkSelect:
    case kGraphicsExportSetResolutionSelect:
    case kGraphicsExportGetSettingsAsTextSelect:
    case kGraphicsExportSetDepthSelect:
    case kGraphicsExportGetDepthSelect:
    case kGraphicsExportGetResolutionSelect:
    case kGraphicsExportSetInputPtrSelect:
    case kGraphicsExportSetInputGraphicsImporterSelect:
    case kGraphicsExportSetInputPictureSelect:
    case kGraphicsExportSetInputGWorldSelect:
    case kGraphicsExportSetInputPixmapSelect:
    case kGraphicsExportSetOutputDataReferenceSelect:
    case kGraphicsExportSetOutputFileSelect:
    case kGraphicsExportSetOutputHandleSelect:
    case kGraphicsExportReadOutputDataSelect:
      return !base;
    default:
      return CComponentState::Implements(selector);
  }
}

}  // namespace tlqt

using namespace tlqt;

namespace {

// StateAs with the base exporter shut out. Calls that need input, output or settings come through
// here; the publishing calls at the end use StateAs directly, as the base exporter may answer
// them. A null result leaves the reason in err.
CGraphicsExporterState* Exporter(GraphicsExportComponent ci, ComponentResult* err) {
  CGraphicsExporterState* state = StateAs<CGraphicsExporterState>(ci, err);
  if (state != nullptr && state->Traits().desc.componentSubType == kBaseGraphicsExporterSubType) {
    *err = badComponentSelector;
    return nullptr;
  }
  return state;
}

// ---- the input as pixels ----

struct CInputImage {
  CImagePixels pixels;
  // Fixed has 16 fraction bits, so 72L << 16 is 72.0 dots per inch. It stays when the input names
  // no positive resolution.
  Fixed hRes = 72L << 16, vRes = 72L << 16;
  long depth = 32;
};

// Copies a pixel map (any depth CopyBits takes) into 32-bit pixels.
OSErr PixelsOfPixMap(PixMapHandle pm, CInputImage* out) {
  if (pm == nullptr || *pm == nullptr) return paramErr;
  Rect bounds;
  GetPixBounds(pm, &bounds);
  // Bounds need not start at 0: left 10 and right 110 give a width of 100. The sum is done in long
  // because the difference of two shorts can exceed a short.
  const long w = long(bounds.right) - bounds.left, h = long(bounds.bottom) - bounds.top;
  // Gives the buffer its final size, and refuses sizes out of range. It must come before the world
  // below, which points into that buffer.
  if (!out->pixels.Reset(w, h)) return paramErr;
  // Taken before locking, so that SetPixelsState puts back the lock state the caller had.
  const GWorldFlags state = GetPixelsState(pm);
  if (!LockPixels(pm)) return paramErr;
  GWorldPtr world = nullptr;
  const Rect target{0, 0, short(h), short(w)};
  // The world lies directly over the result's bytes, w * 4 to a row, so CopyBits writes straight
  // into them. Disposing of the world leaves the bytes in place.
  OSErr err = NewGWorldFromPtr(&world, k32ARGBPixelFormat, &target, nullptr, nullptr, 0,
                               reinterpret_cast<Ptr>(out->pixels.argb.data()), SInt32(w * 4));
  if (err == noErr) {
    // CopyBits does the conversion from any depth and colour table, and moves the bounds to an
    // origin of 0, 0.
    CopyBits(reinterpret_cast<const BitMap*>(*pm), GetPortBitMapForCopyBits(world), &bounds, &target, srcCopy, nullptr);
    err = QDError();
    DisposeGWorld(world);
  }
  SetPixelsState(pm, state);
  // A pixel map without a usable resolution keeps the default 72 dpi.
  if ((*pm)->hRes > 0) out->hRes = (*pm)->hRes;
  if ((*pm)->vRes > 0) out->vRes = (*pm)->vRes;
  out->depth = (*pm)->pixelSize;
  // Byte 0 of each pixel is alpha. Whatever the copy left there is overwritten, so pixel maps and
  // graphics worlds export as opaque, at depth 32 too.
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++) out->pixels.Row(y)[4 * x] = 0xFF;
  return err;
}

OSErr PixelsOfPicture(PicHandle picture, CInputImage* out) {
  Handle h = reinterpret_cast<Handle>(picture);
  // Ten bytes are the size word and frame that start every picture; anything shorter cannot be
  // one.
  if (h == nullptr || !TLMem_IsHandle(h) || *h == nullptr || GetHandleSize(h) < 10) return paramErr;
  // A PICT file of the picture, read by the PICT importer's reader.
  CBytes file(512, 0);
  // A PICT file has a 512-byte header that a picture in memory lacks. The zeros stand in for it,
  // so the reader finds the picture at its usual offset.
  file.insert(file.end(), reinterpret_cast<UInt8*>(*h), reinterpret_cast<UInt8*>(*h) + GetHandleSize(h));
  CImageFile inspected;
  OSErr err = PictImageFormat().Inspect(file, &inspected);
  if (err != noErr) return err;
  // Inspect has succeeded, so images[0] exists and may be read below even when decoding fails. The
  // decoding error is what the caller gets.
  err = PictImageFormat().Decode(file, inspected, 0, &out->pixels);
  out->hRes = inspected.images[0].hRes;
  out->vRes = inspected.images[0].vRes;
  out->depth = inspected.images[0].depth;
  return err;
}

// Compressed data of a description's codec: the file formats the importers read, else the Image
// Compression Manager's codecs.
OSErr PixelsOfData(const UInt8* data, unsigned long size, Handle descHandle, CInputImage* out) {
  // The length is checked before the handle's bytes are read as an ImageDescription.
  if (data == nullptr || descHandle == nullptr || !TLMem_IsHandle(descHandle) ||
      GetHandleSize(descHandle) < Size(sizeof(ImageDescription)))
    return paramErr;
  // A copy by value, so the fields stay the same if the handle's block moves during later calls.
  const ImageDescription desc = *reinterpret_cast<ImageDescription*>(*descHandle);
  if (desc.hRes > 0) out->hRes = desc.hRes;
  if (desc.vRes > 0) out->vRes = desc.vRes;
  out->depth = desc.depth;
  const CImageFormat* format = nullptr;
  CBytes bytes;
  // Data that are whole image files go to the importers' readers, since their codec types name
  // file formats.
  switch (desc.cType) {
    case 'WRLE': format = &BmpImageFormat(); break;
    case 'gif ': format = &GifImageFormat(); break;
    case 'tiff': format = &TiffImageFormat(); break;
    case kQTFileTypePicture:
      format = &PictImageFormat();
      // Picture data come without the file header, so 512 zero bytes go in front as in
      // PixelsOfPicture. For the other formats the buffer is still empty here.
      bytes.assign(512, 0);
      break;
    default:
      // Any other codec's data: the Image Compression Manager decodes them.
      return DecodeWithCodec(data, size, reinterpret_cast<ImageDescriptionHandle>(descHandle), &out->pixels);
  }
  bytes.insert(bytes.end(), data, data + size);
  CImageFile inspected;
  OSErr err = format->Inspect(bytes, &inspected);
  // Only the first image is taken, for instance the first frame of a GIF.
  if (err == noErr) err = format->Decode(bytes, inspected, 0, &out->pixels);
  return err;
}

// The input is turned into pixels at export time, not when it was set. The caller must therefore
// keep it alive until the export, and changes made in between show in the file.
OSErr InputPixels(CGraphicsExporterState* state, CInputImage* out) {
  switch (state->fInput) {
    case CGraphicsExporterState::kInputImporter: {
      ComponentResult err;
      // Only the instance was stored, so it is looked up again; an instance that is no longer an
      // importer ends the export with StateAs's error.
      CGraphicsImporterState* importer = StateAs<CGraphicsImporterState>(state->fImporter, &err);
      if (importer == nullptr) return OSErr(err);
      const CImagePixels* pixels = nullptr;
      err = importer->Pixels(&pixels);
      if (err != noErr) return OSErr(err);
      // Copied, because the importer keeps its decoded pixels for later calls.
      out->pixels = *pixels;
      // Current() needs loaded data, so it is read only after Pixels() has succeeded.
      out->hRes = importer->Current().hRes;
      out->vRes = importer->Current().vRes;
      out->depth = importer->Current().depth;
      return noErr;
    }
    case CGraphicsExporterState::kInputPicture: return PixelsOfPicture(state->fPicture, out);
    case CGraphicsExporterState::kInputGWorld:
      // The world may have been disposed of since it was set, so the setter's check is repeated.
      if (state->fGWorld == nullptr || !IsValidPort(state->fGWorld)) return paramErr;
      return PixelsOfPixMap(GetGWorldPixMap(state->fGWorld), out);
    case CGraphicsExporterState::kInputPixMap: return PixelsOfPixMap(state->fPixMap, out);
    case CGraphicsExporterState::kInputPtr:
      return PixelsOfData(reinterpret_cast<const UInt8*>(state->fPtr), state->fPtrSize, state->fPtrDesc, out);
    default: return paramErr;
  }
}

// ---- writers ----

bool IsGreyDepth(long depth) { return depth >= 33 && depth <= 40; }

// BMP fields are little-endian, unlike the atoms, whatever the machine's own order.
void PutLE16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v);
  p[1] = UInt8(v >> 8);
}
// Low half first: 1078 (0x0436) becomes 36 04 00 00.
void PutLE32(UInt8* p, UInt32 v) {
  PutLE16(p, UInt16(v));
  PutLE16(p + 2, UInt16(v >> 16));
}

// A metre is 10000/254 inches and a Fixed is 65536 times its value, hence the divisor. Half the
// divisor is added to round to the nearest: 72 dpi gives 2834.6, so 2835. The product needs 64
// bits, as 72 dpi alone makes it about 47 thousand million.
UInt32 PixelsPerMetre(Fixed dpi) { return UInt32((SInt64(dpi) * 10000 + 254 * 32768) / (254 * 65536)); }

// The weights add up to 1000, so white stays 255; the 500 rounds. Pure red gives (255 * 299 + 500)
// / 1000 = 76. Alpha, px[0], is ignored.
UInt8 GreyOf(const UInt8* px) { return UInt8((px[1] * 299 + px[2] * 587 + px[3] * 114 + 500) / 1000); }

OSErr WriteBMP(const CInputImage& in, long depth, Fixed hRes, Fixed vRes, CBytes* out) {
  const long w = in.pixels.width, h = in.pixels.height;
  const bool grey = IsGreyDepth(depth), alpha = depth == 32;
  // There are three layouts: depths 33 to 40 become 8-bit grey, 32 keeps alpha, and any other
  // depth, 1 or 8 included, is written as 24-bit colour.
  const unsigned bits = grey ? 8 : alpha ? 32 : 24;
  // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and get 16.
  const size_t rowBytes = ((size_t(w) * bits + 31) / 32) * 4;
  const size_t tableBytes = grey ? 256 * 4 : 0;
  // File header, info header, then the colour table: pixels start at 54 for colour and at 1078 for
  // grey.
  const size_t offset = 14 + 40 + tableBytes;
  // Everything starts as zero, so the fields not set below, the compression (0 is none) among
  // them, and the padding bytes need no writing.
  out->assign(offset + rowBytes * size_t(h), 0);
  UInt8* p = out->data();
  p[0] = 'B';
  p[1] = 'M';
  PutLE32(p + 2, UInt32(out->size()));
  PutLE32(p + 10, UInt32(offset));
  PutLE32(p + 14, 40);
  PutLE32(p + 18, UInt32(w));
  // A positive height declares rows stored bottom first, which the row loop below relies on.
  PutLE32(p + 22, UInt32(h));
  PutLE16(p + 26, 1);
  PutLE16(p + 28, UInt16(bits));
  PutLE32(p + 34, UInt32(rowBytes * size_t(h)));
  PutLE32(p + 38, PixelsPerMetre(hRes));
  PutLE32(p + 42, PixelsPerMetre(vRes));
  if (grey) {
    PutLE32(p + 46, 256);
    // Table entry i is blue, green and red all equal to i, with the fourth byte left 0. A pixel's
    // index is therefore its grey level.
    for (unsigned i = 0; i < 256; i++) std::memset(p + 54 + 4 * i, int(i), 3);
  }
  for (long y = 0; y < h; y++) {
    // The top row goes last: with h = 3, row 0 lands in slot 2.
    UInt8* row = p + offset + rowBytes * size_t(h - 1 - y);
    const UInt8* src = in.pixels.Row(y);
    for (long x = 0; x < w; x++, src += 4) {
      if (grey) {
        row[x] = GreyOf(src);
      } else {
        UInt8* d = row + size_t(x) * (bits / 8);
        // Source pixels are A R G B, BMP pixels B G R and then alpha.
        d[0] = src[3];
        d[1] = src[2];
        d[2] = src[1];
        if (alpha) d[3] = src[0];
      }
    }
  }
  return noErr;
}

// ---- TIFF through libtiff, into memory ----

struct CTiffOutput {
  // The caller's buffer, borrowed: it must outlive the TIFF handle that writes to it.
  CBytes* bytes;
  // The file position, shared by TiffWrite and TiffSeek. It may lie past the end of the bytes.
  toff_t at = 0;
};
// The file is only written, so a read yields no bytes.
tmsize_t TiffNoRead(thandle_t, void*, tmsize_t) { return 0; }
// Writes at the current position, over existing bytes or past them. With 100 bytes held and the
// position at 95, writing 10 grows the buffer to 105. libtiff goes back to fill in offsets, so
// appending alone would not do.
tmsize_t TiffWrite(thandle_t h, void* from, tmsize_t size) {
  CTiffOutput* o = static_cast<CTiffOutput*>(h);
  if (size <= 0) return 0;
  if (o->bytes->size() < o->at + toff_t(size)) o->bytes->resize(size_t(o->at + toff_t(size)));
  std::memcpy(o->bytes->data() + o->at, from, size_t(size));
  o->at += toff_t(size);
  return size;
}
// toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back. Seeking
// past the end is allowed; the next write makes the buffer grow.
toff_t TiffSeek(thandle_t h, toff_t offset, int whence) {
  CTiffOutput* o = static_cast<CTiffOutput*>(h);
  const toff_t base = whence == SEEK_CUR ? o->at : whence == SEEK_END ? o->bytes->size() : 0;
  o->at = base + offset;
  return o->at;
}
// Nothing to close, as the bytes stay with the caller.
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<CTiffOutput*>(h)->bytes->size(); }
// Zero tells libtiff that the data cannot be mapped, so it keeps to the read and write functions.
int TiffNoMap(thandle_t, void**, toff_t*) { return 0; }
void TiffNoUnmap(thandle_t, void*, toff_t) {}
// A result other than 0 marks the message as handled, which keeps libtiff from passing it to its
// global handlers. Failures still show in the results of the calls.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

OSErr WriteTIFF(const CInputImage& in, long depth, Fixed hRes, Fixed vRes, CBytes* out) {
  // Must be empty at the start: TiffSize reports its length as the file's length, and old bytes
  // past the end would stay.
  out->clear();
  CTiffOutput output{out};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return memFullErr;
  // The handlers belong to this one TIFF, so other users of libtiff in the process keep theirs.
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  TIFF* tif = TIFFClientOpenExt("export", "w", &output, TiffNoRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffNoMap,
                                TiffNoUnmap, options);
  // libtiff has taken over the handlers by now. Freeing before the null check covers the failed
  // open as well.
  TIFFOpenOptionsFree(options);
  if (tif == nullptr) return codecErr;
  const long w = in.pixels.width, h = in.pixels.height;
  const bool grey = IsGreyDepth(depth), alpha = depth == 32;
  const uint16_t samples = grey ? 1 : alpha ? 4 : 3;
  // TIFFSetField takes variable arguments and reads the type each tag calls for, hence the casts.
  // The tags must be set before the first scanline is written.
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // The whole image is a single strip.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // Fixed to float: 72 << 16 divided by 65536 is 72.0.
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(hRes / 65536.0));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(vRes / 65536.0));
  if (alpha) {
    // Declares the fourth sample as alpha that has not been multiplied into the colours.
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
  }
  // One row buffer serves all rows, since each is handed to libtiff before the next is built.
  CBytes row(size_t(w) * samples);
  bool ok = true;
  for (long y = 0; y < h && ok; y++) {
    const UInt8* src = in.pixels.Row(y);
    for (long x = 0; x < w; x++, src += 4) {
      UInt8* d = row.data() + size_t(x) * samples;
      if (grey) {
        d[0] = GreyOf(src);
      } else {
        // Skips the leading alpha byte and takes R G B; TIFF wants extra samples after the
        // colours.
        std::memcpy(d, src + 1, 3);
        if (alpha) d[3] = src[0];
      }
    }
    ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
  }
  // Closing writes what is still buffered and the directory through TiffWrite, so out is complete
  // only after this call, and output must still exist during it.
  TIFFClose(tif);
  // A failed row leaves no partial file behind.
  if (!ok) out->clear();
  return ok ? OSErr(noErr) : OSErr(codecErr);
}

// A PICT file: 512 zero bytes, then the picture of one CopyBits at the depth.
OSErr WritePICT(const CInputImage& in, long depth, Fixed hRes, Fixed vRes, CBytes* out) {
  const long w = in.pixels.width, h = in.pixels.height;
  const Rect bounds{0, 0, short(h), short(w)};
  // Depths without a case of their own, such as 24 or 3, use a 32-bit world. For grey, 33 to 40
  // are passed on as the pixel format itself.
  OSType format = 32;
  if (IsGreyDepth(depth))
    format = OSType(depth);
  else if (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
    format = OSType(depth);
  GWorldPtr source = nullptr, target = nullptr;
  // The source world lies over the input's own bytes without a copy. The const_cast is only for
  // the call's signature, as this world is just read from.
  OSErr err = NewGWorldFromPtr(&source, k32ARGBPixelFormat, &bounds, nullptr, nullptr, 0,
                               reinterpret_cast<Ptr>(const_cast<UInt8*>(in.pixels.argb.data())), SInt32(w * 4));
  if (err == noErr) err = QTNewGWorld(&target, format, &bounds, nullptr, nullptr, 0);
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  // Saved whatever err holds, because the SetGWorld further down runs on every path.
  GetGWorld(&savedPort, &savedDevice);
  PicHandle picture = nullptr;
  if (err == noErr) {
    // The target must be the current port: OpenCPicture records what is drawn in that port.
    SetGWorld(target, nullptr);
    LockPixels(GetGWorldPixMap(target));
    // This copy, made before recording starts, brings the pixels to the wanted depth. Recording
    // the 32-bit source directly would put 32-bit pixels in the picture.
    CopyBits(GetPortBitMapForCopyBits(source), GetPortBitMapForCopyBits(target), &bounds, &bounds, srcCopy, nullptr);
    err = QDError();
  }
  if (err == noErr) {
    // The resolution travels into the picture's header through these parameters.
    const OpenCPicParams params{bounds, hRes, vRes, -2, 0, 0};
    picture = OpenCPicture(&params);
    err = picture != nullptr ? QDError() : OSErr(memFullErr);
  }
  if (picture != nullptr) {
    // The target is copied onto itself: its pixels do not change, but the open picture records
    // them at the target's depth.
    CopyBits(GetPortBitMapForCopyBits(target), GetPortBitMapForCopyBits(target), &bounds, &bounds, srcCopy, nullptr);
    if (err == noErr) err = QDError();
    // An opened picture must be closed even when the copy failed, or the port would go on
    // recording.
    ClosePicture();
    if (err == noErr) err = QDError();
  }
  // The caller's port comes back before the target is disposed of, so the current port never
  // points to a dead world.
  SetGWorld(savedPort, savedDevice);
  if (target != nullptr) DisposeGWorld(target);
  if (source != nullptr) DisposeGWorld(source);
  if (err == noErr) {
    const Handle h2 = reinterpret_cast<Handle>(picture);
    // The 512 zero bytes are the file header that sets a PICT file apart from a picture in memory.
    out->assign(512, 0);
    out->insert(out->end(), reinterpret_cast<UInt8*>(*h2), reinterpret_cast<UInt8*>(*h2) + GetHandleSize(h2));
  }
  if (picture != nullptr) KillPicture(picture);
  return err;
}

// Builds the complete file in memory and touches no output. The exporter's subtype picks the
// writer; the depth and resolution are settled here so that all writers treat them alike.
OSErr Encode(CGraphicsExporterState* state, CBytes* out) {
  CInputImage in;
  OSErr err = InputPixels(state, &in);
  if (err != noErr) return err;
  // A depth of 0 means that of the input: with 0 set, an input of depth 40 is written as grey.
  const long depth = state->fDepth != 0 ? state->fDepth : in.depth;
  // A resolution set on the exporter wins over the input's, always as a pair.
  const Fixed hRes = state->fHasResolution ? state->fHRes : in.hRes;
  const Fixed vRes = state->fHasResolution ? state->fVRes : in.vRes;
  // Only a view of in.pixels, valid while in exists.
  const imaging::CConstPixelRows rows{in.pixels.argb.data(), in.pixels.width * 4, in.pixels.width, in.pixels.height};
  switch (state->Traits().desc.componentSubType) {
    case kQTFileTypeJPEG: {
      imaging::CJPEGOptions options;
      options.fQuality = JPEGQuality(state->fQuality);
      // JPEG knows grey or colour and nothing else, so alpha is lost and the other depths make no
      // difference.
      options.fGrey = IsGreyDepth(depth);
      options.fFullChroma = state->fQuality >= codecHighQuality;  // as the 'jpeg' codec
      options.fHRes = hRes;
      options.fVRes = vRes;
      return imaging::EncodeJPEG(rows, options, out);
    }
    case kQTFileTypePNG: {
      imaging::CPNGOptions options;
      // Grey for 33 to 40, alpha only at exactly 32, plain colour for the rest. Low depths such as
      // 8 are not turned into indexed PNGs.
      options.fFormat = IsGreyDepth(depth) ? imaging::kPNGGrey : depth == 32 ? imaging::kPNGColourAlpha : imaging::kPNGColour;
      options.fHRes = hRes;
      options.fVRes = vRes;
      return imaging::EncodePNG(rows, options, nullptr, out);
    }
    case kQTFileTypeBMP: return WriteBMP(in, depth, hRes, vRes, out);
    case kQTFileTypeTIFF: return WriteTIFF(in, depth, hRes, vRes, out);
    case kQTFileTypePicture: return WritePICT(in, depth, hRes, vRes, out);
    default: return paramErr;
  }
}

// ---- output ----

// Where the output goes: a handle, or a file (created with the exporter's type and creator).
OSErr OutputTarget(CGraphicsExporterState* state, Handle* handle, FSSpec* file) {
  *handle = nullptr;
  // On noErr the caller tells the two kinds apart by the handle: null means that file names the
  // target.
  switch (state->fOutput) {
    case CGraphicsExporterState::kOutputHandle:
      // Checked again because the caller owns the handle and may have disposed of it since it was
      // set.
      if (!TLMem_IsHandle(state->fOutHandle)) return nilHandleErr;
      *handle = state->fOutHandle;
      return noErr;
    case CGraphicsExporterState::kOutputFile: *file = state->fOutFile; return noErr;
    case CGraphicsExporterState::kOutputDataRef:
      if (state->fOutDataRefType == HandleDataHandlerSubType) {
        Handle inner = nullptr;
        // The reference's data begin with the target Handle and may go on after it, so a longer
        // one is accepted. A shorter one leaves inner null.
        if (GetHandleSize(state->fOutDataRef) >= Size(sizeof inner)) std::memcpy(&inner, *state->fOutDataRef, sizeof inner);
        if (!TLMem_IsHandle(inner)) return invalidDataRef;
        *handle = inner;
        return noErr;
      }
      if (state->fOutDataRefType == AliasDataHandlerSubType) {
        Boolean changed = false;
        const OSErr err = ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(state->fOutDataRef), file, &changed);
        // A missing file is fine for output. ResolveAlias has still filled in where it would be,
        // and OpenOutputFile then creates it.
        return err == fnfErr ? OSErr(noErr) : err;
      }
      return noDataHandler;
    default: return paramErr;
  }
}

// Opens the file without emptying it: WriteOutput truncates it, while
// GraphicsExportWriteOutputData keeps what is there. Only fnfErr leads to creation; other errors
// go back as they are.
OSErr OpenOutputFile(CGraphicsExporterState* state, const FSSpec& file, short* ref) {
  OSErr err = FSpOpenDF(&file, fsRdWrPerm, ref);
  if (err == fnfErr) {
    // Traits without a creator or file type fall back to a fixed creator and to the exporter's
    // subtype.
    err = FSpCreate(&file, state->Traits().creator != 0 ? state->Traits().creator : OSType('ogle'),
                    state->Traits().fileType != 0 ? state->Traits().fileType : state->Traits().desc.componentSubType,
                    0);
    if (err == noErr) err = FSpOpenDF(&file, fsRdWrPerm, ref);
  }
  return err;
}

// Replaces the whole output and pays no heed to the mark.
OSErr WriteOutput(CGraphicsExporterState* state, const CBytes& bytes) {
  Handle handle = nullptr;
  FSSpec file{};
  OSErr err = OutputTarget(state, &handle, &file);
  if (err != noErr) return err;
  if (handle != nullptr) {
    SetHandleSize(handle, Size(bytes.size()));
    // SetHandleSize has no result; MemError tells whether it worked. The handle is dereferenced
    // only after this, as resizing may move its block.
    err = MemError();
    if (err == noErr && !bytes.empty()) std::memcpy(*handle, bytes.data(), bytes.size());
    return err;
  }
  short ref = 0;
  err = OpenOutputFile(state, file, &ref);
  if (err != noErr) return err;
  long count = long(bytes.size());
  // Emptied first: 300 new bytes over an old file of 900 would otherwise keep 600 stale ones.
  err = SetEOF(ref, 0);
  if (err == noErr && count > 0) err = FSWrite(ref, &count, bytes.data());
  // Closed even after a failed write. The earlier error is the one reported, and a failure of the
  // close counts only when all went well before.
  const OSErr closeErr = FSClose(ref);
  return err != noErr ? err : closeErr;
}

// ---- settings ----

OSType CodecTypeOf(OSType subtype) {
  // The type written at the start of the 'sptl' atom. PICT has no codec of its own and takes the
  // default.
  switch (subtype) {
    case kQTFileTypeJPEG: return 'jpeg';
    case kQTFileTypePNG: return 'png ';
    case kQTFileTypeBMP: return 'WRLE';
    case kQTFileTypeTIFF: return 'tiff';
    default: return 'raw ';
  }
}

// The first child of that type, made (empty) when missing.
OSErr ChildOf(QTAtomContainer container, QTAtom parent, OSType type, QTAtom* atom) {
  *atom = QTFindChildByIndex(container, parent, type, 1, nullptr);
  // Atom 0 means not found; real atoms differ from 0.
  if (*atom != 0) return noErr;
  // An id and index of 0 leave both to the atom calls, which pick an unused id and append.
  return QTInsertChild(container, parent, type, 0, 0, 0, nullptr, atom);
}

}  // namespace

// ---- input ----

ComponentResult GraphicsExportSetInputGraphicsImporter(GraphicsExportComponent ci, GraphicsImportComponent grip) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // Makes sure that grip is an importer before the old input is given up.
  if (StateAs<CGraphicsImporterState>(grip, &err) == nullptr) return err;
  state->ClearInput();
  state->fInput = CGraphicsExporterState::kInputImporter;
  // Kept without opening or copying anything, so the importer must stay open until the export.
  state->fImporter = grip;
  return noErr;
}

ComponentResult GraphicsExportSetInputPicture(GraphicsExportComponent ci, PicHandle picture) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // Only the handle is checked here; the picture's contents are examined at export.
  if (picture == nullptr || !TLMem_IsHandle(reinterpret_cast<Handle>(picture))) return paramErr;
  state->ClearInput();
  state->fInput = CGraphicsExporterState::kInputPicture;
  state->fPicture = picture;
  return noErr;
}

ComponentResult GraphicsExportSetInputGWorld(GraphicsExportComponent ci, GWorldPtr gworld) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  if (gworld == nullptr || !IsValidPort(gworld)) return paramErr;
  state->ClearInput();
  state->fInput = CGraphicsExporterState::kInputGWorld;
  // The world itself is kept, so drawing done in it before the export still appears in the file.
  state->fGWorld = gworld;
  return noErr;
}

ComponentResult GraphicsExportSetInputPixmap(GraphicsExportComponent ci, PixMapHandle pixmap) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // A pixel map whose master pointer is null has no record to read and is refused at once.
  if (pixmap == nullptr || *pixmap == nullptr) return paramErr;
  state->ClearInput();
  state->fInput = CGraphicsExporterState::kInputPixMap;
  state->fPixMap = pixmap;
  return noErr;
}

ComponentResult GraphicsExportSetInputPtr(GraphicsExportComponent ci, Ptr p, unsigned long size,
                                          ImageDescriptionHandle desc) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  Handle d = reinterpret_cast<Handle>(desc);
  // The minimum size lets PixelsOfData read the description's fixed fields.
  if (p == nullptr || d == nullptr || !TLMem_IsHandle(d) || GetHandleSize(d) < Size(sizeof(ImageDescription)))
    return paramErr;
  Handle copy = d;
  // HandToHand replaces the handle in its variable with a new copy, so it works on copy and leaves
  // the caller's desc alone.
  err = HandToHand(&copy);
  if (err != noErr) return err;
  // Comes after the copy, so running out of memory keeps the former input.
  state->ClearInput();
  state->fInput = CGraphicsExporterState::kInputPtr;
  // The data are not copied, unlike the description: p must stay valid until the export is done.
  state->fPtr = p;
  state->fPtrSize = size;
  state->fPtrDesc = copy;
  return noErr;
}

// ---- output ----

ComponentResult GraphicsExportSetOutputDataReference(GraphicsExportComponent ci, Handle dataRef, OSType dataRefType) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  if (dataRef == nullptr || !TLMem_IsHandle(dataRef) || *dataRef == nullptr) return paramErr;
  // The two kinds of reference that OutputTarget can resolve. Others are refused here, before an
  // export begins.
  if (dataRefType != HandleDataHandlerSubType && dataRefType != AliasDataHandlerSubType) return noDataHandler;
  Handle copy = dataRef;
  // The exporter keeps a copy, so the caller may dispose of its reference after this call.
  err = HandToHand(&copy);
  if (err != noErr) return err;
  state->ClearOutput();
  state->fOutput = CGraphicsExporterState::kOutputDataRef;
  state->fOutDataRef = copy;
  state->fOutDataRefType = dataRefType;
  return noErr;
}

ComponentResult GraphicsExportSetOutputFile(GraphicsExportComponent ci, const FSSpec* theFile) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  if (theFile == nullptr) return paramErr;
  state->ClearOutput();
  state->fOutput = CGraphicsExporterState::kOutputFile;
  // Copied by value. The file need not exist, as the export creates a missing one.
  state->fOutFile = *theFile;
  return noErr;
}

ComponentResult GraphicsExportSetOutputHandle(GraphicsExportComponent ci, Handle h) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  if (h == nullptr || !TLMem_IsHandle(h)) return nilHandleErr;
  state->ClearOutput();
  state->fOutput = CGraphicsExporterState::kOutputHandle;
  // The very handle is kept, not a copy: the export resizes it, and the caller finds the file in
  // it.
  state->fOutHandle = h;
  return noErr;
}

// ---- settings ----

ComponentResult GraphicsExportSetDepth(GraphicsExportComponent ci, long depth) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // 0 is the depth of the image, 1 to 32 are colour and 33 to 40 grey.
  if (depth < 0 || depth > 40) return paramErr;
  state->fDepth = depth;
  return noErr;
}

ComponentResult GraphicsExportGetDepth(GraphicsExportComponent ci, long* depth) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  if (depth == nullptr) return paramErr;
  *depth = state->fDepth;
  return noErr;
}

ComponentResult GraphicsExportSetCompressionQuality(GraphicsExportComponent ci, CodecQ spatialQuality) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // CodecQ is unsigned, so only the upper end needs a check.
  if (spatialQuality > codecLosslessQuality) return paramErr;
  state->fQuality = spatialQuality;
  return noErr;
}

ComponentResult GraphicsExportGetCompressionQuality(GraphicsExportComponent ci, CodecQ* spatialQuality) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  if (spatialQuality == nullptr) return paramErr;
  *spatialQuality = state->fQuality;
  return noErr;
}

ComponentResult GraphicsExportSetResolution(GraphicsExportComponent ci, Fixed horizontalResolution,
                                            Fixed verticalResolution) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // Both must be above 0, so whenever fHasResolution is true both values can be written to a file.
  // The settings container is held to the same rule.
  if (horizontalResolution <= 0 || verticalResolution <= 0) return paramErr;
  state->fHasResolution = true;
  state->fHRes = horizontalResolution;
  state->fVRes = verticalResolution;
  return noErr;
}

ComponentResult GraphicsExportGetResolution(GraphicsExportComponent ci, Fixed* horizontalResolution,
                                            Fixed* verticalResolution) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // Answers the exporter's own value, which is 72 dpi until one is set, and not the input's.
  // Either pointer may be null.
  if (horizontalResolution != nullptr) *horizontalResolution = state->fHRes;
  if (verticalResolution != nullptr) *verticalResolution = state->fVRes;
  return noErr;
}

ComponentResult GraphicsExportGetSettingsAsAtomContainer(GraphicsExportComponent ci, void* qtAtomContainerPtr) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsExporterState* state = Exporter(ci, &err);
    if (state == nullptr) return err;
    QTAtomContainer* out = static_cast<QTAtomContainer*>(qtAtomContainerPtr);
    if (out == nullptr) return paramErr;
    *out = nullptr;
    // Starts from a copy of the last settings given, so atoms the exporter does not use survive a
    // round trip. Those it does use are rewritten from its current state.
    QTAtomContainer container = state->fSettings;
    if (container != nullptr) {
      err = HandToHand(&container);
      if (err != noErr) return err;
    } else if ((err = QTNewAtomContainer(&container)) != noErr) {
      return err;
    }
    QTAtom vide = 0, sptl = 0, reso = 0;
    // Atoms already there are reused, so a copied container does not end up with a second 'vide'
    // or 'sptl'.
    err = ChildOf(container, kParentAtomIsContainer, 'vide', &vide);
    if (err == noErr) err = ChildOf(container, vide, 'sptl', &sptl);
    if (err == noErr) {
      UInt8 data[14] = {};
      // Codec type at byte 0, depth at 8, quality at 10, all big-endian; a depth of 40 is stored
      // as 00 28. The setter below reads depth and quality from the same places.
      Put32(data, CodecTypeOf(state->Traits().desc.componentSubType));
      Put16(data + 8, UInt16(state->fDepth));
      Put32(data + 10, state->fQuality);
      err = QTSetAtomData(container, sptl, sizeof data, data);
    }
    // Without a resolution of its own the exporter writes no 'reso', and whoever takes over the
    // settings goes on using the image's.
    if (err == noErr && state->fHasResolution) {
      err = ChildOf(container, vide, 'reso', &reso);
      UInt8 data[8];
      Put32(data, UInt32(state->fHRes));
      Put32(data + 4, UInt32(state->fVRes));
      if (err == noErr) err = QTSetAtomData(container, reso, sizeof data, data);
    }
    if (err != noErr) {
      // The container is still this call's own, so it is freed on failure and the caller keeps the
      // null set above.
      QTDisposeAtomContainer(container);
      return err;
    }
    *out = container;
    return noErr;
  });
}

ComponentResult GraphicsExportSetSettingsFromAtomContainer(GraphicsExportComponent ci, void* qtAtomContainer) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsExporterState* state = Exporter(ci, &err);
    if (state == nullptr) return err;
    QTAtomContainer container = static_cast<QTAtomContainer>(qtAtomContainer);
    // A damaged container answers an error to every atom call.
    QTAtom probe = 0;
    if (container == nullptr || !TLMem_IsHandle(container) ||
        QTNextChildAnyType(container, kParentAtomIsContainer, 0, &probe) != noErr)
      return paramErr;
    Handle copy = container;
    // Copied before any field changes, so running out of memory leaves the exporter as it was.
    err = HandToHand(&copy);
    if (err != noErr) return err;
    const QTAtom vide = QTFindChildByIndex(copy, kParentAtomIsContainer, 'vide', 1, nullptr);
    // A container without 'vide' changes no setting, yet is still kept as the last one given.
    if (vide != 0) {
      UInt8 sptl[14];
      long size = 0;
      const QTAtom s = QTFindChildByIndex(copy, vide, 'sptl', 1, nullptr);
      // The false refuses an atom shorter than the buffer, so sptl is never read half filled. Such
      // an atom is passed over and the call goes on.
      if (s != 0 && QTCopyAtomDataToPtr(copy, s, false, sizeof sptl, sptl, &size) == noErr) {
        // Read as signed, so FF FF is -1. Out-of-range values are replaced here, by 0 for the
        // depth and normal for the quality, where the single setters answer paramErr.
        const SInt16 depth = SInt16(Get16(sptl + 8));
        state->fDepth = depth >= 0 && depth <= 40 ? depth : 0;
        const CodecQ quality = Get32(sptl + 10);
        state->fQuality = quality <= CodecQ(codecLosslessQuality) ? quality : CodecQ(codecNormalQuality);
      }
      UInt8 reso[8];
      const QTAtom r = QTFindChildByIndex(copy, vide, 'reso', 1, nullptr);
      // Both values must be positive, or the earlier resolution stays in force without an error.
      if (r != 0 && QTCopyAtomDataToPtr(copy, r, false, sizeof reso, reso, &size) == noErr &&
          Fixed(Get32(reso)) > 0 && Fixed(Get32(reso + 4)) > 0) {
        state->fHasResolution = true;
        state->fHRes = Fixed(Get32(reso));
        state->fVRes = Fixed(Get32(reso + 4));
      }
    }
    // The old container is freed only now that its successor is complete.
    if (state->fSettings != nullptr) DisposeHandle(state->fSettings);
    state->fSettings = copy;
    return noErr;
  });
}

ComponentResult GraphicsExportGetSettingsAsText(GraphicsExportComponent ci, Handle* theText) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsExporterState* state = Exporter(ci, &err);
    if (state == nullptr) return err;
    if (theText == nullptr) return paramErr;
    *theText = nullptr;
    const long depth = state->fDepth;
    std::string text = "Depth: ";
    if (depth == 0)
      text += "Same as the image";
    else if (IsGreyDepth(depth))
      text += std::to_string(depth - 32) + "-bit grey";
    else
      text += std::to_string(depth) + "-bit colour";
    // Only the JPEG writer uses the quality, so the other exporters do not mention it.
    if (state->Traits().desc.componentSubType == kQTFileTypeJPEG) {
      const CodecQ q = state->fQuality;
      // Tested from the top down, so a value between two levels takes the name of the lower one.
      const char* name = q >= codecLosslessQuality ? "Lossless" : q >= codecMaxQuality ? "Best" : q >= codecHighQuality
                                                                                              ? "High"
                                                                                          : q >= codecNormalQuality
                                                                                              ? "Normal"
                                                                                          : q >= codecLowQuality ? "Low"
                                                                                                                 : "Least";
      // Lines are parted by a carriage return, as in Mac text.
      text += "\rQuality: ";
      text += name;
    }
    // The handle holds just the characters, without a closing zero; its size is the text's length.
    return PtrToHand(text.data(), theText, long(text.size()));
  });
}

// ---- the export ----

ComponentResult GraphicsExportDoExport(GraphicsExportComponent ci, unsigned long* actualSizeWritten) {
  return GuardedResult([&]() -> ComponentResult {
    // Cleared first, so each failure below reports 0 bytes written.
    if (actualSizeWritten != nullptr) *actualSizeWritten = 0;
    ComponentResult err;
    CGraphicsExporterState* state = Exporter(ci, &err);
    if (state == nullptr) return err;
    if (state->fInput == CGraphicsExporterState::kNoInput || state->fOutput == CGraphicsExporterState::kNoOutput)
      return paramErr;
    CBytes bytes;
    // The file is finished in memory before the output is opened, so an input that cannot be read
    // or encoded leaves the old output untouched.
    err = Encode(state, &bytes);
    if (err == noErr) err = WriteOutput(state, bytes);
    if (err != noErr) return err;
    // Later calls of GraphicsExportWriteOutputData start at the beginning of the new file, not
    // behind it.
    state->fMark = 0;
    if (actualSizeWritten != nullptr) *actualSizeWritten = (unsigned long)bytes.size();
    return noErr;
  });
}

ComponentResult GraphicsExportSetOutputMark(GraphicsExportComponent ci, unsigned long mark) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // Not compared with the output's size: a write past the end makes the output longer first.
  state->fMark = mark;
  return noErr;
}

ComponentResult GraphicsExportGetOutputMark(GraphicsExportComponent ci, unsigned long* mark) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  if (mark == nullptr) return paramErr;
  *mark = state->fMark;
  return noErr;
}

ComponentResult GraphicsExportReadOutputData(GraphicsExportComponent ci, void* dataPtr, unsigned long dataOffset,
                                             long dataSize) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  // Reading 0 bytes with a null pointer is allowed. Offset and size come from the arguments, and
  // the mark is neither used nor moved.
  if (dataSize < 0 || (dataPtr == nullptr && dataSize > 0)) return paramErr;
  Handle handle = nullptr;
  FSSpec file{};
  err = OutputTarget(state, &handle, &file);
  if (err != noErr) return err;
  if (handle != nullptr) {
    const Size size = *handle ? GetHandleSize(handle) : 0;
    // All or nothing: offset 90 and 20 bytes of a 100-byte handle give eofErr and copy nothing.
    // The sum is taken in 64 bits so that a large offset cannot wrap round to a small one.
    if (SInt64(dataOffset) + dataSize > SInt64(size)) return eofErr;
    if (dataSize > 0) std::memcpy(dataPtr, *handle + dataOffset, size_t(dataSize));
    return noErr;
  }
  short ref = 0;
  // Opened for reading only, so a missing file is an error and is not created.
  err = FSpOpenDF(&file, fsRdPerm, &ref);
  if (err != noErr) return err;
  long eof = 0;
  err = GetEOF(ref, &eof);
  if (err == noErr && SInt64(dataOffset) + dataSize > SInt64(eof)) err = eofErr;
  if (err == noErr) err = SetFPos(ref, fsFromStart, long(dataOffset));
  long count = dataSize;
  if (err == noErr && count > 0) err = FSRead(ref, &count, dataPtr);
  // Reached on every path after a successful open, and the result of the close does not replace
  // err.
  FSClose(ref);
  return err;
}

// Writes at the mark and then moves it by dataSize, so successive calls lay pieces end to end. It
// needs only an output, not an input.
ComponentResult GraphicsExportWriteOutputData(GraphicsExportComponent ci, const void* dataPtr, long dataSize) {
  ComponentResult err;
  CGraphicsExporterState* state = Exporter(ci, &err);
  if (state == nullptr) return err;
  if (dataSize < 0 || (dataPtr == nullptr && dataSize > 0)) return paramErr;
  Handle handle = nullptr;
  FSSpec file{};
  err = OutputTarget(state, &handle, &file);
  if (err != noErr) return err;
  // Sizes and file positions are signed 32-bit values, so a write may end at 0x7FFFFFFF at most.
  // This is tested before the output is touched.
  if (SInt64(state->fMark) + dataSize > 0x7FFFFFFF) return paramErr;
  if (handle != nullptr) {
    const Size size = *handle ? GetHandleSize(handle) : 0;
    const Size end = Size(state->fMark) + dataSize;
    // The handle only grows: 5 bytes at mark 10 of a 100-byte handle leave it at 100.
    if (end > size) {
      SetHandleSize(handle, end);
      if ((err = MemError()) != noErr) return err;
    }
    // Dereferenced after the resize, which may have moved the block.
    if (dataSize > 0) std::memcpy(*handle + state->fMark, dataPtr, size_t(dataSize));
    state->fMark += (unsigned long)dataSize;
    return noErr;
  }
  short ref = 0;
  err = OpenOutputFile(state, file, &ref);
  if (err != noErr) return err;
  long eof = 0;
  err = GetEOF(ref, &eof);
  // SetFPos cannot go past the end of a file, so the file is first extended to the mark.
  if (err == noErr && long(state->fMark) > eof) err = SetEOF(ref, long(state->fMark));
  if (err == noErr) err = SetFPos(ref, fsFromStart, long(state->fMark));
  long count = dataSize;
  if (err == noErr && count > 0) err = FSWrite(ref, &count, dataPtr);
  const OSErr closeErr = FSClose(ref);
  if (err == noErr) err = closeErr;
  // The mark moves only after both the write and the close have succeeded, so a failed call can be
  // repeated at the same place.
  if (err == noErr) state->fMark += (unsigned long)dataSize;
  return err;
}

// ---- what the exporter publishes ----

ComponentResult GraphicsExportGetDefaultFileTypeAndCreator(GraphicsExportComponent ci, OSType* fileType,
                                                           OSType* fileCreator) {
  ComponentResult err;
  CGraphicsExporterState* state = StateAs<CGraphicsExporterState>(ci, &err);
  if (state == nullptr) return err;
  // The same condition as in Implements, so the call fails just where the selector is reported as
  // missing.
  if (state->Traits().fileType == 0) return badComponentSelector;
  // Either pointer may be null when the caller wants one of the two values.
  if (fileType != nullptr) *fileType = state->Traits().fileType;
  if (fileCreator != nullptr) *fileCreator = state->Traits().creator;
  return noErr;
}

ComponentResult GraphicsExportGetDefaultFileNameExtension(GraphicsExportComponent ci, OSType* fileNameExtension) {
  ComponentResult err;
  CGraphicsExporterState* state = StateAs<CGraphicsExporterState>(ci, &err);
  if (state == nullptr) return err;
  // Tested before the pointer, so an exporter without an extension answers badComponentSelector
  // even for a null argument.
  if (state->Traits().extension == 0) return badComponentSelector;
  if (fileNameExtension == nullptr) return paramErr;
  *fileNameExtension = state->Traits().extension;
  return noErr;
}

ComponentResult GraphicsExportGetMIMETypeList(GraphicsExportComponent ci, void* qtAtomContainerPtr) {
  ComponentResult err;
  CGraphicsExporterState* state = StateAs<CGraphicsExporterState>(ci, &err);
  if (state == nullptr) return err;
  return CopyMimeList(state->Traits(), static_cast<Handle*>(qtAtomContainerPtr));
}
