// The image importer's metadata, colour profile, colour space, file names, the kinds of the
// images of a file of several (thumbnails, layers, pages, reduced-resolution copies) with page
// navigation, and export through graphics exporters.
#include <string.h>

#include <optional>

#include "CMApplication.h"
#include "ComponentCatalogues.h"
#include "ExportDialogs.h"
#include "GraphicsExport.h"
#include "HandleUtils.h"
#include "Importer.h"
#include "ImporterFactory.h"
#include "MacMemory.h"
#include "PStrings.h"
#include "PictureBridge.h"
#include "QTAtomUtils.h"
#include "QuickTimeErrors.h"
#include "ScopeGuards.h"
#include "SystemUtils.h"

namespace {

// MemError can read noErr after a null allocation; memFullErr then stands in, so callers can
// return this directly and be sure it is an error.
OSErr MemoryError() { return MemError() != noErr ? MemError() : OSErr(memFullErr); }

// 0xA96E616D shifts down to 0xA9 and is text; 'TIFF' starts with 0x54 and is not.
bool IsTextType(OSType type) { return (type >> 24) == 0xA9; }

// Item index of a type: its text for types whose first byte is 0xA9, else its raw data.
OSErr ReadItem(UserData data, OSType type, long index, Handle into) {
  return IsTextType(type) ? GetUserDataText(data, into, type, index, 0) : GetUserData(data, into, type, index);
}

// A null handle counts as empty. Bytes beyond the last whole word are not counted: 10 bytes give
// 2.
long WordCount(Handle h) { return h == nullptr ? 0 : long(GetHandleSize(h) / 4); }
// The pointer is good until the block moves or is resized, so callers fetch it anew for each
// access instead of keeping it.
UInt32* Words(Handle h) { return reinterpret_cast<UInt32*>(*h); }

// The upper half carries the version: 0x06508000 gives 0x0650 and passes, 0x06418000 gives 0x0641
// and does not.
bool QuickTime65OrLater() { return (gQuickTimeVersion >> 16) >= 0x0650; }

// Sets the "no colour matching" flag of an importer for a scope when it was clear (QuickTime 6.5
// and later) and puts the flags back.
class SNoColorMatching {
 public:
  // fChanged becomes true only when the flag was clear and setting it worked, so the destructor
  // writes flags back just where this object changed them.
  explicit SNoColorMatching(ComponentInstance importer) : fImporter(importer) {
    if (!QuickTime65OrLater() || GraphicsImportGetFlags(fImporter, &fSaved) != noErr) return;
    if ((fSaved & kGraphicsImporterDontUseColorMatching) != 0) return;
    fChanged = GraphicsImportSetFlags(fImporter, fSaved | kGraphicsImporterDontUseColorMatching) == noErr;
  }
  ~SNoColorMatching() {
    if (fChanged) GraphicsImportSetFlags(fImporter, fSaved);
  }
  SNoColorMatching(const SNoColorMatching&) = delete;
  SNoColorMatching& operator=(const SNoColorMatching&) = delete;

 private:
  ComponentInstance fImporter;
  long fSaved = 0;
  bool fChanged = false;
};

}  // namespace

// ---- metadata ----

ComponentResult CImporter::LoadMetaData() {
  // Cached on success only: a failed read frees the user data and leaves fMetaData null, so the
  // next call tries again.
  if (fMetaData != nullptr) return noErr;
  if (fImporter == nullptr) return badComponentInstance;
  UserData data = nullptr;
  OSErr err = NewUserData(&data);
  if (err != noErr) return err;
  ComponentResult result = GraphicsImportGetMetaData(fImporter, data);
  if (result != noErr) {
    DisposeUserData(data);
    return result;
  }
  fMetaData = data;
  return noErr;
}

// Fetches the first item of the type. A handle passed in is emptied and reused, a null one is
// replaced by a new handle; either way the caller owns it, on an error too.
ComponentResult CImporter::GetMetaDataItem(OSType type, Handle* data) {
  if (*data == nullptr) {
    *data = NewHandle(0);
    if (*data == nullptr) return MemoryError();
  } else {
    SetHandleSize(*data, 0);
  }
  ComponentResult result = LoadMetaData();
  if (result != noErr) return result;
  return ReadItem(fMetaData, type, 1, *data);
}

