#include "engine/runtime/json_position.h"

#include <cctype>

namespace fc {

namespace {

// One open container while walking: its kind, the key or index of the value being read,
// and whether the path still matches down to here.
struct Frame {
  bool object = false;
  std::string key;
  int index = 0;
  bool matches = false;
};

class Walker {
 public:
  Walker(std::string_view text, const std::vector<std::string>& path) : text_(text), path_(path) {}

  TextPosition run() {
    skipSpace();
    // The root matches the empty path, and is the deepest value found so far.
    best_ = here();
    if (path_.empty()) return best_;
    std::vector<Frame> stack;
    while (i_ < text_.size()) {
      const char c = text_[i_];
      if (c == '{' || c == '[') {
        // The root is on every path; a nested container only when the value that opens it is.
        const bool onPath = stack.empty() || nextOnPath_;
        nextOnPath_ = false;
        stack.push_back({.object = c == '{', .key = {}, .index = 0, .matches = onPath});
        advance();
        skipSpace();
        if (i_ < text_.size() && (text_[i_] == '}' || text_[i_] == ']')) continue;
        if (!stack.back().object && valueStart(stack)) return best_;
      } else if (c == '}' || c == ']') {
        stack.pop_back();
        advance();
      } else if (c == ',') {
        advance();
        skipSpace();
        if (!stack.empty() && !stack.back().object) {
          ++stack.back().index;
          if (valueStart(stack)) return best_;
        }
      } else if (c == '"') {
        // A key when the next thing after it is ':'.
        std::string s = readString();
        skipSpace();
        if (i_ < text_.size() && text_[i_] == ':' && !stack.empty() && stack.back().object) {
          stack.back().key = std::move(s);
          advance();
          skipSpace();
          if (valueStart(stack)) return best_;
        }
      } else {
        advance();
      }
      skipSpace();
    }
    return best_;
  }

 private:
  // At the start of a value inside the innermost container: true when it is the one sought.
  bool valueStart(const std::vector<Frame>& stack) {
    nextOnPath_ = false;
    const std::size_t depth = stack.size();  // path_[depth - 1] names this value
    const Frame& f = stack.back();
    if (!f.matches || depth > path_.size()) return false;
    const std::string& want = path_[depth - 1];
    if (f.object ? f.key != want : want != std::to_string(f.index)) return false;
    best_ = here();
    if (depth == path_.size()) return true;
    nextOnPath_ = true;  // a container opened by this value continues the path
    return false;
  }

  std::string readString() {
    std::string s;
    advance();  // opening quote
    while (i_ < text_.size() && text_[i_] != '"') {
      if (text_[i_] == '\\' && i_ + 1 < text_.size()) {
        advance();
        const char e = text_[i_];
        s += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
        // \uXXXX is kept as written: keys of our scenes are plain names.
        if (e == 'u') s.back() = 'u';
      } else {
        s += text_[i_];
      }
      advance();
    }
    advance();  // closing quote
    return s;
  }

  void skipSpace() {
    while (i_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[i_]))) advance();
  }
  void advance() {
    if (text_[i_] == '\n') {
      ++line_;
      lineStart_ = i_ + 1;
    }
    ++i_;
  }
  TextPosition here() const { return {line_, static_cast<int>(i_ - lineStart_) + 1}; }

  std::string_view text_;
  const std::vector<std::string>& path_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::size_t lineStart_ = 0;
  TextPosition best_;
  bool nextOnPath_ = false;
};

}  // namespace

TextPosition findJsonValue(std::string_view text, const std::vector<std::string>& path) {
  return Walker(text, path).run();
}

}  // namespace fc
