// Scrap Manager stand-in: one in-memory scrap of flavours (Scrap.h).
#include "Scrap.h"

#include <cstring>
#include <new>
#include <vector>

// Flavours stay in the order they were put, and each type occurs once because PutScrapFlavor
// refuses a second one.
struct OpaqueScrapRef {
  struct CFlavor {
    ScrapFlavorType fType;
    ScrapFlavorFlags fFlags;
    std::vector<char> fData;
  };
  std::vector<CFlavor> fFlavors;
};

namespace {

// Kept out of the Memory Manager, so that what a test leaves on the scrap is not a live handle.
OpaqueScrapRef gScrap;

// Tells three failures apart: a null scrap is paramErr, a reference other than gScrap is
// noScrapErr, and a type not on the scrap is noTypeErr. The flavour handed back points into the
// vector, so it holds only until the next put or clear.
OSStatus Find(ScrapRef scrap, ScrapFlavorType type, const OpaqueScrapRef::CFlavor** flavor) {
  if (!scrap) return paramErr;
  if (scrap != &gScrap) return noScrapErr;
  for (const OpaqueScrapRef::CFlavor& f : gScrap.fFlavors)
    if (f.fType == type) {
      *flavor = &f;
      return noErr;
    }
  return noTypeErr;
}

}  // namespace

OSStatus GetCurrentScrap(ScrapRef* scrap) {
  if (!scrap) return paramErr;
  *scrap = &gScrap;
  return noErr;
}

// Empties the scrap but keeps the object, so references from GetCurrentScrap go on working.
OSStatus ClearCurrentScrap(void) {
  gScrap.fFlavors.clear();
  return noErr;
}

OSStatus PutScrapFlavor(ScrapRef scrap, ScrapFlavorType flavorType, ScrapFlavorFlags flavorFlags, Size flavorSize,
                        const void* flavorData) {
  const OpaqueScrapRef::CFlavor* existing = nullptr;
  OSStatus err = Find(scrap, flavorType, &existing);
  if (err == noErr) return duplicateScrapFlavorErr;
  // Here noTypeErr is the good case, since it means the scrap is right and the type is still free.
  if (err != noTypeErr) return err;
  // An empty flavour may come with null data; only a positive size needs a pointer.
  if (flavorSize < 0 || (flavorSize > 0 && !flavorData)) return paramErr;
  try {
    const char* bytes = static_cast<const char*>(flavorData);
    gScrap.fFlavors.push_back({flavorType, flavorFlags, std::vector<char>(bytes, bytes + flavorSize)});
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
  return noErr;
}

OSStatus GetScrapFlavorFlags(ScrapRef scrap, ScrapFlavorType flavorType, ScrapFlavorFlags* flavorFlags) {
  if (!flavorFlags) return paramErr;
  const OpaqueScrapRef::CFlavor* f = nullptr;
  OSStatus err = Find(scrap, flavorType, &f);
  if (err == noErr) *flavorFlags = f->fFlags;
  return err;
}

OSStatus GetScrapFlavorSize(ScrapRef scrap, ScrapFlavorType flavorType, Size* byteCount) {
  if (!byteCount) return paramErr;
  const OpaqueScrapRef::CFlavor* f = nullptr;
  OSStatus err = Find(scrap, flavorType, &f);
  if (err == noErr) *byteCount = static_cast<Size>(f->fData.size());
  return err;
}

// On entry byteCount is the room at destination, on return the bytes copied. With 4 bytes held,
// asking for 10 copies and reports 4, while asking for 3 copies just the first 3.
OSStatus GetScrapFlavorData(ScrapRef scrap, ScrapFlavorType flavorType, Size* byteCount, void* destination) {
  if (!byteCount || *byteCount < 0 || (*byteCount > 0 && !destination)) return paramErr;
  const OpaqueScrapRef::CFlavor* f = nullptr;
  OSStatus err = Find(scrap, flavorType, &f);
  if (err != noErr) return err;
  const Size size = static_cast<Size>(f->fData.size());
  if (*byteCount > size) *byteCount = size;
  if (*byteCount > 0) std::memcpy(destination, f->fData.data(), static_cast<size_t>(*byteCount));
  return noErr;
}
