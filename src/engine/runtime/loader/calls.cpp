#include "engine/runtime/catalog.h"
#include "engine/runtime/loader/json_text.h"
#include "engine/runtime/loader/scene_builder.h"
#include "engine/runtime/loader/values.h"
#include "engine/runtime/runtime.h"
#include "engine/runtime/suggest.h"
#include "engine/ui/components.h"

namespace fc::loader {

// An array of calls {"target": {"ref": ...}, "component": "Type", "op": "Name", "arg": value};
// a wrong call is reported and left out, the others are kept.
void SceneBuilder::readCalls(const json& v, void* addr, const std::string& where) {
  if (!v.is_array()) {
    fail(where, std::string("expected ") + fieldKindName(FieldKind::Calls));
    return;
  }
  auto& calls = *static_cast<std::vector<PersistentCall>*>(addr);
  for (std::size_t i = 0; i < v.size(); ++i) {
    PersistentCall pc;
    if (readCall(v[i], where + "[" + std::to_string(i) + "]", pc)) calls.push_back(std::move(pc));
  }
}

// One call, checked against the target's components and their operations.
bool SceneBuilder::readCall(const json& c, const std::string& w, PersistentCall& pc) {
  at_ = &c;
  if (!c.is_object() || !c.contains("target") || !c.contains("op") || !c["op"].is_string()) {
    fail(w, "a call needs \"target\" (a reference) and \"op\" (an operation name)");
    return false;
  }
  for (auto& [k, _] : c.items())
    if (k != "target" && k != "component" && k != "op" && k != "arg") fail(w, "unknown key '" + k + "' in a call");
  SceneObject* target = readCallTarget(c, w, pc);
  if (!target) return false;
  if (c.contains("arg") && !readValue(c["arg"], pc.arg)) {
    fail(w, "\"arg\" must be a bool, a number that fits its type or a text of at most " +
                std::to_string(kMaxTextLength) + " bytes, not " + excerpt(c["arg"]));
    return false;
  }
  ArgKind want = ArgKind::None;
  if (!callArgKind(pc, *target, w, want)) return false;
  if (want == ArgKind::Float && std::holds_alternative<int>(pc.arg)) pc.arg = static_cast<float>(std::get<int>(pc.arg));
  if (!valueMatches(want, pc.arg)) {
    fail(w, "operation '" + pc.op + "' takes " + argKindName(want) + ", the call gives " + valueKindName(pc.arg));
    return false;
  }
  return true;
}

// The call's target (returned, nullptr after an error), operation and component type.
SceneObject* SceneBuilder::readCallTarget(const json& c, const std::string& w, PersistentCall& pc) {
  bool isNull;
  SceneObject* target = resolveObject(c["target"], w + ".target", &isNull);
  at_ = &c;
  if (!target) {
    if (isNull) fail(w, "a call's target must not be null");
    return nullptr;
  }
  pc.target = Ref<SceneObject>(target, "target");
  pc.op = c["op"].get<std::string>();
  if (c.contains("component")) {
    if (!c["component"].is_string()) {
      fail(w, "\"component\" must be a type name");
      return nullptr;
    }
    pc.component = c["component"].get<std::string>();
  }
  return target;
}

// What argument the call's operation takes: a bool for an object's SetActive, else what the
// named component type declares. False (with the error) when the operation is not there.
bool SceneBuilder::callArgKind(const PersistentCall& pc, SceneObject& target, const std::string& w, ArgKind& want) {
  if (pc.component.empty()) {
    if (pc.op != "SetActive") {
      fail(w, "objects have only the operation 'SetActive'; name a \"component\" for '" + pc.op + "'");
      return false;
    }
    want = ArgKind::Bool;
    return true;
  }
  const TypeInfo* type = rt_.types().find(pc.component);
  if (!type) {
    fail(w, "unknown component type '" + pc.component + "'" + didYouMean(pc.component, rt_.types().names()));
    return false;
  }
  bool has = false;
  for (auto& comp : target.components())
    if (&comp->type() == type) has = true;
  if (!has) {
    fail(w, "object '" + target.path() + "' has no " + pc.component);
    return false;
  }
  const OpInfo* op = type->op(pc.op);
  if (!op) {
    std::string known;
    std::vector<std::string> names;
    for (auto& o : type->ops) {
      known += (known.empty() ? "" : ", ") + std::string(o.name);
      names.emplace_back(o.name);
    }
    fail(w, pc.component + " has no operation '" + pc.op + "'" + didYouMean(pc.op, names) +
                (known.empty() ? "" : " (it has: " + known + ")"));
    return false;
  }
  want = op->arg;
  // A scene name that is not in the table only fails when the button is pressed.
  if (op->namesScene && std::holds_alternative<std::string>(pc.arg) && !rt_.catalog().has(std::get<std::string>(pc.arg))) {
    const std::string& scene = std::get<std::string>(pc.arg);
    finding(w, pc.component + "." + pc.op + " names scene '" + scene + "', which is not in the scene table" +
                   didYouMean(scene, rt_.catalog().names()));
  }
  return true;
}

}  // namespace fc::loader
