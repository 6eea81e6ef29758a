// The drawing pass over a picture: played into a 1 x 1 world whose QuickDraw procedures draw
// nothing and note the deepest pixels the picture holds and their colour table.
#include <cstring>

#include "ImageCompression.h"
#include "ImageImport.h"
#include "MacMemory.h"
#include "PictProbes.h"
#include "QDOffscreen.h"
#include "ScopeGuards.h"

// Finds the greatest pixel depth in a picture, and the colour table that goes with it, by playing
// the picture through replaced drawing procedures. GetPictColorInfo clears this record, installs
// the hooks and calls Play, where DrawPicture drives the hooks and they note here what they see.
// For an importer the data come in piece by piece through GetPicHook and the buffer of
// Read_Buffered_Data. Because the record is global, one pass must end before the next begins.
PictColorState gPictColorState;

namespace {

constexpr SInt32 kBufferSize = 1024;
constexpr SInt32 kPictureHead = 42;  // size, frame, version and the header opcode's data
constexpr SInt32 kSizeAndFrame = 10;

// A read of the importer's data failed: the pass answers it, whatever the hooks noted after.
OSErr gReadError = noErr;

// The record owns its table until Play hands it over. The pointer is cleared so that a second call
// does nothing.
void DropTable() {
  if (gPictColorState.table != nullptr) DisposeHandle(reinterpret_cast<Handle>(gPictColorState.table));
  gPictColorState.table = nullptr;
}

// A shape counts as 32-bit colour without a table, and SawImage then ignores later images of 32
// bits or fewer.
void SawShape() {
  gPictColorState.depth = 32;
  DropTable();
}

// The rule of the bits and compressed-pixels hooks for an image of that description.
void SawImage(ImageDescriptionHandle desc) {
  const SInt32 depth = (**desc).depth;
  // At equal depth the first image keeps its table: with depths 4, 8 and 8 the answer is the table
  // of the second image.
  if (depth <= gPictColorState.depth) return;
  gPictColorState.depth = depth;
  DropTable();
  // Only these depths have a table: 1 to 8 bits, and 33 to 40, where QuickTime writes grey depths
  // as 32 plus the bits (40 is 8-bit grey). A depth of 16 leaves the table null.
  if (depth <= 8 || (depth >= 33 && depth <= 40)) {
    CTabHandle table = nullptr;
    gPictColorState.error = GetImageDescriptionCTable(desc, &table);
    gPictColorState.table = table;
  }
}

OSErr ReadImporter(BufferInfo* info, void* dest, SInt32 offset, SInt32 count) {
  return static_cast<OSErr>(GraphicsImportReadData(info->importer, dest, static_cast<unsigned long>(offset),
                                                   static_cast<unsigned long>(count)));
}

// The picture's frame: bytes 2 to 9, four big-endian words.
Rect FrameOf(const UInt8* p) {
  // The cast restores the sign: 0x01 0x2C gives 300 and 0xFF 0xF6 gives -10.
  auto word = [p](int at) { return static_cast<short>(p[at] << 8 | p[at + 1]); };
  return Rect{word(2), word(4), word(6), word(8)};
}

// Steps 4 to 6 of the pass: the world, the procedures, the playback and the answer.
OSErr Play(PicHandle picture, CQDProcs* procs, SInt16* depth, CTabHandle* table) {
  GWorldPtr world = nullptr;
  const Rect one = {0, 0, 1, 1};
  OSErr err = NewGWorld(&world, 1, &one, nullptr, nullptr, 0);
  if (err != noErr) return err;
  gPictColorState.offscreen = world;
  SetPortGrafProcs(world, procs);
  {
    SQTMLGWorldSetter current(world, nullptr);
    HidePen();
    // The frame is copied out before drawing because the block behind *picture can move.
    const Rect frame = FrameOf(reinterpret_cast<const UInt8*>(*picture));
    DrawPicture(picture, &frame);
    // A read error outranks an error noted by a hook, and QDError is asked only when neither is
    // set.
    err = gReadError != noErr ? gReadError : gPictColorState.error;
    if (err == noErr) err = QDError();
  }
  // On failure the caller's variables are not touched here, and the table stays in the record for
  // ClearState to free.
  if (err == noErr) {
    if (depth != nullptr) *depth = static_cast<SInt16>(gPictColorState.depth);
    if (table != nullptr) {
      *table = gPictColorState.table;
      // The caller owns the table now; without this reset ClearState would free it.
      gPictColorState.table = nullptr;
    }
  }
  // The world refers to the caller's local procedures, so they are detached before it is disposed
  // of.
  SetPortGrafProcs(world, nullptr);
  DisposeGWorld(world);
  return err;
}

// Step 6 for whatever the record still holds.
void ClearState() {
  DropTable();
  if (BufferInfo* info = gPictColorState.buffer) {
    if (info->buffer != nullptr) DisposePtr(reinterpret_cast<Ptr>(info->buffer));
    DisposePtr(reinterpret_cast<Ptr>(info));
  }
  // This comes last because it overwrites the pointers needed to free the blocks above.
  gPictColorState = PictColorState{};
  gReadError = noErr;
}

// Brackets a pass: the constructor starts from an empty record, and the destructor frees the table
// and buffer on every return, early errors included.
struct SPassState {
  SPassState() { ClearState(); }
  ~SPassState() { ClearState(); }
  TL_NO_COPY(SPassState);
};

// SetStdCProcs fills the whole record, so it must run before any hook is assigned, here or in the
// callers. Procedures without a hook keep their standard behaviour.
void InstallHooks(CQDProcs* procs) {
  SetStdCProcs(procs);
  procs->textProc = TextHook;
  procs->lineProc = LineHook;
  procs->rectProc = RectHook;
  procs->rRectProc = RRectHook;
  procs->ovalProc = OvalHook;
  procs->arcProc = ArcHook;
  procs->polyProc = PolyHook;
  procs->rgnProc = RgnHook;
  procs->bitsProc = BitsHook;
}

}  // namespace

