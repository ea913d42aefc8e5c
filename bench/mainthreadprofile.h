// A sampling profile of one thread's CPU time, for the benchmarks that time
// the game's frame: a timer on the thread's own CPU clock interrupts it every
// `intervalMicroseconds` of its work (waits are not sampled) and notes where
// it was. The report names the functions that held the most samples: the
// program's own (read from its symbol table, so functions of anonymous
// namespaces too) and the shared libraries' exported ones; a library without
// symbols is named as itself.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace mainthreadprofile {

struct Entry {
  std::string function;
  unsigned samples = 0;
};

// Starts sampling the calling thread; false (with a message) when the timer
// cannot be made. One profile at a time.
bool Start(unsigned intervalMicroseconds);
// Stops sampling; the samples stay for Top.
void Stop();
// The `count` functions with the most samples, most first, and the total.
std::vector<Entry> Top(size_t count, unsigned* totalSamples);
// Prints Top(count) as a table with each function's share of the samples.
void Print(std::FILE* out, size_t count);

}  // namespace mainthreadprofile
