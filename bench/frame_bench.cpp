// The engine's frame in the sample city: the game's whole frame (streaming,
// physics, persons, AI, scripts, drawing and sound, as `brisvane --headless
// --fixed-dt --quick-boot` runs it) while a recorded play runs, by default
// the hunt's (tests/data/input/playthrough.txt, the whole game from the title
// to the credits, or while that is missing hunt_reach.txt, the errand, the
// stroll and the hunt's start). Each frame's main-thread CPU time is
// measured, and within it the cameras' (the player manager's camera steps and
// the listener, and the city's camera script: player/cameracost.h). The
// report gives the median, 99th percentile and worst of both, the frames each
// camera was active, and, when asked, the ten functions where the main thread
// spent most of its time (a sampling profile of its CPU clock). The goals: the
// frame's 99th percentile below 4 ms, the cameras' 99th percentile below
// 0.05 ms, the frame's elapsed time (wall clock) at its 99th percentile below
// a display frame at 60 Hz, 16.7 ms, and no frame outside a loading screen
// over two display frames (a stall a player sees; those under a loading
// screen are counted apart); each is judged by the statistic it names.
//
// The cameras' scopes are timed on the monotonic clock, which the C library
// reads without entering the kernel: the thread's CPU clock is a system call,
// and a frame's six of them (two a scope) cost about a quarter of the
// cameras' own time, and on a kernel that isolates its page tables each left
// the cameras' code to run after a flush of the address cache. The profile's
// signals land in the frames they sample (one every 250 microseconds of the
// main thread's time, one frame in ten inside the cameras'), so a run that
// profiles is not a run that measures the goals.
//
//   frame_bench [--input FILE] [--frames N] [--frame-log OUT] [--direct] [--profile] [--program-log]
//     FILE: a recording in tests/data/input (camera_walk.txt: the cameras'
//           walk); N: frames after the city starts (default the rest of the
//           recording); OUT: a file that gets each frame's number (counted
//           from the game's first pass), its main-thread time, the page
//           faults the main thread took in it, the cameras' time, its
//           elapsed time, the render thread's CPU time in it, 1 when a
//           loading screen showed at its start or its end (else 0), and the
//           programs the renderer made in it with the milliseconds of their
//           first draws (a new effect's first frame), a line
//           each, to find which frames are over the goals and why; --direct: the
//           renderer runs in the GX calls on the game's thread instead of on
//           its own thread, for the comparison; --profile: the sampling
//           profile, printed after the times (which it then inflates);
//           --program-log: each program the renderer makes is reported as it
//           is made, numbered as the programs-made column counts them, with
//           what its key holds (which draw made a program on first sight)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/cityframe.h"
#include "bench/machineload.h"
#include "bench/mainthreadprofile.h"
#include "game/boot_all.h"
#include "game/utgame.h"
#include "host/gx/video.h"
#include "host/input/recordedpad.h"
#include "player/cameracost.h"
#include "player/playermgr.h"

namespace {

// A budget: the statistic it is stated for stays below the limit.
struct Budget {
  double limitMs;
  double p;  // the percentile (0.99: the 99th)
};
constexpr Budget kFrameBudget{4.0, 0.99};
constexpr Budget kCameraBudget{0.05, 0.99};
// The frame's elapsed time at 60 Hz: the 99th percentile within a display
// frame, and the frames that take longer than two (a player sees them as a
// stall) counted.
constexpr Budget kWallBudget{16.7, 0.99};
constexpr double kStallMs = 33.3;
constexpr unsigned kProfileIntervalMicroseconds = 250;

struct Times {
  std::vector<double> ms;
  // The value below which the fraction p of the frames lie (nearest rank).
  double Percentile(double p) const {
    if (ms.empty()) return 0.0;
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(ms.size())));
    return ms[std::clamp<size_t>(rank, 1, ms.size()) - 1];
  }
  double Mean() const {
    double sum = 0;
    for (double m : ms) sum += m;
    return ms.empty() ? 0.0 : sum / static_cast<double>(ms.size());
  }
  double Worst() const { return ms.empty() ? 0.0 : ms.back(); }
  void Sort() { std::sort(ms.begin(), ms.end()); }
  // "met" when the budget's statistic of the sorted times is below its limit.
  const char* Judge(const Budget& budget) const { return Percentile(budget.p) < budget.limitMs ? "met" : "NOT met"; }
};

// The page faults the calling thread has taken so far (those that found the
// page in memory and those that read it): a page the C library gave back and
// the thread touches again is one.
long ThreadPageFaults() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return usage.ru_minflt + usage.ru_majflt;
}

