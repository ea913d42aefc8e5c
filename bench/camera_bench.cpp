// The player camera's work in one frame, as the player manager and the city's
// camera script give it: the player moves on, the camera rail finds the point
// nearest the player and glides, the rail camera chases its goals and places
// its record, the sound listener follows; and the same with the fixed camera
// that follows the player. The goal: well under 0.05 ms a frame (a frame is
// 16.7 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "host/bigendian.h"
#include "player/camerafixed.h"
#include "player/camerarail.h"
#include "player/railcameracomponent.h"
#include "sound/soundlistener.h"

namespace {

constexpr float kCameraFrame = 1.0f / 60.0f;

const char* const kRailArchetypes = R"(<archetypes><archetype name="rail">
<component name="rail" type="railcamera"><bool name="isactive" value="1"/><float name="movespeed" value="4800"/>
</component></archetype></archetypes>)";

// A rail of `keys` keys along +x, a metre apart, straight between them.
std::vector<u8> RailTrack(int keys) {
  std::vector<u8> bytes(8 + static_cast<size_t>(keys) * 40);
  bytes[0] = 9;  // spline keys
  bytes[1] = 10;
  host::WriteBig<u16>(&bytes[4], static_cast<u16>(keys));
  for (int k = 0; k < keys; ++k) {
    u8* key = &bytes[8 + 40 * static_cast<size_t>(k)];
    host::WriteBig<f32>(key, 4800.0f * static_cast<f32>(k));
    const f32 x[3] = {static_cast<f32>(k), static_cast<f32>(k) - 1.0f / 3, static_cast<f32>(k) + 1.0f / 3};
    for (int i = 0; i < 3; ++i) {
      host::WriteBig<f32>(key + 4 + 12 * i, x[i]);
      host::WriteBig<f32>(key + 8 + 12 * i, 3.5f);
      host::WriteBig<f32>(key + 12 + 12 * i, 0.0f);
    }
  }
  return bytes;
}

Mtx_t PlayerAt(float x) {
  Mtx_t m{};
  m.m[0][2] = -1.0f;
  m.m[1][1] = 1.0f;
  m.m[2][0] = 1.0f;
  m.m[3][0] = x;
  m.m[3][2] = 6.0f;
  m.m[3][3] = 1.0f;
  return m;
}

void Listen(Halvoran::Sound::SoundListener* ear, const Mtx_t& m) {
  using Halvoran::Math::Vector3;
  ear->SetPosition(Vector3(m.m[3][0], m.m[3][1], m.m[3][2]), Vector3(m.m[2][0], m.m[2][1], m.m[2][2]),
                   Vector3(m.m[1][0], m.m[1][1], m.m[1][2]));
}

void BM_RailCameraFrame(benchmark::State& state) {
  Mem_InitCoreHeaps();
  // Naming the factory links the rail's component type in.
  benchmark::DoNotOptimize(&RailCameraComponentFactory::mFactory);
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ArchetypeMgr::ParseFile(kRailArchetypes, static_cast<int>(std::strlen(kRailArchetypes)), "archetyp.at");
  Mtx_t at = PlayerAt(0);
  const u32 id = Halvoran::Crc32("bench_rail").Value();
  ComponentContainerMgr::CreateContainer(&at, Halvoran::Crc32("rail").Value(), 1, id, 0, nullptr);
  RailCameraComponent* rail = RailCameraComponent_Find(id);
  if (rail == nullptr) {
    state.SkipWithError("no rail component");
    return;
  }
  const std::vector<u8> track = RailTrack(static_cast<int>(state.range(0)));
  rail->SetRail(reinterpret_cast<const AnimTrack*>(track.data()), track.size());
  CameraRail camera(at);
  camera.mfLookAtHeight = 1.2f;
  Halvoran::Sound::SoundListener ear({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0});
  float x = 0;
  for (auto _ : state) {
    x = x > static_cast<float>(state.range(0)) ? 0.0f : x + 0.1f;
    const Mtx_t player = PlayerAt(x);
    const V_t target{player.m[3][0], player.m[3][1], player.m[3][2]};
    rail->GetClosestPosition(&camera.mvGoalEye, &target);
    rail->Update(kCameraFrame);
    camera.SetPlayerMtx(player);
    camera.Update(nullptr, kCameraFrame);
    camera.SetSpeed(6.0f);
    Listen(&ear, *camera.GetCamToWorldMtx());
    benchmark::DoNotOptimize(ear);
  }
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
}
BENCHMARK(BM_RailCameraFrame)->Arg(3)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_FixedCameraFrame(benchmark::State& state) {
  Mem_InitCoreHeaps();
  CameraFixed camera(PlayerAt(0));
  Halvoran::Sound::SoundListener ear({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0});
  float x = 0;
  for (auto _ : state) {
    x = x > 100.0f ? 0.0f : x + 0.1f;
    camera.SetPlayerMtx(PlayerAt(x));
    camera.Update(nullptr, kCameraFrame);
    Listen(&ear, *camera.GetCamToWorldMtx());
    benchmark::DoNotOptimize(ear);
  }
}
BENCHMARK(BM_FixedCameraFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
