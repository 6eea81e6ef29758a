// Graphics importers: their data, what they tell of their images, and finding the importer of a
// file or a data reference (ImageImport.h). Drawing is in GraphicsImportDrawing.cpp, the readers
// of each file format in GraphicsFormat*.cpp.
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "Aliases.h"
#include "BigEndian.h"
#include "GraphicsComponents.h"
#include "MacMemory.h"

namespace tlqt {

// Returns the matrix by value so that the state's constructor can set fMatrix in its initializer
// list.
MatrixRecord IdentityMatrixRecord() {
  MatrixRecord m;
  SetIdentityMatrix(&m);
  return m;
}

// The order of the tests matters: the product is formed only once both sides are positive and
// within kMaxImageSide, which bounds its factors.
bool ImageSizeAllowed(long width, long height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

// A refused size returns false and leaves the earlier pixels as they were.
bool CImagePixels::Reset(long w, long h) {
  if (!ImageSizeAllowed(w, h)) return false;
  width = w;
  height = h;
  hasAlpha = false;
  // Four bytes a pixel, all 0xFF, which is opaque white: a 2 by 3 image takes 24 bytes. Pixels a
  // decoder does not write keep that colour.
  argb.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0xFF);
  return true;
}

// Opens the data for reading. A 'hndl' reference, whose first bytes are themselves a handle, is
// read straight from that handle; every other kind goes to OpenDataRef.
OSErr OpenImporterDataRef(Handle dataRef, OSType type, CDataSourceRef* source) {
  // Cleared first, so a failure does not leave the caller with the source of earlier data.
  source->reset();
  if (type == HandleDataHandlerSubType && dataRef != nullptr && TLMem_IsHandle(dataRef) && *dataRef != nullptr &&
      GetHandleSize(dataRef) >= Size(sizeof(Handle))) {
    Handle inner;
    // Copied out bytewise because the reference is raw memory, not a declared Handle object. A
    // name and atoms may follow these bytes; DataRefNames reads them.
    std::memcpy(&inner, *dataRef, sizeof inner);
    // A value that is no handle is refused here, before anything reads through it.
    if (!TLMem_IsHandle(inner)) return invalidDataRef;
    *source = NewHandleSource(inner);
    return noErr;
  }
  return OpenDataRef(dataRef, type, source, nullptr);
}

// ---- importer state ----

CGraphicsImporterState::CGraphicsImporterState(Component component, TraitsPtr traits)
    : CComponentState(component, std::move(traits)), fMatrix(IdentityMatrixRecord()) {}

// Both handles are the state's own copies, made when they were set, so freeing them leaves the
// callers' handles alone.
CGraphicsImporterState::~CGraphicsImporterState() {
  if (fDataRef != nullptr) DisposeHandle(fDataRef);
  if (fExportSettings != nullptr) DisposeHandle(fExportSettings);
}

// Returns to the condition before a load. The reference, offset, limit, matrix, mode and port
// remain, but the image index and source rectangle go, so Load has to save those two when it only
// refreshes the data.
void CGraphicsImporterState::DropData() {
  fLoaded = false;
  fLoadErr = noErr;
  fFormat = nullptr;
  fSource.reset();
  // Swapping with an empty temporary gives the memory back, where clear() could keep the capacity
  // of a large file.
  CBytes().swap(fBytes);
  fFile = CImageFile();
  // Image indexes start at 1, so 0 means that nothing is decoded.
  fDecodedIndex = 0;
  fPixels = CImagePixels();
  fIndex = 1;
  fHasSourceRect = false;
}

namespace {

// The handle a 'hndl' reference reads, else null.
Handle ReferencedHandle(Handle dataRef, OSType type) {
  // The tests match those in OpenImporterDataRef, but a reference of another kind or a dead handle
  // simply gives null here.
  if (type != HandleDataHandlerSubType || dataRef == nullptr || !TLMem_IsHandle(dataRef) || *dataRef == nullptr ||
      GetHandleSize(dataRef) < Size(sizeof(Handle)))
    return nullptr;
  Handle inner;
  std::memcpy(&inner, *dataRef, sizeof inner);
  return TLMem_IsHandle(inner) ? inner : nullptr;
}

// True when the bytes read from a handle are not those it holds now (someone changed them).
bool HandleChanged(Handle h, const CBytes& bytes, unsigned long offset) {
  // Null stands for data that are not in a handle, such as a file. Those never count as changed.
  if (h == nullptr) return false;
  const Size size = *h ? GetHandleSize(h) : 0;
  // Too few bytes left is a change in itself, and the test keeps the comparison below within the
  // handle. With 100 bytes read at offset 20, a handle now of 110 holds only 90 there.
  if (size < Size(offset) || size_t(size - Size(offset)) < bytes.size()) return true;
  return !bytes.empty() && std::memcmp(*h + offset, bytes.data(), bytes.size()) != 0;
}

}  // namespace

// Reads and inspects the data once and then repeats the result. A failure is kept too: it is not
// tried again until the reference, offset or limit is set. No pixels are decoded here; Pixels does
// that on demand.
OSErr CGraphicsImporterState::Load() {
  Handle handle = ReferencedHandle(fDataRef, fDataRefType);
  // Data in a handle can be edited between calls, so they are compared at each call. Only a good
  // load is compared, because a failed one has given up its bytes.
  if (fLoaded && fLoadErr == noErr && HandleChanged(handle, fBytes, fOffset)) {
    // DropData forgets the chosen image and source rectangle. Both are the caller's choices and
    // have to survive a refresh of the bytes.
    const unsigned long index = fIndex;
    const bool hasSource = fHasSourceRect;
    const Rect source = fSourceRect;
    DropData();
    fIndex = index;
    fHasSourceRect = hasSource;
    fSourceRect = source;
  }
  if (fLoaded) return fLoadErr;
  // Set before the work begins, so that an error return is remembered just as a success is.
  fLoaded = true;
  fLoadErr = [&]() -> OSErr {
    if (fDataRef == nullptr) return dataNoDataRef;
    OSErr err = OpenImporterDataRef(fDataRef, fDataRefType, &fSource);
    if (err != noErr) return err;
    SInt64 size = 0;
    err = fSource->GetSize(&size);
    if (err != noErr) return err;
    SInt64 end = size;
    // The limit is an end position, not a length, and 0xFFFFFFFF means none. With 5000 bytes of
    // data, offset 1000 and limit 3000, 2000 bytes are read.
    if (fLimit != 0xFFFFFFFFUL && SInt64(fLimit) < end) end = SInt64(fLimit);
    // An offset exactly at the end passes and gives an empty buffer; only one beyond it is an
    // error here.
    if (SInt64(fOffset) > end) return endOfDataReached;
    // Tested before the resize, so an oversized file is refused without its memory being asked
    // for.
    if (end - SInt64(fOffset) > kMaxImageFileBytes) return codecBadDataErr;
    fBytes.resize(size_t(end - SInt64(fOffset)));
    if (!fBytes.empty()) err = fSource->Read(SInt64(fOffset), long(fBytes.size()), fBytes.data());
    if (err != noErr) return err;
    // The component's own subtype decides the format. The bytes are probed only when that subtype
    // has no reader.
    fFormat = ImageFormatOf(Traits().desc.componentSubType);
    if (fFormat == nullptr) fFormat = ImageFormatFor(fBytes.data(), fBytes.size());
    if (fFormat == nullptr) return codecBadDataErr;
    err = fFormat->Inspect(fBytes, &fFile);
    // A file without images is an error, so after a good load there is at least one image for the
    // index to choose.
    if (err == noErr && fFile.images.empty()) err = codecBadDataErr;
    if (err != noErr) return err;
    // Inspect counts from the start of fBytes. Adding fOffset makes the offsets relative to the
    // whole source: 54 with fOffset 1000 becomes 1054.
    for (CImageInfo& image : fFile.images) image.dataOffset += SInt64(fOffset);
    // An index kept from before a refresh may exceed the new number of images; the first image is
    // then taken.
    if (fIndex < 1 || fIndex > fFile.images.size()) fIndex = 1;
    return noErr;
  }();
  if (fLoadErr != noErr) {
    // After a failure neither bytes nor half-read image descriptions stay behind. The error itself
    // is kept in fLoadErr.
    fFile = CImageFile();
    CBytes().swap(fBytes);
  }
  return fLoadErr;
}

// Decodes the current image when it is first asked for and keeps just that one. The result belongs
// to the state and changes when another image is decoded or the data are dropped.
OSErr CGraphicsImporterState::Pixels(const CImagePixels** pixels) {
  *pixels = nullptr;
  OSErr err = Load();
  if (err != noErr) return err;
  if (fDecodedIndex != fIndex) {
    // The old index goes before decoding starts, so an interrupted decode cannot leave partial
    // pixels marked as good.
    fDecodedIndex = 0;
    fPixels = CImagePixels();
    // The index counts from 1 for callers but from 0 for the format's reader.
    err = fFormat->Decode(fBytes, fFile, long(fIndex) - 1, &fPixels);
    if (err != noErr) {
      fPixels = CImagePixels();
      return err;
    }
    fDecodedIndex = fIndex;
  }
  *pixels = &fPixels;
  return noErr;
}

// A rectangle set by the caller wins, and otherwise the whole current image is used. Being const
// it cannot load, so callers load first; without loaded data the default is empty.
Rect CGraphicsImporterState::SourceRect() const {
  if (fHasSourceRect) return fSourceRect;
  if (!fLoaded || fLoadErr != noErr) return Rect{0, 0, 0, 0};
  const CImageInfo& image = Current();
  return Rect{0, 0, short(image.height), short(image.width)};
}

bool CGraphicsImporterState::Implements(short selector) const {
  switch (selector) {
    case kGraphicsImportGetMIMETypeListSelect:
      // The one conditional answer among these selectors: the component must both carry the flag
      // and have a list to give.
      return (Traits().desc.componentFlags & hasMovieImportMIMEList) != 0 && !Traits().mimeList.empty();
    case kGraphicsImportSetDataReferenceSelect:
    case kGraphicsImportGetDataReferenceSelect:
    case kGraphicsImportSetDataFileSelect:
    case kGraphicsImportGetDataFileSelect:
    case kGraphicsImportSetDataHandleSelect:
    case kGraphicsImportGetDataHandleSelect:
    case kGraphicsImportGetImageDescriptionSelect:
    case kGraphicsImportGetDataOffsetAndSizeSelect:
    case kGraphicsImportReadDataSelect:
    case kGraphicsImportSetSourceRectSelect:
    case kGraphicsImportGetSourceRectSelect:
    case kGraphicsImportGetNaturalBoundsSelect:
    case kGraphicsImportDrawSelect:
    case kGraphicsImportSetGWorldSelect:
    case kGraphicsImportGetGWorldSelect:
    case kGraphicsImportSetMatrixSelect:
    case kGraphicsImportValidateSelect:
    case kGraphicsImportGetMatrixSelect:
    case kGraphicsImportSetBoundsRectSelect:
    case kGraphicsImportGetBoundsRectSelect:
    case kGraphicsImportSetQualitySelect:
    case kGraphicsImportGetQualitySelect:
    case kGraphicsImportSetGraphicsModeSelect:
    case kGraphicsImportGetGraphicsModeSelect:
    case kGraphicsImportSetProgressProcSelect:
    case kGraphicsImportGetProgressProcSelect:
    case kGraphicsImportGetAsPictureSelect:
    case kGraphicsImportGetMetaDataSelect:
    case kGraphicsImportGetImageCountSelect:
    case kGraphicsImportSetImageIndexSelect:
    case kGraphicsImportGetImageIndexSelect:
    case kGraphicsImportSetDataReferenceOffsetAndLimitSelect:
    case kGraphicsImportGetDataReferenceOffsetAndLimitSelect:
    case kGraphicsImportGetDefaultMatrixSelect:
    case kGraphicsImportGetExportSettingsAsAtomContainerSelect:
    case kGraphicsImportSetExportSettingsFromAtomContainerSelect:
    case kGraphicsImportGetColorSyncProfileSelect:
    case kGraphicsImportSetFlagsSelect:
    case kGraphicsImportGetFlagsSelect:
      return true;
    default:
      // Selectors not named here are left to the base class, which answers for what components
      // have in common.
      return CComponentState::Implements(selector);
  }
}

// A new handle of the description of an image (machine byte order; a colour table after the
// record, big-endian, for indexed images).
OSErr NewImageDescription(const CImageInfo& image, ImageDescriptionHandle* desc) {
  *desc = nullptr;
  // A description found in the file is used when it holds at least a full record. A missing or
  // shorter one leads to a new description built from the image's own facts below.
  if (!image.description.empty() && image.description.size() >= sizeof(ImageDescription)) {
    Handle h = nullptr;
    // The whole description is copied, so whatever follows the fixed record is kept byte for byte.
    // Only the record's numbers are then rewritten in machine order.
    OSErr err = PtrToHand(image.description.data(), &h, long(image.description.size()));
    if (err != noErr) return err;
    ImageDescription* d = reinterpret_cast<ImageDescription*>(*h);
    // Fields are read from the original bytes, not from the copy, so writing one can never disturb
    // the reading of another.
    const UInt8* p = image.description.data();
    // The size comes from the bytes really held, not from the figure stored in them.
    d->idSize = SInt32(image.description.size());
    d->cType = Get32(p + 4);
    d->resvd1 = SInt32(Get32(p + 8));
    d->resvd2 = SInt16(Get16(p + 12));
    d->dataRefIndex = SInt16(Get16(p + 14));
    d->version = SInt16(Get16(p + 16));
    d->revisionLevel = SInt16(Get16(p + 18));
    d->vendor = SInt32(Get32(p + 20));
    d->temporalQuality = Get32(p + 24);
    d->spatialQuality = Get32(p + 28);
    d->width = SInt16(Get16(p + 32));
    d->height = SInt16(Get16(p + 34));
    d->hRes = Fixed(Get32(p + 36));
    d->vRes = Fixed(Get32(p + 40));
    d->dataSize = SInt32(Get32(p + 44));
    d->frameCount = SInt16(Get16(p + 48));
    // The jump from 48 to 82 passes over the rest of the frame count and the 32-byte name at 50 to
    // 81, which is text and needs no reordering.
    d->depth = SInt16(Get16(p + 82));
    d->clutID = SInt16(Get16(p + 84));
    *desc = reinterpret_cast<ImageDescriptionHandle>(h);
    return noErr;
  }
  // A colour table is an 8-byte header and 8 bytes per colour, so 256 colours add 2056 bytes.
  const long tableBytes = image.table.empty() ? 0 : 8 + 8 * long(image.table.size());
  // Cleared memory, so every field not set below is zero.
  Handle h = NewHandleClear(Size(sizeof(ImageDescription) + tableBytes));
  if (h == nullptr) return memFullErr;
  ImageDescription* d = reinterpret_cast<ImageDescription*>(*h);
  d->idSize = SInt32(sizeof(ImageDescription) + tableBytes);
  d->cType = image.cType;
  d->vendor = kAppleManufacturer;
  d->spatialQuality = codecNormalQuality;
  d->width = SInt16(image.width);
  d->height = SInt16(image.height);
  d->hRes = image.hRes;
  d->vRes = image.vRes;
  // The field is a signed 32-bit number, so larger data are given as 0x7FFFFFFF instead of
  // wrapping to a negative size.
  d->dataSize = SInt32(std::min<SInt64>(image.dataSize, 0x7FFFFFFF));
  d->frameCount = 1;
  // The name is a Pascal string in 32 bytes: a length byte and at most 31 characters. Longer names
  // are cut.
  const size_t nameLength = std::min<size_t>(image.codecName.size(), 31);
  d->name[0] = UInt8(nameLength);
  std::memcpy(d->name + 1, image.codecName.data(), nameLength);
  d->depth = image.depth;
  // A clutID of -1 says there is no table of its own, and 0 says that one follows the record.
  d->clutID = image.table.empty() ? -1 : 0;
  if (!image.table.empty()) {
    UInt8* t = reinterpret_cast<UInt8*>(*h) + sizeof(ImageDescription);
    // The header holds the last index, not the count: 255 for 256 colours. The rest of it stays
    // zero from the cleared handle.
    Put16(t + 6, UInt16(image.table.size() - 1));
    for (size_t i = 0; i < image.table.size(); i++) {
      UInt8* e = t + 8 + 8 * i;
      // Each entry is four 16-bit numbers: its index, then red, green and blue.
      Put16(e, UInt16(i));
      Put16(e + 2, image.table[i].red);
      Put16(e + 4, image.table[i].green);
      Put16(e + 6, image.table[i].blue);
    }
  }
  *desc = reinterpret_cast<ImageDescriptionHandle>(h);
  return noErr;
}

// ---- formats ----

const CImageFormat* ImageFormatOf(OSType subtype) {
  switch (subtype) {
    case kQTFileTypePicture: return &PictImageFormat();
    case kQTFileTypeBMP: return &BmpImageFormat();
    case kQTFileTypeGIF: return &GifImageFormat();
    case kQTFileTypeTIFF: return &TiffImageFormat();
    case kQTFileTypeJPEG: return &JpegImageFormat();
    case kQTFileTypePNG: return &PngImageFormat();
    case kQTFileTypeQuickTimeImage: return &QuickTimeImageFormat();
    default: return nullptr;
  }
}

const CImageFormat* ImageFormatFor(const UInt8* bytes, size_t count) {
  // The first format to accept the bytes wins, so the order counts when two would. PICT comes
  // last, as its files begin with a 512-byte header that has no signature.
  const CImageFormat* formats[] = {&JpegImageFormat(), &PngImageFormat(), &GifImageFormat(),
                                   &TiffImageFormat(), &BmpImageFormat(), &QuickTimeImageFormat(),
                                   &PictImageFormat()};
  for (const CImageFormat* format : formats)
    if (format->Probe(bytes, count)) return format;
  return nullptr;
}

}  // namespace tlqt

