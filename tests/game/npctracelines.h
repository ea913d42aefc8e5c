// The program's --npc-trace, one line a frame for each NPC with a body: the
// frame, its name id, its list (a active, f frozen, d dying), its body's
// state and position, its current goal's function (name id) and plan step,
// its sector of the AI map, the voice lines it started and of them those
// that showed a subtitle, its body's health, and where the object in its
// right hand is when it holds one.
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace brisvane_test {

struct NpcLine {
  unsigned frame = 0;
  unsigned name = 0;
  char list = 0;
  int state = 0;
  float x = 0, y = 0, z = 0;
  unsigned goal = 0;  // name id of the current goal's function
  int step = 0;       // the running action's place in the plan, from 1
  unsigned sector = 0;  // of the AI map, 0xFFFFFFFF for none
  bool holds = false;
  float hx = 0, hy = 0, hz = 0;
  unsigned lines = 0;      // voice lines it started so far
  unsigned subtitles = 0;  // of them, lines that showed a subtitle
  float health = 0;
};

// The lines of each NPC by its name id, in frame order.
inline std::map<unsigned, std::vector<NpcLine>> ReadNpcTrace(const std::string& text) {
  std::map<unsigned, std::vector<NpcLine>> npcs;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    NpcLine t;
    const int read =
        std::sscanf(line.c_str(), "%u %x %c %d %f %f %f %x %d %x %u %u %f %f %f %f", &t.frame, &t.name, &t.list,
                    &t.state, &t.x, &t.y, &t.z, &t.goal, &t.step, &t.sector, &t.lines, &t.subtitles, &t.health, &t.hx,
                    &t.hy, &t.hz);
    if (read == 13 || read == 16) {
      t.holds = read == 16;
      npcs[t.name].push_back(t);
    }
  }
  return npcs;
}

}  // namespace brisvane_test
