/*
 * Adds three component types to the registry passed in; a new player type needs its own add()
 * here.
 */
#include "engine/content/register.h"

#include "engine/content/audio_source.h"
#include "engine/content/frame_player.h"
#include "engine/content/video_player.h"

namespace fc {

void registerContentTypes(TypeRegistry& registry) {
  registry.add<audio::AudioSource>();
  registry.add<FramePlayer>();
  registry.add<VideoPlayer>();
}

}  // namespace fc
