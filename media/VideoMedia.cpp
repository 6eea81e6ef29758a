/*
 * Turns one image at a time into a compressed sample of a movie's video track. A command finds the
 * track, opens an importer, draws the image over the back colour into a frame of the track's size,
 * and passes the pixels on to be compressed, added to the media and inserted into the track. The
 * setters and getters work on the attributes the movie object keeps for the track, which later
 * frames read from there. A second set of functions does this with a graphics importer component;
 * both sets share Placement, DrawOverBackColor and AddGWorldAsVideoSample.
 */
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

// A null handle can come with MemError at noErr; memFullErr then stands in, so a failed allocation
// is not reported as success.
OSErr MemoryError() { return MemError() != noErr ? MemError() : OSErr(memFullErr); }

// The movie object and its video track: -2010, the Movie Toolbox's error for a track id the movie
// lacks, -2018 for a track of another media type.
long FindVideoTrack(long movie, long trackID, CMovie** object, Track* track) {
  return FindTrackOfType(movie, trackID, VideoMediaType, object, track);
}

// Where an image of natural bounds goes in the frame.
Rect Placement(const Rect& natural, const Rect& frame, long format) {
  // Starting from the whole frame means that a format without a case fills it. The last argument
  // of the fit calls is all that separates centred from top left: formats 1 and 4 share one call,
  // 6 and 5 the other.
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

// With the world current and its pixels locked, the frame erased with the back colour (a host
// colour), draw draws; the world, its pixels state and the colours are put back. paramErr when the
// pixels cannot be locked.
template <class Draw>
OSErr DrawOverBackColor(GWorldPtr world, const Rect& frame, long backColor, Draw draw) {
  // The three guards are undone in reverse order: the colours go back while the world is still the
  // current port, then the former port returns, and the pixels state comes last. Keep the
  // declarations in this order.
  SQTMLPixelsState pixels(world);
  if (!LockPixels(GetGWorldPixMap(world))) return paramErr;
  SQTMLGWorldSetter current(world, nullptr);
  SQTMLColorState colors;
  const RGBColor back = Color32ToRGB(backColor);
  RGBBackColor(&back);
  EraseRect(&frame);
  return draw();
}

// Opens the importer, adds its image as a frame, and tells the movie's area.
template <class Opener>
long AddFrame(long movie, long trackID, long* time, long duration, Opener open) {
  // The track is checked before open runs, so a wrong movie or track id answers its error before a
  // file dialog is shown or a file is read.
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  // A local copy: the default format that AddImporterAsVideoSample may write into it does not
  // reach the movie object.
  VideoTrackAttributes attributes;
  object->GetVideoAttributes(trackID, &attributes);
  CImporter* importer = nullptr;
  err = open(&importer);
  if (err == noErr) err = AddImporterAsVideoSample(object, track, &importer, &attributes, time, duration);
  // After a normal run importer is null here, because AddImporterAsVideoSample destroyed it and
  // cleared the pointer. It is still set when that function returned at one of its first argument
  // checks, and is then destroyed here.
  CImporterFactory::DestroyImporter(importer);
  if (err == noErr) areas::NotifyMovieChanged(object);
  return err;
}

}  // namespace

