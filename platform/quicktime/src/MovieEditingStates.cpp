// Edit states for undo: what a movie's tracks (or one track) play, kept so that the movie can
// be put back. A state is a token, as movies are: a disposed one is refused, never followed.
#include <map>
#include <memory>

#include "MovieEditing.h"

using namespace tlqt;

namespace {

// Snapshots of what tracks play are taken by the New calls, held in two static tables under number
// tokens, and copied back by the Use calls. A movie snapshot is a list of the same records that a
// track snapshot holds singly, so StateOf and Restore serve both. Movies, tracks and media are
// remembered by token instead of by pointer, and those tokens are compared before anything is put
// back. Using a state leaves it in its table, so it can be applied again until its Dispose call
// erases it.
struct CTrackState {
  uintptr_t fTrack = 0;
  CEdits fEdits;
  uintptr_t fMedia = 0;  // 0: the track had no media
  TimeScale fMediaScale = 0;
  CSampleTable fSamples;
  // Just the list lengths are kept for descriptions and data references. Restore cuts the lists
  // back to them, which relies on later entries having been added at the end.
  size_t fDescriptions = 0;
  size_t fDataRefs = 0;
};

struct CMovieState {
  uintptr_t fMovie = 0;
  std::vector<CTrackState> fTracks;
  TimeValue fSelectionTime = 0;
  TimeValue fSelectionDuration = 0;
};

template <typename State>
struct CStates {
  std::map<uintptr_t, std::unique_ptr<State>> fLive;
  // Counting from 1 keeps token 0 out of the table, so a null state is not found. The counter does
  // not step back after an erase, so a disposed token does not come to mean a newer state.
  uintptr_t fNext = 1;

  uintptr_t Add(std::unique_ptr<State> state) {
    const uintptr_t token = fNext++;
    fLive.emplace(token, std::move(state));
    return token;
  }
  // The table keeps ownership of what it returns. The pointer stays good while other states come
  // and go, and dies when its own token is erased.
  State* Find(uintptr_t token) {
    const auto it = fLive.find(token);
    return it == fLive.end() ? nullptr : it->second.get();
  }
};

CStates<CMovieState>& MovieStates() {
  static CStates<CMovieState> states;
  return states;
}

// This table counts its tokens apart from the movie table, so the same number can stand in both
// and name different states.
CStates<CTrackState>& TrackStates() {
  static CStates<CTrackState> states;
  return states;
}

// A track without media leaves the media fields at their zero defaults.
CTrackState StateOf(const CQTTrack& track) {
  CTrackState state;
  state.fTrack = track.fToken;
  state.fEdits = track.fEdits;
  if (const CQTMedia* media = track.fMedia.get()) {
    state.fMedia = media->fToken;
    state.fMediaScale = media->fTimeScale;
    state.fSamples = media->fSamples;
    state.fDescriptions = media->fDescriptions.size();
    state.fDataRefs = media->fDataRefs.size();
  }
  return state;
}

// Puts a track back as a state saw it (its media only when it is the same media). The copies
// are made before anything changes.
void Restore(CQTTrack* track, const CTrackState& state) {
  CEdits edits = state.fEdits;
  CQTMedia* media = track->fMedia.get();
  // When the track has been given other media since, the tokens differ and just the edits come
  // back; the saved samples would not describe the new media.
  const bool sameMedia = media && media->fToken == state.fMedia;
  CSampleTable samples;
  if (sameMedia) samples = state.fSamples;
  track->fEdits.swap(edits);
  track->fModification = NowSeconds();
  if (!sameMedia) return;
  std::swap(media->fSamples, samples);
  media->fTimeScale = state.fMediaScale;
  // Descriptions are handles, so each must be disposed of before its slot goes. With 1 saved and 3
  // present, the last two are dropped, last first; a list already shorter than the saved count is
  // left alone.
  while (media->fDescriptions.size() > state.fDescriptions) {
    DisposeHandle(media->fDescriptions.back());
    media->fDescriptions.pop_back();
  }
  // The test stops resize from growing a shorter list with blank references.
  if (media->fDataRefs.size() > state.fDataRefs) media->fDataRefs.resize(state.fDataRefs);
  media->fModification = NowSeconds();
}

}  // namespace