// Builds one block of type and data pairs by walking each user data type and its items, which
// count from 1. The caller owns the outer handle and each data handle inside it; a failure
// part-way frees them all.
ComponentResult CImporter::GetImageMeta(ImageMeta*** out) {
  *out = nullptr;
  ComponentResult result = LoadMetaData();
  if (result != noErr) return result;
  Handle entries = NewHandle(0);
  if (entries == nullptr) return MemoryError();
  OSErr err = noErr;
  for (OSType type = GetNextUserDataType(fMetaData, 0); type != 0 && err == noErr;
       type = GetNextUserDataType(fMetaData, type)) {
    const short count = CountUserDataType(fMetaData, type);
    for (short index = 1; index <= count && err == noErr; index++) {
      ImageMeta entry = {type, NewHandle(0)};
      if (entry.data == nullptr) {
        err = MemoryError();
        break;
      }
      err = ReadItem(fMetaData, type, index, entry.data);
      // Once appended, the data handle is reachable through entries and the cleanup below covers
      // it. If reading or appending fails it is not there yet, so the next line disposes of it.
      if (err == noErr) err = PtrAndHand(&entry, entries, sizeof entry);
      if (err != noErr) DisposeHandle(entry.data);
    }
  }
  if (err != noErr) {
    const long n = long(GetHandleSize(entries) / sizeof(ImageMeta));
    for (long i = 0; i < n; i++) DisposeHandle(reinterpret_cast<ImageMeta*>(*entries)[i].data);
    DisposeHandle(entries);
    return err;
  }
  *out = reinterpret_cast<ImageMeta**>(entries);
  return noErr;
}

ComponentResult CImporter::GetMetaData(Handle flattened) {
  ComponentResult result = LoadMetaData();
  if (result != noErr) return result;
  return PutUserDataIntoHandle(fMetaData, flattened);
}

ComponentResult CImporter::GetTagContainer(Handle* out) {
  *out = nullptr;
  // The guard frees the handle on the early returns; Release passes it to the caller once it is
  // filled.
  SOwnedHandle container(NewHandle(0));
  if (container.Get() == nullptr) return MemoryError();
  ComponentResult result = GetMetaData(container);
  if (result != noErr) return result;
  *out = container.Release();
  return noErr;
}

// ---- what importer it is ----

Boolean CImporter::IsJP2Importer() { return HasSubtype('jp2 '); }
Boolean CImporter::IsPDFImporter() { return HasSubtype('PDF '); }
Boolean CImporter::IsTIFFImporter() { return HasSubtype('TIFF'); }
Boolean CImporter::IsFlashPixImporter() { return HasSubtype('FPix'); }
Boolean CImporter::IsJPEGImporter() { return HasSubtype('JPEG'); }
Boolean CImporter::IsPICTImporter() { return HasSubtype('PICT'); }

// ---- colour ----

ComponentResult CImporter::LoadProfile() {
  // The importer may answer noErr with a null profile. That is not remembered, so the next call
  // asks again, and callers test fProfile beside the result.
  if (fProfile != nullptr) return noErr;
  if (fImporter == nullptr) return badComponentInstance;
  // Colour matching is off while the profile is read, and the flags are put back on every return
  // path.
  SNoColorMatching flags(fImporter);
  Handle profile = nullptr;
  ComponentResult result = GraphicsImportGetColorSyncProfile(fImporter, &profile);
  if (result != noErr) {
    if (profile != nullptr) DisposeHandle(profile);
    return result;
  }
  fProfile = profile;
  return noErr;
}

ComponentResult CImporter::GetProfile(Handle* out) {
  *out = nullptr;
  ComponentResult result = LoadProfile();
  // Having no profile is not an error: *out stays null with noErr. Otherwise the caller gets a
  // copy, as fProfile remains the cache.
  if (result != noErr || fProfile == nullptr) return result;
  OSErr err = CopyQTMLHandle(fProfile, out);
  if (err != noErr && *out != nullptr) {
    DisposeHandle(*out);
    *out = nullptr;
  }
  return err;
}

