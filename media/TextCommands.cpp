/*
 * Adds text, highlight and chapter samples to movies, searches their text and keeps the style
 * settings of text tracks. The setters and getters work through ChangeAttributes and
 * ReadAttributes on attributes held by the movie object. The shorter TL_AddTextSample turns those
 * attributes into a CTextSample, the longer one builds it from its arguments, and AddText puts the
 * result into media and track. Samples are added between BeginMediaEdits and EndMediaEdits and
 * show only after InsertMediaIntoTrack. A chapter list is a text track of its own, tied to its
 * owner by a 'chap' track reference.
 */
#include "TextCommands.h"

#include <stdlib.h>
#include <string.h>

#include "AreaRouting.h"
#include "Commands.h"
#include "FixMath.h"
#include "Fonts.h"
#include "FourD.h"
#include "GlueBinding.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "Movie.h"
#include "Movies.h"
#include "PStrings.h"
#include "ScopeGuards.h"
#include "TextBlock.h"
#include "TextMedia.h"

namespace {

enum {
  kLongestFontName = 63,
  kLongestTitle = 255,
  kChapterFontSize = 12,
  kDefaultDropOffset = 6,
};

// ---- "base64:" texts ----
const char kBase64Prefix[] = "base64:";
// Counts the characters of the prefix without its terminating zero; it must change together with
// the prefix.
constexpr long kBase64PrefixLength = 7;

// The value of a Base64 character, -1 for any other.
int Base64Value(unsigned char c) {
  // The values follow the Base64 alphabet: A to Z are 0 to 25, a to z 26 to 51, the digits 52 to
  // 61. '=' answers -1, so padding has to be removed before the characters are checked.
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Whether bytes up to the first zero are well-formed UTF-8 without control characters other
// than tab, line feed and carriage return.
bool IsAcceptableUTF8(const unsigned char* p) {
  while (*p != 0) {
    const unsigned char c = *p;
    // Only the first following byte ever has narrower bounds. They shut out overlong forms (after
    // E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4); C0 and C1 are
    // refused as lead bytes for being overlong too.
    unsigned char low = 0x80, high = 0xBF;  // the bounds of the first following byte
    int following = 0;
    if (c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E)) {
      following = 0;
    } else if (c >= 0xC2 && c <= 0xDF) {
      following = 1;
    } else if (c == 0xE0) {
      following = 2, low = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      following = 2;
    } else if (c == 0xED) {
      following = 2, high = 0x9F;
    } else if (c == 0xF0) {
      following = 3, low = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      following = 3;
    } else if (c == 0xF4) {
      following = 3, high = 0x8F;
    } else {
      return false;
    }
    p++;
    for (int i = 0; i < following; i++, p++) {
      // The terminating zero is no continuation byte, so a sequence cut off by the end of the text
      // fails here and the loop never reads past the zero. E2 82 AC passes; E2 82 followed by zero
      // does not.
      if (i == 0 ? (*p < low || *p > high) : !IsContinuation(*p)) return false;
    }
  }
  return true;
}

// ---- the track a command works on ----
// The movie and its track of an id, which must be a text track unless anyType.
long FindTextTrack(long movie, long trackID, CMovie** object, Track* track, bool anyType = false) {
  return anyType ? FindTrack(movie, trackID, object, track)
                 : FindTrackOfType(movie, trackID, TextMediaType, object, track);
}

// The text attributes of a track of the movie (a text track unless anyType).
long ReadAttributes(long movie, long trackID, TextTrackAttributes* a, bool anyType = false, CMovie** object = nullptr) {
  CMovie* found = nullptr;
  Track track = nullptr;
  const long err = FindTextTrack(movie, trackID, &found, &track, anyType);
  if (err != noErr) return err;
  // The attributes are read through the movie object by track id; the lookup before it only makes
  // sure that the track exists and has the right type.
  found->GetTextAttributes(trackID, a);
  if (object != nullptr) *object = found;
  return noErr;
}

// Reads a text track's attributes, lets change() alter them (its error stops it) and stores them.
template <typename Change>
long ChangeAttributes(long movie, long trackID, Change change) {
  CMovie* object = nullptr;
  TextTrackAttributes a;
  // Nothing is stored when the lookup or change() fails, so a refused value leaves the track's
  // attributes as they were. Values change() does not touch are written back unchanged.
  long err = ReadAttributes(movie, trackID, &a, false, &object);
  if (err == noErr) err = change(a);
  if (err != noErr) return err;
  return object->SetTextAttributes(trackID, &a);
}

// A host colour as RGB; the highlight colour -254 is the system's.
RGBColor HostColor(long color, bool systemHilite) {
  RGBColor rgb = {0, 0, 0};
  // The special value counts only when the caller asks for it; otherwise it goes to the host's
  // conversion like any other colour.
  if (systemHilite && color == kSystemHiliteColor) {
    FourD::LMGetHiliteColor(&rgb);
  } else {
    FourD::GetRGBColor(color, &rgb);
  }
  return rgb;
}

// The box of a track's samples: the given one, or the whole track when it is all -1.
Rect SampleBox(Track track, const Rect& box) {
  // One side other than -1 is enough for the box to be taken as given. For a track of 320 by 240
  // the whole-track box is {0, 0, 240, 320}, in the order top, left, bottom, right.
  if (box.top != -1 || box.left != -1 || box.bottom != -1 || box.right != -1) return box;
  Fixed width = 0, height = 0;
  GetTrackDimensions(track, &width, &height);
  return Rect{0, 0, (short)Fix2Long(height), (short)Fix2Long(width)};
}

// The commands use 0, 1 and 2. QuickDraw text has the same 0 (default) and 1 (centre), but writes
// flush right as -1, so only 2 needs translating.
short QuickTimeJustification(long justification) { return justification == 2 ? (short)teFlushRight : (short)justification; }

// What one text sample is made of, from the track's attributes or a caller's arguments.
struct CTextSample {
  short font;
  short size;
  Style face;
  RGBColor textColor;
  RGBColor backColor;
  RGBColor hiliteColor;
  short justification;
  Rect box;
  bool decode;           // "base64:" texts decoded ('encd' 256)
  bool setTransparency;  // 'drpt' set
  Point dropOffset;
  short transparency;
};

// Adds a text sample at a time (-1: the end of the track, written back) and puts it into the
// track. The text is copied into a zero-terminated handle first (extraByte: one byte more than
// the text, for the decoding). The sample's error comes first, then the session's, then the
// insertion's.
long AddText(CMovie* object, Track track, long* time, long duration, const CTextBlock* text, const CTextSample& s,
             long displayFlags, long scrollDelay, long hiliteStart, long hiliteEnd, bool extraByte) {
  Media media = GetTrackMedia(track);
  // The track's end is in the movie's time scale, as InsertMediaIntoTrack expects for the start.
  // The caller's variable is changed here already, before anything can fail.
  if (*time == -1) *time = GetTrackDuration(track);
  const long length = text->GetLength();
  Handle h = NewHandleClear(length + (extraByte ? 1 : 0));
  if (h == nullptr) return memFullErr;
  SOwner<Handle, DisposeHandleOfType<Handle>> owner(h);
  // The lock keeps *h valid across the toolbox calls below, which may move memory. Being declared
  // after the owner, it is released before the handle is disposed of.
  SQTMLHandleLocker lock(h);
  if (length > 0) text->CopyTo((void*)*h);
  OSErr err = BeginMediaEdits(media);
  if (err != noErr) return err;
  MediaHandler handler = GetMediaHandler(media);
  long size = length;
  if (s.decode) {
    // A decoded text is shorter than the original, so its size is measured again, and the sample
    // is marked as UTF-8. Any other text keeps its length and gets no encoding mark. The extra
    // zero byte is what lets DecodeText find the end of the text.
    if (DecodeText(*h) == kTextEncodingUTF8) {
      size = (long)strlen(*h);
      UInt32 encoding = kTextEncodingUTF8;
      TextMediaSetTextSampleData(handler, &encoding, kTextEncodingSampleData);
    }
  }
  Point drop = s.dropOffset;
  // Drop offset, transparency and encoding are set on the media handler before the sample is
  // added, because the handler applies them to the sample that follows.
  TextMediaSetTextSampleData(handler, &drop, kTextDropOffsetSampleData);
  if (s.setTransparency) {
    short transparency = s.transparency;
    TextMediaSetTextSampleData(handler, &transparency, kTextDropTransparencySampleData);
  }
  // The caller's duration is in the movie's time scale, the sample's in the media's. With 600
  // units a second in the movie and 1000 in the media, 1200 becomes 2000.
  const TimeValue mediaDuration = MovieToMediaTime(duration, object->GetMovie(), media);
  RGBColor fore = s.textColor, back = s.backColor, hilite = s.hiliteColor;
  Rect box = s.box;
  TimeValue sampleTime = -1;
  err = (OSErr)TextMediaAddTextSample(handler, *h, (unsigned long)size, s.font, s.size, s.face, &fore, &back,
                                      s.justification, &box, displayFlags, scrollDelay, (short)hiliteStart,
                                      (short)hiliteEnd, &hilite, mediaDuration, &sampleTime);
  // The editing session is closed even when the sample could not be added, so the media is not
  // left open for editing.
  const OSErr ended = EndMediaEdits(media);
  if (err == noErr) err = ended;
  // Only a sample that is in the media goes into the track.
  if (err == noErr) err = InsertMediaIntoTrack(track, *time, sampleTime, mediaDuration, fixed1);
  if (err == noErr) areas::NotifyMovieChanged(object);
  return err;
}

// ---- chapter lists ----
struct ChapterEntry {
  SInt32 start;
  SInt32 duration;
  SInt32 title;  // 1-based index into the titles
};

int _CompareChapterEntries(const void* a, const void* b) {
  // The starts are compared rather than subtracted, so the result cannot overflow. qsort promises
  // no particular order for entries with equal starts.
  const SInt32 x = static_cast<const ChapterEntry*>(a)->start;
  const SInt32 y = static_cast<const ChapterEntry*>(b)->start;
  return x > y ? 1 : (x < y ? -1 : 0);
}

// Adds the chapter track's samples, each inserted at its own start (a list whose first chapter
// starts late begins with an empty edit, so that every chapter shows at its time).
long AddChapterSamples(Track chapterTrack, CArray* titles, const ChapterEntry* entries, long count, Rect box) {
  Media media = GetTrackMedia(chapterTrack);
  MediaHandler handler = GetMediaHandler(media);
  for (long i = 0; i < count; i++) {
    const ChapterEntry& e = entries[i];
    // Each chapter has an editing session of its own. The first error ends the loop with the
    // earlier chapters already in the track; TL_AddChapterList then disposes of the whole track.
    OSErr err = BeginMediaEdits(media);
    if (err != noErr) return err;
    Str255 title;
    titles->GetString(e.title, title);
    // A Pascal string holds at most 255 characters, so the buffer has room for the longest title
    // and its zero.
    char text[kLongestTitle + 1];
    CopyP2CStr(title, text);
    long length = title[0];
    if (DecodeText(text) == kTextEncodingUTF8) {
      length = (long)strlen(text);
      UInt32 encoding = kTextEncodingUTF8;
      TextMediaSetTextSampleData(handler, &encoding, kTextEncodingSampleData);
    }
    TimeValue sampleTime = -1;
    // The duration goes in unconverted, which is right only because TL_AddChapterList creates the
    // media with the movie's own time scale. Creating it with another scale would require a
    // conversion here and in the insertion below.
    err = (OSErr)TextMediaAddTextSample(handler, text, (unsigned long)length, 0, kChapterFontSize, 0, nullptr, nullptr,
                                        teCenter, &box, 0, 0, 0, 0, nullptr, e.duration, &sampleTime);
    const OSErr ended = EndMediaEdits(media);
    if (err == noErr) err = ended;
    if (err == noErr) err = InsertMediaIntoTrack(chapterTrack, e.start, sampleTime, e.duration, fixed1);
    if (err != noErr) return err;
  }
  return noErr;
}

// The title of a chapter sample: its text, cut to 255 characters and to the bytes it holds.
void ChapterTitle(Handle sample, long size, Str255 title) {
  title[0] = 0;
  if (size < 2) return;
  const unsigned char* bytes = (const unsigned char*)*sample;
  // A text sample starts with a big-endian 16-bit length, followed by the text and possibly by
  // further data that is not part of the title. A length of 40 in a sample of 10 bytes is cut to
  // the 8 bytes that are there.
  long length = (bytes[0] << 8) | bytes[1];
  if (length > size - 2) length = size - 2;
  if (length > kLongestTitle) length = kLongestTitle;
  memcpy(title + 1, bytes + 2, (size_t)length);
  title[0] = (unsigned char)length;
}

// The first track of the movie other than the chapter track that refers to it with 'chap'.
Track ChapterOwner(Movie movie, Track chapterTrack) {
  // Tracks and references are both numbered from 1. If several tracks refer to the chapter track,
  // the one with the lowest index wins.
  const long count = GetMovieTrackCount(movie);
  for (long i = 1; i <= count; i++) {
    Track t = GetMovieIndTrack(movie, i);
    if (t == nullptr || t == chapterTrack) continue;
    const long references = GetTrackReferenceCount(t, 'chap');
    for (long r = 1; r <= references; r++)
      if (GetTrackReference(t, 'chap', r) == chapterTrack) return t;
  }
  return nullptr;
}

bool IsUndefinedArray(const CArray* array) { return array == nullptr || array->IsUndefined(); }

}  // namespace

