// Compression and decompression sequences: frames made and read back, the sequence's port,
// matrix, source rectangle, mode and mask, the offscreen buffers' way of passing part of a pixel
// map, flags, completion, and ended or damaged sequences.
#include "FixMath.h"
#include "ImagingTestSupport.h"

using namespace imtest;

namespace {

// The tests run compression and decompression sequences over small graphics worlds with known
// pixels and compare what was drawn with what was sent. A typical test makes an image description,
// begins a sequence from it, passes frames by sequence number, and gives back whatever it made.
// Worlds to be drawn on are often filled with kMarker first, so that a pixel left alone can be
// told from one that was drawn. Sequences must be ended before the fixture's TearDown, which
// counts those still live.
const UInt32 kMarker = 0xFF123456;

class SequenceTest : public CImagingTest {};

// A decompression sequence on a world, ended at the end.
class CDecompression {
 public:
  // No first frame is given here (null data, size 0), since the frames come later through Get(). A
  // constructor cannot use the ASSERT macros, so the result is kept for Error().
  CDecompression(ImageDescriptionHandle desc, const CWorld& onto, const Rect* srcRect = nullptr,
                 MatrixRecord* matrix = nullptr, short mode = srcCopy, RgnHandle mask = nullptr) {
    fErr = DecompressSequenceBeginS(&fSequence, desc, nullptr, 0, onto.World(), nullptr, srcRect, matrix, mode, mask, 0,
                                    codecNormalQuality, nullptr);
  }
  // Runs when the test body is left, even through a failed ASSERT, and so before TearDown counts
  // the live sequences. A begin that failed leaves 0, and there is nothing to end.
  ~CDecompression() {
    if (fSequence != 0) CDSequenceEnd(fSequence);
  }
  // A copy would end the same sequence a second time, which is answered with paramErr.
  CDecompression(const CDecompression&) = delete;
  CDecompression& operator=(const CDecompression&) = delete;
  ImageSequence Get() const { return fSequence; }
  OSErr Error() const { return fErr; }

 private:
  ImageSequence fSequence = 0;
  OSErr fErr = noErr;
};

}  // namespace

