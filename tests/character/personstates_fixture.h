// The person test level with the moves of the special states: the walker's
// idle (2 s), walk (1 s) and run (2/3 s) stand in for them, and an "act"
// animation of one second carries the notes the states listen for: the grab
// and shot note (0x2000) and the right hand's collision-on note at 1/4 s,
// the shot-done note (0x4000) and the named note "rumble" at 1/2 s, the right
// hand's collision-off note at 3/4 s.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "character/personsim.h"
#include "tests/character/personworld_fixture.h"

namespace persontest {

inline const char* kActAnimation =
    "animation \"act\"\n"
    "  track \"spine\" rot linq\n"
    "    key 0 0 0 0 1\n"
    "    key 4800 0 0 0 1\n"
    "  notes\n"
    "    note 1200 flags 0x04002000\n"
    "    note 2400 flags 0x4000 named rumble\n"
    "    note 3600 flags 0x00800000\n"
    "end\n";

inline std::string Row(const char* move, const char* anim) {
  return std::string("  <set move=\"") + move + "\" anim=\"walker_" + anim + "\" blendtime=\"6\"/>\n";
}

inline std::string SpecialStateMoves() {
  const char* rows[][2] = {
      {"alertin", "walk"},         {"alert", "idle"},
      {"alertout", "run"},         {"ledge_in", "walk"},
      {"ledge_idle", "idle"},      {"ledge_pullup", "run"},
      {"ledge_downgrab", "walk"},  {"ledge_pullup_fail", "run"},
      {"throw", "act"},            {"slingshot_idle", "idle"},
      {"slingshot_attack", "act"}, {"balance_idle", "idle"},
      {"balance_walk", "walk"},    {"balance_walk_bwd", "walk"},
      {"balance_hang_left", "run"}, {"balance_hang_right", "run"},
      {"balance_struggle", "idle"}, {"balance_pullup", "walk"},
      {"balance_fail_left", "run"}, {"balance_fail_right", "run"},
      {"pushboxstep_in", "act"},   {"pushboxstep_forward", "walk"},
      {"pushboxstep_backward", "walk"}, {"pushboxstep_idle", "idle"},
      {"pushboxstep_out", "act"},  {"pickupbox_low_in", "act"},
      {"pickupbox_high_in", "act"}, {"pickupbox_low_out", "act"},
      {"pickupbox_high_out", "act"}, {"pickupbox_forward", "walk"},
      {"pickupbox_backward", "walk"}, {"pickupbox_turnleft", "walk"},
      {"pickupbox_turnright", "walk"}, {"pickupbox_idle", "idle"},
      {"meleeattack1", "act"},     {"meleeattack1_out", "run"},
      {"rangedattack_charge", "walk"}, {"magicattack", "act"},
  };
  std::string text;
  for (const auto& r : rows) text += Row(r[0], r[1]);
  return text;
}

class PersonStatesTest : public PersonWorldTest {
 protected:
  void SetUp() override {
    mMoreRig = kActAnimation;
    mMoreMoves = SpecialStateMoves();
    PersonWorldTest::SetUp();
  }

  // One frame of the trace: the state, its sub-step, the move played, the feet.
  struct Sample {
    int state;
    int phase;
    int move;
    V_t feet;
  };
  // Frames until the person is idle again (at most limit), sampling phase().
  template <typename Phase>
  std::vector<Sample> RunUntilIdle(Phase phase, int limit = 600, V_t stick = {0, 0, 0}) {
    std::vector<Sample> trace;
    for (int i = 0; i < limit; ++i) {
      Step(stick, mPerson->mfAngle);
      trace.push_back({mPerson->mnState, phase(), mPerson->mnAnimMove, mPerson->mvPos});
      if (mPerson->mnState == kPsIdle) break;
    }
    return trace;
  }
  // The sub-steps a trace went through, each once in a row.
  static std::vector<int> Phases(const std::vector<Sample>& trace) {
    std::vector<int> phases;
    for (const Sample& s : trace) {
      if (s.state == kPsIdle) continue;
      if (phases.empty() || phases.back() != s.phase) phases.push_back(s.phase);
    }
    return phases;
  }
  // Frames spent in a sub-step.
  static int FramesIn(const std::vector<Sample>& trace, int phase) {
    int n = 0;
    for (const Sample& s : trace) n += s.state != kPsIdle && s.phase == phase ? 1 : 0;
    return n;
  }
  // The feet at the last frame of a sub-step.
  static V_t FeetAtEndOf(const std::vector<Sample>& trace, int phase) {
    V_t feet{};
    for (const Sample& s : trace) {
      if (s.state != kPsIdle && s.phase == phase) feet = s.feet;
    }
    return feet;
  }
  static float Dist(const V_t& a, const V_t& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }
};

}  // namespace persontest
