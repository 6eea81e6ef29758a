/*
 * Opens graphics importer components from files, URLs and data in memory, and tracks them in two
 * process-wide lists. The memory openers copy the source, open a component, register it and then
 * hand it the copy; the file and URL openers let QuickTime choose the component. The object
 * openers wrap these: they make and register a CImporter, then let the component form fill its
 * instance field. Replacing data and destroying a component both ask it for its current handle, so
 * that handle must be fetched before the component is given another or closed.
 */
#include "ImporterFactory.h"

#include <string.h>

#include <new>

#include "ComponentCatalogues.h"
#include "HandleUtils.h"
#include "Importer.h"
#include "MacMemory.h"
#include "PictureBridge.h"
#include "ScopeGuards.h"

CImporterFactory gImporterFactory;
// CreateImporter is virtual and OpenObject calls it through this pointer, so pointing it at an
// instance of a derived factory changes the class of the objects made.
CImporterFactory* CImporterFactory::fImporterFactory = &gImporterFactory;
// Both lists stay null until InitFactory or the first link makes them; lookup and unlink take a
// null list for an empty one.
generic_list* CImporterFactory::fComponents = nullptr;
generic_list* CImporterFactory::fImporters = nullptr;

namespace {

// Registers an instance just opened; one that cannot be registered is closed (and null).
OSErr RegisterOpened(ComponentInstance* importer) {
  // With no instance there is nothing to register and the answer is noErr, so callers must look at
  // the opening error or the instance as well.
  if (*importer == nullptr) return noErr;
  OSErr err = CImporterFactory::LinkComponent(*importer);
  if (err != noErr) {
    // An unregistered instance would be out of reach of DestroyImporter, which ignores what the
    // list does not hold, and of DeinitFactory.
    CloseComponent(*importer);
    *importer = nullptr;
  }
  return err;
}

void DisposeIfAny(Handle h) {
  if (h != nullptr) DisposeHandle(h);
}

// How a private copy of the caller's data is made.
enum class ECopy { kQTML, kASI, kPict, kASIPict };

// A new QuickTime handle holding the source's bytes, behind the 512-byte zero header of a PICT
// file for pictures. On failure *copy is null.
OSErr MakeDataCopy(Handle source, ECopy how, Handle* copy) {
  *copy = nullptr;
  OSErr err = noErr;
  switch (how) {
    case ECopy::kQTML: err = CopyQTMLHandle(source, copy); break;
    case ECopy::kASI: err = CopyASIHandleToQTMLHandle(source, copy); break;
    // Both picture kinds take this path and their bytes are copied unchanged. A picture of 1000
    // bytes gives a handle of 1512, with the picture at offset 512.
    case ECopy::kPict:
    case ECopy::kASIPict: {
      const Size size = GetHandleSize(source);
      err = ResizeOrNewQTMLHandle(copy, size + kPictFileHeaderSize);
      if (err == noErr) {
        memset(**copy, 0, kPictFileHeaderSize);
        memcpy(**copy + kPictFileHeaderSize, *source, size_t(size));
      }
      break;
    }
  }
  // A copier that reports success without a handle counts as out of memory, so noErr guarantees
  // callers a non-null copy.
  if (err == noErr && *copy == nullptr) err = memFullErr;
  if (err != noErr) {
    DisposeIfAny(*copy);
    *copy = nullptr;
  }
  return err;
}

// The importer's own data copy: null (and noErr) when it reads other data or none.
OSErr CurrentDataHandle(ComponentInstance importer, Handle* data) {
  *data = nullptr;
  // The handle received is the one the importer reads, not a duplicate: callers copy it, or
  // dispose of it once the importer no longer uses it.
  ComponentResult result = GraphicsImportGetDataHandle(importer, data);
  if (result == nilHandleErr) {
    *data = nullptr;
    return noErr;
  }
  return OSErr(result);
}

// Gives the copy to the importer through a handle data reference; on failure the copy is
// disposed of.
OSErr GiveData(ComponentInstance importer, Handle copy) {
  // The importer goes on reading this handle after the call returns, so the Memory Manager must
  // not be free to purge it.
  HNoPurge(copy);
  OSErr err = OSErr(QTUtils_SetGraphicsImporterDataHandleThruDataRef(importer, copy));
  if (err != noErr) DisposeHandle(copy);
  return err;
}

// Opens the importer of the subtype and gives it the private copy, which it owns from then on
// (the copy is disposed of when either step fails).
OSErr OpenWithCopy(Handle copy, OSType subtype, ComponentInstance* importer) {
  OSErr err;
  {
    SQTMLWMgrPortSetter port;
    err = OpenADefaultComponent(GraphicsImporterComponentType, subtype, importer);
  }
  if (err == noErr && *importer == nullptr) err = memFullErr;
  // Registration comes before the data are given, so an instance whose data are refused is still
  // known to DestroyImporter.
  if (err == noErr) err = RegisterOpened(importer);
  if (err != noErr) {
    *importer = nullptr;
    DisposeHandle(copy);
    return err;
  }
  // An error here leaves *importer set: the component is open and registered, and the caller must
  // destroy it.
  return GiveData(*importer, copy);
}

OSErr OpenForData(Handle data, ECopy how, OSType subtype, ComponentInstance* importer) {
  *importer = nullptr;
  if (data == nullptr) return nilHandleErr;
  Handle copy = nullptr;
  // The copy is made first, so running out of memory here costs no open component and leaves
  // *importer null.
  OSErr err = MakeDataCopy(data, how, &copy);
  if (err != noErr) return err;
  return OpenWithCopy(copy, subtype, importer);
}

OSErr OpenForURLHandle(Handle url, ComponentInstance* importer) {
  *importer = nullptr;
  OSErr err;
  {
    SQTMLWMgrPortSetter port;
    err = GetGraphicsImporterForDataRef(url, 'url ', importer);
  }
  // Registers whatever instance the call set, even beside an error; the opening error then wins
  // over the registration error.
  OSErr linked = RegisterOpened(importer);
  return err != noErr ? err : linked;
}

// Replaces the importer's data with a private copy of the source.
OSErr ReplaceData(ComponentInstance importer, Handle source, ECopy how) {
  if (source == nullptr) return nilHandleErr;
  Handle previous = nullptr;
  // Asked now, because once GiveData succeeds the importer would name the new copy and the old
  // handle could no longer be found.
  OSErr err = CurrentDataHandle(importer, &previous);
  if (err != noErr) return err;
  Handle copy = nullptr;
  err = MakeDataCopy(source, how, &copy);
  if (err != noErr) return err;
  err = GiveData(importer, copy);
  // The old handle goes last, since the importer reads from it until GiveData has succeeded. After
  // a failure it stays in place.
  if (err == noErr) DisposeIfAny(previous);
  return err;
}

}  // namespace

