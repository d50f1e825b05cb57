#pragma once
#include "engine/scene/types.h"

namespace fc {

// Registers the players of content: AudioSource, FramePlayer and VideoPlayer.
void registerContentTypes(TypeRegistry& registry);

}  // namespace fc
