// The image importer's metadata, profile, file names, importer kinds, and the kinds of the images of
// a file of several with page navigation.
#include <gtest/gtest.h>

#include "ImporterTestSupport.h"
#include "MacOSTesting.h"
#include "QuickTimeErrors.h"

namespace {

using namespace imptest;

// Builds a JPEG in memory whose EXIF, ICC and IPTC contents are known, then checks that an
// importer gives the same values back. The Put helpers append big-endian fields, PutSegment wraps
// them in JPEG segments, TaggedJpeg splices those into a fixture photo and OpenBytes opens the
// result. Other tests open fixture files and check names, kinds and page numbers. Output variables
// often start with junk, so that an untouched output shows. Each test destroys its importers and
// disposes of the handles it was given.
class ImporterMetadata : public CImporterTest {};

// High byte first. The casts drop everything above 16 bits, which lets Put32 pass its value
// unmasked for the low half.
void Put16(Bytes& b, UInt32 v) { b.insert(b.end(), {UInt8(v >> 8), UInt8(v)}); }
void Put32(Bytes& b, UInt32 v) { Put16(b, v >> 16), Put16(b, v); }
// Writes neither a length nor a terminator; callers that need a closing zero push it themselves.
void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The length field counts its own two bytes but not the marker, so the 8 bytes of an 8-byte
// payload are announced as 10. A payload above 65533 bytes would not fit the field.
void PutSegment(Bytes& jpeg, UInt8 marker, const Bytes& payload) {
  jpeg.push_back(0xFF);
  jpeg.push_back(marker);
  Put16(jpeg, UInt32(payload.size() + 2));
  jpeg.insert(jpeg.end(), payload.begin(), payload.end());
}

// Serves both as input and as expected value. Its length is even, so the Photoshop resource
// holding it needs no pad byte.
const Bytes kIptc = {0x1C, 0x02, 0x78, 0x00, 0x03, 'c', 'a', 't'};

// An ICC profile of one 'desc' tag.
Bytes Profile(const std::string& name) {
  // The header starts as zeros because the total size, its first field, is known only at the end.
  Bytes p(128, 0);
  memcpy(p.data() + 36, "acsp", 4);
  Put32(p, 1);
  // The data offset is the 128-byte header plus 4 bytes of tag count plus this 12-byte entry. For
  // "Tavlin sRGB" (11 characters) the tag takes 12 + 11 + 1 = 24 bytes, and the profile 144 + 24 =
  // 168.
  Put32(p, 'desc'), Put32(p, 128 + 16), Put32(p, UInt32(12 + name.size() + 1));
  Put32(p, 'desc'), Put32(p, 0), Put32(p, UInt32(name.size() + 1));
  PutText(p, name);
  p.push_back(0);
  const UInt32 size = UInt32(p.size());
  for (int i = 0; i < 4; i++) p[size_t(i)] = UInt8(size >> (24 - 8 * i));
  return p;
}

// photo.jpg with an EXIF block (an artist), an ICC profile and IPTC records in Photoshop's resource.
Bytes TaggedJpeg() {
  const Bytes photo = ReadBytes(FixturePath("photo.jpg"));
  // The first two bytes are the start-of-image marker, which must stay in front of the inserted
  // segments.
  Bytes jpeg(photo.begin(), photo.begin() + 2);
  Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42};
  // Offsets count from the "MM" byte-order mark, not from the start of the segment, so 8 is the
  // byte right after this field.
  Put32(exif, 8);
  Put16(exif, 1);
  // Tag 315 is the artist, type 2 is text. The count of 4 includes the closing zero, and four
  // bytes fit the value field itself, so the text stands where an offset would otherwise be.
  Put16(exif, 315), Put16(exif, 2), Put32(exif, 4), PutText(exif, "Ann"), exif.push_back(0);
  Put32(exif, 0);
  PutSegment(jpeg, 0xE1, exif);
  // The two closing ones say chunk 1 of 1; a profile too long for one segment would be split.
  Bytes icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  const Bytes profile = Profile("Tavlin sRGB");
  icc.insert(icc.end(), profile.begin(), profile.end());
  PutSegment(jpeg, 0xE2, icc);
  Bytes ps;
  PutText(ps, "Photoshop 3.0");
  ps.push_back(0);
  PutText(ps, "8BIM");
  Put16(ps, 0x0404);
  Put16(ps, 0);  // empty name, padded
  Put32(ps, UInt32(kIptc.size()));
  ps.insert(ps.end(), kIptc.begin(), kIptc.end());
  PutSegment(jpeg, 0xED, ps);
  jpeg.insert(jpeg.end(), photo.begin() + 2, photo.end());
  return jpeg;
}

