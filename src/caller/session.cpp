#include "caller/session.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/runtime/assets.h"
#include "engine/runtime/catalog.h"
#include "engine/runtime/runtime.h"
#include "engine/scene/types.h"
#include "engine/ui/components.h"
#include "engine/ui/picture_fit.h"

namespace fc::caller {

namespace fs = std::filesystem;

void CallSession::describe(TypeBuilder<CallSession>& t) {
  t.op("next", &CallSession::next).op("cancel", &CallSession::cancel);
}

CallSession& CallSession::in(Runtime& rt) {
  Scene& keep = rt.persistentScene();
  // Asked every frame by the bindings: a walk over the persistent roots, no allocation.
  for (SceneObject* o : keep.roots())
    if (o->name() == "CallSession")
      if (auto s = o->getComponent<CallSession>(); s.get()) return *s;
  const TypeInfo* type = rt.types().find(kTypeName);
  if (!type) throw std::logic_error("the CallSession type is not registered");
  SceneObject& obj = keep.createObject("CallSession", nullptr);
  auto& session = static_cast<CallSession&>(keep.addComponent(obj, *type, rt.types().create(*type), rt));
  session.load();
  return session;
}

void CallSession::load() {
  loaded_ = true;
  callers_.clear();
  problems_.clear();
  const std::string content = runtime().assets().contentDir();
  std::vector<std::string> dirs = profileDirs(content);
  const std::string choice = runtime().catalog().value("caller");
  std::string chosenDir;
  if (!choice.empty()) {
    chosenDir = resolveProfileDir(content, choice);
    if (chosenDir.empty()) {
      problems_.push_back("caller '" + choice + "': no profile of that id in " + content +
                          "/callers and no folder with a caller.json");
    } else {
      std::error_code ec;
      const bool listed = std::any_of(dirs.begin(), dirs.end(),
                                      [&](const std::string& d) { return fs::equivalent(d, chosenDir, ec); });
      if (!listed) dirs.insert(dirs.begin(), chosenDir);
    }
  }
  for (const std::string& dir : dirs) {
    std::vector<std::string> errors;
    auto profile = readProfile(dir, errors);
    std::optional<Media> media;
    if (profile) media = loadMedia(*profile, errors);
    if (!profile || !media) {
      for (auto& e : errors) problems_.push_back(e);
      problems_.push_back("caller '" + fs::path(dir).filename().string() + "' is left out");
      continue;
    }
    std::error_code ec;
    if (!chosenDir.empty() && fs::equivalent(dir, chosenDir, ec)) index_ = callers_.size();
    callers_.push_back({std::move(*profile), std::move(*media), {}, {}, 0, 0});
  }
  for (auto& p : problems_) runtime().log().error(p);
  if (index_ >= callers_.size()) index_ = 0;
}

CallSession::Caller* CallSession::current() { return index_ < callers_.size() ? &callers_[index_] : nullptr; }

void CallSession::select(std::size_t i) {
  if (i >= callers_.size() || i == index_) return;
  index_ = i;
  ++generation_;
  runtime().log().info("caller: " + callers_[i].profile.name);
}

void CallSession::next() {
  if (callers_.size() > 1) select((index_ + 1) % callers_.size());
}

std::shared_ptr<const ImageAsset> CallSession::photo(int w, int h, bool circle) {
  Caller* c = current();
  if (!c || !c->media.photo || w < 1 || h < 1) return nullptr;
  for (auto& f : c->fitted)
    if (f.w == w && f.h == h && f.circle == circle) return f.image;
  // Never larger than the picture itself: the renderer scales a smaller one up.
  const ImageAsset& src = *c->media.photo;
  const RectF crop = coverCrop(src.width(), src.height(), static_cast<float>(w) / static_cast<float>(h));
  const float shrink = std::min(1.0f, crop.w / static_cast<float>(w));
  const int ow = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * shrink)));
  const int oh = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * shrink)));
  auto img = coverFit(src, ow, oh);
  if (img && circle) img = circleCut(*img);
  c->fitted.push_back({w, h, circle, img});
  return img;
}

const std::vector<std::shared_ptr<const ImageAsset>>& CallSession::frames(int w, int h) {
  static const std::vector<std::shared_ptr<const ImageAsset>> none;
  Caller* c = current();
  if (!c) return none;
  if (c->framesW != w || c->framesH != h) {
    c->frames.clear();
    for (auto& f : c->media.frames) {
      const RectF crop = coverCrop(f->width(), f->height(), static_cast<float>(w) / static_cast<float>(h));
      const float shrink = std::min(1.0f, crop.w / static_cast<float>(w));
      c->frames.push_back(coverFit(*f, std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * shrink))),
                                   std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * shrink)))));
    }
    c->framesW = w;
    c->framesH = h;
  }
  return c->frames;
}

void CallSession::schedule(float seconds) {
  Caller* c = current();
  if (!c) return;
  scheduled_ = true;
  due_ = runtime().clock().time + static_cast<double>(seconds);
  runtime().log().info("call scheduled: " + c->profile.name + " in " + clockText(seconds));
}

void CallSession::cancel() {
  if (!scheduled_) return;
  scheduled_ = false;
  runtime().log().info("scheduled call cancelled");
}

double CallSession::remaining() const {
  return scheduled_ ? std::max(0.0, due_ - runtime().clock().time) : 0.0;
}

void CallSession::ring() {
  scheduled_ = false;
  notice_.clear();
  ringingSince_ = runtime().clock().time;
  if (Caller* c = current()) runtime().log().info("incoming call from " + c->profile.name);
}

void CallSession::missed() {
  Caller* c = current();
  if (!c) return;
  notice_ = "Missed call from " + c->profile.name;
  calls_.push_back({c->profile.name, ringingSince_, 0.0, true});
  runtime().log().info(notice_);
}

void CallSession::answered() {
  if (Caller* c = current()) runtime().log().info("call answered: " + c->profile.name);
}

void CallSession::ended(double seconds) {
  Caller* c = current();
  if (!c) return;
  calls_.push_back({c->profile.name, ringingSince_, seconds, false});
  runtime().log().info("call ended: " + c->profile.name + " " + clockText(seconds));
}

std::string CallSession::clockText(double seconds) {
  const long s = std::max(0L, static_cast<long>(std::floor(seconds + 1e-6)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld", s / 60, s % 60);
  return buf;
}

void CallSession::update() {
  if (scheduled_ && runtime().clock().time + 1e-9 >= due_) {
    scheduled_ = false;
    const std::string scene = runtime().catalog().value("callScene", "call");
    runtime().loadScene(scene);
  }
}

}  // namespace fc::caller
