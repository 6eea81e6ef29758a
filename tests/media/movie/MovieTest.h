// Shared pieces of the movie tests: the host's event service for code that takes its events
// through FourD (served from the Event Manager stand-in's queue, so a test queues what the person
// does with TLEvt_...), the plug-in's compiled resource file, the movie fixtures and scratch
// resource files.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Events.h"
#include "Files.h"
#include "FourD.h"
#include "MacMemory.h"
#include "Resources.h"
#include "ScratchFiles.h"
#include "TestPaths.h"

namespace movietest {

// A Pascal string made from a C++ one, and back.
struct PStr {
  Str255 bytes;
  explicit PStr(const std::string& text = "") {
    bytes[0] = (unsigned char)(text.size() > 255 ? 255 : text.size());
    memcpy(bytes + 1, text.data(), bytes[0]);
  }
  operator StringPtr() { return bytes; }
};
inline std::string Text(ConstStr255Param p) { return std::string((const char*)p + 1, p[0]); }

inline void EventHostEntry(int32_t selector, ParameterBlock* block) {
  if (selector == kFDSel_GetNextEvent) {
    block->fLong4 = GetNextEvent((EventMask)block->fLong1, (EventRecord*)block->fHandle) ? 1 : 0;
  } else {
    block->fError = unimpErr;
  }
}

// Plays the host for the scope: events come from the Event Manager stand-in's queue.
class SEventHost {
 public:
  SEventHost() : fSaved(FourD::fCallBackAddress) { FourD::fCallBackAddress = &EventHostEntry; }
  ~SEventHost() { FourD::fCallBackAddress = fSaved; }
  SEventHost(const SEventHost&) = delete;
  SEventHost& operator=(const SEventHost&) = delete;

 private:
  FourDCallBackProc fSaved;
};

inline std::string FixturePath(const std::string& name) {
  return tltest::SourceDirectory() + "/tests/fixtures/movies/" + name;
}

// The plug-in's own resource file, opened read-only (-1 when it is missing).
inline short OpenPluginResources() {
  return TLRes_OpenPath(tltest::PluginResourcesPath().c_str(), fsRdPerm);
}

// Scratch folders and resource files.
using tltest::CResource;
using tltest::CScratchFolder;
using tltest::MakeResourceFile;

}  // namespace movietest