// ---- "base64:" texts ----

long DecodeText(char* text) {
  // Decodes the text in place and answers the UTF-8 encoding, or answers 0 and leaves the text
  // untouched when it lacks the prefix, is not Base64, or does not decode to acceptable UTF-8. The
  // result always fits, since four characters become at most three bytes and the prefix falls
  // away. The prefix must match exactly, in lower case.
  if (text == nullptr) return 0;
  const long length = (long)strlen(text);
  if (length < kBase64PrefixLength) return 0;
  for (long i = 0; i < kBase64PrefixLength; i++)
    if (text[i] != kBase64Prefix[i]) return 0;
  const unsigned char* body = (const unsigned char*)text + kBase64PrefixLength;
  const long bodyLength = length - kBase64PrefixLength;
  long significant = bodyLength;
  while (significant > 0 && body[significant - 1] == '=') significant--;
  if (significant < 2) return 0;
  for (long i = 0; i < significant; i++)
    if (Base64Value(body[i]) < 0) return 0;
  // A last group of one character encodes no byte: that is no Base64.
  if (significant % 4 == 1) return 0;

  // The decoding goes into a separate block so that the caller's text stays intact until the
  // result has passed the UTF-8 check.
  Ptr scratch = NewPtr(bodyLength + 1);
  if (scratch == nullptr) return 0;
  unsigned char* out = (unsigned char*)scratch;
  long written = 0;
  unsigned long bits = 0;
  int count = 0;
  for (long i = 0; i < significant; i++) {
    // Each character adds 6 bits, and a byte is taken off whenever 8 are there. For "SGk=" the
    // values 18, 6 and 36 give 72 after the second character and 105 after the third, which is
    // "Hi"; the 2 bits left over are dropped.
    bits = (bits << 6) | (unsigned long)Base64Value(body[i]);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[written++] = (unsigned char)(bits >> count);
    }
  }
  out[written] = 0;
  const bool acceptable = IsAcceptableUTF8(out);
  // Copies up to the first zero byte, which is also as far as the check looked; a decoded zero
  // therefore ends the text.
  if (acceptable) memcpy(text, out, strlen((const char*)out) + 1);
  DisposePtr(scratch);
  return acceptable ? kTextEncodingUTF8 : 0;
}

