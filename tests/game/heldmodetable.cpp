#include "tests/game/heldmodetable.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/crc32.h"
#include "tests/game/missiontracelines.h"
#include "tests/game/program.h"

namespace brisvane_test {

namespace {

constexpr int kModeNormal = 0;
constexpr int kStateJump = 4;

// One line a frame, the press made in the frame of the line's own words.
std::string WithPress(const char* press, const std::string& line) {
  const std::string first = line.substr(0, line.find(' '));
  if (first == "-") return press + line.substr(1);
  if (first.find('=') != std::string::npos) return std::string(press) + " " + line;
  return std::string(press) + "+" + line;
}

// The last distance the table plays a break at: with BRISVANE_TABLE_SAMPLE=1
// (the sanitizer build's sample of the table, whose every distance the
// optimised build plays) only the first.
int LastDistanceToPlay(int firstN, int lastN) {
  const char* sample = std::getenv("BRISVANE_TABLE_SAMPLE");
  return sample != nullptr && std::string(sample) == "1" ? std::min(firstN, lastN) : lastN;
}

}  // namespace


// A recording one line a frame: comments and blank lines dropped, "*N"
// written out N times.
std::vector<std::string> FrameLines(const std::string& text) {
  std::vector<std::string> frames;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.empty()) continue;
    int times = 1;
    if (const size_t star = line.rfind(" *"); star != std::string::npos) {
      times = std::atoi(line.c_str() + star + 2);
      line.erase(star);
    }
    for (int i = 0; i < times; ++i) frames.push_back(line);
  }
  return frames;
}

std::vector<std::string> RecordingFrames(const char* input) {
  return FrameLines(ReadFile(std::string(BRISVANE_TEST_DATA) + "/input/" + input));
}

// A break's lines, one a frame.
std::vector<std::string> BreakLines(const HeldBreak& b) {
  std::vector<std::string> lines;
  for (const std::string& line : b.lines) {
    const std::vector<std::string> expanded = FrameLines(line);
    lines.insert(lines.end(), expanded.begin(), expanded.end());
  }
  return lines;
}

// Two lines of a recording played in one frame: the buttons of both, and
// the words of both (the stick a line leans goes on leaning).
std::string Together(const std::string& a, const std::string& b) {
  std::string buttons, words;
  for (const std::string* line : {&a, &b}) {
    std::istringstream in(*line);
    std::string first;
    in >> first;
    if (first.find('=') != std::string::npos) {
      words += " " + first;
    } else if (first != "-") {
      buttons += (buttons.empty() ? "" : "+") + first;
    }
    for (std::string word; in >> word;) words += " " + word;
  }
  return (buttons.empty() ? "-" : buttons) + words;
}

// A walk of the title's world (from its 91st frame, where each of those
// recordings starts to move) played in the errand instead: a new game, and
// the walk from the frame the errand gives the player control, from the same
// place and under the same camera.
std::vector<std::string> InTheErrand(const std::vector<std::string>& walk) {
  std::vector<std::string> frames = RecordingFrames("new_game.txt");
  frames.resize(738, "-");
  frames.insert(frames.end(), walk.begin() + 90, walk.end());
  return frames;
}

// The way into the hunt of stand_player2.txt with no second remote, and
// player 1's walk from there onto the shooting stand (it takes him some 30
// frames into the walk's last 60), then a while aiming: the stick turns the
// view a little, B shoots, A puts the slingshot away and the stick pulled
// back walks him off the stand.
std::vector<std::string> TheStandInTheHunt() {
  constexpr size_t kTogether = 2295;  // the recording's frames before player 2 walks on alone
  const std::vector<std::string> recording = RecordingFrames("stand_player2.txt");
  std::vector<std::string> frames(recording.begin(), recording.begin() + kTogether);
  for (std::string& f : frames) {
    if (f.find("connect=1") != std::string::npos || f.find("p2=") != std::string::npos) f = "-";
    if (const size_t at = f.find(" p2stick="); at != std::string::npos) f.erase(at, f.find(' ', at + 1) - at);
  }
  for (const char* line : {"- stick=0.3,0.95 *160", "- *80", "- stick=0.6,0 *20", "- *10", "b", "- *30", "a",
                           "- stick=0,-1 *60", "- *60"}) {
    const std::vector<std::string> expanded = FrameLines(line);
    frames.insert(frames.end(), expanded.begin(), expanded.end());
  }
  return frames;
}

