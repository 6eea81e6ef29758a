// Damaged image bytes answer an error and nothing is read outside them (the sanitizer build
// watches); and the metadata image files carry come back as user data and profiles.
#include <zlib.h>

#include <functional>

#include "CMApplication.h"
#include "GraphicsTestSupport.h"
#include "Movies.h"

using namespace gitest;

namespace {

// Image files are built or broken in memory and handed to the graphics importers through handle
// data references. The damaged files must still open an importer, and only the draw reports the
// error. The metadata half assembles EXIF, IPTC and ICC blocks byte by byte, splices them into
// fixture files and compares what the importer gives back with the blocks that went in. ICC
// profiles are also opened directly, to check how their description tag is found. The builders
// append to byte vectors, so offsets written early must agree with lengths appended later.
class GraphicsDamage : public CGraphicsTest {};

// A size past the end is clamped, so the whole of the bytes comes back instead of a read beyond
// them.
Bytes Cut(const Bytes& b, size_t size) { return Bytes(b.begin(), b.begin() + long(std::min(size, b.size()))); }

void PutLE32(Bytes& b, size_t at, UInt32 v) {
  for (int i = 0; i < 4; i++) b[at + size_t(i)] = UInt8(v >> (8 * i));
}
UInt32 LE32(const Bytes& b, size_t at) {
  return UInt32(b[at]) | UInt32(b[at + 1]) << 8 | UInt32(b[at + 2]) << 16 | UInt32(b[at + 3]) << 24;
}

// pages.tif with its last directory pointing back to the first.
Bytes TiffWithDirectoryLoop() {
  // The offsets are read as little-endian, which is why the file must start with 'I'.
  Bytes b = ReadBytes(FixturePath("pages.tif"));
  EXPECT_EQ(b[0], 'I');
  const UInt32 first = LE32(b, 4);
  UInt32 ifd = first;
  while (true) {
    const size_t count = size_t(b[ifd] | b[ifd + 1] << 8);
    // A directory is a two-byte count, 12 bytes an entry, then the offset of the next directory.
    // One at 8 with 3 entries keeps that offset at 8 + 2 + 36 = 46.
    const size_t next = ifd + 2 + 12 * count;
    // Zero marks the last directory. Replacing it with the first offset makes a chain with no end,
    // which a reader can only leave by noticing the repeat.
    if (LE32(b, next) == 0) {
      PutLE32(b, next, first);
      return b;
    }
    ifd = LE32(b, next);
  }
}

// A 2 x 2 GIF with two colours and an image of one pixel whose data are the given bytes.
Bytes Gif(const Bytes& lzw) {
  Bytes b = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
  const Bytes image = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2};  // one pixel; minimum code size 2
  b.insert(b.end(), image.begin(), image.end());
  // The data go out as a single sub-block whose length is one byte, so they may be at most 255
  // bytes. The 0 appended below ends the sub-blocks and 0x3B ends the file.
  b.push_back(UInt8(lzw.size()));
  b.insert(b.end(), lzw.begin(), lzw.end());
  b.insert(b.end(), {0, 0x3B});
  return b;
}

TEST_F(GraphicsDamage, DamagedBytesAnswerAnErrorAndAreNeverReadPast) {
  const Bytes jpeg = ReadBytes(FixturePath("photo.jpg"));
  Bytes png = ReadBytes(FixturePath("rgb.png"));
  // The closing IEND chunk takes the last 12 bytes and the CRC of IDAT the 4 before it, so this
  // byte is among the last four of the IDAT data.
  png[png.size() - 20] ^= 0x01;  // inside IDAT: its CRC no longer matches
  Bytes pict = ReadBytes(FixturePath("rgb.pict"));
  // The outer atom is complete at 20 bytes, but the description in it claims only 12, far fewer
  // than the fixed fields of an image description need.
  Bytes qtif = {0, 0, 0, 20, 'i', 'd', 's', 'c', 0, 0, 0, 12, 'j', 'p', 'e', 'g', 0, 0, 0, 0};
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"JPEG cut inside its scan", Cut(jpeg, jpeg.size() / 2 + 40)},
      {"JPEG cut before its scan", Cut(jpeg, 30)},
      {"PNG with a wrong CRC", png},
      {"PNG cut short", Cut(ReadBytes(FixturePath("rgb.png")), 60)},
      {"TIFF whose directories loop", TiffWithDirectoryLoop()},
      {"TIFF cut short", Cut(ReadBytes(FixturePath("pages.tif")), 300)},
      // Codes: clear (4), then 7, which is not yet defined, then the end (5).
      {"GIF with a code out of range", Gif({0x7C, 0x01})},
      // Codes: clear (4), the index 2, end (5): the colour map has two colours.
      {"GIF with a pixel outside its colour map", Gif({0x54, 0x01})},
      {"GIF cut short", Cut(ReadBytes(FixturePath("rgb.gif")), 40)},
      {"BMP cut inside its rows", Cut(ReadBytes(FixturePath("rgb24.bmp")), 200)},
      {"BMP run-length data cut short", Cut(ReadBytes(FixturePath("rle8.bmp")), 1100)},
      {"PICT cut inside its pixels", Cut(pict, pict.size() - 100)},
      {"QuickTime Image with a short description", qtif},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle data = HandleOf(c.bytes);
    Handle ref = HandleDataRef(data);
    GraphicsImportComponent gi = nullptr;
    // Opening has to succeed even for damaged files: enough of each beginning is left to choose an
    // importer, and the damage is to show in the draw below.
    ASSERT_EQ(GetGraphicsImporterForDataRef(ref, 'hndl', &gi), noErr);
    CWorld world(16, 16);
    GraphicsImportSetGWorld(gi, world.World(), nullptr);
    EXPECT_EQ(GraphicsImportDraw(gi), codecBadDataErr);
    CloseComponent(gi);
    DisposeHandle(ref);
    DisposeHandle(data);
  }
}

