// Shared by the fuzz targets: the libFuzzer entry point's signature, handles made from the input,
// a reader that splits an input into the values a target needs, and scratch files.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "MacTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace tlfuzz {

// Called first for each input: forgets what the stand-ins record of earlier inputs (the call
// log), so that a run frees what it allocates and libFuzzer's leak check stays quiet.
void BeginInput();

// A new handle holding the bytes (null when memory fails).
Handle HandleOf(const void* bytes, size_t size);

// Takes values from the front of the input; what is left is the rest. Past the end it answers 0.
class CInput {
 public:
  CInput(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  uint8_t Byte();
  uint16_t Word();
  uint32_t Long();
  // At most n bytes from the front.
  std::string Take(size_t n);
  const uint8_t* Rest() const { return fData + fAt; }
  size_t RestSize() const { return fSize - fAt; }

 private:
  const uint8_t* fData;
  size_t fSize;
  size_t fAt = 0;
};

// A folder of the run's own under the temporary folder (made once, removed at exit), and a file
// in it written with the bytes (false when it cannot be written).
const std::string& ScratchFolder();
bool WriteFile(const std::string& path, const void* bytes, size_t size);

}  // namespace tlfuzz
