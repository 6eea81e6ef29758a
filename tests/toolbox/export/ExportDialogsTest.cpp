// The movie and image export dialogs, played by the scripted person of the Navigation Services
// stand-in, with the exporters' headless settings dialogs of the QuickTime stand-in.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "ComponentCatalogues.h"
#include "ExportDialogs.h"
#include "ExportTestSupport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Movies.h"
#include "PStrings.h"
#include "PluginResFile.h"
#include "QTAtomUtils.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"
#include "TestPaths.h"

namespace {

using tltest::Contents;
using tltest::PathOf;
using tltest::Shell;

struct P {
  explicit P(const char* text) { CopyC2PStr(text, s); }
  Str255 s;
};




// The last dialog's custom items: 1 the popup, 2 the options button, 3 the settings text.
TLNavShownItem Shown(long item) {
  TLNavShownItem shown{};
  EXPECT_EQ(TLNav_ShownCustomItem(TLNav_DialogCount() - 1, item, &shown), noErr);
  return shown;
}
std::string Text(const TLNavShownItem& item) { return std::string(reinterpret_cast<const char*>(item.text + 1), item.text[0]); }
std::string MenuItem(long index) {
  char text[256] = {};
  TLNav_ShownCustomMenuItem(TLNav_DialogCount() - 1, 1, index, text, sizeof text);
  return text;
}
std::string ShownName() {
  char name[256] = {};
  TLNav_ShownFileName(TLNav_DialogCount() - 1, name, sizeof name);
  return name;
}

// A settings container: 'vide' holding 'sptl' (14 bytes) and, when given, 'tprl' (12 bytes).
QTAtomContainer VideoSettings(const UInt8* sptl, const UInt8* tprl) {
  QTAtomContainer c = nullptr;
  QTAtom vide = 0, atom = 0;
  EXPECT_EQ(QTNewAtomContainer(&c), noErr);
  EXPECT_EQ(QTInsertChild(c, kParentAtomIsContainer, 'vide', 1, 0, 0, nullptr, &vide), noErr);
  EXPECT_EQ(QTInsertChild(c, vide, 'sptl', 1, 0, 14, const_cast<UInt8*>(sptl), &atom), noErr);
  if (tprl) {
    EXPECT_EQ(QTInsertChild(c, vide, 'tprl', 1, 0, 12, const_cast<UInt8*>(tprl), &atom), noErr);
  }
  return c;
}

// The dialog's own items come first (the stand-in's Save and Cancel buttons).
constexpr DialogItemIndex kFirst = 2;

class ExportDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EnterMovies(), noErr);
    ASSERT_GT(fResources.File(), 0);
    TLNav_Reset();
    TLQT_ResetExportSettingsDialogs();
    fLiveBefore = TLQT_LiveComponentInstances();
  }
  void TearDown() override {
    EXPECT_EQ(TLQT_LiveComponentInstances(), fLiveBefore);  // every exporter opened was closed
    TLNav_Reset();
    TLQT_ResetExportSettingsDialogs();
  }
  std::string Path(const char* name) const { return fDir + "/" + name; }
  GraphicsImportComponent Importer(const char* name) {
    FSSpec theSpec;
    EXPECT_EQ(TLFS_MakeFSSpecFromPath((std::string(TL_IMAGE_FILES) + "/" + name).c_str(), &theSpec), noErr);
    GraphicsImportComponent importer = nullptr;
    EXPECT_EQ(GetGraphicsImporterForFile(&theSpec, &importer), noErr);
    return importer;
  }
  static GraphicInput ImporterInput(GraphicsImportComponent importer) {
    GraphicInput input{};
    input.kind = kGraphicInputImporter;
    input.source = importer;
    return input;
  }
  // Position of the named format in the image dialog's popup (1-based), 0 when absent.
  static long ImageFormatPosition(OSType subtype) {
    Handle list = QTUtils_CopySortedGraphicExporterInfoHandle();
    long count = GetHandleSize(list) / long(sizeof(ExporterInfo)), found = 0;
    for (long i = 0; i < count; ++i)
      if (reinterpret_cast<ExporterInfo*>(*list)[i].subtype == subtype) found = i + 1;
    QTUtils_DisposeExporterInfoHandle(list);
    return found;
  }
  tltest::SPluginResFile fResources{tltest::PluginResourcesPath()};
  tltest::CScratchFolder fScratch;
  const std::string fDir = fScratch.Path();
  long fLiveBefore = 0;
};

