// The atom tree of a movie file as text, for tests: every atom through the layouts the reader
// and the writer use, so that a test compares what the writer wrote field by field instead of
// at byte offsets.
#include <cstdio>
#include <sstream>

#include "MovieAtoms.h"
#include "MovieModel.h"
#include "QuickTimeTesting.h"

using namespace tlqt;

namespace {

// The types whose body List walks as child atoms and for which Fields is not called. 'cmov' is
// left out because Atom must also unpack it; 'tref', 'dref' and 'stsd' are left out because Fields
// reads them through their own layouts.
bool IsContainer(OSType type) {
  switch (type) {
    case 'moov':
    case 'trak':
    case 'mdia':
    case 'minf':
    case 'stbl':
    case 'edts':
    case 'dinf':
    case 'udta':
    case 'gmhd':
      return true;
    default:
      return false;
  }
}

// The full atoms whose flags the line shows only when they are not 0 (the others show them
// among their fields).
bool HasPlainFlags(OSType type) {
  // Each type listed must start with a version and flags word, because Atom takes the flags
  // straight from the first four bytes of the body.
  switch (type) {
    case 'elst':
    case 'mdhd':
    case 'hdlr':
    case 'smhd':
    case 'gmin':
    case 'dref':
    case 'stsd':
    case 'stts':
    case 'stss':
    case 'stsc':
    case 'stsz':
    case 'stco':
    case 'co64':
      return true;
    default:
      return false;
  }
}

// Takes the four bytes from the highest down, so the text reads in file order. A byte outside
// printable ASCII becomes an escape: 0xA96E616D gives \xA9nam, which keeps the output plain ASCII.
std::string TypeText(OSType type) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned c = (type >> shift) & 0xFF;
    if (c >= 0x20 && c < 0x7F) {
      s += char(c);
    } else {
      // The escape takes four characters and the closing zero, so 8 bytes are enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      s += hex;
    }
  }
  return s;
}

// Builds the text in one pass. List walks a run of atoms and hands each to Atom, which writes the
// type and size and then either goes back into List for a container or lets Fields add the values
// to the same line. Everything is appended to fOut, so the order of calls is the order of the
// text.
class CTreeText {
 public:
  std::string Text() const { return fOut.str(); }

  // The atoms of a list, each a line (and its children below it).
  void List(const UInt8* bytes, size_t size, int depth) {
    CChildAtoms it(bytes, size);
    CAtom atom;
    bool damaged = false;
    // A CAtom holds its body but not where its head began, so start follows the head of the next
    // atom. With an 8-byte head and a body of 100 bytes, the size passed on is 8 + 100 = 108; a
    // 16-byte head is counted the same way.
    const UInt8* start = bytes;
    while (it.Next(&atom, &damaged)) {
      Atom(atom, size_t(atom.body - start) + atom.size, depth);
      start = atom.body + atom.size;
    }
    // Comes after the lines of the atoms read before the damage. One to seven bytes left at the
    // end are not damage: the walk just stops there.
    if (damaged) Line(depth) << "damaged\n";
  }

 private:
  // Indents by two spaces per depth and returns the stream, so that the caller goes on writing the
  // same line.
  std::ostream& Line(int depth) {
    for (int i = 0; i < depth; i++) fOut << "  ";
    return fOut;
  }

  // Puts commas between the values and none at the ends; an empty list gives empty text.
  template <typename T>
  static std::string Join(const std::vector<T>& values) {
    std::ostringstream s;
    for (size_t i = 0; i < values.size(); i++) s << (i ? "," : "") << values[i];
    return s.str();
  }

  // Writes the nine stored integers row by row without scaling, so a 16.16 value of 1.0 shows as
  // 65536.
  static std::string Matrix(const MatrixRecord& m) {
    std::ostringstream s;
    for (int i = 0; i < 9; i++) s << (i ? "," : "") << m.matrix[i / 3][i % 3];
    return s.str();
  }

  static std::string Color(const RGBColor& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
  }

  // Writes one atom and what is below it. The type and size go out before the body is read, so an
  // atom whose layout fails still has its line, ending in "damaged".
  void Atom(const CAtom& atom, size_t wholeSize, int depth) {
    Line(depth) << TypeText(atom.type) << " " << wholeSize;
    if (IsContainer(atom.type) || atom.type == 'cmov') {
      fOut << "\n";
      // The body of a 'cmov' is listed first as it is stored, with 'dcom' and 'cmvd' as children;
      // the unpacked movie follows at the same depth as those two.
      List(atom.body, atom.size, depth + 1);
      if (atom.type == 'cmov') Decompressed(atom, depth + 1);
      return;
    }
    const bool ok = Fields(atom, depth);
    // The mask drops the version byte: a first word of 0x01000002 shows flags=2. The size test
    // comes before Get32 so that a shorter body is not read past its end.
    if (ok && HasPlainFlags(atom.type) && atom.size >= 4 && (Get32(atom.body) & 0xFFFFFF) != 0)
      fOut << " flags=" << (Get32(atom.body) & 0xFFFFFF);
    fOut << (ok ? "" : " damaged");
    // The entry lines wait until the parent's line is complete, flags included. Each begins with
    // its own newline, so the newline written next ends the last of them.
    if (!fDeeper.empty()) fOut << fDeeper;
    fOut << "\n";
    // Without this the next atom's line would repeat these entries.
    fDeeper.clear();
  }

