// The plug-in's version texts, read from its own 'vers' resources.
#include <string.h>

#include "FourD.h"
#include "HandleUtils.h"
#include "MacMemory.h"
#include "PStrings.h"
#include "Resources.h"
#include "ScopeGuards.h"
#include "TextUtils.h"

namespace {

// 'vers': major (packed decimal), minor and fix nibbles, stage, non-release (packed decimal),
// region code, then the short version string and the long one.
const long kVersHeaderSize = 6;

long PackedDecimal(UInt8 value) { return (value >> 4) * 10 + (value & 0x0F); }

void AppendNumber(long value, StringPtr dst) {
  Str255 number;
  NumToString(value, number);
  CatPStr(number, dst);
}

void BuildVersionText(const UInt8* header, StringPtr dst) {
  AppendNumber(PackedDecimal(header[0]), dst);
  CatC2PStr(".", dst);
  AppendNumber(header[1] >> 4, dst);
  if ((header[1] & 0x0F) != 0) {
    CatC2PStr(".", dst);
    AppendNumber(header[1] & 0x0F, dst);
  }
  switch (header[2]) {
    case finalStage: return;
    case developStage: CatC2PStr("d", dst); break;
    case alphaStage: CatC2PStr("a", dst); break;
    case betaStage: CatC2PStr("b", dst); break;
    default: break;
  }
  AppendNumber(PackedDecimal(header[3]), dst);
}

}  // namespace

void GetVersionStrings(short versID, StringPtr dst, UInt8 choice) {
  if (dst == nullptr) return;
  dst[0] = 0;
  Handle vers = FourD::GetPluginResource('vers', versID);
  if (vers == nullptr) return;
  const long size = GetHandleSize(vers);
  if (*vers != nullptr && size >= kVersHeaderSize) {
    SHandleLocker locker(vers);
    const UInt8* bytes = reinterpret_cast<const UInt8*>(*vers);
    if (choice != 0) {
      // The short version string, bounded by the resource's own size.
      if (size > kVersHeaderSize) {
        Str255 shortVersion;
        long length = bytes[kVersHeaderSize];
        if (length > size - kVersHeaderSize - 1) length = size - kVersHeaderSize - 1;
        shortVersion[0] = static_cast<unsigned char>(length);
        memcpy(shortVersion + 1, bytes + kVersHeaderSize + 1, length);
        CatPStr(shortVersion, dst);
      }
    } else {
      BuildVersionText(bytes, dst);
    }
  }
  ReleaseResource(vers);
}
