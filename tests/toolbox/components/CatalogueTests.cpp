// Component catalogues: graphics importers, movie importers and graphics exporters, their names,
// types, extensions and MIME types, sorting, sharing and freeing, and the file tests.
#include <stdlib.h>
#include <unistd.h>

#include "ComponentTestSupport.h"
#include "ScratchFiles.h"
#include "ComponentUtils.h"
#include "Aliases.h"
#include "Files.h"
#include "MacOSTesting.h"
#include "QuickTimeTesting.h"

namespace {

using Catalogues = ComponentsTest;

// A null handle counts as -1, so a catalogue that was never built can be told from an empty one,
// which counts as 0. Loops that run up to Count do nothing in either case.
long Count(Handle h, long size) { return h == nullptr ? -1 : long(GetHandleSize(h) / size); }
// The reference points straight into the handle's block, so it holds only until that block moves
// or is disposed of. The index is not checked.
ImporterInfo& Importer(Handle h, long i) { return reinterpret_cast<ImporterInfo*>(*h)[i]; }
ExporterInfo& Exporter(Handle h, long i) { return reinterpret_cast<ExporterInfo*>(*h)[i]; }

// Copies a handle of four-byte codes into a vector so that a whole list, order included, compares
// in one expectation. A null handle gives an empty vector, so a test that must tell a missing list
// from an empty one has to look at the handle itself.
std::vector<OSType> Codes(Handle array) {
  std::vector<OSType> codes;
  // The handle's size gives the length: 8 bytes are 2 codes.
  if (array != nullptr)
    codes.assign(reinterpret_cast<OSType*>(*array), reinterpret_cast<OSType*>(*array) + GetHandleSize(array) / 4);
  return codes;
}

// Returns the first record of the subtype, as a pointer into the catalogue's block, or null. The
// pointer is dead once the catalogue is disposed of.
const ImporterInfo* BySubtype(Handle h, OSType subtype) {
  for (long i = 0; i < Count(h, sizeof(ImporterInfo)); i++)
    if (Importer(h, i).description.componentSubType == subtype) return &Importer(h, i);
  return nullptr;
}

// Names come out in record order, so comparing them also checks how the catalogue is ordered.
std::vector<std::string> Names(Handle h) {
  std::vector<std::string> names;
  for (long i = 0; i < Count(h, sizeof(ImporterInfo)); i++) names.push_back(PStr(Importer(h, i).name));
  return names;
}

TEST_F(Catalogues, GraphicImportersAreListedOncePerSubtypeWithTheirAliases) {
  Component jpeg = Find('grip', 'JPEG');
  Register('grip', 'JPEG', "Second JPEG");  // found after the built-in one
  // Two aliases share a subtype on purpose: both components must appear in the alias list while
  // 'jpg ' appears once among the extensions. The JFIF alias lacks the extension flag, so its
  // subtype must land among the file types instead.
  Component jpg1 = RegisterAlias(jpeg, 'jpg ', movieImportSubTypeIsFileExtension);
  Component jpg2 = RegisterAlias(jpeg, 'jpg ', movieImportSubTypeIsFileExtension);
  Component jfif = RegisterAlias(jpeg, 'JFIF', 0);

  Handle h = QTUtils_BuildGraphicImporterInfoHandle();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(Names(h), (std::vector<std::string>{"PICT", "JPEG", "PNG", "BMP", "GIF", "TIFF", "QuickTime Image"}));
  const ImporterInfo* record = BySubtype(h, 'JPEG');
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->component, jpeg);
  EXPECT_EQ(record->instance, nullptr);
  EXPECT_EQ(PStr(record->mimeType), "image/jpeg,image/jpg");
  // The alias list holds components squeezed into four-byte codes, so the expected values go
  // through uintptr_t and are cut to the width of OSType.
  EXPECT_EQ(Codes(record->aliases), (std::vector<OSType>{OSType(uintptr_t(jpg1)), OSType(uintptr_t(jpg2)),
                                                         OSType(uintptr_t(jfif))}));
  EXPECT_EQ(Codes(record->extensions), std::vector<OSType>{'jpg '});
  EXPECT_EQ(Codes(record->fileTypes), std::vector<OSType>{'JFIF'});
  EXPECT_EQ(BySubtype(h, 'PNGf')->aliases, nullptr);

