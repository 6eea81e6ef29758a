// Graphics export with settings: the settings adapted to the image before the export and handed
// back without the per-image values, IPTC data put into JPEG output, exports to handles and files
// (read back by ImageMagick), and a movie exporter's settings as text.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "BigEndian.h"
#include "ComponentCatalogues.h"
#include "ComponentUtils.h"
#include "GraphicsExport.h"
#include "ExportTestSupport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "PStrings.h"
#include "PluginResFile.h"
#include "QTAtomUtils.h"
#include "QuickTimeTesting.h"
#include "ScopeGuards.h"
#include "ScratchFiles.h"
#include "TestPaths.h"

namespace {

using tltest::Contents;
using tltest::Shell;



std::string Bytes(Handle h) { return h ? std::string(*h, size_t(GetHandleSize(h))) : std::string(); }

// The data of 'vide'/<type> in a container, or "none".
std::string Child(QTAtomContainer c, OSType type) {
  QTAtom vide = QTFindChildByIndex(c, kParentAtomIsContainer, 'vide', 1, nullptr);
  QTAtom atom = vide ? QTFindChildByIndex(c, vide, type, 1, nullptr) : 0;
  if (!atom) return "none";
  char data[64] = {};
  long size = 0;
  QTCopyAtomDataToPtr(c, atom, true, sizeof data, data, &size);
  return std::string(data, size_t(size));
}
std::string BE32s(std::initializer_list<UInt32> values) {
  std::string s;
  for (UInt32 v : values) s += {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  return s;
}

class GraphicsExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EnterMovies(), noErr);
    TLNav_Reset();
    fLiveBefore = TLQT_LiveComponentInstances();
  }
  void TearDown() override {
    fExporter.Reset();
    for (GraphicsImportComponent importer : fImporters) CloseComponent(importer);
    EXPECT_EQ(TLQT_LiveComponentInstances(), fLiveBefore);
    TLNav_Reset();
  }
  std::string Path(const char* name) const { return fDir + "/" + name; }
  FSSpec SpecOf(const std::string& path) {
    FSSpec theSpec;
    OSErr err = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
    EXPECT_TRUE(err == noErr || err == fnfErr) << path;
    return theSpec;
  }
  GraphicsImportComponent Importer(const char* name) {
    FSSpec theSpec = SpecOf(std::string(TL_IMAGE_FILES) + "/" + name);
    GraphicsImportComponent importer = nullptr;
    EXPECT_EQ(GetGraphicsImporterForFile(&theSpec, &importer), noErr);
    fImporters.push_back(importer);
    return importer;
  }
  GraphicInput ImporterInput(const char* name) {
    GraphicInput input{};
    input.kind = kGraphicInputImporter;
    input.source = Importer(name);
    return input;
  }
  // A 'PTR ' input of an image file's compressed data and description (kept by the fixture).
  GraphicInput PtrInput(const char* name) {
    GraphicsImportComponent importer = Importer(name);
    EXPECT_EQ(GetCompressedPixelDataInHandle(importer, &fData), noErr);
    EXPECT_EQ(GraphicsImportGetImageDescription(importer, &fDesc), noErr);
    HLock(fData);
    GraphicInput input{};
    input.kind = kGraphicInputPtr;
    input.source = *fData;
    input.size = GetHandleSize(fData);
    input.description = fDesc;
    return input;
  }
  // Exports with an exporter of the format the test keeps open, into a handle.
  OSErr ExportWith(OSType format, GraphicInput* input, Handle* settings, UInt32 flags, Handle* output) {
    ComponentInstance exporter = nullptr;
    EXPECT_EQ(OpenADefaultComponent(GraphicsExporterComponentType, format, &exporter), noErr);
    fExporter.Reset(exporter);
    EXPECT_EQ(QTUtils_SetGraphicsExportInput(exporter, input), noErr);
    *output = NewHandle(0);
    Handle dataRef = NewHandle(sizeof(Handle));
    memcpy(*dataRef, output, sizeof(Handle));
    OSErr err = QTUtils_ExportToDataRefWithExporter(input, dataRef, HandleDataHandlerSubType, exporter, settings, flags);
    DisposeHandle(dataRef);
    return err;
  }
  QTAtomContainer ExporterSettings() {
    QTAtomContainer c = nullptr;
    EXPECT_EQ(GraphicsExportGetSettingsAsAtomContainer(fExporter.Get(), &c), noErr);
    return c;
  }
  ~GraphicsExport() override {
    if (fData) DisposeHandle(fData);
    if (fDesc) DisposeHandle(reinterpret_cast<Handle>(fDesc));
  }
  tltest::CScratchFolder fScratch;
  const std::string fDir = fScratch.Path();
  std::vector<GraphicsImportComponent> fImporters;
  SOwnedComponent fExporter;
  Handle fData = nullptr;
  ImageDescriptionHandle fDesc = nullptr;
  long fLiveBefore = 0;
};