OSErr AddGWorldToVideoMedia(Media media, GWorldPtr world, OSType codec, long quality, short depth,
                            long mediaDuration, TimeValue* sampleTime) {
  // AddMediaSample needs an open edit session. Once this call succeeds, the paths below all run
  // down to EndMediaEdits, so do not add an early return between them.
  OSErr err = BeginMediaEdits(media);
  if (err != noErr) return err;
  PixMapHandle pm = GetGWorldPixMap(world);
  SQTMLPixelsState pixels(world);
  if (!LockPixels(pm)) {
    // Nothing to compress: no sample is added, and the caller inserts nothing.
    err = paramErr;
  } else {
    // Four bytes are enough to start with: the compressor resizes this handle to fit the image
    // description it writes.
    SOwnedHandle desc(NewHandle(4));
    if (desc.Get() == nullptr) err = MemoryError();
    Rect bounds;
    GetPortBounds(world, &bounds);
    long size = 0;
    // Gives the worst-case size for this depth, quality and codec. The compressor writes into a
    // plain buffer without growing it, so the buffer must hold that much.
    if (err == noErr) err = GetMaxCompressionSize(pm, &bounds, depth, CodecQ(quality), codec, nullptr, &size);
    SOwnedHandle data;
    if (err == noErr) {
      data.Reset(NewHandle(size));
      if (data.Get() == nullptr) err = MemoryError();
    }
    if (err == noErr) {
      // FCompressImage writes through the dereferenced handle, so the block must not move
      // meanwhile. Moving it high before locking keeps it from splitting the heap.
      MoveHHi(data);
      HLock(data);
      SQTMLGWorldSetter current(world, nullptr);
      ImageDescriptionHandle image = reinterpret_cast<ImageDescriptionHandle>(desc.Get());
      err = FCompressImage(pm, &bounds, depth, CodecQ(quality), codec, nullptr, nullptr, 0, 0, nullptr, nullptr,
                           image, *data.Get());
      if (err == noErr) {
        // The buffer has the worst-case size, but the sample gets just the bytes the compressor
        // produced: with a bound of 90000 and a dataSize of 12000, 12000 bytes are added. Flags of
        // 0 mark a sync sample, which fits, as the frame was compressed without reference to an
        // earlier one.
        err = AddMediaSample(media, data, 0, (unsigned long)(**image).dataSize, mediaDuration,
                             reinterpret_cast<SampleDescriptionHandle>(image), 1, 0, sampleTime);
      }
    }
  }
  // The session is closed after a failure too. The first error wins, and an error from closing is
  // answered when all before it went well.
  const OSErr ended = EndMediaEdits(media);
  return err != noErr ? err : ended;
}

OSErr AddGWorldAsVideoSample(CMovie* movie, Track track, GWorldPtr world, OSType codec, long quality, short depth,
                             long* time, long duration) {
  Media media = GetTrackMedia(track);
  if (media == nullptr) return MoviesErrorOr(invalidMedia);
  if (*time == -1) *time = GetTrackDuration(track);
  // Must be read before the sample is added. New samples go to the end of the media, so the old
  // duration is where this one starts; read afterwards, it would point behind the sample.
  const TimeValue mediaTime = GetMediaDuration(media);
  // The duration comes in the movie's time scale and the media counts in its own. The value is 64
  // bits wide, so the high half repeats the sign. For example, 300 units at a movie scale of 600
  // become 15 at a media scale of 30. The null time base makes the record a duration, not a point
  // in time.
  TimeRecord record = {{UInt32(duration), duration < 0 ? -1 : 0}, GetMovieTimeScale(movie->GetMovie()), nullptr};
  ConvertTimeScale(&record, GetMediaTimeScale(media));
  const TimeValue sampleDuration = TimeValue(record.value.lo);
  TimeValue sampleTime = 0;
  OSErr err = AddGWorldToVideoMedia(media, world, codec, quality, depth, sampleDuration, &sampleTime);
  if (err != noErr) return err;
  // The scales are mixed on purpose: *time is in the movie's scale, while the media time and the
  // sample duration are in the media's. The rate fixed1 plays the sample at normal speed.
  return InsertMediaIntoTrack(track, *time, mediaTime, sampleDuration, fixed1);
}

