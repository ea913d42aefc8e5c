// The kill test of the saves: a child process saves the game's slots in a
// loop, through the game state and the flash-memory manager over a folder,
// and is killed with SIGKILL at a random moment; after each kill a checker
// reads every slot as the game would. Each slot must hold the save it held
// before the save the kill cut short, or that save, whole, and load; never
// anything else.
//
//   savekill [--kills N] [--seed S] [--dir DIR]   (N defaults to 50)
//   savekill --child DIR                           (the saver; run by the test)
//
// The child reports on its standard output "ready" once the save data is
// there, "begin SLOT GEN" before a save and "done SLOT GEN" once the manager
// has reported it done; a save's generation GEN is the number the game
// store's record holds. Every tenth kill comes before "ready", while the save
// data may be being made.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/snipheap.h"
#include "game/gamestate.h"
#include "game/mcmgr_wii.h"
#include "game/persistencemgr.h"
#include "game/savefile.h"
#include "host/nand.h"
#include "host/os.h"

extern char** environ;

namespace {

constexpr u32 kRecord = 1;

struct Report {
  int code = -1;
  static void Done(int code, void* user) {
    if (code != MC_RESULT_CREATING) static_cast<Report*>(user)->code = code;
  }
};

// Runs the manager until the operation reports its end.
int Finish(Report* report) {
  while (report->code < 0) {
    McMgr_Wii::Update();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return report->code;
}

int Child(const char* dir) {
  host::SetLogFile("/dev/null");
  if (!host::NANDSetRoot(dir)) return 2;
  Mem_InitCoreHeaps();
  GameState::Create(nullptr, 96, "Brisvane", 15);
  McMgr_Wii* mgr = McMgr_Wii::Get();
  if (GameState::pGS == nullptr || mgr == nullptr) return 2;
  const u32 gameSize = static_cast<u32>(GameState::SavedataSizeof());
  Report reserve;
  mgr->ReserveSpace(gameSize, static_cast<u32>(GameState::GlobalSavedataSizeof()), Report::Done, &reserve);
  const int reserved = Finish(&reserve);
  if (reserved != MC_RESULT_OK && reserved != MC_RESULT_TITLE_EXISTS) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  auto* payload = static_cast<u8*>(_Mem_AllocAlign(gameSize, ALIGN_32));
  std::mt19937 random(static_cast<u32>(::getpid()));
  for (u32 round = 0;; ++round) {
    const u32 slot = round % SAVEFILE_SLOTS;
    const u32 generation = static_cast<u32>(random() % 1000000) + 1;
    auto* record = static_cast<u32*>(GameState::GetGamePersistence()->Save(kRecord, sizeof(u32)));
    *record = generation;
    GameState::CommitGame(0);
    GameState::CommitGame(1);
    if (!GameState::GetSaveData(payload)) return 4;
    SaveFile_SealForSlot(reinterpret_cast<SaveGameHdr*>(payload), slot);
    std::printf("begin %u %u\n", slot, generation);
    std::fflush(stdout);
    Report save;
    mgr->Save(slot, payload, gameSize, Report::Done, &save);
    if (Finish(&save) != MC_RESULT_OK) return 5;
    std::printf("done %u %u\n", slot, generation);
    std::fflush(stdout);
  }
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The generation a slot's file holds: 0 for a blank file, -1 for a file that
// does not load.
long SlotGeneration(const std::string& dir, u32 slot) {
  char name[16];
  SaveFile_GameFileName(slot, name);
  std::string file = ReadHostFile(dir + "/save/" + name);
  if (file.size() != sizeof(GameSavePayload)) return -1;
  std::vector<u8> blank(file.size());
  SaveFile_FillBlank(blank.data(), static_cast<u32>(blank.size()), true);
  if (std::memcmp(blank.data(), file.data(), blank.size()) == 0) return 0;
  auto* bytes = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(file.size()), ALIGN_32));
  std::memcpy(bytes, file.data(), file.size());
  long generation = -1;
  if (SaveFile_OpenGameFile(bytes, static_cast<u32>(file.size()), slot) &&
      GameState::SetSaveData(bytes, static_cast<u32>(file.size())) && GameState::CancelGame(0)) {
    u32 size = 0;
    const void* record = GameState::GetGamePersistence()->Load(kRecord, &size);
    if (record != nullptr && size == sizeof(u32)) generation = *static_cast<const u32*>(record);
  }
  Mem_Free(bytes);
  return generation;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("ALSOFT_DRIVERS", "null", 0);  // the game state sets the sound options
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2]);
  int kills = 50;
  u32 seed = 1;
  std::string dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--kills") == 0) kills = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--seed") == 0) seed = static_cast<u32>(std::strtoul(argv[i + 1], nullptr, 10));
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  if (dir.empty()) {
    char pattern[] = "/tmp/brisvane_savekill_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return 2;
    dir = pattern;
  }
  host::SetLogFile("/dev/null");
  Mem_InitCoreHeaps();
  GameState::Create(nullptr, 96, "Brisvane", 15);
  if (GameState::pGS == nullptr) return 2;

  std::mt19937 random(seed);
  long last[SAVEFILE_SLOTS] = {0, 0, 0, 0};  // what each slot held when last checked
  int failures = 0, cutShort = 0, saves = 0;
  for (int kill = 0; kill < kills && failures == 0; ++kill) {
    int out[2];
    if (::pipe(out) != 0) return 2;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = "/proc/self/exe", flag = "--child";
    char* childArgv[] = {self.data(), flag.data(), dir.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, childArgv, environ) != 0) return 2;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Killed a random moment after it is ready (a few saves in at most), or
    // while it starts.
    std::string said;
    char buffer[4096];
    const bool early = kill % 10 == 9;
    while (!early && said.find("ready\n") == std::string::npos) {
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<size_t>(n));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % (early ? 200000 : 40000)));
    ::kill(pid, SIGKILL);
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFSIGNALED(status)) {
      std::fprintf(stderr, "savekill: the saver ended by itself (status %d) before kill %d\n", status, kill);
      return 1;
    }
    // Per slot: the save begun last (in flight when killed, unless done).
    long inFlight[SAVEFILE_SLOTS] = {-2, -2, -2, -2};
    std::istringstream lines(said);
    std::string word;
    u32 slot = 0;
    long generation = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      if (!(fields >> word >> slot >> generation) || slot >= SAVEFILE_SLOTS) continue;
      if (word == "begin") inFlight[slot] = generation;
      if (word == "done") {
        last[slot] = generation;
        inFlight[slot] = -2;
        ++saves;
      }
    }
    if (!std::filesystem::exists(dir + "/save/banner.bin")) {  // the save data is not made yet
      for (long& held : last) held = 0;
      continue;
    }
    for (slot = 0; slot < SAVEFILE_SLOTS; ++slot) {
      const long held = SlotGeneration(dir, slot);
      if (held == last[slot]) continue;
      if (held == inFlight[slot]) {  // the save was whole before its report
        last[slot] = held;
        ++cutShort;
        continue;
      }
      std::fprintf(stderr, "savekill: after kill %d slot %u holds %ld, not %ld or %ld\n", kill, slot + 1, held,
                   last[slot], inFlight[slot]);
      ++failures;
    }
  }
  std::printf("savekill: %d kills, %d saves reported done, %d saves whole before their report, %d slots wrong\n",
              kills, saves, cutShort, failures);
  std::filesystem::remove_all(dir);
  GameState::Destroy();
  return failures == 0 ? 0 : 1;
}
