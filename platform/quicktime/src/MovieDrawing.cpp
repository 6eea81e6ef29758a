// The Movie Toolbox's drawing (Movies.h): the frame of a movie at a time, composited from its
// video tracks through the Image Compression Manager and its text tracks through the text media
// handler into a port; MoviesTask and UpdateMovie drawing into the movie's graphics world (and
// the tracks' own worlds), inside its display clip; the movie, poster and track pictures,
// recorded from a 32-bit graphics world the frame is drawn into.
#include <algorithm>
#include <map>
#include <vector>

#include "ComponentRegistry.h"
#include "FixMath.h"
#include "ImageCompression.h"
#include "ImageDrawing.h"
#include "MovieModel.h"
#include "Movies.h"
#include "QDOffscreen.h"
#include "TextMediaSamples.h"

using namespace tlqt;

namespace {

// A handle of the call's own, disposed of at the end.
class SHandle {
 public:
  explicit SHandle(Handle h) : fHandle(h) {}
  ~SHandle() {
    if (fHandle != nullptr) DisposeHandle(fHandle);
  }
  SHandle(const SHandle&) = delete;
  SHandle& operator=(const SHandle&) = delete;
  Handle Get() const { return fHandle; }

 private:
  Handle fHandle;
};

// The tracks a frame is drawn from.
enum EUsage { kInMovie, kInPoster, kOneTrack };

bool IsVisualTrack(Track track) {
  Media media = GetTrackMedia(track);
  if (media == nullptr) return false;
  OSType type = 0;
  GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  return type == VideoMediaType || type == TextMediaType;
}

bool Draws(Track track, EUsage usage) {
  if (usage == kOneTrack) return IsVisualTrack(track);
  const long wanted = usage == kInPoster ? trackUsageInPoster : trackUsageInMovie;
  return GetTrackEnabled(track) && (GetTrackUsage(track) & wanted) != 0 && IsVisualTrack(track);
}

// The track's rectangle (0, 0, height, width) through its matrix and the movie's.
MatrixRecord TrackToMovie(Track track) {
  MatrixRecord trackMatrix, movieMatrix;
  GetTrackMatrix(track, &trackMatrix);
  GetMovieMatrix(GetTrackMovie(track), &movieMatrix);
  ConcatMatrix(&trackMatrix, &movieMatrix);  // movieMatrix = track x movie
  return movieMatrix;
}

FixedRect TrackBox(Track track) {
  Fixed width = 0, height = 0;
  GetTrackDimensions(track, &width, &height);
  FixedRect box = {0, 0, 0, 0};
  if (width <= 0 || height <= 0) return box;
  box = FixedRect{0, 0, width, height};
  const MatrixRecord m = TrackToMovie(track);
  TransformFixedRect(&m, &box, nullptr);
  return box;
}

Rect Rounded(const FixedRect& r) {
  return Rect{short((r.top + 0x8000) >> 16), short((r.left + 0x8000) >> 16), short((r.bottom + 0x8000) >> 16),
              short((r.right + 0x8000) >> 16)};
}

bool Empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// The tracks drawn, back to front: higher layers first, one layer's tracks in their order.
std::vector<Track> TracksToDraw(Movie movie, EUsage usage, Track only) {
  std::vector<Track> tracks;
  if (only != nullptr) {
    if (Draws(only, kOneTrack)) tracks.push_back(only);
    return tracks;
  }
  const long count = GetMovieTrackCount(movie);
  // Movie files that mark no track for the poster (ffmpeg's mark tracks "in movie" only) have the
  // tracks of the movie as their poster.
  bool anyPoster = false;
  for (long i = 1; i <= count; ++i)
    anyPoster = anyPoster || (GetTrackUsage(GetMovieIndTrack(movie, i)) & trackUsageInPoster);
  if (usage == kInPoster && !anyPoster) usage = kInMovie;
  for (long i = 1; i <= count; ++i) {
    Track track = GetMovieIndTrack(movie, i);
    if (track != nullptr && Draws(track, usage)) tracks.push_back(track);
  }
  std::stable_sort(tracks.begin(), tracks.end(), [](Track a, Track b) { return GetTrackLayer(a) > GetTrackLayer(b); });
  return tracks;
}

// The track's sample at the movie time into the port (current while it draws), only inside the
// mask (null: everywhere).
OSErr DrawTrack(Track track, TimeValue time, CGrafPtr port, GDHandle device, RgnHandle mask) {
  Media media = GetTrackMedia(track);
  const TimeValue mediaTime = TrackTimeToMediaTime(time, track);
  if (mediaTime < 0 || mediaTime >= GetMediaDuration(media)) return noErr;  // nothing shown then
  SHandle data(NewHandle(0)), desc(NewHandle(0));
  if (data.Get() == nullptr || desc.Get() == nullptr) return memFullErr;
  long size = 0;
  OSErr err = GetMediaSample(media, data.Get(), 0, &size, mediaTime, nullptr, nullptr,
                             reinterpret_cast<SampleDescriptionHandle>(desc.Get()), nullptr, 1, nullptr, nullptr);
  if (err != noErr) return err;
  long mode = ditherCopy;
  RGBColor opColor = {0x8000, 0x8000, 0x8000};
  MediaGetGraphicsMode(GetMediaHandler(media), &mode, &opColor);
  if (!KnownDrawMode(short(mode))) mode = ditherCopy;
  OSType type = 0;
  GetMediaHandlerDescription(media, &type, nullptr, nullptr);
  if (type == TextMediaType) {
    Fixed width = 0, height = 0;
    GetTrackDimensions(track, &width, &height);
    HLock(data.Get());
    HLock(desc.Get());
    return DrawTextSample(reinterpret_cast<const UInt8*>(*data.Get()), size_t(size),
                          reinterpret_cast<const UInt8*>(*desc.Get()), size_t(GetHandleSize(desc.Get())), width,
                          height, TrackToMovie(track), short(mode), opColor, port, mask);
  }
  ImageDescriptionHandle image = reinterpret_cast<ImageDescriptionHandle>(desc.Get());
  if (GetHandleSize(desc.Get()) < long(sizeof(ImageDescription)) || (**image).width <= 0 || (**image).height <= 0)
    return badImageDescription;
  if (IsInstalledEffect((**image).cType)) return noErr;  // effects are not rendered
  // The image scaled to the track's dimensions, then the track's matrix and the movie's.
  Fixed width = 0, height = 0;
  GetTrackDimensions(track, &width, &height);
  FixedRect from = {0, 0, Long2Fix((**image).width), Long2Fix((**image).height)};
  MatrixRecord matrix;
  SetIdentityMatrix(&matrix);
  if (width > 0 && height > 0) ScaleMatrix(&matrix, FixDiv(width, from.right), FixDiv(height, from.bottom), 0, 0);
  MatrixRecord toMovie = TrackToMovie(track);
  ConcatMatrix(&matrix, &toMovie);
  HLock(data.Get());
  ImageSequence seq = 0;
  err = DecompressSequenceBeginS(&seq, image, *data.Get(), size, port, device, nullptr, &toMovie, short(mode), mask,
                                 0, codecNormalQuality, nullptr);
  if (err == noErr) err = SetDSequenceTransferMode(seq, short(mode), &opColor);
  if (err == noErr) err = DecompressSequenceFrameS(seq, *data.Get(), size, 0, nullptr, nullptr);
  if (seq != 0) CDSequenceEnd(seq);
  return err;
}

bool HasPixels(CGrafPtr port) { return port != nullptr && GetPixBaseAddr(GetPortPixMap(port)) != nullptr; }

// Draws the frame at the time into the port; the first error. For MoviesTask (ownWorlds) a track
// with a graphics world of its own draws there, the others into the port inside the movie's
// display clip; worlds without pixels get nothing.
OSErr DrawFrame(Movie movie, TimeValue time, EUsage usage, Track only, CGrafPtr port, GDHandle device,
                bool ownWorlds = false) {
  OSErr first = noErr;
  const CQTMovie* model = AsMovie(movie);
  for (Track track : TracksToDraw(movie, usage, only)) {
    CGrafPtr into = port;
    GDHandle intoDevice = device;
    RgnHandle mask = nullptr;
    if (ownWorlds) {
      const CQTTrack* t = AsTrack(track);
      if (t->fGWorld != nullptr) {
        into = IsValidPort(t->fGWorld) ? t->fGWorld : nullptr;
        intoDevice = t->fGDevice;
      } else if (model != nullptr) {
        mask = model->fDisplayClip;
      }
      if (!HasPixels(into)) continue;
    }
    const OSErr err = DrawTrack(track, time, into, intoDevice, mask);
    if (first == noErr) first = err;
  }
  return first;
}

// The box of the frame: of the tracks drawn, through their matrices and the movie's.
Rect FrameBox(Movie movie, EUsage usage, Track only) {
  FixedRect bounds = {0, 0, 0, 0};
  bool any = false;
  for (Track track : TracksToDraw(movie, usage, only)) {
    const FixedRect box = TrackBox(track);
    if (box.right <= box.left || box.bottom <= box.top) continue;
    if (!any) {
      bounds = box;
      any = true;
      continue;
    }
    bounds.left = std::min(bounds.left, box.left);
    bounds.top = std::min(bounds.top, box.top);
    bounds.right = std::max(bounds.right, box.right);
    bounds.bottom = std::max(bounds.bottom, box.bottom);
  }
  return Rounded(bounds);
}

// A picture of the frame in the box: drawn over white into a 32-bit world of the box, whose
// pixels are then recorded.
PicHandle FramePicture(Movie movie, TimeValue time, EUsage usage, Track only, const Rect& box) {
  if (Empty(box)) {
    Result(noErr);
    return nullptr;
  }
  GWorldPtr world = nullptr;
  OSErr err = NewGWorld(&world, 32, &box, nullptr, nullptr, 0);
  if (err != noErr) {
    Result(err);
    return nullptr;
  }
  PicHandle picture = nullptr;
  LockPixels(GetGWorldPixMap(world));
  {
    SGWorldSetter current(world, nullptr);
    const RGBColor white = {0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    EraseRect(&box);
    err = DrawFrame(movie, time, usage, only, world, nullptr);
    if (err == noErr) {
      ClipRect(&box);
      const OpenCPicParams header = {box, 0x00480000, 0x00480000, -2, 0, 0};
      picture = OpenCPicture(&header);
      if (picture == nullptr) {
        err = QDError() != noErr ? QDError() : OSErr(memFullErr);
      } else {
        const BitMap* bits = GetPortBitMapForCopyBits(world);
        CopyBits(bits, bits, &box, &box, srcCopy, nullptr);
        err = QDError();
        ClosePicture();
        if (err == noErr) err = QDError();
        if (err != noErr) {
          KillPicture(picture);
          picture = nullptr;
        }
      }
    }
  }
  DisposeGWorld(world);
  Result(err);
  return picture;
}

// What a movie last drew into its port, so that MoviesTask draws only when something changed.
struct CDrawn {
  TimeValue fTime = -1;
  CGrafPtr fPort = nullptr;
  Rect fBox{};
  bool fWanted = true;  // UpdateMovie asked for a drawing
};

std::map<Movie, CDrawn>& Drawn() {
  static auto* drawn = new std::map<Movie, CDrawn>;
  return *drawn;
}

// Draws the movie into its port when it needs it; the drawing's error.
OSErr Task(Movie movie) {
  if (!GetMovieActive(movie)) return noErr;
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetMovieGWorld(movie, &port, &device);
  Rect box;
  GetMovieBox(movie, &box);
  const TimeValue time = GetMovieTime(movie, nullptr);
  CDrawn& drawn = Drawn()[movie];
  if (!drawn.fWanted && drawn.fTime == time && drawn.fPort == port && EqualRect(&drawn.fBox, &box)) return noErr;
  drawn = CDrawn{time, port, box, false};
  return DrawFrame(movie, time, kInMovie, nullptr, port, device, true);
}

}  // namespace

void MoviesTask(Movie theMovie, long) {
  Result(Guarded([&]() -> OSErr {
    MoviesTaskTime(theMovie);
    if (theMovie != nullptr) return AsMovie(theMovie) == nullptr ? OSErr(invalidMovie) : Task(theMovie);
    // Every movie; what movies that are gone left behind is forgotten.
    for (auto it = Drawn().begin(); it != Drawn().end();)
      it = AsMovie(it->first) == nullptr ? Drawn().erase(it) : std::next(it);
    OSErr first = noErr;
    for (Movie movie : LiveMovies()) {
      const OSErr err = Task(movie);
      if (first == noErr) first = err;
    }
    return first;
  }));
}

OSErr UpdateMovie(Movie theMovie) {
  return Result(Guarded([&]() -> OSErr {
    if (AsMovie(theMovie) == nullptr) return invalidMovie;
    Drawn()[theMovie].fWanted = true;
    return noErr;
  }));
}

PicHandle GetMoviePict(Movie theMovie, TimeValue time) {
  PicHandle picture = nullptr;
  const OSErr err = Guarded([&]() -> OSErr {
    if (AsMovie(theMovie) == nullptr) return invalidMovie;
    Rect box;
    GetMovieBox(theMovie, &box);
    picture = FramePicture(theMovie, time, kInMovie, nullptr, box);
    return GetMoviesError();
  });
  Result(err);
  return err == noErr ? picture : nullptr;
}

PicHandle GetMoviePosterPict(Movie theMovie) {
  PicHandle picture = nullptr;
  const OSErr err = Guarded([&]() -> OSErr {
    if (AsMovie(theMovie) == nullptr) return invalidMovie;
    picture = FramePicture(theMovie, GetMoviePosterTime(theMovie), kInPoster, nullptr,
                           FrameBox(theMovie, kInPoster, nullptr));
    return GetMoviesError();
  });
  Result(err);
  return err == noErr ? picture : nullptr;
}

PicHandle GetTrackPict(Track theTrack, TimeValue time) {
  PicHandle picture = nullptr;
  const OSErr err = Guarded([&]() -> OSErr {
    if (AsTrack(theTrack) == nullptr) return invalidTrack;
    Movie movie = GetTrackMovie(theTrack);
    picture = FramePicture(movie, time, kOneTrack, theTrack, FrameBox(movie, kOneTrack, theTrack));
    return GetMoviesError();
  });
  Result(err);
  return err == noErr ? picture : nullptr;
}

void SetTrackGWorld(Track theTrack, CGrafPtr port, GDHandle gdh, TrackTransferUPP, long) {
  Result(Guarded([&]() -> OSErr {
    CQTTrack* track = AsTrack(theTrack);
    if (track == nullptr) return invalidTrack;
    track->fGWorld = port;
    track->fGDevice = port != nullptr ? gdh : nullptr;
    Drawn()[ToRef(track->fMovie)].fWanted = true;
    return noErr;
  }));
}

void SetMovieDisplayClipRgn(Movie theMovie, RgnHandle theClip) {
  Result(Guarded([&]() -> OSErr {
    CQTMovie* movie = AsMovie(theMovie);
    if (movie == nullptr) return invalidMovie;
    RgnHandle copy = nullptr;
    if (theClip != nullptr) {
      copy = NewRgn();
      if (copy == nullptr) return memFullErr;
      CopyRgn(theClip, copy);
    }
    if (movie->fDisplayClip != nullptr) DisposeRgn(movie->fDisplayClip);
    movie->fDisplayClip = copy;
    Drawn()[theMovie].fWanted = true;
    return noErr;
  }));
}
