#include "engine/runtime/catalog.h"

#include "engine/runtime/json_position.h"
#include "engine/runtime/suggest.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/audio/clip.h"
#include "engine/runtime/assets.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/scene.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"

namespace fc {

using json = nlohmann::json;

struct SceneCatalog::Entry {
  std::string file;       // shown in errors
  std::string text;       // scenes declared from text; for files, the text once parsed
  bool fromText = false;
  bool parsed = false;
  json doc;
  std::string parseError;
};

namespace {

// A short picture of a value for an error text: at most a few levels and about 60
// characters, so a huge or deeply nested value is never serialised whole.
void appendExcerpt(std::string& out, const json& v, int depth) {
  constexpr std::size_t kLimit = 60;
  if (out.size() > kLimit) return;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    const bool cut = s.size() > kLimit;
    std::string head = cut ? s.substr(0, kLimit) : s;
    out += json(head).dump(-1, ' ', false, json::error_handler_t::replace);
    if (cut) out += "...";
  } else if (v.is_array() || v.is_object()) {
    const bool array = v.is_array();
    out += array ? '[' : '{';
    if (depth >= 2 && !v.empty()) {
      out += "...";
    } else {
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (out.size() > kLimit) {
          out += ",...";
          break;
        }
        if (!first) out += ',';
        first = false;
        if (!array) out += json(it.key()).dump(-1, ' ', false, json::error_handler_t::replace) + ':';
        appendExcerpt(out, *it, depth + 1);
      }
    }
    out += array ? ']' : '}';
  } else {
    out += v.dump();
  }
}

std::string excerpt(const json& v) {
  std::string out;
  appendExcerpt(out, v, 0);
  if (out.size() > 80) out = out.substr(0, 77) + "...";
  return out;
}

// How deeply brackets nest in a JSON text (outside strings). The parser itself copes with
// any depth, but everything that walks a value afterwards would not.
bool nestsDeeperThan(const std::string& text, int limit, std::size_t& at) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) {
        at = i;
        return true;
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string lineColumn(const std::string& text, std::size_t end) {
  std::size_t line = 1, col = 1;
  end = std::min(end, text.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return std::to_string(line) + ":" + std::to_string(col);
}

// A number that fits a 32-bit float (finite); false for anything else.
bool toFloat(const json& v, float& out) {
  if (!v.is_number()) return false;
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(d);
  return true;
}

// An integer that fits a 32-bit int; false for anything else.
bool toInt(const json& v, int& out) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return false;
    out = static_cast<int>(u);
    return true;
  }
  if (!v.is_number_integer()) return false;
  const auto i = v.get<std::int64_t>();
  if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(i);
  return true;
}

// Why a number does not fit, or "" when it is not a number at all.
std::string numberMisfit(const json& v, bool integer) {
  if (!v.is_number()) return {};
  if (integer && v.is_number_integer()) return " (does not fit a 32-bit integer)";
  if (!integer) return " (not a finite number that fits a 32-bit float)";
  return {};
}

// "file:line:col: message" for a JSON syntax error at a byte offset.
std::string syntaxError(const std::string& file, const std::string& text, const json::parse_error& e) {
  const std::string place = lineColumn(text, e.byte > 0 ? e.byte - 1 : 0);
  std::string msg = e.what();
  // nlohmann's text starts with "[json.exception.parse_error.101] parse error at line..: "
  if (auto p = msg.find("syntax error"); p != std::string::npos) msg = msg.substr(p);
  return file + ":" + place + ": " + msg;
}

bool parseDoc(const std::string& file, const std::string& text, json& out, std::string& err) {
  std::size_t at = 0;
  if (nestsDeeperThan(text, kMaxJsonDepth, at)) {
    err = file + ":" + lineColumn(text, at) + ": values nest deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  try {
    out = json::parse(text);
    return true;
  } catch (const json::parse_error& e) {
    err = syntaxError(file, text, e);
  } catch (const std::bad_alloc&) {
    err = file + ": not enough memory to read it";
  } catch (const std::exception& e) {
    err = file + ": " + e.what();
  }
  return false;
}

