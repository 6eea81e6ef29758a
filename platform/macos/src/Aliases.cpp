// Alias Manager stand-in: alias records of our own format (see Aliases.h).
#include <cstring>

#include "Aliases.h"
#include "FilesInternal.h"
#include "MacMemory.h"

using namespace tlfs;

namespace {

// Builds and resolves self-contained alias records, each a handle block with a header followed by
// the target's POSIX path and HFS path. The creation calls all end in MakeRecord, through
// NewAliasOf for an FSSpec or straight from a full HFS path. ResolveAlias checks the header and
// both strings before using them, then tries the POSIX path first and the HFS path second.
constexpr UInt32 kAliasMarker = 'TLal';

void Put16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}
// High byte first, whatever the host order: 0x12345678 is stored as 12 34 56 78. Get32 reads it
// back the same way.
void Put32(UInt8* p, UInt32 v) {
  Put16(p, UInt16(v >> 16));
  Put16(p + 2, UInt16(v));
}
UInt16 Get16(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }
UInt32 Get32(const UInt8* p) { return (UInt32(Get16(p)) << 16) | Get16(p + 2); }

OSErr MakeRecord(const std::string& posix, const std::string& hfs, bool minimal, AliasHandle* alias) {
  // Both terminators count: paths of 2 and 3 bytes need the header plus 7.
  const size_t size = kTLAliasHeaderSize + posix.size() + 1 + hfs.size() + 1;
  // The total goes into a 16-bit field. This limit also keeps both path lengths within their own
  // 16-bit fields.
  if (size > 0xFFFF) return bdNamErr;
  Handle h = NewHandleClear(static_cast<Size>(size));
  if (!h) return MemError() != noErr ? MemError() : OSErr(memFullErr);
  UInt8* p = reinterpret_cast<UInt8*>(*h);
  Put32(p, 0);
  Put16(p + 4, static_cast<UInt16>(size));
  Put32(p + 6, kAliasMarker);
  Put16(p + 10, kTLAliasVersion);
  Put16(p + 12, minimal ? kTLAliasMinimalFlag : 0);
  Put16(p + 14, static_cast<UInt16>(posix.size()));
  Put16(p + 16, static_cast<UInt16>(hfs.size()));
  std::memcpy(p + kTLAliasHeaderSize, posix.c_str(), posix.size() + 1);
  std::memcpy(p + kTLAliasHeaderSize + posix.size() + 1, hfs.c_str(), hfs.size() + 1);
  *alias = reinterpret_cast<AliasHandle>(h);
  return noErr;
}

std::string HFSPathOf(const std::string& posix) {
  std::vector<char> buffer(posix.size() * 2 + 64);
  // A failed conversion gives an empty HFS path. The record is still made, and ResolveAlias then
  // skips its fallback.
  if (TLFS_PosixPathToHFSPath(posix.c_str(), buffer.data(), static_cast<long>(buffer.size())) != noErr) return "";
  return buffer.data();
}

OSErr NewAliasOf(const FSSpec* target, bool minimal, AliasHandle* alias) {
  TLFS_LOCKED;
  if (!alias) return paramErr;
  *alias = nullptr;
  CResolved r;
  ResolveSpec(target, &r);
  // A missing target still gets a record, so the caller receives both an alias and fnfErr. Other
  // errors leave the alias null.
  if (r.fErr != noErr && r.fErr != fnfErr) return r.fErr;
  const OSErr err = MakeRecord(r.fPath, HFSPathOf(r.fPath), minimal, alias);
  return err != noErr ? err : r.fErr;
}

}  // namespace

TL_API OSErr NewAlias(const FSSpec*, const FSSpec* target, AliasHandle* alias) { return NewAliasOf(target, false, alias); }

TL_API OSErr NewAliasMinimal(const FSSpec* target, AliasHandle* alias) { return NewAliasOf(target, true, alias); }

TL_API OSErr QTNewAlias(const FSSpec* fss, AliasHandle* alias, Boolean minimal) {
  return NewAliasOf(fss, minimal != 0, alias);
}

TL_API OSErr NewAliasMinimalFromFullPath(short fullPathLength, const void* fullPath, ConstStr32Param,
                                         ConstStr31Param, AliasHandle* alias) {
  TLFS_LOCKED;
  if (!alias) return paramErr;
  *alias = nullptr;
  if (!fullPath || fullPathLength <= 0) return paramErr;
  const std::string hfs = MacRomanToUTF8(static_cast<const unsigned char*>(fullPath), static_cast<size_t>(fullPathLength));
  std::vector<char> buffer(hfs.size() + 64);
  const OSErr err = TLFS_HFSPathToPosixPath(hfs.c_str(), buffer.data(), static_cast<long>(buffer.size()));
  if (err != noErr) return err;
  return MakeRecord(buffer.data(), hfs, true, alias);
}

TL_API OSErr ResolveAlias(const FSSpec*, AliasHandle alias, FSSpec* target, Boolean* wasChanged) {
  TLFS_LOCKED;
  if (wasChanged) *wasChanged = false;
  if (!alias || !*alias || !target) return paramErr;
  std::memset(target, 0, sizeof *target);
  const Size size = GetHandleSize(reinterpret_cast<Handle>(alias));
  const UInt8* p = reinterpret_cast<const UInt8*>(*alias);
  // The size test comes first because the later tests read header fields. The handle may be larger
  // than the recorded size, but not smaller.
  if (size < kTLAliasHeaderSize || Get32(p + 6) != kAliasMarker || Get16(p + 10) != kTLAliasVersion ||
      Get16(p + 4) > size)
    return paramErr;
  const size_t posixLength = Get16(p + 14), hfsLength = Get16(p + 16);
  if (kTLAliasHeaderSize + posixLength + 1 + hfsLength + 1 > static_cast<size_t>(Get16(p + 4))) return paramErr;
  const char* posix = reinterpret_cast<const char*>(p + kTLAliasHeaderSize);
  const char* hfs = posix + posixLength + 1;
  if (posix[posixLength] != '\0' || hfs[hfsLength] != '\0' || posixLength == 0) return paramErr;

  OSErr err = SpecOfPath(posix, target);
  if (err == noErr) return noErr;
  FSSpec found;
  std::vector<char> buffer(hfsLength + 64);
  // A converted path equal to the stored POSIX path is skipped, since that one has just failed.
  if (hfsLength > 0 && TLFS_HFSPathToPosixPath(hfs, buffer.data(), static_cast<long>(buffer.size())) == noErr &&
      std::strcmp(buffer.data(), posix) != 0 && buffer[0] == '/' && SpecOfPath(buffer.data(), &found) == noErr) {
    *target = found;
    if (wasChanged) *wasChanged = true;
    return noErr;
  }
  // With fnfErr the target keeps what SpecOfPath left in it; other errors clear it. The code
  // returned is that of the POSIX path, not of the fallback.
  if (err != fnfErr) std::memset(target, 0, sizeof *target);
  return err;
}