// ---- the commands ----

long TL_SearchText(long movie, unsigned char* text, long flags, long* time, long* offset, long* track) {
  CMovie* object = LiveMovie(movie);
  if (object == nullptr) return invalidMovie;
  Movie m = object->GetMovie();
  Track searchTrack = nullptr;
  // Track id 0 searches without a given track. In that case the track answered is 0 as well.
  const bool given = *track != 0;
  if (given) {
    searchTrack = GetMovieTrack(m, *track);
    if (searchTrack == nullptr) return MoviesErrorOr(invalidTrack);
  }
  TimeValue searchTime = *time;
  long searchOffset = *offset;
  // The text is a Pascal string, so its characters start after the length byte. The search works
  // on copies of time and offset, and the caller's values change only when it succeeds.
  const OSErr err = MovieSearchText(m, (Ptr)(text + 1), text[0], flags, given ? &searchTrack : nullptr, &searchTime,
                                    &searchOffset);
  if (err != noErr) return err;
  *time = searchTime;
  *offset = searchOffset;
  *track = given && searchTrack != nullptr ? GetTrackID(searchTrack) : 0;
  return noErr;
}

long TL_AddTextSample(long movie, long trackID, long* time, long duration, CTextBlock* text, long displayFlags,
                      long scrollDelay, long hiliteStart, long hiliteEnd) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTextTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  TextTrackAttributes a;
  // Style, colours, box and drop shadow come from the attributes stored for the track, so they
  // have to be set before the samples that should use them are added.
  object->GetTextAttributes(trackID, &a);
  CTextSample s = {};
  s.textColor = HostColor(a.textColor, false);
  s.backColor = HostColor(a.backColor, false);
  s.hiliteColor = HostColor(a.hiliteColor, true);
  s.box = SampleBox(track, a.box);
  // Font number 0, the system font, remains in use when no name is stored.
  s.font = 0;
  if (a.fontName[0] > 0) GetFNum(a.fontName, &s.font);
  s.size = a.size;
  s.face = (Style)a.face;
  s.justification = QuickTimeJustification(a.justification);
  s.decode = true;
  s.setTransparency = true;
  s.dropOffset = Point{a.dropOffsetV, a.dropOffsetH};
  s.transparency = a.dropTransparency;
  // This form decodes "base64:" texts, hence the extra byte for the terminating zero.
  return AddText(object, track, time, duration, text, s, displayFlags, scrollDelay, hiliteStart, hiliteEnd, true);
}

