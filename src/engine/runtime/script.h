#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace fc {

// A script of timed input for headless runs, one line each:
//   at SECONDS ACTION ARGS...      # comment
// Arguments are words or "quoted text" (\" and \\ escape inside quotes). Lines run in the
// first frame whose time reaches SECONDS, in file order for equal times.
struct ScriptLine {
  int line = 0;
  double at = 0.0;
  std::string action;
  std::vector<std::string> args;
};

// Which actions exist and how many arguments each takes (checked before anything runs).
struct ScriptActionSpec {
  std::size_t minArgs = 0;
  std::size_t maxArgs = 0;
  std::string usage;  // e.g. "tap \"Object/Path\" | tap X Y"
};
using ScriptGrammar = std::map<std::string, ScriptActionSpec, std::less<>>;

// A script of more lines than this is refused (each line costs about 200 bytes in memory).
inline constexpr std::size_t kMaxScriptLines = 100000;
// Reading stops after this many bad lines (each one's error is kept).
inline constexpr std::size_t kMaxScriptErrors = 100;

// Parses a whole script. On any bad line returns false with errors "FILE:LINE: message".
bool parseScript(std::string_view text, std::string_view file, const ScriptGrammar& grammar,
                 std::vector<ScriptLine>& out, std::vector<std::string>& errors);

// Runs the lines of a parsed script as their time comes.
class ScriptPlayer {
 public:
  using Handler = std::function<void(const ScriptLine&)>;
  void load(std::vector<ScriptLine> lines);
  // Lifetime: the handler and what it captures are kept until another on() for the same
  // action or the player's end.
  void on(std::string action, Handler h) { handlers_[std::move(action)] = std::move(h); }
  // Runs every line due by `time` whose handler does not hold it back. A handler may call
  // hold() to keep the script waiting at its line (e.g. "ad wait") until a later frame.
  void run(double time);
  void hold() { held_ = true; }
  bool finished() const { return next_ >= lines_.size(); }
  // Lifetime: valid until the next load().
  const std::vector<ScriptLine>& lines() const { return lines_; }
  double lastTime() const { return lines_.empty() ? 0.0 : lines_.back().at; }

 private:
  std::vector<ScriptLine> lines_;
  std::size_t next_ = 0;
  std::map<std::string, Handler, std::less<>> handlers_;
  bool held_ = false;
};

}  // namespace fc
