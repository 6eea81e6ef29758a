// The codecs on outside data (the fixtures, decoded by ffmpeg for comparison), on their own output
// (every depth, read back by ffmpeg for JPEG and PNG), and on damaged data; codec lookup and sizes.
#include <random>

#include "Components.h"
#include "ImagingTestSupport.h"

using namespace imtest;

namespace {

// Drives image data through the compression and decompression calls and judges the pixels or error
// codes that come out. Decompress feeds given bytes through a fresh description. Compress asks for
// the largest size, fills a buffer of that size and hands back the bytes along with the
// description the codec filled in, which then goes to DecompressImage with the data. AtDepth
// supplies the expected picture of a lossless round trip, made by QuickDraw and no codec.
// Destinations whose untouched pixels matter are filled with the marker first, so a pixel that was
// not drawn shows up.
const UInt32 kMarker = 0xFF123456;

class CodecTest : public CImagingTest {};

// One fixture and how far its pixels may stray from ffmpeg's. The limits are inclusive, so 0 and 0
// demand identical pixels.
struct CFixtureCase {
  const char* fFile;
  CodecType fType;
  // Serve the description, the destination and the size check on ffmpeg's output, so they must be
  // the fixture's real size.
  short fWidth, fHeight;
  int fMaxDifference;  // per component, against ffmpeg
  // Catches a small error spread over the picture: with limits of 3 and 0.6, being off by 3
  // everywhere passes the first and fails this one.
  double fMeanDifference;
};

// A compression type and depth, and how close its round trip is to the source: -1 exactly what
// QuickDraw makes of the source at that depth, else the mean difference allowed.
struct CDepthCase {
  CodecType fType;
  // Depths above 32 are greys: 40 is 32 + 8, an 8-bit grey.
  short fDepth;
  // The sign also picks the picture to compare with: AtDepth's when negative, the source itself
  // otherwise. TheLargestSizeHoldsNoise only compresses and leaves this unread.
  int fMaxDifference;
};

// Draws data as an image of the given type and size, unscaled and unmasked, and returns
// DecompressImage's error unchanged, so tests of damaged data can compare the code itself.
OSErr Decompress(const Bytes& data, CodecType type, short width, short height, const CWorld& into,
                 short mode = srcCopy) {
  CBytesHandle h(data);
  ImageDescriptionHandle desc = NewDescription(type, width, height);
  const OSErr err = DecompressImage(h.Data(), desc, into.PixMap(), nullptr, nullptr, mode, nullptr);
  // The description is a plain handle and is freed by hand, on failure too; the error is saved
  // before this.
  DisposeHandle(reinterpret_cast<Handle>(desc));
  return err;
}

// The source as QuickDraw shows it at a depth (grey depths through their grey ramp).
Bytes AtDepth(const CWorld& source, short depth) {
  // A grey depth is also the number of its grey table, so 40 fetches the ramp of 256 greys. Other
  // depths pass no table.
  CTabHandle grey = depth > 32 ? GetCTable(depth) : nullptr;
  // 40 becomes an 8-bit world with the grey table, 24 becomes a 32-bit world, and 16 or 4 stay as
  // they are.
  CWorld reduced(source.Width(), source.Height(), depth > 32 ? short(depth - 32) : depth == 24 ? 32 : depth, grey);
  if (grey != nullptr) DisposeHandle(reinterpret_cast<Handle>(grey));
  CWorld back(source.Width(), source.Height());
  // A Rect is top, left, bottom, right, so the height comes before the width.
  const Rect r = {0, 0, source.Height(), source.Width()};
  // The first copy loses what the depth cannot hold; the second brings the result back to a world
  // whose pixels can be compared with a decoded image.
  CopyBits(reinterpret_cast<const BitMap*>(*source.PixMap()), reinterpret_cast<const BitMap*>(*reduced.PixMap()), &r,
           &r, srcCopy, nullptr);
  CopyBits(reinterpret_cast<const BitMap*>(*reduced.PixMap()), reinterpret_cast<const BitMap*>(*back.PixMap()), &r, &r,
           srcCopy, nullptr);
  return back.ARGB();
}

// Compresses the whole world into a buffer of exactly GetMaxCompressionSize's bytes.
OSErr Compress(const CWorld& source, CodecType type, short depth, CodecQ quality, ImageDescriptionHandle desc,
               Bytes* data) {
  const Rect r = {0, 0, source.Height(), source.Width()};
  // Sizing comes first and gets the same rectangle, depth, quality and type as the compression,
  // since the answer holds only for those. If it fails, nothing has been allocated yet and data is
  // left alone.
  long max = 0;
  OSErr err = GetMaxCompressionSize(source.PixMap(), &r, depth, quality, type, nullptr, &max);
  if (err != noErr) return err;
  Ptr buffer = NewPtr(max);
  // The buffer size is passed as 0, which states no limit, so the codec is not told how big the
  // buffer is. Only a correct answer from GetMaxCompressionSize keeps the writing inside it.
  err =
      FCompressImage(source.PixMap(), &r, depth, quality, type, nullptr, nullptr, 0, 0, nullptr, nullptr, desc, buffer);
  // The buffer is usually larger than the result; dataSize in the description says how many bytes
  // count. On an error data keeps what it had.
  if (err == noErr) data->assign(buffer, buffer + (**desc).dataSize);
  DisposePtr(buffer);
  return err;
}

}  // namespace

