// The plug-in's command table: one GlueTableEntry per slot, slot 1 first, filled from CommandList.h.
#pragma once

#include <array>

#include "CommandTable.h"

enum { kTavlinCommandCount = 360 };

// The host reads the records as they lie: the array has no gaps and no header.
extern std::array<GlueTableEntry, kTavlinCommandCount> gTavlin_GlueTable;
