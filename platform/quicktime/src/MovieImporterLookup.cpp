// Finding the movie importer of a data reference: by the file's type, then by its name's
// extension, then by what its first bytes hold.
#include <ctype.h>
#include <string.h>

#include <string>

#include "Aliases.h"
#include "BigEndian.h"
#include "Files.h"
#include "GraphicsComponents.h"
#include "MovieImportExport.h"
#include "MovieModel.h"
#include "Movies.h"

using namespace tlqt;

namespace {

// The first movie importer of a subtype; extension importers only when asked for.
Component FindImporter(OSType subtype, bool byExtension) {
  if (subtype == 0) return nullptr;
  ComponentDescription looking = {MovieImportType, subtype, 0, 0, UInt32(movieImportSubTypeIsFileExtension)};
  if (byExtension) looking.componentFlags = UInt32(movieImportSubTypeIsFileExtension);
  return FindNextComponent(nullptr, &looking);
}

// The extension of a name as an importer subtype: up to four characters after the last dot, in
// lower case, padded with spaces; 0 when there is none.
OSType ExtensionOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 >= name.size() || name.size() - dot - 1 > 4) return 0;
  OSType code = 0;
  for (size_t i = 0; i < 4; ++i) {
    const size_t at = dot + 1 + i;
    const unsigned char c = at < name.size() ? (unsigned char)tolower((unsigned char)name[at]) : ' ';
    code = (code << 8) | c;
  }
  return code;
}

// The format that the first bytes of the data show; 0 when they show none. Image files are
// known by the signatures the graphics importers' readers know.
OSType FormatOfContents(const CDataSourceRef& source) {
  UInt8 head[1024] = {};
  SInt64 size = 0;
  if (source->GetSize(&size) != noErr || size < 8) return 0;
  const long count = size < SInt64(sizeof head) ? long(size) : long(sizeof head);
  if (source->Read(0, count, head) != noErr) return 0;
  const UInt32 first = Get32(head), second = Get32(head + 4);
  if (count >= 12 && first == 'FORM' && (Get32(head + 8) == 'AIFF' || Get32(head + 8) == 'AIFC')) return kQTFileTypeAIFF;
  if (count >= 12 && first == 'RIFF' && Get32(head + 8) == 'WAVE') return kQTFileTypeWave;
  if (const CImageFormat* image = ImageFormatFor(head, size_t(count))) return image->Subtype();
  // A movie file starts with one of the top-level atoms, its size counting at least its header
  // (1: a 64-bit size follows).
  switch (second) {
    case 'ftyp': case 'moov': case 'mdat': case 'free': case 'skip': case 'wide': case 'pnot':
      if (first == 1 || (first >= 8 && SInt64(first) <= size)) return kQTFileTypeMovie;
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

OSErr GetMovieImporterForDataRef(OSType dataRefType, Handle dataRef, long flags, Component* importer) {
  (void)flags;  // every lookup looks at the contents; nothing is validated further
  if (importer == nullptr) return paramErr;
  *importer = nullptr;
  if (dataRefType == AliasDataHandlerSubType && dataRef != nullptr) {
    FSSpec theSpec;
    Boolean changed = false;
    const OSErr err = ResolveAlias(nullptr, reinterpret_cast<AliasHandle>(dataRef), &theSpec, &changed);
    if (err != noErr) return err;
    FInfo info;
    memset(&info, 0, sizeof info);
    if (FSpGetFInfo(&theSpec, &info) == noErr && (*importer = FindImporter(info.fdType, false)) != nullptr)
      return noErr;
    const std::string name(reinterpret_cast<const char*>(theSpec.name) + 1, theSpec.name[0]);
    if ((*importer = FindImporter(ExtensionOf(name), true)) != nullptr) return noErr;
  }
  CDataSourceRef source;
  const OSErr err = OpenDataRef(dataRef, dataRefType, &source, nullptr);
  if (err != noErr) return err;
  *importer = FindImporter(FormatOfContents(source), false);
  return *importer != nullptr ? OSErr(noErr) : OSErr(cantFindHandler);
}
