// The Image Compression Manager's calls (ImageCompression.h): codecs found in the Component
// Manager, single images and sequences. The codecs' work is in Codecs.cpp, the drawing in
// ImageDrawing.cpp.
#include "ImageCompression.h"

#include <string.h>

#include <exception>
#include <map>
#include <memory>
#include <vector>

#include "Codecs.h"
#include "Components.h"
#include "MacMemory.h"
#include "MovieModel.h"
#include "Movies.h"
#include "QDOffscreen.h"
#include "QuickTimeTesting.h"

using namespace tlqt;

namespace {

// The fixed part of a description; a colour table, when there is one, follows directly after it.
const long kRecordSize = long(sizeof(ImageDescription));
// A marker and not an address that can be called. CProgress treats it as no procedure at all.
const ICMProgressUPP kDefaultProgress = reinterpret_cast<ICMProgressUPP>(-1);

// No exception leaves a call: an exhausted heap answers memFullErr.
template <typename Body>
OSErr Barrier(Body body) {
  // The locals of the body are destroyed before the handler answers, so sequences under
  // construction are freed and an open progress is closed on this path too.
  try {
    return body();
  } catch (const std::exception&) {
    return memFullErr;
  }
}

// Right and bottom lie outside a QuickDraw rectangle, so equal edges hold no pixels; inverted
// edges count as empty as well.
bool Empty(const Rect& r) { return r.bottom <= r.top || r.right <= r.left; }

// ---- codecs ----

struct CFoundCodec {
  // The component asked for, which may be an alias. Its name and version are reported, while
  // fCodec comes from what the alias stands for.
  Component fComponent = nullptr;
  const CCodec* fCodec = nullptr;  // null: a component of a type the stand-in has no codec for
};

// These are small special values in place of a real component, so they must be told apart before
// the Component Manager is asked about them. The null that CompressImage and DecompressImage pass
// counts as anyCodec.
bool IsChoice(Component codec) {
  const intptr_t value = reinterpret_cast<intptr_t>(codec);
  return value == anyCodec || value == bestSpeedCodec || value == bestFidelityCodec || value == bestCompressionCodec;
}

// The codec component of a call: the one given, which must be of the kind and type, or the first
// of them.
OSErr FindCodec(OSType kind, CodecType cType, Component given, CFoundCodec* found) {
  *found = CFoundCodec{};
  ComponentDescription cd{};
  Component component = given;
  if (IsChoice(given)) {
    // The four choices are treated alike: the first component of this kind and type wins, whatever
    // its manufacturer or flags.
    ComponentDescription looking = {kind, cType, 0, 0, 0};
    component = FindNextComponent(nullptr, &looking);
    if (component == nullptr) return noCodecErr;
  } else if (GetComponentInfo(given, &cd, nullptr, nullptr, nullptr) != noErr || cd.componentType != kind ||
             cd.componentSubType != cType) {
    return noCodecErr;
  }
  // An alias works as the component it stands for.
  Component behaviour = ResolveComponentAlias(component);
  if (behaviour == nullptr) behaviour = component;
  // cd is read again because the type that picks the codec is the one of the resolved component,
  // which may differ from cType. After a search cd has not been filled at all yet.
  if (GetComponentInfo(behaviour, &cd, nullptr, nullptr, nullptr) != noErr) return noCodecErr;
  found->fComponent = component;
  // May be null while the result is still noErr; callers that need the codec go through
  // FindWorkingCodec.
  found->fCodec = CodecOfType(cd.componentSubType);
  return noErr;
}

// For calls that compress or decompress. GetCodecInfo uses FindCodec directly, since it can
// describe a component that has no codec here.
OSErr FindWorkingCodec(OSType kind, CodecType cType, Component given, CFoundCodec* found) {
  const OSErr err = FindCodec(kind, cType, given, found);
  if (err != noErr) return err;
  return found->fCodec != nullptr ? OSErr(noErr) : OSErr(codecUnimpErr);
}

// ---- progress ----

class CProgress {
 public:
  // Sends the open message at once, so it should be built only after the parameters have been
  // checked. A null record, a null procedure or the default marker makes the object silent.
  explicit CProgress(ICMProgressProcRecordPtr record)
      : fRecord(record != nullptr && record->progressProc != nullptr && record->progressProc != kDefaultProgress
                    ? record
                    : nullptr) {
    if (fRecord != nullptr) fRecord->progressProc(codecProgressOpen, 0, fRecord->progressRefCon);
  }
  // Closes on every way out of the scope, early returns and exceptions included, so that each open
  // message gets its close.
  ~CProgress() {
    if (fRecord != nullptr) fRecord->progressProc(codecProgressClose, 0, fRecord->progressRefCon);
  }
  // A copy would send a second close message.
  CProgress(const CProgress&) = delete;
  CProgress& operator=(const CProgress&) = delete;
  // codecAbortErr when the procedure asks to stop.
  OSErr Update(Fixed done) {
    if (fRecord == nullptr) return noErr;
    return fRecord->progressProc(codecProgressUpdatePercent, done, fRecord->progressRefCon) != noErr
               ? OSErr(codecAbortErr)
               : OSErr(noErr);
  }

