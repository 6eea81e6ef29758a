// QuickTime 7 stand-in: the text media handler and the search of a movie's text.
//
// A text sample, as QuickTime files hold it: a big-endian 16-bit length, that many bytes of text,
// then extension atoms (32-bit big-endian size including the 8-byte head, type, data) that
// describe the sample further. The handler writes:
//   'styl'  the style runs: 16-bit count, then per run 20 bytes {32-bit first character, 16-bit
//           line height, 16-bit ascent, 16-bit font number, face byte, filler byte, 16-bit size,
//           RGB colour 3 x 16-bit} (one run for the whole text)
//   'hlit'  highlighted characters: 32-bit start, 32-bit end (only when start < end)
//   'hclr'  highlight colour, RGB 3 x 16-bit (beside 'hlit', when a colour was given)
//   'drpo'  drop shadow offset: 16-bit vertical, 16-bit horizontal
//   'drpt'  drop shadow transparency, 16-bit
//   'encd'  the text encoding, 32-bit (256: UTF-8)
//   'dlay'  scroll delay, 32-bit (only when not 0)
// 'drpo' and 'drpt' are written when the display flags ask for a drop shadow, or when set with
// TextMediaSetTextSampleData for the sample. Readers skip atoms they do not know ('imag' image
// font data, 'tbox', 'ftab', 'twrp', 'krok', 'href' and others), as this handler's own reader does.
// The sample's box is its description's default box (so no 'tbox' is needed).
//
// Drawing (when the movie draws, Movies.h): the text is laid out in the sample's box ('tbox', else
// the description's default box, else the track's rectangle): lines end at returns (CR, LF or CR
// LF) and wrap after the last space that keeps them inside the box's width (dfFlowHoriz: they do
// not wrap), one above the other from the box's top, each as high as the tallest font on it, and
// each placed by the justification (teCenter, teFlushRight, else flush left). Each character is
// drawn through QuickDraw in its style run's font, size, face and colour, anti-aliased, over the
// description's back colour filling the track's rectangle; dfKeyedText leaves the back colour
// out, dfClipToTextBox clips to the box, dfDropShadow draws the text in black behind itself at
// the 'drpo' offset (2, 2 without one), dfDontDisplay draws nothing. Scrolling, highlights,
// karaoke and the shadow's transparency are not drawn.
//
// The sample description of a text sample is a TextDescription (Movies.h) made from the
// sample's display flags, justification, background colour, box and default style, followed by
// the font's name as a Pascal string; equal descriptions are kept once by the media.
#pragma once

#include "Components.h"
#include "Movies.h"

// Display flags of text descriptions and samples.
enum {
  dfDontDisplay = 1 << 0,
  dfDontAutoScale = 1 << 1,
  dfClipToTextBox = 1 << 2,
  dfUseMovieBGColor = 1 << 3,
  dfShrinkTextBoxToFit = 1 << 4,
  dfScrollIn = 1 << 5,
  dfScrollOut = 1 << 6,
  dfHorizScroll = 1 << 7,
  dfReverseScroll = 1 << 8,
  dfContinuousScroll = 1 << 9,
  dfFlowHoriz = 1 << 10,
  dfContinuousKaraoke = 1 << 11,
  dfDropShadow = 1 << 12,
  dfAntiAlias = 1 << 13,
  dfKeyedText = 1 << 14,
  dfInverseHilite = 1 << 15,
  dfTextColorHilite = 1 << 16,
};

// Justifications (TextEdit's).
enum { teFlushDefault = 0, teCenter = 1, teFlushRight = -1, teFlushLeft = -2 };

// TextMediaFindNextText and MovieSearchText flags.
enum {
  findTextEdgeOK = 1 << 0,          // the sample at the start time is searched too
  findTextCaseSensitive = 1 << 1,
  findTextReverseSearch = 1 << 2,
  findTextWrapAround = 1 << 3,      // past the last (first) sample, go on from the first (last)
  findTextUseOffset = 1 << 4,       // start at *offset in the sample at the start time
  searchTextDontGoToFoundTime = 1L << 16,
  searchTextDontHiliteFoundText = 1L << 17,
  searchTextOneTrackOnly = 1L << 18,
  searchTextEnabledTracksOnly = 1L << 19,
};

