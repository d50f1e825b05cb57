// The app in the browser: the bundled content, the browser's services, one frame per
// animation frame of the page (web/app.js starts it and provides `fcWeb`).
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/register.h"
#include "app/run_setup.h"
#include "caller/archive.h"
#include "caller/profile.h"
#include "caller/session.h"
#include "engine/audio/mixer.h"
#include "engine/render/renderer.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "engine/ui/layout.h"
#include "engine/input/long_press.h"
#include "navigation/app_identity.h"
#include "platform/browser/browser_camera.h"
#include "platform/browser/browser_web.h"
#include "platform/browser/page_schedule.h"
#include "platform/platform.h"
#include "platform/speech/page_speech.h"

// clang-format off
EM_JS(void, fc_page_failed, (const char* message), { if (globalThis.fcWeb) fcWeb.failed(UTF8ToString(message)); });
EM_JS(void, fc_page_running, (double stepMs, double drawMs), { if (globalThis.fcWeb) fcWeb.running(stepMs, drawMs); });
EM_JS(void, fc_keep_awake, (int on), { if (globalThis.fcWeb) fcWeb.keepAwake(!!on); });
EM_JS(void, fc_console_line, (const char* line), { console.log(UTF8ToString(line)); });
EM_JS(void, fc_page_scene, (const char* name, int developer), {
  if (globalThis.fcWeb) fcWeb.scene(UTF8ToString(name), !!developer);
});
EM_JS(int, fc_page_logs_sounds, (), { return globalThis.fcWeb && fcWeb.logSounds ? 1 : 0; });
// clang-format on

namespace fc {
namespace {

constexpr const char* kContentDir = "/content";  // packed into the site's data file
constexpr int kStatFrames = 120;                 // frame-time figures every 2 s at 60/s
// The user's own callers: a content folder of its own (callers/<id>/), which the page fills
// from the origin's storage before main() and writes back when a caller is saved.
constexpr const char* kOwnDir = "/own";
// The call list, kept by the page in the origin's storage (web/schedule.js writes it here
// before main() and keeps each new copy).
constexpr const char* kCallsFile = "/state/calls.json";

// Frame times for the console: the time between animation frames, and our own work in
// each: the frame's step (events, behaviours, sound, camera pictures) and its drawing, over
// the last kStatFrames frames.
struct FrameStats {
  using Series = std::array<double, kStatFrames>;
  Series interval{}, step{}, draw{};
  int n = 0;

  static std::string summary(Series v) {
    std::sort(v.begin(), v.end());
    double sum = 0;
    for (double x : v) sum += x;
    char buf[96];
    std::snprintf(buf, sizeof buf, "avg %.2f p95 %.2f max %.2f", sum / kStatFrames, v[kStatFrames * 95 / 100], v.back());
    return buf;
  }

  void add(double intervalMs, double stepMs, double drawMs) {
    interval[n] = intervalMs;
    step[n] = stepMs;
    draw[n] = drawMs;
    if (++n < kStatFrames) return;
    n = 0;
    fc_console_line(("frame times (ms, last " + std::to_string(kStatFrames) + "): interval " + summary(interval) +
                    ", step " + summary(step) + ", draw " + summary(draw))
                       .c_str());
  }
};

// What the page hears of a scheduled or ringing call, each when it changes.
struct PageSchedule {
  std::uint64_t generation = 0, saves = 0, callerSaves = 0;
  bool ringing = false, screenOff = false;

  void frame(Runtime& rt) {
    caller::CallSession& s = caller::CallSession::in(rt);
    if (s.scheduleGeneration() != generation) {
      generation = s.scheduleGeneration();
      const caller::CallSession::Caller* c = s.current();
      platform::pageCallDue(s.scheduled() && c ? s.remaining() * 1000.0 : -1.0, c ? c->profile.name : std::string());
    }
    const bool nowRinging = s.ringing() && s.onCallScreen();
    if (nowRinging != ringing) platform::pageRinging(ringing = nowRinging);
    if (s.screenOff() != screenOff) platform::pageScreenOff(screenOff = s.screenOff());
    if (s.historySaves() != saves) {
      saves = s.historySaves();
      platform::pageCallsSaved(s.historyFile());
    }
    if (s.keptCallerSaves() != callerSaves) {
      callerSaves = s.keptCallerSaves();
      platform::pageCallsSaved(s.keptCallerFile());
    }
  }
};

struct WebApp {
  std::unique_ptr<Runtime> rt;
  // The services of the run, owned by the runtime.
  platform::BrowserPermissions* permissions = nullptr;
  SDL_Window* window = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<Renderer> renderer;
  bool pressed = false;
  bool awake = false;
  bool shown = false;
  double lastFrame = 0;
  FrameStats stats;
  PageSchedule schedule;
  std::string scene;          // the active scene, as the page was told it
  bool developer = false;     // whether its developer panel was open, as the page was told
  const Scene* panelScene = nullptr;  // the scene `panel` was looked up in (compared, never used)
  Ref<SceneObject> panel;             // what its long press opens (the developer panel), if any
  bool hadPanel = false;
  bool logSounds = false;     // the page asked for a console line per sound started
  std::size_t sounding = 0;   // sounds playing in the last frame

