// The importer factory: openers of both forms over every kind of source, the data copies the
// importers own, the registries, destruction, start and shut-down, and the colour helpers.
#include <gtest/gtest.h>

#include <functional>

#include "ImporterTestSupport.h"
#include "MacOSTesting.h"
#include "QuickTimeErrors.h"

namespace {

using namespace imptest;

// These tests open importers through the factory's static functions and check what is registered,
// copied and released. An opener has two forms, one handing out a bare component instance and one
// a CImporter object that holds such an instance. The factory keeps the two kinds in the lists
// fComponents and fImporters, and destruction and shut-down work on what those lists hold. Since
// the lists and the pointer fImporterFactory are static, a test that changes them must put them
// back into a usable state. Counts of live handles and instances show whether anything was left
// behind.
class ImporterFactory : public CImporterTest {};

// The handle stays the importer's own, so it is read here and not disposed of.
Bytes DataOf(ComponentInstance ci) {
  Handle h = nullptr;
  EXPECT_EQ(GraphicsImportGetDataHandle(ci, &h), noErr);
  return BytesOf(h);
}

// The rectangle starts as zeros, so a failed call does not leave stray numbers for the caller's
// comparisons.
Rect NaturalBounds(ComponentInstance ci) {
  Rect r{};
  EXPECT_EQ(GraphicsImportGetNaturalBounds(ci, &r), noErr);
  return r;
}

// A PICT file has 512 bytes in front of the picture, and the PICT importer reads its data in that
// form. The factory therefore builds a new block of 512 zeros followed by the picture. Both the
// plain and the host opener must give this same layout.
TEST_F(ImporterFactory, PicturesGoToThePICTImporterBehindAZeroHeaderInACopy) {
  PicHandle picture = PictureOf("rgb.pict");
  const Bytes before = BytesOf(reinterpret_cast<Handle>(picture));
  for (bool host : {false, true}) {
    SCOPED_TRACE(host ? "host picture" : "picture");
    ComponentInstance ci = nullptr;
    ASSERT_EQ(host ? CImporterFactory::NewImporterForASIPict(picture, &ci)
                   : CImporterFactory::NewImporterForPict(picture, &ci),
              noErr);
    EXPECT_TRUE(CImporterFactory::IsAComponent(ci));
    EXPECT_EQ(SubtypeOf(ci), OSType('PICT'));
    const Bytes data = DataOf(ci);
    // The size is asserted first because the slices below would run past the end of a shorter
    // block.
    ASSERT_EQ(data.size(), before.size() + 512);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 512), Bytes(512, 0));
    EXPECT_EQ(Bytes(data.begin() + 512, data.end()), before);
    const Rect natural = NaturalBounds(ci);
    EXPECT_EQ(natural.right, 13);
    EXPECT_EQ(natural.bottom, 9);
    CImporterFactory::DestroyImporter(ci);
    // The instance is closed by now; the question must be answered from its value, without calling
    // the component.
    EXPECT_FALSE(CImporterFactory::IsAComponent(ci));
  }
  EXPECT_EQ(BytesOf(reinterpret_cast<Handle>(picture)), before) << "the caller's picture is not changed";
  DisposeHandle(reinterpret_cast<Handle>(picture));
}

