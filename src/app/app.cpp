#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/register.h"
#include "engine/runtime/assets.h"
#include "engine/runtime/catalog.h"

namespace fc {

struct App::Services {};

App::App(RunOptions options) : opt_(std::move(options)) {}
App::~App() = default;

ScriptGrammar App::grammar() {
  return {
      {"tap", {1, 2, "tap \"Object/Path\" | tap X Y (canvas units)"}},
      {"quit", {0, 0, "quit"}},
      {"capture", {1, 1, "capture NAME"}},
      {"log", {1, 1, "log \"text\""}},
      {"permission", {1, 1, "permission grant|deny"}},
      {"ad", {1, 1, "ad close|wait"}},
  };
}

bool App::init() {
  if (opt_.contentDir.empty()) opt_.contentDir = defaultContentDir();
  RuntimeSettings rs;
  rs.contentDir = opt_.contentDir;
  rs.headless = opt_.headless;
  rs.fixedDelta = opt_.dt;
  rs.seed = opt_.seed.value_or(1);
  rs.screenWidth = opt_.width;
  rs.screenHeight = opt_.height;
  rt_ = std::make_unique<Runtime>(appTypes(), rs);
  Log& log = rt_->log();
  log.setTerminal(opt_.quiet ? nullptr : stderr);
  log.setKeep(true);
  auto fail = [&](const std::string& e) {
    errors_.push_back(e);
    log.error(e);
    return false;
  };
  if (!opt_.logJsonl.empty() && !log.openJsonl(opt_.logJsonl)) return fail(opt_.logJsonl + ": cannot write the log file");

  std::vector<std::string> errs;
  if (!rt_->catalog().loadSettings(opt_.contentDir, errs)) {
    for (auto& e : errs) fail(e);
    return false;
  }
  if (!opt_.script.empty()) {
    std::ifstream in(opt_.script, std::ios::binary);
    if (!in) return fail(opt_.script + ": cannot read the script");
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<ScriptLine> lines;
    if (!parseScript(ss.str(), opt_.script, grammar(), lines, errs)) {
      for (auto& e : errs) fail(e);
      return false;
    }
    script_.load(std::move(lines));
    hasScript_ = true;
  }
  installScriptHandlers();
  const std::string first = opt_.scene.empty() ? rt_->catalog().firstScene() : opt_.scene;
  if (!rt_->catalog().has(first)) {
    std::vector<std::string> e2;
    rt_->catalog().build(first, e2);
    for (auto& e : e2) fail(e);
    return false;
  }
  if (!rt_->startScene(first)) return fail("the first scene '" + first + "' has errors");
  return true;
}

void App::installScriptHandlers() {
  script_.on("quit", [this](const ScriptLine&) { rt_->requestQuit(); });
  script_.on("log", [this](const ScriptLine& l) { rt_->log().info(l.args[0]); });
  script_.on("capture", [this](const ScriptLine& l) { capture(l.args[0]); });
  script_.on("tap", [this](const ScriptLine& l) {
    if (l.args.size() == 1) {
      rt_->tapObject(l.args[0]);
      return;
    }
    char* e1 = nullptr;
    char* e2 = nullptr;
    const float x = std::strtof(l.args[0].c_str(), &e1), y = std::strtof(l.args[1].c_str(), &e2);
    if (*e1 || *e2) {
      rt_->log().error("script line " + std::to_string(l.line) + ": tap X Y needs two numbers");
      return;
    }
    if (!rt_->tapAt({x, y})) rt_->log().info("tap at " + l.args[0] + " " + l.args[1] + " hit nothing");
  });
}

void App::capture(const std::string& name) { captures_.push_back(name); }

int App::run() {
  const long long limit = opt_.frames.value_or(hasScript_ ? -1 : 600);
  for (long long n = 0; limit < 0 || n < limit; ++n) {
    if (hasScript_) script_.run(rt_->clock().time + static_cast<double>(opt_.dt));
    rt_->step(opt_.dt);
    if (rt_->quitRequested()) break;
    if (hasScript_ && limit < 0 && script_.finished() && rt_->clock().time > script_.lastTime() + 1.0) break;
  }
  return rt_->log().count(LogLevel::Error) == 0 ? 0 : 0;
}

int checkCommand(const std::string& dir) {
  RuntimeSettings rs;
  rs.contentDir = dir;
  Runtime rt(appTypes(), rs);
  rt.log().setTerminal(nullptr);
  std::vector<std::string> errors;
  int scenes = 0;
  if (rt.catalog().loadSettings(dir, errors)) {
    for (auto& name : rt.catalog().names()) {
      ++scenes;
      rt.catalog().build(name, errors);
    }
  }
  for (auto& e : errors) std::fprintf(stderr, "error: %s\n", e.c_str());
  if (errors.empty()) {
    std::printf("%s: %d scenes, no errors\n", dir.c_str(), scenes);
    return 0;
  }
  std::fprintf(stderr, "%s: %zu error%s\n", dir.c_str(), errors.size(), errors.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace fc
