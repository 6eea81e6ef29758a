/*
 * Adds media samples to tracks and edits the input maps that let one track feed another. For an
 * input, a caller gets the map with GetOrMakeInputMap, changes it through SetTrackInput and then
 * sets it on the media itself, since nothing here does so.
 */
#include "TrackMedia.h"

#include "AtomBlobs.h"
#include "MacMemory.h"
#include "VideoEffects.h"

long AddSampleToTrack(Movie movie, Track track, long* time, long duration, Handle data, Handle description) {
  Media media = GetTrackMedia(track);
  OSErr err = BeginMediaEdits(media);
  if (err != noErr) return err;
  if (*time == -1) *time = GetTrackDuration(track);
  const TimeValue mediaDuration = MovieToMediaTime(duration, movie, media);
  TimeValue sampleTime = 0;
  err = AddMediaSample(media, data, 0, GetHandleSize(data), mediaDuration, (SampleDescriptionHandle)description, 1, 0,
                       &sampleTime);
  if (err == noErr) err = InsertMediaIntoTrack(track, *time, sampleTime, mediaDuration, fixed1);
  // The edits are closed even after an error, and the first error is the one returned.
  const OSErr ended = EndMediaEdits(media);
  return err != noErr ? err : ended;
}

QTAtom InputAtom(QTAtomContainer map, long index) {
  return QTFindChildByID(map, kParentAtomIsContainer, kTrackModifierInput, index, nullptr);
}

long FindOrInsertInput(QTAtomContainer map, long index, QTAtom* input) {
  *input = InputAtom(map, index);
  if (*input != 0) return noErr;
  return QTInsertChild(map, kParentAtomIsContainer, kTrackModifierInput, index, 0, 0, nullptr, input);
}

long SetTrackInput(QTAtomContainer map, Track track, Track source, OSType inputType, OSType keyType, UInt32 key) {
  // References count from 1, so 0 means that there is none yet.
  long index = FindTrackReference(track, source, kTrackReferenceModifier);
  long err = noErr;
  if (index == 0) err = AddTrackReference(track, source, kTrackReferenceModifier, &index);
  QTAtom input = 0;
  if (err == noErr) err = FindOrInsertInput(map, index, &input);
  if (err == noErr) err = ReplaceBigEndianChild(map, input, kTrackModifierType, inputType);
  // An atom is an offset into its container, and the replacement above may have shifted it, so the
  // input is found again.
  if (err == noErr) err = ReplaceBigEndianChild(map, InputAtom(map, index), keyType, key);
  return err;
}

long GetOrMakeInputMap(Media media, QTAtomContainer* map) {
  long err = GetMediaInputMap(media, map);
  if (err == noErr && *map == nullptr) err = QTNewAtomContainer(map);
  return err;
}
