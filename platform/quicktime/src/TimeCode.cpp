// The time-code media handler: frame numbers and time codes, the source reference in the
// description, the time code at a media time, and the display state.
#include <stdio.h>
#include <string.h>

#include "BigEndian.h"
#include "MovieModel.h"
#include "QuickTimeErrors.h"
#include "TimeCodeMedia.h"

using namespace tlqt;

namespace {

// Null for a handler that leads to no media and for a media of another type; the TC calls below
// turn both into badComponentInstance.
CQTMedia* TimeCodeMedia(MediaHandler mh) {
  CQTMedia* media = MediaOfHandler(mh);
  return media && media->fType == TimeCodeMediaType ? media : nullptr;
}

// The frames drop frame leaves out at the start of a minute: 2 at 30 frames a second, 4 at 60.
long DroppedPerMinute(const TimeCodeDef& def) {
  // Integer division: 30 / 15 is 2 and 60 / 15 is 4. A drop-frame definition below 15 frames a
  // second gives 0, and both conversions then count without drops.
  return (def.flags & tcDropFrame) ? def.numFrames / 15 : 0;
}

// Turns a time code into a frame number. A counter is taken as it stands; otherwise the fields are
// checked first, and on paramErr the output is left unwritten. The top bit of the minutes byte is
// the sign, so it is masked off before the range check.
OSErr ToFrameNumber(const TimeCodeDef& def, const TimeCodeRecord& rec, long* frameNumber) {
  if (def.flags & tcCounter) {
    *frameNumber = rec.c.counter;
    return noErr;
  }
  const long perSecond = def.numFrames;
  const long minutes = rec.t.minutes & 0x7F;
  if (perSecond == 0 || minutes > 59 || rec.t.seconds > 59 || rec.t.frames >= perSecond) return paramErr;
  const long dropped = DroppedPerMinute(def);
  // Drop frame skips labels, not pictures: at 30 frames a second 00:01:00;00 and 00:01:00;01 do
  // not exist and are refused, while 00:10:00;00 is valid because every tenth minute keeps its
  // labels.
  if (dropped > 0 && rec.t.seconds == 0 && minutes % 10 != 0 && rec.t.frames < dropped) return paramErr;
  const long totalMinutes = long(rec.t.hours) * 60 + minutes;
  // Counts as if nothing were dropped, then takes off the skipped labels of each minute that is
  // not a tenth one. At 30 drop, 00:01:00;02 gives 1802 - 2 * (1 - 0) = 1800, and 00:10:00;00
  // gives 18000 - 2 * (10 - 1) = 17982.
  const long long frames = (long long)(totalMinutes * 60 + rec.t.seconds) * perSecond + rec.t.frames -
                           (long long)dropped * (totalMinutes - totalMinutes / 10);
  *frameNumber = long((rec.t.minutes & 0x80) ? -frames : frames);
  return noErr;
}

// The inverse of ToFrameNumber. The record is written only after the checks have passed, so it
// keeps its old contents on paramErr.
OSErr ToTimeCode(const TimeCodeDef& def, long frameNumber, TimeCodeRecord* rec) {
  if (def.flags & tcCounter) {
    rec->c.counter = frameNumber;
    return noErr;
  }
  const long perSecond = def.numFrames;
  if (perSecond == 0) return paramErr;
  const bool negative = frameNumber < 0;
  // Widened before the negation, so that where long has 32 bits even its lowest value has a
  // magnitude. The sign goes back in with the minutes.
  long long frames = negative ? -(long long)frameNumber : frameNumber;
  const long dropped = DroppedPerMinute(def);
  if (dropped > 0) {
    // Count the left-out frames back in: every ten minutes hold 9 minutes with drops.
    const long long perTenMinutes = perSecond * 600LL - dropped * 9LL;
    // The length of a minute with drops: 1798 frames at 30, against 1800 for the first minute of
    // each ten. Ten minutes together hold 17982.
    const long long perMinute = perSecond * 60LL - dropped;
    const long long tens = frames / perTenMinutes, rest = frames % perTenMinutes;
    frames += dropped * 9LL * tens;
    // The first minute of the ten is longer by the dropped count, hence the subtraction before
    // dividing. At 30, a rest of 1799 adds nothing and reads 00:00:59;29; a rest of 1800 gives
    // 1798 / 1798 = 1, so 2 is added and 1802 reads 00:01:00;02.
    if (rest >= dropped) frames += dropped * ((rest - dropped) / perMinute);
  }
  long long hours = frames / (perSecond * 3600LL);
  // The wrap comes before the range check: with this flag 25 hours become 1, and no frame number
  // is too large.
  if (def.flags & tc24HourMax) hours %= 24;
  // The hours must fit the record's single byte; without the check larger values would be cut
  // silently.
  if (hours > 255) return paramErr;
  rec->t.hours = UInt8(hours);
  // Minutes need only the low seven bits, which leaves the top one for the sign that ToFrameNumber
  // and TCTimeCodeToString read.
  rec->t.minutes = UInt8((frames / (perSecond * 60LL)) % 60) | (negative ? 0x80 : 0);
  rec->t.seconds = UInt8((frames / perSecond) % 60);
  rec->t.frames = UInt8(frames % perSecond);
  return noErr;
}

// The definition and source reference of a media's description (machine byte order).
bool ReadDescription(CQTMedia* media, long index, TimeCodeDef* def, CBytes* sourceRef) {
  // Descriptions count from 1, so 0 and negative indexes must fail before 1 is subtracted.
  if (index < 1 || size_t(index) > media->fDescriptions.size()) return false;
  Handle h = media->fDescriptions[size_t(index) - 1];
  const long size = GetHandleSize(h);
  // The fixed head must be complete before the cast reads from it. Whatever follows the head is
  // the source reference, which may be empty.
  if (size < long(kTimeCodeDescriptionHeadSize)) return false;
  const TimeCodeDescription* d = reinterpret_cast<const TimeCodeDescription*>(*h);
  *def = d->timeCodeDef;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*h);
  sourceRef->assign(bytes + kTimeCodeDescriptionHeadSize, bytes + size);
  return true;
}

