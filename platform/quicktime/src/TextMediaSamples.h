// Text samples inside the stand-in: their layout, and the search of a media's text that
// TextMediaFindNextText and MovieSearchText share.
#pragma once

#include <stddef.h>

#include "MovieModel.h"
#include "TextMedia.h"

namespace tlqt {

// A text sample's parts. The text is cut to the bytes the sample holds when its 16-bit length
// says more; a sample under 2 bytes has no text.
struct CTextSampleView {
  const UInt8* fText = nullptr;
  size_t fLength = 0;
  const UInt8* fAtoms = nullptr;  // the extension atoms after the text
  size_t fAtomBytes = 0;
};
CTextSampleView ViewTextSample(const UInt8* bytes, size_t size);
// The data of the first extension atom of a type; false when there is none, or when an atom
// before it is damaged (a size under 8 or past the sample).
bool FindTextSampleAtom(const CTextSampleView& view, OSType type, const UInt8** data, size_t* size);

struct CFoundText {
  bool fFound = false;
  TimeValue fTime = -1;  // media time and duration of the sample
  TimeValue fDuration = 0;
  long fOffset = 0;      // in the sample's text
};
// TextMediaFindNextText's search (see TextMedia.h) on a media; an error only when a sample's
// data cannot be read.
OSErr FindTextInMedia(const CQTMedia& media, const UInt8* text, size_t size, short findFlags, TimeValue startTime,
                      long startOffset, CFoundText* found);

}  // namespace tlqt

namespace tlqt {

// Draws a text sample (its bytes and its description, in machine byte order) of a track of the
// size through the matrix (track to port coordinates) into the port's pixels, only inside the
// mask (port coordinates; null for none), with the media's graphics mode and operation colour;
// keyed text (dfKeyedText) leaves out its back colour and blends its anti-aliased edges. Nothing
// for dfDontDisplay. The error of the drawing: a missing font file or font engine (QDError), an
// unknown mode, invalidSampleDescription for a description too short for a text one.
OSErr DrawTextSample(const UInt8* sample, size_t size, const UInt8* description, size_t descriptionSize,
                     Fixed trackWidth, Fixed trackHeight, const MatrixRecord& toPort, short mode,
                     const RGBColor& opColor, CGrafPtr port, RgnHandle mask);

}  // namespace tlqt
