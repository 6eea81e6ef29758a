// Open and save dialogs played by the scripted person of the Navigation Services stand-in.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ComponentCatalogues.h"
#include "FileDialogs.h"
#include "GWorlds.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "PStrings.h"
#include "PictureBridge.h"
#include "QuickTimeTesting.h"
#include "ScratchFiles.h"

namespace {

// A Pascal string made from C text.
struct P {
  explicit P(const char* text) { CopyC2PStr(text, s); }
  Str255 s;
};

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fDir.empty());
    TLNav_Reset();
    TLNav_SetDefaultFolder(fDir.c_str());
    MakeFile("typed.dat", 'MooV', 0);
    MakeFile("clip.MOV", 'ZZZZ', 0);
    MakeFile("film.Moov", 'ZZZZ', 0);
    MakeFile("hidden.mov", 'MooV', kIsInvisible);
    MakeFile("picture.pct", 'PICT', 0);
    mkdir(Path("sub").c_str(), 0755);
  }
  void TearDown() override {
    TLNav_Reset();
  }
  std::string Path(const char* name) const { return fDir + "/" + name; }
  void MakeFile(const char* name, OSType type, UInt16 flags, const char* contents = "data") {
    FILE* f = fopen(Path(name).c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(contents, f);
    fclose(f);
    FSSpec theSpec;
    ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path(name).c_str(), &theSpec), noErr);
    FInfo info{};
    info.fdType = type;
    info.fdCreator = 'TEST';
    info.fdFlags = flags;
    ASSERT_EQ(FSpSetFInfo(&theSpec, &info), noErr);
  }
  std::string PathOf(const FSSpec& theSpec) {
    char buffer[1100] = {};
    TLFS_PosixPathOfSpec(&theSpec, buffer, sizeof buffer);
    return buffer;
  }
  long Verdict(const char* name) { return TLNav_ShownVerdict(TLNav_DialogCount() - 1, Path(name).c_str()); }
  tltest::CScratchFolder fScratch;
  const std::string fDir = fScratch.Path();
};

FSSpec Marked() {
  FSSpec theSpec;
  memset(&theSpec, 0x5A, sizeof theSpec);
  return theSpec;
}

// Every dialog answers -128 when nobody answers, on Cancel and on Command-period, and leaves
// the out FSSpec untouched.
TEST_F(DialogsTest, EveryDialogCancels) {
  const char* names[] = {"GetMovieFile", "GetImageFile", "GetPictFile", "PutMovieFile", "PutFile"};
  for (int answer = 0; answer < 3; ++answer) {
    for (int which = 0; which < 5; ++which) {
      SCOPED_TRACE(std::string(names[which]) + " answer " + std::to_string(answer));
      if (answer == 1) TLNav_QueueCancel();
      if (answer == 2) TLNav_QueueCommandPeriod();
      FSSpec theSpec = Marked();
      long err = 0;
      switch (which) {
        case 0: err = GetMovieFile(&theSpec); break;
        case 1: err = GetImageFile(&theSpec); break;
        case 2: err = GetPictFile(&theSpec); break;
        case 3: err = PutMovieFile(&theSpec, P("Save").s, P("movie.mov").s); break;
        case 4: err = PutFile(&theSpec, 'TEXT', 'ttxt', P("Save").s, P("a.txt").s); break;
      }
      // An empty movie catalogue is answered before a dialog runs; everything else is a cancel.
      if (which == 0 && err == kNoImporterCatalogueErr) continue;
      EXPECT_EQ(err, userCanceledErr);
      FSSpec marked = Marked();
      EXPECT_EQ(memcmp(&theSpec, &marked, sizeof theSpec), 0);
      EXPECT_EQ(TLNav_PendingSteps(), 0);
    }
  }
}

