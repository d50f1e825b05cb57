/*
 * Carries out navigation button presses by handing each one to the runtime or to a platform
 * service looked up at the moment of the call. The object keeps no state between calls. A run may
 * lack a service, so each lookup is tested for null, and a missing one costs a warning and nothing
 * else.
 */
#include "navigation/open_scenes.h"

#include "engine/core/log.h"
#include "engine/runtime/runtime.h"
#include "platform/platform.h"
#include "platform/services/permissions.h"
#include "platform/services/share_sheet.h"
#include "platform/services/url_opener.h"

namespace fc {

namespace {
constexpr const char* kCameraPermission = "android.permission.CAMERA";
}

void OpenScenes::describe(TypeBuilder<OpenScenes>& t) {
  t.op("Share", &OpenScenes::Share).op("RateUs", &OpenScenes::RateUs).op("OpenScene", &OpenScenes::OpenScene).namesScene();
}

void OpenScenes::start() {
  platform::Permissions* permissions = platform::of(runtime()).permissions;
  if (!permissions) return log().warning("OpenScenes: no permission service in this run");
  if (permissions->isGranted(kCameraPermission)) return;
  // The answer is not read here, so no code may take the permission as granted once start has
  // returned.
  permissions->request(kCameraPermission);
}

void OpenScenes::Share() {
  platform::ShareSheet* sheet = platform::of(runtime()).share;
  if (!sheet) return log().warning("Share: no share sheet in this run");
  platform::ShareRequest request;
  request.setText(platform::of(runtime()).storePageUrl);
  sheet->share(request);
}

void OpenScenes::RateUs() {
  platform::UrlOpener* urls = platform::of(runtime()).urls;
  if (!urls) return log().warning("RateUs: no address opener in this run");
  urls->open(platform::of(runtime()).storePageUrl);
}

void OpenScenes::OpenScene(std::string sceneName) {
  runtime().loadScene(sceneName);
  log().info("ShowInter");
}

}  // namespace fc
