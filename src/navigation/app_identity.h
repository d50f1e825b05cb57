#pragma once
// The app's name and icon as a bystander sees them: the menu's title, the page's title, the
// installed page's name and icon. They come from the settings "appName" and "appIcon"; a
// value that cannot serve is replaced by the default, which names no trick (web/make_page.py
// reads the same settings by the same rules for the page).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/types.h"

namespace fc {

class SceneCatalog;

inline constexpr const char* kDefaultAppName = "Video call";
inline constexpr const char* kDefaultAppIcon = "images/app_icon.png";
// Characters (code points): what a phone's home screen and a tab show before cutting a name.
inline constexpr std::size_t kMaxAppNameLength = 30;
// Pixels on a side: the page's icon must be square and at least the smaller of the two
// sizes a phone asks an installed page for.
inline constexpr std::uint64_t kMinAppIconSide = 192;

// The app's name: settings.appName, or the default. A value that is empty (or only spaces)
// or longer than kMaxAppNameLength adds a problem naming the settings file and the key.
std::string appName(const SceneCatalog& catalog, std::vector<std::string>* problems = nullptr);
// The app's icon, a path inside the content folder: settings.appIcon, or the default. A value
// that is empty, not a PNG file of the content, or not a square picture of at least
// kMinAppIconSide pixels adds a problem.
std::string appIcon(const SceneCatalog& catalog, const std::string& contentDir,
                    std::vector<std::string>* problems = nullptr);

// Shows the app's name in the Text of its object (the menu's title), from its first frame.
class AppTitle : public Behaviour {
 public:
  static constexpr const char* kTypeName = "AppTitle";
  static void describe(TypeBuilder<AppTitle>& t);

 private:
  void awake() override;
};

}  // namespace fc
