/*
 * Stands in for two ad SDKs: calls become short strings in one shared log, and readiness is
 * answered from what the test set. The primary double guards its key and readiness maps with its
 * own mutex, apart from the log's, and reports event subscriptions through a watcher. The fallback
 * double creates its facade on first use, before logging the call that needed it.
 */
#include "support/recording_sdk.h"

#include <algorithm>
#include <thread>

namespace fc::platform {

namespace {
std::string call(std::string_view name, std::string_view arg) {
  std::string s(name);
  s += '(';
  s += arg;
  s += ')';
  return s;
}
std::string_view flag(bool b) { return b ? "true" : "false"; }
}  // namespace

void AdCallLog::add(std::string c) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(c));
}

std::vector<std::string> AdCallLog::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Swapping under one lock reads and empties the list in a single step. With calls() followed by
// clear(), a call added in between by another thread would be lost.
std::vector<std::string> AdCallLog::take() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.swap(calls_);
  return out;
}

void AdCallLog::clear() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

// Whole strings are compared, so "loadInterstitial" does not count "loadInterstitial(u3)".
std::size_t AdCallLog::count(std::string_view c) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), c));
}

// events_ receives the address of watcher_, so the class must keep declaring watcher_ first: it is
// then built before events_ and destroyed after it.
RecordingPrimarySdk::RecordingPrimarySdk(AdCallLog& log)
    : log_(log),
      watcher_([this](std::string_view event, bool added) {
        log_.add(call(added ? "subscribe" : "unsubscribe", event));
      }),
      events_(&watcher_) {}

void RecordingPrimarySdk::setInterstitialReady(std::string_view id, bool ready) {
  std::lock_guard lock(mutex_);
  interstitialReady_[std::string(id)] = ready;
}

void RecordingPrimarySdk::setRewardedReady(std::string_view id, bool ready) {
  std::lock_guard lock(mutex_);
  rewardedReady_[std::string(id)] = ready;
}

std::string RecordingPrimarySdk::sdkKey() const {
  std::lock_guard lock(mutex_);
  return key_;
}

// The inner block releases the key's lock before logging, so the two mutexes are not held
// together.
void RecordingPrimarySdk::setSdkKey(std::string_view key) {
  {
    std::lock_guard lock(mutex_);
    key_ = key;
  }
  log_.add("setSdkKey");
}

void RecordingPrimarySdk::setAgeRestrictedUser(bool restricted) {
  log_.add(call("setAgeRestrictedUser", flag(restricted)));
}

void RecordingPrimarySdk::setDoNotSell(bool doNotSell) { log_.add(call("setDoNotSell", flag(doNotSell))); }

// The log tells no list from an empty one: no value gives "initialize()", an empty list
// "initialize([])", and ids a and b "initialize([a,b])".
void RecordingPrimarySdk::initialize(const std::optional<std::vector<std::string>>& ids) {
  std::string arg;
  if (ids) {
    arg = "[";
    for (std::size_t i = 0; i < ids->size(); ++i) arg += (i ? "," : "") + (*ids)[i];
    arg += "]";
  }
  log_.add(call("initialize", arg));
}

void RecordingPrimarySdk::loadInterstitial(std::string_view id) { log_.add(call("loadInterstitial", id)); }

// Asking is logged as well, so tests see when readiness was polled. An id that was never set has
// no entry and counts as not ready.
bool RecordingPrimarySdk::isInterstitialReady(std::string_view id) {
  log_.add(call("isInterstitialReady", id));
  std::lock_guard lock(mutex_);
  const auto it = interstitialReady_.find(id);
  return it != interstitialReady_.end() && it->second;
}

void RecordingPrimarySdk::showInterstitial(std::string_view id) { log_.add(call("showInterstitial", id)); }

void RecordingPrimarySdk::loadRewardedAd(std::string_view id) { log_.add(call("loadRewardedAd", id)); }

bool RecordingPrimarySdk::isRewardedAdReady(std::string_view id) {
  log_.add(call("isRewardedAdReady", id));
  std::lock_guard lock(mutex_);
  const auto it = rewardedReady_.find(id);
  return it != rewardedReady_.end() && it->second;
}

void RecordingPrimarySdk::showRewardedAd(std::string_view id) { log_.add(call("showRewardedAd", id)); }
void RecordingPrimarySdk::showBanner(std::string_view id) { log_.add(call("showBanner", id)); }
void RecordingPrimarySdk::hideBanner(std::string_view id) { log_.add(call("hideBanner", id)); }
void RecordingPrimarySdk::showMediationDebugger() { log_.add("showMediationDebugger"); }

RecordingFallbackSdk::RecordingFallbackSdk(AdCallLog& log) : log_(log) {}

// The flag is set before the callback, so a callback that calls this SDK again returns here at
// once instead of asking for a second receiver. A factory set after the first facade call is not
// run.
void RecordingFallbackSdk::useFacade() {
  if (facade_) return;
  facade_ = true;
  if (createReceiver_) createReceiver_(kReceiverObjectName);
}

// Key k with units a and b is logged as "fallback.initialize(k,[a,b])".
void RecordingFallbackSdk::initialize(std::string_view appKey, const std::vector<std::string>& adUnits) {
  useFacade();
  std::string arg(appKey);
  arg += ",[";
  for (std::size_t i = 0; i < adUnits.size(); ++i) arg += (i ? "," : "") + adUnits[i];
  arg += "]";
  log_.add(call("fallback.initialize", arg));
}

bool RecordingFallbackSdk::isInterstitialReady() {
  useFacade();
  log_.add("fallback.isInterstitialReady");
  return ready_;
}

void RecordingFallbackSdk::loadInterstitial() {
  useFacade();
  log_.add("fallback.loadInterstitial");
}

void RecordingFallbackSdk::showInterstitial(std::string_view placement) {
  useFacade();
  log_.add(call("fallback.showInterstitial", placement));
}

// Subscribing leaves the facade uncreated. The attempt is logged whatever add() answers, so only
// the return value tells whether the handler was taken.
bool RecordingFallbackSdk::subscribeShowFailed(std::uint64_t owner, std::string_view handlerName,
                                               ShowFailedHandler handler) {
  log_.add(call("fallback.subscribeShowFailed", handlerName));
  return handlers_.add(owner, handlerName, std::move(handler));
}

void RecordingFallbackSdk::unsubscribeShowFailed(std::uint64_t owner) {
  log_.add("fallback.unsubscribeShowFailed");
  handlers_.removeOwner(owner);
}

// join() makes everything work did visible to the caller. An exception escaping from work would
// end the program, since it cannot cross to this thread.
void runOnOtherThread(const std::function<void()>& work) {
  std::thread t(work);
  t.join();
}

}  // namespace fc::platform