// Builds a user data list from flattened bytes. The handle is only a carrier and is disposed on
// success and failure alike; the new list goes to the caller.
OSErr NewListFrom(const CBytes& bytes, UserData* list) {
  Handle h = nullptr;
  OSErr err = NewHandleWith(bytes.data(), bytes.size(), &h);
  if (err != noErr) return err;
  err = NewUserDataFromHandle(h, list);
  DisposeHandle(h);
  return err;
}

// Finds the sample at the media time, reads its stored frame number, advances it to the exact time
// and converts it. Each output is optional, and none of the plain ones is written unless every
// step has worked.
OSErr TimeCodeAt(CQTMedia* media, TimeValue mediaTime, long* frameNum, TimeCodeDef* tcdef, TimeCodeRecord* tcrec,
                 UserData* srefH) {
  CSample sample;
  if (!media->fSamples.AtTime(mediaTime, &sample)) return invalidTime;
  TimeCodeDef def;
  CBytes sourceRef;
  if (!ReadDescription(media, sample.fDescription, &def, &sourceRef)) return invalidSampleDescription;
  Handle data = NewHandle(0);
  if (data == nullptr) return memFullErr;
  long size = 0;
  // Reads from the start of the found sample, one sample at most, with 0 for no size limit.
  // GetMediaSample grows the empty handle to fit.
  OSErr err = GetMediaSample(ToRef(media), data, 0, &size, sample.fTime, nullptr, nullptr, nullptr, nullptr, 1,
                             nullptr, nullptr);
  long frame = 0;
  // A time code sample must hold at least four bytes, since the next step reads a 32-bit
  // big-endian number from it.
  if (err == noErr && size < 4) err = invalidSampleDescription;
  if (err == noErr) frame = long(Get32(reinterpret_cast<const UInt8*>(*data)));
  DisposeHandle(data);
  if (err != noErr) return err;
  // The stored number belongs to the sample's first frame. With a frame duration of 100 and a
  // sample starting at 1000, media time 1250 adds 2. A duration of 0 would divide by zero, so then
  // the stored number stands.
  if (def.frameDuration > 0) frame += long((mediaTime - sample.fTime) / def.frameDuration);
  TimeCodeRecord rec = {};
  err = ToTimeCode(def, frame, &rec);
  // The list is made as the last step that can fail, so no later error leaves the caller with one
  // to dispose.
  if (err == noErr && srefH) err = NewListFrom(sourceRef, srefH);
  if (err != noErr) return err;
  if (frameNum) *frameNum = frame;
  if (tcdef) *tcdef = def;
  if (tcrec) *tcrec = rec;
  return noErr;
}

}  // namespace

