// The resource-map reader: the input is a resource file. It is opened read-only and walked (types,
// resources with their data, names, attributes and sizes, string lists), then opened for writing,
// changed (a resource added, one removed, one changed) and written back: a file the Resource
// Manager wrote must open again and hold exactly what was written.
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "FuzzSupport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"
#include "Resources.h"

namespace {

constexpr SInt16 kMaxTypes = 32;
constexpr SInt16 kMaxPerType = 64;

// The count of resources walked.
long Walk(ResFileRefNum file) {
  UseResFile(file);
  long walked = 0;
  const SInt16 types = Count1Types();
  for (SInt16 t = 1; t <= types && t <= kMaxTypes; ++t) {
    ResType type = 0;
    Get1IndType(&type, t);
    const SInt16 count = Count1Resources(type);
    for (SInt16 i = 1; i <= count && i <= kMaxPerType; ++i) {
      Handle h = Get1IndResource(type, i);
      if (!h) continue;
      ++walked;
      ResID id = 0;
      ResType itsType = 0;
      Str255 name;
      GetResInfo(h, &id, &itsType, name);
      GetResAttrs(h);
      GetResourceSizeOnDisk(h);
      GetMaxResourceSize(h);
      if (name[0]) Get1NamedResource(type, name);
      if (type == 'STR#') {
        Str255 item;
        for (SInt16 k = 1; k <= 4; ++k) GetIndString(item, id, k);
      }
      if (type == 'STR ') GetString(id);
    }
    Unique1ID(type);
  }
  return walked;
}

// Every resource of the current file (type, id, name, attributes but the changed bit, data), in
// a set so that the order of the map does not count; false when the file holds more than a walk
// takes.
bool Snapshot(std::set<std::string>* out) {
  out->clear();
  const SInt16 types = Count1Types();
  if (types > kMaxTypes) return false;
  for (SInt16 t = 1; t <= types; ++t) {
    ResType type = 0;
    Get1IndType(&type, t);
    const SInt16 count = Count1Resources(type);
    if (count > kMaxPerType) return false;
    for (SInt16 i = 1; i <= count; ++i) {
      Handle h = Get1IndResource(type, i);
      if (!h) return false;
      ResID id = 0;
      ResType itsType = 0;
      Str255 name;
      GetResInfo(h, &id, &itsType, name);
      const ResAttributes attributes = GetResAttrs(h) & ~resChanged;
      std::string entry(reinterpret_cast<const char*>(&itsType), sizeof itsType);
      entry.append(reinterpret_cast<const char*>(&id), sizeof id);
      entry.append(reinterpret_cast<const char*>(&attributes), sizeof attributes);
      entry.append(reinterpret_cast<const char*>(name), name[0] + 1u);
      entry.append(*h, static_cast<size_t>(GetHandleSize(h)));
      out->insert(entry);
    }
  }
  return true;
}

void ChangeAndReopen(const std::string& path) {
  ResFileRefNum file = TLRes_OpenPath(path.c_str(), fsRdWrPerm);
  if (file == kResFileNotOpened) return;
  UseResFile(file);
  ResType first = 0;
  if (Count1Types() > 0) Get1IndType(&first, 1);
  if (first) {
    if (Handle h = Get1IndResource(first, 1)) {
      const Size size = GetHandleSize(h);
      SetHandleSize(h, size + 3);
      ChangedResource(h);
      if (ResError() != noErr) SetHandleSize(h, size);  // a protected resource: the file keeps its data
    }
    if (Count1Resources(first) > 1) {
      if (Handle h = Get1IndResource(first, 2)) {
        RemoveResource(h);
        if (ResError() == noErr) DisposeHandle(h);
      }
    }
  }
  Handle added = tlfuzz::HandleOf("new", 3);
  static const unsigned char kName[] = "\x04" "Fuzz";
  AddResource(added, 'TLfz', Unique1ID('TLfz'), kName);
  const bool wasAdded = ResError() == noErr;
  if (!wasAdded) DisposeHandle(added);
  std::set<std::string> before, after;
  const bool whole = Snapshot(&before);
  UpdateResFile(file);
  const OSErr written = ResError();
  CloseResFile(file);
  if (written != noErr) return;
  file = TLRes_OpenPath(path.c_str(), fsRdPerm);
  if (file == kResFileNotOpened) abort();  // what the Resource Manager wrote does not open
  UseResFile(file);
  if (wasAdded && !Get1NamedResource('TLfz', kName)) abort();
  if (whole && (!Snapshot(&after) || after != before)) abort();  // the file reads back otherwise
  Walk(file);
  CloseResFile(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::BeginInput();
  const std::string path = tlfuzz::ScratchFolder() + "/fuzz.rsrc";
  if (!tlfuzz::WriteFile(path, data, size)) abort();
  ResFileRefNum file = TLRes_OpenPath(path.c_str(), fsRdPerm);
  if (file == kResFileNotOpened) return 0;
  SetResLoad(false);
  UseResFile(file);
  if (Count1Types() > 0) {
    ResType type = 0;
    Get1IndType(&type, 1);
    if (Handle h = Get1IndResource(type, 1)) LoadResource(h);
  }
  SetResLoad(true);
  Walk(file);
  CloseResFile(file);
  ChangeAndReopen(path);
  if (TLRes_OpenFileCount() != 0) abort();
  return 0;
}
