#pragma once
// The caller of this run and what happened in it: the loaded profiles, the chosen one, a
// scheduled call, the last notice and the list of calls. Lives on an object of the
// persistent scene, so it outlives the switches between menu and call. The list of calls is
// kept between launches where the setting "history" says (see historyPath), and beside it
// the chosen caller (kept_caller.h), which a launch without the setting "caller" starts on;
// the rest is kept in memory only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "caller/history.h"
#include "caller/profile.h"
#include "engine/scene/behaviour.h"

namespace fc {
template <class T> class TypeBuilder;
class Runtime;
}  // namespace fc

namespace fc::platform {
class Speech;
struct SpokenLine;
}  // namespace fc::platform

namespace fc::caller {

// The lines of a profile given as words to speak (greetingSpeak, messages[].speak), as the
// platform's voices take them.
platform::SpokenLine greetingLine(const Profile& p);
platform::SpokenLine answerLine(const Message& m);
// The run's voices (Platform::speech); null when the run has none.
platform::Speech* speechOf(Runtime& rt);

class CallSession : public Behaviour {
 public:
  static constexpr const char* kTypeName = "CallSession";
  static void describe(TypeBuilder<CallSession>& t);

  // The run's session: found on the persistent scene, or created there (and the profiles
  // loaded) on first use. The content's setting "caller" names the chosen profile (an id
  // of the content or a profile folder); "callScene" the scene a due call opens ("call").
  // Lifetime: the session lives on the persistent scene, until the runtime's end.
  static CallSession& in(Runtime& rt);

  // A loaded profile. Its media are decoded only while a scene holds them (see media()).
  struct Caller {
    Profile profile;
    struct Fitted {
      int w, h;
      bool circle;
      std::shared_ptr<const ImageAsset> image;
    };
    std::vector<Fitted> fitted;  // the photo shaped for its frames, made once (small copies)
    struct Open;
    std::weak_ptr<Open> open;    // the decoded media, while a scene holds them
    bool photoFailed = false;    // its photo failed to decode: said once, not tried again
  };

  // Loads every profile of the content, then those of the user's own callers (the setting
  // "ownCallers" names a folder whose callers/ holds them, made on the device), plus the
  // chosen folder when it lies elsewhere, checking their media from the files' headers,
  // without decoding them. Broken profiles are left out, each with its errors in problems()
  // and the log.
  void load();
  // Loads the profiles again (own callers saved or deleted since), keeping the chosen caller
  // when its folder is still there, else choosing the first.
  void reload();
  std::size_t count() const { return callers_.size(); }
  // The chosen caller, or nullptr when no profile could be loaded.
  // Lifetime: valid until the next load() or reload().
  Caller* current();
  std::size_t index() const { return index_; }
  void select(std::size_t i);
  void next();
  // Changes whenever another caller is chosen.
  std::uint64_t generation() const { return generation_; }
  const std::vector<std::string>& problems() const { return problems_; }

  // The chosen caller's media, decoded now unless a holder has them already: the components
  // of a call scene hold them, so they are decoded when that scene starts and released when it
  // ends (the session keeps them one frame longer, so that a call scene loaded again over
  // itself finds them decoded). Media that fail to decode are logged with the errors
  // `fakecall check` gives and left out (the call runs without that sound). nullptr without
  // a caller.
  // Where the platform makes spoken lines into sounds (the desktop), a greeting or an answer
  // given as words to speak has that sound here, as a recorded one would; elsewhere (the page)
  // it is spoken when it shows.
  std::shared_ptr<const Media> media();
  // Whether the chosen caller's media are decoded and held.
  bool mediaOpen() const;

  // The photo cover-fitted to w x h (canvas units), cut round when `circle`: decoded for the
  // fit and let go, the fitted copy kept. A photo that fails to decode is logged once.
  std::shared_ptr<const ImageAsset> photo(int w, int h, bool circle);
  // The video frames (PNG form) of the held media cover-fitted to w x h; none when the media
  // are not held.
  // Lifetime: the list is the held media's: valid while they are held; a call at another
  // size replaces its pictures.
  const std::vector<std::shared_ptr<const ImageAsset>>& frames(int w, int h);

