/*
 * Adds tween samples to a tween track and connects them to the track they drive, and builds tween
 * entries and input map entries in containers the caller supplies. TL_AddTweenSample checks both
 * tracks and the container before it changes the movie, then adds the sample, and last updates the
 * driven track's input map.
 */
#include "TweenSamples.h"

#include <vector>

#include "AtomBlobs.h"
#include "MacMemory.h"
#include "Movie.h"
#include "PictureBridge.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"
#include "TrackMedia.h"
#include "VideoEffects.h"

namespace {

const long kTweenDescriptionSize = 16;
const long kMaxNameUnits = 255;

}  // namespace

long TL_AddTweenSample(long movie, long tweenTrackID, long* time, long duration, long drivenTrackID,
                       OSType inputType, Handle tween) {
  CMovie* object = nullptr;
  Track tweenTrack = nullptr;
  long err = FindTrack(movie, tweenTrackID, &object, &tweenTrack);
  if (err != noErr) return err;
  if (GetTrackMedia(tweenTrack) == nullptr) return MoviesErrorOr(invalidMedia);
  if (MediaTypeOf(tweenTrack) != TweenMediaType) return mediaTypesDontMatch;
  Track driven = nullptr;
  // The same movie id is used, so object still stands for the movie that holds both tracks.
  err = FindTrack(movie, drivenTrackID, &object, &driven);
  if (err != noErr) return err;
  if (GetTrackMedia(driven) == nullptr) return MoviesErrorOr(invalidMedia);
  if (!IsAtomContainerBlob(tween, 32)) return paramErr;
  SOwnedHandle copy;
  // The caller's handle is not used directly: the sample is made from a QuickTime copy, which
  // SOwnedHandle frees on every return.
  err = CopyASIHandleToQTMLHandle(tween, copy.Out());
  if (err != noErr) return err;
  QTAtomID tweenID = 0;
  // The first root tween entry supplies the ID that the input map will point to. A container
  // without one is refused while the movie is still unchanged.
  if (QTFindChildByIndex(copy, kParentAtomIsContainer, kTweenEntry, 1, &tweenID) == 0) return paramErr;
  // The description is cleared, and only its size field is then filled in.
  SOwnedHandle desc(NewHandleClear(kTweenDescriptionSize));
  if (desc.Get() == nullptr) return memFullErr;
  *(SInt32*)*desc.Get() = kTweenDescriptionSize;

  err = AddSampleToTrack(object->GetMovie(), tweenTrack, time, duration, copy, desc);
  copy.Reset();
  desc.Reset();
  if (err != noErr) return err;

  Media drivenMedia = GetTrackMedia(driven);
  SOwnedHandle map;
  err = GetOrMakeInputMap(drivenMedia, map.Out());
  if (err != noErr) return err;
  // The driven track refers to the tween track once however many samples it has; a further
  // sample finds the input the first one made, and its 'subi' is replaced as 'ty' is.
  err = SetTrackInput(map, driven, tweenTrack, inputType, kInputMapSubInputID, (UInt32)tweenID);
  // The edited map is a separate container, so the driven media sees the change only once it is
  // set.
  if (err == noErr) err = SetMediaInputMap(drivenMedia, map);
  return err;
}

long QTSndTween_AddTweenEntryToSample(QTAtomContainer container, QTAtomID tweenID, OSType tweenType,
                                      const void* data, long dataSize) {
  QTAtom entry = 0;
  long err = QTInsertChild(container, kParentAtomIsContainer, kTweenEntry, tweenID, 0, 0, nullptr, &entry);
  if (err == noErr) err = InsertBigEndianChild(container, entry, kTweenType, 1, tweenType);
  if (err == noErr) {
    // Inserting the type may move atoms, so the entry is looked up again by its ID before the data
    // goes in.
    entry = QTFindChildByID(container, kParentAtomIsContainer, kTweenEntry, tweenID, nullptr);
    err = QTInsertChild(container, entry, kTweenData, 1, 0, dataSize, const_cast<void*>(data), nullptr);
  }
  return err;
}

long QTSndTween_AddTweenEntryToInputMap(QTAtomContainer inputMap, long refIndex, QTAtomID tweenID, OSType inputType,
                                        const UniChar* name) {
  // The name, big-endian with its zero unit, from a bounded scan of a copy.
  std::vector<UInt8> nameBytes;
  if (name != nullptr) {
    // The scan stops after 256 units at the latest, so a name with no zero unit is refused and not
    // read on without end. This happens before the map is touched.
    long units = 0;
    while (units <= kMaxNameUnits && name[units] != 0) units++;
    if (units > kMaxNameUnits) return paramErr;
    // The range includes the zero unit: a name of 3 units gives 4 * 2 = 8 bytes.
    for (long i = 0; i <= units; i++) {
      nameBytes.push_back(UInt8(name[i] >> 8));
      nameBytes.push_back(UInt8(name[i]));
    }
  }
  QTAtom input = 0;
  long err = FindOrInsertInput(inputMap, refIndex, &input);
  if (err == noErr) err = ReplaceBigEndianChild(inputMap, input, kTrackModifierType, inputType);
  if (err == noErr) err = ReplaceBigEndianChild(inputMap, InputAtom(inputMap, refIndex), kInputMapSubInputID,
                                                (UInt32)tweenID);
  // With a null name, a name already in the map is left as it is.
  if (err == noErr && name != nullptr) {
    input = InputAtom(inputMap, refIndex);
    // An existing name atom is overwritten, so repeated calls do not pile up names.
    const QTAtom old = QTFindChildByID(inputMap, input, kTrackModifierName, 1, nullptr);
    if (old != 0) err = QTSetAtomData(inputMap, old, (long)nameBytes.size(), nameBytes.data());
    else err = QTInsertChild(inputMap, input, kTrackModifierName, 1, 0, (long)nameBytes.size(), nameBytes.data(), nullptr);
  }
  return err;
}
