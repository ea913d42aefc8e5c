// How far apart two players may walk: over a table of steps, at the limit
// and beyond it, which steps the player manager holds back. Beyond the limit
// a step back toward the other player always goes; only one that takes the
// two farther apart is held.
#include <gtest/gtest.h>

#include <cmath>

#include "player/playerapart.h"

namespace {

constexpr float kLimitSq = 400.0f;  // the descriptor's maxdissq: 20 m

struct Step {
  const char* what;
  V_t at1, led1, at2, led2;
  bool held1, held2;
};

TEST(PlayerApart, OnlyAStepThatTakesTheTwoFartherApartBeyondTheLimitIsHeld) {
  const Step steps[] = {
      // Within the limit nothing is held, to its very edge.
      {"close together, both walking away", {0, 0, 0}, {-0.5f, 0, 0}, {5, 0, 0}, {5.5f, 0, 0}, false, false},
      {"stepping out to exactly the limit", {0, 0, 0}, {0, 0, 0}, {19.5f, 0, 0}, {20, 0, 0}, false, false},
      {"stepping past the limit", {0, 0, 0}, {0, 0, 0}, {19.5f, 0, 0}, {20.5f, 0, 0}, false, true},
      // Beyond it (a running jump of each, a beam), one player stepping.
      {"25 m apart, player 1 walks toward player 2", {0, 0, 0}, {0.5f, 0, 0}, {25, 0, 0}, {25, 0, 0}, false, false},
      {"25 m apart, player 1 walks away", {0, 0, 0}, {-0.5f, 0, 0}, {25, 0, 0}, {25, 0, 0}, true, false},
      {"25 m apart, player 2 walks toward player 1", {0, 0, 0}, {0, 0, 0}, {25, 0, 0}, {24.5f, 0, 0}, false, false},
      {"25 m apart, player 2 walks away", {0, 0, 0}, {0, 0, 0}, {25, 0, 0}, {25.5f, 0, 0}, false, true},
      {"25 m apart, both stand", {0, 0, 0}, {0, 0, 0}, {25, 0, 0}, {25, 0, 0}, false, false},
      // A step round the other, ending exactly as far apart (24² + 7² = 25²).
      {"25 m apart, player 1 steps round, as far apart", {0, 0, 0}, {1, 0, 7}, {25, 0, 0}, {25, 0, 0}, false, false},
      {"25 m apart, player 1 steps aside, a little farther", {0, 0, 0}, {0, 0, 1}, {25, 0, 0}, {25, 0, 0}, true, false},
      // Both moving.
      {"both walk toward each other", {0, 0, 0}, {0.5f, 0, 0}, {25, 0, 0}, {24.5f, 0, 0}, false, false},
      {"both walk away", {0, 0, 0}, {-0.5f, 0, 0}, {25, 0, 0}, {25.5f, 0, 0}, true, true},
      {"player 1 closes, player 2 walks away faster", {0, 0, 0}, {0.5f, 0, 0}, {25, 0, 0}, {25.8f, 0, 0}, false, true},
      {"player 1 walks away, player 2 closes slower", {0, 0, 0}, {-0.5f, 0, 0}, {25, 0, 0}, {24.7f, 0, 0}, true, false},
      {"player 1 walks away, player 2 follows as fast", {0, 0, 0}, {-0.5f, 0, 0}, {25, 0, 0}, {24.5f, 0, 0}, false,
       false},
      {"both walk the same way, player 1 behind catching up", {0, 0, 0}, {0.7f, 0, 0}, {25, 0, 0}, {25.5f, 0, 0},
       false, false},
      {"both walk the same way, player 1 behind falling back", {0, 0, 0}, {0.3f, 0, 0}, {25, 0, 0}, {25.5f, 0, 0},
       false, true},
      // Stepping past each other: each step alone brings them nearer, both
      // together farther apart; the one that ends farther apart is held.
      {"stepping past each other", {0, 0, 0}, {0.3f, 0, 3}, {25, 0, 0}, {24.8f, 0, -3}, false, true},
      // Height counts as well: a fall or a climb apart.
      {"25 m apart, player 2 climbs away", {0, 0, 0}, {0, 0, 0}, {25, 0, 0}, {25, 0.5f, 0}, false, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const ApartHolds holds = HoldStepsApart(s.at1, s.led1, s.at2, s.led2, kLimitSq);
    EXPECT_EQ(holds.first, s.held1);
    EXPECT_EQ(holds.second, s.held2);
    // The same steps with the players' numbers swapped are judged alike.
    const ApartHolds swapped = HoldStepsApart(s.at2, s.led2, s.at1, s.led1, kLimitSq);
    EXPECT_EQ(swapped.first, s.held2);
    EXPECT_EQ(swapped.second, s.held1);
  }
}

// Whatever the two steps, what goes never leaves two players beyond the
// limit farther apart than they were, and a step straight toward the other
// player is never held: over a ring of directions for each step.
TEST(PlayerApart, BeyondTheLimitThePlayersNeverDriftFartherApartAndAStepTowardTheOtherGoes) {
  const V_t at1{0, 0, 0}, at2{25, 0, 0};
  const float nowSq = 625.0f;
  constexpr int kDirections = 24;
  const auto led = [](const V_t& at, int i, float length) {
    if (i == kDirections) return at;  // standing
    const float a = 2.0f * 3.14159265f * static_cast<float>(i) / kDirections;
    return V_t{at.x + length * std::cos(a), at.y, at.z + length * std::sin(a)};
  };
  for (int i = 0; i <= kDirections; ++i) {
    for (int j = 0; j <= kDirections; ++j) {
      const V_t led1 = led(at1, i, 0.6f), led2 = led(at2, j, 0.4f);
      const ApartHolds holds = HoldStepsApart(at1, led1, at2, led2, kLimitSq);
      const V_t end1 = holds.first ? at1 : led1, end2 = holds.second ? at2 : led2;
      const V_t d{end1.x - end2.x, end1.y - end2.y, end1.z - end2.z};
      EXPECT_LE(d.x * d.x + d.y * d.y + d.z * d.z, nowSq + 1e-3f) << i << " " << j;
      if (i == 0) {
        EXPECT_FALSE(holds.first) << j << ": player 1's step toward player 2 held";
      }
      if (j == kDirections / 2) {
        EXPECT_FALSE(holds.second) << i << ": player 2's step toward player 1 held";
      }
    }
  }
}

// Each step seen by the move asked for and by the move the body made: the
// two differ where a lifted or pushed box or a beam carries the body at its
// own pace, whatever the stick asks for. Holding a player cuts the move he
// asks for: his asked step is judged, against the other's step seen both
// ways. 25 m apart, player 2 east of player 1; a tenth of a second's step.
TEST(PlayerApart, AStepIsJudgedAgainstTheMoveTheOthersBodyMakesAsWellAsTheOneHeAsksFor) {
  const V_t at1{0, 0, 0}, at2{25, 0, 0};
  struct Case {
    const char* what;
    V_t asked1, made1, asked2, made2;
    bool held1, held2;
  } const cases[] = {
      {"player 1 carries a box (or walks the beam) east at its pace, the stick asking for a run; player 2 runs east",
       {0.6f, 0, 0}, {0.1f, 0, 0}, {25.6f, 0, 0}, {25.6f, 0, 0}, false, true},
      {"the same, player 2 following as fast as the box goes", {0.6f, 0, 0}, {0.1f, 0, 0}, {25.1f, 0, 0},
       {25.1f, 0, 0}, false, false},
      {"player 1 held back: his body stands, the stick still asks west", {-0.6f, 0, 0}, {0, 0, 0}, {25, 0, 0},
       {25, 0, 0}, true, false},
      {"player 1 asks east, his body still slowing from a step west", {0.6f, 0, 0}, {-0.05f, 0, 0}, {25, 0, 0},
       {25, 0, 0}, false, false},
      {"a box step under way carries player 1 west, the stick let go: nothing to cut", {0, 0, 0}, {-0.1f, 0, 0},
       {25, 0, 0}, {25, 0, 0}, false, false},
      {"both walk toward each other, the bodies as asked", {0.6f, 0, 0}, {0.6f, 0, 0}, {24.4f, 0, 0},
       {24.4f, 0, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ApartHolds holds = HoldPlayersApart({at1, c.asked1, c.made1}, {at2, c.asked2, c.made2}, kLimitSq);
    EXPECT_EQ(holds.first, c.held1);
    EXPECT_EQ(holds.second, c.held2);
    const ApartHolds swapped = HoldPlayersApart({at2, c.asked2, c.made2}, {at1, c.asked1, c.made1}, kLimitSq);
    EXPECT_EQ(swapped.first, c.held2);
    EXPECT_EQ(swapped.second, c.held1);
  }
}

}  // namespace
