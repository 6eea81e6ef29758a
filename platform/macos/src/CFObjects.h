// The objects behind Core Foundation references, shared by the strings, URLs and bundles.
#pragma once
#include <map>
#include <string>

#include "CFBundle.h"

namespace tlcf {

enum : CFTypeID { kStringTypeID = 7, kURLTypeID = 29, kBundleTypeID = 31 };

struct CObject {
  explicit CObject(CFTypeID type) : fType(type) {}
  virtual ~CObject() = default;
  CFTypeID fType;
  long fRefs = 1;
  bool fImmortal = false;
};

struct CString : CObject {
  CString() : CObject(kStringTypeID) {}
  std::u16string fChars;
};

struct CURL : CObject {
  CURL() : CObject(kURLTypeID) {}
  std::string fPath;  // absolute POSIX path in UTF-8, no trailing "/" except for the root
  bool fDirectory = false;
};

struct CBundle : CObject {
  CBundle() : CObject(kBundleTypeID) {}
  ~CBundle() override;
  std::string fPath;
  bool fInfoRead = false;
  std::map<std::string, CFStringRef> fInfo;
  void* fExecutable = nullptr;
};

// Registers a new object (null when it cannot be registered; the object is then deleted).
CObject* Register(CObject* object);
// Makes an object live for the rest of the process (CFRelease ignores it; it is not counted).
void MarkImmortal(CObject* object);
// The live object of a reference, or null.
CObject* Find(CFTypeRef ref);
CString* FindString(CFStringRef ref);
CURL* FindURL(CFURLRef ref);
CBundle* FindBundle(CFBundleRef ref);

// New string from UTF-16 or UTF-8 (null on failure or invalid UTF-8).
CFStringRef NewString(const std::u16string& chars);
CFStringRef NewStringUTF8(const std::string& utf8);
// The UTF-8 form of a string; false for a null or foreign reference.
bool UTF8Of(CFStringRef ref, std::string* out);
// New file URL of a POSIX path (made absolute and tidied).
CFURLRef NewURL(const std::string& posixPath, bool isDirectory);

}  // namespace tlcf