  bool fail(const std::string& message) {
    if (rt) rt->log().error(message);
    fc_page_failed(message.c_str());
    return false;
  }

  bool init();
  bool openCanvas();
  bool assemble();
  void frame();
  void afterFrame();
  Viewport viewport() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return Viewport::fit(rt->canvasSize(), w, h);
  }
};

// SDL gives the page the window's title (so the window is made without one): the app's name,
// as the page's own title says (web/make_page.py has warned of a name that cannot serve).
void nameThePage(SDL_Window* window, Runtime& rt) {
  std::vector<std::string> problems;
  SDL_SetWindowTitle(window, appName(rt.catalog(), &problems).c_str());
  for (const std::string& p : problems) rt.log().warning(p);
}

// The canvas, at its CSS size (the whole screen) and the device's pixel ratio, and the
// renderer drawing into it.
bool WebApp::openCanvas() {
  double cssW = 0, cssH = 0;
  emscripten_get_element_css_size("#canvas", &cssW, &cssH);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail(std::string("cannot start the canvas: ") + SDL_GetError());
  window = SDL_CreateWindow(nullptr, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                            std::max(1, static_cast<int>(cssW)), std::max(1, static_cast<int>(cssH)),
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window) return fail(std::string("cannot open the canvas: ") + SDL_GetError());
  sdl = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (!sdl) return fail(std::string("cannot draw into the canvas (WebGL): ") + SDL_GetError());
  renderer = std::make_unique<Renderer>(sdl);
  return true;
}

// The page's own pieces of the run (its cameras, permission, share sheet and address opener),
// the run put together from them, and the sound output.
bool WebApp::assemble() {
  Log& log = rt->log();
  ServiceSet& owned = rt->services();
  RunPieces pieces;
  pieces.cameras = std::make_unique<platform::BrowserCameraSystem>();
  permissions = &owned.own(platform::makeBrowserPermissions(log));
  permissions->update(platform::pageCameraPermission());
  auto& share = owned.own(platform::makeBrowserShareSheet(log));
  rt->addOverlay(&share.overlay());
  pieces.permissions = permissions;
  pieces.share = &share;
  pieces.urls = &owned.own(platform::makeBrowserUrlOpener(log));
  pieces.speech = &owned.own(platform::makePageSpeech());
  pieces.contentDir = kContentDir;
  // Before the cameras' tick (the run's own hook), so a permission given opens the camera
  // in the same frame.
  rt->addPreFrameHook([this] { permissions->update(platform::pageCameraPermission()); });
  std::string err;
  if (!assembleRun(*rt, std::move(pieces), &err)) return fail("ads: " + err);
  // The page resumes the sound on the first touch (browsers start it suspended).
  openSoundOutput(*rt);
  return true;
}

bool WebApp::init() {
  const double t0 = emscripten_get_now();
  if (!openCanvas()) return false;
  const double tCanvas = emscripten_get_now();

  RuntimeSettings rs;
  rs.contentDir = kContentDir;
  rs.headless = false;
  SDL_GetRendererOutputSize(sdl, &rs.screenWidth, &rs.screenHeight);
  rs.canvasFollowsScreen = true;
  rt = std::make_unique<Runtime>(appTypes(), rs);
  Log& log = rt->log();
  log.setTerminal(stdout);  // the browser console
  std::string err;
  if (!renderer->setFonts(findFonts(kContentDir), &err)) return fail("fonts: " + err);
  const double tFonts = emscripten_get_now();

  std::vector<std::string> errs;
  if (!rt->catalog().loadSettings(kContentDir, errs)) {
    for (auto& e : errs) fail(e);
    return false;
  }
  rt->catalog().setValue("ownCallers", kOwnDir);
  nameThePage(window, *rt);
  if (rt->catalog().value("history") != "off") rt->catalog().setValue("history", kCallsFile);
  logSounds = fc_page_logs_sounds() != 0;
  if (!assemble()) return false;

  const double t1 = emscripten_get_now();
  const std::string first = rt->catalog().firstScene();
  installLayout(*rt);
  if (!rt->startScene(first)) return fail("the first scene '" + first + "' has errors");
  const double t2 = emscripten_get_now();
  char line[160];
  std::snprintf(line, sizeof line, "startup (ms): canvas, fonts and services %.0f (canvas %.0f, fonts %.0f), first scene %.0f",
                t1 - t0, tCanvas - t0, tFonts - tCanvas, t2 - t1);
  fc_console_line(line);
  return true;
}

void WebApp::frame() {
  const double start = emscripten_get_now();
  int pw = 0, ph = 0;
  SDL_GetRendererOutputSize(sdl, &pw, &ph);
  if (pw > 0 && ph > 0 && (pw != rt->screenWidth() || ph != rt->screenHeight())) rt->setScreenSize(pw, ph);
  const Viewport vp = viewport();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Touches arrive as mouse presses too (SDL's touch-to-mouse default).
    if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
      pressed = true;
      const Vec2 p{static_cast<float>(e.button.x) + 0.5f, static_cast<float>(e.button.y) + 0.5f};
      if (vp.insideCanvas(p)) pointerDown(*rt, vp.toCanvas(p));
    }
    if (e.type == SDL_MOUSEMOTION && pressed)
      pointerMove(*rt, vp.toCanvas({static_cast<float>(e.motion.x) + 0.5f, static_cast<float>(e.motion.y) + 0.5f}));
    if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT && pressed) {
      pressed = false;
      // A long press took this press: its release taps nothing.
      const Vec2 p{static_cast<float>(e.button.x) + 0.5f, static_cast<float>(e.button.y) + 0.5f};
      if (!pointerUp(*rt) && vp.insideCanvas(p)) rt->tapAt(vp.toCanvas(p));
    }
  }
  const double interval = lastFrame == 0 ? 1000.0 / 60.0 : start - lastFrame;
  lastFrame = start;
  rt->step(std::min(static_cast<float>(interval / 1000.0), rt->settings().maxDelta));
  const double stepped = emscripten_get_now();
  renderer->drawFrame(*rt);
  SDL_RenderPresent(sdl);
  if (!shown) {
    shown = true;
    fc_page_running(stepped - start, emscripten_get_now() - stepped);  // the first frame is on the canvas
  }
  afterFrame();
  // The screen stays on while a call is on screen (ringing or answered) or scheduled.
  caller::CallSession& session = caller::CallSession::in(*rt);
  const bool inCall = session.onCallScreen() || session.scheduled();
  if (inCall != awake) {
    awake = inCall;
    fc_keep_awake(inCall ? 1 : 0);
  }
  stats.add(interval, stepped - start, emscripten_get_now() - stepped);
}