  // The text lists three extensions where the record's own extension handle holds only 'jpg ', so
  // neither can stand in for the other.
  Str255 mime, ext;
  QTUtils_GetGraphicsImporterInfoMimeTypesAndExtensions(record, mime, ext);
  EXPECT_EQ(PStr(mime), "image/jpeg,image/jpg");
  EXPECT_EQ(PStr(ext), "jpg,jpeg,jpe");
  QTUtils_DisposeImporterInfoHandle(h);
  // Back at the count taken in SetUp, which shows that the dispose call frees the alias, extension
  // and file type handles inside the records as well as the catalogue.
  EXPECT_EQ(TLMem_LiveHandles(), fLiveHandles);
}

TEST_F(Catalogues, MovieImportersLeaveOutMovieFilesAndImportersThatCannotImportInPlace) {
  // The first two can import in place and must still be left out, so their subtype alone excludes
  // them. 'COPY' is left out for the opposite reason: its subtype is fine but it lacks the
  // in-place flag.
  Register('eat ', 'moov', "Movie again", canMovieImportInPlace);
  Register('eat ', 'MOV ', "Movie once more", canMovieImportInPlace);
  Register('eat ', 'COPY', "Copying importer", canMovieImportFiles);
  Register('eat ', 'mp3 ', "MP3", canMovieImportInPlace | movieImportSubTypeIsFileExtension);

  Handle h = QTUtils_BuildMovieImporterInfoHandle();
  ASSERT_NE(h, nullptr);
  // 'mov ' is on the list because it is an alias of the 'MooV' importer, not an importer with a
  // record of its own.
  for (OSType absent : {OSType('MooV'), OSType('moov'), OSType('MOV '), OSType('COPY'), OSType('mov ')})
    EXPECT_EQ(BySubtype(h, absent), nullptr);
  const ImporterInfo* aiff = BySubtype(h, 'AIFF');
  ASSERT_NE(aiff, nullptr);
  EXPECT_EQ(Codes(aiff->extensions), std::vector<OSType>{'aif '});
  // The 'aif ' importer is itself an alias, so it shows up here in the AIFF record's alias list.
  EXPECT_EQ(Codes(aiff->aliases), std::vector<OSType>{OSType(uintptr_t(Find('eat ', 'aif ')))});
  // A non-alias extension importer lists its own subtype as its extension.
  EXPECT_EQ(Codes(BySubtype(h, 'mp3 ')->extensions), std::vector<OSType>{'mp3 '});
  // The importer of every graphics format takes over theirs.
  const ImporterInfo* graphics = BySubtype(h, 'grip');
  ASSERT_NE(graphics, nullptr);
  // The order is the search order of the graphics importers, the same as in the unsorted graphics
  // catalogue.
  EXPECT_EQ(Codes(graphics->fileTypes),
            (std::vector<OSType>{'PICT', 'JPEG', 'PNGf', 'BMPf', 'GIFf', 'TIFF', 'qtif'}));
  EXPECT_EQ(PStr(graphics->name), "Graphics Importer");
  EXPECT_EQ(PStr(BySubtype(h, 'WAVE')->name), "Wave");
  EXPECT_TRUE(QTUtils_CanImporterOpenFileType(aiff, 'AIFF'));
  EXPECT_TRUE(QTUtils_CanImporterOpenFileName(aiff, PText("take.aif")));
  EXPECT_TRUE(QTUtils_CanImporterOpenFileType(graphics, 'PNGf'));
  QTUtils_DisposeImporterInfoHandle(h);
  EXPECT_EQ(TLMem_LiveHandles(), fLiveHandles);
}