 private:
  ICMProgressProcRecordPtr fRecord;
};

// Source and destination are reported together because the work is finished by now and both
// buffers are free again.
void Complete(ICMCompletionProcRecordPtr completion, OSErr err) {
  if (completion != nullptr && completion->completionProc != nullptr)
    completion->completionProc(err, codecCompletionSource | codecCompletionDest, completion->completionRefCon);
}

// ---- descriptions and data ----

bool ValidDescription(ImageDescriptionHandle desc) {
  // The order matters: the handle's size is checked before width and height are read, as a short
  // block might not contain them.
  return desc != nullptr && *desc != nullptr && GetHandleSize(reinterpret_cast<Handle>(desc)) >= kRecordSize &&
         (**desc).width > 0 && (**desc).height > 0;
}

// The known size of data given without one: the description's dataSize, no more than the
// Memory Manager block the data start (when they start one); -1 when neither says.
long KnownSize(Ptr data, ImageDescriptionHandle desc) {
  // For a block of 5000 bytes, a dataSize of 1200 gives 1200 and one of 9000 gives 5000. Without a
  // block a dataSize of 1200 is taken as it is, and with a dataSize of 0 the result stays -1.
  long size = -1;
  if (Handle h = RecoverHandle(data)) {
    size = GetHandleSize(h);
  } else {
    const Size ptrSize = GetPtrSize(data);
    // The error code is asked and not the size, because a size of 0 alone does not tell an empty
    // block from a pointer that is no block.
    if (MemError() == noErr) size = ptrSize;
  }
  const long described = (**desc).dataSize;
  if (described > 0) size = size < 0 || described < size ? described : size;
  return size;
}

// The whole image of a description.
Rect ImageRect(ImageDescriptionHandle desc) { return Rect{0, 0, (**desc).height, (**desc).width}; }

MatrixRecord Identity() {
  MatrixRecord m;
  SetIdentityMatrix(&m);
  return m;
}

// How a decompressed image is drawn.
struct CDrawing {
  Rect fSrcRect{};  // empty: the whole image
  MatrixRecord fMatrix = Identity();
  short fMode = srcCopy;
  // fOpColor means something only when this is true.
  bool fHasOpColor = false;
  RGBColor fOpColor{};
  // Borrowed from the caller in FDecompressImage, but a copy owned by the sequence in
  // CDecompressSequence, whose destructor disposes of it.
  RgnHandle fMask = nullptr;
};

// Into a picture that records the destination (the current port's pixel map), an image drawn
// onto a rectangle without a mask goes as a QuickTime image: its description as files keep it
// and its data. True when it was recorded so.
bool RecordImage(const UInt8* data, long size, ImageDescriptionHandle desc, const CDrawing& drawing, const Rect& part,
                 PixMapHandle dst) {
  // A negative size means that KnownSize found none, and without a length the data cannot be
  // stored.
  if (size < 0 || drawing.fMask != nullptr || !IsRectangleMapping(drawing.fMatrix)) return false;
  CGrafPtr port = nullptr;
  GDHandle device = nullptr;
  GetGWorld(&port, &device);
  if (port == nullptr || GetPortPixMap(port) != dst) return false;
  const long handleSize = GetHandleSize(reinterpret_cast<Handle>(desc));
  // idSize is used when it lies between the fixed record and the handle's size, which leaves out
  // spare bytes at the end. In a handle of 200 bytes an idSize of 120 stores 120 bytes, and one of
  // 300 stores all 200.
  const long idSize = (**desc).idSize;
  std::vector<UInt8> stored(
      reinterpret_cast<const UInt8*>(*desc),
      reinterpret_cast<const UInt8*>(*desc) + (idSize >= kRecordSize && idSize < handleSize ? idSize : handleSize));
  // Swaps the copy in place; the caller's description keeps this machine's byte order.
  SwapDescriptionToFile(VideoMediaType, stored.data(), stored.size());
  // The part of the image taken, moved through the matrix, is the rectangle it covers in the
  // destination. Replaying needs just these two rectangles, which is why other mappings were
  // refused above.
  Rect onto = part;
  TransformRect(&drawing.fMatrix, &onto, nullptr);
  return TLQD_RecordQuickTimeImage(dst, stored.data(), long(stored.size()), data, size, &part, &onto, drawing.fMode);
}

// The common path of single images and sequence frames: decompress into image, record if possible,
// then draw. A size of -1 is handed to the codec as unknown. With draw false the pixels in image
// are brought up to date, but nothing is recorded or shown.
OSErr DecompressAndDraw(const CCodec& codec, const UInt8* data, long size, ImageDescriptionHandle desc,
                        const CDrawing& drawing, PixMapHandle dst, bool draw, CPixelWorld* image) {
  if (data == nullptr) return paramErr;
  const Rect part = Empty(drawing.fSrcRect) ? ImageRect(desc) : drawing.fSrcRect;
  OSErr err = codec.Decompress(data, size, desc, part, image);
  if (err != noErr || !draw) return err;
  // Recorded as an image, the drawing itself is done with the image's own world current, so that
  // the picture does not record its pixels once more.
  std::unique_ptr<SGWorldSetter> unrecorded;
  // The setter has to live until DrawPixels has returned, so it is held in the function's scope
  // and not inside this if. The request names its destination itself and does not depend on the
  // current port.
  if (RecordImage(data, size, desc, drawing, part, dst))
    unrecorded = std::make_unique<SGWorldSetter>(image->World(), nullptr);
  CDrawRequest request;
  request.fSource = image->PixMap();
  request.fSrcRect = part;
  request.fMatrix = drawing.fMatrix;
  request.fMode = drawing.fMode;
  request.fHasOpColor = drawing.fHasOpColor;
  request.fOpColor = drawing.fOpColor;
  request.fMask = drawing.fMask;
  request.fDestination = dst;
  return DrawPixels(request);
}

// Fills the description (resized) for compressed data.
OSErr FillDescription(ImageDescriptionHandle desc, const CFoundCodec& codec, CodecType cType, PixMapHandle src,
                      const Rect& srcRect, CodecQ quality, const CCompressed& compressed) {
  Handle h = reinterpret_cast<Handle>(desc);
  const long size = kRecordSize + long(compressed.fTable.size());
  // May move the block, so pointers into the description are taken only after this.
  SetHandleSize(h, size);
  OSErr err = MemError();
  if (err != noErr) return err;
  // Clears the fixed part only; the bytes behind it are filled from the table at the end.
  memset(*h, 0, size_t(kRecordSize));
  Str255 name = {0};
  Handle nameHandle = NewHandle(0);
  if (nameHandle != nullptr) {
    if (GetComponentInfo(codec.fComponent, nullptr, nameHandle, nullptr, nullptr) == noErr &&
        GetHandleSize(nameHandle) > 0) {
      // The name is a Pascal string, so one byte of the handle is its length. That byte is not
      // relied on beyond the handle: with 10 bytes in the handle, a length byte of 12 is cut to 9.
      // The description holds at most 31 characters, so 40 becomes 31.
      const long length = GetHandleSize(nameHandle) - 1;
      const UInt8 n = UInt8((*nameHandle)[0]) < length ? UInt8((*nameHandle)[0]) : UInt8(length);
      name[0] = n > 31 ? 31 : n;
      memcpy(name + 1, *nameHandle + 1, name[0]);
    }
    DisposeHandle(nameHandle);
  }
  // Taken after the last allocation in this function, so the reference cannot be left pointing at
  // an old place of the block.
  ImageDescription& d = **desc;
  // Counts the colour table too, so a reader knows where the description ends.
  d.idSize = SInt32(size);
  d.cType = cType;
  d.version = 1;
  d.revisionLevel = 1;
  d.vendor = kAppleManufacturer;
  d.spatialQuality = quality;
  d.width = SInt16(srcRect.right - srcRect.left);
  d.height = SInt16(srcRect.bottom - srcRect.top);
  // A source without a resolution is given 0x0048 in the whole part of a 16.16 number, which is 72
  // dpi.
  d.hRes = (**src).hRes > 0 ? (**src).hRes : Fixed(0x00480000);
  d.vRes = (**src).vRes > 0 ? (**src).vRes : Fixed(0x00480000);
  // KnownSize later reads this to find how long the data are when a caller does not say.
  d.dataSize = SInt32(compressed.fData.size());
  d.frameCount = 1;
  memcpy(d.name, name, size_t(name[0]) + 1);
  d.depth = compressed.fDepth;
  d.clutID = compressed.fClutID;
  if (!compressed.fTable.empty())
    memcpy(reinterpret_cast<UInt8*>(*h) + kRecordSize, compressed.fTable.data(), compressed.fTable.size());
  return noErr;
}

bool ValidSource(PixMapHandle src) { return src != nullptr && *src != nullptr; }

// A source rectangle inside the pixel map, not empty.
bool ValidSourceRect(PixMapHandle src, const Rect* srcRect) {
  // Call ValidSource first, as the pixel map is read below. Since right and bottom are exclusive,
  // a rectangle may share those edges with the bounds: the full bounds are valid.
  if (srcRect == nullptr || Empty(*srcRect)) return false;
  const Rect& b = (**src).bounds;
  return srcRect->left >= b.left && srcRect->top >= b.top && srcRect->right <= b.right && srcRect->bottom <= b.bottom;
}

// The depth a compression of depth colorDepth makes.
OSErr ResolveDepth(const CCodec& codec, PixMapHandle src, short colorDepth, short* depth) {
  *depth = colorDepth == 0 ? codec.DefaultDepth(src) : colorDepth;
  // 32 bits of colour without alpha are 24 (QuickDraw's worlds hold 24-bit images so): a codec that
  // stores 24 but not 32 takes them as 24.
  if (*depth == 32 && !codec.Stores(32) && codec.Stores(24)) *depth = 24;
  // Tested after the change above. A request for 32 passes as 24 when the codec stores 24, and
  // fails with codecUnimpErr when it stores neither.
  return codec.Stores(*depth) ? OSErr(noErr) : OSErr(codecUnimpErr);
}

// Compresses into data (room: bufferSize when not 0, else the codec's largest size).
OSErr CompressInto(const CFoundCodec& codec, CodecType cType, PixMapHandle src, const Rect& srcRect, short depth,
                   CodecQ quality, CTabHandle ctable, long bufferSize, ImageDescriptionHandle desc, Ptr data,
                   long* dataSize) {
  if (GetPixBaseAddr(src) == nullptr) return paramErr;  // purged
  // The codec writes into a buffer of its own first. Until the size has been checked and the
  // description filled, the caller's data are not touched.
  CCompression job;
  job.fSource = src;
  job.fSrcRect = srcRect;
  job.fDepth = depth;
  job.fQuality = quality;
  job.fTable = ctable;
  CCompressed compressed;
  OSErr err = codec.fCodec->Compress(job, &compressed);
  if (err != noErr) return err;
  // A result of 5000 bytes with a bufferSize of 4096 is refused with codecSizeErr, not cut.
  // Without a bufferSize the limit is the codec's MaxSize, the same figure GetMaxCompressionSize
  // reports for this rectangle and depth, so the caller's buffer must be that large.
  const long room = bufferSize > 0
                        ? bufferSize
                        : codec.fCodec->MaxSize(srcRect.right - srcRect.left, srcRect.bottom - srcRect.top, depth);
  if (long(compressed.fData.size()) > room) return codecSizeErr;
  err = FillDescription(desc, codec, cType, src, srcRect, quality, compressed);
  if (err != noErr) return err;
  memcpy(data, compressed.fData.data(), compressed.fData.size());
  if (dataSize != nullptr) *dataSize = long(compressed.fData.size());
  return noErr;
}

// The image of a QuickTime picture's opcode 0x8200 into the current port's pixel map (a port
// without pixels, a window's, shows nothing, as with the bits opcodes).
OSErr PlayImage(const UInt8* description, long descriptionSize, const UInt8* data, long dataSize, const Rect* srcRect,
                const Rect* dstRect, short mode) {
  // QuickDraw calls this through the pointer registered below, so exceptions are stopped here as
  // in the public calls.
  return Barrier([&]() -> OSErr {
    // An empty image has to be refused here: passed on as bufferSize, 0 would mean that no limit
    // was given.
    if (descriptionSize < kRecordSize || dataSize <= 0) return codecBadDataErr;
    CGrafPtr port = nullptr;
    GDHandle device = nullptr;
    GetGWorld(&port, &device);
    if (port == nullptr || GetPixBaseAddr(GetPortPixMap(port)) == nullptr) return noErr;
    // FDecompressImage needs a handle, and the byte swap must not change the picture's own bytes,
    // so the description is copied.
    Handle h = NewHandle(descriptionSize);
    if (h == nullptr) return memFullErr;
    memcpy(*h, description, size_t(descriptionSize));
    SwapDescriptionFromFile(VideoMediaType, reinterpret_cast<UInt8*>(*h), size_t(descriptionSize));
    ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(h);
    MatrixRecord matrix;
    RectMatrix(&matrix, srcRect, dstRect);
    // The opcode's own data bound what is read (bufferSize), whatever the description says.
    const OSErr err =
        FDecompressImage(reinterpret_cast<Ptr>(const_cast<UInt8*>(data)), desc, GetPortPixMap(port), srcRect, &matrix,
                         mode, nullptr, nullptr, nullptr, 0, nullptr, dataSize, nullptr, nullptr);
    // Reached for success and error alike; the call above keeps its own exceptions inside, so the
    // handle is not lost.
    DisposeHandle(h);
    return err;
  });
}

// The constructor of the global below registers PlayImage during static initialization, which
// spares callers a set-up call.
struct CRegisterPlayer {
  CRegisterPlayer() { TLQD_SetQuickTimeImagePlayer(&PlayImage); }
} gRegisterPlayer;

// ---- sequences ----

struct CSequence {
  // The virtual destructor lets the map delete either kind through this base, and also makes the
  // dynamic_cast in SequenceAs possible.
  virtual ~CSequence() = default;
};

// Owns its colour table but neither the source pixel map nor the description. Both belong to the
// caller and must stay valid while frames are compressed.
struct CCompressSequence : CSequence {
  ~CCompressSequence() override {
    if (fTable != nullptr) DisposeHandle(reinterpret_cast<Handle>(fTable));
  }
  CFoundCodec fCodec;
  CodecType fType = 0;
  // Used for frames that name no pixel map of their own.
  PixMapHandle fSource = nullptr;
  Rect fSrcRect{};
  short fDepth = 0;
  CodecQ fSpatial = 0;
  CodecQ fTemporal = 0;
  CTabHandle fTable = nullptr;             // a copy
  ImageDescriptionHandle fDesc = nullptr;  // the caller's
};

// Owns copies of the description and the mask, so the caller may dispose of the originals after
// the begin call. The destructor also tidies up a sequence whose set-up stopped halfway.
struct CDecompressSequence : CSequence {
  ~CDecompressSequence() override {
    if (fDesc != nullptr) DisposeHandle(reinterpret_cast<Handle>(fDesc));
    if (fDrawing.fMask != nullptr) DisposeRgn(fDrawing.fMask);
  }
  CFoundCodec fCodec;
  ImageDescriptionHandle fDesc = nullptr;  // a copy
  // Not owned: the port must outlive the sequence, since each frame makes it current.
  CGrafPtr fPort = nullptr;
  GDHandle fDevice = nullptr;
  CDrawing fDrawing;
  CodecQ fAccuracy = 0;
  CPixelWorld fImage;  // every frame is decompressed into these pixels
};

// Created at first use and deliberately not deleted, so sequences still open at exit do not
// dispose of handles and regions while the program's statics are being destroyed.
std::map<ImageSequence, std::unique_ptr<CSequence>>& Sequences() {
  static auto* sequences = new std::map<ImageSequence, std::unique_ptr<CSequence>>;
  return *sequences;
}
// Starts at 1 because the begin calls answer 0 when they fail. The number goes up for each
// sequence, so an ended one's id is not handed out again right away.
ImageSequence gNextSequence = 1;

// Null for an unknown id and also for a sequence of the other kind, so a compression id given to a
// decompression call ends as paramErr.
template <class T>
T* SequenceAs(ImageSequence seqID) {
  auto it = Sequences().find(seqID);
  return it == Sequences().end() ? nullptr : dynamic_cast<T*>(it->second.get());
}

ImageSequence AddSequence(std::unique_ptr<CSequence> sequence) {
  const ImageSequence id = gNextSequence++;
  Sequences()[id] = std::move(sequence);
  return id;
}

// A copy of the region (null for null); *err memFullErr when it cannot be made.
RgnHandle CopyOfRegion(RgnHandle rgn, OSErr* err) {
  *err = noErr;
  // A null result with noErr means that there is no mask. Callers therefore have to test the error
  // and not the pointer.
  if (rgn == nullptr) return nullptr;
  RgnHandle copy = NewRgn();
  if (copy == nullptr) {
    *err = memFullErr;
    return nullptr;
  }
  CopyRgn(rgn, copy);
  return copy;
}

OSErr FrameOf(ImageSequence seqID, Ptr data, long size, CodecFlags inFlags, CodecFlags* outFlags,
              ICMCompletionProcRecordPtr completion) {
  if (outFlags != nullptr) *outFlags = 0;
  CDecompressSequence* seq = SequenceAs<CDecompressSequence>(seqID);
  if (seq == nullptr) return paramErr;
  // The flag suppresses only the drawing. The frame is still decompressed, so fImage holds the
  // newest picture.
  const bool draw = (inFlags & codecFlagNoScreenUpdate) == 0;
  // -1 asks for the size to be worked out from the memory block and the sequence's own
  // description. It can remain -1. Null data are not looked up, as DecompressAndDraw answers
  // paramErr for them.
  if (size == -1 && data != nullptr) size = KnownSize(data, seq->fDesc);
  OSErr err;
  {
    // The sequence's port current, so that its clip and a picture recording it apply.
    SGWorldSetter port(seq->fPort, seq->fDevice);
    err = DecompressAndDraw(*seq->fCodec.fCodec, reinterpret_cast<const UInt8*>(data), size, seq->fDesc, seq->fDrawing,
                            GetPortPixMap(seq->fPort), draw, &seq->fImage);
  }
  if (err == noErr && outFlags != nullptr) *outFlags = codecFlagUsedImageBuffer;
  // Runs after the block above has ended, so the procedure finds the caller's port current again.
  // It is told of failures too, though an unknown sequence returned before this point without a
  // call.
  Complete(completion, err);
  return err;
}

// The sequence stays in a unique_ptr until everything has succeeded, so an early return frees the
// copies made so far. Its id is given out last, and a failed call leaves 0.
OSErr BeginDecompression(ImageSequence* seqID, ImageDescriptionHandle desc, CGrafPtr port, GDHandle gdh,
                         const Rect* srcRect, MatrixRecordPtr matrix, short mode, RgnHandle mask, CodecQ accuracy,
                         DecompressorComponent codec) {
  if (seqID == nullptr) return paramErr;
  *seqID = 0;
  if (!ValidDescription(desc) || !KnownDrawMode(mode)) return paramErr;
  auto seq = std::make_unique<CDecompressSequence>();
  OSErr err = FindWorkingCodec(decompressorComponentType, (**desc).cType, codec, &seq->fCodec);
  if (err != noErr) return err;
  // Without a port the current one is taken together with its device, which replaces any gdh
  // passed in.
  if (port == nullptr) GetGWorld(&port, &gdh);
  if (port == nullptr) return paramErr;
  Handle copy = reinterpret_cast<Handle>(desc);
  // HandToHand puts the new handle into the variable it is given, so copy holds the caller's
  // handle before this line and the sequence's own after it.
  if ((err = HandToHand(&copy)) != noErr) return err;
  seq->fDesc = reinterpret_cast<ImageDescriptionHandle>(copy);
  seq->fPort = port;
  seq->fDevice = gdh;
  // Left empty otherwise, which DecompressAndDraw reads as the whole image.
  if (srcRect != nullptr) seq->fDrawing.fSrcRect = *srcRect;
  if (matrix != nullptr) seq->fDrawing.fMatrix = *matrix;
  seq->fDrawing.fMode = mode;
  seq->fDrawing.fMask = CopyOfRegion(mask, &err);
  if (err != noErr) return err;
  seq->fAccuracy = accuracy;
  *seqID = AddSequence(std::move(seq));
  return noErr;
}

}  // namespace

