// Data handlers: finding the one for a kind of data reference and a use, and attaching one to a
// media's data reference (where the handle data handler gives an empty reference storage of its
// own).
#include <cstring>

#include "MovieModel.h"

using namespace tlqt;

Component GetDataHandler(Handle, OSType dataHandlerSubType, long flags) {
  ComponentDescription looking = {DataHandlerType, dataHandlerSubType, 0, UInt32(flags), UInt32(flags)};
  Component found = FindNextComponent(nullptr, &looking);
  Result(found ? OSErr(noErr) : OSErr(noDataHandler));
  return found;
}

OSErr SetMediaDataHandler(Media theMedia, short index, DataHandlerComponent dataHandler) {
  CQTMedia* media = AsMedia(theMedia);
  if (!media) return Result(invalidMedia);
  if (index < 1 || size_t(index) > media->fDataRefs.size()) return Result(badDataRefIndex);
  CMediaDataRef& ref = media->fDataRefs[size_t(index - 1)];
  ComponentDescription cd = {};
  if (!dataHandler || GetComponentInfo(dataHandler, &cd, nullptr, nullptr, nullptr) != noErr ||
      cd.componentType != DataHandlerType || cd.componentSubType != ref.fType)
    return Result(badComponentType);
  if (ref.fType != HandleDataHandlerSubType || !ref.fRef.empty()) return Result(noErr);
  return Result(Guarded([&]() -> OSErr {
    Handle storage = NewHandle(0);
    if (!storage) return memFullErr;
    CDataSourceRef source;
    try {
      source = NewOwnedHandleSource(storage);
    } catch (...) {
      DisposeHandle(storage);
      throw;
    }
    CBytes bytes(sizeof storage);
    std::memcpy(bytes.data(), &storage, sizeof storage);
    ref.fRef = std::move(bytes);
    ref.fSource = std::move(source);
    ref.fAttributes &= ~long(dataRefWasNotResolved);
    return noErr;
  }));
}