// The way into the hunt of hunt_guard.txt and its run south-west to beside
// the beam, from there west along the rock's north side, a stop, then south
// at its north face and A: he hangs from the ledge (some 75 frames after the
// A) and, a second later, the stick pulls him up onto the rock's top.
std::vector<std::string> TheLedgeInTheHunt() {
  constexpr size_t kRunOfTheGuard = 2330;  // hunt_guard.txt's frames kept: its run to beside the beam
  std::vector<std::string> frames = RecordingFrames("hunt_guard.txt");
  frames.resize(kRunOfTheGuard);
  for (const char* line : {"- stick=-1,0 *40", "- stick=0,1 *225", "- *10", "- stick=1,0.45 *55", "a stick=1,0.45",
                           "- stick=1,0.45 *20", "- *60", "- stick=0,1 *30", "- *60"}) {
    const std::vector<std::string> expanded = FrameLines(line);
    frames.insert(frames.end(), expanded.begin(), expanded.end());
  }
  return frames;
}

std::string TheGameSavedInTheStroll(const HeldBreak& save) {
  std::vector<std::string> frames = RecordingFrames("playthrough.txt");
  for (const std::string& line : save.lines) {
    const std::vector<std::string> expanded = FrameLines(line);
    frames.insert(frames.end(), expanded.begin(), expanded.end());
  }
  const std::string stem = testing::TempDir() + "held_stroll_" + std::to_string(getpid());
  const std::string input = stem + "_input.txt", missions = stem + "_missions.txt", saves = stem + "_saves";
  {
    std::ofstream out(input);
    for (const std::string& f : frames) out << f << "\n";
  }
  std::filesystem::remove_all(saves);
  Program run({"--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(frames.size() + 30),
               "--fixed-dt", "0.0166667", "--no-sound", "--input", input, "--mission-trace", missions, "--save-dir",
               saves, "--verbose"});
  EXPECT_EQ(run.Wait(), 0) << run.Err();
  EXPECT_EQ(TraversalTroubleIn(run.Err()), "");
  // The save was made in the stroll: the mission the trace ends in.
  const std::vector<MissionLine> lines = ReadMissionTrace(ReadFile(missions));
  EXPECT_TRUE(!lines.empty() && lines.back().mission == NameId("sample_stroll")) << "the game did not end in the stroll";
  EXPECT_EQ(Count(run.Err(), save.eachTimeInLog), 1) << "the stroll was not saved";
  std::remove(input.c_str());
  std::remove(missions.c_str());
  return saves;
}

// Lines of the log that report something gone wrong.
std::string TraversalTroubleIn(const std::string& log) {
  std::istringstream lines(log);
  std::string trouble;
  for (std::string line; std::getline(lines, line);) {
    for (const char* word : {"rror", "refuse", "cannot", "not read", "no memory", "missing"}) {
      if (line.find(word) != std::string::npos) {
        trouble += line + "\n";
        break;
      }
    }
  }
  return trouble;
}

unsigned NameId(const char* name) { return Halvoran::Crc32(name).Value(); }

