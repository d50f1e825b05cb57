#pragma once
// Turns of a listening call, from the detector's verdict on each 10 ms frame: the user
// speaks (a voice of at least minVoice seconds unbroken: a single silent frame is bridged,
// a gap of joinGap is not; short bursts such as a song's beats never add up to a turn), and
// once that voice counts, pauses shorter than `pause` join more words to it; a pause of
// `pause` seconds ends the turn. While one talks on for
// longer than fillerAfter seconds, a listening sign is due, at most one every fillerEvery.
// Pure logic on the frames' times: no clock, no allocation.
#include <cstdint>

namespace fc::listen {

struct TurnSettings {
  double minVoice = 0.3;     // seconds of voice an utterance needs
  double pause = 0.7;        // seconds of silence that end a turn
  double joinGap = 0.02;     // before the voice counts, a gap this long breaks it
  double fillerAfter = 4.0;  // seconds of talk without a pause before a listening sign
  double fillerEvery = 5.0;  // seconds at least between two listening signs
};

struct Turn {
  double voiceStart = 0.0;  // the first frame of voice
  double voiceEnd = 0.0;    // the end of the last frame of voice
  double pauseEnd = 0.0;    // when the pause was long enough: the turn's end
};

class TurnTaker {
 public:
  enum class Event : std::uint8_t { None, Turn, Filler };

  explicit TurnTaker(TurnSettings settings = {}) : s_(settings) {}

  // The frame that ends at `end` seconds held a voice or not. A `held` frame (the caller's
  // own sound plays, or its tail) is not heard at all: it neither adds voice nor counts as
  // pause, so talk goes on across it and no turn ends inside it.
  Event frame(double end, bool voice, bool held);
  // The turn an Event::Turn ended.
  const Turn& last() const { return turn_; }
  // Whether an utterance is under way (voice that counts, not yet ended by a pause).
  bool talking() const { return confirmed_; }
  // Forgets what was heard (the call's answers restart the listening).
  void reset();

 private:
  TurnSettings s_;
  Turn turn_;
  bool open_ = false;       // voice heard, maybe not yet enough
  bool confirmed_ = false;  // at least minVoice of it, joined across short gaps
  double start_ = 0.0;
  double lastVoice_ = 0.0;  // end of the last voiced frame
  double runStart_ = 0.0;   // start of the current joined run of voice
  double silence_ = 0.0;    // seconds of unheld silence since lastVoice_
  double lastFiller_ = -1e9;
};

}  // namespace fc::listen
