/*
 * Starts the game headless with a null sound output and then steps it one pass at a time on the
 * caller's thread. Boot puts input, disc, saves and the fixed step in place before Brontavel_Init,
 * then calls Pass itself until the game reaches its running state. After that the caller drives
 * each frame through Pass, which takes its cost from two readings of ThreadMs.
 */
#include "bench/cityframe.h"

#include <ctime>
#include <cstdio>

#include "game/boot_all.h"
#include "game/utgame.h"
#include "host/audio/audiooutput.h"
#include "host/dvd.h"
#include "host/input/pad.h"
#include "host/nand.h"
#include "host/os.h"

namespace cityframe {

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double Pass() {
  Brontavel_SetFrameLimit(1);
  const double start = ThreadMs();
  Brontavel_Run(Brontavel_Mainloop);
  return ThreadMs() - start;
}

bool Boot(const char* who, const std::string& saves, const char* recording, bool quickBoot) {
  host::SetHeadless(true);
  host::audio::SetOutput(host::audio::Output::Null, "benchmark");
  const bool input = recording != nullptr ? host::Pad_UseRecordedFile(recording) : host::Pad_UseRecordedText("", who);
  if (!input) {
    std::fprintf(stderr, "%s: no input\n", who);
    return false;
  }
  if (!host::DVDSetDiscRoot(BRISVANE_SAMPLE_DISC)) {
    std::fprintf(stderr, "%s: the sample disc %s is missing\n", who, BRISVANE_SAMPLE_DISC);
    return false;
  }
  if (!host::NANDSetRoot(saves.c_str())) {
    std::fprintf(stderr, "%s: no save folder\n", who);
    return false;
  }
  host::NANDSetSynchronous(true);
  UTGame::SetQuickBoot(quickBoot);
  Brontavel_SetFixedStep(kStep);
  host::audio::SetNullStep(kStep);
  Brontavel_Init();
  // At most 3000 passes, 50 seconds of game time, so a boot that gets stuck ends in the message
  // below.
  for (int pass = 0; pass < 3000 && gtheUTGame.GetState() != UTGame::kTitleRunMission; ++pass) Pass();
  if (gtheUTGame.GetState() != UTGame::kTitleRunMission) {
    std::fprintf(stderr, "%s: the city did not start\n", who);
    return false;
  }
  return true;
}

}  // namespace cityframe