TEST_F(ImporterFactory, EveryOpenerOfBothFormsOpensItsSource) {
  const Bytes png = ReadBytes(FixturePath("rgb.png"));
  Handle data = HandleOf(png);
  PicHandle picture = PictureOf("rgb.pict");
  FSSpec theSpec = SpecOf(FixturePath("rgb.png"));
  const std::string url = "file://" + FixturePath("rgb.png");
  Handle urlHandle = HandleOf(Bytes(url.begin(), url.end()));  // without its NUL: the handle ends it

  // A case pairs the two forms of one opener. The flag ownsData marks the sources whose bytes the
  // factory copies for the importer; their bounds and data handle are checked too. The subtype
  // case has no image yet, so there are no bounds to ask for.
  struct Case {
    const char* name;
    std::function<OSErr(ComponentInstance*)> component;
    std::function<OSErr(CImporter**)> object;
    bool ownsData;
  };
  // The lambdas capture the handles, the spec and the strings by reference, so these must stay
  // alive until the loop is done.
  const Case cases[] = {
      {"subtype", [&](ComponentInstance* ci) { return CImporterFactory::NewImporter('PNGf', ci); },
       [&](CImporter** o) { return CImporterFactory::NewImporter('PNGf', o); }, false},
      {"file", [&](ComponentInstance* ci) { return CImporterFactory::NewImporterForFile(&theSpec, ci); },
       [&](CImporter** o) { return CImporterFactory::NewImporterForFile(&theSpec, o); }, false},
      {"URL handle", [&](ComponentInstance* ci) { return CImporterFactory::NewImporterForURL(urlHandle, ci); },
       [&](CImporter** o) { return CImporterFactory::NewImporterForURL(urlHandle, o); }, false},
      {"URL characters",
       [&](ComponentInstance* ci) { return CImporterFactory::NewImporterForURL(url.data(), long(url.size()), ci); },
       [&](CImporter** o) { return CImporterFactory::NewImporterForURL(url.data(), long(url.size()), o); }, false},
      {"data", [&](ComponentInstance* ci) { return CImporterFactory::NewImporterForData(data, 'PNGf', ci); },
       [&](CImporter** o) { return CImporterFactory::NewImporterForData(data, 'PNGf', o); }, true},
      {"host data", [&](ComponentInstance* ci) { return CImporterFactory::NewImporterForASIData(data, 'PNGf', ci); },
       [&](CImporter** o) { return CImporterFactory::NewImporterForASIData(data, 'PNGf', o); }, true},
      {"buffer",
       [&](ComponentInstance* ci) {
         return CImporterFactory::NewImporterForBuffer(png.data(), long(png.size()), 'PNGf', ci);
       },
       [&](CImporter** o) { return CImporterFactory::NewImporterForBuffer(png.data(), long(png.size()), 'PNGf', o); },
       true},
      {"picture", [&](ComponentInstance* ci) { return CImporterFactory::NewImporterForPict(picture, ci); },
       [&](CImporter** o) { return CImporterFactory::NewImporterForPict(picture, o); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComponentInstance ci = nullptr;
    ASSERT_EQ(c.component(&ci), noErr);
    ASSERT_NE(ci, nullptr);
    EXPECT_TRUE(CImporterFactory::IsAComponent(ci));
    if (c.ownsData) {
      EXPECT_EQ(NaturalBounds(ci).right, 13);
      Handle own = nullptr;
      // This is the importer's own handle, not a copy for the caller, so it is not disposed of
      // here.
      EXPECT_EQ(GraphicsImportGetDataHandle(ci, &own), noErr);
      EXPECT_NE(own, data) << "the importer reads a copy";
    }
    CImporter* object = nullptr;
    ASSERT_EQ(c.object(&object), noErr);
    ASSERT_NE(object, nullptr);
    // The object form makes two entries: the object in one list and its component in the other.
    EXPECT_TRUE(CImporterFactory::IsAnImporter(object));
    EXPECT_TRUE(CImporterFactory::IsAComponent(object->GetImporter()));
    if (c.ownsData) {
      EXPECT_EQ(NaturalBounds(object->GetImporter()).right, 13);
    }
    CImporterFactory::DestroyImporter(ci);
    CImporterFactory::DestroyImporter(object);
    // Both counts must be zero, which shows that destroying the object also took its component off
    // the list.
    EXPECT_EQ(GenericListCount(CImporterFactory::fComponents), 0);
    EXPECT_EQ(GenericListCount(CImporterFactory::fImporters), 0);
  }
  DisposeHandle(urlHandle);
  DisposeHandle(data);
  DisposeHandle(reinterpret_cast<Handle>(picture));
}

TEST_F(ImporterFactory, BadArgumentsAnswerAnErrorAndHandOutNothing) {
  const UInt8 byte = 0;
  // The pointer starts with a value other than null, so the null checked after the first refusal
  // must have been written by the opener.
  ComponentInstance ci = reinterpret_cast<ComponentInstance>(1);
  EXPECT_EQ(CImporterFactory::NewImporterForData(nullptr, 'PNGf', &ci), nilHandleErr);
  EXPECT_EQ(ci, nullptr);
  EXPECT_EQ(CImporterFactory::NewImporterForASIData(nullptr, 'PNGf', &ci), nilHandleErr);
  EXPECT_EQ(CImporterFactory::NewImporterForPict(nullptr, &ci), nilHandleErr);
  EXPECT_EQ(CImporterFactory::NewImporterForASIPict(nullptr, &ci), nilHandleErr);
  EXPECT_EQ(CImporterFactory::NewImporterForBuffer(nullptr, 4, 'PNGf', &ci), nilHandleErr);
  // A length of zero is answered like a missing buffer, with nilHandleErr, while a negative URL
  // length gives paramErr.
  EXPECT_EQ(CImporterFactory::NewImporterForBuffer(&byte, 0, 'PNGf', &ci), nilHandleErr);
  EXPECT_EQ(CImporterFactory::NewImporterForURL(static_cast<Handle>(nullptr), &ci), nilHandleErr);
  EXPECT_EQ(CImporterFactory::NewImporterForURL("file:///x", -1, &ci), paramErr) << "a negative length";
  CImporter* object = reinterpret_cast<CImporter*>(1);
  EXPECT_EQ(CImporterFactory::NewImporterForData(nullptr, 'PNGf', &object), nilHandleErr);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CImporterFactory::NewImporterForBuffer(&byte, 0, 'PNGf', &object), nilHandleErr);
  EXPECT_EQ(CImporterFactory::NewImporterForURL("file:///x", -5, &object), paramErr);
  EXPECT_EQ(GenericListCount(CImporterFactory::fImporters), 0) << "the argument checks come before the object";

  // No importer of that subtype: the data copy goes, nothing is registered.
  Handle data = HandleOf(Bytes(20, 7));
  EXPECT_NE(CImporterFactory::NewImporterForData(data, 'none', &ci), noErr);
  EXPECT_EQ(ci, nullptr);
  EXPECT_NE(CImporterFactory::NewImporter('none', &ci), noErr);
  EXPECT_EQ(GenericListCount(CImporterFactory::fComponents), 0);
  // The object form hands out its object all the same; the caller destroys it.
  EXPECT_NE(CImporterFactory::NewImporterForData(data, 'none', &object), noErr);
  ASSERT_NE(object, nullptr);
  // The object exists without a component, and DestroyImporter has to cope with that.
  EXPECT_EQ(object->GetImporter(), nullptr);
  CImporterFactory::DestroyImporter(object);
  DisposeHandle(data);
}

TEST_F(ImporterFactory, AnEmptyURLStillGoesOutWithItsNul) {
  ComponentInstance ci = nullptr;
  EXPECT_NE(CImporterFactory::NewImporterForURL("", 0, &ci), noErr) << "no image at an empty URL";
  EXPECT_EQ(ci, nullptr);
  // The word added at the end has 8 characters, and the length passed leaves them out. If the
  // opener read on to the NUL, it would look for a file that is not there.
  const std::string url = "file://" + FixturePath("photo.jpg") + "trailing";
  ASSERT_EQ(CImporterFactory::NewImporterForURL(url.data(), long(url.size()) - 8, &ci), noErr)
      << "only length characters are the URL";
  Handle ref = nullptr;
  OSType type = 0;
  ASSERT_EQ(GraphicsImportGetDataReference(ci, &ref, &type), noErr);
  EXPECT_EQ(type, OSType('url '));
  const Bytes bytes = BytesOf(ref);
  // The reference holds the characters passed plus one NUL, hence the size less 8 plus 1.
  ASSERT_EQ(bytes.size(), url.size() - 8 + 1);
  EXPECT_EQ(bytes.back(), 0);
  // Unlike the data handle, the data reference is handed to the caller, who must dispose of it.
  DisposeHandle(ref);
  CImporterFactory::DestroyImporter(ci);
}

TEST_F(ImporterFactory, AFactoryThatMakesNoObjectAnswersMemFull) {
  struct CNoFactory : CImporterFactory {
    CImporter* CreateImporter() override { return nullptr; }
  } none;
  // The factory pointer is static and now points to a local object, so it must be put back before
  // this test ends. The checks in between are EXPECTs, which do not leave the function early.
  CImporterFactory::fImporterFactory = &none;
  CImporter* object = nullptr;
  EXPECT_EQ(CImporterFactory::NewImporter('PNGf', &object), memFullErr);
  EXPECT_EQ(object, nullptr);
  CImporterFactory::fImporterFactory = &gImporterFactory;
  EXPECT_EQ(GenericListCount(CImporterFactory::fComponents), 0);
}

// An importer made from data owns one copy at a time. Setting new data must make the new copy,
// hand it to the component and dispose of the old one, while a refused call leaves everything as
// it was.
TEST_F(ImporterFactory, SettingDataReplacesTheCopyAndDisposesOfTheOldOne) {
  Handle png = HandleOf(ReadBytes(FixturePath("rgb.png")));
  Handle other = HandleOf(ReadBytes(FixturePath("alpha.png")));
  ComponentInstance ci = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForData(png, 'PNGf', &ci), noErr);
  // The first copy is already counted, so replacing it by another must leave the number the same.
  const long handles = TLMem_LiveHandles();
  ASSERT_EQ(CImporterFactory::SetImporterData(ci, other), noErr);
  EXPECT_EQ(TLMem_LiveHandles(), handles) << "the copy read before is gone";
  // The second image is 7 pixels wide and the first 13, so the width shows which data the
  // component reads.
  EXPECT_EQ(NaturalBounds(ci).right, 7);
  EXPECT_EQ(DataOf(ci), BytesOf(other));
  EXPECT_EQ(CImporterFactory::SetImporterData(ci, nullptr), nilHandleErr);
  EXPECT_EQ(DataOf(ci), BytesOf(other)) << "a refused change keeps the data";

  // Pictures behind the header; the object form works on the object's component.
  PicHandle picture = PictureOf("palette.pict");
  CImporter* object = nullptr;
  // Opened by subtype alone, the importer has no data until one of the setters gives it some.
  ASSERT_EQ(CImporterFactory::NewImporter('PICT', &object), noErr);
  ASSERT_EQ(CImporterFactory::SetImporterPictData(object, picture), noErr);
  EXPECT_EQ(DataOf(object->GetImporter()).size(), size_t(GetHandleSize(reinterpret_cast<Handle>(picture))) + 512);
  ASSERT_EQ(CImporterFactory::SetImporterASIPictData(object, picture), noErr);
  // This setter stores the bytes as they are, without the 512 zeros that the picture setters put
  // in front. Just the bytes are compared below; nothing is drawn from them.
  ASSERT_EQ(CImporterFactory::SetImporterASIData(object, png), noErr);
  EXPECT_EQ(DataOf(object->GetImporter()), BytesOf(png));

  // Copies handed out, on either side; none for an importer that reads a file.
  for (bool host : {false, true}) {
    Handle copy = nullptr;
    ASSERT_EQ(host ? CImporterFactory::GetImporterASIData(object, &copy)
                   : CImporterFactory::GetImporterData(object, &copy),
              noErr);
    EXPECT_EQ(BytesOf(copy), BytesOf(png));
    // The copy belongs to the caller.
    DisposeHandle(copy);
  }
  FSSpec theSpec = SpecOf(FixturePath("rgb.png"));
  ComponentInstance file = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForFile(&theSpec, &file), noErr);
  Handle none = reinterpret_cast<Handle>(1);
  // noErr with a null handle means that the importer has no data of its own, so a caller must test
  // the handle as well as the error.
  EXPECT_EQ(CImporterFactory::GetImporterData(file, &none), noErr);
  EXPECT_EQ(none, nullptr);
  DisposeHandle(reinterpret_cast<Handle>(picture));
  DisposeHandle(png);
  DisposeHandle(other);
  // Left for the shut-down: the bare importers and the object.
}

