#include "engine/runtime/loader/json_text.h"

#include <algorithm>
#include <new>

#include "engine/runtime/catalog.h"

namespace fc::loader {

namespace {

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

// "LINE:COLUMN" (each from 1) of the byte at offset `end` (from 0) of `text`.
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

// "file:line:col: message" for a JSON syntax error at a byte offset.
std::string syntaxError(const std::string& file, const std::string& text, const json::parse_error& e) {
  const std::string place = lineColumn(text, e.byte > 0 ? e.byte - 1 : 0);
  std::string msg = e.what();
  // nlohmann's text starts with "[json.exception.parse_error.101] parse error at line..: "
  if (auto p = msg.find("syntax error"); p != std::string::npos) msg = msg.substr(p);
  return file + ":" + place + ": " + msg;
}

}  // namespace

std::string excerpt(const json& v) {
  std::string out;
  appendExcerpt(out, v, 0);
  if (out.size() > 80) out = out.substr(0, 77) + "...";
  return out;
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

}  // namespace fc::loader
