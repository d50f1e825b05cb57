/*
 * Converts between JSON text and DocValue trees, with nlohmann's ordered_json in between so that
 * members keep their order. Reading goes from readDocument(), which checks the file, to
 * parseDocument(), which parses the whole text and then copies the tree with fromJson(); failures
 * come back as nullopt with a message. Writing builds a JSON tree with toJson() and dumps it.
 */
#include "engine/content/document.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace fc {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxDepth = 64;

DocValue fromJson(const Json& j, int depth = 0) {
  // The root is depth 0, so depth 64 passes and 65 throws. This bounds the recursion;
  // parseDocument() catches the exception and reports it without a line or column.
  if (depth > kMaxDepth) throw std::runtime_error("nested deeper than " + std::to_string(kMaxDepth) + " levels");
  DocValue v;
  switch (j.type()) {
    case Json::value_t::boolean: v.kind = DocValue::Kind::Bool; v.boolean = j.get<bool>(); break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    // Integers become doubles too, so those beyond 2^53 may be rounded: 9007199254740993 reads as
    // 9007199254740992.
    case Json::value_t::number_float: v.kind = DocValue::Kind::Number; v.number = j.get<double>(); break;
    case Json::value_t::string: v.kind = DocValue::Kind::String; v.text = j.get<std::string>(); break;
    case Json::value_t::array:
      v.kind = DocValue::Kind::Array;
      v.items.reserve(j.size());
      for (const auto& e : j) v.items.push_back(fromJson(e, depth + 1));
      break;
    case Json::value_t::object:
      v.kind = DocValue::Kind::Object;
      for (const auto& [k, e] : j.items()) v.members.emplace_back(k, fromJson(e, depth + 1));
      break;
    default: break;
  }
  return v;
}

Json toJson(const DocValue& v) {
  switch (v.kind) {
    case DocValue::Kind::Bool: return v.boolean;
    // Written from a double, so a 3 that was read comes out as 3.0, and NaN or infinity comes out
    // as null.
    case DocValue::Kind::Number: return v.number;
    case DocValue::Kind::String: return v.text;
    case DocValue::Kind::Array: {
      // Created as an array up front so that an empty list is written as [] and not as null.
      Json a = Json::array();
      for (const auto& e : v.items) a.push_back(toJson(e));
      return a;
    }
    case DocValue::Kind::Object: {
      Json o = Json::object();
      for (const auto& [k, e] : v.members) o[k] = toJson(e);
      return o;
    }
    case DocValue::Kind::Null: break;
  }
  return nullptr;
}

// Line and column (1-based) of a byte offset.
std::pair<std::size_t, std::size_t> lineColumn(std::string_view text, std::size_t offset) {
  std::size_t line = 1, col = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

}  // namespace

const DocValue* DocValue::member(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

DocValue::DocValue() = default;
DocValue::DocValue(const DocValue&) = default;
DocValue::DocValue(DocValue&&) noexcept = default;
DocValue& DocValue::operator=(const DocValue&) = default;
DocValue& DocValue::operator=(DocValue&&) noexcept = default;
DocValue::~DocValue() = default;

DocValue DocValue::null() { return {}; }
DocValue DocValue::array() {
  DocValue v;
  v.kind = Kind::Array;
  return v;
}
DocValue DocValue::object() {
  DocValue v;
  v.kind = Kind::Object;
  return v;
}

DocValue DocValue::string(std::string s) {
  DocValue v;
  v.kind = Kind::String;
  v.text = std::move(s);
  return v;
}

DocValue DocValue::num(double n) {
  DocValue v;
  v.kind = Kind::Number;
  v.number = n;
  return v;
}

DocValue& DocValue::set(std::string key, DocValue v) {
  // Setting the kind lets a default value become an object on its first member. The key is not
  // looked up, so set each key once: member() returns the first match, while toJson() keeps the
  // last value.
  kind = Kind::Object;
  members.emplace_back(std::move(key), std::move(v));
  return *this;
}

const char* docKindName(DocValue::Kind k) {
  switch (k) {
    case DocValue::Kind::Null: return "null";
    case DocValue::Kind::Bool: return "true or false";
    case DocValue::Kind::Number: return "a number";
    case DocValue::Kind::String: return "a string";
    case DocValue::Kind::Array: return "a list";
    case DocValue::Kind::Object: return "an object";
  }
  return "?";
}

std::optional<DocValue> parseDocument(std::string_view text, const std::string& name, std::string* error) {
  try {
    const Json j = Json::parse(text.begin(), text.end());
    return fromJson(j);
  } catch (const Json::parse_error& e) {
    if (error) {
      // The parser counts bytes from 1, so byte 5 is offset 4; the test keeps a 0 from wrapping to
      // a huge unsigned offset.
      const auto [line, col] = lineColumn(text, e.byte > 0 ? e.byte - 1 : 0);
      std::string what = e.what();
      // Cuts the library's own prefix, which holds an exception id and would repeat the position.
      if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
      *error = name + ": line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what;
    }
  } catch (const std::exception& e) {
    if (error) *error = name + ": " + e.what();
  }
  return std::nullopt;
}

std::optional<DocValue> readDocument(const std::string& path, std::string* error, std::size_t maxBytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (error) *error = path + ": file not found";
    return std::nullopt;
  }
  const auto size = std::filesystem::file_size(path, ec);
  // Checked before reading, so that an oversized file is not loaded; a file of exactly maxBytes
  // passes.
  if (ec || size > maxBytes) {
    if (error) *error = path + ": larger than " + std::to_string(maxBytes) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return parseDocument(ss.str(), path, error);
}

// dump() throws when a string is not valid UTF-8, so the caller has to pass valid text or handle
// the exception.
std::string writeDocument(const DocValue& v) { return toJson(v).dump(2) + "\n"; }

}  // namespace fc
