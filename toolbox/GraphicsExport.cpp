// Exports through a graphics exporter with settings adapted to the image, and the settings
// container's children this code reads and writes.
#include "GraphicsExport.h"

#include <string.h>

#include "Aliases.h"
#include "BigEndian.h"
#include "ComponentCatalogues.h"
#include "ComponentUtils.h"
#include "ExportDialogs.h"
#include "FileLocations.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "OffscreenUtils.h"
#include "PictureBridge.h"
#include "ScopeGuards.h"

// Thumbnail size in pixels, read by ApplyThumbnailSetting at each call, so a change takes effect
// with the next export. Both are stored unscaled, with no regard to the image's own proportions.
long gExportExifThumbWidth = 160;
long gExportExifThumbHeight = 120;

namespace {

constexpr OSType kVideAtom = 'vide', kSpatialAtom = 'sptl', kThumbnailAtom = 'thum', kExifAtom = 'exif',
                 kMetadataAtom = 'meta', kProfileAtom = 'iccp', kResolutionAtom = 'reso';
constexpr OSType kIPTCType = 'iptc';
// PostExportToDataRefInjectIPTC answers this when the output is too short, lacks the FF D8 start
// or ends before a scan marker is found. The next code is kept for a segment whose length field is
// below 2.
constexpr OSErr kMalformedJPEGErr = -2026;
constexpr OSErr kBadJPEGSegmentErr = -8969;
// Size in bytes of the spatial settings. Both depth functions refuse any other size, because they
// address the depth by a fixed offset.
constexpr long kSpatialSize = 14;
constexpr long kMaxIPTCSize = 65535 - 16;  // the APP13 length field counts 16 bytes besides the data
// Fixed holds the whole part in its upper 16 bits, so 72 dpi is 0x00480000.
constexpr Fixed k72dpi = 72L << 16;

// An open instance is accepted where a Component is expected, hence the cast. A failure gives 0,
// which equals neither the JPEG nor the TIFF type, so callers take such an exporter as one without
// Exif or IPTC.
OSType ExporterSubType(GraphicsExportComponent exporter) {
  ComponentDescription cd;
  return Ost_GetComponentInfo(reinterpret_cast<Component>(exporter), &cd, nullptr, nullptr, nullptr) == noErr
             ? cd.componentSubType
             : 0;
}

OSErr FindOrInsertChild(QTAtomContainer settings, QTAtom vide, OSType type, QTAtom* atom) {
  *atom = QTFindChildByIndex(settings, vide, type, 1, nullptr);
  if (*atom != 0) return noErr;
  // Id 0 and index 0 let QuickTime choose a free id and append the atom. It starts without data;
  // SetChild fills it next.
  return QTInsertChild(settings, vide, type, 0, 0, 0, nullptr, atom);
}

// Replaces the data of the first child of this type or creates that child, so repeated calls do
// not pile up duplicates. The const cast only satisfies the toolbox signature; the data are read,
// not changed.
OSErr SetChild(QTAtomContainer settings, QTAtom vide, OSType type, const void* data, long size) {
  QTAtom atom = 0;
  OSErr err = FindOrInsertChild(settings, vide, type, &atom);
  if (err == noErr) err = QTSetAtomData(settings, atom, size, const_cast<void*>(data));
  return err;
}

// A missing child counts as success, so callers need not test for it first. Only the first child
// of the type is removed.
OSErr RemoveChild(QTAtomContainer settings, QTAtom vide, OSType type) {
  QTAtom atom = QTFindChildByIndex(settings, vide, type, 1, nullptr);
  return atom != 0 ? QTRemoveAtom(settings, atom) : OSErr(noErr);
}

// A null handle means "no such setting" and removes the child, which clears a value left over from
// earlier settings. A handle of size 0 is not null and still leaves a child.
OSErr SetChildFromHandle(QTAtomContainer settings, QTAtom vide, OSType type, Handle data) {
  if (!data) return RemoveChild(settings, vide, type);
  // Setting the atom can grow the container and move memory, so the data must stay locked while a
  // plain pointer to them is in use.
  SHandleLocker lock(data);
  return SetChild(settings, vide, type, *data, GetHandleSize(data));
}

QTAtom FindVide(QTAtomContainer settings) {
  return settings ? QTFindChildByIndex(settings, kParentAtomIsContainer, kVideAtom, 1, nullptr) : 0;
}

// The description of the input's image (the caller's), null for a kind not listed or a failure.
ImageDescriptionHandle InputDescription(GraphicInput* input, bool* owned) {
  *owned = true;
  // A null result needs no disposal whatever the owned flag says. Callers test the description
  // first and dispose of it only when the flag is true.
  ImageDescriptionHandle desc = nullptr;
  if (!input) return nullptr;
  switch (input->kind) {
    case kGraphicInputImporter:
      if (GraphicsImportGetImageDescription(static_cast<GraphicsImportComponent>(input->source), &desc) != noErr)
        desc = nullptr;
      break;
    case kGraphicInputGWorld:
      if (!input->source ||
          MakeImageDescriptionForPixMap(GetGWorldPixMap(static_cast<GWorldPtr>(input->source)), &desc) != noErr)
        desc = nullptr;
      break;
    case kGraphicInputPixMap:
      if (!input->source || MakeImageDescriptionForPixMap(static_cast<PixMapHandle>(input->source), &desc) != noErr)
        desc = nullptr;
      break;
    case kGraphicInputPtr:
      *owned = false;
      // This description belongs to the input itself; disposing of it would leave the input with a
      // dead handle.
      desc = input->description;
      break;
    default:
      break;
  }
  return desc;
}

bool HasMetadata(GraphicInput* input, UInt32 flags) {
  return (flags & kGraphicExportEmbedMetadata) && input && input->metadata;
}

// Whether the metadata hold a type beginning with one of the two-character prefixes.
bool MetadataTypeBegins(UserData metadata, const char* const* prefixes, int count) {
  // Type 0 both starts the walk and marks its end. Each type is compared by its two upper bytes:
  // 'exif' gives 'e' and 'x' and so matches the prefix "ex".
  for (OSType type = GetNextUserDataType(metadata, 0); type != 0; type = GetNextUserDataType(metadata, type)) {
    const char first = static_cast<char>(type >> 24), second = static_cast<char>(type >> 16);
    for (int i = 0; i < count; ++i)
      if (prefixes[i][0] == first && prefixes[i][1] == second) return true;
  }
  return false;
}

// Copies the container's bytes into *h (resized, or made when null).
OSErr CopyContainerInto(QTAtomContainer container, Handle* h) {
  const Size size = GetHandleSize(container);
  OSErr err = ResizeOrNewHandle(h, size);
  // Both handles are dereferenced only after the resize, since allocating may move either block.
  if (err == noErr && size > 0) memcpy(**h, *container, static_cast<size_t>(size));
  return err;
}

}  // namespace