using namespace tlqt;

namespace {

CGraphicsImporterState* Importer(GraphicsImportComponent ci, ComponentResult* err) {
  return StateAs<CGraphicsImporterState>(ci, err);
}

// Stores a copy of the reference and starts afresh with it; the caller keeps and frees its own
// handle. The matrix, mode and port are left as they were.
ComponentResult SetReference(CGraphicsImporterState* state, Handle dataRef, OSType type) {
  if (dataRef == nullptr || !TLMem_IsHandle(dataRef) || *dataRef == nullptr) return paramErr;
  Handle copy = dataRef;
  // HandToHand replaces the variable with a new handle. Copying before the old reference is freed
  // means a failure changes nothing, and passing the state's own handle works too.
  OSErr err = HandToHand(&copy);
  if (err != noErr) return err;
  if (state->fDataRef != nullptr) DisposeHandle(state->fDataRef);
  state->fDataRef = copy;
  state->fDataRefType = type;
  // The offset and limit described the earlier data, so the new data start with their full range.
  state->fOffset = 0;
  state->fLimit = 0xFFFFFFFFUL;
  state->DropData();
  return noErr;
}

// ---- choosing the importer of some data ----

std::string LowerExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 >= name.size()) return std::string();
  std::string ext = name.substr(dot + 1);
  // The cast is needed because tolower is undefined for negative values, which a plain char above
  // 127 may be.
  for (char& c : ext) c = char(tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool InCommaList(const std::string& list, const std::string& item) {
  // Data without an extension or MIME type must match nothing, even if the list has an empty
  // entry.
  if (item.empty()) return false;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    // The comparison ignores case but covers only the entry's length. The length test then keeps
    // "tiff" from matching the entry "tif".
    if (strncasecmp(list.c_str() + start, item.c_str(), comma - start) == 0 && item.size() == comma - start)
      return true;
    // After the last entry this steps past the end of the list, which ends the loop.
    start = comma + 1;
  }
  return false;
}

