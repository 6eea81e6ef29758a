// Listing the installed movie importers, movie exporters and codecs and reading what an importer
// or exporter says about itself, as 4D code calls the commands. The expected lists come from the
// Component Manager's registry itself (the same library the plug-in talks to).
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "AtomContainers.h"
#include "Components.h"
#include "HostFixture.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "QuickTimeTesting.h"

using namespace tlhost;

namespace {

// Each command's answer is compared with what the component registry or a table of expected texts
// says. The helpers walk the registry, turn 4D arrays into vectors and build arrays that already
// hold elements, so that stale contents show up. The fixture resets the registry around each test
// and lets a test add components of its own, which come after the built-in ones in search order.
// Component ids are handled as longs, the form in which 4D code gets them.
typedef std::vector<std::string> Strings;

// A zero field in the description matches any value, so only the type narrows the search. Passing
// the last component found continues the search behind it, which makes the result follow the
// registry's search order.
std::vector<long> Registered(OSType type) {
  std::vector<long> found;
  ComponentDescription looking = {type, 0, 0, 0, 0};
  for (Component c = FindNextComponent(nullptr, &looking); c != nullptr; c = FindNextComponent(c, &looking))
    found.push_back((long)(uintptr_t)c);
  return found;
}

// Gives the first match only. Without a match the null component becomes id 0.
long Find(OSType type, OSType subtype) {
  ComponentDescription looking = {type, subtype, 0, 0, 0};
  return (long)(uintptr_t)FindNextComponent(nullptr, &looking);
}

std::vector<long> Longs(const CVar& array) {
  std::vector<long> values;
  for (long i = 1; i <= array.Size(); i++) values.push_back(array.At(i).AsLong());
  return values;
}

Strings Texts(const CVar& array) {
  Strings values;
  for (long i = 1; i <= array.Size(); i++) values.push_back(array.At(i).AsText());
  return values;
}

void Fill(CVar& array, long n) {
  array.Resize(n);
  for (long i = 1; i <= n; i++) array.AtPut(i, CValue::Long(i));
}

// Only text and string arrays get "old" elements; the other kinds just have the requested size,
// which is enough to see whether a command empties them.
std::unique_ptr<CVar> ArrayOf(EKind kind, long count) {
  auto array = std::make_unique<CArrayVar>(kind, count);
  if (kind == kTextArray || kind == kStringArray)
    for (long i = 1; i <= count; i++) array->AtPut(i, CValue::Text("old"));
  return array;
}

// A MIME type list of one format.
QTAtomContainer MimeList(const std::string& desc, const std::string& mime, const std::string& ext) {
  // The caller owns the container; Register disposes of it when it is passed on. The texts go in
  // with their length and without a terminating zero.
  QTAtomContainer list = nullptr;
  EXPECT_EQ(QTNewAtomContainer(&list), noErr);
  for (auto [type, text] : {std::pair<OSType, std::string>{'desc', desc}, {'mime', mime}, {'ext ', ext}})
    EXPECT_EQ(QTInsertChild(list, kParentAtomIsContainer, type, 1, 0, (long)text.size(), (void*)text.data(), nullptr),
              noErr);
  return list;
}

// The undefined variable of a parameter slot: a value record of kind 5.
struct SUndefinedRecord {
  // The bytes after the kind are zero, so a comparison with a fresh record shows a write anywhere
  // in the 260 bytes.
  unsigned char bytes[260] = {kUndefined};
};

class ComponentLists : public tltest::CHostTest {
 protected:
  void Configure(CHost&) override { TLQT_ResetComponents(); }
  void TearDown() override {
    tltest::CHostTest::TearDown();
    // Disarms an allocation failure that a test may have left pending, so it cannot hit a later
    // test.
    TLMem_FailAllocation(0);
    TLQT_ResetComponents();
  }

  // Takes over the MIME list and disposes of it after registering, so a caller must not use it
  // again. A null name registers a component without one. The info text is "info" for each
  // component, and the default manufacturer is 'TEST'.
  long Register(OSType type, OSType subtype, UInt32 flags, const char* name, QTAtomContainer mime = nullptr,
                OSType manufacturer = 'TEST') {
    ComponentDescription cd = {type, subtype, manufacturer, flags, 0};
    Str255 pname;
    if (name != nullptr) {
      pname[0] = (unsigned char)strlen(name);
      memcpy(pname + 1, name, pname[0]);
    }
    Component c = TLQT_RegisterTestComponent(&cd, name ? pname : nullptr, (const unsigned char*)"\x04info", mime,
                                             registerComponentAfterExisting);
    if (mime != nullptr) QTDisposeAtomContainer(mime);
    EXPECT_NE(c, nullptr);
    return (long)(uintptr_t)c;
  }

