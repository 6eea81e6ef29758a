// Graphics exporters: every format writes a file that ImageMagick decodes to the pixels that
// were exported, and that the importers read back; inputs, outputs, settings and errors.
#include <stdio.h>

#include <string>

#include "AtomContainers.h"
#include "GraphicsTestSupport.h"

using namespace gitest;

namespace {

// Images are exported from fixtures, and the result is decoded again by the importers and, for
// files on disk, by ImageMagick, to compare pixels, resolution and settings. A test opens an
// exporter by format, gives it an input and an output, sets its options and only then runs the
// export. Output goes to a file, a handle or a data reference, and a handle output is wrapped in a
// data reference to be imported again. Pixel comparisons allow a tolerance where the format or
// depth loses detail. The last tests cover settings containers and the errors for missing or
// damaged input.
class GraphicsExport : public CGraphicsTest {};

// ImageMagick's decoding of a file (RGBA), or empty when it cannot read it.
CRGBA ImageMagickPixels(const std::string& path, long width, long height) {
  CRGBA out;
  // The size is the caller's word, not read from the decoded file; a failed decode shows only as
  // empty bytes.
  out.width = width;
  out.height = height;
  // The path stands in single quotes for the shell, so it must not contain one. The output is bare
  // RGBA, four bytes a pixel, with no header to skip.
  const std::string command = "/usr/bin/convert '" + path + "' -depth 8 rgba:- 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  UInt8 buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.bytes.insert(out.bytes.end(), buffer, buffer + n);
  pclose(pipe);
  // Alpha is forced to opaque so that only the colours count in the comparison.
  for (size_t i = 3; i < out.bytes.size(); i += 4) out.bytes[i] = 255;
  return out;
}

CRGBA Grey(const CRGBA& image) {
  CRGBA out = image;
  for (size_t i = 0; i + 3 < out.bytes.size(); i += 4) {
    // The weights add up to 1000 and the 500 rounds to nearest: pure red gives (255 * 299 + 500) /
    // 1000 = 76, and white stays 255.
    const UInt8 g = UInt8((image.bytes[i] * 299 + image.bytes[i + 1] * 587 + image.bytes[i + 2] * 114 + 500) / 1000);
    out.bytes[i] = out.bytes[i + 1] = out.bytes[i + 2] = g;
  }
  return out;
}

TEST_F(GraphicsExport, EveryFormatWritesWhatImageMagickAndTheImportersRead) {
  GraphicsImportComponent source = Open("rgb.png");
  // Drawn once and kept as the reference; the same importer then serves as input to every export
  // below.
  const CRGBA original = DrawNatural(source, srcCopy);
  struct Case {
    OSType format;
    const char* extension;
    long depth;
    // The allowance per channel: 0 where nothing may be lost, 1 for the rounding of greys, 3 for
    // JPEG even at top quality, and 8 at 16 bits, where five bits a channel leave steps of about
    // 8.
    int tolerance;
    bool imageMagickReads;
  } cases[] = {
      {'PNGf', "png", 0, 0, true},  {'PNGf', "png", 40, 1, true}, {'BMPf', "bmp", 0, 0, true},
      {'BMPf', "bmp", 40, 1, true}, {'TIFF', "tif", 0, 0, true},  {'TIFF', "tif", 32, 0, true},
      {'PICT', "pct", 0, 0, true},  {'JPEG', "jpg", 0, 3, true},  {'JPEG', "jpg", 40, 3, true},
      // ImageMagick takes rows of 16-bit pixels as packed whatever their pack type says; QuickDraw
      // records them unpacked (pack type 1), as the format allows.
      {'PICT', "pct", 16, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extension << " depth " << c.depth);
    const std::string path = TempPath("export-" + std::to_string(c.depth) + "." + c.extension);
    // A file left by an earlier run must not pass for the output of this one.
    remove(path.c_str());
    FSSpec theSpec = SpecOf(path);
    GraphicsExportComponent ge = OpenDefaultComponent('grex', c.format);
    ASSERT_NE(ge, nullptr);
    EXPECT_EQ(GraphicsExportSetInputGraphicsImporter(ge, source), noErr);
    EXPECT_EQ(GraphicsExportSetOutputFile(ge, &theSpec), noErr);
    EXPECT_EQ(GraphicsExportSetDepth(ge, c.depth), noErr);
    EXPECT_EQ(GraphicsExportSetCompressionQuality(ge, codecMaxQuality), noErr);
    unsigned long written = 0;
    ASSERT_EQ(GraphicsExportDoExport(ge, &written), noErr);
    // The count must equal the whole file, and the bytes must be on disk when the export returns,
    // since the exporter is still open here.
    EXPECT_EQ(written, ReadBytes(path).size());
    CloseComponent(ge);
    // Depth 40 is QuickDraw's number for 8-bit grey (32 + 8), so the reference is turned to grey
    // too.
    const CRGBA expected = c.depth == 40 ? Grey(original) : original;
    if (c.imageMagickReads) {
      EXPECT_LE(MaxDifference(ImageMagickPixels(path, 13, 9), expected), c.tolerance) << "ImageMagick";
    }
    GraphicsImportComponent back = nullptr;
    ASSERT_EQ(GetGraphicsImporterForFile(&theSpec, &back), noErr);
    // The importer chosen for the file has the same four-character code as the exporter that wrote
    // it, so this also proves the format is recognised.
    EXPECT_EQ(SubtypeOf(back), c.format);
    EXPECT_LE(MaxDifference(DrawNatural(back, srcCopy), expected), c.tolerance) << "importer";
    CloseComponent(back);
    remove(path.c_str());
  }
  CloseComponent(source);
}

TEST_F(GraphicsExport, InputsOfEveryKindGiveTheSamePixels) {
  GraphicsImportComponent source = Open("rgb24.bmp");
  const CRGBA original = DrawNatural(source, srcCopy);
  // One drawing serves two inputs: the world itself and its pixel map. It has the fixture's size,
  // 13 by 9, so nothing is scaled.
  CWorld world(13, 9);
  GraphicsImportSetGWorld(source, world.World(), nullptr);
  GraphicsImportSetGraphicsMode(source, srcCopy, nullptr);
  ASSERT_EQ(GraphicsImportDraw(source), noErr);
  PicHandle picture = nullptr;
  // The picture is the third input. It belongs to this test, which kills it at the end, as it
  // disposes of the description.
  ASSERT_EQ(GraphicsImportGetAsPicture(source, &picture), noErr);
  // Compressed data and their description: the importer's own.
  ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(GraphicsImportGetImageDescription(source, &desc), noErr);
  const Bytes file = ReadBytes(FixturePath("rgb24.bmp"));
  for (int kind = 0; kind < 4; kind++) {
    SCOPED_TRACE(kind);
    GraphicsExportComponent ge = OpenDefaultComponent('grex', 'PNGf');
    switch (kind) {
      case 0: EXPECT_EQ(GraphicsExportSetInputGWorld(ge, world.World()), noErr); break;
      case 1: EXPECT_EQ(GraphicsExportSetInputPixmap(ge, GetGWorldPixMap(world.World())), noErr); break;
      case 2: EXPECT_EQ(GraphicsExportSetInputPicture(ge, picture), noErr); break;
      default:
        // The data are the whole BMP file, headers included, paired with the description the
        // importer gave for it.
        EXPECT_EQ(GraphicsExportSetInputPtr(ge, Ptr(file.data()), (unsigned long)file.size(), desc), noErr);
        break;
    }
    Handle out = NewHandle(0);
    EXPECT_EQ(GraphicsExportSetOutputHandle(ge, out), noErr);
    // The count of bytes written is optional; null is accepted.
    ASSERT_EQ(GraphicsExportDoExport(ge, nullptr), noErr);
    CloseComponent(ge);
    Handle ref = HandleDataRef(out);
    GraphicsImportComponent back = nullptr;
    ASSERT_EQ(GetGraphicsImporterForDataRef(ref, 'hndl', &back), noErr);
    // BMP and PNG both keep 24-bit colour exactly, so no difference is allowed whichever way the
    // image came in.
    EXPECT_EQ(MaxDifference(DrawNatural(back, srcCopy), original), 0);
    CloseComponent(back);
    DisposeHandle(ref);
    DisposeHandle(out);
  }
  DisposeHandle(reinterpret_cast<Handle>(desc));
  KillPicture(picture);
  CloseComponent(source);
}

TEST_F(GraphicsExport, APICTFileHasItsHeaderAndResolution) {
  GraphicsImportComponent source = Open("rgb.png");
  GraphicsExportComponent ge = OpenDefaultComponent('grex', 'PICT');
  Handle out = NewHandle(0);
  // One reference serves both ways: the exporter writes into the empty handle through it, and the
  // importer below reads the result back.
  Handle ref = HandleDataRef(out);
  EXPECT_EQ(GraphicsExportSetInputGraphicsImporter(ge, source), noErr);
  EXPECT_EQ(GraphicsExportSetOutputDataReference(ge, ref, 'hndl'), noErr);
  // Resolutions are 16.16 fixed-point, so 144 << 16 is 144.0 dots an inch.
  EXPECT_EQ(GraphicsExportSetResolution(ge, 144 << 16, 144 << 16), noErr);
  ASSERT_EQ(GraphicsExportDoExport(ge, nullptr), noErr);
  const Bytes bytes = BytesOf(out);
  // Stops the test before the slices and reads below could run past a short output.
  ASSERT_GT(bytes.size(), 512u + 40);
  // A PICT file starts with 512 bytes that are not part of the picture; the exporter leaves them
  // zero.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 512), Bytes(512, 0));
  GraphicsImportComponent back = nullptr;
  ASSERT_EQ(GetGraphicsImporterForDataRef(ref, 'hndl', &back), noErr);
  ImageDescriptionHandle desc = nullptr;
  ASSERT_EQ(GraphicsImportGetImageDescription(back, &desc), noErr);
  EXPECT_EQ((*desc)->hRes, 144 << 16);
  // A higher resolution must not change the number of pixels.
  EXPECT_EQ((*desc)->width, 13);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  CloseComponent(back);
  // The output read and rewritten in place, as after an export: a byte changed, one added.
  UInt8 head[2] = {};
  // After the 512 bytes come a two-byte size and an eight-byte frame, so the version opcode 0x0011
  // is at 512 + 10.
  EXPECT_EQ(GraphicsExportReadOutputData(ge, head, 512 + 10, 2), noErr);
  EXPECT_EQ(head[0] << 8 | head[1], 0x0011);
  // Two bytes asked for at the last byte reach one past the end, which is an error and not a short
  // read.
  EXPECT_EQ(GraphicsExportReadOutputData(ge, head, (unsigned long)bytes.size() - 1, 2), eofErr);
  // With the mark at the end, the write appends: the handle grows by one byte and the mark moves
  // on with it.
  EXPECT_EQ(GraphicsExportSetOutputMark(ge, (unsigned long)bytes.size()), noErr);
  EXPECT_EQ(GraphicsExportWriteOutputData(ge, "!", 1), noErr);
  unsigned long mark = 0;
  EXPECT_EQ(GraphicsExportGetOutputMark(ge, &mark), noErr);
  EXPECT_EQ(mark, bytes.size() + 1);
  EXPECT_EQ(GetHandleSize(out), Size(bytes.size() + 1));
  // The handle is dereferenced afresh, because growing it may have moved its block.
  EXPECT_EQ((*out)[bytes.size()], '!');
  CloseComponent(ge);
  DisposeHandle(ref);
  DisposeHandle(out);
  CloseComponent(source);
}

TEST_F(GraphicsExport, EveryFormatKeepsTheResolution) {
  GraphicsImportComponent source = Open("rgb.png");
  for (OSType format : {OSType('PICT'), OSType('JPEG'), OSType('PNGf'), OSType('BMPf'), OSType('TIFF')}) {
    SCOPED_TRACE(testing::Message() << std::hex << format);
    GraphicsExportComponent ge = OpenDefaultComponent('grex', format);
    // A zero on either axis is refused, each tried on its own.
    EXPECT_EQ(GraphicsExportSetResolution(ge, 0, 300 << 16), paramErr);
    EXPECT_EQ(GraphicsExportSetResolution(ge, 300 << 16, 0), paramErr);
    // The two axes differ so that a swap or a value used twice would show.
    EXPECT_EQ(GraphicsExportSetResolution(ge, 300 << 16, 150 << 16), noErr);
    Handle out = NewHandle(0);
    EXPECT_EQ(GraphicsExportSetInputGraphicsImporter(ge, source), noErr);
    EXPECT_EQ(GraphicsExportSetOutputHandle(ge, out), noErr);
    ASSERT_EQ(GraphicsExportDoExport(ge, nullptr), noErr);
    CloseComponent(ge);
    Handle ref = HandleDataRef(out);
    GraphicsImportComponent back = nullptr;
    ASSERT_EQ(GetGraphicsImporterForDataRef(ref, 'hndl', &back), noErr);
    ImageDescriptionHandle desc = nullptr;
    ASSERT_EQ(GraphicsImportGetImageDescription(back, &desc), noErr);
    // PNG and BMP keep whole pixels a metre: within a fiftieth of a dot an inch.
    EXPECT_NEAR((*desc)->hRes / 65536.0, 300, 0.02);
    // 150 dots an inch are 5905.51 pixels a metre. Rounded to 5906 that reads back as 150.0124,
    // inside the 0.02 allowed.
    EXPECT_NEAR((*desc)->vRes / 65536.0, 150, 0.02);
    DisposeHandle(reinterpret_cast<Handle>(desc));
    // A file of one image says nothing of what the image is.
    UserData ud = nullptr;
    ASSERT_EQ(NewUserData(&ud), noErr);
    EXPECT_EQ(GraphicsImportGetMetaData(back, ud), noErr);
    EXPECT_EQ(CountUserDataType(ud, kQTMetaDataImageKindType), 0);
    DisposeUserData(ud);
    CloseComponent(back);
    DisposeHandle(ref);
    DisposeHandle(out);
  }
  CloseComponent(source);
}

TEST_F(GraphicsExport, SettingsRoundTripAndKeepWhatTheyDoNotKnow) {
  GraphicsExportComponent ge = OpenDefaultComponent('grex', 'JPEG');
  QTAtomContainer settings = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&settings), noErr);
  QTAtom vide = 0;
  ASSERT_EQ(QTInsertChild(settings, kParentAtomIsContainer, 'vide', 1, 0, 0, nullptr, &vide), noErr);
  // The depth is the 16-bit value at bytes 8 and 9, and the quality the 32-bit value at 10 to 13,
  // 0x00000300.
  UInt8 sptl[14] = {'j', 'p', 'e', 'g', 0, 0, 0, 0, 0, 40, 0, 0, 0x03, 0x00};  // depth 40, high quality
  ASSERT_EQ(QTInsertChild(settings, vide, 'sptl', 1, 0, sizeof sptl, sptl, nullptr), noErr);
  // The exporter has no setter in use here for this atom; the test wants its 12 bytes back
  // unchanged.
  UInt8 thum[12] = {0, 0, 0, 1, 0, 0, 0, 160, 0, 0, 0, 120};
  ASSERT_EQ(QTInsertChild(settings, vide, 'thum', 1, 0, sizeof thum, thum, nullptr), noErr);
  EXPECT_EQ(GraphicsExportSetSettingsFromAtomContainer(ge, settings), noErr);
  // The container goes before any setting is read, so the exporter has to hold its own copy of
  // what it took.
  QTDisposeAtomContainer(settings);
  long depth = 0;
  CodecQ quality = 0;
  EXPECT_EQ(GraphicsExportGetDepth(ge, &depth), noErr);
  EXPECT_EQ(depth, 40);
  EXPECT_EQ(GraphicsExportGetCompressionQuality(ge, &quality), noErr);
  EXPECT_EQ(quality, CodecQ(codecHighQuality));
  // Changed after the container was taken, so the settings returned must show the current depth
  // and not the stored 40.
  EXPECT_EQ(GraphicsExportSetDepth(ge, 24), noErr);
  EXPECT_EQ(GraphicsExportSetResolution(ge, 300 << 16, 150 << 16), noErr);
  QTAtomContainer back = nullptr;
  ASSERT_EQ(GraphicsExportGetSettingsAsAtomContainer(ge, &back), noErr);
  // Atom offsets belong to one container, so the old value cannot be used in the new one and the
  // atom is looked up again.
  vide = QTFindChildByIndex(back, kParentAtomIsContainer, 'vide', 1, nullptr);
  ASSERT_NE(vide, 0);
  UInt8 data[14] = {};
  long size = 0;
  EXPECT_EQ(QTCopyAtomDataToPtr(back, QTFindChildByIndex(back, vide, 'sptl', 1, nullptr), false, 14, data, &size), noErr);
  // The low byte of the depth; the codec type beside it must survive the change.
  EXPECT_EQ(data[9], 24);
  EXPECT_EQ(memcmp(data, "jpeg", 4), 0);
  EXPECT_EQ(QTCopyAtomDataToPtr(back, QTFindChildByIndex(back, vide, 'thum', 1, nullptr), false, 12, data, &size),
            noErr);
  EXPECT_EQ(memcmp(data, thum, 12), 0);
  UInt8 reso[8] = {};
  EXPECT_EQ(QTCopyAtomDataToPtr(back, QTFindChildByIndex(back, vide, 'reso', 1, nullptr), false, 8, reso, &size), noErr);
  // The first 16 bits are the whole part of the horizontal resolution in 16.16 form.
  EXPECT_EQ(reso[0] << 8 | reso[1], 300);
  QTDisposeAtomContainer(back);
  Handle text = nullptr;
  EXPECT_EQ(GraphicsExportGetSettingsAsText(ge, &text), noErr);
  // Lines are parted by a carriage return, the Mac line end. Depth comes from the later call,
  // quality still from the container.
  EXPECT_EQ(std::string(*text, size_t(GetHandleSize(text))), "Depth: 24-bit colour\rQuality: High");
  DisposeHandle(text);
  // A damaged container changes nothing.
  Handle junk = NewHandle(30);
  memset(*junk, 0xEE, 30);
  EXPECT_EQ(GraphicsExportSetSettingsFromAtomContainer(ge, junk), paramErr);
  EXPECT_EQ(GraphicsExportGetDepth(ge, &depth), noErr);
  EXPECT_EQ(depth, 24);
  DisposeHandle(junk);
  EXPECT_EQ(ComponentFunctionImplemented(ge, kGraphicsExportRequestSettingsSelect), 1);  // a settings dialog
  EXPECT_EQ(ComponentFunctionImplemented(ge, kGraphicsExportGetSettingsAsTextSelect), 1);
  OSType extension = 0;
  EXPECT_EQ(GraphicsExportGetDefaultFileNameExtension(ge, &extension), noErr);
  // The extension is a four-character code, so three letters are padded with a space.
  EXPECT_EQ(extension, OSType('jpg '));
  CloseComponent(ge);
}

