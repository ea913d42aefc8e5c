// The combat's work in one frame with 50 attackable objects in reach: a
// weapon's volume (a capsule) swings through a ring of 50 boxes and is
// refreshed (penetration queries, entries and exits), and the lock-on
// manager searches its 20 targets along the aim ray and keeps its lock. The
// goal: below 0.1 ms a frame (a frame is 16.7 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "host/physics/rigidbody.h"
#include "host/physics/shapes.h"
#include "physics/havokphysics.h"
#include "physics/narrowphaseoverlapphantom.h"
#include "player/camerafixed.h"
#include "player/lockonmgr.h"
#include "player/playerinput.h"
#include "player/playermgr.h"
#include "render/core/nimbra.h"

namespace {

constexpr int kObjects = 50;
constexpr float kCombatFrame = 1.0f / 60.0f;

const char* const kCombatArchetypes = R"(<archetypes><archetype name="target">
<component name="lock" type="lockon"><bool name="isactive" value="1"/><float name="0xBFD4870F" value="1"/>
</component></archetype></archetypes>)";

struct Counter : PhantomCollisionListener {
  void collisionEnterCallback(const PhantomCollisionEvent&) override { ++entered; }
  void collisionExitCallback(const PhantomCollisionEvent&) override { ++left; }
  long entered = 0, left = 0;
};

void BM_AttackVolumeAndLockOnFrame(benchmark::State& state) {
  Mem_InitCoreHeaps();
  HavokPhysics::Init();
  HavokPhysics::Create();
  DescMgr::Create(DescMgr::kGameHeapSize);
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ArchetypeMgr::ParseFile(kCombatArchetypes, static_cast<int>(std::strlen(kCombatArchetypes)), "archetyp.at");
  LockOnMgr::Create();
  PlayerMgr::Create();

  // 50 boxes on a ring of radius 1.5 round the wielder, in the volume's sweep.
  auto* box = new hkpBoxShape(hkVector4(0.3f, 0.3f, 0.3f));
  for (int i = 0; i < kObjects; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / kObjects;
    const V_t at{1.5f * std::cos(a), 1.0f, 1.5f * std::sin(a)};
    hkpRigidBody* body = HavokPhysics::CreateRigidBody(box, &at, nullptr, HavokPhysics::GetCollisionFilter(5, 0),
                                                       hkpMotion::MOTION_KEYFRAMED, 1, 0.5f, 0, 0, 0, nullptr, nullptr);
    HavokPhysics::GetWorld()->addEntity(body);
    body->removeReference();
  }
  box->removeReference();
  // 20 lock-on targets ahead of the camera (the manager's table is full).
  std::vector<ComponentContainer*> targets;
  for (int i = 0; i < LockOnMgr::kMaxTargets; ++i) {
    Mtx_t m{};
    for (int k = 0; k < 4; ++k) m.m[k][k] = 1.0f;
    m.m[3][0] = static_cast<float>(i % 5) - 2.0f;
    m.m[3][1] = static_cast<float>(i / 5) - 1.5f;
    m.m[3][2] = -10.0f;
    targets.push_back(ComponentContainerMgr::CreateContainer(&m, Halvoran::Crc32("target").Value(), 1, 0, 0, nullptr));
  }
  Mtx_t view{};
  for (int k = 0; k < 4; ++k) view.m[k][k] = 1.0f;
  auto* camera = new CameraFixed(view);
  camera->GetCamera()->cam.eye = {0, 0, 0};
  camera->GetCamera()->cam.look = {0, 0, -1};
  camera->mbLocked = 1;
  camera->UpdateMtx();
  PlayerMgr::SetActiveCamera(camera);
  Nimbra_CamFovY = 60.0f;
  PlayerInput input(nullptr);

  // The weapon: a capsule 1.2 long, radius 0.2, swinging round the wielder.
  Counter counter;
  auto* capsule = new hkpCapsuleShape(hkVector4(0, 0, 0), hkVector4(0, 0, 1.2f), 0.2f);
  hkTransform place;
  place.setIdentity();
  auto* weapon = new NarrowPhaseOverlapPhantom(capsule, place, HavokPhysics::GetCollisionFilter(5, 0), &counter);
  capsule->removeReference();
  HavokPhysics::GetWorld()->addPhantom(weapon);

  float angle = 0.0f;
  for (auto _ : state) {
    angle += 0.15f;
    const float c = std::cos(angle), s = std::sin(angle);
    place.m_rotation.m_col[0].set(c, 0, -s);
    place.m_rotation.m_col[1].set(0, 1, 0);
    place.m_rotation.m_col[2].set(s, 0, c);
    place.m_translation.set(0, 1, 0);
    weapon->setTransform(place);
    benchmark::DoNotOptimize(weapon->refreshNarrowPhaseCollisions());
    LockOnMgr::Update(kCombatFrame, &input, 0.5f, 0.5f);
  }
  state.counters["entries"] = benchmark::Counter(static_cast<double>(counter.entered), benchmark::Counter::kAvgIterations);

  HavokPhysics::GetWorld()->removePhantom(weapon);
  weapon->removeReference();
  PlayerMgr::Destroy();
  delete camera;
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  LockOnMgr::Destroy();
  DescMgr::Destroy();
  HavokPhysics::Destroy();
  HavokPhysics::Quit();
}
BENCHMARK(BM_AttackVolumeAndLockOnFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
