// What the export tests share: ImageMagick's answers about a file, and files' contents.
#pragma once

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Files.h"
#include "GraphicsExport.h"
#include "MacMemory.h"
#include "MacOSTesting.h"

namespace tltest {

// What a command prints, without the trailing newline and spaces.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

inline std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string PathOf(const FSSpec& theSpec) {
  char buffer[1100] = {};
  TLFS_PosixPathOfSpec(&theSpec, buffer, sizeof buffer);
  return buffer;
}

// A 'PTR ' input of bytes that are no JPEG, which every export refuses; the description is the
// caller's to dispose of.
inline GraphicInput DamagedJPEGInput(char* bytes, long size) {
  memset(bytes, 0x5A, static_cast<size_t>(size));
  ImageDescriptionHandle desc = reinterpret_cast<ImageDescriptionHandle>(NewHandleClear(sizeof(ImageDescription)));
  (**desc).idSize = sizeof(ImageDescription);
  (**desc).cType = 'jpeg';
  (**desc).width = (**desc).height = 8;
  (**desc).depth = 24;
  (**desc).dataSize = size;
  GraphicInput input{};
  input.kind = kGraphicInputPtr;
  input.source = bytes;
  input.size = size;
  input.description = desc;
  return input;
}

}  // namespace tltest
