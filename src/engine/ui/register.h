#pragma once
#include "engine/scene/types.h"

namespace fc {

// The UI component types beyond the basic five (registered by the app itself).
void registerUiTypes(TypeRegistry& registry);

}  // namespace fc