long TL_AddTextSample(long movie, long trackID, long* time, long duration, CTextBlock* text, long boxLeft, long boxTop,
                      long boxRight, long boxBottom, long textColor, long backColor, unsigned char* fontName,
                      long size, long face, long justification, long displayFlags, long scrollDelay,
                      long hiliteStart, long hiliteEnd, long hiliteColor, long dropHorizontal, long dropVertical) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTextTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  CTextSample s = {};
  s.textColor = HostColor(textColor, false);
  s.backColor = HostColor(backColor, false);
  s.hiliteColor = HostColor(hiliteColor, false);
  // A left side of -1 alone selects the whole track, whatever the other three sides are; SampleBox
  // then fills in the track's size.
  const Rect box = boxLeft == -1 ? Rect{-1, -1, -1, -1}
                                 : Rect{(short)boxTop, (short)boxLeft, (short)boxBottom, (short)boxRight};
  s.box = SampleBox(track, box);
  s.font = 0;
  if (fontName != nullptr && fontName[0] > 0) GetFNum(fontName, &s.font);
  s.size = (short)size;
  s.face = (Style)face;
  s.justification = QuickTimeJustification(justification);
  s.decode = false;
  s.setTransparency = false;
  // The offsets count only when both are non-zero: 3 and 4 are used as given, while 3 and 0 become
  // the default of 6 and 6.
  const bool bothOffsets = dropHorizontal != 0 && dropVertical != 0;
  s.dropOffset = bothOffsets ? Point{(short)dropVertical, (short)dropHorizontal}
                             : Point{kDefaultDropOffset, kDefaultDropOffset};
  return AddText(object, track, time, duration, text, s, displayFlags, scrollDelay, hiliteStart, hiliteEnd, false);
}