TEST_F(GraphicsExport, WithoutInputOrOutputNothingIsWritten) {
  GraphicsExportComponent ge = OpenDefaultComponent('grex', 'BMPf');
  // The odd size of 3 is a marker: it is checked after the failed exports to show that the handle
  // was not touched.
  Handle out = NewHandle(3);
  EXPECT_EQ(GraphicsExportDoExport(ge, nullptr), paramErr);
  EXPECT_EQ(GraphicsExportSetOutputHandle(ge, out), noErr);
  // An output alone is not enough; the missing input gives the same error as having neither.
  EXPECT_EQ(GraphicsExportDoExport(ge, nullptr), paramErr);
  // An importer whose bytes are damaged: its error, and the handle as it was.
  Handle damaged = HandleOf(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 2});
  GraphicsImportComponent gi = OpenDefaultComponent('grip', 'JPEG');
  EXPECT_EQ(GraphicsImportSetDataHandle(gi, damaged), noErr);
  // Setting the damaged importer as input succeeds; its error appears only when the export asks
  // for the image.
  EXPECT_EQ(GraphicsExportSetInputGraphicsImporter(ge, gi), noErr);
  EXPECT_EQ(GraphicsExportDoExport(ge, nullptr), codecBadDataErr);
  EXPECT_EQ(GetHandleSize(out), 3);
  EXPECT_EQ(GraphicsExportSetInputGWorld(ge, nullptr), paramErr);
  // 40, 8-bit grey, is the highest depth the tests set with success; 41 is refused.
  EXPECT_EQ(GraphicsExportSetDepth(ge, 41), paramErr);
  CloseComponent(gi);
  CloseComponent(ge);
  DisposeHandle(damaged);
  DisposeHandle(out);
  // The base exporter exports nothing itself.
  GraphicsExportComponent base = OpenDefaultComponent('grex', 'base');
  EXPECT_EQ(GraphicsExportDoExport(base, nullptr), badComponentSelector);
  CloseComponent(base);
}

}  // namespace