// What the page hears of a frame: the scene now on screen and whether its developer panel is
// open (the page shows its "New caller" button in the menu's panel), and (when it asked) each
// sound started.
void WebApp::afterFrame() {
  // The panel is looked up once a scene and kept: again when another scene is on screen, or
  // when the one it was found in went (the same scene loaded again).
  if (rt->activeScene() != panelScene || rt->activeSceneName() != scene || (hadPanel && !panel)) {
    panelScene = rt->activeScene();
    panel = Ref<SceneObject>(longPressPanel(*rt), "the scene's long-press panel");
    hadPanel = static_cast<bool>(panel);
  }
  const bool panelOpen = panel && panel->activeInHierarchy();
  if (rt->activeSceneName() != scene || panelOpen != developer) {
    scene = rt->activeSceneName();
    developer = panelOpen;
    fc_page_scene(scene.c_str(), developer ? 1 : 0);
  }
  schedule.frame(*rt);
  const std::size_t now = rt->audio().playingCount();
  if (logSounds && now > sounding) {
    char line[96];
    std::snprintf(line, sizeof line, "sound: %zu started at %.2f s on the app's clock (%zu playing)", now - sounding,
                  rt->clock().time, now);
    fc_console_line(line);
  }
  sounding = now;
}

WebApp* app = nullptr;  // lives as long as the page

}  // namespace
}  // namespace fc

