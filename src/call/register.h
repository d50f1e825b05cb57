#pragma once
#include "engine/scene/types.h"

namespace fc {

// Webcam, Timer and ShowMSG.
void registerCallTypes(TypeRegistry& registry);

}  // namespace fc
