// Particle emitters' main-thread share of a frame: 20 looping emitters of
// 100 particles each (2,000 live quads, facing the camera and spinning),
// updated, queued and drawn through the render bins; beside it a plain loop
// that moves 2,000 quads by their velocities and draws the same quads the
// same way. Both run over a drawing layer whose back end draws nothing, so
// the figures are the CPU's own; the emitters' time per iteration is to
// stay under 1 ms and within twice the plain loop's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/benchscene.h"
#include "core/crc32.h"
#include "entity/componentcontainer.h"
#include "render/components/paramparticlescomponent.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"

namespace {

constexpr int kEmitters = 20;
constexpr int kPerEmitter = 100;
constexpr int kQuads = kEmitters * kPerEmitter;

const char kArchetypes[] = R"(<archetypes>
  <archetype name="sparks">
    <component name="fx" type="paramparticles">
      <vector name="position" pos="0 0 0" quat="0.7071 0 0 0.7071"/>
      <int name="max" value="100"/>
      <float name="0xE7965460" value="100"/>
      <float name="speed" value="3"/>
      <float name="rotation" value="45"/>
      <vector name="spread" value="1 1 1"/>
      <vector name="Acceleration" value="0 -4 0"/>
      <float name="0x118A27C7" value="0.1"/>
      <float name="0x9C822A32" value="0.1"/>
      <float name="0x27703ECE" value="0.2"/>
      <float name="0xAA78333B" value="0.2"/>
      <color name="0x5A6CE323" value="255 255 200 255"/>
      <color name="0xC365B299" value="255 200 80 255"/>
      <color name="0xB462820F" value="255 120 20 255"/>
      <color name="0x2A0617AC" value="120 20 0 0"/>
      <texture name="texture" value="glow"/>
      <crc32 name="0x22944C2A" value="normal"/>
      <bool name="0xC806A61B" value="1"/>
      <bool name="billboard" value="1"/>
      <bool name="isActive" value="1"/>
    </component>
  </archetype>
</archetypes>)";

Scene* StartScene() { return StartBenchScene(V_t{0, 3, 25}, V_t{0, 2, 0}, 45.0f); }

void BM_ParticleEmitters2000(benchmark::State& state) {
  Scene* scene = StartScene();
  StartBenchWorld(kArchetypes, static_cast<int>(sizeof kArchetypes - 1));
  std::srand(1);
  std::vector<ComponentContainer*> owners;
  for (int i = 0; i < kEmitters; ++i) {
    Mtx_t at;
    Mtx_EulerY(&at, 0.0f);
    at.m[3][0] = static_cast<f32>(i % 5) * 4.0f - 8.0f;
    at.m[3][2] = -static_cast<f32>(i / 5) * 4.0f;
    ComponentContainer* c = ComponentContainerMgr::CreateContainer(&at, Halvoran::Crc32("sparks").Value(), 0,
                                                                   static_cast<u32>(i + 1), 0, nullptr);
    c->PersistenceReset();
    owners.push_back(c);
  }
  const f32 dt = 1.0f / 60;
  for (int i = 0; i < 90; ++i) ComponentFactoryMgr::Update(dt);  // a whole cycle: every particle in the air
  for (auto _ : state) RunBenchWorldFrame(scene, dt);
  int live = 0;
  for (ComponentContainer* c : owners) {
    auto* fx = static_cast<ParamParticlesComponent*>(c->GetComponentByType(ParamParticlesComponent::kType));
    live += fx->ForEachQuad(V_t{1, 0, 0}, V_t{0, 1, 0}, [](const ParticleQuad&, void*) {}, nullptr);
  }
  state.counters["live"] = live;
  StopBenchWorld();
  StopBenchScene(scene);
}
BENCHMARK(BM_ParticleEmitters2000)->Unit(benchmark::kMicrosecond);

// The same quads from a plain loop: positions stepped by velocity, colour and
// size from an age, drawn as one quad list with the same state around it.
void BM_PlainQuads2000(benchmark::State& state) {
  Scene* scene = StartScene();
  struct Quad {
    V_t at, velocity;
    f32 age;
  };
  std::vector<Quad> quads(kQuads);
  std::srand(1);
  for (int i = 0; i < kQuads; ++i) {
    const f32 r = static_cast<f32>(std::rand() % 100) / 100.0f;
    quads[static_cast<size_t>(i)] = Quad{V_t{static_cast<f32>(i % 5) * 4.0f - 8.0f, 0, 0}, V_t{r, 3, -r}, r};
  }
  const f32 dt = 1.0f / 60;
  struct Frame {
    std::vector<Quad>* quads;
  } frame{&quads};
  for (auto _ : state) {
    Scene_Render(scene);
    for (Quad& q : quads) {
      q.velocity.y -= 4.0f * dt;
      q.at.x += q.velocity.x * dt;
      q.at.y += q.velocity.y * dt;
      q.at.z += q.velocity.z * dt;
      q.age += dt;
      if (q.age > 1.0f) q.age -= 1.0f;
    }
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, [](void* arg) {
      const auto* f = static_cast<Frame*>(arg);
      glBindTexture(GL_TEXTURE_2D, Halvoran::Crc32("glow").Value());
      glPushMatrix();
      glEnable(GL_TEXTURE_2D);
      glDepthMask(0);
      glEnable(GL_BLEND);
      glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
      glBegin(GX_QUADS);
      for (const Quad& q : *f->quads) {
        const f32 s = 0.1f + 0.2f * q.age;
        const f32 c = 1.0f - q.age;
        const f32 xs[4] = {-s, s, s, -s}, ys[4] = {-s, -s, s, s}, us[4] = {0, 1, 1, 0}, vs[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
          glColor4f(1.0f, c, c * 0.5f, c);
          glTexCoord2f(us[k], vs[k]);
          glVertex3f(q.at.x + xs[k], q.at.y + ys[k], q.at.z);
        }
      }
      glEnd();
      glDepthMask(1);
      glDisable(GL_BLEND);
      glDisable(GL_TEXTURE_2D);
      glPopMatrix();
    }, &frame, nullptr);
    RenderMgr_Render();
  }
  StopBenchScene(scene);
}
BENCHMARK(BM_PlainQuads2000)->Unit(benchmark::kMicrosecond);

}  // namespace
