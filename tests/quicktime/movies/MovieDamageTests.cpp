// The movie file reader on other layouts of the fixtures (which must open alike) and on damaged
// copies of them: truncated at every length, sizes and counts set to wrong values, bytes
// flipped. A damaged copy answers an error and the reader never reads outside the data (the
// sanitizer build checks the second part).
#include "MovieTestSupport.h"

using namespace qttest;

namespace {

// All tests open their bytes through OpenCopy(), which owns every handle it makes and releases it
// before returning, so thousands of damaged copies can be tried in a row without one affecting the
// next.
class MovieDamage : public CMovieTest {
 protected:
  // Opens a copy of the bytes and disposes of everything again; the samples of a movie that
  // opens are all read (their error goes to *readError).
  OSErr OpenCopy(const Bytes& bytes, OSErr* readError = nullptr, std::string* description = nullptr) {
    // The handle is exactly as long as the bytes, so the end of the damaged copy is also the end
    // of the block. An empty vector may have a null data(), which memcpy must not be given.
    Handle data = NewHandle(Size(bytes.size()));
    if (!bytes.empty()) std::memcpy(*data, bytes.data(), bytes.size());
    // A reference of type 'hndl' is itself a handle whose contents are the data handle's value,
    // not the bytes of the movie.
    Handle ref = NewHandle(sizeof(Handle));
    std::memcpy(*ref, &data, sizeof data);
    Movie m = nullptr;
    short id = 0;
    const OSErr err = NewMovieFromDataRef(&m, 0, &id, ref, 'hndl');
    // Set even when opening fails, so a refused copy always reports noErr for the reading.
    if (readError) *readError = noErr;
    if (err == noErr) {
      // Made for any movie that opens, asked for or not, so that damaged movies go through the
      // description code as well.
      const std::string d = Describe(m);
      if (description) *description = d;
      if (readError) {
        for (long i = 1; i <= GetMovieTrackCount(m); i++) {
          OSErr e = noErr;
          SampleChecksum(GetTrackMedia(GetMovieIndTrack(m, i)), &e);
          // Keeps the first error but goes on, so the samples of the later tracks are read too.
          if (e != noErr && *readError == noErr) *readError = e;
        }
      }
      // The movie goes before the handles, since it reads its samples from the data handle while
      // it lives.
      DisposeMovie(m);
    } else {
      EXPECT_EQ(m, nullptr);
    }
    DisposeHandle(ref);
    DisposeHandle(data);
    return err;
  }

  // A copy that does not open gives an empty string besides the recorded failure, so callers must
  // not take two equal empty strings for a match.
  std::string DescribeBytes(const Bytes& bytes) {
    std::string d;
    EXPECT_EQ(OpenCopy(bytes, nullptr, &d), noErr);
    return d;
  }
};

// The chunk offsets of every track moved by delta bytes.
void ShiftChunkOffsets(std::vector<CAtomNode>& atoms, long delta) {
  // The payload starts after the 8-byte atom header: 4 bytes of version and flags, the count, then
  // the entries from byte 8. The sum wraps in 32 bits, so a negative delta works too. Entries are
  // rewritten in place and the atom keeps its size.
  EachAtom(atoms, 'stco', [&](CAtomNode& a) {
    const UInt32 count = Get32(&a.payload[4]);
    for (UInt32 i = 0; i < count; i++) Put32(&a.payload[8 + 4 * i], Get32(&a.payload[8 + 4 * i]) + UInt32(delta));
  });
  EachAtom(atoms, 'co64', [&](CAtomNode& a) {
    const UInt32 count = Get32(&a.payload[4]);
    for (UInt32 i = 0; i < count; i++) {
      UInt8* p = &a.payload[8 + 8 * i];
      // The two big-endian halves are joined before adding, so that a carry out of the low one
      // reaches the high one.
      const UInt64 v = ((UInt64(Get32(p)) << 32) | Get32(p + 4)) + UInt64(delta);
      Put32(p, UInt32(v >> 32));
      Put32(p + 4, UInt32(v));
    }
  });
}

Bytes Serialize(const std::vector<CAtomNode>& atoms) {
  Bytes out;
  WriteAtoms(atoms, &out);
  return out;
}

// Widens the 32-bit times of a version-0 header (at byte offsets of its body) to version 1.
Bytes Widen(const Bytes& body, const std::vector<size_t>& fields) {
  // Copies the version and flags, then sets the version byte. From here pos marks how much of the
  // body has been copied, so the fields must be given in ascending order. For {4, 8, 16} the bytes
  // 12 to 15 are carried over unchanged between the second and third field, and the body grows by
  // 12 bytes.
  Bytes out(body.begin(), body.begin() + 4);
  out[0] = 1;
  size_t pos = 4;
  for (size_t f : fields) {
    out.insert(out.end(), body.begin() + long(pos), body.begin() + long(f));  // what lies before
    // The numbers are big-endian, so the new high half, all zero, goes in front of the old 32
    // bits.
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), body.begin() + long(f), body.begin() + long(f + 4));
    pos = f + 4;
  }
  out.insert(out.end(), body.begin() + long(pos), body.end());
  return out;
}