// A string atom of the importer's MIME type list.
std::string ListString(QTAtomContainer list, OSType type) {
  QTAtom atom = QTFindChildByID(list, kParentAtomIsContainer, type, 1, nullptr);
  long size = 0;
  Ptr data = nullptr;
  // A missing or unreadable atom reads as an empty list, so that importer simply does not match.
  if (atom == 0 || QTGetAtomDataPtr(list, atom, &size, &data) != noErr || data == nullptr) return std::string();
  return std::string(data, size_t(size));
}

// The subtype of the importer whose type, extension or MIME type the data have; 0 when none.
OSType SubtypeByNames(OSType fileType, const std::string& name, const std::string& mime) {
  const std::string ext = LowerExtension(name);
  ComponentDescription looking{GraphicsImporterComponentType, 0, 0, 0, 0};
  OSType byExtension = 0, byMime = 0;
  // Walks every graphics importer, since a match of file type may come after one of extension or
  // MIME type and outranks both.
  for (Component c = FindNextComponent(nullptr, &looking); c != nullptr; c = FindNextComponent(c, &looking)) {
    ComponentDescription cd{};
    if (GetComponentInfo(c, &cd, nullptr, nullptr, nullptr) != noErr) continue;
    const OSType subtype = cd.componentSubType;
    // Importers whose subtype has no reader here are passed over.
    if (ImageFormatOf(subtype) == nullptr) continue;
    // The file type is the strongest sign and ends the search at once. Zero means that the data
    // have none.
    if (fileType != 0 && subtype == fileType) return subtype;
    QTAtomContainer list = nullptr;
    // The list is asked of the component itself, without opening an instance, so there is nothing
    // to close.
    if (GraphicsImportGetMIMETypeList(reinterpret_cast<ComponentInstance>(c), &list) != noErr || list == nullptr)
      continue;
    // Only the first importer that matches is remembered for each kind of name.
    if (byExtension == 0 && InCommaList(ListString(list, 'ext '), ext)) byExtension = subtype;
    if (byMime == 0 && InCommaList(ListString(list, 'mime'), mime)) byMime = subtype;
    QTDisposeAtomContainer(list);
  }
  // An extension counts for more than a MIME type, whichever matched first.
  return byExtension != 0 ? byExtension : byMime;
}

