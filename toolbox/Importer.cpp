// The image importer object: its component calls, data, image information, the description
// corrections of PICT data, drawing into offscreen buffers and the JPEG marker walk. Metadata,
// profiles, pages and export are in ImporterMetadata.cpp.
#include "Importer.h"

#include <string.h>

#include <algorithm>

#include "ComponentCatalogues.h"
#include "HandleUtils.h"
#include "ImporterFactory.h"
#include "MacMemory.h"
#include "Offscreen.h"
#include "OffscreenUtils.h"
#include "PictProbes.h"
#include "PictureBridge.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"
#include "SystemUtils.h"

namespace {

// The most picture data, in bytes, that CorrectPictDescription hands to the PICT probes.
constexpr UInt32 kPictProbeLimit = 16384;
const RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

// A drawing stopped through its progress procedure comes back as codecAbortErr; callers see the
// ordinary user-cancelled code instead. Other results pass unchanged.
ComponentResult CancelledAsUser(ComponentResult result) {
  return result == codecAbortErr ? ComponentResult(userCanceledErr) : result;
}

void DisposeIfAny(Handle h) {
  if (h != nullptr) DisposeHandle(h);
}

// Puts a matrix back on the importer when the scope ends.
class SImporterMatrixKeeper {
 public:
  // The record is copied, so the caller's matrix may change afterwards without affecting what is
  // put back.
  SImporterMatrixKeeper(CImporter* importer, const MatrixRecord* saved) : fImporter(importer), fSaved(*saved) {}
  ~SImporterMatrixKeeper() { fImporter->SetMatrix(&fSaved); }
  // A copy would put the matrix back a second time, at the end of its own scope.
  SImporterMatrixKeeper(const SImporterMatrixKeeper&) = delete;
  SImporterMatrixKeeper& operator=(const SImporterMatrixKeeper&) = delete;

 private:
  // Not owned; the importer must outlive this guard.
  CImporter* fImporter;
  MatrixRecord fSaved;
};

}  // namespace

// Starts without a component instance; until one is set, the calls that need it answer
// badComponentInstance. The zeroed fComponentDesc means "not fetched yet" to
// LoadComponentDescription.
CImporter::CImporter()
    : fImporter(nullptr),
      fImageDesc(nullptr),
      fMetaData(nullptr),
      fProfile(nullptr),
      fComponentDesc(),
      fIndexedImageInfo(nullptr),
      fPageInfo(nullptr),
      fDescFixups(0) {}

// The component instance belongs to this object. It is ended through the factory, which also frees
// in-memory data the importer still holds.
CImporter::~CImporter() {
  DropCaches();
  CImporterFactory::DestroyImporter(fImporter);
  fImporter = nullptr;
}

// Forgets what was derived from the data, and so runs before a change of data source. Each field
// is cleared once disposed of, so a repeated call finds nothing to do. fComponentDesc stays, since
// it describes the component and not the image.
void CImporter::DropCaches() {
  DisposeIfAny(reinterpret_cast<Handle>(fImageDesc));
  fImageDesc = nullptr;
  if (fMetaData != nullptr) DisposeUserData(fMetaData);
  fMetaData = nullptr;
  DisposeIfAny(fProfile);
  fProfile = nullptr;
  DisposeIfAny(fIndexedImageInfo);
  fIndexedImageInfo = nullptr;
  DisposeIfAny(fPageInfo);
  fPageInfo = nullptr;
}

// ---- images of a file of several ----

namespace {
// The high word holds the version in binary-coded decimal: 3.2 is 0x0320 and below 0x0400, 4.0 is
// not.
bool BeforeQuickTime4() { return (gQuickTimeVersion >> 16) < 0x0400; }
}  // namespace

ComponentResult CImporter::CountImages(long* count) {
  *count = 0;
  // The version is tested before the instance, so on an old QuickTime this error comes back even
  // without an importer.
  if (BeforeQuickTime4()) return kImporterNeedsQuickTime4Err;
  if (fImporter == nullptr) return badComponentInstance;
  unsigned long n = 0;
  ComponentResult result = GraphicsImportGetImageCount(fImporter, &n);
  if (result == noErr) *count = long(n);
  return result;
}

ComponentResult CImporter::GetCurrentImage(long* index) {
  *index = 0;
  if (BeforeQuickTime4()) return kImporterNeedsQuickTime4Err;
  if (fImporter == nullptr) return badComponentInstance;
  // The component wants an unsigned long; the local also keeps *index at 0 when the call fails.
  unsigned long n = 0;
  ComponentResult result = GraphicsImportGetImageIndex(fImporter, &n);
  if (result == noErr) *index = long(n);
  return result;
}

// Switches to another image of the file, counted from 1. A real switch also resets the matrix and
// the source rectangle, so a caller with its own geometry must set it again afterwards.
ComponentResult CImporter::SetCurrentImage(long index) {
  if (BeforeQuickTime4()) return kImporterNeedsQuickTime4Err;
  if (fImporter == nullptr) return badComponentInstance;
  long current = 0;
  ComponentResult result = GetCurrentImage(&current);
  if (result != noErr) return result;
  // Choosing the current image again changes nothing: caches, matrix and source rectangle all
  // stay.
  if (current == index) return noErr;
  // The description, metadata and profile belong to the image being left. fIndexedImageInfo and
  // fPageInfo are kept, unlike in DropCaches.
  DisposeIfAny(reinterpret_cast<Handle>(fImageDesc));
  fImageDesc = nullptr;
  if (fMetaData != nullptr) DisposeUserData(fMetaData);
  fMetaData = nullptr;
  DisposeIfAny(fProfile);
  fProfile = nullptr;
  result = GraphicsImportSetImageIndex(fImporter, (unsigned long)index);
  if (result != noErr) return result;
  // The previous image may have had another size, so its geometry is not carried over: identity
  // matrix first, then the new image's natural bounds as the source rectangle.
  MatrixRecord identity;
  SetIdentityMatrix(&identity);
  result = GraphicsImportSetMatrix(fImporter, &identity);
  if (result != noErr) return result;
  Rect natural;
  result = GetNaturalBounds(&natural);
  if (result != noErr) return result;
  return GraphicsImportSetSourceRect(fImporter, &natural);
}