TEST_F(SequenceTest, FramesCompressedInASequenceComeBackInAnother) {
  CWorld source(32, 24);
  const Rect r = {0, 0, 24, 32};
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  ImageSequence compression = 0;
  // The description goes in as an empty handle and is filled by this call. Its dataSize stays 0
  // until a frame has been compressed.
  ASSERT_EQ(CompressSequenceBegin(&compression, source.PixMap(), nullptr, &r, nullptr, 0, kJPEGCodecType, nullptr,
                                  codecHighQuality, 0, 0, nullptr, 0, desc),
            noErr);
  EXPECT_EQ((**desc).cType, kJPEGCodecType);
  EXPECT_EQ((**desc).depth, 24);
  EXPECT_EQ((**desc).dataSize, 0);
  long max = 0;
  // The largest size a frame of this kind can take, so one buffer serves the three frames.
  ASSERT_EQ(GetMaxCompressionSize(source.PixMap(), &r, 0, codecHighQuality, kJPEGCodecType, nullptr, &max), noErr);
  Ptr data = NewPtr(max);
  CWorld onto(32, 24);
  CDecompression decompression(desc, onto);
  ASSERT_EQ(decompression.Error(), noErr);
  // Sequences of both kinds are counted together: one compressing, one decompressing.
  EXPECT_EQ(TLQT_LiveImageSequences(), 2);
  const UInt32 colours[3] = {0xFFFF0000, 0xFF00C000, 0xFF2040FF};
  for (UInt32 colour : colours) {
    source.Fill(colour);
    long size = 0;
    // Starts at a value the call would not give, so the 0 checked below must have been written.
    UInt8 similarity = 99;
    ASSERT_EQ(CompressSequenceFrame(compression, nullptr, nullptr, 0, data, &size, &similarity, nullptr), noErr);
    EXPECT_EQ(similarity, 0);  // every frame is a key frame
    EXPECT_EQ(size, (**desc).dataSize);
    ASSERT_EQ(DecompressSequenceFrameS(decompression.Get(), data, size, 0, nullptr, nullptr), noErr);
    // JPEG is lossy, so a colour component may be off by up to 3 of 255. Difference leaves out the
    // alpha byte.
    EXPECT_LE(Difference(onto.ARGB(), source.ARGB()).fMax, 3);
  }
  DisposePtr(data);
  EXPECT_EQ(CDSequenceEnd(compression), noErr);
  // The number is dead after the first end, and a second end is an error rather than a crash.
  EXPECT_EQ(CDSequenceEnd(compression), paramErr);
  // The decompression sequence is still live here and is ended after this line by its destructor,
  // so ending it must not need the caller's description.
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST_F(SequenceTest, ASequenceKeepsToThePortCurrentWhenItBegan) {
  CWorld source(8, 8), first(8, 8), second(8, 8);
  source.FillPattern();
  first.Fill(kMarker);
  second.Fill(kMarker);
  ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(MakeImageDescriptionForPixMap(source.PixMap(), &desc), noErr);
  ImageSequence seq = 0;
  {
    // The begin call below names no port, so it takes the current one, which is the first world.
    tltest::SCurrentGWorld current(first.World());
    ASSERT_EQ(DecompressSequenceBegin(&seq, desc, nullptr, nullptr, nullptr, nullptr, srcCopy, nullptr, 0, 0, nullptr),
              noErr);
  }
  {
    // Another world is current when the frame arrives. The frame must still go to the first world.
    tltest::SCurrentGWorld current(second.World());
    ASSERT_EQ(DecompressSequenceFrame(seq, reinterpret_cast<Ptr>(source.Base()), 0, nullptr, nullptr), noErr);
    CGrafPtr now;
    GDHandle device;
    GetGWorld(&now, &device);
    EXPECT_EQ(now, second.World());  // put back after the frame
  }
  EXPECT_EQ(first.ARGB(), source.ARGB());
  // One pixel is enough: the pattern has 0xFF000007 at (0, 0), which is not the marker.
  EXPECT_EQ(second.Pixel(0, 0), kMarker);
  CDSequenceEnd(seq);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST_F(SequenceTest, MatrixSourceRectangleModeAndMaskApplyToTheFramesAfter) {
  CWorld source(8, 6), onto(16, 12);
  source.FillPattern();
  ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(MakeImageDescriptionForPixMap(source.PixMap(), &desc), noErr);
  CDecompression seq(desc, onto);
  ASSERT_EQ(seq.Error(), noErr);
  Ptr data = reinterpret_cast<Ptr>(source.Base());
  const long size = (**desc).dataSize;
  MatrixRecord m;
  SetIdentityMatrix(&m);
  // Doubling about the origin makes the 8 by 6 image fill the 16 by 12 world, so the pixel at (x,
  // y) comes from (x / 2, y / 2): (15, 11) from (7, 5), and (3, 5) from (1, 2).
  ScaleMatrix(&m, Long2Fix(2), Long2Fix(2), 0, 0);
  ASSERT_EQ(SetDSequenceMatrix(seq.Get(), &m), noErr);
  MatrixRecord back;
  ASSERT_EQ(GetDSequenceMatrix(seq.Get(), &back), noErr);
  EXPECT_TRUE(EqualMatrix(&m, &back));
  onto.Fill(kMarker);
  ASSERT_EQ(DecompressSequenceFrameS(seq.Get(), data, size, 0, nullptr, nullptr), noErr);
  EXPECT_EQ(onto.Pixel(15, 11), source.Pixel(7, 5));
  EXPECT_EQ(onto.Pixel(3, 5), source.Pixel(1, 2));
  // Only a part, and only inside the mask.
  const Rect part = {0, 0, 3, 4};
  ASSERT_EQ(SetDSequenceSrcRect(seq.Get(), &part), noErr);
  RgnHandle mask = NewRgn();
  // The mask is in the coordinates of the destination and is not scaled by the matrix. The part, 4
  // by 3, is drawn as 8 by 6; the mask cuts that to x below 4 and, reaching down to 16, leaves the
  // height alone. What remains is 4 by 6.
  SetRectRgn(mask, 0, 0, 4, 16);
  ASSERT_EQ(SetDSequenceMask(seq.Get(), mask), noErr);
  DisposeRgn(mask);  // the sequence keeps a copy
  onto.Fill(kMarker);
  ASSERT_EQ(DecompressSequenceFrameS(seq.Get(), data, size, 0, nullptr, nullptr), noErr);
  for (long y = 0; y < 12; ++y)
    for (long x = 0; x < 16; ++x)
      ASSERT_EQ(onto.Pixel(x, y), x < 4 && y < 6 ? source.Pixel(x / 2, y / 2) : kMarker) << x << "," << y;
  // Transparent leaves out the operation colour.
  ASSERT_EQ(SetDSequenceMask(seq.Get(), nullptr), noErr);
  ASSERT_EQ(SetDSequenceSrcRect(seq.Get(), nullptr), noErr);
  ASSERT_EQ(SetDSequenceMatrix(seq.Get(), nullptr), noErr);
  const UInt32 keyed = source.Pixel(2, 2);
  // An 8-bit component becomes a 16-bit one by repeating its byte: red at (2, 2) is 2 * 37 = 0x4A,
  // and 0x4A * 0x101 = 0x4A4A.
  const RGBColor op = {UInt16((keyed >> 16 & 0xFF) * 0x101), UInt16((keyed >> 8 & 0xFF) * 0x101),
                       UInt16((keyed & 0xFF) * 0x101)};
  ASSERT_EQ(SetDSequenceTransferMode(seq.Get(), transparent, &op), noErr);
  onto.Fill(kMarker);
  ASSERT_EQ(DecompressSequenceFrameS(seq.Get(), data, size, 0, nullptr, nullptr), noErr);
  EXPECT_EQ(onto.Pixel(2, 2), kMarker);
  // The neighbour has another red (111 against 74), so it does not match the operation colour and
  // is drawn.
  EXPECT_EQ(onto.Pixel(3, 2), source.Pixel(3, 2));
  EXPECT_EQ(SetDSequenceTransferMode(seq.Get(), 999, nullptr), paramErr);
  EXPECT_EQ(SetDSequenceAccuracy(seq.Get(), codecMaxQuality), noErr);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST_F(SequenceTest, PartOfAPixelMapPassedFromItsFirstByteDrawsThatPart) {
  // As the offscreen buffers pass a part of their pixels: the data start at the part's first
  // byte, are as long as its rows, and the source rectangle is moved to the top left.
  for (short depth : {32, 8}) {
    SCOPED_TRACE(depth);
    CWorld source(20, 10, depth), onto(20, 10, depth);
    if (depth == 32) {
      source.FillPattern();
    } else {
      // The values run from 0 to 199 with no two alike. Zero is found only at (0, 0), outside the
      // part, so a pixel that was not drawn cannot pass for a drawn one.
      for (long y = 0; y < 10; ++y)
        for (long x = 0; x < 20; ++x) source.Base()[y * source.RowBytes() + x] = UInt8(x * 10 + y);
    }
    ImageDescriptionHandle desc = nullptr;
    // The description is of the whole 20 by 10 map, though the frames below carry just 4 of its
    // rows.
    ASSERT_EQ(MakeImageDescriptionForPixMap(source.PixMap(), &desc), noErr);
    const Rect part = {6, 5, 10, 20};  // to the last byte of the pixels
    const long rowBytes = source.RowBytes(), bytes = depth / 8;
    // Rows of the part are still rowBytes apart. At 32 bits the data start 6 rows and 5 * 4 = 20
    // bytes in.
    Ptr data = reinterpret_cast<Ptr>(source.Base() + part.top * rowBytes + part.left * bytes);
    const long size = (part.bottom - part.top) * rowBytes;
    Rect moved = part;
    OffsetRect(&moved, short(-part.left), short(-part.top));
    MatrixRecord m;
    // Both rectangles are 15 by 4, so the matrix only moves: 5 to the right and 6 down, back to
    // where the part lay in the source.
    RectMatrix(&m, &moved, &part);
    memset(onto.Base(), 0, size_t(10 * onto.RowBytes()));
    ImageSequence seq = 0;
    ASSERT_EQ(DecompressSequenceBeginS(&seq, desc, data, size, onto.World(), nullptr, &moved, &m, srcCopy, nullptr, 0,
                                       codecNormalQuality, nullptr),
              noErr);
    ASSERT_EQ(DecompressSequenceFrameS(seq, data, size, 0, nullptr, nullptr), noErr);
    for (long y = 0; y < 10; ++y)
      for (long x = 0; x < 20; ++x) {
        // Bytes are compared, because Pixel() reads 32-bit worlds and one of the two depths is 8.
        const UInt8* s = source.Base() + y * rowBytes + x * bytes;
        const UInt8* d = onto.Base() + y * onto.RowBytes() + x * bytes;
        const bool inside = x >= part.left && y >= part.top;
        const UInt8 zero[4] = {0, 0, 0, 0};
        ASSERT_EQ(memcmp(d, inside ? s : zero, size_t(bytes)), 0) << x << "," << y;
      }
    // The part's last row needs only its own pixels; one byte less is too short.
    const long needed = size - rowBytes + (part.right - part.left) * bytes;
    EXPECT_EQ(DecompressSequenceFrameS(seq, data, needed, 0, nullptr, nullptr), noErr);
    EXPECT_EQ(DecompressSequenceFrameS(seq, data, needed - 1, 0, nullptr, nullptr), codecBadDataErr);
    CDSequenceEnd(seq);
    DisposeHandle(reinterpret_cast<Handle>(desc));
  }
}

TEST_F(SequenceTest, FlagsAndTheCompletionProcedure) {
  CWorld source(8, 8), onto(8, 8);
  source.FillPattern();
  ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(MakeImageDescriptionForPixMap(source.PixMap(), &desc), noErr);
  CDecompression seq(desc, onto);
  // Static, because a lambda passed as a plain function pointer can capture nothing and has to
  // reach the list without it.
  static std::vector<std::pair<OSErr, short>> completions;
  ICMCompletionProcRecord completion = {[](OSErr result, short flags, long refcon) {
                                          EXPECT_EQ(refcon, 5);
                                          completions.push_back({result, flags});
                                        },
                                        5};
  onto.Fill(kMarker);
  // Not a value the call gives here, so the flags checked below must have been written.
  CodecFlags out = -1;
  ASSERT_EQ(DecompressSequenceFrameS(seq.Get(), reinterpret_cast<Ptr>(source.Base()), (**desc).dataSize,
                                     codecFlagNoScreenUpdate, &out, &completion),
            noErr);
  EXPECT_EQ(onto.Pixel(0, 0), kMarker);  // decompressed, not drawn
  EXPECT_EQ(out, codecFlagUsedImageBuffer);
  // With no frame time given, the frame must be drawn by the time the call returns, as the next
  // line compares the pixels.
  ASSERT_EQ(DecompressSequenceFrameWhen(seq.Get(), reinterpret_cast<Ptr>(source.Base()), (**desc).dataSize, 0, &out,
                                        &completion, nullptr),
            noErr);
  EXPECT_EQ(onto.ARGB(), source.ARGB());
  // Ten bytes are far too few for 8 * 8 * 4 = 256 bytes of pixels. The failure also clears the
  // flags given back.
  EXPECT_EQ(DecompressSequenceFrameS(seq.Get(), reinterpret_cast<Ptr>(source.Base()), 10, 0, &out, &completion),
            codecBadDataErr);
  EXPECT_EQ(out, 0);
  // One completion for each of the three frames, in order. A failed frame is reported too, with
  // its error and with both source and destination released, so a caller waiting for its buffers
  // is not left waiting.
  const std::vector<std::pair<OSErr, short>> expected = {
      {noErr, codecCompletionSource | codecCompletionDest},
      {noErr, codecCompletionSource | codecCompletionDest},
      {codecBadDataErr, codecCompletionSource | codecCompletionDest}};
  EXPECT_EQ(completions, expected);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST_F(SequenceTest, SequencesThatAreNotLiveOrOfTheOtherKindAreRefused) {
  CWorld source(8, 8), onto(8, 8);
  ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(MakeImageDescriptionForPixMap(source.PixMap(), &desc), noErr);
  const Rect r = {0, 0, 8, 8};
  ImageDescriptionHandle made = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  ImageSequence compression = 0, decompression = 0;
  ASSERT_EQ(CompressSequenceBegin(&compression, source.PixMap(), nullptr, &r, nullptr, 0, kRawCodecType, nullptr, 0, 0,
                                  0, nullptr, 0, made),
            noErr);
  ASSERT_EQ(DecompressSequenceBegin(&decompression, desc, onto.World(), nullptr, nullptr, nullptr, srcCopy, nullptr, 0,
                                    0, nullptr),
            noErr);
  Ptr data = NewPtr(1024);
  long size = 0;
  // Both kinds share one type of number, so a call has to check the kind as well as whether the
  // sequence is live.
  EXPECT_EQ(DecompressSequenceFrameS(compression, data, 10, 0, nullptr, nullptr), paramErr);
  EXPECT_EQ(CompressSequenceFrame(decompression, nullptr, nullptr, 0, data, &size, nullptr, nullptr), paramErr);
  EXPECT_EQ(SetDSequenceMatrix(compression, nullptr), paramErr);
  EXPECT_EQ(SetCSequenceQuality(compression, codecMaxQuality, 0), noErr);
  EXPECT_EQ(SetCSequenceQuality(decompression, codecMaxQuality, 0), paramErr);
  EXPECT_EQ(CDSequenceEnd(decompression), noErr);
  // The variable still holds the old number, which must not be taken for a live sequence.
  EXPECT_EQ(DecompressSequenceFrameS(decompression, data, 10, 0, nullptr, nullptr), paramErr);
  EXPECT_EQ(CDSequenceEnd(compression), noErr);
  EXPECT_EQ(CompressSequenceFrame(compression, nullptr, nullptr, 0, data, &size, nullptr, nullptr), paramErr);
  EXPECT_EQ(CDSequenceEnd(0), paramErr);
  // A description of a type no decompressor has.
  (**desc).cType = 'avc1';
  EXPECT_EQ(DecompressSequenceBegin(&decompression, desc, onto.World(), nullptr, nullptr, nullptr, srcCopy, nullptr, 0,
                                    0, nullptr),
            noCodecErr);
  // A failed begin writes 0 over the stale number. CDecompression's destructor relies on this.
  EXPECT_EQ(decompression, 0);
  DisposePtr(data);
  DisposeHandle(reinterpret_cast<Handle>(made));
  DisposeHandle(reinterpret_cast<Handle>(desc));
}