// ---- exports ----

OSErr QTUtils_ExportToDataRef(GraphicInput* input, Handle dataRef, OSType dataRefType, Component exporter,
                              Handle* settings, UInt32 flags) {
  if (!input) return paramErr;
  SOwnedComponent instance;
  OSErr err = OpenAComponent(exporter, instance.Out());
  if (err != noErr) return err;
  // The exporter must know its input before the shared function below runs, because that function
  // sets the output and the settings but not the input.
  err = static_cast<OSErr>(QTUtils_SetGraphicsExportInput(instance, input));
  if (err != noErr) return err;
  return QTUtils_ExportToDataRefWithExporter(input, dataRef, dataRefType, instance, settings, flags);
}

// Expects an exporter whose input is already set. The order is output, settings, depth, export,
// IPTC insertion, then reading the settings back. An error ends the sequence, and the caller's
// settings are written only in the last step.
OSErr QTUtils_ExportToDataRefWithExporter(GraphicInput* input, Handle dataRef, OSType dataRefType,
                                          GraphicsExportComponent exporter, Handle* settings, UInt32 flags) {
  if (!input) return paramErr;
  OSErr err = static_cast<OSErr>(GraphicsExportSetOutputDataReference(exporter, dataRef, dataRefType));
  if (err != noErr) return err;
  // The depth is free when the settings name none: the input's own is then written.
  Handle given = settings ? *settings : nullptr;
  // Must be found out before the settings are applied and the depth is set, as the exporter then
  // holds a real depth and no longer shows that none was asked for.
  Boolean depthFree = false;
  if (given) {
    depthFree = GetExportSettingsDepth(given, 0) == 0;
  } else {
    QTAtomContainer current = nullptr;
    if (GraphicsExportGetSettingsAsAtomContainer(exporter, &current) == noErr) {
      depthFree = GetExportSettingsDepth(current, 0) == 0;
      QTDisposeAtomContainer(current);
    } else {
      // Settings that cannot be read name no depth either.
      depthFree = true;
    }
  }
  const short iptcItems = HasMetadata(input, flags) ? CountUserDataType(input->metadata, kIPTCType) : 0;
  OSErr applied = ApplyExportToDataRefSettings(input, exporter, given, flags);
  // Comes after the settings, since applying a whole container would otherwise overwrite this
  // depth.
  if (depthFree) GraphicsExportSetDepth(exporter, GetGraphicInputDepth(input));
  if (applied != noErr) return applied;
  unsigned long written = 0;
  err = static_cast<OSErr>(GraphicsExportDoExport(exporter, &written));
  // A cancelled export is reported with the general cancel code, so callers need not know the
  // codec's own.
  if (err == codecAbortErr) return userCanceledErr;
  if (err != noErr) return err;
  if (iptcItems > 0) {
    err = PostExportToDataRefInjectIPTC(input, exporter, written);
    if (err != noErr) return err;
  }
  // A caller passing the address of a null handle receives a newly made container; one passing
  // null receives nothing.
  if (settings) err = RetrieveExportToDataRefSettings(input, exporter, settings, flags, depthFree);
  return err;
}

