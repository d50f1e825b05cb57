#pragma once
#include "engine/scene/types.h"

namespace fc {

// OpenScenes, showbanner and AppTitle.
void registerNavigationTypes(TypeRegistry& registry);

}  // namespace fc