// Flags 0 and no settings: 'thum' says no thumbnail, no 'exif', 'meta' or 'iccp', and 'reso' is
// the description's resolution.
TEST_F(GraphicsExport, PtrInputWithoutFlagsGetsThumbnailOffAndItsResolution) {
  GraphicInput input = PtrInput("dpi300.jpg");
  Handle output = nullptr;
  ASSERT_EQ(ExportWith(kQTFileTypeJPEG, &input, nullptr, 0, &output), noErr);
  QTAtomContainer applied = ExporterSettings();
  EXPECT_EQ(Child(applied, 'thum'), BE32s({0, 160, 120}));
  EXPECT_EQ(Child(applied, 'exif'), "none");
  EXPECT_EQ(Child(applied, 'meta'), "none");
  EXPECT_EQ(Child(applied, 'iccp'), "none");
  EXPECT_EQ(Child(applied, 'reso'), BE32s({300u << 16, 300u << 16}));
  EXPECT_GT(GetHandleSize(output), 100);
  QTDisposeAtomContainer(applied);
  DisposeHandle(output);
}

// EXIF for a JPEG export with a thumbnail and no metadata, but not for an 8-bit grey image whose
// settings name no depth; the settings handed back keep neither 'exif' nor 'reso', and depth 0.
TEST_F(GraphicsExport, ExifFollowsTheFormatAndDepthAndNeverComesBack) {
  struct Case {
    const char* file;
    OSType format;
    const char* exif;
  } cases[] = {
      {"photo.jpg", kQTFileTypeJPEG, "\x01"},
      {"grey.jpg", kQTFileTypeJPEG, "none"},
      {"photo.jpg", kQTFileTypePNG, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    GraphicInput input = ImporterInput(c.file);
    Handle settings = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&settings), noErr);
    Handle output = nullptr;
    ASSERT_EQ(ExportWith(c.format, &input, &settings, kGraphicExportWriteThumbnail, &output), noErr);
    QTAtomContainer applied = ExporterSettings();
    EXPECT_EQ(Child(applied, 'exif'), c.exif);
    EXPECT_EQ(Child(applied, 'thum'), BE32s({1, 160, 120}));
    QTDisposeAtomContainer(applied);
    EXPECT_EQ(Child(settings, 'exif'), "none");
    EXPECT_EQ(Child(settings, 'reso'), "none");
    EXPECT_EQ(Child(settings, 'thum'), BE32s({1, 160, 120}));
    EXPECT_EQ(GetExportSettingsDepth(settings, 0), 0);  // the caller named no depth
    DisposeHandle(settings);
    DisposeHandle(output);
  }
  // A depth the caller names stays.
  GraphicInput input = ImporterInput("photo.jpg");
  Handle settings = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&settings), noErr);
  QTAtom vide = 0, sptl = 0;
  const UInt8 data[14] = {'j', 'p', 'e', 'g', 0, 0, 0, 0, 0, 40, 0, 0, 2, 0};
  ASSERT_EQ(QTInsertChild(settings, kParentAtomIsContainer, 'vide', 1, 0, 0, nullptr, &vide), noErr);
  ASSERT_EQ(QTInsertChild(settings, vide, 'sptl', 1, 0, sizeof data, const_cast<UInt8*>(data), &sptl), noErr);
  Handle output = nullptr;
  ASSERT_EQ(ExportWith(kQTFileTypeJPEG, &input, &settings, kGraphicExportWriteThumbnail, &output), noErr);
  EXPECT_EQ(GetExportSettingsDepth(settings, 0), 40);
  QTAtomContainer applied = ExporterSettings();
  EXPECT_EQ(Child(applied, 'exif'), "none");  // grey asked for: no EXIF
  QTDisposeAtomContainer(applied);
  DisposeHandle(settings);
  DisposeHandle(output);
}