Movie OpenMovie(const char* name) {
  FSSpec theSpec;
  EXPECT_EQ(TLFS_MakeFSSpecFromPath((std::string(TL_MOVIE_FIXTURES) + "/" + name).c_str(), &theSpec), noErr);
  short refNum = 0, resID = 0;
  Movie movie = nullptr;
  EXPECT_EQ(OpenMovieFile(&theSpec, &refNum, fsRdPerm), noErr);
  EXPECT_EQ(NewMovieFromFile(&movie, refNum, &resID, nullptr, 0, nullptr), noErr);
  CloseMovieFile(refNum);
  return movie;
}

std::string ExporterSubtypes(Handle list) {
  std::string out;
  long count = list ? GetHandleSize(list) / long(sizeof(ExporterInfo)) : 0;
  for (long i = 0; i < count; ++i) {
    char code[5];
    OSTypeToCString(reinterpret_cast<ExporterInfo*>(*list)[i].subtype, code);
    out += std::string(out.empty() ? "" : ",") + code;
  }
  return out;
}

// The movie exporter list: the media of the movie or track, the pair list and the request's
// flags decide what is offered, sorted by name ignoring case.
TEST_F(ExportDialogs, MovieExporterListFollowsTheMediaPairsAndFlags) {
  Movie sound = OpenMovie("sound.mov");
  Movie both = OpenMovie("both.mov");
  ASSERT_TRUE(sound && both);
  // A test exporter without the source-media flag: its manufacturer stands for its media.
  ComponentDescription cd = {MovieExportType, 'vTST', 'vide', canMovieExportFiles, 0};
  Component test = TLQT_RegisterTestComponent(&cd, P("aaa video").s, nullptr, nullptr, 0);
  ASSERT_NE(test, nullptr);
  const NavExportPair movieOnly[] = {{kQTFileTypeMovie, 0}};
  const NavExportPair nothing[] = {{'ZZZZ', 0}};
  const NavExportPair wrongMaker[] = {{kQTFileTypeAIFF, 'xxxx'}};
  struct Case {
    const char* what;
    Movie movie;
    bool firstTrack;
    UInt32 flags;
    const NavExportPair* pairs;
    long pairCount;
    const char* subtypes;
  } cases[] = {
      // "aaa video" sorts first ignoring case; the sound movie offers no video exporter
      {"sound movie", sound, false, 0, nullptr, 0, "AIFF,MooV,WAVE,ULAW"},
      {"both movie", both, false, 0, nullptr, 0, "vTST,AIFF,BMPf,PICT,MooV,WAVE,ULAW"},
      {"video track", both, true, 0, nullptr, 0, "vTST,BMPf,PICT,MooV"},
      {"movie pair", both, false, 0, movieOnly, 1, "MooV"},
      {"no pair fits", both, false, 0, nothing, 1, ""},
      {"other manufacturer", sound, false, 0, wrongMaker, 1, ""},
      {"validated", sound, false, kNavExportValidateMovie, nullptr, 0, "AIFF,MooV,WAVE,ULAW"},
      {"from procedures", both, false, kNavExportFromProcedures, nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavExportParamBlock request{};
    request.flags = c.flags;
    request.pairs = c.pairs;
    request.pairCount = c.pairCount;
    Track track = c.firstTrack ? GetMovieIndTrack(c.movie, 1) : nullptr;
    Handle list = BuildMovieExporterInfoHandle(&request, c.movie, track);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ExporterSubtypes(list), c.subtypes);
    if (GetHandleSize(list) >= long(sizeof(ExporterInfo))) {
      const ExporterInfo& first = *reinterpret_cast<ExporterInfo*>(*list);
      EXPECT_EQ(first.fileType, first.subtype);
      EXPECT_EQ(first.creator, OSType('TVOD'));
    }
    DisposeHandle(list);
  }
  // No exporter fits: the dialog answers -8961 without showing anything.
  NavExportParamBlock request{};
  request.pairs = nothing;
  request.pairCount = 1;
  MovieInput input = {both, nullptr, 0, TimeValue(0xFFFFFFFF)};
  EXPECT_EQ(NavExportMovieParamBlockDialog(&input, &request), kNoExporterErr);
  EXPECT_EQ(TLNav_DialogCount(), 0);
  input.movie = nullptr;
  EXPECT_EQ(NavExportMovieParamBlockDialog(&input, &request), paramErr);
  EXPECT_EQ(NavExportMovieParamBlockDialog(nullptr, &request), paramErr);
  EXPECT_EQ(NavExportMovieParamBlockDialog(&input, nullptr), paramErr);
  UnregisterComponent(test);
  DisposeMovie(sound);
  DisposeMovie(both);
}