// ---- codec information ----

OSErr GetCodecInfo(CodecInfo* info, CodecType cType, CodecComponent codec) {
  return Barrier([&]() -> OSErr {
    if (info == nullptr) return paramErr;
    CFoundCodec found;
    // Looks among compressors only; a decompressor component given here fails on its kind with
    // noCodecErr.
    const OSErr err = FindCodec(compressorComponentType, cType, codec, &found);
    if (err != noErr) return err;
    memset(info, 0, sizeof *info);
    ComponentDescription cd{};
    Handle name = NewHandle(0);
    if (name == nullptr) return memFullErr;
    GetComponentInfo(found.fComponent, &cd, name, nullptr, nullptr);
    // Limited twice as in FillDescription: by what the handle holds and by 31 characters. An empty
    // handle gives a length of 0, hence an empty name, and nothing is copied.
    const long length = GetHandleSize(name) > 0 ? GetHandleSize(name) - 1 : 0;
    const long n = length > 0 ? (UInt8((*name)[0]) < length ? UInt8((*name)[0]) : length) : 0;
    info->typeName[0] = UInt8(n > 31 ? 31 : n);
    memcpy(info->typeName + 1, *name + 1, info->typeName[0]);
    DisposeHandle(name);
    const long version = GetComponentVersion(reinterpret_cast<ComponentInstance>(found.fComponent));
    // The upper 16 bits are the version and the lower 16 the revision: 0x00020001 gives 2 and 1.
    info->version = short(version >> 16);
    info->revisionLevel = short(version & 0xFFFF);
    info->vendor = long(cd.componentManufacturer);
    info->minimumWidth = info->minimumHeight = 1;
    // For a component without a codec here, the flags and accuracies keep the zeros of the memset,
    // while its name, version and vendor are still reported.
    if (found.fCodec != nullptr) {
      info->formatFlags = found.fCodec->FormatFlags();
      info->compressFlags = found.fCodec->CompressFlags();
      // Scaling, stretching and masking are added for every codec because the drawing step does
      // them after decompression, from the matrix and mask of the request.
      info->decompressFlags =
          found.fCodec->CompressFlags() | codecInfoDoesScale | codecInfoDoesMask | codecInfoDoesStretch;
      const bool lossless = found.fCodec->Lossless();
      // Fixed figures and not measurements: 255 for a codec that loses nothing, 128 for any other.
      info->compressionAccuracy = info->decompressionAccuracy = lossless ? 255 : 128;
      info->compressionLevel = lossless ? 0 : 128;
    }
    return noErr;
  });
}

