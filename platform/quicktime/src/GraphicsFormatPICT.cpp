// The PICT reader: a PICT file is a 512-byte header (its contents are not looked at) followed by
// version 2 PICT data. Its natural bounds are the picture's frame; its resolution is the
// extended header's (72 dpi when it has none or gives 0). Its depth is that of the first bits
// opcode (with that opcode's colour table for indexed pixels; a 32-bit pixel map of three
// components counts as 24), 32 for pictures whose first image is compressed (0x8200) or that
// draw only shapes. Its pixels are those QuickDraw's picture player draws onto white.
#include <cstring>

#include "BigEndian.h"
#include "GraphicsComponents.h"
#include "MacMemory.h"

namespace tlqt {

namespace {

constexpr size_t kHeader = 512;

struct CPictHead {
  Rect frame{};
  bool version2 = false;
  Fixed hRes = 72L << 16, vRes = 72L << 16;
};

bool ReadHead(const UInt8* p, size_t n, CPictHead* head) {
  if (n < kHeader + 14) return false;
  p += kHeader;
  n -= kHeader;
  head->frame = Rect{SInt16(Get16(p + 2)), SInt16(Get16(p + 4)), SInt16(Get16(p + 6)), SInt16(Get16(p + 8))};
  if (head->frame.bottom <= head->frame.top || head->frame.right <= head->frame.left) return false;
  head->version2 = Get16(p + 10) == 0x0011 && Get16(p + 12) == 0x02FF;
  const bool version1 = p[10] == 0x11 && p[11] == 0x01;
  if (!head->version2 && !version1) return false;
  if (head->version2 && n >= 14 + 24 && Get16(p + 14) == 0x0C00 && SInt16(Get16(p + 16)) == -2) {
    const Fixed h = Fixed(Get32(p + 20)), v = Fixed(Get32(p + 24));
    if (h > 0) head->hRes = h;
    if (v > 0) head->vRes = v;
  }
  return true;
}

// Walks the opcodes the player knows up to the first bits opcode; depth and table of its pixels.
void FindDepth(const UInt8* p, size_t n, CImageInfo* image) {
  image->depth = 32;
  CByteReader in(p + kHeader + 14, n - kHeader - 14);
  while (in.Ok()) {
    if ((n - in.Left()) % 2) in.Skip(1);
    const UInt16 op = in.U16();
    switch (op) {
      case 0x0000: case 0x001E: continue;
      case 0x00FF: return;
      case 0x0C00: in.Skip(24); continue;
      case 0x00A0: in.Skip(2); continue;
      case 0x00A1: in.Skip(2); in.Skip(in.U16()); continue;
      case 0x0001: {
        const UInt16 size = in.U16();
        if (size < 2) return;
        in.Skip(size - 2u);
        continue;
      }
      case 0x001A: case 0x001B: in.Skip(6); continue;
      case 0x0007: in.Skip(4); continue;
      case 0x0008: in.Skip(2); continue;
      case 0x0009: case 0x0030: case 0x0031: case 0x0032: case 0x0033: in.Skip(8); continue;
      case 0x0090: case 0x0091: case 0x0098: case 0x0099: case 0x009A: case 0x009B: {
        if (op == 0x9A || op == 0x9B) in.Skip(4);
        const UInt16 rowBytes = in.U16();
        if ((rowBytes & 0x8000) == 0) {
          image->depth = 1;
          image->table = {RGBColor{0xFFFF, 0xFFFF, 0xFFFF}, RGBColor{0, 0, 0}};
          return;
        }
        in.Skip(8 + 2 + 2 + 4 + 4 + 4 + 2);  // bounds, version, pack type and size, resolutions, type
        const short depth = SInt16(in.U16());
        const short components = SInt16(in.U16());
        in.Skip(2 + 4 + 4 + 4);
        if (!in.Ok()) return;
        if (depth > 8) {
          image->depth = depth == 32 && components == 3 ? 24 : depth;
          return;
        }
        in.Skip(4);
        const UInt16 flags = in.U16();
        const long count = long(SInt16(in.U16())) + 1;
        if (!in.Ok() || count < 1 || count > 256 || (depth != 1 && depth != 2 && depth != 4 && depth != 8)) return;
        std::vector<RGBColor> table(size_t(count), RGBColor{0, 0, 0});
        for (long i = 0; i < count; i++) {
          const UInt16 value = in.U16();
          const RGBColor c{in.U16(), in.U16(), in.U16()};
          table[(flags & 0x8000) || value >= count ? size_t(i) : size_t(value)] = c;
        }
        if (!in.Ok()) return;
        image->depth = depth;
        image->table = table;
        return;
      }
      default: return;  // a shape of another kind, a compressed image (0x8200): drawn at 32 bits
    }
  }
}

class CPictFormat : public CImageFormat {
 public:
  OSType Subtype() const override { return kQTFileTypePicture; }

  bool Probe(const UInt8* p, size_t n) const override {
    CPictHead head;
    return ReadHead(p, n, &head);
  }

  OSErr Inspect(const CBytes& data, CImageFile* file) const override {
    CPictHead head;
    if (!ReadHead(data.data(), data.size(), &head)) return codecBadDataErr;
    CImageInfo image;
    image.width = long(head.frame.right) - head.frame.left;
    image.height = long(head.frame.bottom) - head.frame.top;
    if (!ImageSizeAllowed(image.width, image.height)) return codecBadDataErr;
    image.hRes = head.hRes;
    image.vRes = head.vRes;
    image.cType = kQTFileTypePicture;
    image.codecName = "PICT";
    image.dataOffset = SInt64(kHeader);
    image.dataSize = SInt64(data.size() - kHeader);
    if (head.version2) FindDepth(data.data(), data.size(), &image);
    file->images.assign(1, image);
    return noErr;
  }

  OSErr Decode(const CBytes& data, const CImageFile& file, long, CImagePixels* out) const override {
    const CImageInfo& image = file.images.front();
    if (!out->Reset(image.width, image.height)) return codecBadDataErr;
    Handle picture = nullptr;
    OSErr err = PtrToHand(data.data() + kHeader, &picture, long(data.size() - kHeader));
    if (err != noErr) return err;
    GWorldPtr world = nullptr;
    const Rect bounds{0, 0, short(image.height), short(image.width)};
    err = NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0);
    if (err != noErr) {
      DisposeHandle(picture);
      return err;
    }
    CGrafPtr savedPort = nullptr;
    GDHandle savedDevice = nullptr;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world, nullptr);
    PixMapHandle pm = GetGWorldPixMap(world);
    LockPixels(pm);
    EraseRect(&bounds);
    DrawPicture(reinterpret_cast<PicHandle>(picture), &bounds);
    err = QDError() == noErr ? OSErr(noErr) : OSErr(codecBadDataErr);
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    if (err == noErr && base != nullptr)
      for (long y = 0; y < image.height; y++) {
        std::memcpy(out->Row(y), base + y * rowBytes, size_t(image.width) * 4);
        for (long x = 0; x < image.width; x++) out->Row(y)[4 * x] = 0xFF;
      }
    SetGWorld(savedPort, savedDevice);
    DisposeGWorld(world);
    DisposeHandle(picture);
    return err;
  }
};

}  // namespace

const CImageFormat& PictImageFormat() {
  static const CPictFormat format;
  return format;
}

}  // namespace tlqt
