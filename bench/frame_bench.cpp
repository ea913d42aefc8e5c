// The engine's frame in the sample city, and the cameras' share of it: the
// game's whole frame (streaming, physics, persons, AI, drawing and sound, as
// `brisvane --headless --fixed-dt --quick-boot` runs it) while the recorded
// camera walk (tests/data/input/camera_walk.txt) plays: the fixed camera
// follows the player to the fountain, the fountain's camera cuts in and out,
// the rail camera rides the rail street and the fixed camera takes the view
// back. Each frame's main-thread CPU time is measured, and within it the
// cameras' (the player manager's camera steps and the listener, and the
// city's camera script: player/cameracost.h). The median, mean and worst of
// both are printed, with the frames each camera was active. The goal: the
// cameras cost less than 0.05 ms a frame.
//
//   frame_bench [--frames N]   (N frames after the city starts; default the
//                               rest of the walk)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/cityframe.h"
#include "game/boot_all.h"
#include "player/cameracost.h"
#include "player/playermgr.h"

namespace {

constexpr double kCameraGoalMs = 0.05;
constexpr int kWalkFrames = 1063;  // the recording's length

struct Times {
  std::vector<double> ms;
  double Median() const { return ms.empty() ? 0.0 : ms[ms.size() / 2]; }
  double Mean() const {
    double sum = 0;
    for (double m : ms) sum += m;
    return ms.empty() ? 0.0 : sum / static_cast<double>(ms.size());
  }
  double Worst() const { return ms.empty() ? 0.0 : ms.back(); }
  void Sort() { std::sort(ms.begin(), ms.end()); }
};

}  // namespace

int main(int argc, char** argv) {
  int frames = -1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string saves =
      (std::filesystem::temp_directory_path() / ("frame_bench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(saves);
  const std::string walk = std::string(BRISVANE_TEST_DATA) + "/input/camera_walk.txt";
  if (!cityframe::Boot("frame_bench", saves, walk.c_str(), true)) {
    std::filesystem::remove_all(saves);
    return 1;
  }
  if (frames < 0) frames = std::max(1, kWalkFrames - static_cast<int>(Brontavel_FramesRun()));

  Times frame, camera;
  int rail = 0, fixed = 0, other = 0;
  CameraCost::sClock = cityframe::ThreadMs;
  CameraCost::Take();
  for (int i = 0; i < frames; ++i) {
    frame.ms.push_back(cityframe::Pass());
    camera.ms.push_back(CameraCost::Take());
    const PlayerMgr* mgr = PlayerMgr::mpPlayerMgr;
    const void* active = mgr != nullptr ? static_cast<const void*>(mgr->mpActiveCamera) : nullptr;
    if (active != nullptr && active == static_cast<const void*>(mgr->mpRailCamera)) {
      ++rail;
    } else if (active != nullptr && active == static_cast<const void*>(mgr->mpFixedCamera)) {
      ++fixed;
    } else {
      ++other;
    }
  }
  CameraCost::sClock = nullptr;
  Brontavel_DestroySingletons();
  std::filesystem::remove_all(saves);

  frame.Sort();
  camera.Sort();
  std::printf("the sample city's frame over the camera walk, main-thread CPU time, %d frames\n", frames);
  std::printf("(the rail camera active in %d, the fixed camera in %d, none or another in %d):\n", rail, fixed, other);
  std::printf("                 median     mean    worst (ms)\n");
  std::printf("  whole frame   %7.3f  %7.3f  %7.3f\n", frame.Median(), frame.Mean(), frame.Worst());
  std::printf("  cameras       %7.4f  %7.4f  %7.4f   %.2f%% of the frame (goal below %.2f ms: %s)\n", camera.Median(),
              camera.Mean(), camera.Worst(), frame.Mean() > 0 ? 100.0 * camera.Mean() / frame.Mean() : 0.0,
              kCameraGoalMs, camera.Mean() < kCameraGoalMs ? "met" : "NOT met");
  return 0;
}