// The media is used only to validate the handler; the definition comes from the caller and need
// not match any description in the media.
ComponentResult TCTimeCodeToFrameNumber(MediaHandler mh, TimeCodeDef* tcdef, TimeCodeRecord* tcrec,
                                        long* frameNumber) {
  if (!TimeCodeMedia(mh)) return badComponentInstance;
  if (!tcdef || !tcrec || !frameNumber) return paramErr;
  return ToFrameNumber(*tcdef, *tcrec, frameNumber);
}

ComponentResult TCFrameNumberToTimeCode(MediaHandler mh, long frameNumber, TimeCodeDef* tcdef,
                                        TimeCodeRecord* tcrec) {
  if (!TimeCodeMedia(mh)) return badComponentInstance;
  if (!tcdef || !tcrec) return paramErr;
  return ToTimeCode(*tcdef, frameNumber, tcrec);
}

ComponentResult TCTimeCodeToString(MediaHandler mh, TimeCodeDef* tcdef, TimeCodeRecord* tcrec, StringPtr tcStr) {
  if (!TimeCodeMedia(mh)) return badComponentInstance;
  if (!tcdef || !tcrec || !tcStr) return paramErr;
  // Large enough for the widest result: three digits in each of four byte fields, three separators
  // and a sign make 16 characters, and a 64-bit counter takes at most 20.
  char text[32];
  if (tcdef->flags & tcCounter) {
    snprintf(text, sizeof text, "%ld", long(tcrec->c.counter));
  } else {
    const TimeCodeTime& t = tcrec->t;
    // The sign moves from the top bit of the minutes to the front, and a semicolon before the
    // frames marks drop frame, as in -01:02:03;04.
    snprintf(text, sizeof text, "%s%02u:%02u:%02u%c%02u", (t.minutes & 0x80) ? "-" : "", unsigned(t.hours),
             unsigned(t.minutes & 0x7F), unsigned(t.seconds), (tcdef->flags & tcDropFrame) ? ';' : ':',
             unsigned(t.frames));
  }
  const size_t length = strlen(text);
  // A Pascal string: the length byte comes first and no terminator is copied.
  tcStr[0] = UInt8(length);
  memcpy(tcStr + 1, text, length);
  return noErr;
}

// Replaces everything after the description's fixed head with the flattened list, so an earlier
// source reference is overwritten whether it was longer or shorter.
ComponentResult TCSetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData srefH) {
  if (!TimeCodeMedia(mh)) return badComponentInstance;
  Handle h = reinterpret_cast<Handle>(tcdH);
  if (!h || !TLMem_IsHandle(h) || GetHandleSize(h) < long(kTimeCodeDescriptionHeadSize)) return paramErr;
  Handle list = NewHandle(0);
  if (list == nullptr) return memFullErr;
  // Flattened into a handle of its own first, so a failure here leaves the description unchanged.
  OSErr err = PutUserDataIntoHandle(srefH, list);
  const long size = GetHandleSize(list);
  if (err == noErr) {
    SetHandleSize(h, long(kTimeCodeDescriptionHeadSize) + size);
    err = MemError();
  }
  if (err == noErr) {
    // The handle is dereferenced again after SetHandleSize, because resizing may move its block.
    memcpy(*h + kTimeCodeDescriptionHeadSize, *list, size_t(size));
    (*tcdH)->descSize = long(kTimeCodeDescriptionHeadSize) + size;
  }
  DisposeHandle(list);
  return err;
}

