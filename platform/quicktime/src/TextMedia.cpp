// The text media handler: text samples with their extension atoms and their descriptions, the
// sample data for the next sample, highlights, and the search through a media's text.
#include <stddef.h>

#include <algorithm>
#include <cstring>

#include "BigEndian.h"
#include "Fonts.h"
#include "MovieModel.h"
#include "TextMediaSamples.h"

using namespace tlqt;

namespace {

constexpr unsigned long kLongestText = 0x7FFF;

// The text media of a handler: badComponentInstance for no handler, badComponentSelector for a
// handler of another kind of media.
ComponentResult TextMediaOf(MediaHandler mh, CQTMedia** media) {
  *media = MediaOfHandler(mh);
  if (!*media) return badComponentInstance;
  if ((*media)->fType != TextMediaType) return badComponentSelector;
  return noErr;
}

// ---- writing samples ----
class CAtomWriter {
 public:
  explicit CAtomWriter(CBytes* out) : fOut(out) {}
  void Begin(OSType type) {
    fStart = fOut->size();
    U32(0);
    U32(type);
  }
  void End() { Put32(fOut->data() + fStart, UInt32(fOut->size() - fStart)); }
  void U16(UInt16 v) {
    const size_t at = fOut->size();
    fOut->resize(at + 2);
    Put16(fOut->data() + at, v);
  }
  void U32(UInt32 v) {
    const size_t at = fOut->size();
    fOut->resize(at + 4);
    Put32(fOut->data() + at, v);
  }
  void Color(const RGBColor& c) {
    U16(c.red);
    U16(c.green);
    U16(c.blue);
  }

