// Component utilities: information through aliases, sets of captured and targeted components,
// alias resources in files, pixel formats and the report of implemented calls.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "ComponentTestSupport.h"
#include "ScratchFiles.h"
#include "ComponentUtils.h"
#include "Files.h"
#include "MacOSTesting.h"
#include "QuickTimeTesting.h"
#include "Resources.h"

namespace {

using ComponentUtils = ComponentsTest;

TEST_F(ComponentUtils, InformationSeesThroughAliases) {
  Component movie = Find('eat ', 'MooV');
  Component mov = Find('eat ', 'mov ');
  // The handles receive Pascal strings, so the expected texts begin with their length: 0x0F is 15
  // for "QuickTime Movie" and 0x1B is 27 for the information.
  struct Case {
    const char* what;
    Component component;
    const char* presetName;  // null: no name handle
    OSErr result;
    std::string name;
    std::string info;
  } cases[] = {
      {"alias fills from its target", mov, "", noErr, "\x0FQuickTime Movie", "\x1BOpens QuickTime movie files"},
      {"plain component", movie, "", noErr, "\x0FQuickTime Movie", "\x1BOpens QuickTime movie files"},
      {"non-empty handle refused", mov, "keep", paramErr, "keep", ""},
      {"unknown component", reinterpret_cast<Component>(0x77), "", invalidComponentID, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handle name = nullptr;
    // An empty preset makes a handle of size 0, which the call may fill. One that already holds
    // text must be refused and left as it was.
    PtrToHand(c.presetName, &name, long(strlen(c.presetName)));
    Handle info = NewHandle(0);
    ComponentDescription cd{};
    EXPECT_EQ(Ost_GetComponentInfo(c.component, &cd, name, info, nullptr), c.result);
    EXPECT_EQ(HandleText(name), c.name);
    EXPECT_EQ(HandleText(info), c.info);
    if (c.result == noErr) {
      // Only the name and information come from the target; the description stays the alias's own.
      EXPECT_EQ(cd.componentSubType, c.component == mov ? OSType('mov ') : OSType('MooV'));
    }
    DisposeHandle(name), DisposeHandle(info);
  }
  ComponentDescription cd;
  EXPECT_EQ(Ost_GetComponentInfo(mov, &cd, nullptr, nullptr, nullptr), noErr);
  EXPECT_TRUE(IsAliasComponent(mov));
  EXPECT_FALSE(IsAliasComponent(movie));
  EXPECT_EQ(TLMem_LiveHandles(), fLiveHandles);
}

TEST_F(ComponentUtils, OpeningAndUnregisteringSets) {
  ComponentInstance ci = nullptr;
  EXPECT_EQ(GetAComponentInstance(&ci, 'grex', 'JPEG', 'appl'), noErr);
  EXPECT_NE(ci, nullptr);
  CloseComponent(ci);
  // The subtype exists but not from this manufacturer, so the manufacturer takes part in the
  // match.
  EXPECT_EQ(GetAComponentInstance(&ci, 'grex', 'JPEG', 'none'), cantFindHandler);

  Component target = Register('grip', 'TEST', "Test");
  Component alias1 = RegisterAlias(target, 'tst ', movieImportSubTypeIsFileExtension);
  ASSERT_NE(alias1, nullptr);
  // The zero subtype matches any, while 'test' keeps the built-in importers out. The alias
  // inherited that manufacturer from its target, which makes 2 matches.
  ComponentDescription all = {'grip', 0, 'test', 0, 0};
  EXPECT_EQ(CountComponents(&all), 2);
  EXPECT_EQ(UnregisterComponents(&all), noErr);
  EXPECT_EQ(CountComponents(&all), 0);
  EXPECT_EQ(UnregisterComponents(&all), noErr);  // nothing left to unregister
}

TEST_F(ComponentUtils, CapturedSetsAreSharedAndCaptureOnce) {
  Component capturer = Register('grip', 'JPEG', "Capturer");
  // Looked up before the capture, because a captured component is no longer found by a search.
  Component builtIn = Find('grip', 'JPEG', 'appl');
  CapturedComponentsRecPtr set = nullptr;
  ASSERT_EQ(CaptureComponentsMatchingCapturingComponent(capturer, 'grip', 'JPEG', 0, &set), noErr);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->refCount, 1);
  ASSERT_EQ(set->count, 1);
  EXPECT_EQ(set->components[0], builtIn);
  EXPECT_EQ(TLQT_GetComponentCapturer(builtIn), capturer);
  CapturedComponentsRecPtr same = set;
  // Passing the existing set back in reuses it: the reference count goes from 1 to 2, while the
  // component already captured is not added again.
  ASSERT_EQ(CaptureComponentsMatchingCapturingComponent(capturer, 'grip', 'JPEG', 0, &set), noErr);
  EXPECT_EQ(set, same);
  EXPECT_EQ(set->refCount, 2);
  EXPECT_EQ(set->count, 1);
  // The component array is a block of its own, reached through the set, so it is freed first.
  DisposePtr(reinterpret_cast<Ptr>(set->components));
  DisposePtr(reinterpret_cast<Ptr>(set));

  // The first match of the type and subtype is captured when the full description matches.
  UncaptureComponent(builtIn);
  Component captured = nullptr;
  Component png = Find('grip', 'PNGf', 'appl');
  Component other = Register('grip', 'PNGf', "Other capturer", 0, 'othr');
  // A manufacturer that does not match is not an error. The call answers noErr with a null
  // component, so a caller has to look at the component as well as the result.
  EXPECT_EQ(CaptureComponentMatchingInput(other, 'grip', 'PNGf', 'nope', &captured), noErr);
  EXPECT_EQ(captured, nullptr);
  EXPECT_EQ(CaptureComponentMatchingInput(other, 'grip', 'PNGf', 'appl', &captured), noErr);
  EXPECT_EQ(captured, png);
  // Capturing hides the component from searches, which is why png was fetched earlier.
  EXPECT_EQ(Find('grip', 'PNGf', 'appl'), nullptr);
  EXPECT_EQ(TLQT_GetComponentCapturer(captured), other);
}

TEST_F(ComponentUtils, TargetedSetsTargetEveryOtherManufacturer) {
  // The targeting component has the manufacturer 'test', so the set may hold the built-in one but
  // not the targeting component itself.
  Component targeting = Register('imdc', 'jpeg', "Targeting");
  TargetedComponentsRecPtr set = nullptr;
  ASSERT_EQ(TargetComponentsMatchingTargetingComponent(targeting, 'imdc', 'jpeg', 0, &set), noErr);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count, 1);
  // Unlike a captured component, a targeted one can still be found by a search.
  EXPECT_EQ(set->components[0], Find('imdc', 'jpeg', 'appl'));
  EXPECT_EQ(TLQT_GetComponentTarget(set->components[0]), reinterpret_cast<ComponentInstance>(targeting));
  EXPECT_EQ(TLQT_GetComponentTarget(targeting), nullptr);
  TargetedComponentsRecPtr same = set;
  // As with captured sets, a second call keeps the same set, and a single dispose call follows.
  EXPECT_EQ(TargetComponentsMatchingTargetingComponent(targeting, 'imdc', 'jpeg', 0, &set), noErr);
  EXPECT_EQ(set, same);
  DisposeTargetedComponentsRecPtr(set);
  DisposeTargetedComponentsRecPtr(nullptr);
}

