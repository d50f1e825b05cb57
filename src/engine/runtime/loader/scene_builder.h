#pragma once
// One build of a scene from its parsed document. Internal to the scene loader: SceneCatalog
// makes one per build. Its parts live in one file per job:
//   scene_builder.cpp  the document's top, the scene-wide caps, errors and their places
//   objects.cpp        objects, rects, components, children, required components
//   references.cpp     {"ref": "A/B"} resolved against the scene being built
//   fields.cpp         a component's fields read from JSON, one kind at a time
//   calls.cpp          persistent calls (a Button's onClick and the like)
#include <cstddef>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/types.h"

namespace fc {
class Runtime;
class Scene;
struct PersistentCall;
}  // namespace fc

namespace fc::loader {

using json = nlohmann::json;

class SceneBuilder {
 public:
  // `text` is the scene file's text, for the line and column of each error. With `findings`,
  // the build also notes what would break later in a run (check's findings).
  // Lifetime: `rt`, `text`, `errors` and `findings` must outlive the builder.
  SceneBuilder(Runtime& rt, const std::string& file, const std::string& text, std::vector<std::string>& errors,
               std::vector<std::string>* findings = nullptr)
      : rt_(rt), file_(file), text_(text), errors_(errors), findings_(findings), startErrors_(errors.size()) {}

  // The whole scene, or nullptr with every error found appended to `errors`.
  std::unique_ptr<Scene> build(const std::string& name, const json& doc);

 private:
  // A component whose fields are read once every object exists (so references resolve).
  struct Pending {
    Component* component;
    const json* data;
    std::string where;
  };

  // scene_builder.cpp
  void checkSceneCaps();
  void fail(const std::string& where, const std::string& message);
  void finding(const std::string& where, const std::string& message);
  std::string place();
  bool pathTo(const json* target, std::vector<std::string>& path) const;

  // objects.cpp
  void buildObject(const json& j, SceneObject* parent, const std::string& where, int depth);
  bool admitObject(const json& j, const std::string& where, int depth);
  bool readObjectName(const json& j, const std::string& where, std::string& name);
  bool readActive(const json& j, const std::string& where);
  void checkObjectKeys(const json& j, const std::string& here);
  void readRect(const json& r, SceneObject& obj, const std::string& here);
  void readComponents(const json& cs, SceneObject& obj, const std::string& here);
  void addComponent(const json& c, SceneObject& obj, const std::string& here, std::size_t index);
  void readChildren(const json& ch, SceneObject& obj, const std::string& here, int depth);
  void checkRequires(const Pending& p);

  // references.cpp
  SceneObject* resolveObject(const json& v, const std::string& where, bool* isNull);

  // fields.cpp
  void applyFields(const Pending& p);
  void applyField(Component& comp, const FieldInfo& f, const json& v, const std::string& where);
  void wrongValue(const FieldInfo& f, const json& v, const std::string& where);
  bool readText(const json& v, std::string& out);
  void applyFloat(const Component& comp, const FieldInfo& f, const json& v, void* addr, const std::string& where);
  void applyString(const FieldInfo& f, const json& v, void* addr, const std::string& where);
  void applyObjectRef(const FieldInfo& f, const json& v, void* addr, const std::string& where);
  void applyComponentRef(const FieldInfo& f, const json& v, void* addr, const std::string& where);
  void applyAsset(const FieldInfo& f, const json& v, void* addr, const std::string& where);
  void applySpriteArray(const FieldInfo& f, const json& v, void* addr, const std::string& where);
  template <class T, class Read>
  void readArray(const json& v, void* addr, const std::string& where, FieldKind kind, Read read);

  // calls.cpp
  void readCalls(const json& v, void* addr, const std::string& where);
  bool readCall(const json& c, const std::string& w, PersistentCall& pc);
  SceneObject* readCallTarget(const json& c, const std::string& w, PersistentCall& pc);
  bool callArgKind(const PersistentCall& pc, SceneObject& target, const std::string& w, ArgKind& want);

  // Only the first errors of a build get a line and column: each costs a walk of the document.
  static constexpr int kMaxPlacedErrors = 100;

  Runtime& rt_;
  std::string file_;
  const std::string& text_;
  std::vector<std::string>& errors_;
  std::vector<std::string>* findings_;
  const json* doc_ = nullptr;
  const json* at_ = nullptr;  // the value being read, for the place of an error
  int placed_ = 0;
  std::size_t startErrors_ = 0;
  Scene* scene_ = nullptr;
  std::vector<Pending> pending_;
  std::map<SceneObject*, std::set<std::string>> siblingNames_;
  std::set<std::string> duplicated_;
  std::size_t objectCount_ = 0;
  std::size_t textCount_ = 0;
  std::size_t textBytes_ = 0;
};

}  // namespace fc::loader