 private:
  CBytes* fOut;
  size_t fStart = 0;
};

// 'hlit' and, with a colour, 'hclr'.
void WriteHilite(CAtomWriter& w, short start, short end, const RGBColor* color) {
  w.Begin('hlit');
  w.U32(UInt32(SInt32(start)));
  w.U32(UInt32(SInt32(end)));
  w.End();
  if (color) {
    w.Begin('hclr');
    w.Color(*color);
    w.End();
  }
}

// A line's height and ascent for a font size: what the style runs carry.
SInt16 LineHeight(short size) { return SInt16(size + size / 4); }
SInt16 Ascent(short size) { return SInt16(size - size / 5); }

// The description of a sample (machine byte order): its flags, justification, back colour, box,
// default style and the font's name.
CBytes TextDescriptionFor(short fontNumber, short fontSize, Style face, const RGBColor& textColor,
                          const RGBColor& backColor, short justification, const Rect& box, long displayFlags) {
  Str255 name;
  GetFontName(fontNumber, name);
  CBytes bytes(offsetof(TextDescription, defaultFontName) + 1 + name[0], 0);
  TextDescription d = {};
  d.descSize = SInt32(bytes.size());
  d.dataFormat = TextMediaType;
  d.dataRefIndex = 1;
  d.displayFlags = displayFlags;
  d.textJustification = justification;
  d.bgColor = backColor;
  d.defaultTextBox = box;
  d.defaultStyle.scrpStartChar = 0;
  d.defaultStyle.scrpHeight = LineHeight(fontSize);
  d.defaultStyle.scrpAscent = Ascent(fontSize);
  d.defaultStyle.scrpFont = fontNumber;
  d.defaultStyle.scrpFace = face;
  d.defaultStyle.scrpSize = fontSize;
  d.defaultStyle.scrpColor = textColor;
  std::memcpy(bytes.data(), &d, offsetof(TextDescription, defaultFontName));
  std::memcpy(bytes.data() + offsetof(TextDescription, defaultFontName), name, size_t(name[0]) + 1);
  return bytes;
}

// Adds the sample's bytes with a description; the sample data for the next sample are used up
// whatever the outcome.
ComponentResult AddSample(CQTMedia* media, const CBytes& sample, Handle description, TimeValue duration,
                          TimeValue* sampleTime) {
  media->fTextNext = CQTMedia::CTextNext();
  Handle data = nullptr;
  OSErr err = NewHandleWith(sample.data(), sample.size(), &data);
  if (err != noErr) return Result(err);
  err = AddMediaSample(ToRef(media), data, 0, sample.size(), duration,
                       reinterpret_cast<SampleDescriptionHandle>(description), 1, 0, sampleTime);
  DisposeHandle(data);
  return err;
}

// ---- reading samples for a search ----
UInt8 Lower(UInt8 c) { return c >= 'A' && c <= 'Z' ? UInt8(c + ('a' - 'A')) : c; }
UInt8 Upper(UInt8 c) { return c >= 'a' && c <= 'z' ? UInt8(c - ('a' - 'A')) : c; }

// Whether the pattern (lower case unless caseSensitive) is at a place of bytes that hold it.
bool SameAt(const UInt8* at, const CBytes& pattern, bool caseSensitive) {
  if (caseSensitive) return std::memcmp(at, pattern.data(), pattern.size()) == 0;
  for (size_t i = 0; i < pattern.size(); i++)
    if (Lower(at[i]) != pattern[i]) return false;
  return true;
}

// The first place from `from` on where the pattern begins in the bytes; size when none.
size_t FirstOccurrence(const UInt8* bytes, size_t size, size_t from, const CBytes& pattern, bool caseSensitive) {
  const size_t n = pattern.size();
  if (n == 0 || n > size || from > size - n) return size;
  // The next place of the first character (either case of it unless caseSensitive), then the rest.
  const UInt8 first = pattern[0], other = caseSensitive ? pattern[0] : Upper(pattern[0]);
  const size_t last = size - n;
  auto next = [&](UInt8 c, size_t at) -> size_t {
    const void* found = at <= last ? std::memchr(bytes + at, c, last + 1 - at) : nullptr;
    return found ? size_t(static_cast<const UInt8*>(found) - bytes) : size;
  };
  size_t a = next(first, from), b = other != first ? next(other, from) : size;
  while (a < size || b < size) {
    const size_t at = std::min(a, b);
    if (SameAt(bytes + at, pattern, caseSensitive)) return at;
    if (at == a) a = next(first, at + 1);
    if (at == b) b = next(other, at + 1);
  }
  return size;
}

// Reads the samples of a media in order through a window of their data, so that a walk over
// many small samples reads their data in large pieces.
class CSampleWindow {
 public:
  explicit CSampleWindow(const CQTMedia& media) : fMedia(media) {}
  // The text of a sample (pointer and length into the window); false when it cannot be read.
  bool Text(const CSample& sample, const UInt8** text, size_t* length) {
    if (sample.fDataRef < 1 || size_t(sample.fDataRef) > fMedia.fDataRefs.size()) return false;
    const CMediaDataRef& ref = fMedia.fDataRefs[size_t(sample.fDataRef - 1)];
    if (!ref.fSource || sample.fSize < 0) return false;
    if (sample.fDataRef != fDataRef || sample.fOffset < fStart ||
        sample.fOffset + sample.fSize > fStart + SInt64(fBytes.size())) {
      if (!Fill(ref, sample)) return false;
    }
    const UInt8* bytes = fBytes.data() + (sample.fOffset - fStart);
    CTextSampleView view = ViewTextSample(bytes, size_t(sample.fSize));
    *text = view.fText;
    *length = view.fLength;
    return true;
  }
  // For a forward search: whether the pattern may begin in a text of the window. The window is
  // searched from a text on and its first occurrence from there answers for every text before
  // it, so that the texts in between are not searched one by one.
  bool MayHold(const UInt8* text, size_t length, const CBytes& pattern, bool caseSensitive) {
    if (length < pattern.size()) return false;
    const size_t at = size_t(text - fBytes.data());
    if (!fScanned || at < fScanFrom || fHit < at) {
      fScanFrom = at;
      fHit = FirstOccurrence(fBytes.data(), fBytes.size(), at, pattern, caseSensitive);
      fScanned = true;
    }
    return fHit + pattern.size() <= at + length;
  }

 private:
  bool Fill(const CMediaDataRef& ref, const CSample& sample) {
    SInt64 size = 0;
    if (ref.fSource->GetSize(&size) != noErr) size = sample.fOffset + sample.fSize;
    SInt64 count = std::max<SInt64>(sample.fSize, kWindow);
    count = std::min(count, size - sample.fOffset);
    if (count < sample.fSize) return false;
    fBytes.resize(size_t(count));
    fDataRef = -1;
    if (count > 0 && ref.fSource->Read(sample.fOffset, long(count), fBytes.data()) != noErr) return false;
    fDataRef = sample.fDataRef;
    fStart = sample.fOffset;
    fScanned = false;
    return true;
  }