// The movie filter: type 'MooV' with flag 1, the lower-cased extension with flag 2, invisible
// files never, folders always; flag 16 leaves the decision to the importers.
TEST_F(DialogsTest, MovieFilterFlags) {
  struct Case {
    UInt32 flags;
    long typed, clip, film, hidden, sub;
  } cases[] = {
      {1, 1, 0, 0, 0, 1},
      {2, 0, 1, 1, 0, 1},  // "mov" and "moov", compared lower-cased
      {3, 1, 1, 1, 0, 1},
      {0, 1, 0, 0, 0, 1},  // 0 is taken as 1
      {16 | 3, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    FSSpec theSpec = Marked();
    OSErr err = NavGetMovieFile(&theSpec, "Open a movie", "Pick one", c.flags);
    if ((c.flags & 16) && err == paramErr) continue;  // no importer at all: nothing to list
    ASSERT_EQ(err, userCanceledErr);
    long dialog = TLNav_DialogCount() - 1;
    EXPECT_EQ(Verdict("typed.dat"), c.typed);
    EXPECT_EQ(Verdict("clip.MOV"), c.clip);
    EXPECT_EQ(Verdict("film.Moov"), c.film);
    EXPECT_EQ(Verdict("hidden.mov"), c.hidden);
    EXPECT_EQ(Verdict("sub"), c.sub);
    char text[256];
    ASSERT_EQ(TLNav_ShownTitle(dialog, text, sizeof text), noErr);
    EXPECT_STREQ(text, "Open a movie");
    ASSERT_EQ(TLNav_ShownMessage(dialog, text, sizeof text), noErr);
    EXPECT_STREQ(text, "Pick one");
    EXPECT_EQ(TLNav_ShownOptionFlags(dialog), 67u);
  }
}

// A listed file comes back; a hidden one cannot be chosen, and the dialog then ends cancelled.
TEST_F(DialogsTest, ChooseThroughEntryPoints) {
  TLNav_QueueChoosePath(Path("clip.MOV").c_str());
  FSSpec theSpec = Marked();
  ASSERT_EQ(GetMovieFile(&theSpec), noErr);
  EXPECT_EQ(PathOf(theSpec), Path("clip.MOV"));

  TLNav_QueueChoosePath(Path("hidden.mov").c_str());
  theSpec = Marked();
  EXPECT_EQ(GetMovieFile(&theSpec), userCanceledErr);
  EXPECT_EQ(TLNav_ShownRefusedChoices(TLNav_DialogCount() - 1), 1);

  TLNav_QueueChoosePath(Path("typed.dat").c_str());  // not a picture
  TLNav_QueueChoosePath(Path("picture.pct").c_str());
  ASSERT_EQ(GetPictFile(&theSpec), noErr);
  EXPECT_EQ(PathOf(theSpec), Path("picture.pct"));
  EXPECT_EQ(Verdict("typed.dat"), 0);
  EXPECT_EQ(TLNav_ShownOptionFlags(TLNav_DialogCount() - 1), 80u);
}

// Several files come back in order only with flag 32.
TEST_F(DialogsTest, SeveralFilesInOrder) {
  Handle list = NewHandle(0);
  NavImportParamBlock request{list, nullptr, nullptr, 3 | 32, nullptr, 0, nullptr, 7, nullptr};
  TLNav_QueueChoosePath(Path("typed.dat").c_str());
  TLNav_QueueAlsoChoosePath(Path("clip.MOV").c_str());
  OSErr err = NavGetMovieParamBlockDialog(&request);
  if (err != kNoImporterCatalogueErr) {
    ASSERT_EQ(err, noErr);
    ASSERT_EQ(GetHandleSize(list), 140);
    FSSpec* specs = reinterpret_cast<FSSpec*>(*list);
    EXPECT_EQ(PathOf(specs[0]), Path("typed.dat"));
    EXPECT_EQ(PathOf(specs[1]), Path("clip.MOV"));
    EXPECT_EQ(TLNav_ShownOptionFlags(TLNav_DialogCount() - 1), 195u);
  }
  DisposeHandle(list);
}

// The initial item: a folder is opened, a file is selected in its folder.
TEST_F(DialogsTest, InitialItem) {
  FSSpec folder, file;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path("sub").c_str(), &folder), noErr);
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path("typed.dat").c_str(), &file), noErr);
  TLNav_SetDefaultFolder("/tmp");
  Handle list = NewHandle(0);
  NavImportParamBlock request{list, nullptr, nullptr, 1, nullptr, 0, &folder, 0, nullptr};
  OSErr err = NavGetMovieParamBlockDialog(&request);
  if (err != kNoImporterCatalogueErr) {
    EXPECT_EQ(err, userCanceledErr);
    char text[1100];
    ASSERT_EQ(TLNav_ShownLocation(TLNav_DialogCount() - 1, text, sizeof text), noErr);
    EXPECT_EQ(std::string(text), Path("sub"));

    request.initialItem = &file;
    TLNav_QueueAccept();  // Open with what the dialog selected
    ASSERT_EQ(NavGetMovieParamBlockDialog(&request), noErr);
    ASSERT_EQ(GetHandleSize(list), 70);
    EXPECT_EQ(PathOf(*reinterpret_cast<FSSpec*>(*list)), Path("typed.dat"));
    ASSERT_EQ(TLNav_ShownLocation(TLNav_DialogCount() - 1, text, sizeof text), noErr);
    EXPECT_EQ(std::string(text), fDir);
  }
  DisposeHandle(list);
}