OSErr QTUtils_GetProfileName(Handle profile, Str255 name) {
  name[0] = 0;
  if (profile == nullptr || *profile == nullptr) return paramErr;
  // The location holds a raw pointer into the handle, so the block must stay put until the profile
  // is closed.
  SQTMLHandleLocker locker(profile);
  CMProfileLocation location;
  memset(&location, 0, sizeof location);
  location.locType = cmPtrBasedProfile;
  location.u.ptrLoc.p = *profile;
  CMProfileRef ref = nullptr;
  CMError err = CMOpenProfile(&ref, &location);
  if (err != noErr) return OSErr(err);
  err = CMGetScriptProfileDescription(ref, name, nullptr);
  // Closed before the error is looked at, so a failed description does not leave the profile open.
  CMCloseProfile(ref);
  if (err != noErr) name[0] = 0;
  return OSErr(err);
}

OSErr QTUtils_GetProfileNameC(Handle profile, char* name) {
  Str255 p;
  OSErr err = QTUtils_GetProfileName(profile, p);
  // Converted on an error too: QTUtils_GetProfileName clears the length before anything can fail,
  // so p is a valid string.
  CopyP2CStr(p, name);
  return err;
}

ComponentResult CImporter::GetProfileName(Str255 name) {
  name[0] = 0;
  ComponentResult result = LoadProfile();
  if (result == noErr && fProfile != nullptr) return QTUtils_GetProfileName(fProfile, name);
  // Without a profile of its own the image has no name here: the system's image reader, which
  // could name a profile the importer does not hand out, is not part of this platform.
  return result;
}

// QuickDraw tells a pixel map by the high bit of its row bytes: 5 pixels at depth 8 take 6 bytes,
// stored as 0x8006.
short CalcPixmapRowBytes(long width, long depth) { return short(CalcRowBytes(width, depth) | 0x8000); }

ComponentResult CImporter::GetColorSpace(long* space) {
  *space = 0;
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  Handle extension = nullptr;
  // A description without the extension is no error: *space stays 0 and the answer is noErr.
  if (GetImageDescriptionExtension(fImageDesc, &extension, 'cspc', 1) != noErr || extension == nullptr) {
    if (extension != nullptr) DisposeHandle(extension);
    return noErr;
  }
  if (GetHandleSize(extension) >= 4) {
    // Joined byte by byte in big-endian order, so the result does not depend on the processor: 00
    // 00 00 02 gives 2.
    const UInt8* b = reinterpret_cast<const UInt8*>(*extension);
    *space = long(UInt32(b[0]) << 24 | UInt32(b[1]) << 16 | UInt32(b[2]) << 8 | b[3]);
  }
  DisposeHandle(extension);
  return noErr;
}

// ---- file names ----

ComponentResult CImporter::GetFileName(Str255 name) {
  name[0] = 0;
  Handle dataRef = nullptr;
  OSType type = 0;
  ComponentResult result = GetDataRef(&dataRef, &type);
  // Takes the handle over before the result is tested, so a reference set along with an error is
  // freed as well.
  SOwnedHandle owned(dataRef);
  if (result != noErr) return result;
  return QTUtils_GetDataRefFileName(dataRef, type, name);
}

ComponentResult CImporter::GetBaseFileName(Str255 name) {
  Str255 full;
  ComponentResult result = GetFileName(full);
  // Runs on failure too: GetFileName clears the length first, so full can be read and name is set.
  GetBaseFileNamePStr(full, name);
  return result;
}

ComponentResult CImporter::GetFileNameC(char* name) {
  Str255 p;
  ComponentResult result = GetFileName(p);
  CopyP2CStr(p, name);
  return result;
}

// ---- images and pages ----

