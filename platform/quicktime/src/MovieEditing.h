// What the editing calls share (MovieEditing.cpp): edit lists cut at points, joined where they
// play on from one another, converted between movie time scales; references to another media's
// samples; the progress of an edit; segments of a movie planned and then put into another.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "MovieModel.h"

namespace tlqt {

typedef std::vector<CEdit> CEdits;
inline bool operator==(const CEdit& a, const CEdit& b) {
  return a.fDuration == b.fDuration && a.fMediaTime == b.fMediaTime && a.fRate == b.fRate;
}

// The time scales an edit list is read in: its movie's and its media's.
struct CScales {
  TimeScale movie;
  TimeScale media;
};
CScales ScalesOf(const CQTTrack& track);

// The edits that play [start, start + duration) (cut at both ends; empty time where the list
// ends before).
CEdits SliceEdits(const CEdits& edits, SInt64 start, SInt64 duration, const CScales& scales);
// Takes [start, start + duration) out of the list (what lies past its end is nothing).
void RemoveEdits(CEdits* edits, SInt64 start, SInt64 duration, const CScales& scales);
// Puts pieces in at a point (past the end: after empty time up to it).
// Both join the edits at the seams they make when one edit plays exactly what the two did, and
// drop edits of no duration there.
void InsertEdits(CEdits* edits, SInt64 at, const CEdits& pieces, const CScales& scales);
SInt64 TotalOf(const CEdits& edits);
// Plays [start, start + oldDuration) in newDuration (the part of it the list holds, scaled
// alike): durations scaled at their ends, rates so that each edit shows the media it showed.
OSErr ScaleEdits(CEdits* edits, SInt64 start, SInt64 oldDuration, SInt64 newDuration, const CScales& scales);
// Pieces from one movie scale to another, converted at their ends so that they add up.
CEdits ConvertEdits(const CEdits& pieces, TimeScale from, TimeScale to);

// Adds to a media references to the samples a source track's edits play, with the data
// references and descriptions they need (each added once).
class CSampleCopier {
 public:
  CSampleCopier(const CQTTrack& source, CQTMedia* destination);
  // A piece of the source's edits (its duration in pieceScale, the destination's movie scale)
  // as pieces that play the copied samples in the destination.
  OSErr Copy(const CEdit& piece, TimeScale pieceScale, CEdits* out);

 private:
  OSErr DataRefIndex(long sourceIndex, long* index);
  OSErr DescriptionIndex(long sourceIndex, long dataRef, long* index);

  const CQTTrack& fSource;
  CQTMedia* fDestination;
  std::map<long, long> fRefs;
  std::map<std::pair<long, long>, long> fDescriptions;
};

// The pieces a destination track gets for a slice of a source track (in sliceScale): the same
// media times when it is the source's media, else references to the source's samples.
OSErr PiecesFor(const CQTTrack& source, const CEdits& slice, TimeScale sliceScale, CQTTrack* destination,
                CEdits* out);

// The movie's progress procedure around an edit: open and an update of 0 before anything
// changes (false when it asks to stop), then an update of 1 and close.
class CEditProgress {
 public:
  CEditProgress(CQTMovie* movie, short operation);
  ~CEditProgress();
  bool Begin();
  void End(bool done);

 private:
  bool Say(short message, Fixed fraction);
  CQTMovie* fMovie;
  short fOperation;
  bool fOpen = false;
};

// A segment of a movie: what each of its tracks with media plays in it.
struct CTrackSlice {
  const CQTTrack* fTrack;
  CEdits fEdits;  // in the source movie's scale
};
struct CMovieSegment {
  const CQTMovie* fSource = nullptr;
  SInt64 fDuration = 0;
  std::vector<CTrackSlice> fTracks;
};
OSErr PlanMovieSegment(const CQTMovie& source, SInt64 start, SInt64 duration, CMovieSegment* segment);
// Puts a segment into a movie at a point (its scale), after taking [removeStart, removeStart +
// removeDuration) out (a paste over the selection); *inserted: the segment's length there. The
// movie changes only when everything could be made.
OSErr ApplyMovieSegment(const CMovieSegment& segment, CQTMovie* destination, SInt64 at, SInt64 removeStart,
                        SInt64 removeDuration, SInt64* inserted);

// CopyTrackSettings and CopyMovieSettings.
void CopySettings(const CQTTrack& source, CQTTrack* destination);
void CopySettings(const CQTMovie& source, CQTMovie* destination);

}  // namespace tlqt
