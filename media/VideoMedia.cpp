#include "VideoMedia.h"

#include "AreaRouting.h"
#include "Commands.h"
#include "FixMath.h"
#include "GlueBinding.h"
#include "HandleUtils.h"
#include "ImageCompression.h"
#include "Importer.h"
#include "ImporterFactory.h"
#include "MacMemory.h"
#include "Movie.h"
#include "Offscreen.h"
#include "PStrings.h"
#include "PathConversions.h"
#include "PictureBridge.h"
#include "ScopeGuards.h"
#include "TextBlock.h"

namespace {

const RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

OSErr MemoryError() { return MemError() != noErr ? MemError() : OSErr(memFullErr); }

// The movie object and its video track: -2010, the Movie Toolbox's error for a track id the movie
// lacks, -2018 for a track of another media type.
long FindVideoTrack(long movie, long trackID, CMovie** object, Track* track) {
  long err = FindTrack(movie, trackID, object, track);
  if (err != noErr) return err;
  OSType type = 0;
  GetMediaHandlerDescription(GetTrackMedia(*track), &type, nullptr, nullptr);
  return type == VideoMediaType ? long(noErr) : long(mediaTypesDontMatch);
}

// Where an image of natural bounds goes in the frame.
Rect Placement(const Rect& natural, const Rect& frame, long format) {
  Rect place = frame;
  switch (format) {
    case kVideoNaturalCentred: FitRectTruncated(&natural, &frame, &place, true); break;
    case kVideoNaturalTopLeft: FitRectTruncated(&natural, &frame, &place, false); break;
    case kVideoFittedTopLeft: FitRectScaledProp(&natural, &frame, &place, false); break;
    case kVideoFittedCentred: FitRectScaledProp(&natural, &frame, &place, true); break;
    default: break;  // stretched, and the formats without a placement of their own
  }
  return place;
}

// Opens the importer, adds its image as a frame, and tells the movie's area.
template <class Opener>
long AddFrame(long movie, long trackID, long* time, long duration, Opener open) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  VideoTrackAttributes attributes;
  object->GetVideoAttributes(trackID, &attributes);
  CImporter* importer = nullptr;
  err = open(&importer);
  if (err == noErr) err = AddImporterAsVideoSample(object, track, &importer, &attributes, time, duration);
  CImporterFactory::DestroyImporter(importer);
  if (err == noErr) areas::NotifyMovieChanged(object);
  return err;
}

}  // namespace

OSErr AddGWorldToVideoMedia(Media media, GWorldPtr world, OSType codec, long quality, long mediaDuration,
                            TimeValue* sampleTime) {
  OSErr err = BeginMediaEdits(media);
  if (err != noErr) return err;
  PixMapHandle pm = GetGWorldPixMap(world);
  SQTMLPixelsState pixels(world);
  if (!LockPixels(pm)) {
    // Nothing to compress: no sample is added, and the caller inserts nothing.
    err = paramErr;
  } else {
    SOwnedHandle desc(NewHandle(4));
    if (desc.Get() == nullptr) err = MemoryError();
    Rect bounds;
    GetPortBounds(world, &bounds);
    long size = 0;
    if (err == noErr) err = GetMaxCompressionSize(pm, &bounds, 0, CodecQ(quality), codec, nullptr, &size);
    SOwnedHandle data;
    if (err == noErr) {
      data.Reset(NewHandle(size));
      if (data.Get() == nullptr) err = MemoryError();
    }
    if (err == noErr) {
      MoveHHi(data);
      HLock(data);
      SQTMLGWorldSetter current(world, nullptr);
      ImageDescriptionHandle image = reinterpret_cast<ImageDescriptionHandle>(desc.Get());
      err = CompressImage(pm, &bounds, CodecQ(quality), codec, image, *data.Get());
      if (err == noErr) {
        err = AddMediaSample(media, data, 0, (unsigned long)(**image).dataSize, mediaDuration,
                             reinterpret_cast<SampleDescriptionHandle>(image), 1, 0, sampleTime);
      }
    }
  }
  const OSErr ended = EndMediaEdits(media);
  return err != noErr ? err : ended;
}

OSErr AddGWorldAsVideoSample(CMovie* movie, Track track, GWorldPtr world, OSType codec, long quality, long* time,
                             long duration) {
  Media media = GetTrackMedia(track);
  if (media == nullptr) return MoviesErrorOr(invalidMedia);
  if (*time == -1) *time = GetTrackDuration(track);
  const TimeValue mediaTime = GetMediaDuration(media);
  TimeRecord record = {{UInt32(duration), duration < 0 ? -1 : 0}, GetMovieTimeScale(movie->GetMovie()), nullptr};
  ConvertTimeScale(&record, GetMediaTimeScale(media));
  const TimeValue sampleDuration = TimeValue(record.value.lo);
  TimeValue sampleTime = 0;
  OSErr err = AddGWorldToVideoMedia(media, world, codec, quality, sampleDuration, &sampleTime);
  if (err != noErr) return err;
  return InsertMediaIntoTrack(track, *time, mediaTime, sampleDuration, fixed1);
}

