// Graphics importers over the image fixtures made by ImageMagick (tests/fixtures/image-files/make.sh):
// the importer a file gets, its natural size, description and pixels against ImageMagick's own
// decoding, pages, drawing through matrices, data references, metadata and damaged bytes.
#include <algorithm>
#include <iterator>

#include "FixMath.h"
#include "GraphicsTestSupport.h"
#include "Movies.h"

using namespace gitest;

namespace {

// Drives the importer calls on small images and compares what they draw with a reference, which is
// either a stored decoding laid over white or the same importer's own natural-size drawing. World,
// matrix, mode and progress procedure are state of the importer and last from one call to the
// next: DrawNatural leaves its mode in place but sets the world back to null, so a later draw
// needs a world set again or a current port to land in. The base class counts live instances and
// handles around a test, so importers, pictures, references and data handles must be released in
// the test body. Data handles stay the test's own and are disposed of after the importer that
// reads them is closed.
class GraphicsImport : public CGraphicsTest {};

// One image of a fixture file and what the importer must report for it. Depths above 32 are
// QuickTime's grey depths, so 40 means 8-bit grey. The tolerance is the largest difference allowed
// in a single colour component.
struct CFixture {
  const char* file;
  OSType subtype;
  long width, height;
  unsigned long index;  // 0: the only image
  const char* expected;  // ImageMagick's decoding
  int tolerance;
  short depth;
};

// A row needs both the image and its raw RGBA file, which must hold width * height * 4 bytes, 468
// for 13 by 9. Image indices count from 1 while the decoded files count from 0, so index 2 of
// anim.gif goes with anim.gif.1.rgba.
const CFixture kFixtures[] = {
    {"rgb.png", 'PNGf', 13, 9, 0, "rgb.png.rgba", 0, 24},
    {"alpha.png", 'PNGf', 7, 5, 0, "alpha.png.rgba", 1, 32},
    {"grey.png", 'PNGf', 13, 9, 0, "grey.png.rgba", 0, 40},
    {"palette.png", 'PNGf', 13, 9, 0, "palette.png.rgba", 0, 4},
    {"photo.jpg", 'JPEG', 13, 9, 0, "photo.jpg.rgba", 3, 24},
    {"grey.jpg", 'JPEG', 13, 9, 0, "grey.jpg.rgba", 3, 40},
    {"rgb24.bmp", 'BMPf', 13, 9, 0, "rgb24.bmp.rgba", 0, 24},
    {"pal8.bmp", 'BMPf', 13, 9, 0, "pal8.bmp.rgba", 0, 8},
    {"rle8.bmp", 'BMPf', 13, 9, 0, "rle8.bmp.rgba", 0, 8},
    {"alpha32.bmp", 'BMPf', 7, 5, 0, "alpha32.bmp.rgba", 1, 32},
    {"rgb.gif", 'GIFf', 13, 9, 0, "rgb.gif.rgba", 0, 4},
    {"interlaced.gif", 'GIFf', 13, 9, 0, "interlaced.gif.rgba", 0, 4},
    {"anim.gif", 'GIFf', 6, 4, 1, "anim.gif.0.rgba", 0, 1},
    {"anim.gif", 'GIFf', 6, 4, 2, "anim.gif.1.rgba", 0, 1},
    {"pages.tif", 'TIFF', 9, 7, 1, "pages.tif.0.rgba", 0, 24},
    {"pages.tif", 'TIFF', 5, 3, 2, "pages.tif.1.rgba", 0, 40},
    {"pages.tif", 'TIFF', 9, 7, 3, "pages.tif.2.rgba", 0, 24},
    {"rgb.pict", 'PICT', 13, 9, 0, "rgb.pict.rgba", 0, 24},  // three components
    // ImageMagick's 16-bit table entries and QuickDraw's high bytes may differ by one.
    {"palette.pict", 'PICT', 13, 9, 0, "palette.pict.rgba", 1, 8},
};

TEST_F(GraphicsImport, FixturesOpenWithTheirSizeDepthAndImageMagicksPixels) {
  for (const CFixture& f : kFixtures) {
    SCOPED_TRACE(testing::Message() << f.file << " image " << f.index);
    GraphicsImportComponent gi = Open(f.file);
    ASSERT_NE(gi, nullptr);
    EXPECT_EQ(SubtypeOf(gi), f.subtype);
    // Rows with index 0 skip the call because the importer refuses 0 with paramErr; they test the
    // image it starts on.
    if (f.index != 0) {
      EXPECT_EQ(GraphicsImportSetImageIndex(gi, f.index), noErr);
    }
    Rect natural{};
    EXPECT_EQ(GraphicsImportGetNaturalBounds(gi, &natural), noErr);
    EXPECT_EQ(natural.right, f.width);
    EXPECT_EQ(natural.bottom, f.height);
    ImageDescriptionHandle desc = nullptr;
    ASSERT_EQ(GraphicsImportGetImageDescription(gi, &desc), noErr);
    EXPECT_EQ((*desc)->width, f.width);
    EXPECT_EQ((*desc)->height, f.height);
    EXPECT_EQ((*desc)->depth, f.depth);
    // Indexed images carry their table after the description.
    EXPECT_EQ((*desc)->clutID, f.depth <= 8 ? 0 : -1);
    // The description's own size field must cover the whole handle, colour table included, since
    // readers use it to find where the description ends.
    EXPECT_EQ(GetHandleSize(reinterpret_cast<Handle>(desc)), Size((*desc)->idSize));
    DisposeHandle(reinterpret_cast<Handle>(desc));
    // The default mode blends by alpha onto the white world, so the reference is put over white as
    // well. A component of 0 at alpha 128 is expected as (0 * 128 + 255 * 127 + 127) / 255 = 127.
    const CRGBA drawn = DrawNatural(gi);
    // Images of unequal size give a difference of 256, which is above every tolerance in the
    // table, so a wrong size fails here too.
    EXPECT_LE(MaxDifference(drawn, ExpectedOverWhite(f.expected, f.width, f.height)), f.tolerance);
    CloseComponent(gi);
  }
}

TEST_F(GraphicsImport, ImagesOfAFileAreCountedAndChosen) {
  struct Case {
    const char* file;
    unsigned long count;
  } cases[] = {{"pages.tif", 3}, {"anim.gif", 2}, {"photo.jpg", 1}, {"rgb.pict", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GraphicsImportComponent gi = Open(c.file);
    unsigned long count = 0, index = 0;
    EXPECT_EQ(GraphicsImportGetImageCount(gi, &count), noErr);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(GraphicsImportGetImageIndex(gi, &index), noErr);
    EXPECT_EQ(index, 1u);
    // Valid indices run from 1 to the count, so the values just outside both ends are tried: for
    // pages.tif these are 0 and 4.
    EXPECT_EQ(GraphicsImportSetImageIndex(gi, 0), paramErr);
    EXPECT_EQ(GraphicsImportSetImageIndex(gi, c.count + 1), paramErr);
    // The last image is chosen after the two refused calls, which shows that they leave the
    // importer usable.
    EXPECT_EQ(GraphicsImportSetImageIndex(gi, c.count), noErr);
    EXPECT_EQ(GraphicsImportGetImageIndex(gi, &index), noErr);
    EXPECT_EQ(index, c.count);
    CloseComponent(gi);
  }
  // The second page's source rectangle is its own natural bounds, not the first page's.
  GraphicsImportComponent gi = Open("pages.tif");
  Rect source{};
  EXPECT_EQ(GraphicsImportSetImageIndex(gi, 2), noErr);
  EXPECT_EQ(GraphicsImportGetSourceRect(gi, &source), noErr);
  // Page one is 9 by 7 and page two 5 by 3, so a rectangle kept from the first page would show up
  // here.
  EXPECT_EQ(source.right, 5);
  EXPECT_EQ(source.bottom, 3);
  CloseComponent(gi);
}

TEST_F(GraphicsImport, DescriptionsTellCodecResolutionAndTable) {
  struct Case {
    const char* file;
    OSType cType;
    // Resolution in 16.16 fixed point, so 72 dots per inch is 0x00480000. The one value is checked
    // against both hRes and vRes.
    Fixed hRes;
  } cases[] = {{"photo.jpg", 'jpeg', 72 << 16}, {"dpi300.jpg", 'jpeg', 300 << 16}, {"rgb.png", 'png ', 72 << 16},
               {"rgb24.bmp", 'WRLE', 72 << 16}, {"rgb.gif", 'gif ', 72 << 16},     {"pages.tif", 'tiff', 72 << 16},
               {"rgb.pict", 'PICT', 72 << 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GraphicsImportComponent gi = Open(c.file);
    ImageDescriptionHandle desc = nullptr;
    ASSERT_EQ(GraphicsImportGetImageDescription(gi, &desc), noErr);
    // The codec type is not the importer's subtype: the 'BMPf' importer describes its image as
    // 'WRLE', for example.
    EXPECT_EQ((*desc)->cType, c.cType);
    EXPECT_EQ((*desc)->hRes, c.hRes);
    EXPECT_EQ((*desc)->vRes, c.hRes);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    CloseComponent(gi);
  }
  // The palette's colours, big-endian after the record: entry 0 of ImageMagick's table.
  GraphicsImportComponent gi = Open("pal8.bmp");
  ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(GraphicsImportGetImageDescription(gi, &desc), noErr);
  CTabHandle table = nullptr;
  ASSERT_EQ(GetImageDescriptionCTable(desc, &table), noErr);
  ASSERT_NE(table, nullptr);
  // ctSize holds the number of entries less one, so this asks for at least six colours.
  EXPECT_GE((*table)->ctSize, 5);
  DisposeHandle(reinterpret_cast<Handle>(table));
  DisposeHandle(reinterpret_cast<Handle>(desc));
  CloseComponent(gi);
}

TEST_F(GraphicsImport, FilesWithoutAnImageFormatFindNoImporter) {
  const std::string path = TempPath("text.txt");
  WriteBytes(path, Bytes{'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'});
  FSSpec theSpec = SpecOf(path);
  // A non-null start value makes the check below meaningful: the failing search itself has to
  // clear the result.
  GraphicsImportComponent gi = reinterpret_cast<GraphicsImportComponent>(1);
  EXPECT_EQ(GetGraphicsImporterForFile(&theSpec, &gi), cantFindHandler);
  EXPECT_EQ(gi, nullptr);
  // Bytes of no format but a name that says BMP: the BMP importer, which then finds no image.
  const std::string named = TempPath("text.bmp");
  WriteBytes(named, Bytes{'n', 'o', ' ', 'i', 'm', 'a', 'g', 'e'});
  theSpec = SpecOf(named);
  // Choosing by name succeeds without a usable image, so the bad data is reported only by the
  // calls that follow.
  ASSERT_EQ(GetGraphicsImporterForFile(&theSpec, &gi), noErr);
  EXPECT_EQ(SubtypeOf(gi), OSType('BMPf'));
  Rect natural{};
  EXPECT_EQ(GraphicsImportGetNaturalBounds(gi, &natural), codecBadDataErr);
  // Starts as true so that a false result must have been written by the call. Validation itself
  // returns noErr for bad data and gives its verdict through the flag.
  Boolean valid = true;
  EXPECT_EQ(GraphicsImportValidate(gi, &valid), noErr);
  EXPECT_FALSE(valid);
  CloseComponent(gi);
}

// ---- drawing through the matrix ----

TEST_F(GraphicsImport, DrawingScalesFlipsAndTurnsThroughTheMatrix) {
  GraphicsImportComponent gi = Open("rgb.png");
  // Copied without blending, these pixels serve as the source that the transformed drawings are
  // compared with, exactly and without tolerance.
  const CRGBA natural = DrawNatural(gi, srcCopy);
  struct Case {
    const char* name;
    Fixed a, b, c, d;  // matrix[0][0], [0][1], [1][0], [1][1]; 0 everywhere: 30 degrees
  } cases[] = {
      {"twice", 2 << 16, 0, 0, 2 << 16},
      {"flip across", -(1 << 16), 0, 0, 1 << 16},
      {"flip down", 1 << 16, 0, 0, -(1 << 16)},
      {"quarter turn", 0, 1 << 16, -(1 << 16), 0},
      {"thirty degrees", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatrixRecord m;
    SetIdentityMatrix(&m);
    // Only the thirty degree row has both a and b zero. The quarter turn has a zero but b one, so
    // it takes the other branch.
    if (c.a == 0 && c.b == 0) {
      RotateMatrix(&m, Long2Fix(30), 0, 0);
    } else {
      // Just the four scaling and turning terms are replaced; the translation and the last column
      // keep their identity values.
      m.matrix[0][0] = c.a;
      m.matrix[0][1] = c.b;
      m.matrix[1][0] = c.c;
      m.matrix[1][1] = c.d;
    }
    // Moved so that the drawing starts at (0, 0).
    Rect box{0, 0, 9, 13};
    // The box becomes the rectangle around the transformed image. Flipping across turns 0..13 into
    // -13..0, so the translation that follows is 13; the quarter turn gives a box 9 wide and 13
    // high with its left at -9.
    TransformRect(&m, &box, nullptr);
    TranslateMatrix(&m, Long2Fix(-box.left), Long2Fix(-box.top));
    EXPECT_EQ(GraphicsImportSetMatrix(gi, &m), noErr);
    Rect bounds{};
    EXPECT_EQ(GraphicsImportGetBoundsRect(gi, &bounds), noErr);
    // The right and bottom edges can stand for width and height only because the matrix was moved
    // to start at (0, 0).
    const long width = bounds.right, height = bounds.bottom;
    CWorld world(width, height);
    EXPECT_EQ(GraphicsImportSetGWorld(gi, world.World(), nullptr), noErr);
    EXPECT_EQ(GraphicsImportDraw(gi), noErr);
    const CRGBA drawn = world.Pixels();
    // Each drawn pixel is the image's pixel the inverse matrix names at its centre (white where
    // that falls outside the image).
    MatrixRecord inverse;
    ASSERT_TRUE(InverseMatrix(&m, &inverse));
    long inside = 0;
    for (long y = 0; y < height; y++)
      for (long x = 0; x < width; x++) {
        // Adding 0x8000 puts the point half a pixel in. For "twice", column 3 has its centre at
        // 3.5, the inverse matrix takes that to 1.75, and the shift by 16 names source column 1.
        FixedPoint centre{Fixed((x << 16) + 0x8000), Fixed((y << 16) + 0x8000)};
        TransformFixedPoints(&inverse, &centre, 1);
        // The shift rounds down for negative values too, so -0.5 becomes -1 and counts as outside;
        // rounding toward zero would wrongly name column 0.
        const long sx = centre.x >> 16, sy = centre.y >> 16;
        // Points within a hair of an edge may fall either way.
        const long fx = centre.x & 0xFFFF, fy = centre.y & 0xFFFF;
        // 0x40 is about a thousandth of a pixel. So near an edge, the rounding of fixed-point
        // matrices can decide which source pixel is hit, so such points are not compared.
        if ((fx < 0x40 || fx > 0xFFC0) || (fy < 0x40 || fy > 0xFFC0)) continue;
        const UInt8 white[3] = {255, 255, 255};
        const bool in = sx >= 0 && sx < 13 && sy >= 0 && sy < 9;
        inside += in;
        // Three bytes are compared, leaving out the alpha that the world's reader sets to 255
        // anyway.
        ASSERT_EQ(memcmp(drawn.At(x, y), in ? natural.At(sx, sy) : white, 3), 0) << x << "," << y;
      }
    // More than 58 pixels must have been compared with image content. Without this, a matrix that
    // sent everything outside the image would pass on white alone.
    EXPECT_GT(inside, 13 * 9 / 2);
  }
  CloseComponent(gi);
}

TEST_F(GraphicsImport, BoundsSourceRectangleAndTheCurrentPort) {
  GraphicsImportComponent gi = Open("rgb24.bmp");
  const CRGBA natural = DrawNatural(gi, srcCopy);
  // The right half, drawn at (1, 1) into the current port (no world set).
  const Rect source{0, 7, 9, 13}, bounds{1, 1, 10, 7};
  // Rect lists top, left, bottom, right, so the source is columns 7 to 12 over all 9 rows. Both
  // rectangles are 6 by 9, which makes this a move without scaling.
  EXPECT_EQ(GraphicsImportSetSourceRect(gi, &source), noErr);
  EXPECT_EQ(GraphicsImportSetBoundsRect(gi, &bounds), noErr);
  Rect back{};
  EXPECT_EQ(GraphicsImportGetBoundsRect(gi, &back), noErr);
  EXPECT_TRUE(EqualRect(&back, &bounds));
  // At 8 by 11 the world leaves a border one pixel wide on all four sides of the drawing, where
  // spilled pixels would be seen.
  CWorld world(8, 11);
  CGrafPtr savedPort;
  GDHandle savedDevice;
  // The port is global state, so it is saved here and put back right after the draw, before
  // anything else uses it.
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world.World(), nullptr);
  EXPECT_EQ(GraphicsImportSetGraphicsMode(gi, srcCopy, nullptr), noErr);
  EXPECT_EQ(GraphicsImportDraw(gi), noErr);
  SetGWorld(savedPort, savedDevice);
  const CRGBA drawn = world.Pixels();
  for (long y = 0; y < 11; y++)
    for (long x = 0; x < 8; x++) {
      const bool inside = x >= 1 && x < 7 && y >= 1 && y < 10;
      const UInt8 white[3] = {255, 255, 255};
      // Column 1 of the world shows source column 7 and column 6 shows column 12; rows are shifted
      // by one.
      EXPECT_EQ(memcmp(drawn.At(x, y), inside ? natural.At(x - 1 + 7, y - 1) : white, 3), 0) << x << "," << y;
    }
  // Top and bottom are both 3, so the rectangle has width but no height.
  const Rect empty{3, 3, 3, 8};
  EXPECT_EQ(GraphicsImportSetSourceRect(gi, &empty), paramErr);
  CloseComponent(gi);
}

TEST_F(GraphicsImport, TransparentModeLeavesOutTheOperationColour) {
  GraphicsImportComponent gi = Open("anim.gif");  // a red frame
  CWorld world(6, 4);
  EXPECT_EQ(GraphicsImportSetGWorld(gi, world.World(), nullptr), noErr);
  // Pixels equal to this colour are skipped in transparent mode. The frame is red, so the white of
  // the world must remain.
  const RGBColor red{0xFFFF, 0, 0};
  EXPECT_EQ(GraphicsImportSetGraphicsMode(gi, transparent, &red), noErr);
  EXPECT_EQ(GraphicsImportDraw(gi), noErr);
  EXPECT_EQ(memcmp(world.Pixels().At(2, 2), "\xFF\xFF\xFF", 3), 0);  // still white
  long mode = 0;
  RGBColor op{};
  EXPECT_EQ(GraphicsImportGetGraphicsMode(gi, &mode, &op), noErr);
  EXPECT_EQ(mode, transparent);
  EXPECT_EQ(op.red, 0xFFFF);
  CloseComponent(gi);
}

// Logs each message and asks for a stop at a percent update. The refcon carries a pointer to the
// caller's vector, which must outlive the drawing and needs a long as wide as a pointer.
OSErr StopAtFirstUpdate(short message, Fixed, long refcon) {
  reinterpret_cast<std::vector<short>*>(refcon)->push_back(message);
  return message == codecProgressUpdatePercent ? OSErr(-1) : OSErr(noErr);
}

TEST_F(GraphicsImport, AProgressProcedureCanStopTheDrawing) {
  GraphicsImportComponent gi = Open("photo.jpg");
  std::vector<short> messages;
  ICMProgressProcRecord progress{StopAtFirstUpdate, reinterpret_cast<long>(&messages)};
  EXPECT_EQ(GraphicsImportSetProgressProc(gi, &progress), noErr);
  CWorld world(13, 9);
  EXPECT_EQ(GraphicsImportSetGWorld(gi, world.World(), nullptr), noErr);
  // The importer reports codecAbortErr rather than handing back the procedure's own -1.
  EXPECT_EQ(GraphicsImportDraw(gi), codecAbortErr);
  // The close message arrives even after a stop, so a procedure can release there what it set up
  // on open.
  EXPECT_EQ(messages, (std::vector<short>{codecProgressOpen, codecProgressUpdatePercent, codecProgressClose}));
  EXPECT_EQ(memcmp(world.Pixels().At(0, 0), "\xFF\xFF\xFF", 3), 0);  // nothing drawn
  // A drawing that is not stopped: open, none done, all done, close.
  messages.clear();
  // An update at 0x10000, which is 1.0 in fixed point, is logged as 9 so that the final update can
  // be told from the one at the start.
  ICMProgressProcRecord counting{[](short message, Fixed done, long refcon) -> OSErr {
                                   reinterpret_cast<std::vector<short>*>(refcon)->push_back(
                                       message == codecProgressUpdatePercent && done == 0x10000 ? 9 : message);
                                   return noErr;
                                 },
                                 reinterpret_cast<long>(&messages)};
  EXPECT_EQ(GraphicsImportSetProgressProc(gi, &counting), noErr);
  EXPECT_EQ(GraphicsImportDraw(gi), noErr);
  EXPECT_EQ(messages, (std::vector<short>{codecProgressOpen, codecProgressUpdatePercent, 9, codecProgressClose}));
  // A null record removes the procedure, and drawing must go on working without one.
  EXPECT_EQ(GraphicsImportSetProgressProc(gi, nullptr), noErr);
  ICMProgressProcRecord none{};
  EXPECT_EQ(GraphicsImportGetProgressProc(gi, &none), noErr);
  EXPECT_EQ(none.progressProc, nullptr);
  EXPECT_EQ(GraphicsImportDraw(gi), noErr);
  CloseComponent(gi);
}

TEST_F(GraphicsImport, PicturesOfImagesDrawTheirPixels) {
  for (const char* file : {"rgb.png", "rgb.pict", "pal8.bmp"}) {
    SCOPED_TRACE(file);
    GraphicsImportComponent gi = Open(file);
    const CRGBA natural = DrawNatural(gi, srcCopy);
    PicHandle picture = nullptr;
    ASSERT_EQ(GraphicsImportGetAsPicture(gi, &picture), noErr);
    ASSERT_NE(picture, nullptr);
    CWorld world(13, 9);
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world.World(), nullptr);
    // The frame equals the natural size, so the picture plays back unscaled and can be compared
    // with zero tolerance.
    const Rect frame{0, 0, 9, 13};
    DrawPicture(picture, &frame);
    // DrawPicture returns nothing, so a failure during playback can be seen only through QDError.
    EXPECT_EQ(QDError(), noErr);
    SetGWorld(savedPort, savedDevice);
    EXPECT_EQ(MaxDifference(world.Pixels(), natural), 0);
    KillPicture(picture);
    CloseComponent(gi);
  }
}

TEST_F(GraphicsImport, PicturesUnderFailingAllocationsAreWholeOrAnError) {
  GraphicsImportComponent gi = Open("rgb.png");
  const CRGBA natural = DrawNatural(gi, srcCopy);
  for (long n = 1; n <= 40; n++) {
    SCOPED_TRACE(n);
    PicHandle picture = nullptr;
    // The failure is armed for the one call under test and withdrawn straight after it, so the
    // world and the playback below allocate normally. Stepping n moves the failure through the
    // stages of building the picture.
    TLMem_FailAllocation(n);
    const ComponentResult err = GraphicsImportGetAsPicture(gi, &picture);
    TLMem_FailAllocation(0);
    // A failed call must leave the result null, as the caller then has nothing to dispose of. A
    // half-built picture left behind would be caught by the leak check at the end of the test.
    if (err != noErr) {
      EXPECT_EQ(picture, nullptr);
      continue;
    }
    ASSERT_NE(picture, nullptr);
    CWorld world(13, 9);
    CGrafPtr savedPort;
    GDHandle savedDevice;
    GetGWorld(&savedPort, &savedDevice);
    SetGWorld(world.World(), nullptr);
    const Rect frame{0, 0, 9, 13};
    DrawPicture(picture, &frame);
    SetGWorld(savedPort, savedDevice);
    EXPECT_EQ(MaxDifference(world.Pixels(), natural), 0);
    KillPicture(picture);
  }
  CloseComponent(gi);
}

// ---- data ----

TEST_F(GraphicsImport, DataFromHandlesOffsetsAndReads) {
  const Bytes file = ReadBytes(FixturePath("rgb.pict"));
  // The picture behind 100 other bytes, read between an offset and a limit.
  Bytes padded(100 + file.size() + 20, 0x66);
  // Front and tail get different filler, 0x55 for 100 bytes and 0x66 for 20, neither of which
  // belongs to the picture.
  std::fill(padded.begin(), padded.begin() + 100, 0x55);
  std::copy(file.begin(), file.end(), padded.begin() + 100);
  Handle data = HandleOf(padded);
  // Opened by type and subtype, since the handle begins with filler and not with the picture.
  GraphicsImportComponent gi = OpenDefaultComponent('grip', 'PICT');
  ASSERT_EQ(GraphicsImportSetDataHandle(gi, data), noErr);
  Handle back = nullptr;
  EXPECT_EQ(GraphicsImportGetDataHandle(gi, &back), noErr);
  // The very same handle comes back, not a copy, so it remains the test's to dispose of.
  EXPECT_EQ(back, data);
  EXPECT_EQ(GraphicsImportSetDataReferenceOffsetAndLimit(gi, 100, 100 + file.size()), noErr);
  unsigned long offset = 0, size = 0;
  EXPECT_EQ(GraphicsImportGetDataOffsetAndSize(gi, &offset, &size), noErr);
  // The offset counts from the start of the handle, not from the offset that was set: 100 + 512 =
  // 612. The size runs from there to the limit and leaves out the 20 filler bytes.
  EXPECT_EQ(offset, 100u + 512u);  // the picture after the PICT file's header
  EXPECT_EQ(size, file.size() - 512);
  UInt8 word[2] = {};
  EXPECT_EQ(GraphicsImportReadData(gi, word, offset + 10, 2), noErr);
  // A picture starts with a 2-byte size and an 8-byte frame, so the version opcode 0x0011 of a
  // version 2 picture stands at byte 10.
  EXPECT_EQ(word[0] << 8 | word[1], 0x0011);
  // The read starts on the last byte before the limit. The handle has 20 bytes more, so it is the
  // limit and not the handle's size that ends the data.
  EXPECT_EQ(GraphicsImportReadData(gi, word, 100 + file.size() - 1, 2), endOfDataReached);
  EXPECT_EQ(MaxDifference(DrawNatural(gi, srcCopy), ExpectedOverWhite("rgb.pict.rgba", 13, 9)), 0);
  // Another importer reads the same bytes through a 'hndl' reference with a name after it: the
  // generic importer takes the format the bytes have.
  Handle ref = HandleDataRef(data);
  // The name is a Pascal string: a length byte of 7 and seven characters make the 8 bytes
  // appended.
  ASSERT_EQ(PtrAndHand("\x07" "any.jpg", ref, 8), noErr);
  GraphicsImportComponent generic = nullptr;
  Handle pngData = HandleOf(ReadBytes(FixturePath("rgb.png")));
  // Only the handle value at the front of the reference is replaced; the name behind it stays. The
  // .jpg name now disagrees with PNG bytes, and the bytes must win.
  std::memcpy(*ref, &pngData, sizeof pngData);
  ASSERT_EQ(GetGraphicsImporterForDataRef(ref, 'hndl', &generic), noErr);
  EXPECT_EQ(SubtypeOf(generic), OSType('PNGf'));
  FSSpec none{};
  EXPECT_EQ(GraphicsImportGetDataFile(generic, &none), paramErr);
  CloseComponent(generic);
  DisposeHandle(ref);
  DisposeHandle(pngData);
  CloseComponent(gi);
  DisposeHandle(data);
}

TEST_F(GraphicsImport, DataReferencesNameTheirImporterByContentsTypeNameOrMime) {
  // A URL of a file: the GIF importer by the bytes, whatever the name says.
  const std::string url = "file://" + FixturePath("rgb.gif");
  // One byte more than the text, for the terminating zero that a 'url ' reference carries.
  Handle urlRef = NewHandle(Size(url.size() + 1));
  memcpy(*urlRef, url.c_str(), url.size() + 1);
  GraphicsImportComponent gi = nullptr;
  ASSERT_EQ(GetGraphicsImporterForDataRef(urlRef, 'url ', &gi), noErr);
  EXPECT_EQ(SubtypeOf(gi), OSType('GIFf'));
  Rect natural{};
  EXPECT_EQ(GraphicsImportGetNaturalBounds(gi, &natural), noErr);
  EXPECT_EQ(natural.right, 13);
  CloseComponent(gi);
  DisposeHandle(urlRef);
  // Bytes of no format behind a 'hndl' reference: what follows the handle names the importer.
  Handle data = HandleOf(Bytes{'?', '?', '?', '?', '?', '?', '?', '?'});
  // The atom sizes count their own 8-byte headers: 8 + 4 = 12 here, and for the MIME atom below 8
  // + a length byte + 9 characters = 18.
  const Bytes ftyp = {0, 0, 0, 12, 'f', 't', 'y', 'p', 'T', 'I', 'F', 'F'};
  const Bytes mime = {0, 0, 0, 18, 'm', 'i', 'm', 'e', 9, 'i', 'm', 'a', 'g', 'e', '/', 'p', 'n', 'g'};
  struct Case {
    const char* name;
    // What is appended after the handle value: first a Pascal name, where a single 0 is an empty
    // one, then any atoms. The empty name must be there for the atoms to be found in their place.
    Bytes extension;
    OSType subtype;
  } cases[] = {
      {"a file type", Bytes{0}, 'TIFF'},
      {"a MIME type", Bytes{0}, 'PNGf'},
      {"a name", Bytes{5, 'x', '.', 'B', 'M', 'P'}, 'BMPf'},
      {"nothing", Bytes{0}, 0},
  };
  cases[0].extension.insert(cases[0].extension.end(), ftyp.begin(), ftyp.end());
  cases[1].extension.insert(cases[1].extension.end(), mime.begin(), mime.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle ref = HandleDataRef(data);
    ASSERT_EQ(PtrAndHand(c.extension.data(), ref, long(c.extension.size())), noErr);
    // Cleared because the variable still holds an instance already closed, which the check below
    // could mistake for a new one.
    gi = nullptr;
    EXPECT_EQ(GetGraphicsImporterForDataRef(ref, 'hndl', &gi), c.subtype != 0 ? OSErr(noErr) : OSErr(cantFindHandler));
    if (gi != nullptr) {
      EXPECT_EQ(SubtypeOf(gi), c.subtype);
      // The importer was named by the hint alone, so the meaningless bytes come to light only when
      // it looks for an image.
      EXPECT_EQ(GraphicsImportGetNaturalBounds(gi, &natural), codecBadDataErr);
      CloseComponent(gi);
    }
    DisposeHandle(ref);
  }
  DisposeHandle(data);
}

// A QuickTime Image file: an 'idsc' atom (a big-endian image description) and an 'idat' atom.
Bytes QuickTimeImage(OSType cType, short width, short height, short depth, const Bytes& data) {
  // 86 bytes is an image description without extensions; fields not written below stay zero.
  Bytes desc(86, 0);
  // Writes the high byte first, whatever the byte order of the machine; put32 builds on it for the
  // two halves.
  auto put16 = [&](size_t at, UInt16 v) { desc[at] = UInt8(v >> 8), desc[at + 1] = UInt8(v); };
  auto put32 = [&](size_t at, UInt32 v) { put16(at, UInt16(v >> 16)), put16(at + 2, UInt16(v)); };
  put32(0, 86), put32(4, cType), put16(32, UInt16(width)), put16(34, UInt16(height));
  put32(36, 72 << 16), put32(40, 72 << 16), put32(44, UInt32(data.size())), put16(48, 1);
  // 0xFFFF is a table ID of -1, which says that no colour table follows.
  put16(82, UInt16(depth)), put16(84, 0xFFFF);
  // An atom's size includes its 8-byte header, which also makes the description atom 86 + 8 = 94.
  const UInt32 size = UInt32(8 + data.size());
  const UInt8 idat[8] = {UInt8(size >> 24), UInt8(size >> 16), UInt8(size >> 8), UInt8(size), 'i', 'd', 'a', 't'};
  const UInt8 idsc[8] = {0, 0, 0, 94, 'i', 'd', 's', 'c'};
  Bytes file(idsc, idsc + 8);
  file.reserve(8 + 86 + 8 + data.size());
  std::copy(desc.begin(), desc.end(), std::back_inserter(file));
  std::copy(idat, idat + 8, std::back_inserter(file));
  std::copy(data.begin(), data.end(), std::back_inserter(file));
  return file;
}

TEST_F(GraphicsImport, QuickTimeImagesDecodeThroughTheirCodec) {
  GraphicsImportComponent png = Open("rgb.png");
  const CRGBA expected = DrawNatural(png, srcCopy);
  CloseComponent(png);
  Bytes raw;  // the same pixels as 24-bit rows, each of an even number of bytes
  for (long y = 0; y < 9; y++) {
    for (long x = 0; x < 13; x++)
      for (int k = 0; k < 3; k++) raw.push_back(expected.At(x, y)[k]);
    // A row of 13 pixels takes 39 bytes, so one byte of padding makes it 40 and the whole image
    // 360.
    raw.push_back(0);
  }
  struct Case {
    const char* name;
    Bytes file;
    // The result expected from the draw alone. Opening the importer and finding the data must
    // succeed for every row, the damaged ones included; the cut row holds 100 bytes, two and a
    // half rows.
    OSErr drawn;
  } cases[] = {
      {"png ", QuickTimeImage('png ', 13, 9, 24, ReadBytes(FixturePath("rgb.png"))), noErr},
      {"raw ", QuickTimeImage('raw ', 13, 9, 24, raw), noErr},
      {"raw cut short", QuickTimeImage('raw ', 13, 9, 24, Bytes(raw.begin(), raw.begin() + 100)), codecBadDataErr},
      {"unknown codec", QuickTimeImage('zzzz', 13, 9, 24, raw), noCodecErr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle data = HandleOf(c.file);
    Handle ref = HandleDataRef(data);
    GraphicsImportComponent gi = nullptr;
    ASSERT_EQ(GetGraphicsImporterForDataRef(ref, 'hndl', &gi), noErr);
    EXPECT_EQ(SubtypeOf(gi), OSType('qtif'));
    unsigned long offset = 0, size = 0;
    EXPECT_EQ(GraphicsImportGetDataOffsetAndSize(gi, &offset, &size), noErr);
    // 94 bytes of description atom and the 8-byte header of the data atom come first.
    EXPECT_EQ(offset, 102u);  // the 'idat' atom's data
    CWorld world(13, 9);
    // The world and mode are set by hand because DrawNatural expects its draw to succeed, which
    // two of the rows do not.
    GraphicsImportSetGWorld(gi, world.World(), nullptr);
    GraphicsImportSetGraphicsMode(gi, srcCopy, nullptr);
    EXPECT_EQ(GraphicsImportDraw(gi), c.drawn);
    if (c.drawn == noErr) {
      EXPECT_EQ(MaxDifference(world.Pixels(), expected), 0);
    }
    CloseComponent(gi);
    DisposeHandle(ref);
    DisposeHandle(data);
  }
}

TEST_F(GraphicsImport, ChangedHandleBytesAreReadAgain) {
  const Bytes first = ReadBytes(FixturePath("rgb24.bmp"));
  const Bytes second = ReadBytes(FixturePath("alpha32.bmp"));
  Handle data = HandleOf(first);
  GraphicsImportComponent gi = OpenDefaultComponent('grip', 'BMPf');
  ASSERT_EQ(GraphicsImportSetDataHandle(gi, data), noErr);
  Rect natural{};
  EXPECT_EQ(GraphicsImportGetNaturalBounds(gi, &natural), noErr);
  EXPECT_EQ(natural.right, 13);
  // The handle keeps its value while its block may move, so the pointer is fetched again for the
  // copy. The importer is not told of the change and must notice that its cached image, 13 wide,
  // is out of date.
  SetHandleSize(data, Size(second.size()));
  memcpy(*data, second.data(), second.size());
  EXPECT_EQ(GraphicsImportGetNaturalBounds(gi, &natural), noErr);
  EXPECT_EQ(natural.right, 7);
  CloseComponent(gi);
  DisposeHandle(data);
}

TEST_F(GraphicsImport, AnImporterWithoutDataSaysSo) {
  GraphicsImportComponent gi = OpenDefaultComponent('grip', 'JPEG');
  Rect natural{};
  EXPECT_EQ(GraphicsImportGetNaturalBounds(gi, &natural), dataNoDataRef);
  EXPECT_EQ(GraphicsImportDraw(gi), dataNoDataRef);
  Handle h = reinterpret_cast<Handle>(1);
  // Having no data is an error for this getter too, and it overwrites the start value with null.
  EXPECT_EQ(GraphicsImportGetDataHandle(gi, &h), nilHandleErr);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(GraphicsImportSetDataReference(gi, nullptr, 'hndl'), paramErr);
  CloseComponent(gi);
  // A value that was never an instance must be refused with an error and not followed as a
  // pointer.
  EXPECT_EQ(GraphicsImportDraw(reinterpret_cast<GraphicsImportComponent>(0x42)), badComponentInstance);
}

}  // namespace