Bytes VersionOne(const Bytes& file) {
  std::vector<CAtomNode> atoms = ParseAtoms(file.data(), file.size());
  // Creation, modification and duration become 64-bit (mdhd and mvhd: offsets 4, 8, 16; tkhd:
  // 4, 8, 20).
  EachAtom(atoms, 'mvhd', [](CAtomNode& a) { a.payload = Widen(a.payload, {4, 8, 16}); });
  EachAtom(atoms, 'mdhd', [](CAtomNode& a) { a.payload = Widen(a.payload, {4, 8, 16}); });
  // The duration lies 4 bytes further on than in the other two headers, behind the track's id and
  // a reserved field.
  EachAtom(atoms, 'tkhd', [](CAtomNode& a) { a.payload = Widen(a.payload, {4, 8, 20}); });
  EachAtom(atoms, 'elst', [](CAtomNode& a) {
    const UInt32 count = Get32(&a.payload[4]);
    Bytes out(a.payload.begin(), a.payload.begin() + 8);
    out[0] = 1;
    for (UInt32 i = 0; i < count; i++) {
      // An entry grows from 12 bytes to 20: duration and media time become 8 bytes each, and the
      // rate stays at 4.
      const UInt8* e = &a.payload[8 + 12 * i];
      // The media time is signed, and -1 marks an empty edit. It must be extended with its sign:
      // zeros in front of 0xFFFFFFFF would turn it into a huge positive time.
      const UInt8 sign = (e[4] & 0x80) ? 0xFF : 0;
      out.insert(out.end(), 4, 0);
      out.insert(out.end(), e, e + 4);
      out.insert(out.end(), 4, sign);
      // Copies the low half of the media time and the rate behind it in one go.
      out.insert(out.end(), e + 4, e + 12);
    }
    a.payload = out;
  });
  return Serialize(atoms);
}