// Numeric fields whose values cost memory or time in proportion: a glyph of font size f
// takes f*f bytes per character.
struct FieldCap {
  const char* type;
  const char* field;
  float min, max;
};
constexpr FieldCap kFieldCaps[] = {{"Text", "fontSize", 0.0f, kMaxFontSize}};

const FieldCap* fieldCap(std::string_view type, std::string_view field) {
  for (const FieldCap& c : kFieldCaps)
    if (type == c.type && field == c.field) return &c;
  return nullptr;
}

// The state of one build: errors found so far and where we are.
class Builder {
 public:
  // `text` is the scene file's text, for the line and column of each error. With
  // `findings`, the build also notes what would break later in a run (check's findings).
  Builder(Runtime& rt, const std::string& file, const std::string& text, std::vector<std::string>& errors,
          std::vector<std::string>* findings = nullptr)
      : rt_(rt), file_(file), text_(text), errors_(errors), findings_(findings) {}

  std::unique_ptr<Scene> build(const std::string& name, const json& doc) {
    auto scene = std::make_unique<Scene>(name, rt_.handleTable());
    scene_ = scene.get();
    doc_ = &doc;
    at_ = &doc;
    if (!doc.is_object()) {
      fail("", "a scene file must be a JSON object with \"objects\"");
      return nullptr;
    }
    for (auto& [k, v] : doc.items())
      if (k != "objects" && k != "name" && k != "comment") {
        at_ = &v;
        fail("", "unknown key '" + k + "' (expected \"objects\")" + didYouMean(k, {"objects", "name", "comment"}));
      }
    at_ = &doc;
    auto it = doc.find("objects");
    if (it == doc.end() || !it->is_array()) {
      fail("", "\"objects\" must be an array of objects");
      return nullptr;
    }
    for (std::size_t i = 0; i < it->size(); ++i) buildObject((*it)[i], nullptr, "objects[" + std::to_string(i) + "]", 1);
    for (auto& p : pending_) applyFields(p);
    for (auto& p : pending_) checkRequires(p);
    double area = 0;
    for (auto& p : pending_)
      if (p.component->typeName() == Text::kTypeName) {
        const auto& t = *static_cast<const Text*>(p.component);
        area += static_cast<double>(t.text.size()) * t.fontSize * t.fontSize;
      }
    at_ = nullptr;  // the caps below concern the whole scene
    if (area > kMaxSceneTextArea)
      fail("", "the texts of the scene are too big to draw: characters times font size squared add up to " +
                   std::to_string(static_cast<long long>(area)) + ", more than the cap of " +
                   std::to_string(static_cast<long long>(kMaxSceneTextArea)));
    if (textBytes_ > kMaxSceneTextBytes)
      fail("", "the texts of the scene add up to " + std::to_string(textBytes_) + " bytes, more than the cap of " +
                   std::to_string(kMaxSceneTextBytes));
    if (errors_.size() != startErrors_) return nullptr;
    return scene;
  }

  void setStart() { startErrors_ = errors_.size(); }

 private:
  struct Pending {
    Component* component;
    const json* data;
    std::string where;
  };

  void fail(const std::string& where, const std::string& message) {
    errors_.push_back(file_ + place() + (where.empty() ? "" : ": " + where) + ": " + message);
  }
  void finding(const std::string& where, const std::string& message) {
    if (findings_) findings_->push_back(file_ + place() + ": " + where + ": " + message);
  }

  // ":LINE:COLUMN" of the value being read (at_), or "" when unknown. Each costs a walk of
  // the document and of its text, so only the first errors of a build get one.
  std::string place() {
    if (!at_ || !doc_ || text_.empty() || ++placed_ > kMaxPlacedErrors) return {};
    std::vector<std::string> path;
    if (!pathTo(at_, path)) return {};
    const TextPosition p = findJsonValue(text_, path);
    if (p.line == 0) return {};
    return ":" + std::to_string(p.line) + ":" + std::to_string(p.column);
  }
  // The keys and indices from the document's root to `target`, found without recursion.
  bool pathTo(const json* target, std::vector<std::string>& path) const {
    struct Step {
      const json* node;
      std::size_t depth;
      std::string key;
    };
    std::vector<Step> todo{{doc_, 0, {}}};
    std::vector<std::string> trail;
    while (!todo.empty()) {
      Step st = std::move(todo.back());
      todo.pop_back();
      trail.resize(st.depth);
      if (st.depth > 0) trail.back() = std::move(st.key);
      if (st.node == target) {
        path = trail;
        return true;
      }
      trail.resize(st.depth + 1);
      if (st.node->is_object()) {
        for (auto it = st.node->begin(); it != st.node->end(); ++it) todo.push_back({&*it, st.depth + 1, it.key()});
      } else if (st.node->is_array()) {
        for (std::size_t i = 0; i < st.node->size(); ++i) todo.push_back({&(*st.node)[i], st.depth + 1, std::to_string(i)});
      }
    }
    return false;
  }

