/*
 * Joins the network and the runtime through raw pointers kept in the hook, the factory and the
 * service slots, so both objects must outlive every call made through them.
 */
#include "platform/ads/sandbox_wiring.h"

#include <string>

#include "platform/platform.h"

namespace fc::platform {

void connectSandboxAds(Runtime& runtime, SandboxAdNetwork& network) {
  Runtime* rt = &runtime;
  SandboxAdNetwork* net = &network;
  rt->addPreFrameHook([rt, net] { net->advanceTo(rt->clock().time); });
  for (Overlay* overlay : net->overlays()) rt->addOverlay(overlay);
  net->setReceiverObjectFactory(
      [rt](std::string_view name) { rt->persistentScene().createObject(std::string(name), nullptr); });
  of(runtime).primaryAds = &net->primary();
  of(runtime).fallbackAds = &net->fallback();
}

}  // namespace fc::platform
