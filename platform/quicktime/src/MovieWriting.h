// The movie file writer in two parts: what is written and the movie atom built from it
// (MovieFileWriter.cpp), and the files it goes into (MovieFiles.cpp: movie files made, movie
// atoms saved into them, flattened copies).
#pragma once

#include <string>
#include <vector>

#include "MovieAtoms.h"
#include "MovieModel.h"

namespace tlqt {

// A media data reference as the file names it: self means the file written.
struct CRefOut {
  bool self = false;
  OSType type = 0;
  CBytes bytes;
};

// Sample data a flattened chunk copies: where it is read, how many bytes.
struct CPiece {
  CDataSource* source;
  SInt64 offset;
  SInt64 size;
};

// A chunk of a track as written: its samples (all of one description) and where they lie.
struct CChunkOut {
  UInt32 samples = 0;
  UInt32 description = 0;
  SInt64 offset = 0;  // in the file written (flattening: placed by PlaceChunks)
  // Flattening only: the data copied into it (pieces of its track's plan), its bytes, and the
  // movie time of its first sample, which orders the chunks of all tracks in the file.
  size_t firstPiece = 0;
  size_t pieces = 0;
  SInt64 bytes = 0;
  SInt64 movieTime = 0;
};

struct CTrackPlan {
  const CQTTrack* track = nullptr;
  std::vector<CRefOut> dataRefs;  // as written (a flattened track has one self reference)
  std::vector<CChunkOut> chunks;
  std::vector<CPiece> pieces;
};

// Where a flattened chunk comes in the file: its track and its index there.
struct CChunkPlace {
  size_t track;
  size_t chunk;
};

struct CMoviePlan {
  // Whether the track of an id is written.
  bool Writes(long id) const;

  std::vector<CTrackPlan> tracks;
  bool flattened = false;    // every sample in the file itself
  bool wideOffsets = false;  // 'co64' instead of 'stco'
  std::string targetPath;    // the file written to
  // Flattening: the chunks of all tracks in the order of the file, and the bytes they hold.
  std::vector<CChunkPlace> order;
  SInt64 dataBytes = 0;
};

// The POSIX path of a file a theSpec names (it need not exist); empty when there is none.
std::string PathOf(const FSSpec& theSpec);

// Whether a media of the movie reads its samples from the target file.
OSErr MovieReadsFile(const CQTMovie& movie, const std::string& target, bool* reads);
// The tracks of a movie written where their samples are now (saving a movie into its file):
// one chunk per run of samples, data references as the movie has them (those naming the target
// as self references).
OSErr PlanAsItIs(const CQTMovie& movie, const std::string& target, CMoviePlan* plan);
// The tracks of a self-contained copy (the enabled ones only with flattenActiveTracksOnly):
// chunks of about half a second of each track, in the order of their movie time. fBsyErr when
// the target is a file the movie reads samples from.
OSErr PlanFlatten(const CQTMovie& movie, long flags, const std::string& target, CMoviePlan* plan);
// Gives the flattened chunks their offsets, one after another from dataStart, and chooses the
// width of the offsets.
void PlaceChunks(CMoviePlan* plan, SInt64 dataStart);

// The movie atom, whole (head included).
OSErr BuildMovieAtom(const CQTMovie& movie, const CMoviePlan& plan, CBytes* out);

}  // namespace tlqt
