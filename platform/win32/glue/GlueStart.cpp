// What "QuickTime started" means for the glue library: the Movie Toolbox entered once the table
// is filled (the plug-in's QTML_Init calls no start-up function of its own), and left when the
// glue is deinitialised. A test scripts the versions QuickTime announces through
// TAVLIN_GLUE_QT_VERSION and TAVLIN_GLUE_QTVR_VERSION (hexadecimal, or "none" to remove the
// Gestalt selector), which every copy of the library the plug-in may load reads.
#include <stdlib.h>
#include <string.h>

#include "Gestalt.h"
#include "Movies.h"

namespace {

void ScriptVersion(const char* variable, OSType selector) {
  const char* text = getenv(variable);
  if (!text || !*text) return;
  if (strcmp(text, "none") == 0)
    DeleteGestaltValue(selector);
  else
    SetGestaltValue(selector, static_cast<long>(strtoul(text, nullptr, 16)));
}

}  // namespace

long StartQuickTime() {
  const long err = EnterMovies();
  ScriptVersion("TAVLIN_GLUE_QT_VERSION", gestaltQuickTimeVersion);
  ScriptVersion("TAVLIN_GLUE_QTVR_VERSION", gestaltQTVRMgrVers);
  return err;
}

void StopQuickTime() { ExitMovies(); }
