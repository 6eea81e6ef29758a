// A resource file as the plug-in's own for a scope: opened read-only, made FourD::fPackageResFile,
// and at the end closed with the file before put back. File() is -1 when it did not open.
#pragma once

#include <string>

#include "FourD.h"
#include "Resources.h"

namespace tltest {

class SPluginResFile {
 public:
  explicit SPluginResFile(const std::string& path)
      : fSaved(FourD::fPackageResFile), fFile(TLRes_OpenPath(path.c_str(), fsRdPerm)) {
    if (fFile > 0) FourD::fPackageResFile = fFile;
  }
  ~SPluginResFile() {
    FourD::fPackageResFile = fSaved;
    if (fFile > 0) CloseResFile(fFile);
  }
  SPluginResFile(const SPluginResFile&) = delete;
  SPluginResFile& operator=(const SPluginResFile&) = delete;

  short File() const { return fFile; }

 private:
  short fSaved;
  short fFile;
};

}  // namespace tltest