// ---- the component ----

ComponentResult CImporter::GetImportComponentInfo(ComponentDescription* cd, Handle name, Handle info, Handle icon) {
  if (fImporter == nullptr) return badComponentInstance;
  // The Component Manager accepts an open instance in place of a component here, hence the cast.
  return GetComponentInfo(reinterpret_cast<Component>(fImporter), cd, name, info, icon);
}

// Asks the component itself whether it implements the selector, so optional calls can be tested
// before use. Without an importer the answer is false.
Boolean CImporter::CanDo(short selector) {
  if (fImporter == nullptr) return false;
  return CallComponentCanDo(fImporter, selector) != 0;
}

ComponentResult CImporter::LoadComponentDescription() {
  // A non-zero type marks the description as fetched. A failed fetch leaves it zero, so the next
  // call tries again.
  if (fComponentDesc.componentType != 0) return noErr;
  if (fImporter == nullptr) return badComponentInstance;
  ComponentDescription cd;
  ComponentResult result = GetComponentInfo(reinterpret_cast<Component>(fImporter), &cd, nullptr, nullptr, nullptr);
  if (result == noErr) fComponentDesc = cd;
  return result;
}

// A description that can't be fetched also answers false, so false does not prove that the
// importer is of another kind.
Boolean CImporter::HasSubtype(OSType subtype) {
  return LoadComponentDescription() == noErr && fComponentDesc.componentSubType == subtype;
}

// Outputs are cleared before the importer is tested, so a caller that ignores the error finds null
// and not garbage. Most getters below do the same. The data reference returned is the caller's to
// dispose of.
ComponentResult CImporter::GetDataRef(Handle* dataRef, OSType* dataRefType) {
  *dataRef = nullptr;
  *dataRefType = 0;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetDataReference(fImporter, dataRef, dataRefType);
}

ComponentResult CImporter::GetDataFile(FSSpec* file) {
  memset(file, 0, sizeof *file);
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetDataFile(fImporter, file);
}

// Answers the part of the data reference the importer was told to use, as a start and an end.
// GetDataOffsetAndSize instead answers where the image data itself lies, as a start and a length.
ComponentResult CImporter::GetDataOffsetAndLimit(unsigned long* offset, unsigned long* limit) {
  *offset = 0;
  *limit = 0;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetDataReferenceOffsetAndLimit(fImporter, offset, limit);
}

ComponentResult CImporter::GetDataOffsetAndSize(unsigned long* offset, unsigned long* size) {
  *offset = 0;
  *size = 0;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetDataOffsetAndSize(fImporter, offset, size);
}

// data must have room for size bytes. The pointer goes straight to the component, so a block
// inside a handle should be locked first.
ComponentResult CImporter::ReadData(void* data, unsigned long offset, unsigned long size) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportReadData(fImporter, data, offset, size);
}

ComponentResult CImporter::Validate(Boolean* valid) {
  *valid = false;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportValidate(fImporter, valid);
}

ComponentResult CImporter::GetMatrix(MatrixRecord* matrix) {
  // On failure the caller is left with the identity, a matrix that can still be used.
  SetIdentityMatrix(matrix);
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetMatrix(fImporter, matrix);
}

ComponentResult CImporter::SetMatrix(const MatrixRecord* matrix) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportSetMatrix(fImporter, matrix);
}

ComponentResult CImporter::GetSourceRect(Rect* source) {
  *source = Rect{0, 0, 0, 0};
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetSourceRect(fImporter, source);
}

ComponentResult CImporter::SetSourceRect(const Rect* source) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportSetSourceRect(fImporter, source);
}

ComponentResult CImporter::GetBounds(Rect* bounds) {
  *bounds = Rect{0, 0, 0, 0};
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetBoundsRect(fImporter, bounds);
}

// QuickTime does this by computing a matrix that maps the source rectangle onto the bounds, so it
// replaces whatever SetMatrix set before.
ComponentResult CImporter::SetBounds(const Rect* bounds) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportSetBoundsRect(fImporter, bounds);
}

// The image's own size, whatever the matrix and source rectangle are. The intermediates and new
// buffers below are sized from it.
ComponentResult CImporter::GetNaturalBounds(Rect* bounds) {
  *bounds = Rect{0, 0, 0, 0};
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetNaturalBounds(fImporter, bounds);
}

ComponentResult CImporter::GetGWorld(CGrafPtr* port, GDHandle* device) {
  *port = nullptr;
  *device = nullptr;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetGWorld(fImporter, port, device);
}

ComponentResult CImporter::SetGWorld(CGrafPtr port, GDHandle device) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportSetGWorld(fImporter, port, device);
}

ComponentResult CImporter::GetGraphicsMode(long* mode, RGBColor* opColor) {
  *mode = 0;
  *opColor = kWhite;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetGraphicsMode(fImporter, mode, opColor);
}

ComponentResult CImporter::SetGraphicsMode(long mode, const RGBColor* opColor) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportSetGraphicsMode(fImporter, mode, opColor);
}

ComponentResult CImporter::GetQuality(CodecQ* quality) {
  *quality = 0;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetQuality(fImporter, quality);
}

ComponentResult CImporter::SetQuality(CodecQ quality) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportSetQuality(fImporter, quality);
}

// Without an importer the caller's record is left as it was; it is not cleared.
ComponentResult CImporter::GetProgress(ICMProgressProcRecordPtr progress) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetProgressProc(fImporter, progress);
}

