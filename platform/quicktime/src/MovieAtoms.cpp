// The layouts of MovieAtoms.h: each atom read and written field by field, in one place.
#include "MovieAtoms.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "MovieModel.h"

namespace tlqt {

// ---- atom heads ----
EAtomHead ReadAtomHead(const UInt8* bytes, size_t have, UInt64 left, CAtomHead* head) {
  // have is the count of bytes that can be read at bytes, left the count up to the end of what
  // holds the atom. Fewer than 8 bytes mean the end, not damage, so a short tail is passed over.
  if (left < 8 || have < 8) return EAtomHead::kEnd;
  const UInt32 size32 = Get32(bytes);
  head->type = Get32(bytes + 4);
  head->size = size32;
  head->headSize = 8;
  if (size32 == 0) {
    head->size = left;  // to the end of what holds it
  } else if (size32 == 1) {
    // A 32-bit size of 1 says that the real size follows the type as 64 bits, which makes the head
    // 16 bytes long.
    if (left < 16 || have < 16) return EAtomHead::kDamaged;
    head->size = Get64(bytes + 8);
    head->headSize = 16;
  }
  // The size counts the head too. A smaller one, such as 5, would make the body size wrap below
  // zero; a larger one than left would run past the holder. Callers subtract and step on without
  // checking again.
  if (head->size < head->headSize || head->size > left) return EAtomHead::kDamaged;
  return EAtomHead::kAtom;
}

// Gives the next atom and moves past it. When it returns false, damaged tells a broken head from a
// plain end.
bool CChildAtoms::Next(CAtom* atom, bool* damaged) {
  *damaged = false;
  CAtomHead head;
  switch (ReadAtomHead(fBytes, fLeft, fLeft, &head)) {
    case EAtomHead::kEnd:
      return false;
    case EAtomHead::kDamaged:
      *damaged = true;
      // Nothing after a bad size can be located, so the walk ends here; a further call reports a
      // plain end.
      fLeft = 0;
      return false;
    case EAtomHead::kAtom:
      break;
  }
  atom->type = head.type;
  // For an atom of 24 bytes with an 8-byte head, the body starts at 8 and has 16 bytes, and the
  // walk moves on by 24. The body points into the caller's bytes, which must outlive the atom.
  atom->body = fBytes + head.headSize;
  atom->size = size_t(head.size) - head.headSize;
  fBytes += size_t(head.size);
  fLeft -= size_t(head.size);
  return true;
}

// Appends to children without clearing it. On damage it returns false, but the atoms before the
// damage stay in the list.
bool ReadChildren(const UInt8* bytes, size_t size, std::vector<CAtom>* children) {
  CChildAtoms it(bytes, size);
  CAtom atom;
  bool damaged = false;
  while (it.Next(&atom, &damaged)) children->push_back(atom);
  return !damaged;
}

bool ReadChildren(const CAtom& atom, std::vector<CAtom>* children) {
  return ReadChildren(atom.body, atom.size, children);
}

// The first atom of the type wins and later ones are ignored. The pointer goes into the vector, so
// it holds only while the vector is unchanged.
const CAtom* FindAtom(const std::vector<CAtom>& atoms, OSType type) {
  for (const CAtom& a : atoms)
    if (a.type == type) return &a;
  return nullptr;
}

// ---- writing atoms ----
void CAtomWriter::Begin(OSType type) {
  // Keeps an offset and not a pointer, because fOut may move as it grows. The size is written as 0
  // until End knows it.
  fOpen.push_back(fOut.size());
  U32(0);
  U32(type);
}

void CAtomWriter::BeginFull(OSType type, UInt8 version, UInt32 flags) {
  Begin(type);
  // Version 1 with flags 3 becomes 0x01000003; the mask keeps stray high bits of the flags out of
  // the version byte.
  U32((UInt32(version) << 24) | (flags & 0xFFFFFF));
}

void CAtomWriter::End() {
  // Closes the atom opened last, so atoms nest like brackets and every End needs its Begin. An
  // atom begun at offset 100 and ended at 132 gets the size 32, its head and children included.
  const size_t start = fOpen.back();
  fOpen.pop_back();
  Put32(fOut.data() + start, UInt32(fOut.size() - start));
}

// High byte first, as atoms are stored; U32 and U64 build on this order.
void CAtomWriter::U16(UInt16 v) {
  U8(UInt8(v >> 8));
  U8(UInt8(v));
}

void CAtomWriter::U32(UInt32 v) {
  U16(UInt16(v >> 16));
  U16(UInt16(v));
}

void CAtomWriter::U64(UInt64 v) {
  U32(UInt32(v >> 32));
  U32(UInt32(v));
}

void CAtomWriter::Matrix(const MatrixRecord& m) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) U32(UInt32(m.matrix[i][j]));
}