  static bool readVec2(const json& v, Vec2& out) {
    Vec2 r;
    if (!v.is_array() || v.size() != 2 || !toFloat(v[0], r.x) || !toFloat(v[1], r.y)) return false;
    out = r;
    return true;
  }
  static bool readVec3(const json& v, Vec3& out) {
    Vec3 r;
    if (!v.is_array() || v.size() != 3 || !toFloat(v[0], r.x) || !toFloat(v[1], r.y) || !toFloat(v[2], r.z))
      return false;
    out = r;
    return true;
  }
  static int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  static bool readColor(const json& v, Color& out) {
    if (v.is_string()) {
      const std::string s = v.get<std::string>();
      if ((s.size() != 7 && s.size() != 9) || s[0] != '#') return false;
      float c[4] = {0, 0, 0, 1};
      for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        const int hi = hexDigit(s[1 + i * 2]), lo = hexDigit(s[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
      }
      out = {c[0], c[1], c[2], c[3]};
      return true;
    }
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
    float c[4] = {0, 0, 0, 1};
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!toFloat(v[i], c[i])) return false;
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }

  void buildObject(const json& j, SceneObject* parent, const std::string& where, int depth) {
    at_ = &j;
    if (depth > kMaxSceneDepth) {
      fail(where, "objects nest deeper than " + std::to_string(kMaxSceneDepth) + " levels");
      return;
    }
    if (++objectCount_ > kMaxSceneObjects) {
      if (objectCount_ == kMaxSceneObjects + 1)
        fail(where, "more than " + std::to_string(kMaxSceneObjects) + " objects, the cap of a scene");
      return;
    }
    if (!j.is_object()) {
      fail(where, "an object must be a JSON object with \"name\"");
      return;
    }
    auto nameIt = j.find("name");
    if (nameIt == j.end() || !nameIt->is_string() || nameIt->get<std::string>().empty()) {
      fail(where, "an object needs a non-empty \"name\" text");
      return;
    }
    const std::string name = nameIt->get<std::string>();
    if (name.find('/') != std::string::npos) {
      fail(where, "object name '" + name + "' must not contain '/'");
      return;
    }
    bool active = true;
    if (auto a = j.find("active"); a != j.end()) {
      if (!a->is_boolean())
        fail(where, "\"active\" must be true or false");
      else
        active = a->get<bool>();
    }
    SceneObject& obj = scene_->createObject(name, parent, active);
    const std::string path = obj.path();
    const std::string here = "object '" + path + "'";
    // Siblings of one name: fine until a reference needs them apart (checked on lookup).
    auto& siblings = siblingNames_[parent];
    if (!siblings.insert(name).second) duplicated_.insert(path);

    for (auto& [k, v] : j.items())
      if (k != "name" && k != "active" && k != "rect" && k != "components" && k != "children" && k != "comment") {
        at_ = &v;
        fail(here, "unknown key '" + k + "' (expected name, active, rect, components, children)" +
                       didYouMean(k, {"name", "active", "rect", "components", "children", "comment"}));
      }
    at_ = &j;

    if (auto r = j.find("rect"); r != j.end()) readRect(*r, obj, here);

    if (auto cs = j.find("components"); cs != j.end()) {
      if (!cs->is_array()) {
        fail(here, "\"components\" must be an array");
      } else {
        for (std::size_t i = 0; i < cs->size(); ++i) {
          const json& c = (*cs)[i];
          at_ = &c;
          const std::string cw = here + ", components[" + std::to_string(i) + "]";
          if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            fail(cw, "a component must be an object with a \"type\" text");
            continue;
          }
          const std::string type = c["type"].get<std::string>();
          const TypeInfo* info = rt_.types().find(type);
          if (!info) {
            at_ = &c["type"];
            fail(cw, "unknown component type '" + type + "'" + didYouMean(type, rt_.types().names()));
            continue;
          }
          if (type == "Text" && ++textCount_ > kMaxSceneTexts) {
            if (textCount_ == kMaxSceneTexts + 1)
              fail(cw, "more than " + std::to_string(kMaxSceneTexts) + " Text components, the cap of a scene");
            continue;
          }
          Component& comp = scene_->addComponent(obj, *info, rt_.types().create(*info), rt_);
          pending_.push_back({&comp, &c, here + ", component " + type});
        }
      }
    }
    if (auto ch = j.find("children"); ch != j.end()) {
      at_ = &*ch;
      if (!ch->is_array()) {
        fail(here, "\"children\" must be an array");
      } else {
        for (std::size_t i = 0; i < ch->size(); ++i)
          buildObject((*ch)[i], &obj, here + ", children[" + std::to_string(i) + "]", depth + 1);
      }
    }
  }

  void readRect(const json& r, SceneObject& obj, const std::string& here) {
    if (!r.is_object()) {
      fail(here, "\"rect\" must be an object");
      return;
    }
    RectTransform& t = obj.transform();
    // "stretch" sets anchors and size first, so keys beside it refine it whatever their order.
    if (auto st = r.find("stretch"); st != r.end() && st->is_boolean() && st->get<bool>()) {
      t.anchorMin = {0, 0};
      t.anchorMax = {1, 1};
      t.sizeDelta = {0, 0};
    }
    for (auto& [k, v] : r.items()) {
      bool ok = true;
      if (k == "anchorMin") ok = readVec2(v, t.anchorMin);
      else if (k == "anchorMax") ok = readVec2(v, t.anchorMax);
      else if (k == "pivot") ok = readVec2(v, t.pivot);
      else if (k == "pos") ok = readVec2(v, t.anchoredPosition);
      else if (k == "size") ok = readVec2(v, t.sizeDelta);
      else if (k == "scale") ok = readVec3(v, t.localScale);
      else if (k == "rotation") ok = readVec3(v, t.localEulerAngles);
      else if (k == "stretch") {
        ok = v.is_boolean();
      } else {
        fail(here, "rect: unknown key '" + k + "' (expected anchorMin, anchorMax, pivot, pos, size, scale, rotation, stretch)");
        continue;
      }
      if (!ok) fail(here, "rect." + k + ": wrong value " + excerpt(v));
    }
  }

  // Resolves {"ref": "A/B"} against the scene being built.
  SceneObject* resolveObject(const json& v, const std::string& where, bool* isNull) {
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

  template <class T, class Read>
  void readArray(const json& v, void* addr, const std::string& where, FieldKind kind, Read read) {
    if (!v.is_array()) {
      fail(where, std::string("expected ") + fieldKindName(kind) + ", got " + excerpt(v));
      return;
    }
    if (v.size() > kMaxArrayLength) {
      fail(where, "array of " + std::to_string(v.size()) + " elements is longer than " + std::to_string(kMaxArrayLength));
      return;
    }
    auto& out = *static_cast<std::vector<T>*>(addr);
    out.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      T item{};
      if (!read(v[i], item)) {
        fail(where + "[" + std::to_string(i) + "]", std::string("wrong element in ") + fieldKindName(kind));
        return;
      }
      out.push_back(item);
    }
  }

  bool readValue(const json& v, Value& out) {
    if (v.is_null()) out = std::monostate{};
    else if (v.is_boolean()) out = v.get<bool>();
    else if (v.is_number_integer()) {
      int i = 0;
      if (!toInt(v, i)) return false;
      out = i;
    } else if (v.is_number()) {
      float f = 0;
      if (!toFloat(v, f)) return false;
      out = f;
    } else if (v.is_string()) {
      if (v.get_ref<const std::string&>().size() > kMaxTextLength) return false;
      out = v.get<std::string>();
    } else {
      return false;
    }
    return true;
  }

  void readCalls(const json& v, void* addr, const std::string& where) {
    if (!v.is_array()) {
      fail(where, std::string("expected ") + fieldKindName(FieldKind::Calls));
      return;
    }
    auto& calls = *static_cast<std::vector<PersistentCall>*>(addr);
    for (std::size_t i = 0; i < v.size(); ++i) {
      const json& c = v[i];
      at_ = &c;
      const std::string w = where + "[" + std::to_string(i) + "]";
      if (!c.is_object() || !c.contains("target") || !c.contains("op") || !c["op"].is_string()) {
        fail(w, "a call needs \"target\" (a reference) and \"op\" (an operation name)");
        continue;
      }
      for (auto& [k, _] : c.items())
        if (k != "target" && k != "component" && k != "op" && k != "arg") fail(w, "unknown key '" + k + "' in a call");
      bool isNull;
      SceneObject* target = resolveObject(c["target"], w + ".target", &isNull);
      at_ = &c;
      if (!target) {
        if (isNull) fail(w, "a call's target must not be null");
        continue;
      }
      PersistentCall pc;
      pc.target = Ref<SceneObject>(target, "target");
      pc.op = c["op"].get<std::string>();
      if (c.contains("component")) {
        if (!c["component"].is_string()) {
          fail(w, "\"component\" must be a type name");
          continue;
        }
        pc.component = c["component"].get<std::string>();
      }
      if (c.contains("arg") && !readValue(c["arg"], pc.arg)) {
        fail(w, "\"arg\" must be a bool, a number that fits its type or a text of at most " +
                    std::to_string(kMaxTextLength) + " bytes, not " + excerpt(c["arg"]));
        continue;
      }
      ArgKind want = ArgKind::None;
      if (pc.component.empty()) {
        if (pc.op != "SetActive") {
          fail(w, "objects have only the operation 'SetActive'; name a \"component\" for '" + pc.op + "'");
          continue;
        }
        want = ArgKind::Bool;
      } else {
        const TypeInfo* type = rt_.types().find(pc.component);
        if (!type) {
          fail(w, "unknown component type '" + pc.component + "'" + didYouMean(pc.component, rt_.types().names()));
          continue;
        }
        bool has = false;
        for (auto& comp : target->components())
          if (&comp->type() == type) has = true;
        if (!has) {
          fail(w, "object '" + target->path() + "' has no " + pc.component);
          continue;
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
          continue;
        }
        want = op->arg;
        // A scene name that is not in the table only fails when the button is pressed.
        if (op->namesScene && std::holds_alternative<std::string>(pc.arg) &&
            !rt_.catalog().has(std::get<std::string>(pc.arg))) {
          const std::string& scene = std::get<std::string>(pc.arg);
          finding(w, pc.component + "." + pc.op + " names scene '" + scene +
                         "', which is not in the scene table" + didYouMean(scene, rt_.catalog().names()));
        }
      }
      if (want == ArgKind::Float && std::holds_alternative<int>(pc.arg)) pc.arg = static_cast<float>(std::get<int>(pc.arg));
      if (!valueMatches(want, pc.arg)) {
        fail(w, "operation '" + pc.op + "' takes " + argKindName(want) + ", the call gives " + valueKindName(pc.arg));
        continue;
      }
      calls.push_back(std::move(pc));
    }
  }

  void applyField(Component& comp, const FieldInfo& f, const json& v, const std::string& where) {
    void* addr = f.address(comp);
    auto wrong = [&] {
      fail(where, std::string("expected ") + fieldKindName(f.kind) + ", got " + excerpt(v) +
                      numberMisfit(v, f.kind == FieldKind::Int));
    };
    auto text = [&](const json& e, std::string& o) {
      if (!e.is_string()) return false;
      const auto& t = e.get_ref<const std::string&>();
      if (t.size() > kMaxTextLength) return false;
      textBytes_ += t.size();
      o = t;
      return true;
    };
    switch (f.kind) {
      case FieldKind::Bool:
        if (!v.is_boolean()) return wrong();
        *static_cast<bool*>(addr) = v.get<bool>();
        return;
      case FieldKind::Int:
        if (!toInt(v, *static_cast<int*>(addr))) return wrong();
        return;
      case FieldKind::Float: {
        float x = 0;
        if (!toFloat(v, x)) return wrong();
        if (const FieldCap* cap = fieldCap(comp.typeName(), f.name); cap && !(x >= cap->min && x <= cap->max))
          return fail(where, excerpt(v) + " is outside " + std::to_string(static_cast<int>(cap->min)) + " to " +
                                 std::to_string(static_cast<int>(cap->max)) + ", the cap of " + f.name);
        *static_cast<float*>(addr) = x;
        return;
      }
      case FieldKind::String:
        if (v.is_string() && v.get_ref<const std::string&>().size() > kMaxTextLength)
          return fail(where, "a text of " + std::to_string(v.get_ref<const std::string&>().size()) +
                                 " bytes is longer than the cap of " + std::to_string(kMaxTextLength));
        if (!text(v, *static_cast<std::string*>(addr))) return wrong();
        return;
      case FieldKind::Vec2:
        if (!readVec2(v, *static_cast<Vec2*>(addr))) wrong();
        return;
      case FieldKind::Vec3:
        if (!readVec3(v, *static_cast<Vec3*>(addr))) wrong();
        return;
      case FieldKind::Color:
        if (!readColor(v, *static_cast<Color*>(addr))) wrong();
        return;
      case FieldKind::BoolArray:
        return readArray<bool>(v, addr, where, f.kind, [](const json& e, bool& o) {
          if (!e.is_boolean()) return false;
          o = e.get<bool>();
          return true;
        });
      case FieldKind::IntArray:
        return readArray<int>(v, addr, where, f.kind, [](const json& e, int& o) { return toInt(e, o); });
      case FieldKind::FloatArray:
        return readArray<float>(v, addr, where, f.kind, [](const json& e, float& o) { return toFloat(e, o); });
      case FieldKind::StringArray:
        return readArray<std::string>(v, addr, where, f.kind, text);
      case FieldKind::Vec3Array:
        return readArray<Vec3>(v, addr, where, f.kind, [](const json& e, Vec3& o) { return readVec3(e, o); });
      case FieldKind::ColorArray:
        return readArray<Color>(v, addr, where, f.kind, [](const json& e, Color& o) { return readColor(e, o); });
      case FieldKind::ObjectRef: {
        bool isNull;
        SceneObject* o = resolveObject(v, where, &isNull);
        if (o) *static_cast<Ref<SceneObject>*>(addr) = Ref<SceneObject>(o, f.name);
        return;
      }
      case FieldKind::ComponentRef: {
        bool isNull;
        SceneObject* o = resolveObject(v, where, &isNull);
        if (!o) return;
        std::string want = f.componentType;
        if (v.contains("component")) {
          if (!v["component"].is_string()) return fail(where, "\"component\" must be a type name");
          want = v["component"].get<std::string>();
        }
        for (auto& c : o->components())
          if ((c->typeName() == want || want == f.componentType) && f.assignComponent(addr, c.get(), f.name)) return;
        return fail(where, "object '" + o->path() + "' has no " + want + " component");
      }
      case FieldKind::AudioClip:
      case FieldKind::Sprite: {
        if (v.is_null()) return;
        if (!v.is_object() || !v.contains("asset") || !v["asset"].is_string() || v.size() != 1) return wrong();
        std::string err;
        const std::string path = v["asset"].get<std::string>();
        if (f.kind == FieldKind::AudioClip) {
          auto clip = rt_.assets().clip(path, &err);
          if (!clip) return fail(where, err);
          *static_cast<std::shared_ptr<const audio::AudioClip>*>(addr) = clip;
        } else {
          auto img = rt_.assets().image(path, &err);
          if (!img) return fail(where, err);
          *static_cast<std::shared_ptr<const ImageAsset>*>(addr) = img;
        }
        return;
      }
      case FieldKind::SpriteArray: {
        if (!v.is_array()) return wrong();
        if (v.size() > kMaxArrayLength) return fail(where, "too many images");
        auto& out = *static_cast<std::vector<std::shared_ptr<const ImageAsset>>*>(addr);
        out.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
          const json& e = v[i];
          if (!e.is_object() || !e.contains("asset") || !e["asset"].is_string()) return wrong();
          std::string err;
          auto img = rt_.assets().image(e["asset"].get<std::string>(), &err);
          if (!img) return fail(where + "[" + std::to_string(i) + "]", err);
          out.push_back(img);
        }
        return;
      }
      case FieldKind::Calls:
        return readCalls(v, addr, where);
    }
  }

  void applyFields(const Pending& p) {
    const TypeInfo& type = p.component->type();
    for (auto& [k, v] : p.data->items()) {
      if (k == "type" || k == "comment") continue;
      const FieldInfo* f = type.field(k);
      at_ = &v;
      if (!f) {
        std::string known;
        std::vector<std::string> names;
        for (auto& fi : type.fields) {
          known += (known.empty() ? "" : ", ") + std::string(fi.name);
          names.emplace_back(fi.name);
        }
        fail(p.where, "unknown field '" + k + "'" + didYouMean(k, names) +
                          (known.empty() ? " (it has no fields)" : " (fields: " + known + ")"));
        continue;
      }
      applyField(*p.component, *f, v, p.where + ", field '" + k + "'");
    }
  }

  void checkRequires(const Pending& p) {
    at_ = p.data;
    for (auto& req : p.component->type().requiredTypes) {
      bool found = false;
      for (auto& c : p.component->object().components())
        if (c->typeName() == req) found = true;
      if (!found) fail(p.where, p.component->type().name + " needs a " + req + " on the same object");
    }
  }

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

}  // namespace

