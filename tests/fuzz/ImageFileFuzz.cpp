// Image files through a graphics importer of one format (TL_FUZZ_IMPORTER: 'BMPf', 'GIFf', 'TIFF'
// or 'PICT'); the input is the file. Every image is described, its metadata and profile read,
// drawn scaled into a small world and made a picture; an image that draws whole at its natural
// size must export as PNG and come back with the same size and pixels.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FuzzSupport.h"
#include "ImageImport.h"
#include "MacMemory.h"
#include "Movies.h"
#include "QDOffscreen.h"

namespace {

constexpr long kMaxDrawnPixels = 1024 * 1024;  // larger images are described, not drawn
GWorldPtr gSmall = nullptr;

std::vector<UInt8> DrawAtNaturalSize(GraphicsImportComponent gi, const Rect& natural, bool* drawn) {
  std::vector<UInt8> pixels;
  *drawn = false;
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &natural, nullptr, nullptr, 0) != noErr) return pixels;
  PixMapHandle pm = GetGWorldPixMap(world);
  LockPixels(pm);
  MatrixRecord identity;
  SetIdentityMatrix(&identity);
  GraphicsImportSetMatrix(gi, &identity);
  GraphicsImportSetGWorld(gi, world, nullptr);
  GraphicsImportSetGraphicsMode(gi, srcCopy, nullptr);
  if (GraphicsImportDraw(gi) == noErr) {
    *drawn = true;
    const UInt8* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const long rowBytes = GetPixRowBytes(pm);
    for (long y = 0; y < natural.bottom; y++)
      for (long x = 0; x < natural.right; x++) pixels.insert(pixels.end(), base + y * rowBytes + 4 * x + 1, base + y * rowBytes + 4 * x + 4);
  }
  GraphicsImportSetGWorld(gi, nullptr, nullptr);
  DisposeGWorld(world);
  return pixels;
}

// The PNG export of the importer's image, read back: same size, same pixels.
void ExportAndCompare(GraphicsImportComponent gi, const Rect& natural, const std::vector<UInt8>& pixels) {
  GraphicsExportComponent ge = OpenDefaultComponent(GraphicsExporterComponentType, kQTFileTypePNG);
  if (ge == nullptr) abort();
  Handle out = NewHandle(0);
  GraphicsExportSetInputGraphicsImporter(ge, gi);
  GraphicsExportSetOutputHandle(ge, out);
  GraphicsExportSetDepth(ge, 24);
  if (GraphicsExportDoExport(ge, nullptr) != noErr) abort();  // it drew whole: it exports
  CloseComponent(ge);
  GraphicsImportComponent back = OpenDefaultComponent(GraphicsImporterComponentType, kQTFileTypePNG);
  GraphicsImportSetDataHandle(back, out);
  Rect again{};
  if (GraphicsImportGetNaturalBounds(back, &again) != noErr || !EqualRect(&again, &natural)) abort();
  bool drawn = false;
  if (DrawAtNaturalSize(back, natural, &drawn) != pixels || !drawn) abort();
  CloseComponent(back);
  DisposeHandle(out);
}

void Visit(GraphicsImportComponent gi) {
  Rect natural{};
  if (GraphicsImportGetNaturalBounds(gi, &natural) != noErr) return;
  ImageDescriptionHandle desc = nullptr;
  if (GraphicsImportGetImageDescription(gi, &desc) == noErr) DisposeHandle(reinterpret_cast<Handle>(desc));
  UserData ud = nullptr;
  if (NewUserData(&ud) == noErr) {
    GraphicsImportGetMetaData(gi, ud);
    DisposeUserData(ud);
  }
  Handle profile = nullptr;
  if (GraphicsImportGetColorSyncProfile(gi, &profile) == noErr && profile != nullptr) DisposeHandle(profile);
  unsigned long offset = 0, size = 0;
  GraphicsImportGetDataOffsetAndSize(gi, &offset, &size);
  if (long(natural.right) * natural.bottom > kMaxDrawnPixels) return;
  const Rect small = {0, 0, 16, 24};
  GraphicsImportSetBoundsRect(gi, &small);
  GraphicsImportSetGWorld(gi, gSmall, nullptr);
  GraphicsImportDraw(gi);
  PicHandle picture = nullptr;
  if (GraphicsImportGetAsPicture(gi, &picture) == noErr && picture != nullptr) KillPicture(picture);
  bool drawn = false;
  const std::vector<UInt8> pixels = DrawAtNaturalSize(gi, natural, &drawn);
  if (drawn) ExportAndCompare(gi, natural, pixels);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const Rect bounds = {0, 0, 16, 24};
  if (NewGWorld(&gSmall, 32, &bounds, nullptr, nullptr, 0) != noErr) abort();
  LockPixels(GetGWorldPixMap(gSmall));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  Handle file = tlfuzz::HandleOf(data, size);
  if (file == nullptr) abort();
  GraphicsImportComponent gi = OpenDefaultComponent(GraphicsImporterComponentType, TL_FUZZ_IMPORTER);
  if (gi == nullptr) abort();
  GraphicsImportSetDataHandle(gi, file);
  unsigned long count = 0;
  if (GraphicsImportGetImageCount(gi, &count) == noErr)
    for (unsigned long i = 1; i <= count && i <= 4; i++)
      if (GraphicsImportSetImageIndex(gi, i) == noErr) Visit(gi);
  CloseComponent(gi);
  DisposeHandle(file);
  return 0;
}
