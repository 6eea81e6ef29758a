/*
 * Adds, styles and reads the samples of time-code tracks, and ties such a track to the one it
 * describes. The functions that take ids first turn them into a CMovie and a Track through
 * FindTimeCodeTrack, and stop with its error. Timers and counters both pass through AddSample to
 * TL_AddTimeCodeMediaSample, while the readers at a movie time share TimeCodeAtTime. AddSample
 * takes its definition from the attributes held by the movie object, so
 * TL_SetTimeCodeMediaDefinition has to come before the samples it is meant for. Readers clear
 * their outputs first, so a failed lookup leaves zeros or an empty string.
 */
#include "TimeCode.h"

#include <string.h>

#include "AreaRouting.h"
#include "Fonts.h"
#include "FourD.h"
#include "MacMemory.h"
#include "Movie.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"

namespace {

// The movie and its time-code track of an id.
long FindTimeCodeTrack(long movie, long trackID, CMovie** object, Track* track) {
  return FindTrackOfType(movie, trackID, TimeCodeMediaType, object, track);
}

// The time code at a movie time (-1: the handler's current one); the source reference list, when
// asked for, is the caller's to dispose of.
long TimeCodeAtTime(long movie, long trackID, long time, long* frame, TimeCodeDef* def, TimeCodeRecord* record,
                    UserData* sourceRef = nullptr) {
  // The outputs frame, def and record may each be null when the caller does not want them; the
  // handler's source list is always requested and is settled below.
  CMovie* object = nullptr;
  Track track = nullptr;
  const long err = FindTimeCodeTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  Media media = GetTrackMedia(track);
  MediaHandler handler = GetMediaHandler(media);
  UserData list = nullptr;
  long result;
  if (time == -1) {
    result = TCGetCurrentTimeCode(handler, frame, def, record, &list);
  } else {
    // The handler looks times up in the media's own scale, so the movie time is converted first;
    // -1 must not reach this conversion, as it is a marker and not a time.
    result = TCGetTimeCodeAtTime(handler, MovieToMediaTime(time, object->GetMovie(), media), frame, def, record, &list);
  }
  // The list changes owner only when the caller asked for it and the call succeeded. In the other
  // cases it is disposed of here, so sourceRef stays as the caller set it whenever an error is
  // returned.
  if (list != nullptr) {
    if (sourceRef != nullptr && result == noErr) {
      *sourceRef = list;
    } else {
      DisposeUserData(list);
    }
  }
  return result;
}

long AddSample(long movie, long trackID, long* time, long duration, CTextBlock* name, TimeCodeRecord* record,
               bool counter) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindTimeCodeTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  // The definition comes from the track's stored attributes, not from a sample already in the
  // track.
  TimeCodeTrackAttributes a;
  object->GetTimeCodeTrackAttributes(trackID, &a);
  TimeCodeDef def = {};
  // Only the low three stored flags pass, and the counter flag (8) follows the kind of sample
  // being added. Stored flags of 13 give 13 & 7 = 5 for a timer and 5 | 8 = 13 for a counter.
  def.flags = (a.flags & 7) | (counter ? tcCounter : 0);
  def.fTimeScale = a.timeScale;
  def.frameDuration = a.frameDuration;
  def.numFrames = a.framesPerSecond;
  // An empty name gives a handle of size zero, which is valid; null means that memory ran out.
  Handle h = NewHandle(name->GetLength());
  if (h == nullptr) return memFullErr;
  SOwner<Handle, DisposeHandleOfType<Handle>> owner(h);
  if (name->GetLength() > 0) {
    // The text is written through the bare pointer *h, so the block is locked to keep it from
    // moving during the copy.
    HLock(h);
    name->CopyTo((void*)*h);
    HUnlock(h);
  }
  // The caller's time pointer is handed on, so a -1 is replaced by the resolved track end in the
  // caller's variable too.
  err = TL_AddTimeCodeMediaSample(object->GetMovie(), track, time, duration, h, &def, record);
  if (err == noErr) areas::NotifyMovieChanged(object);
  return err;
}


// The four numbers of a definition into a caller's outputs.
void PutDefinition(const TimeCodeDef& def, long* flags, long* timeScale, long* frameDuration, long* frames) {
  *flags = def.flags;
  *timeScale = def.fTimeScale;
  *frameDuration = def.frameDuration;
  *frames = def.numFrames;
}

// Each 16-bit component is cut to its high byte and packed as 0x00RRGGBB: red 0xFFFF, green 0x8000
// and blue 0 give 0xFF8000.
long HostColorOf(const RGBColor& c) { return ((long)(c.red >> 8) << 16) | ((long)(c.green >> 8) << 8) | (c.blue >> 8); }

}  // namespace