// Compares this decoder with an independent one, so a mistake cannot cancel out as it might in a
// round trip. Most PNG fixtures must match exactly; the 16-bit grey one may be off by 1 from
// rounding to 8 bits, and the JPEGs get room for the rounding of different decoders.
TEST_F(CodecTest, FixturesDecodeToTheSamePixelsAsFFmpeg) {
  const CFixtureCase cases[] = {
      {"colour.jpg", kJPEGCodecType, 64, 48, 3, 0.6},      {"grey.jpg", kJPEGCodecType, 64, 48, 1, 0.1},
      {"progressive.jpg", kJPEGCodecType, 64, 48, 3, 0.6}, {"cmyk.jpg", kJPEGCodecType, 8, 8, 2, 1.0},
      {"colour.png", kPNGCodecType, 33, 21, 0, 0},         {"alpha.png", kPNGCodecType, 32, 24, 0, 0},
      {"palette.png", kPNGCodecType, 33, 21, 0, 0},        {"grey16.png", kPNGCodecType, 33, 21, 1, 0.5},
      {"interlaced.png", kPNGCodecType, 33, 21, 0, 0},
  };
  for (const CFixtureCase& c : cases) {
    SCOPED_TRACE(c.fFile);
    const Bytes expected = FFmpegARGB(ImagePath(c.fFile));
    // Four bytes per pixel, so 64 x 48 gives 12288. Stopping here keeps a failed ffmpeg run from
    // looking like a codec fault, and makes both sides equally long for the comparison.
    ASSERT_EQ(expected.size(), size_t(4 * c.fWidth * c.fHeight)) << "ffmpeg could not decode the fixture";
    CWorld into(c.fWidth, c.fHeight);
    // Without a known fill, pixels the decoder skipped could match by chance.
    into.Fill(kMarker);
    ASSERT_EQ(Decompress(ReadFile(ImagePath(c.fFile)), c.fType, c.fWidth, c.fHeight, into), noErr);
    const CDifference d = Difference(into.ARGB(), expected);
    EXPECT_LE(d.fMax, c.fMaxDifference);
    EXPECT_LE(d.fMean, c.fMeanDifference);
    // Checks the alpha values without ffmpeg: in row 3 they climb by 8 per column, from 0 at the
    // left to 248 at column 31.
    if (std::string(c.fFile) == "alpha.png") {
      for (long x = 0; x < c.fWidth; ++x) EXPECT_EQ(into.Pixel(x, 3) >> 24, UInt32(8 * x)) << x;
    }
  }
}