// Callers have already cleared *out and checked their arguments. The object is registered and
// stored in *out before the opener runs, so a failed opening still hands over an object to
// destroy; when creation or registration fails, *out stays null. The opener writes straight into
// the object's fImporter.
template <class Opener>
OSErr CImporterFactory::OpenObject(CImporter** out, Opener open) {
  CImporter* object = fImporterFactory->CreateImporter();
  if (object == nullptr) return memFullErr;
  OSErr err = LinkImporter(object);
  if (err != noErr) {
    delete object;
    return err;
  }
  *out = object;
  return open(&object->fImporter);
}

CImporter* CImporterFactory::CreateImporter() { return new (std::nothrow) CImporter(); }

// ---- openers, component form ----

OSErr CImporterFactory::NewImporter(OSType subtype, ComponentInstance* importer) {
  *importer = nullptr;
  OSErr err;
  {
    SQTMLWMgrPortSetter port;
    err = OpenADefaultComponent(GraphicsImporterComponentType, subtype, importer);
  }
  // An instance value left beside an error is dropped, so RegisterOpened finds null and registers
  // nothing. The file and URL openers keep such an instance.
  if (err != noErr) *importer = nullptr;
  OSErr linked = RegisterOpened(importer);
  return err != noErr ? err : linked;
}

OSErr CImporterFactory::NewImporterForFile(const FSSpec* file, ComponentInstance* importer) {
  *importer = nullptr;
  OSErr err;
  {
    SQTMLWMgrPortSetter port;
    err = GetGraphicsImporterForFile(file, importer);
  }
  OSErr linked = RegisterOpened(importer);
  return err != noErr ? err : linked;
}