OSErr QTUtils_ExportToHandle(GraphicInput* input, Handle* out, OSType format, Handle* settings, UInt32 flags) {
  if (!input || !out) return paramErr;
  // Any earlier handle is disposed of at once, so after a later failure the caller holds null and
  // not stale data.
  if (*out) DisposeHandle(*out);
  *out = nullptr;
  Component exporter = QTUtils_GetComponent(GraphicsExporterComponentType, format);
  if (!exporter) return cantFindHandler;
  SOwnedHandle output(NewHandle(0));
  SOwnedHandle dataRef(NewHandle(sizeof(Handle)));
  if (!output || !dataRef) return memFullErr;
  Handle value = output;
  // A handle data reference is a handle whose contents are the target handle's value. The exporter
  // can grow the target, as its handle value stays the same when the block moves.
  memcpy(*dataRef.Get(), &value, sizeof value);
  OSErr err = QTUtils_ExportToDataRef(input, dataRef, HandleDataHandlerSubType, exporter, settings, flags);
  if (err == noErr) *out = output.Release();
  return err;
}

OSErr QTUtils_ExportToFile(GraphicInput* input, const FSSpec* theSpec, OSType format, Handle* settings, UInt32 flags) {
  if (!input || !theSpec) return paramErr;
  Component exporter = QTUtils_GetComponent(GraphicsExporterComponentType, format);
  if (!exporter) return cantFindHandler;
  // Writing over the file the input importer reads would lose the image.
  if (input->kind == kGraphicInputImporter) {
    FSSpec source;
    // An importer that does not read from a file fails here, and the comparison is then skipped.
    if (GraphicsImportGetDataFile(static_cast<GraphicsImportComponent>(input->source), &source) == noErr &&
        SameQTMLFile(&source, theSpec))
      return dupFNErr;
  }
  // The output goes beside an existing file and replaces it only when whole.
  FSSpec temp;
  // Both codes count as success: fnfErr is the usual answer, naming a file that does not exist
  // yet.
  OSErr err = CreateSafeOutputFileSpec(theSpec, &temp);
  if (err != noErr && err != fnfErr) return err;
  AliasHandle alias = nullptr;
  // An alias to an absent file is still made and comes with fnfErr, so that code must not stop the
  // export.
  err = QTNewAlias(&temp, &alias, true);
  if (err != noErr && err != fnfErr) return err;
  SOwnedHandle dataRef(reinterpret_cast<Handle>(alias));
  err = QTUtils_ExportToDataRef(input, dataRef, AliasDataHandlerSubType, exporter, settings, flags);
  // Gets the export's status, failed or not: an error deletes the temporary file and is passed on,
  // while success moves it into the target's place.
  return CleanupSafeOutputFileSpec(err, theSpec, &temp);
}

