// The open-movie dialogs played by the scripted person of the Navigation Services stand-in, the
// importers chosen by flags, and the settings of movie import and export components passed
// through a settings BLOB.
#include <stdio.h>

#include <string>
#include <vector>

#include "ComponentCatalogues.h"
#include "FileLocations.h"
#include "Files.h"
#include "FourD.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "MovieDialogs.h"
#include "MovieImportExport.h"
#include "Movies.h"
#include "QTAtomUtils.h"
#include "QuickTimeErrors.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"
#include "TextBlock.h"
#include "gtest/gtest.h"

namespace {

// Each test runs on simulated QuickTime and Navigation layers, which the fixture resets first and
// gives three files of type 'MooV' in a scratch folder. The dialog tests queue what the person
// will do, call a TL_ command, then check the path it returns and what the last dialog showed; the
// answer must be queued before the call, since the dialog runs inside it. Expected paths go
// through the plug-in's own path conversion. The settings tests pass a handle by address, read it
// again after the call, and compare the selectors sent to 4D with an exact list.
typedef std::vector<std::string> Strings;

// Global because the 4D callback is a plain function pointer and has no context argument; SetUp
// empties it for each test.
std::vector<long> gSelectors;
// Takes the place of 4D's entry point. It keeps the selector and leaves the parameter block as it
// was, so the plug-in gets no answer back.
void RecordSelector(int32_t selector, ParameterBlock*) { gSelectors.push_back(selector); }

// A local text frees its handle when it goes (a text record owns none of its own).
struct CLocalText : CTextBlock {
  explicit CLocalText(const char* s = "") : CTextBlock(s) {}
  ~CLocalText() { SetLength(0); }
  // The string gets its full length first because CopyTo writes straight into its bytes; an empty
  // text skips the copy.
  std::string Text() const {
    std::string s(size_t(GetLength()), '\0');
    if (!s.empty()) CopyTo(s.data());
    return s;
  }
};

// Reads a handle as packed four-byte types: 8 bytes give two. A null handle gives an empty list,
// which is how the tests compare "no types" with an empty expectation.
std::vector<OSType> TypesIn(Handle h) {
  std::vector<OSType> out;
  if (h == nullptr) return out;
  for (long i = 0; i < GetHandleSize(h) / 4; i++) out.push_back(((OSType*)*h)[i]);
  return out;
}

// The caller owns the container. A failure is recorded but does not stop the test, and null comes
// back.
Handle Container() {
  QTAtomContainer c = nullptr;
  EXPECT_EQ(QTNewAtomContainer(&c), noErr);
  return c;
}

class MovieDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    TLQT_Reset();
    TLQT_ResetComponents();
    TLQT_ResetExportSettingsDialogs();
    QTUtils_Deinit();
    ASSERT_EQ(EnterMovies(), noErr);
    TLNav_Reset();
    TLNav_SetDefaultFolder(fDir.c_str());
    for (const char* name : {"one.mov", "two.mov", "three.mov"}) MakeMovieFile(name);
    gSelectors.clear();
    // Hooked last, so nothing sent during set-up gets into the lists that the settings tests
    // compare exactly.
    FourD::fCallBackAddress = RecordSelector;
  }
  void TearDown() override {
    FourD::fCallBackAddress = nullptr;
    // A step still queued means that an expected dialog did not run or did not use its answer.
    // This has to be checked before the reset below.
    EXPECT_EQ(TLNav_PendingSteps(), 0);
    TLNav_Reset();
    QTUtils_Deinit();
    TLQT_ResetComponents();
    ExitMovies();
  }
  std::string Path(const char* name) const { return fDir + "/" + name; }
  // The content is just the word "data", so only the name's extension and the Finder type set here
  // mark the file as a movie. A failed ASSERT leaves this helper alone; SetUp goes on with the
  // next name.
  void MakeMovieFile(const char* name) {
    FILE* f = fopen(Path(name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("data", f);
    fclose(f);
    FSSpec theSpec;
    ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path(name).c_str(), &theSpec), noErr);
    FInfo info{};
    info.fdType = 'MooV';
    info.fdCreator = 'TVOD';
    ASSERT_EQ(FSpSetFInfo(&theSpec, &info), noErr);
  }
  // The path the plug-in gives 4D for a file.
  std::string HostPath(const char* name) {
    FSSpec theSpec;
    EXPECT_EQ(TLFS_MakeFSSpecFromPath(Path(name).c_str(), &theSpec), noErr);
    CLocalText text;
    // Converting the path here instead of writing it out keeps the expectations right wherever the
    // scratch folder lies.
    EXPECT_EQ(QTMLFileSpecToCTextBlock(&theSpec, &text), noErr);
    return text.Text();
  }
  // Zero for the manufacturer, flags and mask means "any" to the Component Manager, so this gives
  // the first component of that type and subtype, or null.
  Component Find(OSType type, OSType subtype) {
    ComponentDescription cd = {type, subtype, 0, 0, 0};
    return FindNextComponent(nullptr, &cd);
  }
  // Must stay above fDir: members are built in the order they are declared, and fDir takes its
  // value from the folder.
  tltest::CScratchFolder fScratch;
  const std::string fDir = fScratch.Path();
};

