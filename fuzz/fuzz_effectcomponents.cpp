// The effect components' parameters over any bytes: the first byte picks a
// component type, the rest is checked as a run of component parameter items
// and decoded into that type's block as the archetype loader decodes them.
// The component is then made, reset, sent every word of its block as a
// message (so whichever of them start, stop, show or fire it do), and lives
// through frames short and long, saved and loaded between them; after each
// frame it is drawn, at once and through the render manager's bins from a
// camera looking at it (over a drawing layer that draws nothing: the geometry
// its data shapes is still built). Whatever the block holds, its checks
// refuse it or every loop it drives ends.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/snipgeom.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "entity/componentcontainer.h"
#include "fuzz/effectowner.h"
#include "render/core/nimbra.h"
#include "render/rendermgr.h"
#include "render/components/decalcomponent.h"
#include "render/components/hinticoncomponent.h"
#include "render/components/lensflarecomponent.h"
#include "render/components/lightningcomponent.h"
#include "render/components/meshshearingcomponent.h"
#include "render/components/mesheffectcomponents.h"
#include "render/components/shockwavecomponent.h"
#include "render/components/trailcomponent.h"
#include "render/components/uvscrollcomponent.h"
#include "render/components/watercomponent.h"
#include "tests/render/quietlayer.h"

namespace {

// Decodes the items into a block of C's parameters and runs a component of
// type C over it.
template <class C>
void Run(const u8* data, u32 size, ComponentContainer* owner) {
  auto* run = static_cast<u8*>(_Mem_AllocAlign(size + 4, ALIGN_32));
  if (run == nullptr) return;
  if (size > 0) std::memcpy(run, data, size);
  std::vector<u8> block(static_cast<std::size_t>(C::kParams.size), 0);
  if (ComponentHeader_CheckRun(run, size, "fuzz")) {
    const auto* items = reinterpret_cast<const ComponentHeader*>(run);
    if (items->kind == COMPONENTHEADER_KIND_COMPONENT) items = ComponentHeader_Next(items);
    if (items != nullptr)
      Component_InitStruct(block.data(), items, static_cast<unsigned>(C::kParams.count), C::kParams.schema, 0, 0, 1);
    // List fields point into the run: it lives as long as the component.
    {
      C c(0, owner, block.data());
      c.Init();
      c.PersistenceReset();
      for (int k = 0; k < C::kParams.count; ++k) {
        const ComponentStructDescEntry& e = C::kParams.schema[k];
        if (e.kind != FieldWord || e.offset + 4 > static_cast<u32>(C::kParams.size)) continue;
        c.Message(host::ReadBig<u32>(block.data() + e.offset));
      }
      const f32 steps[] = {0.0f, 1.0f / 60, 0.25f, 3.0f, 1.0f / 30, 40.0f, 1.0f / 60};
      std::vector<u8> saved(c.PersistenceSize() + 16, 0);
      for (f32 dt : steps) {
        c.Update(dt);
        c.IsDead();
        c.Render(0);
        c.Render(1);
        RenderMgr_Render();  // draws what the component queued and empties the bins
        if (dt > 1.0f) {
          c.PersistenceSave(saved.data());
          c.PersistenceLoad(saved.data());
        }
      }
    }
  }
  Mem_Free(run);
}

using Runner = void (*)(const u8*, u32, ComponentContainer*);

const Runner kRunners[] = {
    Run<LightningComponent>,     Run<MeshAnimComponent>,  Run<MeshBlinkingComponent>, Run<ShockwaveComponent>,
    Run<MeshShockwaveComponent>, Run<TrailComponent>,     Run<WaterComponent>,        Run<UVScrollComponent>,
    Run<MeshShearingComponent>,  Run<HintIconComponent>,  Run<LensFlareComponent>,    Run<DecalComponent>,
};

// The drawing layer, the render manager and a camera 10 units out on z
// looking at the owners, once.
bool StartDrawing() {
  StartQuietDrawingLayer();
  if (RenderMgr_Get() == nullptr && RenderMgr_New() == nullptr) return false;
  Mtx_t cam;
  Mtx_EulerY(&cam, 0.0f);
  cam.m[3][2] = 10.0f;
  Nimbra_CamToWorldMtx = cam;
  Nimbra_CamEye = V_t{0, 0, 10};
  Frustum_Init(&Nimbra_ScreenFrustum, &cam, 300.0f, 200.0f, 150.0f);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  ComponentContainer* owner = EffectOwner((data[0] & 0x80) != 0);
  if (owner == nullptr) return 0;
  static const bool drawing = StartDrawing();
  if (!drawing) return 0;
  std::srand(1);
  const u32 pick = (data[0] & 0x7F) % (sizeof kRunners / sizeof kRunners[0]);
  kRunners[pick](data + 1, static_cast<u32>(size - 1), owner);
  return 0;
}
