// Core Foundation bundles: folders with an Info.plist, an executable and resources.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CFObjects.h"
#include "MacOSTesting.h"

namespace tlcf {
namespace {

// Represents bundles as folders whose settings come from Contents/Info.plist and whose code is
// loaded from Contents/MacOS. NewBundle only records the path; ReadInfo parses the property list
// on first need and keeps the values in the bundle. ExecutablePath uses them to name the file that
// CFBundleLoadExecutable opens, and a function lookup loads that file first if necessary. The main
// bundle is created on first request, shared between callers and made immortal.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadFile(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file gives empty text, which ParseInfo treats as a list without entries.
  if (!f) return text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// Replaces the five XML entities and numeric character references.
std::string DecodeEntities(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    size_t semi = s.find(';', i);
    if (semi == std::string::npos) {
      out.push_back(s[i]);
      continue;
    }
    std::string name = s.substr(i + 1, semi - i - 1);
    std::string rep;
    if (name == "amp") rep = "&";
    else if (name == "lt") rep = "<";
    else if (name == "gt") rep = ">";
    else if (name == "quot") rep = "\"";
    else if (name == "apos") rep = "'";
    else if (name.size() > 1 && name[0] == '#') {
      // Hexadecimal and decimal forms are both read: "#x41" and "#65" each give the letter A.
      unsigned long cp = name[1] == 'x' ? std::strtoul(name.c_str() + 2, nullptr, 16)
                                        : std::strtoul(name.c_str() + 1, nullptr, 10);
      if (cp > 0 && cp < 0x80) rep.assign(1, static_cast<char>(cp));
      else if (cp >= 0x80 && cp < 0x800) {
        // The code point is written as UTF-8; U+00E9 becomes C3 A9.
        rep.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        rep.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp >= 0x800 && cp < 0x10000) {
        rep.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        rep.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        rep.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
    }
    // For an unknown entity or an unsupported number only the ampersand is copied, and the scan
    // goes on right after it, so "&foo;" comes out unchanged.
    if (rep.empty() && name != "") {
      out.push_back(s[i]);
      continue;
    }
    out += rep;
    i = semi;
  }
  return out;
}

// Reads the top-level key/string pairs of an XML property list. Other values (numbers,
// booleans, arrays, nested dictionaries) are skipped.
void ParseInfo(const std::string& xml, CBundle* bundle) {
  // Counts open dictionaries; 1 means directly inside the outermost one, where pairs are
  // collected.
  int depth = 0;
  std::string pendingKey;
  bool haveKey = false;
  size_t i = 0;
  while ((i = xml.find('<', i)) != std::string::npos) {
    // Comments are skipped whole, so tags inside them are not taken for entries.
    if (xml.compare(i, 4, "<!--") == 0) {
      size_t end = xml.find("-->", i);
      if (end == std::string::npos) return;
      i = end + 3;
      continue;
    }
    size_t close = xml.find('>', i);
    if (close == std::string::npos) return;
    std::string tag = xml.substr(i + 1, close - i - 1);
    i = close + 1;
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    bool selfClosing = tag.back() == '/';
    // Removing the slash lets "<string/>" pass as a string element with empty text.
    if (selfClosing) tag.pop_back();
    std::string name = tag.substr(0, tag.find_first_of(" \t\r\n"));
    if (name == "dict") {
      if (!selfClosing) ++depth;
      haveKey = false;
    } else if (name == "/dict") {
      --depth;
      haveKey = false;
    } else if (name == "key" || name == "string") {
      std::string text;
      if (!selfClosing) {
        std::string endTag = "</" + name + ">";
        size_t end = xml.find(endTag, i);
        if (end == std::string::npos) return;
        text = DecodeEntities(xml.substr(i, end - i));
        // Moves past the end tag, so the main loop does not meet it.
        i = end + endTag.size();
      }
      if (name == "key") {
        pendingKey = text;
        // A key inside a nested dictionary does not arm the flag, so its string is not stored.
        haveKey = depth == 1;
      } else {
        // The first value wins when a key is repeated. Storing a second one over it would lose the
        // reference the bundle owns.
        if (haveKey && depth == 1 && !bundle->fInfo.count(pendingKey)) {
          CFStringRef value = NewStringUTF8(text);
          if (value) {
            bundle->fInfo[pendingKey] = value;
            // The main bundle lives for the whole process, and so do its values.
            if (bundle->fImmortal) MarkImmortal(FindString(value));
          }
        }
        haveKey = false;
      }
    } else if (!name.empty() && name[0] != '/') {
      haveKey = false;  // a value of another kind
    }
  }
}

void ReadInfo(CBundle* bundle) {
  if (bundle->fInfoRead) return;
  // Set before reading, so a missing or damaged list is not read again on each lookup.
  bundle->fInfoRead = true;
  try {
    ParseInfo(ReadFile(bundle->fPath + "/Contents/Info.plist"), bundle);
  } catch (const std::bad_alloc&) {
  }
}

std::string ExecutablePath(CBundle* bundle) {
  ReadInfo(bundle);
  std::string name;
  auto it = bundle->fInfo.find("CFBundleExecutable");
  // Without a usable name in the list, the folder name less its extension is used: "/Apps/Foo.app"
  // leads to "/Apps/Foo.app/Contents/MacOS/Foo". A leading dot is not taken for an extension.
  if (it == bundle->fInfo.end() || !UTF8Of(it->second, &name) || name.empty()) {
    name = bundle->fPath.substr(bundle->fPath.rfind('/') + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
  }
  return bundle->fPath + "/Contents/MacOS/" + name;
}

CBundle* NewBundle(const std::string& path) {
  CBundle* bundle = new (std::nothrow) CBundle;
  if (!bundle) return nullptr;
  try {
    bundle->fPath = path;
  } catch (const std::bad_alloc&) {
    delete bundle;
    return nullptr;
  }
  return static_cast<CBundle*>(Register(bundle));
}

// The default main bundle: the executable's folder, or the .app around Contents/MacOS.
std::string DefaultMainBundlePath() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "/";
  // readlink adds no terminator, so the string is built from the returned length.
  std::string path(exe, static_cast<size_t>(n));
  std::string folder = path.substr(0, path.rfind('/'));
  const std::string tail = "/Contents/MacOS";
  // "/opt/Foo.app/Contents/MacOS" is cut to "/opt/Foo.app". An executable elsewhere has its own
  // folder as the bundle.
  if (folder.size() > tail.size() && folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0)
    return folder.substr(0, folder.size() - tail.size());
  return folder.empty() ? "/" : folder;
}

CBundle* gMainBundle = nullptr;
std::string* gMainBundlePath = nullptr;  // null: the default

}  // namespace
}  // namespace tlcf