// Sample data types for TextMediaSetTextSampleData (each applies to the next sample added).
enum {
  kTextEncodingSampleData = 'encd',      // UInt32
  kTextDropOffsetSampleData = 'drpo',    // Point {v, h}
  kTextDropTransparencySampleData = 'drpt',  // short
};

// Adds one text sample (the text, then its extension atoms) to the handler's media, which must be
// between BeginMediaEdits and EndMediaEdits. textColor, backColor, textBox and rgbHiliteColor may
// be null (black, white, the empty box, no colour). The duration is in the media's time scale;
// *sampleTime (may be null) receives the sample's media time. paramErr for a text over 32767
// bytes; the Movie Toolbox's error of adding the sample otherwise.
TL_API ComponentResult TextMediaAddTextSample(MediaHandler mh, Ptr text, unsigned long size, short fontNumber,
                                              short fontSize, Style textFace, RGBColor* textColor,
                                              RGBColor* backColor, short textJustification, Rect* textBox,
                                              long displayFlags, TimeValue scrollDelay, short hiliteStart,
                                              short hiliteEnd, RGBColor* rgbHiliteColor, TimeValue duration,
                                              TimeValue* sampleTime);
// Adds a sample that only highlights characters of the text shown before it: an empty text with
// 'hlit' and, with a colour, 'hclr'. It takes the last sample's description (paramErr when the
// media has none yet).
TL_API ComponentResult TextMediaAddHiliteSample(MediaHandler mh, short hiliteStart, short hiliteEnd,
                                                RGBColor* rgbHiliteColor, TimeValue duration, TimeValue* sampleTime);
// Sets data for the next sample added (see the types above); paramErr for another type or no data.
TL_API ComponentResult TextMediaSetTextSampleData(MediaHandler mh, void* data, OSType dataType);
// Finds text in the media's samples from a media time: forward, or backward with
// findTextReverseSearch. A sample is searched from *offset with findTextUseOffset (forward:
// occurrences that begin at or after it; backward: those that begin before it), else whole; the
// sample holding startTime is searched only with findTextEdgeOK or findTextUseOffset. Case is
// ignored for ASCII letters unless findTextCaseSensitive. Found: *foundTime and
// *foundDuration are the sample's media time and duration, *offset where the text begins in
// the sample's text; not found: *foundTime is -1 and the answer 0. A sample too short for its
// length reads as the text it holds.
TL_API ComponentResult TextMediaFindNextText(MediaHandler mh, Ptr text, long size, short findFlags,
                                             TimeValue startTime, TimeValue* foundTime, TimeValue* foundDuration,
                                             long* offset);
// Remembers the characters to highlight in the sample at a media time (the drawing does not show
// highlights). Each may be null for the reading side.
TL_API ComponentResult TextMediaHiliteTextSample(MediaHandler mh, TimeValue sampleTime, short hiliteStart,
                                                 short hiliteEnd, RGBColor* rgbHiliteColor);

// Searches the movie's text tracks (all of them in index order from *searchTrack, or that one
// only with searchTextOneTrackOnly; only enabled ones with searchTextEnabledTracksOnly; null:
// from the first) from the movie time *searchTime, with the find flags in the low 16 bits. The
// track's own search goes through the track's edits (media times back to movie times). Found:
// *searchTrack, *searchTime (the sample's movie time) and *searchOffset say where; the movie goes
// to that time unless searchTextDontGoToFoundTime, the text is highlighted unless
// searchTextDontHiliteFoundText. Not found: textNotFoundErr and nothing changed.
TL_API OSErr MovieSearchText(Movie theMovie, Ptr text, long size, long searchFlags, Track* searchTrack,
                             TimeValue* searchTime, long* searchOffset);