long TL_AddTextHiliteSample(long movie, long trackID, long* time, long duration, long hiliteStart, long hiliteEnd) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long found = FindTextTrack(movie, trackID, &object, &track);
  if (found != noErr) return found;
  TextTrackAttributes a;
  object->GetTextAttributes(trackID, &a);
  RGBColor hilite = HostColor(a.hiliteColor, true);
  if (*time == -1) *time = GetTrackDuration(track);
  Media media = GetTrackMedia(track);
  OSErr err = BeginMediaEdits(media);
  if (err != noErr) return err;
  const TimeValue mediaDuration = MovieToMediaTime(duration, object->GetMovie(), media);
  TimeValue sampleTime = -1;
  // This sample carries a highlight range and colour but no text. Otherwise the steps are those of
  // AddText: close the session in any case, insert only on success, then notify the areas.
  err = (OSErr)TextMediaAddHiliteSample(GetMediaHandler(media), (short)hiliteStart, (short)hiliteEnd, &hilite,
                                        mediaDuration, &sampleTime);
  const OSErr ended = EndMediaEdits(media);
  if (err == noErr) err = ended;
  if (err == noErr) err = InsertMediaIntoTrack(track, *time, sampleTime, mediaDuration, fixed1);
  if (err == noErr) areas::NotifyMovieChanged(object);
  return err;
}