// ---- metadata ----

void Append16(Bytes& b, UInt16 v) { b.insert(b.end(), {UInt8(v >> 8), UInt8(v)}); }
// Big-endian, as JPEG segments, PNG chunks, ICC profiles and the 'MM' form of TIFF need.
void Append32(Bytes& b, UInt32 v) { b.insert(b.end(), {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)}); }
void AppendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// The length counts its own two bytes but not the marker: a payload of 6 bytes is written with
// length 8. Payloads over 65533 bytes would wrap the 16-bit length.
Bytes Segment(UInt8 marker, const Bytes& payload) {
  Bytes s = {0xFF, marker};
  Append16(s, UInt16(payload.size() + 2));
  s.insert(s.end(), payload.begin(), payload.end());
  return s;
}

// An EXIF block (big-endian TIFF): Make, Model, Artist, and a GPS directory pointer.
Bytes Exif() {
  Bytes t = {'M', 'M', 0, 42};
  Append32(t, 8);
  Append16(t, 4);
  // Seven bytes do not fit the four-byte value field, so the entry holds an offset, 70. The
  // directory ends at 8 + 2 + 4 * 12 + 4 = 62, and the resize below pads to 70 so that the text
  // lands there.
  Append16(t, 271), Append16(t, 2), Append32(t, 7), Append32(t, 70);  // Make "Tavlin\0"
  // Values of four bytes or fewer stand in the entry itself, at its left, and are padded to four:
  // "Q1", its NUL and one spare byte.
  Append16(t, 272), Append16(t, 2), Append32(t, 3), AppendText(t, "Q1"), t.push_back(0), t.push_back(0);  // Model inline
  Append16(t, 315), Append16(t, 2), Append32(t, 4), AppendText(t, "Ann"), t.push_back(0);  // Artist inline
  Append16(t, 34853), Append16(t, 4), Append32(t, 1), Append32(t, 0);  // GPS directory
  Append32(t, 0);
  t.resize(70, 0);
  AppendText(t, "Tavlin");
  t.push_back(0);
  return t;
}

const Bytes kIptc = {0x1C, 0x02, 0x78, 0x00, 0x05, 'H', 'e', 'l', 'l', 'o'};

// An ICC profile: the 128-byte header ('acsp' at 36), a tag table with one 'desc' tag of the
// given type and text.
Bytes Profile(OSType descType = 'desc', const std::string& text = "Tavlin test profile") {
  Bytes tag;
  Append32(tag, descType);
  Append32(tag, 0);
  if (descType == 'mluc') {
    Append32(tag, 1), Append32(tag, 12);
    // The text offset counts from the start of the tag: 16 bytes of heading and one 12-byte record
    // put it at 28. The length is in bytes, two for each character.
    Append16(tag, 'en'), Append16(tag, 'US'), Append32(tag, UInt32(2 * text.size())), Append32(tag, 28);
    for (char c : text) Append16(tag, UInt16(UInt8(c)));
  } else {
    Append32(tag, UInt32(text.size() + 1));
    AppendText(tag, text);
    tag.push_back(0);
  }
  Bytes p(128, 0);
  std::memcpy(p.data() + 36, "acsp", 4);
  Append32(p, 1);
  // The tag data follow the header, the 4-byte count and one 12-byte table entry, hence 128 + 16 =
  // 144.
  Append32(p, 'desc'), Append32(p, 128 + 16), Append32(p, UInt32(tag.size()));
  p.insert(p.end(), tag.begin(), tag.end());
  // The size field can be filled only once the tag is in place. The default text of 19 characters
  // makes a tag of 32 bytes and a profile of 176.
  const UInt32 size = UInt32(p.size());
  p[0] = UInt8(size >> 24), p[1] = UInt8(size >> 16), p[2] = UInt8(size >> 8), p[3] = UInt8(size);
  return p;
}

