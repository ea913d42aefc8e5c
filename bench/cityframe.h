// The sample city run as `brisvane --headless --fixed-dt` runs it, a frame at
// a time, for the benchmarks that time the game's whole frame.
#pragma once

#include <string>

namespace cityframe {

constexpr double kStep = 1.0 / 60.0;

// The main thread's CPU time in milliseconds: unlike the wall clock, it does
// not count the time the thread waits for a core on a busy machine (nor the
// stream and sound threads' work).
double ThreadMs();

// One pass of the game's run loop; the main thread's time in it.
double Pass();

// Boots the sample disc headless, silent and with the fixed step, saves in
// the folder saves, the remote playing the recording (null: idle), and runs
// it until the city runs. quickBoot passes over the boot's screens as
// --quick-boot does. who names the program in its messages; false, with a
// message, when the city did not start.
bool Boot(const char* who, const std::string& saves, const char* recording, bool quickBoot);

}  // namespace cityframe
