/*
 * Adds one type, audio::AudioSource, to the registry the caller passes in.
 */
#include "engine/audio/register.h"

#include "engine/audio/audio_source.h"

namespace fc {

void registerAudioTypes(TypeRegistry& registry) { registry.add<audio::AudioSource>(); }

}  // namespace fc
