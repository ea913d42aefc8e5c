// The main-thread cost of NPCs in the sample city: the game's whole frame
// (streaming, physics, persons, AI, drawing and sound, as `brisvane
// --headless --fixed-dt` runs it) with no NPC, with 30 NPCs standing and with
// the same 30 NPCs walking, all in one run. The player is beamed to the
// south-east block, beyond the range of the city's own spawners, and the 30
// NPCs (the villagers' body: the hero's character) come to life in three
// columns of ten on its ground, in view of the camera. Standing, their class
// chooses no goal; walking, its goal's plan walks 6 m east over the AI map
// and back home, again and again. Each scene runs its frames after it has
// settled; the median and mean of the main thread's CPU time a frame are
// printed, and the NPCs' share beside the frame without them. The goal: the
// 30 walking NPCs cost less than 1.5 ms a frame.
//
//   npc_city_bench [--frames N]
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/aiclassdesc.h"
#include "ai/ainpc.h"
#include "ai/aispatialmgr.h"
#include "bench/cityframe.h"
#include "character/personsim.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "game/boot_all.h"
#include "player/player.h"
#include "player/playermgr.h"
#include "script/dscriptmgr.h"

namespace {

constexpr double kGoalMs = 1.5;
constexpr int kNpcs = AiSpatialMgr::kMaxNpcs;

u32 Id(const char* text) { return Halvoran::Crc32(text).Value(); }

// One class for both scenes: standing, its goals function proposes nothing;
// walking, the function is replaced by one whose plan walks 6 m east and
// back.
const char kClass[] =
    "<descriptors>\n<aiclass name=\"bench_npc\"><goals function=\"bench_goals\"/></aiclass>\n</descriptors>\n";
const char kScript[] = R"(
function bench_goals(npc, outcome)
end
)";
const char kWalk[] = R"(
function bench_goals(npc, outcome)
  act_creategoal(0, 1, bench_plan)
end
function bench_plan(npc)
  local home = ai_gethomeposition(npc)
  mov_setpos({x = home.x + 6, y = home.y, z = home.z})
  mov_moveto(0.3, 0, 0.3)
  mov_setposhome()
  mov_moveto(0.3, 0, 0.3)
end
)";

int LiveNpcs() {
  const AiSpatialMgr* m = AiSpatialMgr::spAiSpatialMgr;
  return m != nullptr ? m->mnActive + m->mnFrozen + m->mnDying : 0;
}

std::vector<V_t> Feet() {
  std::vector<V_t> feet;
  const AiSpatialMgr* m = AiSpatialMgr::spAiSpatialMgr;
  for (int i = 0; i < m->mnActive; ++i) {
    if (const PersonSim* body = m->mapActive[i]->mVars.mpPersonSim) feet.push_back(body->mvPos);
  }
  return feet;
}

struct Result {
  double median = 0, mean = 0;
  int active = 0;
  float walked = 0;  // metres the NPCs' feet went in the timed frames, all together
};

