// Media input maps: an atom container per media, kept as its bytes (written in the track's
// 'imap' atom).
#include "AtomContainers.h"
#include "MacMemory.h"
#include "MovieModel.h"
#include "Movies.h"

using namespace tlqt;

OSErr GetMediaInputMap(Media theMedia, QTAtomContainer* inputMap) {
  if (inputMap == nullptr) return Result(paramErr);
  *inputMap = nullptr;
  CQTMedia* media = AsMedia(theMedia);
  if (media == nullptr) return Result(invalidMedia);
  if (media->fInputMap.empty()) return Result(noErr);
  Handle copy = nullptr;
  const OSErr err = NewHandleWith(media->fInputMap.data(), media->fInputMap.size(), &copy);
  if (err == noErr) *inputMap = copy;
  return Result(err);
}

OSErr SetMediaInputMap(Media theMedia, QTAtomContainer inputMap) {
  CQTMedia* media = AsMedia(theMedia);
  if (media == nullptr) return Result(invalidMedia);
  if (inputMap == nullptr) {
    media->fInputMap.clear();
    return Result(noErr);
  }
  // Every atom call checks the whole container first: a damaged one is refused here.
  OSErr err = QTGetAtomTypeAndID(inputMap, kParentAtomIsContainer, nullptr, nullptr);
  if (err != noErr) return Result(err);
  return Result(Guarded([&]() -> OSErr {
    media->fInputMap = HandleBytes(inputMap);
    return noErr;
  }));
}