// ---- single images ----

OSErr GetMaxCompressionSize(PixMapHandle src, const Rect* srcRect, short colorDepth, CodecQ, CodecType cType,
                            CompressorComponent codec, long* size) {
  return Barrier([&]() -> OSErr {
    if (size == nullptr) return paramErr;
    *size = 0;
    if (!ValidSource(src) || !ValidSourceRect(src, srcRect)) return paramErr;
    CFoundCodec found;
    OSErr err = FindWorkingCodec(compressorComponentType, cType, codec, &found);
    short depth = 0;
    // The depth is settled exactly as compression settles it, so that the size fits what
    // FCompressImage will make with the same arguments. On a failure *size remains 0.
    if (err == noErr) err = ResolveDepth(*found.fCodec, src, colorDepth, &depth);
    if (err != noErr) return err;
    *size = found.fCodec->MaxSize(srcRect->right - srcRect->left, srcRect->bottom - srcRect->top, depth);
    return noErr;
  });
}

OSErr CompressImage(PixMapHandle src, const Rect* srcRect, CodecQ quality, CodecType cType, ImageDescriptionHandle desc,
                    Ptr data) {
  // A depth of 0 lets the codec choose, and a bufferSize of 0 means that data must have room for
  // the size GetMaxCompressionSize gives.
  return FCompressImage(src, srcRect, 0, quality, cType, nullptr, nullptr, 0, 0, nullptr, nullptr, desc, data);
}

