// The machine's load beside a benchmark's figures: the wall clock counts the
// waits for a core on a busy machine, so a figure means little without it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

// The load averages over 1, 5 and 15 minutes, and the cores, on one line.
inline void PrintLoad(const char* when) {
  double load[3] = {};
  if (getloadavg(load, 3) != 3) {
    std::printf("load %s: unknown\n", when);
    return;
  }
  std::printf("load %s: %.2f %.2f %.2f (1, 5, 15 min) on %u cores\n", when, load[0], load[1], load[2],
              std::thread::hardware_concurrency());
}

}  // namespace bench