ComponentResult CImporter::SetProgress(ICMProgressProcRecordPtr progress) {
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportSetProgressProc(fImporter, progress);
}

// On success the picture is a new handle that the caller disposes of.
ComponentResult CImporter::GetAsPicture(PicHandle* picture) {
  *picture = nullptr;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetAsPicture(fImporter, picture);
}

ComponentResult CImporter::GetMIMETypeList(QTAtomContainer* list) {
  *list = nullptr;
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportGetMIMETypeList(fImporter, list);
}

// Draws into the port the importer is set to, with its current matrix, mode and quality.
// DrawDirect is the variant that sets these up for one target.
ComponentResult CImporter::Draw() {
  if (fImporter == nullptr) return badComponentInstance;
  return CancelledAsUser(GraphicsImportDraw(fImporter));
}

// ---- data sources ----

ComponentResult CImporter::SetDataFile(const FSSpec* file) {
  // The caches go first, even if the change of source then fails; they are fetched again on
  // demand.
  DropCaches();
  if (fImporter == nullptr) return badComponentInstance;
  // The private copy of in-memory data the importer read until now is the object's to free: the
  // factory frees only the data the importer holds when it is destroyed.
  Handle previous = nullptr;
  // Asked before the switch, because afterwards the importer no longer refers to the old data.
  if (GraphicsImportGetDataHandle(fImporter, &previous) != noErr) previous = nullptr;
  ComponentResult result = QTUtils_SetGraphicsImporterDataFileThruDataRef(fImporter, file);
  // Freed on success alone: after a failure the importer may still be reading from it.
  if (result == noErr) DisposeIfAny(previous);
  return result;
}

// The cached description and metadata would otherwise still tell of the old image. The factory
// then does the handover. The three setters that follow work the same way and differ in the
// factory call.
ComponentResult CImporter::SetDataHandle(Handle data) {
  DropCaches();
  if (fImporter == nullptr) return badComponentInstance;
  return CImporterFactory::SetImporterData(this, data);
}

ComponentResult CImporter::SetPictDataHandle(PicHandle picture) {
  DropCaches();
  if (fImporter == nullptr) return badComponentInstance;
  return CImporterFactory::SetImporterPictData(this, picture);
}

ComponentResult CImporter::SetASIDataHandle(Handle data) {
  DropCaches();
  if (fImporter == nullptr) return badComponentInstance;
  return CImporterFactory::SetImporterASIData(this, data);
}

ComponentResult CImporter::SetASIPictDataHandle(PicHandle picture) {
  DropCaches();
  if (fImporter == nullptr) return badComponentInstance;
  return CImporterFactory::SetImporterASIPictData(this, picture);
}

ComponentResult CImporter::GetDataHandle(Handle* data) {
  *data = nullptr;
  if (fImporter == nullptr) return badComponentInstance;
  return CImporterFactory::GetImporterData(this, data);
}

ComponentResult CImporter::GetASIDataHandle(Handle* data) {
  *data = nullptr;
  if (fImporter == nullptr) return badComponentInstance;
  return CImporterFactory::GetImporterASIData(this, data);
}

ComponentResult CImporter::SetDataOffsetAndLimit(unsigned long offset, unsigned long limit) {
  // Another range of the same data can hold another image, so this counts as a change of source.
  DropCaches();
  if (fImporter == nullptr) return badComponentInstance;
  return GraphicsImportSetDataReferenceOffsetAndLimit(fImporter, offset, limit);
}

// ---- the image ----

ComponentResult CImporter::LoadImageDesc() {
  // Fetched once and kept until DropCaches or a switch of image. GetSize, GetDepth, GetColors,
  // GetRes and GetImageDesc all come through here, so they agree with each other and see the
  // corrected values.
  if (fImageDesc != nullptr) return noErr;
  if (fImporter == nullptr) return badComponentInstance;
  ImageDescriptionHandle desc = nullptr;
  ComponentResult result = GraphicsImportGetImageDescription(fImporter, &desc);
  if (result != noErr) {
    DisposeIfAny(reinterpret_cast<Handle>(desc));
    return result;
  }
  fImageDesc = desc;
  // The corrections run once per fetch, and for PICT importers alone.
  if (HasSubtype('PICT')) CorrectPictDescription();
  // CorrectPictDescription may dispose of the description and fail to get a new one, so the field
  // is tested again.
  return fImageDesc != nullptr ? ComponentResult(noErr) : ComponentResult(nilHandleErr);
}

