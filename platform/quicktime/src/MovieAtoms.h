// The atoms of a movie file, one layout each: the head every atom begins with (32-bit, 64-bit
// and to-the-end sizes), the version and flags of full atoms, and a struct per fixed-layout atom
// with the fields as the file holds them. The file reader, the writer and the atom dump of the
// tests all go through these, so that what is written is what is read.
//
// Reading checks the layout only: an atom too short for its fields, a version other than 0 or 1,
// a count of entries that do not fit in the atom. What the values mean (a time scale of 0, a
// chunk numbered out of order) is the reader's to judge. Nothing is reserved for a table before
// its count is known to fit.
#pragma once

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

#include "BigEndian.h"
#include "Movies.h"

namespace tlqt {

typedef std::vector<UInt8> CBytes;

// ---- atom heads ----
// An atom inside a span of bytes: its type and its body (the bytes after its head).
struct CAtom {
  OSType type = 0;
  const UInt8* body = nullptr;
  size_t size = 0;
};

enum class EAtomHead {
  kAtom,     // a whole atom head, the atom inside what holds it
  kEnd,      // fewer than 8 bytes left: the end of a list (a 32-bit zero, or padding)
  kDamaged,  // a size smaller than its head, or past the end of what holds the atom
};

struct CAtomHead {
  OSType type = 0;
  UInt64 size = 0;      // the whole atom, head included
  size_t headSize = 0;  // 8, or 16 for a 64-bit size
};

// Reads the head of an atom from its first bytes (have of them readable, at least 16 or all of
// left), where left bytes remain in what holds the atom. Size 0 runs to the end of that; size 1
// is followed by the 64-bit size.
EAtomHead ReadAtomHead(const UInt8* bytes, size_t have, UInt64 left, CAtomHead* head);

// The children of an atom (or the top level of bytes in memory), one after another.
class CChildAtoms {
 public:
  CChildAtoms(const UInt8* bytes, size_t size) : fBytes(bytes), fLeft(size) {}
  // The next child: true with it; false at the end, *damaged telling whether a child did not fit
  // (which ends the list too).
  bool Next(CAtom* atom, bool* damaged);

 private:
  const UInt8* fBytes;
  size_t fLeft;
};

// Collects the children of an atom; false when one is damaged.
bool ReadChildren(const UInt8* bytes, size_t size, std::vector<CAtom>* children);
bool ReadChildren(const CAtom& atom, std::vector<CAtom>* children);
// The first atom of a type, or null.
const CAtom* FindAtom(const std::vector<CAtom>& atoms, OSType type);

// The version and flags that begin a full atom, then its fields.
class CFullAtomReader : public CByteReader {
 public:
  explicit CFullAtomReader(const CAtom& atom) : CByteReader(atom.body, atom.size) {
    fVersion = U8();
    fFlags = (UInt32(U8()) << 16) | U16();
  }
  UInt8 fVersion = 0;
  UInt32 fFlags = 0;
};

// ---- writing atoms ----
// Builds atoms in memory: Begin and End around each atom's body (32-bit sizes).
class CAtomWriter {
 public:
  void Begin(OSType type);
  void BeginFull(OSType type, UInt8 version, UInt32 flags);
  void End();
  void U8(UInt8 v) { fOut.push_back(v); }
  void U16(UInt16 v);
  void U32(UInt32 v);
  void U64(UInt64 v);
  void Zeros(size_t n) { fOut.insert(fOut.end(), n, 0); }
  void Bytes(const UInt8* p, size_t n) { fOut.insert(fOut.end(), p, p + n); }
  void Matrix(const MatrixRecord& m);
  // An atom with a body of bytes.
  void Leaf(OSType type, const UInt8* body, size_t size);

  CBytes fOut;

