/*
 * Keeps the callers, the chosen one and the calls of a run in one component on the persistent
 * scene, created by the first CallSession::in. Scenes take decoded media through media() and share
 * its ownership, while update() lets unused media go and opens the call scene when a schedule
 * falls due. ring() stamps the time that missed(), declined() or ended() later puts in the call
 * list, which is written out at each change. Generation counters let users of the session notice a
 * change without comparing contents.
 */
#include "caller/session.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "caller/kept_caller.h"
#include "engine/core/clock_text.h"
#include "engine/runtime/assets.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"
#include "engine/ui/picture_fit.h"
#include "platform/platform.h"
#include "platform/speech/speech_service.h"

namespace fc::caller {

namespace fs = std::filesystem;

// Owned jointly by kept_ and whoever holds the result of media(); a Caller has only a weak
// reference. The fitted frames sit beside the media so that both are freed together.
struct CallSession::Caller::Open {
  Media media;
  std::vector<std::shared_ptr<const ImageAsset>> frames;  // the video frames cover-fitted
  int framesW = 0, framesH = 0;
};

namespace {
// The largest copy worth making of a src picture for a w x h frame: never larger than the
// part of the picture it shows (the renderer scales a smaller one up).
void fittedSize(const ImageAsset& src, int w, int h, int& ow, int& oh) {
  // For a 400 x 200 frame, a 200 x 200 picture shows a crop 200 wide, so shrink is 0.5 and the
  // copy 200 x 100. A 4000 x 4000 picture has shrink capped at 1 and gives 400 x 200. The lower
  // bound of 1 keeps a very thin frame from rounding to zero pixels.
  const RectF crop = coverCrop(src.width(), src.height(), static_cast<float>(w) / static_cast<float>(h));
  const float shrink = std::min(1.0f, crop.w / static_cast<float>(w));
  ow = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * shrink)));
  oh = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * shrink)));
}
}  // namespace

platform::SpokenLine greetingLine(const Profile& p) { return {p.greetingText, p.greetingLang, p.greetingVoice}; }

platform::SpokenLine answerLine(const Message& m) { return {m.answer, m.speakLang, m.speakVoice}; }

// Null both when the run has no Platform service and when its platform has no speech.
platform::Speech* speechOf(Runtime& rt) {
  const auto* p = rt.services().find<platform::Platform>();
  return p ? p->speech : nullptr;
}

void CallSession::describe(TypeBuilder<CallSession>& t) {
  t.op("next", &CallSession::next).op("cancel", &CallSession::cancel);
}

CallSession& CallSession::in(Runtime& rt) {
  Scene& keep = rt.persistentScene();
  // Asked every frame by the bindings: a walk over the persistent roots, no allocation.
  for (SceneObject* o : keep.roots())
    if (o->name() == "CallSession")
      if (auto s = o->getComponent<CallSession>(); s.get()) return *s;
  // Looked up before the object is created, so that a missing type leaves no empty CallSession
  // object on the persistent scene.
  const TypeInfo* type = rt.types().find(kTypeName);
  if (!type) throw std::logic_error("the CallSession type is not registered");
  SceneObject& obj = keep.createObject("CallSession", nullptr);
  auto& session = static_cast<CallSession&>(keep.addComponent(obj, *type, rt.types().create(*type), rt));
  // The order matters: chooseKept() derives its file from the path openHistory() sets, and
  // searches the callers load() has found.
  session.load();
  session.openHistory();
  session.chooseKept();
  return session;
}

