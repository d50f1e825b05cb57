#include "engine/runtime/loader/json_text.h"
#include "engine/runtime/loader/scene_builder.h"
#include "engine/scene/scene.h"

namespace fc::loader {

// Resolves {"ref": "A/B"} against the scene being built; null sets *isNull and gives nullptr.
SceneObject* SceneBuilder::resolveObject(const json& v, const std::string& where, bool* isNull) {
  at_ = &v;
  *isNull = false;
  if (v.is_null()) {
    *isNull = true;
    return nullptr;
  }
  if (!v.is_object() || !v.contains("ref") || !v["ref"].is_string()) {
    fail(where, "expected a reference {\"ref\": \"Path/To/Object\"}, got " + excerpt(v));
    return nullptr;
  }
  for (auto& [k, _] : v.items())
    if (k != "ref" && k != "component") fail(where, "unknown key '" + k + "' in a reference");
  const std::string path = v["ref"].get<std::string>();
  // A path that runs through two siblings of one name is ambiguous.
  std::string prefix;
  for (std::size_t pos = 0;;) {
    const auto slash = path.find('/', pos);
    prefix = path.substr(0, slash);
    if (duplicated_.count(prefix)) {
      fail(where, "reference '" + path + "' is ambiguous: two objects are named '" + prefix +
                      "'; give them different names");
      return nullptr;
    }
    if (slash == std::string::npos) break;
    pos = slash + 1;
  }
  SceneObject* o = scene_->find(path);
  if (!o) fail(where, "no object at '" + path + "'");
  return o;
}

}  // namespace fc::loader
