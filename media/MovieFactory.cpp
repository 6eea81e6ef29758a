// The movie registry and the factories that make movie objects.
#include <string.h>

#include <new>

#include "Aliases.h"
#include "AudioMetering.h"
#include "GenericList.h"
#include "MacMemory.h"
#include "Movie.h"
#include "MovieArea.h"
#include "QuickDraw.h"
#include "ScopeGuards.h"

generic_list* CMovieFactory::fMovies = nullptr;

namespace {

OSErr MemoryError() { return MemError() != noErr ? MemError() : (OSErr)memFullErr; }

// Wraps a movie that has just been made in a new registered object. On failure the half-built
// object is deleted, which disposes of the movie, once.
template <class Initializer>
OSErr AdoptMovie(Movie movie, Initializer initialize, CMovie** out) {
  SOwnedMovie owned(movie);
  CMovie* object = new (std::nothrow) CMovie();
  if (object == nullptr) return memFullErr;
  owned.Release();  // Initialize hands the movie to the object, also when it fails
  OSErr err = initialize(object);
  if (err == noErr) err = CMovieFactory::LinkMovie(object);
  if (err != noErr) {
    delete object;
    return err;
  }
  *out = object;
  return noErr;
}

}  // namespace

// ---- the registry ----

void CMovieFactory::InitFactory() {
  if (fMovies == nullptr) fMovies = GenericListCreate();
}

void CMovieFactory::DeinitFactory() {
  if (fMovies == nullptr) return;
  // Destroying a movie removes it from the registry: walk a copy.
  generic_list* copy = GenericListCopy(fMovies);
  if (copy != nullptr) {
    GenericListForEach(copy, &CMovieFactory::_DestroyMovie, nullptr);
    GenericListDestroy(copy);
  } else {
    while (CMovie* movie = static_cast<CMovie*>(GenericListItem(fMovies, 0))) DestroyMovie(movie);
  }
  GenericListDestroy(fMovies);
  fMovies = nullptr;
}

void CMovieFactory::_DestroyMovie(void* movie, void*) { DestroyMovie(static_cast<CMovie*>(movie)); }

bool CMovieFactory::IsAMovie(const void* movie) {
  return movie != nullptr && fMovies != nullptr && GenericListContains(fMovies, movie);
}

CMovie* LiveMovie(long reference) {
  void* object = reinterpret_cast<void*>(reference);
  return CMovieFactory::IsAMovie(object) ? static_cast<CMovie*>(object) : nullptr;
}

OSErr MoviesErrorOr(OSErr fallback) {
  const OSErr err = GetMoviesError();
  return err != noErr ? err : fallback;
}

long FindTrack(long movie, long trackID, CMovie** object, Track* track) {
  *track = nullptr;
  *object = LiveMovie(movie);
  if (*object == nullptr) return invalidMovie;
  *track = GetMovieTrack((*object)->GetMovie(), trackID);
  return *track != nullptr ? (long)noErr : (long)MoviesErrorOr(invalidTrack);
}

OSType MediaTypeOf(Track track) {
  OSType type = 0;
  Media media = track != nullptr ? GetTrackMedia(track) : nullptr;
  if (media != nullptr) GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type;
}

long FindTrackOfType(long movie, long trackID, OSType mediaType, CMovie** object, Track* track) {
  const long found = FindTrack(movie, trackID, object, track);
  if (found != noErr) return found;
  if (MediaTypeOf(*track) != mediaType) {
    *track = nullptr;
    return mediaTypesDontMatch;
  }
  return noErr;
}

TimeValue MovieToMediaTime(long value, Movie movie, Media media) {
  TimeRecord r = {};
  r.value.lo = (UInt32)value;
  r.value.hi = value < 0 ? -1 : 0;
  r.scale = GetMovieTimeScale(movie);
  ConvertTimeScale(&r, GetMediaTimeScale(media));
  return (TimeValue)r.value.lo;
}

OSErr CMovieFactory::LinkMovie(CMovie* movie) {
  if (fMovies == nullptr) return paramErr;
  return GenericListAdd(fMovies, movie);
}

void CMovieFactory::UnlinkMovie(CMovie* movie) {
  if (fMovies != nullptr) GenericListRemove(fMovies, movie);
}

void CMovieFactory::DestroyMovie(CMovie* movie) {
  if (!IsAMovie(movie)) return;
  // A movie still shown in an area (the factory's shut-down): the area's controller goes first
  // and the area is left empty, never pointing at a freed movie.
  if (movie->fArea) movie->fArea->ForgetMovie(movie);
  EndVolumeMeteringSessionsForMovie(movie);
  EndFreqMeteringSessionsForMovie(movie);
  UnlinkMovie(movie);
  delete movie;
}

// ---- factories ----

OSErr CMovieFactory::CreateMovie(CMovie** movie) {
  if (movie == nullptr) return paramErr;
  *movie = nullptr;
  Movie made = nullptr;
  {
    SQTMLWMgrPortSetter port;  // movies take the current port as their graphics world
    made = NewMovie(newMovieActive);
  }
  if (made == nullptr) return MoviesErrorOr(memFullErr);
  return AdoptMovie(made, [made](CMovie* object) { return object->Initialize(made, movieInDataForkResID); }, movie);
}

OSErr CMovieFactory::CreateMovieFromDataRef(Handle dataRef, OSType dataRefType, CMovie** movie) {
  if (movie == nullptr) return paramErr;
  *movie = nullptr;
  Movie made = nullptr;
  short resID = 0;
  OSErr err;
  {
    SQTMLWMgrPortSetter port;  // movies take the current port as their graphics world
    err = NewMovieFromDataRef(&made, newMovieActive, &resID, dataRef, dataRefType);
  }
  if (err != noErr || made == nullptr) {
    if (made != nullptr) DisposeMovie(made);
    return err != noErr ? err : (OSErr)noMovieFound;
  }
  return AdoptMovie(
      made, [&](CMovie* object) { return object->Initialize(made, resID, dataRef, dataRefType); }, movie);
}

OSErr CMovieFactory::CreateMovieFromURL(const char* url, long length, CMovie** movie) {
  if (movie == nullptr) return paramErr;
  *movie = nullptr;
  if (length < 0 || (url == nullptr && length > 0)) return paramErr;
  // The URL as the data reference wants it: the characters and a terminating zero.
  Handle dataRef = NewHandleClear(length + 1);
  if (dataRef == nullptr) return MemoryError();
  if (length > 0) memcpy(*dataRef, url, (size_t)length);
  OSErr err = CreateMovieFromDataRef(dataRef, URLDataHandlerSubType, movie);
  DisposeHandle(dataRef);
  return err;
}

OSErr CMovieFactory::CreateMovieFromFile(const FSSpec* theSpec, CMovie** movie) {
  if (movie == nullptr) return paramErr;
  *movie = nullptr;
  if (theSpec == nullptr) return paramErr;
  AliasHandle alias = nullptr;
  OSErr err = QTNewAlias(theSpec, &alias, true);
  if (err == noErr && alias == nullptr) err = memFullErr;
  if (err == noErr) err = CreateMovieFromDataRef(reinterpret_cast<Handle>(alias), AliasDataHandlerSubType, movie);
  if (alias != nullptr) DisposeHandle(reinterpret_cast<Handle>(alias));
  return err;
}