// Save: the chosen place comes back; the dialog neither creates nor deletes a file, and an
// existing file survives a replacing save until the caller writes it.
TEST_F(DialogsTest, SaveKeepsFiles) {
  MakeFile("keep.mov", 'MooV', 0, "old");
  TLNav_QueueSaveAs(fDir.c_str(), "new.mov", false);
  FSSpec theSpec = Marked();
  ASSERT_EQ(PutMovieFile(&theSpec, P("Save movie").s, P("default.mov").s), noErr);
  EXPECT_EQ(PathOf(theSpec), Path("new.mov"));
  EXPECT_NE(access(Path("new.mov").c_str(), F_OK), 0);
  long dialog = TLNav_DialogCount() - 1;
  char text[256];
  ASSERT_EQ(TLNav_ShownTitle(dialog, text, sizeof text), noErr);
  EXPECT_STREQ(text, "Save movie");
  ASSERT_EQ(TLNav_ShownFileName(dialog, text, sizeof text), noErr);
  EXPECT_STREQ(text, "default.mov");
  EXPECT_EQ(TLNav_ShownFileType(dialog), 'MooV');
  EXPECT_EQ(TLNav_ShownFileCreator(dialog), 'TVOD');
  EXPECT_EQ(TLNav_ShownOptionFlags(dialog), 0xE7u);

  // Declining to replace goes back to the dialog; the next answer replaces.
  TLNav_QueueSaveAs(fDir.c_str(), "keep.mov", false);
  TLNav_QueueSaveAs(fDir.c_str(), "keep.mov", true);
  theSpec = Marked();
  ASSERT_EQ(PutFile(&theSpec, 'TEXT', 'ttxt', nullptr, nullptr), noErr);
  EXPECT_EQ(PathOf(theSpec), Path("keep.mov"));
  EXPECT_EQ(TLNav_ShownRefusedChoices(TLNav_DialogCount() - 1), 1);
  FILE* f = fopen(Path("keep.mov").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char contents[8] = {};
  ASSERT_NE(fgets(contents, sizeof contents, f), nullptr);
  fclose(f);
  EXPECT_STREQ(contents, "old");

  // Only a replace that is refused, then nobody: cancelled.
  TLNav_QueueSaveAs(fDir.c_str(), "keep.mov", false);
  EXPECT_EQ(PutMovieFile(&theSpec, nullptr, nullptr), userCanceledErr);
}

// Navigation Services' order of callbacks: customize, start, adjust preview, then the answer.
TEST_F(DialogsTest, CallbackOrder) {
  TLNav_QueueChoosePath(Path("picture.pct").c_str());
  FSSpec theSpec;
  ASSERT_EQ(GetPictFile(&theSpec), noErr);
  long dialog = TLNav_DialogCount() - 1;
  const NavEventCallbackMessage expected[] = {kNavCBCustomize, kNavCBStart, kNavCBAdjustPreview, kNavCBAccept,
                                              kNavCBTerminate};
  ASSERT_EQ(TLNav_ShownSelectorCount(dialog), 5);
  for (long i = 0; i < 5; ++i) EXPECT_EQ(TLNav_ShownSelector(dialog, i), expected[i]);
  EXPECT_EQ(TLNav_ShownPreviewCalls(dialog), 1);  // for the item chosen
}

// Restricting importers keeps records by subtype or further file type, except that the graphics
// movie importer is kept only by its subtype; dropped records take their handles with them.
TEST(RestrictImporters, KeepsByTypeAndFreesDropped) {
  auto make = [](OSType type, OSType subtype, OSType further) {
    ImporterInfo info{};
    info.description.componentType = type;
    info.description.componentSubType = subtype;
    if (further) {
      info.fileTypes = NewHandle(sizeof(OSType));
      *reinterpret_cast<OSType*>(*info.fileTypes) = further;
    }
    return info;
  };
  struct Case {
    OSType type;
    std::vector<OSType> kept;
  } cases[] = {
      {'JPEG', {'WAVE'}},
      {'grip', {'grip'}},
      {'AIFF', {'AIFF'}},
      {'none', {}},
  };
  for (const Case& c : cases) {
    long before = TLMem_LiveHandles();
    Handle catalogue = NewHandle(0);
    ImporterInfo records[] = {make('eat ', 'grip', 'JPEG'), make('eat ', 'AIFF', 0), make('eat ', 'WAVE', 'JPEG')};
    for (const ImporterInfo& r : records) ASSERT_EQ(PtrAndHand(&r, catalogue, sizeof r), noErr);
    ASSERT_EQ(RestrictImporters(catalogue, &c.type, 1), noErr);
    long count = GetHandleSize(catalogue) / static_cast<long>(sizeof(ImporterInfo));
    ASSERT_EQ(count, static_cast<long>(c.kept.size()));
    for (long i = 0; i < count; ++i)
      EXPECT_EQ(reinterpret_cast<ImporterInfo*>(*catalogue)[i].description.componentSubType, c.kept[i]);
    QTUtils_DisposeImporterInfoHandle(catalogue);
    EXPECT_EQ(TLMem_LiveHandles(), before);
  }
  OSType type = 'JPEG';
  EXPECT_EQ(RestrictImporters(nullptr, &type, 1), paramErr);
  Handle one = NewHandle(0);
  ImporterInfo record = make('eat ', 'AIFF', 0);
  PtrAndHand(&record, one, sizeof record);
  EXPECT_EQ(RestrictImporters(one, nullptr, 1), noErr);
  EXPECT_EQ(RestrictImporters(one, &type, 0), noErr);
  EXPECT_EQ(GetHandleSize(one), static_cast<long>(sizeof(ImporterInfo)));
  DisposeHandle(one);
}

// The format popup: "All Readable Images", a separator, then one item per importer whose creator
// is its 1-based position; sorted by name byte by byte with the flag.
TEST(FormatPopup, ItemsAndSort) {
  Handle catalogue = NewHandleClear(3 * sizeof(ImporterInfo));
  const char* names[] = {"b", "B", "a"};
  for (int i = 0; i < 3; ++i) {
    ImporterInfo& r = reinterpret_cast<ImporterInfo*>(*catalogue)[i];
    r.description.componentSubType = 'AAA0' + i;
    CopyC2PStr(names[i], r.name);
  }
  struct Case {
    Boolean sort;
    const char* order;
    OSType creators[3];
  } cases[] = {{false, "bBa", {1, 2, 3}}, {true, "Bab", {2, 3, 1}}};
  for (const Case& c : cases) {
    Handle menu = BuildMenuArrayFromImporterInfoHandle(catalogue, c.sort);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetHandleSize(menu), 5 * 512);
    NavMenuItemSpec* items = reinterpret_cast<NavMenuItemSpec*>(*menu);
    EXPECT_EQ(OSType(items[0].menuCreator), 0xFFFFFFFFu);
    EXPECT_EQ(OSType(items[0].menuType), static_cast<OSType>('grip'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(items[0].menuItemName + 1), items[0].menuItemName[0]),
              "All Readable Images");
    EXPECT_EQ(OSType(items[1].menuType), static_cast<OSType>('DASH'));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(items[i + 2].menuItemName[1], static_cast<unsigned char>(c.order[i]));
      EXPECT_EQ(OSType(items[i + 2].menuCreator), c.creators[i]);
      EXPECT_EQ(OSType(items[i + 2].menuType), static_cast<OSType>('AAA0' + (c.creators[i] - 1)));
    }
    DisposeHandle(menu);
  }
  EXPECT_EQ(BuildMenuArrayFromImporterInfoHandle(nullptr, true), nullptr);
  SetHandleSize(catalogue, 0);
  EXPECT_EQ(BuildMenuArrayFromImporterInfoHandle(catalogue, true), nullptr);
  DisposeHandle(catalogue);
}

