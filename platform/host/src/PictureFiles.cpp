// 4D's picture file commands, through QuickTime's graphics exporters and importers:
//
//   WRITE PICTURE FILE(path; picture{; codec})   codec ".pict", ".png", ".jpg" (also ".bmp", ".tif");
//                                                 without one, the path's extension, else ".pict"
//   READ PICTURE FILE(path; picture)              any image file a graphics importer reads
//
// Paths are the database folder's (the runner works in it): a POSIX path ("out/frame.png"), or an
// HFS path (":out:frame.png", "Macintosh HD:..."), in the Windows host also a native one. A host picture is the PICT data and a 6-byte
// trailer. On success OK is 1; a failure stops the method with the error.
#include <strings.h>

#include <cstring>
#include <string>

#include "Files.h"
#include "HostInternal.h"
#include "ImageImport.h"
#include "MacMemory.h"

namespace tlhost {

namespace {

constexpr size_t kTrailer = 6;
constexpr size_t kEmptyHostPicture = 16;

// The file a 4D path names (it need not exist yet).
OSErr SpecOfPath(const std::string& path, FSSpec* theSpec) {
  std::string posix = path;
  if (path.find('/') == std::string::npos) {
    const OSErr err = PosixPathOfHostPath(path, &posix);
    if (err != noErr) return err;
  }
  const OSErr err = TLFS_MakeFSSpecFromPath(posix.c_str(), theSpec);
  return err == fnfErr ? OSErr(noErr) : err;
}

// The exporter subtype of a codec (".png", "png", "PNGf"...), 0 for none known.
OSType ExporterOf(std::string codec) {
  if (!codec.empty() && codec[0] == '.') codec.erase(0, 1);
  static const struct {
    const char* name;
    OSType subtype;
  } kCodecs[] = {{"pict", 'PICT'}, {"pct", 'PICT'}, {"pic", 'PICT'}, {"png", 'PNGf'}, {"pngf", 'PNGf'},
                 {"jpg", 'JPEG'},  {"jpeg", 'JPEG'}, {"jpe", 'JPEG'}, {"bmp", 'BMPf'}, {"bmpf", 'BMPf'},
                 {"tif", 'TIFF'},  {"tiff", 'TIFF'}};
  for (const auto& known : kCodecs)
    if (strcasecmp(codec.c_str(), known.name) == 0) return known.subtype;
  return 0;
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t end = path.find_last_of("/:");
  return dot == std::string::npos || (end != std::string::npos && dot < end) ? std::string() : path.substr(dot);
}

void SetOK(CCallContext& c) {
  if (CVar* ok = c.Host().FindVariable("OK", 0, true, kLongint, 255)) ok->Set(CValue::Long(1));
}

void Failed(CCallContext& c, const char* command, const std::string& path, long err) {
  c.Fail(std::string(command) + ": " + MacRomanToUTF8(path) + ": error " + std::to_string(err));
}

OSErr WritePicture(const std::string& bytes, OSType subtype, const FSSpec& theSpec) {
  if (bytes.size() < kEmptyHostPicture) return paramErr;
  Handle picture = NewHandle(Size(bytes.size() - kTrailer));
  if (picture == nullptr) return memFullErr;
  memcpy(*picture, bytes.data(), bytes.size() - kTrailer);
  GraphicsExportComponent exporter = nullptr;
  OSErr err = OpenADefaultComponent(GraphicsExporterComponentType, subtype, &exporter);
  if (err == noErr) err = OSErr(GraphicsExportSetInputPicture(exporter, reinterpret_cast<PicHandle>(picture)));
  if (err == noErr) err = OSErr(GraphicsExportSetOutputFile(exporter, &theSpec));
  if (err == noErr && subtype == 'JPEG') err = OSErr(GraphicsExportSetCompressionQuality(exporter, codecHighQuality));
  if (err == noErr) err = OSErr(GraphicsExportDoExport(exporter, nullptr));
  if (exporter != nullptr) CloseComponent(exporter);
  DisposeHandle(picture);
  return err;
}

OSErr ReadPicture(const FSSpec& theSpec, std::string* bytes) {
  GraphicsImportComponent importer = nullptr;
  OSErr err = GetGraphicsImporterForFile(&theSpec, &importer);
  PicHandle picture = nullptr;
  if (err == noErr) err = OSErr(GraphicsImportGetAsPicture(importer, &picture));
  if (err == noErr) {
    const Handle h = reinterpret_cast<Handle>(picture);
    bytes->assign(*h, size_t(GetHandleSize(h)));
    bytes->append(kTrailer, '\0');
    KillPicture(picture);
  }
  if (importer != nullptr) CloseComponent(importer);
  return err;
}

}  // namespace

void RegisterPictureFileCommands(CHost& host) {
  host.DefineCommand(680, "WRITE PICTURE FILE", [](CCallContext& c) {
    if (c.Count() < 2 || c.Count() > 3) {
      c.Fail("WRITE PICTURE FILE takes a path, a picture and a codec");
      return;
    }
    const std::string path = c.Value(1).AsText();
    const CValue picture = c.Value(2);
    const std::string codec = c.Count() > 2 ? c.Value(3).AsText() : Extension(path);
    if (c.fFailed) return;
    if (picture.kind != kPicture) {
      c.Fail("WRITE PICTURE FILE needs a picture");
      return;
    }
    OSType subtype = ExporterOf(codec);
    if (subtype == 0 && c.Count() > 2) {
      c.Fail("WRITE PICTURE FILE: no exporter for " + codec);
      return;
    }
    if (subtype == 0) subtype = 'PICT';
    FSSpec theSpec{};
    OSErr err = SpecOfPath(path, &theSpec);
    if (err == noErr) err = WritePicture(picture.bytes, subtype, theSpec);
    if (err != noErr) return Failed(c, "WRITE PICTURE FILE", path, err);
    SetOK(c);
  });
  host.DefineCommand(678, "READ PICTURE FILE", [](CCallContext& c) {
    if (c.Count() != 2) {
      c.Fail("READ PICTURE FILE takes a path and a picture");
      return;
    }
    const std::string path = c.Value(1).AsText();
    CVar* target = c.Variable(2, kPicture);
    if (c.fFailed || target == nullptr) return;
    FSSpec theSpec{};
    std::string bytes;
    OSErr err = SpecOfPath(path, &theSpec);
    if (err == noErr) err = ReadPicture(theSpec, &bytes);
    if (err != noErr) return Failed(c, "READ PICTURE FILE", path, err);
    if (target->Kind() != kPicture) target->Retype(kPicture);
    target->Set(CValue::Picture(bytes));
    SetOK(c);
  });
}

}  // namespace tlhost
