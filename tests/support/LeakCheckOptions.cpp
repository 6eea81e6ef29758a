// The leak check's options, built into every test and fuzz program (the sanitizer runtime asks
// the program for them at start-up). The Toolbox's records are packed on 2-byte boundaries, so
// a handle that a record holds (a pixel map's colour table, a parameter block's handle) may sit
// at an address that is not a multiple of 4: the check looks for pointers there too.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "use_unaligned=1";
}