ComponentResult CImporter::LoadIndexedImageInfo() {
  // Fills one 32-bit word of kind bits per image, image 1 in word 0, and caches the table. Reading
  // the metadata makes each image current in turn, so the former one has to be restored.
  if (fIndexedImageInfo != nullptr) return noErr;
  if (fImporter == nullptr) return badComponentInstance;
  long count = 0;
  // A failed count is treated like a single image: one word without kinds, which LoadPageImageInfo
  // takes for a page and the strict methods do not.
  if (CountImages(&count) != noErr || count < 2) {
    fIndexedImageInfo = NewHandleClear(4);
    return fIndexedImageInfo != nullptr ? OSErr(noErr) : MemoryError();
  }
  long current = 0;
  ComponentResult result = GetCurrentImage(&current);
  if (result != noErr) return result;
  SOwnedHandle info(NewHandleClear(Size(count) * 4));
  if (info.Get() == nullptr) return MemoryError();
  UInt32 all = 0;
  // A TIFF or PDF of five or more images has each marked as a page without being made current;
  // with four or fewer the metadata decide.
  if ((IsTIFFImporter() || IsPDFImporter()) && count > 4) {
    for (long i = 0; i < count; i++) Words(info)[i] = kImporterImageIsPage;
  } else {
    for (long i = 1; i <= count && result == noErr; i++) {
      result = GraphicsImportSetImageIndex(fImporter, (unsigned long)i);
      if (result != noErr) break;
      UserData data = nullptr;
      // An image whose user data cannot be made keeps its cleared word and the scan goes on,
      // whereas a failure to select an image ends it.
      if (NewUserData(&data) != noErr) continue;
      UInt32 kinds = 0;
      if (GraphicsImportGetMetaData(fImporter, data) == noErr) {
        const short items = CountUserDataType(data, kQTMetaDataImageKindType);
        for (short item = 1; item <= items; item++) {
          Handle codes = NewHandle(0);
          if (codes == nullptr) break;
          if (GetUserData(data, codes, kQTMetaDataImageKindType, item) == noErr) {
            const UInt8* b = reinterpret_cast<const UInt8*>(*codes);
            // One item may hold several codes of four big-endian bytes, so an image can get more
            // than one kind bit. A tail shorter than four bytes is skipped.
            for (long k = 0; k + 4 <= GetHandleSize(codes); k += 4) {
              const UInt32 code = UInt32(b[k]) << 24 | UInt32(b[k + 1]) << 16 | UInt32(b[k + 2]) << 8 | b[k + 3];
              if (code == kQTImageIsThumbnail) kinds |= kImporterImageIsThumbnail;
              if (code == kQTImageIsLayer) kinds |= kImporterImageIsLayer;
              if (code == kQTImageIsPage) kinds |= kImporterImageIsPage;
              if (code == kQTImageIsReducedResolution) kinds |= kImporterImageIsReducedResolution;
            }
          }
          DisposeHandle(codes);
        }
      }
      DisposeUserData(data);
      Words(info)[i - 1] = kinds;
      all |= kinds;
    }
  }
  // The image current before is current again, with its matrix and source as they were.
  GraphicsImportSetImageIndex(fImporter, (unsigned long)current);
  // Tested after the former image is selected again, so an error does not skip that step. The
  // guard frees the table and nothing is cached.
  if (result != noErr) return result;
  // When no FlashPix metadata name a reduced copy, each image gets that bit. If none is named a
  // thumbnail either, areas of 4000, 1000 and 250 make the third image the thumbnail.
  if ((all & kImporterImageIsReducedResolution) == 0 && IsFlashPixImporter()) {
    long smallest = 0;
    long smallestArea = 0;
    for (long i = 0; i < count; i++) {
      Words(info)[i] |= kImporterImageIsReducedResolution;
      if (GraphicsImportSetImageIndex(fImporter, (unsigned long)(i + 1)) != noErr) continue;
      Rect r;
      if (GraphicsImportGetNaturalBounds(fImporter, &r) != noErr) continue;
      const long area = long(r.right - r.left) * long(r.bottom - r.top);
      // Strictly smaller, so the first of equal areas is kept.
      if (i == 0 || area < smallestArea) {
        smallest = i;
        smallestArea = area;
      }
    }
    // The measuring loop changes the current image as well, hence a second restore.
    GraphicsImportSetImageIndex(fImporter, (unsigned long)current);
    if ((all & kImporterImageIsThumbnail) == 0) Words(info)[smallest] |= kImporterImageIsThumbnail;
  }
  fIndexedImageInfo = info.Release();
  return noErr;
}

// Lists the indices of the images that count as pages: those with the page bit, and those with
// none of the three other kinds. Words of page, thumbnail, 0 and page with layer give 1, 3, 4.
ComponentResult CImporter::LoadPageImageInfo() {
  if (fPageInfo != nullptr) return noErr;
  ComponentResult result = LoadIndexedImageInfo();
  if (result != noErr) return result;
  if (fIndexedImageInfo == nullptr) return nilHandleErr;
  Handle pages = NewHandle(0);
  if (pages == nullptr) return MemoryError();
  const long count = WordCount(fIndexedImageInfo);
  const UInt32 notPage = kImporterImageIsThumbnail | kImporterImageIsLayer | kImporterImageIsReducedResolution;
  for (long i = 0; i < count; i++) {
    const UInt32 kinds = Words(fIndexedImageInfo)[i];
    if ((kinds & kImporterImageIsPage) == 0 && (kinds & notPage) != 0) continue;
    const UInt32 index = UInt32(i + 1);
    OSErr err = PtrAndHand(&index, pages, 4);
    if (err != noErr) {
      DisposeHandle(pages);
      return err;
    }
  }
  fPageInfo = pages;
  return noErr;
}