// The movie dialog: the popup lists the exporters with the preselected one shown, a choice in it
// changes the file name's extension and the settings text, and the options button runs the
// exporter's settings dialog. The chosen exporter and its settings come back.
TEST_F(ExportDialogs, MovieDialogFormatsOptionsAndReply) {
  Movie both = OpenMovie("both.mov");
  ASSERT_NE(both, nullptr);
  NavExportParamBlock request{};
  P title("Export"), name("movie.mov");
  request.windowTitle = title.s;
  request.defaultName = name.s;
  FSSpec chosen;
  request.outSpec = &chosen;
  request.exporter = QTUtils_GetComponent(MovieExportType, kQTFileTypeMovie);
  QTAtomContainer old = nullptr;
  ASSERT_EQ(QTNewAtomContainer(&old), noErr);
  request.settings = old;
  MovieInput input = {both, nullptr, 0, TimeValue(0xFFFFFFFF)};

  // New settings from the settings dialog: a frame rate of 15.
  const UInt8 sptl[14] = {'j', 'p', 'e', 'g', 0, 0, 0, 0, 0, 24, 0, 0, 0x03, 0x00};
  const UInt8 tprl[12] = {0, 0, 2, 0, 0, 15, 0, 0, 0, 0, 0, 0};
  QTAtomContainer answer = VideoSettings(sptl, tprl);

  // The list is AIFF, BMP, PICT, QuickTime Movie, Wave, uLaw: QuickTime Movie is item 4.
  TLNav_QueueClickItem(kFirst + kNavExportOptionsItem, kTLNavKeepValue);  // cancelled: nobody answers
  TLNav_QueueClickItem(kFirst + kNavExportFormatItem, 1);                 // AIFF
  TLNav_QueueClickItem(kFirst + kNavExportFormatItem, 4);                 // back to QuickTime Movie
  TLNav_QueueCancel();
  EXPECT_EQ(NavExportMovieParamBlockDialog(&input, &request), userCanceledErr);
  EXPECT_EQ(request.settings, old);  // unchanged on cancel
  EXPECT_EQ(TLQT_ExportSettingsDialogCount(), 1);

  TLQT_ResetExportSettingsDialogs();
  TLQT_QueueExportSettingsAnswer(false, answer);
  TLNav_QueueClickItem(kFirst + kNavExportFormatItem, 1);  // AIFF
  TLNav_QueueClickItem(kFirst + kNavExportFormatItem, 4);  // QuickTime Movie again
  TLNav_QueueClickItem(kFirst + kNavExportOptionsItem, kTLNavKeepValue);
  TLNav_QueueSaveAs(fDir.c_str(), "film.mov", false);
  ASSERT_EQ(NavExportMovieParamBlockDialog(&input, &request), noErr);
  long dialog = TLNav_DialogCount() - 1;
  EXPECT_EQ(TLNav_ShownFileType(dialog), 0u);
  EXPECT_EQ(TLNav_ShownFileCreator(dialog), OSType('****'));
  EXPECT_EQ(TLNav_ShownOptionFlags(dialog) & 3, 3u);
  EXPECT_EQ(TLQT_ExportSettingsDialogCount(), 1);
  EXPECT_EQ(TLQT_LastExportSettingsDialogSubType(), OSType(kQTFileTypeMovie));
  ASSERT_EQ(TLNav_ShownCustomItemCount(dialog), 3);
  TLNavShownItem popup = Shown(1);
  EXPECT_TRUE(popup.isControl);
  EXPECT_EQ(popup.menuCount, 6);
  EXPECT_EQ(MenuItem(1), "AIFF");
  EXPECT_EQ(MenuItem(4), "QuickTime Movie");
  EXPECT_EQ(popup.value, 4);
  EXPECT_EQ(Shown(2).hilite, 0);  // the movie exporter has a settings dialog
  EXPECT_EQ(Text(Shown(3)), "Codec: 'Photo - JPEG', Depth: 24, High Quality, Frame Rate: 15.00");
  EXPECT_EQ(PathOf(chosen), fDir + "/film.mov");
  EXPECT_EQ(request.exporter, QTUtils_GetComponent(MovieExportType, kQTFileTypeMovie));
  ASSERT_NE(request.settings, nullptr);
  EXPECT_NE(request.settings, old);  // the old container was disposed of and replaced
  long size = 0;
  EXPECT_EQ(QTAtomUtils::GetSize(request.settings, "/vide:1/tprl:1", &size), noErr);
  EXPECT_EQ(size, 12);
  QTDisposeAtomContainer(request.settings);
  QTDisposeAtomContainer(answer);
  DisposeMovie(both);
}