void CallSession::load() {
  loaded_ = true;
  callers_.clear();
  problems_.clear();
  const std::string content = runtime().assets().contentDir();
  std::vector<std::string> dirs = profileDirs(content);
  // Skipped when both settings name the same folder, which would list its profiles twice.
  if (const std::string own = runtime().catalog().value("ownCallers"); !own.empty() && own != content)
    for (std::string& d : profileDirs(own)) dirs.push_back(std::move(d));
  const std::string choice = runtime().catalog().value("caller");
  std::string chosenDir;
  if (!choice.empty()) {
    chosenDir = resolveProfileDir(content, choice);
    if (chosenDir.empty()) {
      problems_.push_back("caller '" + choice + "': no profile of that id in " + content +
                          "/callers and no folder with a caller.json");
    } else {
      std::error_code ec;
      // Compares the folders themselves, not their spelling, so a relative path or a link to a
      // listed folder is not added again. With the error code a failed comparison does not throw.
      const bool listed = std::any_of(dirs.begin(), dirs.end(),
                                      [&](const std::string& d) { return fs::equivalent(d, chosenDir, ec); });
      if (!listed) dirs.insert(dirs.begin(), chosenDir);
    }
  }
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;
    auto profile = readProfile(dir, errors);
    if (!profile || !checkMedia(*profile, errors)) {
      for (auto& e : errors) problems_.push_back(e);
      problems_.push_back("caller '" + fs::path(dir).filename().string() + "' is left out");
      continue;
    }
    std::error_code ec;
    // Taken before the push, so it is the place this profile is about to get. Left-out profiles do
    // not count: with the first of three folders broken and the third chosen, index_ becomes 1.
    if (!chosenDir.empty() && fs::equivalent(dir, chosenDir, ec)) index_ = callers_.size();
    callers_.push_back({std::move(*profile), {}, {}, false});
  }
  for (auto& p : problems_) runtime().log().error(p);
  if (index_ >= callers_.size()) index_ = 0;
}

void CallSession::reload() {
  // Remembered by folder, because positions shift when profiles are added or removed. If the
  // folder is gone, the choice load() made stands.
  const std::string chosen = index_ < callers_.size() ? callers_[index_].profile.dir : std::string();
  kept_.reset();
  index_ = 0;
  load();
  for (std::size_t i = 0; i < callers_.size(); ++i)
    if (callers_[i].profile.dir == chosen) index_ = i;
  // Raised even when the same caller stays chosen, as its profile may have been read with new
  // contents.
  ++generation_;
}

CallSession::Caller* CallSession::current() { return index_ < callers_.size() ? &callers_[index_] : nullptr; }

void CallSession::select(std::size_t i) {
  // Choosing the current caller again changes no generation and writes no file.
  if (i >= callers_.size() || i == index_) return;
  index_ = i;
  ++generation_;
  runtime().log().info("caller: " + callers_[i].profile.name);
  if (keptFile_.empty()) return;
  std::string error;
  if (writeKeptCaller(keptFile_, callers_[i].profile.dir, error)) {
    ++keptSaves_;
  } else if (!keptFailed_) {
    keptFailed_ = true;  // chosen for this run still; said once
    runtime().log().warning("the chosen caller is not kept: " + error);
  }
}

// The caller chosen in an earlier launch, unless the setting "caller" chooses one.
void CallSession::chooseKept() {
  // Set before the early return, so a run whose caller comes from the setting still keeps a later
  // choice made through select().
  keptFile_ = keptCallerPath(historyFile_);
  if (keptFile_.empty() || !runtime().catalog().value("caller").empty()) return;
  const std::string dir = readKeptCaller(keptFile_);
  for (std::size_t i = 0; i < callers_.size(); ++i)
    if (!dir.empty() && callers_[i].profile.dir == dir) index_ = i;
}

void CallSession::next() {
  // Wraps round: of three callers, index 2 goes to 0. The guard also keeps an empty list from a
  // modulo by zero.
  if (callers_.size() > 1) select((index_ + 1) % callers_.size());
}

std::shared_ptr<const Media> CallSession::media() {
  Caller* c = current();
  if (!c) return nullptr;
  // Succeeds while a scene or kept_ still holds the media, so asking again decodes nothing.
  std::shared_ptr<Caller::Open> open = c->open.lock();
  if (!open) {
    std::vector<std::string> errors;
    open = std::make_shared<Caller::Open>();
    open->media = openMedia(c->profile, errors);
    for (const std::string& e : errors) runtime().log().error(e);
    speakable(c->profile, open->media);
    c->open = open;
  }
  kept_ = open;
  idleFrames_ = 0;
  // An aliasing pointer: it points at the media but owns the whole Open. Holders therefore keep
  // the fitted frames alive too, and they count in kept_.use_count(), which update() relies on.
  return std::shared_ptr<const Media>(open, &open->media);
}