OSErr CImporterFactory::NewImporterForURL(Handle url, ComponentInstance* importer) {
  *importer = nullptr;
  if (url == nullptr) return nilHandleErr;
  Handle copy = nullptr;
  OSErr err = MakeDataCopy(url, ECopy::kQTML, &copy);
  if (err != noErr) return err;
  err = OpenForURLHandle(copy, importer);
  // The URL handle serves the opening call alone and goes whatever that answered; it does not
  // become the importer's data.
  DisposeHandle(copy);
  return err;
}

OSErr CImporterFactory::NewImporterForURL(const char* url, long length, ComponentInstance* importer) {
  *importer = nullptr;
  // A null url is accepted with length 0 and stands for an empty string.
  if (length < 0 || (url == nullptr && length > 0)) return paramErr;
  Handle copy = nullptr;
  // One byte more than the characters: "abc" with length 3 takes 4 bytes, and the NUL lands at
  // offset 3.
  OSErr err = NewQTMLHandle(&copy, length + 1, false);
  if (err != noErr) return err;
  if (length > 0) memcpy(*copy, url, size_t(length));
  (*copy)[length] = 0;
  err = OpenForURLHandle(copy, importer);
  DisposeHandle(copy);
  return err;
}

OSErr CImporterFactory::NewImporterForData(Handle data, OSType subtype, ComponentInstance* importer) {
  return OpenForData(data, ECopy::kQTML, subtype, importer);
}

OSErr CImporterFactory::NewImporterForBuffer(const void* buffer, long size, OSType subtype,
                                             ComponentInstance* importer) {
  *importer = nullptr;
  if (buffer == nullptr || size < 1) return nilHandleErr;
  Handle bytes = nullptr;
  OSErr err = PtrToHand(buffer, &bytes, size);
  if (err != noErr) return err;
  // The bytes are a private copy already, so MakeDataCopy is skipped and ownership passes straight
  // to OpenWithCopy.
  return OpenWithCopy(bytes, subtype, importer);
}

OSErr CImporterFactory::NewImporterForPict(PicHandle picture, ComponentInstance* importer) {
  return OpenForData(reinterpret_cast<Handle>(picture), ECopy::kPict, 'PICT', importer);
}

OSErr CImporterFactory::NewImporterForASIData(Handle data, OSType subtype, ComponentInstance* importer) {
  return OpenForData(data, ECopy::kASI, subtype, importer);
}

OSErr CImporterFactory::NewImporterForASIPict(PicHandle picture, ComponentInstance* importer) {
  return OpenForData(reinterpret_cast<Handle>(picture), ECopy::kASIPict, 'PICT', importer);
}

// ---- openers, object form ----

OSErr CImporterFactory::NewImporter(OSType subtype, CImporter** importer) {
  *importer = nullptr;
  // The ComponentInstance* parameter makes the inner call pick the component overload rather than
  // this one.
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporter(subtype, ci); });
}

OSErr CImporterFactory::NewImporterForFile(const FSSpec* file, CImporter** importer) {
  *importer = nullptr;
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporterForFile(file, ci); });
}

OSErr CImporterFactory::NewImporterForURL(Handle url, CImporter** importer) {
  *importer = nullptr;
  // Checked here although the component form checks too: past this point an object is made and
  // handed out even on an error, while a null url leaves *importer null.
  if (url == nullptr) return nilHandleErr;
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporterForURL(url, ci); });
}

OSErr CImporterFactory::NewImporterForURL(const char* url, long length, CImporter** importer) {
  *importer = nullptr;
  if (length < 0 || (url == nullptr && length > 0)) return paramErr;
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporterForURL(url, length, ci); });
}

OSErr CImporterFactory::NewImporterForData(Handle data, OSType subtype, CImporter** importer) {
  *importer = nullptr;
  if (data == nullptr) return nilHandleErr;
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporterForData(data, subtype, ci); });
}

OSErr CImporterFactory::NewImporterForBuffer(const void* buffer, long size, OSType subtype, CImporter** importer) {
  *importer = nullptr;
  if (buffer == nullptr || size < 1) return nilHandleErr;
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporterForBuffer(buffer, size, subtype, ci); });
}

OSErr CImporterFactory::NewImporterForPict(PicHandle picture, CImporter** importer) {
  *importer = nullptr;
  if (picture == nullptr) return nilHandleErr;
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporterForPict(picture, ci); });
}

