#pragma once
#include "engine/scene/types.h"

namespace fc {

// OpenScenes and showbanner.
void registerNavigationTypes(TypeRegistry& registry);

}  // namespace fc