  static constexpr SInt64 kWindow = 1 << 20;
  const CQTMedia& fMedia;
  CBytes fBytes;
  long fDataRef = -1;
  SInt64 fStart = 0;
  bool fScanned = false;  // fHit: the first occurrence in the window from fScanFrom on
  size_t fScanFrom = 0;
  size_t fHit = 0;
};

// Where the pattern occurs in the text from `limit` on (forward), or last before `limit`
// (backward); -1 when it does not.
long Occurrence(const UInt8* text, size_t length, const CBytes& pattern, bool caseSensitive, bool backward,
                size_t limit) {
  const size_t n = pattern.size();
  if (n > length) return -1;
  if (!backward) {
    const size_t at = FirstOccurrence(text, length, limit, pattern, caseSensitive);
    return at < length ? long(at) : -1;
  }
  for (size_t at = std::min(limit, length - n + 1); at-- > 0;)
    if (SameAt(text + at, pattern, caseSensitive)) return long(at);
  return -1;
}

// Visits the samples from number `from` to `to` in order, walking the sample table's runs (no
// search for each sample); stops when visit answers true, and answers whether it did.
template <typename Visit>
bool ForwardFrom(const CSampleTable& table, long from, long to, Visit visit) {
  if (from < 1) from = 1;
  if (from > to) return false;
  long number = 1;
  for (const CSampleRun& run : table.Runs()) {
    const long end = number + run.fCount;
    for (long n = std::max(from, number); n < end && n <= to; n++) {
      const long i = n - number;
      const CSample sample{n, TimeValue(run.fTime + i * run.fDuration), run.fDuration, run.fSize,
                           run.fOffset + SInt64(i) * run.fSize, run.fDescription, run.fDataRef, run.fSync};
      if (visit(sample)) return true;
    }
    if (end > to) return false;
    number = end;
  }
  return false;
}

}  // namespace

// ---- the sample's layout ----
CTextSampleView tlqt::ViewTextSample(const UInt8* bytes, size_t size) {
  CTextSampleView view;
  if (!bytes || size < 2) return view;
  const size_t stated = Get16(bytes);
  view.fText = bytes + 2;
  view.fLength = std::min(stated, size - 2);
  view.fAtoms = bytes + 2 + view.fLength;
  view.fAtomBytes = size - 2 - view.fLength;
  return view;
}

bool tlqt::FindTextSampleAtom(const CTextSampleView& view, OSType type, const UInt8** data, size_t* size) {
  const UInt8* p = view.fAtoms;
  size_t left = view.fAtomBytes;
  while (left >= 8) {
    const UInt32 atomSize = Get32(p);
    if (atomSize < 8 || atomSize > left) return false;
    if (Get32(p + 4) == type) {
      *data = p + 8;
      *size = atomSize - 8;
      return true;
    }
    p += atomSize;
    left -= atomSize;
  }
  return false;
}