// The importer subtype for the data: by their bytes, else by their names.
OSErr ChooseSubtype(Handle dataRef, OSType type, OSType fileType, const std::string& name, const std::string& mime,
                    OSType* subtype) {
  *subtype = 0;
  CDataSourceRef source;
  OSErr err = OpenImporterDataRef(dataRef, type, &source);
  if (err != noErr) return err;
  SInt64 size = 0;
  err = source->GetSize(&size);
  if (err != noErr) return err;
  // At most the first 1024 bytes are probed; a file of 300 bytes is probed with those 300.
  UInt8 head[1024];
  const long count = long(std::min<SInt64>(size, SInt64(sizeof head)));
  if (count > 0) err = source->Read(0, count, head);
  if (err != noErr) return err;
  // Contents go before names: PNG data in a file named .jpg get the PNG importer.
  if (const CImageFormat* format = ImageFormatFor(head, size_t(count))) {
    *subtype = format->Subtype();
    return noErr;
  }
  *subtype = SubtypeByNames(fileType, name, mime);
  return *subtype != 0 ? OSErr(noErr) : OSErr(cantFindHandler);
}

// The first byte is the length, so the text may hold any bytes and needs no terminator.
std::string PascalText(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The name, file type and MIME type a data reference gives its data.
void DataRefNames(Handle dataRef, OSType type, OSType* fileType, std::string* name, std::string* mime) {
  *fileType = 0;
  name->clear();
  mime->clear();
  // Names are only hints, so a reference that cannot be read leaves all three empty and reports no
  // error.
  if (dataRef == nullptr || !TLMem_IsHandle(dataRef) || *dataRef == nullptr) return;
  const UInt8* p = reinterpret_cast<const UInt8*>(*dataRef);
  const size_t size = size_t(GetHandleSize(dataRef));
  if (type == HandleDataHandlerSubType) {
    // After the handle come an optional Pascal string with the file name, then optional atoms.
    size_t at = sizeof(Handle);
    if (at >= size) return;
    const size_t nameLength = p[at];
    // A name that would run past the end of the reference is not taken, and nothing after it is
    // read.
    if (at + 1 + nameLength > size) return;
    *name = std::string(reinterpret_cast<const char*>(p + at + 1), nameLength);
    at += 1 + nameLength;
    while (at + 8 <= size) {
      const UInt32 atomSize = Get32(p + at), atomType = Get32(p + at + 4);
      // An atom below 8 bytes could stop the loop from advancing, and one larger than the rest
      // would be read past the end. Either ends the walk, and what was found before it is kept.
      if (atomSize < 8 || atomSize > size - at) break;
      // The type follows the 8-byte atom header, hence the minimum of 12 bytes.
      if (atomType == 'ftyp' && atomSize >= 12) *fileType = Get32(p + at + 8);
      // The atom holds a Pascal string, with its length at byte 8 and text from byte 9. Testing
      // for 9 bytes first keeps the unsigned subtraction from wrapping; an atom of 19 bytes may
      // hold up to 10 characters.
      if (atomType == 'mime' && atomSize >= 9 && p[at + 8] <= atomSize - 9)
        *mime = std::string(reinterpret_cast<const char*>(p + at + 9), p[at + 8]);
      at += atomSize;
    }
  } else if (type == AliasDataHandlerSubType) {
    FSSpec theSpec;
    Boolean changed = false;
    if (ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(dataRef), &theSpec, &changed) != noErr) return;
    *name = PascalText(theSpec.name);
    FInfo info{};
    if (FSpGetFInfo(&theSpec, &info) == noErr) *fileType = info.fdType;
  } else if (type == URLDataHandlerSubType) {
    std::string url(reinterpret_cast<const char*>(p), size);
    // The handle may include the C string's terminator and bytes after it; the address ends at the
    // first zero.
    const size_t nul = url.find('\0');
    if (nul != std::string::npos) url.erase(nul);
    // Only the part after the last slash is used as the name, so "images/pic.gif" gives "pic.gif".
    const size_t slash = url.rfind('/');
    *name = slash == std::string::npos ? url : url.substr(slash + 1);
  }
}

