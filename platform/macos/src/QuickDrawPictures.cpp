// QuickDraw stand-in: recording pictures (OpenCPicture, ClosePicture), playing them back
// (DrawPicture) and disposing of them (QuickDraw.h). Pictures are version 2 PICT data, big-endian.
//
// The recorder writes: the size word and frame, the version opcode (0x0011 0x02FF), the header
// 0x0C00 (version -2, resolutions, frame), DefHilite, a rectangular Clip of the frame, then per
// drawing call the colours and pen it uses (RGBFgCol 0x1A, RGBBkCol 0x1B, PnSize 0x07, PnMode 0x08,
// PnPat 0x09) when they changed, the shape opcodes 0x30 to 0x33 with their rectangle, the bits
// opcodes (BitsRect 0x90 or PackBitsRect 0x98 with the colour table for indexed pixels,
// DirectBitsRect 0x9A for 16 bits unpacked and 32 bits packed by component planes; the Rgn forms
// 0x91, 0x99, 0x9B with a mask region), QuickTime images (0x8200, through
// TLQD_RecordQuickTimeImage), and OpEndPic 0x00FF.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "QuickDrawInternal.h"
#include "QuickDrawPixels.h"

namespace {

constexpr UInt16 kOpNop = 0x0000, kOpClip = 0x0001, kOpPnSize = 0x0007, kOpPnMode = 0x0008, kOpPnPat = 0x0009,
                 kOpVersion = 0x0011, kOpFore = 0x001A, kOpBack = 0x001B, kOpDefHilite = 0x001E,
                 kOpShortComment = 0x00A0, kOpLongComment = 0x00A1, kOpEnd = 0x00FF, kOpHeader = 0x0C00,
                 kOpQuickTimeImage = 0x8200;

// Length, version, matrix, matte size and rectangle, mode, source rectangle, accuracy, mask size.
constexpr size_t kQuickTimeImageHeader = 4 + 2 + 36 + 4 + 8 + 2 + 8 + 4 + 4;

// While this is null, QuickTime images are passed over and the rest of the picture still plays.
TLQDQuickTimeImagePlayer gQuickTimeImagePlayer = nullptr;

bool Empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

bool SameColour(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Rect Intersect(const Rect& a, const Rect& b) {
  Rect r;
  SectRect(&a, &b, &r);
  return r;
}

// Run-length packing of a row, as the bits opcodes hold it.
void PackBits(const UInt8* src, long count, std::vector<UInt8>& out) {
  // Writes runs of 2 to 128 equal bytes as a flag and one byte, and other bytes as a flag and up
  // to 128 literals. AA AA AA 01 02 becomes FE AA, then 01 01 02.
  long i = 0;
  while (i < count) {
    long run = 1;
    while (i + run < count && run < 128 && src[i + run] == src[i]) ++run;
    if (run >= 2) {
      // The flag is 1 - run as a signed byte: -2 for three bytes, -127 for 128. The value -128
      // does not arise, which matters because UnpackBits takes it as a filler.
      out.push_back(static_cast<UInt8>(1 - run));
      out.push_back(src[i]);
      i += run;
      continue;
    }
    // The literal stretch ends just before two equal bytes, so that they start a run on the next
    // turn.
    long literal = 0;
    while (i + literal < count && literal < 128 &&
           !(i + literal + 1 < count && src[i + literal] == src[i + literal + 1]))
      ++literal;
    if (literal == 0) literal = 1;
    out.push_back(static_cast<UInt8>(literal - 1));
    out.insert(out.end(), src + i, src + i + literal);
    i += literal;
  }
}

// Unpacks exactly want bytes from the n bytes at in; false for data that do not fit.
bool UnpackBits(const UInt8* in, long n, UInt8* out, long want) {
  long i = 0, o = 0;
  while (i < n) {
    const SInt8 flag = static_cast<SInt8>(in[i++]);
    // A flag of -128 carries no data and is passed over.
    if (flag == -128) continue;
    if (flag >= 0) {
      const long count = flag + 1;
      // Both ends are checked before copying: the input must hold the literals and the row must
      // have room for them.
      if (i + count > n || o + count > want) return false;
      std::memcpy(out + o, in + i, static_cast<size_t>(count));
      i += count;
      o += count;
    } else {
      // The reverse of the recorder's flag: -2 stands for 3 copies of the next byte.
      const long count = 1 - flag;
      if (i >= n || o + count > want) return false;
      std::memset(out + o, in[i++], static_cast<size_t>(count));
      o += count;
    }
  }
  // A row that comes out short is refused as well, since its last pixels would be undefined.
  return o == want;
}

// ---- the recorder ----

struct CRecorder {
  // One recording at a time: OpenCPicture refuses while this is set, and StopRecording clears it.
  // The other fields keep their old values until the next OpenCPicture replaces the whole record.
  bool fOpen = false;
  GrafPtr fPort = nullptr;
  PicHandle fPicture = nullptr;
  std::vector<UInt8> fBytes;
  // The first failure sticks. Later bytes are dropped, so the drawing calls need no checks of
  // their own, and ClosePicture reports the error.
  OSErr fError = noErr;
  // What the picture was last told. The starting values are the ones DrawPicture sets before
  // playing (black on white, a normal pen), so a port that has them writes no state opcodes.
  RGBColor fFore{0, 0, 0}, fBack{0xFFFF, 0xFFFF, 0xFFFF};
  Point fPenSize{1, 1};
  short fPenMode = patCopy;
  Pattern fPenPat = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

  void Byte(UInt8 v) {
    if (fError != noErr) return;
    try {
      fBytes.push_back(v);
    } catch (const std::bad_alloc&) {
      fError = memFullErr;
    }
  }
  void Word(UInt16 v) {
    Byte(static_cast<UInt8>(v >> 8));
    Byte(static_cast<UInt8>(v));
  }
  void Long(UInt32 v) {
    Word(static_cast<UInt16>(v >> 16));
    Word(static_cast<UInt16>(v));
  }
  void RectBE(const Rect& r) {
    Word(static_cast<UInt16>(r.top));
    Word(static_cast<UInt16>(r.left));
    Word(static_cast<UInt16>(r.bottom));
    Word(static_cast<UInt16>(r.right));
  }
  void Colour(const RGBColor& c) {
    Word(c.red);
    Word(c.green);
    Word(c.blue);
  }
  void Bytes(const std::vector<UInt8>& v) { Bytes(v.data(), v.size()); }
  void Bytes(const UInt8* p, size_t n) {
    for (size_t i = 0; i < n; ++i) Byte(p[i]);
  }
  // Opcodes start at even offsets from the beginning of the picture. After data of odd length one
  // zero byte is added, which the player skips.
  void Align() {
    if (fBytes.size() % 2) Byte(0);
  }
  // Must run before the opcode that uses the colours, because the player applies state in the
  // order it reads it. A colour equal to the last one written costs no bytes.
  void Colours(GrafPtr port) {
    if (!SameColour(port->rgbFgColor, fFore)) {
      fFore = port->rgbFgColor;
      Word(kOpFore);
      Colour(fFore);
    }
    if (!SameColour(port->rgbBkColor, fBack)) {
      fBack = port->rgbBkColor;
      Word(kOpBack);
      Colour(fBack);
    }
  }
  // Writes the parts of the pen that differ from what the picture was last told, under the same
  // order rule as Colours. The size goes vertical first, as the player reads it.
  void Pen(GrafPtr port) {
    const PenState& pen = port->fPen;
    if (pen.pnSize.h != fPenSize.h || pen.pnSize.v != fPenSize.v) {
      fPenSize = pen.pnSize;
      Word(kOpPnSize);
      Word(static_cast<UInt16>(fPenSize.v));
      Word(static_cast<UInt16>(fPenSize.h));
    }
    if (pen.pnMode != fPenMode) {
      fPenMode = pen.pnMode;
      Word(kOpPnMode);
      Word(static_cast<UInt16>(fPenMode));
    }
    if (std::memcmp(pen.pnPat, fPenPat, sizeof(Pattern)) != 0) {
      std::memcpy(fPenPat, pen.pnPat, sizeof(Pattern));
      Word(kOpPnPat);
      for (UInt8 b : fPenPat) Byte(b);
    }
  }
};

CRecorder& Recorder() {
  static CRecorder recorder;
  return recorder;
}

// Ends the recording without touching the picture handle, which stays with the caller.
void StopRecording() {
  CRecorder& r = Recorder();
  r.fOpen = false;
  r.fPort = nullptr;
  r.fPicture = nullptr;
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
  std::vector<UInt8>().swap(r.fBytes);
}

// ---- the player ----

// The most bytes a port's own getPicProc is asked for in one picture: it has no end of data to
// tell, so a length read from damaged bytes cannot make it read without end.
constexpr size_t kMostPulledBytes = 64u << 20;

// Reads big-endian data with a sticky error: once a read runs past the end, fOK stays false and
// later reads give 0. A caller can therefore read several fields in a row and check fOK once,
// before it acts on them.
struct CReader {
  const UInt8* fData;
  size_t fSize;
  size_t fPos = 0;
  bool fOK = true;
  // With a port's own getPicProc the bytes come through it as they are needed, into fPulled.
  QDGetPicProcPtr fPull = nullptr;
  // When set, fData points into this vector. A Need that pulls may move its storage, so a pointer
  // into the data has to be taken after the Need that covers it.
  std::vector<UInt8>* fPulled = nullptr;

  bool Need(size_t n) {
    // Only the shortfall is asked for: with 2 bytes left and 6 needed, 4 are pulled. If Pull gives
    // up, the size is unchanged and the next line fails the read.
    if (fOK && n > fSize - fPos && fPull) Pull(n - (fSize - fPos));
    if (!fOK || n > fSize - fPos) fOK = false;
    return fOK;
  }
  void Pull(size_t more) {
    if (more > kMostPulledBytes - fPulled->size()) return;
    const size_t at = fPulled->size();
    try {
      fPulled->resize(at + more);
    } catch (const std::bad_alloc&) {
      fPulled->resize(at);
      return;
    }
    for (size_t done = 0; done < more;) {
      // The procedure takes its count as a short, so long requests are split: 40000 bytes come as
      // 32767 and 7233.
      const size_t chunk = std::min<size_t>(more - done, 0x7FFF);
      fPull(fPulled->data() + at + done, static_cast<short>(chunk));
      done += chunk;
    }
    // Growing the vector may have moved its bytes, so the pointer is taken afresh.
    fData = fPulled->data();
    fSize = fPulled->size();
  }
  UInt8 Byte() { return Need(1) ? fData[fPos++] : 0; }
  UInt16 Word() {
    if (!Need(2)) return 0;
    const UInt16 v = static_cast<UInt16>(fData[fPos] << 8 | fData[fPos + 1]);
    fPos += 2;
    return v;
  }
  UInt32 Long() {
    // The high word is read in a statement of its own, which fixes the order of the two reads.
    const UInt32 hi = Word();
    return hi << 16 | Word();
  }
  Rect RectBE() {
    Rect r;
    r.top = static_cast<short>(Word());
    r.left = static_cast<short>(Word());
    r.bottom = static_cast<short>(Word());
    r.right = static_cast<short>(Word());
    return r;
  }
  RGBColor Colour() {
    RGBColor c;
    c.red = Word();
    c.green = Word();
    c.blue = Word();
    return c;
  }
  // A skip beyond the data moves nothing and marks the reader as failed.
  void Skip(size_t n) {
    if (Need(n)) fPos += n;
  }
};

// The picture's frame onto the destination rectangle.
struct CMapping {
  Rect fFrame, fDst;
  // Mapped coordinates can leave the range of a short when a small frame is stretched; they stop
  // at its ends instead of wrapping round.
  static short Clamp(long long v) { return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
  // Scales the distance from the frame's left edge: with a frame of 0 to 100 and a destination of
  // 50 to 250, x = 25 gives 50 + 25 * 200 / 100 = 100. The frame must not be empty, which
  // DrawPicture checks before anything is mapped.
  short H(long x) const {
    const long fw = fFrame.right - fFrame.left;
    return Clamp(fDst.left + static_cast<long long>(x - fFrame.left) * (fDst.right - fDst.left) / fw);
  }
  short V(long y) const {
    const long fh = fFrame.bottom - fFrame.top;
    return Clamp(fDst.top + static_cast<long long>(y - fFrame.top) * (fDst.bottom - fDst.top) / fh);
  }
  // Edges are mapped one by one, not as a position and a size, so rectangles that touch in the
  // picture still touch after scaling.
  Rect Map(const Rect& r) const { return Rect{V(r.top), H(r.left), V(r.bottom), H(r.right)}; }
};

// The port's own procedures while a picture plays (null: QuickDraw's).
CQDProcs* gPlayingProcs = nullptr;
const CQDProcs* OwnProcs() { return gPlayingProcs; }
// Gives the port's procedure for a field, or null when there is no record, the field is null, or
// it holds the standard procedure. Null tells the caller to draw by itself, with the picture's
// clip and colours, which the standard procedures are not given.
template <typename F>
F Own(F CQDProcs::*field, F standard) {
  if (gPlayingProcs == nullptr) return nullptr;
  F f = gPlayingProcs->*field;
  return f != nullptr && f != standard ? f : nullptr;
}

// The compressed image behind the pixel map handed to newProc1.
constexpr SInt16 kCompressedPixMapVersion = 0x7C01;
// Lives on the stack of PlayQuickTimeImage for the length of one newProc1 call. Its pointers lead
// into the reader's bytes, so nothing taken from it may be used after that call.
struct CCompressedImage {
  const PixMap* fPixMap;
  const UInt8* fDescription;
  long fDescriptionSize;
  const UInt8* fData;
  long fDataSize;
  Handle fKeep;  // disposed of when the procedure returns
};
// Set during a newProc1 call; TLQD_GetCompressedPixMapImage finds the image through it.
CCompressedImage* gCompressedImage = nullptr;

// The bytes StdGetPic serves: the rest of the picture being played.
struct CStdSource {
  const std::vector<UInt8>* fBytes = nullptr;
  size_t fPos = 0;
};
CStdSource gStdSource;

// An 0x8200 opcode: the image goes to the installed player, into the rectangle its matrix (a
// scale and a translation) gives the source rectangle, mapped onto the destination.
bool PlayQuickTimeImage(CReader& in, const CMapping& map) {
  const UInt32 length = in.Long();
  // The whole image is asked for at once. The reads and pointers below then stay inside bytes that
  // are already there, and no later pull moves them. The fixed fields after the length take 68
  // bytes, the least that is accepted.
  if (!in.Need(length) || length < kQuickTimeImageHeader - 4) return false;
  const size_t end = in.fPos + length;
  in.Word();  // version
  SInt32 m[9];
  for (SInt32& v : m) v = static_cast<SInt32>(in.Long());
  const UInt32 matte = in.Long();
  in.RectBE();
  const short mode = static_cast<short>(in.Word());
  const Rect src = in.RectBE();
  in.Long();  // accuracy
  const UInt32 mask = in.Long();
  // Added as 64-bit values, so that two large sizes cannot wrap to a small sum.
  if (static_cast<UInt64>(matte) + mask > end - in.fPos) return false;
  in.Skip(matte + mask);
  if (end - in.fPos < 86) return false;
  const UInt8* description = in.fData + in.fPos;
  // A separate reader takes the size from the description's first four bytes and leaves the main
  // position at its start.
  CReader sizeField{description, 4};
  const UInt32 descriptionSize = sizeField.Long();
  if (descriptionSize < 86 || descriptionSize > end - in.fPos) return false;
  const UInt8* data = description + descriptionSize;
  const long dataSize = static_cast<long>(end - in.fPos - descriptionSize);
  // Scale and offset hold 16 fraction bits. With a scale of 0x20000 (2) and an offset of 0x50000
  // (5), 10 becomes 0x190000 >> 16 = 25.
  auto through = [](long long v, SInt32 scale, SInt32 offset) { return (v * scale + offset) >> 16; };
  const Rect image = {static_cast<short>(through(src.top, m[4], m[7])),
                      static_cast<short>(through(src.left, m[0], m[6])),
                      static_cast<short>(through(src.bottom, m[4], m[7])),
                      static_cast<short>(through(src.right, m[0], m[6]))};
  // The reader is moved past the image before anything is drawn, so the next opcode is found
  // whatever the player leaves unread.
  in.fPos = end;
  const Rect dst = map.Map(image);
  if (const CQDProcs* procs = OwnProcs(); procs && procs->newProc1) {
    PixMap pm{};
    pm.baseAddr = const_cast<Ptr>(reinterpret_cast<const char*>(data));
    pm.rowBytes = static_cast<SInt16>(0x8000);
    pm.bounds = src;
    // This version value, together with the address of pm, is how TLQD_GetCompressedPixMapImage
    // tells the pixel map from an ordinary one.
    pm.pmVersion = kCompressedPixMapVersion;
    CCompressedImage image{&pm, description, static_cast<long>(descriptionSize), data, dataSize, nullptr};
    // The previous value is put back afterwards, because the procedure may itself draw a picture
    // that holds an image.
    CCompressedImage* saved = gCompressedImage;
    gCompressedImage = &image;
    procs->newProc1(&pm, &src, m, mode, nullptr, nullptr, nullptr, 0);
    gCompressedImage = saved;
    if (image.fKeep) DisposeHandle(image.fKeep);
    return true;
  }
  if (!gQuickTimeImagePlayer) return true;
  return gQuickTimeImagePlayer(description, descriptionSize, data, dataSize, &src, &dst, mode) == noErr;
}

bool ValidDepth(long depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32;
}

// A bits opcode into the port. False for data that do not hold together.
bool PlayBits(CReader& in, UInt16 op, GrafPtr port, const CMapping& map, const tlqd::CClip& pictureClip,
              const RGBColor& fore, const RGBColor& back) {
  const bool direct = op == 0x9A || op == 0x9B;
  const bool masked = op == 0x91 || op == 0x99 || op == 0x9B;
  if (direct) in.Long();  // the base address field
  const UInt16 rowWord = in.Word();
  // The top bit of the row word tells a pixel map from a plain bitmap, and the low 14 bits are the
  // row's length. A plain bitmap has none of the fields read next and keeps the one-bit defaults.
  const bool isPixMap = (rowWord & 0x8000) != 0;
  const long rowBytes = rowWord & 0x3FFF;
  const Rect bounds = in.RectBE();
  short depth = 1, packType = 0, cmpCount = 1, cmpSize = 1;
  if (isPixMap) {
    in.Word();  // pmVersion
    packType = static_cast<short>(in.Word());
    in.Skip(4 + 4 + 4 + 2);  // packSize, hRes, vRes, pixelType
    depth = static_cast<short>(in.Word());
    cmpCount = static_cast<short>(in.Word());
    cmpSize = static_cast<short>(in.Word());
    in.Skip(4 + 4 + 4);  // planeBytes, pmTable, pmReserved
  }
  // The direct opcodes go with 16 and 32 bits in a pixel map, the others with depths up to 8. A
  // mismatch ends the picture here, before any table or row is read under the wrong layout.
  if (!in.fOK || (direct && !isPixMap) || !ValidDepth(depth) || (depth > 8) != direct || Empty(bounds)) return false;
  std::vector<ColorSpec> table;
  if (!direct) {
    if (isPixMap) {
      in.Long();  // seed
      const UInt16 flags = in.Word();
      // The field holds the number of entries less one: 255 stands for 256, and 0xFFFF gives 0,
      // which is refused.
      const long count = static_cast<long>(static_cast<SInt16>(in.Word())) + 1;
      if (!in.fOK || count < 1 || count > 256) return false;
      table.assign(static_cast<size_t>(count), ColorSpec{0, {0, 0, 0}});
      for (long i = 0; i < count; ++i) {
        const UInt16 value = in.Word();
        const RGBColor c = in.Colour();
        // With the flag set, or with a value outside the table, an entry's place is its position;
        // otherwise its value is the index. Either way the index stays below count. Entries that
        // no value names remain black.
        const long at = (flags & 0x8000) || value >= count ? i : value;
        table[static_cast<size_t>(at)] = ColorSpec{static_cast<SInt16>(at), c};
      }
    } else {
      // A plain bitmap has no table: 0 is white and 1 is black.
      table = {ColorSpec{0, {0xFFFF, 0xFFFF, 0xFFFF}}, ColorSpec{1, {0, 0, 0}}};
    }
  }
  const Rect srcRect = in.RectBE(), dstRect = in.RectBE();
  const short mode = static_cast<short>(in.Word());
  Rect maskBox = {-32768, -32768, 32767, 32767};
  if (masked) {
    const UInt16 rgnSize = in.Word();
    // A region is at least its size word and bounds, 10 bytes. The mask counts as its bounding
    // box, and the rest of its data is passed over.
    if (rgnSize < 10) return false;
    maskBox = in.RectBE();
    in.Skip(rgnSize - 10u);
  }
  const long width = static_cast<long>(bounds.right) - bounds.left, height = static_cast<long>(bounds.bottom) - bounds.top;
  // Checked before the buffer is allocated: a row must hold all its pixels (13 one-bit pixels fit
  // in 2 bytes), and the image may take at most 0x4000000 bytes.
  if (!in.fOK || rowBytes * 8 < width * depth || static_cast<long long>(rowBytes) * height > 0x4000000) return false;

  std::vector<UInt8> pixels(static_cast<size_t>(rowBytes * height));
  std::vector<UInt8> planes;
  for (long y = 0; y < height; ++y) {
    UInt8* row = pixels.data() + y * rowBytes;
    if (depth == 32 && packType == 2 && rowBytes >= 8) {  // unpacked red, green, blue bytes a pixel
      const size_t n = static_cast<size_t>(3 * width);
      if (rowBytes < width * 4 || !in.Need(n)) return false;
      for (long x = 0; x < width; ++x) {
        row[4 * x] = 0xFF;
        std::memcpy(row + 4 * x + 1, in.fData + in.fPos + 3 * x, 3);
      }
      in.fPos += n;
      continue;
    }
    // Rows shorter than 8 bytes are stored as they are, whatever the pack type says; RecordBits
    // writes them by the same rule.
    if (rowBytes < 8 || packType == 1) {
      if (!in.Need(static_cast<size_t>(rowBytes))) return false;
      std::memcpy(row, in.fData + in.fPos, static_cast<size_t>(rowBytes));
      in.fPos += static_cast<size_t>(rowBytes);
      continue;
    }
    // From here on rows are packed. Accepted are pack type 0 at any depth but 16, and pack type 4
    // at 32 bits.
    if ((depth == 16 || packType != 0) && !(depth == 32 && packType == 4)) return false;
    // Each packed row starts with its length, a word when rowBytes is over 250 and a byte
    // otherwise.
    const size_t n = rowBytes > 250 ? in.Word() : in.Byte();
    if (!in.Need(n)) return false;
    const UInt8* data = in.fData + in.fPos;
    in.fPos += n;
    if (depth != 32) {
      if (!UnpackBits(data, static_cast<long>(n), row, rowBytes)) return false;
      continue;
    }
    // A 32-bit row unpacks to one plane per component, while the pixels built here take 4 bytes
    // each.
    if ((cmpCount != 3 && cmpCount != 4) || rowBytes < width * 4) return false;
    planes.resize(static_cast<size_t>(cmpCount * width));
    if (!UnpackBits(data, static_cast<long>(n), planes.data(), cmpCount * width)) return false;
    // With four components the first plane fills the leading byte of each pixel; with three that
    // byte is 0xFF. For 3 components and width 2, the green of pixel 1 is planes[1 * 2 + 1].
    const long first = cmpCount - 3;
    for (long x = 0; x < width; ++x) {
      row[4 * x] = first ? planes[static_cast<size_t>(x)] : 0xFF;
      for (long c = 0; c < 3; ++c) row[4 * x + 1 + c] = planes[static_cast<size_t>((first + c) * width + x)];
    }
  }
  // Packed rows can end at an odd offset, and the next opcode starts at an even one.
  if (in.fPos % 2) in.Skip(1);
  if (!in.fOK) return false;

  tlqd::CPixels src;
  // The pixels and the table belong to this call, so src and the pixel map below hold only until
  // it returns.
  src.fBase = pixels.data();
  src.fRowBytes = rowBytes;
  src.fBounds = bounds;
  src.fDepth = depth;
  src.fTable = table.empty() ? nullptr : table.data();
  src.fTableCount = static_cast<long>(table.size());
  const Rect mappedDst = map.Map(dstRect);
  if (QDBitsProcPtr bits = Own(&CQDProcs::bitsProc, &StdBits)) {
    PixMap pm{};
    pm.baseAddr = reinterpret_cast<Ptr>(pixels.data());
    // The top bit marks a pixel map again for the procedure; a plain bitmap goes without it.
    pm.rowBytes = static_cast<SInt16>(rowBytes | (isPixMap ? 0x8000 : 0));
    pm.bounds = bounds;
    pm.pixelType = static_cast<SInt16>(direct ? static_cast<int>(RGBDirect) : 0);
    pm.pixelSize = depth;
    pm.cmpCount = cmpCount;
    pm.cmpSize = cmpSize;
    pm.hRes = pm.vRes = 72 << 16;
    CTabHandle ctab = nullptr;
    if (isPixMap && !direct) {
      // An 8-byte head and 8 bytes per entry. The handle exists for this one call and is disposed
      // of below.
      ctab = reinterpret_cast<CTabHandle>(NewHandleClear(static_cast<Size>(8 + 8 * table.size())));
      if (!ctab) return false;
      (**ctab).ctSize = static_cast<SInt16>(table.size() - 1);
      for (size_t i = 0; i < table.size(); ++i) (**ctab).ctTable[i] = table[i];
      pm.pmTable = ctab;
    }
    RgnHandle maskRgn = nullptr;
    if (masked && (maskRgn = NewRgn()) != nullptr) tlqd::SetRegionRect(maskRgn, map.Map(maskBox));
    bits(reinterpret_cast<const BitMap*>(&pm), &srcRect, &mappedDst, mode, maskRgn);
    if (maskRgn) DisposeRgn(maskRgn);
    if (ctab) DisposeHandle(reinterpret_cast<Handle>(ctab));
    return true;
  }
  // When the port has a picture open, the bits are recorded there too, at their mapped place.
  if (tlqd::Recording(port)) tlqd::RecordBits(port, src, srcRect, mappedDst, mode, nullptr);
  // The port's clip, the picture's current clip and the mask's box are gathered into one clip for
  // the copy.
  tlqd::CClip clip = tlqd::PortClip(port);
  clip.Add(pictureClip.fRect);
  if (masked) clip.Add(map.Map(maskBox));
  const tlqd::CPixels dst = tlqd::PortPixels(port);
  return tlqd::CopyPixels(src, dst, srcRect, mappedDst, mode, clip, fore, back) == noErr;
}

// What the shape opcodes other than rectangles remember between them.
struct CShapeState {
  // Rectangles are kept as already mapped, one for each kind of shape, so the "same" opcodes use
  // them again without another mapping.
  Rect fRRect{0, 0, 0, 0}, fOval{0, 0, 0, 0}, fArc{0, 0, 0, 0};
  Point fOvalSize{0, 0};
  short fStart = 0, fAngle = 0;
};

// Fixed data lengths of the state opcodes the player passes over (-1: not one of them).
long StateOpcodeLength(UInt16 op) {
  // Zero is a real answer, an opcode without data, which is why unknown ones get -1.
  switch (op) {
    case 0x04: return 1;                                                        // TxFace
    case 0x03: case 0x05: case 0x0D: case 0x15: case 0x16: return 2;            // TxFont, TxMode, TxSize, ...
    case 0x06: case 0x0C: case 0x0E: case 0x0F: return 4;                       // SpExtra, Origin, FgColor, BkColor
    case 0x1D: case 0x1F: return 6;                                             // HiliteColor, OpColor
    case 0x02: case 0x0A: case 0x10: return 8;                                  // BkPat, FillPat, TxRatio
    case 0x1C: return 0;                                                        // HiliteMode
    default: return -1;
  }
}

// A handle of a polygon or region opcode's bytes, its words in this machine's order (null when
// memory runs out). The size word counts itself.
Handle WordsHandle(CReader& in, UInt16 size) {
  // The size word has already been read, so size - 2 bytes must follow. Data that run short also
  // give null, and the caller then ends the picture.
  if (size < 10 || !in.Need(size - 2u)) return nullptr;
  Handle h = NewHandle(size);
  if (!h) return nullptr;
  SInt16* w = reinterpret_cast<SInt16*>(*h);
  w[0] = static_cast<SInt16>(size);
  // Word 0 is the size itself. A size of 12 therefore reads five more words, and an odd last byte
  // is skipped below.
  for (size_t i = 1; i < size / 2u; ++i) w[i] = static_cast<SInt16>(in.Word());
  if (size % 2) in.Skip(1);
  return h;
}

// A Point holds its vertical part first.
Point MapPoint(const CMapping& map, Point p) { return Point{map.V(p.v), map.H(p.h)}; }

// Lines, texts, rounded rectangles, ovals, arcs, polygons, regions and state opcodes: handed to
// the port's own procedures; QuickDraw's own draw none of them here. False for unknown opcodes.
bool PlayOtherOpcode(CReader& in, UInt16 op, GrafPtr port, const CMapping& map, CShapeState& st) {
  const long fixed = StateOpcodeLength(op);
  if (fixed >= 0) {
    in.Skip(static_cast<size_t>(fixed));
    return in.fOK;
  }
  // The low three bits name the verb: 0x42 gives 2, which is erase.
  const GrafVerb verb = static_cast<GrafVerb>(op & 7);
  if (op == 0x0B) {  // OvSize
    st.fOvalSize.v = static_cast<short>(in.Word());
    st.fOvalSize.h = static_cast<short>(in.Word());
    return in.fOK;
  }
  if (op >= 0x20 && op <= 0x23) {  // Line, LineFrom, ShortLine, ShortLineFrom
    // The pen's place in the port carries over from one line to the next, so the "From" opcodes
    // start where the last line ended. DrawPicture puts the caller's pen back at the end.
    Point& pen = port->fPen.pnLoc;
    if (op == 0x20 || op == 0x22) {
      pen.v = static_cast<short>(in.Word());
      pen.h = static_cast<short>(in.Word());
    }
    Point to = pen;
    if (op <= 0x21) {
      to.v = static_cast<short>(in.Word());
      to.h = static_cast<short>(in.Word());
    } else {
      // Short lines give signed byte offsets, horizontal first, unlike the full points. From v 10,
      // h 20 the bytes 05 FE lead to v 8, h 25.
      to.h = static_cast<short>(pen.h + static_cast<SInt8>(in.Byte()));
      to.v = static_cast<short>(pen.v + static_cast<SInt8>(in.Byte()));
    }
    if (!in.fOK) return false;
    if (QDLineProcPtr own = Own(&CQDProcs::lineProc, &StdLine)) own(MapPoint(map, to));
    // Moved after the call, so the procedure still finds the line's start in the pen.
    pen = to;
    return true;
  }
  if (op >= 0x28 && op <= 0x2B) {  // LongText, DHText, DVText, DHDVText
    // The position is passed over: 4 bytes for LongText, 2 for DHDVText and 1 for DHText and
    // DVText.
    in.Skip(op == 0x28 ? 4 : op == 0x2B ? 2 : 1);
    const UInt8 count = in.Byte();
    if (!in.Need(count)) return false;
    const UInt8* text = in.fData + in.fPos;
    in.fPos += count;
    if (QDTextProcPtr own = Own(&CQDProcs::textProc, &StdText)) own(count, text, Point{1, 1}, Point{1, 1});
    return true;
  }
  const UInt16 family = op & 0xFFF8;
  // Bit 3 marks the "same" form: 0x50 to 0x54 bring an oval's rectangle, 0x58 to 0x5C use the last
  // one.
  const bool same = (op & 8) != 0;
  if ((family == 0x40 || family == 0x48 || family == 0x50 || family == 0x58 || family == 0x60 || family == 0x68) &&
      verb <= kQDGrafVerbFill) {
    const UInt16 kind = op & 0xF0;
    Rect& r = kind == 0x40 ? st.fRRect : kind == 0x50 ? st.fOval : st.fArc;
    if (!same) r = map.Map(in.RectBE());
    // The angles are read for the "same" arcs too; only the rectangle is left out there.
    if (kind == 0x60) {
      st.fStart = static_cast<short>(in.Word());
      st.fAngle = static_cast<short>(in.Word());
    }
    if (!in.fOK) return false;
    if (kind == 0x40) {
      if (QDRRectProcPtr own = Own(&CQDProcs::rRectProc, &StdRRect)) own(verb, &r, st.fOvalSize.h, st.fOvalSize.v);
    } else if (kind == 0x50) {
      if (QDOvalProcPtr own = Own(&CQDProcs::ovalProc, &StdOval)) own(verb, &r);
    } else if (QDArcProcPtr own = Own(&CQDProcs::arcProc, &StdArc)) {
      own(verb, &r, st.fStart, st.fAngle);
    }
    return true;
  }
  if ((family == 0x70 || family == 0x80) && verb <= kQDGrafVerbFill) {  // polygons and regions
    // The size word is read before WordsHandle starts on the rest.
    Handle h = WordsHandle(in, in.Word());
    if (!h) return false;
    if (family == 0x70) {
      if (QDPolyProcPtr own = Own(&CQDProcs::polyProc, &StdPoly)) own(verb, reinterpret_cast<PolyHandle>(h));
    } else if (QDRgnProcPtr own = Own(&CQDProcs::rgnProc, &StdRgn)) {
      own(verb, reinterpret_cast<RgnHandle>(h));
    }
    // The handle goes once the procedure returns, so the procedure must not keep it.
    DisposeHandle(h);
    return true;
  }
  // No polygon or region is remembered, so these are passed over; they carry no data.
  if ((family == 0x78 || family == 0x88) && verb <= kQDGrafVerbFill) return true;  // the same polygon or region
  // Reserved opcodes, passed over by the lengths the format gives them.
  if ((op >= 0x24 && op <= 0x27) || (op >= 0x2C && op <= 0x2F) || (op >= 0x92 && op <= 0x97) ||
      (op >= 0x9C && op <= 0x9F) || (op >= 0xA2 && op <= 0xAF)) {
    in.Skip(in.Word());
    return in.fOK;
  }
  // These opcodes have no data at all.
  if ((op >= 0xB0 && op <= 0xCF) || (op >= 0x8000 && op <= 0x80FF)) return true;
  if ((op >= 0xD0 && op <= 0xFE) || op >= 0x8100) {
    in.Skip(in.Long());
    return in.fOK;
  }
  if (op >= 0x0100 && op <= 0x7FFF) {
    // The high byte counts the words of data: 0x0B00 is followed by 22 bytes.
    in.Skip(2u * (op >> 8));
    return in.fOK;
  }
  // Without a known length the next opcode cannot be found, so the picture ends here.
  return false;
}

}  // namespace

// ---- hooks of the drawing code ----

namespace tlqd {

// Only the port that was current when the picture was opened records; drawing in other ports
// leaves the picture alone.
bool Recording(GrafPtr port) { return Recorder().fOpen && port && Recorder().fPort == port; }

void RecordShape(GrafPtr port, int shape, const Rect& r) {
  CRecorder& rec = Recorder();
  // Colours and pen are written first, so that they are in force when the player meets the shape.
  // Erase and invert do not use the pen, so its changes wait for the next shape that does.
  rec.Colours(port);
  if (shape == kShapeFrame || shape == kShapePaint) rec.Pen(port);
  rec.Word(static_cast<UInt16>(shape));
  rec.RectBE(r);
}

void RecordBits(GrafPtr port, const CPixels& src, const Rect& srcRectIn, const Rect& dstRectIn, short mode,
                RgnHandle maskRgn) {
  CRecorder& rec = Recorder();
  if (!src.fBase || Empty(srcRectIn) || Empty(dstRectIn)) return;
  // The part of the source rectangle that has pixels, and the part of the destination it covers.
  const Rect s = Intersect(srcRectIn, src.fBounds);
  if (Empty(s)) return;
  const long sw = srcRectIn.right - srcRectIn.left, sh = srcRectIn.bottom - srcRectIn.top;
  const long dw = dstRectIn.right - dstRectIn.left, dh = dstRectIn.bottom - dstRectIn.top;
  // The destination shrinks in the same proportion as the source. If 0 to 100 goes onto 0 to 200
  // but pixels exist only up to 50, the recorded destination ends at 100.
  const Rect d = {static_cast<short>(dstRectIn.top + (s.top - srcRectIn.top) * dh / sh),
                  static_cast<short>(dstRectIn.left + (s.left - srcRectIn.left) * dw / sw),
                  static_cast<short>(dstRectIn.top + (s.bottom - srcRectIn.top) * dh / sh),
                  static_cast<short>(dstRectIn.left + (s.right - srcRectIn.left) * dw / sw)};
  const long width = s.right - s.left, height = s.bottom - s.top;
  const short depth = src.fDepth;
  // Rows are rounded up to whole 16-bit words: 13 one-bit pixels take 2 bytes, three 8-bit pixels
  // take 4.
  const long rowBytes = depth == 32 ? width * 4 : (width * depth + 15) / 16 * 2;
  if (rowBytes > 0x3FFF) {  // more than the row field of a picture holds
    // A 32-bit row of 4096 pixels is already too long. The error makes ClosePicture fail for the
    // whole picture, since one without this drawing would be incomplete.
    rec.fError = paramErr;
    return;
  }
  rec.Colours(port);
  const bool direct = depth > 8;
  // Pack type 1 is unpacked, 4 is packed by component planes, and 0 goes with the indexed depths.
  // PlayBits chooses how to read the rows from this value and the row length.
  const short packType = depth == 16 || (depth == 32 && rowBytes < 8) ? 1 : depth == 32 ? 4 : 0;
  UInt16 op = direct ? 0x9A : rowBytes < 8 ? 0x90 : 0x98;
  // Each form with a mask region is numbered one above the form without.
  if (maskRgn) op = static_cast<UInt16>(op + 1);
  rec.Word(op);
  if (direct) rec.Long(0xFF);
  rec.Word(static_cast<UInt16>(0x8000 | rowBytes));
  rec.RectBE(s);
  rec.Word(0);  // pmVersion
  rec.Word(static_cast<UInt16>(packType));
  rec.Long(0);  // packSize
  rec.Long(72u << 16);
  rec.Long(72u << 16);
  rec.Word(static_cast<UInt16>(direct ? static_cast<int>(RGBDirect) : 0));
  rec.Word(static_cast<UInt16>(depth));
  rec.Word(direct ? 3 : 1);
  rec.Word(static_cast<UInt16>(depth == 16 ? 5 : depth == 32 ? 8 : depth));
  rec.Long(0);  // planeBytes
  rec.Long(0);  // pmTable
  rec.Long(0);  // pmReserved
  if (!direct) {
    // A table is cut at 256 entries, the most that PlayBits accepts.
    const long count = src.fTableCount < 256 ? src.fTableCount : 256;
    rec.Long(0);  // seed
    rec.Word(0);  // flags
    rec.Word(static_cast<UInt16>(count - 1));
    for (long i = 0; i < count; ++i) {
      rec.Word(static_cast<UInt16>(i));
      rec.Colour(src.fTable[i].rgb);
    }
  }
  rec.RectBE(s);
  rec.RectBE(d);
  rec.Word(static_cast<UInt16>(mode));
  if (maskRgn) {
    Handle h = reinterpret_cast<Handle>(maskRgn);
    const long words = TLMem_IsHandle(h) && *h ? GetHandleSize(h) / 2 : 0;
    // Five words are the size and bounds, a plain rectangle. A longer region is copied word by
    // word, because the picture is big-endian whatever the machine's own order.
    if (words <= 5) {
      rec.Word(10);
      rec.RectBE(RegionBounds(maskRgn));
    } else {
      const SInt16* w = reinterpret_cast<const SInt16*>(*h);
      rec.Word(static_cast<UInt16>(words * 2));
      for (long i = 1; i < words; ++i) rec.Word(static_cast<UInt16>(w[i]));
    }
  }
  std::vector<UInt8> row(static_cast<size_t>(rowBytes)), packed, planes;
  CPixels line = src;
  line.fBase = row.data();
  line.fRowBytes = rowBytes;
  for (long y = 0; y < height; ++y) {
    // Cleared for each row, so padding bits after the last pixel are written as zero.
    std::fill(row.begin(), row.end(), 0);
    for (long x = 0; x < width; ++x)
      SetPixel(line, x, 0, PixelAt(src, s.left - src.fBounds.left + x, s.top - src.fBounds.top + y));
    if (packType == 1 || rowBytes < 8) {
      rec.Bytes(row);
      continue;
    }
    const std::vector<UInt8>* data = &row;
    if (depth == 32) {
      // All the reds of the row, then the greens, then the blues. The first byte of each pixel is
      // left out, and the player fills it with 0xFF.
      planes.resize(static_cast<size_t>(3 * width));
      for (long x = 0; x < width; ++x)
        for (long c = 0; c < 3; ++c) planes[static_cast<size_t>(c * width + x)] = row[static_cast<size_t>(4 * x + 1 + c)];
      data = &planes;
    }
    packed.clear();
    PackBits(data->data(), static_cast<long>(data->size()), packed);
    if (rowBytes > 250) rec.Word(static_cast<UInt16>(packed.size()));
    else rec.Byte(static_cast<UInt8>(packed.size()));
    rec.Bytes(packed);
  }
  // The rows may have ended at an odd offset.
  rec.Align();
}

}  // namespace tlqd

// ---- the calls ----

void TLQD_SetQuickTimeImagePlayer(TLQDQuickTimeImagePlayer player) { gQuickTimeImagePlayer = player; }

Boolean TLQD_RecordQuickTimeImage(PixMapHandle dst, const void* description, long descriptionSize, const void* data,
                                  long dataSize, const Rect* srcRect, const Rect* dstRect, short mode) {
  GrafPtr port = tlqd::CurrentPort();
  // Records only into the current port's own open picture, and only when dst is that port's pixel
  // map. False means that nothing was written.
  if (!tlqd::Recording(port) || !dst || port->portPixMap != dst || !description || descriptionSize < 0 ||
      (!data && dataSize != 0) || dataSize < 0 || !srcRect || !dstRect)
    return false;
  CRecorder& rec = Recorder();
  const long srcW = srcRect->right - srcRect->left, srcH = srcRect->bottom - srcRect->top;
  // Width and height divide the scale below.
  if (srcW <= 0 || srcH <= 0) return false;
  // The matrix takes the source rectangle onto the destination one.
  const long long sx = (static_cast<long long>(dstRect->right - dstRect->left) << 16) / srcW;
  const long long sy = (static_cast<long long>(dstRect->bottom - dstRect->top) << 16) / srcH;
  // The translation makes up for a source that does not start at 0. With source left 10,
  // destination left 50 and scale 2 it is 50 - 20 = 30, so 10 maps to 20 + 30 = 50.
  const long long tx = (static_cast<long long>(dstRect->left) << 16) - srcRect->left * sx;
  const long long ty = (static_cast<long long>(dstRect->top) << 16) - srcRect->top * sy;
  rec.Align();
  rec.Word(kOpQuickTimeImage);
  // The length does not count itself: a description of 86 bytes and 1000 bytes of data give 68 +
  // 86 + 1000 = 1154.
  rec.Long(static_cast<UInt32>(kQuickTimeImageHeader - 4 + descriptionSize + dataSize));
  rec.Word(0);  // version
  // Scales sit at places 0 and 4 and translations at 6 and 7, where PlayQuickTimeImage reads them.
  // The last entry is 1 with 30 fraction bits.
  const UInt32 matrix[9] = {static_cast<UInt32>(sx), 0, 0, 0, static_cast<UInt32>(sy), 0,
                            static_cast<UInt32>(tx), static_cast<UInt32>(ty), 0x40000000};
  for (UInt32 v : matrix) rec.Long(v);
  rec.Long(0);  // matte size
  rec.RectBE(Rect{0, 0, 0, 0});
  rec.Word(static_cast<UInt16>(mode));
  rec.RectBE(*srcRect);
  rec.Long(0);  // accuracy
  rec.Long(0);  // mask size
  rec.Bytes(static_cast<const UInt8*>(description), static_cast<size_t>(descriptionSize));
  rec.Bytes(static_cast<const UInt8*>(data), static_cast<size_t>(dataSize));
  rec.Align();
  return true;
}

PicHandle OpenCPicture(const OpenCPicParams* newHeader) {
  CRecorder& rec = Recorder();
  GrafPtr port = tlqd::CurrentPort();
  // Pictures do not nest: a second open before ClosePicture is refused and leaves the first one
  // recording.
  if (!newHeader || !port || rec.fOpen) {
    tlqd::SetQDError(paramErr);
    return nullptr;
  }
  // The handle holds only the size and frame while recording; the drawing gathers in the recorder
  // until ClosePicture copies it over.
  Handle h = NewHandleClear(10);
  if (!h) {
    tlqd::SetQDError(memFullErr);
    return nullptr;
  }
  const Rect& frame = newHeader->srcRect;
  UInt8* p = reinterpret_cast<UInt8*>(*h);
  const UInt16 words[5] = {10, static_cast<UInt16>(frame.top), static_cast<UInt16>(frame.left),
                           static_cast<UInt16>(frame.bottom), static_cast<UInt16>(frame.right)};
  for (int i = 0; i < 5; ++i) {
    p[2 * i] = static_cast<UInt8>(words[i] >> 8);
    p[2 * i + 1] = static_cast<UInt8>(words[i]);
  }
  // Starts from a fresh record, so that an error or colours left by the last picture do not carry
  // over.
  rec = CRecorder{};
  rec.fOpen = true;
  rec.fPort = port;
  rec.fPicture = reinterpret_cast<PicHandle>(h);
  rec.Word(0);  // the size, filled in at the end
  rec.RectBE(frame);
  rec.Word(kOpVersion);
  rec.Word(0x02FF);
  rec.Word(kOpHeader);
  rec.Word(static_cast<UInt16>(-2));
  rec.Word(0);
  rec.Long(static_cast<UInt32>(newHeader->hRes));
  rec.Long(static_cast<UInt32>(newHeader->vRes));
  rec.RectBE(frame);
  rec.Long(0);
  rec.Word(kOpDefHilite);
  rec.Word(kOpClip);
  // The size of a rectangular region: its size word and four coordinates.
  rec.Word(10);
  rec.RectBE(frame);
  if (rec.fError != noErr) {
    const OSErr err = rec.fError;
    StopRecording();
    DisposeHandle(h);
    tlqd::SetQDError(err);
    return nullptr;
  }
  tlqd::SetQDError(noErr);
  return rec.fPicture;
}

void ClosePicture(void) {
  CRecorder& rec = Recorder();
  if (!rec.fOpen) return;
  rec.Word(kOpEnd);
  OSErr err = rec.fError;
  Handle h = reinterpret_cast<Handle>(rec.fPicture);
  if (err == noErr) {
    const size_t size = rec.fBytes.size();
    // Only the low 16 bits fit: a picture of 70000 bytes stores 4464. DrawPicture goes by the size
    // of the handle and does not use this word.
    rec.fBytes[0] = static_cast<UInt8>(size >> 8);
    rec.fBytes[1] = static_cast<UInt8>(size);
    SetHandleSize(h, static_cast<Size>(size));
    err = MemError();
    // The block is reached through the handle after the resize, which may have moved it. After an
    // error the handle still exists and is still the caller's to dispose of.
    if (err == noErr) std::memcpy(*h, rec.fBytes.data(), size);
  }
  StopRecording();
  tlqd::SetQDError(err);
}

void KillPicture(PicHandle myPicture) {
  if (!myPicture) return;
  // Recording into the picture stops first; otherwise ClosePicture would write to a disposed
  // handle.
  if (Recorder().fOpen && Recorder().fPicture == myPicture) StopRecording();
  DisposeHandle(reinterpret_cast<Handle>(myPicture));
}

void DrawPicture(PicHandle myPicture, const Rect* dstRect) {
  Handle h = reinterpret_cast<Handle>(myPicture);
  if (!h || !dstRect || !TLMem_IsHandle(h) || !*h || GetHandleSize(h) < 10) {
    tlqd::SetQDError(paramErr);
    return;
  }
  // A copy: drawing may record into a picture and move handles.
  const UInt8* start = reinterpret_cast<const UInt8*>(*h);
  const std::vector<UInt8> bytes(start, start + GetHandleSize(h));
  GrafPtr port = tlqd::CurrentPort();
  // With the port's own getPicProc, what follows the size and frame comes through it; StdGetPic
  // serves the handle's bytes after them.
  CQDProcs* const savedProcs = gPlayingProcs;
  const CStdSource savedSource = gStdSource;
  gPlayingProcs = port ? port->grafProcs : nullptr;
  // The size word and frame are 10 bytes, and the port's procedure is asked for what comes after
  // them.
  gStdSource = CStdSource{&bytes, 10};
  // The reader's buffer starts with those same 10 bytes, so offsets count from the picture's start
  // and even places stay even.
  std::vector<UInt8> pulled(bytes.begin(), bytes.begin() + 10);
  CReader in{bytes.data(), bytes.size()};
  if (QDGetPicProcPtr pull = Own(&CQDProcs::getPicProc, &StdGetPic)) {
    in = CReader{pulled.data(), pulled.size()};
    in.fPull = pull;
    in.fPulled = &pulled;
  }
  in.Word();
  const CMapping map{in.RectBE(), *dstRect};
  // Puts back the procedures and the byte source at each return below, so a picture drawn from
  // within another one's procedure leaves the outer one going.
  struct SRestore {
    CQDProcs* fProcs;
    CStdSource fSource;
    ~SRestore() {
      gPlayingProcs = fProcs;
      gStdSource = fSource;
    }
  } restore{savedProcs, savedSource};
  // An empty frame would make the mapping divide by zero. It counts as nothing to draw, not as an
  // error.
  if (Empty(map.fFrame) || Empty(*dstRect) || !port) {
    tlqd::SetQDError(noErr);
    return;
  }
  if (in.Word() != kOpVersion || in.Word() != 0x02FF) {
    tlqd::SetQDError(paramErr);
    return;
  }
  const RGBColor savedFore = port->rgbFgColor, savedBack = port->rgbBkColor;
  const PenState savedPen = port->fPen;
  // Plays from the defaults that the recorder assumes, whatever the port had. The saved values
  // come back after the loop.
  port->rgbFgColor = {0, 0, 0};
  port->rgbBkColor = {0xFFFF, 0xFFFF, 0xFFFF};
  PenNormal();
  tlqd::CClip clip;
  const long frameW = map.fFrame.right - map.fFrame.left, frameH = map.fFrame.bottom - map.fFrame.top;
  const long dstW = dstRect->right - dstRect->left, dstH = dstRect->bottom - dstRect->top;
  bool ok = true, done = false;
  Rect lastRect{0, 0, 0, 0};
  CShapeState shapes;
  while (ok && !done) {
    // Skips the filler byte after data of odd length.
    if (in.fPos % 2) in.Skip(1);
    const UInt16 op = in.Word();
    if (!in.fOK) break;
    switch (op) {
      case kOpNop:
      case kOpDefHilite: break;
      case kOpEnd: done = true; break;
      case kOpHeader: in.Skip(24); break;
      case kOpShortComment: in.Skip(2); break;
      case kOpLongComment: {
        in.Word();
        // The comment's kind was read above; this is its length, followed by that many bytes.
        in.Skip(in.Word());
        break;
      }
      case kOpClip: {
        const UInt16 size = in.Word();
        if (size < 10) {
          ok = false;
          break;
        }
        const Rect box = in.RectBE();
        in.Skip(size - 10u);
        // Each clip opcode replaces the one before. The region counts as its bounding box.
        clip = tlqd::CClip{};
        clip.Add(map.Map(box));
        break;
      }
      case kOpFore: port->rgbFgColor = in.Colour(); break;
      case kOpBack: port->rgbBkColor = in.Colour(); break;
      case kOpPnSize: {
        const short v = static_cast<short>(in.Word()), hz = static_cast<short>(in.Word());
        // The pen is scaled with the picture, never below a pixel.
        long sv = v * dstH / frameH, sh = hz * dstW / frameW;
        // At half size a pen of 1 scales to 0 and is raised to 1, so thin frames stay visible. A
        // pen recorded as 0 stays 0.
        if (v > 0 && sv < 1) sv = 1;
        if (hz > 0 && sh < 1) sh = 1;
        port->fPen.pnSize = Point{static_cast<short>(sv), static_cast<short>(sh)};
        break;
      }
      case kOpPnMode: port->fPen.pnMode = static_cast<SInt16>(in.Word()); break;
      case kOpPnPat:
        if (in.Need(8)) {
          std::memcpy(port->fPen.pnPat, in.fData + in.fPos, 8);
          in.fPos += 8;
        }
        break;
      case tlqd::kShapeFrame:
      case tlqd::kShapePaint:
      case tlqd::kShapeErase:
      case tlqd::kShapeInvert:
      case 0x34:
      case 0x38:
      case 0x39:
      case 0x3A:
      case 0x3B:
      case 0x3C: {
        // From 0x38 on the opcodes bring no rectangle and draw the last one again, already mapped.
        if (op < 0x38) lastRect = map.Map(in.RectBE());
        // Leaves the switch, and the read of the next opcode then ends the loop.
        if (!in.fOK) break;
        const GrafVerb verb = static_cast<GrafVerb>(op & 7);
        if (QDRectProcPtr own = Own(&CQDProcs::rectProc, &StdRect)) {
          own(verb, &lastRect);
          break;
        }
        if (verb > kQDGrafVerbInvert) break;  // fills with a pattern are not drawn here
        // The opcode is rebuilt from the verb, so the "same" forms are recorded with their
        // rectangle in full.
        if (tlqd::Recording(port)) tlqd::RecordShape(port, 0x30 + verb, lastRect);
        tlqd::DrawShape(port, 0x30 + verb, lastRect, &clip);
        break;
      }
      case 0x90:
      case 0x91:
      case 0x98:
      case 0x99:
      case 0x9A:
      case 0x9B: ok = PlayBits(in, op, port, map, clip, port->rgbFgColor, port->rgbBkColor); break;
      case kOpQuickTimeImage: ok = PlayQuickTimeImage(in, map); break;
      default: ok = PlayOtherOpcode(in, op, port, map, shapes); break;
    }
  }
  port->rgbFgColor = savedFore;
  port->rgbBkColor = savedBack;
  port->fPen = savedPen;
  // Success needs data that held together and an end opcode that was reached. What was drawn
  // before an error stays on the port.
  tlqd::SetQDError(ok && in.fOK && done ? static_cast<OSErr>(noErr) : static_cast<OSErr>(paramErr));
}

// ---- drawing procedures ----

void StdGetPic(void* dataPtr, short byteCount) {
  if (!dataPtr || byteCount <= 0) return;
  UInt8* out = static_cast<UInt8*>(dataPtr);
  const size_t want = static_cast<size_t>(byteCount);
  const std::vector<UInt8>* bytes = gStdSource.fBytes;
  const size_t left = bytes && gStdSource.fPos < bytes->size() ? bytes->size() - gStdSource.fPos : 0;
  const size_t n = std::min(want, left);
  if (n) std::memcpy(out, bytes->data() + gStdSource.fPos, n);
  // Past the end: the end opcode at every even place, so that a player stops there.
  for (size_t i = n; i < want; ++i) out[i] = (gStdSource.fPos + i) % 2 ? 0xFF : 0x00;
  // Counts the filler too, so that even and odd places stay right over several calls. Reading 4
  // bytes from offset 20 of a 22-byte picture gives two bytes and then 00 FF.
  gStdSource.fPos += want;
}

void StdBits(const BitMap* srcBits, const Rect* srcRect, const Rect* dstRect, short mode, RgnHandle maskRgn) {
  GrafPtr port = tlqd::CurrentPort();
  if (port) CopyBits(srcBits, GetPortBitMapForCopyBits(port), srcRect, dstRect, mode, maskRgn);
}

void StdRect(GrafVerb verb, const Rect* r) {
  GrafPtr port = tlqd::CurrentPort();
  // Fill and later verbs draw nothing here, as in DrawPicture.
  if (!port || !r || verb < kQDGrafVerbFrame || verb > kQDGrafVerbInvert) return;
  if (tlqd::Recording(port)) tlqd::RecordShape(port, 0x30 + verb, *r);
  tlqd::DrawShape(port, 0x30 + verb, *r, nullptr);
}

// These empty procedures still matter by their addresses: Own compares a record's fields with them
// to tell whether the port has put in its own.
void StdLine(Point) {}
void StdText(short, const void*, Point, Point) {}
void StdRRect(GrafVerb, const Rect*, short, short) {}
void StdOval(GrafVerb, const Rect*) {}
void StdArc(GrafVerb, const Rect*, short, short) {}
void StdPoly(GrafVerb, PolyHandle) {}
void StdRgn(GrafVerb, RgnHandle) {}

// The record is reset first, so nothing left in memory stays in the fields that are not set here.
void SetStdCProcs(CQDProcs* procs) {
  if (!procs) return;
  *procs = CQDProcs{};
  procs->textProc = StdText;
  procs->lineProc = StdLine;
  procs->rectProc = StdRect;
  procs->rRectProc = StdRRect;
  procs->ovalProc = StdOval;
  procs->arcProc = StdArc;
  procs->polyProc = StdPoly;
  procs->rgnProc = StdRgn;
  procs->bitsProc = StdBits;
  procs->getPicProc = StdGetPic;
}

void SetPortGrafProcs(CGrafPtr port, CQDProcs* procs) {
  // The port keeps the pointer and not a copy, so the record must last as long as it is installed.
  // Null goes back to QuickDraw's own drawing.
  if (GrafPtr p = tlqd::Live(port)) p->grafProcs = procs;
}

CQDProcsPtr GetPortGrafProcs(CGrafPtr port) {
  GrafPtr p = tlqd::Live(port);
  return p ? p->grafProcs : nullptr;
}

Boolean TLQD_GetCompressedPixMapImage(PixMapPtr pix, const UInt8** description, long* descriptionSize,
                                      const UInt8** data, long* dataSize, Handle** keep) {
  CCompressedImage* image = gCompressedImage;
  // Answers only during the newProc1 call and only for the very pixel map passed to it; a copy at
  // another address is not recognised.
  if (!pix || !image || image->fPixMap != pix || pix->pmVersion != kCompressedPixMapVersion) return false;
  if (description) *description = image->fDescription;
  if (descriptionSize) *descriptionSize = image->fDescriptionSize;
  if (data) *data = image->fData;
  if (dataSize) *dataSize = image->fDataSize;
  // Gives the address of the field, so that the caller can leave a handle there, which is disposed
  // of after newProc1 returns.
  if (keep) *keep = &image->fKeep;
  return true;
}