TEST_F(MovieDamage, OtherLayoutsOpenAlike) {
  const struct {
    const char* what;
    std::function<Bytes(const Bytes&)> make;
  } variants[] = {
      {"the movie atom of size 0 (to the end of the file)",
       [](const Bytes& f) {
         Bytes b = f;
         size_t at = 0;
         EXPECT_TRUE(FindAtom(b.data(), b.size(), 0, 'moov', &at));
         // Size 0 means up to the end of the file, so this describes the same atom only while the
         // movie atom is the last one.
         Put32(&b[at], 0);
         return b;
       }},
      {"the media data with a 64-bit size",
       [](const Bytes& f) {
         std::vector<CAtomNode> atoms = ParseAtoms(f.data(), f.size());
         std::vector<CAtomNode> out;
         for (CAtomNode& a : atoms) {
           // A 64-bit size makes the header 16 bytes long instead of 8. Dropping this atom keeps
           // the media data at its old offset, so the chunk offsets need no change.
           if (a.type == 'wide') continue;  // its 8 bytes make room for the longer header
           if (a.type == 'mdat') a.large = true;
           out.push_back(a);
         }
         return Serialize(out);
       }},
      {"version 1 headers and edit lists", [](const Bytes& f) { return VersionOne(f); }},
      {"handler names as C strings",
       [](const Bytes& f) {
         std::vector<CAtomNode> atoms = ParseAtoms(f.data(), f.size());
         EachAtom(atoms, 'hdlr', [](CAtomNode& a) {
           // Byte 24 holds the length of a Pascal string. A name that is empty or would run past
           // the atom is left as it is.
           const size_t length = a.payload.size() > 24 ? a.payload[24] : 0;
           if (length == 0 || 25 + length > a.payload.size()) return;
           Bytes name(a.payload.begin() + 25, a.payload.begin() + 25 + long(length));
           // Cuts off the length byte and the name, then puts back the characters with a zero
           // behind them: 2, 'a', 'b' becomes 'a', 'b', 0, and the atom stays as long as before.
           a.payload.resize(24);
           a.payload.insert(a.payload.end(), name.begin(), name.end());
           a.payload.push_back(0);
         });
         return Serialize(atoms);
       }},
      {"the movie atom first, free and skip atoms before it",
       [](const Bytes& f) {
         std::vector<CAtomNode> atoms = ParseAtoms(f.data(), f.size());
         CAtomNode moov, freeAtom, skip;
         std::vector<CAtomNode> rest;
         // The conditional picks the place to assign to: the movie atom goes into moov, any other
         // is appended to rest, in file order.
         for (CAtomNode& a : atoms) (a.type == 'moov' ? moov : rest.emplace_back()) = a;
         freeAtom.type = 'free';
         freeAtom.payload.assign(23, 0);
         skip.type = 'skip';
         skip.payload.assign(5, 0x5A);
         // All media data behind the first atom moves by the three atoms put before it: the movie
         // atom, 8 + 23 = 31 bytes of 'free' and 8 + 5 = 13 of 'skip'. The odd lengths also leave
         // what follows unaligned.
         const long moved = long(Serialize({moov}).size() + 31 + 13);
         std::vector<CAtomNode> tree = {moov};
         ShiftChunkOffsets(tree, moved);
         // Uses tree[0], the copy with the shifted offsets, since moov still holds the old ones.
         // The first atom keeps its place at the start of the file.
         std::vector<CAtomNode> out = {rest[0], freeAtom, skip, tree[0]};
         out.insert(out.end(), rest.begin() + 1, rest.end());
         return Serialize(out);
       }},
      {"a 32-bit zero ending the user data, a 'meta' and a 'ctts' to skip",
       [](const Bytes& f) {
         std::vector<CAtomNode> atoms = ParseAtoms(f.data(), f.size());
         for (CAtomNode& a : atoms)
           if (a.type == 'moov') {
             for (CAtomNode& c : a.children)
               if (c.type == 'udta') c.payload.insert(c.payload.end(), 4, 0);
             CAtomNode meta;
             meta.type = 'meta';
             // Four bytes of version and flags, then an inner 'hdlr' atom of 12 bytes: its header
             // of 8 and 4 zero bytes. That is far too short for a real handler, so a reader that
             // went into 'meta' would stumble on it.
             meta.payload = {0, 0, 0, 0, 0, 0, 0, 12, 'h', 'd', 'l', 'r', 0, 0, 0, 0};
             a.children.push_back(meta);
           }
         EachAtom(atoms, 'stbl', [](CAtomNode& stbl) {
           CAtomNode ctts;
           ctts.type = 'ctts';
           ctts.payload.assign(8, 0);
           // Put in as the third child, between the tables the reader needs, so that skipping it
           // must not end the search for the rest. The payload is a version and a count of 0.
           stbl.children.insert(stbl.children.begin() + 2, ctts);
         });
         return Serialize(atoms);
       }},
  };
  for (const std::string& name : FixtureNames()) {
    SCOPED_TRACE(name);
    const Bytes file = FixtureBytes(name);
    const std::string want = DescribeBytes(file);
    ASSERT_FALSE(want.empty());
    for (const auto& v : variants) {
      SCOPED_TRACE(v.what);
      const Bytes variant = v.make(file);
      // A variant that changed nothing would match trivially, so each one has to alter every
      // fixture.
      ASSERT_NE(variant, file);
      EXPECT_EQ(DescribeBytes(variant), want);
    }
  }
}