// Hands the caller a new list built from the bytes after the description's head; changing that
// list does not change the description until TCSetSourceRef stores it.
ComponentResult TCGetSourceRef(MediaHandler mh, TimeCodeDescriptionHandle tcdH, UserData* srefH) {
  if (!TimeCodeMedia(mh)) return badComponentInstance;
  Handle h = reinterpret_cast<Handle>(tcdH);
  if (!srefH || !h || !TLMem_IsHandle(h) || GetHandleSize(h) < long(kTimeCodeDescriptionHeadSize)) return paramErr;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*h);
  return NewListFrom(CBytes(bytes + kTimeCodeDescriptionHeadSize, bytes + GetHandleSize(h)), srefH);
}

ComponentResult TCGetTimeCodeAtTime(MediaHandler mh, TimeValue mediaTime, long* frameNum, TimeCodeDef* tcdef,
                                    TimeCodeRecord* tcrec, UserData* srefH) {
  CQTMedia* media = TimeCodeMedia(mh);
  if (!media) return badComponentInstance;
  return Guarded([&] { return TimeCodeAt(media, mediaTime, frameNum, tcdef, tcrec, srefH); });
}

ComponentResult TCGetCurrentTimeCode(MediaHandler mh, long* frameNum, TimeCodeDef* tcdef, TimeCodeRecord* tcrec,
                                     UserData* srefH) {
  CQTMedia* media = TimeCodeMedia(mh);
  if (!media) return badComponentInstance;
  // The movie's current time goes through the track's edits to reach media time. In an empty edit
  // or past the last one the result is -1, reported below as invalidTime.
  const TimeValue mediaTime = TrackTimeToMediaTime(media->fTrack->fMovie->fCurrentTime, ToRef(media->fTrack));
  if (mediaTime < 0) return invalidTime;
  return Guarded([&] { return TimeCodeAt(media, mediaTime, frameNum, tcdef, tcrec, srefH); });
}

ComponentResult TCSetTimeCodeFlags(MediaHandler mh, long flags, long flagsMask) {
  CQTMedia* media = TimeCodeMedia(mh);
  if (!media) return badComponentInstance;
  // Bits outside the mask keep their value: with flags 1 and mask 3, an old value of 6 becomes 5.
  media->fTimeCodeFlags = (media->fTimeCodeFlags & ~flagsMask) | (flags & flagsMask);
  return noErr;
}

ComponentResult TCGetTimeCodeFlags(MediaHandler mh, long* flags) {
  CQTMedia* media = TimeCodeMedia(mh);
  if (!media) return badComponentInstance;
  if (!flags) return paramErr;
  *flags = media->fTimeCodeFlags;
  return noErr;
}

ComponentResult TCSetDisplayOptions(MediaHandler mh, TCTextOptionsPtr textOptions) {
  CQTMedia* media = TimeCodeMedia(mh);
  if (!media) return badComponentInstance;
  if (!textOptions) return paramErr;
  CQTMedia::CTimeCodeText& t = media->fTimeCodeText;
  t.fFont = textOptions->txFont;
  t.fFace = textOptions->txFace;
  t.fSize = textOptions->txSize;
  t.fFore = textOptions->foreColor;
  t.fBack = textOptions->backColor;
  return noErr;
}

// Returns what TCSetDisplayOptions stored. The field between the size and the fore colour is not
// kept by the setter and comes back as 0.
ComponentResult TCGetDisplayOptions(MediaHandler mh, TCTextOptionsPtr textOptions) {
  CQTMedia* media = TimeCodeMedia(mh);
  if (!media) return badComponentInstance;
  if (!textOptions) return paramErr;
  const CQTMedia::CTimeCodeText& t = media->fTimeCodeText;
  *textOptions = TCTextOptions{t.fFont, t.fFace, t.fSize, 0, t.fFore, t.fBack};
  return noErr;
}
