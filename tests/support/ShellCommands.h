// Running the standard tools (ffprobe, ffmpeg...) from a test: what a command writes.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace tltest {

// What a shell command writes on its standard output.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

inline bool HaveFFprobe() { return system("command -v ffprobe >/dev/null 2>&1") == 0; }

}  // namespace tltest