void CAtomWriter::Leaf(OSType type, const UInt8* body, size_t size) {
  Begin(type);
  Bytes(body, size);
  End();
}

// Writes only a head, for a body that is stored separately, and returns the head's length. out
// needs room for 16 bytes.
size_t PutAtomHead(UInt8* out, OSType type, UInt64 bodySize) {
  // The 32-bit size must hold the body and the head. A body of 0xFFFFFFF7 bytes just fits, as
  // 0xFFFFFFFF; one byte more takes the 16-byte form, with the size 0x100000008.
  if (bodySize + 8 > 0xFFFFFFFFull) {
    Put32(out, 1);
    Put32(out + 4, type);
    Put64(out + 8, bodySize + 16);
    return 16;
  }
  Put32(out, UInt32(bodySize + 8));
  Put32(out + 4, type);
  return 8;
}

namespace {

// Row by row, the order in which CAtomWriter::Matrix writes. The header readers ignore the result,
// since they test r.Ok() at their end.
bool ReadMatrix(CByteReader& r, MatrixRecord* m) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m->matrix[i][j] = r.S32();
  return r.Ok();
}

// A time of a version-1 (64-bit) or version-0 (32-bit) header.
UInt64 Time(CByteReader& r, UInt8 version) { return version == 1 ? r.U64() : r.U32(); }
// Version 0 keeps the low 32 bits, so whoever fills the atom must choose version 1 for a larger
// time.
void PutTime(CAtomWriter& w, UInt8 version, UInt64 v) {
  if (version == 1)
    w.U64(v);
  else
    w.U32(UInt32(v));
}

// The entry count of a table, with the check that count entries of entrySize bytes fit in
// what is left of the atom.
bool TableCount(CByteReader& r, size_t entrySize, UInt32* count) {
  *count = r.U32();
  // Dividing cannot overflow, whatever count is. With 100 bytes left and entries of 12, up to 8
  // are accepted. Callers size their vectors from count after this test, so the atom's own length
  // bounds the memory taken.
  return r.Ok() && *count <= r.Left() / entrySize;
}

}  // namespace

// ---- 'mvhd' ----
bool CMovieHeaderAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fVersion = r.fVersion;
  fFlags = r.fFlags;
  // The version sets the width of the times and so the place of each later field; an unknown one
  // is refused before anything is read by a wrong layout.
  if (fVersion > 1) return false;
  fCreation = Time(r, fVersion);
  fModification = Time(r, fVersion);
  fTimeScale = r.U32();
  fDuration = Time(r, fVersion);
  fPreferredRate = r.S32();
  fPreferredVolume = r.S16();
  // These ten bytes are not kept; Write puts zeros in their place.
  r.Skip(10);
  ReadMatrix(r, &fMatrix);
  fPreviewTime = r.S32();
  fPreviewDuration = r.S32();
  fPosterTime = r.S32();
  fSelectionTime = r.S32();
  fSelectionDuration = r.S32();
  fCurrentTime = r.S32();
  fNextTrackID = r.U32();
  // The one test for the whole layout: 100 bytes of body in version 0 and 112 in version 1, as
  // three times grow by 4 bytes each. After false the fields may be partly filled and must not be
  // used.
  return r.Ok();
}

void CMovieHeaderAtom::Write(CAtomWriter& w) const {
  w.BeginFull('mvhd', fVersion, fFlags);
  PutTime(w, fVersion, fCreation);
  PutTime(w, fVersion, fModification);
  w.U32(fTimeScale);
  PutTime(w, fVersion, fDuration);
  w.U32(UInt32(fPreferredRate));
  w.U16(UInt16(fPreferredVolume));
  w.Zeros(10);
  w.Matrix(fMatrix);
  // The order of this list is the file's order and must match Read.
  for (SInt32 v : {fPreviewTime, fPreviewDuration, fPosterTime, fSelectionTime, fSelectionDuration, fCurrentTime})
    w.U32(UInt32(v));
  w.U32(fNextTrackID);
  w.End();
}