OSErr FCompressImage(PixMapHandle src, const Rect* srcRect, short colorDepth, CodecQ quality, CodecType cType,
                     CompressorComponent codec, CTabHandle ctable, CodecFlags, long bufferSize,
                     ICMFlushProcRecordPtr flushProc, ICMProgressProcRecordPtr progressProc,
                     ImageDescriptionHandle desc, Ptr data) {
  return Barrier([&]() -> OSErr {
    if (!ValidSource(src) || !ValidSourceRect(src, srcRect) || desc == nullptr || data == nullptr) return paramErr;
    // Refused outright: a caller with a flush procedure expects the data in portions, whereas here
    // they are written to data in one piece.
    if (flushProc != nullptr) return codecUnimpErr;
    CFoundCodec found;
    OSErr err = FindWorkingCodec(compressorComponentType, cType, codec, &found);
    short depth = 0;
    if (err == noErr) err = ResolveDepth(*found.fCodec, src, colorDepth, &depth);
    if (err != noErr) return err;
    // Built after the checks, so a call with bad parameters shows no progress at all.
    CProgress progress(progressProc);
    if ((err = progress.Update(0)) != noErr) return err;
    err = CompressInto(found, cType, src, *srcRect, depth, quality, ctable, bufferSize, desc, data, nullptr);
    // Stopping at this last update gives codecAbortErr although the description and the data have
    // already been written.
    if (err == noErr) err = progress.Update(fixed1);
    return err;
  });
}