// ---- hooks ----

void TextHook(short, const void*, Point, Point) { SawShape(); }
void LineHook(Point) { SawShape(); }
void RectHook(GrafVerb, const Rect*) { SawShape(); }
void RRectHook(GrafVerb, const Rect*, short, short) { SawShape(); }
void OvalHook(GrafVerb, const Rect*) { SawShape(); }
void ArcHook(GrafVerb, const Rect*, short, short) { SawShape(); }
void PolyHook(GrafVerb, PolyHandle) { SawShape(); }
void RgnHook(GrafVerb, RgnHandle) { SawShape(); }

void BitsHook(const BitMap* srcBits, const Rect*, const Rect*, short, RgnHandle) {
  if (srcBits == nullptr) return;
  if (srcBits->rowBytes >= 0) {  // a 1-bit bitmap
    // A bitmap counts only when nothing has been seen before it, so it never lowers a known depth.
    if (gPictColorState.depth == 0) {
      gPictColorState.depth = 1;
      DropTable();
    }
    return;
  }
  // A negative rowBytes has its high bit set, which marks a PixMap. The description is made from a
  // handle, so the structure is copied into a temporary one.
  SOwnedHandleOf<PixMapHandle> copy(reinterpret_cast<PixMapHandle>(NewHandle(sizeof(PixMap))));
  if (copy.Get() == nullptr) {
    gPictColorState.error = memFullErr;
    return;
  }
  std::memcpy(*copy.Get(), srcBits, sizeof(PixMap));
  SOwnedHandleOf<ImageDescriptionHandle> desc;
  gPictColorState.error = MakeImageDescriptionForPixMap(copy, desc.Out());
  if (gPictColorState.error == noErr) SawImage(desc);
}

void StdPixHook(PixMapPtr src, const Rect*, void*, short, RgnHandle, PixMapPtr, const Rect*, short) {
  ImageDescriptionHandle desc = nullptr;  // QuickTime's own
  gPictColorState.error = GetCompressedPixMapInfo(src, &desc, nullptr, nullptr, nullptr, nullptr);
  if (gPictColorState.error == noErr && desc != nullptr) SawImage(desc);
}

void GetPicHookStd(void* dataPtr, short byteCount) { StdGetPic(dataPtr, byteCount); }

// Supplies the player's next bytes. With dataOffset 512 and readPosition 10 the read starts at
// 522.
void GetPicHook(void* dataPtr, short byteCount) {
  if (dataPtr == nullptr || byteCount <= 0) return;
  UInt8* bytes = static_cast<UInt8*>(dataPtr);
  std::memset(bytes, 0, static_cast<size_t>(byteCount));
  const OSErr err = Read_Buffered_Data(gPictColorState.buffer, bytes,
                                       gPictColorState.dataOffset + gPictColorState.readPosition, byteCount);
  if (err != noErr) {
    // The data cannot be read: the player gets the end opcode (0x00FF at every even place) so
    // that it stops, and the pass answers the error.
    if (gReadError == noErr) gReadError = err;
    for (short i = 0; i < byteCount; ++i)
      bytes[i] = (gPictColorState.readPosition + i) % 2 == 0 ? 0x00 : 0xFF;
  }
  // The position moves on even after a failure, so the filler bytes keep their even and odd places
  // across calls.
  gPictColorState.readPosition += byteCount;
}

// ---- buffered reading ----

