// QuickTime 7 stand-in: the time-code media handler.
//
// A time-code sample is a 32-bit big-endian frame number; its description (TimeCodeDescription,
// machine byte order in memory, big-endian in a file) holds the definition that counts it: flags,
// time scale, frame duration and frames per second. A time code is either hours, minutes,
// seconds and frames (bit 7 of the minutes is the sign) or, with tcCounter, a 32-bit counter.
// With tcDropFrame, frame numbers 0 and 1 (0 to 3 at 60 frames) of every minute that is not a
// multiple of ten are left out of the count, as SMPTE drop-frame time code does at 29.97 and
// 59.94 frames a second.
#pragma once

#include "Components.h"
#include "Movies.h"

enum {
  tcDropFrame = 1 << 0,
  tc24HourMax = 1 << 1,
  tcNegTimesOK = 1 << 2,
  tcCounter = 1 << 3,
};

// The handler's display flags (TCSetTimeCodeFlags).
enum { tcdfShowTimeCode = 1 << 0 };

#pragma pack(push, 2)
struct TimeCodeDef {
  long flags;
  TimeScale fTimeScale;
  TimeValue frameDuration;
  UInt8 numFrames;
  UInt8 padding;
};

struct TimeCodeTime {
  UInt8 hours;
  UInt8 minutes;  // bit 7: negative
  UInt8 seconds;
  UInt8 frames;
};

struct TimeCodeCounter {
  long counter;
};

union TimeCodeRecord {
  TimeCodeTime t;
  TimeCodeCounter c;
};

struct TimeCodeDescription {
  long descSize;
  long dataFormat;  // 'tmcd'
  long resvd1;
  short resvd2;
  short dataRefIndex;
  long flags;
  TimeCodeDef timeCodeDef;
  long srcRef[1];  // the source reference: a user data list's atoms (big-endian), set by TCSetSourceRef
};

struct TCTextOptions {
  short txFont;
  short txFace;
  short txSize;
  short pad;
  RGBColor foreColor;
  RGBColor backColor;
};
#pragma pack(pop)
static_assert(sizeof(TimeCodeDef) == 14);
static_assert(sizeof(TimeCodeRecord) == 4);
static_assert(sizeof(TimeCodeDescription) == 38);
static_assert(offsetof(TimeCodeDescription, timeCodeDef) == 20);
static_assert(sizeof(TCTextOptions) == 20);

typedef TimeCodeDescription* TimeCodeDescriptionPtr;
typedef TimeCodeDescriptionPtr* TimeCodeDescriptionHandle;
typedef TCTextOptions* TCTextOptionsPtr;

enum { kTimeCodeDescriptionHeadSize = offsetof(TimeCodeDescription, srcRef) };

// Every call answers badComponentInstance for a handler that is not a time-code media's, and
// paramErr for a missing definition, record or output.

// The frame number of a time code under a definition: paramErr for a definition of no frames,
// or a time code that the definition cannot count (minutes or seconds above 59, frames at or
// above numFrames, a frame that drop frame leaves out). A negative time code counts backwards.
TL_API ComponentResult TCTimeCodeToFrameNumber(MediaHandler mh, TimeCodeDef* tcdef, TimeCodeRecord* tcrec,
                                               long* frameNumber);
// The time code of a frame number: with tc24HourMax the hours wrap at 24; a negative frame
// number gives a negative time code. paramErr for a definition of no frames, or hours above 255.
TL_API ComponentResult TCFrameNumberToTimeCode(MediaHandler mh, long frameNumber, TimeCodeDef* tcdef,
                                               TimeCodeRecord* tcrec);
// The time code as text: "hh:mm:ss:ff" ("hh:mm:ss;ff" with drop frame), a leading "-" when
// negative; a counter as its decimal number.
TL_API ComponentResult TCTimeCodeToString(MediaHandler mh, TimeCodeDef* tcdef, TimeCodeRecord* tcrec,
                                          StringPtr tcStr);
// Puts a source reference (a user data list) into a time-code description: its atoms after the
// definition, the description's size grown to hold them.
TL_API ComponentResult TCSetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData srefH);
// A new user data list (the caller disposes of it) read from a description's source reference.
TL_API ComponentResult TCGetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData* srefH);
// The time code at a media time: the sample there gives its frame number, advanced by the frames
// of its definition that lie between the sample's start and the time. Each output may be null
// (srefH receives a new list the caller disposes of). invalidTime outside the samples.
TL_API ComponentResult TCGetTimeCodeAtTime(MediaHandler mh, TimeValue mediaTime, long* frameNum, TimeCodeDef* tcdef,
                                           TimeCodeRecord* tcrec, UserData* srefH);
// The same at the movie's current time (through the track's edits).
TL_API ComponentResult TCGetCurrentTimeCode(MediaHandler mh, long* frameNum, TimeCodeDef* tcdef,
                                            TimeCodeRecord* tcrec, UserData* srefH);
// The handler's display flags: the bits of flagsMask take those of flags.
TL_API ComponentResult TCSetTimeCodeFlags(MediaHandler mh, long flags, long flagsMask);
TL_API ComponentResult TCGetTimeCodeFlags(MediaHandler mh, long* flags);
// The font, face, size and colours the time code is shown with (default: font 0, plain, 12,
// white on black).
TL_API ComponentResult TCSetDisplayOptions(MediaHandler mh, TCTextOptionsPtr textOptions);
TL_API ComponentResult TCGetDisplayOptions(MediaHandler mh, TCTextOptionsPtr textOptions);
