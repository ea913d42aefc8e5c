// A particle emitter's parameters over any bytes: the bytes are checked as a
// run of component parameter items and decoded into the emitter's block as
// the archetype loader decodes them; the emitter then lives through starts,
// stops, frames short and long, and the walk over its drawn quads. Whatever
// the block holds, the checks either refuse it or the emitter stays in its
// pool and its numbers stay numbers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/snipheap.h"
#include "core/snipmath.h"
#include "entity/componentcontainer.h"
#include "fuzz/effectowner.h"
#include "render/components/paramparticlescomponent.h"

namespace {

volatile f32 sink;

void Sum(const ParticleQuad& q, void*) {
  f32 s = q.t;
  for (const V_t& c : q.corner) s += c.x + c.y + c.z;
  for (f32 c : q.rgba) s += c;
  sink = sink + s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  ComponentContainer* owner = EffectOwner(size > 0 && (data[0] & 1) != 0);
  if (owner == nullptr) return 0;
  std::srand(1);

  auto* run = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(size) + 4, ALIGN_32));
  if (run == nullptr) return 0;
  if (size > 0) std::memcpy(run, data, size);
  ParamParticlesParams block{};
  const bool good = ComponentHeader_CheckRun(run, static_cast<u32>(size), "fuzz");
  if (good) {
    const auto* items = reinterpret_cast<const ComponentHeader*>(run);
    if (items->kind == COMPONENTHEADER_KIND_COMPONENT) items = ComponentHeader_Next(items);
    if (items != nullptr)
      Component_InitStruct(&block, items, 30, aParamParticlesComponentStructDesc, 0, 0, 1);
  }
  Mem_Free(run);
  if (!good) return 0;

  {
    ParamParticlesComponent emitter(0, owner, &block);
    emitter.Init();
    emitter.PersistenceReset();
    emitter.Start();
    const V_t x{1, 0, 0}, y{0, 1, 0};
    const f32 steps[] = {0.0f, 1.0f / 60, 0.25f, 3.0f, 1.0f / 30, 40.0f, 1.0f / 60};
    for (f32 dt : steps) {
      emitter.Update(dt);
      emitter.ForEachQuad(x, y, Sum, nullptr);
      if (dt > 1.0f) emitter.Stop();
      if (dt == 0.25f) emitter.Start();
    }
    V_t positions[8];
    emitter.GetParticlePositionList(positions, 8);
    u8 word[4];
    emitter.PersistenceSave(word);
    emitter.PersistenceLoad(word);
    if (emitter.IsUsable() && !(std::isfinite(emitter.mEmitterAge) && std::isfinite(emitter.mReach))) std::abort();
  }
  return 0;
}