// Choosing a format puts its extension on the name being edited (movie.mov becomes movie.aif),
// and the settings text of the default video settings ends with the frame rate "Best".
TEST_F(ExportDialogs, FormatChoiceChangesTheExtension) {
  Movie both = OpenMovie("both.mov");
  ASSERT_NE(both, nullptr);
  MovieInput input = {both, nullptr, 0, TimeValue(0xFFFFFFFF)};
  struct Case {
    const char* name;
    long choice;  // 0: the preselected one
    const char* shown;
    const char* settings;
  } cases[] = {
      {"movie.mov", 1, "movie.aif", ""},
      {"movie.mov", 0, "movie.mov", "Codec: 'Photo - JPEG', Depth: 24, Normal Quality, Frame Rate: Best"},
      {"archive.tar.gz", 3, "archive.tar.pct", "Codec: 'None', Depth: 24, Normal Quality, Frame Rate: Best"},
      {".mov", 1, ".mov.aif", ""},  // a name made only of an extension keeps it
      {"plain", 2, "plain.bmp", "Codec: 'None', Depth: 24, Normal Quality, Frame Rate: Best"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavExportParamBlock request{};
    P name(c.name);
    request.defaultName = name.s;
    request.exporter = QTUtils_GetComponent(MovieExportType, kQTFileTypeMovie);
    if (c.choice) TLNav_QueueClickItem(kFirst + kNavExportFormatItem, c.choice);
    TLNav_QueueCancel();
    EXPECT_EQ(NavExportMovieParamBlockDialog(&input, &request), userCanceledErr);
    EXPECT_EQ(ShownName(), c.shown);
    EXPECT_EQ(Text(Shown(3)), c.settings);
  }
  DisposeMovie(both);
}

// The image dialog over the graphics exporter catalogue: the preselected format, the options
// button enabled for exporters with a settings dialog and dimmed for the others, the settings text
// on one line, and an export to the chosen file that ImageMagick reads.
TEST_F(ExportDialogs, ImageDialogExportsTheChosenFormat) {
  GraphicsImportComponent importer = Importer("rgb.png");
  ASSERT_NE(importer, nullptr);
  GraphicInput input = ImporterInput(importer);
  const long jpeg = ImageFormatPosition(kQTFileTypeJPEG), bmp = ImageFormatPosition(kQTFileTypeBMP);
  ASSERT_GT(jpeg, 0);
  ASSERT_GT(bmp, 0);

  // BMP: no settings dialog.
  NavExportParamBlock request{};
  P name("picture.png");
  request.defaultName = name.s;
  request.exporter = QTUtils_GetComponent(GraphicsExporterComponentType, kQTFileTypeBMP);
  TLNav_QueueCancel();
  EXPECT_EQ(NavExportImageParamBlockDialog(&input, &request), userCanceledErr);
  EXPECT_EQ(ShownName(), "picture.bmp");
  EXPECT_EQ(Shown(1).value, bmp);
  EXPECT_EQ(Shown(2).hilite, 255);
  EXPECT_EQ(Text(Shown(3)), "Depth: Same as the image");

  // JPEG at high quality from its settings dialog, written through the dialog.
  const UInt8 sptl[14] = {'j', 'p', 'e', 'g', 0, 0, 0, 0, 0, 24, 0, 0, 0x03, 0x00};
  QTAtomContainer answer = VideoSettings(sptl, nullptr);
  TLQT_QueueExportSettingsAnswer(false, answer);
  FSSpec chosen;
  NavExportParamBlock run{};
  run.defaultName = name.s;
  run.outSpec = &chosen;
  TLNav_QueueClickItem(kFirst + kNavExportFormatItem, jpeg);
  TLNav_QueueClickItem(kFirst + kNavExportOptionsItem, kTLNavKeepValue);
  TLNav_QueueSaveAs(fDir.c_str(), "picture.jpg", false);
  ASSERT_EQ(ExportImageViaNavParamBlockDialog(&input, &run), noErr);
  EXPECT_EQ(Shown(2).hilite, 0);
  EXPECT_EQ(Text(Shown(3)), "Depth: 24-bit colour, Quality: High");
  EXPECT_EQ(run.exporter, QTUtils_GetComponent(GraphicsExporterComponentType, kQTFileTypeJPEG));
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + Path("picture.jpg") + "'"), "JPEG 13 9");
  EXPECT_EQ(Shell("identify -format '%Q' '" + Path("picture.jpg") + "'"), "75");  // high quality: 768 of 1024
  if (run.settings) QTDisposeAtomContainer(run.settings);

  EXPECT_EQ(ExportImageViaNavParamBlockDialog(nullptr, &run), paramErr);
  run.outSpec = nullptr;
  EXPECT_EQ(ExportImageViaNavParamBlockDialog(&input, &run), paramErr);
  EXPECT_EQ(NavExportImageParamBlockDialog(&input, nullptr), paramErr);
  QTDisposeAtomContainer(answer);
  CloseComponent(importer);
}

