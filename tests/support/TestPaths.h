// Where a test finds the build and the sources (ctest sets TAVLIN_BUILD and TAVLIN_SOURCE for
// every test; without them, the working folder and its parent), and the files the build makes.
#pragma once

#include <stdlib.h>

#include <string>

namespace tltest {

inline std::string BuildDirectory() {
  const char* build = getenv("TAVLIN_BUILD");
  return build != nullptr ? build : ".";
}

inline std::string SourceDirectory() {
  const char* source = getenv("TAVLIN_SOURCE");
  return source != nullptr ? source : "..";
}

// The plug-in's own resource file, compiled into the built bundle.
inline std::string PluginResourcesPath() {
  return BuildDirectory() + "/Tavlin.bundle/Contents/Resources/Tavlin.rsrc";
}

}  // namespace tltest
