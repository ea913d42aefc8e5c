// The world effects' main-thread share of a frame: rain at full strength, 64
// lamps' halos with their reflections and trails, and 200 trees, each frame
// updated, queued and drawn through the render bins (over a drawing layer
// whose back end draws nothing, so the figure is the CPU's own). The frame
// is under 1 ms when the reported time per iteration is.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/benchscene.h"
#include "core/cam.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "render/core/scene.h"
#include "render/halomgr.h"
#include "render/rainmgr.h"
#include "render/rendermgr.h"
#include "render/treemgr.h"

namespace {

constexpr int kTrees = 200;
constexpr int kHalos = 64;
constexpr int kParticlesPerTree = 24;

void BM_WorldEffectsFrame(benchmark::State& state) {
  Scene* scene = StartBenchScene(V_t{0, 2, 20}, V_t{0, 1, 0}, 45.0f);
  Cam& cam = scene->ownCamera.cam;

  DescMgr::Create(DescMgr::kGameHeapSize);
  HaloDesc_Register();
  std::string text =
      "<descriptors><halodesc name=\"lamp\"><settings texture=\"glow\" reflectiontexture=\"glow\""
      " trailtexture=\"glow\" view_angle=\"0.4\" light_angle=\"1\" fade_max=\"40\" fade_min=\"4\""
      " fade_size=\"0.6\" color=\"255 204 102\" radius=\"0.5\"/></halodesc></descriptors>\n";
  std::vector<char> buffer(text.begin(), text.end());
  DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "halo.ddf");
  DescMgr::Fixup();

  HaloMgr::Create();
  std::vector<RomHalo> halos(kHalos);
  const f32 ground = 0.0f;
  for (int i = 0; i < kHalos; ++i) {
    RomHalo& h = halos[static_cast<size_t>(i)];
    std::memset(&h, 0, sizeof h);
    h.position[0] = static_cast<f32>(i % 8) * 4.0f - 14.0f;
    h.position[1] = 3.0f;
    h.position[2] = -static_cast<f32>(i / 8) * 4.0f;
    h.intensity = 1.0f;
    h.direction[2] = 1.0f;
    h.desc = Halvoran::Crc32("lamp").Value();
    HaloMgr::AddHalo(&h, nullptr, &ground);
  }

  TreeMgr::Create();
  const u32 bytes = 16 + 16 * kParticlesPerTree;
  auto* particles = static_cast<u8*>(_Mem_AllocAlign(bytes, ALIGN_32));
  std::memset(particles, 0, bytes);
  auto* set = reinterpret_cast<RomTreeParticles*>(particles);
  set->count = kParticlesPerTree;
  set->texture = 1;
  auto* p = reinterpret_cast<RomTreeParticle*>(set + 1);
  for (int i = 0; i < kParticlesPerTree; ++i) {
    p[i].f[1] = static_cast<s16>(16 * (1 + i % 6));
    p[i].f[2] = static_cast<s16>(16 * (i % 3 - 1));
    p[i].f[3] = 4096;
    p[i].f[7] = 4096;
  }
  for (int i = 0; i < kTrees; ++i) {
    Mtx_t at;
    Mtx_EulerY(&at, 0.1f * static_cast<f32>(i));
    at.m[3][0] = static_cast<f32>(i % 20) * 5.0f - 50.0f;
    at.m[3][2] = -static_cast<f32>(i / 20) * 5.0f;
    TreeMgr::AddTree(&at, set);
  }

  std::srand(1);
  RainMgr::Create(0);
  RainMgr::Enable();
  RainMgr::mpMgr->TurnOn();

  const f32 dt = 1.0f / 60;
  for (auto _ : state) {
    cam.eye.x += 0.01f;  // the camera drifts: trails have something to follow
    Scene_Render(scene);
    HaloMgr::Update(dt);
    TreeMgr::Update(dt);
    RainMgr::Update(dt);
    HaloMgr::Render();
    TreeMgr::Render();
    RainMgr::Render();
    RenderMgr_Render();
  }

  RainMgr::Destroy();
  TreeMgr::Destroy();
  Mem_Free(particles);
  HaloMgr::Destroy();
  DescMgr::Destroy();
  StopBenchScene(scene);
}
BENCHMARK(BM_WorldEffectsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