void CallSession::speakable(const Profile& p, Media& m) {
  platform::Speech* speech = speechOf(runtime());
  if (!speech) return;
  // Only a line for which the profile names no file is spoken. A named sound that failed to decode
  // stays missing, with its error already logged by media().
  if (!m.greeting && p.greeting.empty() && !p.greetingLang.empty()) m.greeting = speech->sound(greetingLine(p));
  for (std::size_t i = 0; i < p.messages.size() && i < m.voices.size(); ++i)
    if (!m.voices[i] && p.messages[i].voice.empty() && !p.messages[i].speakLang.empty())
      m.voices[i] = speech->sound(answerLine(p.messages[i]));
}

bool CallSession::mediaOpen() const { return index_ < callers_.size() && !callers_[index_].open.expired(); }

std::shared_ptr<const ImageAsset> CallSession::photo(int w, int h, bool circle) {
  Caller* c = current();
  // A failed decode is remembered in photoFailed, so bindings that ask again do not decode and log
  // the same failure each time.
  if (!c || c->photoFailed || w < 1 || h < 1) return nullptr;
  for (auto& f : c->fitted)
    if (f.w == w && f.h == h && f.circle == circle) return f.image;
  // Decoded for this fit and let go: only the shaped copies are kept.
  std::vector<std::string> errors;
  const std::shared_ptr<const ImageAsset> src = openPhoto(c->profile, errors);
  for (const std::string& e : errors) runtime().log().error(e);
  c->photoFailed = !src;
  if (!src) return nullptr;
  int ow = 0, oh = 0;
  fittedSize(*src, w, h, ow, oh);
  // Cut to the size from fittedSize(), which may be below w x h, while the entry is filed under
  // the requested w, h and circle so that the next lookup matches.
  auto img = coverFit(*src, ow, oh);
  if (img && circle) img = circleCut(*img);
  c->fitted.push_back({w, h, circle, img});
  return img;
}

const std::vector<std::shared_ptr<const ImageAsset>>& CallSession::frames(int w, int h) {
  static const std::vector<std::shared_ptr<const ImageAsset>> none;
  Caller* c = current();
  // Does not open anything: without an earlier media() whose result is still held, the list is
  // empty. The returned reference outlives this local pointer only through those other holders.
  const std::shared_ptr<Caller::Open> open = c ? c->open.lock() : nullptr;
  if (!open) return none;
  // One size is kept at a time, so two users asking for different sizes would fit all frames anew
  // at each call.
  if (open->framesW != w || open->framesH != h) {
    open->frames.clear();
    for (auto& f : open->media.frames) {
      int ow = 0, oh = 0;
      fittedSize(*f, w, h, ow, oh);
      open->frames.push_back(coverFit(*f, ow, oh));
    }
    open->framesW = w;
    open->framesH = h;
  }
  return open->frames;
}

void CallSession::schedule(float seconds) {
  Caller* c = current();
  if (!c) return;
  // A second schedule replaces the first, as there is a single due time. With the clock at 12.5
  // and 30 seconds asked, due_ is 42.5, and remaining() reads 2.5 when the clock is at 40.
  scheduled_ = true;
  ++scheduleGeneration_;
  due_ = callClock().seconds() + static_cast<double>(seconds);
  runtime().log().info("call scheduled: " + c->profile.name + " in " + clockText(seconds));
}

void CallSession::cancel() {
  if (!scheduled_) return;
  scheduled_ = false;
  screenOff_ = false;
  ++scheduleGeneration_;
  runtime().log().info("scheduled call cancelled");
}

double CallSession::remaining() const {
  if (!scheduled_) return 0.0;
  // The clock is made on first use; a schedule has made it already.
  return callClock_ ? std::max(0.0, due_ - callClock_->seconds()) : 0.0;
}

std::string CallSession::callScene() { return runtime().catalog().value("callScene", "call"); }

bool CallSession::onCallScreen() { return runtime().activeSceneName() == callScene(); }

void CallSession::ring() {
  scheduled_ = false;
  screenOff_ = false;
  ringing_ = true;
  ++scheduleGeneration_;
  notice_.clear();
  // Fixed when the call comes in, so the record carries this time however long the call lasts. The
  // offset is the one in force at that moment.
  ringingAt_ = callClock().epoch();
  ringingOffset_ = callClock().utcOffset(ringingAt_);
  if (Caller* c = current()) runtime().log().info("incoming call from " + c->profile.name);
}