// Callers pass temporaries that are gone after the call, so the tests rely on the importer holding
// its own copy of the bytes.
CImporter* OpenBytes(const Bytes& bytes, OSType subtype) {
  CImporter* importer = nullptr;
  EXPECT_EQ(CImporterFactory::NewImporterForBuffer(bytes.data(), long(bytes.size()), subtype, &importer), noErr);
  return importer;
}

std::string Text(Handle h) { return h == nullptr ? std::string() : std::string(*h, size_t(GetHandleSize(h))); }

TEST_F(ImporterMetadata, ItemsTagsAndEveryEntryOfTheMetadata) {
  CImporter* importer = OpenBytes(TaggedJpeg(), 'JPEG');
  Handle item = nullptr;
  // The type is written as a number because its first byte, 0xA9, lies outside ASCII and a
  // character literal would depend on the source encoding.
  ASSERT_EQ(importer->GetMetaDataItem(OSType(0xA9617574), &item), noErr);  // ©aut
  EXPECT_EQ(Text(item), "Ann");
  ASSERT_EQ(importer->GetMetaDataItem('iptc', &item), noErr);
  EXPECT_EQ(BytesOf(item), kIptc);
  EXPECT_NE(importer->GetMetaDataItem('none', &item), noErr);
  // The handle still held the IPTC bytes of the lookup before; a failed lookup must not leave them
  // to be taken for its result.
  EXPECT_EQ(GetHandleSize(item), 0) << "the handle is emptied";
  DisposeHandle(item);

  ImageMeta** entries = nullptr;
  ASSERT_EQ(importer->GetImageMeta(&entries), noErr);
  const long count = long(GetHandleSize(reinterpret_cast<Handle>(entries)) / sizeof(ImageMeta));
  bool sawArtist = false, sawIptc = false;
  for (long i = 0; i < count; i++) {
    const ImageMeta& e = (*entries)[i];
    if (e.type == OSType(0xA9617574)) sawArtist = Text(e.data) == "Ann";
    if (e.type == 'iptc') sawIptc = BytesOf(e.data) == kIptc;
    // Each entry has a data handle of its own, which has to go before the array that holds the
    // only reference to it.
    DisposeHandle(e.data);
  }
  DisposeHandle(reinterpret_cast<Handle>(entries));
  EXPECT_TRUE(sawArtist);
  EXPECT_TRUE(sawIptc);

  Handle tags = nullptr;
  ASSERT_EQ(importer->GetTagContainer(&tags), noErr);
  UserData back = nullptr;
  // Reading the container back through the Toolbox shows that it is well-formed user data, not
  // merely that some bytes came out.
  ASSERT_EQ(NewUserDataFromHandle(tags, &back), noErr);
  Handle text = NewHandle(0);
  EXPECT_EQ(GetUserDataText(back, text, OSType(0xA9617574), 1, 0), noErr);
  EXPECT_EQ(Text(text), "Ann");
  DisposeHandle(text);
  DisposeUserData(back);
  DisposeHandle(tags);

  // The APP13 walk finds the Photoshop resource block.
  Handle app13 = nullptr;
  ASSERT_EQ(importer->GetAPP13Marker(&app13), noErr);
  EXPECT_EQ(Text(app13).substr(0, 13), "Photoshop 3.0");
  DisposeHandle(app13);
  CImporterFactory::DestroyImporter(importer);
}

TEST_F(ImporterMetadata, TheProfileAndItsNameWithColourMatchingLeftAsItWas) {
  CImporter* importer = OpenBytes(TaggedJpeg(), 'JPEG');
  Handle profile = nullptr;
  ASSERT_EQ(importer->GetProfile(&profile), noErr);
  // The whole profile is compared, so the four size bytes patched in by Profile have to survive
  // too.
  EXPECT_EQ(BytesOf(profile), Profile("Tavlin sRGB"));
  Str255 name;
  ASSERT_EQ(importer->GetProfileName(name), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "Tavlin sRGB");
  char cName[256];
  EXPECT_EQ(QTUtils_GetProfileNameC(profile, cName), noErr);
  EXPECT_STREQ(cName, "Tavlin sRGB");
  EXPECT_EQ(QTUtils_GetProfileName(nullptr, name), paramErr);
  DisposeHandle(profile);
  // With -1 all bits are set, so the flag test below cannot pass on an unwritten value.
  long flags = -1;
  ASSERT_EQ(GraphicsImportGetFlags(importer->GetImporter(), &flags), noErr);
  EXPECT_EQ(flags & kGraphicsImporterDontUseColorMatching, 0) << "the flag set for the fetch is cleared again";
  CImporterFactory::DestroyImporter(importer);

  CImporter* plain = OpenObject("rgb.png");
  name[0] = 9;
  EXPECT_EQ(plain->GetProfileName(name), noErr);
  EXPECT_EQ(name[0], 0) << "no profile, no name";
  // The variable still holds the value of the handle disposed of above, so a null can only have
  // come from this call.
  EXPECT_EQ(plain->GetProfile(&profile), noErr);
  EXPECT_EQ(profile, nullptr);
  long space = 7;
  EXPECT_EQ(plain->GetColorSpace(&space), noErr);
  EXPECT_EQ(space, 0);
  CImporterFactory::DestroyImporter(plain);
}

