// Bit inversion of a buffer and the same-file test of two QuickTime FSSpecs.
#include <string.h>

#include "PictureBridge.h"
#include "TextUtils.h"

void invertBuffer(void* buffer, long length) {
  if (buffer == nullptr || length <= 0) return;
  UInt8* p = static_cast<UInt8*>(buffer);
  // 32 bits at a time (the buffer need not be aligned), then the last 0 to 3 bytes.
  for (; length >= 4; length -= 4, p += 4) {
    UInt32 word;
    memcpy(&word, p, 4);
    word = ~word;
    memcpy(p, &word, 4);
  }
  for (; length > 0; length--, p++) *p = static_cast<UInt8>(~*p);
}

Boolean SameQTMLFile(const FSSpec* a, const FSSpec* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->vRefNum != b->vRefNum || a->parID != b->parID) return false;
  return EqualString(a->name, b->name, false, true) ? true : false;
}