// Covers -2000 down to -2199. noErr is outside, so a check with this also fails when a damaged
// copy opens.
bool IsMovieToolboxError(OSErr err) { return err <= -2000 && err > -2200; }

TEST_F(MovieDamage, TruncatedCopiesAnswerAnError) {
  for (const std::string& name : FixtureNames()) {
    SCOPED_TRACE(name);
    const Bytes file = FixtureBytes(name);
    // The same movie with its movie atom first: cut in its samples, the chunks fall outside.
    std::vector<CAtomNode> atoms = ParseAtoms(file.data(), file.size());
    std::vector<CAtomNode> first;
    for (CAtomNode& a : atoms)
      if (a.type == 'moov') first.push_back(a);
    // With the movie atom in front, everything else moves back by its length. That length can be
    // taken before the shift, because the offsets are changed in place.
    ShiftChunkOffsets(first, long(Serialize(first).size()));
    for (CAtomNode& a : atoms)
      if (a.type != 'moov') first.push_back(a);
    const Bytes moovFirst = Serialize(first);
    // The rebuilt movie must open whole; otherwise the errors of its cut copies would prove
    // nothing.
    ASSERT_EQ(OpenCopy(moovFirst), noErr);

    for (const Bytes* whole : {&file, &moovFirst}) {
      size_t moovAt = 0;
      ASSERT_TRUE(FindAtom(whole->data(), whole->size(), 0, 'moov', &moovAt));
      // Reads the 32-bit size field, so the movie atom must carry its real size there and not 0 or
      // 1.
      const size_t moovEnd = moovAt + Get32(&(*whole)[moovAt]);
      long tried = 0;
      for (size_t length = 0; length < whole->size(); length++) {
        // Every length around the movie atom and the first atoms, a sample of the rest.
        const bool dense = length < 64 || (length + 16 >= moovAt && length <= moovEnd);
        // Outside the dense stretches only multiples of 97 are tried, such as 97 and 194, to keep
        // the number of openings down.
        if (!dense && length % 97 != 0) continue;
        // In the file with the movie atom last, a cut loses part of that atom or all of it. With
        // the atom first, a cut behind it leaves the tables whole but their chunks outside the
        // data.
        const OSErr err = OpenCopy(Bytes(whole->begin(), whole->begin() + long(length)));
        ASSERT_TRUE(IsMovieToolboxError(err)) << "cut at " << length << " answers " << err;
        tried++;
      }
      // Makes sure that the range around the movie atom was really walked; a wrong moovAt or
      // moovEnd would otherwise let the test pass on a few lengths.
      EXPECT_GT(tried, 700);
    }
  }
}

// A change of the bytes of the first atom of a type (at an offset from the atom's start): what
// opening answers, and what reading the samples answers when it opens.
struct CMutation {
  const char* what;
  UInt32 atom;
  // Counts from the size field, so 0 is the size, 4 the type and 8 the version. In a table atom
  // the entry count is at 12 and the first entry at 16, except in 'stsz', which has the common
  // size at 12, the count at 16 and the first size at 20.
  size_t offset;
  int width;  // 1, 2, 4 or 8 bytes
  // Signed so that a relative change can be -1. Only the low bytes that fit the width are written,
  // so 0xFFFFFFFF over 4 bytes sets them all to 0xFF.
  SInt64 value;
  bool relative;  // value is added to what is there
  OSErr open;
  // Stays noErr in rows where opening fails, as OpenCopy() then reads no samples.
  OSErr read;
};

