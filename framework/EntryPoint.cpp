// The entry point the host finds in the deliverable.
#include "FourDPlug.h"

// The host passes the data argument third and the result cell fourth; the dispatcher takes them
// the other way round. Nothing reads the data argument.
TL_EXTERN_C __attribute__((visibility("default"))) void FourDPack(long selector, void* params, void* data,
                                                                  void* result) {
  // Nothing is thrown back into the host: a command answers memFullErr when it runs out of memory
  // (its binding sees to that), any other selector then ends there.
  try {
    FourDPlug::PlugMain(selector, (CXParam*)params, (CXResult*)result, (long*)data);
  } catch (...) {
  }
}
