// The Component Manager of the QuickTime stand-in: searches with masks, information, instances,
// aliases, captures, registration and unregistration.
#include "ComponentTestSupport.h"
#include "ImageImport.h"
#include "MacOSTesting.h"
#include "MovieImportExport.h"
#include "QuickTimeTesting.h"

namespace {

using Registry = ComponentsTest;

// Drives the component registry through the Component Manager's own calls: a description finds a
// component token, opening the token gives an instance, and most checks then read back what the
// registry says about one or the other. Tokens and instances are cast to each other on purpose,
// since calls such as GetComponentInfo take both. Counts and search orders are exact, so they hold
// only while the registry contains the built-in components plus what the running test has added.
// Instances have to be closed before their component can be unregistered, and several tests depend
// on that order.
TEST_F(Registry, SearchesMatchTypeSubtypeManufacturerAndFlagsUnderTheMask) {
  struct Case {
    ComponentDescription looking;
    long count;
  } cases[] = {
      {{'grip', 0, 0, 0, 0}, 8},  // PICT, JPEG, PNGf, BMPf, GIFf, TIFF, qtif and the generic importer
      {{'grip', 'JPEG', 'appl', 0, 0}, 1},
      {{'grip', 'JPEG', 'xxxx', 0, 0}, 0},
      {{'eat ', 0, 0, movieImportSubTypeIsFileExtension, movieImportSubTypeIsFileExtension}, 8},
      {{'eat ', 0, 0, 0, movieImportSubTypeIsFileExtension}, 9},
      {{'eat ', 0, 0, canMovieImportInPlace, canMovieImportInPlace}, 17},
      {{'spit', 0, 0, 0, 0}, 7},
      {{'grex', 0, 0, 0, UInt32(cmpIsMissing)}, 6},
      {{'imco', 0, 0, 0, 0}, 3},
      {{'imdc', 'png ', 0, 0, 0}, 1},
      {{'barg', 0, 0, 0, 0}, 1},
      {{'play', 'qtvr', 0, 0, 0}, 1},
      {{'none', 0, 0, 0, 0}, 0},
  };
  // A zero subtype or manufacturer matches anything, and flags count only where the mask has a
  // bit. The 'eat ' rows show this: 8 components have the file-extension flag set and 9 have it
  // clear, together the 17 that import in place.
  for (Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.looking.componentType << " " << c.looking.componentSubType);
    EXPECT_EQ(CountComponents(&c.looking), c.count);
    long found = 0;
    // nullptr starts the search and the previous hit continues it, so this walk has to visit as
    // many components as CountComponents reported for the same description.
    for (Component comp = FindNextComponent(nullptr, &c.looking); comp != nullptr;
         comp = FindNextComponent(comp, &c.looking)) {
      ComponentDescription cd;
      ASSERT_EQ(GetComponentInfo(comp, &cd, nullptr, nullptr, nullptr), noErr);
      EXPECT_EQ(cd.componentType, c.looking.componentType);
      // Both sides are masked because a component may carry further flags that the search did not
      // ask about; with a mask of 0 both sides become 0.
      EXPECT_EQ(cd.componentFlags & c.looking.componentFlagsMask,
                c.looking.componentFlags & c.looking.componentFlagsMask);
      found++;
    }
    EXPECT_EQ(found, c.count);
  }
  // The rows above already cover 8 + 17 + 7 + 6 + 3 + 1 + 1 + 1 = 44 components of different
  // types, so a lower bound is enough for a search without a description.
  EXPECT_GT(CountComponents(nullptr), 40);
}

