// The binding function of every entry of the command table, declared from the command list.
// Each takes the host's parameter list and result cell; the table points to them by slot.
#pragma once

#include "CommandTable.h"

#define TL_COMMAND(slot, name, flags, codes, result) void name##_Glue(CXParam*, CXResult*);
#include "CommandList.h"