  // ---- the call flow
  // A scheduled call is due at a time of the call clock, not after a count of frames: a
  // call that fell due while no frames ran (a hidden page, a stalled window) comes in the
  // first frame after.
  void schedule(float seconds);
  void cancel();
  bool scheduled() const { return scheduled_; }
  double remaining() const;
  // Changes whenever a call is scheduled, cancelled or comes in.
  std::uint64_t scheduleGeneration() const { return scheduleGeneration_; }
  // The black "screen off" view of the menu while a call is scheduled: on until the call
  // comes in or is cancelled.
  bool screenOff() const { return screenOff_ && scheduled_; }
  void setScreenOff(bool on) { screenOff_ = on; }
  // The scene a call opens (the setting "callScene", "call" by default), and whether it is
  // the active scene: a call is on screen, ringing or answered.
  std::string callScene();
  bool onCallScreen();
  // A call comes in now (a due schedule or "Call now").
  void ring();
  // Whether the call that came in still rings (not yet answered, declined or missed).
  bool ringing() const { return ringing_; }
  void missed();
  void declined();
  void answered();
  void ended(double seconds);
  const std::string& notice() const { return notice_; }
  void clearNotice() { notice_.clear(); }
  // The calls, oldest first: at most kMaxKeptCalls, those of earlier launches first.
  const std::vector<CallRecord>& calls() const { return calls_; }
  void clearCalls();
  // Changes whenever the list changes (also when a new call pushes out the oldest).
  std::uint64_t callsGeneration() const { return callsGeneration_; }
  // The file the list is kept in ("" when nothing is kept), and a count of its writes.
  const std::string& historyFile() const { return historyFile_; }
  std::uint64_t historySaves() const { return historySaves_; }
  // The file the chosen caller is kept in ("" when nothing is kept), and a count of its writes.
  const std::string& keptCallerFile() const { return keptFile_; }
  std::uint64_t keptCallerSaves() const { return keptSaves_; }

  // The clock of the call flow: the run's own in headless runs, else the machine's.
  // Lifetime: valid until the next setCallClock().
  CallClock& callClock();
  void setCallClock(std::unique_ptr<CallClock> clock) { callClock_ = std::move(clock); }

  // MM:SS as the call clock writes it (formatCallClock: whole seconds, halves up), so the
  // log and the countdown read as the call screen and the call list do; a negative time
  // reads 00:00.
  static std::string clockText(double seconds);

 private:
  void update() override;
  void openHistory();
  void chooseKept();
  void keep(CallRecord r);
  void saveHistory();
  // Fills the media's missing greeting and voices with the platform's sounds of the lines
  // given as words, where it makes them.
  void speakable(const Profile& p, Media& m);

  std::vector<Caller> callers_;
  std::shared_ptr<Caller::Open> kept_;  // the last media handed out, until no scene holds them
  int idleFrames_ = 0;                  // frames kept_ has had no other holder
  std::vector<std::string> problems_;
  std::size_t index_ = 0;
  std::uint64_t generation_ = 1;
  bool loaded_ = false;
  bool scheduled_ = false;
  bool screenOff_ = false;
  bool ringing_ = false;
  double due_ = 0.0;                 // call clock seconds
  std::uint64_t scheduleGeneration_ = 0;
  std::int64_t ringingAt_ = 0;       // the time of day the call came in
  int ringingOffset_ = 0;
  std::string notice_;
  std::vector<CallRecord> calls_;
  std::unique_ptr<CallClock> callClock_;
  std::string historyFile_;
  std::uint64_t historySaves_ = 0;
  std::uint64_t callsGeneration_ = 1;
  bool historyFailed_ = false;       // a write failed: said once
  std::string keptFile_;
  std::uint64_t keptSaves_ = 0;
  bool keptFailed_ = false;          // a write of the chosen caller failed: said once
};

}  // namespace fc::caller