long TL_AddChapterList(long movie, long* chapterTrack, long referenceTrack, CArray* titles, CArray* times) {
  *chapterTrack = 0;
  // Titles and times are matched by index, so both arrays must have the same size.
  if (titles == nullptr || times == nullptr || !titles->IsArrayStringOrText() || !times->IsArrayLongint() ||
      titles->GetArraySize() != times->GetArraySize())
    return paramErr;
  CMovie* object = nullptr;
  Track reference = nullptr;
  const long found = FindTrack(movie, referenceTrack, &object, &reference);
  if (found != noErr) return found;
  Movie m = object->GetMovie();
  const long count = times->GetArraySize();
  Handle h = NewHandle(count * (long)sizeof(ChapterEntry));
  if (h == nullptr) return memFullErr;
  SOwner<Handle, DisposeHandleOfType<Handle>> owner(h);
  // entries points straight into the handle, so the lock has to last until the chapter samples
  // have been added.
  SQTMLHandleLocker lock(h);
  ChapterEntry* entries = (ChapterEntry*)*h;
  const TimeValue trackDuration = GetTrackDuration(reference);
  long kept = 0;
  for (long i = 1; i <= count; i++) {
    long time = -1;
    times->At(i, time);
    // Times outside the reference track are dropped without an error. Each entry remembers its
    // place in the caller's arrays, so its title still matches after the sort.
    if (time >= 0 && time <= trackDuration) entries[kept++] = ChapterEntry{(SInt32)time, 0, (SInt32)i};
  }
  // With no usable time nothing is created: the command succeeds with chapter track 0 and an
  // existing chapter list stays as it is.
  if (kept == 0) return noErr;
  qsort(entries, (size_t)kept, sizeof(ChapterEntry), _CompareChapterEntries);
  // Each chapter lasts until the next one starts, the last until the track ends, which is why the
  // list must be sorted first. Starts of 0, 600 and 1500 in a track of 3000 give durations of 600,
  // 900 and 1500.
  for (long i = 0; i < kept; i++)
    entries[i].duration = (i + 1 < kept ? entries[i + 1].start : trackDuration) - entries[i].start;

  Fixed width = 0, height = 0;
  GetTrackDimensions(reference, &width, &height);
  Track chapters = NewMovieTrack(m, width, height, 0);
  if (chapters == nullptr) return MoviesErrorOr(invalidTrack);
  // The media takes the movie's time scale, so chapter starts and durations can be used in both
  // movie and media without conversion.
  Media media = NewTrackMedia(chapters, TextMediaType, GetMovieTimeScale(m), nullptr, 0);
  if (media == nullptr) {
    const OSErr err = MoviesErrorOr(invalidMedia);
    DisposeMovieTrack(chapters);
    return err;
  }
  const Rect box = {0, 0, (short)Fix2Long(height), (short)Fix2Long(width)};
  OSErr err = (OSErr)AddChapterSamples(chapters, titles, entries, kept, box);
  if (err == noErr) {
    // Old references are removed only once all new samples are in, so a failure while adding them
    // leaves the previous list connected. Index 1 is deleted each time because the remaining
    // references move up; the break prevents an endless loop if a deletion fails.
    while (GetTrackReferenceCount(reference, 'chap') > 0)
      if (DeleteTrackReference(reference, 'chap', 1) != noErr) break;
    err = AddTrackReference(reference, chapters, 'chap', nullptr);
  }
  if (err != noErr) {
    DisposeMovieTrack(chapters);
    return err;
  }
  // A disabled track is not drawn with the movie, yet still serves as a chapter list through its
  // reference.
  SetTrackEnabled(chapters, false);
  *chapterTrack = GetTrackID(chapters);
  return noErr;
}