ComponentResult CImporter::GetIndexedImageType(long index, long* type) {
  *type = 0;
  ComponentResult result = LoadIndexedImageInfo();
  if (result != noErr) return result;
  if (fIndexedImageInfo == nullptr) return nilHandleErr;
  if (index < 1 || index > WordCount(fIndexedImageInfo)) return paramErr;
  *type = long(Words(fIndexedImageInfo)[index - 1]);
  return noErr;
}

ComponentResult CImporter::CountPages(long* count) {
  *count = 0;
  ComponentResult result = LoadPageImageInfo();
  if (result != noErr) return result;
  *count = WordCount(fPageInfo);
  return noErr;
}

ComponentResult CImporter::GetCurrentPage(long* page) {
  *page = 0;
  ComponentResult result = LoadPageImageInfo();
  if (result != noErr) return result;
  long current = 0;
  result = GetCurrentImage(&current);
  if (result != noErr) return result;
  const long count = WordCount(fPageInfo);
  // Turns an image index into its position in the list: with pages 1, 3, 4 and image 3 current the
  // page is 2. A current image outside the list leaves 0 with noErr.
  for (long i = 0; i < count; i++)
    if (long(Words(fPageInfo)[i]) == current) {
      *page = i + 1;
      break;
    }
  return noErr;
}

ComponentResult CImporter::SetCurrentPage(long page) {
  // A loading error and a page out of range both answer paramErr.
  if (LoadPageImageInfo() != noErr || fPageInfo == nullptr) return paramErr;
  if (page < 1 || page > WordCount(fPageInfo)) return paramErr;
  const long index = long(Words(fPageInfo)[page - 1]);
  if (index < 1) return paramErr;
  return SetCurrentImage(index);
}

// The strict methods count only images carrying the page bit. An image without kinds is left out,
// so a file of one image has no strict page although CountPages gives 1.
ComponentResult CImporter::CountPagesStrict(long* count) {
  *count = 0;
  ComponentResult result = LoadIndexedImageInfo();
  if (result != noErr) return result;
  const long n = WordCount(fIndexedImageInfo);
  for (long i = 0; i < n; i++)
    if (Words(fIndexedImageInfo)[i] & kImporterImageIsPage) ++*count;
  return noErr;
}

ComponentResult CImporter::GetCurrentPageStrict(long* page) {
  *page = 0;
  ComponentResult result = LoadIndexedImageInfo();
  if (result != noErr) return result;
  long current = 0;
  result = GetCurrentImage(&current);
  if (result != noErr) return result;
  if (current < 1 || current > WordCount(fIndexedImageInfo)) return noErr;
  if ((Words(fIndexedImageInfo)[current - 1] & kImporterImageIsPage) == 0) return noErr;
  long pages = 0;
  // Counts the marked images up to and including the current one: page, thumbnail, page with image
  // 3 current gives 2.
  for (long i = 0; i < current; i++)
    if (Words(fIndexedImageInfo)[i] & kImporterImageIsPage) pages++;
  *page = pages;
  return noErr;
}

ComponentResult CImporter::SetCurrentPageStrict(long page) {
  if (LoadIndexedImageInfo() != noErr || fIndexedImageInfo == nullptr) return paramErr;
  const long n = WordCount(fIndexedImageInfo);
  long seen = 0;
  for (long i = 0; i < n; i++) {
    if ((Words(fIndexedImageInfo)[i] & kImporterImageIsPage) == 0) continue;
    // The first marked image is number 1, so a page of 0 or less matches nothing and ends in
    // paramErr.
    if (++seen == page) return SetCurrentImage(i + 1);
  }
  return paramErr;
}

ComponentResult CImporter::GetThumbnailIndex(long* index) {
  *index = 0;
  ComponentResult result = LoadIndexedImageInfo();
  if (result != noErr) return result;
  const long n = WordCount(fIndexedImageInfo);
  // The first marked image wins; without one the index stays 0 and the answer is noErr.
  for (long i = 0; i < n; i++)
    if (Words(fIndexedImageInfo)[i] & kImporterImageIsThumbnail) {
      *index = i + 1;
      break;
    }
  return noErr;
}

