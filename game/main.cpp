// The brisvane program: reads the options that the platform layers and the run
// loop take, then boots the game.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "core/boot_all.h"
#include "host/os.h"

namespace {

struct Options {
  bool headless = false;
  u32 frames = 0;       // 0: until the program is ended
  double fixedDt = 0.0; // 0: the frame time follows the clock
  std::string log;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Brisvane, a third-person action-adventure game.", "brisvane"};
  app.set_version_flag("--version", "brisvane " BRISVANE_VERSION);
  Options options;
  app.add_flag("--headless", options.headless, "Run without a window or a sound device");
  app.add_option("--frames", options.frames, "Run N frames, then end the program")
      ->type_name("N")
      ->check(CLI::Range(1u, 0xFFFFFFFFu));
  app.add_option("--fixed-dt", options.fixedDt,
                 "Advance the clock by S seconds each frame instead of following real time")
      ->type_name("S")
      ->check(CLI::Range(0.000001, 1.0));
  app.add_option("--log", options.log, "Write the log to FILE instead of standard error")->type_name("FILE");
  CLI11_PARSE(app, argc, argv);

  if (!options.log.empty() && !host::SetLogFile(options.log.c_str())) {
    std::fprintf(stderr, "brisvane: cannot open the log file %s\n", options.log.c_str());
    return 1;
  }
  host::SetProgramArguments(argv);
  host::SetHeadless(options.headless);
  Brontavel_SetFrameLimit(options.frames);
  Brontavel_SetFixedStep(options.fixedDt);
  OSReport("brisvane %s: starting%s\n", BRISVANE_VERSION, options.headless ? " headless" : "");

  const int status = Brontavel_Main();
  std::printf("brisvane: %u frames\n", Brontavel_FramesRun());
  return status;
}