TEST_F(ImporterFactory, DestroyingTwiceOrSomethingNotMadeHereDoesNothing) {
  CImporter* object = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporter('JPEG', &object), noErr);
  CImporterFactory::DestroyImporter(object);
  // The object is gone by now, so the pointer must be looked up in the list before anything is
  // read through it.
  CImporterFactory::DestroyImporter(object);
  // The casts choose the overload; a plain nullptr would fit both.
  CImporterFactory::DestroyImporter(static_cast<CImporter*>(nullptr));
  CImporterFactory::DestroyImporter(static_cast<ComponentInstance>(nullptr));
  // This object lives on the stack and is not in the list. Deleting it would be an error, so
  // DestroyImporter must leave it alone.
  CImporter stranger;
  CImporterFactory::DestroyImporter(&stranger);
  ComponentInstance ci = nullptr;
  ASSERT_EQ(OpenADefaultComponent('grip', 'JPEG', &ci), noErr);
  CImporterFactory::DestroyImporter(ci);
  EXPECT_EQ(GetComponentInstanceError(ci), noErr) << "an instance opened elsewhere stays open";
  // The factory does not know this instance, so the test has to close it itself.
  CloseComponent(ci);
}

TEST_F(ImporterFactory, ShutDownClosesEverythingAndAStartAfterItIsEmpty) {
  Handle png = HandleOf(ReadBytes(FixturePath("rgb.png")));
  const long instances = TLQT_LiveComponentInstances();
  const long handles = TLMem_LiveHandles();
  CImporter* object = nullptr;
  ComponentInstance bare = nullptr;
  ASSERT_EQ(CImporterFactory::NewImporterForData(png, 'PNGf', &object), noErr);
  ASSERT_EQ(CImporterFactory::NewImporterForData(png, 'PNGf', &bare), noErr);
  // The variable is used again, so the instance it held before can now be reached just through the
  // factory's list. Shut-down must find it there.
  ASSERT_EQ(CImporterFactory::NewImporter('JPEG', &bare), noErr);
  // Three are open: the object's component and the two bare ones.
  EXPECT_EQ(TLQT_LiveComponentInstances(), instances + 3);
  CImporterFactory::DeinitFactory();
  // After the shut-down there are no lists at all, not empty ones; InitFactory makes them anew.
  EXPECT_EQ(CImporterFactory::fComponents, nullptr);
  EXPECT_EQ(CImporterFactory::fImporters, nullptr);
  EXPECT_EQ(TLQT_LiveComponentInstances(), instances);
  EXPECT_EQ(TLMem_LiveHandles(), handles) << "the data copies went with their importers";
  CImporterFactory::InitFactory();
  EXPECT_EQ(GenericListCount(CImporterFactory::fComponents), 0);
  EXPECT_EQ(GenericListCount(CImporterFactory::fImporters), 0);
  // The object was deleted at shut-down; its old address is just compared with the new list.
  EXPECT_FALSE(CImporterFactory::IsAnImporter(object));
  DisposeHandle(png);
}