// Offsets are sums over the atom's layout: the time scale of 'mvhd' is at 8 + 4 + 4 + 4 = 20, and
// the data reference index of the first description at 16 + 4 + 4 + 6 = 30. Byte 27 of 'dref' is
// the last flags byte of its first entry; clearing it removes the mark for data in the same file,
// so the movie opens and only the reading fails.
const CMutation kMutations[] = {
    {"movie atom shorter than its header", 'moov', 0, 4, 7, false, badPublicMovieAtom, noErr},
    {"movie atom one byte past the end", 'moov', 0, 4, 1, true, badPublicMovieAtom, noErr},
    {"movie atom of 4 GB", 'moov', 0, 4, 0xFFFFFFFF, false, badPublicMovieAtom, noErr},
    {"movie atom with a 64-bit size from its contents", 'moov', 0, 4, 1, false, badPublicMovieAtom, noErr},
    {"no movie atom", 'moov', 4, 4, 'free', false, noMovieFound, noErr},
    {"media data to the end of the file", 'mdat', 0, 4, 0, false, noMovieFound, noErr},
    {"media data of 4 GB", 'mdat', 0, 4, 0xFFFFFFFF, false, noMovieFound, noErr},
    {"media data shorter than its header", 'mdat', 0, 4, 7, false, noMovieFound, noErr},
    {"file type atom of 4 GB", 'ftyp', 0, 4, 0xFFFFFFF0, false, noMovieFound, noErr},
    {"a 64-bit size read from the next atom", 'wide', 0, 4, 1, false, noMovieFound, noErr},
    {"movie header of version 2", 'mvhd', 8, 1, 2, false, badPublicMovieAtom, noErr},
    {"movie time scale 0", 'mvhd', 20, 4, 0, false, badPublicMovieAtom, noErr},
    {"movie header with no body", 'mvhd', 0, 4, 8, false, badPublicMovieAtom, noErr},
    {"no movie header", 'mvhd', 4, 4, 'free', false, badPublicMovieAtom, noErr},
    {"a compressed movie atom without its compressor", 'mvhd', 4, 4, 'cmov', false, badPublicMovieAtom, noErr},
    {"track one byte past the movie atom", 'trak', 0, 4, 1, true, badPublicMovieAtom, noErr},
    {"track shorter than its header", 'trak', 0, 4, 7, false, badPublicMovieAtom, noErr},
    {"track id 0", 'tkhd', 20, 4, 0, false, badPublicMovieAtom, noErr},
    {"track header of version 2", 'tkhd', 8, 1, 2, false, badPublicMovieAtom, noErr},
    {"track header cut short", 'tkhd', 0, 4, 20, false, badPublicMovieAtom, noErr},
    {"track duration past 32 bits", 'tkhd', 28, 4, 0x80000000, false, invalidDuration, noErr},
    {"no track header", 'tkhd', 4, 4, 'free', false, badPublicMovieAtom, noErr},
    {"edit count 2^31 - 1", 'elst', 12, 4, 0x7FFFFFFF, false, badEditList, noErr},
    {"edit count one too many", 'elst', 12, 4, 1, true, badEditList, noErr},
    {"no edits", 'elst', 12, 4, 0, false, noErr, noErr},
    {"edit of media time -2", 'elst', 20, 4, 0xFFFFFFFE, false, badEditList, noErr},
    {"edit duration past 32 bits", 'elst', 16, 4, 0x80000000, false, invalidDuration, noErr},
    {"edit list of version 2", 'elst', 8, 1, 2, false, badEditList, noErr},
    {"media time scale 0", 'mdhd', 20, 4, 0, false, badPublicMovieAtom, noErr},
    {"media header of version 2", 'mdhd', 8, 1, 2, false, badPublicMovieAtom, noErr},
    {"no media header", 'mdhd', 4, 4, 'free', false, badPublicMovieAtom, noErr},
    {"handler name of 255 characters in 12", 'hdlr', 32, 1, 0xFF, false, noErr, noErr},
    {"handler atom cut short", 'hdlr', 0, 4, 12, false, badPublicMovieAtom, noErr},
    {"data reference count 2^32 - 1", 'dref', 12, 4, 0xFFFFFFFF, false, badPublicMovieAtom, noErr},
    {"data reference count one too many", 'dref', 12, 4, 2, false, badPublicMovieAtom, noErr},
    {"data reference entry past its atom", 'dref', 16, 4, 0xFFFF, false, badPublicMovieAtom, noErr},
    {"data in another file that cannot be found", 'dref', 27, 1, 0, false, noErr, couldNotResolveDataRef},
    {"description count 2^32 - 1", 'stsd', 12, 4, 0xFFFFFFFF, false, invalidSampleDescription, noErr},
    {"no descriptions", 'stsd', 12, 4, 0, false, invalidSampleDescIndex, noErr},
    {"description past its atom", 'stsd', 16, 4, 0xFFFFFF, false, invalidSampleDescription, noErr},
    {"description shorter than its head", 'stsd', 16, 4, 8, false, invalidSampleDescription, noErr},
    {"description naming data reference 2", 'stsd', 30, 2, 2, false, badDataRefIndex, noErr},
    {"description naming data reference 0", 'stsd', 30, 2, 0, false, badDataRefIndex, noErr},
    {"time-to-sample count 2^31 - 1", 'stts', 12, 4, 0x7FFFFFFF, false, invalidSampleTable, noErr},
    {"one sample more in time than in sizes", 'stts', 16, 4, 1, true, invalidSampleTable, noErr},
    {"one sample fewer in time than in sizes", 'stts', 16, 4, -1, true, invalidSampleTable, noErr},
    {"sample duration past 32 bits", 'stts', 20, 4, 0x80000000, false, invalidDuration, noErr},
    {"media duration past 32 bits", 'stts', 20, 4, 0x7FFFFFFF, false, invalidDuration, noErr},
    {"no time-to-sample table", 'stts', 4, 4, 'free', false, invalidSampleTable, noErr},
    {"sample-to-chunk count 2^32 - 1", 'stsc', 12, 4, 0xFFFFFFFF, false, invalidSampleTable, noErr},
    {"first chunk 0", 'stsc', 16, 4, 0, false, invalidSampleTable, noErr},
    {"first chunk 2", 'stsc', 16, 4, 2, false, invalidSampleTable, noErr},
    {"2^32 - 1 samples per chunk", 'stsc', 20, 4, 0xFFFFFFFF, false, invalidSampleTable, noErr},
    {"one sample fewer per chunk", 'stsc', 20, 4, -1, true, invalidSampleTable, noErr},
    {"chunk description 0", 'stsc', 24, 4, 0, false, invalidSampleDescIndex, noErr},
    {"chunk description 99", 'stsc', 24, 4, 99, false, invalidSampleDescIndex, noErr},
    {"sample size 2^31 - 1 for all", 'stsz', 12, 4, 0x7FFFFFFF, false, invalidSampleTable, noErr},
    {"sample count 2^32 - 1", 'stsz', 16, 4, 0xFFFFFFFF, false, invalidSampleTable, noErr},
    {"no samples while times and chunks hold some", 'stsz', 16, 4, 0, false, invalidSampleTable, noErr},
    {"a sample of 2^32 - 16 bytes", 'stsz', 20, 4, 0xFFFFFFF0, false, invalidSampleTable, noErr},
    {"a sample past the end of the data", 'stsz', 20, 4, 0x100000, false, invalidSampleTable, noErr},
    {"no sample sizes", 'stsz', 4, 4, 'free', false, invalidSampleTable, noErr},
    {"chunk count 2^30 - 1", 'stco', 12, 4, 0x3FFFFFFF, false, invalidSampleTable, noErr},
    {"chunk count one too many", 'stco', 12, 4, 1, true, invalidSampleTable, noErr},
    {"no chunks", 'stco', 12, 4, 0, false, invalidSampleTable, noErr},
    {"chunk at 4 GB", 'stco', 16, 4, 0xFFFFFFF0, false, invalidSampleTable, noErr},
    {"chunk moved past the data", 'stco', 16, 4, 100000, true, invalidSampleTable, noErr},
    {"chunk at 2^63 - 1", 'co64', 16, 8, 0x7FFFFFFFFFFFFFFF, false, invalidSampleTable, noErr},
    {"64-bit chunk count 2^29 - 1", 'co64', 12, 4, 0x1FFFFFFF, false, invalidSampleTable, noErr},
    {"user data item past its list", 'udta', 8, 4, 0xFFFF, false, badPublicMovieAtom, noErr},
    {"user data item shorter than its header", 'udta', 8, 4, 7, false, badPublicMovieAtom, noErr},
    {"user data item to the end of its list", 'udta', 8, 4, 0, false, noErr, noErr},
    {"text item longer than its bytes", 0xA9737772 /* (c)swr */, 8, 2, 0xFFFF, false, noErr, noErr},
};

