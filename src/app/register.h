#pragma once
#include "engine/scene/types.h"

namespace fc {

// Registers every component type of the runtime and of the app's behaviours.
void registerAllTypes(TypeRegistry& registry);
// The registry with every type, built once. Lifetime: lives for the process.
const TypeRegistry& appTypes();

}  // namespace fc
