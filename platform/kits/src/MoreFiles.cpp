// MoreFiles subset over the File Manager.
#include "MoreFiles.h"

#include <cstring>

#include "MacMemory.h"

namespace {

// The directory id of the folder that (vRefNum, dirID, name) names; dirNFErr for a file.
OSErr FolderID(short vRefNum, long dirID, ConstStr255Param name, long* folderID) {
  // The catalog call may write a name back through ioNamePtr, so it gets a writable copy of the
  // full Str255 size.
  Str255 nameCopy = {0};
  if (name) std::memcpy(nameCopy, name, name[0] + 1);
  CInfoPBRec pb;
  std::memset(&pb, 0, sizeof pb);
  pb.dirInfo.ioNamePtr = nameCopy;
  pb.dirInfo.ioVRefNum = vRefNum;
  pb.dirInfo.ioDrDirID = dirID;
  // Index -1 asks about the folder dirID itself and ignores the name; 0 looks the name up inside
  // dirID.
  pb.dirInfo.ioFDirIndex = (nameCopy[0] == 0) ? -1 : 0;
  const OSErr err = PBGetCatInfoSync(&pb);
  if (err != noErr) return err;
  if ((pb.dirInfo.ioFlAttrib & kioFlAttribDirMask) == 0) return dirNFErr;
  *folderID = pb.dirInfo.ioDrDirID;
  return noErr;
}

// Prepends text to a handle.
OSErr Prepend(Handle h, const unsigned char* text, long length) {
  // A null search text with length 0 at offset 0 matches nothing and replaces nothing, so Munger
  // purely inserts. Its error is read from MemError.
  Munger(h, 0, nullptr, 0, text, length);
  return MemError();
}

OSErr CopyFork(const FSSpec* from, const FSSpec* to, bool resource, char* buffer, long bufferSize) {
  short in = 0, out = 0;
  OSErr err = resource ? FSpOpenRF(from, fsRdPerm, &in) : FSpOpenDF(from, fsRdPerm, &in);
  if (err != noErr) return err;
  long length = 0;
  err = GetEOF(in, &length);
  // An empty resource fork is done here, without opening the copy's; an empty data fork goes on
  // and falls through the loop.
  if (err == noErr && length == 0 && resource) {
    FSClose(in);
    return noErr;
  }
  if (err == noErr) err = resource ? FSpOpenRF(to, fsRdWrPerm, &out) : FSpOpenDF(to, fsRdWrPerm, &out);
  while (err == noErr && length > 0) {
    // With a 65536-byte buffer a fork of 100000 bytes takes two rounds, 65536 and then 34464.
    long count = length < bufferSize ? length : bufferSize;
    err = FSRead(in, &count, buffer);
    // A short read at the end of the file still delivered count bytes, which must be written. An
    // eofErr with no bytes ends the copy as an error.
    if (err == eofErr && count > 0) err = noErr;
    if (err != noErr) break;
    err = FSWrite(out, &count, buffer);
    length -= count;
  }
  FSClose(in);
  if (out != 0) {
    // A failed close of the copy fails the whole copy, but does not replace an earlier error.
    const OSErr closeErr = FSClose(out);
    if (err == noErr) err = closeErr;
  }
  return err;
}

}  // namespace

OSErr FSpGetFullPath(const FSSpec* theSpec, short* fullPathLength, Handle* fullPath) {
  if (fullPathLength) *fullPathLength = 0;
  if (!fullPath) return paramErr;
  *fullPath = nullptr;
  if (!theSpec) return paramErr;
  FSSpec item;
  const OSErr result = FSMakeFSSpec(theSpec->vRefNum, theSpec->parID, theSpec->name, &item);
  if (result != noErr && result != fnfErr) return result;

  Handle path = NewHandle(0);
  if (!path) return MemError();
  OSErr err = noErr;
  // Only a volume's root has fsRtParID as its parent, so there is no folder above to walk.
  if (item.parID == fsRtParID) {
    // A volume: its name and a colon.
    err = PtrAndHand(item.name + 1, path, item.name[0]);
    if (err == noErr) err = PtrAndHand(":", path, 1);
  } else {
    err = PtrAndHand(item.name + 1, path, item.name[0]);
    // An absent item cannot be asked whether it is a folder, so its path ends without a colon.
    if (err == noErr && result == noErr) {
      CInfoPBRec pb;
      std::memset(&pb, 0, sizeof pb);
      Str63 name;
      std::memcpy(name, item.name, item.name[0] + 1);
      pb.hFileInfo.ioNamePtr = name;
      pb.hFileInfo.ioVRefNum = item.vRefNum;
      pb.hFileInfo.ioDirID = item.parID;
      err = PBGetCatInfoSync(&pb);
      if (err == noErr && (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask)) err = PtrAndHand(":", path, 1);
    }
    // Each folder above, up to and including the root.
    long dirID = item.parID;
    // The path grows from its end: "a.txt", then "Docs:a.txt", then "Disk:Docs:a.txt". The root's
    // name is the volume's, so the walk stops after prepending it.
    while (err == noErr) {
      CInfoPBRec pb;
      std::memset(&pb, 0, sizeof pb);
      Str63 name = {0};
      pb.dirInfo.ioNamePtr = name;
      pb.dirInfo.ioVRefNum = item.vRefNum;
      pb.dirInfo.ioDrDirID = dirID;
      pb.dirInfo.ioFDirIndex = -1;
      err = PBGetCatInfoSync(&pb);
      if (err != noErr) break;
      // Lengthens the Pascal string by one and puts the colon in the new last place: "Docs" goes
      // from length 4 to 5, with name[5] the colon.
      name[++name[0]] = ':';
      err = Prepend(path, name + 1, name[0]);
      if (dirID == fsRtDirID) break;
      dirID = pb.dirInfo.ioDrParID;
    }
  }
  const Size size = GetHandleSize(path);
  // The length is answered in a short, so a path over 32767 bytes is refused.
  if (err == noErr && size > 0x7FFF) err = bdNamErr;
  if (err != noErr) {
    DisposeHandle(path);
    return err;
  }
  if (fullPathLength) *fullPathLength = static_cast<short>(size);
  *fullPath = path;
  // Either noErr or fnfErr; in both cases the caller now owns the handle.
  return result;
}

