#include "audio_fx/register.h"

#include "audio_fx/audio_spectrum.h"
#include "audio_fx/audio_sync_color.h"
#include "audio_fx/audio_sync_scale.h"
#include "audio_fx/audio_syncer.h"

namespace fc {

void registerAudioFxTypes(TypeRegistry& registry) {
  registry.add<AudioSpectrum>();
  registry.add<AudioSyncer>();
  registry.add<AudioSyncColor>();
  registry.add<AudioSyncScale>();
}

}  // namespace fc
