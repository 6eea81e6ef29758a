// Shared inside the Toolbox stand-ins: reads of resources that do not load them into handles
// (the Dialog and Control Managers copy what they need and leave the resource unloaded).
#pragma once
#include <cstdint>
#include <vector>

#include "MacTypes.h"

namespace tlresmgr {

// The data of the first resource of this type and id in the chain (its loaded handle's bytes
// when it is loaded); false, with resNotFound in ResError, when there is none.
bool Peek(ResType type, ResID id, std::vector<uint8_t>* bytes);

}  // namespace tlresmgr
