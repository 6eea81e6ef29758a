// Drawing decompressed images: matrices (rectangle mappings, flips, quarter and other turns),
// source rectangles, masks, transfer and alpha modes, destinations of other depths, the port's
// clip, and a picture recording the port.
#include <math.h>

#include <algorithm>
#include <functional>

#include "FixMath.h"
#include "ImagingTestSupport.h"

using namespace imtest;

namespace {

// Draws a small pattern through the decompression calls and compares the destination with a
// formula that says which source pixel belongs there. The fixture makes the pattern and its
// description before each test, Draw passes them on with a matrix, mode, source rectangle or mask,
// and ExpectPixels checks the result. Destinations compared that way with areas left undrawn are
// first filled with the marker. Other tests take CopyBits, alpha arithmetic or the playback of a
// recorded picture as the expectation.
const UInt32 kMarker = 0xFF123456;

class DrawingTest : public CImagingTest {
 public:
  // Public because the case tables call it through a DrawingTest reference, which protected access
  // would not allow from a derived test class.
  UInt32 Source(long x, long y) const { return fSource->Pixel(x, y); }

 protected:
  // The source: an odd-sized 32-bit pattern and its description as uncompressed pixels.
  void SetUp() override {
    // The base class is set up before the world is made and torn down after it is gone.
    CImagingTest::SetUp();
    fSource = new CWorld(13, 9);
    fSource->FillPattern();
    // The description covers the world's own rows, so Draw can hand over the pixel memory as
    // uncompressed data without copying it.
    ASSERT_EQ(MakeImageDescriptionForPixMap(fSource->PixMap(), &fDesc), noErr);
  }
  void TearDown() override {
    DisposeHandle(reinterpret_cast<Handle>(fDesc));
    delete fSource;
    CImagingTest::TearDown();
  }
  // A null matrix is passed on as null and leaves the image in place at its own size.
  OSErr Draw(const CWorld& into, const MatrixRecord* matrix, short mode = srcCopy, const Rect* srcRect = nullptr,
             RgnHandle mask = nullptr) {
    MatrixRecord m;
    // The call takes a matrix that is not const, so it gets a copy and the caller's stays as it
    // was.
    if (matrix != nullptr) m = *matrix;
    return FDecompressImage(reinterpret_cast<Ptr>(fSource->Base()), fDesc, into.PixMap(), srcRect,
                            matrix != nullptr ? &m : nullptr, mode, mask, nullptr, nullptr, 0, nullptr, 0, nullptr,
                            nullptr);
  }
  // Owned by the fixture and made anew for each test.
  CWorld* fSource = nullptr;
  ImageDescriptionHandle fDesc = nullptr;
};

// The destination against an expectation per pixel (0: the marker, untouched).
void ExpectPixels(const CWorld& world, const std::function<UInt32(long, long)>& expected) {
  for (long y = 0; y < world.Height(); ++y)
    for (long x = 0; x < world.Width(); ++x) {
      const UInt32 want = expected(x, y);
      // An expected 0 stands for the marker, so a formula cannot ask for a pixel that is really 0.
      // A failure leaves only this helper; the calling test goes on.
      ASSERT_EQ(world.Pixel(x, y), want != 0 ? want : kMarker) << x << "," << y;
    }
}

}  // namespace

TEST_F(DrawingTest, AMoveAndAScaleMapTheImageOntoItsRectangle) {
  CWorld into(40, 30);
  into.Fill(kMarker);
  MatrixRecord m;
  SetIdentityMatrix(&m);
  // Scaling comes before moving: the other order would also multiply the offset, putting the image
  // at (10, 3) instead of (5, 1).
  ScaleMatrix(&m, Long2Fix(2), Long2Fix(3), 0, 0);
  TranslateMatrix(&m, Long2Fix(5), Long2Fix(1));
  ASSERT_EQ(Draw(into, &m), noErr);
  ExpectPixels(into, [&](long x, long y) -> UInt32 {
    // 13 x 9 scaled by 2 and 3 covers 26 x 27 pixels; the right and bottom edges are outside.
    if (x < 5 || x >= 5 + 26 || y < 1 || y >= 1 + 27) return 0;
    // Integer division repeats each source pixel: columns 7 and 8 both come from (7 - 5) / 2 = (8
    // - 5) / 2 = 1.
    return Source((x - 5) / 2, (y - 1) / 3);
  });
}

