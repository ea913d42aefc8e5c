// The program's --mission-trace, one line a frame: "FRAME ROOTSTATE STEP
// MISSION MSTATE MGRSTATE CHECKPOINT SAVE HOMEMENU CHECKS MUSIC SUBTITLE
// SUBTITLETEXT COUNTDOWN HOMEOPENS HOMEREFUSED" (the game world root's state
// and step, the running mission's name id, its and the mission manager's
// states, its checkpoint, the saved table's check, the Home Button Menu (1
// while it may open), the controller checks, the music's volume, the subtitle
// line on screen, -1 for none, the CRC-32 of that line's text, 0 for none,
// the seconds a running countdown has left, "-" while none runs, and how
// often the Home Button Menu opened and home was refused so far).
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace brisvane_test {

// The game world root's states as the trace's ROOTSTATE column numbers them.
namespace root_state {
constexpr unsigned kRun = 7, kBadStreaming = 8, kControllerLost = 9, kController2Lost = 10, kPause = 11,
                   kTransition = 13, kRestart = 14;
}  // namespace root_state

struct MissionLine {
  unsigned frame = 0, root = 0, step = 0, mission = 0;
  int missionState = 0, mgrState = 0, checkpoint = 0;
  unsigned save = 0;
  int homeMenu = -1;
  char checks[5] = {};
  float music = 0.0f;
  int subtitle = -2;
  unsigned subtitleText = 0;
  bool counting = false;  // a countdown runs, with countdown seconds left
  float countdown = 0.0f;
  int homeOpens = -1, homeRefused = -1;
};

inline std::vector<MissionLine> ReadMissionTrace(const std::string& text) {
  std::vector<MissionLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    MissionLine t;
    char countdown[24] = "-";
    if (std::sscanf(line.c_str(), "%u %u %u %x %d %d %d %x %d %4s %f %d %x %23s %d %d", &t.frame, &t.root, &t.step,
                    &t.mission, &t.missionState, &t.mgrState, &t.checkpoint, &t.save, &t.homeMenu, t.checks, &t.music,
                    &t.subtitle, &t.subtitleText, countdown, &t.homeOpens, &t.homeRefused) >= 11) {
      t.counting = std::sscanf(countdown, "%f", &t.countdown) == 1;
      lines.push_back(t);
    }
  }
  return lines;
}

}  // namespace brisvane_test