OSErr AddImporterAsVideoSample(CMovie* movie, Track track, CImporter** importer, VideoTrackAttributes* attributes,
                               long* time, long duration) {
  // These three checks return before the importer is touched, so on their errors it still belongs
  // to the caller.
  if (movie == nullptr) return invalidMovie;
  if (track == nullptr) return invalidTrack;
  if (importer == nullptr || *importer == nullptr) return paramErr;
  Fixed width = 0, height = 0;
  GetTrackDimensions(track, &width, &height);
  // A Rect lists top, left, bottom, right, so the height comes before the width. As the origin is
  // 0, right and bottom also serve as the offscreen's width and height.
  const Rect frame = {0, 0, short(Fix2Long(height)), short(Fix2Long(width))};
  Rect natural;
  ImageDescriptionHandle desc = nullptr;
  OSErr err = OSErr((*importer)->GetNaturalBounds(&natural));
  if (err == noErr) err = OSErr((*importer)->GetImageDesc(&desc));
  // Takes the description over even when an error was answered, and holds it until the function
  // returns, because the offscreen is made from it further down.
  SOwnedHandleOf<ImageDescriptionHandle> ownedDesc(desc);
  // Written through the pointer, so the caller's attributes change from 0 to 6 as well.
  if (attributes->displayFormat == 0) attributes->displayFormat = kVideoFittedCentred;
  if (err == noErr) {
    const Rect place = Placement(natural, frame, attributes->displayFormat);
    // The bounds must be set before the draw below, which takes no rectangle of its own.
    err = OSErr((*importer)->SetBounds(&place));
  }
  COffscreen* offscreen = nullptr;
  if (err == noErr) {
    err = COffscreenFactory::NewCOffscreen(&offscreen, desc, short(frame.right), short(frame.bottom), true);
  }
  if (err == noErr) {
    err = DrawOverBackColor(offscreen->GetGWorldPtr(), frame, attributes->backColor, [&] {
      return OSErr((*importer)->DrawOnOffscreen(offscreen, codecLosslessQuality, srcCopy, &kWhite));
    });
  }
  // Done after an error as well. The image is in the offscreen by now, so the importer is let go
  // before the compression; clearing the caller's pointer prevents a second destruction.
  CImporterFactory::DestroyImporter(*importer);
  *importer = nullptr;
  if (err == noErr) {
    // The depth attribute is the older functions' only (the codec's own depth here).
    err = AddGWorldAsVideoSample(movie, track, offscreen->GetGWorldPtr(), attributes->codecType, attributes->quality, 0,
                                 time, duration);
  }
  // Still null when an earlier step failed, which delete accepts.
  delete offscreen;
  return err;
}

// ---- commands ----

long TL_AddVideoMediaPicture(long movie, long track, long* time, long duration, PicHandle picture) {
  return AddFrame(movie, track, time, duration,
                  [&](CImporter** importer) { return long(CImporterFactory::NewImporterForASIPict(picture, importer)); });
}

long TL_AddVideoMediaImage(long movie, long track, long* time, long duration, CTextBlock* path) {
  // Lives outside the lambda because the file found inside it is needed again for the path once
  // the frame was added.
  FSSpec theSpec;
  const long err = AddFrame(movie, track, time, duration, [&](CImporter** importer) {
    long found = path->GetLength() == 0 ? GetImageFile(&theSpec) : CTextBlockToFSSpec(path, &theSpec);
    if (found != noErr) return found;
    return long(CImporterFactory::NewImporterForFile(&theSpec, importer));
  });
  // After the dialog this tells the caller which file was chosen. On an error the path is left as
  // it was given.
  if (err == noErr) FSSpecToCTextBlock(&theSpec, path);
  return err;
}

namespace {

// The video track's attributes as the movie object keeps them, after the movie, track and 'vide'
// checks.
long TrackVideoAttributes(long movie, long trackID, CMovie** object, VideoTrackAttributes* attributes) {
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, object, &track);
  if (err == noErr) (*object)->GetVideoAttributes(trackID, attributes);
  return err;
}

}  // namespace