OSErr DecompressImage(Ptr data, ImageDescriptionHandle desc, PixMapHandle dst, const Rect* srcRect, const Rect* dstRect,
                      short mode, RgnHandle mask) {
  return Barrier([&]() -> OSErr {
    if (!ValidDescription(desc)) return paramErr;
    MatrixRecord matrix = Identity();
    // The rectangles become a matrix, so scaling takes the same path as in FDecompressImage: 320
    // by 240 pixels onto 160 by 120 halves both directions. Without dstRect the image is drawn
    // unscaled at its own coordinates.
    if (dstRect != nullptr) {
      const Rect from = srcRect != nullptr ? *srcRect : ImageRect(desc);
      RectMatrix(&matrix, &from, dstRect);
    }
    return FDecompressImage(data, desc, dst, srcRect, &matrix, mode, mask, nullptr, nullptr, 0, nullptr, 0, nullptr,
                            nullptr);
  });
}

OSErr FDecompressImage(Ptr data, ImageDescriptionHandle desc, PixMapHandle dst, const Rect* srcRect,
                       MatrixRecordPtr matrix, short mode, RgnHandle mask, PixMapHandle matte, const Rect*, CodecQ,
                       DecompressorComponent codec, long bufferSize, ICMDataProcRecordPtr dataProc,
                       ICMProgressProcRecordPtr progressProc) {
  return Barrier([&]() -> OSErr {
    if (data == nullptr || !ValidDescription(desc) || dst == nullptr || *dst == nullptr) return paramErr;
    if (!KnownDrawMode(mode)) return paramErr;
    // A record whose procedure is null counts as none, so only a real data procedure is refused.
    if (matte != nullptr || (dataProc != nullptr && dataProc->dataProc != nullptr)) return codecUnimpErr;
    CFoundCodec found;
    OSErr err = FindWorkingCodec(decompressorComponentType, (**desc).cType, codec, &found);
    if (err != noErr) return err;
    CDrawing drawing;
    if (srcRect != nullptr) {
      // Refused here because an empty fSrcRect in CDrawing would mean the whole image.
      if (Empty(*srcRect)) return paramErr;
      drawing.fSrcRect = *srcRect;
    }
    if (matrix != nullptr) drawing.fMatrix = *matrix;
    drawing.fMode = mode;
    // Not copied, as the region is needed only until this call returns.
    drawing.fMask = mask;
    long size = KnownSize(data, desc);
    // bufferSize can lower a known size but not raise it: 5000 known bytes with a bufferSize of
    // 3000 read 3000, and with 8000 they stay 5000. When nothing is known, bufferSize is the size.
    if (bufferSize > 0 && (size < 0 || bufferSize < size)) size = bufferSize;
    CProgress progress(progressProc);
    if ((err = progress.Update(0)) != noErr) return err;
    CPixelWorld image;
    err =
        DecompressAndDraw(*found.fCodec, reinterpret_cast<const UInt8*>(data), size, desc, drawing, dst, true, &image);
    if (err == noErr) err = progress.Update(fixed1);
    return err;
  });
}

// ---- compression sequences ----

