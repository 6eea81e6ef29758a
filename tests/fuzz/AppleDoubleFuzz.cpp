// AppleDouble files: the input is the "._" side file of a file. The File Manager reads its
// Finder information and resource fork, the Resource Manager opens the fork, then the fork and the
// Finder information are written: what is written reads back, the other entry keeps what it had,
// and the data fork is never touched.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "Files.h"
#include "FuzzSupport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Resources.h"

namespace {

const char kData[] = "the data fork";

std::vector<char> ReadFork(const FSSpec& theSpec, bool resourceFork) {
  std::vector<char> bytes;
  short ref = 0;
  if ((resourceFork ? FSpOpenRF(&theSpec, fsRdPerm, &ref) : FSpOpenDF(&theSpec, fsRdPerm, &ref)) != noErr) return bytes;
  long eof = 0;
  if (GetEOF(ref, &eof) == noErr && eof > 0 && eof < (1L << 24)) {
    bytes.resize(static_cast<size_t>(eof));
    long count = eof;
    if (FSRead(ref, &count, bytes.data()) != noErr) bytes.resize(static_cast<size_t>(count));
  }
  FSClose(ref);
  return bytes;
}

void WalkResources(const FSSpec& theSpec) {
  const ResFileRefNum file = FSpOpenResFile(&theSpec, fsRdPerm);
  if (file == kResFileNotOpened) return;
  UseResFile(file);
  const SInt16 types = Count1Types();
  for (SInt16 t = 1; t <= types && t <= 8; ++t) {
    ResType type = 0;
    Get1IndType(&type, t);
    Get1IndResource(type, 1);
  }
  CloseResFile(file);
}

// The fork written first (its first bytes replaced, more bytes at its end): it reads back, and
// the Finder information (when it could be read) stays. Then new Finder information: it reads
// back, and the fork stays.
void WriteAndCheck(const FSSpec& theSpec, const FInfo* info, const std::vector<char>& fork) {
  std::vector<char> expected = fork;
  short ref = 0;
  if (FSpOpenRF(&theSpec, fsRdWrPerm, &ref) == noErr) {
    long eof = 0, head = 5, tail = 5;
    OSErr err = GetEOF(ref, &eof);
    if (err == noErr) err = SetFPos(ref, fsFromStart, 0);
    if (err == noErr) err = FSWrite(ref, &head, "head!");
    if (err == noErr) err = SetFPos(ref, fsFromStart, eof > 5 ? eof : 5);
    if (err == noErr) err = FSWrite(ref, &tail, "tail!");
    FSClose(ref);
    if (err == noErr) {
      if (expected.size() < 5) expected.resize(5);
      memcpy(expected.data(), "head!", 5);
      static const char kTail[] = "tail!";
      expected.insert(expected.end(), kTail, kTail + 5);
      FInfo back;
      memset(&back, 0, sizeof back);
      if (info &&
          (FSpGetFInfo(&theSpec, &back) != noErr || back.fdType != info->fdType || back.fdCreator != info->fdCreator ||
           back.fdFlags != info->fdFlags))
        abort();  // writing the fork changed the Finder information
      if (ReadFork(theSpec, true) != expected) abort();  // the fork does not read back
    } else {
      expected = ReadFork(theSpec, true);
    }
  }
  if (!info) return;
  FInfo changed = *info;
  changed.fdType = 'TLfz';
  changed.fdCreator = 'TVLN';
  changed.fdFlags ^= 0x0100;
  if (FSpSetFInfo(&theSpec, &changed) == noErr) {
    FInfo back;
    if (FSpGetFInfo(&theSpec, &back) != noErr || back.fdType != changed.fdType || back.fdCreator != changed.fdCreator ||
        back.fdFlags != changed.fdFlags)
      abort();  // the Finder information written does not read back
    if (ReadFork(theSpec, true) != expected) abort();  // writing the Finder information changed the fork
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  const std::string folder = tlfuzz::ScratchFolder();
  // An extension: without Finder information (no entry, or a damaged side file) the type is the
  // extension's, and a fork write must keep it so.
  const std::string path = folder + "/clip.mov";
  if (!tlfuzz::WriteFile(path, kData, sizeof kData - 1) || !tlfuzz::WriteFile(folder + "/._clip.mov", data, size))
    abort();
  FSSpec theSpec;
  if (TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec) != noErr) abort();

  FInfo info;
  memset(&info, 0, sizeof info);
  const OSErr readInfo = FSpGetFInfo(&theSpec, &info);
  const std::vector<char> fork = ReadFork(theSpec, true);
  WalkResources(theSpec);

  WriteAndCheck(theSpec, readInfo == noErr ? &info : nullptr, fork);
  if (ReadFork(theSpec, false) != std::vector<char>(kData, kData + sizeof kData - 1)) abort();  // the data fork changed
  if (TLFS_OpenForkCount() != 0) abort();
  return 0;
}
