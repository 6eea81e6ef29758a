// Scratch files for tests: a folder of the real disk made for a test and removed with it, and
// resource files made in one, holding the resources a test gives.
#pragma once

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "Files.h"
#include "MacMemory.h"
#include "Resources.h"

namespace tltest {

// A folder of its own for a test under /tmp, removed with everything in it.
class CScratchFolder {
 public:
  CScratchFolder() {
    char pattern[] = "/tmp/tavlin-scratch-XXXXXX";
    const char* made = mkdtemp(pattern);
    fPath = made != nullptr ? made : "";
  }
  ~CScratchFolder() {
    if (!fPath.empty()) (void)!system(("rm -rf '" + fPath + "'").c_str());
  }
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;

  // The folder (empty when it could not be made) and a path inside it.
  const std::string& Path() const { return fPath; }
  std::string Path(const std::string& name) const { return fPath + "/" + name; }

 private:
  std::string fPath;
};

// A resource of a scratch file: type, id and bytes.
struct CResource {
  ResType type;
  ResID id;
  std::vector<UInt8> bytes;
};

// Adds a resource (no name) to an open resource file; the current file stays current.
inline void AddScratchResource(short file, const CResource& r) {
  const short saved = CurResFile();
  UseResFile(file);
  Handle h = NewHandle((Size)r.bytes.size());
  if (h != nullptr) {
    if (!r.bytes.empty()) memcpy(*h, r.bytes.data(), r.bytes.size());
    AddResource(h, r.type, r.id, nullptr);
  }
  UseResFile(saved);
}

// Makes a resource file at a POSIX path holding the resources and opens it read-write (it is then
// the current file, as FSpOpenResFile leaves it). Answers its reference, -1 on failure.
inline short MakeResourceFile(const std::string& path, const std::vector<CResource>& resources = {}) {
  FSSpec theSpec;
  OSErr err = TLFS_MakeFSSpecFromPath(path.c_str(), &theSpec);
  if (err != noErr && err != fnfErr) return -1;
  FSpCreateResFile(&theSpec, 'TAVL', 'rsrc', 0);
  if (ResError() != noErr) return -1;
  const short file = FSpOpenResFile(&theSpec, fsRdWrPerm);
  if (file <= 0) return -1;
  for (const CResource& r : resources) AddScratchResource(file, r);
  return file;
}

// A resource file made for a test in a scratch folder, open read-write and current after it is
// made; closed and removed when the object goes. RefNum() is -1 when it could not be made.
class CScratchResFile {
 public:
  explicit CScratchResFile(const std::vector<CResource>& resources = {})
      : fRefNum(fFolder.Path().empty() ? -1 : MakeResourceFile(fFolder.Path("scratch.rsrc"), resources)) {}
  ~CScratchResFile() {
    if (fRefNum > 0) CloseResFile(fRefNum);
  }
  CScratchResFile(const CScratchResFile&) = delete;
  CScratchResFile& operator=(const CScratchResFile&) = delete;

  short RefNum() const { return fRefNum; }
  std::string Path() const { return fFolder.Path("scratch.rsrc"); }
  void Add(ResType type, ResID id, const std::vector<UInt8>& bytes) { AddScratchResource(fRefNum, {type, id, bytes}); }

 private:
  CScratchFolder fFolder;
  short fRefNum;
};

}  // namespace tltest