TEST_F(ImporterMetadata, KindsAndFileNames) {
  const struct {
    const char* file;
    OSType subtype;
  } cases[] = {{"photo.jpg", 'JPEG'}, {"pages.tif", 'TIFF'}, {"rgb.pict", 'PICT'}, {"rgb.png", 'PNGf'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CImporter* importer = OpenObject(c.file);
    EXPECT_EQ(importer->IsJPEGImporter(), c.subtype == 'JPEG');
    EXPECT_EQ(importer->IsTIFFImporter(), c.subtype == 'TIFF');
    EXPECT_EQ(importer->IsPICTImporter(), c.subtype == 'PICT');
    EXPECT_FALSE(importer->IsJP2Importer());
    EXPECT_FALSE(importer->IsPDFImporter());
    EXPECT_FALSE(importer->IsFlashPixImporter());
    Str255 name, base;
    char cName[256];
    EXPECT_EQ(importer->GetFileName(name), noErr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.file);
    EXPECT_EQ(importer->GetBaseFileName(base), noErr);
    const std::string file = c.file;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(base + 1), base[0]), file.substr(0, file.find('.')));
    EXPECT_EQ(importer->GetFileNameC(cName), noErr);
    EXPECT_STREQ(cName, c.file);
    CImporterFactory::DestroyImporter(importer);
  }
  CImporter* data = OpenBytes(ReadBytes(FixturePath("rgb.png")), 'PNGf');
  Str255 name;
  EXPECT_EQ(data->GetFileName(name), noErr);
  EXPECT_EQ(name[0], 0) << "data in memory have no name";
  CImporterFactory::DestroyImporter(data);
  // Five 8-bit pixels need 5 bytes, rounded up to an even 6; the high bit marks a pixel map. The
  // cast is needed because 0x8006 is negative as a short.
  EXPECT_EQ(CalcPixmapRowBytes(5, 8), short(0x8006));
}

TEST_F(ImporterMetadata, PagesOfAFileOfSeveralAndOfASingleImage) {
  CImporter* single = OpenObject("rgb.png");
  long count = -1, index = -1, type = -1;
  EXPECT_EQ(single->CountPages(&count), noErr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(single->GetThumbnailIndex(&index), noErr);
  // Pages count from 1, so index 0 means that there is no thumbnail.
  EXPECT_EQ(index, 0);
  EXPECT_EQ(single->GetIndexedImageType(1, &type), noErr);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(single->GetIndexedImageType(2, &type), paramErr);
  EXPECT_EQ(single->GetCurrentPage(&index), noErr);
  EXPECT_EQ(index, 1);
  // A non-null junk pointer shows that the call itself clears the output when there is no
  // thumbnail.
  PicHandle thumbnail = reinterpret_cast<PicHandle>(1);
  EXPECT_EQ(single->GetEmbeddedThumbnail(&thumbnail), noErr);
  EXPECT_EQ(thumbnail, nullptr);
  CImporterFactory::DestroyImporter(single);

  CImporter* tiff = OpenObject("pages.tif");
  EXPECT_EQ(tiff->CountPages(&count), noErr);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(tiff->CountPagesStrict(&count), noErr);
  EXPECT_EQ(count, 3);
  // The two neighbours of the valid range 1 to 3.
  for (long page : {0L, 4L}) EXPECT_EQ(tiff->SetCurrentPage(page), paramErr) << page;
  EXPECT_EQ(tiff->SetCurrentPageStrict(4), paramErr);
  ASSERT_EQ(tiff->SetCurrentPage(2), noErr);
  EXPECT_EQ(tiff->GetCurrentImage(&index), noErr);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(tiff->GetCurrentPage(&index), noErr);
  EXPECT_EQ(index, 2);
  ASSERT_EQ(tiff->SetCurrentPageStrict(3), noErr);
  EXPECT_EQ(tiff->GetCurrentPageStrict(&index), noErr);
  EXPECT_EQ(index, 3);
  // Page 3 is current here, so the type of page 2 is answered by index and not from the current
  // page.
  EXPECT_EQ(tiff->GetIndexedImageType(2, &type), noErr);
  EXPECT_EQ(type, long(kImporterImageIsPage));
  CImporterFactory::DestroyImporter(tiff);
}

}  // namespace
