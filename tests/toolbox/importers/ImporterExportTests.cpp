// The image importer's export: to handles, files and through the export dialog, the corrected
// description of PICT data going with the compressed data, and the picture at the file's own
// resolution.
#include <gtest/gtest.h>

#include "GraphicsExport.h"
#include "ImporterTestSupport.h"
#include "MacOSTesting.h"
#include "Navigation.h"
#include "QTAtomUtils.h"
#include "QuickTimeErrors.h"

namespace {

using namespace imptest;

// These tests export images through CImporter and read the results back with a new importer,
// comparing pixels instead of file bytes. They cover export to a handle, to a file and through the
// save dialog, and the making of a picture at the image's own resolution. The dialog is simulated:
// a test queues the answer first, then calls the export and can ask which file name was shown. The
// queue is shared state, so it is reset after each test.
class ImporterExport : public CImporterTest {
 protected:
  void TearDown() override {
    TLNav_Reset();
    CImporterTest::TearDown();
  }
};

// What an importer of the bytes draws at natural size.
CRGBA Decoded(const Bytes& bytes, OSType subtype) {
  ComponentInstance ci = nullptr;
  // The importer gets its own copy of the bytes, so the same steps serve for a handle's contents
  // and for a file read into memory.
  EXPECT_EQ(CImporterFactory::NewImporterForBuffer(bytes.data(), long(bytes.size()), subtype, &ci), noErr);
  CRGBA pixels = DrawNatural(ci);
  CImporterFactory::DestroyImporter(ci);
  return pixels;
}

TEST_F(ImporterExport, ToAHandleInAnyFormatOfAnExporter) {
  CImporter* importer = OpenObject("rgb.png");
  // The image is compared as drawn over white, since that is how the exported result is seen when
  // it is drawn again.
  const CRGBA expected = ExpectedOverWhite("rgb.png.rgba", 13, 9);
  Handle out = NewHandle(5);  // a handle passed in goes
  ASSERT_EQ(importer->ExportToHandle(&out, 'PNGf', nullptr, 0), noErr);
  EXPECT_EQ(MaxDifference(Decoded(BytesOf(out), 'PNGf'), expected), 0);
  // The handle of the first export goes in again and is replaced, so it is not disposed of here.
  // The two embedding flags must not change the pixels.
  ASSERT_EQ(importer->ExportToHandle(&out, 'BMPf', nullptr, kGraphicExportEmbedProfile | kGraphicExportEmbedMetadata),
            noErr);
  EXPECT_EQ(MaxDifference(Decoded(BytesOf(out), 'BMPf'), expected), 0);
  EXPECT_EQ(importer->ExportToHandle(&out, 'none', nullptr, 0), cantFindHandler);
  // A failed export leaves null in the handle, so nothing is left to dispose of at the end.
  EXPECT_EQ(out, nullptr);
  CImporterFactory::DestroyImporter(importer);
}

TEST_F(ImporterExport, CorrectedPictDescriptionsGoWithTheCompressedData) {
  // An 8-bit picture whose table is named grey table 40: the exporter gets the picture's data
  // with the corrected description.
  PicHandle picture = reinterpret_cast<PicHandle>(HandleOf(IndexedPict(40, 256)));
  CImporter* importer = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForPict(picture, &importer), noErr);
  ASSERT_EQ(importer->LoadImageDesc(), noErr);
  // This proves that the picture did need its colour table corrected; otherwise the pixel check
  // below would show nothing about the correction.
  ASSERT_EQ(importer->GetDescriptionFixups(), UInt32(kImporterColorTableFixed));
  Handle out = nullptr;
  ASSERT_EQ(importer->ExportToHandle(&out, 'PNGf', nullptr, 0), noErr);
  const CRGBA pixels = Decoded(BytesOf(out), 'PNGf');
  ASSERT_EQ(pixels.width, 3);
  // Index 5 of a grey ramp of 256 (white first): 250.
  EXPECT_EQ(Bytes(pixels.At(1, 1), pixels.At(1, 1) + 3), Bytes({250, 250, 250}));
  DisposeHandle(out);
  DisposeHandle(reinterpret_cast<Handle>(picture));
  CImporterFactory::DestroyImporter(importer);
}