long TL_AddTimeCodeMediaSample(Movie movie, Track track, long* time, long duration, Handle name, TimeCodeDef* def,
                               TimeCodeRecord* record) {
  if (MediaTypeOf(track) != TimeCodeMediaType) return mediaTypesDontMatch;
  Media media = GetTrackMedia(track);
  // The track's duration is already in movie time, the scale *time uses. It is written back at
  // once, so the caller sees it even if a later step fails.
  if (*time == -1) *time = GetTrackDuration(track);
  // From here on there is no early return: errors collect in err so that the edits are closed and
  // the handles freed on every path.
  OSErr err = BeginMediaEdits(media);
  if (err != noErr) return err;
  // The sample's length is needed in the media's scale, whereas *time stays in the movie's.
  const TimeValue mediaDuration = MovieToMediaTime(duration, movie, media);
  MediaHandler handler = GetMediaHandler(media);
  // The second argument is the new value and the third the mask, so the time code is made visible
  // and the handler's other flags are kept.
  TCSetTimeCodeFlags(handler, tcdfShowTimeCode, tcdfShowTimeCode);
  TimeValue sampleTime = -1;
  Handle description = NewHandleClear(sizeof(TimeCodeDescription));
  if (description == nullptr) err = memFullErr;
  if (err == noErr) {
    // d points into an unlocked handle, so the fields are filled in before NewUserData, which
    // allocates and could move the block.
    TimeCodeDescriptionPtr d = (TimeCodeDescriptionPtr)*description;
    d->descSize = sizeof(TimeCodeDescription);
    d->dataFormat = TimeCodeMediaType;
    d->timeCodeDef = *def;
    UserData list = nullptr;
    err = NewUserData(&list);
    if (err == noErr) {
      // The name is stored as the first 'name' text of the source reference, the same item
      // TL_GetTimeCodeSourceRefAtTime reads back.
      err = AddUserDataText(list, name, 'name', 1, 0);
      if (err == noErr) err = (OSErr)TCSetSourceRef(handler, (TimeCodeDescriptionHandle)description, list);
      DisposeUserData(list);
    }
  }
  Handle data = nullptr;
  if (err == noErr) {
    long frame = 0;
    // The sample holds a frame number, not the record itself; the definition decides the
    // conversion. At 30 frames a second without drop frame, one hour becomes 108000.
    err = (OSErr)TCTimeCodeToFrameNumber(handler, def, record, &frame);
    if (err == noErr) {
      data = NewHandle(4);
      if (data == nullptr) err = memFullErr;
    }
    if (err == noErr) {
      UInt8* p = (UInt8*)*data;
      // The frame number is stored big-endian whatever the machine's byte order: 108000 is
      // 0x0001A5E0 and is written as 00 01 A5 E0.
      p[0] = UInt8((UInt32)frame >> 24);
      p[1] = UInt8((UInt32)frame >> 16);
      p[2] = UInt8((UInt32)frame >> 8);
      p[3] = UInt8(frame);
      err = AddMediaSample(media, data, 0, 4, mediaDuration, (SampleDescriptionHandle)description, 1, 0, &sampleTime);
    }
  }
  if (data != nullptr) DisposeHandle(data);
  if (description != nullptr) DisposeHandle(description);
  // The edits are ended even after a failure, and the earlier error takes precedence over the one
  // from ending them.
  const OSErr ended = EndMediaEdits(media);
  if (err == noErr) err = ended;
  // Adding a sample to the media does not make it play; this places it in the track. sampleTime is
  // where AddMediaSample put it in the media.
  if (err == noErr) err = InsertMediaIntoTrack(track, *time, sampleTime, mediaDuration, fixed1);
  return err;
}

long TL_AddTimeCodeMediaTimer(long movie, long trackID, long* time, long duration, CTextBlock* name, long seconds,
                              long frames, long negative) {
  // The record holds 8-bit hours and frames: a time that does not fit is refused, not wrapped.
  if (seconds < 0 || seconds / 3600 > 255 || frames < 0 || frames > 255) return paramErr;
  TimeCodeRecord record = {};
  // The total is split into clock fields: 3725 seconds become 1 hour, 2 minutes and 5 seconds. The
  // check above allows at most 921599 seconds, which is 255:59:59.
  record.t.hours = UInt8(seconds / 3600);
  // The top bit of the minutes carries the sign. Minutes never exceed 59 here, so the bit is free:
  // 2 minutes of a negative time are stored as 0x82. Only the value 1 counts as negative.
  record.t.minutes = UInt8((seconds % 3600) / 60) | (negative == 1 ? 0x80 : 0);
  record.t.seconds = UInt8(seconds % 60);
  record.t.frames = UInt8(frames);
  return AddSample(movie, trackID, time, duration, name, &record, false);
}

