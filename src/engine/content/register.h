#pragma once
#include "engine/scene/types.h"

namespace fc {

// Registers the content's own small components (FramePlayer).
void registerContentTypes(TypeRegistry& registry);

}  // namespace fc
