// Scratch folders for the glue search: a fresh tree under the temporary folder, copies of the
// stand-in DLLs placed where a case wants them, and the path of the library the binding loaded.
#pragma once

#include <windows.h>

#include <string>

namespace tlwintest {

// The folder of this program (with a trailing backslash) and the build's bin folder above it.
std::string ProgramFolder();
std::string StandInFolder();

class CScratchTree {
 public:
  CScratchTree();
  ~CScratchTree();
  CScratchTree(const CScratchTree&) = delete;
  CScratchTree& operator=(const CScratchTree&) = delete;

  // "<root>\<relative>" with a trailing backslash, made with its parents.
  std::string Folder(const std::string& relative) const;
  // Copies QTMLGLUE.DLL and what it needs into the folder (relative to the root).
  void PutGlue(const std::string& relative) const;
  const std::string& Root() const { return fRoot; }

 private:
  std::string fRoot;
};

// The full path of a loaded module (empty for null).
std::string ModulePath(void* module);

// Removes a folder and everything in it.
void RemoveTree(const std::string& folder);

}  // namespace tlwintest
