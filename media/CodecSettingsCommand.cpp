/*
 * Runs QuickTime's standard image compression dialog on the caller's codec type, quality and depth
 * and writes the choice back. The command packs the three values into one spatial settings record,
 * prepares an optional test picture and an optional codec list as handles, and passes them to a
 * helper that opens the component, shows the dialog and reads the record back. The command owns
 * both handles and frees them before it acts on the error.
 */
#include "CodecSettingsCommand.h"

#include "Commands.h"
#include "GlueBinding.h"
#include "HostArray.h"
#include "MacMemory.h"
#include "PStrings.h"
#include "PictureBridge.h"
#include "StandardCompression.h"

namespace {

// A handle of the array's codec types (elements 1 to count, each one's first four characters),
// or null when the array gives no list: another kind of array, or no elements.
short CodecTypeList(CArray* types, Handle* list) {
  *list = nullptr;
  if (types == nullptr || !types->IsArrayStringOrText()) return noErr;
  const long count = types->GetArraySize();
  if (count < 1) return noErr;
  Handle h = NewHandleClear(Size(count * sizeof(OSType)));
  // A null handle with no recorded memory error still answers memFullErr, so a failed allocation
  // can't pass as "no list".
  if (h == nullptr) return MemError() != noErr ? MemError() : (short)memFullErr;
  for (long i = 1; i <= count; i++) {
    Str255 element;
    types->GetString(i, element);
    // The handle is dereferenced again for each element, so no pointer into its block is held
    // across GetString.
    reinterpret_cast<OSType*>(*h)[i - 1] = StringToOSType(element);
  }
  *list = h;
  return noErr;
}

// The dialog on the settings; a cancel answers userCanceledErr.
long RunDialog(SCSpatialSettings* spatial, PicHandle testPicture, Handle codecList) {
  ComponentInstance ci = OpenDefaultComponent(StandardCompressionType, StandardCompressionSubType);
  if (ci == nullptr) return paramErr;
  long err = SCSetInfo(ci, scSpatialSettingsType, spatial);
  if (err == noErr) err = SCSetTestImagePictHandle(ci, testPicture, nullptr, scPreferCropping);
  if (err == noErr && codecList != nullptr) err = SCSetInfo(ci, scCodecTypeListType, &codecList);
  if (err == noErr) {
    err = SCRequestImageSettings(ci);
    // The component's own cancel code becomes the Mac error here; the settings are read back only
    // after noErr.
    if (err == scUserCancelled)
      err = userCanceledErr;
    else if (err == noErr)
      err = SCGetInfo(ci, scSpatialSettingsType, spatial);
  }
  CloseComponent(ci);
  return err;
}

}  // namespace

long TL_DoCodecSettingsDialog(StringPtr type, long* quality, long* depth, PicHandle picture, CArray* types) {
  if (type == nullptr || quality == nullptr || depth == nullptr) return paramErr;
  SCSpatialSettings spatial;
  spatial.codecType = StringToOSType(type);
  spatial.codec = nullptr;
  spatial.depth = short(*depth);
  spatial.spatialQuality = CodecQ(*quality);

  PicHandle testPicture = nullptr;
  long err = noErr;
  if (picture != nullptr && *picture != nullptr && GetHandleSize(reinterpret_cast<Handle>(picture)) > 0)
    err = ASIPictToQTMLPict(picture, &testPicture);
  Handle codecList = nullptr;
  if (err == noErr) err = CodecTypeList(types, &codecList);
  if (err == noErr) err = RunDialog(&spatial, testPicture, codecList);

  // Reached on errors too, because each step above is skipped once err is set.
  if (testPicture != nullptr) DisposeHandle(reinterpret_cast<Handle>(testPicture));
  if (codecList != nullptr) DisposeHandle(codecList);
  if (err != noErr) return err;
  OSTypeToString(spatial.codecType, type);
  *quality = long(spatial.spatialQuality);
  *depth = spatial.depth;
  return noErr;
}

TL_GLUE(TL_DoCodecSettingsDialog)