TEST_F(ImporterExport, ToFilesButNeverOntoItsOwnAndAFailureKeepsTheFile_MendedFault) {
  const std::string own = TempPath("own.png");
  // The test works on a copy, so the fixture stays whole even if the export should write to it.
  WriteBytes(own, ReadBytes(FixturePath("rgb.png")));
  FSSpec ownSpec = SpecOf(own);
  CImporter* importer = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForFile(&ownSpec, &importer), noErr);
  // The importer still reads from this file, so writing the export there would destroy its source.
  // The call is refused before the file changes.
  EXPECT_EQ(importer->ExportToFile(&ownSpec, 'JPEG', nullptr, 0), dupFNErr);
  EXPECT_EQ(ReadBytes(own), ReadBytes(FixturePath("rgb.png"))) << "the image's own file is left alone";
  const std::string target = TempPath("copy.bmp");
  FSSpec targetSpec = SpecOf(target);
  ASSERT_EQ(importer->ExportToFile(&targetSpec, 'BMPf', nullptr, 0), noErr);
  EXPECT_EQ(MaxDifference(Decoded(ReadBytes(target), 'BMPf'), ExpectedOverWhite("rgb.png.rgba", 13, 9)), 0);
  EXPECT_EQ(importer->ExportToFile(&targetSpec, 'none', nullptr, 0), cantFindHandler);
  CImporterFactory::DestroyImporter(importer);

  // Damaged image bytes: the export fails and the file that was there stays.
  Bytes damaged = ReadBytes(FixturePath("photo.jpg"));
  // Half a JPEG can still be opened, since opening does not decode it. The damage shows when the
  // export needs the pixels.
  damaged.resize(damaged.size() / 2);
  CImporter* broken = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForBuffer(damaged.data(), long(damaged.size()), 'JPEG', &broken), noErr);
  // The target already holds the good export from above; its bytes must survive the failed one.
  const Bytes before = ReadBytes(target);
  EXPECT_NE(broken->ExportToFile(&targetSpec, 'BMPf', nullptr, 0), noErr);
  EXPECT_EQ(ReadBytes(target), before);
  CImporterFactory::DestroyImporter(broken);
}

TEST_F(ImporterExport, ThroughTheDialogOfferingTheSettingsNameElseTheImages) {
  CImporter* importer = OpenObject("rgb.png");
  char shown[256];
  FSSpec chosen{};
  OSType format = 'PNGf';
  // The answer must be queued before the export asks for it.
  TLNav_QueueSaveAs(fScratch.Path().c_str(), "chosen.png", false);
  ASSERT_EQ(importer->ExportToFileWithPrompt(nullptr, &chosen, &format, nullptr, 0), noErr);
  // The dialog shown last has the index count - 1.
  TLNav_ShownFileName(TLNav_DialogCount() - 1, shown, sizeof shown);
  EXPECT_STREQ(shown, "rgb.png");
  EXPECT_EQ(format, OSType('PNGf'));
  // The name is a Pascal string: its first byte is the length and the characters follow.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(chosen.name + 1), chosen.name[0]), "chosen.png");
  EXPECT_EQ(MaxDifference(Decoded(ReadBytes(TempPath("chosen.png")), 'PNGf'), ExpectedOverWhite("rgb.png.rgba", 13, 9)),
            0);

  // A name in the settings is offered instead; the settings chosen come back.
  QTAtomContainer settings = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&settings), noErr);
  const std::string offered = "from-settings.png";
  Str255 name;
  name[0] = UInt8(offered.size());
  memcpy(name + 1, offered.data(), offered.size());
  QTAtom atom = 0;
  // The atom holds the whole Pascal string with its length byte: 17 characters and 1 byte make 18.
  ASSERT_EQ(QTInsertChild(settings, kParentAtomIsContainer, 'FNAM', 1, 0, name[0] + 1, name, &atom), noErr);
  Handle settingsHandle = reinterpret_cast<Handle>(settings);
  TLNav_QueueSaveAs(fScratch.Path().c_str(), "second.png", false);
  ASSERT_EQ(importer->ExportToFileWithPrompt(nullptr, &chosen, &format, &settingsHandle, 0), noErr);
  TLNav_ShownFileName(TLNav_DialogCount() - 1, shown, sizeof shown);
  EXPECT_STREQ(shown, "from-settings.png");
  // Just the addresses are compared. The call has taken over the old container, so the new one
  // alone is disposed of below.
  EXPECT_NE(settingsHandle, reinterpret_cast<Handle>(settings)) << "the settings chosen replace the caller's";
  DisposeHandle(settingsHandle);

  TLNav_QueueCancel();
  EXPECT_EQ(importer->ExportToFileWithPrompt(nullptr, &chosen, &format, nullptr, 0), userCanceledErr);
  CImporterFactory::DestroyImporter(importer);
}