OSErr AddImporterAsVideoSample(CMovie* movie, Track track, CImporter** importer, VideoTrackAttributes* attributes,
                               long* time, long duration) {
  if (movie == nullptr) return invalidMovie;
  if (track == nullptr) return invalidTrack;
  if (importer == nullptr || *importer == nullptr) return paramErr;
  Fixed width = 0, height = 0;
  GetTrackDimensions(track, &width, &height);
  const Rect frame = {0, 0, short(Fix2Long(height)), short(Fix2Long(width))};
  Rect natural;
  ImageDescriptionHandle desc = nullptr;
  OSErr err = OSErr((*importer)->GetNaturalBounds(&natural));
  if (err == noErr) err = OSErr((*importer)->GetImageDesc(&desc));
  SOwnedHandleOf<ImageDescriptionHandle> ownedDesc(desc);
  if (attributes->displayFormat == 0) attributes->displayFormat = kVideoFittedCentred;
  if (err == noErr) {
    const Rect place = Placement(natural, frame, attributes->displayFormat);
    err = OSErr((*importer)->SetBounds(&place));
  }
  COffscreen* offscreen = nullptr;
  if (err == noErr) {
    err = COffscreenFactory::NewCOffscreen(&offscreen, desc, short(frame.right), short(frame.bottom), true);
  }
  if (err == noErr) {
    GWorldPtr world = offscreen->GetGWorldPtr();
    SQTMLPixelsState pixels(world);
    if (!LockPixels(GetGWorldPixMap(world))) {
      err = paramErr;
    } else {
      SQTMLGWorldSetter current(world, nullptr);
      SQTMLColorState colors;
      const RGBColor back = Color32ToRGB(attributes->backColor);
      RGBBackColor(&back);
      EraseRect(&frame);
      err = OSErr((*importer)->DrawOnOffscreen(offscreen, codecLosslessQuality, srcCopy, &kWhite));
    }
  }
  CImporterFactory::DestroyImporter(*importer);
  *importer = nullptr;
  if (err == noErr) {
    err = AddGWorldAsVideoSample(movie, track, offscreen->GetGWorldPtr(), attributes->codecType, attributes->quality,
                                 time, duration);
  }
  delete offscreen;
  return err;
}

// ---- commands ----

long TL_AddVideoMediaPicture(long movie, long track, long* time, long duration, PicHandle picture) {
  return AddFrame(movie, track, time, duration,
                  [&](CImporter** importer) { return long(CImporterFactory::NewImporterForASIPict(picture, importer)); });
}

long TL_AddVideoMediaImage(long movie, long track, long* time, long duration, CTextBlock* path) {
  FSSpec theSpec;
  const long err = AddFrame(movie, track, time, duration, [&](CImporter** importer) {
    long found = path->GetLength() == 0 ? GetImageFile(&theSpec) : CTextBlockToFSSpec(path, &theSpec);
    if (found != noErr) return found;
    return long(CImporterFactory::NewImporterForFile(&theSpec, importer));
  });
  if (err == noErr) FSSpecToCTextBlock(&theSpec, path);
  return err;
}

long TL_SetVideoMediaBackColor(long movie, long trackID, long color) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  VideoTrackAttributes attributes;
  object->GetVideoAttributes(trackID, &attributes);
  attributes.backColor = SInt32(color);
  return object->SetVideoAttributes(trackID, &attributes);
}

long TL_GetVideoMediaBackColor(long movie, long trackID, long* color) {
  *color = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  VideoTrackAttributes attributes;
  object->GetVideoAttributes(trackID, &attributes);
  *color = attributes.backColor;
  return noErr;
}

long TL_SetVideoMediaDisplayFormat(long movie, long trackID, long format) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  switch (format) {
    case kVideoNaturalCentred: case kVideoStretched: case kVideoNaturalTopLeft:
    case kVideoFittedTopLeft: case kVideoFittedCentred: break;
    default: return paramErr;
  }
  VideoTrackAttributes attributes;
  object->GetVideoAttributes(trackID, &attributes);
  attributes.displayFormat = SInt32(format);
  return object->SetVideoAttributes(trackID, &attributes);
}

long TL_GetVideoMediaDisplayFormat(long movie, long trackID, long* format) {
  *format = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  VideoTrackAttributes attributes;
  object->GetVideoAttributes(trackID, &attributes);
  *format = attributes.displayFormat;
  return noErr;
}

long TL_SetVideoMediaCompression(long movie, long trackID, unsigned char* codec, long quality, long depth) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  const OSType type = StringToOSType(codec);
  CodecInfo info;
  err = GetCodecInfo(&info, type, nullptr);
  if (err != noErr) return err;
  if (UInt32(quality) > 1024) return paramErr;
  if (UInt32(depth) > 32) return -157;  // invalid pixel depth
  VideoTrackAttributes attributes;
  object->GetVideoAttributes(trackID, &attributes);
  attributes.codecType = type;
  attributes.quality = SInt32(quality);
  attributes.depth = SInt32(depth);
  return object->SetVideoAttributes(trackID, &attributes);
}

long TL_GetVideoMediaCompression(long movie, long trackID, unsigned char* codec, long* quality, long* depth) {
  codec[0] = 0;
  *quality = 0;
  *depth = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  VideoTrackAttributes attributes;
  object->GetVideoAttributes(trackID, &attributes);
  OSTypeToString(attributes.codecType, codec);
  *quality = attributes.quality;
  *depth = attributes.depth;
  return noErr;
}

TL_GLUE(TL_AddVideoMediaPicture)
TL_GLUE(TL_AddVideoMediaImage)
TL_GLUE(TL_SetVideoMediaBackColor)
TL_GLUE(TL_GetVideoMediaBackColor)
TL_GLUE(TL_SetVideoMediaDisplayFormat)
TL_GLUE(TL_GetVideoMediaDisplayFormat)
TL_GLUE(TL_SetVideoMediaCompression)
TL_GLUE(TL_GetVideoMediaCompression)