void CallSession::missed() {
  // Cleared first, so that update() does not also record the call as declined once the scene
  // changes.
  ringing_ = false;
  Caller* c = current();
  if (!c) return;
  notice_ = "Missed call from " + c->profile.name;
  keep({c->profile.name, ringingAt_, ringingOffset_, 0.0, CallOutcome::Missed});
  runtime().log().info(notice_);
}

void CallSession::declined() {
  ringing_ = false;
  Caller* c = current();
  if (!c) return;
  keep({c->profile.name, ringingAt_, ringingOffset_, 0.0, CallOutcome::Declined});
  runtime().log().info("call declined: " + c->profile.name);
}

void CallSession::answered() {
  // No record is made yet: ended() adds it when the length of the call is known, using the time
  // ring() stamped.
  ringing_ = false;
  if (Caller* c = current()) runtime().log().info("call answered: " + c->profile.name);
}

void CallSession::ended(double seconds) {
  Caller* c = current();
  if (!c) return;
  keep({c->profile.name, ringingAt_, ringingOffset_, seconds, CallOutcome::Answered});
  runtime().log().info("call ended: " + c->profile.name + " " + clockText(seconds));
}

CallClock& CallSession::callClock() {
  if (!callClock_) callClock_ = runtime().settings().headless ? runCallClock(runtime().clock()) : systemCallClock();
  return *callClock_;
}

void CallSession::openHistory() {
  historyFile_ = historyPath(runtime().catalog().value("history"), runtime().settings().headless);
  // An empty path turns keeping off: the list starts empty and saveHistory() returns at once.
  if (historyFile_.empty()) return;
  std::string warning;
  calls_ = readHistory(historyFile_, warning);
  if (!warning.empty()) runtime().log().warning(warning);
}

void CallSession::keep(CallRecord r) {
  calls_.push_back(std::move(r));
  ++callsGeneration_;
  // Drops from the front, where the oldest calls are. The size check keeps end() - kMaxKeptCalls
  // from reaching before the beginning.
  if (calls_.size() > kMaxKeptCalls) calls_.erase(calls_.begin(), calls_.end() - kMaxKeptCalls);
  saveHistory();
}

void CallSession::clearCalls() {
  if (calls_.empty()) return;
  calls_.clear();
  ++callsGeneration_;
  saveHistory();
}

void CallSession::saveHistory() {
  if (historyFile_.empty()) return;
  std::string error;
  // Writes the whole list each time, so a later success also stores calls from a write that
  // failed. Only successes are counted.
  if (writeHistory(historyFile_, calls_, error)) {
    ++historySaves_;
  } else if (!historyFailed_) {
    historyFailed_ = true;  // the list stays in memory; said once, not at every call
    runtime().log().warning("the call list is not kept: " + error);
  }
}

std::string CallSession::clockText(double seconds) {
  char buf[48];
  return std::string(buf, formatCallClock(static_cast<float>(std::max(0.0, seconds)), buf));
}

// A use count of 1 means kept_ is the last holder. The first such frame makes idleFrames_ 1 and
// the second releases the media, unless media() or a new holder sets it back to 0 in between.
void CallSession::update() {
  // Scenes change before this update and start after it: media no scene took up again in
  // the frame after their scene went are let go.
  if (kept_ && kept_.use_count() > 1)
    idleFrames_ = 0;
  else if (kept_ && ++idleFrames_ >= 2)
    kept_.reset();
  // A ringing call whose scene was left (a Decline control that opens the menu) was declined.
  if (ringing_ && !onCallScreen()) declined();
  // The small slack absorbs rounding in the sum: 0.1 + 0.2 in doubles is slightly above 0.3, so a
  // clock reading 0.3 would otherwise miss the call by a frame.
  if (scheduled_ && callClock().seconds() + 1e-9 >= due_) {
    // Cleared before the scene is asked for, so that the next update does not load it again.
    scheduled_ = false;
    runtime().loadScene(callScene());
  }
}

}  // namespace fc::caller
