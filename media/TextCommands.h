// Text tracks: text and highlight samples, the search of a movie's text, the per-track text
// styles new samples take, and chapter lists.
//
// A text track is a track whose media type is 'text'; commands on a track answer -2018
// (mediaTypesDontMatch) for any other. Every command answers -2010 for a movie reference that
// is not a live movie and the Movie Toolbox's error of the track lookup (-2009 for an id the
// movie does not have). Times and durations are in the movie's time scale; a time of -1 means the
// end of the track, and the time used is written back.
//
// A chapter list is a disabled text track, of the size of the track it belongs to, with one
// sample per chapter: that track refers to it with a 'chap' track reference, and players show
// its samples as the movie's chapters.
//
// Texts from 4D may carry UTF-8 as "base64:" followed by its Base64 (DecodeText): such a text
// becomes the decoded bytes and its sample is marked with the text encoding 256 (UTF-8).
#pragma once

#include "MacTypes.h"

class CArray;
class CTextBlock;

enum {
  kTextEncodingUTF8 = 256,  // the 'encd' sample data of a decoded text
};

// A zero-terminated text that is "base64:" (exactly, case included) followed by standard Base64
// (A-Z, a-z, 0-9, '+', '/', '=' only as trailing padding, at least 2 significant characters, a
// last group of 2 or 3 characters or none) of bytes that are well-formed UTF-8 up to their first
// zero byte, without control characters other than tab, line feed and carriage return, is
// replaced in place by those bytes, zero-terminated: answers 256. Any other text is left alone:
// answers 0.
long DecodeText(char* text);

// ---- the commands ----
// Searches the movie's text from a movie time (MovieSearchText with the flags as given; a track
// id of 0 lets every text track be searched and writes 0 back). Found: the time, offset and
// track of the occurrence; not found: the Movie Toolbox's textNotFoundErr.
long TL_SearchText(long movie, unsigned char* text, long flags, long* time, long* offset, long* track);
// Adds a text sample with the track's text attributes.
long TL_AddTextSample(long movie, long track, long* time, long duration, CTextBlock* text, long displayFlags,
                      long scrollDelay, long hiliteStart, long hiliteEnd);
// Builds a chapter list for a track from titles (a string or text array) and start times (a
// longint array of the same size); times outside 0 to the track's duration are left out, and
// no list is made when none is left (answers 0, *chapterTrack 0). Each chapter lasts until the
// next one starts, the last until the end of the track. Replaces the track's 'chap' references
// once every chapter is in place; on an error nothing is changed.
long TL_AddChapterList(long movie, long* chapterTrack, long referenceTrack, CArray* titles, CArray* times);

long TL_SetTextMediaStyle(long movie, long track, unsigned char* fontName, long size, long face);
long TL_GetTextMediaStyle(long movie, long track, unsigned char* fontName, long* size, long* face);
long TL_SetTextMediaJust(long movie, long track, long justification);
long TL_GetTextMediaJust(long movie, long track, long* justification);
long TL_SetTextMediaColors(long movie, long track, long textColor, long backColor, long hiliteColor);
long TL_GetTextMediaColors(long movie, long track, long* textColor, long* backColor, long* hiliteColor);
long TL_SetTextMediaBox(long movie, long track, long left, long top, long right, long bottom);
long TL_GetTextMediaBox(long movie, long track, long* left, long* top, long* right, long* bottom);
long TL_SetTextMediaDrop(long movie, long track, long horizontal, long vertical, long transparency);
long TL_GetTextMediaDrop(long movie, long track, long* horizontal, long* vertical, long* transparency);

// ---- not in the command table ----
long TL_SetTextLinkToURL(long movie, long track, long a, long b, long c, long d, CTextBlock* url);  // nothing, 0
long TL_SetTextDisplayCallback(long a, long b, long c);                                            // nothing, 0
long TL_GetTextDisplayCallback(long a, long b, long c);                                            // nothing, 0
// A text sample whose every attribute is an argument: the box (left -1: the whole track),
// colours (host colours, the highlight one converted as given), font, size, face, justification
// (0, 1 centre, 2 right), display flags, scroll delay, highlight and drop shadow offset (both
// non-zero, else 6 and 6). The text is used as it is (no "base64:" decoding).
long TL_AddTextSample(long movie, long track, long* time, long duration, CTextBlock* text, long boxLeft, long boxTop,
                      long boxRight, long boxBottom, long textColor, long backColor, unsigned char* fontName,
                      long size, long face, long justification, long displayFlags, long scrollDelay,
                      long hiliteStart, long hiliteEnd, long hiliteColor, long dropHorizontal, long dropVertical);
// Adds a sample that highlights characters start to end of the text shown before it, in the
// track's highlight colour.
long TL_AddTextHiliteSample(long movie, long track, long* time, long duration, long hiliteStart, long hiliteEnd);
// The chapters of a chapter track: the first track (in index order) that refers to it with
// 'chap' (0 when none does), and, when the arrays are given (both undefined: not read), the
// title and start time of each sample. A title is the sample's text, cut to 255 characters and
// to the bytes the sample holds.
long TL_GetChapterList(long movie, long chapterTrack, long* referenceTrack, CArray* titles, CArray* times);