TEST_F(ImporterFactory, OpenersUnderFailingAllocationsLeaveNothingBehind) {
  Handle png = HandleOf(ReadBytes(FixturePath("rgb.png")));
  PicHandle picture = PictureOf("rgb.pict");
  // The number chooses which allocation from now on fails. Low numbers stop an opener early; once
  // the number is beyond its last allocation, the opener succeeds.
  for (long n = 1; n < 40; n++) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    // Counted anew in each round, so a leak is reported with the allocation that caused it.
    const long handles = TLMem_LiveHandles();
    const long instances = TLQT_LiveComponentInstances();
    TLMem_FailAllocation(n);
    CImporter* object = nullptr;
    OSErr err = CImporterFactory::NewImporterForPict(picture, &object);
    // Failing is switched off at once, so that it cannot strike the checks or the clean-up.
    TLMem_FailAllocation(0);
    if (err == noErr) {
      Rect r{};
      EXPECT_EQ(object->GetNaturalBounds(&r), noErr);
    }
    // The object may be null, without a component or complete, and one call must clear up after
    // all three.
    CImporterFactory::DestroyImporter(object);
    ComponentInstance ci = nullptr;
    TLMem_FailAllocation(n);
    err = CImporterFactory::NewImporterForData(png, 'PNGf', &ci);
    TLMem_FailAllocation(0);
    CImporterFactory::DestroyImporter(ci);
    EXPECT_EQ(TLMem_LiveHandles(), handles);
    EXPECT_EQ(TLQT_LiveComponentInstances(), instances);
  }
  DisposeHandle(png);
  DisposeHandle(reinterpret_cast<Handle>(picture));
}