Result Measure(int frames) {
  Result r;
  r.active = AiSpatialMgr::spAiSpatialMgr->mnActive;
  std::vector<double> ms;
  std::vector<V_t> feet = Feet();
  for (int i = 0; i < frames; ++i) {
    ms.push_back(cityframe::Pass());
    const std::vector<V_t> now = Feet();
    for (size_t n = 0; n < feet.size() && n < now.size(); ++n) {
      r.walked += std::hypot(now[n].x - feet[n].x, now[n].z - feet[n].z);
    }
    feet = now;
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  r.median = ms[ms.size() / 2];
  r.mean = sum / static_cast<double>(ms.size());
  return r;
}

bool Fail(const char* what) {
  std::fprintf(stderr, "npc_city_bench: %s\n", what);
  return false;
}

bool Load(const char* text, int length, const char* name) {
  if (DScriptMgr::LoadScript(text, length, name) == 1) return true;
  std::fprintf(stderr, "npc_city_bench: %s: line %d: %s\n", name, DScriptMgr::GetLastLoadError().line,
               DScriptMgr::GetLastLoadError().message);
  return false;
}

// The player to the south-east block, and the city settled there: its cells
// streamed, the NPCs of the plaza gone (or frozen) with their spawners out of
// range.
bool MovePlayer() {
  Player* player = PlayerMgr::mpPlayerMgr != nullptr ? PlayerMgr::mpPlayerMgr->mapPlayers[0] : nullptr;
  if (player == nullptr || player->mpBody == nullptr) return Fail("no player");
  const V_t at{228.0f, 0.0f, 1.5f};
  if (player->mpBody->Beam(&at, 3.14159265f / 2, 1) == 0) return Fail("the player could not be moved");
  for (int pass = 0; pass < 900 && LiveNpcs() != AiSpatialMgr::spAiSpatialMgr->mnFrozen; ++pass) cityframe::Pass();
  for (int pass = 0; pass < 120; ++pass) cityframe::Pass();
  // A frozen NPC costs nothing a frame and gives its record back to the
  // bench's NPCs, which ask with a higher priority.
  if (LiveNpcs() != AiSpatialMgr::spAiSpatialMgr->mnFrozen) return Fail("the city's own NPCs stayed");
  return true;
}

bool MakeNpcs() {
  if (DescMgr::AddXML(kClass, static_cast<int>(sizeof kClass - 1), 0, "bench.ddf") != 1) return Fail("no class");
  if (!Load(kScript, static_cast<int>(sizeof kScript - 1), "bench.ds")) return false;
  AiCreateParams p;
  p.classDesc = static_cast<const AiClassDesc*>(DescMgr::FindID(static_cast<int>(Id("bench_npc")), -1));
  p.personId = static_cast<s32>(Id("villager_person"));
  p.characterId = static_cast<s32>(Id("hero"));
  p.animTableId = static_cast<s32>(Id("hero_anims"));
  p.priority = 3;
  p.flags = AiCreateRequest::kFlagConnectToPosition | AiCreateRequest::kFlagConnectToAreaMap;
  if (p.classDesc == nullptr) return Fail("the class did not load");
  // Three columns of ten, 2.4 m apart, each NPC's walk 6 m east clear of the
  // next column; the block's house stands north of them.
  for (int i = 0; i < kNpcs; ++i) {
    const V_t at{212.0f + 9.0f * static_cast<float>(i / 10), 0.0f, 5.0f + 2.4f * static_cast<float>(i % 10)};
    AiNpc* npc = AiSpatialMgr::AiAlloc(static_cast<int>(Id("bench_npc_") + static_cast<u32>(i)), p.priority);
    if (npc == nullptr) return Fail("the pool gave no NPC");
    AiSpatialMgr::AiCreateRequestNormal(npc, p, &at, 0.0f);
  }
  // One creation every second frame, then settle.
  for (int pass = 0; pass < 2 * kNpcs + 120; ++pass) cityframe::Pass();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string saves =
      (std::filesystem::temp_directory_path() / ("npc_city_bench_" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(saves);
  const bool ready = cityframe::Boot("npc_city_bench", saves, nullptr, false) && MovePlayer();
  Result none, standing, walking;
  bool made = false;
  if (ready) {
    none = Measure(frames);
    made = MakeNpcs();
  }
  if (made) {
    standing = Measure(frames);
    made = Load(kWalk, static_cast<int>(sizeof kWalk - 1), "bench_walk.ds");
  }
  if (made) {
    for (int i = 0; i < AiSpatialMgr::spAiSpatialMgr->mnActive; ++i) {
      AiSpatialMgr::spAiSpatialMgr->mapActive[i]->mnAiFlags |= AiNpc::kAiReevaluate;
    }
    for (int pass = 0; pass < 60; ++pass) cityframe::Pass();
    walking = Measure(frames);
  }
  Brontavel_DestroySingletons();
  std::filesystem::remove_all(saves);
  if (!made) return 1;
  std::printf("the sample city's frame, main-thread CPU time, %d frames each (median / mean, ms):\n", frames);
  std::printf("  no NPC          %7.3f / %7.3f\n", none.median, none.mean);
  std::printf("  %2d standing     %7.3f / %7.3f   NPCs' share %7.3f ms, %.1f m walked\n", standing.active,
              standing.median, standing.mean, standing.median - none.median, standing.walked);
  std::printf("  %2d walking      %7.3f / %7.3f   NPCs' share %7.3f ms, %.1f m walked (goal below %.1f ms: %s)\n",
              walking.active, walking.median, walking.mean, walking.median - none.median, walking.walked, kGoalMs,
              walking.median - none.median < kGoalMs ? "met" : "NOT met");
  return 0;
}
