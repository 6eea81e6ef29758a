// The image importer object: its calls without a component, image information and its cache, the
// corrections of PICT descriptions, drawing into buffers through matrices, decompression, the
// JPEG marker walk, and the scope guards.
#include <gtest/gtest.h>

#include <functional>

#include "ImporterTestSupport.h"
#include "MacOSTesting.h"
#include "Offscreen.h"
#include "QuickTimeErrors.h"
#include "SystemUtils.h"

namespace {

using namespace imptest;

// An importer object whose caches a test can see.
class CProbeImporter : public CImporter {
 public:
  // Hands out the importer's own handle, not a copy: a test may compare it or look inside but must
  // not dispose of it. It is null while no description is loaded, which is how the tests see the
  // cache being dropped.
  ImageDescriptionHandle CachedDesc() const { return fImageDesc; }
};

// Overriding the creation step makes the importers that the factory's open calls build probes, so
// the tests can go through the ordinary CImporterFactory functions and still reach the cache.
struct CProbeFactory : CImporterFactory {
  CImporter* CreateImporter() override { return new CProbeImporter(); }
};

// Runs the tests with the probe factory in place of the ordinary one. The exchange is nested
// inside the base fixture's set-up and tear-down, so InitFactory and DeinitFactory both run
// outside it.
class Importer : public CImporterTest {
 protected:
  void SetUp() override {
    CImporterTest::SetUp();
    CImporterFactory::fImporterFactory = &fProbes;
  }
  void TearDown() override {
    // fProbes is a member of this fixture and dies with it; a global pointer left on it would
    // dangle when the next test starts.
    CImporterFactory::fImporterFactory = &gImporterFactory;
    CImporterTest::TearDown();
  }
  // The cast is unchecked. It holds for importers made while fProbes is installed, which covers
  // those opened in the test bodies.
  static CProbeImporter* Probe(CImporter* importer) { return static_cast<CProbeImporter*>(importer); }

  // An importer object of PICT data (the bytes of a picture).
  CImporter* OpenPicture(const Bytes& pict) {
    PicHandle picture = reinterpret_cast<PicHandle>(HandleOf(pict));
    CImporter* importer = nullptr;
    EXPECT_EQ(CImporterFactory::NewImporterForPict(picture, &importer), noErr);
    // The picture goes as soon as the importer is open, so the tests built on this also rely on
    // the importer not needing the caller's handle afterwards.
    DisposeHandle(reinterpret_cast<Handle>(picture));
    return importer;
  }

