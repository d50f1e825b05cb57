#include "engine/content/register.h"

#include "engine/content/frame_player.h"

namespace fc {

void registerContentTypes(TypeRegistry& registry) { registry.add<FramePlayer>(); }

}  // namespace fc
