// The movie clipboard: a movie on the scrap is its movie atom, flavour 'moov', whose data
// references name where its samples are (files by alias, memory by handle), so that a movie
// made from the scrap plays the same samples without copying them. A movie file never names
// memory, so the reader leaves 'hndl' references unresolved; the scrap resolves those this
// library put there itself (the handles of the movies it put, while they live), and no other.
#include <memory>
#include <utility>
#include <vector>

#include "MovieWriting.h"
#include "QuickDraw.h"
#include "Scrap.h"

using namespace tlqt;

namespace {

// The memory the movies put on the scrap read their samples from: each 'hndl' reference's bytes
// and its data.
std::vector<std::pair<CBytes, CDataSourceRef>>& ScrapMemory() {
  static std::vector<std::pair<CBytes, CDataSourceRef>> memory;
  return memory;
}

void RememberMemory(const CQTMovie& movie, bool keepOld) {
  std::vector<std::pair<CBytes, CDataSourceRef>> memory;
  if (keepOld) memory = ScrapMemory();
  for (const auto& track : movie.fTracks) {
    if (!track->fMedia) continue;
    for (const CMediaDataRef& ref : track->fMedia->fDataRefs)
      if (ref.fType == HandleDataHandlerSubType && ref.fSource) memory.emplace_back(ref.fRef, ref.fSource);
  }
  ScrapMemory().swap(memory);
}

void ResolveMemory(CQTMovie* movie) {
  for (const auto& track : movie->fTracks) {
    if (!track->fMedia) continue;
    for (CMediaDataRef& ref : track->fMedia->fDataRefs) {
      if (ref.fType != HandleDataHandlerSubType || ref.fSource) continue;
      for (const auto& [bytes, source] : ScrapMemory())
        if (bytes == ref.fRef) {
          ref.fSource = source;
          ref.fAttributes &= ~long(dataRefWasNotResolved);
          break;
        }
    }
  }
}

}  // namespace

OSErr PutMovieOnScrap(Movie theMovie, long movieScrapFlags) {
  CQTMovie* movie = AsMovie(theMovie);
  if (!movie) return Result(invalidMovie);
  return Result(Guarded([&]() -> OSErr {
    CMoviePlan plan;
    OSErr err = PlanAsItIs(*movie, std::string(), &plan);  // no file is "self": every reference outright
    CBytes moov;
    if (err == noErr) err = BuildMovieAtom(*movie, plan, &moov);
    if (err != noErr) return err;
    if (!(movieScrapFlags & movieScrapDontZeroScrap)) {
      err = OSErr(ClearCurrentScrap());
      if (err != noErr) return err;
    }
    ScrapRef scrap = nullptr;
    err = OSErr(GetCurrentScrap(&scrap));
    if (err == noErr) err = OSErr(PutScrapFlavor(scrap, kScrapFlavorTypeMovie, kScrapFlavorMaskNone, Size(moov.size()), moov.data()));
    if (err == noErr) RememberMemory(*movie, (movieScrapFlags & movieScrapDontZeroScrap) != 0);
    return err;
  }));
}

Movie NewMovieFromScrap(long newMovieFlags) {
  Movie made = nullptr;
  Result(Guarded([&]() -> OSErr {
    ScrapRef scrap = nullptr;
    OSErr err = OSErr(GetCurrentScrap(&scrap));
    Size size = 0;
    if (err == noErr) err = OSErr(GetScrapFlavorSize(scrap, kScrapFlavorTypeMovie, &size));
    if (err != noErr) return err;
    CBytes bytes(size_t(size > 0 ? size : 0));
    if (size > 0) err = OSErr(GetScrapFlavorData(scrap, kScrapFlavorTypeMovie, &size, bytes.data()));
    if (err != noErr) return err;
    bytes.resize(size_t(size));
    std::unique_ptr<CQTMovie> movie;
    err = ReadMovie(NewMemorySource(std::move(bytes)), &movie);
    if (err != noErr) return err;
    ResolveMemory(movie.get());
    made = AdoptReadMovie(std::move(movie), newMovieFlags);
    return noErr;
  }));
  return made;
}