MovieEditState NewMovieEditState(Movie theMovie) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) {
    Result(invalidMovie);
    return nullptr;
  }
  MovieEditState made = nullptr;
  Result(Guarded([&]() -> OSErr {
    auto state = std::make_unique<CMovieState>();
    state->fMovie = movie->fToken;
    for (const auto& track : movie->fTracks) state->fTracks.push_back(StateOf(*track));
    state->fSelectionTime = movie->fSelectionTime;
    state->fSelectionDuration = movie->fSelectionDuration;
    made = reinterpret_cast<MovieEditState>(MovieStates().Add(std::move(state)));
    return noErr;
  }));
  return made;
}

OSErr UseMovieEditState(Movie theMovie, MovieEditState toState) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) return Result(invalidMovie);
  const CMovieState* state = MovieStates().Find(reinterpret_cast<uintptr_t>(toState));
  if (!state) return Result(invalidEditState);
  if (state->fMovie != movie->fToken) return Result(nonMatchingEditState);
  return Result(Guarded([&]() -> OSErr {
    // The tracks the state saw stay (those disposed of since cannot come back); the others go.
    std::vector<std::unique_ptr<CQTTrack>> kept, gone;
    std::vector<const CTrackState*> states;
    // The first pass only matches, so states runs parallel to the movie's tracks: states[i]
    // belongs to fTracks[i], and null marks a track the snapshot did not see.
    for (auto& track : movie->fTracks) {
      const CTrackState* seen = nullptr;
      for (const CTrackState& s : state->fTracks)
        if (s.fTrack == track->fToken) seen = &s;
      states.push_back(seen);
    }
    // Contents are restored while the movie still holds its tracks in the matched order; the moves
    // below empty these slots.
    for (size_t i = 0; i < movie->fTracks.size(); i++) {
      if (states[i]) Restore(movie->fTracks[i].get(), *states[i]);
    }
    // With tracks A, B, C now and a snapshot of A and C, kept becomes A, C and gone takes B. Kept
    // tracks stay in their present order. B is destroyed when gone leaves scope, after the movie
    // has its new list.
    for (size_t i = 0; i < movie->fTracks.size(); i++)
      (states[i] ? kept : gone).push_back(std::move(movie->fTracks[i]));
    movie->fTracks.swap(kept);
    movie->fSelectionTime = state->fSelectionTime;
    movie->fSelectionDuration = state->fSelectionDuration;
    movie->fModification = NowSeconds();
    return noErr;
  }));
}

OSErr DisposeMovieEditState(MovieEditState state) {
  // erase returns how many entries it removed, so an unknown token, or one disposed of twice,
  // gives 0 and is answered with invalidEditState.
  return Result(MovieStates().fLive.erase(reinterpret_cast<uintptr_t>(state)) ? OSErr(noErr)
                                                                                 : OSErr(invalidEditState));
}

TrackEditState NewTrackEditState(Track theTrack) {
  CQTTrack* track = AsTrack(theTrack);
  if (!track) {
    Result(invalidTrack);
    return nullptr;
  }
  TrackEditState made = nullptr;
  Result(Guarded([&]() -> OSErr {
    made = reinterpret_cast<TrackEditState>(TrackStates().Add(std::make_unique<CTrackState>(StateOf(*track))));
    return noErr;
  }));
  return made;
}

OSErr UseTrackEditState(Track theTrack, TrackEditState state) {
  CQTTrack* track = AsTrack(theTrack);
  if (!track) return Result(invalidTrack);
  const CTrackState* seen = TrackStates().Find(reinterpret_cast<uintptr_t>(state));
  if (!seen) return Result(invalidEditState);
  if (seen->fTrack != track->fToken) return Result(nonMatchingEditState);
  return Result(Guarded([&]() -> OSErr {
    Restore(track, *seen);
    return noErr;
  }));
}

OSErr DisposeTrackEditState(TrackEditState state) {
  return Result(TrackStates().fLive.erase(reinterpret_cast<uintptr_t>(state)) ? OSErr(noErr)
                                                                                 : OSErr(invalidEditState));
}
