// Apple Event Manager stand-in: descriptors and the file-type coercions (AEDataModel.h).
#include "AEDataModel.h"

#include <cstring>

#include "Aliases.h"
#include "MacMemory.h"

namespace {

// Gives a descriptor its empty state. The functions below that fill a result call this first, so
// an early error return leaves a null descriptor that AEDisposeDesc accepts.
void MakeNull(AEDesc* desc) {
  desc->descriptorType = typeNull;
  desc->dataHandle = nullptr;
}

// The descriptor's data handle, when it has a live one.
bool HasData(const AEDesc* desc) { return desc->dataHandle && TLMem_IsHandle(desc->dataHandle) && *desc->dataHandle; }

// The descriptor's data when they are exactly `size` bytes.
bool DataOfSize(const AEDesc* desc, void* out, Size size) {
  // The exact size match keeps the copy within `out`, a fixed-size structure of the caller's; data
  // that are shorter or longer are refused rather than cut.
  if (!HasData(desc) || GetHandleSize(desc->dataHandle) != size) return false;
  std::memcpy(out, *desc->dataHandle, static_cast<size_t>(size));
  return true;
}

// The descriptor as an FSSpec (any of the three file types).
OSErr SpecOf(const AEDesc* desc, FSSpec* theSpec) {
  switch (desc->descriptorType) {
    case typeFSS: return DataOfSize(desc, theSpec, sizeof(FSSpec)) ? OSErr{noErr} : OSErr{errAECoercionFail};
    case typeFSRef: {
      FSRef ref;
      if (!DataOfSize(desc, &ref, sizeof ref)) return errAECoercionFail;
      OSErr err = FSGetCatalogInfo(&ref, kFSCatInfoNone, nullptr, nullptr, theSpec, nullptr);
      // A malformed reference is reported as a failed coercion, while other File Manager errors
      // pass through unchanged.
      return err == errFSBadFSRef || err == paramErr ? OSErr{errAECoercionFail} : err;
    }
    case typeAlias: {
      if (!HasData(desc)) return errAECoercionFail;
      Boolean changed = false;
      // `changed` is required by the call but not used: the alias in the source descriptor is left
      // as it is.
      OSErr err = ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(desc->dataHandle), theSpec, &changed);
      return err == paramErr ? OSErr{errAECoercionFail} : err;
    }
    default: return errAECoercionFail;
  }
}

}  // namespace

// Copies the bytes into a new handle that the result owns. Zero bytes give a descriptor with the
// requested type and a null handle.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
  if (!result) return paramErr;
  MakeNull(result);
  if (dataSize < 0 || (dataSize > 0 && !dataPtr)) return paramErr;
  Handle data = nullptr;
  if (dataSize > 0) {
    OSErr err = PtrToHand(dataPtr, &data, dataSize);
    if (err != noErr) return err;
  }
  // The type is set after the copy has succeeded, so a failed allocation leaves the result null.
  result->descriptorType = typeCode;
  result->dataHandle = data;
  return noErr;
}

// Resetting the descriptor afterwards makes a second call on it harmless.
OSErr AEDisposeDesc(AEDesc* theAEDesc) {
  if (!theAEDesc) return paramErr;
  if (theAEDesc->dataHandle && TLMem_IsHandle(theAEDesc->dataHandle)) DisposeHandle(theAEDesc->dataHandle);
  MakeNull(theAEDesc);
  return noErr;
}

Size AEGetDescDataSize(const AEDesc* theAEDesc) {
  return theAEDesc && HasData(theAEDesc) ? GetHandleSize(theAEDesc->dataHandle) : 0;
}

OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize) {
  if (!theAEDesc || maximumSize < 0 || (maximumSize > 0 && !dataPtr)) return paramErr;
  // Truncation is silent: with 10 bytes of data and a maximumSize of 4, 4 bytes are copied and
  // noErr is returned. AEGetDescDataSize tells the full size.
  Size size = AEGetDescDataSize(theAEDesc);
  if (size > maximumSize) size = maximumSize;
  if (size > 0) std::memcpy(dataPtr, *theAEDesc->dataHandle, static_cast<size_t>(size));
  return noErr;
}

// The two descriptors must be distinct, because result is cleared before the source is read.
OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result) {
  if (!result) return paramErr;
  MakeNull(result);
  if (!theAEDesc) return paramErr;
  const Size size = AEGetDescDataSize(theAEDesc);
  return AECreateDesc(theAEDesc->descriptorType, size > 0 ? *theAEDesc->dataHandle : nullptr, size, result);
}

// Converts between the three file types by way of an FSSpec: SpecOf reads the source, then the
// switch builds the target from it. As in AEDuplicateDesc, result must not be the source.
OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result) {
  if (!result) return paramErr;
  MakeNull(result);
  if (!theAEDesc) return paramErr;
  // This path copies the bytes without interpreting them, so it works for types that have no
  // coercion here.
  if (toType == theAEDesc->descriptorType || toType == typeWildCard) return AEDuplicateDesc(theAEDesc, result);
  if (toType != typeFSS && toType != typeAlias && toType != typeFSRef) return errAECoercionFail;
  FSSpec theSpec;
  OSErr err = SpecOf(theAEDesc, &theSpec);
  if (err != noErr) return err;
  switch (toType) {
    case typeFSS: return AECreateDesc(typeFSS, &theSpec, sizeof theSpec, result);
    case typeFSRef: {
      FSRef ref;
      err = FSpMakeFSRef(&theSpec, &ref);
      return err == noErr ? AECreateDesc(typeFSRef, &ref, sizeof ref, result) : err;
    }
    // Reached for typeAlias alone, since the check above refused other targets.
    default: {
      AliasHandle alias = nullptr;
      err = NewAliasMinimal(&theSpec, &alias);
      if (err != noErr) {
        if (alias) DisposeHandle(reinterpret_cast<Handle>(alias));
        return err;
      }
      // The new alias handle itself becomes the result's data, without a copy, so AEDisposeDesc
      // frees it.
      result->descriptorType = typeAlias;
      result->dataHandle = reinterpret_cast<Handle>(alias);
      return noErr;
    }
  }
}
