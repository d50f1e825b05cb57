#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fc::platform {

// What the fallback SDK reports when it cannot show an interstitial.
struct ErrorRecord {
  int code = 0;
  std::string description;
};

// The second ad SDK, for interstitials only. Main thread only: its events reach the app
// through its receiver object, a scene object of a fixed name that the SDK's facade
// creates on first use and that outlives scene switches.
class FallbackAdSdk {
 public:
  static constexpr std::string_view kReceiverObjectName = "FallbackAdsReceiver";

  virtual ~FallbackAdSdk() = default;

  // Facade operations: the first of them creates the facade and the receiver object.
  virtual void initialize(std::string_view appKey, const std::vector<std::string>& adUnits) = 0;
  virtual bool isInterstitialReady() = 0;
  // Returns at once.
  virtual void loadInterstitial() = 0;
  // A failure to show is reported by the show-failed event.
  virtual void showInterstitial(std::string_view placement) = 0;

  // Show-failed subscription; needs no facade. `owner` and `handlerName` together name the
  // handler: a second subscription under the same pair is refused (returns false). Owner
  // keys must not be reused by a later owner.
  // Lifetime: the handler and what it captures are kept until unsubscribeShowFailed(owner).
  using ShowFailedHandler = std::function<void(const ErrorRecord&)>;
  virtual bool subscribeShowFailed(std::uint64_t owner, std::string_view handlerName,
                                   ShowFailedHandler handler) = 0;
  // Removes every show-failed handler of `owner`.
  virtual void unsubscribeShowFailed(std::uint64_t owner) = 0;
};

// The show-failed handler list that backends share. Main thread only; handlers may
// subscribe or unsubscribe from inside a call (the call runs over a copy of the list).
class ShowFailedHandlers {
 public:
  // Lifetime: the handler is kept until removeOwner(owner) or the list's end.
  bool add(std::uint64_t owner, std::string_view handlerName, FallbackAdSdk::ShowFailedHandler handler) {
    for (const Entry& e : entries_)
      if (e.owner == owner && e.name == handlerName) return false;
    entries_.push_back({owner, std::string(handlerName), std::move(handler)});
    return true;
  }
  void removeOwner(std::uint64_t owner) {
    std::erase_if(entries_, [owner](const Entry& e) { return e.owner == owner; });
  }
  void emit(const ErrorRecord& error) const {
    const std::vector<Entry> snapshot = entries_;
    for (const Entry& e : snapshot) e.handler(error);
  }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint64_t owner;
    std::string name;
    FallbackAdSdk::ShowFailedHandler handler;
  };
  std::vector<Entry> entries_;
};

}  // namespace fc::platform
