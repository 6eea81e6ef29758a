// The host layer's native paths and text on Windows: Mac Roman <-> Windows-1252, host FSSpecs
// <-> Win32 paths over the File Manager stand-in (whose POSIX paths are Wine's drive Z:), the
// full native path of an FSSpec and the creation of a folder.
#include <string.h>

#include <new>
#include <string>

#include "ASIHostLayer.h"
#include "MacRoman.h"
#include "Win32Calls.h"

namespace {

// One native byte -> host byte, and back; '?' where the other set has no such character.
char NativeToHost(char c) {
  // ASCII is the same in both sets, so bytes below 0x80 skip the tables. The rest go through
  // Unicode: 0xE9 in Windows-1252 is U+00E9, which Mac Roman holds as 0x8E.
  const unsigned char b = static_cast<unsigned char>(c);
  if (b < 0x80) return c;
  uint16_t u = 0;
  unsigned char mac = 0;
  return tlasi::NativeByteToUnicode(b, &u) && macroman::FromUnicode(u, &mac) ? static_cast<char>(mac) : '?';
}

char HostToNative(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  if (b < 0x80) return c;
  unsigned char native = 0;
  return tlasi::UnicodeToNativeByte(macroman::ToUnicode(b), &native) ? static_cast<char>(native) : '?';
}

// "/a/b" (the stand-in's form) -> "Z:\a\b".
bool NativeOfPosix(const std::string& posix, std::string* native) {
  // Only an absolute path can be put on a drive; anything else is refused before *native is
  // touched.
  if (posix.empty() || posix[0] != '/') return false;
  native->assign("Z:");
  native->append(posix);
  for (char& c : *native)
    if (c == '/') c = '\\';
  // The length test spares the drive's root: "/" gives "Z:\" (3 bytes) and keeps its backslash,
  // while "/a/" gives "Z:\a\" and becomes "Z:\a".
  if (native->size() > 3 && native->back() == '\\') native->pop_back();
  return true;
}

// Byte 0 of a Pascal string is its length and the text starts at byte 1; a null name gives an
// empty string.
std::string PascalToNative(ConstStr255Param name) {
  std::string s;
  if (name)
    for (int i = 1; i <= name[0]; ++i) s += HostToNative(static_cast<char>(name[i]));
  return s;
}

}  // namespace

extern "C" {

TL_API long ASINativeToHostText(const char* source, char* destination, long length) {
  if (!source || !destination || length <= 0) return 0;
  // Byte i is read before byte i is written, so source and destination may be the same buffer.
  for (long i = 0; i < length; ++i) destination[i] = NativeToHost(source[i]);
  return length;
}

TL_API long ASIHostToNativeText(const char* source, char* destination, long length, long) {
  if (!source || !destination || length <= 0) return 0;
  for (long i = 0; i < length; ++i) destination[i] = HostToNative(source[i]);
  return length;
}

TL_API OSErr TLWin_SpecOfNativePath(const char* path, FSSpec* theSpec) {
  if (!theSpec) return paramErr;
  // Cleared before the path is looked at, so the refusals below leave a zeroed FSSpec.
  memset(theSpec, 0, sizeof *theSpec);
  if (!path || !*path) return paramErr;
  try {
    std::string native;
    if (!tlasi::FullLongPath(path, kASINativePathBytes, &native)) return bdNamErr;
    // Tested on the full path, because a relative one gets its drive only there. A network path
    // has no colon in second place and also ends here.
    if (native.size() < 2 || native[1] != ':' || (native[0] != 'Z' && native[0] != 'z')) return nsvErr;
    std::string posix = native.substr(2);
    for (char& c : posix)
      if (c == '\\') c = '/';
    if (posix.empty()) posix = "/";
    return TLFS_MakeFSSpecFromPath(posix.c_str(), theSpec);
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

TL_API OSErr TLWin_NativePathOfSpec(const FSSpec* theSpec, char* path, long size) {
  if (!path || size <= 0) return paramErr;
  // Every later error return leaves the caller an empty string.
  path[0] = 0;
  if (!theSpec) return paramErr;
  try {
    char posix[4096];
    const OSErr err = TLFS_PosixPathOfSpec(theSpec, posix, sizeof posix);
    // fnfErr goes on: an absent item still has a path, and the code is handed back together with
    // it at the end.
    if (err != noErr && err != fnfErr) return err;
    std::string native;
    if (!NativeOfPosix(posix, &native)) return bdNamErr;
    // size() leaves out the zero byte, so a path of 10 characters needs a size of at least 11.
    if (static_cast<long>(native.size()) >= size) return paramErr;
    memcpy(path, native.c_str(), native.size() + 1);
    return err;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

TL_API OSErr ASIFSMakeFSSpec(short vRefNum, long dirID, ConstStr255Param name, FSSpec* theSpec) {
  // A native full path is known by its second and third characters, as in "Z:\", and only when
  // volume and folder are both 0; other names go to FSMakeFSSpec as they are.
  if (vRefNum == 0 && dirID == 0 && name && name[0] >= 3 && name[2] == ':' && name[3] == '\\') {
    try {
      return TLWin_SpecOfNativePath(PascalToNative(name).c_str(), theSpec);
    } catch (const std::bad_alloc&) {
      return memFullErr;
    }
  }
  return FSMakeFSSpec(vRefNum, dirID, name, theSpec);
}

TL_API OSErr ASIFullNativePath(long dirID, short vRefNum, ConstStr255Param name, char* path) {
  if (!path) return paramErr;
  path[0] = 0;
  try {
    // The name comes in the native set: the File Manager takes it in the host's.
    Str255 hostName = {0};
    if (name) {
      // The length byte is copied as it is, since the conversion keeps one byte per character. A
      // null name leaves the empty string set above.
      hostName[0] = name[0];
      ASINativeToHostText(reinterpret_cast<const char*>(name + 1), reinterpret_cast<char*>(hostName + 1), name[0]);
    }
    FSSpec theSpec;
    OSErr err = FSMakeFSSpec(vRefNum, dirID, hostName, &theSpec);
    if (err != noErr && err != fnfErr) return err;
    err = TLWin_NativePathOfSpec(&theSpec, path, kASINativePathBytes);
    // A path too long for the buffer comes back as paramErr, which this entry reports as bdNamErr.
    if (err == paramErr) return bdNamErr;
    return err == fnfErr ? OSErr(noErr) : err;
  } catch (const std::bad_alloc&) {
    return memFullErr;
  }
}

TL_API OSErr DirCreate(short vRefNum, long parentDirID, ConstStr255Param name, long* createdDirID) {
  if (createdDirID) *createdDirID = 0;
  FSSpec theSpec;
  OSErr err = FSMakeFSSpec(vRefNum, parentDirID, name, &theSpec);
  // Success here means the name is already taken. Only fnfErr leaves an FSSpec that a folder can
  // be made from.
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  long id = 0;
  err = FSpDirCreate(&theSpec, 0, &id);
  if (err == noErr && createdDirID) *createdDirID = id;
  return err;
}

}  // extern "C"
