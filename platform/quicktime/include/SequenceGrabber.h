// QuickTime 7 stand-in: the sequence grabber ('barg') and its channels ('sgch' 'vide', 'sgch' 'soun').
//
// No device exists here: the video channel's source is a test pattern (colour bars with a white
// bar that sweeps across once every two seconds; each frame is the pattern at its time), at the
// source's size and rate; the sound channel's source is a 440 Hz tone (16-bit big-endian PCM).
// Both are set by tests (QuickTimeTesting.h). Time is the Event Manager's tick clock
// (TickCount): SGIdle grabs what the ticks gone by since the last idle hold; nothing waits on
// real time.
//
// Modes: idle -> preview (SGStartPreview) -> idle (SGStop); idle or preview -> record
// (SGStartRecord) -> idle (SGStop); SGPause holds the clock of either (paused time is neither
// shown nor recorded). The preview draws the video channels' current frames into the grabber's
// port (SGSetGWorld; the current port at SGInitialize), each in its channel's bounds.
//
// Recording: SGSetDataOutput names the movie file (to disk); SGNewOutput makes an output of an
// alias ('alis') of a file, with a maximum offset (the most bytes its file may hold; the largest
// 64-bit value at first), and SGSetChannelOutput directs a channel's data to it (the data output's
// file otherwise). A channel's samples go into its output's file as they are grabbed, video
// frames compressed by the channel's codec ('jpeg' at first; 'png ' and 'raw ' too), sound as
// 'twos' PCM, the two interleaved in time; SGStop writes the movie atom (a video track and a
// sound track, the length recorded) into the data output's file. When the next sample would not
// fit in its output (the maximum offset, or the disk's free space) with the movie atom still to
// be written, or when writing fails, nothing more is recorded and SGIdle answers the error
// (dskFulErr when full); the recording is still ended by SGStop, and the file then holds what was
// recorded up to the failure.
//
// Settings (SGGetChannelSettings / SGSetChannelSettings): user data with one item of the
// channel's kind, 'vset' {codec type, spatial quality, frame rate Fixed} or 'sset' {sample rate
// UnsignedFixed, channel count} (big-endian); unknown items are ignored, a damaged item answers
// paramErr. SGSettingsDialog is headless: it takes the next answer queued by
// TLQT_QueueGrabberSettingsAnswer (userCanceledErr without one).
#pragma once
#include "Components.h"
#include "Files.h"
#include "MacTypes.h"
#include "Movies.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"

typedef ComponentInstance SeqGrabComponent;
typedef ComponentInstance SGChannel;
typedef struct SGOutputRecord* SGOutput;
typedef UInt8 Byte;

enum {
  SeqGrabChannelType = 'sgch',
  SeqGrabPanelType = 'sgpn',
};

// Errors of the sequence grabber.
enum {
  noDeviceForChannel = -9400,       // no channel component of that type
  grabTimeComplete = -9401,
  cantDoThatInCurrentMode = -9402,  // not in the mode that allows it
  notEnoughMemoryToGrab = -9403,
  notEnoughDiskSpaceToGrab = -9404,
  couldntGetRequiredComponent = -9405,
  badSGChannel = -9406,             // not a channel of this grabber
  seqGrabInfoNotAvailable = -9407,
  deviceCantMeetRequest = -9408,
};

// SGSetDataOutput and SGNewOutput flags.
enum {
  seqGrabToDisk = 1,
  seqGrabToMemory = 2,
  seqGrabDontUseTempMemory = 4,
  seqGrabAppendToFile = 8,
  seqGrabDontAddMovieResource = 16,
  seqGrabDontMakeMovie = 32,
};
// Channel usage flags (SGSetChannelUsage): kept, and a channel without seqGrabRecord is not
// recorded.
enum {
  seqGrabRecord = 1,
  seqGrabPreview = 2,
  seqGrabPlayDuringRecord = 4,
};
// SGGrabPict flags.
enum {
  grabPictOffScreen = 1,
  grabPictIgnoreClip = 2,
  grabPictCurrentImage = 4,
};