// ---- export ----

template <class Export>
ComponentResult CImporter::WithExportInput(UInt32 flags, Export run) {
  // Prepares the exporter's input and calls run while all it points to is alive. Profile, metadata
  // and description are borrowed from this object's caches, so run must not dispose of them.
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  GraphicInput input;
  memset(&input, 0, sizeof input);
  // Declared outside the block so that colour matching stays off until run has returned; a guard
  // local to the block would put the flags back before the export.
  std::optional<SNoColorMatching> noMatching;
  if (flags & kGraphicExportEmbedProfile) {
    result = LoadProfile();
    if (result != noErr) return result;
    input.profile = fProfile;
    noMatching.emplace(fImporter);
  }
  if (flags & kGraphicExportEmbedMetadata) {
    result = LoadMetaData();
    if (result != noErr) return result;
    input.metadata = fMetaData;
  }
  // The importer itself is the source when its description needed no fix-ups, unless a PDF
  // importer describes its data as 'pdf '.
  if (fDescFixups == 0 && !(IsPDFImporter() && (**fImageDesc).cType == 'pdf ')) {
    input.kind = kGraphicInputImporter;
    input.source = fImporter;
    return run(&input);
  }
  // The exporter must see the corrected depth and colour table: the compressed data go with the
  // corrected description.
  SOwnedHandle data;
  result = GetCompressedData(data.Out());
  if (result != noErr) return result;
  // input.source is a raw pointer into data, so the block stays locked until run returns. The
  // locker is declared after data and is therefore destroyed before it.
  SQTMLHandleLocker locker(data);
  input.kind = kGraphicInputPtr;
  input.source = *data.Get();
  input.size = long(GetHandleSize(data));
  input.description = fImageDesc;
  return run(&input);
}

ComponentResult CImporter::ExportToDataRef(Handle dataRef, OSType dataRefType, Component exporter, Handle* settings,
                                           UInt32 flags) {
  if (fImporter == nullptr) return badComponentInstance;
  return WithExportInput(flags, [&](GraphicInput* input) {
    return ComponentResult(QTUtils_ExportToDataRef(input, dataRef, dataRefType, exporter, settings, flags));
  });
}

ComponentResult CImporter::ExportToHandle(Handle* out, OSType format, Handle* settings, UInt32 flags) {
  // The handle passed in goes at once, even if the export then fails, so *out must be null or a
  // valid handle on entry.
  if (*out != nullptr) DisposeHandle(*out);
  *out = nullptr;
  if (fImporter == nullptr) return badComponentInstance;
  Component exporter = QTUtils_GetComponent(GraphicsExporterComponentType, format);
  if (exporter == nullptr) return cantFindHandler;
  SOwnedHandle output(NewHandle(0));
  if (output.Get() == nullptr) return MemoryError();
  // A handle data reference is a handle whose contents are the target handle. The export writes
  // through that value into output, which must therefore outlive the call.
  Handle target = output.Get();
  SOwnedHandle dataRef;
  OSErr err = PtrToHand(&target, dataRef.Out(), sizeof target);
  if (err != noErr) return err;
  ComponentResult result = ExportToDataRef(dataRef, HandleDataHandlerSubType, exporter, settings, flags);
  if (result != noErr) return result;
  *out = output.Release();
  return noErr;
}

ComponentResult CImporter::ExportToFile(const FSSpec* file, OSType format, Handle* settings, UInt32 flags) {
  if (fImporter == nullptr) return badComponentInstance;
  if (QTUtils_GetComponent(GraphicsExporterComponentType, format) == nullptr) return cantFindHandler;
  FSSpec own;
  // Exporting over the file the importer reads would replace its own source, so that is refused.
  // An importer that can name no data file passes the check.
  if (GraphicsImportGetDataFile(fImporter, &own) == noErr && SameQTMLFile(&own, file)) return dupFNErr;
  // The export is written beside the file and replaces it only when whole: a failed export keeps
  // what the file held (it used to be deleted first).
  return WithExportInput(flags, [&](GraphicInput* input) {
    return ComponentResult(QTUtils_ExportToFile(input, file, format, settings, flags));
  });
}

