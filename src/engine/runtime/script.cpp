/*
 * Turns the text of a timed input script into lines sorted by time and plays them back as a clock
 * advances. parseScript tokenizes each line, checks it against the grammar and collects errors,
 * handing lines over only when it found none. ScriptPlayer keeps a cursor into the loaded lines:
 * each run() moves it past the lines that are due, calling the handler registered for each action,
 * until one holds.
 */
#include "engine/runtime/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace fc {

namespace {

// Splits a line into words and quoted texts. False with a message on a bad quote.
bool tokenize(std::string_view s, std::vector<std::string>& out, std::string& err) {
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Checked only where a token would begin, so a '#' inside a word stays: A#1 is one word.
    if (c == '#') break;
    std::string tok;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        // A backslash before any other character is kept as it stands.
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == '"' || s[i + 1] == '\\')) {
          tok += s[i + 1];
          i += 2;
        } else if (s[i] == '"') {
          closed = true;
          ++i;
          break;
        } else {
          tok += s[i++];
        }
      }
      if (!closed) {
        err = "unterminated quoted text";
        return false;
      }
      if (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r' && s[i] != '#') {
        err = "a quoted text must be followed by a space";
        return false;
      }
    } else {
      while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != '\r') tok += s[i++];
    }
    // An empty pair of quotes gets here too and counts as an argument.
    out.push_back(std::move(tok));
  }
  return true;
}

// The whole token must be the number: "1.5" passes, "1.5s" leaves r.ptr short of the end and
// fails. from_chars also accepts "inf" and "nan", hence isfinite.
bool parseSeconds(const std::string& t, double& v) {
  const char* b = t.data();
  const char* e = b + t.size();
  auto r = std::from_chars(b, e, v);
  return r.ec == std::errc() && r.ptr == e && std::isfinite(v) && v >= 0.0 && v < 1e9;
}

// The time, action and arguments of a line's tokens ("at SECONDS ACTION ARGS..."), checked
// against the grammar. An error text, or "".
std::string readAction(const std::vector<std::string>& toks, const ScriptGrammar& grammar, ScriptLine& sl) {
  // The caller has made sure of at least three tokens.
  if (!parseSeconds(toks[1], sl.at)) return "'" + toks[1] + "' is not a time in seconds (a number, 0 or more)";
  sl.action = toks[2];
  sl.args.assign(toks.begin() + 3, toks.end());
  auto rule = grammar.find(sl.action);
  if (rule == grammar.end()) {
    std::string known;
    for (auto& [k, _] : grammar) known += (known.empty() ? "" : ", ") + k;
    return "unknown action '" + sl.action + "' (known: " + known + ")";
  }
  if (sl.args.size() < rule->second.minArgs || sl.args.size() > rule->second.maxArgs)
    return "wrong arguments for '" + sl.action + "'; usage: " + rule->second.usage;
  return "";
}

}  // namespace

bool parseScript(std::string_view text, std::string_view file, const ScriptGrammar& grammar,
                 std::vector<ScriptLine>& out, std::vector<std::string>& errors) {
  // The caller's vector may already hold errors; only those added here count towards the cap and
  // the result.
  const std::size_t before = errors.size();
  int lineNo = 0;
  std::size_t pos = 0;
  std::vector<ScriptLine> lines;
  while (pos <= text.size()) {
    if (errors.size() - before >= kMaxScriptErrors) {
      errors.push_back(std::string(file) + ": more than " + std::to_string(kMaxScriptErrors) + " bad lines; stopped reading");
      break;
    }
    // Without a final newline find gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    auto bad = [&](const std::string& m) {
      errors.push_back(std::string(file) + ":" + std::to_string(lineNo) + ": " + m);
    };
    std::vector<std::string> toks;
    std::string err;
    if (!tokenize(line, toks, err)) {
      bad(err);
      continue;
    }
    if (toks.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (toks[0] != "at" || toks.size() < 3) {
      bad("expected 'at SECONDS ACTION ARGS...'");
      continue;
    }
    ScriptLine sl;
    if (std::string why = readAction(toks, grammar, sl); !why.empty()) {
      bad(why);
      continue;
    }
    sl.line = lineNo;
    if (lines.size() == kMaxScriptLines) {
      bad("more than " + std::to_string(kMaxScriptLines) + " actions, the cap of a script");
      break;
    }
    lines.push_back(std::move(sl));
    if (end == text.size()) break;
  }
  // All or nothing: after an error, out is left untouched.
  if (errors.size() != before) return false;
  // run() stops at the first line not yet due and lastTime() reads the last one, so both need this
  // order. Stable, so equal times keep file order.
  std::stable_sort(lines.begin(), lines.end(), [](const ScriptLine& a, const ScriptLine& b) { return a.at < b.at; });
  out = std::move(lines);
  return true;
}

// Rewinds to the first line; registered handlers stay.
void ScriptPlayer::load(std::vector<ScriptLine> lines) {
  lines_ = std::move(lines);
  next_ = 0;
}

void ScriptPlayer::run(double time) {
  // A small epsilon: times like 0.1 summed from float deltas land a hair early or late.
  while (next_ < lines_.size() && lines_[next_].at <= time + 1e-6) {
    // A reference into lines_, so a handler must not call load().
    const ScriptLine& l = lines_[next_];
    // Cleared before each line, so only a hold() made by this line's handler counts.
    held_ = false;
    // An action without a handler is passed over as done.
    if (auto h = handlers_.find(l.action); h != handlers_.end()) h->second(l);
    // The cursor stays put, so the next run() calls this same handler again, and later lines wait
    // even if due.
    if (held_) return;
    ++next_;
  }
}

}  // namespace fc