// The metadata and profile are embedded only with their flags; 'meta' holds the flattened user
// data, and IPTC data go into the JPEG output as an APP13 segment just before the start of scan,
// every other byte unchanged.
TEST_F(GraphicsExport, MetadataProfileAndIPTCInjection) {
  UserData metadata = nullptr;
  ASSERT_EQ(NewUserData(&metadata), noErr);
  const char iptc[] = "\x1c\x02\x05\x00\x05Title";
  Handle item = NewHandle(sizeof iptc - 1);
  memcpy(*item, iptc, sizeof iptc - 1);
  ASSERT_EQ(AddUserData(metadata, item, 'iptc'), noErr);
  Handle profile = NewHandle(4);
  memcpy(*profile, "ICCP", 4);

  GraphicInput input = ImporterInput("photo.jpg");
  Handle plain = nullptr;
  ASSERT_EQ(ExportWith(kQTFileTypeJPEG, &input, nullptr, 0, &plain), noErr);
  input.metadata = metadata;
  input.profile = profile;
  Handle output = nullptr;
  ASSERT_EQ(ExportWith(kQTFileTypeJPEG, &input, nullptr, kGraphicExportEmbedMetadata | kGraphicExportEmbedProfile,
                       &output),
            noErr);
  QTAtomContainer applied = ExporterSettings();
  Handle flat = NewHandle(0);
  ASSERT_EQ(PutUserDataIntoHandle(metadata, flat), noErr);
  EXPECT_EQ(Child(applied, 'meta'), Bytes(flat));
  EXPECT_EQ(Child(applied, 'iccp'), "ICCP");
  EXPECT_EQ(Child(applied, 'exif'), "none");  // IPTC alone is no reason for EXIF
  QTDisposeAtomContainer(applied);

  const std::string before = Bytes(plain), after = Bytes(output);
  const size_t sos = before.find("\xFF\xDA");
  ASSERT_NE(sos, std::string::npos);
  std::string segment = std::string("\xFF\xED\x00", 3) + char(sizeof iptc - 1 + 16) + std::string("Photoshop 3.0\0", 14) +
                        std::string(iptc, sizeof iptc - 1);
  EXPECT_EQ(after, before.substr(0, sos) + segment + before.substr(sos));
  std::ofstream(Path("iptc.jpg"), std::ios::binary) << after;
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + Path("iptc.jpg") + "'"), "JPEG 13 9");

  // Without the flags nothing is embedded.
  input.metadata = metadata;
  Handle none = nullptr;
  ASSERT_EQ(ExportWith(kQTFileTypeJPEG, &input, nullptr, 0, &none), noErr);
  EXPECT_EQ(Bytes(none), before);
  applied = ExporterSettings();
  EXPECT_EQ(Child(applied, 'meta'), "none");
  EXPECT_EQ(Child(applied, 'iccp'), "none");
  QTDisposeAtomContainer(applied);
  DisposeHandle(none);
  DisposeHandle(plain);
  DisposeHandle(output);
  DisposeHandle(flat);
  DisposeHandle(item);
  DisposeHandle(profile);
  DisposeUserData(metadata);
}