SceneCatalog::SceneCatalog(Runtime& rt) : rt_(rt) {}
SceneCatalog::~SceneCatalog() = default;

bool SceneCatalog::loadSettings(const std::string& dir, std::vector<std::string>& errors) {
  const std::string file = (std::filesystem::path(dir) / "settings.json").string();
  std::string text, why;
  try {
    if (openContentFile(dir, "settings.json", kMaxSceneFileBytes, &text, &why).empty()) {
      errors.push_back(file + ": cannot read the settings file (" + why + ")");
      return false;
    }
    return loadSettingsText(text, file, errors);
  } catch (const std::bad_alloc&) {
    errors.push_back(file + ": not enough memory to read it");
  } catch (const std::exception& e) {
    errors.push_back(file + ": cannot read it (" + e.what() + ")");
  }
  return false;
}

bool SceneCatalog::loadSettingsText(const std::string& text, const std::string& file,
                                    std::vector<std::string>& errors) {
  const std::size_t before = errors.size();
  settingsFile_ = file;
  json doc;
  std::string err;
  if (!parseDoc(settingsFile_, text, doc, err)) {
    errors.push_back(err);
    return false;
  }
  if (!doc.is_object()) {
    errors.push_back(settingsFile_ + ": must be a JSON object");
    return false;
  }
  std::map<std::string, std::string> declared;
  std::map<std::string, std::string, std::less<>> values;
  std::string first;
  for (auto& [k, v] : doc.items()) {
    if (k == "scenes") {
      if (!v.is_object() || v.empty()) {
        errors.push_back(settingsFile_ + ": \"scenes\" must be an object of name: file");
        continue;
      }
      for (auto& [name, sceneFile] : v.items()) {
        if (!sceneFile.is_string()) {
          errors.push_back(settingsFile_ + ": scenes." + name + ": the file must be a text");
          continue;
        }
        std::string perr;
        if (rt_.assets().resolve(sceneFile.get<std::string>(), &perr).empty()) {
          errors.push_back(settingsFile_ + ": scenes." + name + ": " + perr);
          continue;
        }
        declared[name] = sceneFile.get<std::string>();
      }
    } else if (k == "firstScene") {
      if (!v.is_string())
        errors.push_back(settingsFile_ + ": \"firstScene\" must be a scene name");
      else
        first = v.get<std::string>();
    } else if (k == "settings") {
      if (!v.is_object()) {
        errors.push_back(settingsFile_ + ": \"settings\" must be an object of texts");
        continue;
      }
      for (auto& [sk, sv] : v.items()) {
        if (sv.is_string())
          values[sk] = sv.get<std::string>();
        else if (sv.is_number() || sv.is_boolean())
          values[sk] = sv.dump();
        else
          errors.push_back(settingsFile_ + ": settings." + sk + ": must be a text, number or bool");
      }
    } else if (k != "comment") {
      errors.push_back(settingsFile_ + ": unknown key '" + k + "' (expected firstScene, scenes, settings)");
    }
  }
  if (!doc.contains("scenes")) errors.push_back(settingsFile_ + ": \"scenes\" is missing");
  if (first.empty() && !declared.empty()) first = declared.begin()->first;
  if (!first.empty() && !declared.count(first))
    errors.push_back(settingsFile_ + ": firstScene '" + first + "' is not one of the declared scenes");
  if (errors.size() != before) return false;
  for (auto& [name, f] : declared) declare(name, f);
  for (auto& [k, v] : values) values_[k] = v;
  first_ = first;
  return true;
}