TEST_F(Catalogues, SortingIsByByteValue) {
  // The two names differ in case to fix the comparison: 'Z' is 0x5A and 'a' is 0x61, so "Zebra"
  // sorts before "apple". A comparison that ignored case would reverse them.
  Register('grip', 'ZZZZ', "Zebra");
  Register('grip', 'aaaa', "apple");
  // The subtype is new, so this importer gets its own record; catalogues merge importers by
  // subtype, not by name.
  Register('grip', 'JPG2', "JPEG");  // a second record of an equal name
  Handle sorted = QTUtils_GetSharedSortedGraphicImporterInfoHandle();
  EXPECT_EQ(Names(sorted), (std::vector<std::string>{"BMP", "GIF", "JPEG", "JPEG", "PICT", "PNG", "QuickTime Image",
                                                     "TIFF", "Zebra", "apple"}));
  // The unsorted catalogue is a catalogue of its own, in search order.
  Handle unsorted = QTUtils_GetSharedGraphicImporterInfoHandle();
  EXPECT_NE(unsorted, sorted);
  EXPECT_EQ(Names(unsorted), (std::vector<std::string>{"PICT", "JPEG", "PNG", "BMP", "GIF", "TIFF", "QuickTime Image",
                                                       "Zebra", "apple", "JPEG"}));
  // Sorting must accept a null handle and a handle without records, and leave the latter at size
  // 0.
  QTUtils_SortImporterInfoHandle(nullptr);
  Handle empty = NewHandle(0);
  QTUtils_SortExporterInfoHandle(empty);
  EXPECT_EQ(GetHandleSize(empty), 0);
  DisposeHandle(empty);
}

TEST_F(Catalogues, SharedCataloguesAreBuiltOnceAndFreedAtDeinit) {
  // The checks below pick catalogues by position: 0 is the unsorted graphics importers, 1 the
  // sorted ones and 3 the sorted movie importers.
  Handle first[] = {QTUtils_GetSharedGraphicImporterInfoHandle(), QTUtils_GetSharedSortedGraphicImporterInfoHandle(),
                    QTUtils_GetSharedMovieImporterInfoHandle(), QTUtils_GetSharedSortedMovieImporterInfoHandle(),
                    QTUtils_GetSharedGraphicExporterInfoHandle(), QTUtils_GetSharedSortedGraphicExporterInfoHandle()};
  for (Handle h : first) ASSERT_NE(h, nullptr);
  // Built once: a component registered now is not seen until the catalogues are rebuilt.
  Register('grip', 'TGA ', "Targa");
  EXPECT_EQ(QTUtils_GetSharedGraphicImporterInfoHandle(), first[0]);
  EXPECT_EQ(QTUtils_GetSharedSortedMovieImporterInfoHandle(), first[3]);
  EXPECT_EQ(BySubtype(first[0], 'TGA '), nullptr);

  // Private copies go with their dispose calls.
  Handle copy = QTUtils_CopySortedGraphicImporterInfoHandle();
  // The Targa importer is already registered, yet the copy has no more records than the shared
  // catalogue. It is therefore a copy of that catalogue and not a fresh build.
  ASSERT_EQ(Count(copy, sizeof(ImporterInfo)), Count(first[1], sizeof(ImporterInfo)));
  Handle exporters = QTUtils_CopySortedGraphicExporterInfoHandle();
  EXPECT_EQ(Count(exporters, sizeof(ExporterInfo)), 5);
  // The copies have to go before the handle count below, since QTUtils_Deinit frees the shared
  // catalogues and not those handed to a caller.
  QTUtils_DisposeImporterInfoHandle(copy);
  QTUtils_DisposeExporterInfoHandle(exporters);

  QTUtils_Deinit();
  EXPECT_EQ(TLMem_LiveHandles(), fLiveHandles);
  // Asking again after QTUtils_Deinit builds a new catalogue, which now includes Targa. That is
  // why a second QTUtils_Deinit is needed before the handles are counted again.
  EXPECT_NE(BySubtype(QTUtils_GetSharedGraphicImporterInfoHandle(), 'TGA '), nullptr);
  QTUtils_Deinit();
  EXPECT_EQ(TLMem_LiveHandles(), fLiveHandles);
}