// For the page's tests: where an object of the active scene shows, in CSS pixels of the
// canvas, as "x y w h" (its rectangle's centre and size, the sides swapped for an object
// turned a quarter, as the camera's picture often is), or "" when there is no such object or
// it is not active in its hierarchy.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fc_web_object_rect(const char* path) {
  static std::string out;
  out.clear();
  if (!fc::app || !fc::app->rt) return out.c_str();
  fc::SceneObject* o = fc::app->rt->findPath(path);
  if (!o || !o->activeInHierarchy()) return out.c_str();
  const fc::RectF r = o->transform().rect;
  const fc::Viewport vp = fc::app->viewport();
  const fc::Vec2 c = vp.toOutput({r.x + r.w / 2, r.y + r.h / 2});
  const bool quarter = fc::Placement::of(o->transform()).cosR == 0.0f;
  const float w = quarter ? r.h : r.w, h = quarter ? r.w : r.h;
  out = std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(w * vp.scale) + " " +
        std::to_string(h * vp.scale);
  return out.c_str();
}

// For the page, as its "New caller" button (shown in the menu's developer panel) opens the
// form: the panel closes, so that the menu is there when the form closes.
extern "C" EMSCRIPTEN_KEEPALIVE void fc_web_developer_close() {
  if (!fc::app || !fc::app->rt) return;
  if (fc::SceneObject* panel = fc::longPressPanel(*fc::app->rt)) panel->setActive(false);
}

// For the page's tests: the app's clock (seconds since the start).
extern "C" EMSCRIPTEN_KEEPALIVE double fc_web_clock() { return fc::app && fc::app->rt ? fc::app->rt->clock().time : 0.0; }

// For the page, after it saved or deleted one of the user's own callers: the callers are
// read again (the chosen one stays chosen while it is there).
extern "C" EMSCRIPTEN_KEEPALIVE void fc_web_callers_changed() {
  if (fc::app && fc::app->rt) fc::caller::CallSession::in(*fc::app->rt).reload();
}

// For the page, before it keeps a caller it made: the profile folder read and decoded as a
// run reads it (the errors `fakecall check` gives, one a line), "" when it is good.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fc_web_check_caller(const char* dir) {
  static std::string out;
  std::vector<std::string> errors;
  if (auto p = fc::caller::readProfile(dir, errors)) fc::caller::loadMedia(*p, errors);
  out.clear();
  for (const std::string& e : errors) out += (out.empty() ? "" : "\n") + e;
  return out.c_str();
}

// For the page's New caller screen: the caps and ranges of a caller (fc::caller::rulesJson),
// so that its form asks for no more than the reader takes.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fc_web_caller_rules() {
  static const std::string rules = fc::caller::rulesJson();
  return rules.c_str();
}

// For the page: the id a new caller of this name is kept as (fc::caller::callerId), free of
// the ids in `taken`, one a line.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fc_web_caller_id(const char* name, const char* taken) {
  static std::string out;
  std::set<std::string> ids;
  for (std::string_view t = taken; !t.empty();) {
    const std::size_t end = std::min(t.find('\n'), t.size());
    ids.emplace(t.substr(0, end));
    t.remove_prefix(std::min(end + 1, t.size()));
  }
  out = fc::caller::callerId(name, [&](const std::string& id) { return ids.count(id) > 0; });
  return out.c_str();
}

// For the page's "Export caller": the profile folder `dir` written as a caller archive at
// `zipFile` (checked first, as `fakecall caller export` does); "" when it is written, else
// its errors, one a line.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fc_web_export_caller(const char* dir, const char* zipFile) {
  static std::string out;
  std::vector<std::string> errors;
  fc::caller::exportProfile(dir, zipFile, errors);
  out.clear();
  for (const std::string& e : errors) out += (out.empty() ? "" : "\n") + e;
  return out.c_str();
}

// For the page's "Import caller": the caller archive `zipFile` extracted into the existing
// empty folder `into` with the desktop's rules; "" when it is whole, else the refusal, naming
// the zip as `shown` and the entry ("SHOWN: entry 'NAME': what"). The page checks the folder
// with fc_web_check_caller afterwards and removes it on a refusal.
extern "C" EMSCRIPTEN_KEEPALIVE const char* fc_web_extract_caller(const char* zipFile, const char* shown, const char* into) {
  static std::string out;
  out.clear();
  fc::caller::extractArchive(zipFile, shown, into, out);
  return out.c_str();
}

int main() {
  // This C library starts with every permission bit in the mask (0777): a file made with the
  // mask applied (a caller archive's) would be unreadable in the page's file system.
  ::umask(022);
  fc::app = new fc::WebApp();
  if (!fc::app->init()) return 1;
  emscripten_set_main_loop_arg([](void* a) { static_cast<fc::WebApp*>(a)->frame(); }, fc::app, 0, 0);
  return 0;
}
