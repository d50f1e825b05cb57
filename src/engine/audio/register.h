#pragma once
#include "engine/scene/types.h"

namespace fc {

// Registers the runtime's audio component types ("AudioSource").
void registerAudioTypes(TypeRegistry& registry);

}  // namespace fc