  // For calls through host.CallSlots, where a test supplies the parameter addresses itself and can
  // pass a null or an undefined variable.
  long Slot(const char* command) { return host.Command(command)->slot; }
};

TEST_F(ComponentLists, ImportersAndExportersAreTheRegistryInSearchOrder) {
  const long added = Register(MovieImportType, 'mp3 ', movieImportSubTypeIsFileExtension, "MP3");
  const struct {
    const char* command;
    OSType type;
    size_t builtIns;
  } cases[] = {{"TL_GetMovieImporters", MovieImportType, 17}, {"TL_GetMovieExporters", MovieExportType, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CLongintArray list;
    Fill(list, 40);  // longer than the answer: emptied first
    ASSERT_EQ(Call(c.command, {list}), 0);
    const std::vector<long> expected = Registered(c.type);
    EXPECT_EQ(Longs(list), expected);
    // Two empty lists would also be equal, so the count is fixed too: 17 + 1 = 18 importers with
    // the one registered above, and 7 exporters.
    EXPECT_EQ(expected.size(), c.builtIns + (c.type == MovieImportType ? 1 : 0)) << "aliases and new ones included";
    EXPECT_EQ(expected.front(), Find(c.type, 'MooV'));
  }
  CLongintArray importers;
  ASSERT_EQ(Call("TL_GetMovieImporters", {importers}), 0);
  EXPECT_EQ(importers.At(importers.Size()).AsLong(), added) << "registered after the others";
}

TEST_F(ComponentLists, WrongArrayKindsAreEmptiedAndAnswerMinus50) {
  const EKind kinds[] = {kTextArray, kStringArray, kRealArray, kIntegerArray, kDateArray, kBooleanArray};
  for (const char* command : {"TL_GetMovieImporters", "TL_GetMovieExporters"}) {
    for (EKind kind : kinds) {
      SCOPED_TRACE(std::string(command) + " kind " + std::to_string(kind));
      auto array = ArrayOf(kind, 3);
      EXPECT_EQ(Call(command, {*array}), -50);
      EXPECT_EQ(array->Size(), 0);
      EXPECT_EQ(array->Kind(), kind);
    }
  }
  for (EKind kind : kinds) {
    // TL_GetCodecs fills text and string arrays, so those two kinds are not wrong for it.
    if (kind == kTextArray || kind == kStringArray) continue;
    SCOPED_TRACE("TL_GetCodecs kind " + std::to_string(kind));
    auto wrong = ArrayOf(kind, 2);
    CStringArray names(2);
    // The wrong array is tried in both positions, because either one alone must be enough for -50.
    // The usable array has to end up empty as well.
    EXPECT_EQ(Call("TL_GetCodecs", {*wrong, names}), -50);
    EXPECT_EQ(Call("TL_GetCodecs", {names, *wrong}), -50);
    EXPECT_EQ(wrong->Size(), 0);
    EXPECT_EQ(names.Size(), 0);
  }
}

TEST_F(ComponentLists, ImporterInfoOfKnownComponents) {
  // Registered without a name, so the name has to come from the list's 'desc' atom. In lower case
  // the two MIME types are the same and the empty item between them is dropped, leaving one.
  // "JPG,.jpeg,jpg" loses its dot and its repeat and becomes jpg, jpeg.
  const long mixedCase = Register(MovieImportType, 'mixd', hasMovieImportMIMEList | canMovieImportFiles, nullptr,
                                  MimeList("Mixed Format", "image/X-Mixed,,image/x-mixed", "JPG,.jpeg,jpg"));
  // The flag says that the subtype is a file extension: 'mp3 ' gives "mp3" without the blank. The
  // 'bare' importer below lacks the flag, so its subtype must not appear among the extensions.
  const long mp3 = Register(MovieImportType, 'mp3 ', movieImportSubTypeIsFileExtension, "MP3");
  const long bare = Register(MovieImportType, 'bare', 0, "X");
  const struct {
    const char* label;
    long component;
    std::string subtype, name, info;
    Strings extensions, mimeTypes;
  } cases[] = {
      {"the movie importer", Find(MovieImportType, 'MooV'), "MooV", "QuickTime Movie", "Opens QuickTime movie files",
       {"mov", "qt"}, {"video/quicktime"}},
      {"the AIFF importer", Find(MovieImportType, 'AIFF'), "AIFF", "AIFF", "Imports AIFF and AIFC sound files",
       {"aiff", "aif", "aifc"}, {"audio/aiff", "audio/x-aiff"}},
      {"an extension alias without a name", Find(MovieImportType, 'jpg '), "jpg ", "", "", {"jpg"}, {}},
      {"the graphics importer: no list, no extension", Find(MovieImportType, 'grip'), "grip", "Graphics Importer",
       "Imports every image format a graphics importer reads", {}, {}},
      {"mixed case, dots and repeats; the name from the list", mixedCase, "mixd", "Mixed Format", "info",
       {"jpg", "jpeg"}, {"image/x-mixed"}},
      {"an extension subtype", mp3, "mp3 ", "MP3", "info", {"mp3"}, {}},
      {"a name of one character", bare, "bare", "X", "info", {}, {}},
  };
  for (const auto& c : cases) {
    for (bool text : {false, true}) {
      SCOPED_TRACE(std::string(c.label) + (text ? " (text arrays)" : " (string arrays)"));
      // The strings start as "old" and the arrays with four elements, so an expected empty result
      // passes only if the command really cleared them.
      CString subtype("old"), name("old"), info("old");
      auto extensions = ArrayOf(text ? kTextArray : kStringArray, 4);
      auto mimeTypes = ArrayOf(text ? kTextArray : kStringArray, 4);
      ASSERT_EQ(Call("TL_GetMovieImporterInfo", {c.component, subtype, name, info, *extensions, *mimeTypes}), 0);
      EXPECT_EQ(subtype.Text(), c.subtype);
      EXPECT_EQ(name.Text(), c.name);
      EXPECT_EQ(info.Text(), c.info);
      EXPECT_EQ(Texts(*extensions), c.extensions);
      EXPECT_EQ(Texts(*mimeTypes), c.mimeTypes);
    }
  }
}

TEST_F(ComponentLists, ImporterInfoErrorsAndUndefinedArrays) {
  const long moov = Find(MovieImportType, 'MooV');
  {
    SCOPED_TRACE("a component that does not exist");
    CString subtype("old"), name("old"), info("old");
    CStringArray extensions(2), mimeTypes(2);
    EXPECT_EQ(Call("TL_GetMovieImporterInfo", {12345L, subtype, name, info, extensions, mimeTypes}),
              invalidComponentID);
    // The joined text is empty only if all three strings are; in the same way the sum of the sizes
    // below is 0 only if both arrays are empty.
    EXPECT_EQ(subtype.Text() + name.Text() + info.Text(), "");
    EXPECT_EQ(extensions.Size() + mimeTypes.Size(), 0);
  }
  {
    SCOPED_TRACE("a longint array: -50, the strings and the other array emptied");
    CString subtype("old"), name("old"), info("old");
    // The list commands empty an array of the wrong kind, but this command leaves it alone: its
    // two elements must survive the -50.
    CLongintArray wrong(2);
    CTextArray mimeTypes(2);
    EXPECT_EQ(Call("TL_GetMovieImporterInfo", {moov, subtype, name, info, wrong, mimeTypes}), -50);
    EXPECT_EQ(subtype.Text() + name.Text() + info.Text(), "");
    EXPECT_EQ(mimeTypes.Size(), 0);
    EXPECT_EQ(wrong.Size(), 2) << "an array of another kind is not the command's to empty";
  }
  {
    SCOPED_TRACE("undefined variables as the arrays: only the strings are filled");
    CLongint component(moov);
    CString subtype, name, info;
    SUndefinedRecord extensions, mimeTypes;
    // The slots follow the command's parameter order. The two undefined records stand directly in
    // the places of the arrays.
    void* slots[] = {component.SlotAddress(), subtype.SlotAddress(), name.SlotAddress(), info.SlotAddress(),
                     &extensions, &mimeTypes};
    EXPECT_EQ(host.CallSlots(Slot("TL_GetMovieImporterInfo"), slots), 0);
    EXPECT_EQ(subtype.Text(), "MooV");
    EXPECT_EQ(name.Text(), "QuickTime Movie");
    SUndefinedRecord untouched;
    EXPECT_EQ(memcmp(&extensions, &untouched, sizeof untouched), 0);
    EXPECT_EQ(memcmp(&mimeTypes, &untouched, sizeof untouched), 0);
  }
}

TEST_F(ComponentLists, ExporterInfo) {
  // The manufacturer is set to 'soun' because the command is expected to report it as the media
  // type; the extension stays empty.
  const long asksNot = Register(MovieExportType, 'tvod', canMovieExportFiles, "Own", nullptr, 'soun');
  // The call still answers 0 and gives the subtype, name and info. Only the extension and the
  // media type stay empty, and the default manufacturer 'TEST' must not turn up as a media type.
  const long missing = Register(MovieExportType, 'gone', cmpIsMissing, "Missing");
  const struct {
    const char* label;
    long component;
    long answer;
    std::string subtype, name, info, extension, mediaType;
  } cases[] = {
      {"the AIFF exporter", Find(MovieExportType, 'AIFF'), 0, "AIFF", "AIFF", "Exports the sound as an AIFF file",
       "aif", "soun"},
      {"the movie exporter: a whole movie", Find(MovieExportType, 'MooV'), 0, "MooV", "QuickTime Movie",
       "Exports QuickTime movies", "mov", ""},
      {"the text exporter", Find(MovieExportType, 'TEXT'), 0, "TEXT", "Text", "Exports the text tracks as text", "txt",
       "text"},
      {"without the flag the manufacturer is the media type", asksNot, 0, "tvod", "Own", "info", "", "soun"},
      {"an exporter that cannot be opened", missing, 0, "gone", "Missing", "info", "", ""},
      {"a component that does not exist", 4242, invalidComponentID, "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CString subtype("old"), name("old"), info("old"), extension("old"), mediaType("old");
    EXPECT_EQ(Call("TL_GetMovieExporterInfo", {c.component, subtype, name, info, extension, mediaType}), c.answer);
    EXPECT_EQ(subtype.Text(), c.subtype);
    EXPECT_EQ(name.Text(), c.name);
    EXPECT_EQ(info.Text(), c.info);
    EXPECT_EQ(extension.Text(), c.extension);
    EXPECT_EQ(mediaType.Text(), c.mediaType);
  }
  // Checked once after the loop, so an instance left open by any of the cases counts, including
  // those that answer an error.
  EXPECT_EQ(TLQT_LiveComponentInstances(), 0) << "the exporter's instance is closed";
}

TEST_F(ComponentLists, CodecsOnePerCompressionType) {
  const Strings builtInTypes = {"raw ", "jpeg", "png "};
  const Strings builtInNames = {"None", "Photo - JPEG", "PNG"};
  for (bool text : {false, true}) {
    SCOPED_TRACE(text ? "text arrays" : "string arrays");
    // With three built-in codecs, one array has to shrink from five elements and the other has to
    // grow from one.
    auto types = ArrayOf(text ? kTextArray : kStringArray, 5);
    auto names = ArrayOf(text ? kTextArray : kStringArray, 1);
    ASSERT_EQ(Call("TL_GetCodecs", {*types, *names}), 0);
    EXPECT_EQ(Texts(*types), builtInTypes);
    EXPECT_EQ(Texts(*names), builtInNames);
  }

  // The second 'jpeg' compressor must neither add a line nor replace the name "Photo - JPEG". The
  // long h264 name is cut to its first 31 characters, which end at "long". The decompressor is of
  // another component type and is not listed.
  Register(compressorComponentType, 'jpeg', 0, "Another JPEG");
  Register(compressorComponentType, 'h264', 0, "A compressor whose name is longer than thirty-one");
  Register(decompressorComponentType, 'dcmp', 0, "Decompressor only");
  CStringArray types, names;
  ASSERT_EQ(Call("TL_GetCodecs", {types, names}), 0);
  EXPECT_EQ(Texts(types), (Strings{"raw ", "jpeg", "png ", "h264"}));
  EXPECT_EQ(Texts(names), (Strings{"None", "Photo - JPEG", "PNG", "A compressor whose name is long"}));
}

TEST_F(ComponentLists, CodecsWithAMissingArrayOrNoMemory) {
  {
    SCOPED_TRACE("only one array");
    CStringArray types(3);
    // The second parameter has no variable at all. The command must answer -50 and still empty the
    // array it did get.
    void* slots[] = {types.SlotAddress(), nullptr};
    EXPECT_EQ(host.CallSlots(Slot("TL_GetCodecs"), slots), -50);
    EXPECT_EQ(types.Size(), 0);
  }
  {
    SCOPED_TRACE("the list cannot be made");
    CStringArray types(3), names(3);
    // Counted after the test's own arrays exist, so a difference at the end can only come from the
    // failed call.
    const long handles = TLMem_LiveHandles(), ptrs = TLMem_LivePtrs();
    // Makes the next allocation fail. It is switched off again right after the call, before the
    // results are read.
    TLMem_FailAllocation(1);
    EXPECT_EQ(Call("TL_GetCodecs", {types, names}), memFullErr);
    TLMem_FailAllocation(0);
    EXPECT_EQ(types.Size() + names.Size(), 0);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
    EXPECT_EQ(TLMem_LivePtrs(), ptrs);
  }
}

}  // namespace
