// Turns from the detector's verdicts: when a turn ends, what does not count as one, and when
// listening signs come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "listen/turns.h"

namespace fc::listen {
namespace {

// A pattern of 10 ms frames: '#' voice, '.' silence, 'h' held (the caller's own sound).
struct Heard {
  std::vector<Turn> turns;
  std::vector<double> fillers;
};

Heard hear(TurnTaker& t, const std::string& frames, double from = 0.0) {
  Heard h;
  double end = from;
  for (char c : frames) {
    end += 0.01;
    switch (t.frame(end, c == '#', c == 'h')) {
      case TurnTaker::Event::Turn: h.turns.push_back(t.last()); break;
      case TurnTaker::Event::Filler: h.fillers.push_back(end); break;
      case TurnTaker::Event::None: break;
    }
  }
  return h;
}

std::string rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

struct TurnCase {
  const char* what;
  std::string frames;
  int turns;
  double voiceStart, voiceEnd, pauseEnd;  // of the first turn, when there is one
};

TEST(TurnTaker, EndsATurnOnlyAfterEnoughVoiceAndAFullPause) {
  const std::vector<TurnCase> cases = {
      {"0.3 s of voice then 0.7 s of pause", rep('.', 10) + rep('#', 30) + rep('.', 70), 1, 0.10, 0.40, 1.10},
      {"0.29 s of voice is too short", rep('.', 10) + rep('#', 29) + rep('.', 100), 0, 0, 0, 0},
      {"a pause of 0.69 s ends nothing", rep('#', 50) + rep('.', 69), 0, 0, 0, 0},
      {"words joined across a 0.5 s gap make one turn", rep('#', 40) + rep('.', 50) + rep('#', 40) + rep('.', 70), 1,
       0.00, 1.30, 2.00},
      {"two utterances with 1.5 s between make two turns",
       rep('#', 50) + rep('.', 150) + rep('#', 50) + rep('.', 150), 2, 0.00, 0.50, 1.20},
      {"blips of 0.16 s a second apart (a beat) never count", [] {
         std::string s;
         for (int i = 0; i < 8; ++i) s += rep('#', 16) + rep('.', 84);
         return s;
       }(), 0, 0, 0, 0},
      {"one silent frame is bridged", rep('#', 15) + rep('.', 1) + rep('#', 15) + rep('.', 70), 1, 0.00, 0.31, 1.01},
      {"two silent frames break the voice before it counts", rep('#', 15) + rep('.', 2) + rep('#', 15) + rep('.', 70), 0,
       0, 0, 0},
      {"short words 0.1 s apart never count", rep('#', 12) + rep('.', 10) + rep('#', 12) + rep('.', 10) + rep('#', 12) +
                                                  rep('.', 80), 0, 0, 0, 0},
      {"a blip before the voice is forgotten", rep('#', 12) + rep('.', 10) + rep('#', 30) +
                                                                     rep('.', 70), 1, 0.22, 0.52, 1.22},
      {"voice while held is not heard", rep('h', 100) + rep('.', 100), 0, 0, 0, 0},
      {"a pause is not counted while held", rep('#', 50) + rep('.', 40) + rep('h', 100) + rep('.', 29), 0, 0, 0, 0},
      {"the pause goes on after the hold", rep('#', 50) + rep('.', 40) + rep('h', 100) + rep('.', 30), 1, 0.00, 0.50,
       2.20},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.what);
    TurnTaker t;
    const Heard h = hear(t, c.frames);
    ASSERT_EQ(h.turns.size(), static_cast<std::size_t>(c.turns));
    if (c.turns == 0) continue;
    EXPECT_NEAR(h.turns[0].voiceStart, c.voiceStart, 1e-6);
    EXPECT_NEAR(h.turns[0].voiceEnd, c.voiceEnd, 1e-6);
    EXPECT_NEAR(h.turns[0].pauseEnd, c.pauseEnd, 1e-6);
  }
}

TEST(TurnTaker, ThePauseIsTheProfiles) {
  const struct {
    double pause;
    int silence;  // frames after 0.5 s of voice
    int turns;
  } cases[] = {{0.3, 29, 0}, {0.3, 30, 1}, {3.0, 299, 0}, {3.0, 300, 1}, {1.5, 149, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pause) + " s pause, " + std::to_string(c.silence) + " frames of silence");
    TurnSettings s;
    s.pause = c.pause;
    TurnTaker t(s);
    EXPECT_EQ(hear(t, rep('#', 50) + rep('.', c.silence)).turns.size(), static_cast<std::size_t>(c.turns));
  }
}

TEST(TurnTaker, ListeningSignsComeAfterFourSecondsAtMostOneInFive) {
  TurnTaker t;
  // 10 s of talk: a sign just after 4 s, the next 5 s later; the turn only at its end.
  const Heard ten = hear(t, rep('#', 1000) + rep('.', 70));
  ASSERT_EQ(ten.fillers.size(), 2u);
  EXPECT_NEAR(ten.fillers[0], 4.01, 1e-6);
  EXPECT_NEAR(ten.fillers[1], 9.01, 1e-6);
  ASSERT_EQ(ten.turns.size(), 1u);
  EXPECT_NEAR(ten.turns[0].voiceEnd, 10.00, 1e-6);
  EXPECT_NEAR(ten.turns[0].pauseEnd, 10.70, 1e-6);

  TurnTaker exact;
  EXPECT_TRUE(hear(exact, rep('#', 400)).fillers.empty()) << "4 s of talk is not yet long";

  // A new utterance right after waits its own 4 s, and 5 s since the last sign.
  TurnTaker again;
  const Heard first = hear(again, rep('#', 420) + rep('.', 70));
  ASSERT_EQ(first.fillers.size(), 1u);
  // Its own 4 s are up at 8.91, but 5 s since the first sign only at 9.01.
  const Heard second = hear(again, rep('#', 460), 4.90);
  ASSERT_EQ(second.fillers.size(), 1u);
  EXPECT_NEAR(second.fillers[0], 9.01, 1e-6);
}

TEST(TurnTaker, ResetForgetsAnUtteranceUnderWay) {
  TurnTaker t;
  hear(t, rep('#', 50));
  EXPECT_TRUE(t.talking());
  t.reset();
  EXPECT_FALSE(t.talking());
  EXPECT_TRUE(hear(t, rep('.', 100), 0.5).turns.empty());
}

}  // namespace
}  // namespace fc::listen