// IPTC data too long for the segment's 16-bit length answer -50 instead of writing a length that
// wrapped around.
TEST_F(GraphicsExport, OversizedIPTCAnswersAnErrorInsteadOfAWrappedLength_MendedFault) {
  UserData metadata = nullptr;
  ASSERT_EQ(NewUserData(&metadata), noErr);
  Handle item = NewHandleClear(65535 - 15);
  ASSERT_EQ(AddUserData(metadata, item, 'iptc'), noErr);
  GraphicInput input = ImporterInput("photo.jpg");
  input.metadata = metadata;
  Handle output = nullptr;
  EXPECT_EQ(ExportWith(kQTFileTypeJPEG, &input, nullptr, kGraphicExportEmbedMetadata, &output), paramErr);
  DisposeHandle(output);
  SetHandleSize(item, 65535 - 16);  // the largest that fits
  ASSERT_EQ(RemoveUserData(metadata, 'iptc', 1), noErr);
  ASSERT_EQ(AddUserData(metadata, item, 'iptc'), noErr);
  ASSERT_EQ(ExportWith(kQTFileTypeJPEG, &input, nullptr, kGraphicExportEmbedMetadata, &output), noErr);
  EXPECT_NE(Bytes(output).find("\xFF\xED\xFF\xFF"), std::string::npos);
  DisposeHandle(output);
  DisposeHandle(item);
  DisposeUserData(metadata);
}

// Exports to a handle and to files, read back by ImageMagick; the errors of each.
TEST_F(GraphicsExport, ExportsToHandlesAndFiles) {
  GraphicInput input = ImporterInput("rgb.png");
  Handle out = NewHandle(10);  // a handle passed in is disposed of
  ASSERT_EQ(QTUtils_ExportToHandle(&input, &out, kQTFileTypeBMP, nullptr, 0), noErr);
  ASSERT_NE(out, nullptr);
  std::ofstream(Path("h.bmp"), std::ios::binary) << Bytes(out);
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + Path("h.bmp") + "'"), "BMP3 13 9");
  DisposeHandle(out);
  out = nullptr;
  EXPECT_EQ(QTUtils_ExportToHandle(&input, &out, 'ZZZZ', nullptr, 0), cantFindHandler);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(QTUtils_ExportToHandle(&input, nullptr, kQTFileTypePNG, nullptr, 0), paramErr);

  FSSpec target = SpecOf(Path("f.png"));
  Handle settings = nullptr;
  ASSERT_EQ(QTUtils_ExportToFile(&input, &target, kQTFileTypePNG, &settings, 0), noErr);
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + Path("f.png") + "'"), "PNG 13 9");
  EXPECT_EQ(Shell("convert '" + Path("f.png") + "' -format '%[pixel:p{0,0}]' info:"), "srgb(255,0,0)");
  ASSERT_NE(settings, nullptr);  // handed back, made for the caller
  EXPECT_EQ(Child(settings, 'reso'), "none");
  DisposeHandle(settings);
  EXPECT_EQ(QTUtils_ExportToFile(&input, &target, 'ZZZZ', nullptr, 0), cantFindHandler);
  input.kind = 'XXXX';
  EXPECT_EQ(QTUtils_ExportToFile(&input, &target, kQTFileTypePNG, nullptr, 0), paramErr);
  EXPECT_EQ(Shell("identify -format '%m' '" + Path("f.png") + "'"), "PNG");
}

// A failed export to a file leaves the file there as it was (the target is no longer deleted
// first), and exporting an importer's image over the file it reads answers -48.
TEST_F(GraphicsExport, FailedExportKeepsTheFileAndTheSourceIsNeverOverwritten_MendedFault) {
  std::ofstream(Path("keep.jpg"), std::ios::binary) << "previous";
  char junk[64];
  GraphicInput bad = tltest::DamagedJPEGInput(junk, sizeof junk);
  ImageDescriptionHandle desc = bad.description;
  FSSpec keep = SpecOf(Path("keep.jpg"));
  EXPECT_NE(QTUtils_ExportToFile(&bad, &keep, kQTFileTypeJPEG, nullptr, 0), noErr);
  EXPECT_EQ(Contents(Path("keep.jpg")), "previous");
  EXPECT_EQ(Shell("ls -A '" + fDir + "'"), "keep.jpg");
  DisposeHandle(reinterpret_cast<Handle>(desc));

  const std::string copy = Path("source.png");
  ASSERT_EQ(Shell("cp '" + std::string(TL_IMAGE_FILES) + "/rgb.png' '" + copy + "' && echo ok"), "ok");
  FSSpec source = SpecOf(copy);
  GraphicInput input{};
  input.kind = kGraphicInputImporter;
  GraphicsImportComponent importer = nullptr;
  ASSERT_EQ(GetGraphicsImporterForFile(&source, &importer), noErr);
  fImporters.push_back(importer);
  input.source = importer;
  const std::string before = Contents(copy);
  EXPECT_EQ(QTUtils_ExportToFile(&input, &source, kQTFileTypeJPEG, nullptr, 0), dupFNErr);
  EXPECT_EQ(Contents(copy), before);
}

