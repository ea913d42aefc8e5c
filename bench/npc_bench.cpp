// The main-thread cost of NPCs: the world's frame (physics, triggers, the
// person manager and the AI) with no NPC, with 30 NPCs standing and with 30
// NPCs strolling, all three in one run. The ground is the person test level's
// floor and the bodies the written walker (the sample city's kit of a
// character: a skeleton, its animations and a character proxy), the player
// standing among them. Each scene's NPCs are made and settled before 600
// frames are timed; the median and mean frame times are printed, and the
// NPCs' share beside the frame without them. The goal: the 30 strolling NPCs
// cost less than 1.5 ms a frame.
//
//   npc_bench [--frames N]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/ai/npc_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoalMs = 1.5;
constexpr int kNpcs = AiSpatialMgr::kMaxNpcs;

// "standing": a class without a goal function, so its NPCs have nothing to do;
// "strolling": a class whose goal's plan walks 6 along +x from home and back
// (four actions: the pool's 120 pages give 30 NPCs four each); the goal is
// chosen again each time the plan completes.
const char* kClasses =
    "<descriptors>\n<aiclass name=\"idler\"/>\n"
    "<aiclass name=\"stroller\"><goals function=\"stroll_goals\"/></aiclass>\n</descriptors>\n";
constexpr char kStrollScript[] = R"(
function stroll_goals(npc, outcome) act_creategoal(0, 1, stroll_plan) end
function stroll_plan(npc)
  local home = ai_gethomeposition(npc)
  mov_setpos({x = home.x + 6, y = home.y, z = home.z})
  mov_moveto(0.3, 0, 0.3)
  mov_setposhome()
  mov_moveto(0.3, 0, 0.3)
end
)";

enum class Scene { kNone, kStanding, kStrolling };

class NpcScene : public npctest::NpcWorldTest {
 public:
  using NpcWorldTest::Frames;
  using NpcWorldTest::PutPlayer;

  void TestBody() override {}
  void Start() { SetUp(); }
  void Stop() { TearDown(); }

  void Populate(Scene scene) {
    if (scene == Scene::kNone) return;
    ASSERT_EQ(DescMgr::AddXML(kClasses, static_cast<int>(std::strlen(kClasses)), 0, "bench.ddf"), 1);
    ASSERT_EQ(DScriptMgr::LoadScript(kStrollScript, static_cast<int>(sizeof kStrollScript - 1), "bench.ds"), 1);
    AiCreateParams p = Params(2, AiCreateRequest::kFlagConnectToPosition);
    const char* cls = scene == Scene::kStanding ? "idler" : "stroller";
    p.classDesc = static_cast<const AiClassDesc*>(DescMgr::FindID(static_cast<int>(npctest::IdOf(cls)), -1));
    // Three columns of ten on the level's floor, each NPC strolling 6 along
    // +x (two of them up the ramp and onto the plateau) without meeting
    // another, by the plan its goal builds.
    for (int i = 0; i < kNpcs; ++i) {
      const V_t at{-11.5f + 7.0f * static_cast<float>(i / 10), 0.0f, -11.0f + 2.4f * static_cast<float>(i % 10)};
      Ask(0x100u + static_cast<u32>(i), at, 0.0f, p);
    }
  }

  // One world frame's main-thread work, in seconds.
  double TimedFrame() {
    const Clock::time_point start = Clock::now();
    Frames(1);
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

struct Result {
  double median, mean;
  int live;
  float walked;  // metres the NPCs' feet went in the timed frames, all together
};

// The NPCs' feet, in list order (no NPC comes or goes while the frames are timed).
std::vector<V_t> Feet() {
  const AiSpatialMgr* m = AiSpatialMgr::spAiSpatialMgr;
  std::vector<V_t> feet;
  for (int i = 0; i < m->mnActive; ++i) feet.push_back(m->mapActive[i]->mVars.mpPersonSim->mvPos);
  return feet;
}

float Travel(const std::vector<V_t>& from, const std::vector<V_t>& to) {
  float sum = 0;
  for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
    sum += std::sqrt((to[i].x - from[i].x) * (to[i].x - from[i].x) + (to[i].z - from[i].z) * (to[i].z - from[i].z));
  }
  return sum;
}

Result Run(Scene scene, int frames) {
  NpcScene world;
  world.Start();
  world.PutPlayer({11.5f, 0, 11.5f});
  world.Populate(scene);
  world.Frames(2 * kNpcs + 60);  // one creation every second frame, then settle
  const int live = AiSpatialMgr::spAiSpatialMgr->mnActive;
  std::vector<V_t> feet = Feet();
  std::vector<double> ms;
  float walked = 0;
  for (int i = 0; i < frames; ++i) {
    ms.push_back(world.TimedFrame() * 1000.0);
    const std::vector<V_t> now = Feet();
    walked += Travel(feet, now);
    feet = now;
  }
  world.Stop();
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  return {ms[ms.size() / 2], sum / static_cast<double>(ms.size()), live, walked};
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 600;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::max(1, std::atoi(argv[i + 1]));
  }
  const Result none = Run(Scene::kNone, frames);
  const Result standing = Run(Scene::kStanding, frames);
  const Result strolling = Run(Scene::kStrolling, frames);
  std::printf("world frame, %d frames each (median / mean, ms):\n", frames);
  std::printf("  no NPC          %7.3f / %7.3f\n", none.median, none.mean);
  std::printf("  %2d standing     %7.3f / %7.3f   NPCs' share %7.3f ms, %.1f m walked\n", standing.live,
              standing.median, standing.mean, standing.median - none.median, standing.walked);
  std::printf("  %2d strolling    %7.3f / %7.3f   NPCs' share %7.3f ms, %.1f m walked (goal below %.1f ms: %s)\n",
              strolling.live, strolling.median, strolling.mean, strolling.median - none.median, strolling.walked,
              kGoalMs, strolling.median - none.median < kGoalMs ? "met" : "NOT met");
  return 0;
}
