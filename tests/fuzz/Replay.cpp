// The main of the fuzz targets in the ordinary builds (g++, plain or with the sanitizers): runs
// the target once over every file named, and over every file of every folder named, so that the
// corpus replays as a test. Prints how many inputs ran; a fault shows as a crash or a sanitizer
// report.
#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int*, char***) { return 0; }

namespace {

bool RunFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  long ran = 0;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (stat(argv[i], &st) != 0) {
      fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      return 2;
    }
    std::vector<std::string> files;
    if (S_ISDIR(st.st_mode)) {
      DIR* dir = opendir(argv[i]);
      if (!dir) return 2;
      while (dirent* e = readdir(dir)) {
        const std::string path = std::string(argv[i]) + "/" + e->d_name;
        if (e->d_name[0] != '.' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(path);
      }
      closedir(dir);
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(argv[i]);
    }
    for (const std::string& f : files) {
      if (!RunFile(f)) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], f.c_str());
        return 2;
      }
      ++ran;
    }
  }
  printf("%ld inputs\n", ran);
  return ran > 0 ? 0 : 1;
}