// The export with the dialog: the person's format, file and settings come back.
TEST_F(GraphicsExport, ExportWithPromptHandsBackTheChoice) {
  tltest::SPluginResFile resources(tltest::PluginResourcesPath());
  GraphicInput input = ImporterInput("rgb.png");
  FSSpec chosen;
  OSType format = kQTFileTypeTIFF;
  Handle settings = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&settings), noErr);
  Str255 name, prompt;
  CopyC2PStr("frame", name);
  CopyC2PStr("Save the frame", prompt);
  TLNav_QueueSaveAs(fDir.c_str(), "frame.tif", false);
  ASSERT_EQ(QTUtils_ExportToFileWithPrompt(&input, name, prompt, &chosen, &format, &settings, 0), noErr);
  char title[64] = {};
  TLNav_ShownTitle(TLNav_DialogCount() - 1, title, sizeof title);
  EXPECT_STREQ(title, "Save the frame");
  EXPECT_EQ(format, OSType(kQTFileTypeTIFF));
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + Path("frame.tif") + "'"), "TIFF 13 9");
  EXPECT_EQ(Child(settings, 'thum'), BE32s({0, 160, 120}));
  // Cancelled: the out FSSpec is cleared and nothing else changes.
  EXPECT_EQ(QTUtils_ExportToFileWithPrompt(&input, name, prompt, &chosen, &format, &settings, 0), userCanceledErr);
  FSSpec cleared;
  memset(&cleared, 0, sizeof cleared);
  EXPECT_EQ(memcmp(&chosen, &cleared, sizeof cleared), 0);
  DisposeHandle(settings);
}

// The depth field of 'sptl', and the children that a null handle removes.
TEST(GraphicsExportSettings, DepthAndChildren) {
  QTAtomContainer c = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&c), noErr);
  EXPECT_EQ(GetExportSettingsDepth(c, 0), 0);
  EXPECT_EQ(SetExportSettingsDepth(c, 0, 8), paramErr);
  QTAtom vide = 0, sptl = 0;
  const UInt8 data[14] = {'p', 'n', 'g', ' ', 0, 0, 0, 0, 0, 24, 0, 0, 2, 0};
  ASSERT_EQ(QTInsertChild(c, kParentAtomIsContainer, 'vide', 1, 0, 0, nullptr, &vide), noErr);
  ASSERT_EQ(QTInsertChild(c, vide, 'sptl', 1, 0, sizeof data, const_cast<UInt8*>(data), &sptl), noErr);
  EXPECT_EQ(GetExportSettingsDepth(c, 0), 24);
  EXPECT_EQ(SetExportSettingsDepth(c, vide, 40), noErr);
  EXPECT_EQ(GetExportSettingsDepth(c, vide), 40);
  EXPECT_EQ(Child(c, 'sptl').substr(0, 4), "png ");  // the rest of the 14 bytes as they were
  Handle tags = NewHandle(3);
  memcpy(*tags, "abc", 3);
  EXPECT_EQ(ApplyTagSetting(c, vide, tags), noErr);
  EXPECT_EQ(Child(c, 'meta'), "abc");
  EXPECT_EQ(ApplyTagSetting(c, vide, nullptr), noErr);
  EXPECT_EQ(Child(c, 'meta'), "none");
  EXPECT_FALSE(HasResolutionSetting(c, vide));
  EXPECT_EQ(ApplyResolutionSetting(c, vide, 72L << 16, 144L << 16), noErr);
  EXPECT_TRUE(HasResolutionSetting(c, vide));
  EXPECT_EQ(RemoveResolutionSetting(c, vide), noErr);
  EXPECT_FALSE(HasResolutionSetting(c, vide));
  EXPECT_EQ(RemoveExifSetting(c, vide), noErr);  // nothing to remove
  DisposeHandle(tags);
  QTDisposeAtomContainer(c);
}