// A failed export leaves the file that was there as it was, instead of deleting it first.
TEST_F(ExportDialogs, FailedExportKeepsThePreviousFile_MendedFault) {
  std::ofstream(Path("keep.png"), std::ios::binary) << "previous contents";
  char junk[64];
  GraphicInput input = tltest::DamagedJPEGInput(junk, sizeof junk);
  ImageDescriptionHandle desc = input.description;
  FSSpec chosen;
  NavExportParamBlock request{};
  request.outSpec = &chosen;
  request.exporter = QTUtils_GetComponent(GraphicsExporterComponentType, kQTFileTypePNG);
  TLNav_QueueSaveAs(fDir.c_str(), "keep.png", true);
  EXPECT_NE(ExportImageViaNavParamBlockDialog(&input, &request), noErr);
  EXPECT_EQ(Contents(Path("keep.png")), "previous contents");
  EXPECT_EQ(Shell("ls -A '" + fDir + "'"), "keep.png");  // no partial output beside it
  if (request.settings) QTDisposeAtomContainer(request.settings);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

// The convenience forms: the format as a subtype and the settings as a handle, and the export of
// an importer's image to the file chosen, with the final settings kept in the importer.
TEST_F(ExportDialogs, ConvenienceFormsExportAnImportersImage) {
  GraphicsImportComponent importer = Importer("rgb.png");
  ASSERT_NE(importer, nullptr);
  GraphicInput input = ImporterInput(importer);
  OSType subtype = kQTFileTypePNG;
  Handle settings = nullptr;
  FSSpec chosen;
  TLNav_QueueSaveAs(fDir.c_str(), "a.png", false);
  ASSERT_EQ(NavExportImageDialog(&input, P("Save").s, P("a.jpg").s, &subtype, &chosen, &settings), noErr);
  EXPECT_EQ(ShownName(), "a.png");
  EXPECT_EQ(subtype, OSType(kQTFileTypePNG));
  EXPECT_EQ(PathOf(chosen), Path("a.png"));
  ASSERT_NE(settings, nullptr);
  long size = 0;
  EXPECT_EQ(QTAtomUtils::GetSize(settings, "/vide:1/sptl:1", &size), noErr);
  EXPECT_EQ(size, 14);
  struct stat st;
  EXPECT_NE(stat(Path("a.png").c_str(), &st), 0);  // the dialog alone writes nothing
  // Cancelled: nothing changes.
  Handle before = settings;
  EXPECT_EQ(NavExportImageDialog(&input, nullptr, nullptr, &subtype, &chosen, &settings), userCanceledErr);
  EXPECT_EQ(settings, before);
  DisposeHandle(settings);

  FSSpec defaultFile;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath((std::string(TL_IMAGE_FILES) + "/rgb.png").c_str(), &defaultFile), noErr);
  subtype = kQTFileTypeTIFF;
  short outValue = 0;
  TLNav_QueueSaveAs(fDir.c_str(), "rgb.tif", false);
  ASSERT_EQ(NavGraphicsImportDoExportImageFileDialog(importer, &defaultFile, P("Export").s, &subtype, &chosen,
                                                     &outValue),
            noErr);
  EXPECT_EQ(ShownName(), "rgb.tif");  // the default file's name with the format's extension
  EXPECT_EQ(outValue, -2);
  EXPECT_EQ(subtype, OSType(kQTFileTypeTIFF));
  EXPECT_EQ(Shell("identify -format '%m %w %h' '" + Path("rgb.tif") + "'"), "TIFF 13 9");
  QTAtomContainer kept = nullptr;
  ASSERT_EQ(GraphicsImportGetExportSettingsAsAtomContainer(importer, &kept), noErr);
  EXPECT_TRUE(QTAtomUtils::TestPath(kept, "/vide:1/sptl:1"));  // the exporter's settings, kept
  QTDisposeAtomContainer(kept);
  EXPECT_EQ(NavGraphicsImportDoExportImageFileDialog(nullptr, &defaultFile, nullptr, &subtype, &chosen, nullptr),
            paramErr);
  CloseComponent(importer);
}