  CProbeFactory fProbes;
};

// A 32-bit buffer filled with one colour.
COffscreen* Filled(short width, short height, const RGBColor& colour) {
  // The caller owns the buffer and deletes it. The depth is fixed at 32 because PixelsOf reads
  // four bytes for a pixel.
  COffscreen* o = nullptr;
  EXPECT_EQ(COffscreenFactory::NewCOffscreen(&o, 32L, width, height, false), noErr);
  o->FillWithColor(&colour);
  return o;
}

// R G B A of a buffer's pixels.
CRGBA PixelsOf(GWorldPtr world) {
  // Works for 32-bit buffers only. The pixels are locked before the base address is taken, since
  // an unlocked pixel block may move.
  PixMapHandle pm = GetGWorldPixMap(world);
  LockPixels(pm);
  Rect bounds;
  GetPixBounds(pm, &bounds);
  CRGBA out;
  out.width = bounds.right - bounds.left;
  out.height = bounds.bottom - bounds.top;
  const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
  for (long y = 0; y < out.height; y++)
    for (long x = 0; x < out.width; x++) {
      // Rows may be longer than width times four, so the step between them comes from the pixel
      // map. Pixel (2, 1) lies at one row length plus 8 bytes.
      const UInt8* p = base + y * GetPixRowBytes(pm) + 4 * x;
      // A pixel is stored as alpha, red, green, blue. The stored alpha is passed over and 255
      // written instead, so comparisons judge colour alone.
      out.bytes.insert(out.bytes.end(), {p[1], p[2], p[3], 255});
    }
  return out;
}

// The part of an image at (left, top) of the given size.
CRGBA Crop(const CRGBA& image, long left, long top, long width, long height) {
  // There is no clipping: the requested part has to lie inside the image. Crop(drawn, 3, 2, 13, 9)
  // reads columns 3 to 15 and rows 2 to 10.
  CRGBA out;
  out.width = width;
  out.height = height;
  for (long y = 0; y < height; y++)
    for (long x = 0; x < width; x++) {
      const UInt8* p = image.At(left + x, top + y);
      out.bytes.insert(out.bytes.end(), p, p + 4);
    }
  return out;
}

// A default-constructed importer has no component behind it. The outputs start with values that
// differ from the expected defaults, so each check shows that the call wrote them although it
// failed.
TEST_F(Importer, WithoutAComponentEveryCallSaysSoAndClearsItsOutputs) {
  CImporter none;
  Rect r{1, 1, 1, 1};
  EXPECT_EQ(none.GetNaturalBounds(&r), badComponentInstance);
  EXPECT_EQ(r.right, 0);
  MatrixRecord m{};
  EXPECT_EQ(none.GetMatrix(&m), badComponentInstance);
  // The record started as all zeros, which is not an identity matrix: that one has ones on its
  // diagonal. The call must have filled it in.
  EXPECT_EQ(GetMatrixType(&m), identityMatrixType);
  long mode = 9;
  RGBColor op{};
  EXPECT_EQ(none.GetGraphicsMode(&mode, &op), badComponentInstance);
  EXPECT_EQ(mode, 0);
  // The default operation colour is white, while the variable started as black.
  EXPECT_EQ(op.red, 0xFFFF);
  CodecQ q = 7;
  EXPECT_EQ(none.GetQuality(&q), badComponentInstance);
  EXPECT_EQ(q, 0u);
  EXPECT_FALSE(none.CanDo(kGraphicsImportDrawSelect));
  Point size{3, 3};
  EXPECT_EQ(none.GetSize(&size), badComponentInstance);
  EXPECT_EQ(size.h, 0);
  EXPECT_EQ(none.Draw(), badComponentInstance);
  Handle h = nullptr;
  EXPECT_EQ(none.GetAPP13Marker(&h), badComponentInstance);
  EXPECT_EQ(none.GetCompressedData(&h), badComponentInstance);
  EXPECT_EQ(none.SetDataHandle(h), badComponentInstance);
  COffscreen* target = Filled(4, 4, RGBColor{0, 0, 0});
  EXPECT_EQ(none.DrawOnOffscreen(target, 0, srcCopy, nullptr), badComponentInstance);
  // The same object gives badComponentInstance for a real target, so the null target must be
  // noticed before the missing component. The cast picks the COffscreen form over the graphics
  // world form, which a bare nullptr could not do.
  EXPECT_EQ(none.DrawOnOffscreen(static_cast<COffscreen*>(nullptr), 0, srcCopy, nullptr), noErr)
      << "a null target draws nothing";
  delete target;
}

// Checks the getters that draw on the image description, using files that differ in resolution,
// depth and colour table. Resolutions are 16.16 fixed-point numbers, so 72 << 16 is 72 dots per
// inch. Depths above 32 denote grey images: 40 stands for 32 + 8, grey of 8 bits.
TEST_F(Importer, ImageInformationComesFromTheDescription) {
  const struct {
    const char* name;
    short width, height, depth;
    Fixed res;
    bool table;
  } cases[] = {
      {"photo.jpg", 13, 9, 24, 72 << 16, false}, {"dpi300.jpg", 13, 9, 24, 300 << 16, false},
      {"grey.png", 13, 9, 40, 72 << 16, false},  {"palette.png", 13, 9, 4, 72 << 16, true},
      {"alpha.png", 7, 5, 32, 72 << 16, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImporter* importer = OpenObject(c.name);
    Point size{};
    ASSERT_EQ(importer->GetSize(&size), noErr);
    EXPECT_EQ(size.h, c.width);
    EXPECT_EQ(size.v, c.height);
    short depth = 0;
    EXPECT_EQ(importer->GetDepth(&depth), noErr);
    EXPECT_EQ(depth, c.depth);
    Fixed h = 0, v = 0;
    EXPECT_EQ(importer->GetRes(&h, &v), noErr);
    EXPECT_EQ(h, c.res);
    EXPECT_EQ(v, c.res);
    CTabHandle table = nullptr;
    EXPECT_EQ(importer->GetColors(&table), noErr);
    EXPECT_EQ(table != nullptr, c.table);
    // GetColors and GetImageDesc hand their results over to the caller, who disposes of them. An
    // image without a table gives a null handle with noErr.
    if (table != nullptr) DisposeHandle(reinterpret_cast<Handle>(table));
    ImageDescriptionHandle desc = nullptr;
    ASSERT_EQ(importer->GetImageDesc(&desc), noErr);
    EXPECT_NE(desc, Probe(importer)->CachedDesc()) << "a copy";
    EXPECT_EQ((**desc).width, c.width);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    // Corrections are for PICT images; JPEG and PNG descriptions are taken as they come.
    EXPECT_EQ(importer->GetDescriptionFixups(), 0u);
    CImporterFactory::DestroyImporter(importer);
  }
}

// The cached description, matrix and source rectangle belong to one image of the file, so choosing
// another must drop or reset them. Choosing the image that is already current must leave the cache
// alone. The handle itself is compared, since an equal but newly made description would mean the
// cache had been thrown away.
TEST_F(Importer, ChoosingAnotherImageDropsTheDescriptionAndResetsTheGeometry) {
  CImporter* importer = OpenObject("pages.tif");
  long count = 0, current = 0;
  ASSERT_EQ(importer->CountImages(&count), noErr);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(importer->LoadImageDesc(), noErr);
  ImageDescriptionHandle cached = Probe(importer)->CachedDesc();
  ASSERT_EQ(importer->SetCurrentImage(1), noErr);
  EXPECT_EQ(Probe(importer)->CachedDesc(), cached) << "the current image keeps its description";

  MatrixRecord m;
  SetIdentityMatrix(&m);
  // The scale gives the importer a matrix other than identity; without it the check after the
  // change of image would prove nothing.
  ScaleMatrix(&m, 2 << 16, 2 << 16, 0, 0);
  ASSERT_EQ(importer->SetMatrix(&m), noErr);
  ASSERT_EQ(importer->SetCurrentImage(2), noErr);
  // Null until something asks for the description again: it is loaded on demand, not at the moment
  // of choosing.
  EXPECT_EQ(Probe(importer)->CachedDesc(), nullptr);
  EXPECT_EQ(importer->GetCurrentImage(&current), noErr);
  EXPECT_EQ(current, 2);
  EXPECT_EQ(importer->GetMatrix(&m), noErr);
  EXPECT_EQ(GetMatrixType(&m), identityMatrixType);
  Rect source{}, natural{};
  EXPECT_EQ(importer->GetSourceRect(&source), noErr);
  EXPECT_EQ(importer->GetNaturalBounds(&natural), noErr);
  // The source rectangle must follow the new image, or the extent of the first page would be
  // applied to a page of 5 x 3.
  EXPECT_EQ(source.right, natural.right);
  EXPECT_EQ(natural.right, 5) << "the second page is 5 x 3";
  Point size{};
  EXPECT_EQ(importer->GetSize(&size), noErr);
  EXPECT_EQ(size.h, 5);

  // Before QuickTime 4 there are no images to choose.
  const UInt32 version = gQuickTimeVersion;
  // The version is a global read by the importer calls. The checks below are EXPECTs because an
  // ASSERT would leave the test before the value is put back.
  gQuickTimeVersion = 0x03508000;
  EXPECT_EQ(importer->CountImages(&count), kImporterNeedsQuickTime4Err);
  EXPECT_EQ(importer->GetCurrentImage(&current), kImporterNeedsQuickTime4Err);
  EXPECT_EQ(importer->SetCurrentImage(1), kImporterNeedsQuickTime4Err);
  gQuickTimeVersion = version;
  CImporterFactory::DestroyImporter(importer);
}

// LoadImageDesc may correct the depth or the colour table of a PICT's description, and
// GetDescriptionFixups tells which of the two it changed. The blocks differ in where the facts
// come from: the seed of an indexed picture's table, a compressed image near the start of the
// data, or playing the whole picture when the probe does not reach the image.
TEST_F(Importer, PictDescriptionsAreCorrectedFromThePicture) {
  {
    SCOPED_TRACE("grey table 40 named by the seed");
    CImporter* importer = OpenPicture(IndexedPict(40, 256));
    ASSERT_EQ(importer->LoadImageDesc(), noErr);
    ImageDescriptionHandle d = Probe(importer)->CachedDesc();
    EXPECT_EQ((**d).depth, 8);
    // Colour table 40 is the system's grey ramp for 8 bits. The seed in the picture is what names
    // it, so the description can refer to the table by number.
    EXPECT_EQ((**d).clutID, 40);
    EXPECT_EQ(importer->GetDescriptionFixups(), UInt32(kImporterColorTableFixed));
    short depth = 0;
    EXPECT_EQ(importer->GetDepth(&depth), noErr);
    // The description itself keeps depth 8; GetDepth derives 40 from the grey table, which is 32 +
    // 8. A caller reading the description directly sees a different number from one using the
    // getter.
    EXPECT_EQ(depth, 40) << "the grey table makes it a grey image";
    CImporterFactory::DestroyImporter(importer);
  }
  {
    SCOPED_TRACE("a table of its own (seed 77)");
    CImporter* importer = OpenPicture(IndexedPict(77, 256));
    ASSERT_EQ(importer->LoadImageDesc(), noErr);
    // In an image description a table number of 0 means that the colours are attached to the
    // description itself, as a seed of 77 names no system table.
    EXPECT_EQ((**Probe(importer)->CachedDesc()).clutID, 0);
    EXPECT_EQ(importer->GetDescriptionFixups(), UInt32(kImporterColorTableFixed));
    CImporterFactory::DestroyImporter(importer);
  }
  {
    SCOPED_TRACE("a system table below 73 other than grey changes nothing");
    CImporter* importer = OpenPicture(IndexedPict(8, 256));
    ASSERT_EQ(importer->LoadImageDesc(), noErr);
    EXPECT_EQ(importer->GetDescriptionFixups(), 0u);
    CImporterFactory::DestroyImporter(importer);
  }
  {
    SCOPED_TRACE("a compressed grey image");
    CImporter* importer = OpenPicture(Fixture("qt-grey"));
    ASSERT_EQ(importer->LoadImageDesc(), noErr);
    EXPECT_EQ((**Probe(importer)->CachedDesc()).depth, 40);
    // Here the description's own depth is corrected, whereas the indexed pictures above kept
    // theirs and had the table number corrected.
    EXPECT_EQ(importer->GetDescriptionFixups(), UInt32(kImporterDepthFixed));
    CImporterFactory::DestroyImporter(importer);
  }
  {
    SCOPED_TRACE("a compressed grey image past the probed bytes: the picture is played");
    // Two long comments (opcode 0xA1, kind, size, data) of 9000 bytes after the 40-byte header
    // put the image beyond what the probe reads.
    const Bytes grey = Fixture("qt-grey");
    Bytes pict(grey.begin(), grey.begin() + 40);
    // The size 9000 is 0x2328 and is written as the bytes 0x23 and 0x28. It is even, so the opcode
    // after each comment stays on the word boundary a version 2 picture requires.
    const Bytes comment = {0x00, 0xA1, 0x00, 0x64, UInt8(9000 >> 8), UInt8(9000 & 0xFF)};
    for (int i = 0; i < 2; ++i) {
      pict.insert(pict.end(), comment.begin(), comment.end());
      pict.insert(pict.end(), 9000, 0);
    }
    // Each comment takes 6 + 9000 bytes, so the rest of the picture, opcodes and image, now begins
    // at 40 + 2 * 9006 = 18052.
    pict.insert(pict.end(), grey.begin() + 40, grey.end());
    CImporter* importer = OpenPicture(pict);
    ASSERT_EQ(importer->LoadImageDesc(), noErr);
    ImageDescriptionHandle d = Probe(importer)->CachedDesc();
    EXPECT_EQ((**d).depth, 40);
    EXPECT_EQ((**d).clutID, 0) << "the table found is attached";
    // Attaching the table is not reported as a table correction; the depth alone is flagged, as in
    // the case the probe could reach.
    EXPECT_EQ(importer->GetDescriptionFixups(), UInt32(kImporterDepthFixed));
    CImporterFactory::DestroyImporter(importer);
  }
  {
    SCOPED_TRACE("shapes only: playing finds 32 and nothing changes");
    CImporter* importer = OpenPicture(Fixture("shapes-only"));
    ASSERT_EQ(importer->LoadImageDesc(), noErr);
    EXPECT_EQ((**Probe(importer)->CachedDesc()).depth, 32);
    EXPECT_EQ(importer->GetDescriptionFixups(), 0u);
    CImporterFactory::DestroyImporter(importer);
  }
  {
    SCOPED_TRACE("the same picture from a file: read through the importer");
    const std::string path = TempPath("grey.pict");
    // A PICT file begins with a 512-byte header that is not part of the picture. Pictures opened
    // from a handle do not have it, so this block covers the other way of reading.
    Bytes file(512, 0);
    const Bytes pict = IndexedPict(40, 256);
    file.insert(file.end(), pict.begin(), pict.end());
    WriteBytes(path, file);
    FSSpec theSpec = SpecOf(path);
    CImporter* importer = nullptr;
    ASSERT_EQ(CImporterFactory::NewImporterForFile(&theSpec, &importer), noErr);
    ASSERT_EQ(importer->LoadImageDesc(), noErr);
    EXPECT_EQ((**Probe(importer)->CachedDesc()).clutID, 40);
    CImporterFactory::DestroyImporter(importer);
  }
}

TEST_F(Importer, PictDataShorterThanAFileHeaderAreNotProbed_MendedFault) {
  // A PICT importer given bare data (no header) by the data opener: under 512 bytes, nothing is
  // probed (the probe length used to go negative).
  Handle data = HandleOf(IndexedPict(40, 4));
  CImporter* importer = nullptr;
  // The result is not checked because the data are not a proper PICT file. What matters is that an
  // importer object exists, so that loading its description can be tried.
  CImporterFactory::NewImporterForData(data, 'PICT', &importer);
  ASSERT_NE(importer, nullptr);
  importer->LoadImageDesc();  // whatever the importer makes of it; no correction
  EXPECT_EQ(importer->GetDescriptionFixups(), 0u);
  CImporterFactory::DestroyImporter(importer);
  DisposeHandle(data);
}

TEST_F(Importer, CompressedDataAreTheImageBytes) {
  CImporter* importer = OpenObject("rgb.pict");
  // The variable is overwritten with a new handle and the old one is released by the call, so the
  // test disposes of one handle, not two.
  Handle data = NewHandle(3);  // a handle passed in goes
  ASSERT_EQ(importer->GetCompressedData(&data), noErr);
  const Bytes file = ReadBytes(FixturePath("rgb.pict"));
  EXPECT_EQ(BytesOf(data), Bytes(file.begin() + 512, file.end())) << "a PICT's picture after its header";
  DisposeHandle(data);
  CImporterFactory::DestroyImporter(importer);
}

// Adds nothing to the fixture; it groups the drawing tests under a name of their own, with the
// probe factory still installed.
class ImporterDrawing : public Importer {};

TEST_F(ImporterDrawing, MovesKeepTheTargetsBackgroundInsteadOfErasingIt_MendedFault) {
  const CRGBA expected = ExpectedOverWhite("rgb.png.rgba", 13, 9);
  const RGBColor red = {0xFFFF, 0, 0};
  // The offscreen and graphics world forms are separate overloads, so both are put through the
  // same checks.
  for (bool gworldForm : {false, true}) {
    SCOPED_TRACE(gworldForm ? "graphics world" : "offscreen");
    CImporter* importer = OpenObject("rgb.png");
    MatrixRecord m;
    SetIdentityMatrix(&m);
    // Moved by (3, 2), the 13 x 9 image covers columns 3 to 15 and rows 2 to 10 of the 20 x 15
    // target, which leaves red on all four sides.
    TranslateMatrix(&m, 3 << 16, 2 << 16);
    ASSERT_EQ(importer->SetMatrix(&m), noErr);
    COffscreen* target = Filled(20, 15, red);
    ASSERT_EQ(gworldForm ? importer->DrawOnOffscreen(target->GetGWorldPtr(), codecNormalQuality, srcCopy, nullptr)
                         : importer->DrawOnOffscreen(target, codecNormalQuality, srcCopy, nullptr),
              noErr);
    const CRGBA drawn = PixelsOf(target->GetGWorldPtr());
    EXPECT_EQ(MaxDifference(Crop(drawn, 3, 2, 13, 9), expected), 0);
    // Outside the image the red the caller filled stays: the target is not erased.
    EXPECT_EQ(Bytes(drawn.At(0, 0), drawn.At(0, 0) + 3), Bytes({255, 0, 0}));
    // The last pixel of the target: with (0, 0) this samples both sides of the image, before and
    // after it.
    EXPECT_EQ(Bytes(drawn.At(19, 14), drawn.At(19, 14) + 3), Bytes({255, 0, 0}));
    delete target;
    CImporterFactory::DestroyImporter(importer);
  }
}

// The graphics mode reaches the target only on the direct path: a translation blends alpha.png's
// transparent pixels over the target's blue, a scale draws them into the intermediate first,
// which then covers the target.
TEST_F(ImporterDrawing, TranslationsDrawDirectlyAndScalesThroughTheIntermediate) {
  const RGBColor blue = {0, 0, 0xFFFF};
  const struct {
    bool scale;
    bool targetShows;  // at a transparent pixel, (0, 0) of the image
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale ? "scale" : "translation");
    CImporter* importer = OpenObject("alpha.png");
    MatrixRecord m;
    SetIdentityMatrix(&m);
    if (c.scale) ScaleMatrix(&m, 2 << 16, 2 << 16, 0, 0);
    // The move comes after the scale, so the image's (0, 0) lands on (1, 1) in both cases.
    // Doubled, the 7 x 5 image ends at column 14 and row 10, still inside the 16 x 12 target.
    TranslateMatrix(&m, 1 << 16, 1 << 16);
    ASSERT_EQ(importer->SetMatrix(&m), noErr);
    COffscreen* target = Filled(16, 12, blue);
    ASSERT_EQ(importer->DrawOnOffscreen(target, 0, graphicsModeStraightAlpha, nullptr), noErr);
    const CRGBA drawn = PixelsOf(target->GetGWorldPtr());
    // Blue at this pixel means that the target shows through the transparent one. The comparison
    // is made into a truth value so that one line serves both cases.
    EXPECT_EQ(Bytes(drawn.At(1, 1), drawn.At(1, 1) + 3) == Bytes({0, 0, 255}), c.targetShows);
    EXPECT_EQ(Bytes(drawn.At(0, 0), drawn.At(0, 0) + 3), Bytes({0, 0, 255})) << "outside the image";
    delete target;
    CImporterFactory::DestroyImporter(importer);
  }
}

// A scaled or turned image is drawn at its natural size first and then transferred to the target.
// Pixels are compared for equality, which works because both matrices map whole pixels to whole
// pixels: doubling repeats them and a quarter turn moves them.
TEST_F(ImporterDrawing, ScalesAndTurnsGoThroughANaturalSizeIntermediate) {
  const CRGBA image = ExpectedOverWhite("rgb.png.rgba", 13, 9);
  for (bool gworldForm : {false, true}) {
    SCOPED_TRACE(gworldForm ? "graphics world" : "offscreen");
    CImporter* importer = OpenObject("rgb.png");
    // Twice the size.
    MatrixRecord m;
    SetIdentityMatrix(&m);
    ScaleMatrix(&m, 2 << 16, 2 << 16, 0, 0);
    ASSERT_EQ(importer->SetMatrix(&m), noErr);
    COffscreen* target = Filled(26, 18, RGBColor{0, 0, 0});
    ASSERT_EQ(gworldForm ? importer->DrawOnOffscreen(target->GetGWorldPtr(), 0, srcCopy, nullptr)
                         : importer->DrawOnOffscreen(target, 0, srcCopy, nullptr),
              noErr);
    CRGBA drawn = PixelsOf(target->GetGWorldPtr());
    // Target pixel (x, y) comes from image pixel (x / 2, y / 2) in whole numbers, so (3, 5) shows
    // (1, 2). The odd steps make the samples fall on both the first and the second pixel of a
    // doubled pair.
    for (long y = 0; y < 18; y += 5)
      for (long x = 0; x < 26; x += 3)
        EXPECT_EQ(Bytes(drawn.At(x, y), drawn.At(x, y) + 3), Bytes(image.At(x / 2, y / 2), image.At(x / 2, y / 2) + 3))
            << x << "," << y;
    // The transfer uses the matrix for its own purposes, so the caller's setting has to be intact
    // afterwards, down to the last byte.
    MatrixRecord after;
    ASSERT_EQ(importer->GetMatrix(&after), noErr);
    EXPECT_EQ(memcmp(&after, &m, sizeof m), 0) << "the importer's matrix is put back";
    delete target;

    // A quarter turn clockwise: image (x, y) lands at (8 - y, x).
    SetIdentityMatrix(&m);
    // Turning about the origin sends (x, y) to (-y, x), which puts the image left of the origin.
    // The move by 9, the image's height, brings it into the 9 x 13 target.
    RotateMatrix(&m, 90 << 16, 0, 0);
    TranslateMatrix(&m, 9 << 16, 0);
    ASSERT_EQ(importer->SetMatrix(&m), noErr);
    target = Filled(9, 13, RGBColor{0, 0, 0});
    ASSERT_EQ(gworldForm ? importer->DrawOnOffscreen(target->GetGWorldPtr(), 0, srcCopy, nullptr)
                         : importer->DrawOnOffscreen(target, 0, srcCopy, nullptr),
              noErr);
    drawn = PixelsOf(target->GetGWorldPtr());
    // These loops run over the image, not the target as above. Image pixel (0, 0) is looked up at
    // (8, 0) and pixel (12, 8) at (0, 12).
    for (long y = 0; y < 9; y += 4)
      for (long x = 0; x < 13; x += 4)
        EXPECT_EQ(Bytes(drawn.At(8 - y, x), drawn.At(8 - y, x) + 3), Bytes(image.At(x, y), image.At(x, y) + 3))
            << x << "," << y;
    delete target;
    CImporterFactory::DestroyImporter(importer);
  }
}

TEST_F(ImporterDrawing, BuffersOfTheImageHoldItsPixels) {
  CImporter* importer = OpenObject("rgb.png");
  const CRGBA expected = ExpectedOverWhite("rgb.png.rgba", 13, 9);
  COffscreen* own = nullptr;
  // A depth of 0 leaves the choice to the importer. PixelsOf reads four bytes a pixel, so the
  // check relies on rgb.png getting a 32-bit buffer.
  ASSERT_EQ(importer->GetAsOffscreen(&own, 0), noErr);
  EXPECT_EQ(MaxDifference(PixelsOf(own->GetGWorldPtr()), expected), 0);
  // The buffers returned by GetAsOffscreen and GetAsQTOffscreen belong to the caller.
  delete own;
  COffscreen* deep = nullptr;
  ASSERT_EQ(importer->GetAsOffscreen(&deep, 32), noErr);
  EXPECT_EQ(MaxDifference(PixelsOf(deep->GetGWorldPtr()), expected), 0);
  delete deep;
  CQTOffscreen* qt = nullptr;
  ASSERT_EQ(importer->GetAsQTOffscreen(&qt, k32ARGBPixelFormat), noErr);
  EXPECT_EQ(MaxDifference(PixelsOf(qt->GetGWorldPtr()), expected), 0);
  delete qt;
  CImporterFactory::DestroyImporter(importer);
}

TEST_F(ImporterDrawing, PurgedTargetPixelsAnswerAnErrorInsteadOfSuccess_MendedFault) {
  CImporter* importer = OpenObject("rgb.png");
  COffscreen* target = Filled(13, 9, RGBColor{0, 0, 0});
  target->SetPurgeable(true);
  TLMem_PurgeAll();
  // Makes sure that the pixels really went; with them still in memory both calls below could
  // rightly succeed.
  ASSERT_FALSE(target->InMemory());
  EXPECT_EQ(importer->DrawOnOffscreen(target, 0, srcCopy, nullptr), paramErr);
  // Decompression reaches the pixels by a path of its own, so it has to notice the missing block
  // as well.
  EXPECT_EQ(importer->DecompressOnOffscreen(target, nullptr, 0, srcCopy, nullptr), paramErr);
  delete target;
  CImporterFactory::DestroyImporter(importer);
}

TEST_F(ImporterDrawing, AStoppedDrawingIsACancel) {
  CImporter* importer = OpenObject("rgb.png");
  // Stops at the first percentage report and lets the opening and closing messages pass. The
  // procedure returns 1, yet the importer must answer userCanceledErr, so callers can tell a stop
  // from a failure.
  ICMProgressProcRecord progress = {[](short message, Fixed, long) -> OSErr {
                                      return message == codecProgressUpdatePercent ? OSErr(1) : OSErr(noErr);
                                    },
                                    0};
  ASSERT_EQ(importer->SetProgress(&progress), noErr);
  COffscreen* target = Filled(13, 9, RGBColor{0, 0, 0});
  EXPECT_EQ(importer->DrawOnOffscreen(target, 0, srcCopy, nullptr), userCanceledErr);
  // Drawing straight to a graphics world set by the caller must translate the stop in the same way
  // as drawing into a buffer.
  EXPECT_EQ(importer->SetGWorld(target->GetGWorldPtr(), nullptr), noErr);
  EXPECT_EQ(importer->Draw(), userCanceledErr);
  delete target;
  CImporterFactory::DestroyImporter(importer);
}

TEST_F(ImporterDrawing, CompressedDataDecompressIntoABuffer) {
  const CRGBA expected = ExpectedOverWhite("photo.jpg.rgba", 13, 9);
  CImporter* importer = OpenObject("photo.jpg");
  // The zeros match any manufacturer and flags, so the first JPEG decompressor registered is
  // taken.
  ComponentDescription cd = {decompressorComponentType, 'jpeg', 0, 0, 0};
  Component jpeg = FindNextComponent(nullptr, &cd);
  ASSERT_NE(jpeg, nullptr);
  // Without a codec the image is decompressed in a single call; with one it goes through a
  // decompression sequence. Both must give the same picture.
  for (Component codec : {static_cast<Component>(nullptr), jpeg}) {
    SCOPED_TRACE(codec ? "through a sequence of the codec" : "at once");
    COffscreen* target = Filled(13, 9, RGBColor{0, 0, 0});
    ASSERT_EQ(importer->DecompressOnOffscreen(target, nullptr, codecNormalQuality, srcCopy, codec), noErr);
    // JPEG is lossy and decoders round differently, so the channels may be off by up to 8, unlike
    // the PNG comparisons, which demand equality.
    EXPECT_LE(MaxDifference(PixelsOf(target->GetGWorldPtr()), expected), 8);
    delete target;
  }
  CImporterFactory::DestroyImporter(importer);
}

// ---- the JPEG marker walk ----

std::string HandleText(Handle h) {
  const Bytes b = BytesOf(h);
  return std::string(b.begin(), b.end());
}

// photo.jpg with segments inserted after its start-of-image marker.
Bytes JpegWith(const Bytes& segments) {
  Bytes jpeg = ReadBytes(FixturePath("photo.jpg"));
  // The segments go in at offset 2, because a JPEG has to begin with its start-of-image marker.
  jpeg.insert(jpeg.begin() + 2, segments.begin(), segments.end());
  return jpeg;
}

// The extra changes the length written but not the bytes that follow, which is how the tests make
// segments that lie. App13("abcdef", -3) announces 5 where 8 would be right, and App13("abc", 40)
// announces 45 instead of 5.
Bytes App13(const std::string& payload, int declaredExtra = 0) {
  const int length = int(payload.size()) + 2 + declaredExtra;
  Bytes b(4 + payload.size());
  b[0] = 0xFF;
  b[1] = 0xED;
  b[2] = UInt8(length >> 8);
  b[3] = UInt8(length);
  std::copy(payload.begin(), payload.end(), b.begin() + 4);
  return b;
}

TEST_F(Importer, APP13SegmentsAreFoundAndJoined) {
  // Opens, walks and destroys in one go and returns the first error. A handle found outlives the
  // importer and is the caller's to dispose of.
  const auto app13Of = [&](const Bytes& jpeg, Handle* out) {
    CImporter* importer = nullptr;
    ComponentResult result = CImporterFactory::NewImporterForBuffer(jpeg.data(), long(jpeg.size()), 'JPEG', &importer);
    if (result == noErr) result = importer->GetAPP13Marker(out);
    CImporterFactory::DestroyImporter(importer);
    return result;
  };
  Handle out = nullptr;
  EXPECT_EQ(app13Of(ReadBytes(FixturePath("photo.jpg")), &out), noErr);
  // A JPEG without such a segment is no error: noErr with a null handle. The PNG at the end of the
  // test gets userDataItemNotFound instead.
  EXPECT_EQ(out, nullptr) << "none";

  Bytes two = App13("Photoshop 3.0");
  // A segment of another kind between the two must be stepped over by its length, here 4 for the
  // two length bytes and "xy".
  const Bytes other = {0xFF, 0xE1, 0x00, 0x04, 'x', 'y'};
  two.insert(two.end(), other.begin(), other.end());
  const Bytes second = App13("more");
  two.insert(two.end(), second.begin(), second.end());
  two.insert(two.end(), {0xFF, 0xFF});  // fill bytes before the next marker
  ASSERT_EQ(app13Of(JpegWith(two), &out), noErr);
  // The payloads are joined in file order with nothing put between them.
  EXPECT_EQ(HandleText(out), "Photoshop 3.0more");
  DisposeHandle(out);
  out = nullptr;

  // A length written 3 bytes short: the bytes up to the next marker belong to the payload.
  ASSERT_EQ(app13Of(JpegWith(App13("abcdef", -3)), &out), noErr);
  // The announced 5 bytes cover the length field and "abc". The walk then meets "def" where a
  // marker should stand and has to add it to the payload.
  EXPECT_EQ(HandleText(out), "abcdef");
  DisposeHandle(out);
  out = nullptr;

  EXPECT_EQ(app13Of(JpegWith({0xFF, 0xED, 0x00, 0x01}), &out), codecBadDataErr) << "a length below 2";
  // A length of 0 in a segment that is merely being skipped has to be refused too; it could not
  // even cover its own field.
  EXPECT_EQ(app13Of(JpegWith({0xFF, 0xE0, 0x00, 0x00}), &out), codecBadDataErr);
  EXPECT_EQ(out, nullptr);
  Bytes cut = JpegWith(App13("abc", 40));
  // Keeps the start marker, the 7 bytes of the segment and 5 bytes of the photo, while the segment
  // announces 45. The check accepts any error, since the opening or the walk may be the one to
  // refuse the data.
  cut.resize(14);
  EXPECT_NE(app13Of(cut, &out), noErr) << "data ending inside the walk";
  EXPECT_EQ(out, nullptr);

  CImporter* png = OpenObject("rgb.png");
  EXPECT_EQ(png->GetAPP13Marker(&out), userDataItemNotFound) << "not a JPEG";
  CImporterFactory::DestroyImporter(png);
}

// ---- data sources ----

TEST_F(Importer, GivingAFileFreesTheDataCopyReadBefore_MendedFault) {
  Handle png = HandleOf(ReadBytes(FixturePath("rgb.png")));
  CImporter* importer = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForData(png, 'PNGf', &importer), noErr);
  // Counted after opening, so the importer's copy of the data is included and the drop by one
  // below can be put down to SetDataFile.
  const long handles = TLMem_LiveHandles();
  FSSpec theSpec = SpecOf(FixturePath("alpha.png"));
  ASSERT_EQ(importer->SetDataFile(&theSpec), noErr);
  EXPECT_EQ(TLMem_LiveHandles(), handles - 1) << "the copy of the data went";
  Rect r{};
  EXPECT_EQ(importer->GetNaturalBounds(&r), noErr);
  EXPECT_EQ(r.right, 7);
  FSSpec file{};
  EXPECT_EQ(importer->GetDataFile(&file), noErr);
  // The length byte and the characters it counts are compared; what follows in the name field has
  // no meaning.
  EXPECT_EQ(memcmp(file.name, theSpec.name, theSpec.name[0] + 1), 0);

