#include "app/app.h"

#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/capture.h"
#include "app/register.h"
#include "app/run_checks.h"
#include "app/run_setup.h"
#include "app/window.h"
#include "engine/render/offscreen.h"
#include "engine/ui/layout.h"
#include "engine/input/long_press.h"
#include "navigation/app_identity.h"
#include "engine/audio/file_microphone.h"
#include "engine/audio/mixer.h"
#include "engine/runtime/assets.h"
#include "engine/runtime/catalog.h"
#include "platform/ads/ad_profile.h"
#include "platform/ads/sandbox_ad_network.h"
#include "platform/camera/synthetic_camera.h"
#include "platform/camera/v4l2_camera.h"
#include "platform/audio/sdl_microphone.h"
#include "platform/platform.h"
#include "platform/services/permissions.h"
#include "platform/services/share_sheet.h"
#include "platform/services/url_opener.h"
#include "platform/speech/clip_speech.h"

#include <unistd.h>

namespace fc {

namespace {

// Set by the first SIGINT or SIGTERM. The threads a run starts (the ad network's, the sound
// device's) keep both blocked, so both land on the main thread, one after the other: the
// handler's mask holds the second back until the first has been noted.
std::atomic<int> gStopSignal{0};

extern "C" void onStopSignal(int sig) {
  if (gStopSignal) {
    // The second signal: end at once, as the signal itself would have, but never in the
    // middle of a line of the JSON Lines log.
    endProcessBetweenLines(sig);
    return;
  }
  gStopSignal = sig;
}

void installStopSignals() {
  gStopSignal = 0;
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  // One handler at a time: a SIGTERM landing inside the SIGINT handler is still the second.
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGINT);
  sigaddset(&sa.sa_mask, SIGTERM);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

App::App(RunOptions options) : opt_(std::move(options)) {}
App::~App() {
  rt_.reset();  // its destructor ends the scenes, then the services it owns
}

ScriptGrammar App::grammar() {
  return {
      {"tap", {1, 2, "tap \"Object/Path\" | tap X Y (canvas units)"}},
      {"quit", {0, 0, "quit"}},
      {"capture", {1, 1, "capture NAME"}},
      {"log", {1, 1, "log \"text\""}},
      {"permission", {1, 1, "permission grant|deny"}},
      {"ad", {1, 1, "ad close|wait"}},
      {"press", {1, 2, "press \"Object/Path\" | press X Y (canvas units): the pointer goes down and stays"}},
      {"release", {0, 0, "release (the pointer comes up: a tap where it is, unless a long press took it)"}},
  };
}

bool App::checkScriptArguments(const std::vector<ScriptLine>& lines, const std::string& file,
                               std::vector<std::string>& errors) {
  const std::size_t before = errors.size();
  auto isNumber = [](const std::string& t) {
    char* end = nullptr;
    const float v = std::strtof(t.c_str(), &end);
    return !t.empty() && *end == 0 && std::isfinite(v);
  };
  for (const ScriptLine& l : lines) {
    auto bad = [&](const std::string& m) { errors.push_back(file + ":" + std::to_string(l.line) + ": " + m); };
    if ((l.action == "tap" || l.action == "press") && l.args.size() == 2 && !(isNumber(l.args[0]) && isNumber(l.args[1])))
      bad(l.action + " X Y needs two numbers (canvas units)");
    else if (l.action == "permission" && l.args[0] != "grant" && l.args[0] != "deny")
      bad("permission takes grant or deny, not '" + l.args[0] + "'");
    else if (l.action == "ad" && l.args[0] != "close" && l.args[0] != "wait")
      bad("ad takes close or wait, not '" + l.args[0] + "'");
    else if (l.action == "capture" && !isCaptureName(l.args[0]))
      bad("capture name '" + l.args[0] + "' must be a plain file name (letters, digits, '.', '-', '_')");
  }
  return errors.size() == before;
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
  rs.canvasFollowsScreen = true;
  rt_ = std::make_unique<Runtime>(appTypes(), rs);
  Log& log = rt_->log();
  // The terminal is for people: a window shows warnings, errors and a status line unless
  // --verbose asks for every line; --quiet keeps only warnings and errors. Files get all.
  log.setTerminal(stderr);
  log.setTerminalLevel(opt_.verbose || (opt_.headless && !opt_.quiet) ? LogLevel::Info : LogLevel::Warning);
  log.setKeep(opt_.keepLog);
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
  // A name or icon that cannot serve: the run goes on with the default, and says so.
  for (const std::string& p : checkAppSettings(rt_->catalog(), opt_.contentDir)) log.warning(p);
  if (!opt_.history.empty()) rt_->catalog().setValue("history", opt_.history);
  if (!opt_.caller.empty() && !chooseCaller()) return false;
  if (!opt_.script.empty()) {
    std::string text, why;
    if (!readRegularFile(opt_.script, kMaxScriptFileBytes, text, &why)) return fail(why + " (cannot read the script)");
    std::vector<ScriptLine> lines;
    if (!parseScript(text, opt_.script, grammar(), lines, errs) || !checkScriptArguments(lines, opt_.script, errs)) {
      for (auto& e : errs) fail(e);
      return false;
    }
    script_.load(std::move(lines));
    hasScript_ = true;
  }
  if (!initServices()) return false;
  installScriptHandlers();
  const std::string first = opt_.scene.empty() ? rt_->catalog().firstScene() : opt_.scene;
  if (!rt_->catalog().has(first)) {
    std::vector<std::string> e2;
    rt_->catalog().build(first, e2);
    for (auto& e : e2) fail(e);
    return false;
  }
  installLayout(*rt_);
  if (!rt_->startScene(first)) return fail("the first scene '" + first + "' has errors");
  return true;
}

bool App::chooseCaller() {
  // A caller asked for by name is played or nothing is: never another one in its place.
  const std::vector<std::string> errs = checkCallerOption(opt_.contentDir, opt_.caller);
  for (const std::string& e : errs) {
    errors_.push_back(e);
    rt_->log().error(e);
  }
  if (errs.empty()) rt_->catalog().setValue("caller", opt_.caller);
  return errs.empty();
}

bool App::initServices() {
  Log& log = rt_->log();
  auto fail = [&](const std::string& e) {
    errors_.push_back(e);
    log.error(e);
    return false;
  };
  ServiceSet& owned = rt_->services();
  RunPieces pieces;
  // Cameras: the webcams on request, and by default in a window when there are any; the
  // synthetic camera otherwise (always by default headless, so runs repeat exactly).
  const bool webcamsByDefault = opt_.camera.empty() && !opt_.headless;
  if (opt_.camera == "v4l2" || webcamsByDefault) {
    auto webcams = std::make_unique<platform::V4l2CameraSystem>("/dev", &log);
    const std::string none = webcams->whyNone();
    if (none.empty())
      pieces.cameras = std::move(webcams);
    else if (!webcamsByDefault) {
      log.warning("camera: no webcam can be opened (" + none + "); the camera preview stays dark");
      pieces.cameras = std::move(webcams);
    } else if (webcams->hasVideoNodes()) {
      log.warning("camera: no webcam can be opened (" + none + "); showing the synthetic camera");
    } else {
      log.info("camera: no webcam (" + none + "); showing the synthetic camera");
    }
  }
  if (!pieces.cameras) {
    auto list = platform::parseSyntheticCameras(opt_.camera.empty() ? platform::kDefaultCameraSetting : opt_.camera);
    if (!list.error.empty()) return fail("--camera: " + list.error);
    pieces.cameras = std::make_unique<platform::SyntheticCameraSystem>(std::move(list.devices));
  }
  const auto policy = platform::parsePermissionPolicy(opt_.permission).value_or(platform::PermissionPolicy::Ask);
  // The dialog and the share sheet are overlays in every run, so headless captures show
  // what a person would see; only address opening differs (headless records it).
  auto& perms = owned.own(std::make_unique<platform::WindowPermissions>(log, policy));
  auto& share = owned.own(std::make_unique<platform::WindowShareSheet>(log));
  rt_->addOverlay(&perms);
  rt_->addOverlay(&share);
  permissions_ = &perms;
  share_ = &share;
  pieces.permissions = &perms;
  pieces.share = &share;
  if (opt_.headless)
    pieces.urls = &owned.own(std::make_unique<platform::HeadlessUrlOpener>(log));
  else
    pieces.urls = &owned.own(std::make_unique<platform::WindowUrlOpener>(log));
  // Lines given as words are spoken once by espeak-ng and kept for later runs.
  pieces.speech = &owned.own(std::make_unique<platform::ClipSpeech>(
      rt_->audio(), log, platform::speechCacheDir(runSetting(rt_->catalog(), "speechCache"))));
  if (!addMicrophone()) return false;
  pieces.adsProfile = opt_.ads;
  pieces.contentDir = opt_.contentDir;
  std::string err;
  ads_ = assembleRun(*rt_, std::move(pieces), &err);
  if (!ads_) return fail("--ads: " + err);
  if (!opt_.audioOut.empty() && !rt_->audio().startRecording(opt_.audioOut, &err))
    return fail("--audio-out: " + err);
  return true;
}

bool App::addMicrophone() {
  // Opened only when a listening caller's call is answered (listen/listener.h).
  const std::string& mic = opt_.mic;
  const bool file = mic.size() > 4 && (mic.ends_with(".wav") || mic.ends_with(".flac") || mic.ends_with(".ogg"));
  if (file) {
    std::string err;
    auto m = audio::FileMicrophone::load(mic, err);
    if (!m) {
      errors_.push_back("--mic: " + err);
      rt_->log().error("--mic: " + err);
      return false;
    }
    rt_->services().add<audio::Microphone>(std::move(m));
  } else if (!opt_.headless) {
    rt_->services().add<audio::Microphone>(std::make_unique<platform::SdlMicrophone>(mic));
  }
  return true;
}

void App::installScriptHandlers() {
  // Arguments were checked when the script was read (checkScriptArguments).
  script_.on("permission", [this](const ScriptLine& l) { permissions_->answer(l.args[0] == "grant"); });
  script_.on("ad", [this](const ScriptLine& l) {
    if (l.args[0] == "close") {
      if (!ads_->closeAd()) rt_->log().info("ad close: no advert is showing");
    } else if (ads_->adShowing()) {
      // "wait" holds the script while a full-screen advert is still up (e.g. a rewarded
      // countdown after "ad close").
      script_.hold();
    }
  });
  script_.on("quit", [this](const ScriptLine&) { rt_->requestQuit(); });
  script_.on("log", [this](const ScriptLine& l) { rt_->log().info(l.args[0]); });
  script_.on("capture", [this](const ScriptLine& l) { capture(l.args[0]); });
  script_.on("tap", [this](const ScriptLine& l) {
    if (l.args.size() == 1) {
      if (!rt_->tapObject(l.args[0])) scriptError(l, "tap \"" + l.args[0] + "\" found no active button there");
      return;
    }
    const float x = std::strtof(l.args[0].c_str(), nullptr), y = std::strtof(l.args[1].c_str(), nullptr);
    if (!rt_->tapAt({x, y})) rt_->log().info("tap at " + l.args[0] + " " + l.args[1] + " hit nothing");
  });
  script_.on("press", [this](const ScriptLine& l) {
    Vec2 p{};
    if (l.args.size() == 2)
      p = {std::strtof(l.args[0].c_str(), nullptr), std::strtof(l.args[1].c_str(), nullptr)};
    else if (!objectCentre(*rt_, l.args[0], p))
      return scriptError(l, "press \"" + l.args[0] + "\" found no object there");
    pointerDown(*rt_, p);
  });
  script_.on("release", [this](const ScriptLine& l) {
    if (!pointerState(*rt_).down) return scriptError(l, "release without a press before it");
    const Vec2 at = pointerState(*rt_).at;
    if (!pointerUp(*rt_) && !rt_->tapAt(at)) rt_->log().info("release hit nothing");
  });
}

void App::scriptError(const ScriptLine& line, const std::string& message) {
  scriptFailures_.push_back(opt_.script + ":" + std::to_string(line.line) + ": " + message);
}

void App::capture(const std::string& name) {
  if (opt_.captureDir.empty()) {
    rt_->log().warning("capture " + name + ": no --capture folder was given");
    scriptFailures_.push_back("capture " + name + ": no --capture folder was given");
    return;
  }
  if (!captureWriter_) captureWriter_ = std::make_unique<CaptureWriter>(opt_.captureDir, opt_.width, opt_.height);
  std::string err;
  if (!captureWriter_->capture(*rt_, name, &err)) {
    outputError("capture " + name + ": " + err);
    return;
  }
  captures_.push_back(name);
  captureFiles_.push_back(captureWriter_->files().back());
}

bool App::writeContactSheet(const std::string& path, std::string* error) {
  if (captureFiles_.empty()) {
    if (error) *error = "no captures were made";
    return false;
  }
  return fc::writeContactSheet(captureFiles_, captures_, 4, path, error);
}

void App::outputError(const std::string& message) {
  outputErrors_.push_back(message);
  rt_->log().error(message);
}

int App::run() {
  installStopSignals();
  return finish(opt_.headless ? runHeadless() : runWindow());
}

int App::finish(int rc) {
  const std::vector<std::string> contentErrors = contentLoadErrors(*rt_);
  if (!contentErrors.empty()) rt_->log().error(contentErrorsLine(contentErrors));
  if (const int sig = gStopSignal) {
    rt_->log().warning(std::string("stopped by ") + (sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a signal") +
                       " at the end of frame " + std::to_string(rt_->clock().frame));
    rc = 128 + sig;
  }
  if (!rt_->audio().stopRecording(&recordingError_)) outputError("--audio-out: " + recordingError_);
  if (!rt_->log().closeJsonl(&logFileError_)) {
    outputErrors_.push_back(logFileError_);
    printfTerminal(stderr, "error: %s\n", logFileError_.c_str());
  }
  if (rt_->failedSceneLoads() > 0) {
    const auto n = rt_->failedSceneLoads();
    printfTerminal(stderr, "error: %zu scene load%s failed during the run (see the log)\n", n, n == 1 ? "" : "s");
  }
  if (!scriptFailures_.empty())
    printfTerminal(stderr, "error: %zu script line%s could not be carried out, the first: %s\n", scriptFailures_.size(),
                   scriptFailures_.size() == 1 ? "" : "s", scriptFailures_.front().c_str());
  if (rc == 0 && (!outputErrors_.empty() || !scriptFailures_.empty() || rt_->failedSceneLoads() > 0 ||
                  !contentErrors.empty()))
    rc = 1;
  return rc;
}

namespace {
// One line at the bottom of the terminal that says what a window run is doing, rewritten in
// place twice a second; log lines clear it before they are written.
class StatusLine {
 public:
  StatusLine(Log& log, bool on) : log_(log), on_(on) { log_.setTerminalStatusLine(on_); }
  ~StatusLine() {
    if (!on_) return;
    log_.setTerminalStatusLine(false);
    std::fputs("\r\033[K", stderr);
  }
  void update(Runtime& rt) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(500);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - start_).count();
    std::fputs("\r\033[K", stderr);
    printfTerminal(stderr, "fakecall: %s, running %02lld:%02lld, %zu warnings, %zu errors (Esc back, F11 full screen)",
                   rt.activeSceneName().c_str(), static_cast<long long>(seconds / 60),
                   static_cast<long long>(seconds % 60), log_.count(LogLevel::Warning), log_.count(LogLevel::Error));
    std::fflush(stderr);
  }

 private:
  Log& log_;
  bool on_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point next_ = start_;
};
}  // namespace

int App::runWindow() {
  Window window;
  std::string err;
  // The window has the run's shape (--size), as large as the screen allows.
  if (!window.openFitted(appName(rt_->catalog()), opt_.width, opt_.height, &err)) {
    rt_->log().error("cannot open a window: " + err + "; run with --headless (or try `fakecall demo`)");
    return 1;
  }
  rt_->setDrawsOnCpu(!window.accelerated());
  WindowActions keys;
  keys.home = rt_->catalog().firstScene();
  keys.answerButton = runSetting(rt_->catalog(), "answerButton");
  if (keys.answerButton.empty()) keys.answerButton = "Canvas/Incoming/Accept";
  keys.closeModal = [this] { return ads_->adShowing() && ads_->closeAd(); };
  keys.modalOpen = [this] { return ads_->adShowing() || permissions_->visible() || share_->visible(); };
  window.setActions(std::move(keys));
  openSoundOutput(*rt_);
  StatusLine status(rt_->log(), !opt_.verbose && isatty(fileno(stderr)));
  const long long limit = opt_.frames.value_or(-1);
  for (long long n = 0; limit < 0 || n < limit; ++n) {
    status.update(*rt_);
    if (!window.pumpEvents(*rt_)) break;
    const float dt = window.frameDelta(rt_->settings().maxDelta);
    if (hasScript_) script_.run(rt_->clock().time + static_cast<double>(dt));
    rt_->step(dt);
    window.present(*rt_);
    if (rt_->quitRequested() || gStopSignal) break;
  }
  rt_->setAudioPump({});
  return 0;
}

int App::runHeadless() {
  const long long limit = opt_.frames.value_or(hasScript_ ? -1 : 600);
  for (long long n = 0; limit < 0 || n < limit; ++n) {
    if (hasScript_) script_.run(rt_->clock().time + static_cast<double>(opt_.dt));
    rt_->step(opt_.dt);
    if (rt_->quitRequested() || gStopSignal) break;
    if (hasScript_ && limit < 0 && script_.finished() && rt_->clock().time > script_.lastTime() + 1.0) break;
  }
  return 0;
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
      // What would only fail later in a run (a button opening an unknown scene) counts too.
      rt.catalog().build(name, errors, &errors);
    }
    // The ad profile the settings name: a broken one stops every run at its start.
    std::string why;
    if (const std::string ads = rt.catalog().value("adsProfile"); !ads.empty() && !platform::loadAdProfile(ads, dir, &why))
      errors.push_back(why);
    for (auto& p : checkAppSettings(rt.catalog(), dir)) errors.push_back(p);
  }
  for (auto& e : errors) printfTerminal(stderr, "error: %s\n", e.c_str());
  if (errors.empty()) {
    printfTerminal(stdout, "%s: %d scenes, no errors\n", dir.c_str(), scenes);
    return 0;
  }
  printfTerminal(stderr, "%s: %zu error%s\n", dir.c_str(), errors.size(), errors.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace fc
