// PICT data: the input is version 2 PICT data (without a file header). The toolbox's probes look
// into it, its reader walks it, and QuickDraw's player draws it into an indexed and a direct
// graphics world, at its frame and scaled, and once more while a picture records the drawing: when it
// played whole, the player must play that recording whole.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "MacMemory.h"
#include "PictParser.h"
#include "PictProbes.h"
#include "QDOffscreen.h"
#include "QuickDraw.h"

namespace {

GWorldPtr gIndexed = nullptr;
GWorldPtr gDirect = nullptr;

void Probe(const uint8_t* data, size_t size) {
  // The probes take their own copy: the component-size probe changes the bytes in place.
  std::vector<UInt8> copy(data, data + size);
  void* bytes = copy.empty() ? nullptr : copy.data();
  const UInt32 n = static_cast<UInt32>(copy.size());
  SInt32 seed = 0;
  CTabHandle table = nullptr, qtTable = nullptr;
  HackPictGetColorTableInfo(bytes, n, &seed, &table);
  SInt16 depth = 0, clutID = 0;
  HackPictGetQTDepth(bytes, n, &depth, &clutID, &qtTable);
  HackPictDirectBitsComponentSize(bytes, n);
  if (table) DisposeHandle(reinterpret_cast<Handle>(table));
  if (qtTable) DisposeHandle(reinterpret_cast<Handle>(qtTable));
  ParsePict(data, static_cast<UInt32>(size));
}

SInt16 BigEndian16(const uint8_t* p) { return static_cast<SInt16>((p[0] << 8) | p[1]); }

void Draw(PicHandle picture, const Rect& frame, GWorldPtr world) {
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world, nullptr);
  DrawPicture(picture, &frame);
  const Rect scaled = {-3, 5, 37, 29};
  DrawPicture(picture, &scaled);
  SetGWorld(savedPort, savedDevice);
}

// What the player draws whole while a picture records it is a picture the player plays whole.
void RecordAndReplay(PicHandle picture, const Rect& frame, GWorldPtr world) {
  CGrafPtr savedPort = nullptr;
  GDHandle savedDevice = nullptr;
  GetGWorld(&savedPort, &savedDevice);
  SetGWorld(world, nullptr);
  const Rect bounds = {0, 0, 32, 48};
  const OpenCPicParams header = {bounds, 0x00480000, 0x00480000, -2, 0, 0};
  PicHandle recorded = OpenCPicture(&header);
  if (!recorded) abort();
  DrawPicture(picture, &frame);
  const OSErr played = QDError();
  ClosePicture();
  if (played == noErr && QDError() == noErr) {
    DrawPicture(recorded, &bounds);
    if (QDError() != noErr) abort();  // the player refuses what the recorder wrote
    const Handle h = reinterpret_cast<Handle>(recorded);
    ParsePict(*h, static_cast<UInt32>(GetHandleSize(h)));
  }
  KillPicture(recorded);
  SetGWorld(savedPort, savedDevice);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const Rect bounds = {0, 0, 32, 48};
  if (NewGWorld(&gIndexed, 8, &bounds, nullptr, nullptr, 0) != noErr) abort();
  if (NewGWorld(&gDirect, 32, &bounds, nullptr, nullptr, 0) != noErr) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  Probe(data, size);
  PicHandle picture = reinterpret_cast<PicHandle>(tlfuzz::HandleOf(data, size));
  if (!picture) abort();
  // The frame as the data give it (big-endian, after the size word).
  Rect frame = {0, 0, 0, 0};
  if (size >= 10)
    frame = {BigEndian16(data + 2), BigEndian16(data + 4), BigEndian16(data + 6), BigEndian16(data + 8)};
  Draw(picture, frame, gIndexed);
  Draw(picture, frame, gDirect);
  RecordAndReplay(picture, frame, gIndexed);
  RecordAndReplay(picture, frame, gDirect);
  KillPicture(picture);
  return 0;
}