// Compresses one pattern at each depth listed, draws it back and compares. An indexed depth loses
// colours before the codec sees them, so the fair expectation is QuickDraw's own reduction, not
// the source.
TEST_F(CodecTest, EveryDepthComesBackAsQuickDrawShowsTheSourceAtThatDepth) {
  const CDepthCase cases[] = {
      {kRawCodecType, 32, -1}, {kRawCodecType, 24, -1},  {kRawCodecType, 16, -1}, {kRawCodecType, 8, -1},
      {kRawCodecType, 4, -1},  {kRawCodecType, 2, -1},   {kRawCodecType, 1, -1},  {kRawCodecType, 40, -1},
      {kRawCodecType, 36, -1}, {kRawCodecType, 34, -1},  {kRawCodecType, 33, -1}, {kPNGCodecType, 32, -1},
      {kPNGCodecType, 24, -1}, {kPNGCodecType, 40, -1},  {kPNGCodecType, 8, -1},  {kPNGCodecType, 4, -1},
      {kPNGCodecType, 1, -1},  {kJPEGCodecType, 24, 10},
  };
  CWorld source(37, 23);  // odd sizes: rows that end inside a byte and padding at every depth
  source.FillPattern();
  for (const CDepthCase& c : cases) {
    // The label takes the type's four bytes in memory order, so its letters may read backwards on
    // a little-endian machine.
    SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.fType), 4) + " " + std::to_string(c.fDepth));
    // Starts empty: the compression call gives the description its size and contents.
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    Bytes data;
    ASSERT_EQ(Compress(source, c.fType, c.fDepth, codecHighQuality, desc, &data), noErr);
    EXPECT_EQ((**desc).cType, c.fType);
    EXPECT_EQ((**desc).depth, c.fDepth);
    EXPECT_EQ((**desc).width, 37);
    EXPECT_EQ((**desc).height, 23);
    // 0 says that the colour table is held in the description itself; -1 that there is none, as
    // for direct colours and for greys, whose ramp follows from the depth.
    EXPECT_EQ((**desc).clutID, c.fDepth <= 8 ? 0 : -1);
    // The description grows by its colour table at indexed depths, and idSize must count that too.
    EXPECT_EQ((**desc).idSize, GetHandleSize(reinterpret_cast<Handle>(desc)));
    if (c.fType == kRawCodecType) {  // rows padded to an even number of bytes, as QuickTime movies hold them
      // Rounds each row up to 16-bit units. At depth 1 a row of 37 bits takes (37 + 15) / 16 * 2 =
      // 6 bytes, 138 in all; at depth 24 its 111 bytes become 112, 2576 in all.
      EXPECT_EQ(long(data.size()), 23 * ((37 * (c.fDepth > 32 ? c.fDepth - 32 : c.fDepth) + 15) / 16 * 2));
    }
    CWorld back(37, 23);
    back.Fill(kMarker);
    CBytesHandle h(data);
    // Uses the description that compression filled in, not a fresh one as Decompress would,
    // because indexed data need the colour table it holds.
    ASSERT_EQ(DecompressImage(h.Data(), desc, back.PixMap(), nullptr, nullptr, srcCopy, nullptr), noErr);
    const CDifference d = Difference(back.ARGB(), c.fMaxDifference < 0 ? AtDepth(source, c.fDepth) : source.ARGB());
    if (c.fMaxDifference < 0) {
      EXPECT_EQ(d.fMax, 0);
    } else {  // lossy: close on average (the pattern's sharp steps are JPEG's worst)
      // The largest difference is only printed, to help judge a failure; the mean decides.
      EXPECT_LE(d.fMean, c.fMaxDifference) << d.fMax;
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}

