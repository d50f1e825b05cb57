#pragma once
#include "engine/runtime/runtime.h"
#include "platform/ads/sandbox_ad_network.h"

namespace fc::platform {

// Connects a sandbox ad network to a runtime as a run of the app needs it:
// - its clock follows the runtime's: a pre-frame hook calls advanceTo(clock().time), so the
//   events due by a frame are delivered before that frame drains its main queue;
// - its overlays (banner, full-screen advert, mediation debugger) are drawn and tapped;
// - the fallback SDK's receiver object is created in the persistent scene;
// - both ad slots of the run's services point at it.
// Lifetime: give the network to the runtime (services().own), which destroys it after its
// scenes have unsubscribed from it; the network writes nothing to the log from its
// destructor.
void connectSandboxAds(Runtime& runtime, SandboxAdNetwork& network);

}  // namespace fc::platform