// A movie exporter's settings as one line: codec name (or type), depth, quality word, frame rate.
TEST(MovieExportSettingsText, OneLineFromTheVideoSettings) {
  struct Case {
    OSType codec;
    UInt32 quality;
    Fixed rate;
    bool temporal;
    const char* text;
  } cases[] = {
      {'jpeg', 0x200, 0, true, "Codec: 'Photo - JPEG', Depth: 24, Normal Quality, Frame Rate: Best"},
      {'raw ', 0, 30L << 16, true, "Codec: 'None', Depth: 24, Min Quality, Frame Rate: 30.00"},
      {'zzzz', 1024, 0, false, "Codec: 'zzzz', Depth: 24, Lossless Quality"},
      {'jpeg', 700, 0x8000, true, "Codec: 'Photo - JPEG', Depth: 24, Unknown Quality, Frame Rate: 0.50"},
  };
  MovieExportComponent exporter = nullptr;
  ASSERT_EQ(OpenADefaultComponent(MovieExportType, kQTFileTypeMovie, &exporter), noErr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QTAtomContainer settings = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&settings), noErr);
    QTAtom vide = 0, atom = 0;
    UInt8 sptl[14] = {}, tprl[12] = {};
    PutBigEndian32(sptl, c.codec);
    sptl[9] = 24;
    PutBigEndian32(sptl + 10, c.quality);
    PutBigEndian32(tprl + 4, UInt32(c.rate));
    ASSERT_EQ(QTInsertChild(settings, kParentAtomIsContainer, 'vide', 1, 0, 0, nullptr, &vide), noErr);
    ASSERT_EQ(QTInsertChild(settings, vide, 'sptl', 1, 0, sizeof sptl, sptl, &atom), noErr);
    if (c.temporal) {
      ASSERT_EQ(QTInsertChild(settings, vide, 'tprl', 1, 0, sizeof tprl, tprl, &atom), noErr);
    }
    ASSERT_EQ(MovieExportSetSettingsFromAtomContainer(exporter, settings), noErr);
    char text[256] = "junk";
    EXPECT_EQ(QTUtils_GetMovieExportSettingsAsText(exporter, text, sizeof text), noErr);
    EXPECT_STREQ(text, c.text);
    char small[12] = "junk";
    EXPECT_EQ(QTUtils_GetMovieExportSettingsAsText(exporter, small, sizeof small), noErr);
    EXPECT_EQ(strlen(small), 11u);  // bounded by the size given
    QTDisposeAtomContainer(settings);
  }
  char text[8];
  EXPECT_EQ(QTUtils_GetMovieExportSettingsAsText(nullptr, text, sizeof text), paramErr);
  EXPECT_EQ(QTUtils_GetMovieExportSettingsAsText(exporter, nullptr, sizeof text), paramErr);
  EXPECT_EQ(QTUtils_GetMovieExportSettingsAsText(exporter, text, 0), paramErr);
  // A sound exporter has no video settings: an empty text.
  MovieExportComponent sound = nullptr;
  ASSERT_EQ(OpenADefaultComponent(MovieExportType, kQTFileTypeAIFF, &sound), noErr);
  strcpy(text, "junk");
  EXPECT_EQ(QTUtils_GetMovieExportSettingsAsText(sound, text, sizeof text), noErr);
  EXPECT_STREQ(text, "");
  CloseComponent(sound);
  CloseComponent(exporter);
}

}  // namespace
