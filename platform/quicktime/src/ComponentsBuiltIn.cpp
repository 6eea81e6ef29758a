// The built-in components of the stand-in and the state class of each kind.
#include <string.h>

#include "ComponentRegistry.h"
#include "GraphicsComponents.h"
#include "IsochronousDataHandler.h"
#include "MacMemory.h"
#include "MovieImportExport.h"
#include "Movies.h"
#include "SequenceGrabber.h"
#include "VideoOutput.h"

namespace tlqt {

namespace {

// Given to every component of the table below; the version isn't kept per row.
const long kBuiltInVersion = 0x00070605;

// Rows are filled by position, so a new field has to be added to every row or go at the end.
struct BuiltIn {
  OSType type, subtype;
  // Becomes componentFlags unchanged, so its bits mean whatever the component's type says they
  // mean.
  UInt32 flags;
  const char* name;
  const char* info;
  const char* mimeTypes;   // null: no MIME type list
  // Read only when mimeTypes isn't null, so a row with MIME types needs extensions as well.
  const char* extensions;
  OSType fileType, creator;          // graphics exporters
  OSType extension, sourceMediaType;  // movie and graphics exporters: file-name extension; movie exporters
};

// Includes hasMovieImportMIMEList, so a row using these flags must also give MIME types. The
// general graphics importer has none and takes the bit out again.
const UInt32 kImportFlags = canMovieImportFiles | canMovieImportHandles | canMovieImportInPlace |
                            canMovieImportValidateFile | canMovieImportDataReferences | hasMovieImportMIMEList;
const UInt32 kExportFlags = canMovieExportFiles | canMovieExportHandles | hasMovieExportUserInterface |
                            canMovieExportValidateMovie | movieExportMustGetSourceMediaType;

// The order of the rows is the search order, so the first row of a type is its default. A search
// for MovieImportType with subtype 0 finds the QuickTime Movie row until something is registered
// or moved in front of it.
const BuiltIn kBuiltIns[] = {
    // movie importers
    {MovieImportType, kQTFileTypeMovie, kImportFlags, "QuickTime Movie", "Opens QuickTime movie files",
     "video/quicktime", "mov,qt", 0, 0, 0, 0},
    {MovieImportType, kQTFileTypeAIFF, kImportFlags, "AIFF", "Imports AIFF and AIFC sound files",
     "audio/aiff,audio/x-aiff", "aiff,aif,aifc", 0, 0, 0, 0},
    {MovieImportType, kQTFileTypeWave, kImportFlags, "Wave", "Imports WAVE sound files", "audio/wav,audio/x-wav",
     "wav", 0, 0, 0, 0},
    {MovieImportType, kQTFileTypeText, kImportFlags, "Text", "Imports text files as text tracks", "text/plain",
     "txt,text", 0, 0, 0, 0},
    {MovieImportType, kQTFileTypePicture, kImportFlags, "PICT", "Imports PICT files", "image/pict,image/x-pict",
     "pict,pct,pic", 0, 0, 0, 0},
    {MovieImportType, kQTFileTypeJPEG, kImportFlags, "JPEG", "Imports JPEG images", "image/jpeg,image/jpg",
     "jpeg,jpg,jpe", 0, 0, 0, 0},
    {MovieImportType, kQTFileTypePNG, kImportFlags, "PNG", "Imports PNG images", "image/png,image/x-png", "png", 0, 0,
     0, 0},
    {MovieImportType, kQTFileTypeBMP, kImportFlags, "BMP", "Imports BMP images", "image/bmp,image/x-bmp", "bmp", 0, 0,
     0, 0},
    {MovieImportType, GraphicsImporterComponentType, kImportFlags & ~UInt32(hasMovieImportMIMEList),
     "Graphics Importer", "Imports every image format a graphics importer reads", nullptr, nullptr, 0, 0, 0, 0},
    // movie exporters
    {MovieExportType, kQTFileTypeMovie, kExportFlags, "QuickTime Movie", "Exports QuickTime movies", nullptr,
     nullptr, 0, 0, 'mov ', 0},
    {MovieExportType, kQTFileTypeAIFF, kExportFlags, "AIFF", "Exports the sound as an AIFF file", nullptr, nullptr,
     0, 0, 'aif ', 'soun'},
    {MovieExportType, kQTFileTypeWave, kExportFlags, "Wave", "Exports the sound as a WAVE file", nullptr, nullptr, 0,
     0, 'wav ', 'soun'},
    {MovieExportType, kQTFileTypeMuLaw, kExportFlags, "\xB5Law", "Exports the sound as a \xB5Law file", nullptr,
     nullptr, 0, 0, 'ulw ', 'soun'},
    {MovieExportType, kQTFileTypeText, kExportFlags, "Text", "Exports the text tracks as text", nullptr, nullptr, 0,
     0, 'txt ', 'text'},
    {MovieExportType, kQTFileTypePicture, kExportFlags, "Picture", "Exports a frame as a PICT file", nullptr,
     nullptr, 0, 0, 'pct ', 'vide'},
    {MovieExportType, kQTFileTypeBMP, kExportFlags, "BMP", "Exports a frame as a BMP file", nullptr, nullptr, 0, 0,
     'bmp ', 'vide'},
    // graphics importers
    {GraphicsImporterComponentType, kQTFileTypePicture, hasMovieImportMIMEList, "PICT", "Reads PICT images",
     "image/pict,image/x-pict", "pict,pct,pic", 0, 0, 0, 0},
    {GraphicsImporterComponentType, kQTFileTypeJPEG, hasMovieImportMIMEList, "JPEG", "Reads JPEG images",
     "image/jpeg,image/jpg", "jpeg,jpg,jpe", 0, 0, 0, 0},
    {GraphicsImporterComponentType, kQTFileTypePNG, hasMovieImportMIMEList, "PNG", "Reads PNG images",
     "image/png,image/x-png", "png", 0, 0, 0, 0},
    {GraphicsImporterComponentType, kQTFileTypeBMP, hasMovieImportMIMEList, "BMP", "Reads BMP images",
     "image/bmp,image/x-bmp", "bmp", 0, 0, 0, 0},
    {GraphicsImporterComponentType, kQTFileTypeGIF, hasMovieImportMIMEList, "GIF", "Reads GIF images",
     "image/gif", "gif", 0, 0, 0, 0},
    {GraphicsImporterComponentType, kQTFileTypeTIFF, hasMovieImportMIMEList, "TIFF", "Reads TIFF images",
     "image/tiff,image/x-tiff", "tiff,tif", 0, 0, 0, 0},
    {GraphicsImporterComponentType, kQTFileTypeQuickTimeImage, hasMovieImportMIMEList, "QuickTime Image",
     "Reads QuickTime Image files", "image/x-quicktime", "qtif,qti", 0, 0, 0, 0},
    {GraphicsImporterComponentType, GraphicsImporterComponentType, 0, "Graphics Importer",
     "Chooses the importer of an image", nullptr, nullptr, 0, 0, 0, 0},
    // graphics exporters
    {GraphicsExporterComponentType, kQTFileTypePicture, hasMovieImportMIMEList, "PICT", "Writes PICT images",
     "image/x-pict", "pct", kQTFileTypePicture, 'ogle', 'pct ', 0},
    {GraphicsExporterComponentType, kQTFileTypeJPEG, UInt32(hasMovieImportMIMEList) | graphicsExporterUsesImageCompressor,
     "JPEG", "Writes JPEG images", "image/jpeg", "jpg", kQTFileTypeJPEG, 'ogle', 'jpg ', 0},
    {GraphicsExporterComponentType, kQTFileTypePNG, hasMovieImportMIMEList, "PNG", "Writes PNG images", "image/png",
     "png", kQTFileTypePNG, 'ogle', 'png ', 0},
    {GraphicsExporterComponentType, kQTFileTypeBMP, hasMovieImportMIMEList, "BMP", "Writes BMP images", "image/bmp",
     "bmp", kQTFileTypeBMP, 'ogle', 'bmp ', 0},
    {GraphicsExporterComponentType, kQTFileTypeTIFF, hasMovieImportMIMEList, "TIFF", "Writes TIFF images",
     "image/tiff", "tif", kQTFileTypeTIFF, 'ogle', 'tif ', 0},
    {GraphicsExporterComponentType, kBaseGraphicsExporterSubType, graphicsExporterIsBaseExporter,
     "Base Graphics Exporter", "Serves the other graphics exporters", nullptr, nullptr, 0, 0, 0, 0},
    // codecs
    {compressorComponentType, kRawCodecType, 0, "None", "Stores pixels uncompressed", nullptr, nullptr, 0, 0, 0, 0},
    {compressorComponentType, kJPEGCodecType, 0, "Photo - JPEG", "JPEG compression", nullptr, nullptr, 0, 0, 0, 0},
    {compressorComponentType, kPNGCodecType, 0, "PNG", "PNG compression", nullptr, nullptr, 0, 0, 0, 0},
    {decompressorComponentType, kRawCodecType, 0, "None", "Reads uncompressed pixels", nullptr, nullptr, 0, 0, 0, 0},
    {decompressorComponentType, kJPEGCodecType, 0, "Photo - JPEG", "JPEG decompression", nullptr, nullptr, 0, 0, 0,
     0},
    {decompressorComponentType, kPNGCodecType, 0, "PNG", "PNG decompression", nullptr, nullptr, 0, 0, 0, 0},
    // data handlers: their flags are what they can do
    {DataHandlerType, HandleDataHandlerSubType, kDataHCanRead | kDataHCanWrite, "Handle Data Handler",
     "Reads and writes data in memory handles", nullptr, nullptr, 0, 0, 0, 0},
    {DataHandlerType, AliasDataHandlerSubType, kDataHCanRead | kDataHCanWrite, "File Data Handler",
     "Reads and writes data in files named by aliases", nullptr, nullptr, 0, 0, 0, 0},
    {DataHandlerType, URLDataHandlerSubType, kDataHCanRead, "URL Data Handler", "Reads data named by URLs", nullptr,
     nullptr, 0, 0, 0, 0},
    // the standard image compression dialog
    {'scdi', 'imag', 0, "Standard Image Compression", "Chooses image compression settings", nullptr, nullptr, 0, 0,
     0, 0},
    // capture and QuickTime VR
    {SeqGrabComponentType, 0, 0, "Sequence Grabber", "Records from video and sound sources", nullptr, nullptr, 0, 0,
     0, 0},
    {SeqGrabChannelType, VideoMediaType, 0, "Video", "A video source: a moving test pattern", nullptr, nullptr, 0,
     0, 0, 0},
    {SeqGrabChannelType, SoundMediaType, 0, "Sound", "A sound source: a 440 Hz tone", nullptr, nullptr, 0, 0, 0, 0},
    {MovieControllerComponentType, 'std ', 0, "Standard Controller", "Controls linear movies", nullptr, nullptr, 0,
     0, 0, 0},
    {MovieControllerComponentType, kQTVRControllerSubType, 0, "QuickTime VR Controller",
     "Controls QuickTime VR movies", nullptr, nullptr, 0, 0, 0, 0},
};

// Inserts the bytes of the text alone, without a length byte or closing zero, because the atom
// records its own size. Index 0 appends the atom after its siblings. The const_cast is there for
// the call's signature; the data is only copied into the container.
bool InsertText(QTAtomContainer container, QTAtom parent, OSType type, QTAtomID id, const std::string& text) {
  return QTInsertChild(container, parent, type, id, 0, long(text.size()), const_cast<char*>(text.data()), nullptr) ==
         noErr;
}

}  // namespace

// Builds the list as a QuickTime atom container and returns its bytes. A container is a single
// relocatable block, so copying these bytes into a new handle later gives a usable container
// again. Failure gives an empty vector, which the rest of the code reads as "no MIME list".
std::vector<char> BuildMimeList(const std::vector<ComponentFormat>& formats, bool exporterGroup) {
  std::vector<char> bytes;
  QTAtomContainer container = nullptr;
  if (QTNewAtomContainer(&container) != noErr) return bytes;
  bool ok = true;
  // The three atoms of a format share one ID, which is how a reader puts them together. The AIFF
  // importer gets 'desc' 1 "AIFF", 'mime' 1 "audio/aiff,audio/x-aiff" and 'ext ' 1
  // "aiff,aif,aifc"; a second format would use ID 2.
  QTAtomID id = 1;
  for (const ComponentFormat& format : formats) {
    // After the first failure ok stays false and the && stops further insertions, so the loop ends
    // without touching the container again.
    ok = ok && InsertText(container, kParentAtomIsContainer, 'desc', id, format.description) &&
         InsertText(container, kParentAtomIsContainer, 'mime', id, format.mimeTypes) &&
         InsertText(container, kParentAtomIsContainer, 'ext ', id, format.extensions);
    id++;
  }
  // Exporter lists also carry an 'expo' group with the description and MIME types of the first
  // format as its children; formats after the first aren't repeated there.
  if (exporterGroup && !formats.empty()) {
    QTAtom group = 0;
    ok = ok && QTInsertChild(container, kParentAtomIsContainer, 'expo', 1, 0, 0, nullptr, &group) == noErr &&
         InsertText(container, group, 'desc', 1, formats[0].description) &&
         InsertText(container, group, 'mime', 1, formats[0].mimeTypes);
  }
  // The bytes have to be copied before the container is disposed of, and only if every insertion
  // worked, so a partial list is never returned.
  if (ok) bytes.assign(*container, *container + GetHandleSize(container));
  QTDisposeAtomContainer(container);
  return bytes;
}

// Makes fresh traits for each row in table order. CRegistry::Build adds them in the order
// returned, so this order decides which component a search finds first.
std::vector<TraitsPtr> BuiltInComponents() {
  std::vector<TraitsPtr> components;
  for (const BuiltIn& b : kBuiltIns) {
    auto traits = std::make_shared<ComponentTraits>();
    // The mask is 0 in a component's own description; it has a meaning only in a search.
    traits->desc = {b.type, b.subtype, kAppleManufacturer, b.flags, 0};
    traits->name = b.name;
    traits->info = b.info;
    traits->version = kBuiltInVersion;
    // One format per component: its name serves as the description. Only graphics exporters get
    // the 'expo' group.
    if (b.mimeTypes != nullptr)
      traits->mimeList = BuildMimeList({{b.name, b.mimeTypes, b.extensions}}, b.type == GraphicsExporterComponentType);
    traits->fileType = b.fileType;
    traits->creator = b.creator;
    traits->extension = b.extension;
    traits->sourceMediaType = b.sourceMediaType;
    components.push_back(std::move(traits));
  }
  // Effects follow the table, so a search for decompressors by type alone meets the plain codecs
  // first.
  for (TraitsPtr& effect : BuiltInEffects()) components.push_back(std::move(effect));
  return components;
}

// Chooses the state class by component type. The registry passes the token and traits of the
// component whose behaviour is wanted, so an alias gets the class of its target. A new component
// type needs a case here only if it keeps more state or implements more selectors than the base
// class.
std::unique_ptr<CComponentState> NewComponentState(Component component, TraitsPtr traits) {
  switch (traits->desc.componentType) {
    case MovieImportType:
      return std::make_unique<CMovieImporterState>(component, std::move(traits));
    case MovieExportType:
      return std::make_unique<CMovieExporterState>(component, std::move(traits));
    case GraphicsImporterComponentType:
      return std::make_unique<CGraphicsImporterState>(component, std::move(traits));
    case GraphicsExporterComponentType:
      return std::make_unique<CGraphicsExporterState>(component, std::move(traits));
    case decompressorComponentType:
      // Effects and codecs share the decompressor type and are told apart by effectSources: zero
      // or more sources means an effect, a negative value a plain codec.
      if (traits->effectSources >= 0) return std::make_unique<CEffectState>(component, std::move(traits));
      return std::make_unique<CComponentState>(component, std::move(traits));
    case SeqGrabComponentType:
    case SeqGrabChannelType:
      return NewSequenceGrabberState(component, std::move(traits));
    case QTVideoOutputComponentType:
    case kSoundOutputDeviceType:
    case clockComponentType:
      return NewVideoOutputState(component, std::move(traits));
    case kIDHComponentType:
      return NewIDHState(component, std::move(traits));
    // Compressors, data handlers, movie controllers and the compression dialog end up here and
    // answer only the common selectors.
    default:
      return std::make_unique<CComponentState>(component, std::move(traits));
  }
}

// ---- movie importers and exporters ----

bool CMovieImporterState::Implements(short selector) const {
  switch (selector) {
    case kMovieImportGetMIMETypeListSelect:
      // Looks at the traits the state was made from. An importer alias such as 'mov ' therefore
      // says yes like its target, although the alias's own description has the MIME flag removed.
      return (Traits().desc.componentFlags & hasMovieImportMIMEList) != 0 && !Traits().mimeList.empty();
    case kMovieImportFileSelect:
      // Every importer but the text importer takes files through this selector.
      return Traits().desc.componentSubType != kQTFileTypeText;
    case kMovieImportSetProgressProcSelect:
    case kMovieImportGetSettingsAsAtomContainerSelect:
    case kMovieImportSetSettingsFromAtomContainerSelect:
      return true;
    default:
      // Selectors that aren't special to importers, such as open, close and version, get the
      // common answer.
      return CComponentState::Implements(selector);
  }
}

// Tells callers what an exporter can do, mostly the same for all of them; exporting to a file and
// the user dialog depend on the component.
bool CMovieExporterState::Implements(short selector) const {
  switch (selector) {
    case kMovieExportGetFileNameExtensionSelect:
    case kMovieExportGetSourceMediaTypeSelect:
    case kMovieExportGetSettingsAsAtomContainerSelect:
    case kMovieExportSetSettingsFromAtomContainerSelect:
    case kMovieExportValidateSelect:
    case kMovieExportSetProgressProcSelect:
      return true;
    case kMovieExportToFileSelect:
      // The \xB5Law and text exporters say no here, while the other exporters say yes.
      return Traits().desc.componentSubType != kQTFileTypeMuLaw && Traits().desc.componentSubType != kQTFileTypeText;
    case kMovieExportDoUserDialogSelect:
      // Follows the component's flags, so a description registered without the user interface bit
      // gets no dialog.
      return (Traits().desc.componentFlags & hasMovieExportUserInterface) != 0;
    default:
      return CComponentState::Implements(selector);
  }
}

}  // namespace tlqt

