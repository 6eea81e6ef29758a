// JPEG and PNG bytes: the input is an image file. The Image Compression Manager decompresses it
// with the codec its signature names (other bytes go to the 'jpeg' or the 'png ' codec by the
// input's size) and draws it into a 32-bit and an 8-bit graphics world, through one of four
// matrices (also chosen by the size), once as a single image and once as a frame of a sequence.
// Both must answer alike, and only noErr or an error of bad data, size or memory; an image that
// decodes is compressed again as PNG, which must give back exactly the pixels drawn.
#include <stdlib.h>
#include <string.h>

#include "FixMath.h"
#include "FuzzSupport.h"
#include "ImageCompression.h"
#include "MacMemory.h"
#include "Movies.h"
#include "QDOffscreen.h"

namespace {

const Rect kBounds = {0, 0, 32, 48};
GWorldPtr gDirect = nullptr;
GWorldPtr gCheck = nullptr;

bool Expected(OSErr err) {
  return err == noErr || err == codecBadDataErr || err == codecSizeErr || err == memFullErr;
}

MatrixRecord MatrixFor(size_t choice) {
  MatrixRecord m;
  SetIdentityMatrix(&m);
  switch (choice % 4) {
    case 1: ScaleMatrix(&m, FixRatio(3, 2), FixRatio(1, 2), 0, 0); break;
    case 2:
      RotateMatrix(&m, Long2Fix(90), 0, 0);
      TranslateMatrix(&m, Long2Fix(30), 0);
      break;
    case 3: RotateMatrix(&m, Long2Fix(33), Long2Fix(10), Long2Fix(10)); break;
    default: break;
  }
  return m;
}

// The world's pixels compressed as PNG and decompressed again must be the world's pixels.
void CheckPNGRoundTrip(GWorldPtr world) {
  PixMapHandle pm = GetGWorldPixMap(world);
  long max = 0;
  if (GetMaxCompressionSize(pm, &kBounds, 32, 0, 'png ', nullptr, &max) != noErr) abort();
  Ptr data = NewPtr(max);
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandle(0));
  if (data == nullptr || desc == nullptr) abort();
  if (CompressImage(pm, &kBounds, codecNormalQuality, 'png ', desc, data) != noErr) abort();
  if (DecompressImage(data, desc, GetGWorldPixMap(gCheck), nullptr, nullptr, srcCopy, nullptr) != noErr) abort();
  const long rowBytes = GetPixRowBytes(pm);
  if (memcmp(GetPixBaseAddr(pm), GetPixBaseAddr(GetGWorldPixMap(gCheck)), size_t(rowBytes * 32)) != 0) abort();
  DisposePtr(data);
  DisposeHandle(reinterpret_cast<Handle>(desc));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (EnterMovies() != noErr) abort();
  if (NewGWorld(&gDirect, 32, &kBounds, nullptr, nullptr, 0) != noErr) abort();
  if (NewGWorld(&gCheck, 32, &kBounds, nullptr, nullptr, 0) != noErr) abort();
  for (GWorldPtr w : {gDirect, gCheck}) LockPixels(GetGWorldPixMap(w));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  const bool jpeg = size >= 2 && data[0] == 0xFF && data[1] == 0xD8;
  const bool png = size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G';
  const OSType type = jpeg ? 'jpeg' : png ? 'png ' : (size % 2 ? 'jpeg' : 'png ');
  Handle bytes = tlfuzz::HandleOf(data, size);  // exactly the input: the codec's reads stay inside
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  if (bytes == nullptr || desc == nullptr) abort();
  HLock(bytes);
  (**desc).idSize = sizeof(ImageDescription);
  (**desc).cType = type;
  (**desc).width = 64;
  (**desc).height = 64;
  (**desc).depth = 24;
  (**desc).clutID = -1;
  MatrixRecord matrix = MatrixFor(size / 2);
  const short mode = (size / 8) % 2 ? short(graphicsModeStraightAlpha) : short(srcCopy);

  memset(GetPixBaseAddr(GetGWorldPixMap(gDirect)), 0, size_t(GetPixRowBytes(GetGWorldPixMap(gDirect)) * 32));
  const OSErr single = FDecompressImage(*bytes, desc, GetGWorldPixMap(gDirect), nullptr, &matrix, mode, nullptr,
                                        nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr);
  if (!Expected(single)) abort();

  // An indexed world of each input's own: its colour table lies at an unaligned offset of the
  // packed pixel map, where the leak checker does not look for pointers.
  GWorldPtr indexed = nullptr;
  if (NewGWorld(&indexed, 8, &kBounds, nullptr, nullptr, 0) != noErr) abort();
  ImageSequence seq = 0;
  if (DecompressSequenceBeginS(&seq, desc, *bytes, long(size), indexed, nullptr, nullptr, &matrix, srcCopy, nullptr,
                               0, codecNormalQuality, nullptr) != noErr)
    abort();
  const OSErr frame = DecompressSequenceFrameS(seq, *bytes, long(size), 0, nullptr, nullptr);
  CDSequenceEnd(seq);
  DisposeGWorld(indexed);
  if (frame != single && frame != memFullErr && single != memFullErr) abort();  // the same bytes, the same answer

  if (single == noErr) CheckPNGRoundTrip(gDirect);
  DisposeHandle(bytes);
  DisposeHandle(reinterpret_cast<Handle>(desc));
  return 0;
}