// ---- the calls ----
ComponentResult TextMediaAddTextSample(MediaHandler mh, Ptr text, unsigned long size, short fontNumber,
                                       short fontSize, Style textFace, RGBColor* textColor, RGBColor* backColor,
                                       short textJustification, Rect* textBox, long displayFlags,
                                       TimeValue scrollDelay, short hiliteStart, short hiliteEnd,
                                       RGBColor* rgbHiliteColor, TimeValue duration, TimeValue* sampleTime) {
  if (sampleTime) *sampleTime = -1;
  CQTMedia* media = nullptr;
  const ComponentResult kind = TextMediaOf(mh, &media);
  if (kind != noErr) return kind;
  if (size > kLongestText || (size > 0 && !text)) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    const RGBColor black = {0, 0, 0}, white = {0xFFFF, 0xFFFF, 0xFFFF};
    const RGBColor fore = textColor ? *textColor : black;
    const RGBColor back = backColor ? *backColor : white;
    const Rect box = textBox ? *textBox : Rect{0, 0, 0, 0};
    const CQTMedia::CTextNext next = media->fTextNext;

    CBytes sample;
    CAtomWriter w(&sample);
    w.U16(UInt16(size));
    sample.insert(sample.end(), reinterpret_cast<const UInt8*>(text), reinterpret_cast<const UInt8*>(text) + size);
    w.Begin('styl');
    w.U16(1);
    w.U32(0);
    w.U16(UInt16(LineHeight(fontSize)));
    w.U16(UInt16(Ascent(fontSize)));
    w.U16(UInt16(fontNumber));
    sample.push_back(textFace);
    sample.push_back(0);
    w.U16(UInt16(fontSize));
    w.Color(fore);
    w.End();
    if (hiliteStart < hiliteEnd) WriteHilite(w, hiliteStart, hiliteEnd, rgbHiliteColor);
    const bool shadow = (displayFlags & dfDropShadow) != 0;
    if (shadow || next.fHasDropOffset) {
      w.Begin('drpo');
      w.U16(UInt16(next.fHasDropOffset ? next.fDropOffset.v : 2));
      w.U16(UInt16(next.fHasDropOffset ? next.fDropOffset.h : 2));
      w.End();
    }
    if (shadow || next.fHasTransparency) {
      w.Begin('drpt');
      w.U16(UInt16(next.fHasTransparency ? next.fTransparency : 0));
      w.End();
    }
    if (next.fHasEncoding) {
      w.Begin('encd');
      w.U32(next.fEncoding);
      w.End();
    }
    if (scrollDelay != 0) {
      w.Begin('dlay');
      w.U32(UInt32(scrollDelay));
      w.End();
    }

    const CBytes description =
        TextDescriptionFor(fontNumber, fontSize, textFace, fore, back, textJustification, box, displayFlags);
    Handle descH = nullptr;
    OSErr err = NewHandleWith(description.data(), description.size(), &descH);
    if (err != noErr) return err;
    err = OSErr(AddSample(media, sample, descH, duration, sampleTime));
    DisposeHandle(descH);
    return err;
  }));
}

ComponentResult TextMediaAddHiliteSample(MediaHandler mh, short hiliteStart, short hiliteEnd,
                                         RGBColor* rgbHiliteColor, TimeValue duration, TimeValue* sampleTime) {
  if (sampleTime) *sampleTime = -1;
  CQTMedia* media = nullptr;
  const ComponentResult kind = TextMediaOf(mh, &media);
  if (kind != noErr) return kind;
  if (media->fDescriptions.empty()) return Result(paramErr);
  return Result(Guarded([&]() -> OSErr {
    CBytes sample;
    CAtomWriter w(&sample);
    w.U16(0);
    WriteHilite(w, hiliteStart, hiliteEnd, rgbHiliteColor);
    // No description: the media's last one.
    return OSErr(AddSample(media, sample, nullptr, duration, sampleTime));
  }));
}

ComponentResult TextMediaSetTextSampleData(MediaHandler mh, void* data, OSType dataType) {
  CQTMedia* media = nullptr;
  const ComponentResult kind = TextMediaOf(mh, &media);
  if (kind != noErr) return kind;
  if (!data) return paramErr;
  CQTMedia::CTextNext& next = media->fTextNext;
  switch (dataType) {
    case kTextEncodingSampleData:
      next.fHasEncoding = true;
      std::memcpy(&next.fEncoding, data, sizeof next.fEncoding);
      return noErr;
    case kTextDropOffsetSampleData:
      next.fHasDropOffset = true;
      std::memcpy(&next.fDropOffset, data, sizeof next.fDropOffset);
      return noErr;
    case kTextDropTransparencySampleData:
      next.fHasTransparency = true;
      std::memcpy(&next.fTransparency, data, sizeof next.fTransparency);
      return noErr;
    default:
      return paramErr;
  }
}

ComponentResult TextMediaHiliteTextSample(MediaHandler mh, TimeValue sampleTime, short hiliteStart, short hiliteEnd,
                                          RGBColor* rgbHiliteColor) {
  CQTMedia* media = nullptr;
  const ComponentResult kind = TextMediaOf(mh, &media);
  if (kind != noErr) return kind;
  media->fHiliteTime = sampleTime;
  media->fHiliteStart = hiliteStart;
  media->fHiliteEnd = hiliteEnd;
  if (rgbHiliteColor) media->fHiliteColor = *rgbHiliteColor;
  return noErr;
}

