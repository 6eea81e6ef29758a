// The GIF reader (giflib): every frame is an image of the logical screen's size, the frames
// before it drawn first as their disposal methods say. Sizes are checked before any raster is
// reserved; codes giflib refuses, pixel indexes outside the colour map and data cut short answer
// codecBadDataErr.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "GraphicsComponents.h"

namespace tlqt {

namespace {

constexpr size_t kMaxFrames = 100000;

// Read cursor over bytes owned by the caller, which must outlive it. ReadBytes keeps `at` from
// passing the end.
struct CGifReader {
  const CBytes* data;
  size_t at = 0;
};

// giflib's input callback. At the end of the data it returns fewer bytes than asked, which giflib
// takes as a read failure.
int ReadBytes(GifFileType* gif, GifByteType* into, int count) {
  CGifReader* reader = static_cast<CGifReader*>(gif->UserData);
  const size_t left = reader->data->size() - reader->at;
  const size_t n = count < 0 ? 0 : std::min(size_t(count), left);
  if (n > 0) std::memcpy(into, reader->data->data() + reader->at, n);
  reader->at += n;
  return int(n);
}

struct CGifFrame {
  long left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<RGBColor> colours;  // the frame's map, else the global one
  int disposal = 0;
  // -1 equals no pixel index, so Paint then draws every pixel.
  int transparent = -1;
};

// Owns one giflib decoder. Its position only moves forward, so an object serves a single Walk;
// Inspect and Decode each create their own.
class CGif {
 public:
  explicit CGif(const CBytes& data) {
    // giflib keeps the address of fReader as its UserData, so the object has to stay where it is;
    // hence the deleted copies.
    fReader.data = &data;
    int error = 0;
    fGif = DGifOpen(&fReader, ReadBytes, &error);
  }
  ~CGif() {
    if (fGif != nullptr) DGifCloseFile(fGif, nullptr);
  }
  CGif(const CGif&) = delete;
  CGif& operator=(const CGif&) = delete;

  // Walks the records up to frame `stop` (all of them with -1), decoding that frame's raster and,
  // when `canvas` is given, every frame before it onto the canvas.
  OSErr Walk(long stop, std::vector<CGifFrame>* frames, CImagePixels* canvas) {
    // DGifOpen returns null when it cannot read the header; the constructor leaves that for this
    // test to report.
    if (fGif == nullptr) return codecBadDataErr;
    if (!ImageSizeAllowed(fGif->SWidth, fGif->SHeight)) return codecBadDataErr;
    std::vector<RGBColor> global = Colours(fGif->SColorMap);
    CGifFrame pending;  // the graphics control of the next frame
    CImagePixels previous;
    while (true) {
      GifRecordType type = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(fGif, &type) == GIF_ERROR) return codecBadDataErr;
      // Reaching the trailer is success only when all frames were wanted and at least one was
      // found. With a given `stop` it means that frame does not exist.
      if (type == TERMINATE_RECORD_TYPE) return stop < 0 && !frames->empty() ? OSErr(noErr) : OSErr(codecBadDataErr);
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(fGif, &code, &ext) == GIF_ERROR) return codecBadDataErr;
        // ext[0] is the block's length and ext[1] its flags. Flags of 0x09 give disposal 2 and a
        // transparent index taken from ext[4].
        if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
          pending.disposal = (ext[1] >> 2) & 7;
          pending.transparent = (ext[1] & 1) ? ext[4] : -1;
        }
        // The remaining sub-blocks have to be consumed before giflib can find the next record.
        while (ext != nullptr)
          if (DGifGetExtensionNext(fGif, &ext) == GIF_ERROR) return codecBadDataErr;
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) return codecBadDataErr;
      if (DGifGetImageDesc(fGif) == GIF_ERROR) return codecBadDataErr;
      CGifFrame frame = pending;
      // A graphics control applies to one image, so it is reset to keep its transparency and
      // disposal off later frames.
      pending = CGifFrame();
      const GifImageDesc& desc = fGif->Image;
      frame.left = desc.Left;
      frame.top = desc.Top;
      frame.width = desc.Width;
      frame.height = desc.Height;
      frame.interlaced = desc.Interlace;
      frame.colours = desc.ColorMap != nullptr ? Colours(desc.ColorMap) : global;
      // Tested before ReadRaster reserves width times height bytes. An empty colour list means
      // neither the frame nor the screen has a map.
      if (!ImageSizeAllowed(frame.width, frame.height) || frame.colours.empty()) return codecBadDataErr;
      if (frames->size() >= kMaxFrames) return codecBadDataErr;
      frames->push_back(frame);
      const long index = long(frames->size()) - 1;
      if (canvas == nullptr || index > stop) {
        // The compressed data still has to be read past to reach the next record.
        if (!SkipRaster()) return codecBadDataErr;
        continue;
      }
      std::vector<GifPixelType> raster;
      if (!ReadRaster(frame, &raster)) return codecBadDataErr;
      // The wanted frame is returned as painted; its disposal would only affect the frame after
      // it.
      if (index == stop) return Paint(frame, raster, canvas);
      // Disposal 3 restores what was there before the frame, so the copy must be taken before
      // Paint.
      if (frame.disposal == 3) previous = *canvas;
      OSErr err = Paint(frame, raster, canvas);
      if (err != noErr) return err;
      if (frame.disposal == 2) Clear(frame, canvas);
      if (frame.disposal == 3 && !previous.argb.empty()) *canvas = previous;
    }
  }

  // Null when opening failed. The format class reads the logical screen's size through it.
  GifFileType* fGif = nullptr;

 private:
  // Widens each byte to 16 bits by 257, which Paint undoes with a shift. A missing map gives an
  // empty list.
  static std::vector<RGBColor> Colours(const ColorMapObject* map) {
    std::vector<RGBColor> colours;
    if (map == nullptr || map->Colors == nullptr) return colours;
    for (int i = 0; i < map->ColorCount && i < 256; i++) {
      const GifColorType& c = map->Colors[i];
      colours.push_back(RGBColor{UInt16(c.Red * 257), UInt16(c.Green * 257), UInt16(c.Blue * 257)});
    }
    return colours;
  }

  // Steps over the coded blocks without decompressing them, so Inspect stays cheap and broken
  // codes show up only in Decode.
  bool SkipRaster() {
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(fGif, &codeSize, &block) == GIF_ERROR) return false;
    while (block != nullptr)
      if (DGifGetCodeNext(fGif, &block) == GIF_ERROR) return false;
    return true;
  }

  bool ReadRaster(const CGifFrame& frame, std::vector<GifPixelType>* raster) {
    raster->assign(size_t(frame.width) * size_t(frame.height), 0);
    static const long kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    const int passes = frame.interlaced ? 4 : 1;
    // Interlaced rows arrive in four passes and are stored at their final place. For height 10 the
    // order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    for (int pass = 0; pass < passes; pass++) {
      const long start = frame.interlaced ? kStart[pass] : 0, step = frame.interlaced ? kStep[pass] : 1;
      for (long y = start; y < frame.height; y += step)
        if (DGifGetLine(fGif, raster->data() + size_t(y) * size_t(frame.width), int(frame.width)) == GIF_ERROR)
          return false;
    }
    return true;
  }

  OSErr Paint(const CGifFrame& frame, const std::vector<GifPixelType>& raster, CImagePixels* canvas) {
    for (long y = 0; y < frame.height; y++) {
      const long cy = frame.top + y;
      for (long x = 0; x < frame.width; x++) {
        const unsigned index = raster[size_t(y) * size_t(frame.width) + size_t(x)];
        // Comes before the transparency and clipping tests, so a bad index fails the frame even
        // where nothing would be drawn.
        if (index >= frame.colours.size()) return codecBadDataErr;
        const long cx = frame.left + x;
        // Skipped transparent pixels keep what earlier frames left; frames may also reach beyond
        // the canvas and are clipped.
        if (int(index) == frame.transparent || cx >= canvas->width || cy >= canvas->height) continue;
        UInt8* px = canvas->Row(cy) + 4 * cx;
        px[0] = 0xFF;
        px[1] = UInt8(frame.colours[index].red >> 8);
        px[2] = UInt8(frame.colours[index].green >> 8);
        px[3] = UInt8(frame.colours[index].blue >> 8);
      }
    }
    return noErr;
  }

  static void Clear(const CGifFrame& frame, CImagePixels* canvas) {
    for (long y = frame.top; y < frame.top + frame.height && y < canvas->height; y++)
      for (long x = frame.left; x < frame.left + frame.width && x < canvas->width; x++) {
        // Disposal 2 returns the frame's area to fully transparent, not to the file's background
        // colour.
        static const UInt8 kClear[4] = {0, 0xFF, 0xFF, 0xFF};
        std::memcpy(canvas->Row(y) + 4 * x, kClear, 4);
      }
  }

  CGifReader fReader;
};