// The dialog and the export work on a copy of the settings. The caller's settings change only
// after a successful export, and the file and format are handed back only when that copying worked
// too. After a cancel or an error outSpec stays zeroed and the format keeps its old value.
OSErr QTUtils_ExportToFileWithPrompt(GraphicInput* input, ConstStr255Param defaultName, ConstStr255Param prompt,
                                     FSSpec* outSpec, OSType* format, Handle* settings, UInt32 flags) {
  if (outSpec) memset(outSpec, 0, sizeof *outSpec);
  Handle copy = settings ? *settings : nullptr;
  if (copy) {
    OSErr err = HandToHand(&copy);
    if (err != noErr) return err;
  }
  OSType chosenFormat = format ? *format : 0;
  FSSpec chosen;
  memset(&chosen, 0, sizeof chosen);
  OSErr err = NavExportImageDialog(input, prompt, defaultName, &chosenFormat, &chosen, &copy);
  if (err == noErr) err = QTUtils_ExportToFile(input, &chosen, chosenFormat, &copy, flags);
  if (err == noErr && settings && copy) err = CopyContainerInto(copy, settings);
  if (err == noErr) {
    if (outSpec) *outSpec = chosen;
    if (format) *format = chosenFormat;
  }
  if (copy) DisposeHandle(copy);
  return err;
}

// ---- settings around an export ----

Boolean ShouldEnableExif(GraphicInput* input, GraphicsExportComponent exporter, UInt32 flags) {
  // JPEG tests all three prefixes, TIFF only the first two, so metadata with nothing but "ti"
  // types enable Exif for JPEG alone. For JPEG the thumbnail flag decides only when no metadata
  // are embedded.
  static const char* const kJPEGPrefixes[] = {"ex", "gp", "ti"};
  const OSType subtype = ExporterSubType(exporter);
  const bool metadata = HasMetadata(input, flags);
  if (subtype == kQTFileTypeJPEG)
    return metadata ? MetadataTypeBegins(input->metadata, kJPEGPrefixes, 3)
                    : (flags & kGraphicExportWriteThumbnail) != 0;
  if (subtype == kQTFileTypeTIFF) return metadata && MetadataTypeBegins(input->metadata, kJPEGPrefixes, 2);
  return false;
}

Boolean CanEnableExif(GraphicInput* input, GraphicsExportComponent exporter, QTAtomContainer settings) {
  const OSType subtype = ExporterSubType(exporter);
  if (subtype != kQTFileTypeJPEG && subtype != kQTFileTypeTIFF) return false;
  // A depth named in the settings goes before the input's. With 24 in the settings a 40-deep input
  // still allows Exif; with 0 the input's 40 rules it out.
  const short depth = GetExportSettingsDepth(settings, 0);
  if (depth == 40) return false;
  if (depth == 0 && GetGraphicInputDepth(input) == 40) return false;
  return true;
}