// Big-endian, highest byte first: with a width of 2, 0x0102 is stored as 01 02. Bits above the
// width are dropped, which is how a negative value or a wrapped sum ends up right.
void Write(Bytes* bytes, size_t at, int width, UInt64 value) {
  for (int i = 0; i < width; i++) (*bytes)[at + size_t(i)] = UInt8(value >> (8 * (width - 1 - i)));
}

UInt64 Read(const Bytes& bytes, size_t at, int width) {
  UInt64 v = 0;
  for (int i = 0; i < width; i++) v = (v << 8) | bytes[at + size_t(i)];
  return v;
}

TEST_F(MovieDamage, WrongSizesAndCountsAnswerTheirError) {
  for (const CMutation& m : kMutations) {
    SCOPED_TRACE(m.what);
    long applied = 0;
    for (const std::string& name : FixtureNames()) {
      SCOPED_TRACE(name);
      Bytes bytes = FixtureBytes(name);
      size_t at = 0;
      // Not every fixture needs to have the atom; the count of applied changes catches a row that
      // fits none.
      if (!FindAtom(bytes.data(), bytes.size(), 0, m.atom, &at)) continue;
      // Skips a field that lies outside this fixture's atom, as writing there would damage its
      // neighbour. An 'stsz' of 20 bytes with one size for all has no entry at 20, since 24 > 20.
      // 'mdat' is exempt because a 64-bit size leaves just 1 in its 32-bit field, and every change
      // to it is at offset 0.
      if (at + m.offset + size_t(m.width) > at + Get32(&bytes[at]) && m.atom != 'mdat') continue;
      const UInt64 old = Read(bytes, at + m.offset, m.width);
      // The sum wraps in 64 bits: 10 plus -1 as an unsigned number is 9.
      Write(&bytes, at + m.offset, m.width, m.relative ? old + UInt64(m.value) : UInt64(m.value));
      OSErr read = noErr;
      EXPECT_EQ(OpenCopy(bytes, &read), m.open);
      EXPECT_EQ(read, m.read);
      applied++;
    }
    EXPECT_GT(applied, 0) << "no fixture has the atom";
  }
}