// This setter and the two below read all the attributes, change their own and store the whole set,
// so the others keep their values.
long TL_SetVideoMediaBackColor(long movie, long trackID, long color) {
  CMovie* object = nullptr;
  VideoTrackAttributes attributes;
  long err = TrackVideoAttributes(movie, trackID, &object, &attributes);
  if (err != noErr) return err;
  attributes.backColor = SInt32(color);
  return object->SetVideoAttributes(trackID, &attributes);
}

// The output is cleared before the checks, so a failing call leaves 0 rather than an old value.
long TL_GetVideoMediaBackColor(long movie, long trackID, long* color) {
  *color = 0;
  CMovie* object = nullptr;
  VideoTrackAttributes attributes;
  long err = TrackVideoAttributes(movie, trackID, &object, &attributes);
  if (err != noErr) return err;
  *color = attributes.backColor;
  return noErr;
}

long TL_SetVideoMediaDisplayFormat(long movie, long trackID, long format) {
  CMovie* object = nullptr;
  VideoTrackAttributes attributes;
  long err = TrackVideoAttributes(movie, trackID, &object, &attributes);
  if (err != noErr) return err;
  // Accepts 1, 2, 4, 5 and 6. For 0, 3 or anything else the answer is paramErr and the stored
  // format stays.
  switch (format) {
    case kVideoNaturalCentred: case kVideoStretched: case kVideoNaturalTopLeft:
    case kVideoFittedTopLeft: case kVideoFittedCentred: break;
    default: return paramErr;
  }
  attributes.displayFormat = SInt32(format);
  return object->SetVideoAttributes(trackID, &attributes);
}

long TL_GetVideoMediaDisplayFormat(long movie, long trackID, long* format) {
  *format = 0;
  CMovie* object = nullptr;
  VideoTrackAttributes attributes;
  long err = TrackVideoAttributes(movie, trackID, &object, &attributes);
  if (err != noErr) return err;
  *format = attributes.displayFormat;
  return noErr;
}

long TL_SetVideoMediaCompression(long movie, long trackID, unsigned char* codec, long quality, long depth) {
  CMovie* object = nullptr;
  VideoTrackAttributes attributes;
  long err = TrackVideoAttributes(movie, trackID, &object, &attributes);
  if (err != noErr) return err;
  const OSType type = StringToOSType(codec);
  CodecInfo info;
  // Called for its error alone: it refuses a codec type for which no codec is installed, before
  // that type can be stored.
  err = GetCodecInfo(&info, type, nullptr);
  if (err != noErr) return err;
  // The unsigned comparison covers both ends: -1 becomes 4294967295 and fails like 1025, which
  // leaves 0 to 1024. The depth test below works the same way for 0 to 32.
  if (UInt32(quality) > 1024) return paramErr;
  if (UInt32(depth) > 32) return -157;  // invalid pixel depth
  // Nothing is changed until the codec, quality and depth have all passed, so a refused call
  // leaves the stored settings whole.
  attributes.codecType = type;
  attributes.quality = SInt32(quality);
  attributes.depth = SInt32(depth);
  return object->SetVideoAttributes(trackID, &attributes);
}