TEST_F(Catalogues, CopiesDuplicateTheRecordHandles) {
  Component jpeg = Find('grip', 'JPEG');
  // The alias gives the JPEG record an extension handle, without which there would be nothing to
  // compare between copy and original.
  RegisterAlias(jpeg, 'jpg ', movieImportSubTypeIsFileExtension);
  Handle copy = QTUtils_CopySortedGraphicImporterInfoHandle();
  Handle shared = QTUtils_GetSharedSortedGraphicImporterInfoHandle();
  ASSERT_NE(copy, nullptr);
  const ImporterInfo* original = BySubtype(shared, 'JPEG');
  const ImporterInfo* copied = BySubtype(copy, 'JPEG');
  // Different handles with equal contents: each catalogue frees its own, so sharing them would
  // free the same handle twice.
  EXPECT_NE(copied->extensions, original->extensions);
  EXPECT_EQ(Codes(copied->extensions), Codes(original->extensions));
  QTUtils_DisposeImporterInfoHandle(copy);
  EXPECT_EQ(CopyImporterInfoHandle(nullptr), nullptr);

  // A duplication that fails gives no copy and leaks nothing.
  long before = TLMem_LiveHandles();
  TLMem_FailAllocation(2);
  EXPECT_EQ(CopyImporterInfoHandle(shared), nullptr);
  // The injected failure is switched off before anything else allocates, so it cannot spill into
  // later steps.
  TLMem_FailAllocation(0);
  EXPECT_EQ(TLMem_LiveHandles(), before);
}

TEST_F(Catalogues, ExportersCarryFormatTypesAndMimeTypes) {
  Register('grex', 'TGAf', nullptr);  // no list, no name: named after its subtype
  Handle h = QTUtils_BuildGraphicExporterInfoHandle();
  // Five built-in exporters and the one just registered make 6. New components go behind the
  // existing ones, so the new record is the last, at index 5.
  ASSERT_EQ(Count(h, sizeof(ExporterInfo)), 6);  // the base exporter is left out
  const ExporterInfo& jpeg = Exporter(h, 1);
  EXPECT_EQ(jpeg.subtype, OSType('JPEG'));
  EXPECT_EQ(PStr(jpeg.name), "JPEG");
  EXPECT_EQ(PStr(jpeg.mimeType), "image/jpeg");
  EXPECT_EQ(jpeg.fileType, OSType('JPEG'));
  EXPECT_EQ(jpeg.creator, OSType('ogle'));
  const ExporterInfo& targa = Exporter(h, 5);
  EXPECT_EQ(PStr(targa.name), "TGAf image");
  // With no list to name a file type, the exporter's subtype serves as one.
  EXPECT_EQ(targa.fileType, OSType('TGAf'));
  EXPECT_EQ(targa.creator, OSType('ogle'));
  QTUtils_DisposeExporterInfoHandle(h);
  // The counting function must agree with the number of records in the catalogue, the base
  // exporter being left out of both.
  EXPECT_EQ(QTUtils_CountGraphicExporters(), 6);
}