// ---- 'tkhd' ----
bool CTrackHeaderAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fVersion = r.fVersion;
  fFlags = r.fFlags;
  if (fVersion > 1) return false;
  fCreation = Time(r, fVersion);
  fModification = Time(r, fVersion);
  fTrackID = r.U32();
  // The skipped gaps of 4, 8 and 2 bytes keep the later fields in place. Their contents are
  // dropped, and Write fills them with zeros.
  r.Skip(4);
  fDuration = Time(r, fVersion);
  r.Skip(8);
  fLayer = r.S16();
  fAlternateGroup = r.S16();
  fVolume = r.S16();
  r.Skip(2);
  ReadMatrix(r, &fMatrix);
  fWidth = r.S32();
  fHeight = r.S32();
  // The body takes 84 bytes in version 0 and 96 in version 1.
  return r.Ok();
}

void CTrackHeaderAtom::Write(CAtomWriter& w) const {
  w.BeginFull('tkhd', fVersion, fFlags);
  PutTime(w, fVersion, fCreation);
  PutTime(w, fVersion, fModification);
  w.U32(fTrackID);
  w.U32(0);
  PutTime(w, fVersion, fDuration);
  w.Zeros(8);
  w.U16(UInt16(fLayer));
  w.U16(UInt16(fAlternateGroup));
  w.U16(UInt16(fVolume));
  w.U16(0);
  w.Matrix(fMatrix);
  w.U32(UInt32(fWidth));
  w.U32(UInt32(fHeight));
  w.End();
}

// ---- 'elst' ----
bool CEditListAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fVersion = r.fVersion;
  fFlags = r.fFlags;
  const UInt32 count = r.U32();
  if (!r.Ok() || fVersion > 1) return false;
  // An entry is 8 + 8 + 4 bytes in version 1 and 4 + 4 + 4 in version 0. The test must come before
  // resize, so that a false count cannot ask for a huge table.
  if (count > r.Left() / (fVersion == 1 ? 20 : 12)) return false;
  fEntries.resize(count);
  for (CEntry& e : fEntries) {
    if (fVersion == 1) {
      e.fDuration = r.U64();
      e.fMediaTime = SInt64(r.U64());
    } else {
      e.fDuration = r.U32();
      // Read as signed so that a media time of -1 stays -1 when widened to 64 bits.
      e.fMediaTime = r.S32();
    }
    e.fRate = r.S32();
  }
  return r.Ok();
}

void CEditListAtom::Write(CAtomWriter& w) const {
  w.BeginFull('elst', fVersion, fFlags);
  w.U32(UInt32(fEntries.size()));
  for (const CEntry& e : fEntries) {
    PutTime(w, fVersion, e.fDuration);
    // A time of -1 survives both widths: the low half of the 64-bit value is 0xFFFFFFFF, which
    // Read takes back as -1.
    PutTime(w, fVersion, UInt64(e.fMediaTime));
    w.U32(UInt32(e.fRate));
  }
  w.End();
}

// ---- 'tref' ----
bool CTrackReferenceAtom::Read(const CAtom& atom) {
  std::vector<CAtom> kinds;
  if (!ReadChildren(atom, &kinds)) return false;
  for (const CAtom& kind : kinds) {
    std::vector<UInt32> ids;
    ids.reserve(kind.size / 4);
    // Takes whole ids only: a body of 10 bytes gives two, and the last 2 bytes are dropped.
    for (size_t i = 0; i + 4 <= kind.size; i += 4) ids.push_back(Get32(kind.body + i));
    // Kinds stay in file order, and a type that occurs twice gives two entries. They are added to
    // what fKinds already holds, so read into a fresh object.
    fKinds.emplace_back(kind.type, std::move(ids));
  }
  return true;
}

void CTrackReferenceAtom::Write(CAtomWriter& w) const {
  w.Begin('tref');
  for (const auto& kind : fKinds) {
    w.Begin(kind.first);
    for (UInt32 id : kind.second) w.U32(id);
    w.End();
  }
  w.End();
}