// Writes the compressed bytes to a file and has ffmpeg decode it, which shows that the data are
// valid outside this codec and not merely readable by it.
TEST_F(CodecTest, CompressedJPEGAndPNGAreReadByFFmpeg) {
  CWorld source(48, 32);
  // A smooth ramp that suits JPEG. The largest values are 47 * 5 = 235 and 31 * 7 = 217, so no
  // component spills into its neighbour.
  for (long y = 0; y < 32; ++y)
    for (long x = 0; x < 48; ++x) source.SetPixel(x, y, 0xFF000000u | UInt32(x * 5) << 16 | UInt32(y * 7) << 8 | 0x60);
  source.SetPixel(3, 4, 0x40FF0000);  // an alpha byte that PNG at depth 32 keeps
  tltest::CScratchFolder scratch;
  for (CodecType type : {kJPEGCodecType, kPNGCodecType}) {
    SCOPED_TRACE(type == kJPEGCodecType ? "jpeg" : "png");
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    Bytes data;
    // Depth 0 lets the codec choose: 24 for JPEG and 32 for PNG from a 32-bit source, which is why
    // the alpha byte set above survives in the PNG.
    ASSERT_EQ(Compress(source, type, 0, codecNormalQuality, desc, &data), noErr);
    const std::string path = scratch.Path(type == kJPEGCodecType ? "a.jpg" : "a.png");
    WriteFile(path, data.data(), data.size());
    const Bytes decoded = FFmpegARGB(path);
    // ffmpeg reads what this codec reads back (JPEG: within what two decoders round and
    // interpolate differently).
    CWorld back(48, 32);
    CBytesHandle h(data);
    ASSERT_EQ(DecompressImage(h.Data(), desc, back.PixMap(), nullptr, nullptr, srcCopy, nullptr), noErr);
    const CDifference d = Difference(decoded, back.ARGB());
    EXPECT_LE(d.fMean, type == kJPEGCodecType ? 2.5 : 0) << d.fMax;
    if (type == kPNGCodecType) {
      // Ties ffmpeg's result to the source directly, so an error shared by this codec's two
      // directions cannot hide.
      EXPECT_EQ(decoded, source.ARGB());
    }
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}

// Compresses the same picture at a low and at the maximum quality. Only the order of the results
// is tested, so the encoder's tables may change without breaking this.
TEST_F(CodecTest, QualityChangesTheJPEGBytesAndCloseness) {
  CWorld source(64, 64);
  source.FillPattern();
  // Index 0 holds the low quality and index 1 the maximum, here and in the arrays below.
  long sizes[2] = {0, 0};
  int differences[2] = {0, 0};
  const CodecQ qualities[2] = {codecLowQuality, codecMaxQuality};
  for (int i = 0; i < 2; ++i) {
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    Bytes data;
    ASSERT_EQ(Compress(source, kJPEGCodecType, 0, qualities[i], desc, &data), noErr);
    EXPECT_EQ((**desc).spatialQuality, qualities[i]);
    sizes[i] = long(data.size());
    CWorld back(64, 64);
    CBytesHandle h(data);
    ASSERT_EQ(DecompressImage(h.Data(), desc, back.PixMap(), nullptr, nullptr, srcCopy, nullptr), noErr);
    // Keeps two decimals of the mean in an integer: 1.237 becomes 123.
    differences[i] = int(Difference(back.ARGB(), source.ARGB()).fMean * 100);
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
  EXPECT_LT(sizes[0], sizes[1]);
  EXPECT_GT(differences[0], differences[1]);
}

// Asks for depth 0 and reads the chosen depth from the description. A 16-bit source goes to 24 in
// a PNG but stays 16 uncompressed, and a world with the grey table becomes grey at 40.
TEST_F(CodecTest, DefaultDepthFollowsTheSource) {
  CTabHandle grey = GetCTable(40);
  CWorld greyWorld(8, 8, 8, grey);
  DisposeHandle(reinterpret_cast<Handle>(grey));
  CWorld colour(8, 8, 32), sixteen(8, 8, 16), indexed(8, 8, 4);
  struct {
    const CWorld* fWorld;
    CodecType fType;
    short fDepth;
  } cases[] = {{&colour, kJPEGCodecType, 24}, {&greyWorld, kJPEGCodecType, 40}, {&colour, kPNGCodecType, 32},
               {&sixteen, kPNGCodecType, 24}, {&greyWorld, kPNGCodecType, 40},  {&indexed, kPNGCodecType, 4},
               {&indexed, kRawCodecType, 4},  {&sixteen, kRawCodecType, 16}};
  for (const auto& c : cases) {
    const Rect r = {0, 0, 8, 8};
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    long max = 0;
    // CompressImage takes no depth, so this call must choose the same one for 0; a smaller choice
    // here would make the buffer too short for what follows.
    ASSERT_EQ(GetMaxCompressionSize(c.fWorld->PixMap(), &r, 0, codecNormalQuality, c.fType, nullptr, &max), noErr);
    Ptr data = NewPtr(max);
    ASSERT_EQ(CompressImage(c.fWorld->PixMap(), &r, codecNormalQuality, c.fType, desc, data), noErr);
    EXPECT_EQ((**desc).depth, c.fDepth);
    DisposePtr(data);
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}

TEST_F(CodecTest, TheLargestSizeHoldsNoise) {
  // Random pixels compress worst; ASan sees any byte written past GetMaxCompressionSize's.
  CWorld noise(61, 47);
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  // The whole 32-bit number is used, so the alpha byte is noise as well and PNG at depth 32 finds
  // nothing to squeeze there.
  for (long y = 0; y < 47; ++y)
    for (long x = 0; x < 61; ++x) noise.SetPixel(x, y, random());
  const CDepthCase cases[] = {{kJPEGCodecType, 24, 0}, {kJPEGCodecType, 40, 0}, {kPNGCodecType, 32, 0},
                              {kPNGCodecType, 8, 0},   {kRawCodecType, 24, 0},  {kRawCodecType, 1, 0}};
  for (const CDepthCase& c : cases) {
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
    Bytes data;
    // Asks for the highest quality, where lossy data are largest. A failure does not stop the
    // loop, so the remaining types are still tried.
    EXPECT_EQ(Compress(noise, c.fType, c.fDepth, codecLosslessQuality, desc, &data), noErr);
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}

// Builds broken variants of two good fixtures, then requires the expected error and a destination
// that still holds the marker throughout. A decoder that draws rows as it goes would fail even if
// it reported the error.
TEST_F(CodecTest, DamagedDataAnswerAnErrorAndDrawNothing) {
  const Bytes jpeg = ReadFile(ImagePath("colour.jpg"));
  const Bytes png = ReadFile(ImagePath("colour.png"));
  // Takes its own copy, so the fixture stays whole for the next case. Exclusive-or with a nonzero
  // value is certain to change the byte, whatever it held.
  auto patched = [](Bytes b, size_t at, UInt8 value) {
    b[at] ^= value;
    return b;
  };
  auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
  // The first IDAT chunk's CRC, and IHDR's.
  size_t idat = 8;
  // Starts after the 8-byte signature and hops from chunk to chunk. A chunk is a 4-byte length, a
  // 4-byte type, the data and a 4-byte CRC, so the step is 12 plus the length: IHDR with its 13
  // bytes leads from 8 to 33. The bound keeps the length and type inside the file.
  while (idat + 8 < png.size() && memcmp(&png[idat + 4], "IDAT", 4) != 0)
    idat += 12 + (size_t(png[idat]) << 24 | size_t(png[idat + 1]) << 16 | size_t(png[idat + 2]) << 8 | png[idat + 3]);
  const size_t idatLength =
      size_t(png[idat]) << 24 | size_t(png[idat + 1]) << 16 | size_t(png[idat + 2]) << 8 | png[idat + 3];
  // A JPEG frame header claiming 20000 x 20000 pixels.
  Bytes huge = jpeg;
  // Looks for the baseline frame marker FF C0, starting past the two bytes of the start marker.
  // Its height lies 5 bytes on and its width 7; the bound leaves room for both.
  for (size_t i = 2; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      // Both are big-endian: 0x4E20 is 78 * 256 + 32 = 20000.
      huge[i + 5] = 0x4E, huge[i + 6] = 0x20, huge[i + 7] = 0x4E, huge[i + 8] = 0x20;
      break;
    }
  // IHDR's CRC starts at 8 + 8 + 13 = 29, after the signature, the length and type, and the data.
  // The IDAT data start at idat + 8 and their CRC follows them. The last 12 bytes of a PNG are the
  // whole IEND chunk, which has no data.
  struct {
    const char* fWhat;
    Bytes fData;
    CodecType fType;
    OSErr fExpected;
  } cases[] = {
      {"JPEG cut in its scan", cut(jpeg, jpeg.size() / 2), kJPEGCodecType, codecBadDataErr},
      {"JPEG without its end marker", cut(jpeg, jpeg.size() - 2), kJPEGCodecType, codecBadDataErr},
      {"JPEG cut in its header", cut(jpeg, 40), kJPEGCodecType, codecBadDataErr},
      {"JPEG of too many pixels", huge, kJPEGCodecType, codecSizeErr},
      {"PNG bytes as JPEG", png, kJPEGCodecType, codecBadDataErr},
      {"PNG with a wrong IDAT CRC", patched(png, idat + 8 + idatLength, 0x01), kPNGCodecType, codecBadDataErr},
      {"PNG with a wrong IHDR CRC", patched(png, 8 + 8 + 13, 0x80), kPNGCodecType, codecBadDataErr},
      {"PNG with damaged image data", patched(png, idat + 8 + idatLength / 2, 0x5A), kPNGCodecType, codecBadDataErr},
      {"PNG cut before IEND", cut(png, png.size() - 12), kPNGCodecType, codecBadDataErr},
      {"PNG cut in its image data", cut(png, idat + 20), kPNGCodecType, codecBadDataErr},
      {"JPEG bytes as PNG", jpeg, kPNGCodecType, codecBadDataErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fWhat);
    CWorld into(64, 48);
    into.Fill(kMarker);
    EXPECT_EQ(Decompress(c.fData, c.fType, 64, 48, into), c.fExpected);
    // The first wrong pixel ends the test; going on could print thousands of failures.
    for (long y = 0; y < 48; ++y)
      for (long x = 0; x < 64; ++x) ASSERT_EQ(into.Pixel(x, y), kMarker) << x << "," << y;
  }
}

// The decoder needs to know where its data end. The cases give it no usable size, a size from the
// description alone, and a description that claims more than the block holds.
TEST_F(CodecTest, DataOfUnknownSizeAreTakenFromTheirBlockOrRefused) {
  const Bytes jpeg = ReadFile(ImagePath("colour.jpg"));
  CWorld into(64, 48);
  ImageDescriptionHandle desc = NewDescription(kJPEGCodecType, 64, 48);
  // A copy inside a bigger block: no size is known for data that start inside it.
  Handle bigger = NewHandle(long(jpeg.size()) + 16);
  // The pointer into the block is used across calls that may move memory, so the block must stay
  // where it is.
  HLock(bigger);
  memcpy(*bigger + 16, jpeg.data(), jpeg.size());
  // Neither the block nor the description gives a size for data 16 bytes in, so the image is
  // refused although its bytes are good.
  EXPECT_EQ(DecompressImage(*bigger + 16, desc, into.PixMap(), nullptr, nullptr, srcCopy, nullptr), codecBadDataErr);
  // The description's data size says.
  (**desc).dataSize = long(jpeg.size());
  EXPECT_EQ(DecompressImage(*bigger + 16, desc, into.PixMap(), nullptr, nullptr, srcCopy, nullptr), noErr);
  // A pointer block bounds a data size that claims more.
  Ptr exact = NewPtr(long(jpeg.size()) - 100);
  memcpy(exact, jpeg.data(), jpeg.size() - 100);
  // The description still claims the full length while the block is 100 bytes shorter. The shorter
  // of the two counts, and the JPEG ends too early.
  EXPECT_EQ(DecompressImage(exact, desc, into.PixMap(), nullptr, nullptr, srcCopy, nullptr), codecBadDataErr);
  DisposePtr(exact);
  DisposeHandle(bigger);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

// Uses GetMaxCompressionSize as a probe, since it must find the codec before it can answer.
// Noticing the order matters: 'zzzz' is tried before and after a component of that type is
// registered.
TEST_F(CodecTest, CodecsAreTheComponentsOfTheirType) {
  CWorld source(8, 8);
  source.FillPattern();
  const Rect r = {0, 0, 8, 8};
  long max = 0;
  // The codec given must be a compressor of the type.
  ComponentDescription looking = {compressorComponentType, kJPEGCodecType, 0, 0, 0};
  // A null start searches from the beginning, and the zero manufacturer and flags accept whatever
  // matches type and subtype.
  Component jpeg = FindNextComponent(nullptr, &looking);
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 0, 0, kJPEGCodecType, jpeg, &max), noErr);
  // The component exists but compresses another type, so it counts as no codec for this one.
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 0, 0, kPNGCodecType, jpeg, &max), noCodecErr);
  looking.componentType = decompressorComponentType;
  Component decompressor = FindNextComponent(nullptr, &looking);
  // Having the right subtype is not enough: a decompressor cannot compress.
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 0, 0, kJPEGCodecType, decompressor, &max), noCodecErr);
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 0, 0, 'zzzz', nullptr, &max), noCodecErr);
  // This is a special constant in place of a component pointer and asks for a choice by fidelity;
  // it must not be followed as an address.
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 0, 0, kJPEGCodecType,
                                  reinterpret_cast<Component>(long(bestFidelityCodec)), &max),
            noErr);
  // An instance of the codec is the codec.
  ComponentInstance instance = OpenComponent(jpeg);
  EXPECT_EQ(
      GetMaxCompressionSize(source.PixMap(), &r, 0, 0, kJPEGCodecType, reinterpret_cast<Component>(instance), &max),
      noErr);
  CloseComponent(instance);
  // A depth the codec does not store.
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 16, 0, kJPEGCodecType, nullptr, &max), codecUnimpErr);
  // 32 bits of a colour world are 24 to a codec that stores 24 and not 32.
  long max24 = 0;
  // Room is compared at both depths: an equal size shows that 32 was treated as 24.
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 24, 0, kJPEGCodecType, nullptr, &max24), noErr);
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 32, 0, kJPEGCodecType, nullptr, &max), noErr);
  EXPECT_EQ(max, max24);
  // A registered compressor of a type the stand-in has no codec for is installed, and does nothing.
  const ComponentDescription cd = {compressorComponentType, 'zzzz', 'test', 0, 0};
  // A Pascal string: the length 3 comes first and no zero ends it.
  const UInt8 name[] = {3, 'Z', 'e', 'd'};
  Component other = TLQT_RegisterTestComponent(&cd, name, nullptr, nullptr, 0);
  CodecInfo info;
  EXPECT_EQ(GetCodecInfo(&info, 'zzzz', nullptr), noErr);
  // The same call answered noCodecErr before the registration; now the component is found, but
  // cannot do the work.
  EXPECT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 0, 0, 'zzzz', nullptr, &max), codecUnimpErr);
  // Component registrations outlast this scope, and later searches for 'zzzz' should not find this
  // one.
  UnregisterComponent(other);
}