std::string TextItem(UserData ud, OSType type) {
  Handle h = NewHandle(0);
  std::string text;
  // Any error leaves the text empty, so a missing item and an empty one look alike to the caller.
  if (GetUserDataText(ud, h, type, 1, 0) == noErr) text.assign(*h, size_t(GetHandleSize(h)));
  DisposeHandle(h);
  return text;
}

Bytes Item(UserData ud, OSType type) {
  Handle h = NewHandle(0);
  Bytes bytes;
  if (GetUserData(ud, h, type, 1) == noErr) bytes = BytesOf(h);
  DisposeHandle(h);
  return bytes;
}

// The caller owns the user data and must dispose of it; the profile is a plain copy of the bytes,
// empty when the file has none.
struct CMetaResult {
  UserData ud = nullptr;
  Bytes profile;
};

CMetaResult MetadataOf(const Bytes& file, unsigned long index = 1) {
  CMetaResult result;
  Handle data = HandleOf(file);
  Handle ref = HandleDataRef(data);
  GraphicsImportComponent gi = nullptr;
  // The checks here are EXPECT, since ASSERT returns without a value and cannot stand in a
  // function that returns one.
  EXPECT_EQ(GetGraphicsImporterForDataRef(ref, 'hndl', &gi), noErr);
  // Image indexes start at 1, and the index is chosen before the metadata are asked for, so that
  // they belong to that page.
  EXPECT_EQ(GraphicsImportSetImageIndex(gi, index), noErr);
  EXPECT_EQ(NewUserData(&result.ud), noErr);
  EXPECT_EQ(GraphicsImportGetMetaData(gi, result.ud), noErr);
  Handle profile = nullptr;
  EXPECT_EQ(GraphicsImportGetColorSyncProfile(gi, &profile), noErr);
  result.profile = BytesOf(profile);
  if (profile != nullptr) DisposeHandle(profile);
  CloseComponent(gi);
  DisposeHandle(ref);
  DisposeHandle(data);
  return result;
}

TEST_F(GraphicsDamage, JPEGMetadataComeBackAsUserDataAndProfile) {
  const Bytes jpeg = ReadBytes(FixturePath("photo.jpg"));
  const Bytes profile = Profile();
  // The first two bytes are the start-of-image marker. The new segments go straight after it,
  // ahead of the segments of the fixture.
  Bytes file(jpeg.begin(), jpeg.begin() + 2);
  Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes exif = Exif();
  app1.insert(app1.end(), exif.begin(), exif.end());
  // After the signature and its NUL come the chunk number and the number of chunks: 1 of 2 here, 2
  // of 2 below. The 176-byte profile is split into 100 and 76 bytes.
  Bytes icc1 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 2};
  Bytes icc2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 2, 2};
  icc1.insert(icc1.end(), profile.begin(), profile.begin() + 100);
  icc2.insert(icc2.end(), profile.begin() + 100, profile.end());
  // The signature and its NUL are followed by one '8BIM' resource: its id, an empty name padded to
  // two bytes, then a 32-bit size and the data.
  Bytes app13 = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0, '8', 'B', 'I', 'M', 4, 4, 0, 0};
  Append32(app13, UInt32(kIptc.size()));
  app13.insert(app13.end(), kIptc.begin(), kIptc.end());
  for (const Bytes& s : {Segment(0xE1, app1), Segment(0xE2, icc2), Segment(0xE2, icc1), Segment(0xED, app13)})
    file.insert(file.end(), s.begin(), s.end());
  file.insert(file.end(), jpeg.begin() + 2, jpeg.end());

  CMetaResult meta = MetadataOf(file);
  // The block comes back without the six-byte "Exif" prefix that the segment carries.
  EXPECT_EQ(Item(meta.ud, 'exif'), exif);
  EXPECT_EQ(Item(meta.ud, 'iptc'), kIptc);
  EXPECT_EQ(TextItem(meta.ud, OSType(0xA96D616B)), "Tavlin");  // ©mak
  EXPECT_EQ(TextItem(meta.ud, OSType(0xA96D6F64)), "Q1");      // ©mod
  EXPECT_EQ(TextItem(meta.ud, OSType(0xA9617574)), "Ann");     // ©aut
  EXPECT_EQ(meta.profile, profile);  // the chunks joined in their order, not the file's
  DisposeUserData(meta.ud);
}