long TL_AddTimeCodeMediaCounter(long movie, long trackID, long* time, long duration, CTextBlock* name, long counter) {
  TimeCodeRecord record = {};
  // The record is a union of a time and a counter, so the true passed below, which sets the
  // counter flag, is what tells later readers which half is valid.
  record.c.counter = counter;
  return AddSample(movie, trackID, time, duration, name, &record, true);
}

long TL_SetTimeCodeMediaDefinition(long movie, long trackID, long flags, long timeScale, long frameDuration,
                                   long frames) {
  CMovie* object = nullptr;
  Track track = nullptr;
  const long err = FindTimeCodeTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  // These values go to the movie object under the track's id, where AddSample picks them up for
  // samples added afterwards.
  const TimeCodeTrackAttributes a = {(SInt32)flags, (SInt32)timeScale, (SInt32)frameDuration, UInt8(frames)};
  return object->SetTimeCodeTrackAttributes(trackID, &a);
}

long TL_GetTimeCodeMediaDefinition(long movie, long trackID, long* flags, long* timeScale, long* frameDuration,
                                   long* frames) {
  *flags = *timeScale = *frameDuration = *frames = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  const long err = FindTimeCodeTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  TimeCodeTrackAttributes a;
  object->GetTimeCodeTrackAttributes(trackID, &a);
  // The attributes are put into a temporary definition so that both definition readers share
  // PutDefinition; the last 0 fills the structure's padding byte.
  PutDefinition(TimeCodeDef{a.flags, a.timeScale, a.frameDuration, a.framesPerSecond, 0}, flags, timeScale,
                frameDuration, frames);
  return noErr;
}

long TL_SetTimeCodeMediaStyle(long movie, long trackID, unsigned char* fontName, long size, long face,
                              long textColor, long backColor) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindTimeCodeTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  MediaHandler handler = GetMediaHandler(GetTrackMedia(track));
  TCTextOptions options = {};
  // The current options are read first and written back whole, so the fields not set here keep
  // their values.
  err = TCGetDisplayOptions(handler, &options);
  if (err != noErr) return err;
  GetFNum(fontName, &options.txFont);
  options.txSize = (short)size;
  options.txFace = (short)face;
  FourD::GetRGBColor(textColor, &options.foreColor);
  FourD::GetRGBColor(backColor, &options.backColor);
  return TCSetDisplayOptions(handler, &options);
}

long TL_GetTimeCodeMediaStyle(long movie, long trackID, unsigned char* fontName, long* size, long* face,
                              long* textColor, long* backColor) {
  // The name is a Pascal string, so a zero length byte empties it.
  fontName[0] = 0;
  *size = *face = *textColor = *backColor = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindTimeCodeTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  TCTextOptions options = {};
  err = TCGetDisplayOptions(GetMediaHandler(GetTrackMedia(track)), &options);
  if (err != noErr) return err;
  GetFontName(options.txFont, fontName);
  *size = options.txSize;
  *face = options.txFace;
  *textColor = HostColorOf(options.foreColor);
  *backColor = HostColorOf(options.backColor);
  return noErr;
}

long TL_GetTimeCodeFrameAtTime(long movie, long trackID, long time, long* frame) {
  *frame = 0;
  // The handler writes to a local, and *frame changes only on success.
  long found = 0;
  const long err = TimeCodeAtTime(movie, trackID, time, &found, nullptr, nullptr);
  if (err == noErr) *frame = found;
  return err;
}

long TL_GetTimeCodeAtTime(long movie, long trackID, long time, long* seconds, long* frames, long* negative) {
  *seconds = *frames = *negative = 0;
  TimeCodeRecord record;
  // This undoes the packing of TL_AddTimeCodeMediaTimer: hours 1, minutes 0x82 and seconds 5 give
  // 3600 + 2 * 60 + 5 = 3725 with negative set to 1. The magnitude is positive in either case.
  const long err = TimeCodeAtTime(movie, trackID, time, nullptr, nullptr, &record);
  if (err != noErr) return err;
  *seconds = record.t.hours * 3600L + (record.t.minutes & 0x7F) * 60L + record.t.seconds;
  *frames = record.t.frames;
  *negative = (record.t.minutes & 0x80) ? 1 : 0;
  return noErr;
}

long TL_GetTimeCodeAtTimeAsString(long movie, long trackID, long time, unsigned char* string) {
  string[0] = 0;
  TimeCodeDef def;
  TimeCodeRecord record;
  long err = TimeCodeAtTime(movie, trackID, time, nullptr, &def, &record);
  if (err != noErr) return err;
  CMovie* object = nullptr;
  Track track = nullptr;
  // TimeCodeAtTime does not hand out the track it found, so it is looked up again with the ids
  // that have just succeeded, to reach the handler that formats the text.
  FindTimeCodeTrack(movie, trackID, &object, &track);
  return TCTimeCodeToString(GetMediaHandler(GetTrackMedia(track)), &def, &record, string);
}

