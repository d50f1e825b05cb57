#include "navigation/app_identity.h"

#include <algorithm>

#include "engine/runtime/assets.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/components.h"

namespace fc {

namespace {

std::size_t codePoints(const std::string& s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool blank(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool endsWithPng(const std::string& s) {
  if (s.size() < 4) return false;
  std::string tail = s.substr(s.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".png";
}

// "FILE: settings.KEY ...; the default "X" is used"
void note(std::vector<std::string>* problems, const SceneCatalog& catalog, const char* key, const std::string& what,
          const char* fallback) {
  if (problems)
    problems->push_back(catalog.settingsFile() + ": settings." + key + " " + what + "; the default \"" + fallback +
                        "\" is used");
}

// Why a picture cannot be the app's icon, or "" when it can.
std::string iconFault(const std::string& contentDir, const std::string& path) {
  if (!endsWithPng(path)) return "is not a PNG picture";
  std::uint64_t w = 0, h = 0;
  std::string error;
  if (!contentImageSize(contentDir, path, w, h, &error)) return "is not a picture (" + error + ")";
  if (w != h || w < kMinAppIconSide)
    return "is " + std::to_string(w) + "x" + std::to_string(h) + " pixels, not a square of at least " +
           std::to_string(kMinAppIconSide);
  return {};
}

}  // namespace

std::string appName(const SceneCatalog& catalog, std::vector<std::string>* problems) {
  const auto& values = catalog.values();
  const auto it = values.find("appName");
  if (it == values.end()) return kDefaultAppName;
  const std::string& name = it->second;
  if (blank(name)) {
    note(problems, catalog, "appName", "is empty", kDefaultAppName);
    return kDefaultAppName;
  }
  if (const std::size_t n = codePoints(name); n > kMaxAppNameLength) {
    note(problems, catalog, "appName",
         "is " + std::to_string(n) + " characters, more than " + std::to_string(kMaxAppNameLength), kDefaultAppName);
    return kDefaultAppName;
  }
  return name;
}

std::string appIcon(const SceneCatalog& catalog, const std::string& contentDir, std::vector<std::string>* problems) {
  const auto& values = catalog.values();
  const auto it = values.find("appIcon");
  if (it == values.end()) return kDefaultAppIcon;
  const std::string& icon = it->second;
  if (blank(icon)) {
    note(problems, catalog, "appIcon", "is empty", kDefaultAppIcon);
    return kDefaultAppIcon;
  }
  if (const std::string fault = iconFault(contentDir, icon); !fault.empty()) {
    note(problems, catalog, "appIcon", "\"" + icon + "\" " + fault, kDefaultAppIcon);
    return kDefaultAppIcon;
  }
  return icon;
}

void AppTitle::describe(TypeBuilder<AppTitle>& t) { t.require("Text"); }

void AppTitle::awake() { getComponent<Text>()->text = appName(runtime().catalog()); }

}  // namespace fc