// The importer describes PICT data from what it sees of the picture; the picture itself can say
// more (a system colour table named by the seed of its pixel map's table, 16-bit components, the
// depth of the image it holds compressed). Each correction is made only when it can be; the
// description stays as fetched otherwise.
void CImporter::CorrectPictDescription() {
  // The probe: the first bytes of the picture after its 512-byte file header.
  Handle data = nullptr;
  if (GraphicsImportGetDataHandle(fImporter, &data) != noErr) data = nullptr;
  // probe points into this handle, so it must not move while the helpers walk it.
  SQTMLHandleLocker locker(data);
  SOwnedHandle readCopy;
  UInt8* probe = nullptr;
  UInt32 probeSize = 0;
  if (data != nullptr) {
    // Data of less than a header (a PICT importer can be given bare data) leave nothing to probe.
    const Size size = GetHandleSize(data);
    // 20000 bytes leave 19488 after the header and are capped to 16384; 300 bytes give 0. Testing
    // the size before subtracting avoids a negative count.
    probeSize = size > Size(kPictFileHeaderSize) ? UInt32(std::min<Size>(size - kPictFileHeaderSize, kPictProbeLimit)) : 0;
    probe = reinterpret_cast<UInt8*>(*data) + kPictFileHeaderSize;
  } else {
    // The importer holds no data in memory, so the same stretch is read through it. The offset it
    // reports is used as it is, with no header added. A failure leaves the description
    // uncorrected.
    unsigned long offset = 0, size = 0;
    if (GraphicsImportGetDataOffsetAndSize(fImporter, &offset, &size) != noErr) return;
    probeSize = UInt32(std::min<unsigned long>(size, kPictProbeLimit));
    if (NewQTMLHandle(readCopy.Out(), Size(probeSize), true) != noErr) return;
    SQTMLHandleLocker readLocker(readCopy);
    if (GraphicsImportReadData(fImporter, *readCopy.Get(), offset, probeSize) != noErr) return;
    probe = reinterpret_cast<UInt8*>(*readCopy.Get());
  }
  // With nothing to probe, the helpers get null and not an address past the end of the data.
  if (probeSize == 0) probe = nullptr;

  const short depth = (**fImageDesc).depth;
  // Colour depths that use a table. One bit is not included, nor are the grey depths, which
  // QuickTime numbers from 32 up.
  const bool indexed = depth >= 2 && depth <= 8;
  if (indexed && !IsRunningUnderRosetta()) {
    // Stays negative when the probe finds no table, which skips the correction.
    SInt32 seed = -1;
    CTabHandle table = nullptr;
    HackPictGetColorTableInfo(probe, probeSize, &seed, &table);
    SOwnedHandleOf<CTabHandle> ownedTable(table);
    // A seed equal to the description's clutID means the right table is already named.
    if (seed >= 0 && seed != (**fImageDesc).clutID) {
      // The seed names a standard grey table, and seed - 32 is its bits per pixel: 34 gives 2, 36
      // gives 4 and 40 gives 8.
      if (seed == 34 || seed == 36 || seed == 40) {
        CTabHandle grey = GetCTable(short(seed));
        if (grey != nullptr && SetImageDescriptionCTable(fImageDesc, grey) == noErr) {
          (**fImageDesc).depth = short(seed - 32);
          (**fImageDesc).clutID = short(seed);
          fDescFixups |= kImporterColorTableFixed;
        }
        // The table from GetCTable is this method's to dispose of, whether or not it could be set.
        if (grey != nullptr) DisposeHandle(reinterpret_cast<Handle>(grey));
      } else if (seed >= 73 && table != nullptr) {
        // Here the picture's own table goes into the description. A clutID of 0 then says that the
        // table is stored there, which is what GetColors tests.
        if (SetImageDescriptionCTable(fImageDesc, table) == noErr) {
          (**fImageDesc).clutID = 0;
          fDescFixups |= kImporterColorTableFixed;
        }
      }
    }
    return;
  }
  // These direct depths are four times the usual ones: 96 / 4 = 24 and 128 / 4 = 32. An indexed
  // depth gets here under Rosetta alone, because the branch above returns.
  if (depth == 96 || depth == 128 || indexed) {
    if (data != nullptr) {
      // With the data in memory the helper works on the bytes themselves. The importer is then
      // asked for a fresh description, so the result is what it makes of the data after that.
      HackPictDirectBitsComponentSize(probe, probeSize);
      ImageDescriptionHandle again = nullptr;
      // The old description goes before the new one is fetched. If the fetch fails, fImageDesc
      // stays null and LoadImageDesc answers nilHandleErr.
      DisposeHandle(reinterpret_cast<Handle>(fImageDesc));
      fImageDesc = nullptr;
      fDescFixups |= kImporterDirectDepthFixed;
      if (GraphicsImportGetImageDescription(fImporter, &again) == noErr) {
        fImageDesc = again;
      } else {
        DisposeIfAny(reinterpret_cast<Handle>(again));
      }
    } else if (!indexed) {
      // Only oversized components are divided: an indexed depth (under Rosetta) is kept.
      (**fImageDesc).depth = short(depth / 4);
      fDescFixups |= kImporterDirectDepthFixed;
    }
    return;
  }
  // 32 bits may be just what the picture is drawn at, while the image compressed inside it has
  // another depth.
  if (depth == 32) {
    SInt16 found = 0, clutID = 0;
    CTabHandle table = nullptr;
    HackPictGetQTDepth(probe, probeSize, &found, &clutID, &table);
    if (found == 0) {
      // The walk did not see the depth: the picture is played to find it.
      if (table != nullptr) DisposeHandle(reinterpret_cast<Handle>(table));
      table = nullptr;
      // A failure here is turned into 0, which means no correction.
      if (GetPictColorInfo(fImporter, &found, &table) != noErr) found = 0;
    }
    // Takes ownership after the fallback, so it frees whichever table is the final one.
    SOwnedHandleOf<CTabHandle> ownedTable(table);
    // For example, an image found to be 24 bits deep gets depth 24 and clutID -1, the mark for no
    // colour table.
    if (found != 0 && found != depth) {
      (**fImageDesc).depth = found;
      // The depths that go with a colour table: 1 to 8 bits in colour, and 34, 36 and 40 for grey.
      const bool tableDepth = found == 1 || found == 2 || found == 4 || found == 8 || found == 34 || found == 36 ||
                              found == 40;
      if (table != nullptr && tableDepth) {
        if (SetImageDescriptionCTable(fImageDesc, table) == noErr) (**fImageDesc).clutID = 0;
      } else if ((**fImageDesc).clutID != -1) {
        (**fImageDesc).clutID = -1;
      }
      fDescFixups |= kImporterDepthFixed;
    }
  }
}

ComponentResult CImporter::GetImageDesc(ImageDescriptionHandle* desc) {
  *desc = nullptr;
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  Handle copy = nullptr;
  // The caller gets its own copy to change and dispose of; the cached description stays as it is.
  OSErr err = CopyQTMLHandle(reinterpret_cast<Handle>(fImageDesc), &copy);
  if (err != noErr) {
    DisposeIfAny(copy);
    return err;
  }
  *desc = reinterpret_cast<ImageDescriptionHandle>(copy);
  return noErr;
}