// Smallest of the depths 1, 2, 4 and 8 that can index the colours: 8 colours need 4.
short DepthOf(size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

class CGifFormat : public CImageFormat {
 public:
  OSType Subtype() const override { return kQTFileTypeGIF; }

  bool Probe(const UInt8* p, size_t n) const override {
    return n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0);
  }

  OSErr Inspect(const CBytes& data, CImageFile* file) const override {
    CGif gif(data);
    std::vector<CGifFrame> frames;
    // No canvas is passed, so only descriptors and colour maps are gathered.
    OSErr err = gif.Walk(-1, &frames, nullptr);
    if (err != noErr) return err;
    for (const CGifFrame& frame : frames) {
      CImageInfo image;
      // Decode always yields the whole logical screen, so that size is reported rather than the
      // frame's own.
      image.width = gif.fGif->SWidth;
      image.height = gif.fGif->SHeight;
      image.depth = DepthOf(frame.colours.size());
      image.table = frame.colours;
      image.cType = 'gif ';
      image.codecName = "GIF";
      image.dataSize = SInt64(data.size());
      file->images.push_back(image);
    }
    return noErr;
  }

  OSErr Decode(const CBytes& data, const CImageFile&, long index, CImagePixels* out) const override {
    CGif gif(data);
    // The canvas must have its size before Walk, because Paint and Clear clip against it.
    if (gif.fGif == nullptr || !out->Reset(gif.fGif->SWidth, gif.fGif->SHeight)) return codecBadDataErr;
    for (long y = 0; y < out->height; y++)
      for (long x = 0; x < out->width; x++) out->Row(y)[4 * x] = 0;  // transparent until painted
    std::vector<CGifFrame> frames;
    OSErr err = gif.Walk(index, &frames, out);
    if (err != noErr) return err;
    // Alpha is reported from the finished pixels: a transparent index that ends up fully covered
    // leaves the image opaque. The scan stops at the first pixel that is not opaque.
    out->hasAlpha = false;
    for (long y = 0; y < out->height && !out->hasAlpha; y++)
      for (long x = 0; x < out->width; x++)
        if (out->Row(y)[4 * x] != 0xFF) {
          out->hasAlpha = true;
          break;
        }
    return noErr;
  }
};

}  // namespace

const CImageFormat& GifImageFormat() {
  static const CGifFormat format;
  return format;
}

}  // namespace tlqt
