// Saving a full game state: the main thread's share (building the payload,
// the manager's frames) against the time the save takes in all, with the
// flash-memory layer's I/O thread doing the writing. Each iteration is one
// save of a slot, frames of 1/60 s apart at most (the manager's steps run
// once a frame), into a folder of /tmp.
//
// Counters: main_ms, the main thread's CPU time of a save (the goal: under
// 50 ms); frames, the frames a save takes.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/snipheap.h"
#include "game/gamestate.h"
#include "game/mcmgr_wii.h"
#include "game/persistencemgr.h"
#include "game/savefile.h"
#include "host/nand.h"
#include "host/os.h"

namespace {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Report {
  int code = -1;
  static void Done(int code, void* user) {
    if (code != MC_RESULT_CREATING) static_cast<Report*>(user)->code = code;
  }
};

// One frame's wait: the manager is polled at the frame rate, not faster.
int Frames(Report* report, double* mainMs) {
  int frames = 0;
  while (report->code < 0) {
    const double before = ThreadCpuMs();
    McMgr_Wii::Update();
    *mainMs += ThreadCpuMs() - before;
    ++frames;
    if (report->code < 0) std::this_thread::sleep_for(std::chrono::microseconds(16667));
  }
  return frames;
}

// Fills every store to its area, so that the payload is a full one.
void FillStores() {
  for (u32 id = 1; id <= 200; ++id) {
    void* mission = GameState::GetMissionPersistence()->Save(id, 120);
    void* game = GameState::GetGamePersistence()->Save(id, 140);
    if (mission != nullptr) std::memset(mission, static_cast<int>(id), 120);
    if (game != nullptr) std::memset(game, static_cast<int>(id), 140);
  }
}

void BM_SaveAFullGameState(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 0);  // the game state sets the sound options
  char pattern[] = "/tmp/brisvane_savebench_XXXXXX";
  const std::string dir = ::mkdtemp(pattern);
  host::SetLogFile("/dev/null");
  host::NANDSetRoot(dir.c_str());
  Mem_InitCoreHeaps();
  GameState::Create(nullptr, 96, "Brisvane", 15);
  McMgr_Wii* mgr = McMgr_Wii::Get();
  const u32 size = static_cast<u32>(GameState::SavedataSizeof());
  Report reserve;
  double ignored = 0;
  mgr->ReserveSpace(size, static_cast<u32>(GameState::GlobalSavedataSizeof()), Report::Done, &reserve);
  Frames(&reserve, &ignored);
  FillStores();
  auto* payload = static_cast<u8*>(_Mem_AllocAlign(size, ALIGN_32));
  double mainMs = 0, worstMs = 0;
  int frames = 0, saves = 0;
  for (auto _ : state) {
    const double before = ThreadCpuMs();
    GameState::CommitMission(0);
    GameState::CommitGame(0);
    GameState::CommitGame(1);
    GameState::GetSaveData(payload);
    SaveFile_SealForSlot(reinterpret_cast<SaveGameHdr*>(payload), 0);
    double saveMs = ThreadCpuMs() - before;
    Report save;
    mgr->Save(0, payload, size, Report::Done, &save);
    frames += Frames(&save, &saveMs);
    if (save.code != MC_RESULT_OK) state.SkipWithError("the save failed");
    mainMs += saveMs;
    worstMs = saveMs > worstMs ? saveMs : worstMs;
    ++saves;
  }
  state.counters["main_ms"] = mainMs / saves;
  state.counters["main_worst_ms"] = worstMs;
  state.counters["frames"] = static_cast<double>(frames) / saves;
  Mem_Free(payload);
  GameState::Destroy();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveAFullGameState)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

}  // namespace