  // Back to memory, through the object's setter.
  ASSERT_EQ(importer->SetDataHandle(png), noErr);
  EXPECT_EQ(importer->GetNaturalBounds(&r), noErr);
  EXPECT_EQ(r.right, 13);
  Handle copy = nullptr;
  ASSERT_EQ(importer->GetDataHandle(&copy), noErr);
  // The test's own handle is still intact here and is disposed of by the test, so SetDataHandle
  // did not take it over.
  EXPECT_EQ(BytesOf(copy), BytesOf(png));
  DisposeHandle(copy);
  DisposeHandle(png);

  // A PICT importer's pictures go behind the file header.
  CImporter* pict = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporter('PICT', &pict), noErr);
  PicHandle picture = PictureOf("rgb.pict");
  // The plain and the ASI setters and getters come in pairs; both rounds use one importer, so the
  // second also replaces data that were already set.
  for (bool host : {false, true}) {
    ASSERT_EQ(host ? pict->SetASIPictDataHandle(picture) : pict->SetPictDataHandle(picture), noErr);
    EXPECT_EQ(pict->GetNaturalBounds(&r), noErr);
    EXPECT_EQ(r.right, 13);
    ASSERT_EQ(host ? pict->GetASIDataHandle(&copy) : pict->GetDataHandle(&copy), noErr);
    // The importer works on data laid out like a PICT file, so 512 bytes of header come before the
    // picture.
    EXPECT_EQ(size_t(GetHandleSize(copy)), size_t(GetHandleSize(reinterpret_cast<Handle>(picture))) + 512);
    DisposeHandle(copy);
  }
  // Disposed of once after serving two setters: the picture stays the caller's throughout.
  DisposeHandle(reinterpret_cast<Handle>(picture));
  CImporterFactory::DestroyImporter(pict);
  CImporterFactory::DestroyImporter(importer);
}