TEST_F(Registry, InformationGivesNamesAndAnInstanceCarriesItsComponent) {
  Component jpeg = Find('grip', 'JPEG');
  ASSERT_NE(jpeg, nullptr);
  // The icon handle starts with 4 bytes so that the size of 0 checked below proves the call
  // emptied it, rather than left it alone.
  Handle name = NewHandle(0), info = NewHandle(0), icon = NewHandle(4);
  ComponentDescription cd;
  ASSERT_EQ(GetComponentInfo(jpeg, &cd, name, info, icon), noErr);
  // The texts come back as Pascal strings, length byte first: 4 for "JPEG" and 0x11, which is 17,
  // for "Reads JPEG images".
  EXPECT_EQ(HandleText(name), std::string("\x04JPEG"));
  EXPECT_EQ(HandleText(info), std::string("\x11Reads JPEG images"));
  EXPECT_EQ(GetHandleSize(icon), 0);
  EXPECT_EQ(cd.componentManufacturer, OSType('appl'));
  EXPECT_EQ(cd.componentFlagsMask, 0u);

  ComponentInstance ci = OpenComponent(jpeg);
  ASSERT_NE(ci, nullptr);
  EXPECT_NE(reinterpret_cast<uintptr_t>(ci), reinterpret_cast<uintptr_t>(jpeg));
  ASSERT_EQ(GetComponentInfo(reinterpret_cast<Component>(ci), &cd, nullptr, nullptr, nullptr), noErr);
  EXPECT_EQ(cd.componentSubType, OSType('JPEG'));
  // For a component the mask field is 0, but for an instance it holds the token of the component
  // it was opened from, cut to 32 bits. Later tests use this to tell which component was really
  // opened.
  EXPECT_EQ(cd.componentFlagsMask, UInt32(reinterpret_cast<uintptr_t>(jpeg)));
  EXPECT_EQ(CloseComponent(ci), noErr);
  // A closed instance and a made-up value are refused, never followed.
  EXPECT_EQ(GetComponentInfo(reinterpret_cast<Component>(ci), &cd, nullptr, nullptr, nullptr), invalidComponentID);
  EXPECT_EQ(GetComponentInfo(reinterpret_cast<Component>(0x1234), &cd, nullptr, nullptr, nullptr), invalidComponentID);
  EXPECT_EQ(CloseComponent(ci), invalidComponentID);
  DisposeHandle(name), DisposeHandle(info), DisposeHandle(icon);
}

TEST_F(Registry, InstancesAreCountedAndKeepTheirOwnState) {
  Component jpeg = Find('grip', 'JPEG');
  ComponentInstance a = OpenComponent(jpeg), b = nullptr;
  // OpenComponent returns the instance itself, while OpenAComponent returns an error code and
  // hands the instance back through its second argument; both must add to the same count.
  ASSERT_EQ(OpenAComponent(jpeg, &b), noErr);
  EXPECT_EQ(CountComponentInstances(jpeg), 2);
  EXPECT_EQ(TLQT_LiveComponentInstances(), 2);
  SetComponentInstanceError(a, -50);
  SetComponentRefcon(b, 77);
  // The error was set on a only, so b still reading noErr shows that the value belongs to the
  // instance and not to the shared component.
  EXPECT_EQ(GetComponentInstanceError(a), -50);
  EXPECT_EQ(GetComponentInstanceError(b), noErr);
  EXPECT_EQ(GetComponentRefcon(b), 77);
  EXPECT_EQ(GetComponentVersion(a), 0x00070605);
  EXPECT_EQ(ComponentFunctionImplemented(a, kComponentVersionSelect), 1);
  EXPECT_EQ(ComponentFunctionImplemented(a, kGraphicsImportGetMIMETypeListSelect), 1);
  EXPECT_EQ(ComponentFunctionImplemented(a, 0x7000), 0);
  // This call has no separate error result: the error code arrives in place of the version.
  EXPECT_EQ(GetComponentVersion(reinterpret_cast<ComponentInstance>(0x99)), badComponentInstance);
  EXPECT_EQ(CloseComponent(a), noErr);
  EXPECT_EQ(CloseComponent(b), noErr);
  EXPECT_EQ(TLQT_LiveComponentInstances(), 0);

  ComponentInstance d = nullptr;
  EXPECT_EQ(OpenADefaultComponent('grex', 'PNGf', &d), noErr);
  EXPECT_EQ(CountComponentInstances(Find('grex', 'PNGf')), 1);
  EXPECT_EQ(CloseComponent(d), noErr);
  // With no matching component the error is cantFindHandler, and d, which still held the closed
  // instance, is cleared. A component that is found but cannot be opened gives cantOpenHandler
  // instead, as below.
  EXPECT_EQ(OpenADefaultComponent('grex', 'GIFf', &d), cantFindHandler);
  EXPECT_EQ(d, nullptr);
  // A component marked missing cannot be opened.
  Component missing = Register('grip', 'MISS', "Missing", UInt32(cmpIsMissing));
  EXPECT_EQ(OpenAComponent(missing, &d), cantOpenHandler);
}