using namespace tlcf;

CFTypeID CFBundleGetTypeID(void) { return kBundleTypeID; }

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef bundleURL) {
  CURL* url = FindURL(bundleURL);
  // The folder must exist, but a property list is not required at this point.
  if (!url || !IsFolder(url->fPath)) return nullptr;
  return reinterpret_cast<CFBundleRef>(NewBundle(url->fPath));
}

CFBundleRef CFBundleGetMainBundle(void) {
  // If creation fails the pointer stays null, and the next call tries again.
  if (!gMainBundle) {
    try {
      gMainBundle = NewBundle(gMainBundlePath ? *gMainBundlePath : DefaultMainBundlePath());
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    // The main bundle is never released (callers do not own it), so it does not count as live.
    MarkImmortal(gMainBundle);
  }
  return reinterpret_cast<CFBundleRef>(gMainBundle);
}

void TLCF_SetMainBundlePath(const char* posixPath) {
  // A main bundle handed out before stays valid (callers may still hold it); it only stops being
  // the main one.
  gMainBundle = nullptr;
  delete gMainBundlePath;
  // A null path brings back the default. The new main bundle is made at the next
  // CFBundleGetMainBundle call, not here.
  gMainBundlePath = posixPath ? new (std::nothrow) std::string(posixPath) : nullptr;
}

CFURLRef CFBundleCopyBundleURL(CFBundleRef bundle) {
  CBundle* b = FindBundle(bundle);
  return b ? NewURL(b->fPath, true) : nullptr;
}

CFURLRef CFBundleCopyExecutableURL(CFBundleRef bundle) {
  CBundle* b = FindBundle(bundle);
  if (!b) return nullptr;
  try {
    return NewURL(ExecutablePath(b), false);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle) {
  CBundle* b = FindBundle(bundle);
  if (!b) return nullptr;
  try {
    return NewURL(b->fPath + "/Contents/Resources", true);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

CFTypeRef CFBundleGetValueForInfoDictionaryKey(CFBundleRef bundle, CFStringRef key) {
  CBundle* b = FindBundle(bundle);
  std::string name;
  if (!b || !UTF8Of(key, &name)) return nullptr;
  ReadInfo(b);
  auto it = b->fInfo.find(name);
  // The value still belongs to the bundle: callers must not release it, and must retain it if they
  // need it longer than the bundle.
  return it == b->fInfo.end() ? nullptr : it->second;
}

CFStringRef CFBundleGetIdentifier(CFBundleRef bundle) {
  return static_cast<CFStringRef>(CFBundleGetValueForInfoDictionaryKey(bundle, CFSTR("CFBundleIdentifier")));
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  CBundle* b = FindBundle(bundle);
  if (!b) return 0;
  // A loaded bundle is not opened again, so a single dlclose balances the single dlopen.
  if (b->fExecutable) return 1;
  try {
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps the symbols from other libraries loaded later.
    b->fExecutable = dlopen(ExecutablePath(b).c_str(), RTLD_NOW | RTLD_LOCAL);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return b->fExecutable ? 1 : 0;
}

Boolean CFBundleIsExecutableLoaded(CFBundleRef bundle) {
  CBundle* b = FindBundle(bundle);
  return b && b->fExecutable ? 1 : 0;
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  CBundle* b = FindBundle(bundle);
  if (!b || !b->fExecutable) return;
  dlclose(b->fExecutable);
  // Clearing the handle keeps the destructor from closing it twice and lets a later call load it
  // again. Function pointers obtained earlier must no longer be used.
  b->fExecutable = nullptr;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef functionName) {
  std::string name;
  if (!UTF8Of(functionName, &name) || !CFBundleLoadExecutable(bundle)) return nullptr;
  // A successful load proves that the bundle is valid and its handle is set, so neither is tested
  // again.
  return dlsym(FindBundle(bundle)->fExecutable, name.c_str());
}
