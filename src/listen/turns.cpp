#include "listen/turns.h"

namespace fc::listen {

namespace {
constexpr double kFrame = 0.01;
constexpr double kEps = 1e-6;
}  // namespace

void TurnTaker::reset() {
  open_ = confirmed_ = false;
  silence_ = 0.0;
}

TurnTaker::Event TurnTaker::frame(double end, bool voice, bool held) {
  if (held) return Event::None;
  if (voice) {
    if (!open_ || (!confirmed_ && silence_ + kEps >= s_.joinGap)) {
      // A new run of voice: before it counts, one broken by a longer gap starts again.
      if (!open_) start_ = end - kFrame;
      runStart_ = end - kFrame;
      if (!confirmed_) start_ = runStart_;
      open_ = true;
    }
    lastVoice_ = end;
    silence_ = 0.0;
    if (!confirmed_ && lastVoice_ - runStart_ + kEps >= s_.minVoice) confirmed_ = true;
    if (confirmed_ && end - start_ > s_.fillerAfter + kEps && end - lastFiller_ + kEps >= s_.fillerEvery) {
      lastFiller_ = end;
      return Event::Filler;
    }
    return Event::None;
  }
  if (!open_) return Event::None;
  silence_ += kFrame;
  if (!confirmed_) {
    if (silence_ + kEps >= s_.joinGap) open_ = false;  // a blip: forgotten
    return Event::None;
  }
  if (silence_ + kEps < s_.pause) return Event::None;
  turn_ = {start_, lastVoice_, end};
  open_ = confirmed_ = false;
  silence_ = 0.0;
  // A new utterance waits fillerAfter again before its first sign.
  return Event::Turn;
}

}  // namespace fc::listen