void PlayTheModeThroughEachBreakAtEveryFrame(const HeldByPress& mode) {
  constexpr int kOffsets = 31;
  // Plays of a break the game gives once in a world run this many at a
  // time.
  constexpr size_t kPlaysAtOnce = 3;
  // The frames (a recording's line a frame, from 1) of each taking press,
  // its break (0: none), the leaving press and its break (0: none, or the
  // ending is shorter); n is the break's distance from the mode's beginning
  // and its end.
  struct Cycle {
    int n;
    unsigned take, takeBreak, leave, leaveBreak;
  };
  struct Play {
    const HeldBreak* brk;
    unsigned breakFrames;
    std::vector<Cycle> cycles;
    std::vector<std::string> frames;
    std::unique_ptr<Program> program;
    std::string input, trace;
  };
  std::vector<Play> plays;
  for (const HeldBreak& b : mode.breaks) {
    std::vector<std::string> breakLines;
    for (const std::string& line : b.lines) {
      const std::vector<std::string> expanded = FrameLines(line);
      breakLines.insert(breakLines.end(), expanded.begin(), expanded.end());
    }
    const auto breakFrames = static_cast<unsigned>(breakLines.size());
    // The mode taken and left once, the break n frames after its beginning
    // and n before its end (as far back as the ending lasts), either or both.
    const auto addCycle = [&](Play& play, int n, bool atBeginning, bool atEnd) {
      std::vector<std::string>& frames = play.frames;
      const auto add = [&](const std::string& line) {
        const std::vector<std::string> expanded = FrameLines(line);
        frames.insert(frames.end(), expanded.begin(), expanded.end());
      };
      // The break in the frame after the last line, or in the last line's
      // frame, with its press.
      const auto addBreak = [&](bool inLastFrame) {
        const unsigned at = static_cast<unsigned>(frames.size()) + (inLastFrame ? 0u : 1u);
        auto lines = breakLines.begin();
        if (inLastFrame) {
          frames.back() = WithPress(frames.back().substr(0, frames.back().find(' ')).c_str(), *lines++);
        }
        frames.insert(frames.end(), lines, breakLines.end());
        return at;
      };
      Cycle c{n, 0, 0, 0, 0};
      add(mode.press);
      c.take = static_cast<unsigned>(frames.size());
      const int wait = mode.fromNextFrame ? n : n - 1;
      if (atBeginning) {
        if (wait > 0) add("- *" + std::to_string(wait));
        c.takeBreak = addBreak(wait < 0);
      }
      add("- *" + std::to_string(mode.settling));
      add(mode.press);
      c.leave = static_cast<unsigned>(frames.size());
      const int left = mode.endingFrames - 1 - n;
      if (atEnd && left >= -1) {
        if (left > 0) add("- *" + std::to_string(left));
        c.leaveBreak = addBreak(left < 0);
      }
      add("- *60");
      play.cycles.push_back(c);
    };
    if (!b.oncePerWorld) {
      Play& play = plays.emplace_back(Play{&b, breakFrames, {}, mode.way, nullptr, "", ""});
      for (int n = std::max(b.firstN, 0); n <= std::min(LastDistanceToPlay(b.firstN, b.lastN), kOffsets - 1); ++n) {
        addCycle(play, n, b.atBeginning, b.atEnd);
      }
      continue;
    }
    for (int n = std::max(b.firstN, 0); n <= std::min(LastDistanceToPlay(b.firstN, b.lastN), kOffsets - 1); ++n) {
      if (b.atBeginning) addCycle(plays.emplace_back(Play{&b, breakFrames, {}, mode.way, nullptr, "", ""}), n, true, false);
      if (b.atEnd && mode.endingFrames - 1 - n >= -1) addCycle(plays.emplace_back(Play{&b, breakFrames, {}, mode.way, nullptr, "", ""}), n, false, true);
    }
  }
  const auto start = [&](Play& play) {
    const std::string stem = testing::TempDir() + "held_breaks_" + std::to_string(getpid()) + "_" +
                             std::to_string(&play - plays.data());
    play.input = stem + "_input.txt";
    play.trace = stem + "_trace.txt";
    {
      std::ofstream out(play.input);
      for (const std::string& f : play.frames) out << f << "\n";
    }
    play.program = std::make_unique<Program>(std::vector<std::string>{
        "--disc", BRISVANE_SAMPLE_DISC, "--headless", "--frames", std::to_string(play.frames.size()), "--fixed-dt",
        "0.0166667", "--no-sound", "--language", play.brk->language, "--input", play.input, "--player-trace",
        play.trace});
  };
  const unsigned box = NameId("sample_carry_box");
  const auto check = [&](Play& play) {
    const HeldBreak& brk = *play.brk;
    ASSERT_EQ(play.program->Wait(), 0) << play.program->Err();
    EXPECT_EQ(TraversalTroubleIn(play.program->Err()), "");
    if (brk.eachTimeInLog != nullptr) {
      int breaks = 0;
      for (const Cycle& c : play.cycles) breaks += (c.takeBreak != 0u ? 1 : 0) + (c.leaveBreak != 0u ? 1 : 0);
      EXPECT_EQ(Count(play.program->Err(), brk.eachTimeInLog), breaks) << "the break did not do its work each time";
    }
    const std::string text = ReadFile(play.trace);
    const std::vector<TraceLine> lines = ReadTrace(text);
    std::remove(play.input.c_str());
    std::remove(play.trace.c_str());
    if (brk.bringsPlayer2) {
      const std::vector<SecondPlayerLine> second = ReadSecondPlayerTrace(text);
      ASSERT_FALSE(second.empty()) << "player 2 never came";
      EXPECT_EQ(second.back().join, 6u) << "player 2's join did not end";
      EXPECT_EQ(second.back().shown, 1);
    }
    // The first line of the frame or after it (the game's stopped frames
    // are not traced).
    const auto from = [&](unsigned frame) {
      return std::lower_bound(lines.begin(), lines.end(), frame,
                              [](const TraceLine& t, unsigned f) { return t.frame < f; });
    };
    for (const TraceLine& t : lines) {
      ASSERT_TRUE(t.carried == 0u || t.carried == box) << t.frame << ": carried something else";
    }
    // The program's frames come after the recording's lines by the frames
    // it runs before it reads the first (the way has no such press before
    // the first taking).
    const auto first = std::find_if(lines.begin(), lines.end(), [&](const TraceLine& t) { return (t.pressed & mode.button) != 0u; });
    ASSERT_NE(first, lines.end());
    const unsigned shift = first->frame - play.cycles[0].take;
    for (size_t k = 0; k < play.cycles.size(); ++k) {
      Cycle c = play.cycles[k];
      const int n = c.n;
      for (unsigned* frame : {&c.take, &c.takeBreak, &c.leave, &c.leaveBreak}) {
        if (*frame != 0u) *frame += shift;
      }
      SCOPED_TRACE(testing::Message() << "the break " << n << " frames into the mode and before its end"
                                      << (c.takeBreak == 0u ? " (at its end only)" : c.leaveBreak == 0u ? " (at its beginning only)" : ""));
      // The press takes the mode (the recording's lines are frames): from
      // its own frame or the next, the first of the mode, n frames before
      // the break. (A break that stops the game in its own frame, coming in
      // the mode's first, leaves it unplayed till after.)
      const auto take = from(c.take);
      ASSERT_TRUE(take != lines.end() && take->frame == c.take && (take->pressed & mode.button) != 0u)
          << "the taking press was not played";
      const auto began = mode.fromNextFrame ? take + 1 : take;
      ASSERT_TRUE(mode.fromNextFrame ? !mode.holds(*take) : mode.holds(*take));
      ASSERT_TRUE(mode.holds(*began)) << began->frame << ": the press did not take the mode";
      if (c.takeBreak != 0u) {
        ASSERT_EQ(static_cast<int>(c.takeBreak - c.take), mode.fromNextFrame ? n + 1 : n);
      }
      // Held through the break, on his feet, to the press that leaves it.
      const auto leave = from(c.leave);
      ASSERT_NE(leave, lines.end());
      for (auto t = began; t != leave; ++t) {
        ASSERT_TRUE(mode.holds(*t)) << t->frame << ": the mode was let go of before its press";
        ASSERT_NE(t->state, kStateJump) << t->frame;
      }
      ASSERT_EQ(leave->frame, c.leave) << "the leaving press came while the game stood still";
      ASSERT_EQ(leave->mode, mode.leavingMode) << "the press did not leave the mode";
      // It ends within two seconds of the press and the break's own frames:
      // the frames of its ending still to play as the break
      // came were n, and the break's own (a menu over the title's world
      // holds the player as he is while it is up: his ending goes on after
      // it).
      const auto end = std::find_if(leave, lines.end(), [&](const TraceLine& t) { return !mode.holds(t); });
      ASSERT_NE(end, lines.end()) << "the mode held for good after its press";
      EXPECT_LT(end->frame, c.leave + 120 + (c.leaveBreak != 0u ? play.breakFrames : 0u));
      if (c.leaveBreak != 0u && brk.stopsTheGame) {
        EXPECT_EQ(end - from(c.leaveBreak), n + 1) << "the break did not come " << n << " frames before the end";
      } else if (c.leaveBreak != 0u) {
        EXPECT_GE(end - from(c.leaveBreak), n + 1) << "the mode ended under the menu";
      }
      const unsigned next = k + 1 < play.cycles.size() ? play.cycles[k + 1].take + shift : lines.back().frame + 1;
      for (auto t = end; t != lines.end() && t->frame < next; ++t) {
        EXPECT_FALSE(mode.holds(*t)) << t->frame << ": the mode back before its press";
        EXPECT_EQ(t->carried, 0u) << t->frame;
      }
    }
    EXPECT_FALSE(mode.holds(lines.back()));
    EXPECT_EQ(lines.back().mode, kModeNormal);
  };
  // The plays of a break given whenever asked run all at once; those of a
  // break given once in a world, a play for each time, a few at a time.
  std::vector<Play*> once;
  for (Play& play : plays) {
    if (play.brk->oncePerWorld) {
      once.push_back(&play);
    } else {
      start(play);
    }
  }
  size_t started = 0;
  const auto startOnce = [&](size_t upTo) {
    while (started < std::min(upTo, once.size())) start(*once[started++]);
  };
  startOnce(kPlaysAtOnce);
  for (Play& play : plays) {
    if (play.brk->oncePerWorld) continue;
    SCOPED_TRACE(play.brk->name);
    check(play);
    play.program.reset();
  }
  for (size_t i = 0; i < once.size(); ++i) {
    startOnce(i + kPlaysAtOnce);
    SCOPED_TRACE(once[i]->brk->name);
    check(*once[i]);
    once[i]->program.reset();
  }
}