// Chooses an importer, opens it and gives it the data. On success the caller owns the instance and
// must close it; on failure the result stays null.
OSErr OpenImporterFor(Handle dataRef, OSType type, ComponentInstance* gi) {
  if (gi == nullptr) return paramErr;
  *gi = nullptr;
  if (dataRef == nullptr || !TLMem_IsHandle(dataRef) || *dataRef == nullptr) return paramErr;
  OSType fileType = 0;
  std::string name, mime;
  DataRefNames(dataRef, type, &fileType, &name, &mime);
  OSType subtype = 0;
  OSErr err = ChooseSubtype(dataRef, type, fileType, name, mime, &subtype);
  if (err != noErr) return err;
  ComponentInstance ci = nullptr;
  err = OpenADefaultComponent(GraphicsImporterComponentType, subtype, &ci);
  // A missing component for a recognised format is reported like unrecognised data, so callers
  // have one error for "no importer".
  if (err != noErr) return err == invalidComponentID ? OSErr(cantFindHandler) : err;
  err = OSErr(GraphicsImportSetDataReference(ci, dataRef, type));
  if (err != noErr) {
    // The instance has not reached the caller yet, so it must be closed here.
    CloseComponent(ci);
    return err;
  }
  *gi = ci;
  return noErr;
}

}  // namespace