TEST(ImporterHelpers, RowBytesAndColours) {
  // Rows are padded to an even number of bytes: 17 pixels of 1 bit need 3 bytes and get 4. A depth
  // of 24 counts as 4 bytes a pixel, so 3 pixels take 12. Depths such as 3 and 0, which have no
  // row layout, give 0.
  const struct {
    long width, depth;
    short rowBytes;
  } rows[] = {{9, 1, 2}, {17, 1, 4}, {5, 2, 2}, {7, 4, 4}, {3, 8, 4}, {4, 8, 4}, {3, 16, 6},
              {3, 24, 12}, {5, 32, 20}, {10, 3, 0}, {10, 0, 0}};
  for (const auto& r : rows) EXPECT_EQ(CalcRowBytes(r.width, r.depth), r.rowBytes) << r.width << "x" << r.depth;
  // The top byte, 0x7F, is ignored. Each 8-bit part is repeated to fill 16 bits, so 0x12 becomes
  // 0x1212 and 0xFF becomes full intensity.
  const RGBColor c = Color32ToRGB(0x7F12A0FF);
  EXPECT_EQ(c.red, 0x1212);
  EXPECT_EQ(c.green, 0xA0A0);
  EXPECT_EQ(c.blue, 0xFFFF);
  const RGBColor d = {0x12FF, 0xA001, 0xFF00};
  // The high byte of each part is kept without rounding: 0x12FF gives 0x12, not 0x13. The top byte
  // of the result is 0.
  EXPECT_EQ(RGBToColor32(&d), 0x12A0FF);
  EXPECT_TRUE(EqualRGB(&c, &c));
  // Both would give 0x12A0FF as 32-bit colours, but EqualRGB compares the full 16 bits of a part.
  EXPECT_FALSE(EqualRGB(&c, &d));
  EXPECT_TRUE(EqualColor32(0x7F12A0FF, 0x0012A0FF));
  EXPECT_FALSE(EqualColor32(0x12A0FF, 0x12A0FE));
}

}  // namespace