// ---- the scope guards ----

TEST_F(Importer, GuardsPutTheSettingsBackAndTheSourceBeforeTheBounds_MendedFault) {
  CImporter* importer = OpenObject("rgb.png");
  const RGBColor green = {0, 0xFFFF, 0};
  // Mode, quality and colour are set to values other than those the guards use, so that putting
  // them back can be told from leaving them alone.
  ASSERT_EQ(importer->SetGraphicsMode(transparent, &green), noErr);
  ASSERT_EQ(importer->SetQuality(codecLowQuality), noErr);
  COffscreen* world = Filled(4, 4, green);
  // A Rect lists top, left, bottom, right: this one is 6 wide and 4 high. The source has the same
  // size, so the geometry comes to a move by (1, 1) without scaling.
  const Rect bounds = {1, 1, 5, 7};
  const Rect source = {0, 0, 4, 6};
  {
    SImporterGraphicsModeSetter mode(importer, srcCopy);
    SImporterQualitySetter quality(importer, codecMaxQuality);
    SImporterGWorldSetter gworld(importer, world->GetGWorldPtr(), nullptr);
    // Declared last and therefore undone first, as destructors run in reverse order. The block
    // exists to end the guards' lives before the settings are read again.
    SImporterGeometrySetter geometry(importer, &bounds, &source);
    long m = 0;
    RGBColor op{};
    importer->GetGraphicsMode(&m, &op);
    EXPECT_EQ(m, srcCopy);
    EXPECT_EQ(op.green, 0xFFFF) << "the mode-only form keeps the op colour";
    CodecQ q = 0;
    importer->GetQuality(&q);
    EXPECT_EQ(q, CodecQ(codecMaxQuality));
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    importer->GetGWorld(&port, &device);
    EXPECT_EQ(port, world->GetGWorldPtr());
    // The given part of the image lands on the given bounds.
    Rect b{}, s{};
    importer->GetBounds(&b);
    importer->GetSourceRect(&s);
    // Bounds and source are checked together because the bounds depend on the source: setting one
    // after the other in the wrong order would leave them not matching the request.
    EXPECT_EQ(memcmp(&b, &bounds, sizeof b), 0);
    EXPECT_EQ(memcmp(&s, &source, sizeof s), 0);
  }
  long m = 0;
  RGBColor op{};
  importer->GetGraphicsMode(&m, &op);
  EXPECT_EQ(m, transparent);
  // The operation colour is green again, so its red part is 0; the white default would give
  // 0xFFFF.
  EXPECT_EQ(op.red, 0);
  CodecQ q = 0;
  importer->GetQuality(&q);
  EXPECT_EQ(q, CodecQ(codecLowQuality));
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  importer->GetGWorld(&port, &device);
  // No graphics world was set before the guard, so the port it puts back is null. The world must
  // be out of the importer before it is deleted below.
  EXPECT_EQ(port, nullptr);
  Rect b{}, s{};
  importer->GetBounds(&b);
  importer->GetSourceRect(&s);
  EXPECT_EQ(b.left, 0);
  // Back from the 6 x 4 part to the full 13 x 9 image.
  EXPECT_EQ(b.right, 13);
  EXPECT_EQ(b.bottom, 9);
  EXPECT_EQ(s.right, 13);
  MatrixRecord m2;
  importer->GetMatrix(&m2);
  EXPECT_EQ(GetMatrixType(&m2), identityMatrixType) << "the matrix is as it was";
  {
    // With a null importer the guards must do nothing, both when made and when they go out of
    // scope.
    SImporterQualitySetter inert(nullptr, codecMaxQuality);
    SImporterGeometrySetter alsoInert(nullptr, &bounds, &source);
  }
  delete world;
  CImporterFactory::DestroyImporter(importer);
}

}  // namespace