OSErr CImporterFactory::NewImporterForASIData(Handle data, OSType subtype, CImporter** importer) {
  *importer = nullptr;
  if (data == nullptr) return nilHandleErr;
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporterForASIData(data, subtype, ci); });
}

OSErr CImporterFactory::NewImporterForASIPict(PicHandle picture, CImporter** importer) {
  *importer = nullptr;
  if (picture == nullptr) return nilHandleErr;
  return OpenObject(importer, [&](ComponentInstance* ci) { return NewImporterForASIPict(picture, ci); });
}

// ---- data ----

OSErr CImporterFactory::SetImporterData(ComponentInstance importer, Handle data) {
  return ReplaceData(importer, data, ECopy::kQTML);
}

OSErr CImporterFactory::SetImporterASIData(ComponentInstance importer, Handle data) {
  return ReplaceData(importer, data, ECopy::kASI);
}

OSErr CImporterFactory::SetImporterPictData(ComponentInstance importer, PicHandle picture) {
  return ReplaceData(importer, reinterpret_cast<Handle>(picture), ECopy::kPict);
}

OSErr CImporterFactory::SetImporterASIPictData(ComponentInstance importer, PicHandle picture) {
  return ReplaceData(importer, reinterpret_cast<Handle>(picture), ECopy::kASIPict);
}

OSErr CImporterFactory::SetImporterData(CImporter* importer, Handle data) {
  // A null object is passed on as a null instance. ReplaceData looks at the data first, so null
  // data answer nilHandleErr whatever the object.
  return SetImporterData(importer != nullptr ? importer->fImporter : nullptr, data);
}

OSErr CImporterFactory::SetImporterASIData(CImporter* importer, Handle data) {
  return SetImporterASIData(importer != nullptr ? importer->fImporter : nullptr, data);
}

OSErr CImporterFactory::SetImporterPictData(CImporter* importer, PicHandle picture) {
  return SetImporterPictData(importer != nullptr ? importer->fImporter : nullptr, picture);
}

OSErr CImporterFactory::SetImporterASIPictData(CImporter* importer, PicHandle picture) {
  return SetImporterASIPictData(importer != nullptr ? importer->fImporter : nullptr, picture);
}

OSErr CImporterFactory::GetImporterData(ComponentInstance importer, Handle* data) {
  *data = nullptr;
  Handle current = nullptr;
  OSErr err = CurrentDataHandle(importer, &current);
  // Having no data in memory is a success with *data null, so callers must test the handle as well
  // as the error.
  if (err != noErr || current == nullptr) return err;
  // The current handle still belongs to the importer and is not disposed of here; the caller owns
  // the duplicate.
  err = CopyQTMLHandle(current, data);
  if (err != noErr) {
    DisposeIfAny(*data);
    *data = nullptr;
  }
  return err;
}

OSErr CImporterFactory::GetImporterASIData(ComponentInstance importer, Handle* data) {
  *data = nullptr;
  Handle current = nullptr;
  OSErr err = CurrentDataHandle(importer, &current);
  if (err != noErr || current == nullptr) return err;
  err = CopyQTMLHandleToASIHandle(current, data);
  if (err != noErr) {
    DisposeIfAny(*data);
    *data = nullptr;
  }
  return err;
}

OSErr CImporterFactory::GetImporterData(CImporter* importer, Handle* data) {
  return GetImporterData(importer != nullptr ? importer->fImporter : nullptr, data);
}

OSErr CImporterFactory::GetImporterASIData(CImporter* importer, Handle* data) {
  return GetImporterASIData(importer != nullptr ? importer->fImporter : nullptr, data);
}

// ---- registries ----

OSErr CImporterFactory::LinkImporter(CImporter* importer) {
  // Linking works before start-up has run, because a missing list is made on demand.
  if (fImporters == nullptr) InitFactory();
  return GenericListAdd(fImporters, importer);
}

void CImporterFactory::UnlinkImporter(CImporter* importer) {
  if (fImporters != nullptr) GenericListRemove(fImporters, importer);
}

Boolean CImporterFactory::IsAnImporter(const CImporter* importer) {
  // The pointer is looked up and not read through here, so callers may ask about an object that is
  // already destroyed. An address reused by a newer registered object is found too.
  return importer != nullptr && fImporters != nullptr && GenericListContains(fImporters, importer);
}

