/*
 * Turns raw fuzzer bytes into handles, values and files. Byte and Take move one shared position
 * forward and stop at the input's end, so each call sees what earlier ones left. The scratch
 * folder is made by the first call that asks for it, which also registers its removal at exit.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "MacMemory.h"
#include "TLCalls.h"

namespace tlfuzz {

void BeginInput() { TLCalls_Reset(); }

Handle HandleOf(const void* bytes, size_t size) {
  Handle h = NewHandle(static_cast<Size>(size));
  if (h && size) memcpy(*h, bytes, size);
  return h;
}

uint8_t CInput::Byte() { return fAt < fSize ? fData[fAt++] : 0; }
uint16_t CInput::Word() { return static_cast<uint16_t>((Byte() << 8) | Byte()); }
uint32_t CInput::Long() { return (static_cast<uint32_t>(Word()) << 16) | Word(); }

std::string CInput::Take(size_t n) {
  // Comparing with what is left, not adding n to fAt, keeps a huge n from overflowing.
  if (n > fSize - fAt) n = fSize - fAt;
  std::string taken(reinterpret_cast<const char*>(fData + fAt), n);
  fAt += n;
  return taken;
}

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

std::string gScratch;

// FTW_DEPTH hands over a folder's contents before the folder, which remove needs empty; FTW_PHYS
// keeps links from being followed.
void RemoveScratch() {
  if (!gScratch.empty()) nftw(gScratch.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& ScratchFolder() {
  if (gScratch.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavlin-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) abort();
    gScratch = pattern;
    atexit(RemoveScratch);
  }
  return gScratch;
}

bool WriteFile(const std::string& path, const void* bytes, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, static_cast<const char*>(bytes) + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return close(fd) == 0 && done == size;
}

}  // namespace tlfuzz
