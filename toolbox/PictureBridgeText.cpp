// Text drawn through QuickTime: a one-sample text track of a movie made for the call, drawn once
// into the graphics world current at the call.
#include "FixMath.h"
#include "HandleUtils.h"
#include "ImageCompression.h"
#include "Movies.h"
#include "PictureBridge.h"
#include "QDOffscreen.h"
#include "ScopeGuards.h"
#include "TextMedia.h"

namespace {

constexpr TimeScale kTextTimeScale = 600;

// The error of the Movie Toolbox's last call, or fallback when it says none.
OSErr MoviesErrorOr(OSErr fallback) {
  const OSErr err = GetMoviesError();
  return err != noErr ? err : fallback;
}

}  // namespace

OSErr QTDrawText(const void* text, long length, const Rect* destRect, short justification, long displayFlags) {
  if (text == nullptr || length <= 0 || destRect == nullptr || EmptyRect(destRect)) return paramErr;

  // What is current at the call; the guard puts the world and device back on every way out.
  CGrafPtr savedWorld = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedWorld, &savedDevice);
  SQTMLGWorldSetter restore(savedWorld, savedDevice);
  const short font = GetPortTextFont(savedWorld);
  const short size = GetPortTextSize(savedWorld);
  const Style face = GetPortTextFace(savedWorld);
  RGBColor foreColor, backColor;
  GetForeColor(&foreColor);
  GetBackColor(&backColor);

  // The text box at (0, 0), mapped onto the destination.
  Rect box = *destRect;
  OffsetRect(&box, static_cast<short>(-destRect->left), static_cast<short>(-destRect->top));
  MatrixRecord matrix;
  RectMatrix(&matrix, &box, destRect);

  SOwnedMovie movie;
  {
    SQTMLWMgrPortSetter wmgrPort;
    movie.Reset(NewMovie(newMovieActive));
  }
  OSErr err = movie.Get() == nullptr ? MoviesErrorOr(memFullErr) : OSErr(noErr);
  SOwnedHandle dataRef;
  if (err == noErr) err = NewQTMLHandle(dataRef.Out(), 0, false);
  Component dataHandler = nullptr;
  if (err == noErr) {
    dataHandler = GetDataHandler(dataRef, HandleDataHandlerSubType, kDataHCanWrite);
    if (dataHandler == nullptr) err = MoviesErrorOr(noDataHandler);
  }
  if (err != noErr) return err;

  Track track = NewMovieTrack(movie, Long2Fix(box.right), Long2Fix(box.bottom), 0);
  if (track == nullptr) return MoviesErrorOr(memFullErr);
  SetTrackMatrix(track, &matrix);
  Media media = NewTrackMedia(track, TextMediaType, kTextTimeScale, dataRef, HandleDataHandlerSubType);
  if (media == nullptr) return MoviesErrorOr(memFullErr);
  MediaHandler handler = GetMediaHandler(media);
  err = SetMediaDataHandler(media, 1, dataHandler);
  if (err != noErr) return err;

  // One second of the movie, in the media's time scale.
  TimeRecord oneSecond = {};
  oneSecond.value.lo = static_cast<UInt32>(GetMovieTimeScale(movie));
  oneSecond.scale = GetMovieTimeScale(movie);
  ConvertTimeScale(&oneSecond, GetMediaTimeScale(media));
  err = BeginMediaEdits(media);
  if (err != noErr) return err;
  err = static_cast<OSErr>(TextMediaAddTextSample(
      handler, static_cast<Ptr>(const_cast<void*>(text)), static_cast<unsigned long>(length), font, size, face,
      &foreColor, &backColor, justification, &box, displayFlags, 0, 0, 0, nullptr,
      static_cast<TimeValue>(oneSecond.value.lo), nullptr));
  const OSErr endErr = EndMediaEdits(media);
  if (err == noErr) err = endErr;
  if (err != noErr) return err;

  err = InsertMediaIntoTrack(track, 0, 0, GetMediaDuration(media), fixed1);
  if (err != noErr) return err;
  SetMovieTimeValue(movie, 0);
  SetTrackGWorld(track, savedWorld, savedDevice, nullptr, 0);
  RgnHandle clip = NewRgn();
  if (clip == nullptr) return memFullErr;
  SetMovieDisplayClipRgn(movie, clip);
  DisposeRgn(clip);
  err = GetMoviesError();
  if (err != noErr) return err;
  MoviesTask(movie, 0);
  return GetMoviesError();
}