// ---- finding an importer ----

OSErr GetGraphicsImporterForFile(const FSSpec* theFile, ComponentInstance* gi) {
  return GetGraphicsImporterForFileWithFlags(theFile, gi, 0);
}

OSErr GetGraphicsImporterForFileWithFlags(const FSSpec* theFile, ComponentInstance* gi, long) {
  return OSErr(GuardedResult([&]() -> ComponentResult {
    if (gi != nullptr) *gi = nullptr;
    if (theFile == nullptr || gi == nullptr) return paramErr;
    AliasHandle alias = nullptr;
    OSErr err = QTNewAlias(theFile, &alias, true);
    if (err != noErr) return err;
    err = OpenImporterFor(reinterpret_cast<Handle>(alias), AliasDataHandlerSubType, gi);
    // The alias is only needed during the call, because the importer keeps a copy of its own.
    DisposeHandle(reinterpret_cast<Handle>(alias));
    return err;
  }));
}

OSErr GetGraphicsImporterForDataRef(Handle dataRef, OSType dataRefType, ComponentInstance* gi) {
  return GetGraphicsImporterForDataRefWithFlags(dataRef, dataRefType, gi, 0);
}

OSErr GetGraphicsImporterForDataRefWithFlags(Handle dataRef, OSType dataRefType, ComponentInstance* gi, long) {
  return OSErr(GuardedResult([&]() -> ComponentResult { return OpenImporterFor(dataRef, dataRefType, gi); }));
}

// ---- data ----

ComponentResult GraphicsImportSetDataReference(GraphicsImportComponent ci, Handle dataRef, OSType dataReType) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    return SetReference(state, dataRef, dataReType);
  });
}

// The caller gets a copy of the reference to dispose. An importer without data answers noErr with
// null and 0.
ComponentResult GraphicsImportGetDataReference(GraphicsImportComponent ci, Handle* dataRef, OSType* dataReType) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (dataRef != nullptr) *dataRef = nullptr;
  if (dataReType != nullptr) *dataReType = 0;
  if (state == nullptr) return err;
  if (state->fDataRef == nullptr) return noErr;
  if (dataRef != nullptr) {
    // HandToHand overwrites this variable with the new handle, so the state's field is not passed
    // directly.
    Handle copy = state->fDataRef;
    OSErr copyErr = HandToHand(&copy);
    if (copyErr != noErr) return copyErr;
    *dataRef = copy;
  }
  if (dataReType != nullptr) *dataReType = state->fDataRefType;
  return noErr;
}

ComponentResult GraphicsImportSetDataFile(GraphicsImportComponent ci, const FSSpec* theFile) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (theFile == nullptr) return paramErr;
    AliasHandle alias = nullptr;
    err = QTNewAlias(theFile, &alias, true);
    if (err != noErr) return err;
    err = SetReference(state, reinterpret_cast<Handle>(alias), AliasDataHandlerSubType);
    // Freed after success and failure alike, since SetReference works on a copy.
    DisposeHandle(reinterpret_cast<Handle>(alias));
    return err;
  });
}

ComponentResult GraphicsImportGetDataFile(GraphicsImportComponent ci, FSSpec* theFile) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  // Cleared first, so the caller sees an empty file specification when the importer has no file to
  // name.
  if (theFile != nullptr) std::memset(theFile, 0, sizeof *theFile);
  if (state == nullptr) return err;
  // Only an alias can be resolved to a file; data in a handle or at a URL give paramErr.
  if (theFile == nullptr || state->fDataRefType != AliasDataHandlerSubType || state->fDataRef == nullptr)
    return paramErr;
  Boolean changed = false;
  return ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(state->fDataRef), theFile, &changed);
}