// Adds an empty resource file in a scratch folder to the component fixture, so that aliases can be
// written to a file and registered from it.
class AliasFiles : public ComponentsTest {
 protected:
  void SetUp() override {
    ComponentsTest::SetUp();
    ASSERT_FALSE(fDir.empty());
    ASSERT_EQ(TLFS_MakeFSSpecFromPath((fDir + "/aliases.rsrc").c_str(), &fFile), fnfErr);
    FSpCreateResFile(&fFile, 'test', 'rsrc', 0);
    ASSERT_EQ(ResError(), noErr);
  }
  tltest::CScratchFolder fScratch;
  // Initialised from fScratch, so it must stay declared after it: members are set up in order of
  // declaration.
  const std::string fDir = fScratch.Path();
  FSSpec fFile;
};

TEST_F(AliasFiles, RegisteredAliasesResolveToTheirTarget) {
  short before = CurResFile();
  Component target = Find('grip', 'BMPf');
  Component alias = nullptr;
  ASSERT_EQ(RegisterAliasOfComponent(&alias, target, 'bmp ', movieImportSubTypeIsFileExtension, &fFile, 0), noErr);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(ResolveComponentAlias(alias), target);
  // The alias is written to another resource file, and the caller's current file must be restored
  // afterwards.
  EXPECT_EQ(CurResFile(), before);
  ComponentDescription cd;
  GetComponentInfo(alias, &cd, nullptr, nullptr, nullptr);
  EXPECT_EQ(cd.componentSubType, OSType('bmp '));
  // Only the extension flag was passed in; the MIME list flag comes from the target, so the flags
  // are combined and not replaced.
  EXPECT_EQ(cd.componentFlags, UInt32(hasMovieImportMIMEList | movieImportSubTypeIsFileExtension));

  // A named alias added to the file registers with its name when the file is registered.
  PText name("Bitmap alias");
  ASSERT_EQ(AddAliasComponentToFile(target, 'dib ', 'appl', 0, &fFile, name), noErr);
  EXPECT_EQ(CurResFile(), before);
  short ref = FSpOpenResFile(&fFile, fsRdPerm);
  ASSERT_NE(ref, kResFileNotOpened);
  // The file now holds the 'bmp ' alias from the first call and the 'dib ' alias just added, hence
  // 2.
  EXPECT_EQ(RegisterComponentResourceFile(ref, 0), 2);
  CloseResFile(ref);
  Component named = Find('grip', 'dib ');
  ASSERT_NE(named, nullptr);
  Str255 text;
  QTUtils_GetComponentName(named, text);
  EXPECT_EQ(PStr(text), "Bitmap alias");
  // The file is closed by now, so the alias must resolve without it.
  EXPECT_EQ(ResolveComponentAlias(named), target);

  EXPECT_EQ(RegisterAliasOfComponent(nullptr, target, 'x   ', 0, &fFile, 0), paramErr);
  EXPECT_EQ(RegisterAliasOfComponent(&alias, nullptr, 'x   ', 0, &fFile, 0), paramErr);
  EXPECT_EQ(AddAliasComponentToFile(target, 'x   ', 'appl', 0, nullptr, nullptr), paramErr);
}