namespace {

// A play of the program from a recording, with its player trace.
struct TracedPlay {
  std::unique_ptr<Program> program;
  std::string input, trace;
  std::string saves;  // its own copy of the saved games, or empty
};

TracedPlay StartTracedPlay(const std::vector<std::string>& frames, const char* language, const std::string& name,
                           const std::string& savedGames) {
  const std::string stem = testing::TempDir() + "held_ways_" + std::to_string(getpid()) + "_" + name;
  TracedPlay play{nullptr, stem + "_input.txt", stem + "_trace.txt", ""};
  {
    std::ofstream out(play.input);
    for (const std::string& f : frames) out << f << "\n";
  }
  std::vector<std::string> args{"--disc",     BRISVANE_SAMPLE_DISC, "--headless", "--frames",
                                std::to_string(frames.size() + 30), "--fixed-dt", "0.0166667", "--no-sound",
                                "--language", language, "--input", play.input, "--player-trace", play.trace};
  if (!savedGames.empty()) {
    play.saves = stem + "_saves";
    std::filesystem::remove_all(play.saves);
    std::filesystem::copy(savedGames, play.saves, std::filesystem::copy_options::recursive);
    args.insert(args.end(), {"--save-dir", play.saves});
  }
  play.program = std::make_unique<Program>(std::move(args));
  return play;
}

// The play's player trace once it has ended well.
std::vector<TraceLine> TraceOf(TracedPlay& play) {
  EXPECT_EQ(play.program->Wait(), 0) << play.program->Err();
  EXPECT_EQ(TraversalTroubleIn(play.program->Err()), "");
  std::vector<TraceLine> lines = ReadTrace(ReadFile(play.trace));
  std::remove(play.input.c_str());
  std::remove(play.trace.c_str());
  if (!play.saves.empty()) std::filesystem::remove_all(play.saves);
  return lines;
}

}  // namespace