 private:
  std::vector<size_t> fOpen;
};

// The head of an atom whose body has bodySize bytes, into out (16 bytes): a 64-bit size when
// the whole atom does not fit 32 bits. Answers the head's length.
size_t PutAtomHead(UInt8* out, OSType type, UInt64 bodySize);

// ---- fixed layouts ----
// Each Read answers false when the atom does not hold its layout; each Write appends the whole
// atom (head included).

// 'mvhd'
struct CMovieHeaderAtom {
  UInt8 fVersion = 0;  // 1: 64-bit times
  UInt32 fFlags = 0;
  UInt64 fCreation = 0;
  UInt64 fModification = 0;
  UInt32 fTimeScale = 0;
  UInt64 fDuration = 0;
  Fixed fPreferredRate = 0;
  SInt16 fPreferredVolume = 0;
  MatrixRecord fMatrix = {};
  SInt32 fPreviewTime = 0;
  SInt32 fPreviewDuration = 0;
  SInt32 fPosterTime = 0;
  SInt32 fSelectionTime = 0;
  SInt32 fSelectionDuration = 0;
  SInt32 fCurrentTime = 0;
  UInt32 fNextTrackID = 0;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'tkhd'
struct CTrackHeaderAtom {
  UInt8 fVersion = 0;
  UInt32 fFlags = 0;  // 1 enabled, 2 in movie, 4 in preview, 8 in poster
  UInt64 fCreation = 0;
  UInt64 fModification = 0;
  UInt32 fTrackID = 0;
  UInt64 fDuration = 0;
  SInt16 fLayer = 0;
  SInt16 fAlternateGroup = 0;
  SInt16 fVolume = 0;
  MatrixRecord fMatrix = {};
  Fixed fWidth = 0;
  Fixed fHeight = 0;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'elst' (inside 'edts')
struct CEditListAtom {
  struct CEntry {
    UInt64 fDuration;
    SInt64 fMediaTime;  // -1: an empty edit
    Fixed fRate;
  };
  UInt8 fVersion = 0;
  UInt32 fFlags = 0;
  std::vector<CEntry> fEntries;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'tref': for each kind of reference, the track ids.
struct CTrackReferenceAtom {
  std::vector<std::pair<OSType, std::vector<UInt32>>> fKinds;
  bool Read(const CAtom& atom);  // false for a damaged child
  void Write(CAtomWriter& w) const;
};

// 'load': the track's load settings (preload time and duration, preload flags, default hints).
struct CTrackLoadAtom {
  SInt32 fPreloadTime = 0;
  SInt32 fPreloadDuration = 0;
  SInt32 fPreloadFlags = 0;
  SInt32 fDefaultHints = 0;
  bool Read(const CAtom& atom);  // false for fewer than 16 bytes
  void Write(CAtomWriter& w) const;
};

// 'mdhd'
struct CMediaHeaderAtom {
  UInt8 fVersion = 0;
  UInt32 fFlags = 0;
  UInt64 fCreation = 0;
  UInt64 fModification = 0;
  UInt32 fTimeScale = 0;
  UInt64 fDuration = 0;
  SInt16 fLanguage = 0;
  SInt16 fQuality = 0;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'hdlr'
struct CHandlerAtom {
  UInt32 fFlags = 0;
  OSType fComponentType = 0;  // 'mhlr' or 'dhlr' (0 in files of other tools)
  OSType fSubtype = 0;        // the media type, or the data reference type
  OSType fManufacturer = 0;
  UInt32 fComponentFlags = 0;
  UInt32 fComponentFlagsMask = 0;
  // A Pascal string in QuickTime's files, a C string in others'; read as either, at most 255
  // characters, written as a Pascal string.
  std::string fName;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'vmhd', and 'gmin' (inside 'gmhd') which adds the balance.
struct CVideoMediaHeaderAtom {
  UInt32 fFlags = 1;
  SInt16 fGraphicsMode = 0;
  RGBColor fOpColor = {0, 0, 0};
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};
struct CBaseMediaInfoAtom {
  UInt32 fFlags = 0;
  SInt16 fGraphicsMode = 0;
  RGBColor fOpColor = {0, 0, 0};
  SInt16 fBalance = 0;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};
// 'smhd'
struct CSoundMediaHeaderAtom {
  UInt32 fFlags = 0;
  SInt16 fBalance = 0;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'dref': data references, each a full atom of its type (flag 1: the data is in this file).
struct CDataReferenceAtom {
  struct CEntry {
    OSType fType;
    UInt32 fFlags;
    CBytes fData;
  };
  UInt32 fFlags = 0;
  std::vector<CEntry> fEntries;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// The head every sample description begins with.
struct CSampleDescriptionHead {
  UInt32 fSize = 0;
  OSType fFormat = 0;
  UInt16 fDataRefIndex = 0;
  static constexpr size_t kSize = 16;
  bool Read(const UInt8* bytes, size_t size);  // false when fewer than 16 bytes, or sized outside them
};

// 'stsd': each description whole, in the file's byte order.
struct CSampleDescriptionAtom {
  UInt32 fFlags = 0;
  std::vector<CBytes> fEntries;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'stts'
struct CTimeToSampleAtom {
  struct CEntry {
    UInt32 fCount;
    UInt32 fDuration;
  };
  UInt32 fFlags = 0;
  std::vector<CEntry> fEntries;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'stss': the numbers (from 1) of the sync samples.
struct CSyncSampleAtom {
  UInt32 fFlags = 0;
  std::vector<UInt32> fSamples;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'stsc'
struct CSampleToChunkAtom {
  struct CEntry {
    UInt32 fFirstChunk;  // from 1
    UInt32 fSamplesPerChunk;
    UInt32 fDescription;  // from 1
  };
  UInt32 fFlags = 0;
  std::vector<CEntry> fEntries;
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'stsz': one size for every sample, or (size 0) a size for each.
struct CSampleSizeAtom {
  UInt32 fFlags = 0;
  UInt32 fConstantSize = 0;
  UInt32 fCount = 0;
  std::vector<UInt32> fSizes;  // when fConstantSize is 0
  bool Read(const CAtom& atom);
  void Write(CAtomWriter& w) const;
};

// 'stco', or 'co64' with 64-bit offsets.
struct CChunkOffsetAtom {
  bool fWide = false;
  UInt32 fFlags = 0;
  std::vector<UInt64> fOffsets;
  bool Read(const CAtom& atom);  // the atom's type tells the width
  void Write(CAtomWriter& w) const;
};

// 'cmov' (inside a 'moov'): the movie atom compressed, as 'dcom' (the compressor) and 'cmvd'
// (the size of the movie atom, then its compressed bytes).
constexpr OSType kZlibCompressor = 'zlib';
struct CCompressedMovieAtom {
  OSType fCompressor = 0;
  UInt32 fMovieSize = 0;         // of the whole movie atom, uncompressed
  const UInt8* fData = nullptr;  // the compressed bytes, inside the atom read
  size_t fDataSize = 0;
  bool Read(const CAtom& atom);  // false without a 'dcom' and a 'cmvd' that hold their fields
};
// A movie atom (whole, head included) compressed with zlib into a 'moov' holding a 'cmov';
// memFullErr when there is no room.
OSErr CompressMovieAtom(const CBytes& moov, CBytes* out);
// The movie atom (whole) a 'cmov' holds: featureUnsupported for a compressor other than zlib,
// badPublicMovieAtom for bytes that are damaged or do not make one movie atom of the size given,
// memFullErr for a size above maxSize or when there is no room.
OSErr DecompressMovieAtom(const CCompressedMovieAtom& cmov, size_t maxSize, CBytes* moov);

}  // namespace tlqt