// The image popup's choice goes into the block; the picture dialog has no block and a choice in
// its Show popup must not write anywhere.
TEST(ImageCallbacks, PopupSelection) {
  ImporterInfo records[2] = {};
  NavImportCallbackBlock block{};
  block.records = records;
  block.count = 2;
  NavCBRec cb{};
  NavMenuItemSpec item{};
  cb.eventData.eventDataParms.param = &item;
  struct Case {
    OSType creator;
    ImporterInfo* chosen;
  } cases[] = {{2, &records[1]}, {1, &records[0]}, {3, nullptr}, {0, nullptr}, {0xFFFFFFFF, nullptr}};
  for (const Case& c : cases) {
    item.menuCreator = c.creator;
    NavGetImageEventProc(kNavCBPopupMenuSelect, &cb, &block);
    EXPECT_EQ(block.chosen, c.chosen);
    EXPECT_EQ(OSType(block.currentItem.menuCreator), c.creator);
  }
  NavGetImageEventProc(kNavCBPopupMenuSelect, &cb, nullptr);
}

// The image filter by the popup's current item, on a block without importers.
TEST_F(DialogsTest, ImageFilterModes) {
  NavImportCallbackBlock block{};
  FSSpec theSpec;
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path("picture.pct").c_str(), &theSpec), noErr);
  AEDesc item = {typeNull, nullptr};
  ASSERT_EQ(AECreateDesc(typeFSS, &theSpec, sizeof theSpec, &item), noErr);
  NavFileOrFolderInfo info{};
  info.fileAndFolder.fileInfo.finderInfo.fdType = 'PICT';
  struct Case {
    OSType creator, type;
    NavFilterModes mode;
    bool folder;
    Boolean listed;
  } cases[] = {
      {0, 0, 0, false, true},               // "All Files"
      {0xFFFFFFFF, 'grip', 0, false, false},  // no importer can open it
      {1, 'JPEG', 0, false, false},          // no importer chosen
      {0, 0, 3, false, false},
      {0, 0, 3, true, true},                 // folders always
  };
  for (const Case& c : cases) {
    block.currentItem.menuCreator = c.creator;
    block.currentItem.menuType = c.type;
    info.isFolder = c.folder;
    EXPECT_EQ(NavGetImageFilterProc(&item, &info, &block, c.mode), c.listed);
  }
  info.isFolder = false;
  block.currentItem.menuCreator = 0;
  block.currentItem.menuType = 0;
  info.fileAndFolder.fileInfo.finderInfo.fdFlags = kIsInvisible;
  EXPECT_FALSE(NavGetImageFilterProc(&item, &info, &block, 0));
  EXPECT_FALSE(NavGetPictFilterProc(&item, &info, nullptr, 0));
  AEDisposeDesc(&item);
}

