// AppleDouble files: the input is the "._" side file of a movie file. The File Manager reads its
// Finder information and resource fork, the Resource Manager opens the fork, then the Finder
// information and the fork are written: what is written reads back, the other entry keeps what it
// had, and the data fork is never touched.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "Files.h"
#include "FuzzSupport.h"
#include "MacMemory.h"
#include "Resources.h"

namespace {

const char kData[] = "the data fork";

std::vector<char> ReadFork(const FSSpec& spec, bool resourceFork) {
  std::vector<char> bytes;
  short ref = 0;
  if ((resourceFork ? FSpOpenRF(&spec, fsRdPerm, &ref) : FSpOpenDF(&spec, fsRdPerm, &ref)) != noErr) return bytes;
  long eof = 0;
  if (GetEOF(ref, &eof) == noErr && eof > 0 && eof < (1L << 24)) {
    bytes.resize(static_cast<size_t>(eof));
    long count = eof;
    if (FSRead(ref, &count, bytes.data()) != noErr) bytes.resize(static_cast<size_t>(count));
  }
  FSClose(ref);
  return bytes;
}

void WalkResources(const FSSpec& spec) {
  const ResFileRefNum file = FSpOpenResFile(&spec, fsRdPerm);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = tlfuzz::ScratchFolder();
  const std::string path = folder + "/clip.mov";
  if (!tlfuzz::WriteFile(path, kData, sizeof kData - 1) || !tlfuzz::WriteFile(folder + "/._clip.mov", data, size))
    abort();
  FSSpec spec;
  if (TLFS_MakeFSSpecFromPath(path.c_str(), &spec) != noErr) abort();

  FInfo info;
  memset(&info, 0, sizeof info);
  const OSErr readInfo = FSpGetFInfo(&spec, &info);
  const std::vector<char> fork = ReadFork(spec, true);
  WalkResources(spec);

  // New Finder information: it reads back, and the fork is what it was.
  FInfo changed = info;
  changed.fdType = 'TLfz';
  changed.fdCreator = 'TVLN';
  changed.fdFlags ^= 0x0100;
  if (readInfo == noErr && FSpSetFInfo(&spec, &changed) == noErr) {
    FInfo back;
    if (FSpGetFInfo(&spec, &back) != noErr || back.fdType != changed.fdType || back.fdCreator != changed.fdCreator ||
        back.fdFlags != changed.fdFlags)
      abort();  // the Finder information written does not read back
    if (ReadFork(spec, true) != fork) abort();  // writing the Finder information changed the fork
  } else {
    changed = info;
  }
  // More bytes at the end of the fork: they read back, and the Finder information stays.
  short ref = 0;
  if (FSpOpenRF(&spec, fsRdWrPerm, &ref) == noErr) {
    long eof = 0, count = 5;
    OSErr err = GetEOF(ref, &eof);
    if (err == noErr) err = SetFPos(ref, fsFromStart, eof);
    if (err == noErr) err = FSWrite(ref, &count, "tail!");
    FSClose(ref);
    if (err == noErr) {
      FInfo back;
      memset(&back, 0, sizeof back);
      if (FSpGetFInfo(&spec, &back) != noErr || back.fdType != changed.fdType || back.fdCreator != changed.fdCreator)
        abort();  // writing the fork changed the Finder information
      const std::vector<char> grown = ReadFork(spec, true);
      if (grown.size() != static_cast<size_t>(eof) + 5 || memcmp(grown.data() + eof, "tail!", 5) != 0)
        abort();  // the fork does not read back
    }
  }
  if (ReadFork(spec, false) != std::vector<char>(kData, kData + sizeof kData - 1)) abort();  // the data fork changed
  if (TLFS_OpenForkCount() != 0) abort();
  return 0;
}