TEST_F(Registry, KindCallsCheckTheirInstanceAndComponentsServeAsInstances) {
  Component jpeg = Find('grip', 'JPEG');
  QTAtomContainer list = nullptr;
  // The component itself, an instance, a component of another kind, a made-up value.
  EXPECT_EQ(GraphicsImportGetMIMETypeList(reinterpret_cast<ComponentInstance>(jpeg), &list), noErr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(QTCountChildrenOfType(list, kParentAtomIsContainer, 'mime'), 1);
  QTDisposeAtomContainer(list);
  // A registered component that lacks this call answers badComponentSelector; a value that is no
  // component or instance at all answers badComponentInstance.
  EXPECT_EQ(GraphicsImportGetMIMETypeList(reinterpret_cast<ComponentInstance>(Find('eat ', 'JPEG')), &list),
            badComponentSelector);
  EXPECT_EQ(GraphicsImportGetMIMETypeList(reinterpret_cast<ComponentInstance>(0x42), &list), badComponentInstance);

  ComponentInstance ci = OpenComponent(jpeg);
  Handle ref = NewHandle(0);
  ASSERT_EQ(PtrAndHand("abcd", ref, 4), noErr);
  EXPECT_EQ(GraphicsImportSetDataReference(ci, ref, 'hndl'), noErr);
  Handle back = nullptr;
  OSType type = 0;
  EXPECT_EQ(GraphicsImportGetDataReference(ci, &back, &type), noErr);
  EXPECT_EQ(HandleText(back), "abcd");
  EXPECT_EQ(type, OSType('hndl'));
  // The reference returned is a handle of its own, which the caller must dispose of besides the
  // one it passed in.
  DisposeHandle(back), DisposeHandle(ref);
  // Starts as true so that the check below proves the call writes false even when it returns an
  // error.
  Boolean valid = true;
  // "abcd" is not a handle: the reference names no data.
  EXPECT_EQ(GraphicsImportValidate(ci, &valid), invalidDataRef);
  EXPECT_FALSE(valid);
  CloseComponent(ci);

  OSType extension = 0, media = 0;
  ComponentInstance exporter = OpenDefaultComponent('spit', 'AIFF');
  EXPECT_EQ(MovieExportGetFileNameExtension(exporter, &extension), noErr);
  EXPECT_EQ(MovieExportGetSourceMediaType(exporter, &media), noErr);
  EXPECT_EQ(extension, OSType('aif '));
  EXPECT_EQ(media, OSType('soun'));
  CloseComponent(exporter);
  OSType fileType = 0, creator = 0;
  EXPECT_EQ(GraphicsExportGetDefaultFileTypeAndCreator(reinterpret_cast<ComponentInstance>(Find('grex', 'BMPf')),
                                                       &fileType, &creator),
            noErr);
  EXPECT_EQ(fileType, OSType('BMPf'));
  // Closing the instances must also have released the handles they held, or the count would stay
  // above the fixture's starting value.
  EXPECT_EQ(TLMem_LiveHandles(), fLiveHandles);
}

TEST_F(Registry, AliasesShowTheBehaviourOfTheComponentTheyStandFor) {
  Component movie = Find('eat ', 'MooV');
  Component mov = Find('eat ', 'mov ');
  ASSERT_NE(mov, nullptr);
  EXPECT_EQ(ResolveComponentAlias(mov), movie);
  // A component that is no alias resolves to nullptr, not to itself.
  EXPECT_EQ(ResolveComponentAlias(movie), nullptr);

  Handle name = NewHandle(0);
  ComponentDescription cd;
  ASSERT_EQ(GetComponentInfo(mov, &cd, name, nullptr, nullptr), noErr);
  // The description is the alias's own; only the behaviour comes from the target.
  EXPECT_EQ(cd.componentSubType, OSType('mov '));
  EXPECT_TRUE(cd.componentFlags & movieImportSubTypeIsFileExtension);
  EXPECT_EQ(GetHandleSize(name), 0);  // an alias without a name of its own
  DisposeHandle(name);

  // A registered alias: its list is its target's; an instance of it belongs to the alias.
  Component png = Find('grip', 'PNGf');
  Component alias = RegisterAlias(png, 'png ', movieImportSubTypeIsFileExtension | hasMovieImportMIMEList);
  ASSERT_NE(alias, nullptr);
  EXPECT_EQ(ResolveComponentAlias(alias), png);
  QTAtomContainer list = nullptr;
  ASSERT_EQ(GraphicsImportGetMIMETypeList(reinterpret_cast<ComponentInstance>(alias), &list), noErr);
  Str255 text;
  // The space belongs to the four-character atom type 'ext ', and 1 picks the first such atom.
  QTAtomUtils::GetString(list, "/ext :1", text);
  EXPECT_EQ(PStr(text), "png");
  QTDisposeAtomContainer(list);
  ComponentInstance ci = OpenComponent(alias);
  ASSERT_EQ(GetComponentInfo(reinterpret_cast<Component>(ci), &cd, nullptr, nullptr, nullptr), noErr);
  // The instance names the alias as its component although the calls are answered by png, so the
  // instance is counted under the alias.
  EXPECT_EQ(cd.componentFlagsMask, UInt32(reinterpret_cast<uintptr_t>(alias)));
  EXPECT_EQ(CountComponentInstances(alias), 1);
  // The target cannot go while an instance of its alias is open.
  EXPECT_EQ(UnregisterComponent(png), validInstancesExist);
  CloseComponent(ci);
  ASSERT_EQ(UnregisterComponent(png), noErr);
  // The alias stays behind when its target goes, but it then resolves to nothing and cannot be
  // opened.
  EXPECT_EQ(ResolveComponentAlias(alias), nullptr);
  EXPECT_EQ(OpenComponent(alias), nullptr);
}

TEST_F(Registry, AliasResourcesThatAreShortOrStandForNothingAreRefused) {
  ComponentDescription own = {'grip', 'abc ', 'appl', 0, 0};
  ComponentDescription nothing = {'grip', 'NONE', 'appl', 0, 0};
  Handle h = AliasResource(own, nothing);
  // No component is registered as 'grip' 'NONE', so the alias has no target and registration
  // returns nullptr.
  EXPECT_EQ(RegisterComponentResource(reinterpret_cast<ComponentResourceHandle>(h), 0), nullptr);
  SetHandleSize(h, 63);
  EXPECT_EQ(RegisterComponentResource(reinterpret_cast<ComponentResourceHandle>(h), 0), nullptr);
  EXPECT_EQ(RegisterComponentResource(nullptr, 0), nullptr);
  DisposeHandle(h);
  // No duplicates when asked: 'jpg '-style descriptions already registered are refused.
  ComponentDescription mov = {'eat ', 'mov ', 'appl', 0, 0};
  ComponentDescription target = {'eat ', 'MooV', 'appl', 0, 0};
  h = AliasResource(mov, target);
  EXPECT_EQ(RegisterComponentResource(reinterpret_cast<ComponentResourceHandle>(h), registerComponentNoDuplicates),
            nullptr);
  // The same resource is accepted without the flag, which shows that the refusal above came from
  // the duplicate check. The caller still owns the handle afterwards.
  EXPECT_NE(RegisterComponentResource(reinterpret_cast<ComponentResourceHandle>(h), 0), nullptr);
  DisposeHandle(h);
}

TEST_F(Registry, CapturedComponentsAreHiddenUntilUncaptured) {
  ComponentDescription jpegs = {'grip', 'JPEG', 0, 0, 0};
  Component jpeg = Find('grip', 'JPEG');
  Component capturer = Register('grip', 'JPEG', "Capturer");
  EXPECT_EQ(CountComponents(&jpegs), 2);
  // Success returns the captured component, here jpeg itself; the count then drops from 2 to 1
  // because searches skip it.
  EXPECT_EQ(CaptureComponent(jpeg, capturer), jpeg);
  EXPECT_EQ(TLQT_GetComponentCapturer(jpeg), capturer);
  EXPECT_EQ(CountComponents(&jpegs), 1);
  EXPECT_EQ(FindNextComponent(nullptr, &jpegs), capturer);
  EXPECT_EQ(CaptureComponent(jpeg, capturer), nullptr);  // already captured
  // The capturer still uses it.
  ComponentInstance ci = OpenComponent(jpeg);
  EXPECT_NE(ci, nullptr);
  CloseComponent(ci);
  EXPECT_EQ(UncaptureComponent(jpeg), noErr);
  EXPECT_EQ(CountComponents(&jpegs), 2);
  // A known component that is not captured and an unknown token give different errors.
  EXPECT_EQ(UncaptureComponent(jpeg), componentNotCaptured);
  EXPECT_EQ(UncaptureComponent(reinterpret_cast<Component>(0x10)), invalidComponentID);
}

TEST_F(Registry, RegistrationOrderDefaultsAndUnregistration) {
  Component builtIn = Find('grip', 'JPEG');
  Component after = Register('grip', 'JPEG', "After");
  // The explicit last arguments put this component ahead of the built-in one, while the defaults
  // used for "After" put that one behind it; the walk below checks the order.
  Component before = Register('grip', 'JPEG', "Before", 0, 'test', 0);
  ComponentDescription jpegs = {'grip', 'JPEG', 0, 0, 0};
  EXPECT_EQ(FindNextComponent(nullptr, &jpegs), before);
  EXPECT_EQ(FindNextComponent(before, &jpegs), builtIn);
  EXPECT_EQ(FindNextComponent(builtIn, &jpegs), after);
  // Makes "After" the first choice for its description, ahead of both others, so opening the
  // default must now pick it.
  EXPECT_EQ(SetDefaultComponent(after, defaultComponentIdentical), noErr);
  ComponentInstance ci = OpenDefaultComponent('grip', 'JPEG');
  ComponentDescription cd;
  GetComponentInfo(reinterpret_cast<Component>(ci), &cd, nullptr, nullptr, nullptr);
  EXPECT_EQ(cd.componentFlagsMask, UInt32(reinterpret_cast<uintptr_t>(after)));

  EXPECT_EQ(UnregisterComponent(after), validInstancesExist);
  CloseComponent(ci);
  EXPECT_EQ(UnregisterComponent(after), noErr);
  EXPECT_EQ(UnregisterComponent(after), invalidComponentID);
  // "Before" and the built-in component remain.
  EXPECT_EQ(CountComponents(&jpegs), 2);
  EXPECT_EQ(GetComponentInfo(after, &cd, nullptr, nullptr, nullptr), invalidComponentID);

  // The reset drops "Before" and registers the built-in set afresh under new tokens, so the count
  // falls to 1 and even the old built-in token is refused.
  TLQT_ResetComponents();
  EXPECT_EQ(CountComponents(&jpegs), 1);
  EXPECT_EQ(GetComponentInfo(before, &cd, nullptr, nullptr, nullptr), invalidComponentID);
  EXPECT_EQ(GetComponentInfo(builtIn, &cd, nullptr, nullptr, nullptr), invalidComponentID);  // tokens never reused
}

TEST_F(Registry, TargetsAreKeptByTheComponent) {
  Component a = Find('imdc', 'jpeg');
  Component b = Register('imdc', 'jpeg', "Wrapper");
  // The components are passed where instances are expected, without being opened; the target is
  // stored on the component and read back from it below.
  EXPECT_EQ(ComponentSetTarget(reinterpret_cast<ComponentInstance>(a), reinterpret_cast<ComponentInstance>(b)), noErr);
  EXPECT_EQ(TLQT_GetComponentTarget(a), reinterpret_cast<ComponentInstance>(b));
  EXPECT_EQ(ComponentSetTarget(reinterpret_cast<ComponentInstance>(0x5), nullptr), badComponentInstance);
}

}  // namespace