// Milliseconds on the monotonic clock, read without a system call.
double MonotonicMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The CPU time so far of the software rasteriser's threads (those the driver
// names "llvmpipe-N"), in milliseconds: the fill's cost, which neither the
// game's thread nor the render thread shows.
double RasteriserCpuMs() {
  double ms = 0;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::FILE* comm = std::fopen((task.path() / "comm").c_str(), "r");
    if (comm == nullptr) continue;
    char name[32] = {};
    const bool named = std::fgets(name, sizeof name, comm) != nullptr && std::strncmp(name, "llvmpipe-", 9) == 0;
    std::fclose(comm);
    if (!named) continue;
    std::FILE* stat = std::fopen((task.path() / "stat").c_str(), "r");
    if (stat == nullptr) continue;
    // The fields after the name (which ends at the last ')'): utime and
    // stime are the 12th and 13th of them.
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* rest = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long user = 0, system = 0;
    if (rest != nullptr &&
        std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) == 2)
      ms += static_cast<double>(user + system) * 1000.0 / tick;
  }
  return ms;
}

std::string DefaultRecording() {
  const std::string dir = std::string(BRISVANE_TEST_DATA) + "/input/";
  return std::filesystem::exists(dir + "playthrough.txt") ? "playthrough.txt" : "hunt_reach.txt";
}

}  // namespace