// Favourites and recent items are listed when any importer of the catalogue opens them, whatever
// the popup shows; the other modes list no file.
TEST_F(DialogsTest, ImageFilterFavouritesAndRecentsAskEveryImporter) {
  Handle catalogue = QTUtils_CopySortedGraphicImporterInfoHandle();
  ASSERT_NE(catalogue, nullptr);
  HLock(catalogue);
  NavImportCallbackBlock block{};
  block.records = reinterpret_cast<ImporterInfo*>(*catalogue);
  block.count = GetHandleSize(catalogue) / long(sizeof(ImporterInfo));
  block.flags = 1;
  ASSERT_GT(block.count, 0);
  block.currentItem.menuCreator = 1;  // a chosen importer...
  block.currentItem.menuType = 'JPEG';
  block.chosen = nullptr;             // ...that the popup did not find
  struct Case {
    const char* file;
    NavFilterModes mode;
    Boolean listed;
  } cases[] = {
      {"picture.pct", kNavFilteringBrowserList, false}, {"picture.pct", kNavFilteringFavorites, true},
      {"picture.pct", kNavFilteringRecents, true},      {"picture.pct", kNavFilteringShortCutVolumes, false},
      {"picture.pct", kNavFilteringLocationPopup, false}, {"typed.dat", kNavFilteringRecents, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " in mode " << c.mode);
    FSSpec theSpec;
    ASSERT_EQ(TLFS_MakeFSSpecFromPath(Path(c.file).c_str(), &theSpec), noErr);
    AEDesc item = {typeNull, nullptr};
    ASSERT_EQ(AECreateDesc(typeFSS, &theSpec, sizeof theSpec, &item), noErr);
    FInfo finder{};
    ASSERT_EQ(FSpGetFInfo(&theSpec, &finder), noErr);
    NavFileOrFolderInfo info{};
    info.fileAndFolder.fileInfo.finderInfo.fdType = finder.fdType;
    EXPECT_EQ(NavGetImageFilterProc(&item, &info, &block, c.mode), c.listed);
    AEDisposeDesc(&item);
  }
  for (long i = 0; i < block.count; ++i) {
    if (block.records[i].instance) CloseComponent(block.records[i].instance);
    block.records[i].instance = nullptr;
  }
  HUnlock(catalogue);
  QTUtils_DisposeImporterInfoHandle(catalogue);
}