TEST_F(ImporterExport, PicturesAtTheFilesOwnResolution) {
  // A JPEG: its PICT export without the 512-byte file header.
  CImporter* jpeg = OpenObject("photo.jpg");
  PicHandle picture = nullptr;
  ASSERT_EQ(jpeg->GetAsPictureOfSameResolution(&picture), noErr);
  const Bytes bytes = BytesOf(reinterpret_cast<Handle>(picture));
  ASSERT_GT(bytes.size(), 10u);
  // A picture starts with a 2-byte size, followed by the frame as top, left, bottom and right: 0,
  // 0, 9, 13. If the 512-byte header were still there, these bytes would not show the frame.
  EXPECT_EQ(Bytes(bytes.begin() + 2, bytes.begin() + 10), Bytes({0, 0, 0, 0, 0, 9, 0, 13})) << "the frame first";
  CImporter* back = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForPict(picture, &back), noErr);
  Rect r{};
  EXPECT_EQ(back->GetNaturalBounds(&r), noErr);
  EXPECT_EQ(r.right, 13);
  CImporterFactory::DestroyImporter(back);
  DisposeHandle(reinterpret_cast<Handle>(picture));
  CImporterFactory::DestroyImporter(jpeg);

  // A host picture (its trailer of zeros): the picture comes back without the trailer.
  PicHandle own = PictureOf("rgb.pict");
  const Bytes pict = BytesOf(reinterpret_cast<Handle>(own));
  Bytes host = pict;
  // Six zeros after the picture's end make the trailer; they are not part of the picture.
  host.insert(host.end(), 6, 0);
  PicHandle hostPicture = reinterpret_cast<PicHandle>(HandleOf(host));
  CImporter* importer = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForASIPict(hostPicture, &importer), noErr);
  picture = nullptr;
  ASSERT_EQ(importer->GetAsPictureOfSameResolution(&picture), noErr);
  EXPECT_EQ(BytesOf(reinterpret_cast<Handle>(picture)), pict) << "the zero trailer is cut (it used to stay)";
  DisposeHandle(reinterpret_cast<Handle>(picture));
  CImporterFactory::DestroyImporter(importer);
  // The picture alone stays whole.
  importer = nullptr;
  // Without a trailer nothing may be cut, or the picture would lose bytes of its own.
  ASSERT_EQ(CImporterFactory::NewImporterForPict(own, &importer), noErr);
  picture = nullptr;
  ASSERT_EQ(importer->GetAsPictureOfSameResolution(&picture), noErr);
  EXPECT_EQ(BytesOf(reinterpret_cast<Handle>(picture)), pict);
  DisposeHandle(reinterpret_cast<Handle>(picture));
  CImporterFactory::DestroyImporter(importer);
  // The importers worked on copies, so the test still owns both source pictures.
  DisposeHandle(reinterpret_cast<Handle>(hostPicture));
  DisposeHandle(reinterpret_cast<Handle>(own));
}

}  // namespace
