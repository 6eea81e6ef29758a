// Video tracks built frame by frame from 4D pictures and image files: each frame is drawn into an
// offscreen of the track's size, placed by the track's display format over its back colour,
// compressed with its codec and quality, and added as one sample at a time of the movie. The
// per-track attributes live in the movie object and apply to the frames added later.
#pragma once

#include "MacTypes.h"
#include "Movies.h"
#include "QuickDraw.h"
#include "Components.h"

class CImporter;
class CMovie;
class CTextBlock;
struct VideoTrackAttributes;

// Display formats: how an image is placed in the track's frame.
enum {
  kVideoNaturalCentred = 1,
  kVideoStretched = 2,
  kVideoNaturalTopLeft = 4,
  kVideoFittedTopLeft = 5,
  kVideoFittedCentred = 6,  // the default, also for 0
};

// Draws the importer's image into a frame of the track by the attributes and adds it at *time
// (-1: the end of the track, written back) for duration (the movie's time scale). The importer is
// destroyed and *importer cleared once its image was looked at.
OSErr AddImporterAsVideoSample(CMovie* movie, Track track, CImporter** importer, VideoTrackAttributes* attributes,
                               long* time, long duration);
// Compresses the world's pixels (at depth; 0: the codec's own) and adds them to the track's media,
// inserted at *time.
OSErr AddGWorldAsVideoSample(CMovie* movie, Track track, GWorldPtr world, OSType codec, long quality, short depth,
                             long* time, long duration);
// Compresses the world's pixels into one sample of the media (in a media edit session); paramErr
// when its pixels cannot be locked (nothing is added).
OSErr AddGWorldToVideoMedia(Media media, GWorldPtr world, OSType codec, long quality, short depth,
                            long mediaDuration, TimeValue* sampleTime);

// The older functions, on a QuickTime graphics importer instead of an importer object (no command
// reaches them): a 32-bit frame, the display formats without a placement of their own draw
// nothing, and the depth attribute is used. The first forms take the attributes as arguments,
// the others the track's.
long TL_AddVideoSampleImporter(long movie, long track, ComponentInstance importer, long* time, long duration,
                               long format, long backColor, unsigned char* codec, long quality, long depth);
long TL_AddVideoSampleImage(long movie, long track, long* time, long duration, CTextBlock* path, long format,
                            long backColor, unsigned char* codec, long quality, long depth);
long TL_AddVideoSamplePicture(long movie, long track, long* time, long duration, PicHandle picture, long format,
                              long backColor, unsigned char* codec, long quality, long depth);
long TL_AddVideoSampleImporter(long movie, long track, ComponentInstance importer, long* time, long duration);
long TL_AddVideoMediaImage_Old(long movie, long track, long* time, long duration, CTextBlock* path);
long TL_AddVideoMediaPicture_Old(long movie, long track, long* time, long duration, PicHandle picture);

long TL_AddVideoMediaPicture(long movie, long track, long* time, long duration, PicHandle picture);
long TL_AddVideoMediaImage(long movie, long track, long* time, long duration, CTextBlock* path);
long TL_SetVideoMediaBackColor(long movie, long track, long color);
long TL_GetVideoMediaBackColor(long movie, long track, long* color);
long TL_SetVideoMediaDisplayFormat(long movie, long track, long format);
long TL_GetVideoMediaDisplayFormat(long movie, long track, long* format);
long TL_SetVideoMediaCompression(long movie, long track, unsigned char* codec, long quality, long depth);
long TL_GetVideoMediaCompression(long movie, long track, unsigned char* codec, long* quality, long* depth);