long TL_GetChapterList(long movie, long chapterTrackID, long* referenceTrack, CArray* titles, CArray* times) {
  *referenceTrack = 0;
  // With both arrays undefined the caller asks only for the track that owns the list, and nothing
  // is read from the samples.
  const bool undefined = IsUndefinedArray(titles) && IsUndefinedArray(times);
  if (!undefined && (titles == nullptr || times == nullptr || !titles->IsArrayStringOrText() ||
                     !times->IsArrayLongint()))
    return paramErr;
  CMovie* object = nullptr;
  Track chapters = nullptr;
  const long found = FindTextTrack(movie, chapterTrackID, &object, &chapters);
  if (found != noErr) return found;
  Track owner = ChapterOwner(object->GetMovie(), chapters);
  // A text track that no other track refers to is no chapter list: the answer is noErr with
  // reference track 0, and the arrays are not touched.
  if (owner == nullptr) return noErr;
  *referenceTrack = GetTrackID(owner);
  if (undefined) return noErr;
  // The arrays are emptied first and grow by one element per chapter, so an error further on
  // leaves them partly filled.
  short err = titles->SetArraySize(0);
  if (err == noErr) err = times->SetArraySize(0);
  if (err != noErr) return err;
  Media media = GetTrackMedia(chapters);
  Handle sample = NewHandle(0);
  if (sample == nullptr) return memFullErr;
  SOwner<Handle, DisposeHandleOfType<Handle>> sampleOwner(sample);
  long n = 0;
  TimeValue t = -1;
  // Only this first search accepts an edge, so that a chapter starting at 0 is found. The searches
  // in the loop leave the flag out; with it they would find the same sample again and never end. A
  // time of -1 means there are no more samples.
  GetTrackNextInterestingTime(chapters, nextTimeMediaSample | nextTimeEdgeOK, 0, fixed1, &t, nullptr);
  while (t != -1) {
    long size = 0;
    // The one handle is reused for each sample and resized as needed; size tells how many bytes
    // the current one holds. The position has to be converted because GetMediaSample expects media
    // time.
    err = GetMediaSample(media, sample, 0, &size, TrackTimeToMediaTime(t, chapters), nullptr, nullptr, nullptr,
                         nullptr, 0, nullptr, nullptr);
    if (err != noErr) return err;
    Str255 title;
    ChapterTitle(sample, size, title);
    err = titles->SetArraySize(n + 1);
    if (err == noErr) err = times->SetArraySize(n + 1);
    if (err != noErr) return err;
    n++;
    err = titles->PutString(n, title);
    if (err != noErr) return err;
    times->AtPut(n, (long)t);
    GetTrackNextInterestingTime(chapters, nextTimeMediaSample, t, fixed1, &t, nullptr);
  }
  return noErr;
}

// ---- the track's text attributes ----

long TL_SetTextMediaStyle(long movie, long trackID, unsigned char* fontName, long size, long face) {
  return ChangeAttributes(movie, trackID, [&](TextTrackAttributes& a) -> long {
    // The size is checked before anything is altered, and an error from here keeps
    // ChangeAttributes from storing.
    if (size <= 0) return paramErr;
    // Longer names are cut to 63 characters, so a name of 70 keeps its first 63.
    const unsigned char length = fontName[0] > kLongestFontName ? (unsigned char)kLongestFontName : fontName[0];
    memcpy(a.fontName + 1, fontName + 1, length);
    a.fontName[0] = length;
    a.size = (SInt16)size;
    a.face = (SInt16)face;
    return noErr;
  });
}

long TL_GetTextMediaStyle(long movie, long trackID, unsigned char* fontName, long* size, long* face) {
  fontName[0] = 0;
  *size = 0;
  *face = 0;
  TextTrackAttributes a;
  const long err = ReadAttributes(movie, trackID, &a);
  if (err != noErr) return err;
  // The caller's buffer needs room for the length byte and a name of up to 63 characters.
  CopyPStr(a.fontName, fontName);
  *size = a.size;
  *face = a.face;
  return noErr;
}

long TL_SetTextMediaJust(long movie, long trackID, long justification) {
  return ChangeAttributes(movie, trackID, [&](TextTrackAttributes& a) -> long {
    // The command's own values 0 to 2 are stored; QuickTimeJustification translates them when a
    // sample is added.
    if (justification < 0 || justification > 2) return paramErr;
    a.justification = justification;
    return noErr;
  });
}