long TL_GetVideoMediaCompression(long movie, long trackID, unsigned char* codec, long* quality, long* depth) {
  // A zero first byte makes the codec an empty string, which is what the caller sees when the
  // track is refused.
  codec[0] = 0;
  *quality = 0;
  *depth = 0;
  CMovie* object = nullptr;
  VideoTrackAttributes attributes;
  long err = TrackVideoAttributes(movie, trackID, &object, &attributes);
  if (err != noErr) return err;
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

// ---- the older functions ----

namespace {

// The importer draws into a 32-bit frame of the track, placed by the attributes (nothing for the
// formats without a placement), and the frame is added.
long AddComponentAsVideoSample(long movie, long trackID, ComponentInstance importer, long* time, long duration,
                               const VideoTrackAttributes* given) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindVideoTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  if (importer == nullptr) return paramErr;
  VideoTrackAttributes attributes;
  // Attributes given by the caller replace the track's stored ones as a whole; the two are not
  // merged.
  if (given != nullptr) {
    attributes = *given;
  } else {
    object->GetVideoAttributes(trackID, &attributes);
  }
  if (attributes.displayFormat == 0) attributes.displayFormat = kVideoFittedCentred;
  if (*time == -1) *time = GetTrackDuration(track);
  Fixed width = 0, height = 0;
  GetTrackDimensions(track, &width, &height);
  const Rect frame = {0, 0, short(Fix2Long(height)), short(Fix2Long(width))};
  Rect natural = {0, 0, 0, 0};
  err = GraphicsImportGetNaturalBounds(importer, &natural);
  if (err != noErr) return err;
  // An empty rectangle means that no image is drawn. Format 3, or one above 6, keeps it: the draw
  // step below returns noErr at once, and a frame of plain back colour is still compressed and
  // added.
  Rect place = {0, 0, 0, 0};
  if (attributes.displayFormat != 3 && attributes.displayFormat <= kVideoFittedCentred)
    place = Placement(natural, frame, attributes.displayFormat);
  GWorldPtr world = nullptr;
  err = NewGWorld(&world, 32, &frame, nullptr, nullptr, 0);
  if (err != noErr) return err;
  err = DrawOverBackColor(world, frame, attributes.backColor, [&] {
    // The frame was just erased with the back colour. QuickDraw transfers tint pixels with the
    // port's colours, so black on white is set before the image is drawn, or it could be coloured.
    BackColor(whiteColor);
    ForeColor(blackColor);
    if (place.right <= place.left || place.bottom <= place.top) return OSErr(noErr);
    OSErr drawn = OSErr(GraphicsImportSetGWorld(importer, world, nullptr));
    if (drawn == noErr) drawn = OSErr(GraphicsImportSetBoundsRect(importer, &place));
    if (drawn == noErr) drawn = OSErr(GraphicsImportDraw(importer));
    // Runs after a failed step too. The importer belongs to the caller and outlives the world,
    // which is disposed of below.
    GraphicsImportSetGWorld(importer, nullptr, nullptr);
    return drawn;
  });
  if (err == noErr) {
    err = AddGWorldAsVideoSample(object, track, world, attributes.codecType, attributes.quality,
                                 short(attributes.depth), time, duration);
  }
  // The pixels must last until they are compressed, so the world goes after the sample is added,
  // and on a failure as well.
  DisposeGWorld(world);
  if (err == noErr) areas::NotifyMovieChanged(object);
  return err;
}

// Copies the values without the range and codec checks that the setters above make.
VideoTrackAttributes AttributesOf(long format, long backColor, unsigned char* codec, long quality, long depth) {
  VideoTrackAttributes a;
  a.backColor = SInt32(backColor);
  a.displayFormat = SInt32(format);
  a.codecType = StringToOSType(codec);
  a.quality = SInt32(quality);
  a.depth = SInt32(depth);
  return a;
}

// The image file's importer (the path, or the image open dialog for an empty one), at lossless
// quality; the path is written back after a success.
template <class Add>
long WithFileImporter(CTextBlock* path, Add add) {
  // The file is found and its importer opened before add looks at the movie and track, so here,
  // unlike in AddFrame, the dialog can appear even for a wrong track id.
  FSSpec theSpec;
  long err = path->GetLength() == 0 ? GetImageFile(&theSpec) : CTextBlockToFSSpec(path, &theSpec);
  if (err != noErr) return err;
  ComponentInstance importer = nullptr;
  {
    // The block limits the changed port to the search for an importer; the former port is back
    // before add draws.
    SQTMLWMgrPortSetter port;
    err = GetGraphicsImporterForFile(&theSpec, &importer);
  }
  if (err != noErr) return err;
  GraphicsImportSetQuality(importer, codecLosslessQuality);
  err = add(importer);
  // Closed whatever add answered; the returns above come before there is an importer to close.
  CloseComponent(importer);
  if (err == noErr) FSSpecToCTextBlock(&theSpec, path);
  return err;
}

// The host picture's importer: the picture's data without the host trailer behind a PICT file
// header, in a handle the importer reads (freed after it).
template <class Add>
long WithPictureImporter(PicHandle picture, Add add) {
  if (picture == nullptr) return nilHandleErr;
  const Size size = GetHandleSize(reinterpret_cast<Handle>(picture));
  // A handle no larger than the trailer counts as having no picture data, so the subtraction
  // cannot go negative; the file then consists of the header alone.
  const Size data = size > kPictTrailerSize ? size - kPictTrailerSize : 0;
  // Cleared memory supplies the header as zero bytes; the picture data is copied in behind it.
  SOwnedHandle file(NewHandleClear(kPictFileHeaderSize + data));
  if (file.Get() == nullptr) return memFullErr;
  HNoPurge(file);
  // Both handles are dereferenced here, after the allocation that could have moved the picture.
  // BlockMoveData itself does not move memory.
  if (data > 0) BlockMoveData(*picture, *file.Get() + kPictFileHeaderSize, data);
  ComponentInstance importer = nullptr;
  long err = OpenADefaultComponent(GraphicsImporterComponentType, 'PICT', &importer);
  if (err != noErr) return err;
  err = GraphicsImportSetDataHandle(importer, file);
  if (err == noErr) {
    GraphicsImportSetQuality(importer, codecLosslessQuality);
    err = add(importer);
  }
  // The importer reads from the file handle, so it is closed first; the handle is freed when its
  // owner goes out of scope on return.
  CloseComponent(importer);
  return err;
}

}  // namespace

