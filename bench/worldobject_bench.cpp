// The ambient world objects' main-thread share of a frame: a flock of 100
// birds and 10 ropes of 12 segments, all in view, each frame updated by the
// component pass, queued and drawn through the render bins (over a drawing
// layer whose back end draws nothing, so the figure is the CPU's own). The
// goal is under 0.3 ms a frame: the reported time per iteration.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/benchscene.h"
#include "components/flockcomponent.h"
#include "components/ropecomponent.h"
#include "core/crc32.h"
#include "entity/componentcontainer.h"
#include "script/dscriptmgr.h"
#include "tests/render/meshfixture.h"

namespace {

constexpr int kRopes = 10;

const char* const kArchetypes = R"(
<archetypes>
  <archetype name="birds">
    <component name="flock" type="flock">
      <bool name="isactive" value="1"/>
      <int name="number" value="100"/>
      <float name="0x92552FB6" value="0.1"/>
      <float name="attract" value="0.01"/>
      <float name="0xD6988B53" value="0.05"/>
      <float name="mindist" value="0.5"/>
      <float name="0x41B79942" value="0.2"/>
      <float name="0x0383CDDA" value="3"/>
      <float name="0x9DDE9E12" value="1"/>
      <float name="0xCF3B5D4B" value="0.5"/>
      <float name="random" value="0.3"/>
      <crc32 name="type" value="random"/>
    </component>
  </archetype>
  <archetype name="rope">
    <component name="rope" type="rope">
      <bool name="isactive" value="1"/>
      <int name="0x978520BD" value="12"/>
      <float name="length" value="3"/>
    </component>
  </archetype>
</archetypes>
)";

// A bird: a body along +x and two raised wings.
discwriter::MeshDescription BirdMesh() {
  discwriter::MeshDescription m;
  for (const V_t& c : {V_t{0.18f, 0, 0}, V_t{-0.12f, 0, 0}, V_t{0, 0.1f, 0.3f}, V_t{0, 0.1f, -0.3f}}) {
    discwriter::MeshVertex v;
    v.position = c;
    m.vertices.push_back(v);
  }
  discwriter::MeshGroup g;
  g.indices = {0, 1, 2, 1, 0, 3};
  m.groups.push_back(g);
  return m;
}

void BM_FlockAndRopesFrame(benchmark::State& state) {
  Scene* scene = StartBenchScene(V_t{0, 4, 18}, V_t{0, 3, 0}, 60.0f);
  DScriptMgr::Create();
  benchmark::DoNotOptimize(&FlockComponentFactory::mFactory);
  benchmark::DoNotOptimize(&RopeComponentFactory::mFactory);
  const std::string text = kArchetypes;
  StartBenchWorld(text.data(), static_cast<int>(text.size()));

  std::srand(1);
  LoadedMesh bird(BirdMesh());
  Mtx_t at;
  Mtx_EulerY(&at, 0.0f);
  at.m[3][1] = 2.0f;
  ComponentContainer* birds = ComponentContainerMgr::CreateContainer(&at, Halvoran::Crc32("birds").Value(), 0, 1, 0,
                                                                     nullptr);
  auto* flock = static_cast<FlockComponent*>(birds->GetComponentByType(FlockComponent::kType));
  flock->mvBoxMin = V_t{-8, 0, -6};
  flock->mvBoxMax = V_t{8, 5, 6};
  flock->mMeshes.clear();
  if (!flock->mMeshes.push_back(bird.Mesh())) {
    state.SkipWithError("no memory for the flock's mesh");
    return;
  }
  flock->ResetBirdPositions();
  for (int i = 0; i < kRopes; ++i) {
    Mtx_t hang;
    Mtx_EulerX(&hang, 1.5707963f);  // z axis down: hanging
    hang.m[3][0] = static_cast<f32>(i) * 1.5f - 7.0f;
    hang.m[3][1] = 5.0f;
    ComponentContainer* rope = ComponentContainerMgr::CreateContainer(&hang, Halvoran::Crc32("rope").Value(), 0,
                                                                      static_cast<u32>(10 + i), 0, nullptr);
    rope->PersistenceReset();
  }

  const V_t start = flock->GetBirds()[0].position;
  const f32 dt = 1.0f / 60;
  for (auto _ : state) RunBenchWorldFrame(scene, dt);
  // Birds that were drawn move: 1 when the first bird left where it began
  // (a flock out of view would cost nothing and prove nothing).
  const V_t end = flock->GetBirds()[0].position;
  state.counters["flock_moved"] = end.x != start.x || end.z != start.z ? 1 : 0;

  StopBenchWorld();
  DScriptMgr::Destroy();
  StopBenchScene(scene);
}
BENCHMARK(BM_FlockAndRopesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