TEST_F(ComponentUtils, PixelFormatComesFromTheColourSpaceExtensionOrTheDepth) {
  // The bytes follow the fixed part of the image description as atoms: a four-byte size that
  // counts its own 8-byte header, a type, then the data. A 'cspc' atom of 12 has 4 bytes of
  // format. The 9-byte atom puts the next one at an odd offset. Size 99 runs past the end and size
  // 0 would never advance, so both fall back to the depth, 32.
  struct Case {
    const char* what;
    std::vector<UInt8> extensions;
    OSType format;
  } cases[] = {
      {"no extension", {}, 32},
      {"cspc", {0, 0, 0, 12, 'c', 's', 'p', 'c', 'B', 'G', 'R', 'A'}, 'BGRA'},
      {"cspc after another atom", {0, 0, 0, 9, 'g', 'a', 'm', 'a', 1, 0, 0, 0, 12, 'c', 's', 'p', 'c', 'A', 'R', 'G', 'B'}, 'ARGB'},
      {"atom longer than the description", {0, 0, 0, 99, 'c', 's', 'p', 'c', 'B', 'G', 'R', 'A'}, 32},
      {"atom of size 0", {0, 0, 0, 0, 'c', 's', 'p', 'c'}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Handle h = NewHandleClear(Size(sizeof(ImageDescription) + c.extensions.size()));
    // The size written into the description includes the extensions, since it marks where the
    // search for atoms must stop.
    auto desc = reinterpret_cast<ImageDescriptionHandle>(h);
    (*desc)->idSize = SInt32(GetHandleSize(h));
    (*desc)->depth = 32;
    if (!c.extensions.empty()) memcpy(*h + sizeof(ImageDescription), c.extensions.data(), c.extensions.size());
    OSType format = 0;
    EXPECT_EQ(GetPixelFormatFromImageDesc(desc, &format), noErr);
    EXPECT_EQ(format, c.format);
    DisposeHandle(h);
  }
  OSType format;
  EXPECT_EQ(GetPixelFormatFromImageDesc(nullptr, &format), paramErr);
}

TEST_F(ComponentUtils, ImporterDataCallsPassTheImportersAnswers) {
  ComponentInstance importer = OpenDefaultComponent('grip', 'PNGf');
  // Starts as a non-null value so that the check for null below proves the call cleared it; format
  // starts at 1 for the same reason.
  Handle data = reinterpret_cast<Handle>(1);
  EXPECT_EQ(GetCompressedPixelDataInHandle(nullptr, &data), paramErr);
  // An importer given no data answers dataNoDataRef; the calls pass it on.
  EXPECT_EQ(GetCompressedPixelDataInHandle(importer, &data), dataNoDataRef);
  EXPECT_EQ(data, nullptr);
  OSType format = 1;
  EXPECT_EQ(GetNativePixelFormatFromGraphicsImporter(importer, &format), dataNoDataRef);
  EXPECT_EQ(format, 0u);
  CloseComponent(importer);
  EXPECT_EQ(TLMem_LiveHandles(), fLiveHandles);
}

TEST_F(ComponentUtils, ReportListsEverySelector) {
  ReportSupportedComponentCalls(nullptr, nullptr, 0, 1);  // nothing to write to
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  ComponentInstance importer = OpenDefaultComponent('grip', 'JPEG');
  // Both ends of the range are included, so -2 to 1 gives four lines. Selectors are printed as 16
  // bits, which turns -2 into 0xFFFE.
  ReportSupportedComponentCalls(out, importer, -2, 1);
  CloseComponent(importer);
  // The stream was just written to, so it must be repositioned before it can be read.
  rewind(out);
  char buffer[512] = {};
  size_t n = fread(buffer, 1, sizeof buffer - 1, out);
  fclose(out);
  EXPECT_EQ(std::string(buffer, n),
            "0xFFFE IS supported\n0xFFFF IS supported\n0x0000 IS NOT supported\n0x0001 IS supported\n");
}

}  // namespace