TEST_F(Catalogues, ComponentLookupAndNames) {
  Component jpeg = Find('grip', 'JPEG');
  Component jpg = RegisterAlias(jpeg, 'jpg ', 0);
  // Looking up an alias by type and subtype yields the component it stands for, while asking the
  // alias itself for its subtype, two lines on, yields the alias's own.
  EXPECT_EQ(QTUtils_GetComponent('grip', 'jpg '), jpeg);
  EXPECT_EQ(QTUtils_GetComponent('grip', 'TGAf'), nullptr);
  EXPECT_EQ(QTUtils_GetComponentSubType(jpg), OSType('jpg '));
  // This one is registered and can be found, but the cmpIsMissing flag marks it as not usable, so
  // it must be reported as unavailable.
  Register('grip', 'GONE', "Gone", UInt32(cmpIsMissing));
  EXPECT_TRUE(QTUtils_IsComponentAvailable('grip', 'JPEG'));
  EXPECT_FALSE(QTUtils_IsComponentAvailable('grip', 'GONE'));

  // Without a name, the subtype and the component type make one up. The subtype is 'XYZ ', and its
  // trailing space must go before the word is added: 'grip' gives "XYZ image" with a single space,
  // and 'eat ' gives "XYZ file".
  struct Case {
    const char* name;  // null: none
    OSType type;
    std::string expected;
  } cases[] = {
      {"Kodak", 'grip', "Kodak"},
      {"K", 'grip', "K"},  // one character: its handle is a Pascal string of 2 bytes
      {"KO", 'grip', "KO"},
      {nullptr, 'grip', "XYZ image"},
      {nullptr, 'eat ', "XYZ file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Component comp = Register(c.type, 'XYZ ', c.name);
    ComponentDescription cd;
    GetComponentInfo(comp, &cd, nullptr, nullptr, nullptr);
    Str255 name;
    // A component is passed where an instance is expected, without opening it, so the name has to
    // be obtained from the registration alone.
    QTUtils_GetImportExportComponentName(&cd, reinterpret_cast<ComponentInstance>(comp), name);
    EXPECT_EQ(PStr(name), c.expected);
    // Each row registers the same subtype, so the component is removed before the next row adds
    // its own.
    UnregisterComponent(comp);
  }
  char cname[256];
  QTUtils_GetComponentNameC(jpeg, cname);
  EXPECT_STREQ(cname, "JPEG");
  Str255 mime;
  ComponentDescription cd;
  GetComponentInfo(Find('eat ', 'WAVE'), &cd, nullptr, nullptr, nullptr);
  QTUtils_GetImportExportComponentMime(&cd, reinterpret_cast<ComponentInstance>(Find('eat ', 'WAVE')), mime);
  EXPECT_EQ(PStr(mime), "audio/wav,audio/x-wav");
}

TEST_F(Catalogues, OneImporterRecordForAnInstanceOrItsAlias) {
  Component png = Find('grip', 'PNGf');
  Component alias = RegisterAlias(png, 'png ', movieImportSubTypeIsFileExtension);
  // The same checks run for the importer opened directly and through its alias. The instance
  // reports the component that was opened, but the record names the real importer both times.
  for (Component c : {png, alias}) {
    ComponentInstance ci = OpenComponent(c);
    EXPECT_EQ(QTUtils_GetComponentFromInstance(ci), c);
    Handle one = QTUtils_GetGraphicsImporterInfoHandle(ci);
    ASSERT_EQ(Count(one, sizeof(ImporterInfo)), 1);
    EXPECT_EQ(Importer(one, 0).component, png);
    EXPECT_EQ(Codes(Importer(one, 0).extensions), std::vector<OSType>{'png '});
    // The single record owns its extension handle. Were it shared, disposing of the record would
    // leave the shared catalogue with a dead handle.
    EXPECT_NE(Importer(one, 0).extensions, BySubtype(QTUtils_GetSharedSortedGraphicImporterInfoHandle(), 'PNGf')->extensions);
    QTUtils_DisposeImporterInfoHandle(one);
    CloseComponent(ci);
  }
  // A value that is no open instance must give null, and so must a genuine instance of the wrong
  // component type, tried next.
  EXPECT_EQ(QTUtils_GetGraphicsImporterInfoHandle(reinterpret_cast<ComponentInstance>(0x3)), nullptr);
  ComponentInstance exporter = OpenDefaultComponent('grex', 'PNGf');
  EXPECT_EQ(QTUtils_GetGraphicsImporterInfoHandle(exporter), nullptr);
  CloseComponent(exporter);
}

TEST_F(Catalogues, FileNamesTypesAndValidation) {
  Handle h = QTUtils_GetSharedSortedGraphicImporterInfoHandle();
  // The record belongs to the shared catalogue and is const only by way of BySubtype. Validation
  // stores an open instance in it, so it is needed as writable.
  ImporterInfo* jpeg = const_cast<ImporterInfo*>(BySubtype(h, 'JPEG'));
  // Only the text after the last dot counts, and case does not: "a.b.jpe" is tested as "jpe" and
  // "PHOTO.JPG" as "jpg". No dot, or nothing after it, never matches, and "jpegxxxx" must not pass
  // by being cut to its first four characters.
  struct Case {
    const char* name;
    bool opens;
  } names[] = {{"PHOTO.JPG", true}, {"photo.jpeg", true}, {"a.b.jpe", true}, {"photo.png", false},
               {"photo", false}, {"photo.", false}, {"photo.jpegxxxx", false}};
  for (const Case& c : names) EXPECT_EQ(QTUtils_CanImporterOpenFileName(jpeg, PText(c.name)), c.opens) << c.name;
  EXPECT_FALSE(QTUtils_CanImporterOpenFileName(nullptr, PText("a.jpg")));
  EXPECT_TRUE(QTUtils_CanImporterOpenFileType(jpeg, 'JPEG'));
  EXPECT_FALSE(QTUtils_CanImporterOpenFileType(jpeg, 'PNGf'));
  EXPECT_FALSE(QTUtils_CanImporterOpenFileType(nullptr, 'JPEG'));

  FSSpec theSpec;
  TLFS_MakeFSSpecFromPath("/tmp/photo.jpg", &theSpec);  // absent or not: the name is what counts
  // The flags choose which tests are tried. With the type 'TEXT' the name test passes and the type
  // test fails, so the two results show that each flag is obeyed separately.
  EXPECT_TRUE(QTUtils_CanImporterOpenFile(jpeg, &theSpec, 'TEXT', kCanOpenByFileName));
  EXPECT_FALSE(QTUtils_CanImporterOpenFile(jpeg, &theSpec, 'TEXT', kCanOpenByFileType));
  // The matching type settles the answer before validation is reached, which the count of zero
  // open instances below confirms.
  EXPECT_TRUE(QTUtils_CanImporterOpenFile(jpeg, &theSpec, 'JPEG', kCanOpenByFileType | kCanOpenByValidation));
  // Validation opens the record's instance once and keeps it until the catalogue goes.
  EXPECT_EQ(TLQT_LiveComponentInstances(), 0);
  EXPECT_FALSE(QTUtils_CanImporterValidateFile(jpeg, &theSpec));
  EXPECT_NE(jpeg->instance, nullptr);
  EXPECT_FALSE(QTUtils_CanImporterOpenFile(jpeg, &theSpec, 'TEXT', kCanOpenByValidation));
  // Two validations have run by now, the second through QTUtils_CanImporterOpenFile, and still
  // only one instance is open.
  EXPECT_EQ(TLQT_LiveComponentInstances(), 1);
  EXPECT_FALSE(QTUtils_CanImporterValidateFile(nullptr, &theSpec));
  // Freeing the catalogue closes the instance kept in the record. The jpeg pointer is dead from
  // here on.
  QTUtils_Deinit();
  EXPECT_EQ(TLQT_LiveComponentInstances(), 0);
  EXPECT_EQ(TLMem_LiveHandles(), fLiveHandles) << "the alias of an absent file is disposed of too";
}

TEST_F(Catalogues, DataReferenceExtensionsAndFileNames) {
  Handle ref = NewHandle(0);
  EXPECT_EQ(QTUtils_AddFileNameExtensionToHandleDataRef(ref, PText("a.png")), noErr);
  // A null name still adds something: an empty Pascal string, one zero byte. It holds the place of
  // the file name so that what follows is not read as one.
  EXPECT_EQ(QTUtils_AddFileNameExtensionToHandleDataRef(ref, nullptr), noErr);
  EXPECT_EQ(QTUtils_AddFileTypeExtensionToHandleDataRef(ref, 'PNGf'), noErr);
  EXPECT_EQ(QTUTils_AddMIMETypeExtensionToHandleDataRef(ref, PText("image/png")), noErr);
  // Unlike a null file name, a null MIME type is refused and adds nothing to the handle.
  EXPECT_EQ(QTUTils_AddMIMETypeExtensionToHandleDataRef(ref, nullptr), paramErr);
  // The parts add up to 37 bytes: 6 for the name with its length byte, 1 for the empty name, 12
  // for the type atom and 18 for the MIME atom (8 of header, 1 of length, 9 of text). The length
  // is given because the text contains zero bytes.
  EXPECT_EQ(HandleText(ref), std::string("\x05" "a.png" "\0" "\0\0\0\x0C" "ftypPNGf" "\0\0\0\x12" "mime\x09" "image/png", 37));
  DisposeHandle(ref);

  // The explicit lengths take in the closing NUL: the first address has 24 characters and a length
  // of 25. The name is whatever follows the last slash, so a trailing slash gives an empty name
  // and an address without slashes is a name as a whole.
  struct Case {
    std::string url;
    std::string name;
  } urls[] = {{std::string("http://127.0.0.1/b/c.mov", 25), "c.mov"},
              {std::string("noslash", 8), "noslash"},
              {std::string("file:///a/dir/", 15), ""},
              {"file:///x/unterminated.mov", "unterminated.mov"}};  // no NUL in the handle
  for (const Case& c : urls) {
    Handle h = nullptr;
    PtrToHand(c.url.data(), &h, long(c.url.size()));
    Str255 name;
    EXPECT_EQ(QTUtils_GetDataRefFileName(h, 'url ', name), noErr);
    EXPECT_EQ(PStr(name), c.name) << c.url;
    DisposeHandle(h);
  }
  Str255 name;
  EXPECT_EQ(QTUtils_GetDataRefFileName(nullptr, 'url ', name), nilHandleErr);
  // A handle reference without a file name is no error; the name just comes back empty.
  Handle other = NewHandle(4);
  EXPECT_EQ(QTUtils_GetDataRefFileName(other, 'hndl', name), noErr);
  EXPECT_EQ(name[0], 0);
  DisposeHandle(other);

  // An alias of a file that has gone still names it.
  FSSpec theSpec;
  tltest::CScratchFolder scratch;
  ASSERT_FALSE(scratch.Path().empty());
  std::string path = scratch.Path("missing.png");
  // The file does not exist yet, so fnfErr is the expected answer, and the spec is filled in all
  // the same.
  ASSERT_EQ(TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec), fnfErr);
  ASSERT_EQ(FSpCreate(&theSpec, 'test', 'PNGf', 0), noErr);
  AliasHandle alias = nullptr;
  // The alias must be made while the file exists; only then is the file deleted to leave the alias
  // pointing at nothing.
  ASSERT_EQ(QTNewAlias(&theSpec, &alias, true), noErr);
  ASSERT_EQ(FSpDelete(&theSpec), noErr);
  char cname[256];
  // The error and the name arrive together, so a failing result does not mean that the name is
  // unset.
  EXPECT_EQ(QTUtils_GetDataRefFileNameC(reinterpret_cast<Handle>(alias), 'alis', cname), fnfErr);
  EXPECT_STREQ(cname, "missing.png");
  DisposeHandle(reinterpret_cast<Handle>(alias));

  // The importer keeps its own copy of the handle reference.
  ComponentInstance importer = OpenDefaultComponent('grip', 'PNGf');
  Handle data = NewHandle(8);
  EXPECT_EQ(QTUtils_SetGraphicsImporterDataHandleThruDataRef(importer, data), noErr);
  Handle back = nullptr;
  OSType type = 0;
  GraphicsImportGetDataReference(importer, &back, &type);
  // The reference is a handle whose content is the data handle itself, four bytes long, so this
  // check assumes four-byte pointers.
  ASSERT_EQ(GetHandleSize(back), 4);
  EXPECT_EQ(*reinterpret_cast<Handle*>(*back), data);
  EXPECT_EQ(type, OSType('hndl'));
  DisposeHandle(back);
  ComponentInstance exporter = OpenDefaultComponent('grex', 'PNGf');
  EXPECT_EQ(QTUtils_SetGraphicsImporterDataHandleThruDataRef(exporter, data), badComponentSelector);
  CloseComponent(exporter);
  CloseComponent(importer);
  // The importer refers to this handle, so it is disposed of only after the importer has been
  // closed.
  DisposeHandle(data);
}