// Builds a reference whose content is the handle itself. The data are not copied, so the handle
// must live as long as the importer reads from it, and later edits are noticed by Load.
ComponentResult GraphicsImportSetDataHandle(GraphicsImportComponent ci, Handle h) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (h == nullptr || !TLMem_IsHandle(h)) return nilHandleErr;
    Handle dataRef = nullptr;
    // Copies the value of the handle, not what it points to, into a new handle of pointer size.
    err = PtrToHand(&h, &dataRef, long(sizeof h));
    if (err != noErr) return err;
    err = SetReference(state, dataRef, HandleDataHandlerSubType);
    DisposeHandle(dataRef);
    return err;
  });
}

// Gives back the very handle that holds the data, not a copy, so the caller must not treat it as a
// new one.
ComponentResult GraphicsImportGetDataHandle(GraphicsImportComponent ci, Handle* h) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (h != nullptr) *h = nullptr;
  if (state == nullptr) return err;
  if (h == nullptr) return paramErr;
  *h = ReferencedHandle(state->fDataRef, state->fDataRefType);
  return *h != nullptr ? OSErr(noErr) : OSErr(nilHandleErr);
}

// Both numbers are positions in the source. Equal values are allowed and select an empty range.
ComponentResult GraphicsImportSetDataReferenceOffsetAndLimit(GraphicsImportComponent ci, unsigned long offset,
                                                             unsigned long limit) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (limit < offset) return paramErr;
  state->fOffset = offset;
  state->fLimit = limit;
  // What was read came from the old range, so it goes, along with the chosen image and source
  // rectangle.
  state->DropData();
  return noErr;
}

ComponentResult GraphicsImportGetDataReferenceOffsetAndLimit(GraphicsImportComponent ci, unsigned long* offset,
                                                             unsigned long* limit) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  if (offset != nullptr) *offset = state->fOffset;
  if (limit != nullptr) *limit = state->fLimit;
  return noErr;
}

// The offset counts from the start of the whole source, not from the offset set on the importer,
// so it can go straight to GraphicsImportReadData.
ComponentResult GraphicsImportGetDataOffsetAndSize(GraphicsImportComponent ci, unsigned long* offset,
                                                   unsigned long* size) {
  return GuardedResult([&]() -> ComponentResult {
    if (offset != nullptr) *offset = 0;
    if (size != nullptr) *size = 0;
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    err = state->Load();
    if (err != noErr) return err;
    if (offset != nullptr) *offset = (unsigned long)state->Current().dataOffset;
    if (size != nullptr) *size = (unsigned long)state->Current().dataSize;
    return noErr;
  });
}

// Reads raw bytes at a position in the whole source. It opens the source itself and does not call
// Load, so it also works on data that no format recognises.
ComponentResult GraphicsImportReadData(GraphicsImportComponent ci, void* dataPtr, unsigned long dataOffset,
                                       unsigned long dataSize) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (dataPtr == nullptr && dataSize > 0) return paramErr;
    if (state->fDataRef == nullptr) return dataNoDataRef;
    CDataSourceRef source;
    err = OpenImporterDataRef(state->fDataRef, state->fDataRefType, &source);
    if (err != noErr) return err;
    // The sum is formed in 64 bits, so a large offset and size cannot wrap round and pass below
    // the limit.
    if (state->fLimit != 0xFFFFFFFFUL && SInt64(dataOffset) + SInt64(dataSize) > SInt64(state->fLimit))
      return endOfDataReached;
    // The length is handed on as a long, so it must fit a signed 32-bit number.
    if (dataSize > 0x7FFFFFFFUL) return endOfDataReached;
    return dataSize == 0 ? OSErr(noErr) : source->Read(SInt64(dataOffset), long(dataSize), dataPtr);
  });
}

ComponentResult GraphicsImportValidate(GraphicsImportComponent ci, Boolean* valid) {
  return GuardedResult([&]() -> ComponentResult {
    if (valid != nullptr) *valid = false;
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (valid == nullptr) return paramErr;
    err = state->Load();
    // Bad data are an answer, not a failure: valid stays false with noErr. Other errors, such as
    // having no data reference, are returned.
    if (err == codecBadDataErr) return noErr;
    if (err != noErr) return err;
    *valid = true;
    return noErr;
  });
}

// ---- images ----

ComponentResult GraphicsImportGetNaturalBounds(GraphicsImportComponent ci, Rect* naturalBounds) {
  return GuardedResult([&]() -> ComponentResult {
    if (naturalBounds != nullptr) *naturalBounds = Rect{0, 0, 0, 0};
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (naturalBounds == nullptr) return paramErr;
    err = state->Load();
    if (err != noErr) return err;
    *naturalBounds = Rect{0, 0, short(state->Current().height), short(state->Current().width)};
    return noErr;
  });
}

// Each call makes a new handle, which the caller disposes.
ComponentResult GraphicsImportGetImageDescription(GraphicsImportComponent ci, ImageDescriptionHandle* desc) {
  return GuardedResult([&]() -> ComponentResult {
    if (desc != nullptr) *desc = nullptr;
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (desc == nullptr) return paramErr;
    err = state->Load();
    if (err != noErr) return err;
    return NewImageDescription(state->Current(), desc);
  });
}

ComponentResult GraphicsImportGetImageCount(GraphicsImportComponent ci, unsigned long* imageCount) {
  return GuardedResult([&]() -> ComponentResult {
    if (imageCount != nullptr) *imageCount = 0;
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (imageCount == nullptr) return paramErr;
    err = state->Load();
    if (err != noErr) return err;
    *imageCount = (unsigned long)state->fFile.images.size();
    return noErr;
  });
}

