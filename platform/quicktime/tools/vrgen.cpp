// tlqt-vrgen: writes the QuickTime VR test movies. No standard tool writes QuickTime VR files,
// so the tests make theirs with this one.
//   tlqt-vrgen panorama OUT.mov   a panorama of two nodes with hot spots and links between them
//   tlqt-vrgen object OUT.mov     an object movie of one node
#include <cstdio>
#include <cstring>

#include "VRMovieWriter.h"

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "panorama") != 0 && std::strcmp(argv[1], "object") != 0)) {
    std::fprintf(stderr, "usage: tlqt-vrgen panorama|object OUT.mov\n");
    return 2;
  }
  OSErr err = EnterMovies();
  if (err == noErr)
    err = vrgen::WriteVRMovieFile(argv[2], std::strcmp(argv[1], "panorama") == 0 ? vrgen::TwoNodePanorama()
                                                                                  : vrgen::ObjectMovie());
  ExitMovies();
  if (err != noErr) {
    std::fprintf(stderr, "tlqt-vrgen: cannot write %s (%d)\n", argv[2], int(err));
    return 1;
  }
  return 0;
}
