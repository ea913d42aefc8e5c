#include "tests/game/heldmodespace.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/failurelines.h"
#include "tests/game/playertracelines.h"
#include "tests/game/program.h"

namespace brisvane_test {

namespace {

constexpr int kLastDistance = 30;
// Plays of a break given once a play run this many at a time.
constexpr size_t kPlaysAtOnce = 3;
// The frames after a break in which the game must play again and a mode
// the break came n frames into must hold.
constexpr unsigned kGoesOnWithin = 8;

bool Sampled() {
  const char* sample = std::getenv("BRISVANE_TABLE_SAMPLE");
  return sample != nullptr && std::string(sample) == "1";
}

// Player 2's join in the way of a row of his (kOfPlayer2): at its end,
// where the mode is taken, and a while for him to come in beside player 1
// (two players share the view, and a player walking out of it while the
// other stands is held: player 1 comes to the place alone).
const char* const kJoinLine = "- connect=1 p2=a";
constexpr int kJoinFrames = 90;

// Whether a line of a recording presses a button of the remote or the
// nunchuk.
bool Presses(const std::string& line) {
  const std::string buttons = line.substr(0, line.find(' '));
  return !buttons.empty() && buttons != "-" && buttons.find('=') == std::string::npos;
}

// Whether a break's first line pulls the remote or the nunchuk: a press in
// its frame goes with the controller that made it (the input of a pulled
// remote is not read), so such a break comes in the frame after a press, not
// in the press's own.
bool TakesThePressWithIt(const std::string& line) {
  return line.find("disconnect=0") != std::string::npos || line.find("dev=0") != std::string::npos;
}

// What comes in a round of a play: a break n frames after the mode's
// beginning, one n frames before its end, either or none.
struct RoundPlan {
  const SpaceBreak* atBeginning = nullptr;
  const SpaceBreak* atEnd = nullptr;
  int n = 0;
};

// A break as placed in a play's recording: its lines (from 0) first to
// last.
struct Placed {
  const SpaceBreak* brk;
  int n;
  bool atBeginning;
  unsigned first, last;
};

// A round of a play: its recording's lines [begin, end), and its breaks.
struct Round {
  unsigned begin = 0, end = 0;
  std::vector<Placed> breaks;
};

// The mode played round after round without a break: where each round's
// mode begins and ends.
struct Reference {
  std::vector<std::string> way;  // the mode's way (with player 2's join where a row has him)
  std::vector<std::string> round;
  unsigned shift = 0;  // the program's frame of a recording's line is the line (from 1) and this
  struct Span {
    unsigned begin, end;  // the first frame the mode holds (settled) in, the first after it that it does not
  };
  std::vector<Span> spans;
  TraceLine last;
};

struct Play {
  std::vector<std::string> frames;
  std::vector<Round> rounds;
  const char* language = "en";
  std::vector<std::string> expectedWith;
  bool bringsPlayer2 = false;
  bool resets = false;
  Placed reset{};  // the reset, where `resets`
  // The last frame the run after the reset is given and played as the first
  // run played it.
  unsigned againUpTo = 0;
  unsigned framesToRun = 0;
  std::unique_ptr<Program> program;
  std::string input, trace;
};

std::string Stem(const std::string& what) {
  static int plays = 0;
  return testing::TempDir() + "held_space_" + std::to_string(getpid()) + "_" + what + "_" + std::to_string(plays++);
}

void Start(Play& play) {
  const std::string stem = Stem("play");
  play.input = stem + "_input.txt";
  play.trace = stem + "_trace.txt";
  {
    std::FILE* out = std::fopen(play.input.c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (const std::string& f : play.frames) std::fprintf(out, "%s\n", f.c_str());
    std::fclose(out);
  }
  const unsigned frames = play.framesToRun != 0u ? play.framesToRun : static_cast<unsigned>(play.frames.size()) + 30u;
  play.program = std::make_unique<Program>(std::vector<std::string>{
      "--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(frames), "--fixed-dt", "0.0166667",
      "--no-sound", "--language", play.language, "--input", play.input, "--player-trace", play.trace});
}

// The way of `mode`, with player 2's join at its end when `withPlayer2`.
std::vector<std::string> WayOf(const HeldByWay& mode, bool withPlayer2) {
  std::vector<std::string> way = mode.way;
  if (withPlayer2) {
    way.push_back(kJoinLine);
    way.insert(way.end(), kJoinFrames, "-");
  }
  return way;
}

// The mode played `rounds` times without a break.
void PlayReference(const HeldByWay& mode, bool withPlayer2, int rounds, Reference* ref) {
  ref->way = WayOf(mode, withPlayer2);
  ref->round = mode.round;
  Play plain;
  plain.frames = ref->way;
  for (int r = 0; r < rounds; ++r) plain.frames.insert(plain.frames.end(), mode.round.begin(), mode.round.end());
  Start(plain);
  ASSERT_EQ(plain.program->Wait(), 0) << plain.program->Err();
  EXPECT_EQ(FailureLinesIn(plain.program->Err()), "");
  const std::vector<TraceLine> lines = ReadTrace(ReadFile(plain.trace));
  std::remove(plain.input.c_str());
  std::remove(plain.trace.c_str());
  ASSERT_FALSE(lines.empty());
  // The program's frames come after the recording's lines by the frames it
  // runs before it reads the first: the press that marks the rounds (the
  // rounds' first, or the way's last) shows by how many.
  const auto presses = Presses;
  size_t marked = ref->way.size();
  while (marked < plain.frames.size() && !presses(plain.frames[marked])) ++marked;
  if (marked == plain.frames.size()) {
    marked = ref->way.size();
    while (marked > 0 && !presses(plain.frames[marked - 1])) --marked;
    ASSERT_GT(marked, 0u) << "nothing presses a button";
    --marked;
  }
  const auto mark = std::find_if(lines.begin(), lines.end(), [&](const TraceLine& t) {
    return t.frame >= marked + 1 && (t.pressed & mode.button) != 0u;
  });
  ASSERT_NE(mark, lines.end()) << "the press that marks the rounds was not played";
  ref->shift = mark->frame - static_cast<unsigned>(marked + 1);
  auto t = std::find_if(lines.begin(), lines.end(), [&](const TraceLine& l) { return l.frame > ref->way.size() + ref->shift; });
  for (int r = 0; r < rounds; ++r) {
    t = std::find_if(t, lines.end(), mode.holds);
    ASSERT_NE(t, lines.end()) << "the mode was taken " << r << " times, not " << rounds;
    const auto end = std::find_if_not(t, lines.end(), mode.holds);
    ASSERT_NE(end, lines.end()) << "the mode held for good";
    const unsigned begin = t->frame + static_cast<unsigned>(mode.settling);
    ASSERT_GT(end->frame, begin + 2 * (kLastDistance + 1) - 1) << t->frame << ": a round's mode was too short";
    ref->spans.push_back({begin, end->frame});
    t = end;
  }
  ref->last = lines.back();
}

// A play of the rounds `plans` over the reference's way: each break's first
// line played with the line of the frame it comes in (n frames after the
// mode's beginning, or n + 1 before its end), its others after it, and the
// way's lines going on after them.
Play MakePlay(const Reference& ref, const std::vector<RoundPlan>& plans) {
  Play play;
  play.frames = ref.way;
  for (size_t r = 0; r < plans.size(); ++r) {
    const unsigned roundStart = static_cast<unsigned>(ref.way.size() + r * ref.round.size());
    struct At {
      unsigned line;  // of the round, from 0
      const SpaceBreak* brk;
      bool atBeginning;
    };
    std::vector<At> at;
    const RoundPlan& plan = plans[r];
    if (plan.atBeginning != nullptr) {
      at.push_back({ref.spans[r].begin + static_cast<unsigned>(plan.n) - ref.shift - 1 - roundStart, plan.atBeginning, true});
    }
    if (plan.atEnd != nullptr) {
      at.push_back({ref.spans[r].end - static_cast<unsigned>(plan.n + 1) - ref.shift - 1 - roundStart, plan.atEnd, false});
    }
    Round round;
    round.begin = static_cast<unsigned>(play.frames.size());
    unsigned from = 0;
    for (const At& a : at) {
      play.frames.insert(play.frames.end(), ref.round.begin() + from, ref.round.begin() + std::max(a.line, from));
      const std::vector<std::string> lines = BreakLines(a.brk->brk);
      // (A break at the end comes after the lines the one at the beginning
      // laid itself over, where those reach so far.)
      unsigned line = std::max(a.line, from);
      // A pull comes after the frame of its distance: the input of a pulled
      // remote is not read, and that frame's goes with it.
      const bool pull = TakesThePressWithIt(lines.front());
      if (pull && line + 1 < ref.round.size()) play.frames.push_back(ref.round[line++]);
      Placed placed{a.brk, plan.n, a.atBeginning, static_cast<unsigned>(play.frames.size()), 0};
      // The break's first line is played with the line of its frame; the
      // frames the game plays on in with the player's input take the place
      // of the round's that follow; the others (the game standing still, or
      // going on without his input: a menu holding him, a remote gone)
      // come before them, so that he goes on with all of his input after
      // the break.
      for (size_t i = 0; i < lines.size(); ++i) {
        const bool over = lines[i][0] == '~' || (i == 0 && !pull);
        const std::string own = lines[i][0] == '~' ? lines[i].substr(1) : lines[i];
        if (over && line < ref.round.size()) {
          play.frames.push_back(Together(own, ref.round[line++]));
        } else {
          play.frames.push_back(own);
        }
      }
      placed.last = static_cast<unsigned>(play.frames.size()) - 1;
      round.breaks.push_back(placed);
      from = line;
    }
    play.frames.insert(play.frames.end(), ref.round.begin() + from, ref.round.end());
    round.end = static_cast<unsigned>(play.frames.size());
    play.rounds.push_back(std::move(round));
    for (const Placed& p : play.rounds.back().breaks) {
      if (p.brk->expectedWith != nullptr) play.expectedWith.push_back(p.brk->expectedWith);
      if (p.brk->kind == BreakKind::kResets) {
        play.resets = true;
        play.reset = p;
      }
    }
  }
  return play;
}

// A play that resets: its first run, up to the reset, and the run the reset
// starts. That plays the recording again from its start, as far as the
// press of Home that chose the reset on the title; in a mission only as far
// as the title's first press, from where the first run's new game made in
// the console's flash memory (which a reset keeps) changes its way. (The
// program's frames are its passes, each run's counted from its start.)
void RunOutAfterTheReset(const Reference& ref, bool inAMission, Play& play) {
  unsigned upTo = play.reset.first + 1 + ref.shift;
  if (inAMission) {
    const auto press = std::find_if(play.frames.begin(), play.frames.end(), Presses);
    upTo = static_cast<unsigned>(press - play.frames.begin()) + 1 + ref.shift;
  }
  play.againUpTo = upTo;
  play.framesToRun = play.reset.last + 1 + ref.shift + upTo;
  play.frames.resize(play.reset.last + 1);
}

std::string Describe(const Placed& p) {
  return testing::PrintToString(p.brk->brk.name) + (p.atBeginning ? " " : " ending ") + std::to_string(p.n) +
         (p.atBeginning ? " frames into the mode" : " frames before the mode's end");
}

void Check(const HeldByWay& mode, const Reference& ref, Play& play) {
  ASSERT_EQ(play.program->Wait(), 0) << play.program->Err();
  const std::string err = play.program->Err();
  EXPECT_EQ(FailureLinesIn(err, play.expectedWith), "");
  const std::string text = ReadFile(play.trace);
  std::vector<TraceLine> lines = ReadTrace(text);
  std::remove(play.input.c_str());
  std::remove(play.trace.c_str());
  ASSERT_FALSE(lines.empty());
  // A reset's run adds its lines after the first run's, from its own first
  // frame.
  std::vector<TraceLine> again;
  if (play.resets) {
    const auto restart = std::adjacent_find(lines.begin(), lines.end(),
                                            [](const TraceLine& a, const TraceLine& b) { return b.frame <= a.frame; });
    ASSERT_NE(restart, lines.end()) << "the program did not run again after the reset";
    again.assign(restart + 1, lines.end());
    lines.erase(restart + 1, lines.end());
    EXPECT_EQ(Count(err, "Home Button Menu: reset"), 1);
  }
  const auto from = [&](unsigned frame) {
    return std::lower_bound(lines.begin(), lines.end(), frame, [](const TraceLine& t, unsigned f) { return t.frame < f; });
  };
  for (const TraceLine& t : lines) {
    ASSERT_TRUE(mode.holds(t) || t.carried == 0u) << t.frame << ": carried something the mode does not hold";
  }
  for (size_t r = 0; r < play.rounds.size(); ++r) {
    const Round& round = play.rounds[r];
    SCOPED_TRACE(testing::Message() << "round " << r);
    const unsigned roundEnd = round.end + 1 + ref.shift;
    const auto first = from(round.begin + 1 + ref.shift), last = from(roundEnd);
    // (A mode whose ending runs into the next round's first frames ends
    // there.)
    const auto ending = from(r + 1 < play.rounds.size() ? play.rounds[r + 1].end + 1 + ref.shift : roundEnd + 120);
    // (A reset may come before the mode's first frame.)
    const bool resetHere = std::any_of(round.breaks.begin(), round.breaks.end(),
                                       [](const Placed& p) { return p.brk->kind == BreakKind::kResets; });
    ASSERT_TRUE(resetHere || std::any_of(first, last, mode.holds)) << "the round did not take the mode";
    for (const Placed& p : round.breaks) {
      SCOPED_TRACE(Describe(p));
      const unsigned came = p.first + 1 + ref.shift, after = p.last + 2 + ref.shift;
      ASSERT_NE(from(came), lines.end());
      if (p.brk->kind == BreakKind::kResets) continue;
      // The game plays again once the break is over, and a mode the break
      // came into holds on.
      const auto next = from(after);
      ASSERT_TRUE(next != lines.end() && next->frame < after + kGoesOnWithin)
          << "the game stood still after the break (next frame played: "
          << (next != lines.end() ? std::to_string(next->frame) : "none") << ", the break over at " << after << ")";
      if (p.atBeginning) {
        EXPECT_TRUE(std::any_of(next, from(after + kGoesOnWithin), mode.holds)) << after << ": the break ended the mode";
      }
      // And its way out ends it (a break before its end may see it end
      // under it).
      EXPECT_TRUE(std::any_of(from(came), ending, [&](const TraceLine& t) { return !mode.holds(t); }))
          << "the mode held on past its way out";
    }
  }
  // (Player 2 is in as the first run ends.)
  if (play.bringsPlayer2) {
    std::vector<SecondPlayerLine> second = ReadSecondPlayerTrace(text);
    const auto restart = std::adjacent_find(second.begin(), second.end(), [](const SecondPlayerLine& a,
                                                                             const SecondPlayerLine& b) {
      return b.frame <= a.frame;
    });
    if (restart != second.end()) second.erase(restart + 1, second.end());
    ASSERT_FALSE(second.empty()) << "player 2 never came";
    EXPECT_EQ(second.back().join, 6u) << "player 2's join did not end";
    EXPECT_EQ(second.back().shown, 1);
  }
  if (play.resets) {
    // The run after the reset plays the recording as the first did, frame
    // for frame (the world torn down with the mode held left nothing
    // behind), as far as it is given.
    ASSERT_FALSE(again.empty());
    EXPECT_GE(again.back().frame + 2, play.againUpTo) << "the run after the reset ended early";
    size_t compared = 0, toCompare = 0;
    for (const TraceLine& t : lines) toCompare += t.frame + 2 <= play.againUpTo ? 1 : 0;
    for (const TraceLine& t : again) {
      const auto w = from(t.frame);
      if (w == lines.end() || w->frame != t.frame || t.frame + 2 > play.againUpTo) continue;
      ASSERT_TRUE(t.mode == w->mode && t.state == w->state && std::fabs(t.x - w->x) < 0.01f &&
                  std::fabs(t.y - w->y) < 0.01f && std::fabs(t.z - w->z) < 0.01f && t.carried == w->carried)
          << t.frame << ": after the reset mode " << t.mode << ", state " << t.state << " at " << t.x << ", " << t.y
          << ", " << t.z << " where the first run had " << w->mode << ", " << w->state << " at " << w->x << ", "
          << w->y << ", " << w->z;
      ++compared;
    }
    EXPECT_EQ(compared, toCompare) << "the run after the reset stood still where the first did not";
    return;
  }
  // The play ends as the play without breaks did, the game running.
  EXPECT_GE(lines.back().frame + 30, play.frames.size() + ref.shift) << "the game stood still at the end";
  EXPECT_EQ(lines.back().mode, ref.last.mode) << "the play did not end as it does without breaks";
}

// Starts and checks the plays `kPlaysAtOnce` at a time.
void RunPlays(const HeldByWay& mode, const Reference& ref, std::vector<Play>& plays) {
  size_t started = 0;
  for (size_t i = 0; i < plays.size(); ++i) {
    while (started < std::min(plays.size(), i + kPlaysAtOnce)) Start(plays[started++]);
    Check(mode, ref, plays[i]);
    plays[i].program.reset();
  }
}

}  // namespace

std::vector<int> DistancesOfOncePlays(int stride) {
  std::vector<int> distances;
  for (int n = 0; n <= (Sampled() ? 0 : kLastDistance); n += std::max(stride, 1)) distances.push_back(n);
  if (distances.back() != (Sampled() ? 0 : kLastDistance)) distances.push_back(kLastDistance);
  return distances;
}

void PlayTheRow(const SpaceMode& spaceMode, const SpaceBreak& brk, int onceStride) {
  const HeldByWay mode = spaceMode.make();
  const bool joins = brk.kind == BreakKind::kJoins && spaceMode.inAMission;
  // (On the title, where the ledge's rounds take player 1 off and back onto
  // the rock, player 2 standing by would hold him back as he leaves the view
  // they share: there player 2's remote comes and goes without his join.)
  const bool withPlayer2 = brk.kind == BreakKind::kOfPlayer2 && spaceMode.inAMission;
  std::vector<std::vector<RoundPlan>> plans;
  if (brk.kind == BreakKind::kResets || joins || (brk.shifts && !spaceMode.resyncs)) {
    // Once a play: a play for each distance and each end of the mode.
    for (const int n : DistancesOfOncePlays(onceStride)) {
      plans.push_back({{&brk, nullptr, n}});
      plans.push_back({{nullptr, &brk, n}});
    }
  } else {
    std::vector<RoundPlan>& rounds = plans.emplace_back();
    for (int n = 0; n <= (Sampled() ? 0 : kLastDistance); ++n) rounds.push_back({&brk, &brk, n});
  }
  size_t roundCount = 0;
  for (const auto& p : plans) roundCount = std::max(roundCount, p.size());
  Reference ref;
  PlayReference(mode, withPlayer2, static_cast<int>(roundCount), &ref);
  if (testing::Test::HasFatalFailure()) return;
  std::vector<Play> plays;
  for (const auto& p : plans) {
    Play& play = plays.emplace_back(MakePlay(ref, p));
    play.language = brk.brk.language;
    play.bringsPlayer2 = brk.kind == BreakKind::kJoins || withPlayer2;
    if (play.resets) RunOutAfterTheReset(ref, spaceMode.inAMission, play);
  }
  RunPlays(mode, ref, plays);
}

void PlayEveryBreakOnce(const SpaceMode& spaceMode, const std::vector<SpaceBreak>& breaks) {
  const HeldByWay mode = spaceMode.make();
  // The breaks given whenever asked first, then player 2's join (in a
  // mission) and his breaks after it, then the reset, which ends the play.
  std::vector<RoundPlan> rounds;
  const SpaceBreak* join = nullptr;
  const SpaceBreak* reset = nullptr;
  std::vector<const SpaceBreak*> ofPlayer2;
  for (const SpaceBreak& b : breaks) {
    const bool once = b.kind == BreakKind::kJoins && spaceMode.inAMission;
    if (once) {
      join = &b;
    } else if (b.kind == BreakKind::kResets) {
      reset = &b;
    } else if (b.shifts && !spaceMode.resyncs) {
      continue;
    } else if (b.kind == BreakKind::kOfPlayer2 && spaceMode.inAMission) {
      ofPlayer2.push_back(&b);
    } else {
      rounds.push_back({&b, &b, 0});
    }
  }
  if (join != nullptr) {
    rounds.push_back({join, nullptr, 0});
    for (const SpaceBreak* b : ofPlayer2) rounds.push_back({b, b, 0});
  }
  if (reset != nullptr) rounds.push_back({reset, nullptr, 0});
  Reference ref;
  PlayReference(mode, false, static_cast<int>(rounds.size()), &ref);
  if (testing::Test::HasFatalFailure()) return;
  std::vector<Play> plays;
  Play& play = plays.emplace_back(MakePlay(ref, rounds));
  play.language = "de";
  play.bringsPlayer2 = join != nullptr || std::any_of(breaks.begin(), breaks.end(), [](const SpaceBreak& b) {
                         return b.kind == BreakKind::kJoins;
                       });
  if (play.resets) RunOutAfterTheReset(ref, spaceMode.inAMission, play);
  RunPlays(mode, ref, plays);
}

}  // namespace brisvane_test