OSErr Read_Buffered_Data(BufferInfo* info, void* dest, SInt32 offset, SInt32 count) {
  if (info == nullptr) return codecBadDataErr;
  if (dest == nullptr || offset < 0 || count < 0) return paramErr;
  // What lies past the end is not asked of the importer.
  const SInt64 past = static_cast<SInt64>(offset) + count;
  // With end 100, offset 90 and count 20, only 10 bytes are available; they are copied and the
  // answer is still eofErr.
  const SInt32 available = past > info->end ? (offset < info->end ? info->end - offset : 0) : count;
  if (info->buffer == nullptr) {
    info->buffer = reinterpret_cast<UInt8*>(NewPtr(info->bufferSize));
    if (info->buffer == nullptr) return MemError() != noErr ? MemError() : OSErr(memFullErr);
    info->first = info->pastLast = 0;
  }
  OSErr err = noErr;
  // A request larger than the buffer goes straight to dest and leaves the buffered range as it is.
  if (available > info->bufferSize) {
    err = ReadImporter(info, dest, offset, available);
  } else {
    UInt8* out = static_cast<UInt8*>(dest);
    SInt32 at = offset, left = available;
    while (left > 0 && err == noErr) {
      // The buffer holds the bytes from first up to, but not including, pastLast. With 0 to 1024
      // buffered, a read of 100 at 1000 takes 24 bytes, refills from 1024 and takes the other 76.
      if (at < info->first || at >= info->pastLast) {
        const SInt32 n = info->end - at < info->bufferSize ? info->end - at : info->bufferSize;
        // The range is emptied before the read, so a failed read cannot leave old bytes that pass
        // for valid ones.
        info->first = info->pastLast = at;
        err = ReadImporter(info, info->buffer, at, n);
        if (err != noErr) break;
        info->pastLast = at + n;
      }
      const SInt32 n = info->pastLast - at < left ? info->pastLast - at : left;
      std::memcpy(out, info->buffer + (at - info->first), static_cast<size_t>(n));
      out += n;
      at += n;
      left -= n;
    }
  }
  if (err == noErr && available < count) err = eofErr;
  return err;
}

// ---- the pass ----

OSErr GetPictColorInfo(PicHandle picture, SInt16* depth, CTabHandle* table) {
  // FrameOf needs the first 10 bytes, so a shorter picture is refused before the pass starts.
  if (picture == nullptr || *picture == nullptr || GetHandleSize(reinterpret_cast<Handle>(picture)) < kSizeAndFrame)
    return paramErr;
  SPassState pass;
  CQDProcs procs;
  InstallHooks(&procs);
  procs.newProc1 = StdPixHook;
  procs.getPicProc = GetPicHookStd;
  return Play(picture, &procs, depth, table);
}

OSErr GetPictColorInfo(ComponentInstance importer, SInt16* depth, CTabHandle* table) {
  if (depth != nullptr) *depth = 0;
  if (table != nullptr) *table = nullptr;
  SPassState pass;
  unsigned long offset = 0, size = 0;
  OSErr err = static_cast<OSErr>(GraphicsImportGetDataOffsetAndSize(importer, &offset, &size));
  if (err != noErr) return err;
  // Offsets are kept as SInt32, and the subtraction avoids the overflow that offset + size could
  // have.
  if (offset > 0x7FFFFFFFul || size > 0x7FFFFFFFul - offset) return paramErr;
  BufferInfo* info = reinterpret_cast<BufferInfo*>(NewPtrClear(sizeof(BufferInfo)));
  if (info == nullptr) return MemError() != noErr ? MemError() : OSErr(memFullErr);
  info->importer = importer;
  info->end = static_cast<SInt32>(offset + size);
  info->bufferSize = kBufferSize;
  // From here the record owns info, and ClearState frees it on every return below.
  gPictColorState.buffer = info;
  gPictColorState.dataOffset = static_cast<SInt32>(offset);
  gPictColorState.dataSize = static_cast<SInt32>(size);
  SOwnedHandleOf<PicHandle> head(reinterpret_cast<PicHandle>(NewHandleClear(kPictureHead)));
  if (head.Get() == nullptr) return noErr;
  // A picture shorter than the head is read as far as it goes; it needs its size and frame.
  const SInt32 headBytes = static_cast<SInt32>(size) < kPictureHead ? static_cast<SInt32>(size) : kPictureHead;
  if (headBytes < kSizeAndFrame) return eofErr;
  {
    SQTMLHandleLocker locked(reinterpret_cast<Handle>(head.Get()));
    err = Read_Buffered_Data(info, *head.Get(), gPictColorState.dataOffset, headBytes);
  }
  if (err != noErr) return err;
  // The player takes the size and frame from the handle and asks the hook for what follows, so
  // reading resumes at byte 10.
  gPictColorState.readPosition = kSizeAndFrame;
  CQDProcs procs;
  InstallHooks(&procs);
  procs.getPicProc = GetPicHook;
  procs.newProc1 = StdPixHook;
  return Play(head, &procs, depth, table);
}