// The first-frame estimate: row bytes a multiple of 16, 24 bits counted as 32, no wrap-round for
// huge images, so the 16 MiB preview limit holds.
TEST(FirstFrameEstimate, Table) {
  struct Case {
    short width, height, depth;
    OSErr err;
    long bytes;
  } cases[] = {
      {10, 10, 24, noErr, 480},       {1, 1, 1, noErr, 16},          {10, 10, 8, noErr, 160},
      {2048, 2048, 32, noErr, 16777216}, {2049, 2048, 32, noErr, 16809984},
      {32767, 32767, 32, noErr, 0x7FFFFFFF}, {0, 10, 32, paramErr, 0}, {10, -1, 32, paramErr, 0},
  };
  for (const Case& c : cases) {
    ImageDescription desc{};
    desc.width = c.width;
    desc.height = c.height;
    desc.depth = c.depth;
    long bytes = -1;
    EXPECT_EQ(EstimateImageDescriptionBytes(&desc, &bytes), c.err) << c.width << "x" << c.height;
    if (c.err == noErr) {
      EXPECT_EQ(bytes, c.bytes) << c.width << "x" << c.height;
    }
  }
  long bytes;
  EXPECT_EQ(EstimateFirstFrameBytes(nullptr, &bytes), paramErr);
  EXPECT_EQ(gImagePreviewSizeLimit, 0x1000000);
}

}  // namespace

namespace {

// The image dialog's popup lists every graphics importer; "All Readable Images" lists what any
// importer opens, a chosen importer only what it opens.
TEST_F(DialogsTest, ImagePopupFiltersByImporter) {
  MakeFile("photo.jpg", 'JPEG', 0);
  MakeFile("notes.txt", 'TEXT', 0);
  long jpeg = 0;
  FSSpec theSpec = Marked();
  ASSERT_EQ(GetImageFile(&theSpec), userCanceledErr);
  long dialog = TLNav_DialogCount() - 1;
  ASSERT_GE(TLNav_ShownPopupCount(dialog), 3);
  char text[256];
  ASSERT_EQ(TLNav_ShownPopupItem(dialog, 1, text, sizeof text), noErr);
  EXPECT_STREQ(text, "All Readable Images");
  for (long i = 3; i <= TLNav_ShownPopupCount(dialog); ++i) {
    TLNav_ShownPopupItem(dialog, i, text, sizeof text);
    if (strcmp(text, "JPEG") == 0) jpeg = i;
  }
  ASSERT_NE(jpeg, 0);
  EXPECT_EQ(Verdict("photo.jpg"), 1);
  EXPECT_EQ(Verdict("picture.pct"), 1);
  EXPECT_EQ(Verdict("hidden.mov"), 0);
  EXPECT_EQ(Verdict("notes.txt"), 0) << "the dialog starts on All Readable Images, not on all files";

  TLNav_QueuePopupItem(jpeg);
  TLNav_QueueChoosePath(Path("picture.pct").c_str());  // no longer listed
  TLNav_QueueChoosePath(Path("photo.jpg").c_str());
  ASSERT_EQ(GetImageFile(&theSpec), noErr);
  EXPECT_EQ(PathOf(theSpec), Path("photo.jpg"));
  EXPECT_EQ(Verdict("picture.pct"), 0);
  EXPECT_EQ(TLNav_ShownRefusedChoices(TLNav_DialogCount() - 1), 1);
  EXPECT_EQ(TLNav_ShownOptionFlags(TLNav_DialogCount() - 1), 82u);
}

// The image dialog's preview draws the chosen image through its graphics importer into the
// dialog's window; files that no importer reads (a movie, a text, though their names say images)
// and an image over the size limit show no preview, and the dialog goes on.
TEST_F(DialogsTest, ImagePreviewDrawsImagesOnly) {
  const std::string fixtures = TL_IMAGE_FILES;
  ASSERT_EQ(system(("cp '" + fixtures + "/rgb.png' '" + fixtures + "/photo.jpg' '" + fDir + "/'").c_str()), 0);
  ASSERT_EQ(system(("cp '" + std::string(TL_MOVIE_FIXTURES) + "/both.mov' '" + fDir + "/movie.jpg'").c_str()), 0);
  MakeFile("notes.png", 0, 0, "not an image");
  FSSpec theSpec = Marked();
  struct Case {
    const char* file;
    SInt32 sizeLimit;
    long shown;
  } cases[] = {
      {"rgb.png", 0x1000000, 1},
      {"photo.jpg", 0x1000000, 1},
      {"photo.jpg", 100, 0},  // 13 x 9 at 32 bits is more than 100 bytes
      {"photo.jpg", 0, 1},    // no limit
      {"movie.jpg", 0x1000000, 0},
      {"notes.png", 0x1000000, 0},
  };
  const long live = TLQT_LiveComponentInstances();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    gImagePreviewSizeLimit = c.sizeLimit;
    TLNav_QueueChoosePath(Path(c.file).c_str());
    ASSERT_EQ(GetImageFile(&theSpec), noErr);
    EXPECT_EQ(PathOf(theSpec), Path(c.file));
    const long dialog = TLNav_DialogCount() - 1;
    EXPECT_EQ(TLNav_ShownPreviewCalls(dialog), 1);
    EXPECT_EQ(TLNav_ShownPreviewsShown(dialog), c.shown);
    EXPECT_EQ(TLQT_LiveComponentInstances(), live);  // the preview's importer is closed
  }
  gImagePreviewSizeLimit = 0x1000000;