// Chunks of empty samples (every sample size 0) must lie inside the data like any other: one past
// the end of the data is refused, one at its very end opens and reads.
TEST_F(MovieDamage, EmptyChunkPastTheDataIsRefused) {
  Bytes bytes = FixtureBytes("video.mov");
  size_t stsz = 0, stco = 0;
  ASSERT_TRUE(FindAtom(bytes.data(), bytes.size(), 0, 'stsz', &stsz));
  ASSERT_TRUE(FindAtom(bytes.data(), bytes.size(), 0, 'stco', &stco));
  // The field at 12 is a size shared by all samples. It must be 0 here, because only then do the
  // single sizes follow at 20, where the loop sets them to 0.
  ASSERT_EQ(Get32(&bytes[stsz + 12]), 0u) << "a table of sizes";
  for (UInt32 i = 0; i < Get32(&bytes[stsz + 16]); i++) Put32(&bytes[stsz + 20 + 4 * i], 0);
  ASSERT_GT(Get32(&bytes[stco + 12]), 0u);
  // An empty chunk ends where it starts, so comparing its end with the data is the same as
  // comparing its offset. An offset equal to the length is still inside as an empty range, one
  // more is not.
  struct Row {
    const char* what;
    UInt32 offset;
    OSErr open;
  } rows[] = {
      {"one byte past the data", UInt32(bytes.size() + 1), invalidSampleTable},
      {"far past the data", 0x73747A00, invalidSampleTable},
      {"at the end of the data", UInt32(bytes.size()), noErr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Bytes copy = bytes;
    // Moves only the first chunk, in a fresh copy, so that no row inherits the offset of the one
    // before.
    Put32(&copy[stco + 16], row.offset);
    // Starts at a value other than noErr, so the check below also shows that OpenCopy() has set
    // it.
    OSErr read = -1;
    EXPECT_EQ(OpenCopy(copy, &read), row.open);
    EXPECT_EQ(read, noErr);
  }
}

TEST_F(MovieDamage, FlippedBytesNeverReadOutside) {
  // A fixed sequence of damaged movie atoms: whatever opens is read through.
  UInt32 seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so they are dropped before the
    // callers take small remainders.
    return seed >> 8;
  };
  long opened = 0, refused = 0;
  for (const std::string& name : FixtureNames()) {
    const Bytes file = FixtureBytes(name);
    size_t moovAt = 0;
    ASSERT_TRUE(FindAtom(file.data(), file.size(), 0, 'moov', &moovAt));
    // Runs to the end of the file, which is the movie atom alone as long as that atom comes last.
    const size_t moovSize = file.size() - moovAt;
    for (int round = 0; round < 300; round++) {
      Bytes bytes = file;
      // One to four changes in a copy. Two may hit the same byte, and setting 0x00 or 0xFF may
      // leave a byte as it was, so a copy can stay intact.
      const int flips = 1 + int(next() % 4);
      for (int f = 0; f < flips; f++) {
        const size_t at = moovAt + next() % moovSize;
        const UInt32 kind = next() % 3;
        // Flips one bit, or sets the byte to 0xFF or 0x00. The extra number is drawn only for a
        // bit flip, so the choice of kind also shifts the sequence that follows.
        bytes[at] = kind == 0 ? UInt8(bytes[at] ^ (1u << (next() % 8))) : kind == 1 ? 0xFF : 0x00;
      }
      OSErr read = noErr;
      // The error of the reading is not compared with anything, since a movie that opens may still
      // have samples that cannot be read; what counts is that the reading comes to an end.
      const OSErr err = OpenCopy(bytes, &read);
      (err == noErr ? opened : refused)++;
      if (err != noErr) {
        // An error from another range would mean that a failure got out without being turned into
        // one of the movie errors.
        EXPECT_TRUE(IsMovieToolboxError(err)) << name << " round " << round << ": " << err;
      }
    }
  }
  // Both outcomes must occur: if all copies were refused, the sample reading would never have run
  // on damaged tables, and if none were, the damage would have missed what the reader checks.
  EXPECT_GT(opened, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