OSErr CImporterFactory::LinkComponent(ComponentInstance importer) {
  if (fComponents == nullptr) InitFactory();
  return GenericListAdd(fComponents, importer);
}

void CImporterFactory::UnlinkComponent(ComponentInstance importer) {
  if (fComponents != nullptr) GenericListRemove(fComponents, importer);
}

Boolean CImporterFactory::IsAComponent(ComponentInstance importer) {
  return importer != nullptr && fComponents != nullptr && GenericListContains(fComponents, importer);
}

void CImporterFactory::DestroyImporter(CImporter* importer) {
  if (!IsAnImporter(importer)) return;
  // Off the list before the delete, so the registry holds no pointer to a freed object while the
  // destructor runs.
  UnlinkImporter(importer);
  delete importer;
}

void CImporterFactory::DestroyImporter(ComponentInstance importer) {
  if (!IsAComponent(importer)) return;
  UnlinkComponent(importer);
  Handle data = nullptr;
  // The handle is fetched while the component is open and disposed of after it is closed: a closed
  // component cannot be asked, and an open one may still read the data.
  CurrentDataHandle(importer, &data);
  CloseComponent(importer);
  DisposeIfAny(data);
}

void CImporterFactory::_DestroyImporter(void* importer, void*) { DestroyImporter(static_cast<CImporter*>(importer)); }

void CImporterFactory::_DestroyComponent(void* importer, void*) {
  DestroyImporter(static_cast<ComponentInstance>(importer));
}

void CImporterFactory::InitFactory() {
  // Each list is tested on its own, so a second call keeps the entries already held.
  if (fComponents == nullptr) fComponents = GenericListCreate();
  if (fImporters == nullptr) fImporters = GenericListCreate();
}

void CImporterFactory::DeinitFactory() {
  // The objects first: each closes its own component. Then the components opened bare.
  // GenericListForEach walks a copy of the list, so destroying (and unlinking) is safe.
  if (fImporters != nullptr) GenericListForEach(fImporters, &_DestroyImporter, nullptr);
  if (fComponents != nullptr) GenericListForEach(fComponents, &_DestroyComponent, nullptr);
  GenericListDestroy(fImporters);
  GenericListDestroy(fComponents);
  // Null again, so the membership tests answer false and a later link makes fresh lists.
  fImporters = nullptr;
  fComponents = nullptr;
}

// ---- colour and row-bytes helpers ----

short CalcRowBytes(long width, long depth) {
  long bytes;
  // Rounds up to whole bytes, then to an even count: 17 pixels at depth 1 need 3 bytes and give 4;
  // 5 pixels at depth 8 give 6. Depth 24 takes four bytes a pixel, like 32.
  switch (depth) {
    case 1: bytes = (width + 7) / 8; break;
    case 2: bytes = (width + 3) / 4; break;
    case 4: bytes = (width + 1) / 2; break;
    case 8: bytes = width; break;
    case 16: bytes = 2 * width; break;
    case 24:
    case 32: bytes = 4 * width; break;
    default: return 0;
  }
  return short((bytes + 1) & ~1L);
}

RGBColor Color32ToRGB(long color) {
  RGBColor rgb;
  // Multiplying by 257 puts the byte in both halves: 0x80 becomes 0x8080 and 0xFF becomes 0xFFFF,
  // so full intensity stays full.
  rgb.red = UInt16(((color >> 16) & 0xFF) * 257);
  rgb.green = UInt16(((color >> 8) & 0xFF) * 257);
  rgb.blue = UInt16((color & 0xFF) * 257);
  return rgb;
}

long RGBToColor32(const RGBColor* color) {
  // Keeps the high byte of each component, so 0x1234 becomes 0x12. A colour made by Color32ToRGB
  // comes back with its low 24 bits unchanged.
  return (long(color->red >> 8) << 16) | (long(color->green >> 8) << 8) | long(color->blue >> 8);
}

// Compares all 16 bits: 0x8080 and 0x80FF differ here, although RGBToColor32 gives 0x80 for both.
Boolean EqualRGB(const RGBColor* a, const RGBColor* b) {
  return a->red == b->red && a->green == b->green && a->blue == b->blue;
}

Boolean EqualColor32(long a, long b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); }