  // The preview goes to the dialog's window, never into the port that happens to be current.
  GWorldPtr world = nullptr;
  const Rect area = {0, 0, 480, 640};
  ASSERT_EQ(NewGWorld(&world, 32, &area, nullptr, nullptr, 0), noErr);
  PixMapHandle pm = GetGWorldPixMap(world);
  ASSERT_TRUE(LockPixels(pm));
  const long rowBytes = QTGetPixMapHandleRowBytes(pm);
  memset(GetPixBaseAddr(pm), 0x7F, size_t(rowBytes * 480));
  {
    tltest::SCurrentGWorld current(world);
    TLNav_QueueChoosePath(Path("rgb.png").c_str());
    ASSERT_EQ(GetImageFile(&theSpec), noErr);
    EXPECT_EQ(TLNav_ShownPreviewsShown(TLNav_DialogCount() - 1), 1);
  }
  const UInt8* bytes = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
  long changed = 0;
  for (long i = 0; i < rowBytes * 480; ++i) changed += bytes[i] != 0x7F;
  EXPECT_EQ(changed, 0);
  DisposeGWorld(world);
}

// A catalogue that cannot be copied is answered as such, also when flag 16 would find it empty.
TEST_F(DialogsTest, UncopiedCatalogueWinsOverAnEmptyOne) {
  Handle list = NewHandle(0);
  ASSERT_NE(list, nullptr);
  NavImportParamBlock request{};
  request.fileList = list;
  request.flags = kNavImportCatalogueOnly | kNavImportByFileType;
  NavGetMovieParamBlockDialog(&request);  // the shared catalogue is made once, here
  TLMem_FailAllocation(1);                // the private copy of it
  EXPECT_EQ(NavGetMovieParamBlockDialog(&request), kNoImporterCatalogueErr);
  TLMem_FailAllocation(0);
  DisposeHandle(list);
}

// The type list and flag 16 restrict only the movie dialog's importers: the image dialog offers
// every graphics importer whatever the request says.
TEST_F(DialogsTest, ImageDialogIgnoresTypeListAndCatalogueFlag) {
  const OSType types[] = {'XXXX'};
  Handle list = NewHandle(0);
  ASSERT_NE(list, nullptr);
  NavImportParamBlock request{};
  request.fileList = list;
  request.flags = kNavImportCatalogueOnly | kNavImportByFileType;
  request.typeList = types;
  request.typeCount = 1;
  EXPECT_EQ(NavImportImageParamBlockDialog(&request), userCanceledErr);
  EXPECT_GE(TLNav_ShownPopupCount(TLNav_DialogCount() - 1), 3);
  DisposeHandle(list);
}

}  // namespace