// ---- 'load' ----
bool CTrackLoadAtom::Read(const CAtom& atom) {
  // This atom has no version and flags word: its four values start at the first byte of the body.
  if (atom.size < 16) return false;
  fPreloadTime = SInt32(Get32(atom.body));
  fPreloadDuration = SInt32(Get32(atom.body + 4));
  fPreloadFlags = SInt32(Get32(atom.body + 8));
  fDefaultHints = SInt32(Get32(atom.body + 12));
  return true;
}

void CTrackLoadAtom::Write(CAtomWriter& w) const {
  w.Begin('load');
  w.U32(UInt32(fPreloadTime));
  w.U32(UInt32(fPreloadDuration));
  w.U32(UInt32(fPreloadFlags));
  w.U32(UInt32(fDefaultHints));
  w.End();
}

// ---- 'mdhd' ----
bool CMediaHeaderAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fVersion = r.fVersion;
  fFlags = r.fFlags;
  if (fVersion > 1) return false;
  fCreation = Time(r, fVersion);
  fModification = Time(r, fVersion);
  fTimeScale = r.U32();
  fDuration = Time(r, fVersion);
  fLanguage = r.S16();
  fQuality = r.S16();
  // Needs 24 bytes of body in version 0 and 36 in version 1.
  return r.Ok();
}

void CMediaHeaderAtom::Write(CAtomWriter& w) const {
  w.BeginFull('mdhd', fVersion, fFlags);
  PutTime(w, fVersion, fCreation);
  PutTime(w, fVersion, fModification);
  w.U32(fTimeScale);
  PutTime(w, fVersion, fDuration);
  w.U16(UInt16(fLanguage));
  w.U16(UInt16(fQuality));
  w.End();
}

// ---- 'hdlr' ----
bool CHandlerAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fFlags = r.fFlags;
  fComponentType = r.U32();
  fSubtype = r.U32();
  fManufacturer = r.U32();
  fComponentFlags = r.U32();
  fComponentFlagsMask = r.U32();
  // Must come before the name is touched, since the code below works on the raw bytes and not
  // through the reader.
  if (!r.Ok()) return false;
  const UInt8* name = r.Here();
  const size_t left = r.Left();
  // The name may be stored in either of two ways. It is taken as a Pascal string when the length
  // byte is not 0, fits in what is left and counts no zero byte: 03 61 62 63 gives "abc". In 61 62
  // 63 00 the first byte would mean 97 characters, so that is read as a C string, also "abc".
  if (left > 0 && size_t(name[0]) <= left - 1 && name[0] > 0 && std::memchr(name + 1, 0, name[0]) == nullptr) {
    fName.assign(reinterpret_cast<const char*>(name + 1), name[0]);  // a Pascal string
  } else {
    const void* nul = left ? std::memchr(name, 0, left) : nullptr;
    // Without a closing zero the name runs to the end of the atom; with no bytes left it is empty.
    const size_t n = nul ? size_t(static_cast<const UInt8*>(nul) - name) : left;
    fName.assign(reinterpret_cast<const char*>(name), n);  // a C string
  }
  // Write stores the length in one byte, so a longer name could not be written back.
  if (fName.size() > 255) fName.resize(255);
  return true;
}

void CHandlerAtom::Write(CAtomWriter& w) const {
  w.BeginFull('hdlr', 0, fFlags);
  w.U32(fComponentType);
  w.U32(fSubtype);
  w.U32(fManufacturer);
  w.U32(fComponentFlags);
  w.U32(fComponentFlagsMask);
  // Applied again because fName may have been set by other means than Read.
  const size_t n = std::min<size_t>(fName.size(), 255);
  w.U8(UInt8(n));
  w.Bytes(reinterpret_cast<const UInt8*>(fName.data()), n);
  w.End();
}

// ---- media information headers ----
namespace {

void ReadColor(CByteReader& r, RGBColor* c) {
  c->red = r.U16();
  c->green = r.U16();
  c->blue = r.U16();
}

void PutColor(CAtomWriter& w, const RGBColor& c) {
  w.U16(c.red);
  w.U16(c.green);
  w.U16(c.blue);
}

}  // namespace

bool CVideoMediaHeaderAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fFlags = r.fFlags;
  fGraphicsMode = r.S16();
  ReadColor(r, &fOpColor);
  return r.Ok();
}