// These turns carry whole pixels onto whole pixels, so the result must be exact, with no blending
// or lost edge rows.
TEST_F(DrawingTest, FlipsAndQuarterTurnsMoveWholePixels) {
  struct {
    const char* fWhat;
    Fixed fDegrees;
    Fixed fScaleX, fScaleY;
    // The size after the turn: a quarter turn makes 9 x 13 of 13 x 9.
    short fWidth, fHeight;
    // Maps backwards, from a pixel of the turned image to its source. For the quarter turn, (0, 0)
    // comes from (0, 8), the bottom left corner.
    std::function<UInt32(const DrawingTest&, long, long)> fExpected;  // of the destination pixel
  } cases[] = {
      {"flip across", 0, -fixed1, fixed1, 13, 9,
       [](const DrawingTest& t, long x, long y) { return t.Source(12 - x, y); }},
      {"flip down", 0, fixed1, -fixed1, 13, 9, [](const DrawingTest& t, long x, long y) { return t.Source(x, 8 - y); }},
      {"half turn", Long2Fix(180), fixed1, fixed1, 13, 9,
       [](const DrawingTest& t, long x, long y) { return t.Source(12 - x, 8 - y); }},
      {"quarter turn", Long2Fix(90), fixed1, fixed1, 9, 13,
       [](const DrawingTest& t, long x, long y) { return t.Source(y, 8 - x); }},
      {"three quarters", Long2Fix(270), fixed1, fixed1, 9, 13,
       [](const DrawingTest& t, long x, long y) { return t.Source(12 - y, x); }},
      {"quarter turn at twice the size", Long2Fix(90), Long2Fix(2), Long2Fix(2), 18, 26,
       [](const DrawingTest& t, long x, long y) { return t.Source(y / 2, 8 - x / 2); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fWhat);
    MatrixRecord m;
    SetIdentityMatrix(&m);
    ScaleMatrix(&m, c.fScaleX, c.fScaleY, 0, 0);
    RotateMatrix(&m, c.fDegrees, 0, 0);
    // Moved so that the turned image starts at (2, 3).
    Rect box = {0, 0, 9, 13};
    // Turning about the origin can move the image to negative coordinates. A quarter turn gives a
    // left edge of -9, so the move across becomes 2 + 9 = 11.
    TransformRect(&m, &box, nullptr);
    TranslateMatrix(&m, Long2Fix(2 - box.left), Long2Fix(3 - box.top));
    // Leaves a margin on all sides: 2 columns left and right, 3 rows above and 2 below. Drawing
    // past the image would hit the marker there.
    CWorld into(c.fWidth + 4, c.fHeight + 5);
    into.Fill(kMarker);
    ASSERT_EQ(Draw(into, &m), noErr);
    ExpectPixels(into, [&](long x, long y) -> UInt32 {
      if (x < 2 || x >= 2 + c.fWidth || y < 3 || y >= 3 + c.fHeight) return 0;
      return c.fExpected(*this, x - 2, y - 3);
    });
  }
}

// At 30 degrees pixels no longer line up, so the expectation is computed independently in floating
// point, and pixels too close to an edge to call are left out.
TEST_F(DrawingTest, AnyOtherTurnDrawsWhatTheInverseMappingFinds) {
  CWorld into(40, 40);
  into.Fill(kMarker);
  MatrixRecord m;
  SetIdentityMatrix(&m);
  RotateMatrix(&m, Long2Fix(30), Long2Fix(6), Long2Fix(4));  // about (6, 4), then moved by (14, 16)
  TranslateMatrix(&m, Long2Fix(14), Long2Fix(16));
  ASSERT_EQ(Draw(into, &m), noErr);
  long drawn = 0;
  for (long y = 0; y < 40; ++y)
    for (long x = 0; x < 40; ++x) {
      // Where the pixel's centre comes from; centres within a hair of the image's edge may go
      // either way.
      const double a = 30 * M_PI / 180, cx = x + 0.5 - 14 - 6, cy = y + 0.5 - 16 - 4;
      // Undoes the drawing steps in reverse: the move and the centre are already subtracted, then
      // comes a turn by -30 degrees, and the centre is added back.
      const double sx = cx * cos(a) + cy * sin(a) + 6, sy = -cx * sin(a) + cy * cos(a) + 4;
      // Well inside the image, so the pixel must be the one its centre falls on.
      if (sx > 0.01 && sx < 12.99 && sy > 0.01 && sy < 8.99) {
        EXPECT_EQ(into.Pixel(x, y), Source(long(floor(sx)), long(floor(sy)))) << x << "," << y;
      }
      // Well outside, so nothing may be drawn. What lies between the two tests, within 0.01 of an
      // edge, is not checked.
      if (sx < -0.01 || sx > 13.01 || sy < -0.01 || sy > 9.01) {
        EXPECT_EQ(into.Pixel(x, y), kMarker) << x << "," << y;
      }
      if (into.Pixel(x, y) != kMarker) ++drawn;
    }
  // A turn keeps the area, so about 117 pixels are expected. Edges that were widened or eaten away
  // would leave the range of 111 to 123.
  EXPECT_NEAR(double(drawn), 13.0 * 9.0, 6.0);  // the turned image covers its own area
}

TEST_F(DrawingTest, ASourceRectangleDrawsOnlyItsPart) {
  CWorld into(20, 20);
  into.Fill(kMarker);
  const Rect part = {2, 3, 6, 8}, onto = {10, 10, 18, 20};  // 5 x 4 onto 10 x 8
  ASSERT_EQ(
      DecompressImage(reinterpret_cast<Ptr>(fSource->Base()), fDesc, into.PixMap(), &part, &onto, srcCopy, nullptr),
      noErr);
  ExpectPixels(into, [&](long x, long y) -> UInt32 {
    // No right bound is needed: the rectangle ends at column 20, the edge of the world.
    if (x < 10 || y < 10 || y >= 18) return 0;
    // Starts from the part's own corner, column 3 and row 2, and doubles: destination column 12
    // shows source column 4.
    return Source(3 + (x - 10) / 2, 2 + (y - 10) / 2);
  });
  // Without a destination rectangle the part stays where it is in the image.
  CWorld same(13, 9);
  same.Fill(kMarker);
  ASSERT_EQ(
      DecompressImage(reinterpret_cast<Ptr>(fSource->Base()), fDesc, same.PixMap(), &part, nullptr, srcCopy, nullptr),
      noErr);
  ExpectPixels(same, [&](long x, long y) -> UInt32 { return x >= 3 && x < 8 && y >= 2 && y < 6 ? Source(x, y) : 0; });
}

TEST_F(DrawingTest, OnlyPixelsInsideTheMaskAndThePortClipAreDrawn) {
  RgnHandle mask = NewRgn();
  // The order is left, top, right, bottom, unlike a Rect: columns 4 to 8 and rows 2 to 6.
  SetRectRgn(mask, 4, 2, 9, 7);
  {
    CWorld into(13, 9);
    into.Fill(kMarker);
    ASSERT_EQ(Draw(into, nullptr, srcCopy, nullptr, mask), noErr);
    ExpectPixels(into, [&](long x, long y) -> UInt32 { return x >= 4 && x < 9 && y >= 2 && y < 7 ? Source(x, y) : 0; });
  }
  {
    // A turned image keeps to the mask too.
    CWorld into(9, 13);
    into.Fill(kMarker);
    MatrixRecord m;
    SetIdentityMatrix(&m);
    RotateMatrix(&m, Long2Fix(90), 0, 0);
    // The turn leaves the image in columns -9 to -1; moving it by 9 brings it to column 0. The
    // mask lies in destination coordinates and is not turned with it.
    TranslateMatrix(&m, Long2Fix(9), 0);
    ASSERT_EQ(Draw(into, &m, srcCopy, nullptr, mask), noErr);
    ExpectPixels(into,
                 [&](long x, long y) -> UInt32 { return x >= 4 && x < 9 && y >= 2 && y < 7 ? Source(y, 8 - x) : 0; });
  }
  {
    // The destination is the current port's: its clip applies.
    CWorld into(13, 9);
    into.Fill(kMarker);
    {
      tltest::SCurrentGWorld current(into.World());
      // Three rows of five columns; the clip is set while the world is the current port, so it
      // belongs to that port.
      const Rect clip = {0, 0, 3, 5};
      ClipRect(&clip);
      ASSERT_EQ(Draw(into, nullptr), noErr);
    }
    ExpectPixels(into, [&](long x, long y) -> UInt32 { return x < 5 && y < 3 ? Source(x, y) : 0; });
  }
  DisposeRgn(mask);
}

// The formulas restate what each mode does to a pixel, so the modes are checked without calling
// CopyBits.
TEST_F(DrawingTest, TransferModesWorkAsCopyBitsDoes) {
  CWorld into(13, 9);
  into.Fill(0xFF204060);
  ASSERT_EQ(Draw(into, nullptr, notSrcCopy), noErr);
  ExpectPixels(into, [&](long x, long y) { return 0xFF000000u | (~Source(x, y) & 0x00FFFFFF); });
  // Blending reads the destination, so the background has to be restored after the first draw.
  into.Fill(0xFF204060);
  ASSERT_EQ(Draw(into, nullptr, blend), noErr);
  ExpectPixels(into, [&](long x, long y) {
    const UInt32 s = Source(x, y);
    // Averages one component with the background, rounding down: 0x80 over 0x20 gives (128 + 32) /
    // 2 = 80.
    auto half = [&](int shift, UInt32 d) { return (((s >> shift & 0xFF) + d) / 2) << shift; };
    return 0xFF000000u | half(16, 0x20) | half(8, 0x40) | half(0, 0x60);
  });
  EXPECT_EQ(Draw(into, nullptr, 999), paramErr);
}

TEST_F(DrawingTest, AlphaModesBlendByTheSourcesAlpha) {
  // A PNG with alpha over a background.
  CWorld picture(4, 1);
  // Clear, about half, opaque and a quarter, so both ends of the alpha range are covered.
  const UInt32 pixels[4] = {0x00FF0000, 0x80FF0000, 0xFF00FF00, 0x400000FF};
  for (long x = 0; x < 4; ++x) picture.SetPixel(x, 0, pixels[x]);
  const Rect r = {0, 0, 1, 4};
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  Ptr data = NewPtr(4096);
  // Depth 32 keeps the alpha byte, which the modes below depend on.
  ASSERT_EQ(
      FCompressImage(picture.PixMap(), &r, 32, 0, kPNGCodecType, nullptr, nullptr, 0, 0, nullptr, nullptr, desc, data),
      noErr);
  struct {
    short fMode;
    // The expected component from source, destination and alpha. For 255 over 64 at alpha 128,
    // straight alpha gives 40895 / 255 = 160. Premultiplied over black gives 255 + 32, cut to 255,
    // and over white 255 - 94 = 161. The clamps are needed because these pixels are not really
    // premultiplied.
    std::function<int(int s, int d, int a)> fComponent;
  } cases[] = {
      {graphicsModeStraightAlpha, [](int s, int d, int a) { return (s * a + d * (255 - a) + 127) / 255; }},
      {graphicsModePreBlackAlpha, [](int s, int d, int a) { return std::min(255, s + ((255 - a) * d + 127) / 255); }},
      {graphicsModePreWhiteAlpha,
       [](int s, int d, int a) { return std::max(0, std::min(255, s + ((255 - a) * (d - 255) + 127) / 255)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fMode);
    CWorld into(4, 1);
    into.Fill(0xFF406080);
    ASSERT_EQ(FDecompressImage(data, desc, into.PixMap(), nullptr, nullptr, c.fMode, nullptr, nullptr, nullptr, 0,
                               nullptr, 0, nullptr, nullptr),
              noErr);
    for (long x = 0; x < 4; ++x) {
      const UInt32 s = pixels[x], got = into.Pixel(x, 0);
      const int a = int(s >> 24);
      for (int shift : {16, 8, 0}) {
        const int d = int(0xFF406080u >> shift & 0xFF);
        // Allows a difference of 1, so another way of rounding the division still passes.
        EXPECT_NEAR(int(got >> shift & 0xFF), c.fComponent(int(s >> shift & 0xFF), d, a), 1) << x << " " << shift;
      }
    }
  }
  DisposePtr(data);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

TEST_F(DrawingTest, DestinationsOfOtherDepthsGetTheirNearestColours) {
  for (short depth : {1, 4, 8, 16}) {
    SCOPED_TRACE(depth);
    // Both worlds have the same size and depth, so the raw pixel bytes can be compared without
    // converting them.
    CWorld into(13, 9, depth), expected(13, 9, depth);
    ASSERT_EQ(Draw(into, nullptr), noErr);
    const Rect r = {0, 0, 9, 13};
    CopyBits(reinterpret_cast<const BitMap*>(*fSource->PixMap()), reinterpret_cast<const BitMap*>(*expected.PixMap()),
             &r, &r, srcCopy, nullptr);
    // Rounds up to include a last byte that is only partly used: at depth 4, 13 pixels take 7
    // bytes.
    for (long y = 0; y < 9; ++y)
      ASSERT_EQ(memcmp(into.Base() + y * into.RowBytes(), expected.Base() + y * expected.RowBytes(),
                       size_t((13 * depth + 7) / 8)),
                0)
          << y;
  }
}

TEST_F(DrawingTest, APictureRecordingThePortPlaysBackTheSamePixels) {
  // A rectangle mapping goes in as a QuickTime image, a quarter turn as the pixels it draws;
  // either plays back to the same pixels.
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    CWorld into(30, 20);
    into.Fill(0xFFFFFFFF);
    const Rect frame = {0, 0, 20, 30};
    PicHandle picture = nullptr;
    {
      // The port must be current while the picture is open, since recording belongs to the port.
      // What is drawn before ClosePicture goes into the world and the picture.
      tltest::SCurrentGWorld current(into.World());
      OpenCPicParams params = {frame, 0x00480000, 0x00480000, -2, 0, 0};
      picture = OpenCPicture(&params);
      ASSERT_NE(picture, nullptr);
      MatrixRecord m;
      SetIdentityMatrix(&m);
      // The turn comes before the stretch, so the stretch works on the turned image. It then spans
      // columns -6 to 11, and the edge of the world cuts off its left part.
      if (turned) RotateMatrix(&m, Long2Fix(90), 0, 0);
      ScaleMatrix(&m, Long2Fix(2), fixed1, 0, 0);
      TranslateMatrix(&m, Long2Fix(turned ? 12 : 1), Long2Fix(2));
      ASSERT_EQ(Draw(into, &m), noErr);
      ClosePicture();
    }
    CWorld played(30, 20);
    played.Fill(0xFFFFFFFF);
    {
      tltest::SCurrentGWorld current(played.World());
      // Using the picture's own frame avoids scaling, so the pixels can be compared exactly.
      DrawPicture(picture, &frame);
      EXPECT_EQ(QDError(), noErr);
    }
    EXPECT_EQ(played.ARGB(), into.ARGB());
    // The rectangle mapping holds the image's own bytes (opcode 0x8200 and the description).
    const Bytes bytes(reinterpret_cast<UInt8*>(*picture),
                      reinterpret_cast<UInt8*>(*picture) + GetHandleSize(reinterpret_cast<Handle>(picture)));
    const UInt8 opcode[2] = {0x82, 0x00};
    // The two opcode bytes could turn up by chance, so the codec type is looked for as well.
    const bool hasImage = std::search(bytes.begin(), bytes.end(), opcode, opcode + 2) != bytes.end() &&
                          std::search(bytes.begin(), bytes.end(), "raw ", "raw " + 4) != bytes.end();
    EXPECT_EQ(hasImage, !turned);
    KillPicture(picture);
  }
}

TEST_F(DrawingTest, QuickTimeImagesOfPicturesPlayBackThroughTheirCodec) {
  // A JPEG drawn into a recording port: the picture keeps the JPEG bytes and draws them again,
  // only the part that was drawn.
  const Bytes jpeg = ReadFile(ImagePath("colour.jpg"));
  CBytesHandle h(jpeg);
  ImageDescriptionHandle desc = NewDescription(kJPEGCodecType, 64, 48);
  CWorld into(64, 48);
  into.Fill(kMarker);
  // The part is 24 x 16 pixels and is drawn at twice its size onto 48 x 32, which leaves the right
  // and bottom of the world untouched.
  const Rect frame = {0, 0, 48, 64}, part = {8, 16, 24, 40}, onto = {0, 0, 32, 48};
  PicHandle picture = nullptr;
  {
    tltest::SCurrentGWorld current(into.World());
    OpenCPicParams params = {frame, 0x00480000, 0x00480000, -2, 0, 0};
    picture = OpenCPicture(&params);
    ASSERT_EQ(DecompressImage(h.Data(), desc, into.PixMap(), &part, &onto, srcCopy, nullptr), noErr);
    ClosePicture();
  }
  // A picture larger than the JPEG file leaves room for all its bytes, though only a part of the
  // image was drawn.
  EXPECT_GT(GetHandleSize(reinterpret_cast<Handle>(picture)), long(jpeg.size()));
  CWorld played(64, 48);
  played.Fill(kMarker);
  {
    tltest::SCurrentGWorld current(played.World());
    DrawPicture(picture, &frame);
    EXPECT_EQ(QDError(), noErr);
  }
  EXPECT_EQ(played.ARGB(), into.ARGB());
  // This pixel lies outside the 48 x 32 rectangle; it would change if playback drew the whole
  // image.
  EXPECT_EQ(played.Pixel(50, 40), kMarker);
  KillPicture(picture);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}