// The data are loaded first, so the index is tested against the real number of images. Decoding
// waits until Pixels finds that its kept image has another index.
ComponentResult GraphicsImportSetImageIndex(GraphicsImportComponent ci, unsigned long imageIndex) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    err = state->Load();
    if (err != noErr) return err;
    if (imageIndex < 1 || imageIndex > state->fFile.images.size()) return paramErr;
    state->fIndex = imageIndex;
    // The source rectangle was chosen for the image before, so the new one starts with its full
    // size. The matrix is kept.
    state->fHasSourceRect = false;
    return noErr;
  });
}

// Does not load, so it answers before the data are read as well.
ComponentResult GraphicsImportGetImageIndex(GraphicsImportComponent ci, unsigned long* imageIndex) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (imageIndex != nullptr) *imageIndex = 0;
  if (state == nullptr) return err;
  if (imageIndex == nullptr) return paramErr;
  *imageIndex = state->fIndex;
  return noErr;
}

// Adds to the user data the caller passes in. If one item fails, those added before it remain.
ComponentResult GraphicsImportGetMetaData(GraphicsImportComponent ci, void* userData) {
  return GuardedResult([&]() -> ComponentResult {
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    UserData ud = static_cast<UserData>(userData);
    if (ud == nullptr) return paramErr;
    err = state->Load();
    if (err != noErr) return err;
    const CImageInfo& image = state->Current();
    // Wraps the bytes in a temporary handle, as the user data calls require, and frees it whether
    // or not the item was added.
    auto add = [&](OSType type, const void* bytes, size_t count, bool text) -> OSErr {
      Handle h = nullptr;
      OSErr e = PtrToHand(bytes, &h, long(count));
      if (e != noErr) return e;
      e = text ? AddUserDataText(ud, h, type, 1, 0) : AddUserData(ud, h, type);
      DisposeHandle(h);
      return e;
    };
    if (!image.kinds.empty()) {
      // The kinds become one item of big-endian four-byte codes, so three kinds make 12 bytes.
      CBytes codes(image.kinds.size() * 4);
      for (size_t i = 0; i < image.kinds.size(); i++) Put32(codes.data() + 4 * i, image.kinds[i]);
      if ((err = add(kQTMetaDataImageKindType, codes.data(), codes.size(), false)) != noErr) return err;
    }
    if (!image.exif.empty() && (err = add('exif', image.exif.data(), image.exif.size(), false)) != noErr) return err;
    if (!image.iptc.empty() && (err = add('iptc', image.iptc.data(), image.iptc.size(), false)) != noErr) return err;
    for (const auto& text : image.texts)
      if ((err = add(text.first, text.second.data(), text.second.size(), true)) != noErr) return err;
    return noErr;
  });
}

ComponentResult GraphicsImportGetColorSyncProfile(GraphicsImportComponent ci, Handle* profile) {
  return GuardedResult([&]() -> ComponentResult {
    if (profile != nullptr) *profile = nullptr;
    ComponentResult err;
    CGraphicsImporterState* state = Importer(ci, &err);
    if (state == nullptr) return err;
    if (profile == nullptr) return paramErr;
    err = state->Load();
    if (err != noErr) return err;
    const CBytes& icc = state->Current().icc;
    // An image without a profile is no error: the caller gets noErr and a null handle.
    return icc.empty() ? OSErr(noErr) : PtrToHand(icc.data(), profile, long(icc.size()));
  });
}

// The list comes from the component's traits and not from any data. SubtypeByNames relies on that
// when it asks importers that have none.
ComponentResult GraphicsImportGetMIMETypeList(GraphicsImportComponent ci, void* qtAtomContainerPtr) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  return CopyMimeList(state->Traits(), static_cast<Handle*>(qtAtomContainerPtr));
}

ComponentResult GraphicsImportGetExportSettingsAsAtomContainer(GraphicsImportComponent ci, void* qtAtomContainerPtr) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  QTAtomContainer* out = static_cast<QTAtomContainer*>(qtAtomContainerPtr);
  if (out == nullptr) return paramErr;
  *out = nullptr;
  // Without stored settings the caller gets a new, empty container, so success always yields one
  // to dispose.
  if (state->fExportSettings == nullptr) return QTNewAtomContainer(out);
  Handle copy = state->fExportSettings;
  err = HandToHand(&copy);
  // The output is filled only once the copy exists, so the stored settings never reach the caller
  // directly.
  if (err == noErr) *out = copy;
  return err;
}

// Keeps a copy, so the caller may dispose its container. Setting new data does not clear the
// settings.
ComponentResult GraphicsImportSetExportSettingsFromAtomContainer(GraphicsImportComponent ci, void* qtAtomContainer) {
  ComponentResult err;
  CGraphicsImporterState* state = Importer(ci, &err);
  if (state == nullptr) return err;
  Handle settings = static_cast<Handle>(qtAtomContainer);
  if (settings == nullptr || !TLMem_IsHandle(settings)) return paramErr;
  Handle copy = settings;
  err = HandToHand(&copy);
  if (err != noErr) return err;
  // The old settings go only after the new copy is made, so running out of memory leaves them in
  // force.
  if (state->fExportSettings != nullptr) DisposeHandle(state->fExportSettings);
  state->fExportSettings = copy;
  return noErr;
}