void CVideoMediaHeaderAtom::Write(CAtomWriter& w) const {
  w.BeginFull('vmhd', 0, fFlags);
  w.U16(UInt16(fGraphicsMode));
  PutColor(w, fOpColor);
  w.End();
}

bool CBaseMediaInfoAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fFlags = r.fFlags;
  fGraphicsMode = r.S16();
  ReadColor(r, &fOpColor);
  // Follows the mode and colour, which are laid out as in 'vmhd'. The two bytes that Write adds
  // after the balance are not read or required here.
  fBalance = r.S16();
  return r.Ok();
}

void CBaseMediaInfoAtom::Write(CAtomWriter& w) const {
  w.BeginFull('gmin', 0, fFlags);
  w.U16(UInt16(fGraphicsMode));
  PutColor(w, fOpColor);
  w.U16(UInt16(fBalance));
  w.U16(0);
  w.End();
}

bool CSoundMediaHeaderAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fFlags = r.fFlags;
  fBalance = r.S16();
  return r.Ok();
}

void CSoundMediaHeaderAtom::Write(CAtomWriter& w) const {
  w.BeginFull('smhd', 0, fFlags);
  w.U16(UInt16(fBalance));
  w.U16(0);
  w.End();
}

// ---- 'dref' ----
bool CDataReferenceAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fFlags = r.fFlags;
  UInt32 count;
  // 12 is the smallest entry: an 8-byte head and a version and flags word.
  if (!TableCount(r, 12, &count)) return false;
  std::vector<CAtom> entries;
  // Fewer entries than the count is damage; atoms beyond the count are ignored.
  if (!ReadChildren(r.Here(), r.Left(), &entries) || entries.size() < count) return false;
  fEntries.reserve(count);
  for (UInt32 i = 0; i < count; i++) {
    const CAtom& e = entries[i];
    if (e.size < 4) return false;
    // The data starts after the entry's version and flags and is copied, so it does not depend on
    // the file's bytes. The version is dropped, and Write stores 0.
    fEntries.push_back(CEntry{e.type, Get32(e.body) & 0xFFFFFF, CBytes(e.body + 4, e.body + e.size)});
  }
  return true;
}

void CDataReferenceAtom::Write(CAtomWriter& w) const {
  w.BeginFull('dref', 0, fFlags);
  w.U32(UInt32(fEntries.size()));
  for (const CEntry& e : fEntries) {
    w.BeginFull(e.fType, 0, e.fFlags);
    w.Bytes(e.fData.data(), e.fData.size());
    w.End();
  }
  w.End();
}

// ---- sample descriptions ----
bool CSampleDescriptionHead::Read(const UInt8* bytes, size_t size) {
  // Must come first, as the reads below reach up to byte 16.
  if (size < kSize) return false;
  fSize = Get32(bytes);
  fFormat = Get32(bytes + 4);
  fDataRefIndex = Get16(bytes + 14);
  // The lower bound makes a reader that steps by fSize move forward each time; the upper keeps the
  // entry inside the bytes given.
  return fSize >= kSize && fSize <= size;
}

bool CSampleDescriptionAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fFlags = r.fFlags;
  UInt32 count;
  // Entries vary in length, so this only tests the count against the smallest possible entry;
  // head.Read then checks each one against what is really left.
  if (!TableCount(r, CSampleDescriptionHead::kSize, &count)) return false;
  fEntries.reserve(count);
  for (UInt32 i = 0; i < count; i++) {
    CSampleDescriptionHead head;
    if (!head.Read(r.Here(), r.Left())) return false;
    // Keeps the whole entry as raw bytes, not just the head, so that the fields particular to a
    // format come back unchanged from Write.
    fEntries.emplace_back(r.Here(), r.Here() + head.fSize);
    r.Skip(head.fSize);
  }
  return true;
}

void CSampleDescriptionAtom::Write(CAtomWriter& w) const {
  w.BeginFull('stsd', 0, fFlags);
  w.U32(UInt32(fEntries.size()));
  for (const CBytes& e : fEntries) w.Bytes(e.data(), e.size());
  w.End();
}