OSErr CompressSequenceBegin(ImageSequence* seqID, PixMapHandle src, PixMapHandle, const Rect* srcRect, const Rect*,
                            short colorDepth, CodecType cType, CompressorComponent codec, CodecQ spatialQuality,
                            CodecQ temporalQuality, long, CTabHandle ctable, CodecFlags, ImageDescriptionHandle desc) {
  return Barrier([&]() -> OSErr {
    if (seqID == nullptr) return paramErr;
    *seqID = 0;
    if (!ValidSource(src) || desc == nullptr || *desc == nullptr) return paramErr;
    const Rect whole = (**src).bounds;
    // Points at a local from here on, which is enough because the sequence stores the rectangle by
    // value.
    if (srcRect == nullptr) srcRect = &whole;
    if (!ValidSourceRect(src, srcRect)) return paramErr;
    auto seq = std::make_unique<CCompressSequence>();
    OSErr err = FindWorkingCodec(compressorComponentType, cType, codec, &seq->fCodec);
    if (err == noErr) err = ResolveDepth(*seq->fCodec.fCodec, src, colorDepth, &seq->fDepth);
    if (err != noErr) return err;
    // Copied so that the caller may change or dispose of its table while the sequence runs.
    if (ctable != nullptr) {
      Handle copy = reinterpret_cast<Handle>(ctable);
      if ((err = HandToHand(&copy)) != noErr) return err;
      seq->fTable = reinterpret_cast<CTabHandle>(copy);
    }
    seq->fType = cType;
    seq->fSource = src;
    seq->fSrcRect = *srcRect;
    seq->fSpatial = spatialQuality;
    seq->fTemporal = temporalQuality;
    seq->fDesc = desc;
    // The description of the frames to come (no data yet).
    CCompressed none;
    none.fDepth = seq->fDepth;
    // By QuickTime's convention 0 says that the colour table is inside the description and -1 that
    // there is none. Depths up to 8 need a table.
    none.fClutID = seq->fDepth <= 8 ? 0 : -1;
    if (seq->fDepth <= 8) {
      CTabHandle table = seq->fTable != nullptr ? seq->fTable : nullptr;
      CTabHandle standard = nullptr;
      // The order is the caller's table, then the source's own if its pixels have the same depth,
      // then the standard one. An 8-bit source compressed at 4 bits thus gets the standard 4-bit
      // table, as its own is for another depth.
      if (table == nullptr && (**src).pixelSize == seq->fDepth) table = (**src).pmTable;
      if (table == nullptr) table = standard = GetCTable(seq->fDepth);
      none.fTable = StoredTable(table, seq->fDepth);
      // Only the standard table was made here; the other two belong to the sequence or to the
      // pixel map and must not be disposed of.
      if (standard != nullptr) DisposeHandle(reinterpret_cast<Handle>(standard));
      if (none.fTable.empty()) return memFullErr;
    }
    // With no data yet, dataSize is 0, which KnownSize takes as not stated. If this fails, the
    // sequence is freed and no id is given out.
    err = FillDescription(desc, seq->fCodec, cType, src, *srcRect, spatialQuality, none);
    if (err != noErr) return err;
    *seqID = AddSequence(std::move(seq));
    return noErr;
  });
}

OSErr CompressSequenceFrame(ImageSequence seqID, PixMapHandle src, const Rect* srcRect, CodecFlags, Ptr data,
                            long* dataSize, UInt8* similarity, ICMCompletionProcRecordPtr asyncCompletionProc) {
  return Barrier([&]() -> OSErr {
    // Cleared before the checks, so a failed call leaves zeros. similarity stays 0 on success too,
    // since each frame is compressed by itself without a look at the one before.
    if (dataSize != nullptr) *dataSize = 0;
    if (similarity != nullptr) *similarity = 0;
    CCompressSequence* seq = SequenceAs<CCompressSequence>(seqID);
    if (seq == nullptr || data == nullptr) return paramErr;
    // A frame may bring its own pixel map or rectangle for this call alone; the sequence's
    // defaults are not changed.
    if (src == nullptr) src = seq->fSource;
    if (srcRect == nullptr) srcRect = &seq->fSrcRect;
    if (!ValidSource(src) || !ValidSourceRect(src, srcRect)) return paramErr;
    // The 0 means that no buffer size is known, so data must have room for the codec's largest
    // result. The caller's description is filled again for every frame, which keeps its dataSize
    // in step with the data.
    const OSErr err = CompressInto(seq->fCodec, seq->fType, src, *srcRect, seq->fDepth, seq->fSpatial, seq->fTable, 0,
                                   seq->fDesc, data, dataSize);
    // Called before this function returns, on failure as well, but not when the parameters were
    // refused above.
    Complete(asyncCompletionProc, err);
    return err;
  });
}

OSErr SetCSequenceQuality(ImageSequence seqID, CodecQ spatialQuality, CodecQ temporalQuality) {
  CCompressSequence* seq = SequenceAs<CCompressSequence>(seqID);
  if (seq == nullptr) return paramErr;
  // Takes effect with the next frame; the description shows the new quality once that frame has
  // been compressed.
  seq->fSpatial = spatialQuality;
  seq->fTemporal = temporalQuality;
  return noErr;
}

// ---- decompression sequences ----

OSErr DecompressSequenceBegin(ImageSequence* seqID, ImageDescriptionHandle desc, CGrafPtr port, GDHandle gdh,
                              const Rect* srcRect, MatrixRecordPtr matrix, short mode, RgnHandle mask, CodecFlags,
                              CodecQ accuracy, DecompressorComponent codec) {
  return Barrier(
      [&] { return BeginDecompression(seqID, desc, port, gdh, srcRect, matrix, mode, mask, accuracy, codec); });
}

// The data and size offered here are not read. The sequence begins just as in
// DecompressSequenceBegin, and its pixels are first filled by a frame call.
OSErr DecompressSequenceBeginS(ImageSequence* seqID, ImageDescriptionHandle desc, Ptr, long, CGrafPtr port,
                               GDHandle gdh, const Rect* srcRect, MatrixRecordPtr matrix, short mode, RgnHandle mask,
                               CodecFlags, CodecQ accuracy, DecompressorComponent codec) {
  return Barrier(
      [&] { return BeginDecompression(seqID, desc, port, gdh, srcRect, matrix, mode, mask, accuracy, codec); });
}

OSErr DecompressSequenceFrame(ImageSequence seqID, Ptr data, CodecFlags inFlags, CodecFlags* outFlags,
                              ICMCompletionProcRecordPtr asyncCompletionProc) {
  // The caller gives no size, and -1 tells FrameOf to find one.
  return Barrier([&] { return FrameOf(seqID, data, -1, inFlags, outFlags, asyncCompletionProc); });
}

OSErr DecompressSequenceFrameS(ImageSequence seqID, Ptr data, long dataSize, CodecFlags inFlags, CodecFlags* outFlags,
                               ICMCompletionProcRecordPtr asyncCompletionProc) {
  return Barrier([&] {
    // A negative size has to stop here, because FrameOf would take -1 as a request to work the
    // size out.
    return dataSize < 0 ? OSErr(paramErr) : FrameOf(seqID, data, dataSize, inFlags, outFlags, asyncCompletionProc);
  });
}