// The pixel size from the description, unaffected by the matrix or the bounds.
ComponentResult CImporter::GetSize(Point* size) {
  size->h = 0;
  size->v = 0;
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  size->h = (**fImageDesc).width;
  size->v = (**fImageDesc).height;
  return noErr;
}

ComponentResult CImporter::GetDepth(short* depth) {
  *depth = 0;
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  *depth = COffscreenUtils::GetImageDepth(fImageDesc);
  return noErr;
}

ComponentResult CImporter::GetColors(CTabHandle* table) {
  *table = nullptr;
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  // A non-zero clutID means the description carries no table of its own. The answer is then noErr
  // with a null table, so callers must test the table as well as the result.
  if ((**fImageDesc).clutID != 0) return noErr;
  return GetImageDescriptionCTable(fImageDesc, table);
}

ComponentResult CImporter::GetRes(Fixed* hRes, Fixed* vRes) {
  *hRes = 0;
  *vRes = 0;
  ComponentResult result = LoadImageDesc();
  // On success the values are passed on as stored, with no default put in for a missing
  // resolution.
  if (result != noErr) return result;
  *hRes = (**fImageDesc).hRes;
  *vRes = (**fImageDesc).vRes;
  return noErr;
}

ComponentResult CImporter::GetCompressedData(Handle* data) {
  // A handle passed in is disposed of even if the call then fails, so *data must be null or a real
  // handle, never uninitialised.
  DisposeIfAny(*data);
  *data = nullptr;
  if (fImporter == nullptr) return badComponentInstance;
  unsigned long offset = 0, size = 0;
  ComponentResult result = GraphicsImportGetDataOffsetAndSize(fImporter, &offset, &size);
  if (result != noErr) return result;
  // Owns the new handle until Release, so the error returns below free it.
  SOwnedHandle bytes;
  OSErr err = NewQTMLHandle(bytes.Out(), Size(size), true);
  if (err != noErr) return err;
  // A raw pointer into the handle goes to the component, and memory may move during the read.
  // Nothing here unlocks it again; DecompressOnOffscreen passes the dereferenced data on in the
  // same way.
  HLock(bytes);
  result = GraphicsImportReadData(fImporter, *bytes.Get(), offset, size);
  if (result != noErr) return result;
  *data = bytes.Release();
  return noErr;
}

// ---- drawing ----

// Draws the image into the target through the importer's matrix as it stands. The target's
// pixels are locked and it is current meanwhile, with a black fore colour and a white back colour
// (so that QuickDraw does not colourise the copy); with erase, the whole target is erased white
// first. What the target holds elsewhere is kept: a caller that wants a background draws it first.
ComponentResult CImporter::DrawDirect(GWorldPtr target, CodecQ quality, long mode, const RGBColor* opColor,
                                      Boolean erase) {
  SQTMLPixelsState pixels(target);
  // LockPixels answers false when the pixels have been purged; there is nothing to draw into then.
  if (!LockPixels(GetGWorldPixMap(target))) return paramErr;
  SQTMLGWorldSetter world(target, nullptr);
  SQTMLColorState colors;
  BackColor(whiteColor);
  ForeColor(blackColor);
  if (erase) {
    Rect all;
    GetPortBounds(target, &all);
    EraseRect(&all);
  }
  ComponentResult result;
  {
    // The inner block ends the three setters right after the drawing, which gives the importer
    // back its mode, quality and port. Without an opColor the importer's own one is kept.
    SImporterGraphicsModeSetter modeSetter = opColor != nullptr ? SImporterGraphicsModeSetter(this, mode, opColor)
                                                                : SImporterGraphicsModeSetter(this, mode);
    SImporterQualitySetter qualitySetter(this, quality);
    SImporterGWorldSetter gworldSetter(this, target, nullptr);
    result = GraphicsImportDraw(fImporter);
  }
  return CancelledAsUser(result);
}

namespace {

// Draws a natural-size intermediate's pixels into the target through the matrix.
ComponentResult DrawIntermediate(GWorldPtr intermediate, GWorldPtr target, MatrixRecord* matrix) {
  PixMapHandle source = GetGWorldPixMap(intermediate);
  PixMapHandle dest = GetGWorldPixMap(target);
  ImageDescriptionHandle desc = nullptr;
  OSErr err = MakeImageDescriptionForPixMap(source, &desc);
  // Takes the description before the error test, so one that was made is freed on that path too.
  SOwnedHandleOf<ImageDescriptionHandle> ownedDesc(desc);
  if (err != noErr) return err;
  SQTMLPixelsState sourceState(intermediate);
  SQTMLPixelsState destState(target);
  // Both pixel maps must be locked, because the call below works from the source's base address.
  if (!LockPixels(source) || !LockPixels(dest)) return paramErr;
  SQTMLGWorldSetter world(target, nullptr);
  // The description says that the data are plain pixels, so this "decompression" amounts to a copy
  // through the matrix, scaling or rotating as it goes.
  return FDecompressImage(GetPixBaseAddr(source), desc, dest, nullptr, matrix, srcCopy, nullptr, nullptr, nullptr,
                          codecHighQuality, nullptr, 0, nullptr, nullptr);
}

// With these two types a pixel stays a pixel and is at most shifted. Scaling, rotation and skew go
// through an intermediate.
bool DrawsDirectly(const MatrixRecord* matrix) {
  const short type = GetMatrixType(matrix);
  return type == identityMatrixType || type == translateMatrixType;
}

}  // namespace