// ---- sample tables ----
namespace {

// A table of entries of a fixed size after the version, flags and count.
template <typename T, typename ReadEntry>
bool ReadTable(const CAtom& atom, size_t entrySize, UInt32* flags, std::vector<T>* entries, ReadEntry readEntry) {
  // readEntry must take exactly entrySize bytes for each entry, since the count was checked
  // against that size.
  CFullAtomReader r(atom);
  *flags = r.fFlags;
  UInt32 count;
  if (!TableCount(r, entrySize, &count)) return false;
  entries->resize(count);
  for (T& e : *entries) readEntry(r, e);
  return r.Ok();
}

// The counterpart of ReadTable. writeEntry is given the entry alone and must write to the same w,
// which its callers capture by reference.
template <typename T, typename WriteEntry>
void WriteTable(CAtomWriter& w, OSType type, UInt32 flags, const std::vector<T>& entries, WriteEntry writeEntry) {
  w.BeginFull(type, 0, flags);
  w.U32(UInt32(entries.size()));
  for (const T& e : entries) writeEntry(e);
  w.End();
}

}  // namespace

bool CTimeToSampleAtom::Read(const CAtom& atom) {
  return ReadTable(atom, 8, &fFlags, &fEntries, [](CByteReader& r, CEntry& e) {
    e.fCount = r.U32();
    e.fDuration = r.U32();
  });
}

void CTimeToSampleAtom::Write(CAtomWriter& w) const {
  WriteTable(w, 'stts', fFlags, fEntries, [&](const CEntry& e) {
    w.U32(e.fCount);
    w.U32(e.fDuration);
  });
}

bool CSyncSampleAtom::Read(const CAtom& atom) {
  return ReadTable(atom, 4, &fFlags, &fSamples, [](CByteReader& r, UInt32& s) { s = r.U32(); });
}

void CSyncSampleAtom::Write(CAtomWriter& w) const {
  WriteTable(w, 'stss', fFlags, fSamples, [&](UInt32 s) { w.U32(s); });
}

bool CSampleToChunkAtom::Read(const CAtom& atom) {
  return ReadTable(atom, 12, &fFlags, &fEntries, [](CByteReader& r, CEntry& e) {
    e.fFirstChunk = r.U32();
    e.fSamplesPerChunk = r.U32();
    e.fDescription = r.U32();
  });
}

void CSampleToChunkAtom::Write(CAtomWriter& w) const {
  WriteTable(w, 'stsc', fFlags, fEntries, [&](const CEntry& e) {
    w.U32(e.fFirstChunk);
    w.U32(e.fSamplesPerChunk);
    w.U32(e.fDescription);
  });
}

bool CSampleSizeAtom::Read(const CAtom& atom) {
  CFullAtomReader r(atom);
  fFlags = r.fFlags;
  // The constant size stands before the count, so ReadTable does not fit this atom.
  fConstantSize = r.U32();
  fCount = r.U32();
  if (!r.Ok()) return false;
  // One size serves all samples and no table follows. fSizes stays as it was, and fCount is then
  // not limited by the length of the atom.
  if (fConstantSize != 0) return true;
  if (fCount > r.Left() / 4) return false;
  fSizes.resize(fCount);
  for (UInt32& s : fSizes) s = r.U32();
  return r.Ok();
}

void CSampleSizeAtom::Write(CAtomWriter& w) const {
  w.BeginFull('stsz', 0, fFlags);
  w.U32(fConstantSize);
  // The count comes from fCount and not from fSizes, so the two must agree when there is a table.
  w.U32(fCount);
  if (fConstantSize == 0)
    for (UInt32 s : fSizes) w.U32(s);
  w.End();
}

bool CChunkOffsetAtom::Read(const CAtom& atom) {
  // The atom's type alone decides the width, and fWide keeps it so that Write produces the same
  // type again.
  fWide = atom.type == 'co64';
  const bool wide = fWide;
  return ReadTable(atom, wide ? 8 : 4, &fFlags, &fOffsets,
                   [wide](CByteReader& r, UInt64& offset) { offset = wide ? r.U64() : r.U32(); });
}

void CChunkOffsetAtom::Write(CAtomWriter& w) const {
  WriteTable(w, fWide ? 'co64' : 'stco', fFlags, fOffsets, [&](UInt64 offset) {
    // The narrow form keeps the low 32 bits, so fWide must be set before an offset above
    // 0xFFFFFFFF is written.
    if (fWide)
      w.U64(offset);
    else
      w.U32(UInt32(offset));
  });
}