long TL_GetTimeCodeSourceRefAtTime(long movie, long trackID, long time, CTextBlock* text) {
  text->SetTo("");
  UserData list = nullptr;
  long err = TimeCodeAtTime(movie, trackID, time, nullptr, nullptr, nullptr, &list);
  // A sample without a source reference is not an error: the text stays empty and noErr is
  // returned.
  if (err != noErr || list == nullptr) return err;
  // GetUserDataText resizes the handle to fit the text, so it starts at size zero.
  Handle h = NewHandle(0);
  if (h == nullptr) err = memFullErr;
  // A missing or empty name also leaves the text empty without an error; only a failed allocation
  // or SetTo is reported.
  if (err == noErr && GetUserDataText(list, h, 'name', 1, 0) == noErr && GetHandleSize(h) > 0) err = text->SetTo(h);
  if (h != nullptr) DisposeHandle(h);
  DisposeUserData(list);
  return err;
}

long TL_GetTimeCodeDefAtTime(long movie, long trackID, long time, long* flags, long* timeScale, long* frameDuration,
                             long* frames) {
  *flags = *timeScale = *frameDuration = *frames = 0;
  TimeCodeDef def;
  const long err = TimeCodeAtTime(movie, trackID, time, nullptr, &def, nullptr);
  if (err == noErr) PutDefinition(def, flags, timeScale, frameDuration, frames);
  return err;
}

long TL_SetTimeCodeFlags(long movie, long trackID, long flags) {
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindTimeCodeTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  // The mask limits the change to the show flag, so other bits in flags have no effect.
  err = TCSetTimeCodeFlags(GetMediaHandler(GetTrackMedia(track)), flags, tcdfShowTimeCode);
  if (err != noErr) return err;
  areas::NotifyMovieChanged(object);
  return noErr;
}

long TL_GetTimeCodeFlags(long movie, long trackID, long* flag) {
  *flag = 0;
  CMovie* object = nullptr;
  Track track = nullptr;
  long err = FindTimeCodeTrack(movie, trackID, &object, &track);
  if (err != noErr) return err;
  long flags = 0;
  err = TCGetTimeCodeFlags(GetMediaHandler(GetTrackMedia(track)), &flags);
  *flag = flags & tcdfShowTimeCode;
  return err;
}

long TL_SetTimeCodeRefTrack(long movie, long timeCodeTrackID, long referenceTrackID) {
  CMovie* object = nullptr;
  Track timeCode = nullptr;
  long err = FindTimeCodeTrack(movie, timeCodeTrackID, &object, &timeCode);
  if (err != noErr) return err;
  // The reference track is resolved before anything is deleted, so an unknown id leaves the
  // present link in place.
  Track reference = nullptr;
  err = FindTrack(movie, referenceTrackID, &object, &reference);
  if (err != noErr) return err;
  Movie m = object->GetMovie();
  const long count = GetMovieTrackCount(m);
  for (long i = 1; i <= count; i++) {
    Track other = GetMovieIndTrack(m, i);
    if (other == nullptr || other == timeCode) continue;
    // Deleting a reference moves the later ones down by one, so the indexes run backwards: with 2
    // deleted, the old 3 becomes 2, which has already been checked.
    for (long r = GetTrackReferenceCount(other, TimeCodeMediaType); r >= 1; r--) {
      if (GetTrackReference(other, TimeCodeMediaType, r) != timeCode) continue;
      err = DeleteTrackReference(other, TimeCodeMediaType, r);
      if (err != noErr) return err;
    }
  }
  long index = 0;
  // The link runs from the described track to the time-code track, which is why the loop above
  // searches the other tracks and not the time-code track itself.
  return AddTrackReference(reference, timeCode, TimeCodeMediaType, &index);
}

long TL_GetTimeCodeRefTrack(long movie, long timeCodeTrackID, long* referenceTrackID) {
  *referenceTrackID = 0;
  CMovie* object = nullptr;
  Track timeCode = nullptr;
  const long err = FindTimeCodeTrack(movie, timeCodeTrackID, &object, &timeCode);
  if (err != noErr) return err;
  Movie m = object->GetMovie();
  const long count = GetMovieTrackCount(m);
  // The first track found to refer to the time-code track wins. When there is none, the id stays 0
  // and the result is still noErr.
  for (long i = 1; i <= count; i++) {
    Track other = GetMovieIndTrack(m, i);
    if (other == nullptr || other == timeCode) continue;
    const long references = GetTrackReferenceCount(other, TimeCodeMediaType);
    for (long r = 1; r <= references; r++) {
      if (GetTrackReference(other, TimeCodeMediaType, r) == timeCode) {
        *referenceTrackID = GetTrackID(other);
        return noErr;
      }
    }
  }
  return noErr;
}