TEST_F(Catalogues, ExporterTypesTranslateThroughMimeTypes) {
  QTAtomContainer list = nullptr;
  QTNewAtomContainer(&list);
  // Both strings sit at the top level of the container with id 1. The MIME text is the one the
  // built-in JPEG importer carries, which is what ties the two together below.
  QTAtomUtils::InsertString(list, kParentAtomIsContainer, 'desc', 1, 0, PText("JFIF"));
  QTAtomUtils::InsertString(list, kParentAtomIsContainer, 'mime', 1, 0, PText("image/jpeg,image/jpg"));
  ComponentDescription cd = {'grex', 'JFIF', 'test', hasMovieImportMIMEList, 0};
  ASSERT_NE(TLQT_RegisterTestComponent(&cd, nullptr, nullptr, list, registerComponentAfterExisting), nullptr);
  QTDisposeAtomContainer(list);
  // An exporter subtype no importer has maps to the importer of the same MIME type.
  EXPECT_EQ(QTUtils_NormalExporterType_('JFIF'), OSType('JPEG'));
  // The real type keeps the exporter's own subtype, where the normal type above swaps it for the
  // importer's.
  EXPECT_EQ(QTUtils_RealExporterType_('JFIF'), OSType('JFIF'));
  EXPECT_EQ(QTUtils_NormalExporterType_('JPEG'), OSType('JPEG'));
  EXPECT_EQ(QTUtils_RealExporterType_('PNGf'), OSType('PNGf'));
  // A type known to no exporter or importer comes back unchanged instead of as an error.
  EXPECT_EQ(QTUtils_NormalExporterType_('none'), OSType('none'));

}

}  // namespace
