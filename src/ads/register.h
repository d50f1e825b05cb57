#pragma once
#include "engine/scene/types.h"

namespace fc {

// AdsManger.
void registerAdsTypes(TypeRegistry& registry);

}  // namespace fc