TEST_F(GraphicsDamage, AProfileIsNamedByItsDescriptionTag) {
  Bytes pastEnd = Profile();
  // The offset field takes bytes 136 to 139, so 144 (0x90) becomes 0x7F90, or 32656, in a profile
  // of 176 bytes. The profile still opens; only the tag is not found.
  pastEnd[128 + 4 + 4 + 2] = 0x7F;  // the tag's offset far past the profile
  Bytes tooLong = Profile();
  // The stated size goes from 0xB0 to 0x7FB0, 32688 bytes against the 176 present.
  tooLong[2] = 0x7F;  // a size larger than the bytes
  Bytes notICC = Profile();
  notICC[36] = 'x';
  struct Case {
    const char* name;
    Bytes bytes;
    CMError open, describe;
    const char* text;
  } cases[] = {
      {"text description", Profile('desc'), noErr, noErr, "Tavlin test profile"},
      {"localized description", Profile('mluc', "sRGB \xA9"), noErr, noErr, "sRGB \xA9"},
      {"tag past the end", pastEnd, noErr, cmElementTagNotFound, ""},
      {"size past the bytes", tooLong, cmProfileError, 0, ""},
      {"no profile signature", notICC, cmProfileError, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handle h = HandleOf(c.bytes);
    // The location holds the bare pointer, so the block must not move while the profile is open.
    HLock(h);
    CMProfileLocation where{};
    where.locType = cmPtrBasedProfile;
    where.u.ptrLoc.p = *h;
    CMProfileRef profile = nullptr;
    ASSERT_EQ(CMOpenProfile(&profile, &where), c.open);
    if (c.open == noErr) {
      Str255 name = {};
      ScriptCode script = -1;
      EXPECT_EQ(CMGetScriptProfileDescription(profile, name, &script), c.describe);
      // The name is a Pascal string, its length in the first byte. When no description is found it
      // must still be empty, as it was initialised.
      EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.text);
      EXPECT_EQ(CMCloseProfile(profile), noErr);
    }
    DisposeHandle(h);
  }
}

Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes c;
  Append32(c, UInt32(data.size()));
  AppendText(c, type);
  c.insert(c.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, so it starts 4 bytes in and runs over
  // the data size plus 4.
  Append32(c, UInt32(crc32(0, c.data() + 4, uInt(data.size() + 4))));
  return c;
}

TEST_F(GraphicsDamage, PNGTextsAndProfileComeBack) {
  const Bytes png = ReadBytes(FixturePath("rgb.png"));
  const Bytes profile = Profile();
  Bytes compressed(compressBound(uLong(profile.size())));
  // On entry this is the room available, the worst case for this input; compress sets it to the
  // bytes used, and the buffer is cut to that.
  uLongf size = uLongf(compressed.size());
  ASSERT_EQ(compress(compressed.data(), &size, profile.data(), uLong(profile.size())), Z_OK);
  compressed.resize(size);
  // The profile name and its NUL, then compression method 0, come before the zlib data.
  Bytes iccp = {'s', 'R', 'G', 'B', 0, 0};
  iccp.insert(iccp.end(), compressed.begin(), compressed.end());
  Bytes title;
  AppendText(title, "Title"), title.push_back(0), AppendText(title, "A title");
  // 8 bytes of signature and 25 of IHDR (length 4, type 4, data 13, CRC 4) make 33. A colour
  // profile chunk must come before the image data, so the new chunks go here.
  Bytes file(png.begin(), png.begin() + 33);  // signature and IHDR
  for (const Bytes& c : {PngChunk("iCCP", iccp), PngChunk("tEXt", title)}) file.insert(file.end(), c.begin(), c.end());
  file.insert(file.end(), png.begin() + 33, png.end());
  CMetaResult meta = MetadataOf(file);
  EXPECT_EQ(TextItem(meta.ud, OSType(0xA96E616D)), "A title");  // ©nam
  EXPECT_EQ(meta.profile, profile);
  DisposeUserData(meta.ud);
}

TEST_F(GraphicsDamage, TIFFPagesSayTheyArePages) {
  const Bytes tiff = ReadBytes(FixturePath("pages.tif"));
  for (unsigned long page = 1; page <= 2; page++) {
    CMetaResult meta = MetadataOf(tiff, page);
    // The item is four raw bytes, so it is read with Item and not as text.
    EXPECT_EQ(Item(meta.ud, kQTMetaDataImageKindType), (Bytes{'n', '=', 'p', 'g'}));
    EXPECT_TRUE(meta.profile.empty());
    DisposeUserData(meta.ud);
  }
}

}  // namespace
