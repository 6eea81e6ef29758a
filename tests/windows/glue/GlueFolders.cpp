/*
 * Finds the folders the glue tests copy from, and builds and deletes the scratch trees they copy
 * into. Folder paths are passed around with a trailing backslash, so a file name can be appended
 * directly. A tree lives as long as its object, whose destructor deletes it from disk.
 */
#include "GlueFolders.h"

namespace tlwintest {

std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of('\\') + 1);
}

std::string StandInFolder() {
  // Without its last backslash, "C:\bin\glue\" is cut back to "C:\bin\".
  std::string p = ProgramFolder();
  p.pop_back();
  return p.substr(0, p.find_last_of('\\') + 1);
}

CScratchTree::CScratchTree() {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  static unsigned counter = 0;
  fRoot = std::string(temp) + "tavlin-glue-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(++counter) + "\\";
  // The counter separates trees within one process; this clears leftovers from an earlier process
  // with the same id.
  RemoveTree(fRoot);
  CreateDirectoryA(fRoot.c_str(), nullptr);
}

CScratchTree::~CScratchTree() { RemoveTree(fRoot); }

std::string CScratchTree::Folder(const std::string& relative) const {
  std::string path = fRoot;
  for (size_t i = 0; i < relative.size(); ++i) {
    path += relative[i];
    // CreateDirectoryA makes one level at a time, so "A\B\" creates A, then A\B. Levels that
    // already exist just fail harmlessly.
    if (relative[i] == '\\') CreateDirectoryA(path.c_str(), nullptr);
  }
  if (path.back() != '\\') {
    path += '\\';
    CreateDirectoryA(path.c_str(), nullptr);
  }
  return path;
}

void CScratchTree::PutGlue(const std::string& relative) const {
  const std::string to = Folder(relative);
  for (const char* name : {"QTMLGLUE.DLL", "QTMLClient.dll", "ASINTPPC.dll"})
    CopyFileA((StandInFolder() + name).c_str(), (to + name).c_str(), FALSE);
}

std::string ModulePath(void* module) {
  if (!module) return "";
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), path, sizeof path);
  return std::string(path, n);
}

void RemoveTree(const std::string& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(folder + name + "\\");
      else
        DeleteFileA((folder + name).c_str());
    } while (FindNextFileA(find, &entry));
    // An open search handle would keep the folder from being removed.
    FindClose(find);
  }
  RemoveDirectoryA(folder.c_str());
}

}  // namespace tlwintest
