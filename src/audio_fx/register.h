#pragma once
#include "engine/scene/types.h"

namespace fc {

// Registers AudioSpectrum, AudioSyncer, AudioSyncColor and AudioSyncScale.
void registerAudioFxTypes(TypeRegistry& registry);

}  // namespace fc
