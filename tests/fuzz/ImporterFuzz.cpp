// Image bytes through the image importer object: opened as a file of any format (the generic
// importer) and as PICT data (behind the file header), its description loaded with the PICT
// corrections, the JPEG marker walk, metadata, kinds of images, profile name, and the image drawn
// into a buffer of its natural size (small images only) through a turn.
#include <stdlib.h>

#include "FuzzSupport.h"
#include "Importer.h"
#include "ImporterFactory.h"
#include "MacMemory.h"
#include "Offscreen.h"
#include "ScopeGuards.h"

namespace {

constexpr long kMaxDrawnPixels = 256 * 256;

void Visit(CImporter* importer) {
  if (importer->LoadImageDesc() != noErr) return;
  Handle app13 = nullptr;
  if (importer->GetAPP13Marker(&app13) == noErr && app13 != nullptr) DisposeHandle(app13);
  long pages = 0, thumbnail = 0;
  importer->CountPages(&pages);
  importer->GetThumbnailIndex(&thumbnail);
  Str255 name;
  importer->GetProfileName(name);
  Handle tags = nullptr;
  if (importer->GetTagContainer(&tags) == noErr) DisposeHandle(tags);
  Rect natural{};
  if (importer->GetNaturalBounds(&natural) != noErr) return;
  const long pixels = long(natural.right - natural.left) * long(natural.bottom - natural.top);
  if (pixels <= 0 || pixels > kMaxDrawnPixels) return;
  COffscreen* drawn = nullptr;
  if (importer->GetAsOffscreen(&drawn, 32) == noErr) delete drawn;
  MatrixRecord turn;
  SetIdentityMatrix(&turn);
  RotateMatrix(&turn, 90 << 16, 0, 0);
  importer->SetMatrix(&turn);
  COffscreen* target = nullptr;
  if (COffscreenFactory::NewCOffscreen(&target, 32L, 64, 64, false) == noErr) {
    importer->DrawOnOffscreen(target, 0, srcCopy, nullptr);
    delete target;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SQTMLWMgrPortSetter port;  // made once
  CImporterFactory::InitFactory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  CImporter* importer = nullptr;
  if (CImporterFactory::NewImporterForBuffer(data, long(size), 'grip', &importer) == noErr) Visit(importer);
  CImporterFactory::DestroyImporter(importer);
  Handle picture = tlfuzz::HandleOf(data, size);
  if (picture != nullptr) {
    importer = nullptr;
    if (CImporterFactory::NewImporterForPict(reinterpret_cast<PicHandle>(picture), &importer) == noErr)
      Visit(importer);
    CImporterFactory::DestroyImporter(importer);
    DisposeHandle(picture);
  }
  return 0;
}