int main(int argc, char** argv) {
  int frames = -1;
  std::string recording = DefaultRecording();
  const char* frameLog = nullptr;
  bool profile = false;
  bool logPrograms = false;
  // The options without a value.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--profile") == 0) profile = true;
    if (std::strcmp(argv[i], "--program-log") == 0) logPrograms = true;
    if (std::strcmp(argv[i], "--direct") != 0) continue;
    gx::VideoSettings settings;
    settings.renderThread = false;
    gx::Video_Configure(settings);
  }
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--input") == 0) recording = argv[i + 1];
    if (std::strcmp(argv[i], "--frame-log") == 0) frameLog = argv[i + 1];
  }
  if (logPrograms) gx::Video_SetLogPrograms(true);
  const std::string path = std::string(BRISVANE_TEST_DATA) + "/input/" + recording;
  host::RecordedPad lengthOf;
  if (!lengthOf.LoadFile(path.c_str())) return 1;
  const auto recordedFrames = static_cast<int>(std::min<u64>(lengthOf.FrameCount(), 1u << 30));

  const std::string saves =
      (std::filesystem::temp_directory_path() / ("frame_bench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(saves);
  if (!cityframe::Boot("frame_bench", saves, path.c_str(), true)) {
    std::filesystem::remove_all(saves);
    return 1;
  }
  if (frames < 0) frames = std::max(1, recordedFrames - static_cast<int>(Brontavel_FramesRun()));

  Times frame, camera, wall, render;
  std::vector<long> faults;
  std::vector<bool> loading;  // by frame: a loading screen showed at its start or its end
  std::vector<u32> programsMade;  // by frame
  std::vector<double> firstDrawMs;  // by frame
  const auto firstFrame = static_cast<unsigned long long>(Brontavel_FramesRun());
  int rail = 0, fixed = 0, other = 0;
  CameraCost::sClock = MonotonicMs;
  CameraCost::Take();
  bench::PrintLoad("at the start");
  const double rasteriserBefore = RasteriserCpuMs();
  const bool profiled = profile && mainthreadprofile::Start(kProfileIntervalMicroseconds);
  for (int i = 0; i < frames; ++i) {
    const auto started = std::chrono::steady_clock::now();
    const double renderBefore = gx::Video_RenderThreadCpuMs();
    const long faultsBefore = ThreadPageFaults();
    const bool loadingBefore = gtheUTGame.ShowsLoadingScreen();
    const u32 programsBefore = gx::Video_ProgramsMade();
    const double firstDrawBefore = gx::Video_FirstDrawMs();
    frame.ms.push_back(cityframe::Pass());
    loading.push_back(loadingBefore || gtheUTGame.ShowsLoadingScreen());
    programsMade.push_back(gx::Video_ProgramsMade() - programsBefore);
    firstDrawMs.push_back(gx::Video_FirstDrawMs() - firstDrawBefore);
    faults.push_back(ThreadPageFaults() - faultsBefore);
    render.ms.push_back(gx::Video_RenderThreadCpuMs() - renderBefore);
    wall.ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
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
  mainthreadprofile::Stop();
  const double rasteriserMs = RasteriserCpuMs() - rasteriserBefore;
  bench::PrintLoad("at the end");
  CameraCost::sClock = nullptr;
  Brontavel_DestroySingletons();
  std::filesystem::remove_all(saves);

  if (frameLog != nullptr) {
    std::FILE* out = std::fopen(frameLog, "w");
    if (out == nullptr) {
      std::fprintf(stderr, "frame_bench: cannot write %s\n", frameLog);
    } else {
      for (size_t i = 0; i < frame.ms.size(); ++i)
        std::fprintf(out, "%llu %.3f %ld %.4f %.3f %.3f %d %u %.3f\n", firstFrame + i, frame.ms[i], faults[i],
                     camera.ms[i], wall.ms[i], render.ms[i], loading[i] ? 1 : 0, programsMade[i], firstDrawMs[i]);
      std::fclose(out);
    }
  }
  long stalls = 0, loadingStalls = 0, loadingFrames = 0;
  long programsInPlay = 0, programsUnderLoading = 0;
  double firstDrawsInPlayMs = 0, worstFirstDrawsMs = 0;
  for (size_t i = 0; i < wall.ms.size(); ++i) {
    loadingFrames += loading[i] ? 1 : 0;
    if (wall.ms[i] > kStallMs) ++(loading[i] ? loadingStalls : stalls);
    (loading[i] ? programsUnderLoading : programsInPlay) += programsMade[i];
    if (!loading[i]) firstDrawsInPlayMs += firstDrawMs[i];
    if (!loading[i]) worstFirstDrawsMs = std::max(worstFirstDrawsMs, firstDrawMs[i]);
  }
  frame.Sort();
  camera.Sort();
  wall.Sort();
  render.Sort();
  std::printf("the sample city's frame over %s, main-thread CPU time, %d frames\n", recording.c_str(), frames);
  std::printf("(the rail camera active in %d, the fixed camera in %d, none or another in %d):\n", rail, fixed, other);
  std::printf("                 median      p99    worst     mean (ms)\n");
  std::printf("  whole frame   %7.3f  %7.3f  %7.3f  %7.3f   (goal: p99 below %.0f ms: %s)\n", frame.Percentile(0.5),
              frame.Percentile(0.99), frame.Worst(), frame.Mean(), kFrameBudget.limitMs, frame.Judge(kFrameBudget));
  std::printf("  render thread %7.3f  %7.3f  %7.3f  %7.3f   (its CPU time a frame: the driver's work, beside the\n"
              "                                               game's thread)\n",
              render.Percentile(0.5), render.Percentile(0.99), render.Worst(), render.Mean());
  const bool wallMet = wall.Percentile(kWallBudget.p) < kWallBudget.limitMs && stalls == 0;
  std::printf("  wall clock    %7.3f  %7.3f  %7.3f  %7.3f   (the frame's elapsed time: waits for the rasteriser's\n"
              "                                               threads and for a core on a busy machine count; goal:\n"
              "                                               p99 below %.1f ms and no frame over %.1f ms outside\n"
              "                                               a loading screen: %s; over %.1f ms: %ld outside,\n"
              "                                               %ld of the %ld frames under a loading screen)\n",
              wall.Percentile(0.5), wall.Percentile(0.99), wall.Worst(), wall.Mean(), kWallBudget.limitMs, kStallMs,
              wallMet ? "met" : "NOT met", kStallMs, stalls, loadingStalls, loadingFrames);
  std::printf("  rasterisers                                 %7.3f   (their threads' CPU time a frame, all of them:\n"
              "                                               the fill)\n",
              frames > 0 ? rasteriserMs / frames : 0.0);
  std::printf("  cameras       %7.4f  %7.4f  %7.4f  %7.4f   %.2f%% of the frame, elapsed within it (goal: p99 below\n"
              "                                               %.2f ms: %s)\n",
              camera.Percentile(0.5), camera.Percentile(0.99), camera.Worst(), camera.Mean(),
              frame.Mean() > 0 ? 100.0 * camera.Mean() / frame.Mean() : 0.0, kCameraBudget.limitMs,
              camera.Judge(kCameraBudget));
  std::printf("  programs made: %ld outside loading screens (their first draws %.1f ms in all, %.1f ms at most in\n"
              "  one frame), %ld under them\n",
              programsInPlay, firstDrawsInPlayMs, worstFirstDrawsMs, programsUnderLoading);
  if (profiled) mainthreadprofile::Print(stdout, 10);
  return 0;
}