long TL_AddVideoSampleImporter(long movie, long track, ComponentInstance importer, long* time, long duration,
                               long format, long backColor, unsigned char* codec, long quality, long depth) {
  // The attributes can stay a local variable, as the call that uses their address finishes before
  // this function returns.
  const VideoTrackAttributes a = AttributesOf(format, backColor, codec, quality, depth);
  return AddComponentAsVideoSample(movie, track, importer, time, duration, &a);
}

long TL_AddVideoSampleImporter(long movie, long track, ComponentInstance importer, long* time, long duration) {
  return AddComponentAsVideoSample(movie, track, importer, time, duration, nullptr);
}

long TL_AddVideoSampleImage(long movie, long track, long* time, long duration, CTextBlock* path, long format,
                            long backColor, unsigned char* codec, long quality, long depth) {
  const VideoTrackAttributes a = AttributesOf(format, backColor, codec, quality, depth);
  return WithFileImporter(path, [&](ComponentInstance importer) {
    return AddComponentAsVideoSample(movie, track, importer, time, duration, &a);
  });
}

long TL_AddVideoSamplePicture(long movie, long track, long* time, long duration, PicHandle picture, long format,
                              long backColor, unsigned char* codec, long quality, long depth) {
  const VideoTrackAttributes a = AttributesOf(format, backColor, codec, quality, depth);
  return WithPictureImporter(picture, [&](ComponentInstance importer) {
    return AddComponentAsVideoSample(movie, track, importer, time, duration, &a);
  });
}

// The null pointer makes AddComponentAsVideoSample read the attributes stored for the track, so
// the setters affect this form but not the ones that take a format and a codec.
long TL_AddVideoMediaImage_Old(long movie, long track, long* time, long duration, CTextBlock* path) {
  return WithFileImporter(path, [&](ComponentInstance importer) {
    return AddComponentAsVideoSample(movie, track, importer, time, duration, nullptr);
  });
}

long TL_AddVideoMediaPicture_Old(long movie, long track, long* time, long duration, PicHandle picture) {
  return WithPictureImporter(picture, [&](ComponentInstance importer) {
    return AddComponentAsVideoSample(movie, track, importer, time, duration, nullptr);
  });
}