ComponentResult CImporter::ExportToFileWithPrompt(ConstStr255Param prompt, FSSpec* outSpec, OSType* format,
                                                  Handle* settings, UInt32 flags) {
  if (fImporter == nullptr) return badComponentInstance;
  Str255 name;
  name[0] = 0;
  if (settings != nullptr && *settings != nullptr) {
    // A name stored in the settings takes precedence; the image's own file name is used when that
    // gives none.
    QTAtomUtils::GetString(reinterpret_cast<QTAtomContainer>(*settings), "/FNAM?1", name);
  }
  if (name[0] == 0) GetFileName(name);
  if (name[0] > 63) name[0] = 0;  // a name the dialog cannot offer
  SOwnedHandle copy;
  if (settings != nullptr && *settings != nullptr) {
    // The dialog works on a copy, so the caller's settings are unchanged when it is cancelled or
    // the export fails.
    OSErr err = CopyQTMLHandle(*settings, copy.Out());
    if (err != noErr) return err;
  }
  GraphicInput input;
  memset(&input, 0, sizeof input);
  input.kind = kGraphicInputImporter;
  input.source = fImporter;
  OSType chosenFormat = format != nullptr ? *format : 0;
  FSSpec chosen;
  memset(&chosen, 0, sizeof chosen);
  // The guard lets go because the dialog may change the handle through the pointer. Reset takes
  // charge of whatever it left, before the error is tested, so an error leaks nothing.
  Handle chosenSettings = copy.Release();
  OSErr err = NavExportImageDialog(&input, prompt, name, &chosenFormat, &chosen, &chosenSettings);
  copy.Reset(chosenSettings);
  if (err != noErr) return err;
  Handle exportSettings = copy.Get();
  ComponentResult result = ExportToFile(&chosen, chosenFormat, &exportSettings, flags);
  if (exportSettings != copy.Get()) copy.Reset(exportSettings);
  if (result != noErr) return result;
  // The caller's values are written after the export has succeeded; a null pointer skips that
  // value.
  if (outSpec != nullptr) *outSpec = chosen;
  if (format != nullptr) *format = chosenFormat;
  if (settings != nullptr) {
    if (*settings != nullptr) DisposeHandle(*settings);
    *settings = copy.Release();
  }
  return noErr;
}

ComponentResult CImporter::GetAsPictureOfSameResolution(PicHandle* out) {
  if (*out != nullptr) DisposeHandle(reinterpret_cast<Handle>(*out));
  *out = nullptr;
  ComponentResult result = LoadImageDesc();
  if (result != noErr) return result;
  if (fImporter == nullptr || fImageDesc == nullptr) return badComponentInstance;
  Handle picture = nullptr;
  // The data of a PICT image are used as the picture itself; other formats go through the PICT
  // exporter, whose file header must then be removed.
  if (IsPICTImporter()) {
    result = GetCompressedData(&picture);
    if (result != noErr) return result;
    // A host picture's trailer after the end-of-picture opcode: six bytes after 0x00FF, where the
    // picture itself does not end with the opcode.
    const Size size = GetHandleSize(picture);
    const UInt8* b = reinterpret_cast<const UInt8*>(*picture);
    // With 106 bytes the opcode must stand at offsets 98 and 99 while offsets 104 and 105 do not
    // hold it; cutting to 100 bytes makes the opcode the end.
    if (size >= 18 && b[size - 8] == 0x00 && b[size - 7] == 0xFF && !(b[size - 2] == 0x00 && b[size - 1] == 0xFF))
      SetHandleSize(picture, size - 6);
  } else {
    result = ExportToHandle(&picture, 'PICT', nullptr, 3);
    if (result != noErr) return result;
    const Size size = GetHandleSize(picture);
    if (size < Size(kPictFileHeaderSize)) {
      DisposeHandle(picture);
      return codecBadDataErr;
    }
    // The ranges may overlap, which BlockMoveData allows. The move comes before the shrink, which
    // would otherwise cut off the picture's last 512 bytes: a file of 2512 bytes becomes a picture
    // of 2000.
    BlockMoveData(*picture + kPictFileHeaderSize, *picture, size - kPictFileHeaderSize);
    SetHandleSize(picture, size - kPictFileHeaderSize);
  }
  *out = reinterpret_cast<PicHandle>(picture);
  return noErr;
}