// The frame time is not used: the frame is decompressed and drawn before the call returns, and the
// completion procedure has run by then.
OSErr DecompressSequenceFrameWhen(ImageSequence seqID, Ptr data, long dataSize, CodecFlags inFlags,
                                  CodecFlags* outFlags, ICMCompletionProcRecordPtr asyncCompletionProc,
                                  const ICMFrameTimeRecord*) {
  return DecompressSequenceFrameS(seqID, data, dataSize, inFlags, outFlags, asyncCompletionProc);
}

OSErr SetDSequenceMatrix(ImageSequence seqID, MatrixRecordPtr matrix) {
  CDecompressSequence* seq = SequenceAs<CDecompressSequence>(seqID);
  if (seq == nullptr) return paramErr;
  // Null goes back to the identity, unscaled and unmoved. Nothing is redrawn now; the next frame
  // uses the new matrix.
  seq->fDrawing.fMatrix = matrix != nullptr ? *matrix : Identity();
  return noErr;
}

OSErr GetDSequenceMatrix(ImageSequence seqID, MatrixRecordPtr matrix) {
  CDecompressSequence* seq = SequenceAs<CDecompressSequence>(seqID);
  if (seq == nullptr || matrix == nullptr) return paramErr;
  *matrix = seq->fDrawing.fMatrix;
  return noErr;
}

OSErr SetDSequenceSrcRect(ImageSequence seqID, const Rect* srcRect) {
  CDecompressSequence* seq = SequenceAs<CDecompressSequence>(seqID);
  if (seq == nullptr) return paramErr;
  // Null and an empty rectangle both mean the whole image here, whereas FDecompressImage refuses
  // an empty one.
  seq->fDrawing.fSrcRect = srcRect != nullptr ? *srcRect : Rect{0, 0, 0, 0};
  return noErr;
}

OSErr SetDSequenceTransferMode(ImageSequence seqID, short mode, const RGBColor* opColor) {
  CDecompressSequence* seq = SequenceAs<CDecompressSequence>(seqID);
  // The mode is checked before anything is stored, so an unknown one leaves the sequence as it
  // was.
  if (seq == nullptr || !KnownDrawMode(mode)) return paramErr;
  seq->fDrawing.fMode = mode;
  // Without a colour the old one stays in fOpColor, but this flag keeps it from being used.
  seq->fDrawing.fHasOpColor = opColor != nullptr;
  if (opColor != nullptr) seq->fDrawing.fOpColor = *opColor;
  return noErr;
}

OSErr SetDSequenceMask(ImageSequence seqID, RgnHandle mask) {
  return Barrier([&]() -> OSErr {
    CDecompressSequence* seq = SequenceAs<CDecompressSequence>(seqID);
    if (seq == nullptr) return paramErr;
    OSErr err;
    // Copied before the old mask is disposed of, so that the sequence keeps its old mask if memory
    // runs out. Null removes the mask.
    RgnHandle copy = CopyOfRegion(mask, &err);
    if (err != noErr) return err;
    if (seq->fDrawing.fMask != nullptr) DisposeRgn(seq->fDrawing.fMask);
    seq->fDrawing.fMask = copy;
    return noErr;
  });
}

OSErr SetDSequenceAccuracy(ImageSequence seqID, CodecQ accuracy) {
  CDecompressSequence* seq = SequenceAs<CDecompressSequence>(seqID);
  if (seq == nullptr) return paramErr;
  seq->fAccuracy = accuracy;
  return noErr;
}

OSErr CDSequenceEnd(ImageSequence seqID) {
  auto it = Sequences().find(seqID);
  if (it == Sequences().end()) return paramErr;
  // Erasing runs the destructor of the sequence's own kind, which frees its copies. Ending the
  // same id a second time gives paramErr.
  Sequences().erase(it);
  return noErr;
}

// Counts both kinds together, so anything above zero shows sequences that were begun and not
// ended.
long TLQT_LiveImageSequences(void) { return long(Sequences().size()); }

// ---- compressed pixel maps (a picture's QuickTime images handed to a port's StdPix procedure) ----

OSErr GetCompressedPixMapInfo(PixMapPtr pix, ImageDescriptionHandle* desc, Ptr* data, long* bufferSize,
                              ICMDataProcRecord* dataProc, ICMProgressProcRecord* progressProc) {
  return Barrier([&]() -> OSErr {
    const UInt8* description = nullptr;
    const UInt8* bytes = nullptr;
    long descriptionSize = 0, dataSize = 0;
    // Will point at a slot kept with the image, where the converted description is stored for
    // later calls.
    Handle* keep = nullptr;
    if (!TLQD_GetCompressedPixMapImage(pix, &description, &descriptionSize, &bytes, &dataSize, &keep)) return paramErr;
    if (descriptionSize < kRecordSize) return codecBadDataErr;
    // The description in this machine's order, made once per image and disposed of with it.
    Handle h = *keep;
    // Filled on the first call only. Later calls return the same handle, so the bytes are not
    // swapped a second time.
    if (h == nullptr) {
      h = NewHandle(descriptionSize);
      if (h == nullptr) return memFullErr;
      memcpy(*h, description, size_t(descriptionSize));
      SwapDescriptionFromFile(VideoMediaType, reinterpret_cast<UInt8*>(*h), size_t(descriptionSize));
      *keep = h;
    }
    // Lent and not given: the handle stays with the image, and the caller must not dispose of it.
    if (desc != nullptr) *desc = reinterpret_cast<ImageDescriptionHandle>(h);
    if (data != nullptr) *data = reinterpret_cast<Ptr>(const_cast<UInt8*>(bytes));
    if (bufferSize != nullptr) *bufferSize = dataSize;
    // Empty records, because the whole of the data is already in memory and there is nothing to
    // load or report along the way.
    if (dataProc != nullptr) *dataProc = ICMDataProcRecord{nullptr, 0};
    if (progressProc != nullptr) *progressProc = ICMProgressProcRecord{nullptr, 0};
    return noErr;
  });
}