OSErr tlqt::FindTextInMedia(const CQTMedia& media, const UInt8* text, size_t size, short findFlags,
                            TimeValue startTime, long startOffset, CFoundText* found) {
  *found = CFoundText();
  const long count = media.SampleCount();
  if (count == 0 || size == 0) return noErr;
  const bool backward = (findFlags & findTextReverseSearch) != 0;
  const bool caseSensitive = (findFlags & findTextCaseSensitive) != 0;
  const bool useOffset = (findFlags & findTextUseOffset) != 0;
  CBytes pattern(text, text + size);
  if (!caseSensitive)
    for (UInt8& c : pattern) c = Lower(c);

  // The sample the search starts from, and whether it is searched itself.
  long first = 0;
  bool startIncluded = false;
  CSample at;
  if (media.fSamples.AtTime(startTime, &at)) {
    first = at.fNumber;
    startIncluded = (findFlags & (findTextEdgeOK | findTextUseOffset)) != 0;
  } else if (startTime < 0) {
    first = 0;
  } else {
    first = count + 1;
  }
  const bool wrap = (findFlags & findTextWrapAround) != 0;
  CSampleWindow window(media);
  OSErr readErr = noErr;
  // Searches one sample; true when the text is found in it (or its data cannot be read).
  auto search = [&](const CSample& sample, bool fromOffset) {
    const UInt8* bytes = nullptr;
    size_t length = 0;
    if (!window.Text(sample, &bytes, &length)) {
      readErr = endOfDataReached;
      return true;
    }
    size_t limit = backward ? length : 0;
    if (fromOffset && useOffset && startOffset >= 0) {
      limit = std::min(size_t(startOffset), length);
    } else if (!backward && !window.MayHold(bytes, length, pattern, caseSensitive)) {
      return false;
    }
    const long where = Occurrence(bytes, length, pattern, caseSensitive, backward, limit);
    if (where < 0) return false;
    *found = CFoundText{true, sample.fTime, sample.fDuration, where};
    return true;
  };
  // Forward: from the start (or the sample after it) to the last sample, then, wrapping, from the
  // first back to the start; backward the other way round.
  if (!backward) {
    if (ForwardFrom(media.fSamples, startIncluded ? first : first + 1, count, [&](const CSample& sample) {
          return search(sample, startIncluded && sample.fNumber == first);
        }))
      return readErr;
    if (wrap) ForwardFrom(media.fSamples, 1, std::min(first, count), [&](const CSample& sample) { return search(sample, false); });
    return readErr;
  }
  auto backwardFrom = [&](long from, long to, bool startSample) {
    for (long number = from; number >= to; number--) {
      CSample sample;
      if (!media.fSamples.AtNumber(number, &sample)) return false;
      if (search(sample, startSample && number == first)) return true;
    }
    return false;
  };
  if (backwardFrom(startIncluded ? first : first - 1, 1, startIncluded)) return readErr;
  if (wrap) backwardFrom(count, std::max(first, 1L), false);
  return readErr;
}

ComponentResult TextMediaFindNextText(MediaHandler mh, Ptr text, long size, short findFlags, TimeValue startTime,
                                      TimeValue* foundTime, TimeValue* foundDuration, long* offset) {
  if (foundTime) *foundTime = -1;
  if (foundDuration) *foundDuration = 0;
  CQTMedia* media = nullptr;
  const ComponentResult kind = TextMediaOf(mh, &media);
  if (kind != noErr) return kind;
  if (size < 0 || (size > 0 && !text) || !offset) return paramErr;
  CFoundText found;
  const OSErr err = Guarded([&]() {
    return FindTextInMedia(*media, reinterpret_cast<const UInt8*>(text), size_t(size), findFlags, startTime, *offset,
                           &found);
  });
  if (err != noErr || !found.fFound) return err;
  if (foundTime) *foundTime = found.fTime;
  if (foundDuration) *foundDuration = found.fDuration;
  *offset = found.fOffset;
  return noErr;
}