TEST_F(CodecTest, CodecInfoNamesTheCodecAndItsDepths) {
  CodecInfo info;
  ASSERT_EQ(GetCodecInfo(&info, kJPEGCodecType, nullptr), noErr);
  // typeName is a Pascal string, so its first byte is the length and the text starts at 1.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.typeName + 1), info.typeName[0]), "Photo - JPEG");
  EXPECT_EQ(info.vendor, long(kAppleManufacturer));
  // Tests for equality, so a further depth or flag would fail here. The uncompressed codec below
  // is only asked for single bits and may have others.
  EXPECT_EQ(info.formatFlags, long(codecInfoDepth24 | codecInfoDepth40));
  ASSERT_EQ(GetCodecInfo(&info, kRawCodecType, nullptr), noErr);
  EXPECT_NE(info.formatFlags & codecInfoDoesLossless, 0);
  EXPECT_NE(info.formatFlags & codecInfoDepth1, 0);
  EXPECT_EQ(GetCodecInfo(&info, 'avc1', nullptr), noCodecErr);
  EXPECT_EQ(GetCodecInfo(nullptr, kRawCodecType, nullptr), paramErr);
}

// Passes one bad argument at a time, with the others good, so each error has a single cause.
// Purging the pixels comes last because the source cannot be used afterwards.
TEST_F(CodecTest, CompressionRefusesWhatItCannotDo) {
  CWorld source(16, 16);
  source.FillPattern();
  // One row too many for a world of 16, and a rectangle with no height.
  const Rect r = {0, 0, 16, 16}, outside = {0, 0, 17, 16}, empty = {0, 0, 0, 16};
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  Ptr data = NewPtr(100000);
  // Answers noErr, so the refusal below cannot come from the procedure itself.
  ICMFlushProcRecord flush = {[](Ptr, long, long) -> OSErr { return noErr; }, 0};
  EXPECT_EQ(CompressImage(nullptr, &r, 0, kRawCodecType, desc, data), paramErr);
  EXPECT_EQ(CompressImage(source.PixMap(), &outside, 0, kRawCodecType, desc, data), paramErr);
  EXPECT_EQ(CompressImage(source.PixMap(), &empty, 0, kRawCodecType, desc, data), paramErr);
  EXPECT_EQ(CompressImage(source.PixMap(), &r, 0, kRawCodecType, nullptr, data), paramErr);
  EXPECT_EQ(CompressImage(source.PixMap(), &r, 0, kRawCodecType, desc, nullptr), paramErr);
  // The uncompressed image needs 16 * 16 * 4 = 1024 bytes and is offered 1023. Unlike 0, a nonzero
  // size is a limit.
  EXPECT_EQ(FCompressImage(source.PixMap(), &r, 32, 0, kRawCodecType, nullptr, nullptr, 0, 16 * 16 * 4 - 1, nullptr,
                           nullptr, desc, data),
            codecSizeErr);
  EXPECT_EQ(
      FCompressImage(source.PixMap(), &r, 32, 0, kRawCodecType, nullptr, nullptr, 0, 0, &flush, nullptr, desc, data),
      codecUnimpErr);
  // Purged pixels.
  UnlockPixels(source.PixMap());
  AllowPurgePixels(source.PixMap());
  TLMem_PurgeAll();
  EXPECT_EQ(CompressImage(source.PixMap(), &r, 0, kRawCodecType, desc, data), paramErr);
  DisposePtr(data);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

// Records the messages of a compression that runs through, then stops a decompression of the same
// data from inside the procedure.
TEST_F(CodecTest, AProgressProcedureSeesTheWorkAndCanStopIt) {
  CWorld source(16, 16);
  source.FillPattern();
  const Rect r = {0, 0, 16, 16};
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  Ptr data = NewPtr(100000);
  // Static because a lambda that becomes a plain procedure pointer cannot capture locals.
  static std::vector<std::pair<short, Fixed>> seen;
  static OSErr answer = noErr;
  ICMProgressProcRecord progress = {[](short message, Fixed done, long refcon) -> OSErr {
                                      EXPECT_EQ(refcon, 77);
                                      seen.push_back({message, done});
                                      // Only progress updates get the stopping answer; opening and
                                      // closing succeed.
                                      return message == codecProgressUpdatePercent ? answer : OSErr(noErr);
                                    },
                                    77};
  ASSERT_EQ(
      FCompressImage(source.PixMap(), &r, 0, 0, kPNGCodecType, nullptr, nullptr, 0, 0, nullptr, &progress, desc, data),
      noErr);
  const std::vector<std::pair<short, Fixed>> whole = {{codecProgressOpen, 0},
                                                      {codecProgressUpdatePercent, 0},
                                                      {codecProgressUpdatePercent, fixed1},
                                                      {codecProgressClose, 0}};
  EXPECT_EQ(seen, whole);
  // Forgets the compression's messages, so the last one seen below belongs to the decompression.
  seen.clear();
  answer = -1;
  CWorld into(16, 16);
  // The procedure's own -1 is not passed on; the caller gets codecAbortErr.
  EXPECT_EQ(FDecompressImage(data, desc, into.PixMap(), nullptr, nullptr, srcCopy, nullptr, nullptr, nullptr, 0,
                             nullptr, 0, nullptr, &progress),
            codecAbortErr);
  // Closing is reported even after a stop, so a procedure can put away what it opened.
  EXPECT_EQ(seen.back().first, codecProgressClose);
  // QuickTime's default procedure shows nothing here.
  ICMProgressProcRecord standard = {reinterpret_cast<ICMProgressUPP>(-1), 0};
  EXPECT_EQ(FDecompressImage(data, desc, into.PixMap(), nullptr, nullptr, srcCopy, nullptr, nullptr, nullptr, 0,
                             nullptr, 0, nullptr, &standard),
            noErr);
  DisposePtr(data);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}