OSErr ApplyExportToDataRefSettings(GraphicInput* input, GraphicsExportComponent exporter, Handle settings,
                                   UInt32 flags) {
  if (!input) return paramErr;
  QTAtomContainer container = settings;
  // Either way the container is this function's own: a duplicate of the given settings or one
  // fetched from the exporter. The caller's handle is therefore never altered here, and the owner
  // below disposes of the container on every path.
  OSErr err = settings ? HandToHand(&container)
                       : static_cast<OSErr>(GraphicsExportGetSettingsAsAtomContainer(exporter, &container));
  if (err != noErr) return err;
  SOwnedHandle owner(container);
  QTAtom vide = FindVide(container);
  if (vide == 0) err = QTInsertChild(container, kParentAtomIsContainer, kVideAtom, 0, 0, 0, nullptr, &vide);
  if (err == noErr) err = ApplyThumbnailSetting(container, vide, (flags & kGraphicExportWriteThumbnail) != 0);
  // Tested on the working container, so the depth given there counts. When a test fails, an Exif
  // child already present is left as it is.
  if (err == noErr && ShouldEnableExif(input, exporter, flags) && CanEnableExif(input, exporter, container))
    err = ApplyExifSetting(container, vide, true);
  if (err == noErr) {
    // Stays null unless metadata are to be embedded, and ApplyTagSetting then removes any tags
    // stored by an earlier export. The profile below follows the same rule.
    SOwnedHandle tags;
    if (HasMetadata(input, flags)) {
      tags.Reset(NewHandle(0));
      err = tags ? PutUserDataIntoHandle(input->metadata, tags) : OSErr(memFullErr);
    }
    if (err == noErr) err = ApplyTagSetting(container, vide, tags);
  }
  if (err == noErr)
    err = ApplyProfileSetting(container, vide, (flags & kGraphicExportEmbedProfile) ? input->profile : nullptr);
  // A resolution already in the settings wins over the input's own.
  if (err == noErr && !HasResolutionSetting(container, vide)) {
    Fixed h = k72dpi, v = k72dpi;
    GetGraphicInputRes(input, &h, &v);
    err = ApplyResolutionSetting(container, vide, h, v);
  }
  // The exporter sees the changes only here, in one step; an earlier error leaves its settings
  // untouched.
  if (err == noErr) err = static_cast<OSErr>(GraphicsExportSetSettingsFromAtomContainer(exporter, container));
  return err;
}

// Takes out what was derived from this one image, so that settings kept for the next export do not
// impose its Exif choice, depth or resolution on another image.
OSErr RetrieveExportToDataRefSettings(GraphicInput* input, GraphicsExportComponent exporter, Handle* settings,
                                      UInt32 flags, Boolean depthFree) {
  if (!settings) return noErr;
  QTAtomContainer container = nullptr;
  // The export itself has succeeded by now, so unreadable or empty settings are no error; the
  // caller's handle just stays as it was.
  if (GraphicsExportGetSettingsAsAtomContainer(exporter, &container) != noErr || !container) return noErr;
  SOwnedHandle owner(container);
  if (GetHandleSize(container) == 0) return noErr;
  OSErr err = noErr;
  const QTAtom vide = FindVide(container);
  if (vide != 0) {
    if (ShouldEnableExif(input, exporter, flags) && CanEnableExif(input, exporter, container))
      err = RemoveExifSetting(container, vide);
    // Puts back 0, "none named". If a 24-bit input was written with a free depth, the next export
    // again finds 0 and takes its own input's depth.
    if (err == noErr && depthFree) err = SetExportSettingsDepth(container, vide, 0);
    if (err == noErr) err = RemoveResolutionSetting(container, vide);
  }
  // A failure to hand the settings back is answered, instead of being reported as success.
  if (err == noErr) err = CopyContainerInto(container, settings);
  return err;
}

// Stores three big-endian 32-bit values: the flag, width and height. With the default size and the
// flag set they are 1, 160 and 120. The child is written for false as well, so it overrides an
// earlier "on".
OSErr ApplyThumbnailSetting(QTAtomContainer settings, QTAtom vide, Boolean thumbnail) {
  UInt8 data[12];
  PutBigEndian32(data, thumbnail ? 1 : 0);
  PutBigEndian32(data + 4, static_cast<UInt32>(gExportExifThumbWidth));
  PutBigEndian32(data + 8, static_cast<UInt32>(gExportExifThumbHeight));
  return SetChild(settings, vide, kThumbnailAtom, data, sizeof data);
}

OSErr ApplyExifSetting(QTAtomContainer settings, QTAtom vide, Boolean exif) {
  const UInt8 data = exif ? 1 : 0;
  return SetChild(settings, vide, kExifAtom, &data, 1);
}

// Stores the two Fixed values big-endian, horizontal first: 300 dpi becomes the bytes 01 2C 00 00.
OSErr ApplyResolutionSetting(QTAtomContainer settings, QTAtom vide, Fixed hRes, Fixed vRes) {
  UInt8 data[8];
  PutBigEndian32(data, static_cast<UInt32>(hRes));
  PutBigEndian32(data + 4, static_cast<UInt32>(vRes));
  return SetChild(settings, vide, kResolutionAtom, data, sizeof data);
}

