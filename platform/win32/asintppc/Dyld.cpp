// The loaded-image list over the Windows loader (the ELF walk of the Mac OS stand-in's Linux
// build has no counterpart here): an image's header is its module's load address, its name the
// module's file, in the stand-ins' POSIX form.
#include <stdint.h>
#include <windows.h>
#include <psapi.h>

#include <set>
#include <string>
#include <vector>

// Left incomplete: module handles are passed out as pointers to it and its fields are not used
// here.
struct mach_header;
typedef uint32_t UInt32;

namespace {

// The set is never destroyed and its elements don't move, so the pointer stays good until the
// process ends. Equal names share one pointer.
const char* Intern(const std::string& name) {
  static std::set<std::string>* names = new std::set<std::string>;
  return names->insert(name).first->c_str();
}

// A fresh snapshot on each call, so an index can mean another module after a load or unload. Empty
// on failure.
std::vector<HMODULE> Modules() {
  std::vector<HMODULE> modules(256);
  DWORD needed = 0;
  if (!EnumProcessModules(GetCurrentProcess(), modules.data(), DWORD(modules.size() * sizeof(HMODULE)), &needed))
    return {};
  // needed covers all modules, even those that did not fit: with 300 loaded, the list keeps 256.
  modules.resize(needed / sizeof(HMODULE) < modules.size() ? needed / sizeof(HMODULE) : modules.size());
  return modules;
}

std::string PosixName(HMODULE m) {
  char path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(m, path, sizeof path);
  // A result that fills the buffer may be cut short, so it counts as a failure.
  if (n == 0 || n >= sizeof path) return "";
  std::string p(path, n);
  for (char& c : p)
    if (c == '\\') c = '/';
  // "Z:\home\a.dll" becomes "/home/a.dll", while "C:\b.dll" keeps its drive as "C:/b.dll".
  if (p.size() >= 2 && p[1] == ':' && (p[0] == 'Z' || p[0] == 'z')) p.erase(0, 2);
  return p;
}

}  // namespace

extern "C" {

UInt32 _dyld_image_count(void);
const struct mach_header* _dyld_get_image_header(UInt32 imageIndex);
const char* _dyld_get_image_name(UInt32 imageIndex);
const struct mach_header* _dyld_get_image_header_containing_address(const void* address);

UInt32 _dyld_image_count(void) {
  // Allocating the list can throw, and no exception may leave a C function.
  try {
    return UInt32(Modules().size());
  } catch (...) {
    return 0;
  }
}

const struct mach_header* _dyld_get_image_header(UInt32 imageIndex) {
  try {
    std::vector<HMODULE> m = Modules();
    return imageIndex < m.size() ? reinterpret_cast<const struct mach_header*>(m[imageIndex]) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

const char* _dyld_get_image_name(UInt32 imageIndex) {
  try {
    std::vector<HMODULE> m = Modules();
    // Null means the index is out of range; a module whose name can't be had gives "".
    return imageIndex < m.size() ? Intern(PosixName(m[imageIndex])) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

const struct mach_header* _dyld_get_image_header_containing_address(const void* address) {
  HMODULE m = nullptr;
  // The flags make the call read its argument as an address and leave the module's reference count
  // alone, so nothing needs releasing.
  if (!address || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                          GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                      static_cast<LPCSTR>(address), &m))
    return nullptr;
  return reinterpret_cast<const struct mach_header*>(m);
}

}  // extern "C"