void PlayTheModeThroughEachBreakAtEveryFrame(const HeldByWay& mode) {
  constexpr int kOffsets = 31;
  const int firstN = std::max(mode.firstN, 0);
  const int lastN = std::min(LastDistanceToPlay(mode.firstN, mode.lastN), kOffsets - 1);
  ASSERT_LE(firstN, lastN) << "no distance to take the breaks at";
  const int roundCount = lastN - firstN + 1;
  std::vector<std::string> plain = mode.way;
  for (int r = 0; r < roundCount; ++r) plain.insert(plain.end(), mode.round.begin(), mode.round.end());
  // Where the press of the button that marks the rounds is, a line of the
  // recording (from 1): the rounds' first press, or the way's last in rounds
  // that press none.
  const auto presses = [](const std::string& line) {
    const std::string buttons = line.substr(0, line.find(' '));
    return !buttons.empty() && buttons != "-" && buttons.find('=') == std::string::npos;
  };
  const auto rounds = plain.begin() + static_cast<long>(mode.way.size());
  auto marked = std::find_if(rounds, plain.end(), presses);
  if (marked == plain.end()) {
    const auto last = std::find_if(std::make_reverse_iterator(rounds), plain.rend(), presses);
    ASSERT_NE(last, plain.rend()) << "nothing presses a button";
    marked = std::prev(last.base());
  }
  const unsigned markLine = static_cast<unsigned>(marked - plain.begin()) + 1u;
  TracedPlay plainPlay = StartTracedPlay(plain, "en", "plain", mode.savedGames);
  const std::vector<TraceLine> without = TraceOf(plainPlay);
  ASSERT_FALSE(without.empty());
  // The program's frames come after the recording's lines by the frames it
  // runs before it reads the first.
  const auto mark = std::find_if(without.begin(), without.end(), [&](const TraceLine& t) {
    return t.frame >= markLine && (t.pressed & mode.button) != 0u;
  });
  ASSERT_NE(mark, without.end()) << "the press that marks the rounds was not played";
  const unsigned shift = mark->frame - markLine;
  // Each round's span: the first frame the mode holds and a break is taken
  // in, and the first after it that the mode does not hold.
  struct Span {
    unsigned begin, end;
  };
  std::vector<Span> spans;
  {
    auto t = std::find_if(without.begin(), without.end(),
                          [&](const TraceLine& l) { return l.frame > mode.way.size() + shift; });
    while (static_cast<int>(spans.size()) < roundCount) {
      t = std::find_if(t, without.end(), mode.holds);
      ASSERT_NE(t, without.end()) << "the mode was taken " << spans.size() << " times, not " << roundCount;
      const auto end = std::find_if_not(t, without.end(), mode.holds);
      ASSERT_NE(end, without.end()) << "the mode held for good";
      const unsigned begin = t->frame + static_cast<unsigned>(mode.settling);
      // The breaks after its beginning come before those before its end.
      ASSERT_GT(end->frame, begin + 2 * (lastN + 1) - 1) << t->frame << ": a round's mode was too short";
      // Each round takes it once.
      const unsigned round = static_cast<unsigned>(spans.size());
      ASSERT_LE(t->frame, shift + mode.way.size() + (round + 1) * mode.round.size()) << "round " << round;
      spans.push_back({begin, end->frame});
      t = end;
    }
  }
  for (const TraceLine& t : without) ASSERT_EQ(t.carried, 0u) << t.frame << ": carried something";
  // Each break begins in the frame n frames into its round's mode, and
  // in that n + 1 frames before its end: the lines of the recording (from
  // 0) of those frames, in order. The game plays the frame of the press that
  // brings the break (the recording's line is played in it with the press)
  // and stands still from the next to the press that ends it, and in the
  // frame after where the break says so. A menu that closes in the frame of
  // that press takes the press (the world plays the frame, the player held
  // under the menu), so that the player's frames, and the recording's lines
  // he plays, go on after the break as they would have without it.
  std::vector<unsigned> at;
  for (int r = 0; r < roundCount; ++r) {
    const unsigned n = static_cast<unsigned>(firstN + r);
    at.push_back(spans[r].begin + n - shift - 1);
    at.push_back(spans[r].end - (n + 1) - shift - 1);
  }
  std::sort(at.begin(), at.end());
  ASSERT_EQ(std::adjacent_find(at.begin(), at.end()), at.end()) << "two breaks in one frame";
  std::vector<TracedPlay> plays;
  for (size_t i = 0; i < mode.breaks.size(); ++i) {
    const std::vector<std::string> lines = BreakLines(mode.breaks[i]);
    std::vector<std::string> frames;
    size_t from = 0;
    for (const unsigned line : at) {
      frames.insert(frames.end(), plain.begin() + static_cast<long>(from), plain.begin() + line);
      frames.push_back(Together(lines.front(), plain[line]));
      frames.insert(frames.end(), lines.begin() + 1, lines.end());
      if (mode.breaks[i].stillAfterItsLastPress) frames.push_back("-");
      from = line + 1;
    }
    frames.insert(frames.end(), plain.begin() + static_cast<long>(from), plain.end());
    plays.push_back(StartTracedPlay(frames, mode.breaks[i].language, std::to_string(i), mode.savedGames));
  }
  for (size_t i = 0; i < mode.breaks.size(); ++i) {
    SCOPED_TRACE(mode.breaks[i].name);
    // The frames each break stands still for the player, and the frame
    // (from the break's press) of the press that ends it.
    const unsigned lastPress = static_cast<unsigned>(BreakLines(mode.breaks[i]).size()) - 1u;
    const unsigned still = lastPress + (mode.breaks[i].stillAfterItsLastPress ? 1u : 0u);
    const std::vector<TraceLine> with = TraceOf(plays[i]);
    if (mode.breaks[i].eachTimeInLog != nullptr) {
      EXPECT_EQ(Count(plays[i].program->Err(), mode.breaks[i].eachTimeInLog), static_cast<int>(at.size()))
          << "the break did not do its work each time";
    }
    // The frame of the play without breaks each frame of this one stands
    // for: none while a break is up.
    auto w = without.begin();
    size_t breaksBefore = 0;
    unsigned checked = 0;
    for (const TraceLine& t : with) {
      // (The frame of a break's press is played; it has come once the
      // frames are past it.)
      while (breaksBefore < at.size() && t.frame > at[breaksBefore] + shift + 1 + breaksBefore * still) {
        ++breaksBefore;
      }
      const unsigned standing = static_cast<unsigned>(breaksBefore) * still;
      const unsigned frame = t.frame - standing;
      if (breaksBefore > 0 && t.frame <= at[breaksBefore - 1] + shift + 1 + standing) {
        // Under the break he is held as he was in its first frame. In the
        // frame of the press that ends it (a menu closing, which the world
        // plays) his body may have gone on to its state of the frame after.
        const TraceLine& held = *w;
        const bool closing = t.frame == at[breaksBefore - 1] + shift + 1 + (standing - still) + lastPress;
        const auto after = w + 1;
        const bool bodyWentOn = closing && after != without.end() && t.state == after->state;
        ASSERT_TRUE(t.mode == held.mode && (t.state == held.state || bodyWentOn) && t.x == held.x && t.y == held.y &&
                    t.z == held.z && mode.holds(t) == mode.holds(held))
            << t.frame << ": the game played while a break was up: mode " << t.mode << ", state " << t.state << " at "
            << t.x << ", " << t.y << ", " << t.z << " where he was " << held.mode << ", " << held.state << " at " << held.x
            << ", " << held.y << ", " << held.z;
        continue;
      }
      w = std::lower_bound(w, without.end(), frame, [](const TraceLine& l, unsigned f) { return l.frame < f; });
      if (w == without.end()) break;
      int n = -1;
      for (int r = 0; r < roundCount && n < 0; ++r) {
        if (frame >= spans[r].begin && frame <= spans[r].end) n = firstN + r;
      }
      ASSERT_EQ(w->frame, frame) << t.frame << ": a frame the play without breaks did not have";
      ASSERT_TRUE(t.mode == w->mode && t.state == w->state)
          << "frame " << frame << " of the play without breaks" << (n >= 0 ? ", in the round of the breaks " : "")
          << (n >= 0 ? std::to_string(n) + " frames into the mode and before its end" : "") << ": mode " << t.mode
          << ", state " << t.state << " where they were " << w->mode << ", " << w->state;
      ASSERT_TRUE(std::fabs(t.x - w->x) < 0.01f && std::fabs(t.y - w->y) < 0.01f && std::fabs(t.z - w->z) < 0.01f)
          << "frame " << frame << ": at " << t.x << ", " << t.y << ", " << t.z << " where he was at " << w->x << ", "
          << w->y << ", " << w->z;
      ASSERT_EQ(mode.holds(t), mode.holds(*w))
          << "frame " << frame << " of the play without breaks: the mode " << (mode.holds(t) ? "held" : "let go");
      ASSERT_EQ(t.carried, 0u) << t.frame << ": carried something";
      ++checked;
    }
    EXPECT_EQ(breaksBefore, at.size()) << "not every break came";
    EXPECT_GE(checked + 30, without.size()) << "the play ended early";
  }
}

}  // namespace brisvane_test