OSErr ApplyTagSetting(QTAtomContainer settings, QTAtom vide, Handle tags) {
  return SetChildFromHandle(settings, vide, kMetadataAtom, tags);
}

OSErr ApplyProfileSetting(QTAtomContainer settings, QTAtom vide, Handle profile) {
  return SetChildFromHandle(settings, vide, kProfileAtom, profile);
}

OSErr RemoveExifSetting(QTAtomContainer settings, QTAtom vide) { return RemoveChild(settings, vide, kExifAtom); }

OSErr RemoveResolutionSetting(QTAtomContainer settings, QTAtom vide) {
  return RemoveChild(settings, vide, kResolutionAtom);
}

Boolean HasResolutionSetting(QTAtomContainer settings, QTAtom vide) {
  return QTFindChildByIndex(settings, vide, kResolutionAtom, 1, nullptr) != 0;
}

// A vide of 0 means "look it up". The answer 0 covers a depth stored as 0 as well as missing,
// unreadable or wrongly sized spatial settings, and callers treat all of these as "no depth
// named".
short GetExportSettingsDepth(QTAtomContainer settings, QTAtom vide) {
  if (!settings) return 0;
  if (vide == 0) vide = FindVide(settings);
  if (vide == 0) return 0;
  const QTAtom sptl = QTFindChildByIndex(settings, vide, kSpatialAtom, 1, nullptr);
  UInt8 data[kSpatialSize];
  long size = 0;
  if (sptl == 0 || QTCopyAtomDataToPtr(settings, sptl, false, sizeof data, data, &size) != noErr ||
      size != kSpatialSize)
    return 0;
  // The depth is the big-endian 16-bit value at offset 8: bytes 00 18 mean 24.
  return static_cast<short>(GetBigEndian16(data + 8));
}

// Changes the depth inside existing spatial settings and keeps the other 12 bytes. It does not
// create the atom: a missing one is answered with paramErr.
OSErr SetExportSettingsDepth(QTAtomContainer settings, QTAtom vide, short depth) {
  if (!settings) return paramErr;
  if (vide == 0) vide = FindVide(settings);
  const QTAtom sptl = vide ? QTFindChildByIndex(settings, vide, kSpatialAtom, 1, nullptr) : 0;
  UInt8 data[kSpatialSize];
  long size = 0;
  if (sptl == 0) return paramErr;
  OSErr err = QTCopyAtomDataToPtr(settings, sptl, false, sizeof data, data, &size);
  if (err != noErr) return err;
  if (size != kSpatialSize) return paramErr;
  PutBigEndian16(data + 8, static_cast<UInt16>(depth));
  return QTSetAtomData(settings, sptl, sizeof data, data);
}

// Answers 0 when the input is null or its description cannot be had.
short GetGraphicInputDepth(GraphicInput* input) {
  bool owned = false;
  ImageDescriptionHandle desc = InputDescription(input, &owned);
  if (!desc) return 0;
  const short depth = COffscreenUtils::GetImageDepth(desc);
  if (owned) DisposeHandle(reinterpret_cast<Handle>(desc));
  return depth;
}

OSErr GetGraphicInputRes(GraphicInput* input, Fixed* hRes, Fixed* vRes) {
  if (hRes) *hRes = k72dpi;
  if (vRes) *vRes = k72dpi;
  bool owned = false;
  ImageDescriptionHandle desc = InputDescription(input, &owned);
  if (!desc) return noErr;
  // The pair is taken only when both values are positive. With 300 and 0 both outputs keep the 72
  // dpi set above, so the two never come from different sources.
  if (*desc && (**desc).hRes > 0 && (**desc).vRes > 0) {
    if (hRes) *hRes = (**desc).hRes;
    if (vRes) *vRes = (**desc).vRes;
  }
  if (owned) DisposeHandle(reinterpret_cast<Handle>(desc));
  return noErr;
}