// Registers two importers that count as sound and two for MPEG, then asks for types by flags. The
// expected lists are filtered from the catalogue, so the test holds whatever order the catalogue
// sorts them in.
TEST_F(MovieDialogs, ImporterTypesByFlagsInCatalogueOrder) {
  struct Maker {
    OSType subtype, maker;
  } makers[] = {{'SNDa', 'soun'}, {'MIDa', 'musi'}, {'MPGa', 'MPEG'}, {'MPGb', 'MPEG'}};
  for (const Maker& m : makers) {
    ComponentDescription cd = {MovieImportType, m.subtype, m.maker, canMovieImportInPlace, 0};
    // The name is a Pascal string: 0x0d is 13, the length of "Test importer".
    ASSERT_NE(TLQT_RegisterTestComponent(&cd, (unsigned char*)"\x0dTest importer", nullptr, nullptr, 0), nullptr);
  }
  // The catalogue is shared and kept between calls, so it is dropped here to be gathered again
  // with the four new importers in it.
  QTUtils_Deinit();
  Handle catalogue = QTUtils_GetSharedSortedMovieImporterInfoHandle();
  ASSERT_NE(catalogue, nullptr);
  // What each flag chooses, read from the catalogue itself.
  auto chosen = [&](auto test) {
    std::vector<OSType> out;
    for (long i = 0; i < GetHandleSize(catalogue) / long(sizeof(ImporterInfo)); i++) {
      const ImporterInfo& info = ((const ImporterInfo*)*catalogue)[i];
      if (test(info)) out.push_back(info.description.componentSubType);
    }
    return out;
  };
  const std::vector<OSType> sound = chosen([](const ImporterInfo& i) {
    return i.description.componentManufacturer == 'soun' || i.description.componentManufacturer == 'musi';
  });
  const std::vector<OSType> mpeg = chosen([](const ImporterInfo& i) { return i.description.componentManufacturer == 'MPEG'; });
  const std::vector<OSType> all = chosen([](const ImporterInfo&) { return true; });
  // Exactly two each shows that both lists hold just the importers registered above and no
  // built-in one.
  ASSERT_EQ(sound.size(), 2u);
  ASSERT_EQ(mpeg.size(), 2u);
  // Flags 0 and 1 choose no types. 16 outranks the others, so 16 | 4 gives the same list as 16
  // alone. 4 | 2 gives the union in catalogue order, not the sound types followed by the MPEG
  // ones.
  struct Case {
    UInt8 flags;
    std::vector<OSType> types;
  } cases[] = {
      {0, {}}, {1, {}}, {4, sound}, {2, mpeg}, {8, {'grip'}}, {16, all}, {16 | 4, all},
      {4 | 2, chosen([](const ImporterInfo& i) {
         const OSType m = i.description.componentManufacturer;
         return m == 'soun' || m == 'musi' || m == 'MPEG';
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    // A junk value that is not null, so the check below proves that the output is written even
    // when no type is chosen.
    Handle types = (Handle)1;
    ASSERT_EQ(BuildImporterTypesArrayForFlags(c.flags, &types), noErr);
    EXPECT_EQ(TypesIn(types), c.types);
    // No types must come back as a null handle, not as a handle of zero length.
    EXPECT_EQ(types == nullptr, c.types.empty());
    if (types != nullptr) DisposeHandle(types);
  }
  // Without a catalogue (none can be made).
  QTUtils_Deinit();
  Handle types = (Handle)1;
  // Memory fails during this one call, which has to build the catalogue again because it was just
  // dropped. The switch goes back before the checks, so later code can allocate.
  TLMem_FailAllAllocations(true);
  const long err = BuildImporterTypesArrayForFlags(16, &types);
  TLMem_FailAllAllocations(false);
  EXPECT_EQ(err, memFullErr);
  EXPECT_EQ(types, nullptr);
}

TEST_F(MovieDialogs, OpenOneMovie) {
  // The old content would show if the command failed to replace the path.
  CLocalText path("stale"), none;
  TLNav_QueueChoosePath(Path("two.mov").c_str());
  ASSERT_EQ(TL_DoOpenMovieDialog(&path, (unsigned char*)"\x0bPick a clip", &none, 0), noErr);
  EXPECT_EQ(path.Text(), HostPath("two.mov"));
  // Dialogs are numbered from 0, so the latest one is the count less one.
  const long dialog = TLNav_DialogCount() - 1;
  char text[256];
  ASSERT_EQ(TLNav_ShownMessage(dialog, text, sizeof text), noErr);
  EXPECT_STREQ(text, "Pick a clip");
  EXPECT_EQ(TLNav_ShownOptionFlags(dialog) & kNavAllowMultipleFiles, 0u);
  // The verdict 1 means listed: without importer flags, a movie that was not chosen is offered as
  // well.
  EXPECT_EQ(TLNav_ShownVerdict(dialog, Path("one.mov").c_str()), 1);

  // The default path selects its file: Open takes it. Without a prompt the message is "Open...".
  CLocalText defaultPath(HostPath("three.mov").c_str());
  TLNav_QueueAccept();
  ASSERT_EQ(TL_DoOpenMovieDialog(&path, (unsigned char*)"", &defaultPath, 0), noErr);
  EXPECT_EQ(path.Text(), HostPath("three.mov"));
  ASSERT_EQ(TLNav_ShownMessage(TLNav_DialogCount() - 1, text, sizeof text), noErr);
  EXPECT_STREQ(text, "Open...");

  // Cancelled: -128 and an empty path.
  TLNav_QueueCancel();
  // The path still holds three.mov from the call before, so the empty text below shows that a
  // cancel clears it.
  EXPECT_EQ(TL_DoOpenMovieDialog(&path, (unsigned char*)"", &none, 0), userCanceledErr);
  EXPECT_EQ(path.Text(), "");
}

TEST_F(MovieDialogs, OpenSeveralMoviesInOrder) {
  CArray paths(kValueArrayText);
  CLocalText none;
  // Three before one is neither alphabetical nor the order in which the files were made, so the
  // result can match only if the order of choosing is kept.
  TLNav_QueueChoosePath(Path("three.mov").c_str());
  TLNav_QueueAlsoChoosePath(Path("one.mov").c_str());
  ASSERT_EQ(TL_DoOpenMultipleMoviesDialog(&paths, (unsigned char*)"", &none, 0), noErr);
  EXPECT_NE(TLNav_ShownOptionFlags(TLNav_DialogCount() - 1) & kNavAllowMultipleFiles, 0u);
  ASSERT_EQ(paths.GetArraySize(), 2);
  Strings got;
  // Array elements count from 1, so two paths are at 1 and 2.
  for (long i = 1; i <= 2; i++) {
    CTextBlock* t = nullptr;
    paths.At(i, &t);
    std::string s(size_t(t->GetLength()), '\0');
    t->CopyTo(s.data());
    got.push_back(s);
  }
  EXPECT_EQ(got, (Strings{HostPath("three.mov"), HostPath("one.mov")}));
  // A cancel empties the array; another array kind is refused before any dialog.
  TLNav_QueueCancel();
  EXPECT_EQ(TL_DoOpenMultipleMoviesDialog(&paths, (unsigned char*)"", &none, 0), userCanceledErr);
  EXPECT_EQ(paths.GetArraySize(), 0);
  CArray strings(kValueArrayString);
  const long dialogs = TLNav_DialogCount();
  EXPECT_EQ(TL_DoOpenMultipleMoviesDialog(&strings, (unsigned char*)"", &none, 0), paramErr);
  EXPECT_EQ(TLNav_DialogCount(), dialogs);
}

// Importer flags restrict the dialog to what the chosen importers open: with the graphics
// importer only, a movie file is not listed.
TEST_F(MovieDialogs, ImporterFlagsRestrictTheDialog) {
  CLocalText path, none;
  // The cancel just ends the dialog. The verdict is asked afterwards for a file nobody chose.
  TLNav_QueueCancel();
  EXPECT_EQ(TL_DoOpenMovieDialog(&path, (unsigned char*)"", &none, kImporterFlagGraphics), userCanceledErr);
  EXPECT_EQ(TLNav_ShownVerdict(TLNav_DialogCount() - 1, Path("one.mov").c_str()), 0);
  TLNav_QueueCancel();
  // The same file is listed once all importers are allowed, so the 0 above comes from the importer
  // filter and not from the file.
  EXPECT_EQ(TL_DoOpenMovieDialog(&path, (unsigned char*)"", &none, kImporterFlagAll | kImporterFlagByTypeAndExtension),
            userCanceledErr);
  EXPECT_EQ(TLNav_ShownVerdict(TLNav_DialogCount() - 1, Path("one.mov").c_str()), 1);
}

TEST_F(MovieDialogs, SaveAndExportDialogsDoNothing) {
  CLocalText path, none;
  // 5 is a marker: both commands get this address and must leave the value alone.
  long result = 5;
  Handle settings = nullptr;
  CArray array(kValueArrayLongint);
  EXPECT_EQ(TL_DoSaveMovieDialog(&path, (unsigned char*)"", &none, (unsigned char*)"", 0, &result), noErr);
  EXPECT_EQ(TL_DoExportMovieDialog(0, &path, (unsigned char*)"", &none, (unsigned char*)"", 0, &result, &settings,
                                   &array),
            noErr);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(TLNav_DialogCount(), 0);
}

// Importers have no settings dialog: the settings go to the importer and come back as it keeps
// them; an empty container (32 bytes) is not given, and the importer's own settings come back.
TEST_F(MovieDialogs, ImportSettingsPassThroughTheImporter) {
  const long importer = (long)Find(MovieImportType, kQTFileTypeMovie);
  ASSERT_NE(importer, 0);
  CLocalText unused;
  Handle settings = Container();
  // The size the command takes to mean "no settings"; if an empty container had another size, the
  // first call below would test something else.
  ASSERT_EQ(GetHandleSize(settings), 32);
  ASSERT_EQ(TL_DoImportSettingsDialog(&unused, importer, &settings), noErr);
  EXPECT_EQ(GetHandleSize(settings), 32);
  // Compared after the first call alone, because the list is not cleared before the second: one
  // call sends 147, then 148, and nothing more.
  EXPECT_EQ(gSelectors, (std::vector<long>{147, 148}));
  ASSERT_EQ(QTAtomUtils::InsertLong(settings, "", 'abcd', 1, 0, 42), noErr);
  ASSERT_EQ(TL_DoImportSettingsDialog(&unused, importer, &settings), noErr);
  long value = 0;
  // The path names the atom by type and ID: 'abcd' with ID 1, as inserted above.
  EXPECT_EQ(QTAtomUtils::GetLong(settings, "/abcd?1/", &value), noErr);
  EXPECT_EQ(value, 42);
  // The command opens an instance of the importer for each call and has to close it again.
  EXPECT_EQ(TLQT_LiveComponentInstances(), 0);
  EXPECT_NE(TL_DoImportSettingsDialog(&unused, 0, &settings), noErr);
  DisposeHandle(settings);
}

// The exporter's own settings dialog runs between the switches to the native environment and
// back: what the person chooses comes back, and a cancel answers -128 and leaves the BLOB.
TEST_F(MovieDialogs, ExportSettingsRunTheExportersDialog_MendedFault) {
  const long exporter = (long)Find(MovieExportType, kQTFileTypeMovie);
  ASSERT_NE(exporter, 0);
  Handle chosen = Container();
  ASSERT_EQ(QTAtomUtils::InsertLong(chosen, "", 'pick', 1, 0, 7), noErr);
  // False means the person accepts. The queue does not take over the container; the test disposes
  // of it at the end.
  TLQT_QueueExportSettingsAnswer(false, chosen);
  Handle settings = Container();
  ASSERT_EQ(TL_DoExportSettingsDialog(0, exporter, &settings), noErr);
  EXPECT_EQ(TLQT_ExportSettingsDialogCount(), 1);
  EXPECT_EQ(gSelectors, (std::vector<long>{147, 148}));
  long value = 0;
  EXPECT_EQ(QTAtomUtils::GetLong(settings, "/pick?1/", &value), noErr);
  EXPECT_EQ(value, 7);
  // A copy of the bytes, since the next call gets the same handle and could change what it holds.
  const std::vector<char> before(*settings, *settings + GetHandleSize(settings));
  TLQT_QueueExportSettingsAnswer(true, nullptr);
  EXPECT_EQ(TL_DoExportSettingsDialog(0, exporter, &settings), userCanceledErr);
  EXPECT_EQ(std::vector<char>(*settings, *settings + GetHandleSize(settings)), before);
  EXPECT_EQ(TLQT_LiveComponentInstances(), 0);
  // A settings BLOB of exactly 32 bytes: the exporter's defaults come back.
  Handle empty = Container();
  // Accepts without choosing anything, so what comes back is what the exporter started from.
  TLQT_QueueExportSettingsAnswer(false, nullptr);
  ASSERT_EQ(TL_DoExportSettingsDialog(0, exporter, &empty), noErr);
  Handle defaults = nullptr;
  ComponentInstance ci = nullptr;
  // Opens a fresh instance to ask the exporter directly for its defaults, which are then compared
  // byte for byte with what the command returned.
  ASSERT_EQ(OpenAComponent((Component)exporter, &ci), noErr);
  ASSERT_EQ(MovieExportGetSettingsAsAtomContainer(ci, &defaults), noErr);
  CloseComponent(ci);
  // Larger than an empty container, so the comparison below cannot pass just because both sides
  // are empty.
  EXPECT_GT(GetHandleSize(defaults), 32);
  EXPECT_EQ(std::vector<char>(*empty, *empty + GetHandleSize(empty)),
            std::vector<char>(*defaults, *defaults + GetHandleSize(defaults)));
  for (Handle h : {chosen, settings, empty, defaults}) DisposeHandle(h);
}

}  // namespace