ComponentResult CImporter::DrawOnOffscreen(COffscreen* target, CodecQ quality, long mode, const RGBColor* opColor) {
  // No target is not an error: nothing is drawn and noErr comes back.
  if (target == nullptr || target->GetGWorldPtr() == nullptr) return noErr;
  if (fImporter == nullptr) return badComponentInstance;
  MatrixRecord matrix;
  ComponentResult result = GetMatrix(&matrix);
  if (result != noErr) return result;
  // No erase here, so what the target already shows around the image is kept. The caller's
  // quality, mode and opColor take effect on this direct path; the other path uses fixed ones.
  if (DrawsDirectly(&matrix)) return DrawDirect(target->GetGWorldPtr(), quality, mode, opColor, false);

  // Any other matrix: the image at natural size into an intermediate like the target, which is
  // then drawn through the matrix.
  SImporterMatrixKeeper keeper(this, &matrix);
  MatrixRecord identity;
  SetIdentityMatrix(&identity);
  // The intermediate must hold the untransformed image. Otherwise the matrix would be applied
  // twice, here and in DrawIntermediate.
  result = SetMatrix(&identity);
  if (result != noErr) return result;
  Rect natural;
  result = GetNaturalBounds(&natural);
  if (result != noErr) return result;
  COffscreen* intermediate = nullptr;
  result = target->Clone(&intermediate, &natural, true);
  if (result != noErr) return result;
  // The erase gives the new buffer a white ground before the image is drawn over it.
  result = DrawDirect(intermediate->GetGWorldPtr(), codecLosslessQuality, srcCopy, nullptr, true);
  if (result == noErr) result = DrawIntermediate(intermediate->GetGWorldPtr(), target->GetGWorldPtr(), &matrix);
  delete intermediate;
  return result;
}

// The same two paths for a bare GWorld. There is no COffscreen to clone, so the intermediate is
// made from a description of the target's pixel map.
ComponentResult CImporter::DrawOnOffscreen(GWorldPtr target, CodecQ quality, long mode, const RGBColor* opColor) {
  if (target == nullptr) return noErr;
  if (fImporter == nullptr) return badComponentInstance;
  MatrixRecord matrix;
  ComponentResult result = GetMatrix(&matrix);
  if (result != noErr) return result;
  if (DrawsDirectly(&matrix)) return DrawDirect(target, quality, mode, opColor, false);

  SImporterMatrixKeeper keeper(this, &matrix);
  MatrixRecord identity;
  SetIdentityMatrix(&identity);
  result = SetMatrix(&identity);
  if (result != noErr) return result;
  Rect natural;
  result = GetNaturalBounds(&natural);
  if (result != noErr) return result;
  ImageDescriptionHandle targetDesc = nullptr;
  OSErr err = MakeImageDescriptionForPixMap(GetGWorldPixMap(target), &targetDesc);
  SOwnedHandleOf<ImageDescriptionHandle> ownedDesc(targetDesc);
  if (err != noErr) return err;
  GWorldPtr intermediate = nullptr;
  // Natural bounds from 10 to 110 across and 20 to 70 down make it 100 x 50.
  err = COffscreenUtils::NewQTOffscreen(&intermediate, targetDesc, short(natural.right - natural.left),
                                        short(natural.bottom - natural.top), true);
  if (err != noErr) return err;
  result = DrawDirect(intermediate, codecLosslessQuality, srcCopy, nullptr, true);
  if (result == noErr) result = DrawIntermediate(intermediate, target, &matrix);
  // Reached whether or not the drawing worked, so the intermediate is not leaked.
  DisposeGWorld(intermediate);
  return result;
}

namespace {

// A new buffer of the image's natural size (from the description, or from the depth with the
// description's resolutions) with the image drawn into it.
template <class Buffer>
ComponentResult NewBufferWithImage(CImporter* importer, ImageDescriptionHandle desc, long depth, Buffer** out) {
  Rect natural;
  ComponentResult result = importer->GetNaturalBounds(&natural);
  if (result != noErr) return result;
  const short width = short(natural.right - natural.left), height = short(natural.bottom - natural.top);
  Buffer* made = nullptr;
  // Depth 0 takes the pixel format from the description. Any other value is used as the depth, and
  // the description gives just the resolutions.
  OSErr err = depth == 0 ? COffscreenFactory::NewCOffscreen(&made, desc, width, height, false)
                         : COffscreenFactory::NewCOffscreen(&made, depth, width, height, (**desc).hRes,
                                                            (**desc).vRes, false);
  if (err != noErr) return err;
  // This draws through the importer's current matrix, although the buffer has the natural size. A
  // caller that wants the plain image needs the identity set.
  result = importer->DrawOnOffscreen(made, codecLosslessQuality, srcCopy, &kWhite);
  if (result != noErr) {
    // *out is set on success alone, so a half-made buffer is deleted here.
    delete made;
    return result;
  }
  *out = made;
  return noErr;
}

}  // namespace

ComponentResult CImporter::GetAsOffscreen(COffscreen** out, long depth) {
  *out = nullptr;
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  // The new buffer is the caller's to delete.
  return NewBufferWithImage(this, fImageDesc, depth, out);
}

ComponentResult CImporter::GetAsQTOffscreen(CQTOffscreen** out, long pixelFormat) {
  *out = nullptr;
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  // The pixel format takes the place of the depth, so 0 again means the description's own format.
  return NewBufferWithImage(this, fImageDesc, pixelFormat, out);
}