// Inserts the first IPTC item as an APP13 segment into the finished JPEG. A different format,
// absent metadata or an unreadable or empty item leaves the output alone and counts as success.
OSErr PostExportToDataRefInjectIPTC(GraphicInput* input, GraphicsExportComponent exporter, unsigned long outputSize) {
  if (!input || !input->metadata || ExporterSubType(exporter) != kQTFileTypeJPEG) return noErr;
  SOwnedHandle iptc(NewHandle(0));
  if (!iptc) return memFullErr;
  if (GetUserData(input->metadata, iptc, kIPTCType, 1) != noErr) return noErr;
  const long iptcSize = GetHandleSize(iptc);
  if (iptcSize == 0) return noErr;
  if (iptcSize > kMaxIPTCSize) return paramErr;  // the segment's 16-bit length cannot hold it
  if (outputSize < 2) return kMalformedJPEGErr;
  // The whole output is held in memory, because the insertion shifts everything behind it and the
  // file is then rewritten over itself.
  SOwnedPtr output(NewPtr(static_cast<Size>(outputSize)));
  if (!output) return memFullErr;
  UInt8* bytes = reinterpret_cast<UInt8*>(output.Get());
  OSErr err = static_cast<OSErr>(GraphicsExportReadOutputData(exporter, bytes, 0, static_cast<long>(outputSize)));
  if (err != noErr) return err;
  if (bytes[0] != 0xFF || bytes[1] != 0xD8) return kMalformedJPEGErr;
  // The markers from offset 2: the next 0xFF, fill bytes, the marker; a length after each but SOS.
  unsigned long long at = 2, insertAt = 0;
  // Steps from segment to segment up to the scan, so the new segment lands behind the other
  // headers. If FF E0 with length 16 stands at offset 2, the next marker is sought at 2 + 2 + 16 =
  // 20; if FF DA is there, insertAt is 20.
  for (;;) {
    while (at < outputSize && bytes[at] != 0xFF) ++at;
    while (at + 1 < outputSize && bytes[at + 1] == 0xFF) ++at;
    // Also catches a segment whose length points past the end, since the position is then beyond
    // the output.
    if (at + 1 >= outputSize) return kMalformedJPEGErr;
    const UInt8 marker = bytes[at + 1];
    if (marker == 0xDA) {
      insertAt = at;
      break;
    }
    if (at + 4 > outputSize) return kMalformedJPEGErr;
    // The length counts its own two bytes but not the marker, hence the minimum of 2 and the extra
    // 2 in the step.
    const unsigned long length = GetBigEndian16(bytes + at + 2);
    if (length < 2) return kBadJPEGSegmentErr;
    at += 2 + length;
  }
  UInt8 head[2 + 2 + 14];
  head[0] = 0xFF;
  head[1] = 0xED;
  // The length covers its own 2 bytes, the 14 of the signature and the data: 100 bytes of IPTC
  // give 116. The size check above keeps the sum within 65535.
  PutBigEndian16(head + 2, static_cast<UInt16>(iptcSize + 16));
  // Copies the 13 characters and their closing NUL, which belongs to the signature.
  memcpy(head + 4, "Photoshop 3.0", 14);
  // Nothing has been written up to here, so the errors above leave the exported file as it was.
  // From here it is rewritten from the start in four pieces, and grows by 18 bytes plus the IPTC
  // size.
  err = static_cast<OSErr>(GraphicsExportSetOutputMark(exporter, 0));
  if (err == noErr) err = static_cast<OSErr>(GraphicsExportWriteOutputData(exporter, bytes, static_cast<long>(insertAt)));
  if (err == noErr) err = static_cast<OSErr>(GraphicsExportWriteOutputData(exporter, head, sizeof head));
  if (err == noErr) {
    // Writing may move memory, so the data are locked while their pointer is in use.
    SHandleLocker lock(iptc);
    err = static_cast<OSErr>(GraphicsExportWriteOutputData(exporter, *iptc.Get(), iptcSize));
  }
  if (err == noErr)
    err = static_cast<OSErr>(
        GraphicsExportWriteOutputData(exporter, bytes + insertAt, static_cast<long>(outputSize - insertAt)));
  return err;
}
