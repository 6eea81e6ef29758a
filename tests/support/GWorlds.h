// The current graphics world for a scope: the given one while the object lives, then the port and
// device that were current before.
#pragma once

#include "QDOffscreen.h"

namespace tltest {

class SCurrentGWorld {
 public:
  explicit SCurrentGWorld(GWorldPtr w) {
    GetGWorld(&fPort, &fDevice);
    SetGWorld(w, nullptr);
  }
  ~SCurrentGWorld() { SetGWorld(fPort, fDevice); }
  SCurrentGWorld(const SCurrentGWorld&) = delete;
  SCurrentGWorld& operator=(const SCurrentGWorld&) = delete;

 private:
  CGrafPtr fPort;
  GDHandle fDevice;
};

}  // namespace tltest
