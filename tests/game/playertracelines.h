// Columns of the program's --player-trace, one line a frame: the frame,
// player 1's control mode, its body's state, its position and the buttons
// pressed in the frame; column 15, the active camera (1 the rail camera, 2
// the fixed camera); columns 16 to 21, its eye and the point it looks at; from column 28 on, what the body carries (its
// object's name id, 0 for nothing) and where that object is; and column 39,
// the state of the push box the player is offered or holds (-1 for none);
// and column 40, the object the slingshot's aim is locked on to (0 for none).
// Player 2's lines, which begin with "P2", are read apart.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace brisvane_test {

struct TraceLine {
  unsigned frame = 0;
  int mode = 0;
  int state = 0;
  float x = 0, y = 0, z = 0;
  unsigned pressed = 0;
  int camera = 0;
  float eyeX = 0, eyeY = 0, eyeZ = 0;
  float lookX = 0, lookY = 0, lookZ = 0;
  unsigned carried = 0;
  float carriedX = 0, carriedY = 0, carriedZ = 0;
  int pushBox = -1;
  unsigned lockedOn = 0;
};

inline std::vector<TraceLine> ReadTrace(const std::string& text) {
  std::vector<TraceLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    TraceLine t;
    if (std::sscanf(line.c_str(), "%u %d %d %f %f %f %x", &t.frame, &t.mode, &t.state, &t.x, &t.y, &t.z,
                    &t.pressed) == 7) {
      std::sscanf(line.c_str(), "%*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %d %f %f %f %f %f %f",
                  &t.camera, &t.eyeX, &t.eyeY, &t.eyeZ, &t.lookX, &t.lookY, &t.lookZ);
      // Columns 8 to 27 (fog, sound, health, cameras, the head) are skipped.
      std::string tail = "%*s %*s %*s %*s %*s %*s %*s";
      for (int i = 0; i < 20; ++i) tail += " %*s";
      tail += " %x %f %f %f";
      std::sscanf(line.c_str(), tail.c_str(), &t.carried, &t.carriedX, &t.carriedY, &t.carriedZ);
      std::string last;
      for (int i = 0; i < 38; ++i) last += "%*s ";
      std::sscanf(line.c_str(), (last + "%d %x").c_str(), &t.pushBox, &t.lockedOn);
      lines.push_back(t);
    }
  }
  return lines;
}

// Player 2's lines of the player trace: "P2 FRAME JOIN MODE STATE X Y Z
// PRESSED SHOWN SKIN".
struct SecondPlayerLine {
  unsigned frame = 0, join = 0;
  int mode = 0, state = 0;
  float x = 0, y = 0, z = 0;
  unsigned pressed = 0;
  int shown = 0;
  int skin = -1;
};

inline std::vector<SecondPlayerLine> ReadSecondPlayerTrace(const std::string& text) {
  std::vector<SecondPlayerLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    SecondPlayerLine t;
    if (std::sscanf(line.c_str(), "P2 %u %u %d %d %f %f %f %x %d %d", &t.frame, &t.join, &t.mode, &t.state, &t.x,
                    &t.y, &t.z, &t.pressed, &t.shown, &t.skin) == 10) {
      lines.push_back(t);
    }
  }
  return lines;
}

}  // namespace brisvane_test
