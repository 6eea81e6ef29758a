// The loaded-image list over the ELF loader: an image's header is its load address (the address
// dladdr reports as the base of an object), its name the file it was loaded from.
#include "Dyld.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <new>
#include <set>
#include <string>

namespace {

// Answers questions about loaded objects by index or by address, asking the loader afresh each
// time. The index calls go through Walk, which hands a CWalk to dl_iterate_phdr; Visit counts
// objects up to the wanted one and fills in its base and name. An index keeps its meaning only
// while no object is loaded or unloaded between calls.
struct CImage {
  const void* fBase;
  std::string fName;
};

// Names handed out stay valid for the life of the process.
const char* Intern(const std::string& name) {
  // Set nodes stay put on later inserts and the set is never deleted, so the pointers hold; a
  // repeated name gets the same pointer.
  static std::set<std::string>* names = new std::set<std::string>;
  return names->insert(name).first->c_str();
}

std::string FileName(const char* loaderName) {
  std::string name = loaderName ? loaderName : "";
  if (name.empty()) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) name.assign(exe, static_cast<size_t>(n));
  } else if (name[0] != '/') {
    char full[PATH_MAX];
    if (realpath(name.c_str(), full)) name = full;
  }
  return name;
}

const void* BaseOf(const dl_phdr_info* info) {
  // The segment at file offset 0 maps the ELF header. A program linked at a fixed address has
  // dlpi_addr 0, so its p_vaddr, say 0x400000, must be added.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_LOAD && ph.p_offset == 0) return reinterpret_cast<const void*>(info->dlpi_addr + ph.p_vaddr);
  }
  return reinterpret_cast<const void*>(info->dlpi_addr);
}

struct CWalk {
  UInt32 fWanted;  // index looked for
  UInt32 fSeen = 0;
  bool fFound = false;
  const void* fBase = nullptr;
  const char* fName = nullptr;
};

int Visit(dl_phdr_info* info, size_t, void* data) {
  CWalk* walk = static_cast<CWalk*>(data);
  if (info->dlpi_phnum == 0) return 0;
  if (walk->fSeen++ != walk->fWanted) return 0;
  walk->fFound = true;
  walk->fBase = BaseOf(info);
  // An exception must not unwind through the C library's iteration. Without memory the image still
  // counts as found, with a null name.
  try {
    walk->fName = Intern(FileName(info->dlpi_name));
  } catch (const std::bad_alloc&) {
    walk->fName = nullptr;
  }
  return 1;
}

CWalk Walk(UInt32 index) {
  CWalk walk;
  walk.fWanted = index;
  dl_iterate_phdr(Visit, &walk);
  return walk;
}

}  // namespace

UInt32 _dyld_image_count(void) {
  // No image has this index, so Visit never stops the walk and fSeen ends as the total.
  CWalk walk = Walk(UINT32_MAX);
  return walk.fSeen;
}

const struct mach_header* _dyld_get_image_header(UInt32 imageIndex) {
  CWalk walk = Walk(imageIndex);
  return walk.fFound ? static_cast<const struct mach_header*>(walk.fBase) : nullptr;
}

const char* _dyld_get_image_name(UInt32 imageIndex) {
  CWalk walk = Walk(imageIndex);
  return walk.fFound ? walk.fName : nullptr;
}

const struct mach_header* _dyld_get_image_header_containing_address(const void* address) {
  Dl_info info;
  if (!address || !dladdr(address, &info) || !info.dli_fbase) return nullptr;
  return static_cast<const struct mach_header*>(info.dli_fbase);
}