// The customize callback asks for at least 370 x 73 pixels, and accepts a smaller size the second
// time it is offered.
TEST(ExportDialogCallbacks, CustomAreaHasItsMinimum) {
  NavCBRec parms{};
  parms.customRect = Rect{20, 10, 0, 0};
  NavExportHandlerCustomize(&parms, nullptr);
  EXPECT_EQ(parms.customRect.right, 380);
  EXPECT_EQ(parms.customRect.bottom, 93);
  parms.customRect = Rect{0, 0, 50, 300};  // smaller than the minimum, not tried before: raised
  NavExportHandlerCustomize(&parms, nullptr);
  EXPECT_EQ(parms.customRect.right, 370);
  EXPECT_EQ(parms.customRect.bottom, 73);
  parms.customRect = Rect{0, 0, 73, 370};
  NavExportHandlerCustomize(&parms, nullptr);
  parms.customRect = Rect{0, 0, 73, 370};
  NavExportHandlerCustomize(&parms, nullptr);
  EXPECT_EQ(parms.customRect.right, 370);  // what was tried last stays
  parms.customRect = Rect{0, 0, 100, 500};
  NavExportHandlerCustomize(&parms, nullptr);
  EXPECT_EQ(parms.customRect.right, 500);  // larger is fine
  EXPECT_EQ(parms.customRect.bottom, 100);
}

// A replacement for NavPutFile that shows three lines of settings text when the dialog starts.
NavEventUPP gExportEventProc = nullptr;
void ThreeLinesEventProc(NavEventCallbackMessage selector, NavCBRecPtr parms, void* userData) {
  gExportEventProc(selector, parms, userData);
  if (selector != kNavCBStart) return;
  const char lines[] = "Depth: 8\rQuality: High\rColours: 256\r";
  Handle text = nullptr;
  PtrToHand(lines, &text, long(strlen(lines)));
  NavExportSetSettingsText(parms, text);
  DisposeHandle(text);
}
OSErr ThreeLinesPutFile(AEDesc* location, NavReplyRecord* reply, NavDialogOptions* options, NavEventUPP eventProc,
                        OSType fileType, OSType creator, void* userData) {
  gExportEventProc = eventProc;
  return NavPutFile(location, reply, options, ThreeLinesEventProc, fileType, creator, userData);
}

TEST_F(ExportDialogs, SettingsTextLinesShowOnOneLine) {
  GraphicsImportComponent importer = Importer("rgb.png");
  GraphicInput input = ImporterInput(importer);
  NavExportParamBlock request{};
  request.putFileProc = ThreeLinesPutFile;
  TLNav_QueueCancel();
  EXPECT_EQ(NavExportImageParamBlockDialog(&input, &request), userCanceledErr);
  EXPECT_EQ(Text(Shown(3)), "Depth: 8, Quality: High, Colours: 256");
  CloseComponent(importer);
}

}  // namespace
