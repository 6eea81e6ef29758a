// The glue bound from the stand-ins beside the program for the whole run, and scratch folders on
// the host's volume (Wine's drive Z:, under the build folder).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tlwintest {

// "Z:\...\crossings-<pid>-<n>\" made fresh, removed with everything in it.
class CScratch {
 public:
  CScratch();
  ~CScratch();
  CScratch(const CScratch&) = delete;
  CScratch& operator=(const CScratch&) = delete;

  // A folder or a file (with some bytes) relative to the root; answers its full path (a folder's
  // with a trailing backslash).
  std::string Folder(const std::string& relative) const;
  std::string File(const std::string& relative) const;
  const std::string& Root() const { return fRoot; }

 private:
  std::string fRoot;
};

// The short (8.3) form of an existing path.
std::string ShortForm(const std::string& path);
std::string Lower(std::string s);
// A file held open with no sharing (so it cannot be deleted), and its release.
void* HoldOpen(const std::string& path);
void Release(void* file);
// Sets an environment variable of the process (null removes it).
void SetVariable(const char* name, const char* value);
bool Exists(const std::string& path);

// GDI regions: the union of rectangles (left, top, right, bottom each), equality, deletion.
void* GdiRegionOf(const std::vector<std::array<int, 4>>& rects);
bool GdiEqual(void* a, void* b);
void DeleteGdi(void* region);
// The clipboard emptied, or holding only these bytes under the registered "QT_PICT" format.
void EmptyClip();
void PutQTPict(const std::string& bytes);

}  // namespace tlwintest