OSErr FSpFileCopy(const FSSpec* srcSpec, const FSSpec* dstSpec, ConstStr255Param copyName, void* copyBufferPtr,
                  long copyBufferSize, Boolean) {
  if (!srcSpec || !dstSpec) return paramErr;
  FInfo info;
  OSErr err = FSpGetFInfo(srcSpec, &info);
  if (err != noErr) return err;
  long folderID = 0;
  if ((err = FolderID(dstSpec->vRefNum, dstSpec->parID, dstSpec->name, &folderID)) != noErr) return err;
  ConstStr255Param name = (copyName && copyName[0] > 0) ? copyName : srcSpec->name;
  FSSpec copy;
  // Here fnfErr is the wanted answer: the name is free and copy is filled in for FSpCreate.
  err = FSMakeFSSpec(dstSpec->vRefNum, folderID, name, &copy);
  if (err == noErr) return dupFNErr;
  if (err != fnfErr) return err;
  if ((err = FSpCreate(&copy, info.fdCreator, info.fdType, -1)) != noErr) return err;

  char ownBuffer[64 * 1024];
  char* buffer = static_cast<char*>(copyBufferPtr);
  long bufferSize = copyBufferSize;
  if (!buffer || bufferSize <= 0) {
    buffer = ownBuffer;
    bufferSize = sizeof ownBuffer;
  }
  err = CopyFork(srcSpec, &copy, false, buffer, bufferSize);
  if (err == noErr) err = CopyFork(srcSpec, &copy, true, buffer, bufferSize);
  if (err == noErr) {
    // With this flag clear the Finder treats the copy as a file it has not seen yet.
    info.fdFlags &= static_cast<UInt16>(~kHasBeenInited);
    err = FSpSetFInfo(&copy, &info);
  }
  // Reached only once FSpCreate has succeeded, so this deletes the new file and not one that was
  // there before.
  if (err != noErr) FSpDelete(&copy);
  return err;
}

OSErr DeleteDirectoryContents(short vRefNum, long dirID, ConstStr255Param name) {
  long folderID = 0;
  OSErr err = FolderID(vRefNum, dirID, name, &folderID);
  if (err != noErr) return err;
  if (folderID == fsRtDirID) return fBsyErr;
  OSErr firstErr = noErr;
  // Deleting an item moves the later ones down, so the index advances only past items that stay.
  // With A, B and C where B fails: A goes at 1, B fails at 1, C goes at 2, and index 3 answers
  // fnfErr.
  short index = 1;
  for (;;) {
    CInfoPBRec pb;
    std::memset(&pb, 0, sizeof pb);
    Str63 itemName = {0};
    pb.hFileInfo.ioNamePtr = itemName;
    pb.hFileInfo.ioVRefNum = vRefNum;
    pb.hFileInfo.ioDirID = folderID;
    pb.hFileInfo.ioFDirIndex = index;
    err = PBGetCatInfoSync(&pb);
    if (err == fnfErr) break;
    if (err != noErr) return firstErr != noErr ? firstErr : err;
    if (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) {
      // After the call ioDrDirID holds the subfolder's own id, so a null name suffices. The two
      // delete functions recurse through each other, one level for each nested folder.
      err = DeleteDirectory(vRefNum, pb.dirInfo.ioDrDirID, nullptr);
    } else {
      FSSpec item;
      err = FSMakeFSSpec(vRefNum, folderID, itemName, &item);
      if (err == noErr) err = FSpDelete(&item);
    }
    if (err != noErr) {
      // Leave this item and go on with the next.
      if (firstErr == noErr) firstErr = err;
      ++index;
    }
  }
  return firstErr;
}

OSErr DeleteDirectory(short vRefNum, long dirID, ConstStr255Param name) {
  long folderID = 0;
  OSErr err = FolderID(vRefNum, dirID, name, &folderID);
  if (err != noErr) return err;
  if (folderID == fsRtDirID) return fBsyErr;
  // The folder itself is deleted only once its contents are gone; if an item stays, its error is
  // answered and the folder remains.
  if ((err = DeleteDirectoryContents(vRefNum, folderID, nullptr)) != noErr) return err;
  FSSpec folder;
  // A null name with the folder's id gives the FSSpec of the folder itself, its parent and name,
  // which FSpDelete needs.
  if ((err = FSMakeFSSpec(vRefNum, folderID, nullptr, &folder)) != noErr) return err;
  return FSpDelete(&folder);
}