void SceneCatalog::declare(std::string name, std::string file) {
  auto e = std::make_unique<Entry>();
  e->file = std::move(file);
  scenes_[std::move(name)] = std::move(e);
}

void SceneCatalog::declareText(std::string name, std::string text, std::string file) {
  auto e = std::make_unique<Entry>();
  e->file = file.empty() ? name + ".json" : std::move(file);
  e->text = std::move(text);
  e->fromText = true;
  if (first_.empty()) first_ = name;
  scenes_[std::move(name)] = std::move(e);
}

bool SceneCatalog::has(std::string_view name) const { return scenes_.find(name) != scenes_.end(); }

std::vector<std::string> SceneCatalog::names() const {
  std::vector<std::string> out;
  for (auto& [n, _] : scenes_) out.push_back(n);
  return out;
}

std::string SceneCatalog::value(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string(fallback) : it->second;
}

void SceneCatalog::clearCache() {
  for (auto& [_, e] : scenes_) {
    e->parsed = false;
    e->doc = nullptr;
    if (!e->fromText) e->text.clear();
  }
}

std::unique_ptr<Scene> SceneCatalog::build(std::string_view name, std::vector<std::string>& errors,
                                           std::vector<std::string>* findings) {
  auto it = scenes_.find(name);
  if (it == scenes_.end()) {
    std::string known;
    for (auto& [n, _] : scenes_) known += (known.empty() ? "" : ", ") + n;
    errors.push_back("scene '" + std::string(name) + "' is not declared in " +
                     (settingsFile_.empty() ? std::string("the settings") : settingsFile_) +
                     " (declared: " + (known.empty() ? "none" : known) + ")" + didYouMean(name, names()));
    return nullptr;
  }
  Entry& e = *it->second;
  // Nothing a decoder or an allocation throws leaves here: the scene is refused whole.
  const std::size_t before = errors.size();
  try {
    if (!e.parsed) {
      std::string text;
      if (e.fromText) {
        text = e.text;
      } else {
        std::string why;
        if (openContentFile(rt_.assets().contentDir(), e.file, kMaxSceneFileBytes, &text, &why).empty()) {
          errors.push_back(e.file + ": cannot read the scene file (" + why + ")");
          return nullptr;
        }
      }
      if (text.size() > kMaxSceneFileBytes) {
        errors.push_back(e.file + ": is " + std::to_string(text.size()) + " bytes, more than the cap of " +
                         std::to_string(kMaxSceneFileBytes >> 20) + " MiB");
        return nullptr;
      }
      e.parseError.clear();
      if (!parseDoc(e.file, text, e.doc, e.parseError)) {
        errors.push_back(e.parseError);
        return nullptr;
      }
      e.parsed = true;
      if (!e.fromText) e.text = std::move(text);  // kept for the places of build errors
    }
    Builder b(rt_, e.file, e.text, errors, findings);
    b.setStart();
    return b.build(std::string(name), e.doc);
  } catch (const std::bad_alloc&) {
    errors.resize(before);
    errors.push_back(e.file + ": not enough memory to build the scene");
  } catch (const std::exception& ex) {
    errors.push_back(e.file + ": cannot build the scene (" + std::string(ex.what()).substr(0, 200) + ")");
  }
  return nullptr;
}

}  // namespace fc
