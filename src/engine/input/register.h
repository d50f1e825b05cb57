#pragma once
#include "engine/scene/types.h"

namespace fc {

// Registers the components that read the pointer over the runtime ("LongPress").
void registerInputTypes(TypeRegistry& registry);

}  // namespace fc