// ---- the grabber ----
TL_API ComponentResult SGInitialize(SeqGrabComponent s);
TL_API ComponentResult SGSetGWorld(SeqGrabComponent s, CGrafPtr gp, GDHandle gd);
TL_API ComponentResult SGGetGWorld(SeqGrabComponent s, CGrafPtr* gp, GDHandle* gd);
// A new channel of the type ('vide', 'soun'): noDeviceForChannel for another type.
TL_API ComponentResult SGNewChannel(SeqGrabComponent s, OSType channelType, SGChannel* ref);
TL_API ComponentResult SGDisposeChannel(SeqGrabComponent s, SGChannel c);
TL_API ComponentResult SGGetMode(SeqGrabComponent s, Boolean* previewMode, Boolean* recordMode);
TL_API ComponentResult SGStartPreview(SeqGrabComponent s);
TL_API ComponentResult SGStartRecord(SeqGrabComponent s);
TL_API ComponentResult SGStop(SeqGrabComponent s);
TL_API ComponentResult SGIdle(SeqGrabComponent s);
TL_API ComponentResult SGPause(SeqGrabComponent s, Byte pause);
TL_API ComponentResult SGGetPause(SeqGrabComponent s, Byte* paused);
TL_API ComponentResult SGUpdate(SeqGrabComponent s, RgnHandle updateRgn);
// A picture (version 2, the pixels recorded) of the current frame of the first video channel,
// scaled to bounds (null or empty: the channel's bounds, else its source's size); offscreenDepth
// and the flags are accepted. noDeviceForChannel without a video channel.
TL_API ComponentResult SGGrabPict(SeqGrabComponent s, PicHandle* p, const Rect* bounds, short offscreenDepth,
                                  long grabPictFlags);
TL_API ComponentResult SGSetDataOutput(SeqGrabComponent s, const FSSpec* movieFile, long whereFlags);
TL_API ComponentResult SGGetDataOutput(SeqGrabComponent s, FSSpec* movieFile, long* whereFlags);
TL_API ComponentResult SGNewOutput(SeqGrabComponent s, Handle dataRef, OSType dataRefType, long whereFlags,
                                   SGOutput* sgOut);
TL_API ComponentResult SGDisposeOutput(SeqGrabComponent s, SGOutput sgOut);
TL_API ComponentResult SGSetOutputMaximumOffset(SeqGrabComponent s, SGOutput sgOut, const wide* maxOffset);
TL_API ComponentResult SGGetOutputMaximumOffset(SeqGrabComponent s, SGOutput sgOut, wide* maxOffset);
TL_API ComponentResult SGSetChannelOutput(SeqGrabComponent s, SGChannel c, SGOutput sgOut);
TL_API ComponentResult SGGetChannelSettings(SeqGrabComponent s, SGChannel c, UserData* ud, long flags);
TL_API ComponentResult SGSetChannelSettings(SeqGrabComponent s, SGChannel c, UserData ud, long flags);
typedef void* SGModalFilterUPP;
TL_API ComponentResult SGSettingsDialog(SeqGrabComponent s, SGChannel c, short numPanels, Component* panelList,
                                        long flags, SGModalFilterUPP proc, long procRefNum);

// ---- channels ----
TL_API ComponentResult SGSetChannelRefCon(SGChannel c, long refCon);
TL_API ComponentResult SGGetChannelRefCon(SGChannel c, long* refCon);
TL_API ComponentResult SGSetChannelUsage(SGChannel c, long usage);
TL_API ComponentResult SGGetChannelUsage(SGChannel c, long* usage);
// Window coordinates of the grabber's port. A video channel's bounds are kept as given; a sound
// channel has none (empty).
TL_API ComponentResult SGSetChannelBounds(SGChannel c, const Rect* bounds);
TL_API ComponentResult SGGetChannelBounds(SGChannel c, Rect* bounds);
// The source's rectangle, at (0, 0); badSGChannel for a sound channel.
TL_API ComponentResult SGGetSrcVideoBounds(SGChannel c, Rect* r);
TL_API ComponentResult SGGetUseScreenBuffer(SGChannel c, Boolean* useScreenBuffer);
TL_API ComponentResult SGSetUseScreenBuffer(SGChannel c, Boolean useScreenBuffer);
TL_API ComponentResult SGSetFrameRate(SGChannel c, Fixed frameRate);
TL_API ComponentResult SGGetFrameRate(SGChannel c, Fixed* frameRate);
TL_API ComponentResult SGSetSoundInputRate(SGChannel c, Fixed rate);
TL_API Fixed SGGetSoundInputRate(SGChannel c);