// Goes around the importer's drawing: the compressed bytes are read into memory and handed to the
// Image Compression Manager with a description. Unlike DrawOnOffscreen, it erases the whole target
// white first.
ComponentResult CImporter::DecompressOnOffscreen(COffscreen* target, ImageDescriptionHandle desc, CodecQ quality,
                                                 short mode, DecompressorComponent codec) {
  if (target == nullptr || target->GetGWorldPtr() == nullptr) return noErr;
  if (fImporter == nullptr) return badComponentInstance;
  if (desc == nullptr) {
    ComponentResult result = LoadImageDesc();
    if (result != noErr) return result;
    // Borrowed from the cache, so it must not be disposed of here.
    desc = fImageDesc;
  }
  SOwnedHandle data;
  ComponentResult result = GetCompressedData(data.Out());
  if (result != noErr) return result;
  const long dataSize = long(GetHandleSize(data));
  GWorldPtr world = target->GetGWorldPtr();
  PixMapHandle pm = GetGWorldPixMap(world);
  SQTMLPixelsState pixels(world);
  if (!LockPixels(pm)) return paramErr;
  SQTMLGWorldSetter current(world, nullptr);
  SQTMLColorState colors;
  BackColor(whiteColor);
  ForeColor(blackColor);
  Rect all;
  GetPortBounds(world, &all);
  EraseRect(&all);
  MatrixRecord matrix;
  result = GetMatrix(&matrix);
  if (result != noErr) return result;
  ComponentDescription cd;
  // A particular codec that can be looked up is run as a sequence of one frame, at
  // codecMaxQuality. Otherwise the single-image call below is used, with the caller's quality.
  if (codec != nullptr && GetComponentInfo(codec, &cd, nullptr, nullptr, nullptr) == noErr) {
    ImageSequence sequence = 0;
    OSErr err = DecompressSequenceBeginS(&sequence, desc, nullptr, 0, world, nullptr, nullptr, &matrix, mode, nullptr,
                                         0, codecMaxQuality, codec);
    if (err != noErr) return err;
    err = DecompressSequenceFrameWhen(sequence, *data.Get(), dataSize, 0, nullptr, nullptr, nullptr);
    // Ended before the error is looked at, so a failed frame does not leave the sequence open.
    CDSequenceEnd(sequence);
    return err;
  }
  return FDecompressImage(*data.Get(), desc, pm, nullptr, &matrix, mode, nullptr, nullptr, nullptr, quality, codec,
                          0, nullptr, nullptr);
}

ComponentResult CImporter::GetEmbeddedThumbnail(PicHandle* picture) {
  *picture = nullptr;
  long index = 0;
  ComponentResult result = GetThumbnailIndex(&index);
  // An index below 1 means no thumbnail: noErr with a null picture.
  if (result != noErr || index < 1) return result;
  long current = 0;
  result = GetCurrentImage(&current);
  if (result != noErr) return result;
  result = SetCurrentImage(index);
  if (result == noErr) result = GraphicsImportGetAsPicture(fImporter, picture);
  // The switch back is tried even after a failure. The first error wins; a failed return is
  // reported when all else went well.
  ComponentResult back = SetCurrentImage(current);
  return result != noErr ? result : back;
}

// ---- JPEG markers ----

ComponentResult CImporter::ReadJPEGBytes(unsigned long* position, void* data, unsigned long size) {
  // Doesn't test fImporter; GetAPP13Marker does so before its walk. The position moves on success
  // alone, so it stays at the bytes that could not be read.
  ComponentResult result = GraphicsImportReadData(fImporter, data, *position, size);
  if (result == noErr) *position += size;
  return result;
}

ComponentResult CImporter::FirstMarker(unsigned long* position) {
  UInt8 soi[2];
  ComponentResult result = ReadJPEGBytes(position, soi, 2);
  if (result != noErr) return result;
  // A JPEG stream opens with FF D8. Other data answer userDataItemNotFound. On success the
  // position is just behind these two bytes.
  return soi[0] == 0xFF && soi[1] == 0xD8 ? ComponentResult(noErr) : ComponentResult(userDataItemNotFound);
}

ComponentResult CImporter::NextMarker(unsigned long* position, UInt8* marker) {
  UInt8 byte = 0;
  // Stray bytes before a marker are passed over. Data that run out end the loop through the read
  // error.
  do {
    ComponentResult result = ReadJPEGBytes(position, &byte, 1);
    if (result != noErr) return result;
  } while (byte != 0xFF);
  // Several FF bytes may pad a marker: FF FF ED gives ED.
  while (byte == 0xFF) {
    ComponentResult result = ReadJPEGBytes(position, &byte, 1);
    if (result != noErr) return result;
  }
  *marker = byte;
  return noErr;
}

namespace {
ComponentResult SegmentLength(const UInt8 bytes[2], unsigned long* length) {
  *length = (unsigned long)(bytes[0] << 8 | bytes[1]);
  // The big-endian length counts its own two bytes, so less than 2 is malformed and would make the
  // unsigned length - 2 below wrap to a huge number.
  return *length < 2 ? ComponentResult(codecBadDataErr) : ComponentResult(noErr);
}
}  // namespace

ComponentResult CImporter::SkipSegment(unsigned long* position) {
  UInt8 bytes[2];
  ComponentResult result = ReadJPEGBytes(position, bytes, 2);
  if (result != noErr) return result;
  unsigned long length = 0;
  result = SegmentLength(bytes, &length);
  if (result != noErr) return result;
  *position += length - 2;
  return noErr;
}