// ---- 'cmov' ----
bool CCompressedMovieAtom::Read(const CAtom& atom) {
  std::vector<CAtom> children;
  if (!ReadChildren(atom, &children)) return false;
  const CAtom* dcom = FindAtom(children, 'dcom');
  const CAtom* cmvd = FindAtom(children, 'cmvd');
  // Both children are required, in either order, each with at least its leading 32-bit field.
  if (!dcom || !cmvd || dcom->size < 4 || cmvd->size < 4) return false;
  fCompressor = Get32(dcom->body);
  fMovieSize = Get32(cmvd->body);
  // Points into the atom's bytes without copying them, so those bytes must stay alive until
  // DecompressMovieAtom is done.
  fData = cmvd->body + 4;
  fDataSize = cmvd->size - 4;
  return true;
}

OSErr CompressMovieAtom(const CBytes& moov, CBytes* out) {
  return Guarded([&]() -> OSErr {
    // The largest size zlib may need for this input, so compress2 does not run out of room. size
    // goes in as the room there is and comes back as the bytes made.
    uLongf size = compressBound(uLong(moov.size()));
    CBytes data(size);
    if (compress2(data.data(), &size, moov.data(), uLong(moov.size()), Z_BEST_COMPRESSION) != Z_OK) return memFullErr;
    CAtomWriter w;
    // The result is a 'moov' holding a 'cmov', which holds 'dcom' and 'cmvd'. The outer type is
    // the usual one, so a reader finds it where it looks for any movie.
    w.Begin('moov');
    w.Begin('cmov');
    w.Begin('dcom');
    w.U32(kZlibCompressor);
    w.End();
    w.Begin('cmvd');
    // The size before compression, which DecompressMovieAtom uses for its buffer and compares with
    // what comes out.
    w.U32(UInt32(moov.size()));
    w.Bytes(data.data(), size);
    w.End();
    w.End();
    w.End();
    *out = std::move(w.fOut);
    return noErr;
  });
}

OSErr DecompressMovieAtom(const CCompressedMovieAtom& cmov, size_t maxSize, CBytes* moov) {
  if (cmov.fCompressor != kZlibCompressor) return featureUnsupported;
  // Deflate makes at most about 1032 bytes of each byte, so a larger size is a lie; nothing is
  // reserved for it.
  if (cmov.fMovieSize < 8 || cmov.fMovieSize / 1032 > cmov.fDataSize) return badPublicMovieAtom;
  // Tested before the buffer is made, so the caller's limit also bounds the memory taken.
  if (cmov.fMovieSize > maxSize) return memFullErr;
  // The buffer is made before inflateInit, so a failure here leaves no zlib state to release.
  OSErr err = Guarded([&] {
    moov->resize(cmov.fMovieSize);
    return OSErr(noErr);
  });
  if (err != noErr) return err;
  // Zeroed fields make zlib use its own allocator, and inflateInit expects them to be set.
  z_stream z = {};
  if (inflateInit(&z) != Z_OK) return memFullErr;
  // zlib declares its input without const but does not write to it.
  z.next_in = const_cast<Bytef*>(cmov.fData);
  z.avail_in = uInt(cmov.fDataSize);
  z.next_out = moov->data();
  z.avail_out = uInt(moov->size());
  // All the input and all the room are there at once, so a single call with Z_FINISH is enough.
  const int result = inflate(&z, Z_FINISH);
  const uLong made = z.total_out;
  // Runs before the result is judged, so that none of the returns below leaves the state
  // allocated.
  inflateEnd(&z);
  if (result == Z_MEM_ERROR) return memFullErr;
  // The whole stream, making exactly the movie atom of the size given.
  if (result != Z_STREAM_END || made != cmov.fMovieSize) return badPublicMovieAtom;
  CAtomHead head;
  // The data may unpack well and still not be a movie: the buffer must be one 'moov' atom that
  // fills it exactly. On an error moov may already hold bytes, so callers must go by the result.
  if (ReadAtomHead(moov->data(), moov->size(), moov->size(), &head) != EAtomHead::kAtom || head.type != 'moov' ||
      head.size != moov->size())
    return badPublicMovieAtom;
  return noErr;
}

}  // namespace tlqt