  // The movie atom a 'cmov' holds, after its 'dcom' and 'cmvd'.
  void Decompressed(const CAtom& atom, int depth) {
    CCompressedMovieAtom cmov;
    CBytes moov;
    // The limit is 64 << 20 = 67108864 bytes of unpacked movie. Whatever the failure, be it
    // missing children, another compressor, no memory or bad data, the text shows the same
    // "damaged" line.
    if (!cmov.Read(atom) || DecompressMovieAtom(cmov, 64 << 20, &moov) != noErr) {
      Line(depth) << "damaged\n";
      return;
    }
    // The unpacked bytes are a whole 'moov' atom with its head, so List writes a 'moov' line first
    // and its children below. The atoms point into the local buffer, which lives until List
    // returns.
    List(moov.data(), moov.size(), depth);
  }

  // The fields of a fixed layout after the atom's size; false when its layout does not hold.
  // Entries that are atoms of their own go to fDeeper, as lines of the next depth.
  bool Fields(const CAtom& atom, int depth) {
    // Each case reads its layout fully before it writes to fOut, so a false return leaves no
    // half-written fields on the line. A new case must keep that order.
    switch (atom.type) {
      case 'mvhd': {
        CMovieHeaderAtom h;
        if (!h.Read(atom)) return false;
        // The version is a byte, which a stream would print as a character; int makes it a number.
        fOut << " v=" << int(h.fVersion) << " flags=" << h.fFlags << " created=" << h.fCreation
             << " modified=" << h.fModification << " scale=" << h.fTimeScale << " duration=" << h.fDuration
             << " rate=" << h.fPreferredRate << " volume=" << h.fPreferredVolume << " matrix=" << Matrix(h.fMatrix)
             << " preview=" << h.fPreviewTime << "+" << h.fPreviewDuration << " poster=" << h.fPosterTime
             << " selection=" << h.fSelectionTime << "+" << h.fSelectionDuration << " current=" << h.fCurrentTime
             << " next=" << h.fNextTrackID;
        return true;
      }
      case 'tkhd': {
        CTrackHeaderAtom h;
        if (!h.Read(atom)) return false;
        // Width and height are shown as stored, in 16.16: 320 pixels read as 20971520.
        fOut << " v=" << int(h.fVersion) << " flags=" << h.fFlags << " created=" << h.fCreation
             << " modified=" << h.fModification << " id=" << h.fTrackID << " duration=" << h.fDuration
             << " layer=" << h.fLayer << " group=" << h.fAlternateGroup << " volume=" << h.fVolume
             << " matrix=" << Matrix(h.fMatrix) << " size=" << h.fWidth << "x" << h.fHeight;
        return true;
      }
      case 'elst': {
        CEditListAtom e;
        if (!e.Read(atom)) return false;
        fOut << " v=" << int(e.fVersion) << " edits=";
        // Each edit is (duration,media time,rate), with the rate as the stored integer.
        for (const auto& x : e.fEntries) fOut << "(" << x.fDuration << "," << x.fMediaTime << "," << x.fRate << ")";
        return true;
      }
      case 'tref': {
        CTrackReferenceAtom t;
        if (!t.Read(atom)) return false;
        std::ostringstream deeper;
        for (const auto& kind : t.fKinds) {
          deeper << "\n";
          // Runs to depth inclusive, one step more than Line(depth), so the entries stand as
          // children of this atom.
          for (int i = 0; i <= depth; i++) deeper << "  ";
          // The size is worked out from the ids: 8 bytes of head and 4 for each, so two ids give
          // 16.
          deeper << TypeText(kind.first) << " " << (8 + 4 * kind.second.size()) << " ids=" << Join(kind.second);
        }
        fDeeper = deeper.str();
        return true;
      }
      case 'mdhd': {
        CMediaHeaderAtom h;
        if (!h.Read(atom)) return false;
        fOut << " v=" << int(h.fVersion) << " created=" << h.fCreation << " modified=" << h.fModification
             << " scale=" << h.fTimeScale << " duration=" << h.fDuration << " language=" << h.fLanguage
             << " quality=" << h.fQuality;
        return true;
      }
      case 'hdlr': {
        CHandlerAtom h;
        if (!h.Read(atom)) return false;
        fOut << " component=" << TypeText(h.fComponentType) << " subtype=" << TypeText(h.fSubtype)
             << " manufacturer=" << TypeText(h.fManufacturer) << " name=\"" << h.fName << "\"";
        return true;
      }
      case 'vmhd': {
        CVideoMediaHeaderAtom h;
        if (!h.Read(atom)) return false;
        fOut << " flags=" << h.fFlags << " mode=" << h.fGraphicsMode << " opcolor=" << Color(h.fOpColor);
        return true;
      }
      case 'smhd': {
        CSoundMediaHeaderAtom h;
        if (!h.Read(atom)) return false;
        fOut << " balance=" << h.fBalance;
        return true;
      }
      case 'gmin': {
        CBaseMediaInfoAtom h;
        if (!h.Read(atom)) return false;
        fOut << " mode=" << h.fGraphicsMode << " opcolor=" << Color(h.fOpColor) << " balance=" << h.fBalance;
        return true;
      }
      case 'dref': {
        CDataReferenceAtom d;
        if (!d.Read(atom)) return false;
        std::ostringstream deeper;
        for (const auto& e : d.fEntries) {
          deeper << "\n";
          for (int i = 0; i <= depth; i++) deeper << "  ";
          // 12 is the 8-byte head plus the version and flags word, neither of which is in fData.
          deeper << TypeText(e.fType) << " " << (12 + e.fData.size()) << " flags=" << e.fFlags
                 << " data=" << e.fData.size();
        }
        fOut << " entries=" << d.fEntries.size();
        fDeeper = deeper.str();
        return true;
      }
      case 'stsd': {
        CSampleDescriptionAtom d;
        if (!d.Read(atom)) return false;
        std::ostringstream deeper;
        for (const CBytes& e : d.fEntries) {
          CSampleDescriptionHead head;
          // The result needs no test: CSampleDescriptionAtom::Read keeps an entry only after this
          // same check passed, and cuts it to exactly fSize bytes.
          head.Read(e.data(), e.size());
          deeper << "\n";
          for (int i = 0; i <= depth; i++) deeper << "  ";
          deeper << TypeText(head.fFormat) << " " << head.fSize << " dataref=" << head.fDataRefIndex;
        }
        fOut << " entries=" << d.fEntries.size();
        fDeeper = deeper.str();
        return true;
      }
      case 'stts': {
        CTimeToSampleAtom t;
        if (!t.Read(atom)) return false;
        fOut << " entries=";
        // A run of 10 samples of duration 512 shows as 10x512.
        for (size_t i = 0; i < t.fEntries.size(); i++)
          fOut << (i ? "," : "") << t.fEntries[i].fCount << "x" << t.fEntries[i].fDuration;
        return true;
      }
      case 'stss': {
        CSyncSampleAtom t;
        if (!t.Read(atom)) return false;
        fOut << " samples=" << Join(t.fSamples);
        return true;
      }
      case 'stsc': {
        CSampleToChunkAtom t;
        if (!t.Read(atom)) return false;
        fOut << " entries=";
        // Each entry is first chunk:samples per chunk:description.
        for (size_t i = 0; i < t.fEntries.size(); i++)
          fOut << (i ? "," : "") << t.fEntries[i].fFirstChunk << ":" << t.fEntries[i].fSamplesPerChunk << ":"
               << t.fEntries[i].fDescription;
        return true;
      }
      case 'stsz': {
        CSampleSizeAtom t;
        if (!t.Read(atom)) return false;
        fOut << " size=" << t.fConstantSize << " count=" << t.fCount;
        // With a constant size the reader fills no table, so there is nothing to list.
        if (t.fConstantSize == 0) fOut << " sizes=" << Join(t.fSizes);
        return true;
      }
      case 'stco':
      case 'co64': {
        CChunkOffsetAtom t;
        if (!t.Read(atom)) return false;
        fOut << " offsets=" << Join(t.fOffsets);
        return true;
      }
      case 'dcom':
        if (atom.size < 4) return false;
        fOut << " compressor=" << TypeText(Get32(atom.body));
        return true;
      case 'cmvd':
        if (atom.size < 4) return false;
        fOut << " size=" << Get32(atom.body);
        return true;
      default:
        // An atom of a type not handled here still counts as sound and shows its type and size.
        return true;  // no fields shown
    }
  }

  std::ostringstream fOut;
  // Set by Fields for 'tref', 'dref' and 'stsd'; Atom writes it out and empties it.
  std::string fDeeper;
};

}  // namespace

// A null pointer is accepted with size 0 and gives empty text. Damage in the atoms is not an error
// of the call: it shows up as words in the text.
OSErr TLQT_DescribeMovieAtoms(const void* bytes, long size, Handle text) {
  if ((!bytes && size != 0) || size < 0 || !text) return paramErr;
  return Guarded([&]() -> OSErr {
    CTreeText tree;
    tree.List(static_cast<const UInt8*>(bytes), size_t(size), 0);
    const std::string s = tree.Text();
    return BytesToHandle(s.data(), s.size(), text);
  });
}