using namespace tlqt;

// ---- the calls of movie importers and exporters ----

ComponentResult MovieImportGetMIMETypeList(MovieImportComponent ci, QTAtomContainer* mimeInfo) {
  ComponentResult err;
  CMovieImporterState* state = StateAs<CMovieImporterState>(ci, &err);
  if (state == nullptr) {
    // CopyMimeList clears the result itself, but it isn't reached without a state, so it is
    // cleared here.
    if (mimeInfo != nullptr) *mimeInfo = nullptr;
    return err;
  }
  // A null mimeInfo gives paramErr there. On success the caller owns the new handle.
  return CopyMimeList(state->Traits(), mimeInfo);
}

// Ignores the file and the data: *valid becomes false and the result is an error in every case,
// badComponentSelector for a movie importer and the error of StateAs for anything else.
ComponentResult MovieImportValidate(MovieImportComponent ci, const FSSpec*, Handle, Boolean* valid) {
  if (valid != nullptr) *valid = false;
  ComponentResult err;
  return StateAs<CMovieImporterState>(ci, &err) == nullptr ? err : badComponentSelector;
}

// The instance is checked before the pointer, so a bad instance is reported even when extension is
// null too.
ComponentResult MovieExportGetFileNameExtension(MovieExportComponent ci, OSType* extension) {
  ComponentResult err;
  CMovieExporterState* state = StateAs<CMovieExporterState>(ci, &err);
  if (state == nullptr) return err;
  if (extension == nullptr) return paramErr;
  *extension = state->Traits().extension;
  return noErr;
}

// Gives the media type the exporter draws on: 'soun' for AIFF and Wave, 'vide' for Picture and
// BMP. The QuickTime Movie exporter isn't tied to one type and gives 0 with noErr, so callers must
// allow for 0.
ComponentResult MovieExportGetSourceMediaType(MovieExportComponent ci, OSType* mediaType) {
  ComponentResult err;
  CMovieExporterState* state = StateAs<CMovieExporterState>(ci, &err);
  if (state == nullptr) return err;
  if (mediaType == nullptr) return paramErr;
  *mediaType = state->Traits().sourceMediaType;
  return noErr;
}
