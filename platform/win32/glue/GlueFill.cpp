// QTMLGLUE.DLL: __InitQTMLGlue fills the plug-in's glue table with the stand-ins' entries, at the
// slots GlueList.h gives (generated with the export lists), and starts QuickTime;
// __DeinitQTMLGlue stops it. The table belongs to the plug-in, which clears it itself.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// Only the entries' addresses are taken here, so each is declared without its signature.
#define TL_GLUE_ENTRY(name, offset, library) extern "C" void name();
#include "GlueList.h"
#undef TL_GLUE_ENTRY

long StartQuickTime();
void StopQuickTime();

namespace {

bool gStarted = false;
constexpr uint32_t kGlueFormat = 0x00060000;
constexpr uint32_t kGlueBytes = 0x2E90;
constexpr long kGlueVersionErr = -2093;  // a table of another format or size

// A test makes __InitQTMLGlue fail by setting TAVLIN_GLUE_INIT_ERROR to the error (decimal);
// the environment reaches every copy of the library the plug-in may load.
long ScriptedInitError() {
  const char* text = getenv("TAVLIN_GLUE_INIT_ERROR");
  return text ? strtol(text, nullptr, 10) : 0;
}

}  // namespace

extern "C" long InitQTMLGlue(void* table) {
  if (!table) return -50;
  uint32_t* words = static_cast<uint32_t*>(table);
  if (words[0] != kGlueFormat || words[1] != kGlueBytes) return kGlueVersionErr;
  if (const long err = ScriptedInitError()) return err;
  void** slots = static_cast<void**>(table);
#define TL_GLUE_ENTRY(name, offset, library) slots[(offset) / 4] = reinterpret_cast<void*>(&name);
#include "GlueList.h"
#undef TL_GLUE_ENTRY
  const long err = StartQuickTime();
  gStarted = err == 0;
  return err;
}

// Called also when the init failed.
extern "C" void DeinitQTMLGlue(void) {
  if (gStarted) StopQuickTime();
  gStarted = false;
}
