// Host pictures, QuickTime pictures, PICT file data and handle copies across the line.
#include "PictureBridge.h"

#include <string.h>

#include "HandleUtils.h"
#include "MacMemory.h"

namespace {

Handle AsHandle(PicHandle picture) { return reinterpret_cast<Handle>(picture); }

// The bytes a handle holds; 0 for a null handle or one without a block.
Size DataSize(Handle h) {
  if (h == nullptr || *h == nullptr) return 0;
  return GetHandleSize(h);
}

// Sizes *target to size (making it when null), then copies count bytes of source (which may be
// the target itself) to its start and clears the rest. The size of source is taken by the
// caller before the call, and the bytes are read only after the resize, which may move them.
// On a sizing error the target keeps its contents.
OSErr CopyInto(Handle source, Size count, Handle* target, Size size, bool qtmlSide) {
  if (target == nullptr) return paramErr;
  OSErr err = qtmlSide ? ResizeOrNewQTMLHandle(target, size) : ResizeOrNewHandle(target, size);
  if (err != noErr) return err;
  if (size == 0) return noErr;
  if (*target == nullptr || **target == nullptr) return memFullErr;
  char* dst = **target;
  if (count > 0) memmove(dst, *source, count);
  if (size > count) memset(dst + count, 0, size - count);
  return noErr;
}

// PICT file data: the 512-byte header, zeroed, then count bytes of source and zeros up to
// dataSize.
OSErr MakePictData(Handle source, Size count, Size dataSize, Handle* data) {
  if (data == nullptr) return paramErr;
  if (*data != nullptr) {
    DisposeHandle(*data);
    *data = nullptr;
  }
  if (source == nullptr) return paramErr;
  Handle h = NewHandle(kPictFileHeaderSize + dataSize);
  if (h == nullptr) return memFullErr;
  HNoPurge(h);
  memset(*h, 0, kPictFileHeaderSize + dataSize);
  if (count > 0) memmove(*h + kPictFileHeaderSize, *source, count);
  *data = h;
  return noErr;
}

}  // namespace

// ---- host pictures ----

OSErr AddPictTrailer(PicHandle picture, const PictEndBlock* trailer) {
  Handle h = AsHandle(picture);
  if (h == nullptr || *h == nullptr) return nilHandleErr;
  Size size = GetHandleSize(h);
  if (size < kQTMLEmptyPictSize) return kPictTooShortErr;
  PictEndBlock end = {0, 0};
  if (trailer != nullptr) end = *trailer;
  SetHandleSize(h, size + kPictTrailerSize);
  OSErr err = MemError();
  if (err != noErr) return err;
  memcpy(*h + size, &end, kPictTrailerSize);
  return noErr;
}

OSErr RemovePictTrailer(PicHandle picture, PictEndBlock* trailer) {
  Handle h = AsHandle(picture);
  if (h == nullptr || *h == nullptr) return nilHandleErr;
  Size size = GetHandleSize(h);
  if (size < kASIEmptyPictSize) return kPictTooShortErr;
  PictEndBlock end;
  memcpy(&end, *h + size - kPictTrailerSize, kPictTrailerSize);
  SetHandleSize(h, size - kPictTrailerSize);
  OSErr err = MemError();
  if (err == noErr && trailer != nullptr) *trailer = end;
  return err;
}

OSErr SetEmptyPict(PicHandle* picture) {
  if (picture == nullptr) return paramErr;
  Handle h = AsHandle(*picture);
  OSErr err = CopyInto(nullptr, 0, &h, kASIEmptyPictSize, false);
  *picture = reinterpret_cast<PicHandle>(h);
  return err;
}

OSErr SetEmptyQTMLPict(PicHandle* picture) {
  if (picture == nullptr) return paramErr;
  Handle h = AsHandle(*picture);
  OSErr err = CopyInto(nullptr, 0, &h, kQTMLEmptyPictSize, true);
  *picture = reinterpret_cast<PicHandle>(h);
  return err;
}

OSErr QTMLPictToASIPict(PicHandle qtmlPict, PicHandle* asiPict) {
  if (asiPict == nullptr) return paramErr;
  Handle source = AsHandle(qtmlPict);
  Size n = DataSize(source);
  // PICT data of 10 bytes or more get the six-byte zero trailer; shorter data are padded to the
  // 16 bytes of a host picture (the empty host picture when there are none).
  Size size = n >= kQTMLEmptyPictSize ? n + kPictTrailerSize : kASIEmptyPictSize;
  Handle target = AsHandle(*asiPict);
  OSErr err = CopyInto(source, n, &target, size, false);
  *asiPict = reinterpret_cast<PicHandle>(target);
  return err;
}

OSErr ASIPictToQTMLPict(PicHandle asiPict, PicHandle* qtmlPict) {
  if (qtmlPict == nullptr) return paramErr;
  Handle source = AsHandle(asiPict);
  Size n = DataSize(source);
  Size count = n >= kASIEmptyPictSize ? n - kPictTrailerSize : 0;
  Size size = n >= kASIEmptyPictSize ? count : kQTMLEmptyPictSize;
  Handle target = AsHandle(*qtmlPict);
  OSErr err = CopyInto(source, count, &target, size, true);
  *qtmlPict = reinterpret_cast<PicHandle>(target);
  return err;
}

OSErr QTMLPictToQTMLPictData(PicHandle picture, Handle* data) {
  Handle source = AsHandle(picture);
  Size n = DataSize(source);
  return MakePictData(source, n, n, data);
}

OSErr ASIPictToQTMLPictData(PicHandle picture, Handle* data) {
  Handle source = AsHandle(picture);
  Size n = DataSize(source);
  // A host picture too short to hold data and trailer gives 10 bytes of data: the bytes it has
  // (never more than it holds), then zeros.
  Size dataSize = n >= kASIEmptyPictSize ? n - kPictTrailerSize : kQTMLEmptyPictSize;
  Size count = n >= kASIEmptyPictSize ? dataSize : (n < kQTMLEmptyPictSize ? n : kQTMLEmptyPictSize);
  return MakePictData(source, count, dataSize, data);
}

// ---- handles across the line ----

OSErr CopyASIHandleToQTMLHandle(Handle asiHandle, Handle* qtmlHandle) {
  Size n = DataSize(asiHandle);
  return CopyInto(asiHandle, n, qtmlHandle, n, true);
}

OSErr CopyQTMLHandleToASIHandle(Handle qtmlHandle, Handle* asiHandle) {
  Size n = DataSize(qtmlHandle);
  return CopyInto(qtmlHandle, n, asiHandle, n, false);
}
