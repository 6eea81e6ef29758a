// The input of a graphics exporter by its kind, and a movie exporter's video settings as text.
#include <stdio.h>
#include <string.h>

#include "BigEndian.h"
#include "GraphicsExport.h"
#include "MacMemory.h"
#include "PStrings.h"
#include "QTAtomUtils.h"

namespace {

// Only exact levels have a name: a value between two of them, say one just above
// codecNormalQuality, reads "Unknown Quality".
const char* QualityText(UInt32 quality) {
  switch (quality) {
    case codecMinQuality: return "Min Quality";
    case codecLowQuality: return "Low Quality";
    case codecNormalQuality: return "Normal Quality";
    case codecHighQuality: return "High Quality";
    case codecMaxQuality: return "Max Quality";
    case codecLosslessQuality: return "Lossless Quality";
    default: return "Unknown Quality";
  }
}

// The name of the first compressor of the codec type, else the type as text (256 bytes).
void CodecName(OSType codecType, char* name) {
  name[0] = 0;
  // The zero fields match any manufacturer and flags, so the first compressor registered for the
  // type supplies the name.
  ComponentDescription looking = {compressorComponentType, codecType, 0, 0, 0};
  Component codec = FindNextComponent(nullptr, &looking);
  Handle h = codec ? NewHandle(0) : nullptr;
  if (h && GetComponentInfo(codec, nullptr, h, nullptr, nullptr) == noErr && GetHandleSize(h) > 0) {
    const long size = GetHandleSize(h);
    long length = static_cast<unsigned char>((*h)[0]);
    // The name is a Pascal string. A 6-byte handle whose length byte says 9 gives 5 characters;
    // the largest length, 255, still leaves room for the NUL in 256 bytes.
    if (length > size - 1) length = size - 1;
    memcpy(name, *h + 1, static_cast<size_t>(length));
    name[length] = 0;
  }
  if (h) DisposeHandle(h);
  // Reached with an empty name when there is no codec, no handle or no usable string.
  if (name[0] == 0) OSTypeToCString(codecType, name);
}

}  // namespace

// The casts check nothing, so source must really be what kind says. Size and description are read
// for 'PTR ' alone.
ComponentResult QTUtils_SetGraphicsExportInput(GraphicsExportComponent exporter, const GraphicInput* input) {
  if (!input) return paramErr;
  switch (input->kind) {
    case kGraphicInputImporter:
      return GraphicsExportSetInputGraphicsImporter(exporter, static_cast<GraphicsImportComponent>(input->source));
    case kGraphicInputGWorld:
      return GraphicsExportSetInputGWorld(exporter, static_cast<GWorldPtr>(input->source));
    case kGraphicInputPtr:
      return GraphicsExportSetInputPtr(exporter, static_cast<Ptr>(input->source),
                                       static_cast<unsigned long>(input->size), input->description);
    case kGraphicInputPixMap:
      return GraphicsExportSetInputPixmap(exporter, static_cast<PixMapHandle>(input->source));
    default:
      return paramErr;
  }
}

// A missing or odd-sized atom is just left out of the text, so an empty string with noErr is
// possible.
OSErr QTUtils_GetMovieExportSettingsAsText(MovieExportComponent exporter, char* text, long size) {
  if (!exporter || !text || size < 1) return paramErr;
  QTAtomContainer settings = nullptr;
  OSErr err = static_cast<OSErr>(MovieExportGetSettingsAsAtomContainer(exporter, &settings));
  if (err != noErr) return err;
  if (!settings || !*settings || !QTAtomUtils::IsValidContainerHeader(*settings, GetHandleSize(settings))) {
    if (settings) QTDisposeAtomContainer(settings);
    return paramErr;
  }
  text[0] = 0;
  // Packed big-endian fields are read by offset: codec type at 0, depth at 8, quality at 10.
  UInt8 sptl[14];
  long length = sizeof sptl;
  long dataSize = 0;
  if (QTAtomUtils::GetSize(settings, "/vide:1/sptl:1", &dataSize) == noErr && dataSize == 14 &&
      QTAtomUtils::GetData(settings, "/vide:1/sptl:1", sptl, &length) == noErr && length == 14) {
    char name[256];
    CodecName(GetBigEndian32(sptl), name);
    AppendFormatedText(text, size, "Codec: '%s', Depth: %2d, %s,", name, static_cast<short>(GetBigEndian16(sptl + 8)),
                       QualityText(GetBigEndian32(sptl + 10)));
  }
  UInt8 tprl[12];
  length = sizeof tprl;
  // The cast keeps the comparison signed: with size 1 the right side is -1 and the part is
  // skipped.
  if (static_cast<long>(strlen(text)) < size - 2 && QTAtomUtils::GetSize(settings, "/vide:1/tprl:1", &dataSize) == noErr &&
      dataSize == 12 && QTAtomUtils::GetData(settings, "/vide:1/tprl:1", tprl, &length) == noErr && length == 12) {
    // A 16.16 rate: 0x000F0000 / 65536.0 prints as 15.00, while 0 stands for the best rate.
    const Fixed rate = static_cast<Fixed>(GetBigEndian32(tprl + 4));
    if (rate == 0)
      AppendFormatedText(text, size, " Frame Rate: Best");
    else
      AppendFormatedText(text, size, " Frame Rate: %3.2f", rate / 65536.0);
  }
  const size_t n = strlen(text);
  // Without a frame rate the codec part would end in its separating comma.
  if (n > 0 && text[n - 1] == ',') text[n - 1] = 0;
  QTDisposeAtomContainer(settings);
  return noErr;
}