long TL_GetTextMediaJust(long movie, long trackID, long* justification) {
  *justification = 0;
  TextTrackAttributes a;
  // Unlike the other getters, this one accepts a track of any media type.
  const long err = ReadAttributes(movie, trackID, &a, true);
  if (err != noErr) return err;
  *justification = a.justification;
  return noErr;
}

long TL_SetTextMediaColors(long movie, long trackID, long textColor, long backColor, long hiliteColor) {
  return ChangeAttributes(movie, trackID, [&](TextTrackAttributes& a) -> long {
    // The host's colour values are stored as they come and turned into RGB only when a sample is
    // added, so a highlight colour of -254 follows the system's setting at that moment.
    a.textColor = textColor;
    a.backColor = backColor;
    a.hiliteColor = hiliteColor;
    return noErr;
  });
}

long TL_GetTextMediaColors(long movie, long trackID, long* textColor, long* backColor, long* hiliteColor) {
  *textColor = *backColor = *hiliteColor = 0;
  TextTrackAttributes a;
  const long err = ReadAttributes(movie, trackID, &a);
  if (err != noErr) return err;
  *textColor = a.textColor;
  *backColor = a.backColor;
  *hiliteColor = a.hiliteColor;
  return noErr;
}

long TL_SetTextMediaBox(long movie, long trackID, long left, long top, long right, long bottom) {
  return ChangeAttributes(movie, trackID, [&](TextTrackAttributes& a) -> long {
    // A box of four times -1 is stored as such and stands for the whole track, measured when a
    // sample is added.
    a.box = Rect{(short)top, (short)left, (short)bottom, (short)right};
    return noErr;
  });
}

long TL_GetTextMediaBox(long movie, long trackID, long* left, long* top, long* right, long* bottom) {
  *left = *top = *right = *bottom = 0;
  TextTrackAttributes a;
  const long err = ReadAttributes(movie, trackID, &a);
  if (err != noErr) return err;
  *left = a.box.left;
  *top = a.box.top;
  *right = a.box.right;
  *bottom = a.box.bottom;
  return noErr;
}

long TL_SetTextMediaDrop(long movie, long trackID, long horizontal, long vertical, long transparency) {
  return ChangeAttributes(movie, trackID, [&](TextTrackAttributes& a) -> long {
    // The values are stored without a range check and narrowed to 16 bits. The replacement of zero
    // offsets by a default in the longer TL_AddTextSample does not apply to them.
    a.dropOffsetH = (SInt16)horizontal;
    a.dropOffsetV = (SInt16)vertical;
    a.dropTransparency = (SInt16)transparency;
    return noErr;
  });
}

long TL_GetTextMediaDrop(long movie, long trackID, long* horizontal, long* vertical, long* transparency) {
  *horizontal = *vertical = *transparency = 0;
  TextTrackAttributes a;
  const long err = ReadAttributes(movie, trackID, &a);
  if (err != noErr) return err;
  *horizontal = a.dropOffsetH;
  *vertical = a.dropOffsetV;
  *transparency = a.dropTransparency;
  return noErr;
}

long TL_SetTextLinkToURL(long, long, long, long, long, long, CTextBlock*) { return noErr; }
long TL_SetTextDisplayCallback(long, long, long) { return noErr; }
long TL_GetTextDisplayCallback(long, long, long) { return noErr; }

TL_GLUE(TL_SearchText)
void TL_AddTextSample_Glue(CXParam* params, CXResult* result) {
  using Command = long (*)(long, long, long*, long, CTextBlock*, long, long, long, long);
  // TL_AddTextSample has two overloads, so its name alone is ambiguous; the cast picks the one
  // that takes its style from the track's attributes.
  glue::Bind<static_cast<Command>(&TL_AddTextSample)>(params, result, glue::Codes_TL_AddTextSample{});
}
TL_GLUE(TL_AddChapterList)
TL_GLUE(TL_SetTextMediaStyle)
TL_GLUE(TL_GetTextMediaStyle)
TL_GLUE(TL_SetTextMediaJust)
TL_GLUE(TL_GetTextMediaJust)
TL_GLUE(TL_SetTextMediaColors)
TL_GLUE(TL_GetTextMediaColors)
TL_GLUE(TL_SetTextMediaBox)
TL_GLUE(TL_GetTextMediaBox)
TL_GLUE(TL_SetTextMediaDrop)
TL_GLUE(TL_GetTextMediaDrop)