// The segment's payload in a new handle. With extend, bytes after the declared end up to the next
// 0xFF byte (a length written too short) belong to it too.
ComponentResult CImporter::ReadSegment(unsigned long* position, Handle* payload, Boolean extend) {
  *payload = nullptr;
  UInt8 bytes[2];
  ComponentResult result = ReadJPEGBytes(position, bytes, 2);
  if (result != noErr) return result;
  unsigned long length = 0;
  result = SegmentLength(bytes, &length);
  if (result != noErr) return result;
  unsigned long size = length - 2;
  if (extend) {
    // Looks ahead without moving the position. With 10 bytes declared and the next FF two bytes
    // after them, size becomes 12; with FF directly behind, it stays 10. If no FF follows, the
    // read error ends the call.
    unsigned long scan = *position + size;
    UInt8 byte = 0;
    for (;;) {
      result = GraphicsImportReadData(fImporter, &byte, scan, 1);
      if (result != noErr) return result;
      if (byte == 0xFF) break;
      scan++;
    }
    size = scan - *position;
  }
  SOwnedHandle bytesRead;
  OSErr err = NewQTMLHandle(bytesRead.Out(), Size(size), false);
  if (err != noErr) return err;
  // A segment without payload still gives a handle, of 0 bytes.
  if (size > 0) {
    SQTMLHandleLocker locker(bytesRead);
    result = ReadJPEGBytes(position, *bytesRead.Get(), size);
    if (result != noErr) return result;
  }
  *payload = bytesRead.Release();
  return noErr;
}

// Walks the segments before the image data and joins the payloads of all APP13 segments in file
// order, with nothing stripped from them. A JPEG without one gives noErr and a null handle.
ComponentResult CImporter::GetAPP13Marker(Handle* out) {
  *out = nullptr;
  if (fImporter == nullptr) return badComponentInstance;
  // The walk starts at the importer's offset, as the JPEG may lie inside a larger file.
  unsigned long position = 0, limit = 0;
  ComponentResult result = GraphicsImportGetDataReferenceOffsetAndLimit(fImporter, &position, &limit);
  if (result != noErr) return result;
  result = FirstMarker(&position);
  SOwnedHandle joined;
  while (result == noErr) {
    UInt8 marker = 0;
    result = NextMarker(&position, &marker);
    if (result != noErr) break;
    // Start of scan or end of image: the header segments are over.
    if (marker == 0xDA || marker == 0xD9) break;
    if (marker == 0xED) {
      SOwnedHandle payload;
      result = ReadSegment(&position, payload.Out(), true);
      if (result != noErr) break;
      if (joined.Get() == nullptr) {
        joined.Reset(payload.Release());
      } else {
        // PtrAndHand enlarges joined, which may move memory, so the block it copies from is
        // locked.
        HLock(payload);
        result = PtrAndHand(*payload.Get(), joined, GetHandleSize(payload));
      }
    } else {
      result = SkipSegment(&position);
    }
  }
  // After an error the parts joined so far are dropped, so the caller never gets an incomplete
  // result.
  if (result != noErr) return result;
  *out = joined.Release();
  return noErr;
}

// ---- scope guards ----

SImporterGeometrySetter::SImporterGeometrySetter(CImporter* importer, const Rect* bounds, const Rect* source)
    : fImporter(importer), fSavedBounds{0, 0, 0, 0}, fSavedSource{0, 0, 0, 0} {
  // Without an importer the guard does nothing, here and in its destructor. The other guards below
  // follow the same rule.
  if (fImporter == nullptr) return;
  fImporter->GetBounds(&fSavedBounds);
  fImporter->GetSourceRect(&fSavedSource);
  // The bounds are where the source rectangle goes (the matrix maps the source onto them), so
  // the source is set first, both ways.
  if (source != nullptr) fImporter->SetSourceRect(source);
  if (bounds != nullptr) fImporter->SetBounds(bounds);
}

SImporterGeometrySetter::~SImporterGeometrySetter() {
  if (fImporter == nullptr) return;
  // Setting the source after the bounds would change where the saved bounds end up.
  fImporter->SetSourceRect(&fSavedSource);
  fImporter->SetBounds(&fSavedBounds);
}

SImporterQualitySetter::SImporterQualitySetter(CImporter* importer, CodecQ quality)
    : fImporter(importer), fSavedQuality(codecNormalQuality) {
  if (fImporter == nullptr) return;
  fSavedQuality = 0;
  // Read before the new value is set, since this is what the destructor puts back.
  fImporter->GetQuality(&fSavedQuality);
  fImporter->SetQuality(quality);
}

SImporterQualitySetter::~SImporterQualitySetter() {
  if (fImporter != nullptr) fImporter->SetQuality(fSavedQuality);
}

// A null device is passed on as it is; DrawDirect uses it so for offscreen targets.
SImporterGWorldSetter::SImporterGWorldSetter(CImporter* importer, CGrafPtr port, GDHandle device)
    : fImporter(importer), fSavedPort(nullptr), fSavedDevice(nullptr) {
  if (fImporter == nullptr) return;
  fImporter->GetGWorld(&fSavedPort, &fSavedDevice);
  fImporter->SetGWorld(port, device);
}

SImporterGWorldSetter::~SImporterGWorldSetter() {
  if (fImporter != nullptr) fImporter->SetGWorld(fSavedPort, fSavedDevice);
}

SImporterGraphicsModeSetter::SImporterGraphicsModeSetter(CImporter* importer, long mode, const RGBColor* opColor)
    : fImporter(importer), fSavedMode(0), fSavedOpColor(kWhite) {
  if (fImporter == nullptr) return;
  fImporter->GetGraphicsMode(&fSavedMode, &fSavedOpColor);
  fImporter->SetGraphicsMode(mode, opColor);
}

SImporterGraphicsModeSetter::SImporterGraphicsModeSetter(CImporter* importer, long mode)
    : fImporter(importer), fSavedMode(0), fSavedOpColor(kWhite) {
  if (fImporter == nullptr) return;
  fImporter->GetGraphicsMode(&fSavedMode, &fSavedOpColor);
  // Changes the mode alone: the op colour just read is set again with it.
  fImporter->SetGraphicsMode(mode, &fSavedOpColor);
}

SImporterGraphicsModeSetter::~SImporterGraphicsModeSetter() {
  if (fImporter != nullptr) fImporter->SetGraphicsMode(fSavedMode, &fSavedOpColor);
}
